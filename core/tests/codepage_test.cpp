#include "core/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/unicode.h"

namespace {

using namespace core;

TEST(CodePage, ChineseRoundTripsThrough936) {
  const std::u16string text = u"温湿度记录仪 报警记录 2026-12-10 °C";
  bool lossy = true;
  std::string bytes = utf16_to_codepage(936, text, &lossy);
  EXPECT_FALSE(lossy);
  // "温" is CE C2 in GBK.
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xCE);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xC2);
  EXPECT_EQ(codepage_to_utf16(936, bytes), text);
  EXPECT_EQ(codepage_to_utf8(936, utf8_to_codepage(936, "保存excel")), "保存excel");
}

TEST(CodePage, All256BytesOf1252RoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::u16string text = codepage_to_utf16(1252, all);
  ASSERT_EQ(text.size(), 256u);
  EXPECT_EQ(text[0x80], u'\u20AC');
  EXPECT_EQ(text[0x81], u'\u0081');
  EXPECT_EQ(text[0x9F], u'\u0178');
  EXPECT_EQ(text[0xE9], u'\u00E9');
  bool lossy = true;
  EXPECT_EQ(utf16_to_codepage(1252, text, &lossy), all);
  EXPECT_FALSE(lossy);
}

// The last character each single-byte code page holds is encoded as itself, without loss, and
// decoded back.
TEST(CodePage, HighestCharacterOfEachSingleBytePageIsKept) {
  const struct {
    int cp;
    std::u16string in;
    std::string out;
  } cases[] = {{20127, u"a\u007F", "a\x7F"}, {28591, u"a\u00FF", "a\xFF"}, {1252, u"a\u00FF", "a\xFF"}};
  for (const auto& c : cases) {
    bool lossy = true;
    EXPECT_EQ(utf16_to_codepage(c.cp, c.in, &lossy), c.out) << c.cp;
    EXPECT_FALSE(lossy) << c.cp;
    EXPECT_EQ(codepage_to_utf16(c.cp, c.out), c.in) << c.cp;
  }
}

// Bytes of a record are decoded from a buffer that ends with them (no terminator follows): nothing
// past the last byte is read.
TEST(CodePage, DecodingReadsNoByteBeyondItsBuffer) {
  for (int cp : {1252, 28591, 20127, 65001, 1250}) {
    const std::vector<char> bytes = {'a', 'b'};
    EXPECT_EQ(codepage_to_utf16(cp, std::string_view(bytes.data(), bytes.size())), u"ab") << cp;
  }
}

// Every byte of 1252 that the system's own converter knows decodes as it decodes it (the five bytes
// it refuses are the C1 controls of the same value, checked above).
TEST(CodePage, Of1252AgreesWithTheSystemConverter) {
  iconv_t cd = ::iconv_open("UTF-16LE", "CP1252");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 0x80; b < 0x100; ++b) {
    char in[1] = {static_cast<char>(b)};
    char out[4] = {};
    char* ip = in;
    char* op = out;
    std::size_t il = 1, ol = sizeof out;
    if (::iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) continue;
    const char16_t want =
        static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
    EXPECT_EQ(codepage_to_utf16(1252, std::string(1, static_cast<char>(b))), std::u16string(1, want)) << b;
  }
  ::iconv_close(cd);
}

// The five bytes of 1252 the system's converter rejects are the C1 controls of the same value.
TEST(CodePage, UndefinedBytesOf1252AreTheirC1Controls) {
  EXPECT_EQ(codepage_to_utf16(1252, "\x81\x8D\x8F\x90\x9D"), u"\u0081\u008D\u008F\u0090\u009D");
}

TEST(CodePage, UnmappableCharactersAreSubstituted) {
  struct Case {
    int cp;
    std::u16string in;
    std::string out;
  } cases[] = {
      {1252, u"a中b", "a?b"},
      {1252, u"x\U0001F600y", "x?y"},  // one '?' for the whole surrogate pair
      {936, u"a\U0001F600b", "a?b"},
      {1251, u"Жé", "\xC6?"},
      {20127, u"aé", "a?"},
      {936, u"a\U0001F600", "a?"},  // the pair ends the text
      {20127, u"a\u0080", "a?"},
      {28591, u"a\u0100", "a?"},  // the first character past each page
      // A character the page lacks ends a text too long to be kept within the converter's own
      // string: nothing past it is read to see whether it starts a pair.
      {1251, u"abcdefghijklmno\u4E2D", "abcdefghijklmno?"},
  };
  for (const auto& c : cases) {
    bool lossy = false;
    EXPECT_EQ(utf16_to_codepage(c.cp, c.in, &lossy), c.out) << c.cp;
    EXPECT_TRUE(lossy) << c.cp;
  }
}

// UTF-8 is written by the library itself, not the system's converter: a lone surrogate, which has
// no UTF-8 form, becomes the replacement character as in every other UTF-8 the program writes.
TEST(CodePage, Utf8IsWrittenWithTheReplacementCharacterForALoneSurrogate) {
  const std::u16string text = {u'a', static_cast<char16_t>(0xD800), u'b'};
  EXPECT_EQ(utf16_to_codepage(65001, text),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(CodePage, InvalidBytesDecodeToReplacementCharacters) {
  // 0xFF is no lead byte in 936; a lead byte at the very end is incomplete.
  EXPECT_EQ(codepage_to_utf16(936,
                              "a\xFF"
                              "b"),
            u"a\uFFFDb");
  EXPECT_EQ(codepage_to_utf16(936, "a\xD6"), u"a\uFFFD");
}

TEST(CodePage, NamedCodePagesAreAvailable) {
  for (int cp : {932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1257, 10000}) {
    ASSERT_TRUE(codepage_supported(cp)) << cp;
    EXPECT_EQ(codepage_to_utf16(cp, "Hello 123"), u"Hello 123") << cp;
  }
  EXPECT_EQ(codepage_to_utf16(932, "\x93\xfa\x96\x7b"), u"日本");
  EXPECT_EQ(codepage_to_utf16(949, "\xc7\xd1"), u"한");
  EXPECT_EQ(codepage_to_utf16(950, "\xa4\xa4"), u"中");
  // Mac Roman, as old Macintosh workbooks declare it.
  EXPECT_EQ(codepage_to_utf16(10000, "caf\x8e \xd2x\xd3"), u"café “x”");
  EXPECT_EQ(utf16_to_codepage(10000, u"é•"), "\x8e\xa5");
  // Vietnamese: the converter holds each letter back for a combining mark that may follow it; the
  // last letter of a text is still there.
  EXPECT_EQ(codepage_to_utf16(1258, "Format"), u"Format");
  EXPECT_EQ(codepage_to_utf16(1258,
                              "Vi\xd2t a\xec"
                              "b\xec"),
            u"V\u1ec9t \u00e1b\u0301");
  EXPECT_EQ(codepage_to_utf16(1258, "x\x81"), u"x\uFFFD");
  EXPECT_EQ(utf16_to_codepage(1258, u"Format"), "Format");
  // The DOS and Macintosh pages of older workbooks: a letter of each page's upper half.
  const struct {
    int cp;
    const char* bytes;
    const char16_t* text;
  } pages[] = {
      {437, "\x80\x81", u"\u00c7\u00fc"}, {737, "\x80", u"\u0391"},
      {775, "\x80", u"\u0106"},           {850, "\x9b", u"\u00f8"},
      {852, "\x85", u"\u016f"},           {855, "\x80", u"\u0452"},
      {857, "\x98", u"\u0130"},           {858, "\xd5", u"\u20ac"},
      {860, "\x84", u"\u00e3"},           {861, "\x8b", u"\u00d0"},
      {862, "\x80", u"\u05d0"},           {863, "\x84", u"\u00c2"},
      {864, "\xa2", u"\ufe82"},           {865, "\x9b", u"\u00f8"},
      {866, "\x80\xaf", u"\u0410\u043f"}, {869, "\xa4", u"\u0391"},
      {1361, "\x88\x61", u"\uac00"},      {10007, "\x80\xdf", u"\u0410\u044f"},
      {10017, "\xa2", u"\u0490"},         {10029, "\x80\xa0", u"\u00c4\u2020"},
      {10079, "\xde", u"\u00de"},
  };
  for (const auto& p : pages) {
    ASSERT_TRUE(codepage_supported(p.cp)) << p.cp;
    EXPECT_EQ(codepage_to_utf16(p.cp, std::string("A") + p.bytes), std::u16string(u"A") + p.text) << p.cp;
  }
  EXPECT_FALSE(codepage_supported(12345));
  EXPECT_THROW(codepage_to_utf16(12345, "x"), Error);
}

// A font's character set names the code page of its texts; the sets that name none give 0, and every
// page named is one the conversions hold.
TEST(CodePage, CharacterSetsOfFonts) {
  const struct {
    int charset, codepage;
  } sets[] = {
      {0, 0},      {1, 0},      {2, 0},      {77, 10000}, {128, 932},  {129, 949},  {130, 1361},
      {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
      {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}, {255, 0},    {-1, 0},     {300, 0},
  };
  for (const auto& s : sets) {
    EXPECT_EQ(charset_codepage(s.charset), s.codepage) << s.charset;
    if (s.codepage != 0) {
      EXPECT_TRUE(codepage_supported(s.codepage)) << s.codepage;
    }
  }
}

}  // namespace
