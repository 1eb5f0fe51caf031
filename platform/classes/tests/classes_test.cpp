// Ownership, free notification, published properties and string lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/classes/classes.h"

namespace platform::components {
namespace {

struct Probe : TComponent {
  explicit Probe(TComponent* owner, std::vector<std::string>* log = nullptr) : TComponent(owner), log_(log) {
    // clang-format off
    PublishInt("Count", [this] { return count; }, [this](std::int64_t v) { count = v; });
    PublishBool("Checked", [this] { return checked; }, [this](bool v) { checked = v; });
    PublishString("Caption", [this] { return caption; }, [this](std::string v) { caption = std::move(v); });
    PublishEnum("Kind", {"sbHorizontal", "sbVertical"}, [this] { return kind; }, [this](int v) { kind = v; });
    PublishObject("Peer", [this] { return peer; });
    // clang-format on
  }
  ~Probe() override {
    // An owner that is going says so to what it frees (a part of it may then skip its own clean-up).
    if (log_) log_->push_back("free " + Name() + (Owner() && Owner()->Destroying() ? " with its owner" : ""));
  }
  void Notification(TComponent* c, TOperation op) override {
    if (op == TOperation::opRemove && c == peer) peer = nullptr;
    if (log_ && op == TOperation::opRemove) log_->push_back(Name() + " heard " + c->Name());
  }
  std::int64_t count = 0;
  bool checked = false;
  std::string caption;
  int kind = 0;
  TComponent* peer = nullptr;
  std::vector<std::string>* log_;
};

TEST(Component, OwnerFreesWhatItOwnsAndHearsOfEarlyFrees) {
  std::vector<std::string> log;
  {
    Probe root(nullptr, &log);
    root.SetName("root");
    auto* a = new Probe(&root, &log);
    a->SetName("a");
    auto* b = new Probe(&root, &log);
    b->SetName("b");
    EXPECT_EQ(root.ComponentCount(), 2);
    EXPECT_EQ(root.FindComponent("A"), a);  // names compare without ASCII case
    EXPECT_THROW(b->SetName("A"), EComponentError);
    delete a;  // an early free leaves the owner's list and tells the owner
    EXPECT_EQ(root.ComponentCount(), 1);
    EXPECT_EQ(root.FindComponent("a"), nullptr);
  }
  // The root's own part is gone when its owned components are freed, so it hears nothing then.
  EXPECT_EQ(log, (std::vector<std::string>{"free a", "root heard a", "free root", "free b with its owner"}));
}

TEST(Component, AnOwnerHearsOfEachComponentItTakes) {
  struct Owner : TComponent {
    using TComponent::TComponent;
    void Notification(TComponent* c, TOperation op) override {
      if (op == TOperation::opInsert) taken.push_back(c);
    }
    std::vector<TComponent*> taken;
  } owner(nullptr);
  auto* a = new Probe(&owner);
  auto* b = new Probe(&owner);
  EXPECT_EQ(owner.taken, (std::vector<TComponent*>{a, b}));
}

TEST(Component, OwnedComponentsByIndexWithinBounds) {
  Probe root(nullptr);
  auto* a = new Probe(&root);
  auto* b = new Probe(&root);
  EXPECT_EQ(root.Components(0), a);
  EXPECT_EQ(root.Components(1), b);
  EXPECT_THROW(root.Components(-1), EComponentError);
  EXPECT_THROW(root.Components(2), EComponentError);
}

TEST(Component, FreeNotificationClearsAReferenceAcrossOwners) {
  Probe owner1(nullptr), owner2(nullptr);
  auto* holder = new Probe(&owner1);
  auto* target = new Probe(&owner2);
  holder->peer = target;
  target->FreeNotification(holder);
  delete target;
  EXPECT_EQ(holder->peer, nullptr);
  // The link goes both ways: freeing the holder first must not leave a dangling entry behind.
  auto* t2 = new Probe(&owner2);
  t2->FreeNotification(holder);
  delete holder;
  delete t2;
  // Withdrawn, the notice no longer comes.
  auto* holder2 = new Probe(&owner1);
  auto* t3 = new Probe(&owner2);
  holder2->peer = t3;
  t3->FreeNotification(holder2);
  holder2->RemoveFreeNotification(t3);
  delete t3;
  EXPECT_EQ(holder2->peer, t3);
}

// Names and texts compare without the case of ASCII letters only: the characters either side of
// the letters ('@' '[' and '`' '{') stay themselves.
TEST(Component, NamesAndListTextsFoldOnlyAsciiLetters) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {{"Az", "aZ", true}, {"@", "`", false}, {"[", "{", false}, {"a", "b", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    Probe root(nullptr);
    auto* first = new Probe(&root);
    first->SetName(c.a);
    EXPECT_EQ(root.FindComponent(c.b) == first, c.same);
    TStringList l;
    l.Add(c.a);
    EXPECT_EQ(l.IndexOf(c.b), c.same ? 0 : -1);
  }
  // Sorted without case, by the folded codes: '[' and '_' (0x5B, 0x5F) come before "A" read as 'a'.
  TStringList l;
  for (const char* s : {"b", "A", "_", "["}) l.Add(s);
  l.SetSorted(true);
  EXPECT_EQ(l.Text(), "[\r\n_\r\nA\r\nb\r\n");
}

TEST(Properties, ByNameWithTheAnswersForAbsentOrWrongKinds) {
  Probe p(nullptr);
  p.count = 7;
  p.checked = true;
  p.caption = "读取";
  p.kind = 1;
  p.peer = &p;
  EXPECT_EQ(GetIntProp(&p, "count"), 7);
  EXPECT_EQ(GetIntProp(&p, "Caption"), -1);  // wrong kind
  EXPECT_EQ(GetIntProp(&p, "Missing"), -1);
  EXPECT_EQ(GetIntProp(nullptr, "Count"), -1);
  EXPECT_EQ(GetEnumPropText(&p, "CHECKED"), "True");
  EXPECT_EQ(GetEnumPropText(&p, "Kind"), "sbVertical");
  EXPECT_EQ(GetEnumPropText(&p, "Missing"), "");
  EXPECT_EQ(GetStrProp(&p, "caption"), "读取");
  EXPECT_EQ(GetObjectProp(&p, "Peer"), &p);
  EXPECT_EQ(GetObjectProp(&p, "Count"), nullptr);

  struct Case {
    const char* name;
    const char* text;
    bool set;
  };
  const Case cases[] = {{"Count", "-42", true},        {"Checked", "false", true}, {"Kind", "SBHORIZONTAL", true},
                        {"Kind", "sbDiagonal", false}, {"Caption", "停止", true},  {"Peer", "x", false},
                        {"Missing", "1", false}};
  for (const Case& c : cases) EXPECT_EQ(SetPropText(&p, c.name, c.text), c.set) << c.name;
  EXPECT_EQ(p.count, -42);
  // The bounds of the digits, and a sign of its own.
  EXPECT_TRUE(SetPropText(&p, "Count", "+9080"));
  EXPECT_EQ(p.count, 9080);
  for (const char* bad : {"+", "/", ":", ""}) EXPECT_THROW(SetPropText(&p, "Count", bad), EComponentError) << bad;
  EXPECT_FALSE(p.checked);
  EXPECT_EQ(p.kind, 0);
  EXPECT_EQ(p.caption, "停止");
  EXPECT_THROW(SetPropText(&p, "Count", "12x"), EComponentError);
  EXPECT_THROW(SetPropText(&p, "Count", "99999999999999999999"), EComponentError);
}

TEST(StringList, EditsBoundsAndChangeNotices) {
  TStringList l;
  int changes = 0;
  l.OnChange = [&](TObject*) { ++changes; };
  l.Add("a");
  l.Add("b");
  l.Insert(1, "x");
  EXPECT_EQ(l.Text(), "a\r\nx\r\nb\r\n");
  EXPECT_EQ(changes, 3);
  l.BeginUpdate();
  l.Delete(0);
  l.Put(0, "y");
  EXPECT_EQ(changes, 3);
  l.EndUpdate();
  EXPECT_EQ(changes, 4);  // one notice for the whole update
  l.BeginUpdate();
  l.EndUpdate();
  EXPECT_EQ(changes, 4);  // an update that changed nothing tells nothing
  l.Assign(l);
  EXPECT_EQ(changes, 4);
  TStringList three;
  three.SetText("p\r\nq\r\nr");
  l.Assign(three);
  EXPECT_EQ(changes, 5);  // a whole new content, one notice
  l.Delete(1);
  EXPECT_EQ(l.Text(), "p\r\nr\r\n");
  EXPECT_THROW(l.Put(2, "z"), EComponentError);
  EXPECT_THROW(l.Put(-1, "z"), EComponentError);
  l.SetText("y\r\nb");  // as before the updates
  EXPECT_THROW(l.Get(2), EComponentError);
  EXPECT_THROW(l.Insert(5, "z"), EComponentError);
  EXPECT_THROW(l.Delete(2), EComponentError);
  EXPECT_THROW(l.Delete(-1), EComponentError);
  EXPECT_EQ(l.Count(), 2);
  EXPECT_EQ(l.IndexOf("Y"), 0);
  l.SetText("one\r\ntwo\nthree\r");
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l[2], "three");
}

// A list that keeps only its lines: what the base class does on top of them.
struct Lines : TStrings {
  std::vector<std::string> v;
  int Count() const override { return static_cast<int>(v.size()); }
  std::string Get(int i) const override { return v.at(static_cast<std::size_t>(i)); }
  void Put(int i, std::string_view s) override { v.at(static_cast<std::size_t>(i)) = std::string(s); }
  void Insert(int i, std::string_view s) override { v.insert(v.begin() + i, std::string(s)); }
  void Delete(int i) override { v.erase(v.begin() + i); }
  void Clear() override { v.clear(); }
};

TEST(StringList, AddAnswersThePlaceAndObjectsStayWithTheirLines) {
  TStringList l;
  Lines base;
  for (TStrings* s : {static_cast<TStrings*>(&l), static_cast<TStrings*>(&base)}) {
    EXPECT_EQ(s->Add("zero"), 0);
    EXPECT_EQ(s->Add("One"), 1);
    EXPECT_EQ(s->Add("two"), 2);
    EXPECT_EQ(s->IndexOf("ONE"), 1);
    EXPECT_EQ(s->IndexOf("three"), -1);
  }
  TStringList a, b;
  EXPECT_EQ(a.AddObject("x", &l), 0);
  EXPECT_EQ(a.AddObject("y", &base), 1);
  EXPECT_EQ(a.Objects(0), &l);
  EXPECT_EQ(a.Objects(1), &base);
  b.Assign(a);
  EXPECT_EQ(b.Text(), "x\r\ny\r\n");
  EXPECT_EQ(b.Objects(1), &base);
  EXPECT_THROW(b.Objects(2), EComponentError);
  EXPECT_THROW(b.PutObject(2, &l), EComponentError);
  EXPECT_THROW(b.PutObject(-1, &l), EComponentError);
  // Turning sorting off sorts nothing.
  TStringList c;
  for (const char* s : {"b", "a"}) c.Add(s);
  c.SetSorted(false);
  EXPECT_EQ(c.Text(), "b\r\na\r\n");
}

TEST(StringList, SortedAndCustomSort) {
  TStringList l;
  for (const char* s : {"COM10", "com2", "COM1"}) l.Add(s);
  // Natural order of port names by a caller's comparison; stable for equal keys.
  l.CustomSort([](TStringList& list, int a, int b) {
    auto num = [&](int i) { return std::stoi(list.Get(i).substr(3)); };
    return num(a) - num(b);
  });
  EXPECT_EQ(l.Text(), "COM1\r\ncom2\r\nCOM10\r\n");
  l.SetSorted(true);
  EXPECT_EQ(l.Text(), "COM1\r\nCOM10\r\ncom2\r\n");
  EXPECT_EQ(l.Add("com11"), 2);
  EXPECT_THROW(l.Insert(0, "x"), EComponentError);
  l.Duplicates = TStringList::TDuplicates::dupIgnore;
  EXPECT_EQ(l.Add("com1"), 0);
  EXPECT_EQ(l.Count(), 4);
  l.Duplicates = TStringList::TDuplicates::dupError;
  EXPECT_THROW(l.Add("COM1"), EComponentError);
}

}  // namespace
}  // namespace platform::components
