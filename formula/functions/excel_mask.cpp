#include "formula/functions/excel_mask.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formula/support/var_value.h"
#include "workbook/exceptions.h"

namespace formula {

namespace {

// 1 January of the year 1: days before day 0 continue the calendar back to it.
constexpr double kFirstDaySerial = -693593;

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool IsDigitItem(std::uint8_t T) {
  return T == TExcelMask::mtDigitOrNothing || T == TExcelMask::mtDigitOrSpace || T == TExcelMask::mtDigitOrZero;
}
// A literal that may stand between a fraction's numerator or denominator and its slash.
bool IsFractionLiteral(const TExcelMask::TMaskData& D) {
  return (D.Type == TExcelMask::mtLiteral && !(D.Char >= u'0' && D.Char <= u'9')) ||
         D.Type == TExcelMask::mtLiteralText;
}
bool IsHourItem(std::uint8_t T) {
  return T == TExcelMask::mtHour || T == TExcelMask::mtHour2 || T == TExcelMask::mtHour12 ||
         T == TExcelMask::mtHour12_2 || T == TExcelMask::mtElapsedHours;
}

// StartsWith ignoring a-z case.
bool StartsWithI(const std::u16string& S, std::size_t Pos, const char* Word) {
  for (std::size_t k = 0; Word[k]; ++k)
    if (Pos + k >= S.size() || Lower(S[Pos + k]) != static_cast<char16_t>(Word[k])) return false;
  return true;
}

std::u16string Ascii(const std::string& S) { return std::u16string(S.begin(), S.end()); }

std::u16string Pad(long long V, int Digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", Digits, V);
  return Ascii(buf);
}

// V >= 0 in decimal, rounded half away from zero at Decimals places after its 15 significant digits:
// the integer digits without leading zeros ("" for 0) and exactly Decimals fraction digits.
void DecimalParts(double V, int Decimals, std::string& Int, std::string& Frac) {
  Int.clear();
  Frac.assign(static_cast<std::size_t>(Decimals), '0');
  if (!(V > 0) || !std::isfinite(V)) return;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", V);
  std::string digits;
  for (const char* p = buf; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  int intDigits = std::atoi(std::strchr(buf, 'e') + 1) + 1;  // digits before the point (may be <= 0)
  // Align so that d holds every place from the highest down to 10^-Decimals.
  std::string d = intDigits < 0 ? std::string(static_cast<std::size_t>(-intDigits), '0') + digits : digits;
  const int lead = intDigits < 0 ? 0 : intDigits;  // integer places in d
  const int keep = lead + Decimals;
  if (keep < static_cast<int>(d.size())) {
    const bool up = d[static_cast<std::size_t>(keep)] >= '5';
    d.resize(static_cast<std::size_t>(keep));
    if (up) {
      int k = keep - 1;
      for (; k >= 0 && d[static_cast<std::size_t>(k)] == '9'; --k) d[static_cast<std::size_t>(k)] = '0';
      if (k >= 0) {
        ++d[static_cast<std::size_t>(k)];
      } else {
        d.insert(d.begin(), '1');
        Int = d.substr(0, static_cast<std::size_t>(lead + 1));
        Frac = d.substr(static_cast<std::size_t>(lead + 1));
        Frac.resize(static_cast<std::size_t>(Decimals), '0');
        while (!Int.empty() && Int[0] == '0') Int.erase(0, 1);
        return;
      }
    }
  } else {
    d.resize(static_cast<std::size_t>(keep), '0');
  }
  Int = d.substr(0, static_cast<std::size_t>(lead));
  Frac = d.substr(static_cast<std::size_t>(lead));
  Frac.resize(static_cast<std::size_t>(Decimals), '0');
  while (!Int.empty() && Int[0] == '0') Int.erase(0, 1);
}

}  // namespace

void TExcelMask::SetMask(const std::u16string& Mask) {
  if (Mask.size() > MAX_MASK_LENGTH) throw workbook::Exception(std::string("Format string more than 255 characthers"));
  const std::u16string& m = Mask;
  Mask_ = m;
  for (auto& s : Sections_) s = TSection();
  // Sections split at ';' outside quotes; an escaped character never splits.
  std::u16string part;
  int section = 0;
  bool quoted = false;
  for (std::size_t i = 0; i <= m.size(); ++i) {
    const char16_t c = i < m.size() ? m[i] : u';';
    if (c == u'"') quoted = !quoted;
    if (!quoted && (c == u'\\' || c == u'_' || c == u'*') && i + 1 < m.size()) {
      part.push_back(c);
      part.push_back(m[++i]);
      continue;
    }
    if (c == u';' && (!quoted || i == m.size())) {
      if (section < 4) {
        // Of a mask with several sections an empty one shows nothing; an empty mask is General.
        Sections_[section].Present = section > 0 || !part.empty() || i < m.size();
        if (!part.empty()) ParseSection(section, part);
      }
      ++section;
      part.clear();
      quoted = false;
      continue;
    }
    part.push_back(c);
  }
  // With conditions the third section takes the values the others leave, zero or not.
  if (Sections_[0].CondOp || Sections_[1].CondOp) Sections_[2].Flags &= static_cast<std::uint8_t>(~sfZeroSection);
}

void TExcelMask::ParseSection(int Index, const std::u16string& T) {
  TSection& s = Sections_[Index];
  s.Flags = Index == 2 ? sfZeroSection : 0;
  std::vector<TMaskData>& items = s.Items;
  int lastDate = -1;  // index of the last item made from date/time letters or an elapsed bracket
  bool exponent = false;
  auto add = [&](std::uint8_t Type, char16_t Ch = 0, std::u16string Text = {}) {
    AddItem(items, Type, Ch, std::move(Text));
  };
  for (std::size_t i = 0; i < T.size();) {
    const char16_t c = T[i];
    const char16_t lc = Lower(c);
    if (c == u'"') {
      const std::size_t end = T.find(u'"', i + 1);
      if (end == std::u16string::npos) break;
      add(mtLiteralText, 0, T.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == u'#' || c == u'0' || c == u'?') {
      // A comma followed by a digit placeholder separates thousands; commas at the end scale.
      if (s.TrailingCommas > 0 && !(s.Flags & sfDecimalPoint) && !exponent) s.Flags |= sfThousands;
      add(c == u'#' ? mtDigitOrNothing : c == u'0' ? mtDigitOrZero : mtDigitOrSpace, c);
      if ((s.Flags & sfDecimalPoint) && !exponent) ++s.Decimals;
      if (!exponent) s.TrailingCommas = 0;
      ++i;
    } else if (c == u',') {
      // Before any digit placeholder a comma is a literal; after one, it separates thousands (with a
      // placeholder after it) or scales (at the end of the digits).
      bool digitBefore = false;
      for (const TMaskData& d : items)
        if (IsDigitItem(d.Type)) digitBefore = true;
      if (exponent) {
        // Among the exponent's digits a comma is nothing.
      } else if (digitBefore) {
        ++s.TrailingCommas;
        add(mtComma, c);  // a literal in date/time sections
      } else {
        add(mtLiteral, c);
      }
      ++i;
    } else if (c == u'.' && !(s.Flags & sfDecimalPoint)) {
      // Commas just before the point scale ("#,.#," divides by a million).
      s.PointCommas = s.TrailingCommas;
      s.TrailingCommas = 0;
      s.Flags |= sfDecimalPoint;
      s.DecimalIndex = static_cast<int>(items.size());
      add(mtDecimalPoint, c);
      ++i;
    } else if (c == u'%') {
      s.Flags |= sfPercent;
      ++s.Percents;
      add(mtPercent, c);
      ++i;
    } else if (c == u'@') {
      add(mtText, c);
      s.Flags = sfText;
      ++i;
    } else if (lc == u'e' && i + 1 < T.size() && (T[i + 1] == u'+' || T[i + 1] == u'-') && !(s.Flags & sfDateTime) &&
               !exponent &&
               std::any_of(items.begin(), items.end(), [](const TMaskData& d) { return IsDigitItem(d.Type); })) {
      // The letter shows as written ("e+" gives "e+05"); commas before it neither scale nor group.
      add(mtText, T[i + 1], std::u16string(1, c));
      s.Flags |= sfScientific;
      s.TrailingCommas = 0;
      exponent = true;
      i += 2;
    } else if (lc == u'e' && i + 1 < T.size() && (T[i + 1] == u'0' || T[i + 1] == u'#' || T[i + 1] == u'?') &&
               !exponent && !(s.Flags & sfDateTime) &&
               std::any_of(items.begin(), items.end(), [](const TMaskData& d) { return IsDigitItem(d.Type); })) {
      // "0.00E00": an exponent whose sign shows only when it is negative, as with "E-".
      add(mtText, u'-', std::u16string(1, c));
      s.Flags |= sfScientific;
      s.TrailingCommas = 0;
      exponent = true;
      ++i;
    } else if (lc == u'y' || lc == u'm' || lc == u'd' || lc == u'h' || lc == u's') {
      i += ParseDateLetters(s, T, i, lastDate);
    } else if (c == u'[') {
      const std::size_t end = T.find(u']', i + 1);
      if (end == std::u16string::npos) break;
      ParseBracket(s, T.substr(i + 1, end - i - 1), lastDate);
      // Colours and locale codes add nothing.
      i = end + 1;
    } else if (c == u'\\') {
      if (i + 1 < T.size()) add(mtLiteral, T[i + 1]);
      i += 2;
    } else if (c == u'_') {
      if (i + 1 < T.size()) add(mtLiteral, u' ');
      i += 2;
    } else if (c == u'*') {
      // A fill character: TEXT has no column width to fill, so it gives nothing.
      i += 2;
    } else {
      std::uint8_t ampm = 0;
      std::size_t len = 1;
      if (StartsWithI(T, i, "general")) {
        // "General" (any case) shows a number in at most eleven characters, a text as it is.
        add(mtText, u'G');
        s.Flags = sfText;
        i += 7;
        continue;
      }
      if (StartsWithI(T, i, "am/pm")) {
        ampm = c == u'A' ? mtAMPM : mtAmPmLower;
        len = 5;
      } else if (StartsWithI(T, i, "a/p")) {
        ampm = mtAP;
        len = 3;
      }
      if (ampm) {
        // A/P shows its letters as written: "A/p" gives "A" and "p".
        add(ampm, c, ampm == mtAP ? T.substr(i, 3) : std::u16string());
        s.Flags |= sfDateTime;
        for (auto& it : items) {
          if (it.Type == mtHour) it.Type = mtHour12;
          if (it.Type == mtHour2) it.Type = mtHour12_2;
        }
        i += len;
      } else {
        add(mtLiteral, c);
        ++i;
      }
    }
  }
  if (!(s.Flags & sfText)) FinishSection(s);
}

void TExcelMask::AddItem(std::vector<TMaskData>& Items, std::uint8_t Type, char16_t Ch, std::u16string Text) {
  TMaskData d;
  d.Type = Type;
  d.Char = Ch;
  d.Text = std::move(Text);
  Items.push_back(std::move(d));
}

std::size_t TExcelMask::ParseDateLetters(TSection& S, const std::u16string& T, std::size_t I, int& LastDate) {
  const char16_t c = T[I];
  const char16_t lc = Lower(c);
  std::size_t n = 1;
  while (I + n < T.size() && Lower(T[I + n]) == lc) ++n;
  std::uint8_t type = mtLiteral;
  char16_t c16 = c;  // an elapsed item's character is its digits to show at least
  switch (lc) {
    case u'y': type = n <= 2 ? mtYear2 : mtYear4; break;
    case u'm':
      // After an hour or a second ("ss:mm") m and mm are minutes.
      if (n <= 2 && LastDate >= 0 &&
          (IsHourItem(S.Items[static_cast<std::size_t>(LastDate)].Type) ||
           S.Items[static_cast<std::size_t>(LastDate)].Type == mtSecond ||
           S.Items[static_cast<std::size_t>(LastDate)].Type == mtSecond2))
        type = n == 1 ? mtMinute : mtMinute2;
      else type = n == 1 ? mtMonth : n == 2 ? mtMonth2 : n == 3 ? mtMonthShort : n == 4 ? mtMonthLong : mtMonthLetter;
      break;
    case u'd': type = n == 1 ? mtDay : n == 2 ? mtDay2 : n == 3 ? mtDayShort : mtDayLong; break;
    case u'h':
      type = n == 1 ? mtHour : mtHour2;
      // After an elapsed [h] the hours are the elapsed ones again.
      if (std::any_of(S.Items.begin(), S.Items.end(), [](const TMaskData& d) { return d.Type == mtElapsedHours; })) {
        type = mtElapsedHours;
        c16 = static_cast<char16_t>(n);
      }
      break;
    default:
      type = n == 1 ? mtSecond : mtSecond2;
      if (std::any_of(S.Items.begin(), S.Items.end(), [](const TMaskData& d) { return d.Type == mtElapsedSeconds; })) {
        type = mtElapsedSeconds;
        c16 = static_cast<char16_t>(n);
      }
      // A month just before seconds is a minute (mm:ss).
      if (LastDate >= 0) {
        std::uint8_t& prev = S.Items[static_cast<std::size_t>(LastDate)].Type;
        if (prev == mtMonth) prev = mtMinute;
        if (prev == mtMonth2) prev = mtMinute2;
      }
      break;
  }
  S.Flags |= sfDateTime;
  LastDate = static_cast<int>(S.Items.size());
  AddItem(S.Items, type, c16);
  return n;
}

void TExcelMask::ParseBracket(TSection& S, const std::u16string& Inner, int& LastDate) {
  std::u16string up = UpperCaseAscii(Inner);
  if (!up.empty() && up[0] == u'$') {
    const std::size_t dash = Inner.find(u'-');
    std::u16string cur = dash == std::u16string::npos ? Inner : Inner.substr(1, dash - 1);
    if (!cur.empty()) AddItem(S.Items, mtLiteralText, 0, cur);
  } else if (up == u"H" || up == u"HH" || up == u"M" || up == u"MM" || up == u"S" || up == u"SS") {
    LastDate = static_cast<int>(S.Items.size());
    // The item's character holds the digits to show at least ([hh]: 2).
    AddItem(S.Items,
            up[0] == u'H'   ? mtElapsedHours
            : up[0] == u'M' ? mtElapsedMinutes
                            : mtElapsedSeconds,
            static_cast<char16_t>(up.size()));
    S.Flags |= sfDateTime;
  } else if (!up.empty() && (up[0] == u'<' || up[0] == u'>' || up[0] == u'=')) {
    // A condition: the comparison, then a number.
    std::uint8_t op = up[0] == u'=' ? coEQ : up[0] == u'<' ? coLT : coGT;
    const char16_t second = up.size() > 1 ? up[1] : 0;
    if (op == coLT && second == u'>') op = coNE;
    else if (op != coEQ && second == u'=') op = op == coLT ? coLE : coGE;
    const std::size_t k = op == coNE || op == coLE || op == coGE ? 2 : 1;
    const std::string number(up.begin() + static_cast<std::ptrdiff_t>(k), up.end());
    char* stop = nullptr;
    const double limit = std::strtod(number.c_str(), &stop);
    if (!number.empty() && stop && *stop == 0 && std::isfinite(limit)) {
      S.CondOp = op;
      S.CondValue = limit;
    }
  }
}

void TExcelMask::FinishSection(TSection& S) {
  // In a date section without digit placeholders a run of e is the year in four digits ("ee-mm-dd").
  if ((S.Flags & sfDateTime) &&
      std::none_of(S.Items.begin(), S.Items.end(), [](const TMaskData& d) { return IsDigitItem(d.Type); }))
    for (std::size_t k = 0; k < S.Items.size(); ++k) {
      if (S.Items[k].Type != mtLiteral || Lower(S.Items[k].Char) != u'e') continue;
      S.Items[k].Type = mtYear4;
      while (k + 1 < S.Items.size() && S.Items[k + 1].Type == mtLiteral && Lower(S.Items[k + 1].Char) == u'e')
        S.Items.erase(S.Items.begin() + static_cast<std::ptrdiff_t>(k) + 1);
    }
  // Without a digit placeholder a point is a literal: the section shows no number.
  if (std::none_of(S.Items.begin(), S.Items.end(), [](const TMaskData& d) { return IsDigitItem(d.Type); })) {
    for (TMaskData& d : S.Items)
      if (d.Type == mtDecimalPoint) d.Type = mtLiteral;
    S.Flags &= static_cast<std::uint8_t>(~sfDecimalPoint);
    S.DecimalIndex = -1;
  }
  // The number start stands before the first digit placeholder or decimal point.
  for (std::size_t k = 0; k < S.Items.size(); ++k) {
    const std::uint8_t t = S.Items[k].Type;
    if (IsDigitItem(t) || t == mtDecimalPoint) {
      // A number section that happens to hold date letters ("0 days") stays a number section.
      if (IsDigitItem(t)) S.Flags &= static_cast<std::uint8_t>(~sfDateTime);
      TMaskData d;
      d.Type = mtNumberStart;
      S.Items.insert(S.Items.begin() + static_cast<std::ptrdiff_t>(k), d);
      if (S.DecimalIndex >= static_cast<int>(k)) ++S.DecimalIndex;
      break;
    }
  }
  if (S.TrailingCommas + S.PointCommas > 4) S.TrailingCommas = 4 - std::min(S.PointCommas, 4);
  S.PointCommas = std::min(S.PointCommas, 4);
}

const TExcelMask::TSection* TExcelMask::ConditionalSection(double Value) const {
  auto holds = [Value](const TSection& S) {
    switch (S.CondOp) {
      case coLT: return Value < S.CondValue;
      case coLE: return Value <= S.CondValue;
      case coGT: return Value > S.CondValue;
      case coGE: return Value >= S.CondValue;
      case coEQ: return Value == S.CondValue;
      case coNE: return Value != S.CondValue;
      default: return true;
    }
  };
  // A second section without a condition takes every value the first leaves, or with a third section
  // the negative ones (the third then takes the rest); with a condition of its own, the third takes
  // what both leave. A value no section takes is shown as General.
  if (holds(Sections_[0])) return &Sections_[0];
  if (Sections_[1].Present && Sections_[1].CondOp && holds(Sections_[1])) return &Sections_[1];
  if (Sections_[1].Present && !Sections_[1].CondOp && (!Sections_[2].Present || Value < 0)) return &Sections_[1];
  if (Sections_[1].Present && Sections_[2].Present) return &Sections_[2];
  return nullptr;
}

std::u16string TExcelMask::FormatSigned(const TSection& S, double Value) const {
  if (Value >= 0 || (S.Flags & sfDateTime)) return FormatSection(S, Value);
  const std::u16string body = FormatSection(S, -Value);
  // A negative value that shows no digit other than zeros keeps no sign, like -0.001 as "0".
  bool nonZero = false;
  for (char16_t c : body)
    if (c >= u'1' && c <= u'9') nonZero = true;
  return nonZero ? u"-" + body : body;
}

std::u16string TExcelMask::FormatNumber(double Value) const {
  if (!std::isfinite(Value)) return ErrorText(errNum);
  const TSection& pos = Sections_[0];
  const TSection& neg = Sections_[1];
  const TSection& zero = Sections_[2];
  if (pos.CondOp || neg.CondOp) {
    // Conditions choose the section; a number keeps its sign there, except in a section for the
    // negative numbers ([<0], [<=0]), which shows them as the second section of a plain mask does.
    const TSection* s = ConditionalSection(Value);
    if (!s) return FloatToText15(Value, Locale_);
    if ((s->CondOp == coLT || s->CondOp == coLE) && s->CondValue == 0 && Value < 0) return FormatSection(*s, -Value);
    // The second section without a condition of its own shows a negative value as the negative
    // section of a plain mask does, without its sign ("[>0]0.0;0.00" shows -2.5 as "2.50").
    if (s == &neg && !neg.CondOp && Value < 0) return FormatSection(*s, -Value);
    return FormatSigned(*s, Value);
  }
  // A second section for text ("0.00;@") takes no numbers: a negative one keeps its sign in the first.
  if (neg.Present && !(neg.Flags & sfText) && Value < 0) return FormatSection(neg, -Value);
  if (!zero.Present || Value != 0) return FormatSigned(pos, Value);
  return FormatSection(zero, Value);
}

std::u16string TExcelMask::FormatText(const std::u16string& Value) const {
  const TSection& s = Sections_[3].Present ? Sections_[3] : Sections_[0];
  if (!Sections_[3].Present && !(s.Flags & sfText)) return Value;
  std::u16string out;
  for (const TMaskData& d : s.Items) {
    if (d.Type == mtText && (d.Char == u'@' || d.Char == u'G')) out += Value;
    else if (d.Type == mtLiteral) out.push_back(d.Char);
    else if (d.Type == mtLiteralText) out += d.Text;
  }
  return out;
}

std::u16string TExcelMask::GeneralText(double Value) const {
  // As the desktop program shows General: at most eleven characters besides the sign, in decimals
  // while they keep as many significant digits as the exponent form would (six), else as
  // "1.12346E+11" or "1.1E-10".
  const double v = std::fabs(Value);
  if (v == 0 || !std::isfinite(v)) return FloatToText15(Value, Locale_);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", v);
  int exp = std::atoi(std::strchr(buf, 'e') + 1);
  int needed = 0;  // significant digits of the value (at most 15)
  for (int k = 0; buf[k] && buf[k] != 'e'; ++k)
    if (buf[k] >= '1' && buf[k] <= '9') needed = k == 0 ? 1 : k;  // buf is "d.dddd..."
  const std::u16string sign = Value < 0 ? u"-" : u"";
  auto join = [&](const std::string& Int, std::string Frac) {
    while (!Frac.empty() && Frac.back() == '0') Frac.pop_back();
    std::u16string out = sign + Ascii(Int.empty() ? std::string("0") : Int);
    if (!Frac.empty()) out += Locale_.DecimalSeparator + Ascii(Frac);
    return out;
  };
  const int sciDigits = std::abs(exp) >= 100 ? 5 : 6;
  if (exp <= 10) {
    const int decimals = exp >= 0 ? std::max(0, 9 - exp) : 9;
    const int kept = exp >= 0 ? exp + 1 + decimals : decimals + exp + 1;
    if (kept >= 1 && (needed <= kept || kept >= sciDigits)) {
      std::string i, f;
      DecimalParts(v, decimals, i, f);
      if (i.size() <= 11 && (f.find_first_not_of('0') != std::string::npos || !i.empty())) return join(i, f);
    }
  }
  double mant = v / std::pow(10.0, exp);
  std::string i, f;
  DecimalParts(mant, sciDigits - 1, i, f);
  if (i.size() > 1) {
    ++exp;
    DecimalParts(v / std::pow(10.0, exp), sciDigits - 1, i, f);
  }
  char e[16];
  std::snprintf(e, sizeof e, "E%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
  return join(i, f) + Ascii(e);
}

std::u16string TExcelMask::FormatSection(const TSection& S, double Value) const {
  if (S.Items.empty()) return S.Present ? std::u16string() : FloatToText15(Value, Locale_);
  if (S.Flags & sfText) {
    std::u16string out;
    for (const TMaskData& d : S.Items) {
      if (d.Type == mtText) out += d.Char == u'G' ? GeneralText(Value) : FloatToText15(Value, Locale_);
      else if (d.Type == mtLiteral) out.push_back(d.Char);
      else if (d.Type == mtLiteralText) out += d.Text;
    }
    return out;
  }
  if (S.Flags & sfDateTime) return FormatDateTime(S, Value);
  if (S.Flags & sfScientific) return FormatScientific(S, Value);
  // A fraction: a '/' with digit placeholders before it and placeholders or a written denominator
  // after it, literals between them allowed ("# ?/?", "0 ?/8", "#\\:#=/=#").
  for (std::size_t k = 1; k + 1 < S.Items.size(); ++k) {
    if (S.Items[k].Type != mtLiteral || S.Items[k].Char != u'/') continue;
    bool before = false;
    for (std::size_t j = 0; j < k; ++j)
      if (IsDigitItem(S.Items[j].Type)) before = true;
    std::size_t j = k + 1;
    while (j < S.Items.size() && IsFractionLiteral(S.Items[j])) ++j;
    if (before && j < S.Items.size() &&
        (IsDigitItem(S.Items[j].Type) ||
         (S.Items[j].Type == mtLiteral && S.Items[j].Char >= u'1' && S.Items[j].Char <= u'9')))
      return FormatFraction(S, Value, k);
    break;
  }
  return FormatPlainNumber(S, Value);
}

std::u16string TExcelMask::FormatPlainNumber(const TSection& S, double Value) const {
  double v = std::fabs(Value);
  for (int k = 0; k < S.Percents; ++k) v *= 100;
  for (int k = 0; k < S.TrailingCommas + S.PointCommas; ++k) v /= 1000;
  std::string intDigits, frac;
  if (!(S.Flags & sfZeroSection)) DecimalParts(v, S.Decimals, intDigits, frac);
  const std::size_t point = S.DecimalIndex >= 0 ? static_cast<std::size_t>(S.DecimalIndex) : S.Items.size();
  // The integer part, right to left.
  std::u16string left;
  int taken = 0;                        // digits placed so far (for thousands grouping)
  std::size_t next = intDigits.size();  // digits not yet taken lie before this index
  auto place = [&](char16_t Ch) {
    if ((S.Flags & sfThousands) && taken > 0 && taken % 3 == 0) left.insert(left.begin(), Locale_.ThousandSeparator);
    left.insert(left.begin(), Ch);
    ++taken;
  };
  for (std::size_t k = point; k-- > 0;) {
    const TMaskData& d = S.Items[k];
    switch (d.Type) {
      case mtDigitOrNothing:
      case mtDigitOrSpace:
      case mtDigitOrZero:
        if (next > 0) place(static_cast<char16_t>(intDigits[--next]));
        else if (d.Type == mtDigitOrZero) place(u'0');
        else if (d.Type == mtDigitOrSpace) {
          // A blank place keeps its width, the separator it would carry included.
          if ((S.Flags & sfThousands) && taken > 0 && taken % 3 == 0) left.insert(left.begin(), u' ');
          left.insert(left.begin(), u' ');
          ++taken;
        }
        break;
      case mtNumberStart:
        while (next > 0) place(static_cast<char16_t>(intDigits[--next]));
        break;
      case mtLiteral: left.insert(left.begin(), d.Char); break;
      case mtLiteralText: left.insert(0, d.Text); break;
      case mtPercent: left.insert(left.begin(), u'%'); break;
      default: break;
    }
  }
  if (point >= S.Items.size()) return left;
  // The fraction part, left to right: '#' drops trailing zeros, '?' turns them into spaces.
  int lastNonZero = -1;
  for (int k = 0; k < static_cast<int>(frac.size()); ++k)
    if (frac[static_cast<std::size_t>(k)] != '0') lastNonZero = k;
  std::u16string right(1, Locale_.DecimalSeparator);
  int f = 0;
  for (std::size_t k = point + 1; k < S.Items.size(); ++k) {
    const TMaskData& d = S.Items[k];
    switch (d.Type) {
      case mtDigitOrNothing:
      case mtDigitOrSpace:
      case mtDigitOrZero: {
        const char16_t digit =
            f < static_cast<int>(frac.size()) ? static_cast<char16_t>(frac[static_cast<std::size_t>(f)]) : u'0';
        if (d.Type == mtDigitOrZero || f <= lastNonZero) right.push_back(digit);
        else if (d.Type == mtDigitOrSpace) right.push_back(u' ');
        ++f;
        break;
      }
      case mtLiteral: right.push_back(d.Char); break;
      case mtLiteralText: right += d.Text; break;
      case mtPercent: right.push_back(u'%'); break;
      default: break;
    }
  }
  // A decimal point that no digit follows still shows ("#.##" gives "1.").
  return left + right;
}

std::u16string TExcelMask::FormatScientific(const TSection& S, double Value) const {
  // A percent sign in a scientific mask is a literal where it stands: it does not scale the number.
  const double v = std::fabs(Value);
  std::size_t marker = 0;
  for (std::size_t k = 0; k < S.Items.size(); ++k)
    if (S.Items[k].Type == mtText) {
      marker = k;
      break;
    }
  const std::size_t point = S.DecimalIndex >= 0 && static_cast<std::size_t>(S.DecimalIndex) < marker
                                ? static_cast<std::size_t>(S.DecimalIndex)
                                : marker;
  // The exponent is a multiple of the integer placeholders' count ("##0.0E+0" and "0000.0E+0"
  // alike), so that the mantissa has between one and that many integer digits.
  int intPlaces = 0;
  for (std::size_t k = 0; k < point; ++k)
    if (IsDigitItem(S.Items[k].Type)) ++intPlaces;
  const int step = std::max(intPlaces, 1);
  int exp = 0;
  if (v > 0) {
    exp = static_cast<int>(std::floor(std::log10(v)));
    exp -= ((exp % step) + step) % step;
  }
  double mant = v / std::pow(10.0, exp);
  std::string intDigits, frac;
  DecimalParts(mant, S.Decimals, intDigits, frac);
  if (v > 0 && static_cast<int>(intDigits.size()) > step) {  // rounding carried into another digit
    exp += step;
    mant = v / std::pow(10.0, exp);
    DecimalParts(mant, S.Decimals, intDigits, frac);
  }
  TSection m = S;
  m.Flags &= static_cast<std::uint8_t>(~sfScientific);
  m.Items.assign(S.Items.begin(), S.Items.begin() + static_cast<std::ptrdiff_t>(marker));
  m.Percents = 0;
  if (m.DecimalIndex >= static_cast<int>(marker)) m.DecimalIndex = -1;
  // A zero mantissa shows a zero in every integer place ("#,##0.##E+0" gives "0,000.E+0").
  if (v == 0)
    for (std::size_t k = 0; k < std::min(point, m.Items.size()); ++k)
      if (IsDigitItem(m.Items[k].Type)) m.Items[k].Type = mtDigitOrZero;
  std::u16string out = FormatPlainNumber(m, mant);
  // The exponent: the letter as written, the literals where they stand, and at the first digit
  // placeholder the sign (the marker's rule) and the digits, padded as the placeholders say ('0' a
  // zero, '?' a blank, '#' nothing).
  const TMaskData& e = S.Items[marker];
  out += e.Text.empty() ? std::u16string(u"E") : e.Text;
  std::u16string pad;
  for (std::size_t k = marker + 1; k < S.Items.size(); ++k)
    if (IsDigitItem(S.Items[k].Type))
      pad.push_back(S.Items[k].Type == mtDigitOrZero ? u'0' : S.Items[k].Type == mtDigitOrSpace ? u' ' : 0);
  std::u16string digits = Pad(std::abs(exp), 1);
  if (digits.size() < pad.size()) {
    std::u16string lead;
    for (std::size_t k = 0; k < pad.size() - digits.size(); ++k)
      if (pad[k]) lead.push_back(pad[k]);
    digits = lead + digits;
  }
  const std::u16string sign = exp < 0 ? u"-" : e.Char == u'+' ? u"+" : u"";
  bool placed = pad.empty();
  if (placed) out += sign + digits;
  for (std::size_t k = marker + 1; k < S.Items.size(); ++k) {
    const TMaskData& d = S.Items[k];
    if (IsDigitItem(d.Type) && !placed) {
      out += sign + digits;
      placed = true;
    } else if (d.Type == mtLiteral) {
      out.push_back(d.Char);
    } else if (d.Type == mtLiteralText) {
      out += d.Text;
    } else if (d.Type == mtPercent) {
      out.push_back(u'%');
    }
  }
  return out;
}

std::u16string TExcelMask::FormatFraction(const TSection& S, double Value, std::size_t Slash) const {
  const double v = std::fabs(Value);
  const std::vector<TMaskData>& it = S.Items;
  // The numerator is the run of placeholders nearest before the slash, the whole part the
  // placeholders before it (with the literals among them); literals between the two separate them.
  // Without a whole part the fraction is improper (2.5 as 5/2).
  std::size_t numEnd = Slash;
  while (numEnd > 0 && !IsDigitItem(it[numEnd - 1].Type)) --numEnd;
  std::size_t numStart = numEnd;
  while (numStart > 0 && IsDigitItem(it[numStart - 1].Type)) --numStart;
  std::size_t wholeEnd = numStart;
  while (wholeEnd > 0 && !IsDigitItem(it[wholeEnd - 1].Type)) --wholeEnd;
  const bool whole = wholeEnd > 0;
  if (!whole) wholeEnd = numStart;
  // The denominator: placeholders (the closest fraction whose denominator has at most that many
  // digits), or zeros and digits with one of 1 to 9 among them ("?/01", "?/100"): that denominator,
  // shown as written.
  std::size_t denStart = Slash + 1;
  while (denStart < it.size() && IsFractionLiteral(it[denStart])) ++denStart;
  int denPlaces = 0;
  long long fixedDen = 0;
  std::u16string fixedText;
  std::size_t denEnd = denStart;
  for (std::size_t k = denStart; k < it.size(); ++k) {
    if (it[k].Type == mtDigitOrZero) fixedText.push_back(u'0');
    else if (it[k].Type == mtLiteral && it[k].Char >= u'0' && it[k].Char <= u'9') fixedText.push_back(it[k].Char);
    else break;
  }
  if (fixedText.find_first_of(u"123456789") != std::u16string::npos && fixedText.size() <= 9) {
    for (char16_t ch : fixedText) fixedDen = fixedDen * 10 + (ch - u'0');
    denEnd = denStart + fixedText.size();
  } else {
    fixedText.clear();
    while (denEnd < it.size() && IsDigitItem(it[denEnd].Type)) {
      ++denPlaces;
      ++denEnd;
    }
  }
  double intPart = whole ? std::floor(v) : 0;
  const double rest = v - intPart;
  long long num = 0, den = 1;
  if (fixedDen > 0) {
    den = fixedDen;
    num = static_cast<long long>(std::ceil(rest * static_cast<double>(den) - 0.5));  // a half goes down
  } else {
    // The closest fraction with a denominator of at most denPlaces digits: the best of the continued
    // fraction's convergents and their last semiconvergent under the bound.
    const int places = denPlaces > 0 ? std::min(denPlaces, 9) : 1;
    const long long maxDen = static_cast<long long>(std::pow(10.0, places)) - 1;
    long long p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double x = rest;
    for (int step = 0; step < 64; ++step) {
      const double a = std::floor(x);
      if (a > 1e15) break;
      const long long ai = static_cast<long long>(a);
      const long long q2 = q0 + ai * q1;
      if (q2 > maxDen) {
        const long long k = (maxDen - q0) / q1;  // the largest semiconvergent under the bound
        const long long ps = p0 + k * p1, qs = q0 + k * q1;
        if (std::fabs(rest - static_cast<double>(ps) / static_cast<double>(qs)) <
            std::fabs(rest - static_cast<double>(p1) / static_cast<double>(q1))) {
          p1 = ps;
          q1 = qs;
        }
        break;
      }
      const long long p2 = p0 + ai * p1;
      p0 = p1;
      q0 = q1;
      p1 = p2;
      q1 = q2;
      const double frac = x - a;
      if (frac < 1e-12) break;
      x = 1 / frac;
    }
    num = p1;
    den = q1 > 0 ? q1 : 1;
  }
  // A proper fraction that rounds up to one whole carries into the whole part.
  if (whole && num >= den) {
    intPart += 1;
    num = 0;
  }
  if (num == 0) den = 1;
  bool anySpace = false, numZero = false;
  for (std::size_t k = 0; k < denEnd; ++k) {
    if (it[k].Type == mtDigitOrSpace) anySpace = true;
    if (k >= numStart && k < numEnd && it[k].Type == mtDigitOrZero) numZero = true;
  }
  // A whole number hides the fraction, unless a '0' in the numerator asks for "0/1" (or there is
  // no whole part to show it).
  const bool fraction = !whole || num != 0 || numZero;
  auto literals = [&](std::size_t From, std::size_t To, bool Blank) {
    std::u16string out;
    for (std::size_t k = From; k < To; ++k) {
      if (it[k].Type == mtLiteral || it[k].Type == mtDecimalPoint || it[k].Type == mtPercent) {
        if (!Blank) out.push_back(it[k].Type == mtLiteral ? it[k].Char : it[k].Type == mtPercent ? u'%' : u'.');
        else if (!(fixedDen > 0 && k >= denStart)) out.push_back(u' ');
      } else if (it[k].Type == mtLiteralText) {
        out += Blank ? std::u16string(it[k].Text.size(), u' ') : it[k].Text;
      } else if (Blank && IsDigitItem(it[k].Type) && !(fixedDen > 0 && k >= denStart)) {
        out.push_back(u' ');  // a written denominator leaves no blank
      }
    }
    return out;
  };
  // The whole part through its items. A zero whole part: with '#' nothing, and no separator either
  // (blanks before a numerator's '?'); with '?' a blank and blank separators; with '0' a zero. It shows as 0 when the
  // fraction is hidden, or is a zero shown with a '?' or '0'.
  std::u16string out;
  std::u16string sep = whole ? literals(wholeEnd, numStart, false) : std::u16string();
  if (whole) {
    TSection w = S;
    w.Items.assign(it.begin(), it.begin() + static_cast<std::ptrdiff_t>(wholeEnd));
    w.DecimalIndex = -1;
    w.Decimals = 0;
    w.Percents = 0;
    w.TrailingCommas = 0;
    w.PointCommas = 0;
    const std::uint8_t last = it[wholeEnd - 1].Type;
    if (intPart == 0) {
      if (!fraction || (num == 0 && last != mtDigitOrNothing)) w.Items.back().Type = mtDigitOrZero;
      else if (last == mtDigitOrSpace || (last == mtDigitOrNothing && it[numStart].Type == mtDigitOrSpace))
        sep.assign(sep.size(), u' ');
      else if (last == mtDigitOrNothing) sep.clear();
    }
    out = FormatPlainNumber(w, intPart);
  } else {
    out = literals(0, numStart, false);
  }
  const std::u16string tail = literals(denEnd, it.size(), false);
  if (!fraction) return out + (anySpace ? literals(wholeEnd, denEnd, true) : std::u16string()) + tail;
  // Unfilled places: '?' a blank, '0' a zero, '#' nothing; the numerator's on its left, the
  // denominator's zeros on its left and blanks on its right.
  std::u16string n = Pad(num, 1), d = fixedText.empty() ? Pad(den, 1) : fixedText;
  const int numPlaces = static_cast<int>(numEnd - numStart);
  for (int k = numPlaces - static_cast<int>(n.size()) - 1; k >= 0; --k) {
    const std::uint8_t t = it[numStart + static_cast<std::size_t>(k)].Type;
    if (t != mtDigitOrNothing) n.insert(n.begin(), t == mtDigitOrZero ? u'0' : u' ');
  }
  if (fixedText.empty()) {
    const std::size_t digits = d.size();
    for (std::size_t k = digits; k < static_cast<std::size_t>(denPlaces); ++k) {
      const std::uint8_t t = it[denStart + k].Type;
      if (t == mtDigitOrZero) d.insert(d.begin(), u'0');
      else if (t == mtDigitOrSpace) d.push_back(u' ');
    }
  }
  return out + sep + n + literals(numEnd, Slash, false) + u"/" + literals(Slash + 1, denStart, false) + d + tail;
}

std::u16string TExcelMask::FormatDateTime(const TSection& S, double Value) const {
  bool date = false, time = false, elapsed = false;
  for (const TMaskData& d : S.Items) {
    if (d.Type >= mtYear2 && d.Type <= mtDayLong) date = true;
    if (d.Type >= mtHour && d.Type <= mtAP) time = true;
    if (d.Type == mtElapsedHours || d.Type == mtElapsedMinutes || d.Type == mtElapsedSeconds) elapsed = true;
  }
  // An elapsed time is a count, of any size and sign (-1 day is -24 hours); a date or a clock
  // needs a day of the calendar, counted in the workbook's date system.
  if (!elapsed || date) Value += DayOffset_;
  if (elapsed && !date) {
    if (Value < 0) return u"-" + FormatDateTime(S, -Value);
    if (Value >= 1e11) return FloatToText15(Value, Locale_);  // more milliseconds than a count holds
  } else if (Value < kFirstDaySerial || Value > MAX_SERIAL_DATE + 1) {
    return FloatToText15(Value, Locale_);
  }
  // The time is rounded to the precision shown: whole seconds, or the digits after a seconds point.
  int fracDigits = 0;
  for (std::size_t k = 0; k < S.Items.size(); ++k)
    if (S.Items[k].Type == mtDecimalPoint) {
      int n = 0;
      for (std::size_t j = k + 1; j < S.Items.size() && S.Items[j].Type == mtDigitOrZero && n < 3; ++j) ++n;
      if (n > fracDigits) fracDigits = n;
    }
  const long long unitsPerSecond = fracDigits == 0 ? 1 : fracDigits == 1 ? 10 : fracDigits == 2 ? 100 : 1000;
  const long long unitsPerDay = 86400LL * unitsPerSecond;
  // An elapsed time is rounded to the precision shown. A date alone is cut to it after rounding to
  // the millisecond, since a stored midnight may lie a hair below.
  long long total = elapsed ? std::llround(Value * static_cast<double>(unitsPerDay))
                            : std::llround(Value * 86400000.0) / (1000 / unitsPerSecond);
  long long days = total / unitsPerDay - (total % unitsPerDay < 0 ? 1 : 0);  // the day a negative serial lies in
  const long long totalSeconds = total / unitsPerSecond;
  long long sub = total % unitsPerDay % unitsPerSecond;
  int hour = static_cast<int>(total % unitsPerDay / unitsPerSecond / 3600);
  int minute = static_cast<int>(total % unitsPerDay / unitsPerSecond / 60 % 60);
  int second = static_cast<int>(total % unitsPerDay / unitsPerSecond % 60);
  if (time && !elapsed) {
    // The clock is rounded to the precision shown, as the desktop program shows it (00:04:37.638 as
    // 00:04:38 without a fraction of the second, as 00:04:37.6 with one), and a time that rounds up
    // to midnight is 0:00:00 of the next day.
    const TSerialClock c = SerialClock(Value);
    const double seconds = c.Hour * 3600.0 + c.Minute * 60.0 + c.Second + c.Fraction;
    long long units = std::llround(seconds * static_cast<double>(unitsPerSecond));
    days = static_cast<long long>(SerialDay(Value));
    if (units >= unitsPerDay) {
      units -= unitsPerDay;
      ++days;
    }
    hour = static_cast<int>(units / unitsPerSecond / 3600);
    minute = static_cast<int>(units / unitsPerSecond / 60 % 60);
    second = static_cast<int>(units / unitsPerSecond % 60);
    sub = units % unitsPerSecond;
  }

  int year = 1899, month = 12, day = 30;
  DecodeSerialDate(static_cast<double>(days), year, month, day);
  const int weekday = static_cast<int>(((days - 1) % 7 + 7) % 7);  // serial 1 was a Sunday
  bool elapsedHours = false, elapsedMinutes = false;
  for (const TMaskData& d : S.Items) {
    if (d.Type == mtElapsedHours) elapsedHours = true;
    if (d.Type == mtElapsedMinutes) elapsedMinutes = true;
  }
  std::u16string out;
  for (std::size_t k = 0; k < S.Items.size(); ++k) {
    const TMaskData& d = S.Items[k];
    switch (d.Type) {
      case mtLiteral:
        out.push_back(d.Char == u'/' ? Locale_.DateSeparator : d.Char == u':' ? Locale_.TimeSeparator : d.Char);
        break;
      case mtLiteralText: out += d.Text; break;
      case mtComma: out.push_back(u','); break;
      case mtYear2: out += Pad(year % 100, 2); break;
      case mtYear4: out += Pad(year, 4); break;
      case mtMonth: out += Pad(month, 1); break;
      case mtMonth2: out += Pad(month, 2); break;
      case mtMonthShort: out += Locale_.ShortMonthNames[month - 1]; break;
      case mtMonthLong: out += Locale_.LongMonthNames[month - 1]; break;
      case mtMonthLetter: out += Locale_.LongMonthNames[month - 1].substr(0, 1); break;
      case mtDay: out += Pad(day, 1); break;
      case mtDay2: out += Pad(day, 2); break;
      case mtDayShort: out += Locale_.ShortDayNames[weekday]; break;
      case mtDayLong: out += Locale_.LongDayNames[weekday]; break;
      case mtHour: out += Pad(elapsedMinutes ? 0 : hour, 1); break;
      case mtHour2: out += Pad(hour, 2); break;
      case mtHour12:
      case mtHour12_2: {
        const int h = hour % 12 == 0 ? 12 : hour % 12;
        out += Pad(h, d.Type == mtHour12 ? 1 : 2);
        break;
      }
      case mtElapsedHours: out += Pad(totalSeconds / 3600, d.Char); break;
      case mtElapsedMinutes: out += Pad(elapsedHours ? totalSeconds / 60 % 60 : totalSeconds / 60, d.Char); break;
      case mtElapsedSeconds:
        out += Pad(elapsedHours || elapsedMinutes ? totalSeconds % 60 : totalSeconds, d.Char);
        break;
      case mtMinute:
      case mtMinute2: {
        const long long m = elapsedHours ? totalSeconds / 60 % 60 : minute;
        out += Pad(m, d.Type == mtMinute ? 1 : 2);
        break;
      }
      case mtSecond:
      case mtSecond2: {
        const long long s = elapsedHours || elapsedMinutes ? totalSeconds % 60 : second;
        out += Pad(s, d.Type == mtSecond ? 1 : 2);
        break;
      }
      case mtAMPM: out += hour < 12 ? Locale_.TimeAMString : Locale_.TimePMString; break;
      case mtAmPmLower: out += hour < 12 ? Locale_.TimeAMString : Locale_.TimePMString; break;  // "am/pm" too
      case mtAP: out.push_back(d.Text.size() == 3 ? d.Text[hour < 12 ? 0 : 2] : (hour < 12 ? u'A' : u'P')); break;
      case mtDecimalPoint: {
        int n = 0;
        while (k + 1 < S.Items.size() && S.Items[k + 1].Type == mtDigitOrZero && n < 3) {
          ++k;
          ++n;
        }
        if (n > 0) {
          const long long scaled = sub * static_cast<long long>(std::pow(10.0, n)) / unitsPerSecond;
          out.push_back(Locale_.DecimalSeparator);
          out += Pad(scaled, n);
        }
        break;
      }
      default: break;
    }
  }
  return out;
}

}  // namespace formula
