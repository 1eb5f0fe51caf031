// Element-wise operators of array formulas and array operands. Result size: the larger column count
// and the larger row count; an operand of one column (row) repeats along the columns (rows); a
// position outside an operand that does not repeat is #N/A.
#include <algorithm>
#include <vector>

#include "formula/language/byte_code.h"
#include "formula/evaluator/value_stack.h"
#include "workbook/exceptions.h"

namespace formula {

namespace {

using TElement = TXLSArrayItem::TElement;

// The stored cells of an area into an array shaped like it (as made: every element an empty value),
// in one pass along the row vectors: a position without a cell stays empty. With Numeric, every
// element becomes what ToNumber makes of it (an empty one 0) in the same pass. The rows of the
// array's tail hold no cells (they lie past the used area): its elements stay as made.
void FillFromArea(TValueStack& S, TXLSArrayItem& Item, const TXLSFormulaValue& Value, bool Numeric) {
  TElement* el = Item.Elements();
  const std::size_t rows = static_cast<std::size_t>(Item.StoredRows());
  const std::size_t n = Item.ElementCount();
  if (Numeric)
    for (std::size_t k = 0; k < n; ++k) {
      el[k] = TXLSArrayItem::EMPTY_ELEMENT;
      el[k].Type = fvtFloat;
    }
  if (!Value.Cells || rows == 0) return;
  TXLSFormulaValue cell;
  Value.Cells->ForEachCell(
      Value.Col1, Value.Row1, Value.Col2, Value.Row1 + static_cast<int>(rows) - 1, false,
      [&](int Col, int Row, const workbook::TMMUCellRef& Ref) {
        const std::size_t c = static_cast<std::size_t>(Col - Value.Col1),
                          r = static_cast<std::size_t>(Row - Value.Row1);
        TElement& e = el[c * rows + r];
        const workbook::TCellValueKind kind = workbook::TXLSCellMMU::CellType(Ref);
        if (kind == workbook::cvkFloat || kind == workbook::cvkFloatFormula) {
          e.Type = fvtFloat;
          e.Number = StoredNumber(Ref);
          return true;
        }
        TValueStack::ReadStoredCell(Value.Cells, Ref, cell);
        if (Numeric) {
          ChargeArrayText(cell.Text.size());  // as the text would be, read in before its conversion
          double d = 0;
          std::uint8_t err = 0;
          S.ToNumber(cell, d, err);  // an empty element counts 0
          e.Type = err ? fvtError : fvtFloat;
          e.BoolErr = err;
          e.Number = err ? 0 : d;
        } else if (!Item.SetFromFormulaValue(static_cast<int>(c), static_cast<int>(r), cell)) {
          e = TXLSArrayItem::EMPTY_ELEMENT;
        }
        return true;
      });
}

}  // namespace

void TValueStack::FillArray(TXLSArrayItem& Item, const TXLSFormulaValue& Value) {
  switch (Value.Kind) {
    case fvkValue:
    case fvkCell:
      if (!Item.SetFromFormulaValue(0, 0, Value)) Item.SetItem(0, 0, TXLSVarValue());
      break;
    case fvkArea:
    case fvkXArea: FillFromArea(*this, Item, Value, false); break;
    case fvkArray: Item.CopyFrom(*Value.Array); break;
    default: throw workbook::Exception(std::string("Invalid value"));
  }
}

void TValueStack::FillNumArray(TXLSArrayItem& Item, const TXLSFormulaValue& Value) {
  if (Value.Kind == fvkArea || Value.Kind == fvkXArea) {
    FillFromArea(*this, Item, Value, true);
    return;
  }
  // An array (shaped like the item, tail included) is copied and converted in one pass; a single
  // value as itself.
  const bool array = Value.Kind == fvkArray && Value.Array && Value.Array->ColCount() == Item.ColCount() &&
                     Value.Array->RowCount() == Item.RowCount() && Value.Array->StoredRows() == Item.StoredRows();
  if (!array) {
    std::fill(Item.Elements(), Item.Elements() + Item.ElementCount(), TXLSArrayItem::EMPTY_ELEMENT);
    FillArray(Item, Value);
  }
  const TXLSArrayItem& from = array ? *Value.Array : Item;
  const TElement* src = from.Elements();
  TElement* el = Item.Elements();
  const std::size_t n = Item.ElementCount();
  for (std::size_t k = 0; k < n; ++k) {
    const TElement x = src[k];
    TElement& to = el[k];
    // A number stays, an empty element counts 0 and a boolean 1 or 0, an error stays, as ToNumber
    // has them; a text is read as a number.
    if (x.Empty || x.Type == fvtEmpty || x.Type == fvtFloat || x.Type == fvtBoolean) {
      const double d = x.Empty ? 0 : x.Type == fvtFloat ? x.Number : x.Type == fvtBoolean && x.BoolErr ? 1 : 0;
      to = TXLSArrayItem::EMPTY_ELEMENT;
      to.Type = fvtFloat;
      to.Number = d;
      continue;
    }
    if (x.Type == fvtError) {
      to = TXLSArrayItem::EMPTY_ELEMENT;
      to.Type = x.BoolErr ? fvtError : fvtFloat;  // an error without a code converts to 0
      to.BoolErr = x.BoolErr;
      continue;
    }
    TXLSFormulaValue e;
    e.ValueType = fvtString;
    e.Text = from.ElementText(x);
    to = TXLSArrayItem::EMPTY_ELEMENT;  // every field written (the item may come unfilled)
    ChargeArrayText(e.Text.size());     // as the copy of the text would be
    double d = 0;
    std::uint8_t err = 0;
    ToNumber(e, d, err);
    to.Type = err ? fvtError : fvtFloat;
    to.BoolErr = err;
    to.Number = err ? 0 : d;
  }
}

TXLSArrayItem* TValueStack::PopAsArray(bool Numeric) {
  TXLSFormulaValue v;
  PopTop(v);
  // A numeric fill writes every element itself.
  TXLSArrayItem* item = Own(TXLSArrayItem::CreateFromValue(v, Numeric));
  item->Repeat = true;
  if (Numeric) FillNumArray(*item, v);
  else FillArray(*item, v);
  return item;
}

void TValueStack::PopArrayPair(TXLSArrayItem*& A, TXLSArrayItem*& B, bool Numeric) {
  B = PopAsArray(Numeric);
  A = PopAsArray(Numeric);
}

namespace {

// Whether the repeat rule gives a position in the array.
bool Covers(const TXLSArrayItem& A, int Col, int Row) {
  A.AdjustIndex(Col, Row);
  return A.IsValidIndex(Col, Row);
}

// The element-wise result of A and B, as large as the larger in each direction and left for the
// caller to fill: the rows from which on both operands read alike (see DistinctRows) are one tail.
std::unique_ptr<TXLSArrayItem> NewResult(const TXLSArrayItem& A, const TXLSArrayItem& B) {
  const int cols = std::max(A.ColCount(), B.ColCount());
  const int rows = std::max(A.RowCount(), B.RowCount());
  const int stored = std::min(rows, std::max(A.DistinctRows(), B.DistinctRows()));
  return std::make_unique<TXLSArrayItem>(cols, rows, stored, TXLSArrayItem::TUnfilled{});
}

// Calls `element(c, r, out)` for every position of Result whose element is kept, then for the first
// row of its tail with each column's tail element as out.
template <class Element>
void FillResult(TXLSArrayItem& Result, Element element) {
  const int cols = Result.ColCount(), stored = Result.StoredRows();
  TElement* el = Result.Elements();
  for (int c = 0; c < cols; ++c)
    for (int r = 0; r < stored; ++r) {
      TElement& out = el[static_cast<std::size_t>(c) * static_cast<std::size_t>(stored) + static_cast<std::size_t>(r)];
      out = TXLSArrayItem::EMPTY_ELEMENT;
      element(c, r, out);
    }
  if (Result.HasTail())
    for (int c = 0; c < cols; ++c) {
      TElement& out = Result.TailElement(c);
      out = TXLSArrayItem::EMPTY_ELEMENT;
      element(c, stored, out);
    }
}

// The element-wise result of two arrays: as large as the larger in each direction, #N/A where one of
// them gives no value; `element(c, r, result)` makes every other position's value.
template <class Element>
std::unique_ptr<TXLSArrayItem> CombineArrays(const TXLSArrayItem& A, const TXLSArrayItem& B, Element element) {
  auto res = NewResult(A, B);
  const int stored = res->StoredRows();
  std::vector<TXLSFormulaValue> tail;
  FillResult(*res, [&](int c, int r, TElement& Out) {
    TXLSFormulaValue v;
    if (!Covers(A, c, r) || !Covers(B, c, r)) v.SetError(errNA);
    else element(c, r, v);
    if (r == stored) tail.push_back(std::move(v));  // a text needs the array's own list
    else if (!res->SetFromFormulaValue(c, r, v)) Out = TXLSArrayItem::EMPTY_ELEMENT;
  });
  for (std::size_t c = 0; c < tail.size(); ++c) res->SetTail(static_cast<int>(c), tail[c]);
  return res;
}

// How an operand's elements line up with the result's, when they do so simply: the whole shape, or
// one element repeated over every position.
bool Lines(const TXLSArrayItem& A, int Cols, int Rows, bool& Single) {
  Single = A.Repeat && A.ColCount() == 1 && A.RowCount() == 1;
  return Single || (A.ColCount() == Cols && A.RowCount() == Rows);
}

// The element-wise result of two arrays that line up simply (see Lines): `element(x, y, result)`
// over the packed elements; nullptr when they do not line up so.
template <class Element>
std::unique_ptr<TXLSArrayItem> CombinePacked(const TXLSArrayItem& A, const TXLSArrayItem& B, Element element) {
  const int cols = std::max(A.ColCount(), B.ColCount());
  const int rows = std::max(A.RowCount(), B.RowCount());
  bool singleA = false, singleB = false;
  if (!Lines(A, cols, rows, singleA) || !Lines(B, cols, rows, singleB)) return nullptr;
  auto res = NewResult(A, B);
  if (!res->HasTail() && !A.HasTail() && !B.HasTail()) {
    // Both packed alike: one pass.
    const std::size_t sa = singleA ? 0 : 1, sb = singleB ? 0 : 1;
    const TElement* x = A.Elements();
    const TElement* y = B.Elements();
    TElement* out = res->Elements();
    const std::size_t n = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
    for (std::size_t k = 0; k < n; ++k) {
      out[k] = TXLSArrayItem::EMPTY_ELEMENT;
      element(x[k * sa], y[k * sb], out[k]);
    }
    return res;
  }
  FillResult(*res, [&](int c, int r, TElement& Out) {
    element(singleA ? A.ElementAt(0, 0) : A.ElementAt(c, r), singleB ? B.ElementAt(0, 0) : B.ElementAt(c, r), Out);
  });
  return res;
}

// An element made by the operators (a number, boolean or error) as a value.
TXLSFormulaValue ElementValue(const TElement& E) {
  TXLSFormulaValue v;
  if (E.Type == fvtError) v.SetError(E.BoolErr);
  else if (E.Type == fvtBoolean) v.SetBool(E.BoolErr != 0);
  else v.SetFloat(E.Number);
  return v;
}

}  // namespace

void TValueStack::ArithArrays(std::uint8_t Op) {
  TXLSArrayItem *a = nullptr, *b = nullptr;
  PopArrayPair(a, b, true);
  // Both filled as numbers: every element a number or an error.
  auto element = [Op](const TElement& X, const TElement& Y, TElement& R) {
    R.Empty = 0;
    if (X.Type == fvtError || Y.Type == fvtError) {
      R.Type = fvtError;
      R.BoolErr = X.Type == fvtError ? X.BoolErr : Y.BoolErr;
    } else if (X.Type == fvtFloat && Y.Type == fvtFloat) {
      double v = 0;
      std::uint8_t err = 0;
      if (ArithNumbers(Op, X.Number, Y.Number, v, err)) {
        R.Type = fvtFloat;
        R.Number = v;
      } else {
        R.Type = fvtError;
        R.BoolErr = err;
      }
    } else {
      R.Type = fvtError;
      R.BoolErr = errValue;
    }
  };
  if (auto packed = CombinePacked(*a, *b, element)) {
    PushArray(std::move(packed));
    return;
  }
  PushArray(CombineArrays(*a, *b, [&](int c, int r, TXLSFormulaValue& V) {
    int ca = c, ra = r, cb = c, rb = r;
    a->AdjustIndex(ca, ra);
    b->AdjustIndex(cb, rb);
    TElement out = TXLSArrayItem::EMPTY_ELEMENT;
    element(a->ElementAt(ca, ra), b->ElementAt(cb, rb), out);
    V = ElementValue(out);
  }));
}

void TValueStack::CompareArrays(std::uint8_t Op) {
  TXLSArrayItem *a = nullptr, *b = nullptr;
  PopArrayPair(a, b, false);
  // Two numbers compare as they are; other pairs by the general rules.
  auto general = [Op](const TXLSArrayItem& A, const TElement& X, const TXLSArrayItem& B, const TElement& Y) {
    TXLSFormulaValue fx, fy;
    if (!X.Empty) {
      fx.ValueType = X.Type;
      fx.BoolErr = X.BoolErr;
      fx.Number = X.Number;
      fx.Text = A.ElementText(X);
    }
    if (!Y.Empty) {
      fy.ValueType = Y.Type;
      fy.BoolErr = Y.BoolErr;
      fy.Number = Y.Number;
      fy.Text = B.ElementText(Y);
    }
    return CompareResult(Op, CompareTyped(fx, fx.ValueType, fy, fy.ValueType));
  };
  auto element = [&](const TElement& X, const TElement& Y, TElement& R) {
    R.Empty = 0;
    if (X.Type == fvtError || Y.Type == fvtError) {
      R.Type = fvtError;
      R.BoolErr = X.Type == fvtError ? X.BoolErr : Y.BoolErr;
      return;
    }
    R.Type = fvtBoolean;
    if (X.Type == fvtFloat && Y.Type == fvtFloat && !X.Empty && !Y.Empty)
      R.BoolErr = CompareResult(Op, X.Number < Y.Number ? -1 : (X.Number > Y.Number ? 1 : 0)) ? 1 : 0;
    else R.BoolErr = general(*a, X, *b, Y) ? 1 : 0;
  };
  if (auto packed = CombinePacked(*a, *b, element)) {
    PushArray(std::move(packed));
    return;
  }
  PushArray(CombineArrays(*a, *b, [&](int c, int r, TXLSFormulaValue& V) {
    int ca = c, ra = r, cb = c, rb = r;
    a->AdjustIndex(ca, ra);
    b->AdjustIndex(cb, rb);
    TElement out = TXLSArrayItem::EMPTY_ELEMENT;
    element(a->ElementAt(ca, ra), b->ElementAt(cb, rb), out);
    V = ElementValue(out);
  }));
}

void TValueStack::ConcatArrays() {
  TXLSArrayItem *a = nullptr, *b = nullptr;
  PopArrayPair(a, b, false);
  PushArray(CombineArrays(*a, *b, [&](int c, int r, TXLSFormulaValue& V) {
    TXLSFormulaValue fx, fy;
    a->GetFormulaValue(c, r, fx);
    b->GetFormulaValue(c, r, fy);
    std::u16string x, y;
    const std::uint8_t ex = ToText(fx, x);
    const std::uint8_t ey = ToText(fy, y);
    if (ex || ey) V.SetError(ex ? ex : ey);
    else if (x.size() + y.size() > MAX_TEXT_LENGTH) V.SetError(errValue);
    else V.SetString(x + y);
  }));
}

void TValueStack::UnaryArray(std::uint8_t Op) {
  TXLSArrayItem* a = PopAsArray(true);
  // Filled as numbers: every element a number or an error; the tail stays a tail.
  auto res = std::make_unique<TXLSArrayItem>(a->ColCount(), a->RowCount(), a->StoredRows(), TXLSArrayItem::TUnfilled{});
  const TElement* x = a->Elements();
  TElement* out = res->Elements();
  const std::size_t n = a->ElementCount();
  for (std::size_t k = 0; k < n; ++k) {
    out[k] = TXLSArrayItem::EMPTY_ELEMENT;
    out[k].Type = x[k].Type;
    out[k].BoolErr = x[k].BoolErr;
    out[k].Number = x[k].Type != fvtFloat ? 0
                    : Op == ptgUminus     ? -x[k].Number
                    : Op == ptgPercent    ? x[k].Number / 100
                                          : x[k].Number;
  }
  PushArray(std::move(res));
}

}  // namespace formula
