/*
 * Gives the generic package container the shape of a spreadsheet: creating methods relate a part
 * to its source under a conventional name, and reading methods find a child by type or
 * relationship id and return its stream. The workbook, sheet, drawing and table last opened or
 * created are kept as current items, and later calls start from them. Order therefore matters: a
 * workbook comes before its sheets, a sheet is read before its drawings and tables, and a drawing
 * before its charts and images. The current items are unowned pointers into the container's tree,
 * so they are dropped when the tree goes.
 */
#include "ooxml/opc/opc_xlsx.h"

#include "core/unicode.h"

namespace ooxml {

namespace {

constexpr char16_t kConventionalWorkbook[] = u"xl/workbook.xml";

// Replaces the "%d" of Pattern with N in decimal: "worksheets/sheet%d.xml" with 3 gives
// "worksheets/sheet3.xml".
std::u16string Numbered(const char* Pattern, int N) {
  // Patterns hold exactly one %d.
  std::string p(Pattern);
  auto at = p.find("%d");
  return core::utf8_to_utf16(p.substr(0, at) + std::to_string(N) + p.substr(at + 2));
}

// Appends the ids of Item's children of RelType (none without Item); True when List is not empty.
bool AppendChildIds(const TOPCItem* Item, const char16_t* RelType, std::vector<std::string>& List) {
  if (Item) {
    for (int i = 0; i < Item->GetCount(); ++i) {
      // Ids are added behind what the caller's List already holds, so earlier entries also count
      // towards the answer.
      if (Item->GetItem(i)->RelType == RelType) List.push_back(Item->GetItem(i)->GetId());
    }
  }
  return !List.empty();
}

}  // namespace

TOPC_XLSX::TOPC_XLSX() {
  // Spreadsheet selects the set of defaults, so it has to be set before LoadDefaults, which
  // empties the list and fills it anew.
  ContentTypes().Spreadsheet = 1;
  ContentTypes().LoadDefaults();
  MarkReadOnOpen = 1;
  RelsNamespace = kPackageRelationshipsNamespace;
}

TOPC_XLSX::~TOPC_XLSX() = default;

void TOPC_XLSX::OpenRead(io::TStream& Stream, bool AlternateZip) {
  // Dropped before the base call, so that an open that raises leaves no current item behind.
  WorkbookItem = SheetItem = DrawingItem = TableItem = nullptr;
  TOPCContainer::OpenRead(Stream, AlternateZip);
  // The list is cleared first, so the counts below speak of this search alone.
  Root()->FindByType(reltype::kOfficeDocument, scratch_, true);
  if (scratch_.Count() == 0 && HasPart(kConventionalWorkbook)) {
    // The package's relationships do not name the workbook: it is taken under its usual name.
    AddProblem(u"The package's relationships name no workbook; \"" + std::u16string(kConventionalWorkbook) +
               u"\" is read as the workbook");
    // AddChild makes the item without looking at the part's own relationships, so they are loaded
    // explicitly. The search is then repeated because scratch_ was filled before the child
    // existed.
    Root()->AddChild(reltype::kOfficeDocument, kConventionalWorkbook)->LoadRelationships();
    Root()->FindByType(reltype::kOfficeDocument, scratch_, true);
  }
  // A ZIP archive without the package's relationships is no package at all: said so, as a user who
  // named some other archive .xlsx understands it.
  if (scratch_.Count() == 0)
    OPCRaise(HasPart(u"_rels/.rels")
                 ? "Can not find workbook in OPC: the package's relationships name no workbook"
                 : "Can not find workbook in OPC: the file is a ZIP archive without a workbook (it holds no package "
                   "relationships and no \"xl/workbook.xml\")");
  // Two workbook relationships leave no way to tell which one is meant, so the open stops instead
  // of picking the first.
  if (scratch_.Count() > 1) OPCRaise("More than one workbook in OPC");
  WorkbookItem = scratch_.GetItem(0);
  WorkbookItem->OpenMode = kOPCClosed;
  // Only an internal target with a storable name can be looked up in the archive. Other targets
  // pass this check and make ReadItem raise when the workbook is read.
  if (WorkbookItem->TargetMode == kOPCInternal && OPCIsValidPartName(WorkbookItem->GetPartName()) &&
      !HasPart(WorkbookItem->GetPartName()))
    OPCRaise(u"The workbook part \"" + WorkbookItem->GetPartName() + u"\" is missing from the package");
  // The loss is judged by its effect: the archive holds the relationships part, yet no child came
  // out of it. A workbook with no relationships part at all does not count as lost.
  WorkbookRelationshipsLost = WorkbookItem->GetCount() == 0 && HasPart(WorkbookItem->GetRelsPartName());
  if (WorkbookRelationshipsLost) {
    AddProblem(u"The workbook's relationships part \"" + WorkbookItem->GetRelsPartName() +
               u"\" does not read; the workbook's parts are taken under their usual names");
    const std::pair<const char16_t*, const char16_t*> usual[] = {{reltype::kStyles, u"styles.xml"},
                                                                 {reltype::kSharedStrings, u"sharedStrings.xml"},
                                                                 {reltype::kTheme, u"theme/theme1.xml"}};
    // The empty id makes AddUsualPart derive one from the target. Sheets are not added here, since
    // their ids and positions have to be supplied through AddUsualSheet.
    for (const auto& [type, target] : usual) AddUsualPart(type, target, "");
  }
  // The calculation chain is rebuilt on save, never kept (one the archive lacks is said so).
  if (WorkbookItem->FindByType(reltype::kCalcChain, scratch_, true)) {
    for (int i = 0; i < scratch_.Count(); ++i) {
      // Called for the problem it records about a missing part; its answer is not needed, because
      // the item is marked read either way and so stays out of the unread parts.
      PartPresent(scratch_.GetItem(i));
      scratch_.GetItem(i)->MarkRead();
    }
  }
  // The list holds unowned pointers into the tree, so it is not left filled after the open.
  scratch_.Clear();
}

// Relates a sheet under its usual name when the workbook's relationships do not supply Id:
// position 2 becomes "worksheets/sheet2.xml", seen from the workbook. An id that already has a
// child is left alone, so repeating the call is harmless.
void TOPC_XLSX::AddUsualSheet(const std::string& Id, int Position) {
  if (!WorkbookItem || WorkbookItem->FindById(Id)) return;
  AddUsualPart(reltype::kWorksheet, Numbered("worksheets/sheet%d.xml", Position), Id);
}

void TOPC_XLSX::AddUsualPart(const std::u16string& RelType, const std::u16string& Target, const std::string& Id) {
  // The probe is a temporary item that resolves Target against the workbook's directory without
  // joining the tree. For a workbook at "xl/workbook.xml", "styles.xml" becomes "xl/styles.xml".
  // If the archive lacks that part, the method returns with the tree unchanged and no problem
  // recorded.
  TOPCItem probe(this, WorkbookItem);
  probe.SetTarget(Target);
  // With an empty Id the child below is named after its target, for example "usual:styles.xml".
  if (!HasPart(probe.GetPartName())) return;
  // Ids of parts found this way are their types' own, apart from the sheets' ids the workbook gives.
  TOPCItem* item = WorkbookItem->AddChild(RelType, Target, Id.empty() ? "usual:" + core::utf16_to_utf8(Target) : Id);
  // The part's own relationships are whole though the workbook's are not: a sheet keeps its tables,
  // drawings and notes.
  item->LoadRelationships();
  item->OpenMode = kOPCClosed;
}

void TOPC_XLSX::OpenWrite(io::TStream& Stream, bool AlternateZip) {
  TOPCContainer::OpenWrite(Stream, AlternateZip);
  PrinterSettingsCounter = 0;
  // The map points at items of the tree being written, so its entries must not carry over into
  // another package.
  inPlaceOf_.clear();
  ImageTargets.clear();
}

void TOPC_XLSX::Close() {
  // The base Close writes the content types and relationships parts from the tree, so the workbook
  // item is given up only afterwards. With it null, CreateWorkbook accepts a new workbook and
  // CheckWorkbook refuses further workbook parts.
  TOPCContainer::Close();
  WorkbookItem = nullptr;
}

void TOPC_XLSX::Clear() {
  TOPCContainer::Clear();
  // Like the current items, both of these hold unowned pointers into the tree.
  scratch_.Clear();
  inPlaceOf_.clear();
  // The tree is gone: no current item may point into it.
  WorkbookItem = SheetItem = DrawingItem = TableItem = nullptr;
}

void TOPC_XLSX::CheckWorkbook() const {
  if (!WorkbookItem) OPCRaise("OPC Workbook is not open.");
}

// Returns Item so that the check can stand inside an argument list. What completes the message, as
// in "OPC: no current sheet".
TOPCItem* TOPC_XLSX::Need(TOPCItem* Item, const char* What) const {
  if (!Item) OPCRaise((std::string("OPC: no current ") + What).c_str());
  return Item;
}

// Ends the sheet's role as the source of later calls: until another sheet becomes current,
// CreatePivotTable, ReadDrawing and ReadTable raise.
void TOPC_XLSX::CloseSheet() {
  CloseItem(SheetItem);
  SheetItem = nullptr;
}

// Afterwards CreateChart, CreateImage and the chart and image reads raise until another drawing is
// current.
void TOPC_XLSX::CloseDrawing() {
  CloseItem(DrawingItem);
  DrawingItem = nullptr;
}

// Without a current table, ReadQueryTable gives null.
void TOPC_XLSX::CloseTable() {
  CloseItem(TableItem);
  TableItem = nullptr;
}

// ---- writing --------------------------------------------------------------------------------

TOPCItem* TOPC_XLSX::StoreAtOnce(TOPCItem* Source, const std::u16string& RelType, const std::u16string& Target,
                                 const std::u16string& ContentType, io::TStream& Stream) {
  // Stores a finished stream in one call, with no BeginItemWrite and EndItemWrite pair. AddChild
  // takes no content type, which is why the override is added separately below.
  TOPCItem* item = Source->AddChild(RelType, Target);
  std::u16string name = item->GetPartName();
  // Checked before StorePart, so that nothing is stored under a name the package cannot hold.
  if (!OPCIsValidPartName(name)) OPCRaise(u"OPC: invalid part name \"" + name + u"\"");
  StorePart(item, Stream);
  ContentTypes().AddOverride(name, ContentType);
  item->OpenMode = kOPCWriting;
  return item;
}

TOPCItem* TOPC_XLSX::CreateWorkbook(bool MacroEnabled) {
  // One workbook per package: a second call raises until Close or Clear has given up the first.
  // MacroEnabled changes the content type alone; the part name is the same either way.
  if (WorkbookItem) OPCRaise("OPC workbook is open");
  WorkbookItem = CreateItem(Root(), reltype::kOfficeDocument, u"xl/workbook.xml",
                            MacroEnabled ? contenttype::kMacroWorkbook : contenttype::kWorkbook);
  return WorkbookItem;
}

TOPCItem* TOPC_XLSX::AddAppProperties(io::TStream& Stream) {
  // Document properties hang on the package root, not on the workbook, so they can be stored
  // without a current workbook.
  return StoreAtOnce(Root(), reltype::kExtendedProperties, u"docProps/app.xml", contenttype::kExtendedProperties,
                     Stream);
}

TOPCItem* TOPC_XLSX::AddCoreProperties(io::TStream& Stream) {
  return StoreAtOnce(Root(), reltype::kCoreProperties, u"docProps/core.xml", contenttype::kCoreProperties, Stream);
}

TOPCItem* TOPC_XLSX::AddTheme(io::TStream& Stream, int N) {
  CheckWorkbook();
  // The target is relative to the workbook: N = 1 gives "xl/theme/theme1.xml", the name OpenRead
  // falls back to.
  return StoreAtOnce(WorkbookItem, reltype::kTheme, Numbered("theme/theme%d.xml", N), contenttype::kTheme, Stream);
}

TOPCItem* TOPC_XLSX::CreateWorksheet(int N) {
  CheckWorkbook();
  // The new sheet becomes the current one, to which CreatePivotTable relates its parts. N is used
  // as given, without the search for a free name that CreateNumbered makes.
  SheetItem =
      CreateItem(WorkbookItem, reltype::kWorksheet, Numbered("worksheets/sheet%d.xml", N), contenttype::kWorksheet);
  return SheetItem;
}

TOPCItem* TOPC_XLSX::CreateChartsheet(int N) {
  CheckWorkbook();
  // Chartsheets have a directory of their own, so chartsheet 1 and worksheet 1 do not clash. Both
  // share SheetItem, so creating either replaces the current sheet.
  SheetItem =
      CreateItem(WorkbookItem, reltype::kChartsheet, Numbered("chartsheets/sheet%d.xml", N), contenttype::kChartsheet);
  return SheetItem;
}

TOPCItem* TOPC_XLSX::CreateStyles() {
  CheckWorkbook();
  return CreateItem(WorkbookItem, reltype::kStyles, u"styles.xml", contenttype::kStyles);
}

TOPCItem* TOPC_XLSX::CreateSharedStrings() {
  CheckWorkbook();
  return CreateItem(WorkbookItem, reltype::kSharedStrings, u"sharedStrings.xml", contenttype::kSharedStrings);
}

TOPCItem* TOPC_XLSX::CreateConnections() {
  CheckWorkbook();
  return CreateItem(WorkbookItem, reltype::kConnections, u"connections.xml", contenttype::kConnections);
}

TOPCItem* TOPC_XLSX::CreateExternalLink(int N) {
  CheckWorkbook();
  return CreateItem(WorkbookItem, reltype::kExternalLink, Numbered("externalLinks/externalLink%d.xml", N),
                    contenttype::kExternalLink);
}

TOPCItem* TOPC_XLSX::CreateExternalLinkPath(TOPCItem* Parent, const std::u16string& Target,
                                            const std::u16string& RelType) {
  // The target is external, so this adds a relationship and no part. An empty RelType selects the
  // ordinary external link path type.
  return CreateExternalItem(Need(Parent, "external link"), RelType.empty() ? reltype::kExternalLinkPath : RelType,
                            Target);
}

TOPCItem* TOPC_XLSX::CreatePivotCacheDefinition(TOPCItem* Parent, int N) {
  // A null Parent means the workbook. The target is relative to whichever parent is used; under
  // the workbook, N = 1 gives "xl/pivotCache/pivotCacheDefinition1.xml".
  if (!Parent) {
    CheckWorkbook();
    Parent = WorkbookItem;
  }
  return CreateItem(Parent, reltype::kPivotCacheDefinition, Numbered("pivotCache/pivotCacheDefinition%d.xml", N),
                    contenttype::kPivotCacheDefinition);
}

TOPCItem* TOPC_XLSX::CreatePivotCacheRecords(TOPCItem* Definition, int N) {
  // The target has no directory, which places the records beside their definition:
  // "xl/pivotCache/pivotCacheRecords1.xml" for a definition in "xl/pivotCache".
  return CreateItem(Need(Definition, "pivot cache definition"), reltype::kPivotCacheRecords,
                    Numbered("pivotCacheRecords%d.xml", N), contenttype::kPivotCacheRecords);
}

TOPCItem* TOPC_XLSX::CreateDrawing(TOPCItem* Sheet, int N) {
  // CreateNumbered may move N past names already taken, but here that changes this method's own
  // copy. The caller learns the number used from the returned item's file name.
  DrawingItem =
      CreateNumbered(Need(Sheet, "sheet"), reltype::kDrawing, "../drawings/drawing%d.xml", N, contenttype::kDrawing);
  return DrawingItem;
}

TOPCItem* TOPC_XLSX::CreateVmlDrawing(TOPCItem* Sheet, int N) {
  // DrawingItem is left as it is, so charts and images still go to the drawing made by
  // CreateDrawing.
  return CreateNumbered(Need(Sheet, "sheet"), reltype::kVmlDrawing, "../drawings/vmlDrawing%d.vml", N, u"");
}

TOPCItem* TOPC_XLSX::CreateComments(TOPCItem* Sheet, int N) {
  return CreateNumbered(Need(Sheet, "sheet"), reltype::kComments, "../comments%d.xml", N, contenttype::kComments);
}

TOPCItem* TOPC_XLSX::CreateTable(TOPCItem* Sheet) {
  Need(Sheet, "sheet");
  // The counter is passed by reference and keeps the number finally used. From 0, with tables 1
  // and 2 already in the archive, it ends at 3 and the next call starts at 4. The sheet is checked
  // first, so a refused call uses up no number.
  ++TableCounter;
  return CreateNumbered(Sheet, reltype::kTable, "../tables/table%d.xml", TableCounter, contenttype::kTable);
}

TOPCItem* TOPC_XLSX::CreateQueryTable(TOPCItem* Table) {
  Need(Table, "table");
  // Counted across the package, not per table, since all query tables share one directory.
  ++QueryTableCounter;
  return CreateNumbered(Table, reltype::kQueryTable, "../queryTables/queryTable%d.xml", QueryTableCounter,
                        contenttype::kQueryTable);
}

TOPCItem* TOPC_XLSX::CreatePivotTable() {
  // Unlike tables and comments, a pivot table takes no sheet argument and goes to the current
  // sheet.
  Need(SheetItem, "sheet");
  ++PivotTableCounter;
  return CreateNumbered(SheetItem, reltype::kPivotTable, "../pivotTables/pivotTable%d.xml", PivotTableCounter,
                        contenttype::kPivotTable);
}

void TOPC_XLSX::AddPrinterSettings(TOPCItem* Sheet, io::TStream& Stream, std::string& Id) {
  Need(Sheet, "sheet");
  ++PrinterSettingsCounter;
  TOPCItem* item = CreateNumbered(Sheet, reltype::kPrinterSettings, "../printerSettings/printerSettings%d.bin",
                                  PrinterSettingsCounter, u"");
  WriteItem(item, Stream);
  // The id is handed back so that the sheet's own XML can refer to the settings part.
  Id = item->GetId();
  CloseItem(item);
}

TOPCItem* TOPC_XLSX::CreateHyperlink(TOPCItem* Sheet, const std::u16string& Target) {
  return CreateExternalItem(Need(Sheet, "sheet"), reltype::kHyperlink, Target);
}

TOPCItem* TOPC_XLSX::CreateChart() {
  Need(DrawingItem, "drawing");
  // The counter also names the chart's style and colour parts, so it has to stay at this chart
  // until they are created.
  ++ChartCounter;
  return CreateNumbered(DrawingItem, reltype::kChart, "../charts/chart%d.xml", ChartCounter, contenttype::kChart);
}

TOPCItem* TOPC_XLSX::CreateChartStyle(TOPCItem* Chart) {
  // Takes its number from ChartCounter, not from Chart, so it must be called before the next
  // CreateChart. For chart 3 it gives "style3.xml" in the chart's directory.
  return CreateItem(Need(Chart, "chart"), reltype::kChartStyle, Numbered("style%d.xml", ChartCounter),
                    contenttype::kChartStyle);
}

TOPCItem* TOPC_XLSX::CreateChartColors(TOPCItem* Chart) {
  // Numbered as the style part is, with the same need to come before the next chart.
  return CreateItem(Need(Chart, "chart"), reltype::kChartColorStyle, Numbered("colors%d.xml", ChartCounter),
                    contenttype::kChartColorStyle);
}

TOPCItem* TOPC_XLSX::CreateImage(int N, const std::u16string& Ext) {
  Need(DrawingItem, "drawing");
  // The pattern ends in a dot and Ext is appended as the suffix, so Ext comes without one: 4 and
  // "png" give "../media/image4.png".
  return CreateNumbered(DrawingItem, reltype::kImage, "../media/image%d.", N, u"", Ext);
}

TOPCItem* TOPC_XLSX::CreateNumbered(TOPCItem* Source, const std::u16string& RelType, const char* Pattern, int& N,
                                    const std::u16string& ContentType, const std::u16string& Suffix) {
  // A workbook read may keep parts that were not read under their names (the tables of a sheet
  // whose part did not read): a new part takes the next name that is free.
  TOPCItem probe(this, Source);
  for (;; ++N) {
    // The probe resolves "../" against Source: for "xl/worksheets/sheet1.xml",
    // "../tables/table%d.xml" with N = 1 means "xl/tables/table1.xml". If that entry exists, N
    // becomes 2 and the test is repeated.
    probe.SetTarget(Numbered(Pattern, N) + Suffix);
    // HasPart looks at archive entries, not at the tree. The advance of the callers' counters is
    // what keeps apart parts that are created but not yet stored.
    if (!HasPart(probe.GetPartName())) break;
  }
  return CreateItem(Source, RelType, Numbered(Pattern, N) + Suffix, ContentType);
}

// ---- reading --------------------------------------------------------------------------------

std::unique_ptr<io::TStream> TOPC_XLSX::ReadAndClose(TOPCItem* Item) {
  // A part the archive lacks is read as none, with a problem naming it.
  std::unique_ptr<io::TStream> s = PartPresent(Item) ? ReadItem(Item) : nullptr;
  // The item is closed whether or not there was a part to read; a stream already obtained passes
  // to the caller, who owns it.
  CloseItem(Item);
  return s;
}

// For optional parts: no source, no child of the type and a part missing from the archive all give
// null. Several children of the type still raise, in OpenItemByType.
std::unique_ptr<io::TStream> TOPC_XLSX::ReadByType(TOPCItem* Source, const std::u16string& RelType) {
  if (!Source) return nullptr;
  TOPCItem* item = OpenItemByType(Source, RelType);
  return item ? ReadAndClose(item) : nullptr;
}

TOPCItem* TOPC_XLSX::OpenById(TOPCItem* Source, const std::u16string& RelType, const std::string& Id,
                              const std::u16string& Missing) {
  // For relationships that must exist: an absent source and an unknown id both raise with the text
  // Missing. An id of another type raises inside OpenItemById. The item returned is open, and
  // closing it is left to the caller.
  TOPCItem* item = Source ? OpenItemById(Source, RelType, Id) : nullptr;
  if (!item) OPCRaise(Missing);
  return item;
}

std::unique_ptr<io::TStream> TOPC_XLSX::ReadAsCurrent(TOPCItem*& Current, TOPCItem* Source,
                                                      const std::u16string& RelType, const std::string& Id,
                                                      const std::u16string& Missing) {
  // A part that cannot be found leaves no current item behind.
  Current = nullptr;
  TOPCItem* item = OpenById(Source, RelType, Id, Missing);
  // A missing relationship raises above, while a relationship whose part is missing gives null and
  // a problem, so the workbook can still be read without it.
  if (!PartPresent(item)) {
    CloseItem(item);
    return nullptr;
  }
  // Current refers to the member itself, DrawingItem or TableItem. The item stays open and current
  // after the read because the parts below it are looked up from there.
  Current = item;
  return ReadItem(Current);
}

std::unique_ptr<io::TStream> TOPC_XLSX::ReadWorkbook() {
  WorkbookItem = OpenItemByType(Root(), reltype::kOfficeDocument);
  if (!WorkbookItem) return nullptr;
  // No PartPresent is needed, as OpenRead has already raised for a workbook part the archive
  // lacks.
  std::unique_ptr<io::TStream> s = ReadItem(WorkbookItem);
  // Closed but still current: styles, shared strings and sheets are found among its children.
  CloseItem(WorkbookItem);
  return s;
}

std::unique_ptr<io::TStream> TOPC_XLSX::ReadWorksheetPart(const std::string& Id, const std::u16string& RelType) {
  // A sheet's part is no optional part: one the archive lacks stops the read, naming it.
  SheetItem = nullptr;
  TOPCItem* item = OpenById(WorkbookItem, RelType, Id, u"Can not find worksheet in OPC");
  // Stays set after the read, since drawings, tables, pivot tables and printer settings are looked
  // up among this sheet's children.
  SheetItem = item;
  return ReadItem(item);
}

std::unique_ptr<io::TStream> TOPC_XLSX::ReadCoreProperties() { return ReadByType(Root(), reltype::kCoreProperties); }

std::unique_ptr<io::TStream> TOPC_XLSX::ReadStyles() { return ReadByType(WorkbookItem, reltype::kStyles); }

std::unique_ptr<io::TStream> TOPC_XLSX::ReadSharedStrings() {
  return ReadByType(WorkbookItem, reltype::kSharedStrings);
}

std::unique_ptr<io::TStream> TOPC_XLSX::ReadConnections() { return ReadByType(WorkbookItem, reltype::kConnections); }

std::unique_ptr<io::TStream> TOPC_XLSX::ReadWorksheet(const std::string& Id) {
  // The id has to belong to a worksheet; one of a chartsheet raises, so IsChartsheet can be asked
  // first to choose between the two reads.
  return ReadWorksheetPart(Id, reltype::kWorksheet);
}

std::unique_ptr<io::TStream> TOPC_XLSX::ReadChartsheet(const std::string& Id) {
  return ReadWorksheetPart(Id, reltype::kChartsheet);
}

std::unique_ptr<io::TStream> TOPC_XLSX::ReadExternalLink(const std::string& Id) {
  return ReadAndClose(OpenById(WorkbookItem, reltype::kExternalLink, Id, u"Can not find ExternalLink in OPC"));
}

std::unique_ptr<io::TStream> TOPC_XLSX::ReadPivotCacheDefinition(const std::string& Id) {
  return ReadAndClose(OpenById(WorkbookItem, reltype::kPivotCacheDefinition, Id,
                               u"Can not find pivotCacheDefintion " + core::utf8_to_utf16(Id) + u" in OPC"));
}

std::unique_ptr<io::TStream> TOPC_XLSX::ReadPivotCacheRecords(const std::string& DefinitionId,
                                                              const std::string& RecordsId) {
  // Lookup takes two steps, because RecordsId is an id among the definition's relationships and
  // not among the workbook's.
  TOPCItem* def = OpenById(WorkbookItem, reltype::kPivotCacheDefinition, DefinitionId,
                           u"Can not find pivotCacheDefintion " + core::utf8_to_utf16(DefinitionId) + u" in OPC");
  return ReadAndClose(OpenById(def, reltype::kPivotCacheRecords, RecordsId,
                               u"Can not find pivotCacheRecords " + core::utf8_to_utf16(RecordsId) + u" in OPC"));
}

std::unique_ptr<io::TStream> TOPC_XLSX::ReadComments(const std::string& SheetId) {
  if (!WorkbookItem) return nullptr;
  // Finds the sheet from the workbook by id, so its comments can be read while another sheet, or
  // none, is current. SheetItem is not changed.
  TOPCItem* sheet = OpenItemById(WorkbookItem, reltype::kWorksheet, SheetId);
  if (!sheet) return nullptr;
  CloseItem(sheet);
  return ReadByType(sheet, reltype::kComments);
}

std::unique_ptr<io::TStream> TOPC_XLSX::ReadDrawing(const std::string& Id) {
  return ReadAsCurrent(DrawingItem, SheetItem, reltype::kDrawing, Id, u"Can not find Drawing in OPC");
}

std::unique_ptr<io::TStream> TOPC_XLSX::ReadVmlDrawing(const std::string& Id, std::u16string* PartName) {
  TOPCItem* item =
      OpenById(SheetItem, reltype::kVmlDrawing, Id, u"Can not find VmlDrawing " + core::utf8_to_utf16(Id) + u" in OPC");
  // Set before the read, so the caller has the name even when the part is missing and the result
  // is null.
  if (PartName) *PartName = item->GetPartName();
  return ReadAndClose(item);
}

void TOPC_XLSX::WrittenInPlaceOf(const std::u16string& ReadPartName, TOPCItem* Item) {
  // Keys are in ASCII lower case, so "xl/media/Image1.PNG" and "xl/media/image1.png" are one
  // entry. A later note for the same name replaces the earlier one.
  inPlaceOf_[core::ascii_lower(ReadPartName)] = Item;
}

TOPCItem* TOPC_XLSX::WrittenInPlaceOf(const std::u16string& ReadPartName) const {
  auto i = inPlaceOf_.find(core::ascii_lower(ReadPartName));
  // Null means that no item was noted for that part name.
  return i == inPlaceOf_.end() ? nullptr : i->second;
}

std::unique_ptr<io::TStream> TOPC_XLSX::ReadTable(const std::string& Id) {
  return ReadAsCurrent(TableItem, SheetItem, reltype::kTable, Id, u"Can not find Table in OPC");
}

// Depends on a preceding ReadTable, which sets TableItem; a table without a query table gives
// null.
std::unique_ptr<io::TStream> TOPC_XLSX::ReadQueryTable() { return ReadByType(TableItem, reltype::kQueryTable); }

std::unique_ptr<io::TStream> TOPC_XLSX::ReadPivotTable(const std::string& Id) {
  TOPCItem* item =
      OpenById(SheetItem, reltype::kPivotTable, Id, u"Can not find pivotTable " + core::utf8_to_utf16(Id) + u" in OPC");
  // The items below the pivot table are marked too, so that CollectUnread does not list them as
  // unread parts.
  item->MarkReadTree();
  return ReadAndClose(item);
}

std::unique_ptr<io::TStream> TOPC_XLSX::ReadPrinterSettings(const std::string& Id) {
  // Printer settings are optional: without a current sheet or a matching id the result is null,
  // where most reads by id would raise.
  TOPCItem* item = SheetItem ? OpenItemById(SheetItem, reltype::kPrinterSettings, Id) : nullptr;
  return item ? ReadAndClose(item) : nullptr;
}

std::unique_ptr<io::TStream> TOPC_XLSX::ReadImage(const std::string& Id, std::u16string& Target) {
  TOPCItem* item = OpenById(DrawingItem, reltype::kImage, Id, u"Can not find Image in OPC");
  // This is the target as the relationship writes it, such as "../media/image1.png", not the
  // resolved part name.
  Target = item->GetTarget();
  return ReadAndClose(item);
}

std::unique_ptr<io::TStream> TOPC_XLSX::ReadChart(const std::string& Id) {
  return ReadAndClose(OpenById(DrawingItem, reltype::kChart, Id, u"Can not find Chart in OPC"));
}

TOPCItem* TOPC_XLSX::GetChartItem(const std::string& Id) {
  // Leaves the item open and hands it out to serve as the Chart argument of ReadChartStyle and
  // ReadChartColors, whose ids belong to the chart's own relationships.
  return OpenById(DrawingItem, reltype::kChart, Id, u"Can not find Chart " + core::utf8_to_utf16(Id) + u" in OPC");
}

std::unique_ptr<io::TStream> TOPC_XLSX::ReadChartStyle(TOPCItem* Chart, const std::string& Id) {
  return ReadAndClose(
      OpenById(Chart, reltype::kChartStyle, Id, u"Can not find chart style " + core::utf8_to_utf16(Id) + u" in OPC"));
}

std::unique_ptr<io::TStream> TOPC_XLSX::ReadChartColors(TOPCItem* Chart, const std::string& Id) {
  return ReadAndClose(OpenById(Chart, reltype::kChartColorStyle, Id,
                               u"Can not find chart colour style " + core::utf8_to_utf16(Id) + u" in OPC"));
}

bool TOPC_XLSX::IsChartsheet(const std::string& Id) const {
  // FindById looks without opening the item, so asking changes no state, and an unknown id is
  // simply no chartsheet.
  TOPCItem* item = WorkbookItem ? WorkbookItem->FindById(Id) : nullptr;
  return item && item->RelType == reltype::kChartsheet;
}

void TOPC_XLSX::GetSheetRelTarget(const std::string& SheetId, const std::string& RelId, std::u16string& Target) const {
  TOPCItem* sheet = WorkbookItem ? WorkbookItem->FindById(SheetId) : nullptr;
  if (!sheet) OPCRaise("Can not find worksheet in OPC");
  // An unknown sheet raises, but an unknown RelId gives an empty Target.
  Target = sheet->GetTargetOfId(RelId);
}

bool TOPC_XLSX::GetDrawingImageIds(std::vector<std::string>& List) const {
  return AppendChildIds(DrawingItem, reltype::kImage, List);
}

std::vector<const TOPCItem*> TOPC_XLSX::PivotCacheExternalTargets(const std::string& DefinitionId) const {
  std::vector<const TOPCItem*> list;
  const TOPCItem* definition = WorkbookItem ? WorkbookItem->FindById(DefinitionId) : nullptr;
  // An id that is unknown or belongs to another type gives an empty list instead of raising.
  if (!definition || definition->RelType != reltype::kPivotCacheDefinition) return list;
  for (int i = 0; i < definition->GetCount(); ++i)
    if (definition->GetItem(i)->TargetMode != kOPCInternal) list.push_back(definition->GetItem(i));
  // The pointers belong to the container's tree and are valid only as long as it is.
  return list;
}

bool TOPC_XLSX::GetSheetPivotTableIds(std::vector<std::string>& List) const {
  return AppendChildIds(SheetItem, reltype::kPivotTable, List);
}

}  // namespace ooxml
