// The termios serial device on pseudo-terminals: the test holds the master side and plays the peer.
#include "platform/os/termios_serial.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <numeric>
#include <thread>
#include <vector>

#include "core/testing/temp_dir.h"
#include "platform/os/custom_baud.h"

namespace platform::os {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr Millis kRoundTrip{5000};  // an upper bound for a pty round trip, never reached when all is well

// Writes blocks of Byte until the device's output queue takes no more (nobody reads the other end):
// the bytes it took.
std::size_t FillOutputQueue(SerialDevice& Dev, std::uint8_t Byte) {
  const Bytes chunk(4096, Byte);
  std::size_t queued = 0;
  for (;;) {
    const IoResult r = Dev.write(chunk);
    // Any status but Ok ends the filling. One other than WouldBlock is recorded as a non-fatal
    // failure and the count so far is still returned, so callers check HasFailure() before they
    // rely on it.
    if (r.status != IoStatus::Ok) {
      EXPECT_EQ(r.status, IoStatus::WouldBlock);
      return queued;
    }
    // A write may take only part of a chunk, so the bytes really taken are summed; callers later
    // expect exactly this many at the master.
    queued += r.count;
    // 64 << 20 is 67108864 bytes, or 16384 full chunks: a device that never reports a full queue
    // fails here instead of looping forever.
    if (queued >= std::size_t{64} << 20) {
      ADD_FAILURE() << "the queue never filled";
      return queued;
    }
  }
}

// Owns both ends of one pseudo-terminal. The slave descriptor stays open beside the device under
// test, so a test can read the terminal's settings through it, independently of what the device
// reports.
class Pty {
public:
  Pty() {
    // gtest's ASSERT macros cannot be used in a constructor, so a failure is thrown and ends the
    // test.
    if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    char name[256];
    ::ttyname_r(slave_, name, sizeof name);
    name_ = name;
  }
  ~Pty() {
    close_master();
    if (slave_ >= 0) ::close(slave_);
  }
  const std::string& name() const { return name_; }
  int master() const { return master_; }
  int slave() const { return slave_; }
  void close_master() {
    if (master_ >= 0) ::close(master_);
    // Marks the master as closed, so that the destructor does not close a descriptor number that
    // may since belong to something else.
    master_ = -1;
  }

  void write_master(const Bytes& b) const {
    std::size_t done = 0;
    while (done < b.size()) {
      const ssize_t n = ::write(master_, b.data() + done, b.size() - done);
      // Leaves only this function: the calling test runs on after a failed write, with the failure
      // recorded.
      ASSERT_GT(n, 0);
      done += static_cast<std::size_t>(n);
    }
  }
  // Reads exactly n bytes from the master, each wait bounded.
  Bytes read_master(std::size_t n) const {
    Bytes out;
    std::uint8_t buf[4096];
    while (out.size() < n) {
      pollfd p{master_, POLLIN, 0};
      // The bound holds for each wait, not for the whole read. On a timeout, error or end of file
      // the bytes read so far are returned, so callers compare size or content.
      if (::poll(&p, 1, static_cast<int>(kRoundTrip.count())) <= 0) break;
      // Asks for no more than is still missing, so later bytes stay queued for the next call: for
      // n = 5000, after a first read of 4096 the next asks for at most 904.
      const ssize_t r = ::read(master_, buf, std::min(sizeof buf, n - out.size()));
      if (r <= 0) break;
      out.insert(out.end(), buf, buf + r);
    }
    return out;
  }

private:
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
};

// Reads exactly n bytes from the device through its waits.
Bytes read_device(SerialDevice& dev, std::size_t n) {
  Bytes out;
  std::uint8_t buf[1024];
  while (out.size() < n) {
    // A timeout, line event, stop or abort ends the reading early; the short result then fails the
    // caller's comparison.
    if (dev.wait_read(nullptr, kRoundTrip) != SerialWait::Ready) break;
    const IoResult r = dev.read(buf);
    // Ready does not promise bytes: a read that finds none goes back to the wait and is not taken
    // for the end.
    if (r.status == IoStatus::WouldBlock) continue;
    if (r.status != IoStatus::Ok) break;
    out.insert(out.end(), buf, buf + r.count);
  }
  return out;
}

Bytes all_byte_values() {
  Bytes b(256);
  std::iota(b.begin(), b.end(), 0);
  return b;
}

std::size_t open_descriptor_count() {
  std::size_t n = 0;
  // The iterator's own directory descriptor is counted too, but equally in each call, so it
  // cancels out when two counts are compared.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(SerialPath, BareNamesLiveUnderDevAndPathsStayAsTheyAre) {
  EXPECT_EQ(serial_device_path("ttyUSB0"), "/dev/ttyUSB0");
  EXPECT_EQ(serial_device_path("/dev/pts/3"), "/dev/pts/3");
  EXPECT_EQ(serial_device_path("./link"), "./link");
}

TEST(TermiosSerial, BytesCrossUnchangedAtEveryConsoleRate) {
  Pty pty;
  TermiosSerialOpener opener;
  auto dev = opener.open(pty.name());
  const Bytes payload = all_byte_values();  // 0x00, 0x11, 0x13 and 0xFF among them
  // Linux termios has no B constant for 250000, so the rate is read back as a number through
  // get_baud. The device stays open throughout, so each rate is set on a line already in use.
  for (std::uint32_t rate : {9600u, 19200u, 115200u, 1000000u, 250000u}) {
    SCOPED_TRACE(rate);
    LineSettings s;
    s.baud_rate = rate;
    dev->configure(s);
    EXPECT_EQ(detail::get_baud(pty.slave()), rate);

    Event stop;
    const WriteOutcome w = write_all(*dev, payload, stop);
    EXPECT_EQ(w.status, WriteStatus::Complete);
    // The 256 bytes fit in the pty's buffers, so writing first and reading afterwards on one
    // thread does not block.
    EXPECT_EQ(pty.read_master(payload.size()), payload);

    pty.write_master(payload);
    EXPECT_EQ(read_device(*dev, payload.size()), payload);
  }
}

TEST(TermiosSerial, LineSettingsReachTheTerminal) {
  // The masks name the bits that must be set and those that must be clear after the conversion; a
  // bit in neither mask is not checked for that case.
  struct Case {
    const char* what;
    LineSettings settings;
    tcflag_t cflag_set, cflag_clear, iflag_set, iflag_clear;
  };
  // Starts from the default settings and applies f, so each case states only how it differs from
  // them.
  auto with = [](auto f) {
    LineSettings s;
    f(s);
    return s;
  };
  const Case cases[] = {
      {"8N1", LineSettings{}, CS8 | CLOCAL | CREAD, PARENB | CSTOPB | CRTSCTS, 0, IXON | IXOFF | INPCK},
      {"7E1", with([](LineSettings& s) {
         s.byte_size = 7;
         s.parity = Parity::Even;
         // Sending parity and checking it are separate settings: INPCK is expected here because of
         // this line, while the 5O2 case has parity without it and expects INPCK clear.
         s.parity_check = true;
       }),
       CS7 | PARENB, PARODD | CMSPAR, INPCK, 0},
      {"5O2", with([](LineSettings& s) {
         s.byte_size = 5;
         s.parity = Parity::Odd;
         s.stop_bits = StopBits::Two;
       }),
       CS5 | PARENB | PARODD | CSTOPB, CMSPAR, 0, INPCK},
      {"mark, 1.5 stop bits as 2", with([](LineSettings& s) {
         // With CMSPAR the parity bit is constant and PARODD picks its value: set for mark here,
         // clear in the space case below.
         s.parity = Parity::Mark;
         s.stop_bits = StopBits::OneAndHalf;
       }),
       PARENB | CMSPAR | PARODD | CSTOPB, 0, 0, 0},
      {"space", with([](LineSettings& s) { s.parity = Parity::Space; }), PARENB | CMSPAR, PARODD, 0, 0},
      {"RTS/CTS", with([](LineSettings& s) { s.cts_flow = true; }), CRTSCTS, 0, 0, 0},
      {"RTS handshake", with([](LineSettings& s) { s.rts = RtsControl::Handshake; }), CRTSCTS, 0, 0, 0},
      {"XON/XOFF", with([](LineSettings& s) { s.xon_xoff_out = s.xon_xoff_in = true; }), 0, CRTSCTS, IXON | IXOFF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts with the flags that raw mode must remove already set; from an all-zero struct the
    // checks for cleared bits would pass even if the conversion cleared nothing.
    termios t{};
    t.c_lflag = ECHO | ICANON | ISIG | IEXTEN;  // what a fresh terminal has
    t.c_iflag = IXON | ICRNL;
    t.c_oflag = OPOST;
    // Converted on a plain struct, not through a pty: the Linux pty driver forces eight data bits
    // without parity, which would hide the 7E1 and 5O2 cases.
    detail::to_termios(c.settings, t);
    // Compared with the whole mask, since a mere non-zero test would accept one bit of several:
    // 7E1 needs both CS7 and PARENB.
    EXPECT_EQ(t.c_cflag & c.cflag_set, c.cflag_set);
    EXPECT_EQ(t.c_cflag & c.cflag_clear, 0u);
    EXPECT_EQ(t.c_iflag & c.iflag_set, c.iflag_set);
    EXPECT_EQ(t.c_iflag & c.iflag_clear, 0u);
    // Raw whatever else: no echo, no line editing, no output processing, no signal characters.
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    // 17 and 19 are 0x11 and 0x13, the XON and XOFF characters; they must be in place even in the
    // cases without software flow control.
    EXPECT_EQ(t.c_cc[VSTART], 17);
    EXPECT_EQ(t.c_cc[VSTOP], 19);
  }
}

TEST(TermiosSerial, OpenedLineIsRawAndKeepsItsSettings) {
  Pty pty;
  auto dev = TermiosSerialOpener().open(pty.name());
  termios t{};
  // Both descriptors refer to the same terminal and share its one termios, so this shows what the
  // device really set.
  ASSERT_EQ(::tcgetattr(pty.slave(), &t), 0);
  EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(dev->settings(), LineSettings{});
  LineSettings s;
  s.xon_xoff_out = true;
  s.stop_bits = StopBits::Two;
  dev->configure(s);
  ASSERT_EQ(::tcgetattr(pty.slave(), &t), 0);
  EXPECT_TRUE(t.c_iflag & IXON);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_EQ(dev->settings(), s);
}

TEST(TermiosSerial, UnsupportedSettingsAreRefusedAndLeaveTheLineAlone) {
  Pty pty;
  auto dev = TermiosSerialOpener().open(pty.name());
  LineSettings good;
  good.baud_rate = 19200;
  dev->configure(good);
  // Each entry departs from the defaults in one field, so a refusal can only come from that field.
  for (auto bad : {LineSettings{.baud_rate = 300}, LineSettings{.baud_rate = 2000000}, LineSettings{.baud_rate = 0},
                   LineSettings{.byte_size = 4}, LineSettings{.byte_size = 9}}) {
    try {
      dev->configure(bad);
      ADD_FAILURE() << "accepted " << bad.baud_rate << " baud, " << int(bad.byte_size) << " bits";
    } catch (const SerialError& e) {
      EXPECT_EQ(e.kind(), SerialErrorKind::Unsupported);
      EXPECT_NE(std::string(e.what()).find("unsupported"), std::string::npos);
    }
    // settings() is the device's own record and get_baud the terminal's state; a refused configure
    // must leave both as the last good one set them.
    EXPECT_EQ(dev->settings(), good);
    EXPECT_EQ(detail::get_baud(pty.slave()), 19200u);
  }
}

class OpenErrors : public ::testing::Test {
protected:
  // Returns the kind of error that opening name throws. Another exception type is not caught and
  // fails the test.
  SerialErrorKind open_error(const std::string& name) {
    try {
      TermiosSerialOpener().open(name);
    } catch (const SerialError& e) {
      EXPECT_FALSE(std::string(e.what()).empty());
      return e.kind();
    }
    ADD_FAILURE() << name << " opened";
    // Only fills the return value; no test here expects Io, so the caller's comparison fails as
    // well.
    return SerialErrorKind::Io;
  }

  // Must stay declared before dir_, which is initialised from it: members are initialised in order
  // of declaration.
  const core::testing::TempDir scratch_{"thc_serial"};
  const fs::path dir_ = scratch_.path();
};

TEST_F(OpenErrors, EachBadNameGivesItsKindAndLeaksNothing) {
  std::ofstream(dir_ / "plain.txt") << "not a port";
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  // Taken after the files are made, so that only the failed opens below can change the count.
  const std::size_t before = open_descriptor_count();
  EXPECT_EQ(open_error((dir_ / "missing").string()), SerialErrorKind::NotFound);
  EXPECT_EQ(open_error("ttyTHCnoSuchPort"), SerialErrorKind::NotFound);
  EXPECT_EQ(open_error(""), SerialErrorKind::NotFound);
  EXPECT_EQ(open_error((dir_ / "plain.txt").string()), SerialErrorKind::NotSerial);
  // Nobody holds the other end of the fifo, so an opener that blocked for a peer would hang here
  // instead of reporting an error.
  EXPECT_EQ(open_error((dir_ / "fifo").string()), SerialErrorKind::NotSerial);
  EXPECT_EQ(open_error(dir_.string()), SerialErrorKind::NotSerial);
  EXPECT_EQ(open_error("/dev/null"), SerialErrorKind::NotSerial);  // a character device, not a terminal
  EXPECT_EQ(open_descriptor_count(), before);
}

TEST_F(OpenErrors, SecondOpenFailsEvenThroughALinkAndTheFirstKeepsWorking) {
  Pty pty;
  fs::create_symlink(pty.name(), dir_ / "ttyLINK");
  // The Pty's own slave descriptor is open already and this still succeeds: Busy comes from
  // another device's claim on the terminal, not from just any open descriptor.
  auto first = TermiosSerialOpener().open((dir_ / "ttyLINK").string());
  // The path is reported as it was given, not resolved through the link.
  EXPECT_EQ(first->path(), (dir_ / "ttyLINK").string());
  EXPECT_EQ(open_error(pty.name()), SerialErrorKind::Busy);
  EXPECT_EQ(open_error((dir_ / "ttyLINK").string()), SerialErrorKind::Busy);

  Event stop;
  const Bytes frame{0x01, 0x03, 0x00, 0x00, 0x00, 0x06, 0xC5, 0xC8};
  // Comes after the two refused opens, which must not have disturbed the first device's line.
  EXPECT_EQ(write_all(*first, frame, stop).status, WriteStatus::Complete);
  EXPECT_EQ(pty.read_master(frame.size()), frame);

  // Closed, the port opens again (the link drops and reopens on every retry).
  first.reset();
  auto again = TermiosSerialOpener().open(pty.name());
  EXPECT_TRUE(again->is_open());
}

TEST(TermiosSerial, StopWakesAWaitingReaderAtOnce) {
  Pty pty;
  auto dev = TermiosSerialOpener().open(pty.name());
  Event stop;
  auto waiter = std::async(std::launch::async, [&] { return dev->wait_read(&stop, kInfinite); });
  // May come before or after the waiter enters its wait; both must end in Stop, because the event
  // stays set, as the later waits on it show.
  stop.set();
  ASSERT_EQ(waiter.wait_for(kRoundTrip), std::future_status::ready);
  EXPECT_EQ(waiter.get(), SerialWait::Stop);
  // The stop wins even when data is waiting too.
  pty.write_master({0x55});
  EXPECT_EQ(dev->wait_read(&stop, Millis(0)), SerialWait::Stop);
  EXPECT_EQ(dev->wait_write(&stop, Millis(0)), SerialWait::Stop);
}

TEST(TermiosSerial, WaitsAndReadsWithoutDataDoNotBlock) {
  Pty pty;
  auto dev = TermiosSerialOpener().open(pty.name());
  Event stop;
  EXPECT_EQ(dev->wait_read(&stop, Millis(0)), SerialWait::Timeout);
  std::uint8_t buf[16];
  EXPECT_EQ(dev->read(buf).status, IoStatus::WouldBlock);
  EXPECT_EQ(dev->wait_write(&stop, Millis(0)), SerialWait::Ready);
}

TEST(TermiosSerial, ClosedPeerIsReportedOnBothSidesNotSpunOn) {
  Pty pty;
  auto dev = TermiosSerialOpener().open(pty.name());
  pty.write_master({0xAA, 0xBB});
  pty.close_master();
  // Bytes sent before the hang-up are still delivered, then the hang-up.
  std::uint8_t buf[16];
  ASSERT_EQ(dev->wait_read(nullptr, kRoundTrip), SerialWait::Ready);
  IoResult r = dev->read(buf);
  // The first read may already report the hang-up. If it gives the two bytes, the next wait must
  // be Ready again: a hang-up counts as ready, and the read then tells the cause.
  if (r.status == IoStatus::Ok) {
    EXPECT_EQ(r.count, 2u);
    ASSERT_EQ(dev->wait_read(nullptr, kRoundTrip), SerialWait::Ready);
    r = dev->read(buf);
  }
  EXPECT_EQ(r.status, IoStatus::Hangup);
  EXPECT_EQ(dev->write(Bytes{1, 2, 3}).status, IoStatus::Hangup);
  Event stop;
  // write_all must pass the hang-up on rather than keep waiting for room that will never come.
  EXPECT_EQ(write_all(*dev, Bytes{1, 2, 3}, stop).status, WriteStatus::Hangup);
}

TEST(TermiosSerial, CallsAfterCloseReportClosed) {
  Pty pty;
  auto dev = TermiosSerialOpener().open(pty.name());
  dev->close();
  EXPECT_FALSE(dev->is_open());
  std::uint8_t buf[4];
  EXPECT_EQ(dev->read(buf).status, IoStatus::Closed);
  EXPECT_EQ(dev->write(Bytes{1}).status, IoStatus::Closed);
  // A closed device is Ready at once even with an infinite timeout, so a loop that waits and then
  // reads learns of the close from the read instead of hanging.
  EXPECT_EQ(dev->wait_read(nullptr, kInfinite), SerialWait::Ready);
  EXPECT_THROW(dev->configure(LineSettings{}), SerialError);
  dev->close();  // twice is harmless
}

TEST(TermiosSerial, LargeWriteWaitsForRoomAndArrivesWhole) {
  Pty pty;
  auto dev = TermiosSerialOpener().open(pty.name());
  Bytes big(200000);
  // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, byte 256 is 1
  // and byte 4096 is 16, so a lost, repeated or swapped block shows in the comparison.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  // Has to run beside the write: the data outgrows the line's buffers, and write_all would
  // otherwise wait for room that nobody makes.
  auto reader = std::async(std::launch::async, [&] { return pty.read_master(big.size()); });
  Event stop;
  const WriteOutcome w = write_all(*dev, big, stop);
  EXPECT_EQ(w.status, WriteStatus::Complete);
  EXPECT_EQ(w.written, big.size());
  EXPECT_EQ(reader.get(), big);
}

TEST(TermiosSerial, StopEndsAWriteThatWaitsForRoom) {
  Pty pty;
  auto dev = TermiosSerialOpener().open(pty.name());
  // Fill the output queue while nobody reads the other end.
  std::size_t queued = FillOutputQueue(*dev, 0xA5);
  ASSERT_FALSE(HasFailure());
  // Room may still trickle in while the pty moves bytes to the other end, but never 1 MiB of it.
  const Bytes big(1 << 20, 0x5A);
  Event stop;
  auto writer = std::async(std::launch::async, [&] { return write_all(*dev, big, stop); });
  stop.set();
  ASSERT_EQ(writer.wait_for(kRoundTrip), std::future_status::ready);
  const WriteOutcome w = writer.get();
  EXPECT_EQ(w.status, WriteStatus::Stopped);
  EXPECT_LT(w.written, big.size());
  // Bytes taken before the stop are in the line too; without them the count expected at the master
  // would be too small.
  queued += w.written;
  // Once the peer reads, everything queued arrives and room comes back.
  const Bytes got = pty.read_master(queued);
  EXPECT_EQ(got.size(), queued);
  EXPECT_EQ(dev->wait_write(nullptr, kRoundTrip), SerialWait::Ready);
}

TEST(TermiosSerial, PurgeClearsQueuedInputAndAbortWakesOnlyAPendingWait) {
  Pty pty;
  auto dev = TermiosSerialOpener().open(pty.name());
  pty.write_master({1, 2, 3, 4});
  // Waits for the bytes to arrive, since the queue length checked below could otherwise still be
  // short.
  ASSERT_EQ(dev->wait_read(nullptr, kRoundTrip), SerialWait::Ready);
  // Clearing what is to be sent leaves what was received.
  dev->purge(kPurgeTxClear);
  EXPECT_EQ(dev->queue_status().input, 4u);
  dev->purge(kPurgeRxClear | kPurgeTxClear);
  std::uint8_t buf[8];
  EXPECT_EQ(dev->read(buf).status, IoStatus::WouldBlock);
  EXPECT_EQ(dev->queue_status().input, 0u);

  // An abort with no wait pending is not kept for the next wait.
  dev->purge(kPurgeRxAbort | kPurgeTxAbort);
  EXPECT_EQ(dev->wait_read(nullptr, Millis(0)), SerialWait::Timeout);

  std::atomic<bool> done{false};
  auto waiter = std::async(std::launch::async, [&] {
    // The timeout also ends the purge loop below should no abort arrive; the result is then
    // Timeout and the last check fails.
    const SerialWait w = dev->wait_read(nullptr, kRoundTrip);
    done = true;
    return w;
  });
  // The waiter may not have entered its wait yet; the abort reaches it once it has.
  while (!done) {
    // Repeated because an abort that finds no wait pending is dropped: a single early one would be
    // lost.
    dev->purge(kPurgeRxAbort);
    waiter.wait_for(Millis(1));
  }
  EXPECT_EQ(waiter.get(), SerialWait::Aborted);
}

// The other way round: clearing what was received leaves what waits to be sent, all of it.
TEST(TermiosSerial, PurgeOfReceivedBytesKeepsTheUnsentOnes) {
  Pty pty;
  auto dev = TermiosSerialOpener().open(pty.name());
  pty.write_master({1, 2, 3, 4});
  ASSERT_EQ(dev->wait_read(nullptr, kRoundTrip), SerialWait::Ready);
  // More than the other end's read buffer holds, so that some waits in the line while nobody reads.
  const std::size_t queued = FillOutputQueue(*dev, 0x3C);
  ASSERT_FALSE(HasFailure());
  dev->purge(kPurgeRxClear);
  EXPECT_EQ(dev->queue_status().input, 0u);
  // Had the purge dropped unsent bytes, read_master would run into its timeout and come back
  // short.
  EXPECT_EQ(pty.read_master(queued).size(), queued);
}

TEST(TermiosSerial, IgnoreNullDropsZeroBytes) {
  Pty pty;
  auto dev = TermiosSerialOpener().open(pty.name());
  LineSettings s;
  s.ignore_null = true;
  dev->configure(s);
  pty.write_master({0, 0x11, 0, 0, 0x13, 0});
  // Two of the six bytes are left, in their order; being XON and XOFF, they also show that these
  // pass as data while flow control is off.
  EXPECT_EQ(read_device(*dev, 2), (Bytes{0x11, 0x13}));
}

TEST(TermiosSerial, PtyHasNoModemLinesAndThatIsNoError) {
  Pty pty;
  auto dev = TermiosSerialOpener().open(pty.name());
  // A request for a line that the pty lacks still counts as success, so callers need no special
  // case for such ports.
  EXPECT_TRUE(dev->set_dtr(true));
  EXPECT_TRUE(dev->set_rts(false));
  LineSettings s;
  s.dtr = DtrControl::Disable;
  s.rts = RtsControl::Toggle;
  EXPECT_NO_THROW(dev->configure(s));
  EXPECT_TRUE(dev->setup_queues(2048, 1024));
  // An input queue of size zero is refused, whereas the sizes in the call before are accepted.
  EXPECT_FALSE(dev->setup_queues(0, 1024));
  pty.write_master({7});
  EXPECT_EQ(dev->wait_read(nullptr, kRoundTrip), SerialWait::Ready);  // data, not a line event
  EXPECT_TRUE(dev->take_line_events().empty());
}

}  // namespace
}  // namespace platform::os
