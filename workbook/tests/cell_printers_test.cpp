// The printers of the cell store's types: a failed comparison names the kinds, forms and areas it
// compared instead of printing numbers or bytes.
#include "workbook/testing/cell_printers.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "workbook/tests/cell_store_test_support.h"

namespace workbook {
namespace {

using ::testing::PrintToString;

TEST(CellPrinters, KindsFormsAndAreasPrintByName) {
  const struct {
    std::string Printed;
    const char* Expected;
  } cases[] = {
      {PrintToString(cvkFloat), "number"},
      {PrintToString(cvkString), "text"},
      {PrintToString(cvkBooleanFormula), "boolean formula"},
      {PrintToString(static_cast<TCellValueKind>(42)), "cell value kind 42"},
      {PrintToString(mctInt16Div100), "number (16-bit hundredths)"},
      {PrintToString(WithStyle(mctSST32)), "text (32-bit string index) with a format"},
      {PrintToString(static_cast<TMMUCellType>(mctFormulaString | mctVarLength)),
       "text formula in a record of its own"},
      {PrintToString(static_cast<TMMUCellType>(99)), "cell type code 99"},
      {PrintToString(CellAreaFromCell(1, 2)), "B3"},
      {PrintToString(CellAreaFromBox(0, 0, 2, 9)), "A1:C10"},
      {PrintToString(TXLSCellArea{}), "no area"},
      {PrintToString(CellAreaFromBox(0, 0, XLS_MAXCOL + 1, 0)), "{Col1 0, Row1 0, Col2 16384, Row2 0}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Printed, c.Expected);
}

// A cell holding text where a number was expected: the failure says so.
TEST(CellPrinters, AFailedComparisonSaysWhatItFound) {
  testing_support::CountingStrings sst;
  testing_support::CountingFormats xf;
  TXLSCellMMU store(0, 0, &sst, &xf);
  store.WriteString(0, 0, 0, u"21.5");
  TMMUCellRef r;
  store.FindCell(0, 0, r);
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(TXLSCellMMU::CellType(r), cvkFloat), "Which is: text");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(TXLSCellMMU::CellType(r), cvkFloat), "Which is: number");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(TypeCodeOf(r), WithStyle(mctSST16)), "Which is: text (16-bit string index)\n");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(CellAreaFromCell(1, 2), CellAreaFromCell(2, 2)), "Which is: C3");
}

}  // namespace
}  // namespace workbook
