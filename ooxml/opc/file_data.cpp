/*
 * Moves the parts of an Office Open XML package between the zip layer and the workbook's file
 * data, which sees them only as byte vectors and plain records. On reading, LoadUnreadParts lists
 * what no reader took, along with enough about each parent to place it again. On saving, WritePart
 * picks the parent in the new package and WriteKept stores the part and its children below it. A
 * map from original to written names, emptied for every new output, makes sure that a part reached
 * from several parents is stored once.
 */
#include "ooxml/opc/file_data.h"

#include <unordered_map>

#include "core/unicode.h"
#include "io/zip_data_error.h"
#include "ooxml/binding/xpg_document.h"

namespace ooxml {

namespace {

// Part names are equal regardless of ASCII case, so the map of kept parts is keyed by the lowered
// name.
std::u16string KeyOf(const std::u16string& PartName) { return core::ascii_lower(PartName); }

// The result has no dot: "/xl/media/image1.png" gives "png". A dot that belongs to a folder
// doesn't count, so "/xl.d/part" gives an empty string.
std::u16string ExtensionOf(const std::u16string& Name) {
  auto slash = Name.rfind(u'/');
  auto dot = Name.rfind(u'.');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
  return Name.substr(dot + 1);
}

// The rest of a stream from its position; a part is held in memory whole.
std::vector<std::uint8_t> ReadRest(io::TStream& S) {
  std::vector<std::uint8_t> data;
  std::uint8_t buffer[16384];
  for (;;) {
    std::int64_t n = S.Read(buffer, sizeof buffer);
    if (n <= 0) break;
    data.insert(data.end(), buffer, buffer + n);
  }
  return data;
}

// A kept XML part of a Strict package names the Strict namespaces: it is kept under the
// transitional ones that the package is saved in.
void KeepTransitional(const std::u16string& PartName, std::vector<std::uint8_t>& Data) {
  // The extension decides what may hold namespace names; other parts, such as pictures, must stay
  // byte for byte as they were.
  const std::u16string ext = core::ascii_lower(ExtensionOf(PartName));
  if (ext != u"xml" && ext != u"vml" && ext != u"rels") return;
  const std::string_view read(reinterpret_cast<const char*>(Data.data()), Data.size());
  if (!XpgNamesStrict(read)) return;
  // The replacement works on a copy because read still points into Data, which is overwritten only
  // at the end and may change its length.
  std::string text(read);
  XpgTransitionalText(text);
  Data.assign(text.begin(), text.end());
}

}  // namespace

void TXc12OPCPackage::OpenRead(io::TStream& Stream, bool AlternateZip) { Package.OpenRead(Stream, AlternateZip); }

void TXc12OPCPackage::OpenWrite(io::TStream& Stream, bool AlternateZip, int LevelIndex) {
  // Entries left from an earlier save would make WriteKept create a relationship to a part that
  // was never stored in this output.
  keptWritten_.clear();
  Package.ZipLevelIndex = LevelIndex;
  Package.OpenWrite(Stream, AlternateZip);
}

void TXc12OPCPackage::Clear() {
  keptWritten_.clear();
  Package.Clear();
}

bool TXc12OPCPackage::ReadContentTypes(std::vector<std::uint8_t>& Data) {
  std::unique_ptr<io::TStream> s = Package.OpenContentTypes();
  if (!s) return false;
  Data = ReadRest(*s);
  return true;
}

bool TXc12OPCPackage::ReadCoreProperties(std::vector<std::uint8_t>& Data) {
  std::unique_ptr<io::TStream> s = Package.ReadCoreProperties();
  if (!s) return false;
  try {
    Data = ReadRest(*s);
  } catch (const io::EZipDataError& e) {
    // The properties are the workbook's description only: it reads without them.
    Data.clear();
    // The lookup is only for the message, and the relationship may be missing, hence the empty
    // name as a fallback.
    const TOPCItem* item = Package.Root()->FindSingleByType(reltype::kCoreProperties);
    Package.AddProblem(u"The core properties part \"" + (item ? item->GetPartName() : std::u16string()) +
                       u"\" can not be read: " + core::utf8_to_utf16(e.what()) + u"; it is left out");
    return false;
  }
  return true;
}

void TXc12OPCPackage::AddCoreProperties(const std::vector<std::uint8_t>& Data) {
  io::TMemoryStream ms(Data);
  Package.AddCoreProperties(ms);
}

void TXc12OPCPackage::AddTheme(const std::vector<std::uint8_t>& Data, int Index) {
  io::TMemoryStream ms(Data);
  Package.CloseItem(Package.AddTheme(ms, Index));
}

// Turns each unread item into a record that can outlive the package. An item's parent is described
// by relation type, id and part name, and by its index if it is itself in the list.
void TXc12OPCPackage::LoadUnreadParts(std::vector<workbook::TXc12UnreadPart>& Parts) {
  TOPCItemList list;
  Package.LoadUnreadParts(list);
  std::unordered_map<const TOPCItem*, int> position;
  Parts.clear();
  Parts.reserve(static_cast<std::size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) {
    TOPCItem* item = list.GetItem(i);
    // Filled as the list is walked, so a parent is found below only if it comes before its
    // children; otherwise ParentIndex keeps its initial value.
    position.emplace(item, i);
    workbook::TXc12UnreadPart p;
    p.Internal = item->TargetMode == kOPCInternal;
    p.FileName = item->FileName;
    p.Target = item->GetTarget();
    p.RelType = item->RelType;
    p.Id = core::utf8_to_utf16(item->GetId());
    p.ContentType = item->ContentType;
    if (p.Internal) {
      p.PartName = item->GetPartName();
      // The type came from a default for the extension, which the saved package may not declare.
      // It is recorded apart so that WriteKept can add it when needed.
      if (p.ContentType.empty()) p.DefaultContentType = Package.ContentTypes().ContentTypeOf(p.PartName);
    }
    if (TOPCItem* parent = item->Parent) {
      p.ParentRelType = parent->RelType;
      p.ParentIsRoot = parent == Package.Root();
      p.ParentWasRead = parent->ReadFlag != 0;
      if (!p.ParentIsRoot) {
        p.ParentId = core::utf8_to_utf16(parent->GetId());
        p.ParentPartName = parent->GetPartName();
      }
      if (auto k = position.find(parent); k != position.end()) p.ParentIndex = k->second;
    }
    p.HasData = item->Data != nullptr;
    if (item->Data) {
      // The kept part alone owns the bytes from here on.
      p.Data = item->Data->Bytes();
      item->Data.reset();
      if (p.Internal) KeepTransitional(p.PartName, p.Data);
    }
    Parts.push_back(std::move(p));
  }
}

// Stores one kept part below Parent, then its children. There are three ways: the part was already
// stored from kept data, or the parent already has it, and then only a relationship is made;
// otherwise its bytes are written, under a new name if the old one is taken.
void TXc12OPCPackage::WriteKept(TOPCItem* Parent, const workbook::TXLSSavedFileData& Part) {
  // A kept part's content names its kept children by the ids they had.
  std::string id = core::utf16_to_utf8(Part.Id);
  // Ids must be unique within one parent, so an id already in use there is given up.
  if (!id.empty() && Parent->FindById(id)) id.clear();
  if (Part.External) {
    Package.CreateExternalItem(Parent, Part.RelType, Part.Target, std::move(id));
    return;
  }
  TOPCItem* existing = Parent->FindByTarget(Part.Target);
  std::u16string name;
  {
    // A temporary item resolves the target, which may be relative, against the parent's place in
    // the package.
    TOPCItem probe(&Package, Parent);
    probe.SetTarget(Part.Target);
    name = probe.GetPartName();
  }
  if (!OPCIsValidPartName(name)) {
    Package.AddProblem(u"Kept part \"" + Part.Target + u"\" lies outside the package; dropped");
    return;
  }
  TOPCItem* item = nullptr;
  std::u16string target = Part.Target;
  // The target with its last segment taken from the part name Written.
  auto retarget = [&target](const std::u16string& Written) {
    // Only the last segment changes, so the part stays in its folder and relative targets inside
    // it still resolve. With "/xl/media/image3.png" written, "../media/image1.png" becomes
    // "../media/image3.png". Without a slash, rfind gives npos, and adding 1 wraps to 0, which
    // replaces the whole target.
    target = target.substr(0, target.rfind(u'/') + 1) + Written.substr(Written.rfind(u'/') + 1);
  };
  const std::u16string key = KeyOf(name);
  if (auto kept = keptWritten_.find(key); kept != keptWritten_.end()) {
    // Already stored from kept data (under the name it was given then): only the relationship.
    retarget(kept->second);
    item = Package.CreateItem(Parent, Part.RelType, target, Part.ContentType, id);
  } else if (existing && Package.HasPart(name)) {
    item = Package.CreateItem(Parent, Part.RelType, target, Part.ContentType, id);
  } else {
    // A part the save made of its own holds the name (a picture the picture store numbered): the
    // kept part takes the name with the next free number, its parent naming it by relationship only.
    if (Package.HasPart(name)) {
      // Splits the name into stem, trailing digits and extension. If image1.png and image2.png
      // exist, "image1.png" is cut to "image" and ".png", and counting from 1 finds image3.png. A
      // name without digits gets a number appended to its stem.
      const std::size_t slash = name.rfind(u'/') + 1, dot = name.rfind(u'.');
      const std::size_t end = dot == std::u16string::npos || dot < slash ? name.size() : dot;
      std::size_t digits = end;
      while (digits > slash && name[digits - 1] >= u'0' && name[digits - 1] <= u'9') --digits;
      std::u16string free;
      for (int k = 1; Package.HasPart(free = name.substr(0, digits) + core::u16(std::to_string(k)) + name.substr(end));)
        ++k;
      name = free;
      retarget(name);
    }
    // The key is the original name, computed before any renaming, so that a later parent still
    // asking for the old name is led to the new one.
    keptWritten_[key] = name;
    item = Package.CreateItem(Parent, Part.RelType, target, Part.ContentType, id);
    // Asked with the final name, and only when the part has no type of its own, so that a type the
    // package already gives this name is not declared again. A name without an extension can't use
    // a default and needs an override.
    if (Part.ContentType.empty() && !Part.DefaultContentType.empty() &&
        Package.ContentTypes().ContentTypeOf(name).empty()) {
      std::u16string ext = ExtensionOf(name);
      if (ext.empty()) {
        Package.ContentTypes().AddOverride(name, Part.DefaultContentType);
      } else {
        Package.ContentTypes().AddDefault(ext, Part.DefaultContentType);
      }
    }
    io::TPointerMemoryStream data(Part.Stream.data(), static_cast<std::int64_t>(Part.Stream.size()));
    Package.WriteItem(item, data);
  }
  Package.CloseItem(item);
  // Children come after their parent because their targets are resolved against its written name.
  for (const auto& child : *Part.Children) WriteKept(item, *child);
}

// Searches depth first through the relationships below From and returns null if nothing matches.
// External targets are skipped because they are not parts of the package.
TOPCItem* TXc12OPCPackage::FindWrittenPart(TOPCItem* From, const std::u16string& PartName) const {
  for (int i = 0; i < From->GetCount(); ++i) {
    TOPCItem* child = From->GetItem(i);
    if (child->TargetMode != kOPCInternal) continue;
    if (core::ascii_iequals(child->GetPartName(), PartName)) return child;
    if (TOPCItem* found = FindWrittenPart(child, PartName)) return found;
  }
  return nullptr;
}

// A kept part can be attached only to something already in the output: the sheet being written,
// the workbook, the root, or the part that took the place of its former source.
void TXc12OPCPackage::WritePart(workbook::TXc12PartParent Parent, const workbook::TXLSSavedFileData& Part) {
  switch (Parent) {
    case workbook::TXc12PartParent::Sheet:
      if (!Package.SheetItem) {
        Package.AddProblem(u"Kept part \"" + Part.Target + u"\" dropped: no sheet is being written");
        return;
      }
      WriteKept(Package.SheetItem, Part);
      return;
    case workbook::TXc12PartParent::Workbook:
      // Has to run first, because WorkbookItem is used right after it.
      Package.CheckWorkbook();
      // A package typed as a workbook without macros holds no macro project (the writer says so).
      if (Part.RelType == reltype::kVbaProject &&
          Package.ContentTypes().ContentTypeOf(Package.WorkbookItem->GetPartName()) != contenttype::kMacroWorkbook)
        return;
      WriteKept(Package.WorkbookItem, Part);
      return;
    case workbook::TXc12PartParent::Root: {
      TOPCItem* parent = Package.Root();
      if (!Part.SourcePartName.empty()) {
        // A replacement recorded for the old source is tried first, since it may have another name
        // now; the search by name is the second choice. If both fail, the part is dropped with a
        // report and not hung on the root, where its relationship would mean something else.
        parent = Package.WrittenInPlaceOf(Part.SourcePartName);
        if (!parent) parent = FindWrittenPart(Package.Root(), Part.SourcePartName);
        if (!parent) {
          Package.AddProblem(u"Kept part \"" + Part.Target + u"\" dropped: \"" + Part.SourcePartName +
                             u"\" was not written again");
          return;
        }
      }
      WriteKept(parent, Part);
      return;
    }
  }
}

// Gives access to the OPC package behind the file data and creates it on first use. The file data
// owns it, so the reference must not be used after that package is replaced or destroyed.
TOPC_XLSX& OPCPackageOf(workbook::TXc12FileData& FileData) {
  if (!FileData.Package) FileData.SetPackage(std::make_unique<TXc12OPCPackage>());
  auto* own = dynamic_cast<TXc12OPCPackage*>(FileData.Package.get());
  // The return below relies on OPCRaise not coming back, as own is null here.
  if (!own) OPCRaise("The file data holds a package of another kind");
  return own->Package;
}

}  // namespace ooxml
