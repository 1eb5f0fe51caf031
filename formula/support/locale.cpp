/*
 * Converts between spreadsheet values and text, with separators, names and date order taken from
 * the TFormulaLocale passed in. The TextTo functions trim the text, must consume all of it, and
 * set their result only when they return true, so a caller can try one reading after another.
 * Dates pass through EncodeSerialDate, which rejects impossible days, and become a day count whose
 * fraction is the time of day. SerialClock and FloatToText15 round binary noise away before
 * splitting a value into parts.
 */
#include "formula/support/locale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/calendar.h"
#include "core/clock.h"

namespace formula {

const TFormulaLocale& TFormulaLocale::Invariant() {
  static const TFormulaLocale locale;
  return locale;
}

TFormulaLocale TFormulaLocale::CommaDecimal() {
  TFormulaLocale l;
  l.DecimalSeparator = u',';
  l.ListSeparator = u';';
  l.DateSeparator = u'.';
  l.DateOrder = TDateOrder::DMY;
  return l;
}

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}

// Reads an unsigned run of digits at Pos (at most 9 digits).
bool ReadUInt(std::u16string_view s, std::size_t& pos, int& value, int& digits) {
  value = 0;
  digits = 0;
  // Nine digits always fit an int. A tenth digit stops the loop and makes the result false instead
  // of splitting the run.
  while (pos < s.size() && IsDigit(s[pos]) && digits < 9) {
    value = value * 10 + (s[pos] - u'0');
    ++pos;
    ++digits;
  }
  return digits > 0 && (pos >= s.size() || !IsDigit(s[pos]));
}

// Takes the AM or PM marker off the end, reads up to three parts split by the time separator, and
// adds them up as seconds over 86400. '5 PM' gives 17 hours, about 0.70833; '25:00' gives 90000 /
// 86400, more than one day.
bool ParseTime(std::u16string_view s, const TFormulaLocale& L, double& fraction) {
  s = Trim(s);
  int pm = -1;  // -1 no marker, 0 AM, 1 PM
  auto endsWithI = [&](std::u16string_view marker) {
    // An empty marker would match the end of every text, so it counts as absent.
    if (marker.empty() || s.size() < marker.size()) return false;
    return CompareTextAsciiI(s.substr(s.size() - marker.size()), marker) == 0;
  };
  if (endsWithI(L.TimeAMString)) {
    pm = 0;
    s = Trim(s.substr(0, s.size() - L.TimeAMString.size()));
  } else if (endsWithI(L.TimePMString)) {
    pm = 1;
    s = Trim(s.substr(0, s.size() - L.TimePMString.size()));
  }
  std::size_t pos = 0;
  int parts[3] = {0, 0, 0};
  int n = 0, digits = 0;
  double seconds = 0;
  bool minutesSeconds = false;  // "23:59.5": minutes and seconds with a fraction
  while (true) {
    if (!ReadUInt(s, pos, parts[n], digits)) return false;
    ++n;
    if (n >= 2 && pos < s.size() && s[pos] == L.DecimalSeparator) {
      if (n == 2) {
        // '23:59.5' was read as hour and minute; the shift makes it 0 h 23 min 59 s, and n = 3
        // rules out further parts.
        minutesSeconds = true;
        parts[2] = parts[1];
        parts[1] = parts[0];
        parts[0] = 0;
        n = 3;
      }
      // fractional seconds
      std::size_t p = pos + 1;
      double scale = 0.1, frac = 0;
      if (p >= s.size() || !IsDigit(s[p])) return false;
      while (p < s.size() && IsDigit(s[p])) {
        frac += (s[p] - u'0') * scale;
        scale /= 10;
        ++p;
      }
      seconds = frac;
      pos = p;
    }
    if (pos >= s.size()) break;
    // Stopping at three parts also keeps parts[n] within the array.
    if (n == 3 || s[pos] != L.TimeSeparator) return false;
    ++pos;
  }
  if (n < 2 && pm < 0) return false;  // a bare number is no time
  if (minutesSeconds && pm >= 0) return false;
  int h = parts[0];
  if (pm >= 0) {
    if (h < 1 || h > 12) return false;
    // 12 AM becomes 0 and 12 PM stays 12, since 12 % 12 is 0; 5 PM becomes 17.
    h = h % 12 + (pm == 1 ? 12 : 0);
  }
  // The leading minutes of minutes and seconds may pass the hour ("60:59.5"); hours without a
  // marker may pass the day ("25:00" is a day and an hour), up to 9999 as spreadsheets read them.
  const int maxHour = pm < 0 && !minutesSeconds ? 9999 : 23;
  // With minutes and seconds the minutes may run to 1439, which keeps the result below one day.
  if (h > maxHour || (parts[1] > 59 && !minutesSeconds) || parts[1] >= 24 * 60 || parts[2] > 59) return false;
  fraction = (h * 3600.0 + parts[1] * 60.0 + parts[2] + seconds) / 86400.0;
  return true;
}

// The month (1..12) whose long or short name S is, ignoring ASCII case; 0 for none.
int MonthOfName(std::u16string_view S, const TFormulaLocale& L) {
  for (int m = 0; m < 12; ++m)
    if (CompareTextAsciiI(S, L.LongMonthNames[m]) == 0 || CompareTextAsciiI(S, L.ShortMonthNames[m]) == 0) return m + 1;
  return 0;
}

// The year a date without one falls in: the current one, as spreadsheet applications read it.
int CurrentYear() { return core::local_now().year; }

// A date with the month by name: "15-Mar-2024", "15-March-24", "15 March 2024", "March 15, 2024";
// without the year ("January 5", "5-Jan") a day of the current year.
bool ParseNamedDate(std::u16string_view s, const TFormulaLocale& L, double& serial) {
  std::size_t pos = 0;
  int d = 0, m = 0, y = 0, dLen = 0, yLen = 0;
  auto name = [&](std::size_t From, std::size_t& To) {
    To = From;
    while (To < s.size() && ((s[To] >= u'a' && s[To] <= u'z') || (s[To] >= u'A' && s[To] <= u'Z'))) ++To;
    return MonthOfName(s.substr(From, To - From), L);
  };
  if (!s.empty() && IsDigit(s[0])) {
    // day-month-year, day month year, or either without the year
    if (!ReadUInt(s, pos, d, dLen) || pos >= s.size() || (s[pos] != u'-' && s[pos] != u' ')) return false;
    const char16_t sep = s[pos];
    std::size_t end = 0;
    if ((m = name(pos + 1, end)) == 0) return false;
    if (end == s.size()) return EncodeSerialDate(CurrentYear(), m, d, serial);
    if (s[end] != sep) return false;
    pos = end + 1;
    if (!ReadUInt(s, pos, y, yLen) || pos != s.size()) return false;
  } else {
    // month day, year; month day year; month-day-year; or month year, month-year (the first day)
    std::size_t end = 0;
    if ((m = name(0, end)) == 0 || end >= s.size() || (s[end] != u' ' && s[end] != u'-')) return false;
    const char16_t sep = s[end];
    pos = end + 1;
    int first = 0, firstLen = 0;
    if (!ReadUInt(s, pos, first, firstLen)) return false;
    if (pos == s.size()) {
      // The digit count tells a day from a year: 'January 24' is the 24th of the current year,
      // 'January 2024' the first of that month.
      if (firstLen < 3) return EncodeSerialDate(CurrentYear(), m, first, serial);  // "January 5"
      d = 1;
      y = first;
      yLen = firstLen;
    } else {
      d = first;
      dLen = firstLen;
      if (sep == u' ' && s[pos] == u',') ++pos;
      else if (s[pos] != sep) return false;
      else if (sep == u'-') ++pos;
      while (pos < s.size() && s[pos] == u' ') ++pos;
      if (!ReadUInt(s, pos, y, yLen) || pos != s.size()) return false;
    }
  }
  // Two-digit years 00-29 fall in 2000-2029 and 30-99 in 1930-1999.
  if (yLen <= 2) y += y < 30 ? 2000 : 1900;
  return EncodeSerialDate(y, m, d, serial);
}

bool ParseDate(std::u16string_view s, const TFormulaLocale& L, double& serial) {
  s = Trim(s);
  if (ParseNamedDate(s, L, serial)) return true;
  char16_t sep = L.DateSeparator;
  TDateOrder order = L.DateOrder;
  // ISO form first: year-month-day.
  if (s.size() >= 8 && IsDigit(s[0]) && s.find(u'-') == 4) {
    sep = u'-';
    order = TDateOrder::YMD;
  }
  std::size_t pos = 0;
  int parts[3];
  int lens[3];
  int n = 0;
  while (n < 3) {
    if (!ReadUInt(s, pos, parts[n], lens[n])) return false;
    ++n;
    if (pos >= s.size()) break;
    if (s[pos] != sep) return false;
    ++pos;
  }
  if (pos < s.size() || n < 2) return false;
  // A year of three or four digits first is year, month, day in any order ("1998/02/28").
  if (n == 3 && lens[0] >= 3) order = TDateOrder::YMD;
  int y, m, d;
  bool yearGiven = n == 3;
  switch (order) {
    case TDateOrder::MDY: m = parts[0], d = parts[1], y = yearGiven ? parts[2] : 0; break;
    case TDateOrder::DMY: d = parts[0], m = parts[1], y = yearGiven ? parts[2] : 0; break;
    default:
      if (!yearGiven) return false;
      y = parts[0], m = parts[1], d = parts[2];
      lens[2] = lens[0];
      break;
  }
  if (!yearGiven) return false;  // the current year would make parsing depend on the clock
  if (order != TDateOrder::YMD && lens[2] <= 2) y += y < 30 ? 2000 : 1900;
  return EncodeSerialDate(y, m, d, serial);
}

}  // namespace

double SerialOfDate(long long Year, int Month, int Day) {
  return static_cast<double>(core::days_from_civil(Year, Month, Day) - core::kDateSerialEpoch);
}

// Serial is written only on success. The day limit follows the leap years: 29 February passes in
// 2024 but not in 2023.
bool EncodeSerialDate(int Year, int Month, int Day, double& Serial) {
  if (Year < 100 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > core::days_in_month(Year, Month))
    return false;
  Serial = SerialOfDate(Year, Month, Day);
  return true;
}

// Undoes SerialOfDate. The floor drops the time of day and moves a negative fraction to the
// earlier day: -0.5 lies in day -1.
void DecodeSerialDate(double Serial, int& Year, int& Month, int& Day) {
  const core::CivilDate d = core::civil_from_days(static_cast<long long>(std::floor(Serial)) + core::kDateSerialEpoch);
  Year = static_cast<int>(d.year);
  Month = d.month;
  Day = d.day;
}

namespace {

double RoundDecimalPlaces(double V, int Places) {
  const double scale = std::pow(10.0, Places);
  return std::round(V * scale) / scale;
}

}  // namespace

// The whole day of a serial after rounding it to 15 significant digits, so noise just below
// midnight counts as the next day. 45000.99999999999 has magnitude 4, is rounded to 10 places and
// gives 45001, where a bare floor would give 45000.
double SerialDay(double Serial) {
  if (Serial == 0 || !std::isfinite(Serial)) return std::floor(Serial);
  const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(Serial))));
  // Whole already, or too small to round up to a day.
  if (magnitude >= 15 || magnitude < -20) return std::floor(Serial);
  return std::floor(RoundDecimalPlaces(Serial, 14 - magnitude));
}

TSerialClock SerialClock(double Serial, int FractionDigits) {
  TSerialClock c;
  // SerialDay instead of a bare floor: a serial that it rounds up to the next day leaves t below
  // zero, which the next test catches. That test is written as a negation so that NaN is caught
  // too.
  const double t = Serial - SerialDay(Serial);
  // At or past the next whole day (a serial a hair below midnight): 0:00:00.
  if (!(t > 0 && t < 1)) return c;
  const double raw = t * 86400;
  int places = 9;
  // The more digits the day count takes, the fewer are left for the time. For 45000.5 the
  // logarithm is about 4.65, rounded up to 5, so the seconds keep 5 places; a time without a day
  // keeps 9.
  if (std::fabs(Serial) >= 1)
    places = std::clamp(10 - static_cast<int>(std::ceil(std::log10(std::fabs(Serial)))), 2, 9);
  double s = RoundDecimalPlaces(raw, places);
  if (s >= 86400) s = raw;  // so close below midnight that rounding would leave the day
  // Hour, minute and second are cut from seconds that are already rounded. Cutting the raw value
  // would show 43199.9999999 as 11:59:59, while at 5 places it is 43200 and gives 12:00:00.
  c.Hour = static_cast<int>(s / 3600);
  s -= c.Hour * 3600.0;
  c.Minute = static_cast<int>(s / 60);
  s -= c.Minute * 60.0;
  c.Second = static_cast<int>(s);
  s -= c.Second;
  c.Fraction = s;
  if (FractionDigits > 0) {
    c.Fraction = RoundDecimalPlaces(s, FractionDigits);
    // Rounding may reach a full second: 0.996 at 2 digits gives 1.00. It is then cut to 0.99
    // instead, because Second is already set and nothing carries into it.
    if (c.Fraction >= 1) c.Fraction = std::trunc(s * std::pow(10.0, FractionDigits)) / std::pow(10.0, FractionDigits);
  }
  return c;
}

// Prints 15 significant digits and reads them back, so 0.1 + 0.2 becomes the double nearest to
// 0.3. Zero, infinities and NaN pass unchanged.
double Snap15(double V) {
  if (V == 0 || !std::isfinite(V)) return V;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", V);
  return std::strtod(buf, nullptr);
}

// Builds the text from a digit string and a decimal exponent taken from the printf form, and puts
// in the locale's separator at the end. 1234.5 gives the digits 12345 and exponent 3, so four
// digits stand before the separator.
std::u16string FloatToText15(double Value, const TFormulaLocale& Locale) {
  if (std::isnan(Value)) return u"NAN";
  if (std::isinf(Value)) return Value < 0 ? u"-INF" : u"INF";
  if (Value == 0) return u"0";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", Value);  // d.dddddddddddddde+XX: 15 significant digits
  std::string s(buf);
  const bool neg = s[0] == '-';
  if (neg) s.erase(0, 1);
  const std::size_t e = s.find('e');
  int exp = std::atoi(s.c_str() + e + 1);
  // Index 1 is printf's own decimal character, skipped whatever it is.
  std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out;
  const char dec = '\x01';  // placeholder, replaced by the locale's separator
  // Exponents from -10 to 14 are written in plain form: 0.00123 has exponent -3 and gets two zeros
  // after the separator; 1200 has the digits 12 and is filled up with two zeros.
  if (exp >= -10 && exp < 15) {
    if (exp < 0) {
      out = "0" + std::string(1, dec) + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
    } else if (static_cast<int>(digits.size()) <= exp + 1) {
      out = digits + std::string(static_cast<std::size_t>(exp + 1) - digits.size(), '0');
    } else {
      out =
          digits.substr(0, static_cast<std::size_t>(exp + 1)) + dec + digits.substr(static_cast<std::size_t>(exp + 1));
    }
  } else {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += dec + digits.substr(1);
    // Spreadsheet programs always sign the exponent and give it at least two digits: 1.5E+20, 1E-07.
    char ebuf[16];
    std::snprintf(ebuf, sizeof ebuf, "E%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
    out += ebuf;
  }
  std::u16string r;
  if (neg) r.push_back(u'-');
  for (char c : out) r.push_back(c == dec ? Locale.DecimalSeparator : static_cast<char16_t>(c));
  return r;
}

// Checks the grammar by hand and passes strtod an ASCII copy with '.', so other forms strtod
// knows, such as 'inf', 'nan' or hexadecimal, never get that far. Digits may stand on just one
// side of the decimal separator: with '.' both '.5' and '5.' are numbers.
bool TextToFloat(std::u16string_view Text, const TFormulaLocale& Locale, double& Value) {
  std::u16string_view s = Trim(Text);
  std::string a;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) a.push_back(static_cast<char>(s[i++]));
  bool mantissa = false;
  while (i < s.size() && IsDigit(s[i])) a.push_back(static_cast<char>(s[i++])), mantissa = true;
  if (i < s.size() && s[i] == Locale.DecimalSeparator) {
    a.push_back('.');
    ++i;
    while (i < s.size() && IsDigit(s[i])) a.push_back(static_cast<char>(s[i++])), mantissa = true;
  }
  if (!mantissa) return false;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    a.push_back('e');
    ++i;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) a.push_back(static_cast<char>(s[i++]));
    bool expDigits = false;
    while (i < s.size() && IsDigit(s[i])) a.push_back(static_cast<char>(s[i++])), expDigits = true;
    if (!expDigits) return false;
  }
  if (i != s.size()) return false;
  char* end = nullptr;
  const double v = std::strtod(a.c_str(), &end);
  // '1e999' overflows to infinity and is refused.
  if (!std::isfinite(v)) return false;
  Value = v;
  return true;
}

// Tries a date, then a time, then both split at the first blank, so in the combined form the date
// itself holds no blank. '2024-03-15 12:00' is the day's serial plus 0.5.
bool TextToDateTime(std::u16string_view Text, const TFormulaLocale& Locale, double& Serial) {
  std::u16string_view s = Trim(Text);
  if (s.empty()) return false;
  double date = 0, time = 0;
  if (ParseDate(s, Locale, date)) {
    Serial = date;
    return true;
  }
  if (ParseTime(s, Locale, time)) {
    Serial = time;
    return true;
  }
  const std::size_t blank = s.find(u' ');
  // After a date the time stays within its day.
  if (blank != std::u16string_view::npos && ParseDate(s.substr(0, blank), Locale, date) &&
      ParseTime(s.substr(blank + 1), Locale, time) && time < 1) {
    Serial = date + time;
    return true;
  }
  return false;
}

// Strips parentheses, sign and currency mark, checks the thousands groups, and leaves the digits
// to TextToFloat. Parentheses negate, and a sign may stand before or after a leading currency
// mark.
bool TextToCurrency(std::u16string_view Text, const TFormulaLocale& Locale, double& Value) {
  std::u16string_view s = Trim(Text);
  bool neg = false;
  if (s.size() >= 2 && s.front() == u'(' && s.back() == u')') {
    neg = true;
    s = Trim(s.substr(1, s.size() - 2));
  }
  auto takeSign = [&] {
    if (!s.empty() && (s.front() == u'-' || s.front() == u'+')) {
      if (s.front() == u'-') neg = !neg;
      s = Trim(s.substr(1));
    }
  };
  takeSign();
  const std::u16string_view cur = Locale.CurrencyString;
  if (!cur.empty() && s.substr(0, cur.size()) == cur) {
    s = Trim(s.substr(cur.size()));
    takeSign();
  } else if (!cur.empty() && s.size() >= cur.size() && s.substr(s.size() - cur.size()) == cur) {
    s = Trim(s.substr(0, s.size() - cur.size()));
  }
  // Thousands separators: groups of exactly three digits before the decimal separator.
  std::u16string plain;
  const std::size_t dec = s.find(Locale.DecimalSeparator);
  const std::u16string_view whole = s.substr(0, dec);
  if (whole.find(Locale.ThousandSeparator) != std::u16string_view::npos) {
    std::size_t group = 0;
    bool first = true;
    // Runs one step past the end so that the last group is checked like the others. With ',' as
    // separator '1,234,567' has groups of 1, 3 and 3, while '12,34' ends in a group of 2 and
    // fails.
    for (std::size_t i = 0; i <= whole.size(); ++i) {
      if (i == whole.size() || whole[i] == Locale.ThousandSeparator) {
        if ((first && (group == 0 || group > 3)) || (!first && group != 3)) return false;
        first = false;
        group = 0;
        continue;
      }
      if (!IsDigit(whole[i])) return false;
      plain.push_back(whole[i]);
      ++group;
    }
    if (dec != std::u16string_view::npos) plain += s.substr(dec);
    // From here s points into plain, which is why plain is declared outside this block.
    s = plain;
  }
  double v = 0;
  // TextToFloat would take one more sign by itself; the test here stops '--5'.
  if (s.empty() || s.front() == u'-' || s.front() == u'+' || !TextToFloat(s, Locale, v)) return false;
  Value = neg ? -v : v;
  return true;
}

bool TextToPercent(std::u16string_view Text, const TFormulaLocale& Locale, double& Value) {
  std::u16string_view s = Trim(Text);
  if (s.size() < 2 || s.back() != u'%') return false;
  s.remove_suffix(1);
  double v = 0;
  // The currency reading adds thousands separators and the currency mark: with ',' between
  // thousands '1,234%' gives 12.34.
  if (!TextToFloat(s, Locale, v) && !TextToCurrency(s, Locale, v)) return false;
  Value = v / 100;
  return true;
}

std::u16string SerialToDateText(double Serial, const TFormulaLocale& Locale) {
  int y = 0, m = 0, d = 0;
  DecodeSerialDate(Serial, y, m, d);
  auto num = [](int v, int width) {
    std::u16string s;
    const std::string t = std::to_string(v);
    for (std::size_t i = t.size(); i < static_cast<std::size_t>(width); ++i) s.push_back(u'0');
    for (char c : t) s.push_back(static_cast<char16_t>(c));
    return s;
  };
  const char16_t sep = Locale.DateSeparator;
  std::u16string out;
  switch (Locale.DateOrder) {
    case TDateOrder::MDY: out = num(m, 1) + sep + num(d, 1) + sep + num(y, 4); break;
    case TDateOrder::DMY: out = num(d, 1) + sep + num(m, 1) + sep + num(y, 4); break;
    default: out = num(y, 4) + sep + num(m, 2) + sep + num(d, 2); break;
  }
  const double frac = Serial - std::floor(Serial);
  long long secs = std::llround(frac * 86400.0);
  // The time is added only when the rounded seconds lie above 0 and below a full day. A fraction
  // of 0.5 gives 43200 and, with ':' as separator, ' 12:00:00'.
  if (secs > 0 && secs < 86400) {
    const char16_t ts = Locale.TimeSeparator;
    out += u' ' + num(static_cast<int>(secs / 3600), 1) + ts + num(static_cast<int>(secs / 60 % 60), 2) + ts +
           num(static_cast<int>(secs % 60), 2);
  }
  return out;
}

std::u16string UpperCaseAscii(std::u16string_view S) {
  std::u16string r(S);
  for (auto& c : r)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return r;
}

// Both sides are raised to capitals before comparing, so '_' sorts after the letters. When one
// text begins the other, the shorter comes first.
int CompareTextAsciiI(std::u16string_view A, std::u16string_view B) {
  const std::size_t n = A.size() < B.size() ? A.size() : B.size();
  for (std::size_t i = 0; i < n; ++i) {
    char16_t a = A[i], b = B[i];
    if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
    if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
    if (a != b) return a < b ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

}  // namespace formula
