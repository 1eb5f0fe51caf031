// The command catalogue: each handler shows its progress text, builds its frame (a bad entry stops
// it there, before anything is sent or flagged) and runs the request sequence.
#include <string>

#include <initializer_list>

#include "console/main_form.h"
#include "core/clock.h"
#include "platform/components/dialogs.h"

namespace console {
namespace {

// Keep n at zero or above: a negative value would turn into a huge size in the cast, and the
// string constructor would throw. The prompts pass 1 to 39.
std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

const std::string kClearPrompt =
    "请输入清除密码,默认密码:5817" + Blanks(12) + "\n\r" + "清除完成后请校准时间!" + Blanks(39);
// The levels listed here must stay in step with what ConvertEnergyLevel accepts and with the fixed
// levels 0 and 4 that BitBtn23Click and BitBtn12Click send.
const std::string kEnergyPrompt = "请输入节能等级0~4,0最耗电,4最省电" + Blanks(1) + "\n\r" + "0:实时显示,实时采集;" +
                                  Blanks(13) + "\n\r" + "1:实时显示,10秒采集一次;" + Blanks(13) + "\n\r" +
                                  "2:实时显示,30秒采集一次;" + Blanks(12) + "\n\r" + "3:实时显示,60秒采集一次;" +
                                  Blanks(12) + "\n\r" + "4:休眠模式.(屏幕休眠，正常记录)" + Blanks(19);
constexpr const char* kClearPassword = "5817";

}  // namespace

// Dereferences timer1_, so that pointer must be set before a handler can run. The frame argument
// is built before this call starts, which is why a throwing frame builder leaves state_ untouched.
void Tform1::Send(Command command, const Frame& frame) { SendRequest(state_, writer_, *timer1_, command, frame); }

// Entry k of the result belongs to kParameterFields[k], so the order of that table is the order
// ConvertParameterBlock receives. A control that is missing, or is neither a combo box nor an
// edit, leaves its entry at the default values.
std::array<ParameterInput, kParamCount> Tform1::ParameterInputs() {
  std::array<ParameterInput, kParamCount> in{};
  for (std::size_t k = 0; k < kParamCount; ++k) {
    pc::TComponent* c = FindComponent(kParameterFields[k].control);
    // A null from FindComponent passes through both casts as null, so no separate check is needed.
    if (auto* combo = dynamic_cast<pc::TComboBox*>(c)) {
      in[k].text = combo->Text();
      in[k].item_index = combo->ItemIndex();
      in[k].item_count = combo->Items().Count();
    } else if (auto* edit = dynamic_cast<pc::TEdit*>(c)) {
      in[k].text = edit->Text();
    }
  }
  return in;
}

void Tform1::BitBtn1Click(pc::TObject*) {
  if (state_.ContinuousRead) {
    // The button stops a running reading instead.
    BitBtn1->SetCaption("读取");
    // BitBtn6Click tests the same flag, so clearing it here makes the next click on either button
    // send a request instead of stopping one.
    state_.ContinuousRead = false;
    Timer1->SetEnabled(false);
    // A button that gets disabled for the length of a continuous reading has to be in this list,
    // or it stays disabled after the stop.
    for (pc::TControl* c : std::initializer_list<pc::TControl*>{
             BitBtn4, BitBtn5, BitBtn6, BitBtn7, BitBtn8, BitBtn41, BitBtn42, BitBtn43, BitBtn44, BitBtn45, BitBtn9,
             BitBtn11, BitBtn22, BitBtn10, BitBtn33, BitBtn37, BitBtn3}) {
      c->SetEnabled(true);
    }
    return;
  }
  SetStatus(kCommPanel, "读取中...");
  Send(Command::LiveRead, LiveReadFrame(AddressFromEdit()));
  // Runs only once Send has returned, so an address that fails to convert leaves the old counts on
  // show.
  SetStatus(kCountsPanel, "");
}

void Tform1::BitBtn4Click(pc::TObject*) {
  SetStatus(kCommPanel, "读取中...");
  Send(Command::ParameterRead, ParameterReadFrame(AddressFromEdit()));
}

void Tform1::BitBtn5Click(pc::TObject*) {
  SetStatus(kCommPanel, "设置中...");
  // The address is converted before the parameters, so when both are bad it is the address that
  // gets reported.
  const std::uint8_t address = AddressFromEdit();
  const auto values = ConvertParameterBlock(ParameterInputs());
  Send(Command::ParameterSave, ParameterSaveFrame(address, values));
}

// Works as a toggle on ContinuousRead like BitBtn1Click, but its stop branch halts both timers and
// leaves the enabled state of the other buttons alone.
void Tform1::BitBtn6Click(pc::TObject*) {
  if (state_.ContinuousRead) {
    BitBtn6->SetCaption("读取");
    state_.ContinuousRead = false;
    Timer2->SetEnabled(false);
    Timer1->SetEnabled(false);
    return;
  }
  SetStatus(kCommPanel, "读取中...");
  Send(Command::ClockRead, ClockReadFrame(AddressFromEdit()));
  SetStatus(kCountsPanel, "");
}

void Tform1::BitBtn7Click(pc::TObject*) {
  SetStatus(kCommPanel, "读取中...");
  Send(Command::StartTimeRead, StartTimeReadFrame(AddressFromEdit()));
  SetStatus(kCountsPanel, "");
}

void Tform1::BitBtn8Click(pc::TObject*) {
  SetStatus(kCommPanel, "设置中...");
  const std::uint8_t address = AddressFromEdit();
  // The clock is read once, so the frame and the edits below hold the same second. Reading it
  // after the address keeps the time as fresh as possible when it is sent.
  const core::LocalTime now = core::local_now();
  const ClockFields t{now.year, now.month, now.day, now.hour, now.minute, now.second};
  Send(Command::ClockSet, ClockSetFrame(address, t));
  // The edits show what was sent.
  const int fields[] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
  // Same order as fields, and the order in which BitBtn45Click reads the edits back. The numbers
  // get no leading zeros: 09:05 shows as 9 and 5.
  pc::TEdit* edits[] = {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6};
  for (int i = 0; i < 6; ++i) edits[i]->SetText(std::to_string(fields[i]));
}

// Takes the time from the edits, not from the system clock. BitBtn8Click overwrites those edits,
// so after a clock setting this sends that moment unless the user types another.
void Tform1::BitBtn45Click(pc::TObject*) {
  SetStatus(kCommPanel, "设置中...");
  const std::uint8_t address = AddressFromEdit();
  const ClockFields t =
      ConvertClockEdits({Edit1->Text(), Edit2->Text(), Edit3->Text(), Edit4->Text(), Edit5->Text(), Edit6->Text()});
  Send(Command::StartTimeSet, StartTimeSetFrame(address, t));
}

void Tform1::BitBtn41Click(pc::TObject*) {
  SetStatus(kCommPanel, "正在设置...");
  // The command and the boolean state the same choice twice, here and in the three handlers below,
  // and must be changed together.
  Send(Command::RecordingOn, RecordingFrame(AddressFromEdit(), true));
}
void Tform1::BitBtn42Click(pc::TObject*) {
  SetStatus(kCommPanel, "正在设置...");
  Send(Command::RecordingOff, RecordingFrame(AddressFromEdit(), false));
}
void Tform1::BitBtn43Click(pc::TObject*) {
  SetStatus(kCommPanel, "正在设置...");
  Send(Command::AlarmOn, AlarmOutputFrame(AddressFromEdit(), true));
}
void Tform1::BitBtn44Click(pc::TObject*) {
  SetStatus(kCommPanel, "正在设置...");
  Send(Command::AlarmOff, AlarmOutputFrame(AddressFromEdit(), false));
}

void Tform1::BitBtn33Click(pc::TObject*) {
  // A wrong password (or a cancelled box) does nothing and says nothing.
  if (pc::InputBox("清除记录", kClearPrompt, "") != kClearPassword) return;
  SetStatus(kCommPanel, "正在清除...");
  // The address is converted only after the password matched, so a bad address surfaces after the
  // box has closed.
  Send(Command::ClearRecords, ClearRecordsFrame(AddressFromEdit()));
}

void Tform1::BitBtn12Click(pc::TObject*) {
  SetStatus(kCommPanel, "正在设置...");
  // Sends the same frame as BitBtn49Click would for level 4, but under its own command value.
  Send(Command::SleepMode, EnergyFrame(AddressFromEdit(), 4));
}
void Tform1::BitBtn23Click(pc::TObject*) {
  SetStatus(kCommPanel, "正在设置...");
  Send(Command::LiveDisplay, EnergyFrame(AddressFromEdit(), 0));
}

void Tform1::BitBtn49Click(pc::TObject*) {
  const std::string text = pc::InputBox("节能等级设置  ", kEnergyPrompt, "");
  std::int32_t level = 0;
  try {
    // A false result ends the handler silently, while RangeError brings up the message box; other
    // exceptions pass through to the caller. Converting before the progress text is set means an
    // entry of 5 leaves kCommPanel as it was.
    if (!ConvertEnergyLevel(text, level)) return;
  } catch (const RangeError&) {
    // Levels outside 0..4 are refused before anything is sent.
    pc::ShowMessage("数值超范围");
    return;
  }
  SetStatus(kCommPanel, "正在设置...");
  Send(Command::EnergyLevel, EnergyFrame(AddressFromEdit(), level));
}

void Tform1::BitBtn37Click(pc::TObject*) {
  SetStatus(kCommPanel, "读取中...");
  // The probe frame takes no address, so this works whatever the address edit holds.
  Send(Command::Probe, ProbeFrame());
}

}  // namespace console
