// Record reading against the instrument simulator on a pseudo-terminal: the console's timers run in
// virtual time, the bytes travel through real ptys and the serial component's threads.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "console/form_helpers.h"
#include "console/tests/recording_reports.h"
#include "console/tests/simulator_fixture.h"
#include "core/strings.h"
#include "core/testing/time_factor.h"
#include "platform/win/controls.h"

namespace console::test {
namespace {

using namespace std::chrono_literals;

// What a history list shows of a reading: record lines and gap lines, each numbered on from the last.
struct ListCoverage {
  std::size_t next = 1;     // the number after the last line's
  std::size_t missing = 0;  // records named in gap lines
  std::size_t rows = 0;     // record lines
  bool in_order = true;     // no repeat and no hole
};

ListCoverage Coverage(const std::vector<std::string>& lines) {
  ListCoverage c;
  for (const std::string& line : lines) {
    unsigned first = 0, last = 0, count = 0;
    if (std::sscanf(line.c_str(), "(%u-%u):缺失%u条记录", &first, &last, &count) == 3 ||
        (std::sscanf(line.c_str(), "(%u):缺失%u条记录", &first, &count) == 2 && (last = first))) {
      c.in_order = c.in_order && first == c.next && last - first + 1 == count;
      c.next = last + 1;
      c.missing += count;
    } else {
      c.in_order = c.in_order && std::sscanf(line.c_str(), "(%u):", &first) == 1 && first == c.next;
      ++c.next;
      ++c.rows;
    }
  }
  return c;
}

// Runs `seen` after every text the status bar's communication panel shows, while it lives.
class CommPanelWatch {
public:
  CommPanelWatch(pc::TStatusBar* bar, std::function<void()> seen) : bar_(bar), old_(bar->WindowProc) {
    bar_->WindowProc = [this, seen = std::move(seen)](pc::TMessage& m) {
      old_(m);
      if (m.Msg == platform::win::SB_SETTEXT && (m.WParam & 0xFF) == kCommPanel) seen();
    };
  }
  ~CommPanelWatch() { bar_->WindowProc = old_; }
  CommPanelWatch(const CommPanelWatch&) = delete;
  CommPanelWatch& operator=(const CommPanelWatch&) = delete;

private:
  pc::TStatusBar* bar_;
  pc::TWndMethod old_;
};

class PtyRecords : public SimulatorWindowTest {
protected:
  // 250 measurements every ten minutes from 2024-05-04 00:00 (144 on the 4th, 106 on the 5th) and 16
  // alarm records; the reports recorded.
  void Connect(std::size_t history = 250) {
    SimulatorWindowTest::Connect(sim::generate_history({2024, 5, 4, 0, 0, 0}, 600, history),
                                 std::make_unique<RecordingReports>(&reports_));
  }
  // The history panel's counts queried (`unread` unread records), and a continuous fast reading
  // into the workbook ticked.
  void PrepareWorkbookReading(const std::string& unread) {
    form_->BitBtn11->Click();
    Click(*form_->BitBtn17);
    ASSERT_TRUE(Await([&] { return form_->LabeledEdit16->Text() == unread; }));
    if (!form_->CheckBox3->Checked()) Click(*form_->CheckBox3);
    ASSERT_TRUE(form_->CheckBox10->Checked());
    Click(*form_->CheckBox6);
    ASSERT_TRUE(form_->CheckBox6->Checked());
  }
  // From now on every second reply of the instrument is lost (and the first too, with FirstLost).
  void LoseEverySecondReply(bool FirstLost = false) {
    Sim([&](sim::Instrument&) {
      if (FirstLost) sim_->faults().once(sim::Fault::no_answer());
      sim_->faults().every(sim::parse_fault("silent"), 2);
      return 0;
    });
  }
  // Runs Start (what begins the reading, if anything) and waits (at most Limit) for the reading to
  // end; Seconds gets the time it took: the console's waits on the test's clock and the time the test
  // itself took.
  void TimeTheReading(const std::function<void()>& Start, int Limit, double* Seconds) {
    const auto start = clock_.monotonic();
    const auto real_start = std::chrono::steady_clock::now();
    // The machine's load may change meanwhile: the greatest factor seen counts.
    double factor = core::testing::TimeFactor();
    if (Start) Start();
    ASSERT_TRUE(Await(
        [&] {
          factor = std::max(factor, core::testing::TimeFactor());
          return !Reading();
        },
        Limit))
        << form_->Status(kCommPanel);
    // The console's own waits, in virtual time, and the time the work took, as a quiet machine's.
    *Seconds = std::chrono::duration<double>(clock_.monotonic() - start).count() +
               std::chrono::duration<double>(std::chrono::steady_clock::now() - real_start).count() / factor;
  }
  std::vector<std::string> reports_;
};

TEST_F(PtyRecords, RecordsArriveInOrderWithTheInstrumentsCounts) {
  Connect();
  const auto history = SimHistory();
  const auto alarms =
      Sim([](sim::Instrument& i) { return std::vector<sim::AlarmRecord>(i.alarms().begin(), i.alarms().end()); });

  // Alarm records, continuously, into the alarm sheet.
  form_->BitBtn10->Click();
  Click(*form_->BitBtn13);
  ASSERT_TRUE(Await([&] { return form_->LabeledEdit13->Text() == "16"; }));
  EXPECT_EQ(form_->LabeledEdit12->Text(), "16");
  Click(*form_->CheckBox5);
  Click(*form_->CheckBox11);
  Click(*form_->BitBtn15);
  ASSERT_TRUE(Await([&] { return !Reading() && form_->Status(kCommPanel) == "无未读记录"; }))
      << form_->Status(kCommPanel);
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < alarms.size(); ++i) {
    const sim::AlarmRecord& a = alarms[i];
    expected.push_back(
        AlarmLine(static_cast<std::int32_t>(16 - i), AlarmRecordTexts(a.alarm_class, a.kind, a.value),
                  RecordTimeText(a.time.year, a.time.month, a.time.day, a.time.hour, a.time.minute, a.time.second)));
  }
  EXPECT_EQ(Lines(form_->ListBox1), expected);
  EXPECT_EQ(CountCalls(reports_, "AddAlarmRow"), 16u);
  EXPECT_EQ(reports_.back(), "SaveAlarmSheet 1 ask");
  EXPECT_EQ(Sim([](sim::Instrument& i) { return i.alarm_unread(); }), 0);

  // All unread history records, fast, into the workbook.
  reports_.clear();
  form_->BitBtn11->Click();
  Click(*form_->BitBtn17);
  ASSERT_TRUE(Await([&] { return form_->LabeledEdit16->Text() == "250"; }));
  Click(*form_->CheckBox6);
  ASSERT_TRUE(form_->CheckBox6->Checked());
  Click(*form_->BitBtn19);
  ASSERT_TRUE(Await([&] { return !Reading(); }));
  expected.clear();
  for (std::size_t i = 0; i < history.size(); ++i)
    expected.push_back(HistoryLine(static_cast<std::int32_t>(i + 1), Console(history[i])));
  EXPECT_EQ(Lines(form_->ListBox2), expected);
  EXPECT_EQ(CountCalls(reports_, "AddReportRow"), 250u);
  EXPECT_EQ(reports_.back(), "FinishReportWorkbook 1 1 32028 读取中...");
  EXPECT_EQ(form_->Status(kCountsPanel), "成功:250,失败:0");
  EXPECT_EQ(Sim([](sim::Instrument& i) { return i.history_unread(); }), 0u);

  // One day, one record per request.
  reports_.clear();
  form_->BitBtn20->Click();
  form_->PageControl1->SetActivePageIndex(2);
  form_->PageControl1Change(form_->PageControl1);
  form_->DateTimePicker1->SetDate(2024, 5, 4);
  Click(*form_->BitBtn21);
  ASSERT_TRUE(Await([&] { return form_->LabeledEdit17->Text() == "144"; })) << form_->Status(kCommPanel);
  EXPECT_EQ(form_->LabeledEdit18->Text(), "0");  // no record of the day read yet
  ASSERT_TRUE(form_->CheckBox3->Checked());
  Click(*form_->BitBtn19);
  ASSERT_TRUE(Await([&] { return !Reading() && form_->Status(kCommPanel) == "无未读记录"; }));
  ASSERT_EQ(form_->ListBox2->Count(), 144);
  EXPECT_EQ(form_->ListBox2->Items().Get(0), DayLine(1, Console(history[0])));
  EXPECT_EQ(form_->ListBox2->Items().Get(143), DayLine(144, Console(history[143])));
  EXPECT_TRUE(reports_.empty());

  // A range of days, fast, into a PDF report.
  form_->BitBtn20->Click();
  form_->PageControl1->SetActivePageIndex(1);
  form_->PageControl1Change(form_->PageControl1);
  form_->DateTimePicker2->SetDate(2024, 5, 5);
  form_->DateTimePicker3->SetDate(2024, 5, 5);
  Click(*form_->BitBtn29);
  ASSERT_TRUE(Await([&] { return form_->LabeledEdit25->Text() == "106"; }));
  Click(*form_->CheckBox3);  // the day reading left it unticked and disabled: enabled by the counts
  if (!form_->CheckBox3->Checked()) Click(*form_->CheckBox3);
  Click(*form_->CheckBox2);
  ASSERT_TRUE(form_->CheckBox2->Checked());
  Click(*form_->BitBtn19);
  ASSERT_TRUE(Await([&] { return !Reading(); }));
  expected.clear();
  for (std::size_t i = 144; i < 250; ++i)
    expected.push_back(HistoryLine(static_cast<std::int32_t>(i - 143), Console(history[i])));
  EXPECT_EQ(Lines(form_->ListBox2), expected);
  EXPECT_EQ(reports_.front(), "BeginPdfReport 1 温湿度历史记录:2024-05-05~2024-05-05 103");
  EXPECT_EQ(CountCalls(reports_, "AddPdfRow"), 106u);
  EXPECT_EQ(reports_.back(), "EndPdfReport");

  // Single requests: one record, then (fast) the two left, with no report.
  reports_.clear();
  form_->BitBtn20->Click();
  Sim([](sim::Instrument& i) {
    i.set_history_unread(3);
    return 0;
  });
  form_->PageControl1->SetActivePageIndex(0);
  form_->PageControl1Change(form_->PageControl1);
  Click(*form_->BitBtn17);
  ASSERT_TRUE(Await([&] { return form_->LabeledEdit16->Text() == "3"; }));
  if (form_->CheckBox3->Checked()) Click(*form_->CheckBox3);
  Click(*form_->CheckBox10);
  ASSERT_FALSE(form_->CheckBox10->Checked());
  Click(*form_->BitBtn19);
  ASSERT_TRUE(Await([&] { return form_->LabeledEdit16->Text() == "2"; }));
  Click(*form_->CheckBox10);
  Click(*form_->BitBtn19);
  ASSERT_TRUE(Await([&] { return form_->LabeledEdit16->Text() == "0"; }));
  EXPECT_EQ(Lines(form_->ListBox2),
            (std::vector<std::string>{HistoryLine(1, Console(history[247])), HistoryLine(2, Console(history[248])),
                                      HistoryLine(3, Console(history[249]))}));
  EXPECT_TRUE(reports_.empty());
}

// Replies that come only after their time-out, during a fast continuous reading: the retry may
// still see the late reply, or the reopened port may have thrown it away while the instrument counted
// its records as read. Either way every record is read or reported missing; none is lost unsaid.
TEST_F(PtyRecords, RepliesLaterThanTheirTimeOutLoseNoRecordUnsaid) {
  Connect();
  form_->BitBtn11->Click();
  Click(*form_->BitBtn17);
  ASSERT_TRUE(Await([&] { return form_->LabeledEdit16->Text() == "250"; }));
  if (!form_->CheckBox3->Checked()) Click(*form_->CheckBox3);
  ASSERT_TRUE(form_->CheckBox10->Checked());
  sim_->faults().every(sim::Fault::delay(10s), 2);
  Click(*form_->BitBtn19);
  ASSERT_TRUE(Await([&] { return !Reading(); }));
  const int success = form_->State().SuccessCount;
  const auto missing = static_cast<int>(form_->State().MissingRecordCount);
  EXPECT_EQ(success + missing, 250) << form_->Status(kCountsPanel);
  if (missing > 0) {
    EXPECT_EQ(form_->Status(kCommPanel), core::format("缺失%d条记录", missing));
    EXPECT_NE(form_->Status(kCountsPanel).find(core::format(",缺失:%d", missing)), std::string::npos)
        << form_->Status(kCountsPanel);
  }
  EXPECT_EQ(Sim([](sim::Instrument& i) { return i.history_unread(); }), 0u);
}

TEST_F(PtyRecords, PushedReportsAndLineFaultsAreSurvived) {
  Connect(30);
  const auto history = SimHistory();

  // Reports the instrument pushes are listed and acknowledged.
  ASSERT_TRUE(sim_->push_live());
  ASSERT_TRUE(Await([&] { return form_->ListBox5->Count() == 9; }));
  EXPECT_EQ(form_->ListBox5->Items().Get(7), "总记录条数:30");
  ASSERT_TRUE(Await([&] { return sim_->stats().push_acks == 1; }));  // the instrument waits for one echo at a time
  ASSERT_TRUE(sim_->push_records(3));
  ASSERT_TRUE(Await([&] { return form_->ListBox6->Count() == 3; }));
  EXPECT_EQ(form_->Status(kCountsPanel), "记录条数:3");
  ASSERT_TRUE(Await([&] { return sim_->stats().push_acks == 2; }));

  // A continuous single-record reading through a split reply, a corrupt one and a lost one: each lost
  // reply is retried; its record was taken off the instrument, which the counts of the next reply
  // show, and is read again through the range reading before the reading ends.
  form_->BitBtn11->Click();
  Click(*form_->BitBtn17);
  ASSERT_TRUE(Await([&] { return form_->LabeledEdit16->Text() == "30"; }));
  Click(*form_->CheckBox10);
  ASSERT_FALSE(form_->CheckBox10->Checked());
  sim_->faults().once(sim::Fault::split({2, 5}, 0ms));
  sim_->faults().once(sim::Fault::corrupt_crc());
  sim_->faults().once(sim::Fault::no_answer());
  sim_->faults().once(sim::Fault::split({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0ms));
  Click(*form_->BitBtn19);
  ASSERT_TRUE(Await([&] { return !Reading(); }));
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < history.size(); ++i)
    expected.push_back(HistoryLine(static_cast<std::int32_t>(i + 1), Console(history[i])));
  EXPECT_EQ(Lines(form_->ListBox2), expected);
  EXPECT_EQ(form_->Status(kCountsPanel), "成功:30,失败:0");
  EXPECT_EQ(form_->Status(kCommPanel), "正常");

  // An instrument that falls silent for a request and its three retries: a counted failure, and the
  // request goes out once more. (Each unanswered request still took a record; the four are read
  // again.)
  Sim([](sim::Instrument& i) {
    i.set_history_unread(10);
    return 0;
  });
  form_->BitBtn20->Click();
  Click(*form_->BitBtn17);
  ASSERT_TRUE(Await([&] { return form_->LabeledEdit16->Text() == "10"; }));
  if (!form_->CheckBox3->Checked()) Click(*form_->CheckBox3);
  for (int i = 0; i < 4; ++i) sim_->faults().once(sim::Fault::no_answer());
  Click(*form_->BitBtn19);
  ASSERT_TRUE(Await([&] { return !Reading(); }));
  EXPECT_EQ(form_->ListBox2->Count(), 10);
  EXPECT_EQ(form_->ListBox2->Items().Get(0), HistoryLine(1, Console(history[20])));
  EXPECT_EQ(form_->Status(kCountsPanel), "成功:10,失败:1");
}

// The instrument pushes a report while it answers: the report and the reply reach the console in
// one block. The block is cut into its frames: the report is listed and acknowledged, and the reply
// is read (the counts of a query, the records of a continuous reading).
TEST_F(PtyRecords, APushedReportInTheBlockOfAReplyIsHandledWithIt) {
  Connect(30);
  const auto history = SimHistory();
  form_->BitBtn11->Click();
  ASSERT_TRUE(sim_->push_live(true));
  Click(*form_->BitBtn17);
  ASSERT_TRUE(Await([&] { return form_->LabeledEdit16->Text() == "30" && form_->ListBox5->Count() == 9; }))
      << form_->LabeledEdit16->Text() << " / " << form_->ListBox5->Count();
  ASSERT_TRUE(Await([&] { return sim_->stats().push_acks == 1; }));

  Click(*form_->CheckBox10);
  ASSERT_FALSE(form_->CheckBox10->Checked());
  ASSERT_TRUE(sim_->push_records(2, true));
  Click(*form_->BitBtn19);
  ASSERT_TRUE(Await([&] { return !Reading(); }));
  EXPECT_EQ(form_->ListBox6->Count(), 2);
  EXPECT_EQ(sim_->stats().push_acks, 2u);
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < history.size(); ++i)
    expected.push_back(HistoryLine(static_cast<std::int32_t>(i + 1), Console(history[i])));
  EXPECT_EQ(Lines(form_->ListBox2), expected);
  EXPECT_EQ(form_->State().SuccessCount, 30);
  EXPECT_EQ(form_->State().FailureCount, 0);
}

// "重设未读" writes the number the unread edit holds as the instrument's unread count, and the next
// "查询" shows it: for the alarm records (one register) and the history records (two).
TEST_F(PtyRecords, AnUnreadResetIsWhatTheNextQueryShows) {
  Connect(30);
  const struct {
    pc::TBitBtn *panel, *query, *reset;
    pc::TLabeledEdit* unread;
    const char *before, *after;
    std::function<unsigned(sim::Instrument&)> instrument_unread;
  } cases[] = {
      {form_->BitBtn11, form_->BitBtn17, form_->BitBtn18, form_->LabeledEdit16, "30", "12",
       [](sim::Instrument& i) { return static_cast<unsigned>(i.history_unread()); }},
      {form_->BitBtn10, form_->BitBtn13, form_->BitBtn14, form_->LabeledEdit13, "16", "5",
       [](sim::Instrument& i) { return static_cast<unsigned>(i.alarm_unread()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unread->Name());
    c.panel->Click();
    Click(*c.query);
    ASSERT_TRUE(Await([&] { return c.unread->Text() == c.before; }));
    c.unread->SetText(c.after);
    Click(*c.reset);
    ASSERT_TRUE(Await([&] { return form_->Status(kCommPanel) == "设置成功"; })) << form_->Status(kCommPanel);
    EXPECT_EQ(std::to_string(Sim(c.instrument_unread)), c.after);
    Click(*c.query);
    ASSERT_TRUE(Await([&] { return form_->Status(kCommPanel) == "正常"; }));
    EXPECT_EQ(c.unread->Text(), c.after);
  }
}

// The README's lossy instrument: 9600 baud, ten days of a record every ten minutes with 250 unread,
// every second reply lost, and the first reply of the reading among them, so that the reading's gap
// comes before any record it read. The reading ends within a minute of the line's time with every
// record read or named; the report holds them in order.
TEST_F(PtyRecords, ALossyReadingWithAGapAtItsStartEndsWithinAMinute) {
  std::vector<sim::HistoryRecord> history = sim::generate_history({2018, 4, 1, 0, 0, 0}, 600, 1440);
  SimulatorWindowTest::Connect(history, std::make_unique<RecordingReports>(&reports_), 9600);
  Sim([](sim::Instrument& i) {
    i.set_history_unread(250);
    return 0;
  });
  ASSERT_NO_FATAL_FAILURE(PrepareWorkbookReading("250"));
  LoseEverySecondReply(true);
  double seconds = 0;
  ASSERT_NO_FATAL_FAILURE(TimeTheReading([&] { Click(*form_->BitBtn19); }, 600, &seconds));
  std::printf("the lossy reading ended after %.1f s (the console's waits, and the time the test took)\n", seconds);
  EXPECT_LE(seconds, 60.0);
  const ListCoverage c = Coverage(Lines(form_->ListBox2));
  EXPECT_TRUE(c.in_order);
  EXPECT_EQ(c.next - 1, 250u);
  EXPECT_EQ(static_cast<std::int64_t>(c.missing), form_->State().MissingRecordCount);
  EXPECT_EQ(form_->State().SuccessCount + form_->State().MissingRecordCount, 250);
  EXPECT_EQ(CountCalls(reports_, "AddReportRow"), c.rows);
  EXPECT_EQ(CountCalls(reports_, "AddReportNote 未能读取的记录:"), c.missing > 0 ? 1u : 0u);
  EXPECT_EQ(CountCalls(reports_, "FinishReportWorkbook"), 1u);
  // The instrument has nothing unread left, as the panel says, and the list shows its last line
  // (scrolling it to the end moves it no further).
  EXPECT_EQ(form_->LabeledEdit16->Text(), "0");
  const int top = form_->ListBox2->TopIndex();
  ScrollToEnd(form_->ListBox2);
  EXPECT_EQ(form_->ListBox2->TopIndex(), top);
}

// A day reading on the README's lossy instrument (9600 baud, every second reply lost): the day's
// records whose replies were lost are read again, and the reading ends within a minute of the line's
// time with all 144 records of the day in order, listed and in the report. "当前读取序号" moves on
// while they are read again and ends at the day's last record.
TEST_F(PtyRecords, ALossyDayReadingKeepsEveryRecordOfTheDay) {
  SimulatorWindowTest::Connect(sim::generate_history({2018, 4, 1, 0, 0, 0}, 600, 1440),
                               std::make_unique<RecordingReports>(&reports_), 9600);
  const auto history = SimHistory();
  form_->BitBtn11->Click();
  form_->PageControl1->SetActivePageIndex(2);
  form_->PageControl1Change(form_->PageControl1);
  form_->DateTimePicker1->SetDate(2018, 4, 9);
  Click(*form_->BitBtn21);
  ASSERT_TRUE(Await([&] { return form_->LabeledEdit17->Text() == "144" && form_->BitBtn19->Enabled(); }))
      << form_->Status(kCommPanel);
  if (!form_->CheckBox3->Checked()) Click(*form_->CheckBox3);
  Click(*form_->CheckBox6);
  ASSERT_TRUE(form_->CheckBox6->Checked());
  // "当前读取序号" whenever the re-reading shows its progress.
  std::vector<std::string> numbers;
  const CommPanelWatch watch(form_->StatusBar1, [&] {
    if (form_->Status(kCommPanel).starts_with("正在补读缺失记录")) numbers.push_back(form_->LabeledEdit18->Text());
  });
  LoseEverySecondReply();
  double seconds = 0;
  ASSERT_NO_FATAL_FAILURE(TimeTheReading([&] { Click(*form_->BitBtn19); }, 600, &seconds));
  std::printf("the lossy day reading ended after %.1f s (the console's waits, and the time the test took)\n", seconds);
  EXPECT_EQ(form_->LabeledEdit18->Text(), "144");
  ASSERT_FALSE(numbers.empty()) << "nothing was read again";
  std::vector<int> shown;
  for (const std::string& n : numbers) shown.push_back(std::stoi(n));
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << ::testing::PrintToString(numbers);
  EXPECT_GT(shown.back(), shown.front()) << ::testing::PrintToString(numbers);
  EXPECT_LE(seconds, 60.0);
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < 144; ++i)
    expected.push_back(DayLine(static_cast<std::int32_t>(i + 1), Console(history[8 * 144 + i])));
  EXPECT_EQ(Lines(form_->ListBox2), expected);
  std::vector<std::string> rows;
  for (const std::string& r : reports_)
    if (r.rfind("AddReportRow", 0) == 0 || r.rfind("AddReportGap", 0) == 0) rows.push_back(r);
  ASSERT_EQ(rows.size(), 144u);
  for (std::size_t i = 0; i < 144; ++i) {
    const sim::HistoryRecord& h = history[8 * 144 + i];
    EXPECT_EQ(rows[i], core::format("AddReportRow %d %.1f %.1f ", static_cast<int>(i + 1), h.temperature / 10.0,
                                    h.humidity / 10.0) +
                           RecordTimeText(Console(h)) + " 32000 1");
  }
  EXPECT_EQ(form_->State().MissingRecordCount, 0);
  EXPECT_EQ(CountCalls(reports_, "FinishReportWorkbook"), 1u);
}

// The re-reading of lost records on the README's lossy instrument (9600 baud, every second reply
// lost): the status bar's counts name as missing what the re-reading's progress sets out to read; the
// records it read again stay in the list and the report, also those of a gap it could not fill, so
// that what its progress last showed unread is what the reading ends missing; and every line is the
// instrument's record of its number or a gap line, in order.
TEST_F(PtyRecords, TheReReadingsProgressAgreesWithWhatEndsMissing) {
  enum class Page { kAll, kRange, kDay };
  const struct {
    const char* what;
    Page page;
    bool first_lost;           // the reading's first reply lost as well
    std::size_t first_record;  // the history's index of the reading's first record
    int asked;
  } cases[] = {
      {"all unread, fast", Page::kAll, false, 1440 - 250, 250},
      {"all unread, fast, the first reply lost", Page::kAll, true, 1440 - 250, 250},
      {"two days, fast", Page::kRange, false, 7 * 144, 288},
      {"one day", Page::kDay, false, 8 * 144, 144},
  };
  SimulatorWindowTest::Connect(sim::generate_history({2018, 4, 1, 0, 0, 0}, 600, 1440),
                               std::make_unique<RecordingReports>(&reports_), 9600);
  const auto history = SimHistory();
  // Every text the status bar's communication panel shows, with the counts panel as it stands then.
  std::vector<std::pair<std::string, std::string>> shown;
  const CommPanelWatch watch(form_->StatusBar1,
                             [&] { shown.emplace_back(form_->Status(kCommPanel), form_->Status(kCountsPanel)); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sim([&](sim::Instrument& i) {
      sim_->faults().clear();
      i.set_history_unread(250);
      return 0;
    });
    reports_.clear();
    form_->BitBtn11->Click();
    form_->ListBox2->Items().Clear();
    const int page = c.page == Page::kAll ? 0 : c.page == Page::kRange ? 1 : 2;
    form_->PageControl1->SetActivePageIndex(page);
    form_->PageControl1Change(form_->PageControl1);
    if (c.page == Page::kAll) {
      Click(*form_->BitBtn17);
      ASSERT_TRUE(Await([&] { return form_->LabeledEdit16->Text() == "250"; }));
    } else if (c.page == Page::kRange) {
      form_->DateTimePicker2->SetDate(2018, 4, 8);
      form_->DateTimePicker3->SetDate(2018, 4, 9);
      Click(*form_->BitBtn29);
      ASSERT_TRUE(Await([&] { return form_->LabeledEdit25->Text() == "288"; }));
    } else {
      form_->DateTimePicker1->SetDate(2018, 4, 9);
      Click(*form_->BitBtn21);
      ASSERT_TRUE(Await([&] { return form_->LabeledEdit17->Text() == "144" && form_->BitBtn19->Enabled(); }));
    }
    if (!form_->CheckBox3->Checked()) Click(*form_->CheckBox3);
    if (c.page != Page::kDay && !form_->CheckBox10->Checked()) Click(*form_->CheckBox10);
    if (!form_->CheckBox6->Checked()) Click(*form_->CheckBox6);
    ASSERT_TRUE(form_->CheckBox6->Checked());
    LoseEverySecondReply(c.first_lost);
    shown.clear();
    Click(*form_->BitBtn19);
    ASSERT_TRUE(Await([&] { return !Reading(); }, 600)) << form_->Status(kCommPanel);

    // The progress, first and last.
    std::vector<std::pair<long long, long long>> progress;
    std::string counts_at_start;
    for (const auto& [text, counts] : shown) {
      long long read = 0, total = 0;
      if (std::sscanf(text.c_str(), "正在补读缺失记录 %lld/%lld", &read, &total) != 2) continue;
      if (progress.empty()) counts_at_start = counts;
      progress.emplace_back(read, total);
    }
    ASSERT_FALSE(progress.empty()) << "nothing was read again";
    const long long total = progress.front().second;
    EXPECT_EQ(progress.front().first, 0);
    EXPECT_TRUE(counts_at_start.ends_with(core::format(",缺失:%lld", total))) << counts_at_start << " / " << total;
    const std::int64_t missing = form_->State().MissingRecordCount;
    EXPECT_EQ(progress.back().second, total);
    EXPECT_EQ(total - progress.back().first, missing) << progress.back().first << "/" << total;
    EXPECT_EQ(form_->Status(kCommPanel), missing > 0 ? GapText(missing) : "正常");

    // The list and the report: every record read, in its place.
    const std::vector<std::string> lines = Lines(form_->ListBox2);
    const ListCoverage cover = Coverage(lines);
    EXPECT_TRUE(cover.in_order);
    EXPECT_EQ(cover.next - 1, static_cast<std::size_t>(c.asked));
    EXPECT_EQ(static_cast<std::int64_t>(cover.missing), missing);
    for (const std::string& line : lines) {
      unsigned n = 0;
      if (line.find("缺失") != std::string::npos || std::sscanf(line.c_str(), "(%u):", &n) != 1) continue;
      const HistoryRecord r = Console(history[c.first_record + n - 1]);
      EXPECT_EQ(line, c.page == Page::kDay ? DayLine(static_cast<std::int32_t>(n), r)
                                           : HistoryLine(static_cast<std::int32_t>(n), r));
    }
    EXPECT_EQ(CountCalls(reports_, "AddReportRow"), cover.rows);
    std::size_t report_missing = 0;
    for (const std::string& r : reports_) {
      unsigned first = 0, count = 0;
      if (std::sscanf(r.c_str(), "AddReportGap %u %u", &first, &count) == 2) report_missing += count;
    }
    EXPECT_EQ(report_missing, cover.missing);
    EXPECT_EQ(CountCalls(reports_, "FinishReportWorkbook"), 1u);
  }
}

// One record a request over two days on the README's lossy instrument (every second reply lost):
// 144 records, each alone between two read, are read again. A pass over the range fills every gap it
// goes over, so the re-reading takes about as long as a few passes over the range, not one pass for
// each record.
TEST_F(PtyRecords, ManyLostRecordsOfASingleRecordReadingAreReadAgainTogether) {
  SimulatorWindowTest::Connect(sim::generate_history({2018, 4, 1, 0, 0, 0}, 600, 1440),
                               std::make_unique<RecordingReports>(&reports_), 9600);
  form_->BitBtn11->Click();
  form_->PageControl1->SetActivePageIndex(1);
  form_->PageControl1Change(form_->PageControl1);
  form_->DateTimePicker2->SetDate(2018, 4, 8);
  form_->DateTimePicker3->SetDate(2018, 4, 9);
  Click(*form_->BitBtn29);
  ASSERT_TRUE(Await([&] { return form_->LabeledEdit25->Text() == "288"; }));
  if (!form_->CheckBox3->Checked()) Click(*form_->CheckBox3);
  if (form_->CheckBox10->Checked()) Click(*form_->CheckBox10);
  if (!form_->CheckBox6->Checked()) Click(*form_->CheckBox6);
  ASSERT_FALSE(form_->CheckBox10->Checked());
  LoseEverySecondReply();
  Click(*form_->BitBtn19);
  ASSERT_TRUE(Await([&] { return form_->Status(kCommPanel).starts_with("正在补读缺失记录"); }, 1200))
      << form_->Status(kCommPanel);
  double seconds = 0;
  ASSERT_NO_FATAL_FAILURE(TimeTheReading(nullptr, 1200, &seconds));
  std::printf("the re-reading of %lld records took %.1f s\n",
              static_cast<long long>(form_->State().SuccessCount + form_->State().MissingRecordCount), seconds);
  EXPECT_LE(seconds, 60.0);
  const ListCoverage c = Coverage(Lines(form_->ListBox2));
  EXPECT_TRUE(c.in_order);
  EXPECT_EQ(c.next - 1, 288u);
  EXPECT_EQ(static_cast<std::int64_t>(c.missing), form_->State().MissingRecordCount);
  EXPECT_EQ(CountCalls(reports_, "AddReportRow"), c.rows);
}

// "清除显示" pressed while lost records are read again: the list starts afresh, and the records
// read again still go to the report in their places, without an error.
TEST_F(PtyRecords, AListClearedDuringTheReReadingLeavesTheReportWhole) {
  SimulatorWindowTest::Connect(sim::generate_history({2018, 4, 1, 0, 0, 0}, 600, 1440),
                               std::make_unique<RecordingReports>(&reports_), 9600);
  Sim([](sim::Instrument& i) {
    i.set_history_unread(250);
    return 0;
  });
  ASSERT_NO_FATAL_FAILURE(PrepareWorkbookReading("250"));
  LoseEverySecondReply();
  Click(*form_->BitBtn19);
  ASSERT_TRUE(Await([&] { return form_->Status(kCommPanel).starts_with("正在补读缺失记录"); }, 120))
      << form_->Status(kCommPanel);
  Click(*form_->BitBtn20);
  ASSERT_EQ(form_->ListBox2->Count(), 0);
  ASSERT_TRUE(Await([&] { return !Reading(); }, 600)) << form_->Status(kCommPanel);
  EXPECT_EQ(form_->ListBox2->Count(), 0);
  std::size_t rows = 0, missing = 0, next = 1;
  bool in_order = true;
  for (const std::string& r : reports_) {
    unsigned n = 0, count = 0;
    if (std::sscanf(r.c_str(), "AddReportRow %u", &n) == 1) {
      in_order = in_order && n == next++;
      ++rows;
    } else if (std::sscanf(r.c_str(), "AddReportGap %u %u", &n, &count) == 2) {
      in_order = in_order && n == next;
      next += count;
      missing += count;
    }
  }
  EXPECT_TRUE(in_order);
  EXPECT_EQ(rows + missing, 250u);
  EXPECT_EQ(static_cast<std::int64_t>(missing), form_->State().MissingRecordCount);
  EXPECT_EQ(form_->State().SuccessCount, static_cast<int>(rows));
  EXPECT_EQ(CountCalls(reports_, "FinishReportWorkbook"), 1u);
}

// However a reading ends early, by "停止" or by the link going, the question after it and the
// report's last row name every record of what was asked for that the report does not hold: the
// records no reply brought yet, as a range after the last one read.
class PtyEarlyEnd : public PtyRecords {
protected:
  enum class Page { kAll, kDay };
  // A continuous single-record reading into the workbook, under way with at least ten records read.
  void StartReading(Page page) {
    Sim([&](sim::Instrument&) {
      sim_->faults().clear();
      return 0;
    });
    reports_.clear();
    form_->SetReports(std::make_unique<RecordingReports>(&reports_, &form_->State().ReportNotice));
    form_->BitBtn11->Click();
    form_->ListBox2->Items().Clear();
    if (page == Page::kDay) {
      form_->PageControl1->SetActivePageIndex(2);
      form_->PageControl1Change(form_->PageControl1);
      form_->DateTimePicker1->SetDate(2024, 5, 4);
      Click(*form_->BitBtn21);
      ASSERT_TRUE(Await([&] { return form_->LabeledEdit17->Text() == "144" && form_->BitBtn19->Enabled(); }));
    } else {
      form_->PageControl1->SetActivePageIndex(0);
      form_->PageControl1Change(form_->PageControl1);
      Click(*form_->BitBtn17);
      ASSERT_TRUE(Await([&] { return form_->LabeledEdit16->Text() == "250"; }));
      if (form_->CheckBox10->Checked()) Click(*form_->CheckBox10);
    }
    if (!form_->CheckBox3->Checked() || !form_->CheckBox6->Enabled()) {
      if (form_->CheckBox3->Checked()) Click(*form_->CheckBox3);
      Click(*form_->CheckBox3);
    }
    if (!form_->CheckBox6->Checked()) Click(*form_->CheckBox6);
    ASSERT_TRUE(form_->CheckBox6->Checked());
    // Twelve replies come; then the instrument falls silent, so that the reading cannot end by itself
    // before the test ends it (the records of the lost replies are taken off it all the same).
    Sim([&](sim::Instrument&) {
      sim_->faults().clear();
      for (int i = 0; i < 12; ++i) sim_->faults().once(sim::Fault{});
      sim_->faults().every(sim::parse_fault("silent"), 1);
      return 0;
    });
    Click(*form_->BitBtn19);
    ASSERT_TRUE(PumpUntil([&] { return form_->ListBox2->Count() >= 10; }));
  }
  // The records after the last one read, of the `asked`, named in the report's last row and in the
  // question.
  void ExpectUnreadNamed(int asked) {
    ASSERT_FALSE(Reading());
    const int read = form_->State().SuccessCount;
    ASSERT_GE(read, 10);
    ASSERT_LT(read, asked);
    const std::string unread = GapNumbers(read + 1, asked - read);
    EXPECT_EQ(CountCalls(reports_, "AddReportNote 未能读取的记录:" + unread + " "), 1u);
    // The save writes down the question's text.
    const auto saved = std::find_if(reports_.begin(), reports_.end(),
                                    [](const std::string& r) { return r.rfind("FinishReportWorkbook", 0) == 0; });
    ASSERT_NE(saved, reports_.end());
    EXPECT_NE(saved->find("以下记录未能读取：" + unread + "]"), std::string::npos) << *saved;
  }
};

TEST_F(PtyEarlyEnd, AStoppedReadingNamesEveryRecordItDidNotRead) {
  Connect();
  const struct {
    const char* what;
    Page page;
    int asked;
  } cases[] = {
      {"day reading", Page::kDay, 144},
      {"all unread records", Page::kAll, 250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(StartReading(c.page));
    Click(*form_->BitBtn19);
    ExpectUnreadNamed(c.asked);
  }
}

TEST_F(PtyEarlyEnd, ADayReadingCutShortByTheLinkNamesEveryRecordItDidNotRead) {
  Connect();
  ASSERT_NO_FATAL_FAILURE(StartReading(Page::kDay));
  runner_ = {};
  sim_.reset();
  for (int i = 0; i < 30 && Reading(); ++i) {
    Pass(1000);
    PumpUntil([&] { return !Reading(); }, std::chrono::milliseconds(50));
  }
  ExpectUnreadNamed(144);
}

// Each fault the line can show, on the third reply of a continuous single-record reading into the
// workbook. Every record the instrument gave is listed and reported exactly once, in order, or
// stands in a gap line when the line lost its reply; exception replies stop the reading with their
// text, and its report keeps what was read. The late reply comes inside the console's timeout (800 ms at this speed);
// replies that never come are the silent instrument above. Stray frames and the reply after them may reach the console
// in one block or in two: neither loses the reply.
TEST_F(PtyRecords, LinkFaultsNeitherLoseNorDuplicateRecords) {
  Connect(10);
  const auto history = SimHistory();
  const struct {
    const char* what;
    sim::Fault fault;
    std::size_t covered;  // records listed or counted missing when the reading ends
    std::size_t missing;  // of them counted missing
    const char* status5;  // nullptr: not checked
  } cases[] = {
      {"illegal function", sim::Fault::exception(1), 2, 0, "功能码错误"},
      {"illegal address", sim::Fault::exception(2), 2, 0, "该版本不支持"},
      // Records counted as read but lost on the way are read again through the range reading.
      {"no records left", sim::Fault::exception(3), 10, 0, "正常"},
      {"late reply", sim::Fault::delay(500ms), 10, 0, "正常"},
      {"short frame", sim::Fault::short_frame(), 10, 0, "正常"},
      {"foreign address", sim::Fault::foreign_address(9), 10, 0, "正常"},
      {"stray acknowledgement (5)", sim::Fault::stray_frame(5), 10, 0, "正常"},
      {"stray acknowledgement (15)", sim::Fault::stray_frame(15), 10, 0, "正常"},
      {"stray acknowledgement (47)", sim::Fault::stray_frame(47), 10, 0, "正常"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reports_.clear();
    form_->BitBtn20->Click();
    Sim([](sim::Instrument& i) {
      i.set_history_unread(10);
      return 0;
    });
    // An exception reply other than "no data" leaves the history commands off, the page control
    // with them (and a disabled page takes no clicks): the user would reconnect; the test moves on.
    for (pc::TControl* c :
         {static_cast<pc::TControl*>(form_->PageControl1), static_cast<pc::TControl*>(form_->BitBtn17)})
      if (!c->Enabled()) c->SetEnabled(true);
    Click(*form_->BitBtn17);
    ASSERT_TRUE(Await([&] { return form_->LabeledEdit16->Text() == "10"; })) << form_->Status(kCommPanel);
    if (!form_->CheckBox3->Checked()) Click(*form_->CheckBox3);
    if (form_->CheckBox10->Checked()) Click(*form_->CheckBox10);
    if (!form_->CheckBox6->Checked()) Click(*form_->CheckBox6);
    ASSERT_TRUE(form_->CheckBox3->Checked());
    ASSERT_FALSE(form_->CheckBox10->Checked());
    ASSERT_TRUE(form_->CheckBox6->Checked());
    sim_->faults().once(sim::Fault{});
    sim_->faults().once(sim::Fault{});
    sim_->faults().once(c.fault);
    Click(*form_->BitBtn19);
    ASSERT_TRUE(Await([&] { return !Reading(); }));

    // The list: record lines and gap lines, numbered on without a repeat or a hole, each record line
    // the instrument's record of that number.
    const std::vector<std::string> lines = Lines(form_->ListBox2);
    const ListCoverage cover = Coverage(lines);
    EXPECT_TRUE(cover.in_order);
    for (const std::string& line : lines) {
      unsigned n = 0;
      if (line.find("缺失") == std::string::npos && std::sscanf(line.c_str(), "(%u):", &n) == 1 && n >= 1 &&
          n <= history.size()) {
        EXPECT_EQ(line, HistoryLine(static_cast<std::int32_t>(n), Console(history[n - 1])));
      }
    }
    const std::size_t missing = cover.missing, rows = cover.rows;
    EXPECT_EQ(cover.next - 1, c.covered);
    EXPECT_EQ(missing, c.missing);
    // The workbook got the same rows and gaps.
    EXPECT_EQ(CountCalls(reports_, "AddReportRow"), rows);
    std::size_t reported_missing = 0;
    for (const std::string& r : reports_) {
      unsigned first = 0, count = 0;
      if (std::sscanf(r.c_str(), "AddReportGap %u %u", &first, &count) == 2) reported_missing += count;
    }
    EXPECT_EQ(reported_missing, missing);
    EXPECT_EQ(form_->Status(kCountsPanel), core::format("成功:%d,失败:0", static_cast<int>(rows)) +
                                               (missing ? core::format(",缺失:%d", static_cast<int>(missing)) : ""));
    if (c.status5) {
      EXPECT_EQ(form_->Status(kCommPanel), c.status5);
    }
    // However the reading ended, the records read are saved in its report; one the instrument refused
    // to go on with (the rows that end after 2 records) says so in its last row.
    EXPECT_EQ(CountCalls(reports_, "FinishReportWorkbook"), 1u);
    EXPECT_EQ(CountCalls(reports_, "AddReportNote 读取提前结束(仪表拒绝了读取请求),本报表共2条记录"),
              c.covered < 10 ? 1u : 0u);
  }
}

// A lossy link: every third reply never comes (the instrument counts its records as read all the
// same). The records lost on the way are read again through the range reading before the report is
// closed, so the workbook gets all 250 in order and the status says nothing is missing.
TEST_F(PtyRecords, ALossyLinkLosesNoRecord) {
  Connect();
  const auto history = SimHistory();
  form_->SetReports(std::make_unique<RecordingReports>(&reports_, &form_->State().ReportNotice));
  ASSERT_NO_FATAL_FAILURE(PrepareWorkbookReading("250"));
  Sim([&](sim::Instrument&) {
    sim_->faults().every(sim::parse_fault("silent"), 3);
    return 0;
  });
  Click(*form_->BitBtn19);
  ASSERT_TRUE(Await([&] { return !Reading(); }, 200)) << form_->Status(kCommPanel);
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < history.size(); ++i)
    expected.push_back(HistoryLine(static_cast<std::int32_t>(i + 1), Console(history[i])));
  EXPECT_EQ(Lines(form_->ListBox2), expected);
  std::vector<std::string> rows;
  for (const std::string& r : reports_)
    if (r.rfind("AddReportRow", 0) == 0 || r.rfind("AddReportGap", 0) == 0 || r.rfind("AddReportNote", 0) == 0)
      rows.push_back(r);
  ASSERT_EQ(rows.size(), history.size());
  for (std::size_t i = 0; i < history.size(); ++i) {
    const sim::HistoryRecord& h = history[i];
    EXPECT_EQ(rows[i], core::format("AddReportRow %d %.1f %.1f ", static_cast<int>(i + 1), h.temperature / 10.0,
                                    h.humidity / 10.0) +
                           RecordTimeText(Console(history[i])) + " 32000 1");
  }
  EXPECT_EQ(reports_.back(), "FinishReportWorkbook 1 1 32028 读取中...");
  EXPECT_EQ(form_->State().MissingRecordCount, 0);
  EXPECT_EQ(form_->Status(kCommPanel), "正常");
}

// A line that loses replies: the faults it puts on the instrument's replies.
struct Loss {
  std::string what;
  std::function<void(sim::FaultPlan&)> set;
};

// `beat` (true where a reply is lost) repeated, at each of its phases (or those given): which reply of
// the beat the reading's first request meets.
void AddPeriodicLoss(std::vector<Loss>& losses, const std::string& what, const std::vector<bool>& beat,
                     std::vector<std::size_t> phases = {}) {
  if (phases.empty())
    for (std::size_t phase = 0; phase < beat.size(); ++phase) phases.push_back(phase);
  for (const std::size_t phase : phases) {
    std::vector<bool> marks(beat.size());
    for (std::size_t i = 0; i < beat.size(); ++i) marks[i] = beat[(i + phase) % beat.size()];
    losses.push_back({what + " at phase " + std::to_string(phase),
                      [marks](sim::FaultPlan& p) { p.pattern(sim::Fault::no_answer(), marks); }});
  }
}

// A burst of `lost` replies in every `period`.
std::vector<bool> Burst(std::size_t lost, std::size_t period) {
  std::vector<bool> beat(period);
  for (std::size_t i = period - lost; i < period; ++i) beat[i] = true;
  return beat;
}

enum class LossyKind { kDay, kRange, kAll };

// A continuous reading of the simulator's history: the day of its first record, the range of its first
// two days, or all of it unread.
struct LossyReading {
  const char* what;
  LossyKind reading;
  std::size_t count;  // the reading's records, from the simulator's first
};

class PtyLossyRecords : public PtyRecords {
protected:
  // Reads `r` over the line `l` and checks that the list holds every record of the reading, in order,
  // each the instrument's own, and that nothing is named missing (unless nothing at all was read).
  void ReadOverLossyLine(const LossyReading& r, const Loss& l, const std::vector<sim::HistoryRecord>& history) {
    SCOPED_TRACE(std::string(r.what) + ", " + l.what);
    const auto total = static_cast<std::uint32_t>(history.size());
    Sim([&](sim::Instrument& i) {
      sim_->faults().clear();
      i.set_history_unread(total);
      return 0;
    });
    form_->BitBtn20->Click();
    form_->BitBtn11->Click();
    const sim::CivilTime& first = history.front().time;
    const std::string count = std::to_string(r.count);
    switch (r.reading) {
      case LossyKind::kDay:
        form_->PageControl1->SetActivePageIndex(2);
        form_->PageControl1Change(form_->PageControl1);
        form_->DateTimePicker1->SetDate(first.year, first.month, first.day);
        Click(*form_->BitBtn21);
        ASSERT_TRUE(Await([&] { return form_->LabeledEdit17->Text() == count && form_->BitBtn19->Enabled(); }))
            << form_->Status(kCommPanel);
        break;
      case LossyKind::kRange:
        form_->PageControl1->SetActivePageIndex(1);
        form_->PageControl1Change(form_->PageControl1);
        form_->DateTimePicker2->SetDate(first.year, first.month, first.day);
        form_->DateTimePicker3->SetDate(first.year, first.month, first.day + 1);
        Click(*form_->BitBtn29);
        ASSERT_TRUE(Await([&] { return form_->LabeledEdit25->Text() == count && form_->BitBtn19->Enabled(); }))
            << form_->Status(kCommPanel);
        break;
      case LossyKind::kAll:
        form_->PageControl1->SetActivePageIndex(0);
        form_->PageControl1Change(form_->PageControl1);
        Click(*form_->BitBtn17);
        ASSERT_TRUE(Await([&] { return form_->LabeledEdit16->Text() == count; })) << form_->Status(kCommPanel);
        break;
    }
    if (!form_->CheckBox3->Checked()) Click(*form_->CheckBox3);
    ASSERT_TRUE(form_->CheckBox3->Checked());
    form_->ListBox2->Items().Clear();
    Sim([&](sim::Instrument&) {
      l.set(sim_->faults());
      return 0;
    });
    Click(*form_->BitBtn19);
    ASSERT_TRUE(Await([&] { return !Reading(); }, 20000)) << form_->Status(kCommPanel);
    Sim([&](sim::Instrument&) {
      sim_->faults().clear();
      return 0;
    });
    const std::vector<std::string> lines = Lines(form_->ListBox2);
    const ListCoverage c = Coverage(lines);
    EXPECT_TRUE(c.in_order);
    EXPECT_EQ(c.next - 1, r.count);
    std::string gaps;
    for (const std::string& line : lines)
      if (line.find("缺失") != std::string::npos) gaps += line + " ";
    // A reading whose every record was lost before one was read has nothing to place its gap by
    // (the all-records reading does not know its records' days): it is named missing whole.
    const std::size_t unplaceable = c.rows == 0 && r.reading == LossyKind::kAll ? r.count : 0;
    EXPECT_EQ(c.missing, unplaceable) << gaps;
    EXPECT_EQ(form_->State().MissingRecordCount, static_cast<std::int64_t>(unplaceable));
    for (const std::string& line : lines) {
      unsigned n = 0;
      if (line.find("缺失") != std::string::npos || std::sscanf(line.c_str(), "(%u):", &n) != 1 || n < 1 || n > r.count)
        continue;
      const HistoryRecord h = Console(history[n - 1]);
      const auto number = static_cast<std::int32_t>(n);
      EXPECT_EQ(line, r.reading == LossyKind::kDay ? DayLine(number, h) : HistoryLine(number, h));
    }
  }
};

// A table of lossy lines (every n-th reply lost, bursts, a seeded random share) under the three
// continuous readings of 250 records: every reply the line loses took its records off the instrument
// all the same, and the re-reading brings every one of them back within its passes. The list holds
// every record of the reading, in order, each the instrument's own.
TEST_F(PtyLossyRecords, EveryRecordOfALossyLineIsReadAgain) {
  Connect();
  const auto history = SimHistory();
  std::vector<Loss> losses;
  AddPeriodicLoss(losses, "every 2nd reply", {false, true});
  AddPeriodicLoss(losses, "every 3rd reply", {false, false, true});
  AddPeriodicLoss(losses, "every 4th reply", {false, false, false, true});
  AddPeriodicLoss(losses, "every 5th reply", {false, false, false, false, true});
  AddPeriodicLoss(losses, "bursts of 2", Burst(2, 6));
  AddPeriodicLoss(losses, "bursts of 3", Burst(3, 8));
  for (const int percent : {10, 20, 30, 40}) {
    losses.push_back({"random " + std::to_string(percent) + "%", [percent](sim::FaultPlan& p) {
                        p.random(sim::Fault::no_answer(), percent / 100.0, static_cast<std::uint32_t>(percent));
                      }});
  }
  const LossyReading readings[] = {
      {"day", LossyKind::kDay, 144},
      {"range", LossyKind::kRange, 250},
      {"all unread", LossyKind::kAll, 250},
  };
  for (const auto& r : readings)
    for (const auto& l : losses) ASSERT_NO_FATAL_FAILURE(ReadOverLossyLine(r, l, history));
}

// Readings long enough that a pass of the re-reading takes more than five replies, on a line that loses
// under half its replies in bursts longer than the link's retries: every burst outlasts a request and
// its three retries. At a few phases of the bursts (phase 0 loses the 7th to 10th reply of every ten
// from the reading's first request on; the planning of the passes is tried at every phase without the
// simulator), every record comes back.
TEST_F(PtyLossyRecords, EveryRecordOfALongReadingOnABurstyLineIsReadAgain) {
  // 816 measurements every two minutes from 2024-05-04 00:00: 720 on the 4th, 96 on the 5th.
  SimulatorWindowTest::Connect(sim::generate_history({2024, 5, 4, 0, 0, 0}, 120, 816),
                               std::make_unique<RecordingReports>(&reports_));
  const auto history = SimHistory();
  std::vector<Loss> losses;
  AddPeriodicLoss(losses, "bursts of 4 in 10", Burst(4, 10), {0, 3, 6});
  AddPeriodicLoss(losses, "bursts of 5 in 11", Burst(5, 11), {0, 4, 8});
  const LossyReading readings[] = {
      {"day", LossyKind::kDay, 720},
      {"range", LossyKind::kRange, 816},
      {"all unread", LossyKind::kAll, 816},
  };
  for (const auto& r : readings)
    for (const auto& l : losses) ASSERT_NO_FATAL_FAILURE(ReadOverLossyLine(r, l, history));
}

}  // namespace
}  // namespace console::test
