/*
 * Exercises the worksheet part of the workbook model: how sheets are added, moved, found and
 * named, what a new sheet and its parts hold, and what Clear and Assign do to them. The fixture
 * tests drive a sheet collection wired to one style sheet and one shared string table, while the
 * others build views, rules or validations on their own. The Clear tests follow one pattern: move
 * settings off their defaults, call Clear, then compare with an untouched object, an earlier
 * snapshot or literal values. The Assign tests fill a source in the same way and look for its
 * values in the copy. The last test swaps in a recording factory to pin which parts a sheet
 * requests and in what order.
 */
#include "workbook/worksheet_data.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "core/unicode.h"
#include "workbook/shared_strings.h"
#include "workbook/style_sheet.h"
#include "workbook/testing/cell_printers.h"
#include "workbook/testing/validation_settings.h"

namespace workbook {
namespace {

// The members depend on their declaration order: the string table takes the address of the style
// sheet, and the collection takes the addresses of both. C++ builds members top down and destroys
// them bottom up, so the collection goes first and what it points to outlives it. Moving sheets
// above the others would hand it addresses of objects not yet constructed.
class SheetsTest : public ::testing::Test {
protected:
  TXc12DataStyleSheet styles;
  TXc12DataSST sst{&styles};
  // The null first argument means no class factory, so sheets in these tests have to make do
  // without one. That is why Drawing is expected to be null in NewSheetDefaults, whereas the test
  // with a factory gets one.
  TXc12DataWorksheets sheets{nullptr, &styles, &sst};
};

// A sheet has an id, which stays with it, and an index, which follows its position. Passing -1
// asks for the next id, so three adds give 1, 2 and 3, with the third at index 2. Any change of
// position has to renumber both the sheet and its cell store, which keeps an index of its own.
TEST_F(SheetsTest, SheetIdsAndIndexes) {
  sheets.Add(-1);
  sheets.Add(-1);
  TXc12DataWorksheet* third = sheets.Add(-1);
  EXPECT_EQ(third->SheetId, 3);
  EXPECT_EQ(third->Index, 2);
  // Zero is taken as a literal id rather than as a request for a new one; only -1 is used here to
  // ask for numbering.
  EXPECT_EQ(sheets.Add(0)->SheetId, 0);
  sheets.DeleteSheet(0);
  // Three sheets remain after the delete, and each has moved down by one. Checking Index and
  // SheetIndex together catches a renumbering that updates the sheet but forgets its cells.
  for (int i = 0; i < sheets.Count(); ++i) {
    EXPECT_EQ(sheets.GetItem(i)->Index, i);
    EXPECT_EQ(sheets.GetItem(i)->Cells->SheetIndex(), i);
  }
  // By id the order is now 2, 3, 0. Inserting at 1 puts the new sheet between 2 and 3, which
  // pushes third from position 1 to 2. The pointer held since the start must still be that same
  // sheet, so inserting may shift entries but not recreate them.
  TXc12DataWorksheet* ins = sheets.InsertSheet(1, -1);
  EXPECT_EQ(ins->Index, 1);
  EXPECT_EQ(sheets.GetItem(2), third);
  EXPECT_EQ(third->Cells->SheetIndex(), 2);
  // Moving towards the front shifts the sheets that were at 0 and 1 up by one, and third must
  // report 0 in both places that store the index.
  sheets.MoveSheet(2, 0);
  EXPECT_EQ(sheets.GetItem(0), third);
  EXPECT_EQ(third->Index, 0);
  EXPECT_EQ(third->Cells->SheetIndex(), 0);
  EXPECT_EQ(sheets.FindByCells(third->Cells.get()), third);
  // A cell store that belongs to no sheet in the collection. The lookup must answer null for it
  // rather than settle for some sheet.
  TXLSCellMMU other(0, 0, nullptr, nullptr);
  EXPECT_EQ(sheets.FindByCells(&other), nullptr);
}

// A sheet is usable straight after Add: its lists exist and are empty, except that it already has
// one view. Code that reads view 0 of a new sheet relies on that exception. The literals are
// spelled out, so a changed default fails here even if every object changes in step.
TEST_F(SheetsTest, NewSheetDefaults) {
  TXc12DataWorksheet* s = sheets.Add(-1);
  EXPECT_EQ(s->SheetViews.Count(), 1);
  EXPECT_FALSE(CellAreaAssigned(s->AutoFilter->Ref));
  EXPECT_EQ(s->Comments.Count(), 0);
  EXPECT_EQ(s->Hyperlinks->Count(), 0);
  EXPECT_EQ(s->MergedCells->Count(), 0);
  EXPECT_EQ(s->ConditionalFormats->Count(), 0);
  // The formats list keeps a pointer back to the sheet that owns it, which must be set when the
  // sheet is built.
  EXPECT_EQ(s->ConditionalFormats->Sheet, s);
  EXPECT_EQ(s->DataValidations->Count(), 0);
  EXPECT_EQ(s->Tables.Count(), 0);
  EXPECT_EQ(s->Columns.Count(), 0);
  EXPECT_EQ(s->Drawing, nullptr);
  EXPECT_TRUE(s->VmlDrawing.IsEmpty());
  EXPECT_EQ(s->SheetFormatPr.baseColWidth, 8);
  EXPECT_TRUE(s->SheetPr.published);
  EXPECT_EQ(s->SheetPr.tabColor.ColorType, xctUnassigned);
  EXPECT_FALSE(CellAreaAssigned(s->SheetPr.syncRef));
  EXPECT_TRUE(s->SheetPr.OutlinePr.summaryBelow);
  EXPECT_TRUE(s->SheetPr.PageSetUpPr.autoPageBreaks);
  EXPECT_TRUE(s->SheetProtection.formatCells);
  // The protection flags do not share one default: formatCells starts true while selectLockedCells
  // starts false, so they can't be reset as a block to a single value.
  EXPECT_FALSE(s->SheetProtection.selectLockedCells);
  EXPECT_EQ(s->DataConsolidate.function, ST_DataConsolidateFunction_::sum);
  EXPECT_EQ(s->PhoneticPr.type, ST_PhoneticType_::fullwidthKatakana);

  const TXc12SheetView* v = s->SheetViews.GetItem(0);
  EXPECT_TRUE(v->showGridLines && v->showRowColHeaders && v->showZeros);
  EXPECT_EQ(v->colorId, 64);
  EXPECT_EQ(v->zoomScale, 100);
  EXPECT_EQ(v->Pane.activePane, ST_Pane_::topLeft);
  EXPECT_EQ(v->Pane.xSplit, 0);
  EXPECT_EQ(v->Pane.ySplit, 0);
  EXPECT_EQ(v->Selections.Count(), 0);

  const TXc12PageMargins& m = s->PageMargins;
  // The six margins are compared as one vector, so a failure prints them all. Both braces must
  // keep the same order: left, right, top, bottom, header, footer.
  EXPECT_EQ((std::vector<double>{m.left, m.right, m.top, m.bottom, m.header, m.footer}),
            (std::vector<double>{0.7, 0.7, 0.75, 0.75, 0.3, 0.3}));
  EXPECT_EQ(s->PageSetup.paperSize, 0);
  EXPECT_EQ(s->PageSetup.horizontalDpi, 600);
  EXPECT_EQ(s->PageSetup.copies, 1);
  EXPECT_TRUE(s->PrintOptions.gridLinesSet);
  EXPECT_TRUE(s->HeaderFooter.scaleWithDoc);
}

// A sheet name needs quotes when a formula could read it as something else, or when it holds
// characters outside the plain set. XFD7 is quoted because XFD is the last column of a sheet, so
// it is a real cell, while ABCD1 lies beyond that and stays bare. R1C1, C and rc12 read as row and
// column notation, but RCX does not. TRUE and FALSE are matched whole and without regard to case,
// so TRUEX stays bare. A quote inside a name is doubled.
TEST_F(SheetsTest, QuotedNamesAndFind) {
  struct Case {
    const char16_t* name;
    const char16_t* quoted;
  };
  const Case cases[] = {
      {u"Sheet1", u"Sheet1"}, {u"Sheet 1", u"'Sheet 1'"}, {u"Daten_2018", u"'Daten_2018'"},
      {u"报表", u"'报表'"},   {u"Bob's", u"'Bob''s'"},    {u"", u"''"},
      {u"2024", u"'2024'"},   {u"1Sheet", u"'1Sheet'"},   {u"true", u"'true'"},
      {u"FALSE", u"'FALSE'"}, {u"R1C1", u"'R1C1'"},       {u"C", u"'C'"},
      {u"rc12", u"'rc12'"},   {u"XFD7", u"'XFD7'"},       {u"Sheet2024", u"Sheet2024"},
      {u"TRUEX", u"TRUEX"},   {u"RCX", u"RCX"},           {u"ABCD1", u"ABCD1"},
  };
  // Each case gets a sheet of its own, so a row's place in the table is also the sheet's index.
  // The Find checks below depend on this: reordering the first four rows changes their expected
  // results.
  for (const Case& c : cases) {
    TXc12DataWorksheet* s = sheets.Add(-1);
    s->Name = c.name;
    EXPECT_EQ(s->GetQuotedName(), c.quoted);
  }
  // Find ignores case and compares the raw name, without quotes: "sheet 1" finds the second row,
  // index 1. A name that is not there gives -1.
  EXPECT_EQ(sheets.Find(u"SHEET1"), 0);
  EXPECT_EQ(sheets.Find(u"sheet 1"), 1);
  EXPECT_EQ(sheets.Find(u"报表"), 3);
  EXPECT_EQ(sheets.Find(u"报告"), -1);  // two CJK names an 8-bit conversion would confuse
  EXPECT_EQ(sheets.Find(u"missing"), -1);
}

TEST_F(SheetsTest, DimensionRoundTripAndClear) {
  TXc12DataWorksheet* s = sheets.Add(-1);
  s->SetDimension(CellAreaFromBox(1, 2, 30, 400));
  TXLSCellArea a;
  s->GetDimension(a);
  EXPECT_EQ(a, CellAreaFromBox(1, 2, 30, 400));
  // The string is added directly to the shared table, with no cell using it. Clearing the sheets
  // must still leave the table empty, so the collection's Clear reaches past its own sheets into
  // the table it was given.
  sst.AddString(u"x");
  sheets.Clear();
  EXPECT_EQ(sheets.Count(), 0);
  EXPECT_EQ(sst.Count(), 0);
}

TEST_F(SheetsTest, PartsOfASheet) {
  TXc12DataWorksheet* s = sheets.Add(-1);
  // A new hyperlink has no area until SetArea is called, so code that walks the list can meet an
  // unassigned Ref.
  TXc12Hyperlink* h = s->Hyperlinks->Add();
  EXPECT_FALSE(CellAreaAssigned(h->Ref));
  h->SetArea(CellAreaFromBox(1, 1, 2, 2));
  h->SetAddress(u"https://example.org");
  EXPECT_EQ(h->Ref, CellAreaFromBox(1, 1, 2, 2));
  EXPECT_EQ(h->Address, u"https://example.org");
  // Cell (2, 2) is the far corner of the box set above, so this also pins that an area includes
  // its last row and column. The result is the position of the hyperlink in the list.
  EXPECT_EQ(s->Hyperlinks->IndexOfCell(2, 2), 0);
  TXc12MergedCell* m = s->MergedCells->AddArea(CellAreaFromBox(0, 0, 3, 0));
  EXPECT_EQ(m->GetArea(), CellAreaFromBox(0, 0, 3, 0));
  EXPECT_EQ(s->MergedCells->GetItem(0), m);
  TXc12Column* c = s->Columns.Add(nullptr);
  EXPECT_EQ(c->Min, 0);
  EXPECT_EQ(c->Width, 0);
  // Text references become zero-based numbers: column C is 2 and row 7 is 6.
  TXc12InputCell* in = s->Scenarios.Add()->InputCells.AddFromText(u"C7");
  EXPECT_EQ(in->Col, 2);
  EXPECT_EQ(in->Row, 6);
  // Clear on the scenarios resets current but leaves sqref alone. The cell added here must
  // survive, so a caller who wants an empty range has to clear sqref separately.
  s->Scenarios.current = 3;
  s->Scenarios.sqref.AddCell(1, 1);
  s->Scenarios.Clear();
  EXPECT_EQ(s->Scenarios.current, 0);
  EXPECT_EQ(s->Scenarios.sqref.Count(), 1);
}

// A new selection is not empty: it has A1 active and A1 as its one selected area. Clear has to put
// that area back, not just empty the list, and the later tests check this through the text of
// sqref.
TEST(SheetViews, SelectionPrinterSettingsAndCustomViews) {
  TXc12Selection sel;
  EXPECT_EQ(sel.activeCell, CellAreaFromCell(0, 0));
  ASSERT_EQ(sel.sqref.Count(), 1);
  EXPECT_EQ(sel.sqref.GetAsText(), u"A1");
  EXPECT_EQ(sel.pane, ST_Pane_::topLeft);

  TXc12PageSetup setup;
  setup.LoadPrinterSettings(std::make_unique<TMemoryStream>(std::vector<std::uint8_t>{1, 2, 3}));
  auto second = std::make_unique<TMemoryStream>(std::vector<std::uint8_t>{9, 8});
  // Leaves the second stream at its end, with both bytes already passed. The load must still yield
  // 9 and 8, so it can't depend on where the caller left the position.
  second->SetPosition(2);
  // A second load replaces the first instead of appending to it, so the bytes 1, 2, 3 must be
  // gone. The setup takes over ownership of the stream, and second is not usable after the move.
  setup.LoadPrinterSettings(std::move(second));
  ASSERT_NE(setup.PrinterSettings, nullptr);
  EXPECT_EQ(setup.PrinterSettings->Bytes(), (std::vector<std::uint8_t>{9, 8}));
  setup.scale = 50;
  setup.Clear();
  EXPECT_EQ(setup.PrinterSettings, nullptr);
  EXPECT_EQ(setup.scale, 100);

  TXc12CustomSheetViews views;
  TXc12CustomSheetView* v = views.Add();
  EXPECT_EQ(v->scale, 100);
  EXPECT_EQ(v->colorId, 64);
  EXPECT_EQ(v->Pane.activePane, ST_Pane_::topLeft);
  EXPECT_EQ(v->Selection.sqref.GetAsText(), u"A1");
  EXPECT_EQ(v->PageMargins.top, 0.75);
  EXPECT_EQ(v->AutoFilter.Columns.Count(), 0);
  // Breaks, filter area and copies sit in nested objects, so these lines check that the view's
  // Clear passes down into its parts.
  v->RowBreaks.Add()->man = true;
  v->AutoFilter.Ref = CellAreaFromBox(0, 0, 1, 1);
  v->PageSetup.copies = 4;
  v->Clear();
  EXPECT_EQ(v->RowBreaks.Count(), 0);
  EXPECT_FALSE(CellAreaAssigned(v->AutoFilter.Ref));
  EXPECT_EQ(v->PageSetup.copies, 1);

  // The axis of a pivot selection starts at a marker meaning no axis. The references in its area
  // start out selected.
  TXc12PivotSelection ps;
  EXPECT_EQ(ps.axis, kXc12NoAxis);
  EXPECT_EQ(ps.PivotArea.type, ST_PivotAreaType_::normal);
  EXPECT_TRUE(ps.PivotArea.dataOnly && ps.PivotArea.outline);
  EXPECT_TRUE(ps.PivotArea.References.Add()->selected);
}

// Clear gives a custom view back every default: each setting is first set off its default (flags
// each to the other value), so one that Clear passes over keeps what was set.
TEST(SheetViews, ClearedCustomViewIsANewOne) {
  TXc12CustomSheetViews views;
  // The first view is never written to and serves as the yardstick for the second. The reference
  // is taken before the second Add, so the list must keep its items at fixed addresses as it
  // grows.
  const TXc12CustomSheetView& fresh = *views.Add();
  TXc12CustomSheetView& v = *views.Add();
  v.guid = u"{00000000-0000-0000-0000-000000000001}";
  v.scale = 55, v.colorId = 12;
  v.showPageBreaks = v.showFormulas = true;
  v.showGridLines = v.showRowCol = v.outlineSymbols = v.zeroValues = false;
  v.fitToPage = v.printArea = v.filter = v.showAutoFilter = v.hiddenRows = v.hiddenColumns = true;
  v.state = ST_SheetState_::veryHidden;
  v.filterUnique = true;
  v.view = ST_SheetViewType_::pageLayout;
  v.showRuler = false;
  v.topLeftCell = CellAreaFromCell(3, 4);
  v.Pane.xSplit = 2, v.Pane.state = ST_PaneState_::frozen;
  // The selection already holds A1, so this makes two areas. Clear passes only if exactly A1 is
  // left: dropping just the new cell or emptying the list without restoring A1 are different
  // outcomes.
  v.Selection.activeCellId = 2, v.Selection.sqref.AddCell(5, 6);
  v.RowBreaks.Add()->id = 3;
  v.ColBreaks.Add()->id = 4;
  v.PageMargins.left = 1.5;
  v.PrintOptions.gridLines = true;
  v.PageSetup.scale = 60;
  v.HeaderFooter.oddHeader = u"&P";
  v.AutoFilter.Ref = CellAreaFromBox(0, 0, 1, 1);
  v.Clear();

  EXPECT_EQ(v.guid, fresh.guid);
  EXPECT_EQ(v.scale, fresh.scale);
  EXPECT_EQ(v.colorId, fresh.colorId);
  // The two arrays must list the flags in the same order and have the same length, because the
  // loop pairs them by position. A failure prints that position: flag 0 is showPageBreaks and flag
  // 13 is showRuler. A new flag has to go into both arrays.
  const bool cleared[] = {v.showPageBreaks, v.showFormulas,  v.showGridLines, v.showRowCol, v.outlineSymbols,
                          v.zeroValues,     v.fitToPage,     v.printArea,     v.filter,     v.showAutoFilter,
                          v.hiddenRows,     v.hiddenColumns, v.filterUnique,  v.showRuler};
  const bool defaults[] = {fresh.showPageBreaks, fresh.showFormulas,   fresh.showGridLines, fresh.showRowCol,
                           fresh.outlineSymbols, fresh.zeroValues,     fresh.fitToPage,     fresh.printArea,
                           fresh.filter,         fresh.showAutoFilter, fresh.hiddenRows,    fresh.hiddenColumns,
                           fresh.filterUnique,   fresh.showRuler};
  for (std::size_t i = 0; i < std::size(cleared); ++i) EXPECT_EQ(cleared[i], defaults[i]) << "flag " << i;
  EXPECT_EQ(v.state, fresh.state);
  EXPECT_EQ(v.view, fresh.view);
  EXPECT_FALSE(CellAreaAssigned(v.topLeftCell));
  EXPECT_EQ(v.Pane.xSplit, 0);
  EXPECT_EQ(v.Pane.state, fresh.Pane.state);
  EXPECT_EQ(v.Selection.activeCellId, 0);
  EXPECT_EQ(v.Selection.sqref.GetAsText(), u"A1");
  EXPECT_EQ(v.RowBreaks.Count(), 0);
  EXPECT_EQ(v.ColBreaks.Count(), 0);
  EXPECT_EQ(v.PageMargins.left, fresh.PageMargins.left);
  EXPECT_FALSE(v.PrintOptions.gridLines);
  EXPECT_EQ(v.PageSetup.scale, 100);
  EXPECT_EQ(v.HeaderFooter.oddHeader, u"");
  EXPECT_FALSE(CellAreaAssigned(v.AutoFilter.Ref));
}

// Every setting of a sheet view, a page setup and a pivot selection as one line, so that one a Clear
// passes over shows by its label.
std::string Settings(const TXc12SheetView& V) {
  std::string s;
  for (bool b : {V.windowProtection, V.showFormulas, V.showGridLines, V.showRowColHeaders, V.showZeros, V.rightToLeft,
                 V.tabSelected, V.zoomToFit, V.showRuler, V.showOutlineSymbols, V.defaultGridColor, V.showWhiteSpace})
    s += b ? '1' : '0';
  for (int v : {int(V.view), V.topLeftCell.Col1, V.topLeftCell.Row1, V.topLeftCell.Col2, V.topLeftCell.Row2, V.colorId,
                V.zoomScale, V.zoomScaleNormal, V.zoomScaleSheetLayoutView, V.zoomScalePageLayoutView, V.workbookViewId,
                int(V.Pane.xSplit), int(V.Pane.state), V.Selections.Count(), V.PivotSelections.Count()})
    s += " " + std::to_string(v);
  return s;
}
// The printer settings stream enters only as present or absent, since Clear is expected to drop it
// altogether and its bytes don't matter here.
std::string Settings(const TXc12PageSetup& P) {
  std::string s;
  for (bool b : {P.ZeroPaperSizeGiven, P.usePrinterDefaults, P.blackAndWhite, P.draft, P.useFirstPageNumber,
                 P.PrinterSettings != nullptr})
    s += b ? '1' : '0';
  for (int v : {P.paperSize, P.scale, P.firstPageNumber, P.fitToWidth, P.fitToHeight, int(P.pageOrder),
                int(P.orientation), int(P.cellComments), int(P.errors), P.horizontalDpi, P.verticalDpi, P.copies})
    s += " " + std::to_string(v);
  return s;
}
// The nested pivot area is flattened into the same line, so a Clear that resets the selection but
// not its area shows up as well. The references count only by number, and the relationship id goes
// last as text.
std::string Settings(const TXc12PivotSelection& P) {
  const TXc12PivotArea& a = P.PivotArea;
  std::string s;
  for (bool b : {P.showHeader, P.label, P.data, P.extendable, a.dataOnly, a.labelOnly, a.grandRow, a.grandCol,
                 a.cacheIndex, a.outline, a.collapsedLevelsAreSubtotals})
    s += b ? '1' : '0';
  for (int v :
       {int(P.pane),   P.count,       int(P.axis),   P.dimension,   P.start,     P.min,           P.max,
        P.activeRow,   P.activeCol,   P.previousRow, P.previousCol, P.click,     a.field,         int(a.type),
        a.offset.Col1, a.offset.Row1, a.offset.Col2, a.offset.Row2, int(a.axis), a.fieldPosition, a.References.Count()})
    s += " " + std::to_string(v);
  return s + " " + core::u8(P.RId);
}

// Clear gives each back every default: every setting is first set off its default, each number to
// a value of its own.
TEST(SheetViews, ClearedViewsAndSetupsAreNewOnes) {
  TXc12SheetView view;
  const std::string freshView = Settings(view);
  view.windowProtection = view.showFormulas = view.rightToLeft = view.tabSelected = view.zoomToFit = true;
  view.showGridLines = view.showRowColHeaders = view.showZeros = false;
  view.showRuler = view.showOutlineSymbols = view.defaultGridColor = view.showWhiteSpace = false;
  view.view = ST_SheetViewType_::pageBreakPreview;
  view.topLeftCell = CellAreaFromBox(1, 2, 3, 4);
  view.colorId = 5, view.zoomScale = 6, view.zoomScaleNormal = 7, view.zoomScaleSheetLayoutView = 8;
  view.zoomScalePageLayoutView = 9, view.workbookViewId = 10;
  view.Pane.xSplit = 11, view.Pane.state = ST_PaneState_::frozen;
  // Adding one entry to each list moves its count in the snapshot from 0 to 1, so Clear has to
  // empty both lists, not just reset the plain fields.
  view.Selections.Add();
  view.PivotSelections.Add();
  // Shows that the assignments above did change the snapshot. Without this, the equality after
  // Clear could hold just because nothing had moved.
  ASSERT_NE(Settings(view), freshView);
  view.Clear();
  EXPECT_EQ(Settings(view), freshView);

  TXc12PageSetup setup;
  const std::string freshSetup = Settings(setup);
  setup.ZeroPaperSizeGiven = setup.blackAndWhite = setup.draft = setup.useFirstPageNumber = true;
  setup.usePrinterDefaults = false;
  setup.LoadPrinterSettings(std::make_unique<TMemoryStream>(std::vector<std::uint8_t>{1}));
  setup.paperSize = 9, setup.scale = 2, setup.firstPageNumber = 3, setup.fitToWidth = 4, setup.fitToHeight = 5;
  setup.pageOrder = ST_PageOrder_::overThenDown, setup.orientation = ST_Orientation_::landscape;
  setup.cellComments = ST_CellComments_::atEnd, setup.errors = ST_PrintError_::NA;
  setup.horizontalDpi = 6, setup.verticalDpi = 7, setup.copies = 8;
  ASSERT_NE(Settings(setup), freshSetup);
  setup.Clear();
  EXPECT_EQ(Settings(setup), freshSetup);

  TXc12PivotSelection pivot;
  const std::string freshPivot = Settings(pivot);
  pivot.showHeader = pivot.label = pivot.data = pivot.extendable = true;
  pivot.pane = ST_Pane_::bottomRight, pivot.count = 1, pivot.axis = ST_Axis_::axisCol, pivot.dimension = 2;
  pivot.start = 3, pivot.min = 4, pivot.max = 5, pivot.activeRow = 6, pivot.activeCol = 7, pivot.previousRow = 8;
  pivot.previousCol = 9, pivot.click = 10, pivot.RId = u"rId1";
  TXc12PivotArea& area = pivot.PivotArea;
  area.dataOnly = area.outline = false;
  area.labelOnly = area.grandRow = area.grandCol = area.cacheIndex = area.collapsedLevelsAreSubtotals = true;
  area.field = 11, area.type = ST_PivotAreaType_::all, area.offset = CellAreaFromBox(12, 13, 14, 15);
  area.axis = ST_Axis_::axisPage, area.fieldPosition = 16;
  area.References.Add();
  ASSERT_NE(Settings(pivot), freshPivot);
  pivot.Clear();
  EXPECT_EQ(Settings(pivot), freshPivot);

  // There is no Settings overload for a plain selection, so its four fields are checked one at a
  // time.
  TXc12Selection selection;
  selection.pane = ST_Pane_::bottomLeft, selection.activeCell = CellAreaFromCell(3, 4), selection.activeCellId = 5;
  selection.sqref.AddCell(6, 7);
  selection.Clear();
  EXPECT_EQ(selection.pane, ST_Pane_::topLeft);
  EXPECT_EQ(selection.activeCell, CellAreaFromCell(0, 0));
  EXPECT_EQ(selection.activeCellId, 0);
  EXPECT_EQ(selection.sqref.GetAsText(), u"A1");
}

// A sheet's properties cleared are the defaults, spelled out (a new one is itself made by Clear):
// each is first set off its default.
TEST(SheetViews, ClearedSheetPropertiesHaveEveryDefault) {
  // Comparing with a second new object would prove little here: if Clear missed a field's default,
  // both objects would be wrong in the same way. Hence the literal values below.
  TXc12SheetPr p;
  p.syncHorizontal = p.syncVertical = p.transitionEvaluation = p.transitionEntry = p.filterMode = true;
  p.published = p.enableFormatConditionsCalculation = false;
  p.syncRef = CellAreaFromBox(1, 2, 3, 4);
  p.codeName = u"Blatt1";
  p.tabColor.ColorType = xctRgb, p.tabColor.RGB = 0xFF0000;
  p.OutlinePr.summaryBelow = false;
  p.PageSetUpPr.fitToPage = true;
  p.Clear();
  // The tuples match by position: the five flags set to true above must return to false, and
  // published and enableFormatConditionsCalculation must return to true.
  EXPECT_EQ(std::tuple(p.syncHorizontal, p.syncVertical, p.transitionEvaluation, p.transitionEntry, p.filterMode,
                       p.published, p.enableFormatConditionsCalculation),
            std::tuple(false, false, false, false, false, true, true));
  EXPECT_FALSE(CellAreaAssigned(p.syncRef));
  EXPECT_EQ(p.codeName, u"");
  EXPECT_EQ(p.tabColor.ColorType, xctUnassigned);
  EXPECT_EQ(p.tabColor.RGB, 0u);
  EXPECT_TRUE(p.OutlinePr.summaryBelow);
  EXPECT_FALSE(p.PageSetUpPr.fitToPage);
}

// A copied format keeps each field of each rule: every field set off its default, and neighbours
// set apart, so that no field can stand in for another.
TEST(ConditionalFormats, AssignCopiesEveryFieldOfEachRule) {
  TXc12ConditionalFormattings list;
  TXc12ConditionalFormatting* from = list.Add();
  from->pivot = true;
  from->Sqref.Add(1, 2, 3, 4);
  TXc12CfRule* r = from->Rules.Add();
  // The text must be set before Compiled[2] is filled further down, because SetFormula empties the
  // compiled form at the same index. In the other order, the copy would have nothing at index 2 to
  // compare.
  r->SetFormula(2, u"B1<>0");
  r->type = 3, r->Operator = 4, r->timePeriod = 6;
  r->priority = 7, r->rank = 5, r->stdDev = 2;
  r->stopIfTrue = true, r->aboveAverage = false, r->percent = true, r->bottom = false, r->equalAverage = true;
  r->text = u"x";
  r->DataBar.minLength = 20, r->DataBar.maxLength = 80, r->DataBar.showValue = false;
  r->DataBar.Cfvo2.val = u"50";
  // Only the second threshold loses its gte flag; the first keeps the default true. The copy is
  // checked for both, so an Assign that mixed up the two thresholds would fail.
  r->DataBar.Cfvo2.gte = false;
  r->IconSet.iconSet = ST_IconSetType_::_3Arrows;
  r->IconSet.showValue = false, r->IconSet.percent = true, r->IconSet.reverse = true;
  r->IconSet.Cfvos.Add()->val = u"33";
  r->ColorScale.Cfvos.Add()->gte = false;
  TXc12DXF dxf;
  r->dxf = &dxf;
  r->Compiled[2] = {0x1E, 1, 0};
  r->DataBar.Color = {0xFF112233, 0.25, xctTheme, 5, 0x445566};
  r->DataBar.Cfvo1.type = ST_CfvoType_::percentile;
  r->DataBar.Cfvo1.Compiled = {0x1E, 2, 0};
  r->DataBar.Cfvo2.type = ST_CfvoType_::max;
  r->DataBar.Cfvo2.Compiled = {0x1E, 3, 0};
  r->IconSet.Cfvos.GetItem(0)->type = ST_CfvoType_::formula;
  r->IconSet.Cfvos.GetItem(0)->Compiled = {0x1E, 4, 0};
  r->IconSet.Cfvos.GetItem(0)->gte = false;
  r->ColorScale.Cfvos.GetItem(0)->type = ST_CfvoType_::min;
  r->ColorScale.Cfvos.GetItem(0)->val = u"7";
  // A colour scale keeps its thresholds and its colours in two separate lists, so a copy has to
  // carry over both.
  TXc12Color scale;
  scale.ColorType = xctRgb, scale.RGB = 0x00FF00;
  r->ColorScale.Colors.Add(scale);

  TXc12ConditionalFormatting* to = list.Add();
  // The target is a fresh, empty format in the same list. The counts are asserted before any item
  // is read, so a missing copy stops the test instead of leading to a read past the end.
  to->Assign(*from);
  EXPECT_TRUE(to->pivot);
  ASSERT_EQ(to->Sqref.Count(), 1);
  ASSERT_EQ(to->Rules.Count(), 1);
  const TXc12CfRule& c = *to->Rules.GetItem(0);
  EXPECT_EQ(c.Formulas[2], u"B1<>0");
  EXPECT_EQ(std::tuple(c.type, c.Operator, c.timePeriod), std::tuple(3, 4, 6));
  EXPECT_EQ(std::tuple(c.priority, c.rank, c.stdDev), std::tuple(7, 5, 2));
  EXPECT_EQ(std::tuple(c.stopIfTrue, c.aboveAverage, c.percent, c.bottom, c.equalAverage),
            std::tuple(true, false, true, false, true));
  EXPECT_EQ(c.text, u"x");
  EXPECT_EQ(std::tuple(c.DataBar.minLength, c.DataBar.maxLength, c.DataBar.showValue), std::tuple(20, 80, false));
  EXPECT_EQ(c.DataBar.Cfvo2.val, u"50");
  EXPECT_FALSE(c.DataBar.Cfvo2.gte);
  EXPECT_TRUE(c.DataBar.Cfvo1.gte);
  EXPECT_EQ(c.IconSet.iconSet, ST_IconSetType_::_3Arrows);
  EXPECT_EQ(std::tuple(c.IconSet.showValue, c.IconSet.percent, c.IconSet.reverse), std::tuple(false, true, true));
  ASSERT_EQ(c.IconSet.Cfvos.Count(), 1);
  EXPECT_EQ(c.IconSet.Cfvos.GetItem(0)->val, u"33");
  ASSERT_EQ(c.ColorScale.Cfvos.Count(), 1);
  EXPECT_FALSE(c.ColorScale.Cfvos.GetItem(0)->gte);
  // The copy must hold the same address, not a duplicate of the format: rules refer to a DXF that
  // lives elsewhere.
  EXPECT_EQ(c.dxf, &dxf);
  EXPECT_EQ(c.Compiled[2], (TXc12CompiledFormula{0x1E, 1, 0}));
  EXPECT_TRUE(Xc12ColorEqual(c.DataBar.Color, r->DataBar.Color));
  EXPECT_EQ(std::tuple(c.DataBar.Cfvo1.type, c.DataBar.Cfvo1.Compiled),
            std::tuple(ST_CfvoType_::percentile, TXc12CompiledFormula{0x1E, 2, 0}));
  EXPECT_EQ(std::tuple(c.DataBar.Cfvo2.type, c.DataBar.Cfvo2.Compiled),
            std::tuple(ST_CfvoType_::max, TXc12CompiledFormula{0x1E, 3, 0}));
  const TXc12Cfvo& icon = *c.IconSet.Cfvos.GetItem(0);
  EXPECT_EQ(std::tuple(icon.type, icon.gte, icon.Compiled),
            std::tuple(ST_CfvoType_::formula, false, TXc12CompiledFormula{0x1E, 4, 0}));
  EXPECT_EQ(std::tuple(c.ColorScale.Cfvos.GetItem(0)->type, c.ColorScale.Cfvos.GetItem(0)->val),
            std::tuple(ST_CfvoType_::min, std::u16string(u"7")));
  ASSERT_EQ(c.ColorScale.Colors.Count(), 1);
  TXc12Color copied;
  // Colours are handed out by copying into the caller's variable, not by pointer, so changing
  // copied leaves the list as it is.
  c.ColorScale.Colors.GetItem(0, copied);
  EXPECT_EQ(copied.RGB, 0x00FF00u);
}

// Clear gives a rule every default but its formulas: each setting is first set off its default.
// The defaults are spelled out, as a new rule is itself made by Clear.
TEST(ConditionalFormats, ClearedRuleHasEveryDefault) {
  TXc12CfRule r;
  // Formula text and compiled form are the two things Clear must leave in place. The compiled
  // bytes are set after the text, since setting the text would empty them.
  r.SetFormula(0, u"A1>3");
  r.Compiled[0] = {0x1E, 3, 0};
  TXc12DXF dxf;
  r.dxf = &dxf;
  r.type = ST_CfType_::cellIs, r.Operator = 4, r.timePeriod = 6, r.text = u"x";
  r.priority = 7, r.rank = 5, r.stdDev = 2;
  r.stopIfTrue = r.percent = r.bottom = r.equalAverage = true;
  r.aboveAverage = false;
  r.ColorScale.Cfvos.Add();
  r.ColorScale.Colors.Add(TXc12Color{});
  r.DataBar.minLength = 20, r.DataBar.maxLength = 80, r.DataBar.showValue = false;
  r.DataBar.Color = {0xFF112233, 0.25, xctTheme, 5, 0x445566};
  // Both data bar thresholds get the same values, because the question is only whether each one is
  // reset.
  for (TXc12Cfvo* v : {&r.DataBar.Cfvo1, &r.DataBar.Cfvo2}) {
    v->type = ST_CfvoType_::percent, v->val = u"9", v->gte = false, v->Compiled = {1};
  }
  r.IconSet.iconSet = ST_IconSetType_::_3Arrows;
  r.IconSet.showValue = r.IconSet.percent = false;
  r.IconSet.reverse = true;
  r.IconSet.Cfvos.Add();
  r.Clear();

  // These three are stored as plain numbers, and cleared means the not-given marker rather than
  // zero, so zero stays distinguishable from absent. Priority, rank and stdDev do go back to zero.
  EXPECT_EQ(std::tuple(r.type, r.Operator, r.timePeriod), std::tuple(kXc12NotGiven, kXc12NotGiven, kXc12NotGiven));
  EXPECT_EQ(r.dxf, nullptr);
  EXPECT_EQ(r.text, u"");
  EXPECT_EQ(std::tuple(r.priority, r.rank, r.stdDev), std::tuple(0, 0, 0));
  EXPECT_EQ(std::tuple(r.stopIfTrue, r.aboveAverage, r.percent, r.bottom, r.equalAverage),
            std::tuple(false, true, false, false, false));
  EXPECT_EQ(std::tuple(r.ColorScale.Cfvos.Count(), r.ColorScale.Colors.Count()), std::tuple(0, 0));
  EXPECT_EQ(std::tuple(r.DataBar.minLength, r.DataBar.maxLength, r.DataBar.showValue), std::tuple(10, 90, true));
  EXPECT_EQ(r.DataBar.Color.ColorType, xctUnassigned);
  for (const TXc12Cfvo* v : {&r.DataBar.Cfvo1, &r.DataBar.Cfvo2}) {
    EXPECT_EQ(std::tuple(v->type, v->val, v->gte, v->Compiled.size()),
              std::tuple(ST_CfvoType_::num, std::u16string(), true, std::size_t{0}));
  }
  // The icon set falls back to a named set with showValue and percent on, but with no thresholds
  // of its own.
  EXPECT_EQ(
      std::tuple(r.IconSet.iconSet, r.IconSet.showValue, r.IconSet.percent, r.IconSet.reverse, r.IconSet.Cfvos.Count()),
      std::tuple(ST_IconSetType_::_3TrafficLights1, true, true, false, 0));
  EXPECT_EQ(r.Formulas[0], u"A1>3");
  EXPECT_EQ(r.Compiled[0], (TXc12CompiledFormula{0x1E, 3, 0}));
}

TEST(ConditionalFormats, RuleDefaultsAndFormulas) {
  TXc12ConditionalFormattings list;
  TXc12ConditionalFormatting* cf = list.Add();
  TXc12CfRule* r = cf->Rules.Add();
  EXPECT_EQ(r->type, ST_CfType_::XPG_UNSET);
  EXPECT_EQ(r->Operator, ST_ConditionalFormattingOperator_::XPG_UNSET);
  EXPECT_EQ(r->timePeriod, ST_TimePeriod_::XPG_UNSET);
  EXPECT_TRUE(r->aboveAverage);
  EXPECT_EQ(r->DataBar.minLength, 10);
  EXPECT_EQ(r->DataBar.maxLength, 90);
  EXPECT_TRUE(r->DataBar.showValue);
  EXPECT_EQ(r->DataBar.Color.ColorType, xctUnassigned);
  EXPECT_EQ(r->IconSet.iconSet, ST_IconSetType_::_3TrafficLights1);
  EXPECT_TRUE(r->IconSet.showValue && r->IconSet.percent);

  r->SetFormula(1, u"A1>2");
  // Slots 0 and 1 are both filled so that the next SetFormula can be seen to empty only the slot
  // whose text changed. A stale compiled form would otherwise stay beside the new text.
  r->Compiled[1] = {0x1E, 2, 0};
  r->Compiled[0] = {0x1E, 1, 0};
  r->SetFormula(1, u"A1>3");
  EXPECT_TRUE(r->Compiled[1].empty());
  EXPECT_FALSE(r->Compiled[0].empty());
  std::u16string t;
  r->GetFormula(1, t);
  EXPECT_EQ(t, u"A1>3");
  // A rule has formula slots 0 to 2: index 2 is used in the copy test, while 3 and -1 must throw
  // for reading and writing alike.
  EXPECT_THROW(r->GetFormula(3, t), Exception);
  EXPECT_THROW(r->SetFormula(-1, t), Exception);
  // The throw itself is already required above; this second call is there for the wording of the
  // message.
  try {
    r->GetFormula(3, t);
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Index out of range");
  }
  r->type = ST_CfType_::cellIs;
  r->priority = 4;
  r->DataBar.Color = {0xFF112233, 0.25, xctTheme, 5, 0x445566};
  r->Clear();
  EXPECT_EQ(r->type, ST_CfType_::XPG_UNSET);
  EXPECT_EQ(r->priority, 0);
  // The data bar's colour goes whole, not only its kind.
  const TXc12Color& bar = r->DataBar.Color;
  EXPECT_EQ(bar.ColorType, xctUnassigned);
  EXPECT_EQ(bar.ARGB, 0u);
  EXPECT_EQ(bar.Tint, 0);
  EXPECT_EQ(bar.Index, 0);
  EXPECT_EQ(bar.RGB, 0u);
  EXPECT_EQ(t, u"A1>3");  // formulas stay
  // Reads the rule again, because until now t still held the text fetched before Clear. That it
  // was unchanged also shows the failed reads left the caller's string alone.
  r->GetFormula(1, t);
  EXPECT_EQ(t, u"A1>3");
  TXc12Color c;
  r->ColorScale.Colors.Add(c);
  // The list holds one colour, so index 1 is the first one past the end. This list reports a bad
  // index with EListError.
  EXPECT_THROW(r->ColorScale.Colors.GetItem(1, c), EListError);
  // The first colour is at 0, and no colour before it.
  TXc12Colors colors;
  TXc12Color red;
  red.ARGB = 0xFFFF0000;
  colors.Add(red);
  TXc12Color got;
  colors.GetItem(0, got);
  EXPECT_EQ(got.ARGB, 0xFFFF0000u);
  EXPECT_THROW(colors.GetItem(-1, got), EListError);
}

// There are two levels of Clear. On a single validation it resets the type and empties the cells;
// on the list it also resets the prompt flag and window position, which belong to the list as a
// whole, and removes the items.
TEST(DataValidations, ClearResetsHeader) {
  TXc12DataValidations list;
  list.disablePrompts = true;
  list.xWindow = 5;
  list.yWindow = 6;
  TXc12DataValidation* v = list.Add();
  v->type = ST_DataValidationType_::list;
  v->Sqref.AddCell(0, 0);
  v->Clear();
  EXPECT_EQ(v->type, ST_DataValidationType_::none);
  EXPECT_EQ(v->Sqref.Count(), 0);
  list.Clear();
  EXPECT_FALSE(list.disablePrompts);
  EXPECT_EQ(list.xWindow, 0);
  EXPECT_EQ(list.yWindow, 0);
  EXPECT_EQ(list.Count(), 0);
}

TEST(DataValidations, AssignCopiesEverySettingAndTheCells) {
  TXc12DataValidations list;
  TXc12DataValidation* source = list.Add();
  // The shared helper fills the settings, and the formulas and cells are added after it. The copy
  // is then compared with its source through the matching ValidationSettings helper, so neither
  // side needs literal values. The cells are checked separately, by count.
  SetEveryValidationSetting(*source);
  source->formula1 = u"1";
  source->formula2 = u"9";
  source->Sqref.AddCell(2, 3);
  TXc12DataValidation* copy = list.Add();
  copy->Assign(*source);
  EXPECT_EQ(ValidationSettings(*copy), ValidationSettings(*source));
  EXPECT_EQ(copy->Sqref.Count(), 1);
}

// Logs each kind it is asked for and supplies an object only for the drawing. The null answers for
// the rest are part of the test: the sheet must still end up with working hyperlinks, merged cells
// and other parts, as the calls on them below show. A returned object passes to the caller through
// the unique_ptr.
class KindRecorder : public TXLSClassFactory {
public:
  std::vector<int> kinds;
  std::unique_ptr<TObject> CreateObject(std::uint8_t Kind, TObject*) override {
    kinds.push_back(Kind);
    if (Kind == fokDrawing) return std::make_unique<TObject>();
    return nullptr;
  }
};

TEST(SheetFactory, SheetAsksForItsParts) {
  TXc12DataStyleSheet styles;
  TXc12DataSST sst(&styles);
  // Declared before the collection, which keeps its address, so the factory is still alive while
  // sheets are built and torn down.
  KindRecorder f;
  TXc12DataWorksheets sheets(&f, &styles, &sst);
  TXc12DataWorksheet* s = sheets.Add(-1);
  EXPECT_NE(s->Drawing, nullptr);
  // Each call from here on adds one item to a part, and each must ask the factory exactly once.
  s->Hyperlinks->Add();
  s->MergedCells->AddArea(CellAreaFromCell(0, 0));
  s->DataValidations->Add();
  s->ConditionalFormats->Add();
  s->AutoFilter->Columns.Add();
  // The first six kinds come from Add alone, in the order the sheet creates its parts; the last
  // five match the five calls above, one each. The vectors are compared whole, so an extra
  // request, a missing one or a change in creation order fails.
  std::vector<int> want = {fokHyperlinks,      fokMergedCells,       fokAutofilter,      fokConditionalFormats,
                           fokDataValidations, fokDrawing,           fokHyperlink,       fokMergedCell,
                           fokDataValidation,  fokConditionalFormat, fokAutofilterColumn};
  EXPECT_EQ(f.kinds, want);
}

}  // namespace
}  // namespace workbook
