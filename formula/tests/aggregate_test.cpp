/*
 * Evaluates aggregate formulas over small in-memory workbooks and compares each result, rendered
 * as text, with the expected string. The fixture fills two sheets and keeps one evaluator for its
 * whole table of cases, so state left behind by one formula would show up in the next. A separate
 * test fills its own sheet with values that nearly cancel, where the order of the additions
 * decides the last bits. Formulas are built with helpers such as Fn, Ref and Num rather than
 * parsed from text.
 */
#include "formula/functions/aggregate.h"

#include <gtest/gtest.h>

#include "formula/tests/evaluator_test_util.h"

namespace formula {
namespace {

using namespace formula::testing;

// Sheet 0: A1:A3 1,2,3; B1:B3 texts; C1:C3 1,#N/A,3; D1:D4 5,"",(none),TRUE; F1:F3 nothing.
// Sheet 1: A1:A4 1,2,4,#DIV/0! with row 2 hidden.
class AggregateTest : public ::testing::Test {
protected:
  // The evaluator keeps a pointer to the workbook, so wb must be declared before ev: members are
  // constructed in declaration order and destroyed in reverse.
  AggregateTest() : wb(2), ev(&wb) {
    wb.Num("A1", 1);
    wb.Num("A2", 2);
    wb.Num("A3", 3);
    wb.Str("B1", u"x");
    wb.Str("B2", u"y");
    // Text that looks like a number, to tell cells from typed-in values: SUM over this cell gives
    // 0, while the typed-in text "3" is added as 3.
    wb.Str("B3", u"12");
    wb.Num("C1", 1);
    wb.Err("C2", errNA);
    wb.Num("C3", 3);
    // Column D mixes a number, an empty text, a cell never written (D3) and a boolean. AVERAGEA
    // gives (5 + 0 + 1) / 3 = 2, COUNTA counts three cells, and COUNTBLANK counts D2 and D3.
    wb.Num("D1", 5);
    wb.Str("D2", u"");
    wb.Bool("D4", true);
    // From here the last argument selects sheet 1; the calls above leave it out and fill sheet 0.
    wb.Num("A1", 1, 1);
    wb.Num("A2", 2, 1);
    wb.Num("A3", 4, 1);
    wb.Err("A4", errDiv0, 1);
    // Rows count from 0 here, so this hides row 2, whose value is 2. The sum of A1:A3 on this
    // sheet is therefore 7 with the hidden row and 5 without it.
    wb.Sheet(1).FindRow(1).SetFlags(workbook::TMMURowHeader::rhfHidden);
  }
  std::string Run(const Build& F) { return RunFormula(ev, F); }
  FakeWorkbook wb;
  TXLSFormulaEvaluator ev;
};

// The formula is a builder, not a result: it is evaluated only when the loop reaches the case, and
// the outcome is compared as text.
struct Case {
  const char* what;
  Build formula;
  const char* want;
};

TEST_F(AggregateTest, Table) {
  // The first row holds areas of sheet 0; hidden and hiddenErr lie on sheet 1 and differ only by
  // the error in A4. The whole-column and whole-sheet areas reach far past the written cells.
  const Build a = Ref("A1", "A3"), b = Ref("B1", "B3"), c = Ref("C1", "C3"), d = Ref("D1", "D4"), f = Ref("F1", "F3"),
              hidden = Ref("A1", "A3", 1), hiddenErr = Ref("A1", "A4", 1), wholeA = Ref("A1", "A1048576"),
              wholeD = Ref("D1", "D1048576"), wholeF = Ref("F1", "F1048576"), sheet = Ref("A1", "XFD1048576");
  // Worked numbers for the less obvious rows. SUBTOTAL 7 over 1, 2, 4 is the sample deviation:
  // squared distances from 7/3 add up to 14/3, halved and rooted to 1.5275. The SUBTOTAL plus SUM
  // case gives 5 + 7 = 12, and would give 10 if the hidden-row rule outlived its function. COUNTA
  // over the sheet united with itself counts the 12 written cells twice. COUNTBLANK over columns A
  // and F is 2 * 1048576 - 3, and the last SUM is 3 + 6, as A3 lies in both areas.
  const Case cases[] = {
      {"SUM of numbers", Fn("SUM", {a}), "6"},
      {"SUM of text cells", Fn("SUM", {b}), "0"},
      {"SUM with an error cell", Fn("SUM", {c}), "#N/A"},
      {"SUM with an error in a later range", Fn("SUM", {Num(5), c}), "#N/A"},
      {"SUM of typed-in boolean and numeric text", Fn("SUM", {Bool(true), Str(u"3")}), "4"},
      {"SUM of typed-in text", Fn("SUM", {Str(u"x")}), "#VALUE!"},
      {"SUM of a single text cell", Fn("SUM", {Ref("B3")}), "0"},
      {"SUM with a missing argument", Fn("SUM", {Num(1), Missing()}), "1"},
      {"AVERAGE", Fn("AVERAGE", {a}), "2"},
      {"AVERAGE of text cells", Fn("AVERAGE", {b}), "#DIV/0!"},
      {"AVERAGEA counts text as 0", Fn("AVERAGEA", {a, b}), "1"},
      {"AVERAGEA of booleans", Fn("AVERAGEA", {d}), "2"},
      {"MAX of an empty range", Fn("MAX", {f}), "0"},
      {"MIN of an empty range", Fn("MIN", {f}), "0"},
      {"MAX", Fn("MAX", {a, Num(-1)}), "3"},
      {"MIN of negatives", Fn("MIN", {Num(-4), a}), "-4"},
      {"MAXA", Fn("MAXA", {d}), "5"},
      {"MINA with text", Fn("MINA", {d}), "0"},
      {"MIN with an error", Fn("MIN", {c}), "#N/A"},
      {"PRODUCT", Fn("PRODUCT", {a, Num(2)}), "12"},
      {"PRODUCT of an empty range", Fn("PRODUCT", {f}), "0"},
      {"PRODUCT overflow", Fn("PRODUCT", {Num(1e300), Num(1e300)}), "#NUM!"},
      {"SUMSQ", Fn("SUMSQ", {a}), "14"},
      {"SUMSQ with an error", Fn("SUMSQ", {c}), "#N/A"},
      {"COUNT of ranges", Fn("COUNT", {a, b, c}), "5"},
      {"COUNT of typed-in values", Fn("COUNT", {Bool(true), Str(u"3"), Str(u"x")}), "2"},
      {"COUNT of a text cell", Fn("COUNT", {Ref("B3")}), "0"},
      {"COUNT of an error range", Fn("COUNT", {c}), "2"},
      {"COUNTA", Fn("COUNTA", {d}), "3"},
      {"COUNTA counts errors", Fn("COUNTA", {c, f}), "3"},
      {"COUNTBLANK counts the empty text", Fn("COUNTBLANK", {d}), "2"},
      {"COUNTBLANK outside the used area", Fn("COUNTBLANK", {Ref("F1", "F3")}), "3"},
      {"COUNTBLANK of a blank cell", Fn("COUNTBLANK", {Ref("F1")}), "1"},
      {"COUNTBLANK of a number cell", Fn("COUNTBLANK", {Ref("A1")}), "0"},
      {"COUNTBLANK of a value", Fn("COUNTBLANK", {Num(1)}), "#VALUE!"},
      {"COUNTBLANK of a whole row strip", Fn("COUNTBLANK", {Ref("A100", "Z100")}), "26"},
      {"AND of numbers", Fn("AND", {a}), "TRUE"},
      {"AND of text only", Fn("AND", {b}), "#VALUE!"},
      {"AND with zero", Fn("AND", {Bool(true), Num(0)}), "FALSE"},
      {"AND with an error", Fn("AND", {a, c}), "#N/A"},
      // With several errors the leftmost argument's is reported, though the arguments are read
      // last-first.
      {"SUM with two errors", Fn("SUM", {c, Err(errDiv0)}), "#N/A"},
      {"SUM with two direct errors", Fn("SUM", {Err(errDiv0), Num(1), Err(errNA)}), "#DIV/0!"},
      {"MAX with two errors", Fn("MAX", {Err(errNum), c}), "#NUM!"},
      {"AND with two errors", Fn("AND", {Err(errDiv0), c}), "#DIV/0!"},
      {"OR with two errors", Fn("OR", {c, Err(errDiv0)}), "#N/A"},
      {"AND of typed-in text", Fn("AND", {Str(u"TRUE"), Bool(true)}), "TRUE"},
      {"AND of typed-in word", Fn("AND", {Str(u"x")}), "#VALUE!"},
      {"OR skips empty and text cells", Fn("OR", {d}), "TRUE"},
      {"OR of zeros", Fn("OR", {Num(0), Bool(false)}), "FALSE"},
      {"SUBTOTAL sum", Fn("SUBTOTAL", {Num(9), hidden}), "7"},
      {"SUBTOTAL sum without hidden rows", Fn("SUBTOTAL", {Num(109), hidden}), "5"},
      {"SUBTOTAL average without hidden rows", Fn("SUBTOTAL", {Num(101), hidden}), "2.5"},
      {"SUBTOTAL count", Fn("SUBTOTAL", {Num(2), hidden}), "3"},
      {"SUBTOTAL count without hidden rows", Fn("SUBTOTAL", {Num(102), hidden}), "2"},
      {"SUBTOTAL max of two ranges", Fn("SUBTOTAL", {Num(4), hidden, a}), "4"},
      {"SUBTOTAL bad function", Fn("SUBTOTAL", {Num(12), hidden}), "#VALUE!"},
      {"SUBTOTAL error function", Fn("SUBTOTAL", {Err(errNA), hidden}), "#N/A"},
      {"SUBTOTAL of an error in place of a reference", Fn("SUBTOTAL", {Num(2), hidden, Err(errRef)}), "#REF!"},
      {"SUBTOTAL flags end with it", Op(ptgAdd, Fn("SUBTOTAL", {Num(109), hidden}), Fn("SUM", {hidden})), "12"},
      {"SUBTOTAL standard deviation", Fn("SUBTOTAL", {Num(7), hidden}), "1.52752523165195"},
      {"AGGREGATE skips errors", Fn("AGGREGATE", {Num(9), Num(6), hiddenErr}), "7"},
      {"AGGREGATE skips errors and counts hidden rows", Fn("AGGREGATE", {Num(9), Num(2), hiddenErr}), "7"},
      {"AGGREGATE keeps errors", Fn("AGGREGATE", {Num(9), Num(4), hiddenErr}), "#DIV/0!"},
      {"AGGREGATE keeps errors but not hidden rows", Fn("AGGREGATE", {Num(9), Num(5), hiddenErr}), "#DIV/0!"},
      {"AGGREGATE skips both", Fn("AGGREGATE", {Num(9), Num(7), hiddenErr}), "5"},
      {"AGGREGATE max skipping errors", Fn("AGGREGATE", {Num(4), Num(3), hiddenErr}), "4"},
      {"AGGREGATE large without k", Fn("AGGREGATE", {Num(14), Num(0), hiddenErr}), "#VALUE!"},
      {"AGGREGATE bad option", Fn("AGGREGATE", {Num(9), Num(8), hidden}), "#VALUE!"},
      {"AGGREGATE bad function", Fn("AGGREGATE", {Num(20), Num(0), hidden}), "#VALUE!"},
      {"AGGREGATE count", Fn("AGGREGATE", {Num(2), Num(6), hiddenErr}), "3"},
      {"One result inside an expression", Op(ptgAdd, Num(1), Fn("SUM", {a})), "7"},
      // A union is walked over its sheets' used cells, as a lone area is: a union of whole sheets
      // is read in no more steps than its cells.
      {"MAX of a union of whole columns", Fn("MAX", {Op(ptgUnion, wholeA, wholeD)}), "5"},
      {"COUNTA of a union of whole sheets", Fn("COUNTA", {Op(ptgUnion, sheet, sheet)}), "24"},
      {"COUNTBLANK of a union of whole columns", Fn("COUNTBLANK", {Op(ptgUnion, wholeA, wholeF)}), "2097149"},
      {"SUM of a union reaching past the used rows", Fn("SUM", {Op(ptgUnion, Ref("A3", "A1048576"), wholeA)}), "9"},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the label tells
  // which one failed.
  for (const auto& k : cases) EXPECT_EQ(Run(k.formula), k.want) << k.what;
}

// Numbers are added in the order the arguments are written, each area row by row, so the last
// bits are those the desktop spreadsheet program caches: poi's FormulaEvalTestData caches
// AVERAGE(B7:C15,B16:C17,D8:D16) over these cells (which cancel exactly) as -4.089355473190933E-09;
// added from the last argument back the sum is 0.
TEST(AggregateOrderTest, NumbersAreAddedInTheArgumentsOrder) {
  FakeWorkbook wb(1);
  TXLSFormulaEvaluator ev(&wb);
  // These nine values go to B7:B15 and the next nine to C7:C15. The large numbers swallow low bits
  // of the running sum, which is what makes the result depend on the order.
  const double b[] = {0, 1, 2, 534, 9999999999, -9999999999, -534, -2, -1};
  const double c[] = {0, 1e-05, 1.1, 1.00001, 2.99999, 999999.99999, -999999.99999, -2.99999, -1.00001};
  for (int r = 0; r < 9; ++r) {
    wb.Sheet(0).WriteFloat(1, 6 + r, 0, b[r]);
    wb.Sheet(0).WriteFloat(2, 6 + r, 0, c[r]);
  }
  // Booleans read from cells are left out of SUM and AVERAGE, so B16 and B17 change neither the
  // total nor the count. The count stays 9 + 9 + 2 = 20.
  wb.Bool("B16", true);
  wb.Num("C16", -1.1);
  wb.Bool("B17", false);
  wb.Num("C17", -1e-05);
  const Build areas[] = {Ref("B7", "C15"), Ref("B16", "C17"), Ref("D8", "D16")};
  // The expected average is the expected sum divided by 20. In the typed-in SUM, 1 + 1e16 rounds
  // back to 1e16, so the total is 0; added from the right it would be 1. In SUMSQ, 1 + 1 comes
  // first and 2 + 1e16 is exact, leaving 2; from the right each 1 would be lost and the result
  // would be 0.
  const Case cases[] = {
      {"AVERAGE of three areas", Fn("AVERAGE", {areas[0], areas[1], areas[2]}), "-4.08935547319093e-09"},
      {"SUM of three areas", Fn("SUM", {areas[0], areas[1], areas[2]}), "-8.17871094638187e-08"},
      {"SUM of typed numbers", Fn("SUM", {Num(1), Num(1e16), Num(-1e16)}), "0"},
      {"SUMSQ of typed numbers", Op(ptgSub, Fn("SUMSQ", {Num(1), Num(1), Num(1e8)}), Num(1e16)), "2"},
      {"SUM of two errors gives the left one", Fn("SUM", {Ref("B7", "C15"), Err(errNA), Err(errDiv0)}), "#N/A"},
  };
  for (const auto& k : cases) EXPECT_EQ(RunFormula(ev, k.formula), k.want) << k.what;
}

}  // namespace
}  // namespace formula
