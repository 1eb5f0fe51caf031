/*
 * Implements a component tree with published properties, plus string lists that report changes. An
 * owner deletes its components, and each destructor unlinks itself from its owner and from the
 * components it exchanged free notifications with. Properties are getter and setter closures kept
 * in a table; the free functions look them up by name and check the kind before unpacking a value.
 * The string list methods funnel their edits through Changed, which either calls OnChange or,
 * during an update, leaves that to the outermost EndUpdate.
 */
#include "platform/classes/classes.h"

#include <algorithm>
#include <numeric>

#include "core/unicode.h"

namespace platform::components {
namespace {

// Folds ASCII letters alone; other bytes must match exactly, so accented letters in different case
// count as different names.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Returns -1, 0 or 1. Bytes compare as unsigned, so those above 127 sort after ASCII, and a text
// that is a prefix of the other comes first: "ab" against "ABC" without case gives -1.
int compare_text(std::string_view a, std::string_view b, bool case_sensitive) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (!case_sensitive) {
      if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
      if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

// ---- TComponent ----
TComponent::TComponent(TComponent* owner) {
  // The owner's opInsert notification arrives during this base constructor, before a subclass's
  // own members exist, so a handler may use the TComponent part alone.
  if (owner) owner->insert(this);
}

TComponent::~TComponent() {
  destroying_ = true;
  // Children go first, while this object's links and lists are still intact for their own
  // destructors to use.
  DestroyComponents();
  // Tell everyone who asked, then drop the links so nobody calls back into a freed object.
  auto notified = notified_;
  // The loop runs over a copy, so a handler that edits notified_ cannot disturb it. The back link
  // is erased before the handler runs, so the other side no longer refers to this object.
  notified_.clear();
  for (TComponent* c : notified) {
    auto& back = c->notified_;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    c->Notification(this, TOperation::opRemove);
  }
  if (owner_) {
    // The owner hears of the removal while this component is still in its list and owner_ is still
    // set; remove clears both afterwards.
    owner_->Notification(this, TOperation::opRemove);
    owner_->remove(this);
  }
}

// Links both directions before notifying, so the handler sees the component already in the list.
void TComponent::insert(TComponent* c) {
  components_.push_back(c);
  c->owner_ = this;
  Notification(c, TOperation::opInsert);
}

// Unlinks without deleting and without notifying; the destructor sends the notification itself.
void TComponent::remove(TComponent* c) {
  components_.erase(std::remove(components_.begin(), components_.end(), c), components_.end());
  c->owner_ = nullptr;
}

// Deletes from the last component to the first. The loop ends because each child's destructor
// calls remove on this owner, which shortens components_.
void TComponent::DestroyComponents() {
  while (!components_.empty()) delete components_.back();
}

// Siblings must differ by more than ASCII case, but several may stay unnamed because an empty name
// skips the check. The component itself is skipped, so it can change the case of its own name. On
// a clash the old name stays.
void TComponent::SetName(std::string_view name) {
  if (owner_ && !name.empty()) {
    for (TComponent* c : owner_->components_)
      if (c != this && same_name(c->name_, name))
        throw EComponentError("A component named " + std::string(name) + " already exists");
  }
  name_ = std::string(name);
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount())
    throw EComponentError("List index out of bounds (" + std::to_string(index) + ")");
  return components_[static_cast<std::size_t>(index)];
}

// Searches direct children only, not their children. An empty name gives null, so unnamed
// components are not matched.
TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (same_name(c->name_, name)) return c;
  return nullptr;
}

// The link is mutual: each side lists the other once, so whichever is destroyed first can tell the
// survivor and remove itself from its list. Null and self are ignored.
void TComponent::FreeNotification(TComponent* c) {
  if (!c || c == this) return;
  if (std::find(notified_.begin(), notified_.end(), c) == notified_.end()) notified_.push_back(c);
  if (std::find(c->notified_.begin(), c->notified_.end(), this) == c->notified_.end()) c->notified_.push_back(this);
}

// Undoes the link on both sides; erasing just one would leave the other with a stale pointer after
// a deletion.
void TComponent::RemoveFreeNotification(TComponent* c) {
  notified_.erase(std::remove(notified_.begin(), notified_.end(), c), notified_.end());
  if (c) c->notified_.erase(std::remove(c->notified_.begin(), c->notified_.end(), this), c->notified_.end());
}

void TComponent::Notification(TComponent*, TOperation) {}

// The base takes no event handlers, and false tells the caller so.
bool TComponent::SetEvent(std::string_view, std::function<void(TObject*)>) { return false; }

// Names are unique apart from case. A repeated name replaces the entry in place, keeping its
// position in the list.
void TComponent::Publish(PropInfo info) {
  for (auto& p : props_)
    if (same_name(p.name, info.name)) {
      p = std::move(info);  // a subclass redefines what its base published
      return;
    }
  props_.push_back(std::move(info));
}

// An empty `set` leaves the property's setter null, which marks it read-only: SetIntProp and
// SetPropText then return false. The other Publish methods that take a setter follow the same
// rule.
void TComponent::PublishInt(std::string name, std::function<std::int64_t()> get,
                            std::function<void(std::int64_t)> set) {
  PropInfo p{std::move(name), TypeKind::kInteger, {}, [get] { return PropValue(get()); }, nullptr};
  if (set) p.set = [set](const PropValue& v) { set(std::get<std::int64_t>(v)); };
  Publish(std::move(p));
}

void TComponent::PublishBool(std::string name, std::function<bool()> get, std::function<void(bool)> set) {
  // The order of the identifiers matters: SetPropText treats index 1 as true.
  PropInfo p{std::move(name), TypeKind::kBoolean, {"False", "True"}, [get] { return PropValue(get()); }, nullptr};
  if (set) p.set = [set](const PropValue& v) { set(std::get<bool>(v)); };
  Publish(std::move(p));
}

void TComponent::PublishString(std::string name, std::function<std::string()> get,
                               std::function<void(std::string)> set) {
  PropInfo p{std::move(name), TypeKind::kString, {}, [get] { return PropValue(get()); }, nullptr};
  if (set) p.set = [set](const PropValue& v) { set(std::get<std::string>(v)); };
  Publish(std::move(p));
}

const TComponent::BinaryProperty* TComponent::FindBinaryProperty(std::string_view name) const {
  for (const auto& b : binary_props_)
    if (same_name(b.name, name)) return &b;
  return nullptr;
}

// Unlike Publish this appends without looking for the name, so with a repeated name
// FindBinaryProperty returns the earlier definition.
void TComponent::DefineBinaryProperty(std::string name, std::function<void(std::span<const std::uint8_t>)> read,
                                      std::function<std::vector<std::uint8_t>()> write) {
  binary_props_.push_back({std::move(name), std::move(read), std::move(write)});
}

// Object properties get no setter, so they can be read by name but not assigned.
void TComponent::PublishObject(std::string name, std::function<TObject*()> get) {
  Publish({std::move(name), TypeKind::kClass, {}, [get] { return PropValue(get()); }, nullptr});
}

// The value travels as a 64-bit integer, just as for integer properties, and the kind alone tells
// the two apart. It is an index into `ids`.
void TComponent::PublishEnum(std::string name, std::vector<std::string> ids, std::function<int()> get,
                             std::function<void(int)> set) {
  PropInfo p{std::move(name), TypeKind::kEnumeration, std::move(ids),
             [get] { return PropValue(static_cast<std::int64_t>(get())); }, nullptr};
  if (set) p.set = [set](const PropValue& v) { set(static_cast<int>(std::get<std::int64_t>(v))); };
  Publish(std::move(p));
}

const PropInfo* TComponent::FindProperty(std::string_view name) const {
  for (const auto& p : props_)
    if (same_name(p.name, name)) return &p;
  return nullptr;
}

// ---- property access by name ----
bool IsPublishedProp(const TComponent* c, std::string_view name) { return c && c->FindProperty(name); }

std::optional<TypeKind> PropKind(const TComponent* c, std::string_view name) {
  const PropInfo* p = c ? c->FindProperty(name) : nullptr;
  if (!p) return std::nullopt;
  return p->kind;
}

// Gives -1 for a null component, an unknown name or another kind, enumerations included. A
// property may really hold -1, so use PropKind to tell the cases apart.
std::int64_t GetIntProp(const TComponent* c, std::string_view name) {
  const PropInfo* p = c ? c->FindProperty(name) : nullptr;
  if (!p || p->kind != TypeKind::kInteger) return -1;
  return std::get<std::int64_t>(p->get());
}

// An enumeration value outside its identifiers comes back as decimal text: 7 with three
// identifiers gives "7". A null component, an unknown name or another kind gives an empty string.
std::string GetEnumPropText(const TComponent* c, std::string_view name) {
  const PropInfo* p = c ? c->FindProperty(name) : nullptr;
  if (!p) return {};
  if (p->kind == TypeKind::kBoolean) return std::get<bool>(p->get()) ? "True" : "False";
  if (p->kind != TypeKind::kEnumeration) return {};
  auto v = std::get<std::int64_t>(p->get());
  if (v < 0 || v >= static_cast<std::int64_t>(p->identifiers.size())) return std::to_string(v);
  return p->identifiers[static_cast<std::size_t>(v)];
}

std::string GetStrProp(const TComponent* c, std::string_view name) {
  const PropInfo* p = c ? c->FindProperty(name) : nullptr;
  if (!p || p->kind != TypeKind::kString) return {};
  return std::get<std::string>(p->get());
}

TObject* GetObjectProp(const TComponent* c, std::string_view name) {
  const PropInfo* p = c ? c->FindProperty(name) : nullptr;
  if (!p || p->kind != TypeKind::kClass) return nullptr;
  return std::get<TObject*>(p->get());
}

// Returns false, changing nothing, for a missing or read-only property or one that is not an
// integer; enumerations go through SetPropText.
bool SetIntProp(TComponent* c, std::string_view name, std::int64_t value) {
  const PropInfo* p = c ? c->FindProperty(name) : nullptr;
  if (!p || !p->set || p->kind != TypeKind::kInteger) return false;
  p->set(value);
  return true;
}

// Converts text by the property's kind. A malformed integer throws, while an unknown identifier, a
// read-only property or an object property just returns false.
bool SetPropText(TComponent* c, std::string_view name, std::string_view text) {
  const PropInfo* p = c ? c->FindProperty(name) : nullptr;
  if (!p || !p->set) return false;
  switch (p->kind) {
    case TypeKind::kInteger: {
      std::int64_t v = 0;
      std::size_t i = 0;
      bool neg = !text.empty() && text[0] == '-';
      if (neg || (!text.empty() && text[0] == '+')) ++i;
      if (i >= text.size()) throw EComponentError("'" + std::string(text) + "' is not a valid integer value");
      for (; i < text.size(); ++i) {
        // The limit is tested before multiplying, so v * 10 + 9 still fits in 64 bits and the
        // later negation cannot overflow. For "-12", v goes 0, 1, 12 and the setter receives -12.
        if (text[i] < '0' || text[i] > '9' || v > (INT64_MAX - 9) / 10)
          throw EComponentError("'" + std::string(text) + "' is not a valid integer value");
        v = v * 10 + (text[i] - '0');
      }
      p->set(neg ? -v : v);
      return true;
    }
    case TypeKind::kBoolean:
    case TypeKind::kEnumeration:
      for (std::size_t i = 0; i < p->identifiers.size(); ++i)
        if (same_name(p->identifiers[i], text)) {
          if (p->kind == TypeKind::kBoolean) p->set(i == 1);
          else p->set(static_cast<std::int64_t>(i));
          return true;
        }
      return false;
    case TypeKind::kString: p->set(std::string(text)); return true;
    case TypeKind::kClass: return false;
  }
  return false;
}

// ---- TStrings ----
TObject* TStrings::Objects(int) const { return nullptr; }
// The base stores no objects: it drops what it is given, and Objects answers null.
void TStrings::PutObject(int, TObject*) {}

int TStrings::Add(std::string_view s) {
  int n = Count();
  Insert(n, s);
  return n;
}

// Uses the index Add returns, since a sorted list chooses its own position. If Add ignored a
// duplicate, the object replaces the one on the existing item.
int TStrings::AddObject(std::string_view s, TObject* o) {
  int i = Add(s);
  PutObject(i, o);
  return i;
}

void TStrings::Assign(const TStrings& other) {
  // Without this check, Clear would empty the source before it was copied.
  if (&other == this) return;
  BeginUpdate();
  Clear();
  for (int i = 0; i < other.Count(); ++i) AddObject(other.Get(i), other.Objects(i));
  EndUpdate();
}

// CR, LF and CR LF each end a line. A break at the very end adds no empty line, but two in a row
// do: "a\r\n\nb" gives "a", "" and "b".
void TStrings::SetText(std::string_view text) {
  BeginUpdate();
  Clear();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    Add(text.substr(start, end - start));
    // Steps onto the LF of a CR LF pair so that the pair counts as one break.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  EndUpdate();
}

// The last line gets a CR LF too, and SetText does not turn it into an extra line.
std::string TStrings::Text() const {
  std::string out;
  for (int i = 0; i < Count(); ++i) out += Get(i) + "\r\n";
  return out;
}

int TStrings::IndexOf(std::string_view s) const {
  for (int i = 0; i < Count(); ++i)
    if (compare_text(Get(i), s, false) == 0) return i;
  return -1;
}

// Only the call that brings the count to zero reports, and only if something changed. The flag is
// cleared before OnChange, so edits made by the handler are tracked afresh. A call without an open
// update does nothing.
void TStrings::EndUpdate() {
  if (update_count_ > 0 && --update_count_ == 0 && changed_while_updating_) {
    changed_while_updating_ = false;
    if (OnChange) OnChange(this);
  }
}

void TStrings::Changed() {
  if (update_count_ > 0) {
    changed_while_updating_ = true;
    return;
  }
  if (OnChange) OnChange(this);
}

// ---- TStringList ----
void TStringList::check(int index) const {
  if (index < 0 || index >= Count()) throw EComponentError("List index out of bounds (" + std::to_string(index) + ")");
}

int TStringList::compare(const std::string& a, const std::string& b) const { return compare_text(a, b, CaseSensitive); }

std::string TStringList::Get(int index) const {
  check(index);
  return items_[static_cast<std::size_t>(index)].s;
}

void TStringList::Put(int index, std::string_view s) {
  // Writing at a chosen position could break the order that Add's binary searches rely on.
  if (sorted_) throw EComponentError("Operation not allowed on sorted list");
  check(index);
  items_[static_cast<std::size_t>(index)].s = std::string(s);
  Changed();
}

void TStringList::Insert(int index, std::string_view s) {
  if (sorted_) throw EComponentError("Operation not allowed on sorted list");
  // An index equal to Count is allowed and appends.
  if (index < 0 || index > Count()) throw EComponentError("List index out of bounds (" + std::to_string(index) + ")");
  items_.insert(items_.begin() + index, Item{std::string(s), nullptr});
  Changed();
}

int TStringList::Add(std::string_view s) {
  if (!sorted_) {
    items_.push_back(Item{std::string(s), nullptr});
    Changed();
    return Count() - 1;
  }
  std::string str(s);
  // The binary search needs items ordered by the current compare, so CaseSensitive should not
  // change while the list is sorted.
  auto it = std::lower_bound(items_.begin(), items_.end(), str,
                             [this](const Item& a, const std::string& b) { return compare(a.s, b) < 0; });
  if (it != items_.end() && compare(it->s, str) == 0) {
    // Nothing was added, so the existing index is returned and no change is reported.
    if (Duplicates == TDuplicates::dupIgnore) return static_cast<int>(it - items_.begin());
    if (Duplicates == TDuplicates::dupError) throw EComponentError("String list does not allow duplicates");
  }
  // An accepted duplicate goes after its equals: adding "b" to a, b, b, c inserts at index 3.
  it = std::upper_bound(items_.begin(), items_.end(), str,
                        [this](const std::string& a, const Item& b) { return compare(a, b.s) < 0; });
  int at = static_cast<int>(it - items_.begin());
  items_.insert(it, Item{std::move(str), nullptr});
  Changed();
  return at;
}

void TStringList::Delete(int index) {
  check(index);
  items_.erase(items_.begin() + index);
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list reports no change.
  if (items_.empty()) return;
  items_.clear();
  Changed();
}

TObject* TStringList::Objects(int index) const {
  check(index);
  return items_[static_cast<std::size_t>(index)].o;
}

// Allowed on a sorted list, since objects play no part in the order. Unlike the string edits it
// does not call Changed.
void TStringList::PutObject(int index, TObject* o) {
  check(index);
  items_[static_cast<std::size_t>(index)].o = o;
}

// Scans from the start even when sorted, and follows CaseSensitive where the base version ignores
// case.
int TStringList::IndexOf(std::string_view s) const {
  for (int i = 0; i < Count(); ++i)
    if (compare_text(items_[static_cast<std::size_t>(i)].s, s, CaseSensitive) == 0) return i;
  return -1;
}

void TStringList::Exchange(int a, int b) {
  check(a);
  check(b);
  std::swap(items_[static_cast<std::size_t>(a)], items_[static_cast<std::size_t>(b)]);
  Changed();
}

// Sorts only on the switch from unsorted to sorted. Switching off keeps the current order and
// lifts the ban on Put and Insert.
void TStringList::SetSorted(bool sorted) {
  if (sorted && !sorted_) Sort();
  sorted_ = sorted;
}

void TStringList::Sort() {
  CustomSort([](TStringList& l, int a, int b) {
    return l.compare(l.items_[static_cast<std::size_t>(a)].s, l.items_[static_cast<std::size_t>(b)].s);
  });
}

// The comparison receives two indexes into the list and returns a negative number when the first
// goes before the second. It must be a consistent ordering, as std::stable_sort requires.
void TStringList::CustomSort(const TStringListSortCompare& cmp) {
  if (items_.size() < 2) return;
  // Sort a permutation so the comparison sees the list as it stands, then apply it.
  std::vector<int> order(items_.size());
  std::iota(order.begin(), order.end(), 0);
  // Equal items keep their relative order. For c, a, b the permutation becomes 1, 2, 0.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return cmp(*this, a, b) < 0; });
  std::vector<Item> sorted;
  sorted.reserve(items_.size());
  // Each index occurs once in the permutation, so moving items out is sound, and strings keep
  // their objects.
  for (int i : order) sorted.push_back(std::move(items_[static_cast<std::size_t>(i)]));
  items_ = std::move(sorted);
  Changed();
}

}  // namespace platform::components
