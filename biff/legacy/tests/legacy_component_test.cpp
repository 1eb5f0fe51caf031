// The spreadsheet component on its legacy road: the template, formulas compiled into BIFF8 tokens
// and calculated, and workbooks written and read back through the legacy document.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include <zlib.h>

#include "biff/drawing/escher_drawing.h"
#include "biff/drawing/shape_objects.h"
#include "biff/formula_encoder/biff8_encoder.h"
#include "biff/legacy/legacy_document.h"
#include "biff/legacy/tests/legacy_test_support.h"
#include "formula/evaluator/formula_value.h"
#include "formula/formula_handler.h"
#include "core/testing/require_tool.h"
#include "core/testing/small_disk.h"
#include "core/testing/temp_dir.h"
#include "core/unicode.h"
#include "workbook/biff_codecs.h"
#include "workbook/manager.h"
#include "workbook/spreadsheet_component.h"
#include "io/stream.h"

namespace biff {
namespace {

namespace wb = workbook;

using testing::LegacyNeighbours;

std::u16string FormulaText(wb::TXLSWorksheet* S, int Col, int Row) {
  wb::TMMUCellRef ref;
  EXPECT_TRUE(S->GetCells()->FindCell(Col, Row, ref));
  std::u16string text;
  wb::TXLSCellMMU::GetFormulaString(ref, text);
  return text;
}

double FormulaNumber(wb::TXLSWorksheet* S, int Col, int Row) {
  wb::TMMUCellRef ref;
  EXPECT_TRUE(S->GetCells()->FindCell(Col, Row, ref));
  return wb::TXLSCellMMU::GetFormulaFloat(ref);
}

// Xls as a workbook of the .xls version with at least one sheet, and its legacy document.
TLegacyDocument* LegacyBookOfOneSheet(wb::TXLSSpreadsheet5& Xls) {
  Xls.SetVersion(wb::xvExcel97);
  if (Xls.GetCount() == 0) Xls.Add();
  return dynamic_cast<TLegacyDocument*>(Xls.GetBIFF());
}

// The formula handler's link names the last document made beside it while that document lives; a
// document made beside no legacy handler attaches to none and goes without touching the link.
TEST(LegacyComponent, TheHandlerLinksTheDocumentMadeBesideIt) {
  wb::TXc12DataClassFactory factory;
  wb::TXc12Manager manager(&factory, nullptr);
  manager.CreateParts();
  TLegacyFormulaHandler handler(&manager);
  auto linked = std::make_unique<TLegacyDocument>(&manager, &handler, wb::TXLSLegacyOptions{});
  EXPECT_EQ(handler.Link()->Document, linked.get());
  auto alone = std::make_unique<TLegacyDocument>(&manager, nullptr, wb::TXLSLegacyOptions{});
  alone.reset();
  EXPECT_EQ(handler.Link()->Document, linked.get());
  // A document made next takes the link over; the one before leaves it as the next one's when it goes.
  auto next = std::make_unique<TLegacyDocument>(&manager, &handler, wb::TXLSLegacyOptions{});
  EXPECT_EQ(handler.Link()->Document, next.get());
  linked.reset();
  EXPECT_EQ(handler.Link()->Document, next.get());
  next.reset();
  EXPECT_EQ(handler.Link()->Document, nullptr);
}

TEST(LegacyComponent, TemplateGivesOneSheetWithItsStyles) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  EXPECT_EQ(xls.GetVersion(), wb::xvExcel2007);
  xls.SetVersion(wb::xvExcel97);
  EXPECT_EQ(xls.GetVersion(), wb::xvExcel97);
  ASSERT_NE(xls.GetBIFF(), nullptr);
  ASSERT_EQ(xls.GetCount(), 1);
  EXPECT_EQ(xls.GetItem(0)->GetName(), u"Sheet1");
  EXPECT_EQ(xls.GetErrors()->GetWarningCount(), 0);
  EXPECT_TRUE(xls.GetItem(0)->IsEmpty());
  // Everything the template brought counts as built in.
  auto& st = *xls.GetManager()->StyleSheet;
  EXPECT_GT(st.Fonts->Count(), 0);
  EXPECT_EQ(st.Fonts->GetDefaultCount(), st.Fonts->Count());
  EXPECT_EQ(st.Fills->GetDefaultCount(), st.Fills->Count());
  EXPECT_EQ(st.Borders->GetDefaultCount(), st.Borders->Count());
}

TEST(LegacyComponent, SwitchingAFilledWorkbookWarnsAndEmptiesIt) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.GetItem(0)->SetAsFloat(1, 1, 5);
  xls.Add();
  xls.SetVersion(wb::xvExcel97);
  EXPECT_EQ(xls.GetErrors()->GetWarningCount(), 1);
  ASSERT_EQ(xls.GetCount(), 1);
  EXPECT_TRUE(xls.GetItem(0)->IsEmpty());
  xls.SetVersion(wb::xvExcel2007);
  EXPECT_EQ(xls.GetBIFF(), nullptr);
}

// Text that does not parse, and a reference to a sheet the workbook does not have, are refused as
// compile errors.
TEST(LegacyComponent, BrokenFormulaTextIsRefused) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.SetVersion(wb::xvExcel97);
  for (const char16_t* text : {u"1+", u"SUM(A1,", u"(1", u"1 2", u"\"a\"&", u"Nowhere!A1"}) {
    EXPECT_THROW(xls.GetItem(0)->SetAsFormula(0, 0, text), FormulaCompileError) << core::u8(text);
  }
}

// The statistics of the console's report over a few records, a second sheet, and a 3-D reference
// from one sheet into another (the EXTERNSHEET list of the document).
void BuildReport(wb::TXLSSpreadsheet5& xls, int Records) {
  xls.SetVersion(wb::xvExcel97);
  xls.Add();
  for (int s = 0; s < 2; ++s) {
    wb::TXLSWorksheet* sh = xls.GetItem(s);
    sh->SetAsString(1, 27, u"温度");
    sh->SetAsString(2, 27, u"湿度");
    for (int i = 0; i < Records; ++i) {
      sh->SetAsFloat(0, 28 + i, i + 1);
      sh->SetAsFloat(1, 28 + i, (s + 1) * 10.0 + i * 0.5);
      sh->SetAsFloat(2, 28 + i, 50 - i);
    }
    const std::u16string r = core::u16(std::to_string(28 + Records));
    sh->SetAsFormula(0, 4, u"\"    温度平均值:\"&ROUND(AVERAGE(B28:B" + r + u"),2)");
    sh->SetAsFormula(3, 4, u"\"    湿度平均值:\"&ROUND(AVERAGE(C28:C" + r + u"),2)");
    sh->SetAsFormula(0, 5, u"\"    温度最小值:\"&MIN(B28:B" + r + u")");
    sh->SetAsFormula(3, 5, u"\"    湿度最小值:\"&MIN(C28:C" + r + u")");
    sh->SetAsFormula(0, 6, u"\"    温度最大值:\"&MAX(B28:B" + r + u")");
    sh->SetAsFormula(3, 6, u"\"    湿度最大值:\"&MAX(C28:C" + r + u")");
  }
  xls.GetItem(0)->SetAsFormula(5, 0, u"Sheet2!B29*2");
  xls.GetFormulaHandler()->Calculate();
}

void ExpectReport(wb::TXLSSpreadsheet5& xls) {
  ASSERT_EQ(xls.GetCount(), 2);
  EXPECT_EQ(xls.GetItem(1)->GetName(), u"Sheet2");
  wb::TXLSWorksheet* s1 = xls.GetItem(0);
  // B: 10, 10.5, 11 -> average 10.5; C: 50, 49, 48.
  EXPECT_EQ(FormulaText(s1, 0, 4), u"    温度平均值:10.5");
  EXPECT_EQ(FormulaText(s1, 3, 4), u"    湿度平均值:49");
  EXPECT_EQ(FormulaText(s1, 0, 5), u"    温度最小值:10");
  EXPECT_EQ(FormulaText(s1, 3, 5), u"    湿度最小值:48");
  EXPECT_EQ(FormulaText(s1, 0, 6), u"    温度最大值:11");
  EXPECT_EQ(FormulaText(s1, 3, 6), u"    湿度最大值:50");
  EXPECT_EQ(FormulaText(xls.GetItem(1), 0, 4), u"    温度平均值:20.5");
  EXPECT_DOUBLE_EQ(FormulaNumber(s1, 5, 0), 40);
}

TEST(LegacyComponent, ReportFormulasAreCalculatedAndSurviveAStreamRoundTrip) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  BuildReport(xls, 3);
  ExpectReport(xls);

  wb::TMemoryStream stream;
  xls.SaveToStream(stream);
  ASSERT_GT(stream.GetSize(), 0);
  stream.Seek(0, wb::TSeekOrigin::soBeginning);
  wb::TXLSSpreadsheet5 back{LegacyNeighbours()};
  back.LoadFromStream(stream, true);  // not "PK": the legacy reader
  EXPECT_EQ(back.GetVersion(), wb::xvExcel97);
  ExpectReport(back);
  // What was read calculates again, its 3-D reference through the file's EXTERNSHEET list.
  back.GetItem(1)->SetAsFloat(1, 28, 100);
  back.GetFormulaHandler()->Calculate();
  EXPECT_DOUBLE_EQ(FormulaNumber(back.GetItem(0), 5, 0), 200);
  EXPECT_EQ(FormulaText(back.GetItem(1), 0, 6), u"    温度最大值:100");
}

TEST(LegacyComponent, SheetWithoutRecordsKeepsItsErrorAndZeroResults) {
  // The ranges cover only the header row: AVERAGE finds no number, MIN and MAX give 0.
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  BuildReport(xls, 0);
  wb::TMemoryStream stream;
  xls.SaveToStream(stream);
  stream.Seek(0, wb::TSeekOrigin::soBeginning);
  wb::TXLSSpreadsheet5 back{LegacyNeighbours()};
  back.LoadBIFFFromStream(stream);
  for (wb::TXLSSpreadsheet5* x : {&xls, &back}) {
    wb::TXLSWorksheet* s1 = x->GetItem(0);
    wb::TMMUCellRef ref;
    ASSERT_TRUE(s1->GetCells()->FindCell(0, 4, ref));
    EXPECT_EQ(wb::TXLSCellMMU::GetFormulaError(ref), wb::errDiv0);
    EXPECT_EQ(FormulaText(s1, 0, 5), u"    温度最小值:0");
    EXPECT_EQ(FormulaText(s1, 3, 6), u"    湿度最大值:0");
  }
}

// Xls saved to a stream and that stream read into Back by the legacy reader.
void SaveAndReadBack(wb::TXLSSpreadsheet5& Xls, wb::TXLSSpreadsheet5& Back) {
  wb::TMemoryStream stream;
  Xls.SaveToStream(stream);
  stream.Seek(0, wb::TSeekOrigin::soBeginning);
  Back.LoadBIFFFromStream(stream);
}

TEST(LegacyComponent, DeletedSheetTurnsItsReferencesIntoErrors) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  BuildReport(xls, 3);
  xls.Delete(1, 1);
  ASSERT_EQ(xls.GetCount(), 1);
  xls.GetFormulaHandler()->Calculate();
  wb::TMMUCellRef ref;
  ASSERT_TRUE(xls.GetItem(0)->GetCells()->FindCell(5, 0, ref));
  EXPECT_EQ(wb::TXLSCellMMU::GetFormulaError(ref), wb::errRef);
  // And the workbook is still written and read.
  wb::TXLSSpreadsheet5 back{LegacyNeighbours()};
  SaveAndReadBack(xls, back);
  EXPECT_EQ(back.GetCount(), 1);
  EXPECT_EQ(FormulaText(back.GetItem(0), 0, 4), u"    温度平均值:10.5");
}

// Every sheet deleted and a new one added: the file holds the new sheet alone, with its cells.
TEST(LegacyComponent, ASheetAddedAfterEveryOtherWasDeletedIsTheFilesOnlySheet) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  BuildReport(xls, 3);
  xls.Delete(0, xls.GetCount());
  ASSERT_EQ(xls.GetCount(), 0);
  xls.Add();
  ASSERT_EQ(xls.GetCount(), 1);
  xls.GetItem(0)->SetAsFloat(1, 2, 42);
  wb::TXLSSpreadsheet5 back{LegacyNeighbours()};
  SaveAndReadBack(xls, back);
  ASSERT_EQ(back.GetCount(), 1);
  wb::TMMUCellRef ref;
  ASSERT_TRUE(back.GetItem(0)->GetCells()->FindCell(1, 2, ref));
  EXPECT_DOUBLE_EQ(back.GetItem(0)->GetCells()->GetFloat(ref), 42);
}

TEST(LegacyComponent, FilesOfEitherExtensionCaseTakeTheLegacyRoad) {
  const core::testing::TempDir scratch("thc_legacy_unit");
  const std::filesystem::path& dir = scratch.path();
  const std::u16string file = core::u16((dir / "Report.XLS").string());
  {
    wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
    BuildReport(xls, 3);
    xls.SetFilename(file);
    xls.Write();
  }
  wb::TXLSSpreadsheet5 back{LegacyNeighbours()};
  back.SetFilename(file);
  back.Read();
  EXPECT_EQ(back.GetVersion(), wb::xvExcel97);
  ExpectReport(back);
  // Another extension goes by the stream road, where a file that is no ZIP archive still reaches
  // the legacy reader.
  const std::filesystem::path other = dir / "report.dat";
  std::filesystem::copy_file(dir / "Report.XLS", other);
  wb::TXLSSpreadsheet5 third{LegacyNeighbours()};
  third.LoadFromFile(core::u16(other.string()));
  ExpectReport(third);
}

// The text of a legacy formula cell, decoded as a program reads it.
std::u16string CellFormula(wb::TXLSSpreadsheet5& X, int Sheet, int Col, int Row) {
  wb::TMMUCellRef ref;
  wb::TXLSCellMMU* cells = X.GetItem(Sheet)->GetCells();
  EXPECT_TRUE(cells->FindCell(Col, Row, ref));
  const std::uint8_t* ptgs = nullptr;
  const int len = wb::TXLSCellMMU::GetFormulaPtgs(ref, ptgs);
  auto* handler = dynamic_cast<formula::TXLSFormulaHandler*>(X.GetFormulaHandler());
  return handler ? handler->DecodeFormula(cells, Sheet, ptgs, len, false) : u"";
}

TEST(LegacyComponent, DefinedNamesInFormulas) {
  // A workbook name and a name of the same spelling local to the second sheet: each formula means
  // the name of its own sheet before the workbook's, calculates with it, and keeps it through a
  // write and a read.
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.SetVersion(wb::xvExcel97);
  xls.Add();
  xls.Add();
  xls.GetItem(0)->SetAsFloat(0, 0, 4);
  xls.GetItem(1)->SetAsFloat(0, 0, 10);
  wb::TXc12DefinedNames& names = *xls.GetManager()->Workbook->DefinedNames;
  names.Add(u"Total", -1)->SetDefinition(u"Sheet1!$A$1:$A$3");
  names.Add(u"Rate", -1)->SetDefinition(u"Sheet1!$A$1");
  names.Add(u"rate", 1)->SetDefinition(u"Sheet2!$A$1");
  dynamic_cast<wb::TXLSNames&>(names).CompileAll();
  struct Case {
    int sheet;
    const char16_t* text;
    double value;
  } cases[] = {{0, u"=Rate*2", 8}, {1, u"=RATE*2", 20}, {2, u"=Rate+SUM(Total)", 8}};
  for (const Case& c : cases) xls.GetItem(c.sheet)->SetAsFormula(1, 0, c.text);
  EXPECT_THROW(xls.GetItem(0)->SetAsFormula(2, 0, u"=NoSuchName+1"), std::exception);
  xls.GetFormulaHandler()->Calculate();
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(FormulaNumber(xls.GetItem(c.sheet), 1, 0), c.value) << c.sheet;
  EXPECT_EQ(CellFormula(xls, 0, 1, 0), u"Rate*2");
  EXPECT_EQ(CellFormula(xls, 1, 1, 0), u"rate*2");

  wb::TMemoryStream stream;
  xls.SaveToStream(stream);
  stream.Seek(0, wb::TSeekOrigin::soBeginning);
  wb::TXLSSpreadsheet5 back{LegacyNeighbours()};
  back.LoadBIFFFromStream(stream);
  back.GetItem(0)->SetAsFloat(0, 0, 5);
  back.GetFormulaHandler()->Calculate();
  EXPECT_DOUBLE_EQ(FormulaNumber(back.GetItem(0), 1, 0), 10);
  EXPECT_DOUBLE_EQ(FormulaNumber(back.GetItem(1), 1, 0), 20);
  EXPECT_DOUBLE_EQ(FormulaNumber(back.GetItem(2), 1, 0), 10);
  EXPECT_EQ(CellFormula(back, 0, 1, 0), u"Rate*2");
  EXPECT_EQ(CellFormula(back, 1, 1, 0), u"rate*2");
  EXPECT_EQ(CellFormula(back, 2, 1, 0), u"Rate+SUM(Total)");
  // A formula entered after the read uses the names read.
  back.GetItem(1)->SetAsFormula(2, 0, u"=rate+Rate");
  back.GetFormulaHandler()->Calculate();
  EXPECT_DOUBLE_EQ(FormulaNumber(back.GetItem(1), 2, 0), 20);
}

TEST(LegacyComponent, ANameWhoseTokensDoNotDecodeCostsOnlyThatName) {
  // A file whose one name carries a token no reader knows: the name stays (with a warning that names
  // it), the cells, the other names and the formula that uses the bad name read, and the workbook
  // writes again.
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.SetVersion(wb::xvExcel97);
  xls.Add();
  xls.GetItem(0)->SetAsFloat(0, 0, 4);
  xls.GetItem(1)->SetAsString(0, 1, u"kept");
  wb::TXc12DefinedNames& names = *xls.GetManager()->Workbook->DefinedNames;
  names.Add(u"Total", -1)->SetDefinition(u"Sheet1!$A$1:$A$3");
  names.Add(u"Rate", -1)->SetDefinition(u"Sheet1!$A$1");
  names.Add(u"Twice", -1)->SetDefinition(u"Sheet1!$A$1*2");
  dynamic_cast<wb::TXLSNames&>(names).CompileAll();
  xls.GetItem(0)->SetAsFormula(1, 0, u"=Rate*2");
  xls.GetItem(0)->SetAsFormula(2, 0, u"=Twice+1");
  xls.GetItem(1)->SetAsFormula(1, 0, u"=SUM(Total)+1");
  xls.GetFormulaHandler()->Calculate();
  EXPECT_DOUBLE_EQ(FormulaNumber(xls.GetItem(0), 2, 0), 9);
  wb::TMemoryStream stream;
  xls.SaveToStream(stream);

  // The name's text (in 16-bit characters, after its option byte) is followed by its first token, an
  // area.
  std::vector<std::uint8_t> bytes = stream.Bytes();
  bytes.resize(static_cast<std::size_t>(stream.GetSize()));
  const std::uint8_t total[] = {0x01, 'T', 0, 'o', 0, 't', 0, 'a', 0, 'l', 0, 0x3B};
  auto at = std::search(bytes.begin(), bytes.end(), std::begin(total), std::end(total));
  ASSERT_NE(at, bytes.end());
  ASSERT_EQ(std::search(at + 1, bytes.end(), std::begin(total), std::end(total)), bytes.end());
  at[sizeof total - 1] = 0xFF;

  wb::TMemoryStream patched{bytes};
  wb::TXLSSpreadsheet5 back{LegacyNeighbours()};
  back.GetErrors()->SetSaveToList(true);
  ASSERT_NO_THROW(back.LoadBIFFFromStream(patched));
  ASSERT_EQ(back.GetCount(), 2);
  std::u16string text;
  EXPECT_TRUE(back.GetItem(1)->GetCells()->GetAsText(0, 1, text));
  EXPECT_EQ(text, u"kept");
  const auto& messages = back.GetErrors()->Messages();
  auto warned = std::find_if(messages.begin(), messages.end(), [](const wb::TXLSErrorMessage& m) {
    return m.Code == 4034 && m.Text.find(u"Total") != std::u16string::npos;
  });
  EXPECT_NE(warned, messages.end());
  wb::TXc12DefinedNames& read = *back.GetManager()->Workbook->DefinedNames;
  EXPECT_GE(read.Find(u"Total", -1), 0);
  ASSERT_GE(read.Find(u"Rate", -1), 0);
  back.GetItem(0)->SetAsFloat(0, 0, 5);
  back.GetFormulaHandler()->Calculate();
  EXPECT_DOUBLE_EQ(FormulaNumber(back.GetItem(0), 1, 0), 10);
  EXPECT_DOUBLE_EQ(FormulaNumber(back.GetItem(0), 2, 0), 11);
  EXPECT_EQ(CellFormula(back, 1, 1, 0), u"SUM(Total)+1");

  wb::TMemoryStream again;
  ASSERT_NO_THROW(back.SaveToStream(again));
  const std::uint8_t* written = again.Memory();
  const std::uint8_t* writtenEnd = written + again.GetSize();
  const std::uint8_t kept[] = {0x01, 'T', 0, 'o', 0, 't', 0, 'a', 0, 'l', 0, 0xFF};
  EXPECT_NE(std::search(written, writtenEnd, std::begin(kept), std::end(kept)), writtenEnd)
      << "the name's tokens are written back as they were read";
}

TEST(Component, UserFunctionsReachTheProgramsEvent) {
  // A function the engine does not know is handed to OnUserFunction with its name as written and
  // its arguments (last first); its result is the handler's. (The legacy compiler refuses such
  // names: a BIFF8 file calls them through add-in names.)
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  EXPECT_FALSE(xls.GetOnUserFunction());
  std::vector<std::u16string> names;
  xls.SetOnUserFunction([&](const std::u16string& Name, formula::TXLSUserFuncData& Data) {
    names.push_back(Name);
    ASSERT_EQ(Data.Args.size(), 2u);
    Data.Result.SetFloat(Data.Args[1].Number * 10 + Data.Args[0].Number);
  });
  EXPECT_TRUE(xls.GetOnUserFunction());
  xls.GetItem(0)->SetAsFloat(0, 0, 4);
  xls.GetItem(0)->SetAsFormula(1, 0, u"MyFunc(A1,3)+1");
  xls.GetFormulaHandler()->Calculate();
  EXPECT_DOUBLE_EQ(FormulaNumber(xls.GetItem(0), 1, 0), 44);
  EXPECT_EQ(names, std::vector<std::u16string>{u"MyFunc"});
  // Without a handler the name is unknown: #NAME?, as every spreadsheet application gives.
  xls.SetOnUserFunction(nullptr);
  EXPECT_FALSE(xls.GetOnUserFunction());
  xls.GetFormulaHandler()->Calculate();
  wb::TMMUCellRef ref;
  ASSERT_TRUE(xls.GetItem(0)->GetCells()->FindCell(1, 0, ref));
  EXPECT_EQ(wb::TXLSCellMMU::GetFormulaError(ref), wb::errName);
  // OnFunction is never raised: it reads unassigned whatever is set.
  xls.SetOnFunction([](wb::TObject*, const std::u16string&, const std::vector<formula::TXLSFormulaValue>&,
                       formula::TXLSFormulaValue&) {});
  EXPECT_FALSE(xls.GetOnFunction());
}

TEST(Component, SelectionAreasAreSelectedAreas) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  wb::TXLSSelectedAreas* s = xls.GetItem(0)->GetSelection();
  s->SetActiveCell(3, 5);
  ASSERT_EQ(s->Count(), 2);
  for (int i = 0; i < s->Count(); ++i) EXPECT_NE(dynamic_cast<wb::TXLSSelectedArea*>(s->GetItem(i)), nullptr);
  EXPECT_EQ(s->GetItem(1)->GetCol1(), 3);
  EXPECT_EQ(s->GetItem(1)->GetRow2(), 5);
  EXPECT_EQ(s->ActiveCol, 3);
  EXPECT_EQ(s->ActiveRow, 5);
}

TEST(LegacyComponent, NotesOfAReadFileAreTheSheetsComments) {
  // Perl's file (notes on two sheets) and the same saved again by LibreOffice: each note is a
  // comment of its sheet, with cell, text and author.
  struct Note {
    int Sheet, Col, Row;
    const char16_t* Text;
  };
  const Note notes[] = {
      {0, 1, 1, u"Checked by QA"}, {0, 2, 4, u"Second note, always shown"}, {1, 0, 0, u"First value"}};
  for (const char* name : {"perl_notes_chart.xls", "lo_notes_chart.xls"}) {
    SCOPED_TRACE(name);
    wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
    xls.LoadFromFile(core::u16(std::string(THC_DRAWING_FIXTURES) + "/" + name));
    ASSERT_GE(xls.GetCount(), 2);
    EXPECT_EQ(xls.GetItem(0)->GetComments()->GetCount(), 2);
    EXPECT_EQ(xls.GetItem(1)->GetComments()->GetCount(), 1);
    for (const Note& n : notes) {
      wb::TXLSComments* c = xls.GetItem(n.Sheet)->GetComments();
      const int i = c->Find(n.Col, n.Row);
      ASSERT_GE(i, 0) << core::utf16_to_utf8(n.Text);
      EXPECT_EQ(c->GetItem(i)->GetText(), n.Text);
    }
  }
  // The author a note names is the comment's.
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.LoadFromFile(core::u16(std::string(THC_DRAWING_FIXTURES) + "/perl_notes_chart.xls"));
  wb::TXLSComments* c = xls.GetItem(0)->GetComments();
  const wb::TXc12Author* author = c->GetItem(c->Find(1, 1))->GetData()->Author;
  ASSERT_NE(author, nullptr);
  EXPECT_EQ(author->Name, u"Inspector");
  // A sheet past the workbook's has no notes.
  auto* legacy = dynamic_cast<TLegacyDocument*>(xls.GetBIFF());
  ASSERT_NE(legacy, nullptr);
  EXPECT_EQ(legacy->SheetNotes(0).size(), 2u);
  EXPECT_TRUE(legacy->SheetNotes(xls.GetCount()).empty());
  EXPECT_TRUE(legacy->SheetNotes(-1).empty());
}

TEST(LegacyComponent, CommentsChangedAfterAReadAreTheNotesSaved) {
  // A comment deleted, one changed and one added through the interface: the saved file's notes are
  // the comments, no more and no fewer.
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.LoadFromFile(core::u16(std::string(THC_DRAWING_FIXTURES) + "/perl_notes_chart.xls"));
  wb::TXLSComments* first = xls.GetItem(0)->GetComments();
  first->DeleteItem(first->Find(2, 4));
  first->GetItem(first->Find(1, 1))->SetText(u"Checked twice");
  xls.GetItem(1)->GetComments()->Add(3, 3, u"新的批注");
  wb::TMemoryStream stream;
  xls.SaveToStream(stream);
  stream.Seek(0, wb::TSeekOrigin::soBeginning);
  wb::TXLSSpreadsheet5 back{LegacyNeighbours()};
  back.LoadBIFFFromStream(stream);
  auto notes = [&](int Sheet) {
    std::vector<std::string> out;
    wb::TXLSComments* c = back.GetItem(Sheet)->GetComments();
    for (int i = 0; i < c->GetCount(); ++i)
      out.push_back(std::to_string(c->GetItem(i)->GetCol()) + "," + std::to_string(c->GetItem(i)->GetRow()) + " " +
                    core::utf16_to_utf8(c->GetItem(i)->GetText()));
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(notes(0), (std::vector<std::string>{"1,1 Checked twice"}));
  EXPECT_EQ(notes(1), (std::vector<std::string>{"0,0 First value", "3,3 新的批注"}));
  const wb::TXc12Author* author = back.GetItem(0)->GetComments()->GetItem(0)->GetData()->Author;
  ASSERT_NE(author, nullptr);
  EXPECT_EQ(author->Name, u"Inspector");
  // Each comment is one note object of the file: a note kept from the read is not made again.
  auto* again = dynamic_cast<TLegacyDocument*>(back.GetBIFF());
  ASSERT_NE(again, nullptr);
  const auto noteObjects = [&](int Sheet) {
    int n = 0;
    TEscherDrawing& d = again->Document().GetSheet(Sheet)->Drawing();
    for (int i = 0; i < d.GetShapeCount(); ++i)
      n += dynamic_cast<TShapeOutsideMsoNote*>(d.GetShape(i).Outside.get()) != nullptr;
    return n;
  };
  EXPECT_EQ(noteObjects(0), 1);
  EXPECT_EQ(noteObjects(1), 2);
}

TEST(LegacyComponent, ASaveOnAFullDiskKeepsTheOldFile) {
  // The save fails naming the file and the system's reason; the .xls saved before keeps every byte
  // and no temporary file stays beside it.
  REQUIRE_SMALL_DISK();
  core::testing::SmallDisk disk(64 * 1024);
  const std::string file = disk.file("report.xls");
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.SetVersion(wb::xvExcel97);
  xls.GetItem(0)->SetAsFloat(0, 0, 1);
  xls.SaveToFile(core::u16(file));
  std::ifstream in(file, std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(good.empty());
  std::uint32_t seed = 7;
  for (int r = 0; r < 600; ++r) {
    std::u16string text;
    for (int k = 0; k < 120; ++k) {
      seed = seed * 1103515245u + 12345u;
      text += static_cast<char16_t>(u'a' + (seed >> 16) % 26);
    }
    xls.GetItem(0)->SetAsString(1, r, text);
  }
  try {
    xls.SaveToFile(core::u16(file));
    ADD_FAILURE() << "the save reported success";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("\"" + file + "\". No space left on device"), std::string::npos) << e.what();
  }
  std::ifstream again(file, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), good);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path()), std::filesystem::directory_iterator()), 1);
}

TEST(LegacyComponent, RowsPastTheFormatFailTheSaveAndLeaveNoFile) {
  // 65,537 rows do not fit a legacy sheet: the save fails naming sheet and row, and neither the
  // file nor a temporary one is left behind.
  const core::testing::TempDir scratch("thc_legacy_rows");
  const std::filesystem::path file = scratch.path() / "rows.xls";
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.SetVersion(wb::xvExcel97);
  xls.GetItem(0)->SetName(u"记录");
  for (int r = 0; r < 65537; ++r) xls.GetItem(0)->SetAsFloat(0, r, r);
  try {
    xls.SaveToFile(core::u16(file.string()));
    ADD_FAILURE() << "the save reported success";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cell A65537 (row 65537) of sheet \"记录\" is past the last row (65536) of the file format");
  }
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
  // Without the last row the same workbook is saved.
  xls.GetItem(0)->GetCells()->DeleteCell(0, 65536);
  xls.SaveToFile(core::u16(file.string()));
  wb::TXLSSpreadsheet5 back{LegacyNeighbours()};
  back.LoadFromFile(core::u16(file.string()));
  wb::TMMUCellRef ref;
  EXPECT_TRUE(back.GetItem(0)->GetCells()->FindCell(0, 65535, ref));
  // A note past the last row is refused the same way, and the file saved before stays as it was.
  const auto saved = std::filesystem::file_size(file);
  xls.GetItem(0)->GetComments()->Add(1, 70000, u"too far");
  try {
    xls.SaveToFile(core::u16(file.string()));
    ADD_FAILURE() << "the save reported success";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "The note of row 70001, column 2 of sheet \"记录\" is past the last row or column of the file format");
  }
  EXPECT_EQ(std::filesystem::file_size(file), saved);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), std::filesystem::directory_iterator()),
            1);
}

TEST(LegacyComponent, UnreadableBytesRaiseAndTheComponentGoesOn) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.SetVersion(wb::xvExcel97);
  const std::string junk = "this is no compound file, nor a workbook stream";
  wb::TPointerMemoryStream bad(junk.data(), static_cast<std::int64_t>(junk.size()));
  EXPECT_ANY_THROW(xls.LoadBIFFFromStream(bad));
  // A template switch afterwards gives a clean workbook again.
  xls.SetVersion(wb::xvExcel2007);
  xls.SetVersion(wb::xvExcel97);
  ASSERT_EQ(xls.GetCount(), 1);
  xls.GetItem(0)->SetAsFloat(0, 0, 4);
  xls.GetItem(0)->SetAsFormula(1, 0, u"=A1*A1");
  xls.GetFormulaHandler()->Calculate();
  EXPECT_DOUBLE_EQ(FormulaNumber(xls.GetItem(0), 1, 0), 16);
}

TEST(LegacyComponent, WithoutALegacyRoadTheSwitchFailsClearly) {
  wb::TXLSSpreadsheetNeighbours none;
  wb::TXLSSpreadsheet5 xls{none};
  EXPECT_THROW(xls.SetVersion(wb::xvExcel97), wb::Exception);
  EXPECT_EQ(xls.GetVersion(), wb::xvExcel2007);
}

std::uint32_t Crc(const std::vector<std::uint8_t>& Data) {
  return static_cast<std::uint32_t>(crc32(0, Data.data(), static_cast<uInt>(Data.size())));
}

TEST(LegacyComponent, PicturesOfAReadFileComeWithBytesAndCells) {
  // Each picture frame of a sheet drawing, in order: its store position, type, the store's bytes
  // (CRC-32 of the picture as the writer embedded it) and the client anchor as cells and fractions.
  struct Picture {
    int Sheet, Id;
    std::size_t Size;
    std::uint32_t Crc;
    int Col1, Row1, Col2, Row2;
    double Dx2, Dy2;  // 1/1024 of a column, 1/256 of a row
  };
  struct Case {
    std::string File;
    std::vector<Picture> Pictures;
  };
  const std::string xlsx = THC_XLSX_FIXTURES, drawings = THC_DRAWING_FIXTURES;
  const Case cases[] = {
      {xlsx + "/parts.libreoffice.xls",
       {{0, 1, 78, 0xcfbd8a47, 4, 19, 4, 19, 204, 153}, {0, 2, 80, 0x58f9b9fe, 7, 19, 7, 19, 204, 153}}},
      {drawings + "/perl_notes_chart.xls", {{0, 1, 6263, 0x0ef73d1b, 4, 1, 5, 8, 896, 15}}},
      {drawings + "/lo_notes_chart.xls", {{0, 1, 6263, 0x0ef73d1b, 4, 1, 5, 8, 896, 14}}},
      // The picture is on the second sheet, after a chart sheet in the file.
      {drawings + "/perl_chart_sheets.xls", {{1, 1, 6263, 0x0ef73d1b, 3, 1, 4, 8, 896, 15}}},
      {std::string(THC_BIFF_TEST_FIXTURES) + "/Test97.xls", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
    xls.LoadFromFile(core::u16(c.File));
    auto* legacy = dynamic_cast<TLegacyDocument*>(xls.GetBIFF());
    ASSERT_NE(legacy, nullptr);
    std::vector<Picture> want = c.Pictures;
    for (int s = 0; s < xls.GetCount(); ++s) {
      const std::vector<wb::IXLSLegacyDocument::TPicture> got = legacy->SheetPictures(s);
      std::vector<Picture> expected;
      for (const Picture& p : want)
        if (p.Sheet == s) expected.push_back(p);
      ASSERT_EQ(got.size(), expected.size()) << "sheet " << s;
      for (std::size_t i = 0; i < got.size(); ++i) {
        const Picture& e = expected[i];
        const wb::IXLSLegacyDocument::TPicture& g = got[i];
        EXPECT_EQ(g.Id, e.Id);
        EXPECT_EQ(g.Type, msoblipPNG);
        EXPECT_EQ(g.Data.size(), e.Size);
        EXPECT_EQ(Crc(g.Data), e.Crc);
        EXPECT_EQ(g.Anchor.Col1, e.Col1);
        EXPECT_EQ(g.Anchor.Row1, e.Row1);
        EXPECT_EQ(g.Anchor.Col2, e.Col2);
        EXPECT_EQ(g.Anchor.Row2, e.Row2);
        EXPECT_DOUBLE_EQ(g.Anchor.Col1Offset, 0);
        EXPECT_DOUBLE_EQ(g.Anchor.Row1Offset, 0);
        EXPECT_DOUBLE_EQ(g.Anchor.Col2Offset, e.Dx2 / 1024);
        EXPECT_DOUBLE_EQ(g.Anchor.Row2Offset, e.Dy2 / 256);
      }
    }
    EXPECT_TRUE(legacy->SheetPictures(xls.GetCount()).empty());
    EXPECT_TRUE(legacy->SheetPictures(-1).empty());
  }
}

TEST(LegacyComponent, SavedAgainAsXlsEachPictureIsWrittenOnce) {
  // The component's copy of the pictures stays out of the legacy file: read back, the file has
  // the same frames and the store holds each picture once.
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.LoadFromFile(core::u16(std::string(THC_XLSX_FIXTURES) + "/parts.libreoffice.xls"));
  auto* legacy = dynamic_cast<TLegacyDocument*>(xls.GetBIFF());
  ASSERT_NE(legacy, nullptr);
  const auto before = legacy->SheetPictures(0);
  ASSERT_EQ(before.size(), 2u);
  wb::TMemoryStream stream;
  xls.SaveToStream(stream);
  stream.Seek(0, wb::TSeekOrigin::soBeginning);
  wb::TXLSSpreadsheet5 back{LegacyNeighbours()};
  back.LoadBIFFFromStream(stream);
  auto* again = dynamic_cast<TLegacyDocument*>(back.GetBIFF());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Document().EscherGroup().Count(), 2);
  const auto after = again->SheetPictures(0);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].Id, before[i].Id);
    EXPECT_EQ(after[i].Data, before[i].Data);
    EXPECT_EQ(after[i].Anchor.Col2, before[i].Anchor.Col2);
    EXPECT_DOUBLE_EQ(after[i].Anchor.Col2Offset, before[i].Anchor.Col2Offset);
  }
}

TEST(LegacyComponent, PictureFramesGiveStoreBytesAndFractionOffsets) {
  // Frames made in the document: a bitmap (the store keeps it without its file header), a frame
  // that shows nothing and one whose reference points past the store.
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.SetVersion(wb::xvExcel97);
  auto* legacy = dynamic_cast<TLegacyDocument*>(xls.GetBIFF());
  ASSERT_NE(legacy, nullptr);
  core::Bytes bmp(54 + 16, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[14] = 40;
  for (std::size_t i = 54; i < bmp.size(); ++i) bmp[i] = static_cast<std::uint8_t>(i);
  legacy->Document().EscherGroup().AddPicture().LoadFromStream(bmp, "dot.bmp", msoblipDIB);
  TEscherDrawing& drawing = legacy->Document().GetSheet(0)->Drawing();
  struct Frame {
    std::uint32_t Pib;
    int Id, Type;
  };
  const Frame frames[] = {{1, 1, msoblipDIB}, {0, 0, 0}, {7, 0, 0}};
  for (const Frame& f : frames) {
    TShapeClientAnchor& s = drawing.AddPicture();
    s.Properties.SetValue(260, f.Pib);
    s.Anchor = {0, 2, 512, 3, 64, 5, 1023, 9, 256};
  }
  const auto got = legacy->SheetPictures(0);
  ASSERT_EQ(got.size(), std::size(frames));
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].Id, frames[i].Id);
    EXPECT_EQ(got[i].Type, frames[i].Type);
    EXPECT_EQ(got[i].Data.empty(), frames[i].Id == 0);
    EXPECT_EQ(got[i].Anchor.Col1, 2);
    EXPECT_EQ(got[i].Anchor.Row1, 3);
    EXPECT_EQ(got[i].Anchor.Col2, 5);
    EXPECT_EQ(got[i].Anchor.Row2, 9);
    EXPECT_DOUBLE_EQ(got[i].Anchor.Col1Offset, 0.5);
    EXPECT_DOUBLE_EQ(got[i].Anchor.Row1Offset, 0.25);
    EXPECT_DOUBLE_EQ(got[i].Anchor.Col2Offset, 1023.0 / 1024);
    EXPECT_DOUBLE_EQ(got[i].Anchor.Row2Offset, 1.0);
  }
  // The bitmap comes back as a file, header and all.
  EXPECT_EQ(got[0].Data.size(), bmp.size());
  EXPECT_TRUE(std::equal(bmp.begin() + 54, bmp.end(), got[0].Data.begin() + 54));
  EXPECT_EQ(got[0].Data[0], 'B');
}

TEST(LegacyComponent, WhatAnXlsxSaveLeavesOutIsNamedBySheet) {
  // An embedded chart is named by its object and cells; chart sheets are named each; a workbook with
  // neither loses nothing.
  struct Case {
    std::string File;
    std::vector<std::u16string> LeftOut;
  };
  const std::string drawings = THC_DRAWING_FIXTURES;
  const Case cases[] = {
      {drawings + "/lo_notes_chart.xls", {u"the chart of object 2 of sheet \"Chart data\" over C2:K20"}},
      {drawings + "/perl_chart_sheets.xls",
       {u"chart sheet \"Columns\"", u"chart sheet \"Lines\"", u"chart sheet \"Pie\""}},
      {std::string(THC_BIFF_TEST_FIXTURES) + "/Test97.xls", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
    xls.LoadFromFile(core::u16(c.File));
    ASSERT_NE(xls.GetBIFF(), nullptr);
    EXPECT_EQ(xls.GetBIFF()->LeftOutOfXlsx(), c.LeftOut);
  }
}

// Drawing objects in the older OBJ form (a count of objects first, no drawing records around them),
// as BIFF5 writes them and some producers put them in a BIFF8 stream, are kept as records by an .xls
// save and have no form in the package: each is named by its kind, object and cells, where an .xlsx
// save lost them without a word (882 lines of one sheet). An OBJ of the drawing form is not one of them.
TEST(LegacyComponent, AnXlsxSaveNamesTheObjectsOfTheOlderFormItLeavesOut) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  TLegacyDocument* legacy = LegacyBookOfOneSheet(xls);
  ASSERT_NE(legacy, nullptr);
  const auto older = [](int Kind, int Id, int Col1, int Row1, int Col2, int Row2, int DyTop = 0, int DyBottom = 0) {
    std::vector<std::uint8_t> body(42, 0);
    const int fields[] = {1, 0, Kind, Id, 0x0402, Col1, 0, Row1, DyTop, Col2, 0x0400, Row2, DyBottom};
    for (std::size_t i = 0, at = 0; i < std::size(fields); ++i, at += 2) {
      body[at] = static_cast<std::uint8_t>(fields[i]);
      body[at + 1] = static_cast<std::uint8_t>(fields[i] >> 8);
    }
    return body;
  };
  // ftCmo of a line (object 9), as a drawing's OBJ begins.
  std::vector<std::uint8_t> drawn = {0x15, 0, 0x12, 0, 1, 0, 9, 0};
  drawn.resize(26, 0);
  TRecordStorageSheet& records = legacy->Document().GetSheet(0)->Records();
  // Lines along the bottom of row 22 (dy at the row's end, 1024 as one producer writes it, or 256) begin in
  // row 23; one a row's height down from the top of row 22 ends there.
  for (const auto& body : {older(1, 1, 2, 8, 24, 8), older(12, 7, 1, 1, 1, 1), older(40, 3, 0, 0, 3, 2),
                           older(21, 4, 0, 0, 0, 0), older(1, 57, 2, 21, 7, 21, 1024, 1024),
                           older(1, 58, 2, 21, 2, 21, 256, 256), older(1, 59, 2, 21, 2, 21, 0, 1024),
                           older(1, 60, 2, 21, 7, 21, 255, 255), drawn, std::vector<std::uint8_t>(20, 0)})
    records.Add(MakeIdLen(0x005D, static_cast<std::uint16_t>(body.size())), body.data());
  EXPECT_EQ(legacy->LeftOutOfXlsx(),
            (std::vector<std::u16string>{
                u"the line of object 1 of sheet \"Sheet1\" over C9:Y9, which an .xls save keeps",
                u"the option button of object 7 of sheet \"Sheet1\" over B2, which an .xls save keeps",
                u"the drawn object of object 3 of sheet \"Sheet1\" over A1:D3, which an .xls save keeps",
                u"the drawn object of object 4 of sheet \"Sheet1\" over A1, which an .xls save keeps",
                u"the line of object 57 of sheet \"Sheet1\" over C23:H23, which an .xls save keeps",
                u"the line of object 58 of sheet \"Sheet1\" over C23, which an .xls save keeps",
                u"the line of object 59 of sheet \"Sheet1\" over C22, which an .xls save keeps",
                u"the line of object 60 of sheet \"Sheet1\" over C22:H22, which an .xls save keeps"}));
}

// A dialog sheet's frame (an OBJ of kind 15, with its title as text) is read as a text object, and the
// .xlsx save named it a text box where peers hold it among the dialog's controls: it is named a dialog
// frame. A text box stays one.
TEST(LegacyComponent, AnXlsxSaveNamesADialogFrameAsSuch) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  TLegacyDocument* legacy = LegacyBookOfOneSheet(xls);
  ASSERT_NE(legacy, nullptr);
  TEscherDrawing& drawing = legacy->Document().GetSheet(0)->Drawing();
  drawing.AddTextBox();
  TShapeClientAnchor& frame = drawing.AddTextBox();
  const int cmo = frame.IndexOfObjRecord(ftCmo);
  ASSERT_GE(cmo, 0);
  frame.ObjRecords.Items(cmo)->Body[0] = 15;  // ot: a dialog
  frame.ObjRecords.Items(cmo)->Body[1] = 0;
  const std::vector<std::u16string> left = legacy->LeftOutOfXlsx();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].rfind(u"the text box of object ", 0), 0u) << core::utf16_to_utf8(left[0]);
  EXPECT_EQ(left[1].rfind(u"the dialog frame of object " + core::u16(std::to_string(frame.ObjId())) +
                              u" of sheet \"Sheet1\" over B2:D6 (",
                          0),
            0u)
      << core::utf16_to_utf8(left[1]);
}

// A picture that shows a document of another program (its OBJ names the object, ftPictFmla) is all the
// package's drawing takes of the object: the .xlsx save names the object as left out, over its cells,
// where it wrote the picture without a word. A plain picture is no such object.
TEST(LegacyComponent, AnXlsxSaveNamesTheEmbeddedObjectsItKeepsAsPictures) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  TLegacyDocument* legacy = LegacyBookOfOneSheet(xls);
  ASSERT_NE(legacy, nullptr);
  TEscherDrawing& drawing = legacy->Document().GetSheet(0)->Drawing();
  drawing.AddPicture();
  TShapeClientAnchor& object = drawing.AddPicture();
  const std::uint8_t formula[] = {0x05, 0x00, 0x00, 0x00, 0x00, 0x00};
  object.ObjRecords.Add(MakeIdLen(ftPictFmla, sizeof formula), formula);
  EXPECT_EQ(legacy->LeftOutOfXlsx(),
            (std::vector<std::u16string>{u"the embedded or linked object of object " +
                                         core::u16(std::to_string(object.ObjId())) +
                                         u" of sheet \"Sheet1\" over B2:D8 (keeping the picture it shows), which an "
                                         u".xls save keeps"}));
}

// The objects in the older OBJ form of a BIFF5 file (a picture with its IMDATA) have no BIFF8 form: the
// .xls save, which writes such a workbook as BIFF8, left them out without a word while an .xlsx save said
// an .xls save kept them. The .xls save names each, and the .xlsx save's list claims no keeping; one
// among the workbook globals, which no sheet holds, is named as theirs by both.
TEST(LegacyComponent, AnXlsSaveOfABiff5WorkbookNamesTheObjectsOfTheOlderFormItLeavesOut) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  TLegacyDocument* legacy = LegacyBookOfOneSheet(xls);
  ASSERT_NE(legacy, nullptr);
  legacy->Document().VersionRead = 5;
  // A picture (kind 8), object 35, over A1:A2.
  std::vector<std::uint8_t> body(42, 0);
  const int fields[] = {1, 0, 8, 35, 0x0402, 0, 0, 0, 0, 0, 0x0400, 1, 0};
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    body[2 * i] = static_cast<std::uint8_t>(fields[i]);
    body[2 * i + 1] = static_cast<std::uint8_t>(fields[i] >> 8);
  }
  legacy->Document().GetSheet(0)->Records().Add(MakeIdLen(0x005D, static_cast<std::uint16_t>(body.size())),
                                                body.data());
  // A button (kind 7), object 513, over C3, among the globals before their EOF.
  body[4] = 7;
  body[6] = 0x01;
  body[7] = 0x02;
  body[10] = body[14] = body[18] = body[22] = 2;
  TRecordStorageGlobals& globals = legacy->Document().Globals();
  const int eof = globals.IndexOf(BIFFRECID_EOF);
  ASSERT_GE(eof, 0);
  globals.Insert(eof, MakeIdLen(0x005D, static_cast<std::uint16_t>(body.size())), body.data());
  EXPECT_EQ(legacy->LeftOutOfXlsx(),
            (std::vector<std::u16string>{u"the picture of object 35 of sheet \"Sheet1\" over A1:A2",
                                         u"the button of object 513 of the workbook globals over C3"}));
  xls.GetErrors()->SetSaveToList(true);
  wb::TMemoryStream stream;
  xls.SaveToStream(stream);
  std::vector<std::u16string> warnings;
  for (const wb::TXLSErrorMessage& m : xls.GetErrors()->Messages()) warnings.push_back(m.Text);
  EXPECT_EQ(warnings, (std::vector<std::u16string>{u"W2002: The .xls save leaves out the button of object 513 of the "
                                                   u"workbook globals over C3: it was read from a BIFF5 file, whose "
                                                   u"objects a BIFF8 file does not hold",
                                                   u"W2002: The .xls save leaves out the picture of object 35 of sheet "
                                                   u"\"Sheet1\" over A1:A2: it was read from a BIFF5 file, whose "
                                                   u"objects a BIFF8 file does not hold"}));
}

// A name without a definition (an .xls NAME may hold none) has no form in an .xlsx package: the save
// names it as left out and leaves it out, and afterwards it is the workbook's again, kept by an .xls
// save in its place among the names.
TEST(LegacyComponent, ANameWithoutADefinitionIsLeftOutOfAnXlsxSaveOnly) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.SetVersion(wb::xvExcel97);
  wb::TXc12DefinedNames& names = *xls.GetManager()->Workbook->DefinedNames;
  names.Add(u"correlation", -1);
  names.Add(u"Total", -1)->SetDefinition(u"Sheet1!$A$1");
  ASSERT_NE(xls.GetBIFF(), nullptr);
  EXPECT_EQ(xls.GetBIFF()->LeftOutOfXlsx(),
            std::vector<std::u16string>{u"the name \"correlation\", which has no definition"});
  xls.GetBIFF()->BeginXlsxSave();
  EXPECT_TRUE(names.GetItems(0)->Deleted);
  EXPECT_FALSE(names.GetItems(1)->Deleted);
  xls.GetBIFF()->EndXlsxSave();
  EXPECT_FALSE(names.GetItems(0)->Deleted);

  wb::TMemoryStream stream;
  xls.SaveToStream(stream);
  stream.Seek(0, wb::TSeekOrigin::soBeginning);
  wb::TXLSSpreadsheet5 back{LegacyNeighbours()};
  back.LoadBIFFFromStream(stream);
  const wb::TXc12DefinedNames& read = *back.GetManager()->Workbook->DefinedNames;
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read.GetItems(0)->Name, u"correlation");
  EXPECT_FALSE(read.GetItems(0)->Deleted);
  EXPECT_EQ(read.GetItems(1)->Name, u"Total");
}

// While an .xlsx save runs, formulas read from an .xls decode as .xlsx files have them: a deleted
// reference on a sheet is "#REF!" (LibreOffice takes "Sheet1!#REF!" for a name it does not know),
// and a function the .xls calls through the hidden name "_xlfn.COUNTIFS" is COUNTIFS, native to
// .xlsx, as are ISO.CEILING and the .INTL workday functions (bare in the format's own program's
// .xlsx files), where a later function keeps its prefix. Before and after the save the texts are the
// .xls's, which show a function the engine has without the prefix, as it is typed.
TEST(LegacyComponent, AnXlsxSaveDecodesFormulasAsXlsxFilesHaveThem) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.SetVersion(wb::xvExcel97);
  if (xls.GetCount() == 0) xls.Add();
  wb::TXc12DefinedNames& names = *xls.GetManager()->Workbook->DefinedNames;
  for (const char16_t* name : {u"_xlfn.COUNTIFS", u"_xlfn.STDEV.S", u"_xlfn.NOSUCH"})
    names.Add(name, -1)->Function = true;
  names.Add(u"_xlfn.PLAIN", -1);  // no function's name
  for (const char16_t* name : {u"_xlfn.NETWORKDAYS.INTL", u"_xlfn.ISO.CEILING", u"_xlfn.WORKDAY.INTL"})
    names.Add(name, -1)->Function = true;
  auto* legacy = dynamic_cast<TLegacyDocument*>(xls.GetBIFF());
  ASSERT_NE(legacy, nullptr);
  const int sheet = legacy->Document().ExternalNames().GetInternalSheetRef(0, xls.GetCount());
  const auto lo = [](int V) { return static_cast<std::uint8_t>(V & 0xFF); };
  const auto hi = [](int V) { return static_cast<std::uint8_t>(V >> 8); };
  struct Case {
    std::vector<std::uint8_t> ptgs;
    std::u16string xls, xlsx;
  } cases[] = {
      // ptgRef3d A1 keeps its sheet; ptgRefErr3d, then the same as an area.
      {{0x3A, lo(sheet), hi(sheet), 0, 0, 0, 0}, u"Sheet1!$A$1", u"Sheet1!$A$1"},
      {{0x3C, lo(sheet), hi(sheet), 0, 0, 0, 0}, u"Sheet1!#REF!", u"#REF!"},
      {{0x3D, lo(sheet), hi(sheet), 0, 0, 0, 0, 0, 0, 0, 0}, u"Sheet1!#REF!", u"#REF!"},
      // ptgName of name 1 or 2, ptgInt 1, ptgFuncVar 255 (a call of the name) with two operands.
      {{0x23, 1, 0, 0, 0, 0x1E, 1, 0, 0x42, 2, 0xFF, 0}, u"COUNTIFS(1)", u"COUNTIFS(1)"},
      {{0x23, 2, 0, 0, 0, 0x1E, 1, 0, 0x42, 2, 0xFF, 0}, u"STDEV.S(1)", u"_xlfn.STDEV.S(1)"},
      {{0x23, 3, 0, 0, 0, 0x1E, 1, 0, 0x42, 2, 0xFF, 0}, u"_xlfn.NOSUCH(1)", u"_xlfn.NOSUCH(1)"},
      {{0x23, 4, 0, 0, 0, 0x1E, 1, 0, 0x42, 2, 0xFF, 0}, u"_xlfn.PLAIN(1)", u"_xlfn.PLAIN(1)"},
      {{0x23, 5, 0, 0, 0, 0x1E, 1, 0, 0x42, 2, 0xFF, 0}, u"NETWORKDAYS.INTL(1)", u"NETWORKDAYS.INTL(1)"},
      {{0x23, 6, 0, 0, 0, 0x1E, 1, 0, 0x42, 2, 0xFF, 0}, u"ISO.CEILING(1)", u"ISO.CEILING(1)"},
      {{0x23, 7, 0, 0, 0, 0x1E, 1, 0, 0x42, 2, 0xFF, 0}, u"WORKDAY.INTL(1)", u"WORKDAY.INTL(1)"},
  };
  const auto decoded = [&](const Case& C) {
    std::u16string text;
    legacy->Formulas().DecodeFormula(C.ptgs.data(), static_cast<int>(C.ptgs.size()), text);
    return text;
  };
  // A cell of a data table (ptgTbl naming E4) is a token the decoder does not know: its name is the
  // text shown, but an .xlsx save refuses it, and the writer keeps the cell's value without it.
  auto* handler = dynamic_cast<formula::TXLSFormulaHandler*>(xls.GetFormulaHandler());
  ASSERT_NE(handler, nullptr);
  const std::uint8_t table[] = {0xFF, 0x02, 3, 0, 4, 0};
  const auto table_text = [&] { return handler->DecodeFormula(nullptr, 0, table, sizeof table, true); };
  for (const Case& c : cases) EXPECT_EQ(decoded(c), c.xls);
  EXPECT_EQ(table_text(), u"Unknown ptg[02]");
  legacy->BeginXlsxSave();
  for (const Case& c : cases) EXPECT_EQ(decoded(c), c.xlsx);
  try {
    table_text();
    ADD_FAILURE() << "a data table's cell decoded for an .xlsx save";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Unknown ptg[02]: a cell of a data table");
  }
  legacy->EndXlsxSave();
  for (const Case& c : cases) EXPECT_EQ(decoded(c), c.xls);
  EXPECT_EQ(table_text(), u"Unknown ptg[02]");
}

// Names as an .xlsx save writes them. A name the .xls grid allows that is a cell of the .xlsx grid
// ("On2", column ON) goes to the package with a "_" in front, more while that is taken (by a name of
// its sheet or of the workbook), and so does one holding characters a name of the package may not hold
// (a blank, which files of other producers hold), each made "_"; the formulas calling them follow; a
// name of another sheet called through the workbook's own entry of sheets 0xFFFE keeps its sheet
// ("Defines!Local" on sheet Uses), on both roads. After the save the names are the .xls's again.
TEST(LegacyComponent, AnXlsxSaveNamesNamesAsThePackageReadsThem) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  xls.SetVersion(wb::xvExcel97);
  while (xls.GetCount() < 2) xls.Add();
  xls.GetManager()->Worksheets->GetItem(0)->Name = u"Uses";
  xls.GetManager()->Worksheets->GetItem(1)->Name = u"Defines";
  wb::TXc12DefinedNames& names = *xls.GetManager()->Workbook->DefinedNames;
  names.Add(u"On2", -1)->SetDefinition(u"Uses!$A$1");               // 1
  names.Add(u"_xfd9", -1)->SetDefinition(u"Uses!$A$2");             // 2: taken by the rename of 3
  names.Add(u"xfd9", -1)->SetDefinition(u"Uses!$A$3");              // 3
  names.Add(u"A70000", -1)->SetDefinition(u"Uses!$A$4");            // 4: past the .xls rows only
  names.Add(u"XFE1", -1)->SetDefinition(u"Uses!$A$5");              // 5: past the .xlsx columns too
  names.Add(u"Local", 1)->SetDefinition(u"Defines!$A$1");           // 6
  names.Add(u"Total", -1)->SetDefinition(u"Defines!$B$2");          // 7
  names.Add(u"Print_Titles_3 1", -1)->SetDefinition(u"Uses!$A$6");  // 8
  names.Add(u"two_words", -1)->SetDefinition(u"Uses!$A$7");         // 9: taken by the rename of 10
  names.Add(u"two words", -1)->SetDefinition(u"Uses!$A$8");         // 10
  names.Add(u"?rate-2", -1)->SetDefinition(u"Uses!$A$9");           // 11
  names.Add(u"\\x.y?", -1)->SetDefinition(u"Uses!$A$10");           // 12: a valid name as it is
  names.Add(u"x y", 0)->SetDefinition(u"Uses!$A$11");               // 13 to 15: one text on two sheets
  names.Add(u"x y", 1)->SetDefinition(u"Defines!$A$11");            // 14
  names.Add(u"x y", -1)->SetDefinition(u"Uses!$A$12");              // 15: and of the workbook
  names.Add(u"p_q", 0)->SetDefinition(u"Uses!$A$13");               // 16
  names.Add(u"p q", -1)->SetDefinition(u"Uses!$A$14");              // 17: 16 would hide it on Uses
  auto* legacy = dynamic_cast<TLegacyDocument*>(xls.GetBIFF());
  ASSERT_NE(legacy, nullptr);
  TExternalNames& ext = legacy->Document().ExternalNames();
  const int own = ext.GetInternalSheetRef(0, xls.GetCount());
  ext.ExtSheets.push_back({ext.ExtSheets[static_cast<std::size_t>(own)].SupBook, 0xFFFE, 0xFFFE});
  const auto entry = static_cast<std::uint8_t>(ext.ExtSheets.size() - 1);
  const auto name = [](std::uint8_t Index) { return std::vector<std::uint8_t>{0x23, Index, 0, 0, 0}; };
  const auto namex = [&](std::uint8_t Index) { return std::vector<std::uint8_t>{0x39, entry, 0, Index, 0, 0, 0}; };
  struct Case {
    std::vector<std::uint8_t> ptgs;
    std::u16string xls, xlsx;
  } cases[] = {
      {name(1), u"On2", u"_On2"},
      {name(2), u"_xfd9", u"_xfd9"},
      {name(3), u"xfd9", u"__xfd9"},
      {name(4), u"A70000", u"_A70000"},
      {name(5), u"XFE1", u"XFE1"},
      {name(7), u"Total", u"Total"},
      {namex(6), u"Defines!Local", u"Defines!Local"},
      {namex(7), u"Total", u"Total"},
      {name(8), u"Print_Titles_3 1", u"Print_Titles_3_1"},
      {name(10), u"two words", u"_two_words"},
      {name(11), u"?rate-2", u"_rate_2"},
      {name(12), u"\\x.y?", u"\\x.y?"},
      {name(15), u"x y", u"x_y"},
      {name(17), u"p q", u"_p_q"},
  };
  const auto decoded = [&](const Case& C) {
    std::u16string text;
    legacy->Formulas().DecodeFormula(C.ptgs.data(), static_cast<int>(C.ptgs.size()), text);
    return text;
  };
  const auto shown = [&] {
    std::vector<std::u16string> out;
    for (int i = 0; i < names.Count(); ++i) out.push_back(names.GetItems(i)->GetDisplayName());
    return out;
  };
  const std::vector<std::u16string> before = shown();
  for (const Case& c : cases) EXPECT_EQ(decoded(c), c.xls);
  legacy->BeginXlsxSave();
  for (const Case& c : cases) EXPECT_EQ(decoded(c), c.xlsx);
  EXPECT_EQ(shown(), (std::vector<std::u16string>{u"_On2", u"_xfd9", u"__xfd9", u"_A70000", u"XFE1", u"Local", u"Total",
                                                  u"Print_Titles_3_1", u"two_words", u"_two_words", u"_rate_2",
                                                  u"\\x.y?", u"x_y", u"x_y", u"x_y", u"p_q", u"_p_q"}));
  EXPECT_EQ(names.Find(u"_On2", 0), 0);
  legacy->EndXlsxSave();
  for (const Case& c : cases) EXPECT_EQ(decoded(c), c.xls);
  EXPECT_EQ(shown(), before);
  EXPECT_EQ(names.Find(u"On2", 0), 0);
}

// The names of a linked workbook go to its .xlsx link part with what they refer to, as the program
// writes it ("='CostSheet'!$A$2:$B$3") and with their sheet (counted in that book) where they are
// local (0 for its first sheet; a name of the whole book has none): without, the part names an area
// it says nothing of. The records are those of a workbook
// whose formulas look up [XRefCalcData.xls]COSTS; a definition that is no single cell or area of one
// sheet (two sheets, here) is left out.
TEST(LegacyComponent, AnXlsxSaveKeepsWhatTheNamesOfALinkedWorkbookReferTo) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  TLegacyDocument* legacy = LegacyBookOfOneSheet(xls);
  ASSERT_NE(legacy, nullptr);
  TExternalNames& ext = legacy->Document().ExternalNames();
  const auto bytes = [](const char* Hex) {
    std::vector<std::uint8_t> out;
    for (const char* p = Hex; p[0] && p[1]; p += 2)
      out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    return out;
  };
  const auto supbook = bytes(
      "0300110000015852656643616c63446174612e786c730b00004d61726b75705368656574090000436f737453686565740f00004d61"
      "726b7570546573745368656574");
  ext.AddSupBook(supbook.data(), static_cast<int>(supbook.size()));
  for (const char* name : {"0000000000000500434f5354530d003b010001000100020000000100",
                           "0000010000000b004d61726b75705f436f737409003a0000000000000100",
                           "0000030000000b004d61726b75705f436f737409003a0200020000000100",
                           "0000000000000b004d61726b75705f436f737409003a0100010004000100",
                           "0000000000000400547769630900"
                           "3a0000010000000100"}) {
    const auto body = bytes(name);
    ext.AddExternName(body.data(), static_cast<int>(body.size()));
  }
  // The formulas call each name through an EXTERNSHEET entry of that book (ptgNameX, name 1..4):
  // a name local to a sheet of it is called with its sheet, as the part has one name of that text
  // for the book and one for each of two sheets.
  const auto entry = static_cast<std::uint8_t>(ext.ExtSheets.size());
  const auto linked = static_cast<std::uint8_t>(ext.SupBooks.size() - 1);
  const std::uint8_t externsheet[] = {1, 0, linked, 0, 0xFE, 0xFF, 0xFE, 0xFF};
  ext.ReadExternSheet(externsheet, sizeof externsheet);
  const auto called = [&](std::uint8_t Name) {
    const std::vector<std::uint8_t> ptgs = {0x39, entry, 0, Name, 0, 0, 0};
    std::u16string text;
    legacy->Formulas().DecodeFormula(ptgs.data(), static_cast<int>(ptgs.size()), text);
    return text;
  };
  legacy->BeginXlsxSave();
  ASSERT_EQ(xls.GetManager()->XLinks->Count(), 1);
  const wb::TXc12XExternalBook& book = xls.GetManager()->XLinks->GetItem(0)->ExternalBook;
  std::vector<std::tuple<std::u16string, std::u16string, int>> names;
  for (const auto& n : book.DefinedNames) names.emplace_back(n->name, n->refersTo, n->sheetId);
  const std::vector<std::u16string> calls = {called(1), called(2), called(3), called(4)};
  legacy->EndXlsxSave();
  EXPECT_EQ(calls, (std::vector<std::u16string>{u"[1]!COSTS", u"[1]MarkupSheet!Markup_Cost",
                                                u"[1]MarkupTestSheet!Markup_Cost", u"[1]!Markup_Cost"}));
  EXPECT_EQ(names, (std::vector<std::tuple<std::u16string, std::u16string, int>>{
                       {u"COSTS", u"='CostSheet'!$A$2:$B$3", -1},
                       {u"Markup_Cost", u"='MarkupSheet'!$B$1", 0},
                       {u"Markup_Cost", u"='MarkupTestSheet'!$B$1", 2},
                       {u"Markup_Cost", u"='CostSheet'!$B$5", -1},
                       {u"Twic", u"", -1},
                   }));
}

// A deleted reference into a linked workbook keeps the link and its sheets in an .xlsx save, as the
// package writes it ("[1]CostSheet!#REF!"); an entry whose sheet is gone names it "#REF", as the
// save names it for the entry's other references. Written as "#REF!" alone, the save lost which
// workbook the name stood in, silently. One on a sheet of this workbook stays "#REF!", and before
// and after the save every text is the .xls's.
TEST(LegacyComponent, AnXlsxSaveKeepsTheWorkbookOfAReferenceDeletedInIt) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  TLegacyDocument* legacy = LegacyBookOfOneSheet(xls);
  ASSERT_NE(legacy, nullptr);
  TExternalNames& ext = legacy->Document().ExternalNames();
  const int own = ext.GetInternalSheetRef(0, xls.GetCount());
  // XRefCalcData.xls with its sheets MarkupSheet, CostSheet and MarkupTestSheet.
  const char* hex =
      "0300110000015852656643616c63446174612e786c730b00004d61726b75705368656574090000436f737453686565740f00004d61"
      "726b7570546573745368656574";
  std::vector<std::uint8_t> supbook;
  for (const char* p = hex; p[0] && p[1]; p += 2)
    supbook.push_back(static_cast<std::uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
  ext.AddSupBook(supbook.data(), static_cast<int>(supbook.size()));
  const auto linked = static_cast<std::uint8_t>(ext.SupBooks.size() - 1);
  const auto first = static_cast<std::uint8_t>(ext.ExtSheets.size());
  // Entries: CostSheet; a sheet gone (0xFFFF); MarkupSheet to MarkupTestSheet.
  const std::uint8_t externsheet[] = {3,    0,    linked, 0,    1,      0, 1, 0, linked, 0,
                                      0xFF, 0xFF, 0xFF,   0xFF, linked, 0, 0, 0, 2,      0};
  ext.ReadExternSheet(externsheet, sizeof externsheet);
  const auto ref = [](int Entry) {
    return std::vector<std::uint8_t>{
        0x3C, static_cast<std::uint8_t>(Entry), static_cast<std::uint8_t>(Entry >> 8), 0, 0, 0, 0};
  };
  const auto area = [](int Entry) {
    return std::vector<std::uint8_t>{
        0x3D, static_cast<std::uint8_t>(Entry), static_cast<std::uint8_t>(Entry >> 8), 0, 0, 0, 0, 0, 0, 0, 0};
  };
  const std::pair<std::vector<std::uint8_t>, std::u16string> cases[] = {
      {ref(first), u"[1]CostSheet!#REF!"},
      {area(first), u"[1]CostSheet!#REF!"},
      {ref(first + 1), u"'[1]#REF'!#REF!"},
      {area(first + 2), u"[1]MarkupSheet:MarkupTestSheet!#REF!"},
      {ref(own), u"#REF!"},
  };
  const auto decoded = [&](const std::vector<std::uint8_t>& Ptgs) {
    std::u16string text;
    legacy->Formulas().DecodeFormula(Ptgs.data(), static_cast<int>(Ptgs.size()), text);
    return text;
  };
  std::vector<std::u16string> before, during;
  for (const auto& c : cases) before.push_back(decoded(c.first));
  legacy->BeginXlsxSave();
  ASSERT_EQ(xls.GetManager()->XLinks->Count(), 1);
  for (const auto& c : cases) during.push_back(decoded(c.first));
  legacy->EndXlsxSave();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(during[i], cases[i].second) << i;
    EXPECT_EQ(decoded(cases[i].first), before[i]) << i;
  }
  EXPECT_EQ(before[4], u"Sheet1!#REF!");
}

// A linked workbook of which no sheet is cached is a link of an .xlsx save all the same: one whose
// names alone are called (a path, no sheets), and one named alone (a workbook never saved, without
// mark or separator), which read as a DDE topic. Without a link the package's formulas named a
// path, or a topic, no reader of it takes. A relative path is the target with forward slashes.
TEST(LegacyComponent, AnXlsxSaveLinksAWorkbookOfWhichNoSheetIsCached) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  TLegacyDocument* legacy = LegacyBookOfOneSheet(xls);
  ASSERT_NE(legacy, nullptr);
  TExternalNames& ext = legacy->Document().ExternalNames();
  const auto supbook = [&](const std::string& Encoded) {
    std::vector<std::uint8_t> body = {0, 0, static_cast<std::uint8_t>(Encoded.size()), 0, 0};
    body.insert(body.end(), Encoded.begin(), Encoded.end());
    ext.AddSupBook(body.data(), static_cast<int>(body.size()));
    return static_cast<std::uint8_t>(ext.SupBooks.size() - 1);
  };
  const std::uint8_t named = supbook(std::string("\x01\x01@srv\x03") + "d.xls");
  const std::string macro = "Macro.Run";
  std::vector<std::uint8_t> name = {0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(macro.size()), 0};
  name.insert(name.end(), macro.begin(), macro.end());
  name.insert(name.end(), {2, 0, 0x1C, 0x17});
  ext.AddExternName(name.data(), static_cast<int>(name.size()));
  const std::uint8_t alone = supbook("Plan1");
  supbook(std::string(1, '\0'));                      // names no file: no link
  supbook(std::string("\x01\x04sub\x03") + "e.xls");  // relative: its target with forward slashes
  const auto entry = static_cast<std::uint8_t>(ext.ExtSheets.size());
  const std::uint8_t externsheet[] = {2, 0, named, 0, 0xFE, 0xFF, 0xFE, 0xFF, alone, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  ext.ReadExternSheet(externsheet, sizeof externsheet);
  const auto decoded = [&](const std::vector<std::uint8_t>& Ptgs) {
    std::u16string text;
    legacy->Formulas().DecodeFormula(Ptgs.data(), static_cast<int>(Ptgs.size()), text);
    return core::utf16_to_utf8(text);
  };
  const std::vector<std::uint8_t> call = {0x39, entry, 0, 1, 0, 0, 0};
  const std::vector<std::uint8_t> ref = {0x3A, static_cast<std::uint8_t>(entry + 1), 0, 4, 0, 1, 0xC0};
  EXPECT_EQ(decoded(call), "'\\\\srv\\[d.xls]'!Macro.Run");
  EXPECT_EQ(decoded(ref), "'[Plan1]#REF'!B5");
  EXPECT_EQ(legacy->LeftOutOfXlsx(), std::vector<std::u16string>{});
  legacy->BeginXlsxSave();
  const wb::TXc12DataXLinks& links = *xls.GetManager()->XLinks;
  std::vector<std::u16string> targets;
  for (int i = 0; i < links.Count(); ++i) targets.push_back(links.GetItem(i)->ExternalBook.Target);
  const std::string during[] = {decoded(call), decoded(ref)};
  legacy->EndXlsxSave();
  EXPECT_EQ(targets, (std::vector<std::u16string>{u"file:///\\\\srv\\d.xls", u"Plan1", u"../sub/e.xls"}));
  EXPECT_EQ(during[0], "[1]!Macro.Run");
  EXPECT_EQ(during[1], "'[2]#REF'!B5");
}

// A DDE link (a SUPBOOK of no sheets naming server and topic, its EXTERNNAMEs the items) is named as
// left out of an .xlsx save, and while the save runs a formula calling its item does not decode: the
// writer keeps the cell's value and names the cell. Written as the .xls names it ("MTX|DATA!item"),
// the formula is one no reader of the package takes. Before and after the save the text is the .xls's.
TEST(LegacyComponent, AnXlsxSaveKeepsTheValueOfACellCallingADdeLink) {
  wb::TXLSSpreadsheet5 xls{LegacyNeighbours()};
  TLegacyDocument* legacy = LegacyBookOfOneSheet(xls);
  ASSERT_NE(legacy, nullptr);
  TExternalNames& ext = legacy->Document().ExternalNames();
  const std::string path = std::string("MTX") + '\x03' + "DATA";
  std::vector<std::uint8_t> supbook = {0, 0, static_cast<std::uint8_t>(path.size()), 0, 0};
  supbook.insert(supbook.end(), path.begin(), path.end());
  ext.AddSupBook(supbook.data(), static_cast<int>(supbook.size()));
  // Options: the item wants advice; no OLE flag, so a DDE item.
  const std::string item = "dgate.SON";
  std::vector<std::uint8_t> name = {0x02, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(item.size()), 0};
  name.insert(name.end(), item.begin(), item.end());
  // Its cached value after the name, an array of 1 x 1: the number 2.5 (no formula's tokens).
  name.insert(name.end(), {0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0x04, 0x40});
  ext.AddExternName(name.data(), static_cast<int>(name.size()));
  const auto book = static_cast<std::uint8_t>(ext.SupBooks.size() - 1);
  const std::uint8_t externsheet[] = {1, 0, book, 0, 0xFE, 0xFF, 0xFE, 0xFF};
  ext.ReadExternSheet(externsheet, sizeof externsheet);
  // ptgNameX of that entry, name 1, and the same plus 1.
  const auto entry = static_cast<std::uint8_t>(ext.ExtSheets.size() - 1);
  const std::vector<std::uint8_t> call = {0x39, entry, 0, 1, 0, 0, 0};
  std::vector<std::uint8_t> sum = call;
  sum.insert(sum.end(), {0x1E, 1, 0, 0x03});
  const auto decoded = [&](const std::vector<std::uint8_t>& Ptgs) {
    std::u16string text;
    legacy->Formulas().DecodeFormula(Ptgs.data(), static_cast<int>(Ptgs.size()), text);
    return text;
  };
  EXPECT_EQ(legacy->LeftOutOfXlsx(), std::vector<std::u16string>{u"the DDE link \"MTX\\DATA|dgate.SON\""});
  EXPECT_EQ(decoded(call), u"MTX|DATA!dgate.SON");
  // An add-in's function, also a name of a SUPBOOK of no sheets, is called by its name as before.
  int addin_entry = 0, addin_name = 0;
  ext.AddInFunction(u"EOMONTH", addin_entry, addin_name);
  const std::vector<std::uint8_t> addin = {
      0x39, static_cast<std::uint8_t>(addin_entry), 0, static_cast<std::uint8_t>(addin_name), 0, 0, 0};
  legacy->BeginXlsxSave();
  EXPECT_EQ(decoded(addin), u"EOMONTH");
  EXPECT_EQ(xls.GetManager()->XLinks->Count(), 0);
  for (const auto& ptgs : {call, sum}) {
    try {
      decoded(ptgs);
      ADD_FAILURE() << "a call of a DDE link decoded for an .xlsx save";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "a call of the DDE link \"MTX|DATA!dgate.SON\", which an .xlsx save does not keep");
    }
  }
  legacy->EndXlsxSave();
  EXPECT_EQ(decoded(sum), u"MTX|DATA!dgate.SON+1");
}

}  // namespace
}  // namespace biff
