/*
 * Turns formula text into a flat list of classified tokens in one left-to-right pass. Parse keeps
 * two copies of the text, Original_ as typed and Work_ upper-cased outside quotes, and the single
 * index Pos_ serves both because they have equal length. Its loop picks a reader by the current
 * character; the reader adds tokens and moves Pos_ past what it took. Context comes from the
 * tokens already stored: "!" and "(" re-tag the last one, and later references and names take
 * their kind from it. Fail reports through OnError and ends the loop.
 */
#include "biff/formula_encoder/xls_formula_tokenizer.h"

#include "biff/biff_error.h"
#include "core/unicode.h"

namespace biff {

namespace {

bool IsUpperLetter(char16_t C) { return C >= u'A' && C <= u'Z'; }
bool IsDigit(char16_t C) { return C >= u'0' && C <= u'9'; }

// The working text: upper-cased outside double-quoted strings and apostrophe-quoted names. A quote
// is closed only by its own character, so an apostrophe inside a string does not flip the state.
std::u16string UpperCaseOutsideQuotes(std::u16string_view S) {
  // The copy is changed in place, one character for one, so a position found in the working text
  // is also valid in the original. The readers rely on this when they cut both with the same
  // indices.
  std::u16string R(S);
  char16_t Quote = 0;
  for (char16_t& C : R) {
    if (Quote != 0) {
      // A doubled quote inside quoted text closes here and reopens on the next character. No
      // character lies between the two, so nothing quoted gets upper-cased.
      if (C == Quote) Quote = 0;
    } else if (C == u'"' || C == u'\'') {
      Quote = C;
    } else {
      C = core::ascii_upper(C);
    }
  }
  return R;
}

// Text must be upper case, since it is compared with the working text. That is also why "#n/a" is
// recognised.
struct TErrorLiteral {
  const char16_t* Text;
  std::uint8_t Code;
};
constexpr TErrorLiteral kErrorLiterals[] = {{u"#NULL!", 0x00}, {u"#DIV/0!", 0x07}, {u"#VALUE!", 0x0F}, {u"#REF!", 0x17},
                                            {u"#NAME?", 0x1D}, {u"#NUM!", 0x24},   {u"#N/A", 0x2A}};

}  // namespace

// Resets the results and the scan state, both stop flags included, so one object can parse many
// formulas. The separators and OnError are settings and survive.
void TXLSTokenizer::Clear() {
  Tokens_.clear();
  Work_.clear();
  Original_.clear();
  Pos_ = 0;
  Error_ = false;
  Stop_ = false;
}

// Only stores the token. Moving Pos_ is left to the caller, and a reader that adds a token without
// advancing would make Parse loop forever.
void TXLSTokenizer::Add(std::u16string Text, std::u16string Original, std::uint8_t Kind) {
  Tokens_.push_back({std::move(Text), std::move(Original), Kind});
}

// Stop_ is set before the callback because several readers fail without moving Pos_; if OnError
// returned and the loop went on, it would meet the same error again. Error_ is not touched here.
void TXLSTokenizer::Fail(int Code, const std::u16string& Text) {
  // The event normally raises; when it returns, scanning stops here.
  Stop_ = true;
  if (OnError) OnError(Code, Text);
}

std::uint8_t TXLSTokenizer::PeekKind(int Index) const {
  const int I = SkipSpaces(Index);
  return I < Count() ? Tokens_[static_cast<std::size_t>(I)].Kind : 0;
}

int TXLSTokenizer::SkipSpaces(int Index) const {
  // A negative index counts as the start, which keeps the cast to size_t below in range.
  if (Index < 0) Index = 0;
  while (Index < Count() && Tokens_[static_cast<std::size_t>(Index)].Kind == xtkSpace) ++Index;
  return Index;
}

bool TXLSTokenizer::IsRefTerminator(char16_t C) const {
  if (C == ListSeparator || IsDigit(C)) return true;
  // clang-format off
  switch (C) {
    case u' ': case u'!': case u'"': case u'#': case u'$': case u'%': case u'&': case u'\'': case u'(':
    case u')': case u'*': case u'+': case u'-': case u'/': case u':': case u'<': case u'=': case u'>':
    case u'[': case u']': case u'^': case u'{': case u'}':
      return true;
    default:
      return false;
  }
  // clang-format on
}

// A period belongs to a name (NORM.DIST, a defined name "Rate.Low"); only a leading one is a
// misplaced decimal separator.
bool TXLSTokenizer::IsNameTerminator(char16_t C) const {
  // The separator is configurable, so it is tested apart from the fixed set. ":" and "$" are
  // deliberately absent from that set: SHEET1:SHEET3 before a "!" is read as one name and can
  // become one sheet token.
  if (C == ListSeparator) return true;
  // clang-format off
  switch (C) {
    case u' ': case u'!': case u'"': case u'#': case u'%': case u'&': case u'\'': case u'(': case u')':
    case u'*': case u'+': case u'-': case u'/': case u'<': case u'=': case u'>': case u'?':
    case u'[': case u'\\': case u']': case u'^': case u'{': case u'}':
      return true;
    default:
      return false;
  }
  // clang-format on
}

int TXLSTokenizer::CellRefLength(std::size_t Pos) const {
  const std::size_t N = Work_.size();
  // The shortest reference has two characters. The test also covers a position at the very end,
  // which ReadReferenceOrName passes for text such as "A1:".
  if (Pos + 1 >= N) return 0;
  std::size_t P = Pos;
  if (Work_[P] == u'$') ++P;
  if (P >= N || !IsUpperLetter(Work_[P])) return 0;
  int Col = Work_[P] - u'A';
  ++P;
  if (Col <= 8 && P < N && IsUpperLetter(Work_[P])) {
    // Zero-based column: AA gives (0+1)*26+0 = 26, IV gives (8+1)*26+21 = 255, the last one
    // allowed. IW gives 256, so "IW1" is a name.
    Col = (Col + 1) * 26 + (Work_[P] - u'A');
    ++P;
  }
  if (Col > 255) return 0;
  if (P < N && Work_[P] == u'$') ++P;
  const std::size_t Digits = P;
  if (P < N && Work_[P] == u'0') return 0;  // no leading zeros: "A01" is a name
  long Row = 0;
  while (P < N && IsDigit(Work_[P])) {
    // Row stops growing once it is past the limit, so a long run of digits cannot overflow it,
    // while P still moves over all of them.
    if (Row <= 65536) Row = Row * 10 + (Work_[P] - u'0');
    ++P;
  }
  if (P == Digits || Row < 1 || Row > 65536) return 0;
  // A letter, period or underscore after the row means a longer name: "A1B" and "A1.X" are not
  // references.
  if (P < N && !IsRefTerminator(Work_[P])) return 0;
  return static_cast<int>(P - Pos);
}

int TXLSTokenizer::WholeRangeLength(std::size_t Pos, std::u16string& Cells) const {
  const std::size_t N = Work_.size();
  // One corner: "$" and the column letters (up to IV) or the row digits (1 to 65536).
  auto Corner = [&](std::size_t& P, bool Columns, std::u16string& Text) {
    const std::size_t Start = P;
    if (P < N && Work_[P] == u'$') ++P;
    const std::size_t Body = P;
    long Value = 0;
    // At most six characters are taken, which keeps Value far from overflow. A longer run still
    // fails, as the character left over is neither the ":" nor a permitted follower.
    while (P < N && P - Body < 6 && (Columns ? IsUpperLetter(Work_[P]) : IsDigit(Work_[P]))) {
      Value = Columns ? Value * 26 + (Work_[P] - u'A' + 1) : Value * 10 + (Work_[P] - u'0');
      ++P;
    }
    Text = Work_.substr(Start, P - Start);
    return P > Body && (Columns ? Value <= 256 : Value >= 1 && Value <= 65536) && (Columns || Work_[Body] != u'0');
  };
  for (const bool Columns : {true, false}) {
    std::size_t P = Pos;
    std::u16string First, Last;
    if (!Corner(P, Columns, First) || P >= N || Work_[P] != u':') continue;
    ++P;
    if (!Corner(P, Columns, Last)) continue;
    // Nothing of a cell or a name may follow.
    if (P < N && (!IsRefTerminator(Work_[P]) || IsDigit(Work_[P]) || Work_[P] == u'$')) continue;
    // Columns "A:B" become "A$1:B$65536" and rows "1:3" become "$A1:$IV3". A "$" typed by the user
    // stays in front of its own part; the added part is absolute.
    Cells = Columns ? First + u"$1:" + Last + u"$65536" : u"$A" + First + u":$IV" + Last;
    return static_cast<int>(P - Pos);
  }
  return 0;
}

// Whole columns or rows at the position, taken as the area they are.
bool TXLSTokenizer::ReadWholeRange() {
  std::u16string Cells;
  const int Len = WholeRangeLength(Pos_, Cells);
  if (Len == 0) return false;
  std::uint8_t Kind = xtkArea;
  if (LastKind() == xtkSheet) Kind = xtkSheetArea;
  else if (LastKind() == xtkBookSheet) Kind = xtkBookSheetArea;
  // Text holds the rewritten cell form and Original what was typed, so their lengths differ. Pos_
  // must advance by Len, the typed length.
  Add(Cells, Original_.substr(Pos_, static_cast<std::size_t>(Len)), Kind);
  Pos_ += static_cast<std::size_t>(Len);
  return true;
}

// Digits with at most one decimal separator (either side of it may be empty, not both), then an
// exponent: "E", a sign, digits. The forms the engine's own tokenizer reads.
void TXLSTokenizer::ReadNumber() {
  const std::size_t Start = Pos_;
  const std::size_t N = Work_.size();
  auto Digits = [&] {
    const std::size_t From = Pos_;
    while (Pos_ < N && IsDigit(Work_[Pos_])) ++Pos_;
    return Pos_ > From;
  };
  bool Any = Digits();
  if (Pos_ < N && Work_[Pos_] == DecimalSeparator) {
    ++Pos_;
    // Digits() has to come first in the "or". The other way round, "1.5" would skip the call
    // because Any is already true, and the 5 would stay unread.
    Any = Digits() || Any;
  }
  if (!Any) {
    Fail(12, {});
    return;
  }
  if (Pos_ < N && Work_[Pos_] == u'E') {
    ++Pos_;
    if (Pos_ < N && (Work_[Pos_] == u'+' || Work_[Pos_] == u'-')) ++Pos_;
    if (!Digits()) {
      Fail(12, {});
      return;
    }
  }
  if (Pos_ < N) {
    const char16_t C = Work_[Pos_];
    // A number must be followed by one of these characters or the end, so "12AB" is refused as a
    // whole instead of being split into a number and a name.
    if (!(C == ListSeparator || C == u' ' || C == u'%' || C == u')' || C == u'*' || C == u'+' || C == u'-' ||
          C == u'/' || C == u'<' || C == u'=' || C == u'>' || C == u'^' || C == u'&')) {
      Fail(12, {});
      return;
    }
  }
  const std::u16string T = Work_.substr(Start, Pos_ - Start);
  Add(T, T, xtkNumber);
}

// A string constant; two double quotes inside stand for one, as the decoder writes them.
void TXLSTokenizer::ReadString() {
  // Reads from the original text and collects the content with its doubled quotes already reduced:
  // "a""b" in the formula gives the token a"b. Pos_ moves only after the closing quote is found.
  std::u16string T;
  std::size_t P = Pos_ + 1;
  for (;;) {
    if (P >= Original_.size()) {
      Fail(5, Original_);
      return;
    }
    if (Original_[P] == u'"') {
      if (P + 1 < Original_.size() && Original_[P + 1] == u'"') {
        T += u'"';
        P += 2;
        continue;
      }
      break;
    }
    T += Original_[P++];
  }
  Add(T, T, xtkString);
  Pos_ = P + 1;
}

void TXLSTokenizer::ReadName() {
  const std::size_t Start = Pos_;
  while (Pos_ < Work_.size() && !IsNameTerminator(Work_[Pos_])) ++Pos_;
  // Reached when Parse hands over a character that cannot begin a name, such as "?" or "]".
  // Throwing here prevents an empty token and a loop that never advances.
  if (Pos_ == Start) throw Exception("Invalid name");
  Add(Work_.substr(Start, Pos_ - Start), Original_.substr(Start, Pos_ - Start),
      LastKind() == xtkPath ? xtkPathName : xtkName);
}

void TXLSTokenizer::ReadReferenceOrName() {
  const int Len = CellRefLength(Pos_);
  // The order of attempts matters: a cell or area first, then whole columns or rows, then a name.
  // A second corner that is no cell leaves the ":" unread, and only the first cell is taken.
  if (Len >= 2) {
    std::size_t End = Pos_ + static_cast<std::size_t>(Len);
    bool Area = false;
    if (End < Work_.size() && Work_[End] == u':') {
      const int Len2 = CellRefLength(End + 1);
      if (Len2 >= 2) {
        End += 1 + static_cast<std::size_t>(Len2);
        Area = true;
      }
    }
    std::uint8_t Kind = Area ? xtkArea : xtkRef;
    if (LastKind() == xtkSheet) Kind = Area ? xtkSheetArea : xtkSheetRef;
    else if (LastKind() == xtkBookSheet) Kind = Area ? xtkBookSheetArea : xtkBookSheetRef;
    Add(Work_.substr(Pos_, End - Pos_), Original_.substr(Pos_, End - Pos_), Kind);
    Pos_ = End;
    return;
  }
  if (ReadWholeRange()) return;
  // No name may start with "$", so text that failed as a reference is an error. The scan only
  // finds how much of it to show in the message.
  if (Work_[Pos_] == u'$') {
    std::size_t End = Pos_ + 1;
    while (End < Work_.size() && !IsNameTerminator(Work_[End])) ++End;
    Fail(16, Original_.substr(Pos_, End - Pos_));
    return;
  }
  ReadName();
}

// An apostrophe-quoted text: a drive path with a bracketed workbook and a sheet name, or a sheet
// (or external) name. Two apostrophes inside stand for one.
void TXLSTokenizer::ReadQuotedSheet() {
  std::u16string Text;
  std::size_t P = Pos_ + 1;
  bool Closed = false;
  while (P < Original_.size()) {
    if (Original_[P] == u'\'') {
      if (P + 1 < Original_.size() && Original_[P + 1] == u'\'') {
        Text += u'\'';
        P += 2;
        continue;
      }
      Closed = true;
      break;
    }
    Text += Original_[P++];
  }
  if (!Closed) {
    Fail(8, u"'");
    return;
  }
  Pos_ = P + 1;
  // The length test also makes the two index accesses valid. Text of 'C:\a\[b.xls]S' has "[" at 5
  // and "]" at 11 and yields three tokens: path C:\a\, workbook b.xls and name S.
  if (Text.size() >= 7 && Text[1] == u':' && Text[2] == u'\\') {
    const std::size_t Open = Text.find(u'[');
    if (Open == std::u16string::npos) {
      Add(Text, Text, xtkPath);
      return;
    }
    const std::size_t Close = Text.find(u']', Open + 1);
    if (Close == std::u16string::npos || Close == Open + 1) {
      Fail(14, Text);
      return;
    }
    const std::u16string Sheet = Text.substr(Close + 1);
    // ":" is forbidden here but not in the plain form below, where a quoted sheet range such as
    // 'Jan 1:Mar 1' has to pass.
    if (Sheet.empty() || Sheet.find_first_of(u"*/?[\\]:") != std::u16string::npos) {
      Fail(13, Text);
      return;
    }
    Add(Text.substr(0, Open), Text.substr(0, Open), xtkPath);
    const std::u16string Book = Text.substr(Open + 1, Close - Open - 1);
    Add(Book, Book, xtkWorkbook);
    // The order path, workbook, name is what lets the following "!" see a workbook before the last
    // token and tag the name as xtkBookSheet.
    Add(core::ascii_upper(Sheet), Sheet, xtkName);
    return;
  }
  if (Text.empty() || Text.find_first_of(u"*/?[\\]") != std::u16string::npos) {
    Fail(13, Text);
    return;
  }
  Add(core::ascii_upper(Text), Text, xtkName);
}

void TXLSTokenizer::ReadWorkbookName() {
  const std::size_t Close = Work_.find(u']', Pos_ + 1);
  if (Close == std::u16string::npos || Close == Pos_ + 1) {
    Fail(14, Original_.substr(Pos_));
    return;
  }
  const std::u16string T = Original_.substr(Pos_ + 1, Close - Pos_ - 1);
  Add(T, T, xtkWorkbook);
  Pos_ = Close + 1;
}

// The error literals are encoded as error constants; any other "#" text is refused, so that no
// part of a formula is dropped silently.
void TXLSTokenizer::ReadErrorLiteral() {
  for (const TErrorLiteral& E : kErrorLiterals) {
    const std::u16string_view L(E.Text);
    if (Work_.compare(Pos_, L.size(), L) == 0) {
      // The code becomes a one-character string. For #NULL! that character is zero, so the text
      // must be handled by its length and not as a terminated string.
      Add(std::u16string(1, static_cast<char16_t>(E.Code)), std::u16string(L), xtkError);
      Pos_ += L.size();
      return;
    }
  }
  std::size_t End = Pos_ + 1;
  while (End < Work_.size() && (IsUpperLetter(Work_[End]) || Work_[End] == u'!' || Work_[End] == u'/' ||
                                Work_[End] == u'?' || IsDigit(Work_[End])))
    ++End;
  Fail(16, Original_.substr(Pos_, End - Pos_));
}

// An array constant up to its closing brace (a brace inside a string does not close it).
void TXLSTokenizer::ReadArray() {
  bool InString = false;
  for (std::size_t P = Pos_ + 1; P < Original_.size(); ++P) {
    // A doubled quote inside a string flips the state twice and leaves it unchanged, so it needs
    // no case of its own.
    if (Original_[P] == u'"') InString = !InString;
    if (InString || Original_[P] != u'}') continue;
    Add(Work_.substr(Pos_ + 1, P - Pos_ - 1), Original_.substr(Pos_ + 1, P - Pos_ - 1), xtkArray);
    Pos_ = P + 1;
    return;
  }
  Fail(8, u"}");
}

void TXLSTokenizer::Parse(std::u16string_view Text) {
  Clear();
  Original_.assign(Text);
  Work_ = UpperCaseOutsideQuotes(Text);
  while (Pos_ < Work_.size() && !Error_ && !Stop_) {
    const char16_t C = Work_[Pos_];
    // Tested before everything else, so the configured list separator wins over any meaning the
    // same character has in the switch.
    if (C == ListSeparator) {
      Add(std::u16string(1, C), std::u16string(1, C), xtkListSep);
      ++Pos_;
      continue;
    }
    if (IsDigit(C)) {
      // Whole rows come first: for "1:3" ReadNumber would take the 1 and then refuse the ":".
      if (!ReadWholeRange()) ReadNumber();
      continue;
    }
    if (IsUpperLetter(C) || C == u'$' || C == u'_') {
      ReadReferenceOrName();
      continue;
    }
    auto Op = [&](const char16_t* T, std::uint8_t Kind, std::size_t Len) {
      Add(T, T, Kind);
      Pos_ += Len;
    };
    const char16_t Next = Pos_ + 1 < Work_.size() ? Work_[Pos_ + 1] : 0;
    switch (C) {
      case u' ': Op(u" ", xtkSpace, 1); break;
      case u'"': ReadString(); break;
      case u'!': {
        const std::uint8_t Last = LastKind();
        // A sheet name can look like a cell or an area, as Q1 in "Q1!A1", so those kinds are
        // re-tagged as sheets too. A space before "!" makes the last token a space and fails.
        if (Last == xtkRef || Last == xtkArea || Last == xtkName) {
          SetLastKind(KindBeforeLast() == xtkWorkbook ? xtkBookSheet : xtkSheet);
          ++Pos_;
        } else if (Last == xtkPath) {
          ++Pos_;
        } else {
          Fail(15, Tokens_.empty() ? std::u16string(u"!") : Tokens_.back().Original + u"!");
        }
        break;
      }
      case u'(':
        // Only a name directly before the parenthesis becomes a function. After a space, as in
        // "SUM (", the last token is xtkSpace and a plain xtkOpen is added.
        if (LastKind() == xtkName) {
          SetLastKind(xtkFunction);
          ++Pos_;
        } else {
          Op(u"(", xtkOpen, 1);
        }
        break;
      case u')': Op(u")", xtkClose, 1); break;
      case u'+': Op(u"+", xtkPlus, 1); break;
      case u'-': Op(u"-", xtkMinus, 1); break;
      case u'*': Op(u"*", xtkMul, 1); break;
      case u'/': Op(u"/", xtkDiv, 1); break;
      case u'&': Op(u"&", xtkConcat, 1); break;
      case u'%': Op(u"%", xtkPercent, 1); break;
      case u'^': Op(u"^", xtkPower, 1); break;
      case u'=': Op(u"=", xtkEQ, 1); break;
      case u'<':
        if (Next == u'=') Op(u"<=", xtkLE, 2);
        else if (Next == u'>') Op(u"<>", xtkNE, 2);
        else Op(u"<", xtkLT, 1);
        break;
      case u'>':
        if (Next == u'=') Op(u">=", xtkGE, 2);
        else Op(u">", xtkGT, 1);
        break;
      case u'\'': ReadQuotedSheet(); break;
      case u'[': ReadWorkbookName(); break;
      case u'#': ReadErrorLiteral(); break;
      case u'{': ReadArray(); break;
      case u'}': Error_ = true; break;
      default:
        if (C == DecimalSeparator) {
          // A leading decimal separator starts a number (".5"); alone it is misplaced.
          if (Next >= u'0' && Next <= u'9') ReadNumber();
          else throw Exception("Illegal use of decimal separator");
          break;
        }
        // Takes what no case claimed, for example names that begin with a letter outside A to Z.
        ReadName();
        break;
    }
  }
}

}  // namespace biff
