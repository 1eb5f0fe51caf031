// Formulas of .xls workbooks calculated through their BIFF8 tokens: the same values as the typed
// road gives, whatever form the format's own program stores them in (empty arguments, calls by
// name, unions in parentheses, data tables), and one cell's trouble never stops the rest.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "biff/formula_encoder/biff8_encoder.h"
#include "biff/legacy/legacy_document.h"
#include "biff/legacy/tests/legacy_test_support.h"
#include "core/byte_io.h"
#include "core/unicode.h"
#include "workbook/sheet_objects.h"
#include "workbook/spreadsheet_component.h"

namespace biff {
namespace legacy_calculation {  // apart from the other tests of the program, which one unit may hold
namespace {

namespace wb = workbook;

using testing::LegacyNeighbours;

// A formula cell's value as text: n:NUMBER, s:TEXT, b:TRUE, e:CODE, or "none" without a formula.
std::string Value(wb::TXLSWorksheet* S, int Col, int Row) {
  wb::TMMUCellRef ref;
  if (!S->GetCells()->FindCell(Col, Row, ref)) return "none";
  switch (wb::TXLSCellMMU::CellType(ref)) {
    case wb::cvkFloatFormula: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "n:%.15g", wb::TXLSCellMMU::GetFormulaFloat(ref));
      return buf;
    }
    case wb::cvkBooleanFormula: return wb::TXLSCellMMU::GetFormulaBoolean(ref) ? "b:TRUE" : "b:FALSE";
    case wb::cvkErrorFormula: return "e:" + std::to_string(wb::TXLSCellMMU::GetFormulaError(ref));
    case wb::cvkStringFormula: {
      std::u16string t;
      wb::TXLSCellMMU::GetFormulaString(ref, t);
      return "s:" + core::u8(t);
    }
    default: return "none";
  }
}

std::string Error(std::uint8_t Code) { return "e:" + std::to_string(Code); }

// The inputs every formula of these tests reads: A1:B2 a small lookup table, A3 a date (15 March
// 2023), a database A40:C44 with its criteria F49:G50.
void Fill(wb::TXLSWorksheet* S) {
  S->SetAsFloat(0, 0, 1);
  S->SetAsFloat(1, 0, 10);
  S->SetAsFloat(0, 1, 2);
  S->SetAsFloat(1, 1, 20);
  S->SetAsFloat(0, 2, 45000);
  const char16_t* heads[] = {u"Tree", u"Height", u"Age"};
  for (int c = 0; c < 3; ++c) S->SetAsString(c, 39, heads[c]);
  const struct {
    const char16_t* Tree;
    double Height, Age;
  } rows[] = {{u"Apple", 18, 20}, {u"Pear", 12, 12}, {u"Apple", 9, 14}, {u"Apple", 14, 15}};
  for (int r = 0; r < 4; ++r) {
    S->SetAsString(0, 40 + r, rows[r].Tree);
    S->SetAsFloat(1, 40 + r, rows[r].Height);
    S->SetAsFloat(2, 40 + r, rows[r].Age);
  }
  S->SetAsString(5, 48, u"Tree");
  S->SetAsString(6, 48, u"Height");
  S->SetAsString(5, 49, u"Apple");
  S->SetAsString(6, 49, u">10");
}

// Each text as a formula in column J from row 1 on: calculated on the typed road (the engine's own
// tokens), and on the .xls road (compiled into BIFF8 tokens, saved as .xls, read back and calculated
// from the tokens read). Returns the values of both roads, in the order of Texts.
struct TRoads {
  std::vector<std::string> Typed, Xls;
  std::vector<std::u16string> XlsText;  // the formulas read back, as text
};

// Defined names of the workbook: name and definition.
using TNames = std::vector<std::pair<std::u16string, std::u16string>>;

void AddNames(wb::TXLSSpreadsheet5& X, const TNames& Names) {
  if (Names.empty()) return;
  wb::TXc12DefinedNames& names = *X.GetManager()->Workbook->DefinedNames;
  for (const auto& [name, definition] : Names) names.Add(name, -1)->SetDefinition(definition);
  dynamic_cast<wb::TXLSNames&>(names).CompileAll();
}

// Inputs a test adds to Fill's.
using TFill = std::function<void(wb::TXLSWorksheet*)>;

TRoads Calculate(const std::vector<std::u16string>& Texts, const TNames& Names = {}, const TFill& More = {}) {
  TRoads out;
  const auto fill = [&](wb::TXLSWorksheet* S) {
    Fill(S);
    if (More) More(S);
  };
  wb::TXLSSpreadsheet5 typed{LegacyNeighbours()};
  fill(typed.GetItem(0));
  AddNames(typed, Names);
  for (std::size_t i = 0; i < Texts.size(); ++i) typed.GetItem(0)->SetAsFormula(9, static_cast<int>(i), Texts[i]);
  typed.GetFormulaHandler()->Calculate();

  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.SetVersion(wb::xvExcel97);
  fill(xls.GetItem(0));
  AddNames(xls, Names);
  for (std::size_t i = 0; i < Texts.size(); ++i) xls.GetItem(0)->SetAsFormula(9, static_cast<int>(i), Texts[i]);
  wb::TMemoryStream stream;
  xls.SaveToStream(stream);
  stream.Seek(0, wb::TSeekOrigin::soBeginning);
  wb::TXLSSpreadsheet5 back{LegacyNeighbours()};
  back.LoadBIFFFromStream(stream);
  back.GetFormulaHandler()->Calculate();
  auto* handler = dynamic_cast<formula::TXLSFormulaHandler*>(back.GetFormulaHandler());
  for (std::size_t i = 0; i < Texts.size(); ++i) {
    const int row = static_cast<int>(i);
    out.Typed.push_back(Value(typed.GetItem(0), 9, row));
    out.Xls.push_back(Value(back.GetItem(0), 9, row));
    wb::TMMUCellRef ref;
    std::u16string text;
    if (handler && back.GetItem(0)->GetCells()->FindCell(9, row, ref)) {
      const std::uint8_t* ptgs = nullptr;
      const int len = wb::TXLSCellMMU::GetFormulaPtgs(ref, ptgs);
      text = handler->DecodeFormula(back.GetItem(0)->GetCells(), 0, ptgs, len, false);
    }
    out.XlsText.push_back(text);
  }
  return out;
}

struct TRoadCase {
  const char16_t* Text;
  const char* Want;  // the value both roads give
};

void ExpectBothRoads(const std::vector<TRoadCase>& Cases, const TNames& Names = {}, const TFill& More = {}) {
  std::vector<std::u16string> texts;
  for (const TRoadCase& c : Cases) texts.push_back(c.Text);
  const TRoads got = Calculate(texts, Names, More);
  for (std::size_t i = 0; i < Cases.size(); ++i) {
    const std::string label = core::u8(Cases[i].Text);
    EXPECT_EQ(got.Typed[i], Cases[i].Want) << "typed: " << label;
    EXPECT_EQ(got.Xls[i], Cases[i].Want) << ".xls: " << label;
    EXPECT_EQ(got.XlsText[i], Cases[i].Text) << "read back: " << label;
  }
}

TEST(LegacyCalculation, EmptyArgumentsTakeTheFunctionsDefaultsOnBothRoads) {
  ExpectBothRoads({
      {u"IF(A1=1,,5)", "n:0"},
      {u"IF(A1=2,5,)", "n:0"},
      {u"VLOOKUP(2,A1:B2,2,)", "n:20"},
      {u"MATCH(2,A1:A2,)", "n:2"},
      {u"ROUND(2.567,)", "n:3"},
      {u"SUM(A1,,B1)", "n:11"},
      {u"PMT(0.1,10,-100,,)", "n:16.2745394882512"},
      {u"ADDRESS(4,1,,TRUE)", "s:$A$4"},
      {u"DCOUNT(A40:D52,,F49:G50)", "n:2"},
  });
}

// Functions the format has no id for are stored as calls by name, as the format's own program stores
// them: the analysis add-in's (EOMONTH) as an add-in's, the later ones (IFERROR, SUMIFS) through
// hidden names "_xlfn.NAME"; read back, they are the engine's functions again and show without
// the prefix.
TEST(LegacyCalculation, FunctionsWithoutAnIdOfTheFormatAreCallsByName) {
  ExpectBothRoads({
      {u"IFERROR(1/0,7)", "n:7"},
      {u"SUMIFS(B1:B2,A1:A2,\">1\")", "n:20"},
      {u"COUNTIFS(A1:A2,\">0\",B1:B2,\">15\")", "n:1"},
      {u"AVERAGEIFS(B1:B2,A1:A2,\">0\")", "n:15"},
      {u"EOMONTH(A3,1)", "n:45046"},
      {u"YEARFRAC(A3,A3+365,3)", "n:1"},
      {u"NETWORKDAYS(A3,A3+13)", "n:10"},
      {u"WORKDAY(A3,10)", "n:45014"},
      {u"1+IFERROR(SUMIFS(B1:B2,A1:A2,2),0)*2", "n:41"},
      // One the engine does not know: a user function, which no program provides here.
      {u"NOSUCHFUNCTION(A1,2)", "e:5"},
  });
}

// EDATE moves a date by whole months, to the month's last day where it is shorter; GCD and LCM take
// every number of their arguments, truncated. Stored in an .xls as calls by name, as the others above.
TEST(LegacyCalculation, EdateGcdAndLcmOnBothRoads) {
  ExpectBothRoads({
      {u"EDATE(A3,1)", "n:45031"},
      {u"EDATE(DATE(2007,3,31),1)", "n:39202"},
      {u"EDATE(DATE(2008,3,31),-1)", "n:39507"},
      {u"EDATE(DATE(2008,2,29),-12)", "n:39141"},
      {u"EDATE(22269.75,2)", "n:22331"},
      {u"EDATE(22269,\"110\")", "n:25618"},
      {u"EDATE(22269,-110.9)", "n:18920"},
      {u"EDATE(-1,1)", "e:6"},
      {u"EDATE(1,-1)", "e:6"},
      {u"EDATE(\"Invalid\",12)", "e:3"},
      {u"EDATE(A3,\"ABC\")", "e:3"},
      {u"GCD(5,2)", "n:1"},
      {u"GCD(24,36)", "n:12"},
      {u"GCD(182,481,143)", "n:13"},
      {u"GCD(10.5,2.6)", "n:2"},
      {u"GCD(0,8,12)", "n:4"},
      {u"GCD(0,0)", "n:0"},
      {u"GCD(3,6,\"12\")", "n:3"},
      {u"GCD(B1:B2,{15,45})", "n:5"},
      {u"GCD(3,5,-7)", "e:6"},
      {u"GCD(POWER(2,53),2)", "e:6"},
      {u"GCD(3,6,\"ABC\")", "e:3"},
      {u"GCD(A40:A41)", "e:3"},
      {u"GCD(4,NA())", "e:7"},
      {u"LCM(5,2)", "n:10"},
      {u"LCM(6,22,121)", "n:726"},
      {u"LCM(24.9,36.9)", "n:72"},
      {u"LCM(3,0)", "n:0"},
      {u"LCM(B1:B2,{15,45})", "n:180"},
      {u"LCM(24,-12)", "e:6"},
      {u"LCM(7,0,-1)", "e:6"},
      {u"LCM(POWER(2,52),3)", "e:6"},
      {u"LCM(6,FALSE,4)", "e:3"},
  });
}

// An area of one cell is that cell wherever the formula stands, as a reference or through a name
// (which an .xls holds as an area).
TEST(LegacyCalculation, AnAreaOfOneCellIsThatCell) {
  ExpectBothRoads(
      {
          {u"B2:B2*2", "n:40"},
          {u"B2:B2", "n:20"},
          {u"-$A$2:$A$2", "n:-2"},
          {u"SUM(B2:B2)", "n:20"},
          {u"A1:A2*2", "e:3"},  // two cells outside the formula's rows: no single value
          {u"One*2", "n:40"},
          {u"SUM(Both)", "n:30"},
      },
      {{u"One", u"Sheet1!$B$2"}, {u"Both", u"Sheet1!$B$1:$B$2"}});
}

// Number forms the engine reads, the space between two references (their intersection) and the
// list separator between them in parentheses (their union).
TEST(LegacyCalculation, NumberFormsIntersectionsAndUnionsCompileAsTyped) {
  const std::vector<std::u16string> texts = {
      u"B1*1E-3",          u".5+A1",    u"1.5E3",           u"2.5e+2*2",
      u"SUM(A1:B2 B1:B2)", u"A1:B2 B2", u"SUM((A1:A2,B2))", u"AREAS((A1,B1:B2,A3))"};
  const TRoads got = Calculate(texts);
  const char* want[] = {"n:0.01", "n:1.5", "n:1500", "n:500", "n:30", "n:20", "n:23", "n:3"};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(got.Typed[i], want[i]) << core::u8(texts[i]);
    EXPECT_EQ(got.Xls[i], want[i]) << core::u8(texts[i]);
  }
}

TEST(LegacyCalculation, AFormulaTheFormatCannotHoldIsRefusedNamingItsCell) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.SetVersion(wb::xvExcel97);
  const struct {
    const char16_t* Text;
    const char* Why;
  } cases[] = {
      {u"{1,2;3}", "Invalid constant {1,2;3}"},
      {u"1E", "Illegal number"},
      {u"SUM(", "Closing paranthese missing in function"},
  };
  for (const auto& c : cases) {
    try {
      xls.GetItem(0)->SetAsFormula(2, 4, c.Text);
      ADD_FAILURE() << "accepted: " << core::u8(c.Text);
    } catch (const FormulaCompileError& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind("Cell C5 of sheet \"Sheet1\": ", 0), 0u) << what;
      EXPECT_NE(what.find(c.Why), std::string::npos) << what;
    }
  }
  // Longer than a cell formula of the format may be.
  std::u16string longText = u"1";
  for (int i = 0; i < 200; ++i) longText += u"+A1";
  try {
    xls.GetItem(0)->SetAsFormula(3, 6, longText);
    ADD_FAILURE() << "a formula of more than 1024 bytes was accepted";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cell D7 of sheet \"Sheet1\": ", 0), 0u) << e.what();
  }
}

// The workbook as an .xls read gives it back: saved, then loaded into a fresh component.
std::unique_ptr<wb::TXLSSpreadsheet5> SavedAndRead(wb::TXLSSpreadsheet5& X) {
  wb::TMemoryStream stream;
  X.SaveToStream(stream);
  stream.Seek(0, wb::TSeekOrigin::soBeginning);
  auto back = std::make_unique<wb::TXLSSpreadsheet5>(LegacyNeighbours());
  back->LoadBIFFFromStream(stream);
  return back;
}

// The hidden names an .xls save writes for later functions are the format's own program's: one a
// function, once for each function however many formulas call it, none for the add-in's.
TEST(LegacyCalculation, LaterFunctionsAreSavedAsHiddenFunctionNames) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.SetVersion(wb::xvExcel97);
  Fill(xls.GetItem(0));
  xls.GetItem(0)->SetAsFormula(9, 0, u"SUMIFS(B1:B2,A1:A2,\">1\")");
  xls.GetItem(0)->SetAsFormula(9, 1, u"SUMIFS(B1:B2,A1:A2,1)+_xlfn.STDEV.S(A1:A2)");
  xls.GetItem(0)->SetAsFormula(9, 2, u"EOMONTH(A3,1)");
  const std::unique_ptr<wb::TXLSSpreadsheet5> read = SavedAndRead(xls);
  wb::TXLSSpreadsheet5& back = *read;
  const wb::TXc12DefinedNames& names = *back.GetManager()->Workbook->DefinedNames;
  std::vector<std::u16string> got;
  for (int i = 0; i < names.Count(); ++i) {
    const wb::TXc12DefinedName& n = *names.GetItems(i);
    got.push_back(n.Name);
    EXPECT_TRUE(n.Hidden && n.Function && n.Xlm && !n.VbProcedure) << core::u8(n.Name);
    EXPECT_EQ(n.FunctionGroupId, 14) << core::u8(n.Name);
    EXPECT_EQ(n.LocalSheetId, -1) << core::u8(n.Name);
  }
  EXPECT_EQ(got, (std::vector<std::u16string>{u"_xlfn.SUMIFS", u"_xlfn.STDEV.S"}));
  back.GetFormulaHandler()->Calculate();
  EXPECT_EQ(Value(back.GetItem(0), 9, 0), "n:20");
  EXPECT_EQ(Value(back.GetItem(0), 9, 1), "n:10.7071067811865");
  EXPECT_EQ(Value(back.GetItem(0), 9, 2), "n:45046");
}

// Rows and columns inserted or deleted on a sheet of a workbook read from .xls: references to it
// from another sheet (3-D references of the format) follow their cells as the sheet's own do, and
// become #REF! when their cells are gone.
TEST(LegacyCalculation, EditsMoveReferencesFromOtherSheets) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.SetVersion(wb::xvExcel97);
  xls.Add();
  xls.GetItem(0)->SetAsFloat(1, 0, 5);
  xls.GetItem(0)->SetAsFloat(1, 1, 7);
  xls.GetItem(0)->SetAsFormula(3, 0, u"SUM(B1:B2)");
  xls.GetItem(1)->SetAsFormula(0, 0, u"SUM(Sheet1!B1:B2)");
  xls.GetItem(1)->SetAsFormula(0, 1, u"Sheet1!$B$2*2");
  const std::unique_ptr<wb::TXLSSpreadsheet5> read = SavedAndRead(xls);
  wb::TXLSSpreadsheet5& back = *read;
  auto* handler = dynamic_cast<formula::TXLSFormulaHandler*>(back.GetFormulaHandler());
  ASSERT_NE(handler, nullptr);
  const auto text = [&](int Col, int Row) {
    wb::TMMUCellRef ref;
    if (!back.GetItem(1)->GetCells()->FindCell(Col, Row, ref)) return std::u16string(u"none");
    const std::uint8_t* ptgs = nullptr;
    const int len = wb::TXLSCellMMU::GetFormulaPtgs(ref, ptgs);
    return handler->DecodeFormula(back.GetItem(1)->GetCells(), 1, ptgs, len, false);
  };
  const struct {
    std::function<void(wb::TXLSWorksheet*)> Edit;
    const char16_t *Sum, *Twice;
    const char *SumValue, *TwiceValue;
  } steps[] = {
      {[](wb::TXLSWorksheet*) {}, u"SUM(Sheet1!B1:B2)", u"Sheet1!$B$2*2", "n:12", "n:14"},
      {[](wb::TXLSWorksheet* S) { S->InsertColumns(0, 1); }, u"SUM(Sheet1!C1:C2)", u"Sheet1!$C$2*2", "n:12", "n:14"},
      {[](wb::TXLSWorksheet* S) { S->InsertRows(1, 2); }, u"SUM(Sheet1!C1:C4)", u"Sheet1!$C$4*2", "n:12", "n:14"},
      {[](wb::TXLSWorksheet* S) { S->DeleteRows(0, 1); }, u"SUM(Sheet1!C1:C3)", u"Sheet1!$C$3*2", "n:7", "n:14"},
      {[](wb::TXLSWorksheet* S) { S->DeleteColumns(2, 1); }, u"SUM(Sheet1!#REF!)", u"Sheet1!#REF!*2", "e:4", "e:4"},
  };
  for (const auto& step : steps) {
    step.Edit(back.GetItem(0));
    back.GetFormulaHandler()->Calculate();
    EXPECT_EQ(core::u8(text(0, 0)), core::u8(step.Sum));
    EXPECT_EQ(core::u8(text(0, 1)), core::u8(step.Twice));
    EXPECT_EQ(Value(back.GetItem(1), 0, 0), step.SumValue) << core::u8(step.Sum);
    EXPECT_EQ(Value(back.GetItem(1), 0, 1), step.TwiceValue) << core::u8(step.Twice);
  }
}

// The sheet of a 3-D reference is the EXTERNSHEET entry its tokens name, not a word beside it: a
// reference to the second sheet's first row (entry 1, row 0) stays when the first sheet (entry 0)
// is edited and follows edits of its own sheet.
TEST(LegacyCalculation, EditsMoveOnlyReferencesToTheEditedSheet) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.SetVersion(wb::xvExcel97);
  while (xls.GetCount() < 3) xls.Add();
  xls.GetItem(0)->SetAsFloat(1, 0, 3);
  xls.GetItem(1)->SetAsFloat(0, 0, 4);
  xls.GetItem(1)->SetAsFloat(1, 0, 5);
  const char16_t* const texts[] = {u"Sheet1!B1+0", u"Sheet2!B1*2", u"SUM(Sheet2!A1:B1)"};
  for (int r = 0; r < 3; ++r) xls.GetItem(2)->SetAsFormula(0, r, texts[r]);
  const std::unique_ptr<wb::TXLSSpreadsheet5> read = SavedAndRead(xls);
  wb::TXLSSpreadsheet5& back = *read;
  auto* handler = dynamic_cast<formula::TXLSFormulaHandler*>(back.GetFormulaHandler());
  ASSERT_NE(handler, nullptr);
  const auto text = [&](int Row) {
    wb::TMMUCellRef ref;
    if (!back.GetItem(2)->GetCells()->FindCell(0, Row, ref)) return std::string("none");
    const std::uint8_t* ptgs = nullptr;
    const int len = wb::TXLSCellMMU::GetFormulaPtgs(ref, ptgs);
    return core::u8(handler->DecodeFormula(back.GetItem(2)->GetCells(), 2, ptgs, len, false));
  };
  const struct {
    std::function<void()> Edit;
    const char* Texts[3];
  } steps[] = {
      {[] {}, {"Sheet1!B1+0", "Sheet2!B1*2", "SUM(Sheet2!A1:B1)"}},
      {[&] { back.GetItem(0)->InsertRows(0, 1); }, {"Sheet1!B2+0", "Sheet2!B1*2", "SUM(Sheet2!A1:B1)"}},
      {[&] { back.GetItem(1)->InsertColumns(0, 1); }, {"Sheet1!B2+0", "Sheet2!C1*2", "SUM(Sheet2!B1:C1)"}},
      {[&] { back.GetItem(0)->DeleteColumns(0, 1); }, {"Sheet1!A2+0", "Sheet2!C1*2", "SUM(Sheet2!B1:C1)"}},
  };
  for (const auto& step : steps) {
    step.Edit();
    back.GetFormulaHandler()->Calculate();
    const char* const values[] = {"n:3", "n:10", "n:9"};
    for (int r = 0; r < 3; ++r) {
      EXPECT_EQ(text(r), step.Texts[r]);
      EXPECT_EQ(Value(back.GetItem(2), 0, r), values[r]) << step.Texts[r];
    }
  }
}

// A formula cell of BIFF8 tokens as a file holds them (Extra: the data behind them), its cached
// result the number Cached.
void TokenFormula(wb::TXLSWorksheet* S, int Col, int Row, const std::vector<std::uint8_t>& Tokens,
                  const std::vector<std::uint8_t>& Extra = {}, double Cached = 0) {
  wb::TXLSFormulaHelper& f = S->GetCells()->FormulaHelper();
  f.Clear();
  f.Col = Col;
  f.Row = Row;
  f.Style = 0;
  f.FormulaKind = wb::mfkNormal;
  f.SetResultFloat(Cached);
  std::vector<std::uint8_t> all = Tokens;
  all.insert(all.end(), Extra.begin(), Extra.end());
  if (Extra.empty()) f.SetPtgs97(all.data(), static_cast<int>(all.size()));
  else f.SetPtgs97Extra(all.data(), static_cast<int>(Tokens.size()), static_cast<int>(Extra.size()));
  S->GetCells()->WriteFormula();
}

std::vector<std::uint8_t> Num(double V) {
  std::vector<std::uint8_t> b(9, 0);
  b[0] = 0x01;
  core::store_le_double(b.data() + 1, V);
  return b;
}

std::vector<std::uint8_t> Cat(std::initializer_list<std::vector<std::uint8_t>> Parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : Parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The SUPBOOK body of another workbook, other.xls, with the sheets BSheet1 and BSheet2.
std::vector<std::uint8_t> OtherBookSupBook() {
  std::vector<std::uint8_t> supbook = {2, 0, 10, 0, 0, 0x01};
  for (const char* t : {"other.xls",
                        "\x07\x00\x00"
                        "BSheet1",
                        "\x07\x00\x00"
                        "BSheet2"})
    supbook.insert(supbook.end(), t, t + (t[0] == 'o' ? 9 : 10));
  return supbook;
}

// The forms the format's own program writes that the typed road never makes, each in a workbook
// read from an .xls: the workbook calculates, and each cell gets its value (or its error).
TEST(LegacyCalculation, FormsOfTheFormatsOwnProgramCalculate) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.SetVersion(wb::xvExcel97);
  wb::TXLSWorksheet* s = xls.GetItem(0);
  s->SetAsFloat(0, 1, 1);  // A2
  s->SetAsFloat(0, 2, 2);  // A3
  // E1: SUM((A2:A3,C9)), the union behind an area-memory token whose areas lie in the extra data;
  // C9, a formula after it in the sheet, is calculated first.
  TokenFormula(s, 4, 0, {0x26, 0,    0,    0, 0, 0x10, 0x00, 0x25, 1,    0,    2,    0,    0,   0xC0,
                         0,    0xC0, 0x24, 8, 0, 2,    0xC0, 0x10, 0x15, 0x42, 0x01, 0x04, 0x00},
               {2, 0, 1, 0, 2, 0, 0, 0, 0, 0, 8, 0, 8, 0, 2, 0, 2, 0});
  s->SetAsFormula(2, 8, u"A2*10");
  // E2: AREAS((A1:B5,C4))+SUM({1,2}): the memory token's areas come before the array's values.
  TokenFormula(s, 4, 1,
               {0x26, 0,    0,    0,    0,    0x10, 0x00, 0x25, 0, 0, 4, 0, 0, 0xC0, 1,    0xC0, 0x24, 3,    0,   2,
                0xC0, 0x10, 0x15, 0x41, 0x4B, 0x00, 0x60, 0,    0, 0, 0, 0, 0, 0,    0x42, 0x01, 0x04, 0x00, 0x03},
               Cat({{2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 3, 0, 3, 0, 2, 0, 2, 0, 1, 0, 0}, Num(1), Num(2)}));
  // E3: a memory-function token (the reference a function computes) before its subexpression.
  TokenFormula(s, 4, 2, {0x29, 0x10, 0x00, 0x25, 1, 0,    2,    0,    0,    0xC0, 0,
                         0xC0, 0x24, 8,    0,    2, 0xC0, 0x10, 0x15, 0x41, 0x4B, 0x00});
  // E4: a cell of a data table keeps the value its file cached.
  TokenFormula(s, 4, 3, {0x02, 3, 0, 4, 0}, {}, 42);
  // E5 to E7: DATEDIF(1,40,"d"), ASC("a"), GETPIVOTDATA("x",A2), native functions the engine lacks.
  TokenFormula(s, 4, 4, {0x1E, 1, 0, 0x1E, 40, 0, 0x17, 1, 0, 0x64, 0x41, 0x5F, 0x01});
  TokenFormula(s, 4, 5, {0x17, 1, 0, 0x61, 0x41, 0xD6, 0x00});
  TokenFormula(s, 4, 6, {0x17, 1, 0, 0x78, 0x24, 1, 0, 0, 0xC0, 0x42, 0x02, 0x66, 0x01});
  // E8: an operator without its operands, as no program writes: that cell's error, with a warning.
  TokenFormula(s, 4, 7, {0x1E, 1, 0, 0x03});
  // E9: ISERROR(GETPIVOTDATA("x",A2)): the error of a missing function of known arguments is a
  // value like any other.
  TokenFormula(s, 4, 8, {0x17, 1, 0, 0x78, 0x24, 1, 0, 0, 0xC0, 0x42, 0x02, 0x66, 0x01, 0x41, 0x03, 0x00});
  s->SetAsFormula(4, 9, u"E1+E2");  // after them all

  wb::TMemoryStream stream;
  xls.SaveToStream(stream);
  stream.Seek(0, wb::TSeekOrigin::soBeginning);
  wb::TXLSSpreadsheet5 back{LegacyNeighbours()};
  back.LoadBIFFFromStream(stream);
  back.GetErrors()->SetSaveToList(true);
  ASSERT_NO_THROW(back.GetFormulaHandler()->Calculate());
  wb::TXLSWorksheet* b = back.GetItem(0);
  EXPECT_EQ(Value(b, 4, 0), "n:13");
  EXPECT_EQ(Value(b, 4, 1), "n:5");
  EXPECT_EQ(Value(b, 4, 2), "n:2");
  EXPECT_EQ(Value(b, 4, 3), "n:42");
  EXPECT_EQ(Value(b, 4, 4), Error(wb::errName));
  EXPECT_EQ(Value(b, 4, 5), Error(wb::errName));
  EXPECT_EQ(Value(b, 4, 6), Error(wb::errName));
  EXPECT_EQ(Value(b, 4, 7), Error(wb::errName));
  EXPECT_EQ(Value(b, 4, 9), "n:18");
  EXPECT_EQ(Value(b, 4, 8), "b:TRUE");
  std::string warnings;
  for (const auto& m : back.GetErrors()->Messages()) warnings += core::u8(m.Text) + "\n";
  EXPECT_NE(warnings.find("Sheet1!E8"), std::string::npos) << warnings;
  EXPECT_EQ(warnings.find("Sheet1!E4"), std::string::npos) << warnings;
}

// Values the format's own program cached in poi's test workbooks (BooleanFunctionsTestCaseData,
// LogicalFunctionsTestCaseData): an empty argument of AND or OR, or the empty value VLOOKUP finds,
// is FALSE; an array walk over cells sees an empty cell as ISBLANK's blank, a text "" as none.
TEST(LegacyCalculation, EmptyLogicalArgumentsAreFalseAndWalkedEmptyCellsBlank) {
  ExpectBothRoads(
      {
          {u"AND(,TRUE)", "b:FALSE"},
          {u"OR(,TRUE)", "b:TRUE"},
          {u"AND(K5,)", "b:FALSE"},
          {u"OR(K5,)", "b:FALSE"},
          {u"AND(TRUE,VLOOKUP(\"a\",M1:N2,2,FALSE))", "b:FALSE"},
          {u"AND(TRUE,K5)", "b:TRUE"},  // an empty cell is passed over
          {u"SUMPRODUCT(1*NOT(ISBLANK(K1:K6)))", "n:5"},
          {u"SUMPRODUCT(--ISBLANK(K1:K6))", "n:1"},
          {u"ISBLANK(K5)", "b:TRUE"},
          {u"ISBLANK(VLOOKUP(\"a\",M1:N2,2,FALSE))", "b:FALSE"},
      },
      {}, [](wb::TXLSWorksheet* S) {
        S->SetAsFloat(10, 0, 67);         // K1
        S->SetAsFloat(10, 1, 23);         // K2
        S->SetAsFormula(10, 2, u"NA()");  // K3
        S->SetAsFormula(10, 3, u"1/0");   // K4, K5 empty
        S->SetAsFormula(10, 5, u"\"\"");  // K6
        S->SetAsString(12, 0, u"a");      // M1, N1 empty
        S->SetAsString(12, 1, u"b");      // M2
        S->SetAsString(13, 1, u"wert");   // N2
      });
}

// Criteria as the format's own program reads them (poi's sumifs.xls and
// LookupFunctionsTestCaseData.xls): a percentage is its number, and ~ makes the * or ? after it a
// plain character; before anything else it is one itself.
TEST(LegacyCalculation, CriteriaReadPercentagesAndTildes) {
  ExpectBothRoads(
      {
          {u"SUMIFS(K1:N1,K2:N2,\">3%\",K3:N3,\">=2%\")", "n:500"},
          {u"SUMIFS(K1:N1,K4:N4,\">=1%\",K4:N4,\"<=3%\",K3:N3,\">1%\")", "n:8711"},
          {u"COUNTIF(K2:N2,\"3%\")", "n:1"},
          {u"VLOOKUP(\"*bugs~?\",K6:L9,2,FALSE)", "s:something9"},
          {u"VLOOKUP(\"*now~?~?\",K6:L9,2,FALSE)", "s:something10"},
          {u"VLOOKUP(\"3~*2=6\",K6:L9,2,FALSE)", "s:something11"},
          {u"MATCH(\"3~*2=6\",K6:K9,0)", "n:3"},
          {u"COUNTIF(K6:K9,\"*~?\")", "n:2"},
          {u"COUNTIF(K6:K9,\"cap~~\")", "n:0"},
          {u"COUNTIF(K6:K9,\"cap~\")", "n:1"},
      },
      {}, [](wb::TXLSWorksheet* S) {
        const double rows[4][4] = {
            {100, 390, 8321, 500}, {0.01, 0.005, 0.03, 0.04}, {0.01, 0.013, 0.021, 0.02}, {0.005, 0.03, 0.01, 0.04}};
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) S->SetAsFloat(10 + c, r, rows[r][c]);
        const char16_t* keys[] = {u"Got bugs?", u"Oh...is this a bug now??", u"3*2=6", u"cap~"};
        for (int r = 0; r < 4; ++r) {
          S->SetAsString(10, 5 + r, keys[r]);
          S->SetAsString(11, 5 + r, u"something" + core::u16(std::to_string(9 + r)));
        }
      });
}

// INDEX takes the array an expression computes (poi's maxindextest.xls: the largest value of a
// group without an array formula) and needs a row and a column of a reference of several of each.
TEST(LegacyCalculation, IndexTakesTheArrayAnExpressionComputes) {
  ExpectBothRoads(
      {
          {u"MAX(INDEX((L1:L6=\"a\")*K1:K6,0))", "n:4"},
          {u"MAX(INDEX((L1:L6=\"b\")*K1:K6,0))", "n:10"},
          {u"INDEX(K1:K6*2,3)", "n:6"},
          {u"INDEX((K1:K6),3)", "n:3"},
          {u"INDEX(K1:L6,3,2)", "s:b"},
          // poi's IndexFunctionTestCaseData.xls: one number for a reference of several rows and columns
          {u"INDEX(K1:L6,1)", "e:4"},
          {u"INDEX(K1:L6,0)", "e:4"},
          {u"INDEX(K1:L6,-1)", "e:3"},
      },
      {}, [](wb::TXLSWorksheet* S) {
        const double n[] = {1, 4, 3, 10, 2, 7};
        const char16_t* g[] = {u"a", u"a", u"b", u"b", u"c", u"c"};
        for (int r = 0; r < 6; ++r) {
          S->SetAsFloat(10, r, n[r]);
          S->SetAsString(11, r, g[r]);
        }
      });
}

// poi's 61116.xls: names of areas of two other sheets added in the cells of the same area read the
// cells where they stand (=A+B in C3 is A!C3+B!C3); inside INDEX the sum is an array.
TEST(LegacyCalculation, AreasOfSeveralRowsAndColumnsMeetTheFormulasCell) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.SetVersion(wb::xvExcel97);
  xls.Add();
  xls.Add();
  xls.GetItem(0)->SetName(u"A");
  xls.GetItem(1)->SetName(u"B");
  for (int s = 0; s < 2; ++s)
    for (int r = 1; r <= 2; ++r)
      for (int c = 1; c <= 2; ++c) xls.GetItem(s)->SetAsFloat(c, r, (s + 1) * r);  // A: 1, 2; B: 2, 4
  AddNames(xls, {{u"A", u"A!$B$2:$C$3"}, {u"B", u"B!$B$2:$C$3"}});
  wb::TXLSWorksheet* t = xls.GetItem(2);
  const struct {
    int Col, Row;
    const char16_t* Text;
    const char* Want;
  } cases[] = {
      {1, 1, u"A+B", "n:3"},          {2, 2, u"A+B", "n:6"},
      {3, 2, u"A+B", "e:3"},          {1, 5, u"INDEX(A+B,2,2)", "n:6"},
      {2, 5, u"INDEX(A+B,1)", "n:3"}, {3, 5, u"INDEX(A+B,,2)", "n:3"},
  };
  for (const auto& c : cases) t->SetAsFormula(c.Col, c.Row, c.Text);
  xls.GetFormulaHandler()->Calculate();
  const std::unique_ptr<wb::TXLSSpreadsheet5> back = SavedAndRead(xls);
  back->GetFormulaHandler()->Calculate();
  for (const auto& c : cases) {
    EXPECT_EQ(Value(t, c.Col, c.Row), c.Want) << "typed: " << core::u8(c.Text);
    EXPECT_EQ(Value(back->GetItem(2), c.Col, c.Row), c.Want) << ".xls: " << core::u8(c.Text);
  }
}

// A criteria range as the format's own program reads it (poi's DGet.xls): a text without an
// operator selects the texts that begin with it ("" every text, no empty cell), TRUE and FALSE are
// words there, ~ escapes a wildcard, a header that is an error names no field, and a field given as
// a text is a header ("1" the field headed 1), as a number its position.
TEST(LegacyCalculation, CriteriaRangesAsTheFormatsOwnProgramReadsThem) {
  ExpectBothRoads(
      {
          {u"DGET(K1:P6,\"name\",Q1:Q2)", "s:Scrooge"},
          {u"DGET(K1:P6,\"name\",R1:R2)", "s:Dewey"},
          {u"DGET(K1:P6,\"name\",S1:S2)", "s:Louie"},
          {u"DGET(K1:P6,\"name\",T1:T2)", "e:3"},
          {u"DGET(K1:P6,\"name\",U1:V2)", "e:3"},
          {u"DGET(K1:P6,\"name\",W1:X2)", "e:3"},
          {u"DGET(K1:P6,\"name\",Y1:Z2)", "s:Dewey"},
          {u"DGET(K1:P6,\"name\",Z1:Z2)", "s:Dewey"},
          {u"DGET(AA1:AC3,\"1\",AE1:AE2)", "s:x"},
          {u"DGET(AA1:AC3,\"2\",AE1:AE2)", "e:3"},
          {u"DGET(AA1:AC3,1,AE1:AE2)", "s:a"},
      },
      {}, [](wb::TXLSWorksheet* S) {
        const char16_t* heads[] = {u"name", u"age", u"size", u"headgear", u"glasses"};
        for (int c = 0; c < 5; ++c) S->SetAsString(10 + c, 0, heads[c]);
        S->SetAsFormula(15, 0, u"1/0");  // P1: a header that is an error
        const struct {
          const char16_t *Name, *Size, *Headgear;
          double Age;
          bool Glasses;
        } rows[] = {{u"Huey", nullptr, u"cap~", 6, false},
                    {u"Dewey", u"fourty-six", u"cap?", 7, false},
                    {u"Louie", nullptr, u"cap*", 8, false},
                    {u"Donald", nullptr, u"sailor's hat", 32, false},
                    {u"Scrooge", nullptr, u"top hat", 62, true}};
        for (int r = 0; r < 5; ++r) {
          S->SetAsString(10, 1 + r, rows[r].Name);
          S->SetAsFloat(11, 1 + r, rows[r].Age);
          if (rows[r].Size) S->SetAsString(12, 1 + r, rows[r].Size);
          else S->SetAsFloat(12, 1 + r, 40 + r);
          S->SetAsString(13, 1 + r, rows[r].Headgear);
          S->GetCells()->WriteBoolean(14, 1 + r, 0, rows[r].Glasses);
        }
        S->SetAsString(15, 1, u"d");  // P2
        const struct {
          int Col;
          const char16_t *Head, *Criterion;
        } criteria[] = {{16, u"headgear", u"top"},  {17, u"headgear", u"=cap~?"}, {18, u"headgear", u"=cap~*"},
                        {19, u"glasses", u"=TRUE"}, {20, u"age", u"<=8"},         {21, u"glasses", u"FALSE"},
                        {22, u"name", u"Huey"},     {24, u"size", nullptr},       {25, u"name", u"Dewey"}};
        for (const auto& c : criteria) {
          S->SetAsString(c.Col, 0, c.Head);
          if (c.Criterion) S->SetAsString(c.Col, 1, c.Criterion);
        }
        S->SetAsFormula(23, 0, u"1/0");  // X1, over "d"
        S->SetAsString(23, 1, u"d");
        S->SetAsFormula(24, 1, u"\"\"");  // Y2: the empty text
        const char16_t* small[3][3] = {{u"One", u"Two", nullptr}, {u"a", u"c", u"x"}, {u"b", u"d", u"y"}};
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c)
            if (small[r][c]) S->SetAsString(26 + c, r, small[r][c]);
        S->SetAsFloat(28, 0, 1);  // AC1: the header 1
        S->SetAsString(30, 0, u"One");
        S->SetAsString(30, 1, u"a");
      });
}

// A 3-D reference into another workbook reads the values the file keeps of that workbook (its
// SUPBOOK's cached cells), never this workbook's sheet of the same position; a cell the copy lacks
// is empty. Several sheets of the other workbook, or one gone from its list, are #REF!. A reference
// to a sheet of this workbook reads that sheet as before. The file is written and read back, so the
// cached cells come through the records.
TEST(LegacyCalculation, ReferencesIntoAnotherWorkbookReadItsCachedCells) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.SetVersion(wb::xvExcel97);
  wb::TXLSWorksheet* s = xls.GetItem(0);
  auto* legacy = dynamic_cast<TLegacyDocument*>(xls.GetBIFF());
  ASSERT_NE(legacy, nullptr);
  // This workbook's A1:C2 and B9 differ from the other workbook's copy of them.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 2; ++r) s->SetAsFloat(c, r, 100 + c * 10 + r);
  s->SetAsFloat(1, 8, 7);
  TExternalNames& ext = legacy->Document().ExternalNames();
  const auto own = static_cast<std::uint8_t>(ext.GetInternalSheetRef(0, xls.GetCount()));
  // other.xls, sheets BSheet1 and BSheet2; BSheet1 caches B1 = 35 and A2:C2 = "ab", TRUE, #DIV/0!.
  const std::vector<std::uint8_t> supbook = OtherBookSupBook();
  ext.AddSupBook(supbook.data(), static_cast<int>(supbook.size()));
  const auto other = static_cast<std::uint8_t>(ext.SupBooks.size() - 1);
  ext.AddCachedSheet(0);
  const auto b1 = Cat({{1, 1, 0, 0}, Num(35)});
  ext.AddCRN(0, b1.data(), static_cast<int>(b1.size()));
  const std::vector<std::uint8_t> row2 = {2, 0, 1, 0, 0x02, 2,    0, 0, 'a', 'b', 0x04, 1, 0, 0,
                                          0, 0, 0, 0, 0,    0x10, 7, 0, 0,   0,   0,    0, 0, 0};
  ext.AddCRN(0, row2.data(), static_cast<int>(row2.size()));
  // Its names: B1 of BSheet1, A1:B2 of BSheet1, and one whose definition is no cell (#REF!).
  for (const std::vector<std::uint8_t>& name :
       {std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 1, 0, 'C', 9, 0, 0x3A, 0, 0, 0, 0, 0, 0, 1, 0},
        std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 1, 0, 'A', 13, 0, 0x3B, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0},
        std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 1, 0, 'E', 2, 0, 0x1C, 0x17}})
    ext.AddExternName(name.data(), static_cast<int>(name.size()));
  // Entries: BSheet1; BSheet1 to BSheet2; a sheet gone from the other workbook's list; the
  // workbook's names.
  const auto first = static_cast<std::uint8_t>(ext.ExtSheets.size());
  const std::uint8_t externsheet[] = {4, 0,     other, 0,    0,    0,    0,    0,     other, 0,    0,    0,    1,
                                      0, other, 0,     0xFF, 0xFF, 0xFF, 0xFF, other, 0,     0xFE, 0xFF, 0xFE, 0xFF};
  ext.ReadExternSheet(externsheet, sizeof externsheet);
  const auto cell = [](std::uint8_t Entry, std::uint8_t Col, std::uint8_t Row) {
    return std::vector<std::uint8_t>{0x3A, Entry, 0, Row, 0, Col, 0};
  };
  const auto sum = [](std::uint8_t Entry, std::uint8_t Col2, std::uint8_t Row2) {
    return std::vector<std::uint8_t>{0x3B, Entry, 0, 0, 0, Row2, 0, 0, 0, Col2, 0, 0x22, 1, 4, 0};
  };
  const std::pair<std::vector<std::uint8_t>, std::string> cases[] = {
      {cell(first, 1, 0), "n:35"},
      {Cat({cell(first, 1, 0), {0x1E, 2, 0, 0x05}, cell(first, 1, 8), {0x03}}), "n:70"},  // B1*2+B9
      {cell(first, 0, 1), "s:ab"},
      {cell(first, 1, 1), "b:TRUE"},
      {cell(first, 2, 1), Error(wb::errDiv0)},
      {Cat({cell(first, 1, 8), {0x1E, 1, 0, 0x03}}), "n:1"},  // B9+1: B9 is empty in the copy
      {sum(first, 1, 1), "n:35"},                             // SUM(A1:B2)
      {sum(first + 1, 1, 0), Error(wb::errRef)},
      {cell(first + 2, 1, 0), Error(wb::errRef)},
      {cell(own, 1, 0), "n:110"},
      {{0x39, static_cast<std::uint8_t>(first + 3), 0, 1, 0, 0, 0}, "n:35"},
      {{0x39, static_cast<std::uint8_t>(first + 3), 0, 2, 0, 0, 0, 0x22, 1, 4, 0}, "n:35"},  // SUM(A)
      {{0x39, static_cast<std::uint8_t>(first + 3), 0, 3, 0, 0, 0}, Error(wb::errRef)},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) TokenFormula(s, 4, static_cast<int>(i), cases[i].first);

  wb::TMemoryStream stream;
  xls.SaveToStream(stream);
  stream.Seek(0, wb::TSeekOrigin::soBeginning);
  wb::TXLSSpreadsheet5 back{LegacyNeighbours()};
  back.LoadBIFFFromStream(stream);
  ASSERT_NO_THROW(back.GetFormulaHandler()->Calculate());
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(Value(back.GetItem(0), 4, static_cast<int>(i)), cases[i].second) << "E" << i + 1;
  // Rows inserted on this workbook's first sheet move its references, never those into the other
  // workbook's first sheet.
  back.GetItem(0)->InsertRows(0, 2);
  back.GetFormulaHandler()->Calculate();
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(Value(back.GetItem(0), 4, static_cast<int>(i) + 2), cases[i].second) << "inserted, E" << i + 3;
}

// A file may list another workbook's SUPBOOK first, with none of this workbook's before it (a
// workbook whose formulas reach no sheet of its own through the table): a reference into it, or a
// name of it (of its first sheet or another), still reads its copy, and so does one after rows
// inserted here.
TEST(LegacyCalculation, AnotherWorkbookListedFirstReadsItsCachedCells) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.SetVersion(wb::xvExcel97);
  wb::TXLSWorksheet* s = xls.GetItem(0);
  auto* legacy = dynamic_cast<TLegacyDocument*>(xls.GetBIFF());
  ASSERT_NE(legacy, nullptr);
  s->SetAsFloat(1, 0, 110);  // this workbook's B1, which the reference must not read
  TExternalNames& ext = legacy->Document().ExternalNames();
  ASSERT_FALSE(ext.HasSupBooks());
  // other.xls, sheets BSheet1 caching B1 = 35 and BSheet2 caching B1 = 44; its names C and D are B1
  // of each.
  const std::vector<std::uint8_t> supbook = OtherBookSupBook();
  ext.AddSupBook(supbook.data(), static_cast<int>(supbook.size()));
  ext.AddCachedSheet(0);
  const auto b1 = Cat({{1, 1, 0, 0}, Num(35)});
  ext.AddCRN(0, b1.data(), static_cast<int>(b1.size()));
  ext.AddCachedSheet(1);
  const auto b1Second = Cat({{1, 1, 0, 0}, Num(44)});
  ext.AddCRN(1, b1Second.data(), static_cast<int>(b1Second.size()));
  for (const std::vector<std::uint8_t>& name :
       {std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 1, 0, 'C', 9, 0, 0x3A, 0, 0, 0, 0, 0, 0, 1, 0},
        std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 1, 0, 'D', 9, 0, 0x3A, 1, 0, 1, 0, 0, 0, 1, 0}})
    ext.AddExternName(name.data(), static_cast<int>(name.size()));
  const std::uint8_t externsheet[] = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 0xFE, 0xFF};
  ext.ReadExternSheet(externsheet, sizeof externsheet);
  TokenFormula(s, 4, 0, {0x3A, 0, 0, 0, 0, 1, 0});                    // [other.xls]BSheet1!B1
  TokenFormula(s, 4, 1, {0x39, 1, 0, 1, 0, 0, 0});                    // other.xls!C
  TokenFormula(s, 4, 2, {0x3A, 0, 0, 0, 0, 1, 0, 0x1E, 1, 0, 0x03});  // B1 of the copy + 1
  TokenFormula(s, 4, 3, {0x39, 1, 0, 2, 0, 0, 0});                    // other.xls!D

  wb::TMemoryStream stream;
  xls.SaveToStream(stream);
  stream.Seek(0, wb::TSeekOrigin::soBeginning);
  wb::TXLSSpreadsheet5 back{LegacyNeighbours()};
  back.LoadBIFFFromStream(stream);
  auto* read = dynamic_cast<TLegacyDocument*>(back.GetBIFF());
  ASSERT_NE(read, nullptr);
  const TExternalNames& readExt = read->Document().ExternalNames();
  ASSERT_FALSE(readExt.SupBooks.empty());
  ASSERT_FALSE(readExt.SupBooks[0]->IsSelf()) << "the other workbook is to stay first";
  ASSERT_NO_THROW(back.GetFormulaHandler()->Calculate());
  const char* const want[] = {"n:35", "n:35", "n:36", "n:44"};
  for (int r = 0; r < 4; ++r) EXPECT_EQ(Value(back.GetItem(0), 4, r), want[r]) << "E" << r + 1;
  back.GetItem(0)->InsertRows(0, 1);
  back.GetFormulaHandler()->Calculate();
  for (int r = 0; r < 4; ++r) EXPECT_EQ(Value(back.GetItem(0), 4, r + 1), want[r]) << "inserted, E" << r + 2;
}

}  // namespace
}  // namespace legacy_calculation
}  // namespace biff
