// Formula cells: TXLSFormulaHelper (the staging object a formula is read into and written from),
// the formula record's layout, writing formulas into the store, and rewriting their cached results
// and tokens.
#include "workbook/cell_store.h"

#include <cstring>
#include <string>

#include "workbook/biff_codecs.h"
#include "workbook/cell_store_internal.h"

namespace workbook {

// =============================================================================================
// TXLSFormulaHelper

void TXLSFormulaHelper::Clear() {
  Owned_.clear();
  // Area, MasterCol, MasterRow, DataTableFlags and Is8Bit are not reset here, so they mean
  // something only once FormulaKind, HasArea, HasDataTableRefs or RecordSize has brought them into
  // use.
  OwnsPtgs = false;
  Col = -1;
  Row = -1;
  // A style other than 0 makes RecordSize and PrepareFormula reserve the two-byte style field, so
  // a formula staged without a style of its own is still written with one.
  Style = 64;
  SourceText.clear();
  Ptgs = nullptr;
  // Any length of 0 or less stands for no tokens, and RecordSize and EncodeFormula then fall back
  // to SourceText.
  PtgsLen = -1;
  ResultKind = 0;
  FormulaKind = 0;
  HasArea = false;
  std::memset(Result, 0, sizeof Result);
  ResultText.clear();
  // Column 0xFFFF marks a reference as unset, which the GetDataTable text getters turn into an
  // empty string.
  DataTableR1.Col = 0xFFFF;
  DataTableR2.Col = 0xFFFF;
  HasDataTableRefs = false;
  FormulaOptions = 0;
  NoResult = false;
}

// The copy lets the tokens outlive Data. ReadFormula depends on this, because the body it reads
// lies in the very record that a following WriteFormula replaces.
void TXLSFormulaHelper::SetPtgsCopy(const std::uint8_t* Data, int Len) {
  Owned_.assign(Data, Data + std::max(Len, 0));
  Ptgs = Owned_.data();
  PtgsLen = Len;
  OwnsPtgs = true;
}

// Only the pointer is kept, so the bytes must stay valid until EncodeFormula has copied them.
// PtgsLen is left alone and has to be set by the caller.
void TXLSFormulaHelper::SetPtgsRef(const std::uint8_t* Data) {
  Owned_.clear();
  Ptgs = Data;
  OwnsPtgs = false;
}

// Puts a 0xFF byte ahead of the tokens and counts it in the length, so 5 bytes of tokens give a
// PtgsLen of 6.
void TXLSFormulaHelper::SetPtgs97(const std::uint8_t* Data, int Len) {
  Owned_.clear();
  Owned_.push_back(0xFF);
  Owned_.insert(Owned_.end(), Data, Data + std::max(Len, 0));
  Ptgs = Owned_.data();
  PtgsLen = static_cast<std::int32_t>(Owned_.size());
  OwnsPtgs = true;
}

// Data holds the tokens directly followed by the extra bytes. The prefix is 0xFE and the extra
// length, low byte first: with PtgLen 10 and ExtraLen 300 it is FE 2C 01, then 310 bytes follow
// and PtgsLen is 313.
void TXLSFormulaHelper::SetPtgs97Extra(const std::uint8_t* Data, int PtgLen, int ExtraLen) {
  Owned_.clear();
  Owned_.push_back(0xFE);
  Owned_.push_back(static_cast<std::uint8_t>(ExtraLen));
  Owned_.push_back(static_cast<std::uint8_t>(ExtraLen >> 8));
  Owned_.insert(Owned_.end(), Data, Data + std::max(PtgLen + ExtraLen, 0));
  Ptgs = Owned_.data();
  PtgsLen = static_cast<std::int32_t>(Owned_.size());
  OwnsPtgs = true;
}

void TXLSFormulaHelper::SetResultFloat(double Value) {
  NoResult = false;
  ResultKind = cvkFloatFormula;
  StoreDouble(Result, Value);
}

// The text lives in ResultText alone. Result keeps its old bytes, which EncodeFormula does not
// read for this kind.
void TXLSFormulaHelper::SetResultString(const std::u16string& Text) {
  NoResult = false;
  ResultKind = cvkStringFormula;
  ResultText = Text;
}

void TXLSFormulaHelper::SetResultBoolean(bool Value) {
  NoResult = false;
  ResultKind = cvkBooleanFormula;
  std::memset(Result, 0, sizeof Result);
  Result[0] = Value ? 1 : 0;
}

void TXLSFormulaHelper::SetResultError(std::uint8_t Code) {
  if (Code == 0) throw Exception("Invalid error value");
  NoResult = false;
  ResultKind = cvkErrorFormula;
  std::memset(Result, 0, sizeof Result);
  Result[0] = Code;
}

void TXLSFormulaHelper::SetResultErrorText(const std::u16string& Text) {
  int code = ErrorTextToXc12Error(Text);
  // Tested before the narrowing below, which would turn -1 into the plausible code 255.
  if (code <= 0) throw Exception("Invalid error value");
  SetResultError(static_cast<std::uint8_t>(code));
}

// Result is read without a look at ResultKind, so the value is meaningful only while the kind is
// cvkFloatFormula.
double TXLSFormulaHelper::GetResultFloat() const { return LoadDouble(Result); }

std::u16string TXLSFormulaHelper::GetResultErrorText() const { return Xc12ErrorToText(Result[0]); }

void TXLSFormulaHelper::SetArea(int Col1, int Row1, int Col2, int Row2) {
  Area.Col1 = static_cast<std::uint16_t>(Col1);
  Area.Row1 = Row1;
  Area.Col2 = static_cast<std::uint16_t>(Col2);
  Area.Row2 = Row2;
  HasArea = true;
}

void TXLSFormulaHelper::SetAreaText(const std::u16string& Text) {
  // An empty text switches the area off. The old corners stay in Area but are no longer encoded.
  HasArea = !Text.empty();
  if (!HasArea) return;
  int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  AreaStrToColRow(Text, c1, r1, c2, r2);
  Area.Col1 = static_cast<std::uint16_t>(c1);
  Area.Row1 = r1;
  Area.Col2 = static_cast<std::uint16_t>(c2);
  Area.Row2 = r2;
}

std::u16string TXLSFormulaHelper::GetAreaText() const {
  return AreaToRefStr(Area.Col1, Area.Row1, Area.Col2, Area.Row2);
}

// Col and Row change only when the text parses, so a refused text leaves the staged position
// intact.
bool TXLSFormulaHelper::SetCellRefText(const std::u16string& Text) {
  int c = 0, r = 0;
  if (!RefStrToColRow(Text, c, r)) return false;
  Col = c;
  Row = r;
  return true;
}

void TXLSFormulaHelper::SetDataTableR1(int C, int R) {
  DataTableR1.Col = static_cast<std::uint16_t>(C);
  DataTableR1.Row = R;
}

void TXLSFormulaHelper::SetDataTableR2(int C, int R) {
  DataTableR2.Col = static_cast<std::uint16_t>(C);
  DataTableR2.Row = R;
}

void TXLSFormulaHelper::SetDataTableR1Text(const std::u16string& Text) {
  int c = 0, r = 0;
  if (RefStrToColRow(Text, c, r)) SetDataTableR1(c, r);
  // Raised even when the text is no reference, in which case R1 keeps the column it had, 0xFFFF
  // after Clear. The setter for R2 leaves this flag alone.
  HasDataTableRefs = true;
}

void TXLSFormulaHelper::SetDataTableR2Text(const std::u16string& Text) {
  int c = 0, r = 0;
  if (RefStrToColRow(Text, c, r)) SetDataTableR2(c, r);
}

std::u16string TXLSFormulaHelper::GetDataTableR1Text() const {
  return DataTableR1.Col == 0xFFFF ? std::u16string() : ColRowToRefStr(DataTableR1.Col, DataTableR1.Row);
}

std::u16string TXLSFormulaHelper::GetDataTableR2Text() const {
  return DataTableR2.Col == 0xFFFF ? std::u16string() : ColRowToRefStr(DataTableR2.Col, DataTableR2.Row);
}

// Counts the bytes after the record's own 16-bit length and must agree with EncodeFormula field by
// field, since this is the room InsertVarCell is asked for. A styled float formula with 11 bytes
// of tokens takes 1 + 2 + 8 + 3 + 11 = 25.
int TXLSFormulaHelper::RecordSize() {
  int size = 1;
  if (Style != 0) size += 2;
  switch (ResultKind) {
    case cvkFloatFormula: size += 8; break;
    case cvkStringFormula: size += 2 + 2 * static_cast<int>(ResultText.size()); break;
    default: size += 1; break;
  }
  if (FormulaKind == mfkDataTable) {
    // Two bytes of length, the marker, and a 14-byte body: a lead byte, the flags and two cells of
    // 6 bytes each.
    size += 17;
  } else if (FormulaKind >= mfkArrayMember && FormulaKind <= mfkDataTableMember) {
    // The same three header bytes with a 7-byte body, a lead byte and the master cell.
    size += 10;
  } else if (PtgsLen > 0) {
    size += PtgsLen + 3;
  } else {
    // Settled here and read later by EncodeFormula, so the size must be taken after the last
    // change to SourceText. Three characters below 256 take 3 + 3 bytes, but one higher character
    // among them makes it 6 + 3.
    Is8Bit = std::all_of(SourceText.begin(), SourceText.end(), [](char16_t c) { return c < 256; });
    size += (Is8Bit ? 1 : 2) * static_cast<int>(SourceText.size()) + 3;
  }
  // Two corners, each a 16-bit column and a 32-bit row. The data table references below add a
  // flags byte to the same 12.
  if (HasArea) size += 12;
  if (HasDataTableRefs) size += 13;
  return size;
}

// =============================================================================================
// Writing formulas

TXLSFormulaHelper& TXLSCellMMU::StageFormula(int Col, int Row, int Style, double Value) {
  // A styled cell written over keeps its format.
  TMMUCellRef ref;
  if (FindCell(Col, Row, ref) && GetStyle(ref) != 0) Style = GetStyle(ref);
  TXLSFormulaHelper& F = *Formula_;
  // The one staging object is reused for each formula, so an area or tokens left from the last one
  // would otherwise be written again.
  F.Clear();
  F.Col = Col;
  F.Row = Row;
  F.Style = Style;
  F.FormulaKind = mfkNormal;
  F.SetResultFloat(Value);
  return F;
}

void TXLSCellMMU::WriteFormulaPtgs(int Col, int Row, int Style, const std::uint8_t* Ptgs, int PtgsLen, double Value) {
  TXLSFormulaHelper& F = StageFormula(Col, Row, Style, Value);
  F.SetPtgsRef(Ptgs);
  // SetPtgsRef leaves the length at the -1 from Clear, and without this line the formula would be
  // stored as an empty source text.
  F.PtgsLen = PtgsLen;
  WriteFormula();
}

void TXLSCellMMU::WriteFormula97(int Col, int Row, const std::uint8_t* Ptgs, int PtgsLen, int Style, int ExtraLen) {
  TXLSFormulaHelper& F = StageFormula(Col, Row, Style, 0);
  // The extra bytes need the longer prefix that records their length; without them the one-byte
  // prefix is enough.
  if (ExtraLen > 0) F.SetPtgs97Extra(Ptgs, PtgsLen, ExtraLen);
  else F.SetPtgs97(Ptgs, PtgsLen);
  WriteFormula();
}

// The uses held by the old cell are captured before its record is replaced and given back only
// after WriteFormulaRaw has counted the new style, so a style common to both is taken again before
// it is let go.
void TXLSCellMMU::WriteFormula() {
  TOldUses old = CaptureUses(Formula_->Col, Formula_->Row);
  WriteFormulaRaw();
  GiveBack(old);
}

// Makes the staged formula fit a record and returns its size, with the cell's type code in Code.
// It runs before WriteFormulaRaw counts a style or makes room, so a refused formula leaves no
// half-written cell.
int TXLSCellMMU::PrepareFormula(std::uint8_t& Code) {
  TXLSFormulaHelper& F = *Formula_;
  if (F.ResultKind < cvkFloatFormula || F.ResultKind > cvkErrorFormula) throw Exception("Invalid formula cell type");
  CheckPosition(F.Col, F.Row);
  // The record's length is 16 bits: a cached text is cut to fit, a body that cannot fit is refused.
  if (F.ResultKind == cvkStringFormula) F.ResultText = CapText(F.ResultText);
  int size = F.RecordSize();
  if (size > 0xFFFF && F.ResultKind == cvkStringFormula) {
    // Each UTF-16 unit frees two bytes, and the + 1 rounds up: a size 5 bytes over the limit drops
    // 3 units. If the text is shorter than the excess it becomes empty, and the check below
    // decides on what remains.
    const std::size_t excess = static_cast<std::size_t>((size - 0xFFFF + 1) / 2);
    F.ResultText = CutText(F.ResultText, F.ResultText.size() > excess ? F.ResultText.size() - excess : 0);
    size = F.RecordSize();
  }
  if (size > 0xFFFF) throw Exception("Formula is too long");
  // Relies on the four formula result kinds and the four formula cell types standing in the same
  // order, starting with the float.
  const std::uint8_t type = static_cast<std::uint8_t>(mctFormulaFloat + (F.ResultKind - cvkFloatFormula));
  Code = static_cast<std::uint8_t>(type | mctVarLength | (F.Style != 0 ? mctHasStyle : 0));
  return size;
}

// Writes the staged formula without giving back what the old cell used; WriteFormula wraps it for
// that.
void TXLSCellMMU::WriteFormulaRaw() {
  const TXLSFormulaHelper& F = *Formula_;
  std::uint8_t code = 0;
  // Has to come before EncodeFormula, as it may shorten ResultText and it sets Is8Bit.
  const int size = PrepareFormula(code);
  UseXF(F.Style);
  TMMUBlock* block = EnsureBlock(F.Row);
  // A block spans 256 rows, so row 1000 is row 232 of block 3.
  const int rib = F.Row & 0xFF;
  // Asked before the cell goes in, because only a row that is new to its block counts a use of the
  // default format.
  if (!block->HasRow(rib) && Formats_) Formats_->UseDefaultXF();
  // The two bytes skipped are the record's length, which EncodeFormula does not write.
  EncodeFormula(BlockManager_->InsertVarCell(rib, F.Col, code, size) + 2);
  CellChanged(F.Col, F.Row,
              F.ResultKind == cvkFloatFormula   ? KeptNumber(F.GetResultFloat())
              : F.ResultKind == cvkErrorFormula ? KeptError(F.GetResultError())
                                                : TKeptValue{});
  // A formula written over one of the same size leaves the layout as it was; the stamp moves all
  // the same, for the readers that keep what they found of the formulas.
  BlockManager_->NoteChange();
}

// P must have the room that RecordSize computed for the same staged state, as nothing here checks
// bounds.
void TXLSCellMMU::EncodeFormula(std::uint8_t* P) const {
  const TXLSFormulaHelper& F = *Formula_;
  std::uint8_t* p = P;
  *p++ = static_cast<std::uint8_t>((F.FormulaKind & 0x1F) | (F.HasArea ? mffHasArea : 0) |
                                   (F.HasDataTableRefs ? mffHasDataTable : 0) | (F.NoResult ? mffNoResult : 0));
  if (F.Style != 0) {
    store_le16(p, static_cast<std::uint16_t>(F.Style));
    p += 2;
  }
  switch (F.ResultKind) {
    case cvkFloatFormula:
      std::memcpy(p, F.Result, 8);
      p += 8;
      break;
    case cvkStringFormula:
      store_le16(p, static_cast<std::uint16_t>(F.ResultText.size()));
      p += 2;
      for (char16_t c : F.ResultText) {
        store_le16(p, c);
        p += 2;
      }
      break;
    case cvkBooleanFormula: *p++ = F.Result[0] ? 1 : 0; break;
    default: *p++ = F.Result[0]; break;
  }
  // A cell is a 16-bit column followed by a 32-bit row, 6 bytes in all.
  auto putCell = [&](std::uint16_t C, std::int32_t R) {
    store_le16(p, C);
    StoreI32(p + 2, R);
    p += 6;
  };
  switch (F.FormulaKind) {
    case mfkDataTable:
      store_le16(p, 14);
      p[2] = FORMULA_BODY_PTGS;
      p[3] = 0xBA;
      p[4] = F.DataTableFlags;
      p += 5;
      putCell(F.DataTableR1.Col, F.DataTableR1.Row);
      putCell(F.DataTableR2.Col, F.DataTableR2.Row);
      break;
    case mfkArrayMember:
    case mfkArrayMember97:
    case mfkDataTableMember:
      store_le16(p, 7);
      p[2] = FORMULA_BODY_PTGS;
      // ReadFormula takes the kind from the flags byte and steps over this lead byte.
      p[3] = F.FormulaKind == mfkArrayMember ? 0xB8 : F.FormulaKind == mfkArrayMember97 ? 0xB9 : 0xBB;
      p += 4;
      putCell(F.MasterCol, F.MasterRow);
      break;
    default:
      if (F.PtgsLen > 0) {
        store_le16(p, static_cast<std::uint16_t>(F.PtgsLen));
        p[2] = FORMULA_BODY_PTGS;
        p += 3;
        std::memcpy(p, F.Ptgs, static_cast<std::size_t>(F.PtgsLen));
        p += F.PtgsLen;
      } else {
        // The length counts characters, not bytes. Layout doubles it for the UTF-16 marker, so 3
        // characters are stored as 3 and span 6 bytes.
        store_le16(p, static_cast<std::uint16_t>(F.SourceText.size()));
        p[2] = F.Is8Bit ? FORMULA_BODY_8BIT : FORMULA_BODY_UTF16;
        p += 3;
        for (char16_t c : F.SourceText) {
          if (F.Is8Bit) {
            *p++ = static_cast<std::uint8_t>(c);
          } else {
            store_le16(p, c);
            p += 2;
          }
        }
      }
  }
  // The area comes before the data table references; Layout finds the latter by skipping 12 bytes
  // when the area flag is set.
  if (F.HasArea) {
    store_le16(p, F.Area.Col1);
    StoreI32(p + 2, F.Area.Row1);
    store_le16(p + 6, F.Area.Col2);
    StoreI32(p + 8, F.Area.Row2);
    p += 12;
  }
  if (F.HasDataTableRefs) {
    *p++ = F.DataTableFlags;
    putCell(F.DataTableR1.Col, F.DataTableR1.Row);
    putCell(F.DataTableR2.Col, F.DataTableR2.Row);
  }
}

// =============================================================================================
// Cached formula results

namespace {
void CheckFormulaRef(const TMMUCellRef& Ref) {
  if (!Ref.Data || !IsFormula(Ref.TypeCode)) throw Exception("Cell is not formula");
}
}  // namespace

// A result of the same type has the same width and is overwritten in place. Another type changes
// the type code and perhaps the size, so the whole formula is staged and written anew.
void TXLSCellMMU::SetFormulaResultBoolean(const TMMUCellRef& Ref, int Col, int Row, bool Value) {
  CheckFormulaRef(Ref);
  if (TypeOf(Ref.TypeCode) == mctFormulaBoolean) {
    Rewrite(Ref, Col, Row, {})[Layout(Ref.TypeCode, Ref.Data).ResultPos] = Value ? 1 : 0;
    // Byte 2 is the flags byte, right after the record's length. A cached result now exists, so
    // the flag denying it is cleared.
    Ref.Data[2] &= static_cast<std::uint8_t>(~mffNoResult);
    return;
  }
  ReadFormula(Ref);
  // Follows ReadFormula, which restores the stored no-result flag that this call clears.
  Formula_->SetResultBoolean(Value);
  // ReadFormula leaves the position at -1, which PrepareFormula would refuse.
  Formula_->Col = Col;
  Formula_->Row = Row;
  WriteFormula();
}

void TXLSCellMMU::SetFormulaResultError(const TMMUCellRef& Ref, int Col, int Row, std::uint8_t Value) {
  CheckFormulaRef(Ref);
  if (TypeOf(Ref.TypeCode) == mctFormulaError) {
    Rewrite(Ref, Col, Row, KeptError(Value))[Layout(Ref.TypeCode, Ref.Data).ResultPos] = Value;
    Ref.Data[2] &= static_cast<std::uint8_t>(~mffNoResult);
    return;
  }
  ReadFormula(Ref);
  Formula_->SetResultError(Value);
  Formula_->Col = Col;
  Formula_->Row = Row;
  WriteFormula();
}

void TXLSCellMMU::SetFormulaResultFloat(const TMMUCellRef& Ref, int Col, int Row, double Value) {
  CheckFormulaRef(Ref);
  if (TypeOf(Ref.TypeCode) == mctFormulaFloat) {
    StoreDouble(Rewrite(Ref, Col, Row, KeptNumber(Value)) + Layout(Ref.TypeCode, Ref.Data).ResultPos, Value);
    Ref.Data[2] &= static_cast<std::uint8_t>(~mffNoResult);
    return;
  }
  ReadFormula(Ref);
  Formula_->SetResultFloat(Value);
  Formula_->Col = Col;
  Formula_->Row = Row;
  WriteFormula();
}

void TXLSCellMMU::SetFormulaResultString(const TMMUCellRef& Ref, int Col, int Row, const std::u16string& Value) {
  CheckFormulaRef(Ref);
  const std::u16string text = CapText(Value);
  if (TypeOf(Ref.TypeCode) == mctFormulaString) {
    std::u16string cached;
    GetFormulaString(Ref, cached);
    // Compared after the cap, since that is the form a text is stored in. A different text may
    // change the record's length, so it takes the full rewrite below.
    if (cached == text) {
      Ref.Data[2] &= static_cast<std::uint8_t>(~mffNoResult);
      return;
    }
  }
  ReadFormula(Ref);
  Formula_->SetResultString(text);
  Formula_->Col = Col;
  Formula_->Row = Row;
  WriteFormula();
}

// Swaps the tokens and keeps the cached result, style and area, which ReadFormula stages from the
// old record.
void TXLSCellMMU::ReplaceFormulaPtgs(int Col, int Row, const TMMUCellRef& Ref, const std::uint8_t* Ptgs, int PtgsLen) {
  if (Ref.TypeCode == 0 || !Ref.Data) throw Exception("Invalid formula");
  ReadFormula(Ref);
  Formula_->SetPtgsRef(Ptgs);
  Formula_->PtgsLen = PtgsLen;
  // With a PtgsLen of 0 the encoder would otherwise write the old source text back.
  Formula_->SourceText.clear();
  Formula_->Col = Col;
  Formula_->Row = Row;
  WriteFormula();
}

}  // namespace workbook
