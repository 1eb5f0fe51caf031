// Cells at the edges: formulas without cached values, shared formulas and their followers, numbers
// beyond the double range, rows and columns out of range or whole, cells of newer writers, error
// values and row heights, read and kept through a save.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/testing/require_tool.h"
#include "core/testing/tool_run.h"
#include "ooxml/xlsx/tests/xlsx_edges_testing.h"

namespace {

using namespace xlsx_edges;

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

TEST(XlsxSilentEdges, AnFElementWithoutTextIsNoFormula) {
  // Read as a formula of no text, which the save then dropped: the cell is its value, in either road.
  Book b;
  b.sheet = R"(<sheetData><row r="1"><c r="A1" t="b"><f ca="1"/><v>1</v></c><c r="B1"><f/><v>2</v></c>)"
            R"(<c r="C1"><f>1+1</f><v>2</v></c></row></sheetData>)";
  const std::string zip = b.Zip();
  sheet_dump::TWorkbookDump dump(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
  const std::string json = dump.Json();
  EXPECT_NE(json.find(R"({"ref": "A1", "row": 0, "col": 0, "type": "boolean", "value": true)"), std::string::npos)
      << json;
  EXPECT_NE(json.find(R"({"ref": "B1", "row": 0, "col": 1, "type": "number", "value": 2)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("formula": "1+1")"), std::string::npos) << json;
  EXPECT_EQ(json.find(R"("formula": "")"), std::string::npos) << json;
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
  // Each warning names the number the cell reads as: the largest double of the text's sign.
  for (const char* text :
       {"\\\"1.797693134862316e+308\\\" in cell A1 of sheet \\\"One\\\" lies beyond the range of "
        "numbers; read as 1.79769",
        "\\\"-1e400\\\" in cell B1 of sheet \\\"One\\\" lies beyond the range of numbers; read as -1.79769",
        "\\\"2e308\\\" in cell C1 of sheet \\\"One\\\" lies beyond the range of numbers; read as 1.79769"})
    EXPECT_NE(json.find(std::string("Number ") + text), std::string::npos) << text << "\n" << json;
}

// A row number out of range stops the read, naming the row; a cell whose reference names no cell of
// the grid is left out with a warning naming it, and the read goes on.
TEST(XlsxSilentEdges, RowNumbersOutOfRangeStopTheReadAndCellsOffTheGridAreNamed) {
  struct Case {
    const char* row;
    const char* cell;
    const char* said;  // the error, or the warning in the dump when the package reads
    int before = 2;    // the rows given before it, numbered from 1
  } cases[] = {
      {R"(r="4294967297")", "", "Invalid row number in sheet \"One\" after row 2"},
      {R"(r="-5")", "", "Invalid row number in sheet \"One\" after row 2"},
      {R"(r="1e3")", "", "Invalid row number in sheet \"One\" after row 2"},
      {R"(r="-5")", "", "Invalid row number in sheet \"One\" after row 1:", 1},
      {R"(r="-5")", "", "Invalid row number in sheet \"One\" before any other row:", 0},
      {R"(r="3")", R"(r="A4294967297")", R"(Cell reference \"A4294967297\" in sheet \"One\" names no cell)"},
      {R"(r="3")", R"(r="A-5")", R"(Cell reference \"A-5\" in sheet \"One\" names no cell)"},
      {R"(r="3")", R"(r="XFE3")", R"(Cell reference \"XFE3\" in sheet \"One\" names no cell)"},
      {R"(r="3")", R"(r="AAAAA3")", R"(Cell reference \"AAAAA3\" in sheet \"One\" names no cell)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + c.cell + " after " + std::to_string(c.before) + " rows");
    Book b;
    b.sheet = "<sheetData>";
    for (int r = 1; r <= c.before; ++r)
      b.sheet += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>1</v></c></row>";
    b.sheet += std::string("<row ") + c.row + "><c " + c.cell + "><v>3</v></c></row></sheetData>";
    const std::string zip = b.Zip(), error = ReadError(zip);
    const std::string said = error.empty() ? Dump(zip) : error;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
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
      // A text up to 64 characters long is quoted whole; a longer one by its first 64 and "...".
      {R"(<c r="A1" t="d"><v>0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_</v></c>)",
       R"("type": "string", "value": "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_")",
       R"(Invalid date \"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_\" in cell A1)"},
      {R"(<c r="A1" t="d"><v>0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_xyz</v></c>)",
       R"("type": "string", "value": "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_xyz")",
       R"(Invalid date \"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_...\" in cell A1)"},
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
  // A member of a shared formula the sheet never gave keeps its cached value in its own cell, a date
  // or error that does not read as its text.
  b.sheet = R"(<sheetData><row r="1"><c r="C1" t="d"><f t="shared" si="7"/><v>soon</v></c>)"
            R"(<c r="D1" t="e"><f t="shared" si="7"/><v>#FOO!</v></c></row></sheetData>)";
  const std::string orphans = Dump(b.Zip());
  EXPECT_NE(orphans.find(R"({"ref": "C1", "row": 0, "col": 2, "type": "string", "value": "soon")"), std::string::npos)
      << orphans;
  EXPECT_NE(orphans.find(R"({"ref": "D1", "row": 0, "col": 3, "type": "string", "value": "#FOO!")"), std::string::npos)
      << orphans;
  EXPECT_NE(orphans.find(R"(Invalid date \"soon\" in cell C1 of sheet \"One\" read as text)"), std::string::npos)
      << orphans;
}

// A formula, value or text split by a comment, a processing instruction or a CDATA section is read
// whole: only its first piece was read (the formula B1 for B1+1). Through the cell object and, after
// a blank, the road of plain cells, which leaves such cells to it.
TEST(XlsxSilentEdges, CellTextsSplitByCommentsOrCDataReadWhole) {
  const struct {
    std::string cell;      // the c element A1
    std::string expected;  // what the dump shows of it, after "ref": "A1", "row": 0, "col": 0,
  } cases[] = {
      {R"(<c r="A1"><f>B1<!-- -->+1</f><v>3</v></c>)", R"("formula": "B1+1")"},
      {R"(<c r="A1"><f><!--x-->SUM(<?p?>B1,<![CDATA[B1]]>)<!--y--></f><v>4</v></c>)", R"x("formula": "SUM(B1,B1)")x"},
      {R"(<c r="A1"><v>1<!--x-->5</v></c>)", R"("type": "number", "value": 15,)"},
      {R"(<c r="A1"><f>B1</f><v>2<![CDATA[.5]]></v></c>)",
       R"("type": "formula", "result_type": "number", "value": 2.5,)"},
      {R"(<c r="A1" t="inlineStr"><is><t>ab<!--x-->c&amp;<?p?>d</t></is></c>)",
       R"("type": "string", "value": "abc&d")"},
      {R"(<c r="A1" t="s"><v>0</v></c>)", R"("type": "string", "value": "one")"},
      {R"(<c r="A1" t="s"><v>1</v></c>)", R"("type": "string", "value": "t<w>o")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    Book b;
    b.strings = R"(<si><t>o<!--x-->n<!--y-->e</t></si><si><t>t<![CDATA[<w>]]><?p?>o</t></si>)";
    for (const std::string& lead : {std::string(), std::string(" ")}) {
      b.sheet = "<sheetData><row r=\"1\">" + lead + c.cell + "</row></sheetData>";
      std::string json;
      ASSERT_NO_THROW(json = Dump(b.Zip()));
      const std::size_t at = json.find(R"({"ref": "A1", "row": 0, "col": 0, )");
      ASSERT_NE(at, std::string::npos) << json;
      EXPECT_NE(json.substr(at, json.find(R"({"ref")", at + 1) - at).find(c.expected), std::string::npos) << json;
    }
  }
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

// A text that begins or ends with a tab keeps it through a save, as a shared string and as a
// formula's cached text: without xml:space="preserve" a reader trims the tab.
TEST(XlsxSilentEdges, TextsWithATabAtAnEndKeepItThroughASave) {
  Book b;
  b.strings = "<si><t xml:space=\"preserve\">\tlead</t></si><si><t xml:space=\"preserve\">trail\t</t></si>";
  b.sheet =
      "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
      "<c r=\"C1\" t=\"str\"><f>\"x\"&amp;CHAR(9)</f><v xml:space=\"preserve\">x\t</v></c></row></sheetData>";
  std::string json;
  std::map<std::string, std::string> saved = SavedParts(b.Parts(), json);
  const std::string& strings = saved["xl/sharedStrings.xml"];
  for (const char* t : {"\tlead", "trail\t"})
    EXPECT_NE(strings.find(std::string("<t xml:space=\"preserve\" >") + t + "</t>"), std::string::npos) << strings;
  const std::string& sheet = saved["xl/worksheets/sheet1.xml"];
  EXPECT_NE(sheet.find("<v xml:space=\"preserve\" >x\t</v>"), std::string::npos) << sheet;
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

// A row given again, as producers that write a row element for each cell do, keeps the cells of
// every element and its last settings; where the settings differ, the read names the row and what
// was given before, and rows merely out of order are no repeat.
TEST(XlsxSilentEdges, ARowGivenAgainKeepsItsLastSettingsAndNamesTheOthers) {
  const struct {
    const char* rows;
    const char* saved;  // the attributes of row 2 in the save, from its height on
    const char* told;   // the warning's words, or "" for none
  } cases[] = {
      {R"(<row r="2" ht="15" customHeight="1"><c r="A2"><v>1</v></c></row>)"
       R"(<row r="2" ht="15" customHeight="1"><c r="B2"><v>2</v></c></row>)",
       R"( ht="15" customHeight="1")", ""},
      {R"(<row r="2" ht="15" customHeight="1"><c r="A2"><v>1</v></c></row>)"
       R"(<row r="2" ht="48" customHeight="1"><c r="B2"><v>2</v></c></row>)",
       R"( ht="48" customHeight="1")",
       R"(Row 2 of sheet \"One\" is given again with other settings (15 pt, then 48 pt): the last are kept)"},
      {R"(<row r="2"><c r="A2"><v>1</v></c></row><row r="2" ht="30" customHeight="1"><c r="B2"><v>2</v></c></row>)",
       R"( ht="30" customHeight="1")",
       R"(Row 2 of sheet \"One\" is given again with other settings (the default height, then 30 pt))"},
      {R"(<row r="2" ht="15" hidden="1"><c r="A2"><v>1</v></c></row><row r="2" ht="15"><c r="B2"><v>2</v></c></row>)",
       R"( ht="15")", R"(Row 2 of sheet \"One\" is given again with other settings (its format or flags))"},
      {R"(<row r="3"><c r="A3"><v>3</v></c></row><row r="2" ht="15" customHeight="1"><c r="A2"><v>1</v></c>)"
       R"(<c r="B2"><v>2</v></c></row>)",
       R"( ht="15" customHeight="1")", ""},
      // A row given again after a lower one is still a repeat.
      {R"(<row r="3" ht="15" customHeight="1"><c r="A3"><v>3</v></c></row>)"
       R"(<row r="2"><c r="A2"><v>1</v></c><c r="B2"><v>2</v></c></row>)"
       R"(<row r="3" ht="48" customHeight="1"><c r="B3"><v>4</v></c></row>)",
       "", R"(Row 3 of sheet \"One\" is given again with other settings (15 pt, then 48 pt): the last are kept)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    Book b;
    b.sheet = std::string("<sheetData>") + c.rows + "</sheetData>";
    std::string json;
    std::map<std::string, std::string> saved = SavedParts(b.Parts(), json);
    const std::string& sheet = saved["xl/worksheets/sheet1.xml"];
    std::smatch m;
    ASSERT_TRUE(std::regex_search(sheet, m, std::regex(R"re(<row r="2"([^>]*)>)re"))) << sheet;
    EXPECT_EQ(std::regex_replace(m[1].str(), std::regex(" $"), ""), c.saved) << sheet;
    const std::string cells = m.suffix().str().substr(0, m.suffix().str().find("</row>"));
    EXPECT_NE(cells.find(R"(r="A2")"), std::string::npos) << sheet;
    EXPECT_NE(cells.find(R"(r="B2")"), std::string::npos) << sheet;
    EXPECT_EQ(json.find("is given again") != std::string::npos, *c.told != 0) << json;
    if (*c.told) {
      EXPECT_NE(json.find(c.told), std::string::npos) << json;
    }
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

}  // namespace
