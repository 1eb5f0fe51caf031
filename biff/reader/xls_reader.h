// TXLSReadXLS walks the records of an .xls file (the "Workbook" or "Book" stream of a compound
// file, or a plain BIFF2-4 record file) and turns them into the workbook model: cells, formulas,
// styles, the shared-string table, settings, external references and defined names. Records it
// does not take into the model go to the record storage of their substream, raw, so that a later
// save writes them back.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <unordered_set>
#include <string>
#include <string_view>
#include <vector>

#include "biff/document/wide_string_list.h"
#include "biff/formulas/biff5_tokens.h"
#include "biff/stream/xls_stream.h"
#include "core/byte_io.h"
#include "core/memory.h"
#include "workbook/cell_references.h"

namespace workbook {
class TXc12DefinedName;
class TXc12SheetView;
class TXc12Manager;
class TXc12DataWorksheet;
class TXc12Font;
class TXc12Fonts;
class TXLSCellMMU;
class TXLSCellAppender;
class TXLSFormulaHelper;
}  // namespace workbook

namespace biff {

class TBIFF5;
class TRecordStorage;
class TRecordBody;

// Reads a document: the model and the document are cleared, then filled from the file FileName
// (ReadXLSFile) or from the bytes of a whole file (ReadXLSStream), with the document's reading
// settings. On failure the exception reaches the caller; the model keeps what was read, and the
// document keeps at least one sheet.
void ReadXLSFile(TBIFF5& Document, const std::u16string& FileName);
void ReadXLSStream(TBIFF5& Document, core::ByteSpan Data);

// Thrown where a reader of cells ahead meets what only the caller can read: the sheet's part is given up.
struct TAheadStop {};

// One shared formula of the current sheet: its range and its relative tokens.
struct TSharedFormula {
  std::uint16_t Row1 = 0, Row2 = 0;
  std::uint8_t Col1 = 0, Col2 = 0;
  std::vector<std::uint8_t> Ptgs;
  // Where its relative tokens lie, found once for its cells (when Placed: its tokens can be sized).
  std::vector<std::uint16_t> Relative;
  bool Placed = false;
  // Whether its tokens call a command as a function (or do not place), found once for its cells.
  bool CallsCommand = false;
};

class TXLSReadXLS {
public:
  // Document, and its workbook, must outlive the reader (ReadXLSFile and ReadXLSStream make one
  // after checking the document has a workbook).
  explicit TXLSReadXLS(TBIFF5& Document);
  ~TXLSReadXLS();
  TXLSReadXLS(const TXLSReadXLS&) = delete;
  TXLSReadXLS& operator=(const TXLSReadXLS&) = delete;

  // The whole read: of Data when given, else of the document's file name. Raises on a fatal
  // fault, with the message "Error on reading record # ..." for faults inside a record.
  void Read(const core::ByteSpan* Data);

  bool SkipDrawing = false;
  // Of the worksheets whose records take at least this many bytes, every second one's cells are
  // read on a thread of their own while the caller reads the one before (see TakeAhead); negative:
  // every sheet on the calling thread.
  std::int64_t AheadFrom = -1;
  // The most sheets (BOUNDSHEET records) a file may bring: each costs a sheet of the model, so a
  // file of repeated records must not make the reader allocate without bound.
  int MaxSheets = workbook::XLS_MAXSHEETS;

  // What a shared-string table held: the strings it declares, those read, and why the others were
  // not (empty when all were).
  struct TSSTRead {
    std::uint32_t Declared = 0, Held = 0;
    std::string Fault;
    // Bytes skipped, one over at the end of a piece of 16-bit characters, and the first string
    // (from 1) holding one.
    std::size_t LeftOver = 0, LeftOverAt = 0;
  };
  // Appends the strings of a shared-string table, given as its pieces as stored (the SST body,
  // then each CONTINUE body), to the manager's table in file order.
  static TSSTRead ReadSSTPieces(workbook::TXc12Manager& Manager, const std::vector<core::ByteSpan>& Pieces);
  // The bytes of piece Index, asked for in order from the first on; they need to stay valid only
  // until the next piece is asked for.
  using TSSTPieceFetch = std::function<core::ByteSpan(std::size_t Index)>;
  // The same, with the pieces' lengths known and their bytes fetched one after the other as the
  // strings reach them.
  static TSSTRead ReadSSTPieces(workbook::TXc12Manager& Manager, const std::vector<std::size_t>& Lengths,
                                const TSSTPieceFetch& Fetch);
  // The font of a formatting run by its index in the file (nil for one the file does not hold).
  static workbook::TXc12Font* RunFont(const workbook::TXc12Fonts& Fonts, int FileIndex);

private:
  struct TAheadTag {};
  // A reader of worksheet cells for the thread that reads them ahead (no VBA, no kept storages).
  TXLSReadXLS(TBIFF5& Document, TAheadTag);
  struct TSheetAhead;
  struct TAheadPlan;
  struct TAhead;
  // The worksheets a thread would read ahead as the globals stand now, Strings taken for the size of
  // the shared-string table at their end; null when none would be.
  std::unique_ptr<TAheadPlan> PlanAhead(std::uint32_t Strings) const;
  // When the machine has a second processor and the workbook two worksheets large enough, every
  // second one's first run of cell records is read on a thread of its own: begun at the shared-string
  // table (StartAheadAtSST), confirmed or begun afresh at the globals' end (AheadAtGlobalsEnd).
  void StartAhead(const std::unique_ptr<TAheadPlan>& Plan);
  // A stream large enough for two such worksheets has the thread begun as the stream opens: it makes
  // its reader while the caller reads the globals, and waits for the plan StartAhead gives it.
  void BeginAheadThread();
  void StartAheadAtSST();
  void AheadAtGlobalsEnd();
  // On the thread: the parts in order, each into a cell store of its own.
  static void RunAhead(TXLSReadXLS* Main, TAhead* Ahead);
  void ReadAheadPart(TSheetAhead& Part);
  // Whether the thread may read the cell record before it as the caller would (B, Length its body):
  // false for the ones whose reading depends on what the caller does meanwhile.
  bool AheadSafe(std::uint16_t Id, const std::uint8_t* B, int Length) const;
  // Whether the records from stream position From to the worksheet's EOF are only its window settings
  // (WINDOW2, SELECTION), none of which touches cells or rows.
  bool OnlyWindowToEOF(std::uint32_t From);
  // At the first cell record of a worksheet: takes the cells the thread read of it, when it read
  // them from here on, as if the caller had read them; false otherwise. A thread still reading the
  // sheet ends before its next record, and the caller reads the rest.
  bool TakeAhead(int& Counter);
  void Reset();
  void RecordLoop();
  // A record of the current worksheet: one it cannot read is warned and passed over.
  void HandleSheetRecord();
  std::string RecordError(int Counter, const char* What);
  // "The file "NAME"" of a file read by name, else "The workbook": how messages name what is read.
  std::u16string BookText() const;
  void ReadBIFF4();
  void HandleRecord();
  // The cell and row records of the worksheet being read, one after the other while they lie whole in
  // the stream, as the record loop reads them; returns at the first other record, one it cannot
  // read where it lies, or the stream's end. Counter counts the records read.
  void CellRecords(int& Counter);
  // The commonest FORMULA record read as RecFORMULA reads it; false, with nothing read, for any
  // other.
  bool RecFORMULAPlain();
  // The shared formula of the sheet that a cell naming Row, Col as its formula's first cell uses; null
  // for none.
  const TSharedFormula* SharedFormulaAt(int Row, int Col) const;
  void ReadBody() {
    // Bodies are used where they lie in the stream when they can be; encrypted or continued ones
    // are read into the buffer.
    if ((Body_ = Stream_->ReadInPlace(Header_.Length)) == nullptr) [[unlikely]]
      ReadBodyCopy();
  }
  void ReadBodyCopy();
  bool NextIs(std::uint16_t Id);
  bool NextIsAny(std::uint16_t Id1, std::uint16_t Id2);
  // Reads the next record (header and body) into Buf2_; False when it is not one of the ids.
  bool ReadNext(std::uint16_t Id1, std::uint16_t Id2, std::uint16_t& Id, std::vector<std::uint8_t>& Body);
  void SkipSubstream(TRecordStorage* Store);
  // Passes over the records of a sheet whose substream does not begin with its BOF, with a warning.
  void SkipDamagedSheet();
  // A chart sheet's sub-stream after its BOF (in Buf_): read into the document's chart sheets.
  void RecChartSheet();
  // The chart sheet whose sub-stream starts at Start (behind its BOF, in Buf_) kept as its
  // records up to its EOF: one that does not read as a chart, or one of a BIFF5 file.
  void KeepChartSheet(int Start, bool Biff5);
  // The sub-stream of a chart with its data sheet (BOF type 0x8000, as the workbook of an embedded
  // chart object holds it), after its BOF: its cells are read into a worksheet of their own.
  void RecChartDataSheet();
  void NameUnnamedSheets();
  void WarnNotesWithoutCell();
  // The name the BOUNDSHEET list gives the sheet at position Tab (its number when the list has none).
  std::u16string TabName(int Tab) const;
  // The name and hidden state the BOUNDSHEET list gives the chart sheet being read.
  std::pair<std::u16string, std::uint8_t> ChartSheetTab() const;
  // The worksheet at BOUNDSHEET position Tab (counted among the worksheets only); -1 for a chart
  // sheet. Positions past the list are moved back by the chart sheets before them.
  int WorksheetOfTab(int Tab) const;
  // Own-workbook EXTERNSHEET entries name sheets by BOUNDSHEET position: turned into worksheet
  // indexes (ends on chart sheets move inward to the nearest worksheet).
  void ExternSheetsToWorksheets();

  // Handlers.
  void RecBOF();
  void RecEOF();
  // What the end of a worksheet settles (the cells and rows read, the default row heights), at its
  // EOF or where its stream ends.
  void EndSheet();
  void WarnExtendedFormats();
  // At a worksheet's end: rows made only by their cells take the sheet's default height.
  void DefaultRowHeights();
  void RecBOUNDSHEET();
  void RecFILEPASS();
  void RecCODEPAGE();
  void RecBLANK();
  void RecMULBLANK();
  void RecNUMBER();
  void RecRK();
  void RecMULRK();
  void RecLABELSST();
  void RecLABEL();
  void RecBOOLERR();
  // A label with formatting runs: a rich-text cell.
  void RecRSTRING();
  void RecBIFF2Cell();
  // A BIFF5 workbook without a CODEPAGE record: the code page of its fonts' character set, said to
  // be a guess.
  void GuessCodePage();
  // A record longer than any record may be, a ROW that is not 16 bytes long or an EOF with a body: its
  // length is damaged, and taken as it stands it would swallow the records after it. Said with the
  // sheet and the offset; the record is left out (one of fixed size is read from its fields when a
  // record follows them) and the read goes on at the next plausible record. True when the record
  // is left out.
  bool DamagedLength();
  // The stream position of the first record from From on that, with the one after it, looks like
  // records; the stream's size when there is none.
  std::uint32_t NextPlausibleRecord(std::uint32_t From);
  // The file XF of a BIFF2 cell record's attribute bytes (at offset 4), -1 for the default format.
  int Biff2CellXF(const TRecordBody& B);
  // The BIFF3/BIFF4 number formats, in their order, made the style sheet's once the first cell format
  // needs them.
  void StoreBiff4Formats();
  // A record of a worksheet that is not read where it stands: a warning naming the record, the
  // sheet and, for a cell record, the cell.
  void WarnCellRecord(const std::u16string& Why);
  // The stream ends inside the current worksheet: what was read of it is kept, the rest is lost.
  void WarnSheetCutShort();
  void WarnOldName();
  // Warnings of the cell records: said to the error manager, or kept in their order by a reader of
  // cells ahead, for the caller to say when it takes them.
  bool Warns() const;
  void Warn(const std::u16string& Text, int Code) const;
  // A cell value the format gives no meaning (a boolean above 1, an error code no error has, a lone
  // UTF-16 surrogate): a warning naming the cell, What saying how it reads.
  void WarnCellValue(int Col, int Row, const std::u16string& What) const;
  // The error of a cached value's code; a code no error has reads as #N/A and is named.
  std::uint8_t CellErrorCode(std::uint8_t Code, int Col, int Row) const;
  // A cell's boolean; a value above 1 reads as TRUE and is named.
  bool CellBoolean(std::uint8_t Value, int Col, int Row) const;
  static bool HasLoneSurrogate(std::u16string_view Text);
  // Whether shared string Index holds a lone surrogate (the table looked at once, when first asked).
  bool LoneSharedString(std::uint32_t Index);
  void FindLoneStrings();
  // "Cell record 0x00FD of sheet "S" at A1" (the cell for cell records only).
  std::u16string RecordText() const;
  // A cell record longer than the Size its kind has: a warning naming the sheet and the cell.
  [[gnu::cold]] void CellRecordTooLong(int Size);
  void RecFORMULA();
  void RecROW();
  // The ROW records read since the last call, applied to the current worksheet's cells.
  void ApplyPendingRows();
  void RecCOLINFO();
  // Takes columns First..Last from the column records read before (a later record for a column wins),
  // warning of each it takes; the place in the list for a record of those columns.
  int TakeColumns(int First, int Last, double Width);
  static std::u16string ColumnsText(int First, int Last);
  void RecDIMENSIONS();
  // The used area a DIMENSIONS record states, and the record's BIFF8 body (Body).
  static workbook::TXLSCellArea DimensionsOf(const TRecordBody& B, int Version, std::uint8_t (&Body)[14]);
  void RecFONT();
  void RecFORMAT();
  void RecXF();
  void RecXF34();
  void RecPALETTE();
  void RecSTYLE();
  void RecSST();
  // The table of a stream read through windows, without copying its pieces.
  void RecSSTWindowed();
  // The warning of a table that holds fewer strings than it declares.
  void WarnSSTFault(const TSSTRead& Table);
  void RecMERGECELLS();
  void RecHLINK();
  // The settings records of the globals and the sheets (reader_settings.cpp).
  void RecSettings();
  void KeepSetting(bool When);
  void RecCalcSetting();
  void RecBookFlag();
  void RecBOOKBOOL();
  void RecPASSWORD();
  void RecPROTECT();
  void RecFEATHDR();
  void RecWINDOW1();
  void RecCOUNTRY();
  void RecPrintOption();
  void RecSETUP();
  void RecHeaderFooter();
  void RecPageBreaks();
  void RecSELECTION();
  void RecPANE();
  void RecSHEETEXT();
  void RecWRITEACCESS();
  void RecDEFCOLWIDTH();
  void RecSTANDARDWIDTH();
  void RecDEFAULTROWHEIGHT();
  void RecWSBOOL();
  void RecWINDOW2();
  void RecMargin();
  workbook::TXc12SheetView& SheetView();
  void RecSUPBOOK();
  void RecEXTERNNAME();
  void RecEXTERNSHEET();
  void RecXCT();
  void RecNAME();
  // A NAME record's name added to the model, built-in by its Code or else by its Text, with the
  // flags of the record.
  workbook::TXc12DefinedName& AddName(std::uint16_t Flags, int Code, const std::u16string& Text, int Local);
  // BIFF5: EXTERNSHEET and EXTERNNAME records noted for the formulas that refer through them,
  // NAME records read into the model; all three stay stored raw.
  void RecEXTERNSHEET5();
  void RecEXTERNNAME5();
  void RecNAME5();
  void MarkBiff5Macros();
  TBIFF5TokenContext BIFF5Context();
  // BIFF5 tokens (Cce bytes, then their extra data) turned into BIFF8 tokens in place; False when
  // they do not convert.
  bool BIFF5ToBIFF8(std::vector<std::uint8_t>& Tokens, int& Cce);
  void RecDrawing();
  void RecNOTE();
  // A BIFF5 note, its text in the record and the NOTE records that continue it.
  void RecNOTE5();
  void RecOlderOBJ();
  // Conditional formats, validations and the autofilter (reader_rules.cpp).
  void RecCONDFMT();
  void RecDVAL();
  // A rule of the current sheet that is left out: a warning naming the sheet.
  void RuleWarning(const std::u16string& What);
  void RecAutoFilter();
  // Tokens of a rule formula to text; a formula that does not decode is reported and gives "".
  std::u16string DecodeRuleFormula(const std::vector<std::uint8_t>& Tokens, int BaseCol, int BaseRow);
  bool TakesDrawings() const;

  // Cell helpers. The cells a worksheet brings row by row go through Appender() (see
  // TXLSCellAppender); every other use of the store goes through Cells(), which first places the
  // row kept so far, so that the store is never changed or read behind the appender's back.
  workbook::TXLSCellMMU& Cells();
  // The store the current worksheet's cells go to: its own, or a reader ahead's.
  workbook::TXLSCellMMU& SheetStore();
  workbook::TXLSCellAppender& Appender() {
    if (Worksheet_ && Worksheet_ == AppenderSheet_) [[likely]]
      return *Appender_;
    return NewAppender();
  }
  // The appender of the current worksheet's store, the one before placed.
  workbook::TXLSCellAppender& NewAppender();
  // The staging object of a formula cell (staging writes nothing to the store).
  workbook::TXLSFormulaHelper& StagedFormula();
  // Places the row the appender keeps.
  void FlushCells();
  // The model's format of file XF (the default one for an XF the file does not define, with a warning
  // naming the cell (Col, Row), the row (Col -1) or the columns Col:LastCol (Row -1)).
  int CellStyle(int XF, int Col, int Row, int LastCol = -1) const;
  // CellStyle past the format found last.
  [[gnu::noinline]] int CellStyleLookUp(int XF, int Col, int Row, int LastCol) const;
  [[gnu::cold]] void XFNotDefined(int XF, int Col, int Row, int LastCol) const;
  void CheckCell(int Col, int Row) const {
    if (static_cast<unsigned>(Col) > workbook::XLS_MAXCOL97 || static_cast<unsigned>(Row) > workbook::XLS_MAXROW97)
        [[unlikely]]
      CellOutOfRange();
  }
  [[noreturn, gnu::cold]] static void CellOutOfRange();
  void StoreFloat(int Col, int Row, int XF, double Value);
  void StoreString(int Col, int Row, int XF, const std::u16string& Text);
  void StoreBoolErr(int Col, int Row, int XF, std::uint8_t Value, bool IsError);
  void FireEvent(int Col, int Row);
  void StoreFormulaSpecial(int Col, int Row, int Style, const std::uint8_t* Ptgs, int PtgsBytes, int Cce,
                           const std::uint8_t* Result);
  void SetFormulaTokens(const std::uint8_t* Ptgs, int PtgsBytes, int Cce);
  // A formula of BIFF8 tokens with the number Value as its result (the cell's format Style) staged
  // and written, for one the appender cannot take.
  void StageFloatFormula(int Col, int Row, int Style, const std::uint8_t* Ptgs, int PtgsBytes, int Cce, double Value);
  // True, with a warning naming the cell, when the tokens call a macro command as a function: the
  // formula would read as another function, so the cell keeps its cached value alone.
  bool CallsMacroCommand(int Col, int Row, const std::uint8_t* Ptgs, int Cce);
  // Names a cached text the cell store cut (it keeps at most 32,767 characters, fewer beside long
  // tokens) once the staged formula of that cell is written; Read is the length the file gave.
  void NoteCutResult(int Col, int Row, std::size_t Read);
  // False, with a warning naming the cell, when a formula of a macro sheet does not decode (a function
  // only macro sheets know, with an argument count the function table does not give it): no save could
  // write it, so the cell keeps its cached value alone.
  bool MacroFormulaReads(int Col, int Row, const std::uint8_t* Ptgs, int PtgsBytes, int Cce);
  bool ReadStringResult(std::u16string& Text);
  std::u16string Ansi(const TRecordBody& B, int Offset, int Count) const;
  std::u16string Ansi(std::string_view Bytes) const;
  void AddFont(const std::u16string& Name, int Height, int Options, int Color, int Weight, int Escapement,
               int Underline, int Family, int Charset);

  TBIFF5& Doc_;
  workbook::TXc12Manager& M_;
  std::unique_ptr<TXLSStream> Stream_;
  std::vector<std::uint8_t> Buf_;
  // The body of the current record: in place in the stream, or in Buf_.
  const std::uint8_t* Body_ = nullptr;
  std::vector<std::uint8_t> Buf2_;
  std::vector<std::uint8_t> Tokens_;  // a formula's tokens where they are made, not read
  TBIFFHeader Header_;
  int SheetIndex_ = -1;
  int BoundsheetPos_ = -1;
  int RawDrawingSheet_ = -1;  // the sheet whose drawing did not read and stays raw
  TXLSWideStringList SheetNames_;
  std::unordered_set<std::u16string> SheetNameSet_;       // upper case
  std::unordered_set<std::u16string> BoundsheetNameSet_;  // of every BOUNDSHEET read, upper case
  std::vector<std::uint8_t> SheetTypes_;
  std::set<int> NotedObjects_;  // the note objects of the current sheet that a NOTE record placed
  std::vector<int> Unnamed_;    // BOUNDSHEET positions of sheets without a name, till they get one
  std::vector<TSharedFormula> Shared_;
  // The merged ranges of the current sheet read so far (a range given twice is left out).
  std::set<std::array<int, 4>> MergedAreas_;
  // The array formulas of the current sheet by their master cell (row, column): the last row and
  // column of each. Producers that write row by row put other arrays between a master and its
  // members, so a member looks its array up by the master cell its tExp names.
  std::map<std::pair<int, int>, std::pair<int, int>> Arrays_;
  // The BIFF5 EXTERNSHEET records read, in order (3-D references count them from 1): the type
  // character, the rest of the encoded name, and the EXTERNNAME records after it.
  struct TBiff5ExternSheet {
    std::uint8_t Type = 0;
    std::u16string Name;
    std::vector<std::u16string> Names;
  };
  std::vector<TBiff5ExternSheet> Biff5ExternSheets_;
  // The BIFF5 NAME records read, in order (those without a definition), which of them a formula
  // called as a function and which a formula named at all: a name without a definition stands for a
  // macro unless formulas only take it as an operand.
  std::vector<workbook::TXc12DefinedName*> Biff5Names_;
  std::vector<bool> Biff5Called_, Biff5Operand_;
  // Rows of the current worksheet that have a ROW record; the others take the default height.
  std::vector<bool> RowRecords_;
  struct TPendingRow {
    int Row = 0;
    int Style = 0;
    std::uint16_t Height = 0;
    std::uint8_t OutlineLevel = 0;
    std::uint8_t Flags = 0;
  };
  std::vector<TPendingRow, core::ArrayAllocator<TPendingRow>> PendingRows_;
  // The room PendingRows_ starts with: the ROW records of one block of rows (producers write 32 in
  // front of a block's cells), from the heap. Room for every row a sheet can have would be a 2 MiB
  // page, each of whose fresh pages is cleared when first written, for a few hundred bytes.
  static constexpr std::size_t kPendingBlockRows = 64;
  // The room it jumps to, once, when a file writes more ROW records before their cells (some write
  // all of a sheet's first): grown by doubling, a list of 50,000 was copied a dozen times into fresh
  // memory. The room no record fills costs address space, not memory.
  static constexpr std::size_t kPendingAllRows = std::size_t{0xFFFF} + 1;
  // The file XFs CellStyle found defined last and the one before (cells often alternate between two
  // formats, a number's and a text's), and the size of the format list then.
  mutable int KnownXF_ = -1;
  mutable int KnownXF2_ = -1;
  mutable int KnownXFCount_ = -1;
  std::unique_ptr<workbook::TXLSCellAppender> Appender_;
  workbook::TXc12DataWorksheet* AppenderSheet_ = nullptr;  // the sheet whose store Appender_ fills
  // The record read before the current one (a ROW after other records starts a new block of rows).
  std::uint16_t PrevRecID_ = 0;
  // Bytes of the current record to read again as records of their own (see CellRecordTooLong).
  int Rewind_ = 0;
  TRecordStorage* Storage_ = nullptr;
  bool StoreRaw_ = false;
  // The theme and the extended cell formats and styles of the globals, which the model has no place for.
  int ExtendedXFs_ = 0, ExtendedStyles_ = 0;
  bool Theme_ = false;
  workbook::TXc12DataWorksheet* Worksheet_ = nullptr;
  std::uint8_t Version_ = 6;
  int CodePage_ = 1252;
  bool InCustomView_ = false;
  bool CountryRead_ = false;   // a COUNTRY record was read
  bool InSheet_ = false;       // between a worksheet's BOF and its EOF
  bool NoStringTold_ = false;  // a cell of the sheet refers past the shared-string table: said once
  bool MacroSheet_ = false;    // the sheet being read is a macro sheet
  bool Finished_ = false;      // the last substream was read
  // BIFF4 number formats: the 34 built-in masks replaced by the file's FORMAT records in order.
  std::vector<std::u16string> Biff4Formats_;
  int Biff4FormatCount_ = 0;
  int Biff4FormatBase_ = 0;
  bool Biff4FormatsStored_ = false;
  // BIFF2: the number format of each XF record, the file XF standing for each number format a cell
  // names, and the XF index of the IXFE record before a cell whose attributes name XF 63.
  std::vector<int> Biff2XFFormats_;
  std::map<int, int> Biff2Styles_;
  int Ixfe_ = -1;
  // Reading ahead: the bytes read (null for a named file), the BOUNDSHEET offsets, where the current
  // worksheet's BOF lay, and the thread's parts.
  const core::ByteSpan* Data_ = nullptr;
  std::vector<std::uint32_t> SheetOffsets_;
  int BofPos_ = -1;
  std::unique_ptr<TAhead> Ahead_;
  std::unique_ptr<TAhead> Early_;  // a thread begun before its plan (BeginAheadThread)
  // Of a reader ahead: its warnings, its store, and the strings the table held at the globals' end.
  std::vector<std::pair<std::u16string, int>>* Said_ = nullptr;
  workbook::TXLSCellMMU* OwnCells_ = nullptr;
  std::uint32_t SSTKnown_ = 0;
  // Of a reader ahead: set once the caller reached the worksheet it reads; its row blocks (DBCELL
  // records) read so far.
  const std::atomic<bool>* Asked_ = nullptr;
  int AheadBlocks_ = 0;
  std::vector<bool> XFKnown_;  // the file XFs defined at the globals' end, by their model index
  bool Worker_ = false;
  // The shared strings holding a lone surrogate, sorted, once LoneStringsFound_.
  std::vector<std::uint32_t> LoneStrings_;
  bool LoneStringsFound_ = false;
};

}  // namespace biff
