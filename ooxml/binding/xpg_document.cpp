#include "ooxml/binding/xpg_document.h"

namespace ooxml {

namespace {
// What a document's writer holds before it writes to the stream.
constexpr std::size_t kHeldBytes = 32768;

constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kDrawing = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kSheetDrawing = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
constexpr std::string_view kChart = "http://schemas.openxmlformats.org/drawingml/2006/chart";
constexpr std::string_view kVTypes = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
constexpr std::string_view kExtended = "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";

constexpr TXmlKnownNamespace kKnownNamespaces[] = {
    {kMain, "", kMain},
    {"http://purl.oclc.org/ooxml/spreadsheetml/main", "", kMain},
    {kRelationships, "r", kRelationships},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships", "r", kRelationships},
    {kDrawing, "a", kDrawing},
    {"http://purl.oclc.org/ooxml/drawingml/main", "a", kDrawing},
    {kSheetDrawing, "xdr", kSheetDrawing},
    {"http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing", "xdr", kSheetDrawing},
    {kChart, "c", kChart},
    {"http://purl.oclc.org/ooxml/drawingml/chart", "c", kChart},
    {kVTypes, "vt", kVTypes},
    {"http://purl.oclc.org/ooxml/officeDocument/docPropsVTypes", "vt", kVTypes},
    {kExtended, "", kExtended},
    {"http://purl.oclc.org/ooxml/officeDocument/extendedProperties", "", kExtended},
    {"http://schemas.openxmlformats.org/package/2006/content-types", "",
     "http://schemas.openxmlformats.org/package/2006/content-types"},
    {"http://schemas.openxmlformats.org/package/2006/relationships", "",
     "http://schemas.openxmlformats.org/package/2006/relationships"},
    {"http://schemas.openxmlformats.org/markup-compatibility/2006", "mc",
     "http://schemas.openxmlformats.org/markup-compatibility/2006"},
};

}  // namespace

std::span<const TXmlKnownNamespace> XpgKnownNamespaces() { return kKnownNamespaces; }

bool XpgNamesStrict(std::string_view Text) { return Text.find("http://purl.oclc.org/ooxml/") != Text.npos; }

bool XpgTransitionalText(std::string& Text) {
  if (!XpgNamesStrict(Text)) return false;
  for (const TXmlKnownNamespace& k : kKnownNamespaces) {
    if (k.Namespace == k.Declared) continue;
    for (std::size_t at = 0; (at = Text.find(k.Namespace, at)) != std::string::npos; at += k.Declared.size())
      Text.replace(at, k.Namespace.size(), k.Declared);
  }
  return true;
}

const TXpgUnitPolicy kXpgPackagePolicy{"package", true, false};
const TXpgUnitPolicy kXpgSpreadsheetPolicy{"spreadsheetml", false, true};
const TXpgUnitPolicy kXpgDrawingPolicy{"drawingml", false, true};

void TXPSAlternateContent::Activate(TXPGBase* current, std::size_t depth) {
  TXPGBase* parent = current;
  if (current == this) {
    // Inside other alternate content: the child taken reads into that parent, the others are skipped.
    const State* outer = states_.empty() ? nullptr : &states_.back();
    parent = (outer && outer->Reading && !outer->SkipSibling) ? outer->Parent : nullptr;
  }
  State s;
  s.Parent = parent;
  s.Depth = depth;
  states_.push_back(std::move(s));
}

TXPGBase* TXPSAlternateContent::HandleElement(TXPGReader& reader) {
  if (states_.empty()) return this;
  State& state = states_.back();
  // The mc:AlternateContent tag itself, and its direct children until the one taken.
  if (reader.Depth() <= state.Depth) {
    HoistDeclarations(reader.Attributes);
    return this;
  }
  if (!state.Reading) {
    const std::string_view local = reader.RawLocalName();
    if (reader.Depth() == state.Depth + 1 && local == "Fallback") {
      state.Reading = true;
      HoistDeclarations(reader.Attributes);
    }
    if (reader.Depth() == state.Depth + 1 && local == "Choice") {
      std::u16string needs;
      for (int i = 0; i < reader.Attributes.GetCount(); ++i)
        if (reader.Attributes.GetName(i) == u"Requires") needs = reader.Attributes.GetValue(i);
      if (state.Requires.empty()) state.Requires = needs;
      // A Strict file holds a sheet's legacy drawing (notes' shapes) only in such a choice, and in
      // its drawing part an empty one before a fallback that copies a note's shape.
      if (needs == u"v") {
        state.Reading = true;
        HoistDeclarations(reader.Attributes);
      }
    }
    // Only the first choice is looked into: the others hold the same object.
    if (reader.Depth() == state.Depth + 2 && state.Name.empty() &&
        (local.ends_with("Anchor") || local == "pic" || local == "sp" || local == "grpSp" || local == "cxnSp" ||
         local == "graphicFrame"))
      state.ChoiceObject = true;
    if (state.ChoiceObject && local == "cNvPr" && state.Name.empty())
      for (int i = 0; i < reader.Attributes.GetCount(); ++i)
        if (reader.Attributes.GetName(i) == u"name") state.Name = reader.Attributes.GetValue(i);
    // A camera picture: a picture showing a range of cells, linked to it.
    if (state.ChoiceObject && local == "cameraTool" && !state.Camera) {
      state.Camera = true;
      for (int i = 0; i < reader.Attributes.GetCount(); ++i)
        if (reader.Attributes.GetName(i) == u"cellRange") state.CameraRange = reader.Attributes.GetValue(i);
    }
    reader.AttributesTaken();
    return this;
  }
  if (reader.Depth() == state.Depth + 1) {
    // A sibling after the child taken: a later choice, or the fallback of a choice taken.
    state.SkipSibling = true;
    reader.AttributesTaken();
    return this;
  }
  if (state.SkipSibling) {
    reader.AttributesTaken();
    return this;
  }
  state.FallbackHeld = true;
  TXPGBase* result = state.Parent ? state.Parent->HandleElement(reader) : nullptr;
  // A parent that is an element group may not know the element; the handler absorbs it then.
  return result ? result : this;
}

void TXPSAlternateContent::HoistDeclarations(const TXpgXMLAttributeList& Attributes) {
  auto* root = Owner ? dynamic_cast<TXPGRootBase*>(&Owner->RootObject()) : nullptr;
  if (!root) return;
  for (int i = 0; i < Attributes.GetCount(); ++i) {
    const std::u16string& name = Attributes.GetName(i);
    if (!name.starts_with(u"xmlns:")) continue;
    // A prefix the document element declares already keeps its declaration there.
    const std::u16string start = name + u"=";
    bool declared = false;
    for (int j = 0; j < root->Attributes.GetCount() && !declared; ++j)
      declared = root->Attributes.GetItem(j).starts_with(start);
    if (!declared) root->Attributes.Add(Attributes.GetNameValueText(i));
  }
}

// A drawing object that only a newer program's choice holds (a linked picture, a form control's
// shape) is left out by name: the file offers nothing else for it.
void TXPSAlternateContent::ReportChoiceLeftOut(const State& S) {
  if (!Owner || !S.Parent) return;
  S.Parent->FChoiceLeftOut = true;
  std::u16string what = S.Camera ? u"Camera picture" : u"Drawing object";
  if (!S.Name.empty()) what += u" \"" + S.Name + u"\"";
  else what = S.Camera ? u"A camera picture" : u"A drawing object";
  if (S.Camera && !S.CameraRange.empty()) what += u" of " + S.CameraRange;
  Owner->Errors.Error(3, what + u" that only mc:Choice Requires=\"" + S.Requires + u"\" holds (no fallback) left out",
                      0);
}

TXPGReader::TXPGReader(TXPGDocBase& document, const TXpgUnitPolicy& policy) : document_(document), policy_(policy) {
  if (policy_.AlternateContent) alternate_ = std::make_unique<TXPSAlternateContent>(&document_);
}

void TXPGReader::Reset(TXPGBase* root) {
  current_ = root;
  stack_.clear();
  if (alternate_) alternate_->Reset();
}

void TXPGReader::BeginTag() {
  stack_.push_back(current_);
  if (stack_.size() > kMaxDepth) {
    // current_ stays: it takes this element's content without building objects for it.
    if (stack_.size() == kMaxDepth + 1) document_.Errors.Error(1, GetQualifiedName(), 0);
    return;
  }
  if (alternate_ && RawLocalName() == "AlternateContent") {
    alternate_->Activate(current_, stack_.size());
    current_ = alternate_.get();
  }
  attributes_taken_ = false;
  TXPGBase* next = current_->HandleElement(*this);
  // Only element groups answer nullptr; the object that asked them absorbs the element.
  if (next) current_ = next;
  if (!attributes_taken_ && (policy_.AttributesAlways || Attributes.GetCount() > 0))
    current_->HandleAttributes(Attributes);
  if (current_ == shortcut_target_ && !IsEmptyElement()) TakeShortcut();
}

void TXPGReader::EndTag() {
  if (stack_.empty()) return;
  current_ = stack_.back();
  stack_.pop_back();
  if (alternate_) alternate_->Closed(stack_.size());
  current_->AfterTag();
  if (current_ == shortcut_target_) TakeShortcut();
}

TXPGBase* TXPGRootBase::HandleElement(TXPGReader& reader) {
  TXPGBase* element = DispatchRoot(reader);
  if (!element) return this;
  // The root keeps what the document element's class does not bind; the class gets the rest, so
  // that no attribute is written twice.
  TXpgXMLAttributeList bound;
  for (int i = 0; i < reader.Attributes.GetCount(); ++i) {
    TXpgAttrName name(reader.Attributes, i);
    if (element->KnowsAttribute(name.Bytes())) bound.Add(reader.Attributes.GetName(i), reader.Attributes.GetValue(i));
    else Attributes.Add(reader.Attributes.GetNameValueText(i));
  }
  if (Owner && (Owner->Policy.AttributesAlways || bound.GetCount() > 0)) element->HandleAttributes(bound);
  reader.AttributesTaken();
  return element;
}

void TXPGRootBase::WriteRootAttributes(
    TXpgWriteXML& writer, std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> Declarations) {
  if (Declarations.size() == 0) {
    if (Attributes.GetCount() > 0) writer.AddAttributesRaw(Attributes.GetText());
    return;
  }
  // Laid out as the kept lines are, one per line.
  for (const auto& [name, value] : Declarations) {
    std::u16string line(name);
    line += u"=\"";
    line += value;
    line += u"\"\r\n";
    writer.AddAttributesRaw(line);
  }
  auto declared = [&](std::u16string_view line) {
    for (const auto& d : Declarations)
      if (line.size() > d.first.size() && line.starts_with(d.first) && line[d.first.size()] == u'=') return true;
    return false;
  };
  for (int i = 0; i < Attributes.GetCount(); ++i) {
    const std::u16string line = Attributes.GetItem(i);
    if (declared(line)) continue;
    writer.AddAttributesRaw(line + u"\r\n");
  }
}

TXPGDocBase::TXPGDocBase(const TXpgUnitPolicy& policy) : Policy(policy), Reader(*this, policy) {
  Reader.SetKnownNamespaces(XpgKnownNamespaces());
}

TXPGDocBase::~TXPGDocBase() = default;

void TXPGDocBase::LoadFromStream(XmlStream& stream) {
  Reader.Reset(&RootObject());
  Reader.Clear();
  Reader.Parse(stream);
  Reader.Reset(&RootObject());
}

void TXPGDocBase::SaveToStream(XmlStream& stream) {
  Writer = TXpgWriteXML();
  // A part of a million cells is some three million lines: they reach the stream in blocks.
  Writer.HoldLines(kHeldBytes);
  Writer.BeginDocument(stream);
  TXPGBase& root = RootObject();
  root.CheckAssigned();
  root.WriteElements(Writer);
  Writer.Flush();
}

}  // namespace ooxml
