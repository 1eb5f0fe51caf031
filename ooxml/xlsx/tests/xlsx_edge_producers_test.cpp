// Packages as other writers make them read whole; a save of each reads back alike, and openpyxl and
// LibreOffice read the save with the same values.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/testing/require_tool.h"
#include "ooxml/xlsx/tests/xlsx_edges_testing.h"
#include "ooxml/xlsx/tests/xlsx_save_again.h"

namespace {

using namespace xlsx_edges;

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

}  // namespace
