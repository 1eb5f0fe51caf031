// Event-driven reader of UTF-8 XML parts. It cuts the input into tags, attributes, element text,
// comments and processing instructions and calls a virtual operation for each. Names stay byte spans
// in the reader's buffer, offered with their byte sum and RS hash for dispatch; attribute values and
// element text are decoded (entity and character references, UTF-8 to UTF-16) only when asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/xml_stream.h"

namespace xml {

// Entity references a decode left out: every one but the five XML predefines (character references
// are decoded). The first one's name, and whether others named other entities. And whether a decode
// met bytes that are not UTF-8 (each such sequence became U+FFFD).
struct TXmlDroppedEntities {
  bool Any = false;
  bool Others = false;
  bool NotUtf8 = false;
  std::string First;
  // The first character reference that names no character XML allows ("#0", "#xD800"; each read
  // as U+FFFD), and whether a "&" began no reference at all (taken as written: no well-formed XML).
  std::string BadCharacter;
  bool BareAmpersand = false;
  void Note(std::string_view name);
};

// A namespace whose names an owner knows under one prefix ("" for none). The reader reports them
// under that prefix whatever prefix, or default namespace, a part binds the namespace to, and a
// declaration of it as a declaration of that prefix naming Declared (one namespace may stand for
// another: Declared is what both are written as).
struct TXmlKnownNamespace {
  std::string_view Namespace;
  std::string_view Prefix;
  std::string_view Declared;
};

// One attribute. The raw spans point into the reader's buffer and are valid during the event that
// reported them; the decoded name and value are filled on first use.
struct TXpgXmlAttribute {
  std::string_view RawName;
  std::string_view RawValue;
  std::u16string Name;
  std::u16string Value;
  int Spare = 0;
  std::int32_t NameSum = 0;  // the byte sum of the name as UTF-8, taken while it was cut
  bool NameReady = true;     // Name holds the decoded RawName
  bool ValueReady = true;    // Value holds the decoded RawValue
};
using TXpgXmlAttributeArray = std::vector<TXpgXmlAttribute>;

// The attributes of the tag being reported (or a list a caller fills with Add).
class TXpgXMLAttributeList {
public:
  // Takes the first count entries of items (raw spans included), to be decoded on demand.
  void AssignItems(const TXpgXmlAttributeArray& items, int count);
  void Clear() { count_ = 0; }
  int GetCount() const { return count_; }
  int Count() const { return count_; }
  // Qualified name as written ("r:id") and the decoded value. Index out of range raises.
  const std::u16string& GetName(int index) const {
    TXpgXmlAttribute& e = At(index);
    if (!e.NameReady) DecodeName(e);
    return e.Name;
  }
  const std::u16string& GetValue(int index) const {
    TXpgXmlAttribute& e = At(index);
    if (!e.ValueReady) DecodeValue(e);
    return e.Value;
  }
  // Byte sum and RS hash of the name as written (of an added entry, of its name in UTF-8); the hash
  // is meaningful during the reader's current event.
  std::int32_t NameByteSum(int index) const { return At(index).NameSum; }
  std::uint32_t NameRSHash(int index) const;
  std::string_view RawName(int index) const;
  // The value as written, references not decoded; empty for entries added with Add.
  std::string_view RawValue(int index) const;
  // The decoded value into out, whose storage is reused (no copy through the entry).
  void GetValue(int index, std::u16string& out) const;
  // The value's bytes as written when they are also its decoded text (ASCII without references, as
  // numbers, flags, references and style indexes are written); false when it needs decoding.
  bool PlainValue(int index, std::string_view& bytes) const;
  // The value converted as the functions of xml_values.h convert the decoded text, from the bytes
  // as written where they need no decoding.
  std::int32_t GetIntDef(int index, std::int32_t def) const;
  bool GetBoolDef(int index, bool def) const;
  double GetFloatDef(int index, double def) const;
  // Name="Value", the value escaped so that the text is valid inside a tag.
  std::u16string GetNameValueText(int index) const;
  void Add(std::u16string_view name, std::u16string_view value);
  void AddItems(const TXpgXmlAttribute* items, int count);
  void AddItems(const TXpgXMLAttributeList& other);
  // Decodes every entry and forgets the raw spans (before the reader's buffer moves).
  void Detach();
  // Where the references that values leave out are counted (the reader's log).
  void SetDroppedLog(TXmlDroppedEntities* log) { dropped_ = log; }

  // Used by the reader while it cuts a tag.
  void BeginFill() { count_ = 0; }
  // Raw values inside [begin, end - 16) may be loaded 16 bytes at once from their start and from
  // 8 bytes before their end (the reader's padded buffer).
  void SetPaddedRange(const char* begin, const char* end) {
    padded_begin_ = reinterpret_cast<std::uintptr_t>(begin);
    padded_end_ = reinterpret_cast<std::uintptr_t>(end);
  }
  void PushRaw(std::string_view name, std::string_view value) { PushRaw(name, value, ByteSum(name)); }
  // With the byte sum of name, when the caller took it while cutting the name.
  void PushRaw(std::string_view name, std::string_view value, std::int32_t name_sum) {
    if (count_ == static_cast<int>(items_.size())) Grow();
    TXpgXmlAttribute& e = items_[static_cast<std::size_t>(count_++)];
    e.RawName = name;
    e.RawValue = value;
    e.Spare = 0;
    e.NameSum = name_sum;
    e.NameReady = e.ValueReady = false;
  }
  // An entry as it stands, for its owner's dispatch (index checked).
  const TXpgXmlAttribute& Entry(int index) const { return At(index); }
  // Used by the reader to report a name under another prefix: the entry's name (and value) as
  // given, to be decoded on demand; Remove drops an entry.
  void Rename(int index, std::string_view name, std::string_view value);
  void Remove(int index);

private:
  static std::int32_t ByteSum(std::string_view bytes) {
    std::int32_t sum = 0;
    for (unsigned char c : bytes) sum += c;
    return sum;
  }
  // Whether the padded buffer lets a short raw span be loaded 16 bytes at once.
  bool Padded(std::string_view raw) const {
    const auto at = reinterpret_cast<std::uintptr_t>(raw.data());
    return raw.size() <= 16 && at >= padded_begin_ && at + raw.size() + 16 <= padded_end_;
  }

  TXpgXmlAttribute& At(int index) const {
    if (index < 0 || index >= count_) IndexError(index);
    return items_[static_cast<std::size_t>(index)];
  }
  [[noreturn]] static void IndexError(int index);
  static void DecodeName(TXpgXmlAttribute& e);
  void DecodeValue(TXpgXmlAttribute& e) const;
  void DecodeRaw(std::string_view raw, std::u16string& out) const;
  void Grow() { items_.resize(items_.size() + 255); }
  mutable TXpgXmlAttributeArray items_;
  int count_ = 0;
  TXmlDroppedEntities* dropped_ = nullptr;
  std::uintptr_t padded_begin_ = 0, padded_end_ = 0;
};

class TXpgReadXML {
public:
  // A reader without input; Parse and ParseTolerant each read one whole document from a stream.
  TXpgReadXML();
  virtual ~TXpgReadXML();
  TXpgReadXML(const TXpgReadXML&) = delete;
  TXpgReadXML& operator=(const TXpgReadXML&) = delete;

  // Resets the stop flag.
  virtual void Clear();
  // Well-formedness is checked for what the events rely on: tags closed, end tags matching, quoted
  // attribute values, input not ending inside a construct. Errors raise core::Error.
  virtual void Parse(XmlStream& stream);
  // Lenient: unquoted values, blanks around "=", "<!" constructs end at the first ">", no nesting
  // check, a tag cut off by the end of the input is dropped.
  virtual void ParseTolerant(XmlStream& stream);

  // Events. The base ProcessingInstruction checks the declaration's encoding; the others do nothing.
  virtual void ProcessingInstruction();
  virtual void BeginTag();
  virtual void EndTag();
  virtual void Comment();

  // The current tag.
  std::u16string GetQualifiedName() const;
  std::u16string GetLocalName() const;
  std::string_view RawQualifiedName() const { return qname_; }
  std::string_view RawLocalName() const { return local_; }
  std::string_view RawPrefix() const { return prefix_; }
  bool HasPrefix() const { return !prefix_.empty(); }
  // Every generated dispatch asks it: the sum taken while the start tag was cut, else counted.
  std::int32_t TagByteSum() const { return tag_sum_ready_ ? tag_sum_ : CountTagByteSum(); }
  std::uint32_t TagRSHash() const;
  bool TagStartsWithC() const { return !local_.empty() && local_[0] == 'c'; }
  bool TagStartsWithV() const { return !local_.empty() && local_[0] == 'v'; }
  bool LocalNameIs(std::u16string_view s) const;
  // True for <x/>: BeginTag is followed by EndTag at once.
  bool IsEmptyElement() const { return empty_element_; }

  // The character data that follows a start tag up to the next tag, CDATA sections included, comments
  // and processing instructions left out (their events follow the start tag's); never for an
  // empty-element tag.
  bool HasText() const { return has_text_; }
  std::u16string GetText() const;
  // The same into out, whose storage is reused: no allocation once it is large enough.
  void GetText(std::u16string& out) const;
  // The same with SpreadsheetML's _xHHHH_ escapes decoded (XmlDecodeXEscapesInPlace): a text
  // written without "_" or a reference, nearly every one, is not looked at again.
  void GetEscapedText(std::u16string& out) const;
  std::string_view RawText() const { return text_; }

  // During a start or end tag's event: the bytes after it that the buffer holds, followed by a "<"
  // and 16 more bytes that may be loaded (so a scan that stops at "<" stays inside). An owner that
  // reads some of them itself, whole elements inside the current one, says how many with Skip: the
  // parse goes on after them and reports none of their events.
  std::string_view Following() const { return std::string_view(buf_.data() + event_end_, end_ - event_end_); }
  void Skip(std::size_t count) { skip_ = count; }

  // The current processing instruction's pseudo-attribute (value UTF-8 decoded, references kept).
  std::u16string FindPIAttribute(std::u16string_view name) const;
  // The text of the last comment.
  std::u16string GetComment() const;

  TXpgXMLAttributeList Attributes;

  // Ends the parse after the current event. Only Clear resets the flag.
  void Stop() { stop_ = true; }
  bool Stopped() const { return stop_; }
  // Line feeds passed so far in the current parse.
  std::size_t LineCount() const;
  // The entity references of the last parse that were left out where its values and texts were
  // decoded: all but the five XML predefines, whether a document type declaration declares them or
  // not (it is never read, so no entity can grow). Empty when there was none, else the rest of a
  // sentence for the owner to report with the part's name: "refers to entity "&x;", which ...".
  std::u16string DroppedEntities() const;
  // Whether a text or value decoded so far held bytes that are not UTF-8 (each such sequence read
  // as U+FFFD).
  bool MetBytesNotUtf8() const { return dropped_.NotUtf8; }
  // What else a decode met that well-formed XML does not hold, as the rest of a sentence for the
  // owner to report with the part's name ("is not well-formed XML: ..."); empty when nothing.
  std::u16string NotWellFormed() const;

  // The namespaces whose names are reported under their known prefixes (strict parse only); the
  // span must outlive the reader. Empty (the default): every name as written.
  void SetKnownNamespaces(std::span<const TXmlKnownNamespace> known) { known_ = known; }
  // Whether the current names are the bytes as written (no namespace in scope is bound to a prefix
  // other than its known one): what an owner that reads bytes itself (Following) relies on.
  bool NamesAsWritten() const { return !remap_; }

  // Test hook: the starting size of the buffer; smaller sizes move block boundaries everywhere.
  void SetInitialBufferSize(std::size_t size) { initial_size_ = size < 8 ? 8 : size; }
  // The longest single tag, element text or comment accepted (64 MB unless set); longer ones raise.
  void SetMaxConstruct(std::size_t size) { max_construct_ = size < 64 ? 64 : size; }

private:
  void Run(XmlStream& stream, bool tolerant);
  bool Refill(std::size_t keep_from);
  // Each returns the position after the construct, or npos when the buffer ends inside it.
  std::size_t CutTag(std::size_t at, bool tolerant);
  std::size_t CutEndTag(std::size_t at, bool tolerant);
  // Kept apart from the common end tag's path, which then needs few registers.
  [[gnu::noinline]] std::size_t CutEndTagSlow(const char* ns, bool tolerant);
  std::size_t ReportEndTag(const char* ns, const char* ne, const char* colon, std::size_t next);
  bool JoinText(const char*& next, const char* end, bool tolerant);
  // A start tag's attributes, strict or tolerant: the position after the tag, or null when the
  // buffer ends inside it.
  template <bool kTolerant>
  const char* CutAttributes(const char* p, const char* end, const char* ns, const char* ne, bool& empty);
  std::size_t CutBang(std::size_t at, bool tolerant);
  std::size_t CutPI(std::size_t at);
  // Sets qname_, prefix_ and local_ from the name's bounds. Built from the arguments, never by
  // reading qname_ back: a wide load of the view just stored stalls on store forwarding.
  void SetTagName(const char* ns, const char* ne, const char* colon) {
    const std::string_view q(ns, static_cast<std::size_t>(ne - ns));
    qname_ = q;
    if (colon) {
      prefix_ = std::string_view(ns, static_cast<std::size_t>(colon - ns));
      local_ = std::string_view(colon + 1, static_cast<std::size_t>(ne - colon - 1));
    } else {
      prefix_ = {};
      local_ = q;
    }
  }
  bool ShortText() const;
  std::int32_t CountTagByteSum() const;
  // Namespace scopes: the declarations of the start tag being cut (at depth, the number of open
  // elements around it) come into scope, and leave it after the element's end tag.
  [[gnu::cold]] void OpenScope(std::size_t depth);
  void CloseScope(std::size_t depth) {
    if (!bindings_.empty() && bindings_.back().Depth >= depth) PopScope(depth);
  }
  [[gnu::cold]] void PopScope(std::size_t depth);
  // Sets end_watch_ from the bindings in scope.
  void Watch();
  const TXmlKnownNamespace* Resolve(std::string_view prefix) const;
  const TXmlKnownNamespace* Known(std::string_view ns) const;
  // The current tag's name (and its attributes' names, with its declarations) under the known
  // prefixes, in names_.
  [[gnu::cold]] void RenameTag(const char* ns, const char* ne, const char* colon, bool attributes);
  [[noreturn]] void SyntaxError(const std::string& what) const;
  // What the construct that fills the whole buffer is, for the message that refuses it.
  std::string LongConstruct() const;
  [[noreturn]] void TagError(const char* what, const char* name, std::size_t length) const;

  XmlStream* stream_ = nullptr;
  std::vector<char> buf_;
  std::size_t end_ = 0;
  bool eof_ = false;
  std::size_t initial_size_ = 65536;
  std::size_t max_construct_ = std::size_t{64} << 20;
  std::size_t lines_before_ = 0;  // line feeds in bytes already dropped from the buffer
  std::size_t event_end_ = 0;
  std::size_t skip_ = 0;  // bytes after the event its owner took (Skip)

  bool stop_ = false;
  std::string_view qname_, prefix_, local_, text_, comment_;
  // The byte sum of qname_, taken while the start tag's name was cut.
  std::int32_t tag_sum_ = 0;
  bool tag_sum_ready_ = false;
  bool has_text_ = false;
  // An element's text joined from pieces (CDATA sections escaped; text_ then views it).
  std::string cdata_;
  bool empty_element_ = false;
  std::vector<std::pair<std::string_view, std::string_view>> pi_attrs_;
  // Filled while values and texts are decoded (GetText is const).
  mutable TXmlDroppedEntities dropped_;

  // Namespaces the owner knows, the prefixes bound in scope (innermost last; Known null for a
  // namespace the owner does not know), whether one of them makes names differ from their bytes,
  // whether the current tag's declarations are to be reported otherwise, and the names reported
  // otherwise (the current tag's).
  struct TBinding {
    std::string Prefix;
    const TXmlKnownNamespace* Known;
    std::size_t Depth;
  };
  std::span<const TXmlKnownNamespace> known_;
  std::vector<TBinding> bindings_;
  bool remap_ = false;
  bool rewrite_declarations_ = false;
  bool x_attribute_ = false;  // the tag being cut has an attribute whose name starts with "x"
  // An end tag at this depth or less (open elements left) needs the bindings looked at.
  std::ptrdiff_t end_watch_ = -1;
  std::string names_;

  // Names of the open elements (strict parse).
  std::vector<char> open_names_;
  std::size_t open_len_ = 0;
  std::vector<std::size_t> open_starts_;

  // Line ends become line feeds as the bytes come in (CR LF and a lone CR alike); normalize_ is off
  // only while the first bytes are looked at for their encoding, cr_pending_ holds a CR that ended
  // the bytes read so far.
  void NormalizeLineEnds(std::size_t from);
  bool normalize_ = true;
  bool cr_pending_ = false;
  // A part in UTF-16 is read through a converter to UTF-8 (utf16_source_), its declaration may then
  // name UTF-16.
  std::unique_ptr<XmlStream> utf16_source_;
  bool utf16_ = false;
};

// Decodes a raw span: the five predefined entities and character references, UTF-8 to UTF-16.
// Other entity references are dropped (and noted in dropped when given); an "&" that starts no
// reference stays; invalid UTF-8 and invalid character references become U+FFFD.
void XmlDecodeAppend(std::u16string& out, std::string_view raw, TXmlDroppedEntities* dropped = nullptr);
std::u16string XmlDecodeSpan(std::string_view raw);
// UTF-8 to UTF-16 without reference decoding (names, comments).
std::u16string XmlDecodeName(std::string_view raw);
// Appends raw as XmlDecodeName does, reusing out's storage.
void AppendName(std::u16string& out, std::string_view raw);

}  // namespace xml
