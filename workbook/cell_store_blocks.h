// The byte layer under the cell store: the cells of 256 consecutive rows live in one growable
// byte buffer, one run-length coded row vector per row. A cell is a type code byte and a payload
// whose size the class-wide size table gives, or a variable-length payload that carries its own
// 16-bit length. Nothing here knows what a cell's bytes mean.
//
// Row vector layout (all little-endian):
//   0  uint16  column count (last column covered by a run + 1; 0 for a vector without cells)
//   2  int32   offset of the last data run from the vector's first byte (12 when empty)
//   6  6 bytes row header (copied from the class-wide template when the vector is created)
//   12 runs:   skip byte $80+n (n = 1..127 empty columns);
//              typed run: count 1..127, type code, count payloads of the code's size;
//              mixed run: count 1..127, 0, count type codes, then the cells' payloads in order;
//              variable run: count 1, type code with $80, uint16 length, length bytes.
//
// Why two kinds of fixed-size runs: a row of like cells (a column of one kind of number) costs
// one two-byte header per 127 cells in a typed run, while a row whose neighbouring cells differ in
// kind (an integer beside a decimal beside a text, the usual report row) would pay that header
// for every cell; a mixed run spends one type byte per cell instead. Its type codes stand
// together in front of the payloads, so that the last cell's code is found without a walk when a
// row is filled left to right.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace workbook {

inline constexpr int MMU_ROWS_PER_BLOCK = 256;
inline constexpr int MMU_VECTOR_HEADER = 12;  // column count, last-run offset, row header
inline constexpr int MMU_ROW_HEADER_OFFSET = 6;
inline constexpr int MMU_ROW_HEADER_SIZE = 6;
inline constexpr int MMU_MAX_RUN = 127;
inline constexpr std::uint8_t MMU_VAR_FLAG = 0x80;
// The type byte of a mixed run: no cell has code 0.
inline constexpr std::uint8_t MMU_MIXED = 0;
// Like cells in a row from which on they leave a mixed run for a typed one of their own.
inline constexpr int MMU_TYPED_FROM = 3;

// The cells of one block of 256 rows. The buffer holds the row vectors back to back in the order
// they were created; RowOffsets[r] is the offset of row r's vector, -1 when the row is absent.
// Capacity may exceed UsedBytes so that filling a block does not copy it once per cell.
struct TMMUBlock {
  std::int32_t UsedBytes = 0;
  std::int32_t Capacity = 0;
  std::uint8_t* Buffer = nullptr;
  // The buffer lies in the store's chunks (TMMUChunks), not on the heap: it is never freed or
  // reallocated as a block; a change that needs more room than it has moves it to the heap.
  bool Borrowed = false;
  std::int32_t RowOffsets[MMU_ROWS_PER_BLOCK];

  // A block without buffer, every row absent; moving hands the buffer over, the source left empty.
  TMMUBlock();
  ~TMMUBlock();
  TMMUBlock(TMMUBlock&& Other) noexcept;
  TMMUBlock& operator=(TMMUBlock&& Other) noexcept;
  TMMUBlock(const TMMUBlock&) = delete;
  TMMUBlock& operator=(const TMMUBlock&) = delete;

  // Frees the buffer and marks every row absent.
  void Reset();
  // Gives back the capacity beyond the content.
  void ShrinkToFit();
  // Gives an empty block room for Bytes at once (nothing happens when that memory is not there).
  void ReserveEmpty(std::int32_t Bytes);
  bool HasRow(int RowInBlock) const { return RowOffsets[RowInBlock] >= 0; }
  bool Empty() const { return UsedBytes == 0; }
};

// The memory of the blocks a store fills in row order, as every reader does: large chunks with
// huge-page advice, carved one block after the other. The block being filled has the rest of the
// current chunk as its room, so that it grows without being copied and without a guess of its
// size; once the next block starts, it keeps what it filled and the rest goes to the next one. On
// a virtual machine every fresh page costs a fault, and a 2 MiB page costs one where 512 small
// ones cost one each. The chunks go when the store is cleared.
class TMMUChunks {
public:
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
  static constexpr std::size_t kMaxChunk = std::size_t{64} << 20;
  TMMUChunks() = default;
  ~TMMUChunks() { Release(); }
  TMMUChunks(const TMMUChunks&) = delete;
  TMMUChunks& operator=(const TMMUChunks&) = delete;

  // Room for the next block, which needs at least Want bytes soon: the rest of the current chunk,
  // or a new chunk of about Expect bytes (what the blocks still to come are likely to fill), whole
  // huge pages, at least twice the chunk before, at most kMaxChunk. The first Want bytes are mapped at once. Null when
  // no chunk can be had (the block then lives on the heap); Capacity is the room given.
  std::uint8_t* Take(std::size_t Want, std::size_t Expect, std::int32_t& Capacity);
  // The block at Start keeps Used bytes: when it is the one given room last, the rest of its chunk
  // is for the next one. A block given room and never kept this way (emptied, or moved to the
  // heap) keeps the whole rest of its chunk.
  void Keep(const std::uint8_t* Start, std::int32_t Used);
  // Gives every chunk back (the blocks in them must be gone).
  void Release();
  int ChunkCount() const { return static_cast<int>(Chunks_.size()); }

private:
  struct TChunk {
    std::uint8_t* Data = nullptr;
    std::size_t Size = 0;
    std::size_t Used = 0;  // the bytes kept by blocks, from the start
  };
  std::vector<TChunk> Chunks_;
  const std::uint8_t* Open_ = nullptr;  // the room given last, not yet kept
};

class TXLSMMUBlockManager;

// A cursor over the runs of one row vector.
class TXLSMMUVectorIterator {
public:
  // Positions on the first run; nothing is current for a vector without cells.
  void Reset(std::uint8_t* Vector);
  // Decodes the run at the cursor.
  void ReadRun();
  bool RunContains(int Col) const { return Col >= FirstCol_ && Col < FirstCol_ + RunCount_; }
  // True with the cell's payload in Cell() when a cell is stored at Col. In an empty stretch Col
  // is moved to the stretch's last column, so that SeekNext passes it in one step.
  bool Seek(int& Col);
  // The first cell at or after Col; Col is updated.
  bool SeekNext(int& Col);
  std::uint8_t* Cell() const { return Cell_; }
  std::uint8_t CellType() const { return CellType_; }
  // After Seek or SeekNext found the cell at Col: the cells of its run that follow it, which lie
  // one after another, and for a mixed run the cell's type code among the run's codes (null for a
  // typed run, whose payloads lie RunCellSize apart).
  int RunCellsAfter(int Col) const {
    return IsSkip_ || (RunType_ & MMU_VAR_FLAG) ? 0 : FirstCol_ + RunCount_ - 1 - Col;
  }
  const std::uint8_t* MixedTypeCode(int Col) const {
    return RunType_ == MMU_MIXED ? Vector_ + RunPos_ + 2 + (Col - FirstCol_) : nullptr;
  }
  int RunCellSize() const { return RunCellSize_; }

private:
  void Advance();
  std::uint8_t* Vector_ = nullptr;
  int RunCount_ = 0;
  bool IsSkip_ = false;
  int FirstCol_ = 0;
  std::uint8_t RunType_ = 0;
  int RunCellSize_ = 0;  // of a typed run
  std::uint8_t CellType_ = 0;
  std::uint8_t* Cell_ = nullptr;
  // In a mixed run: the index of a cell and its payload's offset from the run start, so that
  // increasing columns continue from the cell found last.
  int MixIndex_ = 0;
  int MixOffset_ = 0;
  int RunPos_ = MMU_VECTOR_HEADER;
  int ColCount_ = 0;
};

// One row expanded to one entry per column, for changes in the middle of a row. Entries are the
// type code followed by the payload (for a variable-length cell: the code, uint16 length,
// payload) in an entry buffer; the table holds each column's entry offset, -1 when empty.
class TXLSMMURebuildVector {
public:
  // Create expands Vector into entries. SetEntry and SetVarEntry replace column Col's entry with an
  // empty one of TypeCode (Size payload bytes for a variable one) and return where its payload goes;
  // DeleteEntry empties the column (false when it was empty). CalcSize is the bytes WriteTo would write.
  void Create(const std::uint8_t* Vector);
  std::uint8_t* SetEntry(int Col, std::uint8_t TypeCode);
  std::uint8_t* SetVarEntry(int Col, std::uint8_t TypeCode, int Size);
  bool DeleteEntry(int Col);
  int EntryCount() const { return static_cast<int>(Offsets_.size()); }
  bool HasStoredEntry() const;
  int CalcSize() const;
  // Writes the runs from position 12 and sets column count and last-run offset; the result is
  // the payload of Col (for a variable-length cell its uint16 length), nullptr when Col is empty.
  std::uint8_t* WriteTo(std::uint8_t* Vector, int Col);
  int WrittenSize() const { return WrittenSize_; }

private:
  int AddEntry(std::uint8_t TypeCode, int PayloadSize);
  std::uint8_t EntryCode(int Col) const {
    return Buffer_[static_cast<std::size_t>(Offsets_[static_cast<std::size_t>(Col)])];
  }
  // Encodes the entries from position 12 of Vector, or only counts the bytes when Vector is
  // nullptr; Cell receives the payload of column Col. Returns the vector's size.
  int Encode(std::uint8_t* Vector, int Col, std::uint8_t** Cell) const;
  // The runs of the fixed cells in columns First..Last-1 (no gap, no variable cell among them).
  int EncodeFixed(std::uint8_t* Vector, int Pos, int First, int Last, int Col, std::uint8_t** Cell, int& LastRun) const;
  std::vector<std::uint8_t> Buffer_;
  std::vector<std::int32_t> Offsets_;
  int WrittenSize_ = 0;
};

// Bytes of the run at Run (skip byte, typed, mixed or variable run).
int MMURunBytes(const std::uint8_t* Run);

// Writes the vector of a row from fixed cells given in increasing column order, without a block:
// a row a reader meets cell by cell is encoded aside and placed whole. The bytes are those that
// inserting the same cells one after another at the row's end gives (the vector manager's
// AppendToLastRun and InsertAny), so that a row reads and measures the same whichever way it came.
// The last run stays open, its type codes and payloads apart, until a new run starts or Finish:
// a mixed run grows without moving its payloads for every code it takes.
class TXLSMMURowEncoder {
public:
  // An empty vector: no cells, the template row header.
  void Reset();
  // Appends a fixed cell of TypeCode at Col, which lies beyond the last one; returns its payload,
  // valid until the next call.
  std::uint8_t* Append(int Col, std::uint8_t TypeCode);
  // Appends a variable-length cell of TypeCode (a formula) with Size bytes at Col, which lies
  // beyond the last one, in a run of its own; returns its Size bytes, valid until the next call.
  std::uint8_t* AppendVar(int Col, std::uint8_t TypeCode, int Size);
  // Writes the open run: Data and Size then hold the whole vector (until the next Append).
  void Finish();
  int ColCount() const { return ColCount_; }
  const std::uint8_t* Data() const { return Buffer_.data(); }
  int Size() const { return Size_; }

private:
  // Append for the cases the inline one leaves: a gap, a new run, a run full or turning typed.
  std::uint8_t* AppendOther(int Col, std::uint8_t TypeCode);
  // Writes the open run behind the closed bytes; nothing is open afterwards.
  void Close();
  // A new typed run of one cell behind Gap empty columns.
  std::uint8_t* NewRun(int Gap, std::uint8_t TypeCode, int CellBytes);
  std::uint8_t* Room(int Bytes);
  std::vector<std::uint8_t> Buffer_;
  int Size_ = 0;     // the bytes written to Buffer_
  int LastRun_ = 0;  // where the open run (or the last one) begins
  int ColCount_ = 0;
  // The open run: its cell count, its code (0 for a mixed run), the codes of a mixed run's cells,
  // and the payloads.
  int Count_ = 0;
  std::uint8_t Type_ = 0;
  std::uint8_t Types_[MMU_MAX_RUN];
  std::uint8_t Payloads_[MMU_MAX_RUN * 16];
  int PayloadBytes_ = 0;
};

// A cursor over one row vector of the current block.
class TXLSMMUVectorManager {
public:
  explicit TXLSMMUVectorManager(TXLSMMUBlockManager* Owner) : Owner_(Owner) {}

  // Makes Vector (in the current block's buffer) the row the cursor works on.
  void SetVector(std::uint8_t* Vector);
  // Points at the (possibly moved) current vector again after a buffer change.
  void Repoint(std::uint8_t* Vector);
  std::uint8_t* Vector() const { return Vector_; }

  // Stores an empty cell of TypeCode at Col and returns its payload, to be filled
  // by the caller before the next change; the vector may move (Vector() then gives it).
  std::uint8_t* InsertCell(int Col, std::uint8_t TypeCode);
  std::uint8_t* InsertVarCell(int Col, std::uint8_t TypeCode, int Size);
  // Empties columns FirstCol..LastCol; True when a cell was removed. A row left without cells is
  // removed from its block.
  bool DeleteCells(int FirstCol, int LastCol);
  std::uint8_t* FindCell(int Col, std::uint8_t& TypeCode);
  std::uint8_t* FindNextCell(int& Col, std::uint8_t& TypeCode);

  // Columns covered by the row's runs (cells and skips), the first column holding a cell (-1 when
  // none), the vector's bytes, and the offset and bytes of a run.
  int ColCount() const;
  int LastCol() const { return ColCount() - 1; }
  int FirstUsedCol() const;
  int VectorSize() const;
  std::uint8_t* VectorEnd() const { return Vector_ + VectorSize(); }
  int LastRun() const;
  int RunSize(int Run) const;

  // The run-header bytes a skip of N columns takes; WriteSkip writes them at Buf and returns the end;
  // SetRunHeader writes a run's header and returns where its cells start.
  static int SkipByteCount(int N) { return N / MMU_MAX_RUN + (N % MMU_MAX_RUN != 0 ? 1 : 0); }
  static std::uint8_t* WriteSkip(std::uint8_t* Buf, int N);
  static std::uint8_t* SetRunHeader(std::uint8_t* Run, int Count, std::uint8_t TypeCode);

  // Class-wide payload sizes per type code and the row header template.
  static void SetCellSize(int TypeCode, int Size);
  static int CellSize(std::uint8_t TypeCode) { return SizeTable_[TypeCode]; }
  static void SetRowHeaderTemplate(int Size, const std::uint8_t* Template);
  static const std::uint8_t* RowHeaderTemplate() { return RowHeaderTemplate_; }

private:
  friend class TXLSMMUBlockManager;
  std::uint8_t* InsertAny(int Col, std::uint8_t TypeCode, int VarSize, bool Var);
  // Appends a fixed cell behind the last run (Col = column count) in the cheapest of the ways
  // that touch only the row's end; nullptr when none applies.
  std::uint8_t* AppendToLastRun(int Col, std::uint8_t Code);
  // Seek or, with Next, SeekNext on an iterator brought up to date; the cell and its type code.
  std::uint8_t* SeekCell(bool Next, int& Col, std::uint8_t& TypeCode);
  // This manager changed the vector: its cursor restarts, and its size is NewSize.
  void Changed(int NewSize);
  TXLSMMUBlockManager* Owner_;
  std::uint8_t* Vector_ = nullptr;
  TXLSMMUVectorIterator Iterator_;
  bool Dirty_ = false;  // the iterator must be reset before its next use
  mutable bool SizeKnown_ = false;
  mutable int Size_ = 0;
  std::vector<std::uint8_t> Scratch_;
  TXLSMMURebuildVector Rebuild_;
  static int SizeTable_[256];
  static std::uint8_t RowHeaderTemplate_[MMU_ROW_HEADER_SIZE];
};

// A cursor over one block: selects rows and changes the block's buffer.
class TXLSMMUBlockManager {
public:
  TXLSMMUBlockManager() : Vectors_(this) {}

  // Works on Block (the store's; not owned) from now on, no row selected.
  void SetBlock(TMMUBlock* Block);
  TMMUBlock* Block() const { return Block_; }
  // Counts the changes to the layout of any row vector or block buffer, so that a cursor held
  // elsewhere knows when to find its row again.
  std::uint64_t Changes() const { return changes_; }
  void NoteChange() { ++changes_; }
  // Where the count starts: a store gives each of its managers a range of its own.
  void StartChangesAt(std::uint64_t First) { changes_ = First; }
  // Makes the row current; no vector is current when the row is absent.
  void SelectRow(int RowInBlock);
  int CurrentRow() const { return Row_; }
  std::uint8_t* GetRowVector(int RowInBlock);
  std::uint8_t* GetRowHeader(int RowInBlock);
  // The row's header; an absent row first gets an empty vector with the template header.
  std::uint8_t* AddRow(int RowInBlock);
  std::uint8_t* InsertCell(int RowInBlock, int Col, std::uint8_t TypeCode);
  std::uint8_t* InsertVarCell(int RowInBlock, int Col, std::uint8_t TypeCode, int Size);
  std::uint8_t* FindCell(int RowInBlock, int Col, std::uint8_t& TypeCode);
  std::uint8_t* FindNextCell(int& Col, std::uint8_t& TypeCode);
  bool DeleteCell(int RowInBlock, int Col);
  void DeleteRow(int RowInBlock);
  void DeleteRows(int First, int Last);
  int RowColCount() const;
  void GetUsedArea(int& FirstRow, int& LastRow, int& FirstCol, int& LastCol);
  TXLSMMUVectorManager& Vectors() { return Vectors_; }

  // Buffer primitives on the current row's vector. Each moves the bytes behind the change, shifts
  // the offsets of the rows that lie behind the current vector and repoints the vector manager.
  std::uint8_t* AllocAtEnd(int Size);
  std::uint8_t* InsertBytes(int Pos, int Size);
  void ResizeRowVector(int OldSize, int NewSize);
  void RemoveRowVector(int Size);

private:
  void Splice(std::int32_t At, std::int32_t RemoveLen, std::int32_t InsertLen);
  void Reserve(std::int32_t Need);
  TMMUBlock* Block_ = nullptr;
  int Row_ = -1;
  std::uint64_t changes_ = 0;
  TXLSMMUVectorManager Vectors_;
};

// The cell right behind the last one, in a run that takes it as it is (a typed run of its own code,
// or a mixed run whose last cell has another code, so that no typed tail forms): nearly every cell a
// reader appends.
inline std::uint8_t* TXLSMMURowEncoder::Append(int Col, std::uint8_t TypeCode) {
  if (Col == ColCount_ && Count_ > 0 && Count_ < MMU_MAX_RUN &&
      (Type_ == TypeCode || (Type_ == MMU_MIXED && Types_[Count_ - 1] != TypeCode))) [[likely]] {
    if (Type_ != TypeCode) Types_[Count_] = TypeCode;
    ++Count_;
    ColCount_ = Col + 1;
    std::uint8_t* const end = Payloads_ + PayloadBytes_;
    PayloadBytes_ += TXLSMMUVectorManager::CellSize(TypeCode);
    return end;
  }
  return AppendOther(Col, TypeCode);
}

}  // namespace workbook
