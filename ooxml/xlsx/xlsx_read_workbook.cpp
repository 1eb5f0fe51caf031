// The workbook-level parts: the workbook part with its settings, views, sheets list and defined
// names, the external-link parts it refers to, the pivot caches (kept as trees and bytes, never
// interpreted) and the connections part.
#include "core/unicode.h"
#include "io/zip_data_error.h"
#include "ooxml/binding/gen/external_link.h"
#include "ooxml/opc/file_data.h"
#include "ooxml/opc/opc_streams.h"
#include "ooxml/opc/opc_xlsx.h"
#include "ooxml/spreadsheetml/gen/spreadsheetml.h"
#include "ooxml/xlsx/gen/workbook_maps.h"
#include "ooxml/xlsx/xlsx_reader.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_references.h"
#include "workbook/exceptions.h"
#include "workbook/external_links.h"
#include "workbook/manager.h"
#include "workbook/workbook_data.h"
#include "xml/xml_values.h"

namespace ooxml {

namespace wb = workbook;
using namespace sml;

namespace {

std::string RelationshipId(const std::u16string& Id) { return core::utf16_to_utf8(Id); }

// Relationship Id of the part the workbook reaches through relationship PartId; nullptr when either
// relationship is missing.
TOPCItem* LinkBelow(TOPC_XLSX& Package, const std::string& PartId, const std::string& Id) {
  if (!Package.WorkbookItem || Id.empty()) return nullptr;
  TOPCItem* part = Package.WorkbookItem->FindById(PartId);
  return part ? part->FindById(Id) : nullptr;
}

// The target of that relationship; empty when there is none.
std::u16string LinkTargetBelow(TOPC_XLSX& Package, const std::string& PartId, const std::string& Id) {
  TOPCItem* target = LinkBelow(Package, PartId, Id);
  return target ? target->GetTarget() : std::u16string();
}

void ReadLinkCellValue(const xlink::TCT_ExternalCell& C, wb::TXc12XCellValue& V) {
  namespace ct = xlink::ST_CellType_;
  switch (C.t) {
    case ct::b: V.SetAsBoolean(XmlStrToBool(C.v)); break;
    // A cell without a value is an empty one (its writer leaves out v), not 0.
    case ct::n:
      if (C.v.empty()) V.SetNil(true);
      else V.SetAsFloat(XmlStrToFloat(C.v));
      break;
    case ct::e: V.SetAsError(static_cast<std::uint8_t>(wb::ErrorTextToXc12Error(C.v))); break;
    case ct::str: V.SetAsString(C.v); break;
    default: break;  // s and inlineStr have no value of their own here
  }
}

void ReadLinkDdeValue(const xlink::TCT_DdeValue& D, wb::TXc12XCellValue& V) {
  namespace vt = xlink::ST_DdeValueType_;
  switch (D.t) {
    case vt::nil: V.SetNil(true); break;
    case vt::b: V.SetAsBoolean(XmlStrToBool(D.val)); break;
    case vt::n: V.SetAsFloat(XmlStrToFloat(D.val)); break;
    case vt::e: V.SetAsError(static_cast<std::uint8_t>(wb::ErrorTextToXc12Error(D.val))); break;
    case vt::str: V.SetAsString(D.val); break;
    default: break;
  }
}

}  // namespace

void TXLSReadXLSX::ReadWorkbook() {
  std::unique_ptr<wb::TStream> part = Package_->ReadWorkbook();
  if (!part) throw wb::Exception("Can not find workbook in OPC");
  std::unique_ptr<TXPGDocXLSX> doc = NewDocument();
  TCT_Workbook& book = *doc->Root().workbook;
  book.definedNames->OnReadDefinedName = [this](TCT_DefinedName& n) { ReadDefinedName(n); };
  LoadPart(*doc, *part, book, u"workbook", u"workbook");
  part.reset();
  WarnExtensions(book.extLst.get(), u"workbook");
  wb::TXc12DataWorkbook& w = *Manager_->Workbook;

  const TCT_FileVersion& fv = *book.fileVersion;
  w.FileVersion.SetAppName(fv.appName);
  w.FileVersion.SetLastEdited(fv.lastEdited);
  w.FileVersion.SetLowestEdited(fv.lowestEdited);
  w.FileVersion.SetRupBuild(fv.rupBuild);
  w.FileVersion.SetCodeName(fv.codeName);

  const TCT_FileSharing& fs = *book.fileSharing;
  CopyFromBinding(fs, w.FileSharing);

  const TCT_WorkbookPr& pr = *book.workbookPr;
  wb::TXc12WorkbookPr& p = w.WorkbookPr;
  CopyFromBinding(pr, p);

  const TCT_WorkbookProtection& wp = *book.workbookProtection;
  CopyFromBinding(wp, w.WorkbookProtection);

  // Without views of its own the workbook keeps the model's default one.
  const auto& views = book.bookViews->workbookView;
  if (views.Count() > 0) {
    w.BookViews.ClearViews(false);
    for (int i = 0; i < views.Count(); ++i) {
      const TCT_BookView& s = *views[i];
      wb::TXc12BookView& v = *w.BookViews.Add();
      CopyFromBinding(s, v);
    }
  }

  const TCT_FunctionGroups& fg = *book.functionGroups;
  w.FunctionGroups.builtInGroupCount = fg.builtInGroupCount;
  for (int i = 0; i < fg.functionGroup.Count(); ++i) w.FunctionGroups.Add(fg.functionGroup[i]->name);

  // External link n of the model is the n-th externalReference, whatever its part is called.
  const auto& refs = book.externalReferences->externalReference;
  for (int i = 0; i < refs.Count(); ++i) ReadExternalLink(RelationshipId(refs[i]->r_id));

  const TCT_CalcPr& cp = *book.calcPr;
  wb::TXc12CalcPr& c = w.CalcPr;
  CopyFromBinding(cp, c);

  if (!wb::AreaStrToCellArea(book.oleSize->ref, w.OleSize)) wb::ClearCellArea(w.OleSize);

  const auto& custom = book.customWorkbookViews->customWorkbookView;
  for (int i = 0; i < custom.Count(); ++i) {
    const TCT_CustomWorkbookView& s = *custom[i];
    wb::TXc12CustomWorkbookView& v = *w.CustomWorkbookViews.Add();
    CopyFromBinding(s, v);
  }

  const auto& caches = book.pivotCaches->pivotCache;
  for (int i = 0; i < caches.Count(); ++i) ReadPivotCache(caches[i]->cacheId, RelationshipId(caches[i]->r_id));

  CopyFromBinding(*book.smartTagPr, w.SmartTagPr);
  const auto& tags = book.smartTagTypes->smartTagType;
  for (int i = 0; i < tags.Count(); ++i) {
    CopyFromBinding(*tags[i], *w.SmartTagTypes.Add());
  }

  const TCT_WebPublishing& pub = *book.webPublishing;
  CopyFromBinding(pub, w.WebPublishing);

  for (int i = 0; i < book.fileRecoveryPr.Count(); ++i) {
    const TCT_FileRecoveryPr& s = *book.fileRecoveryPr[i];
    wb::TXc12FileRecoveryPr& r = *w.FileRecoveryPrs.Add();
    CopyFromBinding(s, r);
  }

  const auto& objects = book.webPublishObjects->webPublishObject;
  for (int i = 0; i < objects.Count(); ++i) {
    const TCT_WebPublishObject& s = *objects[i];
    wb::TXc12WebPublishObject& o = *w.WebPublishObjects.Add();
    CopyFromBinding(s, o);
  }

  wb::TXc12Sheets& sheets = w.Sheets;
  if (book.sheets->sheet.Count() > wb::XLS_MAXSHEETS)
    throw wb::Exception("The workbook lists " + std::to_string(book.sheets->sheet.Count()) + " sheets, more than " +
                        std::to_string(wb::XLS_MAXSHEETS));
  for (int i = 0; i < book.sheets->sheet.Count(); ++i) {
    const TCT_Sheet& s = *book.sheets->sheet[i];
    wb::TXc12Sheet* sheet = sheets.Add();
    CopyFromBinding(s, *sheet);
  }
  // Other programs refuse such a workbook or make up a sheet: it reads as it is, without one.
  if (sheets.Count() == 0 && Manager_->Errors)
    Manager_->Errors->Warning(u"The workbook part lists no sheets: the workbook reads without any", 2002);
}

void TXLSReadXLSX::ReadDefinedName(TCT_DefinedName& N) {
  // A formula holds 8,192 characters at most; a longer definition is no formula of the format (and
  // one of deeply nested parentheses would take long to compile): the name is left out, and told.
  constexpr std::size_t kFormulaMost = 8192;
  if (N.formula.size() > kFormulaMost) {
    if (Manager_->Errors)
      Manager_->Errors->Warning(u"Defined name \"" + N.name + u"\" has a definition of " +
                                    core::u16(std::to_string(N.formula.size())) + u" characters, more than the " +
                                    core::u16(std::to_string(kFormulaMost)) + u" a formula holds: it is left out",
                                2002);
    return;
  }
  // The definition stays text here; the model compiles it once every sheet is known.
  wb::TXc12DefinedName& n = *Manager_->Workbook->DefinedNames->Add(N.name, N.localSheetId);
  n.SetDefinition(N.formula);
  CopyFromBinding(N, n);
  n.LocalSheetId = N.localSheetId;
}

void TXLSReadXLSX::ReadPivotCache(int CacheId, const std::string& Id) {
  std::unique_ptr<wb::TStream> definition = Package_->ReadPivotCacheDefinition(Id);
  if (!definition) return;  // missing from the package, which says so
  wb::TXLSPivotCacheDefinition& d = *Manager_->Workbook->PivotCaches.Add();
  d.CacheId = CacheId;
  {
    std::unique_ptr<wb::TStream> part = std::move(definition);
    ParseDom(d.DOM, *part, u"pivot cache definition " + core::utf8_to_utf16(Id));
  }
  for (const TOPCItem* link : Package_->PivotCacheExternalTargets(Id))
    d.ExternalTargets.push_back({core::utf8_to_utf16(link->GetId()), link->RelType, link->GetTarget()});
  const TXpgDOMNode* root = d.DOM.Root()->GetCount() > 0 ? d.DOM.Root()->GetItem(0) : nullptr;
  const TXpgDOMAttribute* records = root ? root->Attributes.Find(u"r:id") : nullptr;
  if (!records || records->Value.empty()) return;
  std::unique_ptr<wb::TStream> part = Package_->ReadPivotCacheRecords(Id, RelationshipId(records->Value));
  if (!part) return;
  // The records are kept as their bytes and written back unchanged, in the transitional namespaces
  // the package is saved in.
  d.Records.Stream.CopyFrom(*part, 0);
  const std::vector<std::uint8_t>& bytes = d.Records.Stream.Bytes();
  const std::string_view read(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!XpgNamesStrict(read)) return;
  std::string text(read);
  XpgTransitionalText(text);
  d.Records.Stream.Clear();
  d.Records.Stream.Write(text.data(), static_cast<std::int64_t>(text.size()));
  d.Records.Stream.SetPosition(0);
}

void TXLSReadXLSX::ReadConnections() {
  std::unique_ptr<wb::TStream> part = Package_->ReadConnections();
  if (!part) return;
  try {
    ParseDom(Manager_->Workbook->Connections, *part, u"connections");
  } catch (const io::EZipDataError& e) {
    Manager_->Workbook->Connections.Clear();
    WarnPartLeftOut(e, u"connections part");
  }
}

void TXLSReadXLSX::ReadExternalLink(const std::string& Id) {
  std::unique_ptr<wb::TStream> part = Package_->ReadExternalLink(Id);
  if (!part) return;  // missing from the package, which says so
  // The link's binding messages stay with its document: they never stop the read.
  xlink::TXPGDocXLink doc;
  const xlink::TCT_ExternalLink& root = *doc.Root().externalLink;
  LoadPart(doc, *part, root, u"externalLink", u"external link " + core::utf8_to_utf16(Id));
  part.reset();
  wb::TXc12ExternalLink& link = *Manager_->XLinks->Add();

  if (root.externalBook->Assigned()) {
    const xlink::TCT_ExternalBook& b = *root.externalBook;
    wb::TXc12XExternalBook& book = link.ExternalBook;
    if (const TOPCItem* path = LinkBelow(*Package_, Id, RelationshipId(b.r_id))) {
      book.Target = path->GetTarget();
      if (!path->RelType.ends_with(u"/externalLinkPath")) book.TargetType = path->RelType;
    }
    for (int i = 0; i < b.sheetNames->sheetName.Count(); ++i)
      book.SheetNames.push_back(b.sheetNames->sheetName[i]->val);
    for (int i = 0; i < b.definedNames->definedName.Count(); ++i) {
      const xlink::TCT_ExternalDefinedName& s = *b.definedNames->definedName[i];
      wb::TXc12XDefinedName& n = *book.DefinedNames.Add();
      CopyFromBinding(s, n);
    }
    for (int i = 0; i < b.sheetDataSet->sheetData.Count(); ++i) {
      const xlink::TCT_ExternalSheetData& s = *b.sheetDataSet->sheetData[i];
      wb::TXc12XSheetData& data = *book.SheetDataSet.Add();
      CopyFromBinding(s, data);
      for (int j = 0; j < s.row.Count(); ++j) {
        const xlink::TCT_ExternalRow& r = *s.row[j];
        wb::TXc12XRow& row = *data.Add();
        row.Row = r.r - 1;
        for (int k = 0; k < r.cell.Count(); ++k) {
          const xlink::TCT_ExternalCell& c = *r.cell[k];
          wb::TXc12XCell& cell = *row.Add();
          cell.SetRef(c.r);
          cell.vm = c.vm;
          ReadLinkCellValue(c, cell);
        }
      }
    }
  }

  if (root.ddeLink->Assigned()) {
    const xlink::TCT_DdeLink& d = *root.ddeLink;
    CopyFromBinding(d, link.DdeLink);
    for (int i = 0; i < d.ddeItems->ddeItem.Count(); ++i) {
      const xlink::TCT_DdeItem& s = *d.ddeItems->ddeItem[i];
      wb::TXc12DdeItem& item = *link.DdeLink.Add();
      CopyFromBinding(s, item);
      item.Values.Cols = s.values->cols;
      item.Values.Rows = s.values->rows;
      for (int j = 0; j < s.values->value.Count(); ++j) ReadLinkDdeValue(*s.values->value[j], *item.Values.Add());
    }
  }

  if (root.oleLink->Assigned()) {
    const xlink::TCT_OleLink& o = *root.oleLink;
    link.OleLink.Target = LinkTargetBelow(*Package_, Id, RelationshipId(o.r_id));
    CopyFromBinding(o, link.OleLink);
    for (int i = 0; i < o.oleItems->oleItem.Count(); ++i) {
      const xlink::TCT_OleItem& s = *o.oleItems->oleItem[i];
      wb::TXc12OleItem& item = *link.OleLink.Add();
      CopyFromBinding(s, item);
    }
  }
}

}  // namespace ooxml
