/*
 * Splits the text of a formula into a flat token list in one pass from left to right. Parse trims
 * the outer blanks, then calls Element at Pos_ until the text ends; Element tries literals,
 * operators and references in a fixed order, and each scanner adds tokens through Out_ and moves
 * Pos_. What no scanner accepts becomes an unknown token of one character, so a faulty formula
 * still yields a full list, with its first fault kept in Fault_. Blanks between elements stay
 * undecided until PostPass has both neighbours to judge them by. Text_ and Out_ refer to the
 * caller's objects while Parse runs.
 */
#include "formula/language/tokenizer.h"

#include <charconv>
#include <string>

#include "formula/language/function_table.h"

namespace formula {

namespace {

// Largest zero-based column and row: XFD is 16383 and the row written 1048576 is 1048575. Row
// texts count from 1, which is why the checks below compare with MAX_ROW + 1.
constexpr std::int32_t MAX_COL = 16383;
constexpr std::int32_t MAX_ROW = 1048575;
// The first "!" belongs to the error text and the second ends the sheet prefix. Operand has to
// test for this before ErrorLiteral, which would take "#REF!" and leave a stray "!".
constexpr std::u16string_view kDeletedSheetPrefix = u"#REF!!";

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
// Names of tables and defined names are written in any letters (Chinese, Japanese, accented Latin):
// every character past the Latin-1 symbols, but for the signs, blanks and punctuation that stand
// between names (U+00D7, U+00F7, general punctuation, the ideographic blank, comma and full stop,
// the full-width brackets and comma, the byte-order mark).
bool IsOtherLetter(char16_t c) {
  // Three letters that lie among the Latin-1 symbols, let in before the next test refuses
  // everything below U+00C0.
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
  if (c < 0xC0 || c == 0xD7 || c == 0xF7) return false;
  if ((c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x3002) || c == 0xFEFF) return false;
  return !(c == 0xFF08 || c == 0xFF09 || c == 0xFF0C || c == 0xFF3B || c == 0xFF3D);
}
// A digit may start a name because one is possible after a sheet prefix; without a prefix, Operand
// is offered the digit first.
bool IsNameStart(char16_t c) { return IsDigit(c) || IsLetter(c) || IsOtherLetter(c) || c == u'_' || c == u'\\'; }
bool IsNameChar(char16_t c) { return IsDigit(c) || IsLetter(c) || IsOtherLetter(c) || c == u'_' || c == u'.'; }
// Characters that may not follow a cell, a column range or a row range. In "A1.x" the dot makes
// CellAt refuse A1, and the whole word becomes a name.
bool IsIdentChar(char16_t c) { return c == u'.' || IsDigit(c) || IsLetter(c) || c == u'_' || c >= 128; }
// Ends the scan for an unquoted book or sheet name in Prefix. The sheet scan looks at ":" before
// it asks here, because a colon may join two sheets.
bool IsOperatorChar(char16_t c) {
  // clang-format off
  switch (c) {
    case u' ': case u'&': case u'*': case u'+': case u',': case u'-': case u'/': case u':':
    case u'<': case u'=': case u'>': case u'^':
      return true;
    default:
      return false;
  }
  // clang-format on
}

// The order is tied to the token kinds: entry i becomes kind xtkErrorFirst + i. No text is the
// start of another, so the first match in ErrorLiteral is the right one.
constexpr std::u16string_view kErrorTexts[8] = {u"#NULL!", u"#DIV/0!", u"#VALUE!", u"#REF!",
                                                u"#NAME?", u"#NUM!",   u"#N/A",    u"#GETTING_DATA"};

}  // namespace

// Decides whether a name before "(" becomes a function token. Without the prefix only the spelling
// counts, not whether the table knows the name.
bool IsFunctionName(std::u16string_view S) {
  // "_xlfn.STDEV.S(" of a file calls STDEV.S; a prefixed function the engine lacks keeps the
  // formula as text, as the README says.
  const std::u16string_view bare = WithoutNewerFunctionPrefix(S);
  // A shorter result is the sign that a prefix was removed.
  if (bare.size() < S.size() && XLSFuncNames().FindName(bare) < 0) return false;
  S = bare;
  if (S.empty() || !IsLetter(S[0])) return false;
  for (char16_t c : S)
    if (!(IsLetter(c) || IsDigit(c) || c == u'.' || c == u'_')) return false;
  return true;
}

TXLSTokenizer::TXLSTokenizer(workbook::TXLSErrorManager& Errors) : Errors_(Errors) {}

// The separators are copied, but of Locale only the address is kept, so the object has to live as
// long as Locale_ may be read.
void TXLSTokenizer::SetSeparators(bool Invariant, const TFormulaLocale& Locale) {
  if (Invariant) {
    Locale_ = nullptr;
    Decimal_ = u'.';
    List_ = u',';
  } else {
    Locale_ = &Locale;
    Decimal_ = Locale.DecimalSeparator;
    List_ = Locale.ListSeparator;
  }
}

// A tab is not a blank here, although Parse counts it as empty when it looks for any content.
bool TXLSTokenizer::Blank(std::size_t P) const {
  const char16_t c = Ch(P);
  return P < Text_.size() && (c == u' ' || c == u'\n' || c == u'\r');
}

void TXLSTokenizer::Add(std::uint8_t Kind, int Pos) {
  TXLSFormulaToken t;
  t.Kind = Kind;
  t.Pos = Pos;
  Out_->push_back(std::move(t));
}

void TXLSTokenizer::AddInt(std::uint8_t Kind, int Pos, std::int32_t V) {
  Add(Kind, Pos);
  Out_->back().ValueKind = TXLSTokenValueKind::Integer;
  Out_->back().Int = V;
}

void TXLSTokenizer::AddText(std::uint8_t Kind, int Pos, std::u16string T) {
  Add(Kind, Pos);
  Out_->back().ValueKind = TXLSTokenValueKind::Text;
  Out_->back().Text = std::move(T);
}

// Skips the undecided runs but not the xtkSpace of the leading blanks, so callers must expect that
// kind. The result points into the list; Element reads its kind before it adds a token.
const TXLSFormulaToken* TXLSTokenizer::LastNonSpace() const {
  for (auto it = Out_->rbegin(); it != Out_->rend(); ++it)
    if (it->Kind != xtkSpaceRun) return &*it;
  return nullptr;
}

// Passes every fault on but keeps the first code in Fault_, since a specific fault is often
// followed by the general 4006 for the same place. Reporting does not stop the scan.
void TXLSTokenizer::Report(int Code, const std::u16string& Text) {
  if (Fault_ == 0) Fault_ = Code;
  Errors_.Error(Text, Code);
}

// Returns false, with Tokens empty, just for a text without a character above the blank. A text
// with faults still returns true; the faults show in Fault_ and in the error manager.
bool TXLSTokenizer::Parse(std::u16string_view Text, TXLSTokenList& Tokens) {
  Tokens.clear();
  Fault_ = 0;
  bool any = false;
  for (char16_t c : Text)
    if (c > u' ') {
      any = true;
      break;
    }
  if (!any) return false;
  Out_ = &Tokens;
  Depth_ = 0;
  // An offset into the text of the previous call, which would suppress prefixes in this one if it
  // were kept.
  NoPrefixBefore_ = 0;
  Text_ = Text;
  Pos_ = 0;
  std::size_t lead = 0;
  while (Blank(lead)) ++lead;
  if (lead > 0) AddInt(xtkSpace, 0, static_cast<std::int32_t>(lead));
  std::size_t end = Text.size();
  while (end > lead && (Text[end - 1] == u' ' || Text[end - 1] == u'\n' || Text[end - 1] == u'\r')) --end;
  const std::size_t trailing = Text.size() - end;
  // Cutting only the end keeps the token positions equal to offsets in the caller's text. For "
  // A1 " lead is 2, end is 4 and trailing is 1, and the scanners see the text end right after A1.
  Text_ = Text.substr(0, end);
  Pos_ = lead;
  while (!AtEnd()) {
    if (Blank(Pos_)) {
      const int start = static_cast<int>(Pos_);
      while (Blank(Pos_)) ++Pos_;
      AddInt(xtkSpaceRun, start, static_cast<std::int32_t>(Pos_ - start));
      continue;
    }
    const std::size_t before = Pos_;
    const std::size_t count = Tokens.size();
    // Element may return false after adding tokens or moving Pos_, so both are restored from the
    // copies above. The test for an unmoved Pos_ guarantees that each round consumes something and
    // the loop ends.
    if (!Element() || Pos_ == before) {
      // Nothing accepted here: drop what the failed attempt left and step over one character.
      Pos_ = before;
      Tokens.resize(count);
      Report(4006);
      Add(xtkUnknown, static_cast<int>(Pos_));
      Tokens.back().ValueKind = TXLSTokenValueKind::Character;
      Tokens.back().Char = Text_[Pos_];
      ++Pos_;
    }
  }
  // Too many opening parentheses show up here; a closing one too many is refused in Element, where
  // Depth_ is 0, and ends as an unknown token.
  if (Depth_ > 0) Report(4007);
  PostPass();
  if (trailing > 0 && trailing < end) AddInt(xtkSpaceRun, static_cast<int>(end), static_cast<std::int32_t>(trailing));
  Text_ = {};
  Out_ = nullptr;
  return true;
}

// One element; parentheses are counted instead of recursed into, so deep nesting cannot exhaust the
// stack.
bool TXLSTokenizer::Element() {
  // The order of the tries matters: literals come before operators, and references and names come
  // last, with a bare "[" after them.
  const char16_t c = Ch(Pos_);
  const int at = static_cast<int>(Pos_);
  if (c == u'(') {
    ++Pos_;
    ++Depth_;
    const std::size_t n = Out_->size();
    // The name token is turned into xtkFunction in place, so that one token stands for the name
    // and its parenthesis: "SUM(1)" gives function, number, closing parenthesis. The name must be
    // the very last token; in "SUM (1)" a blank run lies between and the parenthesis gets its own
    // token. A name after a sheet or book prefix stays a name too.
    if (n > 0 && (*Out_)[n - 1].Kind == xtkName && IsFunctionName((*Out_)[n - 1].Text) &&
        !(n > 1 && (*Out_)[n - 2].Kind == xtkSheetEnd))
      Out_->back().Kind = xtkFunction;
    else Add(xtkOpenParen, at);
    return true;
  }
  if (c == u')') {
    if (Depth_ == 0) return false;
    --Depth_;
    ++Pos_;
    Add(xtkCloseParen, at);
    return true;
  }
  if (Operand()) return true;
  if (c == u'-' || c == u'+') {
    const TXLSFormulaToken* prev = LastNonSpace();
    const std::uint8_t k = prev ? prev->Kind : static_cast<std::uint8_t>(xtkUnknown);
    // A sign is unary where no operand precedes it. In "(-2" the previous token is the
    // parenthesis, so the sign is xtkUminus; in "A1 -2" the blank is skipped, the previous token
    // is the row, and the sign goes on to the operator switch. The range test relies on the
    // numeric order of the token kinds.
    if (!prev || k == xtkUnknown || k == xtkSpace || k == xtkListSep || k == xtkOpenParen ||
        (k >= xtkPower && k <= xtkGE) || k == xtkFunction) {
      ++Pos_;
      Add(static_cast<std::uint8_t>(c == u'-' ? xtkUminus : xtkUplus), at);
      std::size_t p = Pos_;
      while (Blank(p)) ++p;
      // The sign token stays in the list even when the operand is missing, as in "SUM(-)"; only
      // the fault is recorded.
      if (p >= Text_.size() || Text_[p] == u')' || Text_[p] == List_) Report(4008, u"-");
      return true;
    }
  }
  // The separator depends on the locale, so it cannot be a case label of the switch below.
  if (c == List_) {
    ++Pos_;
    Add(xtkListSep, at);
    return true;
  }
  std::uint8_t op = 0;
  std::size_t len = 1;
  switch (c) {
    case u'^': op = xtkPower; break;
    case u'*': op = xtkMul; break;
    case u'/': op = xtkDiv; break;
    case u'+': op = xtkAdd; break;
    case u'-': op = xtkSub; break;
    case u'&': op = xtkConcat; break;
    case u'=': op = xtkEQ; break;
    case u'<':
      if (Ch(Pos_ + 1) == u'>') op = xtkNE, len = 2;
      else if (Ch(Pos_ + 1) == u'=') op = xtkLE, len = 2;
      else op = xtkLT;
      break;
    case u'>':
      if (Ch(Pos_ + 1) == u'=') op = xtkGE, len = 2;
      else op = xtkGT;
      break;
    // Reached only for a colon that no reference took. "A1:B2" is consumed whole by
    // ReferenceOrName with xtkRefColon, while in "A1:Total" the second part is no cell and the
    // colon becomes this operator.
    case u':': op = xtkRangeOp; break;
    case u'%': op = xtkPercent; break;
    default: break;
  }
  if (op != 0) {
    Pos_ += len;
    Add(op, at);
    return true;
  }
  if (ReferenceOrName()) return true;
  // Tried after ReferenceOrName because "[" may also open a workbook prefix. "[Amount]" has no "!"
  // after it, so it ends up here as a column without a table name.
  if (c == u'[') return StructuredRef(false);
  return false;
}

bool TXLSTokenizer::Operand() {
  const char16_t c = Ch(Pos_);
  // With the deleted-sheet prefix the answer is false without a report, so that Prefix can read it
  // later.
  if (c == u'#') return !Match(kDeletedSheetPrefix) && ErrorLiteral(true);
  const int at = static_cast<int>(Pos_);
  for (int b = 0; b < 2; ++b) {
    const std::u16string_view w = b == 0 ? u"TRUE" : u"FALSE";
    // TRUE( and FALSE( are the functions of those names.
    if (Match(w) && Ch(Pos_ + w.size()) != u'(') {
      Pos_ += w.size();
      Add(b == 0 ? xtkTrue : xtkFalse, at);
      return true;
    }
  }
  // Before Number, which would read the 1 of "1:3" as a value.
  if (RowRange()) return true;
  if (IsDigit(c) || (c == Decimal_ && IsDigit(Ch(Pos_ + 1)))) return Number();
  // A lone decimal separator goes to Number so that it is reported as 4003. When both separators
  // are the same character, it is left to Element as a list separator.
  if (c == Decimal_ && c != List_) return Number();
  if (c == u'"') return String();
  if (c == u'{') return ArrayConst();
  return false;
}

// ArrayElement passes false because ArrayConst reports its own 4005 for whatever it cannot read.
bool TXLSTokenizer::ErrorLiteral(bool ReportUnknown) {
  const int at = static_cast<int>(Pos_);
  for (int i = 0; i < 8; ++i) {
    if (Match(kErrorTexts[i])) {
      Pos_ += kErrorTexts[i].size();
      Add(static_cast<std::uint8_t>(xtkErrorFirst + i), at);
      return true;
    }
  }
  if (!ReportUnknown) return false;
  static constexpr std::u16string_view run = u"#/!?01234567890_ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::size_t p = Pos_;
  // The run only names the fault; a bounded scan keeps runs of "#" linear.
  while (p < Text_.size() && p - Pos_ < 64 && run.find(Text_[p]) != std::u16string_view::npos) ++p;
  Report(4001, std::u16string(Text_.substr(Pos_, p - Pos_)));
  return false;
}

// Reads "1:3" or "$1:$3" as row, colon, row with zero-based values, here 0 and 2. Tokens are added
// after both ends are read, so a false result leaves the list and Pos_ untouched.
bool TXLSTokenizer::RowRange() {
  std::size_t p = Pos_;
  const int at = static_cast<int>(Pos_);
  auto row = [&](std::size_t& q, std::int32_t& r, bool& abs) {
    abs = Ch(q) == u'$';
    if (abs) ++q;
    const std::size_t s = q;
    std::int64_t v = 0;
    while (IsDigit(Ch(q)) && q < Text_.size()) {
      // The value stops growing once it is past the last row while q still runs over the remaining
      // digits. A digit run of any length thus cannot overflow, and it is refused below.
      if (v <= MAX_ROW + 1) v = v * 10 + (Ch(q) - u'0');
      ++q;
    }
    if (q == s || v < 1 || v > MAX_ROW + 1) return false;
    r = static_cast<std::int32_t>(v - 1);
    return true;
  };
  std::int32_t r1 = 0, r2 = 0;
  bool a1 = false, a2 = false;
  // Silent, as a plain number also starts like a row. Once a row and a colon are read, a bad
  // second end is a fault: "1:3A" reports 4010.
  if (!row(p, r1, a1) || Ch(p) != u':' || p >= Text_.size()) return false;
  const std::size_t colon = p++;
  std::size_t q = p;
  if (!row(q, r2, a2) || (q < Text_.size() && IsIdentChar(Text_[q]))) {
    Report(4010);
    return false;
  }
  AddInt(a1 ? xtkRowAbs : xtkRow, at, r1);
  Add(xtkRefColon, static_cast<int>(colon));
  AddInt(a2 ? xtkRowAbs : xtkRow, static_cast<int>(p), r2);
  Pos_ = q;
  return true;
}

// Collects the number in ASCII with "." as its decimal point, whatever the locale writes, because
// from_chars accepts no other. Under a decimal comma "1,5" becomes "1.5".
bool TXLSTokenizer::Number() {
  const int at = static_cast<int>(Pos_);
  std::string ascii;
  while (IsDigit(Ch(Pos_)) && !AtEnd()) ascii.push_back(static_cast<char>(Text_[Pos_++]));
  if (!AtEnd() && Ch(Pos_) == Decimal_) {
    ++Pos_;
    ascii.push_back('.');
    const std::size_t s = Pos_;
    while (IsDigit(Ch(Pos_)) && !AtEnd()) ascii.push_back(static_cast<char>(Text_[Pos_++]));
    // Digits may be missing on one side of the separator but not on both: "1." and ".5" pass, "."
    // alone does not.
    if (Pos_ == s && ascii.size() == 1) {
      Report(4003);
      return false;
    }
  }
  if (ascii.empty()) return false;
  if (Ch(Pos_) == u'E' || Ch(Pos_) == u'e') {
    std::size_t p = Pos_ + 1;
    std::string e = "e";
    if (Ch(p) == u'+' || Ch(p) == u'-') e.push_back(static_cast<char>(Text_[p++]));
    const std::size_t s = p;
    while (IsDigit(Ch(p)) && p < Text_.size()) e.push_back(static_cast<char>(Text_[p++]));
    if (p == s) {
      Report(4002);
      return false;
    }
    ascii += e;
    Pos_ = p;
  }
  double v = 0;
  const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  if (r.ec != std::errc()) v = 0;  // out of range: not a number, as the text conversion gives
  Add(xtkNumber, at);
  Out_->back().ValueKind = TXLSTokenValueKind::Double;
  Out_->back().Num = v;
  return true;
}

bool TXLSTokenizer::String() {
  const int at = static_cast<int>(Pos_);
  std::u16string s;
  std::size_t p = Pos_ + 1;
  for (;;) {
    if (p >= Text_.size()) {
      // The rest of the text is inside the open string: one unknown token for all of it, so a text
      // of many quotes is not rescanned from every quote.
      Report(4004);
      Add(xtkUnknown, at);
      Out_->back().ValueKind = TXLSTokenValueKind::Character;
      Out_->back().Char = u'"';
      Pos_ = Text_.size();
      return true;
    }
    // A doubled quote stands for one quote in the value and a single one closes the string: "a""b"
    // between its outer quotes gives a"b.
    if (Text_[p] == u'"') {
      if (Ch(p + 1) == u'"' && p + 1 < Text_.size()) {
        s.push_back(u'"');
        p += 2;
        continue;
      }
      ++p;
      break;
    }
    s.push_back(Text_[p++]);
  }
  Pos_ = p;
  AddText(xtkString, at, std::move(s));
  return true;
}

// Only constants are allowed, so no reference, name or function is tried, and TRUE needs no check
// for a following parenthesis.
bool TXLSTokenizer::ArrayElement() {
  const char16_t c = Ch(Pos_);
  if (c == u'#') return ErrorLiteral(false);
  if (Match(u"TRUE")) {
    Add(xtkTrue, static_cast<int>(Pos_));
    Pos_ += 4;
    return true;
  }
  if (Match(u"FALSE")) {
    Add(xtkFalse, static_cast<int>(Pos_));
    Pos_ += 5;
    return true;
  }
  if (IsDigit(c) || c == Decimal_) return Number();
  if (c == u'"') return String();
  return false;
}

// The inner loop reads one row and the outer one the rows: "{1,2;3}" gives open, 1, list
// separator, 2, row separator, 3, close. Each separator must be followed by an element, and "{}"
// reports 4005. Blanks inside the braces leave no token.
bool TXLSTokenizer::ArrayConst() {
  Add(xtkArrayOpen, static_cast<int>(Pos_));
  ++Pos_;
  // Under a locale whose list separator is ";" the columns are separated by the backslash, the form
  // the decoder writes there.
  const char16_t colSep = ArrayColumnSeparator(Decimal_, List_);
  for (;;) {
    for (;;) {
      while (Blank(Pos_)) ++Pos_;
      // Every element may carry one sign, which belongs to a number only.
      if (Ch(Pos_) == u'-' || Ch(Pos_) == u'+') {
        Add(Ch(Pos_) == u'-' ? xtkUminus : xtkUplus, static_cast<int>(Pos_));
        ++Pos_;
        while (Blank(Pos_)) ++Pos_;
        if (!IsDigit(Ch(Pos_)) && Ch(Pos_) != Decimal_) {
          Report(4005);
          return false;
        }
      }
      if (AtEnd() || !ArrayElement()) {
        Report(4005);
        return false;
      }
      while (Blank(Pos_)) ++Pos_;
      if (!AtEnd() && Ch(Pos_) == colSep) {
        Add(xtkListSep, static_cast<int>(Pos_));
        ++Pos_;
        continue;
      }
      break;
    }
    if (!AtEnd() && Ch(Pos_) == u';') {
      Add(xtkRowSep, static_cast<int>(Pos_));
      ++Pos_;
      continue;
    }
    if (!AtEnd() && Ch(Pos_) == u'}') {
      Add(xtkArrayClose, static_cast<int>(Pos_));
      ++Pos_;
      return true;
    }
    Report(4005);
    return false;
  }
}

// Reads the letters as a number in base 26 with A as 1: AB is 1 * 26 + 2 = 28, stored as 27. A
// fourth letter is read just to refuse the word. What follows the letters is left to the caller to
// check; End and Col are set only on success.
bool TXLSTokenizer::ColumnAt(std::size_t P, std::size_t& End, int& Col, bool& AbsCol) const {
  AbsCol = Ch(P) == u'$';
  if (AbsCol) ++P;
  int n = 0, v = 0;
  while (P < Text_.size() && IsLetter(Text_[P]) && n < 4) {
    v = v * 26 + ((Text_[P] | 0x20) - u'a' + 1);
    ++P;
    ++n;
  }
  if (n == 0 || n > 3 || v - 1 > MAX_COL) return false;
  Col = v - 1;
  End = P;
  return true;
}

// Takes "$B$3" as column 1 and row 2, both absolute. At most ten digits are read, and ten are
// already refused, so the value cannot overflow. A following name character makes it no cell, so
// "A1B" can still be read as a name.
bool TXLSTokenizer::CellAt(std::size_t P, std::size_t& End, int& Col, bool& AbsCol, int& Row, bool& AbsRow) const {
  std::size_t q = 0;
  if (!ColumnAt(P, q, Col, AbsCol)) return false;
  AbsRow = Ch(q) == u'$' && q < Text_.size();
  if (AbsRow) ++q;
  const std::size_t s = q;
  std::int64_t v = 0;
  while (q < Text_.size() && IsDigit(Text_[q]) && q - s < 10) v = v * 10 + (Text_[q++] - u'0');
  if (q == s || q - s > 9 || v < 1 || v > MAX_ROW + 1) return false;
  if (q < Text_.size() && IsIdentChar(Text_[q])) return false;
  Row = static_cast<int>(v - 1);
  End = q;
  return true;
}

// A sheet or workbook prefix, added as tokens up to and including "!"; false (nothing added) when
// there is none.
bool TXLSTokenizer::Prefix() {
  const char16_t c = Ch(Pos_);
  // The sheet of a reference whose sheet was deleted ("#REF!!$E$55", which names keep).
  if (Match(kDeletedSheetPrefix)) {
    AddText(xtkSheet, static_cast<int>(Pos_), u"#REF!");
    // The mark tells a deleted sheet from a quoted sheet of the same text, '#REF!'!A1, which gets
    // the plain text token without it.
    Out_->back().Int = kSheetDeleted;
    Add(xtkSheetEnd, static_cast<int>(Pos_ + kDeletedSheetPrefix.size() - 1));
    Pos_ += kDeletedSheetPrefix.size();
    return true;
  }
  if (c == u'\'') {
    // Two apostrophes inside stand for one ('It''s'!A1); the first single one closes the name.
    std::size_t close = Text_.find(u'\'', Pos_ + 1);
    // A pair of apostrophes is stepped over as a whole, so the search ends at the first one
    // without a twin.
    while (close != std::u16string_view::npos && close + 1 < Text_.size() && Text_[close + 1] == u'\'')
      close = Text_.find(u'\'', close + 2);
    if (close == std::u16string_view::npos) {
      Report(4013, u"'");
      return false;
    }
    if (Ch(close + 1) != u'!' || close + 1 >= Text_.size()) {
      Report(4013, u"!");
      return false;
    }
    const std::u16string_view quoted = Text_.substr(Pos_ + 1, close - Pos_ - 1);
    std::u16string unquoted;
    // Each apostrophe in the quoted part is the first of a pair, as the search above made sure, so
    // its twin can be skipped unseen.
    for (std::size_t i = 0; i < quoted.size(); ++i) {
      unquoted.push_back(quoted[i]);
      if (quoted[i] == u'\'') ++i;
    }
    std::u16string_view in = unquoted;
    const int at = static_cast<int>(Pos_ + 1);
    int off = 0;
    // The workbook stands inside the quotes too: '[Book1]Data'!A1 has "]" at index 6, which gives
    // book Book1, sheet Data and an offset of 7. An empty book or a missing sheet is a fault.
    if (!in.empty() && in[0] == u'[') {
      const std::size_t rb = in.find(u']');
      if (rb == std::u16string_view::npos || rb == 1 || rb + 1 >= in.size()) {
        Report(4012);
        return false;
      }
      AddText(xtkBook, at + 1, std::u16string(in.substr(1, rb - 1)));
      in = in.substr(rb + 1);
      off = static_cast<int>(rb + 1);
    }
    if (in.empty()) {
      Report(4011);
      return false;
    }
    const std::size_t colon = in.find(u':');
    if (colon != std::u16string_view::npos) {
      if (colon == 0 || colon + 1 == in.size()) {
        Report(4011);
        return false;
      }
      AddText(xtkSheet, at + off, std::u16string(in.substr(0, colon)));
      Add(xtkRefColon, at + off + static_cast<int>(colon));
      AddText(xtkSheet, at + off + static_cast<int>(colon) + 1, std::u16string(in.substr(colon + 1)));
    } else {
      AddText(xtkSheet, at + off, std::u16string(in));
    }
    Add(xtkSheetEnd, static_cast<int>(close + 1));
    Pos_ = close + 2;
    return true;
  }
  std::size_t p = Pos_;
  std::u16string book;
  int bookAt = 0;
  if (c == u'[') {
    std::size_t q = p + 1;
    while (q < Text_.size() && !IsOperatorChar(Text_[q]) && Text_[q] != u'\'' && Text_[q] != u'?' && Text_[q] != u'[' &&
           Text_[q] != u']')
      ++q;
    // No report here, because the bracket may belong to a structured reference, which Element
    // tries next.
    if (q == p + 1 || Ch(q) != u']' || q >= Text_.size()) return false;
    book.assign(Text_.substr(p + 1, q - p - 1));
    bookAt = static_cast<int>(p + 1);
    p = q + 1;
    // A book without a sheet names one of that book's names: "[0]!Total", where [0] is this
    // workbook, as the files of the format write a global name.
    if (Ch(p) == u'!' && p < Text_.size()) {
      AddText(xtkBook, bookAt, std::move(book));
      Add(xtkSheetEnd, static_cast<int>(p));
      Pos_ = p + 1;
      return true;
    }
  }
  const std::size_t sheetStart = p;
  // A scan that ended at a character no sheet name holds, or at the end, without a "!" tells the
  // same for every later start before that point: skip them, so the scans stay linear in total.
  if (p < NoPrefixBefore_) return false;
  std::size_t colon = std::u16string_view::npos;
  while (p < Text_.size() && Text_[p] != u'!') {
    const char16_t d = Text_[p];
    if (d == u':') {
      // A second colon leaves NoPrefixBefore_ alone, since a later start may still succeed: in
      // "A1:B1:Data!C1" the scan from A1 fails here, the one from Data finds its sheet.
      if (colon != std::u16string_view::npos) return false;
      colon = p;
    } else if (IsOperatorChar(d) || d == u'\'' || d == u'(' || d == u')' || d == u'?' || d == u'[' || d == u']' ||
               d == u'\\' || d == List_ || d == u'"' || d == u'{' || d == u'}' || d == u';') {
      if (colon == std::u16string_view::npos) NoPrefixBefore_ = p;
      return false;
    }
    ++p;
  }
  if (p >= Text_.size() && colon == std::u16string_view::npos) NoPrefixBefore_ = p;
  // Refuses empty sheet names, as in "!A1" or "Jan:!A1". Without a colon, npos + 1 wraps to 0,
  // which p can equal only when the name is empty anyway.
  if (p >= Text_.size() || p == sheetStart || colon == sheetStart || colon + 1 == p) return false;
  if (!book.empty()) AddText(xtkBook, bookAt, std::move(book));
  if (colon != std::u16string_view::npos) {
    AddText(xtkSheet, static_cast<int>(sheetStart), std::u16string(Text_.substr(sheetStart, colon - sheetStart)));
    Add(xtkRefColon, static_cast<int>(colon));
    AddText(xtkSheet, static_cast<int>(colon + 1), std::u16string(Text_.substr(colon + 1, p - colon - 1)));
  } else {
    AddText(xtkSheet, static_cast<int>(sheetStart), std::u16string(Text_.substr(sheetStart, p - sheetStart)));
  }
  Add(xtkSheetEnd, static_cast<int>(p));
  Pos_ = p + 1;
  return true;
}

bool TXLSTokenizer::ReferenceOrName() {
  const std::size_t start = Pos_;
  const std::size_t count = Out_->size();
  const bool prefixed = Prefix();
  // Prefix may fail after it has added a book token, so its tokens are dropped before the text is
  // read without a prefix.
  if (!prefixed) {
    Out_->resize(count);
    Pos_ = start;
  }
  auto fail = [&] {
    Out_->resize(count);
    Pos_ = start;
    return false;
  };
  // An error value may follow a prefix, as in "Sheet1!#REF!". Nothing else starts with this
  // character, so a failure drops the prefix as well.
  if (prefixed && Ch(Pos_) == u'#') {
    if (ErrorLiteral(true)) return true;
    return fail();
  }
  std::size_t end = 0;
  int c1 = 0, r1 = 0;
  bool ac1 = false, ar1 = false;
  if (CellAt(Pos_, end, c1, ac1, r1, ar1)) {
    // A cell-shaped name directly followed by "(" calls the function of that name when the table
    // knows it (LOG10(100)).
    bool function = false;
    // LOG10 is also the cell in column LOG, row 10. When it counts as a function, the code falls
    // through to the name branch, and Element turns that name into a function at the parenthesis.
    if (Ch(end) == u'(' && end < Text_.size() && !prefixed) {
      const std::u16string_view w = Text_.substr(Pos_, end - Pos_);
      function = w.find(u'$') == std::u16string_view::npos && XLSFuncNames().FindName(w) >= 0;
    }
    if (!function) {
      // One cell is two tokens with the same position: B3 gives column 1 and row 2.
      AddInt(ac1 ? xtkColAbs : xtkCol, static_cast<int>(Pos_), c1);
      AddInt(ar1 ? xtkRowAbs : xtkRow, static_cast<int>(Pos_), r1);
      Pos_ = end;
      int c2 = 0, r2 = 0;
      bool ac2 = false, ar2 = false;
      std::size_t end2 = 0;
      // The second corner is taken only when it is a complete cell; otherwise the colon stays for
      // Element.
      if (Ch(Pos_) == u':' && CellAt(Pos_ + 1, end2, c2, ac2, r2, ar2)) {
        Add(xtkRefColon, static_cast<int>(Pos_));
        AddInt(ac2 ? xtkColAbs : xtkCol, static_cast<int>(Pos_ + 1), c2);
        AddInt(ar2 ? xtkRowAbs : xtkRow, static_cast<int>(Pos_ + 1), r2);
        Pos_ = end2;
      }
      return true;
    }
  }
  // Column range.
  if (ColumnAt(Pos_, end, c1, ac1) && Ch(end) == u':' && end < Text_.size()) {
    int c2 = 0;
    bool ac2 = false;
    std::size_t end2 = 0;
    // The check on the next character keeps "A:C1" from being read as the column range A:C with a
    // 1 left over.
    if (ColumnAt(end + 1, end2, c2, ac2) && !(end2 < Text_.size() && IsIdentChar(Text_[end2]))) {
      AddInt(ac1 ? xtkColAbs : xtkCol, static_cast<int>(Pos_), c1);
      Add(xtkRefColon, static_cast<int>(end));
      AddInt(ac2 ? xtkColAbs : xtkCol, static_cast<int>(end + 1), c2);
      Pos_ = end2;
      return true;
    }
  }
  // Without a prefix, Operand has already tried the row range; this serves "Sheet1!1:3".
  if (prefixed && RowRange()) return true;
  if (!AtEnd() && IsNameStart(Ch(Pos_))) {
    const std::size_t s = Pos_;
    ++Pos_;
    while (!AtEnd() && IsNameChar(Ch(Pos_))) ++Pos_;
    AddText(xtkName, static_cast<int>(s), std::u16string(Text_.substr(s, Pos_ - s)));
    // The name token becomes the table token in place, and its items follow it. If the brackets
    // cannot be read, the table token is dropped along with them.
    if (!prefixed && Ch(Pos_) == u'[' && !AtEnd()) {
      Out_->back().Kind = xtkTable;
      if (!StructuredRef(true)) return fail();
    }
    return true;
  }
  return fail();
}

// Reads "[#Totals]" as a special item with the text Totals, without the "#", and "[Amount]" as a
// column. Pos_ moves only on success, to the place after the "]".
bool TXLSTokenizer::TableItem() {
  // At "[": one bracketed item up to its "]".
  std::size_t p = Pos_ + 1;
  const int at = static_cast<int>(p);
  if (Ch(p) == u'#') {
    const std::size_t rb = Text_.find_first_of(u"[]", p);
    if (rb == std::u16string_view::npos || Text_[rb] != u']') return false;
    AddText(xtkTableSpecial, at, std::u16string(Text_.substr(p + 1, rb - p - 1)));
    Pos_ = rb + 1;
    return true;
  }
  std::u16string s;
  const char16_t f = Ch(p);
  if (p >= Text_.size() || f <= u' ' || f == u'#' || f == u'+' || f == u'-' || f == u'[' || f == u']') return false;
  // Column names hold blanks ("List Values") and line breaks (a header cell of two lines).
  auto inName = [](char16_t c) { return c >= u' ' || c == u'\n' || c == u'\r'; };
  while (p < Text_.size() && inName(Text_[p]) && Text_[p] != u'#' && Text_[p] != u'[' && Text_[p] != u']') {
    // An apostrophe escapes "#", "'", "[" and "]", which would otherwise end the name. Both
    // characters are kept: the column written Cost'# gives the text Cost'#, so whoever reads the
    // token has to undo the escape.
    if (Text_[p] == u'\'' && p + 1 < Text_.size() &&
        (Text_[p + 1] == u'#' || Text_[p + 1] == u'\'' || Text_[p + 1] == u'[' || Text_[p + 1] == u']')) {
      s.push_back(Text_[p++]);
    }
    s.push_back(Text_[p++]);
  }
  if (Ch(p) != u']' || p >= Text_.size()) return false;
  AddText(xtkTableColumn, at, std::move(s));
  Pos_ = p + 1;
  return true;
}

// At "[": a structured reference. Named: after a table name, "[" item "]" or "[" [item] ... "]".
bool TXLSTokenizer::StructuredRef(bool Named) {
  if (Named) {
    // In "Table1[[#Headers],[Amount]]" the outer bracket is skipped and the loop below reads the
    // inner items. "Table1[]" has no item and gives the table token and its end alone.
    if (Ch(Pos_ + 1) == u'[') {
      ++Pos_;
    } else if (Ch(Pos_ + 1) == u']') {
      Add(xtkTableEnd, static_cast<int>(Pos_ + 1));
      Pos_ += 2;
      return true;
    } else {
      // One item without inner brackets: Table1[Amount].
      if (!TableItem()) return false;
      Add(xtkTableEnd, static_cast<int>(Pos_ - 1));
      return true;
    }
  }
  for (;;) {
    if (Ch(Pos_) != u'[' || !TableItem()) return false;
    std::size_t p = Pos_;
    while (Blank(p)) ++p;
    const char16_t c = Ch(p);
    // Items may be joined by the list separator, ":" or ";", with blanks on either side that leave
    // no token. Another bracketed item must follow.
    if (p < Text_.size() && (c == List_ || c == u':' || c == u';')) {
      Add(c == List_ ? xtkListSep : c == u':' ? xtkRefColon : xtkRowSep, static_cast<int>(p));
      Pos_ = p + 1;
      while (Blank(Pos_)) ++Pos_;
      continue;
    }
    // Only the form with a table name has an outer bracket to close. For the other one Pos_ stays
    // right behind the item, so blanks after it get a run of their own from Parse.
    if (Named) {
      if (c != u']' || p >= Text_.size()) return false;
      Add(xtkTableEnd, static_cast<int>(p));
      Pos_ = p + 1;
    }
    return true;
  }
}

// Settles each blank run between two tokens: mere spacing or the intersection operator. The first
// and last tokens are left out of the loop, so both neighbours exist.
void TXLSTokenizer::PostPass() {
  TXLSTokenList& t = *Out_;
  auto spacing = [](std::uint8_t k) {
    return k == xtkListSep || k == xtkOpenParen || (k >= xtkPower && k <= xtkRangeOp);
  };
  for (std::size_t i = 1; i + 1 < t.size(); ++i) {
    if (t[i].Kind != xtkSpaceRun) continue;
    const std::uint8_t b = t[i - 1].Kind, a = t[i + 1].Kind;
    // In "SUM( A1 , B1 )" every run touches the function, a separator or the closing parenthesis
    // and is spacing; in "A1:A9 A3:C3" it lies between two references and becomes xtkIntersect. An
    // opening parenthesis after the run is not listed, so "A1 (B1)" is an intersection as well.
    if (spacing(b) || b == xtkFunction || a == xtkListSep || a == xtkCloseParen || (a >= xtkPower && a <= xtkRangeOp))
      t[i].Kind = xtkSpace;
    else t[i].Kind = xtkIntersect;
  }
}

}  // namespace formula
