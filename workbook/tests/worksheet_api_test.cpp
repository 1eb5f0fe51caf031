/*
 * Drives the worksheet API (workbook, sheets, ranges, columns, rows, notes, page breaks) and
 * checks what reaches the data underneath. Tests write through the API objects and read back
 * either through them or straight from the cell store, the column records, the defined names and
 * the formats' use counts. Much of it is about keeping these in step while sheets, rows and
 * columns are inserted, moved or deleted. The Book fixture ties the manager, a recording formula
 * handler and the workbook together and adds a first sheet. Column and row arguments are zero
 * based with the column first, so (1, 2) is B3.
 */
#include "workbook/worksheet_api.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

#include "core/unicode.h"
#include "workbook/cell_format_editor.h"
#include "workbook/testing/cell_printers.h"

namespace workbook {
namespace {

// Formula "compiler" for the tests: the text's bytes become the tokens; reference adjustments
// are recorded.
struct FakeFormulas : IXLSFormulaHandler {
  // Index and Delta of each AdjustSheetRefs call, in call order; a deletion arrives as a negative
  // Delta.
  std::vector<std::pair<int, int>> sheetAdjusts;
  // Length of the byte code passed to each AdjustCellRefs call, so its size counts the formulas
  // adjusted.
  std::vector<int> cellAdjusts;
  // Returns the number of token bytes, so "A1+1" gives 4. The two refusals differ on purpose:
  // "bad" returns 0 with no reason, "NOSUCH()" throws and so supplies one.
  int EncodeCellFormula(const std::u16string& Text, std::vector<std::uint8_t>& Tokens, int, int, int, bool) override {
    if (Text == u"bad") return 0;
    if (Text == u"NOSUCH()") throw Exception("Unknown function NOSUCH");
    for (char16_t c : Text) Tokens.push_back(static_cast<std::uint8_t>(c));
    return static_cast<int>(Tokens.size());
  }
  int EncodeFormula(const std::u16string& Text, std::vector<std::uint8_t>& Tokens, int SheetIndex) override {
    return EncodeCellFormula(Text, Tokens, SheetIndex, 0, 0, true);
  }
  void SetTables(TXc12Tables*) override {}
  void AdjustSheetRefs(std::uint8_t* Ptgs, int Len, int Index, int Delta) override {
    sheetAdjusts.emplace_back(Index, Delta);
    // A fatal failure leaves the function, so the write below does not touch an empty buffer.
    ASSERT_GT(Len, 0);
    // Marks the code in place, which lets a test see that the stored bytes themselves were
    // adjusted and not a copy.
    Ptgs[0] = 'Z';
  }
  void AdjustCellRefs(std::uint8_t*, int Len, int, int, const TXc12SheetShift&) override { cellAdjusts.push_back(Len); }
  void MoveSheetRefs(std::uint8_t*, int, int From, int To) override { moves.emplace_back(From, To); }
  // Old and new sheet position of each MoveSheetRefs call.
  std::vector<std::pair<int, int>> moves;
  void Calculate() override {}
};

// Members are destroyed in reverse order of declaration: the workbook goes before the handler and
// the manager it uses, and the manager before the factory and error list it was given. Keep that
// order when adding members.
struct Book : ::testing::Test {
  TXLSErrorManager errors;
  TXc12DataClassFactory factory;
  TXc12Manager m{&factory, &errors};
  FakeFormulas formulas;
  TXLSWorkbook wb;
  // The manager's parts are created before the workbook is initialised on it. Each test then
  // starts with one sheet, at index 0.
  Book() {
    m.CreateParts();
    wb.InitWorkbook(&m, &formulas);
    wb.Add();
  }
  std::u16string Text(TXLSWorksheet* s, int c, int r) {
    std::u16string t;
    s->GetCells()->GetAsText(c, r, t);
    return t;
  }
  // Reads the number from the cell store itself, bypassing the API's cell object; a cell that is
  // not there is reported as a failure.
  double Float(TXLSWorksheet* s, int c, int r) {
    TMMUCellRef ref;
    EXPECT_TRUE(s->GetCells()->FindCell(c, r, ref));
    return TXLSCellMMU::GetFloat(ref);
  }
};

// After Sheet2 is renamed to Sheet3, the third sheet becomes Sheet4: the number that would come
// next is taken, and the freed "Sheet2" is not picked up. Names compare without regard to case,
// both when searching and when refusing a duplicate.
TEST_F(Book, SheetNamesAreUnique) {
  EXPECT_EQ(wb.GetItem(0)->GetName(), u"Sheet1");
  EXPECT_EQ(wb.Add()->GetName(), u"Sheet2");
  wb.GetItem(1)->SetName(u"Sheet3");
  EXPECT_EQ(wb.Add()->GetName(), u"Sheet4");
  EXPECT_EQ(wb.FindSheet(u"sheet4"), wb.GetItem(2));
  EXPECT_THROW(wb.GetItem(0)->SetName(u"SHEET3"), Exception);
  EXPECT_EQ(m.Worksheets->Count(), wb.GetCount());
}

// A range over cells of different formats: each format gets the change once and every cell keeps
// what else it had; the use counts of the formats follow the cells.
TEST_F(Book, RangeChangesCellsOfMixedFormatsEachByItsOwnFormat) {
  TXLSWorksheet* s = wb.GetItem(0);
  const int rows = 300;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 3; ++c) s->SetAsFloat(c, r, r * 3 + c);
  // Every third row bold, every fifth italic (some both); column C left aligned.
  for (int r = 0; r < rows; r += 3)
    s->GetRange(u"A" + core::u16(std::to_string(r + 1)) + u":C" + core::u16(std::to_string(r + 1)))
        ->SetFontStyle(FontStyleBit(xfsBold));
  for (int r = 0; r < rows; r += 5) {
    TXLSCell* cell = s->GetCell(1, r);
    ASSERT_NE(cell, nullptr);
    // The current style is or'ed in because the call sets the style as a whole. In rows 0, 15, 30
    // and so on, which are already bold, plain italic would drop the bold.
    cell->SetFontStyle(cell->GetXF()->GetFont()->GetStyle() | FontStyleBit(xfsItalic));
  }
  s->GetRange(u"C1:C300")->SetHorizAlignment(chaLeft);
  TXLSRange* all = s->GetRange(u"A1:C300");
  all->SetFillColor(0xC0C0C0);
  all->SetBorderInsideHorizStyle(cbsThin);
  all->SetBorderOutlineColor(0x0000FF);

  // Counts how many cells share each format object. As a cell holds one use of its format, the
  // tally must equal RefCount: a higher count means a change left an old use behind, a lower one
  // that a use was given back too often.
  std::map<const TXc12XF*, int> uses;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 3; ++c) {
      SCOPED_TRACE(testing::Message() << "cell " << c << "," << r);
      TXLSCell* cell = s->GetCell(c, r);
      ASSERT_NE(cell, nullptr);
      const TXc12XF* xf = cell->GetXF();
      ++uses[xf];
      const TXc12FontStyles style = xf->GetFont()->GetStyle();
      // The expected style follows from the row alone: B16 (row 15) is bold and italic, B11 (row
      // 10) only italic, B4 (row 3) only bold.
      EXPECT_EQ((style & FontStyleBit(xfsBold)) != 0, r % 3 == 0);
      EXPECT_EQ((style & FontStyleBit(xfsItalic)) != 0, c == 1 && r % 5 == 0);
      EXPECT_EQ(xf->Alignment.GetHorizAlignment(), c == 2 ? chaLeft : chaGeneral);
      EXPECT_EQ(xf->GetFill()->GetPatternType(), efpSolid);
      // The inside horizontal lines are stored as bottom edges, so the last row of the range has
      // none.
      EXPECT_EQ(xf->GetBorder()->Bottom.Style, r < rows - 1 ? cbsThin : cbsNone);
      EXPECT_EQ(xf->GetBorder()->Left.Style, cbsNone) << "only the outline's colour was set";
    }
  for (const auto& [xf, n] : uses) EXPECT_EQ(xf->RefCount, n) << "format " << xf->Index;
}

// Builds a three-sheet report and reads it back from the same objects, with no file in between.
// The sheets are filled in turn through pointers taken earlier, so adding a sheet must leave the
// existing ones where they are.
TEST_F(Book, ReportWorkbookReadsBack) {
  TXLSWorksheet* s = wb.GetItem(0);
  s->SetName(u"温湿度历史记录报表");
  TXLSWorksheet* s2 = wb.Add();
  // Title merged over A1:D1, bold and bigger.
  s->SetAsString(0, 0, u"历史记录");
  // First column, first row, last column, last row: A1:D1, hence GetCol2 of 3 further down.
  s->GetMergedCells()->Add(0, 0, 3, 0);
  TXLSRange* title = s->GetRange(u"A1:D1");
  title->SetFontName(u"宋体");
  title->SetFontSize(16);
  title->SetFontStyle(FontStyleBit(xfsBold));
  title->SetHorizAlignment(chaCenter);
  // A table with borders and a filled header row.
  const char16_t* heads[] = {u"序号", u"时间", u"温度", u"湿度"};
  for (int c = 0; c < 4; ++c) s->SetAsString(c, 1, heads[c]);
  for (int r = 2; r < 6; ++r) {
    s->SetAsFloat(0, r, r - 1);
    s->SetAsString(1, r, u"2026-12-10 15:00:00");
    // Row index 3 gets 21.5 + 3 = 24.5, the value checked below.
    s->SetAsFloat(2, r, 21.5 + r);
    s->SetAsFloat(3, r, 45.25);
  }
  // Rows 1 to 4 by index. A2 (0, 1) is thus the top left corner and D5 (3, 4) the bottom right
  // one, the two cells whose outer edges are checked.
  TXLSRange* table = s->GetRange(u"A2:D5");
  table->SetBorderOutlineStyle(cbsThin);
  table->SetBorderInsideHorizStyle(cbsThin);
  table->SetBorderInsideVertStyle(cbsThin);
  s->GetRange(u"A2:D2")->SetFillColor(0xC0C0C0);
  s->GetColumns()->GetItem(1)->SetWidth(5000);
  s->GetRows()->GetItem(0)->SetHeight(600);
  s2->SetAsString(0, 0, u"other");
  TXLSWorksheet* s3 = wb.Add();
  s3->SetAsString(0, 0, u"报警记录");
  s3->SetAsFloat(1, 1, -8);
  s3->GetColumns()->GetItem(0)->SetWidth(4000);

  ASSERT_EQ(wb.GetCount(), 3);
  EXPECT_EQ(Text(s3, 0, 0), u"报警记录");
  EXPECT_DOUBLE_EQ(Float(s3, 1, 1), -8);
  EXPECT_EQ(s3->GetColumns()->GetItem(0)->GetWidth(), 4000);
  // 2340 is the width of a column nobody set, as 300 is the height of such a row; these show that
  // a change to one column or row did not spread.
  EXPECT_EQ(s->GetColumns()->GetItem(0)->GetWidth(), 2340);
  EXPECT_EQ(s->GetName(), u"温湿度历史记录报表");
  EXPECT_EQ(Text(s, 0, 0), u"历史记录");
  EXPECT_EQ(Text(s, 2, 1), u"温度");
  EXPECT_DOUBLE_EQ(Float(s, 2, 3), 24.5);
  EXPECT_DOUBLE_EQ(Float(s, 3, 5), 45.25);
  EXPECT_EQ(Text(s2, 0, 0), u"other");
  ASSERT_EQ(s->GetMergedCells()->Count(), 1);
  EXPECT_EQ(s->GetMergedCells()->GetItem(0)->GetCol2(), 3);
  TXLSCell* cell = s->GetCell(0, 0);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->GetXF()->GetFont()->GetName(), u"宋体");
  EXPECT_EQ(cell->GetXF()->GetFont()->GetSize(), 16);
  EXPECT_TRUE(cell->GetXF()->GetFont()->GetStyle() & FontStyleBit(xfsBold));
  EXPECT_EQ(cell->GetXF()->Alignment.GetHorizAlignment(), chaCenter);
  EXPECT_EQ(cell->GetXF()->GetFill()->GetPatternType(), efpNone);
  // The merged title's other cells carry the same format.
  cell = s->GetCell(3, 0);
  // No value was written to D1; formatting the range is what puts a cell there.
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->GetXF()->GetFont()->GetSize(), 16);
  cell = s->GetCell(2, 1);
  EXPECT_NE(cell->GetXF()->GetFill()->GetPatternType(), efpNone);
  // Filling the header row must leave the rest of its format alone, so its font size still equals
  // that of the row below.
  EXPECT_EQ(cell->GetXF()->GetFont()->GetSize(), s->GetCell(2, 2)->GetXF()->GetFont()->GetSize());
  cell = s->GetCell(2, 2);
  EXPECT_EQ(cell->GetXF()->GetFill()->GetPatternType(), efpNone);
  // Corner and inside cells carry their own edges.
  cell = s->GetCell(0, 1);
  EXPECT_EQ(cell->GetXF()->GetBorder()->Top.Style, cbsThin);
  EXPECT_EQ(cell->GetXF()->GetBorder()->Left.Style, cbsThin);
  cell = s->GetCell(3, 4);
  EXPECT_EQ(cell->GetXF()->GetBorder()->Bottom.Style, cbsThin);
  EXPECT_EQ(cell->GetXF()->GetBorder()->Right.Style, cbsThin);
  EXPECT_EQ(s->GetColumns()->GetItem(1)->GetWidth(), 5000);
  EXPECT_EQ(s->GetColumns()->GetItem(2)->GetWidth(), 2340);
  EXPECT_EQ(s->GetRows()->GetItem(0)->GetHeight(), 600);
  EXPECT_EQ(s->GetRows()->GetItem(1)->GetHeight(), 300);
  // The used area is worked out on request, so this has to run before LastCol and LastRow are
  // read.
  s->CalcDimensions();
  EXPECT_EQ(s->LastCol(), 3);
  EXPECT_EQ(s->LastRow(), 5);
  EXPECT_EQ(s->GetCell(9, 9), nullptr);
}

// A new cell takes its format from its column if that has one, else from its row, else format 0.
// C5 lies in both the italic column and the bold row and gets the column's; B5 gets the row's.
TEST_F(Book, DefaultFormatComesFromColumnThenRow) {
  TXLSWorksheet* s = wb.GetItem(0);
  TXLSColumn* col = s->GetColumns()->GetItem(2);
  col->SetFontStyle(FontStyleBit(xfsItalic));
  const int colXF = s->GetColumns()->GetItem(2)->GetXF()->Index;
  TXLSRow* row = s->GetRows()->GetItem(4);
  row->SetFontStyle(FontStyleBit(xfsBold));
  const int rowXF = s->GetRows()->GetItem(4)->GetXF()->Index;
  // Format 0 is the default, so either index being 0 would make the checks below pass without
  // telling the formats apart.
  ASSERT_NE(colXF, 0);
  ASSERT_NE(rowXF, 0);
  EXPECT_EQ(s->GetDefaultXF(2, 4), colXF);
  EXPECT_EQ(s->GetDefaultXF(1, 4), rowXF);
  EXPECT_EQ(s->GetDefaultXF(1, 3), 0);
  s->SetAsFloat(1, 4, 1);
  EXPECT_EQ(s->GetCell(1, 4)->GetXF()->Index, rowXF);
  s->SetAsFloat(2, 4, 1);
  EXPECT_EQ(s->GetCell(2, 4)->GetXF()->Index, colXF);
}

TEST_F(Book, ColumnRecordsSplitAndMerge) {
  TXLSWorksheet* s = wb.GetItem(0);
  TXLSColumns* cols = s->GetColumns();
  TXc12Columns& rec = s->GetDataSheet()->Columns;
  // The default width on a column without a record changes nothing, so no record is created.
  cols->GetItem(7)->SetWidth(2340);
  EXPECT_EQ(rec.Count(), 0);
  cols->GetItem(7)->SetWidth(3000);
  ASSERT_EQ(rec.Count(), 1);
  // Records hold characters where the API takes 1/256 of one: 3000 / 256 = 11.71875.
  EXPECT_DOUBLE_EQ(rec.GetItem(0)->Width, 11.71875);
  EXPECT_TRUE(rec.GetItem(0)->Flags & xcfCustomWidth);
  rec.Clear();
  rec.Add(m.StyleSheet->XFEditor->UseDefaultXF());
  // A single record over columns 2 to 8 at the default width, built by hand so that the next call
  // has something to split.
  rec.GetItem(0)->Min = 2;
  rec.GetItem(0)->Max = 8;
  rec.GetItem(0)->Width = 2340 / 256.0;
  // Column 5 lies inside the record, which becomes three: 2 to 4, 5 alone and 6 to 8.
  cols->GetItem(5)->SetWidth(3000);
  ASSERT_EQ(rec.Count(), 3);
  EXPECT_EQ(rec.GetItem(0)->Max, 4);
  EXPECT_EQ(rec.GetItem(1)->Min, 5);
  EXPECT_EQ(rec.GetItem(1)->Max, 5);
  EXPECT_EQ(rec.GetItem(2)->Min, 6);
  // Back at the default width the record stays but loses its custom width flag.
  cols->GetItem(5)->SetWidth(2340);
  ASSERT_EQ(rec.Count(), 3);  // a record of exactly the column is not merged
  EXPECT_FALSE(rec.GetItem(1)->Flags & xcfCustomWidth);
  // Bold on column 5 only.
  cols->GetItem(5)->SetFontStyle(FontStyleBit(xfsBold));
  // The format change has to land on the record of column 5 alone; 4 and 6 belong to the records
  // on either side.
  EXPECT_TRUE(cols->GetItem(5)->GetXF()->GetFont()->GetStyle() & FontStyleBit(xfsBold));
  EXPECT_FALSE(cols->GetItem(4)->GetXF()->GetFont()->GetStyle() & FontStyleBit(xfsBold));
  EXPECT_FALSE(cols->GetItem(6)->GetXF()->GetFont()->GetStyle() & FontStyleBit(xfsBold));
  // Neighbours of one width merge.
  cols->GetItem(20)->SetWidth(4000);
  cols->GetItem(21)->SetWidth(4000);
  TXc12Column* merged = cols->FindRecord(21);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->Min, 20);
  EXPECT_EQ(merged->Max, 21);
}

// A width is held to 0..255 characters (1/256 character units).
TEST_F(Book, ColumnWidthIsHeldTo255Characters) {
  TXLSColumns* cols = wb.GetItem(0)->GetColumns();
  // 255 * 256 = 65280 is the highest width kept: 65281 and 1 << 20 both come back as 65280, and -1
  // comes back as 0.
  const struct {
    int set, held;
  } cases[] = {{-1, 0},
               {0, 0},
               {255 * 256 - 1, 255 * 256 - 1},
               {255 * 256, 255 * 256},
               {255 * 256 + 1, 255 * 256},
               {1 << 20, 255 * 256}};
  int col = 30;
  for (const auto& c : cases) {
    cols->GetItem(col)->SetWidth(c.set);
    EXPECT_EQ(cols->GetItem(col)->GetWidth(), c.held) << c.set;
    // Also holds for width 0, which is a set width and not the default, so it needs a record of
    // its own.
    ASSERT_NE(cols->FindRecord(col), nullptr) << c.set;
    EXPECT_DOUBLE_EQ(cols->FindRecord(col)->Width, c.held / 256.0) << c.set;
    col += 2;  // records of one width merge with their neighbours
  }
}

// Neighbouring column records become one only when they continue each other and agree in every
// setting; the one left holds a single use of their format.
TEST_F(Book, ColumnRecordsMergeOnlyWhenAlikeAndAdjacent) {
  TXLSColumns* cols = wb.GetItem(0)->GetColumns();
  TXc12Columns& rec = wb.GetItem(0)->GetDataSheet()->Columns;
  // Two formats whose use counts the test sets itself, so that the effect of a merge on them can
  // be counted exactly.
  TXc12XF* xf = m.StyleSheet->XFs->Add();
  TXc12XF* other = m.StyleSheet->XFs->Add();
  const struct {
    const char* What;
    std::function<void(TXc12Column&)> Change;
    bool Merged;
  } cases[] = {
      {"alike", [](TXc12Column&) {}, true},
      {"a gap between", [](TXc12Column& c) { c.Min = 6; }, false},
      {"overlapping", [](TXc12Column& c) { c.Min = 4; }, false},
      {"width", [](TXc12Column& c) { c.Width = 10.5; }, false},
      {"format", [&](TXc12Column& c) { c.Style = other; }, false},
      {"outline level", [](TXc12Column& c) { c.OutlineLevel = 2; }, false},
      {"flags", [](TXc12Column& c) { c.Flags = 0; }, false},
  };
  for (const auto& c : cases) {
    rec.Clear();
    // Every case starts from zero uses, whatever clearing the records did to the counts.
    xf->RefCount = other->RefCount = 0;
    // Two records, 2 to 4 and 5 to 7, equal in every setting. Each case then alters the second one
    // in a single respect.
    for (int min : {2, 5}) {
      TXc12Column* r = rec.Add(xf);
      r->Min = min;
      r->Max = min + 2;
      r->Width = 10;
      r->OutlineLevel = 1;
      r->Flags = xcfCustomWidth;
    }
    // Applied before the uses are counted, so in the "format" case the second record's use goes to
    // the other format.
    c.Change(*rec.GetItem(1));
    for (int i = 0; i < 2; ++i) rec.GetItem(i)->Style->RefCount += 1;
    cols->MergeRecords();
    ASSERT_EQ(rec.Count(), c.Merged ? 1 : 2) << c.What;
    // Merged, the first record reaches to column 7; otherwise it still ends at 4.
    EXPECT_EQ(rec.GetItem(0)->Max, c.Merged ? 7 : 4) << c.What;
    // Two records hold two uses. A merge removes one record and must give back its use, which
    // leaves one.
    EXPECT_EQ(xf->RefCount + other->RefCount, c.Merged ? 1 : 2) << c.What;
  }

  // Records in order of their first column, each found by any column it covers and none between.
  rec.Clear();
  for (int min : {5, 0, 3}) {
    // Sorting and searching depend on the column span alone, so these records do without a format.
    TXc12Column* r = rec.Add(nullptr);
    r->Min = min;
    r->Max = min == 5 ? 9 : min == 0 ? 1 : 3;
  }
  cols->SortRecords();
  ASSERT_EQ(rec.Count(), 3);
  EXPECT_EQ(std::make_tuple(rec.GetItem(0)->Min, rec.GetItem(1)->Min, rec.GetItem(2)->Min), std::make_tuple(0, 3, 5));
  // Pairs of column and expected index for the sorted spans 0 to 1, 3 to 3 and 5 to 9. Columns 2
  // and 4 fall in the gaps and 10 lies past the end, so they give -1.
  const int where[][2] = {{0, 0}, {1, 0}, {2, -1}, {3, 1}, {4, -1}, {5, 2}, {7, 2}, {9, 2}, {10, -1}};
  for (const auto& w : where) EXPECT_EQ(cols->IndexOfRecord(w[0]), w[1]) << "column " << w[0];
}

// The default height creates no row header, a different one does and marks it as custom. Later
// heights change that header, and a bigger font afterwards leaves the custom height of 450 alone.
TEST_F(Book, RowHeights) {
  TXLSWorksheet* s = wb.GetItem(0);
  TXLSCellMMU* cells = s->GetCells();
  s->GetRows()->GetItem(3)->SetHeight(300);
  EXPECT_FALSE(cells->FindRow(3));
  s->GetRows()->GetItem(3)->SetHeight(600);
  ASSERT_TRUE(cells->FindRow(3));
  EXPECT_EQ(cells->FindRow(3).Height(), 600);
  EXPECT_TRUE(cells->FindRow(3).Flags() & TMMURowHeader::rhfCustomHeight);
  s->GetRows()->GetItem(3)->SetHeight(450);
  EXPECT_EQ(cells->FindRow(3).Height(), 450);
  s->GetRows()->GetItem(3)->SetFontSize(20);
  EXPECT_EQ(cells->FindRow(3).Height(), 450);
  EXPECT_NE(cells->FindRow(3).Style(), 0);
}

TEST_F(Book, FormulasGoThroughTheHandler) {
  TXLSWorksheet* s = wb.GetItem(0);
  s->SetAsFormula(1, 1, u"A1+1");
  TMMUCellRef ref;
  ASSERT_TRUE(s->GetCells()->FindCell(1, 1, ref));
  // With no result given, a new formula is stored with a number as its cached result.
  EXPECT_EQ(TXLSCellMMU::CellType(ref), cvkFloatFormula);
  const std::uint8_t* p = nullptr;
  ASSERT_EQ(TXLSCellMMU::GetFormulaPtgs(ref, p), 4);
  EXPECT_EQ(p[0], 'A');
  s->SetAsFormula(2, 2, u"bad");  // nothing compiled: nothing stored
  EXPECT_EQ(s->GetCell(2, 2), nullptr);
  // A second workbook on the same manager but without a formula handler: it has nothing to compile
  // with, so setting a formula throws and does not quietly store nothing.
  TXLSWorkbook bare;
  bare.InitWorkbook(&m, nullptr);
  bare.AddSheetObject(0);
  EXPECT_THROW(bare.GetItem(0)->SetAsFormula(0, 0, u"1"), Exception);
}

// Formula texts that do not compile keep their text; one warning counts them and quotes the first
// with the compiler's reason, when it gave one.
TEST_F(Book, FormulaTextsThatDoNotCompileAreNamedInOneWarning) {
  // Collects the messages so that the warning can be read back afterwards.
  errors.SetSaveToList(true);
  TXLSWorksheet* s = wb.GetItem(0);
  TXLSCellMMU* cells = s->GetCells();
  // A map runs in column order, so NOSUCH() in B2 is the first failure and the one to be quoted.
  // "bad" follows without a reason, and "A1+1" compiles.
  for (const auto& [col, text] : std::map<int, std::u16string>{{1, u"NOSUCH()"}, {2, u"bad"}, {3, u"A1+1"}}) {
    TXLSFormulaHelper& f = cells->FormulaHelper();
    // The cell store has one helper that is filled anew for each formula, so what the previous one
    // set has to be cleared first.
    f.Clear();
    f.Col = col;
    f.Row = 1;
    f.Style = 0;
    f.SourceText = text;
    f.SetResultFloat(0);
    // Stores the formula as source text with a cached result and no byte code, the state
    // CompileFormulas looks for.
    cells->WriteFormula();
  }
  wb.CompileFormulas();
  ASSERT_EQ(errors.Messages().size(), 1u);
  const std::string warning = core::utf16_to_utf8(errors.Messages()[0].Text);
  EXPECT_NE(warning.find("2 formulas of sheet"), std::string::npos) << warning;
  EXPECT_NE(warning.find("the first is B2 \"NOSUCH()\" (Unknown function NOSUCH)"), std::string::npos) << warning;
  TMMUCellRef ref;
  ASSERT_TRUE(cells->FindCell(3, 1, ref));
  // The failures before it must not stop the pass: the third formula is compiled all the same.
  EXPECT_TRUE(TXLSCellMMU::FormulaIsCompiled(ref));
}

// A formula read as text is compiled whatever the kind of its cached result: an error result
// (a file's =1/0) as much as a number, a text or a truth value.
TEST_F(Book, FormulaTextsAreCompiledWhateverTheirCachedResult) {
  TXLSWorksheet* s = wb.GetItem(0);
  TXLSCellMMU* cells = s->GetCells();
  const struct Case {
    const char* what;
    // Puts the cached result into the helper after the text is set; its type decides the kind of
    // the stored cell.
    std::function<void(TXLSFormulaHelper&)> result;
    TCellValueKind kind;
  } cases[] = {
      {"number", [](TXLSFormulaHelper& f) { f.SetResultFloat(2); }, cvkFloatFormula},
      {"text", [](TXLSFormulaHelper& f) { f.SetResultString(u"t"); }, cvkStringFormula},
      {"truth value", [](TXLSFormulaHelper& f) { f.SetResultBoolean(true); }, cvkBooleanFormula},
      {"error", [](TXLSFormulaHelper& f) { f.SetResultErrorText(u"#DIV/0!"); }, cvkErrorFormula},
  };
  int col = 0;
  for (const Case& c : cases) {
    TXLSFormulaHelper& f = cells->FormulaHelper();
    f.Clear();
    f.Col = col++;
    f.Row = 0;
    f.Style = 0;
    f.SourceText = u"1/0";
    c.result(f);
    cells->WriteFormula();
  }
  wb.CompileFormulas();
  col = 0;
  for (const Case& c : cases) {
    TMMUCellRef ref;
    ASSERT_TRUE(cells->FindCell(col++, 0, ref)) << c.what;
    // Compiling replaces the text with byte code but must leave the cell's kind, and so the type
    // of its cached result, as it was.
    EXPECT_EQ(TXLSCellMMU::CellType(ref), c.kind) << c.what;
    EXPECT_TRUE(TXLSCellMMU::FormulaIsCompiled(ref)) << c.what;
  }
}

// A value written over a formula replaces it: the store's own update of a formula cell sets only
// its cached result, which the next calculation overwrites with the formula's value.
TEST_F(Book, ValueWrittenOverAFormulaReplacesIt) {
  TXLSWorksheet* s = wb.GetItem(0);
  s->SetAsFormula(0, 0, u"1/0");
  s->SetAsFormula(1, 0, u"NA()");
  s->SetAsFloat(0, 0, 4.5);
  s->SetAsString(1, 0, u"text");
  TMMUCellRef ref;
  ASSERT_TRUE(s->GetCells()->FindCell(0, 0, ref));
  // Plain cvkFloat and not cvkFloatFormula: this is what tells a replaced formula from one whose
  // cached result was merely updated.
  EXPECT_EQ(TXLSCellMMU::CellType(ref), cvkFloat);
  EXPECT_EQ(Float(s, 0, 0), 4.5);
  ASSERT_TRUE(s->GetCells()->FindCell(1, 0, ref));
  EXPECT_EQ(TXLSCellMMU::CellType(ref), cvkString);
  EXPECT_EQ(Text(s, 1, 0), u"text");
}

// Deleting Sheet2 and Sheet3 moves Sheet4 from index 3 to 1. The API's sheet objects, the data
// sheets, each sheet's Index, the names' references and the formulas' byte code all have to
// follow.
TEST_F(Book, DeletingSheetsKeepsListsAndReferencesInStep) {
  for (int i = 0; i < 3; ++i) wb.Add();
  wb.GetItem(3)->SetAsFormula(0, 0, u"Sheet4!A1");
  m.Workbook->DefinedNames->Add(u"Far", -1)->RefSheet = 3;
  m.Workbook->DefinedNames->GetItem(0)->RefKind = nrkCell;
  // A name that is a formula has its byte code adjusted once, as the cell's is.
  TXc12DefinedName* formula = m.Workbook->DefinedNames->Add(u"Twice", -1);
  // Gives the name byte code of its own, so it goes through the handler, while "Far" has just a
  // RefSheet to shift from 3 to 1.
  formula->Compiled = {'N', '*', '2'};
  wb.Delete(1, 2);
  ASSERT_EQ(wb.GetCount(), 2);
  EXPECT_EQ(m.Worksheets->Count(), 2);
  EXPECT_EQ(wb.GetItem(0)->GetName(), u"Sheet1");
  EXPECT_EQ(wb.GetItem(1)->GetName(), u"Sheet4");
  EXPECT_EQ(wb.GetItem(1)->Index, 1);
  EXPECT_EQ(wb.GetItem(1)->GetDataSheet(), m.Worksheets->GetItem(1));
  // One call for the cell's formula and one for "Twice". A third would mean that some code was
  // shifted twice, by -4 in all.
  ASSERT_EQ(formulas.sheetAdjusts.size(), 2u);
  EXPECT_EQ(formulas.sheetAdjusts[0], std::make_pair(1, -2));
  EXPECT_EQ(formulas.sheetAdjusts[1], std::make_pair(1, -2));
  const std::uint8_t* ptgs = nullptr;
  TMMUCellRef ref;
  ASSERT_TRUE(wb.GetItem(1)->GetCells()->FindCell(0, 0, ref));
  ASSERT_GT(TXLSCellMMU::GetFormulaPtgs(ref, ptgs), 0);
  EXPECT_EQ(ptgs[0], 'Z');
  EXPECT_EQ(formula->Compiled, (std::vector<std::uint8_t>{'Z', '*', '2'}));
  EXPECT_EQ(m.Workbook->DefinedNames->GetItem(0)->RefSheet, 1);
  // A start past the last sheet and a count of 0 both leave the workbook unchanged.
  wb.Delete(5, 1);
  wb.Delete(0, 0);
  EXPECT_EQ(wb.GetCount(), 2);
  wb.Delete(1, 9);  // clipped to the sheets that exist
  EXPECT_EQ(wb.GetCount(), 1);
}

// Moving sheet 0 to position 2 gives the order Sheet2, Sheet3, Sheet1. What belonged to sheet 0
// now belongs to 2, and the reference to sheet 1 becomes one to 0.
TEST_F(Book, MovingSheetsKeepsListsInStep) {
  wb.Add();
  wb.Add();
  wb.GetItem(0)->SetAsString(0, 0, u"first");
  wb.GetItem(1)->SetAsFormula(0, 0, u"Sheet1!A1");
  wb.GetItem(0)->GetComments()->Add(1, 1, u"first's note");
  TXc12DefinedName* local = m.Workbook->DefinedNames->Add(u"Local", 0);
  TXc12DefinedName* ref = m.Workbook->DefinedNames->Add(u"Ref", -1);
  ref->RefKind = nrkCell;
  ref->RefSheet = 1;
  wb.MoveSheet(0, 2);
  EXPECT_EQ(local->LocalSheetId, 2);
  EXPECT_EQ(ref->RefSheet, 0);
  EXPECT_EQ(wb.GetItem(2)->GetComments()->GetItem(0)->GetText(), u"first's note");
  // Only one formula has byte code, so the handler is called once, with the old and the new
  // position.
  ASSERT_EQ(formulas.moves.size(), 1u);
  EXPECT_EQ(formulas.moves[0], std::make_pair(0, 2));
  EXPECT_EQ(wb.GetItem(2)->GetName(), u"Sheet1");
  EXPECT_EQ(wb.GetItem(2)->Index, 2);
  EXPECT_EQ(wb.GetItem(2)->GetDataSheet(), m.Worksheets->GetItem(2));
  EXPECT_EQ(Text(wb.GetItem(2), 0, 0), u"first");
  EXPECT_EQ(wb.GetItem(0)->GetName(), u"Sheet2");
}

// Puts one thing of each kind on or near row 2, inserts two rows at 1 and then deletes row 0. What
// was on row 2 goes to 4 and then 3; the formula goes from row 3 to 5 to 4. Row 0 stays put at
// first and is then removed with all it holds.
TEST_F(Book, InsertingAndDeletingRowsMovesEverything) {
  TXLSWorksheet* s = wb.GetItem(0);
  s->SetAsString(0, 0, u"title");
  s->SetAsFloat(1, 2, 7);
  s->SetAsFormula(2, 3, u"B3");
  s->GetRows()->GetItem(2)->SetHeight(500);
  s->GetMergedCells()->Add(0, 2, 1, 2);
  TXc12DefinedName* name = m.Workbook->DefinedNames->Add(u"Val", -1);
  name->RefKind = nrkCell;
  name->RefSheet = 0;
  name->RefArea.Col1 = name->RefArea.Col2 = 1;
  name->RefArea.Row1 = name->RefArea.Row2 = 2;
  TXLSComments* notes = s->GetComments();
  // Has to be set before Add, which puts the author in front of the text: the note reads "K:", a
  // carriage return, then the text.
  notes->Author = u"K";
  notes->Add(0, 0, u"on the title");
  notes->Add(1, 2, u"on the value");
  TXLSHorizPagebreaks* breaks = s->GetPrintSettings()->GetHorizPagebreaks();
  breaks->Add(0);
  breaks->Add(2);
  s->InsertRows(1, 2);
  ASSERT_EQ(breaks->GetCount(), 2);
  EXPECT_EQ(breaks->GetItem(0)->GetId(), 0);
  EXPECT_EQ(breaks->GetItem(1)->GetId(), 4);
  ASSERT_EQ(notes->GetCount(), 2);
  EXPECT_EQ(notes->GetItem(1)->GetRow(), 4);
  EXPECT_EQ(Text(s, 0, 0), u"title");
  EXPECT_EQ(s->GetCell(1, 2), nullptr);
  EXPECT_DOUBLE_EQ(Float(s, 1, 4), 7);
  EXPECT_EQ(s->GetRows()->GetItem(4)->GetHeight(), 500);
  // The height travels with its row, so the row now at 2 is back at the default.
  EXPECT_EQ(s->GetRows()->GetItem(2)->GetHeight(), 300);
  TMMUCellRef ref;
  ASSERT_TRUE(s->GetCells()->FindCell(2, 5, ref));
  EXPECT_EQ(TXLSCellMMU::CellType(ref), cvkFloatFormula);
  // The single formula on the sheet is adjusted once for the insertion.
  EXPECT_EQ(formulas.cellAdjusts.size(), 1u);
  EXPECT_EQ(s->GetMergedCells()->GetItem(0)->GetRow1(), 4);
  EXPECT_EQ(name->RefArea.Row1, 4);
  s->DeleteRows(0, 1);
  // The title's note went with its row (and its wrapper with it); the other moved up.
  ASSERT_EQ(notes->GetCount(), 1);
  EXPECT_EQ(notes->GetItem(0)->GetRow(), 3);
  EXPECT_EQ(notes->GetItem(0)->GetText(), u"K:\ron the value");
  EXPECT_EQ(s->GetDataSheet()->Comments.Count(), 1);
  ASSERT_EQ(breaks->GetCount(), 1);  // the break before the deleted row went with it
  EXPECT_EQ(s->GetDataSheet()->RowBreaks.GetItem(0)->id, 3);
  EXPECT_EQ(s->GetCell(0, 0), nullptr);
  EXPECT_DOUBLE_EQ(Float(s, 1, 3), 7);
  EXPECT_EQ(s->GetRows()->GetItem(3)->GetHeight(), 500);
  EXPECT_EQ(name->RefArea.Row1, 3);
  // The formula cell is now the last one: row 3, plus 2, minus 1.
  EXPECT_EQ(s->LastRow(), 4);
  // Strings keep exactly their uses: the title's string is gone with its row.
  EXPECT_EQ(m.SST->Count(), 0);
}

// Repeats each shift on a plain map and compares. Hundreds of rows are used so that the shifts
// cross the cell store's internal blocks and do not stay inside one.
TEST_F(Book, RowShiftsAcrossBlocksMatchAModel) {
  TXLSWorksheet* s = wb.GetItem(0);
  std::map<std::pair<int, int>, double> model;
  for (int r = 0; r < 700; r += 3)
    for (int c = 0; c < 3; ++c) {
      s->SetAsFloat(c, r, r * 10 + c);
      model[{c, r}] = r * 10 + c;
    }
  s->SetAsFloat(0, XLS_MAXROW, 1);  // pushed off the sheet by an insertion
  // Checks the number of stored cells and then each expected value: the count catches leftovers
  // and duplicates that looking up the expected cells alone would not show.
  auto check = [&] {
    int stored = 0;
    TXLSCellMMU* cells = s->GetCells();
    cells->BeginIterate(0);
    while (cells->IterNext()) ++stored;
    EXPECT_EQ(stored, static_cast<int>(model.size()));
    for (const auto& [pos, v] : model) EXPECT_DOUBLE_EQ(Float(s, pos.first, pos.second), v);
  };
  // Rows from 250 on move down by 300, so 252 becomes 552 and the last one, 699, becomes 999.
  s->InsertRows(250, 300);
  std::map<std::pair<int, int>, double> next;
  for (const auto& [pos, v] : model) next[{pos.first, pos.second >= 250 ? pos.second + 300 : pos.second}] = v;
  model = next;
  check();
  // Removes rows 100 to 599 and moves the rest up by 500: 552 disappears, 999 becomes 499.
  s->DeleteRows(100, 500);
  next.clear();
  for (const auto& [pos, v] : model) {
    if (pos.second >= 100 && pos.second < 600) continue;
    next[{pos.first, pos.second >= 600 ? pos.second - 500 : pos.second}] = v;
  }
  model = next;
  check();
}

// An array formula's area and its members' reference to their master move with the cells, by rows
// and by columns, both ways.
TEST_F(Book, ArrayFormulasMoveWithTheirArea) {
  TXLSWorksheet* s = wb.GetItem(0);
  TXLSCellMMU* cells = s->GetCells();
  const std::uint8_t tokens[] = {0x1E, 0x05, 0x00};
  // Writes either the master, which carries the byte code and the area, or a member, which carries
  // just the position of its master, (1, 2).
  auto write = [&](int c, int r, std::uint8_t kind) {
    TXLSFormulaHelper& f = cells->FormulaHelper();
    f.Clear();
    f.Col = c;
    f.Row = r;
    f.Style = 0;
    f.FormulaKind = kind;
    f.SetResultFloat(5);
    if (kind == mfkArray) {
      f.SetPtgsCopy(tokens, sizeof tokens);
      f.SetArea(1, 2, 3, 6);  // B3:D7
    } else {
      f.MasterCol = 1;
      f.MasterRow = 2;
    }
    cells->WriteFormula();
  };
  write(1, 2, mfkArray);
  // Only the opposite corner is stored as a member; it is enough to show that members follow the
  // area.
  write(3, 6, mfkArrayMember);
  // Takes the expected position of the master. The area must still be 3 columns by 5 rows from
  // there, and the member in its far corner must name that same position.
  auto check = [&](const char* what, int c, int r) {
    TMMUCellRef ref;
    ASSERT_TRUE(cells->FindCell(c, r, ref)) << what;
    TXLSCellArea a;
    ASSERT_TRUE(TXLSCellMMU::GetFormulaAreaRect(ref, a)) << what;
    EXPECT_EQ(a, CellAreaFromBox(c, r, c + 2, r + 4)) << what;
    ASSERT_TRUE(cells->FindCell(c + 2, r + 4, ref)) << what;
    // Loads the cell back into the shared helper, where its kind and master position can be read.
    cells->ReadFormula(ref);
    EXPECT_EQ(cells->FormulaHelper().FormulaKind, mfkArrayMember) << what;
    EXPECT_EQ(cells->FormulaHelper().MasterCol, c) << what;
    EXPECT_EQ(cells->FormulaHelper().MasterRow, r) << what;
  };
  // The master starts at (1, 2). Three rows more give (1, 5), two columns more (3, 5), four rows
  // less (3, 1) and one column less (2, 1); the shifts here lie before the area, so it moves
  // without changing size.
  s->InsertRows(1, 3);
  check("rows inserted", 1, 5);
  s->InsertColumns(0, 2);
  check("columns inserted", 3, 5);
  s->DeleteRows(0, 4);
  check("rows deleted", 3, 1);
  s->DeleteColumns(1, 1);
  check("columns deleted", 2, 1);
}

TEST_F(Book, InsertingAndDeletingColumnsMovesRecordsAndCells) {
  TXLSWorksheet* s = wb.GetItem(0);
  s->SetAsString(0, 0, u"a");
  s->SetAsString(2, 0, u"c");
  s->GetColumns()->GetItem(2)->SetWidth(4000);
  s->GetMergedCells()->Add(2, 1, 3, 1);
  s->GetComments()->Add(2, 2, u"c's note");
  s->GetComments()->Add(0, 2, u"a's note");
  s->GetPrintSettings()->GetVertPagebreaks()->Add(2);
  // Near the last column: three columns in, the first lands on it, the next is pushed off.
  s->SetAsFloat(XLS_MAXCOL - 3, 1, 8);
  s->SetAsFloat(XLS_MAXCOL - 2, 1, 9);
  // Column 2 and all that hangs on it goes to 5: cell, width, merge, note and page break. At the
  // edge, XLS_MAXCOL - 3 lands exactly on the last column and XLS_MAXCOL - 2 would pass it, so
  // that cell is dropped.
  s->InsertColumns(1, 3);
  EXPECT_EQ(Text(s, 0, 0), u"a");
  EXPECT_EQ(Text(s, 5, 0), u"c");
  EXPECT_DOUBLE_EQ(Float(s, XLS_MAXCOL, 1), 8);
  EXPECT_EQ(s->GetCell(XLS_MAXCOL - 3, 1), nullptr);
  EXPECT_EQ(s->GetCell(XLS_MAXCOL - 2, 1), nullptr);
  EXPECT_EQ(s->GetCell(XLS_MAXCOL - 1, 1), nullptr);
  EXPECT_EQ(s->GetColumns()->GetItem(5)->GetWidth(), 4000);
  EXPECT_EQ(s->GetColumns()->GetItem(2)->GetWidth(), 2340);
  EXPECT_EQ(s->GetMergedCells()->GetItem(0)->GetCol1(), 5);
  EXPECT_EQ(s->GetComments()->GetItem(0)->GetCol(), 5);
  EXPECT_EQ(s->GetPrintSettings()->GetVertPagebreaks()->GetItem(0)->GetId(), 5);
  // A formatted column deleted gives back its use of its format.
  s->GetColumns()->GetItem(2)->SetFontStyle(FontStyleBit(xfsItalic));
  const int italic = s->GetColumns()->GetItem(2)->GetXF()->Index;
  const int italicUses = m.StyleSheet->XFs->GetItem(italic)->RefCount;
  ASSERT_GT(italicUses, 0);
  // Columns 0 to 4 go, the italic column 2 among them, and column 5 becomes 0. The merge that
  // started as columns 2 to 3 went to 5 to 6 and is now 0 to 1.
  s->DeleteColumns(0, 5);
  EXPECT_EQ(m.StyleSheet->XFs->GetItem(italic)->RefCount, italicUses - 1);
  EXPECT_EQ(Text(s, 0, 0), u"c");
  EXPECT_DOUBLE_EQ(Float(s, XLS_MAXCOL - 5, 1), 8);
  EXPECT_EQ(s->GetColumns()->GetItem(0)->GetWidth(), 4000);
  EXPECT_EQ(s->GetMergedCells()->GetItem(0)->GetCol2(), 1);
  ASSERT_EQ(s->GetComments()->GetCount(), 1);  // a's note went with its column
  EXPECT_EQ(s->GetComments()->GetItem(0)->GetText(), u"c's note");
  EXPECT_EQ(s->GetComments()->GetItem(0)->GetCol(), 0);
  EXPECT_EQ(s->GetPrintSettings()->GetVertPagebreaks()->GetItem(0)->GetId(), 0);
}

// Page breaks follow the shift of their own direction only, whatever the number of rows or
// columns shifted: a break between rows is a row's, one between columns a column's.
TEST_F(Book, PageBreaksFollowTheShiftOfTheirDirection) {
  const struct {
    const char* What;
    std::function<void(TXLSWorksheet*)> Shift;
    int RowBreak, ColBreak;  // where the breaks at 5 go
  } cases[] = {
      {"3 rows inserted", [](TXLSWorksheet* S) { S->InsertRows(2, 3); }, 8, 5},
      {"2 rows deleted", [](TXLSWorksheet* S) { S->DeleteRows(1, 2); }, 3, 5},
      {"3 columns inserted", [](TXLSWorksheet* S) { S->InsertColumns(2, 3); }, 5, 8},
      {"2 columns deleted", [](TXLSWorksheet* S) { S->DeleteColumns(1, 2); }, 5, 3},
      {"1 row deleted", [](TXLSWorksheet* S) { S->DeleteRows(1, 1); }, 4, 5},
      {"1 column deleted", [](TXLSWorksheet* S) { S->DeleteColumns(1, 1); }, 5, 4},
  };
  // A new sheet for each case, so the shifts do not add up. Both breaks sit at 5, which makes a
  // shift applied in the wrong direction show in the break that should have stayed.
  for (const auto& c : cases) {
    TXLSWorksheet* s = wb.Add();
    s->GetPrintSettings()->GetHorizPagebreaks()->Add(5);
    s->GetPrintSettings()->GetVertPagebreaks()->Add(5);
    c.Shift(s);
    ASSERT_EQ(s->GetPrintSettings()->GetHorizPagebreaks()->GetCount(), 1) << c.What;
    ASSERT_EQ(s->GetPrintSettings()->GetVertPagebreaks()->GetCount(), 1) << c.What;
    EXPECT_EQ(s->GetPrintSettings()->GetHorizPagebreaks()->GetItem(0)->GetId(), c.RowBreak) << c.What;
    EXPECT_EQ(s->GetPrintSettings()->GetVertPagebreaks()->GetItem(0)->GetId(), c.ColBreak) << c.What;
  }
}

TEST_F(Book, ClearLeavesAnEmptySheetEvenWithAStraddlingMerge) {
  TXLSWorksheet* s = wb.GetItem(0);
  s->SetAsString(0, 0, u"x");
  s->SetAsFloat(2, 2, 3);
  s->GetMergedCells()->Add(2, 2, 6, 9);  // reaches past the used area
  s->GetColumns()->GetItem(1)->SetWidth(4000);
  s->GetRows()->GetItem(20)->SetHeight(600);
  s->GetComments()->Add(0, 0, u"note");
  s->Clear();
  // A row header without cells does not count as content: row 20 still has its height, yet the
  // sheet is empty.
  EXPECT_TRUE(s->IsEmpty());
  EXPECT_EQ(s->GetMergedCells()->Count(), 0);
  EXPECT_EQ(s->GetDataSheet()->Columns.Count(), 0);
  EXPECT_EQ(s->GetComments()->GetCount(), 0);
  EXPECT_EQ(s->GetRows()->GetItem(20)->GetHeight(), 600);  // a row without cells keeps its header
}

// A cleared sheet keeps no validation, hyperlink or conditional format, those beyond its cells
// included, and its validations' own settings go with them.
TEST_F(Book, ClearDropsTheSheetsAreaListsBeyondItsCells) {
  // The sheet's one cell is A1 and the lists below all refer to areas away from it, so clearing
  // just the used area would leave them behind.
  TXLSWorksheet* s = wb.GetItem(0);
  TXc12DataWorksheet* data = s->GetDataSheet();
  s->SetAsFloat(0, 0, 1);
  data->DataValidations->Add()->Sqref.AddArea(TXLSCellArea{3, 9, 4, 11});
  // These belong to the validation list as a whole and not to an entry, so removing the entries
  // does not reset them.
  data->DataValidations->disablePrompts = true;
  data->DataValidations->xWindow = 40;
  data->DataValidations->yWindow = 50;
  data->Hyperlinks->Add()->SetArea(CellAreaFromCell(6, 6));
  data->ConditionalFormats->Add()->Sqref.AddArea(TXLSCellArea{5, 20, 5, 30});
  s->Clear();
  EXPECT_TRUE(s->IsEmpty());
  EXPECT_EQ(data->DataValidations->Count(), 0);
  EXPECT_FALSE(data->DataValidations->disablePrompts);
  EXPECT_EQ(data->DataValidations->xWindow, 0);
  EXPECT_EQ(data->DataValidations->yWindow, 0);
  EXPECT_EQ(data->Hyperlinks->Count(), 0);
  EXPECT_EQ(data->ConditionalFormats->Count(), 0);
}

TEST_F(Book, ClearCellsOptions) {
  TXLSWorksheet* s = wb.GetItem(0);
  s->SetAsFloat(0, 0, 1);
  s->SetAsFloat(1, 0, 2);
  s->GetRange(u"B1")->SetFontStyle(FontStyleBit(xfsBold));
  s->ClearCells(0, 0, 1, 0, TXLSWorksheet::ccoCells);
  EXPECT_EQ(s->GetCell(0, 0), nullptr);  // no style: nothing left
  TMMUCellRef ref;
  ASSERT_TRUE(s->GetCells()->FindCell(1, 0, ref));
  EXPECT_EQ(TXLSCellMMU::CellType(ref), cvkBlank);  // styled: a blank keeps the format
  s->GetMergedCells()->Add(0, 5, 3, 5);
  EXPECT_THROW(s->ClearCells(1, 5, 2, 5, TXLSWorksheet::ccoCells), Exception);  // would split the merge
  s->SetAsFloat(0, 9, 1);
  // Takes in the whole row up to the last column, though just one cell is stored in it.
  s->ClearCells(0, 9, XLS_MAXCOL, 9, TXLSWorksheet::ccoCells);
  EXPECT_EQ(s->GetCell(0, 9), nullptr);
  // A sparse sheet: the rectangle spans nearly the whole grid, only its stored cells are visited.
  s->GetMergedCells()->Clear();
  s->SetAsFloat(2, 3, 1);
  s->SetAsFloat(XLS_MAXCOL - 1, XLS_MAXROW, 2);
  // One column beyond the rectangle cleared next, so this cell has to survive.
  s->SetAsFloat(XLS_MAXCOL, 7, 3);
  s->ClearCells(0, 0, XLS_MAXCOL - 1, XLS_MAXROW, TXLSWorksheet::ccoCells | TXLSWorksheet::ccoDeleteCells);
  EXPECT_EQ(s->GetCell(2, 3), nullptr);
  EXPECT_EQ(s->GetCell(XLS_MAXCOL - 1, XLS_MAXROW), nullptr);
  EXPECT_NE(s->GetCell(XLS_MAXCOL, 7), nullptr);
}

// Cleared cells take their hyperlinks with them; a conditional format over them stays unless its
// clearing is asked for too.
TEST_F(Book, ClearedCellsLoseTheirHyperlinks) {
  TXLSWorksheet* s = wb.GetItem(0);
  TXc12DataWorksheet* data = s->GetDataSheet();
  s->SetAsFloat(1, 1, 5);
  data->Hyperlinks->Add()->SetArea(CellAreaFromCell(1, 1));
  data->Hyperlinks->Add()->SetArea(CellAreaFromCell(4, 4));
  data->ConditionalFormats->Add()->Sqref.AddArea(TXLSCellArea{0, 0, 2, 2});
  // Clears A1:C3: the link on B2 goes, the one on E5 stays, and the conditional format keeps its
  // area unchanged.
  s->ClearCells(0, 0, 2, 2, TXLSWorksheet::ccoCells);
  EXPECT_EQ(s->GetCell(1, 1), nullptr);
  ASSERT_EQ(data->Hyperlinks->Count(), 1);
  EXPECT_EQ(data->Hyperlinks->GetItem(0)->GetArea(), CellAreaFromCell(4, 4));
  ASSERT_EQ(data->ConditionalFormats->Count(), 1);
  ASSERT_EQ(data->ConditionalFormats->GetItem(0)->Sqref.Count(), 1);
  EXPECT_EQ(data->ConditionalFormats->GetItem(0)->Sqref.GetItem(0)->GetArea(), (TXLSCellArea{0, 0, 2, 2}));
  // An area away from the sheet's corner (C1:E4): a link in its rows, left of it, stays.
  data->Hyperlinks->Add()->SetArea(CellAreaFromCell(1, 1));
  data->Hyperlinks->Add()->SetArea(CellAreaFromCell(3, 1));
  s->ClearCells(2, 0, 4, 3, TXLSWorksheet::ccoCells);
  // Of the three links just D2 lies in C1:E4 and goes. E5 is one row below the area and B2 one
  // column left of it, and the two keep their order in the list.
  ASSERT_EQ(data->Hyperlinks->Count(), 2);
  EXPECT_EQ(data->Hyperlinks->GetItem(0)->GetArea(), CellAreaFromCell(4, 4));
  EXPECT_EQ(data->Hyperlinks->GetItem(1)->GetArea(), CellAreaFromCell(1, 1));
}

}  // namespace
}  // namespace workbook
