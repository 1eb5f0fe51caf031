#include "core/unicode.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace core;

TEST(Unicode, RoundTripsAllPlanes) {
  std::string s = "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";  // A é 中 😀
  std::u16string w = utf8_to_utf16(s);
  EXPECT_EQ(w, std::u16string(u"Aé中\U0001F600"));
  EXPECT_EQ(w.size(), 5u);  // the emoji is a surrogate pair
  EXPECT_EQ(utf16_to_utf8(w), s);
  EXPECT_TRUE(is_valid_utf8(s));
  // A pair right after a character above the surrogates (a half-width katakana).
  EXPECT_EQ(utf16_to_utf8(u"\uFF71\U0001F600"), "\xEF\xBD\xB1\xF0\x9F\x98\x80");
  // The ends of the two- and three-byte forms, each lead byte's low bit clear and set.
  EXPECT_EQ(utf16_to_utf8(u"\u0080\u07FF\u0800\uFFFD"), "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBD");
}

// One code point a character, up to the text's last byte and no further, a sequence cut at the end
// being one U+FFFD.
TEST(Unicode, Utf32HoldsOneCodePointForEachCharacter) {
  const struct {
    std::string in;
    std::u32string out;
  } cases[] = {
      {"", U""},
      {"A", U"A"},
      {"A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", U"A\u00E9\u4E2D\U0001F600"},
      {"x\xE4\xB8", U"x\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_utf32(c.in), c.out) << testing::PrintToString(c.in);
    if (is_valid_utf8(c.in)) {
      EXPECT_EQ(utf32_to_utf8(c.out), c.in) << testing::PrintToString(c.in);
    }
  }
}

// A text that ends where its buffer ends (no terminator after it) is decoded and judged from its own
// bytes, nothing past them read.
TEST(Unicode, TextUpToTheEndOfItsBufferIsReadNoFurther) {
  const struct {
    std::string text;
    bool valid;
    std::u32string out;
  } cases[] = {
      {"A", true, U"A"},
      {"\xC3\xA9", true, U"\u00E9"},
      {"\xF0\x9F\x98\x80", true, U"\U0001F600"},
      {"x\xE4\xB8", false, U"x\uFFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const std::vector<char> bytes(c.text.begin(), c.text.end());
    const std::string_view s(bytes.data(), bytes.size());
    EXPECT_EQ(is_valid_utf8(s), c.valid);
    EXPECT_EQ(utf8_to_utf32(s), c.out);
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(s)), utf32_to_utf8(c.out));
  }
}

TEST(Unicode, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::string in;
    std::u16string out;
  } cases[] = {
      {"lone continuation",
       "a\x80"
       "b",
       u"a\uFFFDb"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong A", "\xC1\x81", u"\uFFFD\uFFFD"},
      {"truncated at end", "x\xE4\xB8", u"x\uFFFD"},
      {"truncated before ASCII", "\xE4\xB8z", u"\uFFFDz"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"invalid lead byte", "\xFF", u"\uFFFD"},
      // Continuation bytes one past their bounds, at each place of a sequence.
      {"second byte above 0xBF", "\xC3\xC0", u"\uFFFD\uFFFD"},
      {"second byte below 0x80", "\xC3\x7F", u"\uFFFD\x7F"},
      {"second of three above 0xBF", "\xE4\xC0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"third of three above 0xBF", "\xE4\xB8\xC0", u"\uFFFD\uFFFD"},
      {"fourth of four above 0xBF", "\xF0\x9F\x98\xC0", u"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_utf16(c.in), c.out) << c.name;
    EXPECT_FALSE(is_valid_utf8(c.in)) << c.name;
  }
  EXPECT_TRUE(is_valid_utf8("\xEF\xBF\xBD"));  // a genuine U+FFFD
}

// File names are bytes: each byte outside well-formed UTF-8 is held as U+DC00 plus the byte and comes
// back as that byte, so that a name in GBK or Latin-1 names its own file after the round trip.
TEST(Unicode, FileNamesKeepEveryByteThroughUtf16) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string held;
  } cases[] = {
      {"UTF-8", "\xE4\xB8\xAD.xlsx", u"\u4E2D.xlsx"},
      {"a genuine U+FFFD", "\xEF\xBF\xBD", u"\uFFFD"},
      {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"GBK", "\xD6\xD0\xCE\xC4.xls", u"\xDCD6\xDCD0\xDCCE\xDCC4.xls"},
      {"Latin-1 between ASCII", "caf\xE9s", u"caf\xDCE9s"},
      {"the issue's name", "out_\xFE.xlsx", u"out_\xDCFE.xlsx"},
      {"lowest and highest byte", "\x80\xFF", u"\xDC80\xDCFF"},
      {"cut character then a whole one", "\xE4\xB8\xE4\xB8\xAD", u"\xDCE4\xDCB8\u4E2D"},
      {"overlong", "\xC0\xAF", u"\xDCC0\xDCAF"},
      {"encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
      {"the bytes of an escaped byte's own UTF-8", "\xED\xB3\xBE", u"\xDCED\xDCB3\xDCBE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file_name_to_utf16(c.bytes), c.held);
    EXPECT_EQ(utf16_to_file_name(c.held), c.bytes);
  }
  // Every byte pair comes back (a lead byte before each possible next byte).
  for (int a = 0; a < 256; ++a) {
    for (int b = 1; b < 256; ++b) {
      const std::string bytes{static_cast<char>(a == 0 ? 'x' : a), static_cast<char>(b)};
      ASSERT_EQ(utf16_to_file_name(file_name_to_utf16(bytes)), bytes) << a << " " << b;
    }
  }
  // Surrogates no name held become U+FFFD; a pair is the character it stands for.
  EXPECT_EQ(utf16_to_file_name(u"a\xDC7F\xDD00\xD800"
                               u"b"),
            "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(utf16_to_file_name(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
}

TEST(Unicode, SequencesAtTheBoundsOfEachByteAreDecodedAndEncoded) {
  const struct {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"\xC2\x80", u"\u0080"},
      {"\xC3\xBF", u"\u00FF"},
      {"\xDF\xBF", u"\u07FF"},
      {"\xE0\xA0\x80", u"\u0800"},
      {"\xED\x9F\xBF", u"\uD7FF"},
      {"\xEE\x80\x80", u"\uE000"},
      {"\xEF\xBF\xBF", u"\uFFFF"},
      {"\xF0\x90\x80\x80", u"\U00010000"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"\xE4\xBF\xBF", u"\u4FFF"},
      {"\xF0\x9F\xBF\xBF", u"\U0001FFFF"},
      {"\xF3\xBF\xBF\xBF", u"\U000FFFFF"},  // every value bit of a four-byte lead set
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_utf16(c.in), c.out) << testing::PrintToString(c.in);
    EXPECT_TRUE(is_valid_utf8(c.in)) << testing::PrintToString(c.in);
    EXPECT_EQ(utf16_to_utf8(c.out), c.in) << testing::PrintToString(c.in);  // and encoded back at each bound
  }
}

TEST(Unicode, UnpairedSurrogatesBecomeReplacementCharacters) {
  const char16_t lone_high[] = {u'a', 0xD800, u'b', 0};
  const char16_t lone_low[] = {0xDC00, u'c', 0};
  const char16_t high_at_end[] = {u'd', 0xDBFF, 0};
  EXPECT_EQ(utf16_to_utf8(lone_high),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(utf16_to_utf8(lone_low),
            "\xEF\xBF\xBD"
            "c");
  EXPECT_EQ(utf16_to_utf8(high_at_end), "d\xEF\xBF\xBD");
  std::u16string out;
  append_utf16(out, 0xD800);
  append_utf16(out, 0x110000);
  EXPECT_EQ(out, std::u16string(u"\uFFFD\uFFFD"));
}

TEST(Unicode, SurrogatePairsAtTheBoundsOfEachHalf) {
  const char16_t first_pair[] = {0xD800, 0xDC00, 0};
  const char16_t last_pair[] = {0xDBFF, 0xDFFF, 0};
  const char16_t pair_then_e000[] = {0xD800, 0xDC00, 0xE000, 0};
  const char16_t high_then_e000[] = {0xD800, 0xE000, 0};
  const char16_t high_then_d7ff[] = {0xDBFF, 0xD7FF, 0};
  const char16_t two_lows[] = {0xDC00, 0xDC00, 0};
  const char16_t two_highs[] = {0xDBFF, 0xDBFF, 0};
  const struct {
    std::u16string_view in;
    std::string out;
  } cases[] = {
      {first_pair, "\xF0\x90\x80\x80"},
      {last_pair, "\xF4\x8F\xBF\xBF"},
      {pair_then_e000, "\xF0\x90\x80\x80\xEE\x80\x80"},
      {high_then_e000, "\xEF\xBF\xBD\xEE\x80\x80"},
      {high_then_d7ff, "\xEF\xBF\xBD\xED\x9F\xBF"},
      {two_lows, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {two_highs, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      // A view that ends between the halves of a pair holds a lone high half.
      {std::u16string_view(first_pair, 1), "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16_to_utf8(c.in), c.out) << testing::PrintToString(std::u16string(c.in));
}

// A code point is appended as its UTF-8 bytes up to the last one Unicode has; a surrogate or a number
// past U+10FFFF becomes the replacement character.
TEST(Unicode, AppendUtf8EncodesUpToTheLastCodePoint) {
  const struct {
    char32_t cp;
    std::string bytes;
  } cases[] = {{0x10FFFF, "\xF4\x8F\xBF\xBF"},
               {0x110000, "\xEF\xBF\xBD"},
               {0xD800, "\xEF\xBF\xBD"},
               {0xDFFF, "\xEF\xBF\xBD"},
               {0x7FFFFFFF, "\xEF\xBF\xBD"}};
  for (const auto& c : cases) {
    std::string out = "x";
    append_utf8(out, c.cp);
    EXPECT_EQ(out, "x" + c.bytes) << static_cast<unsigned>(c.cp);
  }
}

TEST(Unicode, CaseFoldingTouchesOnlyAsciiLetters) {
  EXPECT_EQ(ascii_upper("abc-xyz_é"), "ABC-XYZ_é");
  EXPECT_EQ(ascii_lower(u"SUM(Ä)"), u"sum(Ä)");
  EXPECT_EQ(ascii_upper(u"sum(ä)"), u"SUM(ä)");
  EXPECT_EQ(ascii_lower("SUM(\xC4)"), "sum(\xC4)");
  EXPECT_TRUE(ascii_iequals("Sheet1", "SHEET1"));
  EXPECT_FALSE(ascii_iequals("Sheet1", "SHEET2"));  // as long, and unequal
  EXPECT_FALSE(ascii_iequals(u"ä", u"Ä"));
  EXPECT_LT(ascii_icompare("apple", "Banana"), 0);
  EXPECT_GT(ascii_icompare(u"abc", u"AB"), 0);
  EXPECT_EQ(ascii_icompare("\xE9", "\xE9"), 0);
  EXPECT_GT(ascii_icompare("\xE9", "a"), 0);  // bytes compare unsigned
  // UTF-16 units compare whole, not by their low byte (Ł and Ɂ share theirs).
  EXPECT_LT(ascii_icompare(u"\u0141", u"\u0241"), 0);
  EXPECT_FALSE(ascii_iequals(u"x\u0141", u"X\u0241"));
}

// Upper case beyond ASCII follows the simple case mapping whatever the host's locale: Latin, Greek and
// Cyrillic letters, ÿ into the Latin Extended-A block, a title-case digraph; ß and ideographs have
// none, and each half of a surrogate pair stays as it is (its letter's upper case is another pair).
TEST(Unicode, UpperCaseBeyondAsciiMapsLettersAndKeepsSurrogates) {
  const struct {
    std::u16string in, out;
  } cases[] = {
      {u"sum(é)", u"SUM(É)"},         {u"\u00FF", u"\u0178"},           {u"\u03C9\u044F", u"\u03A9\u042F"},
      {u"\u01C6", u"\u01C4"},         {u"stra\u00DFe", u"STRA\u00DFE"}, {u"\u4E2D1", u"\u4E2D1"},
      {u"\U00010428", u"\U00010428"},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_upper(c.in), c.out) << testing::PrintToString(c.in);
}

// Latin-1 bytes of a buffer with no terminator of its own (as a record holds them): each byte is its
// character, high ones unsigned, and nothing past the buffer is read.
TEST(Unicode, WidenLatin1TakesEachByteOfItsBuffer) {
  const std::vector<char> bytes = {'a', static_cast<char>(0xE9), static_cast<char>(0xFF), '\0', 'z'};
  EXPECT_EQ(widen_latin1(std::string_view(bytes.data(), bytes.size())), std::u16string(u"a\u00E9\u00FF\0z", 5));
  EXPECT_EQ(widen_latin1(std::string_view(bytes.data(), 2)), u"a\u00E9");
  EXPECT_EQ(widen_latin1(std::string_view()), u"");
}

}  // namespace
