// The cell store: number packing, cell kinds and their use counts, formula records, rows, the used
// area and the cursor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <tuple>
#include <vector>

#include "core/byte_io.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_store.h"
#include "workbook/exceptions.h"
#include "workbook/testing/cell_printers.h"
#include "workbook/tests/cell_store_test_support.h"

namespace workbook {
namespace {

using testing_support::CountingFormats;
using testing_support::CountingStrings;

std::int32_t PackedInt(const std::uint8_t (&P)[8]) { return static_cast<std::int32_t>(core::load_le32(P)); }

TEST(PackFloat, Forms) {
  struct Case {
    double Value;
    TMMUCellType Type;
    std::int64_t Stored;  // checked for the integer forms
  } cases[] = {
      {0, mctDouble, 0},
      {5, mctInt8, 5},
      {-128, mctInt8, -128},
      {127, mctInt8, 127},
      {-129, mctInt16, -129},
      {32767, mctInt16, 32767},
      {40000, mctInt32, 40000},
      {2147483647.0, mctInt32, 2147483647},
      {-2147483646.0, mctInt32, -2147483646},
      {-2147483647.0, mctDouble, 0},
      {-2147483648.0, mctDouble, 0},
      {0.5, mctInt32Div100, 50},
      {-0.5, mctDouble, 0},
      {1.2345, mctInt32Div10000, 12345},
      {1.23456, mctDouble, 0},
      {7.00000000001, mctDouble, 0},
      {100000000.5, mctDouble, 0},
      {12345.67, mctInt32Div100, 1234567},
      {99999.99, mctDouble, 0},
      {21474836.47, mctDouble, 0},
      {0.0001, mctInt32Div10000, 1},
      // The largest magnitudes, where the scaled product in double precision is furthest from exact
      // (decimals a double holds exactly: 214748.3647 is not one, and stays a double).
      {214748.0625, mctInt32Div10000, 2147480625},
      {-214748.0625, mctInt32Div10000, -2147480625},
      {214748.3647, mctDouble, 0},
      {2147483.5, mctInt32Div100, 214748350},
      {2147483646.25, mctDouble, 0},
      {0.1, mctInt32Div100, 10},
      {-12.5, mctInt32Div100, -1250},
      {1e300, mctDouble, 0},
      // Values near a 4-decimal number are not snapped to it: they must read back exactly.
      {0.1 + 0.2, mctDouble, 0},
      {5.000000000000001, mctDouble, 0},
      {INFINITY, mctDouble, 0},
  };
  for (const Case& c : cases) {
    std::uint8_t packed[8];
    const int type = TXLSCellMMU::PackFloat(packed, c.Value);
    EXPECT_EQ(static_cast<TMMUCellType>(type), c.Type) << c.Value;
    std::int64_t stored = 0;
    if (type == mctInt8) stored = static_cast<std::int8_t>(packed[0]);
    if (type == mctInt16) stored = static_cast<std::int16_t>(core::load_le16(packed));
    if (type >= mctInt32 && type <= mctInt32Div10000) stored = PackedInt(packed);
    EXPECT_EQ(stored, c.Stored) << c.Value;
    const double back = TXLSCellMMU::UnpackFloat(static_cast<std::uint8_t>(type), packed);
    EXPECT_EQ(std::memcmp(&back, &c.Value, sizeof back), 0) << c.Value;
  }
  std::uint8_t packed[8];
  EXPECT_EQ(static_cast<TMMUCellType>(TXLSCellMMU::PackFloat(packed, NAN)), mctDouble);
}

TEST(PackFloat, EveryFormReadsBackExactly) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::int64_t> ints(-3000000000LL, 3000000000LL);
  for (int i = 0; i < 200000; ++i) {
    double v;
    switch (i % 4) {
      case 0: v = static_cast<double>(ints(rng)) / 10000.0; break;                          // decimals
      case 1: v = static_cast<double>(ints(rng) % 100000) / 100.0; break;                   // money
      case 2: v = std::ldexp(static_cast<double>(rng() >> 11), -(int)(rng() % 80)); break;  // any
      default: {
        std::uint64_t bits = rng();
        std::memcpy(&v, &bits, sizeof v);
      }
    }
    std::uint8_t packed[8];
    const int type = TXLSCellMMU::PackFloat(packed, v);
    const double back = TXLSCellMMU::UnpackFloat(static_cast<std::uint8_t>(type), packed);
    if (std::isnan(v)) {
      EXPECT_TRUE(std::isnan(back));
      continue;
    }
    ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << v << " type " << type;
  }
}

// The store's forms are PackFloat's, narrowed: hundredths within 16 bits, 128..255 and +0. Its
// shortcuts for whole numbers and hundredths must agree with that at the edges of their ranges.
TEST(PackFloat, CellFormsAreTheNarrowedPackedForms) {
  auto expected = [](double V, std::uint8_t(&P)[8]) -> int {
    const int t = TXLSCellMMU::PackFloat(P, V);
    const std::int32_t i = PackedInt(P);
    if (t == mctInt32Div100 && i >= -32768 && i <= 32767) return mctInt16Div100;
    if (t == mctInt16 && i >= 128 && i <= 255) return mctUInt8;
    if (t == mctDouble && core::load_le64(P) == 0) return mctInt8;
    return t;
  };
  TXLSCellMMU registerSizes(0, 0, nullptr, nullptr);
  std::vector<double> values;
  for (int h = -40000; h <= 40000; ++h) {
    const double v = h / 100.0;
    values.insert(values.end(), {v, std::nextafter(v, 1e9), std::nextafter(v, -1e9)});
  }
  for (double v : {-0.0, 0.0, 4.9e-324, -4.9e-324, 1e-9, -1e-9, 255.5, -128.5, 327.675, -327.675}) values.push_back(v);
  // Whole numbers at the edges of 16 and 32 bits.
  for (double v : {32767.0, 32768.0, -32768.0, -32769.0, 65535.0, 100000.0, 1e9, -1e9, 2147483646.0, 2147483647.0,
                   2147483648.0, -2147483645.0, -2147483646.0, -2147483647.0, -2147483648.0, 1e15})
    values.push_back(v);
  for (const double v : values) {
    std::uint8_t want[8], got[8];
    const int type = expected(v, want);
    ASSERT_EQ(TXLSCellMMU::PackCellFloat(got, v), type) << v;
    const int size = TXLSMMUVectorManager::CellSize(static_cast<std::uint8_t>(type));
    if (type == mctInt16Div100 || type == mctUInt8) {
      // Narrowed from the 16- or 32-bit integer.
      ASSERT_EQ(type == mctUInt8 ? got[0] : static_cast<std::int16_t>(core::load_le16(got)), PackedInt(want)) << v;
    } else if (!(type == mctInt8 && v == 0)) {
      ASSERT_EQ(std::memcmp(got, want, static_cast<std::size_t>(size)), 0) << v;
    }
    const double back = TXLSCellMMU::UnpackFloat(static_cast<std::uint8_t>(type), got);
    ASSERT_EQ(std::memcmp(&back, &v, sizeof v), 0) << v;
  }
}

class StoreTest : public ::testing::Test {
protected:
  CountingStrings sst;
  CountingFormats xf;
  TXLSCellMMU store{0, 0, &sst, &xf};

  TMMUCellRef Ref(int Col, int Row) {
    TMMUCellRef r;
    store.FindCell(Col, Row, r);
    return r;
  }
};

TEST_F(StoreTest, NumbersReadBack) {
  store.WriteFloat(0, 0, 0, 70000);
  store.WriteFloat(1, 0, 0, 0.1);
  store.WriteFloat(2, 0, 5, -0.25);
  EXPECT_EQ(TXLSCellMMU::GetFloat(Ref(0, 0)), 70000);
  EXPECT_EQ(TypeCodeOf(Ref(0, 0)), mctInt32);
  // Hundredths that fit 16 bits are stored in two bytes.
  EXPECT_EQ(TypeCodeOf(Ref(1, 0)), mctInt16Div100);
  EXPECT_EQ(core::load_le16(Ref(1, 0).Data), 10u);
  EXPECT_EQ(TXLSCellMMU::GetFloat(Ref(1, 0)), 0.1);
  EXPECT_EQ(TypeCodeOf(Ref(2, 0)), WithStyle(mctDouble));
  EXPECT_EQ(TXLSCellMMU::GetStyle(Ref(2, 0)), 5);
  EXPECT_EQ(TXLSCellMMU::GetFloat(Ref(2, 0)), -0.25);
  // Three cells and one new row on XF 0 and 5.
  EXPECT_EQ(xf.UsesOf(0), 3);
  EXPECT_EQ(xf.UsesOf(5), 1);
}

// The stored forms beside PackFloat's, at their edges and for values no compact form holds; each
// value reads back bit for bit through a lookup, the cursor and the run walk.
TEST_F(StoreTest, StoredNumberFormsAndTheirEdges) {
  auto bits = [](std::uint64_t B) {
    double v;
    std::memcpy(&v, &B, sizeof v);
    return v;
  };
  const struct {
    double Value;
    TMMUCellType Type;
  } cases[] = {
      {0.0, mctInt8},
      {-0.0, mctDouble},
      {127, mctInt8},
      {128, mctUInt8},
      {255, mctUInt8},
      {256, mctInt16},
      {-129, mctInt16},
      {327.67, mctInt16Div100},
      {-327.68, mctInt16Div100},
      {327.68, mctInt32Div100},
      {-327.69, mctInt32Div100},
      {0.05, mctInt16Div100},
      {-21.5, mctInt16Div100},
      {1.2345, mctInt32Div10000},
      {4.9e-324, mctDouble},                     // the smallest denormal
      {bits(0x000FFFFFFFFFFFFFull), mctDouble},  // the largest denormal
      {9007199254740993.0, mctDouble},           // beyond 2^53
      {1e300, mctDouble},
      {-2147483648.0, mctDouble},
      {bits(0x7FF8000000000001ull), mctDouble},  // NaN payloads
      {bits(0xFFF4000000000123ull), mctDouble},
      {bits(0x7FF0000000000000ull), mctDouble},  // infinity
  };
  int col = 0;
  for (const auto& c : cases) store.WriteFloat(col++, 3, 0, c.Value);
  std::vector<double> walked, cursor;
  store.ForEachCell(0, 0, XLS_MAXCOL, 10, false, [&](int, int, const TMMUCellRef& R) {
    walked.push_back(TXLSCellMMU::GetFloat(R));
    return true;
  });
  store.BeginIterate(0);
  while (store.IterNext()) cursor.push_back(store.IterFloat());
  ASSERT_EQ(walked.size(), std::size(cases));
  ASSERT_EQ(cursor.size(), std::size(cases));
  col = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(col);
    const TMMUCellRef r = Ref(col, 3);
    EXPECT_EQ(TypeCodeOf(r), c.Type);
    EXPECT_EQ(TXLSCellMMU::CellType(r), cvkFloat);
    for (double back :
         {TXLSCellMMU::GetFloat(r), walked[static_cast<std::size_t>(col)], cursor[static_cast<std::size_t>(col)]})
      EXPECT_EQ(std::memcmp(&back, &c.Value, sizeof back), 0) << c.Value;
    ++col;
  }
}

TEST_F(StoreTest, PositionsOutsideTheGridAreRefused) {
  EXPECT_THROW(store.WriteFloat(16384, 0, 0, 1), Exception);
  EXPECT_THROW(store.WriteBlank(0, 1048576, 0, 3), Exception);
  EXPECT_THROW(store.WriteString(-1, 0, 0, u"x"), Exception);
  EXPECT_THROW(store.AddRow(-5, 0), Exception);
  store.WriteFloat(16383, 1048575, 0, 1);
  EXPECT_EQ(store.LastRow(), 1048575);
  EXPECT_EQ(xf.Live(), (std::map<int, int>{{0, 2}}));
  EXPECT_EQ(sst.Uses, std::vector<int>{0});
}

TEST_F(StoreTest, BlankAlwaysCarriesItsStyleField) {
  store.WriteBlank(3, 2, 0, 0);
  TMMUCellRef r = Ref(3, 2);
  EXPECT_EQ(TypeCodeOf(r), WithStyle(mctBlank));
  EXPECT_EQ(TXLSCellMMU::GetStyle(r), 0);
  EXPECT_EQ(TXLSCellMMU::CellType(r), cvkBlank);
  std::u16string t;
  EXPECT_FALSE(store.GetAsText(3, 2, t));
}

TEST_F(StoreTest, UpdateStringChangesWidthAndKeepsStyle) {
  sst.Grow(70001);
  store.WriteStringIndex(0, 0, 9, 100);
  EXPECT_EQ(TypeCodeOf(Ref(0, 0)), WithStyle(mctSST16));
  sst.Texts[70000] = u"far";
  sst.Index[u"far"] = 70000;
  store.UpdateString(0, 0, 0, u"far");
  TMMUCellRef r = Ref(0, 0);
  EXPECT_EQ(TypeCodeOf(r), WithStyle(mctSST32));
  EXPECT_EQ(TXLSCellMMU::GetStringIndex(r), 70000);
  EXPECT_EQ(TXLSCellMMU::GetStyle(r), 9);
  EXPECT_EQ(sst.UsesOf(100), 0);
  EXPECT_EQ(sst.UsesOf(70000), 1);
  EXPECT_EQ(xf.UsesOf(9), 1);
  // Same width: the index changes in place.
  store.UpdateString(0, 0, 0, sst.Texts[69999]);
  EXPECT_EQ(TXLSCellMMU::GetStringIndex(Ref(0, 0)), 69999);
  EXPECT_EQ(sst.UsesOf(70000), 0);
  // The same text written over itself keeps exactly one use.
  store.UpdateString(0, 0, 0, sst.Texts[69999]);
  EXPECT_EQ(sst.UsesOf(69999), 1);
  std::u16string t;
  store.GetString(Ref(0, 0), t);
  EXPECT_EQ(t, sst.Texts[69999]);
}

TEST_F(StoreTest, WritesOverCellsGiveTheirUsesBack) {
  store.WriteString(0, 0, 3, u"a");
  store.WriteFloat(0, 0, 4, 1.5);
  EXPECT_EQ(sst.UsesOf(0), 0);
  EXPECT_EQ(xf.UsesOf(3), 0);
  EXPECT_EQ(xf.UsesOf(4), 1);
  store.UpdateBoolean(0, 0, 7, true);  // keeps its own style 4
  EXPECT_EQ(TXLSCellMMU::GetStyle(Ref(0, 0)), 4);
  EXPECT_TRUE(TXLSCellMMU::GetBoolean(Ref(0, 0)));
  store.UpdateError(1, 0, 7, errDiv0);  // a new cell takes Style
  EXPECT_EQ(TXLSCellMMU::GetStyle(Ref(1, 0)), 7);
  std::u16string t;
  EXPECT_TRUE(store.GetAsText(1, 0, t));
  EXPECT_EQ(t, u"#DIV/0!");
  EXPECT_EQ(xf.Live(), (std::map<int, int>{{0, 1}, {4, 1}, {7, 1}}));
}

TEST_F(StoreTest, CellTextIsCutAtTheLimit) {
  std::u16string longText(40000, u'x');
  store.WriteString(0, 0, 0, longText);
  std::u16string t;
  store.GetString(Ref(0, 0), t);
  EXPECT_EQ(t.size(), static_cast<std::size_t>(MAX_CELL_TEXT));
}

TEST_F(StoreTest, GetNumberOrErrorAndText) {
  store.WriteString(0, 0, 0, u"x");
  store.WriteError(1, 0, 0, errDiv0);
  store.WriteFloat(2, 0, 0, 1234.5);
  store.WriteBoolean(3, 0, 0, false);
  store.WriteFloat(4, 0, 0, 1e20);
  double v = 9;
  bool notNumber = false;
  EXPECT_EQ(store.GetNumberOrError(0, 0, v, notNumber), 0);
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(notNumber);
  EXPECT_EQ(store.GetNumberOrError(1, 0, v, notNumber), errDiv0);
  EXPECT_FALSE(notNumber);
  EXPECT_EQ(store.GetNumberOrError(2, 0, v, notNumber), 0);
  EXPECT_EQ(v, 1234.5);
  EXPECT_EQ(store.GetNumberOrError(9, 9, v, notNumber), 0);
  EXPECT_TRUE(notNumber);
  // A formula's cached number or error counts as the cell's own; a truth value is no number.
  const std::uint8_t tokens[] = {0x1E, 0x01, 0x00};
  store.WriteFormulaPtgs(6, 0, 0, tokens, sizeof tokens, 7.5);
  TXLSFormulaHelper& F = store.FormulaHelper();
  F.Clear();
  F.Col = 7;
  F.Row = 0;
  F.Style = 0;
  F.SetResultError(errRef);
  F.SetPtgsCopy(tokens, sizeof tokens);
  store.WriteFormula();
  notNumber = true;
  EXPECT_EQ(store.GetNumberOrError(6, 0, v, notNumber), 0);
  EXPECT_EQ(v, 7.5);
  EXPECT_FALSE(notNumber);
  notNumber = true;
  EXPECT_EQ(store.GetNumberOrError(7, 0, v, notNumber), errRef);
  EXPECT_FALSE(notNumber);
  notNumber = false;
  EXPECT_EQ(store.GetNumberOrError(3, 0, v, notNumber), 0);
  EXPECT_TRUE(notNumber);
  std::u16string t;
  EXPECT_TRUE(store.GetAsText(2, 0, t));
  EXPECT_EQ(t, u"1234.5");
  EXPECT_TRUE(store.GetAsText(3, 0, t));
  EXPECT_EQ(t, u"FALSE");
  EXPECT_TRUE(store.GetAsText(4, 0, t));
  EXPECT_EQ(t, u"1E20");
  EXPECT_FALSE(store.GetAsText(5, 0, t));
}

TEST_F(StoreTest, SetStylePaths) {
  store.WriteFloat(0, 0, 0, 2.5);
  store.WriteString(1, 0, 6, u"s");
  store.WriteFormulaPtgs(2, 0, 0, reinterpret_cast<const std::uint8_t*>("\x1E\x01\x00"), 3, 7.5);
  store.SetStyle(0, 0, Ref(0, 0), 8);  // style field appears
  EXPECT_EQ(TXLSCellMMU::GetStyle(Ref(0, 0)), 8);
  EXPECT_EQ(TXLSCellMMU::GetFloat(Ref(0, 0)), 2.5);
  store.SetStyle(1, 0, Ref(1, 0), 9);  // in place
  store.SetStyle(1, 0, Ref(1, 0), 0);  // style field goes
  EXPECT_EQ(TypeCodeOf(Ref(1, 0)), mctSST16);
  EXPECT_EQ(sst.UsesOf(0), 1);
  store.SetStyle(2, 0, Ref(2, 0), 11);
  TMMUCellRef f = Ref(2, 0);
  EXPECT_EQ(TXLSCellMMU::GetStyle(f), 11);
  EXPECT_EQ(TXLSCellMMU::GetFormulaFloat(f), 7.5);
  const std::uint8_t* ptgs;
  ASSERT_EQ(TXLSCellMMU::GetFormulaPtgs(f, ptgs), 3);
  EXPECT_EQ(ptgs[0], 0x1E);
  // Three cells (XF 8, XF 0, XF 11) and the row's header (XF 0).
  EXPECT_EQ(xf.Live(), (std::map<int, int>{{0, 2}, {8, 1}, {11, 1}}));
}

TEST_F(StoreTest, ClearValueReleasesTheValue) {
  store.WriteString(0, 0, 5, u"gone");
  store.WriteString(1, 0, 0, u"also");
  store.WriteFloat(2, 0, 0, 1);
  store.ClearValue(0, 0);
  EXPECT_EQ(TypeCodeOf(Ref(0, 0)), WithStyle(mctBlank));
  EXPECT_EQ(TXLSCellMMU::GetStyle(Ref(0, 0)), 5);
  EXPECT_EQ(sst.UsesOf(0), 0);
  store.ClearValue(1, 0);
  EXPECT_TRUE(store.CellIsEmpty(1, 0));
  EXPECT_EQ(sst.UsesOf(1), 0);
  store.ClearValue(2, 0);
  EXPECT_TRUE(store.CellIsEmpty(2, 0));
  EXPECT_EQ(xf.Live(), (std::map<int, int>{{0, 1}, {5, 1}}));
}

TEST_F(StoreTest, RowsComeAndGoWithTheirCells) {
  store.WriteFloat(4, 10, 0, 1);
  TMMURowHeader h = store.FindRow(10);
  ASSERT_TRUE(h);
  // A new row: the default height, no flags, style or outline level.
  EXPECT_EQ(h.Height(), 300);
  EXPECT_EQ(h.Flags(), 0);
  EXPECT_EQ(h.Style(), 0);
  EXPECT_EQ(h.OutlineLevel(), 0);
  h.SetHeight(1000);
  h.SetFlags(TMMURowHeader::rhfCustomHeight);
  store.DeleteCell(4, 10);
  EXPECT_FALSE(store.FindRow(10));
  EXPECT_EQ(xf.Live(), (std::map<int, int>{}));
  // AddRow gives a header without cells and swaps the header's use on a second call.
  store.AddRow(20, 3);
  store.AddRow(20, 4);
  EXPECT_EQ(store.FindRow(20).Style(), 4);
  EXPECT_EQ(xf.Live(), (std::map<int, int>{{4, 1}}));
  store.WriteFloat(0, 20, 0, 1);
  EXPECT_EQ(store.FindRow(20).Style(), 4);
}

TEST_F(StoreTest, ClearRows) {
  for (int r = 0; r < 401; ++r) store.WriteString(r % 7, r, r % 3, u"t" + std::u16string(1, char16_t(u'a' + r % 5)));
  store.ClearRows(600, 700);
  EXPECT_EQ(store.LastRow(), 400);
  store.ClearRows(-1, 700);
  EXPECT_EQ(store.LastRow(), 400);
  store.ClearRows(100, 99);
  EXPECT_EQ(store.LastRow(), 400);
  store.ClearRows(250, 300);  // across a block boundary
  EXPECT_TRUE(store.FindRow(249));
  EXPECT_FALSE(store.FindRow(250));
  EXPECT_FALSE(store.FindRow(300));
  EXPECT_TRUE(store.FindRow(301));
  EXPECT_FALSE(store.CellIsEmpty(301 % 7, 301));
  store.ClearRows(0, 1000);
  EXPECT_EQ(store.LastRow(), -1);
  EXPECT_EQ(store.BlockCount(), 0);
  EXPECT_EQ(xf.Live(), (std::map<int, int>{}));
  for (int u : sst.Uses) EXPECT_EQ(u, 0);
}

TEST_F(StoreTest, CalcDimension) {
  store.CalcDimension();
  EXPECT_EQ(store.Dimension(), (TXLSCellArea{-1, -1, -1, -1}));
  store.AddRow(5, 0);
  store.CalcDimension();
  EXPECT_EQ(store.Dimension(), (TXLSCellArea{0, 0, 0, 0}));
  store.ClearRows(0, 10);
  for (int r = 300; r <= 400; r += 20) store.WriteFloat(2 + r % 4, r, 0, 1);
  store.WriteFloat(5, 400, 0, 1);
  store.CalcDimension();
  EXPECT_EQ(store.Dimension(), (TXLSCellArea{300, 400, 2, 5}));
  // A row with only a header counts for the rows, not for the columns.
  store.AddRow(10, 0);
  store.CalcDimension();
  EXPECT_EQ(store.Dimension(), (TXLSCellArea{10, 400, 2, 5}));
}

TEST_F(StoreTest, LastRowLooksOverAllBlocks) {
  store.WriteFloat(0, 10, 0, 1);
  store.WriteFloat(0, 600, 0, 1);
  store.DeleteCell(0, 600);
  EXPECT_EQ(store.LastRow(), 10);
  store.BeginIterate(0);
  ASSERT_TRUE(store.IterNext());
  EXPECT_EQ(store.IterRow(), 10);
  EXPECT_FALSE(store.IterNext());
  EXPECT_FALSE(store.IterNext());
}

TEST_F(StoreTest, IterationWalksInOrderAndToleratesRewritesAtTheCursor) {
  std::vector<std::pair<int, int>> cells = {{0, 1}, {5, 1}, {3, 255}, {0, 256}, {7, 1000}, {1, 70000}};
  for (auto [c, r] : cells) store.WriteFloat(c, r, 0, c + r);
  store.WriteString(9, 256, 0, u"s");
  store.AddRow(500, 0);  // header only: walked as a row without cells
  // Each row a height of its own, which the cursor's row header gives after a rewrite too.
  const auto height = [](int row) { return 100 + row % 900; };
  for (int r : {1, 255, 256, 500, 1000, 70000}) store.FindRow(r).SetHeight(static_cast<std::uint16_t>(height(r)));
  std::vector<std::pair<int, int>> seen;
  store.BeginIterate(0);
  while (store.IterNext()) {
    seen.emplace_back(store.IterCol(), store.IterRow());
    EXPECT_EQ(store.IterRowHeader().Height(), height(store.IterRow())) << store.IterCol() << "," << store.IterRow();
    if (store.IterCellType() == cvkFloat) {
      EXPECT_EQ(store.IterFloat(), store.IterCol() + store.IterRow());
      // Rewriting the cell at the cursor keeps the walk going.
      store.WriteFloat(store.IterCol(), store.IterRow(), 3, 0.5);
    } else {
      EXPECT_THROW(store.IterFloat(), Exception);
      EXPECT_EQ(store.IterStringIndex(), 0);
    }
  }
  std::vector<std::pair<int, int>> expected = {{0, 1}, {5, 1}, {3, 255}, {0, 256}, {9, 256}, {7, 1000}, {1, 70000}};
  EXPECT_EQ(seen, expected);
  store.BeginIterate(257);
  EXPECT_EQ(store.IterRow(), 500);
  EXPECT_FALSE(store.IterNextCol());
  EXPECT_FALSE(store.IterNextCol());  // a row's end stays its end
  ASSERT_TRUE(store.IterNextRow());
  EXPECT_EQ(store.IterRow(), 1000);
  ASSERT_TRUE(store.IterNextCol());
  EXPECT_EQ(store.IterCol(), 7);
  EXPECT_FALSE(store.IterNextCol());
  EXPECT_FALSE(store.IterNextCol());
  // A row left half way: the next row's walk starts at its own first cell.
  for (int c = 0; c < 5; ++c) store.WriteFloat(c, 2000, 0, c);
  store.WriteFloat(3, 2001, 0, 42);
  store.BeginIterate(2000);
  ASSERT_TRUE(store.IterNextCol());
  ASSERT_TRUE(store.IterNextCol());
  EXPECT_EQ(store.IterCol(), 1);
  ASSERT_TRUE(store.IterNextRow());
  EXPECT_EQ(store.IterRow(), 2001);
  ASSERT_TRUE(store.IterNextCol());
  EXPECT_EQ(store.IterCol(), 3);
  EXPECT_EQ(store.IterFloat(), 42);
  EXPECT_FALSE(store.IterNextCol());
  ASSERT_TRUE(store.IterRowHeader());
  // Clearing the store ends the walk: the cursor keeps no header of a row gone.
  store.Clear();
  EXPECT_FALSE(store.IterRowHeader());
  EXPECT_FALSE(store.IterNextCol());
  EXPECT_FALSE(store.IterNext());
}

// The cursor steps from cell to cell within a run and seeks between runs: every kind of run (typed,
// mixed, a formula's, skip bytes, runs past 127 cells) must give each cell once, with its value.
TEST_F(StoreTest, IterationVisitsEveryCellOfEveryKindOfRun) {
  struct Written {
    int Col, Row;
    double Number;  // NaN: a string cell, whose index is Col
  };
  std::vector<Written> cells;
  auto number = [&](int Col, int Row, double V) {
    store.WriteFloat(Col, Row, 0, V);
    cells.push_back({Col, Row, V});
  };
  auto text = [&](int Col, int Row) {
    store.WriteString(Col, Row, 0, u"t" + std::u16string(1, static_cast<char16_t>(u'a' + Col % 26)));
    cells.push_back({Col, Row, NAN});
  };
  for (int c = 0; c < 300; ++c) number(c, 0, 7);                  // typed runs of 127, 127, 46
  for (int c = 0; c < 300; ++c) number(c, 1, c % 2 ? 1e100 : 3);  // mixed runs
  for (int c = 0; c < 40; c += 3) number(c, 2, c);                // cells between skip bytes
  for (int c = 0; c < 12; ++c) {                                  // mixed with styles and texts
    if (c % 4 == 1) text(c, 3);
    else number(c, 3, c * 0.25);
  }
  store.WriteFormulaPtgs(12, 3, 0, std::vector<std::uint8_t>{0x1E, 1, 0}.data(), 3, 5);  // a variable run
  number(13, 3, 1);
  number(14, 3, 1);
  number(200, 3, 2);
  number(5, 300, 1.5);  // another block
  // Walked cell by cell, and row by row with each row begun again once half way.
  std::vector<std::tuple<int, int, int>> stepped, byRows;
  store.BeginIterate(0);
  while (store.IterNext()) stepped.emplace_back(store.IterCol(), store.IterRow(), store.IterCellType());
  store.IterInit(-1);
  while (store.IterNextRow()) {
    bool again = true;
    int seen = 0;
    while (store.IterNextCol()) {
      byRows.emplace_back(store.IterCol(), store.IterRow(), store.IterCellType());
      if (again && ++seen == 150) {
        again = false;
        byRows.erase(byRows.end() - seen, byRows.end());
        store.IterResetCol();
      }
    }
  }
  EXPECT_EQ(stepped, byRows);
  ASSERT_EQ(stepped.size(), cells.size() + 1);
  std::size_t k = 0;
  store.BeginIterate(0);
  while (store.IterNext()) {
    if (store.IterCellType() == cvkFloatFormula) {
      EXPECT_EQ(store.IterCol(), 12);
      continue;
    }
    ASSERT_LT(k, cells.size());
    const Written& w = cells[k++];
    ASSERT_EQ(store.IterCol(), w.Col) << k;
    ASSERT_EQ(store.IterRow(), w.Row) << k;
    if (std::isnan(w.Number)) {
      EXPECT_EQ(store.IterCellType(), cvkString);
      EXPECT_EQ(sst.Texts[static_cast<std::size_t>(store.IterStringIndex())][1], u'a' + w.Col % 26);
    } else {
      EXPECT_EQ(store.IterCellType(), cvkFloat);
      EXPECT_EQ(store.IterFloat(), w.Number) << w.Col << ", " << w.Row;
    }
  }
  EXPECT_EQ(k, cells.size());
}

TEST_F(StoreTest, IterationIsNotDisturbedByLookupsBetweenSteps) {
  // A writer decodes a formula's references while it walks: each lookup moves the store's own
  // block and row cursor to another block.
  for (int r : {0, 3, 300, 301, 5000})
    for (int c : {0, 2, 7}) store.WriteFloat(c, r, 0, r * 10 + c);
  std::vector<double> seen;
  store.BeginIterate(0);
  while (store.IterNext()) {
    seen.push_back(store.IterFloat());
    TMMUCellRef ref;
    ASSERT_TRUE(store.FindCell(2, 5000, ref));
    EXPECT_EQ(TXLSCellMMU::GetFloat(ref), 50002);
    EXPECT_FALSE(store.FindCell(1, store.IterRow(), ref));
  }
  const std::vector<double> expected = {0, 2, 7, 30, 32, 37, 3000, 3002, 3007, 3010, 3012, 3017, 50000, 50002, 50007};
  EXPECT_EQ(seen, expected);
}

// The kept numbers of a column against the column read cell by cell.
void ExpectKeptNumbersRight(TXLSCellMMU& Store, int Col, const char* After) {
  TColumnNumbers want;
  for (int r = 0; r <= Store.LastRow(); ++r) {
    TMMUCellRef ref;
    if (!Store.FindCell(Col, r, ref)) continue;
    std::uint8_t kind = TColumnNumbers::None;
    double value = 0;
    switch (TXLSCellMMU::CellType(ref)) {
      case cvkFloat: kind = TColumnNumbers::Number, value = TXLSCellMMU::GetFloat(ref); break;
      case cvkFloatFormula: kind = TColumnNumbers::Number, value = TXLSCellMMU::GetFormulaFloat(ref); break;
      case cvkError: kind = TColumnNumbers::Error, value = TXLSCellMMU::GetError(ref); break;
      case cvkErrorFormula: kind = TColumnNumbers::Error, value = TXLSCellMMU::GetFormulaError(ref); break;
      default: continue;
    }
    want.Kind.resize(static_cast<std::size_t>(r) + 1, TColumnNumbers::None);
    want.Value.resize(static_cast<std::size_t>(r) + 1, 0.0);
    want.Kind.back() = kind;
    want.Value.back() = value;
  }
  const TColumnNumbers& got = Store.ColumnNumbers(Col);
  EXPECT_EQ(got.Kind, want.Kind) << "column " << Col << " after " << After;
  EXPECT_EQ(got.Value, want.Value) << "column " << Col << " after " << After;
}

TEST_F(StoreTest, KeptColumnNumbersFollowEveryChange) {
  const std::uint8_t tokens[] = {0x1E, 0x01, 0x00};  // =1
  auto formula = [&](int Col, int Row, double Result) {
    TXLSFormulaHelper& f = store.FormulaHelper();
    f.Clear();
    f.Col = Col;
    f.Row = Row;
    f.SetPtgsCopy(tokens, 3);
    f.SetResultFloat(Result);
    store.WriteFormula();
  };
  // Two columns of numbers in every stored form across three blocks, with a text, a boolean, an
  // error and formulas among them.
  auto fill = [&] {
    for (int r = 0; r < 600; ++r) {
      store.WriteFloat(1, r, r % 3 == 0 ? 5 : 0,
                       r % 4 == 0   ? r
                       : r % 4 == 1 ? r + 0.25
                       : r % 4 == 2 ? -r / 100.0
                                    : 1e10 + r);
      store.WriteFloat(2, r, 0, r * 2);
    }
    store.WriteString(1, 10, 0, u"x");
    store.WriteBoolean(1, 11, 0, true);
    store.WriteError(1, 12, 0, errDiv0);
    formula(1, 13, 7.5);
    formula(1, 14, 0);
    store.SetFormulaResultError(Ref(1, 14), 1, 14, errNA);
  };
  fill();
  // InPlace: the change patches column 1's kept numbers, which then come back without a walk.
  struct Case {
    const char* What;
    bool InPlace;
    std::function<void()> Change;
  } cases[] = {
      {"a number written over one of its form", true, [&] { store.WriteFloat(1, 20, 0, 21); }},
      {"a number written over one of another form", true, [&] { store.WriteFloat(1, 21, 0, 0.123456789); }},
      {"a text written over a number", true, [&] { store.WriteString(1, 22, 0, u"y"); }},
      {"a boolean, an error and a blank over numbers", true,
       [&] {
         store.WriteBoolean(1, 23, 0, false);
         store.WriteError(1, 24, 0, errRef);
         store.WriteBlank(1, 25, 0, 3);
       }},
      {"a number past the last row", false, [&] { store.WriteFloat(1, 900, 0, 9); }},
      {"the column's last number deleted and the one before written over with a text", true,
       [&] {
         store.DeleteCell(1, 900);
         store.WriteString(1, 599, 0, u"t");
       }},
      {"numbers written over doubles of their format", true,
       [&] {
         store.WriteFloat(1, 35, 0, 0.75);
         store.WriteFloat(1, 27, 5, -2.5);
       }},
      {"a number updated", true, [&] { store.UpdateFloat(1, 30, 0, -4); }},
      {"an error updated in place", true, [&] { store.UpdateError(1, 12, 0, errValue); }},
      {"a number updated to a boolean and back", true,
       [&] {
         store.UpdateBoolean(1, 31, 0, true);
         store.UpdateFloat(1, 31, 0, 31);
       }},
      {"a text updated to a number", true, [&] { store.UpdateString(1, 10, 0, u"z"); }},
      {"a formula's number replaced in place", true, [&] { store.SetFormulaResultFloat(Ref(1, 13), 1, 13, 8.5); }},
      {"a formula's error replaced in place", true, [&] { store.SetFormulaResultError(Ref(1, 14), 1, 14, errNum); }},
      {"a formula's number turned boolean, text and error", true,
       [&] {
         store.SetFormulaResultBoolean(Ref(1, 13), 1, 13, true);
         store.SetFormulaResultString(Ref(1, 13), 1, 13, u"s");
         store.SetFormulaResultError(Ref(1, 13), 1, 13, errNull);
         store.SetFormulaResultFloat(Ref(1, 13), 1, 13, 1);
       }},
      {"a formula's number updated", true, [&] { store.UpdateFloat(1, 13, 0, 99); }},
      {"a formula written over a number", true, [&] { formula(1, 40, 40.5); }},
      {"a formula's tokens replaced", true, [&] { store.ReplaceFormulaPtgs(1, 40, Ref(1, 40), tokens, 3); }},
      {"a format given and taken", true,
       [&] {
         store.SetStyle(1, 41, Ref(1, 41), 6);
         store.SetStyle(1, 42, Ref(1, 42), 0);
       }},
      {"a cell deleted", true, [&] { store.DeleteCell(1, 50); }},
      {"a value cleared", true, [&] { store.ClearValue(1, 51); }},
      {"rows cleared", false, [&] { store.ClearRows(250, 300); }},
      {"rows placed whole", false,
       [&] {
         TXLSCellAppender appender(store);
         for (int r = 1000; r < 1010; ++r) {
           appender.Float(1, r, 0, r);
           appender.Float(2, r, 0, -r);
         }
         appender.Flush();
       }},
      {"a blank and a text past the last row", true,
       [&] {
         store.WriteBlank(1, 950, 0, 3);
         store.WriteString(1, 951, 0, u"u");
       }},
      {"an error past the last row", false, [&] { store.WriteError(1, 5000, 0, errNA); }},
      {"a change to another column", true, [&] { store.WriteFloat(3, 5, 0, 1); }},
      {"the store cleared and filled again", false,
       [&] {
         store.Clear();
         fill();
       }},
  };
  for (const Case& c : cases) {
    store.ColumnNumbers(1);
    store.ColumnNumbers(2);
    c.Change();
    const std::uint64_t walks = store.KeptColumnWalks();
    ExpectKeptNumbersRight(store, 1, c.What);
    // One walk for a column made again, none for one patched in place.
    EXPECT_EQ(store.KeptColumnWalks() - walks, c.InPlace ? 0u : 1u) << c.What;
    ExpectKeptNumbersRight(store, 2, c.What);
  }
  // More columns asked for than are kept: each still reads right when it comes back.
  const int many = TXLSCellMMU::kMaxKeptColumns + 3;
  for (int col = 0; col < many; ++col) store.WriteFloat(col, 700, 0, col);
  for (int round = 0; round < 3; ++round)
    for (int col = 0; col < many; ++col) {
      if (round == 1) store.WriteFloat(col, 701, 0, round);
      ExpectKeptNumbersRight(store, col, "many columns asked for");
    }
  EXPECT_GT(store.MemoryUsed(), static_cast<std::size_t>(TXLSCellMMU::kMaxKeptColumns) * 700 * 9);
  // Columns down to the last row: the kept ones stay within their bytes, the last few asked for
  // among them.
  store.Clear();
  for (int col = 0; col < 20; ++col) store.WriteFloat(col, XLS_MAXROW, 0, col);
  for (int col = 0; col < 20; ++col) store.ColumnNumbers(col);
  EXPECT_LT(store.MemoryUsed(), TXLSCellMMU::kKeptBytes + (std::size_t{20} << 20));
  // As many of the latest as the bytes allow stay, not only the last few: they come back without
  // a walk.
  const std::size_t columnBytes = (std::size_t{XLS_MAXROW} + 1) * (1 + sizeof(double));
  const int fit = static_cast<int>(TXLSCellMMU::kKeptBytes / columnBytes);
  ASSERT_GT(fit, TXLSCellMMU::kKeptColumns);
  ASSERT_LT(fit, 20);
  const std::uint64_t walks = store.KeptColumnWalks();
  for (int col = 20 - fit; col < 20; ++col) store.ColumnNumbers(col);
  EXPECT_EQ(store.KeptColumnWalks(), walks);
  const TColumnNumbers& last = store.ColumnNumbers(19);
  for (int col = 20 - TXLSCellMMU::kKeptColumns; col < 19; ++col) store.ColumnNumbers(col);
  EXPECT_EQ(&store.ColumnNumbers(19), &last);
  EXPECT_EQ(last.Value.back(), 19);

  // With every place taken, the column used longest ago (1) gives its place: neither the first
  // kept one, just asked for again, nor the last one kept.
  store.Clear();
  const int max = TXLSCellMMU::kMaxKeptColumns;
  static_assert(TXLSCellMMU::kMaxKeptColumns >= 3);
  for (int col = 0; col <= max; ++col) store.WriteFloat(col, 3, 0, col);
  for (int col = 0; col < max; ++col) store.ColumnNumbers(col);
  store.ColumnNumbers(0);
  store.ColumnNumbers(max);
  const std::uint64_t before = store.KeptColumnWalks();
  EXPECT_EQ(store.ColumnNumbers(0).Value.back(), 0);
  EXPECT_EQ(store.ColumnNumbers(max - 1).Value.back(), max - 1);
  EXPECT_EQ(store.KeptColumnWalks(), before);
  EXPECT_EQ(store.ColumnNumbers(1).Value.back(), 1);
  EXPECT_EQ(store.KeptColumnWalks(), before + 1);
}

// A number written over a double of the same format is rewritten in place: the layout stamp, by
// which the calculation chain is kept, stays; anything else that replaces a cell moves it.
TEST_F(StoreTest, NumbersOverDoublesKeepTheLayout) {
  const struct {
    const char* What;
    int Style;
    double Old, New;
    bool Stays;
  } cases[] = {
      {"a double over a double", 0, 0.123456789, 0.75, true},
      {"a double over a double, both formatted", 4, 1e300, -2.5, true},
      {"another format", 4, 0.123456789, 0.75, false},
      {"a double over a small integer", 0, 7, 0.123456789, false},
  };
  int row = 0;
  for (const auto& c : cases) {
    store.WriteFloat(2, row, c.Style == 4 && c.Stays ? 4 : 0, c.Old);
    const std::uint64_t stamp = store.LayoutStamp();
    store.WriteFloat(2, row, c.Style, c.New);
    EXPECT_EQ(store.LayoutStamp() == stamp, c.Stays) << c.What;
    TMMUCellRef ref;
    ASSERT_TRUE(store.FindCell(2, row, ref)) << c.What;
    EXPECT_EQ(TXLSCellMMU::GetFloat(ref), c.New) << c.What;
    EXPECT_EQ(TXLSCellMMU::GetStyle(ref), c.Style) << c.What;
    ++row;
  }
}

// Clearing rows moves the layout stamp, a whole block of them as well as a part of one: the
// calculation chain would go on reading the cells it had found there.
TEST_F(StoreTest, ClearedRowsMoveTheLayout) {
  const struct {
    const char* What;
    int Row1, Row2;
  } cases[] = {
      {"part of a block", 3, 5},
      {"a whole block", 0, MMU_ROWS_PER_BLOCK - 1},
      {"a block and part of the next", 0, MMU_ROWS_PER_BLOCK + 1},
  };
  for (const auto& c : cases) {
    store.Clear();
    for (int r : {3, 5, MMU_ROWS_PER_BLOCK + 1, MMU_ROWS_PER_BLOCK + 7}) store.WriteFloat(2, r, 0, r);
    const std::uint64_t stamp = store.LayoutStamp();
    store.ClearRows(c.Row1, c.Row2);
    EXPECT_NE(store.LayoutStamp(), stamp) << c.What;
    TMMUCellRef ref;
    EXPECT_FALSE(store.FindCell(2, c.Row2, ref)) << c.What;
    ASSERT_TRUE(store.FindCell(2, MMU_ROWS_PER_BLOCK + 7, ref)) << c.What;
    EXPECT_EQ(TXLSCellMMU::GetFloat(ref), MMU_ROWS_PER_BLOCK + 7) << c.What;
  }
}

// A row placed whole behind the block's last one moves the layout stamp even when it fits the
// block's reserve and nothing moves: what is kept while the stamp stays (the calculation chain and
// the used area its ranges are clipped to) must be found again with the row's cells.
TEST_F(StoreTest, RowsPlacedWholeMoveTheLayout) {
  for (int r = 0; r < 4; ++r) {
    TXLSCellAppender rows(store);
    rows.WriteFloat(1, r, 0, r + 0.5);
    const std::uint64_t stamp = store.LayoutStamp();
    rows.Flush();
    EXPECT_NE(store.LayoutStamp(), stamp) << "row " << r;
    EXPECT_EQ(TXLSCellMMU::GetFloat(Ref(1, r)), r + 0.5) << "row " << r;
  }
}

TEST_F(StoreTest, DimensionStatedAfterCellsKeepsThemReachable) {
  // The dimension reserves the block records: the array moves under cells already written.
  store.WriteFloat(1, 10, 0, 1.5);
  store.WriteFloat(2, 10, 0, 2.5);
  store.SetDimension(TXLSCellArea{0, 900000, 0, 20});
  store.WriteFloat(3, 10, 0, 3.5);
  store.WriteFloat(0, 899999, 0, 4.5);
  for (auto [c, r, v] :
       std::vector<std::tuple<int, int, double>>{{1, 10, 1.5}, {2, 10, 2.5}, {3, 10, 3.5}, {0, 899999, 4.5}}) {
    TMMUCellRef ref;
    ASSERT_TRUE(store.FindCell(c, r, ref)) << c << "," << r;
    EXPECT_EQ(TXLSCellMMU::GetFloat(ref), v);
  }
}

// Rows a reader places in order fill blocks carved from chunks. What may break there: a block of a
// chunk that grows after the next one started (it moves to the heap), a sheet longer than its
// stated used area (the chunk runs out), one far shorter (the chunk's rest is never written),
// rows cleared (a block of a chunk emptied: never freed as a heap block) and the store filled
// again after it is cleared.
TEST_F(StoreTest, RowsPlacedInOrderFillChunksThatHoldThroughChanges) {
  // Doubles (8 bytes a cell): 60,000 rows fill more than the smallest chunk.
  auto value = [](int Col, int Row, int Round) { return Row * 16.0 + Col + 0.123456789 + Round * 0.25; };
  auto fill = [&](int Rows, int Round) {
    TXLSCellAppender rows(store);
    for (int r = 0; r < Rows; ++r)
      for (int c = 0; c < 8; ++c) rows.WriteFloat(c, r, 0, value(c, r, Round));
    rows.Flush();
  };
  auto expectRows = [&](int First, int Last, int Round, const char* What) {
    for (int r = First; r <= Last; ++r)
      for (int c = 0; c < 8; ++c) {
        TMMUCellRef ref;
        ASSERT_TRUE(store.FindCell(c, r, ref)) << What << ": " << c << "," << r;
        ASSERT_EQ(TXLSCellMMU::GetFloat(ref), value(c, r, Round)) << What << ": " << c << "," << r;
      }
  };
  const struct {
    const char* What;
    int StatedRows;  // 0: no used area stated
    int Rows;
    bool OneChunk;  // else the blocks go on into further chunks
  } cases[] = {
      {"no used area stated", 0, 60000, false},
      {"the used area stated", 60000, 60000, true},
      {"fewer rows stated than come", 3000, 60000, false},
      {"far more rows stated than come", XLS_MAXROW + 1, 2000, true},
  };
  for (const auto& c : cases) {
    store.Clear();
    EXPECT_EQ(store.ChunkCount(), 0) << c.What;
    if (c.StatedRows > 0) store.SetDimension(TXLSCellArea{0, c.StatedRows - 1, 0, 7});
    fill(c.Rows, 0);
    if (c.OneChunk) EXPECT_EQ(store.ChunkCount(), 1) << c.What;
    else EXPECT_GE(store.ChunkCount(), 2) << c.What;
    expectRows(0, c.Rows - 1, 0, c.What);
    // Held memory follows the cells (and the block records of the rows stated), not the room a
    // chunk gives the block being filled.
    const std::size_t records = static_cast<std::size_t>(std::max(c.StatedRows, c.Rows) / MMU_ROWS_PER_BLOCK + 1);
    EXPECT_LT(store.MemoryUsed(),
              static_cast<std::size_t>(c.Rows) * 8 * 9 * 3 / 2 + records * sizeof(TMMUBlock) + (std::size_t{1} << 20))
        << c.What;
  }
  // A block of a chunk grows after later blocks were placed, in a row in its middle and at its
  // end; the rows around it and the blocks after it stay as they were.
  for (const int row : {300, 511, 1000}) {
    store.WriteFloat(20, row, 0, -row);
    store.WriteString(21, row, 0, u"grown");
  }
  expectRows(0, 1999, 0, "blocks grown");
  for (const int row : {300, 511, 1000}) {
    TMMUCellRef ref;
    ASSERT_TRUE(store.FindCell(20, row, ref));
    EXPECT_EQ(TXLSCellMMU::GetFloat(ref), -row);
  }
  // Rows cleared: a whole block of a chunk and part of another.
  store.ClearRows(512, 800);
  TMMUCellRef ref;
  EXPECT_FALSE(store.FindCell(0, 600, ref));
  expectRows(0, 511, 0, "rows before those cleared");
  expectRows(801, 1999, 0, "rows after those cleared");
  // Filled again after a clear, with other values.
  store.Clear();
  fill(5000, 1);
  expectRows(0, 4999, 1, "filled again");
}

// Each block carved from a chunk starts behind the last byte of the block before, whatever that
// block holds: rows of one small number give it every size modulo the chunk's alignment, and the
// next block's first vector must not take the last number's byte.
TEST_F(StoreTest, BlocksCarvedFromAChunkDoNotOverlap) {
  for (int rows = 1; rows <= 16; ++rows) {
    store.Clear();
    // The first block lies on the heap; the blocks after it are carved from one chunk.
    store.WriteFloat(0, 0, 0, 50);
    for (int r = 0; r < rows; ++r) store.WriteFloat(0, MMU_ROWS_PER_BLOCK + r, 0, 100 + r);
    store.WriteFloat(0, 2 * MMU_ROWS_PER_BLOCK, 0, 1);
    store.WriteFloat(1, 2 * MMU_ROWS_PER_BLOCK, 0, 2);
    EXPECT_EQ(store.ChunkCount(), 1) << rows << " rows";
    for (int r = 0; r < rows; ++r) {
      TMMUCellRef ref;
      ASSERT_TRUE(store.FindCell(0, MMU_ROWS_PER_BLOCK + r, ref)) << rows << " rows, row " << r;
      EXPECT_EQ(TXLSCellMMU::GetFloat(ref), 100 + r) << rows << " rows, row " << r;
    }
  }
}

// Formula records -------------------------------------------------------------------------

TEST_F(StoreTest, FormulaRecordsRoundTrip) {
  const std::uint8_t tokens[] = {0x1E, 0x05, 0x00, 0x1E, 0x06, 0x00, 0x03};
  struct Case {
    std::uint8_t Kind;
    int Result;  // 6..9
    int Body;    // 0 tokens, 1 8-bit text, 2 UTF-16 text
    bool Area;
    bool DataTable;
    int Style;
    std::uint8_t Token;  // the first token of a table's or a member's body, by which it calculates
  } cases[] = {
      {mfkNormal, cvkFloatFormula, 0, false, false, 0, 0x1E},
      {mfkNormal, cvkStringFormula, 1, false, false, 4, 0},
      {mfkArray, cvkBooleanFormula, 2, true, false, 0, 0},
      {mfkArray, cvkErrorFormula, 0, true, false, 2, 0x1E},
      {mfkDataTable, cvkFloatFormula, 0, false, true, 0, 0xBA},
      {mfkDataTable, cvkBooleanFormula, 0, false, false, 0, 0xBA},  // its inputs only in its body
      {mfkDataTable, cvkStringFormula, 0, true, true, 5, 0xBA},     // its cells and its inputs, one after the other
      {mfkArrayMember, cvkStringFormula, 0, false, false, 1, 0xB8},
      {mfkArrayMember97, cvkFloatFormula, 0, false, false, 0, 0xB9},
      {mfkDataTableMember, cvkErrorFormula, 0, false, false, 3, 0xBB},
  };
  int col = 0;
  for (const Case& c : cases) {
    TXLSFormulaHelper& F = store.FormulaHelper();
    F.Clear();
    F.Col = col;
    F.Row = 3;
    F.Style = c.Style;
    F.FormulaKind = c.Kind;
    switch (c.Result) {
      case cvkFloatFormula: F.SetResultFloat(-2.75); break;
      case cvkStringFormula: F.SetResultString(u"温度 ok"); break;
      case cvkBooleanFormula: F.SetResultBoolean(true); break;
      default: F.SetResultError(errNA);
    }
    if (c.Body == 0) {
      F.SetPtgsCopy(tokens, sizeof tokens);
    } else {
      F.SourceText = c.Body == 1 ? u"SUM(A1:\u00e9B2)" : u"SUM(温度)";
    }
    if (c.Area) F.SetArea(1, 2, 3, 70000);
    if (c.Kind == mfkDataTable || c.DataTable) {
      F.HasDataTableRefs = c.DataTable;
      F.DataTableFlags = mdtfTwoDim | mdtfRowInput;
      F.SetDataTableR1(4, 70005);
      F.SetDataTableR2(6, 70007);
    }
    F.MasterCol = 9;
    F.MasterRow = 123456;
    store.WriteFormula();

    TMMUCellRef r = Ref(col, 3);
    ASSERT_TRUE(r.Data) << col;
    EXPECT_EQ(core::load_le16(r.Data), F.RecordSize()) << col;
    EXPECT_EQ(TXLSCellMMU::CellType(r), c.Result);
    EXPECT_EQ(TXLSCellMMU::GetStyle(r), c.Style);
    // The read fills the helper the write took its fields from: they are spoiled first, so that a
    // field the read does not set shows.
    F.SetArea(7, 7, 7, 7);
    F.SetDataTableR1(7, 7);
    F.SetDataTableR2(7, 7);
    F.MasterCol = F.MasterRow = 7;
    store.ReadFormula(r);
    TXLSFormulaHelper& G = store.FormulaHelper();
    EXPECT_EQ(G.FormulaKind, c.Kind);
    EXPECT_EQ(G.ResultKind, c.Result);
    EXPECT_EQ(G.Style, c.Style);
    EXPECT_EQ(G.HasArea, c.Area);
    if (c.Area) {
      EXPECT_EQ(std::make_tuple(G.Area.Col1, G.Area.Row1, G.Area.Col2, G.Area.Row2), std::make_tuple(1, 2, 3, 70000));
      TXLSCellArea a;
      ASSERT_TRUE(TXLSCellMMU::GetFormulaAreaRect(r, a));
      EXPECT_EQ(a, (TXLSCellArea{2, 70000, 1, 3}));
    } else {
      EXPECT_EQ(TXLSCellMMU::GetFormulaArea(r), nullptr);
    }
    switch (c.Result) {
      case cvkFloatFormula: EXPECT_EQ(G.GetResultFloat(), -2.75); break;
      case cvkStringFormula: EXPECT_EQ(G.GetResultString(), u"温度 ok"); break;
      case cvkBooleanFormula: EXPECT_TRUE(G.GetResultBoolean()); break;
      default: EXPECT_EQ(G.GetResultError(), errNA);
    }
    if (c.Kind == mfkDataTable || c.DataTable) {
      EXPECT_EQ(G.DataTableFlags, mdtfTwoDim | mdtfRowInput);
      EXPECT_EQ(G.GetDataTableR1Text(), u"E70006") << col;
      EXPECT_EQ(G.GetDataTableR2Text(), u"G70008") << col;
    }
    if (c.Kind >= mfkArrayMember) {
      EXPECT_EQ(G.MasterCol, 9);
      EXPECT_EQ(G.MasterRow, 123456);
    }
    // A body of tokens, a member's reference to its master and a table's included, is marked so.
    EXPECT_EQ(TXLSCellMMU::FormulaIsCompiled(r), c.Body == 0) << col;
    if (c.Body == 0) {
      const std::uint8_t* body = nullptr;
      ASSERT_GT(TXLSCellMMU::GetFormulaPtgs(r, body), 0) << col;
      EXPECT_EQ(body[0], c.Token) << col;
    }
    if (c.Kind <= mfkArray) {
      if (c.Body == 0) {
        ASSERT_EQ(G.PtgsLen, static_cast<int>(sizeof tokens));
        EXPECT_EQ(std::memcmp(G.Ptgs, tokens, sizeof tokens), 0);
        EXPECT_TRUE(TXLSCellMMU::FormulaIsCompiled(r));
      } else {
        std::u16string text;
        TXLSCellMMU::GetFormulaSourceText(r, text);
        EXPECT_EQ(text, c.Body == 1 ? u"SUM(A1:\u00e9B2)" : u"SUM(温度)");
        EXPECT_EQ(G.SourceText, text);
        const std::uint8_t* p;
        EXPECT_THROW(TXLSCellMMU::GetFormulaPtgs(r, p), Exception);
      }
    }
    ++col;
  }
}

TEST_F(StoreTest, FormulaTextBodyMarkers) {
  TXLSFormulaHelper& F = store.FormulaHelper();
  F.Clear();
  F.Col = 0;
  F.Row = 0;
  F.Style = 0;
  F.SetResultFloat(0);
  F.SourceText = u"A1+\u00ff";
  EXPECT_EQ(F.RecordSize(), 1 + 8 + 3 + 4);
  EXPECT_TRUE(F.Is8Bit);
  store.WriteFormula();
  F.Clear();
  F.Col = 1;
  F.Row = 0;
  F.Style = 0;
  F.SetResultFloat(0);
  F.SourceText = u"A1+\u0100";
  EXPECT_EQ(F.RecordSize(), 1 + 8 + 3 + 8);
  EXPECT_FALSE(F.Is8Bit);
  store.WriteFormula();
  // Marker byte right behind the body length.
  EXPECT_EQ(Ref(0, 0).Data[2 + 1 + 8 + 2], FORMULA_BODY_8BIT);
  EXPECT_EQ(Ref(1, 0).Data[2 + 1 + 8 + 2], FORMULA_BODY_UTF16);
  std::u16string t;
  TXLSCellMMU::GetFormulaSourceText(Ref(1, 0), t);
  EXPECT_EQ(t, u"A1+\u0100");
  const std::uint8_t* p;
  EXPECT_THROW(TXLSCellMMU::GetFormulaPtgs(Ref(1, 0), p), Exception);
}

// The text setters of a formula take every coordinate from the text; a text that is no reference
// leaves the cell as it was. Each coordinate differs from the others, so one taken for another shows.
TEST(FormulaHelperText, EachCoordinateComesFromTheText) {
  struct Case {
    std::u16string text;
    bool taken;
    int col, row;
  };
  for (const Case& c :
       {Case{u"C7", true, 2, 6}, Case{u"AB100", true, 27, 99}, Case{u"7C", false, 4, 9}, Case{u"", false, 4, 9}}) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    TXLSFormulaHelper f;
    f.Col = 4;
    f.Row = 9;
    EXPECT_EQ(f.SetCellRefText(c.text), c.taken);
    EXPECT_EQ(f.Col, c.col);
    EXPECT_EQ(f.Row, c.row);
  }

  TXLSFormulaHelper f;
  f.SetAreaText(u"B3:E11");
  EXPECT_TRUE(f.HasArea);
  EXPECT_EQ(std::make_tuple(f.Area.Col1, f.Area.Row1, f.Area.Col2, f.Area.Row2), std::make_tuple(1, 2, 4, 10));
  f.SetAreaText(u"");
  EXPECT_FALSE(f.HasArea);

  f.SetDataTableR1Text(u"D8");
  f.SetDataTableR2Text(u"F12");
  EXPECT_TRUE(f.HasDataTableRefs);
  EXPECT_EQ(std::make_tuple(f.DataTableR1.Col, f.DataTableR1.Row, f.DataTableR2.Col, f.DataTableR2.Row),
            std::make_tuple(3, 7, 5, 11));
  f.SetDataTableR2Text(u"none");
  EXPECT_EQ(f.GetDataTableR2Text(), u"F12");

  // A helper cleared for the next cell keeps no input of the table before: a one-input table read
  // after a two-input one has no second input.
  f.Clear();
  f.SetDataTableR1Text(u"B2");
  EXPECT_EQ(f.GetDataTableR1Text(), u"B2");
  EXPECT_EQ(f.GetDataTableR2Text(), u"");
}

TEST_F(StoreTest, LegacyTokenBodies) {
  const std::uint8_t biff[] = {0x24, 0x01, 0x00, 0x02, 0x00};
  store.WriteFormula97(0, 0, biff, sizeof biff, 6);
  const std::uint8_t* p;
  TMMUCellRef r = Ref(0, 0);
  ASSERT_EQ(TXLSCellMMU::GetFormulaPtgs(r, p), 6);
  EXPECT_EQ(p[0], 0xFF);
  EXPECT_EQ(p[1], 0x24);
  EXPECT_EQ(TXLSCellMMU::GetFormulaFloat(r), 0);
  EXPECT_EQ(TXLSCellMMU::GetStyle(r), 6);
  // An existing cell's style wins.
  store.WriteFloat(1, 0, 8, 1);
  store.WriteFormula97(1, 0, biff, sizeof biff, 6);
  EXPECT_EQ(TXLSCellMMU::GetStyle(Ref(1, 0)), 8);

  TXLSFormulaHelper& F = store.FormulaHelper();
  F.Clear();
  F.Col = 2;
  F.Row = 0;
  F.Style = 0;
  F.SetResultFloat(1);
  const std::uint8_t withExtra[] = {0x20, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB};  // tArray + 2 extra bytes
  F.SetPtgs97Extra(withExtra, 7, 2);
  store.WriteFormula();
  ASSERT_EQ(TXLSCellMMU::GetFormulaPtgs(Ref(2, 0), p), 12);
  EXPECT_EQ(p[0], 0xFE);
  EXPECT_EQ(core::load_le16(p + 1), 2);
  EXPECT_EQ(p[11], 0xBB);
  // The same tokens written straight from a legacy record, in a column other than the extra length.
  store.WriteFormula97(5, 0, withExtra, 7, 0, 2);
  ASSERT_EQ(TXLSCellMMU::GetFormulaPtgs(Ref(5, 0), p), 12);
  EXPECT_EQ(p[0], 0xFE);
  EXPECT_EQ(core::load_le16(p + 1), 2);
  EXPECT_EQ(p[11], 0xBB);
}

// A formula stored without a known result gets one from each result setter, whether the result
// is written in place or the cell is written again as another kind.
TEST_F(StoreTest, SettingAResultClearsTheNoResultMark) {
  const std::uint8_t tokens[] = {0x1E, 0x01, 0x00};
  enum Start { Number, Text, Boolean, Error };
  const struct {
    const char* What;
    Start From;
    std::function<void(TXLSCellMMU&, const TMMUCellRef&, int)> Set;
    int Kind;
  } cases[] = {
      {"number in place", Number,
       [](TXLSCellMMU& s, const TMMUCellRef& r, int c) { s.SetFormulaResultFloat(r, c, 20, 8.5); }, cvkFloatFormula},
      {"number over text", Text,
       [](TXLSCellMMU& s, const TMMUCellRef& r, int c) { s.SetFormulaResultFloat(r, c, 20, 8.5); }, cvkFloatFormula},
      {"boolean in place", Boolean,
       [](TXLSCellMMU& s, const TMMUCellRef& r, int c) { s.SetFormulaResultBoolean(r, c, 20, true); },
       cvkBooleanFormula},
      {"boolean over number", Number,
       [](TXLSCellMMU& s, const TMMUCellRef& r, int c) { s.SetFormulaResultBoolean(r, c, 20, true); },
       cvkBooleanFormula},
      {"error in place", Error,
       [](TXLSCellMMU& s, const TMMUCellRef& r, int c) { s.SetFormulaResultError(r, c, 20, errNum); }, cvkErrorFormula},
      {"error over boolean", Boolean,
       [](TXLSCellMMU& s, const TMMUCellRef& r, int c) { s.SetFormulaResultError(r, c, 20, errNum); }, cvkErrorFormula},
      {"the same text", Text,
       [](TXLSCellMMU& s, const TMMUCellRef& r, int c) { s.SetFormulaResultString(r, c, 20, u"s"); }, cvkStringFormula},
      {"another text", Text,
       [](TXLSCellMMU& s, const TMMUCellRef& r, int c) { s.SetFormulaResultString(r, c, 20, u"t"); }, cvkStringFormula},
      {"text over error", Error,
       [](TXLSCellMMU& s, const TMMUCellRef& r, int c) { s.SetFormulaResultString(r, c, 20, u"t"); }, cvkStringFormula},
  };
  int col = 0;
  for (const auto& c : cases) {
    TXLSFormulaHelper& F = store.FormulaHelper();
    F.Clear();
    F.Col = col;
    F.Row = 20;
    F.Style = 0;
    switch (c.From) {
      case Number: F.SetResultFloat(1.5); break;
      case Text: F.SetResultString(u"s"); break;
      case Boolean: F.SetResultBoolean(false); break;
      case Error: F.SetResultError(errNA); break;
    }
    F.NoResult = true;
    F.SetPtgsCopy(tokens, sizeof tokens);
    store.WriteFormula();
    ASSERT_FALSE(TXLSCellMMU::FormulaHasResult(Ref(col, 20))) << c.What;
    c.Set(store, Ref(col, 20), col);
    EXPECT_TRUE(TXLSCellMMU::FormulaHasResult(Ref(col, 20))) << c.What;
    EXPECT_EQ(TXLSCellMMU::CellType(Ref(col, 20)), c.Kind) << c.What;
    ++col;
  }
}

TEST_F(StoreTest, CachedResults) {
  const std::uint8_t tokens[] = {0x1E, 0x01, 0x00};
  TXLSFormulaHelper& F = store.FormulaHelper();
  F.Clear();
  F.Col = 4;
  F.Row = 2;
  F.Style = 7;
  F.FormulaKind = mfkArray;
  F.SetArea(4, 2, 5, 3);
  F.SetResultString(u"abc");
  F.SetPtgsCopy(tokens, 3);
  store.WriteFormula();
  const int before = core::load_le16(Ref(4, 2).Data);
  store.SetFormulaResultString(Ref(4, 2), 4, 2, u"abc");
  EXPECT_EQ(core::load_le16(Ref(4, 2).Data), before);
  store.SetFormulaResultString(Ref(4, 2), 4, 2, u"abcdef");
  EXPECT_EQ(core::load_le16(Ref(4, 2).Data), before + 6);
  store.SetFormulaResultString(Ref(4, 2), 4, 2, u"a");
  EXPECT_EQ(core::load_le16(Ref(4, 2).Data), before - 4);
  store.SetFormulaResultFloat(Ref(4, 2), 4, 2, 2.5);
  store.SetFormulaResultFloat(Ref(4, 2), 4, 2, 3.5);  // in place
  store.SetFormulaResultBoolean(Ref(4, 2), 4, 2, true);
  store.SetFormulaResultError(Ref(4, 2), 4, 2, errRef);
  TMMUCellRef r = Ref(4, 2);
  EXPECT_EQ(TXLSCellMMU::CellType(r), cvkErrorFormula);
  EXPECT_EQ(TXLSCellMMU::GetFormulaError(r), errRef);
  EXPECT_EQ(TXLSCellMMU::GetStyle(r), 7);
  store.ReadFormula(r);
  EXPECT_EQ(store.FormulaHelper().FormulaKind, mfkArray);
  EXPECT_EQ(store.FormulaHelper().GetAreaText(), u"E3:F4");
  EXPECT_EQ(store.FormulaHelper().PtgsLen, 3);
  // UpdateFloat on a formula cell changes only its result.
  store.UpdateFloat(4, 2, 0, 42);
  r = Ref(4, 2);
  EXPECT_EQ(TXLSCellMMU::GetFormulaFloat(r), 42);
  EXPECT_TRUE(TXLSCellMMU::FormulaIsCompiled(r));
  EXPECT_EQ(xf.Live(), (std::map<int, int>{{0, 1}, {7, 1}}));

  store.WriteFloat(0, 0, 0, 1);
  EXPECT_THROW(store.SetFormulaResultFloat(Ref(0, 0), 0, 0, 1), Exception);
  EXPECT_THROW(store.SetFormulaResultString(Ref(9, 9), 9, 9, u"x"), Exception);
  EXPECT_THROW(store.ReplaceFormulaPtgs(9, 9, Ref(9, 9), tokens, 3), Exception);
}

// New tokens for a stored formula keep the formula's own result and format, whatever formula
// was staged last.
TEST_F(StoreTest, ReplacedTokensKeepTheFormulasResultAndFormat) {
  const std::uint8_t first[] = {0x1E, 0x01, 0x00};
  const std::uint8_t other[] = {0x1E, 0x02, 0x00, 0x1E, 0x03, 0x00, 0x03};
  store.WriteFormulaPtgs(0, 50, 3, first, sizeof first, 1.5);
  store.WriteFormulaPtgs(1, 50, 4, first, sizeof first, 2.5);
  store.ReplaceFormulaPtgs(0, 50, Ref(0, 50), other, sizeof other);
  TMMUCellRef r = Ref(0, 50);
  EXPECT_EQ(TXLSCellMMU::GetFormulaFloat(r), 1.5);
  EXPECT_EQ(TXLSCellMMU::GetStyle(r), 3);
  const std::uint8_t* p = nullptr;
  ASSERT_EQ(TXLSCellMMU::GetFormulaPtgs(r, p), static_cast<int>(sizeof other));
  EXPECT_EQ(std::memcmp(p, other, sizeof other), 0);
}

TEST_F(StoreTest, FormulaErrors) {
  TXLSFormulaHelper& F = store.FormulaHelper();
  F.Clear();
  F.Col = 0;
  F.Row = 0;
  EXPECT_THROW(store.WriteFormula(), Exception);  // no result kind
  EXPECT_TRUE(store.CellIsEmpty(0, 0));
  EXPECT_THROW(F.SetResultError(0), Exception);
  EXPECT_THROW(F.SetResultErrorText(u"#NOPE"), Exception);
  F.SetResultErrorText(u"#N/A");
  EXPECT_EQ(F.GetResultError(), errNA);
}

TEST_F(StoreTest, OversizedFormulaRecordsAreRefusedOrCut) {
  TXLSFormulaHelper& F = store.FormulaHelper();
  F.Clear();
  F.Col = 0;
  F.Row = 0;
  F.Style = 0;
  F.SourceText = u"A1";
  F.SetResultString(std::u16string(40000, u'r'));
  store.WriteFormula();
  TMMUCellRef r = Ref(0, 0);
  std::u16string t;
  TXLSCellMMU::GetFormulaString(r, t);
  // Cut to the cell text limit, then further until the record's 16-bit length holds it.
  EXPECT_EQ(t.size(), static_cast<std::size_t>((0xFFFF - 1 - 2 - 5) / 2));
  EXPECT_EQ(core::load_le16(r.Data), 1 + 2 + 2 * t.size() + 5);
  TXLSCellMMU::GetFormulaSourceText(r, t);
  EXPECT_EQ(t, u"A1");
  // A 30000-character text result next to a long source text still fits in 64 KB.
  F.Clear();
  F.Col = 1;
  F.Row = 0;
  F.Style = 0;
  F.SourceText = std::u16string(20000, u'\u4e00');
  F.SetResultString(std::u16string(30000, u'q'));
  store.WriteFormula();
  r = Ref(1, 0);
  EXPECT_LE(core::load_le16(r.Data), 0xFFFF);
  TXLSCellMMU::GetFormulaSourceText(r, t);
  EXPECT_EQ(t.size(), 20000u);
  TXLSCellMMU::GetFormulaString(r, t);
  EXPECT_LT(t.size(), 30000u);
  // A body that cannot fit is refused and nothing changes.
  std::vector<std::uint8_t> huge(70000, 0x1E);
  EXPECT_THROW(store.WriteFormulaPtgs(2, 0, 0, huge.data(), static_cast<int>(huge.size()), 0), Exception);
  EXPECT_TRUE(store.CellIsEmpty(2, 0));
}

// ---------------------------------------------------------------------------------------------
// Rows placed whole by the appender against the same cells written one by one.

// Formula97: a formula with a number, given to the appender as tokens and value, unstaged.
enum class Kind { Number, String, Boolean, Error, Blank, Formula, FormulaText, Formula97 };
struct RowCell {
  int Col;
  Kind What;
  double Value;  // the number, string index, flag or error code; a formula's result or text length
  int Style;
};

// =B1+C1 in BIFF8 tokens.
constexpr std::uint8_t kTokens[] = {0x24, 0, 0, 0x01, 0xC0, 0x24, 0, 0, 0x02, 0xC0, 0x03};

// Stages a formula (=B1+C1) with the result of C in Store's staging object.
void StageFormula(TXLSCellMMU& Store, int Row, const RowCell& C) {
  TXLSFormulaHelper& f = Store.FormulaHelper();
  f.Clear();
  f.Col = C.Col;
  f.Row = Row;
  f.Style = C.Style;
  f.SetPtgs97(kTokens, static_cast<int>(std::size(kTokens)));
  if (C.What != Kind::FormulaText) f.SetResultFloat(C.Value);
  else f.SetResultString(std::u16string(static_cast<std::size_t>(C.Value), u'x'));
}

// One store filled row by row through the appender, one cell by cell: they must hold the same
// bytes and uses.
struct TwoStores {
  CountingStrings sst[2];
  CountingFormats xf[2];
  TXLSCellMMU kept{0, 0, &sst[0], &xf[0]};
  TXLSCellMMU single{0, 0, &sst[1], &xf[1]};
  TXLSCellAppender appender{kept};

  // String indexes up to Strings - 1 exist (above 65535 they take four bytes).
  explicit TwoStores(int Strings = 100) {
    for (CountingStrings& s : sst) s.Grow(Strings);
  }
  bool Append(int Row, const RowCell& C) {
    switch (C.What) {
      case Kind::Number: return appender.Float(C.Col, Row, C.Style, C.Value);
      case Kind::String: return appender.StringIndex(C.Col, Row, C.Style, static_cast<int>(C.Value));
      case Kind::Boolean: return appender.Boolean(C.Col, Row, C.Style, C.Value != 0);
      case Kind::Error: return appender.Error(C.Col, Row, C.Style, static_cast<std::uint8_t>(C.Value));
      case Kind::Blank: return appender.Blank(C.Col, Row, C.Style);
      case Kind::Formula:
      case Kind::FormulaText: StageFormula(kept, Row, C); return appender.Formula();
      case Kind::Formula97:
        return appender.FormulaFloat97(C.Col, Row, C.Style, kTokens, static_cast<int>(std::size(kTokens)), C.Value);
    }
    return false;
  }
  void Write(int Row, const RowCell& C) {
    switch (C.What) {
      case Kind::Number: single.WriteFloat(C.Col, Row, C.Style, C.Value); break;
      case Kind::String: single.WriteStringIndex(C.Col, Row, C.Style, static_cast<int>(C.Value)); break;
      case Kind::Boolean: single.WriteBoolean(C.Col, Row, C.Style, C.Value != 0); break;
      case Kind::Error: single.WriteError(C.Col, Row, C.Style, static_cast<std::uint8_t>(C.Value)); break;
      case Kind::Blank: single.WriteBlank(C.Col, Row, 0, C.Style); break;
      case Kind::Formula:
      case Kind::FormulaText:
      case Kind::Formula97:
        StageFormula(single, Row, C);
        single.WriteFormula();
        break;
    }
  }
  // The bytes of Row's vector: its header, then its runs up to the end of the last one.
  static std::vector<std::uint8_t> VectorBytes(const TXLSCellMMU& Store, int Row) {
    const std::uint8_t* v = Store.RowVector(Row);
    if (!v) return {};
    int size = MMU_VECTOR_HEADER;
    if (core::load_le16(v) > 0) {
      const int last = static_cast<int>(core::load_le32(v + 2));
      size = last + MMURunBytes(v + last);
    }
    return std::vector<std::uint8_t>(v, v + size);
  }
};

TEST(CellAppender, RowsPlacedWholeHoldTheBytesAndUsesOfCellByCellWrites) {
  auto numbers = [](int From, int Count, double Value, int Step = 1) {
    std::vector<RowCell> row;
    for (int k = 0; k < Count; ++k) row.push_back({From + k * Step, Kind::Number, Value, 0});
    return row;
  };
  auto alternating = [](int Count) {
    std::vector<RowCell> row;
    for (int k = 0; k < Count; ++k) row.push_back({k, Kind::Number, k % 2 ? 0.5 + k : k % 100, 0});
    return row;
  };
  struct Case {
    const char* What;
    std::vector<RowCell> Cells;
    int Strings = 100;
  } cases[] = {
      {"one cell", {{0, Kind::Number, 1, 0}}},
      {"one cell behind leading empty columns", {{300, Kind::Number, 1, 0}}},
      {"a typed run", numbers(0, 10, 7)},
      {"a typed run past 127 cells", numbers(0, 300, 7)},
      {"cells with gaps, one past 127 columns",
       {{0, Kind::Number, 1, 0}, {5, Kind::Number, 2, 0}, {400, Kind::Number, 3, 0}}},
      {"two codes: a mixed run", {{0, Kind::Number, 1, 0}, {1, Kind::Number, 1e100, 0}}},
      {"a mixed run whose like tail leaves it",
       {{0, Kind::Number, 1, 0},
        {1, Kind::Number, 1000, 0},
        {2, Kind::Number, 1000, 0},
        {3, Kind::Number, 2000, 0},
        {4, Kind::Number, 3000, 0},
        {5, Kind::Number, 1, 0}}},
      {"a like tail after a longer mixed run",
       {{0, Kind::Number, 1, 0},
        {1, Kind::Number, 1e100, 0},
        {2, Kind::Number, 300, 0},
        {3, Kind::Number, 1.5, 0},
        {4, Kind::Number, 1.5, 0},
        {5, Kind::Number, 2.5, 0},
        {6, Kind::Number, 3.5, 0}}},
      {"a mixed run past 127 cells", alternating(400)},
      {"every kind, with and without styles",
       {{0, Kind::Number, 21.5, 3},
        {1, Kind::String, 7, 0},
        {2, Kind::String, 69000, 2},
        {3, Kind::Boolean, 1, 0},
        {4, Kind::Error, 7, 4},
        {5, Kind::Blank, 0, 5},
        {6, Kind::Blank, 0, 0},
        {9, Kind::Number, -0.0, 0},
        {10, Kind::Number, 255, 2},
        {11, Kind::Number, 1e-300, 2}},
       70000},
      {"formulas between values, in a row of their own and behind a gap",
       {{0, Kind::Number, 1, 0},
        {1, Kind::Number, 2, 0},
        {2, Kind::Formula, 3, 0},
        {3, Kind::Formula, 4.5, 2},
        {4, Kind::Number, 5, 0},
        {5, Kind::String, 9, 0},
        {6, Kind::FormulaText, 3, 0},
        {7, Kind::Number, 6, 0},
        {8, Kind::Number, 7, 0},
        {9, Kind::Number, 8, 0},
        {200, Kind::Formula, 1, 3},
        {201, Kind::Blank, 0, 1},
        {202, Kind::Formula97, 2.5, 0},
        {203, Kind::Formula97, -7, 4},
        {204, Kind::Number, 1, 4}}},
      {"a formula alone", {{3, Kind::FormulaText, 0, 0}}},
      {"runs of one style and of several", numbers(0, 20, 3.25)},
  };
  cases[std::size(cases) - 1].Cells[4].Style = 6;
  cases[std::size(cases) - 1].Cells[5].Style = 6;
  for (const Case& c : cases) {
    TwoStores s(c.Strings);
    for (int row : {0, 255, 256, 70000}) {
      for (const RowCell& cell : c.Cells) {
        ASSERT_TRUE(s.Append(row, cell)) << c.What;
        s.Write(row, cell);
      }
    }
    s.appender.Flush();
    for (int row : {0, 255, 256, 70000})
      EXPECT_EQ(TwoStores::VectorBytes(s.kept, row), TwoStores::VectorBytes(s.single, row))
          << c.What << ", row " << row;
    EXPECT_EQ(s.xf[0].Live(), s.xf[1].Live()) << c.What;
    EXPECT_EQ(s.sst[0].Uses, s.sst[1].Uses) << c.What;
  }
}

TEST(CellAppender, RandomRowsHoldTheBytesOfCellByCellWrites) {
  std::mt19937 rng(7);
  TwoStores s(70000);
  const double numbers[] = {0, 1, 200, -3, 40000, 2.5, 21.25, -12.5, 1e9, 0.1234, 1e100, 3.14159};
  for (int row = 0; row < 600; row += 1 + static_cast<int>(rng() % 3)) {
    int col = static_cast<int>(rng() % 4);
    const int cells = static_cast<int>(rng() % 150);
    for (int k = 0; k < cells; ++k) {
      const Kind kind = rng() % 5 == 0    ? Kind::String
                        : rng() % 9 == 0  ? Kind::Blank
                        : rng() % 11 == 0 ? Kind::Formula
                        : rng() % 13 == 0 ? Kind::Formula97
                                          : Kind::Number;
      // Runs of one kind as well as changes from cell to cell.
      const double value =
          kind == Kind::String ? static_cast<double>(rng() % 70000) : numbers[rng() % 4 == 0 ? rng() % 12 : 2];
      const RowCell cell{col, kind, value, static_cast<int>(rng() % 3 == 0 ? rng() % 4 : 0)};
      ASSERT_TRUE(s.Append(row, cell));
      s.Write(row, cell);
      col += rng() % 10 == 0 ? 1 + static_cast<int>(rng() % 200) : 1;
    }
  }
  s.appender.Flush();
  for (int row = 0; row < 600; ++row)
    ASSERT_EQ(TwoStores::VectorBytes(s.kept, row), TwoStores::VectorBytes(s.single, row)) << "row " << row;
  EXPECT_EQ(s.xf[0].Live(), s.xf[1].Live());
  EXPECT_EQ(s.sst[0].Uses, s.sst[1].Uses);
}

TEST(CellAppender, CellsItCannotKeepAreLeftToTheCaller) {
  CountingStrings sst;
  CountingFormats xf;
  TXLSCellMMU store{0, 0, &sst, &xf};
  TXLSCellAppender appender(store);
  store.WriteFloat(0, 3, 0, 1);
  struct Case {
    const char* What;
    int Col, Row;
    bool Kept;
  } cases[] = {
      {"a row the store holds", 1, 3, false},
      {"a new row", 2, 4, true},
      {"behind the kept row's last cell", 5, 4, true},
      {"before the kept row's last cell", 4, 4, false},
      {"on the kept row's last cell", 5, 4, false},
      {"outside the grid", XLS_MAXCOL + 1, 5, false},
      {"a negative row", 0, -1, false},
      {"the next row", 0, 5, true},
  };
  for (const Case& c : cases) EXPECT_EQ(appender.Float(c.Col, c.Row, 0, 2), c.Kept) << c.What;
  // A cell of another row placed the row before it; the last row waits for Flush.
  TMMUCellRef ref;
  EXPECT_TRUE(store.FindCell(5, 4, ref));
  EXPECT_FALSE(store.FindCell(0, 5, ref));
  appender.Flush();
  EXPECT_TRUE(store.FindCell(0, 5, ref));
  EXPECT_EQ(TXLSCellMMU::GetFloat(ref), 2);
  appender.Flush();  // nothing kept: nothing happens
  // A formula goes the same way: not into a row the store holds, nor before the kept row's last cell.
  StageFormula(store, 3, {2, Kind::Formula, 1, 0});
  EXPECT_FALSE(appender.Formula());
  EXPECT_TRUE(appender.Float(4, 6, 0, 2));
  StageFormula(store, 6, {3, Kind::Formula, 1, 0});
  EXPECT_FALSE(appender.Formula());
  StageFormula(store, 6, {5, Kind::Formula, 1, 0});
  EXPECT_TRUE(appender.Formula());
  appender.Flush();
  EXPECT_TRUE(store.FindCell(5, 6, ref));
  EXPECT_EQ(TXLSCellMMU::CellType(ref), cvkFloatFormula);
  EXPECT_EQ(xf.Live(), (std::map<int, int>{{0, 10}}));
}

// A reader's cells mostly come in order; those that do not (behind a cell already kept, in a row the
// store holds) go through the store, and the result is what cell-by-cell writes give.
TEST(CellAppender, CellsItCannotKeepAreWrittenThroughTheStore) {
  TwoStores s(70000);
  const struct {
    int Row;
    RowCell Cell;
  } cells[] = {
      {3, {1, Kind::Number, 2.5, 1}},   {3, {4, Kind::String, 9, 0}},      {3, {2, Kind::Number, 7, 2}},
      {3, {6, Kind::Boolean, 1, 0}},    {4, {0, Kind::Error, 7, 3}},       {4, {3, Kind::Blank, 0, 2}},
      {4, {1, Kind::String, 69000, 0}}, {4, {2, Kind::Formula, 4, 1}},     {4, {0, Kind::Boolean, 0, 2}},
      {5, {5, Kind::Formula, 1.5, 0}},  {5, {2, Kind::Error, 42, 0}},      {5, {7, Kind::Blank, 0, 1}},
      {5, {1, Kind::Blank, 0, 2}},      {3, {9, Kind::FormulaText, 3, 0}}, {6, {0, Kind::Number, 1e100, 0}},
      {6, {0, Kind::Number, 3, 0}},
  };
  for (const auto& c : cells) {
    const RowCell& cell = c.Cell;
    switch (cell.What) {
      case Kind::Number: s.appender.WriteFloat(cell.Col, c.Row, cell.Style, cell.Value); break;
      case Kind::String: s.appender.WriteStringIndex(cell.Col, c.Row, cell.Style, static_cast<int>(cell.Value)); break;
      case Kind::Boolean: s.appender.WriteBoolean(cell.Col, c.Row, cell.Style, cell.Value != 0); break;
      case Kind::Error:
        s.appender.WriteError(cell.Col, c.Row, cell.Style, static_cast<std::uint8_t>(cell.Value));
        break;
      case Kind::Blank: s.appender.WriteBlank(cell.Col, c.Row, cell.Style); break;
      default:
        StageFormula(s.kept, c.Row, cell);
        s.appender.WriteFormula();
        break;
    }
    s.Write(c.Row, cell);
  }
  s.appender.Flush();
  for (int row = 3; row <= 6; ++row)
    EXPECT_EQ(TwoStores::VectorBytes(s.kept, row), TwoStores::VectorBytes(s.single, row)) << "row " << row;
  EXPECT_EQ(s.xf[0].Live(), s.xf[1].Live());
  EXPECT_EQ(s.sst[0].Uses, s.sst[1].Uses);
}

}  // namespace
}  // namespace workbook
