#include "core/strings.h"

#include <gtest/gtest.h>

#include "core/unicode.h"

namespace {

using namespace core;

TEST(Strings, TrimSplitReplace) {
  EXPECT_EQ(trim("  a b \r\n"), "a b");
  EXPECT_EQ(trim(u"\t x "), u"x");
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim("abc"), "abc");
  EXPECT_EQ(trim(u"x\n"), u"x");
  // A field of a padded line: the trim stays inside it, though the line goes on with blanks.
  EXPECT_EQ(trim(std::string_view("  \t  x").substr(0, 2)), "");
  // An empty view is read no further than its bounds: one without storage, and an empty field at
  // the start of a heap-held line of blanks (a read before it is outside the block).
  EXPECT_EQ(trim(std::string_view()), "");
  EXPECT_EQ(trim(std::u16string_view()), u"");
  const std::string blanks(64, ' ');
  EXPECT_EQ(trim(std::string_view(blanks).substr(0, 0)), "");
  const std::u16string blanks16(64, u' ');
  EXPECT_EQ(trim(std::u16string_view(blanks16).substr(0, 0)), u"");
  EXPECT_EQ(split("a,,b,", ','), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(split("", ','), (std::vector<std::string>{""}));
  EXPECT_EQ(replace_all("aXbXX", "X", "yz"), "ayzbyzyz");
  EXPECT_EQ(replace_all("abc", "", "q"), "abc");
  EXPECT_TRUE(starts_with_icase("Workbook", "WORK"));
  EXPECT_TRUE(ends_with_icase("report.XLS", ".xls"));
  EXPECT_TRUE(ends_with_icase(".XLS", ".xls"));  // the whole text its suffix
  EXPECT_FALSE(ends_with_icase("s", ".xls"));
}

TEST(Strings, FormatGrowsPastItsSmallBuffer) {
  EXPECT_EQ(format("%0.1f|%d|%s", 23.45, -7, "ok"), "23.4|-7|ok");
  std::string big(1000, 'q');
  EXPECT_EQ(format("<%s>", big.c_str()), "<" + big + ">");
  const unsigned char b[] = {0x0A, 0xFF};
  EXPECT_EQ(to_hex(b, 2), "0aff");
  EXPECT_EQ(to_hex(b, 2, true), "0AFF");
}

// Quoted text from a file stays whole up to 100 characters; longer text keeps its first 100
// characters, whole ones (a Chinese character is three bytes, one outside the Basic Multilingual
// Plane two UTF-16 units), and says how long it was. A message cuts each of its quoted texts.
TEST(Strings, QuotedTextIsCutToAReadableLength) {
  const std::string han = "\xE8\xA1\xA8";
  std::string hundred_han;
  for (int i = 0; i < 100; ++i) hundred_han += han;
  const struct {
    std::string text, quoted;
  } cases[] = {
      {"", ""},
      {std::string(100, 'A'), std::string(100, 'A')},
      {std::string(101, 'A'), std::string(100, 'A') + "... (101 characters)"},
      {std::string(4 << 20, 'A'), std::string(100, 'A') + "... (4194304 characters)"},
      {hundred_han, hundred_han},
      {hundred_han + han + "x", hundred_han + "... (102 characters)"},
      {"x" + hundred_han, "x" + hundred_han.substr(0, 99 * 3) + "... (101 characters)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    EXPECT_EQ(quoted_cut(c.text), c.quoted);
    EXPECT_EQ(quoted_cut(core::utf8_to_utf16(c.text)), core::utf8_to_utf16(c.quoted));
  }
  // A character outside the Basic Multilingual Plane counts once, from the first such (D800 DC00)
  // to the last (DBFF DFFF), whatever follows it; a surrogate out of its pair (hostile text) counts as
  // a character of its own, as does every unit above the surrogates.
  auto repeat = [](const std::u16string& piece, int times) {
    std::u16string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  const std::u16string smile = u"\U0001F600";
  const struct {
    const char* what;
    std::u16string text;
    std::size_t kept_units;  // of the first 100 characters
    int characters;
  } astral_cases[] = {
      {"astral", repeat(smile, 101), 200, 101},
      {"the first astral", repeat(u"\U00010000", 101), 200, 101},
      {"the last astral", repeat(u"\U0010FFFF", 101), 200, 101},
      {"astral, then a unit above the surrogates", repeat(smile + u"\uFF01", 51), 150, 102},
      {"astral, then plain text", repeat(smile, 101) + u"x", 200, 102},
      {"lone high surrogates, each before a unit above the surrogates",
       repeat(std::u16string{char16_t(0xD800), char16_t(0xE000)}, 51), 100, 102},
      {"lone low surrogates", std::u16string(101, char16_t(0xDC00)), 100, 101},
  };
  for (const auto& c : astral_cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(quoted_cut(c.text), c.text.substr(0, c.kept_units) +
                                      core::utf8_to_utf16("... (" + std::to_string(c.characters) + " characters)"));
  }
  EXPECT_EQ(quoted_cut(repeat(smile, 100)), repeat(smile, 100));

  const std::string long_ref(300, 'Z');
  EXPECT_EQ(cut_quotes("Invalid cell reference \"" + long_ref + "\" in sheet \"Data\""),
            "Invalid cell reference \"" + long_ref.substr(0, 100) + "... (300 characters)\" in sheet \"Data\"");
  EXPECT_EQ(cut_quotes("an odd \"quote " + long_ref), "an odd \"quote " + long_ref);
  const std::string path = "/home/" + std::string(200, 'p') + "/book.xlsx";
  EXPECT_EQ(cut_quotes("cannot read \"" + path + "\": \"" + long_ref + "\"", path),
            "cannot read \"" + path + "\": \"" + long_ref.substr(0, 100) + "... (300 characters)\"");
}

}  // namespace
