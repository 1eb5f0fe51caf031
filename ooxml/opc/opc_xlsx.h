// The package container of a SpreadsheetML workbook: for every kind of part its source, target
// pattern, relationship type and content type, the current workbook, sheet, drawing and table
// items the reader and writer address satellites through, and the counters of numbered parts.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ooxml/opc/opc_container.h"

namespace ooxml {

// Relationship types of a workbook package.
namespace reltype {
inline constexpr char16_t kOfficeDocument[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr char16_t kExtendedProperties[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
inline constexpr char16_t kCoreProperties[] =
    u"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr char16_t kTheme[] = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme";
inline constexpr char16_t kWorksheet[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr char16_t kChartsheet[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet";
inline constexpr char16_t kDialogsheet[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/dialogsheet";
inline constexpr char16_t kStyles[] = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr char16_t kSharedStrings[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
inline constexpr char16_t kConnections[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/connections";
inline constexpr char16_t kExternalLink[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLink";
inline constexpr char16_t kExternalLinkPath[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLinkPath";
inline constexpr char16_t kPivotCacheDefinition[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotCacheDefinition";
inline constexpr char16_t kPivotCacheRecords[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotCacheRecords";
inline constexpr char16_t kDrawing[] = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
inline constexpr char16_t kVmlDrawing[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing";
inline constexpr char16_t kComments[] = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
inline constexpr char16_t kTable[] = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/table";
inline constexpr char16_t kQueryTable[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/queryTable";
inline constexpr char16_t kPivotTable[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotTable";
inline constexpr char16_t kPrinterSettings[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/printerSettings";
inline constexpr char16_t kHyperlink[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
inline constexpr char16_t kChart[] = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";
inline constexpr char16_t kChartStyle[] = u"http://schemas.microsoft.com/office/2011/relationships/chartStyle";
inline constexpr char16_t kChartColorStyle[] =
    u"http://schemas.microsoft.com/office/2011/relationships/chartColorStyle";
inline constexpr char16_t kImage[] = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr char16_t kVbaProject[] = u"http://schemas.microsoft.com/office/2006/relationships/vbaProject";
inline constexpr char16_t kCalcChain[] =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain";
}  // namespace reltype

// Content types of the parts the container creates.
namespace contenttype {
inline constexpr char16_t kWorkbook[] = u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
// A workbook whose package holds a macro project (an .xlsm file).
inline constexpr char16_t kMacroWorkbook[] = u"application/vnd.ms-excel.sheet.macroEnabled.main+xml";
inline constexpr char16_t kExtendedProperties[] =
    u"application/vnd.openxmlformats-officedocument.extended-properties+xml";
inline constexpr char16_t kCoreProperties[] = u"application/vnd.openxmlformats-package.core-properties+xml";
inline constexpr char16_t kTheme[] = u"application/vnd.openxmlformats-officedocument.theme+xml";
inline constexpr char16_t kWorksheet[] = u"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
inline constexpr char16_t kChartsheet[] = u"application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml";
inline constexpr char16_t kStyles[] = u"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
inline constexpr char16_t kSharedStrings[] =
    u"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
inline constexpr char16_t kConnections[] =
    u"application/vnd.openxmlformats-officedocument.spreadsheetml.connections+xml";
inline constexpr char16_t kExternalLink[] =
    u"application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml";
inline constexpr char16_t kPivotCacheDefinition[] =
    u"application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml";
inline constexpr char16_t kPivotCacheRecords[] =
    u"application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheRecords+xml";
inline constexpr char16_t kDrawing[] = u"application/vnd.openxmlformats-officedocument.drawing+xml";
inline constexpr char16_t kComments[] = u"application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml";
inline constexpr char16_t kTable[] = u"application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml";
inline constexpr char16_t kQueryTable[] = u"application/vnd.openxmlformats-officedocument.spreadsheetml.queryTable+xml";
inline constexpr char16_t kPivotTable[] = u"application/vnd.openxmlformats-officedocument.spreadsheetml.pivotTable+xml";
inline constexpr char16_t kChart[] = u"application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
inline constexpr char16_t kChartStyle[] = u"application/vnd.ms-office.chartstyle+xml";
inline constexpr char16_t kChartColorStyle[] = u"application/vnd.ms-office.chartcolorstyle+xml";
}  // namespace contenttype

inline constexpr char16_t kPackageRelationshipsNamespace[] =
    u"http://schemas.openxmlformats.org/package/2006/relationships";

class TOPC_XLSX : public TOPCContainer {
public:
  // An empty, closed spreadsheet package with the default content types of one.
  TOPC_XLSX();
  ~TOPC_XLSX() override;

  // OpenRead also finds the workbook part (under its usual name when the package's relationships
  // name none) and makes it WorkbookItem; it raises workbook::Exception for a package without
  // exactly one workbook, or whose workbook part is missing. The calculation chain is taken as
  // read: a save builds its own.
  void OpenRead(io::TStream& Stream, bool AlternateZip) override;
  // Also forgets the counters and the parts written in place of others of the save before.
  void OpenWrite(io::TStream& Stream, bool AlternateZip) override;
  void Close() override;
  // Also forgets the current items, which pointed into the tree.
  void Clear();
  // CheckWorkbook throws workbook::Exception when no workbook part is open; the Close* calls throw
  // it when that part is not open.
  void CheckWorkbook() const;
  void CloseSheet();
  void CloseDrawing();
  void CloseTable();

  // Parts created for writing; each returns its item opened for writing. N is the number in the
  // part's name; parts numbered from a counter of their own (tables, pivot tables, charts, printer
  // settings, and drawings and images from N on) take the first number no part of the package
  // holds. Each raises workbook::Exception when its source (the workbook, the sheet, the current
  // drawing, Parent) is missing. CreateWorksheet and CreateChartsheet make the sheet SheetItem,
  // CreateDrawing the drawing DrawingItem; CreatePivotTable relates from SheetItem, CreateChart and
  // CreateImage from DrawingItem.
  // MacroEnabled: typed as a workbook with a macro project (the package of an .xlsm file).
  TOPCItem* CreateWorkbook(bool MacroEnabled = false);
  TOPCItem* AddAppProperties(io::TStream& Stream);
  TOPCItem* AddCoreProperties(io::TStream& Stream);
  TOPCItem* AddTheme(io::TStream& Stream, int N);
  TOPCItem* CreateWorksheet(int N);
  TOPCItem* CreateChartsheet(int N);
  TOPCItem* CreateStyles();
  TOPCItem* CreateSharedStrings();
  TOPCItem* CreateConnections();
  TOPCItem* CreateExternalLink(int N);
  // RelType: the relationship's type when not the usual externalLinkPath.
  TOPCItem* CreateExternalLinkPath(TOPCItem* Parent, const std::u16string& Target, const std::u16string& RelType = {});
  TOPCItem* CreatePivotCacheDefinition(TOPCItem* Parent, int N);
  TOPCItem* CreatePivotCacheRecords(TOPCItem* Definition, int N);
  TOPCItem* CreateDrawing(TOPCItem* Sheet, int N);
  TOPCItem* CreateVmlDrawing(TOPCItem* Sheet, int N);
  TOPCItem* CreateComments(TOPCItem* Sheet, int N);
  TOPCItem* CreateTable(TOPCItem* Sheet);
  TOPCItem* CreateQueryTable(TOPCItem* Table);
  TOPCItem* CreatePivotTable();
  // Stores Stream as a printer settings part of Sheet; Id receives its relationship id.
  void AddPrinterSettings(TOPCItem* Sheet, io::TStream& Stream, std::string& Id);
  // An external relationship of Sheet to Target (the address as a link names it).
  TOPCItem* CreateHyperlink(TOPCItem* Sheet, const std::u16string& Target);
  TOPCItem* CreateChart();
  TOPCItem* CreateChartStyle(TOPCItem* Chart);
  TOPCItem* CreateChartColors(TOPCItem* Chart);
  TOPCItem* CreateImage(int N, const std::u16string& Ext);

  // Parts read: the part's stream, or nullptr where a missing part is no error. The workbook and
  // the sheets raise for a part the archive lacks; every other part the archive lacks is nullptr,
  // with a problem naming it.
  std::unique_ptr<io::TStream> ReadWorkbook();
  std::unique_ptr<io::TStream> ReadCoreProperties();
  std::unique_ptr<io::TStream> ReadStyles();
  std::unique_ptr<io::TStream> ReadSharedStrings();
  std::unique_ptr<io::TStream> ReadConnections();
  std::unique_ptr<io::TStream> ReadWorksheet(const std::string& Id);
  std::unique_ptr<io::TStream> ReadChartsheet(const std::string& Id);
  std::unique_ptr<io::TStream> ReadExternalLink(const std::string& Id);
  std::unique_ptr<io::TStream> ReadPivotCacheDefinition(const std::string& Id);
  std::unique_ptr<io::TStream> ReadPivotCacheRecords(const std::string& DefinitionId, const std::string& RecordsId);
  // The comments of the worksheet of relationship SheetId; null when the sheet or its comments are
  // not related.
  std::unique_ptr<io::TStream> ReadComments(const std::string& SheetId);
  // ReadDrawing and ReadTable make the part read the current DrawingItem or TableItem (none when
  // the archive lacks it); they raise when SheetItem relates no such part under Id.
  std::unique_ptr<io::TStream> ReadDrawing(const std::string& Id);
  // PartName, when given, receives the name of the part read.
  std::unique_ptr<io::TStream> ReadVmlDrawing(const std::string& Id, std::u16string* PartName = nullptr);
  std::unique_ptr<io::TStream> ReadTable(const std::string& Id);
  // The query table of the current TableItem, null when it has none.
  std::unique_ptr<io::TStream> ReadQueryTable();
  // Marks the pivot table's whole tree (its cache definition among it) read: the table is written
  // again, and what it relates is not kept besides.
  std::unique_ptr<io::TStream> ReadPivotTable(const std::string& Id);
  // Null when SheetItem relates no printer settings under Id.
  std::unique_ptr<io::TStream> ReadPrinterSettings(const std::string& Id);
  // An image of the current drawing; Target receives the relationship's target as written.
  std::unique_ptr<io::TStream> ReadImage(const std::string& Id, std::u16string& Target);
  std::unique_ptr<io::TStream> ReadChart(const std::string& Id);
  // The chart of the current drawing under Id, opened for reading; raises when there is none.
  TOPCItem* GetChartItem(const std::string& Id);
  std::unique_ptr<io::TStream> ReadChartStyle(TOPCItem* Chart, const std::string& Id);
  std::unique_ptr<io::TStream> ReadChartColors(TOPCItem* Chart, const std::string& Id);

  // Queries that open nothing.
  // Whether the workbook relates a chart sheet under Id.
  bool IsChartsheet(const std::string& Id) const;
  // Target receives the target of the sheet's relationship RelId (empty when it has none); raises
  // when the workbook relates no sheet under SheetId.
  void GetSheetRelTarget(const std::string& SheetId, const std::string& RelId, std::u16string& Target) const;
  // Append the ids of the current drawing's images, or of the current sheet's pivot tables, to
  // List, answering whether List then holds any.
  bool GetDrawingImageIds(std::vector<std::string>& List) const;
  bool GetSheetPivotTableIds(std::vector<std::string>& List) const;
  // The relationships of the workbook's pivot cache definition under Id whose targets lie outside
  // the package (its source in another workbook); none for an id that names no definition.
  std::vector<const TOPCItem*> PivotCacheExternalTargets(const std::string& DefinitionId) const;

  // The workbook's relationships part is there but does not read: its parts are taken under their
  // usual names (styles, shared strings and theme when the package is opened, each sheet by its
  // place with AddUsualSheet).
  bool WorkbookRelationshipsLost = false;
  // Relates the sheet at Position (from 1) under relationship id Id to its usual part, when the
  // package has it and nothing is related under Id.
  void AddUsualSheet(const std::string& Id, int Position);

  // A part written under another name than the part it was read from (a sheet's VML drawing takes
  // the sheet's number): the parts kept from the read one are related from Item.
  void WrittenInPlaceOf(const std::u16string& ReadPartName, TOPCItem* Item);
  // The item written in place of the part read (letter case ignored), or null.
  TOPCItem* WrittenInPlaceOf(const std::u16string& ReadPartName) const;

  // The target (from a drawing) of each picture of the picture store written in this save, by its
  // number: the same part for every drawing showing it, under a name no kept part holds.
  std::map<int, std::u16string> ImageTargets;

  TOPCItem* WorkbookItem = nullptr;
  TOPCItem* SheetItem = nullptr;
  TOPCItem* DrawingItem = nullptr;
  TOPCItem* TableItem = nullptr;
  int PrinterSettingsCounter = 0;
  int ChartCounter = 0;
  int TableCounter = 0;
  int QueryTableCounter = 0;
  int PivotTableCounter = 0;

private:
  std::map<std::u16string, TOPCItem*> inPlaceOf_;  // by the read part's name in lower case
  TOPCItem* StoreAtOnce(TOPCItem* Source, const std::u16string& RelType, const std::u16string& Target,
                        const std::u16string& ContentType, io::TStream& Stream);
  std::unique_ptr<io::TStream> ReadByType(TOPCItem* Source, const std::u16string& RelType);
  TOPCItem* OpenById(TOPCItem* Source, const std::u16string& RelType, const std::string& Id,
                     const std::u16string& Missing);
  std::unique_ptr<io::TStream> ReadAndClose(TOPCItem* Item);
  std::unique_ptr<io::TStream> ReadWorksheetPart(const std::string& Id, const std::u16string& RelType);
  // Opens the part as the current item Current and reads it, leaving it open.
  std::unique_ptr<io::TStream> ReadAsCurrent(TOPCItem*& Current, TOPCItem* Source, const std::u16string& RelType,
                                             const std::string& Id, const std::u16string& Missing);
  TOPCItem* Need(TOPCItem* Item, const char* What) const;
  // Relates Target (below the workbook) under Id when the package has it.
  void AddUsualPart(const std::u16string& RelType, const std::u16string& Target, const std::string& Id);
  // A part under Source numbered N from Pattern (one %d), or past N when a part written before (a
  // kept one) holds that name; N is left at the number taken.
  TOPCItem* CreateNumbered(TOPCItem* Source, const std::u16string& RelType, const char* Pattern, int& N,
                           const std::u16string& ContentType, const std::u16string& Suffix = {});

  TOPCItemList scratch_;
};

}  // namespace ooxml
