// The package layer of Open XML files: a ZIP archive seen as a tree of parts joined by
// relationships, with "[Content_Types].xml". Reading builds the whole tree at once from
// _rels/.rels; writing creates parts as relationships of their sources and finishes the
// relationships parts and the content types when the container is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "workbook/exceptions.h"
#include "io/stream.h"
#include "io/zip_archive.h"

namespace ooxml {

namespace opc {
class TCT_Relationship;
}

class TOPCContainer;
class TOPCItemList;

// Mode bytes of items and containers.
inline constexpr std::uint8_t kOPCClosed = 0;
inline constexpr std::uint8_t kOPCReading = 1;
inline constexpr std::uint8_t kOPCWriting = 2;
// Target modes of a relationship.
inline constexpr std::uint8_t kOPCExternal = 0;
inline constexpr std::uint8_t kOPCInternal = 1;

// The name of the root item's relationship type.
inline constexpr char16_t kOPCRootRelType[] = u"__ROOT__";

// One relationship from a source part (or the package) to a target, and through it the target part
// with the relationships of its own. An item's target is fixed once it has been added to its parent.
class TOPCItem {
public:
  // Container and Parent are not owned; a parent owns its children (ClearChildren frees them), and
  // GetItem raises io::EListError outside 0..GetCount()-1.
  TOPCItem(TOPCContainer* Container, TOPCItem* Parent);
  ~TOPCItem();
  TOPCItem(const TOPCItem&) = delete;
  TOPCItem& operator=(const TOPCItem&) = delete;

  // Frees every child (and their trees) and the item's own data.
  void ClearChildren();
  int GetCount() const { return static_cast<int>(children_.size()); }
  TOPCItem* GetItem(int Index) const;
  // The relationship id of this item in its parent; empty for the root.
  std::string GetId() const;
  // Directory + "/" + FileName, or FileName alone: the target as written in a relationships part.
  std::u16string GetTarget() const;
  // Splits Target into Directory and FileName ("/x" names the package root); an external target is
  // kept whole as the file name.
  void SetTarget(const std::u16string& Target);
  // The part name inside the package, without a leading '/'.
  std::u16string GetPartName() const;
  // The part name up to its last '/' (empty for a part in the package root).
  std::u16string GetDirectory() const;
  // The name of the part's relationships part ("dir/_rels/name.rels"), without a leading '/'.
  std::u16string GetRelsPartName() const;
  // "rId" and the first number from GetCount()+1 on that no child's id holds.
  std::string NextRelId() const;

  // A new child with relationship id Id (the next free one when empty), or the child that already
  // has Target.
  TOPCItem* AddChild(const std::u16string& RelType, const std::u16string& Target, std::string Id = {});
  TOPCItem* AddExternalChild(const std::u16string& RelType, const std::u16string& Target, std::string Id = {});
  // A child made from a relationship read, whose own relationships are loaded in turn; raises
  // workbook::Exception past kMaxItems relationships in the package.
  TOPCItem* AddFromRelationship(const opc::TCT_Relationship& Rel);
  // Reads the part's relationships part, when the archive has one, into children; what cannot be
  // followed (cycles, depth, invalid targets, a part that does not parse) is a problem of the
  // container, and only a tree past kMaxItems raises.
  void LoadRelationships();
  // Writes the relationships part of this item and of every item below it; an internal target the
  // archive does not hold (a hyperlink's place aside) is left out with a problem naming it.
  void WriteRelationships();

  // FindByType appends the children of the type (answering whether List then holds any);
  // FindSingleByType gives the one child of the type, null for none, and throws workbook::Exception
  // when there are several.
  bool FindByType(const std::u16string& RelType, TOPCItemList& List, bool ClearFirst) const;
  TOPCItem* FindSingleByType(const std::u16string& RelType) const;
  // Relationship ids are compared without regard to ASCII letter case.
  TOPCItem* FindById(const std::string& Id) const;
  // The first child related to Target as written (compared exactly), or null.
  TOPCItem* FindByTarget(const std::u16string& Target) const;
  // The target of the child of relationship Id, empty when there is none.
  std::u16string GetTargetOfId(const std::string& Id) const;
  // Read items are not kept as unread parts: MarkRead marks this one, MarkReadTree it and every
  // item below it.
  void MarkRead() { ReadFlag = 1; }
  void MarkReadTree();
  void Close() { OpenMode = kOPCClosed; }

  TOPCContainer* Container;
  TOPCItem* Parent;
  int Index;
  std::uint8_t OpenMode = kOPCClosed;
  std::u16string Directory;
  std::u16string FileName;
  std::u16string RelType;
  std::uint8_t TargetMode = kOPCInternal;
  std::u16string Text;
  std::uint8_t ReadFlag = 0;
  std::unique_ptr<io::TMemoryStream> Data;
  std::u16string ContentType;

private:
  void AddChildItem(std::string Id, std::unique_ptr<TOPCItem> Child);
  void LoadRelationships(int Depth);
  // Children in insertion order, keyed by relationship id; lookups ignore ASCII case and find the
  // first of equal ids.
  std::vector<std::pair<std::string, std::unique_ptr<TOPCItem>>> children_;
  std::unordered_map<std::string, int> index_;
  // First child of each target, so that relating many parts stays linear.
  std::unordered_map<std::u16string, int> targets_;
};

// A non-owning list of items: search results and unread parts.
class TOPCItemList {
public:
  // The number of items; the items belong to the container's tree.
  int Count() const { return static_cast<int>(items_.size()); }
  // Raises io::EListError outside 0..Count()-1.
  TOPCItem* GetItem(int Index) const;
  void Add(TOPCItem* Item) { items_.push_back(Item); }
  void Clear() { items_.clear(); }

private:
  std::vector<TOPCItem*> items_;
};

class TOPC_ContentType {
public:
  virtual ~TOPC_ContentType() = default;
  std::u16string ContentType;
};

class TOPC_ContentTypeDefault : public TOPC_ContentType {
public:
  std::u16string Extension;
};

class TOPC_ContentTypeOverride : public TOPC_ContentType {
public:
  std::u16string PartName;  // always begins with '/'
};

// The content types of a package in insertion order.
class TOPC_ContentTypes {
public:
  // AddDefault and AddOverride leave an extension or part name already listed as it is (the
  // extension compared exactly); a part name is given its leading '/' when it has none.
  void AddDefault(const std::u16string& Extension, const std::u16string& ContentType);
  void AddOverride(std::u16string PartName, const std::u16string& ContentType);
  // The default of an extension (compared without regard to ASCII case), replacing one already there.
  void SetDefault(const std::u16string& Extension, const std::u16string& ContentType);
  // The index of the entry for the extension or part name (compared exactly), -1 when none.
  int IndexOfDefault(const std::u16string& Extension) const;
  int IndexOfOverride(const std::u16string& PartName) const;
  // Raises io::EListError outside 0..Count()-1.
  TOPC_ContentType* GetItem(int Index) const;
  int Count() const { return static_cast<int>(items_.size()); }
  // Empties the list and appends the standard defaults of the chosen set.
  void LoadDefaults();
  void Reset() { LoadDefaults(); }
  void Clear() { items_.clear(); }

  // Content type of a part name by its override, else by the default of its extension (extension
  // compared without regard to ASCII case, as packages are); empty when neither types it.
  std::u16string ContentTypeOf(const std::u16string& PartName) const;

  std::uint8_t Spreadsheet = 0;

private:
  std::vector<std::unique_ptr<TOPC_ContentType>> items_;
};

// Content type for a part extension that no Default of the package covers: a known image or
// embedding type, else application/octet-stream.
std::u16string OPCContentTypeForExtension(const std::u16string& Extension);

// One trailing '/' removed, then one leading '/'.
std::u16string OPCStripSlashes(std::u16string S);
// Resolves "dir/../" pieces; "../" that would climb above the package root stays at the front.
std::u16string OPCNormalizePath(std::u16string S);
// A part name that can be stored: not empty, no empty, "." or ".." segment, no backslash or NUL.
bool OPCIsValidPartName(const std::u16string& PartName);

class TOPCContainer {
public:
  // An empty, closed package holding only its root item.
  TOPCContainer();
  virtual ~TOPCContainer();
  TOPCContainer(const TOPCContainer&) = delete;
  TOPCContainer& operator=(const TOPCContainer&) = delete;

  // OpenRead reads the archive and the whole relationship tree from Stream (not owned, to outlive
  // the reading); OpenWrite starts an empty package on Stream. Both empty Problems and raise
  // workbook::Exception for AlternateZip, OpenRead also for a package already open or an archive
  // that does not read.
  virtual void OpenRead(io::TStream& Stream, bool AlternateZip);
  virtual void OpenWrite(io::TStream& Stream, bool AlternateZip);
  // The compression level index of the parts OpenWrite's archive writes (see io::TXLSZipArchive).
  int ZipLevelIndex = 1;
  // A package being written gets its content types and relationships parts, and its archive is
  // finished; a read one is only marked closed.
  virtual void Close();

  // Forgets the tree, the content types and the parts written.
  void Clear();
  // Id: the relationship id to give it (the next free one when empty).
  TOPCItem* CreateItem(TOPCItem* Parent, const std::u16string& RelType, const std::u16string& Target,
                       const std::u16string& ContentType, std::string Id = {});
  // CreateItem throws workbook::Exception for a null parent or a target whose part name cannot be
  // stored (the tree then unchanged).
  TOPCItem* CreateExternalItem(TOPCItem* Parent, const std::u16string& RelType, const std::u16string& Target,
                               std::string Id = {});
  // WriteItem stores Stream as the part; BeginItemWrite returns a stream the archive owns, to be
  // finished with EndItemWrite. Both throw workbook::Exception for an item not created for writing.
  void WriteItem(TOPCItem* Item, io::TStream& Stream);
  io::TStream* BeginItemWrite(TOPCItem* Item);
  void EndItemWrite(TOPCItem* Item, io::TStream* Stream);
  void CloseItem(TOPCItem* Item);
  // The child of Parent by relationship id or by type, marked open for reading; null when absent.
  // workbook::Exception when the id's relationship has another type, or (by type) several match.
  // ReadItem throws workbook::Exception for an external target, a part name that cannot be stored or
  // a package not open.
  TOPCItem* OpenItemById(TOPCItem* Parent, const std::u16string& RelType, const std::string& Id);
  TOPCItem* OpenItemByType(TOPCItem* Parent, const std::u16string& RelType);
  std::unique_ptr<io::TStream> ReadItem(TOPCItem* Item);
  // The content types part as stored, or null when the archive has none.
  std::unique_ptr<io::TStream> OpenContentTypes();
  // Reads the content types part into ContentTypes(); a package without one is a problem, and its
  // parts are typed by their extensions.
  void ReadContentTypes();
  void WriteContentTypes();
  // Appends every item of the tree not marked read that names a part, depth first.
  void CollectUnread(TOPCItemList& List);
  // Loads the bytes of an internal item's part into its Data (up to 512 MiB), with its override's
  // content type; a part missing, outside the package or too large leaves Data empty, said as a
  // problem.
  void LoadItemData(TOPCItem* Item);
  // CollectUnread, then LoadItemData for each internal item it appended.
  void LoadUnreadParts(TOPCItemList& List);

  // True when the archive being read or written holds the entry (letter case ignored).
  bool HasPart(const std::u16string& PartName);
  // False, with a problem naming the part, for an internal item whose part the archive lacks; the
  // item is then taken as read, so that it is not also kept.
  bool PartPresent(TOPCItem* Item);

  // The tree's root, the content types and the archive (null before an open), owned by the container.
  TOPCItem* Root() const { return root_.get(); }
  TOPC_ContentTypes& ContentTypes() { return *contentTypes_; }
  io::TXLSZipArchiveIntf* Zip() const { return zip_.get(); }

  std::uint8_t State = kOPCClosed;
  std::uint8_t MarkReadOnOpen = 0;
  std::u16string RelsNamespace;
  // What reading and writing met and worked around (cycles, dangling or unsafe targets, parts that
  // were dropped), in the order met. Emptied by OpenRead and OpenWrite.
  std::vector<std::u16string> Problems;

  // Bounds of a read package's relationship tree. Deeper nesting is recorded and not followed. A
  // part related from several sources is expanded under each of them, but only kMaxRepeats times
  // in all, so that parts relating each other many times over cannot multiply the tree; a tree
  // larger than kMaxItems raises.
  static constexpr int kMaxDepth = 48;
  static constexpr int kMaxRepeats = 2000;
  static constexpr int kMaxItems = 1000000;

  // Appends Text to Problems.
  void AddProblem(std::u16string Text) { Problems.push_back(std::move(Text)); }

protected:
  // Records a part stored in the written archive, for the content types written at Close.
  void NotePartWritten(const std::u16string& PartName);
  // Stores the whole Stream as the part of Item (an item of this container's tree).
  void StorePart(TOPCItem* Item, io::TStream& Stream);

private:
  friend class TOPCItem;
  void AddMissingContentTypes();

  std::unique_ptr<io::TXLSZipArchiveIntf> zip_;
  std::unique_ptr<TOPCItem> root_;
  std::unique_ptr<TOPC_ContentTypes> contentTypes_;
  std::vector<std::u16string> written_;
  // Part names whose relationships are being loaded, from the root down: a part met again on its
  // own path closes a cycle.
  std::vector<std::u16string> loading_;
  std::set<std::u16string> expanded_;
  int repeats_ = 0;
  int itemCount_ = 0;
};

// Exceptions of the package layer carry the library's base exception type.
[[noreturn]] void OPCRaise(const std::u16string& Message);
[[noreturn]] void OPCRaise(const char* Message);

}  // namespace ooxml
