// The .xlsx reader's formulas that compile while the sheet is read (shared formulas), direct read,
// and the workbook-level parts: settings and views, defined names, external links, pivot caches and
// connections. Packages are built part by part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "formula/formula_handler.h"
#include "ooxml/opc/tests/package_testing.h"
#include "ooxml/xlsx/xlsx_reader.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_references.h"
#include "workbook/cell_store.h"
#include "workbook/external_links.h"
#include "workbook/manager.h"
#include "workbook/spreadsheet_component.h"
#include "workbook/testing/cell_printers.h"
#include "workbook/workbook_data.h"
#include "workbook/worksheet_data.h"

namespace {

namespace wb = workbook;

// The text starts with a space so that it can follow an element name directly, as in "<workbook" +
// kNs. It makes the spreadsheet namespace the default one and binds the prefix r, which r:id
// attributes in the parts depend on. A part written without it would hold elements in no
// namespace.
const char kNs[] =
    R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
// Opens the Relationships element and leaves it open. Whoever uses it appends the Rel entries and
// then "</Relationships>"; without that closing tag the part is not well-formed XML.
const char kRelsHead[] =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";

// Takes the last segment of the relationship type and puts the common prefix in front, so
// "worksheet" gives the full type. An empty mode leaves TargetMode out, which in a package means
// an internal target. The arguments are pasted in without escaping, so an ampersand or a quote has
// to be escaped by the caller.
std::string Rel(const std::string& id, const std::string& type, const std::string& target,
                const std::string& mode = "") {
  return R"(<Relationship Id=")" + id +
         R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)" + type + R"(" Target=")" +
         target + "\"" + (mode.empty() ? "" : " TargetMode=\"" + mode + "\"") + "/>";
}

// A package: sheets One, Two, ... with the given sheet data, workbook content around the sheets
// list, and extra parts with their relationships from the workbook.
struct Package {
  // Each entry is the inner XML of one worksheet element, so it may carry cols before its
  // sheetData. The default entry gives a test that sets nothing one empty sheet, and with it a
  // complete workbook.
  std::vector<std::string> sheets = {"<sheetData/>"};
  std::string beforeSheets;  // workbook children before <sheets>
  std::string afterSheets;   // and after it
  // Ids given here share one part with the generated sheet ids rIdS1, rIdS2 and so on, and must
  // differ from them.
  std::string workbookRels;  // extra relationships of the workbook
  opc_testing::Parts extra;  // extra parts (with their own relationship parts)

  // Builds the whole package from the fields without changing them. A test can therefore call it
  // twice for two readers, or change a field between two calls to get a second variant.
  std::string Zip() const {
    std::string rels = kRelsHead, list;
    // One number ties a sheet together: index 0 gives n = "1", which appears in the relationship
    // id rIdS1, in the target worksheets/sheet1.xml and in sheetId="1". The loop further down must
    // name the parts by the same rule, or the relationships point at nothing.
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      rels += Rel("rIdS" + n, "worksheet", "worksheets/sheet" + n + ".xml");
      // Index 0 is One, index 1 is Two and any later index is Three, so a package has distinct
      // sheet names up to three sheets. Formulas in the tests refer to the sheets by these names.
      list += "<sheet name=\"" +
              std::string(i == 0   ? "One"
                          : i == 1 ? "Two"
                                   : "Three") +
              "\" sheetId=\"" + n + "\" r:id=\"rIdS" + n + "\"/>";
    }
    rels += workbookRels + "</Relationships>";
    // Just the workbook has a content type override. Sheets and extra parts fall under the general
    // xml default, so within the package it is the type of a relationship that tells what such a
    // part is.
    opc_testing::Parts parts = {
        {"[Content_Types].xml",
         R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
         R"(<Default Extension="xml" ContentType="application/xml"/>)"
         R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
         R"(</Types>)"},
        {"_rels/.rels", std::string(kRelsHead) + Rel("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>"},
        {"xl/workbook.xml", std::string("<workbook") + kNs + ">" + beforeSheets + "<sheets>" + list + "</sheets>" +
                                afterSheets + "</workbook>"},
        {"xl/_rels/workbook.xml.rels", rels}};
    for (std::size_t i = 0; i < sheets.size(); ++i)
      parts.push_back({"xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
                       std::string("<worksheet") + kNs + ">" + sheets[i] + "</worksheet>"});
    // Extra parts are appended after the generated ones with no check for a path used twice, so an
    // extra part should not take the path of a generated one.
    parts.insert(parts.end(), extra.begin(), extra.end());
    return opc_testing::MakeZip(parts);
  }
};

// Owns one spreadsheet for its whole life and gives the tests short ways into its manager,
// workbook data, cells and formula handler. Tests that need settings before the read, such as
// direct read or error collection, make them through Book() and then call Load.
class Reader {
public:
  // The table of neighbour functions has to be complete before the spreadsheet is constructed from
  // it. The formula handler is set by hand after the .xlsx registration, and Handler() relies on
  // that choice when it casts to the concrete handler type.
  Reader() {
    wb::TXLSSpreadsheetNeighbours n;
    ooxml::RegisterXlsxNeighbours(n);
    n.CreateFormulaHandler = [](wb::TXc12Manager* M) { return formula::CreateFormulaHandler(M); };
    book_ = std::make_unique<wb::TXLSSpreadsheet5>(n);
  }
  void Load(const std::string& zip) {
    // The stream is built on the string's own buffer. A temporary, as in Load(p.Zip()), lives
    // until the call has returned, which covers the whole read.
    wb::TPointerMemoryStream s(zip.data(), static_cast<std::int64_t>(zip.size()));
    book_->LoadFromStream(s, true);
  }
  wb::TXLSSpreadsheet5& Book() { return *book_; }
  wb::TXc12Manager& M() { return *book_->GetManager(); }
  wb::TXc12DataWorkbook& W() { return *M().Workbook; }
  // Sheets are counted from 0 here, while the part names and sheet ids of Package count from 1:
  // Cells(0) is the sheet One.
  wb::TXLSCellMMU& Cells(int sheet) { return *M().Worksheets->GetItem(sheet)->Cells; }
  formula::TXLSFormulaHandler& Handler() {
    // The dereference counts on the cast succeeding, which holds because the constructor installs
    // formula::CreateFormulaHandler. With a handler of another type the cast would give null.
    return *dynamic_cast<formula::TXLSFormulaHandler*>(book_->OwnFormulaHandler());
  }
  // A formula cell as text: its compiled tokens decoded, or the text it keeps; "<none>" when the
  // cell is missing or no formula.
  std::u16string Formula(const std::u16string& ref, int sheet = 0) {
    // The reference text is turned into a column and a row counted from 0, so G3 becomes column 6
    // and row 2. Tests that call FindCell directly pass such numbers.
    int col, row;
    wb::RefStrToColRow(ref, col, row);
    wb::TMMUCellRef r;
    if (!Cells(sheet).FindCell(col, row, r) || wb::TXLSCellMMU::CellType(r) < wb::cvkFloatFormula) return u"<none>";
    std::u16string text;
    // The prefix "text:" lets a test tell kept source text from decoded tokens. Without it a
    // formula that failed to compile and one that compiled could give the same string, and the
    // comparison would not notice.
    if (!wb::TXLSCellMMU::FormulaIsCompiled(r)) {
      wb::TXLSCellMMU::GetFormulaSourceText(r, text);
      return u"text:" + text;
    }
    // GetFormulaPtgs fills the pointer and returns the length, so it has to run in a statement of
    // its own. Placed inside the argument list of DecodeFormula, the pointer might be read before
    // it is filled, because C++ does not fix the order in which arguments are evaluated.
    const std::uint8_t* ptgs = nullptr;
    const int len = wb::TXLSCellMMU::GetFormulaPtgs(r, ptgs);
    return Handler().DecodeFormula(&Cells(sheet), sheet, ptgs, len, true);
  }
  std::u16string NameFormula(const wb::TXc12DefinedName& n) {
    // A name without tokens is reported by a marker of its own, which keeps an empty buffer away
    // from the decoder. In the call below, null and -1 stand in for the cell store and the sheet,
    // as a name belongs to no cell.
    if (n.Compiled.empty()) return u"<not compiled>";
    return Handler().DecodeFormula(nullptr, -1, n.Compiled.data(), static_cast<int>(n.Compiled.size()), true);
  }

private:
  std::unique_ptr<wb::TXLSSpreadsheet5> book_;
};

// Loads the package into a Reader of its own and returns the message of the exception, or an empty
// string when the read succeeds. A failed read thus leaves no state behind for the next case.
// Exceptions not derived from std::exception pass through and fail the test.
std::string Error(const std::string& zip) {
  Reader r;
  try {
    r.Load(zip);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Shared formulas

TEST(XlsxFormulas, SharedFormulaMembersGetTheMastersFormulaMovedToTheirPlace) {
  Package p;
  p.sheets = {
      // si 0: A1:A3 from B1*2 (A5, outside the area, is still named by its si); si 1: an absolute
      // and a mixed reference; si 2 is given a second master half way, which replaces the first
      // for the cells after it; si 3 has no members; si 4 never had a master.
      R"(<sheetData><row r="1">)"
      R"(<c r="A1"><f t="shared" ref="A1:A3" si="0">B1*2</f><v>2</v></c>)"
      R"(<c r="C1"><f t="shared" ref="C1:D2" si="1">$B$1+B$1+$B1</f><v>3</v></c>)"
      R"(<c r="D1"><f t="shared" si="1"/><v>3</v></c>)"
      R"(<c r="E1"><f t="shared" ref="E1:E4" si="2">SUM(B1:B2)</f><v>3</v></c>)"
      R"(</row><row r="2">)"
      R"(<c r="A2"><f t="shared" si="0"/><v>4</v></c>)"
      R"(<c r="D2"><f t="shared" si="1"/><v>3</v></c>)"
      R"(<c r="E2"><f t="shared" si="2"/><v>3</v></c>)"
      R"(<c r="F2"><f t="shared" ref="F2:F3" si="3">F1+1</f><v>1</v></c>)"
      R"(</row><row r="3">)"
      R"(<c r="A3"><f t="shared" si="0"/><v>6</v></c>)"
      R"(<c r="E3"><f t="shared" ref="E3:E4" si="2">B1*10</f><v>3</v></c>)"
      R"(<c r="G3"><f t="shared" si="4"/><v>9</v></c>)"
      R"(</row><row r="4"><c r="E4"><f t="shared" si="2"/><v>3</v></c></row>)"
      R"(<row r="5"><c r="A5"><f t="shared" si="0"/><v>7</v></c></row>)"
      // si 5 reaches below the last row from its member.
      R"(<row r="1048575"><c r="A1048575"><f t="shared" ref="A1048575:A1048576" si="5">A1048576+1</f><v>1</v></c></row>)"
      R"(<row r="1048576"><c r="A1048576"><f t="shared" si="5"/><v>1</v></c></row></sheetData>)"};
  Reader r;
  r.Load(p.Zip());
  // Relative parts move by the distance from the master and parts after a $ stay. D2 lies one
  // column and one row from C1, so $B$1+B$1+$B1 becomes $B$1+C$1+$B2. E4 counts from the second
  // master E3, one row up, and gives B2*10. A1048576 would refer to a row below the last one, so
  // that reference turns into #REF!.
  struct Case {
    const char16_t* ref;
    const char16_t* formula;
  } cases[] = {
      {u"A1", u"B1*2"},
      {u"A2", u"B2*2"},
      {u"A3", u"B3*2"},
      {u"C1", u"$B$1+B$1+$B1"},
      {u"D1", u"$B$1+C$1+$B1"},
      {u"D2", u"$B$1+C$1+$B2"},
      {u"E1", u"SUM(B1:B2)"},
      {u"E2", u"SUM(B2:B3)"},
      {u"E3", u"B1*10"},
      {u"E4", u"B2*10"},
      {u"F2", u"F1+1"},
      {u"A1048575", u"A1048576+1"},
      {u"A1048576", u"#REF!+1"},
      {u"A5", u"B5*2"},
      // Without a master there is no formula: the cached value stays, with a warning.
      {u"G3", u"<none>"},
  };
  // The reference goes into the failure message, because the same expectation runs for all the
  // cells of the table.
  for (const Case& c : cases) EXPECT_EQ(r.Formula(c.ref), c.formula) << core::utf16_to_utf8(c.ref);
  // G3 is column 6, row 2 counted from 0. The cell has to be there as a plain number, which is why
  // its 9 is read with GetFloat and not with the getter for formula results.
  wb::TMMUCellRef g3;
  ASSERT_TRUE(r.Cells(0).FindCell(6, 2, g3));
  EXPECT_EQ(wb::TXLSCellMMU::GetFloat(g3), 9);
}

TEST(XlsxFormulas, SharedFormulaNumbersBelongToTheirSheet) {
  // Both sheets use the number 0. A1 on Two comes before the master B1 of its own sheet, so if the
  // groups of One were still in force there, A1 would wrongly receive a formula moved from One.
  Package p;
  p.sheets = {R"(<sheetData><row r="1"><c r="A1"><f t="shared" ref="A1:A2" si="0">B1+Two!B1</f><v>1</v></c></row>)"
              R"(<row r="2"><c r="A2"><f t="shared" si="0"/><v>1</v></c></row></sheetData>)",
              // si 0 again, on the second sheet: a member without a master of its own sheet.
              R"(<sheetData><row r="1"><c r="A1"><f t="shared" si="0"/><v>5</v></c>)"
              R"(<c r="B1"><f t="shared" ref="B1:C1" si="0">One!A1*3</f><v>3</v></c>)"
              R"(<c r="C1"><f t="shared" si="0"/><v>3</v></c></row></sheetData>)"};
  Reader r;
  r.Load(p.Zip());
  // The master on One names the sheet Two, whose cells come later in the package, so sheet names
  // have to be known before the cells of the first sheet are read. Both references move down one
  // row, the one to the other sheet included.
  EXPECT_EQ(r.Formula(u"A2", 0), u"B2+Two!B2");
  EXPECT_EQ(r.Formula(u"A1", 1), u"<none>");
  // C1 lies one column to the right of its master B1, so One!A1*3 becomes One!B1*3. This also
  // shows that the early member A1 did not spoil the group defined after it.
  EXPECT_EQ(r.Formula(u"C1", 1), u"One!B1*3");
}

// A shared formula whose master does not compile here (a function or a sheet the engine does not
// know, text the compiler refuses) keeps its text in every cell of the group, moved to each cell,
// with one warning for the group that names the sheet, the range and the reason. Such cells
// calculate to #NAME? and keep their text; members without a master keep their cached value.
TEST(XlsxFormulas, SharedFormulasThatDoNotCompileKeepEveryCellsText) {
  Package p;
  // Three groups fail for three different reasons: C1:C3 calls an unknown function, D1:E2 names a
  // sheet that does not exist and F1:F2 breaks off inside a call. G1 is an ordinary formula with a
  // stale cached 0, there to show that its neighbours do not stop it from being calculated.
  p.sheets = {
      R"(<sheetData><row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>10</v></c>)"
      R"(<c r="C1"><f t="shared" ref="C1:C3" si="0">_xlfn.XLOOKUP(A1,$A$1:$A$3,B:B)</f><v>10</v></c>)"
      R"(<c r="D1"><f t="shared" ref="D1:E2" si="1">Nowhere!A1*2</f><v>2</v></c>)"
      R"(<c r="E1"><f t="shared" si="1"/><v>4</v></c>)"
      R"(<c r="F1"><f t="shared" ref="F1:F2" si="2">SUM(B1:</f><v>1</v></c><c r="G1"><f>A1+1</f><v>0</v></c></row>)"
      R"(<row r="2"><c r="A2"><v>2</v></c><c r="B2"><v>20</v></c><c r="C2"><f t="shared" si="0"/><v>20</v></c>)"
      R"(<c r="D2"><f t="shared" si="1"/><v>4</v></c><c r="E2"><f t="shared" si="1"/><v>6</v></c>)"
      R"(<c r="F2"><f t="shared" si="2"/><v>1</v></c></row>)"
      R"(<row r="3"><c r="C3"><f t="shared" si="0"/><v>30</v></c></row></sheetData>)"};
  Reader r;
  // Collecting has to be switched on before Load, since the warnings about shared formulas arise
  // during the read.
  r.Book().GetErrors()->SetSaveToList(true);
  r.Load(p.Zip());
  // The kept text is moved like a compiled formula would be, even where it cannot be parsed as a
  // whole: SUM(B1: becomes SUM(B2: one row down, and $A$1:$A$3 and the full column B:B stay as
  // they are for C2 and C3.
  struct Case {
    const char16_t* ref;
    const char16_t* formula;
  } cases[] = {
      {u"C1", u"text:_xlfn.XLOOKUP(A1,$A$1:$A$3,B:B)"},
      {u"C2", u"text:_xlfn.XLOOKUP(A2,$A$1:$A$3,B:B)"},
      {u"C3", u"text:_xlfn.XLOOKUP(A3,$A$1:$A$3,B:B)"},
      {u"D1", u"text:Nowhere!A1*2"},
      {u"E1", u"text:Nowhere!B1*2"},
      {u"D2", u"text:Nowhere!A2*2"},
      {u"E2", u"text:Nowhere!B2*2"},
      {u"F1", u"text:SUM(B1:"},
      {u"F2", u"text:SUM(B2:"},
  };
  for (const Case& c : cases) EXPECT_EQ(r.Formula(c.ref), c.formula) << core::utf16_to_utf8(c.ref);
  std::vector<std::u16string> warnings;
  // Warnings are picked out by the first letter of the message text, W, so other kinds of message
  // in the list do not disturb the count.
  for (const wb::TXLSErrorMessage& m : r.Book().GetErrors()->Messages())
    if (m.Text[0] == u'W') warnings.push_back(m.Text);
  // Nine cells are affected but three groups, so three warnings are expected. The count is
  // asserted first, and the texts are then searched for in any order.
  ASSERT_EQ(warnings.size(), 3u);
  for (const char16_t* group :
       {u"\"_xlfn.XLOOKUP(A1,$A$1:$A$3,B:B)\" of sheet \"One\" over C1:C3",
        u"\"Nowhere!A1*2\" of sheet \"One\" over D1:E2", u"\"SUM(B1:\" of sheet \"One\" over F1:F2"})
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const std::u16string& w) {
      return w.find(group) != std::u16string::npos;
    })) << core::utf16_to_utf8(group);

  // Compiling and calculating the workbook: the texts stay, their cells calculate to #NAME?, and
  // the other formulas are calculated as ever.
  r.Book().CompileFormulas();
  r.Handler().Calculate();
  for (const Case& c : cases) EXPECT_EQ(r.Formula(c.ref), c.formula) << core::utf16_to_utf8(c.ref);
  // One member from each group, none of them a master, so the error must also reach cells whose
  // formula came from another cell.
  for (const char16_t* ref : {u"C2", u"E2", u"F2"}) {
    int col, row;
    wb::RefStrToColRow(ref, col, row);
    wb::TMMUCellRef cell;
    ASSERT_TRUE(r.Cells(0).FindCell(col, row, cell));
    EXPECT_EQ(wb::TXLSCellMMU::GetFormulaError(cell), wb::errName) << core::utf16_to_utf8(ref);
  }
  // G1 is column 6, row 0. Its formula A1+1 with A1 = 1 gives 2, while the file cached 0, so a 2
  // can only come from the calculation.
  wb::TMMUCellRef g1;
  ASSERT_TRUE(r.Cells(0).FindCell(6, 0, g1));
  EXPECT_EQ(wb::TXLSCellMMU::GetFormulaFloat(g1), 2);

  // With an error manager that raises (the default), compiling the workbook does not stop at the
  // first text that does not compile; one warning names the sheet, the cells and the first reason.
  Reader raising;
  raising.Load(p.Zip());
  std::vector<std::u16string> seen;
  // The callback is attached after Load, so the list starts empty and holds warnings raised by
  // CompileFormulas alone, not those of the read.
  raising.Book().GetErrors()->SetOnError(
      [&](wb::TXLSErrorManager*, wb::TXLSErrorLevel Level, const std::u16string& Text) {
        if (Level == wb::xelWarning) seen.push_back(Text);
      });
  raising.Book().GetErrors()->SetFilter({wb::xelError});
  raising.Book().CompileFormulas();
  // The compile reports per sheet and not per group: C1:C3 has 3 cells, D1:E2 has 4 and F1:F2 has
  // 2, which makes the 9 in the single message.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find(u"9 formulas of sheet \"One\" do not compile here"), std::u16string::npos)
      << core::utf16_to_utf8(seen[0]);
  EXPECT_NE(seen[0].find(u"C1 \"_xlfn.XLOOKUP(A1,$A$1:$A$3,B:B)\""), std::u16string::npos)
      << core::utf16_to_utf8(seen[0]);
  // Calculating must also get past cells that have no tokens, and it must leave their text as the
  // read stored it.
  raising.Handler().Calculate();
  EXPECT_EQ(raising.Formula(u"E2"), u"text:Nowhere!B2*2");
}

TEST(XlsxFormulas, FormulasWithoutCachedValuesAndDataTables) {
  Package p;
  // A1 has no cached value at all, and B1 has the string type but no value. C1 is a two-way data
  // table over C1:D2, whose cell D1 is written in the file as a bare number.
  p.sheets = {R"(<sheetData><row r="1">)"
              R"(<c r="A1"><f>B1+1</f></c><c r="B1" t="str"><f>"a"&amp;"b"</f></c>)"
              R"(<c r="C1"><f t="dataTable" ref="C1:D2" dt2D="1" dtr="1" r1="A1" r2="B1" del2="1"/><v>4</v></c>)"
              R"(<c r="D1"><v>5</v></c></row></sheetData>)"};
  Reader r;
  r.Load(p.Zip());
  wb::TXLSCellMMU& cells = r.Cells(0);
  wb::TMMUCellRef ref;
  ASSERT_TRUE(cells.FindCell(0, 0, ref));
  EXPECT_EQ(wb::TXLSCellMMU::CellType(ref), wb::cvkFloatFormula);
  // With no cached result the cell is still a float formula and its result reads as 0. B1 below
  // becomes a string formula because of its t="str", even though there is no text to go with it.
  EXPECT_EQ(wb::TXLSCellMMU::GetFormulaFloat(ref), 0);
  ASSERT_TRUE(cells.FindCell(1, 0, ref));
  EXPECT_EQ(wb::TXLSCellMMU::CellType(ref), wb::cvkStringFormula);
  ASSERT_TRUE(cells.FindCell(2, 0, ref));
  // ReadFormula loads the details of one cell into the helper that belongs to the cell store. The
  // reference h shows whichever cell was read last, so the checks on C1 have to finish before D1
  // is read further down.
  cells.ReadFormula(ref);
  wb::TXLSFormulaHelper& h = cells.FormulaHelper();
  EXPECT_EQ(h.FormulaKind, wb::mfkDataTable);
  // Three attributes are set in the file, dt2D, dtr and del2, and three bits are expected, 2 + 4 +
  // 8 = 14. The attribute del1 is absent, and the bit 1 is clear.
  EXPECT_EQ(h.DataTableFlags, 2 | 4 | 8);
  EXPECT_EQ(h.GetDataTableR1Text(), u"A1");
  EXPECT_EQ(h.GetDataTableR2Text(), u"B1");
  ASSERT_TRUE(cells.FindCell(3, 0, ref));
  cells.ReadFormula(ref);
  // D1 has no f element of its own. It becomes a member because it lies inside the table's range
  // C1:D2, points back to column 2, which is C, and keeps the 5 from the file as its result.
  EXPECT_EQ(h.FormulaKind, wb::mfkDataTableMember);
  EXPECT_EQ(h.MasterCol, 2);
  EXPECT_EQ(h.GetResultFloat(), 5);
}

// Recalculating a read workbook gives back the results its producer cached: shared formulas were
// compiled and moved right, text formulas compile against the sheets, names and linked books read.
TEST(XlsxFormulas, RecalculatedResultsEqualTheCachedOnes) {
  for (const char* name : {"formulas.exceljs", "links.libreoffice"}) {
    // The folder of the test data comes from the macro THC_XLSX_TESTS. The check for an empty
    // string makes a fixture that cannot be read fail the test, so it is not passed over with
    // nothing to compare.
    const std::string zip = opc_testing::ReadFile(std::string(THC_XLSX_TESTS) + "/fixtures/" + name + ".xlsx");
    ASSERT_FALSE(zip.empty()) << name;
    Reader r;
    r.Load(zip);
    struct Cached {
      int sheet, col, row;
      std::string value;
    };
    // Takes a snapshot of the formula results in all sheets, as text with their position. It is
    // run once on the cached values and once after the calculation, so both sides are formatted by
    // the same code and can be compared as strings.
    auto results = [&r] {
      std::vector<Cached> out;
      for (int s = 0; s < r.M().Worksheets->Count(); ++s) {
        wb::TXLSCellMMU& c = r.Cells(s);
        c.BeginIterate(0);
        while (c.IterNext()) {
          const wb::TMMUCellRef& ref = *c.IterCellRef();
          std::string v;
          switch (c.IterCellType()) {
            // std::to_string writes six decimals, so results that differ by far less than a
            // millionth compare as equal. That leaves room for rounding between two calculation
            // engines.
            case wb::cvkFloatFormula: v = std::to_string(wb::TXLSCellMMU::GetFormulaFloat(ref)); break;
            case wb::cvkBooleanFormula: v = wb::TXLSCellMMU::GetFormulaBoolean(ref) ? "TRUE" : "FALSE"; break;
            case wb::cvkStringFormula: {
              std::u16string t;
              wb::TXLSCellMMU::GetFormulaString(ref, t);
              v = core::utf16_to_utf8(t);
              break;
            }
            // The continue goes on with the while loop, not just out of the switch, so plain
            // values, blanks and error formulas never reach the push_back below.
            default: continue;
          }
          out.push_back({s, c.IterCol(), c.IterRow(), v});
        }
      }
      return out;
    };
    // The cached results have to be copied out before the workbook is compiled and calculated,
    // because Calculate stores its results in the same cells.
    std::vector<Cached> before = results();
    // A formula written without a cached result has none to compare.
    std::erase_if(before, [](const Cached& c) { return c.sheet == 0 && c.col == 2 && c.row == 2; });
    r.Book().CompileFormulas();
    r.Handler().Calculate();
    const std::vector<Cached> after = results();
    // The second snapshot may be larger: a formula whose cached result was an error is left out of
    // the first one and joins the second if it now gives a value. It must not be smaller, as each
    // cached result needs a counterpart.
    ASSERT_GE(after.size(), before.size()) << name;
    for (const Cached& b : before) {
      // Entries are matched by sheet, column and row and not by index, so an additional entry in
      // the second snapshot does not shift the comparison.
      const auto it = std::find_if(after.begin(), after.end(), [&](const Cached& a) {
        return a.sheet == b.sheet && a.col == b.col && a.row == b.row;
      });
      ASSERT_NE(it, after.end());
      EXPECT_EQ(it->value, b.value) << name << " sheet " << b.sheet << " "
                                    << core::utf16_to_utf8(wb::ColRowToRefStr(b.col, b.row));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Direct read

TEST(XlsxDirectRead, CellsGoToTheEventInDocumentOrderAndNotIntoTheStore) {
  Package p;
  // The first sheet mixes the cell types: shared, inline and formula strings, a boolean, an error,
  // a date, a shared formula and an array formula, with column widths in front. The second sheet
  // shows that the event reports the sheet index and name as well.
  p.sheets = {
      R"(<cols><col min="1" max="2" width="20" customWidth="1"/></cols><sheetData>)"
      R"(<row r="1" ht="30" customHeight="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>1.5</v></c>)"
      R"(<c r="C1" t="b"><v>1</v></c><c r="D1" t="e"><v>#N/A</v></c><c r="E1" s="0"/><c r="F1" t="inlineStr"></c></row>)"
      R"(<row r="2"><c r="A2" t="inlineStr"><is><t>in</t><r><t>line</t></r></is></c>)"
      R"(<c r="B2" t="str"><f t="shared" ref="B2:B3" si="0">A1&amp;"!"</f><v>x</v></c>)"
      R"(<c r="C2"><f t="array" ref="C2:C3">A2:A3</f><v>7</v></c><c r="D2" t="d"><v>1900-01-02</v></c></row>)"
      R"(<row r="3"><c r="B3" t="str"><f t="shared" si="0"/><v>y!</v></c><c r="C3"><v>8</v></c></row></sheetData>)",
      R"(<sheetData><row r="4"><c r="B4" t="str"><v>second</v></c></row></sheetData>)"};
  p.workbookRels = Rel("rIdT", "sharedStrings", "sharedStrings.xml");
  p.extra = {{"xl/sharedStrings.xml", std::string("<sst") + kNs + "><si><t>shared</t></si></sst>"}};
  Reader r;
  std::vector<std::string> seen;
  // Both the mode and the callback have to be in place before Load, since the cells are handed
  // over while the sheets are being read.
  r.Book().SetDirectRead(true);
  r.Book().SetOnReadCell([&](wb::TXLSEventCell* e) {
    std::string v;
    switch (e->ValueType) {
      // A plain cell and a formula with the same kind of result deliver the value in the same
      // field of the event; IsFormula, used further down, tells them apart. Kinds not handled here
      // come out as "?" and would show up in the comparison.
      case wb::cvkString:
      case wb::cvkStringFormula: v = core::utf16_to_utf8(e->StringValue); break;
      case wb::cvkFloat:
      case wb::cvkFloatFormula: v = std::to_string(e->FloatValue); break;
      case wb::cvkBoolean: v = e->BoolValue ? "TRUE" : "FALSE"; break;
      case wb::cvkError: v = core::utf16_to_utf8(wb::Xc12ErrorToText(e->ErrorValue)); break;
      default: v = "?";
    }
    // One line per event, such as 0One:B2=x [A1&"!"]: sheet index and name, reference, value and,
    // for a formula, its text in brackets. Pushing in call order lets the final comparison check
    // the order too.
    seen.push_back(std::to_string(e->SheetIndex) + core::utf16_to_utf8(e->SheetName) + ":" +
                   core::utf16_to_utf8(wb::ColRowToRefStr(e->Col, e->Row)) + "=" + v +
                   (e->IsFormula ? " [" + core::utf16_to_utf8(e->FormulaText) + "]" : ""));
  });
  r.Load(p.Zip());
  // E1 and F1, an inline string cell without its text, are blanks: no event.
  const std::vector<std::string> expected = {"0One:A1=shared",   "0One:B1=1.500000",      "0One:C1=TRUE",
                                             "0One:D1=#N/A",     "0One:A2=inline",        "0One:B2=x [A1&\"!\"]",
                                             "0One:D2=2.000000", "0One:B3=y! [A2&\"!\"]", "1Two:B4=second"};
  // B3 is one row below its master, so A1&"!" arrives as A2&"!". The date 1900-01-02 arrives as
  // the serial number 2. The array formula's cells C2 and C3 are not among the expected events.
  EXPECT_EQ(seen, expected);
  wb::TMMUCellRef ref;
  // A1 was delivered to the event and must not be in the cell store as well. The column widths
  // given in the file are not stored either, which the next check covers.
  EXPECT_FALSE(r.Cells(0).FindCell(0, 0, ref));
  EXPECT_EQ(r.M().Worksheets->GetItem(0)->Columns.Count(), 0);
}

// An inline string with a value is an error; a shared-string index the table does not hold is handed
// over as a cell without a value.
TEST(XlsxDirectRead, InlineStringWithAValueIsAnErrorAndABadStringIndexNoValue) {
  // An empty error text stands for a read that has to succeed. The package has no shared strings
  // part, so the index 3 of the second case lies outside the table.
  struct Case {
    const char* cell;
    const char* error;
  } cases[] = {
      {R"(<c r="A1" t="inlineStr"><v>x</v></c>)", "Unhandled string type in file"},
      {R"(<c r="A1" t="s"><v>3</v></c>)", ""},
  };
  for (const Case& c : cases) {
    Package p;
    p.sheets = {std::string("<sheetData><row r=\"1\">") + c.cell + "</row></sheetData>"};
    Reader r;
    r.Book().SetDirectRead(true);
    std::vector<int> kinds;
    r.Book().SetOnReadCell([&](wb::TXLSEventCell* e) { kinds.push_back(static_cast<int>(e->ValueType)); });
    std::string error;
    // The exception is caught here and not through Error(), because that helper makes its own
    // Reader and leaves no chance to set direct read and the callback before the load.
    try {
      r.Load(p.Zip());
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
    if (!*c.error) {
      EXPECT_EQ(kinds, std::vector<int>{0}) << c.cell;  // 0: no value
    }
  }
}

// A direct read hands over each member of a shared formula with the master's formula moved by the
// member's distance in columns and in rows, told apart: the master lies off the diagonal. A plain
// formula that carries an si between them is no master of that group.
TEST(XlsxDirectRead, SharedFormulaMembersMoveByTheirColumnsAndRowsFromTheMaster) {
  Package p;
  // E2 is two columns to the right of C2 and gives C2*2; C4 is two rows below and gives A4*2. With
  // columns and rows swapped the two results would change places. If D2 counted as the master, E2
  // would be one column from it and read B1+1.
  p.sheets = {R"(<sheetData><row r="2"><c r="C2"><f t="shared" ref="C2:C4" si="0">A2*2</f><v>0</v></c>)"
              R"(<c r="D2"><f si="0">A1+1</f><v>0</v></c><c r="E2"><f t="shared" si="0"/><v>0</v></c></row>)"
              R"(<row r="4"><c r="C4"><f t="shared" si="0"/><v>0</v></c></row></sheetData>)"};
  Reader r;
  r.Book().SetDirectRead(true);
  std::vector<std::string> formulas;
  r.Book().SetOnReadCell([&](wb::TXLSEventCell* e) {
    formulas.push_back(core::utf16_to_utf8(wb::ColRowToRefStr(e->Col, e->Row)) + "=" +
                       core::utf16_to_utf8(e->FormulaText));
  });
  r.Load(p.Zip());
  // The parentheses around the vector are needed: the preprocessor splits macro arguments at
  // commas inside braces, but not at those inside parentheses.
  EXPECT_EQ(formulas, (std::vector<std::string>{"C2=A2*2", "D2=A1+1", "E2=C2*2", "C4=A4*2"}));
}

// ---------------------------------------------------------------------------------------------
// The workbook part

TEST(XlsxWorkbook, SettingsViewsAndProtection) {
  Package p;
  // These elements stand before the sheets list and those in afterSheets behind it, in the order
  // the schema gives the children of the workbook. Some attributes are left out on purpose, so
  // that the checks also cover the values the model keeps for them.
  p.beforeSheets =
      R"(<fileVersion lastEdited="7" rupBuild="22228"/><fileSharing readOnlyRecommended="1" userName="ann" reservationPassword="CC3D"/>)"
      R"(<workbookPr date1904="1" codeName="ThisWorkbook" updateLinks="never" defaultThemeVersion="164011"/>)"
      R"(<workbookProtection workbookPassword="83AF" lockStructure="1"/>)"
      R"(<bookViews><workbookView xWindow="10" yWindow="20" windowWidth="300" windowHeight="200" activeTab="1"/>)"
      R"(<workbookView visibility="hidden" tabRatio="250"/></bookViews>)";
  p.afterSheets =
      R"(<functionGroups builtInGroupCount="18"><functionGroup name="Mine"/></functionGroups>)"
      R"(<calcPr calcId="191029" calcMode="manual" iterate="1" iterateCount="7" iterateDelta="0.5" fullPrecision="0" refMode="R1C1"/>)"
      R"(<oleSize ref="A1:C9"/>)"
      R"(<customWorkbookViews><customWorkbookView name="Mine" guid="{0-1}" windowWidth="5" windowHeight="6" activeSheetId="2" showComments="commNone"/></customWorkbookViews>)"
      R"(<smartTagPr embed="1" show="noIndicator"/><smartTagTypes><smartTagType namespaceUri="urn:x" name="n" url="u"/></smartTagTypes>)"
      R"(<webPublishing css="0" targetScreenSize="1024x768" dpi="120" codePage="1252"/>)"
      R"(<fileRecoveryPr crashSave="1"/><fileRecoveryPr autoRecover="0" repairLoad="1"/>)"
      R"(<webPublishObjects count="1"><webPublishObject id="3" divId="d" destinationFile="f.htm" autoRepublish="1"/></webPublishObjects>)";
  // Two sheets are needed because activeTab="1" counts from 0 and activeSheetId="2" is a sheet id;
  // both refer to the second sheet.
  p.sheets = {"<sheetData/>", "<sheetData/>"};
  Reader r;
  r.Load(p.Zip());
  const wb::TXc12DataWorkbook& w = r.W();
  EXPECT_EQ(w.FileVersion.appName, u"xl");  // kept: the file names none
  EXPECT_EQ(w.FileVersion.lastEdited, u"7");
  EXPECT_EQ(w.FileVersion.rupBuild, u"22228");
  EXPECT_TRUE(w.FileSharing.readOnlyRecommended);
  EXPECT_EQ(w.FileSharing.userName, u"ann");
  // Password hashes are written as hexadecimal digits without a prefix, so the text CC3D has to
  // become the number 0xCC3D. The workbook password 83AF is read in the same way.
  EXPECT_EQ(w.FileSharing.reservationPassword, 0xCC3D);
  EXPECT_TRUE(w.WorkbookPr.date1904);
  EXPECT_EQ(w.WorkbookPr.codeName, u"ThisWorkbook");
  EXPECT_EQ(w.WorkbookPr.updateLinks, wb::ST_UpdateLinks_::never);
  EXPECT_EQ(w.WorkbookPr.defaultThemeVersion, 164011);
  EXPECT_EQ(w.WorkbookProtection.workbookPassword, 0x83AF);
  EXPECT_TRUE(w.WorkbookProtection.lockStructure);
  // The file does not mention lockWindows, so it has to stay false although lockStructure in the
  // same element is set.
  EXPECT_FALSE(w.WorkbookProtection.lockWindows);
  // Exactly two views means that the ones in the file replace the default view, which a workbook
  // without any views keeps. Adding to it would give three.
  ASSERT_EQ(w.BookViews.Count(), 2);
  EXPECT_EQ(w.BookViews.GetItems(0)->xWindow, 10);
  EXPECT_EQ(w.BookViews.GetItems(0)->windowHeight, 200);
  EXPECT_EQ(w.BookViews.GetItems(0)->activeTab, 1);
  EXPECT_EQ(w.BookViews.GetItems(1)->visibility, wb::ST_Visibility_::hidden);
  EXPECT_EQ(w.BookViews.GetItems(1)->tabRatio, 250);
  EXPECT_EQ(w.FunctionGroups.builtInGroupCount, 18);
  ASSERT_EQ(w.FunctionGroups.Count(), 1);
  EXPECT_EQ(w.CalcPr.calcId, 191029);
  EXPECT_EQ(w.CalcPr.calcMode, wb::ST_CalcMode_::manual);
  EXPECT_EQ(w.CalcPr.refMode, wb::ST_RefMode_::R1C1);
  EXPECT_TRUE(w.CalcPr.iterate);
  EXPECT_EQ(w.CalcPr.iterateCount, 7);
  EXPECT_EQ(w.CalcPr.iterateDelta, 0.5);
  EXPECT_FALSE(w.CalcPr.fullPrecision);
  // The range A1:C9 is stored with its ends counted from 0, so column C is 2 and row 9 is 8.
  EXPECT_EQ(w.OleSize.Col2, 2);
  EXPECT_EQ(w.OleSize.Row2, 8);
  ASSERT_EQ(w.CustomWorkbookViews.Count(), 1);
  EXPECT_EQ(w.CustomWorkbookViews.GetItems(0)->guid, u"{0-1}");
  EXPECT_EQ(w.CustomWorkbookViews.GetItems(0)->activeSheetId, 2);
  EXPECT_EQ(w.CustomWorkbookViews.GetItems(0)->showComments, wb::ST_Comments_::commNone);
  EXPECT_TRUE(w.SmartTagPr.embed);
  EXPECT_EQ(w.SmartTagPr.show, wb::ST_SmartTagShow_::noIndicator);
  ASSERT_EQ(w.SmartTagTypes.Count(), 1);
  EXPECT_EQ(w.SmartTagTypes.GetItems(0)->namespaceUri, u"urn:x");
  EXPECT_FALSE(w.WebPublishing.css);
  // The enumerator starts with an underscore because a C++ name cannot start with the digit of
  // 1024x768.
  EXPECT_EQ(w.WebPublishing.targetScreenSize, wb::ST_TargetScreenSize_::_1024x768);
  EXPECT_EQ(w.WebPublishing.dpi, 120);
  // The element fileRecoveryPr may occur more than once, and each one gets a record of its own.
  // The first does not give autoRecover and reads as true, while the second sets it to 0; a single
  // shared record would mix the two.
  ASSERT_EQ(w.FileRecoveryPrs.Count(), 2);
  EXPECT_TRUE(w.FileRecoveryPrs.GetItems(0)->crashSave);
  EXPECT_TRUE(w.FileRecoveryPrs.GetItems(0)->autoRecover);
  EXPECT_FALSE(w.FileRecoveryPrs.GetItems(1)->autoRecover);
  EXPECT_TRUE(w.FileRecoveryPrs.GetItems(1)->repairLoad);
  ASSERT_EQ(w.WebPublishObjects.Count(), 1);
  EXPECT_EQ(w.WebPublishObjects.GetItems(0)->destinationFile, u"f.htm");
  EXPECT_TRUE(w.WebPublishObjects.GetItems(0)->autoRepublish);
}

// The file version's texts go through a read and a save as given, each its own so that one taken for
// another shows; those a workbook part leaves out keep the model's.
TEST(XlsxWorkbook, FileVersionKeepsItsTextsThroughASave) {
  using Texts = std::vector<std::u16string>;  // appName, lastEdited, lowestEdited, rupBuild, codeName
  // The first case gives all five texts and the second just lowestEdited, so xl, 4, 5241 and the
  // empty code name in its expectation are the values the model starts with.
  const struct {
    const char* given;
    Texts kept;
  } cases[] = {
      {R"(<fileVersion appName="xl" lastEdited="7" lowestEdited="5" rupBuild="22228" codeName="{0-2}"/>)",
       {u"xl", u"7", u"5", u"22228", u"{0-2}"}},
      {R"(<fileVersion lowestEdited="6"/>)", {u"xl", u"4", u"6", u"5241", u""}},
  };
  // The texts are gathered in the order of the expected lists, so one comparison covers all five
  // and an exchange of two fields shows as a difference.
  auto texts = [](const wb::TXc12FileVersion& v) {
    return Texts{v.appName, v.lastEdited, v.lowestEdited, v.rupBuild, v.codeName};
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    Package p;
    p.beforeSheets = c.given;
    Reader r;
    r.Load(p.Zip());
    EXPECT_EQ(texts(r.W().FileVersion), c.kept);
    // The saved bytes are loaded into a second Reader, so nothing left over in the first one can
    // satisfy the check. For the second case the result is the same whether the save writes the
    // model's values or leaves them out.
    wb::TMemoryStream saved;
    r.Book().SaveToStream(saved);
    Reader back;
    back.Load(std::string(saved.Bytes().begin(), saved.Bytes().end()));
    EXPECT_EQ(texts(back.W().FileVersion), c.kept);
  }
}

TEST(XlsxWorkbook, AWorkbookWithoutViewsKeepsTheDefaultView) {
  // An untouched Package has one empty sheet and no bookViews or oleSize element, so both checks
  // see what the model holds from the start.
  Package p;
  Reader r;
  r.Load(p.Zip());
  ASSERT_EQ(r.W().BookViews.Count(), 1);
  EXPECT_EQ(r.W().BookViews.GetItems(0)->tabRatio, 600);
  EXPECT_FALSE(wb::CellAreaAssigned(r.W().OleSize));
}

TEST(XlsxWorkbook, DefinedNamesKeepOrderScopeFlagsAndCompile) {
  Package p;
  p.sheets = {"<sheetData/>", "<sheetData/>"};
  // The name Rate occurs twice, once for the workbook and once for the second sheet, so the two
  // must stay separate entries. Total comes after them and uses Rate in its formula.
  p.afterSheets =
      R"(<definedNames>)"
      R"(<definedName name="_xlnm.Print_Area" localSheetId="0">One!$A$1:$C$4</definedName>)"
      R"(<definedName name="Rate" comment="per year">0.05</definedName>)"
      R"(<definedName name="Rate" localSheetId="1" hidden="1">Two!$B$2</definedName>)"
      R"(<definedName name="Total" function="1" functionGroupId="14" shortcutKey="T">SUM(One!$A$1:$A$9)*Rate</definedName>)"
      R"(<definedName name="_xlnm._FilterDatabase" localSheetId="1" hidden="1">Two!$A$1:$D$9</definedName>)"
      R"(</definedNames>)";
  Reader r;
  r.Load(p.Zip());
  const wb::TXc12DefinedNames& names = *r.W().DefinedNames;
  ASSERT_EQ(names.Count(), 5);
  // A scope of -1 means the whole workbook; otherwise it is the sheet index from localSheetId,
  // counted from 0. The last two fields hold the source text and the text decoded from the tokens,
  // which agree when the formula was compiled without loss.
  struct Case {
    const char16_t* name;
    int scope;
    std::uint8_t builtIn;
    bool hidden;
    const char16_t* definition;
    const char16_t* compiled;
  } cases[] = {
      {u"_xlnm.Print_Area", 0, wb::bnPrintArea, false, u"One!$A$1:$C$4", u"One!$A$1:$C$4"},
      {u"Rate", -1, wb::bnNone, false, u"0.05", u"0.05"},
      {u"Rate", 1, wb::bnNone, true, u"Two!$B$2", u"Two!$B$2"},
      {u"Total", -1, wb::bnNone, false, u"SUM(One!$A$1:$A$9)*Rate", u"SUM(One!$A$1:$A$9)*Rate"},
      {u"_xlnm._FilterDatabase", 1, wb::bnFilterDatabase, true, u"Two!$A$1:$D$9", u"Two!$A$1:$D$9"},
  };
  // Comparing by index checks that the names stay in file order. Sorted by name or by scope, the
  // two entries called Rate could no longer be told apart by position.
  for (int i = 0; i < 5; ++i) {
    const wb::TXc12DefinedName& n = *names.GetItems(i);
    const Case& c = cases[i];
    EXPECT_EQ(n.GetDisplayName(), c.name) << i;
    EXPECT_EQ(n.LocalSheetId, c.scope) << i;
    EXPECT_EQ(n.BuiltIn, c.builtIn) << i;
    EXPECT_EQ(n.Hidden, c.hidden) << i;
    EXPECT_EQ(n.Definition, c.definition) << i;
    // CompileFormulas is not called in this test, so the tokens must already be there after Load.
    EXPECT_EQ(r.NameFormula(n), c.compiled) << i;
  }
  EXPECT_EQ(names.GetItems(1)->Comment, u"per year");
  EXPECT_TRUE(names.GetItems(3)->Function);
  EXPECT_EQ(names.GetItems(3)->FunctionGroupId, 14);
  EXPECT_EQ(names.GetItems(3)->ShortcutKey, u"T");
}

// ---------------------------------------------------------------------------------------------
// External links

const char kLinkBook[] =
    R"(<externalLink xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<externalBook r:id="rId1"><sheetNames><sheetName val="Data"/><sheetName val="数据"/></sheetNames>)"
    R"(<definedNames><definedName name="Tax" refersTo="=Data!$A$1" sheetId="0"/></definedNames>)"
    R"(<sheetDataSet><sheetData sheetId="0"><row r="2"><cell r="A2"><v>1.25</v></cell><cell r="B2" t="str"><v>txt</v></cell>)"
    R"(<cell r="C2" t="b"><v>1</v></cell><cell r="D2" t="e"><v>#DIV/0!</v></cell><cell r="E2" t="s"><v>0</v></cell></row></sheetData>)"
    R"(<sheetData sheetId="1" refreshError="1"/></sheetDataSet></externalBook></externalLink>)";

// Builds a sheet with formulas on [1] and links it to one or two external link parts. link1 is the
// first entry in the list of references, so [1] means link1 although its part is named
// externalLink2.xml. An empty rels1 leaves out the link's relationship part, and the r:id inside
// link1 then leads nowhere.
Package LinkedPackage(const std::string& link1, const std::string& rels1, const std::string& link2 = "") {
  Package p;
  p.sheets = {R"(<sheetData><row r="1"><c r="A1"><f>[1]Data!A2*2</f><v>2.5</v></c>)"
              R"(<c r="B1"><f t="shared" ref="B1:B2" si="0">[1]Data!A2+A1</f><v>3.75</v></c></row>)"
              R"(<row r="2"><c r="B2"><f t="shared" si="0"/><v>0</v></c></row></sheetData>)"};
  // The order of these entries gives the book numbers: rIdL2 comes first and is number 1, and
  // rIdL1 follows only when there is a second link. A reference without its relationship would
  // make the package a damaged one.
  p.afterSheets = "<externalReferences><externalReference r:id=\"rIdL2\"/>" +
                  std::string(link2.empty() ? "" : "<externalReference r:id=\"rIdL1\"/>") + "</externalReferences>";
  // The parts are named against their order, so only the references decide.
  p.workbookRels = Rel("rIdL2", "externalLink", "externalLinks/externalLink2.xml");
  p.extra = {{"xl/externalLinks/externalLink2.xml", link1}};
  if (!rels1.empty())
    p.extra.push_back(
        {"xl/externalLinks/_rels/externalLink2.xml.rels", std::string(kRelsHead) + rels1 + "</Relationships>"});
  if (!link2.empty()) {
    p.workbookRels += Rel("rIdL1", "externalLink", "externalLinks/externalLink1.xml");
    p.extra.push_back({"xl/externalLinks/externalLink1.xml", link2});
  }
  return p;
}

TEST(XlsxExternalLinks, BookSheetNamesDefinedNamesAndCachedValues) {
  const std::string ole =
      std::string("<externalLink") + kNs +
      R"(><oleLink r:id="rId1" progId="Word.Document.12"><oleItems><oleItem name="'" advise="1"/><oleItem name="x" icon="1"/></oleItems></oleLink></externalLink>)";
  Package p =
      LinkedPackage(kLinkBook, Rel("rId1", "externalLinkPath", "file:///C:/data/Book%202.xlsx", "External"), ole);
  // The second link's content is stored as externalLink1.xml, so its relationships belong in
  // externalLink1.xml.rels. LinkedPackage writes such a part for the first link alone, which is
  // why it is added here.
  p.extra.push_back(
      {"xl/externalLinks/_rels/externalLink1.xml.rels",
       std::string(kRelsHead) + Rel("rId1", "oleObject", "file:///C:/doc.docx", "External") + "</Relationships>"});
  Reader r;
  r.Load(p.Zip());
  wb::TXc12DataXLinks& links = *r.M().XLinks;
  ASSERT_EQ(links.Count(), 2);
  const wb::TXc12XExternalBook& b = links.GetItem(0)->ExternalBook;
  // The target is kept as the file writes it, with %20 still in place of the space.
  EXPECT_EQ(b.Target, u"file:///C:/data/Book%202.xlsx");
  EXPECT_EQ(b.SheetNames, (std::vector<std::u16string>{u"Data", u"数据"}));
  ASSERT_EQ(b.DefinedNames.Count(), 1);
  EXPECT_EQ(b.DefinedNames.GetItem(0)->refersTo, u"=Data!$A$1");
  ASSERT_EQ(b.SheetDataSet.Count(), 2);
  EXPECT_TRUE(b.SheetDataSet.GetItem(1)->refreshError);
  // The row is written as r="2" and is stored as 1, counted from 0. Its five cells are checked by
  // position, one for each kind of value.
  const wb::TXc12XRow& row = *b.SheetDataSet.GetItem(0)->GetItem(0);
  EXPECT_EQ(row.Row, 1);
  ASSERT_EQ(row.Count(), 5);
  EXPECT_EQ(row.GetItem(0)->Number, 1.25);
  EXPECT_EQ(row.GetItem(1)->String, u"txt");
  EXPECT_EQ(row.GetItem(2)->ValueType, wb::xvtBoolean);
  EXPECT_EQ(row.GetItem(2)->Byte, 1);
  EXPECT_EQ(row.GetItem(3)->ValueType, wb::xvtError);
  EXPECT_EQ(row.GetItem(3)->Byte, wb::errDiv0);
  // A cached shared string has no value of its own.
  EXPECT_EQ(row.GetItem(4)->ValueType, wb::xvtNumber);
  EXPECT_EQ(row.GetItem(4)->Number, 0);
  EXPECT_EQ(row.GetItem(4)->Col, 4);
  // The second link in the references is the OLE one, so its data sits in the OleLink member of
  // item 1 and the order of the references is confirmed as well.
  const wb::TXc12OleLink& o = links.GetItem(1)->OleLink;
  EXPECT_EQ(o.Target, u"file:///C:/doc.docx");
  EXPECT_EQ(o.progId, u"Word.Document.12");
  ASSERT_EQ(o.Count(), 2);
  EXPECT_TRUE(o.GetItem(0)->advise);
  EXPECT_TRUE(o.GetItem(1)->icon);
  // Formulas that name the linked book compile against it, shared ones too.
  EXPECT_EQ(r.Formula(u"B2"), u"[1]Data!A3+A2");
}

// A direct read hands over a shared formula's member with the linked book as its number, as the file
// stores it: the book's path in its place would not compile again.
TEST(XlsxDirectRead, SharedFormulaNamingALinkedBookKeepsTheBookNumber) {
  Package p = LinkedPackage(kLinkBook, Rel("rId1", "externalLinkPath", "file:///C:/data/Book%202.xlsx", "External"));
  Reader r;
  r.Book().SetDirectRead(true);
  std::vector<std::string> formulas;
  r.Book().SetOnReadCell([&](wb::TXLSEventCell* e) {
    if (e->IsFormula)
      formulas.push_back(core::utf16_to_utf8(wb::ColRowToRefStr(e->Col, e->Row)) + "=" +
                         core::utf16_to_utf8(e->FormulaText));
  });
  r.Load(p.Zip());
  // B2 is one row below its master B1. Both parts of [1]Data!A2+A1 move, the reference into the
  // linked book and the local one, and the number in brackets stays.
  EXPECT_EQ(formulas, (std::vector<std::string>{"A1=[1]Data!A2*2", "B1=[1]Data!A2+A1", "B2=[1]Data!A3+A2"}));
}

TEST(XlsxExternalLinks, DdeLinksAndBooksWithoutTheirRelationship) {
  // Five values, one for each type, are given for a block of 2 rows and 3 columns. A value without
  // a type, the 4.5, counts as a number.
  const std::string dde =
      std::string("<externalLink") + kNs +
      R"(><ddeLink ddeService="Excel" ddeTopic="C:\t.xls"><ddeItems><ddeItem name="R1C1" advise="1">)"
      R"(<values rows="2" cols="3"><value t="nil"/><value><val>4.5</val></value><value t="b"><val>0</val></value>)"
      R"(<value t="e"><val>#N/A</val></value><value t="str"><val>s</val></value></values></ddeItem></ddeItems></ddeLink></externalLink>)";
  Package p = LinkedPackage(kLinkBook, "", dde);
  Reader r;
  r.Load(p.Zip());
  wb::TXc12DataXLinks& links = *r.M().XLinks;
  ASSERT_EQ(links.Count(), 2);
  // With no relationship part the target is an empty string and the read goes on. The sheet names
  // come from the link part itself and are still there.
  EXPECT_EQ(links.GetItem(0)->ExternalBook.Target, u"");
  EXPECT_EQ(links.GetItem(0)->ExternalBook.SheetNames.size(), 2u);
  const wb::TXc12DdeLink& d = links.GetItem(1)->DdeLink;
  EXPECT_EQ(d.ddeService, u"Excel");
  EXPECT_EQ(d.ddeTopic, u"C:\\t.xls");
  ASSERT_EQ(d.Count(), 1);
  const wb::TXc12DdeValues& v = d.GetItem(0)->Values;
  EXPECT_EQ(v.Cols, 3);
  EXPECT_EQ(v.Rows, 2);
  // The count follows the value elements that are present, 5, and not the 2 times 3 of the
  // declared size.
  ASSERT_EQ(v.Count(), 5);
  const std::uint8_t types[] = {wb::xvtNil, wb::xvtNumber, wb::xvtBoolean, wb::xvtError, wb::xvtString};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(v.GetItem(i)->ValueType, types[i]) << i;
  EXPECT_EQ(v.GetItem(1)->Number, 4.5);
  EXPECT_EQ(v.GetItem(4)->String, u"s");
}

// A formula cell's calculated value as text: a number, "text", TRUE/FALSE or the error.
std::string CalculatedValue(Reader& R, const std::u16string& Ref) {
  int col, row;
  wb::RefStrToColRow(Ref, col, row);
  wb::TMMUCellRef r;
  // Looks in the first sheet alone, which is where the tests using this helper put their formulas.
  if (!R.Cells(0).FindCell(col, row, r)) return "<none>";
  switch (wb::TXLSCellMMU::CellType(r)) {
    case wb::cvkFloatFormula: {
      char b[32];
      // Fifteen significant digits hide the noise in the last bits of a double, so a product such
      // as 24.6 * 1.5 prints as 36.9. The longest output, with sign, point and exponent, fits the
      // 32 bytes.
      std::snprintf(b, sizeof b, "%.15g", wb::TXLSCellMMU::GetFormulaFloat(r));
      return b;
    }
    case wb::cvkStringFormula: {
      std::u16string text;
      wb::TXLSCellMMU::GetFormulaString(r, text);
      // The quotes keep a text apart from a number or a boolean: the text 12.3 would print with
      // them and the number without.
      return "\"" + core::utf16_to_utf8(text) + "\"";
    }
    case wb::cvkBooleanFormula: return wb::TXLSCellMMU::GetFormulaBoolean(r) ? "TRUE" : "FALSE";
    case wb::cvkErrorFormula: return core::utf16_to_utf8(wb::Xc12ErrorToText(wb::TXLSCellMMU::GetFormulaError(r)));
    default: return "<no formula>";
  }
}

// A formula cell after the workbook is compiled and calculated: its value and its text.
struct Calculated {
  const char16_t* Ref;
  const char* Value;
  // Expected text in the form Reader::Formula returns, so a formula that stayed uncompiled would
  // carry the prefix text: and not match.
  const char16_t* Text;
};

// Works on a Reader that is already loaded. Compiling has to come before the calculation, which
// works from the compiled tokens. The texts are compared afterwards, so they also show that
// neither step changed a formula.
void ExpectCalculated(Reader& R, const std::vector<Calculated>& Cases) {
  R.Book().CompileFormulas();
  R.Handler().Calculate();
  for (const Calculated& c : Cases) {
    SCOPED_TRACE(core::utf16_to_utf8(c.Ref));
    EXPECT_EQ(CalculatedValue(R, c.Ref), c.Value);
    EXPECT_EQ(R.Formula(c.Ref), c.Text);
  }
}

// The names of the linked book are read from the link's copy of its cells, the book's own and those
// local to one of its sheets, as the format's program writes them ("[1]!COSTS", "[1]MarkupSheet!
// Markup_Cost"). The values are those of poi's XRefCalc.xls, whose formulas look up
// [XRefCalcData.xls]COSTS and the Markup_Cost of the book, of its sheet MarkupSheet and of its sheet
// MarkupTestSheet; each comes out as the program cached it, and the texts are written back as read.
TEST(XlsxExternalLinks, NamesOfTheLinkedBookReadItsCachedCells) {
  // Markup_Cost is defined three times: for sheet 0 at MarkupSheet!B1 with 1.5, for sheet 2 at
  // MarkupTestSheet!B1 with 1.9, and for the whole book at CostSheet!B5 with 1.8. The three values
  // differ, so taking the wrong definition shows in the result. Twic is a calculation and not a
  // reference.
  const std::string link =
      std::string("<externalLink") + kNs +
      R"(><externalBook r:id="rId1"><sheetNames><sheetName val="MarkupSheet"/><sheetName val="CostSheet"/>)"
      R"(<sheetName val="MarkupTestSheet"/></sheetNames><definedNames>)"
      R"(<definedName name="COSTS" refersTo="='CostSheet'!$A$2:$B$3"/>)"
      R"(<definedName name="Markup_Cost" refersTo="='MarkupSheet'!$B$1" sheetId="0"/>)"
      R"(<definedName name="Markup_Cost" refersTo="='MarkupTestSheet'!$B$1" sheetId="2"/>)"
      R"(<definedName name="Markup_Cost" refersTo="='CostSheet'!$B$5"/>)"
      R"(<definedName name="Twic" refersTo="=2*3"/></definedNames><sheetDataSet>)"
      R"(<sheetData sheetId="0"><row r="1"><cell r="B1"><v>1.5</v></cell></row></sheetData>)"
      R"(<sheetData sheetId="1"><row r="2"><cell r="A2" t="str"><v>x123</v></cell><cell r="B2"><v>12.3</v></cell></row>)"
      R"(<row r="3"><cell r="A3" t="str"><v>x124</v></cell><cell r="B3"><v>14.2</v></cell></row>)"
      R"(<row r="5"><cell r="B5"><v>1.8</v></cell></row></sheetData>)"
      R"(<sheetData sheetId="2"><row r="1"><cell r="B1"><v>1.9</v></cell></row></sheetData>)"
      R"(</sheetDataSet></externalBook></externalLink>)";
  Package p = LinkedPackage(link, Rel("rId1", "externalLinkPath", "XRefCalcData.xls", "External"));
  // Replaces the sheet LinkedPackage supplies, keeping its link and relationship parts.
  p.sheets = {R"(<sheetData><row r="2"><c r="A2"><v>2</v></c><c r="B2" t="inlineStr"><is><t>x123</t></is></c>)"
              R"(<c r="C2"><f>VLOOKUP(B2,[1]!COSTS,2,FALSE)</f><v>12.3</v></c><c r="D2"><f>C2*A2</f><v>24.6</v></c>)"
              R"(<c r="E2"><f>D2*[1]MarkupSheet!Markup_Cost</f><v>36.9</v></c></row>)"
              R"(<row r="3"><c r="E3"><f>D2*[1]!Markup_Cost</f><v>44.28</v></c></row>)"
              R"(<row r="4"><c r="E4"><f>D2*[1]MarkupTestSheet!Markup_Cost</f><v>46.74</v></c></row>)"
              R"(<row r="5"><c r="E5"><f>[1]!Twic</f><v>6</v></c></row></sheetData>)"};
  // VLOOKUP finds x123 in the first column of COSTS and returns 12.3 from the second. D2 is 12.3 *
  // 2 = 24.6. From there E2 is 24.6 * 1.5 = 36.9, E3 is 24.6 * 1.8 = 44.28 and E4 is 24.6 * 1.9 =
  // 46.74.
  const std::vector<Calculated> cases = {
      {u"C2", "12.3", u"VLOOKUP(B2,[1]!COSTS,2,FALSE)"},
      {u"E2", "36.9", u"D2*[1]MarkupSheet!Markup_Cost"},
      {u"E3", "44.28", u"D2*[1]!Markup_Cost"},
      {u"E4", "46.74", u"D2*[1]MarkupTestSheet!Markup_Cost"},
      // A name that is no cell or area of the book has nothing in the copy to calculate from.
      {u"E5", "#REF!", u"[1]!Twic"},
  };
  Reader r;
  r.Load(p.Zip());
  ExpectCalculated(r, cases);
}

// A formula of the file that calls a name the workbook does not define keeps it as a name without a
// definition, as the format's program reads it (and as an .xls holds one): a database criterion
// reads such a name as the field of that name. The values are those of poi's DGet.xls, whose
// criteria cells call names it declares without a definition; saved as .xlsx, the names have no
// form in the package (an empty definedName is a damaged workbook to the peers), the formulas keep
// their text, and the read of that file makes the names again.
TEST(XlsxFormulas, ANameTheWorkbookLacksIsANameWithoutADefinition) {
  Package p;
  // These small builders write one cell each: an inline string, a number or a boolean. Their text
  // goes into the XML unescaped, so the table below must not contain markup characters such as &
  // or <.
  const auto text = [](const char* Ref, const char* Text) {
    return std::string("<c r=\"") + Ref + "\" t=\"inlineStr\"><is><t>" + Text + "</t></is></c>";
  };
  const auto number = [](const char* Ref, const char* Value) {
    return std::string("<c r=\"") + Ref + "\"><v>" + Value + "</v></c>";
  };
  const auto flag = [](const char* Ref, bool Value) {
    return std::string("<c r=\"") + Ref + "\" t=\"b\"><v>" + (Value ? "1" : "0") + "</v></c>";
  };
  std::string data = "<sheetData><row r=\"2\">" + text("F2", "name") + text("G2", "age") + text("H2", "size") +
                     text("I2", "headgear") + text("J2", "glasses") + "</row>";
  // The numbers are held as text and written to the XML unchanged. An empty size marks the record
  // whose size cell is a text and not a number.
  const struct {
    const char *name, *age, *size, *headgear;
    bool glasses;
  } rows[] = {{"Huey", "6", "45", "cap~", false},
              {"Dewey", "7", "", "cap?", false},
              {"Louie", "8", "47", "cap*", false},
              {"Donald", "32", "70", "sailor's hat", false},
              {"Scrooge", "62", "65", "top hat", true}};
  // The header stands in row 2, so the five records fill rows 3 to 7 and complete the range
  // $F$2:$J$7 that the DGET formulas name. Adding a record means changing that range as well.
  int row = 3;
  for (const auto& d : rows) {
    const std::string n = std::to_string(row++);
    data += "<row r=\"" + n + "\">" + text(("F" + n).c_str(), d.name) + number(("G" + n).c_str(), d.age) +
            (*d.size ? number(("H" + n).c_str(), d.size) : text(("H" + n).c_str(), "fourty-six")) +
            text(("I" + n).c_str(), d.headgear) + flag(("J" + n).c_str(), d.glasses) + "</row>";
  }
  // The label over each criterion is Formula, which is no field of the database. That makes the
  // cell below it a calculated criterion, tested for each record, and not a value to look for in a
  // column.
  data += "<row r=\"46\">" + text("H46", "Formula") + text("I46", "Formula") + text("J46", "Formula") + "</row>";
  data += R"(<row r="47"><c r="B47" t="str"><f>DGET($F$2:$J$7,"name",H46:H47)</f><v>Scrooge</v></c>)"
          R"(<c r="H47" t="e"><f>glasses=TRUE</f><v>#NAME?</v></c><c r="I47" t="e"><f>age&lt;7</f><v>#NAME?</v></c>)"
          R"(<c r="J47" t="e"><f>size/7=10</f><v>#NAME?</v></c></row>)"
          R"(<row r="48"><c r="B48" t="str"><f>DGET($F$2:$J$7,"name",I46:I47)</f><v>Huey</v></c></row>)"
          R"(<row r="49"><c r="B49" t="str"><f>DGET($F$2:$J$7,"name",J46:J47)</f><v>Donald</v></c></row>)"
          "</sheetData>";
  p.sheets = {data};
  // DGET needs exactly one matching record. glasses=TRUE holds for Scrooge alone, age<7 for Huey
  // with 6 but not for Dewey with 7, and size/7=10 for Donald, since 70/7 is 10.
  const std::vector<Calculated> cases = {
      {u"B47", "\"Scrooge\"", u"DGET($F$2:$J$7,\"name\",H46:H47)"},
      {u"B48", "\"Huey\"", u"DGET($F$2:$J$7,\"name\",I46:I47)"},
      {u"B49", "\"Donald\"", u"DGET($F$2:$J$7,\"name\",J46:J47)"},
      // Outside a criterion the name is what a name without a definition is: #NAME?.
      {u"H47", "#NAME?", u"glasses=TRUE"},
      {u"I47", "#NAME?", u"age<7"},
      {u"J47", "#NAME?", u"size/7=10"},
  };
  // The same checks run on the first read and on the file that was saved and read again, so both
  // have to give the same values, texts and names.
  const auto check = [&](Reader& R) {
    ExpectCalculated(R, cases);
    std::vector<std::u16string> names;
    // The names are expected in the order in which the formulas of row 47 first use them. An empty
    // text after the equals sign shows that the name exists without a definition.
    for (const auto& n : *R.W().DefinedNames) {
      std::u16string definition;
      n->GetDefinition(definition);
      names.push_back(n->GetDisplayName() + u"=" + definition);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"glasses=", u"age=", u"size="}));
  };
  Reader r;
  r.Load(p.Zip());
  check(r);
  wb::TMemoryStream saved;
  r.Book().SaveToStream(saved);
  const std::string zip(saved.Bytes().begin(), saved.Bytes().end());
  // The search covers the whole workbook part, so it rules out an empty list of names as well as a
  // single entry.
  EXPECT_EQ(opc_testing::ReadZip(zip).at("xl/workbook.xml").find("definedName"), std::string::npos)
      << opc_testing::ReadZip(zip).at("xl/workbook.xml");
  Reader back;
  back.Load(zip);
  check(back);
}

TEST(XlsxExternalLinks, DamagedLinks) {
  // The search text includes the start of cell D2, which pins the match to the boolean in C2. The
  // 8 characters replaced are exactly <v>1</v>, so the rest of the part stays well formed.
  std::string badBool = kLinkBook;
  badBool.replace(badBool.find("<v>1</v></cell><cell r=\"D2\""), 8, "<v>yes</v>");
  // The target externalLink2.xml is relative to the folder of the link part and so names that same
  // part. A reader that followed relationships without keeping track of visited parts would not
  // come to an end here.
  Package loop = LinkedPackage(
      kLinkBook, Rel("rId1", "externalLink", "externalLink2.xml") + Rel("rId2", "externalLinkPath", "../workbook.xml"));
  // The link part stays in the package, but with the workbook's relationship gone the id rIdL2 in
  // the list of references cannot be resolved.
  Package missing = LinkedPackage(kLinkBook, "");
  missing.workbookRels.clear();
  Package badMode = LinkedPackage(kLinkBook, Rel("rId1", "externalLinkPath", "other.xlsx", "Elsewhere"));
  struct Case {
    const char* what;
    std::string zip;
    const char* error;  // "" when the read must succeed
  } cases[] = {
      {"a cached boolean that is no boolean", LinkedPackage(badBool, "").Zip(), "Invalid boolean value \"yes\""},
      {"a link part that relates to itself", loop.Zip(), ""},
      {"a missing link part", missing.Zip(), "Can not find ExternalLink in OPC"},
      {"an unknown target mode", badMode.Zip(), ""},
  };
  for (const Case& c : cases) {
    const std::string e = Error(c.zip);
    // An expected error is looked for as part of the message, so the reader may add details around
    // it. An expected success demands an empty message, and prints the actual one otherwise.
    if (*c.error) EXPECT_NE(e.find(c.error), std::string::npos) << c.what << ": " << e;
    else EXPECT_EQ(e, "") << c.what;
  }
  // A target mode that is not known is never taken for a part of the package.
  Reader r;
  // The target is kept as plain text, as for an external book, and not resolved to a path inside
  // the package.
  r.Load(badMode.Zip());
  EXPECT_EQ(r.M().XLinks->GetItem(0)->ExternalBook.Target, u"other.xlsx");
}

// ---------------------------------------------------------------------------------------------
// Pivot caches and connections

TEST(XlsxWorkbook, PivotCachesAndConnectionsAreKeptWhole) {
  Package p;
  // The three caches cover three situations: the first has records, the second has no r:id and so
  // no records, and the third has records in other namespaces.
  p.afterSheets = R"(<pivotCaches><pivotCache cacheId="7" r:id="rIdP1"/><pivotCache cacheId="9" r:id="rIdP2"/>)"
                  R"(<pivotCache cacheId="11" r:id="rIdP3"/></pivotCaches>)";
  p.workbookRels = Rel("rIdP1", "pivotCacheDefinition", "pivotCache/pivotCacheDefinition1.xml") +
                   Rel("rIdP2", "pivotCacheDefinition", "pivotCache/pivotCacheDefinition2.xml") +
                   Rel("rIdP3", "pivotCacheDefinition", "pivotCache/pivotCacheDefinition3.xml") +
                   Rel("rIdC", "connections", "connections.xml");
  // Kept in a variable because the same text serves as the content of the first records part and
  // as the expected result for the first and the third cache.
  const std::string records =
      std::string("<pivotCacheRecords") + kNs + R"( count="1"><r><n v="1"/></r></pivotCacheRecords>)";
  p.extra = {
      {"xl/pivotCache/pivotCacheDefinition1.xml",
       std::string("<pivotCacheDefinition") + kNs +
           R"( r:id="rId1" recordCount="1"><cacheSource type="worksheet"/></pivotCacheDefinition>)"},
      {"xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels",
       std::string(kRelsHead) + Rel("rId1", "pivotCacheRecords", "pivotCacheRecords1.xml") + "</Relationships>"},
      {"xl/pivotCache/pivotCacheRecords1.xml", records},
      {"xl/pivotCache/pivotCacheDefinition2.xml", std::string("<pivotCacheDefinition") + kNs + R"( recordCount="0"/>)"},
      // Records in the Strict namespaces are kept in the transitional ones the package is saved in.
      {"xl/pivotCache/pivotCacheDefinition3.xml",
       std::string("<pivotCacheDefinition") + kNs + R"( r:id="rId1" recordCount="1"/>)"},
      {"xl/pivotCache/_rels/pivotCacheDefinition3.xml.rels",
       std::string(kRelsHead) + Rel("rId1", "pivotCacheRecords", "pivotCacheRecords3.xml") + "</Relationships>"},
      {"xl/pivotCache/pivotCacheRecords3.xml",
       R"(<pivotCacheRecords xmlns="http://purl.oclc.org/ooxml/spreadsheetml/main")"
       R"( xmlns:r="http://purl.oclc.org/ooxml/officeDocument/relationships" count="1"><r><n v="1"/></r></pivotCacheRecords>)"},
      {"xl/connections.xml",
       std::string("<connections") + kNs +
           R"(><connection id="1" name="q" type="5"><dbPr connection="x"/></connection></connections>)"},
  };
  Reader r;
  r.Load(p.Zip());
  const wb::TXLSPivotCacheDefinitions& caches = r.W().PivotCaches;
  ASSERT_EQ(caches.Count(), 3);
  EXPECT_EQ(caches.GetItems(0)->CacheId, 7);
  ASSERT_NE(caches.GetItems(0)->DOM.Root()->Find(u"pivotCacheDefinition/cacheSource", false), nullptr);
  const std::vector<std::uint8_t>& bytes = caches.GetItems(0)->Records.Stream.Bytes();
  // Records are compared byte for byte, so the stored stream must be the part as it was and not a
  // rewritten form of it.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), records);
  EXPECT_EQ(caches.GetItems(1)->CacheId, 9);
  EXPECT_TRUE(caches.GetItems(1)->Records.Stream.Bytes().empty());
  const std::vector<std::uint8_t>& strict = caches.GetItems(2)->Records.Stream.Bytes();
  // Apart from its two namespace addresses, the third part has the same text as records. After
  // those are replaced it has to be equal to it, with the attribute order unchanged.
  EXPECT_EQ(std::string(strict.begin(), strict.end()), records);
  const xml::TXpgDOMNode* c = r.W().Connections.Root()->Find(u"connections/connection/dbPr", false);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Attributes.Find(u"connection")->Value, u"x");
  // Read parts are not kept again as unknown ones.
  for (const char* name : {"pivotCacheDefinition1.xml", "pivotCacheRecords1.xml", "connections.xml"}) {
    bool kept = false;
    // Both lists are searched, because a part could be kept for the package root or for the
    // workbook. A part that was read and also kept there would be held twice.
    for (const wb::TXLSSavedFileDataList* list : {&r.M().FileData->RootParts, &r.M().FileData->WorkbookParts})
      for (int i = 0; i < list->Count(); ++i)
        kept |= core::utf16_to_utf8(list->GetItems(i)->Target).find(name) != std::string::npos;
    EXPECT_FALSE(kept) << name;
  }
}

TEST(XlsxWorkbook, MissingPivotParts) {
  Package p;
  p.afterSheets = R"(<pivotCaches><pivotCache cacheId="1" r:id="rIdP1"/></pivotCaches>)";
  // At this point the workbook refers to rIdP1 but has no such relationship, so the first lookup
  // fails. The message names the id that was not found.
  EXPECT_NE(Error(p.Zip()).find("Can not find pivotCacheDefintion rIdP1 in OPC"), std::string::npos);
  // With this relationship and its part added, the first lookup succeeds and the read gets as far
  // as the definition's own r:id. That rId5 has no relationship part behind it, so the second
  // error concerns the records.
  p.workbookRels = Rel("rIdP1", "pivotCacheDefinition", "pivotCache/d.xml");
  p.extra = {{"xl/pivotCache/d.xml", std::string("<pivotCacheDefinition") + kNs + R"( r:id="rId5"/>)"}};
  EXPECT_NE(Error(p.Zip()).find("Can not find pivotCacheRecords rId5 in OPC"), std::string::npos);
}

}  // namespace
