/*
 * Stores and looks up values cached from linked workbooks. A lookup usually runs in stages: a book
 * text becomes a link index, a sheet or defined name becomes a position within that book, and the
 * cell is then searched by row and column. Failed searches answer -1 or false instead of raising,
 * so callers must test each result before using it as the next index. Values carry a type tag that
 * selects which field is meaningful and how it is turned into text.
 */
#include "workbook/external_links.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "workbook/biff_codecs.h"
#include "workbook/cell_references.h"
#include "workbook/exceptions.h"
#include "workbook/format_settings.h"

namespace workbook {

namespace {

// Book and sheet names compare without regard to letter case, for every script's letters.
std::u16string UpperName(const std::u16string& S) { return UpperCaseW(S); }

// A decimal integer of at most 9 digits, nothing else.
bool ParseSmallInt(const std::u16string& S, int& Value) {
  // Nine digits at most give 999999999, which fits a 32-bit int, so the accumulation below cannot
  // overflow.
  if (S.empty() || S.size() > 9) return false;
  Value = 0;
  for (char16_t c : S) {
    if (c < u'0' || c > u'9') return false;
    Value = Value * 10 + (c - u'0');
  }
  return true;
}

}  // namespace

// Like the other setters, clears first so that nothing of an earlier type, such as a long string,
// stays behind the new tag.
void TXc12XCellValue::SetAsBoolean(bool Value) {
  Clear();
  ValueType = xvtBoolean;
  Byte = Value ? 1 : 0;
}

void TXc12XCellValue::SetAsError(std::uint8_t Code) {
  Clear();
  ValueType = xvtError;
  Byte = Code;
}

void TXc12XCellValue::SetAsFloat(double Value) {
  Clear();
  ValueType = xvtNumber;
  Number = Value;
}

void TXc12XCellValue::SetAsString(const std::u16string& Text) {
  Clear();
  ValueType = xvtString;
  String = Text;
}

void TXc12XCellValue::SetNil(bool Flag) {
  Clear();
  if (Flag) ValueType = xvtNil;
}

// Formats in three steps: 15 significant digits, a shortened exponent, then the separator. The
// rounding hides binary noise, so 0.1 + 0.2 gives 0.3. Infinities and NaN leave early as fixed
// words.
std::u16string XLinkFloatToStr(double Value) {
  if (std::isnan(Value)) return u"NAN";
  if (std::isinf(Value)) return Value > 0 ? u"INF" : u"-INF";
  if (Value == 0) Value = 0;  // no "-0"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", Value);
  // "1E+20" -> "1E20", "1E-07" -> "1E-7".
  std::string s(buf);
  std::size_t e = s.find('E');
  if (e != std::string::npos) {
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    bool neg = !exp.empty() && exp[0] == '-';
    // The sign was saved in neg, so only digits remain for the zero stripping, which keeps at
    // least one.
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.erase(0, 1);
    while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
    s = mant + "E" + (neg ? "-" : "") + exp;
  }
  std::u16string out;
  const char16_t dec = TFormatSettings::GetDecimalSeparator();
  // Swapped in last, since the exponent handling works on the plain text; with a comma as
  // separator 1.5 becomes "1,5".
  for (char c : s) out.push_back(c == '.' ? dec : static_cast<char16_t>(c));
  return out;
}

std::u16string TXc12XCellValue::GetAsString() const {
  switch (ValueType) {
    case xvtBoolean: return Byte ? BooleanTexts().True : BooleanTexts().False;
    case xvtError: return Xc12ErrorToText(Byte);
    case xvtNumber: return XLinkFloatToStr(Number);
    case xvtString: return String;
    default: return {};
  }
}

std::u16string TXc12XCell::GetRef() const { return ColRowToRefStr(Col, Row); }

bool TXc12XCell::SetRef(const std::u16string& Text) {
  // Parsed into locals so that a failed parse leaves the cell's position alone.
  int c = 0, r = 0;
  if (!RefStrToColRow(Text, c, r)) return false;
  Col = c;
  Row = r;
  return true;
}

bool TXc12XSheetData::FindValue(int Col, int Row, TXc12XCellValue& Value) const {
  for (const auto& row : items_) {
    if (row->Row != Row) continue;
    for (const auto& cell : *row) {
      if (cell->Col == Col) {
        Value.AssignValue(*cell);
        return true;
      }
    }
    // The first row with this number settles the search; a later row with the same number is not
    // looked at. Value is untouched on failure.
    return false;
  }
  return false;
}

int TXc12XExternalBook::FindSheet(const std::u16string& Name) const {
  const std::u16string key = UpperName(Name);
  for (std::size_t i = 0; i < SheetNames.size(); ++i)
    if (UpperName(SheetNames[i]) == key) return static_cast<int>(i);
  return -1;
}

int TXc12XExternalBook::FindName(const std::u16string& Name, int Sheet) const {
  const std::u16string key = UpperName(Name);
  for (int i = 0; i < DefinedNames.Count(); ++i) {
    const TXc12XDefinedName& n = *DefinedNames.GetItem(i);
    // Any negative sheetId counts as the whole book, but the Sheet argument is not normalised:
    // pass exactly -1 for book-wide names.
    if ((n.sheetId < 0 ? -1 : n.sheetId) == Sheet && UpperName(n.name) == key) return i;
  }
  return -1;
}

// For "='Costs'!$A$2:$B$3" the equals sign goes, the last "!" splits off the sheet, the quotes are
// removed, and the colon divides the corners $A$2 and $B$3. The outputs may be partly written when
// the result is false, so use them only after true.
bool TXc12XExternalBook::NameArea(int Index, int& Sheet, int& Col1, int& Row1, int& Col2, int& Row2) const {
  if (Index < 0 || Index >= DefinedNames.Count()) return false;
  std::u16string_view text = DefinedNames.GetItem(Index)->refersTo;
  if (!text.empty() && text[0] == u'=') text.remove_prefix(1);
  // Searched from the end because a quoted sheet name may itself contain "!".
  const std::size_t bang = text.rfind(u'!');
  if (bang == std::u16string_view::npos) return false;
  std::u16string_view sheet = text.substr(0, bang);
  std::u16string name;
  if (sheet.size() >= 2 && sheet.front() == u'\'' && sheet.back() == u'\'') {
    sheet = sheet.substr(1, sheet.size() - 2);
    for (std::size_t i = 0; i < sheet.size(); ++i) {
      name += sheet[i];
      // A doubled apostrophe inside the quotes stands for one, so 'Bob''s' becomes Bob's; the
      // extra step skips the second.
      if (sheet[i] == u'\'' && i + 1 < sheet.size() && sheet[i + 1] == u'\'') ++i;
    }
  } else {
    name = sheet;
  }
  Sheet = FindSheet(name);
  if (Sheet < 0) return false;
  const std::u16string_view cells = text.substr(bang + 1);
  const std::size_t colon = cells.find(u':');
  bool abs = false;
  try {
    if (!RefStrToColRowAbs(cells.substr(0, colon), Col1, Row1, abs, abs)) return false;
    // Without a colon the substr above took the whole text, and the single cell becomes an area of
    // one.
    if (colon == std::u16string_view::npos) {
      Col2 = Col1;
      Row2 = Row1;
      return true;
    }
    return RefStrToColRowAbs(cells.substr(colon + 1), Col2, Row2, abs, abs);
  } catch (const EConvertError&) {
    return false;  // a row that is no number
  }
}

int TXc12DataXLinks::Find(const std::u16string& BookText) const {
  int n = 0;
  // Text made of one to nine digits is taken only as a link number: "2" gives index 1, while "0"
  // or a number beyond the count gives -1 without trying the targets.
  if (ParseSmallInt(BookText, n)) return n >= 1 && n <= Count() ? n - 1 : -1;
  const std::u16string key = UpperName(BookText);
  for (int i = 0; i < Count(); ++i)
    if (UpperName(GetItem(i)->ExternalBook.Target) == key) return i;
  return -1;
}

bool TXc12DataXLinks::GetValue(int LinkIndex, int SheetIndex, int Col, int Row, TXc12XCellValue& Value) const {
  if (LinkIndex < 0 || LinkIndex >= Count()) return false;
  const TXc12XSheetDataSet& set = GetItem(LinkIndex)->ExternalBook.SheetDataSet;
  // A sheet index from a damaged file must not reach past the list.
  if (SheetIndex < 0 || SheetIndex >= set.Count()) return false;
  // SheetIndex is a position in the cached sheet list; the sheetId stored with each entry is not
  // consulted.
  return set.GetItem(SheetIndex)->FindValue(Col, Row, Value);
}

}  // namespace workbook
