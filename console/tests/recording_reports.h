// A stand-in for the report layouts that writes down every call it gets, one line per call.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/report_operations.h"
#include "core/strings.h"

namespace console::test {

// Turns each report call into one text line appended to a caller-owned log, so a test can compare
// a whole report as strings. The row, gap and note calls only format their arguments and go
// through Add. FinishReportWorkbook, SaveAlarmSheet and EndPdfReport also append Notice() and then
// call Saving(), which may run a test's callback. The log, and the notice if given, must outlive
// the object, which keeps bare pointers to them.
class RecordingReports final : public ReportOperations {
public:
  // With `notice` (the window's ReportNotice), the saves write down the notice their question gives;
  // with `status`, what the status bar shows when they begin.
  explicit RecordingReports(std::vector<std::string>* log, const std::string* notice = nullptr,
                            std::function<std::string()> status = {})
      : log_(log), notice_(notice), status_(std::move(status)) {}

  void LayoutReportSheet(std::int32_t index, std::string_view title) override {
    Add(core::format("LayoutReportSheet %d ", index) + std::string(title));
  }
  void AddReportRow(std::int32_t number, double t, double h, std::string_view time, std::int32_t limit,
                    std::int32_t instrument) override {
    // Values are rounded to one decimal, so 21.5 and 48 give "AddReportRow 1 21.5 48.0 " before
    // the time, limit and instrument.
    Add(core::format("AddReportRow %d %.1f %.1f ", number, t, h) + std::string(time) +
        core::format(" %d %d", limit, instrument));
  }
  void AddReportGap(std::int32_t first, std::int32_t count, std::int32_t limit, std::int32_t instrument) override {
    // A gap is one line however many records it spans: first 3 with count 2 stands for records 3
    // and 4.
    Add(core::format("AddReportGap %d %d %d %d", first, count, limit, instrument));
  }
  void AddReportNote(std::string_view text, std::int32_t limit, std::int32_t instrument) override {
    Add("AddReportNote " + std::string(text) + core::format(" %d %d", limit, instrument));
  }
  void FinishReportWorkbook(std::int32_t n, std::string_view text, std::int32_t last_row, std::string_view status,
                            bool progress_lines) override {
    Add(core::format("FinishReportWorkbook %d ", n) + std::string(text) + core::format(" %d ", last_row) +
        std::string(status) + (progress_lines ? " progress" : "") + Notice());
    // Runs after Add, so whatever the callback logs comes after the save's own line.
    Saving();
  }
  void EmptyReportWorkbook() override { Add("EmptyReportWorkbook"); }
  void LayoutAlarmSheet() override { Add("LayoutAlarmSheet"); }
  void AddAlarmRow(std::string_view e, std::string_view v, std::string_view t) override {
    Add("AddAlarmRow " + std::string(e) + " " + std::string(v) + " " + std::string(t));
  }
  void SaveAlarmSheet(std::string_view text, bool ask) override {
    Add("SaveAlarmSheet " + std::string(text) + (ask ? " ask" : "") + Notice());
    Saving();
  }
  void BeginPdfReport(std::string_view text, std::string_view title, std::int32_t x) override {
    Add("BeginPdfReport " + std::string(text) + " " + std::string(title) + core::format(" %d", x));
  }
  void AddPdfRow(std::int32_t number, double t, double h, std::string_view time) override {
    Add(core::format("AddPdfRow %d %.1f %.1f ", number, t, h) + std::string(time));
  }
  void AddPdfGap(std::int32_t first, std::int32_t count) override {
    Add(core::format("AddPdfGap %d %d", first, count));
  }
  void AddPdfNote(std::string_view text) override { Add("AddPdfNote " + std::string(text)); }
  void EndPdfReport() override {
    Add("EndPdfReport" + Notice());
    Saving();
  }
  // Leaves during_save pending, since only the three saving calls use it up.
  void AbortPdfReport() override { Add("AbortPdfReport"); }

  // What happens while a report is saved and its question is up (the question's loop runs then).
  std::function<void()> during_save;

private:
  void Add(std::string line) { log_->push_back(std::move(line)); }
  void Saving() {
    // The callback is emptied before it runs, so a save started inside it does not run it again; a
    // test must set it anew for each save.
    if (during_save) std::exchange(during_save, {})();
  }
  std::string Notice() const {
    // Both texts are read at the moment of the save. An empty notice adds nothing, just like a
    // null one, so a plain save logs exactly "EndPdfReport".
    return (notice_ && !notice_->empty() ? " [" + *notice_ + "]" : "") + (status_ ? " <" + status_() + ">" : "");
  }
  std::vector<std::string>* log_;
  const std::string* notice_ = nullptr;
  std::function<std::string()> status_;
};

// How many lines of `log` begin with `prefix`.
inline std::size_t CountCalls(const std::vector<std::string>& log, std::string_view prefix) {
  // Position 0 is the only place rfind may match here, so "AddReport" counts rows, gaps and notes
  // together, and an empty prefix counts every line.
  return static_cast<std::size_t>(
      std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

}  // namespace console::test
