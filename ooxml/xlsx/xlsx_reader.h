// The .xlsx road of the spreadsheet component: reads a SpreadsheetML package from a stream into the
// workbook model. Every part goes through the generated binding document; the reader copies what it
// parsed into the style sheet, the shared-string table, the workbook data and the worksheets.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/spreadsheet_component.h"

namespace workbook {
class TXLSCellAppender;
class TXLSEventCell;
class TXc12CustomSheetView;
class TXc12PageSetup;
}  // namespace workbook

namespace core {
class Error;
}

namespace xml {
class TXpgPErrors;
class XmlStream;
class TXpgReadXML;
class TXpgSimpleDOM;
}  // namespace xml

namespace ooxml {

class TOPC_XLSX;
class TOPCItem;
class TXPGBase;
class TXPGDocBase;

namespace sml {
class TXPGDocXLSX;
class TCT_Cell;
class TCT_CellFormula;
class TCT_DefinedName;
class TCT_Row;
class TCT_Col;
class TCT_Rst;
class TCT_Stylesheet;
class TCT_Workbook;
class TCT_Color;
class TCT_Font;
class TCT_RPrElt;
class TCT_Fill;
class TCT_Border;
class TCT_BorderPr;
class TCT_CellAlignment;
class TCT_Xf;
class TCT_CellXfs;
class TCT_CellStyleXfs;
class TCT_Worksheet;
class TCT_Hyperlink;
class TCT_PageSetup;
class TCT_CustomSheetView;
class TCT_Comment;
class TCT_ExtensionList;
}  // namespace sml
using sml::TXPGDocXLSX;
using sml::TCT_Cell;
using sml::TCT_Row;
using sml::TCT_Col;
using sml::TCT_Rst;
using sml::TCT_Stylesheet;
using sml::TCT_Workbook;
using sml::TCT_Color;
using sml::TCT_Font;
using sml::TCT_RPrElt;
using sml::TCT_Fill;
using sml::TCT_Border;
using sml::TCT_BorderPr;
using sml::TCT_CellAlignment;
using sml::TCT_Xf;
using sml::TCT_CellXfs;
using sml::TCT_CellStyleXfs;
using sml::TCT_Worksheet;
using sml::TCT_Hyperlink;
using sml::TCT_PageSetup;
using sml::TCT_CustomSheetView;

// Loads a sheet's drawing part, already opened as Part, into the sheet's drawing document (its
// anchors, shapes, pictures and charts; the pictures and charts are reached through the package's
// current drawing item, Package.DrawingItem). Without one, drawing parts stay unread and are kept
// whole with their images and charts.
using TXlsxDrawingLoader =
    std::function<void(workbook::TXc12DataWorksheet& Sheet, TOPC_XLSX& Package, workbook::TStream& Part)>;

// The loader of the registered road: the sheet's drawing document (made by CreateDrawing of the
// neighbours) reads the part, registers its pictures with the workbook's picture store once each
// and reads its charts.
void LoadSheetDrawing(workbook::TXc12DataWorksheet& Sheet, TOPC_XLSX& Package, workbook::TStream& Part);

class TXLSReadXLSX final : public workbook::IXLSXReader {
public:
  // Manager and FormulaHandler are the caller's and must outlive the reading. Without a DrawingLoader
  // the sheets' drawings are not read.
  TXLSReadXLSX(workbook::TXc12Manager* Manager, workbook::IXLSFormulaHandler* FormulaHandler,
               TXlsxDrawingLoader DrawingLoader = {});
  ~TXLSReadXLSX() override;

  // Reads the whole package; every failure is an exception (the model is then partly filled).
  void Read(workbook::TStream& Stream) override;

private:
  // A part document with the reader's warning handler.
  std::unique_ptr<TXPGDocXLSX> NewDocument();
  // What the bindings leave out of the part being read (elements, attributes and values they do not
  // know): each is a message the error manager may ignore, and all are told in one warning for the
  // part (TellLeftOut), which empties the record. Shared with the handlers of the part documents,
  // which may outlive the reader (a sheet's drawing does).
  // What the part being loaded holds that the reader does not know. Attributes under a prefix its
  // root element declares ignorable (mc:Ignorable) are no loss: a reader that does not know them is
  // meant to pass them by.
  struct TLeftOut {
    workbook::TXc12Manager* Manager = nullptr;
    int Count = 0;
    std::u16string First;
    std::vector<std::u16string> Ignorable;
    // Counts the report just made, keeps the first, and warns with it; one under an ignorable prefix is passed by.
    void Note(xml::TXpgPErrors& Errors);
  };
  std::shared_ptr<TLeftOut> LeftOut_;
  std::function<void(xml::TXpgPErrors&)> LeftOutHandler() const;
  void TellLeftOut(const std::u16string& What);
  // One warning naming the kinds of extension that the part's extension list holds: the model keeps
  // none of them.
  void WarnExtensions(const sml::TCT_ExtensionList* List, const std::u16string& What) const;
  // Loads Part into Doc, whatever prefixes the part gives the SpreadsheetML names. A part whose root
  // element is not RootName (Root stays unread) is a warning naming What, and for the workbook an error.
  void LoadPart(TXPGDocBase& Doc, workbook::TStream& Part, const TXPGBase& Root, std::u16string_view RootName,
                const std::u16string& What);
  // Parses Part into Dom (a part the model keeps as a tree).
  void ParseDom(xml::TXpgSimpleDOM& Dom, workbook::TStream& Part, const std::u16string& What);
  // Raises Error again, for an error of the XML reader with the part named by What before it.
  [[noreturn]] static void RaiseNamingPart(const core::Error& Error, const std::u16string& What);
  // A warning naming What when the part Reader read left out entity references.
  void WarnDroppedEntities(const xml::TXpgReadXML& Reader, const std::u16string& What) const;
  // The warning for an optional part whose data is damaged (a CRC error, XML that does not parse,
  // Error): it names the part (Part, "comments of sheet "One" part") and the cause, and says what is
  // lost with it (Lost, after ", ").
  void WarnPartLeftOut(const core::Error& Error, const std::u16string& Part, const std::u16string& Lost = {}) const;
  // The calculation chain is never kept (a save writes none), but one that does not read is said so.
  void CheckCalcChain();

  // Styles and shared strings.
  void ReadStyles();
  void ReadPalette(const TCT_Stylesheet& Sheet);
  void ReadNumFmts(const TCT_Stylesheet& Sheet);
  void ReadFonts(const TCT_Stylesheet& Sheet);
  void ReadFills(const TCT_Stylesheet& Sheet);
  void ReadBorders(const TCT_Stylesheet& Sheet);
  template <class TList>
  void ReadXFs(workbook::TXc12XFs& List, const TList& XFs);
  void ReadCellStyles(const TCT_Stylesheet& Sheet);
  void ReadColor(const TCT_Color& Element, workbook::TXc12Color& Color) const;
  void ReadFont(const TCT_Font& Element, workbook::TXc12Font& Font) const;
  workbook::TXc12Font* ReadRunFont(const TCT_RPrElt& Element);
  // The fonts of the style sheet by what they are (RunFontKey), the first of each; fonts from
  // RunFontsIndexed_ on are not in yet. A table of many runs looks each font up once, not through
  // the whole list.
  std::unordered_map<std::u16string, workbook::TXc12Font*> RunFonts_;
  int RunFontsIndexed_ = 0;
  void ReadFill(const TCT_Fill& Element, workbook::TXc12Fill& Fill) const;
  void ReadBorder(const TCT_Border& Element, workbook::TXc12Border& Border) const;
  void ReadBorderPr(const TCT_BorderPr& Element, workbook::TXc12BorderPr& Line) const;
  void ReadAlignment(const TCT_CellAlignment& Element, workbook::TXc12CellAlignment& Alignment) const;
  void ReadSharedStrings();
  void ReadSharedString(TCT_Rst& Si);
  // Strings read straight from the shared-strings part's bytes, without the string object: those
  // written <si><t>text</t></si>, with blanks between the tags at most, whose text is UTF-8 without
  // a reference, an escape (_xHHHH_), a control character or a blank at either end. Bytes follow
  // the table's start tag or one of its strings; returns the bytes taken, whole strings only.
  std::size_t TakePlainStrings(std::string_view Bytes);
  void ReadRichText(const TCT_Rst& Element, std::u16string& Text, workbook::TXc12DynFontRunArray& Runs);

  // Workbook and sheets.
  void ReadWorkbook();
  void ReadDefinedName(sml::TCT_DefinedName& N);
  void ReadExternalLink(const std::string& Id);
  void ReadPivotCache(int CacheId, const std::string& Id);
  void ReadConnections();
  void ReadSheets();
  // The one sheet part no sheet entry names given to the one entry that names no part.
  void TakeTheOneUnnamedSheetPart();
  void ReadWorksheet(const std::string& Id);
  // The damage of the data of the part of the sheet being read (a CRC error, data that does not
  // inflate, a wrong size), as the archive told it; empty while none was met.
  std::u16string SheetDamage_;
  // Replaces sheet Index, whose part's data is damaged (SheetDamage_), by an empty sheet of the same
  // name, id and state, and leaves out the parts its part relates (Item, when known), with a warning.
  void LeaveSheetEmpty(int Index, TOPCItem* Item);

  // Cells, rows and columns.
  void ReadCell(TCT_Cell& C);
  void ReadRow(TCT_Row& R);
  void ReadCol(TCT_Col& C);
  // Direct read: cells go to the read-cell event, rows only keep the count for cells without a
  // reference, columns are passed over.
  void ReadCellDirect(TCT_Cell& C);
  // Plain cells read straight from the worksheet part's bytes, without the cell object: those with
  // a reference, a format the styles hold, no formula and a value of type n, s, b, e or d that reads
  // without a word. Bytes follow a row's start tag or one of its cells; the cells taken from their
  // start go to the store as ReadCell would put them. Returns the bytes taken, whole cells only:
  // any other cell, and what follows it, is read the usual way.
  std::size_t TakePlainCells(std::string_view Bytes);
  std::u16string PlainText_;  // the text of a plain cell or string as UTF-16
  void SkipRow(TCT_Row& R);
  void SkipItem() {}
  bool CellPosition(const TCT_Cell& C, int& Col, int& Row);
  // Whether the cell at (Col, Row) comes after every cell read before it in the sheet (and is then
  // the last); a cell that does not is looked up, and named when the sheet holds it already.
  bool InOrder(int Col, int Row) {
    if (Row < OrderRow_ || (Row == OrderRow_ && Col <= OrderCol_)) return false;
    OrderRow_ = Row;
    OrderCol_ = Col;
    return true;
  }
  void CheckGivenAgain(int Col, int Row);
  // The cached result of the formula staged in H as the cell's value (a formula the cell cannot keep).
  void WriteResultAsValue(const workbook::TXLSFormulaHelper& H, int Col, int Row, int Style);
  // Whether the row being read lies past the last row of a sheet (it is left out with its cells).
  bool RowPastTheLast() const;
  // A cell format index as the cell store takes it: one the style sheet does not hold is format 0,
  // with a warning naming the cell (Col, Row), the row (Col -1) or the columns Col:LastCol (Row -1).
  int CellStyle(int S, int Col, int Row, int LastCol = -1) const;
  [[gnu::cold]] void CellFormatNotDefined(int S, int Col, int Row, int LastCol) const;
  double DateSerial(const std::u16string& Text) const;

  workbook::TXc12Manager* Manager_;
  workbook::IXLSFormulaHandler* FormulaHandler_;
  TOPC_XLSX* Package_ = nullptr;
  workbook::TXc12DataWorksheet* CurrentSheet_ = nullptr;
  // For cells and rows that give no reference: the row element being read (its number is known
  // before its cells), the last row done, whether the current row has had a cell yet, and the
  // column of the cell before.
  TCT_Row* RowObject_ = nullptr;
  int PrevRow_ = -1;
  // The rows of the sheet a row element has given: a row given again is told from one out of order.
  std::vector<bool> RowsGiven_;
  bool NewRow_ = true;
  int LastCol_ = -1;
  // The last cell of the sheet in reading order so far: a cell after it cannot be one given before.
  int OrderRow_ = -1, OrderCol_ = -1;
  // The target areas of the array formulas and data tables of the sheet being read, with their
  // master cells: the cells inside are members that refer to their master.
  struct TArrayArea {
    int Col1, Row1, Col2, Row2;
    int MasterCol, MasterRow;
    bool DataTable;
  };
  std::vector<TArrayArea> ArrayAreas_;
  const TArrayArea* ArrayAreaOf(int Col, int Row) const;
  const TArrayArea& AddArrayArea(const sml::TCT_CellFormula& F, int Col, int Row);
  void SetFormulaResult(const TCT_Cell& C, workbook::TXLSFormulaHelper& H) const;
  // The sheet's formula helper, cleared for a normal formula of the cell at Col, Row.
  workbook::TXLSFormulaHelper& FormulaOf(int Col, int Row, int Style) const;
  // The cached text of a formula cell whose result is a shared or an inline string; false, with a
  // warning naming the cell, for an index the shared-string table does not hold.
  bool FormulaResultText(const TCT_Cell& C, int Col, int Row, std::u16string& Text) const;
  // The text of a plain cell of type inlineStr that has an is element: its text, a v beside it
  // left out with a warning (the type says where the text is).
  std::u16string InlineCellText(const TCT_Cell& C, int Col, int Row) const;
  // The shared formulas of the sheet being read, by their si number: compiled once at the master,
  // copied with their relative references moved into every member. A master whose text does not
  // compile here keeps its text, and so does every member, moved to its own cell.
  struct TSharedFormula {
    int MasterCol, MasterRow;
    int Col1, Row1, Col2, Row2;
    std::vector<std::uint8_t> Ptgs;
    std::u16string Text;  // only when Ptgs is empty
  };
  std::unordered_map<int, TSharedFormula> SharedFormulas_;
  // The formula of shared-formula cell (Col, Row): its tokens into Tokens (the master's compiled, a
  // member's moved) or, when the master does not compile, its text into Text. False for a member
  // whose si has no master before it in the sheet.
  bool SharedFormula(const sml::TCT_CellFormula& F, int Col, int Row, std::vector<std::uint8_t>& Tokens,
                     std::u16string& Text);
  // A master's text that does not compile: the reason, for the warning that names its group.
  std::u16string CompileFailure(const std::u16string& Text, std::vector<std::uint8_t>& Tokens, int Col, int Row);
  std::vector<std::uint8_t> Tokens_;
  std::u16string SharedText_;
  // The plain values of the row being read, placed in the sheet's store when the row ends (or
  // before anything else is written to the store).
  std::unique_ptr<workbook::TXLSCellAppender> Appender_;
  double CellNumber(const std::u16string& V, int Col, int Row) const;
  void CheckRowNumber(const TCT_Row& R) const;
  int StringIndex(const std::u16string& V, int Col, int Row) const;
  [[gnu::cold]] int NoSharedString(const std::u16string& V, int Col, int Row) const;
  // Whether the shared-string table is one the relationships name but the archive lacks, and
  // whether the sheet being read has said that a cell's index is not in the table.
  bool SharedStringsMissing_ = false;
  mutable bool NoStringsTold_ = false;
  // The styles part could not be read: the formats cells name are told once, not cell by cell.
  bool StylesLeftOut_ = false;
  double CellDate(const std::u16string& V, int Col, int Row) const;
  bool CellBoolean(const std::u16string& V, int Col, int Row) const;
  std::uint8_t CellError(const std::u16string& V, int Col, int Row) const;
  [[gnu::cold]] void CellValueNotRead(const std::u16string& What, const std::u16string& V, int Col, int Row,
                                      const std::u16string& ReadAs) const;
  // A date or error of the direct read's event cell: the text, when it does not read.
  void CellDateDirect(workbook::TXLSEventCell& E, const std::u16string& V, int Col, int Row) const;
  void CellErrorDirect(workbook::TXLSEventCell& E, const std::u16string& V, int Col, int Row) const;

  // The worksheet's other contents: merges and hyperlinks as they are parsed, the rest after.
  void HookSheetContents(TCT_Worksheet& Sheet);
  // The merged ranges of the sheet read so far (a range given twice is left out), by their bounds.
  std::set<std::array<int, 4>> MergedAreas_;
  void ReadHyperlink(const TCT_Hyperlink& H);
  void ReadSheetContents(const TCT_Worksheet& Sheet);
  void ReadCustomSheetView(const TCT_CustomSheetView& E, workbook::TXc12CustomSheetView& View);
  // A worksheet's or a chartsheet's page setup, with its printer settings.
  template <class Binding>
  void ReadPageSetup(const Binding& E, workbook::TXc12PageSetup& Setup);
  // Differential formats and table styles of the styles part.
  void ReadDXFs(const TCT_Stylesheet& Sheet);
  void ReadTableStyles(const TCT_Stylesheet& Sheet);

  // The parts a sheet refers to: tables with their query tables, the drawing with its images, the
  // VML drawing, pivot tables and, after the sheet part is closed, the comments with their note
  // shapes; and chartsheets.
  void ReadSheetParts(const TCT_Worksheet& Sheet);
  bool SheetRelates(const std::string& RelId, const std::u16string& RelType, const std::u16string& What) const;
  void ReadPivotTables();
  void ReadComments(const std::string& SheetRelId);
  void ReadComment(sml::TCT_Comment& C);
  void AttachNoteShapes();
  void ReadVmlDrawing(const std::string& RelId);
  void ReadDrawing(const std::string& RelId);
  void ReadTable(const std::string& RelId);
  void ReadChartsheet(const std::string& Id);
  // Only the protection of a dialog sheet, whose controls the model cannot hold.
  void ReadDialogsheet(TOPCItem& Item);
  TXlsxDrawingLoader DrawingLoader_;
};

// Installs the .xlsx reader in the component's neighbours, with the sheets' drawing documents
// (CreateDrawing) and LoadSheetDrawing.
void RegisterXlsxNeighbours(workbook::TXLSSpreadsheetNeighbours& Neighbours);
// The same with DrawingLoader in place of LoadSheetDrawing; an empty one leaves drawing parts unread.
void RegisterXlsxNeighbours(workbook::TXLSSpreadsheetNeighbours& Neighbours, TXlsxDrawingLoader DrawingLoader);
void RegisterXlsxNeighbours();

}  // namespace ooxml
