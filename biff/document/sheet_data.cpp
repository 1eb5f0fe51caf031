/*
 * Keeps the sheets of a workbook and the state of each one. Zoom, options and default column width
 * have no fields of their own: their accessors read and write the sheet's default records, so
 * these must exist before a setter is used. Drawing, charts and rules are created on first
 * request. The list owns the sheets and numbers them, while each sheet refers back to the list for
 * its index, for name clashes and for what a new drawing needs.
 */
#include "biff/document/sheet_data.h"

#include <iterator>

#include "biff/biff_error.h"
#include "biff/chart/chart_model.h"
#include "biff/drawing/escher_drawing.h"
#include "biff/document/sheet_rules.h"
#include "biff/drawing/shape_objects.h"
#include "biff/stream/record_ids.h"
#include "core/byte_io.h"
#include "core/unicode.h"
#include "workbook/biff_codecs.h"
#include "workbook/worksheet_data.h"

namespace biff {

namespace {

// The model's flag of each TSheetProtection bit, in bit order.
constexpr bool workbook::TXc12SheetProtection::*kProtectionFlags[] = {
    &workbook::TXc12SheetProtection::objects,
    &workbook::TXc12SheetProtection::scenarios,
    &workbook::TXc12SheetProtection::formatCells,
    &workbook::TXc12SheetProtection::formatColumns,
    &workbook::TXc12SheetProtection::formatRows,
    &workbook::TXc12SheetProtection::insertColumns,
    &workbook::TXc12SheetProtection::insertRows,
    &workbook::TXc12SheetProtection::insertHyperlinks,
    &workbook::TXc12SheetProtection::deleteColumns,
    &workbook::TXc12SheetProtection::deleteRows,
    &workbook::TXc12SheetProtection::selectLockedCells,
    &workbook::TXc12SheetProtection::sort,
    &workbook::TXc12SheetProtection::autoFilter,
    &workbook::TXc12SheetProtection::pivotTables,
    &workbook::TXc12SheetProtection::selectUnlockedCells};
// Bit i belongs to entry i of the table, so the order of entries is part of the format; the
// assertion catches a changed length, not a changed order.
static_assert(std::size(kProtectionFlags) == 15 && (1u << 15) - 1 == ALL_SHEET_PROTECTIONS);

constexpr std::uint16_t kReportedSheetOptions = 0x001F;
// These bits are set by each SetOptions call. They do not overlap the reported ones:
// SetOptions(0x06) stores 0x04A6, and Options returns 0x06.
constexpr std::uint16_t kWindow2OptionsBase = 0x04A0;
constexpr std::uint16_t kWorkspaceOptionBits = 0x05E1;

// Ids count from 0 and names from 1, so id 0 gives "Sheet1". Copying char by char is enough for
// plain ASCII.
std::u16string DefaultName(int Id) {
  const std::string S = "Sheet" + std::to_string(Id + 1);
  return std::u16string(S.begin(), S.end());
}

}  // namespace

// The sense is inverted: a flag that is true in the model gives a clear bit. With only objects and
// scenarios true the result is 0x7FFC; with no flag true it is 0x7FFF.
std::uint16_t SheetProtectionAllows(const workbook::TXc12SheetProtection& Protection) {
  std::uint16_t bits = 0;
  for (std::size_t i = 0; i < std::size(kProtectionFlags); ++i)
    if (!(Protection.*kProtectionFlags[i])) bits |= static_cast<std::uint16_t>(1u << i);
  return bits;
}

// The inverse of SheetProtectionAllows: all 15 flags are overwritten, and bit 15 of Allows is
// ignored.
void SetSheetProtectionAllows(workbook::TXc12SheetProtection& Protection, std::uint16_t Allows) {
  for (std::size_t i = 0; i < std::size(kProtectionFlags); ++i)
    Protection.*kProtectionFlags[i] = (Allows & (1u << i)) == 0;
}

// ---- TPane, TSelectedAreas

void TPane::Clear() {
  PaneType = TPaneType::ptNone;
  SplitColX = SplitRowY = LeftCol = TopRow = 0;
  ActivePane = 3;
  Selections.Clear();
}

// A new selection starts with one area, the cell at column 0, row 0.
TSelectedAreas::TSelectedAreas() { AddArea(0, 0, 0, 0); }

TCellArea97* TSelectedAreas::AddCell(int Col, int Row) {
  ActiveCol = Col;
  ActiveRow = Row;
  return AddArea(Col, Row, Col, Row);
}

// The arguments are the target position, not a distance: Move(2, 5) leaves a single selected cell
// at column 2, row 5, whatever was selected before.
void TSelectedAreas::Move(int DCol, int DRow) {
  // An area is added first because resize on an empty list would yield an element with no area
  // behind it, which is dereferenced below.
  if (Items_.empty()) Add();
  Items_.resize(1);
  TCellArea97& A = *Items_[0];
  A.Col1 = A.Col2 = DCol;
  A.Row1 = A.Row2 = DRow;
  ActiveCol = DCol;
  ActiveRow = DRow;
}

// ---- TSheet

TSheet::TSheet(TSheets& Owner, int Id, std::uint8_t SheetKind) : Kind(SheetKind), Owner_(Owner), Id_(Id) {
  Name_ = DefaultName(Id);
}

TSheet::~TSheet() {
  // The charts were built with a pointer to the drawing, so they must go before it.
  Charts_.reset();
  Drawing_.reset();
}

TEscherDrawing& TSheet::Drawing() {
  if (!Drawing_) {
    // The drawing is stored before the callback runs, so a callback that asks this sheet for its
    // drawing gets the same one instead of starting another.
    Drawing_ = std::make_unique<TEscherDrawing>(Owner_.DrawingGroup);
    if (Owner_.OnNewDrawing) Owner_.OnNewDrawing(*Drawing_);
  }
  return *Drawing_;
}

TDrwCharts& TSheet::Charts() {
  // Asking for the charts also creates the drawing they sit on.
  if (!Charts_) Charts_ = std::make_unique<TDrwCharts>(&Drawing(), Owner_.Formulas);
  return *Charts_;
}

TDrwChart& TSheet::AddChart() { return Charts().AddChart(Index()); }

TSheetRules& TSheet::Rules() {
  if (!Rules_) Rules_ = std::make_unique<TSheetRules>();
  return *Rules_;
}

// Tests the pointer rather than calling Drawing(), so that asking does not create a drawing.
bool TSheet::HasShapes() const { return Drawing_ && Drawing_->GetShapeCount() > 0; }

int TSheet::Index() const { return Owner_.IndexOf(this); }

// Names are compared in upper case, so "data" clashes with "Data" on another sheet. On a clash the
// exception leaves the old name in place.
void TSheet::SetName(const std::u16string& Value) {
  const std::u16string Upper = workbook::UpperCaseW(Value);
  if (workbook::UpperCaseW(Name_) == Upper) return;
  for (int i = 0; i < Owner_.Count(); ++i) {
    const TSheet* S = Owner_.Items(i);
    if (S != this && workbook::UpperCaseW(S->Name()) == Upper)
      throw Exception("Sheet name \"" + core::utf16_to_utf8(Value) + "\" allready exists");
  }
  Name_ = Value;
}

// Offset counts bytes into the WINDOW2 body. A missing record, or one too short for the word,
// reads as 0: the zoom at offset 12 needs at least 14 bytes.
std::uint16_t TSheet::Window2Word(int Offset) const {
  const TBIFFRecord* R = Records_.WINDOW2();
  return R && R->Body.size() >= static_cast<std::size_t>(Offset) + 2 ? core::load_le16(R->Body.data() + Offset) : 0;
}

void TSheet::SetWindow2Word(int Offset, std::uint16_t Value) {
  TBIFFRecord* R = Records_.WINDOW2();
  if (!R) throw Exception("Excpected default record 023E not found.");
  // A short body grows with zero bytes up to the word: writing at offset 12 into 10 bytes makes it
  // 14, with bytes 10 and 11 zero.
  if (R->Body.size() < static_cast<std::size_t>(Offset) + 2) R->Body.resize(static_cast<std::size_t>(Offset) + 2, 0);
  core::store_le16(R->Body.data() + Offset, Value);
}

std::uint16_t TSheet::DefaultColWidth() const { return Records_.GetDEFCOLWIDTH(); }
void TSheet::SetDefaultColWidth(std::uint16_t Value) { Records_.SetDEFCOLWIDTH(Value); }
std::uint16_t TSheet::Zoom() const { return Window2Word(12); }
void TSheet::SetZoom(std::uint16_t Value) { SetWindow2Word(12, Value); }
std::uint16_t TSheet::ZoomPreview() const { return Window2Word(10); }
void TSheet::SetZoomPreview(std::uint16_t Value) { SetWindow2Word(10, Value); }
std::uint16_t TSheet::Options() const { return Window2Word(0) & kReportedSheetOptions; }
void TSheet::SetOptions(std::uint16_t Value) {
  SetWindow2Word(0, static_cast<std::uint16_t>(kWindow2OptionsBase | (Value & kReportedSheetOptions)));
}
std::uint16_t TSheet::WorkspaceOptions() const { return Records_.GetWSBOOL() & kWorkspaceOptionBits; }
void TSheet::SetWorkspaceOptions(std::uint16_t Value) {
  Records_.SetWSBOOL(static_cast<std::uint16_t>(Value & kWorkspaceOptionBits));
}

// Name, id, kind, drawing and charts stay. The rules object is destroyed, so references obtained
// from Rules() end here.
void TSheet::Reset() {
  Records_.SetDefaults();
  Trailing_.Clear();
  StorageFilled = false;
  MergedCells_.Clear();
  Pane_.Clear();
  Selection_.Clear();
  FirstRow = LastRow = FirstCol = LastCol = 0;
  Rules_.reset();
}

// Copies view settings, flags and merged cells, but not name, pane, selection, rules or drawing.
// The values pass through the setters, so this sheet needs its own WINDOW2 record.
void TSheet::Assign(const TSheet* Source) {
  if (!Source) throw Exception("Object is not TSheet");
  SetDefaultColWidth(Source->DefaultColWidth());
  SetOptions(Source->Options());
  SetWorkspaceOptions(Source->WorkspaceOptions());
  SetZoom(Source->Zoom());
  SetZoomPreview(Source->ZoomPreview());
  RecalcFormulas = Source->RecalcFormulas;
  Hidden = Source->Hidden;
  MergedCells_.Assign(Source->MergedCells_);
}

void TSheet::UpdateUsedRange(int Version) {
  if (Version > 6) return;
  const TBIFFRecord* R = Records_.DIMENSIONS();
  if (!R) return;
  const std::uint8_t* P = R->Body.data();
  int Row1, RowEnd, Col1, ColEnd;
  // The body length, not the version, decides between the two layouts.
  if (R->Body.size() >= 14) {  // 32-bit rows
    // Clearing the top bit keeps the value from turning negative as an int.
    Row1 = static_cast<int>(core::load_le32(P) & 0x7FFFFFFF);
    RowEnd = static_cast<int>(core::load_le32(P + 4) & 0x7FFFFFFF);
    Col1 = core::load_le16(P + 8);
    ColEnd = core::load_le16(P + 10);
  } else if (R->Body.size() >= 8) {  // 16-bit rows of the older versions
    Row1 = core::load_le16(P);
    RowEnd = core::load_le16(P + 2);
    Col1 = core::load_le16(P + 4);
    ColEnd = core::load_le16(P + 6);
  } else {
    return;
  }
  FirstCol = Col1;
  FirstRow = Row1;
  // The record's end values are one past the last used column and row: ends of 3 and 10 give last
  // column 2 and last row 9. An end of 0 stays 0 instead of becoming -1.
  LastCol = ColEnd > 0 ? ColEnd - 1 : 0;
  LastRow = RowEnd > 0 ? RowEnd - 1 : 0;
}

// ---- TSheets

TSheet* TSheets::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw Exception("List index out of bounds");
  return Items_[static_cast<std::size_t>(Index)].get();
}

// Ids go on counting after a deletion or Clear, so a new sheet does not take over the id of a
// removed one.
TSheet* TSheets::Add(std::uint8_t Kind) {
  Items_.push_back(std::make_unique<TSheet>(*this, NextId_++, Kind));
  return Items_.back().get();
}

void TSheets::Delete(int Index, bool AddWhenEmpty) {
  // Called for its bounds check alone, before anything is erased.
  Items(Index);
  Items_.erase(Items_.begin() + Index);
  // When the last sheet is replaced by a fresh one, the deletion callback is not called; otherwise
  // it gets the index the sheet had.
  if (AddWhenEmpty && Items_.empty()) Add(0);
  else if (OnSheetDeleted) OnSheetDeleted(Index);
}

// To is the final position, since the insertion happens after the removal: moving 0 to 2 in A, B,
// C gives B, C, A. Both indexes are checked before the list is touched.
void TSheets::Move(int From, int To) {
  Items(From);
  Items(To);
  std::unique_ptr<TSheet> s = std::move(Items_[static_cast<std::size_t>(From)]);
  Items_.erase(Items_.begin() + From);
  Items_.insert(Items_.begin() + To, std::move(s));
}

// The deletion callback is not called here, and the list is left empty; ClearAndAdd is the variant
// that leaves one sheet.
void TSheets::Clear() {
  for (auto& S : Items_) S->Reset();
  Items_.clear();
}

TSheet* TSheets::ClearAndAdd() {
  Clear();
  return Add(0);
}

TSheet* TSheets::FindByName(const std::u16string& Name) const {
  const std::u16string Upper = workbook::UpperCaseW(Name);
  for (const auto& S : Items_)
    if (workbook::UpperCaseW(S->Name()) == Upper) return S.get();
  return nullptr;
}

int TSheets::IndexOf(const TSheet* Sheet) const {
  for (std::size_t i = 0; i < Items_.size(); ++i)
    if (Items_[i].get() == Sheet) return static_cast<int>(i);
  return -1;
}

}  // namespace biff
