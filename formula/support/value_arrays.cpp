#include "formula/support/value_arrays.h"

#include <algorithm>

#include "formula/evaluator/formula_value.h"
#include "workbook/exceptions.h"

namespace formula {

namespace {

thread_local TArrayBudget* CurrentBudget = nullptr;

}  // namespace

TArrayBudget* CurrentArrayBudget() { return CurrentBudget; }

TArrayBudgetScope::TArrayBudgetScope(TArrayBudget* Budget) : Previous_(CurrentBudget) { CurrentBudget = Budget; }

TArrayBudgetScope::~TArrayBudgetScope() { CurrentBudget = Previous_; }

void ChargeArrayElements(std::uint64_t N) {
  if (CurrentBudget) CurrentBudget->ChargeElements(N);
}

void ChargeArrayText(std::uint64_t N) {
  if (CurrentBudget) CurrentBudget->ChargeText(N);
}

void ChargeArrayReads(std::uint64_t N) {
  if (CurrentBudget) CurrentBudget->ChargeReads(N);
}

namespace {

// Element buffers of arrays no longer used, kept for the next arrays of the thread: a formula over
// whole columns makes arrays of the same size at every calculation, and fresh memory of that size
// comes from the kernel page by page.
constexpr std::size_t kSpareBuffers = 8;
constexpr std::size_t kSpareMinElements = 1024;
struct TSpareBuffer {
  std::unique_ptr<TXLSArrayItem::TElement[]> Data;
  std::size_t Capacity = 0;
};
thread_local std::vector<TSpareBuffer> SpareBuffers;

TSpareBuffer TakeBuffer(std::size_t N) {
  std::size_t best = SpareBuffers.size();
  if (N >= kSpareMinElements)
    for (std::size_t k = 0; k < SpareBuffers.size(); ++k)
      if (SpareBuffers[k].Capacity >= N &&
          (best == SpareBuffers.size() || SpareBuffers[k].Capacity < SpareBuffers[best].Capacity))
        best = k;
  if (best < SpareBuffers.size()) {
    TSpareBuffer b = std::move(SpareBuffers[best]);
    SpareBuffers.erase(SpareBuffers.begin() + static_cast<std::ptrdiff_t>(best));
    return b;
  }
  return {N ? std::make_unique_for_overwrite<TXLSArrayItem::TElement[]>(N) : nullptr, N};
}

}  // namespace

TXLSArrayItem::TXLSArrayItem(int Cols, int Rows, TUnfilled) {
  const std::size_t cols = static_cast<std::size_t>(Cols < 0 ? 0 : Cols);
  const std::size_t rows = static_cast<std::size_t>(Rows < 0 ? 0 : Rows);
  // Charged before anything is allocated.
  ChargeArrayElements(static_cast<std::uint64_t>(cols) * static_cast<std::uint64_t>(rows));
  Cols_ = static_cast<int>(cols);
  Rows_ = static_cast<int>(rows);
  TSpareBuffer b = TakeBuffer(cols * rows);
  Elements_ = std::move(b.Data);
  Capacity_ = b.Capacity;
}

TXLSArrayItem::TXLSArrayItem(int Cols, int Rows) : TXLSArrayItem(Cols, Rows, TUnfilled{}) {
  std::fill(Elements_.get(), Elements_.get() + static_cast<std::size_t>(Cols_) * static_cast<std::size_t>(Rows_),
            EMPTY_ELEMENT);
}

TXLSArrayItem::~TXLSArrayItem() {
  if (Capacity_ < kSpareMinElements) return;
  if (SpareBuffers.size() >= kSpareBuffers) SpareBuffers.erase(SpareBuffers.begin());
  SpareBuffers.push_back({std::move(Elements_), Capacity_});
}

std::unique_ptr<TXLSArrayItem> TXLSArrayItem::CreateFromValue(const TXLSFormulaValue& V, bool Unfilled) {
  auto make = [Unfilled](int Cols, int Rows) {
    return Unfilled ? std::make_unique<TXLSArrayItem>(Cols, Rows, TUnfilled{})
                    : std::make_unique<TXLSArrayItem>(Cols, Rows);
  };
  switch (V.Kind) {
    case fvkValue:
    case fvkCell: return make(1, 1);
    case fvkArea:
    case fvkXArea: {
      // A whole sheet of 2^31 rows is one row more than an int counts: charged in 64 bits, which
      // goes past any budget.
      const std::int64_t cols = static_cast<std::int64_t>(V.Col2) - V.Col1 + 1;
      const std::int64_t rows = static_cast<std::int64_t>(V.Row2) - V.Row1 + 1;
      if (cols > INT32_MAX || rows > INT32_MAX) {
        ChargeArrayElements(static_cast<std::uint64_t>(cols) * static_cast<std::uint64_t>(rows));
        throw TWorkExceeded();
      }
      return make(static_cast<int>(cols), static_cast<int>(rows));
    }
    case fvkArray:
      if (V.Array) return make(V.Array->ColCount(), V.Array->RowCount());
      break;
    default: break;
  }
  throw workbook::Exception(std::string("Invalid value"));
}

void TXLSArrayItem::AdjustIndex(int& Col, int& Row) const {
  if (!Repeat || !IsVector()) return;
  if (Col >= ColCount() && ColCount() == 1) Col = 0;
  if (Row >= RowCount() && RowCount() == 1) Row = 0;
}

TXLSArrayItem::TElement& TXLSArrayItem::At(int Col, int Row) {
  if (!IsValidIndex(Col, Row)) throw workbook::Exception(std::string("Index out of range"));
  return Elements_[static_cast<std::size_t>(Col) * static_cast<std::size_t>(Rows_) + static_cast<std::size_t>(Row)];
}

const TXLSArrayItem::TElement* TXLSArrayItem::Find(int Col, int Row) const {
  AdjustIndex(Col, Row);
  if (!IsValidIndex(Col, Row)) return nullptr;
  return &Elements_[static_cast<std::size_t>(Col) * static_cast<std::size_t>(Rows_) + static_cast<std::size_t>(Row)];
}

std::uint32_t TXLSArrayItem::AddText(const std::u16string& V) {
  ChargeArrayText(V.size());
  Texts_.push_back(V);
  return static_cast<std::uint32_t>(Texts_.size() - 1);
}

const std::u16string& TXLSArrayItem::ElementText(const TElement& E) const {
  static const std::u16string kNone;
  return E.Text == NO_TEXT ? kNone : Texts_[E.Text];
}

void TXLSArrayItem::SetFloat(int Col, int Row, double V) {
  auto& e = At(Col, Row);
  e.Empty = 0;
  e.Type = fvtFloat;
  e.Number = V;
}

void TXLSArrayItem::SetString(int Col, int Row, const std::u16string& V) {
  auto& e = At(Col, Row);
  e.Empty = 0;
  e.Type = fvtString;
  e.Text = AddText(V);
}

void TXLSArrayItem::SetBoolean(int Col, int Row, bool V) {
  auto& e = At(Col, Row);
  e.Empty = 0;
  e.Type = fvtBoolean;
  e.BoolErr = V ? 1 : 0;
}

void TXLSArrayItem::SetError(int Col, int Row, std::uint8_t Code) {
  auto& e = At(Col, Row);
  e.Empty = 0;
  e.Type = fvtError;
  e.BoolErr = Code;
}

void TXLSArrayItem::SetItem(int Col, int Row, const TXLSVarValue& V) {
  auto& e = At(Col, Row);
  e.Type = V.Type;
  e.BoolErr = V.BoolErr;
  e.Number = V.Number;
  e.Text = V.Text.empty() ? NO_TEXT : AddText(V.Text);
  e.Empty = 0;
}

bool TXLSArrayItem::SetFromFormulaValue(int Col, int Row, const TXLSFormulaValue& V) {
  switch (V.ValueType) {
    case fvtFloat: SetFloat(Col, Row, V.Number); return true;
    case fvtBoolean: SetBoolean(Col, Row, V.BoolErr != 0); return true;
    case fvtError: SetError(Col, Row, V.BoolErr); return true;
    case fvtString: SetString(Col, Row, V.Text); return true;
    default: At(Col, Row).Empty = 0; return false;
  }
}

double TXLSArrayItem::GetFloat(int Col, int Row) const {
  const TElement* e = Find(Col, Row);
  return e && e->Type == fvtFloat ? e->Number : 0.0;
}

std::uint8_t TXLSArrayItem::GetError(int Col, int Row) const {
  const TElement* e = Find(Col, Row);
  return e && e->Type == fvtError ? e->BoolErr : 0;
}

void TXLSArrayItem::GetFormulaValue(int Col, int Row, TXLSFormulaValue& V) const {
  V.SetEmpty();
  const TElement* e = Find(Col, Row);
  if (!e) throw workbook::Exception(std::string("Index out of range"));
  if (e->Empty) return;
  V.ValueType = e->Type;
  V.BoolErr = e->BoolErr;
  V.Number = e->Number;
  if (e->Text != NO_TEXT) V.Text = Texts_[e->Text];
}

TXLSVarValue TXLSArrayItem::GetItem(int Col, int Row) const {
  const TElement* e = Find(Col, Row);
  if (!e) throw workbook::Exception(std::string("Index out of range"));
  TXLSVarValue v;
  v.Empty = e->Empty;
  v.Type = e->Type;
  v.BoolErr = e->BoolErr;
  v.Number = e->Number;
  if (e->Text != NO_TEXT) v.Text = Texts_[e->Text];
  return v;
}

void TXLSArrayItem::CopyFrom(const TXLSArrayItem& Source) {
  const int cols = std::min(ColCount(), Source.ColCount());
  const int rows = std::min(RowCount(), Source.RowCount());
  for (int c = 0; c < cols; ++c) {
    const TElement* from = &Source.Elements_[static_cast<std::size_t>(c) * static_cast<std::size_t>(Source.Rows_)];
    TElement* to = &Elements_[static_cast<std::size_t>(c) * static_cast<std::size_t>(Rows_)];
    for (int r = 0; r < rows; ++r) {
      to[r] = from[r];
      if (from[r].Text != NO_TEXT) to[r].Text = AddText(Source.Texts_[from[r].Text]);
    }
  }
}

void TXLSArrayItem::ClearAll() {
  const std::size_t n = static_cast<std::size_t>(Cols_) * static_cast<std::size_t>(Rows_);
  for (std::size_t k = 0; k < n; ++k) Elements_[k].Empty = 1;
}

std::unique_ptr<TXLSCellsSource> TXLSCellsSource::CreateFromArray(const TXLSArrayItem* Item, bool Own) {
  std::unique_ptr<TXLSCellsSource> s(new TXLSCellsSource());
  s->Array_ = Item;
  s->OwnsArray_ = Own;
  if (Item)
    ChargeArrayReads(static_cast<std::uint64_t>(Item->ColCount()) * static_cast<std::uint64_t>(Item->RowCount()));
  s->Col1 = 0;
  s->Row1 = 0;
  s->Col2 = Item ? Item->ColCount() - 1 : -1;
  s->Row2 = Item ? Item->RowCount() - 1 : -1;
  s->Reset();
  return s;
}

std::unique_ptr<TXLSCellsSource> TXLSCellsSource::CreateFromArea(workbook::TXLSCellMMU* Cells, int Col1, int Row1,
                                                                 int Col2, int Row2) {
  std::unique_ptr<TXLSCellsSource> s(new TXLSCellsSource());
  s->Cells_ = Cells;
  s->Col1 = Col1;
  s->Row1 = Row1;
  s->Col2 = Col2;
  s->Row2 = Row2;
  s->Reset();
  return s;
}

TXLSCellsSource::~TXLSCellsSource() {
  if (OwnsArray_) delete Array_;
}

bool TXLSCellsSource::Next() {
  if (Done_ || CurRow_ > Row2 || Col2 < Col1) return false;
  if (CurCol_ < Col2) {
    ++CurCol_;
    return true;
  }
  // Compared before the step: Row2 may be the last row an int holds.
  if (CurRow_ == Row2) {
    CurCol_ = Col1;
    Done_ = true;
    return false;
  }
  CurCol_ = Col1;
  ++CurRow_;
  return true;
}

double TXLSCellsSource::GetValue(int Col, int Row) {
  NotNumber = false;
  ErrorCode = 0;
  if (Cells_) {
    double v = 0;
    bool notNumber = false;
    ErrorCode = Cells_->GetNumberOrError(Col, Row, v, notNumber);
    NotNumber = notNumber;
    return v;
  }
  if (!Array_ || !Array_->IsValidIndex(Col, Row)) {
    NotNumber = true;
    return 0;
  }
  const TXLSVarValue e = Array_->GetItem(Col, Row);
  if (e.Empty) {
    NotNumber = true;
    return 0;
  }
  switch (e.Type) {
    case fvtFloat: return e.Number;
    case fvtError: ErrorCode = e.BoolErr; return 0;
    default: NotNumber = true; return 0;
  }
}

}  // namespace formula
