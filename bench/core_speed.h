// How fast the cores a benchmark runs on were, beside the machine's other cores, at the moments it
// probes them. A virtual machine's cores share their host with other work, which slows some of them
// for minutes at a time: a reader's compute then slows 1.4 to 1.7 times while its floor, mostly
// memory traffic, slows 1.1 times, and a ratio to the floor moves by a third. The probe is a fixed
// loop of independent integer steps, table look-ups and branches, which slows as the readers do
// (a loop of dependent steps does not: it leaves the core's shared units idle). Printed beside the
// figures, it tells a reader when the cores ran slow rather than the code.
#pragma once

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/strings.h"

namespace bench {

// The probe's time on the calling thread, in ms: the best of Tries.
inline double CoreProbeMs(int Tries = 3) {
  static const std::vector<std::uint32_t> table = [] {
    std::vector<std::uint32_t> t(1 << 14);
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint32_t>(i * 2654435761u);
    return t;
  }();
  double best = 0;
  for (int k = 0; k < Tries; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    std::uint64_t a = 1, b = 2, c = 3, d = 4, sum = 0;
    for (int i = 0; i < 5000000; ++i) {
      a = a * 6364136223846793005ull + 1;
      b ^= table[(a >> 20) & 16383];
      c += (b & 1) ? b >> 3 : b << 1;
      d = (d ^ c) * 0x9E3779B97F4A7C15ull;
      if ((d >> 60) == 3) sum += a;
      else sum ^= c;
    }
    // Its result used, so that the loop is not left out.
    const std::uint64_t result = a + b + c + d + sum;
    __asm__ volatile("" : : "r"(result));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    best = k == 0 ? ms : std::min(best, ms);
  }
  return best;
}

// The probe on every core of the machine the process may move to (the cores it was given among
// them), one after the other, its affinity put back after. Empty when the affinity cannot be read.
struct CoreSpeeds {
  std::vector<int> cores;
  std::vector<double> ms;
  double Fastest() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
  double Of(int Core) const {
    for (std::size_t k = 0; k < cores.size(); ++k)
      if (cores[k] == Core) return ms[k];
    return 0;
  }
};

inline CoreSpeeds ProbeCores() {
  CoreSpeeds out;
  cpu_set_t given;
  CPU_ZERO(&given);
  if (sched_getaffinity(0, sizeof given, &given) != 0) return out;
  // Every core the machine numbers: one offline (or kept from the process) refuses the affinity.
  const long cores = sysconf(_SC_NPROCESSORS_CONF);
  for (int c = 0; c < std::min<long>(cores, CPU_SETSIZE); ++c) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(c, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) continue;
    out.cores.push_back(c);
    out.ms.push_back(CoreProbeMs());
  }
  sched_setaffinity(0, sizeof given, &given);
  return out;
}

// Each of Own (the cores the figures were taken on) as its probe time over the fastest core's at
// that moment, then the machine's cores that ran within 10% of the fastest.
inline std::string CoreSpeedText(const CoreSpeeds& Speeds, const std::vector<int>& Own) {
  const double fastest = Speeds.Fastest();
  if (fastest <= 0) return "not probed (the process's affinity could not be read or set)";
  std::string own, fast;
  for (const int c : Own) {
    const double ms = Speeds.Of(c);
    own += (own.empty() ? "" : ", ") +
           (ms > 0 ? core::format("%d at %.2f", c, ms / fastest) : core::format("%d not probed", c));
  }
  for (std::size_t k = 0; k < Speeds.cores.size(); ++k)
    if (Speeds.ms[k] <= 1.1 * fastest) fast += (fast.empty() ? "" : " ") + std::to_string(Speeds.cores[k]);
  return core::format("%s (fast: %s of %zu)", own.c_str(), fast.c_str(), Speeds.cores.size());
}

// The line that says how fast Own ran before and after the turns of What.
inline void PrintCoreSpeeds(const char* Indent, const std::string& What, const CoreSpeeds& Before,
                            const CoreSpeeds& After, const std::vector<int>& Own) {
  std::printf(
      "%scores of %s, a fixed compute probe's time over the machine's fastest core's (%.1f ms): before %s; after "
      "%s\n",
      Indent, What.c_str(), Before.Fastest(), CoreSpeedText(Before, Own).c_str(), CoreSpeedText(After, Own).c_str());
}

}  // namespace bench
