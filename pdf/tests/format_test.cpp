/*
 * Exercises number formatting, string escaping, character-set conversion, small geometry helpers
 * and the zlib-based compression stream. Simple functions are checked against tables of literal
 * expectations, while FormatReal and SortWords are also compared with a standard-library result on
 * pseudo-random input from fixed seeds. Compressed output is unpacked again through zlib itself,
 * so the stream class is not tested against its own code. The tests share no data, but the locale
 * test changes process-wide state and puts it back.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "io/stream.h"
#include "pdf/compression_stream.h"
#include "pdf/errors.h"
#include "pdf/format.h"

namespace pdf {
namespace {

// The 16 spare bytes keep the buffer non-empty when expected is 0, and let output that is slightly
// too long arrive whole, so the caller's comparison shows the difference. uncompress takes the
// capacity in len and replaces it with the number of bytes produced.
std::string Inflate(const std::string& z, std::size_t expected) {
  std::vector<unsigned char> out(expected + 16);
  uLongf len = static_cast<uLongf>(out.size());
  const int rc = uncompress(out.data(), &len, reinterpret_cast<const Bytef*>(z.data()), static_cast<uLong>(z.size()));
  EXPECT_EQ(rc, Z_OK);
  return std::string(reinterpret_cast<char*>(out.data()), len);
}

TEST(FormatReal, Table) {
  struct Case {
    double x;
    const char* text;
  };
  // clang-format off
  const Case cases[] = {
      {0, "0"},           {1.5, "1.5"},       {2.00004, "2"},        {-3.25, "-3.25"},
      {841.89, "841.89"}, {-0.0, "0"},        {-0.00001, "0"},       {0.00005001, "0.0001"},
      {123456789, "123456789"}, {0.1, "0.1"}, {-642.12346, "-642.1235"}, {1e-9, "0"},
      {0.99999, "1"},     {12.3400, "12.34"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(FormatReal(c.x), c.text) << c.x;
}

// Common numbers take a short road; near a tie of the fourth decimal, and for large ones, the text
// must still be the correctly rounded decimal of the double's exact value.
TEST(FormatReal, AgreesWithExactRoundingAroundTiesAndLimits) {
  // to_chars rounds from the exact binary value and ignores the locale. The largest double has 309
  // integer digits, so 400 characters also hold the sign, point and four decimals.
  auto reference = [](double x) {
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 4);
    std::string s(buf, res.ptr);
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      // Runs after the zeros are gone: "2.0000" has become "2." and now ends as "2".
      if (s.back() == '.') s.pop_back();
    }
    return s == "-0" ? std::string("0") : s;
  };
  std::vector<double> xs = {0.00005, -0.00005, 0.00015,       2.00005, 1234.56785, 99999999.99995,
                            1e8,     -1e8,     1e8 - 0.00005, 5e15,    0.75 * 841, 1e-300};
  // The fixed seed makes a failure repeat on the next run.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const long long n = static_cast<long long>(rng() % 2000000000) - 1000000000;
    // n + 0.5 ten-thousandths puts a 5 in the fifth decimal: n = 12 gives 0.00125. Few such values
    // are exact in binary, so the double usually lies just above or below the tie, and its
    // nextafter neighbours test both sides.
    const double tie = (static_cast<double>(n) + 0.5) / 1e4;
    // The ldexp term scales a 53-bit integer by 2^0 down to 2^-79, covering magnitudes from just
    // under 2^53 to tiny fractions with full mantissas.
    xs.insert(xs.end(), {static_cast<double>(n) / 100, static_cast<double>(n) * 0.75, tie, std::nextafter(tie, 1e300),
                         std::nextafter(tie, -1e300),
                         std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 80))});
  }
  for (double x : xs) EXPECT_EQ(FormatReal(x), reference(x)) << std::hexfloat << x;
}

TEST(FormatReal, IgnoresTheLocaleAndRefusesNonFiniteValues) {
  // Whatever numeric locale the process runs under, the point stays a point.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string that the returned pointer
  // refers to.
  const std::string saved = previous != nullptr ? previous : "C";
  for (const char* loc : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
    // A null result means the locale is not installed; the current one stays in force and the case
    // is skipped.
    if (std::setlocale(LC_NUMERIC, loc) == nullptr) continue;
    EXPECT_EQ(FormatReal(1.5), "1.5") << loc;
    EXPECT_EQ(FormatReal(-1234.5678), "-1234.5678") << loc;
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_THROW(FormatReal(std::numeric_limits<double>::infinity()), TPDFException);
  EXPECT_THROW(FormatReal(std::nan("")), TPDFException);
}

TEST(EscapeLiteral, EscapesOnlyTheFiveSpecialBytes) {
  EXPECT_EQ(EscapeLiteral("a(b)c\\d\r\n"), "a\\(b\\)c\\\\d\\r\\n");
  // The explicit length matters for literals with a NUL, as in the last check, where a plain C
  // string would end at once. Tab, control and high bytes must pass through unescaped.
  const std::string other("\x01\t\x80\xFF%", 5);
  EXPECT_EQ(EscapeLiteral(other), other);
  EXPECT_EQ(EscapeLiteral(std::string("\0x", 2)), std::string("\0x", 2));
}

TEST(Helpers, HexPaddingAndSearch) {
  EXPECT_EQ(HexOfByte(0x0A), "0A");
  EXPECT_EQ(HexOfWord(0x00E9), "00E9");
  EXPECT_EQ(HexOfWord(0xFEFF), "FEFF");
  EXPECT_EQ(ZeroPadInt(1234, 10), "0000001234");
  // The width is a minimum: eleven digits stay whole rather than being cut to ten.
  EXPECT_EQ(ZeroPadInt(12345678901LL, 10), "12345678901");
  EXPECT_EQ(ZeroPadInt(0, 10), "0000000000");
  EXPECT_EQ(ReplaceChar("a b c", ' ', "#20"), "a#20b#20c");
  struct Pos {
    const char* sub;
    const char* s;
    int start;
    int pos;
  };
  // Positions count from 1 and 0 means not found. From 4, the match at 3 is passed over and the
  // one at 5 returned; from 6 only "b" is left. An empty needle or a start past the end also gives
  // 0.
  const Pos cases[] = {{"ab", "xxabab", 1, 3}, {"ab", "xxabab", 4, 5}, {"ab", "xxabab", 6, 0},
                       {"", "abc", 1, 0},      {"a", "", 1, 0},        {"c", "abc", 99, 0}};
  for (const Pos& c : cases) EXPECT_EQ(PosFrom(c.sub, c.s, c.start), c.pos) << c.sub << " in " << c.s;
}

TEST(WinAnsi, Set) {
  struct Case {
    char16_t w;
    bool in_set;
    int byte;
  };
  // Byte 0 doubles as the answer for characters outside the set. U+0080 is outside because byte
  // 128 belongs to the euro sign, whereas U+0081 and U+009D map to themselves.
  const Case cases[] = {
      {u'A', true, 0x41}, {0x20AC, true, 128},  {0x00E9, true, 0xE9}, {0x00FE, true, 0xFE},
      {0x00FF, false, 0}, {0x4E2D, false, 0},   {0x0081, true, 0x81}, {0x009D, true, 0x9D},
      {0x0080, false, 0}, {0x2122, true, 0x99}, {0x0178, true, 0x9F}, {0x00A0, true, 0xA0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWinAnsiChar(c.w), c.in_set) << std::hex << int(c.w);
    EXPECT_EQ(UnicodeToWinAnsi(c.w), c.byte) << std::hex << int(c.w);
  }
  // Every byte maps to a character that maps back to it.
  for (int b = 1; b < 256; ++b) {
    // 0xFF converts one way only: it decodes to U+00FF, but that character is outside the set and
    // encodes to 0.
    if (b == 0xFF) continue;
    EXPECT_EQ(UnicodeToWinAnsi(WinAnsiToUnicode(static_cast<std::uint8_t>(b))), b) << b;
  }
  EXPECT_EQ(WinAnsiToUnicode(0xFF), 0x00FF);
}

TEST(CodePages, CharsetTables) {
  EXPECT_EQ(CharsetToCodePage(DEFAULT_CHARSET), 936);
  EXPECT_EQ(CharsetToCodePage(0), 1252);
  EXPECT_EQ(CharsetToCodePage(77), 10000);
  EXPECT_EQ(CharsetToCodePage(130), 1361);
  EXPECT_EQ(CharsetToCodePage(163), 1258);
  EXPECT_EQ(CharsetToCodePage(222), 874);
  EXPECT_EQ(CharsetToCodePage(2), 1252);

  // The result starts with the byte order mark FEFF, then four hex digits per UTF-16 unit; empty
  // input yields an empty string without the mark.
  EXPECT_EQ(AnsiToUTF16BEHex("abc", 0), "FEFF006100620063");
  // DEFAULT_CHARSET is not replaced here: 1252, so the euro byte stays the euro.
  EXPECT_EQ(AnsiToUTF16BEHex("\x80", DEFAULT_CHARSET), "FEFF20AC");
  // "温度" in code page 936.
  EXPECT_EQ(AnsiToUTF16BEHex("\xCE\xC2\xB6\xC8", 134), "FEFF6E295EA6");
  EXPECT_EQ(AnsiToUTF16BEHex("", 134), "");
}

TEST(Geometry, OrderRotateSort) {
  int a = 5, b = 9, c = 1, d = 2;
  // Each axis is ordered separately through references: 5 swaps with 1, and 9 with 2.
  OrderIntRect(a, b, c, d);
  EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{1, 2, 5, 9}));
  double x1 = 3, y1 = 3, x2 = 3, y2 = -1;
  OrderRealRect(x1, y1, x2, y2);
  EXPECT_EQ(x1, 3);
  EXPECT_EQ(y1, -1);
  EXPECT_EQ(y2, 3);
  // The angle is in degrees. The check allows a tolerance because 90 degrees has no exact value in
  // radians.
  const TRealPoint p = RotatePoint(1, 0, 90);
  EXPECT_NEAR(p.X, 0, 1e-12);
  EXPECT_NEAR(p.Y, 1, 1e-12);

  std::mt19937 gen(7);
  for (int n : {1, 2, 3, 10, 1000}) {
    std::vector<std::uint16_t> w(static_cast<std::size_t>(n));
    for (auto& v : w) v = static_cast<std::uint16_t>(gen() % 50);  // many duplicates
    std::vector<std::uint16_t> expect = w;
    std::sort(expect.begin(), expect.end());
    // The second argument is the index of the last element, not the count, so a single element
    // passes 0.
    SortWords(w.data(), n - 1);
    EXPECT_EQ(w, expect) << n;
  }
}

std::string Text(const io::TMemoryStream& m) { return std::string(m.Bytes().begin(), m.Bytes().end()); }

TEST(CompressionStream, EmptyStreamIsACompleteZlibStreamAfterWhatDestHeld) {
  io::TMemoryStream dest;
  dest.WriteBuffer("prefix", 6);
  {
    TCompressionStream z(static_cast<int>(TCompressionLevel::clDefault), false, dest);
    z.Finish();
  }
  const std::string out = Text(dest);
  // Fatal on failure, since substr(6) below would throw on a shorter string. Even empty input must
  // add bytes, as a zlib stream has a header and a checksum.
  ASSERT_GT(out.size(), 6u);
  EXPECT_EQ(Inflate(out.substr(6), 0), "");
  EXPECT_EQ(out.substr(0, 6), "prefix");
  EXPECT_EQ(Inflate(CompressString(""), 0), "");
}

TEST(CompressionStream, LargeInputAcrossBufferBoundariesAtEveryLevel) {
  std::string data;
  std::mt19937 gen(1);
  // About one byte in seven is noise over a repeating 13-letter pattern, which leaves the data
  // compressible to under half its size, as checked below.
  for (int i = 0; i < 300000; ++i) data.push_back(static_cast<char>(gen() % 7 == 0 ? gen() : 'a' + i % 13));
  for (auto level : {TCompressionLevel::clNone, TCompressionLevel::clFastest, TCompressionLevel::clDefault,
                     TCompressionLevel::clMax}) {
    io::TMemoryStream dest;
    TCompressionStream z(static_cast<int>(level), false, dest);
    // 7777 does not divide 300000, so the last of the 39 writes is a short one of 4474 bytes.
    for (std::size_t off = 0; off < data.size(); off += 7777)
      z.Write(data.data() + off, static_cast<std::int64_t>(std::min<std::size_t>(7777, data.size() - off)));
    // A zero seek from the current position is the one permitted form and reports the uncompressed
    // bytes written so far.
    EXPECT_EQ(z.Seek(0, TSeekOrigin::soCurrent), static_cast<std::int64_t>(data.size()));
    z.Finish();
    EXPECT_EQ(Inflate(Text(dest), data.size()), data);
    const std::string once = CompressString(data, level);
    EXPECT_EQ(Inflate(once, data.size()), data);
    // Stored at level none, compressed at the others, whatever level the call before used.
    if (level == TCompressionLevel::clNone) EXPECT_GT(once.size(), data.size());
    else EXPECT_LT(once.size(), data.size() / 2);
    // The one-buffer form keeps its deflate state between calls: it must start afresh each time.
    EXPECT_EQ(Inflate(CompressString(data.substr(0, 100), level), 100), data.substr(0, 100));
    // The 100-byte call in between must leave no trace: the same input and level give identical
    // bytes.
    EXPECT_EQ(CompressString(data, level), once);
  }
}

TEST(CompressionStream, ReadAndSeekAreRefused) {
  io::TMemoryStream dest;
  TCompressionStream z(static_cast<int>(TCompressionLevel::clDefault), false, dest);
  char buf[4];
  EXPECT_THROW(z.Read(buf, 4), ECompressionError);
  EXPECT_THROW(z.Seek(1, TSeekOrigin::soCurrent), ECompressionError);
  EXPECT_THROW(z.Seek(0, TSeekOrigin::soBeginning), ECompressionError);
  // Checks the message text; the EXPECT_THROW above already proves that Read throws, so this block
  // cannot pass by the exception being absent.
  try {
    z.Read(buf, 4);
  } catch (const ECompressionError& e) {
    EXPECT_STREQ(e.what(), "Invalid stream operation");
  }
}

}  // namespace
}  // namespace pdf
