#include "biff/formulas/biff8_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "biff/biff_error.h"
#include "biff/stream/xls_stream.h"
#include "core/byte_io.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "formula/language/function_table.h"
#include "workbook/cell_references.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Decode(const Bytes& B, const biff::TDecodeRefEvent& OnRef = nullptr, int BaseRow = 0, int BaseCol = 0) {
  std::u16string Text;
  biff::DecodeFormulaBIFF(B.data(), static_cast<int>(B.size()), 0, Text, u',', OnRef, BaseRow, BaseCol);
  return std::string(Text.begin(), Text.end());  // the cases below are ASCII
}

Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes R;
  for (const auto& P : Parts) R.insert(R.end(), P.begin(), P.end());
  return R;
}

Bytes Num(double V) {
  Bytes R(9, 0);
  R[0] = 0x1F;
  std::memcpy(R.data() + 1, &V, 8);
  return R;
}

struct DecodeCase {
  const char* Name;
  Bytes Ptgs;
  const char* Text;
};

TEST(BIFF8Decoder, DecodesTokenStreams) {
  const Bytes A1 = {0x44, 0x00, 0x00, 0x00, 0xC0};
  const Bytes B1 = {0x44, 0x00, 0x00, 0x01, 0xC0};
  const Bytes One = Num(1);
  const Bytes ArrayExtra = Cat({{0x01, 0x01, 0x00},  // 2 columns, 2 rows
                                {0x01},
                                Bytes(One.begin() + 1, One.end()),
                                {0x02, 0x01, 0x00, 0x00, 'a'},
                                {0x04, 0x01, 0, 0, 0, 0, 0, 0, 0},
                                {0x10, 0x2A, 0, 0, 0, 0, 0, 0, 0}});
  // clang-format off
  const DecodeCase Cases[] = {
      {"reference plus integer", Cat({A1, {0x1E, 0x01, 0x00, 0x03}}), "A1+1"},
      {"relative area", {0x45, 0x1B, 0x00, 0x27, 0x00, 0x01, 0xC0, 0x01, 0xC0}, "B28:B40"},
      {"absolute area", {0x45, 0x1B, 0x00, 0x27, 0x00, 0x01, 0x00, 0x01, 0x00}, "$B$28:$B$40"},
      {"mixed reference", {0x24, 0x04, 0x00, 0x02, 0x40}, "C$5"},
      {"cell-store marker skipped", Cat({{0xFF}, A1, {0x1E, 0x01, 0x00, 0x03}}), "A1+1"},
      {"empty stream", {}, "[ERROR]"},
      {"marker only", {0xFF}, "[ERROR]"},
      {"operator without operands", {0x05}, "<Val missing>"},
      {"comparison operators", Cat({A1, B1, {0x09}, A1, {0x0B}, B1, {0x0E}}), "A1<B1=A1<>B1"},
      {"other binary operators", Cat({A1, B1, {0x05}, A1, {0x07}, B1, {0x06}, A1, {0x08}, B1, {0x0D}, A1, {0x03}, B1, {0x04}, A1, {0x0A}, B1, {0x0C}}),
       "A1*B1^A1/B1&A1>B1+A1-B1<=A1>=B1"},
      {"unary, percent and parentheses", Cat({A1, {0x13, 0x14, 0x15}}), "(-A1%)"},
      {"union and range", Cat({A1, B1, {0x11}, A1, {0x10}}), "A1:B1,A1"},
      {"intersection", Cat({A1, B1, {0x0F}}), "A1 B1"},
      {"number and booleans", Cat({Num(2.5), {0x1D, 0x01, 0x05}, {0x1D, 0x00, 0x05}}), "2.5*TRUE*FALSE"},
      {"error constant", {0x1C, 0x07}, "#DIV/0!"},
      {"8-bit string with a quote", {0x17, 0x03, 0x00, 'a', '"', 'b'}, "\"a\"\"b\""},
      {"16-bit string", {0x17, 0x02, 0x01, 'h', 0x00, 'i', 0x00}, "\"hi\""},
      {"missing argument", Cat({A1, {0x16}, B1, {0x42, 0x03, 0x04, 0x00}}), "SUM(A1,,B1)"},
      {"ROUND(AVERAGE(..))",
       {0x25, 0x01, 0x00, 0x04, 0x00, 0x01, 0xC0, 0x01, 0xC0, 0x42, 0x01, 0x05, 0x00, 0x1E, 0x01, 0x00, 0x41, 0x1B, 0x00},
       "ROUND(AVERAGE(B2:B5),1)"},
      // MID's legacy row says 1-3 arguments, and the legacy rows of MIDB and LENB say nothing: each
      // token stands for a fixed count.
      {"fixed function of three arguments", Cat({A1, {0x1E, 0x02, 0x00, 0x1E, 0x03, 0x00, 0x41, 0x1F, 0x00}}),
       "MID(A1,2,3)"},
      {"fixed functions the legacy rows leave out",
       Cat({A1, {0x1E, 0x02, 0x00, 0x1E, 0x03, 0x00, 0x41, 0xD2, 0x00}, A1, {0x21, 0xD3, 0x00, 0x03}}),
       "MIDB(A1,2,3)+LENB(A1)"},
      {"fixed function without arguments", {0x21, 0x4A, 0x00, 0x1E, 0x01, 0x00, 0x03}, "NOW()+1"},
      // Three more the legacy table leaves without a count: files of other producers call them.
      {"fixed functions of one argument the legacy rows leave out",
       Cat({{0x17, 0x01, 0x00, 'a', 0x41, 0xD6, 0x00, 0x17, 0x01, 0x00, 'b', 0x41, 0xD7, 0x00, 0x08},
            {0x17, 0x03, 0x00, '1', '+', '1', 0x41, 0x01, 0x01, 0x08}}),
       "ASC(\"a\")&DBCS(\"b\")&EVALUATE(\"1+1\")"},
      {"sum attribute", {0x25, 0x00, 0x00, 0x02, 0x00, 0x00, 0xC0, 0x00, 0xC0, 0x19, 0x10, 0x00, 0x00}, "SUM(A1:A3)"},
      {"choose jump table skipped",
       Cat({{0x1E, 0x01, 0x00}, {0x19, 0x04, 0x02, 0x00, 0x08, 0x00, 0x0C, 0x00, 0x10, 0x00}, A1, {0x19, 0x08, 0x03, 0x00},
            B1, {0x19, 0x08, 0x00, 0x00}, {0x42, 0x03, 0x64, 0x00}}),
       "CHOOSE(1,A1,B1)"},
      {"space attribute skipped", Cat({A1, {0x19, 0x40, 0x00, 0x01}, B1, {0x03}}), "A1+B1"},
      {"reference errors", {0x2A, 0, 0, 0, 0, 0x2B, 0, 0, 0, 0, 0, 0, 0, 0, 0x03}, "#REF!+#REF!"},
      {"3-D reference without event", {0x3A, 0x01, 0x00, 0x00, 0x00, 0x00, 0xC0}, "[ExternSheet]A1"},
      {"3-D area without event", {0x3B, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00}, "[ExternSheet]$A$1:$C$2"},
      {"defined name without event", {0x23, 0x01, 0x00, 0x00, 0x00}, "[EXTERNNAME]"},
      {"external name without event", {0x39, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}, "[EXTERNNAME 2]"},
      {"unknown token stops", Cat({A1, {0x01, 0x00, 0x00, 0x00, 0x00}, B1}), "Unknown ptg[01]"},
      // Named by the byte as stored, not as its class is folded (0x7F is 0x3F of the array class).
      {"unknown token of the array class stops", Cat({A1, {0x7F, 0x00, 0x00, 0x00, 0x00}, B1}), "Unknown ptg[7F]"},
      {"unknown extended token", {0x18, 0x55}, "Unknown eptg[55]"},
      // From a real file: a radical label, an area and a name intersected.
      {"radical label skipped",
       {0x18, 0x0A, 0x00, 0x00, 0x0C, 0x80, 0x25, 0x01, 0x00, 0x03, 0x00, 0x0C, 0x00, 0x0C, 0x00, 0x23, 0x17, 0x00,
        0x00, 0x00, 0x0F},
       "$M$2:$M$4 [EXTERNNAME]"},
      {"memory function around a subexpression",
       Cat({{0x29, 0x0D, 0x00}, {0x25, 0x00, 0x00, 0x01, 0x00, 0x00, 0xC0, 0x01, 0xC0}, {0x19, 0x10, 0x00, 0x00}}),
       "SUM(A1:B2)"},
      {"array constant from extra data",
       Cat({{0xFE, static_cast<std::uint8_t>(ArrayExtra.size()), 0x00}, {0x20, 0, 0, 0, 0, 0, 0, 0}, ArrayExtra}),
       "{1,\"a\";TRUE,#N/A}"},
      // An empty element is its type byte and eight bytes of nothing: the next element follows them.
      {"array constant with an empty element",
       Cat({{0xFE, 0x15, 0x00}, {0x20, 0, 0, 0, 0, 0, 0, 0}, {0x01, 0x00, 0x00}, {0x00}, Bytes(8, 0xEE), {0x01}, Bytes(One.begin() + 1, One.end())}),
       "{,1}"},
      // A string element of no characters is its three header bytes alone, here the last of the data.
      {"array constant ending in an empty string",
       Cat({{0xFE, 0x07, 0x00}, {0x20, 0, 0, 0, 0, 0, 0, 0}, {0x00, 0x00, 0x00}, {0x02, 0x00, 0x00, 0x00}}), "{\"\"}"},
  };
  // clang-format on
  for (const auto& C : Cases) {
    std::string Text;
    EXPECT_NO_THROW(Text = Decode(C.Ptgs)) << C.Name;
    EXPECT_EQ(Text, C.Text) << C.Name;
  }
}

// In a name's definition a relative part is a signed offset, written as the reference it makes from
// A1 on the workbook's grid; an absolute part is the place itself, past column 128 as well.
TEST(BIFF8Decoder, NameDefinitionsWrapRelativePartsOnly) {
  // clang-format off
  const DecodeCase Cases[] = {
      {"one column left", {0x24, 0x00, 0x00, 0xFF, 0xC0}, "XFD1"},
      {"one row up", {0x24, 0xFF, 0xFF, 0x00, 0xC0}, "A1048576"},
      {"one column left, absolute row", {0x24, 0x04, 0x00, 0xFF, 0x40}, "XFD$5"},
      {"absolute last column, one row up", {0x24, 0xFF, 0xFF, 0xFF, 0x80}, "$IV1048576"},
      {"absolute last column", {0x24, 0x00, 0x00, 0xFF, 0x00}, "$IV$1"},
      {"absolute last row and a column past 128", {0x24, 0xFF, 0xFF, 0x80, 0x00}, "$DY$65536"},
      {"two rows up to one", {0x25, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0x00, 0xC0}, "A1048575:A1048576"},
  };
  // clang-format on
  for (const auto& C : Cases) {
    std::u16string Text;
    biff::DecodeNameBIFF(C.Ptgs.data(), static_cast<int>(C.Ptgs.size()), 0, Text, u',', nullptr);
    EXPECT_EQ(core::utf16_to_utf8(Text), C.Text) << C.Name;
  }
}

TEST(BIFF8Decoder, LongWideStringDecodesWhole) {
  Bytes B = {0x17, 200, 0x01};
  for (int i = 0; i < 200; ++i) {
    B.push_back(static_cast<std::uint8_t>('a' + i % 26));
    B.push_back(0);
  }
  std::u16string Text;
  biff::DecodeFormulaBIFF(B.data(), static_cast<int>(B.size()), 0, Text, u',', nullptr, 0, 0);
  ASSERT_EQ(Text.size(), 202u);
  EXPECT_EQ(Text.front(), u'"');
  EXPECT_EQ(Text.back(), u'"');
  EXPECT_EQ(Text[200], static_cast<char16_t>('a' + 199 % 26));
}

TEST(BIFF8Decoder, NonLatinTextSurvives) {
  const Bytes B = {0x17, 0x02, 0x01, 0x73, 0x5E, 0x47, 0x57};  // 平均
  std::u16string Text;
  biff::DecodeFormulaBIFF(B.data(), static_cast<int>(B.size()), 0, Text, u',', nullptr, 0, 0);
  EXPECT_EQ(Text, u"\"\u5E73\u5747\"");
}

TEST(BIFF8Decoder, AsksItsOwnerForNamesAndSheets) {
  std::vector<std::string> Asked;
  biff::TDecodeRefEvent OnRef = [&](std::uint8_t Kind, int Index, std::u16string& Text, int, int, int NameIndex) {
    Asked.push_back(std::to_string(Kind) + ":" + std::to_string(Index) + ":" + std::to_string(NameIndex));
    if (Kind == 0) Text = u"Rate";
    else if (Kind == 2 && NameIndex < 0) Text = u"Sheet2!";
    else if (Kind == 2) Text = u"ExtFunc";
  };
  EXPECT_EQ(Decode({0x3A, 0x01, 0x00, 0x00, 0x00, 0x00, 0xC0}, OnRef), "Sheet2!A1");
  EXPECT_EQ(Decode({0x3C, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, OnRef), "Sheet2!#REF!");
  EXPECT_EQ(Decode({0x23, 0x03, 0x00, 0x00, 0x00, 0x1E, 0x02, 0x00, 0x05}, OnRef), "Rate*2");
  // A user-defined function: the name is the first operand of function 255.
  EXPECT_EQ(Decode({0x39, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x1E, 0x05, 0x00, 0x42, 0x02, 0xFF, 0x00}, OnRef),
            "ExtFunc(5)");
  EXPECT_EQ(Asked, (std::vector<std::string>{"2:1:-1", "2:1:-1", "0:-1:3", "2:0:4"}));
  // A row label asks for the sheet's name with the sheet index handed to the decoder.
  Asked.clear();
  const Bytes Label = {0x18, 0x06, 0x02, 0x00, 0x03, 0x00};
  std::u16string Text;
  biff::DecodeFormulaBIFF(Label.data(), static_cast<int>(Label.size()), 5, Text, u',', OnRef, 0, 0);
  EXPECT_EQ(Asked, std::vector<std::string>{"4:5:-1"});
}

TEST(BIFF8Decoder, RelativeTokensUseTheBaseCell) {
  // Row offset +1 and column offset -1, both relative, from C6 (row 5, column 2).
  EXPECT_EQ(Decode({0x4C, 0x01, 0x00, 0xFF, 0xC0}, nullptr, 5, 2), "B7");
  EXPECT_EQ(Decode({0x2D, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xC0, 0x05, 0x00}, nullptr, 5, 2), "C5:$F$1");
}

TEST(BIFF8Decoder, BadInputRaises) {
  const Bytes Cases[] = {
      {0x1F, 0x00, 0x00},                                                     // number cut short
      {0x17, 0x05, 0x00, 'a'},                                                // string longer than the stream
      {0x17, 0x02},                                                           // string header cut short
      {0x19, 0x04, 0x20, 0x00, 0x00, 0x00},                                   // choose table past the end
      {0xFE, 0x40, 0x00, 0x1E, 0x01, 0x00},                                   // extra data longer than the stream
      {0x20, 0, 0, 0, 0, 0, 0, 0},                                            // array constant without extra data
      {0xFE, 0x04, 0x00, 0x20, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x01},  // array values missing
      {0xFE, 0x06, 0x00, 0x20, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x02, 0x00,
       0x00},                                // array string header cut short
      {0x1E, 0x01, 0x00, 0x41, 0x1B, 0x00},  // ROUND with one operand
      {0x21, 0xFF, 0x7F},                    // function id outside the table
      {0x42, 0x02, 0x10, 0x27},              // variable function id outside the table
      {0x1E, 0x01, 0x00, 0x1E, 0x02, 0x00},  // two operands and no operator
      {0x1E, 0x01, 0x00, 0x05},              // an operator with one operand leaves it over
      // Three operands for a fixed-argument HYPERLINK, which takes two at most.
      {0x17, 0x01, 0x00, 'a', 0x17, 0x01, 0x00, 'b', 0x17, 0x01, 0x00, 'c', 0x41, 0x67, 0x01},
  };
  for (const auto& B : Cases) {
    std::u16string Text;
    EXPECT_THROW(biff::DecodeFormulaBIFF(B.data(), static_cast<int>(B.size()), 0, Text, u',', nullptr, 0, 0),
                 biff::Exception)
        << core::to_hex(B.data(), B.size());
  }
}

// A function of a varying argument count called with the fixed-argument token (a writer gives
// HYPERLINK(url, text) so) takes the operands its formula pushed, no fewer and no more.
TEST(BIFF8Decoder, AFixedTokenOfAVaryingFunctionTakesTheOperandsItsFormulaPushed) {
  const Bytes u = {0x17, 0x01, 0x00, 'u'}, t = {0x17, 0x01, 0x00, 't'}, one = {0x1E, 0x01, 0x00};
  const Bytes hyperlink = {0x41, 0x67, 0x01};  // function 359, fixed token
  const DecodeCase Cases[] = {
      {"url and text", Cat({u, t, hyperlink}), "HYPERLINK(\"u\",\"t\")"},
      {"url alone", Cat({u, hyperlink}), "HYPERLINK(\"u\")"},
      {"inside IF", Cat({one, u, t, hyperlink, {0x42, 0x02, 0x01, 0x00}}), "IF(1,HYPERLINK(\"u\",\"t\"))"},
      {"an operand of an operator", Cat({one, u, hyperlink, {0x08}}), "1&HYPERLINK(\"u\")"},
      {"after an array marker", Cat({{0xFE, 0x00, 0x00}, u, t, hyperlink}), "HYPERLINK(\"u\",\"t\")"},
  };
  for (const auto& C : Cases) EXPECT_EQ(Decode(C.Ptgs), C.Text) << C.Name;
}

// The extra data of a formula's array constants: its size, element by element (a number, an 8-bit and
// a UTF-16 string), and extra data that ends inside an element's header or text, or holds an element
// of no known type, is an error that says which, each read within the bytes given.
TEST(BIFF8Decoder, ExtraSizeOfArrayConstants) {
  const Bytes array = {0x20, 0, 0, 0, 0, 0, 0, 0};
  const char* const past = "Formula extra data past the end";
  const struct {
    const char* what;
    Bytes extra;
    int size;
    const char* error = nullptr;
  } cases[] = {
      {"a number", {0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 12},
      {"an 8-bit string", {0, 0, 0, 0x02, 2, 0, 0, 'a', 'b'}, 9},
      {"a UTF-16 string", {0, 0, 0, 0x02, 2, 0, 1, 'a', 0, 'b', 0}, 11},
      {"two elements", {1, 0, 0, 0x02, 1, 0, 0, 'a', 0x04, 1, 0, 0, 0, 0, 0, 0, 0}, 17},
      {"a string header without its option byte", {0, 0, 0, 0x02, 2, 0}, 0, past},
      {"a string cut inside its text", {0, 0, 0, 0x02, 2, 0, 0, 'a'}, 0, past},
      {"a number cut short", {0, 0, 0, 0x01, 0, 0, 0, 0}, 0, past},
      {"an element missing", {1, 0, 0, 0x02, 1, 0, 0, 'a'}, 0, past},
      {"an element of type 3, the last byte", {0, 0, 0, 0x03}, 0, "Bad element ID#3 in array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each extra data its own block of its own size: a byte read past it shows.
    const std::unique_ptr<std::uint8_t[]> extra(new std::uint8_t[c.extra.size()]);
    std::memcpy(extra.get(), c.extra.data(), c.extra.size());
    const int left = static_cast<int>(c.extra.size());
    try {
      EXPECT_EQ(biff::BIFF8ExtraSize(array.data(), static_cast<int>(array.size()), extra.get(), left), c.size);
      EXPECT_EQ(c.error, nullptr) << "no error";
    } catch (const biff::Exception& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST(BIFF8Relocate, SharedTokensBecomeOrdinaryReferences) {
  struct Case {
    const char* Name;
    std::uint8_t Version;
    Bytes In;
    int Row, Col;
    Bytes Out;
  };
  // clang-format off
  const Case Cases[] = {
      {"BIFF8 reference, both relative", 1, {0x4C, 0xFF, 0xFF, 0xFF, 0xC0}, 9, 1, {0x44, 0x08, 0x00, 0x00, 0xC0}},
      {"BIFF8 reference, absolute column", 1, {0x2C, 0x02, 0x00, 0x03, 0x80}, 4, 7, {0x24, 0x06, 0x00, 0x03, 0x80}},
      {"BIFF8 area of the array class", 1,
       {0x6D, 0x00, 0x00, 0x05, 0x00, 0x00, 0xC0, 0x01, 0x00}, 3, 2,
       {0x65, 0x03, 0x00, 0x05, 0x00, 0x02, 0xC0, 0x01, 0x00}},
      {"BIFF8 string and attribute bytes untouched", 1,
       {0x17, 0x02, 0x00, 0x2C, 0x2D, 0x19, 0x40, 0x2C, 0x00, 0x2C, 0x01, 0x00, 0x01, 0xC0}, 10, 10,
       {0x17, 0x02, 0x00, 0x2C, 0x2D, 0x19, 0x40, 0x2C, 0x00, 0x24, 0x0B, 0x00, 0x0B, 0xC0}},
      {"BIFF8 memory function then its subexpression", 1,
       {0x29, 0x05, 0x00, 0x2C, 0x00, 0x00, 0x00, 0xC0}, 2, 2, {0x29, 0x05, 0x00, 0x24, 0x02, 0x00, 0x02, 0xC0}},
      {"BIFF5 reference, row offset -1", 0, {0x2C, 0xFF, 0xFF, 0xFF}, 9, 1, {0x24, 0x08, 0xC0, 0x00}},
      {"BIFF5 area", 0, {0x2D, 0x00, 0xC0, 0x02, 0x80, 0x00, 0x04}, 5, 3, {0x25, 0x05, 0xC0, 0x07, 0x80, 0x03, 0x04}},
  };
  // clang-format on
  for (const auto& C : Cases) {
    Bytes B = C.In;
    biff::BIFFRelocatePtgs(C.Version, B.data(), static_cast<int>(B.size()), C.Row, C.Col);
    EXPECT_EQ(B, C.Out) << C.Name;
    // The same at the places found once for every cell of the formula.
    std::vector<std::uint16_t> at;
    ASSERT_TRUE(biff::BIFFRelativePtgs(C.Version, C.In.data(), static_cast<int>(C.In.size()), at)) << C.Name;
    Bytes P = C.In;
    biff::BIFFRelocatePtgsAt(C.Version, P.data(), at, C.Row, C.Col);
    EXPECT_EQ(P, C.Out) << C.Name;
  }
}

TEST(BIFF8Relocate, RelocatedSharedFormulaDecodes) {
  // B2:B10 share "A1+1" written from B2; the cell B10 gets A9+1.
  Bytes B = {0x4C, 0xFF, 0xFF, 0xFF, 0xC0, 0x1E, 0x01, 0x00, 0x03};
  biff::BIFFRelocatePtgs(1, B.data(), static_cast<int>(B.size()), 9, 1);
  EXPECT_EQ(Decode(B), "A9+1");
}

TEST(BIFF8Relocate, BadTokensRaise) {
  const Bytes Cases[] = {{0x01, 0x00, 0x00, 0x00, 0x00},
                         {0x18, 0x01},
                         {0x2C, 0x00, 0x00},
                         {0x17, 0x09, 0x00, 'a'},
                         {0x19, 0x04, 0x05, 0x00}};
  for (Bytes B : Cases) {
    EXPECT_THROW(biff::BIFFRelocatePtgs(1, B.data(), static_cast<int>(B.size()), 0, 0), biff::Exception)
        << core::to_hex(B.data(), B.size());
    // Nor are their places found: each cell relocates its own copy, and meets the fault.
    std::vector<std::uint16_t> at{7};
    EXPECT_FALSE(biff::BIFFRelativePtgs(1, B.data(), static_cast<int>(B.size()), at))
        << core::to_hex(B.data(), B.size());
    EXPECT_TRUE(at.empty());
  }
}

}  // namespace

namespace {

// Formulas of a workbook made by another producer, read record by record from the committed fixture.
TEST(BIFF8Decoder, DecodesTheFormulasOfARealWorkbook) {
  std::ifstream F(std::string(THC_BIFF_FIXTURES) + "/namesdemo.xls", std::ios::binary);
  ASSERT_TRUE(F) << "fixture missing";
  const core::Bytes File((std::istreambuf_iterator<char>(F)), {});
  biff::TExtraObjects Kept;
  biff::TXLSStream S;
  S.SetInputStream(File);
  S.SetExtraObjects(&Kept);
  ASSERT_EQ(S.Open(""), 6);

  std::map<std::string, std::string> Cells;
  int Names = 0;
  biff::TBIFFHeader H;
  std::vector<std::uint8_t> B;
  while (S.ReadHeader(H) == 4) {
    B.resize(H.Length);
    S.Read(B.data(), H.Length);
    std::u16string Text;
    if (H.RecID == 0x0006) {  // FORMULA: tokens from offset 22, their size at 20
      ASSERT_GE(H.Length, 22);
      const int Len = core::load_le16(B.data() + 20);
      ASSERT_LE(22 + Len, H.Length);
      biff::DecodeFormulaBIFF(B.data() + 22, Len, 0, Text, u',', nullptr, 0, 0);
      Cells[core::utf16_to_utf8(workbook::ColRowToRefStr(core::load_le16(B.data() + 2), core::load_le16(B.data())))] =
          core::utf16_to_utf8(Text);
    } else if (H.RecID == 0x0018) {  // NAME: tokens after the name
      const int Len = core::load_le16(B.data() + 4);
      const int At = 15 + B[3] * ((B[14] & 1) ? 2 : 1);
      ASSERT_LE(At + Len, H.Length);
      biff::DecodeFormulaBIFF(B.data() + At, Len, 0, Text, u',', nullptr, 0, 0);
      EXPECT_EQ(Text.find(u"Unknown"), std::u16string::npos);
      ++Names;
    }
  }
  EXPECT_EQ(Names, 34);
  EXPECT_EQ(Cells.size(), 28u);
  const std::map<std::string, std::string> Expected = {
      {"A26", "TODAY()"},
      {"C23", "123&456"},
      {"C25", "12.34&56.789"},
      {"E22", "\"2\">2"},
      {"E24", "\"2\"=2"},
      {"A15", "SUM([EXTERNNAME],[EXTERNNAME])"},
      {"A14", "SUM([EXTERNNAME] [EXTERNNAME])"},
      {"A13", "SUM([EXTERNNAME]:[EXTERNNAME])"},
      {"A6", "$M$2:$M$4 [EXTERNNAME]"},
  };
  for (const auto& [Cell, Text] : Expected) EXPECT_EQ(Cells[Cell], Text) << Cell;
}

}  // namespace

// A fixed-argument function token takes the operands of its function's count, the functions the
// library's table gives no fixed count to included; an id no function has answers -1.
TEST(BIFF8Decoder, FixedArgCountsOfFunctionIds) {
  const struct {
    int id, count;
  } cases[] = {
      {15, 1},  // SIN
      {39, 2},  // MOD
      {31, 3},  // MID
      {53, 1},  // GOTO, of macro sheets
      // The published counts of those the library's table leaves open (macro-sheet functions).
      {79, 2},
      {80, 2},
      {85, 0},
      {89, 0},
      {90, 1},
      {94, 0},
      {95, 0},
      {106, 1},
      {108, 2},
      {133, 1},
      {134, 1},
      {135, 1},
      {136, 2},
      {137, 2},
      {138, 2},
      {161, 1},
      {172, 1},
      {173, 0},
      {174, 0},
      {175, 2},
      {176, 2},
      {177, 3},
      {178, 2},
      {179, 1},
      {186, 1},
      {200, 1},
      {201, 1},
      {214, 1},
      {215, 1},
      {223, 0},
      {224, 1},
      {225, 0},
      {238, 0},
      {245, 0},
      {254, 1},
      {256, 1},
      {257, 1},
      {265, 3},
      {266, 3},
      {351, 3},
      {352, 1},
      {353, 2},
      {358, 2},
      // Neither table nor the published list gives these one (HALT, INPUT): the mark of no count, which
      // no token's operands reach, not a count of their own.
      {54, formula::LEGACY_UNSUPPORTED},
      {104, formula::LEGACY_UNSUPPORTED},
      {-1, -1},   // below the first id
      {381, -1},  // past the last
      {0xFFFF, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(biff::BIFFFixedArgCount(c.id), c.count) << c.id;
}

// A call of a macro command (function number with its top bit set) is found wherever it stands in
// the tokens; a stream holding a byte that no token starts with is left to the decoder to report.
TEST(BIFF8CommandCall, FindsTheCommandNumber) {
  const struct {
    const char* what;
    Bytes ptgs;
    int command;
  } cases[] = {
      {"a command after an integer", {0x1E, 0x05, 0x00, 0x42, 0x01, 0x7F, 0x81}, 383},
      {"a command below 256", {0x1E, 0x05, 0x00, 0x42, 0x01, 0x10, 0x80}, 16},
      {"an ordinary function", {0x1E, 0x05, 0x00, 0x42, 0x01, 0x04, 0x00}, -1},
      {"a command cut short", {0x1E, 0x05, 0x00, 0x42, 0x01, 0x7F}, -1},
      {"no token starts with 0x80", {0x80, 0x42, 0x01, 0x7F, 0x81}, -1},
      // Tokens long enough to be passed over eight bytes at a time before the call.
      {"a command behind twelve bytes",
       {0x1E, 0x05, 0x00, 0x1E, 0x06, 0x00, 0x1E, 0x07, 0x00, 0x1E, 0x08, 0x00, 0x42, 0x01, 0x7F, 0x81},
       383},
      {"a command whose number ends the first eight bytes looked at",
       {0x1E, 0x05, 0x00, 0x1E, 0x06, 0x00, 0x03, 0x42, 0x01, 0x7F, 0x81, 0x1E, 0x01, 0x00},
       383},
      // Relative references set the top bit of their column words: the call is found among them.
      {"a command of reference class behind two relative references",
       {0x24, 0x00, 0x00, 0x01, 0xC0, 0x24, 0x00, 0x00, 0x02, 0xC0, 0x22, 0x02, 0x7F, 0x81},
       383},
      {"a command of array class before two relative references",
       {0x62, 0x02, 0x10, 0x80, 0x24, 0x00, 0x00, 0x01, 0xC0, 0x24, 0x00, 0x00, 0x02, 0xC0},
       16},
      {"relative references and an ordinary function",
       {0x24, 0x00, 0x00, 0x01, 0xC0, 0x24, 0x00, 0x00, 0x02, 0xC0, 0x42, 0x02, 0x04, 0x00},
       -1},
      {"long tokens without a command",
       {0x1E, 0x05, 0x00, 0x1E, 0x06, 0x00, 0x1E, 0x07, 0x00, 0x1E, 0x08, 0x00, 0x42, 0x01, 0x04, 0x00},
       -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(biff::BIFF8CommandCall(c.ptgs.data(), static_cast<int>(c.ptgs.size())), c.command) << c.what;
}
