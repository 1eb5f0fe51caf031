// TXLSCellMMU's whole-store parts: construction, the type-code size table, clearing, the used area
// (Dimension), the block array, and the column numbers the store keeps for long walks
// (ColumnNumbers) with the one place that patches or drops them when cells change (CellChanged).
#include "workbook/cell_store.h"

#include <algorithm>
#include <atomic>
#include <climits>

#include "workbook/cell_store_internal.h"

namespace workbook {

namespace {

constexpr int CellSizes[][2] = {
    // type, payload size without style
    {mctBlank, 0},         {mctInt8, 1},   {mctInt16, 2},       {mctInt32, 4}, {mctInt32Div100, 4},
    {mctInt32Div10000, 4}, {mctSingle, 4}, {mctDouble, 8},      {mctSST16, 2}, {mctSST32, 4},
    {mctBoolean, 1},       {mctError, 1},  {mctInt16Div100, 2}, {mctUInt8, 1},
};

}  // namespace

// =============================================================================================
// TXLSCellMMU: construction and whole-store operations

namespace {
// Each store's layout stamps start in a range of their own (2^32 changes wide).
std::atomic<std::uint64_t> NextStoreSerial{1};
}  // namespace

TXLSCellMMU::TXLSCellMMU(int SheetIndex, int /*Reserved*/, ICellStoreStrings* SST, ICellStoreFormats* Formats)
    : SheetIndex_(SheetIndex),
      SST_(SST),
      Formats_(Formats),
      BlockManager_(std::make_unique<TXLSMMUBlockManager>()),
      Formula_(std::make_unique<TXLSFormulaHelper>()) {
  for (const auto& e : CellSizes) {
    TXLSMMUVectorManager::SetCellSize(e[0], e[1]);
    // The style field adds two bytes; a blank is only ever written with it.
    TXLSMMUVectorManager::SetCellSize(e[0] | mctHasStyle, e[1] + 2);
  }
  TMMURowHeader tpl(RowTemplate_);
  tpl.SetFlags(0);
  tpl.SetStyle(0);
  tpl.SetOutlineLevel(0);
  tpl.SetHeight(300);
  TXLSMMUVectorManager::SetRowHeaderTemplate(MMU_ROW_HEADER_SIZE, RowTemplate_);
  ClearCellArea(Dimension_);
  BlockManager_->StartChangesAt(NextStoreSerial.fetch_add(1) << 32);
}

TXLSCellMMU::~TXLSCellMMU() = default;

void TXLSCellMMU::OwnLinks(std::unique_ptr<ICellStoreStrings> SST, std::unique_ptr<ICellStoreFormats> Formats) {
  OwnedSST_ = std::move(SST);
  OwnedFormats_ = std::move(Formats);
  SST_ = OwnedSST_.get();
  Formats_ = OwnedFormats_.get();
}

std::uint64_t TXLSCellMMU::LayoutStamp() const { return BlockManager_->Changes(); }

void TXLSCellMMU::Clear() {
  KeptColumns_.clear();
  BlockManager_->SetBlock(nullptr);
  BlockManager_->NoteChange();
  Blocks_.clear();
  Chunks_.Release();
  ClearCellArea(Dimension_);
  IterHeader_ = nullptr;
  IterRow_ = -1;
  IterCol_ = -1;
  IterCell_.Clear();
  IterLeft_ = 0;
}

void TXLSCellMMU::SetDimension(const TXLSCellArea& Area) {
  Dimension_ = Area;
  if (!IsValidRow(Area.Row2)) return;
  const std::size_t blocks = static_cast<std::size_t>(Area.Row2) / MMU_ROWS_PER_BLOCK + 1;
  if (blocks <= Blocks_.capacity()) return;
  // The block manager's block moves with the array.
  BlockManager_->SetBlock(nullptr);
  Blocks_.reserve(blocks);
}

std::size_t TXLSCellMMU::MemoryUsed() const {
  std::size_t n = Blocks_.capacity() * sizeof(TMMUBlock);
  // A block in a chunk has the chunk's rest as its room while it fills: its bytes count.
  for (const TMMUBlock& b : Blocks_) n += static_cast<std::size_t>(b.Borrowed ? b.UsedBytes : b.Capacity);
  for (const auto& kept : KeptColumns_) n += sizeof(TKeptColumn) + kept->Bytes();
  return n;
}

const TColumnNumbers& TXLSCellMMU::ColumnNumbers(int Col) {
  ++KeptUses_;
  // The column's place: a dropped column's buffers, else a new place, else the column used
  // longest ago.
  TKeptColumn* slot = nullptr;
  for (const auto& kept : KeptColumns_) {
    if (kept->Col == Col) {
      kept->LastUse = KeptUses_;
      return kept->Numbers;
    }
    if (!slot || kept->LastUse < slot->LastUse) slot = kept.get();
  }
  if ((!slot || slot->Col >= 0) && static_cast<int>(KeptColumns_.size()) < kMaxKeptColumns) {
    KeptColumns_.push_back(std::make_unique<TKeptColumn>());
    slot = KeptColumns_.back().get();
  }
  slot->Col = -1;
  slot->LastUse = 0;
  ++KeptWalks_;
  TColumnNumbers& numbers = slot->Numbers;
  // Sized for every row that has cells, then cut behind the column's last number or error.
  const std::size_t rows = static_cast<std::size_t>(LastRow() + 1);
  numbers.Kind.assign(rows, TColumnNumbers::None);
  numbers.Value.assign(rows, 0.0);
  std::size_t used = 0;
  ForEachCell(Col, 0, Col, XLS_MAXROW, false, [&](int, int Row, const TMMUCellRef& Ref) {
    const TCellValueKind kind = CellType(Ref);
    std::uint8_t k = TColumnNumbers::None;
    double value = 0;
    switch (kind) {
      case cvkFloat: k = TColumnNumbers::Number, value = GetFloat(Ref); break;
      case cvkFloatFormula: k = TColumnNumbers::Number, value = GetFormulaFloat(Ref); break;
      case cvkError: k = TColumnNumbers::Error, value = GetError(Ref); break;
      case cvkErrorFormula: k = TColumnNumbers::Error, value = GetFormulaError(Ref); break;
      default: return true;
    }
    const std::size_t row = static_cast<std::size_t>(Row);
    numbers.Kind[row] = k;
    numbers.Value[row] = value;
    used = row + 1;
    return true;
  });
  numbers.Kind.resize(used);
  numbers.Value.resize(used);
  slot->Col = Col;
  slot->LastUse = KeptUses_;
  // Past the bytes allowed, the columns used longest ago go with their buffers.
  std::size_t total = 0;
  for (const auto& kept : KeptColumns_) total += kept->Bytes();
  while (total > kKeptBytes && static_cast<int>(KeptColumns_.size()) > kKeptColumns) {
    auto oldest = std::min_element(KeptColumns_.begin(), KeptColumns_.end(),
                                   [](const auto& A, const auto& B) { return A->LastUse < B->LastUse; });
    total -= (*oldest)->Bytes();
    KeptColumns_.erase(oldest);
  }
  return numbers;
}

void TXLSCellMMU::PatchKeptColumn(int Col, int Row, TKeptValue Now) {
  for (const auto& kept : KeptColumns_) {
    if (kept->Col != Col) continue;
    TColumnNumbers& n = kept->Numbers;
    const std::size_t row = static_cast<std::size_t>(Row);
    if (row >= n.Kind.size()) {
      // Below the kept rows: nothing to do for a cell that holds neither a number nor an error;
      // a column that would grow is made again, within the bytes allowed.
      if (Now.Kind != TColumnNumbers::None) kept->Col = -1, kept->LastUse = 0;
      return;
    }
    n.Kind[row] = Now.Kind;
    n.Value[row] = Now.Kind == TColumnNumbers::None ? 0.0 : Now.Value;
    // Cut behind the last number or error, as a walk leaves the column.
    while (!n.Kind.empty() && n.Kind.back() == TColumnNumbers::None) {
      n.Kind.pop_back();
      n.Value.pop_back();
    }
    return;
  }
}

void TXLSCellMMU::AllCellsChanged() {
  for (const auto& kept : KeptColumns_) kept->Col = -1, kept->LastUse = 0;
}

TMMUBlock* TXLSCellMMU::EnsureBlock(int Row) {
  std::size_t b = static_cast<std::size_t>(Row) >> 8;
  if (b >= Blocks_.size()) {
    BlockManager_->SetBlock(nullptr);
    // Filling in row order (as every reader does) has finished the last block: its growth
    // reserve would otherwise stay with it, up to a quarter of its bytes.
    std::int32_t previous = 0;
    if (!Blocks_.empty()) {
      BlockManager_->NoteChange();
      TMMUBlock& last = Blocks_.back();
      if (last.Borrowed) {
        // Filled in a chunk: it keeps its bytes, and the rest goes to the next block.
        Chunks_.Keep(last.Buffer, last.UsedBytes);
        last.Capacity = last.UsedBytes;
      } else {
        last.ShrinkToFit();
      }
      previous = last.UsedBytes;
    }
    const bool next = b == Blocks_.size();
    Blocks_.resize(b + 1);
    // The block after a full one is likely filled alike: given that room at once, it is not
    // copied while it grows, and its pages are mapped in one call. It takes the room in a chunk,
    // which is made for the blocks the used area the file states still holds (a file that states
    // more than it holds costs address space, not memory: only the pages written are mapped).
    if (next && previous > 0) {
      const std::size_t want = static_cast<std::size_t>(previous) + static_cast<std::size_t>(previous) / 8;
      std::size_t expect = want;
      if (IsValidRow(Dimension_.Row2) && Dimension_.Row2 >= Row)
        expect =
            static_cast<std::size_t>(previous) * (static_cast<std::size_t>(Dimension_.Row2) / MMU_ROWS_PER_BLOCK - b) +
            want;
      TMMUBlock& block = Blocks_.back();
      std::int32_t capacity = 0;
      if (std::uint8_t* p = Chunks_.Take(want, expect, capacity)) {
        block.Buffer = p;
        block.Borrowed = true;
        block.Capacity = capacity;
      } else {
        block.ReserveEmpty(static_cast<std::int32_t>(want));
      }
    }
  }
  TMMUBlock* block = &Blocks_[b];
  if (BlockManager_->Block() != block) BlockManager_->SetBlock(block);
  return block;
}

void TXLSCellMMU::InvalidTypeCode() { throw Exception("Invalid XLate code"); }

int TXLSCellMMU::LastRow() const {
  for (std::size_t b = Blocks_.size(); b-- > 0;) {
    const TMMUBlock& block = Blocks_[b];
    if (block.Empty()) continue;
    for (int r = MMU_ROWS_PER_BLOCK - 1; r >= 0; --r)
      if (block.RowOffsets[r] >= 0) return static_cast<int>(b) * MMU_ROWS_PER_BLOCK + r;
  }
  return -1;
}

void TXLSCellMMU::CalcDimension() {
  ClearCellArea(Dimension_);
  int r1 = INT_MAX, r2 = -2147483646, c1 = INT_MAX, c2 = -2147483646;
  bool any = false;
  for (std::size_t b = 0; b < Blocks_.size(); ++b) {
    if (Blocks_[b].Empty()) continue;
    any = true;
    BlockManager_->SetBlock(&Blocks_[b]);
    int fr, lr, fc, lc;
    BlockManager_->GetUsedArea(fr, lr, fc, lc);
    const int base = static_cast<int>(b) * MMU_ROWS_PER_BLOCK;
    r1 = std::min(r1, fr + base);
    r2 = std::max(r2, lr + base);
    c1 = std::min(c1, fc);
    c2 = std::max(c2, lc);
  }
  if (!any) return;
  if (c1 > 16384 || c2 > 16384 || r1 > 1048576 || r2 > 1048576 || c1 < 0 || c2 < 0 || r1 < 0 || r2 < 0) {
    Dimension_ = TXLSCellArea{0, 0, 0, 0};
    return;
  }
  Dimension_.Row1 = r1;
  Dimension_.Row2 = r2;
  Dimension_.Col1 = c1;
  Dimension_.Col2 = c2;
}

}  // namespace workbook
