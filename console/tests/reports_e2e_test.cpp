// The reports end to end: the console reads history records from the instrument simulator on a
// pseudo-terminal and day files from a card, saves them as .xls and PDF files in its data folder, and
// outside readers (python3-xlrd, LibreOffice, qpdf, poppler) check what was written.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "console/reports/console_reports.h"
#include "console/reports/pdf_report.h"
#include "console/reports/tests/report_checks.h"
#include "console/tests/simulator_fixture.h"
#include "core/strings.h"
#include "core/testing/require_tool.h"
#include "core/testing/small_disk.h"
#include "platform/os/drives.h"
#include "tools/instrument-sim/tf_card.h"

namespace console::test {
namespace {

namespace fs = std::filesystem;

constexpr int kReadingRecords = 70000;

std::vector<ReportRow> Rows(const std::vector<sim::HistoryRecord>& history) {
  std::vector<ReportRow> rows;
  rows.reserve(history.size());
  for (const sim::HistoryRecord& r : history) {
    rows.push_back({static_cast<int>(rows.size()) + 1, r.temperature / 10.0, r.humidity / 10.0,
                    core::format("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", r.time.year, r.time.month, r.time.day, r.time.hour,
                                 r.time.minute, r.time.second)});
  }
  return rows;
}

class ReportsEndToEnd : public SimulatorWindowTest {
protected:
  void SetUp() override {
    SimulatorWindowTest::SetUp();
    platform::os::Services doubles;
    doubles.drives = &drives_;
    drive_services_ = std::make_unique<platform::os::ScopedServices>(doubles);
  }
  void TearDown() override {
    SimulatorWindowTest::TearDown();
    drive_services_.reset();
  }
  std::unique_ptr<ReportOperations> RealReports() { return std::make_unique<ConsoleReports>(form_->MakeReportHost()); }
  // The files the reports left in the data folder with `extension`; a hidden partial file fails the test.
  std::vector<fs::path> Saved(const std::string& extension) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(fs::path(work_dir_) / kDataFolder)) {
      EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
      if (e.path().extension() == extension) out.push_back(e.path());
    }
    return out;
  }
  // The open question that follows every saved report, answered Cancel.
  void ExpectOpenQuestion() { dialogs_->Expect(pc::DialogKind::kMessageBox, "询问", "导出成功，是否打开文件？", 2); }
  // Reads every unread history record, continuously and fast, with `report_box` ticked.
  void ReadUnread(pc::TCheckBox* report_box, std::size_t unread, bool check_failures = true) {
    form_->BitBtn11->Click();
    form_->PageControl1->SetActivePageIndex(0);
    form_->PageControl1Change(form_->PageControl1);
    Click(*form_->BitBtn17);
    ASSERT_TRUE(Await([&] { return form_->LabeledEdit16->Text() == std::to_string(unread); }));
    // Ticking the continuous reading enables the report boxes (a finished report disabled its box).
    if (form_->CheckBox3->Checked() && !report_box->Enabled()) Click(*form_->CheckBox3);
    if (!form_->CheckBox3->Checked()) Click(*form_->CheckBox3);
    ASSERT_TRUE(form_->CheckBox10->Checked());
    if (!report_box->Checked()) Click(*report_box);
    ASSERT_TRUE(report_box->Checked());
    ExpectOpenQuestion();
    Click(*form_->BitBtn19);
    ASSERT_TRUE(Await([&] { return !Reading() && dialogs_->pending() == 0; }, 200));
    // A lossy line may count give-ups as failures; the records are what counts there.
    if (check_failures)
      EXPECT_EQ(form_->Status(kCountsPanel), core::format("成功:%d,失败:0", static_cast<int>(unread)));
    else EXPECT_EQ(form_->State().SuccessCount, static_cast<int>(unread));
  }
  // What xlrd reads of a saved one-sheet report whose rows are `rows`: every row found as written.
  std::map<std::string, std::string> ReadOneSheet(const fs::path& file, const std::vector<ReportRow>& rows) {
    const fs::path work = fs::path(work_dir_) / "xls_check";
    fs::create_directories(work);
    const auto kv = ReadXlsReport(file, rows, kHistoryRowLimit, work);
    EXPECT_EQ(kv.at("status"), "0") << kv.at("error");
    EXPECT_EQ(kv.at("mismatches"), "0");
    return kv;
  }
  void CheckXls(const fs::path& file, const std::vector<ReportRow>& rows, int sheet_limit, const std::string& device) {
    const fs::path work = fs::path(work_dir_) / "xls_check";
    fs::create_directories(work);
    const auto kv = ReadXlsReport(file, rows, sheet_limit, work);
    ASSERT_EQ(kv.at("status"), "0") << kv.at("error");
    EXPECT_EQ(kv.at("mismatches"), "0");
    const int n = static_cast<int>(rows.size());
    const int sheets = (n + sheet_limit - 1) / sheet_limit;
    std::string names;
    for (int k = 0; k < sheets; ++k) names += (k ? "|Sheet" : "Sheet") + std::to_string(k + 1);
    EXPECT_EQ(kv.at("sheets"), names);
    for (int k = 0; k < sheets; ++k) {
      const std::string p = core::format("sheet%d.", k);
      const int on_sheet = std::min(sheet_limit, n - k * sheet_limit);
      EXPECT_EQ(kv.at(p + "records"), std::to_string(on_sheet));
      EXPECT_EQ(kv.at(p + "A3"), "    设备ID:" + device);
      EXPECT_EQ(kv.at(p + "C3"), core::format("总条数:%d", n));
      EXPECT_EQ(kv.at(p + "A4"), "    开始时间:" + rows.front().time);
      // The statistics, cached in the file, over the sheet's own records.
      const auto first = static_cast<std::size_t>(k * sheet_limit);
      const std::vector<std::string> stats =
          StatisticsTexts(std::span(rows).subspan(first, static_cast<std::size_t>(on_sheet)));
      const char* cells[] = {"A5", "D5", "A6", "D6", "A7", "D7"};
      for (int c = 0; c < 6; ++c) EXPECT_EQ(kv.at(p + cells[c]), stats[c]) << p << cells[c];
      EXPECT_EQ(kv.at(p + "charts"), "1");
      EXPECT_EQ(kv.at(p + "series"), "2");
    }
  }
  void CheckConversion(const fs::path& file, int records, int sheet_limit) {
    const auto kv = ConvertXlsReport(file, fs::path(work_dir_) / "lo_check");
    ASSERT_EQ(kv.at("converted"), "yes") << (kv.count("error") ? kv.at("error") : "");
    for (int k = 0; k * sheet_limit < records; ++k) {
      const int on_sheet = std::min(sheet_limit, records - k * sheet_limit);
      const int multi = records > sheet_limit ? 1 : 0;
      // Title, three headings, the information texts, six statistics, four table headers, four cells
      // a record.
      EXPECT_EQ(kv.at(core::format("xsheet%d.cells", k)), std::to_string(4 + 4 + multi + 6 + 4 + 4 * on_sheet));
      EXPECT_EQ(kv.at(core::format("xsheet%d.charts", k)), "1");
    }
  }
  void CheckPdf(const fs::path& file, const std::vector<ReportRow>& rows) {
    const PdfFacts f = ReadPdfReport(file, "温湿度历史记录", rows, PdfValueText);
    EXPECT_EQ(f.qpdf_status, 0);
    EXPECT_EQ(f.pages, LayoutPages(static_cast<int>(rows.size())));
    EXPECT_TRUE(f.cid_font_embedded_with_unicode);
    EXPECT_TRUE(f.title_found);
    EXPECT_EQ(f.headers, (std::vector<std::string>{"序号", "温度", "湿度", "日期"}));
    EXPECT_EQ(f.rows_read, static_cast<int>(rows.size()));
    EXPECT_EQ(f.wrong, 0) << (f.wrong_rows.empty() ? "" : f.wrong_rows.front());
  }
  bool HaveReaders() {
    return HavePythonModules("xlrd, olefile, openpyxl") && HaveTool("soffice") && HaveTool("qpdf") &&
           HaveTool("pdftotext") && HaveTool("pdffonts") && HaveTool("pdfinfo");
  }

  platform::os::FolderDriveLister drives_;
  std::unique_ptr<platform::os::ScopedServices> drive_services_;
};

TEST_F(ReportsEndToEnd, HistoryReadingSavedAsWorkbookAndAsPdf) {
  REQUIRE_PEER(HaveReaders(),
               "python3-xlrd python3-olefile python3-openpyxl libreoffice-calc-nogui qpdf poppler-utils");
  // One measurement a minute from 1 January 2024: 70,000 records over three sheets.
  Connect(sim::generate_history({2024, 1, 1, 0, 0, 0}, 60, kReadingRecords), nullptr);
  form_->SetReports(RealReports());
  const std::vector<ReportRow> rows = Rows(SimHistory());

  ReadUnread(form_->CheckBox6, kReadingRecords);
  ASSERT_EQ(form_->ListBox2->Count(), kReadingRecords);
  const auto workbooks = Saved(".xls");
  ASSERT_EQ(workbooks.size(), 1u);
  // Named when the reading ended, some virtual seconds after the start.
  EXPECT_EQ(workbooks[0].filename().string().rfind("温湿度1历史记录2024年5月6日7时", 0), 0u) << workbooks[0];
  CheckXls(workbooks[0], rows, kHistoryRowLimit, "1");
  CheckConversion(workbooks[0], kReadingRecords, kHistoryRowLimit);

  // The same records once more, into a PDF report.
  Sim([](sim::Instrument& i) {
    i.set_history_unread(kReadingRecords);
    return 0;
  });
  form_->BitBtn20->Click();
  ReadUnread(form_->CheckBox2, kReadingRecords);
  const auto pdfs = Saved(".pdf");
  ASSERT_EQ(pdfs.size(), 1u);
  CheckPdf(pdfs[0], rows);
}

// An instrument that drops every third reply during a fast reading of 250 records: the records of a
// lost reply were taken off the instrument. They are read again through the range reading before the
// report closes, so the workbook and the PDF report hold all 250, in order, and the question says
// plain success.
TEST_F(ReportsEndToEnd, RecordsOfDroppedRepliesAreReadAgainIntoBothReports) {
  REQUIRE_PEER(HaveReaders(),
               "python3-xlrd python3-olefile python3-openpyxl libreoffice-calc-nogui qpdf poppler-utils");
  Connect(sim::generate_history({2024, 1, 1, 0, 0, 0}, 60, 250), nullptr);
  form_->SetReports(RealReports());
  const std::vector<ReportRow> rows = Rows(SimHistory());
  Sim([&](sim::Instrument&) {
    sim_->faults().every(sim::parse_fault("silent"), 3);
    return 0;
  });
  ReadUnread(form_->CheckBox6, 250, false);
  EXPECT_EQ(form_->State().MissingRecordCount, 0);
  EXPECT_EQ(form_->Status(kCommPanel), "正常");
  ASSERT_EQ(form_->ListBox2->Count(), 250);
  const auto workbooks = Saved(".xls");
  ASSERT_EQ(workbooks.size(), 1u);
  const auto kv = ReadOneSheet(workbooks[0], rows);
  EXPECT_EQ(kv.at("sheet0.records"), "250");
  EXPECT_EQ(kv.at("sheet0.D3"), "    记录条数:250");
  EXPECT_EQ(kv.at("sheet0.rows"), std::to_string(28 + 250));

  Sim([](sim::Instrument& i) {
    i.set_history_unread(250);
    return 0;
  });
  form_->BitBtn20->Click();
  ReadUnread(form_->CheckBox2, 250, false);
  const auto pdfs = Saved(".pdf");
  ASSERT_EQ(pdfs.size(), 1u);
  CheckPdf(pdfs[0], rows);
}

// A report's "开始时间" and "结束时间" are the times of its first and last rows, also when the reading
// before it left a report of its own and when the reading lost its first replies (every second
// reply lost, the first among them), whose records are read again and go in ahead of the others.
TEST_F(ReportsEndToEnd, ALossyReportsStartAndEndAreItsFirstAndLastRows) {
  REQUIRE_PYTHON_MODULES("xlrd, olefile");
  Connect(sim::generate_history({2018, 4, 1, 0, 0, 0}, 600, 300), nullptr);
  form_->SetReports(RealReports());
  const std::vector<ReportRow> all = Rows(SimHistory());
  ReadUnread(form_->CheckBox6, 300);
  Sim([&](sim::Instrument& i) {
    i.set_history_unread(250);
    sim_->faults().once(sim::Fault::no_answer());
    sim_->faults().every(sim::parse_fault("silent"), 2);
    return 0;
  });
  form_->BitBtn20->Click();
  ReadUnread(form_->CheckBox6, 250, false);
  EXPECT_EQ(form_->State().MissingRecordCount, 0);
  std::vector<ReportRow> rows(all.end() - 250, all.end());
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].number = static_cast<int>(i) + 1;
  auto workbooks = Saved(".xls");
  ASSERT_EQ(workbooks.size(), 2u);
  std::sort(workbooks.begin(), workbooks.end(),
            [](const fs::path& a, const fs::path& b) { return fs::last_write_time(a) < fs::last_write_time(b); });
  const auto kv = ReadOneSheet(workbooks[1], rows);
  EXPECT_EQ(kv.at("sheet0.A4"), "    开始时间:" + rows.front().time);
  EXPECT_EQ(kv.at("sheet0.D4"), "    结束时间:" + rows.back().time);
}

// The instrument goes away (the simulator stops, its pseudo-terminal with it) in the middle of a
// continuous reading with "保存excel" ticked: the records already read are saved as at a normal end,
// with a last row saying the reading ended early and how many records the report holds; the question
// says the link was lost and names the file; the window is back in its disconnected state.
TEST_F(ReportsEndToEnd, ALinkLostMidReadingSavesTheRecordsRead) {
  REQUIRE_PYTHON_MODULES("xlrd, olefile");
  Connect(sim::generate_history({2024, 1, 1, 0, 0, 0}, 60, 5000), nullptr);
  form_->SetReports(RealReports());
  const std::vector<ReportRow> all = Rows(SimHistory());
  form_->BitBtn11->Click();
  Click(*form_->BitBtn17);
  ASSERT_TRUE(Await([&] { return form_->LabeledEdit16->Text() == "5000"; }));
  if (!form_->CheckBox3->Checked()) Click(*form_->CheckBox3);
  // One record a request, so that the instrument goes away well before the end.
  if (form_->CheckBox10->Checked()) Click(*form_->CheckBox10);
  if (!form_->CheckBox6->Checked()) Click(*form_->CheckBox6);
  dialogs_->Expect(pc::DialogKind::kMessageBox, "询问", "与仪表的连接已断开，读取提前结束。", 2);
  // The instrument answers 200 requests and then no more, so that the reading stops at the same
  // record however fast the machine: the line is taken away only once nothing more can come.
  constexpr std::size_t kAnswered = 200;
  const std::size_t answered_before = Sim([&](sim::Instrument&) {
    sim_->faults().clear();
    for (std::size_t i = 0; i < kAnswered; ++i) sim_->faults().once(sim::Fault{});
    sim_->faults().every(sim::parse_fault("silent"), 1);
    return sim_->stats().answered;
  });
  Click(*form_->BitBtn19);
  ASSERT_TRUE(PumpUntil([&] { return sim_->stats().answered > answered_before + kAnswered && LineIdle(); },
                        std::chrono::seconds(120)))
      << form_->ListBox2->Count();
  ASSERT_TRUE(Reading());
  runner_ = {};
  sim_.reset();
  // The loss shows when a reply's time-out, in virtual time, reopens the port and cannot.
  for (int i = 0; i < 30 && Reading(); ++i) {
    Pass(1000);
    PumpUntil([&] { return !Reading(); }, std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(Reading()) << form_->Status(kCommPanel);
  EXPECT_EQ(dialogs_->pending(), 0u);
  ASSERT_FALSE(dialogs_->seen().empty());
  const std::string question = dialogs_->seen().back().text;
  EXPECT_NE(question.find("文件：温湿度1历史记录"), std::string::npos) << question;
  EXPECT_FALSE(form_->State().Connected);
  EXPECT_TRUE(form_->BitBtn2->Enabled());
  EXPECT_FALSE(form_->BitBtn3->Enabled());
  EXPECT_EQ(form_->Status(kPortPanel), "关闭");

  // Every reply of the reading carries one record.
  const int read = form_->State().SuccessCount;
  ASSERT_EQ(read, static_cast<int>(kAnswered));
  EXPECT_NE(question.find(core::format("共读取%d条记录", read)), std::string::npos) << question;
  EXPECT_NE(question.find("以下记录未能读取：" + GapNumbers(read + 1, 5000 - read)), std::string::npos) << question;
  const auto workbooks = Saved(".xls");
  ASSERT_EQ(workbooks.size(), 1u);
  EXPECT_NE(question.find(workbooks[0].filename().string()), std::string::npos) << question;
  const std::vector<ReportRow> rows(all.begin(), all.begin() + read);
  const auto kv = ReadOneSheet(workbooks[0], rows);
  EXPECT_EQ(kv.at("sheet0.records"), std::to_string(read));
  EXPECT_EQ(kv.at("sheet0.D3"), core::format("    记录条数:%d", read));
  // The two rows after the last record: the records not read, and how the reading ended.
  EXPECT_EQ(kv.at("sheet0.rows"), std::to_string(28 + read + 2));
  EXPECT_EQ(kv.at("sheet0.last"), core::format("读取提前结束(与仪表的连接已断开),本报表共%d条记录", read));
}

// A day reading with "保存excel" ticked leaves exactly one report. The request that goes out before the
// last record is read is answered while the question about the saved file is up; that answer ends
// nothing a second time. The workbook's count and statistics are those of the rows it holds (read by
// xlrd). A reading that ends before any record came saves no file and says so.
TEST_F(ReportsEndToEnd, ADayReadingLeavesOneReportAndAnEmptyOneNone) {
  REQUIRE_PYTHON_MODULES("xlrd, olefile");
  Connect(sim::generate_history({2024, 5, 4, 0, 0, 0}, 600, 30), nullptr);
  form_->SetReports(RealReports());
  const std::vector<ReportRow> rows = Rows(SimHistory());
  form_->BitBtn11->Click();
  form_->PageControl1->SetActivePageIndex(2);
  form_->PageControl1Change(form_->PageControl1);
  form_->DateTimePicker1->SetDate(2024, 5, 4);
  auto query = [&] {
    Click(*form_->BitBtn21);
    ASSERT_TRUE(Await([&] { return form_->LabeledEdit17->Text() == "30" && form_->BitBtn19->Enabled(); }))
        << form_->Status(kCommPanel);
    if (!form_->CheckBox3->Checked()) Click(*form_->CheckBox3);
    if (!form_->CheckBox6->Checked()) Click(*form_->CheckBox6);
    ASSERT_TRUE(form_->CheckBox6->Checked());
  };

  // Stopped before its first record came: nothing to save.
  ASSERT_NO_FATAL_FAILURE(query());
  sim_->faults().once(sim::Fault::no_answer());
  dialogs_->Expect(pc::DialogKind::kMessageBox, "提示",
                   "读取已停止。\n共读取0条记录。\n没有可保存的记录，未生成报表文件。");
  Click(*form_->BitBtn19);
  ASSERT_TRUE(Reading());
  Click(*form_->BitBtn19);
  ASSERT_FALSE(Reading());
  EXPECT_EQ(dialogs_->pending(), 0u);
  EXPECT_TRUE(Saved(".xls").empty());

  // The whole day: one file, asked about once. The question waits a second, as a user does.
  ASSERT_NO_FATAL_FAILURE(query());
  dialogs_->Expect(pc::DialogKind::kMessageBox, "询问", "导出成功，是否打开文件？", 2, "", 1000);
  Click(*form_->BitBtn19);
  ASSERT_TRUE(Await([&] { return !Reading() && dialogs_->pending() == 0 && LineIdle(); }));
  Pass(1000);
  Pump();
  EXPECT_TRUE(dialogs_->unexpected().empty()) << dialogs_->unexpected().front();
  const auto workbooks = Saved(".xls");
  ASSERT_EQ(workbooks.size(), 1u);
  const auto kv = ReadOneSheet(workbooks[0], rows);
  EXPECT_EQ(kv.at("sheet0.records"), "30");
  EXPECT_EQ(kv.at("sheet0.D3"), "    记录条数:30");
  const std::vector<std::string> stats = StatisticsTexts(rows);
  const char* cells[] = {"A5", "D5", "A6", "D6", "A7", "D7"};
  for (int c = 0; c < 6; ++c)
    EXPECT_EQ(kv.at(std::string("sheet0.") + cells[c]), stats[static_cast<std::size_t>(c)]) << cells[c];
}

// A reading whose report cannot be saved, its data folder read-only or full: the error box has the
// program's title, and the window is left as after any reading's end, the read button showing its
// idle caption and no reading running.
TEST_F(ReportsEndToEnd, AReportThatCannotBeSavedLeavesTheReadingEnded) {
  REQUIRE_SMALL_DISK();
  Connect(sim::generate_history({2024, 5, 4, 0, 0, 0}, 600, 30), nullptr);
  form_->SetReports(RealReports());
  form_->BitBtn11->Click();
  const struct {
    const char* what;
    int page;  // 0: every unread record; 2: one day
    bool full;
  } cases[] = {
      {"all unread records, read-only folder", 0, false},
      {"one day, full folder", 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    core::testing::SmallDisk disk(64 * 1024);
    if (c.full) {
      std::ofstream filler(disk.file("filler"), std::ios::binary);
      const std::string block(1024, 'f');
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
      }
    } else {
      disk.MakeReadOnly();
    }
    const fs::path data = fs::path(work_dir_) / kDataFolder;
    fs::remove_all(data);
    fs::create_directory_symlink(disk.path(), data);
    Sim([](sim::Instrument& i) {
      i.set_history_unread(30);
      return 0;
    });
    form_->PageControl1->SetActivePageIndex(c.page);
    form_->PageControl1Change(form_->PageControl1);
    if (c.page == 2) {
      form_->DateTimePicker1->SetDate(2024, 5, 4);
      Click(*form_->BitBtn21);
      ASSERT_TRUE(Await([&] { return form_->LabeledEdit17->Text() == "30" && form_->BitBtn19->Enabled(); }))
          << form_->Status(kCommPanel);
    } else {
      Click(*form_->BitBtn17);
      ASSERT_TRUE(Await([&] { return form_->LabeledEdit16->Text() == "30"; })) << form_->Status(kCommPanel);
    }
    if (!form_->CheckBox3->Checked()) Click(*form_->CheckBox3);
    if (!form_->CheckBox6->Checked()) Click(*form_->CheckBox6);
    ASSERT_TRUE(form_->CheckBox6->Checked());
    dialogs_->Expect(pc::DialogKind::kException, kWindowTitle, "");
    Click(*form_->BitBtn19);
    ASSERT_TRUE(Await([&] { return !Reading() && dialogs_->pending() == 0 && LineIdle(); }))
        << form_->Status(kCommPanel);
    EXPECT_TRUE(dialogs_->unexpected().empty()) << dialogs_->unexpected().front();
    EXPECT_EQ(form_->BitBtn19->Caption(), "读取");
    EXPECT_FALSE(form_->Timer2->Enabled());
    fs::remove(data);
    fs::create_directory(data);
  }
}

TEST_F(ReportsEndToEnd, DayFilesExportedToBothReportsAndDeletedByRange) {
  REQUIRE_PEER(HaveReaders(),
               "python3-xlrd python3-olefile python3-openpyxl libreoffice-calc-nogui qpdf poppler-utils");
  // The simulator's card: device 17 with five days of 12,000 records (one every 7 s from midnight), on
  // the second of two removable drives.
  const fs::path empty_drive = fs::path(work_dir_) / "usb", card = fs::path(work_dir_) / "card";
  fs::create_directories(empty_drive);
  fs::create_directories(card);
  std::vector<sim::HistoryRecord> history;
  for (int day = 1; day <= 5; ++day) {
    for (const sim::HistoryRecord& r : sim::generate_history({2018, 4, day, 0, 0, 0}, 7, 12000)) history.push_back(r);
  }
  ASSERT_EQ(sim::write_tf_card(card, 17, history).size(), 5u);
  drives_.set_roots({empty_drive.string(), card.string()});
  Start();
  form_->SetReports(RealReports());
  Click(*form_->BitBtn22);
  Click(*form_->BitBtn28);
  ASSERT_EQ(form_->ComboBox19->Text(), "17");
  EXPECT_EQ(form_->Edit7->Text(), "搜索完成,共1设备5天的记录文件!");

  // Days 1 to 3 (36,000 records, two sheets of the export's size) into the workbook.
  form_->DateTimePicker4->SetDate(2018, 4, 1);
  form_->DateTimePicker5->SetDate(2018, 4, 3);
  if (!form_->CheckBox4->Checked()) Click(*form_->CheckBox4);
  ExpectOpenQuestion();
  Click(*form_->BitBtn30);
  EXPECT_EQ(form_->Edit7->Text(), "导出完成,共导出3天36000条记录!");
  std::vector<ReportRow> rows = Rows({history.begin(), history.begin() + 36000});
  const auto workbooks = Saved(".xls");
  ASSERT_EQ(workbooks.size(), 1u);
  CheckXls(workbooks[0], rows, kTfRowLimit, "17");
  CheckConversion(workbooks[0], 36000, kTfRowLimit);

  // The pickers moved on to the days left: 4 and 5 April into the PDF report.
  EXPECT_EQ(form_->DateTimePicker4->DateTime().day, 4);
  EXPECT_EQ(form_->DateTimePicker5->DateTime().day, 5);
  Click(*form_->CheckBox7);
  ASSERT_FALSE(form_->CheckBox4->Checked());
  ExpectOpenQuestion();
  Click(*form_->BitBtn30);
  EXPECT_EQ(form_->Edit7->Text(), "导出完成,共导出2天24000条记录!");
  const auto pdfs = Saved(".pdf");
  ASSERT_EQ(pdfs.size(), 1u);
  CheckPdf(pdfs[0], Rows({history.begin() + 36000, history.end()}));

  // Delete 2 to 4 April: only those days go.
  form_->DateTimePicker4->SetDate(2018, 4, 2);
  form_->DateTimePicker5->SetDate(2018, 4, 4);
  Click(*form_->BitBtn31);
  EXPECT_EQ(form_->Edit7->Text(), "删除完成,共删除3个文件！");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(card / "THdb17")) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"20180401.hhw", "20180405.hhw"}));
}

}  // namespace
}  // namespace console::test
