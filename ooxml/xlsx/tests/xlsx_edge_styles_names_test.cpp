// Styles and names at the edges: formats holding only an alignment, style indexes past the styles,
// a renamed normal style, names that do not compile or name other sheets and workbooks, page
// settings and the warnings that name only what is left out.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core/testing/require_tool.h"
#include "core/testing/tool_run.h"
#include "ooxml/xlsx/tests/xlsx_edges_testing.h"

namespace {

using namespace xlsx_edges;

// The text of each defined name of a saved workbook part, its entities decoded.
std::map<std::string, std::string> SavedNames(const std::string& Workbook) {
  static const std::regex name(R"re(<definedName name="([^"]*)"[^>]*>([^<]*)</definedName>)re");
  std::map<std::string, std::string> out;
  for (std::sregex_iterator i(Workbook.begin(), Workbook.end(), name), end; i != end; ++i) {
    std::string text = (*i)[2];
    for (const auto& [entity, c] : {std::pair<std::string, std::string>{"&apos;", "'"},
                                    {"&quot;", "\""},
                                    {"&lt;", "<"},
                                    {"&gt;", ">"},
                                    {"&amp;", "&"}})
      for (std::size_t at = 0; (at = text.find(entity, at)) != std::string::npos; at += c.size())
        text.replace(at, entity.size(), c);
    out[(*i)[1]] = text;
  }
  return out;
}

// A format whose indexes are all 0 and that holds an alignment is written with its indexes: they
// were left out, and LibreOffice took such a format for one without a font (the save's columns then
// had the widths of its own default font).
TEST(XlsxSilentEdges, AFormatHoldingOnlyAnAlignmentKeepsItsIndexes) {
  Book b;
  b.styles =
      R"(<fonts count="1"><font><sz val="11"/></font></fonts>)"
      R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"><alignment vertical="center"/></xf></cellStyleXfs>)"
      R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"><alignment vertical="center"/></xf></cellXfs>)";
  b.sheet = R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)";
  const std::string zip = b.Zip();
  sheet_dump::TWorkbookDump dump(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
  const core::testing::TempDir dir("thc_xlsx_edges");
  dump.SaveAs(dir.file("out.xlsx"));
  const std::string styles = opc_testing::ReadZip(opc_testing::ReadFile(dir.file("out.xlsx")))["xl/styles.xml"];
  for (const char* list : {"<cellStyleXfs", "<cellXfs"}) {
    const std::size_t at = styles.find(list);
    ASSERT_NE(at, std::string::npos) << styles;
    EXPECT_EQ(styles.find(R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" >)", at),
              styles.find("<xf", at))
        << list << ": " << styles;
  }
}

TEST(XlsxSilentEdges, ANameThatDoesNotCompileIsKeptAsTextAndTheRestReads) {
  Book b;
  b.names = R"(<definedNames><definedName name="Broken">SUM(One!A1,</definedName>)"
            R"(<definedName name="Good">One!$A$1</definedName></definedNames>)";
  b.sheet = R"(<sheetData><row r="1"><c r="A1"><v>7</v></c></row></sheetData>)";
  const std::string json = Dump(b.Zip());
  EXPECT_NE(
      json.find(
          "{\"name\": \"Broken\", \"scope\": -1, \"builtin\": 8, \"hidden\": false, \"formula\": \"SUM(One!A1,\"}"),
      std::string::npos)
      << json;
  EXPECT_NE(json.find("\"formula\": \"One!$A$1\""), std::string::npos) << json;
  EXPECT_NE(json.find("Defined name \\\"Broken\\\" = \\\"SUM(One!A1,\\\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"value\": 7"), std::string::npos);
}

// A cell, a row or columns given a format past the styles' cell formats (past 32 bits too) read
// with the default format, each with a warning that names it.
TEST(XlsxSilentEdges, AStyleIndexPastTheStylesIsAWarningNamingTheCell) {
  Book b;
  b.styles =
      R"(<fonts count="1"><font><sz val="11"/></font></fonts><cellXfs count="2"><xf fontId="0"/><xf fontId="0"/></cellXfs>)";
  b.sheet =
      R"(<cols><col min="2" max="3" width="9" style="7" customWidth="1"/></cols>)"
      R"(<sheetData><row r="1" s="5" customFormat="1"><c r="A1" s="99999"><v>1</v></c><c r="B1" s="4294967297"><v>2</v></c>)"
      R"(<c r="C1" s="1"><v>3</v></c></row></sheetData>)";
  const std::string json = Dump(b.Zip());
  const std::string tail = ", but the file defines 2; it is read with the default format";
  for (const std::string& text :
       {"Columns B:C of sheet \\\"One\\\" has cell format 7" + tail,
        "Row 1 of sheet \\\"One\\\" has cell format 5" + tail,
        "Cell A1 of sheet \\\"One\\\" has cell format 99999" + tail,
        "Cell B1 of sheet \\\"One\\\" has a cell format that is no whole number from 0 to 2147483647" + tail})
    EXPECT_NE(json.find(text), std::string::npos) << text << "\n" << json;
  EXPECT_EQ(json.find("Cell C1"), std::string::npos) << json;
  EXPECT_NE(json.find("\"ref\": \"B1\", \"row\": 0, \"col\": 1, \"type\": \"number\", \"value\": 2"), std::string::npos)
      << json;
}

// A file whose Normal style goes by a name of its own (a localised one, "표준") keeps it as its only
// built-in Normal style through a save: a second one beside it makes openpyxl refuse the save.
TEST(XlsxSilentEdges, ANormalStyleUnderAnotherNameStaysTheOnlyNormalStyleThroughASave) {
  Book b;
  b.styles = R"(<fonts count="1"><font><sz val="11"/></font></fonts><cellStyleXfs count="2"><xf fontId="0"/>)"
             R"(<xf numFmtId="41" fontId="0"/></cellStyleXfs><cellXfs count="2"><xf fontId="0" xfId="0"/>)"
             R"(<xf fontId="0" xfId="1"/></cellXfs><cellStyles count="2"><cellStyle name="쉼표 [0] 2" xfId="1"/>)"
             R"(<cellStyle name="표준" xfId="0" builtinId="0"/></cellStyles>)";
  b.sheet = R"(<sheetData><row r="1"><c r="A1" s="1"><v>5</v></c></row></sheetData>)";
  const std::string zip = b.Zip();
  sheet_dump::TWorkbookDump dump(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
  const core::testing::TempDir dir("thc_xlsx_edges");
  const std::string saved = dir.file("out.xlsx");
  dump.SaveAs(saved);
  const std::string styles = opc_testing::ReadZip(opc_testing::ReadFile(saved))["xl/styles.xml"];
  std::vector<std::string> builtin;
  const std::regex style(R"x(<cellStyle [^>]*name="([^"]*)"[^>]*builtinId="0")x");
  for (auto it = std::sregex_iterator(styles.begin(), styles.end(), style); it != std::sregex_iterator(); ++it)
    builtin.push_back((*it)[1]);
  EXPECT_EQ(builtin, std::vector<std::string>{"표준"}) << styles;
  REQUIRE_PYTHON_MODULES("openpyxl");
  const core::testing::ToolRun read = core::testing::RunTool(
      "/usr/bin/python3 -c 'import sys, openpyxl\n"
      "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
      "print(ws[\"A1\"].value, ws[\"A1\"].style)' " +
      saved);
  EXPECT_EQ(read.output, "5 쉼표 [0] 2\n");
}

// Gradient fills keep their kind and geometry through a save: a linear one its angle, a path one its
// kind and the rectangle its colours spread from (written without its type it reads as linear).
// A column's format that no cell uses keeps its font and number format through a save: its use by
// the column counts, or the save's purge of unused formats takes it.
TEST(XlsxSilentEdges, AColumnsOwnFormatKeepsThroughASave) {
  Book b;
  b.styles = R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="0.000"/></numFmts>)"
             R"(<fonts count="2"><font><sz val="11"/></font><font><b/><sz val="11"/><name val="Bold"/></font></fonts>)"
             R"(<cellXfs count="2"><xf fontId="0"/><xf numFmtId="164" fontId="1" applyNumberFormat="1" applyFont="1"/>)"
             R"(</cellXfs>)";
  b.sheet = R"(<cols><col min="2" max="2" width="9" style="1" customWidth="1"/></cols>)"
            R"(<sheetData><row r="1"><c r="A1"><v>5</v></c></row></sheetData>)";
  std::string json;
  std::map<std::string, std::string> saved = SavedParts(b.Parts(), json);
  const std::string& sheet = saved["xl/worksheets/sheet1.xml"];
  const std::string& styles = saved["xl/styles.xml"];
  std::smatch m;
  ASSERT_TRUE(std::regex_search(sheet, m, std::regex(R"re(<col [^>]*style="([0-9]+)")re"))) << sheet;
  // The column's format among the cell formats, and the font it names.
  const std::size_t xfs = styles.find("<cellXfs");
  ASSERT_NE(xfs, std::string::npos) << styles;
  std::string xf = styles.substr(xfs);
  for (int i = 0; i <= std::stoi(m[1]); ++i) {
    const std::size_t at = xf.find("<xf ", i == 0 ? 0 : 1);
    ASSERT_NE(at, std::string::npos) << styles;
    xf = xf.substr(at);
  }
  xf = xf.substr(0, xf.find('>'));
  ASSERT_TRUE(std::regex_search(xf, m, std::regex(R"re(numFmtId="([0-9]+)")re"))) << xf;
  EXPECT_NE(styles.find(R"(<numFmt numFmtId=")" + m[1].str() + R"(" formatCode="0.000")"), std::string::npos)
      << xf << "\n"
      << styles;
  ASSERT_TRUE(std::regex_search(xf, m, std::regex(R"re(fontId="([0-9]+)")re"))) << xf;
  std::string font = styles.substr(styles.find("<fonts"));
  for (int i = 0; i <= std::stoi(m[1]); ++i) font = font.substr(font.find("<font>", i == 0 ? 0 : 1));
  font = font.substr(0, font.find("</font>"));
  EXPECT_NE(font.find(R"(<name val="Bold")"), std::string::npos) << font << "\n" << styles;
}

TEST(XlsxSilentEdges, GradientFillsKeepTheirKindThroughASave) {
  Book b;
  const std::string stops =
      R"(<stop position="0"><color rgb="FFFF0000"/></stop><stop position="1"><color rgb="FF0000FF"/></stop>)";
  b.styles =
      R"(<fonts count="1"><font><sz val="11"/></font></fonts><fills count="4"><fill><patternFill patternType="none"/></fill>)"
      R"(<fill><patternFill patternType="gray125"/></fill><fill><gradientFill degree="90">)" +
      stops +
      R"(</gradientFill></fill><fill><gradientFill type="path" left="0.2" right="0.8" top="0.3" bottom="0.7">)" +
      stops +
      R"(</gradientFill></fill></fills><cellXfs count="3"><xf fontId="0" fillId="0"/>)"
      R"(<xf fontId="0" fillId="2" applyFill="1"/><xf fontId="0" fillId="3" applyFill="1"/></cellXfs>)";
  b.sheet = R"(<sheetData><row r="1"><c r="A1" s="1"><v>1</v></c><c r="B1" s="2"><v>2</v></c></row></sheetData>)";
  const std::string zip = b.Zip();
  sheet_dump::TWorkbookDump dump(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
  const core::testing::TempDir dir("thc_xlsx_edges");
  dump.SaveAs(dir.file("out.xlsx"));
  const std::string styles = opc_testing::ReadZip(opc_testing::ReadFile(dir.file("out.xlsx")))["xl/styles.xml"];
  std::vector<std::string> gradients;
  const std::regex gradient(R"(<gradientFill([^>]*)>)");
  for (auto it = std::sregex_iterator(styles.begin(), styles.end(), gradient); it != std::sregex_iterator(); ++it)
    gradients.push_back(std::regex_replace((*it)[1].str(), std::regex(" $"), ""));
  EXPECT_EQ(gradients, (std::vector<std::string>{R"( degree="90")",
                                                 R"( type="path" left="0.2" right="0.8" top="0.3" bottom="0.7")"}))
      << styles;
}

// A table style's elements keep their kinds, sizes and formats through a save. An element without a
// format id takes the first format where the file has formats, and is written without one where it
// has none.
TEST(XlsxSilentEdges, TableStyleElementsKeepTheirFormatsThroughASave) {
  struct Case {
    const char* name;
    std::string dxfs;
    std::vector<std::string> saved;
  } cases[] = {
      {"with formats",
       R"(<dxfs count="1"><dxf><font><b/></font></dxf></dxfs>)",
       {R"( type="wholeTable" dxfId="0")", R"( type="firstRowStripe" size="2" dxfId="0")"}},
      {"without formats", "", {R"( type="wholeTable")", R"( type="firstRowStripe" size="2")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Book b;
    const std::string first = c.dxfs.empty() ? "" : R"( dxfId="0")";
    b.styles = R"(<fonts count="1"><font><sz val="11"/></font></fonts><cellXfs count="1"><xf fontId="0"/></cellXfs>)" +
               c.dxfs + R"(<tableStyles count="1"><tableStyle name="Mine" pivot="0" count="2">)" +
               R"(<tableStyleElement type="wholeTable")" + first +
               R"(/><tableStyleElement type="firstRowStripe" size="2"/>)" + R"(</tableStyle></tableStyles>)";
    std::string saved;
    SaveWarnings(b.Zip(), saved);
    const std::string styles = opc_testing::ReadZip(saved)["xl/styles.xml"];
    std::vector<std::string> elements;
    const std::regex element(R"(<tableStyleElement([^>]*)/>)");
    for (auto it = std::sregex_iterator(styles.begin(), styles.end(), element); it != std::sregex_iterator(); ++it)
      elements.push_back(std::regex_replace((*it)[1].str(), std::regex(" $"), ""));
    EXPECT_EQ(elements, c.saved) << styles;
  }
}

// A save keeps what the file gave: an internal hyperlink stays internal whatever sheet it names (one
// the workbook lacks, one whose name holds an apostrophe), a link to a file whose name reads as a
// name of this workbook ("Book2.xlsx") stays a link to that file (it became a place in the workbook),
// a sheet without page setup gets no paper size, and an empty sheets list is told.
TEST(XlsxSilentEdges, LinksPrintSettingsAndTheSheetsListKeepThroughASave) {
  Book b;
  b.sheet = R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)"
            R"(<hyperlinks><hyperlink ref="A1" location="Missing!E27" display="gone"/>)"
            R"(<hyperlink ref="A2" location="'It''s'!B2"/><hyperlink ref="A3" location="One!A1"/>)"
            R"(<hyperlink ref="A4" r:id="rId7"/></hyperlinks>)";
  opc_testing::Parts linked = b.Parts();
  linked.push_back(
      {"xl/worksheets/_rels/sheet1.xml.rels",
       R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
       R"(<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink")"
       R"( Target="Book2.xlsx" TargetMode="External"/></Relationships>)"});
  const std::string zip = opc_testing::MakeZip(linked);
  sheet_dump::TWorkbookDump dump(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
  const core::testing::TempDir dir("thc_xlsx_edges");
  dump.SaveAs(dir.file("out.xlsx"));
  std::map<std::string, std::string> parts = opc_testing::ReadZip(opc_testing::ReadFile(dir.file("out.xlsx")));
  const std::string& sheet = parts["xl/worksheets/sheet1.xml"];
  for (const char* link : {R"(<hyperlink ref="A1" location="Missing!E27" display="gone" />)",
                           R"(<hyperlink ref="A2" location="&apos;It&apos;&apos;s&apos;!B2" />)",
                           R"(<hyperlink ref="A3" location="One!A1" />)"})
    EXPECT_NE(sheet.find(link), std::string::npos) << link << "\n" << sheet;
  const std::string& rels = parts["xl/worksheets/_rels/sheet1.xml.rels"];
  const std::size_t file = rels.find(R"(TargetMode="External" Target="Book2.xlsx")");
  EXPECT_NE(file, std::string::npos) << rels;
  EXPECT_EQ(rels.find("hyperlink", rels.find("hyperlink") + 1), std::string::npos) << "the file's link alone" << rels;
  EXPECT_NE(sheet.find(R"(<hyperlink ref="A4" r:id=")"), std::string::npos) << sheet;
  EXPECT_EQ(sheet.find("paperSize"), std::string::npos) << sheet;

  opc_testing::Parts noSheets = b.Parts();
  for (auto& [name, bytes] : noSheets)
    if (name == "xl/workbook.xml") bytes = std::string("<workbook") + kNs + "><sheets></sheets></workbook>";
  const std::string noSheetsZip = opc_testing::MakeZip(noSheets);
  sheet_dump::TWorkbookDump empty(
      core::ByteSpan(reinterpret_cast<const std::uint8_t*>(noSheetsZip.data()), noSheetsZip.size()));
  const std::string json = empty.Json();
  EXPECT_NE(json.find("The workbook part lists no sheets"), std::string::npos) << json;
}

// Warnings name what is left out only: not the styles' default slicer and timeline styles (they
// name built-in styles, and slicers are told where they are), nor attributes under a prefix the part
// declares ignorable; a slicer style of the file's own, or an unknown attribute of another
// namespace, is told.
// A link to a file beside the workbook is that file: the place in it after "#" is the link's
// location (the address kept the "#" escaped, a file of another name), a web address keeps its
// fragment, and no file name becomes a name of the workbook (each made one, with a warning that it
// did not compile).
TEST(XlsxSilentEdges, ALinkToAFileKeepsItsPlaceAndMakesNoName) {
  struct Case {
    const char* target;
    const char* address;   // in the dump
    const char* location;  // in the dump
    const char* saved;     // the target of the save's relationship
  } cases[] = {
      {"report.xlsx#Sheet1!A1", "report.xlsx", "Sheet1!A1", "report.xlsx"},
      {"sub/report.xlsx#Totals", "sub/report.xlsx", "Totals", "sub/report.xlsx"},
      {"Book1.xlsx", "Book1.xlsx", "", "Book1.xlsx"},
      {"notes.txt", "notes.txt", "", "notes.txt"},
      {"https://example.com/page#top", "https://example.com/page#top", "", "https://example.com/page#top"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Book b;
    b.sheet = R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)"
              R"(<hyperlinks><hyperlink ref="A1" r:id="rId7"/></hyperlinks>)";
    const opc_testing::Parts parts = Related(b.Parts(), kSheetRels,
                                             "<Relationship Id=\"rId7\" Type=\"" + kRel + "hyperlink\" Target=\"" +
                                                 c.target + "\" TargetMode=\"External\"/>");
    std::string json;
    std::map<std::string, std::string> saved = SavedParts(parts, json);
    EXPECT_NE(json.find(std::string(R"("address": ")") + c.address + R"(", "location": ")" + c.location + "\""),
              std::string::npos)
        << json;
    EXPECT_TRUE(std::regex_search(json, std::regex(R"re("names": \[\s*\])re"))) << json;
    EXPECT_EQ(json.find("W4034"), std::string::npos) << json;
    const std::string& sheet = saved["xl/worksheets/sheet1.xml"];
    EXPECT_NE(sheet.find(*c.location ? std::string("location=\"") + c.location + "\"" : std::string("<hyperlink ")),
              std::string::npos)
        << sheet;
    EXPECT_NE(saved[kSheetRels].find(std::string("Target=\"") + c.saved + "\""), std::string::npos)
        << saved[kSheetRels];
    const std::string names = saved["xl/workbook.xml"];
    EXPECT_EQ(names.find("definedName"), std::string::npos) << names;
  }
}

TEST(XlsxSilentEdges, WarningsNameOnlyWhatIsLeftOut) {
  const std::string mc = R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")"
                         R"( xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac")";
  const std::string defaults = R"(<extLst><ext uri="{EB79DEF2-80B8-43E5-95BD-54CBDDF9020C}" xmlns:x14="urn:x14">)"
                               R"(<x14:slicerStyles defaultSlicerStyle="SlicerStyleLight1"/></ext>)"
                               R"(<ext uri="{9260A510-F301-46a8-8635-F512D64BE5F5}" xmlns:x15="urn:x15">)"
                               R"(<x15:timelineStyles defaultTimelineStyle="TimeSlicerStyleLight1"/></ext></extLst>)";
  const std::string own = R"(<extLst><ext uri="{EB79DEF2-80B8-43E5-95BD-54CBDDF9020C}" xmlns:x14="urn:x14">)"
                          R"(<x14:slicerStyles defaultSlicerStyle="Mine"><x14:slicerStyle name="Mine"/>)"
                          R"(</x14:slicerStyles></ext></extLst>)";
  const std::string fonts = R"(<fonts count="1" x14ac:knownFonts="1"><font><sz val="11"/></font></fonts>)";
  struct Case {
    std::string root;    // attributes of the styles' root element
    std::string styles;  // its content
    const char* said;    // the warning that names the loss, "" for none
  } cases[] = {
      {mc + R"( mc:Ignorable="x14ac")", fonts + defaults, ""},
      {mc + R"( mc:Ignorable="x14ac")", fonts + own, "extension list (slicers)"},
      {mc, fonts, "x14ac:knownFonts"},
      {mc + R"( mc:Ignorable="x16r2 x14ac")", fonts + R"(<cellXfs count="1"><xf other="1"/></cellXfs>)", "other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root + c.styles);
    Book b;
    b.styles = c.styles;
    opc_testing::Parts parts = b.Parts();
    for (auto& [name, bytes] : parts)
      if (name == "xl/styles.xml") bytes = "<styleSheet" + std::string(kNs) + c.root + ">" + c.styles + "</styleSheet>";
    const std::string json = Dump(opc_testing::MakeZip(parts));
    const std::string warnings = json.substr(json.find("\"warnings\":"));
    if (*c.said) EXPECT_NE(warnings.find(c.said), std::string::npos) << warnings;
    else EXPECT_EQ(warnings.find("styles"), std::string::npos) << warnings;
  }
}

// The workbook's settings of calculation and of its own history in its extension list are nothing a
// user made or sees: a save that leaves them out is no loss to tell. What else the list holds is.
TEST(XlsxSilentEdges, TheWorkbooksCalculationSettingsLeftOutAreNoLoss) {
  const std::string settings =
      R"(<ext uri="{140A7094-0E35-4892-8432-C4D2E57EDEB5}" xmlns:x15="urn:x15"><x15:workbookPr chartTrackingRefBase="1"/></ext>)"
      R"(<ext uri="{B58B0392-4F1F-4190-BB64-5DF3571DCE5F}" xmlns:xcalcf="urn:xcalcf"><xcalcf:calcFeatures>)"
      R"(<xcalcf:feature name="microsoft.com:RD"/></xcalcf:calcFeatures></ext>)"
      R"(<ext uri="{7626C862-2A13-11E5-B345-FEFF819CDC9F}" xmlns:loext="urn:loext"><loext:extCalcPr stringRefSyntax="CalcA1"/></ext>)"
      R"(<ext uri="http://schemas.microsoft.com/office/mac/excel/2008/main" xmlns:mx="urn:mx"><mx:ArchID Flags="2"/></ext>)";
  const std::string slicers = R"(<ext uri="{BBE1A952-AA13-448E-AADC-164F8A28A991}" xmlns:x14="urn:x14">)"
                              R"(<x14:slicerCaches><x14:slicerCache r:id="rId9"/></x14:slicerCaches></ext>)";
  const struct {
    std::string list;
    const char* said;  // the warning, "" for none
  } cases[] = {
      {settings, ""},
      {settings + slicers, "The workbook part's extension list (slicers) is not read"},
      {R"(<ext uri="{00000000-0000-0000-0000-000000000001}" xmlns:y="urn:y"><y:workbookPr/><y:other/></ext>)",
       "The workbook part's extension list (1 other) is not read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    Book b;
    b.names = "<extLst>" + c.list + "</extLst>";
    const std::string json = Dump(b.Zip());
    const std::string warnings = json.substr(json.find("\"warnings\":"));
    if (*c.said) EXPECT_NE(warnings.find(c.said), std::string::npos) << warnings;
    else EXPECT_EQ(warnings.find("extension list"), std::string::npos) << warnings;
  }
  // Nor is the marker of the file's revisions under a prefix the root declares ignorable; an element of
  // that prefix that is no such marker is still named.
  for (const auto& [element, said] :
       {std::pair<std::string, bool>{R"(<xr:revisionPtr documentId="x"/>)", false}, {R"(<xr:other/>)", true}}) {
    SCOPED_TRACE(element);
    const opc_testing::Parts parts = Edited(Book().Parts(), "xl/workbook.xml", [&](std::string& x) {
      x.replace(x.find("<workbook") + 9, 0,
                R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="xr")"
                R"( xmlns:xr="http://schemas.microsoft.com/office/spreadsheetml/2014/revision")");
      x.insert(x.find("<sheets>"), element);
    });
    const std::string json = Dump(opc_testing::MakeZip(parts));
    EXPECT_EQ(json.find("Unknown Element") != std::string::npos, said) << json;
  }
}

// Names keep what they name: a sheet whose name holds an apostrophe is named with the apostrophe
// doubled inside the quotes (in names, cell formulas and print areas, read and written), a name the
// workbook lacks stays that name in a definition (not #NAME?), and a linked workbook whose path its
// writer marked missing stays so (another reader would open the path and calculate from it).
TEST(XlsxSilentEdges, NamesKeepWhatTheyNameThroughASave) {
  Book b;
  b.names = R"(<definedNames><definedName name="Here">'It''s'!$A$1</definedName>)"
            R"(<definedName name="Calc">Missing_Name*2</definedName>)"
            R"(<definedName name="Wide">SUM('It''s'!$A$1:$A$2)+Here</definedName>)"
            R"(<definedName name="Far">[1]Sheet4!$A$1</definedName>)"
            R"(<definedName name="_xlnm.Print_Area" localSheetId="0">'It''s'!$A$1:$B$2</definedName></definedNames>)";
  b.sheet = R"(<sheetData><row r="1"><c r="A1"><v>5</v></c><c r="B1"><f>Here*2</f><v>0</v></c>)"
            R"(<c r="C1"><f>'It''s'!A1+1</f><v>0</v></c><c r="D1"><f>Wide</f><v>0</v></c></row></sheetData>)";
  opc_testing::Parts parts = Edited(b.Parts(), "xl/workbook.xml", [](std::string& x) {
    x.replace(x.find("name=\"One\""), 10, "name=\"It&apos;s\"");
    x.insert(x.find("<definedNames>"), R"(<externalReferences><externalReference r:id="rId7"/></externalReferences>)");
  });
  parts = Related(parts, "xl/_rels/workbook.xml.rels",
                  Rel("rId7", kRel + "externalLink", "externalLinks/externalLink1.xml"));
  parts.push_back(
      {"xl/externalLinks/externalLink1.xml",
       std::string("<externalLink") + kNs +
           R"(><externalBook r:id="rId1"><sheetNames><sheetName val="Sheet4"/></sheetNames>)"
           R"(<sheetDataSet><sheetData sheetId="0" refreshError="1"/></sheetDataSet></externalBook></externalLink>)"});
  const std::string missing = "http://schemas.microsoft.com/office/2006/relationships/xlExternalLinkPath/xlPathMissing";
  parts.push_back({"xl/externalLinks/_rels/externalLink1.xml.rels",
                   R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                   R"(<Relationship Id="rId1" Type=")" +
                       missing + R"(" Target="Sheet4" TargetMode="External"/></Relationships>)"});
  std::string json;
  std::map<std::string, std::string> saved = SavedParts(parts, json);
  // Every name compiles (none is told) and calculates.
  EXPECT_EQ(json.find("Defined name"), std::string::npos) << json;
  for (const char* cell : {R"("B1"[^\n]*"value": 10,)", R"("C1"[^\n]*"value": 6,)", R"("D1"[^\n]*"value": 10,)"})
    EXPECT_TRUE(std::regex_search(json, std::regex(cell))) << cell << "\n" << json;
  EXPECT_NE(json.find(R"("formula": "Missing_Name*2")"), std::string::npos) << json;
  const std::map<std::string, std::string> names = SavedNames(saved["xl/workbook.xml"]);
  const std::map<std::string, std::string> expected = {{"Here", "'It''s'!$A$1"},
                                                       {"Calc", "Missing_Name*2"},
                                                       {"Wide", "SUM('It''s'!$A$1:$A$2)+Here"},
                                                       {"Far", "[1]Sheet4!$A$1"},
                                                       {"_xlnm.Print_Area", "'It''s'!$A$1:$B$2"}};
  EXPECT_EQ(names, expected) << saved["xl/workbook.xml"];
  const std::string& linkRels = saved["xl/externalLinks/_rels/externalLink1.xml.rels"];
  EXPECT_NE(linkRels.find(missing), std::string::npos) << linkRels;
}

// Margins a sheet states are written again, all of them 0 too (without the element a reader takes
// the standard margins), while a sheet that states none gets the standard ones; a paper size the
// file stated stays, 0 and the format's default Letter among them (the model's 0 alone is "none
// given", which writes none); an empty sheets list is written as the element the workbook part
// requires.
TEST(XlsxSilentEdges, ZeroMarginsZeroPaperSizeAndAnEmptySheetsListKeepThroughASave) {
  const std::string zero = R"(<pageMargins left="0" right="0" top="0" bottom="0" header="0" footer="0"/>)";
  const struct {
    std::string sheet;
    const char* saved;  // the margins or the page setup as saved
  } cases[] = {
      {zero, R"(<pageMargins left="0" right="0" top="0" bottom="0" header="0" footer="0" />)"},
      {R"(<pageMargins left="0" right="0.5" top="0" bottom="0" header="0" footer="0"/>)",
       R"(<pageMargins left="0" right="0.5" top="0" bottom="0" header="0" footer="0" />)"},
      {"", R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3" />)"},
      {R"(<pageSetup paperSize="0" orientation="landscape"/>)", R"(<pageSetup paperSize="0" orientation="landscape")"},
      {R"(<pageSetup paperSize="5" orientation="landscape"/>)", R"(<pageSetup paperSize="5" orientation="landscape")"},
      {R"(<pageSetup orientation="landscape"/>)", R"(<pageSetup orientation="landscape")"},
      // A Letter page stated with nothing else: the element went, and readers took their own paper.
      {R"(<pageSetup paperSize="1" orientation="default" scale="100" fitToWidth="1"/>)", R"(<pageSetup paperSize="1")"},
      {R"(<pageSetup paperSize="1"/>)", R"(<pageSetup paperSize="1")"},
      // An element of defaults alone is Letter paper too.
      {R"(<pageSetup/>)", R"(<pageSetup paperSize="1")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sheet);
    Book b;
    b.sheet = "<sheetData/>" + c.sheet;
    std::string json;
    std::map<std::string, std::string> saved = SavedParts(b.Parts(), json);
    const std::string& sheet = saved["xl/worksheets/sheet1.xml"];
    EXPECT_NE(sheet.find(c.saved), std::string::npos) << sheet;
  }
  Book b;
  opc_testing::Parts parts = Edited(b.Parts(), "xl/workbook.xml", [](std::string& x) {
    x.replace(x.find("<sheets>"), x.find("</sheets>") + 9 - x.find("<sheets>"), "<sheets/>");
  });
  std::string json;
  std::map<std::string, std::string> saved = SavedParts(parts, json);
  EXPECT_TRUE(std::regex_search(saved["xl/workbook.xml"], std::regex(R"(<sheets\s*/>|<sheets\s*>\s*</sheets>)")))
      << saved["xl/workbook.xml"];
}

}  // namespace
