// The .xlsx reader on small packages built part by part: what reaches the model, and the damaged
// packages that must give a clear error.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "core/unicode.h"
#include "ooxml/opc/tests/package_testing.h"
#include "ooxml/xlsx/tests/xlsx_test_package.h"
#include "ooxml/xlsx/xlsx_reader.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_store.h"
#include "workbook/colors.h"
#include "workbook/error_manager.h"
#include "workbook/manager.h"
#include "workbook/shared_strings.h"
#include "workbook/spreadsheet_component.h"
#include "workbook/style_sheet.h"
#include "workbook/testing/cell_printers.h"
#include "workbook/worksheet_data.h"

namespace {

namespace wb = workbook;

using xlsx_testing::kContentTypes;
using xlsx_testing::kNs;
using xlsx_testing::kRootRels;

// Returns one Relationship element, with type appended to the shared officeDocument address, so
// "styles" is enough. A target is relative to the folder of the part that owns the relationships:
// "styles.xml" in the workbook's list means xl/styles.xml. Nothing is escaped, so arguments must
// not hold quotes, ampersands or angle brackets.
std::string Rel(const std::string& id, const std::string& type, const std::string& target) {
  return R"(<Relationship Id=")" + id +
         R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)" + type + R"(" Target=")" +
         target + R"("/>)";
}

// A package of one or two sheets, with the styles and shared strings given (none when empty).
struct Book {
  // Markup that goes inside the worksheet element, root excluded. The default gives a sheet
  // without cells, so Book().Zip() is already a whole package.
  std::string sheet1 = "<sheetData/>";
  std::string sheet2;  // a second sheet when not empty
  // Like strings below, the children of the part's root element. When empty, both the part and its
  // relationship are left out.
  std::string styles;
  std::string strings;
  // The whole workbookPr element, not its attributes; Zip puts it ahead of the sheets element.
  std::string workbookPr;
  // Pasted straight after the closing quote of r:id, so a value must begin with a blank.
  std::string sheetsExtra;  // attributes of the first sheet element

  // An optional part has to be added in step: its relationship here and its bytes in parts below,
  // and for the second sheet also a sheet element in the workbook. Ids are fixed per part, so a
  // book without styles goes from rId1 to rId4 rather than renumbering.
  std::string Zip() const {
    std::string wbrels =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    wbrels += Rel("rId1", "worksheet", "worksheets/sheet1.xml");
    if (!sheet2.empty()) wbrels += Rel("rId2", "worksheet", "worksheets/sheet2.xml");
    if (!styles.empty()) wbrels += Rel("rId3", "styles", "styles.xml");
    if (!strings.empty()) wbrels += Rel("rId4", "sharedStrings", "sharedStrings.xml");
    wbrels += "</Relationships>";
    std::string book = std::string("<workbook") + kNs + ">" + workbookPr +
                       "<sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"" + sheetsExtra + "/>";
    // The second sheet is hidden in each book that has one; tests of the sheet state count on it.
    if (!sheet2.empty()) book += R"(<sheet name="Two" sheetId="2" state="hidden" r:id="rId2"/>)";
    book += "</sheets></workbook>";
    opc_testing::Parts parts = {
        {"[Content_Types].xml", kContentTypes},
        {"_rels/.rels", kRootRels},
        {"xl/workbook.xml", book},
        {"xl/_rels/workbook.xml.rels", wbrels},
        {"xl/worksheets/sheet1.xml", std::string("<worksheet") + kNs + ">" + sheet1 + "</worksheet>"}};
    if (!sheet2.empty())
      parts.push_back({"xl/worksheets/sheet2.xml", std::string("<worksheet") + kNs + ">" + sheet2 + "</worksheet>"});
    if (!styles.empty())
      parts.push_back({"xl/styles.xml", std::string("<styleSheet") + kNs + ">" + styles + "</styleSheet>"});
    if (!strings.empty())
      parts.push_back({"xl/sharedStrings.xml", std::string("<sst") + kNs + ">" + strings + "</sst>"});
    return opc_testing::MakeZip(parts);
  }
};

// Loads one package into a spreadsheet it owns and gives short access to the model. Columns come
// before rows and both count from 0, as do sheets: A1 is (0, 0) and E3 is (4, 2). Pointers and
// references taken from the model depend on this object, so it must outlive them.
class Reader {
public:
  // The xlsx neighbours are registered in n before the spreadsheet is built from it; the order
  // matters because the constructor takes n as its argument.
  Reader() {
    wb::TXLSSpreadsheetNeighbours n;
    ooxml::RegisterXlsxNeighbours(n);
    book_ = std::make_unique<wb::TXLSSpreadsheet5>(n);
  }
  // The stream is given the string's pointer and length, so zero bytes inside the archive do not
  // end it early. Exceptions from the read go on to the caller, which Error relies on.
  void Load(const std::string& zip) {
    wb::TPointerMemoryStream s(zip.data(), static_cast<std::int64_t>(zip.size()));
    book_->LoadFromStream(s, true);
  }
  wb::TXc12Manager& M() { return *book_->GetManager(); }
  wb::TXLSCellMMU& Cells(int sheet = 0) { return *M().Worksheets->GetItem(sheet)->Cells; }
  // The cell, which the test requires to be there.
  wb::TMMUCellRef Ref(int col, int row, int sheet = 0) {
    wb::TMMUCellRef ref;
    // An ASSERT cannot stand here, since it returns without a value and this method returns a
    // reference. A missing cell is therefore recorded as a failure while the test runs on.
    EXPECT_TRUE(Cells(sheet).FindCell(col, row, ref)) << col << "," << row;
    return ref;
  }
  // Gives an empty text for an absent cell, so an empty result does not prove that the cell
  // exists. Tests that need to know ask FindCell themselves.
  std::u16string Text(int col, int row, int sheet = 0) {
    std::u16string t;
    wb::TMMUCellRef ref;
    if (Cells(sheet).FindCell(col, row, ref)) Cells(sheet).GetString(ref, t);
    return t;
  }
  double Float(int col, int row, int sheet = 0) { return wb::TXLSCellMMU::GetFloat(Ref(col, row, sheet)); }

private:
  std::unique_ptr<wb::TXLSSpreadsheet5> book_;
};

// The message of the exception that loading zip throws, or an empty string when it loads. Each
// call uses a Reader of its own, so a failed load leaves nothing behind for the next.
std::string Error(const std::string& zip) {
  Reader r;
  try {
    r.Load(zip);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

TEST(XlsxReader, SheetsKeepTheOrderNamesAndStatesOfTheWorkbookPart) {
  Book b;
  b.sheet2 = R"(<sheetData><row r="1"><c r="A1"><v>2</v></c></row></sheetData>)";
  Reader r;
  r.Load(b.Zip());
  ASSERT_EQ(r.M().Worksheets->Count(), 2);
  EXPECT_EQ(r.M().Worksheets->GetItem(0)->Name, u"One");
  EXPECT_EQ(r.M().Worksheets->GetItem(1)->Name, u"Two");
  EXPECT_EQ(r.M().Worksheets->GetItem(1)->State, wb::ST_SheetState_::hidden);
  // After a load the workbook object's own list of sheets is empty: the sheets are reached through
  // Worksheets, and their file ids through FileData.
  EXPECT_EQ(r.M().Workbook->Sheets.Count(), 0);
  // An ASSERT, because the next line indexes the second entry.
  ASSERT_EQ(r.M().FileData->SheetIdCount(), 2);
  EXPECT_EQ(r.M().FileData->SheetIds[1].Id, u"rId2");
  EXPECT_EQ(r.Float(0, 0, 1), 2);
}

TEST(XlsxReader, ValueCellsOfEveryKind) {
  Book b;
  // Six items, numbered from 0 in file order. Items 1 and 2 have the same text on purpose, so that
  // merging them would show in B1, which refers to item 2.
  b.strings = R"(<si><t>plain</t></si><si><t>dup</t></si><si><t>dup</t></si>)"
              R"(<si><t>CR_x000D_LF_x000a_</t></si><si><t><![CDATA[a<b]]></t></si><si><t>温度 😀</t></si>)";
  b.sheet1 =
      R"(<sheetData><row r="1">)"
      R"(<c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>2</v></c><c r="C1"><v>1.5e3</v></c>)"
      R"(<c r="D1" t="b"><v>1</v></c><c r="E1" t="e"><v>#DIV/0!</v></c><c r="F1" t="str"><v>direct</v></c>)"
      R"(<c r="G1" t="inlineStr"><is><r><t>in</t></r><r><rPr><b/></rPr><t>line</t></r></is></c><c r="H1" s="0"/>)"
      R"(<c r="I1" t="s"><v>3</v></c><c r="J1" t="s"><v>4</v></c><c r="K1" t="s"><v>5</v></c>)"
      R"(</row></sheetData>)";
  Reader r;
  r.Load(b.Zip());
  EXPECT_EQ(r.Text(0, 0), u"plain");
  // Equal items stay two entries: the cells refer to them by file index.
  EXPECT_EQ(r.Text(1, 0), u"dup");
  EXPECT_EQ(wb::TXLSCellMMU::GetStringIndex(r.Ref(1, 0)), 2);
  EXPECT_EQ(r.M().SST->GetText(1), u"dup");
  // Exponent notation is read as a number: 1.5e3 is 1500.
  EXPECT_EQ(r.Float(2, 0), 1500);
  EXPECT_TRUE(wb::TXLSCellMMU::GetBoolean(r.Ref(3, 0)));
  EXPECT_EQ(wb::TXLSCellMMU::GetError(r.Ref(4, 0)), wb::errDiv0);
  EXPECT_EQ(r.Text(5, 0), u"direct");
  // The two runs of the inline string are joined into one text, "in" and "line".
  EXPECT_EQ(r.Text(6, 0), u"inline");
  // H1 has a style but no value. It must still exist as a blank cell, or its format would be lost.
  EXPECT_EQ(wb::TXLSCellMMU::CellType(r.Ref(7, 0)), wb::cvkBlank);
  // An _xHHHH_ escape stands for one character and its hex digits may be in either case: _x000D_
  // gives the carriage return and _x000a_ the line feed.
  EXPECT_EQ(r.Text(8, 0), u"CR\rLF\n");
  EXPECT_EQ(r.Text(9, 0), u"a<b");
  EXPECT_EQ(r.Text(10, 0), u"温度 😀");
}

// In the 1900 system 1900-01-01 is day 1, yet 1900-03-01 is 61 rather than 60, because the system
// counts a 29 February 1900 that never was. The 1904 system starts 1462 days later, so 2024-03-01
// is 45352 - 1462 = 43890 there. A time is a fraction of a day: noon adds 0.5, and 06:00:00
// without a date is 0.25.
TEST(XlsxReader, IsoDateCellsBecomeSerialsOfTheWorkbooksDateSystem) {
  struct Case {
    const char* pr;
    const char* value;
    double serial;
  } cases[] = {
      {"", "2024-03-01", 45352},
      {"", "2024-03-01T12:00:00", 45352.5},
      {"", "1900-01-01", 1},
      {"", "1900-03-01", 61},
      {"", "06:00:00", 0.25},
      {"<workbookPr date1904=\"1\"/>", "2024-03-01", 43890},
      {"<workbookPr date1904=\"1\"/>", "1904-01-02T00:00:00.000", 1},
      // A time in UTC (a streaming writer's dates): the file gave no other zone, the time is as written.
      {"", "2014-02-14T06:00:00.000Z", 41684.25},
  };
  for (const Case& c : cases) {
    Book b;
    b.workbookPr = c.pr;
    b.sheet1 = std::string(R"(<sheetData><row r="1"><c r="A1" t="d"><v>)") + c.value + "</v></c></row></sheetData>";
    // A new Reader for each case, so that the date system of one workbook cannot reach the next.
    Reader r;
    r.Load(b.Zip());
    EXPECT_DOUBLE_EQ(r.Float(0, 0), c.serial) << c.pr << c.value;
  }
  // A text that is no date keeps the text (with a warning naming the cell).
  Book bad;
  bad.sheet1 = R"(<sheetData><row r="1"><c r="A1" t="d"><v>yesterday</v></c></row></sheetData>)";
  Reader r;
  r.Load(bad.Zip());
  EXPECT_EQ(r.Text(0, 0), u"yesterday");
}

TEST(XlsxReader, CellsAndRowsWithoutReferenceFollowTheOneBefore) {
  Book b;
  // Row 3 begins at column A, giving A3 = 1 and B3 = 2. The explicit E3 moves the position, so the
  // cell after it is F3 = 4. The row without a number is then row 4, and its columns start over at
  // A4 = 5.
  b.sheet1 = R"(<sheetData><row r="3"><c><v>1</v></c><c><v>2</v></c><c r="E3"><v>3</v></c><c><v>4</v></c></row>)"
             R"(<row><c><v>5</v></c></row></sheetData>)";
  // Each sheet starts over: its first row without a reference is the sheet's first row.
  b.sheet2 = R"(<sheetData><row><c><v>6</v></c></row></sheetData>)";
  Reader r;
  r.Load(b.Zip());
  EXPECT_EQ(r.Float(0, 2), 1);
  EXPECT_EQ(r.Float(1, 2), 2);
  EXPECT_EQ(r.Float(4, 2), 3);
  EXPECT_EQ(r.Float(5, 2), 4);
  EXPECT_EQ(r.Float(0, 3), 5);
  EXPECT_EQ(r.Float(0, 0, 1), 6);
}

TEST(XlsxReader, RowsAndColumns) {
  Book b;
  b.sheet1 = R"(<cols><col min="1" max="3" width="12.5" customWidth="1" hidden="1"/></cols>)"
             R"(<sheetData><row r="2" ht="15" customHeight="1" outlineLevel="2"/><row r="4"/></sheetData>)";
  Reader r;
  r.Load(b.Zip());
  wb::TXc12DataWorksheet& w = *r.M().Worksheets->GetItem(0);
  ASSERT_EQ(w.Columns.Count(), 1);
  // The file counts columns from 1 and the model from 0, both ends included: 1 to 3 becomes 0 to
  // 2.
  EXPECT_EQ(w.Columns.GetItem(0)->Min, 0);
  EXPECT_EQ(w.Columns.GetItem(0)->Max, 2);
  EXPECT_EQ(w.Columns.GetItem(0)->Width, 12.5);
  // Two bits, for the two switches on the col element, customWidth and hidden.
  EXPECT_EQ(w.Columns.GetItem(0)->Flags, 1 | 4);
  wb::TMMURowHeader h = w.Cells->FindRow(1);
  ASSERT_TRUE(h);
  // Heights are held in twentieths of a point: 15 * 20 = 300.
  EXPECT_EQ(h.Height(), 300);
  // The outline level is kept apart from the flags, so the custom height is the one flag set here.
  EXPECT_EQ(h.Flags(), wb::TMMURowHeader::rhfCustomHeight);
  EXPECT_EQ(h.OutlineLevel(), 2);
  wb::TMMURowHeader plain = w.Cells->FindRow(3);
  ASSERT_TRUE(plain);
  // A row element without attributes still gets a header. With no ht in the file its height is the
  // marker 0xFFFF, not a size.
  EXPECT_EQ(plain.Height(), 0xFFFF);
}

TEST(XlsxReader, FormulasKeepTheirTextResultAndArrayMembers) {
  Book b;
  // The array formula stands in B1 and covers B1:B3. B2 and B3 have no f element of their own and
  // B3 not even a value, yet both must come out as members of the array.
  b.sheet1 = R"(<sheetData><row r="1"><c r="A1"><f>SUM(C1:C3)</f><v>6</v></c>)"
             R"(<c r="B1"><f t="array" ref="B1:B3">C1:C3*2</f><v>2</v></c><c r="C1"><v>1</v></c>)"
             R"(<c r="D1" t="str"><f>"x"&amp;"y"</f><v>xy</v></c><c r="E1" t="e"><f>1/0</f><v>#DIV/0!</v></c>)"
             R"(<c r="F1" t="b"><f ca="1">TRUE()</f><v>1</v></c></row>)"
             R"(<row r="2"><c r="B2"><v>4</v></c></row><row r="3"><c r="B3"/></row></sheetData>)";
  Reader r;
  r.Load(b.Zip());
  wb::TXLSCellMMU& cells = r.Cells();
  // One helper belongs to the cell store and ReadFormula fills it anew for each cell, so its
  // fields must be checked before the next formula is read.
  wb::TXLSFormulaHelper& h = cells.FormulaHelper();
  struct Case {
    int col, row;
    std::uint8_t kind;
    const char16_t* text;
  } cases[] = {
      {0, 0, wb::mfkNormal, u"SUM(C1:C3)"}, {1, 0, wb::mfkArray, u"C1:C3*2"}, {3, 0, wb::mfkNormal, u"\"x\"&\"y\""},
      {4, 0, wb::mfkNormal, u"1/0"},        {5, 0, wb::mfkNormal, u"TRUE()"}, {1, 1, wb::mfkArrayMember, u""},
      {1, 2, wb::mfkArrayMember, u""},
  };
  for (const Case& c : cases) {
    cells.ReadFormula(r.Ref(c.col, c.row));
    EXPECT_EQ(h.FormulaKind, c.kind) << c.col << "," << c.row;
    std::u16string text;
    // An array member has no source text of its own, so text stays empty for it and matches the
    // empty text in the table.
    if (c.kind != wb::mfkArrayMember) wb::TXLSCellMMU::GetFormulaSourceText(r.Ref(c.col, c.row), text);
    EXPECT_EQ(text, c.text) << c.col << "," << c.row;
    if (c.kind == wb::mfkArrayMember) {
      // A member points back to the cell that holds the formula: column 1, row 0 is B1.
      EXPECT_EQ(h.MasterCol, 1);
      EXPECT_EQ(h.MasterRow, 0);
    }
  }
  EXPECT_EQ(wb::TXLSCellMMU::GetFormulaFloat(r.Ref(0, 0)), 6);
  // B2 is an array member but keeps its own cached result, the 4 from the file.
  EXPECT_EQ(wb::TXLSCellMMU::GetFormulaFloat(r.Ref(1, 1)), 4);
  std::u16string s;
  wb::TXLSCellMMU::GetFormulaString(r.Ref(3, 0), s);
  EXPECT_EQ(s, u"xy");
  EXPECT_EQ(wb::TXLSCellMMU::GetFormulaError(r.Ref(4, 0)), wb::errDiv0);
  EXPECT_TRUE(wb::TXLSCellMMU::GetFormulaBoolean(r.Ref(5, 0)));
  wb::TXLSCellArea area;
  ASSERT_TRUE(wb::TXLSCellMMU::GetFormulaAreaRect(r.Ref(1, 0), area));
  // The last row counts from 0 as well, so B1:B3 ends at 2.
  EXPECT_EQ(area.Row2, 2);
  // A formula whose cached result is a shared-string index, as Gnumeric writes text results.
  Book gnumeric;
  gnumeric.strings = "<si><t>x</t></si><si><t>y</t></si>";
  // With t="s" the cached 1 is an index into the shared strings, so the result is item 1, "y", and
  // not the text "1".
  gnumeric.sheet1 = R"(<sheetData><row r="1"><c r="A1" t="s"><f>A2</f><v>1</v></c></row></sheetData>)";
  Reader g;
  g.Load(gnumeric.Zip());
  wb::TXLSCellMMU::GetFormulaString(g.Ref(0, 0), s);
  EXPECT_EQ(s, u"y");
}

TEST(XlsxReader, ARelationshipLoopEnds) {
  Book b;
  b.sheet1 = R"(<sheetData><row r="1"><c r="A1"><v>7</v></c></row></sheetData>)";
  opc_testing::Parts parts;
  std::string zip = b.Zip();
  // The sheet relates back to the workbook, which relates to the sheet.
  std::map<std::string, std::string> entries = opc_testing::ReadZip(zip);
  // The target is relative to xl/worksheets, so ../workbook.xml leads to xl/workbook.xml, which
  // closes the loop.
  entries["xl/worksheets/_rels/sheet1.xml.rels"] =
      R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
      Rel("rId1", "worksheet", "../workbook.xml") + "</Relationships>";
  // The archive is rebuilt from the map, so its entries are in name order; "[" sorts before "_"
  // and "x", which keeps the content types first.
  for (const auto& [name, bytes] : entries) parts.push_back({name, bytes});
  Reader r;
  r.Load(opc_testing::MakeZip(parts));
  EXPECT_EQ(r.Float(0, 0), 7);
}

// Cell format 1 points at font 1, fill 2 and border 1 by position in their lists, and at number
// format 164 by its id. The tests of rich text use this style sheet too and need fonts it does not
// hold, so adding fonts here can change what they prove.
const char kStyles[] =
    R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="0.000"/></numFmts>)"
    R"(<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><i val="0"/><u/><sz val="14"/><color rgb="FFFF0000"/><name val="Arial"/></font></fonts>)"
    R"(<fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>)"
    R"(<fill><patternFill patternType="solid"><fgColor indexed="2"/></patternFill></fill></fills>)"
    R"(<borders count="2"><border><left/><right/><top/><bottom/><diagonal/></border>)"
    R"(<border><left style="thin"/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
    R"(<xf numFmtId="164" fontId="1" fillId="2" borderId="1" xfId="0" applyNumberFormat="1" applyFont="1"><alignment horizontal="center" wrapText="1"/></xf></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(<colors><indexedColors><rgbColor rgb="FF000000"/><rgbColor rgb="FFFFFFFF"/><rgbColor rgb="FF123456"/></indexedColors></colors>)";

TEST(XlsxReader, StylesKeepTheirFileIndexes) {
  // A copy of the process's palette taken before the load; a reference would compare equal to
  // itself later whatever the load had changed.
  const std::array<std::uint32_t, wb::kXc12PaletteSize> before = wb::Xc12Palette();
  Book b;
  b.styles = kStyles;
  b.sheet1 = R"(<sheetData><row r="1"><c r="A1" s="1"><v>1</v></c></row></sheetData>)";
  Reader r;
  r.Load(b.Zip());
  wb::TXc12DataStyleSheet& s = *r.M().StyleSheet;
  EXPECT_EQ(s.NumberFormats->GetItem(164)->GetMask(), u"0.000");
  ASSERT_GE(s.XFs->Count(), 2);
  const wb::TXc12XF& xf = *s.XFs->GetItem(1);
  EXPECT_EQ(xf.GetNumberFormat()->GetMask(), u"0.000");
  // Compares addresses: the cell format must share the font record at the file's index, not hold
  // an equal font found elsewhere. The fill is checked the same way below.
  EXPECT_EQ(xf.GetFont(), s.Fonts->GetItem(1));
  EXPECT_EQ(xf.GetFont()->GetName(), u"Arial");
  EXPECT_EQ(xf.GetFont()->GetStyle(), 1);  // bold; i with val 0 is not italic
  EXPECT_EQ(xf.GetFont()->GetUnderline(), wb::xulSingle);
  EXPECT_EQ(xf.GetFont()->GetColor().ColorType, wb::xctRgb);
  // The colours fonts draw in: the file's red (as 0x00BBGGRR), and black for a font without a colour
  // element (automatic).
  wb::TXc12LogFont lf;
  // Neither expected colour equals this start value, so a call that leaves drawn unwritten fails.
  // The file's FFFF0000 has red in its third byte; with red in the lowest byte it becomes
  // 0x0000FF.
  std::uint32_t drawn = 0xFFFFFFFF;
  xf.GetFont()->GetLogFont(lf, drawn);
  EXPECT_EQ(drawn, 0x0000FFu);
  drawn = 0xFFFFFFFF;
  s.Fonts->GetItem(0)->GetLogFont(lf, drawn);
  EXPECT_EQ(drawn, 0u);
  EXPECT_EQ(xf.GetFill(), s.Fills->GetItem(2));
  // The colour stays an index instead of being resolved to the palette's rgb value.
  EXPECT_EQ(xf.GetFill()->FgColor.ColorType, wb::xctIndexed);
  // The file's palette is the workbook's: the process's palette stays as it was.
  EXPECT_EQ(wb::Xc12Palette(), before);
  EXPECT_EQ(s.IndexColorObjs->Count(), 3);
  // An absent colour element is automatic, never white.
  EXPECT_EQ(xf.GetFill()->BgColor.ColorType, wb::xctAuto);
  EXPECT_EQ(xf.GetBorder()->Left.Style, wb::cbsThin);
  EXPECT_EQ(xf.GetBorder()->Left.Color.ColorType, wb::xctAuto);
  EXPECT_EQ(xf.Alignment.GetHorizAlignment(), wb::chaCenter);
  // wrapText is the one alignment option the format sets.
  EXPECT_EQ(xf.Alignment.GetOptions(), 1);
  // Two bits, for applyNumberFormat and applyFont. The alignment element adds none, since the file
  // has no apply attribute for it.
  EXPECT_EQ(xf.GetApply(), 3);
  EXPECT_EQ(wb::TXLSCellMMU::GetStyle(r.Ref(0, 0)), 1);
}

// Each cell style keeps its own flags: a built-in style is not hidden for being built in, and a
// style of the file's own (no built-in id) is hidden only when marked so.
TEST(XlsxReader, CellStylesKeepTheirOwnFlags) {
  struct Case {
    const char* name;
    int builtinId;
    int hidden;
    int customBuiltin;
    int iLevel;
  };
  // A builtinId of -1 means that the file gives none. The order differs from the file's on
  // purpose: styles are looked up by name, so one that took over flags from its neighbour in the
  // file would show.
  const Case cases[] = {
      {"Normal", 0, 0, 0, 0}, {"Good", 26, 0, 0, 0},      {"Mine", -1, 1, 0, 0},  // no built-in id
      {"Plain", -1, 0, 0, 0}, {"RowLevel_2", 1, 1, 1, 1},
  };
  Book b;
  b.styles =
      R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>)"
      R"(<fills count="1"><fill><patternFill patternType="none"/></fill></fills>)"
      R"(<borders count="1"><border/></borders>)"
      R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
      R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
      R"(<cellStyles count="5"><cellStyle name="Normal" xfId="0" builtinId="0"/><cellStyle name="Plain" xfId="0"/>)"
      R"(<cellStyle name="Good" xfId="0" builtinId="26"/><cellStyle name="Mine" xfId="0" hidden="1"/>)"
      R"(<cellStyle name="RowLevel_2" xfId="0" builtinId="1" iLevel="1" hidden="1" customBuiltin="1"/></cellStyles>)";
  Reader r;
  r.Load(b.Zip());
  wb::TXc12DataStyleSheet& s = *r.M().StyleSheet;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const wb::TXc12CellStyle* style = s.CellStyles->Find(core::utf8_to_utf16(c.name));
    // Stops the test at a style that is not found, since the lines below read through the pointer.
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->GetBuiltinId(), c.builtinId);
    EXPECT_EQ(style->GetHidden(), c.hidden);
    EXPECT_EQ(style->GetCustomBuiltin(), c.customBuiltin);
    EXPECT_EQ(style->GetILevel(), c.iLevel);
  }
}

// The first item of a shared-string table of Strings, read from a book that shows it in A1 (its text
// checked to be Text).
const wb::TXc12SSTString* FirstSharedString(Reader& R, const std::string& Strings, const std::u16string& Text) {
  Book b;
  b.styles = kStyles;
  b.strings = Strings;
  b.sheet1 = R"(<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData>)";
  R.Load(b.Zip());
  EXPECT_EQ(R.Text(0, 0), Text);
  return R.M().SST->GetItems(0);
}

TEST(XlsxReader, RichTextRunsWithFontsTheStyleSheetLacksStillRead) {
  Reader r;
  const wb::TXc12SSTString* rec = FirstSharedString(
      r,
      R"(<si><r><t>a</t></r><r><rPr><b/><sz val="11"/><rFont val="Calibri"/></rPr><t>bc</t></r>)"
      R"(<r><rPr><i/><sz val="9"/><color rgb="FF00FF00"/><rFont val="Courier New"/></rPr><t>d</t></r></si>)",
      u"abcd");
  // Three runs in the file but two font runs: "a" has no rPr and so starts none. Index is the
  // position in the text where a font begins: "bc" at 1, and "d" at 1 + 2 = 3.
  ASSERT_EQ(wb::TXc12DataSST::GetFontRunCount(rec), 2);
  EXPECT_EQ(wb::TXc12DataSST::GetFontRun(rec, 0).Index, 1);
  EXPECT_EQ(wb::TXc12DataSST::GetFontRun(rec, 1).Index, 3);
  const wb::TXc12Font* f = wb::TXc12DataSST::GetFontRun(rec, 1).Font;
  ASSERT_TRUE(f);
  EXPECT_EQ(f->GetName(), u"Courier New");
  EXPECT_EQ(f->GetSize(), 9);
}

// Run fonts that differ in their theme colour's tint alone are fonts of their own, each with its
// tint; a run of the same font as one before shares that run's font.
TEST(XlsxReader, RunFontsOfOneThemeColourKeepTheirOwnTints) {
  // light and dark differ in nothing but the tint, so a comparison of fonts that left the tint out
  // would merge them.
  const std::string light = R"(<rPr><sz val="11"/><color theme="4" tint="0.5"/><rFont val="Calibri"/></rPr>)";
  const std::string dark = R"(<rPr><sz val="11"/><color theme="4" tint="-0.25"/><rFont val="Calibri"/></rPr>)";
  Reader r;
  const wb::TXc12SSTString* rec = FirstSharedString(
      r, "<si><r>" + light + "<t>a</t></r><r>" + dark + "<t>b</t></r><r>" + light + "<t>c</t></r></si>", u"abc");
  // The first run has an rPr here, so all three runs count.
  ASSERT_EQ(wb::TXc12DataSST::GetFontRunCount(rec), 3);
  const wb::TXc12Font* fonts[3];
  for (int i = 0; i < 3; ++i) {
    fonts[i] = wb::TXc12DataSST::GetFontRun(rec, i).Font;
    ASSERT_TRUE(fonts[i]) << i;
    EXPECT_EQ(fonts[i]->GetColor().ColorType, wb::xctTheme) << i;
    EXPECT_EQ(fonts[i]->GetColor().Index, 4) << i;
  }
  // Both tints are exact in binary, so plain equality holds.
  EXPECT_EQ(fonts[0]->GetColor().Tint, 0.5);
  EXPECT_EQ(fonts[1]->GetColor().Tint, -0.25);
  // The same address, not just an equal font: run "c" takes the record that run "a" added.
  EXPECT_EQ(fonts[2], fonts[0]);
}

TEST(XlsxReader, DamagedPackagesGiveClearErrors) {
  struct Case {
    const char* what;
    std::string zip;
    const char* error;
  };
  Book badStyle;
  // The part declares no number formats, so the cell format's 170 leads nowhere.
  badStyle.styles = R"(<cellXfs count="1"><xf numFmtId="170" fontId="0" fillId="0" borderId="0"/></cellXfs>)";
  Book badSheet;
  badSheet.sheetsExtra = "";
  std::string noSheetPart = badSheet.Zip();
  // A ZIP archive keeps its directory at the end, so the first half of this one, used below, has
  // lost it.
  const std::string good = Book().Zip();
  Case cases[] = {
      {"number format the styles lack", badStyle.Zip(), "refers to number format 170"},
      {"truncated archive", good.substr(0, good.size() / 2), ""},
      {"no archive", std::string("PK\x03\x04garbage", 11), ""},
  };
  for (const Case& c : cases) {
    const std::string e = Error(c.zip);
    // This check is what demands an error. A case with an empty expected text accepts whatever
    // message comes, since an empty text is found in every string.
    EXPECT_FALSE(e.empty()) << c.what;
    EXPECT_NE(e.find(c.error), std::string::npos) << c.what << ": " << e;
  }
}

// A cell whose shared-string index the table does not hold (past it, negative, no number) reads
// empty, and the rest of the sheet reads.
TEST(XlsxReader, StringIndexesOutsideTheTableLeaveTheCellEmpty) {
  // The table holds one item, so 1 is the first index past its end.
  for (const char* index : {"1", "-1", "x"}) {
    SCOPED_TRACE(index);
    Book b;
    b.strings = "<si><t>x</t></si>";
    b.sheet1 = std::string(R"(<sheetData><row r="1"><c r="A1" t="s"><v>)") + index +
               R"(</v></c><c r="B1" t="s"><v>0</v></c><c r="C1"><v>2</v></c></row></sheetData>)";
    Reader r;
    try {
      r.Load(b.Zip());
    } catch (const std::exception& e) {
      ADD_FAILURE() << "refused: " << e.what();
      // Goes on to the other indexes, so that one refusal does not hide the rest.
      continue;
    }
    wb::TMMUCellRef ref;
    // The cell is not made at all, rather than made with an empty text; Text could not tell the
    // two apart.
    EXPECT_FALSE(r.Cells().FindCell(0, 0, ref));
    EXPECT_EQ(r.Text(1, 0), u"x");
    EXPECT_EQ(r.Float(2, 0), 2);
  }
}

// The uncompressed size an archive declares for one entry, overwritten in its local header and its
// directory record.
std::string Redeclare(std::string zip, const std::string& name, std::uint32_t size) {
  // Writes the four bytes lowest first, as ZIP stores numbers: 0xFFFFFFF0 becomes F0 FF FF FF.
  auto put = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  };
  // Tries each "PK" in the archive. A local header has the size at offset 22 and the name at 30, a
  // directory record the size at 24 and the name at 46. The name is compared as a prefix, so a
  // name that begins another entry's name would change that one as well.
  for (std::size_t at = 0; (at = zip.find("PK", at)) != std::string::npos; ++at) {
    if (zip.compare(at, 4, "PK\x03\x04") == 0 && zip.compare(at + 30, name.size(), name) == 0) put(at + 22);
    if (zip.compare(at, 4, "PK\x01\x02") == 0 && zip.compare(at + 46, name.size(), name) == 0) put(at + 24);
  }
  return zip;
}

TEST(XlsxReader, HostileSizesEndInAClearErrorOrABoundedRead) {
  struct Case {
    const char* what;
    std::string zip;
    const char* error;         // empty: the package reads
    const char* warning = "";  // a warning the read gives
  };
  // A sheet has 1,048,576 rows, so this is the first number past the end.
  Book hugeRow;
  hugeRow.sheet1 = R"(<sheetData><row r="1048577"><c><v>1</v></c></row></sheetData>)";
  // Twenty digits, more than an unsigned 64-bit integer can hold.
  Book overflowRow;
  overflowRow.sheet1 = R"(<sheetData><row r="99999999999999999999"><c r="A1"><v>1</v></c></row></sheetData>)";
  // The row itself has no number; the bad one is in the cell's reference, which costs the cell and
  // not the whole read.
  Book hugeCellRow;
  hugeCellRow.sheet1 = R"(<sheetData><row><c r="A99999999999"><v>1</v></c></row></sheetData>)";
  // The counts claim billions of entries where there is one, so the read must go by the elements
  // it finds. The row height of 1e308 would pass the largest double once turned into twentieths of
  // a point, and the cell's style index lies far beyond the single format.
  Book hugeCounts;
  hugeCounts.strings = R"(<si><t>x</t></si>)";
  hugeCounts.styles = R"(<fonts count="2147483647"><font/></fonts><cellXfs count="4294967295"><xf/></cellXfs>)";
  hugeCounts.sheet1 = R"(<dimension ref="A1:XFD1048576"/><sheetData><row r="1" spans="1:16384" ht="1e308" )"
                      R"(outlineLevel="2147483647"><c r="A1" s="2147483647" t="s"><v>0</v></c></row></sheetData>)"
                      R"(<cols><col min="1" max="2147483647" width="1e308" style="99999"/></cols>)";
  Book strings;
  strings.strings = "<si><t>x</t></si>";
  strings.sheet1 = R"(<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData>)";
  const std::string good = strings.Zip();
  Case cases[] = {
      // The row is left out with its cells, named in a warning.
      {"row past the grid", hugeRow.Zip(), "", "lies past the last row of a sheet: it is left out with its cells"},
      {"row number past any integer", overflowRow.Zip(), "Invalid row number"},
      // The cell is left out, named in a warning.
      {"cell row past any integer", hugeCellRow.Zip(), ""},
      {"huge counts, sizes and indexes", hugeCounts.Zip(), ""},
      // A part whose data ends before its size is damaged: it costs that part.
      {"sheet part declared 4 GB", Redeclare(good, "xl/worksheets/sheet1.xml", 0xFFFFFFFFu), "",
       R"(Sheet "One" can not be read: Unexpected end of file "xl/worksheets/sheet1.xml" in ZIP; it reads empty)"},
      {"string table declared 4 GB", Redeclare(good, "xl/sharedStrings.xml", 0xFFFFFFF0u), "",
       R"(The shared strings part can not be read: Unexpected end of file "xl/sharedStrings.xml" in ZIP)"},
      // An entry whose size says empty reads as empty: its string is then missing, the cell empty.
      {"string table declared empty", Redeclare(good, "xl/sharedStrings.xml", 0), ""},
  };
  for (const Case& c : cases) {
    Reader r;
    // Set before the load, so that the warnings given during it are collected for the check below.
    r.M().Errors->SetSaveToList(true);
    std::string e, warnings;
    try {
      r.Load(c.zip);
    } catch (const std::exception& x) {
      e = x.what();
    }
    // An empty expected error means that the load must succeed, not that every message will do,
    // unlike in the test of damaged packages.
    if (*c.error) EXPECT_NE(e.find(c.error), std::string::npos) << c.what << ": " << e;
    else EXPECT_TRUE(e.empty()) << c.what << ": " << e;
    for (const wb::TXLSErrorMessage& m : r.M().Errors->Messages()) warnings += core::utf16_to_utf8(m.Text) + "\n";
    // Cases without a warning text pass here whatever was said, so an unexpected warning does not
    // fail them.
    EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.what << ": " << warnings;
  }
}

// A sheet whose part is damaged reads empty in its place, keeping what the workbook part gives it:
// its name, id, state and relationship, as the sheets around it keep theirs.
TEST(XlsxReader, ADamagedSheetKeepsItsWorkbookEntry) {
  Book b;
  b.sheet1 = R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)";
  b.sheet2 = R"(<sheetData><row r="1"><c r="A1"><v>2</v></c></row></sheetData>)";
  Reader r;
  r.M().Errors->SetSaveToList(true);
  // The second sheet's part now claims 4 GB while its data ends far sooner. The workbook part is
  // untouched, and the name, id and state checked below come from there.
  r.Load(Redeclare(b.Zip(), "xl/worksheets/sheet2.xml", 0xFFFFFFFFu));
  ASSERT_EQ(r.M().Worksheets->Count(), 2);
  // Exactly one message: the damage is reported once, and the sound first sheet gives no warning.
  ASSERT_EQ(r.M().Errors->Messages().size(), 1u);
  EXPECT_NE(core::utf16_to_utf8(r.M().Errors->Messages()[0].Text).find(R"(Sheet "Two" can not be read)"),
            std::string::npos);
  const wb::TXc12DataWorksheet& two = *r.M().Worksheets->GetItem(1);
  EXPECT_EQ(two.Name, u"Two");
  EXPECT_EQ(two.SheetId, 2);
  EXPECT_EQ(two.State, wb::ST_SheetState_::hidden);
  EXPECT_EQ(two.RelationshipId, u"rId2");
  wb::TMMUCellRef ref;
  EXPECT_FALSE(r.Cells(1).FindCell(0, 0, ref));
  EXPECT_EQ(r.M().Worksheets->GetItem(0)->RelationshipId, u"rId1");
  EXPECT_EQ(r.Float(0, 0), 1);
}

TEST(XlsxReader, MissingWorkbookAndSheetParts) {
  opc_testing::Parts noWorkbook = {{"[Content_Types].xml", kContentTypes}, {"_rels/.rels", kRootRels}};
  // The root relationships are in place but the package has no workbook part to go with them.
  EXPECT_NE(Error(opc_testing::MakeZip(noWorkbook)).find("workbook"), std::string::npos);
  opc_testing::Parts noSheet = {
      {"[Content_Types].xml", kContentTypes},
      {"_rels/.rels", kRootRels},
      {"xl/workbook.xml",
       std::string("<workbook") + kNs + R"(><sheets><sheet name="A" sheetId="1" r:id="rId9"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"></Relationships>)"}};
  // The sheet names rId9 while the workbook's relationships are empty, so there is no worksheet
  // part to fall back on. A part that is present but damaged costs its own sheet; here the whole
  // read fails.
  EXPECT_NE(Error(opc_testing::MakeZip(noSheet)).find("Can not find worksheet in OPC"), std::string::npos);
}

}  // namespace
