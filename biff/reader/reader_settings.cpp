// Settings records of the globals and the sheets, merged cells, external references and names.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/byte_io.h"
#include "core/strings.h"
#include "core/unicode.h"

#include "biff/biff_error.h"
#include "biff/document/biff5_document.h"
#include "biff/formula_encoder/external_names.h"
#include "biff/formulas/biff8_decoder.h"
#include "biff/reader/xls_reader.h"
#include "biff/stream/body_reader.h"
#include "workbook/biff_codecs.h"
#include "workbook/colors.h"
#include "workbook/manager.h"
#include "workbook/sheet_views.h"
#include "workbook/style_sheet.h"
#include "workbook/workbook_data.h"
#include "workbook/worksheet_data.h"

namespace biff {

namespace wb = workbook;

// BIFF numbers these values as the model's lists do, so they are copied as they stand: panes
// (bottom right, top right, bottom left, top left), print errors (displayed, blank, dash, #N/A) and
// link updates (ask, never, always).
static_assert(wb::ST_Pane_::bottomRight == 0 && wb::ST_Pane_::topRight == 1 && wb::ST_Pane_::bottomLeft == 2 &&
              wb::ST_Pane_::topLeft == 3);
static_assert(wb::ST_PrintError_::displayed == 0 && wb::ST_PrintError_::blank == 1 && wb::ST_PrintError_::dash == 2 &&
              wb::ST_PrintError_::NA == 3);
static_assert(wb::ST_UpdateLinks_::userSet == 0 && wb::ST_UpdateLinks_::never == 1 && wb::ST_UpdateLinks_::always == 2);

// The settings records, each read into the model where it has a place there; the record itself is
// kept in its place among those written back (KeepSetting) or left stored raw.
void TXLSReadXLS::RecSettings() {
  const bool b5 = Version_ >= 5;
  // clang-format off
  switch (Header_.RecID) {
    case 0x000C: case 0x000D: case 0x000E: case 0x000F: case 0x0010: case 0x0011: case 0x005F: return RecCalcSetting();
    case 0x0022: case 0x0040: case 0x0019: return RecBookFlag();  // 1904, BACKUP, WINDOWPROTECT
    case 0x00DA: return RecBOOKBOOL();
    case 0x0013: return RecPASSWORD();
    case 0x0012: case 0x00DD: case 0x0063: return RecPROTECT();
    case 0x0867: return RecFEATHDR();
    case 0x009C: case 0x0161: case 0x01AF: case 0x01C1: return KeepSetting(b5);
    case 0x003D: return RecWINDOW1();
    case 0x0042: case 0x0080: case 0x008D: return KeepSetting(b5);
    case 0x013D: return KeepSetting(Version_ >= 6);  // TABID: in its place; the ids go to the sheets after the read
    case 0x008C: return RecCOUNTRY();
    case 0x01B7: return KeepSetting(true);
    case 0x0082: case 0x0083: case 0x0084: case 0x002A: case 0x002B: return RecPrintOption();
    case 0x00A1: return RecSETUP();
    case 0x0014: case 0x0015: return RecHeaderFooter();
    case 0x001A: case 0x001B: return RecPageBreaks();
    case 0x001D: return RecSELECTION();
    case 0x0041: return RecPANE();
    case 0x01B8: return RecHLINK();
    case 0x0862: return RecSHEETEXT();
    case 0x005C: return RecWRITEACCESS();
    case 0x0055: return RecDEFCOLWIDTH();
    case 0x0099: return RecSTANDARDWIDTH();
    case 0x0225: case 0x0025: return RecDEFAULTROWHEIGHT();
    case 0x0081: return RecWSBOOL();
    case 0x023E: return RecWINDOW2();
    case 0x0026: case 0x0027: case 0x0028: case 0x0029: return RecMargin();
    default: return;  // stored raw
  }
  // clang-format on
}

// Stores the current record in its place among the records written back, when the file's version
// has it there.
void TXLSReadXLS::KeepSetting(bool When) {
  if (!When) return;
  StoreRaw_ = false;
  try {
    Storage_->SetRecord(MakeIdLen(Header_.RecID, static_cast<std::uint16_t>(Header_.Length)), Body_);
  } catch (const Exception&) {
    // A standard record met twice with another length stays raw where it stood.
    StoreRaw_ = true;
  }
}

namespace {

// CALCMODE's value as the model's mode; another value leaves Current as it was.
std::uint8_t CalcModeOf(std::int16_t Mode, std::uint8_t Current) {
  switch (Mode) {
    case 0: return wb::ST_CalcMode_::manual;
    case 1: return wb::ST_CalcMode_::auto_;
    case -1: return wb::ST_CalcMode_::autoNoTable;
    default: return Current;
  }
}

}  // namespace

// CALCCOUNT, CALCMODE, PRECISION, REFMODE, DELTA, ITERATION, SAVERECALC: the calculation settings.
void TXLSReadXLS::RecCalcSetting() {
  TRecordBody b(Body_, Header_.Length);
  wb::TXc12CalcPr& calc = M_.Workbook->CalcPr;
  switch (Header_.RecID) {
    case 0x000C: calc.iterateCount = b.U16(0); break;
    case 0x000D: calc.calcMode = CalcModeOf(b.I16(0), calc.calcMode); break;
    case 0x000E: calc.fullPrecision = b.U16(0) == 1; break;
    case 0x000F: calc.refMode = b.U16(0) == 0 ? wb::ST_RefMode_::R1C1 : wb::ST_RefMode_::A1; break;
    case 0x0010: calc.iterateDelta = b.F64(0); break;
    case 0x0011: calc.iterate = b.U16(0) == 1; break;
    case 0x005F: calc.calcOnSave = b.U16(0) == 1; break;
  }
  KeepSetting(Version_ >= 5);
}

// 1904, BACKUP, WINDOWPROTECT: flags of the workbook.
void TXLSReadXLS::RecBookFlag() {
  const bool on = TRecordBody(Body_, Header_.Length).U16(0) == 1;
  switch (Header_.RecID) {
    case 0x0022: M_.Workbook->WorkbookPr.date1904 = on; break;
    case 0x0040: M_.Workbook->WorkbookPr.backupFile = on; break;
    case 0x0019: M_.Workbook->WorkbookProtection.lockWindows = on; break;
  }
  KeepSetting(Version_ >= 5);
}

// BOOKBOOL: whether external link values are saved and how links update; the globals' placeholder
// for the records the writer adds stands after it.
void TXLSReadXLS::RecBOOKBOOL() {
  const std::uint16_t w = TRecordBody(Body_, Header_.Length).U16(0);
  M_.Workbook->WorkbookPr.saveExternalLinkValues = (w & 1) == 0;
  M_.Workbook->WorkbookPr.updateLinks = static_cast<std::uint8_t>((w >> 5) & 3);
  KeepSetting(true);
  Doc_.Globals().SetPlaceholder(INTERNAL_PLACEHOLDER_GLOBALS_FIRST);
}

// PASSWORD: the workbook's (in the globals) or the sheet's protection password hash. A sheet's
// record stays raw: the writer puts the sheet's protection records where it stands.
void TXLSReadXLS::RecPASSWORD() {
  const std::uint16_t hash = TRecordBody(Body_, Header_.Length).U16(0);
  if (SheetIndex_ >= 0 && Worksheet_) {
    Worksheet_->SheetProtection.password = hash;
    return;
  }
  M_.Workbook->WorkbookProtection.workbookPassword = hash;
  KeepSetting(true);
}

// PROTECT: the workbook's structure or the sheet locked; SCENPROTECT and OBJPROTECT: a protected
// sheet's scenarios and objects. Any value but 0 protects (other producers write 2 or 0xFFFF). The
// writer makes a sheet's records from the model.
void TXLSReadXLS::RecPROTECT() {
  const bool on = TRecordBody(Body_, Header_.Length).U16(0) != 0;
  if (SheetIndex_ >= 0 && Worksheet_) {
    wb::TXc12SheetProtection& p = Worksheet_->SheetProtection;
    switch (Header_.RecID) {
      case 0x0012: p.sheet = on; return KeepSetting(Version_ >= 5);
      case 0x00DD: p.scenarios = on; break;
      default: p.objects = on; break;
    }
    StoreRaw_ = false;
    return;
  }
  if (Header_.RecID == 0x0012) {
    M_.Workbook->WorkbookProtection.lockStructure = on;
    KeepSetting(Version_ >= 5);
  }
}

// FEATHDR of the sheet protection (shared feature type 2): what a protected sheet still allows.
// Other features stay raw.
void TXLSReadXLS::RecFEATHDR() {
  TRecordBody b(Body_, Header_.Length);
  if (!Worksheet_ || SheetIndex_ < 0 || !b.Has(12, 2) || b.U16(12) != 2) return;
  SetSheetProtectionAllows(Worksheet_->SheetProtection,
                           b.Has(19, 2) ? b.U16(19) & ALL_SHEET_PROTECTIONS : ALL_SHEET_PROTECTIONS);
  StoreRaw_ = false;
}

// WINDOW1: the workbook's first view.
void TXLSReadXLS::RecWINDOW1() {
  if (SheetIndex_ >= 0 && Worksheet_) return;
  // BIFF5's record is BIFF8's.
  if (Version_ < 5) return;
  TRecordBody b(Body_, Header_.Length);
  wb::TXc12BookViews& views = M_.Workbook->BookViews;
  if (views.Count() == 0) views.Add();
  wb::TXc12BookView& v = *views.GetItem(0);
  v.xWindow = b.I16(0);
  v.yWindow = b.I16(2);
  v.windowWidth = b.U16(4);
  v.windowHeight = b.U16(6);
  const std::uint8_t f = b.U8(8);
  v.visibility = (f & 1) ? wb::ST_Visibility_::hidden : wb::ST_Visibility_::visible;
  v.minimized = (f & 2) != 0;
  v.showHorizontalScroll = (f & 8) != 0;
  v.showVerticalScroll = (f & 0x10) != 0;
  v.showSheetTabs = (f & 0x20) != 0;
  v.activeTab = b.U16(10);
  v.firstSheet = b.U16(12);
  v.tabRatio = b.U16(16);
  v.autoFilterDateGrouping = true;
  KeepSetting(true);
}

// COUNTRY belongs to the workbook: one met inside a sheet (some BIFF5 producers put it there) stands
// for the workbook's when the globals held none, rather than a second, contradicting record beside
// the default one.
void TXLSReadXLS::RecCOUNTRY() {
  if (InSheet_) {
    StoreRaw_ = false;
    if (!CountryRead_ && Header_.Length == 4) Doc_.Globals().SetRecord(MakeIdLen(Header_.RecID, 4), Body_);
    CountryRead_ = true;
    return;
  }
  CountryRead_ = true;
  // A BIFF5 workbook's too: kept raw, it was saved beside the default one.
  KeepSetting(Version_ >= 5);
}

// GRIDSET, HCENTER, VCENTER, PRINTHEADERS, PRINTGRIDLINES: a sheet's print options.
void TXLSReadXLS::RecPrintOption() {
  if (Worksheet_) {
    wb::TXc12PrintOptions& po = Worksheet_->PrintOptions;
    const bool on = TRecordBody(Body_, Header_.Length).U16(0) == 1;
    switch (Header_.RecID) {
      case 0x0082: po.gridLinesSet = on; break;
      case 0x0083: po.horizontalCentered = on; break;
      case 0x0084: po.verticalCentered = on; break;
      case 0x002A: po.headings = on; break;
      case 0x002B: po.gridLines = on; break;
    }
  }
  KeepSetting(Version_ >= 5);
}

// SETUP: a sheet's page setup, and the header and footer margins.
void TXLSReadXLS::RecSETUP() {
  // BIFF4 producers also write the record's first 12 bytes alone: no resolution, header or footer
  // distance and copies, which keep the sheet's.
  if (Worksheet_ && Header_.Length >= 12) {
    TRecordBody b(Body_, Header_.Length);
    wb::TXc12PageSetup& ps = Worksheet_->PageSetup;
    const std::uint16_t f = b.U16(10);
    ps.paperSize = b.U16(0);
    ps.scale = b.U16(2);
    ps.firstPageNumber = b.I16(4);
    ps.fitToWidth = b.U16(6);
    ps.fitToHeight = b.U16(8);
    if (Header_.Length >= 34) {
      ps.horizontalDpi = b.U16(12);
      ps.verticalDpi = b.U16(14);
      ps.copies = b.U16(32);
      Worksheet_->PageMargins.header = b.F64(16);
      Worksheet_->PageMargins.footer = b.F64(24);
    }
    ps.pageOrder = (f & 1) ? wb::ST_PageOrder_::overThenDown : wb::ST_PageOrder_::downThenOver;
    ps.orientation = (f & 2) ? wb::ST_Orientation_::portrait : wb::ST_Orientation_::landscape;
    ps.blackAndWhite = (f & 8) != 0;
    ps.draft = (f & 0x10) != 0;
    // Without this flag the pages are numbered from 1 whatever the first page number says.
    ps.useFirstPageNumber = (f & 0x80) != 0;
    ps.cellComments = (f & 0x20) ? ((f & 0x200) ? wb::ST_CellComments_::atEnd : wb::ST_CellComments_::asDisplayed)
                                 : wb::ST_CellComments_::none;
    ps.errors = static_cast<std::uint8_t>((f >> 10) & 3);
    if (f & 4) {  // no printer data: the defaults
      ps.paperSize = 9;
      ps.scale = 100;
      ps.horizontalDpi = 600;
      ps.verticalDpi = 600;
      ps.copies = 1;
      ps.orientation = wb::ST_Orientation_::portrait;
    }
  }
  KeepSetting(Version_ >= 5);
}

// HEADER, FOOTER: a sheet's first header or footer text, written back from the model.
void TXLSReadXLS::RecHeaderFooter() {
  StoreRaw_ = false;
  // Files before BIFF5 hold the record as BIFF5 does; the writer's place for it is of BIFF5 on.
  if (Version_ >= 5) Storage_->SetPlaceholder(INTERNAL_PLACEHOLDER_SHEET_FIRST + 1);
  if (!Worksheet_ || Header_.Length == 0) return;
  TRecordBody b(Body_, Header_.Length);
  std::u16string text;
  if (Version_ >= 6) b.Unicode(2, b.U16(0), text);
  else text = Ansi(b, 1, b.U8(0));
  wb::TXc12HeaderFooter& hf = Worksheet_->HeaderFooter;
  (Header_.RecID == 0x0014 ? hf.firstHeader : hf.firstFooter) = text;
}

// VERTICALPAGEBREAKS, HORIZONTALPAGEBREAKS: a sheet's manual page breaks, written back from the model.
void TXLSReadXLS::RecPageBreaks() {
  StoreRaw_ = false;
  // A BIFF4 worksheet file fills no record storage: its sheet's holds the place already.
  if (Version_ != 4) Storage_->SetPlaceholder(INTERNAL_PLACEHOLDER_SHEET_FIRST);
  if (!Worksheet_) return;
  TRecordBody b(Body_, Header_.Length);
  wb::TXc12PageBreaks& breaks = Header_.RecID == 0x001A ? Worksheet_->ColBreaks : Worksheet_->RowBreaks;
  const int count = b.U16(0);
  const int size = Version_ >= 6 ? 6 : 2;
  b.Need(2, count * size);
  for (int i = 0; i < count; ++i) {
    wb::TXc12Break* br = breaks.Add();
    br->id = b.U16(2 + i * size);
    br->min = Version_ >= 6 ? b.U16(4 + i * size) : 0;
    br->max = Version_ >= 6 ? b.U16(6 + i * size) : 0xFFFF;
    // The format holds the breaks a user set, never those the program placed itself.
    br->man = true;
  }
}

// SELECTION: a selection of the sheet's view, written back from the model.
void TXLSReadXLS::RecSELECTION() {
  StoreRaw_ = false;
  if (Version_ < 5 || !Worksheet_) return;
  TRecordBody b(Body_, Header_.Length);
  wb::TXc12Selection* sel = SheetView().Selections.Add();
  sel->pane = b.U8(0);
  sel->activeCell = wb::TXLSCellArea{b.U16(1), b.U16(1), b.U16(3), b.U16(3)};
  sel->activeCellId = b.U16(5);
  const int count = b.U16(7);
  b.Need(9, count * 6);
  sel->sqref.Clear();
  for (int i = 0; i < count; ++i)
    sel->sqref.Add(b.U8(13 + 6 * i), b.U16(9 + 6 * i), b.U8(14 + 6 * i), b.U16(11 + 6 * i));
}

// PANE: the view's split, positions kept in file units (rows and columns frozen, twips split).
void TXLSReadXLS::RecPANE() {
  StoreRaw_ = false;
  if (!Worksheet_) return;
  TRecordBody b(Body_, Header_.Length);
  wb::TXc12Pane& pane = SheetView().Pane;
  pane.Present = true;
  pane.xSplit = b.U16(0);
  pane.ySplit = b.U16(2);
  pane.topLeftCell = wb::TXLSCellArea{b.U16(4), b.U16(4), b.U16(6), b.U16(6)};
  pane.activePane = b.U8(8);
}

// SHEETEXT: the sheet's tab colour, as a palette index (icv 0x7F: none) and, in the record's long
// form, as a colour of any kind beside the conditional-format and publishing options. The writer
// makes the record from the model.
void TXLSReadXLS::RecSHEETEXT() {
  StoreRaw_ = false;
  if (!Worksheet_ || Header_.Length < 20) return;
  TRecordBody b(Body_, Header_.Length);
  wb::TXc12SheetPr& pr = Worksheet_->SheetPr;
  wb::TXc12Color& tab = pr.tabColor;
  const int icv = static_cast<int>(b.U32(16) & 0x7F);
  tab = wb::TXc12Color();
  tab.ColorType = wb::xctUnassigned;
  if (icv != 0x7F) wb::IndexToXc12Color(icv, tab);
  if (b.U32(12) >= 0x28 && b.Has(24, 16)) {
    const std::uint32_t options = b.U32(20);
    pr.enableFormatConditionsCalculation = (options & 0x80) != 0;
    pr.published = (options & 0x100) == 0;
    const std::uint32_t value = b.U32(28);
    switch (b.U32(24)) {
      case 0:
        // Automatic: no colour of its own (producers write it so for a plain tab).
        tab.ColorType = wb::xctUnassigned;
        break;
      case 1: wb::IndexToXc12Color(static_cast<int>(value), tab); break;
      case 2:
        // Red, green, blue, alpha.
        wb::SetXc12ColorRGB(static_cast<std::int32_t>((value & 0xFF000000u) | ((value & 0xFF) << 16) |
                                                      (value & 0xFF00) | ((value >> 16) & 0xFF)),
                            tab);
        break;
      case 3:
        tab = wb::TXc12Color();
        tab.ColorType = wb::xctTheme;
        tab.Index = static_cast<std::uint8_t>(std::min<std::uint32_t>(value, 255));
        tab.Tint = std::isfinite(b.F64(32)) ? std::clamp(b.F64(32), -1.0, 1.0) : 0;
        tab.ARGB = wb::Xc12ColorToRGB(tab);
        break;
      default: break;  // no colour of its own: the palette index stands
    }
  }
  // The sheet comes after the palette: an indexed colour takes this workbook's entry.
  if (tab.ColorType == wb::xctIndexed && tab.Index < 64) tab.ARGB = M_.StyleSheet->Palette[tab.Index];
}

// WRITEACCESS: kept as stored; the user name goes to the model.
void TXLSReadXLS::RecWRITEACCESS() {
  if (Version_ >= 6 && Header_.Length >= 3) {
    TRecordBody b(Body_, Header_.Length);
    std::u16string name;
    const int count = b.U16(0);
    if (b.Has(2, 1 + count)) b.Unicode(2, count, name);
    while (!name.empty() && name.back() == u' ') name.pop_back();
    M_.Workbook->WriteAccess = name;
  }
  KeepSetting(Version_ >= 6);
}

// DEFCOLWIDTH: the width of columns without their own, in characters of the default font without the
// cell's padding, as baseColWidth counts them (a defaultColWidth of 8 would be narrower by the padding);
// the writer writes it back.
void TXLSReadXLS::RecDEFCOLWIDTH() {
  if (Version_ < 5) {
    StoreRaw_ = false;
    return;
  }
  if (Worksheet_) Worksheet_->SheetFormatPr.baseColWidth = TRecordBody(Body_, Header_.Length).U16(0);
  KeepSetting(true);
}

// STANDARDWIDTH: the width of columns without their own in 1/256 of a character, padding included, as
// defaultColWidth counts it; it overrides DEFCOLWIDTH. The writer makes the record from the model, in
// either version.
void TXLSReadXLS::RecSTANDARDWIDTH() {
  StoreRaw_ = false;
  if (Worksheet_ && Header_.Length >= 2)
    Worksheet_->SheetFormatPr.defaultColWidth = TRecordBody(Body_, Header_.Length).U16(0) / 256.0;
}

// DEFAULTROWHEIGHT: the height of rows without a ROW record, in twips, and its flags: the height set
// by hand rather than the default font's, rows hidden, thick top and bottom borders. BIFF2's record
// holds the height alone, its bit 15 set when the height is the font's. The writer makes the record
// from the model; one of a file before BIFF5 is not kept raw.
void TXLSReadXLS::RecDEFAULTROWHEIGHT() {
  StoreRaw_ = false;
  if (Worksheet_) {
    TRecordBody b(Body_, Header_.Length);
    wb::TXc12SheetFormatPr& f = Worksheet_->SheetFormatPr;
    if (Header_.RecID == 0x0025) {
      const std::uint16_t height = b.U16(0);
      f.defaultRowHeight = height & 0x7FFF;
      f.customHeight = (height & 0x8000) == 0;
    } else {
      const std::uint16_t options = b.U16(0);
      f.defaultRowHeight = b.U16(2);
      f.customHeight = (options & 1) != 0;
      f.zeroHeight = (options & 2) != 0;
      f.thickTop = (options & 4) != 0;
      f.thickBottom = (options & 8) != 0;
    }
  }
  KeepSetting(Version_ >= 5);
}

// WSBOOL: the sheet's page-break, fit-to-page and outline settings.
void TXLSReadXLS::RecWSBOOL() {
  if (!Worksheet_ || Version_ < 5) return;
  const std::uint16_t w = TRecordBody(Body_, Header_.Length).U16(0);
  Worksheet_->SheetPr.PageSetUpPr.autoPageBreaks = (w & 1) != 0;
  Worksheet_->SheetPr.PageSetUpPr.fitToPage = (w & 0x100) != 0;
  Worksheet_->SheetPr.OutlinePr.applyStyles = (w & 0x20) != 0;
  Worksheet_->SheetPr.OutlinePr.summaryBelow = (w & 0x40) != 0;
  Worksheet_->SheetPr.OutlinePr.summaryRight = (w & 0x80) != 0;
  KeepSetting(true);
}

// WINDOW2: the sheet's view.
void TXLSReadXLS::RecWINDOW2() {
  if (Version_ < 5) {
    StoreRaw_ = false;
    return;
  }
  if (!Worksheet_) return KeepSetting(true);
  TRecordBody b(Body_, Header_.Length);
  wb::TXc12SheetView& v = SheetView();
  const std::uint16_t f = b.U16(0);
  v.topLeftCell = wb::TXLSCellArea{b.U16(2), b.U16(2), b.U16(4), b.U16(4)};
  v.showFormulas = (f & 1) != 0;
  v.showGridLines = (f & 2) != 0;
  v.showRowColHeaders = (f & 4) != 0;
  v.showZeros = (f & 0x10) != 0;
  v.defaultGridColor = (f & 0x20) != 0;
  v.rightToLeft = (f & 0x40) != 0;
  v.showOutlineSymbols = (f & 0x80) != 0;
  v.tabSelected = (f & 0x200) != 0;
  // A frozen pane that was split before freezing lacks the no-split flag (0x0100).
  if (f & 8) v.Pane.state = (f & 0x100) ? wb::ST_PaneState_::frozen : wb::ST_PaneState_::frozenSplit;
  if (Version_ >= 6 && Header_.Length >= 14) {
    v.colorId = b.U16(6);
    v.zoomScaleSheetLayoutView = b.U16(10);
    v.zoomScaleNormal = b.U16(12);
    if (v.zoomScaleNormal) v.zoomScale = v.zoomScaleNormal;
  } else if ((f & 0x20) || !b.Has(6, 4)) {
    v.colorId = 64;
  } else {
    // BIFF5 holds the grid colour itself (red, green, blue), where the model holds a palette index:
    // the entry of this workbook's palette holding it, else the nearest, named.
    const std::uint32_t rgb = b.U32(6) & 0xFFFFFF;
    const std::uint8_t index = wb::RGBToBIFFColorIndex(rgb, M_.StyleSheet->Palette);
    v.colorId = index;
    const std::uint32_t got = M_.StyleSheet->Palette[index] & 0xFFFFFF;
    if (got != rgb && Warns()) {
      auto hex = [](std::uint32_t Bgr) {
        return core::u16(core::format("#%02X%02X%02X", Bgr & 0xFF, (Bgr >> 8) & 0xFF, (Bgr >> 16) & 0xFF));
      };
      Warn(BookText() + u": the grid colour " + hex(rgb) + u" of sheet \"" + Worksheet_->Name +
               u"\" is not in the workbook's palette: it reads as the nearest colour there, " + hex(got),
           2002);
    }
  }
  if (f & 0x800) v.view = wb::ST_SheetViewType_::pageBreakPreview;
  KeepSetting(true);
}

// LEFTMARGIN, RIGHTMARGIN, TOPMARGIN, BOTTOMMARGIN: written from the model at their placeholder; a
// raw copy beside it would double them.
void TXLSReadXLS::RecMargin() {
  StoreRaw_ = false;
  if (Version_ >= 5) Storage_->SetPlaceholder(INTERNAL_PLACEHOLDER_SHEET_FIRST + 2);
  if (!Worksheet_) return;
  const double v = TRecordBody(Body_, Header_.Length).F64(0);
  wb::TXc12PageMargins& m = Worksheet_->PageMargins;
  switch (Header_.RecID) {
    case 0x0026: m.left = v; break;
    case 0x0027: m.right = v; break;
    case 0x0028: m.top = v; break;
    case 0x0029: m.bottom = v; break;
  }
}

namespace {

const std::uint8_t kURLMoniker[16] = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                                      0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
const std::uint8_t kFileMoniker[16] = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                       0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// UTF-16 characters up to the first NUL.
std::u16string Utf16At(const TRecordBody& B, int Offset, int Chars) {
  const std::uint8_t* p = B.At(Offset, Chars * 2);
  std::u16string s;
  for (int i = 0; i < Chars; ++i) {
    const char16_t c = static_cast<char16_t>(core::load_le16(p + 2 * i));
    if (c == 0) break;
    s += c;
  }
  return s;
}

// A 32-bit character count (with the terminating NUL) and the characters.
std::u16string CountedUtf16(const TRecordBody& B, int& Pos) {
  const std::uint32_t n = B.U32(Pos);
  if (n > 0x8000) throw Exception("record too short");
  std::u16string s = Utf16At(B, Pos + 4, static_cast<int>(n));
  Pos += 4 + static_cast<int>(n) * 2;
  return s;
}

}  // namespace

void TXLSReadXLS::RecHLINK() {
  StoreRaw_ = false;
  if (Version_ < 6 || !Worksheet_) return;
  TRecordBody b(Body_, Header_.Length);
  std::uint32_t flags = b.U32(28);
  wb::TXc12Hyperlink* h = Worksheet_->Hyperlinks->Add();
  h->Ref = wb::TXLSCellArea{b.U16(0), b.U16(2), b.U16(4), b.U16(6)};
  std::uint8_t kind = wb::xhltUnknown;
  if (!(flags & 0x160) && (flags & 0x03) == 0x03) kind = wb::xhltURL;
  else if (!(flags & 0x160) && (flags & 0x01)) kind = wb::xhltFile;
  else if (!(flags & 0x60) && (flags & 0x103) == 0x103) kind = wb::xhltUNC;
  else if (flags & 0x08) kind = wb::xhltWorkbook;
  h->Kind = kind;
  if (kind == wb::xhltUnknown) return;
  int pos = 32;
  if (b.Has(pos, 16) &&
      (std::memcmp(b.At(pos, 16), kURLMoniker, 16) == 0 || std::memcmp(b.At(pos, 16), kFileMoniker, 16) == 0))
    flags &= ~0x94u;
  if ((flags & 0x14) == 0x14) h->Display = CountedUtf16(b, pos);
  if (flags & 0x80) CountedUtf16(b, pos);  // target frame, not kept
  if (kind == wb::xhltURL || kind == wb::xhltFile) {
    const std::uint8_t* clsid = b.At(pos, 16);
    pos += 16;
    // The moniker says what the target is; the absolute flag alone makes a path from a drive look
    // like a URL.
    if (std::memcmp(clsid, kURLMoniker, 16) == 0) {
      h->Kind = kind = wb::xhltURL;
      const std::uint32_t bytes = b.U32(pos);
      if (bytes > 0x10000) throw Exception("record too short");
      h->SetAddress(Utf16At(b, pos + 4, static_cast<int>(bytes / 2)));
      pos += 4 + static_cast<int>(bytes);
    } else if (std::memcmp(clsid, kFileMoniker, 16) == 0) {
      h->Kind = kind = wb::xhltFile;
      const int up = b.U16(pos);
      const std::uint32_t len8 = b.U32(pos + 2);
      if (len8 > 0x10000) throw Exception("record too short");
      const std::uint8_t* p8 = b.At(pos + 6, static_cast<int>(len8));
      std::u16string path(p8, p8 + len8);
      while (!path.empty() && path.back() == 0) path.pop_back();
      pos += 6 + static_cast<int>(len8) + 24;  // the path, then a fixed 24-byte block
      // The path in UTF-16, when the record has it, whether or not an 8-bit path comes before it
      // (this writer gives none).
      if (b.Has(pos, 4) && b.U32(pos) > 0) {
        const std::uint32_t ext = b.U32(pos);
        const std::uint32_t bytes = b.U32(pos + 4);
        if (bytes > ext) throw Exception("record too short");
        path = Utf16At(b, pos + 10, static_cast<int>(bytes / 2));
        pos += 4 + static_cast<int>(ext);
      } else {
        pos += 4;
      }
      std::u16string address;
      for (int i = 0; i < up; ++i) address += u"..\\";
      h->SetAddress(address + path);
    }
  } else if (kind == wb::xhltUNC) {
    h->SetAddress(CountedUtf16(b, pos));
  }
  if (flags & 0x08) {
    // The location is the string that follows; only a record that ends before it leaves the
    // location to the description after its "#" (a description "Room #2" is not location "2").
    const std::size_t hash = h->Display.find(u'#');
    if (b.Has(pos, 4) || hash == std::u16string::npos || hash < 1) h->Location = CountedUtf16(b, pos);
    else h->Location = h->Display.substr(hash + 1);
    if (kind == wb::xhltWorkbook) {
      h->SetAddress(h->Location);
      // The record names a place in the workbook: it stays one when the place does not compile (its
      // sheet gone), not a file named after the place.
      if (h->Kind != wb::xhltWorkbook) {
        h->Kind = wb::xhltWorkbook;
        h->Address = h->Location;
      }
    }
  }
  std::uint16_t id;
  if (ReadNext(0x0800, 0x0800, id, Buf2_)) {
    TRecordBody t(Buf2_.data(), static_cast<int>(Buf2_.size()));
    if (t.Length() > 10) h->Tooltip = Utf16At(t, 10, (t.Length() - 10) / 2);
  }
}

wb::TXc12SheetView& TXLSReadXLS::SheetView() {
  if (Worksheet_->SheetViews.Count() == 0) Worksheet_->SheetViews.Add();
  return *Worksheet_->SheetViews.GetItem(0);
}

void TXLSReadXLS::RecMERGECELLS() {
  StoreRaw_ = false;
  Storage_->SetPlaceholder(INTERNAL_PLACEHOLDER_SHEET_LAST);
  if (!Worksheet_) return;
  TRecordBody b(Body_, Header_.Length);
  const int count = b.U16(0);
  b.Need(2, count * 8);
  wb::TXc12MergedCells& merged = *Worksheet_->MergedCells;
  for (int i = 0; i < count; ++i) {
    wb::TXLSCellArea a;
    a.Row1 = b.U16(2 + 8 * i);
    a.Row2 = b.U16(4 + 8 * i);
    a.Col1 = b.U16(6 + 8 * i);
    a.Col2 = b.U16(8 + 8 * i);
    if (a.Row2 < a.Row1 || a.Col2 < a.Col1 || a.Col2 > wb::XLS_MAXCOL97) continue;
    if (!MergedAreas_.insert({a.Col1, a.Row1, a.Col2, a.Row2}).second) continue;
    merged.AddArea(a);
  }
}

void TXLSReadXLS::RecSUPBOOK() {
  StoreRaw_ = false;
  Doc_.Globals().SetPlaceholder(INTERNAL_PLACEHOLDER_GLOBALS_FIRST + 2);
  Doc_.ExternalNames().AddSupBook(Body_, Header_.Length);
}

void TXLSReadXLS::RecEXTERNNAME() {
  StoreRaw_ = false;
  Doc_.Globals().SetPlaceholder(INTERNAL_PLACEHOLDER_GLOBALS_FIRST + 2);
  Doc_.ExternalNames().AddExternName(Body_, Header_.Length);
}

void TXLSReadXLS::RecEXTERNSHEET() {
  StoreRaw_ = false;
  Doc_.Globals().SetPlaceholder(INTERNAL_PLACEHOLDER_GLOBALS_FIRST + 2);
  Doc_.ExternalNames().ReadExternSheet(Body_, Header_.Length);
}

void TXLSReadXLS::RecXCT() {
  StoreRaw_ = false;
  TRecordBody b(Body_, Header_.Length);
  int count = b.I16(0);
  if (count < 0) count = -count;
  const int sheet = b.Has(2, 2) ? b.U16(2) : 0;
  if (Version_ >= 6) Doc_.ExternalNames().AddCachedSheet(sheet);
  std::uint16_t id;
  for (int i = 0; i < count; ++i) {
    if (Stream_->PeekRecordId() != 0x005A) break;
    if (!ReadNext(0x005A, 0x005A, id, Buf2_)) throw Exception("CRN record missing");
    if (Version_ >= 6) Doc_.ExternalNames().AddCRN(sheet, Buf2_.data(), static_cast<int>(Buf2_.size()));
  }
}

wb::TXc12DefinedName& TXLSReadXLS::AddName(std::uint16_t Flags, int Code, const std::u16string& Text, int Local) {
  wb::TXc12DefinedNames& names = *M_.Workbook->DefinedNames;
  wb::TXc12DefinedName* n = nullptr;
  if (Flags & 0x0020) {
    std::uint8_t builtin = 8;
    switch (Code) {
      case 0: builtin = 0; break;
      case 3: builtin = 1; break;
      case 4: builtin = 2; break;
      case 5: builtin = 3; break;
      case 6: builtin = 4; break;
      case 7: builtin = 5; break;
      case 12: builtin = 6; break;
      case 13: builtin = 7; break;  // the model has an id for _FilterDatabase too
      default: break;
    }
    n = names.AddBuiltIn(builtin, Local);
    if (builtin == 8) n->RawBuiltInCode = static_cast<std::uint8_t>(Code);
  } else {
    if (Text.empty()) throw Exception("Name is empty");
    n = names.Add(Text, Local);
  }
  n->Hidden = (Flags & 1) != 0;
  n->Function = (Flags & 2) != 0;
  n->VbProcedure = (Flags & 4) != 0;
  n->Xlm = (Flags & 8) != 0;                   // a procedure: a call of it in a cell runs the macro
  n->FunctionGroupId = (Flags & 0x0FC0) >> 6;  // bits 6 to 11, as the writer puts them
  return *n;
}

void TXLSReadXLS::RecNAME() {
  StoreRaw_ = false;
  TRecordBody b(Body_, Header_.Length);
  const std::uint16_t flags = b.U16(0);
  const int name_len = b.U8(3);
  const int cce = b.U16(4);
  const int sheet = b.U16(8);
  // The file numbers every sheet, chart sheets included; the model numbers its worksheets.
  const int local = sheet > 0 ? WorksheetOfTab(sheet - 1) : -1;
  int pos;
  wb::TXc12DefinedName* n = nullptr;
  if (flags & 0x0020) {
    b.Need(14, 2);
    const std::uint8_t code = (b.U8(14) & 1) ? static_cast<std::uint8_t>(b.U16(15)) : b.U8(15);
    n = &AddName(flags, code, {}, local);
    pos = 15 + ((b.U8(14) & 1) ? 2 * name_len : name_len);
  } else {
    std::u16string text;
    pos = b.Unicode(14, name_len, text);
    n = &AddName(flags, -1, text, local);
  }
  const std::uint8_t* def = b.At(pos, cce);
  pos += cce;
  // The values of array constants follow the tokens, before the texts.
  int extra = 0;
  if (cce > 0) {
    try {
      extra = BIFF8ExtraSize(def, cce, Body_ + pos, b.Length() - pos);
    } catch (const std::exception& e) {
      if (M_.Errors)
        M_.Errors->Warning(u"The definition of name \"" + n->GetDisplayName() + u"\" is read without its extra data (" +
                               core::utf8_to_utf16(e.what()) + u")",
                           2002);
    }
    n->Compiled.assign({static_cast<std::uint8_t>(extra > 0 ? 0xFE : 0xFF)});
    if (extra > 0)
      n->Compiled.insert(n->Compiled.end(), {static_cast<std::uint8_t>(extra), static_cast<std::uint8_t>(extra >> 8)});
    n->Compiled.insert(n->Compiled.end(), def, def + cce + extra);
    // A definition whose tokens do not decode keeps them for an .xls save; the user hears of it here,
    // not as a text of the error where the definition is shown, or a save that leaves it out. So does
    // one into another workbook through an entry that names no SUPBOOK, or no name of that book.
    try {
      std::u16string text;
      const TExternalNames& ext = Doc_.ExternalNames();
      DecodeFormulaBIFF(
          n->Compiled.data(), static_cast<int>(n->Compiled.size()), -1, text, u',',
          [&ext](std::uint8_t Kind, int Index, std::u16string& Text, int, int, int NameIndex) {
            // An entry past the list (a name of a file without EXTERNSHEET) is no part of this check.
            if (Kind == 2 && Index < static_cast<int>(ext.ExtSheets.size()) && ext.GetInternalSheetIndex(Index) < 0)
              ext.GetExternRefText(Index, NameIndex, Text);
          },
          0, 0);
    } catch (const std::exception& e) {
      if (M_.Errors)
        M_.Errors->Warning(BookText() + u": the definition of name \"" + n->GetDisplayName() + u"\" does not decode (" +
                               core::utf8_to_utf16(e.what()) +
                               u"): an .xls save keeps it as read, an .xlsx save leaves the name out",
                           2002);
    }
  }
  pos += extra;
  n->PublishToServer = (flags & 0x1000) != 0;
  n->WorkbookParameter = (flags & 0x2000) != 0;
  if (b.U8(2) != 0) n->ShortcutKey = std::u16string(1, static_cast<char16_t>(b.U8(2)));
  std::u16string* texts[4] = {&n->CustomMenu, &n->Description, &n->Help, &n->StatusBar};
  for (int i = 0; i < 4; ++i) {
    const int l = b.U8(10 + i);
    if (l > 0 && b.Has(pos, 1)) pos = b.Unicode(pos, l, *texts[i]);
  }
}

}  // namespace biff
