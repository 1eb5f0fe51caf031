// Millions of mixed writes, updates and deletes on a cell store, each read compared with a plain
// map of what the sheet should hold, including the use counts of formats and shared strings.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "workbook/cell_store.h"
#include "workbook/testing/cell_printers.h"
#include "workbook/tests/cell_store_test_support.h"

namespace workbook {
namespace {

using testing_support::CountingFormats;
using testing_support::CountingStrings;

// Fields a kind does not use must stay at their defaults, because equality compares all of them.
// That is why an update of a formula's result resets the other result fields.
struct ModelCell {
  TCellValueKind Kind = cvkBlank;
  double Number = 0;  // number, or a formula's number result
  bool Bool = false;
  std::uint8_t Error = 0;
  std::u16string Text;  // string cell or string result
  int Style = 0;
  bool operator==(const ModelCell& O) const {
    // The number is compared bit by bit, so 0.0 and -0.0 count as different, and a NaN equals one
    // with the same bits.
    return Kind == O.Kind && std::memcmp(&Number, &O.Number, sizeof Number) == 0 && Bool == O.Bool &&
           Error == O.Error && Text == O.Text && Style == O.Style;
  }
};

using Key = std::pair<int, int>;  // (row, col): the store's walking order

// Applies each random operation to a real store and to plain maps, then compares the two. Step
// changes both sides and checks the touched cell; CheckColumns and CheckAll compare more of the
// sheet at intervals chosen by the test. Store calls take the column first, while the map keys
// hold the row first.
class ModelRun {
public:
  // The store is given pointers to both counters, so they are declared before it: members are
  // destroyed in reverse order, and the counters outlive the store.
  CountingStrings sst;
  CountingFormats xf;
  TXLSCellMMU store{0, 0, &sst, &xf};
  std::map<Key, ModelCell> cells;
  std::map<int, int> rows;  // row -> header style
  // The fixed seed repeats the same sequence of operations on every run, so a failing step can be
  // reached again.
  std::mt19937_64 rng{20261210};
  int maxRow, maxCol;
  int LastOp = -1;

  ModelRun(int MaxRow, int MaxCol) : maxRow(MaxRow), maxCol(MaxCol) {
    for (int i = 0; i < 300; ++i) texts.push_back(u"text " + std::u16string(1, char16_t(0x4E00 + i)) + u"#");
  }

  // Gives 0 to N - 1; N must be above zero because it is the divisor.
  int Rand(int N) { return static_cast<int>(rng() % static_cast<std::uint64_t>(N)); }
  double RandomNumber() {
    switch (Rand(5)) {
      case 0: return Rand(256) - 128;                      // int8
      case 1: return Rand(2000000) - 1000000;              // int16 / int32
      case 2: return (Rand(2000000) - 1000000) / 100.0;    // hundredths
      case 3: return (Rand(2000000) - 1000000) / 10000.0;  // ten-thousandths
      default: {
        std::uniform_real_distribution<double> d(-1e6, 1e6);
        return d(rng);
      }
    }
  }
  // A third of the draws give style 0, the rest 1 to 6. With so few styles many cells share one,
  // which drives the use counts up and down.
  int RandomStyle() { return Rand(3) == 0 ? 0 : 1 + Rand(6); }
  const std::u16string& RandomText() { return texts[static_cast<std::size_t>(Rand(static_cast<int>(texts.size())))]; }

  ModelCell* Find(int Col, int Row) {
    auto it = cells.find({Row, Col});
    return it == cells.end() ? nullptr : &it->second;
  }
  static bool IsFormula(const ModelCell& C) { return C.Kind >= cvkFloatFormula; }
  // The emplace leaves the header style of an existing row alone; only a row new to the model
  // starts with style 0.
  void Put(int Col, int Row, const ModelCell& C) {
    cells[{Row, Col}] = C;
    rows.emplace(Row, 0);
  }
  // A row goes with its last cell, header style included. Removing an absent cell returns early,
  // so a row that has only a header stays.
  void Remove(int Col, int Row) {
    if (cells.erase({Row, Col}) == 0) return;
    auto it = cells.lower_bound({Row, 0});
    if (it == cells.end() || it->first.first != Row) rows.erase(Row);
  }

  void Step() {
    const int col = Rand(maxCol);
    const int row = Rand(maxRow);
    const int style = RandomStyle();
    // Taken before the store call, so it describes the cell as it was. Put leaves the pointer
    // valid, as map nodes do not move, but after Remove it must not be read.
    ModelCell* old = Find(col, row);
    const int own = old ? old->Style : 0;
    // The style expected from most updates: a cell's own style wins unless it is 0. With own style
    // 3 and drawn style 5 the result is 3; with own style 0 it is 5.
    const int keep = own ? own : style;
    LastOp = Rand(20);
    switch (LastOp) {
      case 0:
      case 1:
      case 2:
      case 3: {
        double v = RandomNumber();
        // A write replaces whatever was there, a formula too, and takes the drawn style even when
        // that is 0.
        store.WriteFloat(col, row, style, v);
        Put(col, row, {cvkFloat, v, false, 0, u"", style});
        break;
      }
      case 4:
      case 5: {
        double v = RandomNumber();
        store.UpdateFloat(col, row, style, v);
        // Updating a formula cell changes only its result. The copy keeps the style, and the kind
        // follows the type of the new result.
        if (old && IsFormula(*old)) {
          ModelCell c = *old;
          c.Kind = cvkFloatFormula;
          c.Number = v;
          c.Text.clear();
          c.Bool = false;
          c.Error = 0;
          Put(col, row, c);
        } else {
          Put(col, row, {cvkFloat, v, false, 0, u"", keep});
        }
        break;
      }
      case 6:
      case 7: {
        const std::u16string& t = RandomText();
        store.UpdateString(col, row, style, t);
        if (old && IsFormula(*old)) {
          ModelCell c = *old;
          c.Kind = cvkStringFormula;
          c.Text = t;
          c.Number = 0;
          c.Bool = false;
          c.Error = 0;
          Put(col, row, c);
        } else {
          // A string cell keeps its own style, also none.
          Put(col, row, {cvkString, 0, false, 0, t, old && old->Kind == cvkString ? own : keep});
        }
        break;
      }
      case 8: {
        const std::u16string& t = RandomText();
        store.WriteString(col, row, style, t);
        Put(col, row, {cvkString, 0, false, 0, t, style});
        break;
      }
      case 9: {
        bool b = Rand(2) == 1;
        store.UpdateBoolean(col, row, style, b);
        if (old && IsFormula(*old)) {
          ModelCell c = *old;
          c.Kind = cvkBooleanFormula;
          c.Bool = b;
          c.Number = 0;
          c.Text.clear();
          c.Error = 0;
          Put(col, row, c);
        } else {
          // A boolean cell keeps even style 0, whereas a cell of another kind with style 0 takes
          // the drawn one.
          Put(col, row, {cvkBoolean, 0, b, 0, u"", old && old->Kind == cvkBoolean ? own : keep});
        }
        break;
      }
      case 10: {
        std::uint8_t e = static_cast<std::uint8_t>(1 + Rand(7));
        store.UpdateError(col, row, style, e);
        if (old && IsFormula(*old)) {
          ModelCell c = *old;
          c.Kind = cvkErrorFormula;
          c.Error = e;
          c.Number = 0;
          c.Text.clear();
          c.Bool = false;
          Put(col, row, c);
        } else {
          Put(col, row, {cvkError, 0, false, e, u"", old && old->Kind == cvkError ? own : keep});
        }
        break;
      }
      case 11: {
        // A blank of style 0 is still a cell: the model keeps an entry, and CheckCell expects the
        // store to find it.
        store.WriteBlank(col, row, 0, style);
        Put(col, row, {cvkBlank, 0, false, 0, u"", style});
        break;
      }
      case 12: {
        static const std::uint8_t tokens[] = {0x1E, 0x01, 0x00, 0x1E, 0x02, 0x00, 0x03};
        double v = RandomNumber();
        // Passes the first 1 to 7 token bytes, so formula cells differ in length. Unlike
        // WriteFloat, this write is expected to keep a nonzero style the cell already had.
        store.WriteFormulaPtgs(col, row, style, tokens, 1 + Rand(7), v);
        Put(col, row, {cvkFloatFormula, v, false, 0, u"", keep});
        break;
      }
      case 13:
      case 14:
      case 15: {
        store.DeleteCell(col, row);
        Remove(col, row);
        break;
      }
      case 16: {
        TMMUCellRef ref;
        store.FindCell(col, row, ref);
        // Also called when no cell was found; the model stays unchanged then, so CheckCell fails
        // if this call creates one.
        store.SetStyle(col, row, ref, style);
        if (old) old->Style = style;
        break;
      }
      case 17: {
        store.ClearValue(col, row);
        if (old && old->Kind != cvkBlank) {
          // Clearing leaves a styled cell as a blank and removes an unstyled one, possibly with
          // its row. A cell that is already blank stays, even with style 0.
          if (old->Style) Put(col, row, {cvkBlank, 0, false, 0, u"", old->Style});
          else Remove(col, row);
        }
        break;
      }
      case 18: {
        if (Rand(50) == 0) {
          // The store's range includes its last row, while the map erasures below stop before
          // their end key, hence last + 1 there. With 4000 rows, row 3900 and a draw of 250, last
          // is 3999.
          const int last = std::min(maxRow - 1, row + Rand(400));
          store.ClearRows(row, last);
          cells.erase(cells.lower_bound({row, 0}), cells.lower_bound({last + 1, 0}));
          rows.erase(rows.lower_bound(row), rows.lower_bound(last + 1));
        } else {
          store.AddRow(row, style);
          // Assignment, not emplace: adding an existing row changes its header style, but not the
          // styles of its cells.
          rows[row] = style;
        }
        break;
      }
      default: {
        TMMUCellRef ref;
        // Only a formula cell takes a result this way; for other cells the step changes nothing
        // and just runs the check.
        if (old && IsFormula(*old) && store.FindCell(col, row, ref)) {
          const std::u16string& t = RandomText();
          store.SetFormulaResultString(ref, col, row, t);
          old->Kind = cvkStringFormula;
          old->Text = t;
          old->Number = 0;
          old->Bool = false;
          old->Error = 0;
        }
      }
    }
    CheckCell(col, row);
  }

  // Fills only the field that belongs to the kind, so the result can be compared whole with a
  // model cell. Formula tokens are not read back.
  ModelCell Read(const TMMUCellRef& Ref) {
    ModelCell c;
    c.Kind = TXLSCellMMU::CellType(Ref);
    c.Style = TXLSCellMMU::GetStyle(Ref);
    switch (c.Kind) {
      case cvkFloat:
      case cvkFloatFormula: c.Number = TXLSCellMMU::GetFloat(Ref); break;
      case cvkBoolean: c.Bool = TXLSCellMMU::GetBoolean(Ref); break;
      case cvkBooleanFormula: c.Bool = TXLSCellMMU::GetFormulaBoolean(Ref); break;
      case cvkError: c.Error = TXLSCellMMU::GetError(Ref); break;
      case cvkErrorFormula: c.Error = TXLSCellMMU::GetFormulaError(Ref); break;
      case cvkString: store.GetString(Ref, c.Text); break;
      case cvkStringFormula: TXLSCellMMU::GetFormulaString(Ref, c.Text); break;
      default: break;
    }
    return c;
  }

  void CheckCell(int Col, int Row) {
    TMMUCellRef ref;
    const bool found = store.FindCell(Col, Row, ref);
    const ModelCell* m = Find(Col, Row);
    ASSERT_EQ(found, m != nullptr) << "cell " << Col << "," << Row << " op " << LastOp;
    if (m) {
      ASSERT_EQ(Read(ref), *m) << "cell " << Col << "," << Row;
    }
    ASSERT_EQ(static_cast<bool>(store.FindRow(Row)), rows.count(Row) == 1) << "row " << Row;
  }

  // The first columns are asked for now and then, so that the store keeps their numbers while the
  // changes go on; the numbers it gives must be the model's.
  static constexpr int kAskedColumns = 12;
  void AskColumn() { store.ColumnNumbers(Rand(std::min(maxCol, kAskedColumns))); }
  void CheckColumns() {
    const int count = std::min(maxCol, kAskedColumns);
    std::vector<TColumnNumbers> want(static_cast<std::size_t>(count));
    for (const auto& [k, c] : cells) {
      // Skips rather than stops, because the walk goes row by row and the next row starts again at
      // column 0.
      if (k.second >= count) continue;
      std::uint8_t kind = TColumnNumbers::Number;
      double value = c.Number;
      if (c.Kind == cvkError || c.Kind == cvkErrorFormula) kind = TColumnNumbers::Error, value = c.Error;
      else if (c.Kind != cvkFloat && c.Kind != cvkFloatFormula) continue;
      TColumnNumbers& w = want[static_cast<std::size_t>(k.second)];
      // Rows rise within a column, so resizing to row + 1 fills the gap with None and makes back()
      // this row. Numbers in rows 2 and 5 give six entries, with None at 0, 1, 3 and 4. The arrays
      // end at the last number or error.
      w.Kind.resize(static_cast<std::size_t>(k.first) + 1, TColumnNumbers::None);
      w.Value.resize(static_cast<std::size_t>(k.first) + 1, 0.0);
      w.Kind.back() = kind;
      w.Value.back() = value;
    }
    for (int col = 0; col < count; ++col) {
      const TColumnNumbers& got = store.ColumnNumbers(col);
      ASSERT_EQ(got.Kind, want[static_cast<std::size_t>(col)].Kind) << "column " << col;
      ASSERT_EQ(got.Value, want[static_cast<std::size_t>(col)].Value) << "column " << col;
    }
  }

  // The whole store against the model: every cell by a walk, row headers and use counts.
  void CheckAll() {
    std::map<Key, ModelCell> seen;
    store.BeginIterate(0);
    while (store.IterNext()) seen[{store.IterRow(), store.IterCol()}] = Read(*store.IterCellRef());
    ASSERT_EQ(seen.size(), cells.size());
    ASSERT_TRUE(seen == cells);
    std::map<int, int> expectXF;
    std::map<int, int> expectSST;
    for (const auto& [k, c] : cells) {
      // Each cell and each row header holds one use of its style, style 0 included.
      ++expectXF[c.Style];
      // Only string cells count as uses of a shared string; a formula's string result does not.
      if (c.Kind == cvkString) ++expectSST[sst.Index.at(c.Text)];
    }
    for (const auto& [r, style] : rows) {
      TMMURowHeader h = store.FindRow(r);
      ASSERT_TRUE(h) << r;
      ASSERT_EQ(h.Style(), style) << r;
      ++expectXF[style];
    }
    std::map<int, int> liveXF;
    for (const auto& [k, v] : expectXF)
      if (v) liveXF[k] = v;
    ASSERT_EQ(xf.Live(), liveXF);
    for (std::size_t i = 0; i < sst.Uses.size(); ++i) {
      auto it = expectSST.find(static_cast<int>(i));
      // A string that no cell holds any more must be back at zero uses.
      ASSERT_EQ(sst.Uses[i], it == expectSST.end() ? 0 : it->second) << "string " << i;
    }
    store.CalcDimension();
    if (cells.empty() && rows.empty()) {
      ASSERT_EQ(store.Dimension(), (TXLSCellArea{-1, -1, -1, -1}));
    } else if (!cells.empty()) {
      int c1 = INT32_MAX, c2 = -1;
      for (const auto& [k, c] : cells) {
        c1 = std::min(c1, k.second);
        c2 = std::max(c2, k.second);
      }
      // Rows come from the headers and columns from the cells, so a row without cells can widen
      // the row range but not the column range.
      ASSERT_EQ(store.Dimension(), (TXLSCellArea{rows.begin()->first, rows.rbegin()->first, c1, c2}));
    }
    ASSERT_EQ(store.LastRow(), rows.empty() ? -1 : rows.rbegin()->first);
  }

private:
  std::vector<std::u16string> texts;
};

TEST(CellStoreModel, MillionsOfMixedOperations) {
  // A dense sheet (rows rebuilt in their middle) and a sparse one spread over many blocks.
  struct Shape {
    int Rows, Cols, Ops;
  } shapes[] = {{4000, 16, 1700000}, {200000, 700, 300000}};
  for (const Shape& s : shapes) {
    ModelRun run(s.Rows, s.Cols);
    for (int i = 0; i < s.Ops; ++i) {
      run.Step();
      // A failed ASSERT inside a helper returns from that helper only, so the loop has to stop
      // itself.
      if (::testing::Test::HasFatalFailure()) return;
      if (i % 512 == 0) run.AskColumn();
      if (i % 50000 == 49999) {
        run.CheckColumns();
        if (::testing::Test::HasFatalFailure()) return;
      }
      if (i % 250000 == 249999) {
        run.CheckAll();
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
    // Covers the operations since the last periodic check: the dense shape's last one comes after
    // 1500000 of 1700000, the sparse one's after 250000 of 300000.
    run.CheckAll();
    // Guards against a run that leaves the sheet nearly empty, where the comparisons would prove
    // little.
    EXPECT_GT(run.cells.size(), 1000u);
  }
}

}  // namespace
}  // namespace workbook
