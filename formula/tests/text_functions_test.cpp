// Table tests of the text functions: the cases worth pinning down, UTF-16 text, and the places where
// the common behaviour of spreadsheet applications is kept.
#include <gtest/gtest.h>

#include "formula/tests/text_lookup_test_util.h"

namespace formula {
namespace {

using namespace formula::testing;

class TextFunctionsTest : public ::testing::Test {
protected:
  TextFunctionsTest() : wb(1), run(wb) {
    wb.Str("A1", u"b");
    wb.Num("A2", 2);
    wb.Err("A3", errNA);
    wb.Str("B1", u"中文abc");
    wb.Str("B2", u"temp 温度");
    wb.Bool("C1", true);
    wb.Bool("C2", false);
  }
  void Check(const std::vector<FormulaCase>& Cases) {
    for (const auto& c : Cases) EXPECT_EQ(run.Run(c.formula), c.want) << c.formula;
  }
  FakeWorkbook wb;
  FormulaRunner run;
};

TEST_F(TextFunctionsTest, ConcatenateAndClean) {
  Check({
      // An area is the one cell of the formula's row or column (Z100 has none).
      {"=CONCATENATE(\"a\",A1:A2,1)", "#VALUE!"},
      {"=CONCATENATE(\"a\",A3)", "#N/A"},
      {"=CONCATENATE(1.5,TRUE)", "\"1.5TRUE\""},
      {"=CLEAN(\"a\"&CHAR(9)&\"b\"&CHAR(10))", "\"ab\""},
      {"=CLEAN(\"a b\")", "\"a b\""},  // spaces are printable
  });
  // From row 2 A1:A2 gives A2, from row 3 A1:A3 gives A3's error; an area of several rows and
  // columns has no cell of column Z, nor a row area one of row 100.
  EXPECT_EQ(run.Run("=CONCATENATE(\"a\",A1:A2,1)", 25, 1), "\"a21\"");
  EXPECT_EQ(run.Run("=CONCATENATE(\"a\",A1:A3,1)", 25, 2), "#N/A");
  EXPECT_EQ(run.Run("=CONCATENATE(A1:B2)", 25, 1), "#VALUE!");
  EXPECT_EQ(run.Run("=CONCATENATE(A1:B1)", 1, 99), "\"中文abc\"");
}

// A money amount where a number is wanted reads as that number: DOLLAR(J418:J421) in L420 over
// J420 holding DOLLAR's own "$1.00" caches "$1.00" in poi's FormulaEvalTestData.
TEST(MoneyTextTest, ReadsAsItsNumber) {
  FakeWorkbook wb(1);
  wb.Str("J420", u"$1.00");
  wb.Num("J421", 1);
  FormulaRunner run(wb);
  EXPECT_EQ(run.Run("=DOLLAR(J418:J421)", 11, 419), "\"$1.00\"");
  EXPECT_EQ(run.Run("=\"$1,234.50\"+1"), "1235.5");
  EXPECT_EQ(run.Run("=\"($2)\"*2"), "-4");
  EXPECT_EQ(run.Run("=\"$1,23\"+1"), "#VALUE!");  // no group of three
}

// The desktop spreadsheet program's cached values in poi's FormulaEvalTestData: each area argument
// of CONCATENATE is the cell of the formula's row or column, else #VALUE!.
TEST(ConcatenateTest, AreasGiveTheCellOfTheFormulasRowOrColumn) {
  FakeWorkbook wb(1);
  wb.Str("G10", u"alphanum");
  wb.Num("H10", 3);
  wb.Str("I10", u"ric");
  wb.Str("J10", u"row");
  wb.Str("F263", u"x");
  wb.Str("F264", u"1.1-2FALSE");
  wb.Str("F265", u"y");
  wb.Num("K8", 2);
  wb.Num("L8", 2.9999);
  wb.Num("K9", 3);
  wb.Num("L9", 3.5);
  wb.Num("K10", 4);
  FormulaRunner run(wb);
  EXPECT_EQ(run.Run("=CONCATENATE(G10:J10,F263:F265)", 8, 263), "\"ric1.1-2FALSE\"");  // I264
  EXPECT_EQ(run.Run("=CONCATENATE(F13:G15,E16)", 9, 263), "#VALUE!");                  // J264
  EXPECT_EQ(run.Run("=CONCATENATE(K8:L9,K10)", 10, 263), "#VALUE!");                   // K264
}

// The first error met in argument order is a function's result: an error argument is never left
// out, and it wins over an error of a later argument and over a check of any argument's value.
TEST(FirstErrorTest, TheFirstErrorInArgumentOrderIsTheResult) {
  FakeWorkbook wb(1);
  FillAgreementSheet(wb);
  wb.Err("G2", errNA);  // =NA()
  FormulaRunner run(wb);
  const FormulaCase cases[] = {
      {"=CONCATENATE(G1)", "#DIV/0!"},
      {"=CONCATENATE(\"x\",G1)", "#DIV/0!"},
      {"=CONCATENATE(A1:A3,G1,G2)", "#VALUE!"},  // A1:A3 has no cell of the formula's row
      {"=\"x\"&G1", "#DIV/0!"},
      {"=FIND(G1,G2)", "#DIV/0!"},
      {"=FIND(G2,G1)", "#N/A"},
      {"=FIND(G2,\"b\",0)", "#N/A"},  // before the start's check
      {"=LEFT(G2,-1)", "#N/A"},
      {"=MID(\"abc\",-1,G2)", "#N/A"},
      {"=REPLACE(G2,G1,1,\"x\")", "#N/A"},
      {"=SUBSTITUTE(\"a\",G2,G1)", "#N/A"},
      {"=YEARFRAC(-1,200,NA())", "#N/A"},  // before the date's range check
      {"=EOMONTH(-1,G2)", "#N/A"},
      {"=DATE(2000,G2,G1)", "#N/A"},
      {"=MOD(G1,G2)", "#DIV/0!"},
      // An argument that fails to convert (text that is no number) is an error met as well.
      {"=ROUND(\"abc\",SQRT(-1))", "#VALUE!"},
      {"=ROUND(\"abc\",G2)", "#VALUE!"},
      {"=ROUND(G2,\"abc\")", "#N/A"},
      {"=REPLACE(\"x\",\"abc\",G2,\"y\")", "#VALUE!"},
      {"=REPLACE(\"x\",1,\"abc\",G1)", "#VALUE!"},
      {"=MID(\"abc\",\"x\",G2)", "#VALUE!"},
      {"=FIXED(\"abc\",G2)", "#VALUE!"},
      {"=FIXED(1,\"abc\",G2)", "#VALUE!"},
      {"=VLOOKUP(1,A1:B3,\"abc\",G2)", "#VALUE!"},
      {"=HLOOKUP(1,A1:B3,\"abc\",G2)", "#VALUE!"},
      {"=VLOOKUP(G2,A1:B3,\"abc\",G1)", "#N/A"},
      {"=VLOOKUP(G2,A1:B3,0)", "#N/A"},  // before the column number's check
      {"=HLOOKUP(G2,A1:B3,-1)", "#N/A"},
      {"=VLOOKUP(G2,G1,1)", "#N/A"},
      {"=VLOOKUP(G2,5,1)", "#N/A"},
      {"=ADDRESS(\"abc\",G2)", "#VALUE!"},
      {"=ADDRESS(1,\"abc\",G2)", "#VALUE!"},
  };
  for (const auto& c : cases) EXPECT_EQ(run.Run(c.formula), c.want) << c.formula;
}

TEST_F(TextFunctionsTest, ReplaceAndSubstitute) {
  Check({
      {"=REPLACE(\"abcdef\",2,3,\"X\")", "\"aXef\""},
      {"=REPLACE(\"abc\",5,1,\"X\")", "\"abcX\""},
      {"=REPLACE(\"abc\",0,1,\"X\")", "#VALUE!"},
      {"=REPLACE(\"abc\",1,-1,\"X\")", "#VALUE!"},
      {"=REPLACEB(\"abcdef\",1,2,\"\")", "\"cdef\""},
      {"=SUBSTITUTE(\"aaa\",\"aa\",\"b\",2)", "\"ab\""},
      {"=SUBSTITUTE(\"aaa\",\"aa\",\"b\")", "\"ba\""},
      {"=SUBSTITUTE(\"aaa\",\"aa\",\"b\",3)", "\"aaa\""},
      {"=SUBSTITUTE(\"abc\",\"\",\"x\")", "\"abc\""},
      {"=SUBSTITUTE(\"aBa\",\"b\",\"x\")", "\"aBa\""},  // case-sensitive
      {"=SUBSTITUTE(\"a\",\"a\",\"b\",0)", "#VALUE!"},
      {"=SUBSTITUTE(B1,\"文\",\"字\")", "\"中字abc\""},
  });
}

TEST_F(TextFunctionsTest, FindAndSearch) {
  Check({
      {"=SEARCH(\"B\",\"abc\")", "2"},
      {"=FIND(\"B\",\"abc\")", "#VALUE!"},
      {"=FIND(\"b\",\"abcb\",3)", "4"},
      {"=SEARCH(\"a\",\"abc\",0)", "#VALUE!"},
      {"=SEARCH(\"a\",\"abc\",5)", "#VALUE!"},
      {"=FIND(\"\",\"abc\",2)", "2"},
      // A start past the text's end is #VALUE!, an empty text sought included; in an empty text
      // every start lies past its end.
      {"=FIND(\"\",\"abc\",4)", "#VALUE!"},
      {"=SEARCH(\"\",\"abc\",4)", "#VALUE!"},
      {"=FIND(\"\",\"\")", "#VALUE!"},
      {"=SEARCH(\"\",\"\",1)", "#VALUE!"},
      {"=FIND(\"\",\"abc\",3)", "3"},
      // SEARCH reads wildcards as spreadsheet applications do; '~' makes them plain.
      {"=SEARCH(\"b*\",\"abc\")", "2"},
      {"=SEARCH(\"b?d\",\"abcd\")", "2"},
      {"=SEARCH(\"~*\",\"a*c\")", "2"},
      {"=SEARCH(\"x*\",\"abc\")", "#VALUE!"},
      {"=FIND(\"*\",\"a*c\")", "2"},
      // Positions count UTF-16 characters, as LEN and MID do.
      {"=FIND(\"a\",B1)", "3"},
      {"=SEARCH(\"温\",B2)", "6"},
      {"=MID(B1,FIND(\"a\",B1),2)", "\"ab\""},
      {"=FINDB(\"c\",\"abc\")", "3"},
      {"=SEARCHB(\"C\",\"abc\")", "3"},
  });
}

TEST_F(TextFunctionsTest, ValueAndHyperlink) {
  Check({
      {"=VALUE(\"12.5\")", "12.5"},
      {"=VALUE(\"x\")", "#VALUE!"},
      {"=VALUE(\" -3 \")", "-3"},
      {"=VALUE(\"$1,234.50\")", "1234.5"},
      {"=VALUE(\"1/2/2020\")", "43832"},
      {"=VALUE(A3)", "#N/A"},
      {"=HYPERLINK(\"target\")", "\"target\""},
      {"=HYPERLINK(\"target\",\"name\")", "\"name\""},
  });
}

TEST_F(TextFunctionsTest, TextFormatsNumbersThroughTheMask) {
  Check({
      {"=TEXT(3.14159,\"0.00\")", "\"3.14\""},
      {"=TEXT(1234.5,\"#,##0.00\")", "\"1,234.50\""},
      {"=TEXT(\"12\",\"0.0\")", "\"12.0\""},
      {"=TEXT(\"abc\",\"0.0\")", "\"abc\""},  // a text that is no number stays as it is
      {"=TEXT(\"abc\",\"@\")", "\"abc\""},
      // A time text with a fraction of a second after two parts is minutes and seconds.
      {"=TEXT(\"23:59.012345\",\"0.0000000000\")", "\"0.0166552355\""},
      {"=TEXT(\"23:59.012345\",\"hh:mm:ss.000\")", "\"00:23:59.012\""},
      {"=TEXT(\"60:59.5\",\"0.00000000\")", "\"0.04235532\""},
      {"=TEXT(\"23:60.5\",\"0.00000000\")", "\"23:60.5\""},  // no second 60: a text
      {"=TEXT(A3,\"0\")", "#N/A"},
      {"=TEXT(TRUE,\"0\")", "\"1\""},
      // A boolean in a cell is its name, a text: through the text section, or as it is without one.
      {"=TEXT(C1,\";;;@\")", "\"TRUE\""},
      {"=TEXT(C2,\";;;-@-@-\")", "\"-FALSE-FALSE-\""},
      {"=TEXT(C1,\";;;\"\"hi\"\"\")", "\"hi\""},
      {"=TEXT(C1,\"0\")", "\"TRUE\""},
      {"=TEXT(5,\"\")", "\"\""},
      {"=TEXT(0.9172,\"0.00E00\")", "\"9.17E-01\""},
      {"=TEXT(-799.972,\"0.00E00\")", "\"-8.00E02\""},
      {"=TEXT(123456,\"0.00E00\")", "\"1.23E05\""},
      {"=TEXT(234567890,\"000E+000\")", "\"235E+006\""},
      {"=TEXT(0,\"#E+00\")", "\"0E+00\""},
      {"=TEXT(123456,\"?/01\")", "\"123456/01\""},
      {"=TEXT(3.14159,\"?/01\")", "\"3/01\""},
      {"=TEXT(-2.5,\"0.00;@\")", "\"-2.50\""},
      {"=TEXT(0.6,\"hh:mm A/p\")", "\"02:24 p\""},
      {"=TEXT(36619.474,\"ss:mm\")", "\"34:22\""},  // 11:22:33.6, the seconds rounded
      {"=TEXT(-2.5,\"[>0]0.0;0.00\")", "\"2.50\""},
      {"=TEXT(2.5,\"[>10]0.00;0.000;0.0000\")", "\"2.5000\""},
      {"=TEXT(5,REPT(\"0\",256))", "#VALUE!"},  // longer than 255 characters
      {"=TEXT(5,REPT(\"0\",255))", std::string("\"" + std::string(254, '0') + "5\"").c_str()},
  });
}

TEST_F(TextFunctionsTest, SmallTextFunctionsWorkInUTF16) {
  Check({
      {"=PROPER(\"hello wORLD\")", "\"Hello World\""},
      {"=PROPER(\"o'neil-smith 2nd\")", "\"O'Neil-Smith 2Nd\""},
      {"=LEN(B1)", "5"},
      {"=LEFT(B1,2)", "\"中文\""},
      {"=RIGHT(B2,2)", "\"温度\""},
      {"=UPPER(B1)", "\"中文ABC\""},
      {"=TRIM(\"  a   b  \")", "\"a b\""},
  });
}

}  // namespace
}  // namespace formula

namespace formula {
namespace {

using namespace formula::testing;

// Under a locale with the decimal comma, numbers are read and written with its separators.
TEST(TextFunctionsLocaleTest, ValueAndTextFollowTheLocale) {
  const TFormulaLocale comma = TFormulaLocale::CommaDecimal();
  FakeWorkbook wb(1);
  FormulaRunner run(wb, &comma);
  EXPECT_EQ(run.Run("VALUE(\"12,5\")"), "12.5");
  EXPECT_EQ(run.Run("VALUE(\"12.5.2020\")"), "43963");  // 12 May 2020: day.month.year
  EXPECT_EQ(run.Run("TEXT(2.5,\"0.00\")"), "\"2,50\"");
}

}  // namespace
}  // namespace formula
