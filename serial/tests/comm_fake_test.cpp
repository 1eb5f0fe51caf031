// The serial component against the in-memory device: opening and its errors, the settings and when they
// reach the line, how received bytes become blocks, the order of the notices, line errors and modem
// changes, and what a vanished or failing device leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/testing/time_factor.h"
#include "platform/os/fake_serial.h"
#include "platform/os/services.h"
#include "serial/tests/comm_test_support.h"

namespace serial::test {
namespace {

namespace os = platform::os;
using std::chrono::milliseconds;

class CommFake : public ::testing::Test {
protected:
  void SetUp() override {
    platform::win::reset_window_system();
    port_ = &opener_.add_port("ttyFAKE0");
    services_ = std::make_unique<os::ScopedServices>(os::Services{&opener_, nullptr, nullptr, nullptr, nullptr});
    comm_ = std::make_unique<TComm>(NotifyWindow());
    comm_->SetCommName("ttyFAKE0");
    rec_ = std::make_unique<Recorder>(*comm_);
  }
  void TearDown() override {
    rec_.reset();
    comm_.reset();
    services_.reset();
    platform::win::reset_window_system();
  }

  // Opens the port and waits for the write thread's first send-empty notice, so that both workers run.
  void open() {
    const int empties = rec_->count(Notice::Empty);
    comm_->OpenPort();
    ASSERT_TRUE(pump_until([&] { return rec_->count(Notice::Empty) > empties; }));
  }
  void push(const Bytes& b) { port_->push_input(b); }

  os::FakeSerialOpener opener_;
  os::FakeSerialPort* port_ = nullptr;
  std::unique_ptr<os::ScopedServices> services_;
  std::unique_ptr<TComm> comm_;
  std::unique_ptr<Recorder> rec_;
};

TEST_F(CommFake, OpenErrorsRaiseTheirTextsAndLeaveTheComponentClosed) {
  struct Case {
    const char* name;
    std::optional<os::SerialErrorKind> failure;
    const char* text;
  } cases[] = {
      {"ttyMISSING", std::nullopt, "Error opening serial port"},
      {"ttyFAKE0", os::SerialErrorKind::Busy, "Error opening serial port"},
      {"ttyFAKE0", os::SerialErrorKind::AccessDenied, "Error opening serial port"},
      {"ttyFAKE0", os::SerialErrorKind::NotSerial, "File handle is not a comm handle "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    comm_->SetCommName(c.name);
    if (c.failure) port_->fail_next_open(*c.failure);
    try {
      comm_->OpenPort();
      ADD_FAILURE() << "opened";
    } catch (const ECommsError& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
    EXPECT_EQ(comm_->GetComHandle(), 0u);
    EXPECT_FALSE(port_->is_open());
    EXPECT_FALSE(comm_->SendData("x", 1));
  }
  // The component stays usable.
  comm_->SetCommName("ttyFAKE0");
  open();
  EXPECT_NE(comm_->GetComHandle(), 0u);
}

TEST_F(CommFake, OpeningTwiceRaisesAndLeavesTheFirstPortWorking) {
  open();
  const std::uint32_t handle = comm_->GetComHandle();
  EXPECT_THROW(
      {
        try {
          comm_->OpenPort();
        } catch (const ECommsError& e) {
          EXPECT_STREQ(e.what(), "This serial port already opened");
          throw;
        }
      },
      ECommsError);
  EXPECT_EQ(comm_->GetComHandle(), handle);
  EXPECT_EQ(port_->open_count(), 1);
  ASSERT_TRUE(comm_->SendData("ab", 2));
  EXPECT_EQ(port_->wait_output(2, core::testing::Scaled(milliseconds(5000))), (Bytes{'a', 'b'}));
  push({1, 2, 3});
  ASSERT_TRUE(pump_until([&] { return rec_->received_bytes() == 3; }));
}

TEST_F(CommFake, OpeningPurgesThenAppliesTheSettings) {
  comm_->SetBaudRate(115200);
  comm_->SetByteSize(TByteSize::_7);
  comm_->SetParity(TParity::Mark);
  comm_->SetStopBits(TStopBits::_1_5);
  comm_->SetRtsControl(TRtsControl::RtsTransmissionAvailable);
  comm_->SetDtrControl(TDtrControl::DtrDisable);
  comm_->SetXonChar(0x21);
  open();
  const os::LineSettings s = port_->settings();
  EXPECT_EQ(s.baud_rate, 115200u);
  EXPECT_EQ(s.byte_size, 7);
  EXPECT_EQ(s.parity, os::Parity::Mark);
  EXPECT_EQ(s.stop_bits, os::StopBits::OneAndHalf);
  EXPECT_EQ(s.rts, os::RtsControl::Toggle);
  EXPECT_EQ(s.dtr, os::DtrControl::Disable);
  EXPECT_FALSE(port_->dtr());
  EXPECT_EQ(s.xon_char, 0x21);
  // The constructor's values that reach the line.
  EXPECT_TRUE(s.cts_flow);
  EXPECT_TRUE(s.dsr_flow);
  EXPECT_TRUE(s.tx_continue_on_xoff);
  ASSERT_FALSE(port_->purges().empty());
  EXPECT_EQ(port_->purges().front(), os::kPurgeTxAbort | os::kPurgeRxAbort | os::kPurgeTxClear | os::kPurgeRxClear);
}

TEST_F(CommFake, SettersReapplyOnlyChangedLineSettingsOfAnOpenPort) {
  open();
  // Each setting changes its own field of the line and no other: the settings are compared whole.
  using S = os::LineSettings;
  struct Case {
    const char* name;
    std::function<void()> set;
    bool reapplies;
    std::function<void(S&)> lands;
  } cases[] = {
      {"BaudRate", [&] { comm_->SetBaudRate(19200); }, true, [](S& s) { s.baud_rate = 19200; }},
      {"BaudRate same", [&] { comm_->SetBaudRate(19200); }, false, [](S&) {}},
      {"ParityCheck", [&] { comm_->SetParityCheck(true); }, true, [](S& s) { s.parity_check = true; }},
      {"Outx_CtsFlow", [&] { comm_->SetOutx_CtsFlow(false); }, true, [](S& s) { s.cts_flow = false; }},
      {"Outx_DsrFlow", [&] { comm_->SetOutx_DsrFlow(false); }, true, [](S& s) { s.dsr_flow = false; }},
      {"DtrControl", [&] { comm_->SetDtrControl(TDtrControl::DtrHandshake); }, true,
       [](S& s) { s.dtr = os::DtrControl::Handshake; }},
      {"DsrSensitivity", [&] { comm_->SetDsrSensitivity(true); }, true, [](S& s) { s.dsr_sensitivity = true; }},
      {"TxContinueOnXoff", [&] { comm_->SetTxContinueOnXoff(false); }, true,
       [](S& s) { s.tx_continue_on_xoff = false; }},
      {"Outx_XonXoffFlow", [&] { comm_->SetOutx_XonXoffFlow(true); }, true, [](S& s) { s.xon_xoff_out = true; }},
      {"Inx_XonXoffFlow", [&] { comm_->SetInx_XonXoffFlow(true); }, true, [](S& s) { s.xon_xoff_in = true; }},
      {"ReplaceWhenParityError", [&] { comm_->SetReplaceWhenParityError(true); }, true,
       [](S& s) { s.replace_parity_errors = true; }},
      {"IgnoreNullChar", [&] { comm_->SetIgnoreNullChar(true); }, true, [](S& s) { s.ignore_null = true; }},
      {"RtsControl", [&] { comm_->SetRtsControl(TRtsControl::RtsDisable); }, true,
       [](S& s) { s.rts = os::RtsControl::Disable; }},
      {"XonLimit", [&] { comm_->SetXonLimit(20); }, true, [](S& s) { s.xon_limit = 20; }},
      {"XoffLimit", [&] { comm_->SetXoffLimit(100); }, true, [](S& s) { s.xoff_limit = 100; }},
      {"ByteSize", [&] { comm_->SetByteSize(TByteSize::_7); }, true, [](S& s) { s.byte_size = 7; }},
      {"StopBits", [&] { comm_->SetStopBits(TStopBits::_2); }, true, [](S& s) { s.stop_bits = os::StopBits::Two; }},
      {"XonChar", [&] { comm_->SetXonChar(1); }, true, [](S& s) { s.xon_char = 1; }},
      {"XoffChar", [&] { comm_->SetXoffChar(2); }, true, [](S& s) { s.xoff_char = 2; }},
      {"ReplacedChar", [&] { comm_->SetReplacedChar('?'); }, true, [](S& s) { s.error_char = '?'; }},
      {"Parity (next open)", [&] { comm_->SetParity(TParity::Even); }, false, [](S&) {}},
      {"ReadIntervalTimeout", [&] { comm_->SetReadIntervalTimeout(100); }, false, [](S&) {}},
      {"WriteTotalTimeoutConstant", [&] { comm_->SetWriteTotalTimeoutConstant(5); }, false, [](S&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = port_->configure_count();
    S expected = port_->settings();
    c.lands(expected);
    c.set();
    EXPECT_EQ(port_->configure_count() - before, c.reapplies ? 1 : 0);
    EXPECT_TRUE(port_->settings() == expected);
  }
  const os::LineSettings s = port_->settings();
  EXPECT_EQ(s.baud_rate, 19200u);
  EXPECT_EQ(s.stop_bits, os::StopBits::Two);
  EXPECT_EQ(s.error_char, '?');
  EXPECT_EQ(s.xoff_limit, 100);
  EXPECT_TRUE(s.ignore_null);
  EXPECT_EQ(s.parity, os::Parity::None);  // Parity waits for the next open
  comm_->ClosePort();
  open();
  EXPECT_EQ(port_->settings().parity, os::Parity::Even);
}

TEST_F(CommFake, SettersOfAClosedPortOnlyStore) {
  comm_->SetBaudRate(4800);
  comm_->SetReadIntervalTimeout(55);
  EXPECT_EQ(port_->configure_count(), 0);
  EXPECT_EQ(comm_->GetBaudRate(), 4800u);
  EXPECT_EQ(comm_->GetReadIntervalTimeout(), 55u);
}

TEST_F(CommFake, SendDataRefusesEmptyBlocksAndClosedPorts) {
  EXPECT_FALSE(comm_->SendData("abc", 3));  // closed
  open();
  EXPECT_FALSE(comm_->SendData("abc", 0));
  ASSERT_TRUE(comm_->SendData("abc", 3));
  EXPECT_EQ(port_->wait_output(3, core::testing::Scaled(milliseconds(5000))), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(port_->take_output(), Bytes{});  // the empty block never went out
  comm_->ClosePort();
  EXPECT_FALSE(comm_->SendData("abc", 3));
  comm_->ClosePort();  // closing a closed component does nothing
  EXPECT_EQ(comm_->GetComHandle(), 0u);
}

TEST_F(CommFake, SeveralBurstsArriveAsSeveralTerminatedBlocksInOrder) {
  comm_->SetReadIntervalTimeout(5);
  open();
  const std::vector<Bytes> bursts = {pattern(1, 3), pattern(17, 5), pattern(300, 9), pattern(1024, 11)};
  for (std::size_t i = 0; i < bursts.size(); ++i) {
    push(bursts[i]);
    ASSERT_TRUE(pump_until([&] { return rec_->blocks().size() == i + 1; }));
  }
  EXPECT_EQ(rec_->blocks(), bursts);
  EXPECT_FALSE(rec_->unterminated);
  EXPECT_FALSE(rec_->wrong_sender);
  EXPECT_EQ(rec_->count(Notice::Hangup), 0);
}

TEST_F(CommFake, ABurstOverTheBlockSizeArrivesAsFullBlocksAndTheRest) {
  comm_->SetReadIntervalTimeout(50);
  open();
  const Bytes burst = pattern(3000);
  push(burst);
  ASSERT_TRUE(pump_until([&] { return rec_->received_bytes() == burst.size(); }));
  const auto blocks = rec_->blocks();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].size(), 1024u);
  EXPECT_EQ(blocks[1].size(), 1024u);
  EXPECT_EQ(blocks[2].size(), 952u);
  Bytes joined;
  for (const auto& b : blocks) joined.insert(joined.end(), b.begin(), b.end());
  EXPECT_EQ(joined, burst);
}

// The read interval is kept by the read thread: bytes that follow within it join the block.
TEST_F(CommFake, BytesWithinTheReadIntervalJoinOneBlock) {
  comm_->SetReadIntervalTimeout(60000);
  open();
  push(pattern(1000));
  // The reader has taken the first part and waits for the line to go quiet.
  ASSERT_TRUE(pump_until([&] { return port_->pending_input() == 0; }));
  push(pattern(24, 77));
  ASSERT_TRUE(pump_until([&] { return rec_->received_bytes() == 1024; }));
  ASSERT_EQ(rec_->blocks().size(), 1u);
  EXPECT_EQ(rec_->blocks()[0].size(), 1024u);
}

// Without a read interval a block gathers until it is full or the total read time-out passes. A read
// that times out with nothing is issued again instead of leaving the line unread.
TEST_F(CommFake, TheTotalReadTimeoutEndsAPartialBlockAndAnEmptyReadIsReissued) {
  comm_->SetReadIntervalTimeout(0);
  comm_->SetReadTotalTimeoutConstant(1);
  open();
  push(pattern(5));
  ASSERT_TRUE(pump_until([&] { return rec_->received_bytes() == 5; }));
  // The line's time-outs run on real time (the reader waits in poll); let several pass with nothing.
  std::this_thread::sleep_for(milliseconds(10));
  push(pattern(7));
  ASSERT_TRUE(pump_until([&] { return rec_->received_bytes() == 12; }));
  EXPECT_EQ(rec_->blocks().size(), 2u);
  EXPECT_EQ(rec_->count(Notice::Hangup), 0);
}

// The total read time-out is the multiplier per byte of a full block plus the constant, in milliseconds.
TEST_F(CommFake, TheTotalReadTimeoutIsTheMultiplierPerBlockByteAndTheConstant) {
  comm_->SetReadIntervalTimeout(0);
  comm_->SetReadTotalTimeoutMultiplier(60);  // a minute for a block: the two bursts join
  open();
  push(pattern(5));
  ASSERT_TRUE(pump_until([&] { return port_->pending_input() == 0; }));
  push(pattern(1019, 5));
  ASSERT_TRUE(pump_until([&] { return rec_->received_bytes() == 1024; }));
  EXPECT_EQ(rec_->blocks().size(), 1u);
  comm_->ClosePort();

  // A constant of 5 ms alone ends a partial block at once; read as a multiplier it would take five
  // seconds (the reads run on real time, so the bound is generous).
  rec_->notices.clear();
  comm_->SetReadTotalTimeoutMultiplier(0);
  comm_->SetReadTotalTimeoutConstant(5);
  open();
  push(pattern(3));
  EXPECT_TRUE(pump_until([&] { return rec_->received_bytes() == 3; }, milliseconds(2500)));
}

TEST_F(CommFake, ANewIntervalTakesEffectWhileOpen) {
  comm_->SetReadIntervalTimeout(60000);
  open();
  comm_->SetReadIntervalTimeout(kReadIntervalNone);  // take what is there
  // The block in progress still uses the old interval; the next ones the new.
  push(pattern(1024));
  ASSERT_TRUE(pump_until([&] { return rec_->received_bytes() == 1024; }));
  push(pattern(3));
  ASSERT_TRUE(pump_until([&] { return rec_->received_bytes() == 1027; }));
}

TEST_F(CommFake, ClosingDuringAPendingReadEndsQuietly) {
  comm_->SetReadIntervalTimeout(60000);
  open();
  comm_->ClosePort();  // the read waits for a first byte
  open();
  push(pattern(10));  // the read gathers a block that the interval keeps open
  ASSERT_TRUE(pump_until([&] { return port_->pending_input() == 0; }));
  const std::size_t before = port_->purges().size();
  comm_->ClosePort();
  pump();
  EXPECT_EQ(rec_->count(Notice::Hangup), 0);
  EXPECT_EQ(rec_->count(Notice::Data), 0);
  EXPECT_FALSE(port_->is_open());
  // The close purges each side and each worker purges its own on the way out (both workers see the one
  // close event, so the order of the four varies).
  const auto all = port_->purges();
  std::vector<unsigned> closing(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  const unsigned rx = os::kPurgeRxAbort | os::kPurgeRxClear;
  const unsigned tx = os::kPurgeTxAbort | os::kPurgeTxClear;
  std::sort(closing.begin(), closing.end());
  EXPECT_EQ(closing, (std::vector<unsigned>{tx, tx, rx, rx}));
}

TEST_F(CommFake, TwoQueuedBlocksGoOutInOrderWithOneEmptyNoticeAfterTheSecond) {
  open();
  EXPECT_EQ(rec_->trace(), "S");  // once at start
  port_->set_output_room(0);      // the first block waits in the write thread until both are queued
  ASSERT_TRUE(comm_->SendData("first", 5));
  ASSERT_TRUE(comm_->SendData("second", 6));
  port_->unlimit_output_room();
  const Bytes out = port_->wait_output(11, core::testing::Scaled(milliseconds(5000)));
  EXPECT_EQ(std::string(out.begin(), out.end()), "firstsecond");
  ASSERT_TRUE(pump_until([&] { return rec_->count(Notice::Empty) == 2; }));
  pump();
  EXPECT_EQ(rec_->trace(), "SS");
}

TEST_F(CommFake, LineErrorsAndModemChangesReachTheirEvents) {
  open();
  struct Case {
    bool error;
    std::uint32_t raise;
    std::uint32_t expect;
  } cases[] = {
      {true, os::kLineErrorParity | os::kLineErrorFrame, 0x0C},
      {true, os::kLineErrorOverrun, 0x02},
      {true, os::kLineErrorBreak | os::kLineErrorRxOverflow, 0x11},
      {false, os::kModemCarrierChanged, 8},
      {false, os::kModemRing, 4},
      {false, os::kModemCarrierChanged | os::kModemRing, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expect);
    rec_->notices.clear();
    if (c.error) port_->raise_line_errors(c.raise);
    else port_->raise_modem_change(c.raise);
    ASSERT_TRUE(pump_until([&] { return !rec_->notices.empty(); }));
    ASSERT_EQ(rec_->notices.size(), 1u);
    EXPECT_EQ(rec_->notices[0].kind, c.error ? Notice::Error : Notice::Modem);
    EXPECT_EQ(rec_->notices[0].value, c.expect);
  }
  // An error and a modem change close together both arrive.
  rec_->notices.clear();
  port_->raise_modem_change(os::kModemRing);
  port_->raise_line_errors(os::kLineErrorFrame);
  ASSERT_TRUE(pump_until([&] { return rec_->notices.size() == 2; }));
  EXPECT_EQ(rec_->count(Notice::Error), 1);
  EXPECT_EQ(rec_->count(Notice::Modem), 1);
  // The line goes on working.
  push(pattern(4));
  ASSERT_TRUE(pump_until([&] { return rec_->received_bytes() == 4; }));
  EXPECT_EQ(rec_->count(Notice::Hangup), 0);
}

TEST_F(CommFake, AVanishedDeviceEndsBothThreadsWithHangupsAndTheComponentReopens) {
  open();
  push(pattern(6));
  port_->hang_up();
  // The bytes that came before the hang-up are still delivered, then the notice.
  ASSERT_TRUE(pump_until([&] { return rec_->count(Notice::Hangup) == 1; }));
  EXPECT_EQ(rec_->received_bytes(), 6u);
  EXPECT_NE(comm_->GetComHandle(), 0u);  // open until closed
  // The write thread learns of it at its next write.
  EXPECT_TRUE(comm_->SendData("x", 1));
  ASSERT_TRUE(pump_until([&] { return rec_->count(Notice::Hangup) == 2; }));
  ASSERT_TRUE(pump_until([&] { return !comm_->SendData("y", 1); }));
  comm_->ClosePort();
  EXPECT_EQ(comm_->GetComHandle(), 0u);
  // The device comes back.
  opener_.remove_port("ttyFAKE0");
  port_ = &opener_.add_port("ttyFAKE0");
  rec_->notices.clear();
  open();
  push(pattern(2));
  ASSERT_TRUE(comm_->SendData("z", 1));
  EXPECT_EQ(port_->wait_output(1, core::testing::Scaled(milliseconds(5000))), (Bytes{'z'}));
  ASSERT_TRUE(pump_until([&] { return rec_->received_bytes() == 2; }));
  EXPECT_EQ(rec_->count(Notice::Hangup), 0);
}

// The console asks whether the device of an open port is still there when the system reports a
// device gone; a closed component has none.
TEST_F(CommFake, PortPresentFollowsTheDeviceOfTheOpenPort) {
  EXPECT_FALSE(comm_->PortPresent());
  open();
  EXPECT_TRUE(comm_->PortPresent());
  opener_.remove_port("ttyFAKE0");
  port_ = nullptr;
  EXPECT_FALSE(comm_->PortPresent());
  comm_->ClosePort();
  EXPECT_FALSE(comm_->PortPresent());
}

TEST_F(CommFake, WriteFailuresPostAHangupAndEndTheWriteThread) {
  struct Case {
    const char* name;
    std::function<void(os::FakeSerialPort&, TComm&)> arrange;
  } cases[] = {
      {"error", [](os::FakeSerialPort& p, TComm&) { p.fail_writes(os::IoStatus::Error); }},
      {"short write on time-out",
       [](os::FakeSerialPort& p, TComm& c) {
         c.SetWriteTotalTimeoutConstant(20);
         p.set_output_room(3);
       }},
      {"short write on the time-out per byte",
       [](os::FakeSerialPort& p, TComm& c) {
         c.SetWriteTotalTimeoutMultiplier(5);
         p.set_output_room(3);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rec_->notices.clear();
    open();
    c.arrange(*port_, *comm_);
    ASSERT_TRUE(comm_->SendData("abcdef", 6));
    ASSERT_TRUE(pump_until([&] { return rec_->count(Notice::Hangup) == 1; }));
    ASSERT_TRUE(pump_until([&] { return !comm_->SendData("y", 1); }));
    // The read side still works until the port is closed.
    push(pattern(3));
    ASSERT_TRUE(pump_until([&] { return rec_->received_bytes() == 3; }));
    comm_->ClosePort();
    port_->fail_writes(os::IoStatus::Ok);
    port_->unlimit_output_room();
    port_->take_output();
    comm_->SetWriteTotalTimeoutConstant(0);
    comm_->SetWriteTotalTimeoutMultiplier(0);
  }
}

// The total write time-out is the multiplier per byte of the block plus the constant: a device that
// takes a block of 100 bytes one byte every 5 ms (half a second) gets all of it and no hang-up when
// the limit is 50 ms a byte (past one byte's 50 ms, well inside the block's five seconds), with or
// without a constant, or a constant of two seconds alone; each limit scaled by the time factor.
TEST_F(CommFake, TheTotalWriteTimeoutIsTheMultiplierPerBlockByteAndTheConstant) {
  const auto scaled = [](int Ms) {
    return static_cast<std::uint32_t>(core::testing::Scaled(milliseconds(Ms)).count());
  };
  const struct { std::uint32_t multiplier, constant; } cases[] = {{scaled(50), 10}, {scaled(50), 0}, {0, scaled(2000)}};
  const Bytes block = pattern(100);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.multiplier) + " ms a byte, " + std::to_string(c.constant) + " ms");
    rec_->notices.clear();
    comm_->SetWriteTotalTimeoutMultiplier(c.multiplier);
    comm_->SetWriteTotalTimeoutConstant(c.constant);
    open();
    port_->set_output_room(0);
    ASSERT_TRUE(comm_->SendData(block.data(), static_cast<std::uint16_t>(block.size())));
    std::atomic<bool> stop{false};
    // The device, at its line's pace.
    std::thread device([&] {
      for (std::size_t i = 0; i < block.size() && !stop; ++i) {
        port_->give_output_room(1);
        std::this_thread::sleep_for(milliseconds(5));
      }
    });
    Bytes got;
    const bool ended = pump_until(
        [&] {
          const Bytes more = port_->take_output();
          got.insert(got.end(), more.begin(), more.end());
          return got.size() == block.size() || rec_->count(Notice::Hangup) > 0;
        },
        milliseconds(100) * block.size());
    stop = true;
    device.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(rec_->count(Notice::Hangup), 0);
    EXPECT_EQ(got, block);
    port_->unlimit_output_room();
    // The write side goes on.
    ASSERT_TRUE(comm_->SendData("z", 1));
    EXPECT_EQ(port_->wait_output(1, core::testing::Scaled(milliseconds(5000))), Bytes{'z'});
    comm_->ClosePort();
  }
}

// A device closed under a write ends the write side quietly: no hangup, and the block is not taken
// for sent (no empty notice follows it).
TEST_F(CommFake, AWriteTheDeviceClosesUnderIsNotTakenForSent) {
  open();
  ASSERT_TRUE(pump_until([&] { return rec_->count(Notice::Empty) == 1; }));  // once at start
  port_->fail_writes(os::IoStatus::Closed);
  ASSERT_TRUE(comm_->SendData("abc", 3));
  ASSERT_TRUE(pump_until([&] { return !comm_->SendData("y", 1); }));
  pump();
  EXPECT_EQ(rec_->count(Notice::Empty), 1);
  EXPECT_EQ(rec_->count(Notice::Hangup), 0);
  comm_->ClosePort();
  port_->fail_writes(os::IoStatus::Ok);
}

// A line event with none of the bits the component asks for is taken for a failed line.
TEST_F(CommFake, ALineEventWithNoKnownBitEndsTheReadSideWithAHangup) {
  open();
  port_->raise_modem_change(0x20);
  ASSERT_TRUE(pump_until([&] { return rec_->count(Notice::Hangup) == 1; }));
  EXPECT_EQ(rec_->count(Notice::Modem), 0);
  EXPECT_EQ(rec_->count(Notice::Error), 0);
}

TEST_F(CommFake, IgnoreNullCharDropsZeroBytes) {
  comm_->SetIgnoreNullChar(true);
  open();
  push({0, 'a', 0, 0, 'b', 0});
  ASSERT_TRUE(pump_until([&] { return rec_->received_bytes() == 2; }));
  EXPECT_EQ(rec_->blocks()[0], (Bytes{'a', 'b'}));
}

// The port is closed when the component goes, and blocks still queued for it are freed (the sanitizer
// build reports a leak otherwise).
TEST_F(CommFake, DestroyingAnOpenComponentClosesThePort) {
  open();
  push(pattern(100));
  ASSERT_TRUE(pump_until([&] { return port_->pending_input() == 0; }));
  ASSERT_TRUE(comm_->SendData("abc", 3));
  port_->wait_output(3, core::testing::Scaled(milliseconds(5000)));
  rec_.reset();
  comm_.reset();
  EXPECT_FALSE(port_->is_open());
  pump();
}

// Blocks that arrived before a close but were not yet delivered are dropped with the line: a port
// reopened at another speed must not take them for its own replies.
TEST_F(CommFake, ClosingDropsBlocksNotYetDelivered) {
  open();
  push(pattern(100));
  const auto deadline = std::chrono::steady_clock::now() + core::testing::Scaled(milliseconds(5000));
  platform::win::MSG m;
  while (!platform::win::PeekMessage(&m, nullptr, CommMsgReceived, CommMsgReceived, platform::win::PM_NOREMOVE) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  const std::size_t before = rec_->received_bytes();
  comm_->ClosePort();
  pump();
  EXPECT_EQ(rec_->received_bytes(), before);
  open();
  push(pattern(7));
  ASSERT_TRUE(pump_until([&] { return rec_->received_bytes() == before + 7; }));
}

TEST_F(CommFake, AHandlerThatRaisesStillFreesItsBlockAndTheNextBlockArrives) {
  open();
  int calls = 0;
  comm_->OnReceiveData = [&](TComm*, const void*, std::uint16_t) {
    if (++calls == 1) throw std::runtime_error("handler failed");
  };
  push(pattern(4));
  bool thrown = false;
  try {
    pump_until([&] { return calls == 1; });
  } catch (const std::runtime_error&) {
    thrown = true;
  }
  EXPECT_TRUE(thrown);
  push(pattern(4));
  ASSERT_TRUE(pump_until([&] { return calls == 2; }));
}

// The component needs no window: any notifier that queues the workers' notices and hands them over on
// the owning thread serves. This one keeps them in a list the test delivers from by hand.
class ListNotifier final : public TCommNotifier {
public:
  ~ListNotifier() override { DropQueued(); }
  void SetReceiver(TReceiver r) override { receiver = std::move(r); }
  bool Post(std::uint32_t msg, std::uintptr_t w, std::intptr_t l) override {
    const std::lock_guard<std::mutex> lock(mutex);
    if (msg == refused) return false;
    queued.push_back({msg, w, l});
    return true;
  }
  void DropQueued() override {
    const std::lock_guard<std::mutex> lock(mutex);
    for (const auto& n : queued) DiscardNotice(n.msg, n.l);
    queued.clear();
  }
  // Hands over the oldest notice of kind `msg` once it is queued (and every notice before it).
  bool DeliverUpTo(std::uint32_t msg) {
    const auto deadline = std::chrono::steady_clock::now() + core::testing::Scaled(milliseconds(5000));
    for (;;) {
      std::vector<Queued> now;
      {
        const std::lock_guard<std::mutex> lock(mutex);
        auto it = std::find_if(queued.begin(), queued.end(), [&](const Queued& n) { return n.msg == msg; });
        if (it != queued.end()) {
          now.assign(queued.begin(), it + 1);
          queued.erase(queued.begin(), it + 1);
        }
      }
      for (const auto& n : now) receiver(n.msg, n.w, n.l);
      if (!now.empty()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
  }

  struct Queued {
    std::uint32_t msg;
    std::uintptr_t w;
    std::intptr_t l;
  };
  std::mutex mutex;
  std::vector<Queued> queued;
  TReceiver receiver;
  std::uint32_t refused = 0;  // notices of this kind cannot be queued
};

TEST_F(CommFake, AnyNotifierCarriesTheNoticesWithoutAWindow) {
  auto owned = std::make_unique<ListNotifier>();
  ListNotifier& notifier = *owned;
  TComm comm(std::move(owned));
  comm.SetCommName("ttyFAKE0");
  Recorder rec(comm);
  comm.OpenPort();
  ASSERT_TRUE(notifier.DeliverUpTo(CommMsgSendEmpty));
  push(pattern(5));
  ASSERT_TRUE(notifier.DeliverUpTo(CommMsgReceived));
  EXPECT_EQ(rec.blocks(), std::vector<Bytes>{pattern(5)});
  EXPECT_FALSE(rec.unterminated);
  ASSERT_TRUE(comm.SendData("abc", 3));
  ASSERT_TRUE(notifier.DeliverUpTo(CommMsgSendEmpty));
  EXPECT_EQ(port_->take_output(), (Bytes{'a', 'b', 'c'}));
  comm.ClosePort();
}

// A notice that cannot be queued ends the worker that posted it, with a hang-up, and the worker purges
// its side of the line on the way out.
TEST_F(CommFake, ANoticeTheNotifierRefusesEndsItsWorkerWithAHangup) {
  const unsigned rx = os::kPurgeRxAbort | os::kPurgeRxClear;
  const unsigned tx = os::kPurgeTxAbort | os::kPurgeTxClear;
  struct Case {
    const char* name;
    std::uint32_t refused;
    std::function<void(os::FakeSerialPort&)> trigger;
    unsigned side;
  } cases[] = {
      {"data", CommMsgReceived, [](os::FakeSerialPort& p) { p.push_input(pattern(4)); }, rx},
      {"line error", CommMsgError, [](os::FakeSerialPort& p) { p.raise_line_errors(os::kLineErrorFrame); }, rx},
      {"modem change", CommMsgModem, [](os::FakeSerialPort& p) { p.raise_modem_change(os::kModemRing); }, rx},
      {"send empty", CommMsgSendEmpty, [](os::FakeSerialPort&) {}, tx},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto owned = std::make_unique<ListNotifier>();
    ListNotifier& notifier = *owned;
    notifier.refused = c.refused;
    TComm comm(std::move(owned));
    comm.SetCommName("ttyFAKE0");
    Recorder rec(comm);
    const std::size_t before = port_->purges().size();
    comm.OpenPort();
    c.trigger(*port_);
    ASSERT_TRUE(notifier.DeliverUpTo(CommMsgHangup));
    const auto deadline = std::chrono::steady_clock::now() + core::testing::Scaled(milliseconds(5000));
    auto purged = [&] {
      const auto all = port_->purges();
      return std::count(all.begin() + static_cast<std::ptrdiff_t>(before), all.end(), c.side) > 0;
    };
    while (!purged() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_TRUE(purged());
    comm.ClosePort();
  }
}

TEST(CommNotifyWindow, GoesWithItsWindow) {
  platform::win::reset_window_system();
  platform::win::HWND hwnd = nullptr;
  {
    TCommNotifyWindow notifier;
    hwnd = notifier.Handle();
    EXPECT_TRUE(platform::win::IsWindow(hwnd));
  }
  EXPECT_FALSE(platform::win::IsWindow(hwnd));
  platform::win::reset_window_system();
}

// A notice delivered while no component receives, or still queued when the notifier goes, is dropped
// with the block it carries (the sanitizer build reports the block as leaked otherwise).
TEST(CommNotifyWindow, NoticesItDropsFreeTheirBlocks) {
  for (const bool delivered : {true, false}) {
    SCOPED_TRACE(delivered ? "delivered without a receiver" : "queued when the notifier goes");
    platform::win::reset_window_system();
    {
      TCommNotifyWindow notifier;
      auto* block = new std::uint8_t[4]{1, 2, 3, 0};
      ASSERT_TRUE(notifier.Post(CommMsgReceived, 3, reinterpret_cast<std::intptr_t>(block)));
      if (delivered) pump();
    }
    platform::win::reset_window_system();
  }
}

TEST(CommNotifier, AComponentWithoutOneCannotBeMade) {
  try {
    TComm comm(nullptr);
    ADD_FAILURE() << "made without a notifier";
  } catch (const ECommsError& e) {
    EXPECT_STREQ(e.what(), "Unable to create the notification window");
  }
}

}  // namespace
}  // namespace serial::test
