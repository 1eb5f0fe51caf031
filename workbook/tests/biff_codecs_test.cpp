/*
 * Checks the small conversions between .xls record values and the model: packed numbers, error
 * codes, colours, strings, grid limits and formula token classes. Most tests run a table of inputs
 * with expected results, or convert a value and then convert it back. The Boolean texts, the
 * palette and the code page are shared by the whole process, so the tests that change them restore
 * them before the next test runs.
 */
#include "workbook/biff_codecs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "workbook/colors.h"
#include "workbook/format_settings.h"

namespace workbook {
namespace {

// Bit 0 of an RK value divides the result by 100, and bit 1 marks a signed 30-bit integer in the
// upper bits; without bit 1 those bits are the top of a double. Thus 0x00000007 is 7 >> 2 = 1,
// divided by 100 = 0.01. The shift must keep the sign: 0xFFFFFE73 is -397, which shifts to -100
// and gives -1.
TEST(DecodeRK, AllForms) {
  struct Case {
    // Unsigned, because literals such as 0xFFFFFFFE would be a narrowing error in a braced signed
    // field; the cast in the loop gives the signed form.
    std::uint32_t rk;
    double value;
  } cases[] = {
      {0x3FF00000, 1.0},
      {0x3FF00001, 0.01},
      {0x00000006, 1},
      {0x00000007, 0.01},
      {0xFFFFFFFE, -1},
      {0xFFFFFE72, -100},
      {0xFFFFFE73, -1},
      {0x00000002, 0},
      {0xC0240000, -10.0},
      {0x7FFFFFFE, 536870911},
      {0x80000002, -536870912},
      {0x405EDD3C, 123.456787109375},  // high word of a double, low word zero
      {0x405EDD3D, 1.23456787109375},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(DecodeRK(static_cast<std::int32_t>(c.rk)), c.value) << std::hex << c.rk;
  }
}

TEST(CellErrors, CodesTextsAndBytes) {
  const char16_t* texts[] = {u"_ERROR_ERROR_", u"#NULL!",    u"#DIV/0!",       u"#VALUE!",  u"#REF!",  u"#NAME?",
                             u"#NUM!",         u"#N/A",      u"#GETTING_DATA", u"#SPILL!",  u"#CALC!", u"#FIELD!",
                             u"#BLOCKED!",     u"#CONNECT!", u"#BUSY!",        u"#UNKNOWN!"};
  // The values no .xls code holds are written there as #N/A.
  const int biff[] = {0x2A, 0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A, 0x2A};
  for (int code = 0; code <= 15; ++code) {
    EXPECT_EQ(Xc12ErrorToText(static_cast<std::uint8_t>(code)), texts[code]);
    EXPECT_EQ(Xc12ErrorToText(static_cast<std::uint8_t>(code | 0x80)), texts[code]);  // bit 7 ignored
    EXPECT_EQ(ErrorTextToXc12Error(texts[code]), code);
    EXPECT_EQ(Xc12ErrorToBIFFError(static_cast<std::uint8_t>(code)), biff[code]);
    // Only codes 1 to 7 can make the return trip. Code 0 and codes 8 to 15 are also written as
    // 0x2A, which reads back as 7.
    if (code >= 1 && code <= 7) {
      EXPECT_EQ(BIFFErrorToXc12Error(biff[code]), code);
      EXPECT_EQ(BIFFErrorToText(biff[code]), texts[code]);
    }
  }
  EXPECT_EQ(Xc12ErrorToBIFFError(0x87), 0x2A);
  EXPECT_EQ(Xc12ErrorToBIFFError(0x82), 0x07);
  EXPECT_EQ(Xc12ErrorToText(16), u"_ERROR_ERROR_");
  // Error texts match by exact case; one that is not found gives 0, as does an unknown .xls code
  // below.
  EXPECT_EQ(ErrorTextToXc12Error(u"#spill!"), 0);
  EXPECT_EQ(ErrorTextToXc12Error(u"#n/a"), 0);
  EXPECT_EQ(BIFFErrorToXc12Error(0x2B), 0);
  EXPECT_EQ(BIFFErrorToText(0x2B), u"#???");
  EXPECT_EQ(BIFFErrorToText(-1), u"#???");
}

TEST(BooleanTexts, StartAsTrueAndFalseAndCanBeReplaced) {
  EXPECT_EQ(BooleanTexts().Of(true), u"TRUE");
  EXPECT_EQ(BooleanTexts().Of(false), u"FALSE");
  BooleanTexts().True = u"WAHR";
  EXPECT_EQ(BooleanTexts().Of(true), u"WAHR");
  // The texts are global, so without this reset later tests would still see the replacement.
  ResetBooleanTexts();
  EXPECT_EQ(BooleanTexts().True, u"TRUE");
}

// Restores the palette after each test, even a failed one, since a test here overwrites an entry
// of the shared table.
class PaletteTest : public ::testing::Test {
protected:
  void TearDown() override { ResetXc12Palette(); }
};

TEST_F(PaletteTest, NearestIndexTakesTheFirstMinimum) {
  // Colours here hold red in the low byte (0xBBGGRR), so 0x0000FF is red, while the model colours
  // in the next test are 0xRRGGBB.
  EXPECT_EQ(RGBToBIFFColorIndex(0x0000FF), 10);  // red: the first red entry, not 2
  EXPECT_EQ(RGBToBIFFColorIndex(0x010101), 8);   // black
  EXPECT_EQ(RGBToBIFFColorIndex(0xFF0000), 12);  // blue
  EXPECT_EQ(RGBToBIFFColorIndex(0xFFFFFF), 9);
  EXPECT_EQ(RGBToBIFFColorIndex(0xC0C0C1), 22);  // nearly silver
  Xc12Palette()[40] = 0x123456;
  EXPECT_EQ(RGBToBIFFColorIndex(0x123456), 40);  // the live palette decides
  EXPECT_EQ(PaletteColor(10), 0x0000FFu);
  EXPECT_EQ(PaletteColor(10 | 0x80), 0x0000FFu);
  EXPECT_EQ(PaletteIndexToRGB(12), 0xFF0000u);
  EXPECT_EQ(ClampColorIndex(64), 64);
  EXPECT_EQ(ClampColorIndex(65), 64);
  EXPECT_EQ(ClampColorIndex(0x7FFF), 64);
  EXPECT_EQ(ClampColorIndex(3), 3);
}

// A model colour as a legacy palette index: only an untinted palette colour keeps its index;
// a tinted one goes by its colour to the first writable entry (8..63) that holds it, as any other.
TEST_F(PaletteTest, ModelColoursBecomePaletteIndexes) {
  const struct {
    const char* What;
    TXc12ColorType Type;
    std::uint8_t Index;
    double Tint;
    std::uint32_t Rgb;  // 0xRRGGBB
    int Expected;
  } cases[] = {
      {"automatic", xctAuto, 0, 0, 0, 64},
      {"unset", xctUnassigned, 0, 0, 0, 64},
      {"palette entry below 8", xctIndexed, 2, 0, 0, 2},
      {"palette entry repeating an earlier one", xctIndexed, 36, 0, 0, 36},
      {"tinted entry repeating an earlier one", xctIndexed, 36, 0.4, 0, 20},
      {"tinted entry repeating another", xctIndexed, 33, -0.25, 0, 14},
      {"index past the palette", xctIndexed, 0x7F, 0, 0, 64},
      {"literal red", xctRgb, 0, 0, 0xFF0000, 10},
      {"theme text colour lightened to gray", xctTheme, 1, 0.5, 0, 23},
  };
  for (const auto& c : cases) {
    TXc12Color color;
    color.ColorType = c.Type;
    color.Index = c.Index;
    color.Tint = c.Tint;
    color.RGB = c.Rgb;
    EXPECT_EQ(Xc12ColorToPaletteIndex(color, 64), c.Expected) << c.What;
  }
}

TEST(BiffStrings, BodiesWithTheirOptionByte) {
  std::u16string s = u"A温";
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(UncompressedBIFFStrSize(s)));
  // Two characters need one option byte plus 2 * 2 bytes. The assertion stops the test before a
  // wrongly sized buffer is written to.
  ASSERT_EQ(buf.size(), 5u);
  WriteUncompressedBIFFStr(s, buf.data());
  EXPECT_EQ(buf, (std::vector<std::uint8_t>{1, 'A', 0, 0x29, 0x6E}));
  EXPECT_EQ(UncompressedBIFFStrSize(u""), 0);
  std::u16string back;
  // The length counts characters, not bytes, and leaves out the option byte.
  BIFFStrToWideStr(buf.data(), 2, back);
  EXPECT_EQ(back, s);

  const std::uint8_t latin[] = {0, 'c', 'a', 'f', 0xE9};
  BIFFStrToWideStr(latin, 4, back);
  EXPECT_EQ(back, u"caf\u00E9");  // 8-bit characters widen one to one
  BIFFStrToWideStr(latin, 0, back);
  EXPECT_EQ(back, u"");
  // This variant takes bare characters, hence the start one byte in, past the option byte.
  BytesToWideStr(latin + 1, 4, back);
  EXPECT_EQ(back, u"caf\u00E9");

  // 200 UTF-16 characters are all returned.
  std::vector<std::uint8_t> longer(1 + 400);
  longer[0] = 1;
  for (int i = 0; i < 200; ++i) longer[static_cast<std::size_t>(1 + 2 * i)] = static_cast<std::uint8_t>('a' + i % 26);
  ShortBIFFStrToWideStr(longer.data(), 200, back);
  ASSERT_EQ(back.size(), 200u);
  EXPECT_EQ(back[199], u'a' + 199 % 26);

  std::string raw;
  CopyBIFFStrData(buf.data(), 2, raw);
  // The raw copy keeps the option byte: 1 + 2 * 2 = 5 bytes here, 1 + 2 = 3 below. The explicit
  // length carries the embedded zeros, and the split literal keeps the "A" from being read as part
  // of the hex escape.
  EXPECT_EQ(raw, std::string("\x01"
                             "A\0\x29\x6E",
                             5));
  CopyBIFFStrData(latin, 2, raw);
  EXPECT_EQ(raw, std::string("\0ca", 3));
}

// Unlike the strings above, 8-bit text here is decoded through the current code page rather than
// widened one to one.
TEST(BiffStrings, OptionByteStringsUseTheLibraryCodePage) {
  std::u16string w;
  OptByteStrToWideStr(std::string("\0\xCE\xC2", 3), w);  // "温" in code page 936
  EXPECT_EQ(w, u"温");
  OptByteStrToWideStr(std::string("\x01"
                                  "A\0",
                                  3),
                      w);
  EXPECT_EQ(w, u"A");
  // The first byte is neither 0 nor 1, so it counts as text and nothing is stripped.
  OptByteStrToWideStr("xyz", w);
  EXPECT_EQ(w, u"xyz");
  OptByteStrToWideStr("", w);
  EXPECT_EQ(w, u"");
  TFormatSettings::SetAnsiCodePage(1252);
  OptByteStrToWideStr(std::string("\0\x80", 2), w);
  EXPECT_EQ(w, u"\u20AC");
  // Undoes the switch to code page 1252, which would otherwise carry over into later tests.
  ResetXLSFormatSettings();
}

// The length is in bytes. With 10, reading stops at the zero unit after "AB", and "C" is ignored.
// With 4 there is no zero unit, and the last unit is left out, giving "A". Lengths 0 and 1 hold no
// whole character.
TEST(BiffStrings, NulTerminatedText) {
  const std::uint8_t t[] = {'A', 0, 'B', 0, 0, 0, 'C', 0, 0, 0};
  std::u16string s;
  NulTermUTF16ToWideStr(t, 10, s);
  EXPECT_EQ(s, u"AB");
  NulTermUTF16ToWideStr(t, 4, s);
  EXPECT_EQ(s, u"A");
  NulTermUTF16ToWideStr(t, 0, s);
  EXPECT_EQ(s, u"");
  NulTermUTF16ToWideStr(t, 1, s);
  EXPECT_EQ(s, u"");
}

TEST(UpperCaseW, UsesTheUnicodeMapping) {
  EXPECT_EQ(UpperCaseW(u"sheet1 é ß ω 温"), u"SHEET1 É ß Ω 温");
  // A surrogate pair passes through unchanged, and the letter after it is still converted.
  EXPECT_EQ(UpperCaseW(u"\xD83D\xDE00x"), u"\xD83D\xDE00X");
}

// The legacy grid has columns 0 to 255 and rows 0 to 65535. An area partly outside is cut to fit;
// one wholly outside in either direction is refused, as with rows 70000 to 80000 in the first
// case.
TEST(Grid, ClipArea97) {
  struct Case {
    int c1, r1, c2, r2;
    bool ok;
    int e1, f1, e2, f2;
  } cases[] = {
      {10, 70000, 300, 80000, false, 0, 0, 0, 0},
      {-5, -1, 300, 70000, true, 0, 0, 255, 65535},
      {256, 0, 300, 5, false, 0, 0, 0, 0},
      {0, 0, -1, 5, false, 0, 0, 0, 0},
      {1, 2, 3, 4, true, 1, 2, 3, 4},
  };
  for (const auto& c : cases) {
    // Clipping changes its arguments in place, so it works on copies; after a refusal their values
    // are not checked.
    int c1 = c.c1, r1 = c.r1, c2 = c.c2, r2 = c.r2;
    EXPECT_EQ(ClipArea97(c1, r1, c2, r2), c.ok);
    if (c.ok) {
      EXPECT_EQ(c1, c.e1);
      EXPECT_EQ(r1, c.f1);
      EXPECT_EQ(c2, c.e2);
      EXPECT_EQ(r2, c.f2);
    }
  }
}

// Tokens 0x20 to 0x7F carry their class in bits 5 and 6, and the low five bits name the token.
// Normalizing sets the class to reference: 0x5F keeps 0x1F and becomes 0x3F. Values below 0x20
// have no class and stay as they are, as do those from 0x80 up.
TEST(Grid, NormalizePtgClass) {
  EXPECT_EQ(NormalizePtgClass(0x44), 0x24);  // tRefV -> tRefR
  EXPECT_EQ(NormalizePtgClass(0x64), 0x24);  // tRefA -> tRefR
  EXPECT_EQ(NormalizePtgClass(0x5F), 0x3F);
  EXPECT_EQ(NormalizePtgClass(0x24), 0x24);
  EXPECT_EQ(NormalizePtgClass(0x03), 0x03);
  EXPECT_EQ(NormalizePtgClass(0x80), 0x80);
  EXPECT_EQ(NormalizePtgClass(0xFF), 0xFF);
}

}  // namespace
}  // namespace workbook
