/*
 * Turns property changes into cell formats and stores them on cells. A TXLSFormattedObj setter
 * hands its change to Edit, which runs it through the style sheet's editor and ends in Apply; for
 * TXLSCell, Apply writes the format's index at the position SetPos found. TXLSRange resolves A1
 * text to a box, picks the part a setter concerns and moves the one worksheet cursor over it. The
 * TXLSCmdFormat classes stand apart from this path: they collect values on scratch objects and
 * keep flags for what changed, starting from the style sheet's defaults.
 */
#include "workbook/formatting.h"

#include <algorithm>
#include <unordered_map>

#include "workbook/cell_format_editor.h"
#include "workbook/exceptions.h"

namespace workbook {

// ---------------------------------------------------------------------------------------------
// TXLSFormattedObj

void TXLSFormattedObj::Edit(const std::function<void(TXc12XFEditor&)>& Change) {
  // XF_ is null after a failed SetPos, so a setter called on such a cursor throws here, before the
  // editor is touched.
  if (!XF_) throw Exception("No cell format to change: the object is not positioned on a cell");
  TXc12XFEditor& editor = *StyleSheet_->XFEditor;
  editor.BeginEdit(XF_);
  Change(editor);
  // EndEdit can return another format object than the one given to BeginEdit, so XF_ must be
  // replaced before Apply writes its index.
  XF_ = editor.EndEdit();
  Apply();
}

void TXLSFormattedObj::SetBorderLeftColor(std::int32_t V) {
  Edit([&](TXc12XFEditor& E) { E.SetBorderLeftColor(V); });
}
void TXLSFormattedObj::SetBorderLeftStyle(TXc12CellBorderStyle V) {
  Edit([&](TXc12XFEditor& E) { E.SetBorderLeftStyle(V); });
}
void TXLSFormattedObj::SetBorderTopColor(std::int32_t V) {
  Edit([&](TXc12XFEditor& E) { E.SetBorderTopColor(V); });
}
void TXLSFormattedObj::SetBorderTopStyle(TXc12CellBorderStyle V) {
  Edit([&](TXc12XFEditor& E) { E.SetBorderTopStyle(V); });
}
void TXLSFormattedObj::SetBorderRightColor(std::int32_t V) {
  Edit([&](TXc12XFEditor& E) { E.SetBorderRightColor(V); });
}
void TXLSFormattedObj::SetBorderRightStyle(TXc12CellBorderStyle V) {
  Edit([&](TXc12XFEditor& E) { E.SetBorderRightStyle(V); });
}
void TXLSFormattedObj::SetBorderBottomColor(std::int32_t V) {
  Edit([&](TXc12XFEditor& E) { E.SetBorderBottomColor(V); });
}
void TXLSFormattedObj::SetBorderBottomStyle(TXc12CellBorderStyle V) {
  Edit([&](TXc12XFEditor& E) { E.SetBorderBottomStyle(V); });
}
void TXLSFormattedObj::SetFillColor(std::int32_t V) {
  Edit([&](TXc12XFEditor& E) { E.SetFillColor(V); });
}
void TXLSFormattedObj::SetFontName(const std::u16string& V) {
  Edit([&](TXc12XFEditor& E) { E.SetFontName(V); });
}
void TXLSFormattedObj::SetFontSize(double V) {
  Edit([&](TXc12XFEditor& E) { E.SetFontSize(V); });
}
void TXLSFormattedObj::SetFontStyle(TXc12FontStyles V) {
  Edit([&](TXc12XFEditor& E) { E.SetFontStyle(V); });
}
void TXLSFormattedObj::SetHorizAlignment(std::uint8_t V) {
  Edit([&](TXc12XFEditor& E) { E.SetHorizAlignment(V); });
}
void TXLSFormattedObj::SetVertAlignment(std::uint8_t V) {
  Edit([&](TXc12XFEditor& E) { E.SetVertAlignment(V); });
}

// ---------------------------------------------------------------------------------------------
// TXLSCell

TXLSCell* TXLSCell::SetPos(int Col, int Row) {
  Col_ = Col;
  Row_ = Row;
  if (!Cells_->FindCell(Col, Row, Ref_)) {
    // Clearing the format keeps the cursor from acting on a cell it has left: while XF_ is null,
    // Edit throws and Apply returns early.
    XF_ = nullptr;
    return nullptr;
  }
  // The style number stored with the cell is an index into the style sheet's XFs, the same number
  // that Apply writes back.
  XF_ = StyleSheet_->XFs->GetItem(TXLSCellMMU::GetStyle(Ref_));
  return this;
}

void TXLSCell::Apply() {
  if (!Ref_.Data || !XF_) return;
  Cells_->SetStyle(Col_, Row_, Ref_, XF_->Index);
  // The cell may have been written again: the locator follows it.
  Cells_->FindCell(Col_, Row_, Ref_);
}

// ---------------------------------------------------------------------------------------------
// TXLSRange

TXLSRange* TXLSRange::GetItem(const std::u16string& Ref) {
  int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  // The corners are put in order before the check, so B3:A1 is tested as columns 0 to 1 and rows 0
  // to 2. ValidArea is not called when the text could not be parsed.
  Valid_ = AreaStrToColRow(Ref, c1, r1, c2, r2) &&
           ValidArea(std::min(c1, c2), std::min(r1, r2), std::max(c1, c2), std::max(r1, r2));
  if (!Valid_) {
    // These bounds look like cell A1, but Target tests Valid_ first, so that cell is not
    // formatted.
    SetBounds(0, 0, 0, 0);
    Shape_ = 0;
    return this;
  }
  // Corners given the other way round still name the same cells.
  SetBounds(std::min(c1, c2), std::min(r1, r2), std::max(c1, c2), std::max(r1, r2));
  const bool oneCol = FCol1 == FCol2, oneRow = FRow1 == FRow2;
  // B2 gives 0, B2:B9 gives 1, B2:D2 gives 2 and B2:D9 gives 3. A text that failed also leaves 0,
  // so Valid is what tells it from a single cell.
  Shape_ = oneCol && oneRow ? 0 : oneCol ? 1 : oneRow ? 2 : 3;
  return this;
}

bool TXLSRange::Target(TXLSCellArea& Area) {
  if (!Valid_) return false;
  // Clipping changes only this copy. The range keeps its full bounds, so each call clips against
  // the used area of that moment.
  Area = CellAreaFromBox(FCol1, FRow1, FCol2, FRow2);
  const bool wholeCols = FRow1 == 0 && FRow2 == XLS_MAXROW;
  const bool wholeRows = FCol1 == 0 && FCol2 == XLS_MAXCOL;
  if (wholeCols || wholeRows) {
    TXLSCellMMU& cells = *Cell_->GetCells();
    cells.CalcDimension();
    const TXLSCellArea used = cells.Dimension();
    if (!CellAreaAssigned(used)) return false;
    // Only the open direction is clipped. With used rows 2 to 40, C:C shrinks to those rows but
    // stays column C, even where C lies outside the used columns; it then receives blank cells
    // over the used rows.
    if (wholeCols) {
      Area.Row1 = std::max(Area.Row1, used.Row1);
      Area.Row2 = std::min(Area.Row2, used.Row2);
    }
    if (wholeRows) {
      Area.Col1 = std::max(Area.Col1, used.Col1);
      Area.Col2 = std::min(Area.Col2, used.Col2);
    }
    if (Area.Row1 > Area.Row2 || Area.Col1 > Area.Col2) return false;
  }
  // The factors are widened to 64 bits before the arithmetic, so a huge area cannot overflow int.
  // The limit applies after clipping: 2048 by 2048 cells is exactly 4,194,304 and passes, while
  // one more column throws.
  const std::int64_t cellCount =
      (static_cast<std::int64_t>(Area.Col2) - Area.Col1 + 1) * (static_cast<std::int64_t>(Area.Row2) - Area.Row1 + 1);
  if (cellCount > MaxFormattedCells) throw Exception("Range is too large to format cell by cell");
  return true;
}

void TXLSRange::CreateMissingCells() {
  TXLSCellArea a;
  // An invalid range writes nothing, and neither does a whole column or row on a sheet without
  // used cells.
  if (!Target(a)) return;
  TXLSCellMMU& cells = *Cell_->GetCells();
  for (int r = a.Row1; r <= a.Row2; ++r)
    for (int c = a.Col1; c <= a.Col2; ++c)
      if (cells.CellIsEmpty(c, r)) cells.WriteBlank(c, r, 0, 0);
}

void TXLSRange::ForCells(int Col1, int Row1, int Col2, int Row2, const std::function<void(TXLSFormattedObj&)>& Set) {
  // One change gives equal formats equal results: each format of the area goes through the
  // editor once, and every further cell of that format takes the remembered result. A column of
  // tens of thousands of cells then costs a few edits instead of one edit a cell.
  std::unordered_map<const TXc12XF*, TXc12XF*> results;
  for (int r = Row1; r <= Row2; ++r)
    for (int c = Col1; c <= Col2; ++c) {
      // The cells are reached through the worksheet's shared cursor, so a position set on it
      // earlier is lost after a range edit.
      TXLSCell* cell = Cell_->SetPos(c, r);
      if (!cell) continue;
      // The format is noted before Set runs, because Set replaces the cursor's current format.
      const TXc12XF* source = cell->GetXF();
      // If six cells carry one format and four another, Set runs twice and eight cells take this
      // branch, as long as no result drops a remembered key.
      if (auto it = results.find(source); it != results.end()) {
        // Unused formats are purged at the pace of one edit a cell, as without the shortcut.
        cell->GetStyleSheet()->XFEditor->PurgeUnused();
        cell->SetXF(it->second);
        cell->Apply();
        continue;
      }
      Set(*cell);
      TXc12XF* result = cell->GetXF();
      // The result may sit in the slot of a format the editor purged: a key that stood for the
      // freed format no longer does.
      if (result != source) results.erase(result);
      // From here source serves only as an address, since the edit may have freed that format. A
      // change that made no difference maps the format to itself, so later cells of it skip the
      // editor too.
      results[source] = result;
    }
}

void TXLSRange::ForPart(TPart Part, const std::function<void(TXLSFormattedObj&)>& Set) {
  TXLSCellArea a;
  if (!Target(a)) return;
  // Cells are made while the box still covers the whole range. Setting the left edge of B2:D4
  // therefore fills gaps in all nine cells, although only B2:B4 is formatted afterwards.
  CreateMissingCells();
  switch (Part) {
    case TPart::Left: a.Col2 = a.Col1; break;
    case TPart::Right: a.Col1 = a.Col2; break;
    case TPart::Top: a.Row2 = a.Row1; break;
    case TPart::Bottom: a.Row1 = a.Row2; break;
    case TPart::All: break;
    // Inside lines are the bottom borders of every row but the last and the right borders of
    // every column but the last.
    case TPart::InsideHoriz: --a.Row2; break;
    // For B2:D4, columns 1 to 3 become 1 to 2, so B and C get right borders. A range one column
    // wide ends with Col2 below Col1, and ForCells then visits nothing; a single row does the same
    // for horizontal lines.
    case TPart::InsideVert: --a.Col2; break;
  }
  ForCells(a.Col1, a.Row1, a.Col2, a.Row2, Set);
}

// An edge setter writes only to cells inside the range: the right border of the column just left
// of it stays as it was.
void TXLSRange::SetBorderLeftColor(std::int32_t V) {
  ForPart(TPart::Left, [&](TXLSFormattedObj& C) { C.SetBorderLeftColor(V); });
}
void TXLSRange::SetBorderLeftStyle(TXc12CellBorderStyle V) {
  ForPart(TPart::Left, [&](TXLSFormattedObj& C) { C.SetBorderLeftStyle(V); });
}
void TXLSRange::SetBorderRightColor(std::int32_t V) {
  ForPart(TPart::Right, [&](TXLSFormattedObj& C) { C.SetBorderRightColor(V); });
}
void TXLSRange::SetBorderRightStyle(TXc12CellBorderStyle V) {
  ForPart(TPart::Right, [&](TXLSFormattedObj& C) { C.SetBorderRightStyle(V); });
}
void TXLSRange::SetBorderTopColor(std::int32_t V) {
  ForPart(TPart::Top, [&](TXLSFormattedObj& C) { C.SetBorderTopColor(V); });
}
void TXLSRange::SetBorderTopStyle(TXc12CellBorderStyle V) {
  ForPart(TPart::Top, [&](TXLSFormattedObj& C) { C.SetBorderTopStyle(V); });
}
void TXLSRange::SetBorderBottomColor(std::int32_t V) {
  ForPart(TPart::Bottom, [&](TXLSFormattedObj& C) { C.SetBorderBottomColor(V); });
}
void TXLSRange::SetBorderBottomStyle(TXc12CellBorderStyle V) {
  ForPart(TPart::Bottom, [&](TXLSFormattedObj& C) { C.SetBorderBottomStyle(V); });
}

// The line between two rows is stored once, as the bottom border of the upper cell; the top border
// of the lower cell is not changed.
void TXLSRange::SetBorderInsideHorizColor(std::int32_t V) {
  ForPart(TPart::InsideHoriz, [&](TXLSFormattedObj& C) { C.SetBorderBottomColor(V); });
}
void TXLSRange::SetBorderInsideHorizStyle(TXc12CellBorderStyle V) {
  ForPart(TPart::InsideHoriz, [&](TXLSFormattedObj& C) { C.SetBorderBottomStyle(V); });
}
// Likewise stored once, as the right border of the cell on the left of each inside edge.
void TXLSRange::SetBorderInsideVertColor(std::int32_t V) {
  ForPart(TPart::InsideVert, [&](TXLSFormattedObj& C) { C.SetBorderRightColor(V); });
}
void TXLSRange::SetBorderInsideVertStyle(TXc12CellBorderStyle V) {
  ForPart(TPart::InsideVert, [&](TXLSFormattedObj& C) { C.SetBorderRightStyle(V); });
}
// Each pass starts from the formats the previous one left, so a corner cell collects both of its
// sides and a range of one cell collects all four.
void TXLSRange::SetBorderOutlineColor(std::int32_t V) {
  SetBorderLeftColor(V);
  SetBorderTopColor(V);
  SetBorderRightColor(V);
  SetBorderBottomColor(V);
}
void TXLSRange::SetBorderOutlineStyle(TXc12CellBorderStyle V) {
  SetBorderLeftStyle(V);
  SetBorderTopStyle(V);
  SetBorderRightStyle(V);
  SetBorderBottomStyle(V);
}
void TXLSRange::SetFillColor(std::int32_t V) {
  ForPart(TPart::All, [&](TXLSFormattedObj& C) { C.SetFillColor(V); });
}
void TXLSRange::SetFontName(const std::u16string& V) {
  ForPart(TPart::All, [&](TXLSFormattedObj& C) { C.SetFontName(V); });
}
// Sizes are whole numbers here, so an argument of 10.5 arrives as 10. The cell's own setter takes
// a double.
void TXLSRange::SetFontSize(int V) {
  ForPart(TPart::All, [&](TXLSFormattedObj& C) { C.SetFontSize(static_cast<double>(V)); });
}
void TXLSRange::SetFontStyle(TXc12FontStyles V) {
  ForPart(TPart::All, [&](TXLSFormattedObj& C) { C.SetFontStyle(V); });
}
void TXLSRange::SetHorizAlignment(std::uint8_t V) {
  ForPart(TPart::All, [&](TXLSFormattedObj& C) { C.SetHorizAlignment(V); });
}
void TXLSRange::SetVertAlignment(std::uint8_t V) {
  ForPart(TPart::All, [&](TXLSFormattedObj& C) { C.SetVertAlignment(V); });
}

// ---------------------------------------------------------------------------------------------
// The pending format

void TXLSCmdFormatColor::Reset() {
  *Color_ = TXc12Color{};
  // Changed is deliberately left out of Reset, since the handlers of the font and fill colours
  // would raise the very flags a reset has to leave clear.
  Color_->ColorType = xctAuto;
  Color_->ARGB = 0;
}

void TXLSCmdFormatColor::SetRGB(std::int32_t Value) {
  // The colour is stored before the handler is called, so a handler that reads it sees the new
  // value.
  SetXc12ColorRGB(Value, *Color_);
  Changed();
}

void TXLSCmdFormatColor::SetIndexed(int Index) {
  IndexToXc12Color(Index, *Color_);
  Changed();
}

void TXLSCmdFormatAlignment::Reset() {
  Flags.fill(0);
  // Only the alignment is copied; the rest of this part's scratch format is not reset.
  Scratch_->Alignment.Assign(Owner_->GetStyleSheet()->XFs->GetDefaultXF()->Alignment);
}

void TXLSCmdFormatProtection::Reset() {
  Locked = 2;
  Hidden = 2;
}

void TXLSCmdFormatNumber::Reset() {
  Scratch_->SetMask(Owner_->GetStyleSheet()->NumberFormats->GetDefaultFormat()->GetMask());
  Settings = {0, 0, 536870912, 0, -1};
  Flags.fill(0);
}

TXLSCmdFormatFont::TXLSCmdFormatFont(TXLSCmdFormat* Owner) : TXLSCmdFormatPart(Owner) {
  // The colour editor holds a pointer into the scratch font. Reset therefore assigns into that
  // font and must not replace it with a new object, or the pointer would dangle.
  Color_ = std::make_unique<TXLSCmdFormatColor>(&Scratch_->ColorRef(), [this] {
    Changed[2] = 1;
    Owner_->Changed[TXLSCmdFormat::fcFont] = 1;
  });
}

void TXLSCmdFormatFont::Reset() {
  Scratch_->Assign(*Owner_->GetStyleSheet()->Fonts->GetDefaultFont());
  // This follows the assignment so that the colour ends up automatic whatever colour the default
  // font carries.
  Color_->Reset();
  Changed.fill(0);
}

TXLSCmdFormatFill::TXLSCmdFormatFill(TXLSCmdFormat* Owner) : TXLSCmdFormatPart(Owner) {
  FgColor_ = std::make_unique<TXLSCmdFormatColor>(&Scratch_->FgColor, [this] {
    ForegroundSet = true;
    // A foreground colour does not show on a fill without a pattern, so the pattern becomes solid.
    // SetPattern raises the owner's fill flag itself; with another pattern in place, the pattern
    // is kept and only the flag is raised.
    if (Scratch_->GetPatternType() == efpNone) SetPattern(efpSolid);
    else Owner_->Changed[TXLSCmdFormat::fcFill] = 1;
  });
  BgColor_ = std::make_unique<TXLSCmdFormatColor>(&Scratch_->BgColor, [this] {
    // A background colour marks the foreground and the pattern as set too, while their values stay
    // as they are.
    ForegroundSet = true;
    BackgroundSet = true;
    PatternSet = true;
    Owner_->Changed[TXLSCmdFormat::fcFill] = 1;
  });
}

void TXLSCmdFormatFill::Reset() {
  // Assigning in place keeps both colour editors pointing at this fill's colours.
  Scratch_->Assign(*Owner_->GetStyleSheet()->Fills->GetDefaultFill());
  Spare = 0;
  ForegroundSet = BackgroundSet = PatternSet = false;
}

void TXLSCmdFormatFill::SetPattern(TXc12FillPattern Pattern) {
  Scratch_->SetPatternType(Pattern);
  PatternSet = true;
  Owner_->Changed[TXLSCmdFormat::fcFill] = 1;
}

TXLSCmdFormatBorder::TXLSCmdFormatBorder(TXLSCmdFormat* Owner) : Owner_(Owner) {
  // The line colour has no change handler.
  Color_ = std::make_unique<TXLSCmdFormatColor>(&LineColor, nullptr);
}

void TXLSCmdFormatBorder::Reset() {
  SideStates.fill(2);
  // The left side of the default border supplies the line for the whole part. Sides keeps its
  // contents, and the state 2 marks each entry as unchanged.
  const TXc12BorderPr& left = Owner_->GetStyleSheet()->Borders->GetDefaultBorder()->Left;
  LineColor = left.Color;
  LineStyle = left.Style;
}

TXLSCmdFormat::TXLSCmdFormat(TXc12DataStyleSheet* StyleSheet)
    : StyleSheet_(StyleSheet),
      Scratch_(std::make_unique<TXc12XF>()),
      Alignment_(std::make_unique<TXLSCmdFormatAlignment>(this)),
      Protection_(std::make_unique<TXLSCmdFormatProtection>(this)),
      Number_(std::make_unique<TXLSCmdFormatNumber>(this)),
      Font_(std::make_unique<TXLSCmdFormatFont>(this)),
      Fill_(std::make_unique<TXLSCmdFormatFill>(this)),
      Border_(std::make_unique<TXLSCmdFormatBorder>(this)) {
  // Reset calls into every part and reads the style sheet, so it can run only after all members
  // are built. Until then the parts merely store the owner pointer.
  Reset();
}

TXLSCmdFormat::~TXLSCmdFormat() = default;

void TXLSCmdFormat::Reset() {
  Alignment_->Reset();
  Protection_->Reset();
  Number_->Reset();
  Font_->Reset();
  Fill_->Reset();
  Border_->Reset();
  // The parts' own resets do not clear these flags: calling Font().Reset() alone leaves the
  // owner's font flag standing, and only this full reset clears it.
  Changed.fill(0);
  // This scratch format is separate from the ones the alignment and protection parts own.
  Scratch_->Assign(*StyleSheet_->XFs->GetDefaultXF());
}

}  // namespace workbook
