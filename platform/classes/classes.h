// The component model: objects with an owner that frees them, free notification, string lists, and
// published properties that other code (the skin engine) reads and writes by name.
//
// Ownership follows the component model: an owned component is freed by its owner, so application
// code creates children with `new T(owner)` and keeps only the root in a std::unique_ptr. Freeing a
// child earlier (delete) is allowed: it leaves its owner's list first.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::components {

class TObject {
public:
  virtual ~TObject() = default;
  // The class name ("TButton"), which the skin engine maps to its painters.
  virtual std::string ClassName() const { return "TObject"; }
};

using TNotifyEvent = std::function<void(TObject* sender)>;

// ---- published properties ----
enum class TypeKind { kInteger, kEnumeration, kBoolean, kString, kClass };
using PropValue = std::variant<std::int64_t, bool, std::string, TObject*>;
struct PropInfo {
  std::string name;
  TypeKind kind = TypeKind::kInteger;
  std::vector<std::string> identifiers;  // enumeration values in order
  std::function<PropValue()> get;
  std::function<void(const PropValue&)> set;  // empty: read-only
};

enum class TOperation { opInsert, opRemove };

class TComponent : public TObject {
public:
  // An owner (null: none) frees the component with itself; freeing it first removes it from its owner.
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  std::string ClassName() const override { return "TComponent"; }

  // The component that frees this one, or null.
  TComponent* Owner() const { return owner_; }
  // Set while the component's own destruction frees what it owns.
  bool Destroying() const { return destroying_; }
  const std::string& Name() const { return name_; }
  // Names are unique among an owner's components (compared without ASCII case); a clash throws.
  void SetName(std::string_view name);
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  // Components throws EComponentError for an index outside the list; FindComponent answers null for an
  // empty or unknown name (compared without ASCII case).
  TComponent* Components(int index) const;
  TComponent* FindComponent(std::string_view name) const;
  // `c` hears (Notification with opRemove) when this component is freed. Ownership implies it.
  void FreeNotification(TComponent* c);
  void RemoveFreeNotification(TComponent* c);
  std::intptr_t Tag = 0;

  // The published properties, in declaration order.
  const std::vector<PropInfo>& Properties() const { return props_; }
  const PropInfo* FindProperty(std::string_view name) const;  // ASCII case-insensitive
  // Binds an event by its published name ("OnClick", "OnTimer", ...): the stand-in for a form's
  // event links. Answers false when the component has no such event.
  virtual bool SetEvent(std::string_view name, std::function<void(TObject*)> handler);

  // Data a component stores besides its published properties (a skin package, say): the bytes its
  // writer produced, handed back to its reader when a form is read.
  struct BinaryProperty {
    std::string name;
    std::function<void(std::span<const std::uint8_t>)> read;
    std::function<std::vector<std::uint8_t>()> write;
  };
  // The binary properties in the order they were declared.
  const std::vector<BinaryProperty>& BinaryProperties() const { return binary_props_; }
  const BinaryProperty* FindBinaryProperty(std::string_view name) const;  // ASCII case-insensitive

  // While a form is read, its components are loading: setters that would act on other objects only
  // store their value. Once every component is read, each hears Loaded (which ends the state).
  bool Loading() const { return loading_; }
  void BeginLoading() { loading_ = true; }
  virtual void Loaded() { loading_ = false; }

protected:
  virtual void Notification(TComponent* c, TOperation op);
  // Frees the owned components, last first (derived destructors call it while they are whole).
  void DestroyComponents();
  void Publish(PropInfo info);
  void PublishInt(std::string name, std::function<std::int64_t()> get, std::function<void(std::int64_t)> set);
  void PublishBool(std::string name, std::function<bool()> get, std::function<void(bool)> set);
  void PublishString(std::string name, std::function<std::string()> get, std::function<void(std::string)> set);
  void PublishObject(std::string name, std::function<TObject*()> get);
  void PublishEnum(std::string name, std::vector<std::string> ids, std::function<int()> get,
                   std::function<void(int)> set);
  void DefineBinaryProperty(std::string name, std::function<void(std::span<const std::uint8_t>)> read,
                            std::function<std::vector<std::uint8_t>()> write);

private:
  void insert(TComponent* c);
  void remove(TComponent* c);

  TComponent* owner_ = nullptr;
  std::string name_;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> notified_;  // both directions, as free notification is mutual
  std::vector<PropInfo> props_;
  std::vector<BinaryProperty> binary_props_;
  bool destroying_ = false;
  bool loading_ = false;
};

// Property access by name: the answers are those callers that serve any control rely on.
bool IsPublishedProp(const TComponent* c, std::string_view name);
std::optional<TypeKind> PropKind(const TComponent* c, std::string_view name);
// An integer-kind property; -1 when `c` is null or the property is absent or of another kind.
std::int64_t GetIntProp(const TComponent* c, std::string_view name);
// An enumeration's identifier ("True"/"False" for Booleans); empty when absent.
std::string GetEnumPropText(const TComponent* c, std::string_view name);
// A string property; empty when absent.
std::string GetStrProp(const TComponent* c, std::string_view name);
// The object of an object-kind property; null when absent.
TObject* GetObjectProp(const TComponent* c, std::string_view name);
// Integer: the text as a number; enumeration or Boolean: the value whose identifier it is (any case);
// string: the text. Answers whether a value was set.
bool SetPropText(TComponent* c, std::string_view name, std::string_view text);
bool SetIntProp(TComponent* c, std::string_view name, std::int64_t value);

// ---- string lists ----
class TStrings : public TObject {
public:
  std::string ClassName() const override { return "TStrings"; }
  // Indexes run from 0; an index outside the list throws EComponentError (Insert also takes Count()).
  // Objects are not owned; the base keeps none (Objects answers null). Add and AddObject return the new
  // line's index; Assign copies lines and objects, firing OnChange once.
  virtual int Count() const = 0;
  virtual std::string Get(int index) const = 0;
  virtual void Put(int index, std::string_view s) = 0;
  virtual void Insert(int index, std::string_view s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
  virtual TObject* Objects(int index) const;
  virtual void PutObject(int index, TObject* o);

  virtual int Add(std::string_view s);
  int AddObject(std::string_view s, TObject* o);
  void Assign(const TStrings& other);
  // Replaces the lines with those of the text (CR LF, LF or CR separated).
  void SetText(std::string_view text);
  std::string Text() const;                       // each line followed by CR LF
  virtual int IndexOf(std::string_view s) const;  // ASCII case-insensitive
  std::string operator[](int index) const { return Get(index); }
  void BeginUpdate() { ++update_count_; }
  void EndUpdate();
  // Fires after each change once no update is pending.
  TNotifyEvent OnChange;

protected:
  void Changed();
  int update_count_ = 0;
  bool changed_while_updating_ = false;
};

class TStringList;
// Answers < 0, 0 or > 0 like a comparison of the items at the two indexes.
using TStringListSortCompare = std::function<int(TStringList& list, int a, int b)>;

class TStringList : public TStrings {
public:
  std::string ClassName() const override { return "TStringList"; }
  int Count() const override { return static_cast<int>(items_.size()); }
  // Put and Insert throw EComponentError "Operation not allowed on sorted list" on a sorted list, whose Add
  // places the line in order (returning its index) and, for a duplicate, returns the existing index
  // (dupIgnore) or throws (dupError). IndexOf follows CaseSensitive and answers -1 for none.
  std::string Get(int index) const override;
  void Put(int index, std::string_view s) override;
  void Insert(int index, std::string_view s) override;
  void Delete(int index) override;
  void Clear() override;
  TObject* Objects(int index) const override;
  void PutObject(int index, TObject* o) override;
  int Add(std::string_view s) override;
  int IndexOf(std::string_view s) const override;
  void Exchange(int a, int b);
  // Sorted lists keep their order on Add (binary search) and ignore duplicates per `Duplicates`.
  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  enum class TDuplicates { dupIgnore, dupAccept, dupError };
  TDuplicates Duplicates = TDuplicates::dupAccept;
  bool CaseSensitive = false;
  // Stable, by the list's own comparison (CaseSensitive); a list of two lines or more fires OnChange.
  void Sort();
  // A stable sort by the caller's comparison of two indexes.
  void CustomSort(const TStringListSortCompare& compare);

private:
  void check(int index) const;
  int compare(const std::string& a, const std::string& b) const;
  struct Item {
    std::string s;
    TObject* o = nullptr;
  };
  std::vector<Item> items_;
  bool sorted_ = false;
};

// The component-library error (list index out of bounds, duplicate names, invalid values).
class EComponentError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

}  // namespace platform::components
