// Table tests of the statistics family: descriptive statistics, paired data, fits and tests, the
// probability distributions and the numeric routines they share; and a sweep of hostile arguments
// over every function of the family.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formula/functions/families.h"
#include "formula/functions/numeric_routines.h"
#include "formula/tests/evaluator_test_util.h"

namespace formula {
namespace {

using namespace formula::testing;
using functions::TFitRecord;
using functions::TFitStatus;

// An array constant of Cols x Rows, elements row by row.
Build Arr(int Cols, int Rows, std::vector<double> V) {
  // The values go out one by one and the array token then gathers them, so V must hold Cols times
  // Rows numbers; nothing here checks it. The lambda captures by value because the table row runs
  // it after this function has returned. The order is columns first: Arr(2, 3, ...) is three rows
  // of two.
  return [=](TXLSPtgsBuilder& b) {
    for (double x : V) b.Number(x);
    b.Array(static_cast<std::uint16_t>(Cols), Rows);
  };
}
// The width comes from the list itself, so Row({1, 2, 3}) is an array of three columns and one
// row. It is built as an array, not as three separate arguments.
Build Row(std::vector<double> V) { return Arr(static_cast<int>(V.size()), 1, V); }

// Pushes one argument straight onto the stack, for results that are whole arrays.
using Push = std::function<void(TValueStack&)>;
// V is captured by value because the lambda is kept in a vector and called later by Call.
Push PNum(double V) {
  return [V](TValueStack& S) { S.PushFloat(V); };
}
Push PRow(std::vector<double> V) {
  // Each call of the lambda builds a new array, so one Push can serve more than once. An empty
  // list gives an array of no columns, which the FREQUENCY test uses as a list of no bins.
  return [V](TValueStack& S) {
    auto a = std::make_unique<TXLSArrayItem>(static_cast<int>(V.size()), 1);
    for (std::size_t i = 0; i < V.size(); ++i) a->SetFloat(static_cast<int>(i), 0, V[i]);
    // The array item is handed over with its ownership; the lambda keeps nothing of it.
    S.PushArray(std::move(a));
  };
}
// A Rows x Cols array filled in reading order.
Push PGrid(int Rows, int Cols, std::vector<double> V) {
  // Rows come first here, the reverse of Arr and of the array item's own constructor. Element i
  // lands in column i % Cols and row i / Cols: in PGrid(2, 2, {4, 5, 6, 7}) the 6 has i = 2 and
  // goes to column 0, row 1. Dividing by Rows instead would misplace elements in grids that are
  // not square.
  return [=](TValueStack& S) {
    auto a = std::make_unique<TXLSArrayItem>(Cols, Rows);
    for (std::size_t i = 0; i < V.size(); ++i)
      a->SetFloat(static_cast<int>(i) % Cols, static_cast<int>(i) / Cols, V[i]);
    S.PushArray(std::move(a));
  };
}
// Gives direct calls their flags, such as the one that tells TREND and LINEST whether to fit an
// intercept, or T.DIST whether to accumulate.
Push PBool(bool B) {
  return [B](TValueStack& S) { S.PushBool(B); };
}

// Sheet 0: A1:A5 1..5; B1:B5 2,4,6,8,10; C1:C3 1,"a",3; D1 TRUE; E1 #DIV/0!; F1 "3" (text);
// G1:G5 empty; H1:H3 2,4,7.
class StatisticsTest : public ::testing::Test {
protected:
  // The evaluator gets a pointer to the workbook, so the workbook must be built first and
  // destroyed last; the order in which the two members are declared below takes care of that.
  // GoogleTest makes a new fixture for each test, so cells added by one test are not seen by the
  // next.
  StatisticsTest() : wb(1), ev(&wb) {
    // B is twice A on each row, so the two columns lie exactly on a line of slope 2 through 0.
    // Several expected values rest on that, such as a covariance of 4 and a whole-column
    // SUMPRODUCT of 2 + 8 + 18 + 32 + 50 = 110. Changing a cell here means recomputing them.
    for (int i = 0; i < 5; ++i) {
      const std::string a = "A" + std::to_string(i + 1), b = "B" + std::to_string(i + 1);
      wb.Num(a.c_str(), i + 1);
      wb.Num(b.c_str(), 2 * (i + 1));
    }
    wb.Num("C1", 1);
    wb.Str("C2", u"a");
    wb.Num("C3", 3);
    wb.Bool("D1", true);
    wb.Err("E1", errDiv0);
    wb.Str("F1", u"3");
    wb.Num("H1", 2);
    wb.Num("H2", 4);
    wb.Num("H3", 7);
  }

public:
  // Builds the token bytes of the formula and evaluates them as a calculation would, so argument
  // conversion and error order are covered along with the function itself. The result comes back
  // as text, which lets one table hold numbers and error codes alike.
  std::string Run(const Build& F) {
    TXLSPtgsBuilder b;
    F(b);
    TXLSFormulaValue v;
    try {
      ev.Evaluate(b.Bytes().data(), b.Size(), 0, 25, 0, v);
    } catch (const std::exception& e) {
      // A raised exception becomes a text that matches no expected value. The table row then fails
      // with the exception's message and the rows after it still run.
      return std::string("<raised ") + e.what() + ">";
    }
    return Describe(v);
  }
  // The whole result of a direct call: an array as "a;b|c;d" (rows split by |), else its value.
  std::string Call(const char* Name, const std::vector<Push>& Args) {
    // Skips the formula evaluator and calls the family's dispatcher directly, because a whole
    // array is wanted here and not the single value a cell would show. The name is widened
    // character by character, which is right for plain ASCII names.
    std::u16string n(Name, Name + std::char_traits<char>::length(Name));
    const int id = XLSFuncNames().FindName(n);
    TValueStack& s = ev.Stack();
    // The stack belongs to the evaluator and may hold the remains of an earlier call, so it is
    // reset before the arguments go on. The order is fixed: reset, push the arguments from left to
    // right, announce their count, run.
    s.Reset(false, 0, 25, 0);
    for (const Push& p : Args) p(s);
    s.BeginArgs(static_cast<int>(Args.size()));
    if (!functions::RunStatisticsFunction(s, id, static_cast<int>(Args.size()))) return "<not run>";
    // Top is an index, so 0 means exactly one value. Arguments left behind or a result never
    // pushed show up as a text such as "<stack 2>" or "<stack -1>", and the value below is not
    // read in that case.
    if (s.Top != 0) return "<stack " + std::to_string(s.Top) + ">";
    const TXLSFormulaValue& top = s.TopValue();
    if (top.Kind != fvkArray) return Describe(top);
    std::string out;
    // Elements are read as column, row but written row by row, so the separators carry the shape:
    // "1|3" is a column of two and "1;3" a row of two. Errors inside an array are written as their
    // texts, each in its place.
    for (int r = 0; r < top.Array->RowCount(); ++r) {
      if (r) out += "|";
      for (int c = 0; c < top.Array->ColCount(); ++c) {
        TXLSFormulaValue e;
        top.Array->GetFormulaValue(c, r, e);
        out += (c ? ";" : "") + Describe(e);
      }
    }
    return out;
  }
  // Declared before the evaluator on purpose: members are built in this order and destroyed in
  // reverse, and the evaluator holds a pointer to this one.
  FakeWorkbook wb;
  TXLSFormulaEvaluator ev;
};

// One table row: the text shown on failure, the formula, and the result as Describe writes it.
struct Case {
  const char* what;
  Build formula;
  const char* want;
};

// Equal texts, or numbers within rounding noise (a relative 1e-13).
bool Same(const std::string& Got, const std::string& Want) {
  // Equal texts settle errors and plain values at once. Two different error texts go on to the
  // number check below and fail there, since neither can be read as a number.
  if (Got == Want) return true;
  char* endA = nullptr;
  char* endB = nullptr;
  const double a = std::strtod(Got.c_str(), &endA), b = std::strtod(Want.c_str(), &endB);
  // A character left over after the number means the text is not a number, so "#NUM!" never
  // matches 0. The test for an empty text is needed because strtod reads it as 0 with nothing left
  // over, and an empty result would then equal a wanted "0".
  if (Got.empty() || Want.empty() || *endA || *endB) return false;
  // The relative bound is useless near zero: for a wanted 0 and a result of 2e-16 it would allow
  // just 2e-29. The absolute bound of 1e-15 lets such a remainder pass as 0.
  return std::fabs(a - b) <= 1e-13 * std::max(std::fabs(a), std::fabs(b)) || std::fabs(a - b) < 1e-15;
}

// Arrays as "a;b|c;d": element by element.
bool SameArray(const std::string& Got, const std::string& Want) {
  // The separators are kept as elements of their own. "1;2" and "1|2" both split into three parts,
  // but the middle ones differ, so arrays with the same numbers and another shape do not compare
  // equal.
  auto split = [](const std::string& S) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : S) {
      if (c == ';' || c == '|') {
        out.push_back(cur);
        out.push_back(std::string(1, c));
        cur.clear();
      } else {
        cur.push_back(c);
      }
    }
    out.push_back(cur);
    return out;
  };
  const auto g = split(Got), w = split(Want);
  // The sizes must agree before the loop, which indexes both lists with one counter.
  if (g.size() != w.size()) return false;
  for (std::size_t i = 0; i < g.size(); ++i)
    if (!Same(g[i], w[i])) return false;
  return true;
}

// A macro, so that Run resolves to the fixture's method at the place of use; it works in tests of
// that fixture. It uses EXPECT, so a failed row is reported with its text and the rest of the
// table still runs.
#define RUN_TABLE(cases) \
  for (const Case& c : cases) EXPECT_PRED2(Same, Run(c.formula), c.want) << c.what

// The values follow from A1:A5 by hand: the mean is 3 and the squared deviations are 4 + 1 + 0 + 1
// + 4 = 10, which is DEVSQ. Divided by 4 it gives VAR 2.5, divided by 5 VARP 2. The absolute
// deviations sum to 6, so AVEDEV is 1.2.
TEST_F(StatisticsTest, DispersionAndShape) {
  // The empty range appears with nearly every function because the error for no data differs
  // within the family: #DIV/0! for VARP, #NUM! for AVEDEV, DEVSQ and GEOMEAN, #N/A for HARMEAN,
  // KURT and SKEW. A shared check for empty input would break some of these rows.
  const Build a = Ref("A1", "A5"), empty = Ref("G1", "G5");
  // Whether a text counts depends on where it stands. C1:C3 holds 1, "a", 3: STDEV sees 1 and 3,
  // while VARA sees 1, 0, 3 with mean 4/3 and squared deviations of 14/3, so 7/3 = 2.333; VARPA
  // divides by 3 and gives 1.556. AGGREGATE over A1:E1 is left with 1, 2, 1 once the boolean and
  // the error are skipped.
  const Case cases[] = {
      {"STDEV", Fn("STDEV", {a}), "1.58113883008419"},
      {"STDEV.S is STDEV", Fn("STDEV.S", {a}), "1.58113883008419"},
      {"STDEVP", Fn("STDEVP", {a}), "1.4142135623731"},
      {"STDEV.P is STDEVP", Fn("STDEV.P", {a}), "1.4142135623731"},
      {"VAR", Fn("VAR", {a}), "2.5"},
      {"VAR.S", Fn("VAR.S", {a}), "2.5"},
      {"VARP", Fn("VARP", {a}), "2"},
      {"VAR.P", Fn("VAR.P", {a}), "2"},
      {"STDEV of one value divides by zero", Fn("STDEV", {Num(5)}), "#DIV/0!"},
      {"VAR of one value divides by zero", Fn("VAR", {Num(5)}), "#DIV/0!"},
      {"STDEVP of one value is 0", Fn("STDEVP", {Num(5)}), "0"},
      {"VARP of one value is 0", Fn("VARP", {Num(5)}), "0"},
      {"VARP of nothing", Fn("VARP", {empty}), "#DIV/0!"},
      {"STDEVPA of nothing", Fn("STDEVPA", {empty}), "#DIV/0!"},
      {"a range keeps only its numbers", Fn("STDEV", {Ref("C1", "C3")}), "1.4142135623731"},
      {"a typed boolean counts", Fn("STDEV", {Bool(true), Num(3)}), "1.4142135623731"},
      {"a typed numeric text counts", Fn("STDEV", {Str(u"1"), Num(3)}), "1.4142135623731"},
      {"a typed text that is no number", Fn("STDEV", {Str(u"a"), Num(3)}), "#VALUE!"},
      {"a referenced text does not count", Fn("STDEV", {Ref("F1"), Num(1), Num(5)}), "2.82842712474619"},
      {"the A form counts a referenced boolean", Fn("STDEVA", {Ref("D1"), Num(3)}), "1.4142135623731"},
      {"the A form counts referenced text as 0", Fn("VARA", {Ref("C1", "C3")}), "2.33333333333333"},
      {"VARPA", Fn("VARPA", {Ref("C1", "C3")}), "1.55555555555556"},
      {"an error cell is the result", Fn("STDEV", {a, Ref("E1")}), "#DIV/0!"},
      {"the leftmost error wins", Fn("VAR", {Err(errNA), Ref("E1")}), "#N/A"},
      {"AVEDEV", Fn("AVEDEV", {a}), "1.2"},
      {"AVEDEV of nothing", Fn("AVEDEV", {empty}), "#NUM!"},
      {"DEVSQ", Fn("DEVSQ", {a}), "10"},
      {"DEVSQ of nothing", Fn("DEVSQ", {empty}), "#NUM!"},
      {"DEVSQ keeps its digits far from 0", Fn("DEVSQ", {Num(1e9 + 1), Num(1e9 + 2), Num(1e9 + 3)}), "2"},
      {"GEOMEAN", Fn("GEOMEAN", {Num(2), Num(8)}), "4"},
      {"GEOMEAN with 0", Fn("GEOMEAN", {Num(0), Num(8)}), "#NUM!"},
      {"GEOMEAN of nothing", Fn("GEOMEAN", {empty}), "#NUM!"},
      {"HARMEAN", Fn("HARMEAN", {Num(1), Num(2), Num(4)}), "1.71428571428571"},
      {"HARMEAN negative", Fn("HARMEAN", {Num(-1), Num(2)}), "#NUM!"},
      {"HARMEAN of nothing", Fn("HARMEAN", {empty}), "#N/A"},
      {"KURT", Fn("KURT", {Row({3, 4, 5, 2, 3, 4, 5, 6, 4, 7})}), "-0.151799637208414"},
      {"KURT of three values", Fn("KURT", {Num(1), Num(2), Num(3)}), "#DIV/0!"},
      {"KURT without spread", Fn("KURT", {Num(1), Num(1), Num(1), Num(1)}), "#DIV/0!"},
      {"KURT of nothing", Fn("KURT", {empty}), "#N/A"},
      {"SKEW", Fn("SKEW", {Row({3, 4, 5, 2, 3, 4, 5, 6, 4, 7})}), "0.359543071406797"},
      {"SKEW of two values", Fn("SKEW", {Num(1), Num(2)}), "#DIV/0!"},
      {"SKEW of nothing", Fn("SKEW", {empty}), "#N/A"},
      {"SUBTOTAL reaches STDEV", Fn("SUBTOTAL", {Num(7), a}), "1.58113883008419"},
      {"AGGREGATE's LARGE skips an error cell", Fn("AGGREGATE", {Num(14), Num(6), Ref("A1", "E1"), Num(1)}), "2"},
      {"AGGREGATE's VAR.P", Fn("AGGREGATE", {Num(11), Num(6), Ref("A1", "E1")}), "0.222222222222222"},
      {"STANDARDIZE", Fn("STANDARDIZE", {Num(3), Num(1), Num(2)}), "1"},
      {"STANDARDIZE sd 0", Fn("STANDARDIZE", {Num(3), Num(1), Num(0)}), "#DIV/0!"},
      {"STANDARDIZE sd negative", Fn("STANDARDIZE", {Num(3), Num(1), Num(-1)}), "#NUM!"},
  };
  RUN_TABLE(cases);
}

// The inclusive forms interpolate at position k * (n - 1) counted from 0, the EXC forms at k * (n
// + 1) counted from 1. For 1..4 and k = 0.25 that is 0.75 steps past the first value, 1.75,
// against position 1.25, value 1.25. With k = 0.1 the EXC position is 0.5, before the first value,
// hence #NUM!.
TEST_F(StatisticsTest, OrderStatistics) {
  const Build a = Ref("A1", "A5"), empty = Ref("G1", "G5");
  // An array constant stands here in place of cells; four values make the quarter points fall
  // between two of them, so interpolation is tested, where 1..5 would hit a value exactly.
  const Build four = Row({1, 2, 3, 4});
  // TRIMMEAN cuts an even number of values, half at each end: 10 * 0.2 = 2 drops 1 and 10, while
  // 10 * 0.15 = 1.5 goes down to 0, so the 100 stays in and the mean is 145 / 10 = 14.5. LARGE
  // moves a fractional k up, 2.1 to 3, whereas QUARTILE cuts 3.9 down to 3.
  const Case cases[] = {
      {"MEDIAN even", Fn("MEDIAN", {Num(1), Num(2), Num(3), Num(4)}), "2.5"},
      {"MEDIAN odd", Fn("MEDIAN", {Num(3), Num(1), Num(2)}), "2"},
      {"MEDIAN of nothing", Fn("MEDIAN", {empty}), "#NUM!"},
      {"MODE", Fn("MODE", {Num(1), Num(2), Num(2)}), "2"},
      {"MODE ties keep the first seen", Fn("MODE", {Num(2), Num(2), Num(1), Num(1)}), "2"},
      // The function-by-function workbook's MODE(B1:D4,D5): 1 and 0 five times each, 1 seen first.
      {"MODE ties over a range", Fn("MODE", {Arr(3, 4, {1, 1, 0, 2, 1, 0, 3, 1, 0, 4, 1, 0}), Num(0)}), "1"},
      {"MODE without repeats", Fn("MODE", {Num(1), Num(2), Num(3)}), "#N/A"},
      {"MODE of nothing", Fn("MODE", {empty}), "#NUM!"},
      {"MODE.SNGL is MODE", Fn("MODE.SNGL", {Num(1), Num(1), Num(2), Num(2)}), "1"},
      // A value typed into the call or a single cell must be a number; an area gives its numbers.
      {"MODE of a typed text", Fn("MODE", {Ref("H1"), Str(u"1"), Num(2), Num(2)}), "#VALUE!"},
      {"MODE of a typed text before an error", Fn("MODE", {Str(u"1"), Num(1), Err(errDiv0), Num(1)}), "#VALUE!"},
      {"MODE of a typed boolean", Fn("MODE", {Bool(true), Num(1), Num(1)}), "#VALUE!"},
      {"MODE of an empty cell", Fn("MODE", {Ref("H1"), Num(2), Ref("G1")}), "#VALUE!"},
      {"MODE of a text cell", Fn("MODE", {Ref("C1"), Ref("C1"), Ref("C2")}), "#VALUE!"},
      {"MODE of a boolean cell", Fn("MODE", {Ref("H1"), Ref("H1"), Ref("D1")}), "#VALUE!"},
      {"MODE of an error cell", Fn("MODE", {Ref("H1"), Ref("E1")}), "#DIV/0!"},
      {"MODE of an area with a text", Fn("MODE", {Ref("C1", "C3"), Num(3)}), "3"},
      {"LARGE", Fn("LARGE", {Row({3, 1, 2}), Num(1)}), "3"},
      {"LARGE rounds k up", Fn("LARGE", {Row({3, 1, 2}), Num(2.1)}), "1"},
      {"LARGE k 0", Fn("LARGE", {Row({3, 1, 2}), Num(0)}), "#VALUE!"},
      {"LARGE k above n", Fn("LARGE", {Row({3, 1, 2}), Num(4)}), "#NUM!"},
      {"SMALL", Fn("SMALL", {a, Num(2)}), "2"},
      {"SMALL of an empty range", Fn("SMALL", {empty, Num(1)}), "#NUM!"},
      {"SMALL of an error", Fn("SMALL", {Ref("E1"), Num(1)}), "#DIV/0!"},
      {"PERCENTILE", Fn("PERCENTILE", {four, Num(0.5)}), "2.5"},
      {"PERCENTILE quarter of 1..5", Fn("PERCENTILE.INC", {a, Num(0.25)}), "2"},
      {"PERCENTILE quarter of 1..4", Fn("PERCENTILE", {four, Num(0.25)}), "1.75"},
      {"PERCENTILE k above 1", Fn("PERCENTILE", {four, Num(1.5)}), "#NUM!"},
      {"PERCENTILE of nothing", Fn("PERCENTILE", {empty, Num(0.5)}), "#NUM!"},
      {"PERCENTILE.EXC", Fn("PERCENTILE.EXC", {four, Num(0.5)}), "2.5"},
      {"PERCENTILE.EXC outside the data", Fn("PERCENTILE.EXC", {four, Num(0.1)}), "#NUM!"},
      {"PERCENTILE.EXC interpolates", Fn("PERCENTILE.EXC", {four, Num(0.25)}), "1.25"},
      {"QUARTILE", Fn("QUARTILE", {four, Num(1)}), "1.75"},
      {"QUARTILE truncates", Fn("QUARTILE.INC", {four, Num(3.9)}), "3.25"},
      {"QUARTILE 5", Fn("QUARTILE", {four, Num(5)}), "#NUM!"},
      {"QUARTILE.EXC", Fn("QUARTILE.EXC", {a, Num(1)}), "1.5"},
      {"QUARTILE.EXC 0", Fn("QUARTILE.EXC", {a, Num(0)}), "#NUM!"},
      // PERCENTRANK is cut to the significance's digits, 3 by default.
      {"PERCENTRANK", Fn("PERCENTRANK", {four, Num(2)}), "0.333"},
      {"PERCENTRANK with significance", Fn("PERCENTRANK.INC", {four, Num(2), Num(5)}), "0.33333"},
      {"PERCENTRANK between values", Fn("PERCENTRANK", {four, Num(2.5)}), "0.5"},
      {"PERCENTRANK of the first of equal values", Fn("PERCENTRANK", {Row({1, 2, 2, 3}), Num(2)}), "0.333"},
      {"PERCENTRANK outside", Fn("PERCENTRANK", {four, Num(5)}), "#N/A"},
      {"PERCENTRANK of one value", Fn("PERCENTRANK", {Num(5), Num(5)}), "1"},
      {"PERCENTRANK significance 0", Fn("PERCENTRANK", {four, Num(2), Num(0)}), "#NUM!"},
      {"PERCENTRANK of nothing", Fn("PERCENTRANK", {empty, Num(1)}), "#NUM!"},
      {"PERCENTRANK.EXC", Fn("PERCENTRANK.EXC", {four, Num(2)}), "0.4"},
      // Equal values share the best rank of their group.
      {"RANK", Fn("RANK", {Num(5), Row({5, 5, 3})}), "1"},
      {"RANK ascending", Fn("RANK", {Num(5), Row({5, 5, 3}), Num(1)}), "2"},
      {"RANK last", Fn("RANK.EQ", {Num(3), Row({5, 5, 3})}), "3"},
      {"RANK ignores text in the range", Fn("RANK", {Num(3), Ref("C1", "C3")}), "1"},
      {"RANK absent", Fn("RANK", {Num(4), Row({5, 5, 3})}), "#N/A"},
      {"RANK of an error range", Fn("RANK", {Num(4), Ref("E1")}), "#DIV/0!"},
      {"TRIMMEAN", Fn("TRIMMEAN", {Row({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), Num(0.2)}), "5.5"},
      {"TRIMMEAN rounds the count down to even", Fn("TRIMMEAN", {Row({1, 2, 3, 4, 5, 6, 7, 8, 9, 100}), Num(0.15)}),
       "14.5"},
      {"TRIMMEAN percent 1", Fn("TRIMMEAN", {a, Num(1)}), "#NUM!"},
      {"TRIMMEAN percent text", Fn("TRIMMEAN", {a, Str(u"x")}), "#VALUE!"},
      {"TRIMMEAN of nothing", Fn("TRIMMEAN", {empty, Num(0.1)}), "#NUM!"},
      {"PROB at a point", Fn("PROB", {Row({1, 2, 3}), Row({0.2, 0.3, 0.5}), Num(2)}), "0.3"},
      {"PROB over a span", Fn("PROB", {Row({1, 2, 3}), Row({0.2, 0.3, 0.5}), Num(1), Num(2)}), "0.5"},
      {"PROB with a probability above 1", Fn("PROB", {Row({1, 2}), Row({0.2, 1.5}), Num(1)}), "#NUM!"},
  };
  RUN_TABLE(cases);
}

// Most rows go through Call, since the shape of the result matters as much as its numbers.
// Expected texts compared with EXPECT_EQ must match to the character; those with rounding in them
// use SameArray.
TEST_F(StatisticsTest, ArrayResults) {
  EXPECT_EQ(Call("MODE.MULT", {PNum(1), PNum(1), PNum(2), PNum(3), PNum(3)}), "1|3");
  // 3 and 1 occur three times each and 2 once, so the result is a column of 3 and then 1, in order
  // of first appearance and not of size.
  EXPECT_EQ(Call("MODE.MULT", {PRow({3, 1, 1, 3, 2, 1, 3})}), "3|1") << "the most frequent only, first seen first";
  EXPECT_EQ(Call("MODE.MULT", {PRow({1, 2, 3})}), "#N/A");
  // Every number falls into the smallest bin not below it, whatever the bins' order.
  EXPECT_EQ(Call("FREQUENCY", {PRow({1, 2, 3}), PRow({2, 1})}), "1|1|1");
  // The result has one row more than there are bins: 1, 2, 2 are not above 2, the 3 is not above
  // 4, and the 5 falls into the extra last row.
  EXPECT_EQ(Call("FREQUENCY", {PRow({1, 2, 2, 3, 5}), PRow({2, 4})}), "3|1|1");
  // Without bins that extra row is the whole result and counts both numbers.
  EXPECT_EQ(Call("FREQUENCY", {PRow({1, 2}), PRow({})}), "2");
  // LINEST: slope, intercept; their standard errors; r squared, se of y; F, df; SSreg, SSresid.
  EXPECT_PRED2(SameArray, Call("LINEST", {PRow({1, 2, 3})}), "1;0|0;0|1;0|1.7e+308;1|2;0") << "x defaults to 1..n";
  // By hand: the means are 2.5 and 2.75, the cross products sum to 5.5 and the squared x
  // deviations to 5, so the slope is 1.1 and the intercept 0. The regression sum is 5.5 * 5.5 / 5
  // = 6.05 out of 8.75, leaving 2.7 on 4 - 2 = 2 degrees of freedom, so F = 6.05 / 1.35 = 4.481.
  EXPECT_PRED2(SameArray, Call("LINEST", {PRow({1, 3, 2, 5}), PRow({1, 2, 3, 4})}),
               "1.1;0|0.519615242270663;1.42302494707577|0.691428571428571;1.16189500386223|4.48148148148148;2|"
               "6.05;2.7");
  // Without an intercept the sums are taken from 0 and not from the means: the slope is 31 / 14 =
  // 2.214 and the regression sum 31 * 31 / 14 = 68.643 out of 69. One parameter is fitted, so 3 -
  // 1 = 2 degrees of freedom remain, and the intercept's standard error is #N/A, not 0.
  EXPECT_PRED2(SameArray, Call("LINEST", {PRow({2, 4, 7}), PRow({1, 2, 3}), PBool(false)}),
               "2.21428571428571;0|0.112938487863156;#N/A|0.994824016563147;0.422577127364258|384.4;2|"
               "68.6428571428571;0.357142857142857")
      << "through the origin";
  // LINEST refuses a known_y without spread, while TREND further down accepts the same data and
  // returns the flat line.
  EXPECT_EQ(Call("LINEST", {PRow({5, 5, 5}), PRow({1, 2, 3})}), "#NUM!");
  EXPECT_EQ(Call("LINEST", {PRow({1, 2}), PRow({1, 2, 3})}), "#REF!");
  EXPECT_EQ(Call("LINEST", {PRow({1})}), "#NUM!");
  // The line is fitted to the logarithms of y. The slope there is 0.4423, and exp(0.4423) = 1.556
  // is the growth factor; the intercept is turned back the same way. The standard errors and sums
  // of squares stay on the logarithmic scale, so they are not LINEST's figures for the same data.
  EXPECT_PRED2(SameArray, Call("LOGEST", {PRow({1, 3, 2, 5}), PRow({1, 2, 3, 4})}),
               "1.55625899777879;0.774596669241483|0.201885354004797;0.552885812091715|0.705860021618525;"
               "0.451429375216335|4.79948373901818;2|0.978079499838223;0.40757696161642");
  // Call also describes single values, so a function that returns no array can be checked here
  // without the evaluator.
  EXPECT_EQ(Call("T.DIST", {PNum(1), PNum(0), PBool(false)}), "#DIV/0!") << "T.DIST's density with df 0";
  EXPECT_PRED2(Same, Call("T.DIST", {PNum(1), PNum(10), PBool(false)}), "0.230361989229139") << "T.DIST's density";
  EXPECT_EQ(Call("LOGEST", {PRow({2, 0, 8})}), "#NUM!");
  // The fitted values are laid out as the new x are, or as the list standing for them.
  const struct {
    // Here y = 2x, so each expected number is twice its x and a failure points to the layout.
    // Without new x the result takes the shape of known_x: a column of y with a row of x gives a
    // row. With y alone it takes the shape of y.
    std::vector<Push> args;
    const char* expected;
  } layouts[] = {
      {{PRow({2, 4, 6}), PRow({1, 2, 3}), PRow({4, 5})}, "8;10"},
      {{PRow({2, 4, 6}), PRow({1, 2, 3}), PGrid(2, 1, {4, 5})}, "8|10"},
      {{PRow({2, 4, 6}), PRow({1, 2, 3}), PGrid(2, 2, {4, 5, 6, 7})}, "8;10|12;14"},
      {{PGrid(3, 1, {2, 4, 6}), PRow({1, 2, 3})}, "2;4;6"},
      {{PGrid(3, 1, {2, 4, 6})}, "2|4|6"},
      {{PRow({2, 4, 6})}, "2;4;6"},
      {{PRow({2, 4, 6}), PRow({1, 2, 3}), PNum(4)}, "8"},
  };
  for (const auto& c : layouts) EXPECT_EQ(Call("TREND", c.args), c.expected);
  EXPECT_EQ(Call("GROWTH", {PRow({2, 4, 8}), PRow({1, 2, 3}), PRow({4, 5})}), "16;32");
  EXPECT_EQ(Call("TREND", {PRow({5, 5, 5}), PRow({1, 2, 3}), PNum(9)}), "5") << "a flat line is still a line";
  // The edges the desktop program's cached values show (x without spread, one point, lists laid out
  // apart, cells that are no numbers, known_y left out).
  const struct {
    // When x has no spread the fit falls back to the mean: 20 and 4 give 12 for each x. GROWTH
    // does so on logarithms, which makes it the geometric mean, 4 for 2 and 8. An overflow, 2 *
    // 1.7e308, spoils its own element and leaves the other standing. Blocks of equal count but
    // different shape are #REF!, though a single row may pair with a single column.
    const char* name;
    std::vector<Push> args;
    const char* expected;
  } edges[] = {
      {"TREND", {PRow({20, 4}), PRow({3, 3})}, "12;12"},
      {"TREND", {PRow({1, 2, 3}), PRow({2, 2, 2})}, "2;2;2"},
      {"TREND", {PGrid(1, 1, {-20}), PGrid(1, 1, {-7})}, "-20"},
      {"TREND", {PNum(57), PNum(4), PNum(5)}, "57"},
      {"GROWTH", {PRow({2, 8}), PRow({3, 3}), PNum(1)}, "4"},
      {"TREND", {PGrid(2, 3, {1, 2, 3, 4, 5, 6}), PGrid(2, 3, {1, 2, 3, 4, 5, 6})}, "1;2;3|4;5;6"},
      {"TREND", {PRow({2, 4}), PRow({1, 2}), PGrid(2, 1, {3, 1.7e308})}, "6|#NUM!"},
      {"TREND", {PGrid(4, 2, {1, 2, 3, 4, 5, 6, 7, 8}), PGrid(2, 4, {1, 2, 3, 4, 5, 6, 7, 8})}, "#REF!"},
      {"TREND", {PGrid(4, 2, {1, 2, 3, 4, 5, 6, 7, 8}), PRow({1, 2, 3, 4, 5, 6, 7, 8})}, "#REF!"},
  };
  for (const auto& c : edges) EXPECT_EQ(Call(c.name, c.args), c.expected) << c.name;
  // These need real cells or an argument left out, so they are built as formulas and go through
  // Run. TREND does not skip cells that are no numbers, unlike CORREL and its relatives, which
  // drop the pair.
  const Case refused[] = {
      {"text in known_y", Fn("TREND", {Ref("C1", "C3")}), "#VALUE!"},
      {"blanks for known_y", Fn("TREND", {Ref("G1", "G3")}), "#VALUE!"},
      {"text in known_x", Fn("TREND", {Ref("A1", "A3"), Ref("C1", "C3")}), "#VALUE!"},
      {"known_y left out", Fn("TREND", {Missing(), Ref("A1", "A5")}), "#VALUE!"},
  };
  for (const Case& c : refused) EXPECT_EQ(Run(c.formula), c.want) << c.what;
  // Through the origin the slope is (2 * 1 + 4 * 2) / (1 + 4) = 2, so x = 3 gives 6.
  EXPECT_EQ(Call("TREND", {PRow({2, 4}), PRow({1, 2}), PRow({3}), PBool(false)}), "6");
  EXPECT_EQ(Call("GROWTH", {PRow({2, 4, 8}), PRow({1, 2, 3}), PRow({4})}), "16");
  EXPECT_EQ(Call("GROWTH", {PRow({2, -4, 8})}), "#NUM!");
}

// Arguments are matched by position, and a position without two numbers is dropped from both
// sides. A1:A5 with B2:B6 shows it: the four full pairs give 9 + 16 + 25 + 36 = 86, and the 5
// facing the empty B6 is left out; counted against 0 it would add 25.
TEST_F(StatisticsTest, PairedData) {
  const Build x = Row({1, 2, 3}), y = Row({2, 4, 6});
  // SUMPRODUCT has rules of its own: a text within a larger range counts as 0, so 1, "a", 3
  // against 1, 2, 3 gives 1 + 0 + 9 = 10. Sizes that differ give #VALUE! there and #N/A in CORREL.
  // For errors it searches argument by argument: the first argument's #VALUE! in row 2 wins over
  // the second's #DIV/0! in row 1.
  const Case cases[] = {
      {"CORREL", Fn("CORREL", {x, y}), "1"},
      {"PEARSON", Fn("PEARSON", {Ref("A1", "A5"), Row({2, 1, 4, 3, 5})}), "0.8"},
      {"RSQ", Fn("RSQ", {y, x}), "1"},
      {"SLOPE", Fn("SLOPE", {y, x}), "2"},
      {"INTERCEPT", Fn("INTERCEPT", {y, x}), "0"},
      {"FORECAST", Fn("FORECAST", {Num(4), y, x}), "8"},
      {"pairs with a text skip that position", Fn("CORREL", {Ref("C1", "C3"), Ref("A1", "A3")}), "1"},
      {"different sizes", Fn("CORREL", {Ref("A1", "A3"), Ref("A1", "A4")}), "#N/A"},
      {"scalars are no ranges", Fn("CORREL", {Num(1), Num(2)}), "#N/A"},
      {"an error in a range", Fn("CORREL", {Ref("E1", "E2"), Ref("A1", "A2")}), "#DIV/0!"},
      {"CORREL without spread", Fn("CORREL", {Row({1, 1, 1}), y}), "#DIV/0!"},
      {"SLOPE without x spread", Fn("SLOPE", {y, Row({1, 1, 1})}), "#DIV/0!"},
      {"no pairs", Fn("COVAR", {Ref("G1", "G3"), Ref("A1", "A3")}), "#DIV/0!"},
      {"COVAR", Fn("COVAR", {Ref("A1", "A5"), Ref("B1", "B5")}), "4"},
      {"COVARIANCE.P", Fn("COVARIANCE.P", {Ref("A1", "A5"), Ref("B1", "B5")}), "4"},
      {"COVARIANCE.S", Fn("COVARIANCE.S", {Ref("A1", "A5"), Ref("B1", "B5")}), "5"},
      {"COVARIANCE.S of one pair", Fn("COVARIANCE.S", {Ref("A1"), Ref("B1")}), "#DIV/0!"},
      {"STEYX of three pairs", Fn("STEYX", {Ref("H1", "H3"), Ref("A1", "A3")}), "0.408248290463863"},
      {"STEYX of two pairs", Fn("STEYX", {Ref("H1", "H2"), Ref("A1", "A2")}), "#DIV/0!"},
      {"SUMX2MY2", Fn("SUMX2MY2", {x, y}), "-42"},
      {"SUMX2PY2", Fn("SUMX2PY2", {x, y}), "70"},
      {"SUMXMY2", Fn("SUMXMY2", {x, y}), "14"},
      {"SUMX2MY2 of single cells", Fn("SUMX2MY2", {Ref("B1"), Ref("A1")}), "3"},
      {"offset ranges stay paired past the used area", Fn("SUMXMY2", {Ref("A1", "A5"), Ref("B2", "B6")}), "86"},
      {"offset ranges stay paired", Fn("CORREL", {Ref("A2", "A4"), Ref("B1", "B3")}), "1"},
      {"SUMPRODUCT", Fn("SUMPRODUCT", {Ref("A1", "A3"), Ref("B1", "B3")}), "28"},
      {"SUMPRODUCT of one range", Fn("SUMPRODUCT", {Ref("A1", "A5")}), "15"},
      {"SUMPRODUCT of whole columns", Fn("SUMPRODUCT", {Ref("A1", "A1048576"), Ref("B1", "B1048576")}), "110"},
      {"SUMPRODUCT shapes differ", Fn("SUMPRODUCT", {Ref("A1", "A3"), Ref("B1", "B2")}), "#VALUE!"},
      {"SUMPRODUCT of arrays", Fn("SUMPRODUCT", {Row({1, 2}), Row({3, 4})}), "11"},
      {"SUMPRODUCT text counts as 0", Fn("SUMPRODUCT", {Ref("C1", "C3"), Ref("A1", "A3")}), "10"},
      {"SUMPRODUCT of an error cell", Fn("SUMPRODUCT", {Ref("E1", "E2"), Ref("A1", "A2")}), "#DIV/0!"},
      // Single cells multiply as values: a text among them is no number (poi's FormulaEvalTestData
      // as the format's own program caches it), where a larger range counts it 0.
      {"SUMPRODUCT of one-cell areas", Fn("SUMPRODUCT", {Ref("A2", "A2"), Ref("B2", "B2")}), "8"},
      {"SUMPRODUCT of a one-cell area of text", Fn("SUMPRODUCT", {Ref("F1", "F1"), Ref("A2", "A2")}), "#VALUE!"},
      {"SUMPRODUCT of a text cell", Fn("SUMPRODUCT", {Ref("A2"), Ref("C2")}), "#VALUE!"},
      // Operator results: a boolean counts 0, and the leftmost argument's error wins over an earlier one.
      {"SUMPRODUCT of a comparison",
       Fn("SUMPRODUCT", {Op(ptgGT, Ref("A1", "A3"), Num(1)), Op(ptgMul, Ref("B1", "B3"), Num(1))}), "0"},
      {"SUMPRODUCT of products",
       Fn("SUMPRODUCT", {Op(ptgMul, Ref("A1", "A3"), Num(2)), Op(ptgMul, Ref("B1", "B3"), Num(1))}), "56"},
      {"SUMPRODUCT of products with errors",
       Fn("SUMPRODUCT", {Op(ptgMul, Ref("C1", "C3"), Num(1)), Op(ptgMul, Ref("E1", "E3"), Num(1))}), "#VALUE!"},
      {"SUMPRODUCT of an operator result's first error",
       Fn("SUMPRODUCT", {Op(ptgAdd, Op(ptgMul, Ref("C1", "C3"), Num(1)), Op(ptgMul, Ref("E1", "E3"), Num(1)))}),
       "#DIV/0!"},
  };
  RUN_TABLE(cases);
}

// The sums of paired squares over the cells of the function-by-function workbook the format's own
// program calculated, with the values it cached: ranges of one size and different shapes pair in
// reading order, cells that are no numbers leave their pair out, no pair at all is #DIV/0!, and
// two numbers are one pair.
TEST_F(StatisticsTest, PairSumsAsTheFormatsOwnProgramCachesThem) {
  // These cells go below or beside the fixture's own, so the rows and columns here must match the
  // references in the table. D stays empty throughout and supplies the blanks.
  const double b[] = {0, 1, 2, 534};
  for (int r = 0; r < 4; ++r) wb.Num(("B" + std::to_string(7 + r)).c_str(), b[r]);
  wb.Num("C8", 1e-05);
  wb.Num("C9", 1.1);
  wb.Num("C10", 1.00001);
  wb.Num("C11", 2.99999);
  wb.Num("B15", -1);
  wb.Num("C15", -1.00001);
  wb.Bool("B16", true);
  wb.Num("C16", -1.1);
  wb.Bool("B17", false);
  wb.Str("B18", u"TRUE");
  const char16_t* e[] = {u"", u"nospaces", u"sp ace s", u"endsWithSpace ", u" beginsWithSpace"};
  for (int r = 0; r < 5; ++r) wb.Str(("E" + std::to_string(7 + r)).c_str(), e[r]);
  const double g[][3] = {{1, 2, 3}, {1.001, 2.999, 3.5}, {2.3456, 3.4567, 5.6789}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      wb.Num((std::string(1, static_cast<char>('G' + c)) + std::to_string(7 + r)).c_str(), g[r][c]);
  wb.Num("J7", 4);
  wb.Num("J8", 4.5);
  wb.Num("J9", 6.789);
  wb.Str("J10", u"row");
  wb.Num("J11", 1e-05);
  wb.Num("J12", 0);
  // The first row by hand: 1, 2, 534 squared sum to 285161, and 1.001, 2.999, 3.5 squared to
  // 22.246002; the difference is 285138.753998. In the third row the boolean and the blank take
  // their pairs with them, so 1 * 1 + 1.1 * 1.1 = 2.21 is left.
  const Case cases[] = {
      {"a column with a row", Fn("SUMX2MY2", {Ref("B8", "B10"), Ref("G8", "I8")}), "285138.753998"},
      {"a column with a row holding a blank", Fn("SUMX2PY2", {Ref("C8", "C10"), Ref("B15", "D15")}), "3.2100200002"},
      {"booleans leave their pairs out", Fn("SUMX2PY2", {Ref("B7", "B9"), Ref("B16", "D16")}), "2.21"},
      {"three rows of two with a column of six", Fn("SUMX2PY2", {Ref("G7", "H9"), Ref("J7", "J12")}), "105.7931362501"},
      {"no pair of numbers", Fn("SUMX2PY2", {Ref("B16", "D16"), Ref("B16", "B18")}), "#DIV/0!"},
      {"texts and blanks", Fn("SUMX2PY2", {Ref("E7", "E10"), Ref("D7", "D10")}), "#DIV/0!"},
      {"blanks of one shape", Fn("SUMX2MY2", {Ref("D8", "E11"), Ref("C8", "D11")}), "#DIV/0!"},
      {"blanks with numbers", Fn("SUMXMY2", {Ref("D7", "D11"), Ref("C8", "C12")}), "#DIV/0!"},
      {"two numbers", Fn("SUMXMY2", {Num(2), Num(4)}), "4"},
      {"a number and a range", Fn("SUMXMY2", {Num(2), Ref("B7", "B8")}), "#N/A"},
  };
  RUN_TABLE(cases);
}

// A formula that is one SUMPRODUCT of element-wise expressions over columns is computed row by row;
// the same call with "+0" after it runs through the operators' arrays. Both must give the same
// value, the same error, from the same argument, over cells of every kind.
TEST_F(StatisticsTest, SumProductByRowsAgreesWithArrays) {
  // A small code for cells: "t3" is the text 3, "b1" and "b0" are booleans, "e" an error, "blank"
  // a cell written as blank, and an empty string means no cell is written at all. The rest are
  // numbers. Written blanks and absent cells are kept apart because both ways of computing must
  // treat each alike.
  const char* j[] = {"1", "t3", "ta", "b1", "e", "blank", "2.5", ""};
  const char* k[] = {"2", "0", "-1", "tx", "4", "b0", "", "1e308"};
  const char* l[] = {"0.5", "0.7", "", "0.2", "0.9", "tb", "e", "0.6"};
  for (int r = 0; r < 8; ++r)
    for (const auto& [col, cells] : {std::pair{"J", j}, std::pair{"K", k}, std::pair{"L", l}}) {
      const std::string ref = col + std::to_string(r + 1);
      const std::string v = cells[r];
      if (v.empty()) continue;
      // This must come before the test for a leading b, or "blank" would be written as FALSE. The
      // error code depends on the column, #N/A in J and #DIV/0! in L, so a result shows which
      // argument its error came from.
      if (v == "blank") wb.Blank(ref.c_str());
      else if (v == "e") wb.Err(ref.c_str(), col[0] == 'J' ? errNA : errDiv0);
      else if (v[0] == 'b') wb.Bool(ref.c_str(), v[1] == '1');
      else if (v[0] == 't') wb.Str(ref.c_str(), std::u16string(v.begin() + 1, v.end()));
      else wb.Num(ref.c_str(), std::stod(v));
    }
  for (int r = 1; r <= 8; ++r) wb.Num(("M" + std::to_string(r)).c_str(), r);
  // Rows 1..Last of a column.
  auto col = [](std::string Col, int Last = 8) {
    // Captured by value, as the builder runs long after the lambda has returned. The last row
    // chooses what the column contains: J up to row 4 stops before its error in row 5, and 12 runs
    // past the last cell in row 8.
    return Build([=](TXLSPtgsBuilder& b) {
      int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
      FakeWorkbook::Pos((Col + "1").c_str(), c1, r1);
      FakeWorkbook::Pos((Col + std::to_string(Last)).c_str(), c2, r2);
      b.Area(c1, r1, c2, r2);
    });
  };
  // Tokens are in postfix order, so the operand is written first and the operator after it.
  // Nesting two of these gives the double minus that turns a condition into numbers.
  auto unary = [](std::uint8_t Id, Build A) {
    return Build([=](TXLSPtgsBuilder& b) {
      A(b);
      b.Op(Id);
    });
  };
  // Plain numbers 1 to 8 without gaps, so whatever is special in a case comes from the other
  // column or from the expression.
  const Build m = col("M");
  const struct {
    const char* what;
    std::vector<Build> args;
  } cases[] = {
      {"plain columns of mixed cells", {col("J"), col("K")}},
      {"plain columns, numbers against mixed", {m, col("K")}},
      {"a condition times a column", {Op(ptgMul, Op(ptgGT, col("L"), Num(0.5)), m)}},
      {"a condition over texts, booleans and an error", {Op(ptgMul, Op(ptgGT, col("J"), Num(1)), m)}},
      {"texts compared", {Op(ptgMul, Op(ptgEQ, col("J"), Str(u"a")), m)}},
      {"texts, numbers and booleans compared", {Op(ptgMul, Op(ptgLT, col("J", 4), Str(u"b")), col("M", 4))}},
      {"texts and booleans read as numbers", {Op(ptgAdd, col("J", 4), Num(1)), col("M", 4)}},
      {"a boolean column compared with a number", {Op(ptgMul, Op(ptgGT, col("K", 6), Num(1)), col("M", 6))}},
      {"texts compared unequal", {Op(ptgMul, Op(ptgNE, col("K"), Str(u"x")), m)}},
      {"texts read as numbers", {Op(ptgMul, col("J"), Num(1)), m}},
      {"a negated column and booleans alone", {unary(ptgUminus, m), Op(ptgGE, col("L"), Num(0.6))}},
      {"percent", {unary(ptgPercent, m)}},
      {"a condition negated twice", {unary(ptgUminus, unary(ptgUminus, Op(ptgGT, m, Num(4)))), m}},
      {"division by zero on one row", {Op(ptgDiv, m, Op(ptgSub, m, Num(3)))}},
      {"powers and differences", {Op(ptgPower, m, Num(2)), Op(ptgSub, m, Num(1))}},
      {"an overflow", {Op(ptgMul, col("K"), col("K"))}},
      {"booleans added", {Op(ptgAdd, Op(ptgGT, col("L"), Num(0.5)), Op(ptgGT, m, Num(4)))}},
      {"two conditions", {Op(ptgMul, Op(ptgMul, Op(ptgGT, m, Num(4)), Op(ptgLT, m, Num(7))), m)}},
      {"rows past the cells", {Op(ptgMul, Op(ptgGT, col("M", 12), Num(2)), col("K", 12))}},
      {"empty rows that add 1", {Op(ptgAdd, col("M", 12), Num(1))}},
      {"empty rows that compare true", {Op(ptgMul, Op(ptgEQ, col("J", 12), Str(u"")), Num(1))}},
      {"a constant argument", {col("M", 1), Num(2)}},
      {"columns of different rows", {col("M", 8), Ref("K2", "K9")}},
      {"the second argument's error behind the first's", {Op(ptgMul, col("L"), Num(1)), Op(ptgMul, col("J"), Num(1))}},
  };
  // The table holds no expected values: the second formula is the reference. Adding 0 changes
  // neither a number nor an error, but the formula is then no longer a lone SUMPRODUCT and takes
  // the other way. Both texts must agree exactly, without the tolerance of Same.
  for (const auto& c : cases) {
    const Build call = Fn("SUMPRODUCT", c.args);
    EXPECT_EQ(Run(call), Run(Op(ptgAdd, call, Num(0)))) << c.what;
  }
  // Whole columns: read by rows, a condition over them costs no arrays of a million elements.
  EXPECT_EQ(Run(Fn("SUMPRODUCT", {Op(ptgMul, Op(ptgGT, Ref("A1", "A1048576"), Num(0)), Ref("B1", "B1048576"))})), "30");
}

TEST_F(StatisticsTest, SumProductOfLongColumnsSeesEveryChange) {
  // Columns long enough to be read from the numbers the store keeps of them; the cells change
  // between calculations, and every result must be the one the cells hold then. A model of the
  // columns gives the expected results (whole numbers: the sums are exact).
  constexpr int kRows = 3000, kX = 23, kY = 24;
  // One cell of the model, whose kind letter tells what the store should hold in the same place.
  // The default, a dash, is an absent cell.
  struct Cell {
    char What = '-';  // 'n' number, 't' text, 'b' boolean, 'e' error, 'f' formula's number, '-' none
    double Number = 0;
    std::uint8_t Error = 0;
  };
  std::vector<Cell> x(kRows), y(kRows);
  // Changes are written straight into the sheet's cell store through this reference, since they
  // must happen in the same workbook between two calculations.
  workbook::TXLSCellMMU& cells = wb.Sheet();
  const std::uint8_t tokens[] = {0x1E, 0x01, 0x00};  // =1, with a cached result
  // Changes the model and the store together so that the two cannot drift apart. The column is
  // chosen by the address of the vector, so it must be passed x or y itself; a copy would be
  // written to column Y. Rows count from 0, so row 5 is cell X6.
  auto put = [&](std::vector<Cell>& M, int Row, Cell C) {
    const int col = &M == &x ? kX : kY;
    M[static_cast<std::size_t>(Row)] = C;
    switch (C.What) {
      case 'n': cells.WriteFloat(col, Row, 0, C.Number); break;
      case 't': cells.WriteString(col, Row, 0, u"t"); break;
      case 'b': cells.WriteBoolean(col, Row, 0, true); break;
      case 'e': cells.WriteError(col, Row, 0, C.Error); break;
      case 'f': {
        // Two ways to write the same kind of cell. A number formula already in place gets a new
        // result and keeps its tokens; otherwise the formula is written anew with its cached
        // result. The tokens say =1 while the cached number is 5 or 6, so the test shows that the
        // stored result is summed and the formula is not worked out again.
        workbook::TMMUCellRef ref;
        if (cells.FindCell(col, Row, ref) && workbook::TXLSCellMMU::CellType(ref) == workbook::cvkFloatFormula)
          cells.SetFormulaResultFloat(ref, col, Row, C.Number);  // as a calculation writes it
        else cells.WriteFormulaPtgs(col, Row, 0, tokens, 3, C.Number);
        break;
      }
      default: cells.DeleteCell(col, Row);
    }
  };
  for (int r = 0; r < kRows; ++r) {
    // The periods 13 and 7 share no factor, so the pairs repeat only after 91 rows and a shift by
    // one row would change the sums. x runs from -6 to 6 and y from 0 to 6.
    put(x, r, {'n', r % 13 - 6.0});
    put(y, r, {'n', r % 7 * 1.0});
  }
  auto expected = [&](const std::vector<const std::vector<Cell>*>& Args, int Last) {
    // Errors are looked for first, one whole argument after the other and not row by row. With
    // #N/A in y at 2500 and #DIV/0! in x at 2800, the product of x and y is #DIV/0!, while the
    // product that starts with y is #N/A.
    for (const auto* m : Args)
      for (int r = 0; r <= Last; ++r)
        if ((*m)[static_cast<std::size_t>(r)].What == 'e') {
          // Goes through Describe, so the expected error has the same spelling as the one Run
          // returns.
          TXLSFormulaValue e;
          e.ValueType = fvtError;
          e.BoolErr = (*m)[static_cast<std::size_t>(r)].Error;
          return Describe(e);
        }
    double sum = 0;
    for (int r = 0; r <= Last; ++r) {
      double prod = 1;
      for (const auto* m : Args) {
        const Cell& c = (*m)[static_cast<std::size_t>(r)];
        // Texts, booleans and absent cells count as 0 and so wipe out the product of their row. A
        // formula's number counts like a typed one.
        prod *= c.What == 'n' || c.What == 'f' ? c.Number : 0;
      }
      sum += prod;
    }
    char buf[40];
    // Fifteen significant digits write these whole sums out in full; three factors over 3000 rows
    // stay far below 1e15. The comparison with Run is by exact text.
    std::snprintf(buf, sizeof buf, "%.15g", sum);
    return std::string(buf);
  };
  const Build xs = Ref("X1", "X3000"), ys = Ref("Y1", "Y3000");
  // Each row carries the formula and, next to it, the model columns in the order of its arguments,
  // since that order decides which error wins. The last row counts from 0: 99 stands for rows 1 to
  // 100. For references past the data it stays at the last modelled row, as the rows beyond add
  // nothing.
  const struct {
    const char* what;
    Build formula;
    std::vector<const std::vector<Cell>*> args;
    int last;
  } formulas[] = {
      {"two columns", Fn("SUMPRODUCT", {xs, ys}), {&x, &y}, kRows - 1},
      {"two columns inside a sum", Op(ptgAdd, Fn("SUMPRODUCT", {xs, ys}), Num(0)), {&x, &y}, kRows - 1},
      {"a column with itself", Fn("SUMPRODUCT", {xs, xs}), {&x, &x}, kRows - 1},
      {"three columns", Fn("SUMPRODUCT", {ys, xs, ys}), {&y, &x, &y}, kRows - 1},
      {"one column", Fn("SUMPRODUCT", {ys}), {&y}, kRows - 1},
      {"rows past the cells", Fn("SUMPRODUCT", {Ref("X1", "X9000"), Ref("Y1", "Y9000")}), {&x, &y}, kRows - 1},
      {"short columns, read by rows", Fn("SUMPRODUCT", {Ref("X1", "X100"), Ref("Y1", "Y100")}), {&x, &y}, 99},
  };
  // The steps build on each other: each starts from the cells the one before has left, so moving
  // or dropping one changes what the later ones test. The first changes nothing and covers the
  // first calculation.
  const struct {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"the first calculation", [] {}},
      {"a number changed",
       [&] {
         put(x, 5, {'n', 100});
       }},
      {"a number turned text and one boolean",
       [&] {
         put(y, 7, {'t'});
         put(x, 8, {'b'});
       }},
      {"an error late in the second column",
       [&] {
         // Row 2500 lies outside the short columns, so this step must change the long formulas and
         // leave the formula over 100 rows alone.
         put(y, 2500, {'e', 0, errNA});
       }},
      {"an error in the first column after it",
       [&] {
         put(x, 2800, {'e', 0, errDiv0});
       }},
      {"an error's code changed in place",
       [&] {
         // This goes around put on purpose, to reach the call that alters an existing error cell
         // instead of writing a new one. The model therefore has to be brought up to date by hand
         // on the next line.
         cells.UpdateError(kX, 2800, 0, errNum);
         x[2800].Error = errNum;
       }},
      {"the errors gone",
       [&] {
         put(x, 2800, {'n', 1});
         put(y, 2500, {'n', 2});
       }},
      {"cells deleted, the last row among them",
       [&] {
         // The deleted last cell is y's alone, so from here on the two columns end on different
         // rows while the formulas still name the same range.
         put(x, 9, {'-'});
         put(y, kRows - 1, {'-'});
       }},
      {"a formula written",
       [&] {
         put(x, 50, {'f', 5});
       }},
      {"the formula's result rewritten in place",
       [&] {
         put(x, 50, {'f', 6});
       }},
      {"the first rows cleared",
       [&] {
         // The last row is included, so 21 rows go, and the loop empties the same 21 in both model
         // columns. Rows 5 to 9, altered by earlier steps, are among them.
         cells.ClearRows(0, 20);
         for (int r = 0; r <= 20; ++r) x[static_cast<std::size_t>(r)] = y[static_cast<std::size_t>(r)] = Cell{};
       }},
  };
  for (const auto& step : steps) {
    step.change();
    // Must follow the change and precede the formulas: steps that delete or clear cells can shrink
    // the used area.
    cells.CalcDimension();  // the used area, as the workbook keeps it
    for (const auto& f : formulas) EXPECT_EQ(Run(f.formula), expected(f.args, f.last)) << f.what << ", " << step.what;
  }
}

// CHISQ.TEST on three rows by two columns has (3 - 1) * (2 - 1) = 2 degrees of freedom, where the
// tail is exp(-x / 2). The squared differences over the expected values sum to 16.169, so the
// result is exp(-8.085) = 0.000308.
TEST_F(StatisticsTest, Tests) {
  const Build actual = Arr(2, 3, {58, 35, 11, 25, 10, 23});
  const Build expected = Arr(2, 3, {45.35, 47.65, 17.56, 18.44, 16.09, 16.91});
  // The Z.TEST data has mean 51 / 10 = 5.1. With sigma 2 the statistic is 1.1 / (2 / sqrt(10)) =
  // 1.739 and its right tail 0.041. With a sigma of 1000 it is 0.0035 and the tail just under one
  // half, so a large sigma must not be taken for one that was left out.
  const Case cases[] = {
      {"CHISQ.TEST", Fn("CHISQ.TEST", {actual, expected}), "0.000308192017008309"},
      {"CHITEST", Fn("CHITEST", {Row({10, 20}), Row({15, 15})}), "0.067889154861829"},
      {"CHISQ.TEST expected 0", Fn("CHISQ.TEST", {Row({1, 2}), Row({0, 3})}), "#DIV/0!"},
      {"CHISQ.TEST expected negative", Fn("CHISQ.TEST", {Row({1, 2}), Row({-1, 3})}), "#NUM!"},
      {"CHISQ.TEST one cell", Fn("CHISQ.TEST", {Ref("A1"), Ref("B1")}), "#N/A"},
      {"CHISQ.TEST sizes differ", Fn("CHISQ.TEST", {Row({1, 2}), Row({1, 2, 3})}), "#N/A"},
      {"F.TEST", Fn("F.TEST", {Row({6, 7, 9, 15, 21}), Row({20, 28, 31, 38, 40})}), "0.648317846786175"},
      {"FTEST of samples of different sizes", Fn("FTEST", {Row({6, 7, 9, 15}), Row({20, 28, 31, 38, 40})}),
       "0.28501543643659"},
      {"F.TEST without spread", Fn("F.TEST", {Row({1, 1}), Row({1, 2})}), "#DIV/0!"},
      {"F.TEST of one value", Fn("F.TEST", {Row({1}), Row({1, 2})}), "#DIV/0!"},
      {"Z.TEST without sigma", Fn("Z.TEST", {Row({3, 6, 7, 8, 6, 5, 4, 2, 1, 9}), Num(4)}), "0.0905741968513638"},
      {"ZTEST with sigma", Fn("ZTEST", {Row({3, 6, 7, 8, 6, 5, 4, 2, 1, 9}), Num(4), Num(2)}), "0.0409951605001915"},
      {"Z.TEST with a sigma of 1000 uses it", Fn("Z.TEST", {Row({3, 6, 7, 8, 6, 5, 4, 2, 1, 9}), Num(4), Num(1000)}),
       "0.498612279911458"},
      {"Z.TEST of nothing", Fn("Z.TEST", {Ref("G1", "G3"), Num(4)}), "#N/A"},
      {"Z.TEST of one value", Fn("Z.TEST", {Num(3), Num(4)}), "#DIV/0!"},
      {"Z.TEST sigma 0", Fn("Z.TEST", {Row({1, 2}), Num(4), Num(0)}), "#DIV/0!"},
  };
  RUN_TABLE(cases);
}

// Many expected values can be checked by counting. CRITBINOM over 6 even trials accumulates 1, 7,
// 22, 42, 57 of 64; 42/64 = 0.656 is below 0.75 and 57/64 is not, so the answer is 4. HYPGEOMDIST
// is 8 * 220 / 4845 = 0.3633, and the cumulative form adds 495 / 4845.
TEST_F(StatisticsTest, Distributions) {
  // Bounds rescale the beta functions: x = 3 on [1, 5] becomes (3 - 1) / 4 = 0.5, where the
  // cumulative value is 11/16 = 0.6875, and BETA.INV leads back to 3. A density on [1, 3] is also
  // divided by the width, 2. At x = 0 densities depend on the parameters: CHISQ.DIST is 0.5 for df
  // 2 but #NUM! for df 1.
  const Case cases[] = {
      {"NORM.DIST", Fn("NORM.DIST", {Num(0), Num(0), Num(1), Bool(true)}), "0.5"},
      {"NORMDIST density", Fn("NORMDIST", {Num(1), Num(0), Num(1), Bool(false)}), "0.241970724519143"},
      {"NORM.DIST sd 0", Fn("NORM.DIST", {Num(1), Num(0), Num(0), Bool(true)}), "#NUM!"},
      {"NORM.INV", Fn("NORM.INV", {Num(0.5), Num(0), Num(1)}), "0"},
      {"NORM.INV at 0", Fn("NORMINV", {Num(0), Num(0), Num(1)}), "#NUM!"},
      {"NORMSDIST", Fn("NORMSDIST", {Num(0)}), "0.5"},
      {"NORM.S.DIST takes its flag", Fn("NORM.S.DIST", {Num(0), Bool(false)}), "0.398942280401433"},
      {"NORM.S.INV", Fn("NORM.S.INV", {Num(0.975)}), "1.95996398454005"},
      {"NORMSINV at 1", Fn("NORMSINV", {Num(1)}), "#NUM!"},
      {"CHISQ.DIST.RT at 0", Fn("CHISQ.DIST.RT", {Num(0), Num(1)}), "1"},
      {"CHISQ.DIST.RT of df 2 is exp(-x/2)", Fn("CHISQ.DIST.RT", {Num(2), Num(2)}), "0.367879441171442"},
      {"CHISQ.DIST", Fn("CHISQ.DIST", {Num(2), Num(3), Bool(true)}), "0.42759329552912"},
      {"CHISQ.DIST density", Fn("CHISQ.DIST", {Num(2), Num(3), Bool(false)}), "0.207553748710297"},
      {"CHISQ.DIST density at 0, df 2", Fn("CHISQ.DIST", {Num(0), Num(2), Bool(false)}), "0.5"},
      {"CHISQ.DIST density at 0, df 1", Fn("CHISQ.DIST", {Num(0), Num(1), Bool(false)}), "#NUM!"},
      {"CHIDIST df 0", Fn("CHIDIST", {Num(1), Num(0.5)}), "#NUM!"},
      {"CHISQ.INV", Fn("CHISQ.INV", {Num(0.5), Num(2)}), "1.38629436111989"},
      {"CHIINV", Fn("CHIINV", {Num(0.05), Num(10)}), "18.3070380532751"},
      {"CHISQ.INV.RT at 0", Fn("CHISQ.INV.RT", {Num(0), Num(10)}), "#NUM!"},
      {"EXPON.DIST", Fn("EXPON.DIST", {Num(0), Num(1), Bool(true)}), "0"},
      {"EXPONDIST density", Fn("EXPONDIST", {Num(0.2), Num(10), Bool(false)}), "1.35335283236613"},
      {"GAMMA.DIST density at 0", Fn("GAMMA.DIST", {Num(0), Num(2), Num(1), Bool(false)}), "0"},
      {"GAMMA.DIST density at 0, alpha 1", Fn("GAMMA.DIST", {Num(0), Num(1), Num(2), Bool(false)}), "0.5"},
      {"GAMMADIST", Fn("GAMMADIST", {Num(10.00001131), Num(9), Num(2), Bool(true)}), "0.0680940038697873"},
      {"GAMMAINV", Fn("GAMMAINV", {Num(0.068094), Num(9), Num(2)}), "10.0000111914372"},
      {"BINOM.DIST", Fn("BINOM.DIST", {Num(6), Num(10), Num(0.5), Bool(false)}), "0.205078125"},
      {"BINOM.DIST trials below successes", Fn("BINOM.DIST", {Num(3), Num(2), Num(0.5), Bool(true)}), "#NUM!"},
      {"CRITBINOM", Fn("CRITBINOM", {Num(6), Num(0.5), Num(0.75)}), "4"},
      {"BINOM.INV alpha 0", Fn("BINOM.INV", {Num(6), Num(0.5), Num(0)}), "0"},
      {"BINOM.INV of a billion trials", Fn("BINOM.INV", {Num(1e9), Num(0.5), Num(0.5)}), "500000000"},
      {"TDIST tails 3", Fn("TDIST", {Num(1), Num(10), Num(3)}), "#NUM!"},
      {"TDIST", Fn("TDIST", {Num(1.96), Num(60), Num(2)}), "0.0546449297365292"},
      {"T.DIST of a negative x (cumulative without the flag)", Fn("T.DIST", {Num(-1), Num(10)}), "0.17044656615103"},
      {"T.DIST.RT", Fn("T.DIST.RT", {Num(1.96), Num(60)}), "0.0273224648682646"},
      {"T.DIST.2T of a negative x", Fn("T.DIST.2T", {Num(-1), Num(10)}), "#NUM!"},
      {"POISSON.DIST with mean 0", Fn("POISSON.DIST", {Num(2), Num(0), Bool(false)}), "0"},
      {"POISSON cumulative with mean 0", Fn("POISSON", {Num(0), Num(0), Bool(true)}), "1"},
      {"POISSON truncates x", Fn("POISSON", {Num(2.9), Num(5), Bool(false)}), "0.0842243374885683"},
      {"CONFIDENCE.NORM", Fn("CONFIDENCE.NORM", {Num(0.05), Num(1), Num(4)}), "0.979981992270027"},
      {"CONFIDENCE.T uses Student's t", Fn("CONFIDENCE.T", {Num(0.05), Num(1), Num(4)}), "1.59122315264185"},
      {"CONFIDENCE.T of one", Fn("CONFIDENCE.T", {Num(0.05), Num(1), Num(1)}), "#DIV/0!"},
      {"BETA.DIST rescaled", Fn("BETA.DIST", {Num(3), Num(2), Num(3), Bool(true), Num(1), Num(5)}), "0.6875"},
      {"BETADIST", Fn("BETADIST", {Num(2), Num(8), Num(10), Num(1), Num(3)}), "0.685470581054688"},
      {"BETA.DIST density on [1, 3]", Fn("BETA.DIST", {Num(2), Num(8), Num(10), Bool(false), Num(1), Num(3)}),
       "1.4837646484375"},
      {"BETA.DIST outside the bounds", Fn("BETA.DIST", {Num(6), Num(2), Num(3), Bool(true), Num(1), Num(5)}), "#NUM!"},
      {"BETA.INV is the inverse", Fn("BETA.INV", {Num(0.6875), Num(2), Num(3), Num(1), Num(5)}), "3"},
      {"BETAINV at 0", Fn("BETAINV", {Num(0), Num(2), Num(3)}), "#NUM!"},
      {"HYPGEOM.DIST", Fn("HYPGEOM.DIST", {Num(1), Num(4), Num(8), Num(20), Bool(true)}), "0.465428276573787"},
      {"HYPGEOMDIST is the single outcome", Fn("HYPGEOMDIST", {Num(1), Num(4), Num(8), Num(20)}), "0.363261093911249"},
      {"HYPGEOM.DIST of a large population", Fn("HYPGEOM.DIST", {Num(1), Num(4), Num(80), Num(200), Bool(false)}),
       "0.347332725773151"},
      {"HYPGEOM.DIST sample above population", Fn("HYPGEOM.DIST", {Num(1), Num(30), Num(8), Num(20), Bool(false)}),
       "#NUM!"},
      {"NEGBINOM.DIST", Fn("NEGBINOM.DIST", {Num(10), Num(5), Num(0.25), Bool(true)}), "0.313514058478177"},
      {"NEGBINOMDIST is the single outcome", Fn("NEGBINOMDIST", {Num(10), Num(5), Num(0.25)}), "0.0550486603751779"},
      {"LOGNORM.DIST without the flag is cumulative", Fn("LOGNORM.DIST", {Num(4), Num(3.5), Num(1.2)}),
       "0.0390835557068005"},
      {"LOGNORMDIST is cumulative", Fn("LOGNORMDIST", {Num(4), Num(3.5), Num(1.2)}), "0.0390835557068005"},
      {"LOGINV", Fn("LOGINV", {Num(0.0390835557068005), Num(3.5), Num(1.2)}), "4"},
      {"F.DIST", Fn("F.DIST", {Num(15.2069), Num(6), Num(4), Bool(true)}), "0.990000043002763"},
      {"F.DIST density at 0, df1 1", Fn("F.DIST", {Num(0), Num(1), Num(4), Bool(false)}), "#NUM!"},
      {"F.DIST density at 0, df1 2", Fn("F.DIST", {Num(0), Num(2), Num(4), Bool(false)}), "1"},
      {"F.DIST df 0", Fn("F.DIST", {Num(1), Num(0), Num(4), Bool(false)}), "#VALUE!"},
      {"FDIST", Fn("FDIST", {Num(15.2069), Num(6), Num(4)}), "0.00999995699723731"},
      {"F.INV", Fn("F.INV", {Num(0.01), Num(6), Num(4)}), "0.109309914124579"},
      {"FINV", Fn("FINV", {Num(0.01), Num(6), Num(4)}), "15.2068648611575"},
      {"FISHER", Fn("FISHER", {Num(0.75)}), "0.972955074527657"},
      {"FISHER at 1", Fn("FISHER", {Num(1)}), "#NUM!"},
      {"FISHERINV", Fn("FISHERINV", {Num(0.972955074527657)}), "0.75"},
      {"WEIBULL", Fn("WEIBULL", {Num(105), Num(20), Num(100), Bool(true)}), "0.929581390069277"},
      {"WEIBULL.DIST density", Fn("WEIBULL.DIST", {Num(105), Num(20), Num(100), Bool(false)}), "0.0355888640245043"},
      {"ERFC", Fn("ERFC", {Num(1)}), "0.157299207050285"},
      {"ERFC.PRECISE", Fn("ERFC.PRECISE", {Num(-1)}), "1.84270079294971"},
      {"ERF.PRECISE", Fn("ERF.PRECISE", {Num(1)}), "0.842700792949715"},
      {"an error argument is the result", Fn("NORM.DIST", {Err(errNA), Num(0), Num(1), Bool(true)}), "#N/A"},
      {"a text argument", Fn("EXPON.DIST", {Str(u"x"), Num(1), Bool(true)}), "#VALUE!"},
  };
  RUN_TABLE(cases);
}

TEST(StatisticsRoutinesTest, ShapesAndPercentiles) {
  FakeWorkbook wb(1);
  TValueStack s(&wb);
  TXLSFormulaValue area;
  area.Kind = fvkArea;
  // The corners count from 0 and both belong to the area, so columns 0 to 2 and rows 0 to 1 are 3
  // * 2 = 6 cells.
  area.Col1 = 0, area.Row1 = 0, area.Col2 = 2, area.Row2 = 1;  // A1:C2
  EXPECT_EQ(functions::CellCount(area), 6);
  TXLSFormulaValue col = area;
  col.Col2 = 0, col.Row2 = 4;  // A1:A5
  EXPECT_TRUE(functions::IsVector(col));
  // A vector is one cell wide in one direction and longer in the other. A single cell is refused,
  // although one of its sides is 1, and so is a block of two by two.
  TXLSFormulaValue cell = col;
  cell.Row2 = 0;
  EXPECT_FALSE(functions::IsVector(cell));
  TXLSFormulaValue square = col;
  square.Col2 = 1, square.Row2 = 1;
  EXPECT_FALSE(functions::IsVector(square));
  TXLSArrayItem arr(2, 3);
  TXLSFormulaValue av;
  av.Kind = fvkArray;
  // The value points at the local array without taking it over; the array is declared first and so
  // outlives it. It is two columns by three rows against the area's three by two: the counts match
  // and the shapes do not, which is all SameCellCount asks.
  av.Array = &arr;
  EXPECT_EQ(functions::CellCount(av), 6);
  EXPECT_TRUE(functions::SameCellCount(area, av));
  TXLSFormulaValue wide = area;
  // With false, the two-row block A1:C2 shrinks to its last row, so both row bounds become 1.
  functions::ReduceToLine(wide, false);
  EXPECT_EQ(wide.Row1, 1);
  EXPECT_EQ(wide.Row2, 1);

  double p = 0;
  // The position is 0.25 * (5 - 1) = 1, exactly the second value, so no interpolation takes place.
  // The list of four below gives 0.75 and therefore 1 + 0.75 * (2 - 1) = 1.75. An empty list is
  // reported by the return value, not by a number.
  EXPECT_TRUE(functions::PercentileOf({1, 2, 3, 4, 5}, 0.25, p));
  EXPECT_EQ(p, 2);
  EXPECT_TRUE(functions::PercentileOf({1, 2, 3, 4}, 0.25, p));
  EXPECT_EQ(p, 1.75);
  EXPECT_FALSE(functions::PercentileOf({}, 0.25, p));
}

TEST(StatisticsRoutinesTest, Fits) {
  TFitRecord f;
  // The known y come first and the x second, as in the worksheet functions. ASSERT ends the test
  // on a failed fit, because the fields read below would then mean nothing.
  ASSERT_EQ(functions::LinearFit({2, 4, 6}, {1, 2, 3}, true, f), TFitStatus::Ok);
  EXPECT_EQ(f.Slope, 2);
  EXPECT_EQ(f.Intercept, 0);
  EXPECT_EQ(f.RSquared, 1);
  EXPECT_EQ(f.SSResid, 0);
  // A perfect fit leaves a residual of 0 to divide by, so F is set to a fixed large constant. It
  // is the figure that appears as 1.7e+308 in the LINEST table.
  EXPECT_EQ(f.F, functions::PERFECT_FIT_F);
  EXPECT_EQ(functions::LinearFit({2, 4, 6}, {3, 3, 3}, true, f), TFitStatus::NoXSpread);
  // Far from the origin the fit keeps its digits.
  ASSERT_EQ(functions::LinearFit({1e9 + 1, 1e9 + 3, 1e9 + 5}, {1e9, 1e9 + 1, 1e9 + 2}, true, f), TFitStatus::Ok);
  // Squares near 1e18 are 128 apart as doubles, so a fit from raw sums of squares would lose steps
  // of 1 and 2 altogether. An exact slope of 2 requires deviations from the mean.
  EXPECT_EQ(f.Slope, 2);
  double g = 0;
  ASSERT_TRUE(functions::GrowthAt({2, 4, 8}, {1, 2, 3}, 4, g));
  // The fit runs through logarithms and back, so 2 to the 4th power comes out near 16 and not
  // necessarily equal to it. A y of 0 has no logarithm and makes the call return false.
  EXPECT_NEAR(g, 16, 1e-12);
  EXPECT_FALSE(functions::GrowthAt({2, 0, 8}, {1, 2, 3}, 4, g));
}

TEST(StatisticsRoutinesTest, FinanceAndDates) {
  // The last value is discounted once and the first twice: 100 / 1.1 + 110 / 1.21 = 181.82.
  // Passing the payments in the other order would give a different sum.
  EXPECT_DOUBLE_EQ(functions::DiscountSum({110, 100}, 0.1), 100 / 1.1 + 110 / 1.21);
  double feb28 = 0, mar31 = 0, d2024 = 0;
  ASSERT_TRUE(EncodeSerialDate(2023, 2, 28, feb28));
  ASSERT_TRUE(EncodeSerialDate(2023, 3, 31, mar31));
  ASSERT_TRUE(EncodeSerialDate(2024, 6, 1, d2024));
  EXPECT_EQ(functions::DayCount(0, feb28, mar31), 31);
  EXPECT_EQ(functions::DayCount(4, feb28, mar31), 33);
  // Basis 1 counts real days: from 28 February to 31 March 2023 is 31. An unknown basis such as 7
  // gives 0 days and raises no error, so a caller that divides by the count has to check it first.
  EXPECT_EQ(functions::DayCount(1, feb28, mar31), 31);
  EXPECT_EQ(functions::DayCount(7, feb28, mar31), 0);
  // The length of the year depends on the date for basis 1 alone among these rows: 2024 is a leap
  // year and gives 366. Basis 0 gives 360 and basis 3 gives 365.
  EXPECT_EQ(functions::YearDays(1, d2024), 366);
  EXPECT_EQ(functions::YearDays(1, feb28), 365);
  EXPECT_EQ(functions::YearDays(0, feb28), 360);
  EXPECT_EQ(functions::YearDays(3, feb28), 365);
  // Rate 1 - (1000/10000)^(1/5) = 0.369 (rounded to 3 decimals): the first year's share.
  EXPECT_NEAR(functions::DBPeriod(5, 1, 12, 1000, 10000), 3690, 1e-9);
  // The first period takes 2 / 10 of the cost of 1000, which is 200. The span from 0 to 1 on the
  // next line covers the same period and must agree with it.
  EXPECT_NEAR(functions::DDBPeriod(2, 1, 10, 0, 1000), 200, 1e-12);
  EXPECT_NEAR(functions::VDBSpan(true, 2, 0, 1, 10, 0, 1000), 200, 1e-9);
  // The counterpart of the FINV row in the distribution table: the point found there for 0.01 with
  // 6 and 4 degrees of freedom leads back to 0.01.
  EXPECT_NEAR(functions::FDistRightTail(6, 4, 15.2068648611497), 0.01, 1e-12);
}

TEST(StatisticsRoutinesTest, TestStatistics) {
  std::uint8_t err = 0;
  const std::vector<double> a = {3, 4, 5, 8, 9, 1, 2, 4, 5}, b = {6, 19, 3, 2, 14, 4, 5, 17, 1};
  // The third argument is the number of tails and the fourth the kind of test, 1 being the paired
  // one. The error code is checked right after, because a plausible number could be returned along
  // with it.
  EXPECT_NEAR(functions::TTestP(a, b, 2, 1, err), 0.196015784925282, 1e-13);
  EXPECT_EQ(err, 0);
  EXPECT_NEAR(functions::TTestP(a, b, 2, 2, err), 0.191995886760396, 1e-13);
  EXPECT_NEAR(functions::TTestP(a, b, 1, 3, err), 0.101146961685084, 1e-9);
  // The returned number is ignored here; the code in err is what counts. The paired test needs
  // samples of equal length and answers #N/A otherwise, while the kind 2 test with a single value
  // in one sample answers #DIV/0!.
  functions::TTestP({1, 2}, {1, 2, 3}, 2, 1, err);
  EXPECT_EQ(err, errNA);
  functions::TTestP({1}, {1, 2, 3}, 2, 2, err);
  EXPECT_EQ(err, errDiv0);
  // A sigma of -1 means none was given, so the deviation is estimated from the data; this matches
  // the Z.TEST row without sigma. With one value there is nothing to estimate from, and the result
  // is NaN, which the worksheet function shows as #DIV/0!.
  EXPECT_NEAR(functions::ZTestP({3, 6, 7, 8, 6, 5, 4, 2, 1, 9}, 4, -1), 0.090574196851522, 1e-12);
  EXPECT_TRUE(std::isnan(functions::ZTestP({1}, 4, -1)));
}

// Every function of the family over hostile arguments: each call leaves exactly one value and
// raises nothing, and stays quick.
TEST(StatisticsHostileTest, NeverRaises) {
  FakeWorkbook wb(1);
  // Column A mixes numbers with a text, an error and a boolean. Column B holds numbers whose
  // products overflow or underflow, and a 0 to divide by.
  wb.Num("A1", 1);
  wb.Num("A2", 2);
  wb.Str("A3", u"x");
  wb.Err("A4", errNA);
  wb.Bool("A5", true);
  wb.Num("B1", 1e308);
  wb.Num("B2", -1e308);
  wb.Num("B3", 1e-308);
  wb.Num("B4", 0);
  TXLSFormulaEvaluator ev(&wb);
  // clang-format off
  const std::vector<Build> values = {
      Num(0), Num(-1), Num(1), Num(0.5), Num(2), Num(3.5), Num(1e308), Num(-1e308), Num(1e-308), Num(2147483648.0),
      Num(1e15), Str(u"a"), Str(u"3"), Str(u""), Bool(true), Err(errNA), Missing(), Ref("A1", "A5"), Ref("B1", "B4"),
      Ref("A1", "A1048576"), Ref("G1", "H9"), Ref("A3"), Ref("B1"), Arr(2, 2, {1, 2, 3, 4}), Row({1e308, -1e308, 5}),
      Row({1, 1, 1}), Row({0, 1e-300, 1e300}),
  };
  // clang-format on
  // The family's own functions: those it runs when called with their least arguments.
  std::vector<int> ids;
  // The dispatcher itself tells which functions belong to the family: it returns false for an id
  // it does not run. A function added to the family is therefore swept without being listed here.
  // The least number of arguments, each 1, is enough to ask.
  for (int id = 0; id < FUNC_ID_COUNT; ++id) {
    int mn = 0, mx = 0;
    if (XLSFuncNames().GetName(id).empty()) continue;
    XLSFuncNames().GetArgRange(id, mn, mx);
    TValueStack& s = ev.Stack();
    // Reset for each id, because the call before has left its result or its unused arguments on
    // the stack.
    s.Reset(false, 0, 25, 0);
    for (int i = 0; i < mn; ++i) s.PushFloat(1);
    s.BeginArgs(mn);
    if (functions::RunStatisticsFunction(s, id, mn)) ids.push_back(id);
  }
  // Without this the sweep would pass with an empty list, having tested nothing.
  ASSERT_GT(ids.size(), 100u);
  // A fixed seed gives the same sequence of calls on each run, so a failure can be repeated.
  // Unsigned arithmetic wraps by definition, which the generator relies on.
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after very few steps, so the lowest eight are
    // dropped. What remains is a number from 0 to 65535.
    return (seed >> 8) & 0xFFFF;
  };
  const auto start = std::chrono::steady_clock::now();
  for (int id : ids) {
    int mn = 0, mx = 0;
    XLSFuncNames().GetArgRange(id, mn, mx);
    // Some functions take a long list of arguments; three beyond the least are enough to reach the
    // optional ones and keep the calls short.
    if (mx > mn + 3) mx = mn + 3;
    const std::string name(XLSFuncNames().GetName(id).begin(), XLSFuncNames().GetName(id).end());
    for (int trial = 0; trial < 150; ++trial) {
      // Both ends are included. When the least and greatest counts are equal the modulus is 1 and
      // the count is that number; the + 1 also prevents a modulus of 0.
      const int count = mn + static_cast<int>(next() % static_cast<unsigned>(mx - mn + 1));
      std::vector<Build> args;
      // Collects the indexes of the chosen values: "3 17 " means 0.5 and the range A1:A5. Together
      // with the function's name this is enough to rebuild a failing call.
      std::string text;
      for (int i = 0; i < count; ++i) {
        const std::size_t k = next() % values.size();
        args.push_back(values[k]);
        text += std::to_string(k) + " ";
      }
      TXLSPtgsBuilder b;
      Fn(name.c_str(), args)(b);
      TXLSFormulaValue v;
      const auto t0 = std::chrono::steady_clock::now();
      EXPECT_NO_THROW(ev.Evaluate(b.Bytes().data(), b.Size(), 0, 25, 0, v)) << name << " with values " << text;
      // An empty stack has Top at -1, so the result has been taken off into v and no argument
      // remains. A leftover would also disturb the next trial, since all of them share this
      // evaluator.
      EXPECT_EQ(ev.Stack().Top, -1) << name << " with values " << text;
      const auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
      // A limit for each call as well as for the whole sweep below: the first names the function
      // and values that are slow, the second catches a small slowdown spread over thousands of
      // calls.
      EXPECT_LT(ms, 2000) << name << " with values " << text;
    }
  }
  const auto total =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(total, 60000);
}

}  // namespace
}  // namespace formula
