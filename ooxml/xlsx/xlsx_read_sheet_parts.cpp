// The parts that hang off a sheet: comments with the VML drawing that holds their note shapes,
// tables with their query tables, pivot tables, the drawing with its images; and chartsheets,
// sheets whose only content is a drawing. VML, query tables and pivot tables are kept as trees and
// written back as they are.
#include <string>
#include <vector>

#include "core/unicode.h"
#include "io/zip_data_error.h"
#include "ooxml/opc/opc_streams.h"
#include "ooxml/opc/opc_xlsx.h"
#include "ooxml/sheetdrawing/drawing_document.h"
#include "ooxml/spreadsheetml/gen/spreadsheetml.h"
#include "ooxml/xlsx/gen/worksheet_maps.h"
#include "ooxml/xlsx/xlsx_reader.h"
#include "ooxml/xlsx/xlsx_sheet_contents.h"
#include "workbook/cell_format_editor.h"
#include "workbook/cell_references.h"
#include "workbook/error_manager.h"
#include "workbook/exceptions.h"
#include "workbook/manager.h"
#include "workbook/workbook_data.h"
#include "workbook/worksheet_data.h"
#include "xml/xml_values.h"

namespace ooxml {

namespace wb = workbook;
using namespace sml;
using namespace xlsx_sheet_contents;

namespace xlsx_sheet_parts {

std::string Utf8(const std::u16string& S) { return core::utf16_to_utf8(S); }

// VML elements are told by namespace, not by prefix: some writers bind the VML and Excel
// namespaces to prefixes of their own ("ns0:shape"). A prefix declared nowhere is taken for the
// conventional one ("v" VML, "x" Excel).
constexpr char16_t kVmlNs[] = u"urn:schemas-microsoft-com:vml";
constexpr char16_t kExcelNs[] = u"urn:schemas-microsoft-com:office:excel";

bool IsElement(const TXpgDOMNode& N, std::u16string_view Ns, std::u16string_view Conventional,
               std::u16string_view Local) {
  const std::size_t colon = N.Name.find(u':');
  const std::u16string_view prefix =
      colon == std::u16string::npos ? std::u16string_view() : std::u16string_view(N.Name).substr(0, colon);
  const std::u16string_view local =
      colon == std::u16string::npos ? std::u16string_view(N.Name) : std::u16string_view(N.Name).substr(colon + 1);
  if (local != Local) return false;
  const std::u16string decl = prefix.empty() ? std::u16string(u"xmlns") : u"xmlns:" + std::u16string(prefix);
  for (const TXpgDOMNode* n = &N; n; n = n->Parent())
    if (const TXpgDOMAttribute* a = n->Attributes.Find(decl)) return a->Value == Ns;
  return prefix == Conventional;
}

const TXpgDOMNode* ExcelChild(const TXpgDOMNode& N, std::u16string_view Local) {
  for (int i = 0; i < N.GetCount(); ++i)
    if (IsElement(*N.GetItem(i), kExcelNs, u"x", Local)) return N.GetItem(i);
  return nullptr;
}

// The integer text of a child of the shape's ClientData; -1 when missing or not a number.
int ClientDataInt(const TXpgDOMNode* ClientData, std::u16string_view Local) {
  const TXpgDOMNode* n = ClientData ? ExcelChild(*ClientData, Local) : nullptr;
  std::int32_t v = -1;
  if (!n || !TryXmlStrToInt(n->Text, v)) return -1;
  return v;
}

// The eight numbers of a VML anchor: left column and offset, top row and offset, right column and
// offset, bottom row and offset. False when the text does not hold eight integers.
bool ParseAnchor(std::u16string_view Text, std::int32_t (&Out)[8]) {
  std::int32_t v[8];
  int n = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = Text.find(u',', start);
    std::u16string_view piece = Text.substr(start, comma == std::u16string_view::npos ? Text.npos : comma - start);
    while (!piece.empty() &&
           (piece.front() == u' ' || piece.front() == u'\t' || piece.front() == u'\r' || piece.front() == u'\n'))
      piece.remove_prefix(1);
    while (!piece.empty() &&
           (piece.back() == u' ' || piece.back() == u'\t' || piece.back() == u'\r' || piece.back() == u'\n'))
      piece.remove_suffix(1);
    if (n == 8 || !TryXmlStrToInt(piece, v[n])) return false;
    ++n;
    if (comma == std::u16string_view::npos) break;
    start = comma + 1;
  }
  if (n != 8) return false;
  for (int i = 0; i < 8; ++i) Out[i] = v[i];
  return true;
}

}  // namespace xlsx_sheet_parts

using namespace xlsx_sheet_parts;

// ---------------------------------------------------------------------------------------------
// Worksheet parts

void TXLSReadXLSX::ReadSheetParts(const TCT_Worksheet& Sheet) {
  const TCT_TablePartXpgList& tables = Sheet.tableParts->tablePart;
  for (int i = 0; i < tables.Count(); ++i) ReadTable(Utf8(tables[i]->r_id));
  if (!Sheet.drawing->r_id.empty()) ReadDrawing(Utf8(Sheet.drawing->r_id));
  if (!Sheet.legacyDrawing->r_id.empty()) ReadVmlDrawing(Utf8(Sheet.legacyDrawing->r_id));
  CurrentSheet_->LegacyDrawingHF = Sheet.legacyDrawingHF->r_id;
  CurrentSheet_->BackgroundPicture = Sheet.picture->r_id;
}

// A sheet names its table or drawing by a relationship of its part. One its relationships do not
// hold (their part damaged, missing, or written without it), or hold as another kind of part, costs
// what it names only, told with the relationships part: the rest of the sheet reads.
bool TXLSReadXLSX::SheetRelates(const std::string& RelId, const std::u16string& RelType,
                                const std::u16string& What) const {
  const TOPCItem* sheet = Package_->SheetItem;
  const TOPCItem* item = sheet ? sheet->FindById(RelId) : nullptr;
  if (item && item->RelType == RelType) return true;
  if (Manager_->Errors) {
    const std::u16string rels = sheet ? u" \"" + sheet->GetRelsPartName() + u"\"" : std::u16string();
    const std::u16string held = item ? u"is a relationship of type \"" + item->RelType + u"\" in" : u"is not in";
    Manager_->Errors->Warning(u"Sheet \"" + CurrentSheet_->Name + u"\" names its " + What + u" by relationship \"" +
                                  core::utf8_to_utf16(RelId) + u"\", which " + held + u" the sheet's relationships" +
                                  rels + u": the " + What + u" is left out",
                              2002);
  }
  return false;
}

void TXLSReadXLSX::ReadPivotTables() {
  std::vector<std::string> ids;
  Package_->GetSheetPivotTableIds(ids);
  for (const std::string& id : ids) {
    std::unique_ptr<wb::TStream> part = Package_->ReadPivotTable(id);
    if (!part) continue;  // missing from the package, which says so
    wb::TXLSPivotTable& p = *CurrentSheet_->PivotTables.Add();
    {
      ParseDom(p.DOM, *part, u"pivot table " + core::utf8_to_utf16(id) + u" of sheet \"" + CurrentSheet_->Name + u"\"");
    }
    if (p.DOM.Root()->GetCount() == 0) continue;
    const std::int32_t cacheId = p.DOM.Root()->GetItem(0)->Attributes.GetIntValue(u"cacheId", -1);
    p.CacheDefinition = Manager_->Workbook->PivotCaches.FindByCacheId(cacheId);
    if (p.CacheDefinition) p.CacheDefinition->IncUseCount();
  }
}

void TXLSReadXLSX::ReadVmlDrawing(const std::string& RelId) {
  if (!SheetRelates(RelId, reltype::kVmlDrawing, u"VML drawing")) return;
  std::unique_ptr<wb::TStream> part = Package_->ReadVmlDrawing(RelId, &CurrentSheet_->VmlDrawingPart);
  if (!part) return;  // missing from the package, which says so
  const std::u16string what = u"VML drawing of sheet \"" + CurrentSheet_->Name + u"\"";
  try {
    ParseDom(CurrentSheet_->VmlDrawing, *part, what);
  } catch (const core::Error& e) {
    // The notes keep their text; a save gives each the shape a new note gets.
    CurrentSheet_->VmlDrawing.Clear();
    WarnPartLeftOut(e, what + u" part", u"and the sheet's notes take the standard note shape");
  }
}

// ---------------------------------------------------------------------------------------------
// Comments and their note shapes

void TXLSReadXLSX::ReadComments(const std::string& SheetRelId) {
  wb::TXc12Comments& notes = CurrentSheet_->Comments;
  if (std::unique_ptr<wb::TStream> part = Package_->ReadComments(SheetRelId)) {
    std::unique_ptr<TXPGDocXLSX> doc = NewDocument();
    TCT_Comments& root = *doc->Root().comments;
    root.commentList->OnReadComment = [this](TCT_Comment& c) { ReadComment(c); };
    const std::u16string what = u"comments of sheet \"" + CurrentSheet_->Name + u"\"";
    try {
      LoadPart(*doc, *part, root, u"comments", what);
    } catch (const core::Error& e) {
      // The notes read before the damage go with the rest of the part.
      for (int i = 0; i < notes.Count(); ++i)
        Manager_->StyleSheet->XFEditor->ReleaseFontRuns(notes.GetItems(i)->FontRuns);
      notes.Clear();
      WarnPartLeftOut(e, what + u" part", u"and the sheet's notes with it");
      return;
    }
    const TStringXpgList& authors = root.authors->author;
    for (int i = 0; i < authors.GetCount(); ++i) notes.Authors.AddName(authors.GetItem(i));
    for (int i = 0; i < notes.Count(); ++i) {
      wb::TXc12Comment& n = *notes.GetItems(i);
      const int id = n.GetAuthorId();
      if (id >= 0 && id < notes.Authors.Count()) {
        n.SetAuthor(notes.Authors.GetItems(id));
      } else if (Manager_->Errors) {
        // Some writers list no authors at all: the note reads without one, as other readers read it.
        Manager_->Errors->Warning(u"Comment at " + wb::ColRowToRefStr(n.Col, n.Row) + u" of sheet \"" +
                                      CurrentSheet_->Name + u"\" names author " +
                                      core::utf8_to_utf16(std::to_string(id)) +
                                      u", which the comments part does not list: it reads without an author",
                                  2002);
      }
    }
  }
  AttachNoteShapes();
}

void TXLSReadXLSX::ReadComment(TCT_Comment& C) {
  int col = 0, row = 0;
  if (!wb::RefStrToColRow(C.ref, col, row) || col < 0 || row < 0 || col > wb::XLS_MAXCOL || row > wb::XLS_MAXROW) {
    if (Manager_->Errors) Manager_->Errors->Warning(u"Comment at \"" + C.ref + u"\" left out", 2001);
    return;
  }
  wb::TXc12Comment& n = *CurrentSheet_->Comments.Add();
  ReadRichText(*C.text, n.Text, n.FontRuns);
  // The note holds its run fonts as a cell holds its style: the style sheet's compaction before a
  // save must not free them.
  Manager_->StyleSheet->XFEditor->UseFontRuns(n.FontRuns);
  n.SetCol(col);
  n.SetRow(row);
  n.Guid = C.guid;
  n.SetAuthorId(C.authorId);
}

void TXLSReadXLSX::AttachNoteShapes() {
  TXpgDOMNode* root = CurrentSheet_->VmlDrawing.Root();
  if (root->GetCount() == 0) return;
  TXpgDOMNode& xml = *root->GetItem(0);
  wb::TXc12Comments& notes = CurrentSheet_->Comments;
  int i = 0;
  while (i < xml.GetCount()) {
    TXpgDOMNode& shape = *xml.GetItem(i);
    if (!IsElement(shape, kVmlNs, u"v", u"shape")) {
      ++i;
      continue;
    }
    const TXpgDOMNode* data = ExcelChild(shape, u"ClientData");
    const int col = ClientDataInt(data, u"Column");
    const int row = ClientDataInt(data, u"Row");
    wb::TXc12Comment* note = col >= 0 && row >= 0 ? notes.Find(col, row) : nullptr;
    // A shape given to a note leaves the list, so the walk stays at the same position.
    if (!note) {
      ++i;
      continue;
    }
    const std::u16string fill = shape.Attributes.GetValue(u"fillcolor");
    if (!fill.empty()) note->FillColor = static_cast<std::uint32_t>(XmlHexStrToIntDef(fill, 0xFFFFE1));
    const TXpgDOMNode* anchor = data ? ExcelChild(*data, u"Anchor") : nullptr;
    // A damaged anchor costs the note its anchor, not the workbook.
    if (anchor && !ParseAnchor(anchor->Text, note->Anchor) && Manager_->Errors)
      Manager_->Errors->Warning(
          u"Note anchor \"" + anchor->Text + u"\" at " + wb::ColRowToRefStr(col, row) + u" left out", 2001);
    note->Shape = xml.Extract(i);
  }
}

// ---------------------------------------------------------------------------------------------
// Tables

void TXLSReadXLSX::ReadTable(const std::string& RelId) {
  if (!SheetRelates(RelId, reltype::kTable, u"table")) return;
  std::unique_ptr<wb::TStream> part = Package_->ReadTable(RelId);
  if (!part) return;  // missing from the package, which says so
  std::unique_ptr<TXPGDocXLSX> doc = NewDocument();
  try {
    LoadPart(*doc, *part, *doc->Root().table, u"table", u"table of sheet \"" + CurrentSheet_->Name + u"\"");
  } catch (const io::EZipDataError& e) {
    // Left out as a table the package lacks is, with what it relates (its query table).
    WarnPartLeftOut(e, u"table of sheet \"" + CurrentSheet_->Name + u"\" part");
    if (Package_->TableItem) Package_->TableItem->MarkReadTree();
    Package_->CloseTable();
    return;
  }
  const TCT_Table& e = *doc->Root().table;
  WarnExtensions(e.extLst.get(), u"table of sheet \"" + CurrentSheet_->Name + u"\"");
  wb::TXc12Table& t = *CurrentSheet_->Tables.Add();
  CopyFromBinding(e, t);
  t.Ref = Area(e.ref);
  if (e.autoFilter->Assigned()) ReadAutoFilter(*e.autoFilter, t.AutoFilter, *Manager_->StyleSheet);
  if (e.sortState->Assigned()) ReadSortState(*e.sortState, t.SortState);
  const TCT_TableColumnXpgList& columns = e.tableColumns->tableColumn;
  for (int i = 0; i < columns.Count(); ++i) {
    const TCT_TableColumn& c = *columns[i];
    wb::TXc12TableColumn& m = *t.Columns.Add();
    CopyFromBinding(c, m);
    if (c.calculatedColumnFormula->Assigned()) CopyFromBinding(*c.calculatedColumnFormula, m.CalculatedColumnFormula);
    if (c.totalsRowFormula->Assigned()) CopyFromBinding(*c.totalsRowFormula, m.TotalsRowFormula);
    if (c.xmlColumnPr->Assigned()) CopyFromBinding(*c.xmlColumnPr, m.XmlColumnPr);
  }
  if (e.tableStyleInfo->Assigned()) CopyFromBinding(*e.tableStyleInfo, t.StyleInfo);
  doc.reset();
  part.reset();
  if (std::unique_ptr<wb::TStream> query = Package_->ReadQueryTable())
    ParseDom(t.QueryTable, *query, u"query table of sheet \"" + CurrentSheet_->Name + u"\"");
  Package_->CloseTable();
}

// ---------------------------------------------------------------------------------------------
// Drawings

void TXLSReadXLSX::ReadDrawing(const std::string& RelId) {
  // Without drawing bindings the drawing part is not opened: it stays a kept part, written back
  // whole with its images and charts.
  if (!DrawingLoader_ || !SheetRelates(RelId, reltype::kDrawing, u"drawing")) return;
  std::unique_ptr<wb::TStream> part = Package_->ReadDrawing(RelId);
  if (!part) return;  // missing from the package, which says so
  struct CloseDrawing {
    TOPC_XLSX* p;
    ~CloseDrawing() { p->CloseDrawing(); }
  } close{Package_};
  // What the drawing and its charts leave out is told as a worksheet's is.
  auto* drawing = dynamic_cast<sheetdrawing::TXPGDocXLSXDrawing*>(CurrentSheet_->Drawing.get());
  LeftOut_->Count = 0;
  if (drawing) drawing->SetOnError(LeftOutHandler());
  const std::u16string what = u"drawing of sheet \"" + CurrentSheet_->Name + u"\"";
  try {
    DrawingLoader_(*CurrentSheet_, *Package_, *part);
  } catch (const io::EZipDataError& e) {
    // What was read of damaged data may be wrong anywhere: the drawing is left out whole, with the
    // pictures and charts it relates (none of them kept either), and the sheet reads on.
    if (Package_->DrawingItem) Package_->DrawingItem->MarkReadTree();
    CurrentSheet_->Drawing.reset();
    if (CurrentSheet_->ClassFactory)
      CurrentSheet_->Drawing = CurrentSheet_->ClassFactory->CreateObject(wb::fokDrawing, CurrentSheet_);
    WarnPartLeftOut(e, what + u" part", u"with its pictures and charts");
    return;
  }
  if (const auto* doc = dynamic_cast<const TXPGDocBase*>(CurrentSheet_->Drawing.get()))
    WarnDroppedEntities(doc->Reader, what);
  TellLeftOut(what);
}

// The drawing document registers the drawing's pictures itself, by their part names (one part
// used twice is one picture with two uses), so the reader registers none of its own: each
// picture is stored, and written, once.
void LoadSheetDrawing(wb::TXc12DataWorksheet& Sheet, TOPC_XLSX& Package, wb::TStream& Part) {
  auto* doc = dynamic_cast<sheetdrawing::TXPGDocXLSXDrawing*>(Sheet.Drawing.get());
  // The part is marked read by now: without a document it would be lost, not kept.
  if (!doc) throw wb::Exception("Sheet \"" + Utf8(Sheet.Name) + "\" has no drawing document for its drawing part");
  doc->LoadFromPackage(Package, *Package.DrawingItem, Part);
}

// ---------------------------------------------------------------------------------------------
// Chartsheets

void TXLSReadXLSX::ReadChartsheet(const std::string& Id) {
  std::unique_ptr<wb::TStream> part = Package_->ReadChartsheet(Id);
  struct CloseSheet {
    TOPC_XLSX* p;
    ~CloseSheet() { p->CloseSheet(); }
  } close{Package_};
  std::unique_ptr<TXPGDocXLSX> doc = NewDocument();
  try {
    LoadPart(*doc, *part, *doc->Root().chartsheet, u"chartsheet", u"chart sheet \"" + CurrentSheet_->Name + u"\"");
  } catch (const io::EZipDataError& e) {
    // Nothing of damaged data is kept (LeaveSheetEmpty).
    SheetDamage_ = core::utf8_to_utf16(e.what());
    return;
  }
  const TCT_Chartsheet& e = *doc->Root().chartsheet;
  WarnExtensions(e.extLst.get(), u"chart sheet \"" + CurrentSheet_->Name + u"\"");
  wb::TXc12DataWorksheet& w = *CurrentSheet_;
  if (e.sheetPr->Assigned()) {
    w.SheetPr.codeName = e.sheetPr->codeName;
    w.SheetPr.published = e.sheetPr->published;
    if (e.sheetPr->tabColor->Assigned()) ReadColor(*e.sheetPr->tabColor, w.SheetPr.tabColor);
  }
  if (e.sheetViews->Assigned()) {
    w.SheetViews.Clear();
    const TCT_ChartsheetViewXpgList& views = e.sheetViews->sheetView;
    for (int i = 0; i < views.Count(); ++i) {
      wb::TXc12SheetView& v = *w.SheetViews.Add();
      v.tabSelected = views[i]->tabSelected;
      v.zoomScale = views[i]->zoomScale;
      v.workbookViewId = views[i]->workbookViewId;
      v.zoomToFit = views[i]->zoomToFit;
    }
  }
  // A chartsheet's protected content is what a worksheet's sheet flag protects: the same record in
  // an .xls file.
  const TCT_ChartsheetProtection& p = *e.sheetProtection;
  w.SheetProtection.password = static_cast<std::uint16_t>(p.password);
  w.SheetProtection.algorithmName = p.algorithmName;
  w.SheetProtection.hashValue = p.hashValue;
  w.SheetProtection.saltValue = p.saltValue;
  w.SheetProtection.spinCount = p.spinCount;
  w.SheetProtection.sheet = p.content;
  w.SheetProtection.objects = p.objects;
  if (e.pageMargins->Assigned()) ReadPageMargins(*e.pageMargins, w.PageMargins);
  if (e.pageSetup->Assigned()) ReadPageSetup(*e.pageSetup, w.PageSetup);
  if (e.headerFooter->Assigned()) ReadHeaderFooter(*e.headerFooter, w.HeaderFooter);
  ReadWebPublishItems(*e.webPublishItems, w.WebPublishItems);
  if (!e.drawing->r_id.empty()) ReadDrawing(Utf8(e.drawing->r_id));
  if (!e.legacyDrawing->r_id.empty()) ReadVmlDrawing(Utf8(e.legacyDrawing->r_id));
  w.LegacyDrawingHF = e.legacyDrawingHF->r_id;
  w.BackgroundPicture = e.picture->r_id;
}

}  // namespace ooxml
