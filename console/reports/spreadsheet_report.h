// The spreadsheet reports: the history report workbook (several sheets of records with an
// information block, statistics formulas and a line chart each) and the alarm sheet, laid out in the
// spreadsheet component's workbook and saved as .xls files in the data folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "console/reports/report_host.h"

namespace workbook {
class TXLSSpreadsheet5;
}

namespace console {

class SpreadsheetReport {
public:
  // Makes the component in the legacy (.xls) version; the legacy road must be registered first
  // (biff::RegisterLegacyNeighbours).
  explicit SpreadsheetReport(ReportHost host);
  ~SpreadsheetReport();
  SpreadsheetReport(const SpreadsheetReport&) = delete;
  SpreadsheetReport& operator=(const SpreadsheetReport&) = delete;

  // The workbook the reports are laid out in, owned here; a failed save may put a new one in its
  // place, so a reference does not outlive a save.
  workbook::TXLSSpreadsheet5& Component();

  // Rows go to the sheet under way, temperature in degrees and humidity in percent (not tenths); a
  // row, gap or note that brings the sheet to `limit` rows closes it and starts the next sheet.
  // Finish and SaveAlarmSheet write the .xls file in the data folder; a failure empties the workbook
  // (the rows laid out are dropped) and is thrown again. EmptyReportWorkbook drops what is laid out.
  void LayoutReportSheet(std::int32_t index, std::string_view title);
  void AddReportRow(std::int32_t number, double temperature, double humidity, std::string_view time_text,
                    std::int32_t limit, std::int32_t instrument_number);
  void AddReportGap(std::int32_t first, std::int32_t count, std::int32_t limit, std::int32_t instrument_number);
  void AddReportNote(std::string_view text, std::int32_t limit, std::int32_t instrument_number);
  void CloseReportSheet(std::int32_t instrument_number);
  void FinishReportWorkbook(std::int32_t instrument_number, std::string_view instrument_text,
                            std::int32_t last_full_row, std::string_view status_text, bool progress_lines);
  void EmptyReportWorkbook();

  // The alarm sheet is the first sheet: its title and column heads, then one centred row of the three
  // texts for each AddAlarmRow. SaveAlarmSheet writes it as an .xls file whose name holds
  // `instrument_text` and the time, in the data folder, and empties the sheet; `ask` asks whether to open the file.
  // A failed save empties the workbook and is thrown again.
  void LayoutAlarmSheet();
  void AddAlarmRow(std::string_view event_text, std::string_view value_text, std::string_view time_text);
  void SaveAlarmSheet(std::string_view instrument_text, bool ask);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace console
