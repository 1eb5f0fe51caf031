// The dump is what other tests compare with outside readers: each value it shows must be the one the
// library read, in its own field. Files made by other programs, each with values no neighbour could
// stand in for: a formula result of each type, an array formula's member, a reference to the first
// sheet (the bound of the sheet table), rich text of several runs and of one (a file written by hand,
// fixtures/make_one_run.py), a rule whose type and operator differ, a 3-D chart, a solid fill whose
// pattern colour is not its background, and a font of a theme colour (no colour the file fixes).
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "biff/tests/reader/record_bytes.h"
#include "core/testing/temp_dir.h"
#include "io/stream.h"
#include "io/zip_archive.h"
#include "core/unicode.h"
#include "tools/sheet-dump/sheet_dump.h"

namespace {

TEST(SheetDump, ShowsEachValueInItsOwnField) {
  const struct {
    const char* file;
    const char* line;
  } cases[] = {
      {"biff/tests/reader/lo/cells_formulas.xls",
       R"j({"ref": "B5", "row": 4, "col": 1, "type": "formula", "result_type": "number", "value": 5.9500000000000002, )j"
       R"j("cached": true, "formula": "ROUND(AVERAGE(B2:B4),2)")j"},
      {"biff/tests/reader/lo/cells_formulas.xls",
       R"j({"ref": "A7", "row": 6, "col": 0, "type": "formula", "result_type": "boolean", "value": true, "cached": true)j"},
      {"biff/tests/reader/lo/cells_formulas.xls",
       R"j({"ref": "E5", "row": 4, "col": 4, "type": "formula", "result_type": "error", "value": "#DIV/0!", )j"},
      {"biff/tests/reader/lo/cells_formulas.xls",
       R"j({"ref": "F5", "row": 4, "col": 5, "type": "formula", "result_type": "string", "value": "warm", )j"},
      {"biff/tests/reader/lo/cells_formulas.xls",
       R"j({"ref": "A11", "row": 10, "col": 0, "type": "formula", "result_type": "number", "value": -37.5, "cached": true, )j"
       R"j("array_member": true, "formula": "", )j"},
      {"biff/tests/reader/lo/cells_formulas.xls", R"j("formula": "Readings!B2+'Sheet with space'!B1")j"},
      {"ooxml/spreadsheetml/tests/fixtures/libxlsxwriter.xlsx",
       R"j("value": "dew point high 2 white", "runs": [{"at": 10, "italic": true, "font_color": "FF0000"}, {"at": 14}, )j"
       R"j({"at": 16, "bold": true, "font_color": "FFFFFF"}], "format_id")j"},
      {"tools/sheet-dump/tests/fixtures/one_run.xlsx",
       R"j("value": "plain bold", "runs": [{"at": 6, "bold": true}], "format_id")j"},
      {"biff/tests/rules/rules.xls", R"j({"type": 1, "operator": 5, "priority": 1, "formulas": ["50"])j"},
      {"biff/tests/reader/fixtures/Chart2.xls", R"j("types": ["pie3DChart")j"},
      {"biff/tests/fixtures/FmtTest.xls",
       R"j({"ref": "I15", "row": 14, "col": 8, "type": "blank", "value": null, "format_id": 0, "format": "General", )j"
       R"j("font_color": "000000", "fill_color": "FF0000", "xf": )j"},
      {"ooxml/xlsx/tests/fixtures/values.openpyxl.xlsx",
       R"j({"ref": "A1", "row": 0, "col": 0, "type": "string", "value": "Time", "format_id": 0, "format": "General"},)j"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string json = sheet_dump::TWorkbookDump(std::string(THC_SOURCE_DIR) + "/" + c.file).Json();
    EXPECT_NE(json.find(c.line), std::string::npos) << c.line;
  }
}

// A name of the workbook reached through the sheet table carries its sheet in front; a name local to a
// sheet past the last one (a damaged file) shows that sheet as a lost reference, next to a name local
// to the last sheet, which shows that sheet's name.
TEST(SheetDump, ANameLocalToASheetPastTheLastShowsALostSheet) {
  using biff_testing::B;
  biff_testing::Stream s;
  s.bof8(5);
  s.rec(0x0085, B().u32(0).u8(0).u8(0).sstr("One").d);
  s.rec(0x0085, B().u32(0).u8(0).u8(0).sstr("Two").d);
  s.rec(0x01AE, B().u16(2).u16(0x0401).d);
  s.rec(0x0017, B().u16(1).u16(0).u16(0).u16(0).d);
  const biff_testing::Bytes ref3d = B().u8(0x3A).u16(0).u16(0).u16(0).d;
  for (const auto& [name, sheet] : {std::pair{"Last", 2}, std::pair{"Lost", 3}})
    s.rec(0x0018, B().u16(0)
                      .u8(0)
                      .u8(4)
                      .u16(static_cast<int>(ref3d.size()))
                      .u16(0)
                      .u16(sheet)
                      .u32(0)
                      .u8(0)
                      .str8(name)
                      .raw(ref3d)
                      .d);
  s.eof();
  for (int sheet = 0; sheet < 2; ++sheet) {
    s.bof8(0x10);
    for (int name = 1; name <= 2 && sheet == 0; ++name) {
      const biff_testing::Bytes namex = B().u8(0x39).u16(0).u16(name).u16(0).d;
      s.rec(0x0006,
            B().u16(name - 1).u16(0).u16(15).f64(0).u16(0).u32(0).u16(static_cast<int>(namex.size())).raw(namex).d);
    }
    s.eof();
  }
  const biff_testing::Bytes file = biff_testing::Compound(s.d);
  const std::string json = sheet_dump::TWorkbookDump(core::ByteSpan(file.data(), file.size())).Json();
  EXPECT_NE(json.find(R"j("ref": "A1", )j"), std::string::npos) << json;
  for (const char* formula : {R"j("formula": "Two!Last")j", R"j("formula": "'#REF'!Lost")j"})
    EXPECT_NE(json.find(formula), std::string::npos) << formula << "\n" << json;
}

// An .xlsx package of one sheet, "Readings", whose sheetData holds Rows.
void WritePackage(const std::string& File, const std::string& Rows) {
  auto part = [](const std::string& text) {
    return io::TMemoryStream(std::vector<std::uint8_t>(text.begin(), text.end()));
  };
  const std::string sheet =
      R"x(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)x" +
      Rows + "</sheetData></worksheet>";
  const std::pair<const char16_t*, std::string> parts[] = {
      {u"[Content_Types].xml",
       R"x(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>)x"},
      {u"_rels/.rels",
       R"x(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)x"},
      {u"xl/workbook.xml",
       R"x(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Readings" sheetId="1" r:id="rId1"/></sheets></workbook>)x"},
      {u"xl/_rels/workbook.xml.rels",
       R"x(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)x"},
      {u"xl/worksheets/sheet1.xml", sheet},
  };
  io::TMemoryStream zipped;
  io::TXLSZipArchive zip;
  zip.OpenWrite(zipped);
  for (const auto& [name, text] : parts) {
    io::TMemoryStream data = part(text);
    zip.AddStream(name, data);
  }
  zip.Close();
  zipped.SaveToFile(File);
}

// The picture of a large workbook goes out as it is made, in pieces of whole lines no larger than a
// few hundred kilobytes, never held whole (2.4 million cells made some 400 MB of text): the pieces
// together are the text Json gives.
TEST(SheetDump, ALargeWorkbookIsWrittenOutAsItIsMade) {
  const core::testing::TempDir dir("thc_sheet_dump");
  const std::string file = dir.file("large.xlsx");
  std::string rows;
  for (int row = 1; row <= 25000; ++row) {
    rows += "<row r=\"" + std::to_string(row) + "\">";
    for (const char* col : {"A", "B", "C", "D"})
      rows +=
          std::string("<c r=\"") + col + std::to_string(row) + "\"><v>" + std::to_string(row * 7 % 1013) + "</v></c>";
    rows += "</row>";
  }
  WritePackage(file, rows);
  sheet_dump::TWorkbookDump dump(file);
  std::string joined;
  std::size_t largest = 0;
  dump.WriteJson([&](std::string_view piece) {
    EXPECT_TRUE(piece.ends_with("\n"));
    largest = std::max(largest, piece.size());
    joined += piece;
  });
  EXPECT_GT(joined.size(), 10000000u);
  EXPECT_LE(largest, 512u * 1024);
  EXPECT_TRUE(joined == dump.Json());
  EXPECT_NE(joined.find(R"j({"ref": "D25000", "row": 24999, "col": 3, "type": "number", "value": 764, )j"),
            std::string::npos);
}

// The part Name of the .xlsx package File, as text.
std::string PackagePart(const std::string& File, const std::string& Name) {
  io::TMemoryStream bytes;
  bytes.LoadFromFile(File);
  io::TXLSZipArchive zip;
  zip.OpenRead(bytes);
  for (int i = 0; i < zip.Count(); ++i) {
    std::string name = core::utf16_to_utf8(zip[i]->GetName());
    if (!name.empty() && name[0] == '/') name.erase(0, 1);
    if (name != Name) continue;
    io::TMemoryStream out;
    zip[i]->ExtractToStream(out);
    return std::string(out.Bytes().begin(), out.Bytes().end());
  }
  return {};
}

// A BIFF8 workbook of one sheet "S": five fonts, the sixteen style formats, then CellXFs (cell formats
// 16 and on) and SheetRecords in the sheet.
biff_testing::Bytes LegacyWorkbook(const std::vector<biff_testing::Bytes>& CellXFs,
                                   const std::vector<std::pair<int, biff_testing::Bytes>>& SheetRecords,
                                   const biff_testing::Bytes& Palette = {}) {
  using biff_testing::B;
  biff_testing::Stream s;
  s.bof8(5);
  for (int i = 0; i < 5; ++i)
    s.rec(0x0031, B().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).sstr("Arial").d);
  for (int i = 0; i < 16; ++i)
    s.rec(0x00E0, B().u16(0).u16(0).u16(0xFFF5).u16(0x20).u16(0).u16(0).u16(0).u32(0).u16(0x20C0).d);
  for (const auto& xf : CellXFs) s.rec(0x00E0, xf);
  if (!Palette.empty()) s.rec(0x0092, Palette);
  s.rec(0x0085, B().u32(0).u8(0).u8(0).sstr("S").d);
  s.eof();
  s.bof8(0x10);
  for (const auto& [id, body] : SheetRecords) s.rec(id, body);
  s.eof();
  return biff_testing::Compound(s.d);
}

// The system's window background (index 65, white on a usual screen) and window text (64) of a legacy
// file's solid fill, pattern background and border stay those colours in the .xlsx save: a white fill
// saved as the window text would show black. The file's own palette goes with them.
TEST(SheetDump, SystemColoursOfALegacyFileStayThemselvesInTheXlsxSave) {
  using biff_testing::B;
  // Cell formats: fill (pattern, foreground, background) and left border (style, colour).
  auto xf = [](int Pattern, int Fore, int Back, int Left, int LeftColor) {
    return B()
        .u16(0)
        .u16(0)
        .u16(0x0001)
        .u16(0x20)
        .u16(0)
        .u16(Left)
        .u16(LeftColor | (64 << 7))
        .u32(64u | (64u << 7) | (static_cast<std::uint32_t>(Pattern) << 26))
        .u16(Fore | (Back << 7))
        .d;
  };
  // A palette of the file's own: index 31 a dark blue. LibreOffice takes an indexed colour whose top
  // byte is FF for a transparent one: the save's list writes them as the desktop program does, with 00.
  B palette;
  palette.u16(56);
  for (int i = 0; i < 56; ++i) palette.u32(i == 23 ? 0xAA6203u : 0x00C0C0C0u);
  const biff_testing::Bytes file = LegacyWorkbook({xf(1, 65, 64, 0, 64), xf(18, 22, 65, 0, 64), xf(0, 64, 65, 1, 65)},
                                                  {{0x0203, B().u16(0).u16(0).u16(16).f64(1).d},
                                                   {0x0203, B().u16(1).u16(0).u16(17).f64(2).d},
                                                   {0x0203, B().u16(2).u16(0).u16(18).f64(3).d}},
                                                  palette.d);
  const core::testing::TempDir dir("thc_sheet_dump");
  const std::string saved = dir.file("system.xlsx");
  sheet_dump::TWorkbookDump(core::ByteSpan(file.data(), file.size())).SaveAs(saved);
  // The part without the blanks and line ends the writer puts around a tag's end.
  const std::string styles =
      std::regex_replace(std::regex_replace(PackagePart(saved, "xl/styles.xml"), std::regex(R"(\s+(/?>))"), "$1"),
                         std::regex(R"(>\s+)"), ">");
  for (const char* element :
       {R"x(<patternFill patternType="solid"><fgColor indexed="65"/><bgColor indexed="64"/></patternFill>)x",
        R"x(<patternFill patternType="gray0625"><fgColor indexed="22"/><bgColor indexed="65"/></patternFill>)x",
        R"x(<left style="thin"><color indexed="65"/></left>)x", R"x(<indexedColors><rgbColor rgb="00000000"/>)x",
        R"x(<rgbColor rgb="00C0C0C0"/><rgbColor rgb="000362AA"/><rgbColor rgb="00C0C0C0"/>)x"})
    EXPECT_NE(styles.find(element), std::string::npos) << element << "\n" << styles;
}

// Two column records for one column: the .xlsx save holds one col element a column, the later record's
// width taken (as other readers take it), and the read says so. The earlier record keeps the columns
// the later one leaves it, before it, after it, or both.
TEST(SheetDump, TheLaterOfTwoColumnRecordsForAColumnIsItsOnly) {
  using biff_testing::B;
  struct Col {
    int first, last, width;  // zero-based columns; 1/256 of a character
  };
  const struct {
    const char* what;
    std::vector<Col> records;
    const char* cols;  // min-max:width of each col element of the save
    const char* warned;
  } cases[] = {
      {"the same column twice", {{1, 1, 4023}, {1, 1, 2743}}, "2-2:10.71484375", "column B a width twice"},
      {"the middle of a run",
       {{1, 3, 2743}, {2, 2, 4023}},
       "2-2:10.71484375 3-3:15.71484375 4-4:10.71484375",
       "column C a width twice"},
      {"the start of a run", {{1, 3, 2743}, {0, 1, 4023}}, "1-2:15.71484375 3-4:10.71484375", "column B a width twice"},
      {"the end of a run", {{1, 3, 2743}, {3, 5, 4023}}, "2-3:10.71484375 4-6:15.71484375", "column D a width twice"},
      {"a whole run and more",
       {{2, 3, 2743}, {0, 0, 1000}, {1, 4, 4023}},
       "1-1:3.90625 2-5:15.71484375",
       "columns C:D a width twice"},
  };
  const core::testing::TempDir dir("thc_sheet_dump");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<int, biff_testing::Bytes>> records;
    for (const Col& r : c.records)
      records.push_back({0x007D, B().u16(r.first).u16(r.last).u16(r.width).u16(15).u16(0x0002).u16(0).d});
    records.push_back({0x0203, B().u16(0).u16(0).u16(15).f64(1).d});
    const biff_testing::Bytes file = LegacyWorkbook({}, records);
    sheet_dump::TWorkbookDump dump(core::ByteSpan(file.data(), file.size()));
    const std::string saved = dir.file("columns.xlsx");
    dump.SaveAs(saved);
    const std::string sheet = PackagePart(saved, "xl/worksheets/sheet1.xml");
    std::string cols;
    const std::regex col(R"x(<col min="(\d+)" max="(\d+)" width="([0-9.]+)")x");
    for (auto m = std::sregex_iterator(sheet.begin(), sheet.end(), col); m != std::sregex_iterator(); ++m)
      cols += (cols.empty() ? "" : " ") + (*m)[1].str() + "-" + (*m)[2].str() + ":" + (*m)[3].str();
    EXPECT_EQ(cols, c.cols) << sheet;
    const auto& warnings = dump.Warnings();
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const std::u16string& w) {
      return core::utf16_to_utf8(w).find(c.warned) != std::string::npos;
    })) << c.warned;
  }
}

// The later functions' prefixes in a formula read from .xlsx are shown as the desktop spreadsheet
// program shows the formula, without them; a text or a sheet name holding one keeps it.
TEST(SheetDump, FormulasShowLaterFunctionsWithoutTheirPrefix) {
  const core::testing::TempDir dir("thc_sheet_dump");
  const std::string file = dir.file("later.xlsx");
  WritePackage(
      file,
      R"x(<row r="1"><c r="A1"><f>_xlfn.STDEV.S(B1:B3)+_XLFN.VAR.P(B1:B3)</f><v>1</v></c>)x"
      R"x(<c r="A2" t="str"><f>_xlfn._xlws.SORT(B1:B3)&amp;"_xlfn.x"&amp;'_xlfn.s'!A1&amp;my_xlfn.x</f><v>a</v></c></row>)x");
  const std::string json = sheet_dump::TWorkbookDump(file).Json();
  EXPECT_NE(json.find(R"j("formula": "STDEV.S(B1:B3)+VAR.P(B1:B3)")j"), std::string::npos) << json;
  EXPECT_NE(json.find(R"j("formula": "SORT(B1:B3)&\"_xlfn.x\"&'_xlfn.s'!A1&my_xlfn.x")j"), std::string::npos) << json;
}

}  // namespace
