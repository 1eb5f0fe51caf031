// The edges where a reader or writer could lose or invent data without a word: prefixed parts,
// parts of another kind, formulas without cached values, numbers beyond the double range, row and
// column numbers out of range, a defined name that does not compile. Each case is a package of a
// few parts made here, read through sheet-dump as a program using the library meets it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "core/testing/require_tool.h"
#include "core/testing/small_disk.h"
#include "core/testing/temp_dir.h"
#include "core/testing/tool_run.h"
#include "core/unicode.h"
#include "platform/storage/compound_file.h"
#include "ooxml/opc/tests/package_testing.h"
#include "ooxml/xlsx/tests/drawing_parts_testing.h"
#include "ooxml/xlsx/tests/xlsx_save_again.h"
#include "ooxml/xlsx/tests/xlsx_test_package.h"
#include "tools/sheet-dump/sheet_dump.h"

namespace {

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

using xlsx_testing::kContentTypes;
using xlsx_testing::kNs;
using xlsx_testing::kRootRels;

// A package of one sheet "One", with the styles, shared strings and defined names given.
struct Book {
  std::string sheet = "<sheetData/>";
  std::string styles;
  std::string strings;
  std::string names;  // the definedNames element
  std::string sheetRoot = "worksheet";
  std::string workbookRoot = "workbook";

  opc_testing::Parts Parts() const {
    std::string wbrels =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)";
    if (!styles.empty())
      wbrels +=
          R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";
    if (!strings.empty())
      wbrels +=
          R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";
    wbrels += "</Relationships>";
    opc_testing::Parts parts = {
        {"[Content_Types].xml", kContentTypes},
        {"_rels/.rels", kRootRels},
        {"xl/workbook.xml", "<" + workbookRoot + kNs +
                                R"(><sheets><sheet name="One" sheetId="1" r:id="rId1"/></sheets>)" + names + "</" +
                                workbookRoot + ">"},
        {"xl/_rels/workbook.xml.rels", wbrels},
        {"xl/worksheets/sheet1.xml", "<" + sheetRoot + kNs + ">" + sheet + "</" + sheetRoot + ">"}};
    if (!styles.empty())
      parts.push_back({"xl/styles.xml", std::string("<styleSheet") + kNs + ">" + styles + "</styleSheet>"});
    if (!strings.empty())
      parts.push_back({"xl/sharedStrings.xml", std::string("<sst") + kNs + ">" + strings + "</sst>"});
    return parts;
  }
  std::string Zip() const { return opc_testing::MakeZip(Parts()); }
};

// A SpreadsheetML part with every element of the main namespace under the prefix "x" (the
// relationships namespace under "rel", and on each sheet of the workbook under "ns", declared there);
// parts in other namespaces, or that use another default namespace inside, stay as they are.
std::string Prefixed(const std::string& xml) {
  const std::string declaration = "xmlns=\"" + kMain + "\"";
  const std::size_t at = xml.find(declaration);
  if (at == std::string::npos || xml.find("xmlns=\"", at + declaration.size()) != std::string::npos ||
      (at > 0 && xml.rfind("xmlns=\"", at - 1) != std::string::npos))
    return xml;
  static const std::regex tag(R"(<(/?)([A-Za-z_][A-Za-z0-9_.-]*)(?=[\s/>]))");
  std::string out = std::regex_replace(xml, tag, "<$1x:$2");
  out.replace(out.find(declaration), declaration.size(), "xmlns:x=\"" + kMain + "\"");
  static const std::regex rel(R"(\bxmlns:r=)");
  static const std::regex relAttr(R"(\sr:)");
  out = std::regex_replace(out, rel, "xmlns:rel=");
  out = std::regex_replace(out, relAttr, " rel:");
  static const std::regex sheet(R"((<x:sheet\s[^>]*?)\brel:id=)");
  return std::regex_replace(
      out, sheet, "$1xmlns:ns=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" ns:id=");
}

// Content types and relationships under the prefix "ns0", as some writers spell them.
std::string PackagePrefixed(const std::string& xml) {
  for (const char* ns : {"http://schemas.openxmlformats.org/package/2006/content-types",
                         "http://schemas.openxmlformats.org/package/2006/relationships"}) {
    const std::string declaration = "xmlns=\"" + std::string(ns) + "\"";
    const std::size_t at = xml.find(declaration);
    if (at == std::string::npos) continue;
    static const std::regex tag(R"(<(/?)([A-Za-z_][A-Za-z0-9_.-]*)(?=[\s/>]))");
    std::string out = std::regex_replace(xml, tag, "<$1ns0:$2");
    out.replace(out.find(declaration), declaration.size(), "xmlns:ns0=\"" + std::string(ns) + "\"");
    return out;
  }
  return xml;
}

std::string PrefixedZip(const std::string& zip) {
  opc_testing::Parts parts;
  for (const auto& [name, bytes] : opc_testing::ReadZip(zip))
    parts.push_back({name, name.ends_with(".xml")    ? PackagePrefixed(Prefixed(bytes))
                           : name.ends_with(".rels") ? PackagePrefixed(bytes)
                                                     : bytes});
  return opc_testing::MakeZip(parts);
}

// The package in Strict: its namespaces and relationship types in their purl.oclc.org form.
std::string StrictZip(const std::string& zip) {
  static const std::pair<std::string, std::string> kStrict[] = {
      {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", "http://purl.oclc.org/ooxml/spreadsheetml/main"},
      {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
       "http://purl.oclc.org/ooxml/officeDocument/relationships"},
      {"http://purl.oclc.org/ooxml/officeDocument/relationships/extended-properties",
       "http://purl.oclc.org/ooxml/officeDocument/relationships/extendedProperties"},
      {"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties",
       "http://purl.oclc.org/ooxml/officeDocument/extendedProperties"},
      {"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes",
       "http://purl.oclc.org/ooxml/officeDocument/docPropsVTypes"},
      {"http://schemas.openxmlformats.org/drawingml/2006/main", "http://purl.oclc.org/ooxml/drawingml/main"},
      {"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
       "http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing"},
      {"http://schemas.openxmlformats.org/drawingml/2006/chart", "http://purl.oclc.org/ooxml/drawingml/chart"},
  };
  opc_testing::Parts parts;
  for (auto [name, bytes] : opc_testing::ReadZip(zip)) {
    if (name.ends_with(".xml") || name.ends_with(".rels"))
      for (const auto& [from, to] : kStrict)
        for (std::size_t at; (at = bytes.find(from)) != std::string::npos;) bytes.replace(at, from.size(), to);
    if (name == "xl/workbook.xml") {
      const std::size_t root = bytes.find("<workbook ");
      if (root != std::string::npos) bytes.insert(root + 10, "conformance=\"strict\" ");
    }
    parts.push_back({name, bytes});
  }
  return opc_testing::MakeZip(parts);
}

std::string Dump(const std::string& zip) {
  return sheet_dump::DumpXLS(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
}

// The dump without its list of warnings.
std::string WithoutWarnings(const std::string& json) { return json.substr(0, json.find("\"warnings\":")); }

// The read's error, or "" when the package reads.
std::string ReadError(const std::string& zip) {
  try {
    Dump(zip);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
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

TEST(XlsxSilentEdges, FormulasWithoutACachedValueHaveNoneAndKeepNoneThroughASave) {
  Book b;
  b.sheet = R"(<sheetData><row r="1"><c r="A1"><f>1+1</f></c><c r="B1"><f>2+2</f><v></v></c>)"
            R"(<c r="C1"><f>3-3</f><v>0</v></c><c r="D1"><v>-0</v></c></row></sheetData>)";
  const std::string zip = b.Zip();
  sheet_dump::TWorkbookDump dump(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
  const std::string json = dump.Json();
  for (const char* ref : {"A1", "B1"})
    EXPECT_NE(json.find(std::string("{\"ref\": \"") + ref + "\", \"row\": 0, \"col\": " + (ref[0] == 'A' ? "0" : "1") +
                        ", \"type\": \"formula\", \"result_type\": \"none\", \"value\": null, \"cached\": false"),
              std::string::npos)
        << ref << "\n"
        << json;
  EXPECT_NE(json.find("\"result_type\": \"number\", \"value\": 0, \"cached\": true"), std::string::npos) << json;

  const core::testing::TempDir dir("thc_xlsx_edges");
  dump.SaveAs(dir.file("out.xlsx"));
  const std::string sheet =
      opc_testing::ReadZip(opc_testing::ReadFile(dir.file("out.xlsx")))["xl/worksheets/sheet1.xml"];
  std::map<std::string, std::string> cells;  // each cell's content, between its tags
  for (const char* ref : {"A1", "B1", "C1", "D1"}) {
    const std::size_t at = sheet.find(std::string("<c r=\"") + ref + "\"");
    if (at == std::string::npos) continue;
    const std::size_t open = sheet.find('>', at) + 1, close = sheet.find("</c>", at);
    if (close == std::string::npos || close < open) continue;
    for (char c : sheet.substr(open, close - open))
      if (c != '\r' && c != '\n') cells[ref] += c;
  }
  EXPECT_EQ(cells["A1"], "<f>1+1</f>");
  EXPECT_EQ(cells["B1"], "<f>2+2</f>");
  EXPECT_EQ(cells["C1"], "<f>3-3</f><v>0</v>");
  EXPECT_EQ(cells["D1"], "<v>-0</v>");
}

// The package read and saved: the warnings the save gave (those of the read left out), and the
// saved package in Saved.
std::vector<std::u16string> SaveWarnings(const std::string& Zip, std::string& Saved) {
  sheet_dump::TWorkbookDump dump(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(Zip.data()), Zip.size()));
  const core::testing::TempDir dir("thc_xlsx_edges");
  const std::size_t read = dump.Warnings().size();
  dump.SaveAs(dir.file("out.xlsx"));
  Saved = opc_testing::ReadFile(dir.file("out.xlsx"));
  return std::vector<std::u16string>(dump.Warnings().begin() + static_cast<std::ptrdiff_t>(read),
                                     dump.Warnings().end());
}

// Each cell as a save wrote it, by reference: its other attributes, "|", its content.
std::map<std::string, std::string> SavedCells(const std::string& Zip) {
  const std::string sheet = opc_testing::ReadZip(Zip)["xl/worksheets/sheet1.xml"];
  std::map<std::string, std::string> cells;
  static const std::regex cell(R"re(<c r="([A-Z]+[0-9]+)" ?([^>]*?) ?(/>|>([\s\S]*?)</c>))re");
  for (std::sregex_iterator it(sheet.begin(), sheet.end(), cell), end; it != end; ++it) {
    std::string content = (*it)[2].str() + "|" + (*it)[4].str();
    std::erase_if(content, [](char c) { return c == '\r' || c == '\n'; });
    cells[(*it)[1]] = content;
  }
  return cells;
}

// Shared formulas whose master uses a function this engine does not have (DATEDIF compiles, an
// _xlfn. name does not): every follower keeps its own formula, moved to its cell, through a save,
// with its cached value; one warning names the group that does not compile.
TEST(XlsxSilentEdges, SharedFormulasKeepEveryFollowersFormulaThroughASave) {
  Book b;
  b.sheet =
      R"(<sheetData><row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>40000</v></c>)"
      R"(<c r="C1"><f t="shared" ref="C1:C3" si="0">DATEDIF(B1,B1+A1*400,"d")</f><v>400</v></c>)"
      R"(<c r="D1"><f t="shared" ref="D1:D3" si="1">_xlfn.XLOOKUP(A1,$A$1:$A$3,$B$1:$B$3)</f><v>40000</v></c></row>)"
      R"(<row r="2"><c r="A2"><v>2</v></c><c r="B2"><v>40001</v></c><c r="C2"><f t="shared" si="0"/><v>800</v></c>)"
      R"(<c r="D2"><f t="shared" si="1"/><v>40001</v></c></row>)"
      R"(<row r="3"><c r="A3"><v>3</v></c><c r="B3"><v>40002</v></c><c r="C3"><f t="shared" si="0"/><v>1200</v></c>)"
      R"(<c r="D3"><f t="shared" si="1"/><v>40002</v></c></row></sheetData>)";
  const std::string zip = b.Zip();
  sheet_dump::TWorkbookDump dump(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
  const std::string json = dump.Json();
  EXPECT_NE(
      json.find(
          "W2002: The shared formula \\\"_xlfn.XLOOKUP(A1,$A$1:$A$3,$B$1:$B$3)\\\" of sheet \\\"One\\\" over D1:D3 "
          "does not compile here"),
      std::string::npos)
      << json;
  const core::testing::TempDir dir("thc_xlsx_edges");
  dump.SaveAs(dir.file("out.xlsx"));
  const std::string saved = opc_testing::ReadFile(dir.file("out.xlsx"));
  std::map<std::string, std::string> cells = SavedCells(saved);
  EXPECT_EQ(cells["C2"], "|<f>DATEDIF(B2,B2+A2*400,&quot;d&quot;)</f><v>800</v>");
  EXPECT_EQ(cells["C3"], "|<f>DATEDIF(B3,B3+A3*400,&quot;d&quot;)</f><v>1200</v>");
  EXPECT_EQ(cells["D2"], "|<f>_xlfn.XLOOKUP(A2,$A$1:$A$3,$B$1:$B$3)</f><v>40001</v>");
  EXPECT_EQ(cells["D3"], "|<f>_xlfn.XLOOKUP(A3,$A$1:$A$3,$B$1:$B$3)</f><v>40002</v>");
  // And read again, the saved file holds the same formulas (the dump shows them without the _xlfn. prefix).
  const std::string again = Dump(saved);
  EXPECT_NE(again.find(R"x("value": 40002, "cached": true, "formula": "XLOOKUP(A3,$A$1:$A$3,$B$1:$B$3)")x"),
            std::string::npos)
      << again;
}

// Formula cells whose cached result is a shared string (as Gnumeric writes every formula with a text
// result) or an inline string read with that text; an index the table does not hold is a warning
// naming the cell, and the formula keeps no cached result.
TEST(XlsxSilentEdges, FormulaResultsThatAreSharedOrInlineStringsRead) {
  Book b;
  b.strings = R"(<si><t>ab</t></si><si><t>total</t></si>)";
  b.sheet = R"(<sheetData><row r="1"><c r="A1" t="s"><f>"a"&amp;"b"</f><v>0</v></c>)"
            R"(<c r="B1" t="inlineStr"><f>"in"&amp;"line"</f><is><t>inline</t></is></c>)"
            R"(<c r="C1" t="s"><f>"q"</f><v>7</v></c><c r="D1" t="s"><v>1</v></c></row></sheetData>)";
  const std::string zip = b.Zip();
  sheet_dump::TWorkbookDump dump(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
  const std::string json = dump.Json();
  for (
      const char* part : {
          R"("ref": "A1", "row": 0, "col": 0, "type": "formula", "result_type": "string", "value": "ab", "cached": true)",
          R"("ref": "B1", "row": 0, "col": 1, "type": "formula", "result_type": "string", "value": "inline", "cached": true)",
          R"("ref": "C1", "row": 0, "col": 2, "type": "formula", "result_type": "none", "value": null, "cached": false)",
          R"("ref": "D1", "row": 0, "col": 3, "type": "string", "value": "total")",
          R"(Shared string index 7 of formula cell C1 of sheet \"One\" is not in the shared-string table)",
      })
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
  const core::testing::TempDir dir("thc_xlsx_edges");
  dump.SaveAs(dir.file("out.xlsx"));
  std::map<std::string, std::string> cells = SavedCells(opc_testing::ReadFile(dir.file("out.xlsx")));
  EXPECT_EQ(cells["A1"], R"(t="str"|<f>&quot;a&quot;&amp;&quot;b&quot;</f><v>ab</v>)");
  EXPECT_EQ(cells["B1"], R"(t="str"|<f>&quot;in&quot;&amp;&quot;line&quot;</f><v>inline</v>)");
  EXPECT_EQ(cells["C1"], "|<f>&quot;q&quot;</f>");
}

// A cached infinity (what an overflowing formula leaves) is written as the error #NUM! it stands
// for, never as a text, and the save says so for each cell; cells inside a merged range keep their
// own formats through a save.
TEST(XlsxSilentEdges, InfinitiesAreWrittenAsNumErrorsAndMergedCellsKeepTheirFormats) {
  Book b;
  b.styles =
      R"(<fonts count="1"><font><sz val="11"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill>)"
      R"(<fill><patternFill patternType="gray125"/></fill></fills><borders count="3"><border/>)"
      R"(<border><left style="thin"/><right style="thick"/></border><border><bottom style="double"/></border></borders>)"
      R"(<cellXfs count="3"><xf fontId="0" fillId="0" borderId="0"/><xf fontId="0" fillId="0" borderId="1"/>)"
      R"(<xf numFmtId="14" fontId="0" fillId="0" borderId="2"/></cellXfs>)";
  b.sheet =
      R"(<sheetData><row r="1"><c r="A1"><f>10^400</f><v>inf</v></c><c r="B1"><f>-A1</f><v>-INF</v></c>)"
      R"(<c r="C1" s="1"><v>1</v></c><c r="D1" s="2"/></row><row r="2"><c r="C2" s="2"/><c r="D2" s="1"/></row></sheetData>)"
      R"(<mergeCells count="1"><mergeCell ref="C1:D2"/></mergeCells>)";
  std::string saved;
  const std::vector<std::u16string> warned = SaveWarnings(b.Zip(), saved);
  EXPECT_EQ(warned, (std::vector<std::u16string>{
                        u"W2002: The number of cell A1 of sheet \"One\" is +infinity, which .xlsx cannot hold: "
                        u"written as the error #NUM!",
                        u"W2002: The number of cell B1 of sheet \"One\" is -infinity, which .xlsx cannot hold: "
                        u"written as the error #NUM!"}));
  std::map<std::string, std::string> cells = SavedCells(saved);
  EXPECT_EQ(cells["A1"], R"(t="e"|<f>10^400</f><v>#NUM!</v>)");
  EXPECT_EQ(cells["B1"], R"(t="e"|<f>-A1</f><v>#NUM!</v>)");
  EXPECT_EQ(cells["C1"], R"(s="1"|<v>1</v>)");
  EXPECT_EQ(cells["D1"], R"(s="2"|)");
  EXPECT_EQ(cells["C2"], R"(s="2"|)");
  EXPECT_EQ(cells["D2"], R"(s="1"|)");
  const std::string styles = opc_testing::ReadZip(saved)["xl/styles.xml"];
  EXPECT_NE(styles.find(R"(<xf numFmtId="14" fontId="0" fillId="0" borderId="2")"), std::string::npos) << styles;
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

// Whole columns and rows stay whole and as absolute as they were: in names (print titles among
// them), in conditional formats and validations, and in shared formulas whose followers move them.
// LibreOffice, calculating the saved file, gives SUM(ColA) its value in every row.
TEST(XlsxSilentEdges, WholeColumnsAndRowsStayWholeThroughASave) {
  Book b;
  b.names =
      R"(<definedNames><definedName name="ColA">One!$A:$A</definedName><definedName name="Rows">One!$1:$2</definedName>)"
      R"(<definedName name="Cols">One!C:$D</definedName>)"
      R"(<definedName name="_xlnm.Print_Titles" localSheetId="0">One!$A:$A,One!$1:$1</definedName></definedNames>)";
  std::string rows;
  for (int r = 1; r <= 5; ++r) {
    const std::string n = std::to_string(r);
    // B: the name in every row, without cached values so that LibreOffice calculates them; C: a
    // shared formula over a whole column.
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n +
            "\"><f>SUM(ColA)</f></c><c r=\"C" + n + "\"><f t=\"shared\" si=\"0\"" +
            (r == 1 ? " ref=\"C1:C5\">COUNTIF($A:$A,\"&lt;=\"&amp;A1)+SUM($7:$7)" : ">") + "</f></c></row>";
  }
  b.sheet =
      "<sheetData>" + rows + R"(<row r="7"><c r="E7"><v>10</v></c></row></sheetData>)" +
      R"(<conditionalFormatting sqref="A:A"><cfRule type="expression" priority="1"><formula>COUNTIF($A:$A,A1)&gt;1</formula></cfRule></conditionalFormatting>)"
      R"(<dataValidations count="1"><dataValidation type="whole" allowBlank="1" sqref="7:7 E:F"><formula1>0</formula1></dataValidation></dataValidations>)";
  const std::string zip = b.Zip();
  sheet_dump::TWorkbookDump dump(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
  const std::string json = dump.Json();
  for (const char* part : {
           R"x("formula": "COUNTIF($A:$A,\"<=\"&A5)+SUM($7:$7)")x",
           R"x({"name": "ColA", "scope": -1, "builtin": 8, "hidden": false, "formula": "One!$A:$A"})x",
           R"x({"name": "Rows", "scope": -1, "builtin": 8, "hidden": false, "formula": "One!$1:$2"})x",
           R"x({"name": "Cols", "scope": -1, "builtin": 8, "hidden": false, "formula": "One!C:$D"})x",
           R"x("formula": "One!$A:$A,One!$1:$1"})x",
           R"x("validations": [{"sqref": "7:7 E:F")x",
           R"x("conditional_formats": [{"sqref": "A:A")x",
       })
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;

  const core::testing::TempDir dir("thc_xlsx_edges");
  dump.SaveAs(dir.file("whole.xlsx"));
  const std::string saved = opc_testing::ReadFile(dir.file("whole.xlsx"));
  const std::string workbook = opc_testing::ReadZip(saved)["xl/workbook.xml"];
  for (const char* name :
       {R"x(name="ColA" >One!$A:$A<)x", R"x(name="Rows" >One!$1:$2<)x", R"x(name="Cols" >One!C:$D<)x",
        R"x(name="_xlnm.Print_Titles" localSheetId="0" >One!$A:$A,One!$1:$1<)x"})
    EXPECT_NE(workbook.find(name), std::string::npos) << name << "\n" << workbook;
  // A list of areas is written cell to cell: openpyxl refuses a workbook whose sqref holds "A:A".
  const std::string sheet = opc_testing::ReadZip(saved)["xl/worksheets/sheet1.xml"];
  for (const char* part : {R"x(sqref="A1:A1048576")x", R"x(sqref="A7:XFD7 E1:F1048576")x",
                           "<f>COUNTIF($A:$A,&quot;&lt;=&quot;&amp;A3)+SUM($7:$7)</f>"})
    EXPECT_NE(sheet.find(part), std::string::npos) << part << "\n" << sheet;

  REQUIRE_PYTHON_MODULES("openpyxl");
  const core::testing::ToolRun read = core::testing::RunTool(
      "/usr/bin/python3 -c 'import sys, openpyxl\n"
      "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
      "print(ws.data_validations.dataValidation[0].sqref, *(str(f.sqref) for f in ws.conditional_formatting))' " +
      dir.file("whole.xlsx") + " 2>&1");
  EXPECT_EQ(read.output, "A7:XFD7 E1:F1048576 A1:A1048576\n");

  REQUIRE_TOOL("soffice");
  const core::testing::ToolRun run =
      core::testing::RunTool("cd " + dir.path().string() + " && timeout 180 soffice -env:UserInstallation=file://" +
                             dir.path().string() + "/profile --headless --convert-to csv whole.xlsx");
  const std::string csv = opc_testing::ReadFile(dir.file("whole.csv"));
  EXPECT_EQ(csv, "1,15,11,,\n2,15,12,,\n3,15,13,,\n4,15,14,,\n5,15,15,,\n,,,,\n,,,,10\n") << run.output;
}

TEST(XlsxSilentEdges, NumbersBeyondTheDoubleRangeReadAsTheLargestDoubleWithAWarning) {
  Book b;
  b.sheet = R"(<sheetData><row r="1"><c r="A1"><v>1.797693134862316e+308</v></c><c r="B1"><v>-1e400</v></c>)"
            R"(<c r="C1"><f>A1</f><v>2e308</v></c><c r="D1"><v>1e-400</v></c></row></sheetData>)";
  const std::string json = Dump(b.Zip());
  EXPECT_NE(
      json.find("\"ref\": \"A1\", \"row\": 0, \"col\": 0, \"type\": \"number\", \"value\": 1.7976931348623157e+308"),
      std::string::npos)
      << json;
  EXPECT_NE(
      json.find("\"ref\": \"B1\", \"row\": 0, \"col\": 1, \"type\": \"number\", \"value\": -1.7976931348623157e+308"),
      std::string::npos)
      << json;
  EXPECT_NE(json.find("\"result_type\": \"number\", \"value\": 1.7976931348623157e+308"), std::string::npos) << json;
  // Underflow is a number: 0, as every reader gives it.
  EXPECT_NE(json.find("\"ref\": \"D1\", \"row\": 0, \"col\": 3, \"type\": \"number\", \"value\": 0"),
            std::string::npos);
  for (const char* text :
       {"\\\"1.797693134862316e+308\\\" in cell A1", "\\\"-1e400\\\" in cell B1", "\\\"2e308\\\" in cell C1"})
    EXPECT_NE(json.find(std::string("Number ") + text + " of sheet \\\"One\\\" lies beyond the range of numbers"),
              std::string::npos)
        << text << "\n"
        << json;
}

// A row number out of range stops the read, naming the row; a cell whose reference names no cell of
// the grid is left out with a warning naming it, and the read goes on.
TEST(XlsxSilentEdges, RowNumbersOutOfRangeStopTheReadAndCellsOffTheGridAreNamed) {
  struct Case {
    const char* row;
    const char* cell;
    const char* said;  // the error, or the warning in the dump when the package reads
  } cases[] = {
      {R"(r="4294967297")", "", "Invalid row number in sheet \"One\" after row 2"},
      {R"(r="-5")", "", "Invalid row number in sheet \"One\" after row 2"},
      {R"(r="1e3")", "", "Invalid row number in sheet \"One\" after row 2"},
      {R"(r="3")", R"(r="A4294967297")", R"(Cell reference \"A4294967297\" in sheet \"One\" names no cell)"},
      {R"(r="3")", R"(r="A-5")", R"(Cell reference \"A-5\" in sheet \"One\" names no cell)"},
      {R"(r="3")", R"(r="XFE3")", R"(Cell reference \"XFE3\" in sheet \"One\" names no cell)"},
      {R"(r="3")", R"(r="AAAAA3")", R"(Cell reference \"AAAAA3\" in sheet \"One\" names no cell)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + c.cell);
    Book b;
    b.sheet =
        std::string(R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>2</v></c></row>)") +
        "<row " + c.row + "><c " + c.cell + "><v>3</v></c></row></sheetData>";
    const std::string zip = b.Zip(), error = ReadError(zip);
    const std::string said = error.empty() ? Dump(zip) : error;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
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

TEST(XlsxSilentEdges, SheetDumpShowsRulesFiltersPanesRunsAndVba) {
  Book b;
  b.strings = R"(<si><r><t>plain </t></r><r><rPr><b/><color rgb="FFFF0000"/></rPr><t>bold</t></r></si>)";
  b.styles =
      R"(<fonts count="1"><font><sz val="11"/></font></fonts><cellXfs count="1"><xf fontId="0"/></cellXfs>)"
      R"(<dxfs count="1"><dxf><font><b/><color rgb="FF00FF00"/></font><fill><patternFill><bgColor rgb="FFFFFF00"/></patternFill></fill></dxf></dxfs>)";
  b.sheet =
      R"(<sheetViews><sheetView workbookViewId="0"><pane xSplit="1" ySplit="2" topLeftCell="B3" activePane="bottomRight" state="frozen"/></sheetView></sheetViews>)"
      R"(<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row><row r="2"><c r="A2"><v>5</v></c></row></sheetData>)"
      R"(<autoFilter ref="A1:B9"><filterColumn colId="1"><filters><filter val="5"/></filters></filterColumn></autoFilter>)"
      R"(<conditionalFormatting sqref="A2:A9"><cfRule type="cellIs" dxfId="0" priority="1" operator="greaterThan"><formula>3</formula></cfRule></conditionalFormatting>)"
      R"(<dataValidations count="1"><dataValidation type="list" allowBlank="1" sqref="B2:B9"><formula1>"a,b"</formula1></dataValidation></dataValidations>)";
  const std::string json = Dump(b.Zip());
  for (const char* part : {
           R"("validations": [{"sqref": "B2:B9", "type": 3, "operator": 0, "formula1": "\"a,b\"")",
           R"("conditional_formats": [{"sqref": "A2:A9", "rules": [{"type": )",
           R"("formulas": ["3"], "format": {"bold": true, "font_color": "00FF00", "fill_color": "FFFF00"}}]}])",
           R"("autofilter": {"ref": "A1:B9", "columns": [{"col": 1, "values": ["5"]}]})",
           R"("panes": [{"state": "frozen", "x_split": 1, "y_split": 2, "top_left": "B3"}])",
           R"("value": "plain bold", "runs": [{"at": 6, "bold": true, "font_color": "FF0000"}])",
           R"("vba": false)",
       })
    EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
}

// A save over a good file on a full disk fails naming the file and the reason; the good file keeps
// every byte and nothing else is left beside it.
TEST(XlsxSilentEdges, ASaveOnAFullDiskKeepsTheOldFile) {
  REQUIRE_SMALL_DISK();
  core::testing::SmallDisk disk(48 * 1024);
  Book small;
  const std::string good = small.Zip();
  const std::string target = disk.file("book.xlsx");
  {
    std::FILE* f = std::fopen(target.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(good.data(), 1, good.size(), f);
    std::fclose(f);
  }
  // Text that does not compress: the written package cannot fit.
  Book big;
  big.sheet.clear();
  std::string strings;
  std::uint32_t seed = 1;
  for (int i = 0; i < 400; ++i) {
    std::string t;
    for (int k = 0; k < 200; ++k) {
      seed = seed * 1103515245u + 12345u;
      t += static_cast<char>('a' + (seed >> 16) % 26);
    }
    strings += "<si><t>" + t + "</t></si>";
    big.sheet += "<row r=\"" + std::to_string(i + 1) + "\"><c r=\"A" + std::to_string(i + 1) + "\" t=\"s\"><v>" +
                 std::to_string(i) + "</v></c></row>";
  }
  big.strings = strings;
  big.sheet = "<sheetData>" + big.sheet + "</sheetData>";
  const std::string zip = big.Zip();
  sheet_dump::TWorkbookDump book(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
  try {
    book.SaveAs(target);
    ADD_FAILURE() << "the save reported success";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("\"" + target + "\". No space left on device"), std::string::npos) << e.what();
  }
  EXPECT_EQ(opc_testing::ReadFile(target), good);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(disk.path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"book.xlsx"});
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Damaged packages

const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

opc_testing::Parts Without(opc_testing::Parts parts, const std::string& name) {
  std::erase_if(parts, [&](const auto& p) { return p.first == name; });
  return parts;
}

// The parts with the text of part name edited by Edit.
template <class F>
opc_testing::Parts Edited(opc_testing::Parts parts, const std::string& name, F Edit) {
  for (auto& [n, bytes] : parts)
    if (n == name) Edit(bytes);
  return parts;
}

// A relationship added to the relationships part rels (made when the parts have none).
opc_testing::Parts Related(opc_testing::Parts parts, const std::string& rels, const std::string& rel) {
  for (auto& [n, bytes] : parts)
    if (n == rels) {
      bytes.insert(bytes.find("</Relationships>"), rel);
      return parts;
    }
  parts.push_back({rels, R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
                             rel + "</Relationships>"});
  return parts;
}

std::string Rel(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
}

// The archive with the CRC-32 of entry name changed in its local header and its directory record.
std::string WithBadCrc(std::string zip, const std::string& name) {
  for (std::size_t at = 0; (at = zip.find("PK", at)) != std::string::npos; ++at) {
    if (zip.compare(at, 4, "PK\x03\x04") == 0 && zip.compare(at + 30, name.size(), name) == 0) zip[at + 14] ^= 0x55;
    if (zip.compare(at, 4, "PK\x01\x02") == 0 && zip.compare(at + 46, name.size(), name) == 0) zip[at + 16] ^= 0x55;
  }
  return zip;
}

// The archive of the parts with a second entry named name after them, holding bytes.
std::string WithSecondEntry(opc_testing::Parts parts, const std::string& name, const std::string& bytes) {
  const std::string stand_in = name.substr(0, name.size() - 1) + "#";
  parts.push_back({stand_in, bytes});
  std::string zip = opc_testing::MakeZip(parts);
  for (std::size_t at = 0; (at = zip.find(stand_in, at)) != std::string::npos; at += name.size())
    zip.replace(at, name.size(), name);
  return zip;
}

// UTF-8 text as UTF-16 (little endian) with its byte-order mark.
std::string Utf16(const std::string& utf8) {
  std::string out = "\xFF\xFE";
  for (char16_t u : core::utf8_to_utf16(utf8)) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

const std::string kSheetRels = "xl/worksheets/_rels/sheet1.xml.rels";

// The parts with a note at A1 of the sheet, in a comments part that lists no authors.
opc_testing::Parts Noted(const opc_testing::Parts& parts) {
  opc_testing::Parts noted = Related(parts, kSheetRels, Rel("rId1", kRel + "comments", "../comments1.xml"));
  noted.push_back({"xl/comments1.xml", std::string("<comments") + xlsx_testing::kNs +
                                           "><authors/><commentList><comment ref=\"A1\"><text><t>a note</t></text>"
                                           "</comment></commentList></comments>"});
  return noted;
}

// The same with the note's shape in a VML drawing.
opc_testing::Parts Shaped(const opc_testing::Parts& parts) {
  opc_testing::Parts shaped =
      Related(Noted(parts), kSheetRels, Rel("rId3", kRel + "vmlDrawing", "../drawings/vmlDrawing1.vml"));
  shaped = Edited(shaped, "xl/worksheets/sheet1.xml",
                  [](std::string& x) { x.insert(x.find("</worksheet>"), R"(<legacyDrawing r:id="rId3"/>)"); });
  shaped.push_back({"xl/drawings/vmlDrawing1.vml",
                    R"(<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:x="urn:schemas-microsoft-com:office:excel">)"
                    R"(<v:shape><x:ClientData ObjectType="Note"><x:Row>0</x:Row><x:Column>0</x:Column>)"
                    R"(</x:ClientData></v:shape></xml>)"});
  return shaped;
}

// The VML drawing cut off inside its shape.
void CutShape(std::string& Vml) { Vml.resize(Vml.find("</v:shape>")); }

// Packages other programs open: missing, damaged or repeated parts, parts in UTF-16, notes without
// authors, extension lists and content the reader does not know. Each reads on, with a warning that
// names what was missing, damaged or left out, and what it read is there.
TEST(XlsxSilentEdges, DamagedPackagesReadWithAWarningNamingWhatIsWrong) {
  Book b;
  b.strings = R"(<si><t>text</t></si>)";
  b.sheet = R"(<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>5</v></c></row></sheetData>)";
  const opc_testing::Parts parts = b.Parts();
  const std::string& sheetRels = kSheetRels;
  const opc_testing::Parts withTheme =
      Related(parts, "xl/_rels/workbook.xml.rels", Rel("rId9", kRel + "theme", "theme/theme1.xml"));
  opc_testing::Parts themed = withTheme;
  themed.push_back({"xl/theme/theme1.xml", R"(<a:theme xmlns:a="urn:a" name="Mine"/>)"});
  opc_testing::Parts thumbnail =
      Related(parts, "_rels/.rels",
              Rel("rId7", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail",
                  "docProps/thumbnail.jpeg"));
  thumbnail.push_back({"docProps/thumbnail.jpeg", std::string(300, 'j')});
  const opc_testing::Parts noted = Noted(parts);
  // The note's text cut off after its first comment: what was read of it must go too.
  const opc_testing::Parts cutNotes =
      Edited(noted, "xl/comments1.xml", [](std::string& x) { x.resize(x.find("</commentList>")); });
  const opc_testing::Parts shaped = Shaped(parts);
  const opc_testing::Parts cutShapes = Edited(shaped, "xl/drawings/vmlDrawing1.vml", CutShape);
  opc_testing::Parts chained =
      Related(parts, "xl/_rels/workbook.xml.rels", Rel("rId8", kRel + "calcChain", "calcChain.xml"));
  chained.push_back({"xl/calcChain.xml", std::string("<calcChain") + kNs + R"(><c r="B1" i="1"/></calcChain>)"});
  const opc_testing::Parts cutChain =
      Edited(chained, "xl/calcChain.xml", [](std::string& x) { x.resize(x.find("</calcChain>")); });
  const opc_testing::Parts pastTheStrings = Edited(parts, "xl/worksheets/sheet1.xml", [](std::string& x) {
    x.replace(x.find("<v>0</v>"), 8, "<v>7</v>");
    x.insert(x.find("</row>"), R"(<c r="C1" t="s"><v>-1</v></c>)");
  });
  opc_testing::Parts drawn = Related(parts, sheetRels, Rel("rId2", kRel + "drawing", "../drawings/drawing1.xml"));
  drawn = Edited(drawn, "xl/worksheets/sheet1.xml",
                 [](std::string& x) { x.insert(x.find("</worksheet>"), R"(<drawing r:id="rId2"/>)"); });
  opc_testing::Parts charted = drawn;
  charted.push_back(
      {"xl/drawings/drawing1.xml",
       R"(<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" )"
       R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
       R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><xdr:twoCellAnchor>)"
       R"(<xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>0</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>)"
       R"(<xdr:to><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>9</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>)"
       R"(<xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="2" name="Chart 1"/><xdr:cNvGraphicFramePr/>)"
       R"(</xdr:nvGraphicFramePr><xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm><a:graphic>)"
       R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart"><c:chart r:id="rId1"/></a:graphicData>)"
       R"(</a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>)"});
  charted =
      Related(charted, "xl/drawings/_rels/drawing1.xml.rels", Rel("rId1", kRel + "chart", "../charts/chart1.xml"));
  charted.push_back(
      {"xl/charts/chart1.xml",
       R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
       R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:chart><c:plotArea><c:layout/>)"
       R"(</c:plotArea></c:chart><c:spPr><a:ln><a:prstDash val="dashes"/></a:ln></c:spPr></c:chartSpace>)"});
  opc_testing::Parts unknown = Edited(parts, "xl/worksheets/sheet1.xml", [](std::string& x) {
    x.insert(x.find("<sheetData>"), R"(<sheetFormatPr defaultRowHeight="15" noSuchFlag="1"/>)");
  });
  opc_testing::Parts extended = Edited(parts, "xl/worksheets/sheet1.xml", [](std::string& x) {
    x.insert(x.find("</worksheet>"),
             R"(<extLst><ext uri="{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}"><y:dataValidations xmlns:y="urn:y"/></ext>)"
             R"(<ext uri="{A8765BA9-456A-4dab-B4F3-ACF838C121DE}"/><ext uri="{00000000-0000-0000-0000-000000000001}"/>)"
             R"(</extLst>)");
  });

  // A second sheet whose entry names no relationship, or one of a part the reader does not read.
  const auto withSheet = [&](const std::string& id, const std::string& rel, const opc_testing::Parts& extra) {
    opc_testing::Parts more = Edited(parts, "xl/workbook.xml", [&](std::string& x) {
      x.insert(x.find("</sheets>"), R"(<sheet name="Module" sheetId="2" r:id=")" + id + R"("/>)");
    });
    if (!rel.empty()) more = Related(more, "xl/_rels/workbook.xml.rels", rel);
    more.insert(more.end(), extra.begin(), extra.end());
    return opc_testing::MakeZip(more);
  };
  const std::string macroSheet =
      R"(<xm:macrosheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
      R"(xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main"><sheetData><row r="1">)"
      R"(<c r="A1"><v>3</v></c></row></sheetData></xm:macrosheet>)";
  struct Case {
    const char* name;
    std::string zip;
    std::vector<std::string> found;  // in the dump: values read and warnings given
  };
  const std::string missing = R"( is missing from the package)";
  const Case cases[] = {
      {"shared strings named but missing",
       opc_testing::MakeZip(Without(parts, "xl/sharedStrings.xml")),
       {R"(Part \"xl/sharedStrings.xml\")" + missing,
        R"(Shared string index 0 in cell A1 of sheet \"One\" (and any others of the sheet) refers into a )"
        "shared-string table the package does not hold: left empty",
        R"("ref": "B1", "row": 0, "col": 1, "type": "number", "value": 5)"}},
      {"core properties named but missing",
       opc_testing::MakeZip(
           Related(parts, "_rels/.rels",
                   Rel("rId5", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                       "docProps/core.xml"))),
       {R"(Part \"docProps/core.xml\")" + missing, R"("value": "text")"}},
      {"calculation chain named but missing",
       opc_testing::MakeZip(
           Related(parts, "xl/_rels/workbook.xml.rels", Rel("rId8", kRel + "calcChain", "calcChain.xml"))),
       {R"(Part \"xl/calcChain.xml\")" + missing, R"("value": "text")"}},
      {"theme named but missing",
       opc_testing::MakeZip(withTheme),
       {R"(Part \"xl/theme/theme1.xml\")" + missing,
        R"(Theme \"xl/theme/theme1.xml\" not kept: a save writes the default theme in its place)"}},
      {"a damaged theme",
       WithBadCrc(opc_testing::MakeZip(themed), "xl/theme/theme1.xml"),
       {R"(Part \"xl/theme/theme1.xml\" not kept: CRC error in file \"xl/theme/theme1.xml\" in ZIP)",
        R"(Theme \"xl/theme/theme1.xml\" not kept: a save writes the default theme in its place)",
        R"("value": "text")"}},
      {"a damaged thumbnail",
       WithBadCrc(opc_testing::MakeZip(thumbnail), "docProps/thumbnail.jpeg"),
       {R"(Part \"docProps/thumbnail.jpeg\" not kept: CRC error in file \"docProps/thumbnail.jpeg\" in ZIP)"}},
      {"a sheet's relationships that do not parse",
       opc_testing::MakeZip(Related(parts, sheetRels, "<Relationship Id=\"rId1")),
       {R"(Relationships part \"xl/worksheets/_rels/sheet1.xml.rels\" can not be read: )", R"("value": 5)"}},
      {"a drawing named but missing",
       opc_testing::MakeZip(drawn),
       {R"(Part \"xl/drawings/drawing1.xml\")" + missing, R"("value": 5)"}},
      {"a sheet stored twice",
       WithSecondEntry(parts, "xl/worksheets/sheet1.xml",
                       std::string("<worksheet") + kNs +
                           R"(><sheetData><row r="1"><c r="B1"><v>6</v></c></row></sheetData></worksheet>)"),
       {R"(The package holds \"xl/worksheets/sheet1.xml\" more than once; the last one named as the package refers to it is read)",
        R"("ref": "B1", "row": 0, "col": 1, "type": "number", "value": 6)"}},
      {"no content types",
       opc_testing::MakeZip(Without(parts, "[Content_Types].xml")),
       {R"(The package has no \"[Content_Types].xml\"; its parts are typed by their extensions)",
        R"("value": "text")"}},
      {"no package relationships",
       opc_testing::MakeZip(Without(parts, "_rels/.rels")),
       {R"(The package's relationships name no workbook; \"xl/workbook.xml\" is read as the workbook)",
        R"("value": "text")"}},
      {"shared strings in UTF-16",
       opc_testing::MakeZip(Edited(parts, "xl/sharedStrings.xml",
                                   [](std::string& x) {
                                     x = Utf16(R"(<?xml version="1.0" encoding="UTF-16"?>)" +
                                               x.replace(x.find("text"), 4, "caf\xC3\xA9\r\n\xE4\xB8\xAD"));
                                   })),
       {"\"value\": \"caf\xC3\xA9\\u000a\xE4\xB8\xAD\""}},
      {"texts with CR LF and lone CRs",
       opc_testing::MakeZip(
           Edited(parts, "xl/sharedStrings.xml", [](std::string& x) { x.replace(x.find("text"), 4, "a\r\nb\rc"); })),
       {R"("value": "a\u000ab\u000ac")"}},
      {"a calculation chain whose CRC is wrong",
       WithBadCrc(opc_testing::MakeZip(chained), "xl/calcChain.xml"),
       {R"(The calculation chain part \"xl/calcChain.xml\" can not be read: CRC error in file \"xl/calcChain.xml\" )"
        "in ZIP; it is left out",
        R"("value": "text")"}},
      {"a calculation chain that does not parse",
       opc_testing::MakeZip(cutChain),
       {R"(The calculation chain part \"xl/calcChain.xml\" can not be read: Unexcpected end of file in XML; it is )"
        "left out",
        R"("value": "text")"}},
      {"shared-string indexes past the table",
       opc_testing::MakeZip(pastTheStrings),
       {R"(Shared string index 7 in cell A1 of sheet \"One\" (and any others of the sheet) is not in the )"
        "shared-string table: left empty",
        R"("ref": "B1", "row": 0, "col": 1, "type": "number", "value": 5)"}},
      {"comments that do not parse",
       opc_testing::MakeZip(cutNotes),
       {R"(The comments of sheet \"One\" part can not be read: Unexcpected end of file in XML; it is left out, )"
        "and the sheet's notes with it",
        R"("notes": [])", R"("value": 5)"}},
      {"comments whose CRC is wrong",
       WithBadCrc(opc_testing::MakeZip(noted), "xl/comments1.xml"),
       {R"(The comments of sheet \"One\" part can not be read: CRC error in file \"xl/comments1.xml\" in ZIP; it )"
        "is left out, and the sheet's notes with it",
        R"("notes": [])", R"("value": 5)"}},
      {"a VML drawing that does not parse",
       opc_testing::MakeZip(cutShapes),
       {R"(The VML drawing of sheet \"One\" part can not be read: Unexcpected end of file in XML; it is left out, )"
        "and the sheet's notes take the standard note shape",
        R"("text": "a note")", R"("value": 5)"}},
      {"a VML drawing whose CRC is wrong",
       WithBadCrc(opc_testing::MakeZip(shaped), "xl/drawings/vmlDrawing1.vml"),
       {R"(The VML drawing of sheet \"One\" part can not be read: CRC error in file )"
        R"(\"xl/drawings/vmlDrawing1.vml\" in ZIP; it is left out, and the sheet's notes take the standard note )"
        "shape",
        R"("text": "a note")", R"("value": 5)"}},
      {"a note without an author",
       opc_testing::MakeZip(noted),
       {R"(Comment at A1 of sheet \"One\" names author 0, which the comments part does not list: it reads )"
        "without an author",
        R"("text": "a note")"}},
      {"an attribute the reader does not know",
       opc_testing::MakeZip(unknown),
       {R"(The worksheet of sheet \"One\" part holds content the reader does not know, left out: )", R"("value": 5)"}},
      {"a chart value the reader does not know",
       opc_testing::MakeZip(charted),
       {R"(The drawing of sheet \"One\" part holds content the reader does not know, left out: )", R"("value": 5)"}},
      {"a sheet whose relationship id is empty",
       withSheet("", "", {}),
       {R"(Sheet \"Module\" names no part of the package (relationship \"\"): it reads empty)", R"("name": "Module")",
        R"("value": "text")"}},
      {"a sheet whose relationship is not in the package",
       withSheet("rId9", "", {}),
       {R"(Sheet \"Module\" names no part of the package (relationship \"rId9\"): it reads empty)",
        R"("name": "Module")", R"("value": "text")"}},
      {"a macro sheet",
       withSheet(
           "rId9",
           Rel("rId9", "http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet", "macrosheets/sheet1.xml"),
           {{"xl/macrosheets/sheet1.xml", macroSheet}}),
       {R"(Sheet \"Module\" is a part of type \"xlMacrosheet\" (xl/macrosheets/sheet1.xml), which is not )"
        "read: the sheet reads without its cells and page settings, and a save writes it empty",
        R"("name": "Module")", R"("value": "text")"}},
      {"an extension list",
       opc_testing::MakeZip(extended),
       {R"(The worksheet of sheet \"One\" part's extension list (newer data validations, slicers, 1 other) is )"
        "not read: a save leaves it out"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string json;
    try {
      json = Dump(c.zip);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "refused: " << e.what();
      continue;
    }
    for (const std::string& text : c.found) EXPECT_NE(json.find(text), std::string::npos) << text << "\n" << json;
  }
}

// A macro sheet reads as an empty sheet; a save writes that sheet and not the macro sheet's part,
// whose string indexes would point into the string table the save writes anew. A dialog sheet
// reads the same way, with its protection and page settings.
TEST(XlsxSilentEdges, AMacroSheetIsSavedAsTheEmptySheetItReadAs) {
  Book b;
  b.strings = R"(<si><t>text</t></si>)";
  b.sheet = R"(<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData>)";
  opc_testing::Parts parts = Edited(b.Parts(), "xl/workbook.xml", [](std::string& x) {
    x.insert(x.find("</sheets>"), R"(<sheet name="Macros" sheetId="2" r:id="rId9"/>)"
                                  R"(<sheet name="Dialog" sheetId="3" r:id="rId8"/>)");
  });
  parts = Related(
      parts, "xl/_rels/workbook.xml.rels",
      Rel("rId9", "http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet", "macrosheets/sheet1.xml"));
  parts = Related(parts, "xl/_rels/workbook.xml.rels", Rel("rId8", kRel + "dialogsheet", "dialogsheets/sheet1.xml"));
  parts.push_back(
      {"xl/dialogsheets/sheet1.xml", std::string("<dialogsheet") + kNs +
                                         R"(><sheetProtection password="CC1A" sheet="1" objects="1"/>)"
                                         R"(<pageMargins left="0.75" right="0.75" top="1" bottom="1")"
                                         R"( header="0.5" footer="0.5"/><pageSetup orientation="landscape"/>)"
                                         R"(</dialogsheet>)"});
  parts.push_back({"xl/macrosheets/sheet1.xml",
                   R"(<xm:macrosheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                   R"(xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main"><sheetData><row r="1">)"
                   R"(<c r="A1" t="s"><v>0</v></c></row></sheetData></xm:macrosheet>)"});
  const std::string zip = opc_testing::MakeZip(parts);
  sheet_dump::TWorkbookDump dump(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
  const core::testing::TempDir dir("thc_xlsx_edges");
  dump.SaveAs(dir.file("out.xlsx"));
  std::map<std::string, std::string> saved = opc_testing::ReadZip(opc_testing::ReadFile(dir.file("out.xlsx")));
  for (const auto& [name, bytes] : saved) {
    EXPECT_EQ(name.find("macrosheets"), std::string::npos) << name;
    EXPECT_EQ(bytes.find("xlMacrosheet"), std::string::npos) << name;
  }
  EXPECT_NE(saved["xl/workbook.xml"].find(R"(name="Macros")"), std::string::npos) << saved["xl/workbook.xml"];
  int protectedSheets = 0;
  std::string sheets;  // shown when the count is wrong
  for (const auto& [name, bytes] : saved) {
    if (name.starts_with("xl/worksheets/")) sheets += name + ": " + bytes + "\n";
    EXPECT_EQ(name.find("dialogsheets"), std::string::npos) << name;
    if (name.starts_with("xl/worksheets/") &&
        bytes.find(R"(<sheetProtection password="CC1A" sheet="1" objects="1")") != std::string::npos) {
      ++protectedSheets;
      // The dialog sheet's page settings are the sheet's too.
      EXPECT_NE(bytes.find(R"(<pageMargins left="0.75" right="0.75" top="1" bottom="1" header="0.5" footer="0.5" />)"),
                std::string::npos)
          << bytes;
      EXPECT_NE(bytes.find(R"(<pageSetup orientation="landscape")"), std::string::npos) << bytes;
    }
  }
  EXPECT_EQ(protectedSheets, 1) << sheets;
  EXPECT_NE(sheet_dump::TWorkbookDump(dir.file("out.xlsx")).Json().find(R"("value": "text")"), std::string::npos);
}

// The archive with the uncompressed size of entry name declared as Size in its local header and its
// directory record.
std::string WithDeclaredSize(std::string zip, const std::string& name, std::uint32_t Size) {
  for (std::size_t at = 0; (at = zip.find("PK", at)) != std::string::npos; ++at) {
    std::size_t field = 0;
    if (zip.compare(at, 4, "PK\x03\x04") == 0 && zip.compare(at + 30, name.size(), name) == 0) field = at + 22;
    if (zip.compare(at, 4, "PK\x01\x02") == 0 && zip.compare(at + 46, name.size(), name) == 0) field = at + 24;
    for (int k = 0; field && k < 4; ++k) zip[field + k] = static_cast<char>((Size >> (8 * k)) & 0xFF);
  }
  return zip;
}

// Two sheets with a table each; the first sheet's part declares size 0 in the archive, so it reads
// empty and its table is kept as it was.
std::string TablesBesideAnEmptySheet() {
  Book b;
  b.sheet = R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData><tableParts count="1">)"
            R"(<tablePart r:id="rId1"/></tableParts>)";
  opc_testing::Parts parts = Edited(b.Parts(), "xl/workbook.xml", [](std::string& x) {
    x.insert(x.find("</sheets>"), R"(<sheet name="Two" sheetId="2" r:id="rId2"/>)");
  });
  parts = Related(parts, "xl/_rels/workbook.xml.rels", Rel("rId2", kRel + "worksheet", "worksheets/sheet2.xml"));
  std::string two = parts[4].second;
  two.replace(two.find("<v>1</v>"), 8, "<v>2</v>");
  parts.push_back({"xl/worksheets/sheet2.xml", two});
  parts = Edited(parts, "[Content_Types].xml", [](std::string& x) {
    for (const char* n : {"1", "2"})
      x.insert(x.find("</Types>"),
               std::string(R"(<Override PartName="/xl/tables/table)") + n +
                   R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml"/>)");
  });
  for (const char* n : {"1", "2"}) {
    parts = Related(parts, std::string("xl/worksheets/_rels/sheet") + n + ".xml.rels",
                    Rel("rId1", kRel + "table", std::string("../tables/table") + n + ".xml"));
    parts.push_back({std::string("xl/tables/table") + n + ".xml",
                     std::string("<table") + kNs + " id=\"" + n + "\" name=\"T" + n + "\" displayName=\"T" + n +
                         R"(" ref="A1:A2"><autoFilter ref="A1:A2"/><tableColumns count="1"><tableColumn id="1" )"
                         R"(name="C"/></tableColumns></table>)"});
  }
  return WithDeclaredSize(opc_testing::MakeZip(parts), "xl/worksheets/sheet1.xml", 0);
}

// A table whose second column has a blank in its name, with names over the table and over
// references that were deleted, on their sheet or with it, in the spellings other writers give them
// (Saved: in the spelling of the library's save, which a reading of the save is compared with).
std::string NamesOverATableAndDeletedReferences(bool Saved) {
  Book b;
  b.sheet = R"(<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>Key</t></is></c>)"
            R"(<c r="B1" t="inlineStr"><is><t>List Values</t></is></c></row>)"
            R"(<row r="2"><c r="A2"><v>1</v></c><c r="B2"><v>2</v></c></row>)"
            R"(<row r="3"><c r="A3"><v>3</v></c><c r="B3"><v>4</v></c></row></sheetData>)"
            R"(<tableParts count="1"><tablePart r:id="rId1"/></tableParts>)";
  b.names = std::string(R"(<definedNames><definedName name="All">Table1[#All]</definedName>)") +
            (Saved ? R"(<definedName name="Headers">Table1[#Headers]</definedName>)"
                     R"(<definedName name="Values">Table1[List Values]</definedName>)"
                   : R"(<definedName name="Headers">Table1[[#Headers]]</definedName>)"
                     R"(<definedName name="Values">table1[list values]</definedName>)") +
            R"(<definedName name="Gone">One!#REF!</definedName>)"
            R"(<definedName name="GoneArea">One!#REF!:#REF!</definedName>)" +
            (Saved ? R"(<definedName name="SheetGone">#REF!</definedName>)"
                   : R"(<definedName name="SheetGone">#REF!!$E$55</definedName>)") +
            "</definedNames>";
  opc_testing::Parts parts = Edited(b.Parts(), "[Content_Types].xml", [](std::string& x) {
    x.insert(x.find("</Types>"),
             R"(<Override PartName="/xl/tables/table1.xml" )"
             R"(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml"/>)");
  });
  parts = Related(parts, "xl/worksheets/_rels/sheet1.xml.rels", Rel("rId1", kRel + "table", "../tables/table1.xml"));
  parts.push_back(
      {"xl/tables/table1.xml", std::string("<table") + kNs +
                                   R"( id="1" name="Table1" displayName="Table1" ref="A1:B3"><autoFilter ref="A1:B3"/>)"
                                   R"(<tableColumns count="2"><tableColumn id="1" name="Key"/>)"
                                   R"(<tableColumn id="2" name="List Values"/></tableColumns></table>)"});
  return opc_testing::MakeZip(parts);
}

// Packages as other writers make them read whole, each warning where it says so; a save of each
// reads back alike, and openpyxl and LibreOffice read the save with the same values.
TEST(XlsxSilentEdges, PackagesOfOtherWritersReadWholeAndTheirSavesReadAlike) {
  Book b;
  b.strings = R"(<si><t>tval</t><r><t>rval1</t></r><r><rPr><b/></rPr><t>rval2</t></r></si>)";
  b.sheet = R"(<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>5</v></c></row></sheetData>)";
  const opc_testing::Parts parts = b.Parts();
  const std::string rich = R"("ref": "A1", "row": 0, "col": 0, "type": "string", "value": "tvalrval1rval2")";
  struct Case {
    const char* name;
    std::string zip;
    std::vector<std::string> found;  // in the dump: values read and warnings given
    std::string twin = {};           // the same workbook as openpyxl reads it, when it does not read zip
  };
  const Case cases[] = {
      {"a shared string whose plain text comes before its runs", b.Zip(), {rich, R"("value": 5)"}},
      {"prefixes of a writer's own, declared on the document element and on an element inside",
       PrefixedZip(b.Zip()),
       {rich, R"("value": 5)"}},
      {"Strict", StrictZip(b.Zip()), {rich, R"("value": 5)"}, b.Zip()},
      {"a macro-enabled workbook without a VBA part",
       opc_testing::MakeZip(Edited(parts, "[Content_Types].xml",
                                   [](std::string& x) {
                                     const std::string main =
                                         "application/vnd.openxmlformats-officedocument."
                                         "spreadsheetml.sheet.main+xml";
                                     x.replace(x.find(main), main.size(),
                                               "application/vnd.ms-excel.sheet.macroEnabled.main+xml");
                                   })),
       {rich, R"("vba": false)"}},
      {"an inline string with a v beside its is",
       opc_testing::MakeZip(Edited(parts, "xl/worksheets/sheet1.xml",
                                   [](std::string& x) {
                                     x.insert(x.find("</row>"),
                                              R"(<c r="C1" t="inlineStr"><v>vv</v><is><t>isv</t></is></c>)");
                                   })),
       {R"("ref": "C1", "row": 0, "col": 2, "type": "string", "value": "isv")",
        R"(Cell C1 of sheet \"One\" is an inline string with a <v> element beside its <is>: the <is> text is read)"}},
      // As other readers have them: the first a blank, the second an empty string.
      {"an inline string cell without its is, and one with an empty is",
       opc_testing::MakeZip(Edited(parts, "xl/worksheets/sheet1.xml",
                                   [](std::string& x) {
                                     x.insert(x.find("</row>"), R"(<c r="D1" t="inlineStr"></c>)"
                                                                R"(<c r="E1" t="inlineStr"><is><t></t></is></c>)");
                                   })),
       {R"("ref": "D1", "row": 0, "col": 3, "type": "blank")",
        R"("ref": "E1", "row": 0, "col": 4, "type": "string", "value": "")"}},
      // Its v is the only text such a cell has; openpyxl reads the twin, where it is an inline
      // string and a string result.
      {"an inline string with only a v, alone and as a formula's result",
       opc_testing::MakeZip(Edited(parts, "xl/worksheets/sheet1.xml",
                                   [](std::string& x) {
                                     x.insert(x.find("</row>"),
                                              R"(<c r="F1" t="inlineStr"><v>vv</v></c>)"
                                              R"(<c r="G1" t="inlineStr"><f>"a"&amp;"b"</f><v>ab</v></c>)");
                                   })),
       {R"("ref": "F1", "row": 0, "col": 5, "type": "string", "value": "vv")",
        R"("ref": "G1", "row": 0, "col": 6, "type": "formula", "result_type": "string", "value": "ab")",
        R"(Cell F1 of sheet \"One\" is an inline string without an <is> element: the text of its <v> is read)",
        R"(Cell G1 of sheet \"One\" is an inline string without an <is> element: the text of its <v> is read)"},
       opc_testing::MakeZip(Edited(parts, "xl/worksheets/sheet1.xml",
                                   [](std::string& x) {
                                     x.insert(x.find("</row>"), R"(<c r="F1" t="inlineStr"><is><t>vv</t></is></c>)"
                                                                R"(<c r="G1" t="str"><f>"a"&amp;"b"</f><v>ab</v></c>)");
                                   }))},
      {"workbook relationships that do not parse",
       opc_testing::MakeZip(
           Edited(parts, "xl/_rels/workbook.xml.rels", [](std::string& x) { x.resize(x.find("</Relationships>")); })),
       {R"(The workbook's relationships part \"xl/_rels/workbook.xml.rels\" does not read; the workbook's parts )"
        "are taken under their usual names",
        rich, R"("value": 5)"}},
      {"a sheet whose entry declares size 0 beside tables of other sheets",
       TablesBesideAnEmptySheet(),
       {R"(The worksheet of sheet \"One\" part has no <worksheet> root element)",
        R"("ref": "A1", "row": 0, "col": 0, "type": "number", "value": 2)"}},
      // Every name compiles (its text is the compiled one's) and keeps what it refers to; a
      // reference on a deleted sheet is #REF! as LibreOffice has it, in the twin too.
      {"names over a table and over deleted references",
       NamesOverATableAndDeletedReferences(false),
       {R"({"name": "All", "scope": -1, "builtin": 8, "hidden": false, "formula": "Table1[#All]"})",
        R"({"name": "Headers", "scope": -1, "builtin": 8, "hidden": false, "formula": "Table1[#Headers]"})",
        R"({"name": "Values", "scope": -1, "builtin": 8, "hidden": false, "formula": "Table1[List Values]"})",
        R"({"name": "Gone", "scope": -1, "builtin": 8, "hidden": false, "formula": "One!#REF!"})",
        R"({"name": "GoneArea", "scope": -1, "builtin": 8, "hidden": false, "formula": "One!#REF!:#REF!"})",
        R"({"name": "SheetGone", "scope": -1, "builtin": 8, "hidden": false, "formula": "#REF!"})"},
       NamesOverATableAndDeletedReferences(true)},
  };
  const core::testing::TempDir dir("thc_xlsx_others");
  // Files named by their place in the table (a profile path with blanks holds LibreOffice up).
  const auto file = [&](const Case& c, const char* suffix) {
    return dir.file("case" + std::to_string(&c - cases) + suffix);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string original = file(c, ".xlsx"), saved = file(c, "-saved.xlsx");
    {
      std::ofstream out(original, std::ios::binary);
      out.write(c.zip.data(), static_cast<std::streamsize>(c.zip.size()));
    }
    std::string json;
    try {
      sheet_dump::TWorkbookDump dump(original);
      json = dump.Json();
      dump.SaveAs(saved);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "refused: " << e.what();
      continue;
    }
    for (const std::string& text : c.found) EXPECT_NE(json.find(text), std::string::npos) << text << "\n" << json;
    EXPECT_EQ(WithoutWarnings(sheet_dump::TWorkbookDump(saved).Json()), WithoutWarnings(json));
  }
  REQUIRE_PYTHON_MODULES("openpyxl");
  REQUIRE_TOOL("soffice");
  std::vector<xlsx_testing::SavedAgain> saved;
  for (const Case& c : cases) {
    const std::filesystem::path scratch = file(c, "-peers");
    std::filesystem::create_directories(scratch);
    std::string options;
    if (!c.twin.empty()) {
      std::ofstream(file(c, "-twin.xlsx"), std::ios::binary) << c.twin;
      options = "--openpyxl-original " + core::testing::Quoted(file(c, "-twin.xlsx"));
    }
    saved.push_back(xlsx_testing::SaveAgain(file(c, ".xlsx"), scratch, options));
  }
  std::vector<const xlsx_testing::SavedAgain*> all;
  for (const xlsx_testing::SavedAgain& s : saved) all.push_back(&s);
  xlsx_testing::ConvertWithLibreOffice(all, dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xlsx_testing::CheckSavedAgain(saved[static_cast<std::size_t>(&c - cases)], true);
  }
}

// A VML drawing that does not read costs the notes their shapes only: a save writes the note's text
// and gives it the shape of a new note, at its cell.
TEST(XlsxSilentEdges, ANoteWhoseShapeDoesNotReadIsSavedWithANewShape) {
  Book b;
  const std::string zip = opc_testing::MakeZip(Edited(Shaped(b.Parts()), "xl/drawings/vmlDrawing1.vml", CutShape));
  sheet_dump::TWorkbookDump dump(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
  const core::testing::TempDir dir("thc_xlsx_edges");
  dump.SaveAs(dir.file("out.xlsx"));
  std::map<std::string, std::string> saved = opc_testing::ReadZip(opc_testing::ReadFile(dir.file("out.xlsx")));
  EXPECT_NE(saved["xl/comments1.xml"].find("a note"), std::string::npos) << saved["xl/comments1.xml"];
  const std::string& vml = saved["xl/drawings/vmlDrawing1.vml"];
  for (const char* part : {"ObjectType=\"Note\"", "<x:Row>0</x:Row>", "<x:Column>0</x:Column>"})
    EXPECT_NE(vml.find(part), std::string::npos) << part << "\n" << vml;
}

// What the read cannot go on without is refused, naming the part and the cause.
TEST(XlsxSilentEdges, APackageWithoutWhatTheReadNeedsIsRefusedNamingThePart) {
  Book b;
  b.strings = R"(<si><t>text</t></si>)";
  b.styles = R"(<fonts count="1"><font><sz val="11"/></font></fonts><cellXfs count="1"><xf fontId="0"/></cellXfs>)";
  const opc_testing::Parts parts = b.Parts();
  struct Case {
    const char* name;
    std::string zip;
    std::string error;
  };
  const Case cases[] = {
      {"the workbook part missing", opc_testing::MakeZip(Without(parts, "xl/workbook.xml")),
       R"(The workbook part "xl/workbook.xml" is missing from the package)"},
      {"damaged styles", WithBadCrc(opc_testing::MakeZip(parts), "xl/styles.xml"),
       R"(CRC error in file "xl/styles.xml" in ZIP)"},
      {"shared strings in another encoding",
       opc_testing::MakeZip(Edited(parts, "xl/sharedStrings.xml",
                                   [](std::string& x) { x = R"(<?xml version="1.0" encoding="ISO-8859-1"?>)" + x; })),
       R"(The shared strings part: Unsupported encoding of xml: "ISO-8859-1")"},
      {"shared strings that do not parse",
       opc_testing::MakeZip(Edited(parts, "xl/sharedStrings.xml", [](std::string& x) { x.resize(x.size() - 3); })),
       "The shared strings part: Unexcpected end of file in XML"},
  };
  for (const Case& c : cases) {
    const std::string error = ReadError(c.zip);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

// The peak of this process's resident memory in KB since the last ResetPeak (Linux's VmHWM).
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
long PeakKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// A file is read through the library's own file road: whatever is not a regular file is refused,
// a compound file is read no further than its sectors reach, and every refusal names the file.
TEST(XlsxSilentEdges, FilesAreReadBoundedAndRefusalsNameTheFile) {
  const core::testing::TempDir dir("thc_xlsx_files");
  const std::string damaged = dir.file("damaged.xlsx");
  Book b;
  b.styles = R"(<fonts count="1"><font><sz val="11"/></font></fonts><cellXfs count="1"><xf fontId="0"/></cellXfs>)";
  const std::string zip = WithBadCrc(b.Zip(), "xl/styles.xml");
  {
    std::ofstream out(damaged, std::ios::binary);
    out.write(zip.data(), static_cast<std::streamsize>(zip.size()));
  }
  // An .xls with a tail of a gigabyte that takes no disk (a file system without sparse files
  // refuses): a read of it whole would pass the bound below.
  const std::string xls = std::filesystem::path(THC_XLSX_TESTS).parent_path().parent_path().parent_path() /
                          "biff/tests/fixtures/Test97.xls";
  const std::string sparse = dir.file("sparse.xls"), sparseOther = dir.file("sparse.bin");
  for (const std::string& copy : {sparse, sparseOther}) {
    std::filesystem::copy_file(xls, copy);
    std::filesystem::resize_file(copy, std::uintmax_t{1} << 30);
  }
  const std::string expected = sheet_dump::TWorkbookDump(xls).Json();
  // A workbook saved with a password to open: its package inside a compound file.
  const std::string encrypted = dir.file("encrypted.xlsx");
  {
    platform::storage::CompoundFile cf;
    cf.root().create_stream(u"EncryptionInfo").data = {4, 0, 4, 0, 0x40, 0, 0, 0};
    cf.root().create_stream(u"EncryptedPackage").data = core::Bytes(4096, 0x5A);
    cf.save(encrypted);
  }
  struct Case {
    std::string file;
    std::string error;  // "" when it reads as the file without its tail
  };
  const Case cases[] = {
      {damaged, damaged + R"(: CRC error in file "xl/styles.xml" in ZIP)"},
      {dir.path().string(), dir.path().string() + ": not a regular file"},
      {"/dev/zero", "/dev/zero: not a regular file"},
      {dir.file("none.xlsx"), dir.file("none.xlsx")},
      {encrypted, encrypted +
                      ": The file is an encrypted .xlsx workbook (encrypted with the default password, which opens "
                      "without asking for one, or with a password to open): decrypting it is not supported"},
      {sparse, ""},
      {sparseOther, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string error, json;
    ResetPeak();
    const long before = PeakKb();
    try {
      json = sheet_dump::TWorkbookDump(c.file).Json();
    } catch (const std::exception& e) {
      error = e.what();
    }
    // The tail was never read, nor /dev/zero's endless bytes.
    EXPECT_LT(PeakKb() - before, 500L * 1024) << "KB";
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(json, expected);
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
  // The tool answers each of these with a message, never with an exception out of main.
  for (const Case& c : cases) {
    const core::testing::ToolRun run =
        core::testing::RunTool("(" + std::string(THC_SHEET_DUMP) + " '" + c.file + "' >/dev/null)");
    EXPECT_EQ(run.status, c.error.empty() ? 0 : 1) << c.file << "\n" << run.output;
    if (!c.error.empty()) {
      EXPECT_EQ(run.output.rfind("sheet-dump: ", 0), 0u) << run.output;
      EXPECT_NE(run.output.find(c.error), std::string::npos) << run.output;
    }
  }
}

// Cells as newer writers give them: dates on the day of serial 0, spans of time, dates with a zone,
// the newer error values, references in lower case. What does not read as its type says keeps its
// text (or, for a Boolean, the value other readers give it) with a warning naming the cell; a cell
// that names no cell of the grid is left out with one.
TEST(XlsxSilentEdges, CellsOfNewerWritersReadAsMeantAndWhatDoesNotReadIsNamed) {
  struct Case {
    std::string cell;      // the c element (the cell A1 unless it says otherwise)
    std::string expected;  // what the dump shows of it, after "ref": "A1", "row": 0, "col": 0,
    std::string warning;   // "" for none
  } cases[] = {
      {R"(<c r="A1" t="d"><v>1899-12-30</v></c>)", R"("type": "number", "value": 0,)", ""},
      {R"(<c r="A1" t="d"><v>1899-12-30T06:00:00</v></c>)", R"("type": "number", "value": 0.25,)", ""},
      {R"(<c r="A1" t="d"><v>1899-12-29</v></c>)", R"("type": "number", "value": -1,)", ""},
      {R"(<c r="A1" t="d"><v>1900-01-01</v></c>)", R"("type": "number", "value": 1,)", ""},
      {R"(<c r="A1" t="d"><v>PT24H0M0.000S</v></c>)", R"("type": "number", "value": 1,)", ""},
      {R"(<c r="A1" t="d"><v>P1DT12H30M</v></c>)", R"("type": "number", "value": 1.5208333333333333,)", ""},
      {R"(<c r="A1" t="d"><v>-PT6H</v></c>)", R"("type": "number", "value": -0.25,)", ""},
      {R"(<c r="A1" t="d"><v>2021-01-01T06:00:00+02:00</v></c>)", R"("type": "number", "value": 44197.25,)", ""},
      {R"(<c r="A1" t="d"><v>2021-01-01T06:00:00-0530</v></c>)", R"("type": "number", "value": 44197.25,)", ""},
      {R"(<c r="A1" t="d"><v>garbage</v></c>)", R"("type": "string", "value": "garbage")",
       R"(Invalid date \"garbage\" in cell A1 of sheet \"One\" read as text)"},
      {R"(<c r="A1" t="d"><v>P1Y</v></c>)", R"("type": "string", "value": "P1Y")",
       R"(Invalid date \"P1Y\" in cell A1 of sheet \"One\" read as text)"},
      {R"(<c r="A1" t="d"><v>2021-01-01T06:00:00+2</v></c>)", R"("type": "string")", "Invalid date"},
      {R"(<c r="A1" t="d"><f>A2</f><v>12:00</v></c>)", R"("type": "formula", "result_type": "number", "value": 0.5,)",
       ""},
      {R"(<c r="A1" t="d"><f>A2</f><v>soon</v></c>)", R"("type": "formula", "result_type": "string", "value": "soon",)",
       R"(Invalid date \"soon\" in cell A1 of sheet \"One\" read as text)"},
      {R"(<c r="A1" t="e"><v>#SPILL!</v></c>)", R"("type": "error", "value": "#SPILL!",)", ""},
      {R"(<c r="A1" t="e"><v>#UNKNOWN!</v></c>)", R"("type": "error", "value": "#UNKNOWN!",)", ""},
      {R"(<c r="A1" t="e"><f>A2:A3</f><v>#CALC!</v></c>)",
       R"("type": "formula", "result_type": "error", "value": "#CALC!",)", ""},
      {R"(<c r="A1" t="e"><f t="array" ref="A1">A2:A3</f><v>#BUSY!</v></c>)",
       R"("type": "formula", "result_type": "error", "value": "#BUSY!",)", ""},
      {R"(<c r="A1" t="e"><v>#FOO!</v></c>)", R"("type": "string", "value": "#FOO!")",
       R"(Unknown error value \"#FOO!\" in cell A1 of sheet \"One\" read as text)"},
      {R"(<c r="A1" t="e"><f>A2</f><v>#FOO!</v></c>)",
       R"("type": "formula", "result_type": "string", "value": "#FOO!",)",
       R"(Unknown error value \"#FOO!\" in cell A1 of sheet \"One\" read as text)"},
      {R"(<c r="A1" t="b"><v>1</v></c>)", R"("type": "boolean", "value": true,)", ""},
      {R"(<c r="A1" t="b"><v>2</v></c>)", R"("type": "boolean", "value": true,)",
       R"(Invalid boolean \"2\" in cell A1 of sheet \"One\" read as TRUE)"},
      {R"(<c r="A1" t="b"><v>yes</v></c>)", R"("type": "boolean", "value": false,)",
       R"(Invalid boolean \"yes\" in cell A1 of sheet \"One\" read as FALSE)"},
      {R"(<c r="A1" t="b"><f>A2</f><v>-0.5</v></c>)", R"("type": "formula", "result_type": "boolean", "value": true,)",
       R"(Invalid boolean \"-0.5\" in cell A1 of sheet \"One\" read as TRUE)"},
      {R"(<c r="a1"><v>5</v></c>)", R"("type": "number", "value": 5,)", ""},
      {R"(<c r="a1" t="e"><v>#NULL!</v></c>)", R"("type": "error", "value": "#NULL!",)", ""},
      {R"(<c r="A1" t="inlineStr"><is><t>_x005F_x0041_</t></is></c>)", R"("type": "string", "value": "_x0041_")", ""},
      {R"(<c r="A1" t="inlineStr"><is><r><t>_x005F_x0041_</t></r></is></c>)", R"("type": "string", "value": "_x0041_")",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    Book b;
    // The cell in the general road and, after a blank, in the road of plain cells.
    for (const std::string& lead : {std::string(), std::string(" ")}) {
      b.sheet = "<sheetData><row r=\"1\">" + lead + c.cell + "</row></sheetData>";
      std::string json;
      ASSERT_NO_THROW(json = Dump(b.Zip()));
      EXPECT_NE(json.find(R"({"ref": "A1", "row": 0, "col": 0, )" + c.expected), std::string::npos) << json;
      const std::size_t warnings = json.find("\"warnings\":");
      if (c.warning.empty()) EXPECT_EQ(json.find("in cell A1", warnings), std::string::npos) << json;
      else EXPECT_NE(json.find(c.warning, warnings), std::string::npos) << json;
    }
  }
  // Off the grid: the cell is left out, named, and the row reads on.
  Book b;
  b.sheet = R"(<sheetData><row r="1"><c r="XFE1"><v>5</v></c><c r="B1"><v>6</v></c><c r="A1:B2"><v>7</v></c>)"
            R"(<c r="C1"><v>8</v></c></row></sheetData>)";
  const std::string json = Dump(b.Zip());
  EXPECT_NE(json.find(R"(Cell reference \"XFE1\" in sheet \"One\" names no cell of the sheet: the cell is left out)"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"(Cell reference \"A1:B2\" in sheet)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"({"ref": "B1", "row": 0, "col": 1, "type": "number", "value": 6,)"), std::string::npos);
  EXPECT_NE(json.find(R"({"ref": "C1", "row": 0, "col": 2, "type": "number", "value": 8,)"), std::string::npos);
}

// The newer error values, a text with outer blanks as a formula's cached text and the metadata of
// cells (a picture in a cell, a formula that spills) come back from a save as they were read.
TEST(XlsxSilentEdges, ErrorValuesCachedTextsAndCellMetadataKeepThroughASave) {
  Book b;
  b.sheet = R"(<sheetData><row r="1"><c r="A1" t="e"><v>#SPILL!</v></c><c r="B1" t="e"><f>A1</f><v>#FIELD!</v></c>)"
            R"(<c r="C1" t="str"><f>" x "</f><v> x </v></c><c r="D1" t="e" vm="1"><v>#VALUE!</v></c>)"
            R"(<c r="E1" cm="1"><f t="array" ref="E1:E2">A2:A3</f><v>0</v></c><c r="F1" s="0" cm="2" vm="3"/>)"
            R"(</row></sheetData>)";
  const std::string zip = b.Zip();
  sheet_dump::TWorkbookDump dump(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
  const core::testing::TempDir dir("thc_xlsx_edges");
  dump.SaveAs(dir.file("out.xlsx"));
  std::map<std::string, std::string> cells = SavedCells(opc_testing::ReadFile(dir.file("out.xlsx")));
  EXPECT_EQ(cells["A1"], R"(t="e"|<v>#SPILL!</v>)");
  EXPECT_EQ(cells["B1"], R"(t="e"|<f>A1</f><v>#FIELD!</v>)");
  EXPECT_EQ(cells["C1"], R"(t="str"|<f>&quot; x &quot;</f><v xml:space="preserve" > x </v>)");
  EXPECT_EQ(cells["D1"], R"(t="e" vm="1"|<v>#VALUE!</v>)");
  EXPECT_EQ(cells["E1"], R"(cm="1"|<f t="array" ref="E1:E2" >A2:A3</f><v>0</v>)");
  EXPECT_EQ(cells["F1"], R"(cm="2" vm="3"|)");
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

// ---------------------------------------------------------------------------------------------
// Names, margins and kept parts through a save

namespace {

// The package read and saved: the saved parts, with the read's dump (calculated) in Json.
std::map<std::string, std::string> SavedParts(const opc_testing::Parts& Parts, std::string& Json) {
  const std::string zip = opc_testing::MakeZip(Parts);
  sheet_dump::TWorkbookDump dump(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
  dump.Calculate();
  Json = dump.Json();
  const core::testing::TempDir dir("thc_xlsx_edges");
  dump.SaveAs(dir.file("out.xlsx"));
  return opc_testing::ReadZip(opc_testing::ReadFile(dir.file("out.xlsx")));
}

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

// The target of relationship Id in the relationships part of Part among the saved parts, resolved
// against the part ("" when the part has no such relationship).
std::string SavedTarget(std::map<std::string, std::string>& Saved, const std::string& Part, const std::string& Id) {
  const std::size_t slash = Part.rfind('/');
  const std::string rels = Part.substr(0, slash) + "/_rels" + Part.substr(slash) + ".rels";
  std::smatch m;
  const std::string& text = Saved[rels];
  std::regex rel("<Relationship [^>]*Id=\"" + Id + "\"[^>]*>");
  if (!std::regex_search(text, m, rel)) return "";
  std::smatch t;
  const std::string found = m.str();
  if (!std::regex_search(found, t, std::regex(R"re(Target="([^"]*)")re"))) return "";
  std::string dir = Part.substr(0, slash), to = t[1];
  while (to.rfind("../", 0) == 0) {
    dir = dir.substr(0, dir.rfind('/'));
    to = to.substr(3);
  }
  return dir + "/" + to;
}

// A package whose sheet has a drawing part holding Anchors, with one image (relationship rId1).
opc_testing::Parts WithDrawing(const std::string& Anchors) {
  Book b;
  b.sheet = R"(<sheetData/><drawing r:id="rId5"/>)";
  opc_testing::Parts parts = Edited(b.Parts(), "[Content_Types].xml", [](std::string& x) {
    x.insert(
        x.find("<Override"),
        R"(<Default Extension="png" ContentType="image/png"/>)"
        R"(<Override PartName="/xl/drawings/drawing1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/>)");
  });
  parts = Related(parts, kSheetRels, Rel("rId5", kRel + "drawing", "../drawings/drawing1.xml"));
  parts.push_back({"xl/drawings/drawing1.xml", xlsx_testing::DrawingXml(Anchors)});
  parts = Related(parts, "xl/drawings/_rels/drawing1.xml.rels", Rel("rId1", kRel + "image", "../media/image1.png"));
  parts.push_back({"xl/media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8)});
  return parts;
}

}  // namespace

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

// Drawings whose parts name others keep them: the VML drawing of the header's pictures (a part kept
// as read) keeps the relationship ids its o:relid names and the sheet still names it, and a
// picture's SVG image (an extension of its blip) comes along with the picture, its r:embed naming
// the SVG part of the save, not another picture's.
TEST(XlsxSilentEdges, KeptDrawingPartsKeepWhatTheyNameThroughASave) {
  Book b;
  b.sheet = R"(<sheetData/><headerFooter><oddHeader>&amp;L&amp;G</oddHeader></headerFooter>)"
            R"(<drawing r:id="rId5"/><legacyDrawingHF r:id="rIdHF"/>)";
  opc_testing::Parts parts = Edited(b.Parts(), "[Content_Types].xml", [](std::string& x) {
    x.insert(
        x.find("<Override"),
        R"(<Default Extension="png" ContentType="image/png"/>)"
        R"(<Default Extension="svg" ContentType="image/svg+xml"/>)"
        R"(<Default Extension="vml" ContentType="application/vnd.openxmlformats-officedocument.vmlDrawing"/>)"
        R"(<Override PartName="/xl/drawings/drawing1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/>)");
  });
  parts = Related(parts, kSheetRels, Rel("rId5", kRel + "drawing", "../drawings/drawing1.xml"));
  parts = Related(parts, kSheetRels, Rel("rIdHF", kRel + "vmlDrawing", "../drawings/vmlDrawingHF1.vml"));
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8);
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>)";
  const std::string svgBlip = R"(<a:extLst><a:ext uri="{96DAC541-7B7A-43D3-8B79-37D633B846F1}">)"
                              R"(<asvg:svgBlip xmlns:asvg="http://schemas.microsoft.com/office/drawing/2016/SVG/main")"
                              R"( r:embed="rId9"/></a:ext></a:extLst>)";
  std::string picture = xlsx_testing::Picture(2, "rId1");
  picture.replace(picture.find("\"/><a:stretch>"), 3, "\">" + svgBlip + "</a:blip>");
  parts.push_back({"xl/drawings/drawing1.xml", xlsx_testing::DrawingXml(xlsx_testing::Picture(1, "rId4") + picture)});
  parts = Related(parts, "xl/drawings/_rels/drawing1.xml.rels", Rel("rId4", kRel + "image", "../media/other.png"));
  parts = Related(parts, "xl/drawings/_rels/drawing1.xml.rels", Rel("rId1", kRel + "image", "../media/image1.png"));
  parts = Related(parts, "xl/drawings/_rels/drawing1.xml.rels", Rel("rId9", kRel + "image", "../media/image2.svg"));
  parts.push_back({"xl/drawings/vmlDrawingHF1.vml",
                   R"(<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office">)"
                   R"(<v:shape id="LH" style="width:10pt;height:10pt"><v:imagedata o:relid="rIdLH" o:title="logo"/>)"
                   R"(</v:shape></xml>)"});
  parts = Related(parts, "xl/drawings/_rels/vmlDrawingHF1.vml.rels", Rel("rIdLH", kRel + "image", "../media/logo.png"));
  parts.push_back({"xl/media/logo.png", png + "logo"});
  parts.push_back({"xl/media/other.png", png + "other"});
  parts.push_back({"xl/media/image1.png", png + "fallback"});
  parts.push_back({"xl/media/image2.svg", svg});
  std::string json;
  std::map<std::string, std::string> saved = SavedParts(parts, json);

  auto target = [&](const std::string& Part, const std::string& Id) { return SavedTarget(saved, Part, Id); };
  const std::string& sheet = saved["xl/worksheets/sheet1.xml"];
  std::smatch m;
  ASSERT_TRUE(std::regex_search(sheet, m, std::regex(R"re(<legacyDrawingHF r:id="([^"]*)")re"))) << sheet;
  const std::string vml = target("xl/worksheets/sheet1.xml", m[1]);
  ASSERT_FALSE(vml.empty()) << saved[kSheetRels];
  ASSERT_TRUE(std::regex_search(saved[vml], m, std::regex(R"re(o:relid="([^"]*)")re"))) << saved[vml];
  EXPECT_EQ(saved[target(vml, m[1])], png + "logo");

  ASSERT_TRUE(std::regex_search(sheet, m, std::regex(R"re(<drawing r:id="([^"]*)")re"))) << sheet;
  const std::string drawing = target("xl/worksheets/sheet1.xml", m[1]);
  const std::string& d = saved[drawing];
  ASSERT_TRUE(std::regex_search(d, m, std::regex(R"re(svgBlip[^>]*r:embed="([^"]*)")re"))) << d;
  EXPECT_EQ(saved[target(drawing, m[1])], svg) << d;
  for (const char* kept : {"fallback", "other"})
    EXPECT_NE(std::find_if(saved.begin(), saved.end(), [&](const auto& p) { return p.second == png + kept; }),
              saved.end())
        << kept;
}

// Parts kept as read keep what they relate: a note's picture fill (its VML drawing read as another
// part than the one the save writes, vmlDrawing7.vml) keeps its picture under the id its o:relid
// names, and a workbook part the reader does not take (a rich value's web images) keeps its
// external addresses under their ids.
TEST(XlsxSilentEdges, KeptPartsKeepTheirRelationshipsThroughASave) {
  Book b;
  opc_testing::Parts parts = Edited(Shaped(b.Parts()), "[Content_Types].xml", [](std::string& x) {
    x.insert(x.find("<Override"),
             R"(<Default Extension="png" ContentType="image/png"/>)"
             R"(<Default Extension="vml" ContentType="application/vnd.openxmlformats-officedocument.vmlDrawing"/>)");
  });
  for (auto& [name, bytes] : parts) {
    if (name == kSheetRels) bytes.replace(bytes.find("vmlDrawing1.vml"), 15, "vmlDrawing7.vml");
    if (name != "xl/drawings/vmlDrawing1.vml") continue;
    name = "xl/drawings/vmlDrawing7.vml";
    bytes.replace(bytes.find("<xml "), 5, R"(<xml xmlns:o="urn:schemas-microsoft-com:office:office" )");
    bytes.insert(bytes.find("<x:ClientData"), R"(<v:fill o:relid="rId4" type="frame"/>)");
  }
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "fill";
  parts = Related(parts, "xl/drawings/_rels/vmlDrawing7.vml.rels", Rel("rId4", kRel + "image", "../media/image9.png"));
  parts.push_back({"xl/media/image9.png", png});
  const std::string web = "http://schemas.microsoft.com/office/2020/07/relationships/rdRichValueWebImage";
  parts = Related(parts, "xl/_rels/workbook.xml.rels", Rel("rId8", web, "richData/rdRichValueWebImage.xml"));
  parts.push_back({"xl/richData/rdRichValueWebImage.xml",
                   R"(<webImagesSrd xmlns="http://schemas.microsoft.com/office/spreadsheetml/2020/richdatawebimage")"
                   R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><webImageSrd>)"
                   R"(<address r:id="rId2"/><moreImagesAddress r:id="rId1"/></webImageSrd></webImagesSrd>)"});
  const std::string address = "https://example.com/image?id=7&amp;q=95";
  parts = Related(parts, "xl/richData/_rels/rdRichValueWebImage.xml.rels",
                  R"(<Relationship Id="rId2" Type=")" + kRel + R"(hyperlink" Target=")" + address +
                      R"(" TargetMode="External"/><Relationship Id="rId1" Type=")" + kRel +
                      R"(hyperlink" Target="https://example.com/more" TargetMode="External"/>)");
  std::string json;
  std::map<std::string, std::string> saved = SavedParts(parts, json);

  std::smatch m;
  const std::string& sheet = saved["xl/worksheets/sheet1.xml"];
  ASSERT_TRUE(std::regex_search(sheet, m, std::regex(R"re(<legacyDrawing r:id="([^"]*)")re"))) << sheet;
  const std::string vml = SavedTarget(saved, "xl/worksheets/sheet1.xml", m[1]);
  ASSERT_FALSE(vml.empty()) << saved[kSheetRels];
  ASSERT_TRUE(std::regex_search(saved[vml], m, std::regex(R"re(<v:fill o:relid="([^"]*)")re"))) << saved[vml];
  EXPECT_EQ(saved[SavedTarget(saved, vml, m[1])], png) << vml;

  const std::string& rels = saved["xl/richData/_rels/rdRichValueWebImage.xml.rels"];
  for (const auto& [id, to] :
       {std::pair<std::string, std::string>{"rId2", address}, {"rId1", "https://example.com/more"}}) {
    std::smatch rel;
    ASSERT_TRUE(std::regex_search(rels, rel, std::regex("<Relationship [^>]*Id=\"" + id + "\"[^>]*>"))) << id << rels;
    for (const std::string& held :
         {"Target=\"" + to + "\"", std::string("TargetMode=\"External\""), kRel + "hyperlink"})
      EXPECT_NE(rel.str().find(held), std::string::npos) << held << "\n" << rels;
  }
}

// A macro project left out of a save under a plain workbook's name is told with the functions it
// may define, each with the cells that call it (they calculate #NAME? without it); functions the
// engine has, or a later version's, are not named.
TEST(XlsxSilentEdges, AMacroProjectLeftOutNamesTheCellsThatCallItsFunctions) {
  Book b;
  b.sheet = R"(<sheetData><row r="1"><c r="A1"><f>NumFmt(B1)</f><v>1</v></c><c r="B1"><v>2</v></c>)"
            R"(<c r="C1"><f>SUM(B1)+Dofmt(B1,NumFmt(B1))</f><v>3</v></c><c r="D1"><f>_xlfn.CONCAT("a","b")</f>)"
            R"(<v>ab</v></c></row><row r="2"><c r="A2"><f>numfmt(B1)*2</f><v>4</v></c></row></sheetData>)";
  opc_testing::Parts parts =
      Related(b.Parts(), "xl/_rels/workbook.xml.rels",
              Rel("rId9", "http://schemas.microsoft.com/office/2006/relationships/vbaProject", "vbaProject.bin"));
  parts.push_back({"xl/vbaProject.bin", "VBA"});
  std::string saved;
  const std::vector<std::u16string> warned = SaveWarnings(opc_testing::MakeZip(parts), saved);
  ASSERT_EQ(warned.size(), 1u);
  const std::string text = core::utf16_to_utf8(warned[0]);
  EXPECT_NE(text.find("macro project (vbaProject.bin) is left out"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(: function "Dofmt" in 'One'!C1; function "NumFmt" in 'One'!A1 and 2 more)"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("CONCAT"), std::string::npos) << text;
  EXPECT_EQ(text.find("numfmt"), std::string::npos) << text;
}

// A diagram is left out whole: its frame with its five parts, each part named in a
// warning; the drawing's picture stays.
TEST(XlsxSilentEdges, ADiagramIsLeftOutWithItsPartsAndNamed) {
  const std::string frame =
      R"(<xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="3" name="Diagram 3"/><xdr:cNvGraphicFramePr/>)"
      R"(</xdr:nvGraphicFramePr><xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm><a:graphic>)"
      R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/diagram">)"
      R"(<dgm:relIds xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" r:dm="rId2" r:lo="rId3")"
      R"( r:qs="rId4" r:cs="rId5"/></a:graphicData></a:graphic></xdr:graphicFrame>)";
  opc_testing::Parts parts = WithDrawing(xlsx_testing::Picture(1, "rId1") + xlsx_testing::TwoCell(3, frame));
  const std::string drawingRels = "xl/drawings/_rels/drawing1.xml.rels";
  const char* kinds[] = {"diagramData", "diagramLayout", "diagramQuickStyle", "diagramColors", "diagramDrawing"};
  for (int i = 0; i < 5; ++i) {
    const std::string type =
        i < 4 ? kRel + kinds[i] : "http://schemas.microsoft.com/office/2007/relationships/diagramDrawing";
    const std::string name = std::string(kinds[i]) + "1.xml";
    parts = Related(parts, drawingRels, Rel("rId" + std::to_string(i + 2), type, "../diagrams/" + name));
    parts.push_back({"xl/diagrams/" + name, "<x/>"});
  }
  std::string json;
  const std::map<std::string, std::string> saved = SavedParts(parts, json);
  for (const auto& [name, bytes] : saved) EXPECT_EQ(name.find("diagram"), std::string::npos) << name;
  for (const char* kind : kinds) {
    const std::string said = "Diagram part \\\"xl/diagrams/" + std::string(kind) + "1.xml\\\"";
    EXPECT_NE(json.find(said), std::string::npos) << said << "\n" << json;
  }
  EXPECT_NE(std::find_if(saved.begin(), saved.end(), [](const auto& p) { return p.first.starts_with("xl/media/"); }),
            saved.end());
}

// A row height below 0 is none: the row reads with the sheet's default height and the read names it
// (the height went to the save as thousands of points, ht="3256.8" for -20); 0 and -0 are none too,
// without a word, and a height above 0 stays.
TEST(XlsxSilentEdges, ARowHeightBelowZeroIsNone) {
  const struct {
    const char* ht;
    const char* saved;  // the row's height in the save, or "" for none
    bool told;
  } cases[] = {{"-20", "", true}, {"0", "", false}, {"-0", "", false}, {"20", R"( ht="20")", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ht);
    Book b;
    b.sheet = std::string(R"(<sheetData><row r="2" ht=")") + c.ht + R"("><c r="A2"><v>1</v></c></row></sheetData>)";
    std::string json;
    std::map<std::string, std::string> saved = SavedParts(b.Parts(), json);
    const std::string& sheet = saved["xl/worksheets/sheet1.xml"];
    std::smatch m;
    ASSERT_TRUE(std::regex_search(sheet, m, std::regex(R"re(<row r="2"([^>]*)>)re"))) << sheet;
    EXPECT_EQ(m[1].str().find(" ht="), std::string(c.saved).empty() ? std::string::npos : 0u) << sheet;
    if (*c.saved) {
      EXPECT_NE(m[1].str().find(c.saved), std::string::npos) << sheet;
    }
    EXPECT_EQ(json.find(R"(Row 2 of sheet \"One\" has the height -20, below 0)") != std::string::npos, c.told) << json;
  }
}

// Content whose choice needs only VML, which the library reads, is read from that choice and not
// from the fallback, as the markup's rules ask of a reader of VML. The desktop program writes so a
// Strict sheet's legacy drawing (the shapes of its notes: read from the choice, the note keeps its
// VML shape through the save) and, in the drawing part, an empty choice before a copy of a note's
// shape (which showed as a shape of its own beside the note). The fallback of a choice needing more
// than VML is read, and the picture beside the alternate content stays.
TEST(XlsxSilentEdges, AChoiceNeedingOnlyVmlIsReadInPlaceOfTheFallback) {
  const std::string mc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
  const struct {
    const char* needs;
    int id;
    bool shapeKept;
  } cases[] = {{"v", 1050, false}, {"v", 1051, false}, {"v x14", 1050, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.needs) + " " + std::to_string(c.id));
    const std::string copy = xlsx_testing::Shape(c.id, "rect", true, "a note");
    opc_testing::Parts parts =
        Shaped(WithDrawing(xlsx_testing::Picture(2, "rId1") + R"(<mc:AlternateContent xmlns:mc=")" + mc +
                           R"("><mc:Choice xmlns:v="urn:schemas-microsoft-com:vml" Requires=")" + c.needs +
                           R"("/><mc:Fallback>)" + copy + "</mc:Fallback></mc:AlternateContent>"));
    parts = Edited(parts, "xl/drawings/vmlDrawing1.vml", [](std::string& x) {
      x.replace(x.find("<v:shape>"), 9, R"(<v:shape id="_x0000_s1050" fillcolor="#123456">)");
    });
    parts = Edited(parts, "xl/worksheets/sheet1.xml", [&](std::string& x) {
      const std::string legacy = R"(<legacyDrawing r:id="rId3"/>)";
      x.replace(x.find(legacy), legacy.size(),
                R"(<mc:AlternateContent xmlns:mc=")" + mc + R"("><mc:Choice Requires="v">)" + legacy +
                    "</mc:Choice></mc:AlternateContent>");
    });
    std::string json;
    std::map<std::string, std::string> saved = SavedParts(parts, json);
    const std::string& drawing = saved["xl/drawings/drawing1.xml"];
    EXPECT_NE(drawing.find("Picture 2"), std::string::npos) << drawing;
    EXPECT_EQ(drawing.find("Shape " + std::to_string(c.id)) != std::string::npos, c.shapeKept) << drawing;
    EXPECT_NE(saved["xl/comments1.xml"].find("a note"), std::string::npos) << saved["xl/comments1.xml"];
    std::smatch m;
    const std::string& sheet = saved["xl/worksheets/sheet1.xml"];
    ASSERT_TRUE(std::regex_search(sheet, m, std::regex(R"re(<legacyDrawing r:id="([^"]*)")re"))) << sheet;
    const std::string& vml = saved[SavedTarget(saved, "xl/worksheets/sheet1.xml", m[1])];
    EXPECT_NE(vml.find("ObjectType=\"Note\""), std::string::npos) << vml;
    EXPECT_NE(vml.find("#123456"), std::string::npos) << "the note's own VML shape: " << vml;
  }
}

// A drawing object that only a newer program's choice holds, with nothing in the fallback (a linked
// picture), is left out with a warning naming it; one the fallback holds reads without a word, and
// its save declares the prefixes its kept attributes use (declared on the alternate content read).
TEST(XlsxSilentEdges, AnObjectOnlyAChoiceHoldsIsNamedWhenLeftOut) {
  const std::string camera = xlsx_testing::Picture(2, "rId1");
  const std::string choice = R"(<mc:Choice xmlns:a14="http://schemas.microsoft.com/office/drawing/2010/main")"
                             R"( Requires="a14">)" +
                             camera + "</mc:Choice>";
  const struct {
    std::string fallback;
    bool told;
  } cases[] = {{"<mc:Fallback/>", true}, {"", true}, {"<mc:Fallback>" + camera + "</mc:Fallback>", false}};
  std::string marked = camera;
  marked.insert(marked.find("<a:blip ") + 8, R"(mc:Ignorable="a14" a14:kept="1" )");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fallback);
    const opc_testing::Parts parts = WithDrawing(
        R"(<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")"
        R"( xmlns:a14="http://schemas.microsoft.com/office/drawing/2010/main">)" +
        choice + (c.told ? c.fallback : "<mc:Fallback>" + marked + "</mc:Fallback>") + "</mc:AlternateContent>");
    std::string json;
    std::map<std::string, std::string> saved = SavedParts(parts, json);
    const std::string said =
        R"(Drawing object \"Picture 2\" that only mc:Choice Requires=\"a14\" holds (no fallback) left out)";
    EXPECT_EQ(json.find(said) != std::string::npos, c.told) << json;
    if (c.told) continue;
    const std::string& drawing = saved["xl/drawings/drawing1.xml"];
    ASSERT_NE(drawing.find(R"(mc:Ignorable="a14" a14:kept="1")"), std::string::npos) << drawing;
    for (const char* declared : {"xmlns:mc=", "xmlns:a14="})
      EXPECT_NE(drawing.find(declared), std::string::npos) << declared << "\n" << drawing;
  }
}
