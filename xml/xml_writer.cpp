#include "xml/xml_writer.h"

#include <array>
#include <charconv>
#include <cstring>

#include "core/error.h"
#include "core/unicode.h"
#include "xml/xml_simd.h"
#include "xml/xml_values.h"

namespace xml {

namespace {

const char kHex[] = "0123456789ABCDEF";

// The most bytes one UTF-16 unit of text becomes: "_xHHHH_".
constexpr std::size_t kEscapedUnit = 7;
// The most bytes one unit of a name becomes in UTF-8.
constexpr std::size_t kNameUnit = 3;

char* PutText(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

char* PutXEscape(char* p, char16_t c) {
  *p++ = '_';
  *p++ = 'x';
  *p++ = kHex[(c >> 12) & 15];
  *p++ = kHex[(c >> 8) & 15];
  *p++ = kHex[(c >> 4) & 15];
  *p++ = kHex[c & 15];
  *p++ = '_';
  return p;
}

[[gnu::noinline]] char* PutWideName(char* p, std::u16string_view s) { return PutText(p, core::utf16_to_utf8(s)); }

// Names and raw text are ASCII in every schema; anything else is kept as UTF-8 rather than cut to a
// byte, so that a name read from a custom part is written back unchanged. At most kNameUnit bytes
// a unit.
char* PutName(char* p, std::u16string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] >= 0x80) return PutWideName(p, s);
    p[i] = static_cast<char>(s[i]);
  }
  return p + s.size();
}

// The ASCII written as it is in text and attribute values alike: from the blank up, but the five
// characters of the predefined entities.
constexpr auto kPlainAscii = [] {
  std::array<bool, 128> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
  return plain;
}();

// A literal _xHHHH_ at s[i], which a reader would take for an escape.
bool StartsXEscape(std::u16string_view s, std::size_t i) {
  if (i + 7 > s.size() || s[i + 1] != u'x' || s[i + 6] != u'_') return false;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const char16_t c = s[k];
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return false;
  }
  return true;
}

#if THC_XML_SSE2
// Of the units in v, those that are plain ASCII (kPlainAscii, and with XEscapes no underscore): a
// bit pair per unit, as _mm_movemask_epi8 gives them.
template <bool XEscapes>
int PlainUnits(__m128i v) {
  const __m128i zero = _mm_setzero_si128();
  // From the blank up to DEL: nothing left when DEL is taken from a unit, nor a unit from the blank.
  __m128i plain = _mm_and_si128(_mm_cmpeq_epi16(_mm_subs_epu16(v, _mm_set1_epi16(0x7F)), zero),
                                _mm_cmpeq_epi16(_mm_subs_epu16(_mm_set1_epi16(0x20), v), zero));
  auto is = [&](char c) { return _mm_cmpeq_epi16(v, _mm_set1_epi16(c)); };
  __m128i special = _mm_or_si128(_mm_or_si128(is('&'), is('<')), _mm_or_si128(is('>'), is('"')));
  special = _mm_or_si128(special, is('\''));
  if (XEscapes) special = _mm_or_si128(special, is('_'));
  return _mm_movemask_epi8(_mm_andnot_si128(special, plain));
}
#endif

// s escaped for element text (InAttribute false) or an attribute value, as UTF-8: the five
// predefined entities, CR (and in attribute values TAB and LF) as character references, and the
// characters XML cannot hold as _xHHHH_. With XEscapes, also CR as _x000D_ and a literal _xHHHH_
// protected as _x005F_xHHHH_ (XmlEncodeXEscapes in the same pass). At most kEscapedUnit bytes a unit.
template <bool InAttribute, bool XEscapes>
char* PutEscaped(char* p, std::u16string_view s) {
  const std::size_t n = s.size();
  std::size_t i = 0;
#if THC_XML_SSE2
  // Plain ASCII, most of any text, eight and four units a step while it lasts.
  for (; i + 8 <= n; i += 8, p += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    if (PlainUnits<XEscapes>(v) != 0xFFFF) break;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
  }
  if (i + 4 <= n) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s.data() + i));
    if ((PlainUnits<XEscapes>(v) & 0xFF) == 0xFF) {
      const int four = _mm_cvtsi128_si32(_mm_packus_epi16(v, v));
      std::memcpy(p, &four, 4);
      i += 4;
      p += 4;
    }
  }
#endif
  for (; i < n; ++i) {
    char16_t c = s[i];
    // Printable ASCII that needs no escape, most of any text, first.
    if (c < 0x80 && kPlainAscii[c] && (!XEscapes || c != u'_')) {
      *p++ = static_cast<char>(c);
      continue;
    }
    if (c < 0x80) {
      switch (c) {
        case u'&': p = PutText(p, "&amp;"); continue;
        case u'<': p = PutText(p, "&lt;"); continue;
        case u'>': p = PutText(p, "&gt;"); continue;
        case u'"': p = PutText(p, "&quot;"); continue;
        case u'\'': p = PutText(p, "&apos;"); continue;
        case u'_':
          // Only in XEscapes mode does an underscore come here.
          p = StartsXEscape(s, i) ? PutText(p, "_x005F_") : PutText(p, "_");
          continue;
        case u'\r':
          if (XEscapes) p = PutXEscape(p, c);
          else p = PutText(p, "&#13;");
          continue;
        case u'\n':
          if (InAttribute) p = PutText(p, "&#10;");
          else *p++ = '\n';
          continue;
        case u'\t':
          if (InAttribute) p = PutText(p, "&#9;");
          else *p++ = '\t';
          continue;
        default:
          if (c < 0x20) p = PutXEscape(p, c);
          else *p++ = static_cast<char>(c);
          continue;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        p = core::put_utf8(p, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
        ++i;
      } else {
        p = PutXEscape(p, c);  // an unpaired surrogate has no UTF-8 form
      }
    } else if (c == 0xFFFE || c == 0xFFFF) {
      p = PutXEscape(p, c);
    } else {
      p = core::put_utf8(p, c);
    }
  }
  return p;
}

void Overflow() { throw core::Error("Write XML buffer owerflow"); }

}  // namespace

void XmlAppendEscaped(std::string& out, std::u16string_view s, bool in_attribute) {
  const std::size_t at = out.size();
  out.resize(at + kEscapedUnit * s.size());
  char* const start = out.data() + at;
  char* end = in_attribute ? PutEscaped<true, false>(start, s) : PutEscaped<false, false>(start, s);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

void TXpgByteBuffer::Grow(std::size_t Count) {
  const std::size_t capacity = std::max(2 * capacity_, size_ + Count);
  auto grown = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
  data_ = std::move(grown);
  capacity_ = capacity;
}

void TXpgByteBuffer::Append(std::string_view S) { Take(PutText(Room(S.size()), S)); }

std::string TXpgStrStack::Pop() {
  std::string name(Last());
  Drop();
  return name;
}

void TXpgStrStack::Empty() { throw core::Error("Empty stack"); }

TXpgWriteXML::TXpgWriteXML() {
  attrs_.Room(65535);
  line_.Room(4096);
}

XmlStream& TXpgWriteXML::Out() {
  if (!stream_) throw core::Error("XML writer has no output stream");
  return *stream_;
}

void TXpgWriteXML::Flush() {
  if (line_.Empty()) return;
  // The lines are gone whatever happens, so a failed write leaves no half tag for the next call.
  struct Reset {
    TXpgByteBuffer& s;
    ~Reset() { s.Clear(); }
  } reset{line_};
  Out().Write(line_.Data(), line_.Size());
}

void TXpgWriteXML::BeginDocument(XmlStream& stream) {
  if (stream_) Flush();
  stream_ = &stream;
  WriteDeclaration();
}

void TXpgWriteXML::WriteDeclaration() {
  line_.Append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r");
  Emit();
}

void TXpgWriteXML::AddAttribute(std::u16string_view name, std::u16string_view value) {
  const std::size_t mark = attrs_.Size();
  char* p = attrs_.Room(kNameUnit * name.size() + kEscapedUnit * value.size() + 4);
  p = PutName(p, name);
  p = PutText(p, "=\"");
  p = PutEscaped<true, false>(p, value);
  attrs_.Take(PutText(p, "\" "));
  if (attrs_.Size() >= kAttributeLimit) {
    attrs_.Truncate(mark);  // nothing of a rejected attribute stays behind
    Overflow();
  }
}

void TXpgWriteXML::AddIntAttribute(std::u16string_view name, std::int64_t value) {
  const std::size_t mark = attrs_.Size();
  char* p = attrs_.Room(kNameUnit * name.size() + 24);
  p = PutName(p, name);
  p = PutText(p, "=\"");
  p = std::to_chars(p, p + 20, value).ptr;
  attrs_.Take(PutText(p, "\" "));
  if (attrs_.Size() >= kAttributeLimit) {
    attrs_.Truncate(mark);
    Overflow();
  }
}

void TXpgWriteXML::AddFloatAttribute(std::u16string_view name, double value) {
  const std::size_t mark = attrs_.Size();
  char* p = attrs_.Room(kNameUnit * name.size() + kXmlFloatChars + 4);
  p = PutName(p, name);
  p = PutText(p, "=\"");
  p = XmlFloatToChars(value, p);
  attrs_.Take(PutText(p, "\" "));
  if (attrs_.Size() >= kAttributeLimit) {
    attrs_.Truncate(mark);
    Overflow();
  }
}

void TXpgWriteXML::AddAttributesRaw(std::u16string_view text) {
  const std::size_t mark = attrs_.Size();
  attrs_.Take(PutName(attrs_.Room(kNameUnit * text.size()), text));
  if (attrs_.Size() >= kAttributeLimit) {
    attrs_.Truncate(mark);
    Overflow();
  }
}

char* TXpgWriteXML::PutAttributes(char* p) {
  if (attrs_.Empty()) return p;
  *p++ = ' ';
  p = PutText(p, attrs_.View());
  attrs_.Clear();
  return p;
}

// Each tag makes its room in the line once: the most its name, the pending attributes, its text and
// its markup can take.

void TXpgWriteXML::AppendEscaped(std::u16string_view text) {
  line_.Take(PutEscaped<false, false>(line_.Room(kEscapedUnit * text.size()), text));
}

void TXpgWriteXML::WriteTagStart(std::u16string_view name) {
  char* p = line_.Room(kNameUnit * name.size() + attrs_.Size() + 4);
  *p++ = '<';
  char* const at = p;
  p = PutName(p, name);
  stack_.Push(std::string_view(at, static_cast<std::size_t>(p - at)));
  p = PutAttributes(p);
  *p++ = '>';
  *p++ = '\r';
  line_.Take(p);
  Emit();
}

void TXpgWriteXML::WriteTagEnd() {
  const std::string_view name = stack_.Last();
  if (!Text.empty()) {
    // Attributes still pending go out in front of the text, as the callers' order puts them there.
    line_.Append(attrs_.View());
    attrs_.Clear();
    // The text follows the CR of the start tag; a leading LF would merge with it into one line end.
    std::u16string_view text = Text;
    if (text.front() == u'\n') {
      line_.Append("&#10;");
      text.remove_prefix(1);
    }
    AppendEscaped(text);
    Text.clear();
  }
  char* p = line_.Room(name.size() + 4);
  *p++ = '<';
  *p++ = '/';
  p = PutText(p, name);
  *p++ = '>';
  *p++ = '\r';
  line_.Take(p);
  stack_.Drop();
  Emit();
}

void TXpgWriteXML::WriteTag(std::u16string_view name) {
  if (!Text.empty()) {
    std::u16string content = std::move(Text);
    Text.clear();
    WriteTagText(name, content);
    return;
  }
  char* p = line_.Room(kNameUnit * name.size() + attrs_.Size() + 5);
  *p++ = '<';
  p = PutName(p, name);
  p = PutAttributes(p);
  p = PutText(p, "/>\r");
  line_.Take(p);
  Emit();
}

template <bool XEscapes>
void TXpgWriteXML::PutTagText(std::u16string_view name, std::u16string_view content) {
  char* p = line_.Room(2 * kNameUnit * name.size() + attrs_.Size() + kEscapedUnit * content.size() + 8);
  *p++ = '<';
  p = PutName(p, name);
  p = PutAttributes(p);
  *p++ = '>';
  p = PutEscaped<false, XEscapes>(p, content);
  *p++ = '<';
  *p++ = '/';
  p = PutName(p, name);
  *p++ = '>';
  *p++ = '\r';
  line_.Take(p);
  Emit();
}

void TXpgWriteXML::WriteTagText(std::u16string_view name, std::u16string_view content) {
  PutTagText<false>(name, content);
}

void TXpgWriteXML::WriteTagXText(std::u16string_view name, std::u16string_view content) {
  PutTagText<true>(name, content);
}

void TXpgWriteXML::WriteTagEmpty(std::u16string_view name) {
  char* p = line_.Room(kNameUnit * name.size() + 4);
  *p++ = '<';
  p = PutName(p, name);
  line_.Take(PutText(p, "/>\r"));
  Emit();
}

void TXpgWriteXML::WriteString(std::u16string_view s) {
  line_.Take(PutName(line_.Room(kNameUnit * s.size()), s));
  Emit();
}

void TXpgWriteXML::WriteBuffer(const void* data, std::size_t count) {
  Flush();
  Out().Write(data, count);
}

}  // namespace xml
