// Areas of another workbook, read from the copy of its cells that this workbook keeps: whole columns,
// whole rows and whole sheets of it calculate as the same area of a sheet holding those cells would,
// on both roads (an .xlsx link's cached cells, an .xls file's copy reached through its extern-sheet
// table), without building the area cell by cell.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/unicode.h"
#include "formula/formula_handler.h"
#include "formula/tests/evaluator_test_util.h"
#include "formula/tests/fake_workbook.h"
#include "workbook/external_links.h"
#include "workbook/manager.h"
#include "workbook/spreadsheet_component.h"

namespace formula {
namespace {

using testing::Describe;
using testing::FakeWorkbook;

// The copy both roads read: sheet Sheet1 of the other workbook caches D1:E4 and I4 (codes a, b, c,
// d down D, 10, 20, 30, 40 down E, I4 = "end"); everything else of it is empty here.
struct TCopyCell {
  int Col, Row;
  bool Text;
  double Number;
  const char16_t* String;
};
constexpr TCopyCell kCopy[] = {
    {3, 0, true, 0, u"a"},  {3, 1, true, 0, u"b"},  {3, 2, true, 0, u"c"},
    {3, 3, true, 0, u"d"},  {4, 0, false, 10, u""}, {4, 1, false, 20, u""},
    {4, 2, false, 30, u""}, {4, 3, false, 40, u""}, {8, 3, true, 0, u"end"},
};

void SetCopyValue(const TCopyCell& C, TXLSFormulaValue& V) {
  if (C.Text) V.SetString(C.String);
  else V.SetFloat(C.Number);
}

// A cell of the copy, by position (column, row).
using TCopy = std::map<std::pair<int, int>, TXLSFormulaValue>;

// The copy above.
TCopy SmallCopy() {
  TCopy m;
  for (const TCopyCell& c : kCopy) SetCopyValue(c, m[{c.Col, c.Row}]);
  return m;
}

// A long copy, as a lookup table of another workbook is: rows 1..20000 of columns A:F hold 2r, "nr",
// r + 0.5, 1, r for every third row (r from 0), and F20000 = "end". Longer than 2^22 / 256 rows, so
// that a whole sheet of it on either road is more than a formula may make densely.
constexpr int kLongRows = 20000;
TCopy LongCopy() {
  TCopy m;
  for (int r = 0; r < kLongRows; ++r) {
    m[{0, r}].SetFloat(2.0 * r);
    m[{1, r}].SetString(u"n" + core::utf8_to_utf16(std::to_string(r)));
    m[{2, r}].SetFloat(r + 0.5);
    m[{3, r}].SetFloat(1);
    if (r % 3 == 0) m[{4, r}].SetFloat(r);
  }
  m[{5, kLongRows - 1}].SetString(u"end");
  return m;
}

// The .xlsx road: a link's cached cells in the workbook model, formulas entered as text and
// calculated by the handler the workbook component makes.
class LinkedWorkbook : public ::testing::Test {
protected:
  static workbook::TXLSSpreadsheetNeighbours Neighbours() {
    workbook::TXLSSpreadsheetNeighbours n;
    n.CreateFormulaHandler = [](workbook::TXc12Manager* M) { return CreateFormulaHandler(M); };
    return n;
  }
  explicit LinkedWorkbook(const TCopy& Copy = SmallCopy()) : xls(Neighbours()) {
    workbook::TXc12XExternalBook& book = xls.GetManager()->XLinks->Add()->ExternalBook;
    book.Target = u"other.xlsx";
    book.SheetNames = {u"Sheet1"};
    workbook::TXc12XSheetData* sheet = book.SheetDataSet.Add();
    std::map<int, std::vector<std::pair<int, const TXLSFormulaValue*>>> rows;
    for (const auto& [at, v] : Copy) rows[at.second].emplace_back(at.first, &v);
    for (const auto& [r, cells] : rows) {
      workbook::TXc12XRow* row = sheet->Add();
      row->Row = r;
      for (const auto& [c, v] : cells) {
        workbook::TXc12XCell* cell = row->Add();
        cell->Col = c;
        cell->Row = r;
        if (v->ValueType == fvtString) cell->SetAsString(v->Text);
        else cell->SetAsFloat(v->Number);
      }
    }
  }
  std::string Calculate(const std::u16string& Formula) {
    workbook::TXLSWorksheet& s = *xls.GetItem(0);
    s.SetAsFormula(0, 0, Formula);
    static_cast<TXLSFormulaHandler*>(xls.OwnFormulaHandler())->Calculate();
    workbook::TMMUCellRef ref;
    TXLSFormulaValue v;
    if (!s.GetCells()->FindCell(0, 0, ref) || !testing::CachedFormulaResult(ref, v)) return "<no result>";
    return Describe(v);
  }
  // The formulas in A1, A2, ... of one calculation.
  std::vector<std::string> CalculateAll(const std::vector<std::u16string>& Formulas) {
    workbook::TXLSWorksheet& s = *xls.GetItem(0);
    for (std::size_t i = 0; i < Formulas.size(); ++i) s.SetAsFormula(0, static_cast<int>(i), Formulas[i]);
    static_cast<TXLSFormulaHandler*>(xls.OwnFormulaHandler())->Calculate();
    std::vector<std::string> out;
    for (std::size_t i = 0; i < Formulas.size(); ++i) {
      workbook::TMMUCellRef ref;
      TXLSFormulaValue v;
      const bool found = s.GetCells()->FindCell(0, static_cast<int>(i), ref) && testing::CachedFormulaResult(ref, v);
      out.push_back(found ? Describe(v) : "<no result>");
    }
    return out;
  }
  workbook::TXLSSpreadsheet5 xls;
};

TEST_F(LinkedWorkbook, WholeColumnsRowsAndSheetsReadTheCopy) {
  const std::pair<const char16_t*, const char*> cases[] = {
      // Lookups down whole columns: exact, approximate (the codes ascend), a code the copy lacks.
      {u"VLOOKUP(\"c\",[1]Sheet1!$D:$I,2,FALSE)", "30"},
      {u"VLOOKUP(\"b\",[1]Sheet1!$D:$I,1,FALSE)", "\"b\""},
      {u"VLOOKUP(\"cz\",[1]Sheet1!$D:$I,2,TRUE)", "30"},
      {u"VLOOKUP(\"zz\",[1]Sheet1!$D:$I,2)", "40"},
      {u"VLOOKUP(\"x\",[1]Sheet1!$D:$I,2,FALSE)", "#N/A"},
      {u"VLOOKUP(\"d\",[1]Sheet1!$D:$I,6,FALSE)", "\"end\""},
      {u"VLOOKUP(\"d\",[1]Sheet1!$D:$I,7,FALSE)", "#REF!"},
      {u"HLOOKUP(\"a\",[1]Sheet1!$1:$4,4,FALSE)", "\"d\""},
      {u"MATCH(\"c\",[1]Sheet1!$D:$D,0)", "3"},
      {u"MATCH(25,[1]Sheet1!$E:$E,1)", "2"},
      {u"MATCH(25,[1]Sheet1!$E:$E,0)", "#N/A"},
      // Aggregates and counts over the whole columns, rows and sheet.
      {u"SUM([1]Sheet1!$D:$I)", "100"},
      {u"SUM([1]Sheet1!$2:$3)", "50"},
      {u"SUM([1]Sheet1!$1:$1048576)", "100"},
      {u"COUNTA([1]Sheet1!$D:$I)", "9"},
      {u"COUNTA([1]Sheet1!$1:$1048576)", "9"},
      {u"COUNT([1]Sheet1!$E:$E)", "4"},
      {u"COUNTIF([1]Sheet1!$D:$D,\"b\")", "1"},
      {u"COUNTIF([1]Sheet1!$D:$D,\"\")", "1048572"},
      {u"COUNTIFS([1]Sheet1!$D:$D,\"\",[1]Sheet1!$I:$I,\"\")", "1048572"},
      {u"COUNTIFS([1]Sheet1!$D:$D,\"\",[1]Sheet1!$E:$E,\"<>\")", "0"},
      // Paired positions of two whole columns that end at different rows of the copy.
      {u"T.TEST([1]Sheet1!$E$1:$E$1048575,[1]Sheet1!$E$2:$E$1048576,2,1)", "#DIV/0!"},
      // Only a reference's blanks are counted; an area of another workbook is values.
      {u"COUNTBLANK([1]Sheet1!$D:$I)", "#VALUE!"},
      // The area keeps its whole size.
      {u"ROWS([1]Sheet1!$D:$I)", "1048576"},
      {u"COLUMNS([1]Sheet1!$D:$I)", "6"},
      {u"COLUMNS([1]Sheet1!$2:$3)", "16384"},
      {u"ROWS([1]Sheet1!$1:$1048576)*COLUMNS([1]Sheet1!$1:$1048576)", "17179869184"},
      {u"INDEX([1]Sheet1!$D:$I,3,2)", "30"},
      {u"INDEX([1]Sheet1!$D:$I,4,6)", "\"end\""},
      {u"INDEX([1]Sheet1!$D:$I,1048576,6)", "0"},
      {u"INDEX([1]Sheet1!$D:$I,1048577,1)", "#REF!"},
      {u"INDEX([1]Sheet1!$D:$I,2,7)", "#REF!"},
      {u"ROWS(INDEX([1]Sheet1!$D:$I,0,2))", "1048576"},
      {u"SUMPRODUCT((INDEX([1]Sheet1!$D:$I,0,1)=\"c\")*INDEX([1]Sheet1!$D:$I,0,2))", "30"},
      {u"COUNTA(INDEX([1]Sheet1!$D:$I,0,6))", "1"},
      // Element-wise operations over the whole columns.
      {u"SUMPRODUCT(([1]Sheet1!$D:$D=\"b\")+([1]Sheet1!$D:$D=\"d\"),[1]Sheet1!$E:$E)", "60"},
      {u"SUMPRODUCT(--([1]Sheet1!$E:$E>15))", "3"},
      {u"SUMPRODUCT(([1]Sheet1!$E:$E>15)*[1]Sheet1!$E:$E)", "90"},
      {u"SUMX2PY2([1]Sheet1!$E:$E,[1]Sheet1!$E:$E)", "6000"},
      // A rectangle that stops short of the copy's cells, and one past them.
      {u"SUM([1]Sheet1!$E$2:$E$3)", "50"},
      {u"COUNTA([1]Sheet1!$D$5:$I$1048576)", "0"},
      // The numbers of the whole sheet, counted without visiting each of its positions.
      {u"COUNT([1]Sheet1!$1:$1048576)", "4"},
  };
  for (const auto& [formula, want] : cases) EXPECT_EQ(Calculate(formula), want) << core::utf16_to_utf8(formula);
}

// A calculation reads each area of the copy once, yet never gives a value the copy no longer holds:
// a user function (which may change anything) ends what the calculation kept, though the formula
// that called it keeps the array it had already read, and the next calculation reads the copy again.
TEST_F(LinkedWorkbook, AnAreaKeptForACalculationGoesWhenTheCopyMayChange) {
  auto copyCell = [&](int Col, int Row) {
    workbook::TXc12XSheetData& data = *xls.GetManager()->XLinks->GetItem(0)->ExternalBook.SheetDataSet.GetItem(0);
    for (int i = 0; i < data.Count(); ++i)
      for (int k = 0; k < data.GetItem(i)->Count(); ++k) {
        workbook::TXc12XCell* cell = data.GetItem(i)->GetItem(k);
        if (cell->Col == Col && cell->Row == Row) return cell;
      }
    throw std::runtime_error("no such cell in the copy");
  };
  // Bump(x) sets E3 of the copy to 300 and gives 3.
  xls.SetOnUserFunction([&](const std::u16string&, TXLSUserFuncData& Data) {
    copyCell(4, 2)->SetAsFloat(300);
    Data.Result.SetFloat(3);
  });
  const std::vector<std::u16string> formulas = {
      u"SUM([1]Sheet1!$D:$E)",
      u"INDEX([1]Sheet1!$D:$E,Bump(A1),2)",  // the area read before the call
      u"SUM([1]Sheet1!$D:$E)+0*A2",          // read again after it
  };
  EXPECT_EQ(CalculateAll(formulas), (std::vector<std::string>{"100", "30", "370"}));
  copyCell(4, 2)->SetAsFloat(5);
  EXPECT_EQ(CalculateAll(formulas), (std::vector<std::string>{"75", "5", "370"}));
}

// BIFF8 tokens of a formula (behind the 0xFF lead the evaluator reads them by).
std::vector<std::uint8_t> Biff(std::initializer_list<std::vector<std::uint8_t>> Tokens) {
  std::vector<std::uint8_t> v{0xFF};
  for (const auto& t : Tokens) v.insert(v.end(), t.begin(), t.end());
  return v;
}
std::vector<std::uint8_t> BInt(int N) {
  return {0x1E, static_cast<std::uint8_t>(N & 0xFF), static_cast<std::uint8_t>(N >> 8)};
}
std::vector<std::uint8_t> BNum(double N) {
  std::vector<std::uint8_t> v{0x1F};
  const auto* p = reinterpret_cast<const std::uint8_t*>(&N);
  v.insert(v.end(), p, p + sizeof N);
  return v;
}
std::vector<std::uint8_t> BStr(const char* S) {
  std::vector<std::uint8_t> v{0x17, static_cast<std::uint8_t>(std::string(S).size()), 0};
  v.insert(v.end(), S, S + std::string(S).size());
  return v;
}
std::vector<std::uint8_t> BBool(bool B) { return {0x1D, static_cast<std::uint8_t>(B)}; }
// An area of extern-sheet entry Entry, rows and columns from 0 (a whole column runs to row 65535).
std::vector<std::uint8_t> BArea3d(int Entry, int Col1, int Row1, int Col2, int Row2) {
  auto lo = [](int X) { return static_cast<std::uint8_t>(X & 0xFF); };
  auto hi = [](int X) { return static_cast<std::uint8_t>((X >> 8) & 0xFF); };
  return {0x3B, lo(Entry), hi(Entry), lo(Row1), hi(Row1), lo(Row2), hi(Row2), lo(Col1), hi(Col1), lo(Col2), hi(Col2)};
}
// A call of a function of a variable argument count (id), and of a fixed one.
std::vector<std::uint8_t> BCall(int Id, int Args) {
  return {0x42, static_cast<std::uint8_t>(Args), static_cast<std::uint8_t>(Id & 0xFF),
          static_cast<std::uint8_t>(Id >> 8)};
}
std::vector<std::uint8_t> BFixed(int Id) {
  return {0x41, static_cast<std::uint8_t>(Id & 0xFF), static_cast<std::uint8_t>(Id >> 8)};
}
constexpr int kSum = 4, kIndex = 29, kMatch = 64, kRows = 76, kColumns = 77, kVLookup = 102, kCountA = 169,
              kCountBlank = 347;

// The .xls road: entry 0 names Sheet1 of the other workbook, entry 1 two of its sheets.
class OtherBook : public IExternSheetResolver {
public:
  TCopy Cells = SmallCopy();
  bool GetExtSheetTabs(int, int& First, int& Last) const override {
    First = Last = -1;
    return false;
  }
  bool GetOtherBookSheets(int Index, int& First, int& Last) const override {
    if (Index < 0 || Index > 1) return false;
    First = 0;
    Last = Index;
    return true;
  }
  void OtherBookCells(int, int Sheet, int Col1, int Row1, int Col2, int Row2,
                      const TOtherBookCell& Cell) const override {
    if (Sheet != 0) return;
    for (const auto& [at, v] : Cells)
      if (at.first >= Col1 && at.first <= Col2 && at.second >= Row1 && at.second <= Row2) Cell(at.first, at.second, v);
  }
};

// The .xlsx road's link as the evaluator alone reads it.
class LinkCells : public IExternalCells {
public:
  TCopy Cells = SmallCopy();
  bool GetValue(int Link, int Sheet, int Col, int Row, TXLSFormulaValue& Value) const override {
    auto it = Cells.find({Col, Row});
    if (Link != 0 || Sheet != 0 || it == Cells.end()) return false;
    Value = it->second;
    return true;
  }
  bool GetNameArea(int, int, int&, int&, int&, int&, int&) const override { return false; }
};

class ExternalTokens : public ::testing::Test {
protected:
  ExternalTokens() : ev(&wb) {
    ev.SetExternSheets(&book);
    ev.SetExternalCells(&link);
  }
  std::string Run(const std::vector<std::uint8_t>& Code) {
    TXLSFormulaValue v;
    ev.Evaluate(Code.data(), static_cast<int>(Code.size()), 0, 0, 0, v);
    return Describe(v);
  }
  FakeWorkbook wb{1};
  OtherBook book;
  LinkCells link;
  TXLSFormulaEvaluator ev;
};

// The .xls road: whole columns of a sheet of another workbook (up to the whole sheet, 256 columns by
// 65536 rows) read its copy as the .xlsx road does.
TEST_F(ExternalTokens, XlsWholeColumnsReadTheCopy) {
  const auto all = BArea3d(0, 0, 0, 255, 65535);  // the whole sheet
  const auto dToI = BArea3d(0, 3, 0, 8, 65535);
  const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
      {Biff({BStr("c"), all, BInt(5), BBool(false), BCall(kVLookup, 4)}), "#N/A"},  // column A is empty
      {Biff({BStr("c"), dToI, BInt(2), BBool(false), BCall(kVLookup, 4)}), "30"},
      {Biff({BStr("cz"), dToI, BInt(2), BBool(true), BCall(kVLookup, 4)}), "30"},
      {Biff({BStr("d"), dToI, BInt(6), BBool(false), BCall(kVLookup, 4)}), "\"end\""},
      {Biff({BStr("c"), BArea3d(0, 3, 0, 3, 65535), BInt(0), BCall(kMatch, 3)}), "3"},
      {Biff({all, BCall(kSum, 1)}), "100"},
      {Biff({all, BCall(kCountA, 1)}), "9"},
      {Biff({all, BFixed(kCountBlank)}), "#VALUE!"},
      {Biff({all, BFixed(kRows)}), "65536"},
      {Biff({all, BFixed(kColumns)}), "256"},
      {Biff({all, BInt(4), BInt(9), BCall(kIndex, 3)}), "\"end\""},
      {Biff({all, BNum(65536), BInt(256), BCall(kIndex, 3)}), "0"},
      {Biff({all, BNum(65537), BInt(1), BCall(kIndex, 3)}), "#REF!"},
      // Two sheets of the other workbook have no values here.
      {Biff({BArea3d(1, 0, 0, 255, 65535), BCall(kSum, 1)}), "#REF!"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Run(cases[i].first), cases[i].second) << "case " << i;
}

// An area whose last row or column comes before its first, which no file should hold, is refused
// on both roads rather than read.
TEST_F(ExternalTokens, InvertedAreasAreRefused) {
  auto xlsxArea = [](int Col1, int Row1, int Col2, int Row2) {
    std::vector<std::uint8_t> t(16, 0);
    t[0] = xptgAreaExt;
    auto le32 = [&](int At, int X) {
      for (int b = 0; b < 4; ++b) t[static_cast<std::size_t>(At + b)] = static_cast<std::uint8_t>(X >> (8 * b));
    };
    le32(1, Row1);
    le32(5, Row2);
    t[9] = static_cast<std::uint8_t>(Col1);
    t[11] = static_cast<std::uint8_t>(Col2);
    return t;  // link 0, sheet 0
  };
  auto sum = [](std::vector<std::uint8_t> Area) {
    TXLSPtgsBuilder call;
    call.FuncVar(1, kSum);
    Area.insert(Area.end(), call.Bytes().begin(), call.Bytes().end());
    return Area;
  };
  EXPECT_EQ(Run(sum(xlsxArea(3, 0, 4, 3))), "100");
  EXPECT_EQ(Run(sum(xlsxArea(4, 0, 3, 3))), "#REF!");
  EXPECT_EQ(Run(sum(xlsxArea(3, 3, 4, 0))), "#REF!");
  EXPECT_EQ(Run(Biff({BArea3d(0, 3, 0, 4, 3), BCall(kSum, 1)})), "100");
  EXPECT_EQ(Run(Biff({BArea3d(0, 4, 0, 3, 3), BCall(kSum, 1)})), "#REF!");
  EXPECT_EQ(Run(Biff({BArea3d(0, 3, 3, 4, 0), BCall(kSum, 1)})), "#REF!");
}

// The long copy: whole columns, rows and sheets of it cost the cells it holds, not the sheet's.
class LinkedLongCopy : public LinkedWorkbook {
protected:
  LinkedLongCopy() : LinkedWorkbook(LongCopy()) {}
};

TEST_F(LinkedLongCopy, WholeColumnsAndSheetsOfALongCopyCalculate) {
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"VLOOKUP(30000,[1]Sheet1!$A:$F,2,FALSE)", "\"n15000\""},
      {u"VLOOKUP(30001,[1]Sheet1!$A:$F,3,TRUE)", "15000.5"},
      {u"VLOOKUP(30001,[1]Sheet1!$A:$F,2,FALSE)", "#N/A"},
      {u"VLOOKUP(30000,[1]Sheet1!$1:$1048576,3,FALSE)", "15000.5"},
      {u"VLOOKUP(1E9,[1]Sheet1!$1:$1048576,6,TRUE)", "\"end\""},
      // Whole rows that the copy fills to their last row: no empty tail, only empty columns.
      {u"HLOOKUP(0.5,[1]Sheet1!$1:$20000,20000,FALSE)", "19999.5"},
      {u"MATCH(39998,[1]Sheet1!$A:$A,0)", "20000"},
      {u"MATCH(39999,[1]Sheet1!$A:$A,1)", "20000"},
      {u"MATCH(\"n7\",[1]Sheet1!$B:$B,0)", "8"},
      {u"SUM([1]Sheet1!$A:$F)", "666663333"},
      {u"SUM([1]Sheet1!$1:$1048576)", "666663333"},
      {u"SUM([1]Sheet1!$1:$20000)", "666663333"},
      {u"COUNTA([1]Sheet1!$A:$F)", "86668"},
      {u"COUNTA([1]Sheet1!$1:$1048576)", "86668"},
      {u"COUNT([1]Sheet1!$1:$1048576)", "66667"},
      {u"COUNTIF([1]Sheet1!$E:$E,\"\")", "1041909"},
      {u"COUNTIF([1]Sheet1!$1:$1048576,\"\")", "17179782516"},
      {u"COUNTIF([1]Sheet1!$1:$20000,\"\")", "327593332"},
      {u"COUNTIF([1]Sheet1!$1:$1048576,\">39997\")", "1"},
      {u"COUNTBLANK([1]Sheet1!$A:$F)", "#VALUE!"},
      {u"COUNTBLANK([1]Sheet1!$1:$1048576)", "#VALUE!"},
      {u"ROWS([1]Sheet1!$1:$1048576)", "1048576"},
      {u"COLUMNS([1]Sheet1!$1:$1048576)", "16384"},
      {u"INDEX([1]Sheet1!$A:$F,15001,3)", "15000.5"},
      {u"INDEX([1]Sheet1!$1:$1048576,20000,6)", "\"end\""},
      {u"INDEX([1]Sheet1!$1:$1048576,1048576,16384)", "0"},
      {u"INDEX([1]Sheet1!$1:$1048576,1,16385)", "#REF!"},
      {u"SUM(INDEX([1]Sheet1!$1:$1048576,0,5))", "66663333"},
      {u"SUM(INDEX([1]Sheet1!$1:$1048576,2,0))", "4.5"},
      {u"SUMPRODUCT(([1]Sheet1!$E:$E>0)*[1]Sheet1!$D:$D)", "6666"},
      {u"COUNTIFS([1]Sheet1!$1:$20000,\"\",[1]Sheet1!$1:$20000,\"\")", "327593332"},
      // Taken element by element, a whole sheet of it is as large as it looks: refused.
      {u"SUMPRODUCT(--([1]Sheet1!$1:$1048576>0))", "#NUM!"},
  };
  std::vector<std::u16string> formulas;
  for (const auto& c : cases) formulas.push_back(c.first);
  // Paired positions of areas whose copies end at different columns: A1:H2 holds A..E, C1:J2 C..E.
  formulas.push_back(u"T.TEST([1]Sheet1!$A$1:$H$2,[1]Sheet1!$C$1:$J$2,2,1)");
  formulas.push_back(u"T.TEST({0,0.5,2},{0.5,0,1.5},2,1)");
  const std::vector<std::string> got = CalculateAll(formulas);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(got[i], cases[i].second) << core::utf16_to_utf8(cases[i].first);
  EXPECT_EQ(got[std::size(cases)], got[std::size(cases) + 1]);
}

class ExternalTokensLong : public ExternalTokens {
protected:
  ExternalTokensLong() { book.Cells = link.Cells = LongCopy(); }
};

// The .xls road: a whole sheet of 256 columns of the long copy is more than a dense array may hold.
TEST_F(ExternalTokensLong, XlsWholeSheetsOfALongCopyCalculate) {
  const auto all = BArea3d(0, 0, 0, 255, 65535);
  const auto aToF = BArea3d(0, 0, 0, 5, 65535);
  const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
      {Biff({BNum(30000), aToF, BInt(2), BBool(false), BCall(kVLookup, 4)}), "\"n15000\""},
      {Biff({BNum(30000), all, BInt(2), BBool(false), BCall(kVLookup, 4)}), "\"n15000\""},
      {Biff({BNum(30001), all, BInt(3), BBool(true), BCall(kVLookup, 4)}), "15000.5"},
      {Biff({BNum(39998), BArea3d(0, 0, 0, 0, 65535), BInt(0), BCall(kMatch, 3)}), "20000"},
      {Biff({all, BCall(kSum, 1)}), "666663333"},
      {Biff({all, BCall(kCountA, 1)}), "86668"},
      {Biff({all, BFixed(kCountBlank)}), "#VALUE!"},
      {Biff({all, BFixed(kRows)}), "65536"},
      {Biff({all, BNum(20000), BInt(6), BCall(kIndex, 3)}), "\"end\""},
      {Biff({all, BNum(65536), BInt(256), BCall(kIndex, 3)}), "0"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Run(cases[i].first), cases[i].second) << "case " << i;
}

}  // namespace
}  // namespace formula
