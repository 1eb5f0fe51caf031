// The statistics family compared with HyperFormula, or with @formulajs/formulajs where HyperFormula
// lacks the function, over generated arguments (node, tests/hyperformula/statistics_oracle.js).
// Numbers agree to a relative 1e-9; the differences kept on purpose are listed in kAllowed with
// their reasons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/testing/require_tool.h"
#include "formula/functions/families.h"
#include "formula/tests/eval_oracle_harness.h"
#include "formula/tests/evaluator_test_util.h"

namespace formula {
namespace {

using namespace formula::testing;
namespace fs = std::filesystem;

// One argument as both sides see it.
struct OArg {
  // Says which of the fields below is meaningful; the others keep their defaults. ArgN relies on
  // this: it reads n without looking at kind and gets 0 from an array, a range or a boolean.
  enum Kind { Number, Boolean, Array, Range, Omitted } kind = Number;
  double n = 0;
  bool b = false;
  std::vector<double> values;  // Array: one row
  std::string ref;             // Range: "A1:A10"
};
// These short builders fill OArg by position, so the order here must follow the order of its
// members: kind, n, b, values, ref.
OArg N(double V) { return {OArg::Number, V, false, {}, {}}; }
OArg B(bool V) { return {OArg::Boolean, 0, V, {}, {}}; }
OArg A(std::vector<double> V) { return {OArg::Array, 0, false, std::move(V), {}}; }
OArg R(const char* Ref) { return {OArg::Range, 0, false, {}, Ref}; }
// An argument left out. Product drops it at the end of a list; before a given argument it stays as
// a gap, written as two commas in a row, as in BETA.DIST(0.2,2,8,TRUE,,4).
OArg Omit() { return {OArg::Omitted, 0, false, {}, {}}; }

// The sheet both sides read: column A 1..10 with gaps of scale, B a noisy line, C numbers with
// text, a boolean and blanks between them, D positive values.
struct SheetCell {
  // Counted from 0, so column C row 6 is {2, 5}. SheetJson uses both as indexes into a fixed grid
  // of 10 rows and 4 columns, so a cell outside A1:D10 needs that grid enlarged first.
  int col, row;
  char kind;  // 'n', 's', 'b'
  // The number of an 'n' cell, or nonzero for a true 'b' cell. Both JSON writers put out true for
  // a 'b' cell without reading this field, so boolean cells in the table have to be true ones.
  double n;
  // Set for 's' cells and null for the rest. The text goes into JSON without escaping and is
  // widened to UTF-16 character by character, so keep it to plain ASCII without quotes or
  // backslashes.
  const char* s;
};
// Blanks are the cells with no entry: C5 and C9 are missing from column C, and column D stops at
// row 4. The generator also asks for E1:E5, which has no cells at all. NumberCount reads this same
// table, so a changed cell also changes which allow rules apply.
const SheetCell kCells[] = {
    {0, 0, 'n', 1, nullptr},    {0, 1, 'n', 2, nullptr},    {0, 2, 'n', 3.5, nullptr},  {0, 3, 'n', 4, nullptr},
    {0, 4, 'n', 8, nullptr},    {0, 5, 'n', 9.25, nullptr}, {0, 6, 'n', 10, nullptr},   {0, 7, 'n', 13, nullptr},
    {0, 8, 'n', 14.5, nullptr}, {0, 9, 'n', 20, nullptr},   {1, 0, 'n', 2.1, nullptr},  {1, 1, 'n', 3.9, nullptr},
    {1, 2, 'n', 7.2, nullptr},  {1, 3, 'n', 8.1, nullptr},  {1, 4, 'n', 15.7, nullptr}, {1, 5, 'n', 18.9, nullptr},
    {1, 6, 'n', 19.4, nullptr}, {1, 7, 'n', 27.0, nullptr}, {1, 8, 'n', 28.2, nullptr}, {1, 9, 'n', 41.3, nullptr},
    {2, 0, 'n', 5, nullptr},    {2, 1, 's', 0, "x"},        {2, 2, 'n', -2, nullptr},   {2, 3, 'b', 1, nullptr},
    {2, 5, 'n', 7.5, nullptr},  {2, 6, 's', 0, "7"},        {2, 7, 'n', 0.25, nullptr}, {2, 9, 'n', 11, nullptr},
    {3, 0, 'n', 0.5, nullptr},  {3, 1, 'n', 2, nullptr},    {3, 2, 'n', 3.75, nullptr}, {3, 3, 'n', 1.25, nullptr},
};

class Oracle {
public:
  // Writes the cells of kCells to the engine's workbook. SheetJson and RangeJson read the same
  // table, which keeps the engine and both oracles on the same data.
  Oracle() : wb_(1), ev_(&wb_) {
    for (const SheetCell& c : kCells) {
      if (c.kind == 'n') wb_.Sheet().WriteFloat(c.col, c.row, 0, c.n);
      if (c.kind == 'b') wb_.Sheet().WriteBoolean(c.col, c.row, 0, c.n != 0);
      if (c.kind == 's') wb_.Sheet().WriteString(c.col, c.row, 0, std::u16string(c.s, c.s + std::strlen(c.s)));
    }
    wb_.Sheet().CalcDimension();
  }

  // The sheet as the oracle script reads it.
  std::string SheetJson() const {
    // Starts with null in all 40 places, so the cells that kCells does not name reach the script
    // as blanks.
    std::vector<std::vector<std::string>> g(10, std::vector<std::string>(4, "null"));
    for (const SheetCell& c : kCells)
      g[c.row][c.col] = c.kind == 'n'   ? "{\"n\":" + NumText(c.n) + "}"
                        : c.kind == 'b' ? std::string("{\"b\":true}")
                                        : "{\"s\":\"" + std::string(c.s) + "\"}";
    std::string out = "[";
    for (std::size_t r = 0; r < g.size(); ++r) {
      out += r ? ",[" : "[";
      for (std::size_t c = 0; c < g[r].size(); ++c) out += (c ? "," : "") + g[r][c];
      out += "]";
    }
    return out + "]";
  }

  // A range as formulajs takes it: rows of cell values (null for blanks).
  std::string RangeJson(const std::string& Ref) const {
    // Both corners come from FakeWorkbook::Pos and are compared directly with the zero-based col
    // and row of kCells. C1:C4 gives four rows of one value each: 5, "x", -2 and true.
    int c1, r1, c2, r2;
    // A reference without a colon would still work: find gives npos, npos + 1 wraps round to 0,
    // and both corners are then read from the whole text as one cell.
    const std::size_t colon = Ref.find(':');
    FakeWorkbook::Pos(Ref.substr(0, colon).c_str(), c1, r1);
    FakeWorkbook::Pos(Ref.substr(colon + 1).c_str(), c2, r2);
    std::string out = "[";
    for (int r = r1; r <= r2; ++r) {
      out += r > r1 ? ",[" : "[";
      for (int c = c1; c <= c2; ++c) {
        // Stays null when no entry of kCells matches the position, which is how a blank cell is
        // told from a 0.
        std::string v = "null";
        for (const SheetCell& k : kCells)
          if (k.col == c && k.row == r)
            v = k.kind == 'n' ? NumText(k.n) : k.kind == 'b' ? "true" : "\"" + std::string(k.s) + "\"";
        out += (c > c1 ? "," : "") + v;
      }
      out += "]";
    }
    return out + "]";
  }

  // The engine's result: a scalar as Describe gives it, an array as its elements row by row.
  std::vector<std::string> Engine(const std::string& Name, const std::vector<OArg>& Args, bool WholeArray) {
    // Declared before the token builder and so destroyed after it. The range builders own the
    // texts whose pointers the token builder may still hold.
    std::vector<Build> builds;
    for (const OArg& a : Args) builds.push_back(BuildOf(a));
    std::vector<std::string> out;
    try {
      // The ordinary path: the call is written as formula tokens and evaluated like a cell's
      // formula, so the evaluator's own argument handling is tested too. It yields one value,
      // which is why functions that return an array take the direct path below.
      if (!WholeArray) {
        TXLSPtgsBuilder b;
        Fn(Name.c_str(), builds)(b);
        TXLSFormulaValue v;
        ev_.Evaluate(b.Bytes().data(), b.Size(), 0, 25, 0, v);
        out.push_back(Describe(v));
        return out;
      }
      // The direct path calls the function on the evaluator's stack without any formula tokens.
      // The order matters: reset, push the arguments from left to right, announce their number
      // with BeginArgs, run, then read the result from the top.
      TValueStack& s = ev_.Stack();
      s.Reset(false, 0, 25, 0);
      for (const OArg& a : Args) PushOf(s, a);
      const int id = XLSFuncNames().FindName(std::u16string(Name.begin(), Name.end()));
      s.BeginArgs(static_cast<int>(Args.size()));
      // The marker is neither a number nor an error code, so it equals no oracle result and
      // SameNumber rejects it. The case then shows up as a difference instead of passing
      // unnoticed.
      if (!functions::RunStatisticsFunction(s, id, static_cast<int>(Args.size()))) return {"<not run>"};
      const TXLSFormulaValue& top = s.TopValue();
      // A function asked for an array may still answer with one value, for example an error for
      // the whole call. That gives a list of one text, the form BothErrors expects.
      if (top.Kind != fvkArray) return {Describe(top)};
      // Rows outside, columns inside: JsonResults flattens the oracle's arrays in the same order,
      // and the test compares the two lists by position. GetFormulaValue takes the column first.
      for (int r = 0; r < top.Array->RowCount(); ++r)
        for (int c = 0; c < top.Array->ColCount(); ++c) {
          TXLSFormulaValue e;
          top.Array->GetFormulaValue(c, r, e);
          out.push_back(Describe(e));
        }
    } catch (const std::exception& e) {
      // Replaces whatever elements were already collected, so that a half-read array is not
      // compared. The exception ends only this case; the test goes on with the next one.
      out = {std::string("<raised ") + e.what() + ">"};
    }
    return out;
  }

private:
  // Turns an argument into a step that writes its tokens, for the evaluator path. PushOf does the
  // same for the direct path, so a new kind of argument has to be added to both, and to
  // OCase::Text and the JSON request as well.
  static Build BuildOf(const OArg& A) {
    switch (A.kind) {
      case OArg::Number: return Num(A.n);
      case OArg::Boolean: return Bool(A.b);
      case OArg::Omitted: return Missing();
      case OArg::Range: {
        // Ref keeps the texts' pointers: they must outlive the builder.
        auto from = std::make_shared<std::string>(A.ref.substr(0, A.ref.find(':')));
        auto to = std::make_shared<std::string>(A.ref.substr(A.ref.find(':') + 1));
        return [from, to](TXLSPtgsBuilder& b) { Ref(from->c_str(), to->c_str())(b); };
      }
      case OArg::Array: {
        const std::vector<double> v = A.values;
        return [v](TXLSPtgsBuilder& b) {
          // The elements are written first, then Array states their shape: as many columns as
          // there are values, and one row. PushOf builds the same one-row shape.
          for (double x : v) b.Number(x);
          b.Array(static_cast<std::uint16_t>(v.size()), 1);
        };
      }
    }
    // Reached only if kind holds none of the enumerators, since each of them returns above.
    return Num(0);
  }
  // Needs the stack already reset, as Engine does before its loop. Each call leaves one argument
  // on the stack, so the order of calls is the order of the arguments.
  void PushOf(TValueStack& S, const OArg& A) {
    switch (A.kind) {
      case OArg::Number: S.PushFloat(A.n); break;
      case OArg::Boolean: S.PushBool(A.b); break;
      case OArg::Omitted: S.PushEmpty(); break;
      case OArg::Range: {
        int c1, r1, c2, r2;
        const std::size_t colon = A.ref.find(':');
        FakeWorkbook::Pos(A.ref.substr(0, colon).c_str(), c1, r1);
        FakeWorkbook::Pos(A.ref.substr(colon + 1).c_str(), c2, r2);
        S.PushAreaHere(c1, r1, c2, r2);
        break;
      }
      case OArg::Array: {
        auto arr = std::make_unique<TXLSArrayItem>(static_cast<int>(A.values.size()), 1);
        for (std::size_t i = 0; i < A.values.size(); ++i) arr->SetFloat(static_cast<int>(i), 0, A.values[i]);
        // The stack takes ownership of the array here; arr is empty afterwards.
        S.PushArray(std::move(arr));
        break;
      }
    }
  }
  // Must stay declared before ev_, which is constructed with its address. Members are built in
  // this order and destroyed in reverse, so the evaluator never outlives its workbook.
  FakeWorkbook wb_;
  TXLSFormulaEvaluator ev_;
};

struct OCase {
  std::string name;
  std::vector<OArg> args;
  bool formulajs = false;  // HyperFormula lacks the function
  // Engine calls the function directly and returns all elements of the result instead of one
  // value. It is also set for a few functions with a single result whose arguments do not fit the
  // function table.
  bool wholeArray = false;
  // HyperFormula reads booleans only as the functions TRUE() and FALSE(), and takes some legacy
  // names with other arguments: those are asked in their newer form with the flag they stand for.
  std::string Text(bool ForOracle = false) const {
    std::string fn = name;
    std::vector<OArg> list = args;
    if (ForOracle) {
      struct Legacy {
        const char* name;
        const char* newer;
        // Zero-based place of the added flag. BETADIST(0.2,2,8,0,4) becomes
        // BETA.DIST(0.2,2,8,TRUE(),0,4): the flag goes between the second shape and the bounds,
        // not at the end.
        std::size_t flagAt;
        bool flag;
      };
      // The flag selects what the legacy function computes: true for those that give a cumulative
      // probability, false for HYPGEOMDIST and NEGBINOMDIST, which give the probability of exactly
      // one count.
      static const Legacy kLegacy[] = {{"NORMSDIST", "NORM.S.DIST", 1, true},
                                       {"LOGNORMDIST", "LOGNORM.DIST", 3, true},
                                       {"NEGBINOMDIST", "NEGBINOM.DIST", 3, false},
                                       {"HYPGEOMDIST", "HYPGEOM.DIST", 4, false},
                                       {"BETADIST", "BETA.DIST", 3, true}};
      if (name == "ERF.PRECISE") fn = "ERF";  // the oracle knows them only by their older names
      if (name == "ERFC.PRECISE") fn = "ERFC";
      for (const Legacy& l : kLegacy)
        if (name == l.name) {
          fn = l.newer;
          // The position is capped at the length of the list because inserting beyond the end is
          // undefined. BETADIST with three arguments has flagAt 3 equal to its length, and the
          // flag is simply appended.
          list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(l.flagAt, list.size())), B(l.flag));
        }
    }
    std::string t = fn + "(";
    for (std::size_t i = 0; i < list.size(); ++i) {
      const OArg& a = list[i];
      // The comma depends on the position and not on whether anything follows it, so an omitted
      // argument in the middle still takes up its place.
      t += i ? "," : "";
      switch (a.kind) {
        case OArg::Number: t += NumText(a.n); break;
        case OArg::Boolean: t += a.b ? (ForOracle ? "TRUE()" : "TRUE") : (ForOracle ? "FALSE()" : "FALSE"); break;
        case OArg::Omitted: break;
        case OArg::Range: t += a.ref; break;
        case OArg::Array: {
          t += "{";
          for (std::size_t k = 0; k < a.values.size(); ++k) t += (k ? "," : "") + NumText(a.values[k]);
          t += "}";
          break;
        }
      }
    }
    return t + ")";
  }
};

// Results of the oracle: [{"n":1},{"a":[[{"n":1}],[{"e":"#N/A"}]]}, ...] as lists of texts in the
// engine's form.
class JsonResults {
public:
  // Keeps a reference and no copy, so the text must outlive the parser. The test parses in one
  // expression from a local string.
  explicit JsonResults(const std::string& S) : s_(S) {}
  // Appends one list per result and returns true at the closing bracket; what follows it is not
  // read. On malformed or cut-off input it returns false, and Out then keeps the results read so
  // far, so the caller has to check the return value before using them.
  bool Parse(std::vector<std::vector<std::string>>& Out) {
    Skip();
    if (!Eat('[')) return false;
    while (true) {
      Skip();
      if (Eat(']')) return true;
      std::vector<std::string> one;
      if (!Value(one)) return false;
      Out.push_back(one);
      Skip();
      Eat(',');
    }
  }

private:
  void Skip() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  // Consumes the character only if it comes next after white space, so a failed call can serve as
  // a plain test, as the loops over arrays do. At the end of the text it returns false, which
  // makes those loops stop on cut-off input.
  bool Eat(char C) {
    Skip();
    if (i_ < s_.size() && s_[i_] == C) {
      ++i_;
      return true;
    }
    return false;
  }
  // Reads a quoted text. A backslash is dropped and the character after it taken as it stands,
  // which covers an escaped quote and an escaped backslash. Without an opening quote the result is
  // empty, and Value then fails at the missing colon.
  std::string String() {
    std::string t;
    if (!Eat('"')) return t;
    while (i_ < s_.size() && s_[i_] != '"') {
      if (s_[i_] == '\\') ++i_;
      t.push_back(s_[i_++]);
    }
    ++i_;
    return t;
  }
  // Reads one object and appends its texts to Out. An array calls it again for each element, so
  // nested rows end up in one flat list: {1,2;3,4} becomes 1, 2, 3, 4. The shape is lost, and only
  // the number and order of the elements are compared later.
  bool Value(std::vector<std::string>& Out) {
    if (!Eat('{')) return false;
    const std::string key = String();
    if (!Eat(':')) return false;
    Skip();
    if (key == "a") {
      if (!Eat('[')) return false;
      while (!Eat(']')) {
        if (!Eat('[')) return false;
        while (!Eat(']')) {
          if (!Value(Out)) return false;
          Eat(',');
        }
        Eat(',');
      }
    } else if (key == "n") {
      const char* start = s_.c_str() + i_;
      char* end = nullptr;
      // strtod reads the longest number it can and end tells how far it came. For a null it reads
      // nothing and a 0 is appended, but the closing brace is then not found and the parse fails.
      const double v = std::strtod(start, &end);
      i_ += static_cast<std::size_t>(end - start);
      char buf[40];
      // Seventeen significant digits are enough to get the same double back, so going through text
      // loses nothing. The text may differ from the engine's for the same value
      // (0.10000000000000001 against 0.1), which is why numbers are compared with SameNumber.
      std::snprintf(buf, sizeof buf, "%.17g", v);
      Out.push_back(buf);
    } else if (key == "b") {
      // Only the word true is checked; anything else is taken as false and five characters are
      // skipped.
      Out.push_back(s_.compare(i_, 4, "true") == 0 ? "TRUE" : "FALSE");
      i_ += Out.back() == "TRUE" ? 4 : 5;
    } else {
      const std::string t = String();
      // A text keeps its quotes, so the text 7 cannot match the number 7. An error code stays
      // bare, as IsError expects.
      Out.push_back(key == "s" ? "\"" + t + "\"" : t);
    }
    return Eat('}');
  }
  const std::string& s_;
  std::size_t i_ = 0;
};

// Both texts must be numbers from start to end: a leftover character, as in #N/A or TRUE, makes
// them different. For 1000 the relative limit allows about 1e-6. The absolute limit takes over
// near zero, so 0 matches 3e-17, and so do two results as small as 1e-300 and 2e-300.
bool SameNumber(const std::string& A, const std::string& B) {
  char* endA = nullptr;
  char* endB = nullptr;
  const double a = std::strtod(A.c_str(), &endA), b = std::strtod(B.c_str(), &endB);
  if (A.empty() || B.empty() || *endA || *endB) return false;
  // Relative 1e-9; results that should be 0 may differ by rounding noise only.
  return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)) || std::fabs(a - b) <= 1e-14;
}

// HyperFormula evaluates Student's t, Fisher's F, the beta function and some inverses to about 8
// digits (T.DIST(0.5,1,TRUE) gives 0.6475836186 against the exact 0.6475836176504, which the engine
// returns), and formulajs rounds LOGEST to 6 decimals: for these the comparison is relative 1e-6;
// their exact values are pinned by the table tests.
bool LooseOracle(const std::string& Name) {
  // Names are matched exactly and not through Canonical, so a legacy name needs its own entry
  // beside the newer one.
  static const char* const kLoose[] = {
      "T.DIST",    "T.DIST.RT",    "T.DIST.2T", "TDIST",        "T.INV",    "T.INV.2T", "TINV",
      "T.TEST",    "TTEST",        "F.DIST",    "F.DIST.RT",    "FDIST",    "F.INV",    "F.INV.RT",
      "FINV",      "F.TEST",       "FTEST",     "BETA.DIST",    "BETADIST", "BETA.INV", "BETAINV",
      "CHISQ.INV", "CHISQ.INV.RT", "CHIINV",    "CONFIDENCE.T", "LOGEST"};
  for (const char* n : kLoose)
    if (Name == n) return true;
  return false;
}

// As SameNumber but with the caller's tolerance and no absolute limit, so a zero matches only a
// zero here.
bool CloseNumber(const std::string& A, const std::string& B, double Rel) {
  char* endA = nullptr;
  char* endB = nullptr;
  const double a = std::strtod(A.c_str(), &endA), b = std::strtod(B.c_str(), &endB);
  if (A.empty() || B.empty() || *endA || *endB) return false;
  return std::fabs(a - b) <= Rel * std::max(std::fabs(a), std::fabs(b));
}

// Differences kept on purpose.
struct Allowed {
  // Compared with the canonical name of the case: an entry for RANK.EQ also covers RANK. Names
  // that Canonical does not map, such as CHIDIST, need an entry of their own.
  const char* name;  // function, "" for any
  std::function<bool(const OCase&, const std::vector<std::string>& Engine, const std::vector<std::string>& Oracle)>
      when;
  // Printed in the summary and also used as the key for counting, so rules that share a text, such
  // as "as F.DIST", are counted on one line.
  const char* reason;
};

bool IsError(const std::string& S) { return !S.empty() && S[0] == '#'; }
// Accepts a different error code but not a number against an error, so a rule built on it still
// catches an engine that computes a value where the oracle refuses.
bool BothErrors(const std::vector<std::string>& E, const std::vector<std::string>& O) {
  return E.size() == 1 && O.size() == 1 && IsError(E[0]) && IsError(O[0]);
}
// Gives 0 for an argument that is absent or not a number. A rule that must tell an absent argument
// from a real 0 has to test args.size() itself, as the BETA.DIST density rule does.
double ArgN(const OCase& C, std::size_t I) { return I < C.args.size() ? C.args[I].n : 0; }

// The numbers a range or array argument holds (text, booleans and blanks do not count).
std::size_t NumberCount(const OArg& A) {
  // All elements of an array are numbers by construction. For C1:C10 the scan below finds 5, -2,
  // 7.5, 0.25 and 11, so the count is 5 out of 10 cells; the text "7" is not one of them.
  if (A.kind == OArg::Array) return A.values.size();
  if (A.kind != OArg::Range) return 1;
  int c1, r1, c2, r2;
  const std::size_t colon = A.ref.find(':');
  FakeWorkbook::Pos(A.ref.substr(0, colon).c_str(), c1, r1);
  FakeWorkbook::Pos(A.ref.substr(colon + 1).c_str(), c2, r2);
  std::size_t n = 0;
  for (const SheetCell& k : kCells)
    if (k.kind == 'n' && k.col >= c1 && k.col <= c2 && k.row >= r1 && k.row <= r2) ++n;
  return n;
}
// The size of an argument with blanks included: A1:B10 gives 2 * 10 = 20. The rule on ranges of
// different sizes compares these counts, so a 2 by 5 block and a column of 10 would count as
// equal.
std::size_t CellCountOf(const OArg& A) {
  if (A.kind != OArg::Range) return NumberCount(A);
  int c1, r1, c2, r2;
  const std::size_t colon = A.ref.find(':');
  FakeWorkbook::Pos(A.ref.substr(0, colon).c_str(), c1, r1);
  FakeWorkbook::Pos(A.ref.substr(colon + 1).c_str(), c2, r2);
  return static_cast<std::size_t>((c2 - c1 + 1) * (r2 - r1 + 1));
}
// A range with text, booleans or blanks among its cells.
bool MixedRange(const OArg& A) { return A.kind == OArg::Range && NumberCount(A) != CellCountOf(A); }
// A wholly blank range is mixed too: E1:E5 has 0 numbers in 5 cells.
bool AnyMixed(const OCase& C) {
  for (const OArg& a : C.args)
    if (MixedRange(a)) return true;
  return false;
}
// Exact comparison works because the generator and the rules write the same literal. If 1e-12 is
// changed in one place, it must be changed in the other.
bool AnyArgIs(const OCase& C, double V) {
  for (const OArg& a : C.args)
    if (a.kind == OArg::Number && a.n == V) return true;
  return false;
}
// Looks only at the first character, so TRUE counts as a value too. The rules use it to require
// that the engine gave a result rather than an error.
bool Numeric(const std::string& S) { return !S.empty() && !IsError(S) && S[0] != '"'; }

// Built once and searched from the top, so when several rules fit, the first one gives the reason.
// The rules read e[0], o[0] and args[0] without checking, and those with an empty name run for all
// functions, so each case needs at least one argument and each side at least one result.
const std::vector<Allowed>& AllowList() {
  using E = const std::vector<std::string>&;
  // clang-format off
  static const std::vector<Allowed> list = {
      // Degenerate data: the engine gives the error its own error table names.
      {"AVEDEV", [](auto&, E e, E o) { return BothErrors(e, o); }, "no numbers: #NUM!, as the desktop program caches it; the oracle gives another error"},
      {"DEVSQ", [](auto&, E e, E) { return e[0] == "#NUM!"; }, "no numbers: #NUM!, as the desktop program caches it; the oracle gives 0"},
      {"HARMEAN", [](auto&, E e, E o) { return BothErrors(e, o); }, "no numbers: #N/A by the engine's error table; the oracle gives #NUM!"},
      {"KURT", [](auto&, E e, E o) { return BothErrors(e, o); }, "no numbers is #N/A, too few #DIV/0! by the engine's error table; the oracle gives #NUM!"},
      {"SKEW", [](auto&, E e, E o) { return BothErrors(e, o); }, "as KURT"},
      {"CORREL", [](auto&, E e, E o) { return BothErrors(e, o); }, "no spread divides by zero: #DIV/0!; the oracle gives #NUM!"},
      {"PEARSON", [](auto&, E e, E o) { return BothErrors(e, o); }, "as CORREL"},
      {"RSQ", [](auto&, E e, E o) { return BothErrors(e, o); }, "as CORREL"},
      {"Z.TEST", [](auto&, E e, E o) { return BothErrors(e, o); }, "no numbers: #N/A by the engine's error table; the oracle gives #DIV/0!"},
      {"ZTEST", [](auto&, E e, E o) { return BothErrors(e, o); }, "as Z.TEST"},
      {"LARGE", [](auto& c, E e, E) { const double k = ArgN(c, 1); return (k >= 1 && k != std::floor(k)) || (k < 1 && e[0] == "#VALUE!"); }, "a fractional k rounds up, as the desktop program caches (LARGE({2,3,4,5},1+1E-10) is 4); the oracle truncates. A k below 1 names no position: #VALUE! by the engine's rule, as LibreOffice gives it; the oracle gives #NUM!"},
      {"SMALL", [](auto& c, E e, E) { const double k = ArgN(c, 1); return (k >= 1 && k != std::floor(k)) || (k < 1 && e[0] == "#VALUE!"); }, "as LARGE"},
      {"STANDARDIZE", [](auto& c, E e, E) { return e[0] == "#DIV/0!" && ArgN(c, 2) == 0; }, "sd 0 divides by zero: #DIV/0! (ruling F1); the oracle gives #NUM!"},
      {"T.DIST", [](auto& c, E e, E) { return e[0] == "#DIV/0!" && ArgN(c, 1) < 1; }, "the density with df below 1 is #DIV/0! by the engine's error table"},
      {"F.DIST", [](auto& c, E e, E) { return e[0] == "#VALUE!" && (ArgN(c, 1) < 1 || ArgN(c, 2) < 1); }, "degrees of freedom below 1 fail the integer reader with #VALUE!; the oracle gives #NUM!"},
      {"F.DIST.RT", [](auto& c, E e, E) { return e[0] == "#VALUE!" && (ArgN(c, 1) < 1 || ArgN(c, 2) < 1); }, "as F.DIST"},
      {"FDIST", [](auto& c, E e, E) { return e[0] == "#VALUE!" && (ArgN(c, 1) < 1 || ArgN(c, 2) < 1); }, "as F.DIST"},
      {"F.INV", [](auto& c, E e, E) { return e[0] == "#VALUE!" && (ArgN(c, 1) < 1 || ArgN(c, 2) < 1); }, "as F.DIST"},
      {"F.INV.RT", [](auto& c, E e, E) { return e[0] == "#VALUE!" && (ArgN(c, 1) < 1 || ArgN(c, 2) < 1); }, "as F.DIST"},
      {"FINV", [](auto& c, E e, E) { return e[0] == "#VALUE!" && (ArgN(c, 1) < 1 || ArgN(c, 2) < 1); }, "as F.DIST"},
      // Where the engine follows spreadsheet applications and an oracle does not.
      {"", [](auto& c, E, E o) { return c.formulajs && AnyMixed(c) && o.size() >= 1 && (o[0] == "#VALUE!" || c.name == "FREQUENCY"); },
       "formulajs does not skip text, booleans and blank cells inside ranges (FREQUENCY counts blanks as 0)"},
      {"SUMPRODUCT", [](auto& c, E, E) { return AnyMixed(c); }, "text and booleans inside ranges count as 0 in spreadsheet applications; HyperFormula converts them"},
      {"PERCENTRANK.INC", [](auto&, E e, E o) { return e[0] == "#N/A" && (o[0] == "0" || o[0] == "#NUM!"); }, "x outside the values is #N/A; formulajs gives 0 or #NUM!"},
      {"PERCENTRANK.EXC", [](auto&, E e, E o) { return e[0] == "#N/A" && (o[0] == "0" || o[0] == "#NUM!"); }, "as PERCENTRANK.INC"},
      {"PERCENTRANK.INC", [](auto& c, E, E) { return c.args[0].kind == OArg::Array && c.args[0].values.size() == 6 && ArgN(c, 1) > 7 && ArgN(c, 1) < 1000; },
       "x above a repeated value: the engine interpolates from its last copy (5 values below 11 in {-2.5,0.1,3.3,7,7,1000}); formulajs from the first"},
      {"PERCENTRANK.EXC", [](auto& c, E, E) { return c.args[0].kind == OArg::Array && c.args[0].values.size() == 6 && ArgN(c, 1) > 7 && ArgN(c, 1) < 1000; }, "as PERCENTRANK.INC"},
      {"PERCENTRANK.INC", [](auto& c, E e, E o) {
         // The third argument is the number of digits, 3 when it is left out.
         const double sig = c.args.size() > 2 ? ArgN(c, 2) : 3;
         // Allows one unit in the last kept digit: with 5 digits 0.25625 and 0.25624 differ by
         // 1e-5 and pass. The factor just above 1 absorbs the binary rounding of that difference.
         // Numeric comes first, so an error is never read as 0.
         return Numeric(e[0]) && Numeric(o[0]) && std::fabs(std::strtod(e[0].c_str(), nullptr) - std::strtod(o[0].c_str(), nullptr)) <= 1.000001 * std::pow(10.0, -sig);
       },
       "the rank is cut to its digits as a decimal (0.25625 stays 0.25625); formulajs cuts the binary value just below it to 0.25624"},
      {"RANK.EQ", [](auto&, E e, E o) { return e[0] == "#N/A" && o[0] == "0"; }, "a number absent from the list is #N/A; formulajs gives 0"},
      {"TRIMMEAN", [](auto& c, E, E) { return std::floor(static_cast<double>(NumberCount(c.args[0])) * ArgN(c, 1)) < 2; },
       "a percent that trims nothing: formulajs still drops one value at each end"},
      {"MODE.SNGL", [](auto&, E e, E) { return e[0] == "#N/A"; }, "no value repeats: #N/A; formulajs returns the smallest value"},
      {"MODE.MULT", [](auto&, E e, E) { return e[0] == "#N/A"; }, "no value repeats: #N/A; formulajs returns every value"},
      {"BETA.DIST", [](auto& c, E e, E o) { return o[0] == "#NUM!" && Numeric(e[0]) && (ArgN(c, 0) == 0 || ArgN(c, 0) == 1 || ArgN(c, 0) == ArgN(c, 5)); },
       "x on a bound of the interval: the cumulative probability there; HyperFormula refuses the bound"},
      {"BETADIST", [](auto& c, E e, E o) { return o[0] == "#NUM!" && Numeric(e[0]) && (ArgN(c, 0) == 0 || ArgN(c, 0) == 1); }, "as BETA.DIST"},
      {"CHISQ.DIST", [](auto& c, E e, E) { return e[0] == "#NUM!" && ArgN(c, 0) < 0; }, "x below 0 is #NUM! as the function's domain says; HyperFormula gives 0"},
      {"CHISQ.DIST.RT", [](auto& c, E e, E) { return e[0] == "#NUM!" && ArgN(c, 0) < 0; }, "as CHISQ.DIST; HyperFormula gives 1"},
      {"CHIDIST", [](auto& c, E e, E) { return e[0] == "#NUM!" && ArgN(c, 0) < 0; }, "as CHISQ.DIST.RT"},
      {"CHISQ.INV", [](auto& c, E e, E) { return e[0] == "#NUM!" && ArgN(c, 0) == 1; }, "p = 1: the quantile is infinite, #NUM!; HyperFormula returns the bound of its search"},
      {"CHISQ.INV.RT", [](auto& c, E e, E) { return e[0] == "#NUM!" && ArgN(c, 0) == 0; }, "as CHISQ.INV, at p = 0"},
      {"CHIINV", [](auto& c, E e, E) { return e[0] == "#NUM!" && ArgN(c, 0) == 0; }, "as CHISQ.INV.RT"},
      {"", [](auto& c, E e, E) { return c.name.find("INV") != std::string::npos && AnyArgIs(c, 1e-12) && Numeric(e[0]); },
       "probabilities of 1e-12: the oracle's inverse search stops early (NORMSINV(1e-12) is -7.0344838253011319, as the engine gives; the oracle -7.03448249968)"},
      {"BINOM.INV", [](auto& c, E e, E o) { return o[0] == "#NUM!" && Numeric(e[0]) && (ArgN(c, 2) == 0 || ArgN(c, 2) == 1); },
       "alpha 0 and 1 are valid ends of the range; HyperFormula refuses them"},
      {"CRITBINOM", [](auto& c, E e, E o) { return o[0] == "#NUM!" && Numeric(e[0]) && (ArgN(c, 2) == 0 || ArgN(c, 2) == 1); }, "as BINOM.INV"},
      {"BETA.DIST", [](auto& c, E, E) { return c.args.size() >= 6 && c.args[3].kind == OArg::Boolean && !c.args[3].b && ArgN(c, 5) != 1; },
       "the density on [A, B] is divided by B - A (BETA.DIST(2,8,10,FALSE,1,3) = 1.4837646 as spreadsheet applications document); HyperFormula does not divide"},
      {"FREQUENCY", [](auto& c, E, E) { return c.args[1].kind == OArg::Range; }, "bins D1:D4 are not sorted: formulajs needs sorted bins, the engine takes the smallest bin not below each value"},
      {"INTERCEPT", [](auto&, E e, E o) { return BothErrors(e, o); }, "no x spread divides by zero: #DIV/0!; formulajs gives #NUM!"},
      {"FORECAST", [](auto&, E e, E o) { return BothErrors(e, o); }, "as INTERCEPT"},
      {"MODE.SNGL", [](auto& c, E e, E) { return IsError(e[0]) && NumberCount(c.args[0]) == 0; }, "no numbers: #NUM!; formulajs gives 0"},
      {"", [](auto& c, E, E) { return c.args[0].kind == OArg::Array && !c.args[0].values.empty() && c.args[0].values[0] == 2.5e9 + 0.1; },
       "values near 2.5e9: the engine keeps the mean in extended precision (SKEW 0.5600014648414, KURT 0.9279966796862 in arbitrary precision); the oracles lose digits"},
      {"", [](auto& c, E, E) { return c.formulajs && c.args.size() >= 2 && c.args[1].kind == OArg::Array && !c.args[1].values.empty() && c.args[1].values[0] == 1e9; },
       "x near 1e9: formulajs's sums of squares cancel; the engine centres them in extended precision"},
      {"BINOM.DIST", [](auto& c, E, E) { return ArgN(c, 1) != std::floor(ArgN(c, 1)); }, "trials are truncated; HyperFormula approximates a binomial of fractional trials"},
      {"GROWTH", [](auto&, E e, E o) { return o[0] == "#NUM!" && Numeric(e[0]); }, "x far from 0: formulajs overflows b m^x; the engine evaluates e^(a + b x)"},
      {"", [](auto& c, E e, E) { return e[0] == "#N/A" && c.args.size() >= 2 && CellCountOf(c.args[c.args.size() - 1]) != CellCountOf(c.args[c.args.size() - 2]); },
       "ranges of different sizes are #N/A in spreadsheet applications; formulajs pairs what it can"},
  };
  // clang-format on
  return list;
}

// Legacy names that formulajs knows only in their newer form (the same computation).
std::string Canonical(const std::string& Name) {
  // Used twice: for the name sent to formulajs and for finding allow rules. The engine is still
  // called by the legacy name.
  if (Name == "MODE") return "MODE.SNGL";
  if (Name == "PERCENTRANK") return "PERCENTRANK.INC";
  if (Name == "RANK") return "RANK.EQ";
  return Name;
}

// Asked only after the exact and the loose comparison have failed. Returns null if no rule fits,
// which lets the case fail; otherwise the text belongs to the static list and stays valid.
const char* AllowedReason(const OCase& C, const std::vector<std::string>& E, const std::vector<std::string>& O) {
  for (const Allowed& a : AllowList())
    if ((a.name[0] == 0 || Canonical(C.name) == a.name) && a.when(C, E, O)) return a.reason;
  return nullptr;
}

// Every combination of the domains' values (in order), or an even spread of Limit of them.
void Product(std::vector<OCase>& Out, const std::string& Name, const std::vector<std::vector<OArg>>& Domains,
             bool Formulajs = false, bool WholeArray = false, std::size_t Limit = 240) {
  // The step is total / Limit rounded up. BETA.DIST has 7 * 5 * 5 * 2 * 3 * 3 = 3150 combinations
  // and a limit of 400, so the step is 8 and 394 cases are kept. An empty domain makes total 0 and
  // adds none.
  std::size_t total = 1;
  for (const auto& d : Domains) total *= d.size();
  const std::size_t step = total > Limit ? total / Limit + (total % Limit ? 1 : 0) : 1;
  for (std::size_t k = 0; k < total; k += step) {
    OCase c{Name, {}, Formulajs, WholeArray};
    // Reads k as a number with one digit per domain, the first domain changing fastest. For T.DIST
    // with domains of 6, 5 and 2 values, k = 13 gives the digits 1, 2, 0: T.DIST(-1,10,TRUE).
    std::size_t rest = k;
    for (const auto& d : Domains) {
      c.args.push_back(d[rest % d.size()]);
      rest /= d.size();
    }
    while (!c.args.empty() && c.args.back().kind == OArg::Omitted) c.args.pop_back();
    // Omitted arguments at the end are gone by now, so PERCENTRANK.INC without digits is really
    // called with two arguments and the function's own default is tested.
    Out.push_back(c);
  }
}

std::vector<OArg> Nums(std::initializer_list<double> V) {
  std::vector<OArg> out;
  for (double x : V) out.push_back(N(x));
  return out;
}

std::vector<OCase> GenerateCases() {
  // The values are fixed, so each run asks the same questions. Several allow rules recognise a
  // case by its exact data: a first list starting with 2.5e9 + 0.1, a second starting with 1e9, or
  // a list of six values. Change such data together with its rule.
  std::vector<OCase> cases;
  // clang-format off
  const std::vector<OArg> lists = {
      A({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), A({3, 4, 5, 2, 3, 4, 5, 6, 4, 7}), A({-2.5, 0.1, 7, 7, 1000, 3.3}),
      A({2.5e9 + 0.1, 2.5e9 + 0.2, 2.5e9 + 0.4, 2.5e9 + 0.25}), A({1, 1, 2, 2, 3}), A({5}), A({0.5, 2, 3.75, 1.25}),
      R("A1:A10"), R("C1:C10"), R("D1:D4"), R("A1:B10"), R("E1:E5"), A({4, 4, 4, 4}), A({1e-300, 2e-300, 5e-300}),
  };
  // clang-format on
  // Descriptive statistics of one list.
  for (const char* fn : {"AVEDEV", "DEVSQ", "GEOMEAN", "HARMEAN", "MEDIAN", "SKEW", "STDEV", "STDEVA", "STDEVP",
                         "STDEVPA", "VAR", "VARA", "VARP", "VARPA", "STDEV.S", "STDEV.P", "VAR.S", "VAR.P"})
    Product(cases, fn, {lists});
  Product(cases, "KURT", {lists}, true);
  for (const char* fn : {"MODE.SNGL", "MODE"}) Product(cases, fn, {lists}, true);
  Product(cases, "MODE.MULT", {lists}, true, true);
  // Several arguments, typed values among them.
  for (const char* fn : {"STDEV", "VAR", "DEVSQ", "MEDIAN", "AVEDEV", "STDEVA", "VARPA"}) {
    // TRUE given directly and TRUE inside a range may be treated differently, so one case passes
    // it as an argument and the next takes it from C4, next to texts and blanks.
    cases.push_back({fn, {N(1), N(2.5), B(true), R("A1:A3")}});
    cases.push_back({fn, {R("C1:C10"), N(-4), R("D1:D4")}});
  }
  // 0 lies below the first position and 2.5 between two. 11 is past the end of the ten-value lists
  // but valid in A1:B10, which holds twenty numbers.
  const std::vector<OArg> ks = Nums({1, 2, 3, 0, 11, 2.5, 6});
  for (const char* fn : {"LARGE", "SMALL"}) Product(cases, fn, {lists, ks});
  // Both ends, two values outside 0 to 1, and 1/3, which no double holds exactly.
  const std::vector<OArg> ps = Nums({0, 0.1, 0.25, 0.5, 0.9, 1, 1.2, -0.1, 1.0 / 3});
  for (const char* fn : {"PERCENTILE", "PERCENTILE.INC", "PERCENTILE.EXC"}) Product(cases, fn, {lists, ps});
  const std::vector<OArg> qs = Nums({0, 1, 2, 3, 4, 5, 1.5, -1});
  for (const char* fn : {"QUARTILE", "QUARTILE.INC", "QUARTILE.EXC"}) Product(cases, fn, {lists, qs});
  for (const char* fn : {"PERCENTRANK.INC", "PERCENTRANK"})
    Product(cases, fn, {lists, Nums({1, 2, 3.3, 4, 7, 0.5, 1000, 11}), {Omit(), N(2), N(5)}}, true);
  Product(cases, "PERCENTRANK.EXC", {lists, Nums({1, 2, 3.3, 4, 7, 0.5, 1000}), {Omit(), N(2), N(5)}}, true);
  for (const char* fn : {"RANK.EQ", "RANK"})
    Product(cases, fn, {Nums({1, 3, 4, 7, 9.25, 2.5e9 + 0.2}), lists, {Omit(), N(0), N(1)}}, true);
  Product(cases, "TRIMMEAN", {lists, Nums({0, 0.1, 0.2, 0.25, 0.5, 0.9})}, true);
  Product(cases, "STANDARDIZE", {Nums({-3, 0, 2.5, 42}), Nums({0, 1.5, -7}), Nums({1, 0.25, 0, -1, 30})});
  Product(cases, "FREQUENCY", {lists, {A({2, 5}), A({0, 3, 3.5, 100}), A({-1e9}), R("D1:D4")}}, true, true);
  // The probabilities add up to 1, as PROB requires. Without the upper bound the question is about
  // one value, with it about an interval; a bound of 0 under a lower bound of 2 turns the interval
  // round.
  Product(cases, "PROB",
          {{A({1, 2, 3, 4})}, {A({0.1, 0.2, 0.3, 0.4})}, Nums({1, 2, 2.5, 0, 5}), {Omit(), N(3), N(4), N(10)}}, true);

  // Paired data.
  const std::vector<OArg> xs = {A({1, 2, 3, 4, 5}), A({2, 4.5, 1, 8, 7}), R("A1:A10"),
                                R("C1:C10"),        A({3, 3, 3, 3, 3}),   A({1e9, 1e9 + 1, 1e9 + 2, 1e9 + 4, 1e9 + 5})};
  // Each of these meets each x list, and the lengths differ on purpose: D1:D4 has four cells where
  // the x lists have five or ten. Such pairs test the #N/A for unequal sizes, while the x list of
  // equal values tests the division by a spread of zero.
  const std::vector<OArg> ys = {A({2.2, 3.9, 6.1, 8.3, 9.7}), R("B1:B10"), A({5, -1, 4, 0.5, 2}), R("D1:D4"),
                                A({1, 2, 3, 4, 5})};
  for (const char* fn : {"CORREL", "PEARSON", "RSQ", "COVAR", "COVARIANCE.P", "COVARIANCE.S", "SLOPE", "STEYX",
                         "SUMX2MY2", "SUMX2PY2", "SUMXMY2", "SUMPRODUCT", "F.TEST", "FTEST"})
    Product(cases, fn, {ys, xs});
  Product(cases, "INTERCEPT", {ys, xs}, true);
  Product(cases, "FORECAST", {Nums({0, 3, -2.5, 12}), ys, xs}, true);
  Product(cases, "SUMPRODUCT", {{R("A1:B10")}, {R("A1:B10")}, {R("C1:D10")}});
  for (const char* fn : {"CHISQ.TEST", "CHITEST"})
    Product(cases, fn,
            {{A({58, 35, 11, 25, 10, 23}), A({10, 20, 30}), A({1, 2})},
             {A({45.35, 47.65, 17.56, 18.44, 16.09, 16.91}), A({15, 15, 30}), A({1.5, 1.5})}});
  for (const char* fn : {"Z.TEST", "ZTEST"})
    Product(cases, fn, {lists, Nums({4, 0, 5.5, -100}), {Omit(), N(2), N(0.5), N(1000)}});
  // After the two samples come tails and type. The samples have 9, 10 and 3 values and are fully
  // crossed, so type 1, which pairs the values, also meets samples of unequal length.
  for (const char* fn : {"T.TEST", "TTEST"})
    Product(cases, fn,
            {{A({3, 4, 5, 8, 9, 1, 2, 4, 5}), R("A1:A10"), A({1, 2, 3})},
             {A({6, 19, 3, 2, 14, 4, 5, 17, 1}), R("B1:B10"), A({2.5, 4, 6.75})},
             Nums({1, 2}),
             Nums({1, 2, 3})});
  // The fits: known y with known x of the same length (formulajs reads no default x).
  const std::vector<std::pair<OArg, OArg>> fits = {
      {A({2.2, 3.9, 6.1, 8.3, 9.7}), A({1, 2, 3, 4, 5})},
      {A({1, 3, 2, 5}), A({1, 2, 3, 4})},
      {R("D1:D4"), A({0.5, 1, 4, 2})},
      {A({3, 9, 27.5, 80}), A({0.5, 1, 4, 2})},
      {A({1, 3, 2, 5}), A({-3, 1e3, 4, 2})},
      {A({1e-3, 2e-3, 5e-3}), A({1e9, 1e9 + 1, 1e9 + 3})},
  };
  // Written out without Product because y and x belong together here: crossing them would pair
  // lists of different lengths. Each fit adds six cases.
  for (const auto& f : fits) {
    for (const char* fn : {"LINEST", "LOGEST"}) cases.push_back({fn, {f.first, f.second}, true, true});
    for (const char* fn : {"TREND", "GROWTH"}) {
      cases.push_back({fn, {f.first, f.second, f.second}, true, true});
      // Three new x for fits of three to five points, so the length of the result has to follow
      // the new x and not the known ones. The value -1 lies outside most of the known x and tests
      // extrapolation.
      cases.push_back({fn, {f.first, f.second, A({6, 7.5, -1})}, true, true});
    }
  }

  // Distributions.
  const std::vector<OArg> flags = {B(true), B(false)};
  // Shared by the inverse functions: both ends, where many quantiles are infinite, a value deep in
  // the tail, and two outside 0 to 1 that have to be errors.
  const std::vector<OArg> probs = Nums({0, 1e-12, 0.01, 0.05, 0.3, 0.5, 0.9, 0.999, 1, 1.2, -0.2});
  Product(cases, "NORM.DIST", {Nums({-3, -0.5, 0, 1.2, 4, 40}), Nums({0, 1.5}), Nums({1, 0.3, 0, -1}), flags});
  Product(cases, "NORMDIST", {Nums({-3, 0, 1.2, 9}), Nums({0, -2}), Nums({1, 2.5}), flags});
  Product(cases, "NORM.S.DIST", {Nums({-40, -3, -0.5, 0, 1.2, 4, 9}), flags});
  Product(cases, "NORMSDIST", {Nums({-40, -3, -0.5, 0, 1.2, 4, 9})});
  for (const char* fn : {"NORM.INV", "NORMINV"}) Product(cases, fn, {probs, Nums({0, 3}), Nums({1, 0.5, 0, -1})});
  for (const char* fn : {"NORM.S.INV", "NORMSINV"}) Product(cases, fn, {probs});
  for (const char* fn : {"LOGNORM.INV", "LOGINV"}) Product(cases, fn, {probs, Nums({0, 1.5}), Nums({1, 0.5, 0})});
  Product(cases, "LOGNORM.DIST", {Nums({0.5, 1, 4, 30, 0, -1}), Nums({0, 1.5}), Nums({1, 0.4, 0}), flags}, false, true);
  Product(cases, "LOGNORMDIST", {Nums({0.5, 1, 4, 30, 0}), Nums({0, 1.5}), Nums({1, 0.4})});
  const std::vector<OArg> chiX = Nums({0, 0.5, 2, 7.3, 30, 200, -1});
  const std::vector<OArg> dfs = Nums({1, 2, 3, 7.8, 30, 0.5, 0});
  Product(cases, "CHISQ.DIST", {chiX, dfs, flags});
  for (const char* fn : {"CHISQ.DIST.RT", "CHIDIST"}) Product(cases, fn, {chiX, dfs});
  Product(cases, "CHISQ.INV", {probs, dfs});
  for (const char* fn : {"CHISQ.INV.RT", "CHIINV"}) Product(cases, fn, {probs, dfs});
  Product(cases, "EXPON.DIST", {Nums({0, 0.2, 3, 50, -1}), Nums({0.5, 10, 0}), flags});
  Product(cases, "EXPONDIST", {Nums({0, 0.2, 3}), Nums({0.5, 10}), flags});
  const std::vector<OArg> fx = Nums({0, 0.3, 1, 2.5, 15.2069, 1e4, -1});
  const std::vector<OArg> fdf = Nums({1, 2, 4, 6.9, 30, 0});
  // The higher limit keeps more of the 7 * 6 * 6 * 2 = 504 combinations: the step is 2 and 252
  // cases run, where the default limit would give a step of 3 and 168.
  Product(cases, "F.DIST", {fx, fdf, fdf, flags}, false, false, 400);
  for (const char* fn : {"F.DIST.RT", "FDIST"}) Product(cases, fn, {fx, fdf, fdf});
  Product(cases, "F.INV", {probs, fdf, fdf});
  for (const char* fn : {"F.INV.RT", "FINV"}) Product(cases, fn, {probs, fdf, fdf});
  Product(cases, "FISHER", {Nums({-0.999, -0.5, 0, 0.75, 1, 2})});
  Product(cases, "FISHERINV", {Nums({-20, -0.5, 0, 0.972955, 3})});
  const std::vector<OArg> gx = Nums({0, 0.5, 2, 10.5, 80, -1});
  const std::vector<OArg> shape = Nums({0.5, 1, 2, 9, 0});
  Product(cases, "GAMMA.DIST", {gx, shape, Nums({1, 2, 0.3, 0}), flags}, false, false, 300);
  Product(cases, "GAMMADIST", {gx, shape, Nums({1, 2}), flags});
  for (const char* fn : {"GAMMA.INV", "GAMMAINV"}) Product(cases, fn, {probs, shape, Nums({1, 2.5, 0})});
  // The gamma function itself overflows a double a little above 171.6, so the result for 1e5
  // exists only if the logarithm is computed directly.
  Product(cases, "GAMMALN.PRECISE", {Nums({0.1, 0.5, 1, 2, 4.5, 100, 171.5, 1e5, 0, -1})});
  const std::vector<OArg> bx = Nums({0, 0.2, 0.5, 0.999, 1, 2, 3.5});
  const std::vector<OArg> ab = Nums({0.5, 1, 2, 8, 0});
  // The bounds are optional one by one, so an omitted A with a given B leaves a gap in the call. A
  // = 1 with B = 1 gives an interval of no width.
  Product(cases, "BETA.DIST", {bx, ab, ab, flags, {Omit(), N(0), N(1)}, {Omit(), N(4), N(1)}}, false, false, 400);
  Product(cases, "BETADIST", {bx, ab, ab, {Omit(), N(0), N(-1)}, {Omit(), N(4)}});
  for (const char* fn : {"BETA.INV", "BETAINV"})
    Product(cases, fn, {probs, Nums({0.5, 2, 8}), Nums({1, 3}), {Omit(), N(1)}, {Omit(), N(5)}});
  Product(cases, "BINOM.DIST",
          {Nums({0, 1, 3, 6, 10, 11, 2.7}), Nums({10, 6, 30.9}), Nums({0, 0.1, 0.5, 1, 1.5}), flags});
  Product(cases, "BINOMDIST", {Nums({0, 3, 6}), Nums({10, 6}), Nums({0.1, 0.5}), flags});
  // With a million trials at 0.5 the probability of no success is far below the smallest double,
  // so a sum started from that term would stay at 0.
  for (const char* fn : {"BINOM.INV", "CRITBINOM"})
    Product(cases, fn,
            {Nums({0, 1, 6, 10, 100, 1e6}), Nums({0, 0.1, 0.5, 1}), Nums({0, 0.05, 0.5, 0.75, 0.99, 1, 1.1})});
  // Factorials of a population of 5000 are far beyond a double, so these cases need logarithms or
  // ratios of terms.
  Product(cases, "HYPGEOM.DIST", {Nums({0, 1, 2, 4}), Nums({4, 10}), Nums({8, 3}), Nums({20, 200, 5000}), flags});
  Product(cases, "HYPGEOMDIST", {Nums({0, 1, 2, 4, 5}), Nums({4, 10}), Nums({8, 3}), Nums({20, 200})});
  Product(cases, "NEGBINOM.DIST", {Nums({0, 1, 10, 30.5}), Nums({1, 5, 2.5}), Nums({0.25, 0.5, 0.99, 1}), flags});
  Product(cases, "NEGBINOMDIST", {Nums({0, 1, 10}), Nums({1, 5}), Nums({0.25, 0.5})});
  Product(cases, "POISSON.DIST", {Nums({0, 1, 2, 2.9, 20, 150}), Nums({0, 0.5, 5, 100}), flags});
  Product(cases, "POISSON", {Nums({0, 2, 20}), Nums({0.5, 5}), flags});
  // The function table gives T.DIST and LOGNORM.DIST one argument less than their flag needs: they
  // are called directly with it.
  Product(cases, "T.DIST", {Nums({-4, -1, 0, 0.5, 1.96, 30}), Nums({1, 2, 10, 60.5, 0}), flags}, false, true);
  for (const char* fn : {"T.DIST.RT", "T.DIST.2T"})
    Product(cases, fn, {Nums({-4, -1, 0, 0.5, 1.96, 30}), Nums({1, 2, 10, 60.5, 0})});
  Product(cases, "TDIST", {Nums({0, 0.5, 1.96, 30, -1}), Nums({1, 10, 60.5}), Nums({1, 2, 3})});
  Product(cases, "T.INV", {probs, Nums({1, 2, 10, 60.5, 0})});
  for (const char* fn : {"T.INV.2T", "TINV"}) Product(cases, fn, {probs, Nums({1, 2, 10, 60.5, 0})});
  for (const char* fn : {"CONFIDENCE", "CONFIDENCE.NORM", "CONFIDENCE.T"})
    Product(cases, fn, {Nums({0.05, 0.5, 0, 1}), Nums({1, 2.5, 0}), Nums({1, 4, 50, 0.5})});
  Product(cases, "WEIBULL.DIST", {Nums({0, 0.5, 105, -1}), Nums({0.5, 1, 20, 0}), Nums({1, 100, 0}), flags});
  Product(cases, "WEIBULL", {Nums({0, 0.5, 105}), Nums({0.5, 20}), Nums({1, 100}), flags});
  // The ends test the limits of a double: ERFC(-30) rounds to exactly 2, and ERFC(27) is about
  // 5e-319, where only the absolute limit of SameNumber decides.
  for (const char* fn : {"ERFC", "ERFC.PRECISE", "ERF.PRECISE"})
    Product(cases, fn, {Nums({-30, -1, 0, 0.5, 1, 3, 27})});
  return cases;
}

TEST(StatisticsOracleTest, GeneratedArguments) {
  const fs::path dir = fs::path(THC_FORMULA_SOURCE_DIR) / "tests" / "hyperformula";
  REQUIRE_PEER(fs::exists(dir / "node_modules" / "hyperformula"),
               "hyperformula, @formulajs (npm ci --prefix formula/tests/hyperformula)");
  REQUIRE_TOOL("node");

  Oracle oracle;
  const std::vector<OCase> cases = GenerateCases();
  // All cases go to the script in one request, so node starts only once. The answers carry no
  // names and are matched to the cases by position alone.
  std::string json = "{\"sheet\":" + oracle.SheetJson() + ",\"cases\":[";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const OCase& c = cases[i];
    json += i ? "," : "";
    if (!c.formulajs) {
      // No escaping is needed: Text writes only names, numbers, references and braces, never a
      // quote or a backslash.
      json += "{\"hf\":\"=" + c.Text(true) + "\"}";
      continue;
    }
    json += "{\"fj\":\"" + Canonical(c.name) + "\",\"args\":[";
    for (std::size_t k = 0; k < c.args.size(); ++k) {
      const OArg& a = c.args[k];
      json += k ? "," : "";
      switch (a.kind) {
        case OArg::Number: json += NumText(a.n); break;
        case OArg::Boolean: json += a.b ? "true" : "false"; break;
        // A marker object for a gap, since null already stands for a blank cell in the ranges.
        case OArg::Omitted: json += "{\"m\":1}"; break;
        case OArg::Range: json += oracle.RangeJson(a.ref); break;
        case OArg::Array: {
          json += "[";
          // An array goes as a flat list, unlike a range, which RangeJson writes as a list of
          // rows.
          for (std::size_t j = 0; j < a.values.size(); ++j) json += (j ? "," : "") + NumText(a.values[j]);
          json += "]";
          break;
        }
      }
    }
    json += "]}";
  }
  json += "]}";
  std::string out;
  const bool ran = RunNodeOracle(dir / "statistics_oracle.js", json, out);
  ASSERT_TRUE(ran) << out.substr(0, 2000);
  std::vector<std::vector<std::string>> want;
  ASSERT_TRUE(JsonResults(out).Parse(want)) << out.substr(0, 2000);
  // Must hold before the loop, which reads want[i] for each case without checking.
  ASSERT_EQ(want.size(), cases.size());

  int compared = 0, allowed = 0, loose = 0;
  std::map<std::string, int> byReason;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const OCase& c = cases[i];
    std::vector<std::string> got = oracle.Engine(c.name, c.args, c.wholeArray);
    const std::vector<std::string>& o = want[i];
    // The regression functions may return more elements than the oracle does; only those the
    // oracle gives are compared. If the engine gives fewer, the check on k in the loop below
    // fails.
    bool same = got.size() == o.size() || (c.name == "LINEST" || c.name == "LOGEST");
    for (std::size_t k = 0; same && k < o.size(); ++k)
      same = k < got.size() && (got[k] == o[k] || SameNumber(got[k], o[k]));
    // The second chance at 1e-6 is only for the functions in LooseOracle and covers the whole
    // result: all elements have to be close, not just those that failed before.
    if (!same && LooseOracle(c.name) && (got.size() == o.size() || c.name == "LOGEST")) {
      bool close = true;
      for (std::size_t k = 0; close && k < o.size(); ++k)
        close = k < got.size() && (got[k] == o[k] || CloseNumber(got[k], o[k], 1e-6));
      if (close) {
        ++loose;
        continue;
      }
    }
    if (!same) {
      // An allowed difference is counted by its reason and skips the expectation below, so it does
      // not add to compared.
      if (const char* reason = AllowedReason(c, got, o)) {
        ++allowed;
        ++byReason[reason];
        continue;
      }
    }
    std::string g, w;
    for (const auto& s : got) g += s + " ";
    for (const auto& s : o) w += s + " ";
    EXPECT_TRUE(same) << "=" << c.Text() << (c.formulajs ? " [formulajs]" : "") << ": engine " << g << ", oracle " << w;
    ++compared;
  }
  // Guards against a run that proves little, for instance after the generator shrinks or an allow
  // rule grows so wide that it takes in most cases.
  EXPECT_GT(compared, 1000);
  std::printf("%d results agree with the oracles, %d within 1e-6 where the oracle is less exact, %d allowed\n",
              compared, loose, allowed);
  // Prints how many cases each reason covered, sorted by text. A count that jumps after a change
  // shows that a rule now takes in more than before.
  for (const auto& [reason, n] : byReason) std::printf("  %5d  %s\n", n, reason.c_str());
}

}  // namespace
}  // namespace formula
