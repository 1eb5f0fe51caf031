// The worksheet contents besides cells (views, merges, hyperlinks, conditional formats,
// validations, filters, print settings, protection), differential formats, table styles and the
// workbook's own palette, read from small packages.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "ooxml/opc/tests/package_testing.h"
#include "ooxml/xlsx/tests/xlsx_book_testing.h"
#include "ooxml/xlsx/xlsx_reader.h"
#include "workbook/colors.h"
#include "workbook/error_manager.h"
#include "workbook/manager.h"
#include "workbook/spreadsheet_component.h"
#include "workbook/style_sheet.h"
#include "workbook/testing/cell_printers.h"
#include "workbook/worksheet_data.h"

namespace {

namespace wb = workbook;

// The leading blank lets the string follow an element name directly, as in "<worksheet" + kMainNs
// + ">". The r prefix has to be bound here because the workbook and the sheets use r:id
// attributes.
const char kMainNs[] =
    R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
// Holds an opening tag only. Whoever appends relationships to it must also append
// "</Relationships>", or the part is not well-formed XML.
const char kRelNs[] = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
// Ends in a slash so that a relationship type is completed by its last word: kRelType + "styles"
// gives the full type of the styles part.
const char kRelType[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A one-sheet package: the worksheet's children, its relationships and the styles part's children.
std::string Package(const std::string& sheet, const std::string& sheetRels = "", const std::string& styles = "") {
  // One fixed list serves every package built here. It names the styles part and the bin extension
  // even when the package holds neither, so only the relationships and the parts list vary between
  // calls.
  const std::string ct =
      R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="xml" ContentType="application/xml"/>)"
      R"(<Default Extension="bin" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings"/>)"
      R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
      R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
      R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
      R"(</Types>)";
  // rId1 must match the r:id of the sheet element in xl/workbook.xml below. Targets are relative
  // to the folder of the workbook part, so "worksheets/sheet1.xml" means xl/worksheets/sheet1.xml.
  std::string bookRels = std::string(kRelNs) + R"(<Relationship Id="rId1" Type=")" + kRelType +
                         R"(worksheet" Target="worksheets/sheet1.xml"/>)";
  // The same test on styles decides further down whether the part itself is added. The two must
  // agree, or the relationship would point at a part that the package lacks.
  if (!styles.empty())
    bookRels += std::string(R"(<Relationship Id="rId2" Type=")") + kRelType + R"(styles" Target="styles.xml"/>)";
  bookRels += "</Relationships>";
  opc_testing::Parts parts = {
      {"[Content_Types].xml", ct},
      {"_rels/.rels", std::string(kRelNs) + R"(<Relationship Id="rId1" Type=")" + kRelType +
                          R"(officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
      {"xl/workbook.xml", std::string("<workbook") + kMainNs +
                              R"(><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels", bookRels},
      {"xl/worksheets/sheet1.xml", std::string("<worksheet") + kMainNs + ">" + sheet + "</worksheet>"}};
  // Without sheetRels the sheet has no relationships part at all, so an r:id in its XML then
  // refers to nothing. Some tests below rely on that.
  if (!sheetRels.empty())
    parts.push_back({"xl/worksheets/_rels/sheet1.xml.rels", std::string(kRelNs) + sheetRels + "</Relationships>"});
  if (!styles.empty())
    parts.push_back({"xl/styles.xml", std::string("<styleSheet") + kMainNs + ">" + styles + "</styleSheet>"});
  // The binary part is added only when the relationships text mentions its file name, so a test
  // asks for it through Rel() alone. The content is seven letters and two control bytes, the 9
  // bytes that the print settings test expects back.
  if (sheetRels.find("printerSettings1.bin") != std::string::npos)
    parts.push_back({"xl/printerSettings/printerSettings1.bin", std::string("DEVMODE\x01\x02", 9)});
  return opc_testing::MakeZip(parts);
}

// Builds one relationship element for Package's sheetRels. The type is only the last word, such as
// "hyperlink", since kRelType goes in front. Id and target are inserted as they are, so they must
// already be valid attribute text. Results can be joined with + to give several relationships.
std::string Rel(const std::string& id, const std::string& type, const std::string& target, bool external = false) {
  return R"(<Relationship Id=")" + id + R"(" Type=")" + kRelType + type + R"(" Target=")" + target + '"' +
         (external ? R"( TargetMode="External")" : "") + "/>";
}

// Adds short names for the inherited manager and sheet accessors, which the tests use in nearly
// every check. Both return references into the book, so the book has to outlive anything taken
// from them.
class Book : public xlsx_testing::XlsxBook {
public:
  wb::TXc12Manager& M() { return Manager(); }
  wb::TXc12DataWorksheet& W() { return Sheet(); }
};

// Builds an expected area from zero-based indexes, column before row, both corners included.
// "D4:D9" is A(3, 3, 3, 8), and a single cell repeats its corner: "B3" is A(1, 2, 1, 2).
wb::TXLSCellArea A(int c1, int r1, int c2, int r2) {
  wb::TXLSCellArea a;
  a.Col1 = c1;
  a.Row1 = r1;
  a.Col2 = c2;
  a.Row2 = r2;
  return a;
}

// Two differential formats: 0 bold red with a number format, 1 a yellow fill; and a table style.
const char kDxfStyles[] =
    R"(<dxfs count="2"><dxf><font><b/><color rgb="FFFF0000"/></font><numFmt numFmtId="170" formatCode="0.0%"/></dxf>)"
    R"(<dxf><fill><patternFill patternType="solid"><bgColor rgb="FFFFFF00"/></patternFill></fill><protection hidden="1"/></dxf></dxfs>)"
    R"(<tableStyles count="1" defaultTableStyle="TableStyleMedium9" defaultPivotStyle="PivotStyleLight16">)"
    R"(<tableStyle name="Mine" pivot="0" count="2"><tableStyleElement type="wholeTable" dxfId="1"/><tableStyleElement type="headerRow"/></tableStyle></tableStyles>)";

// Loads one sheet per case and checks the first view's zoom, pane and selection. The pane details
// are compared only in the frozen case, the only one whose XML holds a pane.
TEST(XlsxSheetContents, ViewsPanesAndSelections) {
  struct Case {
    const char* name;
    const char* xml;
    int views;
    bool frozen;
    int zoom;
    wb::TXLSCellArea selection;  // first selection's first area
  };
  // The first two cases belong together: a sheet without sheetViews has one view, yet a file with
  // two views gives two and not three, so views from the file must take the place of the initial
  // one. In the last case the active cell is E5, but the selected area stays A1 because only sqref
  // sets it.
  const Case cases[] = {
      {"no views keep the new sheet's one", "<sheetData/>", 1, false, 100, A(0, 0, 0, 0)},
      {"two views are exactly those two",
       R"(<sheetViews><sheetView workbookViewId="0" zoomScale="150"/><sheetView workbookViewId="1"/></sheetViews><sheetData/>)",
       2, false, 150, A(0, 0, 0, 0)},
      {"frozen pane with a selection",
       R"(<sheetViews><sheetView tabSelected="1" workbookViewId="0"><pane xSplit="1" ySplit="2" topLeftCell="B3" activePane="bottomRight" state="frozen"/>)"
       R"(<selection pane="bottomRight" activeCell="C4" sqref="C4:D6 F1"/></sheetView></sheetViews><sheetData/>)",
       1, true, 100, A(2, 3, 3, 5)},
      {"a selection without sqref keeps A1",
       R"(<sheetViews><sheetView workbookViewId="0"><selection activeCell="E5"/></sheetView></sheetViews><sheetData/>)",
       1, false, 100, A(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book b;
    b.Load(Package(c.xml));
    const wb::TXc12SheetViews& views = b.W().SheetViews;
    // A wrong count ends the test here, since the next line dereferences the first view.
    ASSERT_EQ(views.Count(), c.views);
    const wb::TXc12SheetView& v = *views.GetItem(0);
    EXPECT_EQ(v.zoomScale, c.zoom);
    EXPECT_EQ(v.Pane.Present, c.frozen);
    if (c.frozen) {
      EXPECT_EQ(v.Pane.state, wb::ST_PaneState_::frozen);
      EXPECT_EQ(v.Pane.xSplit, 1);
      EXPECT_EQ(v.Pane.ySplit, 2);
      // The model stores a single cell as an area whose corners are equal, so B3 is compared as
      // column 1, row 2 twice.
      EXPECT_EQ(v.Pane.topLeftCell, A(1, 2, 1, 2));
      EXPECT_EQ(v.Pane.activePane, wb::ST_Pane_::bottomRight);
      EXPECT_TRUE(v.tabSelected);
    }
    // A view may hold no selection, as in the cases whose XML gives none; the expected area is
    // compared only where one exists.
    if (v.Selections.Count() > 0) {
      const wb::TXc12Selection& s = *v.Selections.GetItem(0);
      ASSERT_GE(s.sqref.Count(), 1);
      const wb::TCellArea& a = *s.sqref.GetItem(0);
      // The sqref list holds a different area type from the expectation, so its four coordinates
      // are copied through A() to make the two comparable. "C4:D6" becomes A(2, 3, 3, 5).
      EXPECT_EQ(A(a.GetCol1(), a.GetRow1(), a.GetCol2(), a.GetRow2()), c.selection);
      if (c.frozen) {
        // The blank in "C4:D6 F1" separates two areas, while the active cell C4 is kept apart from
        // that list.
        EXPECT_EQ(s.sqref.Count(), 2);
        EXPECT_EQ(s.activeCell, A(2, 3, 2, 3));
      }
    }
  }
}

// Covers the ways a hyperlink gets its address: from an external relationship, from its location
// alone, from an id that is missing, and from a target that starts with the fragment marker. Only
// rId7 and rId8 are supplied, so rId9 is the missing one.
TEST(XlsxSheetContents, MergesAndHyperlinks) {
  Book b;
  b.Load(Package(
      R"(<sheetData/><mergeCells count="2"><mergeCell ref="A1:B2"/><mergeCell ref="D4:D9"/></mergeCells>)"
      R"(<hyperlinks><hyperlink ref="A5" r:id="rId7" location="part" display="site" tooltip="go"/>)"
      R"(<hyperlink ref="B5:C5" location="'S'!A1" display="home"/>)"
      R"(<hyperlink ref="C7" r:id="rId9"/><hyperlink ref="D1" r:id="rId8" location="#Other"/></hyperlinks>)",
      Rel("rId7", "hyperlink", "https://example.org/a/b.html", true) + Rel("rId8", "hyperlink", "#'S'!B9", true)));
  const wb::TXc12MergedCells& m = *b.W().MergedCells;
  ASSERT_EQ(m.Count(), 2);
  EXPECT_EQ(m.GetItem(0)->Area, A(0, 0, 1, 1));
  EXPECT_EQ(m.GetItem(1)->Area, A(3, 3, 3, 8));

  const wb::TXc12Hyperlinks& h = *b.W().Hyperlinks;
  ASSERT_EQ(h.Count(), 4);
  // The relationship's target is the address; the location stays apart.
  EXPECT_EQ(h.GetItem(0)->Ref, A(0, 4, 0, 4));
  EXPECT_EQ(h.GetItem(0)->Address, u"https://example.org/a/b.html");
  EXPECT_EQ(h.GetItem(0)->Location, u"part");
  EXPECT_EQ(h.GetItem(0)->Display, u"site");
  EXPECT_EQ(h.GetItem(0)->Tooltip, u"go");
  // Without a relationship the location is the address.
  EXPECT_EQ(h.GetItem(1)->Ref, A(1, 4, 2, 4));
  EXPECT_EQ(h.GetItem(1)->Address, u"'S'!A1");
  // A relationship id the sheet does not hold gives no address rather than failing the read.
  EXPECT_EQ(h.GetItem(2)->Address, u"");
  // A target behind the fragment marker is a place in this workbook, not a file.
  EXPECT_EQ(h.GetItem(3)->Address, u"'S'!B9");
  // The marker is removed only from the relationship's target. The location attribute keeps its
  // own "#" exactly as the file gave it.
  EXPECT_EQ(h.GetItem(3)->Location, u"#Other");
}

// Reads two formatting blocks. The first checks formulas and the link to a differential format,
// the second the colour scale, data bar and icon set rules, and a last package checks a dxfId that
// is out of range.
TEST(XlsxSheetContents, ConditionalFormatsUseTheStylesDifferentialFormats) {
  Book b;
  b.Load(Package(
      R"(<sheetData/><conditionalFormatting sqref="A1:A10 C1">)"
      R"(<cfRule type="cellIs" dxfId="0" priority="2" operator="between"><formula>1</formula><formula>$B$1*2</formula></cfRule>)"
      R"(<cfRule type="expression" priority="1" stopIfTrue="1"><formula>A1&gt;0</formula><formula>2</formula><formula>3</formula><formula>4</formula></cfRule>)"
      R"(</conditionalFormatting><conditionalFormatting sqref="B1:B5">)"
      R"(<cfRule type="colorScale" priority="3"><colorScale><cfvo type="min"/><cfvo type="percentile" val="50"/><cfvo type="max"/>)"
      R"(<color rgb="FFF8696B"/><color theme="4"/><color indexed="10"/></colorScale></cfRule>)"
      R"(<cfRule type="dataBar" priority="4"><dataBar minLength="5"><cfvo type="num" val="0"/><cfvo type="formula" val="$B$9"/><color rgb="FF638EC6"/></dataBar></cfRule>)"
      R"(<cfRule type="iconSet" priority="5"><iconSet iconSet="3Arrows" showValue="0"><cfvo type="percent" val="0"/><cfvo type="percent" val="33" gte="0"/><cfvo type="percent" val="67"/></iconSet></cfRule>)"
      R"(<cfRule type="dataBar" priority="6"><dataBar><cfvo type="min"/><cfvo type="max"/></dataBar></cfRule>)"
      R"(</conditionalFormatting>)",
      "", kDxfStyles));
  const wb::TXc12DataStyleSheet& ss = *b.M().StyleSheet;
  const wb::TXc12ConditionalFormattings& cf = *b.W().ConditionalFormats;
  ASSERT_EQ(cf.Count(), 2);
  const wb::TXc12ConditionalFormatting& f = *cf.GetItem(0);
  EXPECT_EQ(f.Sqref.Count(), 2);
  ASSERT_EQ(f.Rules.Count(), 2);
  const wb::TXc12CfRule& cellIs = *f.Rules.GetItem(0);
  // Pointers are compared, not contents: the rule has to refer to the style sheet's own format
  // object rather than to an equal copy.
  EXPECT_EQ(cellIs.dxf, ss.DXFs->GetItem(0));
  EXPECT_EQ(cellIs.priority, 2);
  EXPECT_EQ(cellIs.Operator, wb::ST_ConditionalFormattingOperator_::between);
  EXPECT_EQ(cellIs.Formulas[0], u"1");
  EXPECT_EQ(cellIs.Formulas[1], u"$B$1*2");
  const wb::TXc12CfRule& expr = *f.Rules.GetItem(1);
  EXPECT_EQ(expr.dxf, nullptr);  // no dxfId
  EXPECT_TRUE(expr.stopIfTrue);
  // The XML escape is decoded on reading, so the model holds "A1>0" and not "A1&gt;0".
  EXPECT_EQ(expr.Formulas[0], u"A1>0");
  EXPECT_EQ(expr.Formulas[2], u"3");  // the fourth formula is dropped

  const wb::TXc12ConditionalFormatting& g = *cf.GetItem(1);
  ASSERT_EQ(g.Rules.Count(), 4);
  const wb::TXc12ColorScale& scale = g.Rules.GetItem(0)->ColorScale;
  ASSERT_EQ(scale.Cfvos.Count(), 3);
  EXPECT_EQ(scale.Cfvos.GetItem(1)->val, u"50");
  ASSERT_EQ(scale.Colors.Count(), 3);
  // This GetItem fills a colour passed in by the caller instead of returning a pointer, hence the
  // local variable.
  wb::TXc12Color c;
  scale.Colors.GetItem(1, c);
  // The second colour was given as theme="4" and has to stay a theme colour in the model, not be
  // turned into a plain RGB value.
  EXPECT_EQ(c.ColorType, wb::xctTheme);
  const wb::TXc12DataBar& bar = g.Rules.GetItem(1)->DataBar;
  EXPECT_EQ(bar.minLength, 5);
  // A data bar keeps its two thresholds in separate members, not in a list. The second one is a
  // formula and is held as text.
  EXPECT_EQ(bar.Cfvo2.val, u"$B$9");
  EXPECT_EQ(bar.Color.RGB, 0xFF638EC6u);
  // A data bar that gives no colour has none: not the automatic colour, which a save would write.
  EXPECT_EQ(g.Rules.GetItem(3)->DataBar.Color.ColorType, wb::xctUnassigned);
  const wb::TXc12IconSet& icons = g.Rules.GetItem(2)->IconSet;
  EXPECT_FALSE(icons.showValue);
  ASSERT_EQ(icons.Cfvos.Count(), 3);
  // Only the middle threshold has gte="0", so this shows that the flag is read for each threshold
  // separately.
  EXPECT_FALSE(icons.Cfvos.GetItem(1)->gte);

  // A rule naming a format the styles lack is a damaged file, reported as such.
  Book bad;
  // kDxfStyles defines formats 0 and 1 only, so dxfId 5 is out of range. Error() gives the message
  // as text, and the check looks for the index in it, which ties the test to that wording.
  EXPECT_NE(
      bad
          .Error(Package(
              R"(<sheetData/><conditionalFormatting sqref="A1"><cfRule type="expression" dxfId="5" priority="1"><formula>1</formula></cfRule></conditionalFormatting>)",
              "", kDxfStyles))
          .find("differential format 5"),
      std::string::npos);
}

// Checks kDxfStyles on its own, without a sheet that uses it: first which parts each differential
// format carries, then the table style whose elements refer to those formats.
TEST(XlsxSheetContents, DifferentialFormatsAndTableStyles) {
  Book b;
  b.Load(Package("<sheetData/>", "", kDxfStyles));
  const wb::TXc12DataStyleSheet& ss = *b.M().StyleSheet;
  ASSERT_EQ(ss.DXFs->Count(), 2);
  const wb::TXc12DXF& bold = *ss.DXFs->GetItem(0);
  ASSERT_NE(bold.GetFont(), nullptr);
  EXPECT_EQ(bold.GetFont()->GetStyle(), 1);
  EXPECT_EQ(bold.GetFont()->GetColor().RGB, 0xFFFF0000u);
  ASSERT_NE(bold.GetNumFmt(), nullptr);
  EXPECT_EQ(bold.GetNumFmt()->GetMask(), u"0.0%");
  // A differential format states only what it changes. A part missing from the XML is therefore a
  // null pointer, which users of these formats must expect, and not a default fill or font.
  EXPECT_EQ(bold.GetFill(), nullptr);
  const wb::TXc12DXF& fill = *ss.DXFs->GetItem(1);
  ASSERT_NE(fill.GetFill(), nullptr);
  EXPECT_EQ(fill.GetFill()->BgColor.RGB, 0xFFFFFF00u);
  EXPECT_EQ(fill.GetFont(), nullptr);
  // The XML sets hidden alone, yet the value is 3 and not just the hidden flag, because locked
  // counts as set when a protection element leaves it out.
  EXPECT_EQ(fill.GetProtection(), 3);  // hidden, and locked by default

  EXPECT_EQ(ss.TableStyles->DefaultTableStyle, u"TableStyleMedium9");
  EXPECT_EQ(ss.TableStyles->DefaultPivotStyle, u"PivotStyleLight16");
  ASSERT_EQ(ss.TableStyles->Count(), 1);
  wb::TXc12TableStyle& t = *ss.TableStyles->GetItem(0);
  EXPECT_EQ(t.GetName(), u"Mine");
  EXPECT_EQ(t.GetPivot(), 0);
  ASSERT_EQ(t.GetTableStyleElements().Count(), 2);
  // Compared by pointer again: dxfId="1" has to lead to the very object held in DXFs at index 1.
  EXPECT_EQ(t.GetTableStyleElements().GetItem(0)->GetDXF(), ss.DXFs->GetItem(1));
  // No dxfId counts as the first format.
  EXPECT_EQ(t.GetTableStyleElements().GetItem(1)->GetDXF(), ss.DXFs->GetItem(0));
}

// One list rule and one whole number rule cover the flags, the texts, both formulas and a range
// list made of several areas.
TEST(XlsxSheetContents, DataValidations) {
  Book b;
  b.Load(Package(
      R"(<sheetData/><dataValidations count="2" disablePrompts="1">)"
      R"(<dataValidation type="list" allowBlank="1" showDropDown="1" showErrorMessage="1" errorTitle="Bad" error="Pick one" sqref="A1:A5 C2"><formula1>"yes,no,maybe"</formula1></dataValidation>)"
      R"(<dataValidation type="whole" operator="between" showInputMessage="1" promptTitle="N" prompt="1..9" sqref="B1"><formula1>1</formula1><formula2>$D$1+8</formula2></dataValidation>)"
      R"(</dataValidations>)"));
  const wb::TXc12DataValidations& dv = *b.W().DataValidations;
  EXPECT_TRUE(dv.disablePrompts);
  ASSERT_EQ(dv.Count(), 2);
  const wb::TXc12DataValidation& list = *dv.GetItem(0);
  EXPECT_EQ(list.type, wb::ST_DataValidationType_::list);
  EXPECT_TRUE(list.allowBlank);
  // The flag is stored as the file has it. In SpreadsheetML a set showDropDown hides the arrow in
  // the cell, so the name must not be read as "the arrow is visible".
  EXPECT_TRUE(list.showDropDown);
  EXPECT_EQ(list.error, u"Pick one");
  // The quotes belong to the formula, since they mark a literal list, and must survive the
  // reading.
  EXPECT_EQ(list.formula1, u"\"yes,no,maybe\"");
  EXPECT_EQ(list.Sqref.Count(), 2);
  // GetAsText turns the parsed areas back into the file's notation, in the original order and
  // separated by a blank.
  EXPECT_EQ(list.Sqref.GetAsText(), u"A1:A5 C2");
  const wb::TXc12DataValidation& whole = *dv.GetItem(1);
  EXPECT_EQ(whole.type, wb::ST_DataValidationType_::whole);
  EXPECT_EQ(whole.prompt, u"1..9");
  EXPECT_EQ(whole.formula2, u"$D$1+8");
}

// Every case checks the number of filter columns and sort conditions, then goes on to details of
// its own, picked by the case name.
TEST(XlsxSheetContents, AutoFilterAndSortState) {
  struct Case {
    const char* name;
    const char* xml;
    int columns;
    int sortConditions;
  };
  const Case cases[] = {
      {"two columns and a sort condition",
       R"(<autoFilter ref="A1:D20"><filterColumn colId="0"><filters blank="1"><filter val="x"/><filter val="y"/>)"
       R"(<dateGroupItem year="2024" month="3" dateTimeGrouping="month"/></filters></filterColumn>)"
       R"(<filterColumn colId="2"><customFilters and="1"><customFilter operator="greaterThan" val="5"/></customFilters></filterColumn>)"
       R"(<sortState ref="A2:D20"><sortCondition descending="1" ref="B2:B20"/></sortState></autoFilter>)",
       2, 1},
      {"a sort state without filter columns",
       R"(<autoFilter ref="A1:B9"><sortState columnSort="1" caseSensitive="1" ref="A2:B9"><sortCondition ref="A2:A9"/><sortCondition ref="B2:B9"/></sortState></autoFilter>)",
       0, 2},
      {"top ten and dynamic filters",
       R"(<autoFilter ref="A1:C9"><filterColumn colId="1"><top10 percent="1" val="10" filterVal="42"/></filterColumn>)"
       R"(<filterColumn colId="2"><dynamicFilter type="aboveAverage" val="3.5"/></filterColumn></autoFilter>)",
       2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book b;
    b.Load(Package(std::string("<sheetData/>") + c.xml));
    const wb::TXc12AutoFilter& f = *b.W().AutoFilter;
    ASSERT_EQ(f.Columns.Count(), c.columns);
    EXPECT_EQ(f.SortState.SortConditions.Count(), c.sortConditions);
    // The branch depends on how the case name begins: "two", "top", or anything else for the sort
    // state case. Renaming a case or adding one can send it to the wrong checks.
    if (std::string(c.name).starts_with("two")) {
      EXPECT_EQ(f.Ref, A(0, 0, 3, 19));
      const wb::TXc12FilterColumn& first = *f.Columns.GetItems(0);
      EXPECT_TRUE(first.Filters.blank);
      // The blank="1" attribute is a flag of its own and adds no entry to the values, so the two
      // filter elements give exactly two.
      ASSERT_EQ(first.Filters.Values.size(), 2u);
      EXPECT_EQ(first.Filters.Values[1], u"y");
      ASSERT_EQ(first.Filters.DateGroupItems.Count(), 1);
      EXPECT_EQ(first.Filters.DateGroupItems.GetItems(0)->month, 3);
      // A column has room for each kind of filter, and the kinds absent from the XML must report
      // that they are not in use. Otherwise a plain value filter could pass for a top ten or
      // dynamic one.
      EXPECT_FALSE(first.Top10.InUse);
      EXPECT_EQ(first.DynamicFilter.Type, wb::TXc12DynamicFilter::kNotInUse);
      const wb::TXc12FilterColumn& second = *f.Columns.GetItems(1);
      // The position in the list is not the column: this is the second entry, but its colId is 2,
      // because column 1 has no filter.
      EXPECT_EQ(second.colId, 2);
      EXPECT_TRUE(second.CustomFilters.InUse);
      EXPECT_TRUE(second.CustomFilters.And);
      EXPECT_EQ(second.CustomFilters.Filter1.val, u"5");
      EXPECT_EQ(second.CustomFilters.Filter2.val, u"");  // one condition fills the first slot only
      EXPECT_TRUE(f.SortState.SortConditions.GetItems(0)->descending);
      // "B2:B20" is column 1, rows 1 to 19, counted from the sheet's first cell and not from the
      // corner of the filter range.
      EXPECT_EQ(f.SortState.SortConditions.GetItems(0)->ref, A(1, 1, 1, 19));
    } else if (std::string(c.name).starts_with("top")) {
      EXPECT_TRUE(f.Columns.GetItems(0)->Top10.InUse);
      EXPECT_TRUE(f.Columns.GetItems(0)->Top10.percent);
      EXPECT_EQ(f.Columns.GetItems(0)->Top10.filterVal, 42);
      EXPECT_EQ(f.Columns.GetItems(1)->DynamicFilter.val, 3.5);
      EXPECT_NE(f.Columns.GetItems(1)->DynamicFilter.Type, wb::TXc12DynamicFilter::kNotInUse);
    } else {
      EXPECT_EQ(f.SortState.Ref, A(0, 1, 1, 8));
      EXPECT_TRUE(f.SortState.columnSort);
      EXPECT_TRUE(f.SortState.caseSensitive);
    }
  }
}

// One sheet carries all the page and protection elements, with values that mostly differ from the
// defaults so that a skipped attribute shows up. A second sheet then leaves most of them out.
TEST(XlsxSheetContents, PrintSettingsFormatAndProtection) {
  Book b;
  b.Load(Package(
      R"(<sheetPr codeName="Blatt1"><tabColor rgb="FF00B050"/><outlinePr summaryBelow="0"/><pageSetUpPr fitToPage="1"/></sheetPr>)"
      R"(<dimension ref="B2:E40"/><sheetFormatPr defaultRowHeight="15" baseColWidth="10" outlineLevelRow="2"/><sheetData/>)"
      R"(<sheetProtection password="CC1A" sheet="1" formatCells="0" selectLockedCells="1"/>)"
      R"(<printOptions gridLines="1" horizontalCentered="1"/>)"
      R"(<pageMargins left="0.5" right="0.5" top="1" bottom="1" header="0.25" footer="0.25"/>)"
      R"(<pageSetup paperSize="9" orientation="landscape" scale="80" fitToHeight="0" r:id="rId1"/>)"
      R"(<headerFooter differentFirst="1"><oddHeader>&amp;C&amp;A</oddHeader><firstFooter>Page &amp;P</firstFooter></headerFooter>)"
      R"(<rowBreaks count="2" manualBreakCount="2"><brk id="10" max="16383" man="1"/><brk id="20" max="16383" man="1"/></rowBreaks>)"
      R"(<colBreaks count="1"><brk id="3" max="1048575" man="1"/></colBreaks>)",
      Rel("rId1", "printerSettings", "../printerSettings/printerSettings1.bin")));
  wb::TXc12DataWorksheet& w = b.W();
  EXPECT_EQ(w.SheetPr.codeName, u"Blatt1");
  EXPECT_EQ(w.SheetPr.tabColor.RGB, 0xFF00B050u);
  EXPECT_FALSE(w.SheetPr.OutlinePr.summaryBelow);
  EXPECT_TRUE(w.SheetPr.PageSetUpPr.fitToPage);
  // The file gives the height in points and the model holds twentieths of a point: 15 * 20 = 300.
  EXPECT_EQ(w.SheetFormatPr.defaultRowHeight, 300);
  EXPECT_EQ(w.SheetFormatPr.baseColWidth, 10);
  EXPECT_EQ(w.SheetFormatPr.outlineLevelRow, 2);
  // The password attribute is a hash written in hexadecimal digits, so the text "CC1A" is read as
  // the number 0xCC1A.
  EXPECT_EQ(w.SheetProtection.password, 0xCC1A);
  EXPECT_TRUE(w.SheetProtection.sheet);
  EXPECT_FALSE(w.SheetProtection.formatCells);
  // formatRows is absent from the XML and still true, while formatCells was set to 0. A protection
  // element must change only the flags it names.
  EXPECT_TRUE(w.SheetProtection.formatRows);
  EXPECT_TRUE(w.SheetProtection.selectLockedCells);
  EXPECT_TRUE(w.PrintOptions.gridLines);
  EXPECT_TRUE(w.PrintOptions.horizontalCentered);
  EXPECT_EQ(w.PageMargins.left, 0.5);
  EXPECT_EQ(w.PageMargins.header, 0.25);
  EXPECT_EQ(w.PageSetup.paperSize, 9);
  EXPECT_EQ(w.PageSetup.orientation, wb::ST_Orientation_::landscape);
  EXPECT_EQ(w.PageSetup.scale, 80);
  EXPECT_EQ(w.PageSetup.fitToHeight, 0);
  ASSERT_NE(w.PageSetup.PrinterSettings, nullptr);
  // The target "../printerSettings/printerSettings1.bin" is resolved from xl/worksheets, which
  // leads to the part that Package adds. All 9 bytes must arrive, including the control bytes at
  // the end.
  EXPECT_EQ(w.PageSetup.PrinterSettings->GetSize(), 9);
  EXPECT_TRUE(w.HeaderFooter.differentFirst);
  EXPECT_EQ(w.HeaderFooter.oddHeader, u"&C&A");
  EXPECT_EQ(w.HeaderFooter.firstFooter, u"Page &P");
  ASSERT_EQ(w.RowBreaks.Count(), 2);
  EXPECT_EQ(w.RowBreaks.GetItem(1)->id, 20);
  EXPECT_TRUE(w.RowBreaks.GetItem(1)->man);
  ASSERT_EQ(w.ColBreaks.Count(), 1);
  EXPECT_EQ(w.ColBreaks.GetItem(0)->max, 1048575);

  // Without the elements the sheet keeps the defaults: protection off with its permissive flags,
  // and a page setup with no printer settings.
  Book plain;
  // No relationships are passed here, so rId5 leads nowhere. The read still succeeds, and the
  // orientation next to the id is kept.
  plain.Load(Package(R"(<sheetData/><pageSetup orientation="portrait" r:id="rId5"/>)"));
  EXPECT_FALSE(plain.W().SheetProtection.sheet);
  EXPECT_TRUE(plain.W().SheetProtection.formatCells);
  EXPECT_EQ(plain.W().PageSetup.PrinterSettings, nullptr);
  EXPECT_EQ(plain.W().PageSetup.orientation, wb::ST_Orientation_::portrait);
}

// Goes through the less common lists of a sheet with one or two entries each, so that an element
// that is skipped, or stored in the wrong list, changes a count or a value.
TEST(XlsxSheetContents, OtherListsOfTheSheet) {
  Book b;
  b.Load(Package(
      R"(<sheetData/><protectedRanges><protectedRange name="In" sqref="A1:B2 D4"/></protectedRanges>)"
      R"(<scenarios current="0"><scenario name="Hi" user="me"><inputCells r="B3" val="7"/></scenario></scenarios>)"
      R"(<customSheetViews><customSheetView guid="{11111111-2222-3333-4444-555555555555}" scale="90" showGridLines="0" topLeftCell="C3">)"
      R"(<pane ySplit="2" topLeftCell="A3" state="frozen"/><selection activeCell="B4" sqref="B4"/><rowBreaks/>)"
      R"(<colBreaks count="1"><brk id="4" man="1"/></colBreaks><pageSetup orientation="landscape"/><autoFilter ref="A1:B4"/></customSheetView></customSheetViews>)"
      R"(<cellWatches><cellWatch r="C9"/></cellWatches>)"
      R"(<ignoredErrors><ignoredError sqref="A1:A9" numberStoredAsText="1"/></ignoredErrors>)"
      R"(<oleObjects><oleObject progId="Word.Document.12" shapeId="1025" r:id="rId7"/>)"
      R"(<oleObject progId="Package" dvAspect="DVASPECT_ICON" oleUpdate="OLEUPDATE_ONCALL" shapeId="1026" r:id="rId8"/></oleObjects>)"
      R"(<controls><control shapeId="2049" r:id="rId9" name="Button 1"/><control shapeId="2050" r:id="rId10" name="Check 2"/></controls>)"));
  wb::TXc12DataWorksheet& w = b.W();
  ASSERT_EQ(w.ProtectedRanges.Count(), 1);
  EXPECT_EQ(w.ProtectedRanges.GetItems(0)->name, u"In");
  EXPECT_EQ(w.ProtectedRanges.GetItems(0)->sqref.Count(), 2);
  ASSERT_EQ(w.Scenarios.Count(), 1);
  EXPECT_EQ(w.Scenarios.GetItems(0)->user, u"me");
  ASSERT_EQ(w.Scenarios.GetItems(0)->InputCells.Count(), 1);
  // The reference "B3" is split into zero-based numbers, so its row is 2.
  EXPECT_EQ(w.Scenarios.GetItems(0)->InputCells.GetItem(0)->Row, 2);
  EXPECT_EQ(w.Scenarios.GetItems(0)->InputCells.GetItem(0)->val, u"7");
  ASSERT_EQ(w.CustomSheetViews.Count(), 1);
  const wb::TXc12CustomSheetView& v = *w.CustomSheetViews.GetItem(0);
  EXPECT_EQ(v.scale, 90);
  EXPECT_FALSE(v.showGridLines);
  EXPECT_EQ(v.topLeftCell, A(2, 2, 2, 2));
  // A custom view has its own pane, selection, breaks, page setup and filter. The XML gives these
  // only inside customSheetView, so the values have to be read into the view's members.
  EXPECT_EQ(v.Pane.ySplit, 2);
  EXPECT_EQ(v.Selection.activeCell, A(1, 3, 1, 3));
  // An empty rowBreaks element is valid and gives an empty list, and the elements after it must
  // still be read.
  EXPECT_EQ(v.RowBreaks.Count(), 0);
  ASSERT_EQ(v.ColBreaks.Count(), 1);
  EXPECT_EQ(v.ColBreaks.GetItem(0)->id, 4);
  EXPECT_EQ(v.PageSetup.orientation, wb::ST_Orientation_::landscape);
  EXPECT_EQ(v.AutoFilter.Ref, A(0, 0, 1, 3));
  ASSERT_EQ(w.CellWatches.Count(), 1);
  EXPECT_EQ(w.CellWatches.GetItem(0)->Col, 2);
  EXPECT_EQ(w.CellWatches.GetItem(0)->Row, 8);
  ASSERT_EQ(w.IgnoredErrors.Count(), 1);
  EXPECT_TRUE(w.IgnoredErrors.GetItems(0)->numberStoredAsText);
  // Each embedded object and control in its place, the first as well as the last; an object that
  // names no update mode updates always.
  ASSERT_EQ(w.OleObjects.Count(), 2);
  // The expected values stand in file order. The first object gives neither dvAspect nor
  // oleUpdate, so its row holds the defaults: content and always.
  const struct {
    const char16_t* progId;
    std::uint8_t dvAspect, oleUpdate;
    std::int32_t shapeId;
    const char16_t* rId;
  } objects[] = {
      {u"Word.Document.12", wb::ST_DvAspect_::DVASPECT_CONTENT, wb::ST_OleUpdate_::OLEUPDATE_ALWAYS, 1025, u"rId7"},
      {u"Package", wb::ST_DvAspect_::DVASPECT_ICON, wb::ST_OleUpdate_::OLEUPDATE_ONCALL, 1026, u"rId8"},
  };
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const wb::TXc12OleObject& o = *w.OleObjects.GetItem(i);
    EXPECT_EQ(o.progId, objects[i].progId);
    EXPECT_EQ(o.dvAspect, objects[i].dvAspect);
    EXPECT_EQ(o.oleUpdate, objects[i].oleUpdate);
    EXPECT_EQ(o.shapeId, objects[i].shapeId);
    // The package has no sheet relationships, so this id cannot be resolved. It is kept as text,
    // and the missing target does not fail the read.
    EXPECT_EQ(o.RId, objects[i].rId);
  }
  ASSERT_EQ(w.Controls.Count(), 2);
  // The names and ids differ between the two controls, so one overwriting the other or a swapped
  // order would be noticed.
  const struct {
    std::int32_t shapeId;
    const char16_t *rId, *name;
  } controls[] = {{2049, u"rId9", u"Button 1"}, {2050, u"rId10", u"Check 2"}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const wb::TXc12Control& c = *w.Controls.GetItem(i);
    EXPECT_EQ(c.shapeId, controls[i].shapeId);
    EXPECT_EQ(c.RId, controls[i].rId);
    EXPECT_EQ(c.name, controls[i].name);
  }
}

// The start tags of the elements called Name in a written part, without the blank the binding puts
// before ">" and "/>".
std::vector<std::string> StartTags(const std::string& Xml, const std::string& Name) {
  std::vector<std::string> out;
  // The lookahead demands a blank, "/" or ">" after the name, so asking for "x" does not also find
  // longer names that start with x. End tags begin with "</" and never match. The match stops at
  // the first ">", so an attribute value must not contain a bare one. The name goes into the
  // pattern unescaped.
  const std::regex tag("<" + Name + "(?=[ />])[^>]*>");
  for (auto it = std::sregex_iterator(Xml.begin(), Xml.end(), tag); it != std::sregex_iterator(); ++it) {
    std::string t = it->str();
    // Erases just the blank, which is the first character of the ending. In <x v="0" /> the length
    // is 11 and the ending has 3 characters, so position 8 goes and <x v="0"/> remains.
    for (const char* end : {" />", " >"})
      if (t.ends_with(end)) t.erase(t.size() - std::string(end).size(), 1);
    out.push_back(t);
  }
  return out;
}

// Read and written again, a pivot field index 0 and a published area keep what the file said, and
// what it left out stays out.
TEST(XlsxSheetContents, IndexesAndAreasWrittenAsRead) {
  // Puts field="0" beside elements with no field at all. Both would look the same if the model
  // used 0 for "not given", and the written XML would then gain or lose the attribute.
  const std::string pivot =
      R"(<sheetViews><sheetView workbookViewId="0"><pivotSelection pane="bottomRight">)"
      R"(<pivotArea field="0" type="data" fieldPosition="0"><references count="2">)"
      R"(<reference field="0" count="1"><x v="0"/></reference><reference count="1"><x v="2"/></reference>)"
      R"(</references></pivotArea></pivotSelection><pivotSelection><pivotArea type="button"/></pivotSelection>)"
      R"(</sheetView></sheetViews><sheetData/>)";
  // The first two items have an area, one a range and one a single cell. The third names a chart
  // and has no sourceRef, so none may appear when it is written.
  const std::string published =
      R"(<sheetData/><webPublishItems count="3"><webPublishItem id="1" divId="a" sourceType="range" sourceRef="A1:B2" destinationFile="a.htm"/>)"
      R"(<webPublishItem id="2" divId="b" sourceType="range" sourceRef="C3" destinationFile="b.htm"/>)"
      R"(<webPublishItem id="3" divId="c" sourceType="chart" sourceObject="Chart 1" destinationFile="c.htm"/></webPublishItems>)";
  struct Case {
    const std::string* sheet;
    const char* element;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {&pivot,
       "pivotArea",
       {R"(<pivotArea field="0" type="data" fieldPosition="0">)", R"(<pivotArea type="button"/>)"}},
      {&pivot, "reference", {R"(<reference field="0" count="1">)", R"(<reference count="1">)"}},
      {&pivot, "x", {R"(<x v="0"/>)", R"(<x v="2"/>)"}},
      {&published,
       "webPublishItem",
       {R"(<webPublishItem id="1" divId="a" sourceType="range" sourceRef="A1:B2" destinationFile="a.htm"/>)",
        R"(<webPublishItem id="2" divId="b" sourceType="range" sourceRef="C3" destinationFile="b.htm"/>)",
        R"(<webPublishItem id="3" divId="c" sourceType="chart" sourceObject="Chart 1" destinationFile="c.htm"/>)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    Book b;
    b.Load(Package(*c.sheet));
    // The saved package is unpacked and its sheet looked up by the part name used for reading.
    // at() throws when the writer gives no such part, which also fails the test.
    const std::string sheet = opc_testing::ReadZip(b.Save()).at("xl/worksheets/sheet1.xml");
    // Whole start tags are compared as text, so the order of attributes counts and an extra
    // default attribute is a failure too. The full sheet is printed on a mismatch.
    EXPECT_EQ(StartTags(sheet, c.element), c.written) << sheet;
  }
}

// Damaged worksheet contents: what cannot stand in the model is left out with a warning, what
// names a record the file lacks is an error naming it; no case may crash.
TEST(XlsxSheetContents, DamagedContents) {
  struct Case {
    const char* name;
    const char* xml;
    int merges, links;
    const char* error;  // empty: the read succeeds
  };
  // In the first case two of eight merges remain. The grid ends at column XFD and row 1048576, so
  // XFE and row 1048577 lie just outside. Of the three hyperlinks only B2 has a usable area. The
  // case with damaged views expects zero counts because its XML has no merges or links; its point
  // is that the read succeeds.
  const Case cases[] = {
      {"merges given twice, reversed, off the grid or garbage",
       R"(<sheetData/><mergeCells><mergeCell ref="A1:B2"/><mergeCell ref="A1:B2"/><mergeCell ref="C3:B1"/>)"
       R"(<mergeCell ref="XFE1:XFF2"/><mergeCell ref="A1048577:A1048578"/><mergeCell ref="??"/><mergeCell ref=""/><mergeCell ref="D4:E4"/></mergeCells>)",
       2, 0, ""},
      {"hyperlinks without a usable area",
       R"(<sheetData/><hyperlinks><hyperlink ref="" location="A1"/><hyperlink ref="ZZZZ9" location="A1"/><hyperlink ref="B2" location="A1"/></hyperlinks>)",
       0, 1, ""},
      {"a filter colour naming no differential format",
       R"(<sheetData/><autoFilter ref="A1:B3"><filterColumn colId="0"><colorFilter dxfId="3"/></filterColumn></autoFilter>)",
       0, 0, "differential format 3"},
      {"views, selections and breaks with garbage references",
       R"(<sheetViews><sheetView topLeftCell="?" workbookViewId="0"><pane xSplit="-5" topLeftCell="!!" state="frozen"/>)"
       R"(<selection activeCell="" sqref="A1:?? B2"/></sheetView></sheetViews><sheetData/>)"
       R"(<rowBreaks><brk id="-1"/><brk id="99999999"/></rowBreaks>)",
       0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book b;
    // Error() loads the package and returns the message, which is empty after a successful read,
    // so the same call serves both kinds of case.
    const std::string error = b.Error(Package(c.xml));
    if (*c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      // The counts are compared only after a successful read, so the merges and links of a case
      // that expects an error are not looked at.
      continue;
    }
    ASSERT_EQ(error, "");
    EXPECT_EQ(b.W().MergedCells->Count(), c.merges);
    EXPECT_EQ(b.W().Hyperlinks->Count(), c.links);
  }
}

// The indexed palette belongs to the workbook: its entries resolve that workbook's colours, reach
// no other workbook and never touch the process's palette.
TEST(XlsxSheetContents, IndexedPaletteBelongsToTheWorkbook) {
  std::string entries;
  // More entries than the palette holds: kept for the writer, bounded for resolving.
  for (int i = 0; i < 70; ++i) entries += i == 10 ? R"(<rgbColor rgb="FF123456"/>)" : R"(<rgbColor rgb="FF000000"/>)";
  // Font 1 uses palette index 10, the entry that stands out in the custom list, and fill 1 uses
  // index 1. The same styles are loaded with and without the custom palette, so any difference
  // comes from the palette alone.
  const std::string styles =
      R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><color indexed="10"/><sz val="11"/><name val="Calibri"/></font></fonts>)"
      R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="solid"><fgColor indexed="1"/></patternFill></fill></fills>)"
      R"(<borders count="1"><border/></borders><cellXfs count="1"><xf fontId="1" fillId="1"/></cellXfs>)";
  // Taken before either workbook is read, to be compared with the process's palette at the end.
  const wb::TXc12Palette process = wb::Xc12Palette();

  Book custom;
  custom.Load(Package("<sheetData/>", "", styles + "<colors><indexedColors>" + entries + "</indexedColors></colors>"));
  const wb::TXc12DataStyleSheet& ss = *custom.M().StyleSheet;
  // All 70 entries stay in the list, although resolving does not use those from index 64 on, as
  // the check of Palette[64] shows.
  EXPECT_EQ(ss.IndexColorObjs->Count(), 70);
  // The file writes alpha, red, green, blue, while the palette holds blue, green, red with a zero
  // top byte. FF123456 therefore becomes 0x00563412.
  EXPECT_EQ(ss.Palette[10], 0x00563412u);
  EXPECT_EQ(ss.Fonts->GetItem(1)->GetColor().ARGB, 0x00563412u);
  EXPECT_EQ(ss.Palette[64], wb::Xc12DefaultPalette[64]);  // the automatic colour stays

  // Read while the first workbook is still alive, so that a palette shared between the two would
  // show up in the checks on either one.
  Book plain;
  plain.Load(Package("<sheetData/>", "", styles));
  const wb::TXc12DataStyleSheet& ps = *plain.M().StyleSheet;
  // Without indexedColors the same font index falls back to the default palette, not to the entry
  // that the first workbook defined.
  EXPECT_EQ(ps.Fonts->GetItem(1)->GetColor().ARGB, wb::Xc12DefaultPalette[10]);
  // Indexed 1 is white in a package (the legacy start palette leaves it 0).
  EXPECT_EQ(ps.Fills->GetItem(1)->FgColor.ARGB, 0x00FFFFFFu);
  // The first workbook keeps its colours after the second was read.
  EXPECT_EQ(ss.Fonts->GetItem(1)->GetColor().ARGB, 0x00563412u);
  EXPECT_EQ(wb::Xc12Palette(), process);
}

}  // namespace
