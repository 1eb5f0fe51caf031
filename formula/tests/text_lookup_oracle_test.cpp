// Text, lookup, conditional and database functions compared with HyperFormula (node; skips without
// tests/hyperformula/node_modules) over formulas generated on one shared sheet. The differences kept
// on purpose are listed in kAllowed with their reasons.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/testing/require_tool.h"
#include "formula/tests/eval_oracle_harness.h"
#include "formula/tests/text_lookup_test_util.h"

namespace formula {
namespace {

namespace fs = std::filesystem;
using namespace formula::testing;

struct Allowed {
  // Literal text, not a regular expression. The "^" matters for "^LOOKUP(": without it the pattern
  // would also be found inside "VLOOKUP(" and "HLOOKUP(", and those formulas would drop out of the
  // comparison.
  const char* pattern;
  // Kept for the reader; IsAllowed looks at the pattern alone.
  const char* reason;
};
// A formula containing Pattern (or, for "^...", starting with it) is not compared.
const Allowed kAllowed[] = {
    {"TEXT(",
     "HyperFormula's TEXT knows only a few number formats; TEXT is checked against LibreOffice instead "
     "(libreoffice/text_formats.tsv)"},
    {"^LOOKUP(", "HyperFormula has no LOOKUP; it is checked by the table tests"},
    {"COUNTIF(A1:A12,\"<>\")", "the criterion \"<>\" selects non-blank cells here, as in spreadsheet applications"},
    {"\">c\"", "order comparisons of texts select by text order here; HyperFormula's criteria give an error"},
    {"\"*b\"", "HyperFormula reads wildcards only with its globbing option"},
    {"\"a*\"", "as above"},
    {"\"?b*\"", "as above"},
};

// Text is a formula as the generator stores it, without the leading "=", so an anchored pattern
// has to match from its first character.
bool IsAllowed(const std::string& Text) {
  for (const auto& a : kAllowed) {
    const std::string p = a.pattern;
    // rfind with position 0 can match only at the start, which makes it a prefix test; the other
    // branch searches the whole formula, nested calls included.
    if (p[0] == '^' ? Text.rfind(p.substr(1), 0) == 0 : Text.find(p) != std::string::npos) return true;
  }
  return false;
}

// Builds the cells, generates 400 formulas, has node evaluate them in one batch, then runs the
// engine on each one and compares the two results by index.
TEST(TextLookupOracle, GeneratedFormulasAgreeWithHyperFormula) {
  const fs::path dir = fs::path(THC_FORMULA_SOURCE_DIR) / "tests" / "hyperformula";
  REQUIRE_PEER(fs::exists(dir / "node_modules" / "hyperformula"),
               "hyperformula, @formulajs (npm ci --prefix formula/tests/hyperformula)");
  REQUIRE_TOOL("node");

  // A1:A12 sorted numbers, B1:B12 words, C1:C12 numbers with repeats, D1:D12 texts and numbers,
  // E1:E12 numbers falling; F1:K1 sorted numbers across with F2:K2 words below.
  FakeWorkbook wb(1);
  // Cells go in through sheet, not wb: ToJson later sends them to node, while the engine reads wb,
  // so both sides must see the same content. Column and row count from 0, column first.
  SharedSheet sheet(wb);
  const char* words[] = {"apple", "Banana", "cherry", "date", "Elder", "fig", "grape", "abc", "xbx", "ab", "b", "Cab"};
  for (int r = 0; r < 12; ++r) {
    // Rises from -5 in A1 to 22.5 in A12; the approximate VLOOKUP, LOOKUP and MATCH cases need
    // this ascending order.
    sheet.Num(0, r, r * 2.5 - 5);
    sheet.Str(1, r, words[r]);
    // Gives 0, 2, 4, 1, 3 and then repeats, so the criteria on column C can select several rows.
    sheet.Num(2, r, (r * 7) % 5);
    if (r % 3 == 0) sheet.Str(3, r, words[(r + 5) % 12]);
    else sheet.Num(3, r, r * 1.5);
  }
  // Falls from 50 in E1 to 11.5 in E12, the descending order that MATCH with type -1 requires.
  for (int r = 0; r < 12; ++r) sheet.Num(4, r, 50 - r * 3.5);
  for (int c = 0; c < 6; ++c) {
    sheet.Num(5 + c, 0, c * 4 - 6);
    sheet.Str(5 + c, 1, words[c + 3]);
  }
  // A database in M1:O9 (Region, Price, Qty) and criteria blocks in Q1:V3.
  const char* regions[] = {"North", "South", "North", "East", "West", "North", "South", "East"};
  sheet.Str(12, 0, "Region");
  sheet.Str(13, 0, "Price");
  sheet.Str(14, 0, "Qty");
  for (int r = 1; r <= 8; ++r) {
    sheet.Str(12, r, regions[r - 1]);
    // Prices come out as 19, 10, 24, 15, 6, 20, 11, 25. The bounds of ">10", "<25" and ">20" each
    // occur as a price, so a strict comparison done as an inclusive one changes the selection.
    sheet.Num(13, r, 5 + (r * 37) % 23);
    // One text among the quantities makes DCOUNT, which counts numbers, differ from DCOUNTA, which
    // counts non-blank cells.
    if (r == 4) sheet.Str(14, r, "n/a");
    else sheet.Num(14, r, r % 4 + 1);
  }
  // Price stands twice so that R1:S2 can ask for a range: conditions in one row must all hold,
  // here above 10 and below 25.
  const char* critHead[] = {"Region", "Price", "Price", "Qty", "Region", "Price"};
  const char* critRow1[] = {"North", ">10", "<25", ">=2", "South", ">20"};
  for (int c = 0; c < 6; ++c) {
    sheet.Str(16 + c, 0, critHead[c]);
    sheet.Str(16 + c, 1, critRow1[c]);
  }
  // A second criteria row is an alternative: Q1:Q3 selects North or East, Q1:Q2 only North.
  sheet.Str(16, 2, "East");
  wb.Sheet().CalcDimension();

  // The fixed seed makes a failure repeatable. Adding or removing a draw shifts the rest of the
  // sequence and so changes the formulas after it.
  std::mt19937 rng(20261210);
  // Gives 0 to n - 1; n must be positive, as it is the divisor.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Gives -10 to 20, about a third of them with ".5" appended: 7 becomes "7.5", -10 becomes
  // "-10.5". Values below -5 come before all of column A.
  auto num = [&] { return std::to_string(pick(31) - 10) + (pick(3) == 0 ? ".5" : ""); };
  const char* wordArgs[] = {"\"apple\"", "\"BANANA\"", "\"fig\"", "\"zzz\"", "\"b\"", "\"ab\""};
  // The order counts: pick(5) takes the numeric criteria at the front and 5 + pick(3) the next
  // three for texts. Only COUNTIF draws from all twelve, so a new entry means adjusting these
  // indexes.
  const char* crits[] = {"\">2\"", "\"<=0\"", "\"<>3\"", "\"=1\"", "3",      "\"fig\"",
                         "\"b\"",  "\">c\"",  "\"<>\"",  "\"*b\"", "\"a*\"", "\"?b*\""};
  std::vector<std::string> formulas;
  for (int i = 0; i < 400; ++i) {
    // The three ranges share r1 and r2, because SUMIFS and COUNTIFS need areas of equal size. They
    // span one to seven rows and end at row 12 at the latest.
    const int r1 = 1 + pick(6), r2 = r1 + pick(7);
    const std::string rangeA = "A" + std::to_string(r1) + ":A" + std::to_string(r2);
    const std::string rangeB = "B" + std::to_string(r1) + ":B" + std::to_string(r2);
    const std::string rangeC = "C" + std::to_string(r1) + ":C" + std::to_string(r2);
    const std::string word = wordArgs[pick(6)];
    // The labels cover 0 to 27 except 15, which falls to default. The database functions own four
    // labels, so they get about one formula in seven.
    switch (pick(28)) {
      case 24:
        formulas.push_back("VALUE(" + std::string(pick(2) ? "\"" + num() + "\"" : "D" + std::to_string(1 + pick(12))) +
                           ")");
        break;
      // No start position: HyperFormula's FIND with one reports 1 where the text does not occur
      // (FIND("r","Banana",2) = 1); the start is covered by the table tests.
      case 25:
        formulas.push_back("FIND(\"" + std::string(1, "aebcr"[pick(5)]) + "\",B" + std::to_string(1 + pick(12)) + ")");
        break;
      // Of the words only "zzz" is missing from column B and reaches "none"; "BANANA" has to find
      // "Banana".
      case 26: formulas.push_back("IFERROR(VLOOKUP(" + word + ",B1:C12,2,FALSE()),\"none\")"); break;
      case 27:
        formulas.push_back(pick(2) ? "CLEAN(B" + std::to_string(1 + pick(12)) + "&CHAR(10)&\" x\")"
                                   : "HYPERLINK(\"http://x\",B" + std::to_string(1 + pick(12)) + ")");
        break;
      case 20:
      case 21:
      case 22:
      case 23: {
        static const char* dbf[] = {"DSUM", "DCOUNT",   "DCOUNTA", "DAVERAGE", "DMIN",   "DMAX",
                                    "DGET", "DPRODUCT", "DVAR",    "DVARP",    "DSTDEV", "DSTDEVP"};
        static const char* fields[] = {"\"Price\"", "\"qty\"", "2", "3", "\"Region\""};
        // U1:V2 asks for South above 20, which no record meets, so the functions are also compared
        // on an empty selection.
        static const char* areas[] = {"Q1:Q2", "Q1:Q3", "R1:S2", "Q1:R2", "T1:T2", "U1:V2", "Q1:T2", "V1:V2"};
        formulas.push_back(std::string(dbf[pick(12)]) + "(M1:O9," + fields[pick(5)] + "," + areas[pick(8)] + ")");
        break;
      }
      case 16: formulas.push_back("HLOOKUP(" + num() + ",F1:K2,2" + (pick(2) ? ",FALSE())" : ")")); break;
      // The appended 0 multiplies whole numbers by ten but leaves halves alone: "7" becomes "70",
      // "7.5" becomes "7.50".
      case 17: formulas.push_back("MATCH(" + num() + "0,E1:E12,-1)"); break;
      case 18:
        // With column 1 and "fig" the result is "date3"; a word absent from F2:K2 makes the whole
        // text an error.
        formulas.push_back("INDEX(F1:K2,2," + std::to_string(1 + pick(6)) + ")&MATCH(" + word + ",F2:K2,0)");
        break;
      case 19:
        formulas.push_back("SUMPRODUCT(ROWS(" + rangeA +
                           "),COLUMNS(A1:" + std::string(1, static_cast<char>('A' + pick(6))) + "3))");
        break;
      case 0: formulas.push_back("VLOOKUP(" + num() + ",A1:C12," + std::to_string(1 + pick(3)) + ")"); break;
      case 1: formulas.push_back("VLOOKUP(" + num() + ",A1:C12," + std::to_string(1 + pick(3)) + ",FALSE())"); break;
      case 2: formulas.push_back("VLOOKUP(" + word + ",B1:C12,2,FALSE())"); break;
      case 3: formulas.push_back("LOOKUP(" + num() + ",A1:A12,B1:B12)"); break;
      case 4: formulas.push_back("MATCH(" + num() + ",A1:A12" + (pick(2) ? ",1)" : ",0)")); break;
      case 5: formulas.push_back("MATCH(" + word + ",B1:B12,0)"); break;
      case 6:
        formulas.push_back("INDEX(A1:D12," + std::to_string(1 + pick(12)) + "," + std::to_string(1 + pick(4)) + ")");
        break;
      case 7:
        // The area reaches row 9 at most. OFFSET(A1,5,2,4,1) is C6:C9, holding 0, 2, 4, 1, with
        // the sum 7.
        formulas.push_back("SUM(OFFSET(A1," + std::to_string(pick(6)) + "," + std::to_string(pick(3)) + "," +
                           std::to_string(1 + pick(4)) + ",1))");
        break;
      case 8: formulas.push_back("COUNTIF(" + (pick(2) ? rangeA : rangeB) + "," + crits[pick(12)] + ")"); break;
      case 9: formulas.push_back("SUMIF(" + rangeA + "," + crits[pick(5)] + "," + rangeC + ")"); break;
      case 10: formulas.push_back("AVERAGEIF(" + rangeC + "," + crits[pick(5)] + "," + rangeA + ")"); break;
      case 11:
        formulas.push_back("SUMIFS(" + rangeA + "," + rangeC + "," + crits[pick(5)] + "," + rangeA + "," +
                           crits[pick(5)] + ")");
        break;
      case 12:
        formulas.push_back("COUNTIFS(" + rangeA + "," + crits[pick(5)] + "," + rangeB + "," + crits[5 + pick(3)] + ")");
        break;
      case 13: {
        formulas.push_back(pick(2) ? "SUBSTITUTE(B" + std::to_string(1 + pick(12)) + ",\"a\",\"o\"" +
                                         (pick(2) ? ",2)" : ")")
                                   : "SEARCH(\"A\",B" + std::to_string(1 + pick(12)) + ")");
        break;
      }
      case 14:
        formulas.push_back("CONCATENATE(B" + std::to_string(1 + pick(12)) + ",\"-\"," + num() + ")&REPLACE(B" +
                           std::to_string(1 + pick(12)) + "," + std::to_string(1 + pick(4)) + ",2,\"X\")");
        break;
      default:
        // Columns up to 40 go past Z, so two-letter names such as AN are compared too.
        formulas.push_back(pick(2) ? "CHOOSE(" + std::to_string(1 + pick(3)) + ",\"a\",A2,B3)"
                                   : "ADDRESS(" + std::to_string(1 + pick(50)) + "," + std::to_string(1 + pick(40)) +
                                         "," + std::to_string(1 + pick(4)) + ")");
        break;
    }
  }

  std::string json = "{\"sheet\":" + sheet.ToJson() + ",\"formulas\":[";
  for (std::size_t i = 0; i < formulas.size(); ++i) json += (i ? "," : "") + Json("=" + formulas[i]);
  json += "]}";
  std::string out;
  const bool ran = RunNodeOracle(dir / "eval_oracle.js", json, out);
  ASSERT_TRUE(ran) << out;
  const std::vector<std::string> want = ParseResults(out);
  // Results belong to formulas by position alone, so a missing one would shift the rest; the test
  // stops here before indexing.
  ASSERT_EQ(want.size(), formulas.size()) << out;

  FormulaRunner run(wb);
  int compared = 0;
  for (std::size_t i = 0; i < formulas.size(); ++i) {
    if (IsAllowed(formulas[i])) continue;
    // Each formula gets its own row in column Z, outside the data in A to V, so none refers to its
    // own cell.
    std::string got = run.Run(formulas[i], 25, static_cast<int>(i));
    if (got == "<empty>") got = "0";
    EXPECT_TRUE(SameResult(got, want[i])) << "=" << formulas[i] << ": engine " << got << ", oracle " << want[i];
    ++compared;
  }
  // Keeps the skip list from hollowing out the test: with 400 formulas, skipping 100 or more
  // fails.
  EXPECT_GT(compared, 300);
}

}  // namespace
}  // namespace formula
