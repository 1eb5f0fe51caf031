// The byte layer's classes (cell_store_blocks.h): blocks of 256 rows, row vectors and their
// iterator, rebuilding and encoding vectors, and the manager that edits them.
#include "workbook/cell_store_blocks.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>

#include "core/byte_io.h"
#include "core/memory.h"
#include "workbook/exceptions.h"

namespace workbook {

using core::load_le16;
using core::load_le32;
using core::store_le16;
using core::store_le32;

// Payload bytes per type code, zero until SetCellSize fills an entry. Runs store type codes but no
// sizes, so changing an entry later makes vectors already encoded with that code unreadable.
int TXLSMMUVectorManager::SizeTable_[256] = {};
// Starting bytes of the row header in each new vector, zero until SetRowHeaderTemplate is called.
std::uint8_t TXLSMMUVectorManager::RowHeaderTemplate_[MMU_ROW_HEADER_SIZE] = {};

namespace {

// One more than the last used column, empty columns included: cells in columns 2 and 5 alone give
// 6.
int VecColCount(const std::uint8_t* V) { return load_le16(V); }
// Offset, counted from the vector's start, of the run holding the last cell. Appends and the size
// calculation use it to reach the end without walking all runs.
int VecLastRun(const std::uint8_t* V) { return static_cast<std::int32_t>(load_le32(V + 2)); }

// The size is not stored: it is the last run's offset plus that run's length. This holds because a
// vector with cells ends in a cell run, never in skip bytes.
int VecSize(const std::uint8_t* V) {
  // Here the last run offset points just behind the header, where no run byte exists to be read.
  if (VecColCount(V) == 0) return MMU_VECTOR_HEADER;
  int last = VecLastRun(V);
  return last + MMURunBytes(V + last);
}

// Columns covered by the leading skip bytes, -1 for a vector without cells.
int VecFirstUsedCol(const std::uint8_t* V) {
  if (VecColCount(V) == 0) return -1;
  int col = 0;
  // A skip byte has its high bit set and the number of empty columns in the low seven. The loop
  // needs no bound, since a cell run must follow the skips.
  const std::uint8_t* p = V + MMU_VECTOR_HEADER;
  while (*p & 0x80) col += *p++ & 0x7F;
  return col;
}

}  // namespace

// Length of one run including its header. A mixed run of three cells with payloads of 1, 2 and 8
// bytes takes 2 + 3 + 11 = 16.
int MMURunBytes(const std::uint8_t* Run) {
  const std::uint8_t b = Run[0];
  // A skip is a single byte, so this test must come before the type is read: the next byte already
  // belongs to another run.
  if (b & 0x80) return 1;
  const std::uint8_t type = Run[1];
  // A run of variable length holds one cell: count, type, a two-byte length, then that many bytes.
  // The type table has no part in its size.
  if (type & MMU_VAR_FLAG) return load_le16(Run + 2) + 4;
  if (type != MMU_MIXED) return b * TXLSMMUVectorManager::CellSize(type) + 2;
  int size = 2 + b;
  for (int i = 0; i < b; ++i) size += TXLSMMUVectorManager::CellSize(Run[2 + i]);
  return size;
}

// ---------------------------------------------------------------------------------------------
// TMMUBlock

TMMUBlock::TMMUBlock() { std::fill(std::begin(RowOffsets), std::end(RowOffsets), -1); }

// Borrowed memory lies inside a chunk of TMMUChunks, which frees it as a whole. Freeing it here
// would hand free() a pointer into the middle of an allocation.
TMMUBlock::~TMMUBlock() {
  if (!Borrowed) std::free(Buffer);
}

TMMUBlock::TMMUBlock(TMMUBlock&& Other) noexcept
    : UsedBytes(Other.UsedBytes), Capacity(Other.Capacity), Buffer(Other.Buffer), Borrowed(Other.Borrowed) {
  std::copy(std::begin(Other.RowOffsets), std::end(Other.RowOffsets), RowOffsets);
  // Ownership has passed on, so the pointer is cleared before Reset, which would otherwise free
  // the buffer just taken.
  Other.Buffer = nullptr;
  Other.Reset();
}

// Frees its own heap buffer before taking the other's, hence the test for self-assignment. The
// source is left empty and can be filled again.
TMMUBlock& TMMUBlock::operator=(TMMUBlock&& Other) noexcept {
  if (this != &Other) {
    if (!Borrowed) std::free(Buffer);
    UsedBytes = Other.UsedBytes;
    Capacity = Other.Capacity;
    Buffer = Other.Buffer;
    Borrowed = Other.Borrowed;
    std::copy(std::begin(Other.RowOffsets), std::end(Other.RowOffsets), RowOffsets);
    Other.Buffer = nullptr;
    Other.Reset();
  }
  return *this;
}

// Returns the block to its empty state; a row offset of -1 means that the row has no vector.
void TMMUBlock::Reset() {
  if (!Borrowed) std::free(Buffer);
  Buffer = nullptr;
  Borrowed = false;
  UsedBytes = 0;
  Capacity = 0;
  std::fill(std::begin(RowOffsets), std::end(RowOffsets), -1);
}

void TMMUBlock::ShrinkToFit() {
  // A borrowed buffer cannot be passed to realloc, and an empty block is left alone rather than
  // reallocated to zero bytes.
  if (!Buffer || UsedBytes == 0 || Capacity == UsedBytes || Borrowed) return;
  // The buffer may move, so pointers into the block taken before this call are void. If realloc
  // fails, the old buffer and capacity stay valid.
  if (void* p = std::realloc(Buffer, static_cast<std::size_t>(UsedBytes))) {
    Buffer = static_cast<std::uint8_t*>(p);
    Capacity = UsedBytes;
  }
}

// Gives a block without a buffer its first room. UsedBytes stays 0, and a failed allocation is not
// reported: the block just has no reserve and Reserve allocates when a row arrives.
void TMMUBlock::ReserveEmpty(std::int32_t Bytes) {
  if (Buffer || Bytes <= 0) return;
  if (void* p = std::malloc(static_cast<std::size_t>(Bytes))) {
    Buffer = static_cast<std::uint8_t*>(p);
    Capacity = Bytes;
    // A reader fills the block at once: its pages are mapped in one call, not faulted one by one.
    core::prefault_for_writing(p, static_cast<std::size_t>(Bytes));
  }
}

// ---------------------------------------------------------------------------------------------
// TMMUChunks

std::uint8_t* TMMUChunks::Take(std::size_t Want, std::size_t Expect, std::int32_t& Capacity) {
  constexpr std::size_t kAlign = 8;
  // A room not kept may still be in use up to its chunk's end.
  if (Open_ && !Chunks_.empty()) Chunks_.back().Used = Chunks_.back().Size;
  // One room at most is open at a time. Taking the next without Keep has just marked the whole
  // chunk as used, so the request goes to a new chunk.
  Open_ = nullptr;
  if (!Chunks_.empty()) {
    TChunk& c = Chunks_.back();
    // Rounds up to the next multiple of 8: 13 used bytes give a start at 16.
    const std::size_t at = (c.Used + kAlign - 1) & ~(kAlign - 1);
    if (at <= c.Size && c.Size - at >= Want) {
      // Used is set to the room's start for now; Keep moves it to the real end once the filled
      // size is known.
      c.Used = at;
      // The caller gets the whole rest of the chunk, not just Want bytes, so a block can outgrow
      // its estimate without moving. The value is clipped to what a block's 32-bit capacity can
      // hold.
      Capacity = static_cast<std::int32_t>(std::min<std::size_t>(c.Size - at, INT32_MAX));
      core::prefault_for_writing(c.Data + at, Want);
      Open_ = c.Data + at;
      return c.Data + at;
    }
  }
  // Each chunk at least twice the one before: a sheet longer than expected takes few, each of
  // which costs up to a huge page of address space for its alignment.
  std::size_t size = std::max({Expect, Want, Chunks_.empty() ? kHugePage : 2 * Chunks_.back().Size});
  // Rounded up to whole huge pages, as aligned_alloc expects a multiple of the alignment, then
  // limited to kMaxChunk. A request above that limit gets null, and the caller has to find its
  // memory elsewhere.
  size = std::min((size + kHugePage - 1) / kHugePage * kHugePage, kMaxChunk);
  if (size < Want) return nullptr;
  void* p = std::aligned_alloc(kHugePage, size);
  if (!p) return nullptr;
  // The list itself may fail to grow. The new memory is then freed, and the caller sees the same
  // null as for a failed allocation.
  try {
    Chunks_.push_back({static_cast<std::uint8_t*>(p), size, 0});
  } catch (...) {
    std::free(p);
    return nullptr;
  }
  core::advise_huge_pages(p, size);
  Capacity = static_cast<std::int32_t>(std::min<std::size_t>(size, INT32_MAX));
  core::prefault_for_writing(p, Want);
  Open_ = static_cast<std::uint8_t*>(p);
  return static_cast<std::uint8_t*>(p);
}

// Closes the open room at its filled size and gives the rest back for the next Take. A room at
// offset 16 with 20 bytes used sets Used to 36, and the next one starts at 40. A pointer other
// than the open room's start is ignored.
void TMMUChunks::Keep(const std::uint8_t* Start, std::int32_t Used) {
  if (!Start || Start != Open_) return;
  Open_ = nullptr;
  TChunk& c = Chunks_.back();
  c.Used = static_cast<std::size_t>(Start - c.Data) + static_cast<std::size_t>(Used);
}

// Blocks that borrowed their buffers from these chunks are left with dangling pointers and must
// not be read afterwards.
void TMMUChunks::Release() {
  for (const TChunk& c : Chunks_) std::free(c.Data);
  Chunks_.clear();
  Open_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// TXLSMMUVectorIterator

void TXLSMMUVectorIterator::Reset(std::uint8_t* Vector) {
  Vector_ = Vector;
  ColCount_ = Vector ? VecColCount(Vector) : 0;
  RunPos_ = MMU_VECTOR_HEADER;
  FirstCol_ = 0;
  RunCount_ = 0;
  IsSkip_ = false;
  RunType_ = 0;
  CellType_ = 0;
  Cell_ = nullptr;
  MixIndex_ = 0;
  MixOffset_ = 0;
  // A vector without columns has no run behind its header, so nothing may be read from it.
  if (ColCount_ > 0) ReadRun();
}

// Decodes the run at RunPos_; the caller has set RunPos_ and FirstCol_. For a skip RunCellSize_
// keeps its old value, which is why IsSkip_ is tested before any use of it.
void TXLSMMUVectorIterator::ReadRun() {
  std::uint8_t b = Vector_[RunPos_];
  if (b & 0x80) {
    IsSkip_ = true;
    RunCount_ = b & 0x7F;
    RunType_ = 0;
  } else {
    IsSkip_ = false;
    RunCount_ = b;
    RunType_ = Vector_[RunPos_ + 1];
    RunCellSize_ = TXLSMMUVectorManager::CellSize(RunType_);
    MixIndex_ = 0;
    // Offset from the run's start to the payload of cell MixIndex_. The first payload lies behind
    // the count, the type and one code per cell.
    MixOffset_ = 2 + b;
  }
}

// Moves to the following run and reads it without checking for the vector's end. It may be called
// only while a column right of the current run exists, which Seek ensures by comparing Col with
// ColCount_ first.
void TXLSMMUVectorIterator::Advance() {
  if (IsSkip_) {
    RunPos_ += 1;
  } else if (RunType_ == MMU_MIXED) {
    // The payloads met so far are summed already.
    const std::uint8_t* types = Vector_ + RunPos_ + 2;
    for (; MixIndex_ < RunCount_; ++MixIndex_) MixOffset_ += TXLSMMUVectorManager::CellSize(types[MixIndex_]);
    RunPos_ += MixOffset_;
  } else if (RunType_ & MMU_VAR_FLAG) {
    // Two header bytes, two length bytes and the content.
    RunPos_ += load_le16(Vector_ + RunPos_ + 2) + 4;
  } else {
    RunPos_ += RunCount_ * RunCellSize_ + 2;
  }
  FirstCol_ += RunCount_;
  ReadRun();
}

// Finds the cell in column Col. In an empty stretch it returns false and moves Col to the
// stretch's last column: with columns 5 to 9 empty, asking for 6 leaves 9, so SeekNext passes the
// gap in one step. A column outside the vector leaves Col unchanged.
bool TXLSMMUVectorIterator::Seek(int& Col) {
  if (!Vector_ || Col < 0 || Col >= ColCount_) return false;
  // Runs can be walked forwards only, so a column left of the current run starts again at the
  // first one.
  if (Col < FirstCol_) Reset(Vector_);
  while (!RunContains(Col)) Advance();
  if (IsSkip_) {
    Col = FirstCol_ + RunCount_ - 1;
    return false;
  }
  std::uint8_t* run = Vector_ + RunPos_;
  if (RunType_ & MMU_VAR_FLAG) {
    // For a cell of variable length this points at its two-byte length, with the content behind
    // it.
    Cell_ = run + 2;
    CellType_ = RunType_;
  } else if (RunType_ == MMU_MIXED) {
    const int k = Col - FirstCol_;
    // The summed offset serves cells from MixIndex_ rightwards. Going back within the run starts
    // the sum again, while reading left to right adds each payload size just once.
    if (k < MixIndex_) {
      MixIndex_ = 0;
      MixOffset_ = 2 + RunCount_;
    }
    for (; MixIndex_ < k; ++MixIndex_) MixOffset_ += TXLSMMUVectorManager::CellSize(run[2 + MixIndex_]);
    Cell_ = run + MixOffset_;
    CellType_ = run[2 + k];
  } else {
    Cell_ = run + 2 + (Col - FirstCol_) * RunCellSize_;
    CellType_ = RunType_;
  }
  return true;
}

// Finds the first cell at or right of Col, so a caller going on from a hit must add one to Col
// first. A negative Col starts at column 0.
bool TXLSMMUVectorIterator::SeekNext(int& Col) {
  if (Col < 0) Col = 0;
  while (Col < ColCount_) {
    if (Seek(Col)) return true;
    ++Col;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// TXLSMMURebuildVector

int TXLSMMURebuildVector::AddEntry(std::uint8_t TypeCode, int PayloadSize) {
  // An entry is its type code followed by its payload. Its offset is handed out rather than a
  // pointer, because later entries can move the buffer.
  int off = static_cast<int>(Buffer_.size());
  Buffer_.resize(Buffer_.size() + 1 + static_cast<std::size_t>(PayloadSize));
  Buffer_[static_cast<std::size_t>(off)] = TypeCode;
  return off;
}

// Decodes a vector into one entry per column, copying the payloads, so the original bytes may be
// moved or overwritten while the new vector is written.
void TXLSMMURebuildVector::Create(const std::uint8_t* Vector) {
  Buffer_.clear();
  Offsets_.clear();
  WrittenSize_ = 0;
  int cc = VecColCount(Vector);
  int pos = MMU_VECTOR_HEADER;
  int col = 0;
  while (col < cc) {
    std::uint8_t b = Vector[pos];
    if (b & 0x80) {
      int n = b & 0x7F;
      // An offset of -1 marks a column without a cell.
      Offsets_.insert(Offsets_.end(), static_cast<std::size_t>(n), -1);
      col += n;
      ++pos;
      continue;
    }
    std::uint8_t type = Vector[pos + 1];
    if (type == MMU_MIXED) {
      // Codes and payloads are separate lists in a mixed run: the code index and this payload
      // position advance side by side, and the final payload position is where the next run
      // begins.
      int payload = pos + 2 + b;
      for (int i = 0; i < b; ++i) {
        const std::uint8_t code = Vector[pos + 2 + i];
        const int size = TXLSMMUVectorManager::CellSize(code);
        const int off = AddEntry(code, size);
        if (size > 0)
          std::memcpy(&Buffer_[static_cast<std::size_t>(off) + 1], Vector + payload, static_cast<std::size_t>(size));
        Offsets_.push_back(off);
        payload += size;
      }
      col += b;
      pos = payload;
      continue;
    }
    if (type & MMU_VAR_FLAG) {
      int len = load_le16(Vector + pos + 2);
      // The two length bytes are kept as the start of the payload, so Encode can copy both in one
      // piece.
      int off = AddEntry(type, len + 2);
      std::memcpy(&Buffer_[static_cast<std::size_t>(off) + 1], Vector + pos + 2, static_cast<std::size_t>(len) + 2);
      Offsets_.push_back(off);
      ++col;
      pos += len + 4;
    } else {
      int size = TXLSMMUVectorManager::CellSize(type);
      for (int i = 0; i < b; ++i) {
        int off = AddEntry(type, size);
        if (size > 0)
          std::memcpy(&Buffer_[static_cast<std::size_t>(off) + 1], Vector + pos + 2 + i * size,
                      static_cast<std::size_t>(size));
        Offsets_.push_back(off);
      }
      col += b;
      pos += 2 + b * size;
    }
  }
}

// Adds a new entry and points the column at it; a replaced entry's bytes stay unused in Buffer_
// until the next Create. The payload starts as zeros, and the returned pointer holds until another
// entry is added.
std::uint8_t* TXLSMMURebuildVector::SetEntry(int Col, std::uint8_t TypeCode) {
  // Columns between the old end and Col become empty ones.
  if (Col >= EntryCount()) Offsets_.resize(static_cast<std::size_t>(Col) + 1, -1);
  int off = AddEntry(TypeCode, TXLSMMUVectorManager::CellSize(TypeCode));
  Offsets_[static_cast<std::size_t>(Col)] = off;
  return &Buffer_[static_cast<std::size_t>(off) + 1];
}

// Like SetEntry, but the entry starts with its two-byte length, and the returned pointer addresses
// that length.
std::uint8_t* TXLSMMURebuildVector::SetVarEntry(int Col, std::uint8_t TypeCode, int Size) {
  if (Col >= EntryCount()) Offsets_.resize(static_cast<std::size_t>(Col) + 1, -1);
  int off = AddEntry(static_cast<std::uint8_t>(TypeCode | MMU_VAR_FLAG), Size + 2);
  store_le16(&Buffer_[static_cast<std::size_t>(off) + 1], static_cast<std::uint16_t>(Size));
  Offsets_[static_cast<std::size_t>(Col)] = off;
  return &Buffer_[static_cast<std::size_t>(off) + 1];
}

// Returns false when the column holds no cell. With cells in columns 0 and 5, deleting 0 leaves
// six entries, deleting 5 leaves one.
bool TXLSMMURebuildVector::DeleteEntry(int Col) {
  if (Col < 0 || Col >= EntryCount() || Offsets_[static_cast<std::size_t>(Col)] < 0) return false;
  Offsets_[static_cast<std::size_t>(Col)] = -1;
  // Empty columns at the end are dropped too, so the encoded vector ends in a cell run, as VecSize
  // and the iterator require.
  if (Col == EntryCount() - 1)
    while (!Offsets_.empty() && Offsets_.back() < 0) Offsets_.pop_back();
  return true;
}

bool TXLSMMURebuildVector::HasStoredEntry() const {
  for (std::int32_t o : Offsets_)
    if (o >= 0) return true;
  return false;
}

// Runs the encoder without a target. Since WriteTo goes through the same code, the size found here
// is the size written there.
int TXLSMMURebuildVector::CalcSize() const { return Encode(nullptr, -1, nullptr); }

// Vector must have room for CalcSize bytes. Returns where column Col's payload now lies, or null
// if that column holds no cell.
std::uint8_t* TXLSMMURebuildVector::WriteTo(std::uint8_t* Vector, int Col) {
  std::uint8_t* cell = nullptr;
  WrittenSize_ = Encode(Vector, Col, &cell);
  return cell;
}

// Walks the columns and writes skips, cells of variable length and stretches of fixed cells. With
// a null Vector it only counts, and Cell is not touched. The row header bytes are left as they
// are, so a rebuilt row keeps its header.
int TXLSMMURebuildVector::Encode(std::uint8_t* Vector, int Col, std::uint8_t** Cell) const {
  int q = MMU_VECTOR_HEADER;
  int lastRun = MMU_VECTOR_HEADER;
  const int n = EntryCount();
  auto stored = [&](int I) { return Offsets_[static_cast<std::size_t>(I)] >= 0; };
  int i = 0;
  while (i < n) {
    if (!stored(i)) {
      int j = i;
      while (j < n && !stored(j)) ++j;
      if (Vector) TXLSMMUVectorManager::WriteSkip(Vector + q, j - i);
      q += TXLSMMUVectorManager::SkipByteCount(j - i);
      i = j;
      continue;
    }
    const std::uint8_t* e = &Buffer_[static_cast<std::size_t>(Offsets_[static_cast<std::size_t>(i)])];
    if (e[0] & MMU_VAR_FLAG) {
      const int len = load_le16(e + 1);
      lastRun = q;
      if (Vector) {
        TXLSMMUVectorManager::SetRunHeader(Vector + q, 1, e[0]);
        std::memcpy(Vector + q + 2, e + 1, static_cast<std::size_t>(len) + 2);
        if (i == Col) *Cell = Vector + q + 2;
      }
      q += len + 4;
      ++i;
      continue;
    }
    // Neighbouring fixed cells are collected first, because the choice between typed and mixed
    // runs depends on the whole stretch.
    int j = i;
    while (j < n && stored(j) && !(EntryCode(j) & MMU_VAR_FLAG)) ++j;
    q = EncodeFixed(Vector, q, i, j, Col, Cell, lastRun);
    i = j;
  }
  if (Vector) {
    store_le16(Vector, static_cast<std::uint16_t>(n));
    store_le32(Vector + 2, static_cast<std::uint32_t>(lastRun));
  }
  return q;
}

// Encodes the fixed cells First to Last-1 and returns the position behind them. Sequences of at
// least MMU_TYPED_FROM like cells become typed runs; the shorter ones between them are grouped by
// whichever form takes fewer bytes.
int TXLSMMURebuildVector::EncodeFixed(std::uint8_t* Vector, int Pos, int First, int Last, int Col, std::uint8_t** Cell,
                                      int& LastRun) const {
  auto payload = [&](int I) { return &Buffer_[static_cast<std::size_t>(Offsets_[static_cast<std::size_t>(I)]) + 1]; };
  auto sameUntil = [&](int I) {
    int j = I + 1;
    while (j < Last && EntryCode(j) == EntryCode(I)) ++j;
    return j;
  };
  // Cells A..B-1 of one code as typed runs of at most 127.
  auto typed = [&](int A, int B) {
    const std::uint8_t code = EntryCode(A);
    const int size = TXLSMMUVectorManager::CellSize(code);
    while (A < B) {
      // Longer sequences are split: 300 like cells become runs of 127, 127 and 46, with LastRun
      // left on the last.
      const int k = std::min(B - A, MMU_MAX_RUN);
      LastRun = Pos;
      if (Vector) {
        std::uint8_t* p = TXLSMMUVectorManager::SetRunHeader(Vector + Pos, k, code);
        for (int c = A; c < A + k; ++c, p += size) {
          if (size > 0) std::memcpy(p, payload(c), static_cast<std::size_t>(size));
          if (c == Col) *Cell = p;
        }
      }
      Pos += 2 + k * size;
      A += k;
    }
  };
  // Cells A..B-1 (at most 127) as one mixed run.
  auto mixed = [&](int A, int B) {
    LastRun = Pos;
    const int k = B - A;
    // Payloads begin behind the k type codes, so codes and payloads are written at two positions
    // in the same pass.
    int q = Pos + 2 + k;
    if (Vector) {
      Vector[Pos] = static_cast<std::uint8_t>(k);
      Vector[Pos + 1] = MMU_MIXED;
    }
    for (int c = A; c < B; ++c) {
      const std::uint8_t code = EntryCode(c);
      const int size = TXLSMMUVectorManager::CellSize(code);
      if (Vector) {
        Vector[Pos + 2 + (c - A)] = code;
        if (size > 0) std::memcpy(Vector + q, payload(c), static_cast<std::size_t>(size));
        if (c == Col) *Cell = Vector + q;
      }
      q += size;
    }
    Pos = q;
  };

  int i = First;
  while (i < Last) {
    int j = sameUntil(i);
    if (j - i >= MMU_TYPED_FROM) {
      typed(i, j);
      i = j;
      continue;
    }
    // A stretch of short sequences of like cells, up to the next long one.
    int g = j;
    while (g < Last) {
      const int h = sameUntil(g);
      if (h - g >= MMU_TYPED_FROM) break;
      g = h;
    }
    // In chunks of at most 127 cells: one mixed run costs 2 bytes and one per cell, typed runs 2
    // bytes per sequence; a tie goes to the mixed run, which later appends extend more cheaply.
    for (int a = i; a < g;) {
      const int b = std::min(g, a + MMU_MAX_RUN);
      int sequences = 0;
      // Counts the sequences of like cells, cutting the last at the chunk's end.
      for (int c = a; c < b; c = std::min(sameUntil(c), b)) ++sequences;
      // Codes A B C give three sequences in three cells: 2 + 3 = 5 bytes mixed against 6 typed, so
      // one mixed run. A A B B, when pairs are too short for a typed run of their own, gives 6
      // against 4 and stays typed.
      if (sequences > 1 && 2 + (b - a) <= 2 * sequences) {
        mixed(a, b);
      } else {
        for (int c = a; c < b;) {
          const int e = std::min(sameUntil(c), b);
          typed(c, e);
          c = e;
        }
      }
      a = b;
    }
    i = g;
  }
  return Pos;
}

// ---------------------------------------------------------------------------------------------
// TXLSMMUVectorManager

void TXLSMMUVectorManager::SetCellSize(int TypeCode, int Size) {
  if (TypeCode < 0 || TypeCode > 255) throw Exception("Index out of range");
  SizeTable_[TypeCode] = Size;
}

void TXLSMMUVectorManager::SetRowHeaderTemplate(int Size, const std::uint8_t* Template) {
  // Cleared first, so a template shorter than the header leaves zeros behind it; a longer one is
  // cut off.
  std::memset(RowHeaderTemplate_, 0, sizeof RowHeaderTemplate_);
  std::memcpy(RowHeaderTemplate_, Template,
              static_cast<std::size_t>(std::min(Size, static_cast<int>(MMU_ROW_HEADER_SIZE))));
}

void TXLSMMUVectorManager::SetVector(std::uint8_t* Vector) {
  // An unchanged pointer keeps the cursor and the known size, which makes repeated reads in one
  // row cheap. Code that changes bytes in place must therefore call Changed or Repoint.
  if (Vector == Vector_) return;
  Repoint(Vector);
}

void TXLSMMUVectorManager::Repoint(std::uint8_t* Vector) {
  // The bytes may not form a vector yet (a new one is being written): the cursor is reset on
  // its next use.
  Vector_ = Vector;
  Dirty_ = true;
  SizeKnown_ = false;
}

int TXLSMMUVectorManager::ColCount() const { return Vector_ ? VecColCount(Vector_) : 0; }
int TXLSMMUVectorManager::FirstUsedCol() const { return Vector_ ? VecFirstUsedCol(Vector_) : -1; }
int TXLSMMUVectorManager::VectorSize() const {
  // Kept from the last change this manager made: a mixed last run is summed cell by cell.
  if (!SizeKnown_) {
    Size_ = VecSize(Vector_);
    SizeKnown_ = true;
  }
  return Size_;
}
int TXLSMMUVectorManager::LastRun() const { return VecLastRun(Vector_); }
int TXLSMMUVectorManager::RunSize(int Run) const { return MMURunBytes(Vector_ + Run); }

// Records the size and voids the cursor after an edit. It has to follow the resizing, because
// Splice calls Repoint, which forgets the size, while the quick path of InsertBytes leaves both
// cursor and size outdated.
void TXLSMMUVectorManager::Changed(int NewSize) {
  Owner_->NoteChange();
  Dirty_ = true;
  Size_ = NewSize;
  SizeKnown_ = true;
}

// Writes N empty columns, 127 per full byte: 300 becomes 0xFF 0xFF 0xAE, that is 127 + 127 + 46.
// Nothing is written for 0.
std::uint8_t* TXLSMMUVectorManager::WriteSkip(std::uint8_t* Buf, int N) {
  for (int i = 0; i < N / MMU_MAX_RUN; ++i) *Buf++ = 0xFF;
  if (N % MMU_MAX_RUN) *Buf++ = static_cast<std::uint8_t>(0x80 + N % MMU_MAX_RUN);
  return Buf;
}

std::uint8_t* TXLSMMUVectorManager::SetRunHeader(std::uint8_t* Run, int Count, std::uint8_t TypeCode) {
  Run[0] = static_cast<std::uint8_t>(Count);
  Run[1] = TypeCode;
  return Run + 2;
}

// Returns the place for the payload, which the caller must fill. If a cell of the same code stood
// there, the old payload is still in it.
std::uint8_t* TXLSMMUVectorManager::InsertCell(int Col, std::uint8_t TypeCode) {
  return InsertAny(Col, TypeCode, 0, false);
}

// Size counts the content alone. The returned pointer addresses the two-byte length already
// written, so the content starts two bytes further on.
std::uint8_t* TXLSMMUVectorManager::InsertVarCell(int Col, std::uint8_t TypeCode, int Size) {
  return InsertAny(Col, static_cast<std::uint8_t>(TypeCode | MMU_VAR_FLAG), Size, true);
}

// Places a cell by the cheapest way that applies: first cell of the row, append at the end,
// replace in place, or decode and encode the whole row. Each way that changes the layout ends in
// Changed.
std::uint8_t* TXLSMMUVectorManager::InsertAny(int Col, std::uint8_t Code, int VarSize, bool Var) {
  const int cellBytes = Var ? VarSize + 2 : CellSize(Code);
  // Works from an offset and reads Vector_ when called, since making room may have moved the
  // block.
  auto finishRun = [&](int RunPos) {
    std::uint8_t* run = Vector_ + RunPos;
    SetRunHeader(run, 1, Code);
    if (Var) store_le16(run + 2, static_cast<std::uint16_t>(VarSize));
    return run + 2;
  };

  // A row without cells: the first run, behind the skip bytes for the columns before it.
  if (!Vector_ || ColCount() == 0) {
    int skip = Col > 0 ? SkipByteCount(Col) : 0;
    int total = MMU_VECTOR_HEADER + skip + 2 + cellBytes;
    if (!Vector_) {
      Owner_->AllocAtEnd(total);
    } else {
      // The row has its header already, so only the room behind it is added and the header's
      // content survives.
      Owner_->ResizeRowVector(MMU_VECTOR_HEADER, total);
    }
    int run = static_cast<int>(WriteSkip(Vector_ + MMU_VECTOR_HEADER, Col) - Vector_);
    store_le16(Vector_, static_cast<std::uint16_t>(Col + 1));
    store_le32(Vector_ + 2, static_cast<std::uint32_t>(run));
    std::uint8_t* p = finishRun(run);
    Changed(total);
    return p;
  }

  const int cc = ColCount();
  if (Col >= cc) {
    // Only a fixed cell directly behind the last one can join the last run; a gap or a variable
    // length needs a run of its own.
    if (Col == cc && !Var)
      if (std::uint8_t* p = AppendToLastRun(Col, Code)) return p;
    // Read before the header changes, since the size is derived from the last run it names.
    const int end = VectorSize();
    const int gap = Col - cc;
    const int skip = SkipByteCount(gap);
    Owner_->InsertBytes(end, skip + 2 + cellBytes);
    WriteSkip(Vector_ + end, gap);
    // Column 12 in a row of 10 columns has a gap of 2: one skip byte 0x82, then the new run, and
    // the column count becomes 13.
    store_le16(Vector_, static_cast<std::uint16_t>(Col + 1));
    store_le32(Vector_ + 2, static_cast<std::uint32_t>(end + skip));
    std::uint8_t* p = finishRun(end + skip);
    Changed(end + skip + 2 + cellBytes);
    return p;
  }

  // Inside the row. A cell of the same code and size is replaced where it stands: re-encoding
  // the row would give the same bytes.
  std::uint8_t existing = 0;
  if (std::uint8_t* p = FindCell(Col, existing)) {
    if (existing == Code && (!Var || load_le16(p) == VarSize)) return p;
  }
  Rebuild_.Create(Vector_);
  if (Var) Rebuild_.SetVarEntry(Col, Code, VarSize);
  else Rebuild_.SetEntry(Col, Code);
  // The size is needed first, because room must exist before writing. Rebuild_ holds copies, so
  // the resizing may shift the row's bytes freely.
  const int newSize = Rebuild_.CalcSize();
  Owner_->ResizeRowVector(VectorSize(), newSize);
  std::uint8_t* p = Rebuild_.WriteTo(Vector_, Col);
  Changed(newSize);
  if (Rebuild_.WrittenSize() != newSize) throw Exception("Rebuild ex mem error");
  return p;
}

// Tries to add the cell to the last run and returns null, with nothing changed, when a new run has
// to be started.
std::uint8_t* TXLSMMUVectorManager::AppendToLastRun(int Col, std::uint8_t Code) {
  const int last = LastRun();
  const int count = Vector_[last];
  const std::uint8_t type = Vector_[last + 1];
  if (type & MMU_VAR_FLAG) return nullptr;
  const int size = CellSize(Code);
  const int end = VectorSize();
  auto finish = [&](int NewEnd, int NewLastRun) {
    store_le16(Vector_, static_cast<std::uint16_t>(Col + 1));
    store_le32(Vector_ + 2, static_cast<std::uint32_t>(NewLastRun));
    Changed(NewEnd);
    // The new payload is the last thing in the vector, whichever way the run was extended.
    return Vector_ + NewEnd - size;
  };

  if (type == Code) {
    // One more payload in the typed run.
    if (count >= MMU_MAX_RUN) return nullptr;
    Owner_->InsertBytes(end, size);
    // Goes through Vector_ again, as InsertBytes may have moved the block.
    Vector_[last] = static_cast<std::uint8_t>(count + 1);
    return finish(end + size, last);
  }

  if (type != MMU_MIXED) {
    if (count != 1) return nullptr;
    // A typed run of one cell becomes a mixed run of two: [1 T p] -> [2 0 T Code p .].
    Owner_->InsertBytes(end, 2 + size);
    std::uint8_t* run = Vector_ + last;
    // The payload moves two bytes back before the codes are written, as run[2] and run[3] may
    // still hold payload bytes.
    std::memmove(run + 4, run + 2, static_cast<std::size_t>(end - last - 2));
    run[0] = 2;
    run[1] = MMU_MIXED;
    run[2] = type;
    run[3] = Code;
    return finish(end + 2 + size, last);
  }

  const std::uint8_t* types = Vector_ + last + 2;
  bool sameTail = count >= MMU_TYPED_FROM - 1;
  // Checks whether the last MMU_TYPED_FROM - 1 cells have the new cell's code; together with it
  // they would reach the length of a typed run.
  for (int k = 1; sameTail && k < MMU_TYPED_FROM; ++k) sameTail = types[count - k] == Code;
  if (!sameTail) {
    if (count >= MMU_MAX_RUN) return nullptr;
    // One more type code in front of the payloads, the payload at the end.
    Owner_->InsertBytes(end, 1 + size);
    // Taken anew after InsertBytes; the pointer types may no longer be valid from here on.
    std::uint8_t* run = Vector_ + last;
    const int payloads = last + 2 + count;
    std::memmove(Vector_ + payloads + 1, Vector_ + payloads, static_cast<std::size_t>(end - payloads));
    run[2 + count] = Code;
    run[0] = static_cast<std::uint8_t>(count + 1);
    return finish(end + 1 + size, last);
  }

  // The mixed run ends in like cells that the new one joins: they leave it for a typed run. What
  // stays behind is written again (as a typed run when a single cell stays).
  const int moved = MMU_TYPED_FROM - 1;
  const int keep = count - moved;
  // The new tail is put together aside, because its source bytes lie in the vector that is about
  // to be resized.
  Scratch_.clear();
  int keptPayload = 0;
  for (int k = 0; k < keep; ++k) keptPayload += CellSize(types[k]);
  const std::uint8_t* payloads = Vector_ + last + 2 + count;
  if (keep == 1) {
    Scratch_.push_back(1);
    Scratch_.push_back(types[0]);
  } else if (keep > 1) {
    Scratch_.push_back(static_cast<std::uint8_t>(keep));
    Scratch_.push_back(MMU_MIXED);
    Scratch_.insert(Scratch_.end(), types, types + keep);
  }
  Scratch_.insert(Scratch_.end(), payloads, payloads + keptPayload);
  const int typedRun = last + static_cast<int>(Scratch_.size());
  Scratch_.push_back(static_cast<std::uint8_t>(MMU_TYPED_FROM));
  Scratch_.push_back(Code);
  // The moved cells share the new cell's code, so each payload takes size bytes.
  Scratch_.insert(Scratch_.end(), payloads + keptPayload, payloads + keptPayload + moved * size);
  // Includes room for the new payload, which the caller fills. The result can be smaller than
  // before, as the moved cells give up their single type codes.
  const int newEnd = last + static_cast<int>(Scratch_.size()) + size;
  Owner_->ResizeRowVector(end, newEnd);
  std::memcpy(Vector_ + last, Scratch_.data(), Scratch_.size());
  return finish(newEnd, typedRun);
}

// Deletes the cells from FirstCol to LastCol, both included and clipped to the row. Returns false
// if there was none, leaving the bytes untouched.
bool TXLSMMUVectorManager::DeleteCells(int FirstCol, int LastCol) {
  if (!Vector_) return false;
  const int cc = ColCount();
  if (FirstCol < 0) FirstCol = 0;
  if (FirstCol >= cc || LastCol < FirstCol) return false;
  LastCol = std::min(LastCol, cc - 1);
  Rebuild_.Create(Vector_);
  bool removed = false;
  // The |= operator evaluates its right side each time, so deleting goes on after the first hit.
  for (int c = FirstCol; c <= LastCol; ++c) removed |= Rebuild_.DeleteEntry(c);
  if (!removed) return false;
  if (Rebuild_.HasStoredEntry()) {
    const int newSize = Rebuild_.CalcSize();
    Owner_->ResizeRowVector(VectorSize(), newSize);
    Rebuild_.WriteTo(Vector_, -1);
    Changed(newSize);
    if (Rebuild_.WrittenSize() != newSize) throw Exception("Rebuild ex mem error");
  } else {
    // A row without cells is removed together with its header.
    Owner_->RemoveRowVector(VectorSize());
  }
  return true;
}

std::uint8_t* TXLSMMUVectorManager::SeekCell(bool Next, int& Col, std::uint8_t& TypeCode) {
  if (!Vector_) return nullptr;
  // Past the row's last column (every cell a reader appends): nothing to find, and no need to
  // bring the iterator up to date with the vector.
  if (Col >= VecColCount(Vector_)) return nullptr;
  if (Dirty_) {
    Iterator_.Reset(Vector_);
    Dirty_ = false;
  }
  // Col is a reference here, and a failed search may have moved it. FindCell passes its own copy,
  // so just FindNextCell shows the change to its caller.
  if (!(Next ? Iterator_.SeekNext(Col) : Iterator_.Seek(Col))) return nullptr;
  TypeCode = Iterator_.CellType();
  return Iterator_.Cell();
}

std::uint8_t* TXLSMMUVectorManager::FindCell(int Col, std::uint8_t& TypeCode) { return SeekCell(false, Col, TypeCode); }

std::uint8_t* TXLSMMUVectorManager::FindNextCell(int& Col, std::uint8_t& TypeCode) {
  return SeekCell(true, Col, TypeCode);
}

// ---------------------------------------------------------------------------------------------
// TXLSMMURowEncoder

void TXLSMMURowEncoder::Reset() {
  // The buffer is kept from row to row and does not shrink, so later rows rarely allocate.
  if (Buffer_.size() < 256) Buffer_.resize(256);
  std::uint8_t* v = Buffer_.data();
  store_le16(v, 0);
  store_le32(v + 2, MMU_VECTOR_HEADER);
  std::memcpy(v + MMU_ROW_HEADER_OFFSET, TXLSMMUVectorManager::RowHeaderTemplate(), MMU_ROW_HEADER_SIZE);
  Size_ = MMU_VECTOR_HEADER;
  LastRun_ = MMU_VECTOR_HEADER;
  ColCount_ = 0;
  Count_ = 0;
  PayloadBytes_ = 0;
}

// Extends the vector by Bytes and returns their start. The pointer holds until the next call,
// which may move the buffer.
std::uint8_t* TXLSMMURowEncoder::Room(int Bytes) {
  const std::size_t need = static_cast<std::size_t>(Size_) + static_cast<std::size_t>(Bytes);
  if (Buffer_.size() < need) Buffer_.resize(std::max(need, Buffer_.size() * 2));
  std::uint8_t* p = Buffer_.data() + Size_;
  Size_ += Bytes;
  return p;
}

// Writes the open run, gathered in Types_ and Payloads_, to the buffer. Payloads must be filled in
// by then; without an open run nothing happens.
void TXLSMMURowEncoder::Close() {
  if (Count_ == 0) return;
  LastRun_ = Size_;
  const bool mixed = Type_ == MMU_MIXED;
  std::uint8_t* p = Room(2 + (mixed ? Count_ : 0) + PayloadBytes_);
  p[0] = static_cast<std::uint8_t>(Count_);
  p[1] = Type_;
  p += 2;
  if (mixed) {
    std::memcpy(p, Types_, static_cast<std::size_t>(Count_));
    p += Count_;
  }
  std::memcpy(p, Payloads_, static_cast<std::size_t>(PayloadBytes_));
  Count_ = 0;
  PayloadBytes_ = 0;
}

// Writes the last run and then the column count and last run offset, which Reset had set for an
// empty row. The buffer is not a complete vector before this.
void TXLSMMURowEncoder::Finish() {
  Close();
  std::uint8_t* v = Buffer_.data();
  store_le16(v, static_cast<std::uint16_t>(ColCount_));
  store_le32(v + 2, static_cast<std::uint32_t>(LastRun_));
}

// Closes the open run, writes the gap and opens a run of one cell. The new cell waits in
// Payloads_, whose start is returned.
std::uint8_t* TXLSMMURowEncoder::NewRun(int Gap, std::uint8_t TypeCode, int CellBytes) {
  Close();
  if (Gap > 0) TXLSMMUVectorManager::WriteSkip(Room(TXLSMMUVectorManager::SkipByteCount(Gap)), Gap);
  LastRun_ = Size_;
  Count_ = 1;
  Type_ = TypeCode;
  PayloadBytes_ = CellBytes;
  return Payloads_;
}

std::uint8_t* TXLSMMURowEncoder::AppendVar(int Col, std::uint8_t TypeCode, int Size) {
  // As the vector manager's InsertAny places one at the row's end: never part of another run,
  // and the next fixed cell starts a run of its own.
  Close();
  const int gap = Col - ColCount_;
  if (gap > 0) TXLSMMUVectorManager::WriteSkip(Room(TXLSMMUVectorManager::SkipByteCount(gap)), gap);
  // Columns must arrive in ascending order; a Col below ColCount_ is not checked for here.
  ColCount_ = Col + 1;
  LastRun_ = Size_;
  std::uint8_t* p = Room(4 + Size);
  TXLSMMUVectorManager::SetRunHeader(p, 1, static_cast<std::uint8_t>(TypeCode | MMU_VAR_FLAG));
  store_le16(p + 2, static_cast<std::uint16_t>(Size));
  // Points behind the length, at the content itself, whereas InsertVarCell returns the address of
  // the length.
  return p + 4;
}

// Adds a fixed cell and returns the place for its payload, which must be filled before the next
// append, as that may close the run and copy it.
std::uint8_t* TXLSMMURowEncoder::AppendOther(int Col, std::uint8_t TypeCode) {
  const int size = TXLSMMUVectorManager::CellSize(TypeCode);
  const int gap = Col - ColCount_;
  ColCount_ = Col + 1;
  if (Count_ == 0 || gap > 0) return NewRun(gap, TypeCode, size);
  // Behind the last cell: the ways of the vector manager's AppendToLastRun, in its order.
  std::uint8_t* const end = Payloads_ + PayloadBytes_;
  if (Type_ == TypeCode) {
    if (Count_ >= MMU_MAX_RUN) return NewRun(0, TypeCode, size);
    ++Count_;
    PayloadBytes_ += size;
    return end;
  }
  if (Type_ != MMU_MIXED) {
    if (Count_ != 1) return NewRun(0, TypeCode, size);
    // A typed run of one cell becomes a mixed run of two.
    Types_[0] = Type_;
    // The codes are kept apart from the payloads, so nothing has to shift as it does in the vector
    // manager.
    Types_[1] = TypeCode;
    Type_ = MMU_MIXED;
    Count_ = 2;
    PayloadBytes_ += size;
    return end;
  }
  bool sameTail = Count_ >= MMU_TYPED_FROM - 1;
  for (int k = 1; sameTail && k < MMU_TYPED_FROM; ++k) sameTail = Types_[Count_ - k] == TypeCode;
  if (!sameTail) {
    if (Count_ >= MMU_MAX_RUN) return NewRun(0, TypeCode, size);
    Types_[Count_++] = TypeCode;
    PayloadBytes_ += size;
    return end;
  }
  // The like cells at the mixed run's end leave it for a typed run with the new one; what stays
  // behind is written as a typed run when a single cell stays.
  const int moved = MMU_TYPED_FROM - 1;
  const int keep = Count_ - moved;
  int keptPayload = 0;
  for (int k = 0; k < keep; ++k) keptPayload += TXLSMMUVectorManager::CellSize(Types_[k]);
  // Holds the payloads that change runs: Close leaves Payloads_ to be filled from its start, where
  // source and target could overlap. The array has room for 16 bytes per cell.
  std::uint8_t tail[MMU_TYPED_FROM * 16];
  std::memcpy(tail, Payloads_ + keptPayload, static_cast<std::size_t>(moved * size));
  // With no cell left over there is nothing to close, and the open run simply turns into the typed
  // one.
  if (keep > 0) {
    Count_ = keep;
    if (keep == 1) Type_ = Types_[0];
    PayloadBytes_ = keptPayload;
    Close();
  }
  LastRun_ = Size_;
  Count_ = MMU_TYPED_FROM;
  Type_ = TypeCode;
  std::memcpy(Payloads_, tail, static_cast<std::size_t>(moved * size));
  PayloadBytes_ = MMU_TYPED_FROM * size;
  return Payloads_ + moved * size;
}

// ---------------------------------------------------------------------------------------------
// TXLSMMUBlockManager

void TXLSMMUBlockManager::SetBlock(TMMUBlock* Block) {
  Block_ = Block;
  Row_ = -1;
  // Repoint and not SetVector, which would keep the old cursor and size if the pointer were
  // already null.
  Vectors_.Repoint(nullptr);
}

// Makes the row current for the calls that follow; Splice and the vector manager work on Row_.
// RowInBlock must lie within the block, as it is not checked.
void TXLSMMUBlockManager::SelectRow(int RowInBlock) {
  Row_ = RowInBlock;
  std::int32_t off = Block_->RowOffsets[RowInBlock];
  Vectors_.SetVector(off >= 0 ? Block_->Buffer + off : nullptr);
}

std::uint8_t* TXLSMMUBlockManager::GetRowVector(int RowInBlock) {
  SelectRow(RowInBlock);
  return Vectors_.Vector();
}

// Leaves the current row as it is, so a search under way with FindNextCell can go on.
std::uint8_t* TXLSMMUBlockManager::GetRowHeader(int RowInBlock) {
  std::int32_t off = Block_->RowOffsets[RowInBlock];
  return off < 0 ? nullptr : Block_->Buffer + off + MMU_ROW_HEADER_OFFSET;
}

// Returns the row header, creating a vector without cells if needed. The pointer is void once the
// block's bytes move.
std::uint8_t* TXLSMMUBlockManager::AddRow(int RowInBlock) {
  // A row that has its vector keeps it where it is: no cursor over its runs is needed.
  if (std::uint8_t* header = GetRowHeader(RowInBlock)) return header;
  SelectRow(RowInBlock);
  if (!Vectors_.Vector()) AllocAtEnd(MMU_VECTOR_HEADER);
  return Vectors_.Vector() + MMU_ROW_HEADER_OFFSET;
}

std::uint8_t* TXLSMMUBlockManager::InsertCell(int RowInBlock, int Col, std::uint8_t TypeCode) {
  SelectRow(RowInBlock);
  return Vectors_.InsertCell(Col, TypeCode);
}

std::uint8_t* TXLSMMUBlockManager::InsertVarCell(int RowInBlock, int Col, std::uint8_t TypeCode, int Size) {
  SelectRow(RowInBlock);
  return Vectors_.InsertVarCell(Col, TypeCode, Size);
}

std::uint8_t* TXLSMMUBlockManager::FindCell(int RowInBlock, int Col, std::uint8_t& TypeCode) {
  SelectRow(RowInBlock);
  return Vectors_.FindCell(Col, TypeCode);
}

std::uint8_t* TXLSMMUBlockManager::FindNextCell(int& Col, std::uint8_t& TypeCode) {
  // No row has been selected since SetBlock.
  if (Row_ < 0) return nullptr;
  return Vectors_.FindNextCell(Col, TypeCode);
}

bool TXLSMMUBlockManager::DeleteCell(int RowInBlock, int Col) {
  SelectRow(RowInBlock);
  if (!Vectors_.Vector()) return false;
  return Vectors_.DeleteCells(Col, Col);
}

void TXLSMMUBlockManager::DeleteRow(int RowInBlock) {
  SelectRow(RowInBlock);
  if (Vectors_.Vector()) RemoveRowVector(Vectors_.VectorSize());
}

void TXLSMMUBlockManager::DeleteRows(int First, int Last) {
  for (int r = std::max(First, 0); r <= std::min(Last, MMU_ROWS_PER_BLOCK - 1); ++r) DeleteRow(r);
}

int TXLSMMUBlockManager::RowColCount() const { return Vectors_.ColCount(); }

// Rows and columns in use, with rows counted within the block. An empty block leaves the minimums
// at INT_MAX and the maximums at a large negative number, so the results of several blocks can be
// merged by min and max.
void TXLSMMUBlockManager::GetUsedArea(int& FirstRow, int& LastRow, int& FirstCol, int& LastCol) {
  FirstRow = INT_MAX;
  LastRow = -2147483646;
  FirstCol = INT_MAX;
  LastCol = -2147483646;
  for (int r = 0; r < MMU_ROWS_PER_BLOCK; ++r) {
    std::int32_t off = Block_->RowOffsets[r];
    if (off < 0) continue;
    FirstRow = std::min(FirstRow, r);
    LastRow = std::max(LastRow, r);
    const std::uint8_t* v = Block_->Buffer + off;
    // A row that holds only its header has no columns to contribute.
    int cc = VecColCount(v);
    if (cc == 0) continue;
    FirstCol = std::min(FirstCol, VecFirstUsedCol(v));
    LastCol = std::max(LastCol, cc - 1);
  }
}

void TXLSMMUBlockManager::Reserve(std::int32_t Need) {
  if (Need <= Block_->Capacity) return;
  // Grows by a quarter plus 64, so 1000 bytes become at least 1314 and a series of small inserts
  // does not reallocate each time. Computed in 64 bits, as the sum can exceed the 32-bit range.
  std::int64_t grown = static_cast<std::int64_t>(Block_->Capacity) + Block_->Capacity / 4 + 64;
  std::int64_t cap = std::max<std::int64_t>(Need, grown);
  if (cap > INT32_MAX) cap = INT32_MAX;
  if (Block_->Borrowed) {
    // Out of its room in a chunk: the block moves to the heap.
    void* p = std::malloc(static_cast<std::size_t>(cap));
    if (!p) throw std::bad_alloc();
    std::memcpy(p, Block_->Buffer, static_cast<std::size_t>(Block_->UsedBytes));
    Block_->Buffer = static_cast<std::uint8_t*>(p);
    Block_->Borrowed = false;
    Block_->Capacity = static_cast<std::int32_t>(cap);
    return;
  }
  void* p = std::realloc(Block_->Buffer, static_cast<std::size_t>(cap));
  if (!p) throw std::bad_alloc();
  Block_->Buffer = static_cast<std::uint8_t*>(p);
  Block_->Capacity = static_cast<std::int32_t>(cap);
}

// Replaces RemoveLen bytes at block offset At by InsertLen bytes of room, moving everything
// behind. Every pointer into the block may be void afterwards; inserted bytes have no defined
// content.
void TXLSMMUBlockManager::Splice(std::int32_t At, std::int32_t RemoveLen, std::int32_t InsertLen) {
  NoteChange();
  const std::int64_t newUsed64 = static_cast<std::int64_t>(Block_->UsedBytes) - RemoveLen + InsertLen;
  if (newUsed64 >= INT32_MAX) throw Exception("Cell block too large");
  const std::int32_t newUsed = static_cast<std::int32_t>(newUsed64);
  const std::int32_t delta = InsertLen - RemoveLen;
  if (newUsed > Block_->Capacity) Reserve(newUsed);
  // Computed from the old UsedBytes, which therefore must not be updated before the move.
  const std::int32_t tail = Block_->UsedBytes - (At + RemoveLen);
  if (tail > 0 && delta != 0)
    std::memmove(Block_->Buffer + At + InsertLen, Block_->Buffer + At + RemoveLen, static_cast<std::size_t>(tail));
  Block_->UsedBytes = newUsed;
  // Rows starting behind the current one shift by delta: with offsets 0, 40 and 100, inserting 8
  // bytes into the row at 40 turns 100 into 108. Absent rows, at -1, stay below a current offset
  // and are not touched.
  const std::int32_t cur = Row_ >= 0 ? Block_->RowOffsets[Row_] : -1;
  // Vectors behind the current one exist only when bytes follow the change.
  if (delta != 0 && tail > 0)
    for (std::int32_t& off : Block_->RowOffsets)
      if (off > cur) off += delta;
  if (newUsed == 0) {
    if (!Block_->Borrowed) std::free(Block_->Buffer);
    Block_->Buffer = nullptr;
    Block_->Borrowed = false;
    Block_->Capacity = 0;
  } else if (delta < 0 && !Block_->Borrowed && Block_->Capacity > 4096 && newUsed < Block_->Capacity / 2) {
    // Give memory back after large deletions (not while a reserved block starts to fill).
    std::int32_t cap = newUsed + newUsed / 8 + 64;
    // A failed shrink is harmless: the larger buffer simply stays in use.
    if (void* p = std::realloc(Block_->Buffer, static_cast<std::size_t>(cap))) {
      Block_->Buffer = static_cast<std::uint8_t*>(p);
      Block_->Capacity = cap;
    }
  }
  Vectors_.Repoint(cur >= 0 && Block_->Buffer ? Block_->Buffer + cur : nullptr);
}

std::uint8_t* TXLSMMUBlockManager::AllocAtEnd(int Size) {
  // The current row is absent: its new vector starts at the buffer's end.
  const std::int32_t at = Block_->UsedBytes;
  // Recorded before room is made, so that Splice finds the new vector as the current one and
  // points the vector manager at it.
  Block_->RowOffsets[Row_] = at;
  if (Size > 0 && Block_->Capacity - at >= Size) {
    // A block filled in row order grows into its room: nothing moves, as Splice would find.
    NoteChange();
    Block_->UsedBytes = at + Size;
    Vectors_.Repoint(Block_->Buffer + at);
  } else {
    Splice(at, 0, Size);
  }
  std::uint8_t* v = Block_->Buffer + at;
  // A valid vector without cells, whatever Size was asked for; InsertAny overwrites the count and
  // last run once its first cell is in place.
  store_le16(v, 0);
  store_le32(v + 2, MMU_VECTOR_HEADER);
  std::memcpy(v + MMU_ROW_HEADER_OFFSET, TXLSMMUVectorManager::RowHeaderTemplate(), MMU_ROW_HEADER_SIZE);
  return v;
}

// Pos counts from the current vector's start. The quick path neither notes the change nor resets
// the cursor, so the caller must finish with Changed.
std::uint8_t* TXLSMMUBlockManager::InsertBytes(int Pos, int Size) {
  const std::int32_t cur = Block_->RowOffsets[Row_];
  // A row filled in order is the block's last vector: it grows into the reserve, nothing moves.
  if (cur + Pos == Block_->UsedBytes && Block_->Capacity - Block_->UsedBytes >= Size) {
    Block_->UsedBytes += Size;
    return Block_->Buffer + cur + Pos;
  }
  Splice(cur + Pos, 0, Size);
  return Block_->Buffer + cur + Pos;
}

// Adds or cuts bytes at the vector's end without adapting its content: the caller writes the new
// runs afterwards.
void TXLSMMUBlockManager::ResizeRowVector(int OldSize, int NewSize) {
  const std::int32_t cur = Block_->RowOffsets[Row_];
  if (NewSize > OldSize) Splice(cur + OldSize, 0, NewSize - OldSize);
  else if (NewSize < OldSize) Splice(cur + NewSize, OldSize - NewSize, 0);
}

void TXLSMMUBlockManager::RemoveRowVector(int Size) {
  const std::int32_t cur = Block_->RowOffsets[Row_];
  Splice(cur, Size, 0);
  // Cleared after Splice, which needs the row's offset to tell the rows behind it. With -1 set
  // beforehand, the rows in front would be shifted as well.
  Block_->RowOffsets[Row_] = -1;
  Vectors_.Repoint(nullptr);
}

}  // namespace workbook
