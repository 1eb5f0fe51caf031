/*
 * Turns numbers, strings and characters into the text forms a PDF needs, and holds small helpers
 * for rectangles, rotation and sorting. The functions keep no state: the string-returning forms
 * build on the appending ones, which let a caller extend one buffer without temporaries. Real
 * numbers all pass through WriteReal, which has a fast integer path for ordinary values and a
 * general path for large ones and near ties. Characters 0x80 to 0x9F of Windows-1252 go through
 * one table in both directions.
 */
#include "pdf/format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

#include "core/codepage.h"
#include "pdf/errors.h"

namespace pdf {
namespace {

// Windows-1252 bytes 0x80..0x9F; the five unassigned bytes stand for themselves.
constexpr std::array<char16_t, 32> kWinAnsiHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Uppercase digits, indexed by a value of 0 to 15.
const char kHex[] = "0123456789ABCDEF";

// "00" to "99".
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  // The pair for i starts at 2 * i: 47 has its '4' at 94 and its '7' at 95.
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Both bounds are inclusive. The larger part is handled by the loop itself, not by a call.
void QuickSortWords(std::uint16_t* w, int lo, int hi) {
  while (lo < hi) {
    int i = lo, j = hi;
    // Copied by value, since the swaps may move the element it came from.
    const std::uint16_t pivot = w[lo + (hi - lo) / 2];
    while (i <= j) {
      while (w[i] < pivot) ++i;
      while (w[j] > pivot) --j;
      // Equal elements are swapped as well, and both indexes then move on, so the scan ends even
      // when all words are the same.
      if (i <= j) {
        std::swap(w[i], w[j]);
        ++i;
        --j;
      }
    }
    // Recurse into the smaller side so the depth stays logarithmic.
    if (j - lo < hi - i) {
      QuickSortWords(w, lo, j);
      lo = i;
    } else {
      QuickSortWords(w, i, hi);
      hi = j;
    }
  }
}

}  // namespace

std::string FormatReal(double x) {
  std::string s;
  AppendReal(s, x);
  return s;
}

void AppendReal(std::string& out, double x) {
  // WriteReal adds no terminating zero, so the end pointer it returns gives the length.
  char buf[kRealTextRoom];
  out.append(buf, WriteReal(buf, x));
}

char* WriteReal(char* at, double x) {
  if (!std::isfinite(x)) throw TPDFException("Out of range");
  // Most numbers of a page are well inside 1e8 and not near a tie of the fourth decimal: x * 10^4
  // is then within 0.4 of the integer n, and the exact value of x, which differs from the product
  // by less than 2^-12 there, rounds to n / 10^4 as the general path below would.
  const double scaled = x * 1e4;
  if (std::fabs(x) < 1e8) {
    // Rounded to the nearest integer (ties to even) as nearbyint rounds in the default mode: below
    // 2^51 the sum lies where doubles are whole numbers, and the difference is exact.
    constexpr double kRound = 0x1.8p52;
    // The rounding happens in the addition, so the brackets must stay and the compiler must not be
    // allowed to simplify the sum.
    const double n = (scaled + kRound) - kRound;
    // 0.000045 scales to 0.45, which is too far from 0, and goes to the general path.
    if (std::fabs(scaled - n) < 0.4) {
      const long long v = static_cast<long long>(n);
      // Tested before the sign is written, so -0.00001 gives "0" and not "-0".
      if (v == 0) {
        *at++ = '0';
        return at;
      }
      if (v < 0) *at++ = '-';
      // Negated as unsigned, which is defined for every value.
      const unsigned long long u =
          v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
      // The whole part (at most 10^8), two digits at a time from the last.
      char whole[10];
      char* first = std::end(whole);
      // For 12345.5, u is 123455000 and w is 12345: the loop stores "45" and "23", and the
      // remaining 1 is stored alone.
      std::uint32_t w = static_cast<std::uint32_t>(u / 10000);
      for (; w >= 100; w /= 100) {
        first -= 2;
        std::memcpy(first, &kDigitPairs[w % 100 * 2], 2);
      }
      if (w >= 10) {
        first -= 2;
        std::memcpy(first, &kDigitPairs[w * 2], 2);
      } else {
        *--first = static_cast<char>('0' + w);
      }
      while (first != std::end(whole)) *at++ = *first++;
      // The four decimals, without their trailing zeros.
      if (const unsigned decimals = static_cast<unsigned>(u % 10000); decimals != 0) {
        // All four decimals are written first: 25 gives ".0025", and 5000 gives ".5000", cut to
        // ".5". A nonzero digit is certain, so the trimming stops before the point.
        at[0] = '.';
        std::memcpy(at + 1, &kDigitPairs[decimals / 100 * 2], 2);
        std::memcpy(at + 3, &kDigitPairs[decimals % 100 * 2], 2);
        std::size_t length = 5;
        while (at[length - 1] == '0') --length;
        at += length;
      }
      return at;
    }
  }
  // Rounds from the exact value of x, which is what decides near ties.
  auto res = std::to_chars(at, at + kRealTextRoom, x, std::chars_format::fixed, 4);
  if (res.ec != std::errc()) throw TPDFException("Out of range");
  char* end = res.ptr;
  if (std::find(at, end, '.') != end) {
    while (end[-1] == '0') --end;
    // "100.0000" loses its zeros up to the point and then the point itself, leaving "100".
    if (end[-1] == '.') --end;
  }
  // A small negative such as -0.000045 comes out as "-0.0000" and is trimmed to "-0".
  if (end - at == 2 && at[0] == '-' && at[1] == '0') {
    at[0] = '0';
    end = at + 1;
  }
  return end;
}

std::string EscapeLiteral(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  AppendEscapedLiteral(out, s);
  return out;
}

void AppendEscapedLiteral(std::string& out, std::string_view s) {
  // The bytes between two escapes go over in one piece.
  std::size_t from = 0;
  // "a(b" copies "a", then the escape, and leaves "b" for the final append. Line ends are escaped
  // because a PDF reader would take a bare CR in a literal as LF.
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char* escape;
    switch (s[i]) {
      case '\n': escape = "\\n"; break;
      case '\r': escape = "\\r"; break;
      case '(': escape = "\\("; break;
      case ')': escape = "\\)"; break;
      case '\\': escape = "\\\\"; break;
      // This continues the for loop, so an ordinary byte just lengthens the pending piece.
      default: continue;
    }
    out.append(s.data() + from, i - from);
    out.append(escape, 2);
    from = i + 1;
  }
  out.append(s.data() + from, s.size() - from);
}

std::string HexOfByte(std::uint8_t b) { return {kHex[b >> 4], kHex[b & 15]}; }

std::string HexOfWord(std::uint16_t w) {
  std::string out;
  AppendHexOfWord(out, w);
  return out;
}

void AppendHexOfWord(std::string& out, std::uint16_t w) {
  // The high digit comes first: 0x00E9 gives "00E9".
  const char digits[4] = {kHex[w >> 12], kHex[(w >> 8) & 15], kHex[(w >> 4) & 15], kHex[w & 15]};
  out.append(digits, 4);
}

std::string ZeroPadInt(long long n, int width) {
  std::string s = std::to_string(n);
  // 7 at width 3 becomes "007"; a number already wide enough is never cut.
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
  return s;
}

std::string ReplaceChar(std::string_view s, char ch, std::string_view repl) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    // The inserted text is not searched again, so it may contain ch itself.
    if (c == ch) out += repl;
    else out.push_back(c);
  }
  return out;
}

int PosFrom(std::string_view sub, std::string_view s, int start) {
  if (sub.empty() || s.empty()) return 0;
  if (start < 1) start = 1;
  if (static_cast<std::size_t>(start) > s.size()) return 0;
  // Converts to a 0-based start and back: "b" in "abcb" from 3 is searched from index 2 and found
  // at 4.
  const auto p = s.find(sub, static_cast<std::size_t>(start - 1));
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

int CharsetToCodePage(int charset) {
  if (charset == DEFAULT_CHARSET) charset = SystemDefaultCharset;
  const int cp = core::charset_codepage(charset);
  return cp != 0 ? cp : 1252;
}

std::string AnsiToUTF16BEHex(std::string_view s, int charset) {
  // Sets not listed here, DEFAULT_CHARSET among them, are read as 1252; CharsetToCodePage replaces
  // that one by the system's set.
  int cp = 1252;
  switch (charset) {
    case 128: cp = 932; break;
    case 129: cp = 949; break;
    case 134: cp = 936; break;
    case 136: cp = 950; break;
    case 161: cp = 1253; break;
    case 162: cp = 1254; break;
    case 186: cp = 1257; break;
    case 204: cp = 1251; break;
    case 238: cp = 1250; break;
    default: break;
  }
  std::u16string text;
  try {
    text = core::codepage_to_utf16(cp, s);
  } catch (const core::Error&) {
    // Text that cannot be converted counts as empty instead of stopping the caller.
    return {};
  }
  // Empty text gets no "FEFF" mark either, while "A" gives "FEFF0041".
  if (text.empty()) return {};
  std::string out = "FEFF";
  out.reserve(4 + text.size() * 4);
  for (char16_t c : text) AppendHexOfWord(out, c);
  return out;
}

bool IsWinAnsiHighChar(char16_t w) { return WinAnsiHighByte(w) != 0; }

std::uint8_t WinAnsiHighByte(char16_t w) {
  for (std::size_t k = 0; k < kWinAnsiHigh.size(); ++k)
    if (kWinAnsiHigh[k] == w) return static_cast<std::uint8_t>(0x80 + k);
  // Zero can mean absent because the table's own bytes start at 0x80.
  return 0;
}

char16_t WinAnsiToUnicode(std::uint8_t b) {
  if (b >= 0x80 && b <= 0x9F) return kWinAnsiHigh[b - 0x80];
  return b;
}

void OrderIntRect(int& x1, int& y1, int& x2, int& y2) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
}

void OrderRealRect(double& x1, double& y1, double& x2, double& y2) {
  // The negated test also swaps when a value is NaN, unlike a plain x2 < x1.
  if (!(x1 <= x2)) std::swap(x1, x2);
  if (!(y1 <= y2)) std::swap(y1, y2);
}

TRealPoint RotatePoint(double x, double y, double angle) {
  const double a = angle * M_PI / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  // Turns about the origin: (1, 0) by 90 degrees lands on (0, 1), apart from rounding.
  return {x * c - y * s, x * s + y * c};
}

void SwapInts(int& a, int& b) { std::swap(a, b); }
void SwapReals(double& a, double& b) { std::swap(a, b); }

void SortWords(std::uint16_t* words, int high) {
  // high is the last index, not a count, so 0 means a single word and needs no sorting.
  if (words != nullptr && high > 0) QuickSortWords(words, 0, high);
}

}  // namespace pdf
