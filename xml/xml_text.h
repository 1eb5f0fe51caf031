// The byte classes and the widening of plain ASCII to UTF-16 that the XML reader, its attribute list
// and the decoding of text share; the library's own, included by none of its users.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "xml/xml_reader.h"
#include "xml/xml_simd.h"

namespace xml {

struct ByteClass {
  bool ws[256] = {};
  bool name_end[256] = {};       // ends a tag name
  bool attr_name_end[256] = {};  // ends an attribute name
  constexpr ByteClass() {
    for (unsigned char c : {' ', '\t', '\r', '\n'}) ws[c] = name_end[c] = attr_name_end[c] = true;
    for (unsigned char c : {'>', '/', '=', '"', '\'', '<'}) name_end[c] = attr_name_end[c] = true;
    name_end[static_cast<unsigned char>('?')] = true;
  }
};
inline constexpr ByteClass kClass;

// XML's white space: blank, TAB, CR, LF.
inline bool IsWs(char c) { return kClass.ws[static_cast<unsigned char>(c)]; }

#if THC_XML_SSE2
// 16 bytes at p, unaligned; the byte mask of a comparison; the mask of the first n bytes.
inline __m128i Load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline unsigned Bits(__m128i eq) { return static_cast<unsigned>(_mm_movemask_epi8(eq)); }
inline unsigned LowBits(std::size_t n) { return n >= 16 ? 0xFFFFu : (1u << n) - 1u; }
#endif

// The paths below take element text (Value false) or an attribute value (Value true). A byte is
// plain, its own UTF-16 unit, when it is ASCII other than "&"; in a value also not below the blank:
// XML reads a TAB and a line feed in a value as blanks (line ends are line feeds by then).
template <bool Value>
inline bool PlainByte(unsigned char c) {
  return c < 0x80 && c != '&' && (!Value || c >= 0x20);
}

// Widens raw into w when it holds only plain bytes (most values and texts of a worksheet: numbers,
// references, style indexes), checking and copying in one pass. False, with w's contents
// unspecified, when raw needs the full decoder.
template <bool Value>
inline bool WidenPlainInto(char16_t* w, std::string_view raw) {
  const std::size_t n = raw.size();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(raw.data());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    if (!PlainByte<Value>(c)) return false;
    w[i] = c;
  }
  return true;
}

// Short plain values and texts (most) are widened with no branch or loop on their length: lengths
// differ from one to the next, and a loop's exit would be mispredicted. Each takes n <= 16 bytes at
// p, of which the 16 bytes at p + n - 8 and the 16 at p may be loaded (the reader's padded buffer),
// and is false when the bytes are not all plain (the full decoder's work).
#if THC_XML_SSE2
template <bool Value>
inline bool IsPlain16(__m128i v, std::size_t n) {
  // Signed, the bytes from 0x80 are below the blank too: one comparison finds both in a value.
  const unsigned other = Value ? Bits(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20))) : Bits(v);
  return ((other | Bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('&')))) & LowBits(n)) == 0;
}
// The 16 bytes of v as 16 units at w.
inline void StoreWide16(char16_t* w, __m128i v) {
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_unpacklo_epi8(v, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 8), _mm_unpackhi_epi8(v, zero));
}
#endif

// Into tmp[16]; element text only.
inline bool WidenPlain16(char16_t* tmp, const char* p, std::size_t n) {
#if THC_XML_SSE2
  const __m128i v = Load16(p);
  if (!IsPlain16<false>(v, n)) return false;
  StoreWide16(tmp, v);
  return true;
#else
  return WidenPlainInto<false>(tmp, std::string_view(p, n));
#endif
}

// Into out, reusing its storage: a value that fits the storage (the common case, a field cleared for
// the next element keeps it) is written in place with two overlapping stores.
template <bool Value>
inline bool PutPlain16(std::u16string& out, const char* p, std::size_t n) {
#if THC_XML_SSE2
  const __m128i v = Load16(p);
  if (!IsPlain16<Value>(v, n)) return false;
  if (n > out.capacity()) {
    char16_t tmp[16];
    StoreWide16(tmp, v);
    out.assign(tmp, n);
    return true;
  }
  const __m128i zero = _mm_setzero_si128();
  out.resize(n);  // within the storage: no allocation, and the stores below overwrite any fill
  char16_t* const w = out.data();
  if (n >= 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w + n - 8), _mm_unpacklo_epi8(Load16(p + n - 8), zero));
  } else if (n >= 4) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(w), _mm_unpacklo_epi8(v, zero));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(w + n - 4), _mm_unpacklo_epi8(Load16(p + n - 4), zero));
  } else if (n > 0) {
    w[0] = static_cast<unsigned char>(p[0]);
    w[n >> 1] = static_cast<unsigned char>(p[n >> 1]);
    w[n - 1] = static_cast<unsigned char>(p[n - 1]);
  }
  return true;
#else
  out.resize(n);
  return WidenPlainInto<Value>(out.data(), std::string_view(p, n));
#endif
}

// The same into out's reused storage; out is unspecified after false.
template <bool Value>
inline bool WidenPlain(std::u16string& out, std::string_view raw) {
  out.resize(raw.size());
  return WidenPlainInto<Value>(out.data(), raw);
}

// Decodes raw, element text (Value false) or an attribute value (Value true) as written, and appends
// it to out: references resolved, those the reader does not know left out and noted in dropped when
// given, a byte sequence that is not UTF-8 read as U+FFFD.
template <bool Value>
void DecodeAppend(std::u16string& out, std::string_view raw, TXmlDroppedEntities* dropped);

}  // namespace xml
