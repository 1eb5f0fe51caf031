// The byte layer under the cell store: run and skip encodings, row rebuilds, removal of rows and
// the offset upkeep of a block, plus a randomized comparison with a plain map.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "core/byte_io.h"
#include "workbook/cell_store.h"
#include "workbook/cell_store_blocks.h"

namespace workbook {
namespace {

constexpr std::uint8_t kInt8 = mctInt8;      // 1-byte payload
constexpr std::uint8_t kInt16 = mctInt16;    // 2-byte payload
constexpr std::uint8_t kDouble = mctDouble;  // 8-byte payload
constexpr std::uint8_t kVar = mctFormulaFloat;

class BlockTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The store registers the class-wide payload sizes and the row header template.
    TXLSCellMMU registerSizes(0, 0, nullptr, nullptr);
    bm.SetBlock(&block);
  }
  std::uint8_t* Vec(int Row) { return block.Buffer + block.RowOffsets[Row]; }
  int ColCount(int Row) { return core::load_le16(Vec(Row)); }
  // Count and code of each run of the row's vector, in order (the row selected last).
  std::vector<std::uint8_t> Runs(int Row) {
    std::vector<std::uint8_t> runs;
    const std::uint8_t* v = Vec(Row);
    for (int pos = 12; pos < bm.Vectors().VectorSize(); pos += bm.Vectors().RunSize(pos)) {
      runs.push_back(v[pos]);
      runs.push_back(v[pos + 1]);
    }
    return runs;
  }
  // The row (selected last) holds its runs, ends the block's bytes, and keeps each cell's code, its
  // payload byte 0x10 + its column.
  void ExpectRow(int Row, const std::vector<std::uint8_t>& Codes, const std::vector<std::uint8_t>& ExpectedRuns) {
    SCOPED_TRACE(::testing::Message() << "row " << Row);
    EXPECT_EQ(Runs(Row), ExpectedRuns);
    EXPECT_EQ(block.RowOffsets[Row] + bm.Vectors().VectorSize(), block.UsedBytes);
    for (std::size_t i = 0; i < Codes.size(); ++i) {
      std::uint8_t t = 0;
      std::uint8_t* p = bm.FindCell(Row, static_cast<int>(i), t);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(t, Codes[i]);
      EXPECT_EQ(*p, 0x10 + i);
    }
  }
  void PutInt8(int Row, int Col, std::uint8_t V) { *bm.InsertCell(Row, Col, kInt8) = V; }
  int GetInt8(int Row, int Col) {
    std::uint8_t t = 0;
    std::uint8_t* p = bm.FindCell(Row, Col, t);
    if (!p) return -1;
    EXPECT_EQ(t, kInt8);
    return *p;
  }
  TMMUBlock block;
  TXLSMMUBlockManager bm;
};

TEST_F(BlockTest, AppendingFillsRunsOf127) {
  for (int c = 0; c < 127; ++c) PutInt8(0, c, static_cast<std::uint8_t>(c));
  std::uint8_t* v = Vec(0);
  EXPECT_EQ(ColCount(0), 127);
  EXPECT_EQ(v[12], 127);
  EXPECT_EQ(v[13], kInt8);
  EXPECT_EQ(core::load_le32(v + 2), 12u);
  EXPECT_EQ(block.UsedBytes, 12 + 2 + 127);
  PutInt8(0, 127, 99);
  v = Vec(0);
  EXPECT_EQ(v[12 + 2 + 127], 1);
  EXPECT_EQ(core::load_le32(v + 2), static_cast<std::uint32_t>(12 + 2 + 127));
  for (int c = 0; c < 127; ++c) EXPECT_EQ(GetInt8(0, c), c);
  EXPECT_EQ(GetInt8(0, 127), 99);
}

// A block given room at once is filled in that room: it is not copied while the row grows.
TEST_F(BlockTest, RoomGivenAtOnceIsFilledWithoutACopy) {
  block.ReserveEmpty(4096);
  const std::uint8_t* room = block.Buffer;
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(block.Capacity, 4096);
  for (int c = 0; c < 200; ++c) PutInt8(0, c, static_cast<std::uint8_t>(c));
  EXPECT_EQ(block.Buffer, room);
  EXPECT_EQ(block.Capacity, 4096);
  for (int c = 0; c < 200; ++c) EXPECT_EQ(GetInt8(0, c), c);
}

// A block moved onto another takes the moved one's room with its buffer: filling it stays within that
// buffer.
TEST_F(BlockTest, ABlockMovedOntoAnotherTakesItsRoom) {
  TMMUBlock large, small;
  large.ReserveEmpty(8192);
  small.ReserveEmpty(64);
  large = std::move(small);
  EXPECT_EQ(large.Capacity, 64);
  EXPECT_EQ(small.Buffer, nullptr);
  bm.SetBlock(&large);
  for (int c = 0; c < 200; ++c) PutInt8(0, c, static_cast<std::uint8_t>(c));
  for (int c = 0; c < 200; ++c) EXPECT_EQ(GetInt8(0, c), c);
  // Moved onto itself, as a swap of a block with itself does, a block keeps its cells.
  TMMUBlock& same = large;
  large = std::move(same);
  ASSERT_NE(large.Buffer, nullptr);
  for (int c = 0; c < 200; ++c) EXPECT_EQ(GetInt8(0, c), c);
}

TEST_F(BlockTest, LeadingSkipBytes) {
  struct Case {
    int Col;
    std::vector<std::uint8_t> Skip;
  } cases[] = {{0, {}},
               {1, {0x81}},
               {126, {0xFE}},
               {127, {0xFF}},
               {128, {0xFF, 0x81}},
               {254, {0xFF, 0xFF}},
               {255, {0xFF, 0xFF, 0x81}}};
  int row = 0;
  for (const Case& c : cases) {
    PutInt8(row, c.Col, 7);
    std::uint8_t* v = Vec(row);
    for (std::size_t i = 0; i < c.Skip.size(); ++i) EXPECT_EQ(v[12 + i], c.Skip[i]) << c.Col;
    EXPECT_EQ(v[12 + c.Skip.size()], 1) << c.Col;
    EXPECT_EQ(ColCount(row), c.Col + 1);
    EXPECT_EQ(GetInt8(row, c.Col), 7);
    if (c.Col > 0) {
      EXPECT_EQ(GetInt8(row, c.Col - 1), -1);
    }
    ++row;
  }
}

TEST_F(BlockTest, WritesIntoGapsRebuildToTheComputedSize) {
  // A rebuilt row that differs from its computed size raises; every gap width is tried, also
  // with a variable-length cell written into the gap.
  for (int gap : {1, 2, 126, 127, 128, 253, 254, 255, 300}) {
    for (int at : {1, gap / 2 + 1, gap}) {
      for (bool var : {false, true}) {
        TMMUBlock b;
        bm.SetBlock(&b);
        *bm.InsertCell(0, 0, kInt8) = 1;
        *bm.InsertCell(0, gap + 1, kInt8) = 2;
        if (var) {
          std::uint8_t* p = bm.InsertVarCell(0, at, kVar, 5);
          EXPECT_EQ(core::load_le16(p), 5);
          for (int i = 0; i < 5; ++i) p[2 + i] = static_cast<std::uint8_t>(0xA0 + i);
        } else {
          *bm.InsertCell(0, at, kDouble) = 0x55;
        }
        std::uint8_t t = 0;
        ASSERT_NE(bm.FindCell(0, 0, t), nullptr);
        EXPECT_EQ(*bm.FindCell(0, 0, t), 1);
        EXPECT_EQ(*bm.FindCell(0, gap + 1, t), 2);
        std::uint8_t* p = bm.FindCell(0, at, t);
        ASSERT_NE(p, nullptr) << gap << " " << at;
        if (var) {
          EXPECT_EQ(t, kVar | MMU_VAR_FLAG);
          EXPECT_EQ(p[2 + 4], 0xA4);
        } else {
          EXPECT_EQ(*p, 0x55);
        }
        if (at > 1) {
          EXPECT_EQ(bm.FindCell(0, at - 1, t), nullptr);
        }
        EXPECT_EQ(bm.Vectors().VectorSize(), b.UsedBytes);
        bm.SetBlock(&block);
      }
    }
  }
}

TEST_F(BlockTest, LongerVariableCellInTheMiddleKeepsNeighbours) {
  *bm.InsertCell(0, 0, kInt16) = 0x11;
  std::uint8_t* p = bm.InsertVarCell(0, 1, kVar, 3);
  std::memcpy(p + 2, "abc", 3);
  *bm.InsertCell(0, 2, kInt16) = 0x22;
  p = bm.InsertVarCell(0, 1, kVar, 40);
  for (int i = 0; i < 40; ++i) p[2 + i] = static_cast<std::uint8_t>(i);
  std::uint8_t t = 0;
  EXPECT_EQ(*bm.FindCell(0, 0, t), 0x11);
  EXPECT_EQ(t, kInt16);
  EXPECT_EQ(*bm.FindCell(0, 2, t), 0x22);
  p = bm.FindCell(0, 1, t);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(core::load_le16(p), 40);
  EXPECT_EQ(p[2 + 39], 39);
  EXPECT_EQ(block.UsedBytes, 12 + (2 + 2) + (4 + 40) + (2 + 2));
}

TEST_F(BlockTest, DeletingCellsShortensAndRemovesRows) {
  PutInt8(3, 2, 1);
  PutInt8(3, 5, 2);
  PutInt8(3, 9, 3);
  EXPECT_TRUE(bm.DeleteCell(3, 9));
  EXPECT_EQ(ColCount(3), 6);
  EXPECT_FALSE(bm.DeleteCell(3, 4));   // empty column
  EXPECT_FALSE(bm.DeleteCell(3, 40));  // beyond the row
  EXPECT_TRUE(bm.DeleteCell(3, 5));
  EXPECT_EQ(ColCount(3), 3);
  EXPECT_TRUE(bm.DeleteCell(3, 2));
  EXPECT_FALSE(block.HasRow(3));
  EXPECT_EQ(block.UsedBytes, 0);
  EXPECT_EQ(block.Buffer, nullptr);
  EXPECT_EQ(bm.GetRowHeader(3), nullptr);
}

TEST_F(BlockTest, OffsetsBehindAChangedRowShift) {
  PutInt8(5, 0, 50);
  PutInt8(3, 0, 30);
  PutInt8(7, 0, 70);
  const int off5 = block.RowOffsets[5], off3 = block.RowOffsets[3], off7 = block.RowOffsets[7];
  EXPECT_LT(off5, off3);
  EXPECT_LT(off3, off7);
  *bm.InsertCell(5, 4, kDouble) = 51;  // 1 skip byte + 2 + 8
  EXPECT_EQ(block.RowOffsets[5], off5);
  EXPECT_EQ(block.RowOffsets[3], off3 + 11);
  EXPECT_EQ(block.RowOffsets[7], off7 + 11);
  EXPECT_EQ(GetInt8(3, 0), 30);
  EXPECT_EQ(GetInt8(7, 0), 70);
  bm.DeleteRow(3);
  EXPECT_EQ(block.RowOffsets[7], off7 + 11 - 15);
  EXPECT_EQ(GetInt8(7, 0), 70);
  EXPECT_EQ(GetInt8(5, 0), 50);
}

TEST_F(BlockTest, HeaderOnlyRowsAndUsedArea) {
  bm.AddRow(10);
  PutInt8(20, 300, 1);
  PutInt8(30, 4, 1);
  int fr, lr, fc, lc;
  bm.GetUsedArea(fr, lr, fc, lc);
  EXPECT_EQ(fr, 10);
  EXPECT_EQ(lr, 30);
  EXPECT_EQ(fc, 4);
  EXPECT_EQ(lc, 300);
  // The header-only row gains a first cell in place and keeps its header.
  std::uint8_t* h = bm.GetRowHeader(10);
  h[4] = 0x77;
  PutInt8(10, 1, 9);
  EXPECT_EQ(bm.GetRowHeader(10)[4], 0x77);
  EXPECT_EQ(GetInt8(10, 1), 9);
}

TEST_F(BlockTest, FindNextCellSkipsGapsInOneStep) {
  PutInt8(0, 2, 1);
  PutInt8(0, 400, 2);
  PutInt8(0, 401, 3);
  int col = 3;
  std::uint8_t t = 0;
  bm.SelectRow(0);
  std::uint8_t* p = bm.FindNextCell(col, t);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(col, 400);
  col = 402;
  EXPECT_EQ(bm.FindNextCell(col, t), nullptr);
}

TEST_F(BlockTest, ChangingCodesShareOneMixedRun) {
  // int8, double, int16, int8, ...: one mixed run, the codes first, then the payloads in order.
  const std::uint8_t pattern[] = {kInt8, kDouble, kInt16};
  auto codeAt = [&](int Col) { return pattern[Col % 3]; };
  for (int c = 0; c < 127; ++c) *bm.InsertCell(0, c, codeAt(c)) = static_cast<std::uint8_t>(c);
  std::uint8_t* v = Vec(0);
  EXPECT_EQ(v[12], 127);
  EXPECT_EQ(v[13], MMU_MIXED);
  for (int c = 0; c < 127; ++c) ASSERT_EQ(v[14 + c], codeAt(c));
  const int payloads = 42 * (1 + 8 + 2) + 1;
  EXPECT_EQ(block.UsedBytes, 12 + 2 + 127 + payloads);
  EXPECT_EQ(v[14 + 127 + 1], 1);  // the second cell's payload follows the first's single byte
  // The 128th cell starts a run of its own; the 129th of another code makes it a mixed run again.
  *bm.InsertCell(0, 127, codeAt(127)) = 127;
  *bm.InsertCell(0, 128, codeAt(128)) = 128;
  v = Vec(0);
  const int second = 12 + 2 + 127 + payloads;
  EXPECT_EQ(core::load_le32(v + 2), static_cast<std::uint32_t>(second));
  EXPECT_EQ(v[second], 2);
  EXPECT_EQ(v[second + 1], MMU_MIXED);
  EXPECT_EQ(ColCount(0), 129);
  // Found in any order, each with its own code.
  for (int c = 128; c >= 0; c -= 7) {
    std::uint8_t t = 0;
    std::uint8_t* p = bm.FindCell(0, c, t);
    ASSERT_NE(p, nullptr) << c;
    EXPECT_EQ(t, codeAt(c)) << c;
    EXPECT_EQ(*p, c) << c;
  }
  // A row as wide as a sheet: 130 mixed runs and the 16-bit column count at its largest.
  for (int c = 0; c <= XLS_MAXCOL; ++c) *bm.InsertCell(1, c, codeAt(c)) = static_cast<std::uint8_t>(c);
  EXPECT_EQ(ColCount(1), XLS_MAXCOL + 1);
  std::uint8_t t = 0;
  EXPECT_EQ(*bm.FindCell(1, XLS_MAXCOL, t), static_cast<std::uint8_t>(XLS_MAXCOL));
  EXPECT_EQ(t, codeAt(XLS_MAXCOL));
  EXPECT_EQ(*bm.FindCell(1, 128 * 127 + 5, t), static_cast<std::uint8_t>(128 * 127 + 5));
  EXPECT_EQ(block.RowOffsets[1] + bm.Vectors().VectorSize(), block.UsedBytes);
}

TEST_F(BlockTest, LikeCellsLeaveAMixedRunForATypedOne) {
  struct Case {
    std::vector<std::uint8_t> Codes;
    std::vector<std::uint8_t> Runs;  // count and code (0 = mixed) of each run, in order
  } cases[] = {
      {{kInt8, kDouble, kDouble}, {3, MMU_MIXED}},
      // The third like cell leaves a single cell behind, which becomes a typed run again.
      {{kInt8, kDouble, kDouble, kDouble}, {1, kInt8, 3, kDouble}},
      {{kInt8, kDouble, kInt8, kDouble, kDouble, kDouble, kDouble}, {3, MMU_MIXED, 4, kDouble}},
      {{kInt8, kDouble, kDouble, kDouble, kInt16}, {1, kInt8, 3, kDouble, 1, kInt16}},
      {{kInt8, kDouble, kDouble, kDouble, kInt16, kInt8}, {1, kInt8, 3, kDouble, 2, MMU_MIXED}},
      {{kInt8, kInt8, kDouble}, {2, kInt8, 1, kDouble}},
  };
  int row = 0;
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < c.Codes.size(); ++i)
      *bm.InsertCell(row, static_cast<int>(i), c.Codes[i]) = static_cast<std::uint8_t>(0x10 + i);
    ExpectRow(row, c.Codes, c.Runs);
    ++row;
  }
}

// A row rebuilt around a cell written into a gap groups like cells as an appended row does: three
// or more of one code in a typed run, shorter sequences in a mixed run where that is smaller.
TEST_F(BlockTest, ARowRebuiltAroundAFilledGapGroupsLikeCells) {
  struct Case {
    std::vector<std::uint8_t> Codes;  // of columns 0 on
    int Last;                         // the column written last, into the gap the others leave
    std::vector<std::uint8_t> Runs;   // count and code (0 = mixed) of each run, in order
  } cases[] = {
      {{kDouble, kDouble, kDouble, kDouble, kDouble, kDouble}, 3, {6, kDouble}},
      {{kInt8, kDouble, kDouble, kDouble}, 2, {1, kInt8, 3, kDouble}},
      {{kInt8, kDouble, kDouble, kDouble, kInt16, kInt8}, 1, {1, kInt8, 3, kDouble, 2, MMU_MIXED}},
      {{kInt8, kDouble, kInt8, kDouble}, 2, {4, MMU_MIXED}},
  };
  int row = 0;
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < c.Codes.size(); ++i)
      if (static_cast<int>(i) != c.Last)
        *bm.InsertCell(row, static_cast<int>(i), c.Codes[i]) = static_cast<std::uint8_t>(0x10 + i);
    *bm.InsertCell(row, c.Last, c.Codes[static_cast<std::size_t>(c.Last)]) = static_cast<std::uint8_t>(0x10 + c.Last);
    ExpectRow(row, c.Codes, c.Runs);
    ++row;
  }
}

TEST_F(BlockTest, ChangesInTheMiddleOfAMixedRun) {
  for (int c = 0; c < 9; ++c) *bm.InsertCell(0, c, c % 2 ? kDouble : kInt8) = static_cast<std::uint8_t>(c);
  // A cell of another size in the middle, a deleted cell, and a cell written into the gap.
  *bm.InsertCell(0, 4, kInt16) = 0x44;
  EXPECT_TRUE(bm.DeleteCell(0, 6));
  *bm.InsertCell(0, 6, kDouble) = 0x66;
  EXPECT_TRUE(bm.DeleteCell(0, 8));
  EXPECT_EQ(ColCount(0), 8);
  const std::uint8_t want[][2] = {{kInt8, 0},     {kDouble, 1}, {kInt8, 2},      {kDouble, 3},
                                  {kInt16, 0x44}, {kDouble, 5}, {kDouble, 0x66}, {kDouble, 7}};
  for (int c = 0; c < 8; ++c) {
    std::uint8_t t = 0;
    std::uint8_t* p = bm.FindCell(0, c, t);
    ASSERT_NE(p, nullptr) << c;
    EXPECT_EQ(t, want[c][0]) << c;
    EXPECT_EQ(*p, want[c][1]) << c;
  }
  EXPECT_EQ(bm.Vectors().VectorSize(), block.UsedBytes);
  // Appending after a rebuild continues the rebuilt runs.
  *bm.InsertCell(0, 8, kInt8) = 8;
  std::uint8_t t = 0;
  EXPECT_EQ(*bm.FindCell(0, 8, t), 8);
  EXPECT_EQ(*bm.FindCell(0, 7, t), 7);
  EXPECT_EQ(bm.Vectors().VectorSize(), block.UsedBytes);
}

using Model = std::map<std::pair<int, int>, std::vector<std::uint8_t>>;  // (row, col) -> code + payload

// Random inserts, deletes and row removals of fixed and variable cells against a map of expected
// payloads; the columns come from NextCol.
class RandomBlockTest : public BlockTest {
protected:
  void Put(int Row, int Col, std::uint8_t Code) {
    std::vector<std::uint8_t> bytes{Code};
    std::uint8_t* p;
    int size;
    if (Code == kVar) {
      size = static_cast<int>(rng() % 20);
      p = bm.InsertVarCell(Row, Col, Code, size) + 2;
      bytes[0] |= MMU_VAR_FLAG;
    } else {
      size = TXLSMMUVectorManager::CellSize(Code);
      p = bm.InsertCell(Row, Col, Code);
    }
    for (int i = 0; i < size; ++i) {
      p[i] = static_cast<std::uint8_t>(rng());
      bytes.push_back(p[i]);
    }
    model[{Row, Col}] = bytes;
  }
  void Delete(int Row, int Col) { EXPECT_EQ(bm.DeleteCell(Row, Col), model.erase({Row, Col}) == 1); }
  void DeleteRow(int Row) {
    bm.DeleteRow(Row);
    for (auto it = model.lower_bound({Row, 0}); it != model.end() && it->first.first == Row;) it = model.erase(it);
  }
  // Every row walked from its start gives exactly the model's cells, and the vectors fill the buffer.
  void Check(int Op) {
    Model seen;
    int total = 0;
    for (int r = 0; r < MMU_ROWS_PER_BLOCK; ++r) {
      if (!block.HasRow(r)) continue;
      bm.SelectRow(r);
      total += bm.Vectors().VectorSize();
      int c = 0;
      std::uint8_t t = 0;
      while (std::uint8_t* p = bm.FindNextCell(c, t)) {
        std::vector<std::uint8_t> bytes{t};
        const int size = (t & MMU_VAR_FLAG) ? core::load_le16(p) : TXLSMMUVectorManager::CellSize(t);
        if (t & MMU_VAR_FLAG) p += 2;
        bytes.insert(bytes.end(), p, p + size);
        seen[{r, c}] = bytes;
        ++c;
      }
    }
    ASSERT_EQ(seen, model) << "after op " << Op;
    EXPECT_EQ(total, block.UsedBytes);
    // Seeking columns in falling order finds the same cells as the walk.
    for (auto it = model.rbegin(); it != model.rend(); ++it) {
      std::uint8_t t = 0;
      const std::uint8_t* p = bm.FindCell(it->first.first, it->first.second, t);
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(t, it->second[0]);
      if (t & MMU_VAR_FLAG) p += 2;
      ASSERT_EQ(std::vector<std::uint8_t>(p, p + it->second.size() - 1),
                std::vector<std::uint8_t>(it->second.begin() + 1, it->second.end()));
    }
  }
  std::mt19937 rng{12345};
  Model model;
};

TEST_F(RandomBlockTest, ScatteredCellsAgainstMap) {
  const std::uint8_t codes[] = {kInt8, kInt16, kDouble, kVar};
  for (int op = 0; op < 60000; ++op) {
    const int row = static_cast<int>(rng() % 24);
    const int col = static_cast<int>(rng() % 600);
    const unsigned what = rng() % 10;
    if (what < 7) Put(row, col, codes[rng() % 4]);
    else if (what < 9) Delete(row, col);
    else DeleteRow(row);
    if (op % 5000 == 4999) Check(op);
  }
}

// Rows filled left to right with codes that repeat or change at random (mixed runs, like cells
// leaving them, full runs), then changed in their middle.
TEST_F(RandomBlockTest, RowsFilledInOrderThenChangedAgainstMap) {
  const std::uint8_t codes[] = {kInt8, kInt16, kDouble, kVar};
  for (int round = 0; round < 40; ++round) {
    for (int row = 0; row < 8; ++row) {
      const int width = 1 + static_cast<int>(rng() % 400);
      std::uint8_t code = kInt8;
      for (int col = 0; col < width; ++col) {
        // Mostly the code before, sometimes another one, now and then a gap.
        if (rng() % 3 == 0) code = codes[rng() % (rng() % 8 == 0 ? 4 : 3)];
        if (rng() % 50 == 0) col += 1 + static_cast<int>(rng() % 200);
        Put(row, col, code);
      }
    }
    Check(round);
    for (int op = 0; op < 300; ++op) {
      const int row = static_cast<int>(rng() % 8);
      const int col = static_cast<int>(rng() % 420);
      if (rng() % 2) Put(row, col, codes[rng() % 4]);
      else Delete(row, col);
    }
    Check(round);
    for (int row = 0; row < 8; ++row) DeleteRow(row);
  }
}

}  // namespace
}  // namespace workbook
