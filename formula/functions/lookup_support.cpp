/*
 * Gives the lookup functions one way to read a rectangle by zero-based position, whether it comes
 * from sheet cells or an array, and compares the items read with a lookup value. Assign must
 * succeed first: it sets either the cell source or the array source, and the readers branch on
 * which one is set. Comparisons go by the lookup value's type, so the two tests at the end check
 * that the types match before they compare.
 */
#include "formula/functions/lookup_support.h"

#include <algorithm>

#include "formula/support/criteria.h"
#include "formula/support/text_collation.h"
#include "workbook/cell_references.h"

namespace formula::functions {

bool TLookupGrid::Assign(TValueStack& S, const TXLSFormulaValue& V) {
  // The grid keeps bare pointers to the stack, cells and array, so these must outlive its use.
  Stack_ = &S;
  Cells_ = nullptr;
  Array_ = nullptr;
  // No sheet row is -1, so the first Item after a new assignment positions the reader afresh, even
  // for the same row number in other cells.
  ReaderRow_ = -1;
  switch (V.Kind) {
    case fvkCell:
    case fvkArea:
    case fvkXArea: {
      Cells_ = V.Cells;
      Col1_ = V.Col1;
      Row1_ = V.Row1;
      Width_ = static_cast<long>(V.Col2) - V.Col1 + 1;
      Height_ = static_cast<long>(V.Row2) - V.Row1 + 1;
      UsedWidth_ = UsedHeight_ = 0;
      if (Cells_) {
        const workbook::TXLSCellArea used = Cells_->Dimension();
        if (workbook::CellAreaAssigned(used)) {
          // Measured from the area's own first column: an area over columns 3 to 10 on a sheet
          // used up to column 5 gives 3, and one starting past column 5 is clamped to 0.
          UsedWidth_ = std::clamp<long>(static_cast<long>(used.Col2) - V.Col1 + 1, 0, Width_);
          UsedHeight_ = std::clamp<long>(static_cast<long>(used.Row2) - V.Row1 + 1, 0, Height_);
        }
      }
      // A reference without cells is accepted too; its used size is 0 and Item returns a default
      // value.
      return true;
    }
    case fvkArray:
      if (!V.Array) return false;
      Array_ = V.Array;
      Width_ = Array_->ColCount();
      Height_ = Array_->RowCount();
      // Rows of an empty tail and empty columns hold nothing a lookup finds, as an area's rows and
      // columns past its sheet's used area.
      UsedHeight_ = Array_->UsedRows();
      UsedWidth_ = Array_->UsedCols();
      return true;
    default: return false;
  }
}

TXLSVarValue TLookupGrid::Item(long Col, long Row) const {
  TXLSVarValue r;
  if (Array_) {
    if (Array_->IsValidIndex(static_cast<int>(Col), static_cast<int>(Row))) {
      r = Array_->GetItem(static_cast<int>(Col), static_cast<int>(Row));
      if (r.Empty) r = TXLSVarValue();
    }
    return r;
  }
  if (!Cells_) return r;
  const long row = Row1_ + Row;
  // Reading along a row reuses the positioned reader; scanning down a column sets it again for
  // each cell.
  if (row != ReaderRow_) {
    Reader_.SetRow(*Cells_, static_cast<int>(row));
    ReaderRow_ = row;
  }
  workbook::TMMUCellRef ref;
  if (!Reader_.Find(Col1_ + static_cast<int>(Col), ref)) return r;
  TXLSFormulaValue v;
  TValueStack::ReadStoredCell(Cells_, ref, v);
  FormulaValueToVarValue(v, r);
  return r;
}

void TLookupGrid::Value(TValueStack& S, long Col, long Row, TXLSFormulaValue& Out) const {
  Out.SetEmpty();
  if (Array_) {
    if (Array_->IsValidIndex(static_cast<int>(Col), static_cast<int>(Row)))
      Array_->GetFormulaValue(static_cast<int>(Col), static_cast<int>(Row), Out);
    return;
  }
  S.ReadCell(Cells_, Col1_ + static_cast<int>(Col), Row1_ + static_cast<int>(Row), Out);
  Out.NoCell = 0;
}

const TCalcCache::TLineIndex* TLookupGrid::LineIndex(bool Vertical, long Length) const {
  if (!Stack_ || !Stack_->Cache || !Cells_ || Array_) return nullptr;
  return Stack_->Cache->LineIndex(Cells_, Col1_, Row1_, Vertical, Length);
}

bool HasWildcards(const TXLSVarValue& Value) {
  return Value.Type == fvtString && Value.Text.find_first_of(u"*?[~") != std::u16string::npos;
}

// Reads the field that Value's type selects without checking Item's type; an empty Value compares
// as 0, so callers must rule it out.
int LookupCompare(const TXLSVarValue& Item, const TXLSVarValue& Value) {
  switch (Value.Type) {
    case fvtFloat: return Item.Number < Value.Number ? -1 : Item.Number > Value.Number ? 1 : 0;
    case fvtBoolean:
    case fvtError: return Item.BoolErr < Value.BoolErr ? -1 : Item.BoolErr > Value.BoolErr ? 1 : 0;
    case fvtString: {
      const int c = CollateText(Item.Text, Value.Text);
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    default: return 0;
  }
}

int LookupCompare(const TXLSFormulaValue& Item, const TXLSVarValue& Value) {
  TXLSVarValue v;
  FormulaValueToVarValue(Item, v);
  return LookupCompare(v, Value);
}

bool LookupQualifies(const TXLSVarValue& Item, const TXLSVarValue& Value) {
  if (Item.Type != Value.Type || Value.Type == fvtEmpty) return false;
  const int c = LookupCompare(Item, Value);
  // For the number 5, an item 3 qualifies; for TRUE, FALSE does not.
  return Value.Type == fvtFloat || Value.Type == fvtString ? c <= 0 : c == 0;
}

bool LookupEquals(const TXLSVarValue& Item, const TXLSVarValue& Value) {
  if (Item.Type != Value.Type || Value.Type == fvtEmpty) return false;
  // Only the lookup value acts as a pattern; wildcard characters in the item are plain text.
  if (Value.Type == fvtString) return WildcardMatch(Item.Text, Value.Text);
  return LookupCompare(Item, Value) == 0;
}

}  // namespace formula::functions
