// The reader that routes start and end tags through a stack of element objects, the alternate-content
// handler, the root pseudo-element that keeps the document element's attributes, and the document
// base that ties reader, writer, error collector and root together.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ooxml/binding/xpg_base.h"
#include "xml/typed_lists.h"

namespace ooxml {

// What differs between the units of generated bindings.
struct TXpgUnitPolicy {
  const char* Name;
  // Hand the attribute list of every start tag to HandleAttributes, also an empty one.
  bool AttributesAlways;
  // Read mc:AlternateContent by reading the choice taken or the fallback in its place.
  bool AlternateContent;
};

// Package parts: relationships, content types, document properties, external links.
extern const TXpgUnitPolicy kXpgPackagePolicy;
extern const TXpgUnitPolicy kXpgSpreadsheetPolicy;
extern const TXpgUnitPolicy kXpgDrawingPolicy;

class TXPGReader;

// The namespaces of the package and of every unit, under the prefixes the bindings know them by
// (the SpreadsheetML main namespace, and those of content types, package relationships and
// document properties, without one), each Strict namespace beside the transitional one it stands
// for: a part read with other prefixes, or in Strict, meets the bindings as they know it.
std::span<const TXmlKnownNamespace> XpgKnownNamespaces();
// Whether XML text names a Strict namespace.
bool XpgNamesStrict(std::string_view Text);
// Rewrites the Strict namespaces named in XML text as the transitional ones they stand for;
// answers whether the text named any.
bool XpgTransitionalText(std::string& Text);

// Reads mc:AlternateContent: the content of the first mc:Choice that requires only VML (which the
// library reads), else of mc:Fallback, goes to the element that was current when
// mc:AlternateContent began; everything else is absorbed. Nested alternate content keeps its own
// state; inside a skipped mc:Choice it is skipped whole.
class TXPSAlternateContent : public TXPGBase {
public:
  // owner: the document whose reader routes mc:AlternateContent here (not owned).
  explicit TXPSAlternateContent(TXPGDocBase* owner) : TXPGBase(owner) {}
  // mc:AlternateContent began at reader depth depth, with current the object current before it.
  void Activate(TXPGBase* current, std::size_t depth);
  // The reader's depth after an end tag: states of closed alternate content are dropped, each
  // drawing object of a choice without a fallback named as left out.
  void Closed(std::size_t depth) {
    while (!states_.empty() && states_.back().Depth > depth) {
      if (states_.back().ChoiceObject && !states_.back().FallbackHeld) ReportChoiceLeftOut(states_.back());
      states_.pop_back();
    }
  }
  // Forgets all alternate content still open (a new parse begins).
  void Reset() { states_.clear(); }
  // A start tag inside alternate content: the object that takes it, or this one, which absorbs it.
  TXPGBase* HandleElement(TXPGReader& reader) override;
  void HandleAttributes(TXpgXMLAttributeList&) override {}

private:
  struct State {
    TXPGBase* Parent = nullptr;  // nullptr: everything inside is skipped
    std::size_t Depth = 0;
    // Reading: the content of the child taken (a choice or the fallback) goes to Parent;
    // SkipSibling: a later child at this level began, and it is skipped whole.
    bool Reading = false;
    bool SkipSibling = false;
    // Of the first mc:Choice: whether it holds a drawing object (its anchor, or the object alone
    // inside an anchor), its Requires, the object's name, and the range a camera picture shows;
    // whether mc:Fallback holds anything.
    bool ChoiceObject = false;
    std::u16string Requires, Name;
    bool Camera = false;
    std::u16string CameraRange;
    bool FallbackHeld = false;
  };
  void ReportChoiceLeftOut(const State& S);
  // The namespace declarations of mc:AlternateContent and mc:Fallback go to the document element,
  // which is written: the content read from the fallback may use their prefixes (in kept attributes,
  // in an mc:Ignorable), and those tags are not written again.
  void HoistDeclarations(const TXpgXMLAttributeList& Attributes);
  std::vector<State> states_;
};

class TXPGReader : public TXpgReadXML {
public:
  // Reads into document under policy; both must outlive the reader.
  TXPGReader(TXPGDocBase& document, const TXpgUnitPolicy& policy);

  // Forgets what an earlier (possibly failed) parse left: current := root, empty stack.
  void Reset(TXPGBase* root);
  void BeginTag() override;
  void EndTag() override;

  // Elements nested deeper than this are absorbed by the object that is current there (and
  // reported), so the object tree that later code walks recursively stays shallow.
  static constexpr std::size_t kMaxDepth = 256;

  // The object that takes the current element's content, and how many start tags are open.
  TXPGBase* Current() const { return current_; }
  std::size_t Depth() const { return stack_.size(); }
  // The handler of the current start tag took its attributes itself.
  void AttributesTaken() { attributes_taken_ = true; }
  // Content of Target that its owner reads from the bytes themselves, faster than through the
  // objects: after each start or end tag that leaves Target current, Take gets the bytes that
  // follow (Following()) and answers how many of them it took, whole elements each, 0 for none.
  // What it does not take is read as usual. A null Target ends it.
  void SetShortcut(TXPGBase* Target, std::function<std::size_t(std::string_view)> Take) {
    shortcut_target_ = Target;
    shortcut_ = std::move(Take);
  }

private:
  TXPGDocBase& document_;
  const TXpgUnitPolicy& policy_;
  TXPGBase* current_ = nullptr;
  std::vector<TXPGBase*> stack_;
  std::unique_ptr<TXPSAlternateContent> alternate_;
  bool attributes_taken_ = false;
  TXPGBase* shortcut_target_ = nullptr;
  std::function<std::size_t(std::string_view)> shortcut_;
  void TakeShortcut() {
    // The owner reads the bytes as written: only where they are the names it knows.
    if (!NamesAsWritten()) return;
    if (const std::size_t n = shortcut_(Following())) Skip(n);
  }
};

// Stands above the document element: keeps the attributes of the document element that its class
// does not bind (namespace declarations and the like) as Name="Value" lines and writes them back.
class TXPGRootBase : public TXPGBase {
public:
  // owner: the document it stands in (not owned); element_count as TXPGBase's.
  explicit TXPGRootBase(TXPGDocBase* owner, int element_count = 0) : TXPGBase(owner, element_count, 0) {}
  // The document element's object, given the attributes its class binds; this for a name not known.
  TXPGBase* HandleElement(TXPGReader& reader) override;
  void Clear() override {
    TXPGBase::Clear();
    Attributes.Clear();
  }

  TStringXpgList Attributes;

protected:
  // Picks the document element's object, or reports the name and returns nullptr.
  virtual TXPGBase* DispatchRoot(TXPGReader& reader) = 0;
  // The kept attributes. Declarations names the namespace declarations (name, namespace) that the
  // document element carries whatever was read: they come first, and a kept line of the same name
  // is left out, so that the elements of every unit written into the part find their prefixes.
  void WriteRootAttributes(
      TXpgWriteXML& writer,
      std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> Declarations = {});
};

class TXPGDocBase {
public:
  // policy must outlive the document.
  explicit TXPGDocBase(const TXpgUnitPolicy& policy);
  virtual ~TXPGDocBase();
  TXPGDocBase(const TXPGDocBase&) = delete;
  TXPGDocBase& operator=(const TXPGDocBase&) = delete;

  // Parses a whole part into the root's objects. The reader starts from a clean state each time.
  void LoadFromStream(XmlStream& stream);
  // Declaration, presence recomputed, then the root's elements.
  void SaveToStream(XmlStream& stream);

  const TXpgUnitPolicy& Policy;
  TXpgPErrors Errors;
  TXPGReader Reader;
  TXpgWriteXML Writer;

protected:
  virtual TXPGBase& RootObject() = 0;
  // Alternate content moves its namespace declarations to the document element.
  friend class TXPSAlternateContent;
};

}  // namespace ooxml
