// BIFF5 formula tokens turned into BIFF8 tokens: every token kind of the older version, the jumps
// of IF and CHOOSE recomputed for the new sizes, strings through the file's code page, array
// constants and memory areas with their extra data, and what does not convert.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "biff/formula_encoder/external_names.h"
#include "biff/formulas/biff5_tokens.h"
#include "biff/formulas/biff8_decoder.h"
#include "core/codepage.h"
#include "core/strings.h"
#include "core/unicode.h"

namespace biff {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Hex(const Bytes& B) {
  std::string s;
  for (std::uint8_t v : B) s += core::format("%.2X ", v);
  return s;
}

Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes out;
  for (const Bytes& p : Parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A workbook of two sheets, Data and Calc, with one name, Rate, and code page 936.
struct Book {
  TExternalNames Ext;
  TBIFF5TokenContext Context;
  const char16_t* Sheets[2] = {u"Data", u"Calc"};
  Book() {
    // As the reader does: sheets of the file itself by their numbers, 0xFFFF for a deleted one.
    Context.ExternSheet = [this](int Ixals, int First, int Last) {
      if (Ixals >= 0) return -1;
      if (First == 0xFFFF || Last == 0xFFFF) return Ext.GetInternalSheetRange(0xFFFF, 0xFFFF, 2);
      return Last < 2 ? Ext.GetInternalSheetRange(First, Last, 2) : -1;
    };
    Context.Text = [](const std::uint8_t* S, int N) {
      return core::codepage_to_utf16(936,
                                     std::string_view(reinterpret_cast<const char*>(S), static_cast<std::size_t>(N)));
    };
  }
  bool Convert(const Bytes& Ptgs, const Bytes& Extra, Bytes& Out, int& Cce) {
    return BIFF5TokensToBIFF8(Ptgs.data(), static_cast<int>(Ptgs.size()), Extra.data(), static_cast<int>(Extra.size()),
                              Context, Out, Cce);
  }
  std::string Text(const Bytes& Tokens, int Cce, int BaseRow = 0, int BaseCol = 0) {
    Bytes marked;
    if (static_cast<int>(Tokens.size()) > Cce) {
      const int extra = static_cast<int>(Tokens.size()) - Cce;
      marked = {0xFE, static_cast<std::uint8_t>(extra), static_cast<std::uint8_t>(extra >> 8)};
    } else {
      marked = {0xFF};
    }
    marked.insert(marked.end(), Tokens.begin(), Tokens.end());
    std::u16string text;
    DecodeFormulaBIFF(
        marked.data(), static_cast<int>(marked.size()), -1, text, u',',
        [this](std::uint8_t Kind, int Index, std::u16string& T, int, int, int NameIndex) {
          if (Kind == 0) T = NameIndex == 1 ? u"Rate" : u"#NAME?";
          if (Kind == 2) {
            int first = 0, last = 0;
            Ext.GetExtSheetTabs(Index, first, last);
            T = first < 2 ? std::u16string(Sheets[first]) + u"!" : u"#REF!!";
          }
        },
        BaseRow, BaseCol);
    return core::utf16_to_utf8(text);
  }
};

const Bytes kZero8(8, 0), kZero12(12, 0);

TEST(BIFF5Tokens, EveryTokenKindReadsAsItsText) {
  struct Case {
    const char* name;
    Bytes ptgs, extra;
    std::string text;
    int baseRow = 0, baseCol = 0;
  } cases[] = {
      {"relative cell", {0x44, 0x00, 0xC0, 0x00, 0x1E, 0x02, 0x00, 0x05}, {}, "A1*2"},
      {"absolute flags", {0x44, 0x00, 0x00, 0x00, 0x44, 0x00, 0x40, 0x01, 0x03}, {}, "$A$1+B$1"},
      {"area and sum", {0x25, 0x00, 0xC0, 0x02, 0xC0, 0x00, 0x00, 0x19, 0x10, 0x00, 0x00}, {}, "SUM(A1:A3)"},
      {"3-D cell",
       Cat({{0x5A, 0xFF, 0xFF}, kZero8, {0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x1E, 0x02, 0x00, 0x05}}),
       {},
       "Data!A1*2"},
      {"3-D area",
       Cat({{0x3B, 0xFF, 0xFF}, kZero8, {1, 0, 1, 0, 0x00, 0x00, 0x02, 0x00, 0x01, 0x01}}),
       {},
       "Calc!$B$1:$B$3"},
      {"3-D cell error",
       Cat({{0x3C, 0xFF, 0xFF}, kZero8, {1, 0, 1, 0, 0x00, 0xC0, 0x00, 0x1E, 0x02, 0x00, 0x05}}),
       {},
       "Calc!#REF!*2"},
      {"3-D area error",
       Cat({{0x3D, 0xFF, 0xFF}, kZero8, {1, 0, 1, 0, 0x00, 0x00, 0x02, 0x00, 0x01, 0x01, 0x1E, 0x02, 0x00, 0x05}}),
       {},
       "Calc!#REF!*2"},
      {"deleted sheet", Cat({{0x5A, 0xFF, 0xFF}, kZero8, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0x00}}), {}, "#REF!"},
      {"name", Cat({{0x43, 0x01, 0x00}, kZero12, {0x1E, 0x01, 0x00, 0x03}}), {}, "Rate+1"},
      {"name of the file through the external-name token",
       Cat({{0x59, 0xFF, 0xFF}, kZero8, {0x01, 0x00}, kZero12}),
       {},
       "Rate"},
      {"code-page string", {0x17, 0x04, 0xCE, 0xC2, 0xB6, 0xC8}, {}, "\"温度\""},
      {"array constant",
       {0x60, 0, 0, 0, 0, 0, 0, 0, 0x42, 0x01, 0x04, 0x00},
       Cat({{0x02, 0x01, 0x00, 0x01}, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, {0x02, 0x01, 'x'}}),
       "SUM({1,\"x\"})"},
      {"shared-formula offsets", {0x4C, 0xFF, 0xFF, 0xFE, 0x1E, 0x03, 0x00, 0x05}, {}, "A2*3", 2, 2},
      {"error, bool, number",
       Cat({{0x1C, 0x07, 0x1D, 0x01}, {0x1F, 0, 0, 0, 0, 0, 0, 0x04, 0x40}, {0x42, 0x03, 0x64, 0x00}}),
       {},
       "CHOOSE(#DIV/0!,TRUE,2.5)"},
  };
  for (const Case& c : cases) {
    Book b;
    Bytes out;
    int cce = 0;
    ASSERT_TRUE(b.Convert(c.ptgs, c.extra, out, cce)) << c.name;
    EXPECT_EQ(b.Text(out, cce, c.baseRow, c.baseCol), c.text) << c.name << ": " << Hex(out);
  }
}

// Which of the file's names formulas take as operands and which they call (the reader takes a
// name without a definition that a cell calls for a macro's): a name token, an external-name token
// through the file itself, a name called by function 255 (alone and with arguments), and the sum of
// a name handed to it.
TEST(BIFF5Tokens, NamesSayWhetherTheyAreTakenOrCalled) {
  Book b;
  std::vector<std::pair<int, bool>> used;
  b.Context.UsedName = [&used](int Name, bool Called) { used.emplace_back(Name, Called); };
  const struct {
    Bytes ptgs;
    std::vector<std::pair<int, bool>> used;
  } cases[] = {
      {Cat({{0x43, 0x03, 0x00}, kZero12}), {{3, false}}},
      {Cat({{0x59, 0xFF, 0xFF}, kZero8, {0x04, 0x00}, kZero12}), {{4, false}}},
      {Cat({{0x43, 0x05, 0x00}, kZero12, {0x22, 0x01, 0xFF, 0x00}}), {{5, false}, {5, true}}},
      // Called with a reference and a number: the name lies under its arguments.
      {Cat({{0x43, 0x09, 0x00}, kZero12, {0x44, 0x00, 0xC0, 0x00, 0x1E, 0x02, 0x00, 0x22, 0x03, 0xFF, 0x00}}),
       {{9, false}, {9, true}}},
      // The sum of a name is no name: function 255 over it calls none.
      {Cat({{0x43, 0x07, 0x00}, kZero12, {0x19, 0x10, 0x00, 0x00}, {0x22, 0x01, 0xFF, 0x00}}), {{7, false}}},
  };
  for (const auto& c : cases) {
    used.clear();
    Bytes out;
    int cce = 0;
    ASSERT_TRUE(b.Convert(c.ptgs, {}, out, cce)) << Hex(c.ptgs);
    EXPECT_EQ(used, c.used) << Hex(c.ptgs);
  }
}

TEST(BIFF5Tokens, TokensTakeTheirNewSizesAndJumpsFollow) {
  struct Case {
    const char* name;
    Bytes ptgs, biff8;
  } cases[] = {
      // IF(A1>1,"a","bc"): the condition's jump to the second value, the skips to the end.
      {"if",
       {0x44, 0x00, 0xC0, 0x00, 0x1E, 0x01, 0x00, 0x0D, 0x19, 0x02, 0x07, 0x00, 0x17, 0x01, 'a', 0x19,
        0x08, 0x0B, 0x00, 0x17, 0x02, 'b',  'c',  0x19, 0x08, 0x03, 0x00, 0x42, 0x03, 0x01, 0x00},
       {0x44, 0x00, 0x00, 0x00, 0xC0, 0x1E, 0x01, 0x00, 0x0D, 0x19, 0x02, 0x08, 0x00, 0x17, 0x01, 0x00, 'a',
        0x19, 0x08, 0x0C, 0x00, 0x17, 0x02, 0x00, 'b',  'c',  0x19, 0x08, 0x03, 0x00, 0x42, 0x03, 0x01, 0x00}},
      // CHOOSE(2,A1,B1): the table points at each value and at the function, from its start.
      {"choose",
       {0x1E, 0x02, 0x00, 0x19, 0x04, 0x02, 0x00, 0x06, 0x00, 0x0E, 0x00, 0x16, 0x00, 0x44, 0x00, 0xC0, 0x00,
        0x19, 0x08, 0x0B, 0x00, 0x44, 0x00, 0xC0, 0x01, 0x19, 0x08, 0x03, 0x00, 0x42, 0x03, 0x64, 0x00},
       {0x1E, 0x02, 0x00, 0x19, 0x04, 0x02, 0x00, 0x06, 0x00, 0x0F, 0x00, 0x18, 0x00, 0x44, 0x00, 0x00, 0x00, 0xC0,
        0x19, 0x08, 0x0C, 0x00, 0x44, 0x00, 0x00, 0x01, 0xC0, 0x19, 0x08, 0x03, 0x00, 0x42, 0x03, 0x64, 0x00}},
      // The cell of a shared or array formula's master, and of a table: the same in both versions.
      {"master cell", {0x01, 0x04, 0x00, 0x02, 0x00}, {0x01, 0x04, 0x00, 0x02, 0x00}},
      {"table cell", {0x02, 0x07, 0x00, 0x01, 0x00}, {0x02, 0x07, 0x00, 0x01, 0x00}},
      // A memory token's length covers the 3-D reference after it, 17 bytes shorter in BIFF8.
      {"memory function",
       Cat({{0x29, 0x12, 0x00, 0x3A, 0xFF, 0xFF}, kZero8, {0, 0, 0, 0, 0x00, 0xC0, 0x00}}),
       {0x29, 0x07, 0x00, 0x3A, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0}},
  };
  for (const Case& c : cases) {
    Book b;
    Bytes out;
    int cce = 0;
    ASSERT_TRUE(b.Convert(c.ptgs, {}, out, cce)) << c.name;
    EXPECT_EQ(Hex(out), Hex(c.biff8)) << c.name;
    EXPECT_EQ(cce, static_cast<int>(c.biff8.size())) << c.name;
  }
  Book b;
  Bytes out;
  int cce = 0;
  ASSERT_TRUE(b.Convert(cases[0].ptgs, {}, out, cce));
  EXPECT_EQ(b.Text(out, cce), "IF(A1>1,\"a\",\"bc\")");
}

// A memory area's cell list follows the formula's tokens: BIFF5's areas of six bytes become BIFF8's
// of eight, their columns words; a memory area written without its list converts without one.
TEST(BIFF5Tokens, MemoryAreaListsWidenTheirColumns) {
  const Bytes ptgs = {0x26, 0, 0, 0, 0, 0x07, 0x00, 0x25, 0x00, 0xC0, 0x02, 0xC0, 0x00, 0x01, 0x19, 0x10, 0x00, 0x00};
  // The same, then an array constant {2}: its data follows the memory area's list.
  const Bytes ptgsAndArray = Cat({ptgs, {0x60, 0, 0, 0, 0, 0, 0, 0}});
  const Bytes two = {0, 0, 0, 0, 0, 0, 0, 0x40};
  const struct {
    const char* name;
    const Bytes& ptgs;
    Bytes extra, list;
  } cases[] = {
      {"with its list",
       ptgs,
       {0x02, 0x00, 0, 0, 2, 0, 0, 1, 4, 0, 9, 0, 3, 7},
       {0x02, 0x00, 0, 0, 2, 0, 0, 0, 1, 0, 4, 0, 9, 0, 3, 0, 7, 0}},
      {"without a list", ptgs, {}, {}},
      {"with a list and an array after it", ptgsAndArray,
       Cat({{0x01, 0x00, 0, 0, 2, 0, 0, 1}, {0x01, 0x01, 0x00, 0x01}, two}),
       Cat({{0x01, 0x00, 0, 0, 2, 0, 0, 0, 1, 0}, {0x00, 0x00, 0x00, 0x01}, two})},
  };
  for (const auto& c : cases) {
    Book b;
    Bytes out;
    int cce = 0;
    ASSERT_TRUE(b.Convert(c.ptgs, c.extra, out, cce)) << c.name;
    ASSERT_LE(cce, static_cast<int>(out.size())) << c.name;
    EXPECT_EQ(Hex(Bytes(out.begin() + cce, out.end())), Hex(c.list)) << c.name;
    EXPECT_EQ(cce, static_cast<int>(c.ptgs.size()) + 2)
        << c.name << ": the area takes two bytes more, and the memory token's length with it";
  }
}

TEST(BIFF5Tokens, WhatDoesNotConvertIsRefused) {
  struct Case {
    const char* name;
    Bytes ptgs, extra;
  } cases[] = {
      {"extended token BIFF5 does not have", {0x18, 0x01, 0x00, 0x00, 0x00, 0x00}, {}},
      {"cut 3-D reference", Cat({{0x3A, 0xFF, 0xFF}, kZero8, {0, 0}}), {}},
      {"cut string", {0x17, 0x05, 'a', 'b'}, {}},
      {"sheet the workbook has not", Cat({{0x3A, 0xFF, 0xFF}, kZero8, {5, 0, 5, 0, 0x00, 0xC0, 0x00}}), {}},
      {"external sheet without its record", Cat({{0x3A, 0x02, 0x00}, kZero8, {0, 0, 0, 0, 0x00, 0xC0, 0x00}}), {}},
      {"array without its values", {0x60, 0, 0, 0, 0, 0, 0, 0}, {0x02, 0x01, 0x00, 0x01}},
      {"array of no rows", {0x60, 0, 0, 0, 0, 0, 0, 0}, {0x01, 0x00, 0x00}},
      {"unknown array element", {0x60, 0, 0, 0, 0, 0, 0, 0}, {0x01, 0x01, 0x00, 0x07}},
      {"unknown token", {0x3F}, {}},
      // The reference after it grows by a byte in BIFF8: its length no longer fits in the word.
      {"memory length past what a word counts", {0x29, 0xFF, 0xFF, 0x44, 0x00, 0xC0, 0x00}, {}},
  };
  for (const Case& c : cases) {
    Book b;
    Bytes out;
    int cce = 0;
    EXPECT_FALSE(b.Convert(c.ptgs, c.extra, out, cce)) << c.name;
  }
}

}  // namespace
}  // namespace biff
