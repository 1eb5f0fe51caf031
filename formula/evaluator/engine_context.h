// What the formula engine reads of the workbook and of the legacy-format subsystem, as small
// interfaces: the sheets' cell stores, the legacy extern-sheet table and the BIFF8 formula decoder.
// The spreadsheet component plugs the real objects in; tests use fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "formula/evaluator/formula_value.h"
#include "workbook/cell_store.h"

namespace formula {

// The sheets of the workbook being calculated.
class IFormulaWorkbook {
public:
  virtual ~IFormulaWorkbook() = default;
  virtual int SheetCount() const = 0;
  // The cell store of sheet Index, nullptr when there is no such sheet.
  virtual workbook::TXLSCellMMU* SheetCells(int Index) = 0;
  // Whether hidden row Row of the sheet whose store is Cells is one a filter hides: it stands among
  // the data rows of a filter that has criteria, the sheet's or a table's.
  virtual bool RowFiltered(const workbook::TXLSCellMMU* /*Cells*/, int /*Row*/) { return false; }
};

// The legacy document's extern-sheet table (EXTERNSHEET entries).
class IExternSheetResolver {
public:
  virtual ~IExternSheetResolver() = default;
  // The first and last sheet of entry Index; True when they are equal. False as well for an index
  // the table does not hold (then both are -1). A first sheet of 0xFFFE names this workbook's own
  // names. An entry naming another workbook gives -1 too: its sheets are none of this workbook's.
  virtual bool GetExtSheetTabs(int Index, int& First, int& Last) const = 0;
  // For entry Index naming sheets of another workbook: true, with the first and last of them in
  // that workbook's own list. False for any other entry (this workbook's, the add-ins', a DDE link).
  virtual bool GetOtherBookSheets(int /*Index*/, int& First, int& Last) const {
    First = Last = -1;
    return false;
  }
  // The values the file keeps of cells Col1..Col2, Row1..Row2 of sheet Sheet of the workbook entry
  // Index names, each handed to Cell; a cell the copy lacks is not handed.
  using TOtherBookCell = std::function<void(int Col, int Row, const TXLSFormulaValue& Value)>;
  // For external name NameIndex (from 1) of entry Index naming another workbook: true, with the sheet
  // (in that workbook's list) and the cells the name refers to, when its definition is a cell or an
  // area of one sheet.
  virtual bool GetOtherBookNameArea(int /*Index*/, int /*NameIndex*/, int& /*Sheet*/, int& /*Col1*/, int& /*Row1*/,
                                    int& /*Col2*/, int& /*Row2*/) const {
    return false;
  }
  virtual void OtherBookCells(int /*Index*/, int /*Sheet*/, int /*Col1*/, int /*Row1*/, int /*Col2*/, int /*Row2*/,
                              const TOtherBookCell& /*Cell*/) const {}
  // The function that external name NameIndex (from 1) of entry Index calls when the entry is an
  // add-in's; empty otherwise.
  virtual std::u16string AddInName(int /*Index*/, int /*NameIndex*/) const { return {}; }
};

// The legacy document's BIFF8 formula decoder: tokens (behind their 0xFF/0xFE lead) to text.
class IBIFF8FormulaDecoder {
public:
  virtual ~IBIFF8FormulaDecoder() = default;
  virtual std::u16string DecodeFormula(const std::uint8_t* Ptgs, int Len, char16_t ListSeparator) = 0;
  // The tokens of a name's definition, whose relative parts count from the cell using the name.
  virtual std::u16string DecodeDefinition(const std::uint8_t* Ptgs, int Len, char16_t ListSeparator) {
    return DecodeFormula(Ptgs, Len, ListSeparator);
  }
};

}  // namespace formula
