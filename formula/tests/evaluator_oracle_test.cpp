// Runs generated formulas through the evaluator and through HyperFormula (node) and compares every
// result. Cases that differ on purpose are listed in kAllowed with their reason.
// The oracle runs under node from tests/hyperformula (installed with npm ci); without it the test
// skips.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/testing/require_tool.h"
#include "core/unicode.h"
#include "formula/tests/eval_oracle_harness.h"
#include "formula/tests/evaluator_test_util.h"

namespace formula {
namespace {

namespace fs = std::filesystem;
using namespace formula::testing;

// A formula as text (for the oracle) and as byte code (for the engine).
struct Expr {
  // Formula source without the leading "=", which Compare adds before sending it to the oracle.
  std::string text;
  // May be nullptr when Compare is given ready byte code in Codes, because it is not called then.
  Build build;
};

// Seventeen significant digits let the oracle read back the very same double, so 1.005 is spelled
// 1.0049999999999999, and kAllowed has to use that spelling.
Expr N(double V) { return {NumText(V), Num(V)}; }
// V goes into the formula text as it stands, so it must not contain a double quote.
Expr S(const std::string& V) { return {"\"" + V + "\"", Str(core::utf8_to_utf16(V))}; }
Expr R(const char* From, const char* To = nullptr) {
  return {To ? std::string(From) + ":" + To : std::string(From), Ref(From, To)};
}
Expr F(const char* Name, const std::vector<Expr>& Args) {
  std::string text = std::string(Name) + "(";
  std::vector<Build> builds;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    if (i) text += ",";
    text += Args[i].text;
    builds.push_back(Args[i].build);
  }
  return {text + ")", Fn(Name, builds)};
}
// Adds no parentheses: an operand that binds more loosely than &, such as a comparison, would be
// read differently from the byte code built here.
Expr Concat(const Expr& A, const Expr& B) { return {A.text + "&" + B.text, Op(ptgConcat, A.build, B.build)}; }

// Differences the engine keeps on purpose: formulas whose text contains Pattern are not compared.
struct Allowed {
  // Matched anywhere in the text, so a match inside a nested call excludes the whole formula.
  const char* pattern;
  const char* reason;
};
// The closing parenthesis in a pattern keeps the exclusion narrow: "AND(B1:B30)" skips that one
// call, while AND(-2.5,"4",B1:B30) is still compared.
const Allowed kAllowed[] = {
    {"SUM(TRUE", "the oracle does not read TRUE without parentheses as a boolean"},
    {"AGGREGATE(", "the oracle has no AGGREGATE"},
    {"PRODUCT(G1:G5)", "PRODUCT without any number is 0 in spreadsheet applications; the oracle gives 1"},
    {"PRODUCT(B3)", "as above, for a single blank or text cell"},
    {"AND(B1:B30)",
     "AND and OR pass over the empty cells of a reference, as spreadsheet applications do; the oracle reads them as FALSE"},
    {"AND(G1:G5)", "as above: with no logical value left the result is #VALUE!"},
    {"OR(G1:G5)", "as above"},
    {"ROUND(1.0049999999999999,2)",
     "a decimal half rounds as written (1.01), as spreadsheet applications do; the oracle rounds the binary value"},
    {"SUM(IF(1,A1:A3))", "IF hands on its reference argument as a reference; the oracle reduces it to one value"},
};

bool IsAllowed(const std::string& Text) {
  for (const auto& a : kAllowed)
    if (Text.find(a.pattern) != std::string::npos) return true;
  return false;
}

class EvaluatorOracleTest : public ::testing::Test {
protected:
  void SetUp() override {
    oracleDir = fs::path(THC_FORMULA_SOURCE_DIR) / "tests" / "hyperformula";
    REQUIRE_PEER(fs::exists(oracleDir / "node_modules" / "hyperformula"),
                 "hyperformula, @formulajs (npm ci --prefix formula/tests/hyperformula)");
    REQUIRE_TOOL("node");
  }

  // Evaluates each formula in column Z of sheet 0 and returns the oracle's results beside ours.
  void Compare(SharedSheet& Sheet, const std::vector<Expr>& Formulas,
               const std::vector<std::vector<std::uint8_t>>* Codes = nullptr) {
    wb.Sheet().CalcDimension();
    std::string json = "{\"sheet\":" + Sheet.ToJson() + ",\"formulas\":[";
    // Json escapes the quotes of string literals, so ="avg:"&... stays one valid JSON string.
    for (std::size_t i = 0; i < Formulas.size(); ++i) json += (i ? "," : "") + Json("=" + Formulas[i].text);
    json += "]}";
    std::string out;
    const bool ran = RunNodeOracle(oracleDir / "eval_oracle.js", json, out);
    // A failed ASSERT leaves only Compare, not the test that called it, so statements placed after
    // a Compare call would still run.
    ASSERT_TRUE(ran) << out;
    const std::vector<std::string> want = ParseResults(out);
    // Results are paired with formulas by position, so the counts must agree before want[i] is
    // read.
    ASSERT_EQ(want.size(), Formulas.size()) << out;
    int compared = 0;
    for (std::size_t i = 0; i < Formulas.size(); ++i) {
      // Allowed formulas were still sent to the oracle; dropping them only here keeps index i the
      // same on both sides.
      if (IsAllowed(Formulas[i].text)) continue;
      TXLSPtgsBuilder b;
      std::vector<std::uint8_t> code;
      if (Codes) {
        // Codes runs parallel to Formulas and needs an entry for each of them.
        code = (*Codes)[i];
      } else {
        Formulas[i].build(b);
        code = b.Bytes();
      }
      TXLSFormulaValue v;
      // Column index 25 is Z, and formula i sits in row index i. The position matters for results
      // that depend on the formula's cell.
      ev.Evaluate(code.data(), static_cast<int>(code.size()), 0, 25, static_cast<int>(i), v);
      std::string got = Describe(v);
      // The prefix has to go first: a reference to a blank cell gives "ref:<empty>", then
      // "<empty>", and on the next line "0".
      if (got.rfind("ref:", 0) == 0) got = got.substr(4);
      if (got == "<empty>") got = "0";
      EXPECT_TRUE(SameResult(got, want[i])) << "=" << Formulas[i].text << ": engine " << got << ", oracle " << want[i];
      ++compared;
    }
    // Fails a run in which kAllowed excluded every formula, which would otherwise pass without
    // having compared anything.
    EXPECT_GT(compared, 0);
  }

  fs::path oracleDir;
  FakeWorkbook wb{1};
  // Built from the address of wb, so wb must stay declared before it.
  TXLSFormulaEvaluator ev{&wb};
};

TEST_F(EvaluatorOracleTest, AggregatesOverGeneratedSheet) {
  SharedSheet sheet(wb);
  // The fixed seed repeats the same sheet on a given standard library. Adding, removing or
  // reordering draws changes the values that follow.
  std::mt19937 rng(20261210);
  std::uniform_real_distribution<double> value(-50, 50);
  const char* words[] = {"x", "abc", "Temp", "12a"};
  for (int r = 0; r < 30; ++r) {
    sheet.Num(0, r, std::round(value(rng) * 100) / 100);  // A: numbers
    switch (rng() % 4) {                                  // B: numbers, texts, blanks
      case 0: sheet.Num(1, r, std::round(value(rng))); break;
      case 1: sheet.Str(1, r, words[rng() % 4]); break;
      default: break;
    }
    if (rng() % 3 == 0) sheet.Bool(2, r, rng() % 2 == 0);  // C: numbers and booleans
    else sheet.Num(2, r, std::round(value(rng) * 10) / 10);
    sheet.Num(3, r, r % 5 == 0 ? 0 : 1);          // D: ones and zeros
    // Row index 17 is E18, so E1:E30 contains the error while the E1:E10 used with SUBTOTAL does
    // not.
    if (r == 17) sheet.Err(4, r, errNA, "#N/A");  // E: numbers with one error
    else sheet.Num(4, r, r + 0.5);
  }
  // Column G is never written, so G1:G5 stands for a range of blanks only.
  const std::vector<Expr> ranges = {R("A1", "A30"), R("B1", "B30"), R("C1", "C30"), R("A1", "C30"),
                                    R("D1", "D30"), R("E1", "E30"), R("G1", "G5"),  R("B3")};
  const char* fns[] = {"SUM",     "AVERAGE", "AVERAGEA", "MAX",    "MAXA",       "MIN", "MINA",
                       "PRODUCT", "SUMSQ",   "COUNT",    "COUNTA", "COUNTBLANK", "AND", "OR"};
  std::vector<Expr> formulas;
  for (const char* fn : fns)
    for (const auto& r : ranges) formulas.push_back(F(fn, {r}));
  // COUNTBLANK takes a single range, so it is left out of the calls with several arguments.
  for (const char* fn : fns)
    if (std::string(fn) != "COUNTBLANK") {
      formulas.push_back(F(fn, {R("A1", "A10"), N(3), R("D1", "D4")}));
      // Mixes a numeric text passed directly with texts in cells, which functions such as SUM
      // treat differently.
      formulas.push_back(F(fn, {N(-2.5), S("4"), R("B1", "B30")}));
    }
  for (int k : {1, 2, 3, 4, 5, 6, 9}) {
    formulas.push_back(F("SUBTOTAL", {N(k), R("A1", "C30")}));
    formulas.push_back(F("SUBTOTAL", {N(k + 100), R("A1", "A30"), R("E1", "E10")}));
  }
  // Several values are exact halves at one of the digit counts, such as 2.5 at 0 and 0.125 at 2,
  // on both sides of zero; -1 rounds to tens.
  for (double x : {2.5, -2.5, 12.5, 0.125, 1.005, -0.0049, 1234.5678, 1e15 + 0.5})
    for (int d : {0, 2, -1, 3}) formulas.push_back(F("ROUND", {N(x), N(d)}));
  formulas.push_back(F("ROUND", {F("AVERAGE", {R("A1", "A30")}), N(2)}));
  formulas.push_back(Concat(S("avg:"), F("ROUND", {F("AVERAGE", {R("A1", "A30")}), N(2)})));
  formulas.push_back(Concat(S("min:"), F("MIN", {R("A1", "A30")})));
  // D1 is 0 because row index 0 is divisible by 5, so AND is FALSE and the result is "no".
  formulas.push_back(F("IF", {F("AND", {R("D1", "D4")}), N(1), S("no")}));
  formulas.push_back(F("SUM", {F("IF", {N(1), R("A1", "A3")})}));
  formulas.push_back(F("AGGREGATE", {N(9), N(6), R("E1", "E30")}));
  Compare(sheet, formulas);
}

// The console's report: 32,000 value rows under a header row and the six summary formulas, as BIFF8
// tokens.
TEST_F(EvaluatorOracleTest, ReportSheetFormulas) {
  SharedSheet sheet(wb);
  // The header is in A1 row 28, index 27. The loop below uses r as a 0-based index, so values fill
  // A1 rows 29 to 32028, which is 32,000 rows.
  const int first = 28, last = 32028;  // A1 row numbers
  sheet.Str(1, first - 1, "温度");
  sheet.Str(2, first - 1, "湿度");
  std::mt19937 rng(7);
  for (int r = first; r < last; ++r) {
    sheet.Num(1, r, static_cast<int>(rng() % 1201) / 10.0 - 40);  // -40.0 .. 80.0
    sheet.Num(2, r, static_cast<int>(rng() % 1001) / 10.0);       // 0.0 .. 100.0
  }
  struct Line {
    const char* label;
    const char* fn;
    int col;
    bool rounded;
  } lines[] = {
      {"    温度平均值:", "AVERAGE", 1, true}, {"    湿度平均值:", "AVERAGE", 2, true},
      {"    温度最小值:", "MIN", 1, false},    {"    湿度最小值:", "MIN", 2, false},
      {"    温度最大值:", "MAX", 1, false},    {"    湿度最大值:", "MAX", 2, false},
  };
  std::vector<Expr> formulas;
  std::vector<std::vector<std::uint8_t>> codes;
  for (const auto& l : lines) {
    const std::string col = l.col == 1 ? "B" : "C";
    // Starts at the header row, B28:B32028, so the functions must pass over the header text.
    const std::string range = col + std::to_string(first) + ":" + col + std::to_string(last);
    std::string call = std::string(l.fn) + "(" + range + ")";
    if (l.rounded) call = "ROUND(" + call + ",2)";
    // Only the text is needed here; the engine gets the bytes collected in codes.
    formulas.push_back({"\"" + std::string(l.label) + "\"&" + call, nullptr});
    // BIFF8: string (16-bit characters), area, function, [2, ROUND], concatenation.
    std::vector<std::uint8_t> c{0xFF, 0x17};
    const std::u16string label = core::utf8_to_utf16(l.label);
    // The length is one byte counting UTF-16 units, so a label can have at most 255 of them.
    c.push_back(static_cast<std::uint8_t>(label.size()));
    c.push_back(0x01);
    // Low byte first: U+6E29 becomes 29 6E.
    for (char16_t ch : label)
      c.insert(c.end(), {static_cast<std::uint8_t>(ch & 0xFF), static_cast<std::uint8_t>(ch >> 8)});
    // Tokens hold 0-based rows: 27 and 32027, the latter 0x7D1B and written 1B 7D. The 0xC0 in
    // each column's high byte marks row and column as relative.
    const int r1 = first - 1, r2 = last - 1;
    c.insert(c.end(), {0x25, static_cast<std::uint8_t>(r1 & 0xFF), static_cast<std::uint8_t>(r1 >> 8),
                       static_cast<std::uint8_t>(r2 & 0xFF), static_cast<std::uint8_t>(r2 >> 8),
                       static_cast<std::uint8_t>(l.col), 0xC0, static_cast<std::uint8_t>(l.col), 0xC0});
    // Built-in function ids; a name other than AVERAGE or MIN falls through to 7, MAX.
    const std::uint8_t fid = std::string(l.fn) == "AVERAGE" ? 5 : std::string(l.fn) == "MIN" ? 6 : 7;
    // The variable-argument token carries an argument count, here 1, before the 16-bit function
    // id.
    c.insert(c.end(), {0x42, 0x01, fid, 0x00});
    // Operands come before their function: the inner result is already on the stack, then the
    // integer 2, then ROUND, whose fixed-argument token has no count.
    if (l.rounded) c.insert(c.end(), {0x1E, 0x02, 0x00, 0x41, 27, 0x00});
    // Comes last, joining the label pushed first, as the left operand, with the number.
    c.push_back(0x08);
    codes.push_back(c);
  }
  Compare(sheet, formulas, &codes);
}

}  // namespace
}  // namespace formula
