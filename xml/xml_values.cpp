#include "xml/xml_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/calendar.h"
#include "core/error.h"
#include "core/unicode.h"

namespace xml {

TFormatSettings& XpgFormatSettings() {
  static TFormatSettings settings = [] {
    TFormatSettings s;
    s.CurrencyString = u"\u00A5";
    s.NegCurrFormat = 2;
    s.ShortDateFormat = u"yyyy/m/d";
    s.LongDateFormat = u"yyyy'\u5E74'm'\u6708'd'\u65E5'";
    s.ShortTimeFormat = u"h:mm";
    s.LongTimeFormat = u"h:mm:ss";
    return s;
  }();
  return settings;
}

namespace {

constexpr bool IsBlank(char16_t c) { return c == u' '; }

int HexDigit(char32_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Integer text as the run-time conversion reads it: blanks, sign, then decimal digits or hexadecimal
// digits after $, x, X, 0x or 0X. Hexadecimal takes up to 32 bits as a bit pattern. The magnitude
// is returned with the sign applied, in 64 bits, so that callers choose their range.
template <class C>
bool ParseInteger(std::basic_string_view<C> s, std::int64_t& out, bool& hex) {
  // Nearly every integer of a part is a few plain decimal digits (indexes, counts, row numbers).
  if (!s.empty() && s.size() <= 9) {
    std::uint32_t v = 0;
    std::size_t k = 0;
    for (unsigned d; k < s.size() && (d = static_cast<unsigned>(s[k]) - u'0') < 10; ++k) v = v * 10 + d;
    if (k == s.size()) {
      hex = false;
      out = v;
      return true;
    }
  }
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
    negative = s[i] == u'-';
    ++i;
  }
  hex = false;
  if (i < s.size() && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  if (i >= s.size()) return false;
  std::uint64_t value = 0;
  for (; i < s.size(); ++i) {
    int d = hex ? HexDigit(s[i]) : (s[i] >= u'0' && s[i] <= u'9' ? static_cast<int>(s[i] - u'0') : -1);
    if (d < 0) return false;
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
    if (value > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    // A hexadecimal literal is a 32-bit pattern: $FFFFFFFF is -1.
    std::int64_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    out = negative ? -v : v;
  } else {
    out = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
  }
  return true;
}

// Numbers are ASCII; anything else cannot be part of one, so it maps to a byte that fails.
template <class C>
void NarrowTo(char* out, std::basic_string_view<C> s) {
  for (std::size_t i = 0; i < s.size(); ++i)
    out[i] = static_cast<std::uint32_t>(s[i]) < 0x80 ? static_cast<char>(s[i]) : '\x7F';
}

std::u16string Widen(std::string_view s) {
  std::u16string out(s.size(), u'\0');
  for (std::size_t i = 0; i < s.size(); ++i) out[i] = static_cast<unsigned char>(s[i]);
  return out;
}

std::u16string LowerAscii(std::u16string_view s) { return core::ascii_lower(s); }

std::u16string Hex(std::uint32_t v, int digits) {
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "%0*X", digits < 0 ? 0 : (digits > 8 ? 8 : digits), v);
  return Widen(std::string_view(buf, static_cast<std::size_t>(n)));
}

bool ValidDate(int y, int m, int d) { return y >= 1 && y <= 9999 && d >= 1 && d <= core::days_in_month(y, m); }

// Reads an unsigned decimal number of 1..max_digits digits at s[i].
bool ReadNumber(std::u16string_view s, std::size_t& i, int max_digits, int& out) {
  std::size_t start = i;
  out = 0;
  while (i < s.size() && s[i] >= u'0' && s[i] <= u'9' && static_cast<int>(i - start) < max_digits) {
    out = out * 10 + (s[i] - u'0');
    ++i;
  }
  return i > start;
}

bool ParseIsoDateTime(std::u16string_view s, TDateTime& out) {
  std::size_t i = 0;
  int y, m, d, hh = 0, mm = 0, ss = 0, ms = 0;
  if (!ReadNumber(s, i, 4, y) || i != 4 || i >= s.size() || s[i++] != u'-') return false;
  if (!ReadNumber(s, i, 2, m) || i >= s.size() || s[i++] != u'-') return false;
  if (!ReadNumber(s, i, 2, d)) return false;
  if (i < s.size() && (s[i] == u'T' || s[i] == u't' || s[i] == u' ')) {
    ++i;
    if (!ReadNumber(s, i, 2, hh) || i >= s.size() || s[i++] != u':') return false;
    if (!ReadNumber(s, i, 2, mm)) return false;
    if (i < s.size() && s[i] == u':') {
      ++i;
      if (!ReadNumber(s, i, 2, ss)) return false;
      if (i < s.size() && (s[i] == u'.' || s[i] == u',')) {
        ++i;
        std::size_t start = i;
        int frac = 0;
        if (!ReadNumber(s, i, 9, frac)) return false;
        int digits = static_cast<int>(i - start);
        while (digits > 3) frac /= 10, --digits;
        while (digits < 3) frac *= 10, ++digits;
        ms = frac;
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') ++i;
      }
    }
  }
  // A zone designator is accepted and ignored: the library keeps date-times without a zone.
  if (i < s.size() && (s[i] == u'Z' || s[i] == u'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    ++i;
    int zh, zm = 0;
    if (!ReadNumber(s, i, 2, zh)) return false;
    if (i < s.size() && s[i] == u':') ++i;
    ReadNumber(s, i, 2, zm);
  }
  if (i != s.size()) return false;
  if (!ValidDate(y, m, d) || hh > 24 || mm > 59 || ss > 59 || (hh == 24 && (mm || ss || ms))) return false;
  out = XmlEncodeDateTime(y, m, d, hh, mm, ss, ms);
  return true;
}

// The module's short date format (only the order of y, m and d counts) with its separator, then an
// optional time with the time separator and an optional AM/PM marker.
bool ParseLocaleDateTime(std::u16string_view s, TDateTime& out) {
  const TFormatSettings& fs = XpgFormatSettings();
  char order[3];
  int n = 0;
  for (char16_t c : fs.ShortDateFormat) {
    char16_t l = core::ascii_lower(c);
    if ((l == u'y' || l == u'm' || l == u'd') && (n == 0 || order[n - 1] != static_cast<char>(l))) {
      if (n == 3) break;
      order[n++] = static_cast<char>(l);
    }
  }
  if (n != 3) return false;
  std::size_t i = 0;
  int parts[3];
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (i >= s.size() || s[i] != fs.DateSeparator) return false;
      ++i;
    }
    if (!ReadNumber(s, i, order[k] == 'y' ? 4 : 2, parts[k])) return false;
  }
  int y = 0, m = 0, d = 0;
  for (int k = 0; k < 3; ++k) {
    if (order[k] == 'y') y = parts[k];
    if (order[k] == 'm') m = parts[k];
    if (order[k] == 'd') d = parts[k];
  }
  if (y < 100) {
    // Two-digit years fall into the century window around 2000, as the run-time conversion does.
    y += (y < fs.TwoDigitYearCenturyWindow) ? 2000 : 1900;
  }
  int hh = 0, mm = 0, ss = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  if (i < s.size()) {
    if (!ReadNumber(s, i, 2, hh) || i >= s.size() || s[i++] != fs.TimeSeparator) return false;
    if (!ReadNumber(s, i, 2, mm)) return false;
    if (i < s.size() && s[i] == fs.TimeSeparator) {
      ++i;
      if (!ReadNumber(s, i, 2, ss)) return false;
    }
    while (i < s.size() && s[i] == u' ') ++i;
    std::u16string_view rest = s.substr(i);
    if (!rest.empty()) {
      if (core::ascii_iequals(rest, fs.TimePMString) && hh < 12) hh += 12;
      else if (core::ascii_iequals(rest, fs.TimeAMString) && hh == 12) hh = 0;
      else if (!core::ascii_iequals(rest, fs.TimeAMString) && !core::ascii_iequals(rest, fs.TimePMString)) return false;
    }
  }
  if (!ValidDate(y, m, d) || hh > 23 || mm > 59 || ss > 59) return false;
  out = XmlEncodeDateTime(y, m, d, hh, mm, ss, 0);
  return true;
}

}  // namespace

std::int32_t XmlStrToIntDef(std::u16string_view s, std::int32_t def) {
  std::int32_t v;
  return TryXmlStrToInt(s, v) ? v : def;
}

std::int32_t XmlStrToIntDef(std::string_view s, std::int32_t def) {
  std::int64_t v;
  bool hex;
  if (!ParseInteger(s, v, hex) || v < INT32_MIN || v > INT32_MAX) return def;
  return static_cast<std::int32_t>(v);
}

std::int32_t XmlHexStrToIntDef(std::u16string_view s, std::int32_t def) {
  if (!s.empty() && s[0] == u'#') {
    std::u16string t = u"$";
    t.append(s.substr(1));
    return XmlStrToIntDef(t, def);
  }
  return XmlStrToIntDef(s, def);
}

bool TryXmlStrToInt(std::u16string_view s, std::int32_t& value) {
  std::int64_t v;
  bool hex;
  if (!ParseInteger(s, v, hex)) return false;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

bool TryXmlStrToLongword(std::u16string_view s, std::uint32_t& value) {
  std::int64_t v;
  bool hex;
  if (!ParseInteger(s, v, hex)) return false;
  if (v < INT32_MIN || v > static_cast<std::int64_t>(UINT32_MAX)) return false;
  value = static_cast<std::uint32_t>(v);
  return true;
}

namespace {

// The commonest form of a number, [-]digits[.digits] with at most 15 digits, as digits / 10^decimals:
// both are doubles exactly and the division rounds once, so the result is the correctly rounded
// value that the general parser gives. False for any other form.
template <class C>
bool ShortDecimal(std::basic_string_view<C> s, double& value) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::size_t i = 0;
  const bool negative = !s.empty() && s[0] == u'-';
  if (negative) ++i;
  std::uint64_t digits = 0;
  int count = 0, decimals = -1;
  for (; i < s.size(); ++i) {
    const C c = s[i];
    if (c >= u'0' && c <= u'9') {
      if (++count > 15) return false;
      digits = digits * 10 + static_cast<std::uint64_t>(c - u'0');
      if (decimals >= 0) ++decimals;
    } else if (c == u'.' && decimals < 0) {
      decimals = 0;
    } else {
      return false;
    }
  }
  if (count == 0) return false;
  const double d = decimals > 0 ? static_cast<double>(digits) / kPowers[decimals] : static_cast<double>(digits);
  value = negative ? -d : d;
  return true;
}

}  // namespace

namespace {

template <class C>
bool TryStrToFloat(std::basic_string_view<C> s, double& value) {
  if (ShortDecimal(s, value)) return true;
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  if (b == e) return false;
  // A number's text fits a small buffer; a longer one (digits without end) takes the heap.
  char small[40];
  std::string large;
  char* text = small;
  if (e - b > sizeof small) {
    large.resize(e - b);
    text = large.data();
  }
  NarrowTo(text, s.substr(b, e - b));
  std::string_view v(text, e - b);
  bool negative = false;
  if (v[0] == '+' || v[0] == '-') {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  if (v.empty()) return false;
  if (core::ascii_iequals(v, "INF") || core::ascii_iequals(v, "NAN")) {
    if (core::ascii_iequals(v, "NAN")) {
      if (negative) return false;
      value = std::nan("");
    } else {
      value = negative ? -HUGE_VAL : HUGE_VAL;
    }
    return true;
  }
  // Only digits, one point and an exponent: the general-format parser would also take "inf",
  // "nan" spellings and hexadecimal floats, which are no XML numbers.
  bool digit = false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.') {
    } else if (c == 'e' || c == 'E') {
      if (!digit) return false;
      if (i + 1 < v.size() && (v[i + 1] == '+' || v[i + 1] == '-')) ++i;
      if (i + 1 >= v.size()) return false;
      for (std::size_t k = i + 1; k < v.size(); ++k)
        if (v[k] < '0' || v[k] > '9') return false;
      break;
    } else {
      return false;
    }
  }
  if (!digit) return false;
  double d = 0;
  auto res = std::from_chars(v.data(), v.data() + v.size(), d, std::chars_format::general);
  if (res.ec != std::errc() || res.ptr != v.data() + v.size()) {
    // Underflow to zero is a number; overflow is not.
    std::size_t ep = v.find_first_of("eE");
    if (res.ec == std::errc::result_out_of_range && ep != std::string_view::npos && v[ep + 1] == '-') {
      d = 0;
    } else {
      return false;
    }
  }
  value = negative ? -d : d;
  return true;
}

}  // namespace

bool TryXmlStrToFloat(std::u16string_view s, double& value) { return TryStrToFloat(s, value); }
bool TryXmlStrToFloat(std::string_view s, double& value) { return TryStrToFloat(s, value); }

double XmlStrToFloat(std::u16string_view s) { return XmlStrToFloatDef(s, 0.0); }

double XmlStrToFloatDef(std::u16string_view s, double def) {
  double v;
  return TryXmlStrToFloat(s, v) ? v : def;
}

double XmlStrToFloatDef(std::string_view s, double def) {
  double v;
  return TryXmlStrToFloat(s, v) ? v : def;
}

bool XmlStrToBool(std::u16string_view s) {
  std::u16string l = LowerAscii(s);
  if (l == u"true" || l == u"1" || l == u"t") return true;
  if (l == u"false" || l == u"0" || l == u"f") return false;
  throw core::Error("Invalid boolean value \"" + core::utf16_to_utf8(s) + "\"");
}

bool XmlStrToBoolDef(std::u16string_view s, bool def) {
  std::u16string l = LowerAscii(s);
  if (l == u"true" || l == u"1" || l == u"t") return true;
  if (l == u"false" || l == u"0" || l == u"f") return false;
  return def;
}

bool XmlStrToBoolDef(std::string_view s, bool def) {
  if (core::ascii_iequals(s, "true") || s == "1" || core::ascii_iequals(s, "t")) return true;
  if (core::ascii_iequals(s, "false") || s == "0" || core::ascii_iequals(s, "f")) return false;
  return def;
}

bool TryXmlStrToBool(std::u16string_view s, bool& value) {
  std::u16string l = LowerAscii(s);
  if (l == u"true") {
    value = true;
    return true;
  }
  if (l == u"false") {
    value = false;
    return true;
  }
  return false;
}

TDateTime XmlStrToDateTime(std::u16string_view s) {
  TDateTime v;
  if (ParseIsoDateTime(s, v)) return v;
  if (ParseLocaleDateTime(s, v)) return v;
  return 0;
}

bool TryXmlStrToDateTime(std::u16string_view, TDateTime&) { throw core::Error("Not implemented: TryXmlStrToDateTime"); }

std::u16string XmlIntToStr(std::int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return Widen(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

std::u16string XmlIntToRGBHex(std::int32_t value) { return Hex(static_cast<std::uint32_t>(value), 6); }

std::u16string XmlIntToHex(std::int32_t value, int digits) { return Hex(static_cast<std::uint32_t>(value), digits); }

namespace {

char* PutAscii(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// x rounded to a whole number as nearbyint rounds it, for 0 <= x < 2^52 (where every double from
// 2^52 on is whole, so the sum drops x's fraction by the rounding mode); from 2^52 on it gives at
// least 2^52. Without the call to the library a number costs a good deal less.
double RoundWhole(double x) { return (x + 0x1p52) - 0x1p52; }

// The digits of n (below 10^19) into out, Decimals of them after a point; returns the end. Made
// backwards two at a time from the end their count gives.
char* PutDecimal(std::uint64_t n, int decimals, char* out) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  int digits = 1;
  for (std::uint64_t limit = 10; digits < 19 && n >= limit; limit *= 10) ++digits;
  digits = std::max(digits, decimals + 1);
  char* const end = out + digits + (decimals > 0 ? 1 : 0);
  char* p = end;
  int left = decimals;
  for (; left >= 2; left -= 2, n /= 100) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * (n % 100), 2);
  }
  if (left > 0) {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  if (decimals > 0) *--p = '.';
  for (; p - out >= 2; n /= 100) {
    p -= 2;
    std::memcpy(p, kPairs + 2 * (n % 100), 2);
  }
  if (p > out) *--p = static_cast<char>('0' + n);
  return end;
}

// The commonest numbers, those equal to a decimal of at most 15 digits with at most 4 decimals,
// as that decimal: it is the shortest text that reads back (two decimals of 15 digits never read
// as one double), so it is what the general path gives. Nullptr for any other number.
char* ShortFloatText(double value, char* out) {
  static constexpr double kScales[] = {1, 10, 100, 1000, 10000};
  const double mag = std::fabs(value);
  if (!(mag >= 1e-4 && mag < 1e15)) return nullptr;
  // The sign goes in at once: a positive number's digits start on it.
  *out = '-';
  char* const digits = value < 0 ? out + 1 : out;
  // Whole numbers, the commonest of all, need no decimals looked for.
  if (const double whole = RoundWhole(mag); whole == mag)
    return PutDecimal(static_cast<std::uint64_t>(whole), 0, digits);
  if (mag < 1e11) {
    // One test instead of one per count of decimals: a decimal D of k <= 4 decimals that reads as
    // mag makes mag * 10^4 round to D * 10^4 (below 10^15 its error is under 0.25), and that
    // divided by 10^4 reads as D does. So mag is such a decimal exactly when this holds, and its
    // fewest decimals are those left when the trailing zeros go.
    const double scaled = RoundWhole(mag * 1e4);
    if (scaled / 1e4 != mag) return nullptr;
    auto n = static_cast<std::uint64_t>(scaled);
    int decimals = 4;
    for (; n % 10 == 0; --decimals) n /= 10;
    return PutDecimal(n, decimals, digits);
  }
  // From 10^11 on, mag * 10^4 may pass 10^15: each count of decimals in turn, as long as it fits.
  for (int k = 1; k <= 4; ++k) {
    const double scaled = RoundWhole(mag * kScales[k]);
    if (scaled >= 1e15) return nullptr;
    if (scaled / kScales[k] == mag) return PutDecimal(static_cast<std::uint64_t>(scaled), k, digits);
  }
  return nullptr;
}

}  // namespace

char* XmlFloatToChars(double value, char* buffer) {
  if (std::isnan(value)) return PutAscii(buffer, "NAN");
  if (std::isinf(value)) return PutAscii(buffer, value > 0 ? "INF" : "-INF");
  if (value == 0) return PutAscii(buffer, std::signbit(value) ? "-0" : "0");
  if (char* end = ShortFloatText(value, buffer)) return end;
  const double mag = std::fabs(value);
  // Fixed notation with the shortest digits that read back; at most 17 of them, so at most
  // "-0.0000" and 17 digits.
  if (mag < 1e15 && mag >= 1e-5)
    return std::to_chars(buffer, buffer + kXmlFloatChars, value, std::chars_format::fixed).ptr;
  // Shortest round-trip digits and decimal exponent from the scientific form d.ddde±x (shortest:
  // no trailing zeros, and no point without decimals).
  char sci_buf[kXmlFloatChars];
  auto r = std::to_chars(sci_buf, sci_buf + sizeof sci_buf, value, std::chars_format::scientific);
  std::string_view sci(sci_buf, static_cast<std::size_t>(r.ptr - sci_buf));
  char* p = buffer;
  if (sci[0] == '-') {
    *p++ = '-';
    sci.remove_prefix(1);
  }
  const std::size_t epos = sci.find('e');
  int exp = 0;
  std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp);
  p = PutAscii(p, sci.substr(0, epos));
  *p++ = 'E';
  return std::to_chars(p, buffer + kXmlFloatChars, exp).ptr;
}

std::u16string XmlFloatToStr(double value) {
  char buf[kXmlFloatChars];
  return Widen(std::string_view(buf, static_cast<std::size_t>(XmlFloatToChars(value, buf) - buf)));
}

TDateTime XmlEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  double days = static_cast<double>(core::days_from_civil(year, month, day) - core::kDateSerialEpoch);
  double time = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0;
  // Before the epoch the fraction still counts forward within the day.
  return days >= 0 ? days + time : days - time;
}

void XmlDecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                       int& msec) {
  if (!std::isfinite(value) || std::fabs(value) > 3e6) value = 0;
  double whole = std::trunc(value);
  std::int64_t days = static_cast<std::int64_t>(whole);
  std::int64_t ms = std::llround(std::fabs(value - whole) * 86400000.0);
  if (ms >= 86400000) {
    ms -= 86400000;
    days += value >= 0 ? 1 : -1;
  }
  const core::CivilDate date = core::civil_from_days(days + core::kDateSerialEpoch);
  year = static_cast<int>(date.year);
  month = date.month;
  day = date.day;
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

std::u16string XmlDateTimeToStr(TDateTime value) {
  int y, m, d, hh, mm, ss, ms;
  XmlDecodeDateTime(value, y, m, d, hh, mm, ss, ms);
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%d-%.2d-%.2dT%.2d:%.2d:%.2dZ", y, m, d, hh, mm, ss);
  return Widen(std::string_view(buf, static_cast<std::size_t>(n)));
}

std::u16string XmlBoolToStr(bool value) { return value ? u"1" : u"0"; }

std::u16string XmlLocalName(std::u16string_view s) {
  std::size_t p = s.find(u':');
  return std::u16string(p == std::u16string_view::npos ? s : s.substr(p + 1));
}

void XmlNormalizeText(std::u16string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == u'\r' || s[b] == u'\n')) ++b;
  while (e > b && (s[e - 1] == u'\r' || s[e - 1] == u'\n')) --e;
  std::u16string out;
  out.reserve(e - b);
  for (std::size_t i = b; i < e; ++i) {
    char16_t c = s[i];
    if (c == u'\t') continue;
    if (c == u'\r' || c == u'\n') {
      out += u' ';
      if (i + 1 < e && (s[i + 1] == u'\r' || s[i + 1] == u'\n') && s[i + 1] != c) ++i;
      continue;
    }
    out += c;
  }
  s = std::move(out);
}

std::int32_t XmlStrByteSum(std::u16string_view s) {
  std::int32_t sum = 0;
  for (char16_t c : s) sum += (c & 0xFF) + (c >> 8);
  return sum;
}

std::uint32_t XmlStrRSHash(std::u16string_view s) {
  std::uint32_t hash = 0, a = 63689;
  for (char16_t c : s) {
    hash = hash * a + c;
    a *= 378551u;
  }
  return hash;
}

int XmlCPos(char16_t ch, std::u16string_view s) {
  std::size_t p = s.find(ch);
  return p == std::u16string_view::npos ? -1 : static_cast<int>(p) + 1;
}

int XmlRCPos(char16_t ch, std::u16string_view s) {
  std::size_t p = s.rfind(ch);
  return p == std::u16string_view::npos ? -1 : static_cast<int>(p) + 1;
}

void XmlSplitAtChar(char16_t ch, std::u16string& s, std::u16string& head) {
  std::size_t p = s.find(ch);
  if (p == std::u16string::npos) {
    head = std::move(s);
    s.clear();
  } else {
    head = s.substr(0, p);
    s.erase(0, p + 1);
  }
}

namespace {
bool IsXEscape(std::u16string_view s, std::size_t i, char16_t& unit) {
  if (i + 7 > s.size() || s[i] != u'_' || s[i + 1] != u'x' || s[i + 6] != u'_') return false;
  std::uint32_t v = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    int d = HexDigit(s[k]);
    if (d < 0) return false;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  unit = static_cast<char16_t>(v);
  return true;
}

bool XmlCannotHold(std::u16string_view s, std::size_t i) {
  char16_t c = s[i];
  if (c < 0x20) return c != u'\t' && c != u'\n';
  if (c == 0xFFFE || c == 0xFFFF) return true;
  if (c >= 0xD800 && c <= 0xDBFF) return !(i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF);
  if (c >= 0xDC00 && c <= 0xDFFF) return !(i > 0 && s[i - 1] >= 0xD800 && s[i - 1] <= 0xDBFF);
  return false;
}
}  // namespace

std::u16string XmlDecodeXEscapes(std::u16string_view s) {
  if (s.find(u"_x") == std::u16string_view::npos) return std::u16string(s);
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char16_t unit;
    if (s[i] == u'_' && IsXEscape(s, i, unit)) {
      out += unit;
      i += 7;
    } else {
      out += s[i++];
    }
  }
  return out;
}

std::u16string XmlEncodeXEscapes(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char16_t unit;
    if (s[i] == u'_' && IsXEscape(s, i, unit)) {
      out += u"_x005F_";
    } else if (XmlCannotHold(s, i)) {
      out += u"_x";
      out += Hex(s[i], 4);
      out += u'_';
    } else {
      out += s[i];
    }
  }
  return out;
}

void XmlDecodeXEscapesInPlace(std::u16string& s) {
  // Nearly every text holds no "_x": a plain loop tells sooner than a search for the pair.
  const char16_t* const p = s.data();
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i + 1 < n && (p[i] != u'_' || p[i + 1] != u'x')) ++i;
  if (i + 1 >= n) return;
  std::size_t w = i;
  while (i < s.size()) {
    char16_t unit;
    if (s[i] == u'_' && IsXEscape(s, i, unit)) {
      s[w++] = unit;
      i += 7;
    } else {
      s[w++] = s[i++];
    }
  }
  s.resize(w);
}

std::u16string_view XmlEncodeXEscapesView(std::u16string_view s) {
  // Nearly every text has none of the units an escape could start with: one pass tells.
  bool plain = true;
  for (char16_t c : s)
    if (c == u'_' || c < 0x20 || c >= 0xD800) {
      plain = false;
      break;
    }
  if (plain) return s;
  plain = true;
  for (std::size_t i = 0; i < s.size() && plain; ++i) {
    char16_t unit;
    if ((s[i] == u'_' && IsXEscape(s, i, unit)) || XmlCannotHold(s, i)) plain = false;
  }
  if (plain) return s;
  thread_local std::u16string buffer;
  buffer = XmlEncodeXEscapes(s);
  return buffer;
}

void TXpgPErrors::Error(std::uint8_t kind, std::u16string_view name, int row) {
  last_kind_ = kind;
  last_name_ = name;
  if (kind == 0) {
    last_error_ = u"Unknown Attribute \"" + std::u16string(name) + u"\"";
  } else if (kind == 1) {
    last_error_ = u"Unknown Element \"" + std::u16string(name) + u"\"";
  } else if (kind == 2) {
    last_error_ = u"Element Not Written \"" + std::u16string(name) + u"\"";
  } else if (kind == 3) {
    last_error_ = name;  // a message of its own, naming what it is about
  }
  last_error_ = u"Row " + XmlIntToStr(row) + u": " + last_error_;
  if (on_error_) on_error_(*this);
}

}  // namespace xml
