// Value arrays of the evaluator (array constants, array results, row buffers) and cell sources that
// walk the numbers of an array or of a rectangle of a cell store with one interface.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formula/support/var_value.h"
#include "workbook/cell_store.h"
#include "workbook/object_list.h"

namespace formula {

struct TXLSFormulaValue;

// The number of a stored number cell (kind cvkFloat or cvkFloatFormula): a number without a format,
// the commonest cell of a long column, read here without a call.
inline double StoredNumber(const workbook::TMMUCellRef& Ref) {
  using M = workbook::TXLSCellMMU;
  const int code = Ref.TypeCode;
  if (code < 32 && M::IsNumberType(code)) return M::UnpackFloat(static_cast<std::uint8_t>(code), Ref.Data);
  return M::CellType(Ref) == workbook::cvkFloat ? M::GetFloat(Ref) : M::GetFormulaFloat(Ref);
}

// A stored error code as the evaluator takes it: a code no error has reads as #VALUE!.
inline std::uint8_t KnownError(std::uint8_t Code) {
  return Code >= 1 && Code <= 8 ? Code : static_cast<std::uint8_t>(errValue);
}

// The error code of a stored error cell (kind cvkError or cvkErrorFormula).
inline std::uint8_t StoredError(const workbook::TMMUCellRef& Ref) {
  using M = workbook::TXLSCellMMU;
  return KnownError(M::CellType(Ref) == workbook::cvkError ? M::GetError(Ref) : M::GetFormulaError(Ref));
}

// SUMPRODUCT of columns of one store: argument k is column Columns[k] of rows Row1..Row2 (arguments
// may share a column). The products of a row's numbers, in the order of the arguments, are added
// in reading order; a row where some argument holds no number (a text, a boolean, nothing) adds
// nothing. Errors[k] gets argument k's first error in reading order, or 0; once the first argument
// has one, nothing else is sure to be read, as that error is the result. Long columns are read
// from the numbers the store keeps of them, short ones during one pass along the row vectors.
// False (nothing read) when the arguments read more than kMaxProductColumns columns.
constexpr int kMaxProductColumns = 8;
bool SumColumnProducts(workbook::TXLSCellMMU& Cells, int Row1, int Row2, const int* Columns, int Count,
                       std::uint8_t* Errors, long double& Sum);

// Raised past a formula's work bound (tokens executed, array elements or texts made, array elements
// read) and caught where the formula's evaluation starts, which gives #NUM!; no library exception,
// so that nothing on the way mistakes it for a malformed token string.
struct TWorkExceeded {};

// What one formula's evaluation may spend on arrays, however they are made (areas read in, array
// constants, operators, function results, lifted calls, matrices): every array it makes is charged
// here when it is made, so that no way of making one escapes the bound. With the token bound of the
// evaluator this bounds any formula's time and memory.
struct TArrayBudget {
  // Elements of all arrays made by one formula (an element takes about 56 bytes: at most ~235 MB;
  // four whole columns read in as arrays fit).
  static constexpr std::uint64_t MAX_ELEMENTS = 1ull << 22;
  // Characters of texts that one formula puts into array elements or makes by concatenation (64 MB
  // of UTF-16 at most).
  static constexpr std::uint64_t MAX_TEXT = 1ull << 25;
  // Array elements that one formula's functions walk (an array made once may be read by many calls).
  static constexpr std::uint64_t MAX_READS = 1ull << 24;

  // The limits in force (a caller such as a fuzz target may set lower ones).
  std::uint64_t MaxElements = MAX_ELEMENTS, MaxText = MAX_TEXT, MaxReads = MAX_READS;
  std::uint64_t Elements = 0, Text = 0, Reads = 0;

  // Clear starts counting again; each Charge adds N and throws TWorkExceeded once its count passes
  // its limit (the count stays added).
  void Clear() { Elements = Text = Reads = 0; }
  void ChargeElements(std::uint64_t N) {
    Elements += N;
    if (Elements > MaxElements) throw TWorkExceeded();
  }
  void ChargeText(std::uint64_t N) {
    Text += N;
    if (Text > MaxText) throw TWorkExceeded();
  }
  void ChargeReads(std::uint64_t N) {
    Reads += N;
    if (Reads > MaxReads) throw TWorkExceeded();
  }
};

// The budget that arrays made on this thread are charged to while a formula is evaluated; nullptr
// (nothing charged) outside an evaluation.
TArrayBudget* CurrentArrayBudget();
// Installs Budget for the lifetime of the scope (the previous one comes back after it).
class TArrayBudgetScope {
public:
  // Budget (not owned; null: nothing charged) must outlive the scope.
  explicit TArrayBudgetScope(TArrayBudget* Budget);
  ~TArrayBudgetScope();
  TArrayBudgetScope(const TArrayBudgetScope&) = delete;
  TArrayBudgetScope& operator=(const TArrayBudgetScope&) = delete;

private:
  TArrayBudget* Previous_;
};
// Charge the current thread's budget, when there is one (see TArrayBudget).
void ChargeArrayElements(std::uint64_t N);
void ChargeArrayText(std::uint64_t N);
void ChargeArrayReads(std::uint64_t N);

class TXLSArrayItem : public workbook::TObject {
public:
  // Cols by Rows empty elements.
  TXLSArrayItem(int Cols, int Rows);
  // Elements left for the caller, who writes every one of them.
  struct TUnfilled {};
  TXLSArrayItem(int Cols, int Rows, TUnfilled);
  // Rows StoredRows..Rows-1 of each column all hold one element, the column's tail (an area read
  // past its sheet's used area, or what the operators make of one): only the rows before them and
  // one tail element a column are kept and charged. Elements left for the caller, as with TUnfilled.
  TXLSArrayItem(int Cols, int Rows, int StoredRows, TUnfilled);
  // Cols by Rows empty elements of which only the first StoredCols columns of the first StoredRows
  // rows are kept (and one tail element a column when StoredRows < Rows): an area of another
  // workbook wider and longer than what its copy holds costs what the copy holds. The columns from
  // StoredCols on stay empty in every row until one of their elements is written, or the elements
  // are read packed (Elements, ElementCount), which keeps every column from then on.
  struct TEmptyColumns {};
  TXLSArrayItem(int Cols, int Rows, int StoredCols, int StoredRows, TEmptyColumns);
  ~TXLSArrayItem() override;
  TXLSArrayItem(const TXLSArrayItem&) = delete;
  TXLSArrayItem& operator=(const TXLSArrayItem&) = delete;
  // Shaped like V: 1 x 1 for a plain value or cell, the rectangle of an area, the source's shape for
  // an array. Raises "Invalid value" for other kinds. Elements are not filled: empty values, or left
  // for the caller to write every one of them with Unfilled.
  // An area that reaches past its sheet's used area gets a tail for those rows (all of them
  // empty); an array keeps the source's tail.
  static std::unique_ptr<TXLSArrayItem> CreateFromValue(const TXLSFormulaValue& V, bool Unfilled = false);

  // The shape; an array of no columns has no rows either.
  int ColCount() const { return Cols_; }
  int RowCount() const { return Cols_ > 0 ? Rows_ : 0; }
  bool IsVector() const { return ColCount() == 1 || RowCount() == 1; }
  bool Repeat = false;

  // The rows kept one by one; the rows past them read the tail of their column.
  int StoredRows() const { return Cols_ > 0 ? Stored_ : 0; }
  bool HasTail() const { return Stored_ < Rows_; }
  int TailRows() const { return Rows_ - Stored_; }
  // Whether the array has a tail that is empty in every column (an area read past what its sheet
  // or its copy holds): its rows from StoredRows on hold nothing.
  bool HasEmptyTail() const;
  // The columns kept one by one; the columns from it on hold nothing in any row (see TEmptyColumns).
  int StoredCols() const { return Cols_ > 0 ? StoredCols_ : 0; }
  // The part of the array that may hold something, which walks visit: the rows before an empty
  // tail, the columns before the empty ones. HasEmptyPart: the array has rows or columns past them.
  int UsedRows() const { return HasEmptyTail() ? StoredRows() : RowCount(); }
  int UsedCols() const { return StoredCols(); }
  bool HasEmptyPart() const { return UsedCols() < ColCount() || UsedRows() < RowCount(); }
  // Keeps every column one by one (a walk that pairs positions across arrays in reading order must
  // visit the empty columns too). Charged as the elements it adds.
  void KeepAllColumns() const;
  // The first row from which on every row reads as this one does, through the tail, the repeat rule
  // or by lying outside the array: an element-wise result needs its rows before it and this one.
  int DistinctRows() const { return HasTail() ? Stored_ : (Repeat && Rows_ == 1 ? 1 : Rows_); }

  // With Repeat set on a one-column (one-row) array, indexes past the end read column (row) 0.
  void AdjustIndex(int& Col, int& Row) const;
  bool IsValidIndex(int Col, int Row) const { return Col >= 0 && Col < ColCount() && Row >= 0 && Row < RowCount(); }

  // Each writes one element (a tail row is kept on its own from then on) and raises Exception "Index
  // out of range" outside the array; SetFromFormulaValue answers false, the element left blank, for a
  // value that is no number, text, boolean or error.
  void SetFloat(int Col, int Row, double V);
  void SetString(int Col, int Row, const std::u16string& V);
  void SetBoolean(int Col, int Row, bool V);
  void SetError(int Col, int Row, std::uint8_t Code);
  bool SetFromFormulaValue(int Col, int Row, const TXLSFormulaValue& V);
  void SetItem(int Col, int Row, const TXLSVarValue& V);

  // The element after the repeat rule: its number, or its error code; 0 for an element of another
  // type or a position outside. GetFormulaValue raises "Index out of range" outside.
  double GetFloat(int Col, int Row) const;
  std::uint8_t GetError(int Col, int Row) const;
  void GetFormulaValue(int Col, int Row, TXLSFormulaValue& V) const;
  // Raises "Index out of range" outside the array.
  TXLSVarValue GetItem(int Col, int Row) const;

  // Sets column Col's tail (every row from StoredRows on).
  void SetTail(int Col, const TXLSFormulaValue& V);

  // CopyFrom copies the elements the two arrays share (of the same shape: all of them); ClearAll makes
  // every element empty.
  void CopyFrom(const TXLSArrayItem& Source);
  void ClearAll();

  // The kept elements packed column after column ([Col * StoredRows() + Row]), then one tail element
  // a column when the array has a tail, for the loops that combine whole arrays: a number, boolean
  // or error sits in its element, a text in a side list.
  static constexpr std::uint32_t NO_TEXT = UINT32_MAX;
  struct TElement {
    double Number;
    std::uint32_t Text;
    std::uint8_t Type;
    std::uint8_t BoolErr;
    std::uint8_t Empty;
  };
  static constexpr TElement EMPTY_ELEMENT{0, NO_TEXT, fvtEmpty, 0, 0};
  // These three keep every column first (KeepAllColumns).
  std::size_t ElementCount() const;  // kept elements and tail elements
  const TElement* Elements() const {
    KeepAllColumns();
    return Elements_.get();
  }
  TElement* Elements() {
    KeepAllColumns();
    return Elements_.get();
  }
  // Column Col's tail element (only with a tail).
  const TElement& TailElement(int Col) const {
    return Elements_[static_cast<std::size_t>(StoredCols_) * Stored_ + Col];
  }
  TElement& TailElement(int Col) { return Elements_[static_cast<std::size_t>(StoredCols_) * Stored_ + Col]; }
  // The element at a position inside the array (no repeat rule applied).
  const TElement& ElementAt(int Col, int Row) const {
    if (Row >= Stored_) return TailElement(Col);
    if (Col >= StoredCols_) return EMPTY_ELEMENT;
    return Elements_[static_cast<std::size_t>(Col) * static_cast<std::size_t>(Stored_) + static_cast<std::size_t>(Row)];
  }
  const std::u16string& ElementText(const TElement& E) const;

private:
  TElement& At(int Col, int Row);
  const TElement* Find(int Col, int Row) const;
  std::uint32_t AddText(const std::u16string& V);
  // Keeps every row one by one (a tail row is about to be written alone).
  void DropTail();
  int Cols_ = 0, Rows_ = 0, Stored_ = 0;
  // Columns kept; below Cols_ only for TEmptyColumns, until KeepAllColumns (which a const reader
  // may call: the values read stay the same).
  mutable int StoredCols_ = 0;
  mutable std::unique_ptr<TElement[]> Elements_;
  mutable std::size_t Capacity_ = 0;
  std::vector<std::u16string> Texts_;
};

class TXLSCellsSource : public workbook::TObject {
public:
  // Over an array; with Own the array is freed with the source.
  static std::unique_ptr<TXLSCellsSource> CreateFromArray(const TXLSArrayItem* Item, bool Own = false);
  static std::unique_ptr<TXLSCellsSource> CreateFromArea(workbook::TXLSCellMMU* Cells, int Col1, int Row1, int Col2,
                                                         int Row2);
  ~TXLSCellsSource() override;

  // Back before the first cell; Next then gives the first.
  void Reset() {
    CurCol_ = Col1 - 1;
    CurRow_ = Row1;
    Done_ = false;
  }
  // Along a row first; False once past Row2.
  bool Next();
  int ColCount() const { return Col2 - Col1 + 1; }
  int RowCount() const { return Row2 - Row1 + 1; }
  double Current() { return GetValue(CurCol_, CurRow_); }
  // Sets NotNumber and ErrorCode for this value.
  double GetValue(int Col, int Row);

  int Col1 = 0, Col2 = -1, Row1 = 0, Row2 = -1;
  bool NotNumber = false;
  std::uint8_t ErrorCode = 0;

private:
  TXLSCellsSource() = default;
  int CurCol_ = 0, CurRow_ = 0;
  bool Done_ = false;
  workbook::TXLSCellMMU* Cells_ = nullptr;
  const TXLSArrayItem* Array_ = nullptr;
  bool OwnsArray_ = false;
};

}  // namespace formula
