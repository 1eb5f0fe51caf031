// Link handling: the port list and its refresh, connecting by hand, the automatic port and baud
// scan, disconnecting, and the reply time-out with its three retries.
#include <initializer_list>

#include "console/form_helpers.h"
#include "console/main_form.h"
#include "core/clock.h"
#include "core/strings.h"
#include "platform/components/dialogs.h"
#include "platform/os/port_list.h"
#include "platform/os/services.h"
#include "platform/win/controls.h"
#include "platform/win/win.h"

namespace console {
namespace win = platform::win;
namespace {

struct BaudRow {
  std::uint32_t baud;
  std::uint8_t index;
  std::uint32_t read_interval_ms;
  std::uint32_t scan_step_ms;
};
constexpr BaudRow kBaudTable[] = {
    {1200, 0, 160, 1500}, {2400, 1, 100, 1400}, {4800, 2, 50, 1200},  {9600, 3, 30, 1000},
    {19200, 4, 10, 800},  {115200, 5, 5, 500},  {1000000, 6, 2, 200},
};

// A baud text as the port takes it: a non-negative integer.
std::uint32_t ConvertBaud(std::string_view text) {
  const std::int32_t v = ConvertInteger(text);
  if (v < 0) throw RangeError("baud rate: " + std::to_string(v) + " is negative");
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::vector<std::string> Tform1::ReadPortNames() { return platform::os::port_lister().list_ports(); }

bool Tform1::ReplacePortItems(const std::vector<std::string>& names) {
  auto& items = ComboBox6->Items();
  bool same = items.Count() == static_cast<int>(names.size());
  for (int i = 0; same && i < items.Count(); ++i) same = items.Get(i) == names[static_cast<std::size_t>(i)];
  // An unchanged list leaves the box alone: refilling it would move the caret of what the user is
  // typing.
  if (same) return false;
  // The combo box keeps its text, its caret and selection, and its selected item where the list still
  // has that many items.
  const std::string text = ComboBox6->Text();
  const int index = ComboBox6->ItemIndex();
  const bool has_edit = ComboBox6->HandleAllocated();
  win::DWORD sel_start = 0, sel_end = 0;
  if (has_edit)
    win::SendMessage(ComboBox6->Handle(), win::CB_GETEDITSEL, reinterpret_cast<win::WPARAM>(&sel_start),
                     reinterpret_cast<win::LPARAM>(&sel_end));
  items.BeginUpdate();
  items.Clear();
  for (const auto& n : names) items.Add(n);
  items.EndUpdate();
  if (index < items.Count()) ComboBox6->SetItemIndex(index);
  ComboBox6->SetText(text);
  if (has_edit)
    win::SendMessage(
        ComboBox6->Handle(), win::CB_SETEDITSEL, 0,
        static_cast<win::LPARAM>(win::MAKELONG(static_cast<win::WORD>(sel_start), static_cast<win::WORD>(sel_end))));
  return true;
}

bool Tform1::PortBoxFocused() {
  if (!ComboBox6->HandleAllocated()) return false;
  const win::HWND focus = win::GetFocus();
  return focus && (focus == ComboBox6->Handle() || win::IsChild(ComboBox6->Handle(), focus));
}

void Tform1::ApplyBaudTable(bool scan_step) {
  const std::uint32_t baud = Comm().GetBaudRate();
  for (const BaudRow& r : kBaudTable) {
    if (r.baud != baud) continue;
    state_.BaudIndex = r.index;
    Comm().SetReadIntervalTimeout(r.read_interval_ms);
    if (scan_step) scan_step_interval_ = r.scan_step_ms;
    return;
  }
}

void Tform1::ApplyLineFormat() {
  switch (ComboBox8->ItemIndex()) {
    case 0: Comm().SetParity(serial::TParity::None); break;
    case 1: Comm().SetParity(serial::TParity::Even); break;
    case 2: Comm().SetParity(serial::TParity::Odd); break;
    default: return;
  }
  Comm().SetByteSize(serial::TByteSize::_8);
  Comm().SetStopBits(serial::TStopBits::_1);
}

std::uint8_t Tform1::AddressFromEdit() { return ConvertDeviceAddress(LabeledEdit14->Text()); }

void Tform1::SendRaw(const Frame& frame) {
  // Every new request gets its full set of retries.
  state_.RetryCount = 0;
  SendFrame(state_, writer_, frame);
}

void Tform1::ResendRequest() {
  state_.RetryCount = 0;
  SendFrame(state_, writer_,
            std::span<const std::uint8_t>(state_.TxFrame.data(), static_cast<std::size_t>(state_.TxLength)));
}

void Tform1::EnableConnected() {
  for (pc::TControl* c : std::initializer_list<pc::TControl*>{
           BitBtn3,  BitBtn1,  BitBtn4,  BitBtn5,  BitBtn6,  BitBtn7,  BitBtn8,  BitBtn45,
           BitBtn41, BitBtn42, BitBtn43, BitBtn44, BitBtn33, BitBtn12, BitBtn23, BitBtn49,
           BitBtn37, BitBtn13, BitBtn17, BitBtn20, BitBtn21, BitBtn29}) {
    c->SetEnabled(true);
  }
  for (pc::TControl* c :
       std::initializer_list<pc::TControl*>{BitBtn2, BitBtn14, BitBtn18, ComboBox6, ComboBox7, ComboBox8})
    c->SetEnabled(false);
  ToolButton1->SetEnabled(false);
  CheckBox3->SetChecked(true);
  CheckBox3->SetEnabled(true);
  if (PageControl1->ActivePageIndex() != 2) {
    CheckBox10->SetChecked(true);
    CheckBox10->SetEnabled(true);
  }
  Timer3->SetEnabled(false);
  SetStatus(kPortPanel, "打开");
  EnableNavigation();
}

void Tform1::EnableNavigation() {
  // The work panels are reached with or without a link (the TF-card panel needs none at all); a
  // reading that ends with the link leaves them as they were before it began. Only a day-file
  // export that is running holds them.
  if (!tf_exporting_) Enable({BitBtn9, BitBtn10, BitBtn11, BitBtn22}, true);
}

void Tform1::DropLink() {
  BitBtn2->SetEnabled(true);
  for (pc::TControl* c : std::initializer_list<pc::TControl*>{
           BitBtn3,  BitBtn1,  BitBtn4,  BitBtn5,  BitBtn6,  BitBtn7,  BitBtn8,   BitBtn45,   BitBtn41,  BitBtn42,
           BitBtn43, BitBtn44, BitBtn33, BitBtn12, BitBtn23, BitBtn49, BitBtn37,  BitBtn13,   BitBtn14,  BitBtn15,
           BitBtn17, BitBtn18, BitBtn19, BitBtn20, BitBtn21, BitBtn29, CheckBox3, CheckBox10, CheckBox5, CheckBox11}) {
    c->SetEnabled(false);
  }
  for (pc::TBitBtn* b : std::initializer_list<pc::TBitBtn*>{BitBtn1, BitBtn15, BitBtn19}) b->SetCaption("读取");
  ToolButton1->SetEnabled(true);
  for (pc::TControl* c : std::initializer_list<pc::TControl*>{ComboBox6, ComboBox7, ComboBox8}) c->SetEnabled(true);
  PageControl1->SetEnabled(true);
  for (pc::TCheckBox* c : std::initializer_list<pc::TCheckBox*>{CheckBox3, CheckBox10, CheckBox5, CheckBox6})
    c->SetChecked(false);
  Timer1->SetEnabled(false);
  Timer2->SetEnabled(false);
  Timer6->SetEnabled(false);
  Timer3->SetEnabled(true);
  SetStatus(kPortPanel, "关闭");
  state_.Connected = false;
  state_.ContinuousRead = false;
  EnableNavigation();
}

void Tform1::Timer3Timer(pc::TObject*) {
  state_.PortNamesLatest = ReadPortNames();
  // While the user is in the port box the list waits for the next refresh after they leave it.
  if (!PortBoxFocused()) ReplacePortItems(*state_.PortNamesLatest);
  if (!PortBoxFocused() && state_.PortNamesLatest->size() != state_.PortNames.size()) {
    state_.PortNames = *state_.PortNamesLatest;
    ComboBox6->SetItemIndex(static_cast<int>(state_.PortNames.size()) - 1);
  }
  if (state_.Connected) Timer3->SetEnabled(false);
  else Timer3->SetInterval(3000);
}

void Tform1::BitBtn2Click(pc::TObject*) {
  state_.ScanBaudIndex = 0;
  const std::uint8_t address = AddressFromEdit();
  const std::uint32_t baud = ConvertBaud(ComboBox7->Text());
  state_.DeviceAddress = address;
  state_.PushRecordCount = 0;
  SetStatus(kCountsPanel, "记录条数:0");
  Comm().SetCommName(ComboBox6->Text());
  Comm().SetBaudRate(baud);
  ApplyBaudTable(false);
  ApplyLineFormat();
  try {
    Comm().OpenPort();
    EnableConnected();
    state_.Connected = true;
    // The probe asks whichever instrument is on the line for its address.
    state_.ReplyState = ReplyState::rsProbeManual;
    Timer1->SetEnabled(true);
    SendRaw(ProbeFrame());
    core::sleep_ms(100);
  } catch (const std::exception& e) {
    // What the system said goes on a second line, so that a mistyped path is told from a port in use.
    std::string text = "打开端口错误,可能已被打开";
    if (const auto* c = dynamic_cast<const serial::ECommsError*>(&e); c && !c->reason().empty())
      text += "\n" + c->reason();
    pc::MessageBox(text, kWindowTitle, win::MB_OK | win::MB_ICONERROR);
    SetStatus(kPortPanel, "关闭");
    state_.Connected = false;
    Timer3->SetEnabled(true);
  }
}

void Tform1::BitBtn3Click(pc::TObject*) {
  try {
    Comm().ClosePort();
    Timer1->SetEnabled(false);
    Timer6->SetEnabled(false);
    SetStatus(kPortPanel, "关闭");
    SetStatus(kModePanel, "");
    ToolButton1->SetEnabled(true);
    Timer2->SetEnabled(false);
    DropLink();
  } catch (const std::exception&) {
    pc::ShowMessage("关闭端口错误");
    SetStatus(kPortPanel, "error");
  }
}

void Tform1::ToolButton1Click(pc::TObject*) { PortScan(); }

void Tform1::PortScan() {
  Comm().ClosePort();
  ToolButton1->SetEnabled(false);
  BitBtn2->SetEnabled(false);
  state_.PortNamesLatest = ReadPortNames();
  ReplacePortItems(*state_.PortNamesLatest);
  if (state_.PortNamesLatest->size() != state_.PortNames.size() && !state_.PortNames.empty()) {
    state_.PortNames = *state_.PortNamesLatest;
    ComboBox6->SetItemIndex(static_cast<int>(state_.PortNames.size()) - 1);
  }
  if (ComboBox6->Items().Count() == 0) {
    ComboBox6->SetEnabled(true);
    ComboBox7->SetEnabled(true);
    SetStatus(kPortPanel, "关闭");
    Timer6->SetEnabled(false);
    ToolButton1->SetEnabled(true);
    BitBtn2->SetEnabled(true);
    SetStatus(kCommPanel, "检查失败");
    pc::ShowMessage("请连接设备，检查串口参数设置！");
    return;
  }
  // A first attempt with what the port group shows.
  try {
    Comm().SetCommName(ComboBox6->Text());
    Comm().SetBaudRate(ConvertBaud(ComboBox7->Text()));
    ApplyBaudTable(false);
    ApplyLineFormat();
    Comm().OpenPort();
    core::sleep_ms(100);
    SetStatus(kCommPanel, "读取中...");
    SetStatus(kPortPanel, "检测中");
    state_.ReplyState = ReplyState::rsProbeScan;
    SendRaw(ProbeFrame());
  } catch (const std::exception&) {
    // The steps try every port and baud rate anyway.
  }
  state_.ScanBaudIndex = 0;
  state_.ScanPortIndex = ComboBox6->Items().Count() - 1;
  ComboBox6->SetEnabled(false);
  ComboBox7->SetEnabled(false);
  if (LabeledEdit14->Text().empty()) LabeledEdit14->SetText("1");
  state_.DeviceAddress = AddressFromEdit();
  Timer6->SetInterval(1000);
  Timer6->SetEnabled(true);
}

void Tform1::ScanFailed() {
  SetStatus(kPortPanel, "关闭");
  Timer6->SetEnabled(false);
  ToolButton1->SetEnabled(true);
  BitBtn2->SetEnabled(true);
  SetStatus(kCommPanel, "检测失败");
  pc::ShowMessage("连接失败,请连接仪表,检查数据线是否接触好,详细请查看帮助文档. ");
  GroupBox3->SetVisible(true);
  ComboBox6->SetEnabled(true);
  ComboBox7->SetEnabled(true);
  state_.Connected = false;
  Timer3->SetEnabled(true);
}

void Tform1::ScanStepError() {
  pc::ShowMessage("关闭端口错误");
  SetStatus(kPortPanel, "error");
  Timer6->SetEnabled(false);
  ToolButton1->SetEnabled(true);
  BitBtn2->SetEnabled(true);
  SetStatus(kCommPanel, "检查失败");
  ComboBox6->SetEnabled(true);
  ComboBox7->SetEnabled(true);
}

void Tform1::Timer6Timer(pc::TObject*) {
  auto next_port = [this] {
    if (state_.ScanPortIndex > 0) {
      --state_.ScanPortIndex;
      state_.ScanBaudIndex = 0;  // the next port starts again at the first baud rate
      Timer6->SetInterval(100);
      Timer6->SetEnabled(true);
    } else {
      ScanFailed();
    }
  };
  try {
    Timer6->SetEnabled(false);
    Comm().ClosePort();
    if (state_.ScanBaudIndex >= ComboBox7->Items().Count()) {
      next_port();
      return;
    }
    ComboBox7->SetItemIndex(state_.ScanBaudIndex);
    ComboBox6->SetItemIndex(state_.ScanPortIndex);
    Comm().SetCommName(ComboBox6->Items().Get(state_.ScanPortIndex));
    Comm().SetBaudRate(ConvertBaud(ComboBox7->Items().Get(state_.ScanBaudIndex)));
    scan_step_interval_ = 1500;
    ApplyBaudTable(true);
    ApplyLineFormat();
    try {
      Comm().OpenPort();
    } catch (const serial::ECommsError&) {
      next_port();
      return;
    }
    SetStatus(kPortPanel, "检测中");
    state_.Connected = true;
    Timer3->SetEnabled(false);
    state_.ReplyState = ReplyState::rsProbeScan;
    Timer6->SetInterval(scan_step_interval_);
    Timer6->SetEnabled(true);
    core::sleep_ms(10);
    SendRaw(ProbeFrame());
    core::sleep_ms(10);
    SetStatus(kCommPanel, "正在检查...");
    ++state_.ScanBaudIndex;
  } catch (const std::exception&) {
    ScanStepError();
  }
}

void Tform1::LinkLost() {
  auto& s = state_;
  // What the reading under way keeps, asked before the controls go back to the disconnected state.
  const bool reading = s.ContinuousRead;
  const bool history = s.ReplyState == ReplyState::rsHistoryRecords || s.ReplyState == ReplyState::rsRangeRecords ||
                       s.ReplyState == ReplyState::rsDayRecords;
  const bool alarm = s.ReplyState == ReplyState::rsAlarmRecord;
  const ReadingReports kept = reading && (history || alarm) ? ReportsOfReading(alarm) : ReadingReports{};
  const std::string instrument_text = LabeledEdit14->Text();
  // Rows waiting behind a gap go to the report first, while its boxes still say which one it is.
  if (recovery_.holding && kept.any()) FlushHeldRows();
  recovery_ = RecordRecovery{};
  SetStatus(kCommPanel, "端口错误");
  SetStatus(kPortPanel, "关闭");
  Timer1->SetEnabled(false);
  Timer6->SetEnabled(false);
  ToolButton1->SetEnabled(true);
  Timer2->SetEnabled(false);
  DropLink();
  s.ReplyState = ReplyState::rsIdle;
  if (!kept.any()) {
    reports_->EmptyReportWorkbook();
    reports_->AbortPdfReport();
    if (reading) pc::MessageBox("与仪表的连接已断开，读取已停止。", kWindowTitle, win::MB_OK | win::MB_ICONERROR);
    return;
  }
  // The records already read are not lost with the link: the report is finished as at a normal end,
  // its last rows saying that it ends early and what it lacks, and the question names the file.
  const auto closing = CloseReadingReports(kept, ReadingEnd::LinkLost);
  if (!closing.save) return;
  if (kept.alarm_sheet) reports_->SaveAlarmSheet(instrument_text, true);
  else if (kept.workbook)
    reports_->FinishReportWorkbook(ConvertDeviceAddress(instrument_text), instrument_text, kHistoryLastFullRow, "",
                                   false);
  else reports_->EndPdfReport();
}

void Tform1::Timer1Timer(pc::TObject*) {
  // A pass of the re-reading that lost far more replies than it got ends.
  if (recovery_.active && RecoveryPassEndsOnLoss()) return;
  if (state_.RetryCount < 3) {
    Comm().ClosePort();
    core::sleep_ms(10);
    try {
      Comm().OpenPort();
    } catch (const std::exception&) {
      LinkLost();
      return;
    }
    core::sleep_ms(10);
    state_.RxAccumulatorCount = 0;
    ++state_.RetryCount;
    if (recovery_.active && recovery_.querying) {
      // A re-reading's range query whose acknowledgement was lost was most likely taken: the
      // reading goes on as if it had come (each reply says which records of the range it carries).
      // Asking again would put every read of a line that loses every other reply on a lost turn.
      RecoveryQueried();
      return;
    }
    SendFrame(state_, writer_,
              std::span<const std::uint8_t>(state_.TxFrame.data(), static_cast<std::size_t>(state_.TxLength)));
    Timer1->SetInterval(2000);
    return;
  }
  state_.RetryCount = 0;
  Timer1->SetEnabled(false);
  SetStatus(kCommPanel, "接收超时");
  if (recovery_.active) {
    // A burst of lost replies longer than the retries does not end the pass while it gets as many
    // replies as it loses: the next read takes the records after those the lost replies carried.
    if (recovery_.querying) RecoveryQueried();
    else RecoveryRead();
    return;
  }
  if (state_.ReplyState == ReplyState::rsClockCheck || state_.ReplyState == ReplyState::rsModelScan) {
    // The scan's chain lost its instrument; without this the window would be left with no way to
    // connect or disconnect.
    AbandonScanChain();
    SetStatus(kCommPanel, "接收超时");
    return;
  }
  if (state_.ContinuousRead) {
    // A continuous reading never gives up: the request counts as a failure and goes out again.
    ++state_.FailureCount;
    ShowReadStatistics();
    SetStatus(kCommPanel, "读取中...");
    SendFrame(state_, writer_,
              std::span<const std::uint8_t>(state_.TxFrame.data(), static_cast<std::size_t>(state_.TxLength)));
    Timer1->SetInterval(2000);
    Timer1->SetEnabled(true);
    state_.RxAccumulatorCount = 0;
  }
}

}  // namespace console
