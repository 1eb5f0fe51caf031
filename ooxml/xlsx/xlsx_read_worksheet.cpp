// Everything of a worksheet part besides its cells, rows and columns: properties, views, merges,
// hyperlinks, protection, filters and sorting, conditional formats, validations, print settings
// and the smaller lists. Elements are copied attribute by attribute into the sheet's model record
// of the same name; cell references become 0-based areas.
#include <algorithm>

#include "core/unicode.h"
#include "ooxml/opc/opc_xlsx.h"
#include "ooxml/spreadsheetml/gen/spreadsheetml.h"
#include "ooxml/xlsx/gen/worksheet_maps.h"
#include "ooxml/xlsx/xlsx_reader.h"
#include "ooxml/xlsx/xlsx_sheet_contents.h"
#include "workbook/cell_references.h"
#include "workbook/exceptions.h"
#include "workbook/manager.h"
#include "workbook/style_sheet.h"
#include "workbook/worksheet_data.h"

namespace ooxml {

namespace wb = workbook;
using namespace sml;

// Named, not anonymous: the build joins this unit with its siblings.
namespace xlsx_sheet_contents {

using TColorFn = std::function<void(const TCT_Color&, wb::TXc12Color&)>;

wb::TXLSCellArea Area(const std::u16string& Text) {
  wb::TXLSCellArea a;
  if (!wb::AreaStrToCellArea(Text, a)) wb::ClearCellArea(a);
  return a;
}

// Whether Text begins with a URL scheme ("https:", "mailto:"): two characters at least, as "C:" is
// a drive.
bool HasUrlScheme(const std::u16string& Text) {
  std::size_t i = 0;
  auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  while (i < Text.size() && (letter(Text[i]) || (i > 0 && ((Text[i] >= u'0' && Text[i] <= u'9') || Text[i] == u'+' ||
                                                           Text[i] == u'-' || Text[i] == u'.'))))
    ++i;
  return i >= 2 && i < Text.size() && Text[i] == u':';
}

// An area inside the grid with its corners in order; what else a damaged file gives is not kept.
bool OnGrid(const wb::TXLSCellArea& A) {
  return A.Col1 >= 0 && A.Row1 >= 0 && A.Col1 <= A.Col2 && A.Row1 <= A.Row2 && A.Col2 <= wb::XLS_MAXCOL &&
         A.Row2 <= wb::XLS_MAXROW;
}

void Areas(const TStringXpgList& List, wb::TCellAreas& Target) {
  Target.Clear();
  Target.SetAsText(List.GetDelimitedText());
}

// The DXF a rule or filter names: none for a negative id, the list's error past its end.
wb::TXc12DXF* DXF(const wb::TXc12DataStyleSheet& Styles, int Id) {
  if (Id < 0) return nullptr;
  if (Id >= Styles.DXFs->Count())
    throw wb::Exception("The worksheet refers to differential format " + std::to_string(Id) +
                        ", which the styles do not hold");
  return Styles.DXFs->GetItem(Id);
}

void ReadPane(const TCT_Pane& E, wb::TXc12Pane& P) {
  CopyFromBinding(E, P);
  P.topLeftCell = Area(E.topLeftCell);
  P.Present = true;
}

void ReadSelection(const TCT_Selection& E, wb::TXc12Selection& S) {
  CopyFromBinding(E, S);
  S.activeCell = Area(E.activeCell);
  // Without sqref the selection keeps its default, the cell A1.
  if (E.sqref.GetCount() > 0) Areas(E.sqref, S.sqref);
}

// A pivot field index or position the file left out is the model's none; 0 is the first field.
std::int32_t ModelIndex(std::int32_t V) { return V == XPG_UNSET_INT ? wb::kXc12NoIndex : V; }
// An unsigned field index keeps its bits: 4294967294, the data field, is -2 in the model.
std::int32_t ModelIndex(std::uint32_t V) {
  return V == XPG_UNSET_HEX ? wb::kXc12NoIndex : static_cast<std::int32_t>(V);
}

void ReadPivotArea(const TCT_PivotArea& E, wb::TXc12PivotArea& A) {
  CopyFromBinding(E, A);
  A.field = ModelIndex(E.field);
  A.fieldPosition = ModelIndex(E.fieldPosition);
  A.offset = Area(E.offset);
  A.axis = E.axis == ST_Axis_::XPG_UNSET ? wb::kXc12NoAxis : E.axis;
  const TCT_PivotAreaReferenceXpgList& refs = E.references->reference;
  for (int i = 0; i < refs.Count(); ++i) {
    const TCT_PivotAreaReference& r = *refs[i];
    wb::TXc12PivotAreaReference& m = *A.References.Add();
    CopyFromBinding(r, m);
    m.field = ModelIndex(r.field);
    for (int j = 0; j < r.x.Count(); ++j) m.Items.Add(r.x[j]->v);
  }
}

void ReadSheetViews(const TCT_SheetViews& E, wb::TXc12SheetViews& Views) {
  Views.Clear();
  for (int i = 0; i < E.sheetView.Count(); ++i) {
    const TCT_SheetView& v = *E.sheetView[i];
    wb::TXc12SheetView& m = *Views.Add();
    CopyFromBinding(v, m);
    m.topLeftCell = Area(v.topLeftCell);
    if (v.pane->Assigned()) ReadPane(*v.pane, m.Pane);
    for (int j = 0; j < v.selection.Count(); ++j) ReadSelection(*v.selection[j], *m.Selections.Add());
    for (int j = 0; j < v.pivotSelection.Count(); ++j) {
      const TCT_PivotSelection& p = *v.pivotSelection[j];
      wb::TXc12PivotSelection& s = *m.PivotSelections.Add();
      CopyFromBinding(p, s);
      s.axis = p.axis == ST_Axis_::XPG_UNSET ? wb::kXc12NoAxis : p.axis;
      ReadPivotArea(*p.pivotArea, s.PivotArea);
    }
  }
}

void ReadPrintOptions(const TCT_PrintOptions& E, wb::TXc12PrintOptions& P) { CopyFromBinding(E, P); }

void ReadPageMargins(const TCT_PageMargins& E, wb::TXc12PageMargins& P) {
  CopyFromBinding(E, P);
  P.Given = true;
}

void ReadHeaderFooter(const TCT_HeaderFooter& E, wb::TXc12HeaderFooter& H) { CopyFromBinding(E, H); }

void ReadPageBreaks(const TCT_PageBreak& E, wb::TXc12PageBreaks& List) {
  for (int i = 0; i < E.brk.Count(); ++i) {
    const TCT_Break& b = *E.brk[i];
    wb::TXc12Break& m = *List.Add();
    CopyFromBinding(b, m);
  }
}

void ReadSortState(const TCT_SortState& E, wb::TXc12SortState& S) {
  CopyFromBinding(E, S);
  S.Ref = Area(E.ref);
  for (int i = 0; i < E.sortCondition.Count(); ++i) {
    const TCT_SortCondition& c = *E.sortCondition[i];
    wb::TXc12SortCondition& m = *S.SortConditions.Add();
    CopyFromBinding(c, m);
    m.ref = Area(c.ref);
  }
}

void ReadAutoFilter(const TCT_AutoFilter& E, wb::TXc12AutoFilter& F, const wb::TXc12DataStyleSheet& Styles) {
  F.Ref = Area(E.ref);
  for (int i = 0; i < E.filterColumn.Count(); ++i) {
    const TCT_FilterColumn& c = *E.filterColumn[i];
    wb::TXc12FilterColumn& m = *F.Columns.Add();
    CopyFromBinding(c, m);
    CopyFromBinding(*c.filters, m.Filters);
    for (int j = 0; j < c.filters->filter.Count(); ++j) m.Filters.Values.push_back(c.filters->filter[j]->val);
    for (int j = 0; j < c.filters->dateGroupItem.Count(); ++j) {
      const TCT_DateGroupItem& d = *c.filters->dateGroupItem[j];
      wb::TXc12DateGroupItem& g = *m.Filters.DateGroupItems.Add();
      CopyFromBinding(d, g);
      g.dateTimeGrouping =
          d.dateTimeGrouping == ST_DateTimeGrouping_::XPG_UNSET ? ST_DateTimeGrouping_::year : d.dateTimeGrouping;
    }
    if (c.top10->Assigned()) {
      m.Top10.InUse = true;
      CopyFromBinding(*c.top10, m.Top10);
    }
    const TCT_CustomFilterXpgList& custom = c.customFilters->customFilter;
    if (custom.Count() > 0) {
      // The model holds two conditions, as the file format allows.
      m.CustomFilters.InUse = true;
      CopyFromBinding(*c.customFilters, m.CustomFilters);
      CopyFromBinding(*custom[0], m.CustomFilters.Filter1);
      if (custom.Count() > 1) CopyFromBinding(*custom[1], m.CustomFilters.Filter2);
    }
    if (c.dynamicFilter->Assigned()) {
      CopyFromBinding(*c.dynamicFilter, m.DynamicFilter);
    } else {
      m.DynamicFilter.Type = wb::TXc12DynamicFilter::kNotInUse;
    }
    if (c.colorFilter->Assigned()) {
      m.ColorFilter.dxf = DXF(Styles, c.colorFilter->dxfId);
      CopyFromBinding(*c.colorFilter, m.ColorFilter);
    }
    if (c.iconFilter->Assigned()) {
      m.IconFilter.iconSet =
          c.iconFilter->iconSet == ST_IconSetType_::XPG_UNSET ? ST_IconSetType_::_3Arrows : c.iconFilter->iconSet;
      CopyFromBinding(*c.iconFilter, m.IconFilter);
    }
  }
  if (E.sortState->Assigned()) ReadSortState(*E.sortState, F.SortState);
}

void ReadCfvo(const TCT_Cfvo& E, wb::TXc12Cfvo& C) {
  CopyFromBinding(E, C);
  C.type = E.type == ST_CfvoType_::XPG_UNSET ? ST_CfvoType_::num : E.type;
}

void ReadConditionalFormatting(const TCT_ConditionalFormatting& E, wb::TXc12ConditionalFormatting& F,
                               const wb::TXc12DataStyleSheet& Styles, const TColorFn& Color) {
  CopyFromBinding(E, F);
  Areas(E.sqref, F.Sqref);
  for (int i = 0; i < E.cfRule.Count(); ++i) {
    const TCT_CfRule& r = *E.cfRule[i];
    wb::TXc12CfRule& m = *F.Rules.Add();
    CopyFromBinding(r, m);
    // Unset enumerations keep the model's "not given".
    if (r.type != ST_CfType_::XPG_UNSET) m.type = r.type;
    if (r.operator_ != ST_ConditionalFormattingOperator_::XPG_UNSET) m.Operator = r.operator_;
    if (r.timePeriod != ST_TimePeriod_::XPG_UNSET) m.timePeriod = r.timePeriod;
    m.dxf = DXF(Styles, r.dxfId);
    // Formula texts as the legacy road stores them: the text, compiled when first evaluated.
    for (int j = 0; j < std::min(r.formula.GetCount(), 3); ++j) m.SetFormula(j, r.formula.GetItem(j));
    if (r.colorScale->Assigned()) {
      for (int j = 0; j < r.colorScale->cfvo.Count(); ++j) ReadCfvo(*r.colorScale->cfvo[j], *m.ColorScale.Cfvos.Add());
      for (int j = 0; j < r.colorScale->color.Count(); ++j) {
        wb::TXc12Color c;
        Color(*r.colorScale->color[j], c);
        m.ColorScale.Colors.Add(c);
      }
    }
    if (r.dataBar->Assigned()) {
      const TCT_DataBar& d = *r.dataBar;
      CopyFromBinding(d, m.DataBar);
      if (d.cfvo.Count() > 0) ReadCfvo(*d.cfvo[0], m.DataBar.Cfvo1);
      if (d.cfvo.Count() > 1) ReadCfvo(*d.cfvo[1], m.DataBar.Cfvo2);
      if (d.color->Assigned()) Color(*d.color, m.DataBar.Color);
    }
    if (r.iconSet->Assigned()) {
      const TCT_IconSet& s = *r.iconSet;
      CopyFromBinding(s, m.IconSet);
      for (int j = 0; j < s.cfvo.Count(); ++j) ReadCfvo(*s.cfvo[j], *m.IconSet.Cfvos.Add());
    }
  }
}

void ReadDataValidations(const TCT_DataValidations& E, wb::TXc12DataValidations& List) {
  CopyFromBinding(E, List);
  for (int i = 0; i < E.dataValidation.Count(); ++i) {
    const TCT_DataValidation& v = *E.dataValidation[i];
    wb::TXc12DataValidation& m = *List.Add();
    CopyFromBinding(v, m);
    Areas(v.sqref, m.Sqref);
  }
}

void ReadSheetPr(const TCT_SheetPr& E, wb::TXc12SheetPr& P, const TColorFn& Color) {
  CopyFromBinding(E, P);
  P.syncRef = Area(E.syncRef);
  // Without the element the sheet has no tab colour: the automatic one would be written back.
  if (E.tabColor->Assigned()) Color(*E.tabColor, P.tabColor);
  if (E.outlinePr->Assigned()) CopyFromBinding(*E.outlinePr, P.OutlinePr);
  if (E.pageSetUpPr->Assigned()) CopyFromBinding(*E.pageSetUpPr, P.PageSetUpPr);
}

void ReadSheetFormatPr(const TCT_SheetFormatPr& E, wb::TXc12SheetFormatPr& F) {
  CopyFromBinding(E, F);
  F.defaultRowHeight = E.defaultRowHeight * 20;  // twentieths of a point
}

void ReadSheetProtection(const TCT_SheetProtection& E, wb::TXc12SheetProtection& P) { CopyFromBinding(E, P); }

void ReadScenarios(const TCT_Scenarios& E, wb::TXc12Scenarios& S, const wb::TXc12DataStyleSheet& Styles) {
  CopyFromBinding(E, S);
  Areas(E.sqref, S.sqref);
  for (int i = 0; i < E.scenario.Count(); ++i) {
    const TCT_Scenario& s = *E.scenario[i];
    wb::TXc12Scenario& m = *S.Add();
    CopyFromBinding(s, m);
    for (int j = 0; j < s.inputCells.Count(); ++j) {
      const TCT_InputCells& c = *s.inputCells[j];
      wb::TXc12InputCell& ic = *m.InputCells.AddFromText(c.r);
      CopyFromBinding(c, ic);
      const int id = c.numFmtId;
      ic.numFmt = id >= 0 && id < Styles.NumberFormats->Count() ? Styles.NumberFormats->GetItem(id) : nullptr;
    }
  }
}

void ReadDataConsolidate(const TCT_DataConsolidate& E, wb::TXc12DataConsolidate& D) {
  CopyFromBinding(E, D);
  for (int i = 0; i < E.dataRefs->dataRef.Count(); ++i) {
    const TCT_DataRef& r = *E.dataRefs->dataRef[i];
    wb::TXc12DataRef& m = *D.DataRefs.Add();
    CopyFromBinding(r, m);
    m.ref = Area(r.ref);
  }
}

void ReadIgnoredErrors(const TCT_IgnoredErrors& E, wb::TXc12IgnoredErrors& List) {
  for (int i = 0; i < E.ignoredError.Count(); ++i) {
    const TCT_IgnoredError& e = *E.ignoredError[i];
    wb::TXc12IgnoredError& m = *List.Add();
    CopyFromBinding(e, m);
    Areas(e.sqref, m.sqref);
  }
}

void ReadSmartTags(const TCT_SmartTags& E, wb::TXc12SmartTags& List) {
  for (int i = 0; i < E.cellSmartTags.Count(); ++i) {
    const TCT_CellSmartTags& c = *E.cellSmartTags[i];
    wb::TXc12CellSmartTags& m = *List.Add();
    m.Ref.SetAsText(c.r);
    for (int j = 0; j < c.cellSmartTag.Count(); ++j) {
      const TCT_CellSmartTag& t = *c.cellSmartTag[j];
      wb::TXc12CellSmartTag& mt = *m.Add();
      CopyFromBinding(t, mt);
      for (int k = 0; k < t.cellSmartTagPr.Count(); ++k) CopyFromBinding(*t.cellSmartTagPr[k], *mt.Add());
    }
  }
}

void ReadObjectLists(const TCT_Worksheet& E, wb::TXc12DataWorksheet& W) {
  for (int i = 0; i < E.customProperties->customPr.Count(); ++i)
    CopyFromBinding(*E.customProperties->customPr[i], *W.CustomProperties.Add());
  for (int i = 0; i < E.cellWatches->cellWatch.Count(); ++i) {
    auto ref = std::make_unique<wb::TCellRef>();
    ref->SetAsText(E.cellWatches->cellWatch[i]->r);
    W.CellWatches.Add(std::move(ref));
  }
  for (int i = 0; i < E.oleObjects->oleObject.Count(); ++i) {
    const TCT_OleObject& o = *E.oleObjects->oleObject[i];
    wb::TXc12OleObject& m = *W.OleObjects.Add();
    CopyFromBinding(o, m);
    m.oleUpdate = o.oleUpdate == ST_OleUpdate_::XPG_UNSET ? ST_OleUpdate_::OLEUPDATE_ALWAYS : o.oleUpdate;
  }
  for (int i = 0; i < E.controls->control.Count(); ++i) {
    CopyFromBinding(*E.controls->control[i], *W.Controls.Add());
  }
  ReadWebPublishItems(*E.webPublishItems, W.WebPublishItems);
}

void ReadWebPublishItems(const TCT_WebPublishItems& E, wb::TXc12WebPublishItems& List) {
  for (int i = 0; i < E.webPublishItem.Count(); ++i) {
    const TCT_WebPublishItem& p = *E.webPublishItem[i];
    wb::TXc12WebPublishItem& m = *List.Add();
    CopyFromBinding(p, m);
    m.sourceType = p.sourceType == ST_WebSourceType_::XPG_UNSET ? ST_WebSourceType_::sheet : p.sourceType;
    m.sourceRef = Area(p.sourceRef);
  }
}

}  // namespace xlsx_sheet_contents

using namespace xlsx_sheet_contents;

void TXLSReadXLSX::HookSheetContents(TCT_Worksheet& Sheet) {
  MergedAreas_.clear();
  Sheet.mergeCells->OnReadMergeCell = [this](TCT_MergeCell& m) {
    // A range off the grid, or one given twice, is dropped as the legacy reader drops it; one in
    // lower case ("a3:b3") is the range it names, as a cell reference in lower case is.
    std::u16string ref = m.ref;
    for (char16_t& c : ref)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    const wb::TXLSCellArea a = Area(ref);
    if (!OnGrid(a) || !MergedAreas_.insert({a.Col1, a.Row1, a.Col2, a.Row2}).second) {
      if (Manager_->Errors)
        Manager_->Errors->Warning(u"Merged range \"" + m.ref + u"\" of sheet \"" + CurrentSheet_->Name +
                                      u"\" is left out: " +
                                      (OnGrid(a) ? u"it repeats a merged range" : u"it names no range of the sheet"),
                                  2002);
      return;
    }
    CurrentSheet_->MergedCells->AddArea(a);
  };
  Sheet.hyperlinks->OnReadHyperlink = [this](TCT_Hyperlink& h) { ReadHyperlink(h); };
}

void TXLSReadXLSX::ReadHyperlink(const TCT_Hyperlink& H) {
  const wb::TXLSCellArea ref = Area(H.ref);
  if (!OnGrid(ref)) {
    if (Manager_->Errors) Manager_->Errors->Warning(u"Hyperlink at \"" + H.ref + u"\" left out", 2001);
    return;
  }
  wb::TXc12Hyperlink& link = *CurrentSheet_->Hyperlinks->Add();
  link.Ref = ref;
  // An external target lives in the sheet's relationships; an internal one is the location. A
  // target or location that starts with the fragment marker "#" is a place in this workbook
  // (some writers put one in front, or give such a link a relationship too).
  std::u16string address;
  if (!H.r_id.empty())
    Package_->GetSheetRelTarget(core::utf16_to_utf8(CurrentSheet_->RelationshipId), core::utf16_to_utf8(H.r_id),
                                address);
  const bool internal = H.r_id.empty() || (!address.empty() && address[0] == u'#');
  if (H.r_id.empty()) address = H.location;
  if (!address.empty() && address[0] == u'#') address.erase(0, 1);
  // A file's target may hold the place within it after "#" ("report.xlsx#Sheet1!A1"): the place is
  // the link's location, and the file its address. A web address keeps its fragment.
  std::u16string place;
  const std::size_t hash = address.find(u'#');
  if (!internal && H.location.empty() && hash != std::u16string::npos && !HasUrlScheme(address)) {
    place = address.substr(hash + 1);
    address.resize(hash);
  }
  {
    // Telling a place from a file compiles the text: it must not make the names a sheet's formulas
    // may make ("Book1.xlsx" would become a name of the workbook).
    struct TQuiet {
      wb::IXLSFormulaHandler* Handler;
      explicit TQuiet(wb::IXLSFormulaHandler* H) : Handler(H) {
        if (Handler) Handler->SetMakeUndefinedNames(false);
      }
      ~TQuiet() {
        if (Handler) Handler->SetMakeUndefinedNames(true);
      }
    } quiet(FormulaHandler_);
    link.SetAddress(address);
  }
  // A place in this workbook stays one, whatever it names: a sheet the workbook lacks, or a name
  // the reference syntax does not take, is no file to link to.
  if (internal && !address.empty()) {
    link.Kind = wb::xhltWorkbook;
    link.Address = address;
  } else if (!internal && link.Kind == wb::xhltWorkbook) {
    // A relationship's target is outside the workbook, also a file name that reads as one of its
    // names ("Book2.xlsx").
    link.Kind = wb::xhltFile;
    link.Address = address;
  }
  link.Location = place.empty() ? H.location : place;
  link.Display = H.display;
  link.Tooltip = H.tooltip;
}

template <class Binding>
void TXLSReadXLSX::ReadPageSetup(const Binding& E, wb::TXc12PageSetup& P) {
  CopyFromBinding(E, P);
  // A paper size the file leaves out is none given (the binding tells it from a stated Letter, 1,
  // which a save writes again, the page setup with it, where nothing else is set).
  if (E.paperSize == XPG_UNSET_INT) {
    P.paperSize = 0;
    // An element that states nothing else either (<pageSetup/>) is a page setup of Letter paper, its
    // default: a save would leave out an element of defaults alone, and a reader give its own paper.
    Binding bare(nullptr);
    CopyToBinding(P, bare);
    if (E.r_id.empty() && bare.CheckAssigned() == 0) P.paperSize = 1;
  }
  P.ZeroPaperSizeGiven = E.paperSize == 0;
  if (E.r_id.empty()) return;
  // A printer-settings relationship that leads nowhere leaves the page setup without settings.
  std::unique_ptr<wb::TStream> settings = Package_->ReadPrinterSettings(core::utf16_to_utf8(E.r_id));
  if (settings) P.LoadPrinterSettings(std::move(settings));
}
template void TXLSReadXLSX::ReadPageSetup(const TCT_PageSetup&, wb::TXc12PageSetup&);
template void TXLSReadXLSX::ReadPageSetup(const TCT_CsPageSetup&, wb::TXc12PageSetup&);

void TXLSReadXLSX::ReadDialogsheet(TOPCItem& Item) {
  const std::u16string what = u"dialog sheet \"" + CurrentSheet_->Name + u"\"";
  wb::TXc12DataWorksheet& w = *CurrentSheet_;
  try {
    Item.OpenMode = kOPCReading;
    std::unique_ptr<wb::TStream> part = Package_->ReadItem(&Item);
    Package_->CloseItem(&Item);
    std::unique_ptr<TXPGDocXLSX> doc = NewDocument();
    LoadPart(*doc, *part, *doc->Root().dialogsheet, u"dialogsheet", what);
    const TCT_Dialogsheet& E = *doc->Root().dialogsheet;
    ReadSheetProtection(*E.sheetProtection, w.SheetProtection);
    // The page setup's printer settings are related from the dialog sheet's part.
    Package_->SheetItem = &Item;
    if (E.printOptions->Assigned()) ReadPrintOptions(*E.printOptions, w.PrintOptions);
    if (E.pageMargins->Assigned()) ReadPageMargins(*E.pageMargins, w.PageMargins);
    if (E.pageSetup->Assigned()) ReadPageSetup(*E.pageSetup, w.PageSetup);
    if (E.headerFooter->Assigned()) ReadHeaderFooter(*E.headerFooter, w.HeaderFooter);
    Package_->SheetItem = nullptr;
  } catch (const core::Error& e) {
    Package_->SheetItem = nullptr;
    WarnPartLeftOut(e, what + u" part", u"and the sheet's protection and page settings with it");
  }
}

void TXLSReadXLSX::ReadSheetContents(const TCT_Worksheet& E) {
  wb::TXc12DataWorksheet& w = *CurrentSheet_;
  const wb::TXc12DataStyleSheet& styles = *Manager_->StyleSheet;
  const TColorFn color = [this](const TCT_Color& c, wb::TXc12Color& out) { ReadColor(c, out); };
  if (E.sheetPr->Assigned()) ReadSheetPr(*E.sheetPr, w.SheetPr, color);
  w.SetDimension(Area(E.dimension->ref));
  if (E.sheetViews->Assigned()) ReadSheetViews(*E.sheetViews, w.SheetViews);
  ReadSheetFormatPr(*E.sheetFormatPr, w.SheetFormatPr);
  w.SheetCalcPr.fullCalcOnLoad = E.sheetCalcPr->fullCalcOnLoad;
  ReadSheetProtection(*E.sheetProtection, w.SheetProtection);
  for (int i = 0; i < E.protectedRanges->protectedRange.Count(); ++i) {
    const TCT_ProtectedRange& r = *E.protectedRanges->protectedRange[i];
    wb::TXc12ProtectedRange& m = *w.ProtectedRanges.Add();
    CopyFromBinding(r, m);
    Areas(r.sqref, m.sqref);
  }
  if (E.scenarios->scenario.Count() > 0) ReadScenarios(*E.scenarios, w.Scenarios, styles);
  if (E.autoFilter->Assigned()) ReadAutoFilter(*E.autoFilter, *w.AutoFilter, styles);
  if (E.sortState->Assigned()) ReadSortState(*E.sortState, w.SortState);
  if (E.dataConsolidate->Assigned()) {
    ReadDataConsolidate(*E.dataConsolidate, w.DataConsolidate);
    // A reference's relationship names the workbook it reads from: its target goes with it.
    TOPCItem* sheet = Package_->WorkbookItem
                          ? Package_->WorkbookItem->FindById(core::utf16_to_utf8(CurrentSheet_->RelationshipId))
                          : nullptr;
    for (int i = 0; i < w.DataConsolidate.DataRefs.Count(); ++i) {
      wb::TXc12DataRef& r = *w.DataConsolidate.DataRefs.GetItem(i);
      TOPCItem* rel = sheet && !r.RId.empty() ? sheet->FindById(core::utf16_to_utf8(r.RId)) : nullptr;
      if (!rel || rel->TargetMode == kOPCInternal) continue;
      r.RelTarget = rel->GetTarget();
      r.RelType = rel->RelType;
      rel->MarkRead();
    }
  }
  for (int i = 0; i < E.customSheetViews->customSheetView.Count(); ++i)
    ReadCustomSheetView(*E.customSheetViews->customSheetView[i], *w.CustomSheetViews.Add());
  if (E.phoneticPr->Assigned()) CopyFromBinding(*E.phoneticPr, w.PhoneticPr);
  for (int i = 0; i < E.conditionalFormatting.Count(); ++i)
    ReadConditionalFormatting(*E.conditionalFormatting[i], *w.ConditionalFormats->Add(), styles, color);
  if (E.dataValidations->Assigned()) ReadDataValidations(*E.dataValidations, *w.DataValidations);
  if (E.printOptions->Assigned()) ReadPrintOptions(*E.printOptions, w.PrintOptions);
  if (E.pageMargins->Assigned()) ReadPageMargins(*E.pageMargins, w.PageMargins);
  if (E.pageSetup->Assigned()) ReadPageSetup(*E.pageSetup, w.PageSetup);
  if (E.headerFooter->Assigned()) ReadHeaderFooter(*E.headerFooter, w.HeaderFooter);
  if (E.rowBreaks->Assigned()) ReadPageBreaks(*E.rowBreaks, w.RowBreaks);
  if (E.colBreaks->Assigned()) ReadPageBreaks(*E.colBreaks, w.ColBreaks);
  ReadObjectLists(E, w);
  ReadIgnoredErrors(*E.ignoredErrors, w.IgnoredErrors);
  ReadSmartTags(*E.smartTags, w.SmartTags);
}

void TXLSReadXLSX::ReadCustomSheetView(const TCT_CustomSheetView& E, wb::TXc12CustomSheetView& V) {
  CopyFromBinding(E, V);
  V.topLeftCell = Area(E.topLeftCell);
  if (E.pane->Assigned()) ReadPane(*E.pane, V.Pane);
  if (E.selection->Assigned()) ReadSelection(*E.selection, V.Selection);
  if (E.rowBreaks->brk.Count() > 0) ReadPageBreaks(*E.rowBreaks, V.RowBreaks);
  if (E.colBreaks->brk.Count() > 0) ReadPageBreaks(*E.colBreaks, V.ColBreaks);
  if (E.pageMargins->Assigned()) ReadPageMargins(*E.pageMargins, V.PageMargins);
  if (E.printOptions->Assigned()) ReadPrintOptions(*E.printOptions, V.PrintOptions);
  if (E.pageSetup->Assigned()) ReadPageSetup(*E.pageSetup, V.PageSetup);
  if (E.headerFooter->Assigned()) ReadHeaderFooter(*E.headerFooter, V.HeaderFooter);
  if (E.autoFilter->Assigned()) ReadAutoFilter(*E.autoFilter, V.AutoFilter, *Manager_->StyleSheet);
}

// ---------------------------------------------------------------------------------------------
// Differential formats and table styles of the styles part

void TXLSReadXLSX::ReadDXFs(const TCT_Stylesheet& S) {
  const TCT_DxfXpgList& list = S.dxfs->dxf;
  for (int i = 0; i < list.Count(); ++i) {
    const TCT_Dxf& e = *list[i];
    wb::TXc12DXF& dxf = *Manager_->StyleSheet->DXFs->Add();
    if (e.font->Assigned()) ReadFont(*e.font, *dxf.AddFont());
    // A differential format's number format is its mask alone; the id is the file's business.
    if (e.numFmt->Assigned()) dxf.AddNumFmt()->SetMask(e.numFmt->formatCode);
    if (e.fill->Assigned()) ReadFill(*e.fill, *dxf.AddFill());
    if (e.alignment->Assigned()) ReadAlignment(*e.alignment, *dxf.AddAlignment());
    if (e.border->Assigned()) ReadBorder(*e.border, *dxf.AddBorder());
    if (e.protection->Assigned())
      dxf.SetProtection(static_cast<std::uint8_t>((e.protection->locked ? 1 : 0) | (e.protection->hidden ? 2 : 0)));
  }
}

void TXLSReadXLSX::ReadTableStyles(const TCT_Stylesheet& S) {
  wb::TXc12DataStyleSheet& sheet = *Manager_->StyleSheet;
  const TCT_TableStyles& e = *S.tableStyles;
  sheet.TableStyles->DefaultTableStyle = e.defaultTableStyle;
  sheet.TableStyles->DefaultPivotStyle = e.defaultPivotStyle;
  for (int i = 0; i < e.tableStyle.Count(); ++i) {
    const TCT_TableStyle& t = *e.tableStyle[i];
    wb::TXc12TableStyle& style = *sheet.TableStyles->Add();
    style.SetName(t.name);
    style.SetPivot(t.pivot ? 1 : 0);
    style.SetTable(t.table ? 1 : 0);
    for (int j = 0; j < t.tableStyleElement.Count(); ++j) {
      const TCT_TableStyleElement& el = *t.tableStyleElement[j];
      wb::TXc12TableStyleElement& m = *style.GetTableStyleElements().Add();
      m.SetType(el.type);
      m.SetSize(el.size);
      // An element without a format id uses the first format, when there is one.
      if (el.dxfId >= 0 || sheet.DXFs->Count() > 0) m.SetDXF(DXF(sheet, std::max(el.dxfId, 0)));
    }
  }
}

}  // namespace ooxml
