// Sheet setting records field by field: each flag of a record set alone, then all of them, with
// every number set to a value that tells it from its neighbours; the record's bytes are checked
// where the format fixes them, and the file is read back and compared with what was set.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "biff/reader/xls_reader.h"
#include "biff/writer/tests/writer_test_support.h"
#include "core/unicode.h"

namespace biff::testing {
namespace {

namespace wb = workbook;

// The records Id of the first worksheet's substream of File.
std::vector<Record> SheetRecords(const core::Bytes& File, std::uint16_t Id) {
  const auto recs = Records(File);
  std::vector<Record> out;
  int bofs = 0;
  for (const Record& r : recs) {
    if (r.Id == 0x0809) ++bofs;
    if (bofs == 2 && r.Id == Id) out.push_back(r);
  }
  return out;
}

// The ids of File's records, in their order.
std::vector<std::uint16_t> RecordIds(const core::Bytes& File) {
  std::vector<std::uint16_t> ids;
  for (const Record& r : Records(File)) ids.push_back(r.Id);
  return ids;
}

// Book B written, and the file read back into a book of its own. The book read writes the records
// the first save wrote, no more: a record the reader takes into the model, which the writer makes
// from it, must not also be kept as it stood in the file, or each save would write it once more.
struct RoundTrip {
  core::Bytes file;
  Book back{true};
  explicit RoundTrip(Book& B) : file(B.Write()) {
    ReadXLSStream(*back.doc, core::ByteSpan(file.data(), file.size()));
    EXPECT_EQ(RecordIds(back.Write()), RecordIds(file)) << "the book read writes other records";
  }
  wb::TXc12DataWorksheet& Sheet() { return *back.m.Worksheets->GetItem(0); }
};

// SETUP: the option word of each setting alone, then all; the numbers around it are each their own,
// so that a field read from its neighbour's place shows.
TEST(RecordFields, PageSetup) {
  using Set = std::function<void(wb::TXc12PageSetup&)>;
  const struct {
    const char* what;
    Set set;
    std::uint16_t options;  // the option word written (0x0002: portrait)
  } cases[] = {
      {"nothing", [](wb::TXc12PageSetup&) {}, 0x0002},
      {"over, then down", [](wb::TXc12PageSetup& s) { s.pageOrder = wb::ST_PageOrder_::overThenDown; }, 0x0003},
      {"landscape", [](wb::TXc12PageSetup& s) { s.orientation = wb::ST_Orientation_::landscape; }, 0x0000},
      {"portrait", [](wb::TXc12PageSetup& s) { s.orientation = wb::ST_Orientation_::portrait; }, 0x0002},
      {"black and white", [](wb::TXc12PageSetup& s) { s.blackAndWhite = true; }, 0x000A},
      {"draft", [](wb::TXc12PageSetup& s) { s.draft = true; }, 0x0012},
      {"notes as displayed", [](wb::TXc12PageSetup& s) { s.cellComments = wb::ST_CellComments_::asDisplayed; }, 0x0022},
      {"notes at the end", [](wb::TXc12PageSetup& s) { s.cellComments = wb::ST_CellComments_::atEnd; }, 0x0222},
      {"errors blank", [](wb::TXc12PageSetup& s) { s.errors = 1; }, 0x0402},
      {"errors as dashes", [](wb::TXc12PageSetup& s) { s.errors = 2; }, 0x0802},
      {"errors as #N/A", [](wb::TXc12PageSetup& s) { s.errors = 3; }, 0x0C02},
      {"first page number used", [](wb::TXc12PageSetup& s) { s.useFirstPageNumber = true; }, 0x0082},
      {"all",
       [](wb::TXc12PageSetup& s) {
         s.pageOrder = wb::ST_PageOrder_::overThenDown;
         s.orientation = wb::ST_Orientation_::landscape;
         s.blackAndWhite = s.draft = s.useFirstPageNumber = true;
         s.cellComments = wb::ST_CellComments_::atEnd;
         s.errors = 3;
       },
       0x0EB9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Book b;
    wb::TXc12DataWorksheet& ws = *b.m.Worksheets->GetItem(0);
    wb::TXc12PageSetup& s = ws.PageSetup;
    s.paperSize = 5;
    s.scale = 85;
    s.firstPageNumber = 3;
    s.fitToWidth = 2;
    s.fitToHeight = 4;
    s.horizontalDpi = 300;
    s.verticalDpi = 150;
    s.copies = 7;
    ws.PageMargins.header = 0.25;
    ws.PageMargins.footer = 0.375;
    c.set(s);
    RoundTrip rt(b);
    const auto setup = SheetRecords(rt.file, 0x00A1);
    ASSERT_EQ(setup.size(), 1u);
    const std::uint8_t* p = setup[0].Body.data();
    EXPECT_EQ(core::load_le16(p + 10), c.options);
    const std::uint16_t words[] = {5, 85, 3, 2, 4};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(core::load_le16(p + 2 * i), words[i]) << "word " << i;
    EXPECT_EQ(core::load_le16(p + 12), 300);
    EXPECT_EQ(core::load_le16(p + 14), 150);
    EXPECT_EQ(core::load_le16(p + 32), 7);

    const wb::TXc12PageSetup& r = rt.Sheet().PageSetup;
    EXPECT_EQ(r.paperSize, 5);
    EXPECT_EQ(r.scale, 85);
    EXPECT_EQ(r.firstPageNumber, 3);
    EXPECT_EQ(r.fitToWidth, 2);
    EXPECT_EQ(r.fitToHeight, 4);
    EXPECT_EQ(r.horizontalDpi, 300);
    EXPECT_EQ(r.verticalDpi, 150);
    EXPECT_EQ(r.copies, 7);
    EXPECT_EQ(r.pageOrder, s.pageOrder);
    // "Default" prints portrait and is read so.
    EXPECT_EQ(r.orientation, s.orientation == wb::ST_Orientation_::landscape ? wb::ST_Orientation_::landscape
                                                                             : wb::ST_Orientation_::portrait);
    EXPECT_EQ(r.blackAndWhite, s.blackAndWhite);
    EXPECT_EQ(r.draft, s.draft);
    EXPECT_EQ(r.cellComments, s.cellComments);
    EXPECT_EQ(r.errors, s.errors);
    EXPECT_EQ(r.useFirstPageNumber, s.useFirstPageNumber);
    EXPECT_EQ(rt.Sheet().PageMargins.header, 0.25);
    EXPECT_EQ(rt.Sheet().PageMargins.footer, 0.375);
  }
}

// COLINFO: each flag of a column run alone, each outline level, then all; runs, widths and flags
// read back as set, and GUTS sized for the level.
TEST(RecordFields, ColumnInfo) {
  const struct {
    const char* what;
    std::uint8_t flags;
    int level;
    std::uint16_t options;  // the option word written
  } cases[] = {
      {"nothing", 0, 0, 0x0000},
      {"hidden", wb::xcfHidden, 0, 0x0001},
      {"custom width", wb::xcfCustomWidth, 0, 0x0002},
      {"best fit", wb::xcfBestFit, 0, 0x0004},
      {"collapsed", wb::xcfCollapsed, 0, 0x1000},
      {"level 1", 0, 1, 0x0100},
      {"level 2", 0, 2, 0x0200},
      {"level 4", 0, 4, 0x0400},
      {"level 7", 0, 7, 0x0700},
      {"all", wb::xcfHidden | wb::xcfCustomWidth | wb::xcfBestFit | wb::xcfCollapsed, 5, 0x1507},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Book b;
    wb::TXc12DataWorksheet& ws = *b.m.Worksheets->GetItem(0);
    wb::TXc12Column* col = ws.Columns.Add(nullptr);
    col->Min = 2;
    col->Max = 5;
    col->Width = 12.5;
    col->Flags = c.flags;
    col->OutlineLevel = c.level;
    wb::TXc12Column* next = ws.Columns.Add(nullptr);  // a neighbour of its own: nothing set
    next->Min = 6;
    next->Max = 6;
    next->Width = 3.25;
    RoundTrip rt(b);
    const auto info = SheetRecords(rt.file, 0x007D);
    ASSERT_EQ(info.size(), 2u);
    const std::uint8_t* p = info[0].Body.data();
    EXPECT_EQ(core::load_le16(p), 2);
    EXPECT_EQ(core::load_le16(p + 2), 5);
    EXPECT_EQ(core::load_le16(p + 4), 3200);
    EXPECT_EQ(core::load_le16(p + 8), c.options);
    EXPECT_EQ(core::load_le16(info[1].Body.data() + 8), 0);
    // GUTS makes room for the deepest column level, one more than it (none without levels).
    const auto guts = SheetRecords(rt.file, 0x0080);
    ASSERT_EQ(guts.size(), 1u);
    EXPECT_EQ(core::load_le16(guts[0].Body.data() + 6), c.level ? c.level + 1 : 0);

    const wb::TXc12Columns& cols = rt.Sheet().Columns;
    ASSERT_EQ(cols.Count(), 2);
    EXPECT_EQ(cols.GetItem(0)->Min, 2);
    EXPECT_EQ(cols.GetItem(0)->Max, 5);
    EXPECT_EQ(cols.GetItem(0)->Width, 12.5);
    EXPECT_EQ(cols.GetItem(0)->Flags, c.flags);
    EXPECT_EQ(cols.GetItem(0)->OutlineLevel, c.level);
    EXPECT_EQ(cols.GetItem(1)->Min, 6);
    EXPECT_EQ(cols.GetItem(1)->Width, 3.25);
    EXPECT_EQ(cols.GetItem(1)->Flags, 0);
    EXPECT_EQ(cols.GetItem(1)->OutlineLevel, 0);
  }
}

// DEFCOLWIDTH holds the sheet's baseColWidth (characters without the cell's padding), STANDARDWIDTH
// its defaultColWidth, which counts the padding, in 1/256 of a character; a sheet without a
// defaultColWidth has no STANDARDWIDTH. Both versions hold both: a sheet's widths read back are the
// ones written, through a BIFF5 save and the BIFF8 save of the BIFF5 file, without a word.
TEST(RecordFields, DefaultColumnWidth) {
  for (const double standard : {9.5, 0.0}) {
    SCOPED_TRACE(standard);
    Book b;
    wb::TXc12SheetFormatPr& f = b.m.Worksheets->GetItem(0)->SheetFormatPr;
    f.baseColWidth = 12;
    f.defaultColWidth = standard;
    RoundTrip rt(b);
    const auto width = SheetRecords(rt.file, 0x0055);
    ASSERT_EQ(width.size(), 1u);
    ASSERT_EQ(width[0].Body.size(), 2u);
    EXPECT_EQ(core::load_le16(width[0].Body.data()), 12);
    const auto standardWidth = SheetRecords(rt.file, 0x0099);
    if (standard > 0) {
      ASSERT_EQ(standardWidth.size(), 1u);
      ASSERT_EQ(standardWidth[0].Body.size(), 2u);
      EXPECT_EQ(core::load_le16(standardWidth[0].Body.data()), 0x0980);
    } else {
      EXPECT_TRUE(standardWidth.empty());
    }
    EXPECT_EQ(rt.Sheet().SheetFormatPr.baseColWidth, 12);
    EXPECT_EQ(rt.Sheet().SheetFormatPr.defaultColWidth, standard);
    Book* from = &rt.back;
    Book biff5(true), biff8(true);
    for (Book* to : {&biff5, &biff8}) {
      if (to == &biff5) from->doc->SetVersion(5);
      from->errors.SetSaveToList(true);
      const core::Bytes file = from->Write();
      EXPECT_EQ(from->MessageTexts(), std::vector<std::string>{});
      ReadXLSStream(*to->doc, core::ByteSpan(file.data(), file.size()));
      EXPECT_EQ(to->doc->VersionRead, to == &biff5 ? 5 : 6);
      EXPECT_EQ(to->m.Worksheets->GetItem(0)->SheetFormatPr.baseColWidth, 12);
      EXPECT_EQ(to->m.Worksheets->GetItem(0)->SheetFormatPr.defaultColWidth, standard);
      from = to;
    }
  }
}

// ROW: each flag of a row alone, each outline level, then all, beside a row with none; GUTS sized for
// the level.
TEST(RecordFields, RowHeaders) {
  using H = wb::TMMURowHeader;
  const struct {
    const char* what;
    std::uint8_t flags;
    int level;
    std::uint16_t options;  // the low option word written (0x0100 is always set)
    std::uint16_t high;     // the high one: the default cell format 15 and the line and phonetic flags
  } cases[] = {
      {"nothing", 0, 0, 0x0100, 0x000F},
      {"collapsed", H::rhfCollapsed, 0, 0x0110, 0x000F},
      {"hidden", H::rhfHidden, 0, 0x0120, 0x000F},
      {"custom height", H::rhfCustomHeight, 0, 0x0140, 0x000F},
      {"thick top", H::rhfThickTop, 0, 0x0100, 0x100F},
      {"thick bottom", H::rhfThickBottom, 0, 0x0100, 0x200F},
      {"phonetic text shown", H::rhfShowPhonetic, 0, 0x0100, 0x400F},
      {"level 1", 0, 1, 0x0101, 0x000F},
      {"level 3", 0, 3, 0x0103, 0x000F},
      {"level 7", 0, 7, 0x0107, 0x000F},
      {"all",
       H::rhfCollapsed | H::rhfHidden | H::rhfCustomHeight | H::rhfThickTop | H::rhfThickBottom | H::rhfShowPhonetic, 6,
       0x0176, 0x700F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Book b;
    wb::TXLSCellMMU& cells = *b.Cells(0);
    cells.WriteFloat(0, 2, 0, 1);
    cells.WriteFloat(0, 3, 0, 2);
    H h = cells.AddRow(2, 0);
    h.SetHeight(420);
    h.SetOutlineLevel(static_cast<std::uint8_t>(c.level));
    h.SetFlags(c.flags);
    H plain = cells.AddRow(3, 0);
    plain.SetHeight(300);
    RoundTrip rt(b);
    const auto rows = SheetRecords(rt.file, 0x0208);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(core::load_le16(rows[0].Body.data()), 2);
    EXPECT_EQ(core::load_le16(rows[0].Body.data() + 4), 1) << "one past the sheet's last column, A";
    EXPECT_EQ(core::load_le16(rows[0].Body.data() + 6), 420);
    EXPECT_EQ(core::load_le16(rows[0].Body.data() + 2), 0) << "the first column, A";
    EXPECT_EQ(core::load_le16(rows[0].Body.data() + 8), 0) << "a word the format reserves, zero";
    EXPECT_EQ(core::load_le16(rows[0].Body.data() + 12), c.options);
    EXPECT_EQ(core::load_le16(rows[0].Body.data() + 14), c.high);
    EXPECT_EQ(core::load_le16(rows[1].Body.data() + 12), 0x0100);
    EXPECT_EQ(core::load_le16(rows[1].Body.data() + 14), 0x000F);
    // GUTS makes room for the deepest row level, one more than it (none without levels).
    const auto guts = SheetRecords(rt.file, 0x0080);
    ASSERT_EQ(guts.size(), 1u);
    EXPECT_EQ(core::load_le16(guts[0].Body.data() + 4), c.level ? c.level + 1 : 0);

    wb::TXLSCellMMU& back = *rt.Sheet().Cells;
    const H r = back.FindRow(2);
    ASSERT_TRUE(r);
    EXPECT_EQ(r.Height(), 420);
    EXPECT_EQ(r.Flags(), c.flags);
    EXPECT_EQ(r.OutlineLevel(), c.level);
    const H p = back.FindRow(3);
    ASSERT_TRUE(p);
    EXPECT_EQ(p.Height(), 300);
    EXPECT_EQ(p.Flags(), 0);
    EXPECT_EQ(p.OutlineLevel(), 0);
  }
}

// WINDOW2 and PANE: each view flag alone (set where its default is clear, cleared where it is set),
// then all; the numbers of the view and of a frozen pane each their own.
TEST(RecordFields, SheetViewAndPane) {
  using View = wb::TXc12SheetView;
  using Set = std::function<void(View&)>;
  const struct {
    const char* what;
    Set set;
    std::uint16_t options;  // the option word written
  } cases[] = {
      {"defaults", [](View&) {}, 0x04B6},
      {"formulas shown", [](View& v) { v.showFormulas = true; }, 0x04B7},
      {"no grid lines", [](View& v) { v.showGridLines = false; }, 0x04B4},
      {"no headings", [](View& v) { v.showRowColHeaders = false; }, 0x04B2},
      {"no zeros", [](View& v) { v.showZeros = false; }, 0x04A6},
      {"grid colour of its own", [](View& v) { v.defaultGridColor = false; }, 0x0496},
      {"right to left", [](View& v) { v.rightToLeft = true; }, 0x04F6},
      {"no outline symbols", [](View& v) { v.showOutlineSymbols = false; }, 0x0436},
      {"tab selected", [](View& v) { v.tabSelected = true; }, 0x06B6},
      {"page-break preview", [](View& v) { v.view = wb::ST_SheetViewType_::pageBreakPreview; }, 0x0CB6},
      {"all",
       [](View& v) {
         v.showFormulas = v.rightToLeft = v.tabSelected = true;
         v.showGridLines = v.showRowColHeaders = v.showZeros = v.defaultGridColor = v.showOutlineSymbols = false;
         v.view = wb::ST_SheetViewType_::pageBreakPreview;
       },
       0x0E41},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Book b;
    wb::TXc12DataWorksheet& ws = *b.m.Worksheets->GetItem(0);
    View& v = ws.SheetViews.Count() > 0 ? *ws.SheetViews.GetItem(0) : *ws.SheetViews.Add();
    v.tabSelected = false;
    c.set(v);
    v.topLeftCell = wb::TXLSCellArea{9, 9, 3, 3};  // row 9, column 3
    v.colorId = 12;
    v.zoomScale = 85;
    v.zoomScaleSheetLayoutView = 60;
    RoundTrip rt(b);
    const auto window = SheetRecords(rt.file, 0x023E);
    ASSERT_EQ(window.size(), 1u);
    const std::uint8_t* p = window[0].Body.data();
    EXPECT_EQ(core::load_le16(p), c.options);
    EXPECT_EQ(core::load_le16(p + 2), 9);
    EXPECT_EQ(core::load_le16(p + 4), 3);
    EXPECT_EQ(core::load_le16(p + 6), 12);
    EXPECT_EQ(core::load_le16(p + 10), 60);
    EXPECT_EQ(core::load_le16(p + 12), 85);

    ASSERT_GT(rt.Sheet().SheetViews.Count(), 0);
    const View& r = *rt.Sheet().SheetViews.GetItem(0);
    EXPECT_EQ(r.showFormulas, v.showFormulas);
    EXPECT_EQ(r.showGridLines, v.showGridLines);
    EXPECT_EQ(r.showRowColHeaders, v.showRowColHeaders);
    EXPECT_EQ(r.showZeros, v.showZeros);
    EXPECT_EQ(r.defaultGridColor, v.defaultGridColor);
    EXPECT_EQ(r.rightToLeft, v.rightToLeft);
    EXPECT_EQ(r.showOutlineSymbols, v.showOutlineSymbols);
    EXPECT_EQ(r.tabSelected, v.tabSelected);
    // The view kind: normal unless set (bit 0x0400, on in nearly every sheet, is not it).
    EXPECT_EQ(r.view, v.view);
    EXPECT_EQ(r.topLeftCell.Col1, 3);
    EXPECT_EQ(r.topLeftCell.Row1, 9);
    EXPECT_EQ(r.colorId, 12);
    EXPECT_EQ(r.zoomScale, 85);
    EXPECT_EQ(r.zoomScaleSheetLayoutView, 60);
  }
  // A view's first cell at the edges: A1, and B2, one row and one column down.
  for (const int first : {0, 1}) {
    SCOPED_TRACE(first);
    Book b;
    wb::TXc12DataWorksheet& ws = *b.m.Worksheets->GetItem(0);
    View& v = ws.SheetViews.Count() > 0 ? *ws.SheetViews.GetItem(0) : *ws.SheetViews.Add();
    v.topLeftCell = wb::TXLSCellArea{first, first, first, first};
    RoundTrip rt(b);
    const auto window = SheetRecords(rt.file, 0x023E);
    ASSERT_EQ(window.size(), 1u);
    EXPECT_EQ(core::load_le16(window[0].Body.data() + 2), first);
    EXPECT_EQ(core::load_le16(window[0].Body.data() + 4), first);
    ASSERT_GT(rt.Sheet().SheetViews.Count(), 0);
    EXPECT_EQ(rt.Sheet().SheetViews.GetItem(0)->topLeftCell.Row1, first);
    EXPECT_EQ(rt.Sheet().SheetViews.GetItem(0)->topLeftCell.Col1, first);
  }

  // A pane of each state: the columns and rows frozen (or the split in twips), the first cell of
  // the lower right pane and the active pane each their own; the view's flags say which state.
  const struct {
    const char* what;
    std::uint8_t state;
    double x, y;
    std::uint16_t flags;  // the view's pane flags: frozen 0x0008, frozen without a split 0x0100
  } panes[] = {
      {"frozen", wb::ST_PaneState_::frozen, 2, 5, 0x0108},
      {"frozen after a split", wb::ST_PaneState_::frozenSplit, 3, 1, 0x0008},
      {"split", wb::ST_PaneState_::split, 1440, 600, 0x0000},
  };
  for (const auto& c : panes) {
    SCOPED_TRACE(c.what);
    Book b;
    wb::TXc12DataWorksheet& ws = *b.m.Worksheets->GetItem(0);
    View& v = ws.SheetViews.Count() > 0 ? *ws.SheetViews.GetItem(0) : *ws.SheetViews.Add();
    v.Pane.Present = true;
    v.Pane.state = c.state;
    v.Pane.xSplit = c.x;
    v.Pane.ySplit = c.y;
    v.Pane.topLeftCell = wb::TXLSCellArea{7, 7, 4, 4};  // row 7, column 4
    v.Pane.activePane = 1;
    RoundTrip rt(b);
    const auto pane = SheetRecords(rt.file, 0x0041);
    ASSERT_EQ(pane.size(), 1u);
    core::Bytes want = {0, 0, 0, 0, 7, 0, 4, 0, 1, 0};
    core::store_le16(want.data(), static_cast<std::uint16_t>(c.x));
    core::store_le16(want.data() + 2, static_cast<std::uint16_t>(c.y));
    EXPECT_EQ(pane[0].Body, want);
    EXPECT_EQ(core::load_le16(SheetRecords(rt.file, 0x023E)[0].Body.data()) & 0x0108, c.flags);
    const wb::TXc12Pane& r = rt.Sheet().SheetViews.GetItem(0)->Pane;
    EXPECT_TRUE(r.Present);
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.xSplit, c.x);
    EXPECT_EQ(r.ySplit, c.y);
    EXPECT_EQ(r.topLeftCell.Col1, 4);
    EXPECT_EQ(r.topLeftCell.Row1, 7);
    EXPECT_EQ(r.activePane, 1);
  }
  // A frozen state without a pane (a WINDOW2 whose frozen flag came with no PANE record) is written
  // as no pane at all: a view flagged frozen would name a pane the file lacks.
  {
    Book b;
    wb::TXc12DataWorksheet& ws = *b.m.Worksheets->GetItem(0);
    View& v = ws.SheetViews.Count() > 0 ? *ws.SheetViews.GetItem(0) : *ws.SheetViews.Add();
    v.Pane.Present = false;
    v.Pane.state = wb::ST_PaneState_::frozen;
    RoundTrip rt(b);
    EXPECT_TRUE(SheetRecords(rt.file, 0x0041).empty());
    EXPECT_EQ(core::load_le16(SheetRecords(rt.file, 0x023E)[0].Body.data()) & 0x0108, 0);
  }
}

// A BIFF5 WINDOW2 holds the view's flags, its first row and column and its grid colour (not its zoom):
// they read back as set, right to left included; a view without a first cell starts at A1.
TEST(RecordFields, SheetViewInBIFF5) {
  const struct {
    const char* what;
    bool rightToLeft;
    wb::TXLSCellArea first;
    int row, col;  // written and read back
    int grid;      // the grid's palette colour, -1 for the default grid
  } cases[] = {
      {"left to right", false, {9, 9, 3, 3}, 9, 3, -1},
      {"right to left", true, {9, 9, 3, 3}, 9, 3, -1},
      {"no first cell", false, {}, 0, 0, -1},
      {"a grid colour of its own", false, {}, 0, 0, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Book b;
    b.doc->SetVersion(5);
    wb::TXc12DataWorksheet& ws = *b.m.Worksheets->GetItem(0);
    wb::TXc12SheetView& v = ws.SheetViews.Count() > 0 ? *ws.SheetViews.GetItem(0) : *ws.SheetViews.Add();
    v.rightToLeft = c.rightToLeft;
    v.showGridLines = false;
    v.topLeftCell = c.first;
    v.defaultGridColor = c.grid < 0;
    v.colorId = c.grid < 0 ? 64 : c.grid;
    b.errors.SetSaveToList(true);
    const core::Bytes file = b.Write();
    EXPECT_TRUE(b.errors.Messages().empty());
    const auto records = Records(file, u"Book");
    const auto window = Find(records, 0x023E);
    ASSERT_EQ(window.size(), 1u);
    ASSERT_EQ(window[0]->Body.size(), 10u);
    EXPECT_EQ(core::load_le16(window[0]->Body.data() + 2), c.row);
    EXPECT_EQ(core::load_le16(window[0]->Body.data() + 4), c.col);
    // BIFF5 holds the grid colour as red, green and blue.
    EXPECT_EQ(core::load_le32(window[0]->Body.data() + 6), c.grid < 0 ? 0u : 0x0000FFu);
    Book back(true);
    ReadXLSStream(*back.doc, core::ByteSpan(file.data(), file.size()));
    ASSERT_GT(back.m.Worksheets->GetItem(0)->SheetViews.Count(), 0);
    const wb::TXc12SheetView& r = *back.m.Worksheets->GetItem(0)->SheetViews.GetItem(0);
    EXPECT_EQ(r.rightToLeft, c.rightToLeft);
    EXPECT_FALSE(r.showGridLines);
    EXPECT_EQ(r.topLeftCell.Row1, c.row);
    EXPECT_EQ(r.topLeftCell.Col1, c.col);
    EXPECT_EQ(r.defaultGridColor, c.grid < 0);
    EXPECT_EQ(r.colorId, c.grid < 0 ? 64 : c.grid);
  }
}

// The selected tabs of a BIFF5 save are the ones the views select, as in BIFF8: a second sheet
// selected alone does not come back grouped with the first (typing would fill both).
TEST(RecordFields, SelectedTabInBIFF5) {
  Book b;
  b.wb.Add();
  b.doc->SetVersion(5);
  for (int i = 0; i < 2; ++i) {
    wb::TXc12DataWorksheet& ws = *b.m.Worksheets->GetItem(i);
    wb::TXc12SheetView& v = ws.SheetViews.Count() > 0 ? *ws.SheetViews.GetItem(0) : *ws.SheetViews.Add();
    v.tabSelected = i == 1;
  }
  if (b.m.Workbook->BookViews.Count() == 0) b.m.Workbook->BookViews.Add();
  b.m.Workbook->BookViews.GetItems(0)->activeTab = 1;
  const core::Bytes file = b.Write();
  Book back(true);
  ReadXLSStream(*back.doc, core::ByteSpan(file.data(), file.size()));
  ASSERT_EQ(back.m.Worksheets->Count(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const wb::TXc12DataWorksheet& ws = *back.m.Worksheets->GetItem(i);
    ASSERT_GT(ws.SheetViews.Count(), 0);
    EXPECT_EQ(ws.SheetViews.GetItem(0)->tabSelected, i == 1);
  }
  ASSERT_GT(back.m.Workbook->BookViews.Count(), 0);
  EXPECT_EQ(back.m.Workbook->BookViews.GetItems(0)->activeTab, 1);
}

// SHEETEXT: a sheet's tab colour of each kind (from an .xlsx or set in the model) and the two sheet
// options the record holds come back as set. A palette colour needs only the short record; the others
// the long one, with the nearest palette colour in front for readers of the short one. A sheet with
// nothing to say (an automatic colour is a plain tab) has no record.
TEST(RecordFields, TabColourAndSheetOptions) {
  using Set = std::function<void(wb::TXc12SheetPr&)>;
  const struct {
    const char* what;
    Set set;
    int length;  // the record's length, 0 without one
    int icv;     // the palette colour in front
  } cases[] = {
      {"no tab colour", [](wb::TXc12SheetPr&) {}, 0, 0},
      {"palette red", [](wb::TXc12SheetPr& p) { wb::IndexToXc12Color(10, p.tabColor); }, 20, 10},
      {"an RGB colour from an .xlsx",
       [](wb::TXc12SheetPr& p) { wb::SetXc12ColorRGB(static_cast<std::int32_t>(0xFF00B050u), p.tabColor); }, 40, 21},
      {"an RGB colour set in the model", [](wb::TXc12SheetPr& p) { wb::SetXc12ColorRGB(0x0000FF, p.tabColor); }, 40,
       12},
      {"a theme colour with a tint",
       [](wb::TXc12SheetPr& p) {
         p.tabColor.ColorType = wb::xctTheme;
         p.tabColor.Index = 5;
         p.tabColor.Tint = -0.25;
       },
       40, -1},
      {"automatic, a plain tab", [](wb::TXc12SheetPr& p) { wb::SetXc12ColorAuto(0, p.tabColor); }, 0, 0},
      {"not published, conditional formats not calculated",
       [](wb::TXc12SheetPr& p) { p.published = p.enableFormatConditionsCalculation = false; }, 40, 0x7F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Book b;
    wb::TXc12SheetPr& pr = b.m.Worksheets->GetItem(0)->SheetPr;
    c.set(pr);
    RoundTrip t(b);
    const std::vector<Record> recs = SheetRecords(t.file, 0x0862);
    ASSERT_EQ(recs.size(), c.length ? 1u : 0u);
    if (c.length) {
      ASSERT_EQ(recs[0].Body.size(), static_cast<std::size_t>(c.length));
      EXPECT_EQ(core::load_le16(recs[0].Body.data()), 0x0862);
      EXPECT_EQ(core::load_le32(recs[0].Body.data() + 12), static_cast<std::uint32_t>(c.length));
      if (c.icv >= 0) {
        EXPECT_EQ(recs[0].Body[16] & 0x7F, c.icv);
      }
    }
    const wb::TXc12SheetPr& back = t.Sheet().SheetPr;
    EXPECT_EQ(back.tabColor.ColorType,
              pr.tabColor.ColorType == wb::xctAuto ? wb::xctUnassigned : pr.tabColor.ColorType);
    if (back.tabColor.ColorType != wb::xctUnassigned) {
      EXPECT_TRUE(wb::Xc12ColorEqual(back.tabColor, pr.tabColor));
      EXPECT_EQ(back.tabColor.Tint, pr.tabColor.Tint);
    }
    EXPECT_EQ(back.published, pr.published);
    EXPECT_EQ(back.enableFormatConditionsCalculation, pr.enableFormatConditionsCalculation);
  }
}

// SELECTION: the active cell and the selected area come back as set, on the grid's last row and
// column too; rows and columns past the grid (of an .xlsx sheet) are held at its last ones.
TEST(RecordFields, Selection) {
  const struct {
    const char* what;
    wb::TXLSCellArea set, back;  // the selected area; the active cell is its lower right corner
  } cases[] = {
      {"inside the grid", {4, 9, 2, 3}, {4, 9, 2, 3}},
      {"to the last row and column", {65530, 65535, 250, 255}, {65530, 65535, 250, 255}},
      {"past the grid", {65535, 70000, 255, 300}, {65535, 65535, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Book b;
    wb::TXc12DataWorksheet& ws = *b.m.Worksheets->GetItem(0);
    wb::TXc12SheetView& v = ws.SheetViews.Count() > 0 ? *ws.SheetViews.GetItem(0) : *ws.SheetViews.Add();
    v.Selections.Clear();
    wb::TXc12Selection& sel = *v.Selections.Add();
    sel.pane = 3;
    sel.activeCell = {c.set.Row2, c.set.Row2, c.set.Col2, c.set.Col2};
    sel.sqref.Clear();
    sel.sqref.AddArea(c.set);
    RoundTrip rt(b);
    ASSERT_GT(rt.Sheet().SheetViews.Count(), 0);
    const wb::TXc12Selections& read = rt.Sheet().SheetViews.GetItem(0)->Selections;
    ASSERT_EQ(read.Count(), 1);
    const wb::TXc12Selection& r = *read.GetItem(0);
    EXPECT_EQ(r.pane, 3);
    EXPECT_EQ(r.activeCell, (wb::TXLSCellArea{c.back.Row2, c.back.Row2, c.back.Col2, c.back.Col2}));
    ASSERT_EQ(r.sqref.Count(), 1);
    const wb::TCellArea& area = *r.sqref.GetItem(0);
    EXPECT_EQ((wb::TXLSCellArea{area.GetRow1(), area.GetRow2(), area.GetCol1(), area.GetCol2()}), c.back);
  }
}

// XF: each attribute of a cell format alone, then all, on a cell of its own beside a cell of the
// default format: alignment, rotation, indent, wrapping and shrinking, protection, each border line
// with a style and a palette colour of its own, the diagonals, the fill pattern and its two colours.
TEST(RecordFields, CellFormat) {
  struct Format {
    std::uint8_t h = wb::chaGeneral, v = wb::cvaBottom;
    int rotation = 0, indent = 0, order = 0;  // order: 0 by content, 1 left to right, 2 right to left
    wb::TXc12AlignmentOptions options = 0;
    int protection = 1;                    // locked
    int styles[5] = {0, 0, 0, 0, 0};       // left, top, right, bottom, diagonal
    int colors[5] = {64, 64, 64, 64, 64};  // the same, palette indexes
    wb::TXc12BorderOptions diagonals = 0;
    int pattern = 0, fore = 64, back = 65;
  };
  const auto all = [] {
    Format f;
    f.h = wb::chaDistributed;
    f.v = wb::cvaJustify;
    f.rotation = 45;
    f.indent = 3;
    f.order = 2;
    f.options = wb::foWrapText | wb::foShrinkToFit;
    f.protection = 2;
    const int styles[5] = {wb::cbsThin, wb::cbsMedium, wb::cbsDashed, wb::cbsDotted, wb::cbsDouble};
    const int colors[5] = {10, 12, 17, 20, 53};
    for (int i = 0; i < 5; ++i) f.styles[i] = styles[i], f.colors[i] = colors[i];
    f.diagonals = wb::ecboDiagonalDown | wb::ecboDiagonalUp;
    f.pattern = wb::efpLightGray;
    f.fore = 13;
    f.back = 14;
    return f;
  };
  const auto one = [](auto Set) {
    Format f;
    Set(f);
    return f;
  };
  const struct {
    const char* what;
    Format f;
  } cases[] = {
      {"left", one([](Format& f) { f.h = wb::chaLeft; })},
      {"centred", one([](Format& f) { f.h = wb::chaCenter; })},
      {"right", one([](Format& f) { f.h = wb::chaRight; })},
      {"filled", one([](Format& f) { f.h = wb::chaFill; })},
      {"justified", one([](Format& f) { f.h = wb::chaJustify; })},
      {"centred across", one([](Format& f) { f.h = wb::chaCenterContinuous; })},
      {"distributed", one([](Format& f) { f.h = wb::chaDistributed; })},
      {"top", one([](Format& f) { f.v = wb::cvaTop; })},
      {"middle", one([](Format& f) { f.v = wb::cvaCenter; })},
      {"vertically justified", one([](Format& f) { f.v = wb::cvaJustify; })},
      {"vertically distributed", one([](Format& f) { f.v = wb::cvaDistributed; })},
      {"turned up", one([](Format& f) { f.rotation = 90; })},
      {"turned down", one([](Format& f) { f.rotation = 135; })},
      {"stacked", one([](Format& f) { f.rotation = 255; })},
      {"indented", one([](Format& f) { f.indent = 5; })},
      {"left to right", one([](Format& f) { f.order = 1; })},
      {"right to left", one([](Format& f) { f.order = 2; })},
      {"wrapped", one([](Format& f) { f.options = wb::foWrapText; })},
      {"shrunk", one([](Format& f) { f.options = wb::foShrinkToFit; })},
      {"unlocked", one([](Format& f) { f.protection = 0; })},
      {"locked and hidden", one([](Format& f) { f.protection = 3; })},
      {"left line", one([](Format& f) { f.styles[0] = wb::cbsThin, f.colors[0] = 10; })},
      {"top line", one([](Format& f) { f.styles[1] = wb::cbsMedium, f.colors[1] = 12; })},
      {"right line", one([](Format& f) { f.styles[2] = wb::cbsDashed, f.colors[2] = 17; })},
      {"bottom line", one([](Format& f) { f.styles[3] = wb::cbsSlantedDashDot, f.colors[3] = 20; })},
      {"diagonal down", one([](Format& f) {
         f.diagonals = wb::ecboDiagonalDown;
         f.styles[4] = wb::cbsHair, f.colors[4] = 53;
       })},
      {"diagonal up", one([](Format& f) {
         f.diagonals = wb::ecboDiagonalUp;
         f.styles[4] = wb::cbsThick, f.colors[4] = 21;
       })},
      {"solid fill", one([](Format& f) { f.pattern = wb::efpSolid, f.fore = 13; })},
      {"patterned fill", one([](Format& f) { f.pattern = wb::efpDarkGray, f.fore = 13, f.back = 14; })},
      {"all", all()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Format& f = c.f;
    Book b;
    wb::TXc12DataStyleSheet& ss = *b.m.StyleSheet;
    auto xf = std::make_unique<wb::TXc12XF>(ss.XFs.get());
    ss.ResetXF(*xf);
    xf->Alignment.SetHorizAlignment(f.h);
    xf->Alignment.SetVertAlignment(f.v);
    xf->Alignment.SetRotation(f.rotation);
    xf->Alignment.SetIndent(f.indent);
    xf->Alignment.SetReadingOrder(static_cast<std::uint8_t>(f.order));
    xf->Alignment.SetOptions(f.options);
    xf->SetProtection(static_cast<wb::TXc12CellProtection>(f.protection));
    wb::TXc12Border* border = ss.Borders->Add();
    for (int i = 0; i < 5; ++i) {
      wb::TXc12BorderPr& line = border->Line(static_cast<wb::TXc12BorderLine>(i));
      line.Style = static_cast<wb::TXc12CellBorderStyle>(f.styles[i]);
      wb::IndexToXc12Color(f.colors[i], line.Color);
    }
    border->SetOptions(f.diagonals);
    xf->SetBorder(border);
    wb::TXc12Fill* fill = ss.Fills->Add();
    fill->SetPatternType(static_cast<wb::TXc12FillPattern>(f.pattern));
    wb::IndexToXc12Color(f.fore, fill->FgColor);
    wb::IndexToXc12Color(f.back, fill->BgColor);
    xf->SetFill(fill);
    wb::TXc12XF* raw = xf.get();
    const int index = ss.XFs->AddXF(std::move(xf));
    ss.XFEditor->UseXF(raw);
    b.Cells(0)->WriteFloat(1, 1, index, 2.5);
    b.Cells(0)->WriteFloat(2, 1, 0, 3.5);
    RoundTrip rt(b);

    wb::TXLSCellMMU& cells = *rt.Sheet().Cells;
    wb::TMMUCellRef ref;
    ASSERT_TRUE(cells.FindCell(1, 1, ref));
    const wb::TXc12XF* r = rt.back.m.StyleSheet->XFs->GetItem(wb::TXLSCellMMU::GetStyle(ref));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Alignment.GetHorizAlignment(), f.h);
    EXPECT_EQ(r->Alignment.GetVertAlignment(), f.v);
    EXPECT_EQ(r->Alignment.GetRotation(), f.rotation);
    EXPECT_EQ(r->Alignment.GetIndent(), f.indent);
    EXPECT_EQ(r->Alignment.GetReadingOrder(), f.order);
    EXPECT_EQ(r->Alignment.GetOptions(), f.options);
    EXPECT_EQ(r->GetProtection(), f.protection);
    ASSERT_NE(r->GetBorder(), nullptr);
    const char* lines[5] = {"left", "top", "right", "bottom", "diagonal"};
    for (int i = 0; i < 5; ++i) {
      const wb::TXc12BorderPr& line = r->GetBorder()->Line(static_cast<wb::TXc12BorderLine>(i));
      EXPECT_EQ(line.Style, f.styles[i]) << lines[i];
      if (f.styles[i] != wb::cbsNone) {
        EXPECT_EQ(line.Color.Index, f.colors[i]) << lines[i];
      }
    }
    EXPECT_EQ(r->GetBorder()->GetOptions(), f.diagonals);
    ASSERT_NE(r->GetFill(), nullptr);
    EXPECT_EQ(r->GetFill()->GetPatternType(), f.pattern);
    // A solid fill shows no background: the reader takes its colour for the default one.
    if (f.pattern != wb::efpNone) {
      EXPECT_EQ(r->GetFill()->FgColor.Index, f.fore);
    }
    if (f.pattern > wb::efpSolid) {
      EXPECT_EQ(r->GetFill()->BgColor.Index, f.back);
    }
    // The neighbour keeps the default format.
    ASSERT_TRUE(cells.FindCell(2, 1, ref));
    const wb::TXc12XF* plain = rt.back.m.StyleSheet->XFs->GetItem(wb::TXLSCellMMU::GetStyle(ref));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->Alignment.GetHorizAlignment(), wb::chaGeneral);
    EXPECT_EQ(plain->GetProtection(), 1);
  }
}

// Cell records of every kind in one row: numbers that pack into RK and one that does not, text,
// TRUE and FALSE, every error, a blank with a format of its own, and formulas with each kind of
// cached result; each reads back with its kind and value.
TEST(RecordFields, CellsOfEveryKind) {
  using K = wb::TCellValueKind;
  struct Cell {
    const char* what;
    std::function<void(Book&, int Col)> write;
    K kind;
    std::function<void(wb::TXLSCellMMU&, const wb::TMMUCellRef&)> check;
  };
  const auto number = [](double V) {
    return [V](wb::TXLSCellMMU&, const wb::TMMUCellRef& R) { EXPECT_EQ(wb::TXLSCellMMU::GetFloat(R), V); };
  };
  const auto boolean = [](bool V) {
    return [V](wb::TXLSCellMMU&, const wb::TMMUCellRef& R) { EXPECT_EQ(wb::TXLSCellMMU::GetBoolean(R), V); };
  };
  // The cached results of formulas.
  const auto cachedText = [](const char16_t* V) {
    return [V](wb::TXLSCellMMU&, const wb::TMMUCellRef& R) {
      std::u16string t = u"unset";
      wb::TXLSCellMMU::GetFormulaString(R, t);
      EXPECT_EQ(t, V);
    };
  };
  const auto cachedBoolean = [](bool V) {
    return [V](wb::TXLSCellMMU&, const wb::TMMUCellRef& R) { EXPECT_EQ(wb::TXLSCellMMU::GetFormulaBoolean(R), V); };
  };
  const auto cachedError = [](std::uint8_t V) {
    return [V](wb::TXLSCellMMU&, const wb::TMMUCellRef& R) { EXPECT_EQ(wb::TXLSCellMMU::GetFormulaError(R), V); };
  };
  const auto cachedNumber = [](double V) {
    return [V](wb::TXLSCellMMU&, const wb::TMMUCellRef& R) { EXPECT_EQ(wb::TXLSCellMMU::GetFormulaFloat(R), V); };
  };
  const auto error = [](std::uint8_t V) {
    return [V](wb::TXLSCellMMU&, const wb::TMMUCellRef& R) { EXPECT_EQ(wb::TXLSCellMMU::GetError(R), V); };
  };
  const auto text = [](const char16_t* V) {
    return [V](wb::TXLSCellMMU& C, const wb::TMMUCellRef& R) {
      std::u16string t;
      C.GetString(R, t);
      EXPECT_EQ(t, V);
    };
  };
  const std::vector<std::uint8_t> one = {0x1E, 0x01, 0x00};  // =1
  std::vector<Cell> cells = {
      {"an integer", [](Book& B, int C) { B.Cells(0)->WriteFloat(C, 0, 0, -123456); }, wb::cvkFloat, number(-123456)},
      {"hundredths", [](Book& B, int C) { B.Cells(0)->WriteFloat(C, 0, 0, 0.07); }, wb::cvkFloat, number(0.07)},
      {"a full double", [](Book& B, int C) { B.Cells(0)->WriteFloat(C, 0, 0, 1234567.891); }, wb::cvkFloat,
       number(1234567.891)},
      {"text", [](Book& B, int C) { B.Cells(0)->WriteString(C, 0, 0, u"ab\u00E9\u6587"); }, wb::cvkString,
       text(u"ab\u00E9\u6587")},
      {"TRUE", [](Book& B, int C) { B.Cells(0)->WriteBoolean(C, 0, 0, true); }, wb::cvkBoolean, boolean(true)},
      {"FALSE", [](Book& B, int C) { B.Cells(0)->WriteBoolean(C, 0, 0, false); }, wb::cvkBoolean, boolean(false)},
      {"a blank", [](Book& B, int C) { B.Cells(0)->WriteBlank(C, 0, 0, 0); }, wb::cvkBlank,
       [](wb::TXLSCellMMU&, const wb::TMMUCellRef&) {}},  // its kind is all it holds
      {"a formula of a number",
       [one](Book& B, int C) { B.Formula(0, C, 0, one, [](wb::TXLSFormulaHelper& F) { F.SetResultFloat(-2.5); }); },
       wb::cvkFloatFormula, cachedNumber(-2.5)},
      {"a formula of text",
       [one](Book& B, int C) { B.Formula(0, C, 0, one, [](wb::TXLSFormulaHelper& F) { F.SetResultString(u"kg"); }); },
       wb::cvkStringFormula, cachedText(u"kg")},
      {"a formula of empty text",
       [one](Book& B, int C) { B.Formula(0, C, 0, one, [](wb::TXLSFormulaHelper& F) { F.SetResultString(u""); }); },
       wb::cvkStringFormula, cachedText(u"")},
      {"a formula of TRUE",
       [one](Book& B, int C) { B.Formula(0, C, 0, one, [](wb::TXLSFormulaHelper& F) { F.SetResultBoolean(true); }); },
       wb::cvkBooleanFormula, cachedBoolean(true)},
      {"a formula of FALSE",
       [one](Book& B, int C) { B.Formula(0, C, 0, one, [](wb::TXLSFormulaHelper& F) { F.SetResultBoolean(false); }); },
       wb::cvkBooleanFormula, cachedBoolean(false)},
      {"a formula of #REF!",
       [one](Book& B, int C) {
         B.Formula(0, C, 0, one, [](wb::TXLSFormulaHelper& F) { F.SetResultError(wb::errRef); });
       },
       wb::cvkErrorFormula, cachedError(wb::errRef)},
  };
  for (const std::uint8_t e : {wb::errNull, wb::errDiv0, wb::errValue, wb::errRef, wb::errName, wb::errNum, wb::errNA})
    cells.push_back({"an error", [e](Book& B, int C) { B.Cells(0)->WriteError(C, 0, 0, e); }, wb::cvkError, error(e)});
  Book b;
  for (int i = 0; i < static_cast<int>(cells.size()); ++i) cells[static_cast<std::size_t>(i)].write(b, i);
  RoundTrip rt(b);
  wb::TXLSCellMMU& back = *rt.Sheet().Cells;
  for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
    const Cell& c = cells[static_cast<std::size_t>(i)];
    SCOPED_TRACE(::testing::Message() << c.what << " in column " << i);
    wb::TMMUCellRef ref;
    ASSERT_TRUE(back.FindCell(i, 0, ref));
    EXPECT_EQ(wb::TXLSCellMMU::CellType(ref), c.kind);
    c.check(back, ref);
  }
}

// FONT: each attribute of a font alone, then all, each font on a cell of its own.
TEST(RecordFields, Fonts) {
  struct Font {
    const char* what;
    double size = 10;
    wb::TXc12FontStyles style = 0;
    wb::TXc12Underline underline = wb::xulNone;
    wb::TXc12SubSuperscript script = wb::xssNone;
    int color = 8;  // palette index
    int family = 0, charset = 0;
    const char16_t* name = u"Arial";
  };
  const auto bit = [](wb::TXc12FontStyle S) { return wb::FontStyleBit(S); };
  const Font fonts[] = {
      {"plain"},
      {"large", 23.5},
      {"bold", 10, bit(wb::xfsBold)},
      {"italic", 10, bit(wb::xfsItalic)},
      {"struck out", 10, bit(wb::xfsStrikeOut)},
      {"outlined", 10, bit(wb::xfsOutline)},
      {"shadowed", 10, bit(wb::xfsShadow)},
      {"condensed", 10, bit(wb::xfsCondense)},
      {"extended", 10, bit(wb::xfsExtend)},
      {"underlined", 10, 0, wb::xulSingle},
      {"underlined twice", 10, 0, wb::xulDouble},
      {"accounting underline", 10, 0, wb::xulSingleAccount},
      {"accounting underline twice", 10, 0, wb::xulDoubleAccount},
      {"superscript", 10, 0, wb::xulNone, wb::xssSuperscript},
      {"subscript", 10, 0, wb::xulNone, wb::xssSubscript},
      {"red", 10, 0, wb::xulNone, wb::xssNone, 10},
      {"of a family", 10, 0, wb::xulNone, wb::xssNone, 8, 2},
      {"of a character set", 10, 0, wb::xulNone, wb::xssNone, 8, 0, 134},
      {"named", 10, 0, wb::xulNone, wb::xssNone, 8, 0, 0, u"\u5B8B\u4F53"},
      {"all", 15,
       bit(wb::xfsBold) | bit(wb::xfsItalic) | bit(wb::xfsStrikeOut) | bit(wb::xfsOutline) | bit(wb::xfsShadow) |
           bit(wb::xfsCondense) | bit(wb::xfsExtend),
       wb::xulDoubleAccount, wb::xssSubscript, 12, 3, 128, u"Gothic"},
  };
  Book b;
  wb::TXc12DataStyleSheet& ss = *b.m.StyleSheet;
  int col = 0;
  for (const Font& f : fonts) {
    wb::TXc12Font* font = ss.Fonts->Add();
    font->SetName(f.name);
    font->SetSize(f.size);
    font->SetStyle(f.style);
    font->SetUnderline(f.underline);
    font->SetSubSuperscript(f.script);
    wb::TXc12Color color;
    wb::IndexToXc12Color(f.color, color);
    font->SetColor(color);
    font->SetFamily(f.family);
    font->SetCharset(f.charset);
    auto xf = std::make_unique<wb::TXc12XF>(ss.XFs.get());
    ss.ResetXF(*xf);
    xf->SetFont(font);
    wb::TXc12XF* raw = xf.get();
    const int index = ss.XFs->AddXF(std::move(xf));
    ss.XFEditor->UseXF(raw);
    b.Cells(0)->WriteFloat(col++, 0, index, 1);
  }
  RoundTrip rt(b);
  wb::TXLSCellMMU& back = *rt.Sheet().Cells;
  col = 0;
  for (const Font& f : fonts) {
    SCOPED_TRACE(f.what);
    wb::TMMUCellRef ref;
    ASSERT_TRUE(back.FindCell(col++, 0, ref));
    const wb::TXc12XF* xf = rt.back.m.StyleSheet->XFs->GetItem(wb::TXLSCellMMU::GetStyle(ref));
    ASSERT_TRUE(xf && xf->GetFont());
    const wb::TXc12Font& r = *xf->GetFont();
    EXPECT_EQ(r.GetName(), f.name);
    EXPECT_EQ(r.GetSize(), f.size);
    EXPECT_EQ(r.GetStyle(), f.style);
    EXPECT_EQ(r.GetUnderline(), f.underline);
    EXPECT_EQ(r.GetSubSuperscript(), f.script);
    EXPECT_EQ(r.GetColor().Index, f.color);
    EXPECT_EQ(r.GetFamily(), f.family);
    EXPECT_EQ(r.GetCharset(), f.charset);
  }
}

// NAME: each flag and text of a defined name alone, then all, each name of its own beside a plain
// one; then every built-in name, local to the second sheet. The option word, the shortcut key and the
// scope are checked in the record, and every field after a read.
TEST(RecordFields, DefinedNames) {
  using N = wb::TXc12DefinedName;
  using Set = std::function<void(N&)>;
  const struct {
    const char* what;
    Set set;
    std::uint16_t options;  // the option word written
    std::uint8_t key;       // the shortcut key byte
    std::uint16_t scope;    // 0 for the workbook, else the sheet's tab + 1
  } cases[] = {
      {"plain", [](N&) {}, 0x0000, 0, 0},
      {"hidden", [](N& n) { n.Hidden = true; }, 0x0001, 0, 0},
      {"function", [](N& n) { n.Function = true; }, 0x0002, 0, 0},
      {"a procedure", [](N& n) { n.VbProcedure = true; }, 0x0004, 0, 0},
      {"a macro", [](N& n) { n.Xlm = true; }, 0x0008, 0, 0},
      {"of function group 14", [](N& n) { n.FunctionGroupId = 14; }, 0x0380, 0, 0},
      {"published", [](N& n) { n.PublishToServer = true; }, 0x1000, 0, 0},
      {"a workbook parameter", [](N& n) { n.WorkbookParameter = true; }, 0x2000, 0, 0},
      {"with a shortcut key", [](N& n) { n.ShortcutKey = u"K"; }, 0x0000, 'K', 0},
      {"local to the second sheet", [](N& n) { n.LocalSheetId = 1; }, 0x0000, 0, 2},
      {"with a menu text", [](N& n) { n.CustomMenu = u"menu"; }, 0x0000, 0, 0},
      {"with a description", [](N& n) { n.Description = u"what it is"; }, 0x0000, 0, 0},
      {"with a help topic", [](N& n) { n.Help = u"topic 7"; }, 0x0000, 0, 0},
      {"with a status bar text", [](N& n) { n.StatusBar = u"bar"; }, 0x0000, 0, 0},
      {"all",
       [](N& n) {
         n.Hidden = n.Function = n.VbProcedure = n.Xlm = n.PublishToServer = n.WorkbookParameter = true;
         n.FunctionGroupId = 63;
         n.ShortcutKey = u"q";
         n.LocalSheetId = 1;
         n.CustomMenu = u"m";
         n.Description = u"d\u00E9";
         n.Help = u"hh";
         n.StatusBar = u"sss";
       },
       0x3FCF, 'q', 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Book b;
    b.wb.Add();
    N& n = *b.m.Workbook->DefinedNames->Add(u"Rates", -1);
    n.RefKind = wb::nrkArea;
    n.RefSheet = 0;
    n.RefArea = wb::CellAreaFromBox(1, 2, 3, 4);
    c.set(n);
    N& plain = *b.m.Workbook->DefinedNames->Add(u"Other", -1);
    plain.RefKind = wb::nrkCell;
    plain.RefSheet = 1;
    plain.RefArea = wb::CellAreaFromCell(5, 6);
    RoundTrip rt(b);
    const auto recs = Records(rt.file);
    const auto names = Find(recs, 0x0018);
    ASSERT_EQ(names.size(), 2u);
    const std::uint8_t* p = names[0]->Body.data();
    EXPECT_EQ(core::load_le16(p), c.options);
    EXPECT_EQ(p[2], c.key);
    EXPECT_EQ(core::load_le16(p + 8), c.scope);
    EXPECT_EQ(p[10], n.CustomMenu.size());
    EXPECT_EQ(p[11], n.Description.size());
    EXPECT_EQ(p[12], n.Help.size());
    EXPECT_EQ(p[13], n.StatusBar.size());
    EXPECT_EQ(core::load_le16(names[1]->Body.data()), 0);

    const wb::TXc12DefinedNames& read = *rt.back.m.Workbook->DefinedNames;
    ASSERT_EQ(read.Count(), 2);
    const N& r = *read.GetItems(0);
    EXPECT_EQ(r.Name, u"Rates");
    EXPECT_EQ(r.Hidden, n.Hidden);
    EXPECT_EQ(r.Function, n.Function);
    EXPECT_EQ(r.VbProcedure, n.VbProcedure);
    EXPECT_EQ(r.Xlm, n.Xlm);
    EXPECT_EQ(r.FunctionGroupId, n.FunctionGroupId);
    EXPECT_EQ(r.PublishToServer, n.PublishToServer);
    EXPECT_EQ(r.WorkbookParameter, n.WorkbookParameter);
    EXPECT_EQ(r.ShortcutKey, n.ShortcutKey);
    EXPECT_EQ(r.LocalSheetId, n.LocalSheetId);
    EXPECT_EQ(r.CustomMenu, n.CustomMenu);
    EXPECT_EQ(r.Description, n.Description);
    EXPECT_EQ(r.Help, n.Help);
    EXPECT_EQ(r.StatusBar, n.StatusBar);
    const N& o = *read.GetItems(1);
    EXPECT_EQ(o.Name, u"Other");
    EXPECT_FALSE(o.Hidden || o.Function || o.VbProcedure || o.Xlm || o.PublishToServer || o.WorkbookParameter);
    EXPECT_EQ(o.FunctionGroupId, 0);
    EXPECT_EQ(o.LocalSheetId, -1);
    EXPECT_TRUE(o.ShortcutKey.empty());
  }

  // Every built-in name by its code, local to the second sheet, each with an area of its own.
  const std::uint8_t codes[] = {0x00, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0C, 0x0D};
  Book b;
  b.wb.Add();
  for (std::uint8_t id = wb::bnConsolidateArea; id < wb::bnNone; ++id) {
    N& n = *b.m.Workbook->DefinedNames->AddBuiltIn(id, 1);
    n.RefKind = wb::nrkArea;
    n.RefSheet = 1;
    n.RefArea = wb::CellAreaFromBox(id, id + 1, id + 2, id + 3);
  }
  RoundTrip rt(b);
  const auto recs = Records(rt.file);
  const auto names = Find(recs, 0x0018);
  ASSERT_EQ(names.size(), std::size(codes));
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(i);
    const std::uint8_t* p = names[i]->Body.data();
    EXPECT_EQ(core::load_le16(p) & 0x0020, 0x0020);
    EXPECT_EQ(core::load_le16(p + 8), 2);
    EXPECT_EQ(p[15], codes[i]);
  }
  const wb::TXc12DefinedNames& read = *rt.back.m.Workbook->DefinedNames;
  ASSERT_EQ(read.Count(), static_cast<int>(std::size(codes)));
  for (int i = 0; i < read.Count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read.GetItems(i)->BuiltIn, i);
    EXPECT_EQ(read.GetItems(i)->LocalSheetId, 1);
    // The definition: its area's rows and columns as written.
    const std::vector<std::uint8_t>& def = read.GetItems(i)->Compiled;
    ASSERT_EQ(def.size(), 12u);
    EXPECT_EQ(def[1], 0x3B);
    const std::uint16_t area[4] = {core::load_le16(&def[4]), core::load_le16(&def[6]), core::load_le16(&def[8]),
                                   core::load_le16(&def[10])};
    EXPECT_EQ(area[0], i + 1);
    EXPECT_EQ(area[1], i + 3);
    EXPECT_EQ(area[2], i);
    EXPECT_EQ(area[3], i + 2);
  }
}

// HLINK and HLINKTOOLTIP: a link of each kind (a URL, a file up some folders and from a drive, a
// network path, a place in the workbook), each with and without a description, a location in the
// target, a tip and a range of cells, then all at once; the flags are checked in the record and
// every field after a read. A description holding "#" keeps the location its own.
TEST(RecordFields, Hyperlinks) {
  const struct {
    const char* what;
    std::uint8_t kind;
    const char16_t* address;
    const char16_t* display;
    const char16_t* location;
    const char16_t* tip;
    wb::TXLSCellArea ref;  // rows, then columns
    std::uint32_t flags;   // the record's flags
  } cases[] = {
      {"a URL", wb::xhltURL, u"http://example.com/a", u"", u"", u"", {1, 1, 2, 2}, 0x03},
      {"a described URL", wb::xhltURL, u"http://example.com/b", u"the site", u"", u"", {1, 1, 2, 2}, 0x17},
      {"a URL with a location", wb::xhltURL, u"http://example.com/c", u"", u"part3", u"", {1, 1, 2, 2}, 0x0B},
      {"a description with a hash",
       wb::xhltURL,
       u"http://example.com/d",
       u"Room #2",
       u"Sheet1!B3",
       u"",
       {1, 1, 2, 2},
       0x1F},
      {"a file two folders up", wb::xhltFile, u"..\\..\\data\\x.txt", u"", u"", u"", {3, 3, 0, 0}, 0x01},
      {"a file on a drive", wb::xhltFile, u"C:\\logs\\run.txt", u"", u"", u"", {3, 3, 0, 0}, 0x03},
      {"a network path", wb::xhltUNC, u"\\\\server\\share\\f.xls", u"", u"", u"", {4, 4, 1, 1}, 0x103},
      {"a place in the workbook", wb::xhltWorkbook, u"Sheet1!C7", u"", u"Sheet1!C7", u"", {5, 5, 5, 5}, 0x08},
      {"a tip", wb::xhltURL, u"http://example.com/e", u"", u"", u"hover", {1, 1, 2, 2}, 0x03},
      {"a range", wb::xhltURL, u"http://example.com/f", u"", u"", u"", {2, 6, 1, 3}, 0x03},
      {"all", wb::xhltURL, u"http://example.com/g", u"Room #9", u"Sheet1!A1:B2", u"a tip", {7, 9, 4, 8}, 0x1F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Book b;
    wb::TXc12Hyperlinks& links = *b.m.Worksheets->GetItem(0)->Hyperlinks;
    wb::TXc12Hyperlink& h = *links.Add();
    h.Kind = c.kind;
    h.Address = c.address;
    h.Display = c.display;
    h.Location = c.kind == wb::xhltWorkbook ? u"" : c.location;
    h.Tooltip = c.tip;
    h.Ref = c.ref;
    wb::TXc12Hyperlink& next = *links.Add();  // a neighbour with nothing but its address
    next.Kind = wb::xhltURL;
    next.Address = u"http://example.com/n";
    next.Ref = wb::TXLSCellArea{20, 20, 0, 0};
    RoundTrip rt(b);
    const auto recs = SheetRecords(rt.file, 0x01B8);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(core::load_le32(recs[0].Body.data() + 28), c.flags);
    EXPECT_EQ(SheetRecords(rt.file, 0x0800).size(), *c.tip ? 1u : 0u);

    const wb::TXc12Hyperlinks& read = *rt.Sheet().Hyperlinks;
    ASSERT_EQ(read.Count(), 2);
    const wb::TXc12Hyperlink& r = *read.GetItem(0);
    EXPECT_EQ(r.Kind, c.kind);
    EXPECT_EQ(r.Address, c.address);
    EXPECT_EQ(r.Display, c.display);
    EXPECT_EQ(r.Location, c.location);
    EXPECT_EQ(r.Tooltip, c.tip);
    EXPECT_EQ(r.Ref.Row1, c.ref.Row1);
    EXPECT_EQ(r.Ref.Row2, c.ref.Row2);
    EXPECT_EQ(r.Ref.Col1, c.ref.Col1);
    EXPECT_EQ(r.Ref.Col2, c.ref.Col2);
    const wb::TXc12Hyperlink& n = *read.GetItem(1);
    EXPECT_EQ(n.Address, u"http://example.com/n");
    EXPECT_TRUE(n.Display.empty() && n.Location.empty() && n.Tooltip.empty());
    EXPECT_EQ(n.Ref.Row1, 20);
  }
}

// A file link as the model keeps it (behind "file:///", blanks and other characters escaped) goes
// into the record as the path the user gave: unescaped, a path from a drive or a network share
// marked absolute, the share in the network path's own field; read back as that path.
TEST(RecordFields, FileLinksAsTheModelKeepsThem) {
  const struct {
    std::uint8_t kind;
    const char16_t* address;  // as the model keeps it
    std::uint32_t flags;
    std::uint8_t readKind;
    const char16_t* path;  // as written and read back
  } cases[] = {
      {wb::xhltFile, u"file:///C:\\data\\other.xls", 0x03, wb::xhltFile, u"C:\\data\\other.xls"},
      {wb::xhltFile, u"file:///c:/data/my%20file.xls", 0x03, wb::xhltFile, u"c:\\data\\my file.xls"},
      {wb::xhltUNC, u"file:///\\\\srv\\share\\b.xls", 0x103, wb::xhltUNC, u"\\\\srv\\share\\b.xls"},
      {wb::xhltFile, u"file:///\\\\srv\\s%20t\\c.xls", 0x103, wb::xhltUNC, u"\\\\srv\\s t\\c.xls"},
      {wb::xhltFile, u"my%20docs\\q1%20report.xls", 0x01, wb::xhltFile, u"my docs\\q1 report.xls"},
      {wb::xhltFile, u"..\\up%20one.xls", 0x01, wb::xhltFile, u"..\\up one.xls"},
      {wb::xhltFile, u"report%20100%25%zz.xls", 0x01, wb::xhltFile, u"report 100%%zz.xls"},
      {wb::xhltFile, u"%C3%A9t%C3%A9.xls", 0x01, wb::xhltFile, u"\u00e9t\u00e9.xls"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(core::utf16_to_utf8(c.address));
    Book b;
    wb::TXc12Hyperlink& h = *b.m.Worksheets->GetItem(0)->Hyperlinks->Add();
    h.Kind = c.kind;
    h.Address = c.address;
    h.Ref = wb::TXLSCellArea{1, 1, 1, 1};
    RoundTrip rt(b);
    const auto recs = SheetRecords(rt.file, 0x01B8);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(core::load_le32(recs[0].Body.data() + 28), c.flags);
    const wb::TXc12Hyperlinks& read = *rt.Sheet().Hyperlinks;
    ASSERT_EQ(read.Count(), 1);
    EXPECT_EQ(read.GetItem(0)->Kind, c.readKind);
    EXPECT_EQ(read.GetItem(0)->Address, c.path);
  }
}

// DIMENSIONS: the first row and column with a cell and one past the last, in the record of each
// version (BIFF8's rows in 32 bits, BIFF5's in 16); an empty sheet has none.
TEST(RecordFields, Dimensions) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> cells;  // col, row
    std::uint32_t r1, r2;
    std::uint16_t c1, c2;
  };
  const Case cases[] = {
      {"empty", {}, 0, 0, 0, 0},
      {"B2:D5", {{1, 1}, {3, 4}}, 1, 5, 1, 4},
      {"C7 alone", {{2, 6}}, 6, 7, 2, 3},
      {"IV9 alone, the last column", {{255, 8}}, 8, 9, 255, 256},
  };
  for (const int version : {5, 8}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (version == 5 ? " in BIFF5" : " in BIFF8"));
      Book b;
      if (version == 5) b.doc->SetVersion(5);
      for (const auto& [col, row] : c.cells) b.Cells(0)->WriteFloat(col, row, 0, col + row);
      const auto recs = Records(b.Write(), version == 5 ? u"Book" : u"Workbook");
      const auto dim = Find(recs, 0x0200);
      ASSERT_EQ(dim.size(), 1u);
      const std::uint8_t* p = dim[0]->Body.data();
      if (version == 5) {
        ASSERT_EQ(dim[0]->Body.size(), 10u);
        EXPECT_EQ(core::load_le16(p), c.r1);
        EXPECT_EQ(core::load_le16(p + 2), c.r2);
        EXPECT_EQ(core::load_le16(p + 4), c.c1);
        EXPECT_EQ(core::load_le16(p + 6), c.c2);
      } else {
        ASSERT_EQ(dim[0]->Body.size(), 14u);
        EXPECT_EQ(core::load_le32(p), c.r1);
        EXPECT_EQ(core::load_le32(p + 4), c.r2);
        EXPECT_EQ(core::load_le16(p + 8), c.c1);
        EXPECT_EQ(core::load_le16(p + 10), c.c2);
      }
    }
  }
}

// HEADER and FOOTER: the header's text in the one, the footer's in the other, and an empty record
// for a text not set; in BIFF5 and BIFF8.
TEST(RecordFields, HeaderAndFooter) {
  const struct {
    const char* what;
    const char16_t* header;
    const char16_t* footer;
  } cases[] = {
      {"both", u"&LLeft&CTop", u"&RPage &P"},
      {"a header alone", u"&CTop", u""},
      {"a footer alone", u"", u"&RPage &P"},
  };
  for (const int version : {5, 8}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (version == 5 ? " in BIFF5" : " in BIFF8"));
      Book b;
      if (version == 5) b.doc->SetVersion(5);
      b.Cells(0)->WriteFloat(0, 0, 0, 1);
      wb::TXc12HeaderFooter& hf = b.m.Worksheets->GetItem(0)->HeaderFooter;
      hf.oddHeader = c.header;
      hf.oddFooter = c.footer;
      const core::Bytes file = b.Write();
      const auto recs = Records(file, version == 5 ? u"Book" : u"Workbook");
      const auto headers = Find(recs, 0x0014), footers = Find(recs, 0x0015);
      ASSERT_EQ(headers.size(), 1u);
      ASSERT_EQ(footers.size(), 1u);
      EXPECT_EQ(headers[0]->Body.empty(), *c.header == 0);
      EXPECT_EQ(footers[0]->Body.empty(), *c.footer == 0);
      Book back(true);
      ReadXLSStream(*back.doc, core::ByteSpan(file.data(), file.size()));
      const wb::TXc12HeaderFooter& r = back.m.Worksheets->GetItem(0)->HeaderFooter;
      EXPECT_EQ(r.firstHeader, c.header);
      EXPECT_EQ(r.firstFooter, c.footer);
    }
  }
}

// HORIZONTALPAGEBREAKS and VERTICALPAGEBREAKS: the rows' breaks in the one, the columns' in the
// other, each break with numbers of its own; a BIFF5 break holds only its row or column.
TEST(RecordFields, PageBreaks) {
  for (const int version : {5, 8}) {
    SCOPED_TRACE(version == 5 ? "BIFF5" : "BIFF8");
    Book b;
    if (version == 5) b.doc->SetVersion(5);
    b.Cells(0)->WriteFloat(0, 0, 0, 1);
    wb::TXc12DataWorksheet& ws = *b.m.Worksheets->GetItem(0);
    const auto add = [](wb::TXc12PageBreaks& Breaks, int Id, int Min, int Max) {
      wb::TXc12Break* br = Breaks.Add();
      br->id = Id;
      br->min = Min;
      br->max = Max;
    };
    add(ws.RowBreaks, 5, 1, 200);
    add(ws.RowBreaks, 20, 3, 100);
    add(ws.ColBreaks, 4, 2, 60000);
    const core::Bytes file = b.Write();
    const auto recs = Records(file, version == 5 ? u"Book" : u"Workbook");
    const auto rows = Find(recs, 0x001B), cols = Find(recs, 0x001A);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(cols.size(), 1u);
    if (version == 5) {
      EXPECT_EQ(rows[0]->Body, (core::Bytes{2, 0, 5, 0, 20, 0}));
      EXPECT_EQ(cols[0]->Body, (core::Bytes{1, 0, 4, 0}));
    } else {
      EXPECT_EQ(rows[0]->Body, (core::Bytes{2, 0, 5, 0, 1, 0, 200, 0, 20, 0, 3, 0, 100, 0}));
      EXPECT_EQ(cols[0]->Body, (core::Bytes{1, 0, 4, 0, 2, 0, 0x60, 0xEA}));
    }
    Book back(true);
    ReadXLSStream(*back.doc, core::ByteSpan(file.data(), file.size()));
    const wb::TXc12DataWorksheet& r = *back.m.Worksheets->GetItem(0);
    const auto breaks = [](const wb::TXc12PageBreaks& Breaks) {
      std::vector<std::vector<int>> out;
      for (int i = 0; i < Breaks.Count(); ++i)
        out.push_back({Breaks.GetItem(i)->id, Breaks.GetItem(i)->min, Breaks.GetItem(i)->max});
      return out;
    };
    if (version == 5) {
      EXPECT_EQ(breaks(r.RowBreaks), (std::vector<std::vector<int>>{{5, 0, 0xFFFF}, {20, 0, 0xFFFF}}));
      EXPECT_EQ(breaks(r.ColBreaks), (std::vector<std::vector<int>>{{4, 0, 0xFFFF}}));
    } else {
      EXPECT_EQ(breaks(r.RowBreaks), (std::vector<std::vector<int>>{{5, 1, 200}, {20, 3, 100}}));
      EXPECT_EQ(breaks(r.ColBreaks), (std::vector<std::vector<int>>{{4, 2, 60000}}));
    }
  }
}

// WINDOW1's option bits: each setting of the book's view changed alone from the default, then all of
// them; the option word written and the view read back tell each from its neighbours (the read takes
// date grouping on whatever the word holds).
TEST(RecordFields, BookViewOptions) {
  using View = wb::TXc12BookView;
  const struct {
    const char* what;
    void (*set)(View&);
    std::uint16_t options;
  } cases[] = {
      {"the defaults", [](View&) {}, 0x0078},
      {"hidden", [](View& V) { V.visibility = wb::ST_Visibility_::hidden; }, 0x0079},
      {"minimized", [](View& V) { V.minimized = true; }, 0x007A},
      {"no horizontal scroll bar", [](View& V) { V.showHorizontalScroll = false; }, 0x0070},
      {"no vertical scroll bar", [](View& V) { V.showVerticalScroll = false; }, 0x0068},
      {"no sheet tabs", [](View& V) { V.showSheetTabs = false; }, 0x0058},
      {"no date grouping", [](View& V) { V.autoFilterDateGrouping = false; }, 0x0038},
      {"all changed",
       [](View& V) {
         V.minimized = true;
         V.showHorizontalScroll = V.showVerticalScroll = V.showSheetTabs = V.autoFilterDateGrouping = false;
       },
       0x0002},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Book b;
    b.Cells(0)->WriteFloat(0, 0, 0, 1);
    wb::TXc12BookViews& views = b.m.Workbook->BookViews;
    if (views.Count() == 0) views.Add();
    View& view = *views.GetItem(0);
    c.set(view);
    const core::Bytes file = b.Write();
    const auto recs = Records(file, u"Workbook");
    const auto window = Find(recs, 0x003D);
    ASSERT_EQ(window.size(), 1u);
    EXPECT_EQ(core::load_le16(window[0]->Body.data() + 8), c.options);
    Book back(true);
    ReadXLSStream(*back.doc, core::ByteSpan(file.data(), file.size()));
    ASSERT_GT(back.m.Workbook->BookViews.Count(), 0);
    const View& read = *back.m.Workbook->BookViews.GetItem(0);
    EXPECT_EQ(read.minimized, view.minimized);
    EXPECT_EQ(read.showHorizontalScroll, view.showHorizontalScroll);
    EXPECT_EQ(read.showVerticalScroll, view.showVerticalScroll);
    EXPECT_EQ(read.showSheetTabs, view.showSheetTabs);
  }
}

// A workbook without a book view is written with the default window: its place, size and options,
// the first sheet active and shown first, one sheet selected, the tab bar at 600.
TEST(RecordFields, AWorkbookWithoutABookViewHasTheDefaultWindow) {
  Book b;
  b.Cells(0)->WriteFloat(0, 0, 0, 1);
  b.m.Workbook->BookViews.ClearViews(false);
  ASSERT_EQ(b.m.Workbook->BookViews.Count(), 0);
  const auto recs = Records(b.Write(), u"Workbook");
  const auto window = Find(recs, 0x003D);
  ASSERT_EQ(window.size(), 1u);
  core::Bytes want;
  for (const int v : {100, 100, 10000, 7000, 0x0038, 0, 0, 1, 600}) {
    want.push_back(static_cast<std::uint8_t>(v));
    want.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  EXPECT_EQ(window[0]->Body, want);
}

// BOUNDSHEET's state and type bytes: a visible, a hidden and a very hidden worksheet are each written
// as a worksheet with its own state, and read back in that state.
TEST(RecordFields, SheetStates) {
  Book b;
  b.wb.Add();
  b.wb.Add();
  const std::uint8_t states[] = {wb::ST_SheetState_::visible, wb::ST_SheetState_::hidden,
                                 wb::ST_SheetState_::veryHidden};
  for (int i = 0; i < 3; ++i) {
    b.Cells(i)->WriteFloat(0, 0, 0, i + 1);
    b.m.Worksheets->GetItem(i)->State = states[i];
  }
  const core::Bytes file = b.Write();
  const auto recs = Records(file, u"Workbook");
  const auto sheets = Find(recs, 0x0085);
  ASSERT_EQ(sheets.size(), 3u);
  Book back(true);
  ReadXLSStream(*back.doc, core::ByteSpan(file.data(), file.size()));
  ASSERT_EQ(back.m.Worksheets->Count(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sheets[static_cast<std::size_t>(i)]->Body[4], states[i]);
    EXPECT_EQ(sheets[static_cast<std::size_t>(i)]->Body[5], 0x00);  // a worksheet
    EXPECT_EQ(back.m.Worksheets->GetItem(i)->State, states[i]);
  }
}

}  // namespace
}  // namespace biff::testing
