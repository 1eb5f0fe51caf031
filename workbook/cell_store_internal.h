// Internal to the cell store's sources: the helpers that read and write its records, and the
// steps of its hot paths that several of them take, inline in each.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/byte_io.h"
#include "workbook/cell_store.h"
#include "workbook/exceptions.h"

namespace workbook {

using core::load_le16;
using core::load_le32;
using core::load_le64;
using core::store_le16;
using core::store_le32;
using core::store_le64;

inline int TypeOf(std::int32_t Code) { return Code & 0x1F; }
inline bool HasStyle(std::int32_t Code) { return (Code & mctHasStyle) != 0; }
inline bool IsFormula(std::int32_t Code) { return (Code & mctVarLength) != 0; }

inline std::int32_t LoadI32(const std::uint8_t* P) { return static_cast<std::int32_t>(load_le32(P)); }
inline void StoreI32(std::uint8_t* P, std::int32_t V) { store_le32(P, static_cast<std::uint32_t>(V)); }

inline double LoadDouble(const std::uint8_t* P) { return core::load_le_double(P); }
inline void StoreDouble(std::uint8_t* P, double V) {
  std::uint64_t bits;
  std::memcpy(&bits, &V, sizeof bits);
  store_le64(P, bits);
}

// V rounded to the nearest whole number, ties to even, as nearbyint rounds in the default mode,
// without its call: a magnitude below 2^51 plus 1.5 * 2^52 lands where the doubles are whole
// numbers. Only for |V| < 2^51.
inline double NearestWhole(double V) {
  constexpr double kWhole = 6755399441055744.0;
  return (V + kWhole) - kWhole;
}

// Offsets inside a formula record, counted from the record's uint16 length.
struct TFormulaLayout {
  const std::uint8_t* Rec = nullptr;
  int Type = 0;
  std::uint8_t Flags = 0;
  int Style = 0;
  int ResultPos = 0;
  int BodyLenPos = 0;
  int BodyLen = 0;
  std::uint8_t Marker = 0;
  int BodyPos = 0;
  int BodyBytes = 0;
  int AreaPos = 0;
  int DataTablePos = 0;
};

inline TFormulaLayout Layout(std::int32_t Code, const std::uint8_t* Data) {
  TFormulaLayout L;
  L.Rec = Data;
  L.Type = TypeOf(Code);
  L.Flags = Data[2];
  int pos = 3;
  if (HasStyle(Code)) {
    L.Style = load_le16(Data + 3);
    pos += 2;
  }
  L.ResultPos = pos;
  switch (L.Type) {
    case mctFormulaFloat: pos += 8; break;
    case mctFormulaString: pos += 2 + 2 * load_le16(Data + pos); break;
    case mctFormulaBoolean:
    case mctFormulaError: pos += 1; break;
    default: throw Exception("Invalid XLate code");
  }
  L.BodyLenPos = pos;
  L.BodyLen = load_le16(Data + pos);
  L.Marker = Data[pos + 2];
  L.BodyPos = pos + 3;
  L.BodyBytes = L.Marker == FORMULA_BODY_UTF16 ? 2 * L.BodyLen : L.BodyLen;
  L.AreaPos = L.BodyPos + L.BodyBytes;
  L.DataTablePos = L.AreaPos + ((L.Flags & mffHasArea) ? 12 : 0);
  return L;
}

// Cuts a text to at most Max UTF-16 units without splitting a surrogate pair.
inline std::u16string CutText(const std::u16string& Text, std::size_t Max) {
  if (Text.size() <= Max) return Text;
  std::size_t n = Max;
  if (n > 0 && Text[n - 1] >= 0xD800 && Text[n - 1] <= 0xDBFF) --n;
  return Text.substr(0, n);
}

// A position outside the grid would index past the block array or wrap a row's 16-bit column count.
inline void CheckPosition(int Col, int Row) {
  if (Col < 0 || Col > XLS_MAXCOL || Row < 0 || Row > XLS_MAXROW) throw Exception("Cell position out of range");
}

inline TMMUBlock* TXLSCellMMU::SelectBlock(int Row) {
  if (Row < 0) return nullptr;
  std::size_t b = static_cast<std::size_t>(Row) >> 8;
  if (b >= Blocks_.size()) return nullptr;
  TMMUBlock* block = &Blocks_[b];
  if (BlockManager_->Block() != block) BlockManager_->SetBlock(block);
  return block;
}

}  // namespace workbook
