// Faults the simulator can put into its replies, so that tests can show what the console does with a
// line that misbehaves.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "tools/instrument-sim/crc16.h"

namespace instrument_sim {

using Millis = std::chrono::milliseconds;

enum class FaultKind {
  kNone,
  kSplit,           // the reply goes out in pieces with gaps between them
  kDelay,           // the reply goes out late
  kCorruptCrc,      // the reply's CRC does not check
  kShortFrame,      // the reply is cut off
  kForeignAddress,  // the reply comes from another address (with a good CRC)
  kNoAnswer,        // no reply at all
  kException,       // an exception reply with the given code instead of the reply
  kStrayFrame,      // an unasked acknowledgement (function 5, 15 or 47) goes out before the reply
};

struct Fault {
  FaultKind kind = FaultKind::kNone;
  std::vector<std::size_t> pieces;  // kSplit: sizes of the leading pieces; the rest is the last piece
  Millis time{0};                   // kSplit: gap between pieces; kDelay: the delay
  std::size_t keep = 0;             // kShortFrame: bytes kept (0: all but the last three)
  std::uint8_t value = 0;           // kForeignAddress: address; kException: code; kStrayFrame: function

  static Fault split(std::vector<std::size_t> pieces, Millis gap);
  static Fault delay(Millis d);
  static Fault corrupt_crc();
  static Fault short_frame(std::size_t keep = 0);
  static Fault foreign_address(std::uint8_t address);
  static Fault no_answer();
  static Fault exception(std::uint8_t code);
  static Fault stray_frame(std::uint8_t function);
};

// Parses the command-line form: "split:2,5[:GAP_MS]", "delay:MS", "crc", "short[:KEEP]",
// "foreign:ADDR", "silent", "exception:CODE", "stray:5|15|47". Throws std::invalid_argument.
Fault parse_fault(const std::string& text);

// Which fault, if any, each reply gets: one-shot faults first, in the order given, then a repeating
// fault: on every n-th reply, on the replies a repeating pattern marks, or on a seeded random share.
// Each of every(), pattern() and random() replaces the repeating fault set before.
class FaultPlan {
public:
  void once(Fault f) { once_.push_back(std::move(f)); }
  void every(Fault f, unsigned period = 1);
  // Reply i after the call gets the fault where marks[i % marks.size()] is true (a burst of two
  // lost in every six: {false, false, false, false, true, true}).
  void pattern(Fault f, std::vector<bool> marks);
  // Each reply gets the fault with probability `share` (0..1), from a generator seeded with `seed`:
  // the same seed gives the same replies the fault.
  void random(Fault f, double share, std::uint32_t seed);
  void clear();
  // The fault of the next reply (kNone for a clean reply).
  Fault next();

private:
  void clear_repeat();

  std::deque<Fault> once_;
  std::optional<Fault> repeat_;
  std::vector<bool> marks_;  // of the repeating fault; empty: none
  std::size_t counter_ = 0;
  bool random_ = false;
  std::uint64_t random_state_ = 0;
  std::uint32_t random_threshold_ = 0;  // a draw below it gets the fault
};

// Applies a fault that changes the reply's bytes (corrupt CRC, short frame, foreign address,
// exception). `request_fc` is the function code the reply answers.
Bytes apply_to_bytes(const Fault& f, Bytes reply, std::uint8_t request_fc);
// The unasked frame of kStrayFrame, from `address`.
Bytes stray_frame(std::uint8_t address, std::uint8_t function);

}  // namespace instrument_sim
