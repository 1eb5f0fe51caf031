// The financial and date-time functions compared with HyperFormula (and ACCRINT with formulajs) under
// node, over generated arguments. Skips when tests/hyperformula has no node_modules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/testing/require_tool.h"
#include "formula/functions/date_time_calendar.h"
#include "formula/tests/eval_oracle_harness.h"
#include "formula/tests/evaluator_test_util.h"

namespace formula {
namespace {

using namespace formula::testing;
namespace fs = std::filesystem;

// Differences kept on purpose: formulas whose text starts with Prefix and ends with Suffix are not
// compared; each line gives its reason.
const AllowedFormula kAllowed[] = {
    {"WORKDAY(1,-", ")",
     "a working day before 30 December 1899 is outside the calendar: #NUM!; the oracle gives a negative serial"},
    {"WORKDAY(2,-", ")", "as above"},
    {"DATE(10000,", ")",
     "a year above 9999 is #NUM! in spreadsheet applications, whatever the months; the oracle lets negative months bring it back"},
    {"DATE(-1,", ")", "a negative year is #NUM! in spreadsheet applications; the oracle counts it from 1900"},
    {"DATE(1900,2,", ")",
     "days counted from February 1900 past its end count the desktop program's 29 February 1900 (DATE(1900,2,31) "
     "is 62, the 2nd of March, as it caches DATE(1900,1,22222) as 22222); the oracle's February has 28 days"},
    {"DATE(0,2,", ")", "as above (year 0 is 1900)"},
    {"PV(1.0000000000000001e-09,", ")",
     "the oracle loses about eight digits to cancellation in ((1 + r)^n - 1) / r at tiny rates (FV(1e-9, 1, -100) is exactly 100); the engine computes it without cancellation"},
    {"FV(1.0000000000000001e-09,", ")", "as above"},
    {"PMT(1.0000000000000001e-09,", ")", "as above"},
    {"FV(0.10000000000000001,360,-100,1000,", ")",
     "pv (1 + r)^n and the payments' growth cancel to 15 digits: both sides keep only noise of a 1e17 amount (the value is -1000)"},
    {"DB(", ",6.5,", "a fractional life is accepted by spreadsheet applications; the oracle refuses it"},
    {"DDB(", ",6.5,", "as above"},
    {"HOUR(0.99999998999999995)", "",
     "a time a hair before midnight stays in its day, as DAY and TEXT see it and as LibreOffice gives it "
     "(23); the oracle rounds to whole seconds into the next day (0)"},
    {"MINUTE(0.99999998999999995)", "", "as above (59 against 0)"},
};

// Runs generated formulas through both the engine and a node oracle, and compares the results. The
// small builders below make two forms of one formula: text for the oracle and tokens for the
// engine. The tests collect these as items, and Compare sends the whole batch to node once, then
// evaluates the engine's side item by item. This check matches the oracle text against kAllowed,
// so an entry there must spell numbers as NumText prints them, such as 0.99999998999999995 for
// 0.99999999.
bool IsAllowed(const std::string& Text) { return IsAllowedFormula(kAllowed, Text); }

// Both members must describe the same formula, since text goes to the oracle and build to the
// engine; if they differ, the comparison means nothing.
struct Expr {
  std::string text;
  Build build;
};
Expr N(double V) { return {NumText(V), Num(V)}; }
Expr B(bool V) { return {V ? "TRUE()" : "FALSE()", Bool(V)}; }
// The cells named must hold the same values in the FakeWorkbook and in the sheet JSON given to
// Compare, as each side reads its own copy.
Expr R(const char* From, const char* To) { return {std::string(From) + ":" + To, Ref(From, To)}; }
Expr A(const std::vector<double>& V) {
  std::string text = "{";
  for (std::size_t i = 0; i < V.size(); ++i) text += (i ? "," : "") + NumText(V[i]);
  // V is captured by value because the builder runs later, in Compare, when the caller's vector
  // may be gone. The numbers are pushed first and Array then gathers them into one row, matching
  // the commas in the text.
  return {text + "}", [V](TXLSPtgsBuilder& b) {
            for (double x : V) b.Number(x);
            b.Array(static_cast<std::uint16_t>(V.size()), 1);
          }};
}
// Joins the argument texts with commas and hands their builders to Fn in the same order, so
// F("DAY", {N(1)}) gives the text DAY(1) and the tokens of that call.
Expr F(const char* Name, const std::vector<Expr>& Args) {
  std::string text = std::string(Name) + "(";
  std::vector<Build> builds;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    text += (i ? "," : "") + Args[i].text;
    builds.push_back(Args[i].build);
  }
  return {text + ")", Fn(Name, builds)};
}
double Serial(int Y, int M, int D) { return functions::SerialOf(Y, M, D); }

// Numbers are printed by NumText at full precision, so that the tolerance in Compare decides and
// not the rounding of a display text. Other kinds of value use the common description.
std::string Exact(const TXLSFormulaValue& V) {
  if (V.ValueType != fvtFloat) return Describe(V);
  return NumText(V.Number);
}

// One oracle item: a formula for HyperFormula or a formulajs call, with the engine's formula.
struct Item {
  Expr expr;
  std::string oracle;  // JSON: "=..." or {"fjs":...}
  double tolerance;
  const char* skip = nullptr;  // the reason this item is not compared
  // Where the oracle's answer does not solve the item's equation (RATE, whose oracle gives up where
  // Newton's step from the guess runs away from a root, or reports -1): whether a value solves it.
  std::function<bool(double)> solves = nullptr;
};

// Whether the value stands for a number that solves the item's equation.
bool Solves(const Item& I, const std::string& Value) {
  // The whole text must be a number: an error such as #NUM! stops strtod at its first character.
  // An empty text would pass the end test, hence the separate check. An item without an equation
  // gives false.
  char* end = nullptr;
  const double v = std::strtod(Value.c_str(), &end);
  return I.solves && end && *end == 0 && !Value.empty() && I.solves(v);
}

// Results are matched to items by position, so skipped and allowed items are still sent to the
// oracle and passed over afterwards. The ASSERT lines leave this function, not the calling test.
void Compare(const std::vector<Item>& Items, FakeWorkbook& Wb, const std::string& Sheet) {
  const fs::path dir = fs::path(THC_FORMULA_SOURCE_DIR) / "tests" / "hyperformula";
  std::string json = "{\"sheet\":" + Sheet + ",\"formulas\":[";
  for (std::size_t i = 0; i < Items.size(); ++i) json += (i ? "," : "") + Items[i].oracle;
  json += "]}";
  std::string out;
  const bool ran = RunNodeOracle(dir / "finance_dates_oracle.js", json, out);
  ASSERT_TRUE(ran) << out;
  const std::vector<std::string> want = ParseResults(out, 17);
  // A missing or extra result would shift the later ones onto the wrong formulas, so the counts
  // must agree before anything is compared.
  ASSERT_EQ(want.size(), Items.size()) << out;
  TXLSFormulaEvaluator ev(&Wb);
  int compared = 0;
  for (std::size_t i = 0; i < Items.size(); ++i) {
    if (Items[i].skip || IsAllowed(Items[i].expr.text)) continue;
    TXLSPtgsBuilder b;
    Items[i].expr.build(b);
    TXLSFormulaValue v;
    // The position includes i, which gives each formula its own place, outside the few cells of
    // column A that the ranges read.
    ev.Evaluate(b.Bytes().data(), b.Size(), 0, 25, static_cast<int>(i), v);
    const std::string got = Exact(v);
    // When the oracle's answer misses the equation, the engine's must meet it, so an error on both
    // sides still fails. An item with solves therefore needs arguments for which a root exists.
    // When the oracle's answer does fit, the normal comparison below applies.
    if (Items[i].solves && !Solves(Items[i], want[i])) {
      EXPECT_TRUE(Solves(Items[i], got)) << "=" << Items[i].expr.text << ": engine " << got << ", oracle " << want[i];
      ++compared;
      continue;
    }
    EXPECT_TRUE(SameResult(got, want[i], Items[i].tolerance))
        << "=" << Items[i].expr.text << ": engine " << got << ", oracle " << want[i];
    ++compared;
  }
  // Keeps the exclusions from emptying the test: of 9 items at least 5 must be compared, and an
  // empty list fails.
  EXPECT_GT(compared, static_cast<int>(Items.size()) / 2);
}

// Looks for both packages first and for node only if they are present.
bool OracleMissing() {
  const fs::path dir = fs::path(THC_FORMULA_SOURCE_DIR) / "tests" / "hyperformula";
  return !fs::exists(dir / "node_modules" / "hyperformula") || !fs::exists(dir / "node_modules" / "@formulajs") ||
         !core::testing::HaveTool("node");
}

// The text goes into the JSON string without escaping, so it must contain no quote or backslash;
// the builders above produce neither.
Item HF(Expr E, double Tolerance = 1e-12) { return {E, "\"=" + E.text + "\"", Tolerance}; }

TEST(FinanceDatesOracleTest, DateAndTimeFunctions) {
  REQUIRE_PEER(!OracleMissing(),
               "nodejs and "
               "hyperformula, @formulajs (npm ci --prefix formula/tests/hyperformula)");
  // A1:A3 holidays: Monday 6 January 2020, Wednesday 1 January 2020, Saturday 4 January 2020.
  FakeWorkbook wb(1);
  // The list is unsorted and includes a Saturday, which must not be taken off twice. From 30
  // December 2019 to 31 January 2020 there are 25 weekdays; the Monday and the Wednesday leave
  // NETWORKDAYS at 23.
  const double hol[] = {Serial(2020, 1, 6), Serial(2020, 1, 1), Serial(2020, 1, 4)};
  std::string sheet = "[";
  for (int r = 0; r < 3; ++r) {
    // Each value is a row of its own, so that the oracle sees a column, A1:A3, as the engine does.
    sheet += std::string(r ? "," : "") + "[{\"n\":" + NumText(hol[r]) + "}]";
    wb.Sheet().WriteFloat(0, r, 0, hol[r]);
  }
  sheet += "]";
  // WriteFloat on the store bypasses the helpers that keep the used area current, so it is
  // calculated here once.
  wb.Sheet().CalcDimension();

  std::vector<Item> items;
  // Months and days outside their usual ranges test the carry into neighbouring months and years.
  // The items for years 10000 and -1 are all dropped by kAllowed.
  for (double y : {0.0, 99.0, 1899.0, 1900.0, 1904.0, 1999.0, 2000.0, 2020.0, 9999.0, 10000.0, -1.0, 2020.7})
    for (double m : {-13.0, -1.0, 0.0, 1.0, 2.0, 12.0, 13.0, 25.0})
      for (double d : {-31.0, 0.0, 1.0, 29.0, 31.0, 60.0}) items.push_back(HF(F("DATE", {N(y), N(m), N(d)})));
  // Parts beyond their range carry over: TIME(1,90,3600) is 1 h + 1.5 h + 1 h, or 3.5 / 24 of a
  // day.
  for (double h : {0.0, 1.0, 23.0, 24.0, 25.0, -1.0, 1.5})
    for (double m : {0.0, -1.0, 59.0, 60.0, 90.0, -61.0})
      for (double s : {0.0, 30.0, 59.0, 61.0, -30.0, 3600.0}) items.push_back(HF(F("TIME", {N(h), N(m), N(s)})));
  // The serials sit at edges: the end of February 1900 (59 to 61), the turn to 1901 (366, 367), 29
  // February 2020 (43890), the last day of 9999 (2958465) and a negative one.
  const std::vector<double> serials = {0,         1,      2,       59,        60,    61,    366,
                                       367,       3000.5, 36526,   36891.25,  43831, 43890, 43891,
                                       44196.999, 44255,  2958465, 2958465.5, -1};
  for (const char* fn : {"DAY", "MONTH", "YEAR", "WEEKDAY", "HOUR", "MINUTE", "SECOND"})
    for (double s : serials) items.push_back(HF(F(fn, {N(s)})));
  for (double t : {0.25, 0.5, 0.75, 0.999, 1e-6, 43831.123456, 0.0416666666666667, 0.99999999})
    for (const char* fn : {"HOUR", "MINUTE", "SECOND"}) items.push_back(HF(F(fn, {N(t)})));
  // Types 0, 4 and 18 name no numbering of the week and test the refusal. The serials include a
  // Saturday (43834) and a Sunday (43835), where the numberings wrap: the Sunday is 1 under type 1
  // and 7 under type 2.
  for (double type : {1.0, 2.0, 3.0, 11.0, 12.0, 13.0, 14.0, 15.0, 16.0, 17.0, 0.0, 4.0, 18.0})
    for (double s : {43831.0, 43834.0, 43835.0, 1.0}) items.push_back(HF(F("WEEKDAY", {N(s), N(type)})));
  // Month ends and leap days are where the day-count rules differ. The loops pair each date with
  // all of them, so equal and reversed pairs are covered too.
  const std::vector<double> dates = {Serial(2020, 1, 15), Serial(2020, 1, 30),  Serial(2020, 1, 31),
                                     Serial(2020, 2, 28), Serial(2020, 2, 29),  Serial(2021, 2, 28),
                                     Serial(2020, 3, 31), Serial(2020, 12, 31), Serial(2021, 3, 1),
                                     Serial(2019, 6, 1),  Serial(2024, 2, 29),  Serial(1999, 12, 31)};
  for (double a : dates)
    for (double b : dates) {
      items.push_back(HF(F("DAYS360", {N(a), N(b)})));
      items.push_back(HF(F("DAYS360", {N(a), N(b), B(true)})));
      items.push_back(HF(F("YEARFRAC", {N(a), N(b)})));
      // Basis 5 lies just past the defined 0 to 4.
      for (double basis : {0.0, 1.0, 2.0, 3.0, 4.0, 5.0}) items.push_back(HF(F("YEARFRAC", {N(a), N(b), N(basis)})));
      items.push_back(HF(F("NETWORKDAYS", {N(a), N(b)})));
    }
  for (double a : dates)
    for (double m : {-13.0, -1.0, 0.0, 1.0, 11.0, 12.0, 25.0}) items.push_back(HF(F("EOMONTH", {N(a), N(m)})));
  // These two steps leave the calendar, one before its first month and one after December 9999.
  items.push_back(HF(F("EOMONTH", {N(1), N(-1)})));
  items.push_back(HF(F("EOMONTH", {N(2958465), N(1)})));
  // With the holidays, four working days after Wednesday 1 January 2020 are the 2nd, 3rd, 7th and
  // 8th, because the weekend and Monday the 6th are passed over. The count 2.7 tests a fractional
  // number of days.
  for (double s : {Serial(2020, 1, 1), Serial(2020, 1, 3), Serial(2020, 1, 4), Serial(2020, 1, 5), 1.0, 2.0})
    for (double n : {-10.0, -5.0, -1.0, 0.0, 1.0, 4.0, 5.0, 6.0, 25.0, 2.7}) {
      items.push_back(HF(F("WORKDAY", {N(s), N(n)})));
      items.push_back(HF(F("WORKDAY", {N(s), N(n), R("A1", "A3")})));
    }
  // The end date 1 December 2019 comes before all three starts, which tests a reversed span.
  for (double a : {Serial(2019, 12, 30), Serial(2020, 1, 4), Serial(2020, 1, 6)})
    for (double b : {Serial(2020, 1, 1), Serial(2020, 1, 31), Serial(2019, 12, 1)})
      items.push_back(HF(F("NETWORKDAYS", {N(a), N(b), R("A1", "A3")})));
  Compare(items, wb, sheet);
}

TEST(FinanceDatesOracleTest, FinancialFunctions) {
  REQUIRE_PEER(!OracleMissing(),
               "nodejs and "
               "hyperformula, @formulajs (npm ci --prefix formula/tests/hyperformula)");
  // A1:A4 100, 200, text, -300 (a range of cash flows with a text cell).
  FakeWorkbook wb(1);
  // These cells and the JSON below are two copies of the same data and must be changed together.
  wb.Num("A1", 100);
  wb.Num("A2", 200);
  wb.Str("A3", u"x");
  wb.Num("A4", -300);
  const std::string sheet = "[[{\"n\":100}],[{\"n\":200}],[{\"s\":\"x\"}],[{\"n\":-300}]]";
  const double tol = 1e-9;

  std::vector<Item> items;
  // Rate 0 needs its own formula, as the general one divides by the rate, and -1 makes the growth
  // factor zero. The items at 1e-9 are all dropped by kAllowed.
  for (double r : {0.0, 0.05, -0.05, 0.1, 1e-9, -1.0})
    for (double n : {1.0, 2.0, 2.9, 10.0, 360.0})
      for (double x : {-100.0, 100.0})
        for (double y : {0.0, 1000.0})
          for (double t : {0.0, 1.0}) {
            items.push_back(HF(F("PV", {N(r), N(n), N(x), N(y), N(t)}), tol));
            items.push_back(HF(F("FV", {N(r), N(n), N(x), N(y), N(t)}), tol));
            items.push_back(HF(F("PMT", {N(r), N(n), N(x), N(y), N(t)}), tol));
          }
  // Some loans are never repaid: at 5 % a debt of 1000 earns 50 interest a period, more than a
  // payment of 10, so both sides must agree on an error as well as on numbers.
  for (double r : {0.0, 0.05, 0.1, -0.05})
    for (double pmt : {-100.0, -10.0, 100.0})
      for (double pv : {1000.0, -1000.0})
        for (double fv : {0.0, 500.0})
          for (double t : {0.0, 1.0}) items.push_back(HF(F("NPER", {N(r), N(pmt), N(pv), N(fv), N(t)}), tol));
  for (double n : {2.0, 10.0, 36.0})
    for (double pmt : {-100.0, -30.0})
      for (double pv : {800.0, 173.55, 1000.0})
        for (double fv : {0.0, -100.0})
          for (double t : {0.0, 1.0}) {
            // The rate is found by iteration, so its tolerance is looser than tol.
            Item rate = HF(F("RATE", {N(n), N(pmt), N(pv), N(fv), N(t)}), 1e-7);
            // The annuity relation pv (1 + r)^n + pmt (1 + r t) ((1 + r)^n - 1) / r + fv, zero to
            // the rounding of its largest term, at a rate above -100 %.
            rate.solves = [=](double r) {
              // Written as a negated comparison so that a NaN is rejected too. At -1 and below,
              // log1p has no finite value.
              if (!(r > -1 + 1e-9)) return false;
              const double g = std::pow(1 + r, n);
              // expm1 and log1p give (1 + r)^n - 1 without losing digits at small rates, and at r
              // = 0 the quotient is replaced by its limit n. For n = 10, pmt = -100, pv = 1000 and
              // fv = 0, rate 0 gives 1000 - 1000 = 0 and so solves the equation.
              const double payments = pmt * (1 + r * t) * (r == 0 ? n : std::expm1(n * std::log1p(r)) / r);
              const double size = std::max({std::fabs(pv * g), std::fabs(payments), std::fabs(fv), 1.0});
              return std::fabs(pv * g + payments + fv) <= 1e-9 * size;
            };
            items.push_back(rate);
          }
  for (double r : {0.1, 0.05, 0.0})
    for (double per : {1.0, 2.0, 5.0, 10.0})
      for (double n : {5.0, 10.0})
        for (double pv : {1000.0, -500.0})
          for (double t : {0.0, 1.0}) {
            // A period after the last is #NUM! in spreadsheet applications; the oracle extrapolates.
            const char* skip = per > n ? "period past nper" : nullptr;
            items.push_back(HF(F("IPMT", {N(r), N(per), N(n), N(pv), N(100), N(t)}), tol));
            // HF takes no skip reason, so it is set on the item just added, before the next push
            // moves back().
            items.back().skip = skip;
            items.push_back(HF(F("PPMT", {N(r), N(per), N(n), N(pv), N(0), N(t)}), tol));
            items.back().skip = skip;
          }
  // With n = 3 and period 1 the result is 1000 * 0.1 * (1/3 - 1), about -66.67; n = 0 tests the
  // division by zero.
  for (double per : {0.0, 1.0, 3.0})
    for (double n : {3.0, 0.0}) items.push_back(HF(F("ISPMT", {N(0.1), N(per), N(n), N(1000)}), tol));
  // The flows cover both sign orders, zero amounts, a loss ({-10, 1} has the rate -0.9) and {100,
  // 50}, which never changes sign and so has no internal rate.
  const std::vector<std::vector<double>> flows = {{-100, 50, 60},
                                                  {-1000, 300, 400, 500},
                                                  {-70000, 12000, 15000, 18000, 21000, 26000},
                                                  {100, -50, -60},
                                                  {-100, 0, 0, 150},
                                                  {-120, 39, 30, 21, 37, 46},
                                                  {100, 50},
                                                  {-10, 1}};
  for (const auto& v : flows) {
    for (double r : {0.0, 0.1, -0.5}) items.push_back(HF(F("NPV", {N(r), A(v)}), tol));
    items.push_back(HF(F("IRR", {A(v)}), 1e-7));
    items.push_back(HF(F("MIRR", {A(v), N(0.1), N(0.12)}), tol));
    std::vector<double> d;
    // The gaps grow with the square of the index (0, 97, 388, 873 days and so on), so a result
    // that used positions in place of dates would differ.
    for (std::size_t i = 0; i < v.size(); ++i) d.push_back(Serial(2020, 1, 1) + 97.0 * static_cast<double>(i * i));
    items.push_back(HF(F("XNPV", {N(0.09), A(v), A(d)}), tol));
    items.push_back(HF(F("XIRR", {A(v), A(d)}), 1e-7));
  }
  // Text in a range is passed over and takes no period: 100/1.1 + 200/1.21 - 300/1.331, and then
  // the 50 at the fourth power.
  items.push_back(HF(F("NPV", {N(0.1), R("A1", "A4"), N(50)}), tol));
  items.push_back(HF(F("NPV", {N(0.1), N(50), R("A1", "A2")}), tol));
  // The grid includes a salvage equal to or above the cost and periods beyond the life. A first
  // year of 7 months or 1 month shifts DB's later periods.
  for (double cost : {1000.0, 10000.0})
    for (double salvage : {0.0, 100.0, 1000.0})
      for (double life : {1.0, 5.0, 6.5, 10.0})
        for (double period : {1.0, 2.0, 5.0, 6.0, 7.0}) {
          for (double month : {12.0, 7.0, 1.0})
            items.push_back(HF(F("DB", {N(cost), N(salvage), N(life), N(period), N(month)}), tol));
          for (double factor : {2.0, 1.5, 3.0})
            items.push_back(HF(F("DDB", {N(cost), N(salvage), N(life), N(period), N(factor)}), tol));
          items.push_back(HF(F("SYD", {N(cost), N(salvage), N(life), N(period)}), tol));
          items.push_back(HF(F("SLN", {N(cost), N(salvage), N(life)}), tol));
        }
  // ACCRINT from formulajs: dates at positions 0..2.
  for (double issue : {Serial(2008, 3, 1), Serial(2019, 12, 31)})
    for (double settle : {Serial(2008, 5, 1), Serial(2020, 2, 29), Serial(2021, 7, 15)})
      for (double freq : {1.0, 2.0, 4.0, 3.0})
        for (double basis : {0.0, 1.0, 2.0, 3.0, 4.0}) {
          const double first = issue + 30;
          Expr e = F("ACCRINT", {N(issue), N(first), N(settle), N(0.1), N(1000), N(freq), N(basis)});
          // YEARFRAC knows nothing of the frequency or of the order of the dates, and would give a
          // number where ACCRINT must refuse. Frequency 3 and a settlement before the issue
          // therefore stay with formulajs. For basis 4, 1 March to 1 May 2008 is 60/360 of a year,
          // so the interest is 1000 * 0.1 / 6, about 16.67.
          if ((basis == 1 || basis == 4) && freq != 3 && settle > issue) {
            // formulajs's year fraction of these bases ignores the 29 February and 30E/360 rules that
            // HyperFormula's YEARFRAC (compared above) follows: ACCRINT is par * rate * that fraction.
            items.push_back(
                {e, "\"=1000*0.1*YEARFRAC(" + NumText(issue) + "," + NumText(settle) + "," + NumText(basis) + ")\"",
                 tol});
            continue;
          }
          // The argument order must match that of the engine's formula above, with the rate before
          // the par value.
          const std::string call = "{\"fjs\":\"ACCRINT\",\"dates\":[0,1,2],\"args\":[" + NumText(issue) + "," +
                                   NumText(first) + "," + NumText(settle) + ",0.1,1000," + NumText(freq) + "," +
                                   NumText(basis) + "]}";
          items.push_back({e, call, tol});
        }
  Compare(items, wb, sheet);
}

}  // namespace
}  // namespace formula
