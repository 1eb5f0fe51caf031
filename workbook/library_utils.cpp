/*
 * Gathers helpers that keep no changeable state: checksums, ZIP detection, character searches,
 * unit conversion, rounding, number parsing and sorting. Parsing does depend on shared settings:
 * TryCurrStrToFloat removes the currency text found in XLSFormatSettings and passes the rest to
 * TryStrToFloat, which asks the process-wide locale for its decimal separator. The position
 * searches count from 1 and return -1 when nothing is found.
 */
#include "workbook/library_utils.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cmath>
#include <utility>
#include <vector>

#include "core/strings.h"
#include "workbook/format_settings.h"
#include "workbook/streams.h"

namespace workbook {

namespace {

// Computes the table for the reflected CRC-32 polynomial at compile time, one entry for each byte
// value. Entry 128 shifts down to 1 in seven steps, and the eighth turns it into 0xEDB88320.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t r = i;
    for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    t[i] = r;
  }
  return t;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// Takes and returns the raw register without inverting it, so a text can be fed in pieces.
std::uint32_t crc_update(std::uint32_t r, const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) r = kCrcTable[(r ^ p[i]) & 0xFF] ^ (r >> 8);
  return r;
}

}  // namespace

// The final inversion of the common CRC-32 is not applied, so results are the bitwise complement
// of the usual ones. With Count zero or negative, P is not read and the start value comes back.
std::uint32_t CalcCRC32(const void* P, int Count) {
  if (Count <= 0) return 0xFFFFFFFFu;
  return crc_update(0xFFFFFFFFu, static_cast<const std::uint8_t*>(P), static_cast<std::size_t>(Count));
}

std::uint32_t CalcCRC32(std::u16string_view S) {
  std::uint32_t r = 0xFFFFFFFFu;
  for (char16_t c : S) {
    // The low byte goes first on every host, so the result equals the byte version run over
    // UTF-16LE text: 'A' is fed as 41 00.
    std::uint8_t b[2] = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8)};
    r = crc_update(r, b, 2);
  }
  return r;
}

bool IsZipStream(TStream& Stream) {
  std::int64_t pos = Stream.GetPosition();
  std::uint8_t sig[4] = {};
  std::int64_t n = Stream.Read(sig, 4);
  // The position is restored before the bytes are judged, so the caller can read on from the same
  // place even after a short read.
  Stream.SetPosition(pos);
  return n == 4 && sig[0] == 'P' && sig[1] == 'K' && sig[2] == 3 && sig[3] == 4;
}

bool LooksLikeZip(TStream& Stream) {
  if (IsZipStream(Stream)) return true;
  const std::int64_t pos = Stream.GetPosition(), size = Stream.GetSize();
  // A ZIP closes with a 22-byte end record and a comment of at most 65535 bytes, so the last 65557
  // bytes are enough to search.
  constexpr std::int64_t kEndSize = 22, kMaxComment = 65535;
  std::uint8_t head[8] = {};
  const std::int64_t got = Stream.Read(head, sizeof head);
  static constexpr std::uint8_t kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  bool zip = false;
  // A stream opening with the eight bytes above is not searched, so an archive stored inside it
  // does not count.
  if (!(got == 8 && std::equal(head, head + 8, kCompound)) && size - pos >= kEndSize) {
    const std::int64_t from = std::max(pos, size - kEndSize - kMaxComment);
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - from));
    Stream.SetPosition(from);
    Stream.ReadBuffer(tail.data(), static_cast<std::int64_t>(tail.size()));
    // Searches backwards from the last place where a full record fits: a tail of 30 bytes is tried
    // at offsets 8 down to 0. Bytes 20 and 21 hold the comment length, low byte first, and the
    // comment must fit in the tail, which rules out chance matches that claim more.
    for (std::size_t p = tail.size() - kEndSize + 1; p-- > 0 && !zip;)
      zip = tail[p] == 'P' && tail[p + 1] == 'K' && tail[p + 2] == 5 && tail[p + 3] == 6 &&
            p + kEndSize + (tail[p + 20] | tail[p + 21] << 8) <= tail.size();
  }
  Stream.SetPosition(pos);
  return zip;
}

bool CharInSetW(char16_t Ch, std::string_view Chars) {
  if (Ch > 255) return false;
  // The cast makes bytes above 127 compare as 128 to 255 where char is signed.
  for (char c : Chars)
    if (static_cast<unsigned char>(c) == Ch) return true;
  return false;
}

int CPosW(char16_t Ch, std::u16string_view S) {
  auto p = S.find(Ch);
  return p == std::u16string_view::npos ? -1 : static_cast<int>(p) + 1;
}

// Without the cast a signed char of -23 would search for U+FFE9 instead of U+00E9.
int CPos(char Ch, std::u16string_view S) { return CPosW(static_cast<unsigned char>(Ch), S); }

int RCPosW(char16_t Ch, std::u16string_view S) {
  auto p = S.rfind(Ch);
  return p == std::u16string_view::npos ? -1 : static_cast<int>(p) + 1;
}

int RCPos(char Ch, std::u16string_view S) { return RCPosW(static_cast<unsigned char>(Ch), S); }

// The separator goes to neither part: "a;b;c" leaves "a" in Head and "b;c" in S, so repeated calls
// walk a list. S ends up empty both after the last piece and after a trailing separator.
void SplitAtChar(char16_t Ch, std::u16string& S, std::u16string& Head) {
  auto p = S.find(Ch);
  if (p == std::u16string::npos) {
    Head = std::move(S);
    S.clear();
    return;
  }
  Head = S.substr(0, p);
  S.erase(0, p + 1);
}

bool IsByteString(std::u16string_view S) {
  for (char16_t c : S)
    if (c > 255) return false;
  return true;
}

std::u16string MakeIndent(int Level) {
  return std::u16string(Level > 0 ? static_cast<std::size_t>(2 * Level) : 0, u' ');
}

double EMUToCm(std::int32_t Value) { return Value / 360000.0; }

std::int32_t CmToEMU(double Value) {
  // An exact half follows the current rounding mode, which by default goes to the even neighbour.
  double v = std::nearbyint(Value * 360000.0);
  // Out of range (or NaN) saturates instead of overflowing the conversion.
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<std::int32_t>(v);
}

long double RoundDecimals(long double Value, int Digits) {
  static_assert(sizeof(long double) >= sizeof(double));
  long double f = std::pow(10.0L, static_cast<long double>(Digits));
  long double x = Value * f;
  long double ip = std::trunc(x);
  long double frac = x - ip;
  // Doubling the fraction and truncating adds one step away from zero from a half upwards: 1.25 to
  // one digit gives 12.5, then 12 + 1, then 1.3, and -2.5 to none gives -3.
  return (ip + std::trunc(frac * 2)) / f;
}

bool TryStrToFloat(std::u16string_view S, double& Value) {
  S = core::trim(S);
  char16_t dec = TFormatSettings::GetDecimalSeparator();
  std::string ascii;
  std::size_t i = 0;
  auto digits = [&]() {
    std::size_t n = 0;
    while (i < S.size() && S[i] >= u'0' && S[i] <= u'9') {
      ascii += static_cast<char>(S[i++]);
      ++n;
    }
    return n;
  };
  if (i < S.size() && (S[i] == u'+' || S[i] == u'-')) {
    // A plus sign is dropped because from_chars does not accept one in front of the number.
    if (S[i] == u'-') ascii += '-';
    ++i;
  }
  std::size_t mantissa = digits();
  if (i < S.size() && S[i] == dec) {
    ++i;
    ascii += '.';
    mantissa += digits();
  }
  // One digit on either side of the separator is enough: with a comma as separator, "5," and ",5"
  // pass and "," fails.
  if (mantissa == 0) return false;
  if (i < S.size() && (S[i] == u'e' || S[i] == u'E')) {
    ++i;
    ascii += 'e';
    if (i < S.size() && (S[i] == u'+' || S[i] == u'-')) ascii += static_cast<char>(S[i++]);
    if (digits() == 0) return false;
  }
  // Leftover text fails the whole parse, including thousand separators, which are not skipped.
  if (i != S.size()) return false;
  double v = 0;
  auto res = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  // A number beyond the range of double, such as 1e999, fails here, and Value keeps its old
  // content.
  if (res.ec != std::errc() || res.ptr != ascii.data() + ascii.size()) return false;
  Value = v;
  return true;
}

bool TryCurrStrToFloat(std::u16string_view S, double& Value) {
  S = core::trim(S);
  const TFormatSettings& fs = XLSFormatSettings();
  const std::u16string& cur = fs.CurrencyString;
  if (S.size() < cur.size()) return false;
  std::u16string_view number;
  // Formats 0 and 2 put the currency first, the others last. The sign belongs to the number, so
  // with "$" in front "$-5" is read and "-$5" is refused. TryStrToFloat trims again, which allows
  // a space between the two.
  if (fs.CurrencyFormat == 0 || fs.CurrencyFormat == 2) {
    if (S.substr(0, cur.size()) != cur) return false;
    number = S.substr(cur.size());
  } else {
    if (S.substr(S.size() - cur.size()) != cur) return false;
    number = S.substr(0, S.size() - cur.size());
  }
  return TryStrToFloat(number, Value);
}

namespace {

void quick_sort(std::vector<double>& A, std::ptrdiff_t lo, std::ptrdiff_t hi) {
  // Recurse into the smaller part and loop on the larger, so the depth stays logarithmic.
  while (lo < hi) {
    double pivot = A[static_cast<std::size_t>((lo + hi) / 2)];
    std::ptrdiff_t i = lo, j = hi;
    do {
      while (A[static_cast<std::size_t>(i)] < pivot) ++i;
      while (pivot < A[static_cast<std::size_t>(j)]) --j;
      // Equal indices must pass too: both then step past each other, and without that the loop
      // would not end.
      if (i <= j) {
        std::swap(A[static_cast<std::size_t>(i)], A[static_cast<std::size_t>(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - lo < hi - i) {
      if (lo < j) quick_sort(A, lo, j);
      lo = i;
    } else {
      if (i < hi) quick_sort(A, i, hi);
      hi = j;
    }
  }
}

}  // namespace

void SortDoubleArray(std::vector<double>& A) {
  if (A.size() >= 2) quick_sort(A, 0, static_cast<std::ptrdiff_t>(A.size()) - 1);
}

// With AMin above AMax the result is still defined: values below AMin give AMin, the others AMax.
int ClampInt(int Value, int AMin, int AMax) { return Value < AMin ? AMin : (Value < AMax ? Value : AMax); }

std::uint16_t BoolToWord(bool Value) { return Value ? 1 : 0; }

}  // namespace workbook
