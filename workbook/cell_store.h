// TXLSCellMMU, the compact cell store of one worksheet: typed cells held as run-length coded bytes
// in blocks of 256 rows (cell_store_blocks.h), numbers packed into the smallest form that reads
// back exactly, strings as shared-string indexes, formulas as variable-length records with their
// cached result. The store keeps the use counts of the cell formats and shared strings its cells
// and row headers hold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "core/memory.h"
#include "workbook/cell_references.h"
#include "workbook/cell_store_blocks.h"

namespace workbook {

// Cell type codes: bits 0..4 the type, $40 a uint16 XF index leads the value, $80 a
// variable-length record (formula cells only).
enum TMMUCellType : std::uint8_t {
  mctBlank = 1,
  mctInt8 = 2,
  mctInt16 = 3,
  mctInt32 = 4,
  mctInt32Div100 = 5,
  mctInt32Div10000 = 6,
  mctSingle = 7,
  mctDouble = 8,
  mctSST16 = 9,
  mctSST32 = 10,
  mctBoolean = 11,
  mctError = 12,
  // Hundredths in 16 bits: the store's form of a number that packs to mctInt32Div100 and fits
  // (readings such as 21.5 or -12.25).
  mctInt16Div100 = 13,
  // 128..255 in one byte: the store's form of those mctInt16 numbers.
  mctUInt8 = 14,
  mctFormulaFloat = 20,
  mctFormulaString = 21,
  mctFormulaBoolean = 22,
  mctFormulaError = 23,
};
inline constexpr std::uint8_t mctHasStyle = 0x40;
inline constexpr std::uint8_t mctVarLength = 0x80;

enum TCellValueKind : std::uint8_t {
  cvkBlank = 1,
  cvkBoolean = 2,
  cvkError = 3,
  cvkString = 4,
  cvkFloat = 5,
  cvkFloatFormula = 6,
  cvkStringFormula = 7,
  cvkBooleanFormula = 8,
  cvkErrorFormula = 9,
};

enum TMMUFormulaKind : std::uint8_t {
  mfkNormal = 0,
  mfkArray = 1,
  mfkDataTable = 2,
  mfkArrayMember = 3,
  mfkArrayMember97 = 4,
  mfkDataTableMember = 5,
};

// Data-table flags.
inline constexpr std::uint8_t mdtfR1Deleted = 1;
inline constexpr std::uint8_t mdtfR2Deleted = 2;
inline constexpr std::uint8_t mdtfTwoDim = 4;
inline constexpr std::uint8_t mdtfRowInput = 8;

// Formula record flag bits beside the kind.
// A formula read without a cached result and not calculated since: its stored result (0) is none.
inline constexpr std::uint8_t mffNoResult = 0x20;
inline constexpr std::uint8_t mffHasArea = 0x40;
inline constexpr std::uint8_t mffHasDataTable = 0x80;

// Body markers of a formula record.
inline constexpr std::uint8_t FORMULA_BODY_UTF16 = 0;
inline constexpr std::uint8_t FORMULA_BODY_8BIT = 1;
inline constexpr std::uint8_t FORMULA_BODY_PTGS = 255;

// The longest text a cell holds; longer texts are cut at the interface.
inline constexpr int MAX_CELL_TEXT = 32767;

// Locator of one stored cell: the type code and, for a fixed cell, its payload or, for a formula
// record, its uint16 length. Valid until the store next changes.
struct TMMUCellRef {
  std::int32_t TypeCode = 0;
  std::uint8_t* Data = nullptr;
  void Clear() {
    TypeCode = 0;
    Data = nullptr;
  }
};

// A view of the six header bytes in front of a row's cells.
class TMMURowHeader {
public:
  static constexpr std::uint8_t rhfHidden = 1, rhfCustomHeight = 2, rhfCollapsed = 4, rhfThickTop = 8,
                                rhfThickBottom = 16, rhfShowPhonetic = 32;
  // A view of the six bytes at P (the store's; valid while the row is not moved); false when P is
  // null, and then no field may be read. Flags are the rhf* bits, Style the row's cell format index,
  // Height in twips (1/20 point).
  explicit TMMURowHeader(std::uint8_t* P = nullptr) : P_(P) {}
  explicit operator bool() const { return P_ != nullptr; }
  std::uint8_t* Data() const { return P_; }
  std::uint8_t Flags() const { return P_[0]; }
  void SetFlags(std::uint8_t V) { P_[0] = V; }
  std::uint16_t Style() const { return static_cast<std::uint16_t>(P_[1] | (P_[2] << 8)); }
  void SetStyle(std::uint16_t V) {
    P_[1] = static_cast<std::uint8_t>(V);
    P_[2] = static_cast<std::uint8_t>(V >> 8);
  }
  std::uint8_t OutlineLevel() const { return P_[3]; }
  void SetOutlineLevel(std::uint8_t V) { P_[3] = V; }
  std::uint16_t Height() const { return static_cast<std::uint16_t>(P_[4] | (P_[5] << 8)); }
  void SetHeight(std::uint16_t V) {
    P_[4] = static_cast<std::uint8_t>(V);
    P_[5] = static_cast<std::uint8_t>(V >> 8);
  }

private:
  std::uint8_t* P_;
};

// What the store needs of the shared-string table: it stores indexes and counts their uses.
class ICellStoreStrings {
public:
  virtual ~ICellStoreStrings() = default;
  // De-duplicating add; takes no use.
  virtual int AddString(const std::u16string& Text) = 0;
  virtual void UseString(int Index) = 0;
  // Count uses of one string at once (the uses a store read aside took, handed over).
  virtual void UseStrings(int Index, int Count) {
    for (int k = 0; k < Count; ++k) UseString(Index);
  }
  virtual void ReleaseString(int Index) = 0;
  virtual void GetText(int Index, std::u16string& Text) = 0;
};

// What the store needs of the cell format editor: uses of cell formats by index.
class ICellStoreFormats {
public:
  virtual ~ICellStoreFormats() = default;
  // One use more of cell format Index.
  virtual void UseXFIndex(int Index) = 0;
  // Count uses of one format at once (a row of cells in that format).
  virtual void UseXFIndexes(int Index, int Count) {
    for (int k = 0; k < Count; ++k) UseXFIndex(Index);
  }
  virtual void UseDefaultXF() = 0;
  // Count uses of the default format at once (rows placed whole).
  virtual void UseDefaultXFs(int Count) {
    for (int k = 0; k < Count; ++k) UseDefaultXF();
  }
  virtual void ReleaseXF(int Index) = 0;
  virtual void DecXFRefs(int Index) = 0;
};

// The staging object through which one formula cell goes into and out of the store.
class TXLSFormulaHelper {
public:
  struct TCellPos {
    std::uint16_t Col = 0xFFFF;
    std::int32_t Row = 0;
  };
  struct TArea {
    std::uint16_t Col1 = 0;
    std::int32_t Row1 = 0;
    std::uint16_t Col2 = 0;
    std::int32_t Row2 = 0;
  };

  std::int32_t Col = -1;
  std::int32_t Row = -1;
  std::uint16_t MasterCol = 0;
  std::int32_t MasterRow = 0;
  std::int32_t Style = 64;
  std::u16string SourceText;
  bool Is8Bit = false;
  const std::uint8_t* Ptgs = nullptr;
  std::int32_t PtgsLen = -1;
  bool OwnsPtgs = false;
  std::uint8_t ResultKind = 0;
  std::uint8_t FormulaKind = 0;
  TArea Area;
  bool HasArea = false;
  std::uint8_t Result[8] = {};
  std::u16string ResultText;
  TCellPos DataTableR1;
  TCellPos DataTableR2;
  bool HasDataTableRefs = false;
  std::uint8_t FormulaOptions = 0;
  std::uint8_t DataTableFlags = 0;
  // No result is known (see mffNoResult); setting a result clears it.
  bool NoResult = false;

  // A formula of no tokens, no result and no area, at no cell (Col and Row -1). Clear returns to it;
  // SetPtgsCopy keeps its own copy of Len token bytes at Data.
  TXLSFormulaHelper() { Clear(); }
  TXLSFormulaHelper(const TXLSFormulaHelper&) = delete;
  TXLSFormulaHelper& operator=(const TXLSFormulaHelper&) = delete;

  void Clear();
  void SetPtgsCopy(const std::uint8_t* Data, int Len);
  // Refers to tokens the caller keeps alive; the caller sets PtgsLen.
  void SetPtgsRef(const std::uint8_t* Data);
  void SetPtgs97(const std::uint8_t* Data, int Len);
  void SetPtgs97Extra(const std::uint8_t* Data, int PtgsLen, int ExtraLen);
  bool HasPtgs() const { return PtgsLen > 0; }

  // The cached result; each setter replaces the one before and clears NoResult. SetResultErrorText
  // takes "#DIV/0!" and the like and raises Exception "Invalid error value" for other text.
  void SetResultFloat(double Value);
  void SetResultString(const std::u16string& Text);
  void SetResultBoolean(bool Value);
  void SetResultError(std::uint8_t Code);
  void SetResultErrorText(const std::u16string& Text);
  double GetResultFloat() const;
  const std::u16string& GetResultString() const { return ResultText; }
  bool GetResultBoolean() const { return Result[0] != 0; }
  std::uint8_t GetResultError() const { return Result[0]; }
  std::u16string GetResultErrorText() const;

  // The area of an array formula or data table, as numbers or A1 text ("" for none; text that reads
  // as no area leaves it undefined); SetCellRefText sets Col and Row from an A1 reference, false for
  // text that is none. The data table's input cells likewise.
  void SetArea(int Col1, int Row1, int Col2, int Row2);
  void SetAreaText(const std::u16string& Text);
  std::u16string GetAreaText() const;
  bool SetCellRefText(const std::u16string& Text);
  void SetDataTableR1(int Col, int Row);
  void SetDataTableR2(int Col, int Row);
  void SetDataTableR1Text(const std::u16string& Text);
  void SetDataTableR2Text(const std::u16string& Text);
  std::u16string GetDataTableR1Text() const;
  std::u16string GetDataTableR2Text() const;

  // Bytes of the record behind its uint16 length; sets Is8Bit.
  int RecordSize();

private:
  std::vector<std::uint8_t> Owned_;
};

// The numbers of one column of a store, in row order (see TXLSCellMMU::ColumnNumbers).
struct TColumnNumbers {
  static constexpr std::uint8_t None = 0, Number = 1, Error = 2;
  // Row r's kind and value for rows 0..Rows()-1, the rows after holding neither a number nor an
  // error: the number of a number cell or of a formula's number, the code of an error value or of
  // a formula's error, 0 for any other cell or none.
  std::vector<std::uint8_t> Kind;
  std::vector<double> Value;
  int Rows() const { return static_cast<int>(Kind.size()); }
};

class TXLSCellMMU {
public:
  // Strings and Formats may be nullptr: nothing is counted then.
  TXLSCellMMU(int SheetIndex, int Reserved, ICellStoreStrings* SST, ICellStoreFormats* Formats);
  ~TXLSCellMMU();
  TXLSCellMMU(const TXLSCellMMU&) = delete;
  TXLSCellMMU& operator=(const TXLSCellMMU&) = delete;

  // Makes the store own the objects its uses are counted through.
  void OwnLinks(std::unique_ptr<ICellStoreStrings> SST, std::unique_ptr<ICellStoreFormats> Formats);
  ICellStoreStrings* Strings() const { return SST_; }
  ICellStoreFormats* Formats() const { return Formats_; }

  // The position of the owning sheet in the sheet list.
  int SheetIndex() const { return SheetIndex_; }
  // The owning sheet moved in the sheet list.
  void SetSheetIndex(int Value) { SheetIndex_ = Value; }
  // Empties the store (without giving back the uses its cells held).
  void Clear();
  // Works out the used area from the stored rows.
  void CalcDimension();
  const TXLSCellArea& Dimension() const { return Dimension_; }
  // The used area as a file states it, until the next CalcDimension. The block records of its rows
  // are reserved: a reader then fills them without the array moving as it grows.
  void SetDimension(const TXLSCellArea& Area);
  // The highest row that has a row vector, over all blocks; -1 when there is none.
  int LastRow() const;
  // A stamp of the layout of the stored cells, for a reader that keeps what it found while the
  // stamp stays: it changes when a cell is added, removed or replaced by one of another type or size
  // and when a formula is written (a value or a cached result rewritten in place leaves it), and no
  // two stores ever share one.
  std::uint64_t LayoutStamp() const;
  static bool IsValidRow(int Row) { return Row >= 0 && Row <= XLS_MAXROW; }
  static TCellValueKind XLate(int TypeCode) {
    // The kind of each type code (the low five bits); 0 for none.
    static constexpr TCellValueKind kKinds[32] = {
        TCellValueKind{}, cvkBlank,         cvkFloat,        cvkFloat,         cvkFloat,          cvkFloat,
        cvkFloat,         cvkFloat,         cvkFloat,        cvkString,        cvkString,         cvkBoolean,
        cvkError,         cvkFloat,         cvkFloat,        TCellValueKind{}, TCellValueKind{},  TCellValueKind{},
        TCellValueKind{}, TCellValueKind{}, cvkFloatFormula, cvkStringFormula, cvkBooleanFormula, cvkErrorFormula};
    const TCellValueKind kind = kKinds[TypeCode & 0x1F];
    if (kind == TCellValueKind{}) [[unlikely]]
      InvalidTypeCode();
    return kind;
  }

  // Locating cells.
  bool FindCell(int Col, int Row, TMMUCellRef& Ref);
  void GetCellRef(int Col, int Row, TMMUCellRef& Ref) { FindCell(Col, Row, Ref); }
  bool CellIsEmpty(int Col, int Row);
  TMMURowHeader FindRow(int Row);
  static TCellValueKind CellType(const TMMUCellRef& Ref) { return XLate(Ref.TypeCode); }

  // Reading a located cell.
  static int GetStyle(const TMMUCellRef& Ref);
  static double GetFloat(const TMMUCellRef& Ref);
  static bool GetBoolean(const TMMUCellRef& Ref);
  static std::uint8_t GetError(const TMMUCellRef& Ref);
  static int GetStringIndex(const TMMUCellRef& Ref);
  void GetString(const TMMUCellRef& Ref, std::u16string& Text);
  static double GetFormulaFloat(const TMMUCellRef& Ref);
  static bool GetFormulaBoolean(const TMMUCellRef& Ref);
  static std::uint8_t GetFormulaError(const TMMUCellRef& Ref);
  static void GetFormulaString(const TMMUCellRef& Ref, std::u16string& Text);
  static bool FormulaIsCompiled(const TMMUCellRef& Ref);
  static int GetFormulaPtgs(const TMMUCellRef& Ref, const std::uint8_t*& Ptgs);
  static void GetFormulaSourceText(const TMMUCellRef& Ref, std::u16string& Text);
  // The 12 area bytes (uint16 Col1, int32 Row1, uint16 Col2, int32 Row2), nullptr without area.
  static const std::uint8_t* GetFormulaArea(const TMMUCellRef& Ref);
  static bool GetFormulaAreaRect(const TMMUCellRef& Ref, TXLSCellArea& Area);
  void ReadFormula(const TMMUCellRef& Ref);
  std::uint8_t GetNumberOrError(int Col, int Row, double& Value, bool& NotNumber);
  bool GetAsText(int Col, int Row, std::u16string& Text);

  // Writing cells. Each replaces whatever is stored at the position and gives back the uses the
  // replaced cell held.
  // A blank that carries Style (a blank is only ever stored with its format).
  void WriteBlank(int Col, int Row, int Spare, int Style);
  void WriteBoolean(int Col, int Row, int Style, bool Value);
  // An error value by its code (errDiv0...).
  void WriteError(int Col, int Row, int Style, std::uint8_t Value);
  // A number, packed into the smallest form that reads back exactly.
  void WriteFloat(int Col, int Row, int Style, double Value);
  // A text by its index in the shared-string table, taking a use of it.
  void WriteStringIndex(int Col, int Row, int Style, int SSTIndex);
  // A text added to the shared-string table (cut to the longest text a cell holds).
  void WriteString(int Col, int Row, int Style, const std::u16string& Text);
  // A formula of the engine's tokens with a number as its cached result; a styled cell written
  // over keeps its format.
  void WriteFormulaPtgs(int Col, int Row, int Style, const std::uint8_t* Ptgs, int PtgsLen, double Value);
  // BIFF8 tokens, followed by ExtraLen bytes of extra data (array constants) when there are any.
  void WriteFormula97(int Col, int Row, const std::uint8_t* Ptgs, int PtgsLen, int Style, int ExtraLen = 0);
  // Stores the formula held in the staging object at its Col and Row.
  void WriteFormula();

  // Updating cells: Style applies only to a cell that has none. A value of the cell's own type is
  // rewritten in place, a formula's becomes its cached result, anything else is written anew.
  void UpdateBoolean(int Col, int Row, int Style, bool Value);
  void UpdateError(int Col, int Row, int Style, std::uint8_t Value);
  void UpdateFloat(int Col, int Row, int Style, double Value);
  void UpdateString(int Col, int Row, int Style, const std::u16string& Text);

  // Cached results of formula cells: in place when the result keeps its type, else the formula is
  // written again with the new result. Ref must locate a formula cell.
  void SetFormulaResultBoolean(const TMMUCellRef& Ref, int Col, int Row, bool Value);
  void SetFormulaResultError(const TMMUCellRef& Ref, int Col, int Row, std::uint8_t Value);
  void SetFormulaResultFloat(const TMMUCellRef& Ref, int Col, int Row, double Value);
  void SetFormulaResultString(const TMMUCellRef& Ref, int Col, int Row, const std::u16string& Value);
  // The formula at Ref written again with new tokens (its source text dropped), result kept.
  void ReplaceFormulaPtgs(int Col, int Row, const TMMUCellRef& Ref, const std::uint8_t* Ptgs, int PtgsLen);

  // Styles and rows.
  // Gives the cell at Ref the format Style (0: none), value kept.
  void SetStyle(int Col, int Row, const TMMUCellRef& Ref, int Style);
  // Makes row Row's header (a fresh one from the row template) with the format Style.
  TMMURowHeader AddRow(int Row, int Style);

  // Deleting.
  // Removes the cell and gives back its uses (and the row header's, when the row is left empty).
  void DeleteCell(int Col, int Row);
  // A non-blank cell loses its value: with a style it becomes a blank of that style, without one
  // it is deleted. The value's uses are given back.
  void ClearValue(int Col, int Row);
  // Empties rows Row1..Row2: their cells and headers go with their uses; no row moves.
  void ClearRows(int Row1, int Row2);

  // Packing: the type code 2..8 of the smallest form that reads back exactly, and its bytes.
  static std::uint8_t PackFloat(std::uint8_t (&Packed)[8], double Value);
  // PackFloat's result in the form a cell stores: hundredths that fit 16 bits take two bytes,
  // 128..255 and zero one byte.
  static std::uint8_t PackCellFloat(std::uint8_t (&Packed)[8], double Value);
  static bool IsNumberType(int Type) {
    return (Type >= mctInt8 && Type <= mctDouble) || Type == mctInt16Div100 || Type == mctUInt8;
  }
  static double UnpackFloat(std::uint8_t Type, const std::uint8_t* P) {
    switch (Type) {
      case mctInt8: return static_cast<std::int8_t>(P[0]);
      case mctInt16: return static_cast<std::int16_t>(core::load_le16(P));
      case mctInt32: return static_cast<std::int32_t>(core::load_le32(P));
      case mctInt32Div100: return static_cast<double>(static_cast<std::int32_t>(core::load_le32(P))) / 100.0;
      case mctInt16Div100: return static_cast<double>(static_cast<std::int16_t>(core::load_le16(P))) / 100.0;
      case mctUInt8: return P[0];
      case mctInt32Div10000:
        return static_cast<double>(static_cast<long double>(static_cast<std::int32_t>(core::load_le32(P))) / 10000.0L);
      case mctSingle: return core::load_le_float(P);
      case mctDouble: return core::load_le_double(P);
      default: return 0;
    }
  }

  // Visits the stored cells of the rectangle in reading order, block by block and along each row
  // vector's runs, without a seek per cell: absent rows and empty stretches cost nothing, and the
  // store's cursors stay as they are. Visit(Col, Row, Ref) returns False to stop the walk; with
  // SkipHiddenRows the cells of hidden rows are passed over. The store must not change meanwhile.
  template <class F>
  void ForEachCell(int Col1, int Row1, int Col2, int Row2, bool SkipHiddenRows, F&& Visit) const;
  // The same walk a run at a time: Visit(Col, Row, First, Count, Step) gets the first cell of Count
  // like cells in columns Col.. of the row, whose payloads lie Step bytes apart (a typed run's
  // cells within the rectangle; any other cell alone, Count 1).
  template <class F>
  void ForEachRun(int Col1, int Row1, int Col2, int Row2, bool SkipHiddenRows, F&& Visit) const;
  // The row vector of Row (see cell_store_blocks.h), nullptr for a row without one.
  std::uint8_t* RowVector(int Row) const;

  // Walking the cells with the store's cursor. Lookups may come between the steps, and the cell at
  // the cursor may be rewritten: the walk goes on behind it.
  void BeginIterate(int FromRow);
  void IterInit(int Row);
  void IterResetCol() {
    IterCol_ = -1;
    IterLeft_ = 0;
  }
  bool IterNextRow();
  // The next cell of the row: within a run a step from the one before, else a seek.
  bool IterNextCol() {
    if (IterStep()) return true;
    return IterSeekCol();
  }
  bool IterNext() {
    if (IterStep()) return true;
    return IterNextSlow();
  }
  int IterCol() const { return IterCol_; }
  int IterRow() const { return IterRow_; }
  const TMMUCellRef* IterCellRef() const { return &IterCell_; }
  TMMURowHeader IterRowHeader() const { return TMMURowHeader(IterHeader_); }
  TCellValueKind IterCellType() const { return XLate(IterCell_.TypeCode); }
  int IterStyle() const { return GetStyle(IterCell_); }
  bool IterBoolean() const { return GetBoolean(IterCell_); }
  std::uint8_t IterError() const { return GetError(IterCell_); }
  std::uint8_t IterFormulaFlags() const;
  // Whether the formula cell holds a result (false: read without one and not calculated since).
  static bool FormulaHasResult(const TMMUCellRef& Ref);
  double IterFloat() const {
    // A number without a style, the commonest cell, read here; the others below.
    const int code = IterCell_.TypeCode;
    if (code < 32 && IsNumberType(code)) return UnpackFloat(static_cast<std::uint8_t>(code), IterCell_.Data);
    return IterFloatOther();
  }
  int IterStringIndex() const;
  void IterReadFormula() { ReadFormula(IterCell_); }
  int IterFormulaPtgs(const std::uint8_t*& Ptgs) const { return GetFormulaPtgs(IterCell_, Ptgs); }

  // The store's scratch formula, which the Iter and Read calls fill; valid until the next of them.
  TXLSFormulaHelper& FormulaHelper() { return *Formula_; }

  // The numbers of column Col, for a reader that walks a long column again and again (a formula
  // over whole columns at every calculation): made by one walk of the column and kept through the
  // writes to its cells (each patches its row; see CellChanged) until a number or an error is
  // written below its rows, rows are placed whole or cleared, or the store is cleared. Up to
  // kMaxKeptColumns columns are kept while they take at most kKeptBytes, the ones used longest ago
  // making room, but the last kKeptColumns asked for always stay: what this gives stays valid
  // until the store changes or kKeptColumns other columns have been asked for.
  static constexpr int kKeptColumns = 8;
  static constexpr int kMaxKeptColumns = 32;
  static constexpr std::size_t kKeptBytes = std::size_t{128} << 20;
  const TColumnNumbers& ColumnNumbers(int Col);
  // How many times ColumnNumbers walked a column to make its numbers.
  std::uint64_t KeptColumnWalks() const { return KeptWalks_; }

  // Bytes held by the block buffers and block records and by the kept columns (capacity, not only
  // content).
  std::size_t MemoryUsed() const;
  int BlockCount() const { return static_cast<int>(Blocks_.size()); }
  // The chunks the blocks filled in row order were carved from (see TMMUChunks).
  int ChunkCount() const { return Chunks_.ChunkCount(); }

private:
  friend class TXLSCellAppender;
  [[noreturn]] static void InvalidTypeCode();
  // What a cell holds as the kept column numbers have it (see ColumnNumbers).
  struct TKeptValue {
    std::uint8_t Kind = TColumnNumbers::None;
    double Value = 0;
  };
  static TKeptValue KeptNumber(double V) { return {TColumnNumbers::Number, V}; }
  static TKeptValue KeptError(std::uint8_t Code) { return {TColumnNumbers::Error, static_cast<double>(Code)}; }
  // The one place every write that changes a cell's value goes through, once its bytes are
  // written: the cell at Col, Row now holds Now. A kept column takes it in place within its rows;
  // a number or an error past them drops the column (made again, within the bytes allowed, when
  // next asked for). The primitives that place a cell (InsertFixed, the formula writer) take the
  // value, a cell deleted says it holds nothing, and a value rewritten in place takes its bytes
  // from Rewrite: no writer reaches a cell's bytes without saying what the cell now holds.
  void CellChanged(int Col, int Row, TKeptValue Now) {
    if (!KeptColumns_.empty()) PatchKeptColumn(Col, Row, Now);
  }
  void PatchKeptColumn(int Col, int Row, TKeptValue Now);
  // The bytes of a located cell, for a value rewritten in place that leaves the cell holding Now.
  std::uint8_t* Rewrite(const TMMUCellRef& Ref, int Col, int Row, TKeptValue Now) {
    CellChanged(Col, Row, Now);
    return Ref.Data;
  }
  // Rows placed whole or cleared: every kept column goes (the store cleared drops them with it).
  void AllCellsChanged();
  // The cursor's step to the next cell of its run, when one follows and the store is as it was.
  bool IterStep() {
    if (IterLeft_ <= 0 || IterChanges_ != BlockManager_->Changes()) return false;
    --IterLeft_;
    ++IterCol_;
    if (IterTypes_) {
      IterCell_.Data += TXLSMMUVectorManager::CellSize(*IterTypes_);
      IterCell_.TypeCode = *++IterTypes_;
    } else {
      IterCell_.Data += IterRunStep_;
    }
    return true;
  }
  bool IterSeekCol();
  bool IterNextSlow();
  double IterFloatOther() const;
  // Places Vector (Size bytes, a complete row vector) as the vector of Row, which has none. The
  // row's use of the default format, which its first cell would take, is the caller's to take.
  void PutRowVector(int Row, const std::uint8_t* Vector, int Size);
  TMMUBlock* EnsureBlock(int Row);
  // Selects the block of Row (nullptr beyond the array); inline in cell_store_internal.h.
  inline TMMUBlock* SelectBlock(int Row);
  // Inserts a fixed cell that holds Now; takes the row's header use when the row is new. Returns
  // the payload.
  std::uint8_t* InsertFixed(int Col, int Row, std::uint8_t Code, TKeptValue Now);
  // Takes a use of Style and inserts a fixed cell of Type that holds Now, led by Style unless it is
  // 0. Returns the payload past the style.
  std::uint8_t* InsertStyled(int Col, int Row, std::uint8_t Type, int Style, TKeptValue Now);
  // Clears the staging object for a normal formula at (Col, Row) with the cached result Value;
  // a format already on the cell there stands in for Style.
  TXLSFormulaHelper& StageFormula(int Col, int Row, int Style, double Value);
  // Gives back the uses of the cell at Ref (XF, and the string of a string cell).
  void ReleaseCellUses(const TMMUCellRef& Ref);
  void UseXF(int Style);
  void ReleaseXF(int Style);
  void UseString(int Index);
  void ReleaseString(int Index);
  void WriteStringIndexRaw(int Col, int Row, int Style, int SSTIndex);
  void WriteFloatRaw(int Col, int Row, int Style, double Value);
  void WriteBooleanRaw(int Col, int Row, int Style, bool Value);
  void WriteErrorRaw(int Col, int Row, int Style, std::uint8_t Value);
  void WriteBlankRaw(int Col, int Row, int Style);
  // Writes the staging object's formula without giving back the replaced cell's uses.
  void WriteFormulaRaw();
  // Checks the staged formula and fits its cached text to the record: the record's size and
  // type code.
  int PrepareFormula(std::uint8_t& Code);
  // The staged formula's record behind its uint16 length, at P.
  void EncodeFormula(std::uint8_t* P) const;
  // The uses of the cell at (Col, Row) before a public write replaces it.
  struct TOldUses {
    bool Present = false;
    int Style = 0;
    int String = -1;
  };
  TOldUses CaptureUses(int Col, int Row);
  void GiveBack(const TOldUses& Old);
  std::u16string CapText(const std::u16string& Text) const;

  int SheetIndex_;
  std::unique_ptr<ICellStoreStrings> OwnedSST_;
  std::unique_ptr<ICellStoreFormats> OwnedFormats_;
  ICellStoreStrings* SST_;
  ICellStoreFormats* Formats_;
  std::uint8_t RowTemplate_[MMU_ROW_HEADER_SIZE];
  std::vector<TMMUBlock, core::ArrayAllocator<TMMUBlock>> Blocks_;
  TMMUChunks Chunks_;
  std::unique_ptr<TXLSMMUBlockManager> BlockManager_;
  TXLSCellArea Dimension_;
  std::unique_ptr<TXLSFormulaHelper> Formula_;
  int IterCol_ = -1;
  int IterRow_ = -1;
  int IterLastRow_ = -1;
  std::uint8_t* IterHeader_ = nullptr;
  TXLSMMUVectorIterator IterVector_;  // over the cursor's row, as the layout was at IterChanges_
  std::uint64_t IterChanges_ = 0;
  TMMUCellRef IterCell_;
  // Cells of the cursor's run that follow its cell, the cell's type code in a mixed run (null in a
  // typed run) and the payload size of a typed run: the steps that need no seek.
  int IterLeft_ = 0;
  const std::uint8_t* IterTypes_ = nullptr;
  int IterRunStep_ = 0;
  // The kept column numbers; a dropped one (Col -1, LastUse 0: the first to make room) keeps its
  // buffers for the next column.
  struct TKeptColumn {
    int Col = -1;
    std::uint64_t LastUse = 0;
    TColumnNumbers Numbers;
    std::size_t Bytes() const { return Numbers.Kind.capacity() + Numbers.Value.capacity() * sizeof(double); }
  };
  std::vector<std::unique_ptr<TKeptColumn>> KeptColumns_;
  std::uint64_t KeptUses_ = 0;
  std::uint64_t KeptWalks_ = 0;
};

// The cells a reader meets row by row in column order (numbers, shared strings, Booleans, errors,
// blanks, formulas): the cells of a row are encoded aside and its vector placed whole when the row
// is done, instead of changing the store cell by cell. The store then holds the bytes and uses
// that writing the cells one by one would give. Nothing else may write to the store between a
// kept cell and Flush. The uses of cell formats are counted at Flush, for all rows placed since:
// a format's uses at once, not one by one.
class TXLSCellAppender {
public:
  // Appends to Cells, which must outlive the appender.
  explicit TXLSCellAppender(TXLSCellMMU& Cells) : Cells_(Cells) {}
  TXLSCellAppender(const TXLSCellAppender&) = delete;
  TXLSCellAppender& operator=(const TXLSCellAppender&) = delete;

  // Each keeps the cell and returns true; a cell of another row first places the kept one. False
  // when the cell cannot be kept (not behind the kept row's last cell, outside the grid, or its
  // row already in the store): Flush, then write it as usual.
  bool Float(int Col, int Row, int Style, double Value);
  bool StringIndex(int Col, int Row, int Style, int SSTIndex);
  bool Boolean(int Col, int Row, int Style, bool Value);
  bool Error(int Col, int Row, int Style, std::uint8_t Value);
  bool Blank(int Col, int Row, int Style);
  // The formula staged in the store's FormulaHelper, at its Col and Row.
  bool Formula();
  // A normal formula of BIFF8 tokens (PtgsLen bytes, no extra data) with the cached number Value:
  // the cell that staging it (SetPtgs97, SetResultFloat) and Formula() keep, without the staging.
  bool FormulaFloat97(int Col, int Row, int Style, const std::uint8_t* Ptgs, int PtgsLen, double Value);
  // Places the kept row in the store and counts the uses of formats of the rows placed; nothing
  // happens when no cell is kept.
  void Flush();

  // Each keeps the cell, or when it cannot be kept flushes and writes it through the store: for a
  // reader whose cells mostly come in order and sometimes do not.
  void WriteFloat(int Col, int Row, int Style, double Value) {
    if (Float(Col, Row, Style, Value)) [[likely]]
      return;
    Flush();
    Cells_.WriteFloat(Col, Row, Style, Value);
  }
  void WriteStringIndex(int Col, int Row, int Style, int SSTIndex) {
    if (StringIndex(Col, Row, Style, SSTIndex)) [[likely]]
      return;
    Flush();
    Cells_.WriteStringIndex(Col, Row, Style, SSTIndex);
  }
  void WriteBoolean(int Col, int Row, int Style, bool Value) {
    if (Boolean(Col, Row, Style, Value)) return;
    Flush();
    Cells_.WriteBoolean(Col, Row, Style, Value);
  }
  void WriteError(int Col, int Row, int Style, std::uint8_t Value) {
    if (Error(Col, Row, Style, Value)) return;
    Flush();
    Cells_.WriteError(Col, Row, Style, Value);
  }
  void WriteBlank(int Col, int Row, int Style) {
    if (Blank(Col, Row, Style)) return;
    Flush();
    Cells_.WriteBlank(Col, Row, 0, Style);
  }
  // The formula staged in the store's FormulaHelper.
  void WriteFormula() {
    if (Formula()) return;
    Flush();
    Cells_.WriteFormula();
  }

private:
  // Places the kept row in the store (the uses of its formats wait for Flush).
  void Place();
  // The payload of a cell of Type at (Col, Row), led by Style unless it is 0 (a blank always has
  // one); null when the cell cannot be kept.
  std::uint8_t* Take(int Col, int Row, int Style, std::uint8_t Type, bool Styled);
  // Whether a cell at (Col, Row) can be kept; a cell of another row first places the kept one.
  bool Admit(int Col, int Row);
  void CountStyle(int Style) {
    // Cells in one format come in runs: counted as a run, pooled when the format changes.
    if (Style == RunStyle_) [[likely]] {
      ++RunCount_;
      return;
    }
    PoolRun();
    RunStyle_ = Style;
    RunCount_ = 1;
  }
  void PoolRun();
  TXLSCellMMU& Cells_;
  TXLSMMURowEncoder Encoder_;
  int Row_ = -1;
  // Uses of formats not yet counted: by format index, the formats that have any, and the rows
  // placed (each a use of the default format).
  std::vector<int> StyleUses_;
  std::vector<int> UsedStyles_;
  int Rows_ = 0;
  // The run of cells in one format not yet pooled.
  int RunStyle_ = 0;
  int RunCount_ = 0;
  std::vector<int> Strings_;
};

// Reads the cells of one row after another, walking each row vector's runs once while the columns
// asked for advance (a column before the last one asked starts the row again). Valid while the
// store does not change.
class TMMURowReader {
public:
  // Starts on row Row of Cells (a row that holds nothing finds no cell).
  void SetRow(const TXLSCellMMU& Cells, int Row) {
    std::uint8_t* vector = Cells.RowVector(Row);
    Has_ = vector != nullptr;
    if (Has_) It_.Reset(vector);
  }
  // True with the cell at Col in Ref.
  bool Find(int Col, TMMUCellRef& Ref) {
    if (!Has_ || !It_.Seek(Col)) return false;
    Ref.TypeCode = It_.CellType();
    Ref.Data = It_.Cell();
    return true;
  }

private:
  TXLSMMUVectorIterator It_;
  bool Has_ = false;
};

template <class F>
void TXLSCellMMU::ForEachRun(int Col1, int Row1, int Col2, int Row2, bool SkipHiddenRows, F&& Visit) const {
  if (Col1 < 0) Col1 = 0;
  if (Row1 < 0) Row1 = 0;
  if (Col2 < Col1 || Row2 < Row1) return;
  const int lastBlock = std::min(Row2 / MMU_ROWS_PER_BLOCK, static_cast<int>(Blocks_.size()) - 1);
  TMMUCellRef ref;
  for (int b = Row1 / MMU_ROWS_PER_BLOCK; b <= lastBlock; ++b) {
    const TMMUBlock& block = Blocks_[static_cast<std::size_t>(b)];
    if (block.Empty()) continue;
    const int base = b * MMU_ROWS_PER_BLOCK;
    const int first = std::max(Row1 - base, 0), last = std::min(Row2 - base, MMU_ROWS_PER_BLOCK - 1);
    for (int r = first; r <= last; ++r) {
      const std::int32_t off = block.RowOffsets[r];
      if (off < 0) continue;
      std::uint8_t* vector = block.Buffer + off;
      if (SkipHiddenRows && (vector[MMU_ROW_HEADER_OFFSET] & TMMURowHeader::rhfHidden)) continue;
      // Run by run (see cell_store_blocks.h): a skip byte passes its columns, a typed run hands on
      // its payloads between Col1 and Col2 at once, a mixed run each of them.
      const int colCount = vector[0] | (vector[1] << 8);
      const int stop = std::min(colCount - 1, Col2);
      int pos = MMU_VECTOR_HEADER;
      for (int col = 0; col <= stop;) {
        const std::uint8_t head = vector[pos];
        if (head & 0x80) {
          col += head & 0x7F;
          ++pos;
          continue;
        }
        const std::uint8_t type = vector[pos + 1];
        if (type == MMU_MIXED) {
          // Each cell's code stands in front of the payloads, which follow one another.
          const std::uint8_t* types = vector + pos + 2;
          int at = pos + 2 + head;
          for (int k = 0; k < head; ++k) {
            const int c = col + k;
            if (c >= Col1 && c <= stop) {
              ref.TypeCode = types[k];
              ref.Data = vector + at;
              if (!Visit(c, base + r, static_cast<const TMMUCellRef&>(ref), 1, 0)) return;
            }
            at += TXLSMMUVectorManager::CellSize(types[k]);
          }
          pos = at;
          col += head;
          continue;
        }
        ref.TypeCode = type;
        if (type & MMU_VAR_FLAG) {
          if (col >= Col1) {
            ref.Data = vector + pos + 2;
            if (!Visit(col, base + r, static_cast<const TMMUCellRef&>(ref), 1, 0)) return;
          }
          pos += (vector[pos + 2] | (vector[pos + 3] << 8)) + 4;
          col += head;
          continue;
        }
        const int size = TXLSMMUVectorManager::CellSize(type);
        const int from = std::max(col, Col1), to = std::min(col + head - 1, stop);
        if (from <= to) {
          ref.Data = vector + pos + 2 + (from - col) * size;
          if (!Visit(from, base + r, static_cast<const TMMUCellRef&>(ref), to - from + 1, size)) return;
        }
        pos += head * size + 2;
        col += head;
      }
    }
  }
}

template <class F>
void TXLSCellMMU::ForEachCell(int Col1, int Row1, int Col2, int Row2, bool SkipHiddenRows, F&& Visit) const {
  ForEachRun(Col1, Row1, Col2, Row2, SkipHiddenRows,
             [&](int Col, int Row, const TMMUCellRef& First, int Count, int Step) {
               TMMUCellRef ref = First;
               for (int k = 0; k < Count; ++k, ref.Data += Step)
                 if (!Visit(Col + k, Row, static_cast<const TMMUCellRef&>(ref))) return false;
               return true;
             });
}

}  // namespace workbook
