// Generated workbooks calculated by the engine (through the workbook component's formula handler:
// formulas set as text, compiled, ordered by the calculation chain, results stored in the cells)
// and by HyperFormula under node; every formula cell's result is compared. Differences the engine
// keeps on purpose are listed in kAllowed, each with its reason. The console's report sheet (32,000
// rows and its six formulas, in the library's byte code and in BIFF8 tokens) is compared the same
// way. The oracle runs from tests/hyperformula (installed with npm ci); without it the tests skip.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/testing/require_tool.h"
#include "core/unicode.h"
#include "formula/formula_handler.h"
#include "formula/language/byte_code.h"
#include "formula/tests/eval_oracle_harness.h"
#include "formula/tests/evaluator_test_util.h"
#include "workbook/cell_references.h"
#include "workbook/spreadsheet_component.h"

namespace formula {
namespace {

namespace fs = std::filesystem;
using testing::Json;
using testing::NumText;

// Differences the engine keeps on purpose: formulas whose text contains Pattern are not compared.
struct Allowed {
  const char* Pattern;
  const char* Reason;
};
const Allowed kAllowed[] = {
    {"PRODUCT(", "PRODUCT over cells without any number is 0 in spreadsheet applications; the oracle gives 1"},
    {"INT(", "INT rounds down (INT(-2.5) = -3) in spreadsheet applications; the oracle truncates toward zero"},
};
// Not generated at all, since the oracle departs from spreadsheet applications on them (see also
// tests/hyperformula/allowed_differences.md): the empty text "" (applications give #VALUE! for it
// in arithmetic and as a condition, the oracle reads it as 0 or FALSE); texts typed directly into
// SUM, AND and OR (applications convert or reject them, the oracle skips them); text joined to a
// computed fraction that is not rounded (applications show 15 significant digits, the oracle 17,
// and its ROUND leaves binary noise such as -12.350000000000001); the power operator (0 to a
// negative power is #DIV/0! in applications, #NUM! in the oracle; huge powers print as 1E+182 in
// applications); numbers read from texts that formulas compute (an empty text is #VALUE! in
// arithmetic in applications, 0 in the oracle), so numeric and logical expressions read only value
// cells and formulas of their own type.

bool IsAllowed(const std::string& Text) {
  for (const Allowed& a : kAllowed)
    if (Text.find(a.Pattern) != std::string::npos) return true;
  return false;
}

workbook::TXLSSpreadsheetNeighbours WithEngine() {
  workbook::TXLSSpreadsheetNeighbours n;
  n.CreateFormulaHandler = [](workbook::TXc12Manager* M) { return CreateFormulaHandler(M); };
  return n;
}

// A formula cell asked from both sides.
struct Asked {
  int Sheet, Col, Row;
  std::string Text;
};

// One workbook given to both sides.
class SharedBook {
public:
  explicit SharedBook(const std::vector<std::u16string>& Names) : xls(WithEngine()) {
    while (xls.GetCount() < static_cast<int>(Names.size())) xls.Add();
    for (std::size_t i = 0; i < Names.size(); ++i) {
      xls.GetItem(static_cast<int>(i))->SetName(Names[i]);
      cells_.emplace_back();
    }
  }
  void Num(int S, int C, int R, double V) {
    xls.GetItem(S)->SetAsFloat(C, R, V);
    Put(S, C, R, NumText(V));
  }
  void Str(int S, int C, int R, const std::string& V) {
    xls.GetItem(S)->SetAsString(C, R, core::utf8_to_utf16(V));
    Put(S, C, R, Json("'" + V));
  }
  void Bool(int S, int C, int R, bool V) {
    xls.GetItem(S)->GetCells()->WriteBoolean(C, R, 0, V);
    Put(S, C, R, V ? "true" : "false");
  }
  void Formula(int S, int C, int R, const std::string& Text) {
    xls.GetItem(S)->SetAsFormula(C, R, core::utf8_to_utf16(Text));
    Put(S, C, R, Json("=" + Text));
    asked.push_back({S, C, R, Text});
  }
  // The same formula as BIFF8 tokens, for the engine only; the oracle calculates Text.
  void FormulaBIFF8(int S, int C, int R, const std::string& Text, const std::vector<std::uint8_t>& Tokens) {
    const std::vector<std::uint8_t> p = WrapBIFF8(Tokens);
    xls.GetItem(S)->GetCells()->WriteFormulaPtgs(C, R, 0, p.data(), static_cast<int>(p.size()), 0);
    Put(S, C, R, Json("=" + Text));
    asked.push_back({S, C, R, Text + " (BIFF8)"});
  }

  std::string EngineValue(const Asked& A) {
    workbook::TXLSCellMMU* cells = xls.GetItem(A.Sheet)->GetCells();
    workbook::TMMUCellRef ref;
    if (!cells->FindCell(A.Col, A.Row, ref)) return "<none>";
    TXLSFormulaValue v;
    if (!testing::CachedFormulaResult(ref, v)) return "<not a formula>";
    std::string d = testing::Describe(v);
    if (v.ValueType == fvtFloat) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.15g", v.Number);
      d = buf;
    }
    return d;
  }

  std::string ToJson() const {
    std::string out = "{\"sheets\":[";
    for (int s = 0; s < xls.GetCount(); ++s) {
      if (s) out += ",";
      out += "{\"name\":" + Json(core::utf16_to_utf8(xls.GetItem(s)->GetName())) + ",\"cells\":[";
      const auto& cs = cells_[static_cast<std::size_t>(s)];
      for (std::size_t i = 0; i < cs.size(); ++i) out += (i ? "," : "") + cs[i];
      out += "]}";
    }
    out += "],\"ask\":[";
    for (std::size_t i = 0; i < asked.size(); ++i)
      out += (i ? ",[" : "[") + std::to_string(asked[i].Sheet) + "," + std::to_string(asked[i].Row) + "," +
             std::to_string(asked[i].Col) + "]";
    return out + "]}";
  }

  workbook::TXLSSpreadsheet5 xls;
  std::vector<Asked> asked;

private:
  void Put(int S, int C, int R, const std::string& Content) {
    cells_[static_cast<std::size_t>(S)].push_back("[" + std::to_string(R) + "," + std::to_string(C) + "," + Content +
                                                  "]");
  }
  std::vector<std::vector<std::string>> cells_;
};

// The oracle's results, in the order asked; {"z":true} (an empty cell) reads "<empty>".
std::vector<std::string> RunOracle(const SharedBook& Book) {
  const fs::path dir = fs::path(THC_FORMULA_SOURCE_DIR) / "tests" / "hyperformula";
  std::string out;
  const bool ok = testing::RunNodeOracle(dir / "workbook_oracle.js", Book.ToJson(), out);
  EXPECT_TRUE(ok) << out;
  std::string cleaned;
  for (std::size_t i = 0; i < out.size();) {
    if (out.compare(i, 10, "{\"z\":true}") == 0) {
      cleaned += "{\"s\":\"<empty>\"}";
      i += 10;
    } else {
      cleaned += out[i++];
    }
  }
  std::vector<std::string> r = testing::ParseResults(cleaned);
  for (std::string& v : r)
    if (v == "\"<empty>\"") v = "<empty>";
  return r;
}

class WorkbookOracleTest : public ::testing::Test {
protected:
  void SetUp() override {
    const fs::path dir = fs::path(THC_FORMULA_SOURCE_DIR) / "tests" / "hyperformula";
    REQUIRE_PEER(fs::exists(dir / "node_modules" / "hyperformula"),
                 "hyperformula, @formulajs (npm ci --prefix formula/tests/hyperformula)");
    REQUIRE_TOOL("node");
  }

  // Compares every asked cell; returns the number compared.
  int Compare(SharedBook& Book) {
    Book.xls.OwnFormulaHandler()->Calculate();
    const std::vector<std::string> want = RunOracle(Book);
    EXPECT_EQ(want.size(), Book.asked.size());
    int compared = 0;
    for (std::size_t i = 0; i < Book.asked.size() && i < want.size(); ++i) {
      const Asked& a = Book.asked[i];
      if (std::getenv("THC_ORACLE_DUMP"))
        std::printf("%s!%s =%s | %s | %s\n", core::utf16_to_utf8(Book.xls.GetItem(a.Sheet)->GetName()).c_str(),
                    core::utf16_to_utf8(workbook::ColRowToRefStr(a.Col, a.Row)).c_str(), a.Text.c_str(),
                    Book.EngineValue(a).c_str(), want[i].c_str());
      if (IsAllowed(a.Text)) continue;
      ++compared;
      const std::string got = Book.EngineValue(a);
      // A formula that only reads an empty cell: applications show 0, the oracle an empty cell.
      const std::string expect = want[i] == "<empty>" ? "0" : want[i];
      EXPECT_TRUE(testing::SameResult(got, expect))
          << core::utf16_to_utf8(Book.xls.GetItem(a.Sheet)->GetName()) << "!"
          << core::utf16_to_utf8(workbook::ColRowToRefStr(a.Col, a.Row)) << " =" << a.Text << "\n  engine: " << got
          << "\n  oracle: " << want[i];
    }
    return compared;
  }
};

// Random formulas over three sheets of mixed values; formulas refer to values and to earlier
// formulas (on any sheet), so the chain decides the order.
class Generator {
public:
  explicit Generator(unsigned Seed) : rng_(Seed) {}

  static constexpr int kRows = 12, kValueCols = 5, kFormulaCols = 3, kSheets = 3;
  const std::vector<std::string> SheetNames{"Sheet1", "Data", "Third Sheet"};

  void Fill(SharedBook& Book) {
    for (int s = 0; s < kSheets; ++s)
      for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kValueCols; ++c) Value(Book, s, c, r);
    for (int s = 0; s < kSheets; ++s)
      for (int r = 0; r < kRows; ++r)
        for (int c = kValueCols; c < kValueCols + kFormulaCols; ++c) {
          const int type = Pick(3);
          // A text formula that only reads an empty cell is 0 in applications and an empty text in
          // the oracle; joining "" makes it a text on both sides.
          Book.Formula(s, c, r, type == 0 ? Num(s, 3) : type == 1 ? Text(s, 3) + "&\"\"" : Bool(s, 3));
          formulas_.push_back({s, c, r, type});
        }
  }

private:
  int Pick(int N) { return std::uniform_int_distribution<int>(0, N - 1)(rng_); }
  bool Chance(int Percent) { return Pick(100) < Percent; }

  void Value(SharedBook& Book, int S, int C, int R) {
    switch (Pick(10)) {
      case 0: return;  // blank
      case 1: Book.Str(S, C, R, std::vector<std::string>{"abc", "Hello World", "x", "12", "a  b"}[Pick(5)]); return;
      case 2: Book.Bool(S, C, R, Chance(50)); return;
      case 3: Book.Num(S, C, R, -Pick(50) - 0.25 * Pick(4)); return;
      default: Book.Num(S, C, R, Pick(1000) / (Chance(50) ? 10.0 : 1.0)); return;
    }
  }

  std::string Prefix(int Own) {
    const int s = Chance(30) ? Pick(kSheets) : Own;
    if (s == Own) return "";
    const std::string& n = SheetNames[static_cast<std::size_t>(s)];
    return n.find(' ') == std::string::npos ? n + "!" : "'" + n + "'!";
  }
  std::string Cell(int Col, int Row) {
    return core::utf16_to_utf8(workbook::ColRowToRefStrAbs(Col, Row, Chance(20), Chance(20)));
  }
  // A value cell, or a formula cell of the same result type made earlier (on the same sheet, to
  // keep the prefix right).
  std::string CellRef(int Own, int Type) {
    std::vector<const std::array<int, 4>*> earlier;
    for (const auto& f : formulas_)
      if (f[0] == Own && f[3] == Type) earlier.push_back(&f);
    if (!earlier.empty() && Chance(35)) {
      const auto& f = *earlier[static_cast<std::size_t>(Pick(static_cast<int>(earlier.size())))];
      return Cell(f[1], f[2]);
    }
    return Prefix(Own) + Cell(Pick(kValueCols), Pick(kRows));
  }
  std::string Range(int Own) {
    const int c1 = Pick(kValueCols), r1 = Pick(kRows);
    const int c2 = c1 + Pick(kValueCols - c1), r2 = r1 + Pick(kRows - r1);
    return Prefix(Own) + Cell(c1, r1) + ":" + Cell(c2, r2);
  }
  std::string Number() {
    const double v = Chance(70) ? Pick(20) : Pick(2000) / 100.0 - 5;
    return NumText(v);
  }
  // Expressions by the type they yield, so that each operator meets the types it is meant for;
  // the cells they read hold any type.
  std::string Num(int Own, int Depth) {
    if (Depth <= 0) return Chance(50) ? Number() : CellRef(Own, 0);
    const int d = Depth - 1;
    switch (Pick(16)) {
      case 0:
      case 1: return Num(Own, d) + std::vector<std::string>{"+", "-", "*", "/"}[Pick(4)] + Num(Own, d);
      case 2: return "(" + Num(Own, d) + ")" + std::vector<std::string>{"+", "-", "*"}[Pick(3)] + Number();
      case 3:
      case 4:
        return std::vector<std::string>{"SUM", "AVERAGE", "MIN", "MAX", "COUNT", "COUNTA", "PRODUCT"}[Pick(7)] + "(" +
               Range(Own) + (Chance(30) ? "," + Value(Own, d) : "") + ")";
      case 5: return "ROUND(" + Num(Own, d) + "," + std::to_string(Pick(4)) + ")";
      case 6: return "IF(" + Bool(Own, d) + "," + Num(Own, d) + "," + Num(Own, d) + ")";
      case 7: return std::vector<std::string>{"ABS", "INT"}[Pick(2)] + "(" + Num(Own, d) + ")";
      case 8: return "LEN(" + Text(Own, d) + ")";
      case 9: return "MOD(" + Num(Own, d) + "," + std::to_string(1 + Pick(9)) + ")";
      case 10: return "-" + Num(Own, d);
      case 11: return "(" + Num(Own, d) + ")%";
      case 12: return "SUM(" + Value(Own, d) + "," + Value(Own, d) + ")";
      default: return CellRef(Own, 0);
    }
  }
  // A number argument of an aggregate, as a value: IF hands on a reference, which applications
  // read as a cell (a text cell is skipped) while the oracle reads its value.
  std::string Value(int Own, int Depth) { return "(" + Num(Own, Depth) + ")*1"; }
  std::string Text(int Own, int Depth) {
    if (Depth <= 0) {
      if (Chance(50)) return "\"" + std::vector<std::string>{"a", "5", "Text", "x y"}[Pick(4)] + "\"";
      return CellRef(Own, 1);
    }
    const int d = Depth - 1;
    switch (Pick(9)) {
      case 0:
      case 1: return Text(Own, d) + "&" + Text(Own, d);
      case 2: return Text(Own, d) + "&ROUND(" + Num(Own, d) + ",0)";
      case 3: return std::vector<std::string>{"UPPER", "LOWER", "TRIM"}[Pick(3)] + "(" + Text(Own, d) + ")";
      case 4:
        return std::vector<std::string>{"LEFT", "RIGHT"}[Pick(2)] + "(" + Text(Own, d) + "," +
               std::to_string(1 + Pick(3)) + ")";
      case 5:
        return "MID(" + Text(Own, d) + "," + std::to_string(1 + Pick(3)) + "," + std::to_string(1 + Pick(3)) + ")";
      case 6: return "IF(" + Bool(Own, d) + "," + Text(Own, d) + "," + Text(Own, d) + ")";
      default: return CellRef(Own, 1);
    }
  }
  std::string Bool(int Own, int Depth) {
    if (Depth <= 0)
      return std::vector<std::string>{"ISNUMBER", "ISTEXT", "ISBLANK", "ISERROR", "ISLOGICAL", "ISNA"}[Pick(6)] + "(" +
             CellRef(Own, Pick(3)) + ")";
    const int d = Depth - 1;
    const std::string cmp = std::vector<std::string>{"=", "<>", "<", ">", "<=", ">="}[Pick(6)];
    switch (Pick(8)) {
      case 0:
      case 1: return Num(Own, d) + cmp + Num(Own, d);
      case 2: return Text(Own, d) + std::vector<std::string>{"=", "<>"}[Pick(2)] + Text(Own, d);
      case 3: return std::vector<std::string>{"AND", "OR"}[Pick(2)] + "(" + Bool(Own, d) + "," + Bool(Own, d) + ")";
      case 4: return "NOT(" + Bool(Own, d) + ")";
      case 5: return "EXACT(" + Text(Own, d) + "," + Text(Own, d) + ")";
      case 6: {
        // A logical formula made earlier; value cells could hold texts, which AND and OR pass
        // over in applications while the oracle rejects them.
        for (auto it = formulas_.rbegin(); it != formulas_.rend(); ++it)
          if ((*it)[0] == Own && (*it)[3] == 2 && Chance(50)) return Cell((*it)[1], (*it)[2]);
        return Bool(Own, 0);
      }
      default: return Bool(Own, 0);
    }
  }

  std::mt19937 rng_;
  std::vector<std::array<int, 4>> formulas_;  // sheet, column, row, result type
};

TEST_F(WorkbookOracleTest, GeneratedWorkbooks) {
  int compared = 0;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    Generator gen(seed);
    std::vector<std::u16string> names;
    for (const std::string& n : gen.SheetNames) names.push_back(core::utf8_to_utf16(n));
    SharedBook book(names);
    gen.Fill(book);
    compared += Compare(book);
  }
  EXPECT_GT(compared, 350);
}

// The console's report: 32,000 records under a text header in row 28, six formulas; compiled from
// text into the library's byte code and, as the legacy document compiles them, as BIFF8 tokens.
TEST_F(WorkbookOracleTest, ReportSheet) {
  SharedBook book({u"Sheet1"});
  const int header = 27, first = 28, n = 32000, last = first + n - 1;
  book.Str(0, 1, header, "温度");
  book.Str(0, 2, header, "湿度");
  std::mt19937 rng(7);
  for (int i = 0; i < n; ++i) {
    // Readings with one decimal, as the instrument gives them.
    const double t =
        std::round((21.0 + 6 * std::sin(i / 500.0) + std::uniform_int_distribution<int>(-9, 9)(rng) / 10.0) * 10) / 10;
    const double h =
        std::round((55.0 + 20 * std::cos(i / 800.0) + std::uniform_int_distribution<int>(-30, 30)(rng) / 10.0) * 10) /
        10;
    book.Num(0, 1, first + i, t);
    book.Num(0, 2, first + i, h);
  }
  struct Report {
    int Col, Row;
    const char* Label;
    int DataCol;
    int Func;  // 5 AVERAGE (rounded to 2), 6 MIN, 7 MAX
  };
  const Report report[] = {
      {0, 4, "    温度平均值:", 1, 5}, {3, 4, "    湿度平均值:", 2, 5}, {0, 5, "    温度最小值:", 1, 6},
      {3, 5, "    湿度最小值:", 2, 6}, {0, 6, "    温度最大值:", 1, 7}, {3, 6, "    湿度最大值:", 2, 7},
  };
  for (const Report& r : report) {
    const std::string col(1, static_cast<char>('A' + r.DataCol));
    const std::string range = col + "28:" + col + std::to_string(last + 1);
    const std::string fn =
        r.Func == 5 ? "ROUND(AVERAGE(" + range + "),2)" : (r.Func == 6 ? "MIN(" : "MAX(") + range + ")";
    const std::string text = "\"" + std::string(r.Label) + "\"&" + fn;
    book.Formula(0, r.Col, r.Row, text);
    // BIFF8: the caption (ptgStr, UTF-16), the area (ptgArea, relative), the call, & (ptgConcat).
    std::vector<std::uint8_t> t = {0x17};
    const std::u16string label = core::utf8_to_utf16(r.Label);
    t.push_back(static_cast<std::uint8_t>(label.size()));
    t.push_back(0x01);
    for (char16_t c : label) {
      t.push_back(static_cast<std::uint8_t>(c & 0xFF));
      t.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    const std::uint8_t area[] = {0x25,
                                 static_cast<std::uint8_t>(header & 0xFF),
                                 static_cast<std::uint8_t>(header >> 8),
                                 static_cast<std::uint8_t>(last & 0xFF),
                                 static_cast<std::uint8_t>(last >> 8),
                                 static_cast<std::uint8_t>(r.DataCol),
                                 0xC0,
                                 static_cast<std::uint8_t>(r.DataCol),
                                 0xC0};
    t.insert(t.end(), area, area + sizeof area);
    t.insert(t.end(), {0x42, 0x01, static_cast<std::uint8_t>(r.Func), 0x00});
    if (r.Func == 5) t.insert(t.end(), {0x1E, 0x02, 0x00, 0x41, 0x1B, 0x00});
    t.push_back(0x08);
    book.FormulaBIFF8(0, r.Col + 6, r.Row, text, t);
  }
  EXPECT_EQ(Compare(book), 12);
}

}  // namespace
}  // namespace formula
