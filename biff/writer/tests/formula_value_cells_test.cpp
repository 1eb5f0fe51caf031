// A formula cell the .xls save writes as its cached value (a data table's cell, which has no TABLE
// formula in the save; a formula past its record): the value of each kind lands in the formula's own
// cell, in BIFF8 and BIFF5, and a formula that fills its record to the last byte stays a formula.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "biff/reader/xls_reader.h"
#include "biff/writer/tests/writer_test_support.h"
#include "core/unicode.h"

namespace biff::testing {
namespace {

namespace wb = workbook;

TEST(WriterFormulaValues, EachKindOfValueLandsInTheFormulasOwnCell) {
  struct Case {
    const char* what;
    void (*result)(wb::TXLSFormulaHelper&);
    const char* text;  // the cell read back, as text ("" for a blank cell)
  };
  const Case cases[] = {
      {"a number", [](wb::TXLSFormulaHelper& F) { F.SetResultFloat(2.5); }, "2.5"},
      {"a text", [](wb::TXLSFormulaHelper& F) { F.SetResultString(u"kept"); }, "kept"},
      {"a boolean", [](wb::TXLSFormulaHelper& F) { F.SetResultBoolean(true); }, "TRUE"},
      {"an error", [](wb::TXLSFormulaHelper& F) { F.SetResultError(wb::errDiv0); }, "#DIV/0!"},
      {"no result",
       [](wb::TXLSFormulaHelper& F) {
         F.SetResultFloat(0);
         F.NoResult = true;
       },
       ""},
  };
  // C2, off the diagonal: a row read for the column, or the other way, names another cell.
  const int col = 2, row = 1;
  for (const int version : {8, 5}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", BIFF" + std::to_string(version));
      Book b;
      b.doc->SetVersion(static_cast<std::uint8_t>(version));
      b.errors.SetSaveToList(true);
      b.Sheet(0)->SetAsString(0, 0, u"first");
      b.DataTableCell(0, col, row, c.result);
      const core::Bytes file = b.Write();
      Book back(true);
      ReadXLSStream(*back.doc, core::ByteSpan(file.data(), file.size()));
      wb::TXLSCellMMU& cells = *back.m.Worksheets->GetItem(0)->Cells;
      wb::TMMUCellRef ref;
      EXPECT_TRUE(cells.FindCell(col, row, ref)) << "C2 is written";
      std::u16string t;
      cells.GetAsText(col, row, t);
      EXPECT_EQ(core::utf16_to_utf8(t), c.text);
      for (const auto& [otherCol, otherRow] : {std::pair{row, row}, std::pair{col, col}, std::pair{row, col}})
        EXPECT_FALSE(cells.FindCell(otherCol, otherRow, ref)) << otherCol << "," << otherRow << " is written";
      cells.GetAsText(0, 0, t);
      EXPECT_EQ(core::utf16_to_utf8(t), "first");
    }
  }
}

// A FORMULA record's body holds 8,224 bytes, 22 of them before the tokens: tokens of 8,202 bytes are
// written as the formula, one byte more as the cell's value (a long text whole, in the shared
// strings), named in a warning. Tokens stored with the cell and those an encoder gives a formula
// held as its text alone take the same bound.
TEST(WriterFormulaValues, AFormulaFillingItsRecordStaysAFormula) {
  struct Case {
    bool encoded;  // tokens from the writer's encoder, else stored with the cell
    int size;      // bytes of tokens
    bool text;     // a text result past a LABEL record, else a number
    bool formula;  // written as a FORMULA record, else as the value
  };
  const Case cases[] = {
      {false, 8202, false, true}, {false, 8203, false, false}, {false, 8202, true, true}, {false, 8203, true, false},
      {true, 8202, false, true},  {true, 8203, false, false},  {true, 8202, true, true},  {true, 8203, true, false},
  };
  const std::u16string longText = std::u16string(300, u'x') + u"end";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.encoded ? "encoded" : "stored") + " tokens of " + std::to_string(c.size) +
                 (c.text ? " bytes, a text" : " bytes, a number"));
    // 1 and as many parentheses around it as fill the size.
    std::vector<std::uint8_t> tokens = {0x1E, 1, 0};
    tokens.resize(static_cast<std::size_t>(c.size), 0x15);
    Book b;
    b.errors.SetSaveToList(true);
    wb::TXLSFormulaHelper& F = b.Cells(0)->FormulaHelper();
    F.Clear();
    F.Col = 2;
    F.Row = 1;
    F.Style = 0;
    F.FormulaKind = wb::mfkNormal;
    if (c.text) F.SetResultString(longText);
    else F.SetResultFloat(1);
    if (c.encoded) F.SourceText = u"((1))";
    else F.SetPtgs97(tokens.data(), static_cast<int>(tokens.size()));
    b.Cells(0)->WriteFormula();
    core::Bytes file;
    TXLSWriteXLS w(*b.doc);
    w.FormulaEncoder = [&](wb::TXc12Manager&, int, const std::u16string&, core::Bytes& Extra) {
      Extra.clear();
      return core::Bytes(tokens.begin(), tokens.end());
    };
    w.Write(&file);
    const std::vector<Record> records = Records(file);
    const auto formulas = Find(records, 0x0006);
    ASSERT_EQ(formulas.size(), c.formula ? 1u : 0u);
    if (c.formula) {
      EXPECT_EQ(formulas[0]->Body.size(), 22u + tokens.size());
    }
    EXPECT_EQ(b.errors.Messages().size(), c.formula ? 0u : 1u);
    Book back(true);
    ReadXLSStream(*back.doc, core::ByteSpan(file.data(), file.size()));
    std::u16string t;
    back.m.Worksheets->GetItem(0)->Cells->GetAsText(2, 1, t);
    EXPECT_TRUE(t == (c.text ? longText : u"1")) << core::utf16_to_utf8(t).substr(0, 40);
  }
}

// A name's definition past its NAME record is left out with a warning naming it; without an error
// manager to tell, the save fails with that text rather than write the name changed.
TEST(WriterFormulaValues, ANameTooLongForItsRecordIsNamedOrRefused) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "no error manager" : "an error manager");
    Book b;
    b.errors.SetSaveToList(true);
    if (quiet) b.m.Errors = nullptr;
    // 1 and parentheses around it past the record, behind the marker of tokens without extra data.
    core::Bytes stored = {0xFF, 0x1E, 1, 0};
    stored.resize(8300, 0x15);
    wb::TXc12DefinedName* n = b.m.Workbook->DefinedNames->Add(u"Long", -1);
    n->Compiled = stored;
    const std::string what =
        "The name \"Long\" is written without its definition: its tokens are too long for an .xls record";
    core::Bytes file;
    std::string error;
    try {
      TXLSWriteXLS w(*b.doc);
      w.Write(&file);
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error.empty() ? "" : error.substr(error.find(": ") + 2), quiet ? what : "") << error;
    EXPECT_EQ(file.empty(), quiet);
    if (quiet) continue;
    ASSERT_EQ(b.errors.Messages().size(), 1u);
    EXPECT_EQ(core::utf16_to_utf8(b.errors.Messages()[0].Text), "W2002: " + what);
  }
}

// A BIFF5 cell's text past 255 bytes is cut and named in the warning of its own sheet alone: a
// sheet after it with no such text gives none.
TEST(WriterFormulaValues, ACutTextIsNamedOnlyForItsSheet) {
  Book b;
  b.wb.Add();
  b.errors.SetSaveToList(true);
  b.doc->SetVersion(5);
  b.Sheet(0)->SetAsString(0, 0, std::u16string(300, u'a'));
  b.Sheet(1)->SetAsString(0, 0, u"short");
  b.Write();
  ASSERT_EQ(b.errors.Messages().size(), 1u) << core::utf16_to_utf8(b.errors.Messages().back().Text);
  EXPECT_EQ(core::utf16_to_utf8(b.errors.Messages()[0].Text),
            "W2002: The text of cell A1 of sheet \"Sheet1\" holds 300 bytes, more than an .xls cell record holds: the "
            ".xls save keeps its first 255");
}

}  // namespace
}  // namespace biff::testing
