// Parts beside the cells: rules, filters and panes, macro sheets and projects, notes whose shape does
// not read, kept drawing parts and their relationships, diagrams, alternate content, and a save on a
// full disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core/testing/require_tool.h"
#include "core/testing/small_disk.h"
#include "core/unicode.h"
#include "ooxml/xlsx/tests/drawing_parts_testing.h"
#include "ooxml/xlsx/tests/xlsx_edges_testing.h"
#include "ooxml/xlsx/xlsx_reader.h"
#include "workbook/manager.h"
#include "workbook/streams.h"
#include "workbook/workbook_data.h"
#include "workbook/worksheet_data.h"

namespace {

using namespace xlsx_edges;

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
                   R"(<c r="A1" t="s"><v>0</v></c></row></sheetData>)"
                   R"(<sheetProtection password="CC1A" sheet="1" objects="1"/></xm:macrosheet>)"});
  const std::string zip = opc_testing::MakeZip(parts);
  sheet_dump::TWorkbookDump dump(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
  // Only the dialog sheet is read as one: the macro sheet's protection is not the sheet's.
  EXPECT_EQ(dump.Json().find(R"(dialog sheet \"Macros\")"), std::string::npos) << dump.Json();
  // Each is told with what a save makes of it: the dialog sheet keeps its protection and page settings.
  for (const char* told :
       {R"(Sheet \"Dialog\" is a part of type \"dialogsheet\" (xl/dialogsheets/sheet1.xml), which is not read: the )"
        R"(sheet reads without its dialog, and a save writes it as an empty worksheet with its protection and page )"
        R"(settings)",
        R"(Sheet \"Macros\" is a part of type \"xlMacrosheet\" (xl/macrosheets/sheet1.xml), which is not read: the )"
        R"(sheet reads without its cells and page settings, and a save writes it empty)"})
    EXPECT_NE(dump.Json().find(told), std::string::npos) << told << "\n" << dump.Json();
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

// A manager may be given no error manager (its warnings then go nowhere): a sheet that reads empty,
// of a kind not read, naming no part or the part of another sheet, still does so beside the sheet
// that reads.
TEST(XlsxSilentEdges, SheetsThatReadEmptyDoSoWithoutAnErrorManager) {
  const struct {
    const char* name;
    std::string type, target;  // its relationship, none when type is empty
    std::string part;          // its part's text, none when empty
  } cases[] = {
      {"Macros", "http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet", "macrosheets/sheet1.xml",
       R"(<xm:macrosheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
       R"(xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main"><sheetData/></xm:macrosheet>)"},
      {"Dialog", kRel + "dialogsheet", "dialogsheets/sheet1.xml",
       std::string("<dialogsheet") + kNs + R"(><sheetProtection sheet="1"/></dialogsheet>)"},
      {"Lost", "", "", ""},
      {"Twin", kRel + "worksheet", "worksheets/sheet1.xml", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Book b;
    b.sheet = R"(<sheetData><row r="1"><c r="A1"><v>7</v></c></row></sheetData>)";
    opc_testing::Parts parts = Edited(b.Parts(), "xl/workbook.xml", [&](std::string& x) {
      x.insert(x.find("</sheets>"), std::string(R"(<sheet name=")") + c.name + R"(" sheetId="2" r:id="rId9"/>)");
    });
    if (!c.type.empty()) parts = Related(parts, "xl/_rels/workbook.xml.rels", Rel("rId9", c.type, c.target));
    if (!c.part.empty()) parts.push_back({"xl/" + c.target, c.part});
    const std::string zip = opc_testing::MakeZip(parts);
    workbook::TXc12DataClassFactory factory;
    workbook::TXc12Manager manager(&factory, nullptr);
    manager.CreateParts();
    manager.SetVersion(workbook::xvExcel2007);
    manager.BeforeRead();
    ooxml::TXLSReadXLSX reader(&manager, nullptr);
    workbook::TPointerMemoryStream stream(zip.data(), static_cast<std::int64_t>(zip.size()));
    reader.Read(stream);
    ASSERT_EQ(manager.Worksheets->Count(), 2);
    EXPECT_EQ(manager.Worksheets->GetItem(0)->Name, u"One");
    EXPECT_EQ(manager.Worksheets->GetItem(1)->Name, core::utf8_to_utf16(c.name));
    EXPECT_FALSE(manager.Worksheets->GetItem(1)->IsChartsheet);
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

// A sheet's custom property names the part of its value by a relationship: the part, kept as read,
// goes through a save with the property naming it; a property whose part the file lacks is left
// out of the save, said with its name, rather than written naming no part.
TEST(XlsxSilentEdges, ASheetsCustomPropertyKeepsItsPartOrIsLeftOutWithAWarning) {
  Book b;
  b.sheet = R"(<sheetData/><customProperties><customPr name="Kept" r:id="rId2"/><customPr name="Lost" r:id="rId7"/>)"
            R"(</customProperties>)";
  opc_testing::Parts parts = Edited(b.Parts(), "[Content_Types].xml", [](std::string& x) {
    x.insert(x.find("<Override"),
             R"(<Default Extension="bin" )"
             R"(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.customProperty"/>)");
  });
  parts = Related(parts, kSheetRels, Rel("rId2", kRel + "customProperty", "../customProperty1.bin"));
  const std::string value("K\0e\0p\0t\0", 8);
  parts.push_back({"xl/customProperty1.bin", value});
  std::string zip;
  const std::vector<std::u16string> warnings = SaveWarnings(opc_testing::MakeZip(parts), zip);
  EXPECT_EQ(opc_testing::CheckPackage(zip), std::vector<std::string>{});
  std::map<std::string, std::string> saved = opc_testing::ReadZip(zip);
  const std::string& sheet = saved["xl/worksheets/sheet1.xml"];
  std::vector<std::string> names;
  static const std::regex property(R"re(<customPr name="([^"]*)" r:id="([^"]*)")re");
  for (std::sregex_iterator it(sheet.begin(), sheet.end(), property), end; it != end; ++it) {
    names.push_back((*it)[1]);
    EXPECT_EQ(saved[SavedTarget(saved, "xl/worksheets/sheet1.xml", (*it)[2])], value) << (*it)[1] << "\n" << sheet;
  }
  EXPECT_EQ(names, std::vector<std::string>{"Kept"}) << sheet;
  const std::u16string told =
      u"W2002: The .xlsx save leaves out the custom property \"Lost\" of sheet \"One\": the part "
      u"that holds its value (relationship rId7) is not in the workbook";
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), told), warnings.end()) << ::testing::PrintToString(warnings);
  for (const std::u16string& w : warnings) EXPECT_EQ(w.find(u"\"Kept\""), std::u16string::npos);
}

// Embedded objects and controls name their parts by relationships: those kept as read go through a
// save naming them again; one whose relationship the file lacks, or names a part of another kind,
// is left out of the save, said with what it was, rather than written naming no part or a wrong one.
TEST(XlsxSilentEdges, EmbeddedObjectsAndControlsKeepTheirPartsOrAreLeftOutWithAWarning) {
  Book b;
  b.sheet = R"(<sheetData/><oleObjects>)"
            R"(<oleObject progId="Word.Document.12" shapeId="1025" r:id="rId2"/>)"
            R"(<oleObject progId="Package" dvAspect="DVASPECT_ICON" shapeId="1026" r:id="rId3"/>)"
            R"(<oleObject progId="Word.Document.8" shapeId="1027" r:id="rId7"/>)"
            R"(<oleObject progId="Paint.Picture" shapeId="1028" r:id="rId4"/></oleObjects>)"
            R"(<controls><control shapeId="2049" r:id="rId4" name="Button 1"/>)"
            R"(<control shapeId="2050" r:id="rId8" name="Check 2"/>)"
            R"(<control shapeId="2051" r:id="rId2" name="List 3"/></controls>)";
  opc_testing::Parts parts = Edited(b.Parts(), "[Content_Types].xml", [](std::string& x) {
    x.insert(x.find("<Override"),
             R"(<Default Extension="bin" ContentType="application/vnd.openxmlformats-officedocument.oleObject"/>)"
             R"(<Default Extension="docx" )"
             R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document"/>)"
             R"(<Override PartName="/xl/activeX/activeX1.xml" ContentType="application/vnd.ms-office.activeX+xml"/>)");
  });
  parts = Related(parts, kSheetRels, Rel("rId2", kRel + "oleObject", "../embeddings/oleObject1.bin"));
  parts = Related(parts, kSheetRels, Rel("rId3", kRel + "package", "../embeddings/Document1.docx"));
  parts = Related(parts, kSheetRels, Rel("rId4", kRel + "control", "../activeX/activeX1.xml"));
  const std::map<std::string, std::string> held = {
      {"xl/embeddings/oleObject1.bin", std::string("\xD0\xCF\x11\xE0 object", 11)},
      {"xl/embeddings/Document1.docx", "PK document"},
      {"xl/activeX/activeX1.xml", R"(<ax:ocx xmlns:ax="http://schemas.microsoft.com/office/2006/activeX"/>)"}};
  for (const auto& [name, bytes] : held) parts.push_back({name, bytes});
  std::string zip;
  const std::vector<std::u16string> warnings = SaveWarnings(opc_testing::MakeZip(parts), zip);
  EXPECT_EQ(opc_testing::CheckPackage(zip), std::vector<std::string>{});
  std::map<std::string, std::string> saved = opc_testing::ReadZip(zip);
  const std::string& sheet = saved["xl/worksheets/sheet1.xml"];
  // What each written element names, and the part its relationship leads to.
  const auto written = [&](const std::string& Pattern, int Name, int Id) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::regex element(Pattern);
    for (std::sregex_iterator it(sheet.begin(), sheet.end(), element), end; it != end; ++it)
      out.emplace_back((*it)[Name], SavedTarget(saved, "xl/worksheets/sheet1.xml", (*it)[Id]));
    return out;
  };
  using Named = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(written(R"re(<oleObject progId="([^"]*)"[^>]* r:id="([^"]*)")re", 1, 2),
            (Named{{"Word.Document.12", "xl/embeddings/oleObject1.bin"}, {"Package", "xl/embeddings/Document1.docx"}}))
      << sheet;
  EXPECT_EQ(written(R"re(<control shapeId="[0-9]*" r:id="([^"]*)" name="([^"]*)")re", 2, 1),
            (Named{{"Button 1", "xl/activeX/activeX1.xml"}}))
      << sheet;
  for (const auto& [name, bytes] : held) EXPECT_EQ(saved[name], bytes) << name;
  const char* told[] = {
      "embedded object \"Word.Document.8\" (shape 1027) of sheet \"One\": the part that holds it (relationship rId7)",
      "embedded object \"Paint.Picture\" (shape 1028) of sheet \"One\": the part that holds it (relationship rId4)",
      "control \"Check 2\" (shape 2050) of sheet \"One\": the part that holds it (relationship rId8)",
      "control \"List 3\" (shape 2051) of sheet \"One\": the part that holds it (relationship rId2)"};
  for (const char* t : told) {
    const std::u16string w =
        u"W2002: The .xlsx save leaves out the " + core::utf8_to_utf16(t) + u" is not in the workbook";
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), w), warnings.end()) << t << "\n"
                                                                              << ::testing::PrintToString(warnings);
  }
}

TEST(XlsxSilentEdges, ALinkedPictureKeepsItsAddressThroughASave) {
  // Its blip names the picture by r:link alone: the save kept the relationship and dropped the name.
  Book b;
  b.sheet = R"(<sheetData/><drawing r:id="rId5"/>)";
  opc_testing::Parts parts = Edited(b.Parts(), "[Content_Types].xml", [](std::string& x) {
    x.insert(
        x.find("<Override"),
        R"(<Override PartName="/xl/drawings/drawing1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/>)");
  });
  parts = Related(parts, kSheetRels, Rel("rId5", kRel + "drawing", "../drawings/drawing1.xml"));
  std::string picture = xlsx_testing::Picture(1, "rId3");
  picture.replace(picture.find("r:embed="), 8, "r:link=");
  parts.push_back({"xl/drawings/drawing1.xml", xlsx_testing::DrawingXml(picture)});
  parts.push_back({"xl/drawings/_rels/drawing1.xml.rels",
                   R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                   R"(<Relationship Id="rId3" Type=")" +
                       kRel + R"(image" Target="https://example.com/a.png" TargetMode="External"/></Relationships>)"});
  std::string json;
  std::map<std::string, std::string> saved = SavedParts(parts, json);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(saved["xl/worksheets/sheet1.xml"], m, std::regex(R"re(<drawing r:id="([^"]*)")re")));
  const std::string drawing = SavedTarget(saved, "xl/worksheets/sheet1.xml", m[1]);
  ASSERT_TRUE(std::regex_search(saved[drawing], m, std::regex(R"re(<a:blip[^>]*r:link="([^"]*)")re")))
      << saved[drawing];
  const std::string rels =
      saved[drawing.substr(0, drawing.rfind('/')) + "/_rels/" + drawing.substr(drawing.rfind('/') + 1) + ".rels"];
  // The relationship the link names holds the address.
  bool found = false;
  static const std::regex relationship("<Relationship [^>]*>");
  for (std::sregex_iterator it(rels.begin(), rels.end(), relationship), end; it != end; ++it)
    found = found || (it->str().find("Id=\"" + m[1].str() + "\"") != std::string::npos &&
                      it->str().find("Target=\"https://example.com/a.png\"") != std::string::npos);
  EXPECT_TRUE(found) << rels;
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

// Two pictures in cells, one of them showing the image a floating picture shows too: each relationship
// of the rich values keeps its own image through a save, the one the drawing read as well.
TEST(XlsxSilentEdges, PicturesInCellsKeepTheirImagesWhenAFloatingPictureSharesOne) {
  opc_testing::Parts parts = WithDrawing(xlsx_testing::Picture(1, "rId1"));
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8);
  const std::string relType = "http://schemas.microsoft.com/office/2022/10/relationships/richValueRel";
  parts = Related(parts, "xl/_rels/workbook.xml.rels", Rel("rId8", relType, "richData/richValueRel.xml"));
  parts.push_back({"xl/richData/richValueRel.xml",
                   R"(<richValueRels xmlns="http://schemas.microsoft.com/office/spreadsheetml/2022/richvaluerel")"
                   R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                   R"(<rel r:id="rId1"/><rel r:id="rId2"/></richValueRels>)"});
  parts = Related(parts, "xl/richData/_rels/richValueRel.xml.rels", Rel("rId1", kRel + "image", "../media/image2.png"));
  parts = Related(parts, "xl/richData/_rels/richValueRel.xml.rels", Rel("rId2", kRel + "image", "../media/image1.png"));
  parts.push_back({"xl/media/image2.png", png + "own"});
  std::string json;
  std::map<std::string, std::string> saved = SavedParts(parts, json);
  std::string rels;
  for (const auto& [name, bytes] : saved)
    if (name.find("richValueRel.xml.rels") != std::string::npos) rels = name;
  ASSERT_FALSE(rels.empty());
  const std::string part =
      rels.substr(0, rels.find("/_rels")) + rels.substr(rels.rfind('/'), rels.size() - rels.rfind('/') - 5);
  EXPECT_EQ(saved[SavedTarget(saved, part, "rId1")], png + "own") << saved[rels];
  EXPECT_EQ(saved[SavedTarget(saved, part, "rId2")], png) << saved[rels];
}

// A data-consolidation reference names a relationship of its sheet (the workbook it reads from): the
// save keeps the relationship the reference names.
TEST(XlsxSilentEdges, DataConsolidationReferencesKeepTheirRelationshipsThroughASave) {
  Book b;
  b.sheet = R"(<sheetData/><dataConsolidate><dataRefs count="2"><dataRef ref="A1:B4" sheet="Data" r:id="rId5"/>)"
            R"(<dataRef ref="C1:C2" sheet="Here"/></dataRefs></dataConsolidate>)";
  const opc_testing::Parts parts =
      Related(b.Parts(), kSheetRels,
              R"(<Relationship Id="rId5" Type=")" + kRel +
                  R"(externalLinkPath" Target="sources/other.xlsx" TargetMode="External"/>)");
  std::string json;
  std::map<std::string, std::string> saved = SavedParts(parts, json);
  const std::string& sheet = saved["xl/worksheets/sheet1.xml"];
  std::smatch m;
  ASSERT_TRUE(std::regex_search(sheet, m, std::regex(R"re(<dataRef ref="A1:B4" sheet="Data" r:id="([^"]*)")re")))
      << sheet;
  std::smatch rel;
  ASSERT_TRUE(
      std::regex_search(saved[kSheetRels], rel, std::regex("<Relationship [^>]*Id=\"" + m[1].str() + "\"[^>]*>")))
      << saved[kSheetRels];
  for (const std::string& held : {std::string("Target=\"sources/other.xlsx\""), std::string("TargetMode=\"External\""),
                                  kRel + "externalLinkPath"})
    EXPECT_NE(rel.str().find(held), std::string::npos) << held << "\n" << saved[kSheetRels];
  EXPECT_NE(sheet.find(R"(<dataRef ref="C1:C2" sheet="Here" />)"), std::string::npos) << sheet;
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

// What a part writer holds but cannot write is a warning of the save naming the part and the
// element: a diagram's frame in the drawing, a chart's shapes of its own in the chart, the same
// element twice told once with its count. Nothing was told.
TEST(XlsxSilentEdges, AnElementAPartWriterCannotWriteIsNamedWithItsPart) {
  const std::string diagram =
      R"(<xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="3" name="Diagram 3"/><xdr:cNvGraphicFramePr/>)"
      R"(</xdr:nvGraphicFramePr><xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm><a:graphic>)"
      R"(<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/diagram">)"
      R"(<dgm:relIds xmlns:dgm="http://schemas.openxmlformats.org/drawingml/2006/diagram" r:dm="rId2"/>)"
      R"(</a:graphicData></a:graphic></xdr:graphicFrame>)";
  const std::string chart =
      R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart")"
      R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><c:chart><c:plotArea>)"
      R"(<c:layout/></c:plotArea></c:chart><c:userShapes r:id="rId4"/></c:chartSpace>)";
  const struct {
    std::string anchors;
    bool withChart;
    std::string said;
  } cases[] = {
      {xlsx_testing::Picture(1, "rId1") + xlsx_testing::TwoCell(3, diagram), false,
       R"(element "xdr:graphicFrame" of the drawing part "xl/drawings/drawing1.xml")"},
      {xlsx_testing::ChartFrame(2, "rId6"), true,
       R"(element "c:userShapes" of a chart of the drawing part "xl/drawings/drawing1.xml")"},
      {xlsx_testing::TwoCell(3, diagram) + xlsx_testing::TwoCell(4, diagram), false,
       R"("xdr:graphicFrame" of the drawing part "xl/drawings/drawing1.xml" of sheet "One": its writer cannot write it (2 times))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    opc_testing::Parts parts = WithDrawing(c.anchors);
    if (c.withChart) {
      parts =
          Related(parts, "xl/drawings/_rels/drawing1.xml.rels", Rel("rId6", kRel + "chart", "../charts/chart1.xml"));
      parts = Edited(parts, "[Content_Types].xml", [](std::string& x) {
        x.insert(
            x.find("<Override"),
            R"(<Override PartName="/xl/charts/chart1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawingml.chart+xml"/>)");
      });
      parts.push_back({"xl/charts/chart1.xml", chart});
    }
    std::string saved;
    const std::vector<std::u16string> warned = SaveWarnings(opc_testing::MakeZip(parts), saved);
    std::string all;
    for (const std::u16string& w : warned) all += core::utf16_to_utf8(w) + "\n";
    EXPECT_NE(all.find(c.said), std::string::npos) << all;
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

// The anchors of a saved drawing part that hold none of the objects an anchor requires.
std::vector<std::string> AnchorsWithoutObject(const std::string& Drawing) {
  std::vector<std::string> empty;
  const std::regex anchor(R"(<xdr:(twoCellAnchor|oneCellAnchor|absoluteAnchor)[ >][\s\S]*?</xdr:\1>)");
  const std::regex object(R"(<xdr:(sp|grpSp|graphicFrame|cxnSp|pic|contentPart)[ />])");
  for (std::sregex_iterator i(Drawing.begin(), Drawing.end(), anchor), end; i != end; ++i)
    if (!std::regex_search(i->str(), object)) empty.push_back(i->str());
  return empty;
}

// A camera picture (a picture linked to a range of cells) that only a newer program's choice holds
// is named as one, with its range, whether the choice holds its whole anchor or only the picture
// inside the anchor (which was lost without a word); the anchor is not written without it, and the
// picture beside it is.
TEST(XlsxSilentEdges, ACameraPictureLeftOutIsNamedWithItsRange) {
  std::string camera = xlsx_testing::Picture(2, "rId1");
  camera.insert(camera.find("<xdr:cNvPicPr/>") + 14,
                R"(><a:extLst><a:ext uri="{84589F7E-364E-4C9E-8A38-B11213B215E9}">)"
                R"(<a14:cameraTool cellRange="$A$1:$B$3" spid="_x0000_s1025"/></a:ext></a:extLst></xdr:cNvPicPr)");
  camera.erase(camera.find("<xdr:cNvPicPr/") + 13, 1);
  const std::string open =
      R"(<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">)"
      R"(<mc:Choice xmlns:a14="http://schemas.microsoft.com/office/drawing/2010/main")"
      R"( Requires="a14">)";
  const std::string close = "</mc:Choice><mc:Fallback/></mc:AlternateContent>";
  const std::size_t pic = camera.find("<xdr:pic>"), end = camera.find("</xdr:pic>") + 10;
  const std::string inside = camera.substr(0, pic) + open + camera.substr(pic, end - pic) + close + camera.substr(end);
  for (const std::string& drawing : {open + camera + close, inside}) {
    SCOPED_TRACE(drawing);
    std::string json;
    std::map<std::string, std::string> saved =
        SavedParts(WithDrawing(xlsx_testing::Picture(5, "rId1") + drawing), json);
    EXPECT_NE(json.find(R"(Camera picture \"Picture 2\" of $A$1:$B$3 that only mc:Choice Requires=\"a14\" holds)"
                        R"( (no fallback) left out)"),
              std::string::npos)
        << json;
    int drawings = 0;
    for (const auto& [name, text] : saved) {
      if (!name.starts_with("xl/drawings/drawing") || name.find("_rels") != std::string::npos) continue;
      ++drawings;
      EXPECT_EQ(AnchorsWithoutObject(text), std::vector<std::string>{}) << name;
      EXPECT_NE(text.find("Picture 5"), std::string::npos) << text;
    }
    EXPECT_EQ(drawings, 1);
  }
}

}  // namespace
