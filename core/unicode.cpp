/*
 * Converts text between UTF-8, UTF-16 and UTF-32 and folds case. Everything that reads UTF-8 goes
 * through one decoder, which moves the caller's index past what it consumed, at least one byte, so
 * the conversion loops end on any input. Bad input comes out of it as U+FFFD, the same value a
 * real U+FFFD gives, so callers that must tell them apart look at the bytes consumed. The writing
 * side replaces surrogates and too-large values in the append functions, so the loops pass code
 * points on unchecked.
 */
#include "core/unicode.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace core {

namespace {

// Decodes one code point at s[i], advancing i; ill-formed input yields U+FFFD and advances past the
// maximal ill-formed prefix (at least one byte), as Unicode recommends.
char32_t decode_utf8(std::string_view s, std::size_t& i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int len;
  char32_t cp;
  // Bounds of the second byte, narrowed after some leads to refuse overlong forms, surrogates and
  // values past U+10FFFF. E0 9F BF would spell U+07FF in three bytes, so after E0 the second byte
  // starts at A0.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return kReplacementChar;
  }
  std::size_t j = i + 1;
  for (int k = 1; k < len; ++k, ++j) {
    if (j >= s.size()) {
      i = j;
      return kReplacementChar;
    }
    unsigned char d = b(j);
    if (d < lo || d > hi) {
      // The offending byte is not consumed, as it may start a character: E4 B8 7A gives U+FFFD and
      // then z.
      i = j;
      return kReplacementChar;
    }
    // The narrowed bounds hold for the second byte alone; later ones take the full range.
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (d & 0x3F);
  }
  i = j;
  return cp;
}

// A byte of a file name that is no UTF-8 is held as this plus the byte (0x80..0xFF).
constexpr char32_t kEscapedByteBase = 0xDC00;

template <class Str>
Str map_ascii(Str s, bool upper) {
  for (auto& c : s) c = upper ? ascii_upper(c) : ascii_lower(c);
  return s;
}

template <class View>
int icompare(View a, View b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<std::uint32_t>(ascii_upper(a[i]));
    auto y = static_cast<std::uint32_t>(ascii_upper(b[i]));
    if (std::is_same_v<View, std::string_view>) {
      // Where char is signed, 0xE9 widens to 0xFFFFFFE9; the mask brings it back to the byte.
      // UTF-16 units skip this, since their high byte counts.
      x &= 0xFF;
      y &= 0xFF;
    }
    if (x != y) return x < y ? -1 : 1;
  }
  // With a common prefix the shorter text sorts first.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
  char bytes[4];
  out.append(bytes, put_utf8(bytes, cp));
}

void append_utf16(std::u16string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementChar;
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // U+1F600 leaves 0xF600: the top ten bits, 0x3D, give D83D and the low ten, 0x200, give DE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

std::u16string utf8_to_utf16(std::string_view s) {
  std::u16string out;
  // Enough for any input, since no sequence yields more units than it has bytes.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) append_utf16(out, decode_utf8(s, i));
  return out;
}

std::u16string file_name_to_utf16(std::string_view name) {
  std::u16string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t start = i;
    const char32_t c = decode_utf8(name, i);
    // Three bytes led by EF can only be the real U+FFFD, because a broken sequence with that lead
    // consumes at most two.
    if (c == kReplacementChar && !(i - start == 3 && static_cast<unsigned char>(name[start]) == 0xEF)) {
      // One byte at a time: the bytes after a bad lead may start a character of their own.
      i = start + 1;
      out += static_cast<char16_t>(kEscapedByteBase + static_cast<unsigned char>(name[start]));
    } else {
      append_utf16(out, c);
    }
  }
  return out;
}

std::string utf16_to_file_name(std::u16string_view name) {
  std::string out;
  out.reserve(name.size() * 3 / 2);
  for (std::size_t i = 0; i < name.size(); ++i) {
    char32_t c = name[i];
    // Pairs are tested before escaped bytes, because a real low half can lie in DC80..DCFF: D83D
    // DC80 is U+1F480, not a held byte 0x80.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
      ++i;
    } else if (c >= kEscapedByteBase + 0x80 && c <= kEscapedByteBase + 0xFF) {
      // Written raw; append_utf8 would turn this lone surrogate into U+FFFD and lose the byte.
      out += static_cast<char>(c - kEscapedByteBase);
      continue;
    }
    append_utf8(out, c);
  }
  return out;
}

std::u32string utf8_to_utf32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) out += decode_utf8(s, i);
  return out;
}

std::string utf16_to_utf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size() * 3 / 2);
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    append_utf8(out, c);  // a lone surrogate becomes U+FFFD here
  }
  return out;
}

std::string utf32_to_utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) append_utf8(out, c);
  return out;
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t start = i;
    char32_t cp = decode_utf8(s, i);
    if (cp == kReplacementChar) {
      // A literal U+FFFD (EF BF BD) is valid; anything else that decoded to it was not.
      if (!(i - start == 3 && static_cast<unsigned char>(s[start]) == 0xEF)) return false;
    }
  }
  return true;
}

std::string ascii_upper(std::string_view s) { return map_ascii(std::string(s), true); }
std::string ascii_lower(std::string_view s) { return map_ascii(std::string(s), false); }
std::u16string ascii_upper(std::u16string_view s) { return map_ascii(std::u16string(s), true); }
std::u16string ascii_lower(std::u16string_view s) { return map_ascii(std::u16string(s), false); }
int ascii_icompare(std::string_view a, std::string_view b) { return icompare(a, b); }
int ascii_icompare(std::u16string_view a, std::u16string_view b) { return icompare(a, b); }
bool ascii_iequals(std::string_view a, std::string_view b) { return a.size() == b.size() && icompare(a, b) == 0; }
bool ascii_iequals(std::u16string_view a, std::u16string_view b) { return a.size() == b.size() && icompare(a, b) == 0; }

std::u16string widen_latin1(std::string_view s) {
  std::u16string out(s.size(), u'\0');
  // Without the unsigned cast a signed char 0xE9 would widen to U+FFE9 instead of U+00E9.
  for (std::size_t i = 0; i < s.size(); ++i) out[i] = static_cast<unsigned char>(s[i]);
  return out;
}

char16_t unicode_upper_unit(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  if (c >= 0xD800 && c <= 0xDFFF) return c;  // surrogates keep their code units
  // Created on the first call that gets here and kept for the life of the process. If C.UTF-8
  // cannot be opened, the plain C locale stands in, and letters beyond ASCII may then stay
  // unmapped.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  wint_t u = towupper_l(static_cast<wint_t>(c), loc);
  return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

std::u16string unicode_upper(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = unicode_upper_unit(c);
  return out;
}

}  // namespace core
