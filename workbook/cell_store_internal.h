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

inline std::uint8_t TXLSCellMMU::PackCellFloat(std::uint8_t (&Packed)[8], double Value) {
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
    const double hundredths = std::nearbyint(Value * 100.0);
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

}  // namespace workbook
