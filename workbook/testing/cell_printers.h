// GoogleTest printers of the cell store's types, so that a failed comparison says what it found
// ("expected number, found text", "B3" against "C3") rather than two bare numbers or a dump of the
// bytes. A test that compares these types includes this header.
#pragma once

#include <iosfwd>

#include "workbook/cell_references.h"
#include "workbook/cell_store.h"

namespace workbook {

// "number", "text", "boolean formula", ...; a value outside the kinds as "cell value kind N".
void PrintTo(TCellValueKind Kind, std::ostream* Os);
// The form a cell is stored in, "number (double)", with the flags that stand beside it ("with a
// format"); a value outside the codes as "cell type code N".
void PrintTo(TMMUCellType Type, std::ostream* Os);
// A1 text ("B3", "A1:C10"), "no area" while unassigned, and the four coordinates when a corner lies
// off the grid.
void PrintTo(const TXLSCellArea& Area, std::ostream* Os);

// The type code of a stored cell, flags included, as the type that prints by name.
inline TMMUCellType TypeCodeOf(const TMMUCellRef& Ref) { return static_cast<TMMUCellType>(Ref.TypeCode); }
// A type code with the flag of a format index in front of the value.
constexpr TMMUCellType WithStyle(TMMUCellType Type) { return static_cast<TMMUCellType>(Type | mctHasStyle); }

}  // namespace workbook
