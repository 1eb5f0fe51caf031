// instrument-sim: plays one temperature and humidity instrument on a pseudo-terminal.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "tools/instrument-sim/seed_file.h"
#include "tools/instrument-sim/simulator.h"
#include "tools/instrument-sim/tf_card.h"

namespace {

// The defaults and ranges quoted in this text are plain words. The working values stand in Options
// and in the number() calls of parse, so a changed default or bound has to be changed in both
// places.
const char kHelp[] = R"(Usage: instrument-sim [options]

Plays one temperature and humidity instrument on a pseudo-terminal. It prints the path of its port
("port: /dev/pts/N") and serves requests until it is stopped with Ctrl-C. Point the console (or any
other program) at that path, or at the link given with --link, and connect.

The instrument answers only while the other side has set the port to the instrument's baud rate, so a
program that scans baud rates finds it at the right one. (A pty keeps no parity: --parity only sets
the instrument's parity register.)

Line:
  --address N        line address, 1..247 (default 1); the probe to 255 is always answered
  --baud R           9600, 19200, 115200 or 1000000 (default 9600)
  --parity P         N, E or O (default N)
  --link PATH        also make PATH a symbolic link to the port (removed on exit)
  --pace             send at the speed of the line: bytes x 10 / baud
  --verbose          print every frame in hex on stderr
  --saturate-byte-count
                     put 255 into the byte count of replies longer than 255 bytes (fast reads)
                     instead of the length's low byte

Instrument:
  --model M          model byte (default 0x14: temperature and humidity, series 4, 32-bit day
                     counts, interval in seconds); series 1..3 count days in 16 bits
  --options B        option bits (default 0x08)
  --firmware V       firmware version (default 12)
  --seed FILE        set the instrument up from FILE (statements: address, baud, parity, model,
                     sensor, param, clock-offset, history, alarm, generate-history,
                     generate-alarms, history-unread, alarm-unread; see seed_file.h and
                     tools/instrument-sim/example.seed); the other options override it
  --history N        without --seed: N history records, one a minute up to now (default 1440)
  --alarms N         without --seed: N alarm records (default 16)
  --unread N         history records that count as unread (default: all)
  --clock-offset S   instrument clock minus PC clock in seconds (360: the console offers to set it)
  --no-logging       do not log a new record at each recording interval while running

Reports the instrument pushes (the console acknowledges them):
  --push-live S      push the live values every S seconds
  --push-records S   push the newest records every S seconds

Faults, for trying the console's error handling (FAULT as below):
  --fault FAULT      apply to replies; with --fault-every N to every N-th reply only
    split:2,5[:GAP]  send the reply in pieces of 2, 5 and the rest bytes, GAP ms apart (50)
    delay:MS         send the reply MS ms late
    crc              corrupt the reply's CRC
    short[:KEEP]     cut the reply to KEEP bytes (default: all but the last three)
    foreign:ADDR     reply from address ADDR
    silent           do not reply
    exception:CODE   an exception reply with CODE (1 function, 2 register, 3 no data, ...)
    stray:F          send an unasked acknowledgement of function 5, 15 or 47 before the reply

TF card:
  --tf-card DIR      write the history as day files to DIR/THdb<address>/YYYYMMDD.hhw and exit

  --help             show this text
)";

// A signal handler may do very little, so it only sets this flag, whose type is one a handler can
// write. The serving loop in main tests it once per pass, finishes the pass it is in, and then
// prints the statistics.
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

// What the command line asked for. An std::optional without a value means the option was not
// given, which lets main leave the seed's setting alone. The plain numbers use values that parse
// refuses as input: unread is -1 when not given, since 0 is a real request, and a push period of 0
// means no pushing, since parse accepts 1 or more.
struct Options {
  std::optional<int> address;
  std::optional<int> baud;
  std::optional<char> parity;
  std::string link;
  bool pace = false;
  bool verbose = false;
  bool saturate = false;
  std::optional<int> model;
  std::optional<int> options;
  std::optional<int> firmware;
  std::string seed;
  long history = 1440;
  long alarms = 16;
  long unread = -1;
  std::optional<long> clock_offset;
  bool logging = true;
  long push_live = 0;
  long push_records = 0;
  std::vector<instrument_sim::Fault> faults;
  long fault_every = 1;
  std::string tf_card;
};

// Base 0 lets strtol read the prefix, so "0x14" gives 20, "20" gives 20 and "010" is octal and
// gives 8. Both bounds are inclusive.
long number(const std::string& option, const std::string& text, long lo, long hi) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 0);
  // Empty text needs its own test: strtol would return 0 with end already at the terminator, which
  // looks like a valid zero. The test of *end refuses trailing characters, as in "12x".
  if (text.empty() || *end != '\0' || v < lo || v > hi) {
    throw std::invalid_argument(option + " wants a number from " + std::to_string(lo) + " to " + std::to_string(hi));
  }
  return v;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument and moves i onto it, so the loop's own ++i then lands on the
    // following option. A branch may call it only once. The argument is taken whatever it looks
    // like, which lets "--clock-offset -60" work but also makes "--link --pace" a link named
    // "--pace".
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
      return argv[++i];
    };
    // Exits at once, so later arguments are never examined, while a bad option before it has
    // already thrown.
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      std::exit(0);
    } else if (a == "--address") {
      o.address = static_cast<int>(number(a, value(), 1, 247));
    } else if (a == "--baud") {
      // This bound is only a coarse one; the four rates of the line are not checked here.
      o.baud = static_cast<int>(number(a, value(), 1, 4000000));
    } else if (a == "--parity") {
      const std::string p = value();
      if (p != "N" && p != "E" && p != "O") throw std::invalid_argument("--parity is N, E or O");
      o.parity = p[0];
    } else if (a == "--link") {
      o.link = value();
    } else if (a == "--pace") {
      o.pace = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--saturate-byte-count") {
      o.saturate = true;
    } else if (a == "--model") {
      o.model = static_cast<int>(number(a, value(), 0, 255));
    } else if (a == "--options") {
      o.options = static_cast<int>(number(a, value(), 0, 255));
    } else if (a == "--firmware") {
      o.firmware = static_cast<int>(number(a, value(), 0, 65535));
    } else if (a == "--seed") {
      o.seed = value();
    } else if (a == "--history") {
      o.history = number(a, value(), 0, 400000);
    } else if (a == "--alarms") {
      o.alarms = number(a, value(), 0, 65535);
    } else if (a == "--unread") {
      o.unread = number(a, value(), 0, 400000);
    } else if (a == "--clock-offset") {
      // The bound is 36500 days of 86400 seconds, about a hundred years either way.
      o.clock_offset = number(a, value(), -3153600000L, 3153600000L);
    } else if (a == "--no-logging") {
      o.logging = false;
    } else if (a == "--push-live") {
      o.push_live = number(a, value(), 1, 86400);
    } else if (a == "--push-records") {
      o.push_records = number(a, value(), 1, 86400);
    } else if (a == "--fault") {
      o.faults.push_back(instrument_sim::parse_fault(value()));
    } else if (a == "--fault-every") {
      o.fault_every = number(a, value(), 1, 1000000);
    } else if (a == "--tf-card") {
      o.tf_card = value();
    } else {
      throw std::invalid_argument("unknown option " + a + " (see --help)");
    }
  }
  // Repeats are collected during the loop and refused here, because main installs only faults[0].
  if (o.faults.size() > 1) throw std::invalid_argument("give --fault once");
  return o;
}

}  // namespace

// Sets the instrument up, then either writes the card files and ends or serves the port until a
// signal. Both paths return 0; a std::exception from parsing, setup or serving is reported on
// stderr and returns 2.
int main(int argc, char** argv) {
  using namespace instrument_sim;
  try {
    const Options o = parse(argc, argv);
    Instrument ins;
    // Model and clock first: the generated records depend on them.
    if (o.model) ins.model().model = static_cast<std::uint8_t>(*o.model);
    if (o.clock_offset) ins.set_clock_offset(*o.clock_offset);
    if (!o.seed.empty()) {
      load_seed_file(o.seed, ins);
    } else {
      const std::int64_t now = to_seconds(ins.clock());
      // Rounds down to a whole minute, then goes back one minute per record. With now = 1000000
      // and 1440 records: 1000000 - 40 - 86400 = 913560.
      const CivilTime first = from_seconds(now - now % 60 - 60 * o.history);
      for (const HistoryRecord& r : generate_history(first, 60, static_cast<std::size_t>(o.history)))
        ins.add_history(r);
      // Goes back 1800 seconds per alarm, so the default 16 start 28800 seconds, or 8 hours,
      // before now.
      for (const AlarmRecord& r :
           generate_alarms(from_seconds(now - 1800 * o.alarms), static_cast<std::size_t>(o.alarms))) {
        ins.add_alarm(r);
      }
    }
    // Options on the command line override the seed.
    if (o.address) ins.set_address(*o.address);
    if (o.baud) ins.set_baud(*o.baud);
    if (o.parity) ins.set_parity(*o.parity);
    // Set a second time because the seed file may have replaced the value given before loading;
    // the clock offset below is repeated for the same reason.
    if (o.model) ins.model().model = static_cast<std::uint8_t>(*o.model);
    if (o.options) ins.model().options = static_cast<std::uint8_t>(*o.options);
    if (o.firmware) ins.model().version = static_cast<std::uint16_t>(*o.firmware);
    if (o.clock_offset) ins.set_clock_offset(*o.clock_offset);
    if (o.saturate) ins.byte_count_mode = ByteCountMode::kSaturate;
    // Has to follow the loading of records, since each added record counts as unread and would
    // raise the number again.
    if (o.unread >= 0) ins.set_history_unread(static_cast<std::uint32_t>(o.unread));

    if (!o.tf_card.empty()) {
      // Runs after the overrides, so --address decides the directory name, and before a Simulator
      // exists.
      const std::vector<HistoryRecord> records(ins.history().begin(), ins.history().end());
      const auto files = write_tf_card(o.tf_card, ins.address(), records);
      std::printf("wrote %zu day files with %zu records to %s/THdb%d\n", files.size(), records.size(),
                  o.tf_card.c_str(), ins.address());
      return 0;
    }

    ins.set_logging(o.logging);
    // The instrument is moved into the simulator. From here on it must be reached through
    // sim.instrument(), not ins.
    Simulator sim(std::move(ins));
    if (!o.link.empty()) sim.port().create_link(o.link);
    sim.set_pacing(o.pace);
    if (o.verbose) sim.set_trace(&std::cerr);
    if (!o.faults.empty()) sim.faults().every(o.faults[0], static_cast<unsigned>(o.fault_every));

    // Under the default action a signal would end the process without running destructors or
    // printing the final statistics.
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::printf("port: %s\n", sim.port_path().c_str());
    if (!o.link.empty()) std::printf("link: %s\n", o.link.c_str());
    std::printf(
        "instrument: address %d, %d baud, %c81, model 0x%02X, %zu history records (%u unread), %zu alarm records\n",
        sim.instrument().address(), sim.instrument().baud(), sim.instrument().parity(), sim.instrument().model().model,
        sim.instrument().history().size(), sim.instrument().history_unread(), sim.instrument().alarms().size());
    // Output to a pipe is buffered in full, so without the flush a program waiting for the port
    // line would not see it while the loop runs.
    std::fflush(stdout);

    core::Clock& clock = core::current_clock();
    // The first push comes one full period after the start. The monotonic clock keeps the periods
    // unaffected by changes to the PC's time.
    core::Millis next_live = clock.monotonic() + core::Millis(o.push_live * 1000);
    core::Millis next_records = clock.monotonic() + core::Millis(o.push_records * 1000);
    while (!g_stop) {
      sim.service(core::Millis(50));
      sim.instrument().tick();
      const core::Millis now = clock.monotonic();
      if (o.push_live && now >= next_live) {
        sim.push_live();
        // Counted from now and not from the missed deadline, so a late pass causes no burst of
        // pushes. A 5 second push due at 5000 but seen at 5030 is next due at 10030.
        next_live = now + core::Millis(o.push_live * 1000);
      }
      if (o.push_records && now >= next_records) {
        sim.push_records(kMaxPushedRecords);
        next_records = now + core::Millis(o.push_records * 1000);
      }
    }
    const SimulatorStats s = sim.stats();
    std::printf("served %zu frames, %zu replies, %zu at a wrong line setting, %zu pushes (%zu acknowledged)\n",
                s.frames, s.replies, s.wrong_line, s.pushes, s.push_acks);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "instrument-sim: %s\n", e.what());
    return 2;
  }
}
