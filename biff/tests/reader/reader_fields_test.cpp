// Settings records read field by field: each field or flag of a record set alone to a value that
// tells it from its neighbours and from the default, the model compared with what the record says.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "biff/document/biff5_document.h"
#include "biff/reader/xls_reader.h"
#include "biff/writer/xls_writer.h"
#include "biff/tests/reader/record_bytes.h"
#include "core/byte_io.h"
#include "core/unicode.h"
#include "platform/storage/compound_file.h"
#include "workbook/cell_store.h"
#include "workbook/error_manager.h"
#include "workbook/manager.h"
#include "workbook/workbook_data.h"
#include "workbook/worksheet_data.h"

// Named apart from the reader's other tests, built with them in one unit.
namespace reader_fields {
namespace {

namespace wb = workbook;
using Bytes = std::vector<std::uint8_t>;

using biff_testing::B;
using biff_testing::Compound;
using biff_testing::Stream;

struct Record {
  int id;
  Bytes body;
};

// The body of a cell XF: font 0, number format 0, locked, aligned at the bottom, no border, no fill.
Bytes PlainCellXF() { return B().u16(0).u16(0).u16(0x0001).u16(0x20).u16(0).u16(0).u16(0).u32(0).u16(0x20C0).d; }

// A BIFF8 workbook of one sheet "S" holding A1 = 1 in cell format CellXF: Globals go before the
// sheet list, Sheet before the cell.
Bytes Workbook(const std::vector<Record>& Globals, const std::vector<Record>& Sheet,
               const Bytes& CellXF = PlainCellXF()) {
  Stream s;
  s.bof8(5);
  s.rec(0x0042, B().u16(1200).d);
  for (int i = 0; i < 5; ++i)
    s.rec(0x0031, B().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).sstr("Arial").d);
  for (int i = 0; i < 16; ++i)
    s.rec(0x00E0, B().u16(0).u16(0).u16(0xFFF5).u16(0x20).u16(0).u16(0).u16(0).u32(0).u16(0x20C0).d);
  s.rec(0x00E0, CellXF);
  for (const Record& r : Globals) s.rec(r.id, r.body);
  s.rec(0x0085, B().u32(0).u8(0).u8(0).sstr("S").d);
  s.eof();
  s.bof8(0x10);
  for (const Record& r : Sheet) s.rec(r.id, r.body);
  s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(1).d);
  s.eof();
  return Compound(s.d);
}

struct Book {
  wb::TXLSErrorManager errors;
  wb::TXc12DataClassFactory factory;
  wb::TXc12Manager manager{&factory, &errors};
  std::unique_ptr<biff::TBIFF5> doc;
  explicit Book(const Bytes& File) {
    manager.CreateParts();
    errors.SetSaveToList(true);
    doc = std::make_unique<biff::TBIFF5>(&manager);
    biff::ReadXLSStream(*doc, core::ByteSpan(File.data(), File.size()));
  }
  wb::TXc12DataWorksheet& sheet() { return *manager.Worksheets->GetItem(0); }
};

using Fields = std::map<std::string, double>;

// The workbook's calculation, date, backup, link and protection settings.
Fields WorkbookFields(Book& B) {
  const wb::TXc12CalcPr& c = B.manager.Workbook->CalcPr;
  const wb::TXc12WorkbookPr& p = B.manager.Workbook->WorkbookPr;
  const wb::TXc12WorkbookProtection& w = B.manager.Workbook->WorkbookProtection;
  return {{"calcMode", c.calcMode},           {"iterateCount", c.iterateCount},
          {"fullPrecision", c.fullPrecision}, {"refMode", c.refMode},
          {"iterateDelta", c.iterateDelta},   {"iterate", c.iterate},
          {"calcOnSave", c.calcOnSave},       {"date1904", p.date1904},
          {"backupFile", p.backupFile},       {"saveExternalLinkValues", p.saveExternalLinkValues},
          {"updateLinks", p.updateLinks},     {"lockStructure", w.lockStructure},
          {"lockWindows", w.lockWindows},     {"workbookPassword", w.workbookPassword}};
}

// Each record of the workbook's settings alone, in the globals or the sheet where files hold it:
// the model differs from a workbook without it in that record's field only.
TEST(ReaderFields, WorkbookSettings) {
  const Fields none = WorkbookFields(*std::make_unique<Book>(Workbook({}, {})));
  const struct {
    const char* what;
    bool inSheet;
    Record record;
    Fields changed;
  } cases[] = {
      {"CALCMODE manual", true, {0x000D, B().u16(0).d}, {{"calcMode", wb::ST_CalcMode_::manual}}},
      {"CALCMODE automatic except tables",
       true,
       {0x000D, B().u16(0xFFFF).d},
       {{"calcMode", wb::ST_CalcMode_::autoNoTable}}},
      {"CALCCOUNT", true, {0x000C, B().u16(37).d}, {{"iterateCount", 37}}},
      {"PRECISION as shown", false, {0x000E, B().u16(0).d}, {{"fullPrecision", 0}}},
      {"REFMODE R1C1", true, {0x000F, B().u16(0).d}, {{"refMode", wb::ST_RefMode_::R1C1}}},
      {"DELTA", true, {0x0010, B().f64(0.0625).d}, {{"iterateDelta", 0.0625}}},
      {"ITERATION", true, {0x0011, B().u16(1).d}, {{"iterate", 1}}},
      {"SAVERECALC off", true, {0x005F, B().u16(0).d}, {{"calcOnSave", 0}}},
      {"1904", false, {0x0022, B().u16(1).d}, {{"date1904", 1}}},
      {"BACKUP", false, {0x0040, B().u16(1).d}, {{"backupFile", 1}}},
      {"WINDOWPROTECT", false, {0x0019, B().u16(1).d}, {{"lockWindows", 1}}},
      {"BOOKBOOL values not saved", false, {0x00DA, B().u16(0x0001).d}, {{"saveExternalLinkValues", 0}}},
      {"BOOKBOOL links never updated",
       false,
       {0x00DA, B().u16(0x0020).d},
       {{"updateLinks", wb::ST_UpdateLinks_::never}}},
      {"BOOKBOOL links always updated",
       false,
       {0x00DA, B().u16(0x0040).d},
       {{"updateLinks", wb::ST_UpdateLinks_::always}}},
      {"PROTECT", false, {0x0012, B().u16(1).d}, {{"lockStructure", 1}}},
      {"PASSWORD", false, {0x0013, B().u16(0xCE4B).d}, {{"workbookPassword", 0xCE4B}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fields expected = none;
    for (const auto& [field, value] : c.changed) {
      ASSERT_TRUE(expected.count(field)) << field;
      ASSERT_NE(expected[field], value) << field << " is the default already";
      expected[field] = value;
    }
    Book b(c.inSheet ? Workbook({}, {c.record}) : Workbook({c.record}, {}));
    EXPECT_EQ(WorkbookFields(b), expected);
  }
}

// XF: each field of a cell format alone (number format, protection, alignment, rotation, indent,
// shrinking, reading order, each border's style and colour, the diagonals, the fill's pattern and
// colours, the system's window colours among them) comes back in the cell format the workbook saves for the cell, every
// bit of the field as it was read; a format without a fill keeps the automatic pattern colours.
TEST(ReaderFields, CellFormatFieldsComeBackThroughASave) {
  struct Bits {
    int offset;  // into the XF body; the 32-bit word at 14, else a 16-bit word
    std::uint32_t mask, value;
  };
  const struct {
    const char* what;
    std::vector<Bits> fields;
  } cases[] = {
      {"no fill", {{18, 0x3FFF, 0x20C0}}},
      {"number format", {{2, 0xFFFF, 10}}},
      {"not locked", {{4, 0x0003, 0}}},
      {"hidden", {{4, 0x0003, 3}}},
      {"centred", {{6, 0x0007, 2}}},
      {"wrapped", {{6, 0x0008, 8}}},
      {"vertically centred", {{6, 0x0070, 0x10}}},
      {"rotated", {{6, 0xFF00, 45 << 8}}},
      {"indented", {{6, 0x0007, 1}, {8, 0x000F, 3}}},
      {"shrunk to fit", {{8, 0x0010, 0x10}}},
      {"right to left", {{8, 0x00C0, 0x80}}},
      {"left border", {{10, 0x000F, 1}, {12, 0x007F, 11}}},
      {"right border", {{10, 0x00F0, 2 << 4}, {12, 0x3F80, 13 << 7}}},
      {"top border", {{10, 0x0F00, 3 << 8}, {14, 0x007F, 17}}},
      {"bottom border", {{10, 0xF000, 5u << 12}, {14, 0x3F80, 19 << 7}}},
      {"diagonal down", {{12, 0xC000, 0x4000}, {14, 0x1FC000, 21 << 14}, {14, 0x1E00000, 1 << 21}}},
      {"diagonal up", {{12, 0xC000, 0x8000}, {14, 0x1FC000, 23 << 14}, {14, 0x1E00000, 4 << 21}}},
      {"solid fill", {{14, 0xFC000000, 1u << 26}, {18, 0x007F, 10}}},
      {"patterned fill", {{14, 0xFC000000, 3u << 26}, {18, 0x007F, 12}, {18, 0x3F80, 27 << 7}}},
      // The system's colours: window background (white on a usual screen) and window text.
      {"solid fill of the window background", {{14, 0xFC000000, 1u << 26}, {18, 0x007F, 65}}},
      {"solid fill of the window text", {{14, 0xFC000000, 1u << 26}, {18, 0x007F, 64}}},
      {"pattern over the window background", {{14, 0xFC000000, 18u << 26}, {18, 0x007F, 22}, {18, 0x3F80, 65 << 7}}},
      {"left border of the window background", {{10, 0x000F, 1}, {12, 0x007F, 65}}},
      {"bottom border of the window background", {{10, 0xF000, 2u << 12}, {14, 0x3F80, 65 << 7}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes xf = PlainCellXF();
    auto word = [](const Bytes& X, int Offset) {
      return Offset == 14 ? core::load_le32(&X[14]) : core::load_le16(&X[static_cast<std::size_t>(Offset)]);
    };
    for (const Bits& f : c.fields) {
      const std::uint32_t w = (word(xf, f.offset) & ~f.mask) | f.value;
      if (f.offset == 14) core::store_le32(&xf[14], w);
      else core::store_le16(&xf[static_cast<std::size_t>(f.offset)], static_cast<std::uint16_t>(w));
    }
    Book b(Workbook({}, {}, xf));
    core::Bytes saved;
    biff::TXLSWriteXLS(*b.doc).Write(&saved);
    const Bytes w = platform::storage::CompoundFile::parse(saved).root().open_stream(u"Workbook")->data;
    // The saved cell formats, and the one of the cell A1 = 1.
    std::vector<Bytes> xfs;
    int cellXF = -1;
    for (std::size_t p = 0; p + 4 <= w.size(); p += 4 + core::load_le16(&w[p + 2])) {
      const std::uint16_t id = core::load_le16(&w[p]);
      const auto body = w.begin() + static_cast<std::ptrdiff_t>(p + 4);
      if (id == 0x00E0) xfs.emplace_back(body, body + core::load_le16(&w[p + 2]));
      // NUMBER, RK, MULRK: the first cell's format follows its row and column.
      if (id == 0x0203 || id == 0x027E || id == 0x00BD) cellXF = core::load_le16(&w[p + 8]);
    }
    ASSERT_GE(cellXF, 0);
    ASSERT_LT(static_cast<std::size_t>(cellXF), xfs.size());
    const Bytes& out = xfs[static_cast<std::size_t>(cellXF)];
    ASSERT_EQ(out.size(), 20u);
    for (const Bits& f : c.fields)
      EXPECT_EQ(word(out, f.offset) & f.mask, f.value) << "at " << f.offset << ", mask " << std::hex << f.mask;
  }
}

// WSBOOL: each of the sheet's page-break, fit-to-page and outline flags alone.
TEST(ReaderFields, SheetOptionFlags) {
  const struct {
    std::uint16_t flags;
    Fields expected;
  } cases[] = {
      {0x0000, {{"autoPageBreaks", 0}, {"fitToPage", 0}, {"applyStyles", 0}, {"summaryBelow", 0}, {"summaryRight", 0}}},
      {0x0001, {{"autoPageBreaks", 1}, {"fitToPage", 0}, {"applyStyles", 0}, {"summaryBelow", 0}, {"summaryRight", 0}}},
      {0x0100, {{"autoPageBreaks", 0}, {"fitToPage", 1}, {"applyStyles", 0}, {"summaryBelow", 0}, {"summaryRight", 0}}},
      {0x0020, {{"autoPageBreaks", 0}, {"fitToPage", 0}, {"applyStyles", 1}, {"summaryBelow", 0}, {"summaryRight", 0}}},
      {0x0040, {{"autoPageBreaks", 0}, {"fitToPage", 0}, {"applyStyles", 0}, {"summaryBelow", 1}, {"summaryRight", 0}}},
      {0x0080, {{"autoPageBreaks", 0}, {"fitToPage", 0}, {"applyStyles", 0}, {"summaryBelow", 0}, {"summaryRight", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    Book b(Workbook({}, {{0x0081, B().u16(c.flags).d}}));
    const wb::TXc12SheetPr& p = b.sheet().SheetPr;
    EXPECT_EQ(Fields({{"autoPageBreaks", p.PageSetUpPr.autoPageBreaks},
                      {"fitToPage", p.PageSetUpPr.fitToPage},
                      {"applyStyles", p.OutlinePr.applyStyles},
                      {"summaryBelow", p.OutlinePr.summaryBelow},
                      {"summaryRight", p.OutlinePr.summaryRight}}),
              c.expected);
  }
}

// SHEETEXT: the tab colour in the short form's palette index (0x7F: none) and in each kind of the
// long form, whose colour stands over that index, beside its conditional-format and publishing flags;
// the long ones as producers write them.
TEST(ReaderFields, TabColourAndSheetOptions) {
  auto shortForm = [](int Icv) { return B().u16(0x0862).u16(0).u32(0).u32(0).u32(0x14).u32(Icv).d; };
  auto longForm = [](int Icv, int Options, int Kind, std::uint32_t Value, double Tint) {
    return B().u16(0x0862).u16(0).u32(0).u32(0).u32(0x28).u32(Icv).u32(Options).u32(Kind).u32(Value).f64(Tint).d;
  };
  const struct {
    const char* what;
    Bytes body;
    Fields expected;
  } cases[] = {
      {"palette red", shortForm(10), {{"type", wb::xctIndexed}, {"index", 10}, {"calc", 1}, {"published", 1}}},
      {"no colour", shortForm(0x7F), {{"type", wb::xctUnassigned}, {"calc", 1}, {"published", 1}}},
      {"RGB, the palette index in front",
       longForm(0x28, 0xA8, 2, 0xFFF0B000, 0),
       {{"type", wb::xctRgb}, {"rgb", 0xFF00B0F0}, {"calc", 1}, {"published", 1}}},
      {"indexed",
       longForm(0x10, 0x90, 1, 0x10, 0),
       {{"type", wb::xctIndexed}, {"index", 16}, {"calc", 1}, {"published", 1}}},
      {"theme with a tint",
       longForm(9, 0x89, 3, 4, -0.25),
       {{"type", wb::xctTheme}, {"index", 4}, {"tint", -0.25}, {"calc", 1}, {"published", 1}}},
      {"automatic, a plain tab, conditional formats not calculated",
       longForm(0x7F, 0x7F, 0, 0, 0),
       {{"type", wb::xctUnassigned}, {"calc", 0}, {"published", 1}}},
      {"none, not published",
       longForm(0x7F, 0x1FF, 4, 0, 0),
       {{"type", wb::xctUnassigned}, {"calc", 1}, {"published", 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Book b(Workbook({}, {{0x0862, c.body}}));
    const wb::TXc12SheetPr& p = b.sheet().SheetPr;
    Fields got{
        {"type", p.tabColor.ColorType}, {"calc", p.enableFormatConditionsCalculation}, {"published", p.published}};
    if (p.tabColor.ColorType == wb::xctIndexed || p.tabColor.ColorType == wb::xctTheme) got["index"] = p.tabColor.Index;
    if (p.tabColor.ColorType == wb::xctRgb) got["rgb"] = p.tabColor.RGB;
    if (p.tabColor.Tint != 0) got["tint"] = p.tabColor.Tint;
    EXPECT_EQ(got, c.expected);
    EXPECT_TRUE(b.errors.Messages().empty());
  }
}

// WINDOW1: the workbook window's place, size, tabs and flags, each number its own, each flag alone.
TEST(ReaderFields, WorkbookWindow) {
  auto window = [](int Flags) {
    return B().u16(0xFFF6).u16(35).u16(12000).u16(7000).u16(Flags).u16(2).u16(1).u16(1).u16(455).d;
  };
  const Fields numbers = {{"xWindow", -10}, {"yWindow", 35},   {"windowWidth", 12000}, {"windowHeight", 7000},
                          {"activeTab", 2}, {"firstSheet", 1}, {"tabRatio", 455}};
  const struct {
    int flags;
    Fields expected;
  } cases[] = {
      {0x00, {{"hidden", 0}, {"minimized", 0}, {"hScroll", 0}, {"vScroll", 0}, {"tabs", 0}}},
      {0x01, {{"hidden", 1}, {"minimized", 0}, {"hScroll", 0}, {"vScroll", 0}, {"tabs", 0}}},
      {0x02, {{"hidden", 0}, {"minimized", 1}, {"hScroll", 0}, {"vScroll", 0}, {"tabs", 0}}},
      {0x08, {{"hidden", 0}, {"minimized", 0}, {"hScroll", 1}, {"vScroll", 0}, {"tabs", 0}}},
      {0x10, {{"hidden", 0}, {"minimized", 0}, {"hScroll", 0}, {"vScroll", 1}, {"tabs", 0}}},
      {0x20, {{"hidden", 0}, {"minimized", 0}, {"hScroll", 0}, {"vScroll", 0}, {"tabs", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    Book b(Workbook({{0x003D, window(c.flags)}}, {}));
    ASSERT_EQ(b.manager.Workbook->BookViews.Count(), 1);
    const wb::TXc12BookView& v = *b.manager.Workbook->BookViews.GetItem(0);
    Fields expected = numbers;
    expected.insert(c.expected.begin(), c.expected.end());
    EXPECT_EQ(Fields({{"xWindow", v.xWindow},
                      {"yWindow", v.yWindow},
                      {"windowWidth", v.windowWidth},
                      {"windowHeight", v.windowHeight},
                      {"activeTab", v.activeTab},
                      {"firstSheet", v.firstSheet},
                      {"tabRatio", v.tabRatio},
                      {"hidden", v.visibility == wb::ST_Visibility_::hidden},
                      {"minimized", v.minimized},
                      {"hScroll", v.showHorizontalScroll},
                      {"vScroll", v.showVerticalScroll},
                      {"tabs", v.showSheetTabs}}),
              expected);
  }
}

// WRITEACCESS names the user who saved the workbook last: each record read sets the name (an empty
// one too, its count and option byte alone), blanks that pad it are dropped, and a count past the
// record gives no name rather than bytes after it. BIFF5's padded record is not read.
TEST(ReaderFields, WriteAccessUser) {
  auto access = [](const std::string& Name) { return Record{0x005C, B().ustr(Name).d}; };
  const struct {
    const char* what;
    std::vector<Record> records;
    std::u16string user;
  } cases[] = {
      {"a name", {access("Ann")}, u"Ann"},
      {"a name padded with blanks", {access("Ann   ")}, u"Ann"},
      {"an empty name after another", {access("Ann"), access("")}, u""},
      {"a count past the record after a name", {access("Ann"), {0x005C, B().u16(9).u8(0).str8("Bo").d}}, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Book b(Workbook(c.records, {}));
    EXPECT_EQ(b.manager.Workbook->WriteAccess, c.user);
  }
}

// FILESHARING (read-only recommended, the hash of the password to write, its user) is kept with the
// document as read and is not saved with the workbook.
TEST(ReaderFields, FileSharingIsReadNotSaved) {
  const Bytes sharing = B().u16(1).u16(0xCE4B).ustr("Ann").d;
  Book b(Workbook({{0x005B, sharing}}, {}));
  EXPECT_EQ(b.doc->FileSharing, sharing);
  core::Bytes saved;
  biff::TXLSWriteXLS(*b.doc).Write(&saved);
  const Bytes w = platform::storage::CompoundFile::parse(saved).root().open_stream(u"Workbook")->data;
  std::vector<int> ids;
  for (std::size_t p = 0; p + 4 <= w.size(); p += 4 + core::load_le16(&w[p + 2])) ids.push_back(core::load_le16(&w[p]));
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x005B), 0);
}

// A MULBLANK run covers its first column to the last XF it holds and no further: the cells around
// it, left and right, hold what their own records say.
TEST(ReaderFields, AMulblankRunCoversItsColumnsAlone) {
  const Bytes run = B().u16(4).u16(2).u16(16).u16(16).u16(16).u16(4).d;  // C5:E5
  Book b(Workbook({}, {{0x00BE, run}, {0x0203, B().u16(4).u16(6).u16(16).f64(7).d}}));
  wb::TXLSCellMMU& cells = *b.sheet().Cells;
  wb::TMMUCellRef r;
  EXPECT_FALSE(cells.FindCell(1, 4, r));
  for (int col = 2; col <= 4; ++col) {
    ASSERT_TRUE(cells.FindCell(col, 4, r)) << col;
    EXPECT_EQ(wb::TXLSCellMMU::CellType(r), wb::cvkBlank) << col;
  }
  EXPECT_FALSE(cells.FindCell(5, 4, r));
  ASSERT_TRUE(cells.FindCell(6, 4, r));
  EXPECT_EQ(wb::TXLSCellMMU::CellType(r), wb::cvkFloat);
}

// A rule's relative references are 16-bit row offsets from the first cell of its range: one far
// above it (A1 from A300) reads as far as it goes.
TEST(ReaderFields, ARulesRelativeReferencesReachFarFromItsFirstCell) {
  // CONDFMT over A300:A400, one CF of kind formula: =A300>A1, both relative.
  const Bytes condfmt = B().u16(1).u16(0).u16(299).u16(399).u16(0).u16(0).u16(1).u16(299).u16(399).u16(0).u16(0).d;
  const Bytes tokens = B().u8(0x2C).u16(0).u16(0xC000).u8(0x2C).u16(0x10000 - 299).u16(0xC000).u8(0x0D).d;
  const Bytes cf = B().u8(2).u8(0).u16(static_cast<int>(tokens.size())).u16(0).u32(0x003FFFFF).u16(0).raw(tokens).d;
  Book b(Workbook({}, {{0x01B0, condfmt}, {0x01B1, cf}}));
  const wb::TXc12ConditionalFormattings& list = *b.sheet().ConditionalFormats;
  ASSERT_EQ(list.Count(), 1);
  ASSERT_EQ(list.GetItem(0)->Rules.Count(), 1);
  EXPECT_EQ(list.GetItem(0)->Rules.GetItem(0)->Formulas[0], u"A300>A1");
}

// Values the format has no meaning for are read as the nearest it has, and each is named: a boolean
// of 2, an error code no error has (in a cell and as a formula's cached result), and a lone UTF-16
// surrogate in a label, a shared string or a sheet name, which other formats hold as U+FFFD.
TEST(ReaderFields, ValuesWithoutAMeaningAreNamedAsTheyAreRead) {
  Stream s;
  s.bof8(5);
  s.rec(0x0042, B().u16(1200).d);
  for (int i = 0; i < 5; ++i)
    s.rec(0x0031, B().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).sstr("Arial").d);
  for (int i = 0; i < 17; ++i)
    s.rec(0x00E0, B().u16(0).u16(0).u16(0xFFF5).u16(0x20).u16(0).u16(0).u16(0).u32(0).u16(0x20C0).d);
  s.rec(0x0085, B().u32(0).u8(0).u8(0).u8(2).u8(1).u16('S').u16(0xDC01).d);
  s.rec(0x00FC, B().u32(1).u32(1).u16(2).u8(1).u16('x').u16(0xD801).d);
  s.eof();
  s.bof8(0x10);
  s.rec(0x0205, B().u16(1).u16(1).u16(16).u8(2).u8(0).d);                        // B2: boolean 2
  s.rec(0x0205, B().u16(1).u16(2).u16(16).u8(0x99).u8(1).d);                     // C2: error 0x99
  s.rec(0x0204, B().u16(1).u16(3).u16(16).u16(2).u8(1).u16(0xD800).u16('y').d);  // D2
  s.rec(0x00FD, B().u16(1).u16(4).u16(16).u32(0).d);                             // E2: the shared string
  // F2: a formula (=1) whose cached result is error 0x99.
  s.rec(0x0006,
        B().u16(1).u16(5).u16(16).u8(2).u8(0).u8(0x99).u8(0).u16(0).u16(0xFFFF).u16(0).u32(0).u16(3).u8(0x1E).u16(1).d);
  s.eof();
  const Bytes file = Compound(s.d);
  Book b(file);
  wb::TXLSCellMMU& cells = *b.sheet().Cells;
  wb::TMMUCellRef r;
  ASSERT_TRUE(cells.FindCell(1, 1, r));
  EXPECT_TRUE(wb::TXLSCellMMU::GetBoolean(r));
  ASSERT_TRUE(cells.FindCell(2, 1, r));
  EXPECT_EQ(wb::TXLSCellMMU::GetError(r), wb::errNA);
  std::vector<std::string> said;
  for (const auto& m : b.errors.Messages()) said.push_back(core::utf16_to_utf8(m.Text));
  const char* expected[] = {
      "sheet name \"S\xEF\xBF\xBD\" holds a lone UTF-16 surrogate",
      "cell B2 of sheet \"S\xEF\xBF\xBD\" holds the boolean value 2: read as TRUE",
      "cell C2 of sheet \"S\xEF\xBF\xBD\" holds error code 0x99, which no error has: read as #N/A",
      "cell D2 of sheet \"S\xEF\xBF\xBD\" holds a lone UTF-16 surrogate",
      "cell E2 of sheet \"S\xEF\xBF\xBD\" holds a lone UTF-16 surrogate",
      "cell F2 of sheet \"S\xEF\xBF\xBD\" holds error code 0x99, which no error has: read as #N/A",
  };
  for (const char* e : expected)
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&](const std::string& m) { return m.find(e) != m.npos; }))
        << e << "\nsaid:\n"
        << ::testing::PrintToString(said);
  EXPECT_EQ(said.size(), std::size(expected)) << ::testing::PrintToString(said);
}

}  // namespace
}  // namespace reader_fields
