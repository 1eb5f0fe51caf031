// Cells, rows and columns of a worksheet part, handed over by the binding as the parser meets them.
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/calendar.h"
#include "core/unicode.h"
#include "formula/formula_handler.h"
#include "ooxml/spreadsheetml/gen/spreadsheetml.h"
#include "ooxml/xlsx/xlsx_reader.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_format_editor.h"
#include "workbook/cell_references.h"
#include "workbook/cell_store.h"
#include "workbook/error_manager.h"
#include "workbook/exceptions.h"
#include "workbook/manager.h"
#include "workbook/shared_strings.h"
#include "workbook/style_sheet.h"
#include "xml/xml_values.h"

namespace ooxml {

namespace wb = workbook;
using namespace sml;

namespace {

// The cell types as the binding decodes the t attribute.
constexpr std::uint8_t ctBoolean = ST_CellType_::b, ctNumber = ST_CellType_::n, ctDate = ST_CellType_::d,
                       ctError = ST_CellType_::e, ctShared = ST_CellType_::s, ctString = ST_CellType_::str,
                       ctInline = ST_CellType_::inlineStr;

constexpr int kMaxRow = 1048575;
constexpr int kMaxCol = 16383;

// Digits at Text[Pos..Pos+Count); false when there are not that many.
bool Digits(const std::u16string& Text, std::size_t& Pos, int Count, int& Value) {
  Value = 0;
  for (int i = 0; i < Count; ++i, ++Pos) {
    if (Pos >= Text.size() || Text[Pos] < u'0' || Text[Pos] > u'9') return false;
    Value = Value * 10 + (Text[Pos] - u'0');
  }
  return true;
}

// The text of an inline string; its runs are not kept, only their text.
std::u16string InlineText(const TCT_Cell& C) {
  std::u16string text = C.is->t;
  for (int i = 0; i < C.is->r.Count(); ++i) text += C.is->r[i]->t;
  return text;
}

}  // namespace

namespace {

// A span of time ("PT24H0M0.000S", "P1DT6H", "-PT30M") in days; NaN for any other text. Years and
// months have no fixed length in days: a span that gives them is none.
double SpanDays(const std::u16string& Text) {
  std::size_t p = 0;
  const bool negative = p < Text.size() && Text[p] == u'-';
  if (negative) ++p;
  if (p >= Text.size() || Text[p++] != u'P') return NAN;
  double seconds = 0;
  bool time = false, any = false;
  while (p < Text.size()) {
    if (Text[p] == u'T' && !time) {
      time = true;
      ++p;
      continue;
    }
    double number = 0;
    std::size_t digits = 0;
    for (; p < Text.size() && Text[p] >= u'0' && Text[p] <= u'9'; ++p, ++digits)
      number = number * 10 + (Text[p] - u'0');
    if (p < Text.size() && Text[p] == u'.') {
      double scale = 0.1;
      for (++p; p < Text.size() && Text[p] >= u'0' && Text[p] <= u'9'; ++p, ++digits, scale /= 10)
        number += (Text[p] - u'0') * scale;
    }
    if (digits == 0 || p >= Text.size()) return NAN;
    const char16_t unit = Text[p++];
    if (!time && unit == u'D') seconds += number * 86400;
    else if (!time && unit == u'W') seconds += number * 7 * 86400;
    else if (time && unit == u'H') seconds += number * 3600;
    else if (time && unit == u'M') seconds += number * 60;
    else if (time && unit == u'S') seconds += number;
    else return NAN;
    any = true;
  }
  if (!any) return NAN;
  return (negative ? -seconds : seconds) / 86400.0;
}

// Text of the file quoted in a message, cut to a readable length.
std::u16string Quoted(const std::u16string& Text) {
  constexpr std::size_t kMost = 64;
  return u"\"" + (Text.size() <= kMost ? Text : Text.substr(0, kMost) + u"...") + u"\"";
}

}  // namespace

// An ISO 8601 date, time or date and time ("2024-03-01", "2024-03-01T12:30:00.5Z", "12:30:00") or a
// span of time ("PT24H0M0.000S") as a serial number of the workbook's date system; NaN when the text
// is none of those.
double TXLSReadXLSX::DateSerial(const std::u16string& Text) const {
  if (!Text.empty() && (Text[0] == u'P' || Text[0] == u'-')) return SpanDays(Text);
  std::size_t p = 0;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  double days = 0;
  bool date = false;
  if (Text.size() >= 10 && Text[4] == u'-') {
    if (!Digits(Text, p, 4, y) || Text[p++] != u'-' || !Digits(Text, p, 2, mo) || Text[p++] != u'-' ||
        !Digits(Text, p, 2, d))
      return NAN;
    if (mo < 1 || mo > 12 || d < 1 || d > 31) return NAN;
    date = true;
    const bool is1904 = Manager_->Workbook->WorkbookPr.date1904;
    const std::int64_t n = core::days_from_civil(y, mo, d);
    if (is1904) {
      days = static_cast<double>(n - core::days_from_civil(1904, 1, 1));
    } else {
      days = static_cast<double>(n - core::kDateSerialEpoch);
      // The 1900 system counts a 29 February 1900 that never was: the days of 1900 before it are one
      // less. 30 December 1899 is serial 0, the day every time without a date is written on.
      if (days >= 1 && days < 61) days -= 1;
    }
    if (p < Text.size() && Text[p] == u'T') ++p;
  }
  if (p < Text.size()) {
    if (!Digits(Text, p, 2, h) || p >= Text.size() || Text[p++] != u':' || !Digits(Text, p, 2, mi)) return NAN;
    double frac = 0;
    if (p < Text.size() && Text[p] == u':') {
      ++p;
      if (!Digits(Text, p, 2, s)) return NAN;
      if (p < Text.size() && Text[p] == u'.') {
        ++p;
        double scale = 0.1;
        while (p < Text.size() && Text[p] >= u'0' && Text[p] <= u'9') {
          frac += (Text[p++] - u'0') * scale;
          scale /= 10;
        }
      }
    }
    if (h > 24 || mi > 59 || s > 60) return NAN;
    // A time in UTC ("...T08:27:48.765Z") or with a zone ("...T10:10:10+02:00") is the time as
    // written: a serial has no zone.
    if (p + 1 == Text.size() && Text[p] == u'Z') {
      ++p;
    } else if (p < Text.size() && (Text[p] == u'+' || Text[p] == u'-')) {
      int zh = 0, zm = 0;
      ++p;
      if (!Digits(Text, p, 2, zh)) return NAN;
      if (p < Text.size() && Text[p] == u':') ++p;
      if (p < Text.size() && !Digits(Text, p, 2, zm)) return NAN;
      if (zh > 14 || zm > 59) return NAN;
    }
    if (p != Text.size()) return NAN;
    days += (h * 3600 + mi * 60 + s + frac) / 86400.0;
  } else if (!date) {
    return NAN;
  }
  return days;
}

bool TXLSReadXLSX::RowPastTheLast() const {
  return RowObject_ && (RowObject_->r > kMaxRow + 1 || (RowObject_->r == 0 && PrevRow_ >= kMaxRow));
}

// The cell's place: its reference, or (without one) the cell after the one before in its row. A
// reference in lower case ("a1") is the cell it names, as other readers take it; one that names no
// cell of the grid leaves the cell out with a warning (false).
bool TXLSReadXLSX::CellPosition(const TCT_Cell& C, int& Col, int& Row) {
  // The cells of a row past the last are left out with it, named when the row ends.
  if (RowPastTheLast()) return false;
  if (!C.r.empty()) {
    auto onGrid = [&](const std::u16string& R) {
      return wb::RefStrToColRow(R, Col, Row) && Col >= 0 && Col <= kMaxCol && Row >= 0 && Row <= kMaxRow;
    };
    if (!onGrid(C.r)) {
      std::u16string upper = C.r;
      for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
      if (upper == C.r || !onGrid(upper)) {
        if (Manager_->Errors)
          Manager_->Errors->Warning(u"Cell reference " + Quoted(C.r) + u" in sheet \"" + CurrentSheet_->Name +
                                        u"\" names no cell of the sheet: the cell is left out",
                                    2002);
        return false;
      }
    }
  } else {
    if (RowObject_) CheckRowNumber(*RowObject_);
    Row = RowObject_ && RowObject_->r > 0 ? RowObject_->r - 1 : PrevRow_ + 1;
    Col = NewRow_ ? 0 : LastCol_ + 1;
    if (Col > kMaxCol) throw wb::Exception("A cell without reference lies beyond the last column");
  }
  LastCol_ = Col;
  NewRow_ = false;
  return true;
}

int TXLSReadXLSX::CellStyle(int S, int Col, int Row, int LastCol) const {
  if (S >= 0 && S < Manager_->StyleSheet->XFs->Count()) [[likely]]
    return S;
  CellFormatNotDefined(S, Col, Row, LastCol);
  return 0;
}

void TXLSReadXLSX::CellFormatNotDefined(int S, int Col, int Row, int LastCol) const {
  // An index that did not read as a number (past 32 bits, say) reads as -1.
  if (Manager_->Errors && !StylesLeftOut_)
    Manager_->Errors->Warning(
        wb::CellFormatNotDefinedText(Col, Row, LastCol, CurrentSheet_->Name, S, Manager_->StyleSheet->XFs->Count()),
        2002);
}

// The target area of the array formula or data table at (Col, Row); a ref that is no area makes
// the master its own target.
const TXLSReadXLSX::TArrayArea& TXLSReadXLSX::AddArrayArea(const TCT_CellFormula& F, int Col, int Row) {
  int c1, r1, c2, r2;
  if (!wb::AreaStrToColRow(F.ref, c1, r1, c2, r2)) {
    c1 = c2 = Col;
    r1 = r2 = Row;
  }
  return ArrayAreas_.emplace_back(TArrayArea{c1, r1, c2, r2, Col, Row, F.t == ST_CellFormulaType_::dataTable});
}

const TXLSReadXLSX::TArrayArea* TXLSReadXLSX::ArrayAreaOf(int Col, int Row) const {
  for (const TArrayArea& a : ArrayAreas_)
    if (Col >= a.Col1 && Col <= a.Col2 && Row >= a.Row1 && Row <= a.Row2) return &a;
  return nullptr;
}

wb::TXLSFormulaHelper& TXLSReadXLSX::FormulaOf(int Col, int Row, int Style) const {
  wb::TXLSFormulaHelper& h = CurrentSheet_->Cells->FormulaHelper();
  h.Clear();
  h.Col = Col;
  h.Row = Row;
  h.Style = Style;
  h.FormulaKind = wb::mfkNormal;
  return h;
}

// The cached result of a formula cell, by the cell's type.
void TXLSReadXLSX::SetFormulaResult(const TCT_Cell& C, wb::TXLSFormulaHelper& H) const {
  if (C.v.empty() && C.t != ctString && C.t != ctInline) {
    // Written without a cached value: the cell holds no result (not a 0) until it is calculated.
    H.SetResultFloat(0);
    H.NoResult = true;
    return;
  }
  switch (C.t) {
    case ctBoolean: H.SetResultBoolean(CellBoolean(C.v, H.Col, H.Row)); break;
    case ctDate:
      // A cached date that does not read keeps its text, as a value cell's does.
      if (const double serial = CellDate(C.v, H.Col, H.Row); !std::isnan(serial)) H.SetResultFloat(serial);
      else H.SetResultString(C.v);
      break;
    case ctError:
      if (const std::uint8_t code = CellError(C.v, H.Col, H.Row); code != 0) H.SetResultError(code);
      else H.SetResultString(C.v);
      break;
    case ctString: H.SetResultString(C.v); break;
    case ctNumber: H.SetResultFloat(CellNumber(C.v, H.Col, H.Row)); break;
    case ctShared:
    case ctInline: {
      std::u16string text;
      if (FormulaResultText(C, H.Col, H.Row, text)) {
        H.SetResultString(text);
      } else {
        H.SetResultFloat(0);
        H.NoResult = true;
      }
      break;
    }
    default: throw wb::Exception("Unsupported type of formula cell: " + std::to_string(C.t));
  }
}

std::u16string TXLSReadXLSX::InlineCellText(const TCT_Cell& C, int Col, int Row) const {
  const bool inline_ = C.is->WasRead();
  if (!C.v.empty() && Manager_->Errors)
    Manager_->Errors->Warning(u"Cell " + wb::ColRowToRefStr(Col, Row) + u" of sheet \"" + CurrentSheet_->Name +
                                  (inline_ ? u"\" is an inline string with a <v> element beside its <is>: the <is> "
                                             u"text is read"
                                           : u"\" is an inline string without an <is> element: the text of its <v> "
                                             u"is read"),
                              2002);
  // Without its is element the v is the only text the cell has.
  return inline_ ? InlineText(C) : C.v;
}

bool TXLSReadXLSX::FormulaResultText(const TCT_Cell& C, int Col, int Row, std::u16string& Text) const {
  if (C.t == ctInline) {
    Text = !C.is->WasRead() && !C.v.empty() ? InlineCellText(C, Col, Row) : InlineText(C);
    return true;
  }
  const int index = XmlStrToIntDef(C.v, -1);
  if (index >= 0 && index < Manager_->SST->Count()) {
    Text = Manager_->SST->GetText(index);
    return true;
  }
  if (Manager_->Errors)
    Manager_->Errors->Warning(u"Shared string index " + C.v + u" of formula cell " + wb::ColRowToRefStr(Col, Row) +
                                  u" of sheet \"" + CurrentSheet_->Name +
                                  u"\" is not in the shared-string table: the formula keeps no cached result",
                              2002);
  return false;
}

// The number of a cell. One beyond the double range is the largest double of its sign and text that
// is no number is 0, each with a warning naming the cell: neither is left to pass as a value.
double TXLSReadXLSX::CellNumber(const std::u16string& V, int Col, int Row) const {
  double value;
  if (TryXmlStrToFloat(V, value)) return value;
  const std::string text = core::utf16_to_utf8(V);
  // strtod takes spellings (hexadecimal, "infinity") that are no numbers of a cell.
  const bool decimal = !text.empty() && text.find_first_not_of("0123456789+-.eE \t\r\n") == std::string::npos;
  char* end = nullptr;
  errno = 0;
  const double parsed = decimal ? std::strtod(text.c_str(), &end) : 0;
  const bool overflow = decimal && errno == ERANGE && std::isinf(parsed);
  value = overflow ? std::copysign(std::numeric_limits<double>::max(), parsed) : 0;
  if (Manager_->Errors) {
    const std::u16string where =
        u"\"" + V + u"\" in cell " + wb::ColRowToRefStr(Col, Row) + u" of sheet \"" + CurrentSheet_->Name + u"\"";
    Manager_->Errors->Warning(
        overflow ? u"Number " + where + u" lies beyond the range of numbers; read as " + XmlFloatToStr(value)
                 : u"Invalid number " + where + u" read as 0",
        2002);
  }
  return value;
}

// The index of a t="s" cell, checked against the table; -1 for a cell left empty.
int TXLSReadXLSX::StringIndex(const std::u16string& V, int Col, int Row) const {
  const int index = XmlStrToIntDef(V, -1);
  if (index < 0 || index >= Manager_->SST->Count()) return NoSharedString(V, Col, Row);
  return index;
}

int TXLSReadXLSX::NoSharedString(const std::u16string& V, int Col, int Row) const {
  // Such cells read as others read them: empty, said once for each sheet. An index the table does
  // not hold, or one into a table that the relationships name but the package lacks.
  if (!NoStringsTold_ && Manager_->Errors) {
    NoStringsTold_ = true;
    Manager_->Errors->Warning(
        u"Shared string index " + V + u" in cell " + wb::ColRowToRefStr(Col, Row) + u" of sheet \"" +
            (CurrentSheet_ ? CurrentSheet_->Name : std::u16string()) + u"\" (and any others of the sheet) " +
            (SharedStringsMissing_ ? u"refers into a shared-string table the package does not hold"
                                   : u"is not in the shared-string table") +
            u": left empty",
        2002);
  }
  return -1;
}

// A value that does not read as its cell's type says, and what the cell holds instead.
void TXLSReadXLSX::CellValueNotRead(const std::u16string& What, const std::u16string& V, int Col, int Row,
                                    const std::u16string& ReadAs) const {
  if (Manager_->Errors)
    Manager_->Errors->Warning(What + u" " + Quoted(V) + u" in cell " + wb::ColRowToRefStr(Col, Row) + u" of sheet \"" +
                                  CurrentSheet_->Name + u"\" read as " + ReadAs,
                              2002);
}

// The serial of a t="d" cell; NaN, with a warning naming the cell, for a text that is no ISO 8601
// date, time or span: the cell keeps the text.
double TXLSReadXLSX::CellDate(const std::u16string& V, int Col, int Row) const {
  const double serial = DateSerial(V);
  if (std::isnan(serial)) CellValueNotRead(u"Invalid date", V, Col, Row, u"text");
  return serial;
}

// The value of a t="b" cell: 1, 0, true or false. Another number is TRUE unless it is 0, any other
// text FALSE, each with a warning naming the cell.
bool TXLSReadXLSX::CellBoolean(const std::u16string& V, int Col, int Row) const {
  if (V == u"1" || V == u"true") return true;
  if (V == u"0" || V == u"false") return false;
  double number = 0;
  const bool value = TryXmlStrToFloat(V, number) && number != 0;
  CellValueNotRead(u"Invalid boolean", V, Col, Row, value ? u"TRUE" : u"FALSE");
  return value;
}

// The code of a t="e" cell's value; 0, with a warning naming the cell, for a value the model does
// not know: the cell keeps the text.
std::uint8_t TXLSReadXLSX::CellError(const std::u16string& V, int Col, int Row) const {
  const int code = wb::ErrorTextToXc12Error(V);
  if (code <= 0) CellValueNotRead(u"Unknown error value", V, Col, Row, u"text");
  return static_cast<std::uint8_t>(code > 0 ? code : 0);
}

std::u16string TXLSReadXLSX::CompileFailure(const std::u16string& Text, std::vector<std::uint8_t>& Tokens, int Col,
                                            int Row) {
  wb::TXLSErrorManager* errors = Manager_->Errors;
  if (errors) errors->SetLastError(0);
  std::u16string why;
  try {
    // The file's formulas always use '.' and ','.
    if (FormulaHandler_->EncodeCellFormula(Text, Tokens, CurrentSheet_->Index, Col, Row, true) > 0) return {};
  } catch (const wb::Exception& e) {
    // The error manager raises compile errors unless it collects them.
    why = core::utf8_to_utf16(e.what());
  }
  Tokens.clear();
  if (why.empty() && errors && errors->GetLastError() != 0)
    why = errors->GetSaveToList() && !errors->Messages().empty() ? errors->Messages().back().Text
                                                                 : errors->BuildMessage(u"", errors->GetLastError());
  return why.empty() ? u"not a formula" : why;
}

bool TXLSReadXLSX::SharedFormula(const TCT_CellFormula& F, int Col, int Row, std::vector<std::uint8_t>& Tokens,
                                 std::u16string& Text) {
  Tokens.clear();
  Text.clear();
  if (!F.text.empty()) {
    // The master: its text compiles once.
    TSharedFormula& sf = SharedFormulas_[F.si];
    sf.MasterCol = Col;
    sf.MasterRow = Row;
    if (!wb::AreaStrToColRow(F.ref, sf.Col1, sf.Row1, sf.Col2, sf.Row2)) {
      sf.Col1 = sf.Col2 = Col;
      sf.Row1 = sf.Row2 = Row;
    }
    sf.Ptgs.clear();
    sf.Text.clear();
    if (FormulaHandler_) {
      const std::u16string why = CompileFailure(F.text, sf.Ptgs, Col, Row);
      // Once for the group: every cell of it keeps its text and calculates to #NAME?.
      if (!why.empty() && Manager_->Errors)
        Manager_->Errors->Warning(u"The shared formula \"" + F.text + u"\" of sheet \"" + CurrentSheet_->Name +
                                      u"\" over " + wb::AreaToRefStr(sf.Col1, sf.Row1, sf.Col2, sf.Row2) +
                                      u" does not compile here (" + why +
                                      u"): its cells keep their formula text and calculate to #NAME?",
                                  2002);
    }
    if (sf.Ptgs.empty()) sf.Text = F.text;
    Tokens = sf.Ptgs;
    Text = sf.Text;
    return true;
  }
  // A member, also one outside the master's area (its si is what names the formula): the master's
  // formula with the relative references moved by the member's distance.
  const auto it = SharedFormulas_.find(F.si);
  if (it == SharedFormulas_.end()) return false;
  const TSharedFormula& sf = it->second;
  if (sf.Ptgs.empty()) {
    Text = formula::OffsetRelativeRefText(sf.Text, Col - sf.MasterCol, Row - sf.MasterRow);
    return true;
  }
  Tokens = sf.Ptgs;
  formula::OffsetRelativeRefTokens(Tokens.data(), static_cast<int>(Tokens.size()), Col - sf.MasterCol,
                                   Row - sf.MasterRow);
  return true;
}

void TXLSReadXLSX::WriteResultAsValue(const wb::TXLSFormulaHelper& H, int Col, int Row, int Style) {
  wb::TXLSCellMMU& cells = *CurrentSheet_->Cells;
  if (H.NoResult) {
    cells.WriteBlank(Col, Row, 0, Style);
    return;
  }
  switch (H.ResultKind) {
    case wb::cvkStringFormula: cells.WriteString(Col, Row, Style, H.GetResultString()); break;
    case wb::cvkBooleanFormula: cells.WriteBoolean(Col, Row, Style, H.GetResultBoolean()); break;
    case wb::cvkErrorFormula: cells.WriteError(Col, Row, Style, H.GetResultError()); break;
    default: cells.WriteFloat(Col, Row, Style, H.GetResultFloat()); break;
  }
}

void TXLSReadXLSX::CheckGivenAgain(int Col, int Row) {
  Appender_->Flush();
  wb::TMMUCellRef ref;
  if (CurrentSheet_->Cells->FindCell(Col, Row, ref) && Manager_->Errors)
    Manager_->Errors->Warning(u"Cell " + wb::ColRowToRefStr(Col, Row) + u" of sheet \"" + CurrentSheet_->Name +
                                  u"\" is given again: the cell holds what is given last",
                              2002);
}

void TXLSReadXLSX::ReadCell(TCT_Cell& C) {
  const bool vGiven = C.VGiven;
  C.VGiven = false;
  int col, row;
  if (!CellPosition(C, col, row)) return;
  if (!InOrder(col, row)) [[unlikely]]
    CheckGivenAgain(col, row);
  if (C.cm > 0 || C.vm > 0) [[unlikely]]
    CurrentSheet_->CellMetadata[{row, col}] = {C.cm, C.vm};
  wb::TXLSCellMMU& cells = *CurrentSheet_->Cells;
  const int style = CellStyle(C.s, col, row);
  const TArrayArea* area = ArrayAreas_.empty() ? nullptr : ArrayAreaOf(col, row);
  // An f element without text that no shared, array or table formula gives holds no formula (<f ca="1"/>
  // over a cell a result spills into): the cell is its value, as other readers take it.
  const bool formula = C.f->Assigned() && (C.f->t != ST_CellFormulaType_::normal || !C.f->text.empty());
  if (!formula && !area && !C.v.empty()) {
    // A plain value (nearly every cell) joins its row's vector, which is written when the row ends.
    switch (C.t) {
      case ctBoolean: Appender_->WriteBoolean(col, row, style, CellBoolean(C.v, col, row)); return;
      case ctNumber: Appender_->WriteFloat(col, row, style, CellNumber(C.v, col, row)); return;
      case ctDate:
        if (const double serial = CellDate(C.v, col, row); !std::isnan(serial)) {
          Appender_->WriteFloat(col, row, style, serial);
          return;
        }
        break;
      case ctError:
        if (const std::uint8_t code = CellError(C.v, col, row); code != 0) {
          Appender_->WriteError(col, row, style, code);
          return;
        }
        break;
      case ctShared: {
        const int index = StringIndex(C.v, col, row);
        if (index >= 0) Appender_->WriteStringIndex(col, row, style, index);
        return;
      }
      default: break;
    }
  }
  Appender_->Flush();
  // A member of a shared formula whose master the sheet never gave has no formula to keep.
  const bool orphan =
      C.f->Assigned() && C.f->t == ST_CellFormulaType_::shared && !SharedFormula(*C.f, col, row, Tokens_, SharedText_);
  if (orphan && Manager_->Errors)
    Manager_->Errors->Warning(u"Cell " + wb::ColRowToRefStr(col, row) + u" of sheet \"" + CurrentSheet_->Name +
                                  u"\" belongs to shared formula " + XmlIntToStr(C.f->si) +
                                  u", which no cell before it gives: the cell keeps its cached value only",
                              2002);
  if (formula && !orphan) {
    const TCT_CellFormula& f = *C.f;
    wb::TXLSFormulaHelper& h = FormulaOf(col, row, style);
    if (f.t == ST_CellFormulaType_::shared && !Tokens_.empty()) {
      h.SetPtgsRef(Tokens_.data());
      h.PtgsLen = static_cast<std::int32_t>(Tokens_.size());
    } else {
      h.SourceText = f.t == ST_CellFormulaType_::shared ? SharedText_ : f.text;
    }
    if (f.t == ST_CellFormulaType_::array || f.t == ST_CellFormulaType_::dataTable) {
      const TArrayArea& a = AddArrayArea(f, col, row);
      h.SetArea(a.Col1, a.Row1, a.Col2, a.Row2);
      h.FormulaKind = f.t == ST_CellFormulaType_::array ? wb::mfkArray : wb::mfkDataTable;
      if (f.t == ST_CellFormulaType_::dataTable) {
        h.DataTableFlags =
            static_cast<std::uint8_t>((f.del1 ? 1 : 0) | (f.del2 ? 2 : 0) | (f.dt2D ? 4 : 0) | (f.dtr ? 8 : 0));
        if (!f.r1.empty()) {
          h.SetDataTableR1Text(f.r1);
          if (!f.r2.empty()) h.SetDataTableR2Text(f.r2);
        }
      }
    }
    SetFormulaResult(C, h);
    h.FormulaOptions = static_cast<std::uint8_t>((f.t == ST_CellFormulaType_::array && f.aca ? 1 : 0) | (f.bx ? 2 : 0) |
                                                 (f.ca ? 4 : 0));
    try {
      cells.WriteFormula();
    } catch (const wb::Exception& e) {
      // A formula no cell can hold (one of 40,000 parentheses is longer than a cell's record) costs
      // that cell its formula, not the workbook its other cells.
      if (Manager_->Errors)
        Manager_->Errors->Warning(u"The formula of cell " + wb::ColRowToRefStr(col, row) + u" of sheet \"" +
                                      CurrentSheet_->Name + u"\" cannot be kept (" + core::utf8_to_utf16(e.what()) +
                                      u"): the cell keeps its value without the formula",
                                  2002);
      WriteResultAsValue(h, col, row, style);
    }
    return;
  }
  if (const TArrayArea* a = area) {
    // A cell of an array formula's or data table's result: it refers to its master.
    wb::TXLSFormulaHelper& h = FormulaOf(col, row, style);
    h.MasterCol = static_cast<std::uint16_t>(a->MasterCol);
    h.MasterRow = a->MasterRow;
    h.FormulaKind = a->DataTable ? wb::mfkDataTableMember : wb::mfkArrayMember;
    SetFormulaResult(C, h);
    cells.WriteFormula();
    return;
  }
  // An inline string cell without its is element holds no string: a blank, as other readers take it,
  // unless its v holds one.
  if (C.t == ctInline && (C.is->WasRead() || !C.v.empty())) {
    cells.WriteString(col, row, style, InlineCellText(C, col, row));
    return;
  }
  if (C.v.empty()) {
    // A v element without an index names no string: the cell is empty, and said to be.
    if (C.t == ctShared && vGiven && Manager_->Errors)
      Manager_->Errors->Warning(u"Cell " + wb::ColRowToRefStr(col, row) + u" of sheet \"" + CurrentSheet_->Name +
                                    u"\" is a shared-string cell without an index: it reads empty",
                                2002);
    cells.WriteBlank(col, row, 0, style);
    return;
  }
  // A date or error value that does not read keeps its text; a plain cell's was told above, an
  // orphan's is told here.
  switch (C.t) {
    case ctBoolean: cells.WriteBoolean(col, row, style, CellBoolean(C.v, col, row)); break;
    case ctNumber: cells.WriteFloat(col, row, style, CellNumber(C.v, col, row)); break;
    case ctError:
      if (const std::uint8_t code = orphan ? CellError(C.v, col, row) : wb::ErrorTextToXc12Error(C.v); code != 0)
        cells.WriteError(col, row, style, code);
      else cells.WriteString(col, row, style, C.v);
      break;
    case ctShared:
      if (const int index = StringIndex(C.v, col, row); index >= 0) cells.WriteStringIndex(col, row, style, index);
      break;
    case ctString: cells.WriteString(col, row, style, C.v); break;
    case ctDate:
      if (const double serial = orphan ? CellDate(C.v, col, row) : DateSerial(C.v); !std::isnan(serial))
        cells.WriteFloat(col, row, style, serial);
      else cells.WriteString(col, row, style, C.v);
      break;
    default: cells.WriteString(col, row, style, C.v); break;
  }
}

namespace {

inline bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

// What the plain cells' road takes of a cell: its attributes r, s and t (null when not given), the
// text of its f element (null when it has none) and the text of its v element.
struct TPlainCell {
  std::string_view r, s, t, f, v;
};

// Bytes a value or text may hold to be taken as written (kPlain): printable ASCII without a
// reference, a SpreadsheetML escape (_xHHHH_) or a "<". Anything else (line ends, which the parser
// may normalise, included) is left to the general road. An attribute's value holds those but its
// quote. One look-up a byte, in place of a test for each byte left out: the scans of a cell's
// bytes were most of the time the plain road took for itself.
enum : std::uint8_t { kPlain = 1, kPlainInDouble = 2, kPlainInSingle = 4 };
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0x20; c < 0x7F; ++c) {
    if (c == '&' || c == '_' || c == '<') continue;
    t[static_cast<std::size_t>(c)] = kPlain | (c != '"' ? kPlainInDouble : 0) | (c != '\'' ? kPlainInSingle : 0);
  }
  return t;
}();

inline bool PlainByte(char C) { return kByteClass[static_cast<unsigned char>(C)] & kPlain; }

// The cell <c r=".." s=".." t=".."><f>..</f><v>..</v></c> at P, with the attributes in any order,
// each at most once, the f element (without attributes) or not, and nothing else; its end, or null
// for any other form. End is the "<" after the bytes held: every scan stops there.
const char* ParsePlainCell(const char* P, const char* End, TPlainCell& C) {
  if (End - P < 4 || P[0] != '<' || P[1] != 'c' || !IsBlank(P[2])) return nullptr;
  P += 3;
  C = {};
  for (;;) {
    while (IsBlank(*P)) ++P;
    if (*P == '>') {
      ++P;
      break;
    }
    std::string_view* field;
    switch (*P) {
      case 'r': field = &C.r; break;
      case 's': field = &C.s; break;
      case 't': field = &C.t; break;
      default: return nullptr;
    }
    if (field->data() || P[1] != '=' || (P[2] != '"' && P[2] != '\'')) return nullptr;
    const char quote = P[2];
    const std::uint8_t inQuotes = quote == '"' ? kPlainInDouble : kPlainInSingle;
    const char* const from = P + 3;
    const char* to = from;
    while (kByteClass[static_cast<unsigned char>(*to)] & inQuotes) ++to;
    if (*to != quote) return nullptr;
    *field = std::string_view(from, static_cast<std::size_t>(to - from));
    P = to + 1;
  }
  // Blanks between the elements (a line end after each, as some writers put it) say nothing.
  while (P < End && IsBlank(*P)) ++P;
  if (End - P >= 3 && std::memcmp(P, "<f>", 3) == 0) {
    const char* const from = P + 3;
    const char* to = from;
    while (PlainByte(*to)) ++to;
    if (to == from || End - to < 4 || std::memcmp(to, "</f>", 4) != 0) return nullptr;
    C.f = std::string_view(from, static_cast<std::size_t>(to - from));
    for (P = to + 4; P < End && IsBlank(*P);) ++P;
  }
  if (End - P < 3 || std::memcmp(P, "<v>", 3) != 0) return nullptr;
  const char* const from = P + 3;
  const char* to = from;
  while (PlainByte(*to)) ++to;
  if (to == from || End - to < 4 || std::memcmp(to, "</v>", 4) != 0) return nullptr;
  C.v = std::string_view(from, static_cast<std::size_t>(to - from));
  for (to += 4; to < End && IsBlank(*to);) ++to;
  if (End - to < 4 || std::memcmp(to, "</c>", 4) != 0) return nullptr;
  return to + 4;
}

// Text into Out as UTF-16, when it is short (a date, an error's name).
bool Widen(std::string_view Text, std::u16string& Out) {
  if (Text.size() > 64) return false;
  Out.assign(Text.begin(), Text.end());
  return true;
}

}  // namespace

std::size_t TXLSReadXLSX::TakePlainCells(std::string_view Bytes) {
  const char* const begin = Bytes.data();
  const char* const end = begin + Bytes.size();
  const char* p = begin;
  const char* taken = begin;
  TPlainCell c;
  constexpr std::uint8_t kNone = ST_CellType_::XPG_UNSET;  // a type the road leaves
  for (;;) {
    while (IsBlank(*p)) ++p;
    const char* const next = ParsePlainCell(p, end, c);
    if (!next || c.r.empty()) break;
    // Every check the general road makes that could end in a warning or an error sends the cell
    // there instead.
    int col, row;
    if (!wb::RefStrToColRow(c.r, col, row) || col > kMaxCol || row > kMaxRow) break;
    // A cell out of order may be one given before, and a long formula one no cell holds: the
    // general road looks.
    if (row < OrderRow_ || (row == OrderRow_ && col <= OrderCol_) || c.f.size() > 4096) break;
    const int style = c.s.data() ? XmlStrToIntDef(c.s, -1) : 0;
    if (style < 0 || style >= Manager_->StyleSheet->XFs->Count()) break;
    std::uint8_t type = ctNumber;
    if (c.t.data()) {
      if (c.t.size() != 1) break;
      switch (c.t[0]) {
        case 'n': type = ctNumber; break;
        case 's': type = ctShared; break;
        case 'b': type = ctBoolean; break;
        case 'e': type = ctError; break;
        case 'd': type = ctDate; break;
        default: type = kNone; break;
      }
      if (type == kNone) break;
    }
    // A formula is taken with a number for its result, as most have; an f without text is no formula.
    if (c.f.data() && (type != ctNumber || c.f.empty())) break;
    if (!ArrayAreas_.empty() && ArrayAreaOf(col, row)) break;
    double number = 0;
    int index = 0;
    switch (type) {
      case ctNumber:
        if (!TryXmlStrToFloat(c.v, number)) type = kNone;
        break;
      case ctDate:
        if (!Widen(c.v, PlainText_) || std::isnan(number = DateSerial(PlainText_))) type = kNone;
        break;
      case ctShared:
        index = XmlStrToIntDef(c.v, -1);
        if (index < 0 || index >= Manager_->SST->Count()) type = kNone;
        break;
      case ctError:
        if (!Widen(c.v, PlainText_) || wb::ErrorTextToXc12Error(PlainText_) == 0) type = kNone;
        break;
      case ctBoolean:
        // Any value but 0 and 1 is told by the general road.
        if (c.v != "0" && c.v != "1") type = kNone;
        break;
      default: break;
    }
    if (type == kNone) break;
    LastCol_ = col;
    NewRow_ = false;
    OrderRow_ = row;
    OrderCol_ = col;
    if (c.f.data()) {
      // Kept as the cell object's formula is, in its row's vector with the row's other cells.
      wb::TXLSFormulaHelper& h = FormulaOf(col, row, style);
      h.SourceText.assign(c.f.begin(), c.f.end());
      h.SetResultFloat(number);
      Appender_->WriteFormula();
      taken = p = next;
      continue;
    }
    switch (type) {
      case ctNumber:
      case ctDate: Appender_->WriteFloat(col, row, style, number); break;
      case ctShared: Appender_->WriteStringIndex(col, row, style, index); break;
      case ctBoolean: Appender_->WriteBoolean(col, row, style, c.v == "1"); break;
      default:
        Appender_->WriteError(col, row, style, static_cast<std::uint8_t>(wb::ErrorTextToXc12Error(PlainText_)));
        break;
    }
    taken = p = next;
  }
  return static_cast<std::size_t>(taken - begin);
}

// A row number that did not read, or a negative one, would put the row's cells over those of
// another row: the read stops there.
void TXLSReadXLSX::CheckRowNumber(const TCT_Row& R) const {
  if (R.r >= 0) return;
  throw wb::Exception(
      "Invalid row number in sheet \"" + core::utf16_to_utf8(CurrentSheet_->Name) + "\" " +
      (PrevRow_ < 0 ? std::string("before any other row") : "after row " + std::to_string(PrevRow_ + 1)) +
      ": not a whole number from 1 to 1048576");
}

void TXLSReadXLSX::ReadRow(TCT_Row& R) {
  CheckRowNumber(R);
  // A row without number follows the one before.
  const int row = R.r > 0 ? R.r - 1 : PrevRow_ + 1;
  if (row > kMaxRow) {
    // Past the last row of a sheet: left out with its cells (CellPosition), as a cell off the grid is.
    if (Manager_->Errors)
      Manager_->Errors->Warning(u"Row " + core::utf8_to_utf16(std::to_string(static_cast<long long>(row) + 1)) +
                                    u" of sheet \"" + CurrentSheet_->Name +
                                    u"\" lies past the last row of a sheet: it is left out with its cells",
                                2002);
    R.Clear();
    // Any row past the last: a row without a number after it is past it too.
    PrevRow_ = kMaxRow + 1;
    NewRow_ = true;
    return;
  }
  Appender_->Flush();
  // A row given again (some producers write a row element for each cell) keeps its last settings;
  // earlier ones that differ are named, not dropped without a word.
  std::array<std::uint8_t, wb::MMU_ROW_HEADER_SIZE> before{};
  bool again = false;
  const auto given = static_cast<std::size_t>(row);
  if (given >= RowsGiven_.size()) RowsGiven_.resize(given + 1);
  if (RowsGiven_[given]) {
    if (const wb::TMMURowHeader old = CurrentSheet_->Cells->FindRow(row)) {
      std::memcpy(before.data(), old.Data(), before.size());
      again = true;
    }
  }
  RowsGiven_[given] = true;
  wb::TMMURowHeader h = CurrentSheet_->Cells->AddRow(row, CellStyle(R.s, -1, row));
  // A height below 0 is none (through the cast to the row's twips it became thousands of points).
  if (R.ht < 0 && Manager_->Errors)
    Manager_->Errors->Warning(u"Row " + core::utf8_to_utf16(std::to_string(row + 1)) + u" of sheet \"" +
                                  CurrentSheet_->Name + u"\" has the height " + XmlFloatToStr(R.ht) +
                                  u", below 0: it reads with the sheet's default height",
                              2002);
  h.SetHeight(R.ht > 0 ? static_cast<std::uint16_t>(std::nearbyint(std::min(R.ht * 20, 65534.0))) : 0xFFFF);
  h.SetFlags(static_cast<std::uint8_t>((R.hidden ? 1 : 0) | (R.customHeight ? 2 : 0) | (R.collapsed ? 4 : 0) |
                                       (R.thickTop ? 8 : 0) | (R.thickBot ? 16 : 0) | (R.ph ? 32 : 0)));
  h.SetOutlineLevel(static_cast<std::uint8_t>(std::clamp(R.outlineLevel, 0, 7)));
  if (again && std::memcmp(before.data(), h.Data(), before.size()) != 0 && Manager_->Errors) {
    const wb::TMMURowHeader was(before.data());
    auto height = [](wb::TMMURowHeader H) {
      return H.Height() == 0xFFFF ? std::u16string(u"the default height") : XmlFloatToStr(H.Height() / 20.0) + u" pt";
    };
    Manager_->Errors->Warning(u"Row " + core::utf8_to_utf16(std::to_string(row + 1)) + u" of sheet \"" +
                                  CurrentSheet_->Name + u"\" is given again with other settings (" +
                                  (was.Height() != h.Height() ? height(was) + u", then " + height(h)
                                                              : std::u16string(u"its format or flags")) +
                                  u"): the last are kept",
                              2002);
  }
  R.Clear();
  PrevRow_ = row;
  NewRow_ = true;
}

void TXLSReadXLSX::ReadCol(TCT_Col& C) {
  wb::TXc12DataStyleSheet& sheet = *Manager_->StyleSheet;
  const int first = std::clamp(C.min - 1, 0, kMaxCol), last = std::clamp(C.max - 1, first, kMaxCol);
  wb::TXc12XF* xf = sheet.XFs->GetItem(CellStyle(C.style, first, -1, last));
  wb::TXc12Column* col = CurrentSheet_->Columns.Add(xf);
  sheet.XFEditor->UseXF(xf);
  col->Min = first;
  col->Max = last;
  col->Width = C.width;
  col->OutlineLevel = C.outlineLevel;
  col->Flags = static_cast<std::uint8_t>((C.collapsed ? 16 : 0) | (C.hidden ? 1 : 0) | (C.bestFit ? 2 : 0) |
                                         (C.customWidth ? 4 : 0) | (C.phonetic ? 8 : 0));
}

// ---------------------------------------------------------------------------------------------
// Direct read: nothing goes into the cell store; every value and formula cell is handed to the
// read-cell event in document order.

void TXLSReadXLSX::SkipRow(TCT_Row& R) {
  CheckRowNumber(R);
  PrevRow_ = R.r > 0 ? R.r - 1 : PrevRow_ + 1;
  R.Clear();
  NewRow_ = true;
}

void TXLSReadXLSX::CellDateDirect(wb::TXLSEventCell& E, const std::u16string& V, int Col, int Row) const {
  if (const double serial = CellDate(V, Col, Row); !std::isnan(serial)) E.SetAsFloat(serial);
  else E.SetAsString(V);
}

void TXLSReadXLSX::CellErrorDirect(wb::TXLSEventCell& E, const std::u16string& V, int Col, int Row) const {
  if (const std::uint8_t code = CellError(V, Col, Row); code != 0) E.SetAsError(code);
  else E.SetAsString(V);
}

void TXLSReadXLSX::ReadCellDirect(TCT_Cell& C) {
  int col, row;
  if (!CellPosition(C, col, row)) return;
  wb::TXLSEventCell& e = *Manager_->EventCell;
  e.Reset();
  e.SheetIndex = CurrentSheet_->Index;
  e.SetCol(col);
  e.SetRow(row);
  if (C.f->Assigned()) {
    const TCT_CellFormula& f = *C.f;
    if (f.t == ST_CellFormulaType_::array || f.t == ST_CellFormulaType_::dataTable) {
      // The master of an array formula or data table is not reported, nor are the cells of its
      // result: their values belong to the formula.
      AddArrayArea(f, col, row);
      return;
    }
    if (f.t == ST_CellFormulaType_::shared && f.text.empty()) {
      std::u16string text;
      if (SharedFormula(f, col, row, Tokens_, text) && !Tokens_.empty()) {
        if (auto* handler = dynamic_cast<formula::TXLSFormulaHandler*>(FormulaHandler_))
          text = handler->DecodeFormula(nullptr, CurrentSheet_->Index, Tokens_.data(), static_cast<int>(Tokens_.size()),
                                        true);
      }
      e.SetFormula(text);
    } else {
      if (f.t == ST_CellFormulaType_::shared) SharedFormula(f, col, row, Tokens_, SharedText_);
      e.SetFormula(f.text);
    }
    // A formula written without a cached value is handed over with no value, not with a 0.
    if (C.v.empty() && C.t != ctString && C.t != ctInline) {
      Manager_->DoReadCell();
      return;
    }
    switch (C.t) {
      case ctBoolean: e.SetAsBoolean(CellBoolean(C.v, col, row)); break;
      case ctNumber: e.SetAsFloat(CellNumber(C.v, col, row)); break;
      case ctDate: CellDateDirect(e, C.v, col, row); break;
      case ctError: CellErrorDirect(e, C.v, col, row); break;
      case ctString: e.SetAsString(C.v); break;
      case ctShared:
      case ctInline: {
        std::u16string text;
        if (FormulaResultText(C, col, row, text)) e.SetAsString(text);
        break;
      }
      default: throw wb::Exception("Unsupported type of formula cell: " + std::to_string(C.t));
    }
    Manager_->DoReadCell();
    return;
  }
  if (!ArrayAreas_.empty() && ArrayAreaOf(col, row)) return;
  if (C.t == ctInline && (C.is->WasRead() || !C.v.empty())) {
    if (!C.is->WasRead()) throw wb::Exception("Unhandled string type in file");
    // An inline string has its text in the is element, never in v.
    e.SetAsString(InlineCellText(C, col, row));
    Manager_->DoReadCell();
    return;
  }
  if (C.v.empty()) return;
  switch (C.t) {
    case ctBoolean: e.SetAsBoolean(CellBoolean(C.v, col, row)); break;
    case ctNumber: e.SetAsFloat(CellNumber(C.v, col, row)); break;
    case ctError: CellErrorDirect(e, C.v, col, row); break;
    case ctShared:
      if (const int index = StringIndex(C.v, col, row); index >= 0) e.SetAsString(Manager_->SST->GetText(index));
      break;
    case ctString: e.SetAsString(C.v); break;
    case ctDate: CellDateDirect(e, C.v, col, row); break;
    default: break;
  }
  Manager_->DoReadCell();
}

}  // namespace ooxml
