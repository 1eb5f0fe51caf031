// Replies come from the line: any bytes, in any pieces, must be joined, checked and decoded without
// harm, whatever the console was waiting for. The main window is built afresh for every input, with a
// fake port, so that an input found here replays alone; it is not shown (the replies need no painting,
// and showing it would double what every input costs).
//
// Input: the reply state the console waits in (the low five bits of byte 0, an index into the states;
// bit 5 turns fast reading off, bit 6 gives the instrument 32-bit day counters), the device address
// (byte 1), then blocks as the port hands them over, each a length byte and that many bytes.
#include <stdlib.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "console/main_form.h"
#include "core/clock.h"
#include "platform/components/controls.h"
#include "platform/components/dialogs.h"
#include "platform/os/fake_serial.h"
#include "platform/os/port_list.h"
#include "platform/os/services.h"
#include "platform/os/shell.h"
#include "platform/win/controls.h"
#include "platform/win/display.h"
#include "platform/win/win.h"

namespace {

using console::ReplyState;
namespace pc = platform::components;

constexpr ReplyState kStates[] = {
    ReplyState::rsIdle,        ReplyState::rsMeasure,     ReplyState::rsParams,        ReplyState::rsClock,
    ReplyState::rsAlarmCounts, ReplyState::rsAlarmRecord, ReplyState::rsHistoryCounts, ReplyState::rsHistoryRecords,
    ReplyState::rsDayCounts,   ReplyState::rsDayRecords,  ReplyState::rsRangeCounts,   ReplyState::rsRangeRecords,
    ReplyState::rsProbeManual, ReplyState::rsProbeScan,   ReplyState::rsClockCheck,    ReplyState::rsModelManual,
    ReplyState::rsModelScan,
};

// The console connected to a fake port, as a user leaves it after pressing connect.
class Console {
public:
  Console() {
    platform::win::reset_window_system();
    platform::win::InitControls();
    clock_.set_wall(core::WallTime{} + std::chrono::seconds(1714979289));
    scoped_clock_ = std::make_unique<core::ScopedClock>(clock_);
    platform::os::Services doubles;
    doubles.serial = &opener_;
    doubles.ports = &ports_;
    doubles.shell = &shell_;
    services_ = std::make_unique<platform::os::ScopedServices>(doubles);
    // Every dialog a reply raises is closed by its cancel path.
    dialogs_ = std::make_unique<pc::DialogScript>();
    port_ = &opener_.add_port("fake0");
    ports_.set_ports({"fake0"});
    form_ = pc::Application().CreateForm<console::Tform1>([](console::Tform1& f) { f.Build(); });
    form_->N1->Click();
    form_->BitBtn2->Click();
    if (!form_->State().Connected) __builtin_trap();
  }
  ~Console() {
    pc::ResetApplication();
    dialogs_.reset();
    platform::win::reset_window_system();
    services_.reset();
    scoped_clock_.reset();
  }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void Run(const std::uint8_t* data, std::size_t size) {
    auto& s = form_->State();
    s.ReplyState = kStates[(data[0] & 0x1F) % std::size(kStates)];
    form_->CheckBox10->SetChecked((data[0] & 0x20) == 0);
    s.ExtendedCounters = (data[0] & 0x40) != 0;
    s.DeviceAddress = data[1];
    s.RxAccumulatorCount = 0;
    for (std::size_t pos = 2; pos < size;) {
      const std::size_t n = std::min<std::size_t>(data[pos], size - pos - 1);
      form_->Comm1ReceiveData(&form_->Comm(), data + pos + 1, static_cast<std::uint16_t>(n));
      pos += 1 + n;
      // A held piece always leaves room for the next block's bytes.
      if (s.RxAccumulatorCount < 0 || static_cast<std::size_t>(s.RxAccumulatorCount) >= console::kFrameCapacity ||
          s.RxLength < 0 || static_cast<std::size_t>(s.RxLength) > console::kFrameCapacity)
        __builtin_trap();
    }
    pc::Application().ProcessMessages();
    port_->take_output();
  }

private:
  core::VirtualClock clock_;
  std::unique_ptr<core::ScopedClock> scoped_clock_;
  platform::os::FakeSerialOpener opener_;
  platform::os::FixedPortLister ports_;
  platform::os::RecordingShell shell_;
  std::unique_ptr<platform::os::ScopedServices> services_;
  std::unique_ptr<pc::DialogScript> dialogs_;
  platform::os::FakeSerialPort* port_ = nullptr;
  console::Tform1* form_ = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const bool utc = [] {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    return true;
  }();
  (void)utc;
  Console console;
  console.Run(data, size);
  return 0;
}
