/*
 * Reads and writes an Open XML package as a tree of relationships laid over a zip archive. On
 * reading, the content types are loaded first, then the .rels parts are followed recursively from
 * the root, one item per relationship, so a part related twice has two items. On writing, callers
 * create items and store their parts, and closing adds the content types and the .rels parts,
 * which depend on what was stored. Reading sets a flag on items, and the unread ones can be
 * collected with their bytes to be kept. Recoverable damage goes to the problem list, while misuse
 * raises.
 */
#include "ooxml/opc/opc_container.h"

#include <algorithm>

#include "core/unicode.h"
#include "ooxml/binding/gen/content_types.h"
#include "ooxml/binding/gen/opc_relationships.h"
#include "ooxml/opc/opc_streams.h"

namespace ooxml {

namespace {

constexpr char16_t kContentTypesPart[] = u"[Content_Types].xml";
constexpr char16_t kContentTypesNamespace[] = u"http://schemas.openxmlformats.org/package/2006/content-types";
// The type given to a part when neither its name nor the table of known extensions says more.
constexpr char16_t kOctetStream[] = u"application/octet-stream";
// A kept part larger than this is not held in memory.
constexpr std::int64_t kMaxKeptPartSize = 512LL * 1024 * 1024;

// Relationship ids are indexed in upper case, so "rId5" and "rid5" are one key. The spelling as
// given stays with the child and is what gets written.
std::string IdKey(std::string_view id) { return core::ascii_upper(id); }

// Gives the text after the last dot of the last segment: "xl/media/image1.png" gives "png" and
// "_rels/.rels" gives "rels". In "a.b/c" the dot belongs to a directory, so the result is empty.
std::u16string ExtensionOf(const std::u16string& PartName) {
  auto slash = PartName.rfind(u'/');
  auto dot = PartName.rfind(u'.');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
  return PartName.substr(dot + 1);
}

void SaveDocument(TXPGDocBase& Doc, io::TMemoryStream& Out) {
  XmlOverTStream xs(Out);
  Doc.SaveToStream(xs);
}

}  // namespace

[[noreturn]] void OPCRaise(const std::u16string& Message) { throw workbook::Exception(std::u16string_view(Message)); }
[[noreturn]] void OPCRaise(const char* Message) { throw workbook::Exception(std::string(Message)); }

// ---- names ----------------------------------------------------------------------------------

std::u16string OPCStripSlashes(std::u16string S) {
  // At most one slash goes from each end. The second test for empty is needed because "/" alone is
  // already used up by the first line.
  if (!S.empty() && S.back() == u'/') S.pop_back();
  if (!S.empty() && S.front() == u'/') S.erase(0, 1);
  return S;
}

// For example "xl/worksheets/../drawings/drawing1.xml" becomes "xl/drawings/drawing1.xml", while
// "a/../../b" becomes "../b", which OPCIsValidPartName then refuses. Leading and trailing slashes
// go too, since they only make empty segments.
std::u16string OPCNormalizePath(std::u16string S) {
  // Segment by segment: "x/.." cancels, "." and empty segments vanish. A ".." with nothing left to
  // cancel stays at the front, so that such a name is recognised as leaving the package.
  std::vector<std::u16string> out;
  std::size_t start = 0;
  // The bound is "<=" so that the last segment, which has no slash after it, is still taken; start
  // then becomes size + 1 and the loop ends.
  while (start <= S.size()) {
    std::size_t end = S.find(u'/', start);
    if (end == std::u16string::npos) end = S.size();
    std::u16string seg = S.substr(start, end - start);
    if (seg == u"..") {
      if (!out.empty() && out.back() != u"..") {
        out.pop_back();
      } else {
        out.push_back(seg);
      }
    } else if (!seg.empty() && seg != u".") {
      out.push_back(std::move(seg));
    }
    start = end + 1;
  }
  std::u16string r;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i) r += u'/';
    r += out[i];
  }
  return r;
}

// Expects a name relative to the package root, without a leading slash, as GetPartName returns it.
// Empty, "." and ".." segments are refused, so a name that still climbs out after normalizing
// fails here.
bool OPCIsValidPartName(const std::u16string& PartName) {
  if (PartName.empty() || PartName.front() == u'/' || PartName.back() == u'/') return false;
  // The length 3 is given because the set holds a NUL character, which would otherwise end the
  // literal after the backslash.
  if (PartName.find_first_of(std::u16string(u"\\\0:", 3)) != std::u16string::npos) return false;
  std::size_t start = 0;
  while (start <= PartName.size()) {
    std::size_t end = PartName.find(u'/', start);
    if (end == std::u16string::npos) end = PartName.size();
    std::u16string_view seg(PartName.data() + start, end - start);
    if (seg.empty() || seg == u"." || seg == u"..") return false;
    start = end + 1;
  }
  return true;
}

// Letter case of the extension is ignored, as the table is in lower case: "PNG" gives image/png.
// An unknown or empty extension gives the octet-stream type, so the result is never empty.
std::u16string OPCContentTypeForExtension(const std::u16string& Extension) {
  static const std::pair<const char16_t*, const char16_t*> kKnown[] = {
      {u"rels", u"application/vnd.openxmlformats-package.relationships+xml"},
      {u"xml", u"application/xml"},
      {u"vml", u"application/vnd.openxmlformats-officedocument.vmlDrawing"},
      {u"bin", u"application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings"},
      {u"png", u"image/png"},
      {u"jpeg", u"image/jpeg"},
      {u"jpg", u"image/jpeg"},
      {u"jpe", u"image/jpeg"},
      {u"gif", u"image/gif"},
      {u"bmp", u"image/bmp"},
      {u"dib", u"image/bmp"},
      {u"tif", u"image/tiff"},
      {u"tiff", u"image/tiff"},
      {u"svg", u"image/svg+xml"},
      {u"ico", u"image/x-icon"},
      {u"wmf", u"image/x-wmf"},
      {u"emf", u"image/x-emf"},
      {u"wmz", u"image/x-wmz"},
      {u"emz", u"image/x-emz"},
      {u"pict", u"image/pict"},
      {u"pct", u"image/pict"},
      {u"wdp", u"image/vnd.ms-photo"},
      {u"webp", u"image/webp"},
      {u"xlsx", u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {u"docx", u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {u"pptx", u"application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {u"xls", u"application/vnd.ms-excel"},
      {u"doc", u"application/msword"},
      {u"odttf", u"application/vnd.openxmlformats-officedocument.obfuscatedFont"},
      {u"txt", u"text/plain"},
      {u"csv", u"text/csv"},
  };
  std::u16string e = core::ascii_lower(Extension);
  for (const auto& [ext, type] : kKnown) {
    if (e == ext) return type;
  }
  return kOctetStream;
}

// ---- items ----------------------------------------------------------------------------------

TOPCItem::TOPCItem(TOPCContainer* container, TOPCItem* parent)
    : Container(container), Parent(parent), Index(parent ? parent->GetCount() : -1) {}

TOPCItem::~TOPCItem() { ClearChildren(); }

// index_ and targets_ hold positions in children_, so the three must be emptied together. Pointers
// to items below this one are dangling afterwards.
void TOPCItem::ClearChildren() {
  Data.reset();
  children_.clear();
  index_.clear();
  targets_.clear();
}

TOPCItem* TOPCItem::GetItem(int I) const {
  if (I < 0 || I >= GetCount()) workbook::RaiseListIndexError(I);
  return children_[static_cast<std::size_t>(I)].second.get();
}

// The id is not stored in the item but in the parent's list beside it, and is found by Index. The
// root has no parent and gives an empty id.
std::string TOPCItem::GetId() const {
  if (!Parent || Index < 0 || Index >= Parent->GetCount()) return {};
  return Parent->children_[static_cast<std::size_t>(Index)].first;
}

// Puts together again what SetTarget took apart. The root directory needs its own case: "/" and
// "book.xml" must give "/book.xml", not "//book.xml".
std::u16string TOPCItem::GetTarget() const {
  if (Directory.empty()) return FileName;
  if (Directory == u"/") return u"/" + FileName;
  return Directory + u"/" + FileName;
}

// TargetMode must be set before this is called. An external target is kept whole in FileName,
// since the slashes of a URL are no package directories; an internal "../drawings/drawing1.xml" is
// split into "../drawings" and "drawing1.xml".
void TOPCItem::SetTarget(const std::u16string& Target) {
  if (TargetMode != kOPCInternal) {
    FileName = Target;
    return;
  }
  auto p = Target.rfind(u'/');
  if (p == std::u16string::npos) {
    Directory.clear();
    FileName = Target;
  } else if (p == 0) {
    // "/book.xml": absolute, in the package root.
    Directory = u"/";
    FileName = Target.substr(1);
  } else {
    Directory = Target.substr(0, p);
    FileName = Target.substr(p + 1);
  }
}

// Resolves the target against the directories of the items above it. A drawing with Directory
// "../drawings", under a sheet with "worksheets", under a workbook with "xl", builds up
// "xl/worksheets/../drawings/drawing1.xml" and normalizes to "xl/drawings/drawing1.xml". The name
// can still begin with "..", so callers check it with OPCIsValidPartName.
std::u16string TOPCItem::GetPartName() const {
  if (!Directory.empty() && Directory.front() == u'/') {
    return OPCNormalizePath(Directory.substr(1) + u"/" + FileName);
  }
  std::u16string result = OPCStripSlashes(FileName);
  // The climb ends at the root, the item with an empty FileName, or at the first absolute
  // directory, above which nothing counts.
  for (const TOPCItem* item = this; item && !item->FileName.empty(); item = item->Parent) {
    if (item->Directory.empty()) continue;
    result = OPCStripSlashes(item->Directory) + u"/" + result;
    if (item->Directory.front() == u'/') break;
  }
  return OPCNormalizePath(result);
}

std::u16string TOPCItem::GetDirectory() const {
  std::u16string name = GetPartName();
  auto p = name.rfind(u'/');
  return p == std::u16string::npos ? std::u16string() : name.substr(0, p);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". The root has neither directory nor file
// name and gives "/_rels/.rels", from which the leading slash is dropped to match the names in the
// archive.
std::u16string TOPCItem::GetRelsPartName() const {
  std::u16string r = GetDirectory() + u"/_rels/" + FileName + u".rels";
  if (r.size() > 1 && r.front() == u'/') r.erase(0, 1);
  return r;
}

// Starts from the number of children plus one and steps over ids in use: with children rId1 and
// rId3 the first try is rId3, which is taken, so the result is rId4.
std::string TOPCItem::NextRelId() const {
  int n = GetCount() + 1;
  // A read tree may already use the next number for another relationship.
  while (index_.count(IdKey("rId" + std::to_string(n)))) ++n;
  return "rId" + std::to_string(n);
}

// GetCount() is the new child's position only until the last line appends it, so both indexes are
// filled first. The child's own Index was taken from the same count when it was constructed, so no
// other child may be added in between.
void TOPCItem::AddChildItem(std::string Id, std::unique_ptr<TOPCItem> Child) {
  std::string key = IdKey(Id);
  if (index_.count(key)) {
    // The second child with an id still joins children_ and is walked and written, but FindById
    // goes on giving the first.
    Container->AddProblem(u"Duplicate relationship id \"" + core::utf8_to_utf16(Id) + u"\" in " + GetRelsPartName());
  } else {
    index_.emplace(std::move(key), GetCount());
  }
  // emplace keeps the first entry, so of several children with the same target FindByTarget gives
  // the earliest.
  targets_.emplace(Child->GetTarget(), GetCount());
  children_.emplace_back(std::move(Id), std::move(Child));
}

TOPCItem* TOPCItem::AddChild(const std::u16string& Type, const std::u16string& Target, std::string Id) {
  // One relationship per target: when the target is there already, its item is returned and the
  // Type and Id passed in are ignored. Callers that need the id must ask the returned item for it.
  if (TOPCItem* existing = FindByTarget(Target)) return existing;
  auto child = std::make_unique<TOPCItem>(Container, this);
  child->RelType = Type;
  child->SetTarget(Target);
  child->OpenMode = kOPCWriting;
  TOPCItem* raw = child.get();
  AddChildItem(Id.empty() ? NextRelId() : std::move(Id), std::move(child));
  return raw;
}

// Unlike AddChild this does not look for an existing target, so two calls with the same URL make
// two relationships with ids of their own.
TOPCItem* TOPCItem::AddExternalChild(const std::u16string& Type, const std::u16string& Target, std::string Id) {
  auto child = std::make_unique<TOPCItem>(Container, this);
  child->TargetMode = kOPCExternal;
  child->RelType = Type;
  child->FileName = Target;
  child->OpenMode = kOPCWriting;
  TOPCItem* raw = child.get();
  AddChildItem(Id.empty() ? NextRelId() : std::move(Id), std::move(child));
  return raw;
}

namespace {

// A Strict package names its relationship types in the purl.oclc.org namespace: each stands for the
// transitional type it maps to, which is what the package is read (and saved) as.
std::u16string TransitionalRelType(const std::u16string& Type) {
  static constexpr std::u16string_view kStrict = u"http://purl.oclc.org/ooxml/officeDocument/relationships/";
  // Types outside the Strict namespace pass unchanged, among them those that are transitional
  // already.
  if (!Type.starts_with(kStrict)) return Type;
  std::u16string_view rest = std::u16string_view(Type).substr(kStrict.size());
  // These two names are spelled differently in the two namespaces; the others carry over with only
  // the prefix replaced.
  if (rest == u"extendedProperties") rest = u"extended-properties";
  else if (rest == u"customProperties") rest = u"custom-properties";
  return u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + std::u16string(rest);
}

}  // namespace

// Adds one relationship that was read, then follows the relationships of its target at once, so
// the tree is built depth first.
TOPCItem* TOPCItem::AddFromRelationship(const opc::TCT_Relationship& Rel) {
  // Counts relationships over the whole package, not per part, and starts again at Clear. Going
  // over the limit raises and ends the load, unlike the depth and repeat limits, which only report
  // a problem.
  if (++Container->itemCount_ > TOPCContainer::kMaxItems) OPCRaise("OPC: too many relationships in package");
  auto child = std::make_unique<TOPCItem>(Container, this);
  // Only "Internal" is internal; "External" and any other text that was read mean external, an
  // absent attribute means internal.
  if (Rel.TargetMode != opc::ST_TargetMode_::XPG_UNSET)
    child->TargetMode = Rel.TargetMode == opc::ST_TargetMode_::Internal ? kOPCInternal : kOPCExternal;
  child->RelType = TransitionalRelType(Rel.Type);
  child->SetTarget(Rel.Target);
  child->Text = Rel.Text;
  TOPCItem* raw = child.get();
  AddChildItem(core::utf16_to_utf8(Rel.Id), std::move(child));
  // The depth is the number of parts now being expanded, the root included.
  raw->LoadRelationships(static_cast<int>(Container->loading_.size()));
  return raw;
}

void TOPCItem::LoadRelationships() { LoadRelationships(static_cast<int>(Container->loading_.size())); }

// Reads the .rels part belonging to this item and adds a child for each relationship in it. When a
// check fails the item stays in the tree without children, and apart from an item that simply has
// no .rels part or is external, a problem says why.
void TOPCItem::LoadRelationships(int Depth) {
  TOPCContainer& c = *Container;
  if (!c.zip_ || TargetMode != kOPCInternal) return;
  std::u16string part = GetPartName();
  if (Parent) {
    // Targets outside the package have no relationships to follow.
    if (!OPCIsValidPartName(part)) {
      c.AddProblem(u"Relationship target \"" + GetTarget() + u"\" is not a valid part name");
      return;
    }
  }
  std::u16string rels = GetRelsPartName();
  if (c.zip_->IndexOf(rels) < 0) return;
  // loading_ holds the parts on the path from the root down to here. If a sheet relates a drawing
  // that relates the same sheet, the second sheet item is created but not expanded. Without this
  // the recursion would go on until another limit stopped it.
  for (const auto& open : c.loading_) {
    if (core::ascii_iequals(open, part)) {
      c.AddProblem(u"Relationships of \"" + part + u"\" lead back to it; the cycle is not followed");
      return;
    }
  }
  if (Depth >= TOPCContainer::kMaxDepth) {
    c.AddProblem(u"Relationships nested too deep at \"" + part + u"\"; not followed");
    return;
  }
  // A part reached over several paths is expanded again under each, since each has its own item.
  // Only these repeats are counted, because the right side of the test runs only when the name was
  // in expanded_ before; this bounds trees in which shared parts multiply at each level.
  if (!c.expanded_.insert(core::ascii_lower(part)).second && ++c.repeats_ > TOPCContainer::kMaxRepeats) {
    // True only for the first repeat over the limit, so the problem is reported once however many
    // follow.
    if (c.repeats_ == TOPCContainer::kMaxRepeats + 1) {
      c.AddProblem(u"Parts related too many times over; \"" + part + u"\" and later repeats not followed");
    }
    return;
  }
  opc::TXPGDocOPC doc;
  try {
    std::unique_ptr<io::TStream> s = c.zip_->OpenFile(rels);
    XmlOverTStream xs(*s);
    doc.LoadFromStream(xs);
  } catch (const core::Error& e) {
    // An unreadable .rels part costs only the items below this one; the rest of the package is
    // still loaded.
    c.AddProblem(u"Relationships part \"" + rels + u"\" can not be read: " + core::utf8_to_utf16(e.what()));
    return;
  }
  opc::TCT_Relationships* list = doc.GetRelationships();
  if (!list) return;
  c.loading_.push_back(part);
  // The name is popped by a destructor because AddFromRelationship can raise. A name left behind
  // would look like an open part to the cycle check and add to the depth.
  struct Pop {
    std::vector<std::u16string>& v;
    ~Pop() { v.pop_back(); }
  } pop{c.loading_};
  for (int i = 0; i < list->Relationship.Count(); ++i) AddFromRelationship(*list->Relationship[i]);
}

// Must run after the parts are stored, since it asks the archive which targets exist. Works down
// the tree, storing one .rels part for each item that has children.
void TOPCItem::WriteRelationships() {
  TOPCContainer& c = *Container;
  if (GetCount() > 0) {
    std::u16string rels = GetRelsPartName();
    if (c.HasPart(rels)) {
      // The same part related from two sources: its relationships are written once.
      c.AddProblem(u"Relationships part \"" + rels + u"\" written once only");
    } else {
      opc::TXPGDocOPC doc;
      if (!c.RelsNamespace.empty()) doc.Root().Attributes.AddAttribute(u"xmlns", c.RelsNamespace);
      doc.Root().Relationships = std::make_unique<opc::TCT_Relationships>(&doc);
      for (const auto& [id, child] : children_) {
        // Every internal relationship written names a part the package holds: one whose part was
        // never stored (a kept part's target the save no longer has) is left out, said with the
        // id its source's markup may still name. A hyperlink names a place (a cell of the
        // workbook, a document beside it), not a part.
        if (child->TargetMode == kOPCInternal && !child->RelType.ends_with(u"/hyperlink") &&
            !child->GetTarget().starts_with(u'#') && !c.HasPart(child->GetPartName())) {
          c.AddProblem(u"Relationship \"" + core::utf8_to_utf16(id) + u"\" of " +
                       (Parent ? u"\"" + GetPartName() + u"\"" : std::u16string(u"the package")) + u" to \"" +
                       child->GetPartName() + u"\" left out: the save holds no such part");
          continue;
        }
        opc::TCT_Relationship* r = doc.Root().Relationships->Relationship.Add();
        // Ids and targets are written as they stand in the tree, because the markup of the source
        // part refers to its relationships by these ids.
        r->Id = core::utf8_to_utf16(id);
        r->Type = child->RelType;
        // The attribute is written only for external targets; when it is absent, the relationship
        // is read as internal.
        if (child->TargetMode != kOPCInternal) r->TargetMode = opc::ST_TargetMode_::External;
        r->Target = child->GetTarget();
      }
      io::TMemoryStream ms;
      SaveDocument(doc, ms);
      c.zip_->AddFile(rels, ms);
    }
  }
  for (const auto& entry : children_) entry.second->WriteRelationships();
}

// With ClearFirst false the matches are added behind what List holds, and the answer then covers
// the earlier entries too. List only points at the items; the tree owns them.
bool TOPCItem::FindByType(const std::u16string& Type, TOPCItemList& List, bool ClearFirst) const {
  if (ClearFirst) List.Clear();
  for (const auto& entry : children_) {
    if (entry.second->RelType == Type) List.Add(entry.second.get());
  }
  return List.Count() > 0;
}

// Null means there is none. A second child of the type raises, so use FindByType where several are
// allowed.
TOPCItem* TOPCItem::FindSingleByType(const std::u16string& Type) const {
  TOPCItem* found = nullptr;
  for (const auto& entry : children_) {
    if (entry.second->RelType != Type) continue;
    if (found) OPCRaise(u"OPC: only one item of type " + Type + u" excpected");
    found = entry.second.get();
  }
  return found;
}

TOPCItem* TOPCItem::FindById(const std::string& Id) const {
  auto it = index_.find(IdKey(Id));
  return it == index_.end() ? nullptr : children_[static_cast<std::size_t>(it->second)].second.get();
}

// Compares the target as spelled, not the part it resolves to: "/xl/styles.xml" and "styles.xml"
// are different targets even if both lead to one part.
TOPCItem* TOPCItem::FindByTarget(const std::u16string& Target) const {
  auto it = targets_.find(Target);
  return it == targets_.end() ? nullptr : children_[static_cast<std::size_t>(it->second)].second.get();
}

std::u16string TOPCItem::GetTargetOfId(const std::string& Id) const {
  TOPCItem* item = FindById(Id);
  return item ? item->GetTarget() : std::u16string();
}

// Marks the item and everything below it as read, which keeps the whole branch out of
// CollectUnread.
void TOPCItem::MarkReadTree() {
  ReadFlag = 1;
  for (const auto& entry : children_) entry.second->MarkReadTree();
}

TOPCItem* TOPCItemList::GetItem(int I) const {
  if (I < 0 || I >= Count()) workbook::RaiseListIndexError(I);
  return items_[static_cast<std::size_t>(I)];
}

// ---- content types --------------------------------------------------------------------------

void TOPC_ContentTypes::AddDefault(const std::u16string& Extension, const std::u16string& Type) {
  // The first entry for an extension stays; SetDefault is the one that replaces.
  if (IndexOfDefault(Extension) >= 0) return;
  auto d = std::make_unique<TOPC_ContentTypeDefault>();
  d->Extension = Extension;
  d->ContentType = Type;
  items_.push_back(std::move(d));
}

void TOPC_ContentTypes::AddOverride(std::u16string PartName, const std::u16string& Type) {
  // Overrides are held with a leading slash, so "xl/workbook.xml" and "/xl/workbook.xml" are the
  // same entry. The first type given for a part stays.
  if (!PartName.empty() && PartName.front() != u'/') PartName.insert(PartName.begin(), u'/');
  if (IndexOfOverride(PartName) >= 0) return;
  auto o = std::make_unique<TOPC_ContentTypeOverride>();
  o->PartName = std::move(PartName);
  o->ContentType = Type;
  items_.push_back(std::move(o));
}

// Ignores letter case, so a package's "PNG" changes the type of the standard "png" entry instead
// of adding a second one beside it.
void TOPC_ContentTypes::SetDefault(const std::u16string& Extension, const std::u16string& Type) {
  for (const auto& item : items_) {
    auto* d = dynamic_cast<TOPC_ContentTypeDefault*>(item.get());
    if (d && core::ascii_iequals(d->Extension, Extension)) {
      d->ContentType = Type;
      return;
    }
  }
  AddDefault(Extension, Type);
}

int TOPC_ContentTypes::IndexOfDefault(const std::u16string& Extension) const {
  for (int i = 0; i < Count(); ++i) {
    auto* d = dynamic_cast<TOPC_ContentTypeDefault*>(items_[static_cast<std::size_t>(i)].get());
    if (d && d->Extension == Extension) return i;
  }
  return -1;
}

int TOPC_ContentTypes::IndexOfOverride(const std::u16string& PartName) const {
  for (int i = 0; i < Count(); ++i) {
    auto* o = dynamic_cast<TOPC_ContentTypeOverride*>(items_[static_cast<std::size_t>(i)].get());
    if (o && o->PartName == PartName) return i;
  }
  return -1;
}

TOPC_ContentType* TOPC_ContentTypes::GetItem(int I) const {
  if (I < 0 || I >= Count()) workbook::RaiseListIndexError(I);
  return items_[static_cast<std::size_t>(I)].get();
}

// Replaces the whole table, Overrides included. The Spreadsheet flag picks the column: "vml" and
// "bin" are entered only for a spreadsheet, "bmp" only otherwise.
void TOPC_ContentTypes::LoadDefaults() {
  struct Row {
    const char16_t* Extension;
    bool InSpreadsheet;
    bool InPlain;
  };
  static const Row kDefaults[] = {
      {u"rels", true, true}, {u"xml", true, true},  {u"vml", true, false}, {u"bin", true, false}, {u"jpeg", true, true},
      {u"png", true, true},  {u"bmp", false, true}, {u"wmf", true, true},  {u"emf", true, true},
  };
  items_.clear();
  for (const Row& r : kDefaults) {
    if (Spreadsheet ? r.InSpreadsheet : r.InPlain) AddDefault(r.Extension, OPCContentTypeForExtension(r.Extension));
  }
}

// An Override for the part goes before the Default for its extension, whatever their order in the
// list. PartName may come with or without a leading slash. An empty result means the part has no
// type, which is what AddMissingContentTypes tests for.
std::u16string TOPC_ContentTypes::ContentTypeOf(const std::u16string& PartName) const {
  std::u16string slashed = PartName.empty() || PartName.front() != u'/' ? u"/" + PartName : PartName;
  for (const auto& item : items_) {
    auto* o = dynamic_cast<TOPC_ContentTypeOverride*>(item.get());
    if (o && core::ascii_iequals(o->PartName, slashed)) return o->ContentType;
  }
  std::u16string ext = ExtensionOf(PartName);
  if (ext.empty()) return {};
  for (const auto& item : items_) {
    auto* d = dynamic_cast<TOPC_ContentTypeDefault*>(item.get());
    if (d && core::ascii_iequals(d->Extension, ext)) return d->ContentType;
  }
  return {};
}

// ---- container ------------------------------------------------------------------------------

TOPCContainer::TOPCContainer()
    : root_(std::make_unique<TOPCItem>(this, nullptr)), contentTypes_(std::make_unique<TOPC_ContentTypes>()) {
  root_->RelType = kOPCRootRelType;
}

TOPCContainer::~TOPCContainer() = default;

// Empties the tree and resets the counters that limit a load. Problems and the open archive are
// left alone. Item pointers held by callers are invalid afterwards.
void TOPCContainer::Clear() {
  root_->ClearChildren();
  contentTypes_->Reset();
  written_.clear();
  expanded_.clear();
  repeats_ = 0;
  itemCount_ = 0;
}

void TOPCContainer::OpenRead(io::TStream& Stream, bool AlternateZip) {
  // Close must come between two reads, even though closing a read package does little more than
  // set the state.
  if (State != kOPCClosed) OPCRaise("OPC is allready open");
  zip_.reset();
  if (AlternateZip) OPCRaise("No alternate Zip defined.");
  zip_ = std::make_unique<io::TXLSZipArchiveIntfXLS>();
  Clear();
  // Cleared before the archive is opened, so the list holds what this load reports, beginning with
  // the repeated names below.
  Problems.clear();
  State = kOPCReading;
  zip_->OpenRead(Stream);
  // Other readers take the last of entries that share a name, one named exactly as asked before
  // one whose name differs in case; so does the archive.
  for (const std::u16string& name : zip_->RepeatedNames())
    AddProblem(u"The package holds \"" + name +
               u"\" more than once; the last one named as the package refers to it is read");
  ReadContentTypes();
  // Both the cycle check and the depth are taken from this list, so the root has to start with it
  // empty.
  loading_.clear();
  root_->LoadRelationships();
}

// Unlike OpenRead this leaves the item tree and the content types as they are, so a caller that
// wants to start from nothing calls Clear itself.
void TOPCContainer::OpenWrite(io::TStream& Stream, bool AlternateZip) {
  zip_.reset();
  if (AlternateZip) OPCRaise("No alternate Zip defined.");
  auto zip = std::make_unique<io::TXLSZipArchiveIntfXLS>();
  zip->Archive().LevelIndex = ZipLevelIndex;
  zip_ = std::move(zip);
  Problems.clear();
  written_.clear();
  State = kOPCWriting;
  zip_->OpenWrite(Stream);
}

// For a package being written this is where the content types and relationships are stored, so
// without it the archive lacks both. For one being read only the state changes; zip_ is not
// released here.
void TOPCContainer::Close() {
  if (State == kOPCWriting) {
    // State is left before the steps that may raise, so a failed close does not stay "writing".
    State = kOPCClosed;
    // The missing types must be added before the table is written out. Relationships come last
    // because they are checked against the parts stored by then; .rels parts are not noted in
    // written_, so no type is added for them here.
    AddMissingContentTypes();
    WriteContentTypes();
    root_->WriteRelationships();
    zip_->Close();
  }
  State = kOPCClosed;
}

TOPCItem* TOPCContainer::CreateItem(TOPCItem* Parent, const std::u16string& RelType, const std::u16string& Target,
                                    const std::u16string& ContentType, std::string Id) {
  if (!Parent) OPCRaise("OPC: no source part");
  if (!Parent->FindByTarget(Target)) {
    // Checked before the relationship exists, so a refused target leaves no trace in the tree.
    TOPCItem probe(this, Parent);
    probe.SetTarget(Target);
    std::u16string probed = probe.GetPartName();
    if (!OPCIsValidPartName(probed)) OPCRaise(u"OPC: invalid part name \"" + probed + u"\"");
  }
  // If Parent already has the target, its existing item comes back and RelType and Id have no
  // effect.
  TOPCItem* item = Parent->AddChild(RelType, Target, std::move(Id));
  std::u16string name = item->GetPartName();
  // An existing item may have been opened for reading or closed; WriteItem and BeginItemWrite
  // accept only an item in writing mode.
  item->OpenMode = kOPCWriting;
  if (!ContentType.empty()) contentTypes_->AddOverride(name, ContentType);
  return item;
}

TOPCItem* TOPCContainer::CreateExternalItem(TOPCItem* Parent, const std::u16string& RelType,
                                            const std::u16string& Target, std::string Id) {
  // An external target is no part of the package, so it gets neither a name check nor a content
  // type.
  TOPCItem* item = Parent->AddExternalChild(RelType, Target, std::move(Id));
  item->OpenMode = kOPCWriting;
  return item;
}

// The names gathered here are what AddMissingContentTypes goes through at Close. A part stored
// without being noted gets no type from it.
void TOPCContainer::NotePartWritten(const std::u16string& PartName) { written_.push_back(PartName); }

void TOPCContainer::StorePart(TOPCItem* Item, io::TStream& Stream) {
  if (!zip_ || State != kOPCWriting) OPCRaise("OPC is not open for writing");
  zip_->AddFileIn(Item->GetDirectory(), Item->FileName, Stream);
  NotePartWritten(Item->GetPartName());
}

void TOPCContainer::WriteItem(TOPCItem* Item, io::TStream& Stream) {
  if (!Item || Item->OpenMode != kOPCWriting) OPCRaise("OPC Item is not opened for writing.");
  StorePart(Item, Stream);
}

// For parts written piece by piece. The stream returned must be handed to EndItemWrite, which ends
// the archive entry. The name is noted at the start, not when the entry is finished.
io::TStream* TOPCContainer::BeginItemWrite(TOPCItem* Item) {
  if (!Item || Item->OpenMode != kOPCWriting) OPCRaise("OPC Item is not opened for writing.");
  if (!zip_ || State != kOPCWriting) OPCRaise("OPC is not open for writing");
  io::TStream* s = zip_->BeginFileIn(Item->GetDirectory(), Item->FileName);
  NotePartWritten(Item->GetPartName());
  return s;
}

void TOPCContainer::EndItemWrite(TOPCItem*, io::TStream* Stream) {
  if (!zip_) OPCRaise("Stream is not TCompressionStream");
  zip_->EndFile(Stream);
}

void TOPCContainer::CloseItem(TOPCItem* Item) {
  if (!Item || (Item->OpenMode != kOPCReading && Item->OpenMode != kOPCWriting)) {
    OPCRaise("Close on not open OPC Item.");
  }
  Item->OpenMode = kOPCClosed;
}

// An unknown id gives null, but an id that leads to another type raises. Only the item's mode is
// set here; the bytes come from ReadItem.
TOPCItem* TOPCContainer::OpenItemById(TOPCItem* Parent, const std::u16string& RelType, const std::string& Id) {
  TOPCItem* item = Parent->FindById(Id);
  if (!item) return nullptr;
  if (item->RelType != RelType) OPCRaise(u"OPC Item is not of excpected type \"" + RelType + u"\"");
  item->OpenMode = kOPCReading;
  return item;
}

// Null when Parent has no such child; raises when it has more than one.
TOPCItem* TOPCContainer::OpenItemByType(TOPCItem* Parent, const std::u16string& RelType) {
  TOPCItem* item = Parent->FindSingleByType(RelType);
  if (item) item->OpenMode = kOPCReading;
  return item;
}

std::unique_ptr<io::TStream> TOPCContainer::ReadItem(TOPCItem* Item) {
  if (!zip_) OPCRaise("OPC is not open");
  if (Item->TargetMode != kOPCInternal) OPCRaise(u"OPC: \"" + Item->GetTarget() + u"\" is an external target");
  std::u16string name = Item->GetPartName();
  if (!OPCIsValidPartName(name)) OPCRaise(u"OPC: invalid part name \"" + name + u"\"");
  std::unique_ptr<io::TStream> s = zip_->OpenFile(name);
  // Set only after the part was opened, so a part that failed to open still counts as unread. With
  // MarkReadOnOpen off the flag is left to the caller.
  if (MarkReadOnOpen) Item->ReadFlag = 1;
  return s;
}

std::unique_ptr<io::TStream> TOPCContainer::OpenContentTypes() {
  if (!zip_ || zip_->IndexOf(kContentTypesPart) < 0) return nullptr;
  return zip_->OpenFile(kContentTypesPart);
}

void TOPCContainer::ReadContentTypes() {
  if (zip_->IndexOf(kContentTypesPart) < 0) {
    // The relationships still find every part; the parts are typed by their extensions.
    AddProblem(u"The package has no \"" + std::u16string(kContentTypesPart) +
               u"\"; its parts are typed by their extensions");
    return;
  }
  std::unique_ptr<io::TStream> s = zip_->OpenFile(kContentTypesPart);
  content_types::TXPGDocContentType doc;
  XmlOverTStream xs(*s);
  doc.LoadFromStream(xs);
  content_types::TCT_Types* types = doc.GetTypes();
  if (!types) return;
  // The package's own default for an extension holds over the standard one (a picture stored as
  // "image.bin" under "image/x-emf" is no printer settings).
  for (int i = 0; i < types->Default.Count(); ++i) {
    contentTypes_->SetDefault(types->Default[i]->Extension, types->Default[i]->ContentType);
  }
  for (int i = 0; i < types->Override.Count(); ++i) {
    contentTypes_->AddOverride(types->Override[i]->PartName, types->Override[i]->ContentType);
  }
}

void TOPCContainer::AddMissingContentTypes() {
  // Every stored part needs a content type: parts typed by neither an Override nor a Default get a
  // Default for their extension, or an Override when they have none.
  for (const std::u16string& name : written_) {
    if (!contentTypes_->ContentTypeOf(name).empty()) continue;
    std::u16string ext = ExtensionOf(name);
    if (ext.empty()) {
      contentTypes_->AddOverride(name, kOctetStream);
    } else {
      // Later parts with the same extension then find this Default: of two parts ending in ".dat",
      // the first adds the octet-stream entry and the second is skipped by the test above.
      contentTypes_->AddDefault(ext, OPCContentTypeForExtension(ext));
    }
  }
}

void TOPCContainer::WriteContentTypes() {
  content_types::TXPGDocContentType doc;
  doc.Root().Attributes.AddAttribute(u"xmlns", kContentTypesNamespace);
  doc.Root().Types = std::make_unique<content_types::TCT_Types>(&doc);
  content_types::TCT_Types& types = *doc.Root().Types;
  // Defaults and Overrides share one list in memory but go to separate lists in the document;
  // within each kind the order is kept.
  for (int i = 0; i < contentTypes_->Count(); ++i) {
    TOPC_ContentType* item = contentTypes_->GetItem(i);
    if (auto* o = dynamic_cast<TOPC_ContentTypeOverride*>(item)) {
      content_types::TCT_Override* x = types.Override.Add();
      x->ContentType = o->ContentType;
      x->PartName = o->PartName;
    } else if (auto* d = dynamic_cast<TOPC_ContentTypeDefault*>(item)) {
      content_types::TCT_Default* x = types.Default.Add();
      x->Extension = d->Extension;
      x->ContentType = d->ContentType;
    }
  }
  io::TMemoryStream ms;
  SaveDocument(doc, ms);
  zip_->AddFileIn(u"", kContentTypesPart, ms);
}

// Adds the unread items to List, a parent before its children. Items below a read part are visited
// too, since reading a part says nothing about the parts it relates. External items are included.
void TOPCContainer::CollectUnread(TOPCItemList& List) {
  struct Walk {
    TOPCItemList& list;
    void operator()(TOPCItem* item) {
      for (int i = 0; i < item->GetCount(); ++i) {
        TOPCItem* child = item->GetItem(i);
        if (!child->ReadFlag && !child->FileName.empty()) list.Add(child);
        (*this)(child);
      }
    }
  };
  Walk{List}(root_.get());
}

// Fills the item's Data with the part's bytes. An external item is passed over silently; for a bad
// name, a missing part or a failed read, Data stays null and a problem is added.
void TOPCContainer::LoadItemData(TOPCItem* Item) {
  try {
    Item->Data.reset();
    if (!zip_ || Item->TargetMode != kOPCInternal) return;
    std::u16string name = Item->GetPartName();
    if (!OPCIsValidPartName(name)) {
      AddProblem(u"Part \"" + Item->GetTarget() + u"\" lies outside the package; not kept");
      return;
    }
    if (zip_->IndexOf(name) < 0) {
      AddProblem(u"Part \"" + name + u"\" is missing from the package");
      return;
    }
    std::unique_ptr<io::TStream> s = zip_->OpenFile(name);
    auto data = std::make_unique<io::TMemoryStream>();
    std::vector<std::uint8_t> buf(65536);
    for (;;) {
      std::int64_t n = s->Read(buf.data(), static_cast<std::int64_t>(buf.size()));
      if (n <= 0) break;
      // Tested before the block is written, so the copy in memory never grows past the limit,
      // whatever size the archive states for the part.
      if (data->GetSize() + n > kMaxKeptPartSize) OPCRaise(u"part too large to keep");
      data->Write(buf.data(), n);
    }
    // Writing left the position at the end; whoever takes the data reads from the start.
    data->SetPosition(0);
    Item->Data = std::move(data);
    std::u16string slashed = u"/" + name;
    // Only an Override's type is copied to the item. A part typed by the Default for its extension
    // leaves ContentType as it was.
    for (int i = 0; i < contentTypes_->Count(); ++i) {
      auto* o = dynamic_cast<TOPC_ContentTypeOverride*>(contentTypes_->GetItem(i));
      if (o && core::ascii_iequals(o->PartName, slashed)) {
        Item->ContentType = o->ContentType;
        break;
      }
    }
  } catch (const std::exception& e) {
    Item->Data.reset();
    AddProblem(u"Part \"" + Item->GetPartName() + u"\" not kept: " + core::utf8_to_utf16(e.what()));
  }
}

void TOPCContainer::LoadUnreadParts(TOPCItemList& List) {
  // List may already hold items from the caller; loading starts behind them, so their data is not
  // read again. External items stay in List without data.
  int first = List.Count();
  CollectUnread(List);
  for (int i = first; i < List.Count(); ++i) {
    if (List.GetItem(i)->TargetMode == kOPCInternal) LoadItemData(List.GetItem(i));
  }
}

// While writing, this answers for the parts stored so far, which is what WriteRelationships relies
// on.
bool TOPCContainer::HasPart(const std::u16string& PartName) { return zip_ && zip_->IndexOf(PartName) >= 0; }

// False means only that an internal part with a valid name is absent from the archive. True means
// the caller can go on to ReadItem, which raises for names that are not valid.
bool TOPCContainer::PartPresent(TOPCItem* Item) {
  if (!zip_ || Item->TargetMode != kOPCInternal) return true;
  const std::u16string name = Item->GetPartName();
  // A name that is no part name is refused when the part is read.
  if (!OPCIsValidPartName(name) || zip_->IndexOf(name) >= 0) return true;
  AddProblem(u"Part \"" + name + u"\" is missing from the package");
  // Marked as read so that CollectUnread passes over it; otherwise LoadItemData would report the
  // same missing part again.
  Item->ReadFlag = 1;
  return false;
}

}  // namespace ooxml
