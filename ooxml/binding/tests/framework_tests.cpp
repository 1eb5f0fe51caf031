// The framework's behaviour through a small generated test schema: routing of start and end tags,
// presence and sentinels, dispatch of colliding names, groups, reports, alternate content, kept
// extension content and the reader's state after a failed load.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "ooxml/binding/gen/xpg_test_schema.h"
#include "ooxml/binding/xpg_testing.h"

namespace ooxml::xpgtest {

namespace {

// Exercises loading and saving with a small schema whose root element is a:node. A typical test
// wraps a fragment with Body, loads it into the document held by Loaded, and inspects both the
// bound objects under Node and the collected report texts. Saved then gives the written form, so
// one test can follow a value from input through the object tree to output. Reports do not stop a
// load; they pile up in the order they were raised until a test clears them.
struct Loaded {
  TXPGDocTest doc;
  std::vector<std::string> reports;
  Loaded() {
    // The handler keeps a pointer to this object, so a Loaded has to stay where it was
    // constructed.
    doc.Errors.SetOnError([this](TXpgPErrors& e) { reports.push_back(ToUtf8(e.LastError())); });
  }
  TCT_Node& Node() { return *doc.Root().node; }
};

std::string Body(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a:node xmlns:a=\"urn:a\">" + inner + "</a:node>";
}

// The written part without the declaration, CR turned into LF for readable failures (the kept
// document-element attributes end in CR LF, which shows as an empty line).
std::string Saved(TXPGDocBase& doc) {
  std::string s = XpgSave(doc);
  // The declaration ends at the first CR. If there were no CR, find would give npos, and npos + 1
  // wraps to 0, which keeps the whole text.
  s = s.substr(s.find('\r') + 1);
  for (auto& c : s)
    if (c == '\r') c = '\n';
  return s;
}

TEST(XpgFramework, DocumentElementKeepsItsNamespaceDeclarations) {
  Loaded l;
  XpgLoad(l.doc,
          "<a:node xmlns:a=\"urn:a\" xmlns:r=\"urn:r&amp;\" mc:Ignorable=\"x\" name=\"n\">"
          "<a:leaf n=\"1\"/></a:node>");
  EXPECT_TRUE(l.reports.empty());
  // The three kept attributes are the two namespace declarations and mc:Ignorable; name is bound
  // by the class and is not counted here.
  EXPECT_EQ(l.doc.Root().Attributes.GetCount(), 3);
  EXPECT_EQ(l.Node().name, u"n") << "an attribute the class binds goes to the class";
  const std::string out = Saved(l.doc);
  EXPECT_NE(out.find("xmlns:a=\"urn:a\""), std::string::npos) << out;
  EXPECT_NE(out.find("xmlns:r=\"urn:r&amp;\""), std::string::npos) << out;
  EXPECT_NE(out.find("mc:Ignorable=\"x\""), std::string::npos) << out;
  // Equal first and last positions mean that there is no second copy, which would appear if both
  // the root and the class wrote the attribute.
  EXPECT_EQ(out.find("name=\"n\""), out.rfind("name=\"n\"")) << "written once: " << out;
}

TEST(XpgFramework, UnknownElementIsReportedOnceAndItsChildrenFallOnTheParent) {
  Loaded l;
  // The unknown element adds no level of its own: leaf and item inside it are bound as if they
  // stood directly under a:node, so one report covers the whole fragment.
  XpgLoad(l.doc, Body("<a:unknown><a:leaf n=\"5\"/><a:item n=\"1\"/></a:unknown>"));
  ASSERT_EQ(l.reports.size(), 1u);
  EXPECT_EQ(l.reports[0], "Row 0: Unknown Element \"a:unknown\"");
  EXPECT_EQ(l.Node().leaf->n, 5);
  EXPECT_EQ(l.Node().item.Count(), 1);
  EXPECT_EQ(l.doc.Reader.Depth(), 0u) << "the stack is balanced after a complete parse";
}

// Zero is a real value and is written as n="0"; only the sentinel XPG_UNSET_INT leaves the
// attribute out.
TEST(XpgFramework, SentinelsDecideWhatIsWritten) {
  struct Case {
    std::int32_t n;
    const char* expected;
  } cases[] = {{XPG_UNSET_INT, "<a:leaf/>"}, {0, "<a:leaf n=\"0\" />"}, {-7, "<a:leaf n=\"-7\" />"}};
  for (const auto& c : cases) {
    TXPGDocTest doc;
    TCT_Leaf leaf(&doc);
    leaf.n = c.n;
    // The element is written directly here and not through XpgSave, so the presence information
    // has to be brought up to date by hand after n is set.
    leaf.CheckAssigned();
    XmlMemoryStream s;
    TXpgWriteXML w;
    w.BeginDocument(s);
    XpgWriteElement(w, u"a:leaf", leaf);
    EXPECT_NE(s.Data().find(c.expected), std::string::npos) << c.n << ": " << s.Data();
  }
}

TEST(XpgFramework, PresenceIsRecomputedBeforeEverySave) {
  Loaded l;
  l.Node().leaf->n = 5;
  EXPECT_NE(Saved(l.doc).find("<a:leaf n=\"5\" />"), std::string::npos);
  // Putting the sentinel back removes the leaf from the next save, which shows that presence found
  // by the first save is not reused.
  l.Node().leaf->n = XPG_UNSET_INT;
  const std::string out = Saved(l.doc);
  EXPECT_EQ(out.find("a:leaf"), std::string::npos) << out;
  EXPECT_EQ(out, "<a:node/>\n") << "the primary document element is written even when empty";
}

TEST(XpgFramework, CollidingByteSumsAreToldApartByTheFullName) {
  // 't' + 'x' is 116 + 120 = 236 and 's' + 'y' is 115 + 121 = 236. The sum ignores order, so ys
  // also gives 236 and reaches the same dispatch case without matching either name.
  static_assert(XpgByteSum("tx") == XpgByteSum("sy"));
  Loaded l;
  XpgLoad(l.doc, Body("<a:leaf tx=\"1\" sy=\"2\" ys=\"3\"/>"));
  EXPECT_EQ(l.Node().leaf->tx, 1);
  EXPECT_EQ(l.Node().leaf->sy, 2);
  ASSERT_EQ(l.reports.size(), 1u) << "a third name with the same sum is unknown";
  EXPECT_EQ(l.reports[0], "Row 0: Unknown Attribute \"ys\"");
  EXPECT_NE(Saved(l.doc).find("ys=\"3\""), std::string::npos) << "unknown attributes are kept";
}

TEST(XpgFramework, EnumerationLiterals) {
  struct Case {
    const char* value;
    std::uint16_t ordinal;
    std::size_t reports;
  } cases[] = {{"beta", 1, 0}, {"GAMMA", 2, 0}, {"delta", XPG_UNSET_ENUM, 1}, {"", XPG_UNSET_ENUM, 1}};
  for (const auto& c : cases) {
    Loaded l;
    XpgLoad(l.doc, Body(std::string("<a:leaf mode=\"") + c.value + "\" n=\"4\"/><a:title>t</a:title>"));
    EXPECT_EQ(l.Node().leaf->mode, c.ordinal) << c.value;
    EXPECT_EQ(l.reports.size(), c.reports) << c.value;
    EXPECT_EQ(l.Node().leaf->n, 4) << "an unknown literal does not stop the load";
    EXPECT_EQ(l.Node().title, u"t");
  }
  Loaded l;
  XpgLoad(l.doc, Body("<a:leaf mode=\"delta\"/>"));
  ASSERT_EQ(l.reports.size(), 1u);
  // The report quotes the attribute together with its value, unlike an unknown attribute name,
  // which is quoted alone.
  EXPECT_EQ(l.reports[0], "Row 0: Unknown Attribute \"mode=\"delta\"\"");
}

TEST(XpgFramework, WasReadTellsPresentElementsFromDefaults) {
  Loaded l;
  XpgLoad(l.doc, Body("<a:leaf/><a:two n=\"1\"/>"));
  EXPECT_TRUE(l.Node().WasRead());
  EXPECT_TRUE(l.Node().leaf->WasRead());
  // extLst exists as an object although the input has no such element, so a null check could not
  // tell the difference and WasRead has to. The alternatives of choice are instead null until
  // their element is read.
  EXPECT_FALSE(l.Node().extLst->WasRead());
  EXPECT_EQ(l.Node().choice->one, nullptr);
  ASSERT_NE(l.Node().choice->two, nullptr);
  EXPECT_TRUE(l.Node().choice->two->WasRead());
}

TEST(XpgFramework, GroupKeepsEveryAlternativeAndWritesInItsOrder) {
  Loaded l;
  // Both a:two elements land in one object, n=2 from the first and tx=3 from the second. The save
  // then follows the group's own order of one, two, flagged and not the order of the input.
  XpgLoad(l.doc, Body("<a:two n=\"2\"/><a:flagged/><a:one n=\"1\"/><a:two tx=\"3\"/>"));
  EXPECT_TRUE(l.reports.empty());
  EXPECT_EQ(l.Node().choice->two->n, 2) << "a second element of one kind fills the same object";
  EXPECT_EQ(l.Node().choice->two->tx, 3);
  EXPECT_EQ(
      Saved(l.doc),
      "<a:node xmlns:a=\"urn:a\"\n\n>\n<a:required/>\n<a:one n=\"1\" />\n<a:two n=\"2\" tx=\"3\" />\n<a:flagged/>\n"
      "</a:node>\n");
}

// An untyped list's count is the sum of its items' own: none when empty, none for an item that holds
// nothing.
TEST(XpgFramework, AnUntypedListCountsWhatItsItemsHold) {
  TXPGDocTest doc;
  TXPGBaseList list;
  EXPECT_EQ(list.CheckAssigned(), 0);
  auto two = std::make_unique<TCT_Leaf>(&doc);
  two->n = 4;
  two->tx = 5;
  // The list takes over ownership, so the pointer is empty after the move and the fields must be
  // set before it.
  list.Add(std::move(two));
  list.Add(std::make_unique<TCT_Leaf>(&doc));
  auto one = std::make_unique<TCT_Leaf>(&doc);
  one->n = 1;
  list.Add(std::move(one));
  // The first leaf holds n and tx, the second nothing and the third n, so the sum is 2 + 0 + 1 =
  // 3.
  EXPECT_EQ(list.CheckAssigned(), 3);
}

TEST(XpgFramework, OrderedChildrenOfSeveralKindsKeepTheirOrder) {
  Loaded l;
  XpgLoad(l.doc, Body("<a:shadow n=\"1\"/><a:glow uri=\"g\"/><a:leaf/><a:blur n=\"2\"/><a:shadow/>"));
  EXPECT_TRUE(l.reports.empty());
  // The leaf between glow and blur is an ordinary child and takes no place in the list, so blur
  // has index 2. The last shadow has no attributes but keeps its place and is written as a bare
  // element.
  ASSERT_EQ(l.Node().effects.Count(), 4);
  EXPECT_EQ(l.Node().effects.NameAt(2), u"a:blur");
  const std::string out = Saved(l.doc);
  EXPECT_NE(out.find("<a:required/>\n<a:shadow n=\"1\" />\n<a:glow uri=\"g\" />\n<a:blur n=\"2\" />\n"
                     "<a:shadow/>\n"),
            std::string::npos)
      << out;
}

TEST(XpgFramework, HandWrittenOperationsStreamAReusedChild) {
  Loaded l;
  XpgLoad(l.doc, Body("<a:stream><a:row n=\"1\"/><a:row n=\"2\"><x/></a:row><a:row/></a:stream>"));
  EXPECT_EQ(l.Node().stream->Opened, 1);
  // One row object serves all three elements. The third row has no n and shows the sentinel, not
  // the 2 of the row before, so the object is reset between rows.
  EXPECT_EQ(l.Node().stream->Seen, (std::vector<std::int32_t>{1, 2, XPG_UNSET_INT}));
  EXPECT_EQ(l.reports.size(), 1u) << "the unknown x inside a row";
}

TEST(XpgFramework, AlternateContentReadsTheFallbackInPlace) {
  Loaded l;
  // The Choice requires x14 and is skipped with its content: x14:bogus raises no report and the
  // leaf with n=9 is not bound. The Fallback's children then go straight to a:node.
  XpgLoad(l.doc, Body("<mc:AlternateContent xmlns:mc=\"urn:mc\"><mc:Choice Requires=\"x14\">"
                      "<x14:bogus a=\"1\"><a:leaf n=\"9\"/></x14:bogus></mc:Choice>"
                      "<mc:Fallback><a:leaf n=\"3\"/><a:item n=\"4\"/></mc:Fallback>"
                      "</mc:AlternateContent><a:title>after</a:title>"));
  EXPECT_TRUE(l.reports.empty()) << l.reports[0];
  EXPECT_EQ(l.Node().leaf->n, 3);
  EXPECT_EQ(l.Node().item.Count(), 1);
  EXPECT_EQ(l.Node().title, u"after") << "the parent is current again after the alternate content";
}

TEST(XpgFramework, AlternateContentTakesAChoiceThatRequiresOnlyVml) {
  struct Case {
    const char* content;
    int leaf, items;
  } cases[] = {
      // The choice is read, the fallback and later choices skipped with all they hold.
      {"<mc:Choice Requires=\"v\"><a:leaf n=\"5\"/></mc:Choice><mc:Choice Requires=\"v\"><a:item/></mc:Choice>"
       "<mc:Fallback><a:leaf n=\"3\"/><a:item n=\"4\"/></mc:Fallback>",
       5, 0},
      // An empty one leaves nothing of the fallback.
      {"<mc:Choice xmlns:v=\"urn:schemas-microsoft-com:vml\" Requires=\"v\"/><mc:Fallback><a:item/></mc:Fallback>",
       XPG_UNSET_INT, 0},
      // Not the first choice.
      {"<mc:Choice Requires=\"x14\"><a:item/></mc:Choice><mc:Choice Requires=\"v\"><a:leaf n=\"6\"/></mc:Choice>"
       "<mc:Fallback><a:item/></mc:Fallback>",
       6, 0},
      // VML and something else the library does not read: the fallback.
      {"<mc:Choice Requires=\"v x14\"><a:leaf n=\"7\"/></mc:Choice><mc:Fallback><a:item/></mc:Fallback>", XPG_UNSET_INT,
       1},
  };
  // The title that follows the block is checked in each case, because a skip that ended too early
  // or too late would misplace it.
  for (const Case& c : cases) {
    Loaded l;
    XpgLoad(l.doc,
            Body(std::string("<mc:AlternateContent>") + c.content + "</mc:AlternateContent><a:title>after</a:title>"));
    EXPECT_TRUE(l.reports.empty()) << c.content << ": " << l.reports[0];
    EXPECT_EQ(l.Node().leaf->n, c.leaf) << c.content;
    EXPECT_EQ(l.Node().item.Count(), c.items) << c.content;
    EXPECT_EQ(l.Node().title, u"after") << c.content;
  }
}

TEST(XpgFramework, NestedAlternateContent) {
  Loaded l;
  // Neither outer nor inner Choice names a requirement, and both are passed over. The Fallback
  // with leaf n=1 lies inside the skipped outer Choice and is therefore not read, while the outer
  // Fallback gives item 2 and then, through its nested block, item 3.
  XpgLoad(l.doc, Body("<mc:AlternateContent><mc:Choice><mc:AlternateContent><mc:Choice/>"
                      "<mc:Fallback><a:leaf n=\"1\"/></mc:Fallback></mc:AlternateContent></mc:Choice>"
                      "<mc:Fallback><a:item n=\"2\"/><mc:AlternateContent><mc:Choice><a:bogus/></mc:Choice>"
                      "<mc:Fallback><a:item n=\"3\"/></mc:Fallback></mc:AlternateContent></mc:Fallback>"
                      "</mc:AlternateContent><a:title>after</a:title>"));
  EXPECT_TRUE(l.reports.empty()) << l.reports[0];
  EXPECT_EQ(l.Node().leaf->n, XPG_UNSET_INT) << "alternate content inside a skipped Choice is skipped";
  ASSERT_EQ(l.Node().item.Count(), 2);
  EXPECT_EQ(l.Node().item[1]->n, 3) << "alternate content inside a Fallback reads its own Fallback";
  EXPECT_EQ(l.Node().title, u"after");
}

TEST(XpgFramework, PackagePolicyHasNoAlternateContent) {
  // Under the package policy mc:AlternateContent is an ordinary unknown element.
  XpgProbeDoc doc(kXpgPackagePolicy);
  TCT_Node node(&doc);
  XpgReadProbe(doc, node, Body("<mc:AlternateContent><mc:Fallback/></mc:AlternateContent>"), false);
  // One report is for mc:AlternateContent and the other for the mc:Fallback inside it.
  EXPECT_EQ(doc.Reports(), 2);
}

TEST(XpgFramework, ExtensionContentIsKeptWhole) {
  Loaded l;
  const std::string ext =
      "<a:extLst><a:ext uri=\"{A}\" xmlns:x=\"urn:x\"><x:one v=\"1\" w=\"2\">text"
      "<x:two v=\"3\"><x:three/></x:two></x:one><x:four>4</x:four></a:ext>"
      "<a:ext uri=\"{B}\"><x:five/></a:ext></a:extLst>";
  XpgLoad(l.doc, Body(ext));
  EXPECT_TRUE(l.reports.empty()) << l.reports[0];
  ASSERT_EQ(l.Node().extLst->ext.Count(), 2) << "every ext is kept";
  const std::string out = Saved(l.doc);
  // The kept tree preserves attribute order, the namespace declaration on the ext, and the text
  // before x:two. An element that holds just text stays on one line, while one with child elements
  // is spread over several.
  EXPECT_NE(out.find("<a:ext uri=\"{A}\" xmlns:x=\"urn:x\" >\n<x:one v=\"1\" w=\"2\" >\ntext<x:two v=\"3\" >\n"
                     "<x:three/>\n</x:two>\n</x:one>\n<x:four>4</x:four>\n</a:ext>\n"
                     "<a:ext uri=\"{B}\" >\n<x:five/>\n</a:ext>"),
            std::string::npos)
      << out;
  // And it reads back to the same tree.
  Loaded again;
  // The saved text has line ends that the input lacked, so equal trees show that this layout is
  // not taken for content.
  XpgLoad(again.doc, XpgSave(l.doc));
  EXPECT_TRUE(again.Node().extLst->ext[0]->content.Equals(l.Node().extLst->ext[0]->content));
}

TEST(XpgFramework, DeeplyNestedExtensionContentIsBounded) {
  std::string inner;
  // 500 open levels exceed the depth that is kept. The load must survive this with a report, and
  // the shortened tree must still be writable.
  for (int i = 0; i < 500; ++i) inner += "<x:d>";
  for (int i = 0; i < 500; ++i) inner += "</x:d>";
  Loaded l;
  XpgLoad(l.doc, Body("<a:extLst><a:ext uri=\"u\">" + inner + "</a:ext></a:extLst>"));
  EXPECT_FALSE(l.reports.empty()) << "content below the kept depth is reported";
  EXPECT_NO_THROW(Saved(l.doc));
}

TEST(XpgFramework, ALoadAfterAFailedOneStartsClean) {
  Loaded l;
  // The text breaks off inside a tag, so the parser fails while a:leaf is still open.
  EXPECT_THROW(XpgLoad(l.doc, Body("<a:leaf n=\"1\"><a:item")), core::Error);
  // Clear resets the bound data and the next line the collected reports. Nothing here resets the
  // reader, so the new load has to drop the old element stack itself.
  l.doc.Root().Clear();
  l.reports.clear();
  XpgLoad(l.doc, Body("<a:title>t</a:title>"));
  EXPECT_TRUE(l.reports.empty()) << l.reports[0];
  EXPECT_EQ(l.Node().title, u"t") << "the second load starts at the root, not where the first stopped";
}

TEST(XpgFramework, ClearReturnsToStartValues) {
  Loaded l;
  XpgLoad(l.doc, Body("<a:leaf n=\"1\" color=\"ff00aa\" flag=\"1\"/><a:item/><a:one/><a:flagged/>"));
  EXPECT_EQ(l.Node().leaf->color, 0xFF00AAu);
  EXPECT_EQ(l.Node().leaf->flag, 1);
  // Clear reaches nested objects, lists, flags and the kept root attributes. With the namespace
  // declaration gone as well, the save shrinks to a bare a:node.
  l.doc.Root().Clear();
  EXPECT_EQ(l.Node().leaf->n, XPG_UNSET_INT);
  EXPECT_EQ(l.Node().leaf->color, XPG_UNSET_HEX);
  EXPECT_EQ(l.Node().leaf->flag, XPG_UNSET_BOOL);
  EXPECT_EQ(l.Node().item.Count(), 0);
  EXPECT_FALSE(l.Node().flagged);
  EXPECT_EQ(l.doc.Root().Attributes.GetCount(), 0);
  EXPECT_EQ(Saved(l.doc), "<a:node/>\n");
}

// Kept XML of a Strict package is saved under the transitional namespaces; other text is left alone
// and said to be so.
TEST(XpgStrictText, StrictNamespacesAreRewrittenAsTheTransitionalOnes) {
  // In the rewritten names the year follows the first path segment: officeDocument/relationships
  // becomes officeDocument/2006/relationships, and the host changes too. The last case is already
  // transitional, so both functions return false and the text stays the same.
  struct Case {
    std::string in, out;
    bool strict;
  };
  const Case cases[] = {
      {R"(<x xmlns="http://purl.oclc.org/ooxml/spreadsheetml/main" )"
       R"(xmlns:r="http://purl.oclc.org/ooxml/officeDocument/relationships"/>)",
       R"(<x xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
       R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"/>)",
       true},
      {R"(<c:chart xmlns:c="http://purl.oclc.org/ooxml/drawingml/chart"/>)",
       R"(<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart"/>)", true},
      {R"(<x xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"/>)",
       R"(<x xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"/>)", false},
  };
  for (const Case& c : cases) {
    // XpgTransitionalText rewrites its argument in place, so it gets a copy and the table entry
    // stays usable in the messages.
    std::string text = c.in;
    EXPECT_EQ(XpgNamesStrict(c.in), c.strict) << c.in;
    EXPECT_EQ(XpgTransitionalText(text), c.strict) << c.in;
    EXPECT_EQ(text, c.out);
  }
}

}  // namespace
}  // namespace ooxml::xpgtest
