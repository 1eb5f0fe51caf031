// Records that other producers write and the reader must not take for something else: formulas of
// macro sheets that call macro commands, the cells of an embedded chart's data sheet. Workbooks
// are built record by record, read through the component as a program meets them and saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "biff/document/biff5_document.h"
#include "biff/reader/xls_reader.h"
#include "biff/tests/reader/record_bytes.h"
#include "core/byte_io.h"
#include "core/testing/require_tool.h"
#include "core/testing/tool_run.h"
#include "core/testing/temp_dir.h"
#include "core/unicode.h"
#include "io/stream.h"
#include "io/zip_archive.h"
#include "platform/storage/compound_file.h"
#include "tools/sheet-dump/sheet_dump.h"
#include "workbook/cell_store.h"
#include "workbook/error_manager.h"
#include "workbook/manager.h"
#include "workbook/workbook_data.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using biff_testing::B;
using biff_testing::Compound;
using biff_testing::Stream;

// BIFF8 globals with one sheet named Data (a worksheet, or a macro sheet with SheetType 1): fonts of
// character set Charset, cell XF 16 of format General and XF 17 of format Format.
Stream Globals8(int Charset = 0, int Format = 0, int SheetType = 0) {
  Stream s;
  s.rec(0x0809, B().u16(0x0600).u16(5).u16(0).u16(0x07CC).u32(0).u32(6).d);
  s.rec(0x0042, B().u16(1200).d);
  for (int i = 0; i < 5; ++i)
    s.rec(0x0031,
          B().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(Charset).u8(0).u8(5).u8(0).str8("Arial").d);
  for (int i = 0; i < 18; ++i)
    s.rec(0x00E0, B().u16(0)
                      .u16(i == 17 ? Format : 0)
                      .u16(i < 16 ? 0xFFF5 : 0x0001)
                      .u16(0x20)
                      .u16(0)
                      .u16(0)
                      .u16(0)
                      .u32(0)
                      .u16(0x20C0)
                      .d);
  s.rec(0x0085, B().u32(0).u8(0).u8(SheetType).u8(4).u8(0).str8("Data").d);
  return s.eof();
}

// A FORMULA record of cell (Col, Row) with a cached number.
Bytes Formula(int Col, int Row, double Cached, std::uint16_t Options, const Bytes& Tokens) {
  return B()
      .u16(Row)
      .u16(Col)
      .u16(16)
      .f64(Cached)
      .u16(Options)
      .u32(0)
      .u16(static_cast<int>(Tokens.size()))
      .raw(Tokens)
      .d;
}

// The line of the dump that shows cell Ref, or "" when there is none.
std::string CellLine(const std::string& Json, const std::string& Ref) {
  const std::size_t at = Json.find("{\"ref\": \"" + Ref + "\"");
  if (at == std::string::npos) return "";
  return Json.substr(at, Json.find('\n', at) - at);
}

// What a component read of the file shows and whether both saves of it are written and read back.
struct Seen {
  std::string json;
  std::vector<std::string> warnings;  // of the read, then of the saves
  std::string xlsSaved, xlsxSaved;    // the dump of each save read back, or the save's error
  Bytes xlsFile;                      // the .xls save
};

// The BOF types of the workbook stream of an .xls file, in order.
std::vector<int> BofTypes(const Bytes& File) {
  std::vector<int> types;
  const platform::storage::CompoundFile cf = platform::storage::CompoundFile::parse(File);
  const platform::storage::Stream* s = cf.root().open_stream(u"Workbook");
  if (!s) return types;
  for (std::size_t p = 0; p + 4 <= s->data.size();) {
    const int id = s->data[p] | s->data[p + 1] << 8, len = s->data[p + 2] | s->data[p + 3] << 8;
    if (id == 0x0809 && len >= 4 && p + 8 <= s->data.size()) types.push_back(s->data[p + 6] | s->data[p + 7] << 8);
    p += 4 + static_cast<std::size_t>(len);
  }
  return types;
}

// Raw: File is a worksheet stream of its own (no compound file), read from a file as such files are.
Seen ReadAndSave(const Bytes& File, bool Raw = false) {
  Seen seen;
  core::testing::TempDir dir("thc_foreign");
  std::unique_ptr<sheet_dump::TWorkbookDump> read;
  if (Raw) {
    const std::string path = dir.file("read.xls");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(File.data()), static_cast<std::streamsize>(File.size()));
    read = std::make_unique<sheet_dump::TWorkbookDump>(path);
  } else {
    read = std::make_unique<sheet_dump::TWorkbookDump>(core::ByteSpan(File.data(), File.size()));
  }
  sheet_dump::TWorkbookDump& dump = *read;
  seen.json = dump.Json();
  for (const auto& w : dump.Warnings()) seen.warnings.push_back(core::utf16_to_utf8(w));
  for (const char* ext : {"xls", "xlsx"}) {
    std::string& out = std::string(ext) == "xls" ? seen.xlsSaved : seen.xlsxSaved;
    try {
      const std::string path = dir.file(std::string("saved.") + ext);
      dump.SaveAs(path);
      out = sheet_dump::TWorkbookDump(path).Json();
      if (std::string(ext) == "xls") {
        std::ifstream in(path, std::ios::binary);
        seen.xlsFile.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    } catch (const std::exception& e) {
      out = std::string("save failed: ") + e.what();
    }
  }
  // The saves' own warnings after the read's.
  for (std::size_t i = seen.warnings.size(); i < dump.Warnings().size(); ++i)
    seen.warnings.push_back(core::utf16_to_utf8(dump.Warnings()[i]));
  return seen;
}

bool AnyWarningHas(const Seen& S, const std::vector<std::string>& Words) {
  for (const auto& w : S.warnings) {
    bool all = true;
    for (const auto& word : Words) all = all && w.find(word) != std::string::npos;
    if (all) return true;
  }
  return false;
}

// Bit 15 of a variable-argument function's id marks a macro command, numbered in the command table.
// Read as the function of the same number (command 4 as SUM), the formula would be another one, with
// nothing said: such a cell keeps its value, with a warning naming it, and both saves are written.
TEST(ForeignRecords, AFormulaCallingAMacroCommandKeepsItsValueWithAWarning) {
  const Bytes sumOfOne = {0x1E, 0x01, 0x00, 0x42, 0x01, 0x04, 0x00};      // SUM(1)
  const Bytes commandOfOne = {0x1E, 0x01, 0x00, 0x42, 0x01, 0x04, 0x80};  // command 4 with argument 1
  const Bytes commandInSum = {0x1E, 0x02, 0x00, 0x42, 0x00, 0x2B, 0x80,   // SUM(2, command 43())
                              0x42, 0x02, 0x04, 0x00};
  const Bytes sharedMaster = {0x01, 0x00, 0x00, 0x00, 0x00};  // ptgExp to A1
  const struct {
    const char* what;
    Bytes tokens;
    bool shared;          // the tokens sit in a SHRFMLA record behind a ptgExp
    const char* formula;  // "" for none
    int command;          // -1 for none
  } cases[] = {
      {"an ordinary function", sumOfOne, false, "SUM(1)", -1},
      {"a command with the number of SUM", commandOfOne, false, "", 4},
      {"a command as an argument", commandInSum, false, "", 43},
      {"a shared formula calling a command", commandOfOne, true, "", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s = Globals8();
    s.rec(0x0809, B().u16(0x0600).u16(0x10).u16(0).u16(0x07CC).u32(0).u32(6).d);
    if (c.shared) {
      s.rec(0x0006, Formula(0, 0, 7, 0x0008, sharedMaster));
      s.rec(0x04BC, B().u16(0).u16(0).u8(0).u8(0).u8(0).u8(1).u16(static_cast<int>(c.tokens.size())).raw(c.tokens).d);
    } else {
      s.rec(0x0006, Formula(0, 0, 7, 0, c.tokens));
    }
    s.eof();
    const Seen seen = ReadAndSave(Compound(s.d, u"Workbook"));
    const std::string a1 = CellLine(seen.json, "A1");
    EXPECT_NE(a1.find("\"value\": 7"), std::string::npos) << a1;
    if (*c.formula) {
      EXPECT_NE(a1.find(std::string("\"formula\": \"") + c.formula + "\""), std::string::npos) << a1;
      EXPECT_FALSE(AnyWarningHas(seen, {"macro command"}));
    } else {
      EXPECT_EQ(a1.find("\"formula\""), std::string::npos) << a1;
      EXPECT_TRUE(AnyWarningHas(seen, {"A1", "\"Data\"", "macro command " + std::to_string(c.command) + " "}))
          << (seen.warnings.empty() ? std::string("no warning") : seen.warnings.front());
    }
    for (const std::string* saved : {&seen.xlsSaved, &seen.xlsxSaved})
      EXPECT_NE(CellLine(*saved, "A1").find("\"value\": 7"), std::string::npos) << saved->substr(0, 300);
  }
}

// HYPERLINK(url, text) as a Java writer gives it: two strings, then the fixed-argument token of
// function 359, which takes one or two. Read as its least count, the formula lost its URL in the
// .xlsx save. Tokens that leave an operand over are damage: that cell keeps its value in the .xlsx
// save, with a warning naming it.
TEST(ForeignRecords, AFixedHyperlinkTokenKeepsBothArgumentsAndLeftOverOperandsAreNamed) {
  const Bytes link = {0x17, 0x03, 0x00, 'u', 'r', 'l', 0x17, 0x04, 0x00, 't', 'e', 'x', 't', 0x41, 0x67, 0x01};
  const Bytes leftOver = {0x1E, 0x01, 0x00, 0x1E, 0x02, 0x00};  // 1, 2 and no operator
  Stream s = Globals8();
  s.rec(0x0809, B().u16(0x0600).u16(0x10).u16(0).u16(0x07CC).u32(0).u32(6).d);
  s.rec(0x0006, Formula(0, 0, 7, 0, link));
  s.rec(0x0006, Formula(0, 1, 8, 0, leftOver));
  s.eof();
  const Seen seen = ReadAndSave(Compound(s.d, u"Workbook"));
  for (const std::string* json : {&seen.json, &seen.xlsSaved, &seen.xlsxSaved}) {
    const std::string a1 = CellLine(*json, "A1");
    EXPECT_NE(a1.find("\"formula\": \"HYPERLINK(\\\"url\\\",\\\"text\\\")\""), std::string::npos) << a1;
    EXPECT_NE(CellLine(*json, "A2").find("\"value\": 8"), std::string::npos) << json->substr(0, 300);
  }
  EXPECT_EQ(CellLine(seen.xlsxSaved, "A2").find("\"formula\""), std::string::npos) << CellLine(seen.xlsxSaved, "A2");
  EXPECT_TRUE(AnyWarningHas(seen, {"cell A2", "\"Data\"", "does not decode", "leave 2 operands"}))
      << (seen.warnings.empty() ? std::string("no warning") : seen.warnings.front());
}

// The workbook stream of an .xls file's compound file, and the offset of each of its records.
Bytes WorkbookStream(const std::string& Path, std::vector<std::size_t>& At) {
  std::ifstream in(Path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const platform::storage::CompoundFile cf = platform::storage::CompoundFile::parse(file);
  const platform::storage::Stream* s = cf.root().open_stream(u"Workbook");
  if (!s) return {};
  for (std::size_t p = 0; p + 4 <= s->data.size(); p += 4 + (s->data[p + 2] | s->data[p + 3] << 8)) At.push_back(p);
  return s->data;
}

// A sheet whose embedded chart lost its end record (the sheet's own then ends the chart), or whose
// stream is cut inside the chart, reads with a warning and keeps its cells: both saves keep them too,
// and the .xls save still ends the sheet after them.
TEST(ForeignRecords, ASheetCutInsideItsChartKeepsItsCellsThroughBothSaves) {
  std::vector<std::size_t> at;
  const Bytes whole = WorkbookStream(std::string(THC_DRAWING_FIXTURES) + "/lo_notes_chart.xls", at);
  ASSERT_FALSE(whole.empty());
  // The second sheet: five numbers in B1:B5 (or so), a drawing, the chart's BOF, its records, its EOF.
  std::size_t chartBof = 0, chartEof = 0;
  int sheets = 0;
  for (std::size_t i = 0; i < at.size(); ++i) {
    const std::uint16_t id = whole[at[i]] | whole[at[i] + 1] << 8;
    const std::uint16_t type = id == 0x0809 ? whole[at[i] + 6] | whole[at[i] + 7] << 8 : 0;
    if (id == 0x0809 && type == 0x0010) ++sheets;
    if (id == 0x0809 && type == 0x0020 && sheets == 2 && !chartBof) chartBof = i;
    if (chartBof && !chartEof && i > chartBof && id == 0x000A) chartEof = i;
  }
  ASSERT_TRUE(chartBof && chartEof);
  const struct {
    const char* what;
    Bytes stream;
  } cases[] = {
      {"the chart's EOF lost",
       [&] {
         Bytes b(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(at[chartEof]));
         b.insert(b.end(), whole.begin() + static_cast<std::ptrdiff_t>(at[chartEof] + 4), whole.end());
         return b;
       }()},
      {"the stream cut inside the chart",
       Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(at[(chartBof + chartEof) / 2]))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Seen seen = ReadAndSave(Compound(c.stream, u"Workbook"));
    EXPECT_FALSE(seen.warnings.empty());
    // The cells of the second sheet as read, each of them in both saves.
    const auto secondSheet = [](const std::string& Json) {
      const std::size_t name = Json.find("\"name\": ", Json.find("\"name\": ") + 1);
      return name == std::string::npos ? std::string() : Json.substr(name);
    };
    const auto cellLine = [](const std::string& Sheet, const std::string& Ref) {
      const std::size_t p = Sheet.find("{\"ref\": \"" + Ref + "\", \"row\"");
      return p == std::string::npos ? std::string() : Sheet.substr(p, Sheet.find('\n', p) - p);
    };
    const std::string read = secondSheet(seen.json);
    int cells = 0;
    for (std::size_t p = read.find("\", \"row\""); p != std::string::npos; p = read.find("\", \"row\"", p + 1)) {
      const std::size_t open = read.rfind("{\"ref\": \"", p);
      const std::string ref = read.substr(open + 9, p - open - 9);
      const std::string line = cellLine(read, ref);
      const std::size_t value = line.find("\"value\": ");
      ASSERT_NE(value, std::string::npos) << line;
      const std::string shown = line.substr(value, line.find(',', value) - value);
      for (const std::string* saved : {&seen.xlsSaved, &seen.xlsxSaved})
        EXPECT_NE(cellLine(secondSheet(*saved), ref).find(shown), std::string::npos)
            << ref << " " << shown << " in the " << (saved == &seen.xlsSaved ? ".xls" : ".xlsx") << " save";
      ++cells;
    }
    EXPECT_GE(cells, 5);
    // Each substream of the .xls save ends: other readers take a sheet's records up to its own EOF.
    const platform::storage::CompoundFile saved = platform::storage::CompoundFile::parse(seen.xlsFile);
    const platform::storage::Stream* w = saved.root().open_stream(u"Workbook");
    ASSERT_NE(w, nullptr);
    int depth = 0, substreams = 0;
    for (std::size_t p = 0; p + 4 <= w->data.size(); p += 4 + (w->data[p + 2] | w->data[p + 3] << 8)) {
      const int id = w->data[p] | w->data[p + 1] << 8;
      if (id == 0x0809) ++depth, ++substreams;
      if (id == 0x000A) --depth;
      EXPECT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0) << "of " << substreams << " substreams";
  }
}

// The compound file of Workbook whose workbook stream's sector chain runs back to its first sector
// after sector Loop of the chain: readers meet the stream's first Loop + 1 sectors, then a loop.
Bytes CompoundLoopingAt(const Bytes& Workbook, int Loop) {
  Bytes f = Compound(Workbook, u"Workbook");
  const auto u32 = [&](std::size_t At) { return core::load_le32(&f[At]); };
  const std::size_t sector = std::size_t{1} << core::load_le16(&f[30]);
  const auto at = [&](std::uint32_t Sector) { return (Sector + 1) * sector; };
  const auto fat = [&](std::uint32_t Sector) {
    return at(u32(76 + 4 * (Sector / (sector / 4)))) + 4 * (Sector % (sector / 4));
  };
  // The directory's entries: the one named Workbook gives the stream's first sector.
  std::uint32_t first = 0xFFFFFFFF;
  for (std::uint32_t d = u32(48); d < 0xFFFFFFFA && first == 0xFFFFFFFF; d = u32(fat(d)))
    for (std::size_t e = at(d); e < at(d) + sector; e += 128)
      if (f[e] == 'W' && f[e + 2] == 'o' && f[e + 4] == 'r' && f[e + 6] == 'k') first = u32(e + 116);
  std::uint32_t s = first;
  for (int i = 0; i < Loop; ++i) s = u32(fat(s));
  core::store_le32(&f[fat(s)], first);
  return f;
}

// A sheet cut after its drawing (the stream ends inside its embedded chart, or right after the chart's
// BOF; or the compound file's chain for the stream loops inside the sheet) reads with a warning and
// keeps its cells: the .xls save writes each of them, the sheets the globals list after it as empty
// sheets, every substream ended by its own EOF, and python3-xlrd opens it with those cells.
TEST(ForeignRecords, ASheetCutAfterItsDrawingIsSavedWithItsCells) {
  REQUIRE_PYTHON_MODULES("xlrd");
  std::vector<std::size_t> at;
  const Bytes whole = WorkbookStream(std::string(THC_XLSX_FIXTURES) + "/parts.libreoffice.xls", at);
  ASSERT_FALSE(whole.empty());
  // The first of its three sheets: 26 cells, a drawing, a chart's substream, more drawing.
  std::size_t chartBof = 0, chartEof = 0;
  for (std::size_t i = 0; i < at.size(); ++i) {
    const std::uint16_t id = whole[at[i]] | whole[at[i] + 1] << 8;
    const std::uint16_t type = id == 0x0809 ? whole[at[i] + 6] | whole[at[i] + 7] << 8 : 0;
    if (id == 0x0809 && type == 0x0020 && !chartBof) chartBof = i;
    if (chartBof && !chartEof && i > chartBof && id == 0x000A) chartEof = i;
  }
  ASSERT_TRUE(chartBof && chartEof);
  const auto cut = [&](std::size_t Record) {
    return Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(at[Record]));
  };
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"the stream cut right after the chart's BOF", Compound(cut(chartBof + 1), u"Workbook")},
      {"the stream cut inside the chart", Compound(cut((chartBof + chartEof) / 2), u"Workbook")},
      {"the chain looping inside the sheet's cells", CompoundLoopingAt(whole, 5)},
      {"the chain looping inside the chart", CompoundLoopingAt(whole, static_cast<int>((at[chartBof] + 20) / 512))},
  };
  // The stream's sectors of 512 bytes: the first cases cut at 3072 (in the cells), the last inside the chart.
  ASSERT_LT(at[0] + 3072, at[chartBof]);
  ASSERT_LT(((at[chartBof] + 20) / 512 + 1) * 512, at[chartEof]);
  const core::testing::TempDir dir("thc_foreign_cut");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Seen seen = ReadAndSave(c.file);
    EXPECT_TRUE(AnyWarningHas(seen, {"ends inside sheet"})) << (seen.warnings.empty() ? "" : seen.warnings.front());
    // The first sheet's cells as read (up to the second sheet's name), each with its value in the save.
    const std::string read = seen.json.substr(0, seen.json.find("\"name\": ", seen.json.find("\"name\": ") + 1));
    int cells = 0;
    for (std::size_t p = read.find("{\"ref\": \""); p != std::string::npos; p = read.find("{\"ref\": \"", p + 1)) {
      const std::string line = read.substr(p, read.find('\n', p) - p);
      const std::size_t value = line.find("\"value\": ");
      if (value == std::string::npos) continue;  // a link or a note
      const std::string ref = line.substr(9, line.find('"', 9) - 9);
      const std::string shown = line.substr(value, line.find(',', value) - value);
      EXPECT_NE(CellLine(seen.xlsSaved, ref).find(shown), std::string::npos) << ref << " " << shown;
      ++cells;
    }
    EXPECT_GE(cells, 5);
    // Three sheets, each a substream of its own ended by its EOF; the chart's EOF ends the chart alone.
    const platform::storage::CompoundFile saved = platform::storage::CompoundFile::parse(seen.xlsFile);
    const platform::storage::Stream* w = saved.root().open_stream(u"Workbook");
    ASSERT_NE(w, nullptr);
    int depth = 0, sheets = 0;
    for (std::size_t p = 0; p + 4 <= w->data.size(); p += 4 + (w->data[p + 2] | w->data[p + 3] << 8)) {
      const int id = w->data[p] | w->data[p + 1] << 8;
      if (id == 0x0809 && depth == 0 && (w->data[p + 6] | w->data[p + 7] << 8) == 0x0010) ++sheets;
      if (id == 0x0809) ++depth;
      if (id == 0x000A) --depth;
      ASSERT_GE(depth, 0) << "at " << p;
    }
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(sheets, 3);
    const std::string path = dir.file("saved.xls");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(seen.xlsFile.data()), static_cast<std::streamsize>(seen.xlsFile.size()));
    const core::testing::ToolRun xlrd = core::testing::RunTool(
        "/usr/bin/python3 -c 'import sys, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
        "s = b.sheet_by_index(0)\n"
        "print(b.nsheets, sum(1 for r in range(s.nrows) for c in range(s.ncols) if s.cell_type(r, c) not in (0, 6)))' " +
        core::testing::Quoted(path));
    EXPECT_EQ(xlrd.output, "3 " + std::to_string(cells) + "\n") << xlrd.output;
  }
}

// A macro sheet's formulas call functions that only macro sheets know, with argument counts neither
// the library's function table nor the published ones give a fixed-argument token (GET.CELL, which takes
// one or two, in GOTO(GET.CELL("R[1]C[0]",LAST.ERROR()))): such a formula,
// which no save could write, keeps its value with a warning naming its cell, and both saves are written,
// the .xls one with the sheet as a worksheet throughout.
TEST(ForeignRecords, AMacroSheetFormulaThatDoesNotReadKeepsItsValue) {
  Stream s = Globals8(0, 0, 1);
  s.rec(0x0809, B().u16(0x0600).u16(0x40).u16(0).u16(0x07CC).u32(0).u32(6).d);
  const std::string ref = "R[1]C[0]";
  s.rec(0x0006,
        Formula(0, 0, 7, 0,
                B().u8(0x17).u8(8).u8(0).str8(ref).raw({0x21, 0xEE, 0x00, 0x21, 0xB9, 0x00, 0x41, 0x35, 0x00}).d));
  s.rec(0x0006, Formula(0, 1, 3, 0, {0x1E, 0x01, 0x00, 0x1E, 0x02, 0x00, 0x03}));  // 1+2 reads
  s.eof();
  const Seen seen = ReadAndSave(Compound(s.d, u"Workbook"));
  const std::string a1 = CellLine(seen.json, "A1");
  EXPECT_NE(a1.find("\"value\": 7"), std::string::npos) << a1;
  EXPECT_EQ(a1.find("\"formula\""), std::string::npos) << a1;
  EXPECT_NE(CellLine(seen.json, "A2").find("\"formula\": \"1+2\""), std::string::npos) << CellLine(seen.json, "A2");
  EXPECT_TRUE(AnyWarningHas(seen, {"A1", "\"Data\"", "does not read"}))
      << (seen.warnings.empty() ? std::string("no warning") : seen.warnings.back());
  // The sheet is saved as the worksheet its BOUNDSHEET now calls it, BOF included.
  EXPECT_EQ(BofTypes(seen.xlsFile), (std::vector<int>{0x0005, 0x0010}));
  for (const std::string* saved : {&seen.xlsSaved, &seen.xlsxSaved})
    EXPECT_NE(CellLine(*saved, "A1").find("\"value\": 7"), std::string::npos) << saved->substr(0, 300);
}

// A chart's sub-stream inside a worksheet (as some producers embed a chart) is kept with the sheet's
// records and written back whole, its BOF and EOF included, around the sheet's own cells.
TEST(ForeignRecords, AChartSubstreamInsideAWorksheetIsWrittenBackWhole) {
  Stream s = Globals8();
  s.rec(0x0809, B().u16(0x0600).u16(0x10).u16(0).u16(0x07CC).u32(0).u32(6).d);
  s.rec(0x0203, B().u16(0).u16(0).u16(0).f64(2.5).d);  // A1 2.5
  s.rec(0x0809, B().u16(0x0600).u16(0x20).u16(0).u16(0x07CC).u32(0).u32(6).d);
  s.rec(0x1001, B().u16(0).d);  // UNITS
  s.eof();
  s.rec(0x0203, B().u16(1).u16(0).u16(0).f64(3.5).d);  // A2 3.5
  s.eof();
  const Seen seen = ReadAndSave(Compound(s.d, u"Workbook"));
  EXPECT_EQ(BofTypes(seen.xlsFile), (std::vector<int>{0x0005, 0x0010, 0x0020}));
  for (const std::string* saved : {&seen.json, &seen.xlsSaved}) {
    EXPECT_NE(CellLine(*saved, "A1").find("\"value\": 2.5"), std::string::npos) << saved->substr(0, 600);
    EXPECT_NE(CellLine(*saved, "A2").find("\"value\": 3.5"), std::string::npos) << saved->substr(0, 600);
  }
}

// The workbook of an embedded chart object: globals that list one chart, and the chart's sub-stream
// (BOF type 0x8000) with its data sheet's cells in BIFF2 form among the chart records: B1 "Dawn",
// A2 "Percent", B2 0.5, C1 TRUE, D1 FALSE, C2 #DIV/0!, D2 #NULL! (the error of code 0, which a
// boolean FALSE taken for an error becomes), E2 the integer 1234 and E1 blank. After: bytes after the
// sub-stream's EOF.
Bytes ChartObjectBook(const Bytes& After = {}) {
  Stream s;
  s.rec(0x0809, B().u16(0x0580).u16(5).u16(0x0C8C).u16(0x07CA).d);
  s.rec(0x0031, B().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(5).str8("Arial").d);
  s.rec(0x0085, B().u32(0).u8(0).u8(2).u8(0).d);
  s.eof();
  s.rec(0x0809, B().u16(0x0580).u16(0x8000).u16(0x0C8C).u16(0x07CA).d);
  s.rec(0x1002, B().u32(0).u32(0).u32(0x00F836AD).u32(0x00F9FFE7).d);  // CHART
  s.rec(0x1033, {});                                                   // BEGIN
  s.rec(0x0004, B().u16(0).u16(1).u8(0).u8(0).u8(0).u8(4).str8("Dawn").d);
  s.rec(0x0004, B().u16(1).u16(0).u8(0).u8(0).u8(0).u8(7).str8("Percent").d);
  s.rec(0x0003, B().u16(1).u16(1).u8(0).u8(0).u8(0).f64(0.5).d);
  s.rec(0x0005, B().u16(0).u16(2).u8(0).u8(0).u8(0).u8(1).u8(0).d);     // BOOLERR: TRUE
  s.rec(0x0005, B().u16(0).u16(3).u8(0).u8(0).u8(0).u8(0).u8(0).d);     // FALSE
  s.rec(0x0005, B().u16(1).u16(2).u8(0).u8(0).u8(0).u8(0x07).u8(1).d);  // #DIV/0!
  s.rec(0x0005, B().u16(1).u16(3).u8(0).u8(0).u8(0).u8(0x00).u8(1).d);  // #NULL!
  s.rec(0x0002, B().u16(1).u16(4).u8(0).u8(0).u8(0).u16(1234).d);       // INTEGER
  s.rec(0x0001, B().u16(0).u16(4).u8(0).u8(0).u8(0).d);                 // BLANK
  s.rec(0x1034, {});                                                    // END
  s.eof();
  s.d.insert(s.d.end(), After.begin(), After.end());
  return Compound(s.d, u"Book");
}

// Its cells are read into a worksheet, the chart is left out with a warning naming it, and both
// saves keep the cells.
TEST(ForeignRecords, AChartsDataSheetIsReadAsAWorksheet) {
  const Seen seen = ReadAndSave(ChartObjectBook());
  const struct {
    const char* ref;
    const char* value;  // the type and value of the dump's cell line
  } cells[] = {
      {"B1", "\"type\": \"string\", \"value\": \"Dawn\""},  {"A2", "\"type\": \"string\", \"value\": \"Percent\""},
      {"B2", "\"type\": \"number\", \"value\": 0.5"},       {"C1", "\"type\": \"boolean\", \"value\": true"},
      {"D1", "\"type\": \"boolean\", \"value\": false"},    {"C2", "\"type\": \"error\", \"value\": \"#DIV/0!\""},
      {"D2", "\"type\": \"error\", \"value\": \"#NULL!\""}, {"E2", "\"type\": \"number\", \"value\": 1234"},
      {"E1", "\"type\": \"blank\", \"value\": null"},
  };
  for (const auto& c : cells) {
    SCOPED_TRACE(c.ref);
    EXPECT_NE(CellLine(seen.json, c.ref).find(c.value), std::string::npos) << seen.json.substr(0, 900);
    for (const std::string* saved : {&seen.xlsSaved, &seen.xlsxSaved})
      EXPECT_NE(CellLine(*saved, c.ref).find(c.value), std::string::npos) << saved->substr(0, 900);
  }
  EXPECT_TRUE(AnyWarningHas(seen, {"\"Sheet1\"", "data sheet of a chart", "chart is left out"}))
      << (seen.warnings.empty() ? std::string("no warning") : seen.warnings.front());
}

// The data sheet as the workbook's last sheet ends the read, as the last EOF of any sheet does: what
// follows it (here the records of a worksheet no BOUNDSHEET lists) is not read.
TEST(ForeignRecords, AChartsDataSheetAsTheLastSheetEndsTheRead) {
  Stream after;
  after.rec(0x0809, B().u16(0x0580).u16(0x10).u16(0x0C8C).u16(0x07CA).d);
  after.rec(0x0203, B().u16(0).u16(0).u16(0).f64(9).d);
  after.eof();
  const Seen seen = ReadAndSave(ChartObjectBook(after.d));
  EXPECT_EQ(seen.warnings,
            (std::vector<std::string>{"W2002: The workbook: sheet 1 has no name: it is read as \"Sheet1\"",
                                      "W2002: The workbook: sheet \"Sheet1\" is the data sheet of a chart (the "
                                      "workbook of an embedded chart object): its cells are read into a worksheet; "
                                      "the chart is left out"}));
  EXPECT_NE(CellLine(seen.json, "B1").find("\"value\": \"Dawn\""), std::string::npos) << seen.json.substr(0, 900);
  EXPECT_EQ(CellLine(seen.json, "A1"), "");
}

// A workbook read without an error manager (the reader's warnings then go nowhere) still gets the
// data sheet's cells. The sheet, without margin records, prints with the format's margins.
TEST(ForeignRecords, AChartsDataSheetIsReadWithoutAnErrorManager) {
  const Bytes file = ChartObjectBook();
  workbook::TXc12DataClassFactory factory;
  workbook::TXc12Manager manager(&factory, nullptr);
  manager.CreateParts();
  biff::TBIFF5 doc(&manager);
  biff::ReadXLSStream(doc, core::ByteSpan(file.data(), file.size()));
  ASSERT_EQ(manager.Worksheets->Count(), 1);
  workbook::TXLSCellMMU& cells = *manager.Worksheets->GetItem(0)->Cells;
  workbook::TMMUCellRef ref;
  std::u16string text;
  ASSERT_TRUE(cells.FindCell(1, 0, ref));
  cells.GetString(ref, text);
  EXPECT_EQ(text, u"Dawn");
  ASSERT_TRUE(cells.FindCell(1, 1, ref));
  EXPECT_DOUBLE_EQ(cells.GetFloat(ref), 0.5);
  const workbook::TXc12PageMargins& m = manager.Worksheets->GetItem(0)->PageMargins;
  EXPECT_TRUE(m.Given);
  EXPECT_DOUBLE_EQ(m.left, 0.75);
  EXPECT_DOUBLE_EQ(m.right, 0.75);
  EXPECT_DOUBLE_EQ(m.top, 1);
  EXPECT_DOUBLE_EQ(m.bottom, 1);
  EXPECT_DOUBLE_EQ(m.header, 0.5);
  EXPECT_DOUBLE_EQ(m.footer, 0.5);
}

// A chart's data sheet whose tab has a worksheet's name takes the first "Sheet" number no sheet has:
// here "Sheet1", though the unnamed second worksheet was given "Sheet2", the name the chart's tab
// repeats.
TEST(ForeignRecords, AChartsDataSheetOfATakenNameGetsTheFirstFreeSheetName) {
  Stream s;
  s.rec(0x0809, B().u16(0x0580).u16(5).u16(0x0C8C).u16(0x07CA).d);
  s.rec(0x0031, B().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(5).str8("Arial").d);
  s.rec(0x0085, B().u32(0).u8(0).u8(0).u8(4).str8("Data").d);
  s.rec(0x0085, B().u32(0).u8(0).u8(0).u8(0).d);
  s.rec(0x0085, B().u32(0).u8(0).u8(2).u8(6).str8("Sheet2").d);
  s.eof();
  for (int i = 0; i < 2; ++i) {
    s.rec(0x0809, B().u16(0x0580).u16(0x10).u16(0x0C8C).u16(0x07CA).d);
    s.rec(0x0203, B().u16(0).u16(0).u16(0).f64(i + 1).d);
    s.eof();
  }
  s.rec(0x0809, B().u16(0x0580).u16(0x8000).u16(0x0C8C).u16(0x07CA).d);
  s.rec(0x0003, B().u16(0).u16(0).u8(0).u8(0).u8(0).f64(3).d);
  s.eof();
  const Bytes file = Compound(s.d, u"Book");
  workbook::TXc12DataClassFactory factory;
  workbook::TXc12Manager manager(&factory, nullptr);
  manager.CreateParts();
  biff::TBIFF5 doc(&manager);
  biff::ReadXLSStream(doc, core::ByteSpan(file.data(), file.size()));
  const std::u16string names[] = {u"Data", u"Sheet2", u"Sheet1"};
  ASSERT_EQ(manager.Worksheets->Count(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(manager.Worksheets->GetItem(i)->Name, names[i]);
    workbook::TMMUCellRef ref;
    ASSERT_TRUE(manager.Worksheets->GetItem(i)->Cells->FindCell(0, 0, ref));
    EXPECT_DOUBLE_EQ(manager.Worksheets->GetItem(i)->Cells->GetFloat(ref), i + 1);
  }
}

// A workbook linked to another one keeps that workbook's cached cells (XCT and CRN records) in its
// .xlsx save, each of its kind: a number, a text, TRUE and FALSE, two errors and an empty value in
// one row, and a second sheet with a row of its own; FALSE, #NULL! and the empty value all hold 0,
// TRUE and #DIV/0! differ from their neighbours only in the type byte.
TEST(ForeignRecords, CachedCellsOfALinkedWorkbookKeepTheirKindsInAnXlsxSave) {
  Stream s = Globals8();
  s.d.resize(s.d.size() - 4);  // the globals' EOF comes after the links
  const std::string encoded = std::string("\x01") + "dir" + "\x03" + "other.xls";
  s.rec(0x01AE, B().u16(2).u16(static_cast<int>(encoded.size())).u8(0).str8(encoded).ustr("Rates").ustr("Late").d);
  s.rec(0x0059, B().u16(1).u16(0).d);  // XCT: one CRN of sheet Rates
  const Bytes none = {0, 0, 0, 0, 0, 0, 0};
  s.rec(0x005A, B().u8(7)
                    .u8(1)
                    .u16(4)  // B5:H5
                    .u8(0x01)
                    .f64(2.5)  // number
                    .u8(0x02)
                    .u16(2)
                    .u8(0)
                    .str8("kg")  // text
                    .u8(0x04)
                    .u8(1)
                    .raw(none)  // TRUE
                    .u8(0x04)
                    .u8(0)
                    .raw(none)  // FALSE
                    .u8(0x10)
                    .u8(0x07)
                    .raw(none)  // #DIV/0!
                    .u8(0x10)
                    .u8(0x00)
                    .raw(none)  // #NULL!
                    .u8(0x00)
                    .u8(0x00)
                    .raw(none)  // empty
                    .d);
  s.rec(0x0059, B().u16(1).u16(1).d);                                   // sheet Late
  s.rec(0x005A, B().u8(0).u8(0).u16(0).u8(0x10).u8(0x2A).raw(none).d);  // A1 #N/A
  s.rec(0x01AE, B().u16(1).u16(0x0401).d);
  s.rec(0x0017, B().u16(2).u16(0).u16(0).u16(0).u16(1).u16(0).u16(0).d);
  s.eof();
  s.rec(0x0809, B().u16(0x0600).u16(0x10).u16(0).u16(0x07CC).u32(0).u32(6).d);
  // =[other.xls]Rates!D5, whose cached value is TRUE
  s.rec(0x0006, Formula(0, 0, 0, 0, B().u8(0x3A).u16(0).u16(4).u16(3).d));
  s.eof();
  const Seen seen = ReadAndSave(Compound(s.d, u"Workbook"));
  const std::size_t at = seen.xlsxSaved.find("\"links\"");
  ASSERT_NE(at, std::string::npos) << seen.xlsxSaved.substr(0, 900);
  EXPECT_NE(
      seen.xlsxSaved.find("\"sheets\": [\"Rates\", \"Late\"], \"cells\": [[0, \"B5\", 2.5], [0, \"C5\", \"kg\"], "
                          "[0, \"D5\", true], [0, \"E5\", false], [0, \"F5\", \"#DIV/0!\"], [0, \"G5\", \"#NULL!\"], "
                          "[0, \"H5\", null], [1, \"A1\", \"#N/A\"]]",
                          at),
      std::string::npos)
      << seen.xlsxSaved.substr(at, 400);
}

// A record id with its top bit set (an OBJ record with a damaged id, as in a fuzzed file that other
// programs read) costs that record, in a worksheet or in the workbook globals, with a warning naming
// it: the records around it stay.
TEST(ForeignRecords, ARecordIdWithItsTopBitSetCostsThatRecord) {
  Stream bad;
  bad.rec(0xDC5D, B().u16(0x15).u16(0x12).u16(0x1E).u16(0x3B).u16(0x6011).u32(0).u32(0).u32(0).u16(0).d);
  const struct {
    const char* what;
    bool inGlobals;
    const char* where;  // a word of the warning
  } cases[] = {{"in a worksheet", false, "\"Data\""}, {"in the globals", true, "globals"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s = Globals8();
    if (c.inGlobals) s.d.insert(s.d.end() - 4, bad.d.begin(), bad.d.end());  // before the globals' EOF
    s.rec(0x0809, B().u16(0x0600).u16(0x10).u16(0).u16(0x07CC).u32(0).u32(6).d);
    s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(1.5).d);
    if (!c.inGlobals) s.d.insert(s.d.end(), bad.d.begin(), bad.d.end());
    s.rec(0x0203, B().u16(1).u16(0).u16(16).f64(2.5).d);
    s.eof();
    const Seen seen = ReadAndSave(Compound(s.d, u"Workbook"));
    EXPECT_NE(CellLine(seen.json, "A1").find("\"value\": 1.5"), std::string::npos) << seen.json.substr(0, 400);
    EXPECT_NE(CellLine(seen.json, "A2").find("\"value\": 2.5"), std::string::npos);
    EXPECT_TRUE(AnyWarningHas(seen, {"0xDC5D", c.where, "damaged"}))
        << (seen.warnings.empty() ? std::string("no warning") : seen.warnings.front());
    for (const std::string* saved : {&seen.xlsSaved, &seen.xlsxSaved})
      EXPECT_NE(CellLine(*saved, "A2").find("\"value\": 2.5"), std::string::npos) << saved->substr(0, 300);
  }
}

// Formats 27 to 36 are East Asian dates and times that files use without a FORMAT record, as they do
// formats 50 to 58: a cell of one reads with the mask of the language of the workbook's fonts, not as
// General, and an .xls save keeps it.
TEST(ForeignRecords, EastAsianFormatsTwentySevenToThirtySixReadInTheFontsLanguage) {
  const struct {
    int charset, format;
    const char16_t* mask;
  } cases[] = {
      {128, 27, u"[$-411]ge.m.d"},
      {128, 32, u"h\"\u6642\"mm\"\u5206\""},
      {129, 31, u"yyyy\"\uB144\" mm\"\uC6D4\" dd\"\uC77C\""},
      {134, 30, u"m-d-yy"},
      {136, 34, u"\u4E0A\u5348/\u4E0B\u5348hh\"\u6642\"mm\"\u5206\""},
      {0, 36, u"yyyy\"\u5E74\"m\"\u6708\""},  // no East Asian font: Simplified Chinese
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    Stream s = Globals8(c.charset, c.format);
    s.rec(0x0809, B().u16(0x0600).u16(0x10).u16(0).u16(0x07CC).u32(0).u32(6).d);
    s.rec(0x0203, B().u16(0).u16(0).u16(17).f64(45000.25).d);
    s.eof();
    const Seen seen = ReadAndSave(Compound(s.d, u"Workbook"));
    std::string mask = core::utf16_to_utf8(c.mask);
    for (std::size_t at = 0; (at = mask.find('"', at)) != std::string::npos; at += 2) mask.insert(at, "\\");
    const std::string expected = "\"format\": \"" + mask + "\"";
    EXPECT_NE(CellLine(seen.json, "A1").find(expected), std::string::npos) << CellLine(seen.json, "A1");
    EXPECT_NE(CellLine(seen.xlsSaved, "A1").find(expected), std::string::npos) << CellLine(seen.xlsSaved, "A1");
  }
}

// The BOF of a worksheet file of BIFF Version (2 to 4), or of a BIFF5/BIFF8 BOF whose version field
// holds 0 (a stream some producers write on its own).
Stream OldSheet(int Version) {
  Stream s;
  if (Version == 2) s.rec(0x0009, B().u16(2).u16(0x10).d);
  else if (Version == 0) s.rec(0x0809, B().u16(0).u16(0x10).u16(0).d);
  else s.rec(Version == 3 ? 0x0209 : 0x0409, B().u16(0).u16(0x10).u16(0).d);
  return s;
}

// BIFF2 cells name their number format in their attribute bytes, or (XF 63) through the XF that the
// IXFE record before them names; BIFF3 notes are notes. Both were lost: dates became numbers and
// notes went without a word. (A BIFF2 or BIFF3 workbook is saved as .xlsx only.)
TEST(ForeignRecords, Biff2FormatsAndBiff3NotesAreRead) {
  Stream s = OldSheet(2);
  for (const char* mask : {"General", "0.00", "d-mmm"})
    s.rec(0x001E, B().u8(static_cast<int>(std::strlen(mask))).str8(mask).d);
  s.rec(0x0043, B().u8(0).u8(0).u8(0x40).u8(0).d);                  // XF 0: General, locked
  s.rec(0x0043, B().u8(0).u8(0).u8(0x41).u8(0).d);                  // XF 1: "0.00"
  s.rec(0x0003, B().u16(0).u16(0).u8(0).u8(2).u8(0).f64(45000).d);  // A1 "d-mmm" by its attributes
  s.rec(0x0044, B().u16(1).d);
  s.rec(0x0003, B().u16(1).u16(0).u8(0x3F).u8(0).u8(0).f64(2.5).d);  // A2 XF 63: IXFE names XF 1
  s.rec(0x0002, B().u16(2).u16(0).u8(0).u8(0).u8(0).u16(7).d);       // A3 General
  s.rec(0x0044, B().u16(9).d);
  s.rec(0x0003, B().u16(3).u16(0).u8(0x3F).u8(0).u8(0).f64(4).d);  // A4 names XF 9, which is not there
  s.rec(0x0003, B().u16(4).u16(0).u8(0x3F).u8(0).u8(0).f64(5).d);  // A5 XF 63: the IXFE went with A4
  s.eof();
  Seen seen = ReadAndSave(s.d, true);
  const struct {
    const char* ref;
    const char* format;
  } cells[] = {{"A1", "d-mmm"}, {"A2", "0.00"}, {"A3", "General"}, {"A4", "General"}, {"A5", "General"}};
  for (const std::string* json : {&seen.json, &seen.xlsxSaved})
    for (const auto& c : cells)
      EXPECT_NE(CellLine(*json, c.ref).find(std::string("\"format\": \"") + c.format + "\""), std::string::npos)
          << CellLine(*json, c.ref) << "\n"
          << json->substr(0, 200);
  EXPECT_TRUE(AnyWarningHas(seen, {"A4", "cell format 9"}))
      << (seen.warnings.empty() ? std::string("no warning") : seen.warnings.front());
  EXPECT_TRUE(AnyWarningHas(seen, {"A5", "no IXFE record comes before it"}))
      << (seen.warnings.size() < 2 ? std::string("no second warning") : seen.warnings[1]);

  Stream n = OldSheet(3);
  n.rec(0x0203, B().u16(0).u16(0).u16(0).f64(1).d);
  n.rec(0x001C, B().u16(0).u16(1).u16(11).str8("first ").d);  // B1, its text runs on
  n.rec(0x001C, B().u16(0xFFFF).u16(0).u16(5).str8("note!").d);
  n.rec(0x001C, B().u16(2).u16(0).u16(6).str8("second").d);  // A3
  n.eof();
  seen = ReadAndSave(n.d, true);
  for (const std::string* json : {&seen.json, &seen.xlsxSaved}) {
    EXPECT_NE(json->find("{\"ref\": \"B1\", \"text\": \"first note!\"}"), std::string::npos) << *json;
    EXPECT_NE(json->find("{\"ref\": \"A3\", \"text\": \"second\"}"), std::string::npos);
  }
}

// A BIFF5/BIFF8 BOF with version 0 on a stream of its own (no compound file) holds a BIFF4 worksheet
// (BIFF2 cells among them): it was refused as no workbook. A BIFF2 FORMAT among its formats, as one
// producer writes them, made the .xls save take the sheet's BOF for a substream inside it and leave
// the sheet out.
TEST(ForeignRecords, AStreamOfItsOwnWithAVersionZeroBofReads) {
  Stream s = OldSheet(0);
  s.rec(0x041E, B().u16(0).u8(7).str8("General").d);
  s.rec(0x041E, B().u16(0).u8(4).str8("0.00").d);
  s.rec(0x001E, B().u8(1).str8("0").d);
  s.rec(0x0443, B().u8(0).u8(0).u16(0).u16(0).u16(0).u32(0).d);
  s.rec(0x0443, B().u8(0).u8(1).u16(0).u16(0).u16(0).u32(0).d);
  s.rec(0x0004, B().u16(0).u16(0).u8(0).u8(0).u8(0).u8(5).str8("BIFF2").d);
  s.rec(0x0204, B().u16(1).u16(0).u16(0).u16(5).str8("BIFF4").d);
  s.rec(0x0003, B().u16(0).u16(1).u8(1).u8(0).u8(0).f64(1.25).d);  // XF 1: "0.00"
  s.rec(0x027E, B().u16(1).u16(1).u16(0).u32(0x3FF00000).d);       // 1 as an RK
  s.eof();
  const Seen seen = ReadAndSave(s.d, true);
  for (const std::string* json : {&seen.json, &seen.xlsSaved, &seen.xlsxSaved}) {
    EXPECT_NE(CellLine(*json, "A1").find("\"value\": \"BIFF2\""), std::string::npos) << json->substr(0, 400);
    EXPECT_NE(CellLine(*json, "A2").find("\"value\": \"BIFF4\""), std::string::npos);
    EXPECT_NE(CellLine(*json, "B1").find("\"value\": 1.25"), std::string::npos);
    EXPECT_NE(CellLine(*json, "B1").find("\"format\": \"0.00\""), std::string::npos) << CellLine(*json, "B1");
    EXPECT_NE(CellLine(*json, "B2").find("\"value\": 1"), std::string::npos);
  }
}

// A BIFF5 workbook whose 8-bit texts (the sheet name and A1) are Bytes: its fonts of character set
// Charset, a CODEPAGE record of CodePage when it is not 0.
Bytes Biff5Book(int CodePage, int Charset, const std::string& Bytes8, const Bytes& SheetRecords = {},
                const Bytes& GlobalsRecords = {}) {
  Stream s;
  s.rec(0x0809, B().u16(0x0500).u16(5).u16(0).u16(0x07CC).d);
  if (CodePage) s.rec(0x0042, B().u16(CodePage).d);
  for (int i = 0; i < 5; ++i)
    s.rec(0x0031, B().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(Charset).u8(0).u8(5).str8("Arial").d);
  for (int i = 0; i < 17; ++i) s.rec(0x00E0, B().u16(0).u16(0).u16(i < 16 ? 0xFFF5 : 1).u16(0x20).u32(0).u32(0).d);
  s.rec(0x0085, B().u32(0).u8(0).u8(0).u8(static_cast<int>(Bytes8.size())).str8(Bytes8).d);
  s.d.insert(s.d.end(), GlobalsRecords.begin(), GlobalsRecords.end());
  s.eof();
  s.rec(0x0809, B().u16(0x0500).u16(0x10).u16(0).u16(0x07CC).d);
  s.rec(0x0204, B().u16(0).u16(0).u16(16).u16(static_cast<int>(Bytes8.size())).str8(Bytes8).d);
  s.d.insert(s.d.end(), SheetRecords.begin(), SheetRecords.end());
  s.eof();
  return Compound(s.d, u"Book");
}

// The body of an OBJ record of the older form: object Id of Kind (5 a chart, 8 a picture) over the
// cells from (Col1, Row1) to (Col2, Row2).
Bytes OlderObj(int Kind, int Id, int Col1, int Row1, int Col2, int Row2) {
  return B()
      .u32(1)
      .u16(Kind)
      .u16(Id)
      .u16(0x0402)
      .u16(Col1)
      .u16(0)
      .u16(Row1)
      .u16(0)
      .u16(Col2)
      .u16(0x0400)
      .u16(Row2)
      .u16(0)
      .raw(Bytes(16, 0))
      .d;
}

// The drawing objects of the older form (OBJ records without a drawing around them, a picture's image
// in IMDATA records), as BIFF5 files hold them, are kept as records: the sheet's drawing does not hold
// them. A read showed a sheet without its pictures and charts and said nothing (the saves name what they
// leave out); each object is named with its kind, number (both bytes of it), sheet (or the workbook
// globals) and cells.
TEST(ForeignRecords, ObjectsOfTheOlderFormAreNamedByTheRead) {
  Stream objects;
  objects.rec(0x005D, OlderObj(8, 35, 0, 0, 0, 1)).rec(0x007F, B().u16(9).u16(1).u32(4).u32(0x01020304).d);
  objects.rec(0x005D, OlderObj(5, 0x0102, 8, 6, 14, 20));
  // One among the workbook globals belongs to no sheet: it is named as the globals'.
  Stream globals;
  globals.rec(0x005D, OlderObj(8, 0x0201, 2, 2, 3, 3));
  const Bytes file = Biff5Book(1252, 0, "Data", objects.d, globals.d);
  const Seen seen = ReadAndSave(file);
  std::vector<std::string> older_form;
  for (const std::string& w : seen.warnings)
    if (w.find("older form") != std::string::npos) older_form.push_back(w);
  ASSERT_EQ(older_form.size(), 3u) << (seen.warnings.empty() ? "no warning" : seen.warnings.front());
  EXPECT_NE(older_form[0].find("the picture of object 513 of the workbook globals over C3:D4"), std::string::npos)
      << older_form[0];
  EXPECT_NE(older_form[0].find("which no sheet's drawing holds"), std::string::npos) << older_form[0];
  EXPECT_NE(older_form[1].find("the picture of object 35 of sheet \"Data\" over A1:A2"), std::string::npos)
      << older_form[1];
  EXPECT_NE(older_form[2].find("the chart of object 258 of sheet \"Data\" over I7:O21"), std::string::npos)
      << older_form[2];
  EXPECT_NE(older_form[1].find("drawing does not hold"), std::string::npos) << older_form[1];
  for (const std::string& w : older_form) EXPECT_NE(w.find("which a save leaves out"), std::string::npos) << w;
  EXPECT_NE(CellLine(seen.json, "A1").find("\"value\": \"Data\""), std::string::npos);
  // A reader without an error manager reads past them alike, silently.
  workbook::TXc12DataClassFactory factory;
  workbook::TXc12Manager quiet(&factory, nullptr);
  quiet.CreateParts();
  biff::TBIFF5 doc(&quiet);
  ASSERT_NO_THROW(biff::ReadXLSStream(doc, core::ByteSpan(file.data(), file.size())));
  ASSERT_EQ(quiet.Worksheets->Count(), 1);
  workbook::TMMUCellRef a1;
  EXPECT_TRUE(quiet.Worksheets->GetItem(0)->Cells->FindCell(0, 0, a1));
}

// Globals without their EOF go on after a VBA module sheet's substream: an object of the older form
// there is kept among the globals' records and named as theirs. It was named so when the module
// sheet's BOUNDSHEET called it a module, and passed over in silence when it called it a worksheet
// (of which an empty one is made).
TEST(ForeignRecords, AnOlderObjectAfterAModuleSheetIsNamedAsTheGlobals) {
  const struct {
    const char* what;
    int type;  // the sheet type the module sheet's BOUNDSHEET gives
  } cases[] = {{"listed as a module", 6}, {"listed as a worksheet", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s;
    s.rec(0x0809, B().u16(0x0500).u16(5).u16(0).u16(0x07CC).d);
    for (int i = 0; i < 5; ++i)
      s.rec(0x0031, B().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(5).str8("Arial").d);
    for (int i = 0; i < 17; ++i) s.rec(0x00E0, B().u16(0).u16(0).u16(i < 16 ? 0xFFF5 : 1).u16(0x20).u32(0).u32(0).d);
    s.rec(0x0085, B().u32(0).u8(0).u8(c.type).u8(7).str8("Module1").d);
    s.rec(0x0085, B().u32(0).u8(0).u8(0).u8(4).str8("Data").d);
    s.rec(0x0809, B().u16(0x0500).u16(6).u16(0).u16(0x07CC).d).eof();
    s.rec(0x005D, OlderObj(8, 0x0201, 2, 2, 3, 3));
    s.rec(0x0809, B().u16(0x0500).u16(0x10).u16(0).u16(0x07CC).d);
    s.rec(0x0204, B().u16(0).u16(0).u16(16).u16(4).str8("Data").d);
    s.eof();
    const Seen seen = ReadAndSave(Compound(s.d, u"Book"));
    std::vector<std::string> older_form;
    for (const std::string& w : seen.warnings)
      if (w.find("older form") != std::string::npos) older_form.push_back(w);
    ASSERT_EQ(older_form.size(), 1u) << (seen.warnings.empty() ? "no warning" : seen.warnings.front());
    EXPECT_NE(older_form[0].find("the picture of object 513 of the workbook globals over C3:D4"), std::string::npos)
        << older_form[0];
    EXPECT_NE(older_form[0].find("which no sheet's drawing holds"), std::string::npos) << older_form[0];
    EXPECT_NE(CellLine(seen.json, "A1").find("\"value\": \"Data\""), std::string::npos) << seen.json.substr(0, 400);
  }
}

// A BIFF5 workbook's 8-bit texts are read in its code page: without a CODEPAGE record the one of its
// fonts' character set, said to be a guess (Cyrillic texts were read as Western, 122 of them garbled in
// a file); every code page the platform converts, the Macintosh ones among them (Mac Central European
// was read as Latin-1); one it does not convert is named in a warning. All of it was silent. A CODEPAGE
// record behind the fonts still settles it.
TEST(ForeignRecords, Biff5TextsAreReadInTheirCodePage) {
  const struct {
    const char* what;
    int codepage, charset;
    std::string bytes;
    const char16_t* text;
    std::vector<std::string> warning;  // words of the warning that must be there; none when empty
    int lateCodepage = 0;              // of a CODEPAGE record behind the fonts, when not 0
  } cases[] = {
      {"no CODEPAGE, Cyrillic fonts",
       0,
       204,
       "\xc4\xe0\xed\xed\xfb\xe5",
       u"\u0414\u0430\u043d\u043d\u044b\u0435",
       {"code page 1251", "guess", "fonts"}},
      {"no CODEPAGE, Western fonts", 0, 0, "\xc4rkusz1", u"\u00c4rkusz1", {}},
      {"Mac Central European", 10029, 238, "\x80rkusz1", u"\u00c4rkusz1", {}},
      {"Mac Roman as 0x8000", 0x8000, 0, "caf\x8e", u"caf\u00e9", {}},
      {"Mac Cyrillic", 10007, 204, "\x80\xdf", u"\u0410\u044f", {}},
      {"DOS 866", 866, 204, "\x80\xaf", u"\u0410\u043f", {}},
      {"Mac Turkish, not converted", 10081, 162, "ab\xe9", u"ab\u00e9", {"code page 10081", "Latin-1"}},
      // The file names its code page, if late: no guess is made of its fonts.
      {"CODEPAGE behind Cyrillic fonts", 0, 204, "Data", u"Data", {}, 1251},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes late = c.lateCodepage ? Stream().rec(0x0042, B().u16(c.lateCodepage).d).d : Bytes();
    const Seen seen = ReadAndSave(Biff5Book(c.codepage, c.charset, c.bytes, {}, late));
    const std::string text = core::utf16_to_utf8(c.text);
    for (const std::string* json : {&seen.json, &seen.xlsSaved, &seen.xlsxSaved}) {
      EXPECT_NE(json->find("\"name\": \"" + text + "\""), std::string::npos) << json->substr(0, 300);
      EXPECT_NE(CellLine(*json, "A1").find("\"value\": \"" + text + "\""), std::string::npos) << CellLine(*json, "A1");
    }
    if (c.warning.empty()) EXPECT_TRUE(seen.warnings.empty()) << seen.warnings.front();
    else EXPECT_TRUE(AnyWarningHas(seen, c.warning)) << (seen.warnings.empty() ? "no warning" : seen.warnings.front());
  }
}

// A BIFF5 reference through an EXTERNSHEET entry that names a sheet of the file itself is to the sheet
// it names: the sheet numbers of the token are not read (they named the first sheet here).
TEST(ForeignRecords, ABiff5ReferenceThroughAnEntryNamingASheetIsToThatSheet) {
  Stream globals;
  globals.rec(0x0085, B().u32(0).u8(0).u8(0).u8(4).str8("Calc").d);
  globals.rec(0x0016, B().u16(2).d);
  globals.rec(0x0017, B().u8(5).u8(3).str8("Data").d);
  globals.rec(0x0017, B().u8(5).u8(3).str8("Calc").d);
  // B1 = Calc!A1 through the second entry, the token's sheets 0 to 0.
  const Bytes ref = B().u8(0x5A).u16(2).raw(Bytes(8, 0)).u16(0).u16(0).u16(0xC000).u8(0).d;
  Stream cells;
  cells.rec(0x0006, B().u16(0).u16(1).u16(16).f64(0).u16(0).u32(0).u16(static_cast<int>(ref.size())).raw(ref).d);
  const Seen seen = ReadAndSave(Biff5Book(1252, 0, "Data", cells.d, globals.d));
  EXPECT_NE(CellLine(seen.json, "B1").find("\"formula\": \"Calc!A1\""), std::string::npos) << CellLine(seen.json, "B1");
}

// A BIFF5 reference into another workbook names it by an encoded path: a volume or a server, folders,
// a folder up, the file and the sheet, or the file alone after its folders.
TEST(ForeignRecords, ABiff5ReferenceIntoAnotherWorkbookKeepsItsPath) {
  const struct {
    const char* what;
    std::string encoded;
    const char* formula;
  } cases[] = {
      {"a folder up", "\x04[b.xls]Data", "'..\\\\[b.xls]Data'!A1"},
      {"a folder", "dir\x03[b.xls]Data", "'dir\\\\[b.xls]Data'!A1"},
      {"a folder with a bracket", "x]y\x03[b.xls]Data", "'x]y\\\\[b.xls]Data'!A1"},
      {"a volume",
       "\x01"
       "Cdir\x03[b.xls]Data",
       "'C:\\\\dir\\\\[b.xls]Data'!A1"},
      {"a server", "\x01@srv\x03share\x03[b.xls]Data", "'\\\\\\\\srv\\\\share\\\\[b.xls]Data'!A1"},
      {"a file alone",
       "dir\x03"
       "b.xls",
       "'dir\\\\[b.xls]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stream globals;
    globals.rec(0x0016, B().u16(1).d);
    globals.rec(0x0017, B().u8(static_cast<int>(c.encoded.size()) + 1).u8(1).str8(c.encoded).d);
    const Bytes ref = B().u8(0x5A).u16(1).raw(Bytes(8, 0)).u16(0).u16(0).u16(0xC000).u8(0).d;
    Stream cells;
    cells.rec(0x0006, B().u16(0).u16(1).u16(16).f64(0).u16(0).u32(0).u16(static_cast<int>(ref.size())).raw(ref).d);
    const Seen seen = ReadAndSave(Biff5Book(1252, 0, "Data", cells.d, globals.d));
    EXPECT_NE(CellLine(seen.json, "B1").find(std::string("\"formula\": \"") + c.formula), std::string::npos)
        << CellLine(seen.json, "B1");  // the JSON doubles the backslash
  }
}

// The records of the sheet substream of an .xls file whose id is Id, their bodies in order.
std::vector<Bytes> SheetRecords(const Bytes& File, int Id) {
  std::vector<Bytes> found;
  const platform::storage::CompoundFile cf = platform::storage::CompoundFile::parse(File);
  const platform::storage::Stream* st = cf.root().open_stream(u"Workbook");
  if (!st) return found;
  const Bytes& d = st->data;
  for (std::size_t p = 0; p + 4 <= d.size();) {
    const int id = d[p] | d[p + 1] << 8;
    const std::size_t len = static_cast<std::size_t>(d[p + 2] | d[p + 3] << 8);
    if (id == Id && p + 4 + len <= d.size())
      found.emplace_back(d.begin() + static_cast<long>(p) + 4, d.begin() + static_cast<long>(p + 4 + len));
    p += 4 + len;
  }
  return found;
}

// The STYLE records of a BIFF5 workbook are of BIFF5's form (a user-defined style's name in 8-bit
// characters): an .xls save writes the Normal style of its own, none of the file's.
TEST(ForeignRecords, ABiff5WorkbooksStylesAreNotSavedAsRead) {
  Stream globals;
  globals.rec(0x0293, B().u16(0x8010).u8(3).u8(0xFF).d);      // Comma, built in
  globals.rec(0x0293, B().u16(0x0011).u8(4).str8("Mine").d);  // user-defined
  const Seen seen = ReadAndSave(Biff5Book(1252, 0, "Data", {}, globals.d));
  ASSERT_FALSE(seen.xlsFile.empty()) << seen.xlsSaved;
  EXPECT_EQ(SheetRecords(seen.xlsFile, 0x0293), (std::vector<Bytes>{{0x00, 0x80, 0x00, 0xFF}}));
}

// A sheet keeps the BOF it was read with (its build, year, history flags and lowest version) through
// an .xls save, written as a worksheet's: a macro sheet and the data sheet of an embedded chart
// object too, which the workbook holds as worksheets. A BOF left behind is saved as the defaults'.
TEST(ForeignRecords, EverySheetKeepsItsBofThroughASaveAsAWorksheets) {
  const struct {
    const char* what;
    int boundsheetType, bofType;
  } cases[] = {{"worksheet", 0, 0x0010}, {"macro sheet", 1, 0x0040}, {"data sheet of a chart", 2, 0x8000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s = Globals8(0, 0, c.boundsheetType);
    const Bytes bof = B().u16(0x0600).u16(c.bofType).u16(0x1F2E).u16(0x07D9).u32(0x0002C1C9).u32(0x00000406).d;
    s.rec(0x0809, bof);
    // The chart's sub-stream holds its cells in their BIFF2 form.
    if (c.bofType == 0x8000) s.rec(0x0003, B().u16(0).u16(0).u8(0).u8(0).u8(0).f64(2.5).d);
    else s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(2.5).d);
    s.eof();
    const Seen seen = ReadAndSave(Compound(s.d));
    const std::vector<Bytes> bofs = SheetRecords(seen.xlsFile, 0x0809);
    ASSERT_EQ(bofs.size(), 2u) << seen.xlsSaved.substr(0, 300);
    Bytes expected = bof;
    expected[2] = 0x10;
    expected[3] = 0;
    EXPECT_EQ(bofs[1], expected);
    EXPECT_NE(CellLine(seen.xlsSaved, "A1").find("\"value\": 2.5"), std::string::npos) << seen.xlsSaved.substr(0, 600);
  }
}

// B1 (display text Display) links to a place in the workbook, Location, held as the record holds it.
Bytes UTF16Counted(const std::string& Text) {
  B b;
  b.u32(static_cast<std::uint32_t>(Text.size() + 1));
  for (const char ch : Text) b.u16(static_cast<unsigned char>(ch));
  return b.u16(0).d;
}

// A link into the workbook is saved with its place as it was read: the .xls save put a "#" in front
// ("#'REX Indices'!A1", a sheet no reader finds), and the dump of the saved file took one "#" off
// the location it showed, which hid it.
TEST(ForeignRecords, ALinkIntoTheWorkbookKeepsItsPlaceThroughASave) {
  // A place on a sheet the workbook no longer has stays a place, not a file named after it.
  for (const std::string place : {"Data!B2", "'Data'!$A$1", "'Gone Sheet'!B2"}) {
    SCOPED_TRACE(place);
    Stream s = Globals8();
    s.rec(0x0809, B().u16(0x0600).u16(0x10).u16(0).u16(0x07CC).u32(0).u32(6).d);
    s.rec(0x0203, B().u16(0).u16(1).u16(16).f64(1).d);
    const std::uint8_t stdLink[16] = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                      0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
    s.rec(0x01B8, B().u16(0)
                      .u16(0)
                      .u16(1)
                      .u16(1)
                      .raw(Bytes(stdLink, stdLink + 16))
                      .u32(2)
                      .u32(0x1C)
                      .raw(UTF16Counted("go"))
                      .raw(UTF16Counted(place))
                      .d);
    s.eof();
    const Seen seen = ReadAndSave(Compound(s.d, u"Workbook"));
    const std::string link = "\"address\": \"" + place + "\", \"location\": \"" + place + "\"";
    EXPECT_NE(seen.json.find(link), std::string::npos) << seen.json;
    EXPECT_NE(seen.xlsSaved.find(link), std::string::npos) << seen.xlsSaved;
    EXPECT_NE(seen.xlsxSaved.find(link), std::string::npos) << seen.xlsxSaved;
    const std::vector<Bytes> links = SheetRecords(seen.xlsFile, 0x01B8);
    ASSERT_EQ(links.size(), 1u);
    const Bytes expected = UTF16Counted(place);
    EXPECT_TRUE(std::search(links[0].begin(), links[0].end(), expected.begin(), expected.end()) != links[0].end());
    EXPECT_TRUE(std::find(links[0].begin(), links[0].end(), '#') == links[0].end());
  }
}

// BIFF8 globals with names: each a hidden NAME record of the given tokens, inserted before the
// globals' EOF.
Bytes NameRecord(const std::string& Name, const Bytes& Tokens) {
  return B()
      .u16(0x0001)
      .u8(0)
      .u8(static_cast<int>(Name.size()))
      .u16(static_cast<int>(Tokens.size()))
      .u16(0)
      .u16(0)
      .u8(0)
      .u8(0)
      .u8(0)
      .u8(0)
      .u8(0)
      .str8(Name)
      .raw(Tokens)
      .d;
}

// Functions of macro sheets with fixed arguments whose count the legacy table leaves unknown
// (GET.WORKSPACE in a hidden name, GETPIVOTDATA as a fixed-argument token) decode with their published
// counts: they read as "[ERROR] Function arguments missing" without a word, and the .xlsx save was
// refused whole. A name whose tokens still do not decode is named in a warning, and both saves are
// written.
TEST(ForeignRecords, MacroFunctionsOfFixedArgumentsDecodeAndANameThatDoesNotCostsOnlyItself) {
  Stream s = Globals8();
  s.d.resize(s.d.size() - 4);  // the globals' EOF comes after the names
  auto name = [&](const std::string& Name, const Bytes& Tokens) {
    Stream n;
    n.rec(0x0018, NameRecord(Name, Tokens));
    s.d.insert(s.d.end(), n.d.begin(), n.d.end());
  };
  name("Workspace", {0x1E, 0x1A, 0x00, 0x41, 0xBA, 0x00});                          // GET.WORKSPACE(26)
  name("Caller", {0x41, 0x59, 0x00});                                               // CALLER()
  name("Broken", {0x1E, 0x01, 0x00, 0x41, 0xB9, 0x00});                             // GET.CELL, its count unknown
  name("Pivot", {0x17, 0x01, 0x00, 'a', 0x17, 0x01, 0x00, 'b', 0x41, 0x66, 0x01});  // GETPIVOTDATA("a","b")
  s.eof();
  s.rec(0x0809, B().u16(0x0600).u16(0x10).u16(0).u16(0x07CC).u32(0).u32(6).d);
  s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(5).d);
  s.eof();
  const Seen seen = ReadAndSave(Compound(s.d, u"Workbook"));
  const struct {
    const char* name;
    const char* formula;
  } names[] = {
      {"Workspace", "GET.WORKSPACE(26)"}, {"Caller", "CALLER()"}, {"Pivot", "GETPIVOTDATA(\\\"a\\\",\\\"b\\\")"}};
  for (const std::string* json : {&seen.json, &seen.xlsSaved, &seen.xlsxSaved}) {
    for (const auto& n : names) {
      const std::size_t at = json->find(std::string("{\"name\": \"") + n.name + "\"");
      ASSERT_NE(at, std::string::npos) << n.name;
      const std::string line = json->substr(at, json->find('\n', at) - at);
      EXPECT_NE(line.find(std::string("\"formula\": \"") + n.formula + "\"}"), std::string::npos) << line;
    }
    EXPECT_NE(CellLine(*json, "A1").find("\"value\": 5"), std::string::npos) << json->substr(0, 300);
  }
  EXPECT_TRUE(AnyWarningHas(seen, {"name \"Broken\"", "does not decode"}))
      << (seen.warnings.empty() ? std::string("no warning") : seen.warnings.front());
  EXPECT_FALSE(AnyWarningHas(seen, {"name \"Workspace\""}));
  EXPECT_EQ(seen.xlsxSaved.find("\"name\": \"Broken\""), std::string::npos) << "left out of the .xlsx save";
  EXPECT_NE(seen.xlsSaved.find("\"name\": \"Broken\""), std::string::npos) << "kept by the .xls save";
}

// BIFF5 tokens grow as BIFF8 tokens (a reference of 4 bytes takes 5): a formula that fills its
// BIFF5 record does not fit a BIFF8 one. The read and the .xlsx save keep it; the .xls save refused
// the whole workbook ("Formula too long in cell 0:1"). It keeps the cell's cached value, of each
// kind, with a warning naming the sheet, the cell and the cause, and writes every other cell; a
// name whose definition does not fit its record is written without it, named likewise.
TEST(ForeignRecords, ABiff5FormulaPastAnXlsRecordKeepsItsCachedValueInTheXlsSave) {
  // C1+C1+...: 1,600 references, 7,999 bytes as BIFF5 tokens, 9,599 as BIFF8 ones.
  auto sum = [](const Bytes& First) {
    B t;
    for (int i = 0; i < 1600; ++i) {
      t.raw(First);
      if (i > 0) t.u8(0x03);
    }
    return t.d;
  };
  const Bytes refC1 = sum(B().u8(0x24).u16(0xC000).u8(2).d);
  const Bytes refNRight = sum(B().u8(0x2C).u16(0xC000).u8(1).d);  // the cell to the right, shared
  const Bytes expB1 = B().u8(0x01).u16(0).u16(1).d;
  auto formula = [](int Row, const Bytes& Result, const Bytes& Tokens, int Options = 0) {
    return B()
        .u16(Row)
        .u16(1)
        .u16(16)
        .raw(Result)
        .u16(Options)
        .u32(0)
        .u16(static_cast<int>(Tokens.size()))
        .raw(Tokens)
        .d;
  };
  const Bytes seven = B().f64(7).d, eight = B().f64(8).d;
  const Bytes text = B().u8(0).u8(0).u8(0).u8(0).u16(0).u16(0xFFFF).d;
  const Bytes truth = B().u8(1).u8(0).u8(1).u8(0).u16(0).u16(0xFFFF).d;
  const Bytes div0 = B().u8(2).u8(0).u8(0x07).u8(0).u16(0).u16(0xFFFF).d;
  const Bytes shortOne = B().u16(0).u16(2).u16(16).f64(5).u16(0).u32(0).u16(3).u8(0x1E).u16(5).d;  // C1 =5
  const struct {
    const char* what;
    Bytes records;                  // of the sheet, after C1
    const char* b1;                 // the value of B1 as the dump shows it
    const char* b2;                 // the value of B2, "" where there is none
    std::vector<std::string> warn;  // words of the save's warning
  } cases[] = {
      {"a number", Stream().rec(0x0006, formula(0, seven, refC1)).d, "7", "", {"B1 ", "\"Data\"", "too long"}},
      {"a text",
       Stream().rec(0x0006, formula(0, text, refC1)).rec(0x0207, B().u16(8).str8("cached 1").d).d,
       "\"cached 1\"",
       "",
       {"B1 ", "\"Data\"", "too long"}},
      {"a boolean", Stream().rec(0x0006, formula(0, truth, refC1)).d, "true", "", {"B1 ", "too long"}},
      {"an error", Stream().rec(0x0006, formula(0, div0, refC1)).d, "\"#DIV/0!\"", "", {"B1 ", "too long"}},
      {"an array over B1:B2",
       Stream()
           .rec(0x0006, formula(0, seven, expB1))
           .rec(0x0221, B().u16(0).u16(1).u8(1).u8(1).u16(0).u32(0).u16(static_cast<int>(refC1.size())).raw(refC1).d)
           .rec(0x0006, formula(1, eight, expB1))
           .d,
       "7",
       "8",
       {"B1, B2 ", "\"Data\"", "too long"}},
      {"a shared formula over B1:B2",
       Stream()
           .rec(0x0006, formula(0, seven, expB1, 0x0008))
           .rec(0x04BC, B().u16(0).u16(1).u8(1).u8(1).u16(0).u16(static_cast<int>(refNRight.size())).raw(refNRight).d)
           .rec(0x0006, formula(1, eight, expB1, 0x0008))
           .d,
       "7",
       "8",
       {"B1, B2 ", "\"Data\"", "too long"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stream sheet;
    sheet.rec(0x0006, shortOne).d.insert(sheet.d.end(), c.records.begin(), c.records.end());
    const Seen seen = ReadAndSave(Biff5Book(1252, 0, "Data", sheet.d));
    if (seen.xlsSaved.rfind("save failed", 0) == 0) {
      ADD_FAILURE() << seen.xlsSaved;
      continue;
    }
    for (const std::string* json : {&seen.json, &seen.xlsSaved, &seen.xlsxSaved}) {
      EXPECT_NE(CellLine(*json, "B1").find(std::string("\"value\": ") + c.b1 + ","), std::string::npos)
          << CellLine(*json, "B1");
      if (*c.b2) {
        EXPECT_NE(CellLine(*json, "B2").find(std::string("\"value\": ") + c.b2 + ","), std::string::npos)
            << CellLine(*json, "B2");
      }
      EXPECT_NE(CellLine(*json, "C1").find("\"formula\": \"5\""), std::string::npos) << CellLine(*json, "C1");
      EXPECT_NE(CellLine(*json, "A1").find("\"value\": \"Data\""), std::string::npos) << CellLine(*json, "A1");
    }
    // The read and the .xlsx save keep the formula; the .xls save holds the value alone.
    EXPECT_NE(CellLine(seen.json, "B1").find("\"formula\": \"C1+C1+"), std::string::npos) << CellLine(seen.json, "B1");
    EXPECT_NE(CellLine(seen.xlsxSaved, "B1").find("\"formula\": \""), std::string::npos);
    for (const char* cell : {"B1", "B2"})
      EXPECT_EQ(CellLine(seen.xlsSaved, cell).find("\"formula\""), std::string::npos) << CellLine(seen.xlsSaved, cell);
    EXPECT_TRUE(AnyWarningHas(seen, c.warn))
        << (seen.warnings.empty() ? std::string("no warning") : seen.warnings.front());
  }

  // The name Long, C1+C1+... as well, beside the name Short (=5).
  auto name = [](const std::string& Name, const Bytes& Tokens) {
    return B()
        .u16(0)
        .u8(0)
        .u8(static_cast<int>(Name.size()))
        .u16(static_cast<int>(Tokens.size()))
        .u16(0)
        .u16(0)
        .u32(0)
        .str8(Name)
        .raw(Tokens)
        .d;
  };
  const Bytes names = Stream().rec(0x0018, name("Long", refC1)).rec(0x0018, name("Short", {0x1E, 5, 0})).d;
  const Seen seen = ReadAndSave(Biff5Book(1252, 0, "Data", {}, names));
  ASSERT_EQ(seen.xlsSaved.find("save failed"), std::string::npos) << seen.xlsSaved;
  for (const std::string* json : {&seen.json, &seen.xlsSaved, &seen.xlsxSaved}) {
    const std::size_t at = json->find("{\"name\": \"Short\"");
    ASSERT_NE(at, std::string::npos) << json->substr(0, 300);
    const std::string line = json->substr(at, json->find('\n', at) - at);
    EXPECT_NE(line.find("\"formula\": \"5\""), std::string::npos) << line;
    EXPECT_NE(json->find("{\"name\": \"Long\""), std::string::npos) << json->substr(0, 300);
  }
  for (const std::string* json : {&seen.json, &seen.xlsxSaved})
    EXPECT_NE(json->find("\"formula\": \"C1+C1+"), std::string::npos);
  EXPECT_EQ(seen.xlsSaved.find("\"formula\": \"C1+C1+"), std::string::npos);
  EXPECT_TRUE(AnyWarningHas(seen, {"name \"Long\"", "without its definition", "too long"}))
      << (seen.warnings.empty() ? std::string("no warning") : seen.warnings.front());
}

// The margins of an .xls sheet are always stated: by its margin records, or by the format's defaults
// where it has none. A sheet whose records make all six 0 lost them in the .xlsx save, whose missing
// pageMargins element other programs read as their own defaults.
TEST(ForeignRecords, MarginsOfAnXlsSheetAreWrittenToAnXlsxSaveEvenWhenAllAreZero) {
  struct Case {
    const char* name;
    bool records;   // margin records and a SETUP record with the header and footer distances
    double margin;  // the value of all six, where given
    const char* element;
  } cases[] = {
      {"all zero", true, 0, "<pageMargins left=\"0\" right=\"0\" top=\"0\" bottom=\"0\" header=\"0\" footer=\"0\""},
      {"all a quarter inch", true, 0.25,
       "<pageMargins left=\"0.25\" right=\"0.25\" top=\"0.25\" bottom=\"0.25\" header=\"0.25\" "
       "footer=\"0.25\""},
      {"no records", false, 0,
       "<pageMargins left=\"0.75\" right=\"0.75\" top=\"1\" bottom=\"1\" header=\"0.5\" footer=\"0.5\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s = Globals8();
    s.rec(0x0809, B().u16(0x0600).u16(0x10).u16(0).u16(0x07CC).u32(0).u32(6).d);
    if (c.records) {
      for (const int id : {0x0026, 0x0027, 0x0028, 0x0029}) s.rec(id, B().f64(c.margin).d);
      s.rec(0x00A1,
            B().u16(9).u16(100).u16(1).u16(1).u16(1).u16(0).u16(300).u16(300).f64(c.margin).f64(c.margin).u16(1).d);
    }
    s.eof();
    const Bytes file = Compound(s.d, u"Workbook");
    sheet_dump::TWorkbookDump dump(core::ByteSpan(file.data(), file.size()));
    core::testing::TempDir dir("thc_foreign");
    const std::string path = dir.file("saved.xlsx");
    dump.SaveAs(path);
    io::TMemoryStream zipped(platform::storage::read_file(path));
    io::TXLSZipArchive zip;
    zip.OpenRead(zipped);
    const int at = zip.IndexOf(u"xl/worksheets/sheet1.xml");
    ASSERT_GE(at, 0);
    io::TMemoryStream part;
    zip.GetItem(at)->ExtractToStream(part);
    const std::string xml(part.Bytes().begin(), part.Bytes().end());
    EXPECT_NE(xml.find(c.element), std::string::npos) << xml.substr(xml.find("</sheetData>"), 300);
  }
}

}  // namespace
