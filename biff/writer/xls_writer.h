// TXLSWriteXLS: writes one .xls document and the workbook model behind it as the "Workbook" (BIFF8)
// or "Book" (BIFF5) stream of a new compound file. The record order is the stored order of the
// globals and sheet record storages; standard records get bodies generated from the model, and each
// placeholder becomes its block (styles, sheet list, names, shared strings, rows and cells, page
// settings, pane/selection/merged cells/hyperlinks).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "biff/document/biff5_document.h"
#include "biff/document/sheet_rules.h"
#include "biff/stream/xls_stream.h"
#include "core/byte_io.h"

namespace workbook {
class TXc12Manager;
class TXc12DataWorksheet;
class TXc12XF;
class TXc12Font;
class TXLSFormulaHelper;
struct TXc12Color;
}  // namespace workbook

namespace biff {

struct TBoundsheetData {
  std::uint8_t Kind = 0;  // 0 worksheet, 1 chart sheet, 2 VBA module, 3 macro sheet
  int SheetIndex = 0;
  int BodyPos = -1;
  std::u16string Name;
  std::uint8_t Hidden = 0;
  // Writes the stream's current position into the entry's BOUNDSHEET body.
  void PatchPosition(TXLSStream& Stream) const;
};

class TBoundsheetList {
public:
  void Clear() { Items_.clear(); }
  // SheetType 0 gives Kind 0, 1 gives 2, 2 gives 3.
  TBoundsheetData* AddSheet(int Index, const std::u16string& Name, std::uint8_t SheetType, std::uint8_t Hidden);
  TBoundsheetData* AddChart(int Index, const std::u16string& Name);
  TBoundsheetData* FindSheet(int Index) const;
  TBoundsheetData* FindChart(int Index) const;
  int Count() const { return static_cast<int>(Items_.size()); }
  TBoundsheetData* GetItem(int Index) const;

private:
  std::vector<std::unique_ptr<TBoundsheetData>> Items_;
};

// Compiles formula text of a cell or name into BIFF8 tokens (the encoder of a later stage plugs in
// here); returns the token bytes without marker, and in Extra the extra data of their array
// constants. Raises when the text does not compile.
using TBIFF8FormulaEncoder = std::function<core::Bytes(workbook::TXc12Manager& Manager, int SheetIndex,
                                                       const std::u16string& Text, core::Bytes& Extra)>;

// BIFF8 tokens as the cell store and defined names hold them: 0xFF and the tokens, or 0xFE, the
// 16-bit length of the extra data (array constants), the tokens and the extra data.
struct TStoredBIFF8 {
  const std::uint8_t* Tokens = nullptr;
  std::size_t Len = 0;    // of the tokens
  std::size_t Extra = 0;  // bytes of extra data after them
};
// False for tokens in another form; raises "Invalid stored formula" for an extra length past the end.
bool SplitStoredBIFF8(const std::uint8_t* Ptgs, int Len, TStoredBIFF8& Out);

// The sheets whose ids a TABID record lists: every sheet, up to as many ids of two bytes as a record
// body of MaxRecordBody bytes holds.
int TabIdCount(int Sheets, int MaxRecordBody);

// Compiles the formula text of a conditional format or validation into BIFF8 tokens of operand
// class ArgClass (references absolute, as a cell formula has them). Raises when it does not compile.
using TBIFF8RuleEncoder = std::function<core::Bytes(const std::u16string& Text, std::uint8_t ArgClass)>;

class TXLSWriteXLS {
public:
  // Doc must outlive the writer; a document without a workbook raises "Document has no workbook".
  explicit TXLSWriteXLS(TBIFF5& Doc);
  ~TXLSWriteXLS();
  TXLSWriteXLS(const TXLSWriteXLS&) = delete;
  TXLSWriteXLS& operator=(const TXLSWriteXLS&) = delete;

  // Writes the whole document: appended to Out, or, with Out null, into the file named by the
  // document (written through a temporary file, so a failed save leaves no broken file).
  void Write(core::Bytes* Out);

  // Formulas held as text or as the engine's own byte code need a BIFF8 encoder.
  TBIFF8FormulaEncoder FormulaEncoder;
  // Formulas of conditional formats and validations; the document's formula handler when unset.
  TBIFF8RuleEncoder RuleEncoder;

  // Record routines shared by the generators.
  void WriteWordRecord(std::uint16_t Id, std::uint16_t Value);
  void WriteBoolRecord(std::uint16_t Id, bool Value);
  void WriteEmptyRecord(std::uint16_t Id);
  void WriteFILEPASS();
  void WriteBuffer(std::uint16_t Id, int Len);
  void WriteRecordData(std::uint16_t Id, int Len, const void* Data);

  // The RK form of Value, when it reads back exactly.
  static bool EncodeRK(std::int32_t& RK, double Value);
  // BIFF XF index of a model cell format (cell store style); see the numbering below.
  std::uint16_t XFIndex(int Style) const;
  // BIFF FONT index of a model font index.
  std::uint16_t FontIndex(int ModelFont) const;
  bool BIFF5Target() const { return BIFF5_; }

private:
  // The walk.
  void BuildBoundsheetList();
  // Refuses a workbook with a cell past the last row or column of the target version.
  void CheckGridLimits() const;
  // Whether chart sheet Index is written: its records are of the target's version.
  bool WritesChartSheet(int Index) const;
  void WriteChartSheet(int Index);
  // The position among the BOUNDSHEET records of document sheet SheetIndex (chart sheets before
  // it move it on).
  int TabOf(int SheetIndex) const;
  void WriteGlobalRecord(int Index);
  void WriteSheetRecord(int Index);
  void WriteBOUNDSHEET(TBoundsheetData& Entry);
  void SyncSheets();

  // Cells (rows, cell records, dimensions).
  void WriteCells();
  void WriteROWs();
  void WriteDIMENSIONS();
  void WriteFormulaCell(core::ByteWriter& W, int Row, int Col, int XF);
  // The cells of data tables a sheet's cells were written without (a table's area for its first
  // cell), named in one warning once the sheet's cells are written.
  std::vector<std::u16string> DataTableCells_;
  // BIFF5: the formula cells saved as their cached values (BIFF8 tokens are no BIFF5 tokens).
  std::vector<std::u16string> ValueFormulaCells_;
  void WarnBIFF5Formulas();
  std::vector<std::pair<int, int>> DataTableMasters_;  // their first cells (column, row)
  void WarnDataTables();
  // A formula cell's cached value as a constant cell (a number, text, boolean or error; a blank for
  // a formula without a result).
  void WriteFormulaValue(core::ByteWriter& W, int Row, int Col, int XF, workbook::TXLSFormulaHelper& F);
  // The cells whose formulas no record holds, saved as their values (WriteLongFormulaValue) and
  // named in one warning once the sheet's cells are written, and the arrays among them (first
  // cells, column and row), whose other cells follow them.
  std::vector<std::u16string> LongFormulaCells_;
  std::vector<std::pair<int, int>> LongArrays_;
  void WriteLongFormulaValue(core::ByteWriter& W, int Row, int Col, int XF, workbook::TXLSFormulaHelper& F);
  // A data table's TABLE record, kept as read, goes right after the FORMULA of the table's first
  // cell, whose tokens (ptgTbl) name that cell: readers look for it there.
  static bool NamesItsTable(const TStoredBIFF8& T, int Row, int Col);
  bool TableOfFormulaCell(const TBIFFRecord& R) const;
  void WriteTableOf(core::ByteWriter& W, int Row, int Col);
  void WarnLongFormulas();
  // BIFF8: the cached texts past a LABEL record's 255 characters of the formula cells saved as their
  // values, found before the globals are written. They follow the model's strings in the SST
  // (LongTexts_ gives each text's place among them), and their cells are LABELSST.
  void PrepareLongTexts();
  std::vector<std::u16string> LongTextList_;
  std::unordered_map<std::u16string, std::uint32_t> LongTexts_;
  // Where they start in the SST written (the model's count then); -1 until WriteSST has run, and then
  // such a text is cut to the LABEL record's 255 characters, with a warning.
  int LongTextBase_ = -1;
  // The cells whose texts a cell record cut, each with its length, named in one warning once the
  // sheet's cells are written.
  std::vector<std::pair<std::u16string, std::size_t>> CutCells_;
  void NoteCutCell(int Row, int Col, std::size_t Length);
  void WarnCutCells();
  // Text cut to the Max characters (FitBytes: bytes of the code page) its record holds; a cut is
  // named in a warning, What naming the text ("The header of sheet \"Data\"").
  std::u16string Fit(const std::u16string& Text, std::size_t Max, const std::u16string& What);
  std::string FitBytes(const std::u16string& Text, const std::string& Bytes, std::size_t Max,
                       const std::u16string& What);
  // Bytes (Text in the workbook's code page) cut to at most Max bytes of whole characters.
  static std::string CutToFit(const std::u16string& Text, const std::string& Bytes, std::size_t Max);
  void WarnCut(const std::u16string& What, std::size_t Length, const char16_t* Unit, std::size_t Max);
  // BIFF5: Text in the workbook's code page, a character it lacks written as '?' and named in a
  // warning, What naming the text ("The header of sheet \"Data\"").
  std::string ToCodePage(const std::u16string& Text, const std::u16string& What);
  // BIFF5 cells whose texts held such characters, named in one warning once the sheet's cells are
  // written.
  std::string CellToCodePage(int Row, int Col, const std::u16string& Text);
  std::vector<std::u16string> LossyCells_;
  void WarnLossyCells();
  // BIFF5 cells whose texts lost their character formats (font runs), named in one warning.
  std::vector<std::u16string> PlainTextCells_;
  void WarnPlainTextCells();
  // What the save leaves out or changes, as warning 2002; without an error manager to tell, the save
  // fails with it.
  void SaveWarning(const std::u16string& What) const;
  // The names a warning lists ("A1, B2, C3").
  static std::u16string CommaList(const std::vector<std::u16string>& Names);
  // BIFF5: what the sheet holds that a BIFF5 file has no records for, named in one warning.
  void WarnLeftOutOfBIFF5();
  // The records a read file of the other version (BIFF8 for a BIFF5 save, BIFF4 or BIFF5 for a BIFF8
  // one) left as they were read, which the save does not write back, noted as the walk passes them
  // and named in one warning for the globals and one per sheet.
  void NoteLeftOutRecord(const TBIFFRecord& R);
  void WarnLeftOutRecords(const std::u16string& Where);
  int LeftOutRecords_ = 0;
  std::vector<std::uint16_t> LeftOutIds_;
  void WriteSTRING(core::ByteWriter& W, const std::u16string& Text);
  void FlushRKRun(core::ByteWriter& W, int Row);
  void FlushBlankRun(core::ByteWriter& W, int Row);
  void FlushCells(core::ByteWriter& W, bool Final);

  // Styles.
  void WriteStyleBlock();
  void WriteFONTs();
  void WriteFONT(const workbook::TXc12Font* Font);
  // The FONT body of Font: BIFF8's, or BIFF5's with the name in the code page (What names the font
  // in a warning).
  core::Bytes FONTBody(const workbook::TXc12Font& Font, const std::u16string& What);
  // The font of the default cell format, the one every cell of a BIFF5 save takes (null without fonts).
  const workbook::TXc12Font* DefaultFont() const;
  void WriteFORMATs();
  void WriteXFs();
  void WriteXF(const workbook::TXc12XF* XF, bool StyleXF);
  // The 20-byte BIFF8 XF body of XF (the default cell format when null).
  void XFBody(const workbook::TXc12XF* XF, bool StyleXF, std::uint8_t (&Body)[20]) const;
  void WriteSTYLEs();
  void WritePALETTE();
  void WriteBIFF5Styles();
  // BIFF5: the fixed style block's default cell format (XF 15) stands for every cell, row and
  // column. Those whose own format shows otherwise than the workbook's default are noted, with the
  // fonts and number formats that format uses, and named in one warning per sheet. Kind is 0 for a
  // cell, 1 for a row, 2 for a column range of Count columns; Where gives its name ("B2", "3",
  // "B:C") when it is among the first few.
  std::uint16_t BIFF5XF(int Style, int Kind, int Count, const std::function<std::u16string()>& Where);
  void WarnBIFF5Formats();
  // Whether model format Style shows as the default cell format does (cached per save).
  bool ShowsAsDefault(int Style);
  std::vector<std::int8_t> ShowsAsDefault_;  // per model XF: 1 yes, 0 no, -1 not yet known
  // Per kind (cells, rows, columns): how many, and the first few named.
  struct TLostFormats {
    int Count[3] = {}, Listed[3] = {};
    std::vector<std::u16string> First[3];
    std::vector<bool> Noted;  // per model XF: its font and number format looked at
    std::vector<std::u16string> Fonts, NumberFormats;
  } LostFormats_;
  std::uint8_t ColorToPaletteIndex(const workbook::TXc12Color& Color, std::uint8_t Automatic) const;

  // Shared strings.
  void WriteSST();

  // Settings of the globals.
  void WriteWRITEACCESS();
  void WriteWINDOW1();
  void WriteProtection();
  // A password hash of later editions (Algorithm, Hash) of What has no place in the format: the user
  // is told that it is left out and how What stays protected (Legacy: with its 16-bit hash).
  void WarnPasswordHash(const std::u16string& Algorithm, const std::u16string& Hash, bool Legacy,
                        const std::u16string& What);
  // Whether the records kept raw are of the other BIFF version than the file written (those of a
  // BIFF8 read in a BIFF5 file, or of a BIFF5 read in a BIFF8 one): they are left out.
  bool OtherVersion() const;
  // Names the object of the older OBJ form that R holds, of Where ("sheet \"Data\""), as left out
  // of a BIFF8 save; nothing for another record. True when R is named so, or is the IMDATA of the
  // picture named just before it.
  bool WarnOlderObjectLeftOut(const TBIFFRecord& R, const std::u16string& Where);
  bool OlderObjectNamed_ = false;
  // Depth in a substream inside a sheet read from a file of the other version, left out whole.
  int EmbeddedDepth_ = 0;
  void WriteBIFF8BOF(std::uint16_t Type);
  void WriteTABID();

  // Settings of a sheet.
  void WriteCALCMODE();
  void WriteDEFCOLWIDTH();
  void WriteDEFAULTROWHEIGHT();
  void WriteGUTS();
  void WriteWSBOOL();
  void WriteSETUP();
  void WritePageBreaks();
  void WriteHeaderFooter();
  void WriteMargins();
  void WriteCOLINFOs();
  void WriteWINDOW2();
  void WritePANE();
  void WriteSELECTION();
  void WriteMERGEDCELLS();
  void WriteFEATHDR();
  // The sheet's tab colour and its conditional-format and publishing options (BIFF8 only).
  void WriteSHEETEXT();
  // A macro project read (or its storage kept) from a BIFF8 file; whether this save writes it (BIFF8
  // only: the project is in that version's form).
  bool HasVBAProject() const;
  bool WritesVBA() const;
  // The notes of a BIFF5 sheet: NOTE records holding their texts.
  void WriteNOTEs5(const TEscherDrawing& Drawing);

  // Names and hyperlinks.
  void WriteExternals();
  void WriteNAMEs();
  void WriteSUPBOOK();
  void WriteEXTERNSHEET();
  void WriteHLINKs();

  // What names the text in a warning when it is cut ("The header of sheet \"Data\"").
  void WriteShortText(std::uint16_t Id, const std::u16string& Text, const std::u16string& What);

  // Conditional formats, validations and autofilters: compiled and decided for every sheet before
  // the globals are written, then written at their places in each sheet.
  void PrepareSheetRules();
  void SyncFilterDatabaseName(int SheetIndex);
  // BIFF8 tokens of the names whose definition is a formula in the engine's byte code, compiled
  // before the external-sheet list is written so that their sheets are in it.
  void PrepareNameFormulas();
  // Per name: its tokens and the extra data of their array constants.
  std::vector<std::pair<core::Bytes, core::Bytes>> NameTokens_;
  void WriteRuleRecords(const std::vector<TRawRecord>& Records);
  std::vector<TSheetRuleRecords> RuleRecords_;

  TBIFF5& Doc_;
  workbook::TXc12Manager& Manager_;
  bool BIFF5_ = false;
  // False while the model's style sheet is the one a read file filled (see XFIndex).
  bool FreshStyles_ = true;
  std::vector<std::uint8_t> Buffer_;
  int SheetIndex_ = -1;
  workbook::TXc12DataWorksheet* Sheet_ = nullptr;
  std::unique_ptr<TXLSStream> Stream_;
  TBoundsheetList Boundsheets_;
  bool NamesWritten_ = false;
  std::vector<int> FontMap_;  // model font index -> FONT index (-1: not written)

  struct TRKEntry {
    std::uint16_t XF;
    std::int32_t RK;
  };
  std::array<TRKEntry, 256> RKRun_{};
  int RKCount_ = 0, RKFirst_ = -1, RKLast_ = -1;
  std::array<std::uint16_t, 256> BlankRun_{};
  int BlankCount_ = 0, BlankFirst_ = -1, BlankLast_ = -1;
};

}  // namespace biff
