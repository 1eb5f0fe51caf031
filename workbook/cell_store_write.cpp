// Writing the store cell by cell: number packing, the use counts of formats and shared strings,
// placing cells (Write*), rewriting values in place (Update*), formats and row headers, and
// deleting cells and rows. Every change of a cell's value reaches CellChanged (cell_store.h).
#include "workbook/cell_store.h"

#include <cmath>
#include <limits>
#include <cstring>
#include <string>

#include "workbook/cell_store_internal.h"

namespace workbook {

static_assert(std::numeric_limits<long double>::digits == 64, "number packing relies on 80-bit extended precision");

// =============================================================================================
// Packing numbers

std::uint8_t TXLSCellMMU::PackFloat(std::uint8_t (&Packed)[8], double Value) {
  std::memset(Packed, 0, sizeof Packed);
  auto asDouble = [&] {
    StoreDouble(Packed, Value);
    return static_cast<std::uint8_t>(mctDouble);
  };
  // Accepts a packed form only when it reads back as exactly the same double.
  auto exact = [&](std::uint8_t Type) {
    double back = UnpackFloat(Type, Packed);
    if (std::memcmp(&back, &Value, sizeof back) == 0) return Type;
    std::memset(Packed, 0, sizeof Packed);
    return asDouble();
  };
  const double x = Value;
  if (!std::isfinite(x)) return asDouble();
  double ipart;
  const double frac = std::modf(x, &ipart);
  if (ipart == 0 && frac < 1e-8) return asDouble();
  if (frac == 0) {
    if (x >= -128 && x <= 127) {
      Packed[0] = static_cast<std::uint8_t>(static_cast<std::int8_t>(x));
      return exact(mctInt8);
    }
    if (x >= -32768 && x <= 32767) {
      store_le16(Packed, static_cast<std::uint16_t>(static_cast<std::int16_t>(x)));
      return exact(mctInt16);
    }
    if (x >= -2147483646.0 && x <= 2147483647.0) {
      StoreI32(Packed, static_cast<std::int32_t>(x));
      return exact(mctInt32);
    }
    return asDouble();
  }
  if (!(x >= -2147483646.0 && x <= 2147483647.0)) return asDouble();
  // Most numbers of more than four decimals show it in the product taken in double precision, whose
  // error is below 2^-8 here (|x| * 10000 < 2^45): one more than 0.01 from every whole number is one
  // the exact product below leaves as a double too, told without its extended arithmetic and its
  // three library calls.
  if (const double d = x * 10000.0; std::fabs(d - NearestWhole(d)) > 0.01) return asDouble();
  const long double b = static_cast<long double>(x) * 10000.0L;
  const double r = std::nearbyint(static_cast<double>(b));
  const double diff = static_cast<double>(static_cast<long double>(r) - b);
  if (!(diff > -1e-8 && diff < 1e-8)) return asDouble();
  const long long c = std::llrint(b);  // round half to even in the default rounding mode
  if (c % 10000 == 0) {
    StoreI32(Packed, static_cast<std::int32_t>(c / 10000));
    return exact(mctInt32);
  }
  if (c % 100 == 0) {
    const long long h = c / 100;
    if (h < -2147483647LL || h > 2147483647LL) return asDouble();
    StoreI32(Packed, static_cast<std::int32_t>(h));
    return exact(mctInt32Div100);
  }
  if (c >= -2147483647LL && c <= 2147483647LL) {
    StoreI32(Packed, static_cast<std::int32_t>(c));
    return exact(mctInt32Div10000);
  }
  return asDouble();
}

// =============================================================================================
// Use counting

void TXLSCellMMU::UseXF(int Style) {
  if (Formats_) Formats_->UseXFIndex(Style);
}
void TXLSCellMMU::ReleaseXF(int Style) {
  if (Formats_) Formats_->ReleaseXF(Style);
}
void TXLSCellMMU::UseString(int Index) {
  if (SST_) SST_->UseString(Index);
}
void TXLSCellMMU::ReleaseString(int Index) {
  if (SST_) SST_->ReleaseString(Index);
}

void TXLSCellMMU::ReleaseCellUses(const TMMUCellRef& Ref) {
  ReleaseXF(GetStyle(Ref));
  int s = GetStringIndex(Ref);
  if (s >= 0) ReleaseString(s);
}

TXLSCellMMU::TOldUses TXLSCellMMU::CaptureUses(int Col, int Row) {
  TOldUses old;
  // A cell behind its row's last one, as every reader and most programs write them, replaces
  // nothing: no lookup.
  const std::uint8_t* vector = RowVector(Row);
  if (!vector || Col >= load_le16(vector)) return old;
  TMMUCellRef ref;
  if (FindCell(Col, Row, ref)) {
    old.Present = true;
    old.Style = GetStyle(ref);
    old.String = GetStringIndex(ref);
  }
  return old;
}

void TXLSCellMMU::GiveBack(const TOldUses& Old) {
  if (!Old.Present) return;
  ReleaseXF(Old.Style);
  if (Old.String >= 0) ReleaseString(Old.String);
}

std::u16string TXLSCellMMU::CapText(const std::u16string& Text) const { return CutText(Text, MAX_CELL_TEXT); }

// =============================================================================================
// Writing

std::uint8_t* TXLSCellMMU::InsertFixed(int Col, int Row, std::uint8_t Code, TKeptValue Now) {
  TMMUBlock* block = EnsureBlock(Row);
  const int rib = Row & 0xFF;
  if (!block->HasRow(rib) && Formats_) Formats_->UseDefaultXF();
  std::uint8_t* p = BlockManager_->InsertCell(rib, Col, Code);
  CellChanged(Col, Row, Now);
  return p;
}

std::uint8_t* TXLSCellMMU::InsertStyled(int Col, int Row, std::uint8_t Type, int Style, TKeptValue Now) {
  UseXF(Style);
  std::uint8_t* p = InsertFixed(Col, Row, static_cast<std::uint8_t>(Type | (Style ? mctHasStyle : 0)), Now);
  if (Style) {
    store_le16(p, static_cast<std::uint16_t>(Style));
    p += 2;
  }
  return p;
}

void TXLSCellMMU::WriteBlankRaw(int Col, int Row, int Style) {
  CheckPosition(Col, Row);
  UseXF(Style);
  std::uint8_t* p = InsertFixed(Col, Row, mctBlank | mctHasStyle, {});
  store_le16(p, static_cast<std::uint16_t>(Style));
}

void TXLSCellMMU::WriteBooleanRaw(int Col, int Row, int Style, bool Value) {
  CheckPosition(Col, Row);
  *InsertStyled(Col, Row, mctBoolean, Style, {}) = Value ? 1 : 0;
}

void TXLSCellMMU::WriteErrorRaw(int Col, int Row, int Style, std::uint8_t Value) {
  CheckPosition(Col, Row);
  *InsertStyled(Col, Row, mctError, Style, KeptError(Value)) = Value;
}

void TXLSCellMMU::WriteFloatRaw(int Col, int Row, int Style, double Value) {
  CheckPosition(Col, Row);
  std::uint8_t packed[8];
  const std::uint8_t type = PackCellFloat(packed, Value);
  if (!IsNumberType(type)) throw Exception("Invalid XLate");
  // Kept as it reads back.
  std::uint8_t* p = InsertStyled(Col, Row, type, Style, KeptNumber(UnpackFloat(type, packed)));
  // Copies of a size known when compiled: a few stores instead of a call for every number.
  switch (TXLSMMUVectorManager::CellSize(type)) {
    case 1: p[0] = packed[0]; break;
    case 2: std::memcpy(p, packed, 2); break;
    case 4: std::memcpy(p, packed, 4); break;
    default: std::memcpy(p, packed, 8); break;
  }
}

void TXLSCellMMU::WriteStringIndexRaw(int Col, int Row, int Style, int SSTIndex) {
  CheckPosition(Col, Row);
  UseString(SSTIndex);
  const bool narrow = SSTIndex >= 0 && SSTIndex <= 0xFFFF;
  std::uint8_t* p = InsertStyled(Col, Row, narrow ? mctSST16 : mctSST32, Style, {});
  if (narrow) store_le16(p, static_cast<std::uint16_t>(SSTIndex));
  else StoreI32(p, SSTIndex);
}

void TXLSCellMMU::WriteBlank(int Col, int Row, int /*Spare*/, int Style) {
  TOldUses old = CaptureUses(Col, Row);
  WriteBlankRaw(Col, Row, Style);
  GiveBack(old);
}

void TXLSCellMMU::WriteBoolean(int Col, int Row, int Style, bool Value) {
  TOldUses old = CaptureUses(Col, Row);
  WriteBooleanRaw(Col, Row, Style, Value);
  GiveBack(old);
}

void TXLSCellMMU::WriteError(int Col, int Row, int Style, std::uint8_t Value) {
  TOldUses old = CaptureUses(Col, Row);
  WriteErrorRaw(Col, Row, Style, Value);
  GiveBack(old);
}

void TXLSCellMMU::WriteFloat(int Col, int Row, int Style, double Value) {
  TOldUses old = CaptureUses(Col, Row);
  // A number written over a number of the same format held as a double (which reads back any
  // finite number exactly) is rewritten in place: the cells' layout stays, and with it what the
  // readers that keep it (the calculation chain) found, as after a rewrite by UpdateFloat.
  TMMUCellRef ref;
  if (old.Present && old.String < 0 && old.Style == Style && std::isfinite(Value) && FindCell(Col, Row, ref) &&
      TypeOf(ref.TypeCode) == mctDouble) {
    StoreDouble(Rewrite(ref, Col, Row, KeptNumber(Value)) + (HasStyle(ref.TypeCode) ? 2 : 0), Value);
    return;
  }
  WriteFloatRaw(Col, Row, Style, Value);
  GiveBack(old);
}

void TXLSCellMMU::WriteStringIndex(int Col, int Row, int Style, int SSTIndex) {
  TOldUses old = CaptureUses(Col, Row);
  WriteStringIndexRaw(Col, Row, Style, SSTIndex);
  GiveBack(old);
}

void TXLSCellMMU::PutRowVector(int Row, const std::uint8_t* Vector, int Size) {
  AllCellsChanged();
  TMMUBlock* block = EnsureBlock(Row);
  const int rib = Row & 0xFF;
  if (block->HasRow(rib)) throw Exception("Row vector placed over a row");
  BlockManager_->SelectRow(rib);
  std::uint8_t* v = BlockManager_->AllocAtEnd(Size);
  std::memcpy(v, Vector, static_cast<std::size_t>(Size));
  BlockManager_->Vectors().Repoint(v);
}

void TXLSCellMMU::WriteString(int Col, int Row, int Style, const std::u16string& Text) {
  if (!SST_) throw Exception("Cell store has no shared-string table");
  const int index = Text.size() <= MAX_CELL_TEXT ? SST_->AddString(Text) : SST_->AddString(CapText(Text));
  WriteStringIndex(Col, Row, Style, index);
}

// =============================================================================================
// Updating

void TXLSCellMMU::UpdateBoolean(int Col, int Row, int Style, bool Value) {
  TMMUCellRef ref;
  if (!FindCell(Col, Row, ref)) return WriteBoolean(Col, Row, Style, Value);
  if (IsFormula(ref.TypeCode)) return SetFormulaResultBoolean(ref, Col, Row, Value);
  const int own = GetStyle(ref);
  if (TypeOf(ref.TypeCode) == mctBoolean) {
    Rewrite(ref, Col, Row, {})[HasStyle(ref.TypeCode) ? 2 : 0] = Value ? 1 : 0;
    return;
  }
  WriteBoolean(Col, Row, own ? own : Style, Value);
}

void TXLSCellMMU::UpdateError(int Col, int Row, int Style, std::uint8_t Value) {
  TMMUCellRef ref;
  if (!FindCell(Col, Row, ref)) return WriteError(Col, Row, Style, Value);
  if (IsFormula(ref.TypeCode)) return SetFormulaResultError(ref, Col, Row, Value);
  const int own = GetStyle(ref);
  if (TypeOf(ref.TypeCode) == mctError) {
    Rewrite(ref, Col, Row, KeptError(Value))[HasStyle(ref.TypeCode) ? 2 : 0] = Value;
    return;
  }
  WriteError(Col, Row, own ? own : Style, Value);
}

void TXLSCellMMU::UpdateFloat(int Col, int Row, int Style, double Value) {
  TMMUCellRef ref;
  if (!FindCell(Col, Row, ref)) return WriteFloat(Col, Row, Style, Value);
  if (IsFormula(ref.TypeCode)) return SetFormulaResultFloat(ref, Col, Row, Value);
  const int own = GetStyle(ref);
  WriteFloat(Col, Row, own ? own : Style, Value);
}

void TXLSCellMMU::UpdateString(int Col, int Row, int Style, const std::u16string& Text) {
  if (!SST_) throw Exception("Cell store has no shared-string table");
  TMMUCellRef ref;
  if (!FindCell(Col, Row, ref)) return WriteString(Col, Row, Style, Text);
  if (IsFormula(ref.TypeCode)) return SetFormulaResultString(ref, Col, Row, Text);
  const int own = GetStyle(ref);
  const int oldIndex = GetStringIndex(ref);
  if (oldIndex < 0) return WriteString(Col, Row, own ? own : Style, Text);
  // The new string's use is taken before the old one is given back, so that a text written
  // over itself never drops to zero uses in between.
  const int index = SST_->AddString(CapText(Text));
  const bool narrow = index >= 0 && index <= 0xFFFF;
  if (narrow == (TypeOf(ref.TypeCode) == mctSST16)) {
    UseString(index);
    std::uint8_t* p = Rewrite(ref, Col, Row, {}) + (HasStyle(ref.TypeCode) ? 2 : 0);
    if (narrow) store_le16(p, static_cast<std::uint16_t>(index));
    else StoreI32(p, index);
    ReleaseString(oldIndex);
    return;
  }
  WriteStringIndex(Col, Row, own, index);
}

// =============================================================================================
// Styles and rows

void TXLSCellMMU::SetStyle(int Col, int Row, const TMMUCellRef& Ref, int Style) {
  if (!Ref.Data) return;
  const int cur = GetStyle(Ref);
  if (Style == cur) return;
  if (Style != 0 && cur != 0) {
    UseXF(Style);
    store_le16(IsFormula(Ref.TypeCode) ? Ref.Data + 3 : Ref.Data, static_cast<std::uint16_t>(Style));
    ReleaseXF(cur);
    return;
  }
  // The style field appears or disappears: the cell is written again. The public writes give
  // back the replaced cell's XF and string uses.
  TMMUCellRef ref = Ref;
  switch (XLate(ref.TypeCode)) {
    case cvkBlank: WriteBlank(Col, Row, 0, Style); break;
    case cvkBoolean: WriteBoolean(Col, Row, Style, GetBoolean(ref)); break;
    case cvkError: WriteError(Col, Row, Style, GetError(ref)); break;
    case cvkString: WriteStringIndex(Col, Row, Style, GetStringIndex(ref)); break;
    case cvkFloat: WriteFloat(Col, Row, Style, GetFloat(ref)); break;
    default:
      ReadFormula(ref);
      Formula_->Style = Style;
      Formula_->Col = Col;
      Formula_->Row = Row;
      WriteFormula();
  }
}

TMMURowHeader TXLSCellMMU::AddRow(int Row, int Style) {
  CheckPosition(0, Row);
  TMMUBlock* block = EnsureBlock(Row);
  const int rib = Row & 0xFF;
  const bool existed = block->HasRow(rib);
  // A row that keeps its format keeps its use of it.
  const int old = existed ? TMMURowHeader(BlockManager_->GetRowHeader(rib)).Style() : -1;
  if (old != Style) UseXF(Style);
  TMMURowHeader h(BlockManager_->AddRow(rib));
  if (existed && old != Style) ReleaseXF(old);
  std::memcpy(h.Data(), RowTemplate_, MMU_ROW_HEADER_SIZE);
  h.SetStyle(static_cast<std::uint16_t>(Style));
  return h;
}

// =============================================================================================
// Deleting

void TXLSCellMMU::DeleteCell(int Col, int Row) {
  TMMUCellRef ref;
  if (!FindCell(Col, Row, ref)) return;
  const int rib = Row & 0xFF;
  TMMUBlock* block = SelectBlock(Row);
  const int headerStyle = TMMURowHeader(BlockManager_->GetRowHeader(rib)).Style();
  ReleaseCellUses(ref);
  BlockManager_->DeleteCell(rib, Col);
  CellChanged(Col, Row, {});
  if (!block->HasRow(rib)) ReleaseXF(headerStyle);
}

void TXLSCellMMU::ClearValue(int Col, int Row) {
  TMMUCellRef ref;
  if (!FindCell(Col, Row, ref)) return;
  if (XLate(ref.TypeCode) == cvkBlank) return;
  const int style = GetStyle(ref);
  if (style != 0) WriteBlank(Col, Row, 0, style);
  else DeleteCell(Col, Row);
}

void TXLSCellMMU::ClearRows(int Row1, int Row2) {
  AllCellsChanged();
  if (!IsValidRow(Row1) || !IsValidRow(Row2) || Row2 < Row1 || Blocks_.empty()) return;
  const int lastBlock = std::min(Row2 >> 8, static_cast<int>(Blocks_.size()) - 1);
  for (int b = Row1 >> 8; b <= lastBlock; ++b) {
    TMMUBlock* block = &Blocks_[static_cast<std::size_t>(b)];
    if (block->Empty()) continue;
    BlockManager_->SetBlock(block);
    const int first = b == (Row1 >> 8) ? (Row1 & 0xFF) : 0;
    const int last = b == (Row2 >> 8) ? (Row2 & 0xFF) : MMU_ROWS_PER_BLOCK - 1;
    for (int r = first; r <= last; ++r) {
      if (!block->HasRow(r)) continue;
      BlockManager_->SelectRow(r);
      int col = 0;
      std::uint8_t type = 0;
      while (std::uint8_t* p = BlockManager_->FindNextCell(col, type)) {
        ReleaseCellUses(TMMUCellRef{type, p});
        ++col;
      }
      ReleaseXF(TMMURowHeader(BlockManager_->GetRowHeader(r)).Style());
    }
    if (first == 0 && last == MMU_ROWS_PER_BLOCK - 1) {
      BlockManager_->SetBlock(nullptr);
      block->Reset();
    } else {
      BlockManager_->DeleteRows(first, last);
    }
  }
  BlockManager_->SetBlock(nullptr);
  BlockManager_->NoteChange();
  while (!Blocks_.empty() && Blocks_.back().Empty()) Blocks_.pop_back();
}

}  // namespace workbook
