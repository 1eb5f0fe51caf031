// The history report workbook and the alarm sheet driven directly: the saved file read back with
// the library's own reader, the workbook left after each save, and saves that fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "biff/chart/chart_model.h"
#include "biff/document/sheet_data.h"
#include "biff/legacy/legacy_document.h"
#include "console/report_operations.h"
#include "console/reports/report_host.h"
#include "console/reports/tests/report_checks.h"
#include "console/reports/tests/spreadsheet_fixture.h"
#include "core/strings.h"
#include "core/testing/require_tool.h"
#include "core/testing/small_disk.h"
#include "core/unicode.h"
#include "formula/formula_handler.h"
#include "workbook/spreadsheet_component.h"

namespace console::test {
namespace {

namespace wb = workbook;
namespace pc = platform::components;

// A saved report opened with a component of its own.
class SavedReport {
public:
  explicit SavedReport(const std::filesystem::path& file) {
    xls_.SetFilename(core::utf8_to_utf16(file.string()));
    xls_.Read();
  }
  int Sheets() const { return xls_.GetCount(); }
  wb::TXLSWorksheet& Sheet(int i) { return *xls_.GetItem(i); }
  // Columns and rows count from 0 here and in the other accessors: A1 is (0, 0), and the first
  // record, in Excel row 29, is at row 28.
  bool Has(int sheet, int col, int row) {
    wb::TMMUCellRef ref;
    return Sheet(sheet).GetCells()->FindCell(col, row, ref);
  }
  // The text of a string cell or the cached text of a formula cell; "#ERR" for an error result.
  std::string Text(int sheet, int col, int row) {
    wb::TMMUCellRef ref;
    // A cell that is absent reads differently from one that exists but is blank, which gives "".
    // Tests use this to tell a formatted empty cell from no cell.
    if (!Sheet(sheet).GetCells()->FindCell(col, row, ref)) return "<none>";
    std::u16string text;
    switch (wb::TXLSCellMMU::CellType(ref)) {
      // A string cell holds just an index; its text is in the workbook's shared string table. A
      // formula's cached text is kept with the cell.
      case wb::cvkString: xls_.GetManager()->SST->GetText(wb::TXLSCellMMU::GetStringIndex(ref), text); break;
      case wb::cvkStringFormula: wb::TXLSCellMMU::GetFormulaString(ref, text); break;
      case wb::cvkErrorFormula: return "#ERR";
      case wb::cvkBlank: return "";
      default: return "<not text>";
    }
    return core::utf16_to_utf8(text);
  }
  double Number(int sheet, int col, int row) {
    wb::TMMUCellRef ref;
    // Lies outside the values the tests store, so a missing cell cannot pass for a reading or a
    // record number.
    if (!Sheet(sheet).GetCells()->FindCell(col, row, ref)) return -99999;
    return wb::TXLSCellMMU::GetFloat(ref);
  }
  // Turns the stored formula tokens back into text. Text gives the cached result, which could be
  // right even if the formula covered the wrong rows, so the statistics are checked both ways.
  std::string Formula(int sheet, int col, int row) {
    wb::TMMUCellRef ref;
    if (!Sheet(sheet).GetCells()->FindCell(col, row, ref)) return "<none>";
    const std::uint8_t* ptgs = nullptr;
    const int len = wb::TXLSCellMMU::GetFormulaPtgs(ref, ptgs);
    auto* handler = dynamic_cast<formula::TXLSFormulaHandler*>(xls_.GetFormulaHandler());
    return core::utf16_to_utf8(handler->DecodeFormula(Sheet(sheet).GetCells(), sheet, ptgs, len, false));
  }
  biff::TDrwCharts* Charts(int sheet) {
    auto* legacy = dynamic_cast<biff::TLegacyDocument*>(xls_.GetBIFF());
    // Null when the opened file is not backed by a legacy document; otherwise the sheet's chart
    // list, which may be empty.
    return legacy ? &legacy->Document().GetSheet(sheet)->Charts() : nullptr;
  }
  const wb::TXc12XF& Format(int sheet, int col, int row) {
    wb::TMMUCellRef ref;
    // A missing cell falls back to format 0, so a format check on it looks at that entry instead
    // of failing outright.
    const int xf = Sheet(sheet).GetCells()->FindCell(col, row, ref) ? wb::TXLSCellMMU::GetStyle(ref) : 0;
    return *xls_.GetManager()->StyleSheet->XFs->GetItem(xf);
  }

private:
  wb::TXLSSpreadsheet5 xls_;
};

// What every report sheet shows whatever its records: the fixed texts and the layout.
void ExpectLayout(SavedReport& r, int sheet, const std::string& title) {
  EXPECT_EQ(r.Text(sheet, 0, 0), title);
  EXPECT_EQ(r.Text(sheet, 0, 1), "1.设备信息：");
  EXPECT_EQ(r.Text(sheet, 0, 8), "2.温湿度曲线：");
  EXPECT_EQ(r.Text(sheet, 0, 26), "3.详细数据：");
  const char* headers[] = {"序号", "温度", "湿度", "记录时间"};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(r.Text(sheet, c, 27), headers[c]);
  wb::TXc12MergedCells& merged = *r.Sheet(sheet).GetMergedCells();
  // Fatal, because the next line takes item 0.
  ASSERT_EQ(merged.Count(), 1);
  const wb::TCellArea& m = *merged.GetItem(0);
  // Columns 0 to 3 of row 0, that is A1:D1.
  EXPECT_EQ(std::vector<int>({m.GetCol1(), m.GetRow1(), m.GetCol2(), m.GetRow2()}), std::vector<int>({0, 0, 3, 0}));
  EXPECT_EQ(r.Sheet(sheet).GetRows()->GetItem(0)->GetHeight(), 1000);
  EXPECT_EQ(r.Sheet(sheet).GetRows()->GetItem(26)->GetHeight(), 360);
  EXPECT_EQ(r.Sheet(sheet).GetColumns()->GetItem(3)->GetWidth(), 8800);
  EXPECT_EQ(r.Sheet(sheet).GetColumns()->GetItem(1)->GetWidth(), 4400);
  const wb::TXc12XF& a1 = r.Format(sheet, 0, 0);
  EXPECT_EQ(a1.GetFont()->GetSize(), 18);
  EXPECT_EQ(a1.Alignment.GetHorizAlignment(), 2);
  const wb::TXc12XF& a2 = r.Format(sheet, 1, 1);
  EXPECT_EQ(a2.GetFont()->GetSize(), 9);
  EXPECT_EQ(a2.GetFont()->GetName(), u"宋体");
  // The title, A1:D1, and the device's box, A3:D8, are outlined.
  EXPECT_EQ(a1.GetBorder()->Left.Style, wb::cbsThin);
  EXPECT_EQ(a1.GetBorder()->Bottom.Style, wb::cbsThin);
  // The merged title keeps its right line on D1, the last cell it covers, not on A1.
  EXPECT_EQ(r.Format(sheet, 3, 0).GetBorder()->Right.Style, wb::cbsThin);
  // Two opposite corners, A3 and D8, are enough to see all four sides of the box.
  const wb::TXc12Border& top_left = *r.Format(sheet, 0, 2).GetBorder();
  const wb::TXc12Border& bottom_right = *r.Format(sheet, 3, 7).GetBorder();
  EXPECT_EQ(top_left.Left.Style, wb::cbsThin);
  EXPECT_EQ(top_left.Top.Style, wb::cbsThin);
  EXPECT_EQ(bottom_right.Right.Style, wb::cbsThin);
  EXPECT_EQ(bottom_right.Bottom.Style, wb::cbsThin);
}

// Statistics of sheet `sheet` holding records first..last, their formulas ending at row r.
void ExpectStatistics(SavedReport& r, int sheet, int first, int last, int row) {
  const std::vector<std::string> want = ExpectedStatistics(first, last);
  // Column and row pairs for A5, D5, A6, D6, A7 and D7, in the order StatisticsTexts returns its
  // texts; the two lists are matched by index.
  const int cells[6][2] = {{0, 4}, {3, 4}, {0, 5}, {3, 5}, {0, 6}, {3, 6}};
  for (int k = 0; k < 6; ++k) {
    const std::string got = r.Text(sheet, cells[k][0], cells[k][1]);
    // Text reports an error result as "#ERR", so the expected division error is translated before
    // the comparison.
    EXPECT_EQ(got, want[k] == "#DIV/0!" ? "#ERR" : want[k]) << "sheet " << sheet << " statistic " << k;
  }
  // The range starts at the heading in row 28, one above the first record. AVERAGE and MAX pass
  // over text in a range, so the heading does no harm, and a sheet without records still has the
  // range B28:B28. The first and last formulas stand for the six; the others are checked by their
  // cached texts.
  EXPECT_EQ(r.Formula(sheet, 0, 4), core::format("\"    温度平均值:\"&ROUND(AVERAGE(B28:B%d),2)", row));
  EXPECT_EQ(r.Formula(sheet, 3, 6), core::format("\"    湿度最大值:\"&MAX(C28:C%d)", row));
}

// Checks the one chart of a sheet whose last used row is `row`, counted from 1 as in the formulas:
// ten records from row 29 on end at 38.
void ExpectChart(SavedReport& r, int sheet, int row) {
  biff::TDrwCharts* charts = r.Charts(sheet);
  ASSERT_NE(charts, nullptr);
  ASSERT_EQ(charts->Count(), 1) << "sheet " << sheet;
  biff::TDrwChart& c = charts->GetItem(0);
  // The chart lies between the curve heading in row 8 and the data heading in row 26, both counted
  // from 0.
  EXPECT_EQ(std::vector<int>({c.Col1(), c.Row1(), c.Col2(), c.Row2()}), std::vector<int>({0, 9, 4, 26}));
  ASSERT_EQ(c.Series.Count(), 2);
  const std::string s = core::format("Sheet%d", sheet + 1);
  EXPECT_EQ(core::utf16_to_utf8(c.Series.GetItem(0).Values()), core::format("%s!$B$29:$B$%d", s.c_str(), row));
  EXPECT_EQ(core::utf16_to_utf8(c.Series.GetItem(0).Category()), core::format("%s!$D$29:$D$%d", s.c_str(), row));
  // The values come from the sheet itself, but the series names point to Sheet1 on later sheets
  // too. The headings are the same on each sheet, so the names read alike.
  EXPECT_EQ(c.Series.GetItem(0).SerieName(), u"Sheet1!$B$28");
  EXPECT_EQ(core::utf16_to_utf8(c.Series.GetItem(1).Values()), core::format("%s!$C$29:$C$%d", s.c_str(), row));
  EXPECT_EQ(core::utf16_to_utf8(c.Series.GetItem(1).Category()), core::format("%s!$D$29:$D$%d", s.c_str(), row));
  EXPECT_EQ(c.Series.GetItem(1).SerieName(), u"Sheet1!$C$28");
}

TEST_F(SpreadsheetReportTest, TenRecordsMakeOneSheetWithCountsStatisticsAndChart) {
  RunReport(10, kHistoryRowLimit, kHistoryLastFullRow, 1);
  // Made at 9:05:03 on 8 April 2014: no leading zeros anywhere.
  EXPECT_EQ(state_.ReportFileName, "温湿度1历史记录2014年4月8日9时5分3秒.xls");
  EXPECT_EQ(std::vector<int>({state_.ReportYear, state_.ReportMonth, state_.ReportDay, state_.ReportHour,
                              state_.ReportMinute, state_.ReportSecond}),
            std::vector<int>({2014, 4, 8, 9, 5, 3}));
  // The same moment as a date value, as the window's date pickers count (8 April 2014 is day 41737).
  EXPECT_NEAR(state_.ReportTime, 41737 + (9 * 3600 + 5 * 60 + 3 + state_.ReportMilliSecond / 1000.0) / 86400, 1e-9);
  const std::filesystem::path file = SavedFile();
  EXPECT_EQ(file.filename().string(), state_.ReportFileName);
  EXPECT_TRUE(HiddenFiles().empty());
  // The whole list is compared, so a second status text or another panel would fail as well.
  EXPECT_EQ(status_, (std::vector<std::pair<int, std::string>>{{5, "正在保存..."}}));
  EXPECT_EQ(shell_.calls().size(), 0u) << "Cancel opens nothing";
  EXPECT_GE(clock_.slept().count(), 1000) << "the question follows a one-second wait";
  ExpectEmptyWorkbook();

  SavedReport r(file);
  ASSERT_EQ(r.Sheets(), 1);
  ExpectLayout(r, 0, "温湿度历史记录报表");
  EXPECT_EQ(r.Text(0, 0, 2), "    设备ID:1");
  EXPECT_EQ(r.Text(0, 3, 2), "    记录条数:10");
  EXPECT_EQ(r.Text(0, 2, 2), "") << "no total on a report of one sheet";
  EXPECT_EQ(r.Text(0, 0, 3), "    开始时间:" + Generate(1).time);
  EXPECT_EQ(r.Text(0, 3, 3), "    结束时间:" + Generate(10).time);
  for (int n = 1; n <= 10; ++n) {
    const GeneratedRecord g = Generate(n);
    // Record n is at row 27 + n counted from 0: record 1 at 28 and record 10 at 37, which is Excel
    // row 38, the end row passed to the checks below.
    EXPECT_EQ(r.Number(0, 0, 27 + n), n);
    EXPECT_DOUBLE_EQ(r.Number(0, 1, 27 + n), g.temperature / 10.0);
    EXPECT_DOUBLE_EQ(r.Number(0, 2, 27 + n), g.humidity / 10.0);
    EXPECT_EQ(r.Text(0, 3, 27 + n), g.time);
  }
  ExpectStatistics(r, 0, 1, 10, 38);
  ExpectChart(r, 0, 38);
  // The blue grid covers the headers and the last record, and stops there.
  const wb::TXc12XF& last = r.Format(0, 3, 37);
  ASSERT_NE(last.GetBorder(), nullptr);
  // Row 38 from 0 is the one right after the last record; even a cell with nothing but a format
  // would be found there.
  EXPECT_FALSE(r.Has(0, 0, 38));
  // Its outline and its inside lines are blue (read back blue first).
  const wb::TXc12Border& first = *r.Format(0, 0, 27).GetBorder();
  const wb::TXc12Border& end = *last.GetBorder();
  for (const wb::TXc12BorderPr* side :
       {&first.Left, &first.Top, &first.Right, &first.Bottom, &end.Right, &end.Bottom}) {
    EXPECT_EQ(side->Style, wb::cbsThin);
    EXPECT_EQ(side->GetColorRGB(), 0xFF0000u);
  }
}

// Records missing from a reading take a row of their own: their numbers and count, no values, so
// that the statistics pass over it, the chart's lines break there and the numbers stay true. A gap
// at the very start leaves the start time to the first record that did arrive.
TEST_F(SpreadsheetReportTest, MissingRecordsTakeARowWithoutValues) {
  report_->LayoutReportSheet(0, kReportTitle);
  // The arguments are the first missing number and how many are missing: 1 and 2 give the label
  // "1-2". RecordNumber is not touched for the gap; the loop continues at 3.
  report_->AddReportGap(1, 2, kHistoryRowLimit, 1);
  for (int n = 3; n <= 5; ++n) {
    state_.RecordNumber = n;
    const GeneratedRecord g = Generate(n);
    report_->AddReportRow(n, g.temperature / 10.0, g.humidity / 10.0, g.time, kHistoryRowLimit, 1);
  }
  // A gap of one record is labelled "6", not as a range.
  report_->AddReportGap(6, 1, kHistoryRowLimit, 1);
  state_.RecordNumber = 7;
  const GeneratedRecord g7 = Generate(7);
  report_->AddReportRow(7, g7.temperature / 10.0, g7.humidity / 10.0, g7.time, kHistoryRowLimit, 1);
  dialogs_->Expect(pc::DialogKind::kMessageBox, "询问", "导出成功，是否打开文件？", 2);
  report_->FinishReportWorkbook(1, "1", kHistoryLastFullRow, "", false);
  SavedReport r(SavedFile());
  EXPECT_EQ(r.Text(0, 0, 28), "1-2");
  EXPECT_EQ(r.Text(0, 3, 28), "缺失2条记录");
  // Empty text rather than 0, since a zero would pull down the averages and draw a point on the
  // chart.
  EXPECT_EQ(r.Text(0, 1, 28), "") << "no temperature";
  EXPECT_EQ(r.Text(0, 2, 28), "") << "no humidity";
  EXPECT_EQ(r.Number(0, 0, 29), 3);
  EXPECT_EQ(r.Text(0, 0, 32), "6");
  EXPECT_EQ(r.Text(0, 3, 32), "缺失1条记录");
  EXPECT_EQ(r.Number(0, 0, 33), 7);
  // Records 3, 4, 5 and 7 make four, although the last number is 7.
  EXPECT_EQ(r.Text(0, 3, 2), "    记录条数:4") << "the records the report holds, not the numbers";
  EXPECT_EQ(r.Text(0, 0, 3), "    开始时间:" + Generate(3).time);
  EXPECT_EQ(r.Text(0, 3, 3), "    结束时间:" + g7.time);
  // The statistics of the records 3, 4, 5 and 7, whatever the gap rows.
  std::vector<ReportRow> rows;
  // The numbers have a hole at 6, so ExpectedStatistics, which takes an unbroken range, cannot be
  // used here.
  for (int n : {3, 4, 5, 7}) {
    const GeneratedRecord g = Generate(n);
    rows.push_back({n, g.temperature / 10.0, g.humidity / 10.0, g.time});
  }
  const std::vector<std::string> want = StatisticsTexts(rows);
  const int cells[6][2] = {{0, 4}, {3, 4}, {0, 5}, {3, 5}, {0, 6}, {3, 6}};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(r.Text(0, cells[k][0], cells[k][1]), want[k]) << "statistic " << k;
  // Two gap rows and four records fill Excel rows 29 to 34, so the chart's range runs across the
  // gaps.
  ExpectChart(r, 0, 34);
}

// A note takes the next row between records, in the first column, and counts as no record.
TEST_F(SpreadsheetReportTest, ANoteTakesARowBetweenRecords) {
  report_->LayoutReportSheet(0, kReportTitle);
  for (int n = 1; n <= 2; ++n) {
    state_.RecordNumber = n;
    const GeneratedRecord g = Generate(n);
    report_->AddReportRow(n, g.temperature / 10.0, g.humidity / 10.0, g.time, kHistoryRowLimit, 1);
    // Added after record 1, so the note takes row 29 and pushes record 2 to row 30.
    if (n == 1) report_->AddReportNote("记录已读完", kHistoryRowLimit, 1);
  }
  dialogs_->Expect(pc::DialogKind::kMessageBox, "询问", "导出成功，是否打开文件？", 2);
  report_->FinishReportWorkbook(1, "1", kHistoryLastFullRow, "", false);
  SavedReport r(SavedFile());
  EXPECT_EQ(r.Number(0, 0, 28), 1);
  EXPECT_EQ(r.Text(0, 0, 29), "记录已读完");
  EXPECT_EQ(r.Number(0, 0, 30), 2);
  EXPECT_EQ(r.Text(0, 3, 2), "    记录条数:2");
}

// Gap rows fill a sheet as records do: a sheet of three rows holding a record, a gap and a record is
// full, and the next record opens the second sheet.
TEST_F(SpreadsheetReportTest, GapRowsCountTowardsAFullSheet) {
  report_->LayoutReportSheet(0, kReportTitle);
  for (int n : {1, 3, 4}) {
    state_.RecordNumber = n;
    const GeneratedRecord g = Generate(n);
    report_->AddReportRow(n, g.temperature / 10.0, g.humidity / 10.0, g.time, 3, 1);
    if (n == 1) report_->AddReportGap(2, 1, 3, 1);
  }
  dialogs_->Expect(pc::DialogKind::kMessageBox, "询问", "导出成功，是否打开文件？", 2);
  report_->FinishReportWorkbook(1, "1", kHistoryLastFullRow, "", false);
  SavedReport r(SavedFile());
  // The sheet count alone would not prove the point: three records without the gap would also fill
  // the sheet and leave an empty second one. Record 4 standing on the second sheet, below, shows
  // that the gap took a place.
  ASSERT_EQ(r.Sheets(), 2);
  EXPECT_EQ(r.Number(0, 0, 30), 3);
  EXPECT_EQ(r.Number(1, 0, 28), 4);
}

TEST_F(SpreadsheetReportTest, OpenQuestionAnsweredOkOpensTheSavedFile) {
  report_->LayoutReportSheet(0, kReportTitle);
  state_.RecordNumber = 1;
  report_->AddReportRow(1, 20.5, 40, "2014-04-08 09:00:00", kHistoryRowLimit, 3);
  // Answer 1 is OK; the tests that expect nothing to open answer 2, Cancel.
  dialogs_->Expect(pc::DialogKind::kMessageBox, "询问", "导出成功，是否打开文件？", 1);
  report_->FinishReportWorkbook(3, "3", kHistoryLastFullRow, "", false);
  ASSERT_EQ(shell_.calls().size(), 1u);
  EXPECT_EQ(std::filesystem::path(shell_.calls()[0].target), SavedFile());
  EXPECT_EQ(std::filesystem::path(shell_.calls()[0].working_dir), data_);
  EXPECT_TRUE(status_.empty()) << "no status text asked for";
}

// Read as a signed register, 0xFF83 is -125 and gives -12.5; unsigned it would be 65411 and give
// 6541.1. 0x03E8 is 1000, so 100.0. With one record, the average must equal the reading itself.
TEST_F(SpreadsheetReportTest, RegisterExtremesAreStoredAsNumbers) {
  report_->LayoutReportSheet(0, kReportTitle);
  state_.RecordNumber = 1;
  // Temperature register 0xFF83 and humidity register 0x03E8.
  report_->AddReportRow(1, static_cast<std::int16_t>(0xFF83) / 10.0, 0x03E8 / 10.0, "2014-04-08 09:00:00",
                        kHistoryRowLimit, 1);
  dialogs_->Expect(pc::DialogKind::kMessageBox, "询问", "", 2);
  report_->FinishReportWorkbook(1, "1", kHistoryLastFullRow, "", false);
  SavedReport r(SavedFile());
  EXPECT_EQ(r.Number(0, 1, 28), -12.5);
  EXPECT_EQ(r.Number(0, 2, 28), 100);
  EXPECT_EQ(r.Text(0, 0, 4), "    温度平均值:-12.5");
  EXPECT_EQ(r.Text(0, 3, 6), "    湿度最大值:100");
}

// The second sheet is opened as soon as the first is full, not when a further record arrives, so a
// report that ends exactly on the limit has a sheet without records.
TEST_F(SpreadsheetReportTest, ExactlyOneFullSheetLeavesAnEmptySecondSheet) {
  RunReport(kHistoryRowLimit, kHistoryRowLimit, kHistoryLastFullRow, 7);
  EXPECT_EQ(scrolled_, 1) << "closing the full sheet scrolls the record list";
  SavedReport r(SavedFile());
  ASSERT_EQ(r.Sheets(), 2);
  EXPECT_EQ(r.Sheet(1).GetName(), u"Sheet2");
  // Titles are numbered once there is a second sheet, even an empty one; a report of one sheet has
  // the plain title.
  ExpectLayout(r, 0, "温湿度历史记录报表1");
  ExpectLayout(r, 1, "温湿度历史记录报表2");
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(r.Text(s, 2, 2), "总条数:32000");
    EXPECT_EQ(r.Text(s, 0, 2), "    设备ID:7");
    EXPECT_EQ(r.Text(s, 0, 3), "    开始时间:" + Generate(1).time);
    // The empty sheet has no times of its own and shows those of the sheet before it.
    EXPECT_EQ(r.Text(s, 3, 3), "    结束时间:" + Generate(32000).time);
  }
  EXPECT_EQ(r.Text(0, 3, 2), "    本页条数:32000");
  EXPECT_EQ(r.Text(1, 3, 2), "    本页条数:0");
  // Row 32027 counted from 0, the last of the full sheet.
  EXPECT_EQ(r.Number(0, 0, 28 + 31999), 32000);
  EXPECT_FALSE(r.Has(1, 0, 28));
  ExpectStatistics(r, 0, 1, 32000, kHistoryLastFullRow);
  // Records 1 to 0 are an empty range: the averages are errors, the extremes are 0, and the
  // formulas end at the heading in row 28.
  ExpectStatistics(r, 1, 1, 0, 28);
  ExpectChart(r, 0, kHistoryLastFullRow);
  ExpectChart(r, 1, 28);
  ExpectEmptyWorkbook();
}

// Sheets of three records (the limits are the caller's): the sheet logic of a long report in small.
TEST_F(SpreadsheetReportTest, ThreeSheetsCarryTheTotalTheirOwnCountsAndTheExportProgress) {
  report_->LayoutReportSheet(0, kReportTitle);
  state_.ReportSheetIndex = 0;
  state_.SheetRowCount = 0;
  for (int n = 1; n <= 8; ++n) {
    const GeneratedRecord g = Generate(n);
    state_.RecordNumber = n;
    report_->AddReportRow(n, g.temperature / 10.0, g.humidity / 10.0, g.time, 3, 2);
  }
  // Eight records at three a sheet make 3, 3 and 2, so the current sheet is the third, index 2.
  EXPECT_EQ(state_.ReportSheetIndex, 2);
  // The next free row counted from 0: the third sheet's two records are at 28 and 29.
  EXPECT_EQ(state_.ReportRow, 30);
  dialogs_->Expect(pc::DialogKind::kMessageBox, "询问", "", 2);
  // A full sheet of three ends at Excel row 28 + 3 = 31. The final true asks for the progress
  // lines checked next.
  report_->FinishReportWorkbook(2, "2", 31, "", true);
  // The lines count up to the last sheet's index, so three sheets run from 0/2 to 2/2 before the
  // saving line.
  EXPECT_EQ(progress_, (std::vector<std::string>{"正在处理文件...已完成0/2", "正在处理文件...已完成1/2",
                                                 "正在处理文件...已完成2/2", "正在保存文件..."}));
  SavedReport r(SavedFile());
  ASSERT_EQ(r.Sheets(), 3);
  const int counts[] = {3, 3, 2};
  const int last_rows[] = {31, 31, 30};
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(r.Sheet(s).GetName(), core::utf8_to_utf16(core::format("Sheet%d", s + 1)));
    ExpectLayout(r, s, core::format("温湿度历史记录报表%d", s + 1));
    EXPECT_EQ(r.Text(s, 2, 2), "总条数:8");
    EXPECT_EQ(r.Text(s, 3, 2), core::format("    本页条数:%d", counts[s]));
    EXPECT_EQ(r.Number(s, 0, 28), 3 * s + 1);
    // For s = 2 this asks for records 7 to 8 with formulas ending at row 30, where the full sheets
    // hold three records and end at 31.
    ExpectStatistics(r, s, 3 * s + 1, 3 * s + counts[s], last_rows[s]);
    ExpectChart(r, s, last_rows[s]);
  }
  EXPECT_EQ(r.Text(2, 3, 3), "    结束时间:" + Generate(8).time);
  ExpectEmptyWorkbook();
}

TEST_F(SpreadsheetReportTest, NextReportStartsFromTheEmptiedWorkbook) {
  RunReport(7, 3, 31, 1);
  ExpectEmptyWorkbook();
  // File names go down to the second, so moving the clock keeps the second report from taking the
  // first one's name.
  clock_.advance(std::chrono::seconds(5));
  RunReport(2, 3, 31, 1);
  // Both reports are in the folder now, and SavedFile accepts just one.
  const std::filesystem::path second = data_ / state_.ReportFileName;
  SavedReport r(second);
  ASSERT_EQ(r.Sheets(), 1);
  EXPECT_EQ(r.Text(0, 3, 2), "    记录条数:2");
  // Row 30 is where a third record would be; the first report had one there on its first sheet.
  EXPECT_FALSE(r.Has(0, 0, 30)) << "no row of the earlier report";
  ExpectStatistics(r, 0, 1, 2, 30);
  ExpectChart(r, 0, 30);
}

TEST_F(SpreadsheetReportTest, AlarmSheetAfterAReportOfSeveralSheets) {
  // Leaves three sheets behind for the save to clear, so the alarm file's single sheet further
  // down shows that nothing was carried over.
  RunReport(7, 3, 31, 1);
  clock_.advance(std::chrono::seconds(1));
  report_->LayoutAlarmSheet();
  // The title and the headings take rows 0 and 1, so alarms start at row 2 counted from 0.
  EXPECT_EQ(state_.ReportRow, 2);
  report_->AddAlarmRow("温度上限", "35.5", "2014-04-08 09:00:01");
  report_->AddAlarmRow("湿度下限", "10.0", "2014-04-08 09:00:02");
  // With false no question may come up: none is queued here, and TearDown reports an unexpected
  // one.
  report_->SaveAlarmSheet("12", false);
  // The clock began at 9:05:03; the wait before the report's question added one second and the
  // advance above another.
  EXPECT_EQ(state_.ReportFileName, "温湿度12告警记录2014年4月8日9时5分5秒.xls");
  ExpectEmptyWorkbook();

  SavedReport r(data_ / state_.ReportFileName);
  ASSERT_EQ(r.Sheets(), 1);
  EXPECT_EQ(r.Text(0, 0, 0), "告警记录");
  EXPECT_EQ(r.Text(0, 2, 1), "记录时间");
  EXPECT_EQ(r.Text(0, 0, 2), "温度上限");
  EXPECT_EQ(r.Text(0, 1, 3), "10.0");
  EXPECT_EQ(r.Text(0, 2, 3), "2014-04-08 09:00:02");
  EXPECT_FALSE(r.Has(0, 0, 4));
  EXPECT_EQ(r.Sheet(0).GetColumns()->GetItem(0)->GetWidth(), 4400);
  EXPECT_EQ(r.Sheet(0).GetColumns()->GetItem(2)->GetWidth(), 7000);
  EXPECT_EQ(r.Sheet(0).GetRows()->GetItem(0)->GetHeight(), 540);
  EXPECT_EQ(r.Sheet(0).GetMergedCells()->Count(), 1);
  EXPECT_EQ(r.Format(0, 1, 3).Alignment.GetHorizAlignment(), 2);
  const wb::TXc12XF& head = r.Format(0, 1, 1);
  EXPECT_EQ(head.GetFont()->GetName(), u"宋体");
  EXPECT_EQ(head.GetFont()->GetSize(), 9);
  biff::TDrwCharts* charts = r.Charts(0);
  EXPECT_TRUE(charts == nullptr || charts->Count() == 0);

  // Asked: the question follows the save.
  report_->LayoutAlarmSheet();
  dialogs_->Expect(pc::DialogKind::kMessageBox, "询问", "导出成功，是否打开文件？", 1);
  report_->SaveAlarmSheet("12", true);
  // Exactly one call in the whole test: the report was answered Cancel and the first alarm save
  // asked nothing.
  EXPECT_EQ(shell_.calls().size(), 1u);
}

// A report saved while the window closes (a reading stopped by the close) is saved whole and asks
// nothing: no question or wait is left for a user who has gone, and the notice is used up.
TEST_F(SpreadsheetReportTest, ASaveWhileTheWindowClosesAsksNothing) {
  report_->LayoutReportSheet(0, kReportTitle);
  state_.ReportSheetIndex = 0;
  state_.SheetRowCount = 0;
  for (int n = 1; n <= 3; ++n) {
    state_.RecordNumber = n;
    report_->AddReportRow(n, 1, 2, Generate(n).time, 3, 1);
  }
  // Set after the rows are in, so the records are added as usual and just the finishing call sees
  // a closing window.
  state_.WindowClosing = true;
  state_.ReportNotice = "读取已停止。";
  // Taken right before the save, so the comparison below covers the finishing call alone.
  const auto slept = clock_.slept();
  report_->FinishReportWorkbook(1, "1", 31, "", false);
  EXPECT_FALSE(SavedFile().empty());
  // No dialog is queued in this test either, so a question would show up both here and in
  // TearDown.
  EXPECT_TRUE(dialogs_->seen().empty());
  EXPECT_EQ(clock_.slept(), slept) << "no wait before a question that is not asked";
  EXPECT_TRUE(state_.ReportNotice.empty());
  ExpectEmptyWorkbook();
}

// A failed save leaves nothing under the final name, no partial file, an empty workbook and the
// status bar as it found it; the error reaches the caller for the window's exception box.
TEST_F(SpreadsheetReportTest, FailedSavesLeaveNoFileAndAnEmptyWorkbook) {
  struct Case {
    const char* what;
    int records;
    // Makes the save fail; returns the folder the report is saved in.
    std::function<std::filesystem::path()> breaker;
  };
  // Must be the name the report itself picks at 9:05:03, or the folder made by the last case would
  // not be in its way.
  const std::string name = "温湿度1历史记录2014年4月8日9时5分3秒.xls";
  const Case cases[] = {
      {"data folder missing, one sheet", 4, [this] { return dir_ / "gone" / "data"; }},
      {"data folder missing, read-back road", 7, [this] { return dir_ / "gone" / "data"; }},
      {"final name taken by a folder", 7,
       [this, &name] {
         std::filesystem::create_directories(data_ / name);
         return data_;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Run inside the loop, not when the table is built, so the folder that blocks the name appears
    // just for its own case.
    const std::filesystem::path folder = c.breaker();
    ReportHost host;
    host.state = &state_;
    host.data_folder = folder;
    std::string panel5 = "正常";
    // Both callbacks share one string and ignore the panel number: the report can read the text it
    // found, and the test sees whatever was written last.
    host.set_status = [&panel5](int, std::string_view text) { panel5 = text; };
    host.status = [&panel5](int) { return panel5; };
    report_ = std::make_unique<SpreadsheetReport>(host);
    report_->LayoutReportSheet(0, kReportTitle);
    state_.ReportSheetIndex = 0;
    state_.SheetRowCount = 0;
    for (int n = 1; n <= c.records; ++n) {
      state_.RecordNumber = n;
      report_->AddReportRow(n, 1, 2, Generate(n).time, 3, 1);
    }
    // The text passed here differs from the one in the panel, so a status left standing after the
    // failure would be noticed.
    EXPECT_THROW(report_->FinishReportWorkbook(1, "1", 31, "读取中...", false), std::exception);
    EXPECT_EQ(panel5, "正常") << "no reading or saving is shown after the failure";
    ExpectEmptyWorkbook();
    // Skipped where the folder was missing from the start. In the last case `folder` is `data_`,
    // which is the folder HiddenFiles lists.
    if (std::filesystem::exists(folder)) {
      EXPECT_TRUE(HiddenFiles().empty());
      // A save that removed or replaced whatever holds the final name would fail here.
      EXPECT_TRUE(std::filesystem::is_directory(folder / name)) << "the folder in the way is left alone";
    }
    // The emptied workbook takes the next report.
    report_->LayoutReportSheet(0, kReportTitle);
    // Laying out a sheet and emptying it again shows that the workbook still works after the
    // failure, not merely that it looks empty.
    report_->EmptyReportWorkbook();
    ExpectEmptyWorkbook();
  }
  EXPECT_TRUE(dialogs_->seen().empty()) << "no question after a failed save";
}

// A report saved to a full disk raises and leaves the folder as it was: the older file byte for byte,
// nothing beside it.
TEST_F(SpreadsheetReportTest, AReportOnAFullDiskLeavesTheFolderAsItWas) {
  REQUIRE_SMALL_DISK();
  core::testing::SmallDisk disk(96 * 1024);
  const std::string older(5000, 'k');
  // The stream is a temporary, closed at the end of this statement, so the old file is written out
  // before the filler takes the rest of the disk.
  std::ofstream(disk.file("older.xls"), std::ios::binary) << older;
  {
    // Fills the disk up to a few kilobytes, less than any report takes.
    std::ofstream filler(disk.file("filler"), std::ios::binary);
    const std::string block(1024, 'f');
    // Flushed after each block, because write alone may just fill the stream's buffer and would
    // not notice the full disk in time. The loop ends at the first failure.
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  // Gives 4096 bytes back, so the disk is almost full rather than completely full when the save
  // begins.
  std::filesystem::resize_file(disk.file("filler"), std::filesystem::file_size(disk.file("filler")) - 4096);
  // Only the state and the folder are set. Seven records at three a sheet close two full sheets,
  // so the report has to manage without the scroll and status callbacks.
  ReportHost host;
  host.state = &state_;
  host.data_folder = disk.path();
  report_ = std::make_unique<SpreadsheetReport>(host);
  report_->LayoutReportSheet(0, kReportTitle);
  state_.ReportSheetIndex = 0;
  state_.SheetRowCount = 0;
  for (int n = 1; n <= 7; ++n) {
    state_.RecordNumber = n;
    report_->AddReportRow(n, 1, 2, Generate(n).time, 3, 1);
  }
  // The exception is caught by hand because its message matters. If nothing is thrown the text
  // stays empty and the search below fails.
  std::string error;
  try {
    report_->FinishReportWorkbook(1, "1", 31, "", false);
  } catch (const std::exception& e) {
    error = e.what();
  }
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  ExpectEmptyWorkbook();
  // Directory order is unspecified, hence the sort. Comparing the complete list also catches a
  // leftover partial file under any name, hidden or not.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(disk.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"filler", "older.xls"}));
  // Read in binary, like it was written, so the comparison covers each of the 5000 bytes and the
  // length.
  std::ifstream in(disk.file("older.xls"), std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), older);
  EXPECT_TRUE(dialogs_->seen().empty()) << "no question after a failed save";
}

}  // namespace
}  // namespace console::test
