#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "formula/formula_handler.h"
#include "formula/language/byte_code.h"
#include "formula/tests/evaluator_test_util.h"
#include "formula/tests/fake_workbook.h"
#include "workbook/cell_references.h"
#include "workbook/comments_data.h"
#include "workbook/exceptions.h"
#include "workbook/spreadsheet_component.h"
#include "workbook/workbook_data.h"
#include "workbook/worksheet_data.h"

namespace formula {
namespace {

using testing::Build;
using testing::FakeWorkbook;
using testing::Fn;
using testing::Num;
using testing::Op;
using testing::Ref;

void Formula(FakeWorkbook& Wb, const char* Cell, const Build& F, double Cached = 0, int Sheet = 0) {
  TXLSPtgsBuilder b;
  F(b);
  int c = 0, r = 0;
  FakeWorkbook::Pos(Cell, c, r);
  Wb.Sheet(Sheet).WriteFormulaPtgs(c, r, 0, b.Bytes().data(), b.Size(), Cached);
  Wb.Sheet(Sheet).CalcDimension();
}

workbook::TMMUCellRef Cell(FakeWorkbook& Wb, const char* Name, int Sheet = 0) {
  int c = 0, r = 0;
  FakeWorkbook::Pos(Name, c, r);
  workbook::TMMUCellRef ref;
  EXPECT_TRUE(Wb.Sheet(Sheet).FindCell(c, r, ref)) << Name;
  return ref;
}

double Float(FakeWorkbook& Wb, const char* Name) { return workbook::TXLSCellMMU::GetFormulaFloat(Cell(Wb, Name)); }

TEST(FormulaHandler, StoresEveryResultType) {
  FakeWorkbook wb;
  Formula(wb, "C1", Op(ptgMul, Ref("B1"), Num(2)));
  Formula(wb, "B1", Op(ptgAdd, Ref("A1"), Num(1)));
  Formula(wb, "A1", Num(1));
  Formula(wb, "A2", Op(ptgConcat, testing::Str(u"x"), Ref("C1")));
  Formula(wb, "A3", Op(ptgLT, Ref("A1"), Ref("C1")));
  Formula(wb, "A4", Op(ptgDiv, Ref("A1"), Num(0)));
  TXLSFormulaHandler handler(&wb);
  handler.Calculate();
  EXPECT_EQ(Float(wb, "C1"), 4.0);
  std::u16string text;
  workbook::TXLSCellMMU::GetFormulaString(Cell(wb, "A2"), text);
  EXPECT_EQ(text, u"x4");
  EXPECT_TRUE(workbook::TXLSCellMMU::GetFormulaBoolean(Cell(wb, "A3")));
  EXPECT_EQ(workbook::TXLSCellMMU::GetFormulaError(Cell(wb, "A4")), errDiv0);
}

// A formula that only reads an empty cell shows 0, whatever it held before (a kept cached value
// would go stale once the cell it reads was cleared).
TEST(FormulaHandler, EmptyReferenceStoresZero) {
  FakeWorkbook wb;
  Formula(wb, "A1", Ref("Z99"), 7);
  TXLSFormulaHandler handler(&wb);
  handler.Calculate();
  EXPECT_EQ(Float(wb, "A1"), 0);
}

// A handler over a workbook of its own kind has no workbook model to make names in or to find tables
// of: the settings for those change nothing there.
TEST(FormulaHandler, ModelSettingsLeaveAPlainWorkbookAlone) {
  FakeWorkbook wb;
  TXLSFormulaHandler handler(&wb);
  std::vector<std::uint8_t> before, after;
  const int length = handler.EncodeFormula(u"Unknown+1", before, 0);
  handler.SetMakeUndefinedNames(true);
  handler.SetTables(nullptr);
  EXPECT_EQ(handler.EncodeFormula(u"Unknown+1", after, 0), length);
  EXPECT_EQ(after, before);
}

TEST(FormulaHandler, ProgressEveryTwentyFifthOfTheChain) {
  FakeWorkbook wb;
  for (int r = 0; r < 100; ++r) {
    TXLSPtgsBuilder b;
    b.Number(r);
    wb.Sheet().WriteFormulaPtgs(0, r, 0, b.Bytes().data(), b.Size(), 0);
  }
  wb.Sheet().CalcDimension();
  TXLSFormulaHandler handler(&wb);
  std::vector<std::pair<int, int>> events;
  handler.SetProgress([&](workbook::TXLSProgressType T, workbook::TXLSProgressState S, double V) {
    EXPECT_EQ(T, workbook::xptCalculateFormulas);
    events.emplace_back(static_cast<int>(S), static_cast<int>(V));
  });
  handler.Calculate();
  std::vector<std::pair<int, int>> expected{{workbook::xpsBegin, 100}};
  for (int i = 0; i < 100; i += 4) expected.emplace_back(workbook::xpsWork, i);
  expected.emplace_back(workbook::xpsEnd, 100);
  EXPECT_EQ(events, expected);
}

// A loop keeps the cached results of its cells and their dependents; everything else calculates.
TEST(FormulaHandler, CircularReferenceSetsAsideOnlyItsCells) {
  FakeWorkbook wb;
  Formula(wb, "A1", Op(ptgAdd, Ref("B1"), Num(1)), 11);
  Formula(wb, "B1", Op(ptgAdd, Ref("A1"), Num(1)), 12);
  Formula(wb, "C1", Op(ptgMul, Ref("A1"), Num(2)), 13);
  Formula(wb, "A2", Num(5), 14);
  Formula(wb, "B2", Op(ptgMul, Ref("A2"), Num(2)), 15);
  Formula(wb, "C2", Op(ptgAdd, Ref("C2"), Num(1)), 16);  // self reference: no loop
  TXLSFormulaHandler handler(&wb);
  std::vector<std::u16string> warnings;
  handler.SetWarningHandler([&](int Code, const std::u16string& T) {
    EXPECT_EQ(Code, 3002);
    warnings.push_back(T);
  });
  handler.Calculate();
  EXPECT_EQ(warnings, std::vector<std::u16string>{u"Circular formula \"0!A1->0!B1\""});
  EXPECT_EQ(Float(wb, "A1"), 11);
  EXPECT_EQ(Float(wb, "B1"), 12);
  EXPECT_EQ(Float(wb, "C1"), 13);
  EXPECT_EQ(Float(wb, "A2"), 5);
  EXPECT_EQ(Float(wb, "B2"), 10);
  EXPECT_EQ(Float(wb, "C2"), 17);
}

// Defined names by index, each a cell of the first sheet, that a test may move.
class CellNames : public IFormulaNames {
public:
  bool GetName(int Index, TFormulaNameDef& Def) override {
    if (Index < 0 || Index >= static_cast<int>(Cells.size())) return false;
    Def.Kind = TFormulaNameDef::nkCell;
    Def.SheetIndex = 0;
    int col = 0, row = 0;
    FakeWorkbook::Pos(Cells[static_cast<std::size_t>(Index)], col, row);
    Def.Col1 = Def.Col2 = static_cast<std::uint32_t>(col) | PTG_COL_ABS;
    Def.Row1 = Def.Row2 = static_cast<std::uint32_t>(row) | PTG_ROW_ABS;
    return true;
  }
  std::vector<const char*> Cells;
};

// The calculation chain is kept from one Calculate to the next, and made again when what it was made
// from changed: each case calculates, changes the workbook, calculates again and reads one cell,
// whose value a kept chain would get wrong (a formula left out, calculated before the formula it
// reads, or read from the sheet it left).
TEST(FormulaHandler, ChainIsMadeAgainWhenItsFormulasChange) {
  struct Case {
    const char* what;
    std::function<void(FakeWorkbook&, CellNames&)> setup, change;
    const char* cell;
    int sheet;
    double want;
  };
  const Case cases[] = {
      {"a formula added", [](FakeWorkbook& W, CellNames&) { W.Num("A1", 1); },
       [](FakeWorkbook& W, CellNames&) { Formula(W, "B1", Op(ptgAdd, Ref("A1"), Num(1))); }, "B1", 0, 2},
      {"a formula changed (the same size)",
       [](FakeWorkbook& W, CellNames&) {
         W.Num("A1", 1);
         W.Num("A2", 3);
         Formula(W, "B1", Op(ptgMul, Ref("A1"), Num(2)));
         Formula(W, "C1", Ref("A2"));
       },
       [](FakeWorkbook& W, CellNames&) {
         // B1 now reads C1, which must come first; A2 changes in place.
         Formula(W, "B1", Op(ptgMul, Ref("C1"), Num(2)));
         W.Num("A2", 4);
       },
       "B1", 0, 8},
      {"a formula removed",
       [](FakeWorkbook& W, CellNames&) {
         W.Num("A1", 1);
         Formula(W, "B1", Op(ptgAdd, Ref("A1"), Num(1)));
         Formula(W, "C1", Op(ptgMul, Ref("B1"), Num(2)));
       },
       [](FakeWorkbook& W, CellNames&) { W.Num("B1", 7); }, "C1", 0, 14},
      {"a sheet inserted before the formulas",
       [](FakeWorkbook& W, CellNames&) {
         W.Num("A1", 1);
         Formula(W, "B1", Op(ptgAdd, Ref("A1"), Num(1)));
       },
       [](FakeWorkbook& W, CellNames&) {
         W.InsertSheet(0);
         W.Num("A1", 5, 1);
       },
       "B1", 1, 6},
      {"a sheet deleted before the formulas",
       [](FakeWorkbook& W, CellNames&) {
         W.InsertSheet(0);
         W.Num("A1", 1, 1);
         Formula(W, "B1", Op(ptgAdd, Ref("A1"), Num(1)), 0, 1);
       },
       [](FakeWorkbook& W, CellNames&) {
         W.DeleteSheet(0);
         W.Num("A1", 5);
       },
       "B1", 0, 6},
      {"a sheet loaded anew",
       [](FakeWorkbook& W, CellNames&) {
         W.Num("A1", 1);
         Formula(W, "B1", Op(ptgAdd, Ref("A1"), Num(1)));
       },
       [](FakeWorkbook& W, CellNames&) {
         W.ReplaceSheet(0);
         W.Num("A1", 2);
         Formula(W, "C1", Op(ptgAdd, Ref("A1"), Num(5)));
       },
       "C1", 0, 7},
      {"a name moved to a formula cell",
       [](FakeWorkbook& W, CellNames& N) {
         N.Cells = {"A1"};
         W.Num("A1", 1);
         W.Num("A2", 4);
         Formula(W, "B1", [](TXLSPtgsBuilder& B) {
           B.Name(0);
           B.Number(2);
           B.Op(ptgMul);
         });
         Formula(W, "C1", Ref("A2"));
       },
       [](FakeWorkbook& W, CellNames& N) {
         // B1 now reads C1 through the name; A2 changes in place.
         N.Cells = {"C1"};
         W.Num("A2", 5);
       },
       "B1", 0, 10},
  };
  for (const Case& c : cases) {
    FakeWorkbook wb;
    CellNames names;
    TXLSFormulaHandler handler(&wb);
    handler.SetNames(&names);
    c.setup(wb, names);
    handler.Calculate();
    c.change(wb, names);
    handler.Calculate();
    int col = 0, row = 0;
    FakeWorkbook::Pos(c.cell, col, row);
    workbook::TMMUCellRef ref;
    ASSERT_TRUE(wb.Sheet(c.sheet).FindCell(col, row, ref)) << c.what;
    EXPECT_EQ(workbook::TXLSCellMMU::GetFormulaFloat(ref), c.want) << c.what;
  }
}

// A chain kept for the next Calculate gives its circular references' warnings again, as a chain
// made anew does.
TEST(FormulaHandler, KeptChainWarnsAgain) {
  FakeWorkbook wb;
  Formula(wb, "A1", Op(ptgAdd, Ref("B1"), Num(1)));
  Formula(wb, "B1", Op(ptgAdd, Ref("A1"), Num(1)));
  wb.Num("A2", 1);
  Formula(wb, "B2", Op(ptgAdd, Ref("A2"), Num(1)));
  TXLSFormulaHandler handler(&wb);
  int warnings = 0;
  handler.SetWarningHandler([&](int, const std::u16string&) { ++warnings; });
  handler.Calculate();
  wb.Num("A2", 2);  // in place: the chain is kept
  handler.Calculate();
  EXPECT_EQ(warnings, 2);
  EXPECT_EQ(Float(wb, "B2"), 3);
}

// The console's report: a column of 32,000 readings below a text header and the six summary
// formulas in BIFF8 tokens ("label"&ROUND(AVERAGE(B28:Bn),2), MIN and MAX).
TEST(FormulaHandler, ReportSheet) {
  FakeWorkbook wb;
  const int first = 27, n = 32000;
  wb.Str("B27", u"温度");
  double sum = 0, lo = 1e300, hi = -1e300;
  for (int i = 0; i < n; ++i) {
    const double v = 20.0 + std::sin(i * 0.01) * 7.3 + (i % 7) * 0.01;
    wb.Sheet().WriteFloat(1, first + i, 0, v);
    sum += v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  wb.Sheet().CalcDimension();
  const int last = first + n - 1;
  auto area = [&](std::vector<std::uint8_t>& t) {
    const std::uint8_t a[] = {0x25,
                              static_cast<std::uint8_t>(first & 0xFF),
                              static_cast<std::uint8_t>(first >> 8),
                              static_cast<std::uint8_t>(last & 0xFF),
                              static_cast<std::uint8_t>(last >> 8),
                              0x01,
                              0xC0,
                              0x01,
                              0xC0};
    t.insert(t.end(), a, a + sizeof a);
  };
  // "avg:" & ROUND(AVERAGE(area), 2)
  std::vector<std::uint8_t> avg = {0x17, 4, 0, 'a', 'v', 'g', ':'};
  area(avg);
  const std::uint8_t tail[] = {0x22, 1, 5, 0, 0x1E, 2, 0, 0x41, 27, 0, 0x08};
  avg.insert(avg.end(), tail, tail + sizeof tail);
  std::vector<std::uint8_t> mn, mx;
  area(mn);
  mn.insert(mn.end(), {0x22, 1, 6, 0});
  area(mx);
  mx.insert(mx.end(), {0x22, 1, 7, 0});
  auto put = [&](int Col, int Row, const std::vector<std::uint8_t>& T) {
    const std::vector<std::uint8_t> p = WrapBIFF8(T);
    wb.Sheet().WriteFormulaPtgs(Col, Row, 0, p.data(), static_cast<int>(p.size()), 0);
  };
  put(3, 1, avg);
  put(3, 2, mn);
  put(3, 3, mx);
  wb.Sheet().CalcDimension();
  TXLSFormulaHandler handler(&wb);
  handler.Calculate();
  std::u16string text;
  workbook::TXLSCellMMU::GetFormulaString(Cell(wb, "D2"), text);
  char want[64];
  std::snprintf(want, sizeof want, "avg:%.2f", std::round(sum / n * 100) / 100);
  EXPECT_EQ(std::string(text.begin(), text.end()), want);
  EXPECT_DOUBLE_EQ(Float(wb, "D3"), lo);
  EXPECT_DOUBLE_EQ(Float(wb, "D4"), hi);
}

std::vector<std::uint8_t> Tokens(const Build& F) {
  TXLSPtgsBuilder b;
  F(b);
  return b.Bytes();
}

TEST(FormulaHandler, OffsetRelativeRefs) {
  struct Case {
    const char* Name;
    Build Before;
    int DCol, DRow;
    Build After;
  };
  const std::vector<Case> cases = {
      {"relative cell moves", [](TXLSPtgsBuilder& b) { b.Ref(0, 0); }, 1, 1, [](TXLSPtgsBuilder& b) { b.Ref(1, 1); }},
      {"absolute cell stays", [](TXLSPtgsBuilder& b) { b.Ref(0, 0, true, true); }, 3, 3,
       [](TXLSPtgsBuilder& b) { b.Ref(0, 0, true, true); }},
      {"mixed cell", [](TXLSPtgsBuilder& b) { b.Ref(2, 5, true, false); }, 4, -5,
       [](TXLSPtgsBuilder& b) { b.Ref(2, 0, true, false); }},
      {"off the grid keeps the bytes", [](TXLSPtgsBuilder& b) { b.Ref(0, 0); }, 0, -1,
       [](TXLSPtgsBuilder& b) { b.Ref(0, 0, false, false, true); }},
      {"area corners", [](TXLSPtgsBuilder& b) { b.Area(0, 0, 1, 9, false, true, false, false); }, 2, 3,
       [](TXLSPtgsBuilder& b) { b.Area(2, 0, 3, 12, false, true, false, false); }},
      {"area off the right edge", [](TXLSPtgsBuilder& b) { b.Area(16380, 0, 16383, 1); }, 1, 0,
       [](TXLSPtgsBuilder& b) { b.Area(16380, 0, 16383, 1, false, false, false, false, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::uint8_t> t = Tokens(c.Before);
    // An operator after the reference checks that the walk goes on.
    t.push_back(ptgUminus);
    TXLSFormulaHandler::OffsetRelativeRefs(t.data(), static_cast<int>(t.size()), c.DCol, c.DRow);
    std::vector<std::uint8_t> want = Tokens(c.After);
    want.push_back(ptgUminus);
    EXPECT_EQ(t, want);
  }
}

TEST(FormulaHandler, OffsetRelativeRefsBIFF8) {
  struct Case {
    const char* Name;
    std::vector<std::uint8_t> Before;
    int DCol, DRow;
    std::vector<std::uint8_t> After;
  };
  const std::vector<Case> cases = {
      {"relative cell", {0x44, 0x01, 0x00, 0x02, 0xC0}, 1, 2, {0x44, 0x03, 0x00, 0x03, 0xC0}},
      {"absolute cell", {0x24, 0x01, 0x00, 0x02, 0x00}, 1, 2, {0x24, 0x01, 0x00, 0x02, 0x00}},
      {"row relative only", {0x24, 0x01, 0x00, 0x02, 0x80}, 1, 2, {0x24, 0x03, 0x00, 0x02, 0x80}},
      {"off the grid keeps the class", {0x44, 0x00, 0x00, 0x00, 0xC0}, -1, 0, {0x4A, 0x00, 0x00, 0x00, 0xC0}},
      {"area with own flags per corner",
       {0x25, 0x00, 0x00, 0x05, 0x00, 0x00, 0xC0, 0x03, 0x00},
       2,
       1,
       {0x25, 0x01, 0x00, 0x05, 0x00, 0x02, 0xC0, 0x03, 0x00}},
      {"memory function subexpression moves too",
       {0x29, 0x05, 0x00, 0x44, 0x01, 0x00, 0x02, 0xC0},
       1,
       1,
       {0x29, 0x05, 0x00, 0x44, 0x02, 0x00, 0x03, 0xC0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::uint8_t> t = WrapBIFF8(c.Before);
    TXLSFormulaHandler::OffsetRelativeRefs(t.data(), static_cast<int>(t.size()), c.DCol, c.DRow);
    EXPECT_EQ(t, WrapBIFF8(c.After));
  }
}

// A formula moved by whole columns and rows: their columns or rows move when relative, their span
// stays whole (a copied COUNTIF($A:$A,A1) keeps $A:$A).
TEST(FormulaHandler, WholeColumnsAndRowsMoveAsWholes) {
  FakeWorkbook wb;
  TXLSFormulaHandler handler(&wb);
  std::vector<std::uint8_t> code;
  ASSERT_GT(handler.EncodeFormula(u"COUNTIF($A:$A,A1)+SUM(C:D,2:$3)", code, 0), 0);
  TXLSFormulaHandler::OffsetRelativeRefs(code.data(), static_cast<int>(code.size()), 1, 5);
  EXPECT_EQ(core::utf16_to_utf8(handler.DecodeFormula(nullptr, 0, code.data(), static_cast<int>(code.size()), true)),
            "COUNTIF($A:$A,B6)+SUM(D:E,7:$3)");
}

// The same move on text that need not compile: references change, nothing else does; one moved off
// the grid becomes #REF!.
TEST(FormulaHandler, OffsetRelativeRefText) {
  const struct {
    const char16_t* Text;
    int DCol, DRow;
    const char16_t* Moved;
  } cases[] = {
      {u"_xlfn.XLOOKUP(A1,$A$1:$A$3,B1:B3)", 0, 2, u"_xlfn.XLOOKUP(A3,$A$1:$A$3,B3:B5)"},
      {u"DATEDIF(B1,B1+A1*400,\"d\")&\"A1\"", 1, 1, u"DATEDIF(C2,C2+B2*400,\"d\")&\"A1\""},
      {u"Nowhere!A1*'My Sheet'!$B2+[1]Data!C$3", 2, 3, u"Nowhere!C4*'My Sheet'!$B5+[1]Data!E$3"},
      {u"SUM(A:$B,$1:2,A1:B2)", 1, 1, u"SUM(B:$B,$1:3,B2:C3)"},
      {u"LOG10(A1)+A1B", 0, 1, u"LOG10(A2)+A1B"},
      {u"A1+XFD1+SUM(A1:B2)", 0, -1, u"#REF!+#REF!+SUM(#REF!)"},
      {u"SUM(B1:", 0, 1, u"SUM(B2:"},
      {u"A1", 0, 0, u"A1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(core::utf16_to_utf8(OffsetRelativeRefText(c.Text, c.DCol, c.DRow)), core::utf16_to_utf8(c.Moved))
        << core::utf16_to_utf8(c.Text);
}

TEST(FormulaHandler, AdjustSheetRefs) {
  struct Case {
    const char* Name;
    int Sheet1, Sheet2;  // Sheet2 < 0: one-sheet form
    int Index, Count;
    int New1, New2;  // -1: the #REF! form
  };
  const std::vector<Case> cases = {
      {"below the insertion", 1, -1, 2, 3, 1, -1},
      {"at the insertion", 2, -1, 2, 3, 5, -1},
      {"deleted sheet", 2, -1, 2, -1, -1, -1},
      {"above the deletion", 5, -1, 2, -2, 3, -1},
      {"range both deleted", 2, 3, 2, -2, -1, -1},
      {"range loses its last sheet", 1, 2, 2, -1, 1, 1},
      {"range loses its first sheet", 2, 4, 2, -1, 2, 3},
      {"range across the deleted block", 1, 6, 2, -2, 1, 4},
      {"range moved by insertion", 1, 3, 2, 1, 1, 4},
      {"sheet number past 255", 250, -1, 0, 10, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The deleted references (#REF! on a sheet) follow their sheets as the references do.
    for (const bool deletedRef : {false, true}) {
      for (const bool area : {false, true}) {
        TXLSPtgsBuilder b;
        if (deletedRef && area) b.Area3dError(c.Sheet1, c.Sheet2, errRef);
        else if (deletedRef) b.Ref3dError(c.Sheet1, c.Sheet2, errRef);
        else if (area) b.Area3d(c.Sheet1, c.Sheet2, 0, 0, 1, 1);
        else b.Ref3d(c.Sheet1, c.Sheet2, 0, 0);
        std::vector<std::uint8_t> t = b.Bytes();
        AdjustSheetRefTokens(t.data(), static_cast<int>(t.size()), c.Index, c.Count);
        ASSERT_EQ(t.size(), b.Bytes().size());
        const std::size_t at = deletedRef ? PTG_ERR3D_SHEET_AT : area ? 13 : 7;
        const std::size_t errAt = area ? 13 : 7;
        const bool range = c.Sheet2 >= 0;
        if (c.New1 < 0) {
          const std::uint8_t err =
              area ? (range ? xptgArea3dRangeErr : xptgArea3dErr) : (range ? xptgRef3dRangeErr : xptgRef3dErr);
          EXPECT_EQ(t[0], err);
          EXPECT_EQ(t[errAt], 4);
          if (range && !deletedRef) {
            EXPECT_EQ(t[errAt + 1], 4);
          }
          // The sheet is gone with it.
          EXPECT_EQ(t[PTG_ERR3D_SHEET_AT], PTG_NO_SHEET);
          EXPECT_EQ(t[PTG_ERR3D_SHEET_AT + 1], PTG_NO_SHEET);
        } else {
          EXPECT_EQ(t[0], b.Bytes()[0]);
          EXPECT_EQ(t[at], c.New1);
          if (range) {
            EXPECT_EQ(t[at + 1], c.New2);
          }
        }
      }
    }
  }
  // A deleted reference whose sheet is already gone stays so, whatever sheets come or go.
  TXLSPtgsBuilder gone;
  gone.Ref3dError(-1, -1, errRef);
  for (const int count : {-3, 2}) {
    std::vector<std::uint8_t> t = gone.Bytes();
    AdjustSheetRefTokens(t.data(), static_cast<int>(t.size()), 0, count);
    EXPECT_EQ(t, gone.Bytes()) << count;
    TXLSFormulaHandler handler(static_cast<IFormulaWorkbook*>(nullptr));
    handler.MoveSheetRefs(t.data(), static_cast<int>(t.size()), 1, 0);
    EXPECT_EQ(t, gone.Bytes()) << count;
  }
}

// A shared formula's member (0xB8) calculates as the master's formula moved to its cell, after the
// cells the moved formula reads; a member whose master is gone is #REF!.
TEST(FormulaHandler, SharedFormulaMembers) {
  FakeWorkbook wb;
  wb.Num("B1", 1);
  Formula(wb, "A1", Op(ptgMul, Ref("B1"), Num(2)));  // the master: =B1*2
  Formula(wb, "B2", Op(ptgAdd, Ref("C2"), Num(1)));
  wb.Num("C2", 4);
  TXLSPtgsBuilder b;
  b.SharedMember(0, 0);
  wb.Sheet().WriteFormulaPtgs(0, 1, 0, b.Bytes().data(), b.Size(), 0);  // A2: =B2*2
  b.Clear();
  b.SharedMember(5, 5);
  wb.Sheet().WriteFormulaPtgs(0, 2, 0, b.Bytes().data(), b.Size(), 0);  // A3: no master
  wb.Sheet().CalcDimension();
  TXLSFormulaHandler handler(&wb);
  handler.Calculate();
  EXPECT_EQ(Float(wb, "A1"), 2);
  EXPECT_EQ(Float(wb, "A2"), 10);
  EXPECT_EQ(workbook::TXLSCellMMU::GetFormulaError(Cell(wb, "A3")), errRef);
}

// A formula over an area that reaches formula cells after it in key order (down its column past its
// own row) is calculated after every one of them, however many lie before it.
TEST(FormulaHandler, AnAreaReachingPastItsFormulaIsCalculatedAfterIt) {
  const struct {
    const char *From, *To;
    double Want;
  } cases[] = {{"B1", "B40", 40}, {"B21", "B40", 20}, {"B1", "B20", 20}, {"B19", "B22", 4}, {"B1", "B2", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.From) + ":" + c.To);
    FakeWorkbook wb;
    for (int r = 1; r <= 40; ++r) Formula(wb, ("B" + std::to_string(r)).c_str(), Num(1));
    Formula(wb, "C20", Fn("SUM", {Ref(c.From, c.To)}));
    TXLSFormulaHandler handler(&wb);
    handler.Calculate();
    EXPECT_EQ(Float(wb, "C20"), c.Want);
  }
}

// References to other sheets move with the copy as well: a shared formula =Sheet2!A1 copied one row
// down reads Sheet2!A2.
TEST(FormulaHandler, OffsetRelativeRefsOnOtherSheets) {
  struct Case {
    const char* Name;
    Build Before;
    int DCol, DRow;
    Build After;
  };
  const std::vector<Case> cases = {
      {"3-D cell", [](TXLSPtgsBuilder& b) { b.Ref3d(1, -1, 0, 0); }, 1, 1,
       [](TXLSPtgsBuilder& b) { b.Ref3d(1, -1, 1, 1); }},
      {"3-D absolute row", [](TXLSPtgsBuilder& b) { b.Ref3d(2, 3, 0, 4 | PTG_ROW_ABS); }, 2, 2,
       [](TXLSPtgsBuilder& b) { b.Ref3d(2, 3, 2, 4 | PTG_ROW_ABS); }},
      {"3-D area", [](TXLSPtgsBuilder& b) { b.Area3d(1, -1, 0, 0, 1, 9); }, 0, 5,
       [](TXLSPtgsBuilder& b) { b.Area3d(1, -1, 0, 5, 1, 14); }},
      {"3-D cell off the grid", [](TXLSPtgsBuilder& b) { b.Ref3d(1, -1, 0, 0); }, -1, 0,
       [](TXLSPtgsBuilder& b) { b.Ref3dError(false, errRef); }},
      {"3-D area off the grid", [](TXLSPtgsBuilder& b) { b.Area3d(1, 2, 0, 0, 1, 1); }, 0, -1,
       [](TXLSPtgsBuilder& b) { b.Area3dError(true, errRef); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::uint8_t> t = Tokens(c.Before);
    TXLSFormulaHandler::OffsetRelativeRefs(t.data(), static_cast<int>(t.size()), c.DCol, c.DRow);
    const std::vector<std::uint8_t> want = Tokens(c.After);
    ASSERT_EQ(t.size(), want.size());
    EXPECT_EQ(t[0], want[0]);
    if (t[0] < xptgRef3dErr) {
      EXPECT_EQ(t, want);
    }
  }
  // BIFF8 3-D cell (extern-sheet index 0, row 1, column 2 relative both ways).
  std::vector<std::uint8_t> t = WrapBIFF8({0x5A, 0x00, 0x00, 0x01, 0x00, 0x02, 0xC0});
  TXLSFormulaHandler::OffsetRelativeRefs(t.data(), static_cast<int>(t.size()), 1, 2);
  EXPECT_EQ(t, WrapBIFF8({0x5A, 0x00, 0x00, 0x03, 0x00, 0x03, 0xC0}));
  TXLSFormulaHandler::OffsetRelativeRefs(t.data(), static_cast<int>(t.size()), 0, -4);
  EXPECT_EQ(t[1], 0x5C);
}

TEST(FormulaHandler, MoveSheetRefs) {
  struct Case {
    int Sheet1, Sheet2;  // Sheet2 < 0: one sheet
    int From, To;
    int New1, New2;
  };
  const std::vector<Case> cases = {
      {0, -1, 0, 2, 2, -1}, {1, -1, 0, 2, 0, -1}, {2, -1, 0, 2, 1, -1}, {3, -1, 0, 2, 3, -1},
      {2, -1, 2, 0, 0, -1}, {0, -1, 2, 0, 1, -1}, {1, 3, 1, 4, 2, 4},   {0, 2, 2, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Sheet1 << ":" << c.Sheet2 << " " << c.From << "->" << c.To);
    for (const bool deletedRef : {false, true}) {
      TXLSPtgsBuilder b;
      if (deletedRef) b.Area3dError(c.Sheet1, c.Sheet2, errRef);
      else b.Area3d(c.Sheet1, c.Sheet2, 0, 0, 1, 1);
      std::vector<std::uint8_t> t = b.Bytes();
      TXLSFormulaHandler handler(static_cast<IFormulaWorkbook*>(nullptr));
      handler.MoveSheetRefs(t.data(), static_cast<int>(t.size()), c.From, c.To);
      const std::size_t at = deletedRef ? PTG_ERR3D_SHEET_AT : 13;
      EXPECT_EQ(t[at], c.New1) << deletedRef;
      if (c.Sheet2 >= 0) {
        EXPECT_EQ(t[at + 1], c.New2) << deletedRef;
      }
    }
  }
}

// Rows and columns inserted or deleted: references follow their cells, absolute or not.
TEST(FormulaHandler, AdjustCellRefs) {
  using Shift = workbook::TXc12SheetShift;
  struct Case {
    const char* Name;
    Build Before;
    int FormulaSheet;
    Shift S;
    Build After;
  };
  const std::vector<Case> cases = {
      {"cell above the insertion stays",
       [](TXLSPtgsBuilder& b) { b.Ref(0, 0); },
       0,
       {Shift::InsertRows, 2, 2},
       [](TXLSPtgsBuilder& b) { b.Ref(0, 0); }},
      {"cell below moves down",
       [](TXLSPtgsBuilder& b) { b.Ref(0, 3, true, true); },
       0,
       {Shift::InsertRows, 2, 2},
       [](TXLSPtgsBuilder& b) { b.Ref(0, 5, true, true); }},
      {"area across the insertion grows",
       [](TXLSPtgsBuilder& b) { b.Area(0, 0, 0, 4); },
       0,
       {Shift::InsertRows, 2, 2},
       [](TXLSPtgsBuilder& b) { b.Area(0, 0, 0, 6); }},
      {"deleted cell",
       [](TXLSPtgsBuilder& b) { b.Ref(0, 2); },
       0,
       {Shift::DeleteRows, 2, 2},
       [](TXLSPtgsBuilder& b) { b.Ref(0, 2, false, false, true); }},
      {"area loses rows",
       [](TXLSPtgsBuilder& b) { b.Area(0, 0, 0, 4); },
       0,
       {Shift::DeleteRows, 2, 2},
       [](TXLSPtgsBuilder& b) { b.Area(0, 0, 0, 2); }},
      {"columns",
       [](TXLSPtgsBuilder& b) { b.Ref(3, 0); },
       0,
       {Shift::DeleteColumns, 0, 2},
       [](TXLSPtgsBuilder& b) { b.Ref(1, 0); }},
      {"another sheet's formula keeps its own references",
       [](TXLSPtgsBuilder& b) { b.Ref(0, 3); },
       1,
       {Shift::InsertRows, 0, 1},
       [](TXLSPtgsBuilder& b) { b.Ref(0, 3); }},
      {"3-D reference into the sheet follows",
       [](TXLSPtgsBuilder& b) { b.Ref3d(0, -1, 0, 3); },
       1,
       {Shift::InsertRows, 0, 1},
       [](TXLSPtgsBuilder& b) { b.Ref3d(0, -1, 0, 4); }},
      {"3-D reference into another sheet stays",
       [](TXLSPtgsBuilder& b) { b.Ref3d(2, -1, 0, 3); },
       0,
       {Shift::InsertRows, 0, 1},
       [](TXLSPtgsBuilder& b) { b.Ref3d(2, -1, 0, 3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::uint8_t> t = Tokens(c.Before);
    AdjustCellRefTokens(t.data(), static_cast<int>(t.size()), c.FormulaSheet, 0, c.S);
    EXPECT_EQ(t, Tokens(c.After));
  }
  // BIFF8: rows inserted above a relative reference.
  std::vector<std::uint8_t> t = WrapBIFF8({0x44, 0x03, 0x00, 0x00, 0xC0});
  AdjustCellRefTokens(t.data(), static_cast<int>(t.size()), 0, 0, {Shift::InsertRows, 1, 2});
  EXPECT_EQ(t, WrapBIFF8({0x44, 0x05, 0x00, 0x00, 0xC0}));
  // BIFF8 whole column $B:$B (rows 1..65536 of its grid) and whole row $5:$5 (columns A..IV) stay whole.
  const std::vector<std::uint8_t> whole = {0x25, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x01, 0x00,
                                           0x25, 0x04, 0x00, 0x04, 0x00, 0x00, 0x00, 0xFF, 0x00};
  for (const Shift& s : {Shift{Shift::DeleteRows, 1, 2}, Shift{Shift::InsertRows, 0, 1},
                         Shift{Shift::DeleteColumns, 3, 1}, Shift{Shift::InsertColumns, 0, 1}}) {
    SCOPED_TRACE(static_cast<int>(s.Kind));
    std::vector<std::uint8_t> w = WrapBIFF8(whole), want = WrapBIFF8(whole);
    AdjustCellRefTokens(w.data(), static_cast<int>(w.size()), 0, 0, s);
    // The whole row moves by rows, the whole column by columns.
    if (s.Kind == Shift::DeleteRows) want[1 + 10] = want[1 + 12] = 0x02;
    if (s.Kind == Shift::InsertRows) want[1 + 10] = want[1 + 12] = 0x05;
    if (s.Kind == Shift::InsertColumns) want[1 + 5] = want[1 + 7] = 0x02;
    EXPECT_EQ(w, want);
  }
}

// The handler a workbook component makes: formulas set through the worksheet API compile, follow
// sheet and row operations, calculate with names and sheets of the workbook, and report progress
// and circular references to the manager.
class ComponentHandler : public ::testing::Test {
protected:
  static workbook::TXLSSpreadsheetNeighbours Neighbours() {
    workbook::TXLSSpreadsheetNeighbours n;
    n.CreateFormulaHandler = [](workbook::TXc12Manager* M) { return CreateFormulaHandler(M); };
    return n;
  }
  ComponentHandler() : xls(Neighbours()) {
    while (xls.GetCount() < 3) xls.Add();
    xls.GetItem(1)->SetName(u"Data");
  }
  TXLSFormulaHandler& Handler() { return *static_cast<TXLSFormulaHandler*>(xls.OwnFormulaHandler()); }
  std::string Value(int Sheet, int Col, int Row) {
    workbook::TXLSCellMMU* cells = xls.GetItem(Sheet)->GetCells();
    workbook::TMMUCellRef ref;
    if (!cells->FindCell(Col, Row, ref)) return "<none>";
    using M = workbook::TXLSCellMMU;
    switch (M::CellType(ref)) {
      case workbook::cvkFloatFormula: {
        TXLSFormulaValue v;
        v.SetFloat(M::GetFormulaFloat(ref));
        return testing::Describe(v);
      }
      case workbook::cvkStringFormula: {
        std::u16string t;
        M::GetFormulaString(ref, t);
        return "\"" + core::utf16_to_utf8(t) + "\"";
      }
      case workbook::cvkErrorFormula: {
        TXLSFormulaValue v;
        v.SetError(M::GetFormulaError(ref));
        return testing::Describe(v);
      }
      default: return "<not a formula>";
    }
  }
  std::string Text(int Sheet, int Col, int Row) {
    workbook::TMMUCellRef ref;
    workbook::TXLSCellMMU* cells = xls.GetItem(Sheet)->GetCells();
    if (!cells->FindCell(Col, Row, ref)) return "<none>";
    const std::uint8_t* p = nullptr;
    const int n = workbook::TXLSCellMMU::GetFormulaPtgs(ref, p);
    return core::utf16_to_utf8(Handler().DecodeFormula(cells, Sheet, p, n, false));
  }
  workbook::TXLSSpreadsheet5 xls;
};

TEST_F(ComponentHandler, CalculatesAcrossSheetsAndNames) {
  workbook::TXLSWorksheet& s0 = *xls.GetItem(0);
  workbook::TXLSWorksheet& s1 = *xls.GetItem(1);
  for (int r = 0; r < 4; ++r) s1.SetAsFloat(0, r, r + 1);
  // A workbook name Total = SUM(Data!$A$1:$A$4), compiled as the name object compiles it.
  workbook::TXc12DefinedName* total = xls.GetManager()->Workbook->DefinedNames->Add(u"Total", -1);
  std::vector<std::uint8_t> code;
  ASSERT_GT(Handler().EncodeFormula(u"SUM(Data!$A$1:$A$4)", code, -1), 0);
  total->Compiled = code;
  total->RefKind = Handler().PtgsToArea3D(code.data(), static_cast<int>(code.size()), total->RefSheet, total->RefArea);
  EXPECT_EQ(total->RefKind, workbook::nrkFormula);
  s0.SetAsFormula(0, 0, u"Total*2");
  s0.SetAsFormula(1, 0, u"\"n=\"&COUNT(Data!A1:A4)&\" \"&ROUND(AVERAGE(Data!A:A),2)");
  s0.SetAsFormula(2, 0, u"INDIRECT(\"Data!A3\")+A1");
  s0.SetAsFormula(3, 0, u"E1+1");  // circular: kept out of the calculation
  s0.SetAsFormula(4, 0, u"D1+1");
  std::vector<double> progress;
  xls.SetOnProgress([&](workbook::TXLSProgressType T, workbook::TXLSProgressState, double V) {
    EXPECT_EQ(T, workbook::xptCalculateFormulas);
    progress.push_back(V);
  });
  xls.GetErrors()->SetSaveToList(true);
  Handler().Calculate();
  EXPECT_EQ(Value(0, 0, 0), "20");
  EXPECT_EQ(Value(0, 1, 0), "\"n=4 2.5\"");
  EXPECT_EQ(Value(0, 2, 0), "23");
  EXPECT_EQ(Value(0, 3, 0), "0");  // the cached values stay
  EXPECT_EQ(Value(0, 4, 0), "0");
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 1.0);
  // One warning names the loop (sheets by index).
  const auto& messages = xls.GetErrors()->Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Code, 3002);
  EXPECT_EQ(core::utf16_to_utf8(messages[0].Text), "W3002: Circular formula \"0!D1->0!E1\"");
  EXPECT_EQ(Text(0, 1, 0), "\"n=\"&COUNT(Data!A1:A4)&\" \"&ROUND(AVERAGE(Data!A:A),2)");
}

// While reuse is on, a text that is an earlier one with its relative rows moved is placed from that
// one's byte code: the bytes are those of the text compiled alone, whatever else its digits are
// (numbers, the digits of names, sheets and functions, absolute rows, texts), and only where every
// relative row moved alike.
TEST_F(ComponentHandler, AFormulaRepeatedDownAColumnCompilesAsEachTextAlone) {
  xls.GetItem(2)->SetName(u"Sheet3");
  workbook::TXc12DefinedName* rate = xls.GetManager()->Workbook->DefinedNames->Add(u"Rate2", -1);
  std::vector<std::uint8_t> code;
  ASSERT_GT(Handler().EncodeFormula(u"Data!$A$1", code, -1), 0);
  rate->Compiled = code;
  rate->RefKind = Handler().PtgsToArea3D(code.data(), static_cast<int>(code.size()), rate->RefSheet, rate->RefArea);
  TXLSFormulaHandler alone(xls.GetManager());
  const struct {
    std::vector<const char16_t*> Texts;
    int Placed;
  } runs[] = {
      {{u"A5*B5", u"A6*B6", u"A9*B9", u"A10*B10", u"A1048576*B1048576", u"A3*B3"}, 5},
      {{u"A5+B5", u"A6+B7"}, 0},
      {{u"$A$5+B5", u"$A$5+B6", u"A$5+B7", u"A$6+B8", u"$A5+$B5", u"$A6+$B6"}, 2},
      {{u"SUM(A1:A5)", u"SUM(A2:A6)", u"SUM($A$1:A7)", u"SUM($A$1:A8)", u"SUM(5:7)", u"SUM(6:8)", u"SUM(A:A)+A5",
        u"SUM(A:A)+A6"},
       4},
      {{u"Data!A5+Sheet3!B5", u"Data!A6+Sheet3!B6", u"Sheet3!A5", u"Sheet3!A6", u"Sheet3!A7*2"}, 2},
      {{u"\"A5\"&A5", u"\"A6\"&A6", u"\"A5\"&A7", u"\"A5\"&A8"}, 1},
      {{u"A5+5", u"A6+6", u"A7+6", u"1E5+A5", u"1E5+A6", u"0.5*A5", u"0.5*A6"}, 3},
      {{u"LOG10(A5)", u"LOG10(A6)", u"Rate2*A5", u"Rate2*A6", u"ATAN2(A5,B5)", u"ATAN2(A6,B6)"}, 3},
      {{u"A05+1", u"A06+1", u"A07+1"}, 0},
      {{u"A1048575+A1", u"A1048576+A2", u"A1048577+A3"}, 1},
      {{u"C1", u"D1+C2", u"D2+C3", u"D3+C4", u"IF(B5>50,C5,-C5)", u"IF(B6>50,C6,-C6)", u"ROUND(E5/7,2)",
        u"ROUND(E6/7,2)"},
       4},
  };
  for (const auto& run : runs) {
    Handler().SetReuseMovedFormulas(true);
    for (const char16_t* text : run.Texts) {
      SCOPED_TRACE(core::utf16_to_utf8(text));
      std::vector<std::uint8_t> reused, want;
      const int n = Handler().EncodeFormula(text, reused, 0);
      EXPECT_EQ(n, alone.EncodeFormula(text, want, 0));
      EXPECT_EQ(reused, want);
    }
    EXPECT_EQ(Handler().MovedPlaced(), run.Placed) << core::utf16_to_utf8(run.Texts[0]);
    Handler().SetReuseMovedFormulas(false);
  }
  // Another sheet's formula of the same text resolves on its own sheet.
  Handler().SetReuseMovedFormulas(true);
  std::vector<std::uint8_t> first, second;
  ASSERT_GT(Handler().EncodeFormula(u"A5", first, 0), 0);
  ASSERT_GT(Handler().EncodeFormula(u"A6", second, 1), 0);
  EXPECT_EQ(Handler().MovedPlaced(), 0);
  Handler().SetReuseMovedFormulas(false);
}

// Byte code compiled for one cell and moved to another (a shared formula's cells, a formula
// repeated down a column) calculates as the text moved there compiled on its own: relative parts
// move, absolute ones stay, a reference moved off the sheet is #REF!, names and functions over
// areas read the same.
TEST_F(ComponentHandler, AFormulaMovedToACellCalculatesAsItsTextMovedThere) {
  workbook::TXLSWorksheet& s0 = *xls.GetItem(0);
  for (int r = 0; r < 10; ++r) {
    s0.SetAsFloat(0, r, r + 1);
    s0.SetAsFloat(1, r, (r + 1) * 10);
  }
  xls.GetItem(1)->SetAsFloat(0, 0, 3);
  workbook::TXc12DefinedName* rate = xls.GetManager()->Workbook->DefinedNames->Add(u"Factor", -1);
  std::vector<std::uint8_t> code;
  ASSERT_GT(Handler().EncodeFormula(u"Data!$A$1", code, -1), 0);
  rate->Compiled = code;
  rate->RefKind = Handler().PtgsToArea3D(code.data(), static_cast<int>(code.size()), rate->RefSheet, rate->RefArea);
  const struct {
    const char16_t* Text;
    int Sheet, DeltaCol, DeltaRow;
    const char* Want;
  } cases[] = {
      {u"A1*B1", 0, 0, 3, "160"},
      {u"$A$1+B1", 0, 0, 2, "31"},
      {u"A$1+$B1", 0, 1, 1, "30"},
      {u"A2-1", 0, 0, -2, "#REF!"},
      {u"A2+B1", 0, -1, 0, "#REF!"},
      {u"SUM(A1048575:A1048576)", 0, 0, 1, "#REF!"},
      {u"SUM(A1:B3)", 0, 0, 1, "99"},
      {u"SUM($A$1:A2)", 0, 0, 4, "21"},
      {u"Factor*A1", 0, 0, 1, "6"},
      {u"COUNTIF(A1:A5,\">2\")", 0, 0, 2, "5"},
      {u"VLOOKUP(A1,$A$1:$B$10,2,FALSE)", 0, 0, 4, "50"},
      {u"SUMPRODUCT(A1:A2,B1:B2)", 0, 0, 8, "1810"},
      {u"SUM(Sheet1!2:3)", 2, 0, 1, "77"},
      {u"Sheet1!A1+Sheet1!$B$2", 2, 0, 9, "30"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(core::utf16_to_utf8(c.Text));
    workbook::TXLSCellMMU* cells = xls.GetItem(c.Sheet)->GetCells();
    std::vector<std::uint8_t> placed, moved;
    ASSERT_GT(Handler().EncodeFormula(c.Text, placed, c.Sheet), 0);
    OffsetRelativeRefTokens(placed.data(), static_cast<int>(placed.size()), c.DeltaCol, c.DeltaRow);
    const std::u16string text = OffsetRelativeRefText(c.Text, c.DeltaCol, c.DeltaRow);
    ASSERT_GT(Handler().EncodeFormula(text, moved, c.Sheet), 0) << core::utf16_to_utf8(text);
    const int row = 20 + static_cast<int>(i);
    cells->WriteFormulaPtgs(20, row, 0, placed.data(), static_cast<int>(placed.size()), 0);
    cells->WriteFormulaPtgs(21, row, 0, moved.data(), static_cast<int>(moved.size()), 0);
  }
  Handler().Calculate();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(core::utf16_to_utf8(cases[i].Text));
    const int row = 20 + static_cast<int>(i);
    EXPECT_EQ(Value(cases[i].Sheet, 20, row), cases[i].Want);
    EXPECT_EQ(Value(cases[i].Sheet, 21, row), cases[i].Want);
  }
}

// A table's references follow the table when rows and columns are inserted or deleted before it,
// and its totals row is calculated before the formulas that read it (they stand above it here, so
// the sheet's order alone would read it first). The table, Sales (Table1), is C2:E7: a header
// row, four records (Amount 2..5, Qty 1, 3, 1, 5) and a totals row of SUBTOTALs.
TEST_F(ComponentHandler, TableReferencesFollowEditsAndReadTheirTotals) {
  workbook::TXLSWorksheet& s = *xls.GetItem(0);
  const char16_t* heads[] = {u"Item", u"Amount", u"Qty"};
  const char16_t* items[] = {u"a", u"b", u"c", u"d"};
  const double qty[] = {1, 3, 1, 5};
  for (int c = 0; c < 3; ++c) s.SetAsString(2 + c, 1, heads[c]);
  for (int r = 0; r < 4; ++r) {
    s.SetAsString(2, 2 + r, items[r]);
    s.SetAsFloat(3, 2 + r, 2 + r);
    s.SetAsFloat(4, 2 + r, qty[r]);
  }
  s.SetAsString(2, 6, u"Total");
  workbook::TXc12Table* t = xls.GetManager()->Worksheets->GetItem(0)->Tables.Add();
  t->Name = u"Table1";
  t->displayName = u"Sales";
  workbook::SetCellAreaBox(t->Ref, 2, 1, 4, 6);
  t->totalsRowCount = 1;
  for (const char16_t* h : heads) t->Columns.Add()->Name = h;
  s.SetAsFormula(3, 6, u"SUBTOTAL(109,D3:D6)");
  s.SetAsFormula(4, 6, u"SUBTOTAL(109,E3:E6)");
  const struct {
    int Row;
    const char16_t* Text;
    const char* Want;
  } formulas[] = {
      {2, u"SUM(Sales[Amount])", "14"},           {3, u"Sales[[#This Row],[Qty]]*10", "30"},
      {4, u"SUM(Sales[#Totals])", "24"},          {5, u"COUNTA(Sales[#All])", "18"},
      {2, u"SUM(Table1[[#Totals],[Qty]])", "10"}, {3, u"SUM(Sales[[#Data],[Amount]:[Qty]])", "24"},
  };
  for (std::size_t i = 0; i < std::size(formulas); ++i)
    s.SetAsFormula(i < 4 ? 0 : 1, formulas[i].Row, formulas[i].Text);
  const struct {
    std::function<void()> Edit;
    int Cols, Rows;  // where the formulas are now, from where they were written
  } steps[] = {
      {[] {}, 0, 0},
      {[&] { s.InsertColumns(0, 1); }, 1, 0},
      {[&] { s.InsertRows(0, 2); }, 1, 2},
      {[&] { s.DeleteColumns(0, 1); }, 0, 2},
      {[&] { s.DeleteRows(0, 1); }, 0, 1},
  };
  for (const auto& step : steps) {
    step.Edit();
    Handler().Calculate();
    for (std::size_t i = 0; i < std::size(formulas); ++i) {
      const int col = (i < 4 ? 0 : 1) + step.Cols, row = formulas[i].Row + step.Rows;
      EXPECT_EQ(Value(0, col, row), formulas[i].Want)
          << core::utf16_to_utf8(formulas[i].Text) << " at column " << step.Cols << ", row " << step.Rows;
    }
  }
}

// SUBTOTAL leaves out the rows a filter hides with every function number, the rows hidden by hand
// only with 101-111; a hidden row is a filtered one inside the data rows of a filter that has
// criteria, the sheet's or a table's (poi's ConditionalFormattingSamples.xlsx, whose table filter
// hides five of eight regions, as the format's own program caches it).
TEST_F(ComponentHandler, SubtotalLeavesOutFilteredRows) {
  const double sales[] = {1781345, 534389, 1009268, 899999, 2345184, 900000, 1567090, 34678, 0, 0, 5, 7};
  const bool hidden[] = {true, false, true, false, true, true, true, false, false, false, true, false};
  enum { None, SheetCriteria, SheetNoCriteria, TableCriteria };
  const struct {
    int Filter;
    const char* Sum9;    // SUBTOTAL(9,B4:B15)
    const char* Sum109;  // SUBTOTAL(109,B4:B15)
    const char* Count2;  // SUBTOTAL(2,B4:B15)
  } cases[] = {
      {None, "9071965", "1469073", "10"},
      {SheetCriteria, "1469078", "1469073", "5"},
      {SheetNoCriteria, "9071965", "1469073", "10"},
      {TableCriteria, "1469078", "1469073", "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Filter);
    workbook::TXLSSpreadsheet5 book(Neighbours());
    book.Add();
    workbook::TXLSWorksheet& s = *book.GetItem(0);
    s.SetAsString(1, 2, u"Sales");
    for (int i = 0; i < 12; ++i)
      if (sales[i] != 0) s.SetAsFloat(1, 3 + i, sales[i]);
    for (int i = 0; i < 12; ++i)
      if (hidden[i]) {
        workbook::TMMURowHeader h = s.GetCells()->FindRow(3 + i);
        h.SetFlags(h.Flags() | workbook::TMMURowHeader::rhfHidden);
      }
    workbook::TXc12DataWorksheet& data = *book.GetManager()->Worksheets->GetItem(0);
    // The filter's rows are B3:B11 (the header, then the eight regions); rows 14 and 15 are below.
    if (c.Filter == SheetCriteria || c.Filter == SheetNoCriteria) {
      workbook::SetCellAreaBox(data.AutoFilter->Ref, 1, 2, 1, 10);
      if (c.Filter == SheetCriteria) data.AutoFilter->Columns.Add()->colId = 0;
    } else if (c.Filter == TableCriteria) {
      workbook::TXc12Table* t = data.Tables.Add();
      t->Name = t->displayName = u"Table69";
      workbook::SetCellAreaBox(t->Ref, 1, 2, 1, 11);
      workbook::SetCellAreaBox(t->AutoFilter.Ref, 1, 2, 1, 10);
      t->AutoFilter.Columns.Add()->colId = 0;
      t->Columns.Add()->Name = u"Sales";
    }
    s.SetAsFormula(3, 0, u"SUBTOTAL(9,B4:B15)");
    s.SetAsFormula(3, 1, u"SUBTOTAL(109,B4:B15)");
    s.SetAsFormula(3, 2, u"SUBTOTAL(2,B4:B15)");
    static_cast<TXLSFormulaHandler*>(book.OwnFormulaHandler())->Calculate();
    workbook::TMMUCellRef ref;
    const char* want[] = {c.Sum9, c.Sum109, c.Count2};
    for (int r = 0; r < 3; ++r) {
      ASSERT_TRUE(s.GetCells()->FindCell(3, r, ref));
      TXLSFormulaValue v;
      v.SetFloat(workbook::TXLSCellMMU::GetFormulaFloat(ref));
      EXPECT_EQ(testing::Describe(v), want[r]) << "D" << r + 1;
    }
  }
}

// In a computed criterion a name without a definition that is a field's name reads that field of
// each record (poi's DGet.xls keeps such names, age and size, for its criteria age<7 and size/7=10).
TEST_F(ComponentHandler, ComputedCriteriaReadFieldsByName) {
  workbook::TXLSWorksheet& s = *xls.GetItem(0);
  const char16_t* names[] = {u"Huey", u"Dewey", u"Louie", u"Donald", u"Scrooge"};
  const double ages[] = {6, 7, 8, 32, 62}, sizes[] = {45, 0, 47, 70, 65};
  s.SetAsString(5, 1, u"name");
  s.SetAsString(6, 1, u"age");
  s.SetAsString(7, 1, u"size");
  for (int r = 0; r < 5; ++r) {
    s.SetAsString(5, 2 + r, names[r]);
    s.SetAsFloat(6, 2 + r, ages[r]);
    if (sizes[r] != 0) s.SetAsFloat(7, 2 + r, sizes[r]);
    else s.SetAsString(7, 2 + r, u"fourty-six");
  }
  for (const char16_t* n : {u"age", u"size"}) xls.GetManager()->Workbook->DefinedNames->Add(n, -1);
  s.SetAsString(8, 45, u"Formula");
  s.SetAsFormula(8, 46, u"age<7");
  s.SetAsString(9, 45, u"Formula");
  s.SetAsFormula(9, 46, u"size/7=10");
  s.SetAsFormula(1, 47, u"DGET($F$2:$H$7,\"name\",I46:I47)");
  s.SetAsFormula(1, 48, u"DGET($F$2:$H$7,\"name\",J46:J47)");
  Handler().Calculate();
  EXPECT_EQ(Value(0, 1, 47), "\"Huey\"");
  EXPECT_EQ(Value(0, 1, 48), "\"Donald\"");
  EXPECT_EQ(Value(0, 8, 46), "#NAME?");  // the criterion cell itself has no record
}

// Without a field DCOUNT counts the records a computed criterion holds for, the empty records past
// the sheet's used area among them: each is asked on its own row.
TEST_F(ComponentHandler, ComputedCriteriaCountTheEmptyRecordsPastTheUsedArea) {
  workbook::TXLSWorksheet& s = *xls.GetItem(0);
  s.SetAsString(5, 1, u"name");
  s.SetAsString(6, 1, u"age");
  const double ages[] = {6, 7, 8, 32, 62};
  for (int r = 0; r < 5; ++r) {
    s.SetAsString(5, 2 + r, u"x");
    s.SetAsFloat(6, 2 + r, ages[r]);
  }
  s.SetAsString(8, 45, u"Formula");
  s.SetAsFormula(8, 46, u"G3=\"\"");
  s.SetAsString(9, 45, u"Formula");
  s.SetAsFormula(9, 46, u"G3>30");
  s.SetAsFormula(1, 46, u"DCOUNT($F$2:$G$100,,I46:I47)");  // the used area ends at row 48
  s.SetAsFormula(1, 47, u"DCOUNT($F$2:$G$100,,J46:J47)");
  s.SetAsFormula(1, 48, u"DCOUNT(F:G,,I46:I47)");
  // A computed condition in one criteria row and a plain one in the last: each empty record is still
  // asked the computed one.
  s.SetAsString(10, 45, u"Formula");
  s.SetAsFormula(10, 46, u"ROW(G3)<60");
  s.SetAsString(11, 45, u"name");
  s.SetAsString(11, 47, u"zz");
  s.SetAsFormula(1, 49, u"DCOUNT($F$2:$G$100,,K46:L48)");
  Handler().Calculate();
  EXPECT_EQ(Value(0, 1, 46), "93");  // rows 8 to 100
  EXPECT_EQ(Value(0, 1, 47), "2");
  EXPECT_EQ(Value(0, 1, 49), "57");  // rows 3 to 59
  // A million records each asking the criterion pass the work one formula may do: #NUM!, not a
  // count that leaves records out.
  EXPECT_EQ(Value(0, 1, 48), "#NUM!");
}

// A name that is a cell or an area keeps the "$" of its reference: its text shows them and a
// formula using it reads that cell or area, wherever the formula stands.
TEST_F(ComponentHandler, NamesOfAbsoluteCellsAndAreasKeepTheirFlags) {
  workbook::TXLSWorksheet& s0 = *xls.GetItem(0);
  workbook::TXLSWorksheet& s1 = *xls.GetItem(1);
  for (int r = 0; r < 4; ++r) s1.SetAsFloat(0, r, r + 1);
  const struct {
    const char16_t* name;
    const char16_t* definition;
    std::uint8_t kind;
    const char16_t* text;
  } cases[] = {{u"Third", u"Data!$A$3", workbook::nrkCell, u"$A$3"},
               {u"Pair", u"Data!$A$1:$A$2", workbook::nrkArea, u"$A$1:$A$2"},
               {u"Mixed", u"Data!A$2:$A4", workbook::nrkArea, u"A$2:$A4"}};
  for (const auto& c : cases) {
    workbook::TXc12DefinedName* n = xls.GetManager()->Workbook->DefinedNames->Add(c.name, -1);
    std::vector<std::uint8_t> code;
    ASSERT_GT(Handler().EncodeFormula(c.definition, code, -1), 0);
    n->Compiled = code;
    n->RefKind = Handler().PtgsToArea3D(code.data(), static_cast<int>(code.size()), n->RefSheet, n->RefArea);
    EXPECT_EQ(n->RefKind, c.kind);
    EXPECT_EQ(n->RefSheet, 1);
    const auto& a = n->RefArea;
    const std::u16string text =
        c.kind == workbook::nrkCell
            ? workbook::ColRowToRefStrFlagged(static_cast<std::uint32_t>(a.Col1), static_cast<std::uint32_t>(a.Row1))
            : workbook::AreaToRefStrFlagged(static_cast<std::uint32_t>(a.Col1), static_cast<std::uint32_t>(a.Row1),
                                            static_cast<std::uint32_t>(a.Col2), static_cast<std::uint32_t>(a.Row2));
    EXPECT_EQ(core::utf16_to_utf8(text), core::utf16_to_utf8(c.text));
  }
  s0.SetAsFormula(5, 7, u"Third*10");
  s0.SetAsFormula(6, 7, u"SUM(Pair)");
  Handler().Calculate();
  EXPECT_EQ(Value(0, 5, 7), "30");
  EXPECT_EQ(Value(0, 6, 7), "3");
}

TEST_F(ComponentHandler, ReferencesFollowSheetAndRowOperations) {
  workbook::TXLSWorksheet& s0 = *xls.GetItem(0);
  s0.SetAsFloat(0, 2, 5);
  s0.SetAsFormula(1, 0, u"A3*2+Data!B2");
  xls.GetItem(1)->SetAsFloat(1, 1, 1);
  s0.InsertRows(1, 2);
  EXPECT_EQ(Text(0, 1, 0), "A5*2+Data!B2");
  xls.GetItem(1)->InsertRows(0, 1);
  EXPECT_EQ(Text(0, 1, 0), "A5*2+Data!B3");
  xls.MoveSheet(1, 2);
  EXPECT_EQ(Text(0, 1, 0), "A5*2+Data!B3");
  Handler().Calculate();
  EXPECT_EQ(Value(0, 1, 0), "11");
  s0.DeleteRows(4, 1);
  EXPECT_EQ(Text(0, 1, 0), "#REF!*2+Data!B3");
}

// A reference to every row of a column (or every column of a row) keeps spanning them all when
// rows or columns are inserted or deleted, in its text and its value, in cells and in names; one
// whose column is deleted is #REF!.
TEST_F(ComponentHandler, WholeColumnsAndRowsStayWholeThroughRowAndColumnChanges) {
  workbook::TXLSWorksheet& s0 = *xls.GetItem(0);
  s0.SetAsFloat(13, 0, 2);  // N1
  auto name = [&](const char16_t* Name, const char16_t* Definition) {
    workbook::TXc12DefinedName* n = xls.GetManager()->Workbook->DefinedNames->Add(Name, -1);
    std::vector<std::uint8_t> code;
    ASSERT_GT(Handler().EncodeFormula(Definition, code, -1), 0);
    n->Compiled = code;
    n->RefKind = Handler().PtgsToArea3D(code.data(), static_cast<int>(code.size()), n->RefSheet, n->RefArea);
  };
  name(u"Blanks", u"COUNTBLANK(Sheet1!$N:$N)");
  name(u"Whole", u"Sheet1!$N:$N");
  const char16_t* formulas[] = {u"COUNTBLANK(N:N)", u"ROWS(N:N)", u"COUNTIF(N:N,\"\")", u"COUNTIFS(N:N,\"\")",
                                u"COLUMNS(5:5)",    u"Blanks+0",  u"ROWS(Whole)"};
  for (int i = 0; i < 7; ++i) s0.SetAsFormula(15 + i, 0, formulas[i]);  // P1..V1
  auto row = [&](int Col, int Row) {
    std::string out;
    for (int i = 0; i < 7; ++i) out += (i ? " | " : "") + Text(0, Col + i, Row) + " = " + Value(0, Col + i, Row);
    return out;
  };
  auto names = [&] {
    std::string out;
    for (const auto& n : *xls.GetManager()->Workbook->DefinedNames) {
      std::u16string text;
      Handler().DecodeFormula(n->Compiled.data(), static_cast<int>(n->Compiled.size()), text);
      out += (out.empty() ? "" : " | ") + core::utf16_to_utf8(text);
    }
    return out;
  };
  s0.DeleteRows(1, 2);
  Handler().Calculate();
  EXPECT_EQ(row(15, 0),
            "COUNTBLANK(N:N) = 1048575 | ROWS(N:N) = 1048576 | COUNTIF(N:N,\"\") = 1048575 | "
            "COUNTIFS(N:N,\"\") = 1048575 | COLUMNS(3:3) = 16384 | Blanks+0 = 1048575 | ROWS(Whole) = 1048576");
  EXPECT_EQ(names(), "COUNTBLANK(Sheet1!$N:$N) | Sheet1!$N:$N");
  s0.InsertRows(0, 1);
  Handler().Calculate();
  EXPECT_EQ(row(15, 1),
            "COUNTBLANK(N:N) = 1048575 | ROWS(N:N) = 1048576 | COUNTIF(N:N,\"\") = 1048575 | "
            "COUNTIFS(N:N,\"\") = 1048575 | COLUMNS(4:4) = 16384 | Blanks+0 = 1048575 | ROWS(Whole) = 1048576");
  s0.DeleteColumns(13, 1);
  Handler().Calculate();
  EXPECT_EQ(row(14, 1),
            "COUNTBLANK(#REF!) = #REF! | ROWS(#REF!) = #REF! | COUNTIF(#REF!,\"\") = #REF! | "
            "COUNTIFS(#REF!,\"\") = #REF! | COLUMNS(4:4) = 16384 | Blanks+0 = #REF! | ROWS(Whole) = #REF!");
  EXPECT_EQ(names(), "COUNTBLANK(#REF!) | #REF!");
}

// The separator mode is shared: after a cell formula in a comma-decimal locale, EncodeFormula
// reads "1,5" as one number until a cell formula is compiled with invariant separators.
TEST(FormulaHandler, SeparatorModeIsShared) {
  FakeWorkbook wb;
  const TFormulaLocale comma = TFormulaLocale::CommaDecimal();
  TXLSFormulaHandler handler(&wb, &comma);
  std::vector<std::uint8_t> code;
  auto value = [&](const std::vector<std::uint8_t>& C) {
    TXLSFormulaValue v;
    handler.Evaluator().Evaluate(C.data(), static_cast<int>(C.size()), 0, 0, 0, v);
    return testing::Describe(v);
  };
  ASSERT_GT(handler.EncodeFormula(u"SUM(1,5)", code, 0), 0);
  EXPECT_EQ(value(code), "6");
  ASSERT_GT(handler.EncodeCellFormula(u"SUM(1;5)", code, 0, 0, 0, false), 0);
  ASSERT_GT(handler.EncodeFormula(u"1,5*2", code, 0), 0);
  EXPECT_EQ(value(code), "3");
  ASSERT_GT(handler.EncodeCellFormula(u"1", code, 0, 0, 0, true), 0);
  ASSERT_GT(handler.EncodeFormula(u"SUM(1,5)", code, 0), 0);
  EXPECT_EQ(value(code), "6");
  EXPECT_EQ(handler.EncodeFormula(u"  ", code, 0), 0);
}

// A stored array member (0xB9) decodes as the formula of the cell it names.
TEST(FormulaHandler, DecodeArrayMember) {
  FakeWorkbook wb;
  TXLSFormulaHandler handler(&wb);
  std::vector<std::uint8_t> code;
  ASSERT_GT(handler.EncodeCellFormula(u"$A$1+B2", code, 0, 2, 0, true), 0);
  wb.Sheet().WriteFormulaPtgs(2, 0, 0, code.data(), static_cast<int>(code.size()), 0);
  // Column 2, row 0; then a cell that holds nothing.
  const std::uint8_t member[] = {xptgArrayMember97, 2, 0, 0, 0, 0, 0};
  EXPECT_EQ(handler.DecodeFormula(&wb.Sheet(), 0, member, 7, false), u"$A$1+B2");
  const std::uint8_t nowhere[] = {xptgArrayMember97, 9, 0, 9, 0, 0, 0};
  EXPECT_EQ(handler.DecodeFormula(&wb.Sheet(), 0, nowhere, 7, false), u"#REF!");
}

// A #REF! beside a range, union or intersection operator stands for a reference that was deleted:
// the text a formula gets when a column it names goes compiles back and calculates to #REF!.
// Elsewhere it stays the error value.
TEST(FormulaHandler, DeletedReferencesCompileBack) {
  FakeWorkbook wb;
  TXLSFormulaHandler handler(&wb);
  for (const char16_t* text : {u"DEVSQ((#REF!,A1:A3))", u"SUM((A1,#REF!))", u"SUM(#REF!:A1)", u"SUM(A1 #REF!)",
                               u"(#REF!,A1)", u"#REF!+1", u"SUM(#REF!,1)", u"IF(1,#REF!)"}) {
    const std::string name = core::utf16_to_utf8(text);
    SCOPED_TRACE(name);
    std::vector<std::uint8_t> code;
    ASSERT_GT(handler.EncodeFormula(text, code, 0), 0) << name;
    EXPECT_EQ(handler.DecodeFormula(nullptr, 0, code.data(), static_cast<int>(code.size()), true), text) << name;
    TXLSFormulaValue v;
    handler.Evaluator().Evaluate(code.data(), static_cast<int>(code.size()), 0, 0, 0, v);
    EXPECT_EQ(testing::Describe(v), "#REF!") << name;
  }
  // An array constant's comma separates its items.
  std::vector<std::uint8_t> code;
  ASSERT_GT(handler.EncodeFormula(u"{#REF!,1}", code, 0), 0);
  EXPECT_EQ(handler.DecodeFormula(nullptr, 0, code.data(), static_cast<int>(code.size()), true), u"{#REF!,1}");
}

}  // namespace
}  // namespace formula
