// Formulas of .xlsx files calculated as the program that saved them calculated them: functions under
// the file prefix of newer functions, defined names that are relative areas, and tables named by their
// display name; and a save that writes the prefix again. Each package is made here and read through
// sheet-dump, as a program using the library meets it.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "core/testing/temp_dir.h"
#include "ooxml/opc/tests/package_testing.h"
#include "ooxml/xlsx/tests/xlsx_test_package.h"
#include "tools/sheet-dump/sheet_dump.h"

namespace {

using xlsx_testing::kNs;
using xlsx_testing::kRootRels;

std::string Rel(const std::string& Id, const std::string& Type, const std::string& Target) {
  return R"(<Relationship Id=")" + Id +
         R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)" + Type + R"(" Target=")" +
         Target + R"("/>)";
}

const char kRelsHead[] =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";

std::string Num(const std::string& Ref, double V) {
  char b[64];
  std::snprintf(b, sizeof b, "%.17g", V);
  return "<c r=\"" + Ref + "\"><v>" + b + "</v></c>";
}
std::string Str(const std::string& Ref, const std::string& Text) {
  return "<c r=\"" + Ref + "\" t=\"inlineStr\"><is><t>" + Text + "</t></is></c>";
}
// A formula cached as 0: the calculation must replace it.
std::string Formula(const std::string& Ref, const std::string& Text) {
  return "<c r=\"" + Ref + "\"><f>" + Text + "</f><v>0</v></c>";
}

// Sheet One: A1:A3 1, 2, 4; the formulas of E1:E7 call functions under the prefix, E8:E9 functions of the format's own
// version (bare); B4:B8 1..5 and C4:C8 10..50 with sums by relative area names in B10:C10 and B12:C12 (over sheet S,
// B1:B3 10, 20, 30 and C1:C3 100, 200, 300); B16 9 and C16 reading it by a relative cell name ("the cell to the left"),
// and B18 reading the formula C18 by one ("the cell to the right"); D20 and E20 summing a whole column and a whole row
// by names (whole, so their relative rows or columns do not move); the table Table1, displayed as SalesData, over G1:I3
// (Item, Q1, Q2) with row sums in J2:J3.
std::string Workbook() {
  std::string one = "<sheetData>";
  auto row = [&one](int R, const std::string& Cells) {
    one += "<row r=\"" + std::to_string(R) + "\">" + Cells + "</row>";
  };
  row(1, Num("A1", 1) + Formula("E1", "ROUND(_xlfn.STDEV.S(A1:A3),9)") + Str("G1", "Item") + Str("H1", "Q1") +
             Str("I1", "Q2"));
  row(2, Num("A2", 2) + Formula("E2", "_xlfn.AGGREGATE(9,4,A1:A3)") + Str("G2", "a") + Num("H2", 1) + Num("I2", 2) +
             Formula("J2", "SUM(SalesData[[#This Row],[Q1]:[Q2]])"));
  row(3, Num("A3", 4) + Formula("E3", "_xlfn.CEILING.PRECISE(2.5)") + Str("G3", "b") + Num("H3", 3) + Num("I3", 4) +
             Formula("J3", "SUM(SalesData[[#This Row],[Q1]:[Q2]])"));
  row(4, Num("B4", 1) + Num("C4", 10) + Formula("E4", "_xlfn.COUNTIFS(A1:A3,\"&gt;1\")") +
             Formula("J4", "SUM(Table1[Q1])"));
  row(5,
      Num("B5", 2) + Num("C5", 20) + Formula("E5", "COUNTIFS(A1:A3,\"&gt;1\")") + Formula("J5", "SUM(SalesData[Q2])"));
  row(6, Num("B6", 3) + Num("C6", 30) + Formula("E6", "_xlfn.NORM.DIST(0,0,1,TRUE)"));
  row(7, Num("B7", 4) + Num("C7", 40) + Formula("E7", "_xlfn.XLOOKUP(1,A1:A3,A1:A3)"));
  row(8, Num("B8", 5) + Num("C8", 50) + Formula("E8", "GCD(A1:A3)+LCM(A2,A3,3)"));
  row(9, Formula("E9", "EDATE(DATE(2008,3,31),-1)"));
  row(10, Formula("B10", "SUM(COLUMN_DATA_VALUES)") + Formula("C10", "SUM(COLUMN_DATA_VALUES)"));
  row(12, Formula("B12", "SUM(ON_S)") + Formula("C12", "SUM(ON_S)"));
  row(16, Num("B16", 9) + Formula("C16", "LEFT_CELL*2"));
  row(18, Formula("B18", "RIGHT_CELL*2") + Formula("C18", "4+5"));
  row(20, Formula("D20", "SUM(WHOLE_B)") + Formula("E20", "SUM(ROW_4)"));
  one += "</sheetData><tableParts count=\"1\"><tablePart r:id=\"rIdT\"/></tableParts>";
  const std::string s = "<sheetData><row r=\"1\">" + Num("B1", 10) + Num("C1", 100) + "</row><row r=\"2\">" +
                        Num("B2", 20) + Num("C2", 200) + "</row><row r=\"3\">" + Num("B3", 30) + Num("C3", 300) +
                        "</row></sheetData>";
  const std::string names =
      "<definedNames><definedName name=\"COLUMN_DATA_VALUES\">One!A$4:A$8</definedName>"
      "<definedName name=\"LEFT_CELL\">One!XFD1</definedName><definedName name=\"RIGHT_CELL\">One!B1</definedName><definedName name=\"WHOLE_B\">One!$B:$B</definedName><definedName name=\"ROW_4\">One!$4:$4</definedName><definedName name=\"ON_S\">S!A$1:A$3</definedName>"
      "</definedNames>";
  opc_testing::Parts parts = {
      {"[Content_Types].xml", xlsx_testing::kContentTypes},
      {"_rels/.rels", kRootRels},
      {"xl/workbook.xml",
       std::string("<workbook") + kNs +
           R"(><sheets><sheet name="One" sheetId="1" r:id="rId1"/><sheet name="S" sheetId="2" r:id="rId2"/></sheets>)" +
           names + "</workbook>"},
      {"xl/_rels/workbook.xml.rels", std::string(kRelsHead) + Rel("rId1", "worksheet", "worksheets/sheet1.xml") +
                                         Rel("rId2", "worksheet", "worksheets/sheet2.xml") + "</Relationships>"},
      {"xl/worksheets/sheet1.xml", std::string("<worksheet") + kNs + ">" + one + "</worksheet>"},
      {"xl/worksheets/_rels/sheet1.xml.rels",
       std::string(kRelsHead) + Rel("rIdT", "table", "../tables/table1.xml") + "</Relationships>"},
      {"xl/tables/table1.xml",
       R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id="1" name="Table1" displayName="SalesData" ref="G1:I3">)"
       R"(<tableColumns count="3"><tableColumn id="1" name="Item"/><tableColumn id="2" name="Q1"/><tableColumn id="3" name="Q2"/></tableColumns></table>)"},
      {"xl/worksheets/sheet2.xml", std::string("<worksheet") + kNs + ">" + s + "</worksheet>"}};
  return opc_testing::MakeZip(parts);
}

// The value the dump shows for a cell of the first sheet, as its JSON text.
std::string Value(const std::string& Json, const std::string& Ref) {
  const std::size_t at = Json.find("{\"ref\": \"" + Ref + "\"");
  if (at == std::string::npos) return "<none>";
  const std::size_t v = Json.find("\"value\": ", at);
  const std::size_t end = Json.find_first_of(",}", v);
  return Json.substr(v + 9, end - v - 9);
}

// The formula of each cell of the first sheet as a save wrote it.
std::map<std::string, std::string> SavedFormulas(const std::string& Zip) {
  const std::string sheet = opc_testing::ReadZip(Zip)["xl/worksheets/sheet1.xml"];
  std::map<std::string, std::string> out;
  static const std::regex cell(R"re(<c r="([A-Z]+[0-9]+)"[^>]*>(?:(?!</c>|<c )[\s\S])*?<f>([^<]*)</f>)re");
  for (std::sregex_iterator it(sheet.begin(), sheet.end(), cell), end; it != end; ++it) out[(*it)[1]] = (*it)[2];
  return out;
}

TEST(XlsxCalculation, FilePrefixesRelativeNamesAndDisplayNamesCalculate) {
  const std::string zip = Workbook();
  sheet_dump::TWorkbookDump dump(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
  dump.Calculate();
  const std::string json = dump.Json();
  const std::vector<std::pair<std::string, std::string>> want = {
      {"E1", "1.5275252319999999"},
      {"E2", "7"},
      {"E3", "3"},
      {"E4", "2"},
      {"E5", "2"},
      {"E6", "0.5"},
      {"E7", "\"#NAME?\""},
      {"E8", "13"},
      {"E9", "39507"},
      {"B10", "15"},
      {"C10", "150"},
      {"B12", "60"},
      {"C12", "600"},
      {"C16", "18"},
      {"B18", "18"},
      {"D20", "117"},
      {"E20", "17"},
      {"J2", "3"},
      {"J3", "7"},
      {"J4", "4"},
      {"J5", "6"},
  };
  for (const auto& [ref, value] : want) EXPECT_EQ(Value(json, ref), value) << ref << "\n" << json;

  // The save writes newer functions under the prefix and the format's own ones bare.
  const core::testing::TempDir dir("thc_xlsx_calculation");
  dump.SaveAs(dir.file("out.xlsx"));
  const std::string zipped = opc_testing::ReadFile(dir.file("out.xlsx"));
  std::map<std::string, std::string> saved = SavedFormulas(zipped);
  ASSERT_FALSE(saved.empty()) << opc_testing::ReadZip(zipped)["xl/worksheets/sheet1.xml"];
  EXPECT_EQ(saved["E1"], "ROUND(_xlfn.STDEV.S(A1:A3),9)");
  EXPECT_EQ(saved["E2"], "_xlfn.AGGREGATE(9,4,A1:A3)");
  EXPECT_EQ(saved["E3"], "_xlfn.CEILING.PRECISE(2.5)");
  EXPECT_EQ(saved["E4"], "COUNTIFS(A1:A3,&quot;&gt;1&quot;)");
  EXPECT_EQ(saved["E6"], "_xlfn.NORM.DIST(0,0,1,TRUE)");
  EXPECT_EQ(saved["E7"], "_xlfn.XLOOKUP(1,A1:A3,A1:A3)");
  EXPECT_EQ(saved["E8"], "GCD(A1:A3)+LCM(A2,A3,3)");
  EXPECT_EQ(saved["E9"], "EDATE(DATE(2008,3,31),-1)");
  EXPECT_EQ(saved["J2"], "SUM(SalesData[[#This Row],[Q1]:[Q2]])");
}

// A workbook of the 1904 date system: serial 0 is 1 January 1904, so a date mask shows a serial four
// years and a day later than in the 1900 system (the cells of the file hold the serials as that
// system counts them). Time of day and masks without a date do not move.
TEST(XlsxCalculation, TextShowsDatesInTheWorkbooksDateSystem) {
  std::string cells = "<sheetData><row r=\"1\">" + Num("A1", 35000) + "</row>";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"TEXT(0,&quot;yyyy-mm-dd hh:mm&quot;)", "\"1904-01-01 00:00\""},
      {"TEXT(1.75,&quot;yyyy-mm-dd hh:mm&quot;)", "\"1904-01-02 18:00\""},
      {"TEXT(1,&quot;dddd&quot;)", "\"Saturday\""},
      {"TEXT(A1,&quot;d mmm yyyy&quot;)", "\"29 Oct 1999\""},
      {"TEXT(0.25,&quot;hh:mm&quot;)", "\"06:00\""},
      {"TEXT(1.5,&quot;[h]&quot;)", "\"36\""},
      {"TEXT(1.5,&quot;0.0&quot;)", "\"1.5\""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string ref = "B" + std::to_string(i + 2);
    cells += "<row r=\"" + std::to_string(i + 2) + "\">" + Formula(ref, cases[i].first) + "</row>";
  }
  cells += "</sheetData>";
  const std::string zip = opc_testing::MakeZip(
      {{"[Content_Types].xml", xlsx_testing::kContentTypes},
       {"_rels/.rels", kRootRels},
       {"xl/workbook.xml",
        std::string("<workbook") + kNs +
            R"(><workbookPr date1904="1"/><sheets><sheet name="One" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
       {"xl/_rels/workbook.xml.rels",
        std::string(kRelsHead) + Rel("rId1", "worksheet", "worksheets/sheet1.xml") + "</Relationships>"},
       {"xl/worksheets/sheet1.xml", std::string("<worksheet") + kNs + ">" + cells + "</worksheet>"}});
  sheet_dump::TWorkbookDump dump(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
  dump.Calculate();
  const std::string json = dump.Json();
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(Value(json, "B" + std::to_string(i + 2)), cases[i].second) << cases[i].first;
}

}  // namespace
