// Report file names and the open question.
#include "console/reports/report_host.h"

#include <chrono>

#include "core/clock.h"
#include "core/error.h"
#include "core/strings.h"
#include "platform/components/dialogs.h"
#include "platform/os/services.h"
#include "platform/os/shell.h"

namespace console {
namespace {

// OK/Cancel, question icon, second button default, top-most.
constexpr platform::win::UINT kOpenQuestionFlags = 0x40121;
constexpr int kIdOk = 1;
// OK, error icon, top-most.
constexpr platform::win::UINT kOpenFailedFlags = 0x40010;

// Local date and time as days since 30 December 1899, the date values the window's pickers count in.
double DateValue(const core::LocalTime& t) {
  const auto days = std::chrono::sys_days(std::chrono::year(t.year) / t.month / t.day).time_since_epoch().count();
  const double seconds = t.hour * 3600.0 + t.minute * 60.0 + t.second + t.millisecond / 1000.0;
  return static_cast<double>(days) + 25569.0 + seconds / 86400.0;
}

}  // namespace

std::string MakeReportFileName(ConsoleState& state, std::string_view instrument_text, std::string_view kind,
                               std::string_view extension) {
  const core::LocalTime t = core::local_now();
  state.ReportTime = DateValue(t);
  state.ReportYear = static_cast<std::uint16_t>(t.year);
  state.ReportMonth = static_cast<std::uint16_t>(t.month);
  state.ReportDay = static_cast<std::uint16_t>(t.day);
  state.ReportHour = static_cast<std::uint16_t>(t.hour);
  state.ReportMinute = static_cast<std::uint16_t>(t.minute);
  state.ReportSecond = static_cast<std::uint16_t>(t.second);
  state.ReportMilliSecond = static_cast<std::uint16_t>(t.millisecond);
  state.ReportFileName = "温湿度" + std::string(instrument_text) + std::string(kind) +
                         core::format("%d年%d月%d日%d时%d分%d秒", t.year, t.month, t.day, t.hour, t.minute, t.second) +
                         std::string(extension);
  return state.ReportFileName;
}

void AskOpenReport(const std::filesystem::path& file, ConsoleState& state) {
  std::string* notice = &state.ReportNotice;
  if (state.WindowClosing) {
    notice->clear();
    return;
  }
  std::string text = "导出成功，是否打开文件？";
  if (!notice->empty()) {
    text = *notice + "\n文件：" + file.filename().string() + "\n是否打开文件？";
    notice->clear();
  }
  core::sleep_ms(1000);
  if (platform::components::MessageBox(text, "询问", kOpenQuestionFlags) != kIdOk) return;
  // The desktop may have no application for the file: the user is told, with where the file is.
  if (!platform::os::shell().open(file.string(), file.parent_path().string()))
    platform::components::MessageBox(
        "无法打开文件，请检查是否安装了打开此类文件的程序。\n文件已保存在：" + file.string(), "错误", kOpenFailedFlags);
}

}  // namespace console
