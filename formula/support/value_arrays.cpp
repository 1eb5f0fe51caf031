/*
 * Holds the evaluator's value arrays, charges what they cost, and walks or multiplies stored
 * numbers. An array keeps its elements column after column in one buffer, optionally followed by
 * one tail element a column that stands for the remaining rows; writes that need a position of its
 * own expand this layout first. New arrays charge the thread's current budget before they take a
 * buffer, and large buffers return to a per-thread pool when an array dies. Texts live in a side
 * list, and elements hold indexes into it. TXLSCellsSource reads an array or a rectangle of cells
 * through one interface, while SumColumnProducts reads the cell store directly, from kept columns
 * or in batches of rows.
 */
#include "formula/support/value_arrays.h"

#include <algorithm>
#include <cstring>

#include "formula/evaluator/formula_value.h"
#include "workbook/exceptions.h"

namespace formula {

namespace {

// One pointer a thread, so evaluations on different threads charge their own budgets. Null means
// that nothing is charged.
thread_local TArrayBudget* CurrentBudget = nullptr;

}  // namespace

TArrayBudget* CurrentArrayBudget() { return CurrentBudget; }

// Previous_ takes the old pointer before the body replaces it, so scopes nest: an inner scope
// hands the outer budget back when it ends, also when TWorkExceeded unwinds through it.
TArrayBudgetScope::TArrayBudgetScope(TArrayBudget* Budget) : Previous_(CurrentBudget) { CurrentBudget = Budget; }

TArrayBudgetScope::~TArrayBudgetScope() { CurrentBudget = Previous_; }

// The three Charge functions do nothing without a budget. With one, they throw TWorkExceeded once
// its count passes the limit, so callers charge before they allocate or change anything.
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
// Smaller buffers are neither pooled nor looked for in the pool, which leaves the few places to
// the large ones.
constexpr std::size_t kSpareMinElements = 1024;
struct TSpareBuffer {
  std::unique_ptr<TXLSArrayItem::TElement[]> Data;
  // Elements the buffer can hold, which may be more than the array that last used it needed.
  std::size_t Capacity = 0;
};
thread_local std::vector<TSpareBuffer> SpareBuffers;

// Returns the smallest spare buffer that holds N elements, else a fresh one. With spares of 2000,
// 5000 and 3000, a request for 2500 takes the one of 3000. The contents are not initialized, or
// are those of an earlier array, so the caller must write each element before it is read. N of 0
// gives a null buffer.
TSpareBuffer TakeBuffer(std::size_t N) {
  std::size_t best = SpareBuffers.size();
  if (N >= kSpareMinElements)
    for (std::size_t k = 0; k < SpareBuffers.size(); ++k)
      if (SpareBuffers[k].Capacity >= N &&
          (best == SpareBuffers.size() || SpareBuffers[k].Capacity < SpareBuffers[best].Capacity))
        best = k;
  if (best < SpareBuffers.size()) {
    // Moved out before the erase, which would otherwise free the memory with its entry.
    TSpareBuffer b = std::move(SpareBuffers[best]);
    SpareBuffers.erase(SpareBuffers.begin() + static_cast<std::ptrdiff_t>(best));
    return b;
  }
  return {N ? std::make_unique_for_overwrite<TXLSArrayItem::TElement[]>(N) : nullptr, N};
}

}  // namespace

// Negative sizes count as 0, and StoredRows is cut to Rows. The tail adds one element a column
// only when some rows are not stored: 3 columns by 1000 rows with 10 stored take 3 * 10 + 3 = 33
// elements.
TXLSArrayItem::TXLSArrayItem(int Cols, int Rows, int StoredRows, TUnfilled) {
  const std::size_t cols = static_cast<std::size_t>(Cols < 0 ? 0 : Cols);
  const std::size_t rows = static_cast<std::size_t>(Rows < 0 ? 0 : Rows);
  const std::size_t stored = std::min(rows, static_cast<std::size_t>(StoredRows < 0 ? 0 : StoredRows));
  const std::size_t n = cols * stored + (stored < rows ? cols : 0);
  // Charged before anything is allocated.
  ChargeArrayElements(n);
  Cols_ = static_cast<int>(cols);
  Rows_ = static_cast<int>(rows);
  Stored_ = static_cast<int>(stored);
  StoredCols_ = Cols_;
  TSpareBuffer b = TakeBuffer(n);
  Elements_ = std::move(b.Data);
  // The buffer's real capacity, not n, so that the pool later knows the full size of a reused
  // buffer.
  Capacity_ = b.Capacity;
}

TXLSArrayItem::TXLSArrayItem(int Cols, int Rows, int StoredCols, int StoredRows, TEmptyColumns) {
  const std::size_t cols = static_cast<std::size_t>(Cols < 0 ? 0 : Cols);
  const std::size_t rows = static_cast<std::size_t>(Rows < 0 ? 0 : Rows);
  const std::size_t stored = std::min(rows, static_cast<std::size_t>(StoredRows < 0 ? 0 : StoredRows));
  const std::size_t kept = std::min(cols, static_cast<std::size_t>(StoredCols < 0 ? 0 : StoredCols));
  // The tail has an element for each column, also for those not kept, so that TailElement works
  // for any column. 100 columns by 1000 rows with 3 columns and 10 rows kept take 3 * 10 + 100 =
  // 130 elements.
  const std::size_t n = kept * stored + (stored < rows ? cols : 0);
  ChargeArrayElements(n);
  Cols_ = static_cast<int>(cols);
  Rows_ = static_cast<int>(rows);
  Stored_ = static_cast<int>(stored);
  StoredCols_ = static_cast<int>(kept);
  TSpareBuffer b = TakeBuffer(n);
  Elements_ = std::move(b.Data);
  Capacity_ = b.Capacity;
  std::fill(Elements_.get(), Elements_.get() + n, EMPTY_ELEMENT);
}

// Moves to the layout with all columns. The kept columns are already at the front, so the empty
// ones go between them and the tail. With 2 of 5 columns kept, 10 stored rows and a tail, the tail
// moves from index 20 to index 50. The buffer is replaced, so element pointers and references
// taken earlier no longer hold, even though the method is const.
void TXLSArrayItem::KeepAllColumns() const {
  if (StoredCols_ >= Cols_) return;
  const std::size_t stored = static_cast<std::size_t>(Stored_), kept = static_cast<std::size_t>(StoredCols_) * stored;
  const std::size_t packed = static_cast<std::size_t>(Cols_) * stored, tail = HasTail() ? Cols_ : 0;
  // Only the added columns are charged, 30 elements in that example; the tail was paid for when
  // the array was made.
  ChargeArrayElements(packed - kept);
  TSpareBuffer b = TakeBuffer(packed + tail);
  std::copy(Elements_.get(), Elements_.get() + kept, b.Data.get());
  std::fill(b.Data.get() + kept, b.Data.get() + packed, EMPTY_ELEMENT);
  std::copy(Elements_.get() + kept, Elements_.get() + kept + tail, b.Data.get() + packed);
  Elements_ = std::move(b.Data);
  Capacity_ = b.Capacity;
  // Changed last, as HasTail and the copies above work on the old layout. From here on the method
  // returns at once.
  StoredCols_ = Cols_;
}

TXLSArrayItem::TXLSArrayItem(int Cols, int Rows, TUnfilled) : TXLSArrayItem(Cols, Rows, Rows, TUnfilled{}) {}

TXLSArrayItem::TXLSArrayItem(int Cols, int Rows) : TXLSArrayItem(Cols, Rows, TUnfilled{}) {
  std::fill(Elements_.get(), Elements_.get() + static_cast<std::size_t>(Cols_) * static_cast<std::size_t>(Rows_),
            EMPTY_ELEMENT);
}

// The columns are expanded first so that the count agrees with what Elements() gives: loops use
// the two together.
std::size_t TXLSArrayItem::ElementCount() const {
  KeepAllColumns();
  return static_cast<std::size_t>(Cols_) * static_cast<std::size_t>(Stored_) + (HasTail() ? Cols_ : 0);
}

bool TXLSArrayItem::HasEmptyTail() const {
  if (!HasTail() || Cols_ <= 0) return false;
  // The tails of the columns not kept are empty.
  for (int c = 0; c < StoredCols_; ++c)
    if (TailElement(c).Type != fvtEmpty) return false;
  return true;
}

// Gives each row its own elements, with the tail's value repeated in the rows it stood for. The
// whole new size is charged: 2 columns by 1000 rows cost 2000 elements, however few rows were
// stored before. A text index may then be shared by many rows, which works because Texts_ entries
// are not changed in place.
void TXLSArrayItem::DropTail() {
  if (!HasTail()) return;
  const std::size_t rows = static_cast<std::size_t>(Rows_);
  ChargeArrayElements(static_cast<std::uint64_t>(Cols_) * rows);
  TSpareBuffer b = TakeBuffer(static_cast<std::size_t>(Cols_) * rows);
  for (int c = 0; c < Cols_; ++c)
    for (int r = 0; r < Rows_; ++r)
      b.Data[static_cast<std::size_t>(c) * rows + static_cast<std::size_t>(r)] = ElementAt(c, r);
  Elements_ = std::move(b.Data);
  Capacity_ = b.Capacity;
  // Set only after the copy, because ElementAt finds the old elements through Stored_ and
  // StoredCols_.
  Stored_ = Rows_;
  StoredCols_ = Cols_;
}

TXLSArrayItem::~TXLSArrayItem() {
  if (Capacity_ < kSpareMinElements) return;
  // The pool is full, so the buffer that has waited longest goes; entries are appended at the end.
  if (SpareBuffers.size() >= kSpareBuffers) SpareBuffers.erase(SpareBuffers.begin());
  // The capacity goes along with the pointer, as TakeBuffer chooses by it.
  SpareBuffers.push_back({std::move(Elements_), Capacity_});
}

std::unique_ptr<TXLSArrayItem> TXLSArrayItem::CreateFromValue(const TXLSFormulaValue& V, bool Unfilled) {
  // Makes an array without a tail, filled with empty elements unless the caller asked to write
  // them all.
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
        // Reached when no budget is installed or its limit was not passed: the size does not fit
        // the int fields, so the array cannot be made in either case.
        throw TWorkExceeded();
      }
      // The rows past the sheet's used area are all empty: one tail element stands for them.
      int stored = static_cast<int>(rows);
      if (V.Cells) {
        const workbook::TXLSCellArea& used = V.Cells->Dimension();
        // An unassigned used area gives -1, so that no row from row 0 on counts as stored.
        const std::int64_t last = workbook::CellAreaAssigned(used) ? used.Row2 : -1;
        // With rows 0 to 999 and a used area ending at row 99, 100 rows are stored. When the area
        // starts at row 200 instead, the difference is negative and the clamp gives 0: the tail
        // alone then describes it.
        stored = static_cast<int>(std::clamp<std::int64_t>(last - V.Row1 + 1, 0, rows));
      }
      if (stored == rows) return make(static_cast<int>(cols), static_cast<int>(rows));
      auto item = std::make_unique<TXLSArrayItem>(static_cast<int>(cols), static_cast<int>(rows), stored, TUnfilled{});
      // ElementCount includes the tail elements, so the tail is filled as empty too.
      if (!Unfilled) std::fill(item->Elements(), item->Elements() + item->ElementCount(), EMPTY_ELEMENT);
      return item;
    }
    case fvkArray:
      if (V.Array) {
        if (!V.Array->HasTail()) return make(V.Array->ColCount(), V.Array->RowCount());
        // Only the shape and the number of stored rows are taken over. The source's values, its
        // tail values among them, are not copied.
        auto item = std::make_unique<TXLSArrayItem>(V.Array->ColCount(), V.Array->RowCount(), V.Array->StoredRows(),
                                                    TUnfilled{});
        if (!Unfilled) std::fill(item->Elements(), item->Elements() + item->ElementCount(), EMPTY_ELEMENT);
        return item;
      }
      break;
    default: break;
  }
  throw workbook::Exception(std::string("Invalid value"));
}

// The repeat rule for reads: a one-column array read at column 3 gives column 0, and a 1 x 1 array
// repeats both ways. Negative indexes stay as they are, and IsValidIndex then refuses them.
void TXLSArrayItem::AdjustIndex(int& Col, int& Row) const {
  if (!Repeat || !IsVector()) return;
  if (Col >= ColCount() && ColCount() == 1) Col = 0;
  if (Row >= RowCount() && RowCount() == 1) Row = 0;
}

// The way to an element for the writing methods, without the repeat rule. A tail element stands
// for many rows, so writing one of them first gives each row its own. The reference holds until
// the buffer is next replaced by DropTail or KeepAllColumns.
TXLSArrayItem::TElement& TXLSArrayItem::At(int Col, int Row) {
  if (!IsValidIndex(Col, Row)) throw workbook::Exception(std::string("Index out of range"));
  if (Row >= Stored_) DropTail();
  else if (Col >= StoredCols_) KeepAllColumns();
  // Read after the calls above, because DropTail raises Stored_ to the full row count and so
  // changes the column stride.
  return Elements_[static_cast<std::size_t>(Col) * static_cast<std::size_t>(Stored_) + static_cast<std::size_t>(Row)];
}

// Null outside the array once the repeat rule has been applied. For a column not kept, the pointer
// leads to the shared EMPTY_ELEMENT.
const TXLSArrayItem::TElement* TXLSArrayItem::Find(int Col, int Row) const {
  AdjustIndex(Col, Row);
  if (!IsValidIndex(Col, Row)) return nullptr;
  return &ElementAt(Col, Row);
}

// The index stays good because the list only grows; overwriting an element does not remove its old
// text. The charge comes first, so a text past the limit is not stored.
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
  // AddText may move the list of texts but not the elements, so the reference e still holds.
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

// V is emptied before the lookup, so nothing of its former value remains for an empty element or
// when the position is outside.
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

void TXLSArrayItem::SetTail(int Col, const TXLSFormulaValue& V) {
  // HasEmptyTail looks only at the kept columns, so a value in the tail of another column needs
  // all columns kept first. An empty value changes nothing there and leaves the compact layout
  // alone.
  if (Col >= StoredCols_ && V.ValueType != fvtEmpty) KeepAllColumns();
  TElement& e = TailElement(Col);
  e = EMPTY_ELEMENT;
  switch (V.ValueType) {
    case fvtFloat:
    case fvtBoolean:
    case fvtError:
      e.Type = V.ValueType;
      e.BoolErr = V.BoolErr;
      e.Number = V.Number;
      break;
    case fvtString:
      e.Type = fvtString;
      e.Text = AddText(V.Text);
      break;
    default: break;
  }
}

void TXLSArrayItem::CopyFrom(const TXLSArrayItem& Source) {
  KeepAllColumns();
  // Both sides get the full column layout, so that one index k means the same position in the two
  // buffers.
  Source.KeepAllColumns();
  if (Cols_ == Source.Cols_ && Rows_ == Source.Rows_ && Stored_ == Source.Stored_) {
    const std::size_t n = ElementCount();
    for (std::size_t k = 0; k < n; ++k) {
      Elements_[k] = Source.Elements_[k];
      // A text index belongs to its own array's list, so the text is added here and the copied
      // index replaced. Without this the element would point into the wrong list.
      if (Source.Elements_[k].Text != NO_TEXT) Elements_[k].Text = AddText(Source.Texts_[Source.Elements_[k].Text]);
    }
    return;
  }
  // The layouts differ, so this array goes to one element a row, which makes Rows_ the column
  // stride used below. The source may keep its tail, since ElementAt resolves it.
  DropTail();
  // Copying a 3 by 5 array into one of 2 columns by 10 rows writes 2 columns of 5 rows; the other
  // elements keep their values.
  const int cols = std::min(ColCount(), Source.ColCount());
  const int rows = std::min(RowCount(), Source.RowCount());
  for (int c = 0; c < cols; ++c) {
    TElement* to = &Elements_[static_cast<std::size_t>(c) * static_cast<std::size_t>(Rows_)];
    for (int r = 0; r < rows; ++r) {
      const TElement& from = Source.ElementAt(c, r);
      to[r] = from;
      if (from.Text != NO_TEXT) to[r].Text = AddText(Source.Texts_[from.Text]);
    }
  }
}

void TXLSArrayItem::ClearAll() {
  const std::size_t n = ElementCount();
  for (std::size_t k = 0; k < n; ++k) Elements_[k].Empty = 1;
}

std::unique_ptr<TXLSCellsSource> TXLSCellsSource::CreateFromArray(const TXLSArrayItem* Item, bool Own) {
  std::unique_ptr<TXLSCellsSource> s(new TXLSCellsSource());
  // Array and ownership are set before the charge: if it throws, the destructor of s still frees
  // an owned array.
  s->Array_ = Item;
  s->OwnsArray_ = Own;
  if (Item)
    ChargeArrayReads(static_cast<std::uint64_t>(Item->ColCount()) * static_cast<std::uint64_t>(Item->RowCount()));
  s->Col1 = 0;
  s->Row1 = 0;
  // Without an array Col2 lies before Col1, so Next answers false at once.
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

// After Reset the column stands one before Col1, so the first call gives the first cell. For
// columns 0 to 1 and rows 0 to 1 the calls give (0,0), (1,0), (0,1), (1,1) as column and row, then
// false until the next Reset.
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

// Both flags are reset at each call, so they describe the last value read. An error gives 0 with
// ErrorCode set; a text, boolean, empty element or position outside an array gives 0 with
// NotNumber set.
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

namespace {

// Rows are gathered in batches whose products one loop adds: a loop that calls nothing keeps its
// extended-precision product and sum in registers, where a sum updated at every row of the walk
// would go through memory each time.
constexpr int kBatchRows = 256;

// Values is indexed by slot, then by row. Entries are not cleared between batches: one may be read
// only when its bit in Present is set.
struct TProductBatch {
  double Values[kMaxProductColumns][kBatchRows];
  unsigned Present[kBatchRows];  // the slots of the row that hold a number
  int Rows = 0;
};

// The sum of the products of the batch rows whose slots all hold a number.
long double AddBatch(const TProductBatch& B, unsigned All, const int* ArgSlot, int Count, long double Sum) {
  for (int b = 0; b < B.Rows; ++b) {
    if (B.Present[b] != All) continue;
    // Starting from the first argument's value and multiplying in argument order keeps the
    // rounding the same for a given order. A column given twice has the same slot twice, so its
    // value is squared.
    long double prod = B.Values[ArgSlot[0]][b];
    for (int k = 1; k < Count; ++k) prod *= B.Values[ArgSlot[k]][b];
    Sum += prod;
  }
  return Sum;
}

// Columns of this many rows are read from the numbers the store keeps of them: keeping a column
// costs a walk of it and 9 bytes a row, which the next calculation that reads it gets back.
constexpr int kKeptColumnRows = 2048;
// SumColumnProducts holds references to as many kept columns as there are slots, all at the same
// time, so the store must be able to keep at least that many.
static_assert(workbook::TXLSCellMMU::kKeptColumns >= kMaxProductColumns);

// SumColumnProducts over the kept numbers of the slots' columns; SlotError[s] is slot s's first
// error within the rows (the sum is not formed when there is one, as an error is the result).
long double SumKeptProducts(const workbook::TColumnNumbers* const* Slot, int Slots, int Row1, int Row2,
                            const int* ArgSlot, int Count, std::uint8_t* SlotError) {
  using N = workbook::TColumnNumbers;
  bool error = false;
  int last = Row2;  // past it some column holds nothing
  for (int s = 0; s < Slots; ++s) {
    const N& c = *Slot[s];
    last = std::min(last, c.Rows() - 1);
    // The column's own end, not last: an error below the end of a shorter column still has to be
    // reported.
    const int end = std::min(Row2, c.Rows() - 1);
    if (end < Row1) continue;
    const auto* kind = c.Kind.data();
    if (const void* hit = std::memchr(kind + Row1, N::Error, static_cast<std::size_t>(end - Row1 + 1))) {
      const std::size_t row = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - kind);
      // In an error row the kept value is the error's code, held as a double.
      SlotError[s] = KnownError(static_cast<std::uint8_t>(c.Value[row]));
      error = true;
    }
  }
  long double sum = 0;
  if (error) return sum;
  // A row counts when every column holds a number there: the kinds' bits and-ed give Number only
  // then (Error is a bit of its own).
  if (Count == 2) {
    const std::uint8_t *ka = Slot[ArgSlot[0]]->Kind.data(), *kb = Slot[ArgSlot[1]]->Kind.data();
    const double *va = Slot[ArgSlot[0]]->Value.data(), *vb = Slot[ArgSlot[1]]->Value.data();
    // last is the smallest of the columns' ends, so the indexes stay inside each of them. Rows
    // past it lack a number in some column and would add nothing.
    for (int r = Row1; r <= last; ++r)
      if ((ka[r] & kb[r]) == N::Number) sum += static_cast<long double>(va[r]) * vb[r];
    return sum;
  }
  for (int r = Row1; r <= last; ++r) {
    std::uint8_t all = N::Number;
    for (int s = 0; s < Slots; ++s) all &= Slot[s]->Kind[static_cast<std::size_t>(r)];
    if (all != N::Number) continue;
    long double prod = Slot[ArgSlot[0]]->Value[static_cast<std::size_t>(r)];
    for (int k = 1; k < Count; ++k) prod *= Slot[ArgSlot[k]]->Value[static_cast<std::size_t>(r)];
    sum += prod;
  }
  return sum;
}

}  // namespace

// Maps the arguments to slots, one for each distinct column, then takes one of two ways by the
// number of rows. Columns {5, 2, 5} give col1 = 2 and col2 = 5; column 5 is slot 0 and column 2
// slot 1, so argSlot is {0, 1, 0}. Count must be at least 1. Sum is meaningful only when the
// entries in Errors are 0, so callers look at those first.
bool SumColumnProducts(workbook::TXLSCellMMU& Cells, int Row1, int Row2, const int* Columns, int Count,
                       std::uint8_t* Errors, long double& Sum) {
  using M = workbook::TXLSCellMMU;
  int col1 = Columns[0], col2 = Columns[0];
  for (int k = 1; k < Count; ++k) {
    col1 = std::min(col1, Columns[k]);
    col2 = std::max(col2, Columns[k]);
  }
  // Each distinct column a slot of the row's values, each argument the slot of its column.
  std::vector<std::int8_t> slotOf(static_cast<std::size_t>(col2 - col1 + 1), -1);
  std::vector<int> argSlot(static_cast<std::size_t>(Count));
  int slotColumn[kMaxProductColumns];  // from col1
  int slots = 0;
  for (int k = 0; k < Count; ++k) {
    // A reference, so that the slot given below is recorded for later arguments with the same
    // column. Columns between the arguments keep -1, and the walk passes over them.
    std::int8_t& slot = slotOf[static_cast<std::size_t>(Columns[k] - col1)];
    if (slot < 0) {
      // Leaves before the store is read and before Errors or Sum is written, so the caller can
      // compute the result another way.
      if (slots == kMaxProductColumns) return false;
      slotColumn[slots] = Columns[k] - col1;
      slot = static_cast<std::int8_t>(slots++);
    }
    argSlot[static_cast<std::size_t>(k)] = slot;
  }
  std::uint8_t slotError[kMaxProductColumns] = {};
  // Rows 0 to 2047 differ by 2047, which is 2048 rows and so takes the kept columns; one row fewer
  // goes to the walk.
  if (Row2 - Row1 >= kKeptColumnRows - 1) {
    const workbook::TColumnNumbers* kept[kMaxProductColumns];
    for (int s = 0; s < slots; ++s) kept[s] = &Cells.ColumnNumbers(col1 + slotColumn[s]);
    Sum = SumKeptProducts(kept, slots, Row1, Row2, argSlot.data(), Count, slotError);
    for (int k = 0; k < Count; ++k) Errors[k] = slotError[argSlot[static_cast<std::size_t>(k)]];
    return true;
  }
  const int width = col2 - col1 + 1;
  // One bit for each slot: two slots give 3, and a row counts when its Present equals that.
  const unsigned all = (1u << slots) - 1;
  const int firstSlot = argSlot[0];
  TProductBatch batch;
  long double sum = 0;
  int row = -1;
  Cells.ForEachRun(
      col1, Row1, col2, Row2, false, [&](int Col, int Row, const workbook::TMMUCellRef& First, int N, int Step) {
        // A row may come in several runs. Only its first one opens a batch row, and the later ones
        // add to the same row.
        if (Row != row) {
          row = Row;
          // Flushed when another row arrives, not when the batch fills up, because later runs may
          // still complete its last row. With 300 rows that hold cells, 256 are added here and the
          // other 44 after the walk.
          if (batch.Rows == kBatchRows) {
            sum = AddBatch(batch, all, argSlot.data(), Count, sum);
            batch.Rows = 0;
          }
          batch.Present[batch.Rows++] = 0;
        }
        const int b = batch.Rows - 1;
        const std::uint8_t code = First.TypeCode;
        // Numbers without a format, the commonest cells of long columns.
        if (code < 32 && M::IsNumberType(code)) {
          if (N == width && code == workbook::mctDouble) {
            // The whole row one run of full doubles (measured values): no decode per cell.
            for (int i = 0; i < slots; ++i)
              batch.Values[i][b] = core::load_le_double(First.Data + slotColumn[i] * Step);
            batch.Present[b] = all;
            return true;
          }
          const std::int8_t* slotAt = slotOf.data() + (Col - col1);
          for (int j = 0; j < N; ++j)
            if (const int slot = slotAt[j]; slot >= 0) {
              batch.Values[slot][b] = M::UnpackFloat(code, First.Data + j * Step);
              // The bit is set together with the value; a row missing any slot's bit is left out
              // by AddBatch.
              batch.Present[b] |= 1u << slot;
            }
          return true;
        }
        const std::int8_t* slotAt = slotOf.data() + (Col - col1);
        // A copy whose Data moves on cell by cell. Cells with a format, formulas, texts and errors
        // come here, and their kind is looked up one at a time.
        workbook::TMMUCellRef ref = First;
        for (int j = 0; j < N; ++j, ref.Data += Step) {
          const int slot = slotAt[j];
          if (slot < 0) continue;
          const workbook::TCellValueKind kind = M::CellType(ref);
          if (kind == workbook::cvkFloat || kind == workbook::cvkFloatFormula) {
            batch.Values[slot][b] = StoredNumber(ref);
            batch.Present[b] |= 1u << slot;
          } else if ((kind == workbook::cvkError || kind == workbook::cvkErrorFormula) && !slotError[slot]) {
            slotError[slot] = StoredError(ref);
            // The first argument's first error is the result: nothing after it counts.
            if (slot == firstSlot) return false;
          }
        }
        return true;
      });
  // Adds the rows still in the batch. After an error in the first argument they are dropped, since
  // the sum is not the result then.
  if (!slotError[firstSlot]) sum = AddBatch(batch, all, argSlot.data(), Count, sum);
  for (int k = 0; k < Count; ++k) Errors[k] = slotError[argSlot[static_cast<std::size_t>(k)]];
  Sum = sum;
  return true;
}

}  // namespace formula
