// The store's cursor (BeginIterate, IterNext...): a walk over the stored cells in row order, and
// the slow steps of its inline fast path.
#include "workbook/cell_store.h"

#include "workbook/cell_store_internal.h"

namespace workbook {

// =============================================================================================
// Walking

void TXLSCellMMU::BeginIterate(int FromRow) {
  IterLeft_ = 0;
  IterRow_ = FromRow - 1;
  IterLastRow_ = LastRow();
  IterHeader_ = nullptr;
  IterCol_ = -1;
  IterNextRow();
}

void TXLSCellMMU::IterInit(int Row) {
  IterLeft_ = 0;
  IterRow_ = Row;
  IterLastRow_ = LastRow();
  IterHeader_ = nullptr;
  IterCol_ = -1;
}

bool TXLSCellMMU::IterNextRow() {
  IterLeft_ = 0;
  int r = IterRow_ + 1;
  if (IterRow_ < -1) r = 0;
  IterHeader_ = nullptr;
  IterCol_ = -1;
  IterCell_.Clear();
  // The blocks are read directly: the block manager's cursor stays where lookups between the
  // steps of a walk leave it.
  while (r <= IterLastRow_) {
    const std::size_t b = static_cast<std::size_t>(r) >> 8;
    if (b >= Blocks_.size()) break;
    const TMMUBlock& block = Blocks_[b];
    const int base = static_cast<int>(b) * MMU_ROWS_PER_BLOCK;
    if (!block.Empty()) {
      for (int rib = r - base; rib < MMU_ROWS_PER_BLOCK && base + rib <= IterLastRow_; ++rib) {
        const std::int32_t off = block.RowOffsets[rib];
        if (off < 0) continue;
        std::uint8_t* v = block.Buffer + off;
        IterRow_ = base + rib;
        IterHeader_ = v + MMU_ROW_HEADER_OFFSET;
        IterVector_.Reset(v);
        IterChanges_ = BlockManager_->Changes();
        return true;
      }
    }
    r = base + MMU_ROWS_PER_BLOCK;
  }
  // Past the end: further calls find nothing either.
  IterRow_ = -1;
  IterLastRow_ = -2;
  return false;
}

bool TXLSCellMMU::IterSeekCol() {
  IterLeft_ = 0;
  if (IterRow_ < 0 || !IterHeader_) return false;
  if (IterChanges_ != BlockManager_->Changes()) {
    // The store changed under the cursor (a cell rewritten at it): the row is found again, and
    // the walk goes on behind the cursor's column.
    std::uint8_t* v = RowVector(IterRow_);
    if (!v) return false;
    IterHeader_ = v + MMU_ROW_HEADER_OFFSET;
    IterVector_.Reset(v);
    IterChanges_ = BlockManager_->Changes();
  }
  int col = IterCol_ + 1;
  if (!IterVector_.SeekNext(col)) return false;
  IterCol_ = col;
  IterCell_.TypeCode = IterVector_.CellType();
  IterCell_.Data = IterVector_.Cell();
  IterLeft_ = IterVector_.RunCellsAfter(col);
  IterTypes_ = IterVector_.MixedTypeCode(col);
  IterRunStep_ = IterVector_.RunCellSize();
  return true;
}

bool TXLSCellMMU::IterNextSlow() {
  for (;;) {
    if (IterSeekCol()) return true;
    if (!IterNextRow()) return false;
  }
}

bool TXLSCellMMU::FormulaHasResult(const TMMUCellRef& Ref) {
  return !Ref.Data || !IsFormula(Ref.TypeCode) || (Ref.Data[2] & mffNoResult) == 0;
}

std::uint8_t TXLSCellMMU::IterFormulaFlags() const {
  if (!IterCell_.Data || !IsFormula(IterCell_.TypeCode)) return 0;
  return IterCell_.Data[2];
}

double TXLSCellMMU::IterFloatOther() const {
  const int t = TypeOf(IterCell_.TypeCode);
  if (IsFormula(IterCell_.TypeCode) || !IsNumberType(t)) throw Exception("Invalid float XLate");
  return UnpackFloat(static_cast<std::uint8_t>(t), IterCell_.Data + (HasStyle(IterCell_.TypeCode) ? 2 : 0));
}

int TXLSCellMMU::IterStringIndex() const {
  const int t = TypeOf(IterCell_.TypeCode);
  if (IsFormula(IterCell_.TypeCode) || (t != mctSST16 && t != mctSST32)) throw Exception("Invalid string XLate");
  const std::uint8_t* p = IterCell_.Data + (HasStyle(IterCell_.TypeCode) ? 2 : 0);
  return t == mctSST16 ? load_le16(p) : LoadI32(p);
}

}  // namespace workbook
