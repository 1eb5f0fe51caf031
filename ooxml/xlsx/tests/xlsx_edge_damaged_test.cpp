// Damaged packages, packages without what the read needs, and files that are no package: each reads on
// with a warning naming what was wrong, or is refused naming the part or the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/testing/tool_run.h"
#include "core/unicode.h"
#include "ooxml/xlsx/tests/drawing_parts_testing.h"
#include "ooxml/xlsx/tests/xlsx_edges_testing.h"
#include "platform/storage/compound_file.h"

namespace {

using namespace xlsx_edges;

// Takes the list by value, so the caller's parts stay whole and can serve the next case. Only the
// entry itself goes: relationships and content types in other parts still name it, which is how a
// part comes to be "named but missing". A name that is not in the list leaves the copy unchanged.
opc_testing::Parts Without(opc_testing::Parts parts, const std::string& name) {
  // Compares the whole name, so "xl/workbook.xml" does not take "xl/_rels/workbook.xml.rels" with
  // it.
  std::erase_if(parts, [&](const auto& p) { return p.first == name; });
  return parts;
}

// The archive with the CRC-32 of entry name changed in its local header and its directory record.
std::string WithBadCrc(std::string zip, const std::string& name) {
  // Walks the raw bytes from one "PK" to the next. The step of one after each hit moves past it,
  // and a "PK" that happens to stand inside compressed data is passed over because the four-byte
  // signature and the name must match too.
  for (std::size_t at = 0; (at = zip.find("PK", at)) != std::string::npos; ++at) {
    // In a local file header the CRC-32 starts at offset 14 and the name at offset 30. The
    // signature is compared first, so the name is looked up only where a header follows. XOR with
    // a value other than zero is sure to change the byte, whatever it held.
    if (zip.compare(at, 4, "PK\x03\x04") == 0 && zip.compare(at + 30, name.size(), name) == 0) zip[at + 14] ^= 0x55;
    // The central directory record keeps the same fields elsewhere: the CRC-32 at offset 16, the
    // name at 46. The same XOR here keeps the two copies equal, so a reader finds the data at odds
    // with its checksum and not the two headers at odds with each other.
    if (zip.compare(at, 4, "PK\x01\x02") == 0 && zip.compare(at + 46, name.size(), name) == 0) zip[at + 16] ^= 0x55;
  }
  // A name that no header carries leaves the archive as it was; the case that wanted the damage
  // then fails for lack of its warning.
  return zip;
}

// The archive with the data of entry name damaged: its CRC-32 changed, its deflate data made a block
// of the reserved type, or its size one byte short, each in its local header and its directory record.
enum class Damage { Crc, Deflate, Size };

// Works on its own copy of the archive, so one whole zip can be damaged in several ways in turn.
// With Crc and Size the compressed data stays intact and only what the headers say of it is wrong;
// with Deflate the headers stay right and the data is spoilt.
std::string WithDamage(std::string zip, const std::string& name, Damage damage) {
  if (damage == Damage::Crc) return WithBadCrc(zip, name);
  // The same walk over "PK" as in WithBadCrc, but with both kinds of header told apart first,
  // since Deflate touches the local entry only and Size touches both.
  for (std::size_t at = 0; (at = zip.find("PK", at)) != std::string::npos; ++at) {
    const bool local = zip.compare(at, 4, "PK\x03\x04") == 0 && zip.compare(at + 30, name.size(), name) == 0;
    const bool central = zip.compare(at, 4, "PK\x01\x02") == 0 && zip.compare(at + 46, name.size(), name) == 0;
    // The compressed data follows the local header and the directory holds no copy of it, so there
    // is one place to change.
    if (local && damage == Damage::Deflate) {
      // Offset 8 holds the compression method, where 8 means deflate. An entry that is merely
      // stored has no block header to spoil, and changing its first byte would give a CRC error in
      // place of the inflate error the cases look for.
      EXPECT_EQ(zip[at + 8], 8) << name << " is not deflated";
      // The data starts after the 30 fixed bytes, the name and the extra field. For
      // "xl/styles.xml", 13 characters, and no extra field that is at + 43. Only the low byte of
      // the extra field's length is read, so the field must be shorter than 256 bytes; the cast
      // keeps a length above 127 from turning negative.
      const std::size_t data = at + 30 + name.size() + static_cast<unsigned char>(zip[at + 28]);
      // Deflate reads a block's header from the lowest bits up: one bit for "last block", then two
      // for the type. 0xFF sets both type bits, giving type 3, which the format reserves, so
      // inflating stops at the very first block.
      zip[data] = static_cast<char>(0xFF);
    }
    if ((local || central) && damage == Damage::Size) {
      // The uncompressed size starts at offset 22 of a local header and at 24 of a directory
      // record, lowest byte first.
      const std::size_t size = at + (local ? 22 : 24);
      // Changes the lowest byte only: a size of 300 (0x012C) becomes 299 (0x012B). Both headers
      // get the same value, so they agree with each other and disagree with what the data inflates
      // to.
      zip[size] = static_cast<char>(zip[size] - 1);
    }
  }
  return zip;
}

// The archive of the parts with a second entry named name after them, holding bytes.
std::string WithSecondEntry(opc_testing::Parts parts, const std::string& name, const std::string& bytes) {
  // A name of the same length that differs in its last character: "xl/worksheets/sheet1.xml"
  // becomes "xl/worksheets/sheet1.xm#". MakeZip thus sees two different names, and the equal
  // length lets the real name be put in afterwards without moving a byte. The name must not be
  // empty.
  const std::string stand_in = name.substr(0, name.size() - 1) + "#";
  // Put at the end of the list, so that the second entry is the one meant to win when the last of
  // two equal names is read.
  parts.push_back({stand_in, bytes});
  std::string zip = opc_testing::MakeZip(parts);
  for (std::size_t at = 0; (at = zip.find(stand_in, at)) != std::string::npos; at += name.size())
    zip.replace(at, name.size(), name);
  return zip;
}

// UTF-8 text as UTF-16 (little endian) with its byte-order mark.
std::string Utf16(const std::string& utf8) {
  // The mark U+FEFF, low byte first. Together with the encoding named in the XML declaration it
  // tells a parser the byte order.
  std::string out = "\xFF\xFE";
  // Goes by UTF-16 code units, not characters, so a character beyond U+FFFF comes out as its two
  // surrogates in their right order.
  for (char16_t u : core::utf8_to_utf16(utf8)) {
    // Low byte before high byte: U+4E2D is written as 2D 4E, and U+00E9 as E9 00. The zero bytes
    // are kept, since std::string holds them like others.
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

// The peak of this process's resident memory in KB since the last ResetPeak (Linux's VmHWM).
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Reads the peak as the kernel reports it. Callers use the difference of two readings, taken after
// ResetPeak, so what the process held before does not count against the file being read.
long PeakKb() {
  std::ifstream status("/proc/self/status");
  // Looks for the line that starts with "VmHWM:", six characters long. std::stol skips the blanks
  // after it and stops at the unit, so a line with the value 51200 and "kB" behind it gives 51200.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  // Reached when there is no such file or no such line. Two readings then differ by zero, so a
  // bound on the difference holds without having measured anything.
  return -1;
}

// Packages other programs open: missing, damaged or repeated parts, parts in UTF-16, notes without
// authors, extension lists and content the reader does not know. Each reads on, with a warning that
// names what was missing, damaged or left out, and what it read is there.
TEST(XlsxSilentEdges, DamagedPackagesReadWithAWarningNamingWhatIsWrong) {
  // The base package holds two cells that act as probes: A1 refers to shared string 0 and B1 holds
  // the number 5. "text" in a dump shows that the strings and the sheet were read; 5 shows that
  // the sheet was read even where the strings were lost.
  Book b;
  b.strings = R"(<si><t>text</t></si>)";
  b.sheet = R"(<sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>5</v></c></row></sheetData>)";
  // Kept const, as each variant below is built on a copy of it. A variant thus carries its own
  // single flaw and nothing from its neighbours.
  const opc_testing::Parts parts = b.Parts();
  const std::string& sheetRels = kSheetRels;
  // Only the relationship is added, not the part. As it stands this is the "theme named but
  // missing" case; with the part added below it becomes the one whose CRC is then spoilt.
  const opc_testing::Parts withTheme =
      Related(parts, "xl/_rels/workbook.xml.rels", Rel("rId9", kRel + "theme", "theme/theme1.xml"));
  opc_testing::Parts themed = withTheme;
  themed.push_back({"xl/theme/theme1.xml", R"(<a:theme xmlns:a="urn:a" name="Mine"/>)"});
  // The 300 bytes are no real JPEG, and need not be: the case is about the CRC of a part that is
  // carried along, not about its picture.
  opc_testing::Parts thumbnail =
      Related(parts, "_rels/.rels",
              Rel("rId7", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail",
                  "docProps/thumbnail.jpeg"));
  thumbnail.push_back({"docProps/thumbnail.jpeg", std::string(300, 'j')});
  const opc_testing::Parts noted = Noted(parts);
  // The note's text cut off after its first comment: what was read of it must go too.
  const opc_testing::Parts cutNotes =
      Edited(noted, "xl/comments1.xml", [](std::string& x) { x.resize(x.find("</commentList>")); });
  // Holds both the notes and the VML drawing that gives them their shapes. The cut and the damaged
  // copies made from it must lose the shapes and still show the note's text.
  const opc_testing::Parts shaped = Shaped(parts);
  const opc_testing::Parts cutShapes = Edited(shaped, "xl/drawings/vmlDrawing1.vml", CutShape);
  // A calculation chain that is sound as it stands. Three cases draw on this relationship: no part
  // behind it, a part with a wrong CRC, and a part cut off.
  opc_testing::Parts chained =
      Related(parts, "xl/_rels/workbook.xml.rels", Rel("rId8", kRel + "calcChain", "calcChain.xml"));
  chained.push_back({"xl/calcChain.xml", std::string("<calcChain") + kNs + R"(><c r="B1" i="1"/></calcChain>)"});
  // The cut comes before the closing tag, so the entry for B1 is complete and the parser meets the
  // end of the text inside an open element. The failure therefore comes after something has been
  // read.
  const opc_testing::Parts cutChain =
      Edited(chained, "xl/calcChain.xml", [](std::string& x) { x.resize(x.find("</calcChain>")); });
  // The table holds one string, so its only valid index is 0. This gives one index above the range
  // and one below it.
  const opc_testing::Parts pastTheStrings = Edited(parts, "xl/worksheets/sheet1.xml", [](std::string& x) {
    // "<v>0</v>" is 8 characters long. It is the cell A1, whose index goes from 0 to 7, and A1 is
    // the cell the expected warning names.
    x.replace(x.find("<v>0</v>"), 8, "<v>7</v>");
    // C1 gets the index -1, which must be refused like 7 and not wrap round to some large or valid
    // index. It has no warning text of its own in the case: the words "and any others of the
    // sheet" stand for it.
    x.insert(x.find("</row>"), R"(<c r="C1" t="s"><v>-1</v></c>)");
  });
  // A drawing takes two links: this relationship and the element in the sheet that carries the
  // same id. Without the drawing part itself, this is the "drawing named but missing" case; the
  // charted package goes on from here.
  opc_testing::Parts drawn = Related(parts, sheetRels, Rel("rId2", kRel + "drawing", "../drawings/drawing1.xml"));
  drawn = Edited(drawn, "xl/worksheets/sheet1.xml",
                 [](std::string& x) { x.insert(x.find("</worksheet>"), R"(<drawing r:id="rId2"/>)"); });
  // Completes the chain from the sheet to the drawing to the chart, each step with its own
  // relationship. The chain has to be whole, or the read would end in a warning about a missing
  // part before it came to the chart's value.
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
  // The one thing wrong here is the dash style "dashes", which is not among DrawingML's preset
  // dash names ("dash" is). The expected warning speaks of the sheet's drawing, not of the chart
  // part that holds the value.
  charted.push_back(
      {"xl/charts/chart1.xml",
       R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )"
       R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><c:chart><c:plotArea><c:layout/>)"
       R"(</c:plotArea></c:chart><c:spPr><a:ln><a:prstDash val="dashes"/></a:ln></c:spPr></c:chartSpace>)"});
  // A whole, valid table with its relationship and its tablePart element. The damage is done later
  // to the finished archive, so the inflate error is the only thing wrong with it.
  opc_testing::Parts tabled = Related(parts, sheetRels, Rel("rId4", kRel + "table", "../tables/table1.xml"));
  tabled = Edited(tabled, "xl/worksheets/sheet1.xml", [](std::string& x) {
    x.insert(x.find("</worksheet>"), R"(<tableParts count="1"><tablePart r:id="rId4"/></tableParts>)");
  });
  tabled.push_back(
      {"xl/tables/table1.xml", std::string("<table") + kNs +
                                   R"( id="1" name="T" displayName="T" ref="A1:B2"><tableColumns count="2">)"
                                   R"(<tableColumn id="1" name="a"/><tableColumn id="2" name="b"/>)"
                                   R"(</tableColumns></table>)"});
  // Sound connections, later given a wrong size.
  opc_testing::Parts connected =
      Related(parts, "xl/_rels/workbook.xml.rels", Rel("rId7", kRel + "connections", "connections.xml"));
  connected.push_back({"xl/connections.xml",
                       std::string("<connections") + kNs + R"(><connection id="1" name="c" type="1"/></connections>)"});
  // Sound core properties, later given a wrong CRC. The case without the part builds the same
  // relationship on its own, with no docProps/core.xml behind it.
  opc_testing::Parts described =
      Related(parts, "_rels/.rels",
              Rel("rId5", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                  "docProps/core.xml"));
  described.push_back({"docProps/core.xml",
                       R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/)"
                       R"(core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:creator>me</dc:creator>)"
                       R"(</cp:coreProperties>)"});
  // The element is a known one and stands before sheetData, where the schema wants it; only the
  // attribute noSuchFlag is unknown. That keeps the case about the attribute and not about the
  // element or its place.
  opc_testing::Parts unknown = Edited(parts, "xl/worksheets/sheet1.xml", [](std::string& x) {
    x.insert(x.find("<sheetData>"), R"(<sheetFormatPr defaultRowHeight="15" noSuchFlag="1"/>)");
  });
  // Three extensions, told apart by their uri. The expected warning names the first two as data
  // validations and slicers and counts the third as "1 other", so an extension the reader has no
  // name for still shows up in the message.
  opc_testing::Parts extended = Edited(parts, "xl/worksheets/sheet1.xml", [](std::string& x) {
    x.insert(x.find("</worksheet>"),
             R"(<extLst><ext uri="{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}"><y:dataValidations xmlns:y="urn:y"/></ext>)"
             R"(<ext uri="{A8765BA9-456A-4dab-B4F3-ACF838C121DE}"/><ext uri="{00000000-0000-0000-0000-000000000001}"/>)"
             R"(</extLst>)");
  });

  // A second sheet whose entry names no relationship, or one of a part the reader does not read.
  const auto withSheet = [&](const std::string& id, const std::string& rel, const opc_testing::Parts& extra) {
    // The id goes into the sheet's entry as given, so an empty one gives r:id="" and one without a
    // relationship points at nothing. The second sheet is added behind "One", whose cells must
    // still read.
    opc_testing::Parts more = Edited(parts, "xl/workbook.xml", [&](std::string& x) {
      x.insert(x.find("</sheets>"), R"(<sheet name="Module" sheetId="2" r:id=")" + id + R"("/>)");
    });
    // An empty rel means that no relationship is added, which is what leaves the id without a
    // target.
    if (!rel.empty()) more = Related(more, "xl/_rels/workbook.xml.rels", rel);
    more.insert(more.end(), extra.begin(), extra.end());
    return opc_testing::MakeZip(more);
  };
  // Its root element is in another namespace than its sheetData, and it holds a cell with the
  // value 3. The cell is there to be left out: the warning expected for it says that the sheet
  // reads without its cells.
  const std::string macroSheet =
      R"(<xm:macrosheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
      R"(xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main"><sheetData><row r="1">)"
      R"(<c r="A1"><v>3</v></c></row></sheetData></xm:macrosheet>)";
  // The archive is built when the table is filled, so the loop below only reads it and compares.
  struct Case {
    const char* name;
    std::string zip;
    std::vector<std::string> found;  // in the dump: values read and warnings given
  };
  // Follows the closing quote of a part's name in the warnings. The expected texts are looked up
  // in JSON, where a quote inside a string is written as \", and that is why the raw strings here
  // hold backslashes before their quotes.
  const std::string missing = R"( is missing from the package)";
  // Most cases pair the warning with a probe, such as the "text" of A1 or the 5 of B1, so that a
  // read which warns but loses the rest fails as well.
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
      {"shared strings whose CRC is wrong",
       WithBadCrc(opc_testing::MakeZip(parts), "xl/sharedStrings.xml"),
       {R"(The shared strings part can not be read: CRC error in file \"xl/sharedStrings.xml\" in ZIP; it is left )"
        "out, and the cells that refer into it read empty",
        R"(Shared string index 0 in cell A1 of sheet \"One\" (and any others of the sheet) refers into a )"
        "shared-string table the package does not hold: left empty",
        R"("ref": "B1", "row": 0, "col": 1, "type": "number", "value": 5)"}},
      {"a table whose data does not inflate",
       WithDamage(opc_testing::MakeZip(tabled), "xl/tables/table1.xml", Damage::Deflate),
       {R"(The table of sheet \"One\" part can not be read: ZLib decompress error in file )"
        R"(\"xl/tables/table1.xml\" in ZIP (invalid block type); it is left out)",
        R"("value": 5)"}},
      {"connections whose size is wrong",
       WithDamage(opc_testing::MakeZip(connected), "xl/connections.xml", Damage::Size),
       {R"(The connections part can not be read: Wrong size of file \"xl/connections.xml\" in ZIP; it is left )"
        "out",
        R"("value": "text")"}},
      {"core properties whose CRC is wrong",
       WithBadCrc(opc_testing::MakeZip(described), "docProps/core.xml"),
       {R"(The core properties part \"docProps/core.xml\" can not be read: CRC error in file )"
        R"(\"docProps/core.xml\" in ZIP; it is left out)",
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
  // Each case runs by itself, and the trace puts its name in front of a failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> dumped = DumpOrFail(c.zip);
    // DumpOrFail gives no value when the package was refused. Going on to the next case keeps one
    // refusal from hiding the results of the others.
    if (!dumped) continue;
    const std::string& json = *dumped;
    // The texts may stand anywhere in the dump and in whatever order; each of them must be there.
    for (const std::string& text : c.found) EXPECT_NE(json.find(text), std::string::npos) << text << "\n" << json;
  }
}

// A sheet whose part is damaged costs that sheet, not the workbook: it reads empty, as other readers
// show it, with a warning naming the sheet, the part and the damage; its notes go with it, the other
// sheets read, and a save writes the sheet empty and keeps nothing of the damaged data.
TEST(XlsxSilentEdges, ADamagedSheetReadsEmptyWithAWarningAndTheRestReads) {
  Book b;
  // The damaged sheet holds 5 and the second sheet holds 6, both in B1, so the value alone tells
  // which sheet a dump or a saved part came from.
  b.sheet = R"(<sheetData><row r="1"><c r="B1"><v>5</v></c></row></sheetData>)";
  // The notes hang on sheet "One" and sit in a part that is not damaged. That they are gone in the
  // end shows that they follow the sheet and not the state of their own part.
  opc_testing::Parts parts = Noted(b.Parts());
  // The second sheet needs three things that agree: an entry in the workbook, the relationship
  // rId2, and the part the relationship points to.
  parts = Edited(parts, "xl/workbook.xml", [](std::string& x) {
    x.insert(x.find("</sheets>"), R"(<sheet name="Two" sheetId="2" r:id="rId2"/>)");
  });
  parts = Related(parts, "xl/_rels/workbook.xml.rels", Rel("rId2", kRel + "worksheet", "worksheets/sheet2.xml"));
  parts.push_back({"xl/worksheets/sheet2.xml", std::string("<worksheet") + kNs +
                                                   R"(><sheetData><row r="1"><c r="B1"><v>6</v></c></row>)"
                                                   R"(</sheetData></worksheet>)"});
  // Made once while whole; WithDamage copies it for each of the three kinds of damage.
  const std::string zip = opc_testing::MakeZip(parts);
  // Common to the three messages, which differ in what stands before it and, for the deflate
  // error, also after it.
  const std::string part = R"(\"xl/worksheets/sheet1.xml\" in ZIP)";
  const struct {
    Damage damage;
    std::string cause;
  } cases[] = {
      {Damage::Crc, "CRC error in file " + part},
      {Damage::Deflate, "ZLib decompress error in file " + part + " (invalid block type)"},
      {Damage::Size, "Wrong size of file " + part},
  };
  const std::string two = R"("ref": "B1", "row": 0, "col": 1, "type": "number", "value": 6)";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    // Only the entry of the first sheet changes; the workbook, the notes and sheet "Two" stay as
    // they were.
    const std::string damaged = WithDamage(zip, "xl/worksheets/sheet1.xml", c.damage);
    const std::optional<std::string> dumped = DumpOrFail(damaged);
    if (!dumped) continue;
    const std::string& json = *dumped;
    // The warning must name the sheet and the cause and also say what goes with the sheet, up to
    // what a save will do.
    EXPECT_NE(json.find(R"(Sheet \"One\" can not be read: )" + c.cause +
                        "; it reads empty, without its notes, drawings and the other parts its part relates, and a "
                        "save writes it empty"),
              std::string::npos)
        << json;
    // The sheet stays in the workbook under its name; only its content is gone.
    EXPECT_NE(json.find(R"("name": "One")"), std::string::npos) << json;
    // With a wrong CRC or a wrong size the data may still inflate to readable XML with the 5 in
    // it. This makes sure that cells from data found to be damaged are dropped and not shown in
    // part.
    EXPECT_EQ(json.find(R"("value": 5)"), std::string::npos) << json;
    EXPECT_EQ(json.find("a note"), std::string::npos) << json;
    EXPECT_NE(json.find(two), std::string::npos) << json;

    std::string saved;
    // Reads the damaged package again and saves it; the result lands in saved. The warnings it
    // returns are not looked at here, since the dump above has covered them.
    SaveWarnings(damaged, saved);
    // CheckPackage lists what it finds wrong with a package, so an empty list is wanted.
    EXPECT_EQ(opc_testing::CheckPackage(saved), std::vector<std::string>{});
    // Goes through the parts one by one, whatever the save named them, so leftovers are found even
    // in a part that the workbook no longer refers to.
    for (const auto& [name, bytes] : opc_testing::ReadZip(saved)) {
      EXPECT_EQ(bytes.find("<v>5</v>"), std::string::npos) << name;
      EXPECT_EQ(bytes.find("a note"), std::string::npos) << name;
    }
    // Reading the saved file back shows that the damage ended with the save: no warning about an
    // unreadable part, the sheet "One" still listed, and the 6 of sheet "Two" still in its place.
    const std::string again = Dump(saved);
    EXPECT_EQ(again.find("can not be read"), std::string::npos) << again;
    EXPECT_NE(again.find(R"("name": "One")"), std::string::npos) << again;
    EXPECT_NE(again.find(two), std::string::npos) << again;
  }
}

// A styles part whose data is damaged costs the formats, not the workbook: the cells, rows and
// columns read with the default format, as other readers show them, told once for all of them and
// naming the part and the damage; a save writes the default styles and keeps nothing of the damaged
// part.
TEST(XlsxSilentEdges, ADamagedStylesPartReadsAsTheDefaultStylesWithAWarning) {
  Book b;
  // Format 1 is the one to watch: it is bold and uses number format 164, whose code "0.000" is a
  // text easy to search for in dumps and saved parts.
  b.styles = R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="0.000"/></numFmts>)"
             R"(<fonts count="2"><font><sz val="11"/></font><font><b/><sz val="11"/></font></fonts>)"
             R"(<cellXfs count="2"><xf fontId="0"/><xf numFmtId="164" fontId="1" applyNumberFormat="1"/></cellXfs>)";
  // The column, the row and the cell each use style 1, so each of the three places is left with an
  // index into a table that is gone once the styles do not read.
  b.sheet = R"(<cols><col min="2" max="2" width="9" style="1" customWidth="1"/></cols>)"
            R"(<sheetData><row r="1" s="1" customFormat="1"><c r="A1" s="1"><v>5</v></c></row></sheetData>)";
  const std::string zip = b.Zip();
  // Without this check the later searches that expect no "0.000" would pass even if the dump never
  // showed formats. It is an ASSERT because nothing after it means much when it fails.
  ASSERT_NE(Dump(zip).find("0.000"), std::string::npos) << "the whole part's format shows in the dump";
  const std::string part = R"(\"xl/styles.xml\" in ZIP)";
  const struct {
    Damage damage;
    std::string cause;
  } cases[] = {
      {Damage::Crc, "CRC error in file " + part},
      {Damage::Deflate, "ZLib decompress error in file " + part + " (invalid block type)"},
      {Damage::Size, "Wrong size of file " + part},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    const std::string damaged = WithDamage(zip, "xl/styles.xml", c.damage);
    const std::optional<std::string> dumped = DumpOrFail(damaged);
    if (!dumped) continue;
    const std::string& json = *dumped;
    // One message speaks for the cells, rows and columns together.
    EXPECT_NE(json.find("The styles part can not be read: " + c.cause +
                        "; it is left out, and the cells, rows and columns read with the default format"),
              std::string::npos)
        << json;
    // The value must come through untouched, as the styles decide only how it is shown.
    EXPECT_NE(json.find(R"("ref": "A1", "row": 0, "col": 0, "type": "number", "value": 5)"), std::string::npos) << json;
    EXPECT_EQ(json.find("0.000"), std::string::npos) << json;
    // Style index 1 has nothing to refer to any more, yet the one message about the styles part is
    // to cover it, with no further text about the format of a single cell.
    EXPECT_EQ(json.find("has cell format"), std::string::npos) << json;

    std::string saved;
    SaveWarnings(damaged, saved);
    EXPECT_EQ(opc_testing::CheckPackage(saved), std::vector<std::string>{});
    const std::map<std::string, std::string> parts = opc_testing::ReadZip(saved);
    // The saved package must not carry the format code in any part, which rules out a copy of the
    // damaged styles being taken along.
    for (const auto& [name, bytes] : parts) EXPECT_EQ(bytes.find("0.000"), std::string::npos) << name;
    const std::string again = Dump(saved);
    EXPECT_EQ(again.find("can not be read"), std::string::npos) << again;
    // Reading the save back must not bring up the lost formats again, neither as a part that can
    // not be read nor as a cell's format.
    EXPECT_EQ(again.find("has cell format"), std::string::npos) << again;
    EXPECT_NE(again.find(R"("value": 5)"), std::string::npos) << again;
  }
}

// A drawing whose part is damaged, and what a sheet names by a relationship its part does not have
// (its relationships part damaged, or written without it, or of another kind), cost what they name
// only: each is left out with a warning naming the part and the cause, the sheet's cells read, and a
// save keeps nothing of what was left out.
TEST(XlsxSilentEdges, ADamagedDrawingOrAMissingRelationshipCostsWhatItNamesOnly) {
  Book b;
  // The sheet names its drawing by rId2 and its table by rId4. The cases below break one side of
  // these links at a time, with the 5 in B1 as the sign that the cells are read.
  b.sheet = R"(<sheetData><row r="1"><c r="B1"><v>5</v></c></row></sheetData><drawing r:id="rId2"/>)"
            R"(<tableParts count="1"><tablePart r:id="rId4"/></tableParts>)";
  // Gives the .png part a content type, without which the package would not be complete even
  // before the damage.
  opc_testing::Parts parts = Edited(b.Parts(), "[Content_Types].xml", [](std::string& x) {
    x.insert(x.find("<Override"), R"(<Default Extension="png" ContentType="image/png"/>)");
  });
  // Starts the chain from the sheet to the drawing to the image. The ids count per relationships
  // part, so the drawing's rId1 has nothing to do with the sheet's own ids.
  parts = Related(parts, kSheetRels, Rel("rId2", kRel + "drawing", "../drawings/drawing1.xml"));
  parts = Related(parts, kSheetRels, Rel("rId4", kRel + "table", "../tables/table1.xml"));
  parts.push_back({"xl/drawings/drawing1.xml", xlsx_testing::DrawingXml(xlsx_testing::Picture(1, "rId1"))});
  parts = Related(parts, "xl/drawings/_rels/drawing1.xml.rels", Rel("rId1", kRel + "image", "../media/image1.png"));
  // The eight bytes of the PNG signature and then plain text: enough to be known as a PNG by its
  // start, and distinct enough to be found again byte for byte in a save.
  const std::string picture = std::string("\x89PNG\r\n\x1a\n", 8) + "the picture's bytes";
  parts.push_back({"xl/media/image1.png", picture});
  parts.push_back({"xl/tables/table1.xml", std::string("<table") + kNs +
                                               R"( id="1" name="Listed" displayName="Listed" ref="A1:B2">)"
                                               R"(<tableColumns count="2"><tableColumn id="1" name="a"/>)"
                                               R"(<tableColumn id="2" name="b"/></tableColumns></table>)"});
  const std::string zip = opc_testing::MakeZip(parts);
  const std::string whole = Dump(zip);
  // The table's name and the image count must show up in the undamaged package, or the checks that
  // expect them to be absent would prove nothing.
  ASSERT_NE(whole.find("Listed"), std::string::npos) << whole;
  ASSERT_NE(whole.find(R"("images": 1,)"), std::string::npos) << whole;

  const std::string rels = R"(the sheet's relationships \"xl/worksheets/_rels/sheet1.xml.rels\")";
  // The warnings for a lost link name the sheet, the id and the relationships part where the id
  // was looked up, so both sides of the broken link can be found from the text.
  const std::string tableGone =
      R"(Sheet \"One\" names its table by relationship \"rId4\", which is not in )" + rels + ": the table is left out";
  const std::string drawingGone = R"(Sheet \"One\" names its drawing by relationship \"rId2\", which is not in )" +
                                  rels + ": the drawing is left out";
  // The flags say what survives, and they differ from case to case. When the sheet names its
  // drawing by the table's id, the drawing is not read (drawing is false), but its part is still
  // related to the sheet, so the picture stays in the save (picture is true). When the
  // relationships part itself is damaged, both are lost.
  const struct {
    const char* name;
    std::string zip;
    std::vector<std::string> told;
    bool table, drawing;  // read
    bool picture;         // in the save: a drawing part the sheet does not name is kept as the file relates it
  } cases[] = {
      {"the drawing's part damaged",
       WithBadCrc(zip, "xl/drawings/drawing1.xml"),
       {R"(The drawing of sheet \"One\" part can not be read: CRC error in file \"xl/drawings/drawing1.xml\" in )"
        "ZIP; it is left out, with its pictures and charts"},
       true,
       false,
       false},
      {"the workbook's relationships damaged: the sheet's are read from its usual part",
       WithBadCrc(zip, "xl/_rels/workbook.xml.rels"),
       {R"(The workbook's relationships part \"xl/_rels/workbook.xml.rels\" does not read; the workbook's parts are )"
        "taken under their usual names"},
       true,
       true,
       true},
      {"the sheet's relationships damaged",
       WithDamage(zip, kSheetRels, Damage::Deflate),
       {R"(Relationships part \"xl/worksheets/_rels/sheet1.xml.rels\" can not be read: ZLib decompress error)",
        tableGone, drawingGone},
       false,
       false,
       false},
      {"the sheet's relationships without the table's",
       opc_testing::MakeZip(Edited(parts, kSheetRels,
                                   [](std::string& x) {
                                     // Finds the start of the table's Relationship element; the
                                     // drawing's element beside it must stay, as this case expects
                                     // the drawing to be read.
                                     const std::size_t at = x.find(R"(<Relationship Id="rId4")");
                                     // Erases up to and including the "/>", hence the + 2. With
                                     // the element at 100 and its "/>" at 180, 82 characters go.
                                     x.erase(at, x.find("/>", at) + 2 - at);
                                   })),
       {tableGone},
       false,
       true,
       true},
      {"a drawing named by the table's relationship",
       opc_testing::MakeZip(Edited(parts, "xl/worksheets/sheet1.xml",
                                   [](std::string& x) { x.replace(x.find(R"(r:id="rId2")"), 11, R"(r:id="rId4")"); })),
       {R"(Sheet \"One\" names its drawing by relationship \"rId4\", which is a relationship of type \")" + kRel +
        R"(table\" in )" + rels + ": the drawing is left out"},
       true,
       false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> dumped = DumpOrFail(c.zip);
    if (!dumped) continue;
    const std::string& json = *dumped;
    for (const std::string& text : c.told) EXPECT_NE(json.find(text), std::string::npos) << text << "\n" << json;
    EXPECT_NE(json.find(R"("ref": "B1", "row": 0, "col": 1, "type": "number", "value": 5)"), std::string::npos) << json;
    // Compares the two truths, so the case fails when the table is there but should not be, as
    // well as the other way round.
    EXPECT_EQ(json.find("Listed") != std::string::npos, c.table) << json;
    EXPECT_EQ(json.find(R"("images": 1,)") != std::string::npos, c.drawing) << json;

    std::string saved;
    // Saves from the damaged package and not from the whole one, so what is checked below is what
    // a user would get after opening and saving such a file.
    SaveWarnings(c.zip, saved);
    EXPECT_EQ(opc_testing::CheckPackage(saved), std::vector<std::string>{});
    const std::map<std::string, std::string> savedParts = opc_testing::ReadZip(saved);
    bool pictureKept = false;
    // Looks for a part with exactly the picture's bytes, under whatever name, because a save need
    // not keep the name image1.png.
    for (const auto& [name, bytes] : savedParts) pictureKept = pictureKept || bytes == picture;
    EXPECT_EQ(pictureKept, c.picture);
    const std::string again = Dump(saved);
    EXPECT_NE(again.find(R"("value": 5)"), std::string::npos) << again;
    // The saved sheet must not name the drawing or the table it lost; if it did, reading it back
    // would leave them out once more and say so.
    EXPECT_EQ(again.find("left out"), std::string::npos) << again;
  }
}

// What the read cannot go on without is refused, naming the part and the cause.
TEST(XlsxSilentEdges, APackageWithoutWhatTheReadNeedsIsRefusedNamingThePart) {
  // The base package is sound, with strings and styles both given, so each refusal below comes
  // from the one change made for it.
  Book b;
  b.strings = R"(<si><t>text</t></si>)";
  b.styles = R"(<fonts count="1"><font><sz val="11"/></font></fonts><cellXfs count="1"><xf fontId="0"/></cellXfs>)";
  const opc_testing::Parts parts = b.Parts();
  struct Case {
    const char* name;
    std::string zip;
    std::string error;
  };
  // Shared strings sit on both sides of the line: with a wrong CRC they are left out with a
  // warning, as the first test shows, but with XML that does not parse or an encoding that is not
  // supported the whole file is refused. The texts hold plain quotes, since they are compared with
  // an exception's message and not with JSON.
  const Case cases[] = {
      {"the workbook part missing", opc_testing::MakeZip(Without(parts, "xl/workbook.xml")),
       R"(The workbook part "xl/workbook.xml" is missing from the package)"},
      {"a damaged workbook part", WithBadCrc(opc_testing::MakeZip(parts), "xl/workbook.xml"),
       R"(CRC error in file "xl/workbook.xml" in ZIP)"},
      {"damaged content types", WithDamage(opc_testing::MakeZip(parts), "[Content_Types].xml", Damage::Deflate),
       R"(ZLib decompress error in file "[Content_Types].xml" in ZIP)"},
      {"shared strings in another encoding",
       opc_testing::MakeZip(Edited(parts, "xl/sharedStrings.xml",
                                   [](std::string& x) { x = R"(<?xml version="1.0" encoding="ISO-8859-1"?>)" + x; })),
       R"(The shared strings part: Unsupported encoding of xml: "ISO-8859-1")"},
      {"shared strings that do not parse",
       opc_testing::MakeZip(Edited(parts, "xl/sharedStrings.xml", [](std::string& x) { x.resize(x.size() - 3); })),
       "The shared strings part: Unexcpected end of file in XML"},
  };
  for (const Case& c : cases) {
    // ReadError returns the message of the refusal. The search is for a part of it, so more may
    // stand before or after the expected text.
    const std::string error = ReadError(c.zip);
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

// A file is read through the library's own file road: whatever is not a regular file is refused,
// a compound file is read no further than its sectors reach, and every refusal names the file.
TEST(XlsxSilentEdges, FilesAreReadBoundedAndRefusalsNameTheFile) {
  // Holds the files this test writes, among them two that claim a gigabyte each.
  const core::testing::TempDir dir("thc_xlsx_files");
  const std::string damaged = dir.file("damaged.xlsx");
  Book b;
  b.styles = R"(<fonts count="1"><font><sz val="11"/></font></fonts><cellXfs count="1"><xf fontId="0"/></cellXfs>)";
  // The damage is the same as in the refusal test above, but this time it reaches the reader as a
  // file on disk, so the message must start with the path.
  const std::string zip = WithBadCrc(b.Zip(), "xl/workbook.xml");
  {
    // Binary mode keeps the bytes as they are. The braces around the stream close it, and so write
    // it out, before the file is read.
    std::ofstream out(damaged, std::ios::binary);
    out.write(zip.data(), static_cast<std::streamsize>(zip.size()));
  }
  // An .xls with a tail of a gigabyte that takes no disk (a file system without sparse files
  // refuses): a read of it whole would pass the bound below.
  const std::string xls = std::filesystem::path(THC_XLSX_TESTS).parent_path().parent_path().parent_path() /
                          "biff/tests/fixtures/Test97.xls";
  // The same bytes under two extensions: an .xls must be known by its content, so the copy named
  // .bin has to read just as well.
  const std::string sparse = dir.file("sparse.xls"), sparseOther = dir.file("sparse.bin");
  for (const std::string& copy : {sparse, sparseOther}) {
    std::filesystem::copy_file(xls, copy);
    // Grows the copy to 2^30 bytes, 1,073,741,824, and the added tail reads as zeros. The copy has
    // to be made first, since resizing keeps what is already there.
    std::filesystem::resize_file(copy, std::uintmax_t{1} << 30);
  }
  // Taken from the file without its tail, as the measure for both grown copies.
  const std::string expected = sheet_dump::TWorkbookDump(xls).Json();
  // A workbook saved with a password to open: its package inside a compound file.
  const std::string encrypted = dir.file("encrypted.xlsx");
  {
    platform::storage::CompoundFile cf;
    // The names of the two streams are what sets an encrypted workbook apart from other compound
    // files.
    cf.root().create_stream(u"EncryptionInfo").data = {4, 0, 4, 0, 0x40, 0, 0, 0};
    // Filler and not real encrypted data, so the refusal has to come from recognising the
    // container and not from a failed attempt to decrypt it.
    cf.root().create_stream(u"EncryptedPackage").data = core::Bytes(4096, 0x5A);
    cf.save(encrypted);
  }
  struct Case {
    std::string file;
    std::string error;  // "" when it reads as the file without its tail
  };
  // For the file that does not exist only the path is asked for, as the rest of that message is
  // left open. The directory and /dev/zero must be turned away by their kind before a read starts:
  // the device would never come to an end.
  const Case cases[] = {
      {damaged, damaged + R"(: CRC error in file "xl/workbook.xml" in ZIP)"},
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
    // The peak only ever grows until it is reset, so without this an earlier case's high mark
    // would hide what this one uses.
    ResetPeak();
    const long before = PeakKb();
    try {
      // On a refusal json stays empty and error is filled; on success it is the other way round.
      // The checks below rely on error being empty to mean that the file was read.
      json = sheet_dump::TWorkbookDump(c.file).Json();
    } catch (const std::exception& e) {
      error = e.what();
    }
    // The tail was never read, nor /dev/zero's endless bytes.
    EXPECT_LT(PeakKb() - before, 500L * 1024) << "KB";
    // The tail must leave no trace: no error, and a dump equal to that of the short file in each
    // character.
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(json, expected);
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
  // The tool answers each of these with a message, never with an exception out of main.
  for (const Case& c : cases) {
    // The dump itself is thrown away, so what is left in the output is the tool's message. The
    // single quotes keep a path with blanks in one piece, and the brackets tie the redirection to
    // the tool's own command.
    const core::testing::ToolRun run =
        core::testing::RunTool("(" + std::string(THC_SHEET_DUMP) + " '" + c.file + "' >/dev/null)");
    // A refusal must end with status 1. An exception that escaped from main would abort the
    // process and give another status, so this check tells the two apart.
    EXPECT_EQ(run.status, c.error.empty() ? 0 : 1) << c.file << "\n" << run.output;
    if (!c.error.empty()) {
      // rfind with position 0 can match at the start only, so the message has to begin with the
      // tool's name.
      EXPECT_EQ(run.output.rfind("sheet-dump: ", 0), 0u) << run.output;
      EXPECT_NE(run.output.find(c.error), std::string::npos) << run.output;
    }
  }
}

}  // namespace
