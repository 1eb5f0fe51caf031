// A formula cell the .xls save writes as its cached value (a data table's cell, which has no TABLE
// formula in the save): the value of each kind lands in the formula's own cell, in BIFF8 and BIFF5.
#include <gtest/gtest.h>

#include <string>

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
      wb::TXLSFormulaHelper& F = b.Cells(0)->FormulaHelper();
      F.Clear();
      F.Col = col;
      F.Row = row;
      F.Style = 0;
      F.FormulaKind = wb::mfkDataTable;
      F.SetArea(col, row, col, row);
      c.result(F);
      const std::vector<std::uint8_t> one = {0x1E, 1, 0};
      F.SetPtgs97(one.data(), static_cast<int>(one.size()));
      b.Cells(0)->WriteFormula();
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

}  // namespace
}  // namespace biff::testing
