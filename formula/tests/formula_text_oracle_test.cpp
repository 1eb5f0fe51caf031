// Generated formulas entered as text: compiled by the encoder, evaluated by the evaluator and compared
// with HyperFormula's values of the same texts (node, tests/hyperformula installed with npm ci;
// without it the test skips). The differences kept on purpose are listed in kAllowed with their
// reasons. THC_ORACLE_SEED picks another generated set.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/testing/require_tool.h"
#include "core/unicode.h"
#include "formula/language/encoder.h"
#include "formula/support/locale.h"
#include "formula/tests/eval_oracle_harness.h"
#include "formula/tests/evaluator_test_util.h"

namespace formula {
namespace {

namespace fs = std::filesystem;
using namespace formula::testing;

// Differences the engine keeps on purpose. A formula whose text contains Pattern is not compared;
// where Pattern is null the generator below keeps the case out (the comment there says how), since
// no fixed text marks it.
struct Allowed {
  const char* pattern;
  const char* reason;
};
const Allowed kAllowed[] = {
    {nullptr, "= and <> bind less tightly than <, <=, > and >= here; the oracle gives all comparisons one priority"},
    {nullptr, "INT rounds a negative number down, as spreadsheet applications do; the oracle truncates toward zero"},
    {nullptr, "ROUND rounds a decimal half as written; the oracle rounds the binary value"},
    {nullptr, "PRODUCT without any number is 0, as in spreadsheet applications; the oracle gives 1"},
    {nullptr, "0^0 is #NUM!, as the desktop program caches it; the oracle gives 1"},
    {nullptr, "a number becomes text with 15 significant digits; the oracle writes the shortest exact form"},
    {nullptr, "MOD of a number past 2^53 and other huge powers meet different limits on the two sides"},
    {nullptr,
     "when several errors arise, the engine's two-argument math functions (MOD) report the last argument's; two errors count as agreeing"},
    {nullptr,
     "the oracle reads no doubled quote inside a text, no TRUE or FALSE without parentheses and no capital E in a number: OracleSpelling rewrites them for it"},
};

bool IsAllowed(const std::string& Text) {
  for (const auto& a : kAllowed)
    if (a.pattern && Text.find(a.pattern) != std::string::npos) return true;
  return false;
}

// The same formula as the oracle reads it: it knows TRUE and FALSE only as calls, an exponent only
// with a small e, and no doubled quote inside a text.
std::string OracleSpelling(const std::string& Text) {
  std::string out;
  for (std::size_t i = 0; i < Text.size();) {
    const char c = Text[i];
    if (c == '"') {
      std::string lit = "\"";
      bool doubled = false;
      for (++i; i < Text.size(); ++i) {
        if (Text[i] != '"') {
          lit += Text[i];
        } else if (i + 1 < Text.size() && Text[i + 1] == '"') {
          lit += "\"&CHAR(34)&\"";
          doubled = true;
          ++i;
        } else {
          ++i;
          break;
        }
      }
      lit += "\"";
      out += doubled ? "(" + lit + ")" : lit;
    } else if (Text.compare(i, 4, "TRUE") == 0 || Text.compare(i, 5, "FALSE") == 0) {
      const std::size_t n = Text[i] == 'T' ? 4 : 5;
      out += Text.substr(i, n);
      i += n;
      if (i >= Text.size() || Text[i] != '(') out += "()";
    } else if (c == 'E' && i > 0 && Text[i - 1] >= '0' && Text[i - 1] <= '9') {
      out += 'e';
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Formulas over the cells A1:D12 of the shared sheet, written as a user would type them: constants,
// references, every operator and calls of functions the evaluator computes, with spaces here and
// there. Texts appear in concatenations and comparisons and column B (texts, booleans and blanks)
// only inside areas, so results do not hinge on how either side coerces text or blank cells in
// arithmetic; the compiler's work (precedence, association, references, argument lists) decides them.
class OracleFormulaGenerator {
public:
  explicit OracleFormulaGenerator(unsigned Seed) : r_(Seed) {}
  std::string Formula() {
    static const char* cmp[] = {"=", "<>", "<", "<=", ">", ">="};
    switch (Pick(6)) {
      // Numbers are rounded before they become text: the engine writes 15 significant digits,
      // the oracle the shortest text that reads back exactly.
      case 0:
        return Text() + Sp() + "&" + Sp() + "MAX(MIN(ROUND(" + Num(0) + ",0),1E9),-1E9)" +
               (Pick(2) ? "&" + Text() : "");
      case 1: return Text() + cmp[Pick(6)] + Text();
      case 2: return "(" + Num(0) + ")" + Sp() + cmp[Pick(6)] + Sp() + "(" + Num(0) + ")";
      default: return Num(0);
    }
  }

private:
  int Pick(int N) { return static_cast<int>(r_() % static_cast<unsigned>(N)); }
  std::string Sp() { return Pick(8) == 0 ? " " : ""; }
  std::string Text() {
    static const char* texts[] = {"\"abc\"", "\"12\"", "\"\"", "\"a\"\"b\"", "\"Temp\"", "\"ABC\""};
    return texts[Pick(6)];
  }
  std::string Cell() {
    static const char cols[] = {'A', 'A', 'C', 'C', 'C', 'D'};  // D (with its #N/A) less often
    return std::string(Pick(4) == 0 ? "$" : "") + cols[Pick(6)] + (Pick(4) == 0 ? "$" : "") +
           std::to_string(1 + Pick(12));
  }
  std::string Area() {
    const int c1 = Pick(4), c2 = c1 + Pick(4 - c1), r1 = 1 + Pick(12), r2 = r1 + Pick(13 - r1);
    return std::string(1, static_cast<char>('A' + c1)) + std::to_string(r1) + ":" +
           std::string(1, static_cast<char>('A' + c2)) + std::to_string(r2);
  }
  std::string Number() {
    switch (Pick(4)) {
      case 0: return std::to_string(Pick(10));
      case 1: return std::to_string(Pick(100)) + "." + std::to_string(Pick(100));
      case 2: return std::to_string(Pick(1000));
      default: return std::to_string(1 + Pick(9)) + "E" + std::to_string(Pick(5));
    }
  }
  std::string Args(int D, int N, bool Areas) {
    std::string s;
    for (int i = 0; i < N; ++i) s += (i ? "," : "") + Sp() + (Areas && Pick(2) ? Area() : Num(D + 1));
    return s;
  }
  std::string Atom(int D) {
    static const char* aggregates[] = {"SUM", "AVERAGE", "MIN", "MAX", "COUNT", "COUNTA", "PRODUCT"};
    switch (Pick(D > 2 ? 4 : 12)) {
      case 0:
      case 1: return Number();
      case 2: return Cell();
      case 3: return Pick(2) ? "TRUE" : "FALSE";
      case 4: return "(" + Num(D + 1) + ")";
      case 5:
      case 6: {
        // PRODUCT always gets a number: without any it is 0 here, as in spreadsheet applications,
        // and 1 in the oracle.
        const int f = Pick(7);
        return std::string(aggregates[f]) + "(" + (f == 6 ? Number() + "," : "") + Args(D, 1 + Pick(3), true) + ")";
      }
      // Whole numbers only: a decimal half rounds as written here and as its binary value in the
      // oracle.
      case 7: return "ROUND(" + Num(D + 1) + "," + Sp() + "0)";
      case 8: return "IF(" + Num(D + 1) + "," + Num(D + 1) + "," + Num(D + 1) + ")";
      case 9: {
        // INT of a negative number: the oracle truncates toward zero, spreadsheet applications
        // round down, so INT is given non-negative numbers.
        static const char* one[] = {"ABS(", "NOT(", "INT(ABS(", "ISNA("};
        const int f = Pick(4);
        return std::string(one[f]) + Num(D + 1) + (f == 2 ? "))" : ")");
      }
      case 10: return std::string(Pick(2) ? "AND(" : "OR(") + Args(D, 1 + Pick(2), false) + ")";
      default: return "MOD(" + Num(D + 1) + "," + Num(D + 1) + ")";
    }
  }
  std::string Num(int D) {
    static const char* ops[] = {"+", "-", "*", "/", "^", "=", "<>", "<", "<=", ">", ">="};
    std::string s;
    if (Pick(6) == 0) s += Pick(3) ? "-" : "+";
    s += Atom(D);
    if (Pick(10) == 0) s += "%";
    const int n = D > 2 ? 0 : Pick(3);
    int family = 0;  // 1: = and <>, 2: <, <=, >, >=
    for (int i = 0; i < n; ++i) {
      int op = Pick(Pick(3) ? 5 : 11);
      // One chain mixes no equality with order comparisons: this engine binds = and <> less
      // tightly than the others, the oracle gives them all one priority.
      if (op >= 5) {
        const int f = op <= 6 ? 1 : 2;
        if (family && f != family) op = family == 1 ? 5 + Pick(2) : 7 + Pick(4);
        family = op <= 6 ? 1 : 2;
      }
      // Powers keep to small exponents: huge values meet the two sides' different limits (MOD of
      // a number past 2^53) rather than anything the compiler decides. The exponent is never 0:
      // 0^0 is #NUM! here, as the desktop program caches it, and 1 in the oracle.
      s += Sp() + ops[op] + Sp() + (op == 4 ? std::to_string(1 + Pick(3)) : Atom(D));
    }
    return s;
  }
  std::mt19937 r_;
};

TEST(FormulaTextOracle, GeneratedFormulasEvaluateAsTheOracleDoes) {
  const fs::path oracleDir = fs::path(THC_FORMULA_SOURCE_DIR) / "tests" / "hyperformula";
  REQUIRE_PEER(fs::exists(oracleDir / "node_modules" / "hyperformula"),
               "hyperformula, @formulajs (npm ci --prefix formula/tests/hyperformula)");
  REQUIRE_TOOL("node");

  FakeWorkbook wb{1};
  SharedSheet sheet(wb);
  std::mt19937 rng(20261210);
  const char* words[] = {"x", "abc", "Temp", "12a"};
  for (int r = 0; r < 12; ++r) {
    sheet.Num(0, r, static_cast<int>(rng() % 2001) / 100.0 - 10);  // A: numbers
    switch (rng() % 5) {                                           // B: numbers, texts, booleans, blanks
      case 0: sheet.Num(1, r, static_cast<int>(rng() % 50)); break;
      case 1: sheet.Str(1, r, words[rng() % 4]); break;
      case 2: sheet.Bool(1, r, rng() % 2 == 0); break;
      default: break;
    }
    sheet.Num(2, r, r % 6 == 0 ? 0 : static_cast<int>(rng() % 9) + 1);  // C: small integers and zeros
    if (r == 7) sheet.Err(3, r, errNA, "#N/A");                         // D: numbers with one error
    else sheet.Num(3, r, r + 0.25);
  }
  wb.Sheet().CalcDimension();

  const char* seedText = std::getenv("THC_ORACLE_SEED");
  OracleFormulaGenerator g(seedText ? static_cast<unsigned>(std::atoi(seedText)) : 20261212u);
  std::vector<std::string> formulas;
  for (int i = 0; i < 600; ++i) formulas.push_back(g.Formula());

  std::string json = "{\"sheet\":" + sheet.ToJson() + ",\"formulas\":[";
  for (std::size_t i = 0; i < formulas.size(); ++i) json += (i ? "," : "") + Json("=" + OracleSpelling(formulas[i]));
  json += "]}";
  std::string out;
  const bool ran = RunNodeOracle(oracleDir / "eval_oracle.js", json, out);
  ASSERT_TRUE(ran) << out;
  const std::vector<std::string> want = ParseResults(out);
  ASSERT_EQ(want.size(), formulas.size()) << out;

  workbook::TXLSErrorManager errors;
  errors.SetSaveToList(true);
  TXLSFormulaEvaluator ev{&wb};
  int compared = 0, bothErrors = 0;
  for (std::size_t i = 0; i < formulas.size(); ++i) {
    const std::string& text = formulas[i];
    std::vector<std::uint8_t> code;
    ASSERT_TRUE(CompileFormula(core::utf8_to_utf16(text), errors, nullptr, true, TFormulaLocale::Invariant(), code, 0,
                               25, static_cast<int>(i)))
        << "=" << text;
    if (IsAllowed(text)) continue;
    TXLSFormulaValue v;
    ev.Evaluate(code.data(), static_cast<int>(code.size()), 0, 25, static_cast<int>(i), v);
    std::string got = Describe(v);
    if (got.rfind("ref:", 0) == 0) got = got.substr(4);
    if (got == "<empty>") got = "0";
    // Which error wins when several arise in one formula is no concern of the compiler, and the
    // engine's two-argument math functions look at their last argument first (see kAllowed's
    // note): two errors agree.
    if (got[0] == '#' && want[i][0] == '#') {
      ++bothErrors;
      continue;
    }
    EXPECT_TRUE(SameResult(got, want[i]))
        << "=" << text << " (oracle: =" << OracleSpelling(text) << "): engine " << got << ", oracle " << want[i];
    ++compared;
  }
  // Most formulas give a value, so the comparison is not carried by agreeing errors.
  EXPECT_GT(compared, 350) << bothErrors << " formulas gave an error on both sides";
}

}  // namespace
}  // namespace formula
