// The TF-card panel over folders that stand in for removable drives: which day files count, the
// search, the day ranges of an export and of a delete, what reaches the reports, and the panel's
// controls after each step.
#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

#include "console/tests/recording_reports.h"
#include "console/tests/window_fixture.h"
#include "console/tf_card.h"
#include "core/error.h"
#include "core/testing/temp_dir.h"
#include "platform/os/drives.h"
#include "platform/win/win.h"
#include "tools/instrument-sim/tf_card.h"

namespace console::test {
namespace {

namespace fs = std::filesystem;
using pc::DialogKind;

// `count` records of one day, a minute apart from 08:00, temperatures and humidities counting up
// from `base` tenths.
std::vector<instrument_sim::HistoryRecord> Day(int year, int month, int day, int count, int base = 200) {
  std::vector<instrument_sim::HistoryRecord> out;
  // Minutes past 08:00 carry into the hour: record 249 of a 250-record day gets 8 + 4 = 12 hours
  // and 9 minutes, 12:09. A count above 960 would run past 23:59.
  for (int i = 0; i < count; ++i) {
    instrument_sim::HistoryRecord r;
    // Tenths of a degree, and `base` may be negative: -15 exports as -1.5 and the next record as
    // -1.4.
    r.temperature = static_cast<std::int16_t>(base + i);
    // Humidity starts at 50.0 whatever `base` is, so it restarts there with each generated day.
    r.humidity = static_cast<std::uint16_t>(500 + i);
    r.time = instrument_sim::CivilTime{year, month, day, 8 + i / 60, i % 60, 0};
    out.push_back(r);
  }
  return out;
}

// A report stand-in that writes every call down and lets a test look at the window on each row; with
// `fail_saves` set, saving a report fails as a full disk makes it.
class SpyReports final : public ReportOperations {
public:
  // `log` and `fail_saves` are kept as pointers and must outlive this object. The flag is read at
  // the moment of a save, so a test can switch it after the window has taken ownership of the
  // reports.
  SpyReports(std::vector<std::string>* log, std::function<void()> on_row, const bool* fail_saves)
      : inner_(log), on_row_(std::move(on_row)), fail_saves_(fail_saves) {}
  void LayoutReportSheet(std::int32_t i, std::string_view t) override { inner_.LayoutReportSheet(i, t); }
  void AddReportRow(std::int32_t n, double t, double h, std::string_view time, std::int32_t limit,
                    std::int32_t instrument) override {
    // The row is logged before the hook runs, so a hook that looks at the log finds the current
    // row in it.
    inner_.AddReportRow(n, t, h, time, limit, instrument);
    if (on_row_) on_row_();
  }
  void AddReportGap(std::int32_t first, std::int32_t count, std::int32_t limit, std::int32_t instrument) override {
    inner_.AddReportGap(first, count, limit, instrument);
  }
  void AddReportNote(std::string_view text, std::int32_t limit, std::int32_t instrument) override {
    inner_.AddReportNote(text, limit, instrument);
  }
  void FinishReportWorkbook(std::int32_t n, std::string_view text, std::int32_t row, std::string_view status,
                            bool progress) override {
    inner_.FinishReportWorkbook(n, text, row, status, progress);
    // The throw comes after the call is logged: a failed save still counts as one
    // FinishReportWorkbook, which tells a save that was tried from one never reached.
    if (*fail_saves_) throw core::Error("the disk is full");
  }
  void EmptyReportWorkbook() override { inner_.EmptyReportWorkbook(); }
  void LayoutAlarmSheet() override { inner_.LayoutAlarmSheet(); }
  void AddAlarmRow(std::string_view e, std::string_view v, std::string_view t) override { inner_.AddAlarmRow(e, v, t); }
  void SaveAlarmSheet(std::string_view t, bool ask) override { inner_.SaveAlarmSheet(t, ask); }
  void BeginPdfReport(std::string_view t, std::string_view title, std::int32_t x) override {
    inner_.BeginPdfReport(t, title, x);
  }
  void AddPdfRow(std::int32_t n, double t, double h, std::string_view time) override {
    inner_.AddPdfRow(n, t, h, time);
    if (on_row_) on_row_();
  }
  void AddPdfGap(std::int32_t first, std::int32_t count) override { inner_.AddPdfGap(first, count); }
  void AddPdfNote(std::string_view text) override { inner_.AddPdfNote(text); }
  void EndPdfReport() override {
    inner_.EndPdfReport();
    // Same order as for the workbook: logged first, then failing, so the log shows EndPdfReport
    // even when the save fails.
    if (*fail_saves_) throw core::Error("the disk is full");
  }
  void AbortPdfReport() override { inner_.AbortPdfReport(); }

private:
  RecordingReports inner_;
  std::function<void()> on_row_;
  const bool* fail_saves_;
};

// Starts the window with folders in place of removable drives and with SpyReports in place of real
// reports, and opens the TF-card panel. A test usually makes a card with Drive and write_tf_card,
// calls Search, narrows the days with SetRange, then exports or deletes and looks at the files,
// the controls and `log_`. Search has to come before SetRange and Export, because it fills the
// device list and sets the pickers.
class TfCardPanel : public WindowTest {
protected:
  void SetUp() override {
    WindowTest::SetUp();
    platform::os::Services doubles;
    doubles.drives = &drives_;
    // Installed before Start, so the window is created with the folder lister already in place.
    drive_scope_ = std::make_unique<platform::os::ScopedServices>(doubles);
    Start();
    // The hook goes through `this` and looks up `on_row_` on each call, so tests can set or clear
    // it long after the reports were handed over.
    form_->SetReports(std::make_unique<SpyReports>(
        &log_,
        [this] {
          if (on_row_) on_row_();
        },
        &fail_saves_));
    Click(*form_->BitBtn22);
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the drive substitution goes first, while the base
    // fixture is still intact.
    drive_scope_.reset();
    WindowTest::TearDown();
  }

  // A folder acting as a removable drive, listed after those made before.
  std::string Drive(const std::string& name) {
    const fs::path root = fs::path(work_dir_) / "drives" / name;
    fs::create_directories(root);
    // The lister is given the whole list again each time, in order of creation. That order
    // matters, since a search stops at the first drive with day files.
    roots_.push_back(root.string());
    drives_.set_roots(roots_);
    return root.string();
  }
  void Search() { Click(*form_->BitBtn28); }
  // To be called after Search, which sets both pickers to the first and last day of the selected
  // device and keeps them within those days.
  void SetRange(int y1, int m1, int d1, int y2, int m2, int d2) {
    form_->DateTimePicker4->SetDate(y1, m1, d1);
    form_->DateTimePicker5->SetDate(y2, m2, d2);
  }
  void Export(bool excel, bool pdf) {
    // The boxes are set directly rather than clicked, so a test can also ask for neither report.
    // Clicking is covered by ReportBoxesExcludeEachOther.
    form_->CheckBox4->SetChecked(excel);
    form_->CheckBox7->SetChecked(pdf);
    // Emptied just before the click, so `log_` holds the calls of this export alone.
    log_.clear();
    Click(*form_->BitBtn30);
  }
  // The dates of the AddReportRow calls' times, one per day in call order.
  std::vector<std::string> ExportedDays() const {
    std::vector<std::string> days;
    for (const std::string& l : log_) {
      // Both row kinds are accepted, so the same check serves workbook and PDF exports.
      if (l.rfind("AddReportRow", 0) != 0 && l.rfind("AddPdfRow", 0) != 0) continue;
      // "... yyyy-mm-dd hh:mm:ss ..." : the date is the first token with two dashes.
      const std::size_t at = l.find("-");
      // In "AddReportRow 1 20.0 50.0 2018-04-01 08:00:00 ..." the first dash follows 2018; four
      // characters back and ten long gives 2018-04-01. This needs temperatures of zero or above,
      // since a minus sign would be the first dash.
      const std::string date = l.substr(at - 4, 10);
      // Only neighbouring repeats are merged, so an export that went back to an earlier day would
      // show that day twice and fail the comparison.
      if (days.empty() || days.back() != date) days.push_back(date);
    }
    return days;
  }
  static std::vector<std::string> Items(pc::TControlItems& items) {
    std::vector<std::string> out;
    for (int i = 0; i < items.Count(); ++i) out.push_back(items.Get(i));
    return out;
  }
  std::string PickerDay(pc::TDateTimePicker* p) const {
    const core::LocalTime t = p->DateTime();
    return core::format("%04d-%02d-%02d", t.year, t.month, t.day);
  }
  // The enabled states of the panel's controls, in the order search, export, delete, clear, selector,
  // start, end, excel, PDF.
  std::vector<bool> PanelEnabled() const {
    Tform1& f = *form_;
    return {f.BitBtn28->Enabled(),        f.BitBtn30->Enabled(),   f.BitBtn31->Enabled(),
            f.BitBtn48->Enabled(),        f.ComboBox19->Enabled(), f.DateTimePicker4->Enabled(),
            f.DateTimePicker5->Enabled(), f.CheckBox4->Enabled(),  f.CheckBox7->Enabled()};
  }
  bool NavigationEnabled() const {
    // The four buttons that switch between the work panels. An export or a delete has to leave all
    // of them usable, also when it ends in an error.
    return form_->BitBtn9->Enabled() && form_->BitBtn10->Enabled() && form_->BitBtn11->Enabled() &&
           form_->BitBtn22->Enabled();
  }

  // Declared before `drive_scope_`, which is given a pointer to it, so it is destroyed after the
  // scope.
  platform::os::FolderDriveLister drives_;
  std::unique_ptr<platform::os::ScopedServices> drive_scope_;
  std::vector<std::string> roots_;
  std::vector<std::string> log_;
  std::function<void()> on_row_;
  // SpyReports holds the address of this flag; setting it makes later saves fail.
  bool fail_saves_ = false;
};

// One entry for each control that PanelEnabled reports.
const std::vector<bool> kAllOn(9, true);

TEST(DayFiles, OnlyRealDatesFromTheYear2000AreListed) {
  const core::testing::TempDir scratch("thc_day_files");
  const fs::path& folder = scratch.path();
  struct Case {
    const char* name;
    bool listed;
  };
  // Apart from the form of the name, the calendar decides: 29 February counts in 2016 but not in
  // 2017, and month 13, day 00 and day 32 are refused. The extension may be in either case, but
  // nothing may follow it.
  const Case cases[] = {
      {"20180408.hhw", true},      {"2018048.hhw", false},    {"20181308.hhw", false},  {"19991231.hhw", false},
      {"20180432.hhw", false},     {"2018-04-08.hhw", false}, {"20180231.hhw", false},  {"20160229.hhw", true},
      {"20170229.hhw", false},     {"20180400.hhw", false},   {"20180409.txt", false},  {"20180410.HHW", true},
      {"20180411.hhw.bak", false}, {"2018041a.hhw", false},   {"201804111.hhw", false},
  };
  // All files get the same ten bytes, so the name alone can make the difference.
  for (const Case& c : cases) std::ofstream(folder / c.name) << "0123456789";
  fs::create_directories(folder / "20180412.hhw");  // a folder with a day file's name
  std::vector<std::string> listed = ListDayFiles(folder.string());
  // Sorted first, so the comparison does not depend on the order in which the folder is read.
  SortDayFileNames(listed);
  EXPECT_EQ(listed, (std::vector<std::string>{"20160229", "20180408", "20180410"}));
  // A folder that does not exist gives an empty list, not an exception.
  EXPECT_TRUE(ListDayFiles((folder / "missing").string()).empty());
}

TEST(DayFiles, SortedByDateWithoutRepeats) {
  std::vector<std::string> list = {"20190101", "20180408", "20181231", "20180408"};
  // The comparison takes positions in the list, not names: entry 0 (2019-01-01) is later than
  // entry 1 (2018-04-08), hence 1. Entries 1 and 3 hold the same day, hence 0.
  EXPECT_EQ(CompareDayFileNames(list, 0, 1), 1);
  EXPECT_EQ(CompareDayFileNames(list, 1, 3), 0);
  EXPECT_EQ(CompareDayFileNames(list, 2, 0), -1);
  SortDayFileNames(list);
  // Sorting also drops the second 20180408: four names go in, three come out.
  EXPECT_EQ(list, (std::vector<std::string>{"20180408", "20181231", "20190101"}));
  // From 2017-12-31 to 2018-04-08: 31 + 28 + 31 + 8 = 98 days.
  EXPECT_EQ(DayFileDateValue("20180408") - DayFileDateValue("20171231"), 98.0);
  // The value counts days with 1899-12-30 as zero, which makes 1900-01-01 day 2.
  EXPECT_EQ(DayFileDateValue("19000101"), 2.0);
  EXPECT_THROW(DayFileDate("20180231"), core::Error);
}

TEST_F(TfCardPanel, SearchWithoutCardOrFilesSaysSoAndOffersNoExport) {
  // No drive has been added yet, so this search ends without a card; the second one below finds a
  // card but no day files.
  Search();
  EXPECT_EQ(form_->Edit7->Text(), "搜索完成,未发现TF卡!");
  EXPECT_EQ(form_->Status(kCountsPanel), "未发现TF卡!");
  EXPECT_EQ(form_->Status(kCommPanel), "搜索完成");

  Drive("empty");
  fs::create_directories(roots_[0] + "/THdb1");  // a device folder without day files
  Search();
  EXPECT_EQ(form_->Edit7->Text(), "搜索完成,未发现记录文件!");
  EXPECT_EQ(form_->Status(kCountsPanel), "未发现记录文件!");
  // The port panel reports the card as inserted even though it holds nothing to export.
  EXPECT_EQ(form_->Status(kPortPanel), "TF卡插入");
  EXPECT_EQ(form_->ComboBox19->Items().Count(), 0);
  EXPECT_FALSE(form_->DateTimePicker4->Enabled());
  EXPECT_FALSE(form_->BitBtn30->Enabled());
  EXPECT_FALSE(form_->BitBtn31->Enabled());
}

TEST_F(TfCardPanel, SearchFindsTheFirstRemovableDriveWithDayFiles) {
  Drive("a");  // no THdb folders
  const std::string card = Drive("b");
  instrument_sim::write_tf_card(card, 12, Day(2018, 4, 8, 2));
  instrument_sim::write_tf_card(card, 3, Day(2018, 5, 1, 1));
  instrument_sim::write_tf_card(card, 3, Day(2018, 5, 3, 1));
  instrument_sim::write_tf_card(card, 3, Day(2018, 4, 30, 1));
  // A later drive is not looked at once a card is found.
  instrument_sim::write_tf_card(Drive("c"), 7, Day(2018, 4, 8, 1));
  Search();
  auto& s = form_->State();
  EXPECT_EQ(s.TfRoot, card);
  // Devices are ordered by number: as text "12" would come before "3", and device 12 was also
  // written first.
  EXPECT_EQ(Items(form_->ComboBox19->Items()), (std::vector<std::string>{"3", "12"}));
  EXPECT_EQ(form_->ComboBox19->ItemIndex(), 0);
  // DayFileIndex goes by position in the selector, not by device number: slot 0 is device 3, slot
  // 1 device 12. The days are sorted although 30 April was written last.
  EXPECT_EQ(s.DayFileIndex[0], (std::vector<std::string>{"20180430", "20180501", "20180503"}));
  EXPECT_EQ(s.DayFileIndex[1], (std::vector<std::string>{"20180408"}));
  EXPECT_TRUE(s.DayFileIndex[2].empty());
  EXPECT_EQ(form_->Edit7->Text(), "搜索完成,共2设备4天的记录文件!");
  EXPECT_EQ(form_->Status(kCountsPanel), "2设备4天的记录文件!");
  EXPECT_EQ(PickerDay(form_->DateTimePicker4), "2018-04-30");
  EXPECT_EQ(PickerDay(form_->DateTimePicker5), "2018-05-03");
  EXPECT_EQ(form_->DateTimePicker4->DateTime().hour, 0);
  // Three days lie between 30 April and 3 May, although only three files exist: the difference is
  // in calendar days, not in files.
  EXPECT_EQ(s.TfLastDate - s.TfFirstDate, 3.0);
  EXPECT_EQ(PanelEnabled(), kAllOn);

  // The other device: its own days; the pickers cannot leave them.
  form_->ComboBox19->SetItemIndex(1);
  // The change handler is called by hand, so the test does not depend on SetItemIndex raising it.
  form_->ComboBox19Change(form_->ComboBox19);
  EXPECT_EQ(form_->Status(kCommPanel), "设备12");
  EXPECT_EQ(form_->Edit7->Text(), "有1天的记录文件!");
  EXPECT_EQ(form_->Status(kCountsPanel), "有1天的记录文件!");
  EXPECT_EQ(PickerDay(form_->DateTimePicker4), "2018-04-08");
  // 1 May is a day of device 3, not of device 12. The picker stays on 8 April, the one day device
  // 12 has.
  form_->DateTimePicker4->SetDate(2018, 5, 1);
  EXPECT_EQ(PickerDay(form_->DateTimePicker4), "2018-04-08");

  form_->DateTimePicker5Change(form_->DateTimePicker5);
  EXPECT_EQ(form_->Edit7->Text(), "导出的结束日期2018年04月08日");
  EXPECT_EQ(form_->Status(kCountsPanel), "导出的结束日期2018年04月08日");

  // Showing the panel again asks for a new search first.
  Click(*form_->BitBtn22);
  EXPECT_FALSE(form_->BitBtn30->Enabled());
  EXPECT_FALSE(form_->BitBtn31->Enabled());
  EXPECT_FALSE(form_->ComboBox19->Enabled());
  EXPECT_FALSE(form_->DateTimePicker4->Enabled());
  EXPECT_FALSE(form_->ToolButton1->Enabled());
}

TEST_F(TfCardPanel, UpperCaseFolderAndFileNamesAreFoundAndExported) {
  const std::string card = Drive("card");
  instrument_sim::write_tf_card(card, 5, Day(2018, 4, 8, 3));
  // The file is renamed before its folder, because this path still uses the folder's old name.
  fs::rename(card + "/THdb5/20180408.hhw", card + "/THdb5/20180408.HHW");
  fs::rename(card + "/THdb5", card + "/THDB5");
  Search();
  ASSERT_EQ(Items(form_->ComboBox19->Items()), (std::vector<std::string>{"5"}));
  Export(true, false);
  EXPECT_EQ(CountCalls(log_, "AddReportRow"), 3u);
  EXPECT_EQ(form_->Edit7->Text(), "导出完成,共导出1天3条记录!");

  // The export went through the only day on the card, so the range is put back on that day for the
  // delete.
  SetRange(2018, 4, 8, 2018, 4, 8);
  Click(*form_->BitBtn31);
  EXPECT_FALSE(fs::exists(card + "/THDB5/20180408.HHW"));
}

TEST_F(TfCardPanel, ExportsEveryRecordToTheReportsItIsAskedFor) {
  const std::string card = Drive("card");
  instrument_sim::write_tf_card(card, 9, Day(2018, 4, 8, 2, -15));
  instrument_sim::write_tf_card(card, 9, Day(2018, 4, 9, 1, 300));
  Search();
  auto& s = form_->State();

  Export(true, false);
  // Row numbers run on over the days, 1 to 3, while time and humidity start again with the second
  // file.
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "LayoutReportSheet 0 温湿度历史记录报表",
                      "AddReportRow 1 -1.5 50.0 2018-04-08 08:00:00 32364 9",
                      "AddReportRow 2 -1.4 50.1 2018-04-08 08:01:00 32364 9",
                      "AddReportRow 3 30.0 50.0 2018-04-09 08:00:00 32364 9",
                      "FinishReportWorkbook 9 9 32392  progress",
                  }));
  EXPECT_EQ(s.RecordNumber, 3);
  EXPECT_EQ(Items(form_->ListBox3->Items()), (std::vector<std::string>{"共导出3条", "已完成"}));
  EXPECT_EQ(form_->Status(kCountsPanel), "导出2天3条记录!");
  EXPECT_EQ(form_->Edit7->Text(), "导出完成,共导出2天3条记录!");
  EXPECT_EQ(form_->Status(kCommPanel), "导出完成");
  EXPECT_TRUE(NavigationEnabled());

  // An export through the last day leaves nothing to pick and switches the export button off, so
  // each further round begins with a new search.
  Search();
  // Switched on first, so the check below shows that the PDF export is what switches it off.
  form_->CheckBox2->SetEnabled(true);
  Export(false, true);
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "BeginPdfReport 9 温湿度历史记录 300",
                      "AddPdfRow 1 -1.5 50.0 2018-04-08 08:00:00",
                      "AddPdfRow 2 -1.4 50.1 2018-04-08 08:01:00",
                      "AddPdfRow 3 30.0 50.0 2018-04-09 08:00:00",
                      "EndPdfReport",
                  }));
  // Unlike the workbook export above, the PDF export leaves a line about saving between the count
  // and the end.
  EXPECT_EQ(Items(form_->ListBox3->Items()), (std::vector<std::string>{"共导出3条", "正在保存文件...", "已完成"}));
  EXPECT_FALSE(form_->CheckBox2->Enabled());  // the history panel's PDF box

  // With neither box the export only counts.
  Search();
  Export(false, false);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(form_->Edit7->Text(), "导出完成,共导出2天3条记录!");

  // Clearing the list.
  Click(*form_->BitBtn48);
  EXPECT_EQ(form_->ListBox3->Count(), 0);
  EXPECT_EQ(form_->Edit7->Text(), "显示已清除！");
}

TEST_F(TfCardPanel, ReportBoxesExcludeEachOther) {
  instrument_sim::write_tf_card(Drive("card"), 1, Day(2018, 4, 8, 1));
  Search();
  // Real clicks, so the boxes' own handlers run; the box clicked last wins and clears the other.
  Click(*form_->CheckBox4);
  EXPECT_TRUE(form_->CheckBox4->Checked());
  Click(*form_->CheckBox7);
  EXPECT_TRUE(form_->CheckBox7->Checked());
  EXPECT_FALSE(form_->CheckBox4->Checked());
  Click(*form_->CheckBox4);
  EXPECT_FALSE(form_->CheckBox7->Checked());
}

TEST_F(TfCardPanel, OnlyWholeRecordsAreExportedWithProgressEveryHundredOfAFile) {
  const std::string card = Drive("card");
  // The returned paths are kept because the first file is damaged below and its name is expected
  // in the list.
  const auto files = instrument_sim::write_tf_card(card, 2, Day(2018, 4, 8, 3));
  instrument_sim::write_tf_card(card, 2, Day(2018, 4, 9, 100));
  instrument_sim::write_tf_card(card, 2, Day(2018, 4, 10, 250));
  // Five bytes of a record that was never finished.
  std::ofstream(files[0], std::ios::binary | std::ios::app) << "\x01\x02\x03\x04\x05";
  Search();
  std::vector<std::string> progress;  // each new line the list shows while rows go out
  on_row_ = [&] {
    for (const std::string& line : Items(form_->ListBox3->Items())) {
      if (progress.empty() || progress.back() != line) progress.push_back(line);
    }
  };
  // The files hold 3, 100 and 250 records. The lines show the running total at each full hundred
  // within a file: 3 + 100 = 103, then 203 and 303 from the third file, whose last 50 records add
  // no line.
  Export(true, false);
  // 3 + 100 + 250 = 353; the five stray bytes make no row.
  EXPECT_EQ(CountCalls(log_, "AddReportRow"), 353u);
  // The 3 records of the first file make no line; the line comes after the 100th record of a file.
  EXPECT_EQ(progress, (std::vector<std::string>{"正在导出记录...已导出103条", "正在导出记录...已导出203条",
                                                "正在导出记录...已导出303条"}));
  EXPECT_EQ(form_->Edit7->Text(), "导出完成,共导出3天353条记录!");
  // The bytes of the cut record are named, not dropped without a word.
  const std::string cut = std::filesystem::path(files[0]).filename().string() + "末尾5字节不足一条记录,未导出";
  EXPECT_EQ(Items(form_->ListBox3->Items()), (std::vector<std::string>{"共导出353条", "已完成", cut}));
}

// The window's messages run after each day of an export, however few records the day holds (a
// close then stops the export): one posted while the first day goes out has run by the second's.
TEST_F(TfCardPanel, WindowMessagesRunAfterEachDay) {
  const std::string card = Drive("card");
  for (int d = 1; d <= 3; ++d) instrument_sim::write_tf_card(card, 6, Day(2018, 4, d, 2));
  Search();
  namespace win = platform::win;
  // Static because the posted message carries just the address, which is read after the hook has
  // returned.
  static const char kPosted[] = "2031";  // the edit holds four characters
  std::vector<std::string> seen;         // Edit1's text at each row
  on_row_ = [&] {
    // Posted once, on the very first row, when nothing has been seen yet.
    if (seen.empty())
      win::PostMessage(form_->Edit1->Handle(), win::WM_SETTEXT, 0, reinterpret_cast<win::LPARAM>(kPosted));
    seen.push_back(form_->Edit1->Text());
  };
  Export(true, false);
  // The hook refers to locals of this test, so it is taken off before they go.
  on_row_ = nullptr;
  ASSERT_EQ(seen.size(), 6u);
  // With two records a day, entries 0 and 1 belong to the first day and entry 2 is the first row
  // of the second.
  EXPECT_EQ(seen[2], kPosted);
}

TEST_F(TfCardPanel, ExportStartsAtTheDayFileOnOrBeforeTheStartDate) {
  const std::string card = Drive("card");
  for (int d : {1, 5, 10}) instrument_sim::write_tf_card(card, 4, Day(2018, 4, d, 1));
  struct Case {
    int from, to;
    std::vector<std::string> days;
  };
  // Files exist for the 1st, 5th and 10th. A start between two files goes back to the earlier one:
  // from the 3rd the export begins with the 1st, and 6 to 9 gives the file of the 5th. The end is
  // never stretched: 1 to 4 stops before the 5th.
  const Case cases[] = {
      {3, 10, {"2018-04-01", "2018-04-05", "2018-04-10"}},
      {5, 5, {"2018-04-05"}},
      {1, 4, {"2018-04-01"}},
      {6, 9, {"2018-04-05"}},
      {10, 5, {"2018-04-05", "2018-04-10"}},  // the pickers the other way round
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    // Needed in each round, since the export before moved the pickers on or switched them off.
    Search();
    SetRange(2018, 4, c.from, 2018, 4, c.to);
    Export(true, false);
    EXPECT_EQ(ExportedDays(), c.days);
    // Each file holds one record, so the number of days is also the number of records.
    EXPECT_EQ(form_->Edit7->Text(), core::format("导出完成,共导出%zu天%zu条记录!", c.days.size(), c.days.size()));
  }
}

TEST_F(TfCardPanel, AfterAnExportThePickersMoveOnToTheDaysLeft) {
  const std::string card = Drive("card");
  for (int d = 1; d <= 5; ++d) instrument_sim::write_tf_card(card, 6, Day(2018, 4, d, 2));
  Search();
  SetRange(2018, 4, 1, 2018, 4, 2);
  Export(true, false);
  EXPECT_EQ(ExportedDays(), (std::vector<std::string>{"2018-04-01", "2018-04-02"}));
  // The start moves to the day after the last one exported and the end goes back to the device's
  // last day, so a second click exports the rest.
  EXPECT_EQ(PickerDay(form_->DateTimePicker4), "2018-04-03");
  EXPECT_EQ(PickerDay(form_->DateTimePicker5), "2018-04-05");
  EXPECT_EQ(PanelEnabled(), kAllOn);
  EXPECT_EQ(form_->Status(kCountsPanel), "导出2天4条记录!");

  // The rest, through the last day: nothing is left to pick. The counts panel tells, after each
  // day, the days and records of this export so far.
  std::vector<std::string> counts;
  on_row_ = [&] {
    const std::string text = form_->Status(kCountsPanel);
    // The status still shows the first export's result at the first row; that text begins
    // differently and is skipped by the prefix.
    if (text.starts_with("已导出") && (counts.empty() || counts.back() != text)) counts.push_back(text);
  };
  Export(true, false);
  EXPECT_EQ(ExportedDays(), (std::vector<std::string>{"2018-04-03", "2018-04-04", "2018-04-05"}));
  // The hook runs on rows, so it sees the text of a finished day once the next day's rows go out.
  // After the third day no row follows, and its text is not collected.
  EXPECT_EQ(counts, (std::vector<std::string>{"已导出1天2条/3天记录！", "已导出2天4条/3天记录！"}));
  on_row_ = nullptr;
  // Search, delete, clear and the selector stay on: the exported files are still on the card, but
  // no day is left to export.
  EXPECT_EQ(PanelEnabled(), (std::vector<bool>{true, false, true, true, true, false, false, false, false}));
  EXPECT_TRUE(NavigationEnabled());
}

TEST_F(TfCardPanel, AFileThatCannotBeReadEndsTheExportButLeavesThePanelUsable) {
  const std::string card = Drive("card");
  for (int d : {8, 9}) instrument_sim::write_tf_card(card, 1, Day(2018, 4, d, 2));
  Search();
  // Removed after the search, so the index still lists the 9th. The two rows of the 8th go out
  // before the export fails on the missing file.
  fs::remove(card + "/THdb1/20180409.hhw");
  // There is no new search between the rounds: the failed export must leave range and controls
  // ready for another try.
  for (bool excel : {true, false}) {
    SCOPED_TRACE(excel);
    dialogs_->Expect(DialogKind::kException, "", "20180409.hhw");
    Export(excel, !excel);
    EXPECT_EQ(CountCalls(log_, excel ? "AddReportRow" : "AddPdfRow"), 2u);
    // The half-made report is thrown away exactly once, by the call that belongs to its kind, and
    // is not finished.
    EXPECT_EQ(CountCalls(log_, excel ? "EmptyReportWorkbook" : "AbortPdfReport"), 1u);
    EXPECT_EQ(CountCalls(log_, "FinishReportWorkbook") + CountCalls(log_, "EndPdfReport"), 0u);
    EXPECT_EQ(PanelEnabled(), kAllOn);
    EXPECT_TRUE(NavigationEnabled());
  }
  EXPECT_EQ(dialogs_->seen().size(), 2u);
}

// A report that cannot be saved ends the export with the box naming why; nothing in the status bar
// or the progress edit goes on saying that the export or its save is under way.
TEST_F(TfCardPanel, AReportThatCannotBeSavedLeavesNoSavingTextBehind) {
  const std::string card = Drive("card");
  instrument_sim::write_tf_card(card, 1, Day(2018, 4, 8, 2));
  // Takes effect in the reports the window already holds, because they read this flag through a
  // pointer.
  fail_saves_ = true;
  for (bool excel : {true, false}) {
    SCOPED_TRACE(excel);
    Search();
    dialogs_->Expect(DialogKind::kException, "", "the disk is full");
    Export(excel, !excel);
    EXPECT_EQ(CountCalls(log_, excel ? "FinishReportWorkbook" : "EndPdfReport"), 1u);
    // "正在" marks a step still under way, as in "正在保存文件...", so none of the three texts may contain
    // it after the failure.
    for (const std::string& text : {form_->Status(kCommPanel), form_->Status(kCountsPanel), form_->Edit7->Text()}) {
      EXPECT_EQ(text.find("正在"), std::string::npos) << text;
    }
    EXPECT_EQ(PanelEnabled(), kAllOn);
  }
  EXPECT_EQ(dialogs_->seen().size(), 2u);
}

TEST_F(TfCardPanel, DeleteRemovesOnlyTheDaysWithinThePickedDates) {
  const std::string card = Drive("card");
  for (int d : {1, 5, 10}) instrument_sim::write_tf_card(card, 4, Day(2018, 4, d, 1));
  Search();
  // No file exists for the 3rd. An export would go back to the 1st, but a delete takes just the
  // files inside the range, so the 1st survives.
  SetRange(2018, 4, 3, 2018, 4, 10);
  Click(*form_->BitBtn31);
  EXPECT_TRUE(fs::exists(card + "/THdb4/20180401.hhw"));
  EXPECT_FALSE(fs::exists(card + "/THdb4/20180405.hhw"));
  EXPECT_FALSE(fs::exists(card + "/THdb4/20180410.hhw"));
  EXPECT_EQ(form_->State().DayFileIndex[0], (std::vector<std::string>{"20180401"}));
  EXPECT_EQ(form_->Edit7->Text(), "删除完成,共删除2个文件！");

  // Dates between two day files choose none.
  instrument_sim::write_tf_card(card, 4, Day(2018, 4, 5, 1));
  Search();
  // The same choice of days in an export would pick the file of the 1st; a delete must pick
  // nothing and still end normally, with a count of 0.
  SetRange(2018, 4, 2, 2018, 4, 4);
  Click(*form_->BitBtn31);
  EXPECT_EQ(form_->State().DayFileIndex[0], (std::vector<std::string>{"20180401", "20180405"}));
  EXPECT_EQ(form_->Edit7->Text(), "删除完成,共删除0个文件！");
}

TEST_F(TfCardPanel, DeletingTheMiddleDaysKeepsThePanelOnTheRest) {
  const std::string card = Drive("card");
  for (int d = 1; d <= 5; ++d) instrument_sim::write_tf_card(card, 6, Day(2018, 4, d, 1));
  Search();
  SetRange(2018, 4, 2, 2018, 4, 4);
  Click(*form_->BitBtn31);
  auto& s = form_->State();
  EXPECT_EQ(s.DayFileIndex[0], (std::vector<std::string>{"20180401", "20180405"}));
  for (int d = 1; d <= 5; ++d) {
    EXPECT_EQ(fs::exists(card + core::format("/THdb6/2018040%d.hhw", d)), d == 1 || d == 5) << d;
  }
  EXPECT_EQ(form_->Edit7->Text(), "删除完成,共删除3个文件！");
  EXPECT_EQ(form_->Status(kCountsPanel), "共删除3个文件！");
  EXPECT_EQ(form_->Status(kCommPanel), "删除完成");
  // The pickers span the remaining files again, not the deleted range.
  EXPECT_EQ(PickerDay(form_->DateTimePicker4), "2018-04-01");
  EXPECT_EQ(PickerDay(form_->DateTimePicker5), "2018-04-05");
  // Positions within DayFileIndex[0], which now holds two entries, so the last one is 1.
  EXPECT_EQ(s.TfFirstDayIndex, 0);
  EXPECT_EQ(s.TfLastDayIndex, 1);
  EXPECT_EQ(PanelEnabled(), kAllOn);
  EXPECT_TRUE(NavigationEnabled());

  // The rest exports from the remaining files.
  Export(true, false);
  EXPECT_EQ(ExportedDays(), (std::vector<std::string>{"2018-04-01", "2018-04-05"}));
}

TEST_F(TfCardPanel, DeletingEveryDayOfADeviceDropsIt) {
  const std::string card = Drive("card");
  instrument_sim::write_tf_card(card, 2, Day(2018, 4, 1, 1));
  instrument_sim::write_tf_card(card, 2, Day(2018, 4, 2, 1));
  instrument_sim::write_tf_card(card, 8, Day(2019, 1, 5, 1));
  instrument_sim::write_tf_card(card, 8, Day(2019, 1, 7, 1));
  Search();
  // The first of two devices: the card is looked at again.
  Click(*form_->BitBtn31);
  auto& s = form_->State();
  EXPECT_EQ(Items(form_->ComboBox19->Items()), (std::vector<std::string>{"8"}));
  EXPECT_EQ(form_->ComboBox19->ItemIndex(), 0);
  // Device 8 moves up from slot 1 to slot 0 and the old slot is emptied, keeping the slots in step
  // with the selector.
  EXPECT_EQ(s.DayFileIndex[0], (std::vector<std::string>{"20190105", "20190107"}));
  EXPECT_TRUE(s.DayFileIndex[1].empty());
  EXPECT_EQ(PickerDay(form_->DateTimePicker4), "2019-01-05");
  EXPECT_EQ(PickerDay(form_->DateTimePicker5), "2019-01-07");
  EXPECT_EQ(form_->Edit7->Text(), "删除完成,共删除2个文件！");
  EXPECT_EQ(PanelEnabled(), kAllOn);

  // The only device left: nothing but a search and clearing the list remain.
  Click(*form_->BitBtn31);
  EXPECT_EQ(form_->ComboBox19->Items().Count(), 0);
  EXPECT_TRUE(s.DayFileIndex[0].empty());
  // Search and clearing the list are the two controls left on; everything that needs a device is
  // off.
  EXPECT_EQ(PanelEnabled(), (std::vector<bool>{true, false, false, true, false, false, false, false, false}));
  EXPECT_TRUE(NavigationEnabled());
  EXPECT_EQ(form_->Status(kCountsPanel), "共删除2个文件！");
  EXPECT_FALSE(fs::exists(card + "/THdb8/20190107.hhw"));

  // Export and delete are refused without a device even when switched on by other means.
  form_->BitBtn30->SetEnabled(true);
  form_->BitBtn31->SetEnabled(true);
  log_.clear();
  form_->CheckBox4->SetChecked(true);
  form_->BitBtn30->Click();
  form_->BitBtn31->Click();
  EXPECT_TRUE(log_.empty());
  // The refused click also switches the button off again, and the status keeps the text of the
  // last delete.
  EXPECT_FALSE(form_->BitBtn30->Enabled());
  EXPECT_EQ(form_->Status(kCountsPanel), "共删除2个文件！");
}

TEST_F(TfCardPanel, DeleteOfTheLastDaysOfOneDeviceWhenTheCardIsGone) {
  const std::string card = Drive("card");
  instrument_sim::write_tf_card(card, 2, Day(2018, 4, 1, 1));
  instrument_sim::write_tf_card(card, 3, Day(2018, 4, 1, 1));
  Search();
  // The drive disappears after the search. Deleting all days of device 2 makes the panel look at
  // the card again; finding none, it drops device 3 as well, although that device's files were not
  // deleted.
  drives_.set_roots({});
  Click(*form_->BitBtn31);
  EXPECT_EQ(form_->ComboBox19->Items().Count(), 0);
  EXPECT_EQ(PanelEnabled(), (std::vector<bool>{true, false, false, true, false, false, false, false, false}));
}

TEST_F(TfCardPanel, ReportHostServesTheExportList) {
  ReportHost host = form_->MakeReportHost();
  EXPECT_EQ(host.state, &form_->State());
  EXPECT_EQ(host.data_folder, fs::current_path() / "data");
  // Panel number 5 is the one kCommPanel names, as the next check shows.
  host.set_status(5, "x");
  EXPECT_EQ(form_->Status(kCommPanel), "x");
  host.progress_line("正在保存文件...");
  EXPECT_EQ(Items(form_->ListBox3->Items()), (std::vector<std::string>{"正在保存文件..."}));

  // During an export a closed sheet scrolls the export's list, otherwise the history list.
  for (int i = 0; i < 60; ++i) {
    form_->ListBox2->Items().Add("h");
    form_->ListBox3->Items().Add("t");
  }
  host.scroll_record_list();
  EXPECT_GT(form_->ListBox2->TopIndex(), 0);
  EXPECT_EQ(form_->ListBox3->TopIndex(), 0);
  instrument_sim::write_tf_card(Drive("card"), 1, Day(2018, 4, 8, 1));
  Search();
  int top = -1;
  on_row_ = [&] {
    // Put back to the top on each row, so a TopIndex above 0 can come only from the host's call
    // that follows.
    form_->ListBox3->SetTopIndex(0);
    host.scroll_record_list();
    // Kept in a variable because the list must be judged while the export is running; the starting
    // value -1 would reveal a hook that never ran.
    top = form_->ListBox3->TopIndex();
  };
  Export(true, false);
  EXPECT_GT(top, 0);
}

}  // namespace
}  // namespace console::test
