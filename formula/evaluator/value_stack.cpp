/*
 * Keeps the values of a running formula evaluation in one growing array, with Top as the index of
 * the uppermost live slot and -1 for empty. An evaluation starts with Reset; after that operands
 * are pushed as plain values, single cells read at once, or areas and arrays that are only pointed
 * at. For a function call BeginArgs lowers Top below the arguments, and the readers then take them
 * from last to first through ArgCursor. A reader that fails normally leaves an error on the stack
 * as the function's result and tells its caller to stop. Objects handed to the stack live until
 * the next Reset, so pointers to them must not be kept longer.
 */
#include "formula/evaluator/value_stack.h"

#include <algorithm>
#include <cmath>

#include "workbook/exceptions.h"

namespace formula {

namespace {
[[noreturn]] void EmptyStack() { throw workbook::Exception(std::string("Empty stack")); }
}  // namespace

// Iterator_ is given this while the stack is still being built; its constructor only stores the
// pointer.
TValueStack::TValueStack(IFormulaWorkbook* Workbook, const TFormulaLocale* Locale)
    : Workbook_(Workbook), Locale_(Locale ? Locale : &TFormulaLocale::Invariant()), Iterator_(this) {}

void TValueStack::SetLocale(const TFormulaLocale* Locale) { Locale_ = Locale ? Locale : &TFormulaLocale::Invariant(); }

// Gives nullptr for an index outside the workbook or when there is no workbook; the pushers that
// take a sheet index turn that into errRef.
workbook::TXLSCellMMU* TValueStack::SheetCells(int Index) const {
  return Workbook_ && Index >= 0 && Index < Workbook_->SheetCount() ? Workbook_->SheetCells(Index) : nullptr;
}

void TValueStack::Reset(bool AArrayMode, int ASheetIndex, int ACol, int ARow) {
  ArrayMode = AArrayMode;
  SheetIndex = ASheetIndex;
  Col = ACol;
  Row = ARow;
  Cells = SheetCells(ASheetIndex);
  Top = -1;
  ArgCursor = -1;
  Iterator_.FreeNext();
  Iterator_.SkipHiddenRows = false;
  Iterator_.SkipFilteredRows = false;
  Iterator_.SkipErrors = false;
  Iterator_.SkipNestedTotals = false;
  // Values may point at owned objects: clear them before the objects go (only slots that were used
  // since the last reset can).
  for (int i = 0; i <= HighWater_; ++i) {
    Values_[static_cast<std::size_t>(i)].Areas = nullptr;
    Values_[static_cast<std::size_t>(i)].Array = nullptr;
  }
  // Values_ keeps its size, so later evaluations reuse the slots. Whatever else an old slot holds
  // stays there until NewTop empties it.
  HighWater_ = -1;
  Owned_.clear();
  OwnedAreas_.clear();
}

workbook::TCellAreas* TValueStack::OwnAreas(std::unique_ptr<workbook::TCellAreas> Areas) {
  workbook::TCellAreas* p = Areas.get();
  OwnedAreas_.push_back(std::move(Areas));
  return p;
}

TXLSFormulaValue& TValueStack::At(int I) {
  if (I < 0) EmptyStack();
  if (I >= static_cast<int>(Values_.size())) throw workbook::Exception(std::string("Stack index out of range"));
  return Values_[static_cast<std::size_t>(I)];
}

void TValueStack::RequireTop(int Depth) const {
  if (Top - Depth < 0) EmptyStack();
}

// The returned reference is good only until the next push, since growing the vector may move every
// slot. After BeginArgs the new slot is the one that held the first argument, so arguments still
// needed must be read before anything is pushed.
TXLSFormulaValue& TValueStack::NewTop() {
  ++Top;
  // Top rises by one per push, so a single growth step is always enough: the first push takes the
  // size from 0 to 127.
  if (Top >= static_cast<int>(Values_.size())) Values_.resize(Values_.size() + 127);
  if (Top > HighWater_) HighWater_ = Top;
  TXLSFormulaValue& v = Values_[static_cast<std::size_t>(Top)];
  v.SetEmpty();
  return v;
}

void TValueStack::PushEmpty() { NewTop(); }
void TValueStack::PushFloat(double Number) { NewTop().SetFloat(Number); }
void TValueStack::PushBool(bool B) { NewTop().SetBool(B); }
void TValueStack::PushError(std::uint8_t Code) { NewTop().SetError(Code); }
void TValueStack::PushString(const std::u16string& Text) { NewTop().SetString(Text); }

void TValueStack::PushValue(const TXLSFormulaValue& Value) {
  const TXLSFormulaValue copy = Value;  // Value may live in the stack's own array
  NewTop() = copy;
}

// The cell's value is read now and kept beside its position. The reference fields are set after
// ReadCell, which empties the value first. A missing cell still gives a cell reference, with an
// empty value.
void TValueStack::PushCellRef(workbook::TXLSCellMMU* ACells, int ACol, int ARow) {
  TXLSFormulaValue v;
  ReadCell(ACells, ACol, ARow, v);
  v.Kind = fvkCell;
  v.Cells = ACells;
  v.Col1 = v.Col2 = ACol;
  v.Row1 = v.Row2 = ARow;
  NewTop() = std::move(v);
}

void TValueStack::PushCellRefHere(int ACol, int ARow) { PushCellRef(Cells, ACol, ARow); }

void TValueStack::PushCellRefOn(int ASheetIndex, int ACol, int ARow) {
  workbook::TXLSCellMMU* c = SheetCells(ASheetIndex);
  if (!c) {
    PushError(errRef);
    return;
  }
  PushCellRef(c, ACol, ARow);
}

// Reads no cells. The corners may come in any order: columns 3 and 1 with rows 5 and 2 become
// Col1=1, Row1=2, Col2=3, Row2=5, and IntersectArea relies on that order.
void TValueStack::PushAreaRef(workbook::TXLSCellMMU* ACells, int Col1, int Row1, int Col2, int Row2) {
  TXLSFormulaValue& v = NewTop();
  v.Kind = fvkArea;
  v.Cells = ACells;
  v.Col1 = std::min(Col1, Col2);
  v.Col2 = std::max(Col1, Col2);
  v.Row1 = std::min(Row1, Row2);
  v.Row2 = std::max(Row1, Row2);
}

void TValueStack::PushAreaHere(int Col1, int Row1, int Col2, int Row2) { PushAreaRef(Cells, Col1, Row1, Col2, Row2); }

void TValueStack::PushAreaOn(int ASheetIndex, int Col1, int Row1, int Col2, int Row2) {
  workbook::TXLSCellMMU* c = SheetCells(ASheetIndex);
  if (!c) {
    PushError(errRef);
    return;
  }
  PushAreaRef(c, Col1, Row1, Col2, Row2);
}

// Builds one area per sheet, both end sheets included and in either order: 3 and 1 visit 1, 2, 3.
// One sheet that can't be found makes the whole reference errRef, and the partly built list is
// freed on return.
void TValueStack::PushAreaList(int Sheet1, int Sheet2, int Col1, int Row1, int Col2, int Row2) {
  auto areas = std::make_unique<workbook::TCellAreas>();
  for (int s = std::min(Sheet1, Sheet2); s <= std::max(Sheet1, Sheet2); ++s) {
    workbook::TXLSCellMMU* c = SheetCells(s);
    if (!c) {
      PushError(errRef);
      return;
    }
    workbook::TCellArea* a = areas->Add(Col1, Row1, Col2, Row2);
    // Spare carries the sheet's cell store, as the list value itself has no single one in Cells.
    a->Spare = c;
  }
  TXLSFormulaValue& v = NewTop();
  v.Kind = fvkAreaList;
  v.Areas = OwnAreas(std::move(areas));
}

void TValueStack::PushArray(std::unique_ptr<TXLSArrayItem> Item) { PushArray(Own(std::move(Item))); }

// Takes no ownership: the item must already belong to the stack through Own, or outlive the value.
void TValueStack::PushArray(TXLSArrayItem* OwnedItem) {
  TXLSFormulaValue& v = NewTop();
  v.Kind = fvkArray;
  v.Array = OwnedItem;
}

void TValueStack::PushMatrix(const TXLSMatrix& M) {
  auto a = std::make_unique<TXLSArrayItem>(M.Cols(), M.Rows());
  // The matrix is addressed row first and the array item column first, hence the swapped indexes.
  for (int r = 0; r < M.Rows(); ++r)
    for (int c = 0; c < M.Cols(); ++c) a->SetFloat(c, r, M.Get(r, c));
  PushArray(std::move(a));
}

void TValueStack::PushTableRef(int Special, int Col1, int Row1, int Col2, int Row2) {
  TXLSFormulaValue& v = NewTop();
  v.ValueType = fvtTableRef;
  v.TablePart = Special;
  v.Col1 = Col1;
  v.Row1 = Row1;
  v.Col2 = Col2;
  v.Row2 = Row2;
}

// An error read from a cell does not count as Value's own here, unlike in OwnError; such a value
// gives Code.
void TValueStack::PushErrorOf(std::uint8_t Code, const TXLSFormulaValue& Value) {
  PushError(Value.Kind == fvkValue && Value.ValueType == fvtError ? Value.BoolErr : Code);
}

void TValueStack::PopTop(TXLSFormulaValue& Value) {
  RequireTop(0);
  Value = Values_[static_cast<std::size_t>(Top--)];
}

void TValueStack::PeekTop(int Depth, TXLSFormulaValue& Value) {
  RequireTop(Depth);
  Value = Values_[static_cast<std::size_t>(Top - Depth)];
}

void TValueStack::DropOperand() {
  --Top;
  // Top is put back to -1 before the throw, so the stack is a valid empty one for whoever catches
  // it.
  if (Top < -1) {
    Top = -1;
    throw workbook::Exception(std::string("Missing operand in expression"));
  }
}

void TValueStack::SetTopError(std::uint8_t Code) {
  RequireTop(0);
  Values_[static_cast<std::size_t>(Top)].SetError(Code);
}

TXLSFormulaValue FirstElement(const TXLSFormulaValue& Array) {
  TXLSFormulaValue first;
  if (Array.Array && Array.Array->ColCount() > 0 && Array.Array->RowCount() > 0)
    Array.Array->GetFormulaValue(0, 0, first);
  // The element must not pass for an array or reference, whatever GetFormulaValue left in Kind.
  first.Kind = fvkValue;
  return first;
}

void TValueStack::TakeFirstElement() {
  RequireTop(0);
  TXLSFormulaValue& top = Values_[static_cast<std::size_t>(Top)];
  if (top.Kind == fvkArray) top = FirstElement(top);
}

// Opens the argument window without moving values. With Top=4 and Count=3, ArgCursor becomes 4 and
// Top 1, so slots 2 to 4 are the arguments and PopArg gives 4, 3, 2 and then throws. Count may be
// at most Top + 1.
void TValueStack::BeginArgs(int Count) {
  if (Top - Count < -1) EmptyStack();
  ArgCursor = Top;
  Top -= Count;
}

void TValueStack::PopArg(TXLSFormulaValue& Value) {
  // Arguments lie above Top: the window opened by BeginArgs.
  if (ArgCursor <= Top || ArgCursor < 0) EmptyStack();
  Value = Values_[static_cast<std::size_t>(ArgCursor--)];
}

// Depth 0 is the argument the next PopArg would take; larger depths go towards the first argument.
// The window stays as it is.
void TValueStack::PeekArg(int Depth, TXLSFormulaValue& Value) {
  const int i = ArgCursor - Depth;
  if (i <= Top || i < 0) EmptyStack();
  Value = Values_[static_cast<std::size_t>(i)];
}

// Unlike PopFloat, this also refuses a value that ToNumber rejects without giving an error code.
bool TValueStack::PeekNumber(int Depth, double& Number) {
  TXLSFormulaValue v;
  PeekArg(Depth, v);
  std::uint8_t err = 0;
  const bool ok = ToNumber(v, Number, err);
  if (err) {
    PushError(err);
    return false;
  }
  if (!ok) {
    PushError(errValue);
    return false;
  }
  return true;
}

std::uint8_t TValueStack::OwnError(const TXLSFormulaValue& Value) {
  return (Value.Kind == fvkValue || Value.Kind == fvkCell) && Value.ValueType == fvtError ? Value.BoolErr : 0;
}

bool TValueStack::FailArg(std::uint8_t Code) {
  // The readers take the last argument first; the arguments before it are still in the window,
  // first argument lowest.
  for (int i = Top + 1; i <= ArgCursor && i >= 0; ++i)
    if (const std::uint8_t own = OwnError(Values_[static_cast<std::size_t>(i)])) {
      Code = own;
      break;
    }
  // The scan must come before this push, which writes slot Top + 1, where the first argument lies.
  PushError(Code);
  return false;
}

bool TValueStack::PopFloat(double& V) {
  TXLSFormulaValue v;
  PopArg(v);
  std::uint8_t err = 0;
  ToNumber(v, V, err);
  return err ? FailArg(err) : true;
}

bool TValueStack::PopInt(std::int32_t& V) {
  TXLSFormulaValue v;
  PopArg(v);
  std::uint8_t err = 0;
  double d = 0;
  ToNumberStrict(v, d, err);
  if (err) return FailArg(err);
  // Truncation comes before the range test, so 2147483647.9 is accepted as 2147483647 and -2.7
  // becomes -2.
  d = std::trunc(d);
  // Written as a negated range so that NaN fails too; casting such a value to an integer would be
  // undefined.
  if (!(d >= -2147483648.0 && d <= 2147483647.0)) return FailArg(errNum);
  V = static_cast<std::int32_t>(d);
  return true;
}

bool TValueStack::PopIntMin(std::int32_t Min, std::int32_t& V) {
  // PopInt has already pushed its error here; pushing another would leave two results.
  if (!PopInt(V)) return false;
  return V < Min ? FailArg(errValue) : true;
}

bool TValueStack::PopString(bool AllowEmpty, std::u16string& V) {
  TXLSFormulaValue v;
  PopArg(v);
  const std::uint8_t err = ToText(v, V);
  if (err) return FailArg(err);
  return V.empty() && !AllowEmpty ? FailArg(errValue) : true;
}

bool TValueStack::PopBool(bool& V) {
  TXLSFormulaValue v;
  PopArg(v);
  const std::uint8_t err = ToBoolean(v, V);
  return err ? FailArg(err) : true;
}

bool TValueStack::PopDate(double& V) {
  if (!PopFloat(V)) return false;
  // Both bounds are valid dates, and NaN fails the comparison.
  return V >= 1 && V <= MAX_SERIAL_DATE ? true : FailArg(errValue);
}

// A single cell is treated as an area of one cell. The source belongs to the stack, so callers
// must not delete it; nullptr means an error was pushed.
TXLSCellsSource* TValueStack::PopCellsSource() {
  TXLSFormulaValue v;
  PopArg(v);
  switch (v.Kind) {
    case fvkCell:
    case fvkArea: return Own(TXLSCellsSource::CreateFromArea(v.Cells, v.Col1, v.Row1, v.Col2, v.Row2));
    case fvkArray: return Own(TXLSCellsSource::CreateFromArray(v.Array));
    case fvkXArea: throw workbook::Exception(std::string("TODO XArea"));
    default: PushError(errValue); return nullptr;
  }
}

void TValueStack::ReadCell(workbook::TXLSCellMMU* ACells, int ACol, int ARow, TXLSFormulaValue& Value) {
  workbook::TMMUCellRef ref;
  if (!ACells || !ACells->FindCell(ACol, ARow, ref)) {
    Value.SetEmpty();
    // Tells a cell that does not exist from a stored one that is empty.
    Value.NoCell = 1;
    return;
  }
  ReadStoredCell(ACells, ref, Value);
}

// A formula cell gives its stored result; nothing is calculated here. ACells must be the store ref
// was found in, because plain strings are fetched through it. Kinds not listed leave the value
// empty.
void TValueStack::ReadStoredCell(workbook::TXLSCellMMU* ACells, const workbook::TMMUCellRef& ref,
                                 TXLSFormulaValue& Value) {
  Value.SetEmpty();
  using namespace workbook;
  switch (TXLSCellMMU::CellType(ref)) {
    case cvkBoolean:
      Value.ValueType = fvtBoolean;
      Value.BoolErr = TXLSCellMMU::GetBoolean(ref) ? 1 : 0;
      break;
    case cvkBooleanFormula:
      Value.ValueType = fvtBoolean;
      Value.BoolErr = TXLSCellMMU::GetFormulaBoolean(ref) ? 1 : 0;
      break;
    case cvkError:
    case cvkErrorFormula:
      Value.ValueType = fvtError;
      Value.BoolErr = StoredError(ref);
      break;
    case cvkString:
      Value.ValueType = fvtString;
      ACells->GetString(ref, Value.Text);
      break;
    case cvkStringFormula:
      Value.ValueType = fvtString;
      TXLSCellMMU::GetFormulaString(ref, Value.Text);
      break;
    case cvkFloat:
      Value.ValueType = fvtFloat;
      Value.Number = TXLSCellMMU::GetFloat(ref);
      break;
    case cvkFloatFormula:
      Value.ValueType = fvtFloat;
      Value.Number = TXLSCellMMU::GetFormulaFloat(ref);
      break;
    default: break;
  }
}

// ACol and ARow come in as the formula's position and go out as the cell met; they are unchanged
// on False. For an area in column 1, rows 1 to 9, a formula at column 5, row 4 gets column 1, row
// 4, while one at row 12 gets nothing.
bool TValueStack::IntersectArea(const TXLSFormulaValue& Area, int& ACol, int& ARow) const {
  // An area of one cell is that cell wherever the formula stands.
  if (Area.Col1 == Area.Col2 && Area.Row1 == Area.Row2) {
    ACol = Area.Col1;
    ARow = Area.Row1;
    return true;
  }
  if (Area.Col1 == Area.Col2) {
    if (ARow < Area.Row1 || ARow > Area.Row2) return false;
    ACol = Area.Col1;
    return true;
  }
  if (Area.Row1 == Area.Row2) {
    if (ACol < Area.Col1 || ACol > Area.Col2) return false;
    ARow = Area.Row1;
    return true;
  }
  // An area of several rows and columns meets the formula's cell only where it spans both its row
  // and its column (=A+B with names of B2:C3 on other sheets, in C3, reads their C3s).
  return ACol >= Area.Col1 && ACol <= Area.Col2 && ARow >= Area.Row1 && ARow <= Area.Row2;
}

// Turns an area into the one cell that lines up with the formula being calculated. False leaves
// Value untouched, both when it is no area and when no cell lines up.
bool TValueStack::ImplicitIntersection(TXLSFormulaValue& Value) {
  if (Value.Kind != fvkArea) return false;
  int c = Col, r = Row;
  if (!IntersectArea(Value, c, r)) return false;
  // Saved first, because ReadCell overwrites Value, the same object the store pointer comes from.
  workbook::TXLSCellMMU* cells = Value.Cells;
  ReadCell(cells, c, r, Value);
  Value.Kind = fvkCell;
  Value.Cells = cells;
  Value.Col1 = Value.Col2 = c;
  Value.Row1 = Value.Row2 = r;
  return true;
}

}  // namespace formula
