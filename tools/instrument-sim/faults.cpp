/*
 * Describes line faults, decides for each reply which one applies, and changes reply bytes
 * accordingly. A Fault comes from a factory function or from command-line text through
 * parse_fault, and a FaultPlan hands it out through next(). That call uses up a one-shot or moves
 * the counter or generator, so it belongs to exactly one reply. apply_to_bytes handles the faults
 * that alter content and returns the reply unchanged for the other kinds, while stray_frame builds
 * the additional frame.
 */
#include "tools/instrument-sim/faults.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "core/strings.h"

namespace instrument_sim {

Fault Fault::split(std::vector<std::size_t> pieces, Millis gap) {
  Fault f;
  f.kind = FaultKind::kSplit;
  f.pieces = std::move(pieces);
  f.time = gap;
  return f;
}
Fault Fault::delay(Millis d) {
  Fault f;
  f.kind = FaultKind::kDelay;
  f.time = d;
  return f;
}
Fault Fault::corrupt_crc() {
  Fault f;
  f.kind = FaultKind::kCorruptCrc;
  return f;
}
Fault Fault::short_frame(std::size_t keep) {
  Fault f;
  f.kind = FaultKind::kShortFrame;
  f.keep = keep;
  return f;
}
Fault Fault::foreign_address(std::uint8_t address) {
  Fault f;
  f.kind = FaultKind::kForeignAddress;
  f.value = address;
  return f;
}
Fault Fault::no_answer() {
  Fault f;
  f.kind = FaultKind::kNoAnswer;
  return f;
}
Fault Fault::exception(std::uint8_t code) {
  Fault f;
  f.kind = FaultKind::kException;
  f.value = code;
  return f;
}
// Only these three functions have a body in stray_frame(), where 47 is served by the default
// branch.
Fault Fault::stray_frame(std::uint8_t function) {
  if (function != 5 && function != 15 && function != 47)
    throw std::invalid_argument("a stray frame is function 5, 15 or 47");
  Fault f;
  f.kind = FaultKind::kStrayFrame;
  f.value = function;
  return f;
}

namespace {

unsigned long parse_number(const std::string& text, unsigned long max, const std::string& fault) {
  // Digits are checked first because stoul by itself would accept leading blanks, a sign and
  // trailing letters.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    throw std::invalid_argument("bad number \"" + text + "\" in fault \"" + fault + "\"");
  }
  const unsigned long v = std::stoul(text);
  if (v > max) throw std::invalid_argument("number " + text + " too large in fault \"" + fault + "\"");
  return v;
}

}  // namespace

// Splits at colons: part 0 names the fault and the rest are its arguments. "split:2,5:20" has two
// arguments and gives pieces of 2 and 5 bytes with a gap of 20 ms.
Fault parse_fault(const std::string& text) {
  const std::vector<std::string> parts = core::split(text, ':');
  const std::string& name = parts[0];
  const std::size_t args = parts.size() - 1;
  auto need = [&](std::size_t lo, std::size_t hi) {
    if (args < lo || args > hi) throw std::invalid_argument("wrong number of arguments in fault \"" + text + "\"");
  };
  if (name == "split") {
    need(1, 2);
    std::vector<std::size_t> pieces;
    for (const std::string& p : core::split(parts[1], ',')) {
      const auto n = parse_number(p, 1024, text);
      if (n == 0) throw std::invalid_argument("a piece of a split reply has at least one byte");
      pieces.push_back(n);
    }
    // Without a second argument the gap is 50 ms.
    return Fault::split(pieces, Millis(args == 2 ? parse_number(parts[2], 60000, text) : 50));
  }
  if (name == "delay") {
    need(1, 1);
    return Fault::delay(Millis(parse_number(parts[1], 600000, text)));
  }
  if (name == "crc") {
    need(0, 0);
    return Fault::corrupt_crc();
  }
  if (name == "short") {
    need(0, 1);
    // A keep of 0 is not an empty reply but the default cut, so "short" and "short:0" mean the
    // same.
    return Fault::short_frame(args ? parse_number(parts[1], 1024, text) : 0);
  }
  if (name == "foreign") {
    need(1, 1);
    return Fault::foreign_address(static_cast<std::uint8_t>(parse_number(parts[1], 255, text)));
  }
  if (name == "silent") {
    need(0, 0);
    return Fault::no_answer();
  }
  if (name == "exception") {
    need(1, 1);
    const auto code = parse_number(parts[1], 255, text);
    if (code == 0) throw std::invalid_argument("exception code 0 is no exception");
    return Fault::exception(static_cast<std::uint8_t>(code));
  }
  if (name == "stray") {
    need(1, 1);
    return Fault::stray_frame(static_cast<std::uint8_t>(parse_number(parts[1], 255, text)));
  }
  throw std::invalid_argument("unknown fault \"" + text + "\"");
}

void FaultPlan::every(Fault f, unsigned period) {
  // The n-th reply is a pattern with only its last mark set: period 3 gives false, false, true.
  // Period 0 is treated as 1, which marks every reply.
  std::vector<bool> marks(period == 0 ? 1 : period, false);
  marks.back() = true;
  pattern(std::move(f), std::move(marks));
}

void FaultPlan::pattern(Fault f, std::vector<bool> marks) {
  clear_repeat();
  // An empty pattern leaves no repeating fault; next() takes the counter modulo the pattern length
  // and relies on it not being zero.
  if (marks.empty()) return;
  repeat_ = std::move(f);
  marks_ = std::move(marks);
}

void FaultPlan::random(Fault f, double share, std::uint32_t seed) {
  clear_repeat();
  repeat_ = std::move(f);
  random_ = true;
  random_state_ = seed;
  const double clamped = std::clamp(share, 0.0, 1.0);
  // The share is scaled to the 32-bit range of a draw: 0.25 becomes 1073741824. A share of 1 would
  // give 4294967296, which does not fit, so the largest value stands in.
  random_threshold_ = clamped >= 1.0 ? UINT32_MAX : static_cast<std::uint32_t>(clamped * 4294967296.0);
}

// Leaves pending one-shot faults in place; clear() removes both.
void FaultPlan::clear_repeat() {
  repeat_.reset();
  marks_.clear();
  counter_ = 0;
  random_ = false;
}

void FaultPlan::clear() {
  once_.clear();
  clear_repeat();
}

// While one-shots are pending, neither the pattern counter nor the generator moves, so the
// repeating fault starts its sequence after them.
Fault FaultPlan::next() {
  if (!once_.empty()) {
    Fault f = std::move(once_.front());
    once_.pop_front();
    return f;
  }
  if (!repeat_) return Fault{};
  if (random_) {
    // splitmix64: the same draws on every platform and library.
    std::uint64_t z = (random_state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<std::uint32_t>(z >> 32) < random_threshold_ ? *repeat_ : Fault{};
  }
  const bool marked = marks_[counter_ % marks_.size()];
  ++counter_;
  return marked ? *repeat_ : Fault{};
}

// Expects a finished reply with its CRC in the last two bytes.
Bytes apply_to_bytes(const Fault& f, Bytes reply, std::uint8_t request_fc) {
  switch (f.kind) {
    case FaultKind::kCorruptCrc:
      // XOR with a nonzero value always changes the byte, so a CRC that was right no longer
      // matches.
      if (!reply.empty()) reply.back() = static_cast<std::uint8_t>(reply.back() ^ 0xA5);
      return reply;
    case FaultKind::kShortFrame: {
      // By default an 8-byte reply keeps 5 bytes, and one of 3 bytes or fewer keeps 1. A keep at
      // or above the reply's size cuts nothing.
      const std::size_t keep = f.keep ? f.keep : (reply.size() > 3 ? reply.size() - 3 : 1);
      if (keep < reply.size()) reply.resize(keep);
      return reply;
    }
    case FaultKind::kForeignAddress:
      if (reply.size() >= 3) {
        // The old CRC covers the old address, so it is removed and computed anew after the change.
        reply.resize(reply.size() - 2);
        reply[0] = f.value;
        append_crc(reply);
      }
      return reply;
    case FaultKind::kException: {
      const std::uint8_t address = reply.empty() ? 0 : reply[0];
      // Replaces the whole reply: only the address survives, and the request's function gets its
      // top bit set, so 0x03 becomes 0x83.
      Bytes out{address, static_cast<std::uint8_t>(request_fc | 0x80), f.value};
      append_crc(out);
      return out;
    }
    default: return reply;
  }
}

Bytes stray_frame(std::uint8_t address, std::uint8_t function) {
  std::uint8_t body[4];
  switch (function) {
    case 5: body[0] = 0x00, body[1] = 0x00, body[2] = 0xFF, body[3] = 0x00; break;   // relay DO1 closed
    case 15: body[0] = 0x00, body[1] = 0x00, body[2] = 0x00, body[3] = 0x02; break;  // two coils written
    default: body[0] = 0xEA, body[1] = 0xE0, body[2] = 0x00, body[3] = 0x01; break;  // one advanced register
  }
  Bytes out{address, function, body[0], body[1], body[2], body[3]};
  append_crc(out);
  return out;
}

}  // namespace instrument_sim
