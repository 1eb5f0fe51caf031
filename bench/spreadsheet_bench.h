// What the spreadsheet benchmarks share: their wall-clock timing and the words their text cells are
// filled from (Chinese and Latin, as instrument reports hold them).
#pragma once

#include <chrono>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::time_point A, Clock::time_point B) {
  return std::chrono::duration<double, std::milli>(B - A).count();
}

inline constexpr const char* kWords[] = {"温度", "湿度", "正常", "报警", "OK", "Sensor A", "Sensor B", "上限",
                                         "下限", "断线", "探头一", "探头二", "记录", "Low", "High", "露点"};

}  // namespace bench
