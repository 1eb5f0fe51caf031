// Record bodies and record streams of .xls workbooks built byte by byte in tests, and the compound
// file that holds such a stream.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/storage/compound_file.h"

namespace biff_testing {

using Bytes = std::vector<std::uint8_t>;

// Builds record bodies and record streams.
struct B {
  Bytes d;
  B& u8(int v) {
    d.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  B& u16(int v) {
    u8(v & 0xFF);
    return u8((v >> 8) & 0xFF);
  }
  B& u32(std::uint32_t v) {
    u16(static_cast<int>(v & 0xFFFF));
    return u16(static_cast<int>(v >> 16));
  }
  B& f64(double v) {
    std::uint8_t b[8];
    std::memcpy(b, &v, 8);
    d.insert(d.end(), b, b + 8);
    return *this;
  }
  B& raw(const Bytes& b) {
    d.insert(d.end(), b.begin(), b.end());
    return *this;
  }
  B& str8(const std::string& s) {
    d.insert(d.end(), s.begin(), s.end());
    return *this;
  }
  // 16-bit count, option byte 0, Latin-1 characters.
  B& ustr(const std::string& s) {
    u16(static_cast<int>(s.size()));
    u8(0);
    return str8(s);
  }
  // 8-bit count, option byte 0, characters.
  B& sstr(const std::string& s) {
    u8(static_cast<int>(s.size()));
    u8(0);
    return str8(s);
  }
};

struct Stream {
  Bytes d;
  Stream& rec(int id, const Bytes& body) {
    B h;
    h.u16(id).u16(static_cast<int>(body.size()));
    d.insert(d.end(), h.d.begin(), h.d.end());
    d.insert(d.end(), body.begin(), body.end());
    return *this;
  }
  Stream& bof8(int type) { return rec(0x0809, B().u16(0x0600).u16(type).u16(0).u16(0x07CC).u32(0).u32(6).d); }
  Stream& eof() { return rec(0x000A, {}); }
};

inline Bytes Compound(const Bytes& Workbook, const char16_t* Name = u"Workbook") {
  platform::storage::CompoundFile cf;
  auto& s = cf.root().create_stream(Name);
  s.data = Workbook;
  return cf.serialize();
}

}  // namespace biff_testing
