/*
 * Turns the reader's tag events into a tree of owned nodes, lets callers search, copy and move
 * subtrees, and writes the tree out again. Load empties the tree, puts the root on stack_ and runs
 * the base reader, which calls back into BeginTag and EndTag; the top of stack_ is the node that
 * receives the next child. Nodes own their children through unique_ptr and point back to their
 * parent with a raw pointer, so whatever moves a node has to update parent_ as well. Saving starts
 * at the root's first child, the root itself being a mere holder that is not written.
 */
#include "xml/simple_dom.h"

#include <algorithm>
#include <utility>

#include "core/error.h"
#include "core/unicode.h"
#include "xml/xml_values.h"
#include "xml/xml_writer.h"

namespace xml {

namespace {
[[noreturn]] void IndexError(int index) {
  throw core::Error("List index out of bounds (" + std::to_string(index) + ")");
}
}  // namespace

// The list stores pointers, so the returned attribute stays at its address when later additions
// make the vector grow.
TXpgDOMAttribute* TXpgDOMAttributes::Add(std::u16string_view name, std::u16string_view value) {
  items_.push_back(std::make_unique<TXpgDOMAttribute>(name, value));
  return items_.back().get();
}

TXpgDOMAttribute* TXpgDOMAttributes::AddInt(std::u16string_view name, std::int32_t value) {
  return Add(name, XmlIntToStr(value));
}

void TXpgDOMAttributes::Assign(const TXpgDOMAttributes& source) {
  // Without this test a self-assignment would destroy its items before copying them.
  if (&source == this) return;
  items_.clear();
  for (const auto& a : source.items_) Add(a->Name, a->Value);
}

TXpgDOMAttribute* TXpgDOMAttributes::GetItem(int index) const {
  if (index < 0 || index >= GetCount()) IndexError(index);
  return items_[static_cast<std::size_t>(index)].get();
}

TXpgDOMAttribute* TXpgDOMAttributes::Find(std::u16string_view name) const {
  for (const auto& a : items_)
    if (a->Name == name) return a.get();
  return nullptr;
}

// A missing attribute and one with an empty value give the same result here; Find tells them
// apart.
std::u16string TXpgDOMAttributes::GetValue(std::u16string_view name) const {
  const TXpgDOMAttribute* a = Find(name);
  return a ? a->Value : std::u16string();
}

std::int32_t TXpgDOMAttributes::GetIntValue(std::u16string_view name, std::int32_t def) const {
  const TXpgDOMAttribute* a = Find(name);
  return a ? XmlStrToIntDef(a->Value, 0) : def;
}

void TXpgDOMAttributes::SetIntValue(std::u16string_view name, std::int32_t value) {
  // Changes the first match in place, so the attribute keeps its position in the list and in saved
  // output; later duplicates of the name stay as they are.
  if (TXpgDOMAttribute* a = Find(name)) a->Value = XmlIntToStr(value);
  else AddInt(name, value);
}

TXpgDOMNode::~TXpgDOMNode() {
  // Free the subtree level by level instead of through nested destructors.
  std::vector<std::unique_ptr<TXpgDOMNode>> work = std::move(children_);
  while (!work.empty()) {
    std::unique_ptr<TXpgDOMNode> node = std::move(work.back());
    work.pop_back();
    // Once its children have moved to work, the node goes out of scope with an empty list, so
    // destructor calls do not nest deeper as the tree does.
    for (auto& child : node->children_) work.push_back(std::move(child));
    node->children_.clear();
  }
}

std::unique_ptr<TXpgDOMNode> TXpgDOMNode::CreateNode(TXpgDOMNode* parent) const {
  return std::make_unique<TXpgDOMNode>(parent);
}

TXpgDOMNode* TXpgDOMNode::AddChild(std::u16string_view name) {
  std::unique_ptr<TXpgDOMNode> node = CreateNode(this);
  node->Name.assign(name);
  // Set here as well, so the link holds whatever an overriding CreateNode does with its argument.
  node->parent_ = this;
  children_.push_back(std::move(node));
  return children_.back().get();
}

TXpgDOMNode* TXpgDOMNode::Add(std::unique_ptr<TXpgDOMNode>&& node) {
  if (!node) return nullptr;
  // Walks from this node up to its root. The check comes before the move, so when it throws the
  // caller's pointer has not been emptied.
  for (const TXpgDOMNode* p = this; p; p = p->parent_)
    if (p == node.get()) throw core::Error("XML error: a node can not be added below itself");
  node->parent_ = this;
  children_.push_back(std::move(node));
  return children_.back().get();
}

void TXpgDOMNode::ClearChildren() {
  std::vector<std::unique_ptr<TXpgDOMNode>> old = std::move(children_);
  children_.clear();
  // Destroying each child frees its subtree without recursion (see the destructor).
}

void TXpgDOMNode::CopyTo(TXpgDOMNode& dest) const {
  // Copying into a node inside this subtree would feed the copy with itself: copy a snapshot.
  for (const TXpgDOMNode* p = &dest; p; p = p->parent_) {
    // True when dest lies below this node. The snapshot has no parent and does not contain dest,
    // so the second CopyTo takes the plain path below and this branch is not entered again.
    if (p == this && &dest != this) {
      std::unique_ptr<TXpgDOMNode> snapshot = Clone();
      snapshot->CopyTo(dest);
      return;
    }
  }
  if (&dest == this) return;
  // Each pair is a source node and its already created, already named copy, which still needs
  // text, attributes and children.
  std::vector<std::pair<const TXpgDOMNode*, TXpgDOMNode*>> work{{this, &dest}};
  while (!work.empty()) {
    auto [src, dst] = work.back();
    work.pop_back();
    dst->Text = src->Text;
    dst->Attributes.Assign(src->Attributes);
    // Children are pushed in reverse so that they are filled in document order.
    std::size_t first = work.size();
    // New nodes come from dst's factory, so the copies take the node class of the destination, not
    // of the source. The pointers kept in work stay valid because the vectors hold the nodes by
    // pointer.
    for (const auto& child : src->children_) work.emplace_back(child.get(), dst->AddChild(child->Name));
    std::reverse(work.begin() + static_cast<std::ptrdiff_t>(first), work.end());
  }
}

// The copy is detached, with a null parent, and belongs to the caller. The name is set here
// because CopyTo leaves it out.
std::unique_ptr<TXpgDOMNode> TXpgDOMNode::Clone() const {
  std::unique_ptr<TXpgDOMNode> node = CreateNode(nullptr);
  node->Name = Name;
  CopyTo(*node);
  return node;
}

TXpgDOMNode* TXpgDOMNode::GetItem(int index) const {
  if (index < 0 || index >= GetCount()) IndexError(index);
  return children_[static_cast<std::size_t>(index)].get();
}

std::unique_ptr<TXpgDOMNode> TXpgDOMNode::Extract(int index) {
  if (index < 0 || index >= GetCount()) IndexError(index);
  std::unique_ptr<TXpgDOMNode> node = std::move(children_[static_cast<std::size_t>(index)]);
  // The slot is already null after the move; erasing it shifts later children down, so the former
  // index + 1 is now index.
  children_.erase(children_.begin() + index);
  node->parent_ = nullptr;
  return node;
}

// Takes one name per round and never goes back: with two children "a" where only the second holds
// "b", "a/b" is not found. An empty path does not mean this node; it looks for a child whose name
// is empty.
TXpgDOMNode* TXpgDOMNode::Find(std::u16string_view path, bool must_exist) const {
  const TXpgDOMNode* node = this;
  for (;;) {
    std::size_t slash = path.find(u'/');
    std::u16string_view head = slash == std::u16string_view::npos ? path : path.substr(0, slash);
    const TXpgDOMNode* found = nullptr;
    for (const auto& child : node->children_)
      if (child->Name == head) {
        found = child.get();
        break;
      }
    if (!found) {
      if (must_exist) throw core::Error("XML error: Can not find expected node \"" + core::utf16_to_utf8(path) + "\"");
      return nullptr;
    }
    if (slash == std::u16string_view::npos) return const_cast<TXpgDOMNode*>(found);
    // Dropping the matched name here is what makes the error text above start at the first name
    // that failed.
    path = path.substr(slash + 1);
    node = found;
  }
}

TXpgSimpleDOM::TXpgSimpleDOM() {
  root_ = std::make_unique<TXpgDOMNode>(nullptr);
  root_->Name = u"__ROOT__";
}

TXpgSimpleDOM::~TXpgSimpleDOM() = default;

std::unique_ptr<TXpgDOMNode> TXpgSimpleDOM::CreateNode() { return std::make_unique<TXpgDOMNode>(nullptr); }

void TXpgSimpleDOM::Clear() {
  TXpgReadXML::Clear();
  // These are raw pointers into the tree, so they go before the nodes are freed. The root object
  // survives, and a pointer from Root() stays usable across loads, while pointers to its
  // descendants do not.
  stack_.clear();
  if (!root_) {
    root_ = CreateNode();
    root_->Name = u"__ROOT__";
  }
  root_->ClearChildren();
}

void TXpgSimpleDOM::Load(XmlStream& stream, bool tolerant) {
  Clear();
  stack_.push_back(root_.get());
  // Empties stack_ on a normal return and when the parse throws. Nodes read before an error stay
  // in the tree.
  struct Pop {
    std::vector<TXpgDOMNode*>& s;
    ~Pop() { s.clear(); }
  } pop{stack_};
  // The qualified calls matter: an unqualified Parse would reach the override in this class and
  // come back to Load without end.
  if (tolerant) TXpgReadXML::ParseTolerant(stream);
  else TXpgReadXML::Parse(stream);
}

void TXpgSimpleDOM::Parse(XmlStream& stream) { Load(stream, false); }
void TXpgSimpleDOM::ParseTolerant(XmlStream& stream) { Load(stream, true); }

void TXpgSimpleDOM::LoadFromString(std::u16string_view s) {
  XmlMemoryStream stream(core::utf16_to_utf8(s));
  Parse(stream);
}

void TXpgSimpleDOM::BeginTag() {
  // The stack is empty outside Load, so such an event adds nothing.
  if (stack_.empty()) return;
  TXpgDOMNode* node = stack_.back()->AddChild(GetQualifiedName());
  if (HasText()) {
    // Strips code units up to and including the space from both ends, control characters too;
    // inner ones stay. Text made of nothing else ends up empty.
    std::u16string text = GetText();
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] <= u' ') ++b;
    while (e > b && text[e - 1] <= u' ') --e;
    node->Text = text.substr(b, e - b);
  }
  for (int k = 0; k < Attributes.GetCount(); ++k) {
    // An attribute a tag repeats (no XML allows it; VML parts of real files do) is read once, the
    // first, so that a saved tree is XML again.
    if (node->Attributes.Find(Attributes.GetName(k))) continue;
    std::u16string value = Attributes.GetValue(k);
    XmlNormalizeText(value);
    node->AddAttribute(Attributes.GetName(k), value);
  }
  // The new node is the parent of following tags until its EndTag.
  stack_.push_back(node);
}

void TXpgSimpleDOM::EndTag() {
  // The root stays: a lenient parse may meet more end tags than start tags.
  if (stack_.size() > 1) stack_.pop_back();
}

void TXpgSimpleDOM::SaveToStream(XmlStream& stream) const {
  TXpgWriteXML writer;
  writer.BeginDocument(stream);
  if (root_->GetCount() == 0) return;
  struct Frame {
    const TXpgDOMNode* node;
    int next;
  };
  // Stands in for the call stack: one frame per element whose end tag is still due, with the index
  // of its next child.
  std::vector<Frame> open;
  auto write_node = [&](const TXpgDOMNode* node) {
    for (int k = 0; k < node->Attributes.GetCount(); ++k) {
      const TXpgDOMAttribute* a = node->Attributes.GetItem(k);
      writer.AddAttribute(a->Name, a->Value);
    }
    // Text goes out just for childless nodes; a node with children is written with its attributes
    // and children, without its Text.
    if (node->GetCount() == 0) {
      writer.Text = node->Text;
      writer.WriteTag(node->Name);
    } else {
      writer.WriteTagStart(node->Name);
      open.push_back({node, 0});
    }
  };
  // Further children of the root, which a lenient parse can leave, are not written.
  write_node(root_->GetItem(0));
  while (!open.empty()) {
    Frame& top = open.back();
    if (top.next < top.node->GetCount()) {
      // next has to advance before write_node runs: the push there may reallocate open and leave
      // top dangling, and top is not touched afterwards.
      write_node(top.node->GetItem(top.next++));
    } else {
      writer.WriteTagEnd();
      open.pop_back();
    }
  }
}

}  // namespace xml
