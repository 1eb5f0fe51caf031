// Formulas entered as text, compiled, calculated by the handler along the chain and read back from
// the cells: the functions computed in the dispatchers, INDIRECT, array formulas, data tables,
// structured-table references and external-workbook references.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "formula/formula_handler.h"
#include "formula/language/byte_code.h"
#include "formula/language/encoder.h"
#include "formula/tests/evaluator_test_util.h"
#include "formula/tests/fake_workbook.h"
#include "formula/tests/formula_text_fakes.h"
#include "workbook/exceptions.h"

namespace formula {
namespace {

using testing::FakeWorkbook;

// Four sheets named as FakeNames names them; defined names compiled from their texts.
class Names : public testing::FakeNames, public IFormulaNames {
public:
  std::vector<std::u16string> Definitions{u"Sheet1!$B$1*2", u"Sheet1!$A$1:$A$3"};
  std::vector<std::vector<std::uint8_t>> Compiled;

  bool GetName(int Index, TFormulaNameDef& Def) override {
    if (Index < 0 || Index >= static_cast<int>(Definitions.size())) return false;
    if (Compiled.size() != Definitions.size()) {
      Compiled.assign(Definitions.size(), {});
      workbook::TXLSErrorManager errors;
      for (std::size_t i = 0; i < Definitions.size(); ++i)
        CompileFormula(Definitions[i], errors, this, true, TFormulaLocale::Invariant(), Compiled[i]);
    }
    Def = TFormulaNameDef();
    Def.Ptgs = Compiled[static_cast<std::size_t>(Index)].data();
    Def.Len = static_cast<int>(Compiled[static_cast<std::size_t>(Index)].size());
    return true;
  }
};

class External : public IExternalCells {
public:
  bool GetValue(int Link, int Sheet, int Col, int Row, TXLSFormulaValue& Value) const override {
    if (Link != 0 || Sheet != 1 || Col != 0 || Row > 2) return false;
    Value.SetFloat(100 + Row);
    return true;
  }
  // Book.xlsx's Costs is Sheet2!$A$1:$A$3, Markup Sheet2!$A$2 (Sheet2's own Markup Sheet2!$A$3)
  // and Formula anything but cells.
  bool GetNameArea(int Link, int Index, int& Sheet, int& Col1, int& Row1, int& Col2, int& Row2) const override {
    if (Link != 0 || Index < 0 || Index > 3 || Index == 2) return false;
    Sheet = 1;
    Col1 = Col2 = 0;
    Row1 = Index == 0 ? 0 : Index == 1 ? 1 : 2;
    Row2 = Index == 0 ? 2 : Row1;
    return true;
  }
};

class Engine {
public:
  FakeWorkbook wb{4};
  Names names;
  External external;
  TXLSFormulaHandler handler{&wb};

  Engine() {
    handler.SetResolver(&names);
    handler.SetNames(&names);
    handler.Evaluator().SetExternalCells(&external);
  }

  std::vector<std::uint8_t> Compile(const std::u16string& Text, int Sheet, int Col, int Row) {
    workbook::TXLSErrorManager errors;
    std::vector<std::uint8_t> ptgs;
    EXPECT_TRUE(CompileFormula(Text, errors, &names, true, TFormulaLocale::Invariant(), ptgs, Sheet, Col, Row))
        << core::utf16_to_utf8(Text);
    return ptgs;
  }
  void F(const char* Cell, const std::u16string& Text, int Sheet = 0) {
    int c = 0, r = 0;
    FakeWorkbook::Pos(Cell, c, r);
    const auto ptgs = Compile(Text, Sheet, c, r);
    wb.Sheet(Sheet).WriteFormulaPtgs(c, r, 0, ptgs.data(), static_cast<int>(ptgs.size()), -1);
    wb.Sheet(Sheet).CalcDimension();
  }
  // An array formula over Range, stored in the range's first cell.
  void ArrayFormula(const char* From, const char* To, const std::vector<std::uint8_t>& Ptgs, int Sheet = 0) {
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    FakeWorkbook::Pos(From, c1, r1);
    FakeWorkbook::Pos(To, c2, r2);
    workbook::TXLSFormulaHelper& f = wb.Sheet(Sheet).FormulaHelper();
    f.Clear();
    f.Col = c1;
    f.Row = r1;
    f.Style = 0;
    f.SetPtgsCopy(Ptgs.data(), static_cast<int>(Ptgs.size()));
    f.SetArea(c1, r1, c2, r2);
    f.SetResultFloat(-1);
    wb.Sheet(Sheet).WriteFormula();
    wb.Sheet(Sheet).CalcDimension();
  }
  void ArrayFormula(const char* From, const char* To, const std::u16string& Text, int Sheet = 0) {
    int c = 0, r = 0;
    FakeWorkbook::Pos(From, c, r);
    ArrayFormula(From, To, Compile(Text, Sheet, c, r), Sheet);
  }
  // The cell's value as Describe shows it: its cached result for a formula.
  std::string V(const char* Cell, int Sheet = 0) {
    int c = 0, r = 0;
    FakeWorkbook::Pos(Cell, c, r);
    workbook::TMMUCellRef ref;
    if (!wb.Sheet(Sheet).FindCell(c, r, ref)) return "<none>";
    TXLSFormulaValue v;
    if (!testing::CachedFormulaResult(ref, v)) {
      TXLSFormulaValue cell;
      handler.Evaluator().Stack().ReadCell(&wb.Sheet(Sheet), c, r, cell);
      cell.Kind = fvkValue;
      v = cell;
    }
    return testing::Describe(v);
  }
};

struct Case {
  const char* Text;
  const char* Want;
};

// Functions the dispatchers compute themselves, over a small sheet: A1 3, A2 "abc", A3 TRUE, A4
// #DIV/0!, A5 blank, B1 2.5. T of a range reads its first cell, whatever row the formula is in.
TEST(FormulaEngine, InlineFunctions) {
  // clang-format off
  const std::vector<Case> cases = {
      {"ROUND(2.5,0)", "3"}, {"ROUND(-2.5,0)", "-3"}, {"ROUND(12.5,0)", "13"}, {"ROUND(0.125,2)", "0.13"},
      {"ROUND(1,21)", "1"}, {"ROUND(1234.5,-2)", "1200"},
      {"MOD(7,-3)", "-2"}, {"MOD(-7,3)", "2"}, {"MOD(5,0)", "#DIV/0!"}, {"INT(-0.5)", "-1"},
      {"NOT(NA())", "#N/A"}, {"NOT(\"TRUE\")", "FALSE"}, {"NOT(\"x\")", "#VALUE!"},
      {"IF(FALSE,1)", "FALSE"}, {"SUM(IF(TRUE,A1:B1))", "5.5"},
      {"ROW()", "7"}, {"COLUMN(C1:E1)", "3"}, {"ROW(A2:A9)", "2"}, {"COLUMN(5)", "#REF!"},
      {"LEFT(\"abc\")", "\"a\""}, {"RIGHT(\"abc\",5)", "\"abc\""}, {"LEFT(\"abc\",-1)", "#VALUE!"},
      {"MID(\"abcdef\",2,3)", "\"bcd\""}, {"MID(\"abc\",5,1)", "\"\""}, {"MID(\"abc\",0,1)", "#VALUE!"},
      {"LEN(A2)", "3"}, {"LEN(A1*100)", "3"}, {"REPT(\"ab\",3)", "\"ababab\""}, {"REPT(\"x\",0)", "\"\""},
      {"REPT(\"x\",-1)", "#VALUE!"}, {"REPT(\"xy\",20000)", "#VALUE!"},
      {"LOG(8,2)", "3"}, {"LOG(100)", "2"},
      {"UPPER(\"aBc1\")", "\"ABC1\""}, {"LOWER(\"AbC\")", "\"abc\""},
      {"PROPER(\"hello wORLD o'neil 2nd\")", "\"Hello World O'Neil 2Nd\""},
      {"EXACT(\"a\",\"A\")", "FALSE"}, {"EXACT(\"a\",\"a\")", "TRUE"},
      {"TRIM(\"  a   b  \")", "\"a b\""}, {"CODE(\"A\")", "65"}, {"CODE(\"\")", "#VALUE!"},
      {"CHAR(65)", "\"A\""}, {"CHAR(0)", "#VALUE!"}, {"CHAR(256)", "#VALUE!"},
      {"ISNA(NA())", "TRUE"}, {"ISERR(NA())", "FALSE"}, {"ISERR(A4)", "TRUE"}, {"ISERROR(A4)", "TRUE"},
      {"ISTEXT(A2)", "TRUE"}, {"ISTEXT(A1)", "FALSE"}, {"ISNUMBER(A1)", "TRUE"}, {"ISNUMBER(\"1\")", "FALSE"},
      {"ISLOGICAL(A3)", "TRUE"}, {"ISNONTEXT(A5)", "TRUE"}, {"ISNONTEXT(A2)", "FALSE"},
      {"ISBLANK(A5)", "TRUE"}, {"ISBLANK(A1)", "FALSE"}, {"ISBLANK(\"\")", "FALSE"},
      {"ISREF(A1)", "TRUE"}, {"ISREF(A1:B2)", "TRUE"}, {"ISREF(1)", "FALSE"},
      {"T(A2)", "\"abc\""}, {"T(A1)", "\"\""}, {"T(A2:A3)", "\"abc\""}, {"T(A1:A2)", "\"\""},
      {"N(A1)", "3"}, {"N(A2)", "0"}, {"N(TRUE)", "1"},
      {"FIXED(1234.567,1)", "\"1,234.6\""}, {"FIXED(1234.567,1,TRUE)", "\"1234.6\""},
      {"FIXED(-1234.567,-2)", "\"-1,200\""}, {"DOLLAR(1234.5)", "\"$1,234.50\""},
      {"DOLLAR(-2.5,0)", "\"($3)\""},
      {"DATEVALUE(\"1/2/2020\")", "43832"}, {"TIMEVALUE(\"12:00\")", "0.5"}, {"DATEVALUE(\"x\")", "#VALUE!"},
      {"DATEVALUE(\"1/2/2020/3\")", "#VALUE!"},  // three parts at most
      {"GAMMALN(1)", "0"}, {"GAMMALN(0)", "#NUM!"}, {"ROUND(GAMMALN(10),9)", "12.80182748"},
      {"ROUND(T.INV(0.975,10),6)", "2.228139"}, {"ROUND(T.INV.2T(0.05,10),6)", "2.228139"},
      {"ROUND(TINV(0.05,10),6)", "2.228139"}, {"T.INV(1.5,10)", "#NUM!"}, {"T.INV(0.5,0)", "#NUM!"},
      {"AND(RAND()>=0,RAND()<1)", "TRUE"}, {"NOW()>TODAY()-1", "TRUE"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    Engine e;
    e.wb.Num("A1", 3);
    e.wb.Str("A2", u"abc");
    e.wb.Bool("A3", true);
    e.wb.Err("A4", errDiv0);
    e.wb.Blank("A5");
    e.wb.Num("B1", 2.5);
    e.F("C7", core::utf8_to_utf16(c.Text));
    e.handler.Calculate();
    EXPECT_EQ(e.V("C7"), c.Want);
  }
}

// T.TEST with x = 1..5 and y = 2, 4, 5, 7, 9 (the values HyperFormula gives).
TEST(FormulaEngine, TTestTypesAndTails) {
  const std::vector<Case> cases = {
      {"ROUND(T.TEST(A1:A5,B1:B5,2,1),9)", "0.009261697"},  // paired: d = -1 -2 -2 -3 -4, t = -4.71
      {"ROUND(T.TEST(A1:A5,B1:B5,1,1),9)", "0.004630848"},
      {"ROUND(T.TEST(A1:A5,B1:B5,2,2),9)", "0.12482246"},   // pooled
      {"ROUND(T.TEST(A1:A5,B1:B5,2,3),9)", "0.133825212"},  // Welch
      {"ROUND(TTEST(A1:A5,B1:B5,2,3),9)", "0.133825212"},
      {"T.TEST(A1:A5,B1:B4,2,1)", "#N/A"},
      {"T.TEST(A1:A5,B1:B5,3,1)", "#NUM!"},
      {"T.TEST(A1:A5,B1:B5,2,4)", "#NUM!"},
  };
  const double y[] = {2, 4, 5, 7, 9};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    Engine e;
    for (int i = 0; i < 5; ++i) {
      e.wb.Sheet().WriteFloat(0, i, 0, i + 1);
      e.wb.Sheet().WriteFloat(1, i, 0, y[i]);
    }
    e.F("D1", core::utf8_to_utf16(c.Text));
    e.handler.Calculate();
    EXPECT_EQ(e.V("D1"), c.Want);
  }
}

TEST(FormulaEngine, Indirect) {
  const std::vector<Case> cases = {
      {"INDIRECT(\"B3\")", "7"},
      {"INDIRECT(\"Data2!B3\")", "30"},
      {"INDIRECT(\"'My Sheet'!B3\")", "20"},
      {"INDIRECT(\"[Book.xlsx]Data2!B3\")", "30"},
      {"INDIRECT(\"Nowhere!B3\")", "#REF!"},
      {"INDIRECT(\"R3C[-1]\",FALSE)", "7"},     // row 3, one column left of C1
      {"INDIRECT(\"R[-1]C\",FALSE)", "#REF!"},  // above row 1
      {"SUM(INDIRECT(\"b1:b3\"))", "12"},
      {"INDIRECT(\"Rate\")", "10"},  // a defined name: Sheet1!$B$1*2
      {"SUM(INDIRECT(\"Local\"))", "6"},
      {"INDIRECT(\"nothing here\")", "#REF!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    Engine e;
    e.wb.Num("B1", 5);
    e.wb.Num("B3", 7);
    e.wb.Num("A1", 1);
    e.wb.Num("A2", 2);
    e.wb.Num("A3", 3);
    e.wb.Num("B3", 20, 1);
    e.wb.Num("B3", 30, 2);
    e.wb.Sheet(1).CalcDimension();
    e.wb.Sheet(2).CalcDimension();
    // R1C1 texts are read relative to the formula cell, here C1.
    e.F("C1", core::utf8_to_utf16(c.Text));
    e.handler.Calculate();
    EXPECT_EQ(e.V("C1"), c.Want);
  }
}

TEST(FormulaEngine, ArrayFormulas) {
  struct ArrayCase {
    const char* Name;
    const char* Text;
    const char* From;
    const char* To;
    std::vector<const char*> Want;  // the target's cells, row by row
  };
  const std::vector<ArrayCase> cases = {
      {"element-wise product", "A1:A3*B1:B3", "C1", "C3", {"10", "40", "90"}},
      {"a scalar operand broadcasts", "A1:A3*2", "C1", "C3", {"2", "4", "6"}},
      {"function called per row", "ABS(A1:A3-5)", "C1", "C3", {"4", "3", "2"}},
      {"larger result clipped to the target", "A1:A5+B1:B5", "C1", "C3", {"11", "22", "33"}},
      {"smaller result leaves #N/A", "A1:A2*1", "C1", "C3", {"1", "2", "#N/A"}},
      {"one value fills the target", "SUM(A1:A3*B1:B3)", "C1", "D2", {"140", "140", "140", "140"}},
      {"row repeats down", "B1:D1*1", "E1", "G2", {"10", "2", "3", "10", "2", "3"}},
      {"area result", "A1:A3", "C1", "C3", {"1", "2", "3"}},
      {"empty cells show 0", "A6:A7", "C1", "C2", {"0", "0"}},
      {"text per element", "\"n\"&A1:A2", "C1", "C2", {"\"n1\"", "\"n2\""}},
  };
  for (const ArrayCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Engine e;
    for (int i = 0; i < 5; ++i) {
      e.wb.Sheet().WriteFloat(0, i, 0, i + 1);
      e.wb.Sheet().WriteFloat(1, i, 0, 10 * (i + 1));
    }
    e.wb.Num("C1", 2);
    e.wb.Num("D1", 3);
    e.ArrayFormula(c.From, c.To, core::utf8_to_utf16(c.Text));
    e.handler.Calculate();
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    FakeWorkbook::Pos(c.From, c1, r1);
    FakeWorkbook::Pos(c.To, c2, r2);
    std::vector<std::string> got;
    for (int r = r1; r <= r2; ++r)
      for (int col = c1; col <= c2; ++col) {
        const std::u16string ref = workbook::ColRowToRefStr(col, r);
        got.push_back(e.V(core::utf16_to_utf8(ref).c_str()));
      }
    EXPECT_EQ(got, std::vector<std::string>(c.Want.begin(), c.Want.end()));
    // Nothing outside the target was written.
    EXPECT_EQ(e.V("C4"), "<none>");
  }
}

// Data tables: the head formula recalculated with its input cells replaced.
TEST(FormulaEngine, DataTables) {
  // One column input: A1 is the input, B1 the head formula =A1*10, inputs 1..3 in A2:A4, the
  // table B2:B4.
  {
    Engine e;
    e.wb.Num("A1", 0);
    e.F("B1", u"A1*10+1");
    for (int i = 0; i < 3; ++i) e.wb.Sheet().WriteFloat(0, 1 + i, 0, i + 1);
    TXLSPtgsBuilder b;
    b.DataTable(0, 0, 0, 0, 0);
    e.ArrayFormula("B2", "B4", b.Bytes());
    e.handler.Calculate();
    EXPECT_EQ(e.V("B2"), "11");
    EXPECT_EQ(e.V("B3"), "21");
    EXPECT_EQ(e.V("B4"), "31");
    EXPECT_EQ(e.V("B1"), "1");  // the head formula itself keeps its own inputs
  }
  // Two inputs: A1 row input, A2 column input; corner C3 = A1*A2; rows 4..5 in C4:C5, columns in
  // D3:E3, the table D4:E5.
  {
    Engine e;
    e.wb.Num("A1", 1);
    e.wb.Num("A2", 1);
    e.F("C3", u"A1*A2");
    e.wb.Num("D3", 2);
    e.wb.Num("E3", 3);
    e.wb.Num("C4", 5);
    e.wb.Num("C5", 7);
    TXLSPtgsBuilder b;
    b.DataTable(4, 0, 0, 0, 1);
    e.ArrayFormula("D4", "E5", b.Bytes());
    e.handler.Calculate();
    EXPECT_EQ(e.V("D4"), "10");
    EXPECT_EQ(e.V("E4"), "15");
    EXPECT_EQ(e.V("D5"), "14");
    EXPECT_EQ(e.V("E5"), "21");
  }
  // A corner that holds a constant: the whole table is 0.
  {
    Engine e;
    e.wb.Num("C3", 5);
    e.wb.Num("D3", 2);
    e.wb.Num("C4", 5);
    TXLSPtgsBuilder b;
    b.DataTable(4, 0, 0, 0, 1);
    e.ArrayFormula("D4", "D4", b.Bytes());
    e.handler.Calculate();
    EXPECT_EQ(e.V("D4"), "0");
  }
}

// The layout of grouped totals: B2:B5 and B7:B10 hold the items, B6 the first group's SUBTOTAL (inside
// an expression) and C1:C2 a total over B2:B3 by AGGREGATE. A total over the whole column leaves the
// nested totals out; SUM and AGGREGATE's options 4 to 7 count them.
TEST(FormulaEngine, NestedTotalsAreLeftOut) {
  // clang-format off
  const std::vector<Case> cases = {
      {"SUBTOTAL(9,B2:B10)", "6400"}, {"SUBTOTAL(109,B2:B10)", "6400"}, {"SUBTOTAL(1,B2:B10)", "800"},
      {"SUBTOTAL(101,B2:B10)", "800"}, {"SUBTOTAL(2,B2:B10)", "8"}, {"SUBTOTAL(102,B2:B10)", "8"},
      {"SUBTOTAL(3,B2:B10)", "8"}, {"SUBTOTAL(103,B2:B10)", "8"}, {"SUBTOTAL(4,B2:B10,C1:C2)", "1200"},
      {"SUBTOTAL(5,B1:C10)", "400"}, {"SUBTOTAL(6,B2:B10)/1E+20", "933.12"},
      {"ROUND(SUBTOTAL(7,B2:B10),9)", "316.227766017"}, {"ROUND(SUBTOTAL(8,B2:B10),9)", "295.803989155"},
      {"SUBTOTAL(10,B2:B10)", "100000"}, {"SUBTOTAL(11,B2:B10)", "87500"}, {"SUBTOTAL(9,B6)", "0"}, {"SUBTOTAL(2,B6,B7)", "1"}, {"SUBTOTAL(3,B6,B7)", "1"},
      {"SUBTOTAL(9,B2:B10,B6)", "6400"}, {"SUBTOTAL(9,B2:B5,B7:B10,C2)", "6400"},
      {"AGGREGATE(9,0,B2:B10)", "6400"}, {"AGGREGATE(9,1,B2:B10)", "6400"}, {"AGGREGATE(9,2,B2:B10)", "6400"},
      {"AGGREGATE(9,3,B2:B10)", "6400"}, {"AGGREGATE(12,0,B2:B10)", "750"}, {"AGGREGATE(9,3,C1:C2)", "0"},
      {"AGGREGATE(9,4,B2:B10)", "10700"}, {"AGGREGATE(9,6,B2:B10)", "10700"}, {"AGGREGATE(9,4,C1:C2)", "2200"},
      {"SUM(B2:B10)", "10700"}, {"COUNT(B2:B10)", "9"},
  };
  // clang-format on
  const double items[] = {1000, 1200, 900, 1200, 0, 400, 600, 500, 600};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    Engine e;
    for (int i = 0; i < 9; ++i)
      if (i != 4) e.wb.Sheet().WriteFloat(1, 1 + i, 0, items[i]);
    e.F("B6", u"SUBTOTAL(9,B2:B5)+0");
    e.F("C2", u"AGGREGATE(9,0,B2:B3)");
    e.F("E1", core::utf8_to_utf16(c.Text));
    e.handler.Calculate();
    EXPECT_EQ(e.V("E1"), c.Want);
  }
}

// Approximate lookups search by halves: over unsorted keys the answer is the one that search finds
// (keys A1:A10 2,3,5,2,4,6,3,2,5,1 with B = 10 * A + row; C1:C3 1,5,1 with D 2,6,-1; texts in E1:E6;
// F1:F4 4.2,2.3,3.4,0.4 with G 1.2,4.9,2.6,7.2; L1:Q1 the texts INTEGRAL, DOUBLE, BLANK, STRING, REF,
// AREA with R1 empty and L2:R2 1..7). The search probes every cell of the line, a cell of another
// type or an empty one standing for the nearest item before it. Each formula is in two cells: the
// second lookup of a line in one calculation goes through the calculation's index of the line.
TEST(FormulaEngine, ApproximateLookupsSearchByHalves) {
  // clang-format off
  const std::vector<Case> cases = {
      {"MATCH(5,A1:A10,1)", "9"}, {"MATCH(5,A1:A10)", "9"}, {"MATCH(7,A1:A10,1)", "10"}, {"MATCH(0,A1:A10,1)", "#N/A"},
      {"VLOOKUP(5,C1:D3,2)", "6"}, {"VLOOKUP(5,C1:D3,2,TRUE)", "6"}, {"LOOKUP(5,C1:C3,D1:D3)", "6"},
      {"HLOOKUP(5,{1,5,1;2,6,-1},2)", "6"}, {"VLOOKUP(3,F1:G4,2,TRUE)", "4.9"}, {"LOOKUP(3,F1:F4,G1:G4)", "4.9"},
      {"MATCH(\"green\",E1:E6,1)", "3"}, {"VLOOKUP(4,A1:B10,2)", "45"}, {"LOOKUP(4,A1:B10)", "45"},
      {"MATCH(4,{9;2;7;5;3;1},-1)", "4"}, {"MATCH(2,{9;2;7;5;3;1},-1)", "5"}, {"MATCH(5,{9;5;5;5;5;1},-1)", "2"},
      {"MATCH(5,{1;5;5;5;5;9},1)", "5"}, {"MATCH(5,{5;1;1;1;1;1;1;1},1)", "8"},
      {"MATCH(5,{1;\"a\";\"b\";\"c\";5;9},1)", "5"}, {"MATCH(5,{1;2;\"a\";\"b\";\"c\";\"d\"},1)", "2"},
      {"HLOOKUP(\"STRING\",L1:R2,2,TRUE)", "4"}, {"MATCH(\"STRING\",L1:R1,1)", "4"}, {"MATCH(\"SZ\",L1:R1,1)", "6"},
  };
  // clang-format on
  const double keys[] = {2, 3, 5, 2, 4, 6, 3, 2, 5, 1};
  const char16_t* colours[] = {u"black", u"red", u"green", u"yellow", u"violet", u"brown"};
  const char16_t* headers[] = {u"INTEGRAL", u"DOUBLE", u"BLANK", u"STRING", u"REF", u"AREA (rows)"};
  const double f[] = {4.2, 2.3, 3.4, 0.4}, g[] = {1.2, 4.9, 2.6, 7.2}, c[] = {1, 5, 1}, d[] = {2, 6, -1};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Text);
    Engine e;
    for (int i = 0; i < 10; ++i) {
      e.wb.Sheet().WriteFloat(0, i, 0, keys[i]);
      e.wb.Sheet().WriteFloat(1, i, 0, 10 * keys[i] + i + 1);
    }
    for (int i = 0; i < 6; ++i) e.wb.Sheet().WriteString(4, i, 0, colours[i]);
    for (int i = 0; i < 4; ++i) {
      e.wb.Sheet().WriteFloat(5, i, 0, f[i]);
      e.wb.Sheet().WriteFloat(6, i, 0, g[i]);
    }
    for (int i = 0; i < 3; ++i) {
      e.wb.Sheet().WriteFloat(2, i, 0, c[i]);
      e.wb.Sheet().WriteFloat(3, i, 0, d[i]);
    }
    for (int i = 0; i < 7; ++i) {
      if (i < 6) e.wb.Sheet().WriteString(11 + i, 0, 0, headers[i]);
      e.wb.Sheet().WriteFloat(11 + i, 1, 0, i + 1);
    }
    e.F("J1", core::utf8_to_utf16(k.Text));
    e.F("J2", core::utf8_to_utf16(k.Text));
    e.handler.Calculate();
    EXPECT_EQ(e.V("J1"), k.Want);
    EXPECT_EQ(e.V("J2"), k.Want);
  }
}

// Rare forms, each with the value spreadsheet applications give (U2 holds 3.1415, U3 the text 12).
TEST(FormulaEngine, RareFormsTakeTheCommonValues) {
  // clang-format off
  const std::vector<Case> cases = {
      {"ROUND(RATE(360,100,-1000),12)", "0.1"}, {"ROUND(PPMT(0.25,360,360,-1000),9)", "200"},
      {"ROUND(PPMT(0.25,1,360,-1000),9)+0", "0"}, {"ROUND(PPMT(0.1,1,2,-1000),9)", "476.19047619"},
      {"ROUND(IPMT(0.25,360,360,-1000),9)", "50"}, {"ROUND(PPMT(0.25,359,360,-1000,0,1),9)", "128"},
      // A principal part far below the payment's last digit (cached as 1.670365065720821E-10).
      {"ROUND(PPMT(0.1,4,360,-1000000)*1E10,12)", "1.670365065721"},
      {"ROUND(PPMT(0.1,4,360,-1000000,0,1)*1E10,12)", "1.51851369611"},
      {"ROUND(PPMT(-0.05,4,10,1000,50,1),9)", "-118.080268615"}, {"ROUND(PPMT(0.05,3,10,1000),9)", "-87.653793899"},
      {"PPMT(0,3,4,-100,20)", "20"},
      {"0^0", "#NUM!"}, {"POWER(0,0)", "#NUM!"}, {"0^1", "0"}, {"2^0", "1"},
      // k below 1 is no position at all (#VALUE!); a k past the count is #NUM!.
      {"LARGE({2,3,4,5},1+1E-10)", "4"}, {"LARGE({2,3,4,5},0.99)", "#VALUE!"}, {"LARGE({2,3,4,5},0)", "#VALUE!"},
      {"SMALL({2,3,4,5},1.5)", "3"}, {"SMALL({2,3,4,5},0.5)", "#VALUE!"}, {"LARGE({2,3,4,5},4)", "2"},
      {"LARGE({2,3,4,5},0.125)", "#VALUE!"}, {"SMALL({2,3,4,5},4.5)", "#NUM!"},
      {"DATEVALUE(\"1998/02/28\")", "35854"}, {"DATEVALUE(\"January 5\")=DATE(YEAR(TODAY()),1,5)", "TRUE"},
      {"DATEVALUE(\"5 January\")=DATE(YEAR(TODAY()),1,5)", "TRUE"},
      {"ADDRESS(2,1,5)", "\"$A$2\""}, {"ADDRESS(2,1,6)", "\"A$2\""}, {"ADDRESS(2,1,7)", "\"$A2\""},
      {"ADDRESS(2,1,8)", "\"A2\""}, {"ADDRESS(2,1,0)", "#VALUE!"},
      {"U2%=0.031415", "TRUE"}, {"U2%", "0.031415"},
      // Comparisons take numbers that agree to 15 digits as equal, as the desktop program does.
      {"0.1+0.2=0.3", "TRUE"}, {"0.1+0.2>0.3", "FALSE"}, {"0.3<0.1+0.2", "FALSE"}, {"1+1E-14=1", "FALSE"},
      {"IF(83.4+0.7+15.9>100,\"*\",1)", "1"}, {"-0.1-0.2=-0.3", "TRUE"}, {"0=1E-300", "FALSE"},
      // ... rounded to 15 digits, as poi's external_name.xls caches IF(SUM(...)>100,"*",IF(SUM(...)=100,"",SUM(...))):
      // 100.00000000000041 is 100, 99.99999999999994 less than 100, 99.99999999999996 100.
      {"10+-10.7142857142856+100.714285714286=100", "TRUE"}, {"10+-10.7142857142856+100.714285714286>100", "FALSE"},
      {"10+-2.85714285714286+92.8571428571428=100", "FALSE"}, {"10+-2.85714285714286+92.8571428571428<100", "TRUE"},
      {"10+-2.14285714285714+92.1428571428571=100", "TRUE"}, {"10+-29.9999999999995+120.000000000001>100", "TRUE"},
      // A percent text reads as its number in arithmetic, as VALUE reads it.
      {"\"8%\"*1", "0.08"}, {"-\"12.5%\"", "-0.125"}, {"\"8%\"+U3", "12.08"}, {"\"%8\"*1", "#VALUE!"},
      // An empty argument is 0 where a number is wanted: AGGREGATE's options, TRIMMEAN's percent.
      {"AGGREGATE(9,Z9,U2)", "3.1415"}, {"AGGREGATE(4,,U2)", "3.1415"}, {"TRIMMEAN({1,2,3,10},Z9)", "4"},
      {"TRIMMEAN({1,2,3,10},)", "4"}, {"TRIMMEAN({1,2,3,10},0.5)", "2.5"},
      // An error given in place of SUBTOTAL's or AGGREGATE's references is its value, whatever the
      // function and options (COUNT and COUNTA alone would count past it).
      {"SUBTOTAL(2,#REF!)", "#REF!"}, {"SUBTOTAL(9,U2,#REF!)", "#REF!"}, {"AGGREGATE(3,2,#REF!)", "#REF!"},
      {"AGGREGATE(2,6,U2,#REF!)", "#REF!"}, {"AGGREGATE(2,4,U2:U3)", "1"},
      // A finance rate of -1 discounts nothing but the first period's payment, nor does one below it.
      {"MIRR({-100,50,60},-1,0.1)", "0.0723805294763609"}, {"MIRR({-100,50,60},-1.5,0.1)", "0.0723805294763609"},
      {"MIRR({-100,50,60},0.1,-1)", "#NUM!"},
      // Numbers given as text.
      {"GCD(\"12\",\"8\")", "4"}, {"LCM(\"4\",6)", "12"}, {"GCD(U3,8)", "4"}, {"LCM(U3,8)", "24"},
      {"GCD(U3:U4,8)", "4"},
      // A long schedule at a high rate, where Newton's step from 0.1 overshoots.
      {"RATE(360,100,-1000,0.1,1)", "0.111111111111111"},
      {"RATE(360,100,-1000,0.1,1)*9=1", "TRUE"}, {"RATE(360,-100,1000,-0.1,1,0.5)*9=1", "TRUE"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    Engine e;
    e.wb.Num("U2", 3.1415);
    e.wb.Str("U3", u"12");
    e.F("A1", core::utf8_to_utf16(c.Text));
    e.handler.Calculate();
    EXPECT_EQ(e.V("A1"), c.Want);
  }
}

// Table1 covers A1:C6 of the first sheet: header row 1, data rows 2..5, totals row 6; columns Item,
// Amount, Qty.
TEST(FormulaEngine, StructuredReferences) {
  const std::vector<Case> cases = {
      {"SUM(Table1[Amount])", "14"},
      {"SUM(Table1[[#Totals],[Amount]])", "100"},
      {"SUM(Table1[[#All],[Amount]])", "114"},
      {"COUNTA(Table1[[#Headers],[Item]:[Qty]])", "3"},
      {"SUM(Table1[[#Data],[Amount]:[Qty]])", "24"},
      {"Table1[[#This Row],[Qty]]", "3"},
      // The table's name alone is its data, as Table1[] is.
      {"SUM(Table1)", "24"},
      {"ROWS(Table1)+COLUMNS(Table1)*10", "34"},
      // Table2 has no totals row.
      {"SUM(Table2[[#Totals],[Value]])", "#REF!"},
      {"SUM(Table2[#Totals])", "#REF!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    Engine e;
    e.wb.Str("A1", u"Item");
    e.wb.Str("B1", u"Amount");
    e.wb.Str("C1", u"Qty");
    for (int i = 0; i < 4; ++i) {
      e.wb.Sheet().WriteFloat(1, 1 + i, 0, 2 + i);  // 2..5
    }
    const double qty[] = {1, 3, 1, 5};
    for (int i = 0; i < 4; ++i) e.wb.Sheet().WriteFloat(2, 1 + i, 0, qty[i]);
    e.wb.Num("B6", 100);
    e.F("E3", core::utf8_to_utf16(c.Text));
    e.handler.Calculate();
    EXPECT_EQ(e.V("E3"), c.Want);
  }
}

// A table on another sheet than the formula's: Data2!E10:F14, a header row and four records of a
// name and a power (Human 1, Elf 2, Human 3, Orc 4). The same formulas with the table, its columns
// and a defined name in other letters, a column name holding a line break and the escapes of the
// characters that structured references keep for themselves ('[, '], '#, '').
TEST(FormulaEngine, TablesFromAnySheetAndInAnyLetters) {
  struct TableCase {
    const char16_t* Text;
    const char* Want;
  };
  const std::vector<TableCase> cases = {
      {u"SUM(Races[])", "10"},
      {u"SUM(Races)", "10"},
      {u"VLOOKUP(\"Orc\",Races[],2,FALSE)", "4"},
      {u"INDEX(Races[],MATCH(\"Elf\",Races[Race],0),2)", "2"},
      {u"INDEX(Races,3,2)", "3"},
      {u"ROWS(Races[])*10+COLUMNS(Races)", "42"},
      {u"SUM(Races[#Data])", "10"},
      {u"SUMPRODUCT((Races[Race]=\"Human\")*Races[Pwr])", "4"},
      {u"SUMPRODUCT(Races[Pwr]*(Races[Race]=\"Human\"))", "4"},
      {u"SUMPRODUCT((Races[Race]=\"Human\")*Races[Pwr]*Races[Pwr])", "10"},
      {u"SUM(種族表[])", "10"},
      {u"SUM(種族表[力''s '['#1']])", "10"},
      {u"SUMPRODUCT((種族表[名前\n(漢字)]=\"Human\")*種族表[力''s '['#1']])", "4"},
      {u"INDEX(種族表,MATCH(\"Orc\",種族表[[#Data],[名前\n(漢字)]],0),2)", "4"},
      {u"単価*2+单价", "6"},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(core::utf16_to_utf8(c.Text));
    const bool other = std::u16string_view(c.Text).find(u"Races") == std::u16string_view::npos;
    Engine e;
    e.names.Table2.Name = other ? u"種族表" : u"Races";
    e.names.Table2.Row2 = 13;
    e.names.Table2.Columns = other ? std::vector<std::u16string>{u"名前\n(漢字)", u"力's [#1]"}
                                   : std::vector<std::u16string>{u"Race", u"Pwr"};
    e.names.testing::FakeNames::Names.push_back({u"单价", -1});
    e.names.Definitions.push_back(u"Data2!$F$12");
    e.names.testing::FakeNames::Names.push_back({u"単価", -1});
    e.names.Definitions.push_back(u"Data2!$F$12");
    e.wb.Str("E10", e.names.Table2.Columns[0], 2);
    e.wb.Str("F10", e.names.Table2.Columns[1], 2);
    const char16_t* races[] = {u"Human", u"Elf", u"Human", u"Orc"};
    for (int i = 0; i < 4; ++i) {
      e.wb.Sheet(2).WriteString(4, 10 + i, 0, races[i]);
      e.wb.Sheet(2).WriteFloat(5, 10 + i, 0, 1 + i);
    }
    // From another sheet, and from the table's own.
    e.F("A1", c.Text, 0);
    e.F("H1", c.Text, 2);
    e.handler.Calculate();
    EXPECT_EQ(e.V("A1", 0), c.Want);
    EXPECT_EQ(e.V("H1", 2), c.Want);
  }
}

// [Book.xlsx]Sheet2 caches A1:A3 as 100, 101, 102.
TEST(FormulaEngine, ExternalReferences) {
  const std::vector<Case> cases = {
      {"[Book.xlsx]Sheet2!A2", "101"},
      {"SUM([Book.xlsx]Sheet2!A1:A3)", "303"},
      {"[Book.xlsx]Sheet2!B9", "0"},  // not cached: empty
      {"SUM([Book.xlsx]Sheet1:Sheet2!A1:A3)", "#REF!"},
      // Its names read the cells they refer to; a name that refers to no cells has no value there.
      {"SUM([1]!Costs)", "303"},
      {"VLOOKUP(101,[1]!Costs,1,FALSE)", "101"},
      {"[1]!Markup*2", "202"},
      {"[1]Sheet2!Markup*2", "204"},
      {"[1]!Formula", "#REF!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    Engine e;
    e.F("A1", core::utf8_to_utf16(c.Text));
    e.handler.Calculate();
    EXPECT_EQ(e.V("A1"), c.Want);
  }
}

}  // namespace
}  // namespace formula
