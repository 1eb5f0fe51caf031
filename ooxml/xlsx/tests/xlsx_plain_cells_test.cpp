// Plain cells are read straight from the worksheet's bytes; every other cell, and every plain one
// whose reading could end in a warning or an error, through the cell object. Each case reads a
// sheet as written and the same sheet with blanks around the "=" of every cell attribute, a form
// the plain road leaves to the cell object, and requires the same cells, formats, formulas and
// warnings (or the same error) from both.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "ooxml/opc/tests/package_testing.h"
#include "ooxml/xlsx/tests/xlsx_test_package.h"
#include "tools/sheet-dump/sheet_dump.h"

namespace {

using xlsx_testing::kContentTypes;
using xlsx_testing::kNs;
using xlsx_testing::kRootRels;

// Three cell formats (General, a date, a percentage) and shared strings, one of them rich text.
const char kStyles[] = R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>)"
                       R"(<fills count="1"><fill><patternFill patternType="none"/></fill></fills>)"
                       R"(<borders count="1"><border/></borders><cellStyleXfs count="1"><xf/></cellStyleXfs>)"
                       R"(<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="14" applyNumberFormat="1"/>)"
                       R"(<xf numFmtId="10" applyNumberFormat="1"/></cellXfs>)";
const char kStrings[] =
    R"(<si><t>one</t></si><si><t>two</t></si><si><r><t>rich</t></r><r><rPr><b/></rPr><t> text</t></r></si>)";

std::string Zip(const std::string& SheetData, const std::string& Strings = kStrings) {
  const std::string rel =
      R"(<Relationship Id="rId%" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)";
  auto Rel = [&](char Id, const std::string& Type, const std::string& Target) {
    std::string r = rel;
    r[r.find('%')] = Id;
    return r + Type + R"(" Target=")" + Target + R"("/>)";
  };
  opc_testing::Parts parts = {
      {"[Content_Types].xml", kContentTypes},
      {"_rels/.rels", kRootRels},
      {"xl/workbook.xml",
       std::string("<workbook") + kNs + R"(><sheets><sheet name="One" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
           Rel('1', "worksheet", "worksheets/sheet1.xml") + Rel('2', "styles", "styles.xml") +
           Rel('3', "sharedStrings", "sharedStrings.xml") + "</Relationships>"},
      {"xl/worksheets/sheet1.xml",
       std::string("<worksheet") + kNs + "><sheetData>" + SheetData + "</sheetData></worksheet>"},
      {"xl/styles.xml", std::string("<styleSheet") + kNs + ">" + kStyles + "</styleSheet>"},
      {"xl/sharedStrings.xml", std::string("<sst") + kNs + ">" + Strings + "</sst>"}};
  return opc_testing::MakeZip(parts);
}

// The cells with blanks around the "=" of their attributes: read through the cell object.
std::string Spaced(const std::string& SheetData) {
  static const std::regex start(R"(<c\s[^>]*>)");
  static const std::regex equals(R"(([A-Za-z])=(["']))");
  std::string out;
  auto from = SheetData.cbegin();
  for (std::sregex_iterator it(SheetData.begin(), SheetData.end(), start), end; it != end; ++it) {
    out.append(from, (*it)[0].first);
    out += std::regex_replace((*it)[0].str(), equals, "$1 = $2");
    from = (*it)[0].second;
  }
  out.append(from, SheetData.cend());
  return out;
}

// The workbook as read (cells, formats, formulas, warnings), or the read's error.
std::string Read(const std::string& SheetData, const std::string& Strings = kStrings) {
  const std::string zip = Zip(SheetData, Strings);
  try {
    return sheet_dump::DumpXLS(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
}

TEST(XlsxPlainCells, ReadAsTheCellObjectReadsThem) {
  struct Case {
    const char* what;
    std::string sheetData;
    std::vector<std::string> seen;    // texts the reading holds
    std::vector<std::string> unseen;  // texts it must not hold
  } cases[] = {
      {"every plain kind, attributes in any order and quoted either way",
       R"(<row r="1"><c r="A1"><v>1.5</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="b"><v>1</v></c>)"
       R"(<c r="D1" t="e"><v>#DIV/0!</v></c><c t="d" r="E1" s="1"><v>2024-03-01</v></c><c s='2' r='F1'><v>-0.25</v></c>)"
       R"(<c r="G1" t="n"><v>12345678901</v></c><c r="H1" t="b"><v>false</v></c><c r="I1" t="s"><v>2</v></c></row>)",
       {R"("A1")", "1.5", R"("two")", R"("#DIV/0!")", "45352", "-0.25", "12345678901", R"(rich text)"},
       {}},
      {"blanks between cells and in start tags",
       "<row r=\"2\">\n  <c r=\"A2\"  s=\"1\" ><v>7</v></c>\n  <c\tr=\"B2\"\r\n t=\"s\"><v>0</v></c>\n</row>",
       {R"("A2")", R"("B2")", R"("one")"},
       {}},
      {"a line end after every element",
       "<row r=\"2\">\r<c r=\"A2\" s=\"1\" >\r<v>7</v>\r</c>\r\n<c r=\"B2\" t=\"s\">\n  <v>0</v>  \n</c>\r"
       "<c r=\"C2\">\r<f>A2+1</f>\r<v>8</v>\r</c>\r<c r=\"D2\">\r<v>9</v>\r<extLst/>\r</c>\r</row>",
       {R"("A2")", R"("B2")", R"("one")", R"("formula": "A2+1")", R"("D2")"},
       {}},
      {"values the plain road does not take as written",
       R"(<row r="3"><c r="A3"><v>abc</v></c><c r="B3"><v>1e999</v></c><c r="C3"><v>&#50;5</v></c>)"
       R"(<c r="D3"><v>_x0033_</v></c><c r="E3"><v><![CDATA[4]]></v></c><c r="F3"><v> 6 </v></c>)"
       R"(<c r="G3" t="e"><v>#WHAT?</v></c><c r="H3" t="b"><v>yes</v></c><c r="I3"><v>8</v></c></row>)",
       {"Invalid number", "lies beyond the range"},
       {}},
      {"inline strings and rich text between plain cells",
       R"(<row r="4"><c r="A4"><v>1</v></c><c r="B4" t="inlineStr"><is><t>in</t></is></c><c r="C4"><v>2</v></c>)"
       R"(<c r="D4" t="inlineStr"><is><r><t>a</t></r><r><rPr><i/></rPr><t>b</t></r></is></c><c r="E4" t="s"><v>2</v></c></row>)",
       {R"("in")", R"("ab")"},
       {}},
      {"formulas: normal, shared, a string result and an array over cells that look plain",
       R"(<row r="5"><c r="A5"><v>2</v></c><c r="B5"><f>A5*2</f><v>4</v></c><c r="C5"><f t="shared" ref="C5:C6" si="0">A5+1</f><v>3</v></c>)"
       R"(<c r="D5" t="str"><f>"x"&amp;"y"</f><v>xy</v></c><c r="E5"><f t="array" ref="E5:F6">A5:B6</f><v>2</v></c><c r="F5"><v>4</v></c></row>)"
       R"(<row r="6"><c r="A6"><v>5</v></c><c r="C6"><f t="shared" si="0"/><v>6</v></c><c r="E6"><v>5</v></c><c r="F6"><v>6</v></c>)"
       R"(<c r="G6"><v>7</v></c><c r="H6" t="str"><v>text</v></c></row>)",
       {R"("array_member": true)", R"("formula": "A5*2")"},
       {}},
      {"formulas the plain road takes beside ones it leaves: blanks, a quoted sheet, no compile, other results",
       R"(<row r="7"><c r="A7"><f> A5 + 1 </f><v>3</v></c><c r="B7" s="2"><f>'One'!A5*0.5</f><v>1</v></c>)"
       R"(<c r="C7"><f>SUM(A5,</f><v>9</v></c><c r="D7"><f>NOSUCH(1)</f><v>0</v></c><c r="E7" t="e"><f>1/0</f>)"
       R"(<v>#DIV/0!</v></c><c r="F7" t="b"><f>TRUE</f><v>1</v></c><c r="G7"><f>A5&gt;1</f><v>1</v></c>)"
       R"(<c r="H7"><f>A5</f><v>abc</v></c><c r="I7"><f>A5</f><v></v></c><c r="J7"><f>ROW()</f><v>7</v></c>)"
       R"(<c r="K7"><f></f><v>5</v></c></row>)",
       {R"("J7")", R"("ref": "A7")"},
       {}},
      // A comment's text may look like the rest of a cell; the cell ends where its markup does.
      {"comments inside a formula and a value",
       R"(<row r="1"><c r="A1"><f>B1<!-- <v>7</v></c> --></f><v>3</v></c>)"
       R"(<c r="B1"><v>2<!-- </c> --></v></c><c r="C1"><v>4</v></c></row>)",
       {R"("ref": "C1")"},
       {}},
      {"cells the cell object places: no reference, formats the styles lack, other attributes, blanks",
       R"(<row r="7"><c><v>1</v></c><c r="B7" s="9"><v>2</v></c><c r="C7" cm="1"><v>3</v></c><c r="D7" s="1"/>)"
       R"(<c r="E7" s="x"><v>4</v></c><c r="F7" t="x"><v>5</v></c><c r="G7"><v xml:space="preserve">6</v></c>)"
       R"(<c r="H7"><v>7</v><extLst/></c><c r="I7"><v></v></c><c r="J7"><v>8</v></c></row>)",
       {"format", "J7"},
       {}},
      {"cells out of column order and a row given twice",
       R"(<row r="8"><c r="C8"><v>3</v></c><c r="A8"><v>1</v></c><c r="B8" t="s"><v>1</v></c></row>)"
       R"(<row r="8"><c r="D8"><v>4</v></c><c r="E8"><f>D8*2</f><v>8</v></c></row>)"
       R"(<row r="9"><c r="XFD9"><v>9</v></c><c r="A9"><f>XFD9+1</f><v>10</v></c><c r="B9"><v>8</v></c></row>)",
       {R"("XFD9")", R"("A8")", R"("formula": "D8*2")", R"("formula": "XFD9+1")"},
       {"given again"}},
      {"a shared string the table lacks",
       R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1" t="s"><v>3</v></c><c r="C1"><v>2</v></c></row>)",
       {"Shared string index 3 in cell B1 of sheet", R"("ref": "C1")"},
       {}},
      {"a date that is none",
       R"(<row r="1"><c r="A1" t="d"><v>2024-13-01</v></c></row>)",
       {R"("value": "2024-13-01")", "Invalid date"},
       {}},
      {"a reference off the grid",
       R"(<row r="1"><c r="XFE1"><v>1</v></c><c r="A1"><v>2</v></c></row>)",
       {"names no cell of the sheet", R"("A1")"},
       {}},
      // What the file holds but no cell can take is named, and the rest of the sheet reads.
      {"a shared-string cell without an index",
       R"(<row r="1"><c r="A1" t="s"><v></v></c><c r="B1"><v>2</v></c><c r="C1" s="1" t="s"/></row>)",
       {R"(Cell A1 of sheet \"One\" is a shared-string cell without an index)", R"("ref": "B1")"},
       {"Cell C1"}},
      {"a cell given twice, in its row and in a row given again",
       R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c><c r="A1"><v>3</v></c></row>)"
       R"(<row r="2"><c r="A2"><v>4</v></c></row><row r="1"><c r="B1" t="s"><v>0</v></c><c r="C1"><v>5</v></c></row>)",
       {R"(Cell A1 of sheet \"One\" is given again)", R"(Cell B1 of sheet \"One\" is given again)", R"("ref": "C1")"},
       {"Cell A2", "Cell C1"}},
      {"a formula longer than a cell holds",
       "<row r=\"1\"><c r=\"A1\"><f>" + std::string(40000, '(') + "1" + std::string(40000, ')') +
           "</f><v>1</v></c><c r=\"B1\"><v>2</v></c></row>",
       {R"(The formula of cell A1 of sheet \"One\")", R"("ref": "B1")"},
       {}},
      {"a row past the last row of a sheet",
       R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="1048577"><c r="A1048577"><v>2</v></c><c><v>3</v></c></row>)",
       {R"(Row 1048577 of sheet \"One\" lies past the last row)", R"("ref": "A1")"},
       {"Cell reference"}},
      {"character references that name no character of XML",
       R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a&#0;b</t></is></c><c r="B1" t="inlineStr"><is><t>&#xD800;</t></is></c>)"
       R"(<c r="C1"><v>2</v></c></row>)",
       {R"(character reference that names no character (\"&#0;\"))", R"("ref": "C1")"},
       {}},
      {"an ampersand that begins no reference",
       R"(<row r="1"><c r="A1" t="inlineStr"><is><t>AT&T</t></is></c><c r="B1"><v>2</v></c></row>)",
       {R"(is not well-formed XML)", R"("value": "AT&T")"},
       {}},
  };
  for (const Case& c : cases) {
    const std::string plain = Read(c.sheetData), object = Read(Spaced(c.sheetData));
    EXPECT_EQ(plain, object) << c.what;
    for (const std::string& s : c.seen) EXPECT_NE(plain.find(s), std::string::npos) << c.what << ": " << s;
    for (const std::string& s : c.unseen) EXPECT_EQ(plain.find(s), std::string::npos) << c.what << ": " << s;
  }
}

// Thousands of cells: the parser's buffer ends inside cells, between them and inside rows, and
// each part of a cell cut there is read through the cell object.
TEST(XlsxPlainCells, CellsAcrossTheParsersBlocks) {
  std::string sheetData;
  for (int r = 1; r <= 3000; ++r) {
    const std::string n = std::to_string(r);
    sheetData += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + ".25</v></c><c r=\"B" + n + "\" t=\"s\"><v>" +
                 std::to_string(r % 3) + "</v></c><c r=\"C" + n + "\" s=\"" + std::to_string(r % 3) + "\"><v>-" + n +
                 "</v></c>" + (r % 7 == 0 ? "<c r=\"D" + n + "\"><f>A" + n + "+1</f><v>0</v></c>" : "") + "<c r=\"E" +
                 n + "\" t=\"b\"><v>" + std::to_string(r % 2) + "</v></c></row>";
  }
  const std::string plain = Read(sheetData);
  EXPECT_EQ(plain, Read(Spaced(sheetData)));
  EXPECT_NE(plain.find(R"("E3000")"), std::string::npos);
  EXPECT_NE(plain.find("2999.25"), std::string::npos);
}

// Plain shared strings are read straight from the table's bytes; the same table with a blank in
// every start tag ("<si >", "<t >") goes through the string object. Both give the same texts and
// warnings, the strings the plain road leaves among them.
std::string SpacedStrings(std::string Strings) {
  for (const char* tag : {"<si>", "<t>"})
    for (std::size_t at = 0; (at = Strings.find(tag, at)) != std::string::npos; at += 2)
      Strings.insert(at + std::strlen(tag) - 1, " ");
  return Strings;
}

TEST(XlsxPlainCells, SharedStringsReadAsTheStringObjectReadsThem) {
  const char* const texts[] = {
      "one", "two words", "caf\xC3\xA9", "\xE6\xB8\xA9\xE5\xBA\xA6", "\xF0\x9F\x98\x80 four bytes",
      "\xEF\xBF\xBD as written",
      // Left to the string object: blanks at either end, references, escapes, control characters, line
      // ends, bytes that are no UTF-8 (a lone lead, an overlong form, a surrogate, a stray byte).
      " lead", "trail ", "a &amp; b", "&#x41;", "_x0042_", "tab\there", "line\r\nend", "\xC3(", "\xC0\x80",
      "\xED\xA0\x80", "x\xFF"};
  std::string strings, sheetData = "<row r=\"1\">";
  int n = 0;
  auto cell = [&]() {
    sheetData += "<c r=\"" + std::string(1, static_cast<char>('A' + n % 26)) + std::to_string(n / 26 + 1) +
                 "\" t=\"s\"><v>" + std::to_string(n) + "</v></c>";
    ++n;
  };
  for (const char* t : texts) {
    strings += std::string("<si><t>") + t + "</t></si>";
    cell();
  }
  // Other forms beside plain ones: line ends between the tags, empty texts, runs, a phonetic
  // reading, a CDATA section and a comment.
  for (const char* other : {"<si>\r\n<t>ends</t>\r</si>\n", "<si><t></t></si>", "<si><t/></si>",
                            "<si><r><t>ru</t></r><r><rPr><b/></rPr><t>ns</t></r></si>",
                            "<si><t>ph</t><rPh sb=\"0\" eb=\"1\"><t>p</t></rPh></si>", "<si><t><![CDATA[cd]]></t></si>",
                            "<si><t>co<!-- x -->mment</t></si>", "<si><t>last</t></si>"}) {
    strings += other;
    cell();
  }
  sheetData += "</row>";
  const std::string plain = Read(sheetData, strings), object = Read(sheetData, SpacedStrings(strings));
  EXPECT_EQ(plain, object);
  for (const char* seen : {"\"caf\xC3\xA9\"", "\"\xE6\xB8\xA9\xE5\xBA\xA6\"", "\"a & b\"", "\"last\"", "UTF-8"})
    EXPECT_NE(plain.find(seen), std::string::npos) << seen;
}

// Thousands of strings: the parser's buffer ends inside strings and between them.
TEST(XlsxPlainCells, SharedStringsAcrossTheParsersBlocks) {
  std::string strings, sheetData;
  for (int i = 0; i < 6000; ++i) {
    strings += "<si>\n<t>text " + std::to_string(i) + (i % 3 == 0 ? " \xE6\xB8\xA9" : "") + "</t>\n</si>";
    if (i % 100 == 99)
      sheetData += "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) + "\" t=\"s\"><v>" +
                   std::to_string(i) + "</v></c></row>";
  }
  const std::string plain = Read(sheetData, strings);
  EXPECT_EQ(plain, Read(sheetData, SpacedStrings(strings)));
  EXPECT_NE(plain.find("\"text 5999\""), std::string::npos);
  EXPECT_NE(plain.find("\"text 5199 \xE6\xB8\xA9\""), std::string::npos);
}

}  // namespace
