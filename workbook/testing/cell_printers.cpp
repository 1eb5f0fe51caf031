/*
 * Puts the cell store's kinds, type codes and areas into words on a stream. Listed codes go
 * through a switch to a fixed word, and a value outside the list is printed as its number. A
 * stored type code is looked up without its flag bits, which are then added as phrases after the
 * name.
 */
#include "workbook/testing/cell_printers.h"

#include <ostream>

#include "core/unicode.h"

namespace workbook {

// Each case returns, so the line after the switch is reached only by a value that matches none of
// the listed kinds.
void PrintTo(TCellValueKind Kind, std::ostream* Os) {
  switch (Kind) {
    case cvkBlank: *Os << "blank"; return;
    case cvkBoolean: *Os << "boolean"; return;
    case cvkError: *Os << "error"; return;
    case cvkString: *Os << "text"; return;
    case cvkFloat: *Os << "number"; return;
    case cvkFloatFormula: *Os << "number formula"; return;
    case cvkStringFormula: *Os << "text formula"; return;
    case cvkBooleanFormula: *Os << "boolean formula"; return;
    case cvkErrorFormula: *Os << "error formula"; return;
  }
  *Os << "cell value kind " << static_cast<int>(Kind);
}

namespace {

// Null for an unlisted code, which tells the caller to print the number instead.
const char* TypeName(int Type) {
  switch (Type) {
    case mctBlank: return "blank";
    case mctInt8: return "number (8-bit integer)";
    case mctInt16: return "number (16-bit integer)";
    case mctInt32: return "number (32-bit integer)";
    case mctInt32Div100: return "number (32-bit hundredths)";
    case mctInt32Div10000: return "number (32-bit ten-thousandths)";
    case mctSingle: return "number (single)";
    case mctDouble: return "number (double)";
    case mctSST16: return "text (16-bit string index)";
    case mctSST32: return "text (32-bit string index)";
    case mctBoolean: return "boolean";
    case mctError: return "error";
    case mctInt16Div100: return "number (16-bit hundredths)";
    case mctUInt8: return "number (128..255 in a byte)";
    case mctFormulaFloat: return "number formula";
    case mctFormulaString: return "text formula";
    case mctFormulaBoolean: return "boolean formula";
    case mctFormulaError: return "error formula";
    default: return nullptr;
  }
}

}  // namespace

void PrintTo(TMMUCellType Type, std::ostream* Os) {
  const char* name = TypeName(Type & ~(mctHasStyle | mctVarLength));
  // The number printed still has its flag bits in, unlike the masked code that was looked up.
  if (!name) {
    *Os << "cell type code " << static_cast<int>(Type);
    return;
  }
  *Os << name;
  if (Type & mctHasStyle) *Os << " with a format";
  if (Type & mctVarLength) *Os << " in a record of its own";
}

void PrintTo(const TXLSCellArea& Area, std::ostream* Os) {
  if (!CellAreaAssigned(Area)) {
    *Os << "no area";
    return;
  }
  // Coordinates count from 0, so column 1, row 2 prints as B3; off the grid they are printed raw.
  if (!ValidArea(Area.Col1, Area.Row1, Area.Col2, Area.Row2)) {
    *Os << "{Col1 " << Area.Col1 << ", Row1 " << Area.Row1 << ", Col2 " << Area.Col2 << ", Row2 " << Area.Row2 << "}";
    return;
  }
  *Os << core::u8(IsSingleCellArea(Area) ? ColRowToRefStr(Area.Col1, Area.Row1)
                                         : AreaToRefStr(Area.Col1, Area.Row1, Area.Col2, Area.Row2));
}

}  // namespace workbook
