// Table tests of the financial functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "formula/tests/evaluator_test_util.h"

namespace formula {
namespace {

using namespace formula::testing;

// A1:A2 100, 200; B1:B3 -100, 50, 60; C1:C3 dates 1, 100, 200; D1 text "x"; E1:E3 -100, empty, 60.
class FinancialFunctionsTest : public ::testing::Test {
protected:
  // The evaluator is given the workbook's address, not a copy, so cells written below are what the
  // formulas read. gtest builds a new fixture for each TEST_F, so one test's cells cannot leak
  // into another.
  FinancialFunctionsTest() : ev(&wb) {
    wb.Num("A1", 100);
    wb.Num("A2", 200);
    wb.Num("B1", -100);
    wb.Num("B2", 50);
    wb.Num("B3", 60);
    // XNPV and XIRR count days from the first date, so only the gaps of 99 and 199 days matter.
    // XNPV at 0.1 over B1:B3 is -100 + 50 / 1.1^(99/365) + 60 / 1.1^(199/365) = 5.6858.
    wb.Num("C1", 1);
    wb.Num("C2", 100);
    wb.Num("C3", 200);
    wb.Str("D1", u"x");
    // E2 is never written, which is the point of this column. IRR over E1:E3 skips the gap and
    // sees -100 then 60 one period later, giving 60 / 100 - 1 = -0.4. Counted as a 0 flow, the gap
    // would push the 60 to the second period and the rate to about -0.225.
    wb.Num("E1", -100);
    wb.Num("E3", 60);
  }

public:
  // Public because RunCases is a free function and reaches the fixture through a reference; the
  // TEST_F bodies, being derived classes, would manage with protected.
  std::string Run(const Build& F) { return RunFormula(ev, F); }
  // Must stay declared before ev: members are built in declaration order and destroyed in reverse,
  // so the workbook outlives the evaluator that points to it.
  FakeWorkbook wb;
  TXLSFormulaEvaluator ev;
};

// Builds an array constant as postfix tokens: the numbers go first, then the array token that
// gathers them. Arr({-100, 50, 60}) emits three numbers and then Array(3, 1). The count is
// narrowed to 16 bits, so a list may hold at most 65535 values.
Build Arr(std::vector<double> V) {
  // The capture has to be by value: the lambda runs after Arr has returned, when its parameter no
  // longer exists.
  return [=](TXLSPtgsBuilder& b) {
    for (double x : V) b.Number(x);
    b.Array(static_cast<std::uint16_t>(V.size()), 1);
  };
}
// For expected values known only to the cent. VDB of the first day is 2400 * 2 / 3650 = 1.31507,
// which rounds to 1.32.
Build Round2(Build B) { return Fn("ROUND", {B, Num(2)}); }
// RATE and XIRR are found by iteration, so their last digits depend on where the search stops.
// Rounding to 12 decimals keeps a case steady when the steps change but the root does not.
Build Round12(Build B) { return Fn("ROUND", {B, Num(12)}); }
// The date comes from the evaluator's own DATE function, so a fault in DATE also shows up in the
// cases that take dates.
Build Date(double Y, double M, double D) { return Fn("DATE", {Num(Y), Num(M), Num(D)}); }

struct Case {
  const char* what;
  Build formula;
  // The exact text Run must return, error names included. Numbers carry up to 15 significant
  // digits without trailing zeros, so 100 / 1.1 + 100 / 1.21 is written 173.553719008264.
  const char* want;
};

// EXPECT_EQ does not stop the loop, so one run reports every failing row, each with its label. The
// rows share the fixture's workbook and evaluator, so none may rely on being evaluated first.
void RunCases(FinancialFunctionsTest& T, const std::vector<Case>& Cases) {
  for (const Case& c : Cases) EXPECT_EQ(T.Run(c.formula), c.want) << c.what;
}

// Money paid out is negative and money received positive. The functions are checked against each
// other on one loan of two payments of 100 at 10 %: PV gives 173.55, and PMT, NPER and RATE lead
// back from it to -100, 2 and 0.1. For period 1, IPMT -17.355 and PPMT -82.645 add up to the
// payment of -100.
TEST_F(FinancialFunctionsTest, Annuities) {
  // Given to full double precision because the inverse cases expect the round results "-100" and
  // "2"; with 173.55 in its place they would print a tail of digits.
  const double pv2 = 173.55371900826447;  // 100 / 1.1 + 100 / 1.21
  // Rate 0 has its own rows because the general annuity formula divides by the rate; there the
  // result is a plain sum, 3 * 100 = 300 for PV. Payments at the start earn one period more: FV
  // goes from 210 to 210 * 1.1 = 231.
  const std::vector<Case> cases = {
      {"PV", Fn("PV", {Num(0.1), Num(2), Num(-100)}), "173.553719008264"},
      {"PV keeps a fractional period count", Fn("PV", {Num(0.1), Num(2.9), Num(-100)}), "241.490170716088"},
      {"PV at rate 0", Fn("PV", {Num(0), Num(3), Num(-100)}), "300"},
      {"PV with payments at the start", Fn("PV", {Num(0.1), Num(2), Num(-100), Num(0), Num(1)}), "190.909090909091"},
      {"PV with a future value", Fn("PV", {Num(0.1), Num(1), Num(0), Num(-110)}), "100"},
      {"PV at rate -1 divides by (1 + rate)^nper = 0", Fn("PV", {Num(-1), Num(2), Num(1)}), "#DIV/0!"},
      {"FV at rate -1 keeps only the last payment", Fn("FV", {Num(-1), Num(2), Num(-100)}), "100"},
      {"FV below rate -1 over a fraction of a period", Fn("FV", {Num(-2), Num(2.5), Num(-100)}), "#NUM!"},
      {"PV with two arguments", Fn("PV", {Num(0.1), Num(2)}), "#VALUE!"},
      {"PV reports the leftmost error", Fn("PV", {Str(u"x"), Fn("NA", {}), Num(1)}), "#VALUE!"},
      {"FV", Fn("FV", {Num(0.1), Num(2), Num(-100)}), "210"},
      {"FV at the start", Fn("FV", {Num(0.1), Num(2), Num(-100), Num(0), Num(1)}), "231"},
      {"FV at rate 0", Fn("FV", {Num(0), Num(3), Num(-1)}), "3"},
      {"FV with a tiny rate stays exact", Fn("FV", {Num(1e-12), Num(12), Num(-100)}), "1200.0000000066"},
      {"FV whose two terms nearly cancel takes one growth for both, as the desktop program caches",
       Fn("FV", {Num(0.1), Num(360), Num(-100), Num(1000)}), "-1152"},
      {"FV with payments at the start takes their factor last, as the desktop program caches",
       Fn("FV", {Num(2.95), Num(13), Num(13000), Num(-17406.78521481564), Num(1)}), "333891.230102539"},
      {"FV overflow", Fn("FV", {Num(10), Num(1000), Num(-1)}), "#NUM!"},
      {"PMT", Fn("PMT", {Num(0.1), Num(2), Num(pv2)}), "-100"},
      {"PMT at rate 0", Fn("PMT", {Num(0), Num(4), Num(100)}), "-25"},
      {"PMT of no periods", Fn("PMT", {Num(0.1), Num(0), Num(100)}), "#NUM!"},
      {"NPER", Fn("NPER", {Num(0.1), Num(-100), Num(pv2)}), "2"},
      {"NPER takes the payment as given", Fn("NPER", {Num(0.1), Num(-100.5), Num(173.55)}), "1.98899693976499"},
      {"NPER at rate 0", Fn("NPER", {Num(0), Num(-25), Num(100)}), "4"},
      {"NPER at rate 0 without payment", Fn("NPER", {Num(0), Num(0), Num(100)}), "#DIV/0!"},
      {"NPER that never repays", Fn("NPER", {Num(0.1), Num(-5), Num(100)}), "#NUM!"},
      {"RATE", Round12(Fn("RATE", {Num(10), Num(-100), Num(800)})), "0.042774978035"},
      {"RATE of the PV case", Round12(Fn("RATE", {Num(2), Num(-100), Num(pv2)})), "0.1"},
      // Newton's step from 0.1 runs towards -100 %; the root lies far above the guess.
      {"RATE with payments at the start and a root far above the guess",
       Round12(Fn("RATE", {Num(10), Num(-100), Num(173.55), Num(0), Num(1)})), "1.359018360616"},
      {"RATE with a negative result", Round12(Fn("RATE", {Num(3), Num(-30), Num(100)})), "-0.050885441373"},
      {"RATE that has no solution", Fn("RATE", {Num(10), Num(100), Num(800)}), "#NUM!"},
      {"RATE of no periods", Fn("RATE", {Num(0), Num(-1), Num(1)}), "#NUM!"},
      {"IPMT first period", Fn("IPMT", {Num(0.1), Num(1), Num(2), Num(pv2)}), "-17.3553719008264"},
      {"IPMT second period", Fn("IPMT", {Num(0.1), Num(2), Num(2), Num(pv2)}), "-9.09090909090909"},
      {"IPMT first period at the start", Fn("IPMT", {Num(0.1), Num(1), Num(2), Num(pv2), Num(0), Num(1)}), "0"},
      {"IPMT second period at the start", Fn("IPMT", {Num(0.1), Num(2), Num(3), Num(1000), Num(0), Num(1)}),
       "-63.4441087613293"},
      {"IPMT period 0", Fn("IPMT", {Num(0.1), Num(0), Num(2), Num(100)}), "#NUM!"},
      {"IPMT past the last period", Fn("IPMT", {Num(0.1), Num(3), Num(2), Num(100)}), "#NUM!"},
      {"PPMT", Fn("PPMT", {Num(0.1), Num(1), Num(2), Num(pv2)}), "-82.6446280991736"},
      {"PPMT with three arguments", Fn("PPMT", {Num(0.1), Num(1), Num(2)}), "#VALUE!"},
      {"ISPMT", Fn("ISPMT", {Num(0.1), Num(1), Num(3), Num(100)}), "-6.66666666666667"},
      {"ISPMT of no periods", Fn("ISPMT", {Num(0.1), Num(1), Num(0), Num(100)}), "#DIV/0!"},
  };
  RunCases(*this, cases);
}

// NPV discounts even its first value by one period: 100 / 1.1 + 200 / 1.21 = 256.198. MIRR carries
// receipts forward to the last period and payments back to the first: for -100, 50, 60 at 0.1 that
// is 50 * 1.1 + 60 = 115 against 100, and the square root of 1.15 less 1 is 0.07238.
TEST_F(FinancialFunctionsTest, CashFlows) {
  // Text in a referenced cell takes up no period, so NPV over D1 and then 110 is 110 / 1.1 = 100,
  // while the same text typed as an argument is an error. In the MIRR rows with finance rate -2
  // the factor is 1 - 2 = -1: payments -10 and -20 become -10 + 20 = 10, which leaves no real
  // root.
  const std::vector<Case> cases = {
      {"NPV of separate values", Fn("NPV", {Num(0.1), Num(100), Num(100)}), "173.553719008264"},
      {"NPV of a range in reading order", Fn("NPV", {Num(0.1), Ref("A1", "A2")}), "256.198347107438"},
      {"NPV of a range then a value", Fn("NPV", {Num(0.1), Ref("A1", "A2"), Num(100)}), "331.329827197596"},
      {"NPV skips text in a range", Fn("NPV", {Num(0.1), Ref("D1"), Num(110)}), "100"},
      {"NPV of text typed in", Fn("NPV", {Num(0.1), Str(u"x")}), "#VALUE!"},
      {"NPV of a number typed as text", Fn("NPV", {Num(0.1), Str(u"110")}), "100"},
      {"NPV at rate -1", Fn("NPV", {Num(-1), Num(1)}), "#DIV/0!"},
      {"NPV reports the leftmost error", Fn("NPV", {Fn("NA", {}), Op(ptgDiv, Num(1), Num(0))}), "#N/A"},
      {"IRR", Fn("IRR", {Ref("B1", "B3")}), "0.0639410298049853"},
      {"IRR of an array", Fn("IRR", {Arr({-100, 50, 60})}), "0.0639410298049853"},
      {"IRR passes over an empty cell", Fn("IRR", {Ref("E1", "E3")}), "-0.4"},
      {"IRR with a guess", Fn("IRR", {Arr({-100, 50, 60}), Num(-0.5)}), "0.0639410298049853"},
      {"IRR of one sign", Fn("IRR", {Arr({100, 50})}), "#NUM!"},
      {"IRR of one value", Fn("IRR", {Num(-1)}), "#NUM!"},
      {"IRR guess -1", Fn("IRR", {Ref("B1", "B3"), Num(-1)}), "#NUM!"},
      {"IRR that finds no rate", Fn("IRR", {Arr({-1, 1e300, -1e300, 1e300})}), "#NUM!"},
      {"XNPV", Fn("XNPV", {Num(0.1), Arr({-100, 50}), Arr({1, 100})}), "-51.2759985703337"},
      {"XNPV over ranges", Fn("XNPV", {Num(0.1), Ref("B1", "B3"), Ref("C1", "C3")}), "5.68580497367078"},
      {"XNPV date before the first", Fn("XNPV", {Num(0.1), Arr({-100, 50}), Arr({100, 1})}), "#NUM!"},
      {"XNPV counts differ", Fn("XNPV", {Num(0.1), Arr({-100, 50}), Arr({1, 2, 3})}), "#NUM!"},
      {"XNPV with text among the dates", Fn("XNPV", {Num(0.1), Ref("B1", "B1"), Ref("D1")}), "#VALUE!"},
      {"XIRR", Round12(Fn("XIRR", {Ref("B1", "B3"), Ref("C1", "C3")})), "0.25572765985"},
      {"XIRR one value", Fn("XIRR", {Num(-100), Num(1)}), "#NUM!"},
      {"XIRR of one sign", Fn("XIRR", {Arr({100, 50}), Arr({1, 2})}), "#NUM!"},
      {"MIRR", Fn("MIRR", {Ref("B1", "B3"), Num(0.1), Num(0.1)}), "0.0723805294763609"},
      {"MIRR different rates", Fn("MIRR", {Arr({-120, 39, 30, 21, 37, 46}), Num(0.1), Num(0.12)}), "0.126094130365905"},
      {"MIRR without a payment", Fn("MIRR", {Arr({100, 50}), Num(0.1), Num(0.1)}), "#DIV/0!"},
      // Nothing earned back: the whole outlay is lost, a rate of -1.
      {"MIRR of payments only", Fn("MIRR", {Arr({-10000, -3400, -6500, -1000}), Num(0.07), Num(0.01)}), "-1"},
      {"MIRR of one payment", Fn("MIRR", {Arr({-100}), Num(0.1), Num(0.1)}), "#DIV/0!"},
      // A finance rate below -1 discounts by a negative factor, as the formula is written; where the
      // payments so discounted sum to 0 or above, the root has no real value.
      {"MIRR finance rate -2", Fn("MIRR", {Arr({-55, 10, 5, 5, 5, 5}), Num(-2), Num(2)}), "0.789747386298275"},
      {"MIRR finance rate -12", Fn("MIRR", {Arr({-50, 25, 30}), Num(-12), Num(-0.4)}), "-0.0513167019494862"},
      {"MIRR finance rate -3, two payments", Fn("MIRR", {Arr({-100, 50, -60, 80}), Num(-3), Num(0.1)}),
       "0.0690372247538631"},
      {"MIRR payments discounted above 0", Fn("MIRR", {Arr({-10, -20, 5}), Num(-2), Num(0.1)}), "#NUM!"},
      {"MIRR payments discounted to 0", Fn("MIRR", {Arr({-10, -10, 5}), Num(-2), Num(0.1)}), "#NUM!"},
      // A reinvestment rate of -1 or below stays #NUM!: no cache decides it.
      {"MIRR reinvestment rate -1.5", Fn("MIRR", {Arr({-100, 50, 60}), Num(0.1), Num(-1.5)}), "#NUM!"},
  };
  RunCases(*this, cases);
}

// DB rounds its rate to three decimals before using it: 1 - (100 / 1000)^(1/5) = 0.36904 becomes
// 0.369, so the periods give 369 and then 631 * 0.369 = 232.839. A first year of 7 months leaves 5
// for one period after the life, which is why period 7 of a life of 6 is valid there.
TEST_F(FinancialFunctionsTest, Depreciation) {
  // DDB stops at the salvage: by period 10 the book value is 2400 * 0.8^9 = 322.12, so only 22.12
  // is left to take. VDB moves to straight line once that is larger: with factor 1 the value after
  // two years is 1944, and 1944 * 0.1 = 194.4 is less than (1944 - 300) / 8 = 205.5. The no-switch
  // argument keeps 194.4.
  const std::vector<Case> cases = {
      {"DB first period", Fn("DB", {Num(1000), Num(100), Num(5), Num(1)}), "369"},
      {"DB second period", Fn("DB", {Num(1000), Num(100), Num(5), Num(2)}), "232.839"},
      {"DB first year of 7 months", Fn("DB", {Num(1000000), Num(100000), Num(6), Num(1), Num(7)}), "186083.333333333"},
      {"DB the partial year after the life", Fn("DB", {Num(1000000), Num(100000), Num(6), Num(7), Num(7)}),
       "15845.0984738481"},
      {"DB salvage 0 depreciates everything at once", Fn("DB", {Num(1000), Num(0), Num(5), Num(1)}), "1000"},
      {"DB past the life", Fn("DB", {Num(1000), Num(100), Num(5), Num(6)}), "#NUM!"},
      {"DB month 13", Fn("DB", {Num(1000), Num(100), Num(5), Num(1), Num(13)}), "#NUM!"},
      {"DB negative cost", Fn("DB", {Num(-1000), Num(100), Num(5), Num(1)}), "#NUM!"},
      {"DB of a huge period count stays quick", Fn("DB", {Num(1000), Num(100), Num(1e300), Num(1e300)}), "#NUM!"},
      {"DB early period of a huge life", Fn("DB", {Num(1000), Num(100), Num(1e300), Num(1)}), "0"},
      {"DDB short life first period", Fn("DDB", {Num(1000), Num(100), Num(2), Num(1)}), "900"},
      {"DDB short life second period", Fn("DDB", {Num(1000), Num(100), Num(2), Num(2)}), "0"},
      {"DDB", Fn("DDB", {Num(2400), Num(300), Num(10), Num(2)}), "384"},
      {"DDB with a factor", Fn("DDB", {Num(2400), Num(300), Num(10), Num(2), Num(1.5)}), "306"},
      {"DDB not below the salvage", Fn("DDB", {Num(2400), Num(300), Num(10), Num(10)}), "22.1225472000002"},
      {"DDB past the life", Fn("DDB", {Num(1000), Num(100), Num(5), Num(6)}), "#NUM!"},
      {"SLN", Fn("SLN", {Num(1000), Num(100), Num(5)}), "180"},
      {"SLN of no life", Fn("SLN", {Num(1), Num(1), Num(0)}), "#DIV/0!"},
      {"SYD", Fn("SYD", {Num(1000), Num(100), Num(5), Num(1)}), "300"},
      {"SYD last year", Fn("SYD", {Num(1000), Num(100), Num(5), Num(5)}), "60"},
      {"SYD past the life", Fn("SYD", {Num(1000), Num(100), Num(5), Num(6)}), "#NUM!"},
      {"VDB first day", Round2(Fn("VDB", {Num(2400), Num(300), Num(3650), Num(0), Num(1)})), "1.32"},
      {"VDB first month", Round2(Fn("VDB", {Num(2400), Num(300), Num(120), Num(0), Num(1)})), "40"},
      {"VDB first year", Fn("VDB", {Num(2400), Num(300), Num(10), Num(0), Num(1)}), "480"},
      {"VDB months 6 to 18", Round2(Fn("VDB", {Num(2400), Num(300), Num(120), Num(6), Num(18)})), "396.31"},
      {"VDB with a factor", Round2(Fn("VDB", {Num(2400), Num(300), Num(120), Num(6), Num(18), Num(1.5)})), "311.81"},
      {"VDB fraction of a year", Round2(Fn("VDB", {Num(2400), Num(300), Num(10), Num(0), Num(0.875), Num(1.5)})),
       "315"},
      {"VDB switches to straight line", Round2(Fn("VDB", {Num(2400), Num(300), Num(10), Num(0), Num(10)})), "2100"},
      {"VDB switches once straight line is larger",
       Round2(Fn("VDB", {Num(2400), Num(300), Num(10), Num(2), Num(3), Num(1)})), "205.5"},
      {"VDB without switching", Round2(Fn("VDB", {Num(2400), Num(300), Num(10), Num(2), Num(3), Num(1), Bool(true)})),
       "194.4"},
      {"VDB end before start", Fn("VDB", {Num(2400), Num(300), Num(10), Num(3), Num(2)}), "#NUM!"},
      {"VDB end past the life", Fn("VDB", {Num(2400), Num(300), Num(10), Num(0), Num(11)}), "#NUM!"},
      {"VDB with four arguments", Fn("VDB", {Num(2400), Num(300), Num(10), Num(0)}), "#VALUE!"},
  };
  RunCases(*this, cases);
}

// The basis decides both the day count and the year. From 1 March to 1 May, 30/360 counts 60 days,
// 1000 * 0.1 * 60 / 360 = 16.667, and actual/365 counts 61, 100 * 61 / 365 = 16.712.
TEST_F(FinancialFunctionsTest, AccruedInterest) {
  // Settlement lies between issue and the first interest date. The last case swaps issue and
  // settlement to break that order.
  const Build issue = Date(2008, 3, 1), first = Date(2008, 8, 31), settle = Date(2008, 5, 1);
  // The row with four arguments must equal the first, which pins the default par to 1000 and the
  // default basis to 0.
  const std::vector<Case> cases = {
      {"ACCRINT 30/360", Fn("ACCRINT", {issue, first, settle, Num(0.1), Num(1000), Num(2), Num(0)}),
       "16.6666666666667"},
      {"ACCRINT default par, frequency and basis", Fn("ACCRINT", {issue, first, settle, Num(0.1)}), "16.6666666666667"},
      {"ACCRINT actual/365", Fn("ACCRINT", {issue, first, settle, Num(0.1), Num(1000), Num(2), Num(3)}),
       "16.7123287671233"},
      {"ACCRINT frequency 3", Fn("ACCRINT", {issue, first, settle, Num(0.1), Num(1000), Num(3)}), "#NUM!"},
      {"ACCRINT basis 5", Fn("ACCRINT", {issue, first, settle, Num(0.1), Num(1000), Num(2), Num(5)}), "#NUM!"},
      {"ACCRINT rate 0", Fn("ACCRINT", {issue, first, settle, Num(0), Num(1000), Num(2)}), "#NUM!"},
      {"ACCRINT settlement not after issue", Fn("ACCRINT", {settle, first, issue, Num(0.1)}), "#NUM!"},
  };
  RunCases(*this, cases);
}

}  // namespace
}  // namespace formula

namespace formula {
namespace {

// Every function of the mathematical, financial and date-time families, called with random hostile
// arguments (huge, tiny, negative, text, errors, missing, whole-sheet ranges, arrays) at every accepted
// argument count, returns a value and raises nothing.
TEST(FunctionFamiliesHostileTest, ArgumentsNeverRaise) {
  FakeWorkbook wb(1);
  wb.Num("A1", 1);
  wb.Num("B2", -5);
  wb.Str("C3", u"x");
  // Puts an error inside several of the pool's ranges, so functions also meet errors while walking
  // cells, not just as direct arguments.
  wb.Err("A2", errNum);
  // The last cell of the grid, so that A1:XFD1048576 has content at both ends. Code that visited
  // each position of that range would face 16384 * 1048576, some 17 billion cells.
  wb.Num("XFD1048576", 7);
  TXLSFormulaEvaluator ev(&wb);
  // clang-format off
  const std::vector<Build> pool = {
      Num(0), Num(-1), Num(1), Num(0.5), Num(2), Num(1e308), Num(-1e308), Num(1e-308), Num(2958465), Num(2958466),
      Num(43831), Num(2147483648.0), Num(-2147483649.0), Num(1e15), Num(-0.999999999), Num(171), Num(12),
      Str(u""), Str(u"x"), Str(u"1/2/2020"), Str(u"12:30"), Bool(true), Err(errNA), Missing(), Ref("A1"),
      Ref("C3"), Ref("A1", "C3"), Ref("A1", "A1048576"), Ref("A1", "XFD1048576"), Ref("A2", "B2"),
      Arr({-100, 50, 60}), Arr({1e300, -1e300}), Arr({0})};
  // A name added here is tested with no other change, as its argument counts are looked up below.
  // It does shift the random arguments of the names after it.
  const char* const names[] = {
      "CEILING", "CEILING.PRECISE", "ISO.CEILING", "FLOOR", "FLOOR.PRECISE", "ROUNDUP", "ROUNDDOWN", "TRUNC", "ODD",
      "EVEN", "QUOTIENT", "POWER", "DEGREES", "RADIANS", "FACT", "COMBIN", "PERMUT", "ROMAN", "MDETERM", "MINVERSE",
      "MMULT", "TRANSPOSE", "MOD", "INT", "SQRT", "LOG", "ATAN2", "ACOSH", "COSH", "EXP",
      "PV", "FV", "PMT", "NPER", "RATE", "IPMT", "PPMT", "ISPMT", "NPV", "XNPV", "IRR", "XIRR", "MIRR", "DB", "DDB",
      "SLN", "SYD", "VDB", "ACCRINT",
      "DATE", "TIME", "DAY", "MONTH", "YEAR", "HOUR", "MINUTE", "SECOND", "WEEKDAY", "DAYS360", "EOMONTH", "YEARFRAC",
      "WORKDAY", "NETWORKDAYS"};
  // clang-format on
  unsigned seed = 12345;
  // A linear congruential generator with a fixed start, so every run draws the same arguments and
  // a failure can be repeated. Unsigned arithmetic wraps by definition, and the shift drops the
  // low bits, which repeat soonest. With 32-bit unsigned, the first step makes seed 3554416254;
  // shifted that is 13884438, and modulo the 33 pool entries it picks index 18, the text "x".
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (const char* name : names) {
    const int id = XLSFuncNames().FindName(std::u16string(name, name + std::char_traits<char>::length(name)));
    // ASSERT rather than EXPECT: an unknown name must end the test before its negative id reaches
    // GetArgRange.
    ASSERT_GE(id, 0) << name;
    int minArgs = 0, maxArgs = 0;
    XLSFuncNames().GetArgRange(id, minArgs, maxArgs);
    // Functions that accept long argument lists are tried with at most four arguments beyond their
    // minimum, which bounds the work to 5 counts * 60 trials = 300 formulas a name.
    const int top = std::min(maxArgs, minArgs + 4);
    for (int count = minArgs; count <= top; ++count)
      for (int trial = 0; trial < 60; ++trial) {
        std::vector<Build> args;
        // Drawn with replacement, so one formula may hold the same hostile value several times.
        for (int i = 0; i < count; ++i) args.push_back(pool[next(static_cast<unsigned>(pool.size()))]);
        TXLSPtgsBuilder b;
        Fn(name, args)(b);
        TXLSFormulaValue v;
        // A throw is recorded as a failure and the loop goes on. The message names only the
        // function and the argument count; the arguments themselves come from replaying the fixed
        // sequence.
        EXPECT_NO_THROW(ev.Evaluate(b.Bytes().data(), b.Size(), 0, 7, 9, v)) << name << " with " << count;
        // Error values, texts and booleans are acceptable answers here; only a numeric result is
        // looked at further.
        if (v.ValueType == fvtFloat) {
          // Overflow has to surface as an error value: 1e308 raised to the power 2 exceeds a
          // double, and the resulting infinity, or a NaN, must not reach a cell as a number.
          EXPECT_TRUE(std::isfinite(v.Number)) << name;
        }
      }
  }
}

}  // namespace
}  // namespace formula
