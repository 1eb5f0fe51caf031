// The decoders of the record replies: alarm and history counts, alarm records, all unread and range
// records (one or up to 100 per reply), the records of one day, and the next request of a continuous
// reading until nothing is left to read.
#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <limits>

#include "console/form_helpers.h"
#include "console/main_form.h"
#include "core/byte_io.h"
#include "core/strings.h"
#include "platform/components/dialogs.h"
#include "platform/win/win.h"

namespace console {
namespace {

namespace win = platform::win;

constexpr std::uint32_t kAlarmReadTimeout = 300;

// The number of the next record. A gap the instrument reports can carry the count to the largest
// number a report holds; the records after it keep that number instead of running over.
std::int32_t NextRecordNumber(std::int32_t number) {
  return number < std::numeric_limits<std::int32_t>::max() ? number + 1 : number;
}

}  // namespace

std::int64_t Tform1::EditNumber(const pc::TEdit* edit) {
  const std::string full = edit->Text();
  const std::string_view text = core::trim(full);
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size() ? v : 0;
}

std::int64_t Tform1::TakeRecordsLeft(RecordStream stream, std::int64_t received, std::int64_t left) {
  auto& s = state_;
  const std::int64_t missing = MissingBefore(s.LeftStream == stream ? s.RecordsLeft : -1, received, left);
  SetRecordsLeft(stream, left);
  s.MissingRecordCount += missing;
  return missing;
}

void Tform1::SetRecordsLeft(RecordStream stream, std::int64_t left) {
  state_.LeftStream = stream;
  state_.RecordsLeft = left;
}

void Tform1::AddHistoryGap(std::int64_t missing, bool to_reports) {
  auto& s = state_;
  const std::int64_t first = static_cast<std::int64_t>(s.RecordNumber) + 1;
  ListBox2->Items().Add(GapLine(first, missing));
  if (to_reports && HoldsGaps()) HoldGap(first, missing);
  else if (to_reports) ReportGap(first, missing);
  s.RecordNumber = static_cast<std::int32_t>(std::min<std::int64_t>(s.RecordNumber + missing, 0x7FFFFFFF));
}

void Tform1::ReportGap(std::int64_t first, std::int64_t count) {
  const auto first32 = static_cast<std::int32_t>(std::min<std::int64_t>(first, 0x7FFFFFFF));
  const auto count32 = static_cast<std::int32_t>(std::min<std::int64_t>(count, 0x7FFFFFFF));
  if (CheckBox6->Checked()) reports_->AddReportGap(first32, count32, kHistoryRowLimit, AddressFromEdit());
  if (CheckBox2->Checked()) reports_->AddPdfGap(first32, count32);
  NoteReportGap(first, count);
}

void Tform1::ShowGap(bool was_reading, std::int64_t missing_now) {
  if (state_.ContinuousRead) return;
  const std::int64_t shown = was_reading ? state_.MissingRecordCount : missing_now;
  if (shown > 0) SetStatus(kCommPanel, GapText(shown));
}

void Tform1::ShowAlarmCounts(unsigned& total, unsigned& unread) {
  const auto& f = state_.RxFrame;
  total = core::load_be16(&f[3]);
  unread = core::load_be16(&f[5]);
  LabeledEdit12->SetText(std::to_string(total));
  LabeledEdit13->SetText(std::to_string(unread));
}

void Tform1::AddToReports(const HistoryRecord& r, const std::string& time, std::int32_t number, bool hold) {
  if (hold) {
    NoteRecord(r, number);
    if (recovery_.holding) {
      recovery_.held.push_back(HeldRow{number, r, -1});
      return;
    }
  }
  if (CheckBox6->Checked()) {
    reports_->AddReportRow(number, r.degrees(), r.percent(), time, kHistoryRowLimit, AddressFromEdit());
  }
  if (CheckBox2->Checked()) reports_->AddPdfRow(number, r.degrees(), r.percent(), time);
}

Tform1::ReadingReports Tform1::ReportsOfReading(bool alarm) {
  if (alarm) return {false, false, CheckBox11->Checked()};
  return {CheckBox6->Checked(), CheckBox2->Checked(), false};
}

void Tform1::NoteReportGap(std::int64_t first, std::int64_t count) {
  std::string& gaps = state_.ReportGaps;
  gaps += (gaps.empty() ? "" : ",") + GapNumbers(first, count);
}

Tform1::ReportClosing Tform1::CloseReadingReports(const ReadingReports& reports, ReadingEnd end) {
  auto& s = state_;
  if (end != ReadingEnd::Complete && s.SuccessCount > 0 && s.RecordsLeft > 0) {
    // Cut short: the records the instrument still held for the reading are missing from its report
    // too. History records follow the last number read; alarm records are numbered down to 1.
    if (s.LeftStream == RecordStream::Alarm) NoteReportGap(1, s.RecordsLeft);
    else if (s.LeftStream != RecordStream::None)
      NoteReportGap(static_cast<std::int64_t>(s.RecordNumber) + 1, s.RecordsLeft);
    SetRecordsLeft(s.LeftStream, 0);
  }
  ShowReadStatistics();
  std::vector<std::string> rows;
  std::string notice;
  switch (end) {
    case ReadingEnd::Complete: break;
    case ReadingEnd::Stopped: notice = core::format("读取已停止。\n共读取%d条记录。", s.SuccessCount); break;
    case ReadingEnd::LinkLost:
      notice = core::format("与仪表的连接已断开，读取提前结束。\n共读取%d条记录。", s.SuccessCount);
      break;
    case ReadingEnd::Refused:
      notice = core::format("仪表拒绝了读取请求，读取提前结束。\n共读取%d条记录。", s.SuccessCount);
      break;
  }
  if (!s.ReportGaps.empty()) {
    rows.push_back("未能读取的记录:" + s.ReportGaps);
    notice += (notice.empty() ? "" : "\n") + MissingRecordsNotice(s.ReportGaps);
  }
  if (end == ReadingEnd::LinkLost)
    rows.push_back(core::format("读取提前结束(与仪表的连接已断开),本报表共%d条记录", s.SuccessCount));
  if (end == ReadingEnd::Refused)
    rows.push_back(core::format("读取提前结束(仪表拒绝了读取请求),本报表共%d条记录", s.SuccessCount));
  if (s.SuccessCount == 0 && reports.any()) {
    if (reports.workbook || reports.alarm_sheet) reports_->EmptyReportWorkbook();
    if (reports.pdf) reports_->AbortPdfReport();
    // A closing window has no user left to tell.
    if (!s.WindowClosing)
      pc::MessageBox((notice.empty() ? "" : notice + "\n") + "没有可保存的记录，未生成报表文件。", "提示",
                     win::MB_OK | win::MB_ICONINFORMATION);
    return ReportClosing{&s.ReportNotice, false};
  }
  const std::string instrument = LabeledEdit14->Text();
  for (const std::string& row : rows) {
    if (reports.alarm_sheet) reports_->AddAlarmRow(row, "", "");
    if (reports.workbook) reports_->AddReportNote(row, kHistoryRowLimit, ConvertDeviceAddress(instrument));
    if (reports.pdf) reports_->AddPdfNote(row);
  }
  s.ReportNotice = notice;
  return ReportClosing{&s.ReportNotice, true};
}

void Tform1::AlarmCountsReply() {
  if (!ReplyHolds(7)) return;
  unsigned total = 0, unread = 0;
  ShowAlarmCounts(total, unread);
  SetRecordsLeft(RecordStream::Alarm, unread);
  BitBtn14->SetEnabled(total > 0);
  if (unread >= 1 && total >= 1) {
    Enable({BitBtn15, CheckBox5}, true);
  } else {
    BitBtn15->SetEnabled(false);
    CheckBox5->SetChecked(false);
    CheckBox5->SetEnabled(false);
  }
}

void Tform1::AlarmRecordReply() {
  auto& s = state_;
  const auto& f = s.RxFrame;
  if (!ReplyHolds(6)) return;
  unsigned total = 0, unread = 0;
  ShowAlarmCounts(total, unread);
  // The record's fields lie at 7..16, before the CRC.
  const bool present = RecordsPresent(s.RxLength, 7, 1) == 1;
  const bool was_reading = s.ContinuousRead;
  // Alarm records are numbered by what is left unread: the missing ones come before this one.
  const std::int64_t missing = TakeRecordsLeft(RecordStream::Alarm, present ? 1 : 0, unread);
  if (missing > 0) {
    const std::int64_t first = static_cast<std::int64_t>(unread) + (present ? 2 : 1);
    ListBox1->Items().Add(GapLine(first, missing));
    if (CheckBox11->Checked()) {
      reports_->AddAlarmRow(GapText(missing), "", "");
      NoteReportGap(first, missing);
    }
    if (s.ContinuousRead) ShowReadStatistics();
  }
  if (present) {
    if (s.ContinuousRead) ++s.SuccessCount;
    const AlarmTexts texts = AlarmRecordTexts(f[9], f[10], static_cast<std::int16_t>(core::load_be16(&f[7])));
    const std::string time = RecordTimeText(f[11] + 2000, f[12], f[13], f[14], f[15], f[16]);
    if (s.ContinuousRead) {
      // The next request goes out before this record is listed.
      ShowReadStatistics();
      SetStatus(kCommPanel, "读取中...");
      ResendRequest();
      ScrollToEnd(ListBox1);
      Timer1->SetInterval(kAlarmReadTimeout);
      Timer1->SetEnabled(true);
    }
    ListBox1->Items().Add(AlarmLine(static_cast<std::int32_t>(unread) + 1, texts, time));
    if (CheckBox11->Checked()) reports_->AddAlarmRow(texts.type, texts.value, time);
  }
  if (unread >= 1) return ShowGap(was_reading, missing);
  BitBtn15->SetEnabled(false);
  if (!s.ContinuousRead) return ShowGap(was_reading, missing);
  // Nothing left: the continuous reading ends and its sheet is saved.
  EnableAll(CommandSet(), true);
  ToolButton1->SetEnabled(true);
  Enable({BitBtn13, BitBtn14}, true);
  BitBtn15->SetCaption("读取");
  s.ContinuousRead = false;
  Timer2->SetEnabled(false);
  if (CheckBox11->Checked()) {
    CheckBox11->SetEnabled(false);
    if (s.MissingRecordCount > 0) SetStatus(kCommPanel, GapText(s.MissingRecordCount));
    const auto closing = CloseReadingReports(ReportsOfReading(true), ReadingEnd::Complete);
    if (closing.save) reports_->SaveAlarmSheet(LabeledEdit14->Text(), true);
  }
  for (pc::TCheckBox* c : {CheckBox5, CheckBox11}) {
    c->SetChecked(false);
    c->SetEnabled(false);
  }
  ShowGap(was_reading, missing);
}

void Tform1::HistoryCountsReply() {
  auto& s = state_;
  if (!ReplyHolds(12)) return;
  const std::uint32_t total = LoadCount32(&s.RxFrame[3]), unread = LoadCount32(&s.RxFrame[7]);
  LabeledEdit15->SetText(std::to_string(total));
  LabeledEdit16->SetText(std::to_string(unread));
  s.RecordsToRead = ClampCount(unread);
  SetRecordsLeft(RecordStream::History, unread);
  if (unread > 0) {
    EnableAll(HistoryOptions(), true);
    BitBtn19->SetEnabled(true);
  } else {
    Enable({CheckBox3, CheckBox6, CheckBox2, BitBtn19}, false);
  }
  BitBtn18->SetEnabled(true);
}

void Tform1::RestoreAfterHistoryReading(bool range) {
  EnableAll(CommandSet(), true);
  if (range) Enable({BitBtn29, BitBtn20}, true);
  else Enable({BitBtn17, BitBtn18}, true);
  Enable({BitBtn19, CheckBox6, CheckBox2, CheckBox3, CheckBox10}, false);
  ToolButton1->SetEnabled(true);
  Enable({PageControl1, BitBtn12, BitBtn23, BitBtn49}, true);
}

void Tform1::EndHistoryReading(bool range) {
  auto& s = state_;
  RestoreAfterHistoryReading(range);
  const AtScopeEnd idle([&] {
    BitBtn19->SetCaption("读取");
    s.ContinuousRead = false;
    Timer2->SetEnabled(false);
    for (pc::TCheckBox* c : {CheckBox6, CheckBox2}) {
      c->SetChecked(false);
      c->SetEnabled(false);
    }
  });
  if (s.MissingRecordCount > 0) SetStatus(kCommPanel, GapText(s.MissingRecordCount));
  const auto closing = CloseReadingReports(ReportsOfReading(false), ReadingEnd::Complete);
  if (CheckBox6->Checked()) {
    CheckBox6->SetEnabled(false);
    if (closing.save)
      reports_->FinishReportWorkbook(AddressFromEdit(), LabeledEdit14->Text(), kHistoryLastFullRow,
                                     range ? "" : "读取中...", false);
  }
  if (CheckBox2->Checked()) {
    CheckBox2->SetEnabled(false);
    if (closing.save) reports_->EndPdfReport();
  }
}

void Tform1::SendNextRecordRead(bool range) {
  auto& s = state_;
  SetStatus(kCommPanel, "读取中...");
  s.DeviceAddress = AddressFromEdit();
  std::uint16_t quantity = 9;
  if (CheckBox10->Checked()) {
    s.FastReadBatch = FastReadBatch(s.RecordsToRead);
    quantity = RecordReadQuantity(s.FastReadBatch);
  }
  SendRaw(RecordReadFrame(s.DeviceAddress, range ? kRangeRegister : kHistoryRegister, quantity));
  if (range) ScrollToEnd(ListBox2);
  if (const auto timeout = ContinuousReadTimeout(s.BaudIndex)) Timer1->SetInterval(*timeout);
  Timer1->SetEnabled(true);
}

void Tform1::HistoryRecordsReply(bool range) {
  auto& s = state_;
  const auto& f = s.RxFrame;
  pc::TEdit* first_edit = range ? LabeledEdit25 : LabeledEdit15;
  pc::TEdit* second_edit = range ? LabeledEdit26 : LabeledEdit16;
  std::int64_t left = 0, missing = 0;
  const bool was_reading = s.ContinuousRead;
  if (s.RxLength > 11) {
    SetStatus(kCommPanel, "正常");
    const std::uint32_t first = LoadCount32(&f[3]), second = LoadCount32(&f[7]);
    first_edit->SetText(std::to_string(first));
    second_edit->SetText(range ? LastRecordRead(first, second) : std::to_string(second));
    s.RecordsToRead = ClampCount(second);
    left = second;
    // A fast reply carries the records its request asked for, as far as the reply really holds them.
    const bool fast = CheckBox10->Checked();
    const std::int32_t records = s.RxLength >= 21 ? RecordsPresent(s.RxLength, 11, fast ? s.FastReadBatch : 1) : 0;
    missing = TakeRecordsLeft(range ? RecordStream::Range : RecordStream::History, records, second);
    if (missing > 0) AddHistoryGap(missing, true);
    if (s.RxLength >= 21) {
      for (std::int32_t i = 0; i < records; ++i) {
        const HistoryRecord r = DecodeHistoryRecord(&f[11 + kHistoryRecordSize * static_cast<std::size_t>(i)]);
        s.RecordNumber = NextRecordNumber(s.RecordNumber);
        ListBox2->Items().Add(HistoryLine(s.RecordNumber, r));
        const std::string time = RecordTimeText(r);
        AddToReports(r, time, s.RecordNumber, HoldsGaps());
        ++s.SuccessCount;
      }
      // A reply whose records were all lost still tells where the reading stands.
      if (records > 0 || missing > 0) NoteReadNumber(first, second);
      if (!fast && records > 0) ScrollToEnd(ListBox2);
      ShowReadStatistics();
      if (left < 1) {
        ScrollToEnd(ListBox2);
        if (s.ContinuousRead) {
          // Nothing left: records lost on the way are read again, then the reading ends and its
          // report is saved.
          if (StartRecovery(range ? RecordReading::kRange : RecordReading::kAll)) return;
          EndHistoryReading(range);
        }
      }
    }
    if (s.ContinuousRead) SendNextRecordRead(range);
  } else {
    // Too short for its counts: no next request; the last counts tell whether anything is left.
    left = range ? s.RecordsToRead : EditNumber(second_edit);
  }
  if (CheckBox3->Checked()) ShowReadStatistics();
  if (left >= 1) {
    SetStatus(kCommPanel, "正常");
  } else if (CheckBox3->Checked()) {
    RestoreAfterHistoryReading(range);
    BitBtn19->SetCaption("读取");
    s.ContinuousRead = false;
    Timer2->SetEnabled(false);
  }
  ShowGap(was_reading, missing);
}

void Tform1::DayCountsReply() {
  auto& s = state_;
  const auto& f = s.RxFrame;
  if (!ReplyHolds(7)) return;
  const std::uint32_t count = s.ExtendedCounters ? LoadCount32(&f[3]) : core::load_be16(&f[3]);
  const std::uint32_t position = s.ExtendedCounters ? LoadCount32(&f[7]) : core::load_be16(&f[5]);
  LabeledEdit17->SetText(std::to_string(count));
  LabeledEdit18->SetText(LastRecordRead(count, position));
  SetRecordsLeft(RecordStream::Day, position);
  if (count != 0 && position != 0) {
    Enable({CheckBox3, CheckBox6, CheckBox2, BitBtn19, PageControl1}, true);
    return;
  }
  Enable({CheckBox6, CheckBox2, CheckBox3, BitBtn19}, false);
  if (s.ContinuousRead) {
    if (CheckBox6->Checked()) Enable({CheckBox6, CheckBox2}, false);
    BitBtn19->SetCaption("读取");
    s.ContinuousRead = false;
    Timer2->SetEnabled(false);
  }
}

void Tform1::EndDayReading(bool reports) {
  auto& s = state_;
  // The next request went out before this reply was read; its answer, which may come while a
  // question below is up, must find the reading over (or it would end it and save its reports again).
  s.ContinuousRead = false;
  Timer2->SetEnabled(false);
  ToolButton1->SetEnabled(true);
  PageControl1->SetEnabled(true);
  const AtScopeEnd idle([&] {
    Enable({BitBtn12, BitBtn23, BitBtn49}, true);
    EnableAll(CommandSet(), true);
    BitBtn21->SetEnabled(true);
    Enable({CheckBox6, CheckBox2}, false);
    CheckBox2->SetChecked(false);
    Enable({CheckBox3, BitBtn19}, false);
    BitBtn19->SetCaption("读取");
  });
  if (reports) {
    if (s.MissingRecordCount > 0) SetStatus(kCommPanel, GapText(s.MissingRecordCount));
    const auto closing = CloseReadingReports(ReportsOfReading(false), ReadingEnd::Complete);
    if (closing.save && CheckBox6->Checked())
      reports_->FinishReportWorkbook(AddressFromEdit(), LabeledEdit14->Text(), kHistoryLastFullRow, "", false);
    if (closing.save && CheckBox2->Checked()) reports_->EndPdfReport();
  }
}

void Tform1::DayRecordsReply() {
  auto& s = state_;
  const auto& f = s.RxFrame;
  const bool wide = s.ExtendedCounters;
  if (!ReplyHolds(wide ? 9 : 7)) return;
  const std::uint32_t count = wide ? LoadCount32(&f[3]) : core::load_be16(&f[3]);
  const std::uint32_t position = wide ? LoadCount32(&f[7]) : core::load_be16(&f[5]);
  LabeledEdit17->SetText(std::to_string(count));
  LabeledEdit18->SetText(LastRecordRead(count, position));
  const std::int32_t at = wide ? 11 : 7;
  const bool present = RecordsPresent(s.RxLength, at, 1) == 1;
  const bool was_reading = s.ContinuousRead;
  const std::int64_t missing = TakeRecordsLeft(RecordStream::Day, present ? 1 : 0, position);
  // Only a running reading has begun reports; a late answer after its end adds to none.
  if (missing > 0) AddHistoryGap(missing, was_reading && CheckBox3->Checked());
  if (present) {
    const HistoryRecord r = DecodeHistoryRecord(&f[static_cast<std::size_t>(at)]);
    s.RecordNumber = NextRecordNumber(s.RecordNumber);
    ListBox2->Items().Add(DayLine(s.RecordNumber, r));
    NoteReadNumber(count, position);
    if (CheckBox3->Checked()) {
      ++s.SuccessCount;
      const std::string time = RecordTimeText(r);
      if (was_reading) AddToReports(r, time, s.RecordNumber, HoldsGaps());
      if (s.ContinuousRead && recovery_.holding) {
        // A reply was lost and the instrument moved on past its record. Asked one a request, every
        // further lost reply would cost a time-out: the rest of the day is read with the lost records,
        // many a request, through the range reading.
        if (count != 0 && position != 0) {
          s.MissingRecordCount += position;
          SetRecordsLeft(RecordStream::Day, 0);
          AddHistoryGap(position, true);
        }
        if (StartRecovery(RecordReading::kDay)) return;
      }
      if (s.ContinuousRead) {
        // The instrument moves its read position on by itself: the same request again.
        ShowReadStatistics();
        SetStatus(kCommPanel, "读取中...");
        ResendRequest();
        ScrollToEnd(ListBox2);
        if (const auto timeout = ContinuousReadTimeout(s.BaudIndex)) Timer1->SetInterval(*timeout);
        Timer1->SetEnabled(true);
      }
    }
  }
  if (count != 0 && position != 0) return ShowGap(was_reading, missing);
  // The day is read (or holds nothing), whether the reading was continuous or not.
  EndDayReading(was_reading);
  ShowGap(was_reading, missing);
}

void Tform1::RangeCountsReply() {
  auto& s = state_;
  if (!ReplyHolds(11)) return;
  const std::uint32_t count = LoadCount32(&s.RxFrame[3]), position = LoadCount32(&s.RxFrame[7]);
  LabeledEdit25->SetText(std::to_string(count));
  LabeledEdit26->SetText(LastRecordRead(count, position));
  s.RecordsToRead = ClampCount(position);
  SetRecordsLeft(RecordStream::Range, position);
  if (count >= 1 && position >= 1) {
    Enable({CheckBox3, CheckBox10, CheckBox6, CheckBox2, BitBtn19, BitBtn20, PageControl1}, true);
    return;
  }
  Enable({CheckBox6, CheckBox2, CheckBox3, BitBtn19}, false);
  if (s.ContinuousRead) {
    if (CheckBox6->Checked()) Enable({CheckBox6, CheckBox2, CheckBox10}, false);
    BitBtn19->SetCaption("读取");
    s.ContinuousRead = false;
    Timer2->SetEnabled(false);
  }
}

}  // namespace console
