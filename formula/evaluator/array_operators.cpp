// Element-wise operators of array formulas and array operands. Result size: the larger column count
// and the larger row count; an operand of one column (row) repeats along the columns (rows); a
// position outside an operand that does not repeat is #N/A.
#include <algorithm>

#include "formula/language/byte_code.h"
#include "formula/evaluator/value_stack.h"
#include "workbook/exceptions.h"

namespace formula {

namespace {

using TElement = TXLSArrayItem::TElement;

// The stored cells of an area into an array shaped like it (as made: every element an empty value),
// in one pass along the row vectors: a position without a cell stays empty. With Numeric, every
// element becomes what ToNumber makes of it (an empty one 0) in the same pass.
void FillFromArea(TValueStack& S, TXLSArrayItem& Item, const TXLSFormulaValue& Value, bool Numeric) {
  TElement* el = Item.Elements();
  const std::size_t rows = static_cast<std::size_t>(Item.RowCount());
  const std::size_t n = rows * static_cast<std::size_t>(Item.ColCount());
  if (Numeric)
    for (std::size_t k = 0; k < n; ++k) {
      el[k] = TXLSArrayItem::EMPTY_ELEMENT;
      el[k].Type = fvtFloat;
    }
  if (!Value.Cells) return;
  TXLSFormulaValue cell;
  Value.Cells->ForEachCell(
      Value.Col1, Value.Row1, Value.Col2, Value.Row2, false, [&](int Col, int Row, const workbook::TMMUCellRef& Ref) {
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
          if (err) Item.SetError(static_cast<int>(c), static_cast<int>(r), err);
          else Item.SetFloat(static_cast<int>(c), static_cast<int>(r), d);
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
  // An array (shaped like the item) is copied and converted in one pass; a single value as itself.
  const bool array = Value.Kind == fvkArray && Value.Array && Value.Array->ColCount() == Item.ColCount() &&
                     Value.Array->RowCount() == Item.RowCount();
  if (!array) {
    std::fill(Item.Elements(), Item.Elements() + static_cast<std::size_t>(Item.ColCount()) * Item.RowCount(),
              TXLSArrayItem::EMPTY_ELEMENT);
    FillArray(Item, Value);
  }
  const TXLSArrayItem& from = array ? *Value.Array : Item;
  const TElement* src = from.Elements();
  TElement* el = Item.Elements();
  const std::size_t rows = static_cast<std::size_t>(Item.RowCount());
  const std::size_t n = static_cast<std::size_t>(Item.ColCount()) * rows;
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
    const int c = static_cast<int>(k / rows), r = static_cast<int>(k % rows);
    TXLSFormulaValue e;
    from.GetFormulaValue(c, r, e);
    to = TXLSArrayItem::EMPTY_ELEMENT;  // every field written (the item may come unfilled)
    ChargeArrayText(e.Text.size());     // as the copy of the text would be
    double d = 0;
    std::uint8_t err = 0;
    ToNumber(e, d, err);
    if (err) Item.SetError(c, r, err);
    else Item.SetFloat(c, r, d);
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

// The element-wise result of two arrays: as large as the larger in each direction, #N/A where one of
// them gives no value; `element(c, r, result)` fills every other position.
template <class Element>
std::unique_ptr<TXLSArrayItem> CombineArrays(const TXLSArrayItem& A, const TXLSArrayItem& B, Element element) {
  const int cols = std::max(A.ColCount(), B.ColCount());
  const int rows = std::max(A.RowCount(), B.RowCount());
  auto res = std::make_unique<TXLSArrayItem>(cols, rows);
  for (int c = 0; c < cols; ++c)
    for (int r = 0; r < rows; ++r) {
      if (!Covers(A, c, r) || !Covers(B, c, r)) res->SetError(c, r, errNA);
      else element(c, r, *res);
    }
  return res;
}

// How an operand's elements line up with the result's, when they do so simply: the whole shape
// (step 1), or one element repeated over every position (step 0).
bool Lines(const TXLSArrayItem& A, int Cols, int Rows, std::size_t& Step) {
  if (A.ColCount() == Cols && A.RowCount() == Rows) {
    Step = 1;
    return true;
  }
  if (A.Repeat && A.ColCount() == 1 && A.RowCount() == 1) {
    Step = 0;
    return true;
  }
  return false;
}

// The element-wise result of two arrays that line up simply (see Lines), in one pass over the
// packed elements: `element(x, y, result)`; nullptr when they do not line up so.
template <class Element>
std::unique_ptr<TXLSArrayItem> CombinePacked(const TXLSArrayItem& A, const TXLSArrayItem& B, Element element) {
  const int cols = std::max(A.ColCount(), B.ColCount());
  const int rows = std::max(A.RowCount(), B.RowCount());
  std::size_t sa = 0, sb = 0;
  if (!Lines(A, cols, rows, sa) || !Lines(B, cols, rows, sb)) return nullptr;
  auto res = std::make_unique<TXLSArrayItem>(cols, rows, TXLSArrayItem::TUnfilled{});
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
  PushArray(CombineArrays(*a, *b, [&](int c, int r, TXLSArrayItem& res) {
    TElement x = TXLSArrayItem::EMPTY_ELEMENT, y = TXLSArrayItem::EMPTY_ELEMENT;
    const TXLSVarValue vx = a->GetItem(c, r), vy = b->GetItem(c, r);
    x.Type = vx.Type;
    x.BoolErr = vx.BoolErr;
    x.Number = vx.Number;
    y.Type = vy.Type;
    y.BoolErr = vy.BoolErr;
    y.Number = vy.Number;
    TElement out = TXLSArrayItem::EMPTY_ELEMENT;
    element(x, y, out);
    if (out.Type == fvtError) res.SetError(c, r, out.BoolErr);
    else res.SetFloat(c, r, out.Number);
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
  PushArray(CombineArrays(*a, *b, [&](int c, int r, TXLSArrayItem& res) {
    int ca = c, ra = r, cb = c, rb = r;
    a->AdjustIndex(ca, ra);
    b->AdjustIndex(cb, rb);
    const TElement& x = a->Elements()[static_cast<std::size_t>(ca) * static_cast<std::size_t>(a->RowCount()) +
                                      static_cast<std::size_t>(ra)];
    const TElement& y = b->Elements()[static_cast<std::size_t>(cb) * static_cast<std::size_t>(b->RowCount()) +
                                      static_cast<std::size_t>(rb)];
    TElement out = TXLSArrayItem::EMPTY_ELEMENT;
    element(x, y, out);
    if (out.Type == fvtError) res.SetError(c, r, out.BoolErr);
    else res.SetBoolean(c, r, out.BoolErr != 0);
  }));
}

void TValueStack::ConcatArrays() {
  TXLSArrayItem *a = nullptr, *b = nullptr;
  PopArrayPair(a, b, false);
  PushArray(CombineArrays(*a, *b, [&](int c, int r, TXLSArrayItem& res) {
    TXLSFormulaValue fx, fy;
    a->GetFormulaValue(c, r, fx);
    b->GetFormulaValue(c, r, fy);
    std::u16string x, y;
    const std::uint8_t ex = ToText(fx, x);
    const std::uint8_t ey = ToText(fy, y);
    if (ex || ey) res.SetError(c, r, ex ? ex : ey);
    else if (x.size() + y.size() > MAX_TEXT_LENGTH) res.SetError(c, r, errValue);
    else res.SetString(c, r, x + y);
  }));
}

void TValueStack::UnaryArray(std::uint8_t Op) {
  TXLSArrayItem* a = PopAsArray(true);
  auto res = std::make_unique<TXLSArrayItem>(a->ColCount(), a->RowCount());
  for (int c = 0; c < a->ColCount(); ++c)
    for (int r = 0; r < a->RowCount(); ++r) {
      const TXLSVarValue x = a->GetItem(c, r);
      if (x.Type == fvtError) res->SetError(c, r, x.BoolErr);
      else if (Op == ptgUminus) res->SetFloat(c, r, -x.Number);
      else if (Op == ptgPercent) res->SetFloat(c, r, x.Number * 0.01);
      else res->SetItem(c, r, x);
    }
  PushArray(std::move(res));
}

}  // namespace formula
