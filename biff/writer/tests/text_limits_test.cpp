// Texts at the edge of what their records hold: the last character that fits is written, and only
// a text longer than that is cut and named.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "biff/reader/xls_reader.h"
#include "biff/writer/tests/writer_test_support.h"
#include "core/unicode.h"

namespace wb = workbook;

namespace biff::testing {
namespace {

// The path, a sheet name and a defined name of another workbook each hold 255 characters in their
// SUPBOOK and EXTERNNAME records: 255 are written whole without a word, 256 are cut to 255, named.
TEST(WriterTextLimits, AnotherWorkbooksTextsFillTheirRecordsToTheLast) {
  const struct {
    const char* name;
    std::size_t path, sheet, extName;  // characters of each text (the path's after its encoding mark)
    const char* warning;               // the text named before " holds 256 characters", if any
  } cases[] = {
      {"all at the limit", 254, 255, 255, nullptr},
      {"path one past", 255, 8, 8, "The path of external workbook \"%f\""},
      {"sheet name one past", 8, 256, 8, "The sheet name \"%s\" of external workbook \"%f\""},
      {"defined name one past", 8, 8, 256, "The external name \"%n\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Book b;
    b.errors.SetSaveToList(true);
    auto book = std::make_unique<TSupBook>();
    book->EncodedName = u"\x01" + std::u16string(c.path, u'p');
    book->SheetCount = 1;
    book->Sheets.emplace_back().Name = std::u16string(c.sheet, u's');
    auto name = std::make_unique<TExtNameName>();
    name->Name = std::u16string(c.extName, u'n');
    book->Names.push_back(std::move(name));
    const std::u16string file = book->GetFilename();
    b.doc->ExternalNames().SupBooks.push_back(std::move(book));

    const auto recs = Records(b.Write());
    const Record* supbook = nullptr;
    for (const Record* r : Find(recs, 0x01AE))
      if (core::load_le16(r->Body.data() + 2) != TSupBook::MarkerSelf) supbook = r;
    ASSERT_NE(supbook, nullptr);
    // Count, path (length, 8-bit flag, bytes), then the sheet name alike.
    const core::Bytes& s = supbook->Body;
    ASSERT_EQ(core::load_le16(s.data()), 1);
    const std::size_t pathLength = core::load_le16(s.data() + 2);
    EXPECT_EQ(pathLength, std::min<std::size_t>(c.path + 1, 255));
    ASSERT_GE(s.size(), 5 + pathLength + 3);
    EXPECT_EQ(s[5], 1) << "the encoding mark";
    EXPECT_EQ(s[4 + pathLength], 'p') << "the path's last character written";
    const std::size_t at = 5 + pathLength;
    const std::size_t sheetLength = core::load_le16(s.data() + at);
    EXPECT_EQ(sheetLength, std::min<std::size_t>(c.sheet, 255));
    EXPECT_EQ(s.size(), at + 3 + sheetLength);
    const auto names = Find(recs, 0x0023);
    ASSERT_EQ(names.size(), 1u);
    const core::Bytes& n = names[0]->Body;
    ASSERT_GE(n.size(), 8u);
    const std::size_t nameLength = n[6];
    EXPECT_EQ(nameLength, std::min<std::size_t>(c.extName, 255));
    EXPECT_EQ(n.size(), 8 + 2 * nameLength + 4) << "the name's characters and its #REF! definition";

    std::vector<std::string> want;
    if (c.warning) {
      std::string what = c.warning;
      const std::pair<const char*, std::u16string> fields[] = {
          {"%f", file}, {"%s", std::u16string(c.sheet, u's')}, {"%n", std::u16string(c.extName, u'n')}};
      for (const auto& [mark, text] : fields)
        if (const auto p = what.find(mark); p != std::string::npos) what.replace(p, 2, core::utf16_to_utf8(text));
      want.push_back("W2002: " + what +
                     " holds 256 characters, more than its .xls record holds: the .xls save keeps the first 255");
    }
    EXPECT_EQ(b.MessageTexts(), want);
  }
}

// An ARRAY record holds 8,210 bytes of tokens after its 14 of head. An array formula whose tokens
// fill it is written as the formula; one byte more, and every cell of the array keeps its cached
// value, long texts whole in the shared strings, named in one warning. The array stands away from
// column A and B so that its cells are told from their master by its own column and row.
TEST(WriterTextLimits, AnArrayPastItsRecordKeepsEachCellsWholeText) {
  const std::u16string master = std::u16string(300, u'a') + u"end", member = std::u16string(280, u'b') + u"END";
  for (const int size : {8210, 8211}) {
    SCOPED_TRACE(size);
    const bool formula = size == 8210;
    std::vector<std::uint8_t> tokens = {0x1E, 1, 0};  // 1 in as many parentheses as fill the size
    tokens.resize(static_cast<std::size_t>(size), 0x15);
    Book b;
    b.errors.SetSaveToList(true);
    wb::TXLSFormulaHelper& F = b.Cells(0)->FormulaHelper();
    F.Clear();
    F.Col = 3;
    F.Row = 4;
    F.Style = 0;
    F.FormulaKind = wb::mfkArray;
    F.SetArea(3, 4, 3, 5);
    F.SetResultString(master);
    F.SetPtgs97(tokens.data(), static_cast<int>(tokens.size()));
    b.Cells(0)->WriteFormula();
    F.Clear();
    F.Col = 3;
    F.Row = 5;
    F.Style = 0;
    F.MasterCol = 3;
    F.MasterRow = 4;
    F.FormulaKind = wb::mfkArrayMember97;
    F.SetResultString(member);
    b.Cells(0)->WriteFormula();

    const core::Bytes file = b.Write();
    const auto recs = Records(file);
    EXPECT_EQ(Find(recs, 0x0221).size(), formula ? 1u : 0u);
    EXPECT_EQ(Find(recs, 0x0006).size(), formula ? 2u : 0u);
    Book back(true);
    ReadXLSStream(*back.doc, core::ByteSpan(file.data(), file.size()));
    for (const auto& [row, text] : {std::pair{4, master}, std::pair{5, member}}) {
      std::u16string t;
      back.m.Worksheets->GetItem(0)->Cells->GetAsText(3, row, t);
      EXPECT_EQ(t.size(), text.size()) << "row " << row + 1;
      EXPECT_TRUE(t == text) << "row " << row + 1;
    }
    std::vector<std::string> want;
    if (!formula)
      want.push_back(
          "W2002: The formulas of cells D5, D6 of sheet \"Sheet1\" are too long for an .xls record: the .xls "
          "save keeps the cached values without the formula");
    EXPECT_EQ(b.MessageTexts(), want);
  }
}

}  // namespace
}  // namespace biff::testing
