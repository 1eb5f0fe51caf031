// Formulas whose results spreadsheet applications agree on, entered as text, calculated by the
// handler and compared with the applications' results (each expected value was checked with
// LibreOffice Calc through tests/libreoffice/lo_eval.py): arguments of array class, ranges that meet
// the formula cell or not, missing database fields, unknown functions, text conversions, letter case
// and the order of texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "formula/formula_handler.h"
#include "formula/tests/evaluator_test_util.h"
#include "formula/tests/fake_workbook.h"

namespace formula {
namespace {

using testing::FakeWorkbook;

struct Case {
  const char* Cells;    // "A1=10;B1='text;C1==A1*2": a number, a text after ', a formula after =
  const char* At;       // the formula's cell
  const char* Formula;  // without its "="; {...} an array formula over the cell At
  const char* Want;     // as Describe shows it; a number compares to 12 significant digits
};

// Builds the sheet, calculates it and describes the value of At.
std::string Calculate(const Case& C) {
  FakeWorkbook wb(1);
  TXLSFormulaHandler handler(&wb);
  workbook::TXLSCellMMU& cells = wb.Sheet();
  std::vector<std::uint8_t> tokens;
  auto formula = [&](const std::string& Ref, std::string Text) {
    int col = 0, row = 0;
    FakeWorkbook::Pos(Ref.c_str(), col, row);
    // {...}: an array formula over its one cell.
    const bool array = Text.size() > 2 && Text.front() == '{' && Text.back() == '}';
    if (array) Text = Text.substr(1, Text.size() - 2);
    EXPECT_GT(handler.EncodeCellFormula(core::utf8_to_utf16(Text), tokens, 0, col, row, true), 0) << Text;
    if (!array) {
      cells.WriteFormulaPtgs(col, row, 0, tokens.data(), static_cast<int>(tokens.size()), 0);
      return;
    }
    workbook::TXLSFormulaHelper& f = cells.FormulaHelper();
    f.Clear();
    f.Col = col;
    f.Row = row;
    f.Style = 0;
    f.SetPtgsCopy(tokens.data(), static_cast<int>(tokens.size()));
    f.SetArea(col, row, col, row);
    f.SetResultFloat(-1);
    cells.WriteFormula();
  };
  const std::string spec = C.Cells;
  for (std::size_t p = 0; p < spec.size();) {
    std::size_t end = spec.find(';', p);
    if (end == std::string::npos) end = spec.size();
    const std::string item = spec.substr(p, end - p);
    p = end + 1;
    const std::size_t eq = item.find('=');
    const std::string ref = item.substr(0, eq), value = item.substr(eq + 1);
    int col = 0, row = 0;
    FakeWorkbook::Pos(ref.c_str(), col, row);
    if (!value.empty() && value[0] == '\'') cells.WriteString(col, row, 0, core::utf8_to_utf16(value.substr(1)));
    else if (!value.empty() && value[0] == '=') formula(ref, value.substr(1));
    else cells.WriteFloat(col, row, 0, std::strtod(value.c_str(), nullptr));
  }
  formula(C.At, C.Formula);
  handler.Calculate();
  int col = 0, row = 0;
  FakeWorkbook::Pos(C.At, col, row);
  workbook::TMMUCellRef ref;
  if (!cells.FindCell(col, row, ref)) return "<none>";
  TXLSFormulaValue v;
  if (!testing::CachedFormulaResult(ref, v)) return "<no result>";
  return testing::Describe(v);
}

void Check(const std::vector<Case>& Cases) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(std::string(c.Formula) + " in " + c.At);
    const std::string got = Calculate(c);
    char* end = nullptr;
    const double want = std::strtod(c.Want, &end);
    if (end && *end == 0 && end != c.Want) {
      char* gotEnd = nullptr;
      const double g = std::strtod(got.c_str(), &gotEnd);
      ASSERT_TRUE(gotEnd && *gotEnd == 0 && gotEnd != got.c_str()) << got;
      EXPECT_NEAR(g, want, std::fabs(want) * 1e-12 + 1e-300) << got;
    } else {
      EXPECT_EQ(got, c.Want);
    }
  }
}

constexpr const char* kTens = "A1=10;A2=20;A3=30;B1='x;B2='y;B3='x";
// A1:A20 = 7i mod 17, B1:B20 = 1.37i + 0.011i^2 rounded to 3 decimals.
constexpr const char* kTwenty =
    "A1=7;A2=14;A3=4;A4=11;A5=1;A6=8;A7=15;A8=5;A9=12;A10=2;A11=9;A12=16;A13=6;A14=13;A15=3;A16=10;A17=0;"
    "A18=7;A19=14;A20=4;B1=1.381;B2=2.784;B3=4.209;B4=5.656;B5=7.125;B6=8.616;B7=10.129;B8=11.664;"
    "B9=13.221;B10=14.8;B11=16.401;B12=18.024;B13=19.669;B14=21.336;B15=23.025;B16=24.736;B17=26.469;"
    "B18=28.224;B19=30.001;B20=31.8";
constexpr const char* kMixed =
    "D1=3;D2='a;D3=7;D5=5;D6=12.5;D7='9;D8=-4;D9=0;D10='x;D11=8;D12=1;D13=2;D14=3;D16=6;D17=7;D18=8;D19=9;D20=10";

// Expressions inside arguments of array class are calculated as arrays in every formula, not
// reduced to the cell in the formula's row.
TEST(SpreadsheetAgreement, ArrayArguments) {
  Check({
      {kTens, "C2", "SUMPRODUCT(A1:A3*2)", "120"},
      {kTens, "C2", "SUMPRODUCT((A1:A3>15)*A1:A3)", "50"},
      {kTens, "C2", "SUMPRODUCT(--(A1:A3>15))", "2"},
      {kTens, "C2", "SUMPRODUCT(ABS(A1:A3-25))", "25"},
      {kTens, "C2", "SUMPRODUCT(IF(A1:A3>15,1,0))", "2"},
      {kTens, "C2", "SUMPRODUCT(ROW(A1:A3)*A1:A3)", "140"},
      {kTens, "C2", "SUMPRODUCT((A1:A3>15)*(B1:B3=\"x\"))", "1"},
      {kTens, "C2", "SUMPRODUCT(LEN(B1:B3&\"ab\"))", "9"},
      {kTens, "C2", "SUMPRODUCT(A1:A3*{1;2;3})", "140"},
      {kTens, "C2", "LOOKUP(2,1/(A1:A3>15),A1:A3)", "30"},
      {kTens, "C2", "LOOKUP(2,1/(B1:B3=\"x\"),A1:A3)", "30"},
      {kTens, "C2", "MATCH(1,(A1:A3>15)*1,0)", "2"},
      {kTens, "C2", "CORREL(A1:A3*2,A1:A3^2)", "0.989743318610787"},
      {kTens, "C2", "SUMX2MY2(A1:A3*2,A1:A3)", "4200"},
      {kTens, "C2", "TTEST(A1:A3*2,A1:A3+5,2,2)", "0.309881689717749"},
      {kTens, "C2", "MDETERM(A1:A2*{1,2}+{1,0;0,1})", "51"},
      // Outside arguments of array class a range still meets the formula's row.
      {kTens, "C2", "SUM(A1:A3*2)", "40"},
      {kTens, "C2", "A1:A3*2", "40"},
      {kTens, "C5", "SUM(A1:A3*2)", "#VALUE!"},
      // INDEX takes the array an expression computes, as the format's own program caches it (poi's
      // 61116.xls and maxindextest.xls) and Gnumeric gives; LibreOffice meets the row (#VALUE!).
      {kTens, "C5", "INDEX(A1:A3*2,2)", "40"},
      {kTens, "C5", "INDEX((A1:A3*2),2)", "40"},  // in parentheses too
      {kMixed, "F25", "SUMPRODUCT(ISNUMBER(D1:D20)*1)", "15"},
      {kMixed, "F25", "SUMPRODUCT(ISTEXT(D1:D20)*1)", "3"},
      {kTwenty, "C25", "SUMPRODUCT(--(A1:A20>10),B1:B20)", "101.151"},
      {kTwenty, "C5", "SUMPRODUCT(--(A1:A20>10),B1:B20)", "101.151"},
      {kTwenty, "C25", "SUMPRODUCT((A1:A20>5)*(A1:A20<12)*B1:B20)", "104.683"},
      {kTwenty, "C25", "LOOKUP(2,1/(A1:A20=7),B1:B20)", "28.224"},
      // single cells multiply as values, a text among them is no number
      {kTens, "C2", "SUMPRODUCT(A1:A1,A2:A2)", "200"},
      {kTens, "C2", "SUMPRODUCT(B1:B1,A1:A1)", "#VALUE!"},
  });
}

// Element-wise expressions over whole columns, a few rows of them used: the rows below the used
// area are blank and each of them counts (a blank compares as 0 or "", and 1/blank is an error).
TEST(SpreadsheetAgreement, WholeColumnsElementWise) {
  constexpr const char* data = "A1=1;A2=5;A3=3;B1=10;B2=20;B3=30;N1=2;O1=25";
  Check({
      {data, "D5", "SUMPRODUCT((A:A>N1)*(B:B<O1))", "1"},
      {data, "D5", "SUMPRODUCT((A:A>$N$1)*1)", "2"},
      {data, "D5", "SUMPRODUCT(--(A:A>N1),B:B)", "50"},
      {data, "D5", "SUMPRODUCT(-(A:A>2),B:B)", "-50"},
      {data, "D5", "SUMPRODUCT((A1:A1048576>N1)*B1:B1048576)", "50"},
      {data, "D5", "SUMPRODUCT((A2:A1048576>N1)*B1:B1048575)", "30"},
      {data, "D5", "SUMPRODUCT(--(N:N<0.5))", "1048575"},
      {data, "D5", "SUMPRODUCT((A:A>N1)+(B:B<O1))", "1048577"},
      {data, "D5", "SUMPRODUCT(--(A:A<>\"\"))", "3"},
      {data, "D5", "SUMPRODUCT((A:A=\"\")*1)", "1048573"},
      {data, "D5", "SUMPRODUCT((A:A>2)*{1})", "2"},
      {data, "D5", "SUMPRODUCT((A:A>2)*{1,2})", "6"},
      {data, "D5", "SUMPRODUCT(A:B*(A:A>2))", "58"},
      {data, "D5", "SUMPRODUCT(LEN(A:A&\"x\"))", "1048579"},
      {data, "D5", "SUMPRODUCT(A:A%)", "0.09"},
      {data, "D5", "SUMPRODUCT(1/A:A)", "#DIV/0!"},
      {data, "D5", "SUMPRODUCT(IFERROR(1/A:A,0))", "1.53333333333333"},
      {data, "D5", "IF(SUMPRODUCT(--(A:A>2))>0,\"y\",\"n\")", "\"y\""},
      {data, "D5", "ROUND(SUMPRODUCT((A:A>2)*B:B),2)", "50"},
      {data, "D5", "SUMPRODUCT((A:A>2)*(B:B>15))/COUNT(A:A)", "0.666666666666667"},
      {data, "D5", "{SUM(IF(A:A>2,B:B))}", "50"},
      {data, "D5", "{SUM(IF(A:A=\"\",1,0))}", "1048573"},
      {data, "D5", "{SUM((A:A+1)*(B:B+1))}", "1048845"},
      {data, "D5", "{SUM(IF(A:A>2,B:B,{1,2}))}", "3145822"},
      {data, "D5", "{COUNT(IF(A:A>2,B:B))}", "2"},
      {data, "D5", "{AVERAGE(IF(A:A>2,B:B))}", "25"},
      {data, "D5", "{MAX((A:A>2)*B:B)}", "30"},
      {data, "D5", "{MIN((A:A>2)*B:B)}", "0"},
      {data, "D5", "{MIN(IF(A:A>2,B:B))}", "20"},
      {data, "D5", "{MAXA(IF(A:A>2,-B:B))}", "0"},
      {data, "D5", "{SUM(1/A:A)}", "#DIV/0!"},
      {data, "D5", "{COUNT(1/A:A)}", "3"},
      {data, "D5", "{SUMSQ((A:A>2)+1)}", "1048582"},
      {data, "D5", "MAX((A:A>2)*B:B)", "0"},
  });
}

// A function meeting an array in an argument of value class is called once per element, in any
// formula, and the enclosing function takes the array of results; in an array context (an argument of
// array class, an array formula) ranges in such arguments are walked the same way. Functions that take
// any number of values alike (AND, OR, STDEV) take the array whole. Outside an array context a range
// in an argument of value class gives the cell in the formula's row or column.
TEST(SpreadsheetAgreement, ArraysThroughValueArguments) {
  constexpr const char* data =
      "A1=3;A2=7;A3=1;A4=9;A5=5;A6=12;A7=6;A8=2;A9=8;A10=10;C1='x;C2='y;C3='x;C4='z;C5='x;C6='yy;C7='X;C8='x;"
      "C9='y;C10='w;E1=36526;E2=45000;E3=45365";
  Check({
      // conditional counts and sums
      {data, "G20", "SUM(COUNTIF(C1:C10,{\"x\",\"y\"}))", "7"},
      {data, "G20", "SUM(SUMIF(C1:C10,{\"x\",\"y\"},A1:A10))", "32"},
      {data, "G20", "SUM(COUNTIFS(C1:C10,{\"x\",\"y\"}))", "7"},
      {data, "G20", "SUM(COUNTIFS(C1:C10,{\"x\",\"y\"},A1:A10,\">2\"))", "5"},
      {data, "G20", "SUM(SUMIFS(A1:A10,C1:C10,{\"x\",\"y\"}))", "32"},
      {data, "G20", "SUM(SUMIFS(A1:A10,C1:C10,\"x\",A1:A10,{\">2\",\">5\"}))", "20"},
      {data, "G20", "SUM(AVERAGEIF(C1:C10,{\"x\",\"y\"},A1:A10))", "10.9"},
      {data, "G20", "SUM(COUNTIF(A1:A10,{\">5\";\"<3\"}))", "8"},
      {data, "G20", "SUMPRODUCT(COUNTIF(C1:C10,C1:C3))", "12"},
      {data, "G20", "SUMPRODUCT(SUMIF(C1:C10,C1:C2,A1:A10))", "32"},
      {data, "G20", "{SUM(COUNTIF(C1:C10,C1:C3))}", "12"},
      {data, "G20", "{SUM(IF(C1:C10=\"x\",A1:A10))}", "17"},
      // order statistics
      {data, "G20", "SUM(LARGE(A1:A10,{1,2,3}))", "31"},
      {data, "G20", "SUM(SMALL(A1:A10,{1,2}))", "3"},
      {data, "G20", "MAX(LARGE(A1:A10,{1;2;3}))", "12"},
      {data, "G20", "SUM(PERCENTILE(A1:A10,{0.25,0.75}))", "12.25"},
      {data, "G20", "SUM(QUARTILE(A1:A10,{1,3}))", "12.25"},
      {data, "G20", "SUM(RANK({3,12},A1:A10))", "9"},
      {data, "G20", "SUMPRODUCT(LARGE(A1:A10,ROW(A1:A3)))", "31"},
      {data, "G20", "{SUM(LARGE(A1:A10,ROW(A1:A3)))}", "31"},
      {data, "G20", "{SUM(SMALL(A1:A10,{1,2}))}", "3"},
      // maths
      {data, "G20", "MAX(ABS({-3,2}))", "3"},
      {data, "G20", "SUM(ROUND({1.25,2.35},1))", "3.7"},
      {data, "G20", "SUM(MOD({7,8,9},4))", "4"},
      {data, "G20", "SUM(POWER(2,{1,2,3}))", "14"},
      {data, "G20", "SUM(SQRT({4,9}))", "5"},
      {data, "G20", "SUM(INT({-1.5,1.5}))", "-1"},
      // a sign before any element of an array constant
      {data, "G20", "SUM({1,-2;3,4})", "6"},
      {data, "G20", "SUM({1,+2})", "3"},
      {data, "G20", "SUM({-1,-2.5;+3,-.5})", "-1"},
      {data, "G20", "MATCH(-2,{1,-2,3},0)", "2"},
      {data, "G20", "OR({0,-1})", "TRUE"},
      {data, "G20", "SUMPRODUCT(ROUND(A1:A3/4,0))", "3"},
      {data, "G20", "{SUM(ABS(A1:A3-5))}", "8"},
      {data, "G20", "SUM(ABS(A1:A3))", "#VALUE!"},
      {data, "G2", "SUM(ABS(A1:A3))", "7"},
      // text
      {data, "G20", "SUM(LEN({\"ab\",\"cde\"}))", "5"},
      {data, "G20", "SUM(--LEFT({\"12\",\"34\"},1))", "4"},
      {data, "G20", "SUM(FIND(\"b\",{\"abc\",\"bcd\"}))", "3"},
      {data, "G20", "CONCATENATE({\"a\",\"b\"},\"c\")", "\"ac\""},
      {data, "G20", "SUMPRODUCT(LEN(C1:C10))", "11"},
      {data, "G20", "{SUM(LEN(C1:C10))}", "11"},
      // lookups
      {data, "G20", "SUM(MATCH({\"y\",\"z\"},C1:C10,0))", "6"},
      {data, "G20", "SUM(VLOOKUP({3,9},A1:A10,1,FALSE))", "12"},
      {data, "G20", "SUM(INDEX(A1:A10,{1,2,3}))", "11"},
      {data, "G20", "SUM(CHOOSE({1,2},10,20))", "30"},
      {data, "G20", "SUMPRODUCT(MATCH(C2:C3,C1:C10,0))", "3"},
      // dates
      {data, "G20", "SUM(YEAR({36526,45000}))", "4023"},
      {data, "G20", "SUM(DATE(2024,{1,2},1))", "90615"},
      {data, "G20", "SUM(WEEKDAY({45000,45001}))", "9"},
      {data, "G20", "SUMPRODUCT(YEAR(E1:E3))", "6047"},
      {data, "G20", "{MAX(MONTH(E1:E3))}", "3"},
      {data, "G20", "SUM(MONTH(E1:E3))", "#VALUE!"},
      // logic and information; functions that take their values whole
      {data, "G20", "SUM(IF({TRUE,FALSE},1,2))", "3"},
      {data, "G20", "SUM(IFERROR(1/{0,1},5))", "6"},
      {data, "G20", "SUM(ISNUMBER({1,\"a\",2})*1)", "2"},
      {data, "G20", "AND({TRUE,FALSE})", "FALSE"},
      {data, "G20", "OR({FALSE,FALSE})", "FALSE"},
      {data, "G20", "STDEV({1,2,3})", "1"},
  });
}

// IF with one condition hands over the branch it picks as it is, in an array context too: the other
// branch does not widen it (poi's testRVA.xls as the format's own program caches it).
TEST(SpreadsheetAgreement, IfOfOneConditionKeepsItsBranchShape) {
  constexpr const char* data = "I34=4;J34=3;K34=8;I35=5;J35=3;K35=3;K36=3;C54=1";
  Check({
      {data, "A53", "COLUMNS(IF(C54,E50:F50,{5,6,7,8}))", "2"},
      {data, "A53", "ROWS(IF(C35,K34:K36,{1;2}))", "2"},
      {data, "A76", "MMULT(IF(C35,I34:J34,K34:K36),IF(C35,K34:K35,I35:K35))", "40"},
      {data, "A76", "SUM(MMULT(IF(C54,I34:J34,K34:K36),IF(C54,K34:K35,I35:K35)))", "41"},
      {data, "A76", "{SUM(IF(C54,K34:K36,{1,2}))}", "14"},
      // an array of conditions still picks element by element
      {data, "A76", "{SUM(IF({TRUE,FALSE,TRUE},I34:K34,{10,20,30}))}", "32"},
  });
}

// A criteria column whose header names no field and whose conditions are formulas is a computed
// criterion: its formula is worked out for each record, references to the first record meeting that
// record (poi's DGet.xls as the format's own program caches it: G2<$G$45 in the criteria reads the
// age one row above each record, so only Dewey, whose row above holds 6, is selected).
TEST(SpreadsheetAgreement, ComputedCriteria) {
  constexpr const char* data =
      "F2='name;G2='age;H2='size;F3='Huey;G3=6;H3=45;F4='Dewey;G4=7;H4='fourty-six;F5='Louie;G5=8;H5=47;"
      "F6='Donald;G6=32;H6=70;F7='Scrooge;G7=62;H7=65;G45=7;"
      "F46='Formula;F47==G2<6;G46='Formula;G47==G2<$G$45;L47==G3>30;M46='size;M47='>50;N46='Formula;N47==G3<40;"
      "O46='Formula;O47=5;P46='Formula;P47==G3>30;P48='x";
  Check({
      {data, "B45", "DGET($F$2:$H$7,\"name\",F46:F47)", "#VALUE!"},
      {data, "B46", "DGET($F$2:$H$7,\"name\",G46:G47)", "\"Dewey\""},
      // an empty header, and a computed criterion beside a field's
      {data, "B47", "DCOUNTA($F$2:$H$7,\"name\",L46:L47)", "2"},
      {data, "B48", "DGET($F$2:$H$7,\"name\",M46:N47)", "\"Donald\""},
      {data, "B49", "DSUM($F$2:$H$7,\"age\",L46:L47)", "94"},
      // a constant under a header that names no field is still no criterion
      {data, "B50", "DGET($F$2:$H$7,\"name\",O46:O47)", "#VALUE!"},
      {data, "B51", "DCOUNTA($F$2:$H$7,\"name\",P46:P48)", "#VALUE!"},
  });
}

// A range as a formula's result gives the cell it meets: a one-row range the cell in the formula's
// column, a one-column range the cell in its row; otherwise #VALUE!. Missing database fields,
// unknown functions.
TEST(SpreadsheetAgreement, RangesDatabasesAndNames) {
  constexpr const char* grid = "A1=10;A2=20;A3=30;B1=1;B2=2;B3=3;B5=1;C5=2;D5=3;E2=1;F2=2;G2=3";
  constexpr const char* db = "A1='Name;A2='x;A3='y;A4=3;B1='Name";
  constexpr const char* dbX = "A1='Name;A2='x;A3='y;A4=3;B1='Name;B2='x";
  Check({
      {grid, "C2", "A1:A3", "20"},
      {grid, "C661", "A1:A3", "#VALUE!"},
      {grid, "A9", "A1:A3", "#VALUE!"},
      {grid, "C1", "B5:D5", "2"},
      {grid, "F5", "B5:D5", "#VALUE!"},
      {grid, "A5", "B5:D5", "#VALUE!"},
      {grid, "C2", "A1:B3", "#VALUE!"},
      {grid, "F100", "INDEX(E1:G15,2,0)", "2"},
      {grid, "H100", "INDEX(E1:G15,2,0)", "#VALUE!"},
      {db, "C5", "DCOUNT(A1:A4,,B1:B2)", "3"},
      {dbX, "C5", "DCOUNT(A1:A4,,B1:B2)", "1"},
      {db, "C5", "DCOUNTA(A1:A4,,B1:B2)", "3"},
      {db, "C5", "DSUM(A1:A4,,B1:B2)", "#VALUE!"},
      {"A1='Name;B1='Amount;A2='x;B2=5;A3='y;B3=7;D1='Name", "F5", "DSUM(A1:B3,\"Amount\",D1:D2)", "12"},
      {grid, "C9", "FOOBAR(1)", "#NAME?"},
      // ERROR.TYPE of a range: the cell it meets, #VALUE! (3) when it meets none.
      {grid, "C2", "ERROR.TYPE(A1:A3)", "#N/A"},
      {grid, "C9", "ERROR.TYPE(A1:A3)", "3"},
      {grid, "C9", "ERROR.TYPE(A1:B3)", "3"},
      {grid, "C9", "ISERROR(A1:A3)", "TRUE"},
  });
}

// A whole-number argument read from a cell converts as the cell's value: a text that is no number is
// #VALUE! (not a count of 0), a number stored as text is that number, a boolean 1 or 0. ROUND takes
// any number of digits: past the places a double holds nothing is left to round.
TEST(SpreadsheetAgreement, NumberArgumentsFromCells) {
  constexpr const char* cells = "A1='abc;A2==TRUE();A3='2;A5=25;A6='1e3;A7=50.16;A8==FALSE()";
  Check({
      {cells, "C1", "LEFT(\"Apple\",A1)", "#VALUE!"},
      {cells, "C1", "RIGHT(\"c\",A1)", "#VALUE!"},
      {cells, "C1", "MID(\"30.34\",5,A1)", "#VALUE!"},
      {cells, "C1", "REPT(\"ab\",A1)", "#VALUE!"},
      {cells, "C1", "REPT(\"apple pie\",A2)", "\"apple pie\""},
      {cells, "C1", "MID(\"10 kg\",A2,140)", "\"10 kg\""},
      {cells, "C1", "LEFT(\"Apple\",A8)", "\"\""},
      {cells, "C1", "LEFT(\"Apple\",A3)", "\"Ap\""},
      {cells, "C1", "ROUND(0,A5)", "0"},
      {cells, "C1", "ROUND(67,A6)", "67"},
      {cells, "C1", "ROUND(96.67,A7)", "96.67"},
      {cells, "C1", "ROUND(-2.5,400)", "-2.5"},
      {cells, "C1", "ROUND(1234.5,-25)", "0"},
      {cells, "C1", "ROUND(1234.5,-400)", "0"},
  });
}

// A database function over records holding an error: the first error of a selected record's field
// is the result of a function that computes with the field's numbers (DSUM of a column holding #N/A
// is no sum of the others). An error given for the database or the
// criteria (a reference deleted) is the result.
TEST(SpreadsheetAgreement, DatabaseErrors) {
  constexpr const char* db =
      "A1='Name;B1='Sales;A2='a;B2=10;A3='b;B3==1/0;A4='a;B4==NA();A5='b;B5=7;D1='Name;D2='b;E1='Name;E2='a";
  Check({
      {db, "G1", "DSUM(A1:B5,\"Sales\",D1:D2)", "#DIV/0!"},
      {db, "G1", "DSUM(A1:B5,\"Sales\",E1:E2)", "#N/A"},
      {db, "G1", "DMAX(A1:B5,2,D1:D2)", "#DIV/0!"},
      {db, "G1", "DMIN(A1:B5,2,D1:D2)", "#DIV/0!"},
      {db, "G1", "DAVERAGE(A1:B5,2,D1:D2)", "#DIV/0!"},
      {db, "G1", "DPRODUCT(A1:B5,2,E1:E2)", "#N/A"},
      {db, "G1", "DSTDEV(A1:B5,2,D1:D2)", "#DIV/0!"},
      {db, "G1", "DVARP(A1:B5,2,E1:E2)", "#N/A"},
      {db, "G1", "DSUM(A1:B5,\"Sales\",#REF!)", "#REF!"},
      {db, "G1", "DCOUNT(#REF!,\"Sales\",D1:D2)", "#REF!"},
      {db, "G1", "DGET(A1:B5,2,#REF!)", "#REF!"},
  });
}

// SUMIF and AVERAGEIF without a sum range add the matching cells of the range itself: an error the
// criterion matches ("<>0" matches #N/A) is the result, one it does not match is passed over.
TEST(SpreadsheetAgreement, ConditionalSumOverErrors) {
  constexpr const char* cells = "A1=5;A2==NA();A3=0;A4=7";
  Check({
      {cells, "C1", "SUMIF(A1:A4,\"<>0\")", "#N/A"},
      {cells, "C1", "AVERAGEIF(A1:A4,\"<>0\")", "#N/A"},
      {cells, "C1", "SUMIF(A1:A4,\">1\")", "12"},
      {cells, "C1", "AVERAGEIF(A1:A4,\">1\")", "6"},
  });
}

// A criterion read from an empty cell is the number 0: it selects the zeros of a range, not its blanks.
TEST(SpreadsheetAgreement, EmptyCriterionCell) {
  constexpr const char* cells = "A1=0;A3=5;D1=1;D2=2;D3=3";
  Check({
      {cells, "C1", "AVERAGEIFS(D1:D3,A1:A3,B1)", "1"},
      {cells, "C1", "COUNTIFS(A1:A3,B1)", "1"},
      {cells, "C1", "SUMIFS(D1:D3,A1:A3,B1)", "1"},
      {"A2=4;D1=1;D2=2", "C1", "AVERAGEIFS(D1:D2,A1:A2,B1)", "#DIV/0!"},
  });
}

// A time text alone may count more than a day of hours ("25:00" is a day and an hour); after a date
// the hours stay within the day.
TEST(SpreadsheetAgreement, ElapsedTimeTexts) {
  Check({
      {"", "C1", "TIMEVALUE(\"25:00\")", "0.0416666666666667"},
      {"", "C1", "TIMEVALUE(\"49:30:15\")", "0.0626736111111111"},
      {"", "C1", "TIMEVALUE(\"24:00\")", "0"},
      {"", "C1", "VALUE(\"25:00\")", "1.04166666666667"},
      {"", "C1", "TIMEVALUE(\"13:00 PM\")", "#VALUE!"},
  });
}

// INDEX's numbers in argument order: a row that does not convert is #VALUE! before a later error.
TEST(SpreadsheetAgreement, IndexArgumentOrder) {
  constexpr const char* cells = "A1=10;A2=20;A3=30;B1='abc";
  Check({
      {cells, "C1", "INDEX(A1:A3,B1,#REF!)", "#VALUE!"},
      {cells, "C1", "INDEX(A1:A3,NA(),B1)", "#N/A"},
  });
}

// Conversions of text and numbers.
TEST(SpreadsheetAgreement, TextConversions) {
  Check({
      {"", "C1", "VALUE(\"12%\")", "0.12"},
      {"", "C1", "VALUE(\"1.5%\")", "0.015"},
      {"", "C1", "VALUE(A1)", "0"},
      {"", "C1", "VALUE(\"$1,000\")", "1000"},
      {"", "C1", "VALUE(\" 12 \")", "12"},
      {"", "C1", "DATEVALUE(\"15-Mar-2024\")", "45366"},
      {"", "C1", "DATEVALUE(\"15-March-2024\")", "45366"},
      {"", "C1", "DATEVALUE(\"15-Mar-24\")", "45366"},
      {"", "C1", "DATEVALUE(\"March 15, 2024\")", "45366"},
      {"", "C1", "DATEVALUE(\"Mar 15, 2024\")", "45366"},
      {"", "C1", "DATEVALUE(\"2024-03-15\")", "45366"},
      {"", "C1", "DATEVALUE(\"3/15/2024\")", "45366"},
      {"", "C1", "DATEVALUE(\"Jan-2024\")", "45292"},
      {"", "C1", "DATEVALUE(\"January 5 2024\")", "45296"},
      {"", "C1", "VALUE(\"1 1/2\")", "1.5"},
      {"", "C1", "\"15-Mar-2024\"+0", "45366"},
      {"", "C1", "\"\"&0.000001", "\"0.000001\""},
      {"", "C1", "\"\"&0.0000001", "\"0.0000001\""},
      {"", "C1", "\"\"&(-0.000001)", "\"-0.000001\""},
      {"", "C1", "\"\"&0.0000012", "\"0.0000012\""},
      {"", "C1", "\"\"&1E-10", "\"0.0000000001\""},
      {"", "C1", "\"\"&(1/3)", "\"0.333333333333333\""},
      {"", "C1", "\"\"&123456789012345", "\"123456789012345\""},
      {"", "C1", "LEN(0.000001)", "8"},
  });
}

// Letter case beyond a-z, and texts compared without regard to case, letters before accents.
TEST(SpreadsheetAgreement, CaseAndTextOrder) {
  constexpr const char* fruit = "A1='Ápfel;A2='banana;A3='cherry;A4='Dattel;B1=1;B2=2;B3=4;B4=8";
  Check({
      {"", "C1", "UPPER(\"ñandú\")", "\"ÑANDÚ\""},
      {"", "C1", "LOWER(\"ÁÉÍÑ\")", "\"áéíñ\""},
      {"", "C1", "UPPER(\"αβγ ω\")", "\"ΑΒΓ Ω\""},
      {"", "C1", "LOWER(\"ΑΒΓ ΣΟΦΌΣ\")", "\"αβγ σοφός\""},
      {"", "C1", "UPPER(\"привет мир\")", "\"ПРИВЕТ МИР\""},
      {"", "C1", "UPPER(\"ąčęėįšųūž ÿ\")", "\"ĄČĘĖĮŠŲŪŽ Ÿ\""},
      {"", "C1", "PROPER(\"élan vital\")", "\"Élan Vital\""},
      {"", "C1", "PROPER(\"привет мир\")", "\"Привет Мир\""},
      {"", "C1", "PROPER(\"ÉCOLE du louvre\")", "\"École Du Louvre\""},
      {"", "C1", "PROPER(\"o'neil mc-donald 2nd x1y\")", "\"O'Neil Mc-Donald 2Nd X1Y\""},
      {"", "C1", "\"Ápfel\">=\"c\"", "FALSE"},
      {"", "C1", "\"a\"=\"A\"", "TRUE"},
      {"", "C1", "\"é\"=\"É\"", "TRUE"},
      {"", "C1", "\"é\"=\"e\"", "FALSE"},
      {"", "C1", "\"e\"<\"é\"", "TRUE"},
      {"", "C1", "\"éa\"<\"eb\"", "TRUE"},
      {"", "C1", "\"äb\"<\"az\"", "TRUE"},
      {"", "C1", "\"b\"<\"Ä\"", "FALSE"},
      {"", "C1", "\"apple\"<\"Banana\"", "TRUE"},
      {"", "C1", "\"Z\"<\"a\"", "FALSE"},
      {"", "C1", "\"_\"<\"a\"", "TRUE"},
      {"", "C1", "\"9\"<\"_\"", "FALSE"},
      {"", "C1", "\"$\"<\"0\"", "TRUE"},
      {"", "C1", "\"-\"<\"!\"", "TRUE"},
      {"", "C1", "\"a b\"<\"ab\"", "TRUE"},
      {"", "C1", "\"10\"<\"9\"", "TRUE"},
      {"", "C1", "\"æ\"<\"af\"", "TRUE"},
      {"", "C1", "\"ø\"<\"p\"", "TRUE"},
      {"", "C1", "\"z\"<\"α\"", "TRUE"},
      {"", "C1", "\"Ω\"<\"я\"", "TRUE"},
      {"", "C1", "\"中\"=\"文\"", "FALSE"},
      {fruit, "C1", "SUMIF(A1:A4,\">=c\",B1:B4)", "12"},
      {fruit, "C1", "COUNTIF(A1:A4,\"<b\")", "1"},
      {fruit, "C1", "COUNTIF(A1:A4,\"ápfel\")", "1"},
      {fruit, "C1", "MATCH(\"DATTEL\",A1:A4,0)", "4"},
  });
}

}  // namespace
}  // namespace formula
