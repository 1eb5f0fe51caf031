// The workbook-level parts: "xl/workbook.xml" with the sheets list, settings, views and defined
// names, one part per external link, the kept pivot caches and the kept connections. The workbook
// part comes last among the SpreadsheetML parts because it lists the sheets by the relationship ids
// their parts were given.
#include <algorithm>
#include <set>

#include "core/unicode.h"
#include "ooxml/binding/gen/external_link.h"
#include "ooxml/opc/opc_streams.h"
#include "ooxml/opc/opc_xlsx.h"
#include "ooxml/spreadsheetml/gen/spreadsheetml.h"
#include "ooxml/xlsx/gen/workbook_maps.h"
#include "ooxml/xlsx/xlsx_writer.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_references.h"
#include "workbook/error_manager.h"
#include "workbook/external_links.h"
#include "workbook/manager.h"
#include "workbook/pivot_data.h"
#include "workbook/workbook_data.h"
#include "xml/xml_values.h"

namespace ooxml {

namespace wb = workbook;
using namespace sml;

namespace {

std::u16string RelationshipId(TOPCItem* Item) { return core::utf8_to_utf16(Item->GetId()); }

// A name of the workbook's own without a definition (one a formula calls and the workbook lacks, as
// an .xls keeps): the package has no form for it.
bool WithoutDefinition(const wb::TXc12DefinedName& N) {
  if (N.BuiltIn != wb::bnNone || N.RawBuiltInCode != 0) return false;
  std::u16string text;
  try {
    N.GetDefinition(text);
  } catch (const std::exception&) {
    return false;  // one that does not decode is named by the save itself
  }
  return text.empty();
}

// A cached value as the text of a "v" or "val" element. Booleans are 1 and 0, the only texts the
// schema's Boolean cells take whatever the workbook's Boolean words are; numbers in the shortest
// form that reads back exactly.
std::u16string LinkValueText(const wb::TXc12XCellValue& V) {
  switch (V.ValueType) {
    case wb::xvtBoolean: return XmlBoolToStr(V.Byte != 0);
    case wb::xvtError: return wb::Xc12ErrorToText(V.Byte);
    case wb::xvtNumber: return XmlFloatToStr(V.Number);
    case wb::xvtString: return V.String;
    default: return {};
  }
}

// The binding's cell type of a cached value; a number is its default.
std::uint16_t LinkCellType(std::uint8_t ValueType) {
  switch (ValueType) {
    case wb::xvtBoolean: return xlink::ST_CellType_::b;
    case wb::xvtError: return xlink::ST_CellType_::e;
    case wb::xvtString: return xlink::ST_CellType_::str;
    default: return xlink::ST_CellType_::n;
  }
}

// The binding's DDE value type of a cached value.
std::uint16_t DdeValueType(std::uint8_t ValueType) {
  switch (ValueType) {
    case wb::xvtNil: return xlink::ST_DdeValueType_::nil;
    case wb::xvtBoolean: return xlink::ST_DdeValueType_::b;
    case wb::xvtError: return xlink::ST_DdeValueType_::e;
    case wb::xvtString: return xlink::ST_DdeValueType_::str;
    default: return xlink::ST_DdeValueType_::n;
  }
}

}  // namespace

void TXLSWriteXLSX::WriteWorkbook() {
  TCT_Workbook& book = *Doc_->Root().workbook;
  book.Clear();
  const wb::TXc12DataWorkbook& w = *Manager_->Workbook;

  // The sheet parts exist already: the package hands back their items by target.
  wb::TXc12DataWorksheets& sheets = *Manager_->Worksheets;
  for (int i = 0; i < sheets.Count(); ++i) {
    const wb::TXc12DataWorksheet& s = *sheets.GetItem(i);
    TOPCItem* item = s.IsChartsheet ? Package_->CreateChartsheet(i + 1) : Package_->CreateWorksheet(i + 1);
    TCT_Sheet& e = *book.sheets->sheet.Add();
    e.name = SheetNames_[static_cast<std::size_t>(i)];
    e.sheetId = i + 1;
    e.state = s.State;
    e.r_id = RelationshipId(item);
  }
  Package_->SheetItem = nullptr;

  WritePivotCaches();

  const wb::TXc12FileVersion& fv = w.FileVersion;
  book.fileVersion->appName = fv.appName;
  book.fileVersion->lastEdited = fv.lastEdited;
  book.fileVersion->lowestEdited = fv.lowestEdited;
  book.fileVersion->rupBuild = fv.rupBuild;
  book.fileVersion->codeName = fv.codeName;

  CopyToBinding(w.FileSharing, *book.fileSharing);

  const wb::TXc12WorkbookPr& p = w.WorkbookPr;
  TCT_WorkbookPr& pr = *book.workbookPr;
  CopyToBinding(p, pr);

  const wb::TXc12WorkbookProtection& wp = w.WorkbookProtection;
  CopyToBinding(wp, *book.workbookProtection);

  for (const auto& v : w.BookViews) {
    TCT_BookView& e = *book.bookViews->workbookView.Add();
    CopyToBinding(*v, e);
  }

  book.functionGroups->builtInGroupCount = w.FunctionGroups.builtInGroupCount;
  for (int i = 0; i < w.FunctionGroups.Count(); ++i)
    w.FunctionGroups.GetName(i, book.functionGroups->functionGroup.Add()->name);

  for (int n = 1; n <= Manager_->XLinks->Count(); ++n) {
    std::string id;
    WriteExternalLink(n, id);
    book.externalReferences->externalReference.Add()->r_id = core::utf8_to_utf16(id);
  }

  const wb::TXc12CalcPr& c = w.CalcPr;
  TCT_CalcPr& cp = *book.calcPr;
  CopyToBinding(c, cp);

  const int names = w.DefinedNames->Count();
  // Deleted names and names without a definition are left out: with nothing else the element would
  // stand empty.
  if (std::any_of(w.DefinedNames->begin(), w.DefinedNames->end(),
                  [](const auto& n) { return !n->Deleted && !WithoutDefinition(*n); })) {
    StreamCount_ = names;
    StreamIndex_ = 0;
    NamesWritten_.clear();
    // The definedNames element is opened once, before the first name is handed out.
    book.OnWriteDefinedNames = [this](TCT_DefinedNames&, bool& Present) { Present = StreamIndex_ == 0; };
    book.definedNames->OnWriteDefinedName = [this](TCT_DefinedName& E, bool& More) { NextDefinedName(E, More); };
  }

  book.oleSize->ref = wb::CellAreaToRefStr(w.OleSize);

  for (const auto& v : w.CustomWorkbookViews) {
    TCT_CustomWorkbookView& e = *book.customWorkbookViews->customWorkbookView.Add();
    CopyToBinding(*v, e);
  }

  CopyToBinding(w.SmartTagPr, *book.smartTagPr);
  for (const auto& t : w.SmartTagTypes) CopyToBinding(*t, *book.smartTagTypes->smartTagType.Add());

  const wb::TXc12WebPublishing& pub = w.WebPublishing;
  CopyToBinding(pub, *book.webPublishing);

  for (const auto& r : w.FileRecoveryPrs) {
    TCT_FileRecoveryPr& e = *book.fileRecoveryPr.Add();
    CopyToBinding(*r, e);
  }

  for (const auto& o : w.WebPublishObjects) {
    TCT_WebPublishObject& e = *book.webPublishObjects->webPublishObject.Add();
    CopyToBinding(*o, e);
  }

  SetRootNamespaces(true);
  SavePart(Package_->WorkbookItem, book);
  book.OnWriteDefinedNames = nullptr;
  book.definedNames->OnWriteDefinedName = nullptr;
  book.Clear();
}

void TXLSWriteXLSX::NextDefinedName(TCT_DefinedName& E, bool& More) {
  More = StreamIndex_ < StreamCount_;
  if (!More) return;
  const wb::TXc12DefinedName& n = *Manager_->Workbook->DefinedNames->GetItem(StreamIndex_++);
  // A deleted name leaves the element empty, which the binding does not write.
  if (n.Deleted) return;
  E.Clear();
  E.name = n.GetDisplayName();
  CopyToBinding(n, E);
  if (n.LocalSheetId >= 0 && n.LocalSheetId < 0xFFFF) E.localSheetId = n.LocalSheetId;
  // Definitions decoded from compiled tokens separate arguments as the manager says: "," in a file.
  const char16_t separator = Manager_->ListSeparator;
  Manager_->ListSeparator = u',';
  try {
    n.GetDefinition(E.formula);
  } catch (const std::exception& e) {
    // A definition that does not decode costs that name, not the save: the element is left empty,
    // which the binding does not write.
    Manager_->ListSeparator = separator;
    if (!Manager_->Errors) throw;
    Manager_->Errors->Warning(u"The definition of name \"" + n.GetDisplayName() + u"\" does not decode (" +
                                  core::utf8_to_utf16(e.what()) + u"): the .xlsx save leaves the name out",
                              2002);
    E.Clear();
    return;
  } catch (...) {
    Manager_->ListSeparator = separator;
    throw;
  }
  Manager_->ListSeparator = separator;
  // A name without a definition (one the formulas call and the workbook lacks) has no form in the
  // package, and peers take an empty definedName for a damaged workbook: the formulas keep its text,
  // and a reader makes the name again from them.
  if (E.formula.empty() && WithoutDefinition(n)) {
    if (Manager_->Errors)
      Manager_->Errors->Warning(
          u"The .xlsx save leaves out the name \"" + n.GetDisplayName() + u"\", which has no definition", 2002);
    E.Clear();
    return;
  }
  // A package holds one name of each scope, and a reader takes a repeated one for damage; an .xls may
  // repeat one (a built-in name several times over a sheet): the first is written.
  const int scope = n.LocalSheetId >= 0 && n.LocalSheetId < 0xFFFF ? n.LocalSheetId : -1;
  if (!NamesWritten_.insert({wb::UpperCaseW(E.name), scope}).second) {
    if (Manager_->Errors) {
      const bool sheet = scope >= 0 && scope < Manager_->Worksheets->Count();
      Manager_->Errors->Warning(u"The .xlsx save leaves out the name \"" + n.GetDisplayName() + u"\" of " +
                                    (sheet ? u"sheet \"" + Manager_->Worksheets->GetItem(scope)->Name + u"\""
                                           : std::u16string(u"the workbook")) +
                                    u" (" + E.formula + u"), which repeats a name of that scope written before",
                                2002);
    }
    E.Clear();
  }
}

// The id the save gives a pivot cache: the file's own while the caches' ids are distinct (a pivot
// table kept as read names its cache by it), else the cache's place from 1.
int TXLSWriteXLSX::WrittenCacheId(const wb::TXLSPivotCacheDefinition& Cache) const {
  const wb::TXLSPivotCacheDefinitions& caches = Manager_->Workbook->PivotCaches;
  std::set<std::int32_t> ids;
  for (int i = 0; i < caches.Count(); ++i)
    if (caches.GetItem(i)->CacheId < 0 || !ids.insert(caches.GetItem(i)->CacheId).second) return Cache.Index + 1;
  return Cache.CacheId;
}

void TXLSWriteXLSX::WritePivotCaches() {
  wb::TXLSPivotCacheDefinitions& caches = Manager_->Workbook->PivotCaches;
  TCT_Workbook& book = *Doc_->Root().workbook;
  for (int i = 0; i < caches.Count(); ++i) {
    wb::TXLSPivotCacheDefinition& d = *caches.GetItem(i);
    TCT_PivotCache& e = *book.pivotCaches->pivotCache.Add();
    TOPCItem* definition = Package_->CreatePivotCacheDefinition(Package_->WorkbookItem, i + 1);
    e.cacheId = WrittenCacheId(d);
    e.r_id = RelationshipId(definition);
    // Targets in other workbooks first, under the ids the definition's markup names them by.
    for (const wb::TXLSPivotCacheDefinition::TExternalTarget& t : d.ExternalTargets)
      Package_->CreateExternalItem(definition, t.RelType, t.Target, core::utf16_to_utf8(t.Id));
    // The records part is related before the definition is written, so that the definition's
    // r:id names the relationship this package gives it, whatever id the file read had.
    TXpgDOMNode* root = d.DOM.Root()->GetCount() > 0 ? d.DOM.Root()->GetItem(0) : nullptr;
    TOPCItem* records = nullptr;
    if (d.Records.Stream.GetSize() > 0) {
      records = Package_->CreatePivotCacheRecords(definition, i + 1);
      if (root) {
        if (TXpgDOMAttribute* a = root->Attributes.Find(u"r:id")) a->Value = RelationshipId(records);
        else root->AddAttribute(u"r:id", RelationshipId(records));
      }
    }
    StreamTree(definition, d.DOM);
    if (records) {
      io::TStream* entry = Package_->BeginItemWrite(records);
      d.Records.Stream.SetPosition(0);
      entry->CopyFrom(d.Records.Stream, 0);
      Package_->EndItemWrite(records, entry);
    }
  }
}

void TXLSWriteXLSX::WriteConnections() {
  const TXpgSimpleDOM& tree = Manager_->Workbook->Connections;
  if (tree.IsEmpty()) return;
  TOPCItem* item = Package_->CreateConnections();
  StreamTree(item, tree);
  Package_->CloseItem(item);
}

void TXLSWriteXLSX::WriteExternalLink(int Index, std::string& Id) {
  TOPCItem* item = Package_->CreateExternalLink(Index);
  xlink::TXPGDocXLink doc;
  TStringXpgList& attributes = doc.Root().Attributes;
  xlink::TCT_ExternalLink& root = *doc.Root().externalLink;
  const wb::TXc12ExternalLink& link = *Manager_->XLinks->GetItem(Index - 1);
  bool relationships = false;

  const wb::TXc12XExternalBook& book = link.ExternalBook;
  if (!book.Target.empty()) {
    relationships = true;
    xlink::TCT_ExternalBook& b = *root.externalBook;
    b.r_id = RelationshipId(Package_->CreateExternalLinkPath(item, book.Target, book.TargetType));
    for (const std::u16string& name : book.SheetNames) b.sheetNames->sheetName.Add()->val = name;
    for (const auto& n : book.DefinedNames) {
      xlink::TCT_ExternalDefinedName& e = *b.definedNames->definedName.Add();
      CopyToBinding(*n, e);
    }
    for (const auto& data : book.SheetDataSet) {
      xlink::TCT_ExternalSheetData& s = *b.sheetDataSet->sheetData.Add();
      CopyToBinding(*data, s);
      for (const auto& row : *data) {
        xlink::TCT_ExternalRow& r = *s.row.Add();
        r.r = row->Row + 1;
        for (const auto& cell : *row) {
          xlink::TCT_ExternalCell& c = *r.cell.Add();
          c.r = cell->GetRef();
          c.t = LinkCellType(cell->ValueType);
          c.vm = cell->vm;
          c.v = LinkValueText(*cell);
        }
      }
    }
  }

  if (link.DdeLink.Count() > 0) {
    xlink::TCT_DdeLink& d = *root.ddeLink;
    CopyToBinding(link.DdeLink, d);
    for (const auto& dde : link.DdeLink) {
      xlink::TCT_DdeItem& e = *d.ddeItems->ddeItem.Add();
      CopyToBinding(*dde, e);
      // The values are a matrix: its shape goes with them, as the reader takes it.
      if (dde->Values.Count() > 0) {
        e.values->rows = dde->Values.Rows;
        e.values->cols = dde->Values.Cols;
      }
      for (const auto& v : dde->Values) {
        xlink::TCT_DdeValue& x = *e.values->value.Add();
        x.t = DdeValueType(v->ValueType);
        x.val = LinkValueText(*v);
      }
    }
  }

  if (link.OleLink.Count() > 0) {
    relationships = true;
    xlink::TCT_OleLink& o = *root.oleLink;
    o.r_id = RelationshipId(Package_->CreateExternalLinkPath(item, link.OleLink.Target));
    CopyToBinding(link.OleLink, o);
    for (const auto& ole : link.OleLink) {
      xlink::TCT_OleItem& e = *o.oleItems->oleItem.Add();
      CopyToBinding(*ole, e);
    }
  }

  attributes.AddAttribute(u"xmlns", kSpreadsheetMLNamespace);
  if (relationships) attributes.AddAttribute(u"xmlns:r", kOfficeRelationshipsNamespace);
  XmlMemoryStream xml;
  doc.SaveToStream(xml);
  wb::TPointerMemoryStream part(xml.Data().data(), static_cast<std::int64_t>(xml.Data().size()));
  Package_->WriteItem(item, part);
  Package_->CloseItem(item);
  Id = item->GetId();
}

}  // namespace ooxml
