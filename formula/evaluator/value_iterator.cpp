// TValStackIterator: walks the cells or elements behind a value, alone or chained with others.
#include <algorithm>
#include <cstdint>

#include "core/byte_io.h"
#include "formula/evaluator/value_stack.h"
#include "workbook/exceptions.h"

namespace formula {

namespace {

constexpr int kSubtotalId = 344;
constexpr int kAggregateId = 818;

// Returns at the first function token that carries one of the two ids. Tokens are read in two
// encodings: once a marker token has been met, biff stays set for the rest of the walk, and the
// plain ptgFunc and ptgFuncVar ids count as function calls too.
bool TokensCallNestedTotal(const std::uint8_t* Ptgs, int Len) {
  try {
    TXLSIteratePtgs it(Ptgs, Len);
    bool biff = false;
    while (it.Next()) {
      const std::uint8_t* t = it.Current();
      std::uint8_t id = t[0];
      if (id == xptgBIFF8 || id == xptgBIFF8Extra) biff = true;
      if (biff && id < 0x80) id = NormalizePtgClass(id);
      int fid = -1;
      // The size tests keep the 16-bit read inside the token: the id sits at offset 1 in the first
      // form (3 bytes needed) and at offset 2 in the second (4 bytes needed).
      if ((id == xptgFunc || (biff && id == ptgFunc)) && it.CurrentSize() >= 3) fid = core::load_le16(t + 1);
      else if ((id == xptgFuncVar || (biff && id == ptgFuncVar)) && it.CurrentSize() >= 4) fid = core::load_le16(t + 2);
      // Drops the top bit, so 0x8158 reads as 0x158, which is 344. A token that is no function
      // call turns from -1 into 32767, which matches neither id.
      fid &= 0x7FFF;
      if (fid == kSubtotalId || fid == kAggregateId) return true;
    }
  } catch (const workbook::Exception&) {
    // Tokens that do not walk calculate to an error of their own: no total to leave out.
  }
  return false;
}

}  // namespace

// Gives false for a cell that holds no compiled formula. A member of a shared or array formula
// stores only a reference to another cell, so that cell's tokens are examined instead.
bool CallsNestedTotal(workbook::TXLSCellMMU& Cells, const workbook::TMMUCellRef& Ref) {
  using workbook::TXLSCellMMU;
  if (TXLSCellMMU::CellType(Ref) < workbook::cvkFloatFormula || !TXLSCellMMU::FormulaIsCompiled(Ref)) return false;
  const std::uint8_t* ptgs = nullptr;
  int len = TXLSCellMMU::GetFormulaPtgs(Ref, ptgs);
  // A member token takes 7 bytes: the id, a 16-bit column at offset 1 and a 32-bit row at offset
  // 3. The masks clear the top bit of both, which keeps the row from turning negative.
  if (len >= 7 && (ptgs[0] == xptgSharedMember || ptgs[0] == xptgArrayMember)) {
    // The function calls are those of the formula's first cell; only its references move.
    workbook::TMMUCellRef master;
    if (!Cells.FindCell(core::load_le16(ptgs + 1) & 0x7FFF, static_cast<int>(core::load_le32(ptgs + 3) & 0x7FFFFFFF),
                        master) ||
        TXLSCellMMU::CellType(master) < workbook::cvkFloatFormula || !TXLSCellMMU::FormulaIsCompiled(master))
      return false;
    len = TXLSCellMMU::GetFormulaPtgs(master, ptgs);
    // Only one step is followed: a first cell that is itself a member gives false, so references
    // that point at each other cannot cause endless hops.
    if (len > 0 && (ptgs[0] == xptgSharedMember || ptgs[0] == xptgArrayMember)) return false;
  }
  return TokensCallNestedTotal(ptgs, len);
}

bool CallsNestedTotal(workbook::TXLSCellMMU& Cells, int Col, int Row) {
  workbook::TMMUCellRef ref;
  return Cells.FindCell(Col, Row, ref) && CallsNestedTotal(Cells, ref);
}

TValStackIterator::~TValStackIterator() = default;

// The new iterator shares this one's Owner_ and stays owned by this one; callers get a borrowed
// pointer, which FreeNext or a new Init makes unusable.
TValStackIterator* TValStackIterator::EnsureNext() {
  if (!Next_) Next_ = std::make_unique<TValStackIterator>(Owner_);
  return Next_.get();
}

// Drops the chain and restarts the walk, so chained iterators must be added after this call. The
// skip flags are left as they are. Only arrays are charged for reads here, by their used size;
// areas are cut to the used area instead, and the areas of a list are cut one by one when opened.
void TValStackIterator::Init(const TXLSFormulaValue& Value, bool StopAtError) {
  FreeNext();
  Walked_ = Value;
  StopAtError_ = StopAtError;
  Started_ = false;
  Done_ = false;
  AreaIndex_ = 0;
  Item_.SetEmpty();
  ReaderRow_ = -1;
  ClipListAreas_ = true;
  if (Walked_.Kind == fvkArea || Walked_.Kind == fvkXArea) ClipToUsedArea();
  if (Walked_.Kind == fvkArray && Walked_.Array) {
    const TXLSArrayItem& a = *Walked_.Array;
    ArrayRows_ = a.UsedRows();
    ArrayCols_ = a.UsedCols();
    // Both factors are widened before multiplying, since the product of two int sizes can exceed
    // an int.
    ChargeArrayReads(static_cast<std::uint64_t>(ArrayCols_) * static_cast<std::uint64_t>(ArrayRows_));
  }
}

// The order matters: Init of A would discard a chain built earlier, and AlignChain needs the
// windows and array sizes that both Init calls have set. The flags are passed on so that both
// walks leave out items by the same settings.
void TValStackIterator::InitPair(const TXLSFormulaValue& A, const TXLSFormulaValue& B, bool StopAtError) {
  Init(A, StopAtError);
  TValStackIterator* n = EnsureNext();
  n->SkipHiddenRows = SkipHiddenRows;
  n->SkipFilteredRows = SkipFilteredRows;
  n->SkipErrors = SkipErrors;
  n->SkipNestedTotals = SkipNestedTotals;
  n->Init(B, StopAtError);
  AlignChain();
}

// An area walk visits only the part of its rectangle that the sheet's used area covers.
void TValStackIterator::ClipToUsedArea() {
  WinCol1_ = Walked_.Col1;
  WinRow1_ = Walked_.Row1;
  WinCol2_ = Walked_.Col2;
  WinRow2_ = Walked_.Row2;
  ClipWindowTo(Walked_.Cells);
}

// Cuts the window to the overlap with the used area and tells whether anything is left. Columns 0
// to 5 against used columns 3 to 20 become 3 to 5. ClipToUsedArea can ignore the result because
// Step tests for an empty window itself.
bool TValStackIterator::ClipWindowTo(const workbook::TXLSCellMMU* Cells) {
  const workbook::TXLSCellArea used = Cells ? Cells->Dimension() : workbook::TXLSCellArea{};
  if (!workbook::CellAreaAssigned(used)) {
    WinCol2_ = WinCol1_ - 1;  // nothing to visit
    return false;
  }
  WinCol1_ = std::max(WinCol1_, used.Col1);
  WinRow1_ = std::max(WinRow1_, used.Row1);
  WinCol2_ = std::min(WinCol2_, used.Col2);
  WinRow2_ = std::min(WinRow2_, used.Row2);
  return WinCol1_ <= WinCol2_ && WinRow1_ <= WinRow2_;
}

// Paired walks must visit the same positions in every area: the window becomes the union of the
// areas' clipped windows (relative to each area's corner), bounded by the smallest area. When a member
// of the chain is not an area every position is visited, save the rows and columns past which every
// member is empty when the others are arrays (an array's rows from an empty tail on and its empty
// columns hold nothing).
void TValStackIterator::AlignChain() {
  // allAreas holds while every member is an area; bound also allows arrays. A single value, an
  // area list or an array without data clears both, since it offers no extent to limit the walk.
  bool allAreas = true, bound = true;
  // 64-bit sizes: an area from row 0 to the last row an int holds has one row more than an int counts.
  std::int64_t width = INT32_MAX, height = std::int64_t{INT32_MAX} + 1;
  int c1 = INT32_MAX, r1 = INT32_MAX, c2 = -1, r2 = -1;
  int lastRow = -1, lastCol = -1;  // relative: the last row and column any member may hold something in
  for (TValStackIterator* it = this; it; it = it->Next_.get()) {
    // Next_ is that of the head, so the whole chain gets the same setting: the areas of a list are
    // clipped only when the walk is not chained.
    it->ClipListAreas_ = !Next_;
    if (it->Walked_.Kind == fvkArray && it->Walked_.Array) {
      const TXLSArrayItem& a = *it->Walked_.Array;
      lastRow = std::max(lastRow, a.UsedRows() - 1);
      lastCol = std::max(lastCol, a.UsedCols() - 1);
      allAreas = false;
      continue;
    }
    if (it->Walked_.Kind != fvkArea && it->Walked_.Kind != fvkXArea) {
      allAreas = bound = false;
      continue;
    }
    width = std::min(width, static_cast<std::int64_t>(it->Walked_.Col2) - it->Walked_.Col1 + 1);
    height = std::min(height, static_cast<std::int64_t>(it->Walked_.Row2) - it->Walked_.Row1 + 1);
    // Empty windows stay out of the union. Take rows 0 to 9 with 2 to 4 in use, and rows 20 to 29
    // with 23 to 27 in use: the relative windows 2 to 4 and 3 to 7 join to 2 to 7, which gives
    // rows 2 to 7 and 22 to 27 below.
    if (it->WinCol2_ >= it->WinCol1_ && it->WinRow2_ >= it->WinRow1_) {
      c1 = std::min(c1, it->WinCol1_ - it->Walked_.Col1);
      r1 = std::min(r1, it->WinRow1_ - it->Walked_.Row1);
      c2 = std::max(c2, it->WinCol2_ - it->Walked_.Col1);
      r2 = std::max(r2, it->WinRow2_ - it->Walked_.Row1);
    }
  }
  if (!allAreas) {
    if (bound) {
      lastRow = std::max(lastRow, r2);
      lastCol = std::max(lastCol, c2);
    }
    // Other kinds are walked from their first position, so the areas must start at their corner as
    // well. Without a bound the end is left huge, and each area's or array's own size limits it
    // below.
    c1 = r1 = 0;
    c2 = bound ? lastCol : INT32_MAX - 1;
    r2 = bound ? lastRow : INT32_MAX - 1;
  }
  for (TValStackIterator* it = this; it; it = it->Next_.get()) {
    if (it->Walked_.Kind != fvkArray || !it->Walked_.Array) continue;
    const TXLSArrayItem& a = *it->Walked_.Array;
    const int rows = static_cast<int>(std::min<std::int64_t>(a.RowCount(), std::int64_t{r2} + 1));
    const int cols = static_cast<int>(std::min<std::int64_t>(a.ColCount(), std::int64_t{c2} + 1));
    const std::uint64_t was = static_cast<std::uint64_t>(it->ArrayCols_) * static_cast<std::uint64_t>(it->ArrayRows_);
    const std::uint64_t now = static_cast<std::uint64_t>(cols) * static_cast<std::uint64_t>(rows);
    // Init has already charged the used size, so only growth is added: an array charged for 3 by 2
    // that is now read as 10 by 2 costs 14 more. A smaller size gives nothing back.
    if (now > was) ChargeArrayReads(now - was);
    it->ArrayRows_ = rows;
    it->ArrayCols_ = cols;
  }
  for (TValStackIterator* it = this; it; it = it->Next_.get()) {
    if (it->Walked_.Kind != fvkArea && it->Walked_.Kind != fvkXArea) continue;
    const std::int64_t w = allAreas ? width : static_cast<std::int64_t>(it->Walked_.Col2) - it->Walked_.Col1 + 1;
    const std::int64_t h = allAreas ? height : static_cast<std::int64_t>(it->Walked_.Row2) - it->Walked_.Row1 + 1;
    // No member holds anything to visit. This has to come before the additions below, because c1
    // and r1 may still be INT32_MAX and would overflow.
    if (c2 < 0) {
      it->WinCol1_ = it->Walked_.Col1;
      it->WinCol2_ = it->WinCol1_ - 1;
      continue;
    }
    it->WinCol1_ = it->Walked_.Col1 + c1;
    it->WinRow1_ = it->Walked_.Row1 + r1;
    it->WinCol2_ = static_cast<int>(it->Walked_.Col1 + std::min<std::int64_t>(c2, w - 1));
    it->WinRow2_ = static_cast<int>(it->Walked_.Row1 + std::min<std::int64_t>(r2, h - 1));
  }
}

// Loads the rectangle of the current list area and tells whether it is worth walking. In a chain
// it is left unclipped and accepted as it is, so that positions keep their place relative to the
// other members.
bool TValStackIterator::OpenListArea() {
  const workbook::TCellArea* a = Walked_.Areas->GetItem(AreaIndex_);
  WinCol1_ = a->GetCol1();
  WinRow1_ = a->GetRow1();
  WinCol2_ = a->GetCol2();
  WinRow2_ = a->GetRow2();
  return !ClipListAreas_ || ClipWindowTo(static_cast<const workbook::TXLSCellMMU*>(a->Spare));
}

// A row without a header counts as hidden, whereas a missing sheet hides nothing.
bool TValStackIterator::RowHidden(workbook::TXLSCellMMU* Cells, int Row) const {
  if (!Cells) return false;
  workbook::TMMURowHeader h = Cells->FindRow(Row);
  return !h || (h.Flags() & workbook::TMMURowHeader::rhfHidden) != 0;
}

// SkipHiddenRows takes precedence and makes the filter setting irrelevant. With SkipFilteredRows
// alone, a row is left out only if it has a header, is flagged hidden and the workbook reports it
// as filtered; rows hidden by other means stay in.
bool TValStackIterator::RowLeftOut(workbook::TXLSCellMMU* Cells, int Row) const {
  if (SkipHiddenRows) return RowHidden(Cells, Row);
  if (!SkipFilteredRows || !Cells) return false;
  const workbook::TMMURowHeader h = Cells->FindRow(Row);
  return h && (h.Flags() & workbook::TMMURowHeader::rhfHidden) && Owner_->Workbook() &&
         Owner_->Workbook()->RowFiltered(Cells, Row);
}

// One raw step to the next position; False at the end.
bool TValStackIterator::Step() {
  if (Done_) return false;
  TValueStack& s = *Owner_;
  switch (Walked_.Kind) {
    case fvkValue:
    case fvkCell:
    case fvkArrayArg:
      // The comma expression sets Done_ and then returns False; later calls stop at the first test
      // and leave Item_ untouched.
      if (Started_) return Done_ = true, false;
      Started_ = true;
      Item_ = Walked_;
      return true;
    case fvkArea:
    case fvkXArea:
      if (!Started_) {
        Started_ = true;
        CurCol_ = WinCol1_;
        CurRow_ = WinRow1_;
      } else if (CurCol_ < WinCol2_) {
        ++CurCol_;
      } else {
        // Compared before the step: the window may end at the last row an int holds.
        if (CurRow_ >= WinRow2_) return Done_ = true, false;
        CurCol_ = WinCol1_;
        ++CurRow_;
      }
      // Tested after the move, so that a window that was empty from the start also ends here on
      // the first step.
      if (WinCol2_ < WinCol1_ || CurRow_ > WinRow2_) return Done_ = true, false;
      if (!Walked_.Cells) {
        s.ReadCell(nullptr, CurCol_, CurRow_, Item_);
        return true;
      }
      // Along the row vector: each row's runs are walked once.
      if (CurRow_ != ReaderRow_) {
        // Loading a row is done only when the row changes; Init sets ReaderRow_ to -1 so that the
        // first row is always loaded.
        Reader_.SetRow(*Walked_.Cells, CurRow_);
        ReaderRow_ = CurRow_;
      }
      if (workbook::TMMUCellRef ref; Reader_.Find(CurCol_, ref)) {
        TValueStack::ReadStoredCell(Walked_.Cells, ref, Item_);
      } else {
        Item_.SetEmpty();
        // NoCell marks a position where no cell is stored, as opposed to a stored cell that reads
        // as empty.
        Item_.NoCell = 1;
      }
      return true;
    case fvkAreaList: {
      const workbook::TCellAreas* list = Walked_.Areas;
      if (!list) return Done_ = true, false;
      // Repeats until a position is found or the list runs out. Clearing Started_ after an area
      // makes the next pass open the following one, and areas with nothing in use are passed over.
      while (true) {
        if (AreaIndex_ >= list->Count()) return Done_ = true, false;
        if (!Started_) {
          if (!OpenListArea()) {
            ++AreaIndex_;
            continue;
          }
          Started_ = true;
          CurCol_ = WinCol1_;
          CurRow_ = WinRow1_;
        } else if (CurCol_ < WinCol2_) {
          ++CurCol_;
        } else if (CurRow_ < WinRow2_) {
          CurCol_ = WinCol1_;
          ++CurRow_;
        } else {
          ++AreaIndex_;
          Started_ = false;
          continue;
        }
        // Positions outside the used area are walked only in a chain: they count against the
        // formula's read bound, so that unions of whole sheets cannot walk for hours.
        if (!ClipListAreas_) ChargeArrayReads(1);
        auto* cells = static_cast<workbook::TXLSCellMMU*>(list->GetItem(AreaIndex_)->Spare);
        s.ReadCell(cells, CurCol_, CurRow_, Item_);
        // The areas of a list may lie on different sheets, so Advance takes the sheet for its row
        // and total tests from the item.
        Item_.Cells = cells;
        return true;
      }
    }
    case fvkArray: {
      const TXLSArrayItem* arr = Walked_.Array;
      if (!arr) return Done_ = true, false;
      if (!Started_) {
        Started_ = true;
        CurCol_ = 0;
        CurRow_ = 0;
      } else if (++CurCol_ >= ArrayCols_) {
        CurCol_ = 0;
        ++CurRow_;
      }
      // The column test catches an array without columns on the first step, where CurCol_ is 0 and
      // has not been compared yet. With two columns the order is (0,0), (1,0), (0,1).
      if (ArrayCols_ <= 0 || CurRow_ >= ArrayRows_) return Done_ = true, false;
      arr->GetFormulaValue(CurCol_, CurRow_, Item_);
      return true;
    }
    default: return Done_ = true, false;
  }
}

// Repeats Step until an item passes the filters. The row and nested total filters apply to cells,
// areas and area lists, but not to fvkXArea, arrays or plain values.
bool TValStackIterator::Advance() {
  while (true) {
    if (!Step()) return false;
    if ((SkipHiddenRows || SkipFilteredRows) &&
        (Walked_.Kind == fvkCell || Walked_.Kind == fvkArea || Walked_.Kind == fvkAreaList)) {
      workbook::TXLSCellMMU* cells = Walked_.Kind == fvkAreaList ? Item_.Cells : Walked_.Cells;
      // Step does not set CurRow_ or CurCol_ for a single cell, so its position comes from
      // Walked_.
      const int row = Walked_.Kind == fvkCell ? Walked_.Row1 : CurRow_;
      if (RowLeftOut(cells, row)) continue;
    }
    if (SkipNestedTotals && Item_.ValueType != fvtEmpty &&
        (Walked_.Kind == fvkCell || Walked_.Kind == fvkArea || Walked_.Kind == fvkAreaList)) {
      workbook::TXLSCellMMU* cells = Walked_.Kind == fvkAreaList ? Item_.Cells : Walked_.Cells;
      const bool single = Walked_.Kind == fvkCell;
      if (cells && CallsNestedTotal(*cells, single ? Walked_.Col1 : CurCol_, single ? Walked_.Row1 : CurRow_)) continue;
    }
    if (Item_.ValueType == fvtError && Item_.Kind <= fvkCell) {
      if (SkipErrors) continue;
      // This call still returns True with the error as the current item; the next Step sees Done_
      // and ends the walk.
      if (StopAtError_) Done_ = true;  // the error is still the current item
    }
    return true;
  }
}

// Moves the whole chain by one item and gives False as soon as one member has ended. The other
// members are advanced even after one fails, but not when the head itself has ended.
bool TValStackIterator::Next() {
  if (!Advance()) return false;
  bool all = true;
  for (TValStackIterator* it = Next_.get(); it; it = it->Next_.get())
    if (!it->Advance()) all = false;
  return all;
}

bool TValStackIterator::AllNumbers() const {
  for (const TValStackIterator* it = this; it; it = it->Next_.get())
    if (it->Item_.ValueType != fvtFloat) return false;
  return true;
}

// Text and booleans qualify along with numbers; an empty item or an error in any member rejects
// the position.
bool TValStackIterator::AllValuesA() const {
  for (const TValStackIterator* it = this; it; it = it->Next_.get()) {
    const auto t = it->Item_.ValueType;
    if (t != fvtFloat && t != fvtBoolean && t != fvtString) return false;
  }
  return true;
}

// The head may hold anything but empty, even text or an error, while the chained members must hold
// numbers.
bool TValStackIterator::FirstNonEmpty() const {
  if (Item_.ValueType == fvtEmpty) return false;
  for (const TValStackIterator* it = Next_.get(); it; it = it->Next_.get())
    if (it->Item_.ValueType != fvtFloat) return false;
  return true;
}

// Positions where a member is not a number are passed over. With StopAtError an error ends the
// walk and stays in its iterator's Item_, so after False a caller can use FindError to tell an
// error from a normal end.
bool TValStackIterator::NextNumber() {
  while (Next())
    if (AllNumbers()) return true;
  return false;
}

bool TValStackIterator::NextNumberA() {
  while (Next())
    if (AllValuesA()) return true;
  return false;
}

bool TValStackIterator::NextNonEmpty() {
  while (Next())
    if (FirstNonEmpty()) return true;
  return false;
}

// The first error in chain order wins; Code is left unchanged when there is none.
bool TValStackIterator::FindError(std::uint8_t& Code) const {
  for (const TValStackIterator* it = this; it; it = it->Next_.get())
    if (it->Item_.ValueType == fvtError) {
      Code = it->Item_.BoolErr;
      return true;
    }
  return false;
}

// Reads this iterator only, not the chain. Text counts as 0, which fits the items NextNumberA lets
// through, and so does anything else that is neither a number nor a boolean.
double TValStackIterator::CurrentAsNumberA() const {
  if (Item_.ValueType == fvtFloat) return Item_.Number;
  if (Item_.ValueType == fvtBoolean) return Item_.BoolErr ? 1 : 0;
  return 0;
}

}  // namespace formula
