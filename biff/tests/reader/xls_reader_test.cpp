// The .xls reader over small workbooks built record by record: cells, formulas, styles, the
// shared-string table, names, old BIFF versions and bad input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "biff/biff_error.h"
#include "biff/chart/chart_model.h"
#include "biff/document/biff5_document.h"
#include "biff/document/sheet_data.h"
#include "biff/drawing/escher_drawing.h"
#include "biff/drawing/shape_objects.h"
#include "biff/formula_encoder/external_names.h"
#include "biff/tests/reader/record_bytes.h"
#include "biff/reader/xls_reader.h"
#include "biff/writer/xls_writer.h"
#include "core/byte_io.h"
#include "core/strings.h"
#include "core/testing/require_tool.h"
#include "core/testing/temp_dir.h"
#include "core/testing/tool_run.h"
#include "core/unicode.h"
#include "io/inflate_ahead.h"
#include "platform/storage/compound_file.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_store.h"
#include "workbook/error_manager.h"
#include "workbook/manager.h"
#include "workbook/shared_strings.h"
#include "workbook/style_sheet.h"
#include "workbook/testing/cell_printers.h"
#include "workbook/workbook_data.h"
#include "workbook/worksheet_data.h"

namespace {

namespace wb = workbook;
using Bytes = std::vector<std::uint8_t>;

using biff_testing::B;
using biff_testing::Compound;
using biff_testing::Stream;

// Globals of a BIFF8 workbook: fonts, one user number format, XFs, one sheet per name.
Stream Globals(const std::vector<std::string>& Sheets, int Fonts = 6) {
  Stream s;
  s.bof8(5);
  s.rec(0x0042, B().u16(1200).d);
  for (int i = 0; i < Fonts; ++i)
    s.rec(0x0031, B().u16(200 + 20 * i)
                      .u16(0)
                      .u16(0x7FFF)
                      .u16(i == 1 ? 700 : 400)
                      .u16(0)
                      .u8(0)
                      .u8(0)
                      .u8(0)
                      .u8(0)
                      .sstr("F" + std::to_string(i))
                      .d);
  s.rec(0x041E, B().u16(164).ustr("0.000\"kg\"").d);
  // XF 0..15 style XFs, then cell XFs: 16 General, 17 format 164 with font 4 (the unused index),
  // 18 format 14 with font 5.
  auto xf = [&](int font, int fmt) {
    s.rec(0x00E0, B().u16(font).u16(fmt).u16(0x0001).u16(0x20).u16(0).u16(0).u16(0).u32(0).u16(0x20C0).d);
  };
  for (int i = 0; i < 16; ++i) xf(0, 0);
  xf(0, 0);
  xf(3, 164);
  xf(5, 14);
  for (const auto& n : Sheets) s.rec(0x0085, B().u32(0).u8(0).u8(0).sstr(n).d);
  return s;
}

// This process's own folder for the files a test reads back: another checkout's tests, run at the
// same time, write files of the same names.
const core::testing::TempDir& Scratch() {
  static const core::testing::TempDir dir("thc_xls_reader");
  return dir;
}

// A workbook to read into; one made WithErrors false has no error manager, so its reader's
// warnings go nowhere.
struct Book {
  wb::TXLSErrorManager errors;
  wb::TXc12DataClassFactory factory;
  wb::TXc12Manager manager;
  std::unique_ptr<biff::TBIFF5> doc;
  explicit Book(bool WithErrors = true) : manager(&factory, WithErrors ? &errors : nullptr) {
    manager.CreateParts();
    doc = std::make_unique<biff::TBIFF5>(&manager);
  }
  void read(const Bytes& Workbook) {
    Bytes file = Compound(Workbook);
    biff::ReadXLSStream(*doc, core::ByteSpan(file.data(), file.size()));
  }
  // Reads Workbook as a file of its own, the records bare as older worksheet files hold them.
  void readFile(const Bytes& Workbook, const std::string& Name) {
    const std::string path = Scratch().file(Name);
    {
      std::ofstream f(path, std::ios::binary);
      f.write(reinterpret_cast<const char*>(Workbook.data()), static_cast<std::streamsize>(Workbook.size()));
    }
    errors.SetSaveToList(true);
    biff::ReadXLSFile(*doc, core::utf8_to_utf16(path));
    std::remove(path.c_str());
  }
  wb::TXLSCellMMU& cells(int Sheet) { return *manager.Worksheets->GetItem(Sheet)->Cells; }
  wb::TMMUCellRef at(int Sheet, int Col, int Row) {
    wb::TMMUCellRef r;
    EXPECT_TRUE(cells(Sheet).FindCell(Col, Row, r)) << Col << "," << Row;
    return r;
  }
};

// Check runs on the book read from Workbook and on that book saved as .xls and read again.
template <class F>
void AsReadAndAfterASave(const Bytes& Workbook, F Check) {
  Book b;
  b.read(Workbook);
  core::Bytes saved;
  biff::TXLSWriteXLS(*b.doc).Write(&saved);
  Book back;
  biff::ReadXLSStream(*back.doc, core::ByteSpan(saved.data(), saved.size()));
  for (Book* k : {&b, &back}) {
    SCOPED_TRACE(k == &b ? "read" : "saved and read again");
    Check(*k);
  }
}

// A stream seeds the reader's fuzz corpus when THC_XLS_READER_CORPUS names a folder.
void Seed(const std::string& Name, const Bytes& Workbook) {
  if (const char* dir = std::getenv("THC_XLS_READER_CORPUS"))
    std::ofstream(std::string(dir) + "/" + Name + ".bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(Workbook.data()), static_cast<std::streamsize>(Workbook.size()));
}

std::vector<std::u16string> Warnings(const wb::TXLSErrorManager& Errors) {
  std::vector<std::u16string> w;
  for (const wb::TXLSErrorMessage& m : Errors.Messages())
    if (!m.Text.empty() && m.Text[0] == u'W') w.push_back(m.Text);
  return w;
}

// The warnings of reading Workbook.
std::vector<std::u16string> WarningsOfReading(const Bytes& Workbook) {
  Book b;
  b.errors.SetSaveToList(true);
  b.read(Workbook);
  return Warnings(b.errors);
}

std::string ReadError(const Bytes& Workbook) {
  Book b;
  try {
    b.read(Workbook);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(XlsReader, CellRecordsOfEveryKindReachTheCellStore) {
  Stream s = Globals({"Data"});
  s.rec(0x00FC, B().u32(2).u32(2).ustr("alpha").ustr("beta").d);
  s.eof();
  s.bof8(0x10);
  s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(2.5).d);                                            // A1 NUMBER
  s.rec(0x027E, B().u16(1).u16(0).u16(16).u32((100 << 2) | 2).d);                                 // A2 RK integer 100
  s.rec(0x00BD, B().u16(2).u16(1).u16(16).u32((7 << 2) | 2).u16(17).u32((9 << 2) | 3).u16(3).d);  // B3:C3 MULRK
  s.rec(0x00FD, B().u16(3).u16(0).u16(16).u32(1).d);                                              // A4 LABELSST beta
  s.rec(0x0204, B().u16(4).u16(0).u16(16).ustr("direct").d);                                      // A5 LABEL
  s.rec(0x0205, B().u16(5).u16(0).u16(16).u8(1).u8(0).d);                                         // A6 TRUE
  s.rec(0x0205, B().u16(6).u16(0).u16(16).u8(0x07).u8(1).d);                                      // A7 #DIV/0!
  s.rec(0x0205, B().u16(7).u16(0).u16(16).u8(0x55).u8(1).d);  // A8 unknown error code
  s.rec(0x0201, B().u16(8).u16(0).u16(17).d);                 // A9 BLANK
  s.rec(0x00BE, B().u16(9).u16(0).u16(16).u16(17).u16(1).d);  // A10:B10 MULBLANK
  // Two areas, then three the read passes over: columns the wrong way round, a column past IV, rows the
  // wrong way round.
  const int areas[][4] = {{0, 1, 3, 4}, {5, 6, 0, 0}, {10, 11, 5, 4}, {12, 12, 0, 256}, {14, 13, 0, 1}};
  B mergedRecord = B().u16(5);
  for (const auto& a : areas) mergedRecord.u16(a[0]).u16(a[1]).u16(a[2]).u16(a[3]);  // rows, then columns
  s.rec(0x00E5, mergedRecord.d);
  s.eof();
  Book b;
  b.read(s.d);
  ASSERT_EQ(b.manager.Worksheets->Count(), 1);
  EXPECT_EQ(b.manager.Worksheets->GetItem(0)->Name, u"Data");
  auto& c = b.cells(0);
  EXPECT_DOUBLE_EQ(c.GetFloat(b.at(0, 0, 0)), 2.5);
  EXPECT_DOUBLE_EQ(c.GetFloat(b.at(0, 0, 1)), 100);
  EXPECT_DOUBLE_EQ(c.GetFloat(b.at(0, 1, 2)), 7);
  EXPECT_DOUBLE_EQ(c.GetFloat(b.at(0, 2, 2)), 0.09);
  EXPECT_EQ(c.GetStyle(b.at(0, 1, 2)), 17);
  EXPECT_EQ(c.GetStyle(b.at(0, 2, 2)), 18);
  std::u16string t;
  c.GetString(b.at(0, 0, 3), t);
  EXPECT_EQ(t, u"beta");
  c.GetString(b.at(0, 0, 4), t);
  EXPECT_EQ(t, u"direct");
  EXPECT_TRUE(c.GetBoolean(b.at(0, 0, 5)));
  EXPECT_EQ(c.GetError(b.at(0, 0, 6)) & 0x7F, wb::errDiv0);
  EXPECT_EQ(c.GetError(b.at(0, 0, 7)) & 0x7F, wb::errNA);
  EXPECT_EQ(c.CellType(b.at(0, 0, 8)), wb::cvkBlank);
  EXPECT_EQ(c.CellType(b.at(0, 1, 9)), wb::cvkBlank);
  auto& merged = *b.manager.Worksheets->GetItem(0)->MergedCells;
  ASSERT_EQ(merged.Count(), 2);
  EXPECT_EQ(merged.GetItem(0)->Area.Col1, 3);
  EXPECT_EQ(merged.GetItem(0)->Area.Row2, 1);
  EXPECT_EQ(merged.GetItem(1)->Area.Col2, 0);
}

// ROW records come before the cells of their rows (some producers write all of a sheet's first);
// the rows, their headers and the uses of their formats come out the same whichever comes first,
// Bit 15 of a ROW's height says the row has the default height (several producers write 0x80FF): read
// as part of the height, it made rows of 1,651 points. A height past the 409.5 points a row may have
// is read as 409.5, with a warning naming the row.
// A read starts from the start palette whatever a caller left in the process's palette: a font of
// colour 12 in a file without a PALETTE record has the start palette's colour 12.
TEST(XlsReader, IndexedColoursReadFromTheStartPalette) {
  Stream s = Globals({"S"});
  s.eof();
  s.bof8(0x10);
  s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(1).d);
  s.eof();
  Bytes w = s.d;
  std::size_t font = 0;
  for (std::size_t p = 0; p + 4 <= w.size() && !font; p += 4 + core::load_le16(&w[p + 2]))
    if (core::load_le16(&w[p]) == 0x0031) font = p + 4;
  ASSERT_NE(font, 0u);
  core::store_le16(&w[font + 4], 12);
  Book b;
  const wb::TXc12Palette process = wb::Xc12Palette();
  wb::Xc12Palette()[12] = 0x00ABCDEF;  // after the document is made, which starts from it too
  b.read(w);
  wb::Xc12Palette() = process;
  const wb::TXc12Fonts& fonts = *b.manager.StyleSheet->Fonts;
  int seen = 0;
  for (int i = 0; i < fonts.Count(); ++i) {
    const wb::TXc12Color& c = fonts.GetItem(i)->GetColor();
    if (c.ColorType != wb::xctIndexed || c.Index != 12) continue;
    ++seen;
    EXPECT_EQ(c.ARGB, wb::Xc12StartPalette()[12]) << "font " << i;
  }
  EXPECT_GT(seen, 0);
}

// A compound file whose header holds its byte order mark the wrong way round (FE FF) is read, with a
// warning: it was refused as no compound file.
TEST(XlsReader, AReversedByteOrderMarkIsReadWithAWarning) {
  Stream s = Globals({"S"});
  s.eof();
  s.bof8(0x10);
  s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(7.5).d);
  s.eof();
  Bytes file = Compound(s.d);
  ASSERT_EQ(core::load_le16(file.data() + 28), 0xFFFE);
  core::store_le16(file.data() + 28, 0xFEFF);
  Book b;
  b.errors.SetSaveToList(true);
  biff::ReadXLSStream(*b.doc, core::ByteSpan(file.data(), file.size()));
  EXPECT_DOUBLE_EQ(b.cells(0).GetFloat(b.at(0, 0, 0)), 7.5);
  const std::vector<std::u16string> w = Warnings(b.errors);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].find(u"byte order mark"), std::u16string::npos);
}

// A record whose length no record may have (over 8224 bytes, a ROW not 16 bytes long, an EOF with a
// body) swallowed the records after it without a word (13,093 cells behind a LABEL of 65,535 bytes).
// It is damage, named with its sheet and offset, and the read goes on at the next plausible record.
TEST(XlsReader, ARecordOfAnImpossibleLengthCostsOnlyItself) {
  auto number = [](Stream& S, int Row, int Col, double V) { S.rec(0x0203, B().u16(Row).u16(Col).u16(16).f64(V).d); };
  auto header = [](Stream& S, int Id, int Length) {
    S.d.insert(S.d.end(), {std::uint8_t(Id), std::uint8_t(Id >> 8), std::uint8_t(Length), std::uint8_t(Length >> 8)});
  };
  const struct {
    const char* what;
    std::function<void(Stream&)> damage;  // written between A1 and A2 of sheet "S"
    int rows;                             // cells A2 to A(rows) follow
    const char16_t* said;                 // words of the warning
    bool ends = false;                    // the damaged record ends sheet "S": no EOF of its own follows
  } cases[] = {
      {"a LABEL of 65535 bytes",
       [&](Stream& s) {
         header(s, 0x0204, 65535);
         s.d.insert(s.d.end(), {0, 0, 1, 0, 16, 0, 2, 0, 0, 'h', 'i'});
       },
       5, u"record 0x0204 at offset 0x"},
      {"a ROW of 8224 bytes",
       [&](Stream& s) {
         header(s, 0x0208, 8224);
         const Bytes row = B().u16(0).u16(0).u16(2).u16(400).u16(0).u16(0).u8(0x40).u8(1).u16(15).d;
         s.d.insert(s.d.end(), row.begin(), row.end());
       },
       700, u"record 0x0208 at offset 0x"},
      // An EOF whose length takes in the next sheet's BOF still ends its sheet; the next sheet is read.
      {"an EOF of 20 bytes", [&](Stream& s) { header(s, 0x000A, 20); }, 1, u"record 0x000A at offset 0x", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s = Globals({"S", "T"});
    s.eof();
    s.bof8(0x10);
    number(s, 0, 0, 1);
    c.damage(s);
    for (int r = 1; r < c.rows; ++r) number(s, r, 0, r + 1);
    if (!c.ends) s.eof();
    s.bof8(0x10);
    number(s, 0, 0, 42);
    s.eof();
    Seed(c.ends ? "eof_with_body" : "record_length_damage", s.d);
    Book b;
    b.errors.SetSaveToList(true);
    b.read(s.d);
    for (int r = 0; r < c.rows; ++r) EXPECT_DOUBLE_EQ(b.cells(0).GetFloat(b.at(0, 0, r)), r + 1) << r;
    EXPECT_DOUBLE_EQ(b.cells(1).GetFloat(b.at(1, 0, 0)), 42);
    const std::vector<std::u16string> w = Warnings(b.errors);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].find(c.said), std::u16string::npos) << core::utf16_to_utf8(w[0]);
    EXPECT_NE(w[0].find(u"of sheet \"S\""), std::u16string::npos);
  }
}

// The theme and the extended cell formats and styles of the globals have no place in the model: the read
// names what it leaves out, once, where it passed them over without a word, and keeps none of them.
TEST(XlsReader, TheThemeAndExtendedFormatsLeftOutAreNamed) {
  const Bytes frt = B().u16(0).u16(0).u32(0).u32(0).d;
  const struct {
    const char* what;
    int themes, xfs, styles;
    const char16_t* said;
  } cases[] = {
      {"none", 0, 0, 0, nullptr},
      {"all three", 1, 2, 1,
       u"its theme (THEME), the theme colours, tints and gradient fills of 2 cell formats (XFEXT) and the extended "
       u"properties of 1 style (STYLEEXT) are left out"},
      {"one cell format", 0, 1, 0,
       u": the theme colours, tints and gradient fills of 1 cell format (XFEXT) are left out"},
      {"styles and a theme", 1, 0, 3, u"its theme (THEME) and the extended properties of 3 styles (STYLEEXT) are left"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s = Globals({"S"});
    for (int i = 0; i < c.themes; ++i) s.rec(0x0896, frt);
    for (int i = 0; i < c.xfs; ++i) s.rec(0x087D, frt);
    for (int i = 0; i < c.styles; ++i) s.rec(0x0892, frt);
    s.eof();
    s.bof8(0x10);
    s.eof();
    Book b;
    b.errors.SetSaveToList(true);
    b.read(s.d);
    // Nor are they kept as they stand: a save writes the cell formats and styles without them.
    for (const std::uint16_t id : {0x0896, 0x087D, 0x0892}) EXPECT_EQ(b.doc->Globals().IndexOf(id), -1) << id;
    const std::vector<std::u16string> w = Warnings(b.errors);
    if (!c.said) {
      EXPECT_TRUE(w.empty());
      continue;
    }
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].find(c.said), std::u16string::npos) << core::utf16_to_utf8(w[0]);
  }
}

TEST(XlsReader, RowHeightsLeaveTheirDefaultFlagAndStayWithinTheLimit) {
  const struct {
    int stored, flags;
    int height;
    const char* said;  // the height the warning gives, in points; none for a row within the limit
  } rows[] = {
      {0x80FF, 0x00, 255, nullptr}, {0x80FF, 0x40, 255, nullptr}, {300, 0x40, 300, nullptr},
      {8190, 0x40, 8190, nullptr},  {8191, 0x40, 8190, "409.55"}, {0x7FFF, 0x40, 8190, "1638.35"},
  };
  Stream s = Globals({"Rows"});
  s.eof();
  s.bof8(0x10);
  for (std::size_t i = 0; i < std::size(rows); ++i)
    s.rec(
        0x0208,
        B().u16(static_cast<int>(i)).u16(0).u16(1).u16(rows[i].stored).u16(0).u16(0).u8(rows[i].flags).u8(1).u16(15).d);
  s.eof();
  Book b;
  b.errors.SetSaveToList(true);
  b.read(s.d);
  const std::vector<std::u16string> warnings = Warnings(b.errors);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    wb::TMMURowHeader h = b.cells(0).FindRow(static_cast<int>(i));
    ASSERT_TRUE(h);
    EXPECT_EQ(h.Height(), rows[i].height);
    const std::u16string row = u"row " + core::u16(std::to_string(i + 1)) + u" of sheet \"Rows\" is " +
                               core::u16(rows[i].said ? rows[i].said : "") +
                               u" points high, more than the 409.5 a row may be: it is read as 409.5 points high";
    EXPECT_EQ(std::any_of(warnings.begin(), warnings.end(),
                          [&](const std::u16string& w) { return w.find(row) != std::u16string::npos; }),
              rows[i].said != nullptr);
  }
}

// for rows with cells, a row without cells and a sheet whose stream ends without its EOF.
TEST(XlsReader, RowRecordsGiveTheSameRowsBeforeOrAfterTheirCells) {
  struct RowCase {
    int row, height, flags;  // flags: 0x20 hidden, 0x40 custom height, 0x80 formatted (XF 17)
    bool cells;
  };
  const RowCase rows[] = {
      {0, 400, 0x40, true}, {1, 300, 0x80 | 0x40, true}, {2, 255, 0x20, false}, {5, 600, 0x80, true}};
  auto rowRec = [](const RowCase& r) {
    return B().u16(r.row).u16(0).u16(3).u16(r.height).u16(0).u16(0).u8(r.flags).u8(1).u16(17).d;
  };
  auto cellRecs = [&](Stream& s, int FromRow, int ToRow) {
    for (const RowCase& r : rows)
      if (r.cells && r.row >= FromRow && r.row <= ToRow)
        for (int col = 0; col < 3; ++col) s.rec(0x0203, B().u16(r.row).u16(col).u16(16).f64(r.row * 10 + col).d);
  };
  auto rowRecs = [&](Stream& s, int FromRow, int ToRow) {
    for (const RowCase& r : rows)
      if (r.row >= FromRow && r.row <= ToRow) s.rec(0x0208, rowRec(r));
  };
  // Rows first, rows after their cells, or blocks of rows each in front of its cells (as most
  // producers write them: the rows of one block are applied when the next block starts).
  enum class Order { RowsFirst, RowsAfter, InBlocks };
  struct Seen {
    std::vector<std::vector<int>> headers;
    int xf0 = 0, xf17 = 0;
  };
  auto read = [&](Order order, bool withEof) {
    Stream s = Globals({"Data"});
    s.eof();
    s.bof8(0x10);
    switch (order) {
      case Order::RowsFirst:
        rowRecs(s, 0, 5);
        cellRecs(s, 0, 5);
        break;
      case Order::RowsAfter:
        cellRecs(s, 0, 5);
        rowRecs(s, 0, 5);
        break;
      case Order::InBlocks:
        rowRecs(s, 0, 2);
        cellRecs(s, 0, 2);
        rowRecs(s, 3, 5);
        cellRecs(s, 3, 5);
        break;
    }
    if (withEof) s.eof();
    Book b;
    b.read(s.d);
    Seen seen;
    for (const RowCase& r : rows) {
      wb::TMMURowHeader h = b.cells(0).FindRow(r.row);
      EXPECT_TRUE(h) << r.row;
      if (h) seen.headers.push_back({r.row, h.Height(), h.Flags(), h.Style()});
    }
    seen.xf0 = b.manager.StyleSheet->XFs->GetItem(0)->RefCount;
    // The formatted rows' format in the model (the file's XF 17).
    const int rowStyle = seen.headers.size() == 4 ? seen.headers[1][3] : 0;
    seen.xf17 = b.manager.StyleSheet->XFs->GetItem(rowStyle)->RefCount;
    double sum = 0;
    auto& c = b.cells(0);
    c.BeginIterate(0);
    while (c.IterNext()) sum += c.IterFloat();
    EXPECT_DOUBLE_EQ(sum, 3 * (0 + 10 + 50) + 3 * 3);
    return seen;
  };
  for (bool withEof : {true, false}) {
    SCOPED_TRACE(withEof ? "with EOF" : "without EOF");
    const Seen before = read(Order::RowsFirst, withEof);
    for (Order other : {Order::RowsAfter, Order::InBlocks}) {
      const Seen seen = read(other, withEof);
      EXPECT_EQ(before.headers, seen.headers);
      EXPECT_EQ(before.xf0, seen.xf0);
      EXPECT_EQ(before.xf17, seen.xf17);
    }
    ASSERT_EQ(before.headers.size(), 4u);
    EXPECT_NE(before.headers[1][3], 0);
    EXPECT_EQ(before.headers[1], (std::vector<int>{1, 300, wb::TMMURowHeader::rhfCustomHeight, before.headers[3][3]}));
    EXPECT_EQ(before.headers[2], (std::vector<int>{2, 255, wb::TMMURowHeader::rhfHidden, 0}));
  }
}

// A read stopped from its progress callback keeps what it read of the sheet it stopped in: the rows
// whose ROW records came after their cells, as some producers write them, keep their heights, and a
// row without cells is kept as well.
TEST(XlsReader, AReadAbortedInsideASheetKeepsItsRows) {
  Stream s = Globals({"Data"});
  s.eof();
  s.bof8(0x10);
  s.rec(0x0203, B().u16(3).u16(0).u16(16).f64(1).d);
  s.rec(0x0208, B().u16(3).u16(0).u16(1).u16(600).u16(0).u16(0).u8(0x40).u8(1).u16(15).d);
  s.rec(0x0208, B().u16(7).u16(0).u16(0).u16(255).u16(0).u16(0).u8(0x20).u8(1).u16(15).d);
  // A record nothing reads, most of the stream: the read is stopped once it is in.
  s.rec(0x0088, Bytes(6000, 0));
  s.rec(0x0203, B().u16(9).u16(0).u16(16).f64(2).d);
  s.eof();
  Book b;
  b.doc->OnProgress = [&](biff::TBIFF5& Doc, int Percent) {
    if (Percent >= 50) Doc.Abort = true;
  };
  b.read(s.d);
  ASSERT_TRUE(b.doc->Aborted());
  EXPECT_TRUE(b.cells(0).CellIsEmpty(0, 9)) << "read past the abort";
  const wb::TMMURowHeader high = b.cells(0).FindRow(3), hidden = b.cells(0).FindRow(7);
  ASSERT_TRUE(high);
  ASSERT_TRUE(hidden);
  EXPECT_EQ(high.Height(), 600);
  EXPECT_EQ(high.Flags(), wb::TMMURowHeader::rhfCustomHeight);
  EXPECT_EQ(hidden.Flags(), wb::TMMURowHeader::rhfHidden);
}

TEST(XlsReader, FontIndexFourIsTheUnusedSlotAndFormatsGoByTheirId) {
  Stream s = Globals({"S"});
  s.eof();
  s.bof8(0x10);
  s.rec(0x0203, B().u16(0).u16(0).u16(17).f64(1).d);
  s.rec(0x0203, B().u16(0).u16(1).u16(18).f64(1).d);
  s.eof();
  Book b;
  b.read(s.d);
  auto& ss = *b.manager.StyleSheet;
  // Built-in font, four file fonts, the placeholder, then the fifth and sixth file fonts.
  ASSERT_EQ(ss.Fonts->Count(), 8);
  EXPECT_EQ(ss.Fonts->GetItem(4)->GetName(), u"F3");
  EXPECT_EQ(ss.Fonts->GetItem(6)->GetName(), u"F4");
  EXPECT_TRUE(ss.Fonts->GetItem(2)->GetStyle() & wb::FontStyleBit(wb::xfsBold));
  // XF 17 names file font 3 (the fourth FONT record), XF 18 file font 5 (the fifth record).
  EXPECT_EQ(ss.XFs->GetItem(18)->GetFont()->GetName(), u"F3");
  EXPECT_EQ(ss.XFs->GetItem(19)->GetFont()->GetName(), u"F4");
  EXPECT_EQ(ss.XFs->GetItem(18)->GetNumberFormat()->GetMask(), u"0.000\"kg\"");
  EXPECT_EQ(ss.XFs->GetItem(19)->GetNumberFormat()->Index, 14);
}

// Column widths count the digits of the file's first font, its Normal style's: the model's Normal
// font (font 0, the first font of an .xlsx save) is that font, before and after an .xls save.
TEST(XlsReader, TheNormalFontIsTheFilesFirstFont) {
  Stream s = Globals({"S"});
  s.eof();
  s.bof8(0x10);
  s.eof();
  AsReadAndAfterASave(s.d, [](Book& b) {
    const wb::TXc12Font& normal = *b.manager.StyleSheet->Fonts->GetItem(0);
    EXPECT_EQ(normal.GetName(), u"F0");
    EXPECT_EQ(normal.GetSize(), 10);
    EXPECT_EQ(normal.GetStyle(), 0);
  });
}

// The East Asian built-in formats 50 to 58 are dates and times in the language of the workbook's
// fonts' character set; a FORMAT record that defines one of them keeps its own mask.
TEST(XlsReader, EastAsianBuiltInFormatsAreDatesOfTheirLanguage) {
  const struct {
    int Charset;
    const char16_t* Format50;
    const char16_t* Format56;
  } cases[] = {
      {128, u"[$-411]ge.m.d", u"m\"\u6708\"d\"\u65E5\""},
      {134, u"yyyy\"\u5E74\"m\"\u6708\"", u"\u4E0A\u5348/\u4E0B\u5348h\"\u65F6\"mm\"\u5206\"ss\"\u79D2\""},
      {136, u"[$-404]e/m/d", u"\u4E0A\u5348/\u4E0B\u5348hh\"\u6642\"mm\"\u5206\"ss\"\u79D2\""},
      {129, u"yyyy\"\u5E74\" mm\"\u6708\" dd\"\u65E5\"", u"yyyy-mm-dd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Charset);
    Stream s;
    s.bof8(5);
    s.rec(0x0042, B().u16(1200).d);
    for (int i = 0; i < 5; ++i)
      s.rec(0x0031, B().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(c.Charset).u8(0).sstr("F").d);
    s.rec(0x041E, B().u16(57).ustr("yy/mm").d);
    for (int i = 0; i < 16; ++i)
      s.rec(0x00E0, B().u16(0).u16(0).u16(0xFFF5).u16(0x20).u16(0).u16(0).u16(0).u32(0).u16(0x20C0).d);
    for (int fmt : {50, 56, 57})
      s.rec(0x00E0, B().u16(0).u16(fmt).u16(0x0001).u16(0x20).u16(0).u16(0).u16(0).u32(0).u16(0x20C0).d);
    s.rec(0x0085, B().u32(0).u8(0).u8(0).sstr("S").d);
    s.eof();
    s.bof8(0x10);
    s.rec(0x0203, B().u16(0).u16(0).u16(17).f64(45000).d);
    s.eof();
    Book b;
    b.read(s.d);
    const wb::TXc12XFs& xfs = *b.manager.StyleSheet->XFs;
    EXPECT_EQ(xfs.GetItem(17)->GetNumberFormat()->GetMask(), c.Format50);
    EXPECT_EQ(xfs.GetItem(18)->GetNumberFormat()->GetMask(), c.Format56);
    EXPECT_EQ(xfs.GetItem(19)->GetNumberFormat()->GetMask(), u"yy/mm");
    // A save leaves the implied formats implied and keeps the one the file defined.
    core::Bytes saved;
    biff::TXLSWriteXLS(*b.doc).Write(&saved);
    Book back;
    biff::ReadXLSStream(*back.doc, core::ByteSpan(saved.data(), saved.size()));
    const wb::TXc12NumberFormats& formats = *back.manager.StyleSheet->NumberFormats;
    ASSERT_GT(formats.Count(), 57);
    EXPECT_EQ(formats.GetItem(50)->GetMask(), c.Format50);
    EXPECT_EQ(formats.GetItem(56)->GetMask(), c.Format56);
    EXPECT_EQ(formats.GetItem(57)->GetMask(), u"yy/mm");
  }
}

TEST(XlsReader, SharedStringsJoinTheirPiecesAcrossContinueRecords) {
  Stream s = Globals({"S"});
  // "abcdef" split after "abc"; the second piece switches to 16-bit characters.
  Bytes sst = B().u32(3).u32(3).ustr("first").u16(6).u8(0).str8("abc").d;
  s.rec(0x00FC, sst);
  s.rec(0x003C,
        B().u8(1).u16('d').u16(0x4E2D).u16('f').u16(2).u8(0x08).u16(2).str8("xy").u16(0).u16(0).u16(1).u16(1).d);
  s.eof();
  s.bof8(0x10);
  for (int i = 0; i < 3; ++i) s.rec(0x00FD, B().u16(i).u16(0).u16(16).u32(i).d);
  s.eof();
  Book b;
  b.read(s.d);
  ASSERT_EQ(b.manager.SST->Count(), 3);
  EXPECT_EQ(b.manager.SST->GetText(0), u"first");
  EXPECT_EQ(b.manager.SST->GetText(1), u"abcd\u4E2Df");
  EXPECT_EQ(b.manager.SST->GetText(2), u"xy");
  EXPECT_EQ(wb::TXc12DataSST::GetFontRunCount(b.manager.SST->GetItems(2)), 2);
}

// Reads into Into a workbook whose shared-string table of two strings is the SST body First and the
// CONTINUE bodies Pieces, its sheet showing both strings; the stream is kept as the fuzz seed SeedName.
void ReadTwoSharedStrings(Book& Into, const Bytes& First, const std::vector<Bytes>& Pieces, const char* SeedName) {
  Stream s = Globals({"S"});
  s.rec(0x00FC, First);
  for (const Bytes& piece : Pieces) s.rec(0x003C, piece);
  s.eof();
  s.bof8(0x10);
  for (int i = 0; i < 2; ++i) s.rec(0x00FD, B().u16(i).u16(0).u16(16).u32(i).d);
  s.eof();
  Seed(SeedName, s.d);
  Into.errors.SetSaveToList(true);
  Into.read(s.d);
}

// A string whose characters go on past a CONTINUE record that holds nothing, or its option byte
// alone, reads whole, as other readers read it: it was cut there, and the strings after it lost.
TEST(XlsReader, SharedStringsGoOnPastEmptyContinueRecords) {
  const struct {
    const char* what;
    std::vector<Bytes> between;  // CONTINUE bodies between "abc" and the piece holding "def"
  } cases[] = {
      {"an empty piece", {{}}},
      {"the option byte alone", {{1}}},
      {"both, then the option byte alone", {{}, {0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Bytes> pieces = c.between;
    pieces.push_back(B().u8(1).u16('d').u16(0x4E2D).u16('f').ustr("next").d);
    Book b;
    ReadTwoSharedStrings(b, B().u32(2).u32(2).u16(6).u8(0).str8("abc").d, pieces, "sst_empty_continue");
    ASSERT_EQ(b.manager.SST->Count(), 2);
    EXPECT_EQ(b.manager.SST->GetText(0), u"abcd\u4E2Df");
    EXPECT_EQ(b.manager.SST->GetText(1), u"next");
    EXPECT_TRUE(Warnings(b.errors).empty());
  }
}

// A piece of 16-bit characters that ends with one byte over (a character cannot be split there) has
// that byte skipped, with a warning naming the string: the characters go on in the next piece, after
// its option byte, as other readers read them, where the whole table after it was lost.
TEST(XlsReader, SharedStringsSkipAByteLeftOverAtAPieceEnd) {
  const struct {
    const char* what;
    std::vector<Bytes> pieces;  // CONTINUE bodies after the SST piece ending in "ab" and a byte over
  } cases[] = {
      {"the next piece goes on", {B().u8(1).u16('c').u16(0x4E2D).ustr("next").d}},
      {"past an empty piece and another byte over",
       {{}, B().u8(1).u16('c').u8(0).d, B().u8(1).u16(0x4E2D).ustr("next").d}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Book b;
    ReadTwoSharedStrings(b, B().u32(2).u32(2).u16(4).u8(1).u16('a').u16('b').u8(0x7A).d, c.pieces,
                         "sst_byte_left_over");
    ASSERT_EQ(b.manager.SST->Count(), 2);
    EXPECT_EQ(b.manager.SST->GetText(0), u"abc\u4E2D");
    EXPECT_EQ(b.manager.SST->GetText(1), u"next");
    const std::vector<std::u16string> warnings = Warnings(b.errors);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(u"string 1 of the shared-string table"), std::u16string::npos)
        << core::utf16_to_utf8(warnings[0]);
    EXPECT_NE(warnings[0].find(u"a byte left over"), std::u16string::npos) << core::utf16_to_utf8(warnings[0]);
  }
}

// Strings with formatting runs, an extension or both read whole where they lie in one record, and
// alike where a CONTINUE record cuts their runs, their extension or the count that begins a string:
// every text, run and font in order, and the strings after an extension where they begin.
TEST(XlsReader, SharedStringsWithRunsAndExtensionsReadAlikeWholeOrCut) {
  struct Str {
    std::u16string text;
    bool wide;
    std::uint8_t flags;                     // 0x08 runs, 0x04 extension
    std::vector<std::pair<int, int>> runs;  // character, font as the file numbers it
    int ext;                                // extension bytes
  };
  const std::vector<Str> strings = {
      {u"abc", false, 0x08, {{0, 1}, {2, 3}}, 0},
      {u"\u6E29\u5EA6 x", true, 0x0C, {{1, 2}, {3, 0}}, 5},
      {u"ext", false, 0x04, {}, 3},
      {u"none", false, 0x08, {}, 0},
      {u"\u7B2C1\u884C", true, 0x08, {{0, 3}, {1, 0}, {2, 3}}, 0},
      {u"plain", false, 0x00, {}, 0},
  };
  // The table's bytes, and where the runs and the extension of the second string begin.
  B sst;
  sst.u32(static_cast<std::uint32_t>(strings.size())).u32(static_cast<std::uint32_t>(strings.size()));
  std::size_t runsAt = 0, extAt = 0, thirdAt = 0;
  for (std::size_t i = 0; i < strings.size(); ++i) {
    const Str& t = strings[i];
    if (i == 2) thirdAt = sst.d.size();
    sst.u16(static_cast<int>(t.text.size())).u8((t.wide ? 1 : 0) | t.flags);
    if (t.flags & 0x08) sst.u16(static_cast<int>(t.runs.size()));
    if (t.flags & 0x04) sst.u32(static_cast<std::uint32_t>(t.ext));
    for (const char16_t c : t.text) t.wide ? sst.u16(c) : sst.u8(c);
    if (i == 1) runsAt = sst.d.size();
    for (const auto& [at, font] : t.runs) sst.u16(at).u16(font);
    if (i == 1) extAt = sst.d.size();
    for (int k = 0; k < t.ext; ++k) sst.u8(0xA0 + k);
  }
  const struct {
    const char* what;
    std::size_t cut;  // where a CONTINUE record takes over; 0: the table in one record
  } cases[] = {
      {"whole in one record", 0},
      {"a CONTINUE inside the runs", runsAt + 2},
      {"a CONTINUE inside the extension", extAt + 3},
      {"a CONTINUE after the first byte of a string's count", thirdAt + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s = Globals({"S"});
    const std::size_t cut = c.cut ? c.cut : sst.d.size();
    s.rec(0x00FC, Bytes(sst.d.begin(), sst.d.begin() + static_cast<std::ptrdiff_t>(cut)));
    if (c.cut) s.rec(0x003C, Bytes(sst.d.begin() + static_cast<std::ptrdiff_t>(cut), sst.d.end()));
    s.eof();
    s.bof8(0x10);
    for (std::size_t i = 0; i < strings.size(); ++i)
      s.rec(0x00FD, B().u16(static_cast<int>(i)).u16(0).u16(16).u32(static_cast<std::uint32_t>(i)).d);
    s.eof();
    Book b;
    b.read(s.d);
    EXPECT_EQ(b.errors.GetWarningCount(), 0);
    ASSERT_EQ(b.manager.SST->Count(), static_cast<int>(strings.size()));
    for (std::size_t i = 0; i < strings.size(); ++i) {
      SCOPED_TRACE(i);
      const Str& t = strings[i];
      const wb::TXc12SSTString* rec =
          b.manager.SST->GetItems(b.cells(0).GetStringIndex(b.at(0, 0, static_cast<int>(i))));
      EXPECT_EQ(wb::TXc12DataSST::RecordText(rec), t.text);
      ASSERT_EQ(wb::TXc12DataSST::GetFontRunCount(rec), static_cast<int>(t.runs.size()));
      for (std::size_t k = 0; k < t.runs.size(); ++k) {
        EXPECT_EQ(wb::TXc12DataSST::GetFontRun(rec, static_cast<int>(k)).Index, t.runs[k].first) << k;
        // The model holds the file's font n at n + 1.
        EXPECT_EQ(wb::TXc12DataSST::GetFontRun(rec, static_cast<int>(k)).Font,
                  b.manager.StyleSheet->Fonts->GetItem(t.runs[k].second + 1))
            << k;
      }
    }
  }
}

// A shared-string table of Texts, declaring Declared strings, in SST and CONTINUE pieces of at most
// Max bytes. The characters
// of a string are cut where a piece ends (the next piece leads with their option byte); the
// formatting runs of a rich string (every seventh) are cut anywhere.
std::vector<Bytes> SSTPieces(const std::vector<std::u16string>& Texts, std::uint32_t Declared, std::size_t Max) {
  std::vector<Bytes> pieces{B().u32(Declared).u32(Declared).d};
  auto room = [&] { return Max - pieces.back().size(); };
  auto put = [&](std::uint8_t Byte) {
    if (room() == 0) pieces.emplace_back();
    pieces.back().push_back(Byte);
  };
  for (std::size_t i = 0; i < Texts.size(); ++i) {
    const std::u16string& t = Texts[i];
    const bool wide = std::any_of(t.begin(), t.end(), [](char16_t c) { return c > 0xFF; });
    const bool rich = i % 7 == 3;
    if (room() < 5) pieces.emplace_back();
    B head;
    head.u16(static_cast<int>(t.size())).u8((wide ? 1 : 0) | (rich ? 8 : 0));
    if (rich) head.u16(1);
    pieces.back().insert(pieces.back().end(), head.d.begin(), head.d.end());
    for (const char16_t c : t) {
      if (room() < (wide ? 2u : 1u)) pieces.push_back({static_cast<std::uint8_t>(wide ? 1 : 0)});
      pieces.back().push_back(static_cast<std::uint8_t>(c));
      if (wide) pieces.back().push_back(static_cast<std::uint8_t>(c >> 8));
    }
    if (rich) {
      const Bytes run = B().u16(1).u16(1).d;  // from character 1 on, font 1
      for (const std::uint8_t b : run) put(b);
    }
  }
  return pieces;
}

// A table larger than the windows a large workbook stream is read through: read from the file,
// every string and run is the one read from the same stream in memory, the strings cut at piece
// ends and the pieces cut at window edges; cut short, both reads fail alike.
TEST(XlsReader, ASharedStringTableReadThroughWindowsReadsAsInMemory) {
  std::vector<std::u16string> texts;
  for (int i = 0; i < 14000; ++i) {
    std::u16string t = core::utf8_to_utf16("s" + std::to_string(i) + ":");
    t.append(static_cast<std::size_t>(i * 37 % 240), static_cast<char16_t>(u'a' + i % 26));
    if (i % 5 == 0) t += u'\u4E2D';
    texts.push_back(t);
  }
  // Declared: all strings, or fewer than the pieces hold (the rest is passed over); Cut: the last
  // piece's header promises more than the stream holds.
  auto workbook = [&](std::uint32_t Declared, bool Cut) {
    Stream s = Globals({"S"});
    const std::vector<Bytes> pieces = SSTPieces(texts, Declared, 8224);
    for (std::size_t k = 0; k < pieces.size(); ++k) s.rec(k == 0 ? 0x00FC : 0x003C, pieces[k]);
    if (Cut) {
      s.d.resize(s.d.size() - 100);
      return s.d;
    }
    s.eof();
    s.bof8(0x10);
    for (int r = 0; r < 3; ++r) s.rec(0x00FD, B().u16(r).u16(0).u16(16).u32(static_cast<std::uint32_t>(r * 6500)).d);
    s.eof();
    return s.d;
  };
  const core::testing::TempDir dir("thc_xls_reader");
  auto readFile = [&](const Bytes& Stream, Book& Into) {
    const std::string path = dir.file("sst.xls");
    const Bytes file = Compound(Stream);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    biff::ReadXLSFile(*Into.doc, core::utf8_to_utf16(path));
  };
  for (const std::uint32_t declared : {14000u, 13001u}) {
    SCOPED_TRACE(declared);
    const Bytes whole = workbook(declared, false);
    ASSERT_GT(whole.size(), biff::TXLSStream::kWindowedFrom);
    Book fromFile, inMemory;
    readFile(whole, fromFile);
    inMemory.read(whole);
    for (Book* b : {&fromFile, &inMemory}) {
      ASSERT_EQ(b->manager.SST->Count(), static_cast<int>(declared));
      for (int i = 0; i < b->manager.SST->Count(); ++i) {
        ASSERT_EQ(b->manager.SST->GetText(i), texts[static_cast<std::size_t>(i)]) << i;
        ASSERT_EQ(wb::TXc12DataSST::GetFontRunCount(b->manager.SST->GetItems(i)), i % 7 == 3 ? 1 : 0) << i;
      }
      EXPECT_EQ(b->cells(0).GetStringIndex(b->at(0, 0, 2)), 13000);
      EXPECT_EQ(b->errors.GetWarningCount(), 0);
    }
  }

  // A table that declares a string more than it holds warns as much, read either way (the file read
  // names the file, the stream in memory the workbook).
  {
    const Bytes more = workbook(14001, false);
    Book fromFile, inMemory;
    for (Book* b : {&fromFile, &inMemory}) b->errors.SetSaveToList(true);
    readFile(more, fromFile);
    inMemory.read(more);
    for (Book* b : {&fromFile, &inMemory}) {
      SCOPED_TRACE(b == &fromFile ? "through windows" : "in memory");
      EXPECT_EQ(b->manager.SST->Count(), 14000);
      std::vector<std::u16string> warnings;
      for (const auto& m : b->errors.Messages()) warnings.push_back(m.Text);
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find(u": the shared-string table declares 14001 strings but holds 14000 (its records end); "
                                 u"cells that refer past them are left empty"),
                std::u16string::npos)
          << core::utf16_to_utf8(warnings[0]);
    }
  }

  const Bytes cut = workbook(14000, true);
  std::string fileError;
  try {
    Book b;
    readFile(cut, b);
  } catch (const std::exception& e) {
    fileError = e.what();
  }
  const std::string memoryError = ReadError(cut);
  EXPECT_NE(fileError.find("Unexpected end of file"), std::string::npos) << fileError;
  EXPECT_NE(memoryError.find("Unexpected end of file"), std::string::npos) << memoryError;
}

// The strings of the shared-string table of a saved file (a compound file), each with the option
// byte of every piece its characters lie in: its header's, then that of each CONTINUE record it runs
// on into.
struct SavedString {
  std::u16string text;
  std::vector<std::uint8_t> widths;
};

std::vector<SavedString> SavedStrings(const Bytes& File) {
  const platform::storage::CompoundFile cf = platform::storage::CompoundFile::parse(File);
  const platform::storage::Stream* stream = cf.root().open_stream(u"Workbook");
  if (!stream) throw std::runtime_error("no workbook stream");
  const Bytes& d = stream->data;
  std::vector<Bytes> pieces;
  for (std::size_t p = 0; p + 4 <= d.size();) {
    const int id = core::load_le16(&d[p]), n = core::load_le16(&d[p + 2]);
    if (id == 0x00FC || (id == 0x003C && !pieces.empty()))
      pieces.emplace_back(d.begin() + static_cast<std::ptrdiff_t>(p + 4),
                          d.begin() + static_cast<std::ptrdiff_t>(p + 4 + static_cast<std::size_t>(n)));
    else if (!pieces.empty()) break;
    p += 4 + static_cast<std::size_t>(n);
  }
  if (pieces.empty()) throw std::runtime_error("no SST record");
  std::size_t piece = 0, at = 8;
  auto byte = [&] {
    if (at == pieces[piece].size()) ++piece, at = 0;
    if (piece == pieces.size()) throw std::runtime_error("the table ends inside a string");
    return pieces[piece][at++];
  };
  auto u16 = [&] {
    const int lo = byte();
    return lo | byte() << 8;
  };
  std::vector<SavedString> out(core::load_le32(&pieces[0][4]));
  for (SavedString& s : out) {
    const int count = u16();
    const std::uint8_t opt = byte();
    const int runs = opt & 8 ? u16() : 0;
    s.widths.push_back(opt & 1);
    for (int i = 0; i < count; ++i) {
      if (at == pieces[piece].size()) {
        ++piece, at = 0;
        s.widths.push_back(byte() & 1);
      }
      s.text.push_back(static_cast<char16_t>(s.widths.back() ? u16() : byte()));
    }
    for (int i = 0; i < 4 * runs; ++i) byte();
  }
  return out;
}

// A table read from a file holds every text whose characters fit 8 bits in 8 bits, however wide
// the file stored it, and a save writes it so: compressed (Latin-1), split or not, and its other
// texts as 16-bit characters. The file's own strings change width at their piece boundaries both
// ways; every text reads back as it was.
TEST(XlsReader, ATableIsHeldAndSavedInTheNarrowestWidthOfEachString) {
  const std::u16string latin = u"caf\u00E9 25\u00B0C \u00FF\u00C5";
  std::u16string split(10000, u'\0'), wide(6000, u'\0');
  for (std::size_t i = 0; i < split.size(); ++i) split[i] = static_cast<char16_t>(0x20 + i % 0xDF);
  for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = i == 4500 ? u'\u9577' : static_cast<char16_t>(u'a' + i % 26);
  const struct {
    const char* what;
    std::u16string text;
    bool wide;  // as the save writes it
    int pieces;
  } cases[] = {
      {"ASCII stored 16-bit", u"alpha", false, 1},
      {"Latin-1 stored 16-bit", latin, false, 1},
      {"rich, stored 16-bit", u"xy", false, 1},
      {"Chinese", u"\u6E29\u5EA6 25\u00B0C", true, 1},
      {"the first character past Latin-1", u"\u0100", true, 1},
      {"8-bit, stored 8, 16 and 8 bits wide over three pieces", split, false, 2},
      {"16-bit from its second piece on", wide, true, 2},
  };
  // Characters as 16-bit units or, when Narrow, as bytes.
  auto chars = [](B& Into, std::u16string_view Text, bool Narrow) {
    for (const char16_t c : Text) Narrow ? Into.u8(c) : Into.u16(c);
  };
  B sst;
  sst.u32(7).u32(7);
  for (int i = 0; i < 4; ++i) {
    const bool rich = i == 2;
    sst.u16(static_cast<int>(cases[i].text.size())).u8(rich ? 9 : 1);
    if (rich) sst.u16(2);
    chars(sst, cases[i].text, false);
    if (rich) sst.u16(0).u16(1).u16(1).u16(2);
  }
  sst.u16(1).u8(1).u16(0x100);
  sst.u16(10000).u8(0);
  chars(sst, std::u16string_view(split).substr(0, 3000), true);
  B c1, c2, c3;
  c1.u8(1);
  chars(c1, std::u16string_view(split).substr(3000, 4000), false);
  c2.u8(0);
  chars(c2, std::u16string_view(split).substr(7000), true);
  c2.u16(6000).u8(0);
  chars(c2, std::u16string_view(wide).substr(0, 3000), true);
  c3.u8(1);
  chars(c3, std::u16string_view(wide).substr(3000), false);
  Stream s = Globals({"S"});
  s.rec(0x00FC, sst.d).rec(0x003C, c1.d).rec(0x003C, c2.d).rec(0x003C, c3.d);
  s.eof();
  s.bof8(0x10);
  for (int i = 0; i < 7; ++i) s.rec(0x00FD, B().u16(i).u16(0).u16(16).u32(static_cast<std::uint32_t>(i)).d);
  s.eof();
  Book b;
  b.read(s.d);
  ASSERT_EQ(b.manager.SST->Count(), 7);
  ASSERT_EQ(b.errors.GetWarningCount(), 0);
  core::Bytes saved;
  biff::TXLSWriteXLS(*b.doc).Write(&saved);
  const std::vector<SavedString> strings = SavedStrings(saved);
  ASSERT_EQ(strings.size(), 7u);
  Book back;
  biff::ReadXLSStream(*back.doc, core::ByteSpan(saved.data(), saved.size()));
  for (int i = 0; i < 7; ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    const wb::TXc12SSTString* rec = b.manager.SST->GetItems(b.cells(0).GetStringIndex(b.at(0, 0, i)));
    EXPECT_EQ((wb::TXc12DataSST::GetKind(rec) & wb::sstKind16Bit) != 0, c.wide) << "held in the model";
    EXPECT_EQ(wb::TXc12DataSST::RecordText(rec), c.text);
    EXPECT_EQ(strings[static_cast<std::size_t>(i)].text, c.text);
    EXPECT_EQ(strings[static_cast<std::size_t>(i)].widths, std::vector<std::uint8_t>(c.pieces, c.wide ? 1 : 0));
    EXPECT_EQ(back.manager.SST->GetText(back.cells(0).GetStringIndex(back.at(0, 0, i))), c.text);
  }
  EXPECT_EQ(wb::TXc12DataSST::GetFontRunCount(back.manager.SST->GetItems(2)), 2);
}

Bytes Formula(int Row, int Col, const Bytes& Result, int Options, const Bytes& Ptgs) {
  return B().u16(Row).u16(Col).u16(16).raw(Result).u16(Options).u32(0).u16(static_cast<int>(Ptgs.size())).raw(Ptgs).d;
}

TEST(XlsReader, FormulasKeepTokensAndCachedResults) {
  Stream s = Globals({"S"});
  s.eof();
  s.bof8(0x10);
  const Bytes num = B().f64(3).d;
  const Bytes ref_a1 = B().u8(0x24).u16(0).u16(0xC000).d;                            // A1, relative
  s.rec(0x0006, Formula(0, 1, num, 0, B().raw(ref_a1).u8(0x1E).u16(1).u8(0x03).d));  // B1 =A1+1
  s.rec(0x0006, Formula(1, 1, B().u8(1).u8(0).u8(1).u8(0).u16(0).u16(0xFFFF).d, 0, B().u8(0x1D).u8(1).d));  // TRUE
  s.rec(0x0006, Formula(2, 1, B().u8(2).u8(0).u8(0x2B).u8(0).u16(0).u16(0xFFFF).d, 0, B().u8(0x1C).u8(0x2B).d));
  s.rec(0x0006,
        Formula(3, 1, B().u8(0).u8(0).u8(0).u8(0).u16(0).u16(0xFFFF).d, 0, B().u8(0x17).u8(1).u8(0).str8("x").d));
  s.rec(0x0207, B().ustr("x").d);
  // A shared formula over C1:C3 (master C1): =A1*2 relative.
  const Bytes exp_c1 = B().u8(0x01).u16(0).u16(2).d;
  s.rec(0x0006, Formula(0, 2, num, 0x0008, exp_c1));
  s.rec(0x04BC,
        B().u16(0).u16(2).u8(2).u8(2).u8(0).u8(3).u16(9).u8(0x2C).u16(0).u16(0xC0FE).u8(0x1E).u16(2).u8(0x05).d);
  s.rec(0x0006, Formula(1, 2, num, 0x0008, exp_c1));
  s.rec(0x0006, Formula(2, 2, num, 0x0008, exp_c1));
  // An array formula over D1:D2.
  const Bytes exp_d1 = B().u8(0x01).u16(0).u16(3).d;
  s.rec(0x0006, Formula(0, 3, num, 0, exp_d1));
  s.rec(0x0221, B().u16(0).u16(1).u8(3).u8(3).u16(1).u32(0).u16(3).u8(0x1E).u16(5).d);
  s.rec(0x0006, Formula(1, 3, num, 0, exp_d1));
  // B5 ={7}: the array constant's value lies behind the tokens, in the record's extra data.
  const Bytes array = B().u8(0x60).u32(0).u16(0).u8(0).d;
  s.rec(0x0006, B().raw(Formula(4, 1, num, 0, array)).u8(0).u16(0).u8(0x01).f64(7).d);
  s.eof();
  Book b;
  b.read(s.d);
  auto& c = b.cells(0);
  const std::uint8_t* extra = nullptr;
  ASSERT_GT(c.GetFormulaPtgs(b.at(0, 1, 4), extra), 0);
  EXPECT_EQ(extra[0], 0xFE) << "the array constant's data is kept";
  auto r = b.at(0, 1, 0);
  EXPECT_EQ(c.CellType(r), wb::cvkFloatFormula);
  EXPECT_DOUBLE_EQ(c.GetFormulaFloat(r), 3);
  const std::uint8_t* p = nullptr;
  ASSERT_EQ(c.GetFormulaPtgs(r, p), 10);
  EXPECT_EQ(p[0], 0xFF);
  EXPECT_EQ(p[1], 0x24);
  EXPECT_TRUE(c.GetFormulaBoolean(b.at(0, 1, 1)));
  EXPECT_EQ(c.GetFormulaError(b.at(0, 1, 2)) & 0x7F, wb::errGettingData);
  std::u16string t;
  c.GetFormulaString(b.at(0, 1, 3), t);
  EXPECT_EQ(t, u"x");
  // Each shared cell holds its own absolute reference: C2 refers to A2 (row 1).
  for (int row = 0; row < 3; ++row) {
    auto sr = b.at(0, 2, row);
    ASSERT_EQ(c.CellType(sr), wb::cvkFloatFormula);
    ASSERT_EQ(c.GetFormulaPtgs(sr, p), 10);
    EXPECT_EQ(p[1], 0x24);
    EXPECT_EQ(core::load_le16(p + 2), row);
    EXPECT_EQ(core::load_le16(p + 4) & 0x3FFF, 0);
  }
  auto master = b.at(0, 3, 0);
  wb::TXLSCellArea area;
  ASSERT_TRUE(c.GetFormulaAreaRect(master, area));
  EXPECT_EQ(area.Row2, 1);
  EXPECT_EQ(area.Col1, 3);
  EXPECT_EQ(c.CellType(b.at(0, 3, 1)), wb::cvkFloatFormula);
}

// The cells of a shared formula after its record, each read with its own result, format and
// tokens placed at the cell; a result that is no number, and a formula calling a command, read as
// the cell that first names the formula reads.
TEST(XlsReader, SharedFormulaCellsKeepTheirOwnResultFormatAndPlace) {
  Stream s = Globals({"S"});
  s.eof();
  s.bof8(0x10);
  auto formula = [&](int Row, int Col, int XF, const Bytes& Result, int MasterRow, int MasterCol) {
    s.rec(0x0006,
          B().u16(Row).u16(Col).u16(XF).raw(Result).u16(0x0008).u32(0).u16(5).u8(0x01).u16(MasterRow).u16(MasterCol).d);
  };
  auto special = [](int Kind, int Value) { return B().u8(Kind).u8(0).u8(Value).u8(0).u16(0).u16(0xFFFF).d; };
  // D1:E4 =RC[-3]+RC[-2]; G1:G2 calls command 16 as a function.
  const Bytes sum = B().u8(0x2C).u16(0).u16(0xC0FD).u8(0x2C).u16(0).u16(0xC0FE).u8(0x03).d;
  const Bytes command = B().u8(0x1E).u16(1).u8(0x22).u8(1).u16(0x8010).d;
  auto shared = [](int Row1, int Row2, int Col1, int Col2, const Bytes& Ptgs) {
    return B().u16(Row1).u16(Row2).u8(Col1).u8(Col2).u8(0).u8(4).u16(static_cast<int>(Ptgs.size())).raw(Ptgs).d;
  };
  formula(0, 3, 16, B().f64(10).d, 0, 3);
  s.rec(0x04BC, shared(0, 3, 3, 4, sum));
  formula(0, 4, 17, B().f64(11).d, 0, 3);
  formula(0, 6, 16, B().f64(1).d, 0, 6);
  s.rec(0x04BC, shared(0, 1, 6, 6, command));
  s.rec(0x0203, B().u16(0).u16(7).u16(17).f64(0).d);
  formula(1, 3, 16, special(0, 0), 0, 3);
  s.rec(0x0207, B().ustr("text").d);
  formula(1, 4, 16, special(1, 1), 0, 3);
  formula(1, 6, 18, B().f64(2).d, 0, 6);
  formula(2, 3, 16, special(2, 0x07), 0, 3);
  formula(2, 4, 18, B().f64(13).d, 0, 3);
  s.rec(0x0203, B().u16(2).u16(7).u16(18).f64(0).d);
  formula(3, 3, 16, B().f64(14).d, 0, 3);
  formula(3, 4, 16, special(3, 0), 0, 3);
  s.eof();
  Book b;
  b.errors.SetSaveToList(true);
  b.read(s.d);
  auto& c = b.cells(0);
  const int style17 = c.GetStyle(b.at(0, 7, 0)), style18 = c.GetStyle(b.at(0, 7, 2));
  ASSERT_NE(style17, style18);
  const struct {
    int col, row;
    wb::TCellValueKind kind;
    double number;  // a number's value or a boolean's
    std::u16string text;
    int style;  // -1: the default
  } cases[] = {
      {3, 0, wb::cvkFloatFormula, 10, u"", -1},
      {4, 0, wb::cvkFloatFormula, 11, u"", style17},
      {3, 1, wb::cvkStringFormula, 0, u"text", -1},
      {4, 1, wb::cvkBooleanFormula, 1, u"", -1},
      {3, 2, wb::cvkErrorFormula, 0, u"", -1},
      {4, 2, wb::cvkFloatFormula, 13, u"", style18},
      {3, 3, wb::cvkFloatFormula, 14, u"", -1},
      {4, 3, wb::cvkStringFormula, 0, u"", -1},
      {6, 0, wb::cvkFloat, 1, u"", -1},
      {6, 1, wb::cvkFloat, 2, u"", style18},
  };
  const int plain = c.GetStyle(b.at(0, 3, 0));
  for (const auto& e : cases) {
    SCOPED_TRACE(core::utf16_to_utf8(wb::ColRowToRefStr(e.col, e.row)));
    const wb::TMMUCellRef r = b.at(0, e.col, e.row);
    ASSERT_EQ(c.CellType(r), e.kind);
    EXPECT_EQ(c.GetStyle(r), e.style < 0 ? plain : e.style);
    std::u16string t;
    switch (e.kind) {
      case wb::cvkFloat: EXPECT_EQ(c.GetFloat(r), e.number); continue;
      case wb::cvkFloatFormula: EXPECT_EQ(c.GetFormulaFloat(r), e.number); break;
      case wb::cvkBooleanFormula: EXPECT_EQ(c.GetFormulaBoolean(r), e.number != 0); break;
      case wb::cvkErrorFormula: EXPECT_EQ(c.GetFormulaError(r) & 0x7F, wb::errDiv0); break;
      default:
        c.GetFormulaString(r, t);
        EXPECT_EQ(t, e.text);
        break;
    }
    // The tokens at the cell: the two columns three and two to its left, in its own row.
    const std::uint8_t* p = nullptr;
    ASSERT_EQ(c.GetFormulaPtgs(r, p), 12);
    EXPECT_EQ(p[1], 0x24);
    EXPECT_EQ(core::load_le16(p + 2), e.row);
    EXPECT_EQ(core::load_le16(p + 4) & 0x3FFF, e.col - 3);
    EXPECT_EQ(p[6], 0x24);
    EXPECT_EQ(core::load_le16(p + 7), e.row);
    EXPECT_EQ(core::load_le16(p + 9) & 0x3FFF, e.col - 2);
    EXPECT_EQ(p[11], 0x03);
  }
  const std::vector<std::u16string> w = Warnings(b.errors);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_NE(w[0].find(u"cell G1 of sheet \"S\" calls macro command 16"), std::u16string::npos)
      << core::utf16_to_utf8(w[0]);
  EXPECT_NE(w[1].find(u"cell G2 of sheet \"S\" calls macro command 16"), std::u16string::npos)
      << core::utf16_to_utf8(w[1]);
}

// Shared formulas whose ranges overlap: the second starts at A4, inside the first's A1:A6. A cell
// names its shared formula by the first cell, so row 4 computes 2+2 and column A outside it 1+1.
TEST(XlsReader, SharedFormulasFoundByTheirFirstCellWhereRangesOverlap) {
  Stream s = Globals({"S"});
  s.eof();
  s.bof8(0x10);
  auto exp = [](int Row, int Col) { return B().u8(0x01).u16(Row).u16(Col).d; };
  auto shared = [](int Row1, int Row2, int Col1, int Col2, int N) {
    return B().u16(Row1).u16(Row2).u8(Col1).u8(Col2).u8(0).u8(1).u16(7).u8(0x1E).u16(N).u8(0x1E).u16(N).u8(0x03).d;
  };
  const Bytes num = B().f64(0).d;
  for (int row = 0; row < 6; ++row) {
    if (row == 3) {
      for (int col = 0; col < 9; ++col) {
        s.rec(0x0006, Formula(3, col, num, 0x0008, exp(3, 0)));
        if (col == 0) s.rec(0x04BC, shared(3, 3, 0, 8, 2));
      }
      continue;
    }
    s.rec(0x0006, Formula(row, 0, num, 0x0008, exp(0, 0)));
    if (row == 0) s.rec(0x04BC, shared(0, 5, 0, 0, 1));
    if (row > 2) continue;
    // K1:K3 =3+3, its last cell naming itself: where no shared formula starts at the cell named,
    // the one whose range holds it.
    s.rec(0x0006, Formula(row, 10, num, 0x0008, exp(row == 2 ? 2 : 0, 10)));
    if (row == 0) s.rec(0x04BC, shared(0, 2, 10, 10, 3));
  }
  s.eof();
  Seed("shared_formulas_overlapping", s.d);
  Book b;
  b.read(s.d);
  auto& c = b.cells(0);
  for (const auto& [col, row, n] : {std::tuple{0, 0, 1},
                                    {0, 2, 1},
                                    {0, 3, 2},
                                    {4, 3, 2},
                                    {8, 3, 2},
                                    {0, 4, 1},
                                    {0, 5, 1},
                                    {10, 1, 3},
                                    {10, 2, 3}}) {
    const std::uint8_t* p = nullptr;
    ASSERT_EQ(c.GetFormulaPtgs(b.at(0, col, row), p), 8) << col << "," << row;
    EXPECT_EQ(p[1], 0x1E);
    EXPECT_EQ(core::load_le16(p + 2), n) << col << "," << row;
  }
  EXPECT_EQ(b.errors.GetWarningCount(), 0);
}

// Array formulas whose ranges share rows, written row by row as LibreOffice and Gnumeric do: the
// ARRAY of C1 stands between the master A1 and its members A2:A3. Each member finds its array by
// the master cell its tExp names; one naming no array's master keeps its cached value, of any kind.
TEST(XlsReader, ArrayMembersFindTheirMasterAmongAllArrays) {
  Stream s = Globals({"S"});
  s.eof();
  s.bof8(0x10);
  auto exp = [](int Row, int Col) { return B().u8(0x01).u16(Row).u16(Col).d; };
  auto value = [](double V) { return B().f64(V).d; };
  const Bytes arrayA = B().u16(0).u16(2).u8(0).u8(0).u16(0).u32(0).u16(3).u8(0x1E).u16(2).d;  // A1:A3 ={2}
  const Bytes arrayC = B().u16(0).u16(0).u8(2).u8(2).u16(0).u32(0).u16(3).u8(0x1E).u16(7).d;  // C1 ={7}
  const Bytes arrayE = B().u16(1).u16(2).u8(4).u8(5).u16(0).u32(0).u16(3).u8(0x1E).u16(9).d;  // E2:F3 ={9}
  s.rec(0x0006, Formula(0, 0, value(2), 0, exp(0, 0)));
  s.rec(0x0221, arrayA);
  s.rec(0x0006, Formula(0, 2, value(7), 0, exp(0, 2)));
  s.rec(0x0221, arrayC);
  s.rec(0x0006, Formula(1, 0, value(4), 0, exp(0, 0)));
  s.rec(0x0006, Formula(1, 4, value(9), 0, exp(1, 4)));
  s.rec(0x0221, arrayE);
  s.rec(0x0006, Formula(1, 5, value(9), 0, exp(1, 4)));
  s.rec(0x0006, Formula(2, 0, value(6), 0, exp(0, 0)));
  s.rec(0x0006, Formula(2, 4, value(9), 0, exp(1, 4)));
  // G1:G5 name A1, whose array does not reach them: their cached values stay, a number, TRUE,
  // #DIV/0!, an empty text and a text (in the STRING record after its formula).
  auto special = [](int Kind, int Value) { return B().u8(Kind).u8(0).u8(Value).u8(0).u16(0).u16(0xFFFF).d; };
  s.rec(0x0006, Formula(0, 6, value(5), 0, exp(0, 0)));
  s.rec(0x0006, Formula(1, 6, special(1, 1), 0, exp(0, 0)));
  s.rec(0x0006, Formula(2, 6, special(2, 0x07), 0, exp(0, 0)));
  s.rec(0x0006, Formula(3, 6, special(3, 0), 0, exp(0, 0)));
  s.rec(0x0006, Formula(4, 6, special(0, 0), 0, exp(0, 0)));
  s.rec(0x0207, B().ustr("kept").d);
  s.eof();
  Seed("arrays_sharing_rows", s.d);
  // A save writes each member's tExp naming its master again.
  AsReadAndAfterASave(s.d, [](Book& b) {
    auto& c = b.cells(0);
    struct Member {
      int Col, Row, MasterCol, MasterRow;
      double Cached;
    } members[] = {{0, 1, 0, 0, 4}, {0, 2, 0, 0, 6}, {5, 1, 4, 1, 9}, {4, 2, 4, 1, 9}};
    for (const Member& m : members) {
      const wb::TMMUCellRef r = b.at(0, m.Col, m.Row);
      ASSERT_EQ(c.CellType(r), wb::cvkFloatFormula) << m.Col << "," << m.Row;
      c.ReadFormula(r);
      const wb::TXLSFormulaHelper& f = c.FormulaHelper();
      EXPECT_EQ(f.FormulaKind, wb::mfkArrayMember97) << m.Col << "," << m.Row;
      EXPECT_EQ(f.MasterCol, m.MasterCol) << m.Col << "," << m.Row;
      EXPECT_EQ(f.MasterRow, m.MasterRow) << m.Col << "," << m.Row;
      EXPECT_DOUBLE_EQ(c.GetFormulaFloat(r), m.Cached);
    }
    for (const auto& [col, row2] : {std::pair{0, 2}, {2, 0}, {4, 2}}) {
      const wb::TMMUCellRef master = b.at(0, col, 0 + (col == 4));
      c.ReadFormula(master);
      EXPECT_EQ(c.FormulaHelper().FormulaKind, wb::mfkArray) << col;
      wb::TXLSCellArea area;
      ASSERT_TRUE(c.GetFormulaAreaRect(master, area));
      EXPECT_EQ(area.Row2, row2) << col;
    }
    const wb::TMMUCellRef g1 = b.at(0, 6, 0);
    EXPECT_EQ(c.CellType(g1), wb::cvkFloat);
    EXPECT_DOUBLE_EQ(c.GetFloat(g1), 5);
    const wb::TMMUCellRef g2 = b.at(0, 6, 1);
    EXPECT_EQ(c.CellType(g2), wb::cvkBoolean);
    EXPECT_TRUE(c.GetBoolean(g2));
    const wb::TMMUCellRef g3 = b.at(0, 6, 2);
    EXPECT_EQ(c.CellType(g3), wb::cvkError);
    EXPECT_EQ(c.GetError(g3), wb::errDiv0);
    for (const auto& [row, text] : {std::pair{3, u""}, {4, u"kept"}}) {
      const wb::TMMUCellRef g = b.at(0, 6, row);
      EXPECT_EQ(c.CellType(g), wb::cvkString) << row;
      std::u16string t = u"?";
      c.GetString(g, t);
      EXPECT_EQ(t, text) << row;
    }
  });
}

// The cells of a data table name its first cell with tTbl. The first cell's FORMULA is followed by the
// TABLE record and then, for a text, its STRING: the text was lost (the STRING met after the TABLE as
// stray data). Each cell keeps its cached value, of any kind, as the cells of a table named by tExp do.
TEST(XlsReader, DataTableCellsKeepTheirCachedValuesTheFirstOneItsTextAfterTheTable) {
  Stream s = Globals({"S"});
  s.eof();
  s.bof8(0x10);
  auto tbl = [](int Row, int Col) { return B().u8(0x02).u16(Row).u16(Col).d; };
  auto text = B().u8(0).u8(0).u8(0).u8(0).u16(0).u16(0xFFFF).d;
  // C27:D28, the table of B27 with row input B26 and column input C26.
  s.rec(0x0006, Formula(26, 2, text, 0, tbl(26, 2)));
  s.rec(0x0236, B().u16(26).u16(27).u8(2).u8(3).u16(0x0004).u16(25).u16(1).u16(0).u16(0).d);
  s.rec(0x0207, B().ustr("103a").d);
  s.rec(0x0006, Formula(26, 3, text, 0, tbl(26, 2)));
  s.rec(0x0207, B().ustr("104a").d);
  s.rec(0x0006, Formula(27, 2, B().f64(9).d, 0, tbl(26, 2)));
  s.eof();
  Book b;
  b.read(s.d);
  auto& c = b.cells(0);
  for (const auto& [col, row, expected] : {std::tuple{2, 26, u"103a"}, {3, 26, u"104a"}}) {
    SCOPED_TRACE(core::utf16_to_utf8(expected));
    wb::TMMUCellRef r;
    ASSERT_TRUE(c.FindCell(col, row, r));
    std::u16string t = u"?";
    if (c.CellType(r) == wb::cvkString) c.GetString(r, t);
    else if (c.CellType(r) == wb::cvkStringFormula) c.GetFormulaString(r, t);
    EXPECT_EQ(t, expected);
  }
  const wb::TMMUCellRef c28 = b.at(0, 2, 27);
  EXPECT_DOUBLE_EQ(c.CellType(c28) == wb::cvkFloat ? c.GetFloat(c28) : c.GetFormulaFloat(c28), 9);
  EXPECT_TRUE(Warnings(b.errors).empty()) << core::utf16_to_utf8(Warnings(b.errors).front());
}

// A data table's TABLE record goes to the sheet's records as it was read, whether it follows a first
// cell of the table's own token (between its FORMULA and its STRING) or one of a ptgExp token, as some
// producers write it; the cell keeps its cached value.
TEST(XlsReader, ATableRecordIsKeptAsReadAfterEitherTokenOfItsFirstCell) {
  const Bytes table = B().u16(26).u16(27).u8(2).u8(3).u16(0x0004).u16(25).u16(1).u16(0).u16(0).d;
  const struct {
    const char* what;
    int token;
    bool text;  // the cached value is a text in a STRING after the TABLE, or the number 9
  } cases[] = {{"ptgTbl", 0x02, true}, {"ptgExp", 0x01, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s = Globals({"S"});
    s.eof();
    s.bof8(0x10);
    const Bytes result = c.text ? B().u8(0).u8(0).u8(0).u8(0).u16(0).u16(0xFFFF).d : B().f64(9).d;
    s.rec(0x0006, Formula(26, 2, result, 0, B().u8(c.token).u16(26).u16(2).d));
    s.rec(0x0236, table);
    if (c.text) s.rec(0x0207, B().ustr("103a").d);
    s.rec(0x0203, B().u16(30).u16(0).u16(16).f64(1).d);
    s.eof();
    Book b;
    b.errors.SetSaveToList(true);
    b.read(s.d);
    const biff::TRecordStorage& records = b.doc->GetSheet(0)->Records();
    std::vector<Bytes> kept;
    for (int i = 0; i < records.Count(); ++i)
      if (records.Items(i)->Id == 0x0236) kept.push_back(records.Items(i)->Body);
    EXPECT_EQ(kept, std::vector<Bytes>{table});
    auto& cells = b.cells(0);
    const wb::TMMUCellRef r = b.at(0, 2, 26);
    if (c.text) {
      std::u16string t = u"?";
      if (cells.CellType(r) == wb::cvkString) cells.GetString(r, t);
      else if (cells.CellType(r) == wb::cvkStringFormula) cells.GetFormulaString(r, t);
      EXPECT_EQ(t, u"103a");
    } else {
      EXPECT_DOUBLE_EQ(cells.CellType(r) == wb::cvkFloat ? cells.GetFloat(r) : cells.GetFormulaFloat(r), 9);
    }
    EXPECT_DOUBLE_EQ(cells.GetFloat(b.at(0, 0, 30)), 1);
    EXPECT_TRUE(Warnings(b.errors).empty()) << core::utf16_to_utf8(Warnings(b.errors).front());
  }
}

// Cells reach the store row by row as producers write them, and out of that order too: a cell
// before the last one of its row, a row met again after another, a cell given twice, formulas
// between values, on two sheets. Each cell holds what its last record says, and the formats count
// the cells and rows that hold them.
TEST(XlsReader, CellsInAnyOrderHoldTheirLastRecordAndTheirFormatsUses) {
  enum Kind { Number, String, Formula, Blank };
  struct Cell {
    int row, col;
    Kind kind;
    int value;  // the number, the string index or the formula's cached number
    int xf;     // the file's XF: 16 or 17
  };
  const std::vector<Cell> sheets[] = {
      {{0, 0, Number, 1, 16},
       {0, 1, Formula, 2, 17},
       {0, 2, String, 1, 16},
       {0, 3, Number, 4, 17},
       {0, 1, Number, 7, 16},  // before the row's last cell: in place of the formula
       {1, 5, Blank, 0, 17},
       {1, 6, Formula, 3, 16},
       {0, 9, Number, 9, 17},  // row 0 again, after row 1
       {2, 0, String, 0, 17},
       {2, 0, Number, 8, 16},  // the same cell twice
       {3, 200, Formula, 5, 17},
       {3, 2, Number, 6, 17}},
      {{0, 1, Formula, 1, 17}, {0, 0, Formula, 2, 16}, {1, 0, String, 1, 17}, {1, 1, Number, 3, 17}},
  };
  auto book = [&](bool WithCells) {
    Stream s = Globals({"One", "Two"});
    s.rec(0x00FC, B().u32(2).u32(2).ustr("alpha").ustr("beta").d);
    s.eof();
    for (const std::vector<Cell>& sheet : sheets) {
      s.bof8(0x10);
      for (const Cell& c : sheet) {
        if (!WithCells) break;
        switch (c.kind) {
          case Number: s.rec(0x0203, B().u16(c.row).u16(c.col).u16(c.xf).f64(c.value).d); break;
          case String: s.rec(0x00FD, B().u16(c.row).u16(c.col).u16(c.xf).u32(c.value).d); break;
          case Blank: s.rec(0x0201, B().u16(c.row).u16(c.col).u16(c.xf).d); break;
          case Formula:  // =value, its cached result
            s.rec(0x0006,
                  B().u16(c.row).u16(c.col).u16(c.xf).f64(c.value).u16(0).u32(0).u16(3).u8(0x1E).u16(c.value).d);
            break;
        }
      }
      s.eof();
    }
    return s.d;
  };
  // The uses the formats have without any cell.
  Book empty;
  empty.read(book(false));
  auto uses = [](Book& B, int Style) { return B.manager.StyleSheet->XFs->GetItem(Style)->RefCount; };
  Book b;
  b.read(book(true));
  int rows = 0;
  std::map<int, int> styled;  // the model's format (the file's XF + 1): cells that hold it
  for (int sheet = 0; sheet < 2; ++sheet) {
    SCOPED_TRACE(sheet);
    // Each cell as its last record leaves it.
    std::map<std::pair<int, int>, Cell> last;
    for (const Cell& c : sheets[sheet]) last.insert_or_assign({c.row, c.col}, c);
    std::set<int> rowsHere;
    for (const auto& [at, c] : last) {
      SCOPED_TRACE(testing::Message() << "row " << c.row << ", column " << c.col);
      rowsHere.insert(c.row);
      ++styled[c.xf + 1];
      auto& cells = b.cells(sheet);
      const wb::TMMUCellRef r = b.at(sheet, c.col, c.row);
      EXPECT_EQ(cells.GetStyle(r), c.xf + 1);
      switch (c.kind) {
        case Number:
          ASSERT_EQ(cells.CellType(r), wb::cvkFloat);
          EXPECT_EQ(cells.GetFloat(r), c.value);
          break;
        case String:
          ASSERT_EQ(cells.CellType(r), wb::cvkString);
          EXPECT_EQ(cells.GetStringIndex(r), c.value);
          break;
        case Blank: EXPECT_EQ(cells.CellType(r), wb::cvkBlank); break;
        case Formula:
          ASSERT_EQ(cells.CellType(r), wb::cvkFloatFormula);
          EXPECT_EQ(cells.GetFormulaFloat(r), c.value);
          break;
      }
    }
    std::size_t count = 0;
    b.cells(sheet).ForEachCell(0, 0, wb::XLS_MAXCOL, wb::XLS_MAXROW, false, [&](int, int, const wb::TMMUCellRef&) {
      ++count;
      return true;
    });
    EXPECT_EQ(count, last.size());
    rows += static_cast<int>(rowsHere.size());
  }
  // Each row takes a use of the default format.
  EXPECT_EQ(uses(b, 0), uses(empty, 0) + rows);
  for (const auto& [style, cells] : styled) EXPECT_EQ(uses(b, style), uses(empty, style) + cells) << style;
}

TEST(XlsReader, DefinedNamesAndExternalSheetsAreRead) {
  Stream s = Globals({"One", "Two"});
  s.rec(0x01AE, B().u16(2).u16(0x0401).d);
  s.rec(0x0017, B().u16(1).u16(0).u16(1).u16(1).d);
  // Total =Two!$A$1 local to the second sheet, in function group 14 (bits 6 to 11); Print_Area built-in.
  const Bytes ref3d = B().u8(0x3A).u16(0).u16(0).u16(0).d;
  s.rec(0x0018, B().u16(14 << 6)
                    .u8(0)
                    .u8(5)
                    .u16(static_cast<int>(ref3d.size()))
                    .u16(0)
                    .u16(2)
                    .u32(0)
                    .u8(0)
                    .str8("Total")
                    .raw(ref3d)
                    .d);
  s.rec(0x0018,
        B().u16(0x0020).u8(0).u8(1).u16(static_cast<int>(ref3d.size())).u16(0).u16(1).u32(0).u8(0).u8(6).raw(ref3d).d);
  // Print_Titles, its built-in code stored as a 16-bit character.
  s.rec(0x0018,
        B().u16(0x0020).u8(0).u8(1).u16(static_cast<int>(ref3d.size())).u16(0).u16(1).u32(0).u8(1).u16(7).raw(ref3d).d);
  // A name whose token no reader knows is kept as stored (the workbook warns when it compiles its
  // names), and the sheets after it read.
  const Bytes bad = B().u8(0xFF).u16(0).u16(0).u16(0).d;
  s.rec(0x0018,
        B().u16(0).u8(0).u8(3).u16(static_cast<int>(bad.size())).u16(0).u16(0).u32(0).u8(0).str8("Bad").raw(bad).d);
  s.eof();
  for (int i = 0; i < 2; ++i) {
    s.bof8(0x10);
    if (i == 1) s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(7.5).d);
    s.eof();
  }
  Seed("bad_name_tokens", s.d);
  Book b;
  b.read(s.d);
  auto& names = *b.manager.Workbook->DefinedNames;
  ASSERT_EQ(names.Count(), 4);
  EXPECT_EQ(names.GetItems(0)->Name, u"Total");
  EXPECT_EQ(names.GetItems(0)->LocalSheetId, 1);
  EXPECT_EQ(names.GetItems(0)->FunctionGroupId, 14);
  EXPECT_FALSE(names.GetItems(0)->Hidden || names.GetItems(0)->Function);
  ASSERT_EQ(names.GetItems(0)->Compiled.size(), ref3d.size() + 1);
  EXPECT_EQ(names.GetItems(0)->Compiled[0], 0xFF);
  EXPECT_EQ(names.GetItems(1)->BuiltIn, wb::bnPrintArea);
  EXPECT_EQ(names.GetItems(2)->BuiltIn, wb::bnPrintTitles);
  EXPECT_EQ(Bytes(names.GetItems(2)->Compiled.begin() + 1, names.GetItems(2)->Compiled.end()), ref3d);
  EXPECT_EQ(names.GetItems(3)->Name, u"Bad");
  EXPECT_EQ(Bytes(names.GetItems(3)->Compiled.begin() + 1, names.GetItems(3)->Compiled.end()), bad);
  EXPECT_EQ(wb::TXLSCellMMU::GetFloat(b.at(1, 0, 0)), 7.5);
  auto& ext = b.doc->ExternalNames();
  ASSERT_EQ(ext.ExtSheets.size(), 1u);
  EXPECT_EQ(ext.GetInternalSheetIndex(0), 1);
  EXPECT_EQ(ext.GetInternalSheetRef(1, 2), 0);
  EXPECT_EQ(ext.GetInternalSheetRef(0, 2), 1);
}

TEST(XlsReader, Biff5StringsGoThroughTheCodePage) {
  Stream s;
  s.rec(0x0809, B().u16(0x0500).u16(5).u16(0).u16(0x07CC).d);
  s.rec(0x0042, B().u16(932).d);
  // Sheet name and a label in Shift-JIS: 0x82 0xA0 is HIRAGANA LETTER A.
  s.rec(0x0085, B().u32(0).u8(0).u8(0).u8(2).u8(0x82).u8(0xA0).d);
  s.eof();
  s.rec(0x0809, B().u16(0x0500).u16(0x10).u16(0).u16(0x07CC).d);
  s.rec(0x0204, B().u16(0).u16(0).u16(0).u16(3).u8(0x82).u8(0xA0).u8('x').d);
  s.eof();
  Book b;
  Bytes file = Compound(s.d, u"Book");
  biff::ReadXLSStream(*b.doc, core::ByteSpan(file.data(), file.size()));
  EXPECT_EQ(b.doc->VersionRead, 5);
  EXPECT_EQ(b.manager.Worksheets->GetItem(0)->Name, u"\u3042");
  std::u16string t;
  b.cells(0).GetString(b.at(0, 0, 0), t);
  EXPECT_EQ(t, u"\u3042x");
}

// A label of the older 8-bit form in a BIFF8 workbook is read in the code page the workbook names,
// widened as Latin-1 where that page is UTF-16 or one this system does not convert.
TEST(XlsReader, An8BitLabelOfABiff8WorkbookReadsInItsCodePage) {
  const struct {
    int codepage;
    std::u16string text;
  } cases[] = {{1200, u"ab\u00e9"}, {10081, u"ab\u00e9"}, {1251, u"ab\u0439"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codepage);
    Stream s = Globals({"S"});
    ASSERT_EQ(core::load_le16(&s.d[20]), 0x0042);  // after the BOF's 20 bytes
    core::store_le16(&s.d[24], static_cast<std::uint16_t>(c.codepage));
    s.eof();
    s.bof8(0x10);
    s.rec(0x0004, B().u16(0).u16(0).u8(0).u8(0).u8(0).u8(3).str8("ab\xe9").d);
    s.eof();
    Book b;
    b.read(s.d);
    std::u16string t;
    b.cells(0).GetString(b.at(0, 0, 0), t);
    EXPECT_EQ(core::utf16_to_utf8(t), core::utf16_to_utf8(c.text));
  }
}

// The warnings a read gave, in order.
// A validation whose list is a defined name (a name token) reads with that name: its formula was
// decoded before the formula handler knew the workbook's names, and the validation lost its list
// with a warning that named neither the cell nor the cause.
TEST(XlsReader, AValidationListGivenByANameKeepsTheName) {
  Stream s = Globals({"Data"});
  s.rec(0x01AE, B().u16(1).u16(0x0401).d);
  // Sheet 1 of the file itself, and the file itself for an external-name token of its own names.
  s.rec(0x0017, B().u16(2).u16(0).u16(0).u16(0).u16(0).u16(0xFFFE).u16(0xFFFE).d);
  // Choices =Data!$A$1:$A$3
  const Bytes area3d = B().u8(0x3B).u16(0).u16(0).u16(2).u16(0).u16(0).d;
  s.rec(0x0018, B().u16(0)
                    .u8(0)
                    .u8(7)
                    .u16(static_cast<int>(area3d.size()))
                    .u16(0)
                    .u16(0)
                    .u32(0)
                    .u8(0)
                    .str8("Choices")
                    .raw(area3d)
                    .d);
  s.eof();
  s.bof8(0x10);
  s.rec(0x01B2, B().u16(0).u32(0).u32(0).u32(0xFFFFFFFF).u32(2).d);
  // Lists (type 3) allowing blanks, four empty texts each: over B2 the name token of name 1, over C2
  // the external-name token of name 1 through the file itself.
  for (const auto& [source, col] :
       {std::pair{B().u8(0x23).u16(1).u16(0).d, 1}, {B().u8(0x39).u16(1).u16(1).u16(0).d, 2}}) {
    Bytes dv = B().u32(0x000C0103).d;
    for (int i = 0; i < 4; ++i) dv.insert(dv.end(), {1, 0, 0, 0});
    const Bytes rest = B().u16(static_cast<int>(source.size()))
                           .u16(0)
                           .raw(source)
                           .u16(0)
                           .u16(0)
                           .u16(1)
                           .u16(1)
                           .u16(1)
                           .u16(col)
                           .u16(col)
                           .d;
    dv.insert(dv.end(), rest.begin(), rest.end());
    s.rec(0x01BE, dv);
  }
  s.eof();
  Book b;
  b.errors.SetSaveToList(true);
  b.read(s.d);
  const wb::TXc12DataValidations& dvs = *b.manager.Worksheets->GetItem(0)->DataValidations;
  ASSERT_EQ(dvs.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(dvs.GetItem(i)->Sqref.GetAsText(), i == 0 ? u"B2" : u"C2");
    EXPECT_EQ(dvs.GetItem(i)->type, wb::ST_DataValidationType_::list);
    EXPECT_EQ(dvs.GetItem(i)->formula1, u"Choices") << i;
  }
  EXPECT_EQ(Warnings(b.errors), std::vector<std::u16string>{});
}

// A DVAL that announces more data validations than follow it: the ones that stand are read, and the
// warning says how many were announced and how many stand.
TEST(XlsReader, FewerDataValidationsThanAnnouncedAreCounted) {
  Stream s = Globals({"S"});
  s.eof();
  s.bof8(0x10);
  s.rec(0x01B2, B().u16(0).u32(0).u32(0).u32(0xFFFFFFFF).u32(3).d);
  // Any value allowed over B2, four empty texts, no formulas.
  Bytes dv = B().u32(0).d;
  for (int i = 0; i < 4; ++i) dv.insert(dv.end(), {1, 0, 0, 0});
  const Bytes rest = B().u16(0).u16(0).u16(0).u16(0).u16(1).u16(1).u16(1).u16(1).u16(1).d;
  dv.insert(dv.end(), rest.begin(), rest.end());
  s.rec(0x01BE, dv);
  s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(1).d);
  s.eof();
  Book b;
  b.errors.SetSaveToList(true);
  b.read(s.d);
  ASSERT_EQ(b.manager.Worksheets->GetItem(0)->DataValidations->Count(), 1);
  EXPECT_EQ(b.manager.Worksheets->GetItem(0)->DataValidations->GetItem(0)->Sqref.GetAsText(), u"B2");
  const std::vector<std::u16string> w = Warnings(b.errors);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].find(u"of 3 data validations announced, 1 stand in the file; the others are left out"),
            std::u16string::npos)
      << core::utf16_to_utf8(w[0]);
  EXPECT_DOUBLE_EQ(wb::TXLSCellMMU::GetFloat(b.at(0, 0, 0)), 1);
}

// A BIFF5 cell format's alignment, fill and borders, in the ten bytes BIFF5 packs them into, reach
// the model and an .xls save: they were left at the defaults, and a save lost the centring across
// the selection that LibreOffice shows as merged cells.
TEST(XlsReader, Biff5CellFormatsKeepAlignmentFillAndBordersThroughASave) {
  // A BIFF5 workbook whose one cell has the cell format Xf.
  const auto workbook = [](const Bytes& Xf) {
    Stream s;
    s.rec(0x0809, B().u16(0x0500).u16(5).u16(0).u16(0x07CC).d);
    s.rec(0x0042, B().u16(1252).d);
    s.rec(0x0031, B().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(5).str8("Arial").d);
    s.rec(0x00E0, B().u16(0).u16(0).u16(0xFFF5).u16(0x20).u32(0x000020C0).u32(0).d);
    s.rec(0x00E0, Xf);
    s.rec(0x0085, B().u32(0).u8(0).u8(0).u8(5).str8("Sheet").d);
    s.eof();
    s.rec(0x0809, B().u16(0x0500).u16(0x10).u16(0).u16(0x07CC).d);
    s.rec(0x0204, B().u16(0).u16(0).u16(1).u16(2).str8("ab").d);
    s.eof();
    return s;
  };
  // Centred across the selection, wrapped, at the top, turned a quarter to the left (orientation
  // 2); solid red on colour 65; top thin colour 8, left medium 12, right dashed 13, bottom double 14.
  const std::uint32_t fill = 11 | (65u << 7) | (1u << 16) | (6u << 22) | (14u << 25);
  const std::uint32_t lines = 1 | (2u << 3) | (3u << 6) | (8u << 9) | (12u << 16) | (13u << 23);
  const Bytes xf = B().u16(0).u16(0).u16(0x0001).u8(0x0E).u8(0x02 | 0xFC).u32(fill).u32(lines).d;
  const Stream s = workbook(xf);
  const auto check = [](const wb::TXc12XF& Xf, const char* What) {
    SCOPED_TRACE(What);
    EXPECT_EQ(Xf.Alignment.GetHorizAlignment(), wb::chaCenterContinuous);
    EXPECT_EQ(Xf.Alignment.GetVertAlignment(), wb::cvaTop);
    EXPECT_EQ(Xf.Alignment.GetRotation(), 90);
    EXPECT_EQ(Xf.Alignment.GetOptions(), wb::foWrapText);
    ASSERT_TRUE(Xf.GetFill() && Xf.GetBorder());
    EXPECT_EQ(Xf.GetFill()->GetPatternType(), wb::efpSolid);
    EXPECT_EQ(Xf.GetFill()->FgColor.Index, 11);
    const wb::TXc12Border& d = *Xf.GetBorder();
    const std::tuple<const wb::TXc12BorderPr&, int, int> sides[] = {
        {d.Top, 1, 8}, {d.Left, 2, 12}, {d.Right, 3, 13}, {d.Bottom, 6, 14}};
    for (const auto& [side, style, color] : sides) {
      EXPECT_EQ(side.Style, style);
      EXPECT_EQ(side.Color.Index, color) << style;
    }
  };
  Book b;
  Bytes file = Compound(s.d, u"Book");
  biff::ReadXLSStream(*b.doc, core::ByteSpan(file.data(), file.size()));
  check(*b.manager.StyleSheet->XFs->GetItem(wb::TXLSCellMMU::GetStyle(b.at(0, 0, 0))), "read");
  core::Bytes saved;
  biff::TXLSWriteXLS(*b.doc).Write(&saved);
  Book back;
  biff::ReadXLSStream(*back.doc, core::ByteSpan(saved.data(), saved.size()));
  check(*back.manager.StyleSheet->XFs->GetItem(wb::TXLSCellMMU::GetStyle(back.at(0, 0, 0))), "saved");

  // A cell format one byte short of its borders keeps the default alignment, fill and borders, with
  // a word.
  Book cut;
  cut.errors.SetSaveToList(true);
  const Bytes shortFile = Compound(workbook(Bytes(xf.begin(), xf.end() - 1)).d, u"Book");
  biff::ReadXLSStream(*cut.doc, core::ByteSpan(shortFile.data(), shortFile.size()));
  const wb::TXc12XF& plain = *cut.manager.StyleSheet->XFs->GetItem(wb::TXLSCellMMU::GetStyle(cut.at(0, 0, 0)));
  EXPECT_EQ(plain.Alignment.GetHorizAlignment(), wb::chaGeneral);
  ASSERT_TRUE(plain.GetFill() && plain.GetBorder());
  EXPECT_EQ(plain.GetFill(), cut.manager.StyleSheet->Fills->GetItem(0));
  EXPECT_EQ(plain.GetBorder(), cut.manager.StyleSheet->Borders->GetItem(0));
  const std::vector<std::u16string> warned = Warnings(cut.errors);
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_NE(warned[0].find(u"cell format 2 ends before its alignment, fill and borders (an XF record of 15 bytes)"),
            std::u16string::npos)
      << core::utf16_to_utf8(warned[0]);
  // A reader without an error manager reads it alike, silently.
  Book quiet(false);
  biff::ReadXLSStream(*quiet.doc, core::ByteSpan(shortFile.data(), shortFile.size()));
  EXPECT_EQ(quiet.manager.StyleSheet->XFs->GetItem(wb::TXLSCellMMU::GetStyle(quiet.at(0, 0, 0)))
                ->Alignment.GetHorizAlignment(),
            wb::chaGeneral);
}

// The head of a BIFF5 workbook's globals: its BOF, code page, one font, one cell format and the
// worksheet "Sheet".
Stream Biff5GlobalsHead() {
  Stream s;
  s.rec(0x0809, B().u16(0x0500).u16(5).u16(0).u16(0x07CC).d);
  s.rec(0x0042, B().u16(1252).d);
  s.rec(0x0031, B().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(5).str8("Arial").d);
  s.rec(0x00E0, B().u16(0).u16(0).u16(0x0001).u16(0x20).u32(0).u32(0).d);
  s.rec(0x0085, B().u32(0).u8(0).u8(0).u8(5).str8("Sheet").d);
  return s;
}

// A BIFF5 name's definition reaches the model as BIFF8 byte code behind its 0xFF marker: the name
// keeps its value, not only its text.
TEST(XlsReader, ABiff5NameKeepsItsDefinition) {
  Stream s = Biff5GlobalsHead();
  // Limit = 42 (ptgInt)
  s.rec(0x0018, B().u16(0).u8(0).u8(5).u16(3).u16(0).u16(0).u32(0).str8("Limit").u8(0x1E).u16(42).d);
  s.eof();
  s.rec(0x0809, B().u16(0x0500).u16(0x10).u16(0).u16(0x07CC).d);
  s.eof();
  Book b;
  Bytes file = Compound(s.d, u"Book");
  biff::ReadXLSStream(*b.doc, core::ByteSpan(file.data(), file.size()));
  const wb::TXc12DefinedNames& names = *b.manager.Workbook->DefinedNames;
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names.GetItems(0)->Name, u"Limit");
  EXPECT_EQ(names.GetItems(0)->Compiled, (std::vector<std::uint8_t>{0xFF, 0x1E, 42, 0}));
}

// A BIFF5 WINDOW2 holds the grid colour as red, green and blue bytes (BIFF8's holds a palette
// index): it reads as the entry of this workbook's palette holding that colour; a colour the
// palette lacks reads as the nearest entry, named.
TEST(XlsReader, ABiff5GridColourIsAnRGBColour) {
  struct Case {
    const char* what;
    int flags;
    std::uint32_t rgb;  // red, green, blue, 0 as the record's bytes read little-endian
    int colorId;
    std::vector<std::u16string> warnings;
  };
  const std::vector<Case> cases = {
      {"the default grid", 0x06B6, 0, 64, {}},
      {"red", 0x0696, 0x0000FF, 10, {}},
      {"dark blue, the first of the two entries holding it", 0x0696, 0x800000, 18, {}},
      {"the workbook's own colour 9", 0x0696, 0x332211, 9, {}},
      {"a colour the palette lacks",
       0x0696,
       0x563412,
       56,
       {u"W2002: The workbook: the grid colour #123456 of sheet \"Sheet\" is not in the workbook's palette: it "
        u"reads as the nearest colour there, #003366"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s = Biff5GlobalsHead();
    // PALETTE: entry 9 (the first after 8) becomes #112233.
    s.rec(0x0092, B().u16(2).u32(0x000000).u32(0x332211).d);
    s.eof();
    s.rec(0x0809, B().u16(0x0500).u16(0x10).u16(0).u16(0x07CC).d);
    s.rec(0x023E, B().u16(c.flags).u16(0).u16(0).u32(c.rgb).d);
    s.eof();
    Book b;
    b.errors.SetSaveToList(true);
    Bytes file = Compound(s.d, u"Book");
    biff::ReadXLSStream(*b.doc, core::ByteSpan(file.data(), file.size()));
    const wb::TXc12DataWorksheet& ws = *b.manager.Worksheets->GetItem(0);
    ASSERT_EQ(ws.SheetViews.Count(), 1);
    EXPECT_EQ(ws.SheetViews.GetItem(0)->colorId, c.colorId);
    EXPECT_EQ(ws.SheetViews.GetItem(0)->defaultGridColor, (c.flags & 0x20) != 0);
    EXPECT_EQ(Warnings(b.errors), c.warnings);
  }
}

// A BIFF5 LABEL counts its 8-bit characters; bytes past them (a text counted in characters of a
// double-byte code page the file does not name) are left out with a warning naming the cell, while
// a record that ends with its text reads without one.
TEST(XlsReader, ABiff5LabelWithBytesPastItsTextIsAWarning) {
  struct Case {
    const char* what;
    Bytes body;
    const char16_t* warning;  // null: none
  } cases[] = {
      {"text only", B().u16(0).u16(0).u16(0).u16(2).str8("ab").d, nullptr},
      {"an option byte before the text", B().u16(0).u16(0).u16(0).u16(2).u8(0).str8("ab").d, nullptr},
      {"two bytes past the text", B().u16(0).u16(0).u16(0).u16(2).str8("abcd").d,
       u"W2002: Cell record 0x0204 of sheet \"Sheet\" at A1 is 12 bytes long where it has 10: the 2 bytes behind "
       u"its fields are left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s = Biff5GlobalsHead();
    s.eof();
    s.rec(0x0809, B().u16(0x0500).u16(0x10).u16(0).u16(0x07CC).d);
    s.rec(0x0204, c.body);
    s.eof();
    Book b;
    b.errors.SetSaveToList(true);
    const Bytes file = Compound(s.d, u"Book");
    biff::ReadXLSStream(*b.doc, core::ByteSpan(file.data(), file.size()));
    std::u16string t;
    b.manager.Worksheets->GetItem(0)->Cells->GetAsText(0, 0, t);
    EXPECT_EQ(core::utf16_to_utf8(t), "ab");
    std::vector<std::string> got, want;
    for (const std::u16string& w : Warnings(b.errors)) got.push_back(core::utf16_to_utf8(w));
    if (c.warning) want.push_back(core::utf16_to_utf8(c.warning));
    EXPECT_EQ(got, want);
  }
}

// A BIFF5 call of an add-in function names it through an EXTERNSHEET of the add-in (type 0x3A) and
// its EXTERNNAME: the read makes the workbook's add-in book, names the function in it and the
// formula, as BIFF8 tokens behind the 0xFF mark, calls it there.
TEST(XlsReader, ABiff5AddInCallNamesTheFunctionInTheAddInBook) {
  Stream s = Biff5GlobalsHead();
  s.rec(0x0016, B().u16(1).d);
  s.rec(0x0017, B().u8(1).u8(0x3A).d);
  s.rec(0x0023, B().u16(0).u32(0).u8(6).str8("MYFUNC").d);
  s.eof();
  s.rec(0x0809, B().u16(0x0500).u16(0x10).u16(0).u16(0x07CC).d);
  // A1 =MYFUNC(): the external name (EXTERNSHEET 1, name 1), then function 255 with it alone.
  const Bytes ptgs = B().u8(0x39).u16(1).raw(Bytes(8, 0)).u16(1).raw(Bytes(12, 0)).u8(0x42).u8(1).u16(0xFF).d;
  s.rec(0x0006, B().u16(0).u16(0).u16(0).f64(0).u16(0).u32(0).u16(static_cast<int>(ptgs.size())).raw(ptgs).d);
  s.eof();
  Book b;
  Bytes file = Compound(s.d, u"Book");
  biff::ReadXLSStream(*b.doc, core::ByteSpan(file.data(), file.size()));
  const std::uint8_t* p = nullptr;
  const int n = wb::TXLSCellMMU::GetFormulaPtgs(b.at(0, 0, 0), p);
  ASSERT_GT(n, 0);
  EXPECT_EQ(Bytes(p, p + n), (Bytes{0xFF, 0x39, 0, 0, 1, 0, 0, 0, 0x42, 1, 0xFF, 0}));
  EXPECT_EQ(b.doc->ExternalNames().AddInName(0, 1), u"MYFUNC");
}

// A BIFF5 formula's array constant converts with the formula; one whose values the record cuts short
// does not, and the cell keeps its cached value rather than values read past the record.
TEST(XlsReader, ABiff5ArrayConstantCutShortLeavesTheCachedValue) {
  const Bytes whole = {0x01, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x40};  // {2}
  const struct {
    const char* what;
    Bytes extra;
    bool formula;
  } cases[] = {
      {"whole", whole, true},
      {"cut in its number", Bytes(whole.begin(), whole.end() - 4), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s = Biff5GlobalsHead();
    s.eof();
    s.rec(0x0809, B().u16(0x0500).u16(0x10).u16(0).u16(0x07CC).d);
    // A1 ={2}: ptgArray (value class), its seven bytes, then the array's data after the tokens.
    const Bytes ptgs = B().u8(0x60).raw(Bytes(7, 0)).d;
    s.rec(0x0006,
          B().u16(0).u16(0).u16(0).f64(7.5).u16(0).u32(0).u16(static_cast<int>(ptgs.size())).raw(ptgs).raw(c.extra).d);
    s.eof();
    Book b;
    Bytes file = Compound(s.d, u"Book");
    biff::ReadXLSStream(*b.doc, core::ByteSpan(file.data(), file.size()));
    const wb::TMMUCellRef r = b.at(0, 0, 0);
    const std::uint8_t* p = nullptr;
    if (c.formula) {
      const int n = wb::TXLSCellMMU::GetFormulaPtgs(r, p);
      ASSERT_GT(n, 0);
      // Behind the mark of tokens with data: the tokens, then the data with columns and rows less one.
      const Bytes expected = B().u8(0xFE).u16(12).u8(0x60).raw(Bytes(7, 0)).u8(0).u16(0).u8(0x01).f64(2).d;
      EXPECT_EQ(Bytes(p, p + n), expected);
    } else {
      EXPECT_EQ(b.cells(0).CellType(r), wb::cvkFloat);
      EXPECT_DOUBLE_EQ(b.cells(0).GetFloat(r), 7.5);
    }
  }
}

// Records in the layout of the other version: a BIFF5 workbook whose BOF carries the version 0x0580
// (the workbook of an embedded chart object) keeps its 8-bit layouts, and a BIFF8 workbook whose
// FORMAT record has the BIFF5 layout reads that record in it with a warning.
TEST(XlsReader, RecordsInTheLayoutOfTheOtherVersionReadInIt) {
  {
    Stream s;
    s.rec(0x0809, B().u16(0x0580).u16(5).u16(0).u16(0x07CC).d);
    s.rec(0x0042, B().u16(1252).d);
    s.rec(0x0031, B().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).u8(5).str8("Arial").d);
    s.rec(0x041E, B().u16(164).u8(7).str8("0.0\"kg\"").d);
    s.rec(0x00E0, B().u16(0).u16(164).u16(0x0001).u16(0x20).u32(0).u32(0).d);
    s.rec(0x0085, B().u32(0).u8(0).u8(0).u8(5).str8("Sheet").d);
    s.eof();
    s.rec(0x0809, B().u16(0x0580).u16(0x10).u16(0).u16(0x07CC).d);
    s.rec(0x0204, B().u16(0).u16(0).u16(0).u16(2).str8("ab").d);
    s.eof();
    Seed("bof_version_0580", s.d);
    Book b;
    b.errors.SetSaveToList(true);
    Bytes file = Compound(s.d, u"Book");
    ASSERT_NO_THROW(biff::ReadXLSStream(*b.doc, core::ByteSpan(file.data(), file.size())));
    EXPECT_EQ(b.doc->VersionRead, 5);
    EXPECT_EQ(b.manager.StyleSheet->Fonts->GetItem(1)->GetName(), u"Arial");
    EXPECT_EQ(b.manager.StyleSheet->XFs->GetItem(1)->GetNumberFormat()->GetMask(), u"0.0\"kg\"");
    EXPECT_EQ(b.manager.Worksheets->GetItem(0)->Name, u"Sheet");
    std::u16string t;
    b.cells(0).GetString(b.at(0, 0, 0), t);
    EXPECT_EQ(t, u"ab");
    EXPECT_EQ(Warnings(b.errors), std::vector<std::u16string>{});
  }
  {
    Stream s = Globals({"Data"});
    s.rec(0x041E, B().u16(165).u8(11).str8("#,##0.0 \"t\"").d);
    s.rec(0x041E, B().u16(166).ustr("0.0%").d);  // its BIFF8 neighbour reads as before
    s.eof();
    s.bof8(0x10);
    s.eof();
    Seed("format_of_the_biff5_layout", s.d);
    Book b;
    b.errors.SetSaveToList(true);
    ASSERT_NO_THROW(b.read(s.d));
    EXPECT_EQ(b.manager.StyleSheet->NumberFormats->GetItem(165)->GetMask(), u"#,##0.0 \"t\"");
    EXPECT_EQ(b.manager.StyleSheet->NumberFormats->GetItem(166)->GetMask(), u"0.0%");
    EXPECT_EQ(
        Warnings(b.errors),
        std::vector<std::u16string>{u"W2002: The workbook: the FORMAT record of number format 165 (\"#,##0.0 \"t\"\") "
                                    u"has the layout of BIFF5 files in a BIFF8 workbook: it is read in that layout"});
  }
  {
    // A BIFF8 workbook in the stream BIFF5 files name "Book" reads as the BIFF8 workbook its BOF says.
    Stream s = Globals({"Data"});
    s.eof();
    s.bof8(0x10);
    s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(2.5).d);
    s.eof();
    Book b;
    b.errors.SetSaveToList(true);
    Bytes file = Compound(s.d, u"Book");
    ASSERT_NO_THROW(biff::ReadXLSStream(*b.doc, core::ByteSpan(file.data(), file.size())));
    EXPECT_EQ(b.doc->VersionRead, 6);
    EXPECT_EQ(b.doc->Version(), 6);  // and is saved as one
    EXPECT_EQ(b.manager.Worksheets->GetItem(0)->Name, u"Data");
    EXPECT_EQ(b.manager.StyleSheet->Fonts->GetItem(1)->GetName(), u"F0");
    EXPECT_DOUBLE_EQ(b.cells(0).GetFloat(b.at(0, 0, 0)), 2.5);
    EXPECT_EQ(Warnings(b.errors), std::vector<std::u16string>{});
  }
}

// A BIFF5 LABEL holds 8-bit characters after its count; some producers write the BIFF8 layout in
// BIFF5 files, an option byte before 8-bit or UTF-16 characters. Each layout reads as its text.
TEST(XlsReader, Biff5LabelsReadInEitherLayout) {
  const struct {
    const char* what;
    Bytes characters;
    std::u16string text;
  } cases[] = {{"8-bit", B().str8("Zug").d, u"Zug"},
               {"option byte 0, 8-bit", B().u8(0).str8("Zug").d, u"Zug"},
               {"option byte 1, UTF-16", B().u8(1).u16(0x5A).u16(0x03A9).u16(0x67).d, u"Z\u03A9g"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s = Biff5GlobalsHead();
    s.eof();
    s.rec(0x0809, B().u16(0x0500).u16(0x10).u16(0).u16(0x07CC).d);
    s.rec(0x0204, B().u16(2).u16(1).u16(0).u16(3).raw(c.characters).d);
    s.rec(0x0203, B().u16(3).u16(1).u16(0).f64(4.5).d);
    s.eof();
    Book b;
    b.errors.SetSaveToList(true);
    const Bytes file = Compound(s.d, u"Book");
    biff::ReadXLSStream(*b.doc, core::ByteSpan(file.data(), file.size()));
    std::u16string t;
    b.cells(0).GetString(b.at(0, 1, 2), t);
    EXPECT_EQ(t, c.text);
    EXPECT_DOUBLE_EQ(b.cells(0).GetFloat(b.at(0, 1, 3)), 4.5);
    EXPECT_EQ(Warnings(b.errors), std::vector<std::u16string>{});
  }
}

// A cached text longer than one record goes on in CONTINUE records, each starting with its own
// option byte, so the width may change from piece to piece (8-bit, 16-bit, 8-bit here); the cell
// after them reads as usual.
TEST(XlsReader, ALongFormulaTextJoinsItsContinuePieces) {
  Stream s = Globals({"S"});
  s.eof();
  s.bof8(0x10);
  const Bytes text_result = B().u8(0).u8(0).u8(0).u8(0).u16(0).u16(0xFFFF).d;
  const Bytes ptgs = B().u8(0x17).u8(1).u8(0).str8("x").d;
  const std::string head(8217, 'a'), tail(3000, 'c');
  s.rec(0x0006, Formula(0, 0, text_result, 0, ptgs));
  s.rec(0x0207, B().u16(8217 + 2 + 3000).u8(0).str8(head).d);
  s.rec(0x003C, B().u8(1).u16('b').u16(0x4E2D).d);
  s.rec(0x003C, B().u8(0).str8(tail).d);
  s.rec(0x0006, Formula(1, 0, text_result, 0, ptgs));
  s.rec(0x0207, B().ustr("x").d);
  s.eof();
  Book b;
  b.read(s.d);
  auto& c = b.cells(0);
  std::u16string t;
  c.GetFormulaString(b.at(0, 0, 0), t);
  const std::u16string want =
      std::u16string(head.begin(), head.end()) + u"b\u4E2D" + std::u16string(tail.begin(), tail.end());
  EXPECT_EQ(t.size(), want.size());
  EXPECT_TRUE(t == want);
  c.GetFormulaString(b.at(0, 0, 1), t);
  EXPECT_EQ(t, u"x");
  EXPECT_TRUE(Warnings(b.errors).empty());
}

// A cell keeps at most 32,767 characters of a formula's cached text, and fewer where its tokens
// take room in the cell's record: the rest was dropped without a word. What is cut is named, with
// the sheet, the cell and what it keeps; a text that fits is kept whole without a warning.
TEST(XlsReader, ACachedFormulaTextPastWhatACellHoldsIsCutWithAWarning) {
  const Bytes textResult = B().u8(0).u8(0).u8(0).u8(0).u16(0).u16(0xFFFF).d;
  const Bytes one = B().u8(0x1E).u16(1).d;
  // "x"&"x"&...: 1,600 strings, 7,999 bytes of tokens.
  B joined;
  for (int i = 0; i < 1600; ++i) {
    joined.u8(0x17).u8(1).u8(0).str8("x");
    if (i > 0) joined.u8(0x08);
  }
  const struct {
    const char* what;
    int length;
    Bytes tokens;
    bool array;        // the formula of an array over A1:A1
    std::size_t kept;  // the characters the cell keeps
  } cases[] = {
      {"within a cell", 32000, one, false, 32000},
      {"past a cell", 40000, one, false, 0},
      {"past a cell, an array's", 40000, one, true, 0},
      {"beside long tokens", 32000, joined.d, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s = Globals({"S"});
    s.eof();
    s.bof8(0x10);
    if (c.array) {
      const Bytes exp = B().u8(0x01).u16(0).u16(0).d;
      s.rec(0x0006, Formula(0, 0, textResult, 0, exp));
      s.rec(0x0221, B().u16(0).u16(0).u8(0).u8(0).u16(0).u32(0).u16(static_cast<int>(c.tokens.size())).raw(c.tokens).d);
    } else {
      s.rec(0x0006, Formula(0, 0, textResult, 0, c.tokens));
    }
    // The text in STRING and CONTINUE records of 8-bit characters.
    const std::string text(static_cast<std::size_t>(c.length), 'a');
    std::size_t done = std::min<std::size_t>(text.size(), 8000);
    s.rec(0x0207, B().u16(c.length).u8(0).str8(text.substr(0, done)).d);
    for (; done < text.size(); done += 8000) s.rec(0x003C, B().u8(0).str8(text.substr(done, 8000)).d);
    s.rec(0x0203, B().u16(1).u16(0).u16(16).f64(5).d);
    s.eof();
    Book b;
    b.errors.SetSaveToList(true);
    b.read(s.d);
    std::u16string t;
    b.cells(0).GetFormulaString(b.at(0, 0, 0), t);
    EXPECT_EQ(b.cells(0).GetFloat(b.at(0, 0, 1)), 5);
    const std::vector<std::u16string> w = Warnings(b.errors);
    if (c.kept == static_cast<std::size_t>(c.length)) {
      EXPECT_EQ(t.size(), c.kept);
      EXPECT_TRUE(w.empty()) << core::utf16_to_utf8(w.front());
      continue;
    }
    if (c.kept) {
      EXPECT_EQ(t.size(), c.kept);
    }
    EXPECT_LT(t.size(), static_cast<std::size_t>(c.length));
    EXPECT_EQ(t, std::u16string(t.size(), u'a'));
    if (w.size() != 1) {
      ADD_FAILURE() << w.size() << " warnings";
      continue;
    }
    const std::string warning = core::utf16_to_utf8(w.front());
    for (const std::string& word : {std::string("cell A1 of sheet \"S\""), std::to_string(c.length) + " characters",
                                    "keeps the first " + std::to_string(t.size())})
      EXPECT_NE(warning.find(word), std::string::npos) << word << " in " << warning;
  }
}

// RSTRING (a label with formatting runs, as Gnumeric writes every rich-text cell) reads as a rich
// text cell in BIFF8 and BIFF5; a cell record met where nothing reads it is a warning naming the
// record, the sheet and the cell.
TEST(XlsReader, RichLabelsReadWithTheirRunsAndStrayCellRecordsAreNamed) {
  Stream s = Globals({"S"});
  s.eof();
  s.bof8(0x10);
  // A1 "plain bold" with a run of font 1 (bold) from character 6; B1 with a run past the text.
  s.rec(0x00D6, B().u16(0).u16(0).u16(17).ustr("plain bold").u16(2).u16(0).u16(0).u16(6).u16(1).d);
  s.rec(0x00D6, B().u16(0).u16(1).u16(16).ustr("x").u16(1).u16(5).u16(1).d);
  // An ARRAY record over D2:D3 that no formula cell before it refers to.
  s.rec(0x0221, B().u16(1).u16(2).u8(3).u8(3).u16(0).u32(0).u16(3).u8(0x1E).u16(1).d);
  s.eof();
  Seed("rich_labels", s.d);
  Book b;
  b.errors.SetSaveToList(true);
  b.read(s.d);
  auto& c = b.cells(0);
  const wb::TMMUCellRef a1 = b.at(0, 0, 0);
  std::u16string t;
  c.GetString(a1, t);
  EXPECT_EQ(t, u"plain bold");
  EXPECT_EQ(c.GetStyle(a1), 18);
  const wb::TXc12SSTString* rec = b.manager.SST->GetItems(c.GetStringIndex(a1));
  ASSERT_EQ(wb::TXc12DataSST::GetFontRunCount(rec), 2);
  EXPECT_EQ(wb::TXc12DataSST::GetFontRun(rec, 1).Index, 6);
  EXPECT_EQ(wb::TXc12DataSST::GetFontRun(rec, 1).Font, b.manager.StyleSheet->Fonts->GetItem(2));
  c.GetString(b.at(0, 1, 0), t);
  EXPECT_EQ(t, u"x");
  const std::vector<std::u16string> w = Warnings(b.errors);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_NE(w[0].find(u"Cell record 0x0221 of sheet \"S\" at D2 is not read"), std::u16string::npos)
      << core::utf16_to_utf8(w[0]);

  Stream five;
  five.rec(0x0809, B().u16(0x0500).u16(5).u16(0).u16(0x07CC).d);
  five.rec(0x0085, B().u32(0).u8(0).u8(0).u8(1).str8("F").d);
  five.eof();
  five.rec(0x0809, B().u16(0x0500).u16(0x10).u16(0).u16(0x07CC).d);
  five.rec(0x00D6, B().u16(2).u16(0).u16(0).u16(3).str8("abc").u8(1).u8(1).u8(0).d);
  five.eof();
  Book b5;
  Bytes file = Compound(five.d, u"Book");
  biff::ReadXLSStream(*b5.doc, core::ByteSpan(file.data(), file.size()));
  b5.cells(0).GetString(b5.at(0, 0, 2), t);
  EXPECT_EQ(t, u"abc");
}

// A cell record longer than its kind can be is read from its fields with a warning naming the sheet
// and the cell; records its surplus bytes hold are read as records, other surplus bytes are left
// out, and the records after it are read in either case.
TEST(XlsReader, ACellRecordLongerThanItsKindIsAWarningAndSwallowsNothing) {
  const Bytes numberB1 = Stream().rec(0x0203, B().u16(0).u16(1).u16(16).f64(2).d).d;
  const Bytes labelD1 = Stream().rec(0x0204, B().u16(0).u16(3).u16(16).ustr(std::string(179, 'x')).d).d;
  struct Case {
    const char* What;
    Bytes Record;
    const char16_t* Warning;
    bool B1;  // B1 stands in the surplus and is read
  } cases[] = {
      {"LABELSST holding a NUMBER",
       Stream().rec(0x00FD, B().u16(0).u16(0).u16(16).u32(0).raw(numberB1).raw(labelD1).d).d,
       u"Cell record 0x00FD of sheet \"S\" at A1 is 220 bytes long where it has 10: the 210 bytes behind its "
       u"fields are read as the records they hold",
       true},
      {"LABELSST with bytes that are no records",
       Stream().rec(0x00FD, B().u16(0).u16(0).u16(16).u32(0).raw(Bytes(210, 0xFF)).d).d,
       u"Cell record 0x00FD of sheet \"S\" at A1 is 220 bytes long where it has 10: the 210 bytes behind its "
       u"fields are left out",
       false},
      {"NUMBER padded with zero bytes", Stream().rec(0x0203, B().u16(0).u16(0).u16(16).f64(1).raw(Bytes(8, 0)).d).d,
       u"Cell record 0x0203 of sheet \"S\" at A1 is 22 bytes long where it has 14: the 8 bytes behind its fields "
       u"are left out",
       false},
  };
  for (const Case& c : cases) {
    Stream s = Globals({"S"});
    s.rec(0x00FC, B().u32(1).u32(1).ustr("a").d);
    s.eof();
    s.bof8(0x10);
    s.d.insert(s.d.end(), c.Record.begin(), c.Record.end());
    s.rec(0x0203, B().u16(0).u16(2).u16(16).f64(3).d);  // C1
    s.eof();
    if (c.B1) Seed("long_labelsst", s.d);
    Book b;
    b.errors.SetSaveToList(true);
    b.read(s.d);
    wb::TMMUCellRef r;
    EXPECT_TRUE(b.cells(0).FindCell(0, 0, r)) << c.What;
    EXPECT_EQ(b.cells(0).FindCell(1, 0, r), c.B1) << c.What;
    if (c.B1) {
      EXPECT_DOUBLE_EQ(b.cells(0).GetFloat(r), 2) << c.What;
    }
    ASSERT_TRUE(b.cells(0).FindCell(2, 0, r)) << c.What;
    EXPECT_DOUBLE_EQ(b.cells(0).GetFloat(r), 3) << c.What;
    const std::vector<std::u16string> w = Warnings(b.errors);
    ASSERT_EQ(w.size(), 1u) << c.What;
    EXPECT_NE(w[0].find(c.Warning), std::u16string::npos) << core::utf16_to_utf8(w[0]);
  }
}

// The cell records of BIFF2 that other producers write: BLANK, INTEGER, NUMBER, LABEL, BOOLERR and
// FORMULA (whose cached value stands behind three attribute bytes, not an XF index).
TEST(XlsReader, Biff2CellRecordsOfEveryKindAreRead) {
  Stream s;
  s.rec(0x0009, B().u16(2).u16(0x10).d);
  s.rec(0x0001, B().u16(0).u16(0).u8(0).u8(0).u8(0).d);                                       // A1 BLANK
  s.rec(0x0002, B().u16(0).u16(1).u8(0).u8(0).u8(0).u16(42).d);                               // B1 INTEGER
  s.rec(0x0003, B().u16(0).u16(2).u8(0).u8(0).u8(0).f64(2.5).d);                              // C1 NUMBER
  s.rec(0x0004, B().u16(0).u16(3).u8(0).u8(0).u8(0).u8(2).str8("hi").d);                      // D1 LABEL
  s.rec(0x0005, B().u16(1).u16(0).u8(0).u8(0).u8(0).u8(1).u8(0).d);                           // A2 TRUE
  s.rec(0x0005, B().u16(1).u16(1).u8(0).u8(0).u8(0).u8(0x07).u8(1).d);                        // B2 #DIV/0!
  s.rec(0x0006, B().u16(1).u16(2).u8(0).u8(0).u8(0).f64(6.5).u8(0).u8(3).u8(0x1E).u16(6).d);  // C2 formula
  s.eof();
  Seed("biff2_cells", s.d);
  Book b;
  b.readFile(s.d, "biff2_sheet.xls");
  auto& c = b.cells(0);
  EXPECT_EQ(c.CellType(b.at(0, 0, 0)), wb::cvkBlank);
  EXPECT_DOUBLE_EQ(c.GetFloat(b.at(0, 1, 0)), 42);
  EXPECT_DOUBLE_EQ(c.GetFloat(b.at(0, 2, 0)), 2.5);
  std::u16string t;
  c.GetString(b.at(0, 3, 0), t);
  EXPECT_EQ(t, u"hi");
  EXPECT_TRUE(c.GetBoolean(b.at(0, 0, 1)));
  EXPECT_EQ(c.GetError(b.at(0, 1, 1)) & 0x7F, wb::errDiv0);
  EXPECT_DOUBLE_EQ(c.GetFloat(b.at(0, 2, 1)), 6.5);
  EXPECT_TRUE(Warnings(b.errors).empty());
}

TEST(XlsReader, Biff4WorksheetFileGivesOneSheet) {
  Stream s;
  s.rec(0x0409, B().u16(0).u16(0x10).u16(0).d);
  s.rec(0x041E, B().u16(0).u8(4).str8("0.0%").d);
  s.rec(0x0231, B().u16(200).u16(0).u16(0x7FFF).u8(5).str8("Arial").d);
  s.rec(0x0443, B().u8(0).u8(0).u16(0).u16(0).u16(0).u32(0).d);
  s.rec(0x0443, B().u8(0).u8(17).u16(0).u16(0).u16(0).u32(0).d);
  s.rec(0x0203, B().u16(2).u16(1).u16(0).f64(0.5).d);
  s.rec(0x0204, B().u16(3).u16(1).u16(0).u16(2).str8("hi").d);
  s.eof();
  Book b;
  b.readFile(s.d, "biff4_sheet.xls");
  ASSERT_EQ(b.manager.Worksheets->Count(), 1);
  EXPECT_EQ(b.manager.Worksheets->GetItem(0)->Name, u"Sheet1");
  EXPECT_EQ(b.doc->Sheets().Count(), 1) << "the document's sheet of the model's";
  EXPECT_EQ(b.doc->Version(), 5);
  auto& c = b.cells(0);
  EXPECT_DOUBLE_EQ(c.GetFloat(b.at(0, 1, 2)), 0.5);
  std::u16string t;
  c.GetString(b.at(0, 1, 3), t);
  EXPECT_EQ(t, u"hi");
  // The file's first FORMAT replaced the first built-in BIFF4 mask; the others stay.
  EXPECT_EQ(b.manager.StyleSheet->XFs->GetItem(1)->GetNumberFormat()->GetMask(), u"0.0%");
  EXPECT_EQ(b.manager.StyleSheet->XFs->GetItem(2)->GetNumberFormat()->GetMask(), u"#\" \"?\?/??");
  // A save writes BIFF8, in which the cells keep their formats.
  core::Bytes saved;
  biff::TXLSWriteXLS(*b.doc).Write(&saved);
  Book back;
  biff::ReadXLSStream(*back.doc, core::ByteSpan(saved.data(), saved.size()));
  EXPECT_EQ(back.doc->VersionRead, 6);
  const wb::TXc12XF* xf = back.manager.StyleSheet->XFs->GetItem(back.cells(0).GetStyle(back.at(0, 1, 2)));
  ASSERT_NE(xf, nullptr);
  EXPECT_EQ(xf->GetNumberFormat()->GetMask(), u"0.0%");
}

// The date system of a worksheet file of BIFF2 to BIFF4 holds for its dates: a BIFF4 file's 1904
// record was passed over, and both saves moved every date 1,462 days without a word.
TEST(XlsReader, OldWorksheetFilesKeepTheirDateSystem) {
  for (const int version : {2, 3, 4}) {
    for (const bool d1904 : {false, true}) {
      SCOPED_TRACE("BIFF" + std::to_string(version) + (d1904 ? " 1904" : " 1900"));
      Stream s;
      if (version == 2) s.rec(0x0009, B().u16(2).u16(0x10).d);
      else s.rec(version == 3 ? 0x0209 : 0x0409, B().u16(0).u16(0x10).u16(0).d);
      s.rec(0x0022, B().u16(d1904 ? 1 : 0).d);
      if (version == 2) s.rec(0x0003, B().u16(0).u16(0).u8(0).u8(0).u8(0).f64(1000).d);
      else s.rec(0x0203, B().u16(0).u16(0).u16(0).f64(1000).d);
      s.eof();
      const std::string path = Scratch().file("date_system.xls");
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(s.d.data()), static_cast<std::streamsize>(s.d.size()));
      Book b;
      biff::ReadXLSFile(*b.doc, core::utf8_to_utf16(path));
      std::remove(path.c_str());
      EXPECT_EQ(b.manager.Workbook->WorkbookPr.date1904, d1904);
      EXPECT_DOUBLE_EQ(b.cells(0).GetFloat(b.at(0, 0, 0)), 1000);
      if (version < 4) continue;  // BIFF2 and BIFF3 workbooks are saved as .xlsx only
      core::Bytes saved;
      biff::TXLSWriteXLS(*b.doc).Write(&saved);
      Book back;
      biff::ReadXLSStream(*back.doc, core::ByteSpan(saved.data(), saved.size()));
      EXPECT_EQ(back.manager.Workbook->WorkbookPr.date1904, d1904);
    }
  }
}

// The row heights of a worksheet file of BIFF2 to BIFF4: BIFF2's own ROW record (0x0008, 13 bytes, or
// 16 with the row's cell attributes behind them) and the DEFAULTROWHEIGHT of each version (BIFF2's
// holds only the height, bit 15 saying it is the font's). They were passed over: every 12.75-point
// row was saved as a 15-point one. A file cut short before its EOF record keeps them too, and says
// that it was cut short (of BIFF4 it said nothing; one of BIFF2 or BIFF3 was refused whole).
TEST(XlsReader, OldWorksheetFilesKeepTheirRowHeights) {
  const std::pair<int, bool> files[] = {{2, true}, {3, true}, {4, true}, {2, false}, {3, false}, {4, false}};
  for (const auto& [version, ended] : files) {
    SCOPED_TRACE("BIFF" + std::to_string(version) + (ended ? "" : " without EOF"));
    Stream s;
    if (version == 2) {
      s.rec(0x0009, B().u16(2).u16(0x10).d);
      s.rec(0x0025, B().u16(0x80FF).d);
      s.rec(0x0008, B().u16(0).u16(0).u16(1).u16(0x80FF).u16(0).u8(0).u16(0).d);
      s.rec(0x0008, B().u16(1).u16(0).u16(1).u16(400).u16(0).u8(1).u16(0).u8(0).u8(0).u8(0).d);
    } else {
      s.rec(version == 3 ? 0x0209 : 0x0409, B().u16(0).u16(0x10).u16(0).d);
      s.rec(0x0231, B().u16(200).u16(0).u16(0x7FFF).u8(5).str8("Arial").d);
      s.rec(version == 3 ? 0x0243 : 0x0443, B().u8(0).u8(0).u16(0).u16(0).u16(0).u32(0).d);
      s.rec(0x0225, B().u16(0).u16(255).d);
      s.rec(0x0208, B().u16(0).u16(0).u16(1).u16(0x80FF).u16(0).u16(0).u16(0x100).u16(15).d);
      s.rec(0x0208, B().u16(1).u16(0).u16(1).u16(400).u16(0).u16(0).u16(0x140).u16(15).d);
    }
    for (int row = 0; row < 3; ++row) {
      if (version == 2) s.rec(0x0003, B().u16(row).u16(0).u8(0).u8(0).u8(0).f64(row).d);
      else s.rec(0x0203, B().u16(row).u16(0).u16(0).f64(row).d);
    }
    if (ended) {
      s.eof();
      Seed("biff" + std::to_string(version) + "_row_heights", s.d);
    }
    const std::string path = Scratch().file("old_row_heights.xls");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.d.data()), static_cast<std::streamsize>(s.d.size()));
    Book b;
    b.errors.SetSaveToList(true);
    biff::ReadXLSFile(*b.doc, core::utf8_to_utf16(path));
    if (!ended) {
      // Read without an error manager, the warning goes nowhere and the cells are kept all the same.
      Book bare(false);
      biff::ReadXLSFile(*bare.doc, core::utf8_to_utf16(path));
      EXPECT_DOUBLE_EQ(bare.cells(0).GetFloat(bare.at(0, 0, 2)), 2);
    }
    std::remove(path.c_str());
    const wb::TXc12SheetFormatPr& f = b.manager.Worksheets->GetItem(0)->SheetFormatPr;
    EXPECT_EQ(f.defaultRowHeight, 255);
    EXPECT_FALSE(f.customHeight);
    const struct {
      int row, height;
      bool custom;
    } rows[] = {{0, 255, false}, {1, 400, true}, {2, 255, false}};
    for (const auto& r : rows) {
      SCOPED_TRACE(r.row);
      wb::TMMURowHeader h = b.cells(0).FindRow(r.row);
      ASSERT_TRUE(h);
      EXPECT_EQ(h.Height(), r.height);
      EXPECT_EQ((h.Flags() & wb::TMMURowHeader::rhfCustomHeight) != 0, r.custom);
      EXPECT_DOUBLE_EQ(b.cells(0).GetFloat(b.at(0, 0, r.row)), r.row);
    }
    const std::vector<std::u16string> cut = {
        u"W2002: The file \"" + core::utf8_to_utf16(path) +
        u"\" ends inside sheet \"Sheet1\": what the sheet held after that is lost"};
    EXPECT_EQ(Warnings(b.errors), ended ? std::vector<std::u16string>{} : cut);
  }
}

// DEFAULTROWHEIGHT of a BIFF8 sheet: its height and each of its flags alone (the height set by hand,
// rows hidden, thick top border, thick bottom border) reach the sheet's row format.
TEST(XlsReader, DefaultRowHeightReadsEachFlagAlone) {
  const struct {
    int options, height;
    bool custom, hidden, thickTop, thickBottom;
  } cases[] = {{0, 255, false, false, false, false},
               {1, 300, true, false, false, false},
               {2, 0, false, true, false, false},
               {4, 280, false, false, true, false},
               {8, 260, false, false, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    Stream s = Globals({"S"});
    s.eof();
    s.bof8(0x10);
    s.rec(0x0225, B().u16(c.options).u16(c.height).d);
    s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(1).d);
    s.eof();
    Book b;
    b.read(s.d);
    const wb::TXc12SheetFormatPr& f = b.manager.Worksheets->GetItem(0)->SheetFormatPr;
    EXPECT_EQ(f.defaultRowHeight, c.height);
    EXPECT_EQ(f.customHeight, c.custom);
    EXPECT_EQ(f.zeroHeight, c.hidden);
    EXPECT_EQ(f.thickTop, c.thickTop);
    EXPECT_EQ(f.thickBottom, c.thickBottom);
  }
}

// The page header, footer, margins, setup, print options and page breaks of a worksheet file of BIFF2
// to BIFF4, whose records are those of BIFF5 (SETUP of BIFF4 also in a short form of its first 12
// bytes): they were passed over, and the saves held none of them (a landscape page was saved as a
// portrait one, a sheet printed with its grid lines without them).
TEST(XlsReader, OldWorksheetFilesKeepTheirPageSetup) {
  for (const int version : {2, 3, 4}) {
    SCOPED_TRACE("BIFF" + std::to_string(version));
    Stream s;
    if (version == 2) s.rec(0x0009, B().u16(2).u16(0x10).d);
    else s.rec(version == 3 ? 0x0209 : 0x0409, B().u16(0).u16(0x10).u16(0).d);
    s.rec(0x0014, B().u8(2).str8("&f").d);
    s.rec(0x0015, B().u8(7).str8("Page &p").d);
    s.rec(0x0026, B().f64(0.5).d);
    s.rec(0x0027, B().f64(0.625).d);
    s.rec(0x0028, B().f64(1.25).d);
    s.rec(0x0029, B().f64(1.5).d);
    // Paper 9, scale 100, first page 1, fit 1 by 1, landscape (no portrait flag): the short form in
    // BIFF3, the whole record with its resolution and header and footer distances in the others.
    B setup = B().u16(9).u16(100).u16(1).u16(1).u16(1).u16(0);
    if (version != 3) setup.u16(300).u16(300).f64(0.25).f64(0.375).u16(1);
    s.rec(0x00A1, setup.d);
    // Each print option the other way from a new sheet's; breaks before row 21 and before column D.
    s.rec(0x002A, B().u16(1).d);  // PRINTHEADERS
    s.rec(0x002B, B().u16(1).d);  // PRINTGRIDLINES
    s.rec(0x0082, B().u16(0).d);  // GRIDSET
    s.rec(0x0083, B().u16(1).d);  // HCENTER
    s.rec(0x0084, B().u16(1).d);  // VCENTER
    s.rec(0x001B, B().u16(1).u16(20).d);
    s.rec(0x001A, B().u16(1).u16(3).d);
    if (version == 2) s.rec(0x0003, B().u16(0).u16(0).u8(0).u8(0).u8(0).f64(1).d);
    else s.rec(0x0203, B().u16(0).u16(0).u16(0).f64(1).d);
    s.eof();
    const std::string path = Scratch().file("old_page_setup.xls");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.d.data()), static_cast<std::streamsize>(s.d.size()));
    Book b;
    biff::ReadXLSFile(*b.doc, core::utf8_to_utf16(path));
    std::remove(path.c_str());
    const wb::TXc12DataWorksheet& w = *b.manager.Worksheets->GetItem(0);
    EXPECT_EQ(w.HeaderFooter.firstHeader, u"&f");
    EXPECT_EQ(w.HeaderFooter.firstFooter, u"Page &p");
    EXPECT_DOUBLE_EQ(w.PageMargins.left, 0.5);
    EXPECT_DOUBLE_EQ(w.PageMargins.right, 0.625);
    EXPECT_DOUBLE_EQ(w.PageMargins.top, 1.25);
    EXPECT_DOUBLE_EQ(w.PageMargins.bottom, 1.5);
    EXPECT_EQ(w.PageSetup.orientation, wb::ST_Orientation_::landscape);
    EXPECT_EQ(w.PageSetup.paperSize, 9);
    EXPECT_DOUBLE_EQ(w.PageMargins.header, version == 3 ? 0.5 : 0.25);
    EXPECT_DOUBLE_EQ(w.PageMargins.footer, version == 3 ? 0.5 : 0.375);
    EXPECT_TRUE(w.PrintOptions.headings);
    EXPECT_TRUE(w.PrintOptions.gridLines);
    EXPECT_FALSE(w.PrintOptions.gridLinesSet);
    EXPECT_TRUE(w.PrintOptions.horizontalCentered);
    EXPECT_TRUE(w.PrintOptions.verticalCentered);
    ASSERT_EQ(w.RowBreaks.Count(), 1);
    EXPECT_EQ(w.RowBreaks.GetItem(0)->id, 20);
    ASSERT_EQ(w.ColBreaks.Count(), 1);
    EXPECT_EQ(w.ColBreaks.GetItem(0)->id, 3);
    if (version < 4) continue;  // BIFF2 and BIFF3 workbooks are saved as .xlsx only
    // The .xls save writes them back.
    core::Bytes saved;
    biff::TXLSWriteXLS(*b.doc).Write(&saved);
    Book back;
    biff::ReadXLSStream(*back.doc, core::ByteSpan(saved.data(), saved.size()));
    const wb::TXc12DataWorksheet& v = *back.manager.Worksheets->GetItem(0);
    EXPECT_TRUE(v.PrintOptions.gridLines);
    EXPECT_TRUE(v.PrintOptions.horizontalCentered);
    ASSERT_EQ(v.RowBreaks.Count(), 1);
    EXPECT_EQ(v.RowBreaks.GetItem(0)->id, 20);
  }
}

TEST(XlsReader, Biff3WorksheetFileReachesTheRecordLoop) {
  Stream s;
  s.rec(0x0209, B().u16(0).u16(0x10).u16(0).d);
  s.rec(0x001E, B().u8(5).str8("0.000").d);
  s.rec(0x0231, B().u16(200).u16(0).u16(0x7FFF).u8(5).str8("Arial").d);
  s.rec(0x0243, B().u8(0).u8(0).u16(0).u16(0).u16(0).u32(0).d);
  // A stray cell format of the BIFF5/8 layout, whole: it is no BIFF5 format cut short.
  s.rec(0x00E0, B().u16(0).u16(0).u16(0x0001).u16(0x20).u16(0).u16(0).u16(0).u32(0).u16(0x20C0).d);
  s.rec(0x0203, B().u16(0).u16(0).u16(0).f64(1.5).d);
  s.eof();
  Book b;
  b.readFile(s.d, "biff3_sheet.xls");
  ASSERT_EQ(b.manager.Worksheets->Count(), 1);
  EXPECT_EQ(b.doc->VersionRead, 3);
  EXPECT_DOUBLE_EQ(b.cells(0).GetFloat(b.at(0, 0, 0)), 1.5);
  EXPECT_EQ(b.manager.StyleSheet->XFs->GetItem(1)->GetNumberFormat()->GetMask(), u"0.000");
  for (const std::u16string& w : Warnings(b.errors))
    EXPECT_EQ(w.find(u"ends before its alignment"), std::u16string::npos) << core::utf16_to_utf8(w);
}

// The names of a BIFF3 or BIFF4 worksheet file (NAME records of id 0x0218) are not read: each was left
// out without a word; the read names it, a built-in one (a print area here) as a defined name.
TEST(XlsReader, TheNamesOfABiff3Or4WorksheetFileAreNamedAsLeftOut) {
  for (const int version : {3, 4}) {
    SCOPED_TRACE("BIFF" + std::to_string(version));
    Stream s;
    s.rec(version == 3 ? 0x0209 : 0x0409, B().u16(0).u16(0x10).u16(0).d);
    const Bytes area = B().u8(0x25).u16(0).u16(35).u8(0).u8(9).d;
    s.rec(0x0218, B().u16(0).u8(0).u8(5).u16(static_cast<int>(area.size())).str8("Total").raw(area).d);
    s.rec(0x0218, B().u16(0x0020).u8(0).u8(1).u16(static_cast<int>(area.size())).u8(6).raw(area).d);
    s.rec(0x0203, B().u16(0).u16(0).u16(0).f64(1.5).d);
    s.eof();
    Book b;
    b.readFile(s.d, "old_names.xls");
    EXPECT_DOUBLE_EQ(b.cells(0).GetFloat(b.at(0, 0, 0)), 1.5);
    std::vector<std::u16string> names;
    for (const std::u16string& w : Warnings(b.errors))
      if (w.find(u"names of BIFF2 to BIFF4") != std::u16string::npos) names.push_back(w.substr(w.find(u"\": ") + 3));
    const std::u16string of = u" of this BIFF" + core::u16(std::to_string(version)) + u" file is left out";
    EXPECT_EQ(names, (std::vector<std::u16string>{
                         u"the defined name \"Total\"" + of + u" (the names of BIFF2 to BIFF4 files are not read)",
                         u"a defined name" + of + u" (the names of BIFF2 to BIFF4 files are not read)"}));
  }
}

// A damaged cell record of a worksheet file of BIFF2 to BIFF4 costs that record, as in a workbook:
// the sheet's other cells are read and the warning names the sheet and the cell.
TEST(XlsReader, ADamagedCellOfAnOldWorksheetFileCostsOnlyItself) {
  for (const int version : {2, 3, 4}) {
    SCOPED_TRACE("BIFF" + std::to_string(version));
    auto number = [&](Stream& S, int Row, double V) {
      if (version == 2) S.rec(0x0003, B().u16(Row).u16(0).u8(0).u8(0).u8(0).f64(V).d);
      else S.rec(0x0203, B().u16(Row).u16(0).u16(0).f64(V).d);
    };
    Stream s;
    if (version == 2) s.rec(0x0009, B().u16(2).u16(0x10).d);
    else s.rec(version == 3 ? 0x0209 : 0x0409, B().u16(0).u16(0x10).u16(0).d);
    if (version > 2) {  // the font and cell format the cells name
      s.rec(0x0231, B().u16(200).u16(0).u16(0x7FFF).u8(5).str8("Arial").d);
      s.rec(version == 3 ? 0x0243 : 0x0443, B().u8(0).u8(0).u16(0).u16(0).u16(0).u32(0).d);
    }
    number(s, 0, 1.5);
    s.rec(version == 2 ? 0x0003 : 0x0203, B().u16(1).u16(0).u16(0).d);  // A2 without its value
    number(s, 2, 3.5);
    s.eof();
    if (version == 4) Seed("damaged_biff4_cell", s.d);  // the file the read refused whole
    const std::string path = Scratch().file("damaged_old_sheet.xls");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.d.data()), static_cast<std::streamsize>(s.d.size()));
    Book b;
    b.errors.SetSaveToList(true);
    EXPECT_NO_THROW(biff::ReadXLSFile(*b.doc, core::utf8_to_utf16(path)));
    std::remove(path.c_str());
    EXPECT_DOUBLE_EQ(b.cells(0).GetFloat(b.at(0, 0, 0)), 1.5);
    EXPECT_DOUBLE_EQ(b.cells(0).GetFloat(b.at(0, 0, 2)), 3.5);
    wb::TMMUCellRef r;
    EXPECT_FALSE(b.cells(0).FindCell(0, 1, r));
    const std::vector<std::u16string> w = Warnings(b.errors);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].find(u"of sheet \"Sheet1\" at A2 is not read: it is damaged"), std::u16string::npos)
        << core::utf16_to_utf8(w[0]);
  }
}

// The FORMULA records of worksheet files of BIFF2 to BIFF4 (ids 0x0006, 0x0206, 0x0406, each with its
// own header) give their cells their cached values of every kind: a number, a text from the STRING
// record after it (BIFF2's of its own id and 8-bit count), TRUE, an error and an empty text.
TEST(XlsReader, OldWorksheetFilesKeepTheCachedValuesOfTheirFormulas) {
  struct Result {
    Bytes bytes;
    wb::TCellValueKind kind;
    const char* text;  // of a text, or the number, TRUE or error as shown
  };
  const std::vector<Result> results = {{B().f64(7.5).d, wb::cvkFloat, "7.5"},
                                       {B().u8(0).u8(0).u8(0).u8(0).u16(0).u16(0xFFFF).d, wb::cvkString, "kg"},
                                       {B().u8(1).u8(0).u8(1).u8(0).u16(0).u16(0xFFFF).d, wb::cvkBoolean, "TRUE"},
                                       {B().u8(2).u8(0).u8(0x07).u8(0).u16(0).u16(0xFFFF).d, wb::cvkError, "#DIV/0!"},
                                       {B().u8(3).u8(0).u8(0).u8(0).u16(0).u16(0xFFFF).d, wb::cvkString, ""}};
  for (const int version : {2, 3, 4}) {
    SCOPED_TRACE("BIFF" + std::to_string(version));
    Stream s;
    if (version == 2) s.rec(0x0009, B().u16(2).u16(0x10).d);
    else s.rec(version == 3 ? 0x0209 : 0x0409, B().u16(0).u16(0x10).u16(0).d);
    if (version > 2) {
      s.rec(0x0231, B().u16(200).u16(0).u16(0x7FFF).u8(5).str8("Arial").d);
      s.rec(version == 3 ? 0x0243 : 0x0443, B().u8(0).u8(0).u16(0).u16(0).u16(0).u32(0).d);
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
      const int row = static_cast<int>(i);
      const Bytes tokens = B().u8(0x1E).u16(row).d;  // =row, a ptgInt
      if (version == 2)
        s.rec(0x0006, B().u16(row).u16(1).u8(0).u8(0).u8(0).raw(results[i].bytes).u8(0).u8(3).raw(tokens).d);
      else
        s.rec(version == 3 ? 0x0206 : 0x0406,
              B().u16(row).u16(1).u16(0).raw(results[i].bytes).u16(0).u16(3).raw(tokens).d);
      if (results[i].kind == wb::cvkString && *results[i].text) {
        const std::string text = results[i].text;
        if (version == 2) s.rec(0x0007, B().u8(static_cast<int>(text.size())).str8(text).d);
        else s.rec(0x0207, B().u16(static_cast<int>(text.size())).str8(text).d);
      }
    }
    s.eof();
    Book b;
    b.readFile(s.d, "old_formulas.xls");
    auto& c = b.cells(0);
    for (std::size_t i = 0; i < results.size(); ++i) {
      SCOPED_TRACE(results[i].text);
      wb::TMMUCellRef r;
      ASSERT_TRUE(c.FindCell(1, static_cast<int>(i), r));
      ASSERT_EQ(c.CellType(r), results[i].kind);
      std::u16string t;
      switch (results[i].kind) {
        case wb::cvkFloat: t = core::u16(core::format("%g", c.GetFloat(r))); break;
        case wb::cvkBoolean: t = c.GetBoolean(r) ? u"TRUE" : u"FALSE"; break;
        case wb::cvkError: t = (c.GetError(r) & 0x7F) == wb::errDiv0 ? u"#DIV/0!" : u"another error"; break;
        default: c.GetString(r, t);
      }
      EXPECT_EQ(core::utf16_to_utf8(t), results[i].text);
    }
    EXPECT_TRUE(Warnings(b.errors).empty()) << core::utf16_to_utf8(Warnings(b.errors).front());
  }
}

// A FILEPASS inside a sheet stops the read, as one in the globals does, for a reader without an
// error manager as well: what follows it is not read as records, nor is it taken for a damaged
// record that costs only itself.
TEST(XlsReader, AFilePassInsideASheetStopsTheRead) {
  Stream s = Globals({"S"});
  s.eof();
  s.bof8(0x10);
  s.rec(0x002F, B().u16(1).u16(1).u16(1).d);
  s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(1).d);
  s.eof();
  for (const bool withErrors : {true, false}) {
    SCOPED_TRACE(withErrors ? "with an error manager" : "without one");
    Book b(withErrors);
    EXPECT_THROW(b.read(s.d), std::exception);
  }
}

TEST(XlsReader, CustomViewsAndDirectReadEvents) {
  Stream s = Globals({"S"});
  s.eof();
  s.bof8(0x10);
  s.rec(0x01AA, B().u32(0).d);
  s.rec(0x0203, B().u16(9).u16(9).u16(16).f64(9).d);   // inside the custom view: skipped
  s.rec(0x00FC, B().u32(1).u32(1).ustr("skipped").d);  // a record the loop leaves to its handler
  s.rec(0x01AB, B().d);
  s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(4).d);
  s.rec(0x0201, B().u16(1).u16(0).u16(16).d);
  // A formula's cached number at C4 (its tokens ptgInt 7), which the event takes with its cell.
  s.rec(0x0006, B().u16(3).u16(2).u16(16).f64(7.5).u16(0).u32(0).u16(3).u8(0x1E).u16(7).d);
  s.eof();
  Book b;
  b.manager.DirectRead = true;
  std::vector<std::tuple<int, int, double>> seen;
  b.manager.OnReadCell = [&](wb::TXLSEventCell* e) { seen.emplace_back(e->Col, e->Row, e->FloatValue); };
  b.read(s.d);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_tuple(0, 0, 4.0));
  EXPECT_EQ(seen[1], std::make_tuple(2, 3, 7.5));
  EXPECT_TRUE(b.cells(0).CellIsEmpty(0, 0));  // values go to the event only
  EXPECT_TRUE(b.cells(0).CellIsEmpty(2, 3));
  EXPECT_FALSE(b.cells(0).CellIsEmpty(0, 1));  // blanks still reach the store
  EXPECT_TRUE(b.cells(0).CellIsEmpty(9, 9));
}

// An encryption the reader knows but does not decrypt is named, with word that no password opens the
// file here (a user told "unknown" goes looking for one); a kind it does not know, or a FILEPASS too
// short to say, stays an unknown type of encryption.
TEST(XlsReader, EncryptionsNotDecryptedAreNamed) {
  const std::string notHere = ", which can not be decrypted here: a password will not open it";
  const std::string xorText = "E2002: The file is encrypted with XOR obfuscation" + notHere;
  const std::string cryptoApi = "E2002: The file is encrypted with RC4 CryptoAPI encryption" + notHere;
  const std::string unknown = "E1002: Unknown type of encryption";
  // A FILEPASS of the RC4 layout: type and version, then salt, verifier and hash.
  const auto rc4 = [](int Type, int Major, int Minor) {
    B b;
    b.u16(Type).u16(Major).u16(Minor);
    b.d.resize(54, 0x11);
    return b.d;
  };
  const struct {
    const char* what;
    Bytes body;
    bool biff5;
    std::string error;
  } cases[] = {
      {"XOR obfuscation", B().u16(0).u16(0x1234).u16(0x5678).d, false, xorText},
      {"obfuscation of a BIFF5 file", B().u16(0x1234).u16(0x5678).d, true, xorText},
      {"RC4 CryptoAPI 2.2", rc4(1, 2, 2), false, cryptoApi},
      {"RC4 CryptoAPI 3.2", rc4(1, 3, 2), false, cryptoApi},
      {"RC4 CryptoAPI 4.2", rc4(1, 4, 2), false, cryptoApi},
      {"RC4 of version 1.2", rc4(1, 1, 2), false, unknown},
      {"version 5.2", rc4(1, 5, 2), false, unknown},
      {"type 2", rc4(2, 1, 1), false, unknown},
      {"XOR cut short", B().u16(0).u16(0x1234).d, false, unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s;
    if (c.biff5) s.rec(0x0809, B().u16(0x0500).u16(5).u16(0).u16(0).d);
    else s.bof8(5);
    s.rec(0x002F, c.body);
    s.eof();
    const Bytes file = Compound(s.d, c.biff5 ? u"Book" : u"Workbook");
    Book b;
    std::string error;
    try {
      biff::ReadXLSStream(*b.doc, core::ByteSpan(file.data(), file.size()));
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error.substr(error.find('\n') + 1), c.error);
  }
}

// Bad input: what breaks the record stream is an error naming the record; a damaged record of a
// worksheet costs that record, with a warning naming the sheet and the cell, and the rest is read,
// into the cells or to the cell event alike.
TEST(XlsReader, BadInputGivesClearErrors) {
  Stream ok = Globals({"S"});
  ok.rec(0x00FC, B().u32(1).u32(1).ustr("a").d);
  ok.eof();
  ok.bof8(0x10);
  struct Case {
    const char* what;
    Bytes sheet;
    const char* message;  // of the error, or of the warning where the read goes on
    bool error;
  } cases[] = {
      {"string index past the table", Stream().rec(0x00FD, B().u16(0).u16(0).u16(16).u32(5).d).d,
       "Shared string index 5 in cell A1 of sheet \"S\" (and any others of the sheet) is not in the shared-string "
       "table: left empty",
       false},
      {"record shorter than its fields", Stream().rec(0x0203, B().u16(0).u16(0).d).d,
       "Cell record 0x0203 of sheet \"S\" at A1 is not read: it is damaged (record too short)", false},
      {"id with the top bit", Stream().rec(0x9001, B().u16(0).d).d,
       "Record 0x9001 of sheet \"S\" is not read: it is damaged (no record has its id)", false},
      {"label longer than its record", Stream().rec(0x0204, B().u16(0).u16(0).u16(16).u16(500).u8(0).str8("ab").d).d,
       "Cell record 0x0204 of sheet \"S\" at A1 is not read: it is damaged (record too short)", false},
      {"FILEPASS cut short", Stream().rec(0x002F, B().u16(1).u16(1).u16(1).d).d, "E1002: Unknown type of encryption",
       true},
      {"shared formula without its range",
       Stream().rec(0x0006, Formula(0, 0, B().f64(1).d, 0x0008, B().u8(0x01).u16(5).u16(5).d)).d,
       "Cell record 0x0006 of sheet \"S\" at A1 is not read: it is damaged (Fixup error in shared formula at C=0,R=0 "
       "(A1))",
       false},
      {"column past the grid", Stream().rec(0x0203, B().u16(0).u16(300).u16(16).f64(1).d).d,
       "Cell record 0x0203 of sheet \"S\" at KO1 is not read: it is damaged (Cell position out of range)", false},
      {"label past the grid", Stream().rec(0x0204, B().u16(0).u16(300).u16(16).ustr("ab").d).d,
       "Cell record 0x0204 of sheet \"S\" at KO1 is not read: it is damaged (Cell position out of range)", false},
      {"BIFF2 label past the grid", Stream().rec(0x0004, B().u16(0).u16(300).u8(0).u8(0).u8(0).u8(2).str8("ab").d).d,
       "Cell record 0x0004 of sheet \"S\" at KO1 is not read: it is damaged (Cell position out of range)", false},
      {"rich label past the grid", Stream().rec(0x00D6, B().u16(0).u16(300).u16(16).ustr("ab").u16(0).d).d,
       "Cell record 0x00D6 of sheet \"S\" at KO1 is not read: it is damaged (Cell position out of range)", false},
      {"page breaks cut short", Stream().rec(0x001B, B().u16(2).u16(1).u16(0).u16(255).d).d,
       "Record 0x001B of sheet \"S\" is not read: it is damaged (record too short)", false},
      {"merged cells cut short", Stream().rec(0x00E5, B().u16(2).u16(0).u16(1).u16(0).u16(1).d).d,
       "Record 0x00E5 of sheet \"S\" is not read: it is damaged (record too short)", false},
  };
  for (const auto& c : cases) {
    Bytes w = ok.d;
    w.insert(w.end(), c.sheet.begin(), c.sheet.end());
    if (c.error) {
      const std::string msg = ReadError(w);
      EXPECT_NE(msg.find(c.message), std::string::npos) << c.what << ": " << msg;
      EXPECT_EQ(msg.rfind("Error on reading record # ", 0), 0u) << c.what << ": " << msg;
      continue;
    }
    // The record after the damaged one is read, into the cells or, read directly, to the cell event.
    Stream rest;
    rest.rec(0x0203, B().u16(1).u16(1).u16(16).f64(7).d);
    rest.eof();
    w.insert(w.end(), rest.d.begin(), rest.d.end());
    for (const bool direct : {false, true}) {
      SCOPED_TRACE(direct ? "read directly" : "read into the cells");
      Book b;
      b.errors.SetSaveToList(true);
      b.manager.DirectRead = direct;
      std::vector<std::tuple<int, int, double>> events;
      b.manager.OnReadCell = [&](wb::TXLSEventCell* e) { events.emplace_back(e->Col, e->Row, e->FloatValue); };
      ASSERT_NO_THROW(b.read(w)) << c.what;
      if (direct) {
        EXPECT_EQ(events, (std::vector<std::tuple<int, int, double>>{{1, 1, 7.0}})) << c.what;
      } else {
        wb::TMMUCellRef r;
        ASSERT_TRUE(b.cells(0).FindCell(1, 1, r)) << c.what;
        EXPECT_DOUBLE_EQ(b.cells(0).GetFloat(r), 7) << c.what;
      }
      const std::vector<std::u16string> warnings = Warnings(b.errors);
      ASSERT_EQ(warnings.size(), 1u) << c.what;
      EXPECT_NE(core::utf16_to_utf8(warnings[0]).find(c.message), std::string::npos)
          << c.what << ": " << core::utf16_to_utf8(warnings[0]);
    }
  }
  // A record of the globals cut short inside its body breaks the stream (one of a sheet ends the sheet:
  // ASheetCutShortIsSavedWhole).
  {
    Stream cut = Globals({"S"});
    cut.d.insert(cut.d.end(), {0x31, 0x00, 0x40, 0x00, 0x01});
    const std::string msg = ReadError(cut.d);
    EXPECT_NE(msg.find("Unexpected end of file"), std::string::npos) << msg;
    EXPECT_EQ(msg.rfind("Error on reading record # ", 0), 0u) << msg;
  }
  // A CODEPAGE shorter than its code page is an error naming it: no code page is made of the bytes
  // after it.
  {
    Stream cut = Globals({"S"});
    ASSERT_EQ(core::load_le16(&cut.d[20]), 0x0042);  // after the BOF's 20 bytes
    cut.d[22] = 1;
    cut.d.erase(cut.d.begin() + 25);
    cut.eof();
    cut.bof8(0x10);
    cut.eof();
    const std::string msg = ReadError(cut.d);
    EXPECT_EQ(msg.rfind("Error on reading record # 1, 0042 ", 0), 0u) << msg;
    EXPECT_NE(msg.find("record too short"), std::string::npos) << msg;
  }
  // So is a workbook flag of one byte (1904): the date system is not taken from the byte after it.
  {
    Stream cut = Globals({"S"});
    cut.rec(0x0022, B().u8(1).d);
    cut.eof();
    cut.bof8(0x10);
    cut.eof();
    const std::string msg = ReadError(cut.d);
    EXPECT_NE(msg.find(", 0022 "), std::string::npos) << msg;
    EXPECT_NE(msg.find("record too short"), std::string::npos) << msg;
  }
  // Records out of order: a worksheet substream where a chart sheet was announced, a cell record in
  // the globals.
  {
    Stream g;
    g.bof8(5);
    g.rec(0x0085, B().u32(0).u8(0).u8(2).sstr("Chart").d);  // announces a chart sheet only
    g.eof();
    g.bof8(0x10);
    EXPECT_NE(ReadError(g.d).find("Worksheet without BOUNDSHEET"), std::string::npos);
    Stream c;
    c.bof8(5);
    c.rec(0x0203, B().u16(0).u16(0).u16(0).f64(1).d);
    c.eof();
    EXPECT_NE(ReadError(c.d).find("outside a worksheet"), std::string::npos);
  }
  // The wrapped message names the record number (turns done before), the id and the position.
  Bytes w = ok.d;
  Stream bad;
  bad.rec(0x002F, B().u16(1).u16(1).u16(1).d);  // a FILEPASS cut short
  w.insert(w.end(), bad.d.begin(), bad.d.end());
  const int records = 1 + 1 + 6 + 1 + 19 + 1 + 1 + 1 + 1;  // BOF CODEPAGE FONTs FORMAT XFs BOUNDSHEET SST EOF BOF
  char expect[80];
  // The position behind the record, whose body was read.
  std::snprintf(expect, sizeof expect, "Error on reading record # %d, 002F Offs: %.8X\r", records,
                static_cast<unsigned>(w.size()));
  EXPECT_EQ(ReadError(w).substr(0, std::strlen(expect)), expect);
  // A record longer than a record may be is left out and counted: the read goes on at the next
  // record that makes sense.
  {
    Stream d = Globals({"S"});
    d.rec(0x00FC, B().u32(1).u32(1).ustr("a").d);
    d.d.insert(d.d.end(), {0xE1, 0x00, 0x28, 0x23});  // 9,000 bytes announced, none there
    d.eof();
    d.bof8(0x10);
    d.rec(0x0055, B().u16(8).d);
    d.rec(0x002F, B().u16(1).u16(1).u16(1).d);
    std::snprintf(expect, sizeof expect, "Error on reading record # %d, 002F Offs: %.8X\r", records + 2,
                  static_cast<unsigned>(d.d.size()));
    EXPECT_EQ(ReadError(d.d).substr(0, std::strlen(expect)), expect);
  }

  // No workbook stream, and bytes that are no file at all.
  platform::storage::CompoundFile cf;
  cf.root().create_stream(u"Other").data = Bytes{1, 2, 3};
  Bytes other = cf.serialize();
  Book b1;
  EXPECT_THROW(biff::ReadXLSStream(*b1.doc, core::ByteSpan(other.data(), other.size())), std::exception);
  EXPECT_EQ(b1.doc->Sheets().Count(), 1);
  Bytes garbage(700, 0x5A);
  Book b2;
  EXPECT_THROW(biff::ReadXLSStream(*b2.doc, core::ByteSpan(garbage.data(), garbage.size())), std::exception);
}

// A sheet without margin records has the format's margins (0.75 in at the sides, 1 in at the top and
// bottom, 0.5 in for the header and footer), not a new workbook's; a margin of 0 the file gives stays 0
// through a save, where leaving its record out would give it the default back.
TEST(XlsReader, MarginsWithoutTheirRecordsAreTheFormatsDefaults) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint16_t, double>> records;  // margin records before SETUP
    bool setup;                                             // a SETUP with header 0.2 and footer 0.3
    double left, right, top, bottom, header, footer;
  };
  const Case cases[] = {
      {"no margin records", {}, false, 0.75, 0.75, 1, 1, 0.5, 0.5},
      {"SETUP alone", {}, true, 0.75, 0.75, 1, 1, 0.2, 0.3},
      {"two of four", {{0x0026, 0.25}, {0x0029, 2}}, false, 0.25, 0.75, 1, 2, 0.5, 0.5},
      {"zero margins", {{0x0026, 0}, {0x0027, 0}, {0x0028, 0.5}, {0x0029, 0}}, true, 0, 0, 0.5, 0, 0.2, 0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s = Globals({"S"});
    s.eof();
    s.bof8(0x10);
    for (const auto& [id, v] : c.records) s.rec(id, B().f64(v).d);
    if (c.setup)
      s.rec(0x00A1, B().u16(9).u16(100).u16(1).u16(1).u16(1).u16(0).u16(300).u16(300).f64(0.2).f64(0.3).u16(1).d);
    s.eof();
    AsReadAndAfterASave(s.d, [&](Book& k) {
      const wb::TXc12PageMargins& m = k.manager.Worksheets->GetItem(0)->PageMargins;
      EXPECT_DOUBLE_EQ(m.left, c.left);
      EXPECT_DOUBLE_EQ(m.right, c.right);
      EXPECT_DOUBLE_EQ(m.top, c.top);
      EXPECT_DOUBLE_EQ(m.bottom, c.bottom);
      EXPECT_DOUBLE_EQ(m.header, c.header);
      EXPECT_DOUBLE_EQ(m.footer, c.footer);
    });
  }
}

// SETUP's flag that the first page number is the file's own (0x80) was dropped by the read, so both saves
// numbered the pages from 1 again.
TEST(XlsReader, TheFirstPageNumberKeepsItsFlag) {
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "own first page number" : "automatic");
    Stream s = Globals({"S"});
    s.eof();
    s.bof8(0x10);
    s.rec(0x00A1,
          B().u16(9).u16(100).u16(7).u16(1).u16(1).u16(own ? 0x82 : 0x02).u16(300).u16(300).f64(0.5).f64(0.5).u16(1).d);
    s.eof();
    AsReadAndAfterASave(s.d, [&](Book& k) {
      const wb::TXc12PageSetup& ps = k.manager.Worksheets->GetItem(0)->PageSetup;
      EXPECT_EQ(ps.useFirstPageNumber, own);
      EXPECT_EQ(ps.firstPageNumber, 7);
    });
  }
}

TEST(XlsReader, SettingsReachTheModel) {
  Stream s = Globals({"S"});
  s.rec(0x000D, B().u16(0xFFFF).d);  // CALCMODE -1: automatic except tables
  s.rec(0x0022, B().u16(1).d);       // 1904 dates
  s.eof();
  s.bof8(0x10);
  s.rec(0x0014, B().ustr("&CTitle").d);
  s.rec(0x001B, B().u16(2).u16(10).u16(0).u16(255).u16(20).u16(0).u16(255).d);
  // SETUP without printer data: the defaults, whatever the body says.
  s.rec(0x00A1, B().u16(5).u16(50).u16(1).u16(1).u16(1).u16(0x0004).u16(300).u16(300).f64(0.5).f64(0.4).u16(3).d);
  s.rec(0x0041, B().u16(2).u16(3).u16(3).u16(2).u8(0).u8(0).d);  // frozen after 2 columns and 3 rows
  // COLINFO B:C, 12.5 characters (in 1/256), hidden, outline level 1, collapsed (0x1000).
  s.rec(0x007D, B().u16(1).u16(2).u16(3200).u16(15).u16(0x1101).u16(0).d);
  s.rec(0x001D, B().u8(3)
                    .u16(4)
                    .u16(1)
                    .u16(0)
                    .u16(3)
                    .u16(0)
                    .u16(0)
                    .u8(0)
                    .u8(0)
                    .u16(2)
                    .u16(3)
                    .u8(1)
                    .u8(2)
                    .u16(5)
                    .u16(9)
                    .u8(0)
                    .u8(0)
                    .d);
  s.eof();
  Book b;
  b.read(s.d);
  EXPECT_EQ(b.manager.Workbook->CalcPr.calcMode, wb::ST_CalcMode_::autoNoTable);
  EXPECT_TRUE(b.manager.Workbook->WorkbookPr.date1904);
  auto& w = *b.manager.Worksheets->GetItem(0);
  EXPECT_EQ(w.HeaderFooter.firstHeader, u"&CTitle");
  ASSERT_EQ(w.RowBreaks.Count(), 2);
  EXPECT_EQ(w.RowBreaks.GetItem(1)->id, 20);
  EXPECT_EQ(w.PageSetup.paperSize, 9);
  EXPECT_EQ(w.PageSetup.horizontalDpi, 600);
  EXPECT_EQ(w.PageSetup.orientation, wb::ST_Orientation_::portrait);
  EXPECT_DOUBLE_EQ(w.PageMargins.header, 0.5);
  ASSERT_EQ(w.SheetViews.Count(), 1);
  auto& v = *w.SheetViews.GetItem(0);
  EXPECT_DOUBLE_EQ(v.Pane.xSplit, 2);  // columns, not twips / 20
  EXPECT_DOUBLE_EQ(v.Pane.ySplit, 3);
  ASSERT_EQ(v.Selections.Count(), 1);
  auto& sel = *v.Selections.GetItem(0);
  EXPECT_EQ(sel.pane, wb::ST_Pane_::topLeft);
  ASSERT_EQ(sel.sqref.Count(), 3);
  EXPECT_EQ(sel.sqref.GetItem(1)->GetRow2(), 3);
  EXPECT_EQ(sel.sqref.GetItem(1)->GetCol2(), 2);
  EXPECT_EQ(sel.sqref.GetItem(2)->GetRow1(), 5);
  ASSERT_EQ(w.Columns.Count(), 1);
  const auto& col = *w.Columns.GetItem(0);
  EXPECT_EQ(col.Min, 1);
  EXPECT_EQ(col.Max, 2);
  EXPECT_DOUBLE_EQ(col.Width, 12.5);
  EXPECT_EQ(col.OutlineLevel, 1);
  EXPECT_EQ(col.Flags, wb::xcfHidden | wb::xcfCollapsed);
}

// DIMENSIONS gives the sheet its used area: BIFF8's of 32-bit rows, and the short form of 16-bit rows
// that BIFF5 files (and some BIFF8 producers) write. Every bound differs from the others, the first
// column from 0 and the rows from the columns, so a field read from its neighbour's place shows.
TEST(XlsReader, TheUsedAreaOfASheetIsItsDimensionsRecord) {
  const Bytes shortForm = B().u16(3).u16(8).u16(2).u16(6).u16(0).d;  // rows 4 to 8, columns C to F
  const Bytes longForm = B().u32(3).u32(8).u16(2).u16(6).u16(0).d;
  const struct {
    const char* what;
    int version;
    Bytes body;
  } cases[] = {{"BIFF5", 5, shortForm}, {"BIFF8, short form", 8, shortForm}, {"BIFF8", 8, longForm}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s;
    if (c.version == 5) {
      s = Biff5GlobalsHead();
      s.eof();
      s.rec(0x0809, B().u16(0x0500).u16(0x10).u16(0).u16(0x07CC).d);
      s.rec(0x0200, c.body);
      s.rec(0x0203, B().u16(4).u16(3).u16(0).f64(1.5).d);
    } else {
      s = Globals({"Sheet"});
      s.eof();
      s.bof8(0x10);
      s.rec(0x0200, c.body);
      s.rec(0x0203, B().u16(4).u16(3).u16(16).f64(1.5).d);
    }
    s.eof();
    Book b;
    const Bytes file = Compound(s.d, c.version == 5 ? u"Book" : u"Workbook");
    biff::ReadXLSStream(*b.doc, core::ByteSpan(file.data(), file.size()));
    wb::TXLSCellArea a;
    b.manager.Worksheets->GetItem(0)->GetDimension(a);
    EXPECT_EQ(std::vector<int>({a.Col1, a.Row1, a.Col2, a.Row2}), std::vector<int>({2, 3, 5, 7}));
    EXPECT_DOUBLE_EQ(b.cells(0).GetFloat(b.at(0, 3, 4)), 1.5);
  }
}

TEST(XlsReader, AColumnOfNoWidthReadsHidden) {
  // A column 0 characters wide shows none of its cells, whether its hidden flag says so or not: an .xlsx
  // save must not give it the default width.
  struct Case {
    int Width, Flags;
    bool Hidden;
  } cases[] = {{0, 0, true}, {0, 0x0001, true}, {2560, 0, false}};
  for (const Case& c : cases) {
    Stream s = Globals({"S"});
    s.eof();
    s.bof8(0x10);
    s.rec(0x007D, B().u16(12).u16(12).u16(c.Width).u16(15).u16(c.Flags).u16(0).d);
    s.eof();
    Book b;
    b.read(s.d);
    const auto& w = *b.manager.Worksheets->GetItem(0);
    ASSERT_EQ(w.Columns.Count(), 1);
    EXPECT_EQ((w.Columns.GetItem(0)->Flags & wb::xcfHidden) != 0, c.Hidden) << c.Width << " " << c.Flags;
    EXPECT_DOUBLE_EQ(w.Columns.GetItem(0)->Width, c.Width / 256.0);
  }
}

B& Utf16Counted(B& b, const std::u16string& s) {
  b.u32(static_cast<std::uint32_t>(s.size() + 1));
  for (char16_t c : s) b.u16(c);
  return b.u16(0);
}

// DEFCOLWIDTH counts characters without the cell's padding, as baseColWidth does (a defaultColWidth of
// the same number is narrower by the padding); STANDARDWIDTH, in 1/256 of a character with the padding,
// is the defaultColWidth.
TEST(XlsReader, DefaultColumnWidthsKeepWhatTheyCount) {
  const struct {
    const char* what;
    std::optional<std::uint16_t> standard;
    double expected_default;
  } cases[] = {
      {"DEFCOLWIDTH alone", std::nullopt, 0},
      {"with STANDARDWIDTH", 0x0AA0, 10.625},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s = Globals({"S"});
    s.eof();
    s.bof8(0x10);
    s.rec(0x0055, B().u16(10).d);
    if (c.standard) s.rec(0x0099, B().u16(*c.standard).d);
    s.eof();
    Book b;
    b.read(s.d);
    const auto& f = b.manager.Worksheets->GetItem(0)->SheetFormatPr;
    EXPECT_EQ(f.baseColWidth, 10);
    EXPECT_EQ(f.defaultColWidth, c.expected_default);
  }
}

TEST(XlsReader, HyperlinksOfEachKind) {
  const Bytes guid(16, 0xAB);
  const Bytes url_moniker = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                             0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
  const Bytes file_moniker = {0x03, 0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  Stream s = Globals({"S"});
  s.eof();
  s.bof8(0x10);
  B url;
  url.u16(0).u16(0).u16(1).u16(1).raw(guid).u32(2).u32(0x17);
  Utf16Counted(url, u"Site");
  url.raw(url_moniker).u32(2 * 9);
  for (char16_t c : std::u16string(u"http://x")) url.u16(c);
  url.u16(0);
  s.rec(0x01B8, url.d);
  s.rec(0x0800, B().u16(0x0800).u16(0).u16(0).u16(1).u16(1).u16('t').u16('i').u16('p').u16(0).d);
  B file;
  file.u16(2).u16(2).u16(0).u16(0).raw(guid).u32(2).u32(0x15);
  Utf16Counted(file, u"Book");
  file.raw(file_moniker).u16(2).u32(6).str8("a.xls").u8(0).raw(Bytes(24, 0)).u32(0);
  s.rec(0x01B8, file.d);
  B place;
  place.u16(3).u16(3).u16(0).u16(0).raw(guid).u32(2).u32(0x08);
  Utf16Counted(place, u"S!A1");
  s.rec(0x01B8, place.d);
  s.eof();
  Book b;
  b.read(s.d);
  auto& links = *b.manager.Worksheets->GetItem(0)->Hyperlinks;
  ASSERT_EQ(links.Count(), 3);
  EXPECT_EQ(links.GetItem(0)->Kind, wb::xhltURL);
  EXPECT_EQ(links.GetItem(0)->Address, u"http://x");
  EXPECT_EQ(links.GetItem(0)->Display, u"Site");
  EXPECT_EQ(links.GetItem(0)->Tooltip, u"tip");
  EXPECT_EQ(links.GetItem(0)->Ref.Col2, 1);
  EXPECT_EQ(links.GetItem(1)->Kind, wb::xhltFile);
  EXPECT_EQ(links.GetItem(1)->Address, u"..\\..\\a.xls");
  EXPECT_EQ(links.GetItem(2)->Kind, wb::xhltWorkbook);
  EXPECT_EQ(links.GetItem(2)->Address, u"S!A1");
}

TEST(XlsReader, ReadingStopsAfterTheLastSheetAndSkipsChartSheets) {
  Stream s = Globals({"A"});
  // A chart sheet listed after the worksheet.
  s.rec(0x0085, B().u32(0).u8(0).u8(2).sstr("Chart").d);
  s.eof();
  s.bof8(0x10);
  s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(1).d);
  // An embedded chart substream inside the sheet stays with the sheet.
  s.bof8(0x20);
  s.rec(0x0203, B().u16(5).u16(5).u16(16).f64(5).d);
  s.eof();
  s.eof();
  s.bof8(0x20);
  s.rec(0x1002, B().u32(0).u32(0).u32(0).u32(0).d);
  s.eof();
  s.rec(0x0203, B().u16(7).u16(7).u16(16).f64(1).d);  // after the last substream: not read
  Book b;
  std::vector<int> progress;
  b.doc->OnProgress = [&](biff::TBIFF5&, int Percent) { progress.push_back(Percent); };
  b.read(s.d);
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  ASSERT_EQ(b.manager.Worksheets->Count(), 1);
  EXPECT_FALSE(b.cells(0).CellIsEmpty(0, 0));
  EXPECT_TRUE(b.cells(0).CellIsEmpty(5, 5));
  EXPECT_TRUE(b.cells(0).CellIsEmpty(7, 7));
}

// Records each well under a hundredth of the stream: the progress passes every percent, in order (the
// last, 100, may come twice: once from the records, once at the end).
TEST(XlsReader, ProgressPassesEveryPercent) {
  Stream s = Globals({"A"});
  s.eof();
  s.bof8(0x10);
  for (int r = 0; r < 400; ++r) s.rec(0x0203, B().u16(r).u16(0).u16(16).f64(r).d);
  s.eof();
  Book b;
  std::vector<int> progress;
  b.doc->OnProgress = [&](biff::TBIFF5&, int Percent) { progress.push_back(Percent); };
  b.read(s.d);
  std::vector<int> every(101);
  std::iota(every.begin(), every.end(), 0);
  progress.erase(std::unique(progress.begin(), progress.end()), progress.end());
  EXPECT_EQ(progress, every);
}

// A chart sheet keeps the visibility its BOUNDSHEET gives it, hidden or very hidden, as a worksheet does.
TEST(XlsReader, ChartSheetsKeepTheirVisibility) {
  for (const int hidden : {0, 1, 2}) {
    SCOPED_TRACE(hidden);
    Stream s = Globals({"A"});
    s.rec(0x0085, B().u32(0).u8(hidden).u8(2).sstr("Chart").d);
    s.eof();
    s.bof8(0x10);
    s.eof();
    s.bof8(0x20);
    s.rec(0x1002, B().u32(0).u32(0).u32(0).u32(0).d);
    s.eof();
    Book b;
    b.read(s.d);
    ASSERT_EQ(b.doc->SheetCharts().Count(), 1);
    EXPECT_EQ(b.doc->SheetCharts().GetItem(0).Hidden, hidden);
  }
}

// A chart sheet's BOF is saved as it was read: its 16 bytes with the build and history fields the
// file gave; a short one of a damaged file with zeros after its bytes, none of the records after it.
TEST(XlsReader, AChartSheetKeepsItsBofThroughASave) {
  const Bytes whole = B().u16(0x0600).u16(0x20).u16(0x1F2E).u16(0x07D9).u32(0x0002C1C9).u32(0x00000406).d;
  const Bytes shortOne = B().u16(0x0600).u16(0x20).u16(0x1F2E).u16(0x07D9).d;
  const struct {
    const char* what;
    Bytes bof, saved;
  } cases[] = {{"whole", whole, whole}, {"cut to 8 bytes", shortOne, B().raw(shortOne).u32(0).u32(0).d}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stream s = Globals({"A"});
    s.rec(0x0085, B().u32(0).u8(0).u8(2).sstr("Chart").d);
    s.eof();
    s.bof8(0x10);
    s.eof();
    s.rec(0x0809, c.bof);
    s.rec(0x1002, B().u32(0x11111111).u32(0x22222222).u32(0x33333333).u32(0x44444444).d);
    s.eof();
    Book b;
    b.read(s.d);
    core::Bytes saved;
    biff::TXLSWriteXLS(*b.doc).Write(&saved);
    const Bytes w = platform::storage::CompoundFile::parse(saved).root().open_stream(u"Workbook")->data;
    std::vector<Bytes> charts;
    for (std::size_t p = 0; p + 4 <= w.size(); p += 4 + core::load_le16(&w[p + 2])) {
      const std::size_t len = core::load_le16(&w[p + 2]);
      if (core::load_le16(&w[p]) == 0x0809 && len >= 4 && p + 4 + len <= w.size() && core::load_le16(&w[p + 6]) == 0x20)
        charts.emplace_back(w.begin() + static_cast<std::ptrdiff_t>(p + 4),
                            w.begin() + static_cast<std::ptrdiff_t>(p + 4 + len));
    }
    EXPECT_EQ(charts, std::vector<Bytes>{c.saved});
  }
}

// The file numbers its sheets chart sheets included, the workbook only its worksheets: a reference to
// the worksheet after a chart sheet, through the workbook's own book as the first SUPBOOK, names that
// worksheet as read and, written under the file's number again, after a save.
TEST(XlsReader, AReferencePastAChartSheetKeepsItsSheetThroughASave) {
  Stream s = Globals({});
  s.rec(0x0085, B().u32(0).u8(0).u8(2).sstr("Chart").d);
  s.rec(0x0085, B().u32(0).u8(0).u8(0).sstr("Data").d);
  s.rec(0x01AE, B().u16(2).u16(0x0401).d);
  s.rec(0x0017, B().u16(1).u16(0).u16(1).u16(1).d);  // the second sheet of the file
  // Total =Data!$A$1
  const Bytes ref3d = B().u8(0x3A).u16(0).u16(0).u16(0).d;
  s.rec(
      0x0018,
      B().u16(0).u8(0).u8(5).u16(static_cast<int>(ref3d.size())).u16(0).u16(0).u32(0).u8(0).str8("Total").raw(ref3d).d);
  s.eof();
  s.bof8(0x20);
  s.rec(0x1002, B().u32(0).u32(0).u32(0).u32(0).d);
  s.eof();
  s.bof8(0x10);
  s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(7.5).d);
  s.eof();
  AsReadAndAfterASave(s.d, [](Book& k) {
    EXPECT_EQ(k.doc->SheetCharts().Count(), 1);
    ASSERT_EQ(k.manager.Worksheets->Count(), 1);
    EXPECT_EQ(k.manager.Worksheets->GetItem(0)->Name, u"Data");
    const biff::TExternalNames& ext = k.doc->ExternalNames();
    ASSERT_FALSE(ext.ExtSheets.empty());
    EXPECT_EQ(ext.GetInternalSheetIndex(0), 0) << "Data, the first worksheet";
  });
}

// Sheets of other kinds than worksheets and charts: a macro sheet holds cells as a worksheet does and
// is read as one; a VBA module sheet (of BIFF5 files) has nothing the workbook holds and is left out.
// Each is named in a warning, and the sheets after them keep their own cells.
TEST(XlsReader, MacroSheetsReadAsWorksheetsAndModuleSheetsAreLeftOut) {
  Stream s = Globals({"A"});
  s.rec(0x0085, B().u32(0).u8(0).u8(1).sstr("Macro1").d);
  s.rec(0x0085, B().u32(0).u8(0).u8(6).sstr("Module1").d);
  s.rec(0x0085, B().u32(0).u8(0).u8(0).sstr("B").d);
  s.eof();
  s.bof8(0x10);
  s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(1).d);
  s.eof();
  s.bof8(0x40);
  s.rec(0x0203, B().u16(1).u16(0).u16(16).f64(2).d);
  s.eof();
  s.bof8(0x06);
  s.rec(0x0203, B().u16(2).u16(0).u16(16).f64(3).d);
  s.eof();
  s.bof8(0x10);
  s.rec(0x0203, B().u16(3).u16(0).u16(16).f64(4).d);
  s.eof();
  Seed("macro_and_module_sheets", s.d);
  Book b;
  b.errors.SetSaveToList(true);
  ASSERT_NO_THROW(b.read(s.d));
  ASSERT_EQ(b.manager.Worksheets->Count(), 3);
  const std::pair<const char16_t*, int> sheets[] = {{u"A", 0}, {u"Macro1", 1}, {u"B", 3}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(b.manager.Worksheets->GetItem(i)->Name, sheets[i].first);
    EXPECT_EQ(wb::TXLSCellMMU::GetFloat(b.at(i, 0, sheets[i].second)), sheets[i].second + 1);
  }
  EXPECT_EQ(Warnings(b.errors),
            (std::vector<std::u16string>{
                u"W2002: The workbook: sheet \"Macro1\" is a macro sheet: it is read as a worksheet, and a save writes "
                u"it as one",
                u"W2002: The workbook: sheet \"Module1\" is a VBA module sheet, which the workbook cannot hold: it is "
                u"left out"}));
}
}  // namespace

namespace {

TEST(XlsReader, AStreamEndingInsideASheetReadsWithAWarning) {
  // The globals and the first sheet are whole; the stream ends inside the second sheet. What was read
  // stays, and a warning names the sheet.
  Stream s = Globals({"One", "Two"});
  s.eof();
  s.bof8(0x10);
  s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(1.5).d);
  s.eof();
  s.bof8(0x10);
  s.rec(0x0203, B().u16(2).u16(1).u16(16).f64(2.5).d);
  Book b;
  b.errors.SetSaveToList(true);
  ASSERT_NO_THROW(b.read(s.d));
  EXPECT_EQ(wb::TXLSCellMMU::GetFloat(b.at(0, 0, 0)), 1.5);
  EXPECT_EQ(wb::TXLSCellMMU::GetFloat(b.at(1, 1, 2)), 2.5);
  ASSERT_EQ(b.errors.Messages().size(), 1u);
  EXPECT_EQ(b.errors.Messages()[0].Code, 2002);
  EXPECT_NE(b.errors.Messages()[0].Text.find(u"ends inside sheet \"Two\""), std::u16string::npos);
  // Whole, the same stream reads without a word.
  s.eof();
  Book whole;
  whole.errors.SetSaveToList(true);
  whole.read(s.d);
  EXPECT_TRUE(whole.errors.Messages().empty());
}

TEST(XlsReader, AStreamEndingBetweenSheetsNamesTheMissingSheets) {
  // The globals list three sheets; the stream ends after the EOF of the globals or of a sheet. The
  // sheets read stay whole, and a warning names every sheet the stream never reached.
  const struct {
    int Whole;  // sheets written in full
    const char16_t* Missing;
  } cases[] = {
      {0, u"ends before sheets \"One\", \"Two\", \"Three\": what they held is lost"},
      {1, u"ends before sheets \"Two\", \"Three\": what they held is lost"},
      {2, u"ends before sheet \"Three\": what it held is lost"},
  };
  const char* names[] = {"One", "Two", "Three"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Whole);
    Stream s = Globals({names[0], names[1], names[2]});
    s.eof();
    for (int i = 0; i < c.Whole; ++i) {
      s.bof8(0x10);
      s.rec(0x0203, B().u16(i).u16(i + 1).u16(16).f64(1.5 + i).d);
      s.rec(0x0203, B().u16(i + 3).u16(0).u16(16).f64(-i).d);
      s.eof();
    }
    Book b;
    b.errors.SetSaveToList(true);
    ASSERT_NO_THROW(b.read(s.d));
    for (int i = 0; i < c.Whole; ++i) {
      EXPECT_EQ(core::utf16_to_utf8(b.manager.Worksheets->GetItem(i)->Name), names[i]);
      EXPECT_EQ(wb::TXLSCellMMU::GetFloat(b.at(i, i + 1, i)), 1.5 + i);
      EXPECT_EQ(wb::TXLSCellMMU::GetFloat(b.at(i, 0, i + 3)), -i);
    }
    ASSERT_EQ(b.errors.Messages().size(), 1u);
    EXPECT_EQ(b.errors.Messages()[0].Code, 2002);
    EXPECT_NE(b.errors.Messages()[0].Text.find(c.Missing), std::u16string::npos)
        << core::utf16_to_utf8(b.errors.Messages()[0].Text);
  }
}

// A sheet the file leaves unnamed (an embedded chart's workbook writes its one sheet so) gets
// "Sheet" and its number, one no other sheet has, with a warning: an empty name is no sheet name,
// and a save wrote it as one, twice when two sheets had none.
TEST(XlsReader, AnUnnamedSheetGetsANameOfItsOwnWithAWarning) {
  Stream s = Globals({"", "Sheet1", ""});
  s.eof();
  for (int i = 0; i < 3; ++i) {
    s.bof8(0x10);
    s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(i).d);
    s.eof();
  }
  Seed("unnamed-sheets", s.d);
  Book b;
  b.errors.SetSaveToList(true);
  ASSERT_NO_THROW(b.read(s.d));
  ASSERT_EQ(b.manager.Worksheets->Count(), 3);
  const char* names[] = {"Sheet2", "Sheet1", "Sheet3"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(core::utf16_to_utf8(b.manager.Worksheets->GetItem(i)->Name), names[i]);
    EXPECT_EQ(core::utf16_to_utf8(b.doc->GetSheet(i)->Name()), names[i]);
    EXPECT_EQ(wb::TXLSCellMMU::GetFloat(b.at(i, 0, 0)), i);
  }
  std::vector<std::string> warnings;
  for (const auto& m : b.errors.Messages()) warnings.push_back(core::utf16_to_utf8(m.Text));
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("sheet 1 has no name: it is read as \"Sheet2\""), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("sheet 3 has no name: it is read as \"Sheet3\""), std::string::npos) << warnings[1];
}

// A stream that ends after the globals still names the sheet they leave unnamed: the name is given
// at the globals' end, not only when a sheet's own records begin, so the lost sheet is named too.
TEST(XlsReader, AnUnnamedSheetOfAStreamEndingAfterTheGlobalsIsNamed) {
  Stream s = Globals({"", "Two"});
  s.eof();
  Book b;
  b.errors.SetSaveToList(true);
  ASSERT_NO_THROW(b.read(s.d));
  ASSERT_EQ(b.manager.Worksheets->Count(), 2);
  EXPECT_EQ(core::utf16_to_utf8(b.manager.Worksheets->GetItem(0)->Name), "Sheet1");
  EXPECT_EQ(core::utf16_to_utf8(b.doc->GetSheet(0)->Name()), "Sheet1");
  std::string warnings;
  for (const auto& m : b.errors.Messages()) warnings += core::utf16_to_utf8(m.Text) + "\n";
  EXPECT_NE(warnings.find("sheet 1 has no name: it is read as \"Sheet1\""), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("ends before sheets \"Sheet1\", \"Two\""), std::string::npos) << warnings;
}

// A second sheet of a name an earlier sheet has (letter case aside, as the format compares names)
// would make every formula naming it ambiguous: it is renamed as the .xlsx reader renames it, in the
// model and the document alike, with a warning naming the file and both names. A name past the 31
// characters other applications take reads whole, with a warning.
TEST(XlsReader, SheetsOfOneNameAreRenamedAndALongNameIsToldWithTheFile) {
  const std::string long32(32, 'L');
  Stream s = Globals({"Sheet1", "SHEET1", "Sheet1 -1", "Sheet1", long32, "Other"});
  s.eof();
  for (int i = 0; i < 6; ++i) {
    s.bof8(0x10);
    s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(i).d);
    s.eof();
  }
  Seed("repeated-sheet-names", s.d);
  const core::testing::TempDir dir("thc_xls_names");
  const std::string path = dir.file("names.xls");
  const Bytes file = Compound(s.d);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  Book b;
  b.errors.SetSaveToList(true);
  ASSERT_NO_THROW(biff::ReadXLSFile(*b.doc, core::utf8_to_utf16(path)));
  ASSERT_EQ(b.manager.Worksheets->Count(), 6);
  const std::string names[] = {"Sheet1", "SHEET1 -1", "Sheet1 -1 -1", "Sheet1 0", long32, "Other"};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(core::utf16_to_utf8(b.manager.Worksheets->GetItem(i)->Name), names[i]);
    EXPECT_EQ(core::utf16_to_utf8(b.doc->GetSheet(i)->Name()), names[i]);
    EXPECT_EQ(wb::TXLSCellMMU::GetFloat(b.at(i, 0, 0)), i);
  }
  const std::string book = "The file \"" + path + "\": ";
  const std::vector<std::string> expected = {
      book + "sheet 2 has the name of an earlier sheet, \"SHEET1\": it reads as \"SHEET1 -1\"",
      book + "sheet 3 has the name of an earlier sheet, \"Sheet1 -1\": it reads as \"Sheet1 -1 -1\"",
      book + "sheet 4 has the name of an earlier sheet, \"Sheet1\": it reads as \"Sheet1 0\"",
      book + "sheet \"" + long32 + "\" has a name of 32 characters, more than the 31 other applications take",
  };
  std::vector<std::string> warnings;
  for (const auto& m : b.errors.Messages()) warnings.push_back(core::utf16_to_utf8(m.Text));
  ASSERT_EQ(warnings.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NE(warnings[i].find(expected[i]), std::string::npos) << warnings[i];
}

// Any PROTECT value but 0 protects, as LibreOffice reads it (other producers write 2 or 0xFFFF):
// the sheet's, which a save then writes protected, and the workbook's structure.
TEST(XlsReader, AnyProtectValueButZeroProtects) {
  for (const int value : {0, 1, 2, 0xFFFF}) {
    SCOPED_TRACE(value);
    Stream s = Globals({"Data"});
    s.rec(0x0012, B().u16(value).d);
    s.eof();
    s.bof8(0x10);
    s.rec(0x0012, B().u16(value).d);
    s.eof();
    Book b;
    b.read(s.d);
    EXPECT_EQ(b.manager.Worksheets->GetItem(0)->SheetProtection.sheet, value != 0);
    EXPECT_EQ(b.manager.Workbook->WorkbookProtection.lockStructure, value != 0);
  }
}

// A protected sheet's FEATHDR says what it still allows, in the flags at offset 19; a record that
// ends after their low word still holds every flag (the high word is unused), and one that ends
// before them allows everything.
TEST(XlsReader, SheetProtectionFeatureHeaderSaysWhatIsAllowed) {
  constexpr std::uint16_t kAllows = biff::spInsertRows | biff::spSelectUnlockedCells | biff::spEditObjects;
  const struct {
    std::size_t length;
    std::uint16_t allows;
  } cases[] = {{23, kAllows}, {21, kAllows}, {19, biff::ALL_SHEET_PROTECTIONS}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Bytes feathdr = B().u16(0x0867).u16(0).u32(0).u32(0).u16(2).u8(1).u32(0xFFFFFFFF).u32(kAllows).d;
    feathdr.resize(c.length);
    Stream s = Globals({"Data"});
    s.eof();
    s.bof8(0x10);
    s.rec(0x0012, B().u16(1).d);
    s.rec(0x0867, feathdr);
    s.eof();
    Book b;
    b.read(s.d);
    EXPECT_EQ(biff::SheetProtectionAllows(b.manager.Worksheets->GetItem(0)->SheetProtection), c.allows);
  }
}

// A damaged record of the globals costs that record or the strings it lacks, with a warning naming
// it, never the workbook: a string table that declares more strings than it holds (its records end,
// or end inside a string) keeps the whole ones it holds, and a cell that refers past them is empty
// with its format; a PALETTE whose count runs past its colours reads those it holds; a FONT whose
// name runs past its record, or whose record ends before the name's first character, keeps its
// place, which the cell formats count by.
TEST(XlsReader, ADamagedRecordOfTheGlobalsCostsOnlyItself) {
  // The body of the Nth record of Id in S.
  auto body = [](Stream& S, int Id, int N) -> std::uint8_t* {
    for (std::size_t p = 0; p + 4 <= S.d.size(); p += 4 + core::load_le16(&S.d[p + 2]))
      if (core::load_le16(&S.d[p]) == Id && N-- == 0) return &S.d[p + 4];
    return nullptr;
  };
  // The Nth record of Id in S cut to its first Length bytes.
  auto cut = [](Stream& S, int Id, int N, int Length) {
    for (std::size_t p = 0; p + 4 <= S.d.size(); p += 4 + core::load_le16(&S.d[p + 2]))
      if (core::load_le16(&S.d[p]) == Id && N-- == 0) {
        const auto from = S.d.begin() + static_cast<std::ptrdiff_t>(p + 4) + Length;
        S.d.erase(from, from + (core::load_le16(&S.d[p + 2]) - Length));
        core::store_le16(&S.d[p + 2], static_cast<std::uint16_t>(Length));
        return;
      }
    FAIL() << "no record " << Id;
  };
  const struct {
    const char* What;
    std::function<void(Stream&)> Damage;
    std::vector<std::u16string> Warnings;
    std::u16string ThirdFont = u"F2";
  } cases[] = {
      {"sst_declares_more_strings",
       [](Stream& S) { S.rec(0x00FC, B().u32(5).u32(5).ustr("alpha").ustr("beta").d); },
       {u"W2002: The workbook: the shared-string table declares 5 strings but holds 2 (its records end); cells "
        u"that refer past them are left empty",
        u"W2002: Shared string index 4 in cell A3 of sheet \"Data\" (and any others of the sheet) is not in the "
        u"shared-string table: left empty"}},
      {"sst_cut_inside_a_string",
       [](Stream& S) { S.rec(0x00FC, B().u32(3).u32(3).ustr("alpha").ustr("beta").u16(10).u8(0).str8("gam").d); },
       {u"W2002: The workbook: the shared-string table declares 3 strings but holds 2 (its records end inside "
        u"string 3); cells that refer past them are left empty",
        u"W2002: Shared string index 4 in cell A3 of sheet \"Data\" (and any others of the sheet) is not in the "
        u"shared-string table: left empty"}},
      {"palette_count_past_its_colours",
       [](Stream& S) {
         B p;
         p.u16(60);
         for (int i = 0; i < 56; ++i) p.u32(0x00102030u + static_cast<std::uint32_t>(i));
         S.rec(0x0092, p.d);
         S.rec(0x00FC, B().u32(2).u32(2).ustr("alpha").ustr("beta").d);
       },
       {u"W2002: The workbook: the PALETTE record declares 60 colours where it holds 56: the others keep their "
        u"default colours"}},
      {"font_name_past_its_record",
       [&](Stream& S) {
         body(S, 0x0031, 2)[14] = 40;  // the third font, "F2"
         S.rec(0x00FC, B().u32(2).u32(2).ustr("alpha").ustr("beta").d);
       },
       {u"W2002: The workbook: a FONT record declares a name of 40 characters where it holds 2 (\"F2\"): the name "
        u"is read as far as the record holds"}},
      {"font_record_ends_before_its_name",
       [&](Stream& S) {
         cut(S, 0x0031, 2, 16);  // the third font's record ends after the option byte of "F2"
         S.rec(0x00FC, B().u32(2).u32(2).ustr("alpha").ustr("beta").d);
       },
       {u"W2002: The workbook: a FONT record declares a name of 2 characters where it holds 0 (\"\"): the name "
        u"is read as far as the record holds"},
       u""},
      {"format_mask_past_its_record",
       [&](Stream& S) {
         body(S, 0x041E, 0)[2] = 10;  // "0.000\"kg\"" has 9 characters
         S.rec(0x00FC, B().u32(2).u32(2).ustr("alpha").ustr("beta").d);
       },
       {u"W2002: The workbook: the FORMAT record of number format 164 declares 10 characters where it holds 9 "
        u"(\"0.000\"kg\"\"): the format is read as far as the record holds"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Stream s = Globals({"Data"});
    c.Damage(s);
    s.eof();
    s.bof8(0x10);
    s.rec(0x00FD, B().u16(0).u16(0).u16(16).u32(0).d);
    s.rec(0x00FD, B().u16(1).u16(0).u16(16).u32(1).d);
    s.rec(0x00FD, B().u16(2).u16(0).u16(17).u32(4).d);  // past the strings of every table here
    s.rec(0x0203, B().u16(3).u16(0).u16(18).f64(2.5).d);
    s.eof();
    Seed(c.What, s.d);
    Book b;
    b.errors.SetSaveToList(true);
    ASSERT_NO_THROW(b.read(s.d));
    std::vector<std::u16string> warnings;
    for (const auto& m : b.errors.Messages()) warnings.push_back(m.Text);
    std::vector<std::u16string> want = c.Warnings;
    if (want.size() == 1)
      want.push_back(
          u"W2002: Shared string index 4 in cell A3 of sheet \"Data\" (and any others of the sheet) is "
          u"not in the shared-string table: left empty");
    EXPECT_EQ(warnings, want);
    std::u16string t;
    b.cells(0).GetString(b.at(0, 0, 0), t);
    EXPECT_EQ(t, u"alpha");
    b.cells(0).GetString(b.at(0, 0, 1), t);
    EXPECT_EQ(t, u"beta");
    EXPECT_EQ(b.cells(0).CellType(b.at(0, 0, 2)), wb::cvkBlank);
    EXPECT_EQ(b.cells(0).GetStyle(b.at(0, 0, 2)), 18);
    const wb::TXc12DataStyleSheet& ss = *b.manager.StyleSheet;
    EXPECT_EQ(ss.XFs->GetItem(19)->GetFont()->GetName(), u"F4");
    EXPECT_EQ(ss.XFs->GetItem(18)->GetNumberFormat()->GetMask(), u"0.000\"kg\"");
    EXPECT_EQ(ss.Fonts->GetItem(3)->GetName(), c.ThirdFont);
  }
  // The colours the short PALETTE holds are read.
  Stream s = Globals({"Data"});
  cases[2].Damage(s);
  s.eof();
  s.bof8(0x10);
  s.eof();
  Book b;
  b.read(s.d);
  EXPECT_EQ(b.manager.StyleSheet->Palette[8], 0x00102030u);
  EXPECT_EQ(b.manager.StyleSheet->Palette[63], 0x00102030u + 55);
}

// One flipped byte in an object record of LibreOffice's notes and chart (the size of the first
// sub-record of a note's OBJ, of the chart's OBJ) keeps that sheet's drawing out of the workbook: the
// read goes on and says what it left out, and the other sheet keeps its notes or chart.
// A note object whose NOTE record is missing has no cell: it is read as the note of A1 (its text
// kept), with a warning naming it, not without a word as another cell's note.
TEST(XlsReader, ANoteWithoutItsNoteRecordIsNamedInAWarning) {
  std::ifstream in(THC_DRAWING_FIXTURES "/lo_notes_chart.xls", std::ios::binary);
  const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Bytes w = platform::storage::CompoundFile::parse(file).root().open_stream(u"Workbook")->data;
  // The NOTE record of object 2 on sheet "Notes" (C5) gets the id of a record no sheet reads.
  int substream = -1;
  bool changed = false;
  for (std::size_t p = 0; p + 4 <= w.size(); p += 4 + core::load_le16(&w[p + 2])) {
    if (core::load_le16(&w[p]) == 0x0809) ++substream;
    if (substream == 1 && core::load_le16(&w[p]) == 0x001C && core::load_le16(&w[p + 10]) == 2) {
      core::store_le16(&w[p], 0x0160);
      changed = true;
    }
  }
  ASSERT_TRUE(changed);
  Seed("note_without_note_record", w);
  Book b;
  b.errors.SetSaveToList(true);
  ASSERT_NO_THROW(b.read(w));
  ASSERT_EQ(b.errors.Messages().size(), 1u);
  EXPECT_NE(b.errors.Messages()[0].Text.find(u"sheet \"Notes\": note object 2 has no NOTE record to give its cell: it "
                                             u"is read as the note of cell A1"),
            std::u16string::npos)
      << core::utf16_to_utf8(b.errors.Messages()[0].Text);
}

TEST(XlsReader, ADrawingThatDoesNotReadSaysWhatItLeftOut) {
  std::ifstream in(THC_DRAWING_FIXTURES "/lo_notes_chart.xls", std::ios::binary);
  const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const Bytes stream = platform::storage::CompoundFile::parse(file).root().open_stream(u"Workbook")->data;
  // The body of the first OBJ record of object type Type in the Nth substream.
  auto firstObj = [&](int Substream, int Type) {
    for (std::size_t p = 0; p + 4 <= stream.size(); p += 4 + core::load_le16(&stream[p + 2])) {
      if (core::load_le16(&stream[p]) == 0x0809) --Substream;
      if (Substream < 0 && core::load_le16(&stream[p]) == 0x005D && core::load_le16(&stream[p + 8]) == Type)
        return p + 4;
    }
    return std::size_t{0};
  };
  const struct {
    const char* What;
    int Substream, ObjectType;
    const char16_t* Sheet;
    int NotesLeft, ChartsLeft;  // in the workbook, on the other sheet
  } cases[] = {{"note_object_flipped", 1, 25, u"Notes", 1, 1}, {"chart_object_flipped", 2, 5, u"Chart data", 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Bytes w = stream;
    const std::size_t at = firstObj(c.Substream, c.ObjectType);
    ASSERT_NE(at, 0u);
    w[at + 2] ^= 0x80;  // the size of the common object data: 0x12 becomes 0x92
    Seed(c.What, w);
    Book b;
    b.errors.SetSaveToList(true);
    ASSERT_NO_THROW(b.read(w));
    ASSERT_EQ(b.errors.Messages().size(), 1u);
    const std::u16string& warning = b.errors.Messages()[0].Text;
    EXPECT_EQ(warning.rfind(u"W2002: The drawing of sheet \"" + std::u16string(c.Sheet) + u"\" does not read (", 0), 0u)
        << core::utf16_to_utf8(warning);
    EXPECT_NE(warning.find(u"): its notes, pictures and charts are left out of the workbook; an .xls save writes its "
                           u"records as they were"),
              std::u16string::npos)
        << core::utf16_to_utf8(warning);
    int notes = 0, charts = 0;
    for (int i = 0; i < b.doc->Sheets().Count(); ++i) {
      const biff::TSheet& sheet = *b.doc->Sheets().Items(i);
      if (const biff::TEscherDrawing* d = sheet.DrawingIfAny())
        for (int k = 0; k < d->GetShapeCount(); ++k)
          notes += dynamic_cast<const biff::TShapeOutsideMsoNote*>(d->GetShape(k).Outside.get()) != nullptr;
      if (const biff::TDrwCharts* list = sheet.ChartsIfAny()) charts += list->Count();
    }
    EXPECT_EQ(notes, c.NotesLeft);
    EXPECT_EQ(charts, c.ChartsLeft);
    // A save writes the drawing's records (the embedded chart's substream among them) as they were,
    // each sheet whole: it reads with the same warning alone.
    core::Bytes saved;
    biff::TXLSWriteXLS(*b.doc).Write(&saved);
    Book again;
    again.errors.SetSaveToList(true);
    ASSERT_NO_THROW(biff::ReadXLSStream(*again.doc, core::ByteSpan(saved.data(), saved.size())));
    ASSERT_EQ(again.errors.Messages().size(), 1u) << core::utf16_to_utf8(again.errors.Messages().back().Text);
    EXPECT_EQ(again.errors.Messages()[0].Text, warning);
  }
  // A drawing group that does not read (its container's type flipped) costs the drawings of every
  // sheet, which need it, not the workbook; a save writes the records as they were, and reads alike.
  Bytes w = stream;
  std::size_t group = 0;
  for (std::size_t p = 0; p + 4 <= w.size() && !group; p += 4 + core::load_le16(&w[p + 2]))
    if (core::load_le16(&w[p]) == 0x00EB) group = p + 4;
  ASSERT_NE(group, 0u);
  w[group + 3] ^= 0x80;  // the DggContainer (0xF000) becomes 0x7000
  Seed("drawing_group_flipped", w);
  const std::u16string want =
      u"W2002: The workbook: its drawing group does not read (Expected record missing: DGGContainer): the notes, "
      u"pictures and charts of its sheets are left out of the workbook; an .xls save writes their records as they "
      u"were";
  Book b;
  b.errors.SetSaveToList(true);
  ASSERT_NO_THROW(b.read(w));
  ASSERT_EQ(b.errors.Messages().size(), 1u);
  EXPECT_EQ(b.errors.Messages()[0].Text, want);
  for (int i = 0; i < b.doc->Sheets().Count(); ++i) {
    EXPECT_FALSE(b.doc->Sheets().Items(i)->HasShapes()) << i;
    EXPECT_EQ(b.doc->Sheets().Items(i)->ChartsIfAny(), nullptr) << i;
  }
  // Without an error manager the read is the same, its warning unsaid.
  Book quiet(false);
  ASSERT_NO_THROW(quiet.read(w));
  ASSERT_EQ(quiet.doc->Sheets().Count(), b.doc->Sheets().Count());
  for (int i = 0; i < quiet.doc->Sheets().Count(); ++i) EXPECT_FALSE(quiet.doc->Sheets().Items(i)->HasShapes()) << i;
  core::Bytes saved;
  biff::TXLSWriteXLS(*b.doc).Write(&saved);
  Book again;
  again.errors.SetSaveToList(true);
  ASSERT_NO_THROW(biff::ReadXLSStream(*again.doc, core::ByteSpan(saved.data(), saved.size())));
  ASSERT_EQ(again.errors.Messages().size(), 1u);
  EXPECT_EQ(again.errors.Messages()[0].Text, want);
  EXPECT_EQ(again.doc->Sheets().Count(), b.doc->Sheets().Count());
}

// A stream cut inside a sheet, between two of its records or inside the body of one, reads with a
// warning; a save writes every sheet as a whole substream with what was read, which python3-xlrd
// reads with its values and this reader reads without a word.
TEST(XlsReader, ASheetCutShortIsSavedWhole) {
  REQUIRE_PYTHON_MODULES("xlrd");
  Stream s = Globals({"One", "Two"});
  s.eof();
  s.bof8(0x10);
  s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(1.5).d);
  s.eof();
  s.bof8(0x10);
  s.rec(0x0200, B().u32(1).u32(4).u16(0).u16(3).u16(0).d);  // B2:C4
  s.rec(0x0203, B().u16(1).u16(1).u16(16).f64(2.5).d);
  s.rec(0x0203, B().u16(2).u16(2).u16(16).f64(3.5).d);
  Stream inside = s;
  inside.rec(0x0203, B().u16(3).u16(0).u16(16).f64(4.5).d);
  inside.d.resize(inside.d.size() - 8);
  const struct {
    const char* What;
    Bytes Workbook;
  } cases[] = {{"sheet_cut_between_records", s.d}, {"sheet_cut_inside_a_record", inside.d}};
  const core::testing::TempDir dir("thc_xls_reader");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Seed(c.What, c.Workbook);
    Book b;
    b.errors.SetSaveToList(true);
    ASSERT_NO_THROW(b.read(c.Workbook));
    ASSERT_EQ(b.errors.Messages().size(), 1u);
    EXPECT_NE(b.errors.Messages()[0].Text.find(u"ends inside sheet \"Two\""), std::u16string::npos);
    core::Bytes saved;
    biff::TXLSWriteXLS(*b.doc).Write(&saved);
    Book again;
    again.errors.SetSaveToList(true);
    ASSERT_NO_THROW(biff::ReadXLSStream(*again.doc, core::ByteSpan(saved.data(), saved.size())));
    EXPECT_TRUE(again.errors.Messages().empty()) << core::utf16_to_utf8(again.errors.Messages()[0].Text);
    EXPECT_EQ(wb::TXLSCellMMU::GetFloat(again.at(0, 0, 0)), 1.5);
    EXPECT_EQ(wb::TXLSCellMMU::GetFloat(again.at(1, 1, 1)), 2.5);
    EXPECT_EQ(wb::TXLSCellMMU::GetFloat(again.at(1, 2, 2)), 3.5);
    const std::string path = dir.file(std::string(c.What) + ".xls");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(saved.data()), static_cast<std::streamsize>(saved.size()));
    const core::testing::ToolRun xlrd = core::testing::RunTool(
        "/usr/bin/python3 -c 'import sys, xlrd\n"
        "for s in xlrd.open_workbook(sys.argv[1], formatting_info=True).sheets():\n"
        "  print(s.name, [(r, c, s.cell_value(r, c)) for r in range(s.nrows) for c in range(s.ncols) if s.cell_value(r, c) != \"\"])' " +
        core::testing::Quoted(path));
    EXPECT_EQ(xlrd.output, "One [(0, 0, 1.5)]\nTwo [(1, 1, 2.5), (2, 2, 3.5)]\n");
  }
}

// A sheet whose substream begins with another record than its BOF (the BOF's id damaged, or bytes
// that are no records) is passed over to its EOF, past the substreams it holds, and left empty with a
// warning naming it; the sheets after it read into their own places. A stream that ends inside it ends
// the read, the sheets after it named as lost. Bytes after the last sheet's EOF are not read, whether
// that sheet was read or passed over.
TEST(XlsReader, ASheetWithoutItsBOFIsLeftEmpty) {
  // Sheet N holds the number N + 1 at A1; the damaged one an embedded chart's substream too.
  auto sheet = [](int N, bool Damaged) {
    Stream s;
    s.bof8(0x10);
    if (Damaged) s.d[0] = 0xFF, s.d[1] = 0xEB;
    s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(N + 1).d);
    if (Damaged) s.bof8(0x20).rec(0x1002, B().u32(0).u32(0).u32(0).u32(0).d).eof();
    s.eof();
    return s.d;
  };
  const struct {
    const char* What;
    int Damaged;
    bool CutInside;  // the stream ends inside the damaged sheet
    std::vector<std::u16string> Warnings;
  } cases[] = {
      {"first_sheet_bof_damaged",
       0,
       false,
       {u"W2002: The workbook: the substream of sheet \"A\" begins with record 0xEBFF where its BOF belongs: its "
        u"records are passed over and the sheet is left empty"}},
      {"middle_sheet_bof_damaged",
       1,
       false,
       {u"W2002: The workbook: the substream of sheet \"B\" begins with record 0xEBFF where its BOF belongs: its "
        u"records are passed over and the sheet is left empty"}},
      {"middle_sheet_cut_without_bof",
       1,
       true,
       {u"W2002: The workbook: the substream of sheet \"B\" begins with record 0xEBFF where its BOF belongs: its "
        u"records are passed over and the sheet is left empty",
        u"W2002: The workbook ends before sheet \"C\": what it held is lost"}},
      {"last_sheet_bof_damaged",
       2,
       false,
       {u"W2002: The workbook: the substream of sheet \"C\" begins with record 0xEBFF where its BOF belongs: its "
        u"records are passed over and the sheet is left empty"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Stream s = Globals({"A", "B", "C"});
    s.eof();
    for (int n = 0; n < 3; ++n) {
      const Bytes one = sheet(n, n == c.Damaged);
      s.d.insert(s.d.end(), one.begin(), one.end());
      if (n == c.Damaged && c.CutInside) {
        s.d.resize(s.d.size() - 10);
        break;
      }
    }
    // A stray cell (A2) past the last EOF.
    if (!c.CutInside) s.rec(0x0203, B().u16(1).u16(0).u16(16).f64(99).d);
    Seed(c.What, s.d);
    Book b;
    b.errors.SetSaveToList(true);
    ASSERT_NO_THROW(b.read(s.d));
    EXPECT_EQ(Warnings(b.errors), c.Warnings);
    ASSERT_EQ(b.manager.Worksheets->Count(), 3);
    for (int n = 0; n < 3; ++n) {
      wb::TMMUCellRef r;
      const bool has = b.cells(n).FindCell(0, 0, r);
      EXPECT_EQ(has, n < c.Damaged || (n > c.Damaged && !c.CutInside)) << n;
      if (has) {
        EXPECT_EQ(b.cells(n).GetFloat(r), n + 1) << n;
      }
      EXPECT_FALSE(b.cells(n).FindCell(0, 1, r)) << n;
    }
  }
}

// A workbook stream without a single record, one whose size (2^40) a version 3 file keeps only the
// low half of (0), and globals of nothing but BOF and EOF hold no sheet: the read fails naming the
// file and the cause instead of making up an empty sheet (the document still keeps one).
TEST(XlsReader, AWorkbookWithoutSheetsIsAnErrorNamingTheFile) {
  Bytes huge = Compound({});
  const std::string name("W\0o\0r\0k\0b\0o\0o\0k\0", 16);
  const auto entry = std::search(huge.begin(), huge.end(), name.begin(), name.end());
  ASSERT_NE(entry, huge.end());
  core::store_le32(&*entry + 124, 0x100);  // the high half of the stream's size
  Stream bare;
  bare.bof8(5);
  bare.eof();
  const struct {
    const char* what;
    Bytes file;
    const char* cause;
  } cases[] = {
      {"empty", Compound({}), "holds no workbook: its workbook stream is empty"},
      {"huge", huge, "holds no workbook: its workbook stream is empty"},
      {"bare", Compound(bare.d), "holds no sheet: its workbook globals list none"},
  };
  const core::testing::TempDir dir("thc_xls_reader");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file(std::string(c.what) + ".xls");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.file.data()), static_cast<std::streamsize>(c.file.size()));
    Book b;
    try {
      biff::ReadXLSFile(*b.doc, core::utf8_to_utf16(path));
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), "The file \"" + path + "\" " + c.cause);
    }
    EXPECT_EQ(b.doc->Sheets().Count(), 1);
  }
  // Read from memory, the workbook has no file name.
  EXPECT_EQ(ReadError(bare.d), "The workbook holds no sheet: its workbook globals list none");
}

// A cell, a row and columns whose XF the file does not define are read with the default format, each
// with a warning that names it.
TEST(XlsReader, AnUndefinedFormatIsAWarningNamingTheCell) {
  Stream s = Globals({"Data"});
  s.eof();
  s.bof8(0x10);
  s.rec(0x0208, B().u16(4).u16(0).u16(1).u16(300).u16(0).u16(0).u16(0x0180).u16(4000).d);  // row 5, XF 4000
  s.rec(0x007D, B().u16(1).u16(3).u16(2000).u16(999).u16(0).u16(0).d);                     // B:D, XF 999
  s.rec(0x0203, B().u16(1).u16(1).u16(60000).f64(2.5).d);                                  // B2, XF 60000
  s.rec(0x0203, B().u16(2).u16(1).u16(17).f64(3.5).d);                                     // B3, XF 17
  s.eof();
  Book b;
  b.errors.SetSaveToList(true);
  b.read(s.d);
  EXPECT_EQ(b.cells(0).GetStyle(b.at(0, 1, 1)), 0);
  EXPECT_DOUBLE_EQ(b.cells(0).GetFloat(b.at(0, 1, 1)), 2.5);
  EXPECT_EQ(b.cells(0).GetStyle(b.at(0, 1, 2)), 18);
  std::vector<std::u16string> texts;
  for (const auto& m : b.errors.Messages()) {
    EXPECT_EQ(m.Code, 2002);
    texts.push_back(m.Text);
  }
  const std::u16string tail = u", but the file defines 19; it is read with the default format";
  EXPECT_EQ(texts, (std::vector<std::u16string>{
                       u"W2002: Row 5 of sheet \"Data\" has cell format 4000" + tail,
                       u"W2002: Columns B:D of sheet \"Data\" has cell format 999" + tail,
                       u"W2002: Cell B2 of sheet \"Data\" has cell format 60000" + tail,
                   }));
}

// A stream beside the workbook whose size says more than the file holds (a summary stream, as one
// producer wrote it) costs that stream, with a warning naming it, not the workbook; a save leaves it
// out. A damaged workbook stream still refuses the file, naming the cause.
TEST(XlsReader, ADamagedStreamBesideTheWorkbookIsLeftOutWithAWarning) {
  Stream s = Globals({"Data"});
  s.eof();
  s.bof8(0x10);
  s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(2.5).d);
  s.eof();
  platform::storage::CompoundFile cf;
  cf.root().create_stream(u"Workbook").data = s.d;
  cf.root().create_stream(u"\x05SummaryInformation").data = Bytes(4608, 0x20);
  Bytes file = cf.serialize();
  // The directory entries by their names' first characters: the size of the summary stream, the first
  // sector of the workbook stream.
  auto entry = [&](char16_t First) {
    for (std::size_t e = 512; e + 128 <= file.size(); e += 512 / 4)
      if (core::load_le16(file.data() + e) == First && file[e + 66] == 2) return e;
    return std::size_t{0};
  };
  ASSERT_NE(entry(u'\x05'), 0u);
  core::store_le32(file.data() + entry(u'\x05') + 120, 0xF3000000u);
  Book b;
  b.errors.SetSaveToList(true);
  ASSERT_NO_THROW(biff::ReadXLSStream(*b.doc, core::ByteSpan(file.data(), file.size())));
  EXPECT_EQ(wb::TXLSCellMMU::GetFloat(b.at(0, 0, 0)), 2.5);
  ASSERT_EQ(Warnings(b.errors).size(), 1u);
  EXPECT_EQ(Warnings(b.errors)[0].rfind(u"W2002: The workbook: its stream \"\x05SummaryInformation\" is damaged (", 0),
            0u)
      << core::utf16_to_utf8(Warnings(b.errors)[0]);
  core::Bytes saved;
  biff::TXLSWriteXLS(*b.doc).Write(&saved);
  platform::storage::CompoundFile back = platform::storage::CompoundFile::parse(saved);
  EXPECT_EQ(back.root().open_stream(u"\x05SummaryInformation"), nullptr);
  EXPECT_NE(back.root().open_stream(u"Workbook"), nullptr);

  // The workbook stream's chain run into the directory's sector after its second sector: the stream
  // is read as far as the chain holds, and its sheet as far as the stream goes, each with a warning.
  {
    Stream big = Globals({"Data"});
    big.eof();
    big.bof8(0x10);
    for (int r = 0; r < 400; ++r) big.rec(0x0203, B().u16(static_cast<std::uint16_t>(r)).u16(0).u16(16).f64(r).d);
    big.eof();
    platform::storage::CompoundFile one;
    one.root().create_stream(u"Workbook").data = big.d;
    Bytes f = one.serialize();
    std::size_t book = 0;
    for (std::size_t e = 1024; e + 128 <= f.size() && !book; e += 128)
      if (core::load_le16(f.data() + e) == u'W' && f[e + 66] == 2) book = e;
    ASSERT_NE(book, 0u);
    const std::uint32_t first = core::load_le32(f.data() + book + 116);
    core::store_le32(f.data() + 512 + 4 * (first + 1), core::load_le32(f.data() + 48));
    Book cut;
    cut.errors.SetSaveToList(true);
    ASSERT_NO_THROW(biff::ReadXLSStream(*cut.doc, core::ByteSpan(f.data(), f.size())));
    const std::vector<std::u16string> warnings = Warnings(cut.errors);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].rfind(u"W2002: The workbook: its stream \"Workbook\" is damaged (damaged compound file: "
                                u"stream: sector ",
                                0),
              0u)
        << core::utf16_to_utf8(warnings[0]);
    EXPECT_NE(warnings[0].find(u"): it is read as far as the damage, and what follows is lost"), std::u16string::npos)
        << core::utf16_to_utf8(warnings[0]);
    EXPECT_NE(warnings[1].find(u"ends inside sheet \"Data\""), std::u16string::npos)
        << core::utf16_to_utf8(warnings[1]);
    EXPECT_EQ(wb::TXLSCellMMU::GetFloat(cut.at(0, 0, 1)), 1);
    wb::TMMUCellRef r;
    EXPECT_FALSE(cut.cells(0).FindCell(0, 399, r));
  }

  // The workbook stream's own size past the file.
  core::store_le32(file.data() + entry(u'W') + 120, 0xF3000000u);
  Book refused;
  EXPECT_THROW(biff::ReadXLSStream(*refused.doc, core::ByteSpan(file.data(), file.size())), std::exception);
}

// The file's bytes are read before its records: cut short by another program while the records are
// read (here at the first progress), the read goes on over what the file held.
TEST(XlsReader, AFileCutWhileItsRecordsAreReadIsReadAsItWas) {
  Stream s = Globals({"Data"});
  s.eof();
  s.bof8(0x10);
  for (int r = 0; r < 20000; ++r) s.rec(0x0203, B().u16(r).u16(0).u16(16).f64(r).d);
  s.eof();
  const core::testing::TempDir dir("thc_xls_reader");
  const std::string path = dir.file("cut.xls");
  const Bytes file = Compound(s.d);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  Book b;
  bool cut = false;
  b.doc->OnProgress = [&](biff::TBIFF5&, int Percent) {
    if (Percent > 0 && !cut) cut = ::truncate(path.c_str(), 0) == 0;
  };
  biff::ReadXLSFile(*b.doc, core::utf8_to_utf16(path));
  ASSERT_TRUE(cut);
  EXPECT_DOUBLE_EQ(b.cells(0).GetFloat(b.at(0, 0, 19999)), 19999);
}

TEST(XlsReader, SheetCountIsBounded) {
  // Every BOUNDSHEET costs a sheet in the model: a file cannot make the reader hold more than the
  // sheet limit, however many records it repeats.
  Stream s = Globals({});
  for (int i = 0; i < 300; ++i) s.rec(0x0085, B().u32(0).u8(0).u8(0).sstr("S" + std::to_string(i % 150)).d);
  s.eof();
  Book b;
  b.doc->MaxSheets = 200;
  try {
    b.read(s.d);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Too many sheets"), std::string::npos) << e.what();
  }
  EXPECT_EQ(b.manager.Worksheets->Count(), 200);
  // A name met again (other case or not) leaves the later sheet its generated name.
  EXPECT_EQ(b.doc->Sheets().Items(0)->Name(), u"S0");
  EXPECT_NE(b.doc->Sheets().Items(150)->Name(), u"S0");
}

}  // namespace

namespace {

// A file name given as a URL carries its length in the character after its mark (0x05); the marks
// of the start-up folders (0x06..0x08) stand alone; a DDE link's server and topic read "app|topic!".
TEST(ExternalNames, FileNamesAfterVolumeMarks) {
  struct Case {
    std::string Encoded;
    std::u16string Plain, Bracketed;
    bool Sheet = true;
  } Cases[] = {
      {std::string("\x01\x05\x0E") + "http://h/b.xls", u"http://h/b.xls", u"[http://h/b.xls]"},
      {std::string("\x01\x06") + "b.xls", u"b.xls", u"[b.xls]"},
      // A file whose sheets were never cached is a file all the same, not a DDE topic.
      {std::string("\x01\x01@srv\x03") + "c\x03" + "b.xls", u"\\\\srv\\c\\b.xls", u"\\\\srv\\c\\[b.xls]", false},
      {std::string("Excel\x03") + "b.xls", u"Excel\\b.xls", u"Excel|b.xls!", false},
      // Without mark or separator a name is a file named alone (a workbook never saved), not a topic.
      {"Plan1", u"Plan1", u"[Plan1]", false},
  };
  for (const Case& C : Cases) {
    biff::TExternalNames ext;
    B body0 = B().u16(C.Sheet ? 1 : 0).u16(static_cast<int>(C.Encoded.size())).u8(0).str8(C.Encoded);
    const Bytes body = C.Sheet ? body0.ustr("S").d : body0.d;
    ext.AddSupBook(body.data(), static_cast<int>(body.size()));
    EXPECT_EQ(ext.SupBooks[0]->GetFilename(), C.Plain);
    EXPECT_EQ(ext.SupBooks[0]->GetFilenameA(), C.Bracketed);
  }
}

TEST(ExternalNames, FileNamesSheetTablesAndSheetMaintenance) {
  biff::TExternalNames ext;
  // An external book: drive C, folder "data", then the file, with two sheets.
  // The leading 0x01 marks an encoded name; 0x01 + letter is the drive.
  const std::string encoded = std::string("\x01\x01") + "C" + "data" + "\x03" + "book.xls";
  ext.AddSupBook(
      B().u16(2).u16(static_cast<int>(encoded.size())).u8(0).str8(encoded).ustr("North").ustr("South").d.data(),
      static_cast<int>(
          B().u16(2).u16(static_cast<int>(encoded.size())).u8(0).str8(encoded).ustr("North").ustr("South").d.size()));
  ext.AddSupBook(B().u16(5).u16(0x0401).d.data(), 4);
  const Bytes sheets = B().u16(4).u16(0).u16(1).u16(1).u16(1).u16(2).u16(2).u16(1).u16(4).u16(4).u16(1).u16(0).u16(3).d;
  ext.ReadExternSheet(sheets.data(), static_cast<int>(sheets.size()));
  EXPECT_EQ(ext.SupBooks[0]->GetFilename(), u"C:\\data\\book.xls");
  EXPECT_EQ(ext.SupBooks[0]->GetFilenameA(), u"C:\\data\\[book.xls]");
  std::u16string text;
  ext.GetExternRefText(0, -1, text);
  EXPECT_EQ(text, u"'C:\\data\\[book.xls]South'!");
  EXPECT_EQ(ext.GetInternalSheetIndex(1), 2);
  EXPECT_EQ(ext.GetInternalSheetIndex(0), -1);
  EXPECT_EQ(ext.GetInternalSheetRef(4, 5), 2);
  EXPECT_EQ(ext.GetInternalSheetRef(3, 5), 4);  // appended to the own book
  ext.SheetDeleted(2);
  EXPECT_EQ(ext.ExtSheets[1].First, 0xFFFF);
  EXPECT_EQ(ext.ExtSheets[2].First, 3);
  EXPECT_EQ(ext.ExtSheets[3].Last, 3);  // (0, 3) starts before the deleted sheet: left as it is
  ext.SheetInserted(0);
  EXPECT_EQ(ext.ExtSheets[2].First, 4);
  // Bodies that claim more than they hold.
  const Bytes short_sheets = B().u16(9).u16(1).d;
  EXPECT_THROW(ext.ReadExternSheet(short_sheets.data(), static_cast<int>(short_sheets.size())), biff::Exception);
  const Bytes crn = B().u8(1).u8(0).u16(3).u8(1).f64(2).d;
  EXPECT_THROW(ext.AddCRN(7, crn.data(), static_cast<int>(crn.size())), biff::Exception);
  EXPECT_THROW(ext.GetExternRefText(99, -1, text), biff::Exception);
}

// A reference into another workbook names its file and sheet inside quotes, an apostrophe of the
// path doubled; an entry whose sheet is gone (0xFFFF), or that names none of the book's sheets
// (0xFFFE, or past them), names the sheet "#REF", as the .xlsx save writes it, not the book alone.
TEST(ExternalNames, AReferenceNamesTheFileAndSheetItGoesTo) {
  biff::TExternalNames ext;
  const std::string encoded = std::string("\x01\x01") + "C" + "Mike's" + "\x03" + "book.xls";
  const Bytes book = B().u16(2).u16(static_cast<int>(encoded.size())).u8(0).str8(encoded).ustr("North").ustr("South").d;
  ext.AddSupBook(book.data(), static_cast<int>(book.size()));
  // Entries of that book: South; a sheet gone; the book without a sheet; past its two sheets.
  B entries;
  entries.u16(4);
  for (int first : {1, 0xFFFF, 0xFFFE, 2}) entries.u16(0).u16(first).u16(first);
  const Bytes sheets = entries.d;
  ext.ReadExternSheet(sheets.data(), static_cast<int>(sheets.size()));
  const std::u16string expected[] = {u"'C:\\Mike''s\\[book.xls]South'!", u"'C:\\Mike''s\\[book.xls]#REF'!",
                                     u"'C:\\Mike''s\\[book.xls]#REF'!", u"'C:\\Mike''s\\[book.xls]#REF'!"};
  for (int i = 0; i < 4; ++i) {
    std::u16string text;
    ext.GetExternRefText(i, -1, text);
    EXPECT_EQ(text, expected[i]) << i;
  }
}

// A name of another workbook whose record ends after the name, without the definition's length
// and tokens, is read with no definition rather than refused as cut short.
TEST(ExternalNames, ANameOfAnotherWorkbookWithoutItsDefinitionReads) {
  biff::TExternalNames ext;
  const std::string encoded = std::string("\x01") + "c.xls";
  const Bytes book = B().u16(1).u16(static_cast<int>(encoded.size())).u8(0).str8(encoded).ustr("Data").d;
  ext.AddSupBook(book.data(), static_cast<int>(book.size()));
  const Bytes name = B().u16(0).u16(1).u16(0).u8(4).u8(0).str8("Rate").d;
  ext.AddExternName(name.data(), static_cast<int>(name.size()));
  ASSERT_EQ(ext.SupBooks[0]->Names.size(), 1u);
  const auto& read = static_cast<const biff::TExtNameName&>(*ext.SupBooks[0]->Names[0]);
  EXPECT_EQ(read.Name, u"Rate");
  EXPECT_EQ(read.Sheet, 1);
  EXPECT_TRUE(read.Definition.empty());
}

// A linked workbook may hold more than 256 sheets: a reference to its 257th sheet or its last names
// that sheet, one past its last "#REF".
TEST(ExternalNames, AReferenceReachesEverySheetOfALinkedWorkbook) {
  biff::TExternalNames ext;
  const std::string encoded = std::string("\x01") + "big.xls";
  B book = B().u16(300).u16(static_cast<int>(encoded.size())).u8(0).str8(encoded);
  for (int i = 0; i < 300; ++i) book.ustr("S" + std::to_string(i));
  ext.AddSupBook(book.d.data(), static_cast<int>(book.d.size()));
  B entries;
  entries.u16(5);
  for (const auto& [first, last] : {std::pair{255, 255}, {256, 256}, {299, 299}, {300, 300}, {250, 257}})
    entries.u16(0).u16(first).u16(last);
  ext.ReadExternSheet(entries.d.data(), static_cast<int>(entries.d.size()));
  const std::u16string expected[] = {u"'[big.xls]S255'!", u"'[big.xls]S256'!", u"'[big.xls]S299'!", u"'[big.xls]#REF'!",
                                     u"'[big.xls]S250:S257'!"};
  for (int i = 0; i < 5; ++i) {
    std::u16string text;
    ext.GetExternRefText(i, -1, text);
    EXPECT_EQ(core::utf16_to_utf8(text), core::utf16_to_utf8(expected[i])) << i;
  }
}

// A reference over several sheets of another workbook names the first and the last; a name of that
// workbook follows the book and "!" (one of a sheet of it, that sheet), quoted where the path asks,
// as the .xlsx reader holds it: read without the "!", "[b.xls]Rate" named no name of any book, and
// a book named alone without sheets read as a DDE topic ("'Plan1!#REF'!").
TEST(ExternalNames, ReferencesAndNamesOfAnotherWorkbook) {
  biff::TExternalNames ext;
  const auto supbook = [&](const std::string& Encoded, std::initializer_list<const char*> Sheets) {
    B body = B().u16(static_cast<int>(Sheets.size())).u16(static_cast<int>(Encoded.size())).u8(0).str8(Encoded);
    for (const char* sheet : Sheets) body.ustr(sheet);
    ext.AddSupBook(body.d.data(), static_cast<int>(body.d.size()));
  };
  const auto name = [&](int Sheet, const std::string& Name) {
    const Bytes body =
        B().u16(0).u16(Sheet).u16(0).u8(static_cast<int>(Name.size())).u8(0).str8(Name).u16(2).u8(0x1C).u8(0x17).d;
    ext.AddExternName(body.data(), static_cast<int>(body.size()));
  };
  supbook(std::string("\x01\x01@srv\x03") + "dir\x03" + "b.xls", {"North", "South", "West"});  // book 0
  name(0, "Rate");
  name(2, "Rate");
  supbook(std::string("\x01") + "c.xls", {"Data"});  // book 1: beside this workbook
  name(0, "Total");
  name(1, "Total");
  supbook("Plan1", {});  // book 2: named alone, no sheet cached
  name(0, "Go");
  supbook(std::string("\x01\x01@srv\x03") + "d.xls", {});  // book 3: only names called
  name(0, "Macro.Run");
  B entries;
  const int rows[][3] = {{0, 0, 2},           {0, 1, 0},           {0, 1, 1},
                         {0, 2, 0xFFFF},      {2, 0xFFFF, 0xFFFF}, {0, 0xFFFE, 0xFFFE},
                         {1, 0xFFFE, 0xFFFE}, {2, 0xFFFE, 0xFFFE}, {3, 0xFFFE, 0xFFFE}};
  entries.u16(static_cast<int>(std::size(rows)));
  for (const auto& r : rows) entries.u16(r[0]).u16(r[1]).u16(r[2]);
  ext.ReadExternSheet(entries.d.data(), static_cast<int>(entries.d.size()));
  const struct Case {
    int Entry, Name;
    std::u16string Text;
  } cases[] = {
      {0, -1, u"'\\\\srv\\dir\\[b.xls]North:West'!"},
      {1, -1, u"'\\\\srv\\dir\\[b.xls]South:North'!"},  // as the file orders them
      {2, -1, u"'\\\\srv\\dir\\[b.xls]South'!"},
      {3, -1, u"'\\\\srv\\dir\\[b.xls]West:#REF'!"},
      {4, -1, u"'[Plan1]#REF'!"},
      {5, 1, u"'\\\\srv\\dir\\[b.xls]'!Rate"},
      {5, 2, u"'\\\\srv\\dir\\[b.xls]South'!Rate"},
      {6, 1, u"[c.xls]!Total"},
      {6, 2, u"[c.xls]Data!Total"},
      {7, 1, u"[Plan1]!Go"},
      {8, 1, u"'\\\\srv\\[d.xls]'!Macro.Run"},
  };
  for (const Case& c : cases) {
    std::u16string text;
    ext.GetExternRefText(c.Entry, c.Name, text);
    EXPECT_EQ(core::utf16_to_utf8(text), core::utf16_to_utf8(c.Text)) << c.Entry << " " << c.Name;
  }
}

// A name whose reference into another workbook goes through an entry that names no SUPBOOK, no
// name of the book, or a SUPBOOK that names no file (a lone 0x00, which read as the DDE topic " !"),
// cannot be read: the read names it (as the .xlsx save leaves it out), where it was read without a
// word. Names into the book through sound entries are no fault.
TEST(ExternalNames, ANameIntoAnotherWorkbookThatPointsNowhereIsNamed) {
  const std::string encoded = std::string("\x01") + "c.xls";
  Stream s = Globals({"Data"});
  s.rec(0x01AE, B().u16(1).u16(static_cast<int>(encoded.size())).u8(0).str8(encoded).ustr("Prices").d);
  s.rec(0x0023, B().u16(0).u16(0).u16(0).u8(4).u8(0).str8("Rate").u16(2).u8(0x1C).u8(0x17).d);
  s.rec(0x01AE, B().u16(1).u16(0x0401).d);
  s.rec(0x01AE, B().u16(0).u16(1).u8(0).u8(0).d);
  // Entries: Prices of c.xls; a SUPBOOK past the list; the names of c.xls; the book of no file.
  B entries;
  entries.u16(4);
  for (int v : {0, 0, 0, 7, 0, 0, 0, 0xFFFE, 0xFFFE, 2, 0xFFFE, 0xFFFE}) entries.u16(v);
  s.rec(0x0017, entries.d);
  const struct {
    const char* Name;
    Bytes Tokens;
    bool Warned;
  } names[] = {
      {"Price", B().u8(0x3A).u16(0).u16(0).u16(0xC000).d, false},
      {"Lost", B().u8(0x3A).u16(1).u16(0).u16(0xC000).d, true},
      {"Rate", B().u8(0x39).u16(2).u16(1).u16(0).d, false},
      {"Gone", B().u8(0x39).u16(2).u16(9).u16(0).d, true},
      {"Nowhere", B().u8(0x3B).u16(3).u16(27).u16(59).u16(0xC006).u16(0xC006).d, true},
  };
  for (const auto& n : names)
    s.rec(0x0018, B().u16(0)
                      .u8(0)
                      .u8(static_cast<int>(std::strlen(n.Name)))
                      .u16(static_cast<int>(n.Tokens.size()))
                      .u16(0)
                      .u16(0)
                      .u32(0)
                      .u8(0)
                      .str8(n.Name)
                      .raw(n.Tokens)
                      .d);
  s.eof();
  s.bof8(0x10);
  s.eof();
  const std::vector<std::u16string> warned = WarningsOfReading(s.d);
  for (const auto& n : names) {
    const std::u16string quoted = u"name \"" + core::utf8_to_utf16(n.Name) + u"\" does not decode";
    const bool found = std::any_of(warned.begin(), warned.end(),
                                   [&](const std::u16string& W) { return W.find(quoted) != std::u16string::npos; });
    EXPECT_EQ(found, n.Warned) << n.Name;
  }
}

// A workbook that was read saves again: an external book naming so many sheets that its SUPBOOK
// fills most of a record in 8-bit characters (as other producers write it) would not fit one
// record in 16-bit characters.
TEST(ExternalNames, AnExternalBookFillingItsRecordSavesAgain) {
  const std::string encoded = std::string("\x01") + "dir" + "\x03" + "b.xls";
  B book;
  book.u16(360).u16(static_cast<int>(encoded.size())).u8(0).str8(encoded);
  for (int i = 0; i < 360; ++i) book.ustr("External sheet " + std::to_string(1000 + i));
  ASSERT_LE(book.d.size(), 8224u);
  Stream s = Globals({"S"});
  s.rec(0x01AE, book.d);
  s.rec(0x01AE, B().u16(1).u16(0x0401).d);
  s.rec(0x0017, B().u16(2).u16(0).u16(200).u16(200).u16(1).u16(0).u16(0).d);
  s.eof();
  s.bof8(0x10);
  s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(1.5).d);
  s.eof();
  Book b;
  b.read(s.d);
  core::Bytes saved;
  ASSERT_NO_THROW(biff::TXLSWriteXLS(*b.doc).Write(&saved));
  Book again;
  biff::ReadXLSStream(*again.doc, core::ByteSpan(saved.data(), saved.size()));
  const biff::TExternalNames& ext = again.doc->ExternalNames();
  ASSERT_EQ(ext.SupBooks.size(), 2u);
  ASSERT_EQ(ext.SupBooks[0]->Sheets.size(), 360u);
  EXPECT_EQ(ext.SupBooks[0]->Sheets[359].Name, u"External sheet 1359");
  std::u16string text;
  ext.GetExternRefText(0, -1, text);
  EXPECT_EQ(text, u"'dir\\[b.xls]External sheet 1200'!");
  EXPECT_EQ(wb::TXLSCellMMU::GetFloat(again.at(0, 0, 0)), 1.5);
}

TEST(ExternalNames, WrittenRecordsAreTheRecordsRead) {
  const std::string encoded = std::string("\x01") + "dir" + "\x03" + "b.xls";
  Stream in;
  in.rec(0x01AE, B().u16(1).u16(static_cast<int>(encoded.size())).u8(0).str8(encoded).ustr("Data").d);
  in.rec(0x0023, B().u16(0).u16(0).u16(0).u8(4).u8(0).str8("Rate").u16(3).u8(0x1C).u8(0x2A).u8(0).d);
  in.rec(0x0023, B().u16(0).u16(1).u16(0).u8(4).u8(0).str8("Rate").u16(3).u8(0x1C).u8(0x2A).u8(0).d);  // of sheet 1
  in.rec(0x0059, B().u16(1).u16(0).d);
  in.rec(0x005A, B().u8(1).u8(0).u16(4).u8(1).f64(2.5).u8(2).u8(0).u8(0).u16(0).u32(0).d);
  in.rec(0x01AE, B().u16(3).u16(0x0401).d);
  in.rec(0x0017, B().u16(2).u16(0).u16(0).u16(0).u16(1).u16(2).u16(2).d);
  biff::TExternalNames ext;
  for (std::size_t p = 0; p < in.d.size();) {
    const int id = core::load_le16(&in.d[p]), len = core::load_le16(&in.d[p + 2]);
    const std::uint8_t* body = &in.d[p + 4];
    if (id == 0x01AE) ext.AddSupBook(body, len);
    if (id == 0x0023) ext.AddExternName(body, len);
    if (id == 0x005A) ext.AddCRN(0, body, len);
    if (id == 0x0017) ext.ReadExternSheet(body, len);
    p += 4 + static_cast<std::size_t>(len);
  }
  biff::TXLSStream out;
  out.CreateMemory();
  ext.WriteToStream(out);
  EXPECT_EQ(out.MemoryBytes(), in.d);
}

// A workbook of one sheet "A" (A1 = 1) whose globals end with the records of Links.
Bytes BookWithLinks(const Bytes& Links) {
  Stream s = Globals({"A"});
  s.d.insert(s.d.end(), Links.begin(), Links.end());
  s.eof();
  s.bof8(0x10);
  s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(1).d);
  s.eof();
  return s.d;
}

// The records of a workbook stream's globals (up to the first EOF) whose ids are among Ids, as they stand.
Bytes GlobalsRecords(const Bytes& Stream, std::initializer_list<int> Ids) {
  Bytes out;
  for (std::size_t p = 0; p + 4 <= Stream.size();) {
    const int id = core::load_le16(&Stream[p]), len = core::load_le16(&Stream[p + 2]);
    const auto at = Stream.begin() + static_cast<std::ptrdiff_t>(p);
    if (std::find(Ids.begin(), Ids.end(), id) != Ids.end()) out.insert(out.end(), at, at + 4 + len);
    if (id == 0x000A) break;
    p += 4 + static_cast<std::size_t>(len);
  }
  return out;
}

// The workbook stream of the .xls save of what B read.
Bytes SavedWorkbookStream(Book& B) {
  core::Bytes saved;
  biff::TXLSWriteXLS(*B.doc).Write(&saved);
  return platform::storage::CompoundFile::parse(saved).root().open_stream(u"Workbook")->data;
}

// Page breaks are written back where the file had them among the sheet's records: before a record
// the reader keeps as it stands (here a page layout view's PLV) and after the settings before them.
TEST(XlsReader, PageBreaksKeepTheirPlaceAmongTheSheetsRecords) {
  Stream s = Globals({"S"});
  s.eof();
  s.bof8(0x10);
  s.rec(0x0081, B().u16(0x04C1).d);                                       // WSBOOL
  s.rec(0x001B, B().u16(1).u16(10).u16(0).u16(255).d);                    // HORIZONTALPAGEBREAKS
  s.rec(0x088B, B().u16(0x088B).u16(0).u32(0).u32(0).u16(100).u16(1).d);  // PLV
  s.eof();
  Book b;
  b.read(s.d);
  const Bytes saved = SavedWorkbookStream(b);
  std::vector<int> ids;
  bool sheet = false;
  for (std::size_t p = 0; p + 4 <= saved.size();) {
    const int id = core::load_le16(&saved[p]), len = core::load_le16(&saved[p + 2]);
    if (sheet && (id == 0x0081 || id == 0x001B || id == 0x088B)) ids.push_back(id);
    if (id == 0x000A) sheet = true;
    p += 4 + static_cast<std::size_t>(len);
  }
  EXPECT_EQ(ids, (std::vector<int>{0x0081, 0x001B, 0x088B}));
}

// A file whose EXTERNSHEET lists entries but no SUPBOOK names no book for them: its save writes one
// table, the workbook's own SUPBOOK and EXTERNSHEET, through which a name on a sheet refers to it
// (the entries read, pointing at no book, are not written ahead of it).
TEST(ExternalNames, AnExternSheetWithoutItsBookSavesOneTable) {
  Stream s = Globals({"Data"});
  s.rec(0x0017, B().u16(1).u16(0).u16(0).u16(0).d);
  s.eof();
  s.bof8(0x10);
  s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(1).d);
  s.eof();
  Book b;
  b.read(s.d);
  wb::TXc12DefinedName* n = b.manager.Workbook->DefinedNames->Add(u"Block", -1);
  n->RefKind = wb::nrkArea;
  n->RefSheet = 0;
  n->RefArea = wb::CellAreaFromBox(0, 0, 1, 1);
  const Bytes w = SavedWorkbookStream(b);
  std::map<int, int> count;
  for (std::size_t p = 0; p + 4 <= w.size(); p += 4 + core::load_le16(&w[p + 2])) ++count[core::load_le16(&w[p])];
  EXPECT_EQ(count[0x01AE], 1);
  EXPECT_EQ(count[0x0017], 1);
  Book again;
  again.read(w);
  ASSERT_EQ(again.manager.Workbook->DefinedNames->Count(), 1);
  // Stored as read: its tokens behind a marker byte, an area on the sheet of its table entry.
  const std::vector<std::uint8_t>& t = again.manager.Workbook->DefinedNames->GetItems(0)->Compiled;
  ASSERT_EQ(t.size(), 12u);
  EXPECT_EQ(t[1], 0x3B);
  EXPECT_EQ(again.doc->ExternalNames().GetInternalSheetIndex(core::load_le16(&t[2])), 0);
  EXPECT_EQ(Bytes(t.begin() + 4, t.end()), B().u16(0).u16(1).u16(0).u16(1).d);
}

// A file of its own styles keeps its fonts' numbering in a save. An XF naming index 4, where no
// font is, names the first font (index 0) once saved, not a missing font; one naming index 5 keeps it.
TEST(XlsReader, AFormatNamingTheMissingFontFourNamesFontZeroWhenSaved) {
  Stream s;
  s.bof8(5);
  s.rec(0x0042, B().u16(1200).d);
  for (int i = 0; i < 6; ++i)
    s.rec(0x0031, B().u16(200 + 20 * i).u16(0).u16(0x7FFF).u16(400).u16(0).u32(0).sstr("F" + std::to_string(i)).d);
  auto xf = [&](int font, int type) {
    s.rec(0x00E0, B().u16(font).u16(0).u16(type).u16(0x20).u16(0).u16(0).u16(0).u32(0).u16(0x20C0).d);
  };
  for (int i = 0; i < 16; ++i) xf(0, 0xFFF5);
  for (int font : {0, 4, 5}) xf(font, 0x0001);
  s.rec(0x0293, B().u16(0x8000).u8(0).u8(0xFF).d);
  s.rec(0x0085, B().u32(0).u8(0).u8(0).sstr("S").d);
  s.eof();
  s.bof8(0x10);
  for (int col = 0; col < 3; ++col) s.rec(0x0203, B().u16(0).u16(col).u16(16 + col).f64(col + 1.0 / 3).d);
  s.eof();
  Book b;
  b.read(s.d);
  const Bytes saved = SavedWorkbookStream(b);
  std::vector<int> xfFonts;  // the font of each XF record saved, in order
  std::vector<int> cellXFs;  // the XF of each NUMBER record saved, in order
  for (std::size_t p = 0; p + 4 <= saved.size(); p += 4 + core::load_le16(&saved[p + 2])) {
    const int id = core::load_le16(&saved[p]);
    if (id == 0x00E0) xfFonts.push_back(core::load_le16(&saved[p + 4]));
    if (id == 0x0203) cellXFs.push_back(core::load_le16(&saved[p + 8]));
  }
  ASSERT_EQ(cellXFs.size(), 3u);
  std::vector<int> cellFonts;
  for (int x : cellXFs) {
    ASSERT_LT(static_cast<std::size_t>(x), xfFonts.size());
    cellFonts.push_back(xfFonts[static_cast<std::size_t>(x)]);
  }
  EXPECT_EQ(cellFonts, (std::vector<int>{0, 0, 5}));
}

// COUNTRY belongs to the workbook: one that a producer put inside a sheet stands for the
// workbook's where the globals hold none, and a save writes it once, in the globals (not again in
// the sheet beside them). The sheet's country is not the default a new workbook holds, which a
// record dropped on the way would leave.
TEST(XlsReader, ACountryRecordInsideASheetIsTheWorkbooks) {
  for (const bool inGlobals : {false, true}) {
    SCOPED_TRACE(inGlobals ? "the globals hold one" : "the globals hold none");
    Stream s = Globals({"S"});
    if (inGlobals) s.rec(0x008C, B().u16(1).u16(49).d);
    s.eof();
    s.bof8(0x10);
    s.rec(0x008C, B().u16(1).u16(81).d);
    s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(1).d);
    s.eof();
    Book b;
    b.read(s.d);
    const Bytes saved = SavedWorkbookStream(b);
    const Bytes want = Stream().rec(0x008C, B().u16(1).u16(inGlobals ? 49 : 81).d).d;
    EXPECT_EQ(GlobalsRecords(saved, {0x008C}), want);
    int countries = 0;
    for (std::size_t p = 0; p + 4 <= saved.size(); p += 4 + core::load_le16(&saved[p + 2]))
      countries += core::load_le16(&saved[p]) == 0x008C;
    EXPECT_EQ(countries, 1);
  }
}

// The globals' COUNTRY is the workbook's and is saved as read, once: a BIFF5 workbook's was saved
// beside the default one, two records naming different countries; one longer than its fields keeps
// the country it names.
TEST(XlsReader, TheGlobalsCountryIsSavedOnceAsRead) {
  const struct {
    const char* what;
    bool biff5;
    Bytes body;
  } cases[] = {{"BIFF5", true, B().u16(7).u16(49).d},
               {"BIFF8", false, B().u16(7).u16(49).d},
               {"BIFF8, two bytes more", false, B().u16(7).u16(49).u16(0).d}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Book b;
    if (c.biff5) {
      Stream s;
      s.rec(0x0809, B().u16(0x0500).u16(5).u16(0).u16(0x07CC).d);
      s.rec(0x008C, c.body);
      s.rec(0x0085, B().u32(0).u8(0).u8(0).u8(1).str8("S").d);
      s.eof();
      s.rec(0x0809, B().u16(0x0500).u16(0x10).u16(0).u16(0x07CC).d);
      s.eof();
      const Bytes file = Compound(s.d, u"Book");
      biff::ReadXLSStream(*b.doc, core::ByteSpan(file.data(), file.size()));
    } else {
      Stream s = Globals({"S"});
      s.rec(0x008C, c.body);
      s.eof();
      s.bof8(0x10);
      s.eof();
      b.read(s.d);
    }
    EXPECT_EQ(GlobalsRecords(SavedWorkbookStream(b), {0x008C}), Stream().rec(0x008C, c.body).d);
  }
}

// A record of the globals the reader keeps as it stands is saved in the place it was read in. The
// RECALCID takes its place after the sheet list, so a record read after it follows the sheets there
// too (EXCEL9FILE, which no handler reads); a record id beside RECALCID's is no setting of the book
// and is kept as read, not dropped.
TEST(XlsReader, GlobalsRecordsKeptAsReadStayInTheirPlace) {
  Stream s = Globals({"S", "T"});
  s.rec(0x01C1, B().u16(0x01C1).u16(0).u32(0x00024B0A).d);
  s.rec(0x01C0, {});
  s.eof();
  for (int sheet = 0; sheet < 2; ++sheet) {
    s.bof8(0x10);
    s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(sheet + 1).d);
    s.eof();
  }
  Book b;
  b.read(s.d);
  const Bytes saved = SavedWorkbookStream(b);
  std::vector<int> ids;  // the globals saved, BOUNDSHEET and EXCEL9FILE alone
  for (std::size_t p = 0; p + 4 <= saved.size(); p += 4 + core::load_le16(&saved[p + 2])) {
    const int id = core::load_le16(&saved[p]);
    if (id == 0x000A) break;
    if (id == 0x0085 || id == 0x01C0) ids.push_back(id);
  }
  EXPECT_EQ(ids, (std::vector<int>{0x0085, 0x0085, 0x01C0}));
  EXPECT_EQ(GlobalsRecords(saved, {0x01C0}), Stream().rec(0x01C0, {}).d);
}

// A sheet of another workbook cached without cells (an XCT record with no CRN records, which the
// desktop program writes for every sheet it has read of a linked file) is saved as read: a save left
// those out, and LibreOffice then resolved names into other workbooks than the file's.
TEST(ExternalNames, ACachedSheetWithoutCellsIsSavedAsRead) {
  const std::string encoded = std::string("\x01") + "dir" + "\x03" + "b.xls";
  Stream links;
  links.rec(
      0x01AE,
      B().u16(3).u16(static_cast<int>(encoded.size())).u8(0).str8(encoded).ustr("Data").ustr("Empty").ustr("Last").d);
  links.rec(0x0059, B().u16(0).u16(1).d);
  links.rec(0x0059, B().u16(1).u16(2).d);
  links.rec(0x005A, B().u8(0).u8(0).u16(4).u8(1).f64(2.5).d);
  links.rec(0x01AE, B().u16(1).u16(0x0401).d);
  links.rec(0x0017, B().u16(2).u16(0).u16(0).u16(0).u16(1).u16(0).u16(0).d);
  Book b;
  b.read(BookWithLinks(links.d));
  const Bytes kept = GlobalsRecords(SavedWorkbookStream(b), {0x01AE, 0x0059, 0x005A, 0x0017});
  auto hex = [](const Bytes& Data) {
    std::string text;
    for (const std::uint8_t c : Data) text += core::format("%02X ", c);
    return text;
  };
  EXPECT_EQ(hex(kept), hex(links.d));
}

// An XCT record cut to its count (the form of the older version) caches the first sheet of the other
// workbook: its cells are saved as that sheet's.
TEST(ExternalNames, AnXctWithoutItsSheetCachesTheFirstSheet) {
  const std::string encoded = std::string("\x01") + "b.xls";
  const auto links = [&](const Bytes& Xct) {
    Stream s;
    s.rec(0x01AE, B().u16(2).u16(static_cast<int>(encoded.size())).u8(0).str8(encoded).ustr("Data").ustr("Last").d);
    s.rec(0x0059, Xct);
    s.rec(0x005A, B().u8(0).u8(0).u16(4).u8(1).f64(2.5).d);
    s.rec(0x01AE, B().u16(1).u16(0x0401).d);
    s.rec(0x0017, B().u16(2).u16(0).u16(0).u16(0).u16(1).u16(0).u16(0).d);
    return s.d;
  };
  Book b;
  b.read(BookWithLinks(links(B().u16(1).d)));
  EXPECT_EQ(GlobalsRecords(SavedWorkbookStream(b), {0x01AE, 0x0059, 0x005A, 0x0017}), links(B().u16(1).u16(0).d));
}

// An external name keeps the sheet it belongs to in the other workbook, and an OLE link its storage,
// through an .xls save: two names "Cost" of two sheets and of the whole book were written as three
// names of the book, and LibreOffice read every formula using them as #NAME?.
TEST(ExternalNames, ANameKeepsItsSheetAndAnOleLinkItsStorage) {
  const std::string encoded = std::string("\x01") + "b.xls";
  auto name = [](int Options, std::uint32_t Scope, const char* Text, bool Formula) {
    B n = B().u16(Options).u32(Scope).u8(static_cast<int>(std::strlen(Text))).u8(1);
    for (const char* c = Text; *c; ++c) n.u16(*c);
    if (Formula) n.u16(3).u8(0x1C).u8(0x2A).u8(0);
    return n.d;
  };
  Stream links;
  links.rec(0x01AE, B().u16(2).u16(static_cast<int>(encoded.size())).u8(0).str8(encoded).ustr("A").ustr("B").d);
  links.rec(0x0023, name(0, 0, "Cost", true));
  links.rec(0x0023, name(0, 1, "Cost", true));
  links.rec(0x0023, name(0, 2, "Cost", true));
  links.rec(0x0023, name(0x0010, 0x12345678, "Obj", false));
  links.rec(0x01AE, B().u16(1).u16(0x0401).d);
  links.rec(0x0017, B().u16(2).u16(0).u16(0).u16(0).u16(1).u16(0).u16(0).d);
  const Bytes book = BookWithLinks(links.d);
  Seed("external_names_of_sheets", book);
  Book b;
  b.read(book);
  const auto& names = b.doc->ExternalNames().SupBooks.at(0)->Names;
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[2]->Sheet, 2);
  EXPECT_EQ(static_cast<const biff::TExtNameOLE&>(*names[3]).StorageId, 0x12345678u);
  const Bytes want = GlobalsRecords(links.d, {0x0023});
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(GlobalsRecords(SavedWorkbookStream(b), {0x0023}), want);
}

// ---- worksheets whose cells a second thread reads

// What a worksheet of AheadSheet holds besides its cells, each row of the kinds the cell loop reads.
struct AheadSheetOptions {
  int Rows = 600;
  int BadRow = -1;            // a NUMBER record 4 bytes too long (a warning naming the sheet and cell)
  int HoldingRow = -1;        // a NUMBER record holding 100 BLANK records behind its fields (read, with a warning)
  int HighRow = -1;           // a ROW higher than a row may be (a warning naming the row)
  int PastTableRow = -1;      // a LABELSST past the shared-string table (a warning, the cell left empty)
  int PastBy = 3;             // how far past the globals' strings it refers
  int UnknownXFRow = -1;      // a NUMBER in a format the file does not define (a warning)
  int LateXFRow = -1;         // a NUMBER in the format the globals define behind their shared-string table
  bool Labels = false;        // LABEL cells, whose texts the read adds to the shared-string table
  bool ShortColInfo = false;  // a COLINFO too short, before the first cell (a warning from the caller)
  bool RowsFirst = false;     // the ROW records of every row before the first cell, not block by block
  bool WindowOnly = false;    // behind the cells only the window settings (no MERGECELLS)
  int DefaultHeight = 0;      // no ROW records: a DEFAULTROWHEIGHT of this many twips, its rows hidden
};

// The records of one worksheet: rows in blocks of 32 (their ROW records, their cells, a DBCELL), of
// numbers, RK and MULRK values, shared strings, formulas (plain, shared, with a string result),
// booleans and blanks in three formats.
Stream AheadSheet(int Sheet, int Strings, const AheadSheetOptions& O) {
  Stream s;
  s.bof8(0x10);
  s.rec(0x000D, B().u16(1).d);  // CALCMODE
  if (O.ShortColInfo) s.rec(0x007D, B().u16(0).d);
  if (O.DefaultHeight) s.rec(0x0225, B().u16(3).u16(O.DefaultHeight).d);
  s.rec(0x0200, B().u32(0).u32(static_cast<std::uint32_t>(O.Rows)).u16(0).u16(12).u16(0).d);
  const auto rows = [&](int From, int End) {
    for (int r = From; r < End && !O.DefaultHeight; ++r) {
      const int height = r == O.HighRow ? 9000 : 255 + 20 * (r % 3);
      const int flags = r % 4 == 0 ? 0x80 | 0x40 : 0;  // a row format, a custom height
      s.rec(0x0208, B().u16(r).u16(0).u16(12).u16(height).u16(0).u16(0).u8(flags).u8(1).u16(16 + r % 3).d);
    }
  };
  if (O.RowsFirst) rows(0, O.Rows);
  for (int block = 0; block < O.Rows; block += 32) {
    const int end = std::min(O.Rows, block + 32);
    if (!O.RowsFirst) rows(block, end);
    for (int r = block; r < end; ++r) {
      const int xf = 16 + (r + Sheet) % 3;
      if (r == O.BadRow) {
        s.rec(0x0203, B().u16(r).u16(0).u16(xf).f64(r * 1.25).u32(0).d);
      } else if (r == O.HoldingRow) {
        B held = B().u16(r).u16(0).u16(xf).f64(r * 1.25);
        for (int c = 20; c < 120; ++c) held.u16(0x0201).u16(6).u16(r).u16(c).u16(16);
        s.rec(0x0203, held.d);
      } else if (r == O.UnknownXFRow) {
        s.rec(0x0203, B().u16(r).u16(0).u16(200).f64(r * 1.25).d);
      } else if (r == O.LateXFRow) {
        s.rec(0x0203, B().u16(r).u16(0).u16(19).f64(r * 1.25).d);
      } else {
        s.rec(0x0203, B().u16(r).u16(0).u16(xf).f64(r * 1.25 + Sheet).d);
      }
      s.rec(0x027E, B().u16(r).u16(1).u16(xf).u32(static_cast<std::uint32_t>((r + 1000 * Sheet) << 2) | 2).d);
      s.rec(0x00BD,
            B().u16(r).u16(2).u16(16).u32(static_cast<std::uint32_t>(r << 2) | 3).u16(17).u32((7 << 2) | 2).u16(3).d);
      const int index = r == O.PastTableRow ? Strings + O.PastBy : (r * 7 + Sheet) % Strings;
      s.rec(0x00FD, B().u16(r).u16(4).u16(xf).u32(static_cast<std::uint32_t>(index)).d);
      // A plain formula: =r (ptgInt) with its cached value.
      s.rec(0x0006, B().u16(r).u16(5).u16(xf).f64(r).u16(0).u32(0).u16(3).u8(0x1E).u16(r).d);
      // A shared formula over the rows of the block: =7+r (ptgInt, ptgInt, ptgAdd), its range given
      // behind the block's first cell.
      s.rec(0x0006, B().u16(r).u16(6).u16(16).f64(7 + r).u16(0x0008).u32(0).u16(5).u8(0x01).u16(block).u16(6).d);
      if (r == block)
        s.rec(0x04BC, B().u16(block)
                          .u16(end - 1)
                          .u8(6)
                          .u8(6)
                          .u8(0)
                          .u8(static_cast<std::uint8_t>(end - block))
                          .u16(7)
                          .u8(0x1E)
                          .u16(7)
                          .u8(0x1E)
                          .u16(0)
                          .u8(0x03)
                          .d);
      if (r % 5 == 0) {
        // A formula with a text result, the text in the STRING record after it.
        s.rec(0x0006, B().u16(r)
                          .u16(7)
                          .u16(xf)
                          .u8(0)
                          .u8(0)
                          .u8(0)
                          .u8(0)
                          .u8(0)
                          .u8(0)
                          .u16(0xFFFF)
                          .u16(0)
                          .u32(0)
                          .u16(3)
                          .u8(0x1E)
                          .u16(r)
                          .d);
        s.rec(0x0207, B().ustr("t" + std::to_string(r)).d);
      }
      s.rec(0x0205, B().u16(r).u16(8).u16(xf).u8(r % 2).u8(r % 7 == 0 ? 1 : 0).d);
      if (r % 3 == 0) s.rec(0x00BE, B().u16(r).u16(9).u16(16).u16(17).u16(18).u16(11).d);
      else s.rec(0x0201, B().u16(r).u16(10).u16(17).d);
      if (O.Labels) s.rec(0x0204, B().u16(r).u16(11).u16(16).ustr("label " + std::to_string(r % 50)).d);
    }
    s.rec(0x00D7, B().u32(0).u16(0).d);
  }
  s.rec(0x023E, B().u16(0x06B6).u16(0).u16(0).u32(0x40).d);                                            // WINDOW2
  if (O.WindowOnly) s.rec(0x001D, B().u8(3).u16(4).u16(2).u16(0).u16(1).u16(4).u16(4).u8(2).u8(2).d);  // SELECTION
  else s.rec(0x00E5, B().u16(1).u16(1).u16(2).u16(0).u16(1).d);                                        // MERGECELLS
  s.eof();
  return s;
}

// What the globals of AheadBook hold besides their sheets and strings.
struct AheadGlobals {
  int Off = -1;         // the sheet whose BOUNDSHEET gives an offset 4 bytes past its BOF
  int Declared = -1;    // the strings the shared-string table declares (-1: those it holds)
  bool LateXF = false;  // cell format 19, defined behind the shared-string table
  int Lone = -1;        // the string that ends in a lone UTF-16 surrogate
};

// A workbook of the worksheets, its globals holding a shared-string table of Strings strings and
// BOUNDSHEET records giving each sheet's offset.
Bytes AheadBook(const std::vector<Stream>& Sheets, int Strings, const AheadGlobals& G = {}) {
  std::vector<std::string> names;
  for (std::size_t k = 0; k < Sheets.size(); ++k) names.push_back("Sheet" + std::to_string(k + 1));
  Stream g = Globals(names);
  const auto declared = static_cast<std::uint32_t>(G.Declared < 0 ? Strings : G.Declared);
  B sst = B().u32(declared).u32(declared);
  for (int i = 0; i < Strings; ++i) {
    const std::string text = "s" + std::to_string(i);
    if (i != G.Lone) {
      sst.ustr(text);
      continue;
    }
    sst.u16(static_cast<int>(text.size()) + 1).u8(1);
    for (const char c : text) sst.u16(c);
    sst.u16(0xD800);
  }
  g.rec(0x00FC, sst.d);
  if (G.LateXF) g.rec(0x00E0, B().u16(2).u16(14).u16(0x0001).u16(0x20).u16(0).u16(0).u16(0).u32(0).u16(0x20C0).d);
  g.eof();
  std::vector<std::size_t> offsets;  // of the BOUNDSHEET bodies
  for (std::size_t p = 0; p + 4 <= g.d.size(); p += 4 + core::load_le16(&g.d[p + 2]))
    if (core::load_le16(&g.d[p]) == 0x0085) offsets.push_back(p + 4);
  Bytes out = g.d;
  for (std::size_t k = 0; k < Sheets.size(); ++k) {
    const std::size_t at = out.size() + (static_cast<int>(k) == G.Off ? 4 : 0);
    core::store_le32(&out[offsets[k]], static_cast<std::uint32_t>(at));
    out.insert(out.end(), Sheets[k].d.begin(), Sheets[k].d.end());
  }
  return out;
}

// Everything a read leaves that the thread could change: the warnings in their order, the uses of
// every cell format and shared string, the text of every string, and the workbook saved as .xls.
struct AheadRead {
  std::vector<std::u16string> Warnings;
  std::vector<int> FormatUses, StringUses;
  std::vector<std::u16string> Strings;
  Bytes Saved;
  int ReadAhead = 0;
  std::string Error;
};

AheadRead ReadWithAhead(const Bytes& Workbook, std::int64_t AheadFrom, bool AsFile,
                        const std::function<void(Book&)>& Prepare = {}) {
  AheadRead r;
  Book b;
  b.errors.SetSaveToList(true);
  b.doc->AheadFrom = AheadFrom;
  if (Prepare) Prepare(b);
  try {
    if (AsFile) b.readFile(Compound(Workbook), "ahead.xls");
    else b.read(Workbook);
  } catch (const std::exception& e) {
    r.Error = e.what();
    return r;
  }
  r.Warnings = Warnings(b.errors);
  r.ReadAhead = b.doc->SheetsReadAhead;
  const wb::TXc12XFs& xfs = *b.manager.StyleSheet->XFs;
  for (int i = 0; i < xfs.Count(); ++i) r.FormatUses.push_back(xfs.GetItem(i) ? xfs.GetItem(i)->RefCount : -1);
  const wb::TXc12DataSST& sst = *b.manager.SST;
  for (int i = 0; i < sst.Count(); ++i) {
    r.StringUses.push_back(wb::TXc12DataSST::GetRefCount(sst.GetItems(i)));
    r.Strings.push_back(wb::TXc12DataSST::RecordText(sst.GetItems(i)));
  }
  core::Bytes saved;
  biff::TXLSWriteXLS(*b.doc).Write(&saved);
  r.Saved.assign(saved.begin(), saved.end());
  return r;
}

// Read with the cells of every second worksheet on a second thread, a workbook is what it is read on
// one: the same cells, rows, formats, strings and records saved, the same warnings in the same order.
// Where the thread cannot read a sheet as the caller would (a sheet not where its BOUNDSHEET puts it,
// a format the globals do not define), the caller reads it; from a string the table gets only later
// on, the caller reads on. The thread begins at the shared-string table: what the globals hold at
// their end decides (a table holding fewer strings than it declares, a format defined behind it).
// A conditional format whose rule records are missing (some writers leave out rules they cannot
// store in this form) is left out with a warning, and the cells after it are read; a read without
// an error manager leaves it out in silence instead of failing.
TEST(XlsReader, AConditionalFormatWithoutItsRulesIsLeftOut) {
  for (const bool withErrors : {true, false}) {
    SCOPED_TRACE(withErrors ? "with an error manager" : "without one");
    Stream s = Globals({"S"});
    s.eof();
    s.bof8(0x10);
    s.rec(0x0203, B().u16(0).u16(0).u16(16).f64(1).d);
    // One rule announced over A1, none follows.
    s.rec(0x01B0, B().u16(1).u16(1).u16(0).u16(0).u16(0).u16(0).u16(1).u16(0).u16(0).u16(0).u16(0).d);
    s.rec(0x0203, B().u16(1).u16(0).u16(16).f64(2).d);
    s.eof();
    Book b(withErrors);
    b.errors.SetSaveToList(true);
    b.read(s.d);
    EXPECT_DOUBLE_EQ(b.cells(0).GetFloat(b.at(0, 0, 1)), 2);
    EXPECT_EQ(b.manager.Worksheets->GetItem(0)->ConditionalFormats->Count(), 0);
    const std::vector<std::u16string> w = Warnings(b.errors);
    if (!withErrors) {
      EXPECT_TRUE(w.empty());
      continue;
    }
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], u"W2002: Sheet \"S\": Expected record missing: CF; conditional format left out");
  }
}

TEST(XlsReader, WorksheetsReadAheadReadAsOnOneThread) {
  const int strings = 40;
  struct Case {
    const char* What;
    int Sheets;
    AheadSheetOptions Second;  // of the second sheet, the first read ahead
    AheadGlobals Globals;
    int Ahead;       // the sheets read ahead, on two processors
    int Rows = 600;  // of every sheet
    // The caller reaches the second sheet only once the thread is done with it: the thread meets a
    // fault of the sheet that makes it give the sheet up (reached first, the caller reads on from
    // wherever the thread is, and takes the sheet).
    bool Settled = false;
    int DefaultHeight = 0;  // of the other sheets (see AheadSheetOptions)
  };
  AheadSheetOptions warned;
  warned.BadRow = 40;
  warned.HighRow = 77;
  AheadSheetOptions pastTable;
  pastTable.PastTableRow = 300;
  // Past the strings the first sheet's labels add as well.
  AheadSheetOptions farPastTable;
  farPastTable.PastTableRow = 300;
  farPastTable.PastBy = 5000;
  AheadSheetOptions unknownXF;
  unknownXF.UnknownXFRow = 500;
  AheadSheetOptions lateXF;
  lateXF.LateXFRow = 200;
  // As this project's writer lays a sheet out: the rows held back to its end, which the thread then
  // makes itself.
  AheadSheetOptions rowsFirst;
  rowsFirst.RowsFirst = true;
  rowsFirst.WindowOnly = true;
  rowsFirst.HighRow = 77;
  const AheadGlobals plain, off{.Off = 1}, overDeclared{.Declared = strings + 10000}, formatBehind{.LateXF = true},
      lone{.Lone = 7};
  const Case cases[] = {
      {"four sheets, warnings in each", 4, warned, plain, 2},
      {"one sheet", 1, warned, plain, 0},
      {"the second sheet's offset off its BOF", 4, warned, off, 1},
      {"a string past the globals' table", 4, pastTable, plain, 2},
      {"a format the globals do not define", 4, unknownXF, plain, 1, 600, true},
      // The rows of the sheet given up are not taken for the next sheet's own.
      {"a format the globals do not define, the next sheet's rows at its default height", 4, unknownXF, plain, 1, 600,
       true, 300},
      {"a string past those the table holds, within those it declares", 4, farPastTable, overDeclared, 2},
      {"a format defined behind the shared-string table", 4, lateXF, formatBehind, 2},
      // The cells showing it are named, which takes the table, which the caller alone reads.
      {"a string of the table ending in a lone surrogate", 4, warned, lone, 0},
      {"every ROW record first, only the window behind the cells", 4, rowsFirst, plain, 2},
      // Fewer rows than strings: each string a sheet read ahead uses, it uses once.
      {"sheets of 30 rows, each string used once by a sheet", 4, AheadSheetOptions{}, plain, 2, 30},
      // A file's workbook stream read through windows: the thread reads the caller's file.
      {"four sheets of a stream read through windows", 4, warned, plain, 2, 3000},
  };
  for (const Case& c : cases) {
    std::vector<Stream> sheets;
    for (int k = 0; k < c.Sheets; ++k) {
      AheadSheetOptions o;
      if (k == 1) o = c.Second;
      else o.DefaultHeight = c.DefaultHeight;
      o.Rows = c.Rows;
      if (o.BadRow < 0) o.BadRow = 10 + k;  // every sheet warns, the first and third from the caller
      o.Labels = k == 0;                    // the caller adds strings to the table while the thread reads
      sheets.push_back(AheadSheet(k, strings, o));
    }
    const Bytes workbook = AheadBook(sheets, strings, c.Globals);
    if (c.Rows > 600) {
      ASSERT_GT(workbook.size(), biff::TXLSStream::kWindowedFrom);
    }
    for (const bool asFile : {false, true}) {
      SCOPED_TRACE(std::string(c.What) + (asFile ? ", read from a file" : ""));
      // The caller warns in the first sheet: it waits there until the thread has begun the fourth.
      std::atomic<int> reached{-1};
      const auto settle = [&](Book& B) {
        B.doc->OnAheadBlock = [&](int Sheet, int, const std::atomic<bool>&) { reached = Sheet; };
        B.errors.SetOnError([&](wb::TXLSErrorManager*, wb::TXLSErrorLevel, const std::u16string& Text) {
          if (Text.find(u"\"Sheet1\"") == std::u16string::npos) return;
          for (int k = 0; k < 5000 && reached.load() < 3; ++k) usleep(1000);
        });
      };
      const AheadRead one = ReadWithAhead(workbook, -1, asFile);
      const AheadRead two = ReadWithAhead(workbook, 0, asFile, c.Settled ? settle : std::function<void(Book&)>());
      ASSERT_EQ(one.Error, "");
      ASSERT_EQ(two.Error, "");
      EXPECT_EQ(one.ReadAhead, 0);
      EXPECT_EQ(two.ReadAhead, io::SeveralProcessors() ? c.Ahead : 0);
      EXPECT_EQ(two.Warnings, one.Warnings);
      EXPECT_EQ(two.FormatUses, one.FormatUses);
      EXPECT_EQ(two.StringUses, one.StringUses);
      EXPECT_EQ(two.Strings, one.Strings);
      EXPECT_TRUE(two.Saved == one.Saved);
      if (c.Globals.Lone >= 0) {
        EXPECT_TRUE(std::any_of(two.Warnings.begin(), two.Warnings.end(), [](const std::u16string& W) {
          return W.find(u"of sheet \"Sheet2\" holds a lone UTF-16 surrogate") != std::u16string::npos;
        }));
      }
      // Each sheet's warning, in the order of the sheets.
      std::vector<std::size_t> at;
      for (int k = 0; k < c.Sheets; ++k) {
        const std::u16string sheet = u"sheet \"Sheet" + core::u16(std::to_string(k + 1)) + u"\"";
        const auto w = std::find_if(two.Warnings.begin(), two.Warnings.end(),
                                    [&](const std::u16string& W) { return W.find(sheet) != std::u16string::npos; });
        ASSERT_NE(w, two.Warnings.end()) << k;
        at.push_back(static_cast<std::size_t>(w - two.Warnings.begin()));
      }
      EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
    }
  }
}

// A sheet the thread is still reading when the caller reaches it is ended by the thread where it is,
// and the caller reads the rest: whatever row block the thread has got to, with warnings on both
// sides of it, rows held back to the sheet's end or a string past the globals' table still to come,
// the workbook is what a read on one thread makes.
TEST(XlsReader, ASheetTheThreadIsStillReadingIsFinishedByTheCaller) {
  const int strings = 40;
  AheadSheetOptions warned;  // in blocks 9 and 15 of 19
  warned.BadRow = 300;
  warned.HighRow = 500;
  AheadSheetOptions rowsFirst;
  rowsFirst.RowsFirst = true;
  rowsFirst.WindowOnly = true;
  rowsFirst.HighRow = 77;
  AheadSheetOptions pastTable;
  pastTable.PastTableRow = 400;
  struct Case {
    const char* What;
    AheadSheetOptions Sheet;  // of every sheet read ahead
    int Block;                // the row block after which the thread waits for the caller
  };
  const Case cases[] = {
      {"the caller reads all but the first block", warned, 0},
      {"a warning on either side", warned, 9},
      {"the last block read by the thread", warned, 18},
      {"every ROW record first", rowsFirst, 4},
      {"a string past the table after the blocks the thread read", pastTable, 9},
  };
  // The sheets the caller reads warn: the caller waits there until the thread has got to the block.
  AheadSheetOptions callers;
  callers.BadRow = 10;
  for (const Case& c : cases) {
    std::vector<Stream> sheets;
    for (int k = 0; k < 4; ++k) sheets.push_back(AheadSheet(k, strings, k % 2 == 1 ? c.Sheet : callers));
    const Bytes workbook = AheadBook(sheets, strings);
    for (const bool asFile : {false, true}) {
      SCOPED_TRACE(std::string(c.What) + (asFile ? ", read from a file" : ""));
      std::atomic<int> reached{-1};  // the last sheet at whose block the thread waits
      std::mutex lock;
      std::vector<int> handed;  // the sheets whose rest the caller read
      const auto prepare = [&](Book& B) {
        // Long enough for either thread; one that never comes fails the expectation below.
        const auto await = [](const auto& Done) {
          for (int k = 0; k < 5000 && !Done(); ++k) usleep(1000);
        };
        B.doc->OnAheadBlock = [&](int Sheet, int Block, const std::atomic<bool>& Asked) {
          if (Block != c.Block) return;
          reached = Sheet;
          await([&] { return Asked.load(); });
          std::lock_guard<std::mutex> hold(lock);
          if (Asked.load()) handed.push_back(Sheet);
        };
        B.errors.SetOnError([&](wb::TXLSErrorManager*, wb::TXLSErrorLevel, const std::u16string& Text) {
          for (const int sheet : {0, 2})
            if (Text.find(u"\"Sheet" + core::u16(std::to_string(sheet + 1)) + u"\"") != std::u16string::npos)
              await([&] { return reached.load() > sheet; });
        });
      };
      const AheadRead one = ReadWithAhead(workbook, -1, asFile);
      const AheadRead two = ReadWithAhead(workbook, 0, asFile, prepare);
      ASSERT_EQ(one.Error, "");
      ASSERT_EQ(two.Error, "");
      const std::vector<int> both{1, 3};
      EXPECT_EQ(handed, io::SeveralProcessors() ? both : std::vector<int>());
      EXPECT_EQ(two.ReadAhead, io::SeveralProcessors() ? 2 : 0);
      EXPECT_EQ(two.Warnings, one.Warnings);
      EXPECT_EQ(two.FormatUses, one.FormatUses);
      EXPECT_EQ(two.StringUses, one.StringUses);
      EXPECT_EQ(two.Strings, one.Strings);
      EXPECT_TRUE(two.Saved == one.Saved);
    }
  }
}

// A sheet that holds a cell before its first cell record is read (here one a warning's handler
// writes) is read by the caller, not taken from the thread: the thread's store would drop the cell.
TEST(XlsReader, ASheetGivenACellBeforeItsCellsIsReadOnTheCallersThread) {
  const int strings = 40;
  std::vector<Stream> sheets;
  for (int k = 0; k < 4; ++k) {
    AheadSheetOptions o;
    o.ShortColInfo = k == 1;
    sheets.push_back(AheadSheet(k, strings, o));
  }
  const Bytes workbook = AheadBook(sheets, strings);
  int hooked = 0;
  const auto prepare = [&hooked](Book& B) {
    B.errors.SetOnError([&hooked, &B](wb::TXLSErrorManager*, wb::TXLSErrorLevel, const std::u16string& Text) {
      if (Text.find(u"\"Sheet2\"") == std::u16string::npos || Text.find(u"007D") == std::u16string::npos) return;
      ++hooked;
      B.cells(1).WriteFloat(20, 3, 15, 42.5);
    });
  };
  for (const bool asFile : {false, true}) {
    SCOPED_TRACE(asFile ? "read from a file" : "read from memory");
    hooked = 0;
    const AheadRead one = ReadWithAhead(workbook, -1, asFile, prepare);
    const AheadRead two = ReadWithAhead(workbook, 0, asFile, prepare);
    ASSERT_EQ(one.Error, "");
    ASSERT_EQ(two.Error, "");
    EXPECT_EQ(hooked, 2);
    // The fourth sheet is still read ahead.
    EXPECT_EQ(two.ReadAhead, io::SeveralProcessors() ? 1 : 0);
    EXPECT_EQ(two.Warnings, one.Warnings);
    EXPECT_EQ(two.FormatUses, one.FormatUses);
    EXPECT_EQ(two.StringUses, one.StringUses);
    EXPECT_TRUE(two.Saved == one.Saved);
    // The cell is there beside the file's, and so in the save of both reads.
    Book back;
    biff::ReadXLSStream(*back.doc, core::ByteSpan(two.Saved.data(), two.Saved.size()));
    EXPECT_EQ(wb::TXLSCellMMU::GetFloat(back.at(1, 20, 3)), 42.5);
    EXPECT_EQ(wb::TXLSCellMMU::GetFloat(back.at(1, 0, 3)), 3 * 1.25 + 1);
  }
}

// A cell record that holds whole records behind its fields, lying across the edge between two
// windows of a stream read from a file: the thread reads it off its cell loop, goes back for the
// records it holds, reads them as the caller does, and reads its sheet on to the end.
TEST(XlsReader, RecordsHeldByACellRecordAcrossAWindowEdgeAreReadAhead) {
  const int strings = 40;
  const auto book = [&](int HoldingRow) {
    std::vector<Stream> sheets;
    for (int k = 0; k < 4; ++k) {
      AheadSheetOptions o;
      o.Rows = 3000;
      o.BadRow = 10 + k;
      if (k == 1) o.HoldingRow = HoldingRow;
      sheets.push_back(AheadSheet(k, strings, o));
    }
    return AheadBook(sheets, strings);
  };
  const auto id = [](const Bytes& W, std::size_t P) { return core::load_le16(&W[P]); };
  const auto next = [](const Bytes& W, std::size_t P) { return P + 4 + core::load_le16(&W[P + 2]); };
  const auto sheetsAt = [&](const Bytes& W) {
    std::vector<std::size_t> at;
    for (std::size_t p = 0; p + 4 <= W.size() && id(W, p) != 0x000A; p = next(W, p))
      if (id(W, p) == 0x0085) at.push_back(core::load_le32(&W[p + 4]));
    return at;
  };
  // The second sheet's last NUMBER of column A that begins before the first window edge in the sheet.
  Bytes workbook = book(-1);
  std::vector<std::size_t> bofs = sheetsAt(workbook);
  ASSERT_EQ(bofs.size(), 4u);
  const std::size_t window = biff::TXLSStream::kWindowSize;
  const std::size_t edge = (bofs[1] / window + 1) * window;
  ASSERT_LT(edge, bofs[2]);
  std::size_t at = 0;
  for (std::size_t p = bofs[1]; p < edge; p = next(workbook, p))
    if (id(workbook, p) == 0x0203 && core::load_le16(&workbook[p + 6]) == 0) at = p;
  ASSERT_GT(at, 0u);
  workbook = book(core::load_le16(&workbook[at + 4]));
  ASSERT_EQ(id(workbook, at), 0x0203);
  ASSERT_GT(next(workbook, at), edge);
  bofs = sheetsAt(workbook);
  // The thread tells of each block whose DBCELL lies whole within a window as it reads it.
  int blocks = 0;
  for (std::size_t p = bofs[1]; p < bofs[2]; p = next(workbook, p))
    blocks += id(workbook, p) == 0x00D7 && p / window == (next(workbook, p) - 1) / window;
  // The caller waits in the first sheet until the thread has begun the fourth.
  std::atomic<int> reached{-1};
  int told = 0;  // the blocks of the second sheet the thread told of
  const auto settle = [&](Book& B) {
    B.doc->OnAheadBlock = [&](int Sheet, int, const std::atomic<bool>&) {
      reached = Sheet;
      told += Sheet == 1;
    };
    B.errors.SetOnError([&](wb::TXLSErrorManager*, wb::TXLSErrorLevel, const std::u16string& Text) {
      if (Text.find(u"\"Sheet1\"") == std::u16string::npos) return;
      for (int k = 0; k < 5000 && reached.load() < 3; ++k) usleep(1000);
    });
  };
  const AheadRead one = ReadWithAhead(workbook, -1, true);
  const AheadRead two = ReadWithAhead(workbook, 0, true, settle);
  ASSERT_EQ(one.Error, "");
  ASSERT_EQ(two.Error, "");
  EXPECT_EQ(two.ReadAhead, io::SeveralProcessors() ? 2 : 0);
  EXPECT_EQ(told, io::SeveralProcessors() ? blocks : 0);
  EXPECT_EQ(std::count_if(one.Warnings.begin(), one.Warnings.end(),
                          [](const std::u16string& W) {
                            return W.find(u"1000 bytes behind its fields are read as the records they hold") !=
                                   std::u16string::npos;
                          }),
            1);
  EXPECT_EQ(two.Warnings, one.Warnings);
  EXPECT_EQ(two.FormatUses, one.FormatUses);
  EXPECT_TRUE(two.Saved == one.Saved);
}

// Each read of a document counts the sheets it read ahead itself, and leaves the caller's settings.
TEST(XlsReader, EachReadCountsTheSheetsItReadAhead) {
  std::vector<Stream> sheets;
  for (int k = 0; k < 4; ++k) sheets.push_back(AheadSheet(k, 40, {}));
  const Bytes workbook = AheadBook(sheets, 40);
  Book b;
  b.doc->AheadFrom = 0;
  b.doc->SkipDrawing = true;
  for (int read = 0; read < 2; ++read) {
    b.read(workbook);
    EXPECT_EQ(b.doc->SheetsReadAhead, io::SeveralProcessors() ? 2 : 0) << "read " << read;
    EXPECT_TRUE(b.doc->SkipDrawing) << "read " << read;
  }
}

}  // namespace
