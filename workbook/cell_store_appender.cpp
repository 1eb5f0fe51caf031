// Number packing in the form a cell stores (PackCellFloat) and TXLSCellAppender, the row-at-a-time
// writer of the file readers: cells encoded aside, each row's vector placed whole.
#include "workbook/cell_store.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "workbook/cell_store_internal.h"

namespace workbook {

// =============================================================================================
// Packing numbers in the form a cell stores: beside the row appender, its hottest caller, which
// inlines it

std::uint8_t TXLSCellMMU::PackCellFloat(std::uint8_t (&Packed)[8], double Value) {
  // Shortcuts for the commonest numbers, whole ones and readings in hundredths, which give what
  // the general path below gives. A reading x = h / 100 with |x| < 327.68 is within 3e-10 of
  // h / 100 after scaling by 10000, so PackFloat takes it as hundredths h; between -1 and 0 it
  // keeps a double.
  if (Value >= -2147483646.0 && Value <= 2147483647.0) {
    const double whole = std::trunc(Value);
    if (whole == Value && !(Value == 0 && std::signbit(Value))) {
      // Whole numbers in the smallest integer that holds them, as PackFloat packs them.
      std::memset(Packed, 0, sizeof Packed);
      const int v = static_cast<int>(Value);
      if (v >= -128 && v <= 255) {
        Packed[0] = static_cast<std::uint8_t>(v);
        return v > 127 ? mctUInt8 : mctInt8;
      }
      if (v >= -32768 && v <= 32767) {
        store_le16(Packed, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
        return mctInt16;
      }
      StoreI32(Packed, v);
      return mctInt32;
    }
  }
  if (Value > -327.68 && Value < 327.68 && !(Value < 0 && Value > -1)) {
    const double hundredths = NearestWhole(Value * 100.0);
    const int h = static_cast<int>(hundredths);
    if (hundredths / 100.0 == Value && h % 100 != 0) {
      std::memset(Packed, 0, sizeof Packed);
      store_le16(Packed, static_cast<std::uint16_t>(static_cast<std::int16_t>(h)));
      return mctInt16Div100;
    }
  }
  const std::uint8_t type = PackFloat(Packed, Value);
  switch (type) {
    case mctInt32Div100: {
      const std::int32_t hundredths = LoadI32(Packed);
      if (hundredths < INT16_MIN || hundredths > INT16_MAX) return type;
      // The same integer over 100 reads back as the same double.
      store_le16(Packed, static_cast<std::uint16_t>(static_cast<std::int16_t>(hundredths)));
      store_le16(Packed + 2, 0);
      return mctInt16Div100;
    }
    case mctInt16: {
      const std::int16_t v = static_cast<std::int16_t>(load_le16(Packed));
      if (v < 128 || v > 255) return type;
      Packed[1] = 0;
      return mctUInt8;
    }
    case mctDouble:
      // Zero packs as a double (so that -0 and tiny values keep their bits); +0 itself needs none.
      if (load_le64(Packed) != 0) return type;
      return mctInt8;
    default: return type;
  }
}

// =============================================================================================
// TXLSCellAppender

bool TXLSCellAppender::Admit(int Col, int Row) {
  if (Col < 0 || Col > XLS_MAXCOL || Row < 0 || Row > XLS_MAXROW) return false;
  if (Row != Row_) {
    Place();
    // A row the store holds already is changed the usual way.
    if (Cells_.RowVector(Row)) return false;
    Encoder_.Reset();
    Row_ = Row;
    return true;
  }
  return Col >= Encoder_.ColCount();
}

std::uint8_t* TXLSCellAppender::Take(int Col, int Row, int Style, std::uint8_t Type, bool Styled) {
  if (!Admit(Col, Row)) return nullptr;
  CountStyle(Style);
  const bool style = Styled || Style != 0;
  std::uint8_t* p = Encoder_.Append(Col, static_cast<std::uint8_t>(Type | (style ? mctHasStyle : 0)));
  if (!style) return p;
  store_le16(p, static_cast<std::uint16_t>(Style));
  return p + 2;
}

void TXLSCellAppender::PoolRun() {
  if (RunCount_ == 0) return;
  const int count = RunCount_;
  RunCount_ = 0;
  if (RunStyle_ < 0 || RunStyle_ > 0xFFFF) [[unlikely]] {
    // No format has such an index: the format list says so now.
    if (ICellStoreFormats* f = Cells_.Formats()) f->UseXFIndexes(RunStyle_, count);
    return;
  }
  const auto s = static_cast<std::size_t>(RunStyle_);
  if (s >= StyleUses_.size()) StyleUses_.resize(s + 1);
  if (StyleUses_[s] == 0) UsedStyles_.push_back(RunStyle_);
  StyleUses_[s] += count;
}

bool TXLSCellAppender::Float(int Col, int Row, int Style, double Value) {
  std::uint8_t packed[8];
  const std::uint8_t type = TXLSCellMMU::PackCellFloat(packed, Value);
  if (!TXLSCellMMU::IsNumberType(type)) return false;
  std::uint8_t* p = Take(Col, Row, Style, type, false);
  if (!p) return false;
  switch (TXLSMMUVectorManager::CellSize(type)) {
    case 1: p[0] = packed[0]; break;
    case 2: std::memcpy(p, packed, 2); break;
    case 4: std::memcpy(p, packed, 4); break;
    default: std::memcpy(p, packed, 8); break;
  }
  return true;
}

bool TXLSCellAppender::StringIndex(int Col, int Row, int Style, int SSTIndex) {
  const bool narrow = SSTIndex >= 0 && SSTIndex <= 0xFFFF;
  std::uint8_t* p = Take(Col, Row, Style, narrow ? mctSST16 : mctSST32, false);
  if (!p) return false;
  if (narrow) store_le16(p, static_cast<std::uint16_t>(SSTIndex));
  else StoreI32(p, SSTIndex);
  Strings_.push_back(SSTIndex);
  return true;
}

bool TXLSCellAppender::Boolean(int Col, int Row, int Style, bool Value) {
  std::uint8_t* p = Take(Col, Row, Style, mctBoolean, false);
  if (!p) return false;
  *p = Value ? 1 : 0;
  return true;
}

bool TXLSCellAppender::Error(int Col, int Row, int Style, std::uint8_t Value) {
  std::uint8_t* p = Take(Col, Row, Style, mctError, false);
  if (!p) return false;
  *p = Value;
  return true;
}

bool TXLSCellAppender::Blank(int Col, int Row, int Style) { return Take(Col, Row, Style, mctBlank, true) != nullptr; }

bool TXLSCellAppender::Formula() {
  const TXLSFormulaHelper& f = Cells_.FormulaHelper();
  if (!Admit(f.Col, f.Row)) return false;
  std::uint8_t code = 0;
  const int size = Cells_.PrepareFormula(code);
  CountStyle(f.Style);
  Cells_.EncodeFormula(Encoder_.AppendVar(f.Col, code, size));
  return true;
}

bool TXLSCellAppender::FormulaFloat97(int Col, int Row, int Style, const std::uint8_t* Ptgs, int PtgsLen,
                                      double Value) {
  // The record of such a formula (see EncodeFormula): flags, style, result, then the tokens behind
  // their length, the body marker and the marker of BIFF8 tokens.
  const int tokens = PtgsLen + 1;
  const int size = 1 + (Style != 0 ? 2 : 0) + 8 + 3 + tokens;
  if (PtgsLen < 0 || size > 0xFFFF || !Admit(Col, Row)) return false;
  CountStyle(Style);
  std::uint8_t* p = Encoder_.AppendVar(
      Col, static_cast<std::uint8_t>(mctFormulaFloat | mctVarLength | (Style != 0 ? mctHasStyle : 0)), size);
  *p++ = mfkNormal;
  if (Style != 0) {
    store_le16(p, static_cast<std::uint16_t>(Style));
    p += 2;
  }
  StoreDouble(p, Value);
  store_le16(p + 8, static_cast<std::uint16_t>(tokens));
  p[10] = FORMULA_BODY_PTGS;
  p[11] = 0xFF;
  if (PtgsLen > 0) std::memcpy(p + 12, Ptgs, static_cast<std::size_t>(PtgsLen));
  return true;
}

void TXLSCellAppender::Place() {
  if (Row_ < 0) return;
  const int row = Row_;
  Row_ = -1;
  if (Encoder_.ColCount() == 0) return;
  Encoder_.Finish();
  Cells_.PutRowVector(row, Encoder_.Data(), Encoder_.Size());
  ++Rows_;
  if (ICellStoreStrings* strings = Cells_.Strings())
    for (const int index : Strings_) strings->UseString(index);
  Strings_.clear();
}

void TXLSCellAppender::Flush() {
  Place();
  PoolRun();
  ICellStoreFormats* f = Cells_.Formats();
  if (f && Rows_ > 0) f->UseDefaultXFs(Rows_);
  Rows_ = 0;
  for (const int style : UsedStyles_) {
    int& uses = StyleUses_[static_cast<std::size_t>(style)];
    if (f) f->UseXFIndexes(style, uses);
    uses = 0;
  }
  UsedStyles_.clear();
}

}  // namespace workbook
