/*
 * Puts view, selection and page-setup objects back to their defaults, and takes over
 * printer-settings bytes. The resets nest: a sheet view or custom view sets its own scalars, then
 * has each part it holds clear itself, so a default lives with the type that owns it. The same
 * defaults also stand as member initialisers in the class declarations, and the two must be
 * changed together.
 */
#include "workbook/sheet_views.h"

namespace workbook {

void TXc12Selection::Clear() {
  pane = ST_Pane_::topLeft;
  activeCell = CellAreaFromCell(0, 0);
  activeCellId = 0;
  sqref.Clear();
  // Leaves one cell, A1, in the list, matching activeCell above and index 0 in activeCellId. The
  // constructor calls Clear, so a new selection starts this way too.
  sqref.AddCell(0, 0);
}

void TXc12PivotArea::Clear() {
  field = kXc12NoIndex;
  type = ST_PivotAreaType_::normal;
  dataOnly = true;
  labelOnly = grandRow = grandCol = cacheIndex = false;
  outline = true;
  ClearCellArea(offset);
  collapsedLevelsAreSubtotals = false;
  axis = kXc12NoAxis;
  fieldPosition = kXc12NoIndex;
  References.Clear();
}

void TXc12PivotSelection::Clear() {
  pane = ST_Pane_::topLeft;
  showHeader = label = data = extendable = false;
  count = 0;
  axis = kXc12NoAxis;
  dimension = start = min = max = activeRow = activeCol = previousRow = previousCol = click = 0;
  RId.clear();
  PivotArea.Clear();
}

// The view ends with no selections at all, not with one at A1.
void TXc12SheetView::Clear() {
  windowProtection = showFormulas = false;
  showGridLines = showRowColHeaders = showZeros = true;
  rightToLeft = tabSelected = zoomToFit = false;
  showRuler = showOutlineSymbols = defaultGridColor = showWhiteSpace = true;
  view = ST_SheetViewType_::normal;
  ClearCellArea(topLeftCell);
  colorId = 64;
  zoomScale = 100;
  zoomScaleNormal = zoomScaleSheetLayoutView = zoomScalePageLayoutView = workbookViewId = 0;
  Pane.Clear();
  Selections.Clear();
  PivotSelections.Clear();
}

void TXc12PageSetup::Clear() {
  paperSize = 0;
  ZeroPaperSizeGiven = false;
  scale = 100;
  firstPageNumber = fitToWidth = fitToHeight = 1;
  pageOrder = ST_PageOrder_::downThenOver;
  orientation = ST_Orientation_::default_;
  usePrinterDefaults = true;
  blackAndWhite = draft = false;
  cellComments = ST_CellComments_::none;
  useFirstPageNumber = false;
  errors = ST_PrintError_::displayed;
  horizontalDpi = verticalDpi = 600;
  copies = 1;
  PrinterSettings.reset();
}

// The held bytes go first, so a null Stream, or a copy that throws, leaves none. The source is
// rewound before the copy, and the copy after it, so that a reader starts at byte 0.
void TXc12PageSetup::LoadPrinterSettings(std::unique_ptr<TStream> Stream) {
  PrinterSettings.reset();
  if (!Stream) return;
  auto copy = std::make_unique<TMemoryStream>();
  Stream->SetPosition(0);
  copy->CopyFrom(*Stream, 0);
  copy->SetPosition(0);
  PrinterSettings = std::move(copy);
}

TXc12CustomSheetView::TXc12CustomSheetView(TXLSClassFactory* AClassFactory)
    : ClassFactory(AClassFactory), AutoFilter(AClassFactory) {}

// ClassFactory stays as it was.
void TXc12CustomSheetView::Clear() {
  guid.clear();
  scale = 100;
  colorId = 64;
  showPageBreaks = showFormulas = false;
  showGridLines = showRowCol = outlineSymbols = zeroValues = true;
  fitToPage = printArea = filter = showAutoFilter = hiddenRows = hiddenColumns = false;
  state = ST_SheetState_::visible;
  filterUnique = false;
  view = ST_SheetViewType_::normal;
  showRuler = true;
  ClearCellArea(topLeftCell);
  Pane.Clear();
  Selection.Clear();
  RowBreaks.Clear();
  ColBreaks.Clear();
  PageMargins.Clear();
  PrintOptions.Clear();
  PageSetup.Clear();
  HeaderFooter.Clear();
  AutoFilter.Clear();
}

}  // namespace workbook
