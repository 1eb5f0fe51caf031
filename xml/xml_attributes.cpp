// The attributes of the reader's current tag: kept as the bytes were written, decoded when asked.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/unicode.h"
#include "xml/xml_reader.h"
#include "xml/xml_text.h"
#include "xml/xml_values.h"
#include "xml/xml_writer.h"

namespace xml {

// Keeps a tag's attributes as views of the bytes as written next to decoded UTF-16 copies, with
// ready flags telling which copies may be used. Only the first count_ entries of items_ are live;
// those behind them are spare storage. Add stores decoded text, while PushRaw and Rename take raw
// bytes that are decoded later. The number and boolean getters parse the raw bytes when PlainValue
// allows it and the decoded text otherwise. The raw views are borrowed, so Detach has to run
// before the bytes under them move.
void TXpgXMLAttributeList::AssignItems(const TXpgXmlAttributeArray& items, int count) {
  count_ = 0;
  int n = std::min<int>(count, static_cast<int>(items.size()));
  for (int k = 0; k < n; ++k) {
    const TXpgXmlAttribute& src = items[static_cast<std::size_t>(k)];
    if (src.NameReady && src.ValueReady) {
      Add(src.Name, src.Value);
    } else {
      // An entry with just one half decoded goes in raw too, and its stored byte sum is passed on
      // rather than counted again.
      PushRaw(src.RawName, src.RawValue, src.NameSum);
    }
  }
}

void TXpgXMLAttributeList::Add(std::u16string_view name, std::u16string_view value) {
  // Copied first: the views may point into this list's own entries, which growing moves.
  std::u16string n(name), v(value);
  if (count_ == static_cast<int>(items_.size())) Grow();
  TXpgXmlAttribute& e = items_[static_cast<std::size_t>(count_++)];
  // With no raw bytes left here, PlainValue returns false and the typed getters read Value.
  e.RawName = {};
  e.RawValue = {};
  // Summed over UTF-8 bytes, as Rename sums a raw name, and taken before n is moved from.
  e.NameSum = ByteSum(core::utf16_to_utf8(n));
  e.Name = std::move(n);
  e.Value = std::move(v);
  e.Spare = 0;
  e.NameReady = e.ValueReady = true;
}

void TXpgXMLAttributeList::AddItems(const TXpgXmlAttribute* items, int count) {
  // Decoded copies first: items may be this list's own storage.
  std::vector<std::pair<std::u16string, std::u16string>> copies;
  // A negative count would turn into a huge size_t, so it is raised to 0; the loop then copies
  // nothing.
  copies.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int k = 0; k < count; ++k) {
    const TXpgXmlAttribute& src = items[k];
    std::u16string value;
    if (src.ValueReady) value = src.Value;
    else DecodeAppend<true>(value, src.RawValue, dropped_);
    copies.emplace_back(src.NameReady ? src.Name : XmlDecodeName(src.RawName), std::move(value));
  }
  for (auto& [name, value] : copies) Add(name, value);
}

void TXpgXMLAttributeList::AddItems(const TXpgXMLAttributeList& other) {
  const int n = other.count_;  // fixed first, so that a list can append its own entries
  for (int k = 0; k < n; ++k) Add(other.GetName(k), other.GetValue(k));
}

// Both arguments are kept as views, so the caller's bytes must outlive the entry. The value has to
// be in its escaped form, since it is decoded like any other raw value.
void TXpgXMLAttributeList::Rename(int index, std::string_view name, std::string_view value) {
  TXpgXmlAttribute& e = At(index);
  e.RawName = name;
  e.RawValue = value;
  e.NameSum = ByteSum(name);
  e.NameReady = e.ValueReady = false;
}

void TXpgXMLAttributeList::Remove(int index) {
  At(index);
  // Moves the entry behind the live ones and keeps its storage for reuse: with four entries A B C
  // D, removing index 1 gives A C D B, and count_ drops to 3.
  std::rotate(items_.begin() + index, items_.begin() + index + 1, items_.begin() + count_);
  --count_;
}

void TXpgXMLAttributeList::IndexError(int index) {
  throw core::Error("List index out of bounds (" + std::to_string(index) + ")");
}

void TXpgXMLAttributeList::DecodeName(TXpgXmlAttribute& e) {
  e.Name.clear();
  AppendName(e.Name, e.RawName);
  e.NameReady = true;
}

void TXpgXMLAttributeList::DecodeValue(TXpgXmlAttribute& e) const {
  // The entry's storage is reused from tag to tag.
  DecodeRaw(e.RawValue, e.Value);
  e.ValueReady = true;
}

void TXpgXMLAttributeList::DecodeRaw(std::string_view raw, std::u16string& out) const {
  if (Padded(raw) && PutPlain16<true>(out, raw.data(), raw.size())) return;
  if (!WidenPlain<true>(out, raw)) {
    // DecodeAppend adds to what out holds, so anything left from before must go first.
    out.clear();
    DecodeAppend<true>(out, raw, dropped_);
  }
}

// Decodes into out without storing the result in the entry, so a value that is not ready is
// decoded again on each call.
void TXpgXMLAttributeList::GetValue(int index, std::u16string& out) const {
  const TXpgXmlAttribute& e = At(index);
  if (e.ValueReady) out = e.Value;
  else DecodeRaw(e.RawValue, out);
}

// True when the raw bytes already equal the decoded text: "12" can be parsed as it stands, while
// "1&#50;" has to be decoded first. The bytes argument is set only on true.
bool TXpgXMLAttributeList::PlainValue(int index, std::string_view& bytes) const {
  const TXpgXmlAttribute& e = At(index);
  const std::string_view raw = e.RawValue;
  // An added or detached entry has no bytes as written.
  if (raw.data() == nullptr) return false;
#if THC_XML_SSE2
  if (Padded(raw)) {
    if (!IsPlain16<true>(Load16(raw.data()), raw.size())) return false;
    bytes = raw;
    return true;
  }
#endif
  for (const char c : raw)
    if (!PlainByte<true>(static_cast<unsigned char>(c))) return false;
  bytes = raw;
  return true;
}

std::int32_t TXpgXMLAttributeList::GetIntDef(int index, std::int32_t def) const {
  std::string_view bytes;
  return PlainValue(index, bytes) ? XmlStrToIntDef(bytes, def) : XmlStrToIntDef(GetValue(index), def);
}

bool TXpgXMLAttributeList::GetBoolDef(int index, bool def) const {
  std::string_view bytes;
  return PlainValue(index, bytes) ? XmlStrToBoolDef(bytes, def) : XmlStrToBoolDef(GetValue(index), def);
}

double TXpgXMLAttributeList::GetFloatDef(int index, double def) const {
  std::string_view bytes;
  return PlainValue(index, bytes) ? XmlStrToFloatDef(bytes, def) : XmlStrToFloatDef(GetValue(index), def);
}

std::string_view TXpgXMLAttributeList::RawName(int index) const { return At(index).RawName; }

std::string_view TXpgXMLAttributeList::RawValue(int index) const { return At(index).RawValue; }

// Unsigned arithmetic wraps modulo 2^32, and the one-letter name "r" gives 114. The hash covers
// raw bytes, so an added or detached entry gives 0.
std::uint32_t TXpgXMLAttributeList::NameRSHash(int index) const {
  std::uint32_t hash = 0, a = 63689;
  for (unsigned char c : RawName(index)) {
    hash = hash * a + c;
    a *= 378551u;
  }
  return hash;
}

std::u16string TXpgXMLAttributeList::GetNameValueText(int index) const {
  std::string value;
  // The decoded value is escaped afresh, so the result can differ from what was written: a value
  // in single quotes comes back in double quotes.
  XmlAppendEscaped(value, GetValue(index), true);
  return GetName(index) + u"=\"" + core::utf8_to_utf16(value) + u"\"";
}

void TXpgXMLAttributeList::Detach() {
  for (int k = 0; k < count_; ++k) {
    // Called for the decoded copies they leave in the entry; dropping the raw views first would
    // lose the text.
    GetName(k);
    GetValue(k);
    items_[static_cast<std::size_t>(k)].RawName = {};
    items_[static_cast<std::size_t>(k)].RawValue = {};
  }
}

}  // namespace xml
