#include "xml/xml_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/error.h"
#include "core/unicode.h"
#include "xml/xml_simd.h"
#include "xml/xml_text.h"
#include "xml/xml_values.h"
#include "xml/xml_writer.h"

namespace xml {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The reader's buffer holds its bytes, a sentinel "<" right after them and kPad more bytes: every
// scan stops at the sentinel, and a scan at any position up to it may load 16 bytes at once
// without leaving the buffer.
constexpr std::size_t kPad = 16;

// The first "<" at or after p in the buffer (the sentinel at the latest), 16 bytes at a time where
// SSE2 is there (every x86-64).
inline const char* ScanLt(const char* p) {
#if THC_XML_SSE2
  const __m128i lt = _mm_set1_epi8('<');
  for (;; p += 16)
    if (const unsigned m = Bits(_mm_cmpeq_epi8(Load16(p), lt))) return p + __builtin_ctz(m);
#else
  while (*p != '<') ++p;
  return p;
#endif
}

// The first "<" in [p, end), or null. Between tags it is mostly the first byte: a few bytes are
// looked at directly before memchr.
inline const char* FindLt(const char* p, const char* end) {
  for (int k = 0; k < 16; ++k, ++p)
    if (*p == '<') return p < end ? p : nullptr;
  return p < end ? static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p))) : nullptr;
}

// The closing quote q of a value starting at p, or null when the buffer ends first. A "<" inside
// the value does not end it. Values differ in length from one to the next: 16 bytes are looked at
// at once (the padded buffer lets any position up to the sentinel load them).
inline const char* FindQuote(const char* p, const char* end, char q) {
#if THC_XML_SSE2
  const __m128i quote = _mm_set1_epi8(q), lt = _mm_set1_epi8('<');
  for (;;) {
    const __m128i v = Load16(p);
    const unsigned at_quote = Bits(_mm_cmpeq_epi8(v, quote)), at_lt = Bits(_mm_cmpeq_epi8(v, lt));
    if ((at_quote | at_lt) == 0) {
      p += 16;
      continue;
    }
    const char* const hit = p + __builtin_ctz(at_quote | at_lt);
    if (*hit == q) return hit;
    if (hit >= end) return nullptr;
    p = hit + 1;  // a "<" inside the value
  }
#else
  for (;;) {
    while (*p != q && *p != '<') ++p;
    if (*p == q) return p;
    if (p >= end) return nullptr;
    ++p;  // a "<" inside the value
  }
#endif
}

// Line feeds in [p, end). A part with a line end after every element has one every dozen bytes:
// they are counted a block at a time, not found one by one.
std::size_t CountLineFeeds(const char* p, const char* end) {
  std::size_t n = 0;
#if THC_XML_SSE2
  // Each byte of the sum counts the line feeds at its place in up to 255 blocks.
  const __m128i lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
  while (end - p >= 16) {
    __m128i sum = zero;
    for (int k = 0; k < 255 && end - p >= 16; ++k, p += 16) sum = _mm_sub_epi8(sum, _mm_cmpeq_epi8(Load16(p), lf));
    const __m128i halves = _mm_sad_epu8(sum, zero);
    n += static_cast<std::size_t>(_mm_cvtsi128_si32(halves) + _mm_extract_epi16(halves, 4));
  }
#endif
  while (p < end) {
    const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    if (!lf) break;
    ++n;
    p = static_cast<const char*>(lf) + 1;
  }
  return n;
}

[[noreturn]] void UnexpectedEnd() { throw core::Error("Unexcpected end of file in XML"); }

// The comment at the start of rest: the position past it ("-->", or in a tolerant parse a ">" that
// comes first) and where its body ends; npos when the bytes end inside it.
std::size_t CommentEnd(std::string_view rest, bool tolerant, std::size_t& body_end) {
  const std::size_t close = rest.find("-->", 4);
  if (tolerant) {
    const std::size_t gt = rest.find('>', 4);
    if (gt != npos && (close == npos || gt < close + 2)) {
      body_end = close != npos && close + 2 == gt ? close : gt;
      return gt + 1;
    }
  }
  if (close == npos) return npos;
  body_end = close;
  return close + 3;
}

void SplitName(std::string_view qname, std::string_view& prefix, std::string_view& local) {
  std::size_t colon = qname.rfind(':');
  if (colon == npos) {
    prefix = {};
    local = qname;
  } else {
    prefix = qname.substr(0, colon);
    local = qname.substr(colon + 1);
  }
}

std::string Printable(std::string_view s) { return std::string(s.substr(0, 200)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reader

TXpgReadXML::TXpgReadXML() { Attributes.SetDroppedLog(&dropped_); }
TXpgReadXML::~TXpgReadXML() = default;

std::u16string TXpgReadXML::DroppedEntities() const {
  if (!dropped_.Any) return {};
  return u"refers to entity \"&" + XmlDecodeName(dropped_.First) + u";\"" +
         (dropped_.Others ? u" and to others" : u"") +
         u", which is none of XML's own: entities that a document type declaration declares are not expanded, "
         u"and such references are left out";
}

std::u16string TXpgReadXML::NotWellFormed() const {
  std::u16string out;
  if (!dropped_.BadCharacter.empty())
    out = u"it holds a character reference that names no character (\"&" + XmlDecodeName(dropped_.BadCharacter) +
          u";\"), read as U+FFFD";
  if (dropped_.BareAmpersand)
    out += (out.empty() ? u"" : u", and ") + std::u16string(u"a \"&\" in it begins no reference, read as written");
  return out;
}

void TXpgReadXML::Clear() { stop_ = false; }

void TXpgReadXML::Parse(XmlStream& stream) { Run(stream, false); }
void TXpgReadXML::ParseTolerant(XmlStream& stream) { Run(stream, true); }

void TXpgReadXML::ProcessingInstruction() {
  if (local_ != "xml" || !prefix_.empty()) return;
  for (const auto& [name, value] : pi_attrs_) {
    if (name != "encoding") continue;
    if (utf16_ && (core::ascii_iequals(value, "utf-16") || core::ascii_iequals(value, "utf-16le") ||
                   core::ascii_iequals(value, "utf-16be")))
      return;
    if (!core::ascii_iequals(value, "utf-8"))
      throw core::Error("Unsupported encoding of xml: \"" + std::string(value) + "\". Must be utf-8");
    return;
  }
}

void TXpgReadXML::BeginTag() {}
void TXpgReadXML::EndTag() {}
void TXpgReadXML::Comment() {}

std::u16string TXpgReadXML::GetQualifiedName() const { return XmlDecodeName(qname_); }
std::u16string TXpgReadXML::GetLocalName() const { return XmlDecodeName(local_); }

std::int32_t TXpgReadXML::CountTagByteSum() const {
  std::int32_t sum = 0;
  for (unsigned char c : qname_) sum += c;
  return sum;
}

std::uint32_t TXpgReadXML::TagRSHash() const {
  std::uint32_t hash = 0, a = 63689;
  for (unsigned char c : qname_) {
    hash = hash * a + c;
    a *= 378551u;
  }
  return hash;
}

bool TXpgReadXML::LocalNameIs(std::u16string_view s) const {
  if (s.size() != local_.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (static_cast<unsigned char>(local_[i]) != (s[i] & 0xFF)) return false;
  return true;
}

// Short text in the buffer (not CDATA's copy) may take the 16-byte paths above.
bool TXpgReadXML::ShortText() const {
  const auto at = reinterpret_cast<std::uintptr_t>(text_.data());
  const auto buf = reinterpret_cast<std::uintptr_t>(buf_.data());
  return has_text_ && text_.size() <= 16 && at >= buf && at + text_.size() + 16 <= buf + buf_.size();
}

std::u16string TXpgReadXML::GetText() const {
  char16_t tmp[16];
  if (ShortText() && WidenPlain16(tmp, text_.data(), text_.size())) return std::u16string(tmp, text_.size());
  std::u16string out;
  GetText(out);
  return out;
}

void TXpgReadXML::GetText(std::u16string& out) const {
  if (!has_text_) {
    out.clear();
    return;
  }
  if (ShortText() && PutPlain16<false>(out, text_.data(), text_.size())) return;
  if (WidenPlain<false>(out, text_)) return;
  out.clear();
  XmlDecodeAppend(out, text_, &dropped_);
}

void TXpgReadXML::GetEscapedText(std::u16string& out) const {
  // Only a "_" can start an escape, and only a reference can stand for one.
#if THC_XML_SSE2
  if (ShortText()) {
    const std::size_t n = text_.size();
    const unsigned underscores = Bits(_mm_cmpeq_epi8(Load16(text_.data()), _mm_set1_epi8('_'))) & LowBits(n);
    if (PutPlain16<false>(out, text_.data(), n)) {
      if (underscores) XmlDecodeXEscapesInPlace(out);
      return;
    }
  }
#endif
  GetText(out);
  for (const char c : text_)
    if (c == '_' || c == '&') {
      XmlDecodeXEscapesInPlace(out);
      return;
    }
}

std::u16string TXpgReadXML::FindPIAttribute(std::u16string_view name) const {
  for (const auto& [n, v] : pi_attrs_)
    if (XmlDecodeName(n) == name) return XmlDecodeName(v);
  return {};
}

std::u16string TXpgReadXML::GetComment() const { return XmlDecodeName(comment_); }

std::size_t TXpgReadXML::LineCount() const {
  std::size_t upto = std::min(event_end_, end_);
  return lines_before_ + CountLineFeeds(buf_.data(), buf_.data() + upto);
}

void TXpgReadXML::SyntaxError(const std::string& what) const { throw core::Error("Syntax error in XML: " + what); }

void TXpgReadXML::TagError(const char* what, const char* name, std::size_t length) const {
  SyntaxError(std::string(what) + " \"" + Printable(std::string_view(name, length)) + "\"");
}

std::string TXpgReadXML::LongConstruct() const {
  // The buffer holds one construct from its "<": a tag with what its event carries, the text up to
  // the next tag and the comments and sections inside that text (text outside elements is not kept).
  const std::string_view b(buf_.data(), end_);
  if (b.starts_with("<!--")) return "A comment";
  if (b.starts_with("<![CDATA[")) return "A CDATA section";
  if (b.starts_with("<!")) return "A declaration";
  if (b.starts_with("<?")) return "A processing instruction";
  if (b.starts_with("</")) return "An end tag";
  const std::size_t name_end = b.find_first_of(" \t\r\n/>", 1);
  const std::string name = "\"" + Printable(b.substr(1, name_end - 1)) + "\"";
  const std::size_t gt = b.find('>');
  if (gt == std::string_view::npos) return "The start tag " + name;
  // The text ends inside the last comment, section or instruction its event carries, if one is open.
  const std::string_view rest = b.substr(gt + 1);
  const struct {
    std::string_view open, close;
    const char* what;
  } inner[] = {
      {"<!--", "-->", "A comment"}, {"<![CDATA[", "]]>", "A CDATA section"}, {"<?", "?>", "A processing instruction"}};
  const char* what = nullptr;
  std::size_t last = 0;
  for (const auto& i : inner) {
    const std::size_t at = rest.rfind(i.open);
    if (at != std::string_view::npos && (!what || at > last) &&
        rest.find(i.close, at + i.open.size()) == std::string_view::npos) {
      what = i.what;
      last = at;
    }
  }
  if (what) return what + std::string(" in element ") + name;
  return "The text of element " + name;
}

bool TXpgReadXML::Refill(std::size_t keep_from) {
  // Spans of the last event point into the bytes about to move.
  Attributes.Detach();
  qname_ = prefix_ = local_ = text_ = comment_ = {};
  tag_sum_ready_ = false;
  has_text_ = false;
  pi_attrs_.clear();
  lines_before_ += CountLineFeeds(buf_.data(), buf_.data() + keep_from);
  std::size_t kept = end_ - keep_from;
  if (kept && keep_from) std::memmove(buf_.data(), buf_.data() + keep_from, kept);
  end_ = kept;
  event_end_ = 0;
  // The bytes are followed by the sentinel "<" and kPad more bytes (see kPad).
  std::size_t room = buf_.size() - 1 - kPad;
  if (end_ == room) {
    // One construct fills the whole buffer: grow it, up to the longest construct accepted.
    if (room >= max_construct_)
      throw core::Error(LongConstruct() + " in the XML is longer than " + std::to_string(max_construct_ >> 10) +
                        " KB, the most the reader takes in one piece");
    room = std::min(room * 2, max_construct_);
    buf_.resize(room + 1 + kPad);
  }
  std::size_t before = end_;
  while (end_ < room) {
    std::size_t n = stream_->Read(buf_.data() + end_, room - end_);
    if (n == 0) {
      eof_ = true;
      break;
    }
    end_ += n;
  }
  if (normalize_ && end_ > before) NormalizeLineEnds(before);
  buf_[end_] = '<';
  Attributes.SetPaddedRange(buf_.data(), buf_.data() + buf_.size());
  return end_ > before;
}

void TXpgReadXML::NormalizeLineEnds(std::size_t from) {
  // XML reads every line end as one line feed. Most parts hold no CR: one scan finds that.
  char* const b = buf_.data();
  char* w = b + from;
  const char* r = w;
  const char* const e = b + end_;
  if (cr_pending_) {
    cr_pending_ = false;
    if (*r == '\n') ++r;  // the LF of a CR LF that the last bytes read ended inside
  }
  if (r == w) {
    w = static_cast<char*>(std::memchr(w, '\r', static_cast<std::size_t>(e - w)));
    if (!w) return;
    r = w;
  }
  while (r < e) {
#if THC_XML_SSE2
    if (w == r && e - r > 64) {
      // Lone CRs while nothing has shrunk, as below, 64 bytes a step: with a CR in nearly every
      // block of 16, one test for CR LF pairs over four blocks costs what one block's did.
      const __m128i crs = _mm_set1_epi8('\r'), lfs = _mm_set1_epi8('\n');
      __m128i v[4], cr[4];
      std::uint64_t crBits = 0, lfBits = 0;
      for (int k = 0; k < 4; ++k) {
        v[k] = Load16(r + 16 * k);
        cr[k] = _mm_cmpeq_epi8(v[k], crs);
        crBits |= std::uint64_t{Bits(cr[k])} << (16 * k);
        lfBits |= std::uint64_t{Bits(_mm_cmpeq_epi8(v[k], lfs))} << (16 * k);
      }
      const std::uint64_t lfAfter = (lfBits >> 1) | (std::uint64_t{r[64] == '\n'} << 63);
      if ((crBits & lfAfter) == 0) {
        if (crBits)
          for (int k = 0; k < 4; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 16 * k),
                             _mm_or_si128(_mm_andnot_si128(cr[k], v[k]), _mm_and_si128(cr[k], lfs)));
        w += 64;
        r += 64;
        continue;
      }
    }
    // A part written with a CR after every element has one every few dozen bytes: the runs between
    // them move 16 bytes at a time, and while only lone CRs came (no CR LF has shrunk the text) none
    // moves at all. A whole block stored at w ends at most where the block loaded at r ended
    // (w <= r), and the padding lets both run past the end. A block holding a CR is stored whole
    // only where the store ends before the bytes after the CR, which are still to be read (once 15
    // CR LF pairs have shrunk the text, always).
    const __m128i v = Load16(r);
    const auto left = static_cast<std::size_t>(e - r);
    const __m128i cr = _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'));
    const unsigned m = Bits(cr) & LowBits(left);
    if (w == r && left > 16) {
      // Lone CRs while nothing has shrunk: each block turns its CRs into LFs in place at once (a
      // part with a CR after every element has one every dozen bytes). A CR followed by an LF, in
      // the block or at the first byte after it, leaves the block to the loop below.
      const unsigned lf = Bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))) | (r[16] == '\n' ? 0x10000u : 0u);
      if ((m & (lf >> 1)) == 0) {
        if (m)
          _mm_storeu_si128(reinterpret_cast<__m128i*>(w),
                           _mm_or_si128(_mm_andnot_si128(cr, v), _mm_and_si128(cr, _mm_set1_epi8('\n'))));
        w += 16;
        r += 16;
        continue;
      }
    }
    const std::size_t run = m ? static_cast<std::size_t>(__builtin_ctz(m)) : std::min<std::size_t>(left, 16);
    if (w != r) {
      if (!m || w + 16 <= r + run + 1) _mm_storeu_si128(reinterpret_cast<__m128i*>(w), v);
      else std::memmove(w, r, run);
    }
    w += run;
    r += run;
    if (!m) continue;
    ++r;
#else
    const char c = *r++;
    if (c != '\r') {
      *w++ = c;
      continue;
    }
#endif
    *w++ = '\n';
    if (r == e) cr_pending_ = true;
    else if (*r == '\n') ++r;
  }
  end_ = static_cast<std::size_t>(w - b);
}

namespace {

// A UTF-16 part as UTF-8 (its byte-order mark too): the bytes already taken from the part, then the
// rest of it. Unpaired surrogates become U+FFFD.
class Utf16Source : public XmlStream {
public:
  Utf16Source(std::string Head, XmlStream& Rest, bool BigEndian)
      : head_(std::move(Head)), rest_(Rest), big_(BigEndian) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    while (out_pos_ == out_.size() && !done_) Convert();
    const std::size_t n = std::min(count, out_.size() - out_pos_);
    std::memcpy(buffer, out_.data() + out_pos_, n);
    out_pos_ += n;
    return n;
  }
  void Write(const void*, std::size_t) override { throw core::Error("a part being read is not written"); }

private:
  void Convert() {
    out_.clear();
    out_pos_ = 0;
    std::string in = std::move(carry_);
    carry_.clear();
    if (head_pos_ < head_.size()) {
      in.append(head_, head_pos_, std::string::npos);
      head_pos_ = head_.size();
    } else {
      char chunk[32768];
      const std::size_t n = rest_.Read(chunk, sizeof chunk);
      if (n == 0) {
        done_ = true;
        if (high_ || !in.empty()) Put(core::kReplacementChar);  // a cut-off unit or pair
        high_ = 0;
        return;
      }
      in.append(chunk, n);
    }
    std::size_t i = 0;
    for (; i + 1 < in.size(); i += 2) {
      const auto b0 = static_cast<unsigned char>(in[i]), b1 = static_cast<unsigned char>(in[i + 1]);
      const char16_t u = static_cast<char16_t>(big_ ? (b0 << 8) | b1 : (b1 << 8) | b0);
      if (high_) {
        const char16_t h = high_;
        high_ = 0;
        if (u >= 0xDC00 && u <= 0xDFFF) {
          Put(0x10000 + ((static_cast<char32_t>(h) - 0xD800) << 10) + (u - 0xDC00));
          continue;
        }
        Put(core::kReplacementChar);
      }
      if (u >= 0xD800 && u <= 0xDBFF) high_ = u;
      else if (u >= 0xDC00 && u <= 0xDFFF) Put(core::kReplacementChar);
      else Put(u);
    }
    carry_.assign(in, i, std::string::npos);
  }
  void Put(char32_t cp) { core::append_utf8(out_, cp); }

  std::string head_;
  std::size_t head_pos_ = 0;
  XmlStream& rest_;
  bool big_;
  std::string carry_;  // an odd byte left over
  char16_t high_ = 0;  // a high surrogate waiting for its pair
  std::string out_;
  std::size_t out_pos_ = 0;
  bool done_ = false;
};

}  // namespace

void TXpgReadXML::Run(XmlStream& stream, bool tolerant) {
  stream_ = &stream;
  end_ = 0;
  eof_ = false;
  lines_before_ = 0;
  event_end_ = 0;
  skip_ = 0;
  open_len_ = 0;
  open_starts_.clear();
  bindings_.clear();
  remap_ = rewrite_declarations_ = false;
  end_watch_ = -1;
  Attributes.Clear();
  qname_ = prefix_ = local_ = text_ = comment_ = {};
  tag_sum_ready_ = false;
  has_text_ = empty_element_ = false;
  pi_attrs_.clear();
  dropped_ = {};
  if (buf_.size() != initial_size_ + 1 + kPad) buf_.assign(initial_size_ + 1 + kPad, '\0');
  struct Release {
    TXpgReadXML& r;
    ~Release() {
      r.stream_ = nullptr;
      r.utf16_source_.reset();
      // A buffer grown for one huge construct is not kept for the reader's next parse.
      if (r.buf_.size() > (std::size_t{4} << 20)) {
        r.Attributes.Detach();
        r.qname_ = r.prefix_ = r.local_ = r.text_ = r.comment_ = {};
        r.tag_sum_ready_ = false;
        r.has_text_ = false;
        r.pi_attrs_.clear();
        std::vector<char>().swap(r.buf_);
        r.Attributes.SetPaddedRange(nullptr, nullptr);
        r.end_ = 0;
      }
    }
  } release{*this};

  if (stop_) return;
  // The first bytes are looked at as they are: a UTF-16 part is read through a converter, whose
  // UTF-8 has its line ends normalized as every other part's.
  normalize_ = false;
  cr_pending_ = utf16_ = false;
  utf16_source_.reset();
  Refill(0);
  normalize_ = true;
  const char* b = buf_.data();
  std::size_t pos = 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  const bool little = end_ >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == '<' && byte(1) == 0));
  const bool big = end_ >= 2 && ((byte(0) == 0xFE && byte(1) == 0xFF) || (byte(0) == 0 && byte(1) == '<'));
  if (little || big) {
    utf16_source_ = std::make_unique<Utf16Source>(std::string(b, end_), *stream_, big);
    stream_ = utf16_source_.get();
    utf16_ = true;
    end_ = 0;
    eof_ = false;
    Refill(0);
    b = buf_.data();
  } else if (end_ > 0) {
    NormalizeLineEnds(0);
    buf_[end_] = '<';
  }
  if (end_ >= 3 && static_cast<unsigned char>(b[0]) == 0xEF && static_cast<unsigned char>(b[1]) == 0xBB &&
      static_cast<unsigned char>(b[2]) == 0xBF)
    pos = 3;

  bool saw_tag = false, junk = false;
  auto note_junk = [&](std::size_t from, std::size_t to) {
    if (saw_tag || junk) return;
    for (std::size_t k = from; k < to; ++k)
      if (!IsWs(buf_[k])) {
        junk = true;
        return;
      }
  };

  while (!stop_) {
    b = buf_.data();
    const char* lt = FindLt(b + pos, b + end_);
    if (!lt) {
      note_junk(pos, end_);
      if (eof_) break;
      Refill(end_);
      pos = 0;
      continue;
    }
    std::size_t at = static_cast<std::size_t>(lt - b);
    note_junk(pos, at);
    std::size_t next = npos;
    if (end_ - at >= 2) {
      switch (b[at + 1]) {
        case '/': next = CutEndTag(at, tolerant); break;
        case '?': next = CutPI(at); break;
        case '!': next = CutBang(at, tolerant); break;
        default: next = CutTag(at, tolerant); break;
      }
    }
    if (next == npos) {
      if (eof_) {
        if (tolerant) break;
        UnexpectedEnd();
      }
      Refill(at);
      pos = 0;
      continue;
    }
    saw_tag = true;
    pos = next;
    if (skip_ != 0) [[unlikely]] {
      pos = event_end_ + std::min(skip_, end_ - event_end_);
      skip_ = 0;
    }
  }
  if (stop_) return;
  if (!saw_tag && junk) SyntaxError("can not find \"<\"");
  if (!tolerant && !open_starts_.empty()) UnexpectedEnd();
}

// The attributes of a start tag, from p after its name (ns..ne) to past its ">" or "/>": the position after it, or
// null when the buffer ends first. Strict: only name="value" or name='value', anything else fails the tag.
// Tolerant: a name without a value is ignored, a value may go unquoted, a stray "/" is skipped.
// One loop for both; the mode is a template parameter, so the strict loop tests nothing it skips.
template <bool kTolerant>
[[gnu::always_inline]] inline const char* TXpgReadXML::CutAttributes(const char* p, const char* end, const char* ns,
                                                                     const char* ne, bool& empty) {
  const auto bad = [&](const char* what) { TagError(what, ns, static_cast<std::size_t>(ne - ns)); };
  for (;;) {
    while (IsWs(*p)) ++p;
    if (p >= end) return nullptr;
    const char c = *p;
    if (c == '>') {
      return p + 1;
    }
    if (c == '/') {
      if (p + 1 >= end) return nullptr;
      if (p[1] == '>') {
        empty = true;
        return p + 2;
      }
      if (!kTolerant) bad("bad tag");
      ++p;
      continue;
    }
    const char* const as = p;
    std::int32_t name_sum = 0;  // what the owner's dispatch switches on
    if constexpr (kTolerant) {
      while (p < end && !IsWs(*p) && *p != '=' && *p != '>') ++p;
    } else {
      for (unsigned char c; !kClass.attr_name_end[c = static_cast<unsigned char>(*p)]; ++p) name_sum += c;
    }
    if (p >= end) return nullptr;
    const char* const ae = p;
    while (IsWs(*p)) ++p;
    if (p >= end) return nullptr;
    if (*p != '=') {
      if (kTolerant) continue;  // a name without a value is ignored
      bad("bad attribute in tag");
    }
    if (!kTolerant && as == ae) bad("bad attribute in tag");
    ++p;
    while (IsWs(*p)) ++p;
    if (p >= end) return nullptr;
    const char q = *p;
    const char *vs, *ve;
    if (q == '"' || q == '\'') {
      const char* const qe = FindQuote(p + 1, end, q);
      if (!qe) return nullptr;
      vs = p + 1;
      ve = qe;
      p = qe + 1;
    } else {
      if (!kTolerant) bad("bad attribute in tag");
      vs = p;
      while (p < end && !IsWs(*p) && *p != '>') ++p;
      if (p >= end) return nullptr;
      ve = p;
      if (ve > vs && ve[-1] == '/' && *p == '>') {
        // <a b=1/> ends an empty element
        if (ae > as)
          Attributes.PushRaw(std::string_view(as, static_cast<std::size_t>(ae - as)),
                             std::string_view(vs, static_cast<std::size_t>(ve - 1 - vs)));
        empty = true;
        return p + 1;
      }
    }
    const std::string_view name(as, static_cast<std::size_t>(ae - as)), value(vs, static_cast<std::size_t>(ve - vs));
    if constexpr (kTolerant) {
      if (ae > as) Attributes.PushRaw(name, value);
    } else {
      Attributes.PushRaw(name, value, name_sum);
      x_attribute_ |= *as == 'x';  // a namespace declaration, maybe
    }
  }
}

std::size_t TXpgReadXML::CutTag(std::size_t at, bool tolerant) {
  const char* const b = buf_.data();
  const char* const end = b + end_;  // *end is the sentinel "<"
  const char* p = b + at + 1;
  while (IsWs(*p)) ++p;
  const char* const ns = p;
  const char* colon = nullptr;
  std::int32_t sum = 0;  // the byte sum the dispatch of most handlers asks for
  for (;; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (kClass.name_end[c]) break;
    sum += c;
    if (c == ':') colon = p;
  }
  if (p >= end) return npos;
  const char* const ne = p;
  // "< !x>" would be written back as "<!x>", which is no element: a name never starts with "!".
  if ((ns == ne || *ns == '!') && !tolerant) SyntaxError("tag without a name");

  Attributes.BeginFill();
  bool empty = false;
  x_attribute_ = false;
  p = tolerant ? CutAttributes<true>(p, end, ns, ne, empty) : CutAttributes<false>(p, end, ns, ne, empty);
  if (p == nullptr) return npos;

  // Character data up to the next tag belongs to a start tag; an empty element has none.
  const char* next = p;
  text_ = {};
  has_text_ = false;
  if (!empty) {
    if (p >= end) {
      if (!eof_) return npos;
    } else if (*p != '<') {
      // Texts differ in length from element to element: a byte loop's exit would be mispredicted.
      const char* te = ScanLt(p);
      if (te >= end) {
        if (!eof_) return npos;
        te = end;
      }
      const char* ts = p;
      if (tolerant)
        while (ts < te && (*ts == '\r' || *ts == '\n')) ++ts;
      if (ts < te) {
        text_ = std::string_view(ts, static_cast<std::size_t>(te - ts));
        has_text_ = true;
      }
      next = te;
    }
    // CDATA sections, comments and instructions are rare: only a following "<!" or "<?", or a "<" the
    // buffer ends behind, needs a look.
    if (next < end && (next + 1 == end || next[1] == '!' || next[1] == '?') && !JoinText(next, end, tolerant))
      return npos;
  }

  SetTagName(ns, ne, colon);
  tag_sum_ = sum;
  tag_sum_ready_ = true;
  // Declarations are rare past the document element: the first byte of each attribute name, looked
  // at while it was cut, rules out nearly every tag.
  if ((x_attribute_ || remap_) && !known_.empty() && !tolerant) {
    if (x_attribute_)
      for (int i = 0, n = Attributes.Count(); i < n; ++i) {
        const std::string_view a = Attributes.Entry(i).RawName;
        if (a.starts_with("xmlns") && (a.size() == 5 || a[5] == ':')) {
          OpenScope(open_starts_.size());
          break;
        }
      }
    if (remap_ || rewrite_declarations_) RenameTag(ns, ne, colon, true);
  }
  empty_element_ = empty;
  event_end_ = static_cast<std::size_t>(next - b);
  if (!tolerant && !empty) {
    // Storage that only grows, with 16 bytes to spare after the names: a short name (most) is
    // copied, and compared at its end tag, 16 bytes at once.
    const std::size_t len = static_cast<std::size_t>(ne - ns);
    if (open_len_ + len + 16 > open_names_.size())
      open_names_.resize(std::max(open_names_.size() * 2, open_len_ + len + 256));
    open_starts_.push_back(open_len_);
    char* const dst = open_names_.data() + open_len_;
    if (len <= 16) std::memcpy(dst, ns, 16);  // the name and what follows it in the padded buffer
    else std::memcpy(dst, ns, len);
    open_len_ += len;
  }
  BeginTag();
  if (empty) {
    has_text_ = false;
    text_ = {};
    EndTag();
    CloseScope(open_starts_.size());
  }
  return static_cast<std::size_t>(next - b);
}

void TXpgReadXML::OpenScope(std::size_t depth) {
  for (int i = 0, n = Attributes.Count(); i < n; ++i) {
    const TXpgXmlAttribute& e = Attributes.Entry(i);
    const std::string_view a = e.RawName;
    if (a != "xmlns" && !a.starts_with("xmlns:")) continue;
    const std::string_view prefix = a.size() > 5 ? a.substr(6) : std::string_view();
    const TXmlKnownNamespace* known = Known(e.RawValue);
    bindings_.push_back({std::string(prefix), known, depth});
    if (known && (known->Prefix != prefix || known->Declared != e.RawValue)) rewrite_declarations_ = true;
    if (known && known->Prefix != prefix) remap_ = true;
  }
  Watch();
}

void TXpgReadXML::PopScope(std::size_t depth) {
  while (!bindings_.empty() && bindings_.back().Depth >= depth) bindings_.pop_back();
  remap_ = std::any_of(bindings_.begin(), bindings_.end(),
                       [](const TBinding& b) { return b.Known && b.Known->Prefix != b.Prefix; });
  Watch();
}

void TXpgReadXML::Watch() {
  end_watch_ = remap_ ? PTRDIFF_MAX : bindings_.empty() ? -1 : static_cast<std::ptrdiff_t>(bindings_.back().Depth);
}

const TXmlKnownNamespace* TXpgReadXML::Resolve(std::string_view prefix) const {
  for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b)
    if (b->Prefix == prefix) return b->Known;
  return nullptr;
}

const TXmlKnownNamespace* TXpgReadXML::Known(std::string_view ns) const {
  for (const TXmlKnownNamespace& k : known_)
    if (k.Namespace == ns) return &k;
  return nullptr;
}

void TXpgReadXML::RenameTag(const char* ns, const char* ne, const char* colon, bool attributes) {
  rewrite_declarations_ = false;
  // Every name of the tag goes into names_ at once: sized first, so that no view into it moves.
  std::size_t slack = 8;
  for (const TXmlKnownNamespace& k : known_) slack = std::max(slack, k.Prefix.size() + 8);
  int count = attributes ? Attributes.Count() : 0;
  std::size_t need = static_cast<std::size_t>(ne - ns) + slack;
  for (int i = 0; i < count; ++i) need += Attributes.Entry(i).RawName.size() + slack;
  if (names_.size() < need) names_.resize(need * 2);
  char* out = names_.data();
  const auto put = [&out](std::string_view prefix, std::string_view local) {
    char* const start = out;
    if (!prefix.empty()) {
      std::memcpy(out, prefix.data(), prefix.size());
      out += prefix.size();
      *out++ = ':';
    }
    std::memcpy(out, local.data(), local.size());
    out += local.size();
    return std::string_view(start, static_cast<std::size_t>(out - start));
  };

  const std::string_view prefix =
      colon ? std::string_view(ns, static_cast<std::size_t>(colon - ns)) : std::string_view();
  const std::string_view local = colon ? std::string_view(colon + 1, static_cast<std::size_t>(ne - colon - 1))
                                       : std::string_view(ns, static_cast<std::size_t>(ne - ns));
  if (const TXmlKnownNamespace* k = Resolve(prefix); k && k->Prefix != prefix) {
    const std::string_view name = put(k->Prefix, local);
    SetTagName(name.data(), name.data() + name.size(), k->Prefix.empty() ? nullptr : name.data() + k->Prefix.size());
    std::int32_t sum = 0;
    for (unsigned char c : name) sum += c;
    tag_sum_ = sum;
  }

  for (int i = 0; i < count; ++i) {
    const TXpgXmlAttribute& e = Attributes.Entry(i);
    const std::string_view a = e.RawName;
    const std::size_t at = a.find(':');
    if (a == "xmlns" || a.starts_with("xmlns:")) {
      const TXmlKnownNamespace* k = Known(e.RawValue);
      if (!k) continue;
      const std::string_view name = k->Prefix.empty() ? std::string_view("xmlns") : put("xmlns", k->Prefix);
      Attributes.Rename(i, name, k->Declared);
      // One namespace declared under two prefixes is declared once.
      for (int j = 0; j < i; ++j) {
        const TXpgXmlAttribute& before = Attributes.Entry(j);
        if (before.RawName == name && before.RawValue == k->Declared) {
          Attributes.Remove(i--);
          --count;
          break;
        }
      }
    } else if (at != std::string_view::npos) {
      const std::string_view p = a.substr(0, at);
      const TXmlKnownNamespace* k = p == "xml" ? nullptr : Resolve(p);
      if (k && k->Prefix != p) Attributes.Rename(i, put(k->Prefix, a.substr(at + 1)), e.RawValue);
    }
  }
}

// An element's text is all its character data up to the next tag: CDATA sections are part of it (their
// content taken literally, escaped into cdata_ so that the one decoder of raw text gives it back),
// comments and processing instructions are not. Next moves past CDATA sections and the text after them
// up to the first comment or instruction, whose events the parse still reports after the start tag's,
// or to the next tag. False when the buffer ends inside what is to be joined.
bool TXpgReadXML::JoinText(const char*& next, const char* end, bool tolerant) {
  static constexpr std::string_view kCData = "<![CDATA[", kComment = "<!--";
  const char* p = next;
  const char* first_event = nullptr;  // the first comment or instruction passed
  bool joined = false;                // text_ is being built in cdata_
  std::size_t piece = 0;              // where in cdata_ the last piece of raw text starts
  // A reference never runs from one piece into the next: a "&" left open at the end of raw text
  // stays an "&" (as the decoder leaves one that starts no reference).
  const auto seal = [&] {
    const std::size_t amp = cdata_.rfind('&');
    if (amp != std::string::npos && amp >= piece && cdata_.find(';', amp) == std::string::npos)
      cdata_.replace(amp, 1, "&amp;");
  };
  const auto join = [&] {
    if (joined) return;
    cdata_.assign(text_.data(), text_.size());
    piece = 0;
    joined = true;
  };
  for (;;) {
    // p is at a "<" (end is the sentinel one).
    const std::string_view rest(p, static_cast<std::size_t>(end - p));
    const auto prefix_of = [&](std::string_view opener) {
      return rest.size() < opener.size() && opener.substr(0, rest.size()) == rest;
    };
    std::size_t after;  // past the construct at p
    if (rest.size() < 2 || prefix_of(kComment) || prefix_of(kCData)) {
      if (!eof_) return false;
      break;  // the parse meets what is cut off
    } else if (rest[1] == '?') {
      const std::size_t close = rest.find("?>", 2);
      if (close == npos) {
        if (!eof_) return false;
        break;
      }
      after = close + 2;
      if (!first_event) first_event = p;
    } else if (rest.starts_with(kComment)) {
      std::size_t body_end;
      after = CommentEnd(rest, tolerant, body_end);
      if (after == npos) {
        if (!eof_) return false;
        break;
      }
      if (!first_event) first_event = p;
    } else if (rest.starts_with(kCData)) {
      const std::size_t close = rest.find("]]>", kCData.size());
      if (close == npos) {
        if (!eof_) return false;
        UnexpectedEnd();
      }
      join();
      seal();
      for (const char c : rest.substr(kCData.size(), close - kCData.size())) {
        if (c == '&') cdata_ += "&amp;";
        else if (c == '<') cdata_ += "&lt;";
        else cdata_ += c;
      }
      after = close + 3;
    } else {
      break;  // a tag, or a construct that ends the text
    }
    p += after;
    const char* te = FindLt(p, end);
    if (!te) {
      if (!eof_) return false;
      te = end;
    }
    if (te > p) {
      join();
      seal();
      piece = cdata_.size();
      cdata_.append(p, static_cast<std::size_t>(te - p));
    }
    p = te;
    if (p >= end) {
      if (!eof_) return false;
      break;
    }
  }
  if (joined) {
    text_ = cdata_;
    has_text_ = !cdata_.empty();
  }
  next = first_event ? first_event : p;
  return true;
}

// Inlined into both end tag paths: a call would cost the common one more than the work.
[[gnu::always_inline]] inline std::size_t TXpgReadXML::ReportEndTag(const char* ns, const char* ne, const char* colon,
                                                                    std::size_t next) {
  SetTagName(ns, ne, colon);
  has_text_ = false;
  text_ = {};
  empty_element_ = false;
  Attributes.BeginFill();
  event_end_ = next;
  // One compare on the common path: no binding in scope makes names differ, none ends here.
  if (static_cast<std::ptrdiff_t>(open_starts_.size()) <= end_watch_) [[unlikely]] {
    if (remap_) RenameTag(ns, ne, colon, false);
    EndTag();
    CloseScope(open_starts_.size());
  } else {
    EndTag();
  }
  return next;
}

std::size_t TXpgReadXML::CutEndTag(std::size_t at, bool tolerant) {
  const char* const b = buf_.data();
  const char* const end = b + end_;  // *end is the sentinel "<"
  const char* ns = b + at + 2;
  while (IsWs(*ns)) ++ns;
  tag_sum_ready_ = false;
  if (!tolerant && !open_starts_.empty()) {
    // Most end tags are the open element's name and ">": compared as a whole, not scanned.
    const std::size_t len = open_len_ - open_starts_.back();
    const char* const open = open_names_.data() + open_starts_.back();
    bool same = static_cast<std::size_t>(end - ns) > len && ns[len] == '>';
    const char* colon = nullptr;
#if THC_XML_SSE2
    if (same && len <= 16) {
      // Both sides may be loaded 16 bytes at once: the padded buffer and the names' spare bytes.
      const __m128i name = Load16(ns);
      same = (~Bits(_mm_cmpeq_epi8(name, Load16(open))) & LowBits(len)) == 0;
      if (const unsigned colons = Bits(_mm_cmpeq_epi8(name, _mm_set1_epi8(':'))) & LowBits(len))
        colon = ns + (31 - __builtin_clz(colons));
    } else
#endif
    {
      for (std::size_t k = 0; same && k < len; ++k) same = ns[k] == open[k];
      for (const char* q = ns + len; same && q > ns;)
        if (*--q == ':') {
          colon = q;
          break;
        }
    }
    if (same) {
      open_len_ = open_starts_.back();
      open_starts_.pop_back();
      return ReportEndTag(ns, ns + len, colon, static_cast<std::size_t>(ns + len + 1 - b));
    }
  }
  return CutEndTagSlow(ns, tolerant);
}

// Any other end tag: scanned, checked against the open element (strict parse) and reported.
std::size_t TXpgReadXML::CutEndTagSlow(const char* const ns, bool tolerant) {
  const char* const b = buf_.data();
  const char* const end = b + end_;
  const char* p = ns;
  const char* colon = nullptr;
  for (;; ++p) {
    const char c = *p;
    if (IsWs(c) || c == '>' || c == '<') break;
    if (c == ':') colon = p;
  }
  const char* const ne = p;
  const std::string_view name(ns, static_cast<std::size_t>(ne - ns));
  while (p < end && *p != '>') {
    if (!tolerant && !IsWs(*p)) SyntaxError("bad end tag \"" + Printable(name) + "\"");
    ++p;
  }
  if (p >= end) return npos;
  if (!tolerant) {
    if (open_starts_.empty()) SyntaxError("end tag \"" + Printable(name) + "\" without a start tag");
    std::string_view open(open_names_.data() + open_starts_.back(), open_len_ - open_starts_.back());
    bool same = open.size() == name.size();
    for (std::size_t k = 0; same && k < name.size(); ++k) same = open[k] == name[k];
    if (!same) SyntaxError("end tag \"" + Printable(name) + "\" does not match \"" + Printable(open) + "\"");
    open_len_ = open_starts_.back();
    open_starts_.pop_back();
  }
  return ReportEndTag(ns, ne, colon, static_cast<std::size_t>(p + 1 - b));
}

std::size_t TXpgReadXML::CutBang(std::size_t at, bool tolerant) {
  const char* b = buf_.data();
  const std::size_t e = end_;
  std::string_view rest(b + at, e - at);
  if (rest.size() < 4) return npos;
  if (rest[2] == '-' && rest[3] == '-') {
    std::size_t body_end;
    const std::size_t next = CommentEnd(rest, tolerant, body_end);
    if (next == npos) return npos;
    comment_ = rest.substr(4, body_end - 4);
    event_end_ = at + next;
    Comment();
    return at + next;
  }
  if (rest.size() < 9 && std::string_view("<![CDATA[").substr(0, rest.size()) == rest) return npos;
  if (rest.substr(0, 9) == "<![CDATA[") {
    // Character data that belongs to no start tag (after an end tag) is passed over, as plain
    // text there is.
    std::size_t close = rest.find("]]>", 9);
    if (close == npos) return npos;
    return at + close + 3;
  }
  // A document type declaration or another "<!" construct: skipped, including an internal subset
  // in brackets. Entity declarations are not honoured, so nothing can expand (references to them
  // are left out, and told of: DroppedEntities).
  if (tolerant) {
    std::size_t gt = rest.find('>', 2);
    return gt == npos ? npos : at + gt + 1;
  }
  int depth = 0;
  char quote = 0;
  for (std::size_t k = 2; k < rest.size(); ++k) {
    char c = rest[k];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      if (depth > 0) --depth;
    } else if (c == '>' && depth == 0) {
      return at + k + 1;
    }
  }
  return npos;
}

std::size_t TXpgReadXML::CutPI(std::size_t at) {
  const char* b = buf_.data();
  std::string_view rest(b + at, end_ - at);
  std::size_t close = rest.find("?>", 2);
  if (close == npos) return npos;
  std::size_t i = 2;
  while (i < close && IsWs(rest[i])) ++i;
  std::size_t ns = i;
  while (i < close && !IsWs(rest[i])) ++i;
  qname_ = rest.substr(ns, i - ns);
  tag_sum_ready_ = false;
  SplitName(qname_, prefix_, local_);
  // Pseudo-attributes name="value"; anything else in the instruction is passed over.
  pi_attrs_.clear();
  while (i < close) {
    while (i < close && IsWs(rest[i])) ++i;
    std::size_t as = i;
    while (i < close && !IsWs(rest[i]) && rest[i] != '=') ++i;
    std::size_t ae = i;
    while (i < close && IsWs(rest[i])) ++i;
    if (i >= close || rest[i] != '=' || ae == as) {
      ++i;
      continue;
    }
    ++i;
    while (i < close && IsWs(rest[i])) ++i;
    if (i >= close || (rest[i] != '"' && rest[i] != '\'')) continue;
    char q = rest[i];
    std::size_t ve = rest.find(q, i + 1);
    if (ve == npos || ve > close) break;
    pi_attrs_.emplace_back(rest.substr(as, ae - as), rest.substr(i + 1, ve - i - 1));
    i = ve + 1;
  }
  has_text_ = false;
  text_ = {};
  empty_element_ = false;
  event_end_ = at + close + 2;
  ProcessingInstruction();
  return at + close + 2;
}

}  // namespace xml
