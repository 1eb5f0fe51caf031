// Reading the store: locating a cell or row, the typed getters of a located cell, formulas read into
// the staging object, and a cell's number, error or display text by position.
#include "workbook/cell_store.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "workbook/biff_codecs.h"
#include "workbook/cell_store_internal.h"
#include "workbook/format_settings.h"

namespace workbook {

// =============================================================================================
// Locating and reading

namespace {

// Up to 15 significant digits with the locale's decimal separator, as the program shows numbers.
std::u16string GeneralFloatText(double V) {
  // Handled first, as the printed form of these values has no mantissa and exponent to take apart.
  if (std::isnan(V)) return u"NAN";
  if (std::isinf(V)) return V > 0 ? u"INF" : u"-INF";
  // Negative zero compares equal too, so it shows without a sign.
  if (V == 0) return u"0";
  char buf[64];
  // One digit before the point and 14 after it make 15. The value 1234.5 prints as
  // 1.23450000000000e+03, which gives exponent 3 and, once the zeros are trimmed, the digits
  // 12345.
  std::snprintf(buf, sizeof buf, "%.14e", V);
  // Mantissa digits and exponent of the value rounded to 15 significant digits.
  std::string s(buf);
  std::size_t e = s.find('e');
  int exp = std::atoi(s.c_str() + e + 1);
  std::string mant = s.substr(0, e);
  bool neg = mant[0] == '-';
  // Picking out only the digits drops the sign and whatever decimal point the C locale printed.
  std::string digits;
  for (char c : mant)
    if (c >= '0' && c <= '9') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = neg ? "-" : "";
  const char dec = static_cast<char>(TFormatSettings::GetDecimalSeparator());
  // Outside this range the exponent form is used: 1e15 gives 1E15 and 0.000001 gives 1E-6, while
  // 0.00001 is still written out.
  if (exp >= 15 || exp < -5) {
    out += digits[0];
    if (digits.size() > 1) {
      out += dec;
      out += digits.substr(1);
    }
    out += 'E';
    out += std::to_string(exp);
  } else if (exp < 0) {
    out += '0';
    out += dec;
    // For 0.00123 the exponent is -3, so two zeros stand between the separator and 123.
    out.append(static_cast<std::size_t>(-exp - 1), '0');
    out += digits;
  } else {
    std::size_t intLen = static_cast<std::size_t>(exp) + 1;
    // For 1200 the digits are 12 and the integer part is 4 long, so two of the trimmed zeros are
    // put back.
    if (digits.size() <= intLen) {
      out += digits;
      out.append(intLen - digits.size(), '0');
    } else {
      // The digits of 1234.5 split after the fourth, leaving 5 behind the separator.
      out += digits.substr(0, intLen);
      out += dec;
      out += digits.substr(intLen);
    }
  }
  std::u16string w;
  // Going through unsigned char keeps a separator byte above 127 from being sign-extended into a
  // wrong character.
  for (char c : out) w += static_cast<char16_t>(static_cast<unsigned char>(c));
  return w;
}

}  // namespace

// Ref receives a pointer into the block's memory, not a copy, so it should not be kept across a
// write to the store. The search also makes the row's block the block manager's current one.
bool TXLSCellMMU::FindCell(int Col, int Row, TMMUCellRef& Ref) {
  Ref.Clear();
  if (Col < 0 || Col > XLS_MAXCOL) return false;
  // Yields null for a negative row or one past the last block, so the row needs no check of its
  // own here.
  TMMUBlock* block = SelectBlock(Row);
  if (!block || block->Empty()) return false;
  std::uint8_t type = 0;
  std::uint8_t* p = BlockManager_->FindCell(Row & 0xFF, Col, type);
  if (!p) return false;
  Ref.TypeCode = type;
  Ref.Data = p;
  return true;
}

// Works from the block's row offsets directly, so unlike FindCell it leaves the block manager's
// current block as it is. A negative offset means the row is not stored.
std::uint8_t* TXLSCellMMU::RowVector(int Row) const {
  if (Row < 0 || Row > XLS_MAXROW) return nullptr;
  const std::size_t b = static_cast<std::size_t>(Row) >> 8;
  if (b >= Blocks_.size()) return nullptr;
  const TMMUBlock& block = Blocks_[b];
  const std::int32_t off = block.RowOffsets[Row & 0xFF];
  return off < 0 ? nullptr : block.Buffer + off;
}

bool TXLSCellMMU::CellIsEmpty(int Col, int Row) {
  TMMUCellRef ref;
  return !FindCell(Col, Row, ref);
}

TMMURowHeader TXLSCellMMU::FindRow(int Row) {
  TMMUBlock* block = SelectBlock(Row);
  if (!block || Row > XLS_MAXROW) return TMMURowHeader();
  return TMMURowHeader(BlockManager_->GetRowHeader(Row & 0xFF));
}

int TXLSCellMMU::GetStyle(const TMMUCellRef& Ref) {
  if (!Ref.Data || !HasStyle(Ref.TypeCode)) return 0;
  // A formula record starts with its 16-bit length and the flags byte, which puts the style at
  // offset 3. In other cells the style comes first.
  return load_le16(IsFormula(Ref.TypeCode) ? Ref.Data + 3 : Ref.Data);
}

// Serves plain numbers and float formulas alike; anything else, including an absent cell, reads as
// 0.
double TXLSCellMMU::GetFloat(const TMMUCellRef& Ref) {
  if (!Ref.Data) return 0;
  const int t = TypeOf(Ref.TypeCode);
  if (IsFormula(Ref.TypeCode)) return t == mctFormulaFloat ? GetFormulaFloat(Ref) : 0;
  if (!IsNumberType(t)) return 0;
  // The packed number follows the style, whose two bytes are there only when the type code says
  // so.
  return UnpackFloat(static_cast<std::uint8_t>(t), Ref.Data + (HasStyle(Ref.TypeCode) ? 2 : 0));
}

// Answers for plain cells only, as GetError does. Formula results have getters of their own, so a
// caller must pick by cell type.
bool TXLSCellMMU::GetBoolean(const TMMUCellRef& Ref) {
  if (!Ref.Data || IsFormula(Ref.TypeCode) || TypeOf(Ref.TypeCode) != mctBoolean) return false;
  return Ref.Data[HasStyle(Ref.TypeCode) ? 2 : 0] == 1;
}

std::uint8_t TXLSCellMMU::GetError(const TMMUCellRef& Ref) {
  if (!Ref.Data || IsFormula(Ref.TypeCode) || TypeOf(Ref.TypeCode) != mctError) return 0;
  return Ref.Data[HasStyle(Ref.TypeCode) ? 2 : 0];
}

// An index of 0 is valid, so -1 says the cell holds no shared string.
int TXLSCellMMU::GetStringIndex(const TMMUCellRef& Ref) {
  if (!Ref.Data || IsFormula(Ref.TypeCode)) return -1;
  const std::uint8_t* p = Ref.Data + (HasStyle(Ref.TypeCode) ? 2 : 0);
  switch (TypeOf(Ref.TypeCode)) {
    case mctSST16: return load_le16(p);
    case mctSST32: return LoadI32(p);
    default: return -1;
  }
}

void TXLSCellMMU::GetString(const TMMUCellRef& Ref, std::u16string& Text) {
  Text.clear();
  int index = GetStringIndex(Ref);
  if (index >= 0 && SST_) SST_->GetText(index, Text);
}

// The result's offset depends on whether the record has a style, hence the detour through Layout.
double TXLSCellMMU::GetFormulaFloat(const TMMUCellRef& Ref) {
  if (!Ref.Data || !IsFormula(Ref.TypeCode) || TypeOf(Ref.TypeCode) != mctFormulaFloat) return 0;
  TFormulaLayout L = Layout(Ref.TypeCode, Ref.Data);
  return LoadDouble(Ref.Data + L.ResultPos);
}

bool TXLSCellMMU::GetFormulaBoolean(const TMMUCellRef& Ref) {
  if (!Ref.Data || !IsFormula(Ref.TypeCode) || TypeOf(Ref.TypeCode) != mctFormulaBoolean) return false;
  TFormulaLayout L = Layout(Ref.TypeCode, Ref.Data);
  return Ref.Data[L.ResultPos] == 1;
}

std::uint8_t TXLSCellMMU::GetFormulaError(const TMMUCellRef& Ref) {
  if (!Ref.Data || !IsFormula(Ref.TypeCode) || TypeOf(Ref.TypeCode) != mctFormulaError) return 0;
  TFormulaLayout L = Layout(Ref.TypeCode, Ref.Data);
  return Ref.Data[L.ResultPos];
}

void TXLSCellMMU::GetFormulaString(const TMMUCellRef& Ref, std::u16string& Text) {
  Text.clear();
  if (!Ref.Data || !IsFormula(Ref.TypeCode) || TypeOf(Ref.TypeCode) != mctFormulaString) return;
  TFormulaLayout L = Layout(Ref.TypeCode, Ref.Data);
  const int n = load_le16(Ref.Data + L.ResultPos);
  Text.resize(static_cast<std::size_t>(n));
  // Units start after the 16-bit count and are loaded bytewise, as the record gives no alignment.
  for (int i = 0; i < n; ++i) Text[static_cast<std::size_t>(i)] = load_le16(Ref.Data + L.ResultPos + 2 + 2 * i);
}

bool TXLSCellMMU::FormulaIsCompiled(const TMMUCellRef& Ref) {
  if (!Ref.Data || !IsFormula(Ref.TypeCode)) return false;
  return Layout(Ref.TypeCode, Ref.Data).Marker == FORMULA_BODY_PTGS;
}

// Ptgs points into the record itself and holds only until the store changes. A formula stored as
// source text is refused, so FormulaIsCompiled should be asked first.
int TXLSCellMMU::GetFormulaPtgs(const TMMUCellRef& Ref, const std::uint8_t*& Ptgs) {
  Ptgs = nullptr;
  if (!Ref.Data || !IsFormula(Ref.TypeCode)) throw Exception("Invalid XLate code");
  TFormulaLayout L = Layout(Ref.TypeCode, Ref.Data);
  if (L.Marker != FORMULA_BODY_PTGS) throw Exception("Formula is not compiled");
  Ptgs = Ref.Data + L.BodyPos;
  return L.BodyLen;
}

void TXLSCellMMU::GetFormulaSourceText(const TMMUCellRef& Ref, std::u16string& Text) {
  Text.clear();
  // An absent cell gives an empty text, whereas a cell that is not a formula throws.
  if (!Ref.Data) return;
  if (!IsFormula(Ref.TypeCode)) throw Exception("Invalid XLate code");
  TFormulaLayout L = Layout(Ref.TypeCode, Ref.Data);
  const std::uint8_t* body = Ref.Data + L.BodyPos;
  switch (L.Marker) {
    case FORMULA_BODY_PTGS: throw Exception("Formula is compiled");
    case FORMULA_BODY_8BIT: Text.assign(body, body + L.BodyLen); break;
    case FORMULA_BODY_UTF16:
      Text.resize(static_cast<std::size_t>(L.BodyLen));
      for (int i = 0; i < L.BodyLen; ++i) Text[static_cast<std::size_t>(i)] = load_le16(body + 2 * i);
      break;
    default: throw Exception("Invalid formula");
  }
}

// Null means the formula has no area. Otherwise the 12 bytes are two corners, each a 16-bit column
// and a 32-bit row.
const std::uint8_t* TXLSCellMMU::GetFormulaArea(const TMMUCellRef& Ref) {
  if (!Ref.Data || !IsFormula(Ref.TypeCode)) throw Exception("Invalid XLate code");
  TFormulaLayout L = Layout(Ref.TypeCode, Ref.Data);
  if (!(L.Flags & mffHasArea)) return nullptr;
  return Ref.Data + L.AreaPos;
}

bool TXLSCellMMU::GetFormulaAreaRect(const TMMUCellRef& Ref, TXLSCellArea& Area) {
  const std::uint8_t* a = GetFormulaArea(Ref);
  if (!a) return false;
  Area.Col1 = load_le16(a);
  Area.Row1 = LoadI32(a + 2);
  Area.Col2 = load_le16(a + 6);
  Area.Row2 = LoadI32(a + 8);
  return true;
}

// Reverses EncodeFormula, taking the record apart into the staging object. Col and Row stay at -1,
// as a record does not hold its position, and the caller must set them before writing. The object
// is cleared before the check, so a refused cell also wipes what was staged.
void TXLSCellMMU::ReadFormula(const TMMUCellRef& Ref) {
  TXLSFormulaHelper& F = *Formula_;
  F.Clear();
  if (!Ref.Data || !IsFormula(Ref.TypeCode)) throw Exception("Invalid XLate code");
  TFormulaLayout L = Layout(Ref.TypeCode, Ref.Data);
  const std::uint8_t* d = Ref.Data;
  F.FormulaKind = L.Flags & 0x1F;
  F.Style = L.Style;
  switch (L.Type) {
    case mctFormulaFloat: F.SetResultFloat(LoadDouble(d + L.ResultPos)); break;
    case mctFormulaString: {
      std::u16string t;
      GetFormulaString(Ref, t);
      F.SetResultString(t);
      break;
    }
    case mctFormulaBoolean: F.SetResultBoolean(d[L.ResultPos] == 1); break;
    case mctFormulaError:
      // A stored error code 0 would be refused by SetResultError; keep it as stored.
      F.ResultKind = cvkErrorFormula;
      F.Result[0] = d[L.ResultPos];
      break;
  }
  // Must follow the switch above, because the SetResult calls clear this flag.
  F.NoResult = (L.Flags & mffNoResult) != 0;
  const std::uint8_t* body = d + L.BodyPos;
  switch (F.FormulaKind) {
    case mfkDataTable:
      F.DataTableFlags = body[1];
      // The body is 14 bytes: a lead byte, the flags, R1 at offsets 2 to 7 and R2 at 8 to 13.
      F.SetDataTableR1(load_le16(body + 2), LoadI32(body + 4));
      F.SetDataTableR2(load_le16(body + 8), LoadI32(body + 10));
      break;
    case mfkArrayMember:
    case mfkArrayMember97:
    case mfkDataTableMember:
      F.MasterCol = load_le16(body + 1);
      F.MasterRow = LoadI32(body + 3);
      break;
    default:
      switch (L.Marker) {
        case FORMULA_BODY_UTF16:
          F.SourceText.resize(static_cast<std::size_t>(L.BodyLen));
          for (int i = 0; i < L.BodyLen; ++i) F.SourceText[static_cast<std::size_t>(i)] = load_le16(body + 2 * i);
          break;
        case FORMULA_BODY_8BIT: F.SourceText.assign(body, body + L.BodyLen); break;
        case FORMULA_BODY_PTGS: F.SetPtgsCopy(body, L.BodyLen); break;
        default: throw Exception("Invalid stored formula");
      }
  }
  F.HasArea = (L.Flags & mffHasArea) != 0;
  if (F.HasArea) {
    const std::uint8_t* a = d + L.AreaPos;
    F.Area.Col1 = load_le16(a);
    F.Area.Row1 = LoadI32(a + 2);
    F.Area.Col2 = load_le16(a + 6);
    F.Area.Row2 = LoadI32(a + 8);
  }
  F.HasDataTableRefs = (L.Flags & mffHasDataTable) != 0;
  if (F.HasDataTableRefs) {
    const std::uint8_t* t = d + L.DataTablePos;
    // These flags share a field with those of the data table kind and replace them when a record
    // carries both.
    F.DataTableFlags = t[0];
    F.SetDataTableR1(load_le16(t + 1), LoadI32(t + 3));
    F.SetDataTableR2(load_le16(t + 7), LoadI32(t + 9));
  }
}

// The two outputs must be read together. A number returns 0 with NotNumber false, an error returns
// its code with NotNumber false, and an empty, blank, text or boolean cell returns 0 with
// NotNumber true.
std::uint8_t TXLSCellMMU::GetNumberOrError(int Col, int Row, double& Value, bool& NotNumber) {
  Value = 0;
  NotNumber = true;
  TMMUCellRef ref;
  if (!FindCell(Col, Row, ref)) return 0;
  switch (XLate(ref.TypeCode)) {
    case cvkFloat:
    case cvkFloatFormula:
      Value = GetFloat(ref);
      NotNumber = false;
      return 0;
    case cvkError: NotNumber = false; return GetError(ref);
    case cvkErrorFormula: NotNumber = false; return GetFormulaError(ref);
    default: return 0;
  }
}

// Returns false for an absent or blank cell. A text cell returns true even when its text is empty.
bool TXLSCellMMU::GetAsText(int Col, int Row, std::u16string& Text) {
  Text.clear();
  TMMUCellRef ref;
  if (!FindCell(Col, Row, ref)) return false;
  switch (XLate(ref.TypeCode)) {
    case cvkBlank: return false;
    case cvkBoolean: Text = BooleanTexts().Of(GetBoolean(ref)); break;
    case cvkBooleanFormula: Text = BooleanTexts().Of(GetFormulaBoolean(ref)); break;
    case cvkError: Text = Xc12ErrorToText(GetError(ref)); break;
    case cvkErrorFormula: Text = Xc12ErrorToText(GetFormulaError(ref)); break;
    case cvkString: GetString(ref, Text); break;
    case cvkStringFormula: GetFormulaString(ref, Text); break;
    case cvkFloat:
    // GetFloat covers both cases, since it passes a float formula on to GetFormulaFloat.
    case cvkFloatFormula: Text = GeneralFloatText(GetFloat(ref)); break;
  }
  return true;
}

}  // namespace workbook
