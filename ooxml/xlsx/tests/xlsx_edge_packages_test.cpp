// Packages spelled as other writers spell them: parts under prefixes or in Strict, parts of another
// kind, entities left out, a part several sheets name. Each reads as its plain twin or says why not.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ooxml/xlsx/tests/xlsx_edges_testing.h"

namespace {

using namespace xlsx_edges;

TEST(XlsxSilentEdges, APartOfAnotherKindIsAWarningOrAnError) {
  Book sheet;
  sheet.sheet = R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)";
  sheet.sheetRoot = "chartsheet";
  const std::string json = Dump(sheet.Zip());
  EXPECT_NE(json.find("The worksheet of sheet \\\"One\\\" part has no <worksheet> root element (it has <chartsheet"),
            std::string::npos)
      << json;
  Book book;
  book.workbookRoot = "notaworkbook";
  EXPECT_NE(ReadError(book.Zip()).find("The workbook part has no <workbook> root element (it has <notaworkbook"),
            std::string::npos);
}

// Entities are never expanded, so that none can grow: an undefined one, or one that only the part's
// document type declaration declares, is left out with a warning naming the part.
TEST(XlsxSilentEdges, EntitiesLeftOutAreAWarningNamingThePart) {
  Book b;
  b.strings = R"(<si><t>x&nosuch;y</t></si>)";
  b.sheet =
      R"(<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>a&e;b</t></is></c></row></sheetData>)";
  opc_testing::Parts parts = b.Parts();
  for (auto& [name, xml] : parts)
    if (name == "xl/worksheets/sheet1.xml") xml = R"(<!DOCTYPE worksheet [<!ENTITY e "boom">]>)" + xml;
  const std::string json = Dump(opc_testing::MakeZip(parts));
  const std::string why =
      ", which is none of XML's own: entities that a document type declaration declares are "
      "not expanded, and such references are left out";
  for (const std::string& text : {std::string(R"("value": "xy")"), std::string(R"("value": "ab")"),
                                  R"(The shared strings part refers to entity \"&nosuch;\")" + why,
                                  R"(The worksheet of sheet \"One\" part refers to entity \"&e;\")" + why})
    EXPECT_NE(json.find(text), std::string::npos) << text << "\n" << json;
}

// The bytes taken for a look at a part's root element are handed to the XML reader first, over as
// many reads as it asks for: a root element after a long prolog still reads whole.
TEST(XlsxSilentEdges, ARootElementAfterALongPrologReadsWhole) {
  Book b;
  b.sheet = R"(<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>after</t></is></c></row></sheetData>)";
  opc_testing::Parts parts = b.Parts();
  std::string prolog;
  for (int i = 0; i < 20000; ++i) prolog += "<!-- " + std::to_string(i) + " -->\n";
  for (auto& [name, xml] : parts)
    if (name == "xl/worksheets/sheet1.xml") xml = prolog + xml;
  const std::string json = Dump(opc_testing::MakeZip(parts));
  EXPECT_NE(json.find(R"("value": "after")"), std::string::npos) << json.substr(0, 2000);
}

// A part that inflates to a megabyte of tiny prolog items, the most the look for the root element
// reads, still reads whole: the look goes through the head at its doublings and once at its end.
// That the look's work grows linearly is measured by bench_xlsx_bounds (its "prolog" pair).
TEST(XlsxSilentEdges, ARootElementAfterAMegabyteOfTinyItemsReadsWhole) {
  const auto repeated = [](const std::string& item, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += item;
    return text;
  };
  struct Case {
    const char* what;
    std::string prolog;
  };
  const Case cases[] = {
      {"instructions", repeated("<?p?>", 1000000)},
      {"comments", repeated("<!---->", 1000000)},
  };
  for (const Case& c : cases) {
    Book b;
    b.sheet = R"(<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>after</t></is></c></row></sheetData>)";
    opc_testing::Parts parts = b.Parts();
    for (auto& [name, xml] : parts)
      if (name == "xl/worksheets/sheet1.xml") xml.insert(xml.find("<worksheet"), c.prolog);
    const std::string json = Dump(opc_testing::MakeZip(parts));
    EXPECT_NE(json.find(R"("value": "after")"), std::string::npos) << c.what << "\n" << json.substr(0, 2000);
  }
  // A part that ends between two doublings of the head is looked through once more at its end: a part
  // of another kind is still named with its root element.
  Book sheet;
  sheet.sheet = R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)";
  sheet.sheetRoot = "chartsheet";
  opc_testing::Parts parts = sheet.Parts();
  for (auto& [name, xml] : parts)
    if (name == "xl/worksheets/sheet1.xml") xml.insert(xml.find("<chartsheet"), repeated("<?p?>", 600000));
  const std::string json = Dump(opc_testing::MakeZip(parts));
  EXPECT_NE(json.find("The worksheet of sheet \\\"One\\\" part has no <worksheet> root element (it has <chartsheet"),
            std::string::npos)
      << json.substr(0, 2000);
}

// Sheets that name one part (by one relationship or by two) would read it once each: the first
// reads it, the others stay empty with a warning. More sheets than 10000 are refused, as in .xls files.
TEST(XlsxSilentEdges, APartIsReadForOneSheetAndTheSheetsAreBounded) {
  Book b;
  b.sheet = R"(<sheetData><row r="1"><c r="A1"><v>7</v></c></row></sheetData>)";
  opc_testing::Parts parts = b.Parts();
  const std::string sheets = R"(<sheet name="One" sheetId="1" r:id="rId1"/><sheet name="Two" sheetId="2" r:id="rId1"/>)"
                             R"(<sheet name="Three" sheetId="3" r:id="rId2"/>)";
  for (auto& [name, xml] : parts) {
    if (name == "xl/workbook.xml")
      xml.replace(xml.find("<sheets>") + 8, xml.find("</sheets>") - xml.find("<sheets>") - 8, sheets);
    if (name == "xl/_rels/workbook.xml.rels")
      xml.insert(
          xml.find("</Relationships>"),
          R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)");
  }
  const std::string json = Dump(opc_testing::MakeZip(parts));
  EXPECT_EQ(std::count(json.begin(), json.end(), '7'), 1) << json;  // one cell A1 with 7, in "One"
  for (const char* sheet : {"Two", "Three"})
    EXPECT_NE(json.find(std::string("Sheet \\\"") + sheet +
                        "\\\" names the part of sheet \\\"One\\\" (xl/worksheets/sheet1.xml): it stays empty"),
              std::string::npos)
        << sheet << "\n"
        << json;

  std::string many;
  for (int i = 1; i <= 10001; ++i)
    many += "<sheet name=\"S" + std::to_string(i) + "\" sheetId=\"" + std::to_string(i) + "\" r:id=\"rId1\"/>";
  for (auto& [name, xml] : parts)
    if (name == "xl/workbook.xml")
      xml.replace(xml.find("<sheets>") + 8, xml.find("</sheets>") - xml.find("<sheets>") - 8, many);
  EXPECT_EQ(ReadError(opc_testing::MakeZip(parts)), "The workbook lists 10001 sheets, more than 10000");
}

TEST(XlsxSilentEdges, PrefixedFixturesDumpLikeTheOriginals) {
  // Every .xlsx fixture of the package, drawing, chart, binding and workbook tests.
  const std::filesystem::path ooxml = std::filesystem::path(THC_XLSX_TESTS).parent_path().parent_path();
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ooxml))
    if (entry.path().extension() == ".xlsx" && entry.path().parent_path().filename() == "fixtures")
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  EXPECT_GE(files.size(), 30u);
  for (const auto& file : files) {
    SCOPED_TRACE(std::filesystem::relative(file, ooxml).string());
    const std::string zip = opc_testing::ReadFile(file.string());
    const std::string prefixed = PrefixedZip(zip);
    ASSERT_NE(opc_testing::ReadZip(prefixed).at("xl/workbook.xml").find("<x:workbook"), std::string::npos);
    const std::string original = Dump(zip);
    EXPECT_NE(original.find("\"cells\": [\n"), std::string::npos) << "the fixture has no cells to compare";
    EXPECT_EQ(WithoutWarnings(Dump(prefixed)), WithoutWarnings(original));
    // A Strict package is saved transitional, the parts kept as they were read included.
    const std::string strict = StrictZip(zip);
    sheet_dump::TWorkbookDump dump(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(strict.data()), strict.size()));
    EXPECT_EQ(WithoutWarnings(dump.Json()), WithoutWarnings(original)) << "in Strict";
    const core::testing::TempDir dir("thc_xlsx_strict");
    dump.SaveAs(dir.file("saved.xlsx"));
    for (const auto& [name, bytes] : opc_testing::ReadZip(opc_testing::ReadFile(dir.file("saved.xlsx"))))
      EXPECT_EQ(bytes.find("http://purl.oclc.org/ooxml/"), std::string::npos) << name;
  }
  // A package made here, with styles, shared strings and names in prefixed parts as well.
  Book b;
  b.styles = R"(<fonts count="1"><font><b/><sz val="11"/></font></fonts><cellXfs count="1"><xf fontId="0"/></cellXfs>)";
  b.strings = R"(<si><t>text</t></si>)";
  b.names = R"(<definedNames><definedName name="Two">One!$A$2</definedName></definedNames>)";
  b.sheet =
      R"(<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row><row r="2"><c r="A2"><v>2</v></c></row></sheetData>)";
  const std::string original = Dump(b.Zip());
  EXPECT_NE(original.find("\"value\": \"text\""), std::string::npos) << original;
  EXPECT_EQ(Dump(PrefixedZip(b.Zip())), original);
  EXPECT_EQ(Dump(StrictZip(b.Zip())), original);
  const auto prefixed = opc_testing::ReadZip(PrefixedZip(b.Zip()));
  EXPECT_NE(prefixed.at("[Content_Types].xml").find("<ns0:Types"), std::string::npos);
  EXPECT_NE(prefixed.at("xl/_rels/workbook.xml.rels").find("<ns0:Relationship "), std::string::npos);
  EXPECT_NE(prefixed.at("xl/workbook.xml").find(" ns:id=\"rId1\""), std::string::npos);
}

}  // namespace
