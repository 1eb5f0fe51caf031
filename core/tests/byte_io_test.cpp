#include "core/byte_io.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <vector>

namespace {

using core::ByteReader;
using core::ByteWriter;
using core::TruncatedInput;

TEST(ByteReader, ReadsBothByteOrders) {
  const std::uint8_t data[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
  ByteReader r(data, sizeof data);
  EXPECT_EQ(r.u16le(), 0x0201);
  EXPECT_EQ(r.u16be(), 0x0304);
  EXPECT_EQ(r.u32le(), 0x08070605u);
  EXPECT_EQ(r.i16be(), 0x090A);
  EXPECT_TRUE(r.at_end());
}

// Each fixed-width read, over bytes exactly its width long, takes its width in its byte order: a read
// taking more is refused, one taking less leaves bytes behind.
TEST(ByteReader, EachFixedWidthReadTakesItsWidthInItsOrder) {
  const std::vector<std::uint8_t> data = {0x81, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  struct Case {
    const char* name;
    std::size_t width;
    std::function<std::uint64_t(ByteReader&)> read;
    std::uint64_t value;
  } cases[] = {
      {"u8", 1, [](ByteReader& r) { return r.u8(); }, 0x81},
      {"u16le", 2, [](ByteReader& r) { return r.u16le(); }, 0x0281},
      {"u16be", 2, [](ByteReader& r) { return r.u16be(); }, 0x8102},
      {"u32le", 4, [](ByteReader& r) { return r.u32le(); }, 0x04030281},
      {"u32be", 4, [](ByteReader& r) { return r.u32be(); }, 0x81020304},
      {"u64le", 8, [](ByteReader& r) { return r.u64le(); }, 0x0807060504030281},
      {"u64be", 8, [](ByteReader& r) { return r.u64be(); }, 0x8102030405060708},
      {"f32le", 4, [](ByteReader& r) { return std::bit_cast<std::uint32_t>(r.f32le()); }, 0x04030281},
      {"f64le", 8, [](ByteReader& r) { return std::bit_cast<std::uint64_t>(r.f64le()); }, 0x0807060504030281},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteReader r(data.data(), c.width);
    EXPECT_EQ(c.read(r), c.value);
    EXPECT_TRUE(r.at_end());
  }
}

TEST(ByteReader, RefusesToOverrunAndKeepsPosition) {
  const std::uint8_t data[] = {1, 2, 3};
  ByteReader r(data, sizeof data);
  r.u8();
  EXPECT_THROW(r.u32le(), TruncatedInput);
  EXPECT_EQ(r.pos(), 1u);  // the failed read moved nothing
  EXPECT_EQ(r.u16le(), 0x0302);
  EXPECT_THROW(r.u8(), TruncatedInput);
  EXPECT_THROW(r.seek(4), TruncatedInput);
  EXPECT_NO_THROW(r.seek(3));
  EXPECT_THROW(r.skip(1), TruncatedInput);
}

TEST(ByteReader, HugeCountsDoNotWrapAround) {
  const std::uint8_t data[] = {1, 2, 3, 4};
  ByteReader r(data, sizeof data);
  EXPECT_THROW(r.u16string_le(SIZE_MAX / 2 + 1), TruncatedInput);
  EXPECT_THROW(r.take(SIZE_MAX), TruncatedInput);
  EXPECT_EQ(r.pos(), 0u);
  EXPECT_EQ(r.u16string_le(2), std::u16string(u"\u0201\u0403"));
  // A string up to the last byte of what is read reads nothing past it.
  const std::vector<std::uint8_t> heap = {'O', 0, 'K', 0};
  ByteReader h(heap.data(), heap.size());
  EXPECT_EQ(h.u16string_le(2), u"OK");
}

// A short read names what it asked for, where, and what was left (a string counts two-byte units, not
// the one byte past the end it stops at).
TEST(ByteReader, AShortReadNamesItsCountOffsetAndWhatIsLeft) {
  const std::uint8_t data[] = {1, 2, 3, 4, 5, 6, 7};
  struct Case {
    std::function<void(ByteReader&)> read;
    const char* message;
  } cases[] = {
      {[](ByteReader& r) { r.take(7); }, "unexpected end of data: 7 bytes needed at offset 1, 6 left"},
      {[](ByteReader& r) { r.u64le(); }, "unexpected end of data: 8 bytes needed at offset 1, 6 left"},
      {[](ByteReader& r) { r.u16string_le(4); },
       "unexpected end of data: 4 two-byte units needed at offset 1, 6 bytes left"},
      {[](ByteReader& r) { r.u16string_le(SIZE_MAX / 2 + 1); },
       "unexpected end of data: 9223372036854775808 two-byte units needed at offset 1, 6 bytes left"},
  };
  for (const Case& c : cases) {
    ByteReader r(data, sizeof data);
    r.u8();
    try {
      c.read(r);
      ADD_FAILURE() << "no error for: " << c.message;
    } catch (const TruncatedInput& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(r.pos(), 1u);
    EXPECT_EQ(r.u16string_le(3), std::u16string(u"\u0302\u0504\u0706"));
  }
}

TEST(ByteReader, SubReaderIsBoundedToItsSlice) {
  const std::uint8_t data[] = {1, 2, 3, 4, 5};
  ByteReader r(data, sizeof data);
  ByteReader s = r.sub(2);
  EXPECT_EQ(r.pos(), 2u);
  EXPECT_EQ(s.u16le(), 0x0201);
  EXPECT_THROW(s.u8(), TruncatedInput);
  EXPECT_THROW(r.sub(4), TruncatedInput);
}

// A seek moves where the next read starts, both ways; one past the end is refused.
TEST(ByteReader, SeekMovesTheNextRead) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
  ByteReader r(bytes.data(), bytes.size());
  r.seek(3);
  EXPECT_EQ(r.u8(), 4);
  r.seek(1);
  EXPECT_EQ(r.u8(), 2);
  r.seek(5);
  EXPECT_TRUE(r.at_end());
  EXPECT_THROW(r.seek(6), TruncatedInput);
}

TEST(ByteWriter, RoundTripsThroughReader) {
  ByteWriter w;
  w.u8(0xAB);
  w.u16be(0x1234);
  w.u32le(0xDEADBEEF);
  w.u64be(0x0102030405060708ull);
  w.f64le(-2.5);
  w.u16string_le(u"中");
  std::size_t at = w.size();
  w.u32le(0);
  w.patch_u32le(at, 77);
  EXPECT_THROW(w.patch_u16le(w.size() - 1, 1), core::Error);

  // A patch that starts past the written bytes, or runs past them, is refused, whatever its size.
  for (const std::size_t from : {w.size() - 1, w.size(), w.size() + 1, w.size() + 3, std::size_t{0} - 1}) {
    SCOPED_TRACE(from);
    EXPECT_THROW(w.patch_u16le(from, 1), core::Error);
    EXPECT_THROW(w.patch_u32be(from, 1), core::Error);
  }

  ByteReader r(w.data());
  EXPECT_EQ(r.u8(), 0xAB);
  EXPECT_EQ(r.u16be(), 0x1234);
  EXPECT_EQ(r.u32le(), 0xDEADBEEFu);
  EXPECT_EQ(r.u64be(), 0x0102030405060708ull);
  EXPECT_EQ(r.f64le(), -2.5);
  EXPECT_EQ(r.u16string_le(1), u"中");
  EXPECT_EQ(r.u32le(), 77u);
  EXPECT_TRUE(r.at_end());
}

}  // namespace
