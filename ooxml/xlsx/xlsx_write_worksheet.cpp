// Worksheet and chartsheet parts with the parts that hang off a sheet: drawing, VML drawing,
// printer settings, comments, tables with their query tables, kept pivot tables. The worksheet
// root is filled from the sheet's records and streamed into its archive entry, the rows and cells
// through TXLSWriteSheetData.
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/unicode.h"
#include "ooxml/opc/opc_streams.h"
#include "ooxml/opc/opc_xlsx.h"
#include "ooxml/sheetdrawing/drawing_document.h"
#include "ooxml/spreadsheetml/gen/spreadsheetml.h"
#include "ooxml/xlsx/gen/worksheet_maps.h"
#include "ooxml/spreadsheetml/sml_document.h"
#include "ooxml/xlsx/xlsx_write_sheet_data.h"
#include "ooxml/xlsx/xlsx_writer.h"
#include "workbook/cell_references.h"
#include "workbook/error_manager.h"
#include "workbook/manager.h"
#include "workbook/pivot_data.h"
#include "workbook/style_sheet.h"
#include "workbook/workbook_data.h"
#include "workbook/worksheet_data.h"

namespace ooxml {

namespace wb = workbook;
using namespace sml;

namespace xlsx_write_sheet {

// The VML drawing a sheet with notes gets when it has none of its own: the shape layout and the
// note shape type, to which one shape per note is appended.
constexpr char16_t kDefaultVml[] =
    u"<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    u"xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\t"
    u"<o:shapelayout v:ext=\"edit\">\t<o:idmap v:ext=\"edit\" data=\"1\"/>\t</o:shapelayout>\t"
    u"<v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" path=\"m,l,21600r21600,l21600,xe\">\t"
    u"<v:stroke joinstyle=\"miter\"/>\t<v:path gradientshapeok=\"t\" o:connecttype=\"rect\"/>\t</v:shapetype>\t</xml>";

// A kept tree stored as the whole data of Item, which is then closed.
void StoreTree(TOPC_XLSX& Package, TOPCItem* Item, const TXpgSimpleDOM& Tree) {
  XmlMemoryStream text;
  Tree.SaveToStream(text);
  io::TMemoryStream data;
  data.WriteBuffer(text.Data().data(), static_cast<std::int64_t>(text.Data().size()));
  data.SetPosition(0);
  Package.WriteItem(Item, data);
  Package.CloseItem(Item);
}

// The binding's rule types that carry a data bar and an icon set.
constexpr std::uint8_t kRuleDataBar = ST_CfType_::dataBar;
constexpr std::uint8_t kRuleIconSet = ST_CfType_::iconSet;
// Value object types that need no value: the lowest and the highest value.
constexpr std::uint8_t kCfvoMax = ST_CfvoType_::max;
constexpr std::uint8_t kCfvoMin = ST_CfvoType_::min;

bool CfvoInUse(const wb::TXc12Cfvo& C) { return !C.val.empty() || C.type == kCfvoMax || C.type == kCfvoMin; }

std::u16string Ref(const wb::TXLSCellArea& Area) { return wb::CellAreaToRefStr(Area); }

// Each area cell to cell, whole rows and columns too ("A1:A1048576", not the model's "A:A"): a
// reference list holds cell references, and openpyxl refuses a workbook whose lists hold "A:A".
void SetAreas(TStringXpgList& List, const wb::TBaseCellAreas& Areas) {
  List.Clear();
  for (const auto& a : Areas) List.Add(a->GetAsText());
}

// The model's "no axis" is the binding's unset value, which is left out.
std::uint8_t Axis(std::uint8_t Value) { return Value >= wb::kXc12NoAxis ? ST_Axis_::XPG_UNSET : Value; }

void FillPane(const wb::TXc12Pane& P, TCT_Pane& E) {
  CopyToBinding(P, E);
  E.topLeftCell = Ref(P.topLeftCell);
}

void FillSelection(const wb::TXc12Selection& S, TCT_Selection& E) {
  CopyToBinding(S, E);
  E.activeCell = Ref(S.activeCell);
  if (S.sqref.Count() > 0) SetAreas(E.sqref, S.sqref);
}

// The model's none for a pivot field index or position is the binding's unset value, which is
// left out; 0, the first field, is written.
std::int32_t BindingIndex(std::int32_t V) { return V == wb::kXc12NoIndex ? XPG_UNSET_INT : V; }
std::uint32_t BindingUnsignedIndex(std::int32_t V) {
  return V == wb::kXc12NoIndex ? XPG_UNSET_HEX : static_cast<std::uint32_t>(V);
}

void FillPivotArea(const wb::TXc12PivotArea& A, TCT_PivotArea& E) {
  CopyToBinding(A, E);
  E.field = BindingIndex(A.field);
  E.fieldPosition = BindingIndex(A.fieldPosition);
  E.offset = Ref(A.offset);
  E.axis = Axis(A.axis);
  for (int i = 0; i < A.References.Count(); ++i) {
    const wb::TXc12PivotAreaReference& r = *A.References.GetItem(i);
    TCT_PivotAreaReference& m = *E.references->reference.Add();
    CopyToBinding(r, m);
    m.field = BindingUnsignedIndex(r.field);
    m.count = r.Items.Count();
    for (int j = 0; j < r.Items.Count(); ++j) m.x.Add()->v = r.Items.GetItems(j);
  }
  E.references->count = E.references->reference.Count();
}

void FillSheetViews(const wb::TXc12SheetViews& Views, TCT_SheetViews& E) {
  for (int i = 0; i < Views.Count(); ++i) {
    const wb::TXc12SheetView& v = *Views.GetItem(i);
    TCT_SheetView& m = *E.sheetView.Add();
    CopyToBinding(v, m);
    m.topLeftCell = Ref(v.topLeftCell);
    FillPane(v.Pane, *m.pane);
    for (int j = 0; j < v.Selections.Count(); ++j) FillSelection(*v.Selections.GetItem(j), *m.selection.Add());
    for (int j = 0; j < v.PivotSelections.Count(); ++j) {
      const wb::TXc12PivotSelection& p = *v.PivotSelections.GetItem(j);
      TCT_PivotSelection& s = *m.pivotSelection.Add();
      CopyToBinding(p, s);
      s.axis = Axis(p.axis);
      FillPivotArea(p.PivotArea, *s.pivotArea);
    }
  }
}

void FillSortState(const wb::TXc12SortState& S, TCT_SortState& E) {
  CopyToBinding(S, E);
  E.ref = Ref(S.Ref);
  for (int i = 0; i < S.SortConditions.Count(); ++i) {
    const wb::TXc12SortCondition& c = *S.SortConditions.GetItem(i);
    TCT_SortCondition& m = *E.sortCondition.Add();
    CopyToBinding(c, m);
    m.ref = Ref(c.ref);
  }
}

void FillAutoFilter(const wb::TXc12AutoFilter& F, TCT_AutoFilter& E) {
  E.ref = Ref(F.Ref);
  for (int i = 0; i < F.Columns.Count(); ++i) {
    const wb::TXc12FilterColumn& c = *F.Columns.GetItem(i);
    TCT_FilterColumn& m = *E.filterColumn.Add();
    CopyToBinding(c, m);
    CopyToBinding(c.Filters, *m.filters);
    for (const std::u16string& v : c.Filters.Values) m.filters->filter.Add()->val = v;
    for (int j = 0; j < c.Filters.DateGroupItems.Count(); ++j) {
      const wb::TXc12DateGroupItem& d = *c.Filters.DateGroupItems.GetItem(j);
      TCT_DateGroupItem& g = *m.filters->dateGroupItem.Add();
      CopyToBinding(d, g);
    }
    if (c.Top10.InUse) {
      CopyToBinding(c.Top10, *m.top10);
    }
    if (!c.CustomFilters.Filter1.val.empty()) {
      CopyToBinding(c.CustomFilters, *m.customFilters);
      CopyToBinding(c.CustomFilters.Filter1, *m.customFilters->customFilter.Add());
      if (!c.CustomFilters.Filter2.val.empty()) {
        CopyToBinding(c.CustomFilters.Filter2, *m.customFilters->customFilter.Add());
      }
    }
    if (c.DynamicFilter.Type != wb::TXc12DynamicFilter::kNotInUse) {
      CopyToBinding(c.DynamicFilter, *m.dynamicFilter);
    }
    if (c.ColorFilter.dxf) {
      m.colorFilter->dxfId = c.ColorFilter.dxf->Index;
      CopyToBinding(c.ColorFilter, *m.colorFilter);
    }
    if (c.IconFilter.iconId >= 0) {
      CopyToBinding(c.IconFilter, *m.iconFilter);
    }
  }
  FillSortState(F.SortState, *E.sortState);
}

void FillCfvo(const wb::TXc12Cfvo& C, TCT_Cfvo& E) { CopyToBinding(C, E); }

void FillPageBreaks(const wb::TXc12PageBreaks& Breaks, TCT_PageBreak& E) {
  int manual = 0;
  for (int i = 0; i < Breaks.Count(); ++i) {
    const wb::TXc12Break& b = *Breaks.GetItem(i);
    TCT_Break& m = *E.brk.Add();
    CopyToBinding(b, m);
    if (b.man) ++manual;
  }
  E.manualBreakCount = manual;
}

void FillPageMargins(const wb::TXc12PageMargins& P, TCT_PageMargins& E) {
  CopyToBinding(P, E);
  // Margins a sheet states are written as a read element is, also when all six are 0.
  if (P.Given) E.FAssigned |= xaRead;
}

template <class Binding>
void FillPageSetup(const wb::TXc12PageSetup& P, Binding& E) {
  // 0 is the model's "no paper size given", which the file has no value for, unless the file read
  // stated that 0.
  if (P.paperSize > 0 || (P.paperSize == 0 && P.ZeroPaperSizeGiven)) E.paperSize = P.paperSize;
  CopyToBinding(P, E);
}

void FillPrintOptions(const wb::TXc12PrintOptions& P, TCT_PrintOptions& E) { CopyToBinding(P, E); }

void FillHeaderFooter(const wb::TXc12HeaderFooter& H, TCT_HeaderFooter& E) {
  // A first-page text shows only under differentFirst. Without it (an .xls holds one header and one
  // footer, read as the first-page texts) it is the text of every page, which is the odd-page one.
  wb::TXc12HeaderFooter h = H;
  if (!h.differentFirst) {
    if (h.oddHeader.empty()) std::swap(h.oddHeader, h.firstHeader);
    if (h.oddFooter.empty()) std::swap(h.oddFooter, h.firstFooter);
  }
  CopyToBinding(h, E);
}

void FillCustomSheetViews(const wb::TXc12CustomSheetViews& Views, TCT_CustomSheetViews& E) {
  for (int i = 0; i < Views.Count(); ++i) {
    const wb::TXc12CustomSheetView& v = *Views.GetItem(i);
    TCT_CustomSheetView& m = *E.customSheetView.Add();
    CopyToBinding(v, m);
    m.topLeftCell = Ref(v.topLeftCell);
    FillPane(v.Pane, *m.pane);
    FillSelection(v.Selection, *m.selection);
    if (v.RowBreaks.Count() > 0) FillPageBreaks(v.RowBreaks, *m.rowBreaks);
    if (v.ColBreaks.Count() > 0) FillPageBreaks(v.ColBreaks, *m.colBreaks);
    FillPageMargins(v.PageMargins, *m.pageMargins);
    FillPrintOptions(v.PrintOptions, *m.printOptions);
    FillPageSetup(v.PageSetup, *m.pageSetup);
    FillHeaderFooter(v.HeaderFooter, *m.headerFooter);
    FillAutoFilter(v.AutoFilter, *m.autoFilter);
  }
}

void FillCellSmartTags(const wb::TXc12SmartTags& Tags, TCT_SmartTags& E) {
  for (int i = 0; i < Tags.Count(); ++i) {
    const wb::TXc12CellSmartTags& c = *Tags.GetItem(i);
    TCT_CellSmartTags& m = *E.cellSmartTags.Add();
    m.r = c.Ref.GetAsText();
    for (int j = 0; j < c.Count(); ++j) {
      const wb::TXc12CellSmartTag& t = *c.GetItem(j);
      TCT_CellSmartTag& mt = *m.cellSmartTag.Add();
      CopyToBinding(t, mt);
      for (int k = 0; k < t.Count(); ++k) CopyToBinding(*t.GetItem(k), *mt.cellSmartTagPr.Add());
    }
  }
}

void FillWebPublishItems(const wb::TXc12WebPublishItems& Items, TCT_WebPublishItems& E) {
  for (int i = 0; i < Items.Count(); ++i) {
    const wb::TXc12WebPublishItem& p = *Items.GetItem(i);
    TCT_WebPublishItem& m = *E.webPublishItem.Add();
    CopyToBinding(p, m);
    m.sourceRef = Ref(p.sourceRef);
  }
  E.count = E.webPublishItem.Count();
}

void FillSheetPr(const wb::TXc12SheetPr& P, TCT_SheetPr& E) {
  CopyToBinding(P, E);
  E.syncRef = Ref(P.syncRef);
  CopyToBinding(P.OutlinePr, *E.outlinePr);
  CopyToBinding(P.PageSetUpPr, *E.pageSetUpPr);
}

void FillSheetProtection(const wb::TXc12SheetProtection& P, TCT_SheetProtection& E) { CopyToBinding(P, E); }

void FillScenarios(const wb::TXc12Scenarios& S, TCT_Scenarios& E) {
  CopyToBinding(S, E);
  SetAreas(E.sqref, S.sqref);
  for (int i = 0; i < S.Count(); ++i) {
    const wb::TXc12Scenario& s = *S.GetItem(i);
    TCT_Scenario& m = *E.scenario.Add();
    CopyToBinding(s, m);
    m.count = s.InputCells.Count();
    for (int j = 0; j < s.InputCells.Count(); ++j) {
      const wb::TXc12InputCell& c = *s.InputCells.GetItem(j);
      TCT_InputCells& ic = *m.inputCells.Add();
      ic.r = wb::ColRowToRefStr(c.Col, c.Row);
      CopyToBinding(c, ic);
      ic.numFmtId = c.numFmt ? c.numFmt->Index : 0;
    }
  }
}

void FillDataConsolidate(const wb::TXc12DataConsolidate& D, TCT_DataConsolidate& E) {
  CopyToBinding(D, E);
  for (int i = 0; i < D.DataRefs.Count(); ++i) {
    const wb::TXc12DataRef& r = *D.DataRefs.GetItem(i);
    TCT_DataRef& m = *E.dataRefs->dataRef.Add();
    CopyToBinding(r, m);
    m.ref = Ref(r.ref);
  }
  E.dataRefs->count = E.dataRefs->dataRef.Count();
}

void FillDataValidations(const wb::TXc12DataValidations& List, TCT_DataValidations& E) {
  CopyToBinding(List, E);
  for (int i = 0; i < List.Count(); ++i) {
    const wb::TXc12DataValidation& v = *List.GetItem(i);
    TCT_DataValidation& m = *E.dataValidation.Add();
    CopyToBinding(v, m);
    SetAreas(m.sqref, v.Sqref);
  }
  E.count = E.dataValidation.Count();
}

void FillIgnoredErrors(const wb::TXc12IgnoredErrors& List, TCT_IgnoredErrors& E) {
  for (int i = 0; i < List.Count(); ++i) {
    const wb::TXc12IgnoredError& e = *List.GetItem(i);
    TCT_IgnoredError& m = *E.ignoredError.Add();
    CopyToBinding(e, m);
    SetAreas(m.sqref, e.sqref);
  }
}

// The part relationship Id of the sheet names, when it is a part kept from the read (kept parts are
// written first, related again under the ids they had) of a type ending in one of Types; else null.
const TOPCItem* KeptPart(const TOPCItem& SheetItem, const std::u16string& Id,
                         std::initializer_list<std::u16string_view> Types) {
  const TOPCItem* part = Id.empty() ? nullptr : SheetItem.FindById(core::utf16_to_utf8(Id));
  if (!part || part->TargetMode != kOPCInternal) return nullptr;
  for (std::u16string_view t : Types)
    if (part->RelType.ends_with(t)) return part;
  return nullptr;
}

// What names a part the save does not hold is left out, since readers refuse a package whose sheet
// names no part; said with what it was.
void LeftOut(wb::TXLSErrorManager* Errors, const std::u16string& What, const wb::TXc12DataWorksheet& W,
             std::u16string_view Holds, const std::u16string& Id) {
  if (Errors)
    Errors->Warning(u"The .xlsx save leaves out the " + What + u" of sheet \"" + W.Name + u"\": the part that holds " +
                        std::u16string(Holds) + u" (relationship " + (Id.empty() ? std::u16string(u"none") : Id) +
                        u") is not in the workbook",
                    2002);
}

// A custom property's value, an embedded object and a control are parts of their own, which the save
// carries only when they were kept from the read. Each is written naming the relationship the save
// made. An embedded object without an id (a linked one names its source by its link) names no part
// and is written as it is.
void FillObjectLists(const wb::TXc12DataWorksheet& W, const TOPCItem& SheetItem, wb::TXLSErrorManager* Errors,
                     TCT_Worksheet& E) {
  for (int i = 0; i < W.CustomProperties.Count(); ++i) {
    const wb::TXc12CustomProperty& p = *W.CustomProperties.GetItem(i);
    if (const TOPCItem* part = KeptPart(SheetItem, p.RId, {u"/customProperty"})) {
      TCT_CustomProperty& m = *E.customProperties->customPr.Add();
      CopyToBinding(p, m);
      m.r_id = core::utf8_to_utf16(part->GetId());
    } else {
      LeftOut(Errors, u"custom property \"" + p.name + u"\"", W, u"its value", p.RId);
    }
  }
  for (int i = 0; i < W.CellWatches.Count(); ++i)
    E.cellWatches->cellWatch.Add()->r = W.CellWatches.GetItem(i)->GetAsText();
  for (int i = 0; i < W.OleObjects.Count(); ++i) {
    const wb::TXc12OleObject& o = *W.OleObjects.GetItem(i);
    const TOPCItem* part = KeptPart(SheetItem, o.RId, {u"/oleObject", u"/package"});
    if (!part && !o.RId.empty()) {
      LeftOut(Errors,
              u"embedded object \"" + o.progId + u"\" (shape " + core::utf8_to_utf16(std::to_string(o.shapeId)) + u")",
              W, u"it", o.RId);
      continue;
    }
    TCT_OleObject& m = *E.oleObjects->oleObject.Add();
    CopyToBinding(o, m);
    if (part) m.r_id = core::utf8_to_utf16(part->GetId());
  }
  for (int i = 0; i < W.Controls.Count(); ++i) {
    const wb::TXc12Control& c = *W.Controls.GetItem(i);
    const TOPCItem* part = KeptPart(SheetItem, c.RId, {u"/control"});
    if (!part) {
      LeftOut(Errors, u"control \"" + c.name + u"\" (shape " + core::utf8_to_utf16(std::to_string(c.shapeId)) + u")", W,
              u"it", c.RId);
      continue;
    }
    TCT_Control& m = *E.controls->control.Add();
    CopyToBinding(c, m);
    m.r_id = core::utf8_to_utf16(part->GetId());
  }
  FillWebPublishItems(W.WebPublishItems, *E.webPublishItems);
}

sheetdrawing::TXPGDocXLSXDrawing* DrawingOf(const wb::TXc12DataWorksheet& Sheet) {
  return dynamic_cast<sheetdrawing::TXPGDocXLSXDrawing*>(Sheet.Drawing.get());
}

bool HasDrawing(const wb::TXc12DataWorksheet& Sheet) {
  sheetdrawing::TXPGDocXLSXDrawing* doc = DrawingOf(Sheet);
  return doc && sheetdrawing::HasAnchors(doc->GetDrawing());
}

}  // namespace xlsx_write_sheet

using namespace xlsx_write_sheet;

// ---------------------------------------------------------------------------------------------
// Merged cells and hyperlinks, asked for while the worksheet root is written

void TXLSWriteXLSX::NextMergedCell(TCT_MergeCell* Cell, bool& More) {
  const wb::TXc12MergedCells& merged = *CurrentSheet_->MergedCells;
  if (!Cell) {
    More = merged.Count() > 0;
    return;
  }
  More = MergeIndex_ < merged.Count();
  if (!More) return;
  Cell->ref = merged.GetItem(MergeIndex_++)->GetAsText();
}

void TXLSWriteXLSX::NextHyperlink(TCT_Hyperlink* Link, bool& More) {
  const wb::TXc12Hyperlinks& links = *CurrentSheet_->Hyperlinks;
  if (!Link) {
    More = links.Count() > 0;
    return;
  }
  More = HyperlinkIndex_ < links.Count();
  if (!More) return;
  const wb::TXc12Hyperlink& h = *links.GetItem(HyperlinkIndex_++);
  Link->ref = Ref(h.Ref);
  Link->tooltip = h.Tooltip;
  Link->display = h.Display;
  if (h.Kind == wb::xhltWorkbook) {
    Link->location = h.Address;
    return;
  }
  Link->location = h.Location;
  // A link with no target beyond its location (an unclassified place in the workbook) gets no
  // relationship: one with an empty or location-only target would lead nowhere.
  if (h.Address.empty() || (h.Kind == wb::xhltUnknown && h.Address == h.Location)) return;
  TOPCItem* target = Package_->CreateHyperlink(CurrentSheetItem_, h.Address);
  Link->r_id = core::utf8_to_utf16(target->GetId());
  target->Close();
}

// ---------------------------------------------------------------------------------------------
// Satellite parts

void TXLSWriteXLSX::WriteDrawing(TOPCItem* SheetItem, std::string& Id) {
  sheetdrawing::TXPGDocXLSXDrawing* doc = DrawingOf(*CurrentSheet_);
  Id.clear();
  if (!doc) return;
  // What the drawing's writer, or that of a chart in it, holds but cannot write is told with the part
  // it was to be in, known once the part is written; the same report twice is told once with its
  // count. Shared, since a chart keeps its handler until the next save gives it another.
  struct TNotWritten {
    std::u16string What;
    bool InChart = false;
    int Times = 1;
  };
  auto notWritten = std::make_shared<std::vector<TNotWritten>>();
  const TXpgPErrors* own = &doc->Errors;
  doc->SetOnError([notWritten, own](TXpgPErrors& e) {
    TNotWritten report{e.LastKind() == 2 ? u"element \"" + e.LastName() + u"\"" : e.LastError(), &e != own};
    for (TNotWritten& told : *notWritten)
      if (told.What == report.What && told.InChart == report.InChart) {
        ++told.Times;
        return;
      }
    notWritten->push_back(std::move(report));
  });
  // Afterwards the reports are the workbook's warnings again, as when the drawing was made.
  struct TRestore {
    sheetdrawing::TXPGDocXLSXDrawing* Doc;
    wb::TXc12Manager* Manager;
    ~TRestore() {
      Doc->SetOnError([Manager = Manager](TXpgPErrors& e) {
        if (Manager->Errors) Manager->Errors->Warning(e.LastError(), 2001);
      });
    }
  } restore{doc, Manager_};
  TOPCItem* item = doc->SaveToPackage(*Package_, SheetItem, CurrentSheet_->Index + 1);
  if (!item) return;
  Id = item->GetId();
  if (!Manager_->Errors) return;
  std::u16string part = item->GetPartName();
  if (!part.empty() && part.front() == u'/') part.erase(0, 1);
  for (const TNotWritten& told : *notWritten)
    Manager_->Errors->Warning(
        u"The .xlsx save leaves out the " + told.What + u" of " + (told.InChart ? u"a chart of " : u"") +
            u"the drawing part \"" + part + u"\" of sheet \"" + CurrentSheet_->Name +
            u"\": its writer cannot write it" +
            (told.Times > 1 ? u" (" + core::utf8_to_utf16(std::to_string(told.Times)) + u" times)" : std::u16string()),
        2002);
}

void TXLSWriteXLSX::WriteVmlDrawing(TOPCItem* SheetItem, std::string& Id) {
  wb::TXc12DataWorksheet& sheet = *CurrentSheet_;
  TOPCItem* item = Package_->CreateVmlDrawing(SheetItem, sheet.Index + 1);
  Id = item->GetId();
  if (!sheet.VmlDrawingPart.empty()) Package_->WrittenInPlaceOf(sheet.VmlDrawingPart, item);
  if (sheet.VmlDrawing.IsEmpty()) sheet.VmlDrawing.LoadFromString(kDefaultVml);
  const TXpgDOMNode* source = sheet.VmlDrawing.Root()->GetItem(0);
  if (source->Name != u"xml") {
    // A drawing of another shape than the usual is written back as it was read.
    StreamTree(item, sheet.VmlDrawing);
    Package_->CloseItem(item);
    return;
  }
  TXpgSimpleDOM tree;
  TXpgDOMNode* xml = tree.Root()->Add(source->Clone());
  for (int i = 0; i < sheet.Comments.Count(); ++i) {
    wb::TXc12Comment& note = *sheet.Comments.GetItem(i);
    // A note made without a shape (through the programming interface) gets the standard one, or
    // it would not show.
    if (!note.Shape) note.CreateVmlShape();
    note.UpdateVmlShape();
    xml->Add(note.Shape->Clone());
  }
  StreamTree(item, tree);
  Package_->CloseItem(item);
}

void TXLSWriteXLSX::WriteTable(wb::TXc12Table& Table, TOPCItem* SheetItem, std::string& Id) {
  TOPCItem* item = Package_->CreateTable(SheetItem);
  Id = item->GetId();
  TCT_Table& e = *Doc_->Root().table;
  e.Clear();
  CopyToBinding(Table, e);
  e.ref = Ref(Table.Ref);
  if (wb::CellAreaAssigned(Table.AutoFilter.Ref)) FillAutoFilter(Table.AutoFilter, *e.autoFilter);
  if (wb::CellAreaAssigned(Table.SortState.Ref)) FillSortState(Table.SortState, *e.sortState);
  e.tableColumns->count = Table.Columns.Count();
  for (int i = 0; i < Table.Columns.Count(); ++i) {
    const wb::TXc12TableColumn& c = *Table.Columns.GetItem(i);
    TCT_TableColumn& m = *e.tableColumns->tableColumn.Add();
    CopyToBinding(c, m);
    if (!c.CalculatedColumnFormula.Text.empty()) CopyToBinding(c.CalculatedColumnFormula, *m.calculatedColumnFormula);
    if (!c.TotalsRowFormula.Text.empty()) CopyToBinding(c.TotalsRowFormula, *m.totalsRowFormula);
    if (!c.XmlColumnPr.xpath.empty()) CopyToBinding(c.XmlColumnPr, *m.xmlColumnPr);
  }
  CopyToBinding(Table.StyleInfo, *e.tableStyleInfo);
  SavePart(item, e);
  e.Clear();
  Package_->CloseItem(item);
  if (!Table.QueryTable.IsEmpty()) StoreTree(*Package_, Package_->CreateQueryTable(item), Table.QueryTable);
}

// The drawing, the VML drawing and the printer settings of the current sheet, each when the sheet
// has one, with the ids the sheet root refers to them by.
void TXLSWriteXLSX::WriteDrawingParts(std::u16string& DrawingId, std::u16string& VmlId, std::u16string& PrinterId) {
  wb::TXc12DataWorksheet& sheet = *CurrentSheet_;
  std::string id;
  if (HasDrawing(sheet)) {
    WriteDrawing(CurrentSheetItem_, id);
    DrawingId = core::utf8_to_utf16(id);
  }
  if (!sheet.VmlDrawing.IsEmpty() || sheet.Comments.Count() > 0) {
    WriteVmlDrawing(CurrentSheetItem_, id);
    VmlId = core::utf8_to_utf16(id);
  }
  if (sheet.PageSetup.PrinterSettings) {
    sheet.PageSetup.PrinterSettings->SetPosition(0);
    Package_->AddPrinterSettings(CurrentSheetItem_, *sheet.PageSetup.PrinterSettings, id);
    PrinterId = core::utf8_to_utf16(id);
  }
}

// The header's and footer's pictures: their VML drawing was kept under the id the sheet read.
std::u16string TXLSWriteXLSX::HeaderFooterDrawingId() const {
  const std::u16string& id = CurrentSheet_->LegacyDrawingHF;
  return !id.empty() && CurrentSheetItem_->FindById(core::utf16_to_utf8(id)) ? id : std::u16string();
}

// The sheet's background picture: the image part its id named when read, kept under that id. Only
// that one: a sheet relates the icons of its embedded objects as images too.
std::u16string TXLSWriteXLSX::BackgroundPictureId() const {
  const std::u16string& id = CurrentSheet_->BackgroundPicture;
  if (id.empty() || !CurrentSheetItem_) return {};
  const TOPCItem* image = CurrentSheetItem_->FindById(core::utf16_to_utf8(id));
  return image && image->RelType == reltype::kImage ? id : std::u16string();
}

// ---------------------------------------------------------------------------------------------
// Worksheets

void TXLSWriteXLSX::WriteWorksheet(wb::TXc12DataWorksheet& Sheet) {
  CurrentSheet_ = &Sheet;
  MergeIndex_ = 0;
  HyperlinkIndex_ = 0;
  CurrentSheetItem_ = Package_->CreateWorksheet(Sheet.Index + 1);
  Manager_->FileData->WriteSheetParts(Sheet.Index);

  TCT_Worksheet& w = *Doc_->Root().worksheet;
  // Hooked for every worksheet, so that they hold whatever clearing the root does to its lists.
  w.mergeCells->OnWriteMergeCell = [this](TCT_MergeCell* c, bool& more) { NextMergedCell(c, more); };
  w.hyperlinks->OnWriteHyperlink = [this](TCT_Hyperlink* h, bool& more) { NextHyperlink(h, more); };

  WriteDrawingParts(w.drawing->r_id, w.legacyDrawing->r_id, w.pageSetup->r_id);
  w.legacyDrawingHF->r_id = HeaderFooterDrawingId();
  w.picture->r_id = BackgroundPictureId();
  std::string id;
  if (Sheet.Comments.Count() > 0) {
    TXLSWriteSheetData comments(*this, *Doc_->Root().comments, *w.sheetData, Sheet);
    comments.WriteComments(CurrentSheetItem_);
  }
  // Tables are saved through the same document before the sheet root is filled.
  SetRootNamespaces(false);
  for (int i = 0; i < Sheet.Tables.Count(); ++i) {
    WriteTable(*Sheet.Tables.GetItem(i), CurrentSheetItem_, id);
    w.tableParts->tablePart.Add()->r_id = core::utf8_to_utf16(id);
  }
  w.tableParts->count = w.tableParts->tablePart.Count();
  for (int i = 0; i < Sheet.PivotTables.Count(); ++i) {
    wb::TXLSPivotTable& pivot = *Sheet.PivotTables.GetItem(i);
    // A pivot table is nothing without its cache: one whose cache was not kept is left out.
    if (!pivot.CacheDefinition || pivot.DOM.IsEmpty()) continue;
    const int n = pivot.CacheDefinition->Index + 1;
    pivot.DOM.Root()->GetItem(0)->Attributes.SetIntValue(u"cacheId", WrittenCacheId(*pivot.CacheDefinition));
    TOPCItem* item = Package_->CreatePivotTable();
    StreamTree(item, pivot.DOM);
    Package_->CreateItem(item, reltype::kPivotCacheDefinition,
                         u"../pivotCache/pivotCacheDefinition" + core::utf8_to_utf16(std::to_string(n)) + u".xml", u"");
  }

  SetRootNamespaces(true);
  Sheet.Cells->CalcDimension();
  wb::TXLSCellArea used;
  Sheet.GetDimension(used);
  w.dimension->ref = Ref(used);

  FillSheetPr(Sheet.SheetPr, *w.sheetPr);
  if (Sheet.SheetPr.tabColor.ColorType != wb::xctUnassigned) FillColor(Sheet.SheetPr.tabColor, *w.sheetPr->tabColor);
  if (Sheet.SheetViews.Count() > 0) FillSheetViews(Sheet.SheetViews, *w.sheetViews);
  const wb::TXc12SheetFormatPr& format = Sheet.SheetFormatPr;
  CopyToBinding(format, *w.sheetFormatPr);
  w.sheetFormatPr->defaultRowHeight = format.defaultRowHeight / 20;
  w.sheetCalcPr->fullCalcOnLoad = Sheet.SheetCalcPr.fullCalcOnLoad;
  FillSheetProtection(Sheet.SheetProtection, *w.sheetProtection);
  for (int i = 0; i < Sheet.ProtectedRanges.Count(); ++i) {
    const wb::TXc12ProtectedRange& r = *Sheet.ProtectedRanges.GetItem(i);
    TCT_ProtectedRange& m = *w.protectedRanges->protectedRange.Add();
    CopyToBinding(r, m);
    SetAreas(m.sqref, r.sqref);
  }
  if (Sheet.Scenarios.Count() > 0) FillScenarios(Sheet.Scenarios, *w.scenarios);
  if (Sheet.AutoFilter->Columns.Count() > 0 || wb::CellAreaAssigned(Sheet.AutoFilter->Ref))
    FillAutoFilter(*Sheet.AutoFilter, *w.autoFilter);
  if (Sheet.SortState.SortConditions.Count() > 0) FillSortState(Sheet.SortState, *w.sortState);
  // Its settings without references are written too (the element holds nothing at its defaults).
  FillDataConsolidate(Sheet.DataConsolidate, *w.dataConsolidate);
  for (int i = 0; i < Sheet.DataConsolidate.DataRefs.Count(); ++i) {
    // A reference's relationship is written again to the workbook it names; one whose target is not
    // known names nothing in the save, and is written without it.
    const wb::TXc12DataRef& r = *Sheet.DataConsolidate.DataRefs.GetItem(i);
    std::u16string& id = w.dataConsolidate->dataRefs->dataRef[i]->r_id;
    if (r.RId.empty()) continue;
    if (r.RelTarget.empty()) {
      id.clear();
      if (Manager_->Errors)
        Manager_->Errors->Warning(u"The data consolidation reference to " + Ref(r.ref) + u" of sheet \"" + Sheet.Name +
                                      u"\" names relationship \"" + r.RId +
                                      u"\", whose target is not known: it is saved without it",
                                  2002);
      continue;
    }
    TOPCItem* target = Package_->CreateExternalLinkPath(CurrentSheetItem_, r.RelTarget, r.RelType);
    id = core::utf8_to_utf16(target->GetId());
    target->Close();
  }
  if (Sheet.CustomSheetViews.Count() > 0) FillCustomSheetViews(Sheet.CustomSheetViews, *w.customSheetViews);
  if (Sheet.PhoneticPr.fontId != 0) {
    CopyToBinding(Sheet.PhoneticPr, *w.phoneticPr);
  }
  for (int i = 0; i < Sheet.ConditionalFormats->Count(); ++i)
    FillConditionalFormatting(*Sheet.ConditionalFormats->GetItem(i), *w.conditionalFormatting.Add());
  if (Sheet.DataValidations->Count() > 0) FillDataValidations(*Sheet.DataValidations, *w.dataValidations);
  FillPrintOptions(Sheet.PrintOptions, *w.printOptions);
  FillPageMargins(Sheet.PageMargins, *w.pageMargins);
  FillPageSetup(Sheet.PageSetup, *w.pageSetup);
  FillHeaderFooter(Sheet.HeaderFooter, *w.headerFooter);
  if (Sheet.RowBreaks.Count() > 0) FillPageBreaks(Sheet.RowBreaks, *w.rowBreaks);
  if (Sheet.ColBreaks.Count() > 0) FillPageBreaks(Sheet.ColBreaks, *w.colBreaks);
  FillIgnoredErrors(Sheet.IgnoredErrors, *w.ignoredErrors);
  FillCellSmartTags(Sheet.SmartTags, *w.smartTags);
  FillObjectLists(Sheet, *CurrentSheetItem_, Manager_->Errors, w);

  {
    TXLSWriteSheetData data(*this, *Doc_->Root().comments, *w.sheetData, Sheet);
    Doc_->OnWriteCol = [&data](TCT_Col& c, bool& more) { data.NextColumn(c, more); };
    struct Unhook {
      TXPGDocXLSX& doc;
      ~Unhook() { doc.OnWriteCol = nullptr; }
    } unhook{*Doc_};
    if (Sheet.Columns.Count() > 0) w.cols.Add();
    data.Start();
    StreamPart(CurrentSheetItem_, w);
  }
  Package_->CloseItem(CurrentSheetItem_);
  w.Clear();
}

void TXLSWriteXLSX::FillConditionalFormatting(const wb::TXc12ConditionalFormatting& F,
                                              TCT_ConditionalFormatting& E) const {
  CopyToBinding(F, E);
  SetAreas(E.sqref, F.Sqref);
  for (int i = 0; i < F.Rules.Count(); ++i) {
    const wb::TXc12CfRule& r = *F.Rules.GetItem(i);
    TCT_CfRule& m = *E.cfRule.Add();
    CopyToBinding(r, m);
    if (r.dxf) m.dxfId = r.dxf->Index;
    for (int j = 0; j < 3; ++j) {
      std::u16string text;
      r.GetFormula(j, text);
      if (!text.empty()) m.formula.Add(text);
    }
    if (r.ColorScale.Cfvos.Count() > 0 || r.ColorScale.Colors.Count() > 0) {
      for (int j = 0; j < r.ColorScale.Cfvos.Count(); ++j)
        FillCfvo(*r.ColorScale.Cfvos.GetItem(j), *m.colorScale->cfvo.Add());
      for (int j = 0; j < r.ColorScale.Colors.Count(); ++j) {
        wb::TXc12Color c;
        r.ColorScale.Colors.GetItem(j, c);
        FillColor(c, *m.colorScale->color.Add());
      }
    }
    // Data bars and icon sets belong to their own rule types.
    if (r.type == kRuleDataBar) {
      const wb::TXc12DataBar& d = r.DataBar;
      CopyToBinding(d, *m.dataBar);
      // A value object of the lowest or highest value has no value text and is still written:
      // a data bar without its two value objects is no data bar.
      if (CfvoInUse(d.Cfvo1)) FillCfvo(d.Cfvo1, *m.dataBar->cfvo.Add());
      if (CfvoInUse(d.Cfvo2)) FillCfvo(d.Cfvo2, *m.dataBar->cfvo.Add());
      FillColor(d.Color, *m.dataBar->color);
    }
    if (r.type == kRuleIconSet) {
      const wb::TXc12IconSet& s = r.IconSet;
      CopyToBinding(s, *m.iconSet);
      for (int j = 0; j < s.Cfvos.Count(); ++j) FillCfvo(*s.Cfvos.GetItem(j), *m.iconSet->cfvo.Add());
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Chartsheets

void TXLSWriteXLSX::WriteChartsheet(wb::TXc12DataWorksheet& Sheet) {
  CurrentSheet_ = &Sheet;
  CurrentSheetItem_ = Package_->CreateChartsheet(Sheet.Index + 1);
  Manager_->FileData->WriteSheetParts(Sheet.Index);
  TCT_Chartsheet& c = *Doc_->Root().chartsheet;
  WriteDrawingParts(c.drawing->r_id, c.legacyDrawing->r_id, c.pageSetup->r_id);
  if (c.drawing->r_id.empty()) {
    // A chart sheet's part must name a drawing. A drawing kept whole is already related; one whose
    // chart was not read (none in the file, a damaged drawing part) gets an empty drawing rather
    // than a part readers refuse.
    for (int i = 0; i < CurrentSheetItem_->GetCount() && c.drawing->r_id.empty(); ++i)
      if (const TOPCItem* kept = CurrentSheetItem_->GetItem(i); kept->RelType == reltype::kDrawing)
        c.drawing->r_id = core::utf8_to_utf16(kept->GetId());
  }
  if (c.drawing->r_id.empty()) {
    TOPCItem* item = Package_->CreateDrawing(CurrentSheetItem_, Sheet.Index + 1);
    static constexpr std::string_view kEmptyDrawing =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<xdr:wsDr "
        "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"/>";
    io::TMemoryStream data;
    data.WriteBuffer(kEmptyDrawing.data(), static_cast<std::int64_t>(kEmptyDrawing.size()));
    data.SetPosition(0);
    Package_->WriteItem(item, data);
    Package_->CloseItem(item);
    c.drawing->r_id = core::utf8_to_utf16(item->GetId());
  }
  c.legacyDrawingHF->r_id = HeaderFooterDrawingId();
  c.picture->r_id = BackgroundPictureId();
  SetRootNamespaces(true);
  c.sheetPr->published = Sheet.SheetPr.published;
  c.sheetPr->codeName = Sheet.SheetPr.codeName;
  if (Sheet.SheetPr.tabColor.ColorType != wb::xctUnassigned) FillColor(Sheet.SheetPr.tabColor, *c.sheetPr->tabColor);
  for (int i = 0; i < Sheet.SheetViews.Count(); ++i) {
    const wb::TXc12SheetView& v = *Sheet.SheetViews.GetItem(i);
    TCT_ChartsheetView& m = *c.sheetViews->sheetView.Add();
    m.tabSelected = v.tabSelected;
    m.zoomScale = v.zoomScale;
    m.workbookViewId = v.workbookViewId;
    m.zoomToFit = v.zoomToFit;
  }
  const wb::TXc12SheetProtection& p = Sheet.SheetProtection;
  c.sheetProtection->password = p.password;
  c.sheetProtection->algorithmName = p.algorithmName;
  c.sheetProtection->hashValue = p.hashValue;
  c.sheetProtection->saltValue = p.saltValue;
  c.sheetProtection->spinCount = p.spinCount;
  c.sheetProtection->content = p.sheet;
  c.sheetProtection->objects = p.objects;
  FillPageMargins(Sheet.PageMargins, *c.pageMargins);
  FillPageSetup(Sheet.PageSetup, *c.pageSetup);
  FillHeaderFooter(Sheet.HeaderFooter, *c.headerFooter);
  FillWebPublishItems(Sheet.WebPublishItems, *c.webPublishItems);
  struct ClearRoot {
    TCT_Chartsheet& c;
    ~ClearRoot() { c.Clear(); }
  } clear{c};
  StreamPart(CurrentSheetItem_, c);
  Package_->CloseItem(CurrentSheetItem_);
}

}  // namespace ooxml
