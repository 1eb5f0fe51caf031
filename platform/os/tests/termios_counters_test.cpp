// The termios device's line events from the driver's counters, which a pseudo-terminal does not keep: the
// program defines its own ioctl, found before the C library's by every library it loads, which answers
// the counter and modem-wait requests for one pseudo-terminal from counters the test moves (all others
// go on to the C library), so each counter is seen landing on its own event.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/serial.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <mutex>

#include "platform/os/termios_serial.h"

namespace {

// The pseudo-terminal whose counters are played (0: none) and what the driver would hold.
std::atomic<dev_t> g_played_device{0};
std::mutex g_mutex;
std::condition_variable g_modem_changed;
serial_icounter_struct g_counters{};
int g_modem_wakes = 0;  // modem waits to end with a change

bool played(int fd) {
  struct stat st {};
  return g_played_device.load() != 0 && ::fstat(fd, &st) == 0 && st.st_rdev == g_played_device.load();
}

int real_ioctl(int fd, unsigned long request, void* arg) {
  using Ioctl = int (*)(int, unsigned long, ...);
  static const auto next = reinterpret_cast<Ioctl>(::dlsym(RTLD_NEXT, "ioctl"));
  return next(fd, request, arg);
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list args;
  va_start(args, request);
  if (request == TIOCMIWAIT) {
    const int mask = va_arg(args, int);
    va_end(args);
    if (!played(fd)) return real_ioctl(fd, request, reinterpret_cast<void*>(static_cast<std::intptr_t>(mask)));
    // A short wait that ends as a signal would: the device's monitor checks whether to stop and waits again.
    std::unique_lock<std::mutex> lock(g_mutex);
    if (g_modem_changed.wait_for(lock, std::chrono::milliseconds(5), [] { return g_modem_wakes > 0; })) {
      --g_modem_wakes;
      return 0;
    }
    errno = EINTR;
    return -1;
  }
  void* arg = va_arg(args, void*);
  va_end(args);
  if (request == TIOCGICOUNT && played(fd)) {
    std::lock_guard<std::mutex> lock(g_mutex);
    *static_cast<serial_icounter_struct*>(arg) = g_counters;
    return 0;
  }
  return real_ioctl(fd, request, arg);
}

namespace platform::os {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr Millis kRoundTrip{5000};  // an upper bound for a pty round trip, never reached when all is well

using Counter = int serial_icounter_struct::*;

// A pseudo-terminal whose counters start apart from zero, so that a device comparing with zero, or with a
// neighbouring counter, sees a change where there is none.
class PlayedPty : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    char name[256];
    ASSERT_EQ(::ttyname_r(slave_, name, sizeof name), 0);
    name_ = name;
    struct stat st {};
    ASSERT_EQ(::fstat(slave_, &st), 0);
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_counters = {};
      g_counters.buf_overrun = 3;
      g_counters.overrun = 5;
      g_counters.parity = 7;
      g_counters.frame = 11;
      g_counters.brk = 13;
      g_counters.dcd = 17;
      g_counters.rng = 19;
      g_counters.cts = 23;
      g_counters.dsr = 29;
      g_modem_wakes = 0;
    }
    g_played_device.store(st.st_rdev);
  }
  void TearDown() override {
    dev_.reset();
    g_played_device.store(0);
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }

  SerialDevice& open() {
    dev_ = TermiosSerialOpener().open(name_);
    return *dev_;
  }
  void bump(std::initializer_list<Counter> counters) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const Counter c : counters) ++(g_counters.*c);
  }
  void wake_modem_wait() {
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      ++g_modem_wakes;
    }
    g_modem_changed.notify_all();
  }
  void send_byte() { ASSERT_EQ(::write(master_, "x", 1), 1); }
  // The byte sent is read, so that the next wait finds nothing before the next one.
  void read_byte() {
    std::uint8_t b = 0;
    ASSERT_EQ(dev_->read({&b, 1}).count, 1u);
    EXPECT_EQ(b, 'x');
  }

  int master_ = -1;
  int slave_ = -1;
  std::string name_;
  std::unique_ptr<SerialDevice> dev_;
};

TEST_F(PlayedPty, EachErrorCounterLandsOnItsOwnEventOnceAsBytesArrive) {
  SerialDevice& dev = open();

  // Counters as they were at opening are no news.
  send_byte();
  EXPECT_EQ(dev.wait_read(nullptr, kRoundTrip), SerialWait::Ready);
  EXPECT_TRUE(dev.take_line_events().empty());
  read_byte();

  const struct {
    const char* what;
    std::initializer_list<Counter> counters;
    std::uint32_t errors;
  } cases[] = {
      {"input queue overflow", {&serial_icounter_struct::buf_overrun}, kLineErrorRxOverflow},
      {"overrun", {&serial_icounter_struct::overrun}, kLineErrorOverrun},
      {"parity", {&serial_icounter_struct::parity}, kLineErrorParity},
      {"frame", {&serial_icounter_struct::frame}, kLineErrorFrame},
      {"break", {&serial_icounter_struct::brk}, kLineErrorBreak},
      {"two at once",
       {&serial_icounter_struct::parity, &serial_icounter_struct::brk},
       kLineErrorParity | kLineErrorBreak},
      // Modem lines the device does not report, and sent or received counts, are no line errors.
      {"clear to send, data set ready, bytes counted",
       {&serial_icounter_struct::cts, &serial_icounter_struct::dsr, &serial_icounter_struct::tx,
        &serial_icounter_struct::rx},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bump(c.counters);
    send_byte();
    EXPECT_EQ(dev.wait_read(nullptr, kRoundTrip), c.errors ? SerialWait::LineEvent : SerialWait::Ready);
    const LineEvents events = dev.take_line_events();
    EXPECT_EQ(events.errors, c.errors);
    EXPECT_EQ(events.modem, 0u);
    // Noted once: the next byte without a new error is only data.
    EXPECT_EQ(dev.wait_read(nullptr, kRoundTrip), SerialWait::Ready);
    read_byte();
    EXPECT_TRUE(dev.take_line_events().empty());
  }
}

TEST_F(PlayedPty, CarrierAndRingChangesWakeAWaitingReaderWithTheirOwnEvents) {
  SerialDevice& dev = open();
  const struct {
    const char* what;
    std::initializer_list<Counter> counters;
    std::uint32_t modem;
  } cases[] = {
      {"carrier", {&serial_icounter_struct::dcd}, kModemCarrierChanged},
      {"ring", {&serial_icounter_struct::rng}, kModemRing},
      {"both", {&serial_icounter_struct::dcd, &serial_icounter_struct::rng}, kModemCarrierChanged | kModemRing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bump(c.counters);
    wake_modem_wait();
    EXPECT_EQ(dev.wait_read(nullptr, kRoundTrip), SerialWait::LineEvent);
    const LineEvents events = dev.take_line_events();
    EXPECT_EQ(events.modem, c.modem);
    EXPECT_EQ(events.errors, 0u);
  }
  // A wake with nothing changed (lines the device does not watch) reports nothing.
  bump({&serial_icounter_struct::cts});
  wake_modem_wait();
  EXPECT_EQ(dev.wait_read(nullptr, Millis{200}), SerialWait::Timeout);
  EXPECT_TRUE(dev.take_line_events().empty());
}

}  // namespace
}  // namespace platform::os
