// Closing the main window during a continuous reading of the range and day pages: the reading is
// stopped as 停止 stops it on each page, so the records read reach the workbook that is saved. The
// history page and the alarm reading are closed in the record window tests.
#include "console/tests/window_fixture.h"

namespace console::test {
namespace {

// A reply of the range page (the two 32-bit counts) or of the day page (the 16-bit count and
// position), carrying one record, 20.0 °C and 50.0 % at 2024-03-05 10:00:00.
Bytes ClosingReply(bool Day, std::uint32_t Count, std::uint32_t Position) {
  Bytes b = {1, 3, 0};
  for (int shift = Day ? 8 : 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(Count >> shift));
  for (int shift = Day ? 8 : 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(Position >> shift));
  b.insert(b.end(), {0, 200, 1, 244, 24, 3, 5, 10, 0, 0});
  b[2] = static_cast<std::uint8_t>(b.size() - 3);
  return WithCrc(b);
}

class ClosingWindow : public FakeLineWindowTest {
protected:
  void SetUp() override {
    FakeLineWindowTest::SetUp();
    StartConnected("1", &reports_);
  }
  std::vector<std::string> reports_;
};

TEST_F(ClosingWindow, ClosingDuringARangeOrDayReadingSavesItsWorkbook) {
  auto& s = form_->State();
  form_->DateTimePicker1->SetDate(2024, 3, 5);
  form_->DateTimePicker2->SetDate(2024, 3, 1);
  form_->DateTimePicker3->SetDate(2024, 3, 5);
  const std::string row = "AddReportRow 1 20.0 50.0 2024-03-05 10:00:00 32000 1";
  // The nine records the instrument still held are named in the report's last row.
  const std::string unread = "AddReportNote 未能读取的记录:2-10 32000 1";
  struct Case {
    int page;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {1, {"LayoutReportSheet 0 温湿度历史记录报表", row, unread, "FinishReportWorkbook 1 1 32028 正在保存..."}},
      {2, {"LayoutReportSheet 0 温湿度历史记录报表", row, unread, "FinishReportWorkbook 1 1 32028 "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    reports_.clear();
    ASSERT_NO_FATAL_FAILURE(StartTenRecordReading(c.page, form_->CheckBox6));
    // One record of ten, and the next request goes out.
    Feed(ClosingReply(c.page == 2, 10, 9));
    Output(8);
    form_->Close();
    EXPECT_FALSE(s.ContinuousRead);
    EXPECT_EQ(s.ReplyState, ReplyState::rsIdle);
    EXPECT_EQ(reports_, c.log);
  }
}

}  // namespace
}  // namespace console::test
