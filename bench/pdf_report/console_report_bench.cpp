// Saves a 100,000-record history report through the console's PDF report (begin, one row per
// record, end with the file committed under its name) and prints the time and the file's size and
// page count. The open question is answered by a script and its one-second wait runs on a virtual
// clock, so the time is the report's own. Build in a release tree for meaningful numbers:
//   cmake --build <tree> --target bench_pdf_console_report && <tree>/bench/pdf_report/bench_pdf_console_report
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "console/console_state.h"
#include "console/reports/pdf_report.h"
#include "core/clock.h"
#include "core/command_line.h"
#include "core/strings.h"
#include "bench/targets.h"
#include "platform/components/dialogs.h"
#include "platform/win/controls.h"
#include "platform/win/display.h"

constexpr char kUsage[] = R"(Usage: bench_pdf_console_report [RECORDS]

Saves a history report of RECORDS (100000) records through the console's PDF report and prints
the time, the file size and the page count.
)";

int main(int argc, char** argv) {
  if (core::AnswerHelp(argc, argv, kUsage)) return 0;
  namespace pc = platform::components;
  const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
  platform::win::reset_window_system();
  platform::win::InitControls();
  core::VirtualClock clock;
  core::ScopedClock scoped(clock);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "thc_bench_console_report";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);

  double best = 0;
  std::uintmax_t bytes = 0;
  // The best of three runs: the first one also pays for loading the font.
  for (int run = 0; run < 3; ++run) {
    console::ConsoleState state;
    console::ReportHost host;
    host.state = &state;
    host.data_folder = folder;
    console::PdfReport report(host);
    pc::DialogScript dialogs;
    dialogs.Expect(pc::DialogKind::kMessageBox, "询问", "导出成功，是否打开文件？", 2);
    const auto start = std::chrono::steady_clock::now();
    report.BeginPdfReport("1", "温湿度历史记录", 300);
    for (int i = 0; i < records; ++i) {
      const int t = (i * 37) % 1200 - 400, h = (i * 53) % 1000;
      report.AddPdfRow(i + 1, t / 10.0, h / 10.0,
                       core::format("2014-04-%.2d %.2d:%.2d:%.2d", 1 + i / 1440 % 28, i / 60 % 24, i % 60, i * 7 % 60));
    }
    report.EndPdfReport();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = run == 0 ? seconds : std::min(best, seconds);
    const std::filesystem::path file = folder / state.ReportFileName;
    bytes = std::filesystem::file_size(file);
    std::filesystem::remove(file);
    clock.advance(std::chrono::seconds(1));
  }
  const int pages = records < 47 ? 1 : 2 + (records - 47) / 51;
  std::printf("PDF report of %d records: %.3f s (best of 3), %ju bytes, %d pages\n", records, best, bytes, pages);
  std::filesystem::remove_all(folder);
  bench::Targets().PrintLast("figures only: no target is set for this bench");
  return 0;
}
