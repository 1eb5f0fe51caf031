// Streaming UTF-8 XML writer: one tag per line ending in a single CR, no indentation, attributes of
// the next tag gathered in a bounded buffer. Every part the spreadsheet library writes goes through it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_stream.h"

namespace xml {

// Names of the open elements, last in first out, one after another in one buffer: an element
// opened and closed costs no string of its own.
class TXpgStrStack {
public:
  // Opens name (its bytes copied).
  void Push(std::string_view name) {
    names_.append(name);
    ends_.push_back(names_.size());
  }
  // Raises "Empty stack" when nothing is open.
  std::string Pop();
  // The last name pushed, valid until the next Push or Drop; raises "Empty stack" when nothing is open.
  std::string_view Last() const {
    if (ends_.empty()) Empty();
    const std::size_t start = ends_.size() > 1 ? ends_[ends_.size() - 2] : 0;
    return std::string_view(names_).substr(start, ends_.back() - start);
  }
  // Removes the last name.
  void Drop() {
    if (ends_.empty()) return;
    ends_.pop_back();
    names_.resize(ends_.empty() ? 0 : ends_.back());
  }
  std::size_t Count() const { return ends_.size(); }

private:
  [[noreturn]] static void Empty();

  std::string names_;
  std::vector<std::size_t> ends_;
};

// Bytes gathered for the next write (a line, the attributes of the next tag). Room is made before
// a piece is written through a pointer, so that a piece costs one check rather than one per byte.
class TXpgByteBuffer {
public:
  // Room for Count more bytes: where to write them. Take ends what was written.
  char* Room(std::size_t Count) {
    if (capacity_ - size_ < Count) Grow(Count);
    return data_.get() + size_;
  }
  void Take(const char* End) { size_ = static_cast<std::size_t>(End - data_.get()); }
  void Append(std::string_view S);
  const char* Data() const { return data_.get(); }
  std::size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  std::string_view View() const { return {data_.get(), size_}; }
  // Back to Size bytes, no more than it holds.
  void Truncate(std::size_t Size) { size_ = std::min(size_, Size); }
  void Clear() { size_ = 0; }

private:
  void Grow(std::size_t Count);

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

class TXpgWriteXML {
public:
  // Content bytes the attribute buffer may hold: 32,767 or more raise "Write XML buffer owerflow".
  static constexpr std::size_t kAttributeLimit = 32767;

  // A writer without output: BeginDocument gives it one.
  TXpgWriteXML();

  // Sets the output (not owned) and writes the declaration. Keeps stack, buffer and pending text;
  // lines held for the previous output are written to it first.
  void BeginDocument(XmlStream& stream);
  void WriteDeclaration();

  // Each line goes to the stream when complete (the default), or, after HoldLines(n), lines are
  // held until they come to n bytes or Flush() is called: one stream write per block of tags
  // rather than per tag. Whoever holds lines flushes them at the end of the document.
  void HoldLines(std::size_t bytes) { hold_ = bytes; }
  void Flush();

  // Name="Value" and a blank, the value escaped.
  void AddAttribute(std::u16string_view name, std::u16string_view value);
  // The same for a whole number, written in decimal, and for a number as XmlFloatToStr writes it:
  // no text made, nothing to escape.
  void AddIntAttribute(std::u16string_view name, std::int64_t value);
  void AddFloatAttribute(std::u16string_view name, double value);
  // Text appended as it stands: ready-made name="value" lines of a document element.
  void AddAttributesRaw(std::u16string_view text);

  // WriteTagStart opens element name with the pending attributes; WriteTagEnd closes the last one
  // opened, with the pending text, and raises "Empty stack" when none is open; WriteTag writes a
  // whole element, empty or with the pending text; WriteTagText one with content (escaped).
  void WriteTagStart(std::u16string_view name);
  void WriteTagEnd();
  void WriteTag(std::u16string_view name);
  void WriteTagText(std::u16string_view name, std::u16string_view content);
  // WriteTagText of XmlEncodeXEscapes(content), escaped in the same pass: the characters XML cannot
  // hold and literal _xHHHH_ texts become _xHHHH_ escapes.
  void WriteTagXText(std::u16string_view name, std::u16string_view content);
  // An empty element without attributes; the buffer and the pending text wait for the next tag.
  void WriteTagEmpty(std::u16string_view name);

  // s in UTF-8 as it stands, not escaped: the caller's ready-made markup. WriteBuffer writes count
  // bytes after the held lines; both raise core::Error without an output.
  void WriteString(std::u16string_view s);
  void WriteBuffer(const void* data, std::size_t count);

  // Pending text of the next WriteTag or WriteTagEnd; emptied once written.
  std::u16string Text;

  // The bytes of the attributes waiting for the next tag; the elements open.
  std::size_t AttributeBytes() const { return attrs_.Size(); }
  std::size_t OpenCount() const { return stack_.Count(); }

private:
  void Emit() {
    if (line_.Size() >= hold_) Flush();
  }
  // A blank and the pending attributes at p, which has room for them; returns the end.
  char* PutAttributes(char* p);
  void AppendEscaped(std::u16string_view text);
  // Start tag, content (escaped, and with XEscapes for the _xHHHH_ escapes too) and end tag.
  template <bool XEscapes>
  void PutTagText(std::u16string_view name, std::u16string_view content);
  XmlStream& Out();

  XmlStream* stream_ = nullptr;
  TXpgByteBuffer attrs_;  // encoded attributes of the next tag
  TXpgByteBuffer line_;   // the tags not yet written to the stream
  TXpgStrStack stack_;
  std::size_t hold_ = 0;
};

// Appends s escaped for element text (in_attribute false) or an attribute value, as UTF-8:
// the five predefined entities, CR (and in attribute values TAB and LF) as character references,
// and the characters XML cannot hold as _xHHHH_.
void XmlAppendEscaped(std::string& out, std::u16string_view s, bool in_attribute);

}  // namespace xml
