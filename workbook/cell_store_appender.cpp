#include "workbook/cell_store.h"

#include <cstring>

#include "workbook/cell_store_internal.h"

namespace workbook {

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
