// The decoding of XML text as written: character and entity references, UTF-8 to UTF-16, names.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/unicode.h"
#include "xml/xml_reader.h"
#include "xml/xml_text.h"

namespace xml {

namespace {

// Writes one code point as UTF-16 at out and returns the units written.
inline std::size_t PutCodePoint(char16_t* out, char32_t cp) {
  if (cp < 0x10000) {
    out[0] = static_cast<char16_t>(cp);
    return 1;
  }
  cp -= 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  return 2;
}

// Decodes one UTF-8 sequence at p[i] (p[i] >= 0x80); advances i.
inline char32_t DecodeUtf8(const unsigned char* p, std::size_t n, std::size_t& i) {
  unsigned char c = p[i];
  std::size_t len;
  unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c < 0xE0) {
    len = 2;
  } else if (c >= 0xE0 && c < 0xF0) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c < 0xF5) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return core::kReplacementChar;
  }
  char32_t cp = c & (0x7Fu >> len);
  std::size_t k = 1;
  for (; k < len && i + k < n; ++k) {
    unsigned b = p[i + k];
    if (b < (k == 1 ? lo : 0x80u) || b > (k == 1 ? hi : 0xBFu)) break;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  i += k;  // a broken sequence counts as one replacement over its longest valid start
  return k == len ? cp : core::kReplacementChar;
}

// The value of a reference name (the bytes between "&" and ";"): a character, kBadCharacter for a
// character reference that names no character of XML (read as U+FFFD), or -1 for an entity the
// reader does not know (dropped).
constexpr long kBadCharacter = -2;

long ReferenceValue(std::string_view name) {
  switch (name.size()) {
    case 2:
      if (name == "lt") return '<';
      if (name == "gt") return '>';
      break;
    case 3:
      if (name == "amp") return '&';
      break;
    case 4:
      if (name == "apos") return '\'';
      if (name == "quot") return '"';
      break;
    default: break;
  }
  if (name.empty() || name[0] != '#') return -1;
  std::string_view digits = name.substr(1);
  bool hex = !digits.empty() && digits[0] == 'x';
  if (hex) digits.remove_prefix(1);
  if (digits.empty()) return kBadCharacter;
  unsigned long v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return kBadCharacter;
    v = v * (hex ? 16 : 10) + static_cast<unsigned long>(d);
    if (v > 0x10FFFF) return kBadCharacter;
  }
  if (v == 0 || (v >= 0xD800 && v <= 0xDFFF)) return kBadCharacter;
  return static_cast<long>(v);
}

// Decodes raw into w (room for raw.size() units) and returns the units written; the references left
// out go to dropped when given. In a value (Value true) a TAB, LF or CR as written is a blank; one
// that a character reference gives stays.
template <bool Value>
std::size_t DecodeInto(char16_t* w, std::string_view raw, TXmlDroppedEntities* dropped) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(raw.data());
  const std::size_t n = raw.size();
  char16_t* const start = w;
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    if (c < 0x80) {
      if (c != '&') {
        *w++ = Value && (c == '\t' || c == '\n' || c == '\r') ? u' ' : c;
        ++i;
        continue;
      }
      std::size_t j = i + 1;
      while (j < n && j - i <= 40 && p[j] != ';' && p[j] != '&' && p[j] != '<' && !IsWs(static_cast<char>(p[j]))) ++j;
      if (j >= n || p[j] != ';') {
        *w++ = u'&';  // no reference: the ampersand stays as written
        if (dropped) dropped->BareAmpersand = true;
        ++i;
        continue;
      }
      const std::string_view name(raw.data() + i + 1, j - i - 1);
      const long v = ReferenceValue(name);
      if (v >= 0) {
        w += PutCodePoint(w, static_cast<char32_t>(v));
      } else if (v == kBadCharacter) {
        *w++ = static_cast<char16_t>(core::kReplacementChar);
        if (dropped && dropped->BadCharacter.empty()) dropped->BadCharacter = name;
      } else if (dropped) {
        dropped->Note(name);
      }
      i = j + 1;
    } else {
      const std::size_t at = i;
      const char32_t cp = DecodeUtf8(p, n, i);
      // U+FFFD written as UTF-8 (EF BF BD) is a character; any other sequence that gives it is not UTF-8.
      if (cp == core::kReplacementChar && dropped && !(i - at == 3 && p[at] == 0xEF && p[at + 1] == 0xBF))
        dropped->NotUtf8 = true;
      w += PutCodePoint(w, cp);
    }
  }
  return static_cast<std::size_t>(w - start);
}

}  // namespace

template <bool Value>
void DecodeAppend(std::u16string& out, std::string_view raw, TXmlDroppedEntities* dropped) {
  // Never more units than bytes. Short spans (most values) go through a stack buffer, which spares
  // the string's zero fill.
  if (raw.size() <= 64) {
    char16_t tmp[64];
    out.append(tmp, DecodeInto<Value>(tmp, raw, dropped));
    return;
  }
  const std::size_t base = out.size();
  out.resize(base + raw.size());
  out.resize(base + DecodeInto<Value>(out.data() + base, raw, dropped));
}

template void DecodeAppend<false>(std::u16string& out, std::string_view raw, TXmlDroppedEntities* dropped);
template void DecodeAppend<true>(std::u16string& out, std::string_view raw, TXmlDroppedEntities* dropped);

void TXmlDroppedEntities::Note(std::string_view name) {
  if (!Any) {
    Any = true;
    First = name;
  } else if (name != First) {
    Others = true;
  }
}

void XmlDecodeAppend(std::u16string& out, std::string_view raw, TXmlDroppedEntities* dropped) {
  DecodeAppend<false>(out, raw, dropped);
}

void AppendName(std::u16string& out, std::string_view raw) {
  bool ascii = true;
  for (char c : raw)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  if (!ascii) {
    out += XmlDecodeName(raw);
    return;
  }
  for (char c : raw) out.push_back(static_cast<unsigned char>(c));
}

std::u16string XmlDecodeSpan(std::string_view raw) {
  std::u16string out;
  XmlDecodeAppend(out, raw);
  return out;
}

std::u16string XmlDecodeName(std::string_view raw) {
  std::u16string out(raw.size(), u'\0');
  const unsigned char* p = reinterpret_cast<const unsigned char*>(raw.data());
  char16_t* w = out.data();
  for (std::size_t i = 0; i < raw.size();) {
    if (p[i] < 0x80) *w++ = p[i++];
    else w += PutCodePoint(w, DecodeUtf8(p, raw.size(), i));
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
  return out;
}

}  // namespace xml
