/*
 * Supplies the shared run-time behaviour beneath the generated bindings: the defaults for elements
 * that override nothing, the reports for names and literals the schema does not know, the owning
 * lists, and a generic tree for extension content. On reading, the reader calls HandleElement on
 * the current object and makes the object it returns current, then passes it the attributes unless
 * they were marked as taken. On writing, CheckAssigned has to run first, because the write helpers
 * choose attributes, text and children by the FAssigned flags. Reports go to the owner's error
 * collector and are dropped when there is no owner.
 */
#include "ooxml/binding/xpg_base.h"

#include <algorithm>

#include "core/error.h"
#include "core/unicode.h"
#include "ooxml/binding/xpg_document.h"
#include "ooxml/binding/xpg_enums.h"

namespace ooxml {

namespace {
// Items are addressed 0..count-1.
void CheckListIndex(int index, int count) {
  if (index < 0 || index >= count) throw core::Error("List index out of bounds (" + std::to_string(index) + ")");
}

// Nesting kept inside one piece of extension content; deeper elements fall on the deepest kept one.
constexpr int kMaxKeptDepth = 64;
}  // namespace

// The constructor calls this only when the entry has no raw span. bytes_ views scratch_, and the
// sum is taken the way the reader does it, so dispatch works alike for both sources: "r:id" gives
// 114 + 58 + 105 + 100 = 377.
void TXpgAttrName::Encode(const TXpgXMLAttributeList& attributes, int index) {
  // An added or detached entry: its decoded name, encoded again.
  scratch_ = core::utf16_to_utf8(attributes.GetName(index));
  bytes_ = scratch_;
  sum_ = XpgByteSum(bytes_);
}

// Returning this absorbs an unknown child silently: the object stays current, and the child's
// attributes still reach its HandleAttributes because nothing marks them as taken.
TXPGBase* TXPGBase::HandleElement(TXPGReader&) { return this; }
void TXPGBase::HandleAttributes(TXpgXMLAttributeList&) {}
void TXPGBase::ReadContent(TXPGReader&) {}
void TXPGBase::WriteAttributes(TXpgWriteXML&) {}
void TXPGBase::WriteElements(TXpgWriteXML&) {}
bool TXPGBase::KnowsAttribute(std::string_view) const { return false; }

void TXPGBase::KeepAttribute(const TXpgXMLAttributeList& a, int index, bool report) {
  const std::u16string& name = a.GetName(index);
  if (!FKept) FKept = std::make_unique<std::vector<TXpgKeptAttribute>>();
  FKept->push_back({name, a.GetValue(index)});
  // Matches "xmlns" and "xmlns:a" but not "xmlnsa". The size test comes first, so name[5] is read
  // only when the name is longer than five characters.
  const bool declaration = name.starts_with(u"xmlns") && (name.size() == 5 || name[5] == u':');
  if (report && !declaration) ReportUnknownAttribute(name);
}

// Needs FKept to be set; WriteKeptAttributes tests that before calling.
void TXPGBase::WriteKept(TXpgWriteXML& writer) const {
  for (const auto& kept : *FKept) writer.AddAttribute(kept.Name, kept.Value);
}

void TXPGBase::ReportUnknownElement(TXPGReader& reader) {
  if (Owner) Owner->Errors.Error(1, reader.GetQualifiedName(), 0);
  // The element's attributes are its own: the object that absorbs it must not keep them.
  reader.AttributesTaken();
}

void TXPGBase::TakeValueAttributes(TXPGReader& reader, bool space) {
  for (int i = 0; i < reader.Attributes.GetCount(); ++i) {
    const TXpgAttrName attr(reader.Attributes, i);
    const std::string_view name = attr.Bytes();
    if (space && name == "xml:space") continue;
    if (name.starts_with("xmlns") && (name.size() == 5 || name[5] == ':')) continue;
    ReportUnknownAttribute(reader.Attributes.GetName(i));
  }
  // TXPGReader::BeginTag looks at this mark once HandleElement has returned, so it has to be set
  // even when there was nothing to report.
  reader.AttributesTaken();
}

void TXPGBase::ReportUnknownAttribute(std::u16string_view name) {
  if (Owner) Owner->Errors.Error(0, name, 0);
}

void TXPGBase::ReportUnknownEnum(std::u16string_view name, std::u16string_view value) {
  // The collector has texts for unknown names only; the attribute is named with its value.
  std::u16string text(name);
  // Name val with value foo is reported as val="foo".
  text += u"=\"";
  text += value;
  text += u"\"";
  if (Owner) Owner->Errors.Error(0, text, 0);
}

bool TXPGBase::ReadEnum(const TXpgEnumType& type, const TXpgXMLAttributeList& attributes, int index,
                        std::uint16_t& field) {
  std::string_view bytes;
  // The bytes are looked up directly when PlainValue supplies them; otherwise the decoded UTF-16
  // value is used.
  const int ordinal = attributes.PlainValue(index, bytes) ? type.Find(bytes) : type.Find(attributes.GetValue(index));
  if (ordinal < 0) {
    ReportUnknownEnum(attributes.GetName(index), attributes.GetValue(index));
    return false;
  }
  field = static_cast<std::uint16_t>(ordinal);
  return true;
}

// Goes through the 16-bit overload and narrows only after a hit, so a miss leaves field alone. The
// cast keeps the low eight bits, so this suits types whose ordinals stay within 255.
bool TXPGBase::ReadEnum(const TXpgEnumType& type, const TXpgXMLAttributeList& attributes, int index,
                        std::uint8_t& field) {
  std::uint16_t wide = field;
  if (!ReadEnum(type, attributes, index, wide)) return false;
  field = static_cast<std::uint8_t>(wide);
  return true;
}

void XpgWriteElement(TXpgWriteXML& writer, std::u16string_view name, TXPGBase& object, bool list_item) {
  XpgWriteElementOf(writer, name, object, list_item);
}

TXPGBase* TXPGBaseObjectList::GetItemBase(int index) const {
  CheckListIndex(index, Count());
  return items_[static_cast<std::size_t>(index)].get();
}

// Visits every item without stopping at the first hit, since each call also refreshes that item's
// own flags for the later Write. Counts of 0, 2 and 3 return 5 and set FAssigned to 1.
int TXPGBaseObjectList::CheckItems() {
  int sum = 0;
  for (auto& item : items_) sum += item->CheckAssigned();
  FAssigned = sum > 0 ? 1 : 0;
  return sum;
}

// Items go out even when nothing in them is set: such an item becomes an empty tag, with its bound
// attributes skipped because xaAttributes is clear.
void TXPGBaseObjectList::Write(TXpgWriteXML& writer, std::u16string_view name) {
  for (auto& item : items_) XpgWriteElement(writer, name, *item, true);
}

void TXPGBaseObjectList::Delete(int index) {
  // Called only for its bounds check, which must come before erase because erasing outside the
  // vector is undefined. Later items move down by one index.
  GetItemBase(index);
  items_.erase(items_.begin() + index);
}

TXPGBase* TXPGBaseList::Add(std::unique_ptr<TXPGBase> item) {
  items_.push_back(std::move(item));
  // The pointer stays valid while the vector grows, because only the owning pointers move; it dies
  // with Clear or the list.
  return items_.back().get();
}

TXPGBase* TXPGBaseList::GetItems(int index) const {
  CheckListIndex(index, Count());
  return items_[static_cast<std::size_t>(index)].get();
}

int TXPGBaseList::CheckAssigned() {
  int sum = 0;
  for (auto& item : items_) sum += item->CheckAssigned();
  return sum;
}

std::u16string_view TXPGOrderedList::NameAt(int index) const {
  // Called for the bounds check alone.
  GetItems(index);
  return items_[static_cast<std::size_t>(index)].Name;
}

TXPGBase* TXPGOrderedList::GetItems(int index) const {
  CheckListIndex(index, Count());
  return items_[static_cast<std::size_t>(index)].Object.get();
}

int TXPGOrderedList::CheckAssigned() {
  // An item was read or added, so it is present even when it holds nothing (a marker).
  int sum = 0;
  // Counts of 0 and 3 add up to 1 + 3 = 4, so a list holding one empty marker still counts as
  // present.
  for (auto& item : items_) sum += std::max(1, item.Object->CheckAssigned());
  return sum;
}

void TXPGOrderedList::Write(TXpgWriteXML& writer) {
  for (auto& item : items_) XpgWriteElement(writer, item.Name, *item.Object, true);
}

TXPGAnyElement::TXPGAnyElement(TXPGDocBase* owner, std::u16string qname, std::u16string text)
    : TXPGBase(owner), QName(std::move(qname)), Text(std::move(text)) {}

TXPGBase* TXPGAnyElement::HandleElement(TXPGReader& reader) {
  // Depth starts at 0 and grows by one per child, so an element at depth 64 takes no children. It
  // stays current instead, and the report marks the attributes as taken so that they are not
  // appended to its own.
  if (Depth >= kMaxKeptDepth) {
    ReportUnknownElement(reader);
    return this;
  }
  // Text before the first child: layout white space around it is not content.
  if (Children.empty()) {
    const auto first = Text.find_first_not_of(u" \t\r\n");
    if (first == std::u16string::npos) {
      Text.clear();
    } else {
      // Text of blank, LF, "ab", blank has first = 2 and last = 3, so the length is 2 and "ab"
      // remains. A leaf never gets here and keeps its white space.
      Text = Text.substr(first, Text.find_last_not_of(u" \t\r\n") - first + 1);
    }
  }
  Children.push_back(std::make_unique<TXPGAnyElement>(Owner, reader.GetQualifiedName(), reader.GetText()));
  Children.back()->Depth = Depth + 1;
  // Marks the child as read from a file. The inherited CheckAssigned leaves the flag alone.
  Children.back()->FAssigned = xaRead;
  return Children.back().get();
}

// Namespace declarations are stored here like other attributes, without a report, so prefixes used
// inside the kept content stay declared when it is written back.
void TXPGAnyElement::HandleAttributes(TXpgXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.GetCount(); ++i)
    Attributes.emplace_back(attributes.GetName(i), attributes.GetValue(i));
}

void TXPGAnyElement::Write(TXpgWriteXML& writer) const {
  // Attributes are handed over before the tag call, which writes them into the start tag.
  for (const auto& [name, value] : Attributes) writer.AddAttribute(name, value);
  if (Children.empty()) {
    writer.Text = Text;
    writer.WriteTag(QName);
    return;
  }
  writer.WriteTagStart(QName);
  if (!Text.empty()) {
    // With children present the text goes straight into the output after the start tag, so it has
    // to be escaped here.
    std::string bytes;
    XmlAppendEscaped(bytes, Text, false);
    writer.WriteBuffer(bytes.data(), bytes.size());
  }
  for (const auto& child : Children) child->Write(writer);
  writer.WriteTagEnd();
}

bool TXPGAnyElement::Equals(const TXPGAnyElement& other) const {
  // Attributes compare in order, so the same pairs in another order differ. Equal child counts are
  // settled here, which keeps the index into other.Children in range below.
  if (QName != other.QName || Text != other.Text || Attributes != other.Attributes ||
      Children.size() != other.Children.size())
    return false;
  for (std::size_t i = 0; i < Children.size(); ++i)
    if (!Children[i]->Equals(*other.Children[i])) return false;
  return true;
}

TXPGAnyElement* TXPGAnyElements::Add(std::u16string qname, std::u16string text) {
  items_.push_back(std::make_unique<TXPGAnyElement>(Owner, std::move(qname), std::move(text)));
  return items_.back().get();
}

TXPGAnyElement* TXPGAnyElements::GetItems(int index) const {
  CheckListIndex(index, Count());
  return items_[static_cast<std::size_t>(index)].get();
}

void TXPGAnyElements::Write(TXpgWriteXML& writer) const {
  for (const auto& item : items_) item->Write(writer);
}

bool TXPGAnyElements::Equals(const TXPGAnyElements& other) const {
  if (items_.size() != other.items_.size()) return false;
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (!items_[i]->Equals(*other.items_[i])) return false;
  return true;
}

// Text whose first or last character is XML white space (a blank, TAB, CR or LF) needs
// xml:space="preserve" to survive a reader that trims.
bool XpgKeepsSpace(std::u16string_view text) {
  auto edge = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  // The empty test guards front and back, which are undefined on an empty view. " a" gives true,
  // "a b" gives false.
  return !text.empty() && (edge(text.front()) || edge(text.back()));
}

}  // namespace ooxml
