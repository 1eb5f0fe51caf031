/*
 * Tests for a package of related parts: how names resolve along relationships, how ids and content
 * types are assigned, what a save holds, and how bad input is met. The reading tests describe a
 * package as a list of names and bytes, built by Package, Rels and Rel, turn it into archive bytes
 * with MakeZip and open those in memory. The writing tests save to a memory stream, and only after
 * the container's Close do they unpack the bytes and search the XML as plain text. Soft faults are
 * expected in the container's Problems list and hard ones as exceptions, so many checks compare
 * message texts that must change together with the code that raises them.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/unicode.h"
#include "ooxml/opc/opc_xlsx.h"
#include "ooxml/opc/tests/package_testing.h"

namespace ooxml {
namespace {

using opc_testing::Parts;

// Names, targets and types are UTF-16 in the container, while archives, XML and expected texts
// here are UTF-8, so comparisons go through these two. Relationship ids are narrow strings on both
// sides and need no conversion.
std::string U8(const std::u16string& s) { return core::utf16_to_utf8(s); }
std::u16string U16(const std::string& s) { return core::utf8_to_utf16(s); }

// Left open on purpose: Rels appends the relationships and the closing tag, and the malformed case
// below uses the head with a cut-off element after it.
const std::string kRelsHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
// Only the workbook has an Override; other parts are typed by extension. Tests lean on what is
// listed: gif has no Default, which gives the checker its untyped part, and jpg has one, so an
// image read back has an empty ContentType of its own.
const std::string kTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>";

// The values are pasted in without XML escaping, so they must hold no ampersand, quote or angle
// bracket. An empty mode leaves the TargetMode attribute out, which by the package format means an
// internal target.
std::string Rel(const std::string& id, const std::u16string& type, const std::string& target,
                const std::string& mode = "") {
  return "<Relationship Id=\"" + id + "\" Type=\"" + U8(type) + "\" Target=\"" + target + "\"" +
         (mode.empty() ? "" : " TargetMode=\"" + mode + "\"") + "/>";
}

// An empty list still gives a well-formed document with no relationships in it, which the
// checker's cases use for a relationships part that relates nothing.
std::string Rels(const std::vector<std::string>& rels) {
  std::string s = kRelsHead;
  for (const auto& r : rels) s += r;
  return s + "</Relationships>";
}

// A minimal workbook package plus extra parts.
Parts Package(Parts extra, std::vector<std::string> workbook_rels = {}) {
  // The order of these three counts: the case with a missing workbook part takes the package
  // relationships as Package({})[1].second.
  Parts p = {{"[Content_Types].xml", kTypes},
             {"_rels/.rels", Rels({Rel("rId1", reltype::kOfficeDocument, "xl/workbook.xml")})},
             {"xl/workbook.xml", "<workbook/>"}};
  // With no workbook relationships the part is not added at all, so a test can hand in its own
  // broken xl/_rels/workbook.xml.rels as an extra part without storing the name twice.
  if (!workbook_rels.empty()) p.push_back({"xl/_rels/workbook.xml.rels", Rels(workbook_rels)});
  for (auto& e : extra) p.push_back(std::move(e));
  return p;
}

// Keeps a package open for reading together with what it reads from. Members are initialised in
// the order declared, and stream is built from a pointer into bytes while opc reads from stream,
// so the three must stay in this order. They are destroyed in reverse, the container first.
struct Opened {
  std::string bytes;
  io::TPointerMemoryStream stream;
  TOPC_XLSX opc;
  explicit Opened(const Parts& parts) : bytes(opc_testing::MakeZip(parts)), stream(bytes.data(), bytes.size()) {
    // An exception here leaves the constructor and fails the test, so packages that are expected
    // not to open are opened by hand instead.
    opc.OpenRead(stream, false);
  }
};

// Looks for a fragment, not the whole message, so a test can name the part of the wording that
// tells one problem from another.
bool HasProblem(const TOPCContainer& c, const std::string& text) {
  for (const auto& p : c.Problems) {
    if (U8(p).find(text) != std::string::npos) return true;
  }
  return false;
}

// The checker that judges every written package finds each kind of fault it looks for.
TEST(PackageChecker, FindsEachFault) {
  struct Case {
    const char* fault;
    Parts parts;
  };
  const std::string ok_rels = Rels({Rel("rId1", reltype::kOfficeDocument, "xl/workbook.xml")});
  // A list may break more than one rule: the one without content types also lacks the workbook its
  // relationship names. The loop therefore looks for the named fault anywhere among those reported
  // and does not demand that it be the only one.
  const std::vector<Case> cases = {
      {"no content type for xl/media/a.gif", Package({{"xl/media/a.gif", "GIF"}})},
      {"target worksheets/sheet1.xml (xl/worksheets/sheet1.xml) does not exist",
       Package({}, {Rel("rId1", reltype::kWorksheet, "worksheets/sheet1.xml")})},
      {"id repeated rId1", Package({{"xl/a.xml", "a"}}, {Rel("rId1", u"a", "a.xml"), Rel("rId1", u"b", "a.xml")})},
      {"relationships of a missing part: xl/_rels/gone.xml.rels", Package({{"xl/_rels/gone.xml.rels", Rels({})}})},
      {"no [Content_Types].xml", {{"_rels/.rels", ok_rels}}},
      {"Override for a missing part /xl/workbook.xml", {{"[Content_Types].xml", kTypes}, {"_rels/.rels", Rels({})}}},
      {"does not parse", Package({{"xl/_rels/workbook.xml.rels", "<Relationships><"}})},
  };
  // The sound package comes first and must give no fault at all; without this a checker that
  // reported everything would pass the loop below.
  EXPECT_EQ(opc_testing::CheckPackage(opc_testing::MakeZip(Package({}))), std::vector<std::string>{});
  for (const Case& c : cases) {
    auto faults = opc_testing::CheckPackage(opc_testing::MakeZip(c.parts));
    bool found = false;
    for (const auto& f : faults) found = found || f.find(c.fault) != std::string::npos;
    EXPECT_TRUE(found) << c.fault << " not among " << testing::PrintToString(faults);
  }
  // A relative target starts from the folder of its source part: xl/worksheets/ and
  // ../drawings/d.xml give xl/drawings/d.xml. A leading slash starts from the package root
  // instead, and the result comes back without that slash.
  EXPECT_EQ(opc_testing::ResolveTarget("xl/worksheets/sheet1.xml", "../drawings/d.xml"), "xl/drawings/d.xml");
  EXPECT_EQ(opc_testing::ResolveTarget("xl/workbook.xml", "/xl/worksheets/s.xml"), "xl/worksheets/s.xml");
}

TEST(OPCNames, PartNamesAndRelationshipsPartsResolveAlongTheChain) {
  struct Case {
    std::vector<std::string> chain;  // targets from the package root down
    std::string part;
    std::string rels;
  };
  // Each target is taken from the folder of the part before it. In the fourth chain the drawing is
  // xl/drawings/drawing1.xml, so ../media/image1.png becomes xl/media/image1.png. The
  // relationships part sits in a _rels folder beside its source, under the source's file name plus
  // .rels.
  const Case cases[] = {
      {{"xl/workbook.xml"}, "xl/workbook.xml", "xl/_rels/workbook.xml.rels"},
      {{"xl/workbook.xml", "worksheets/sheet1.xml"}, "xl/worksheets/sheet1.xml", "xl/worksheets/_rels/sheet1.xml.rels"},
      {{"xl/workbook.xml", "worksheets/sheet1.xml", "../drawings/drawing1.xml"},
       "xl/drawings/drawing1.xml",
       "xl/drawings/_rels/drawing1.xml.rels"},
      {{"xl/workbook.xml", "worksheets/sheet1.xml", "../drawings/drawing1.xml", "../media/image1.png"},
       "xl/media/image1.png",
       "xl/media/_rels/image1.png.rels"},
      {{"xl/workbook.xml", "worksheets/sheet1.xml", "../tables/table1.xml", "../queryTables/queryTable1.xml"},
       "xl/queryTables/queryTable1.xml",
       "xl/queryTables/_rels/queryTable1.xml.rels"},
      {{"xl/workbook.xml", "pivotCache/pivotCacheDefinition1.xml", "pivotCacheRecords1.xml"},
       "xl/pivotCache/pivotCacheRecords1.xml",
       "xl/pivotCache/_rels/pivotCacheRecords1.xml.rels"},
      {{"xl/workbook.xml", "/xl/worksheets/sheet1.xml", "../drawings/drawing1.xml"},
       "xl/drawings/drawing1.xml",
       "xl/drawings/_rels/drawing1.xml.rels"},
      {{"/xl/workbook.xml"}, "xl/workbook.xml", "xl/_rels/workbook.xml.rels"},
      {{"book.xml"}, "book.xml", "_rels/book.xml.rels"},
      {{"xl/workbook.xml", "/book.xml"}, "book.xml", "_rels/book.xml.rels"},
      {{"xl/workbook.xml", "./styles.xml"}, "xl/styles.xml", "xl/_rels/styles.xml.rels"},
      {{"xl/workbook.xml", "../../evil.xml"}, "../evil.xml", "../_rels/evil.xml.rels"},
  };
  for (const Case& c : cases) {
    TOPCContainer opc;
    TOPCItem* item = opc.Root();
    // The new child becomes the parent of the next target, so the chain goes one level deeper with
    // every step.
    for (const auto& t : c.chain) item = item->AddChild(u"t", U16(t));
    EXPECT_EQ(U8(item->GetPartName()), c.part) << c.chain.back();
    EXPECT_EQ(U8(item->GetRelsPartName()), c.rels) << c.chain.back();
    // The target stays as it was given: ./styles.xml is still ./styles.xml here although the part
    // name is xl/styles.xml.
    EXPECT_EQ(U8(item->GetTarget()), c.chain.back());
    // rfind from position 0 tests for a prefix, so a part is expected to be valid unless it begins
    // with two dots. A target that climbs too far still resolves, to ../evil.xml, and it is the
    // validity check that tells it apart.
    EXPECT_EQ(OPCIsValidPartName(item->GetPartName()), c.part.rfind("..", 0) != 0) << c.part;
  }
  TOPCContainer opc;
  EXPECT_EQ(U8(opc.Root()->GetRelsPartName()), "_rels/.rels");
}

TEST(OPCItems, IdsFollowCreationAndTargetsAreRelatedOnce) {
  TOPCContainer opc;
  TOPCItem* wb = opc.Root()->AddChild(u"wb", u"xl/workbook.xml");
  std::vector<TOPCItem*> made;
  for (int i = 1; i <= 4; ++i)
    made.push_back(wb->AddChild(u"sheet", u"worksheets/sheet" + U16(std::to_string(i)) + u".xml"));
  // An external target shares the numbering with the parts, hence rId5 after four sheets, but it
  // is not resolved against the workbook's folder: FileName and target both stay the given
  // address.
  TOPCItem* link = wb->AddExternalChild(u"link", u"file:///C:/data/book.xlsx");
  EXPECT_EQ(made[0]->GetId(), "rId1");
  EXPECT_EQ(made[3]->GetId(), "rId4");
  EXPECT_EQ(link->GetId(), "rId5");
  EXPECT_EQ(U8(link->FileName), "file:///C:/data/book.xlsx");
  EXPECT_EQ(U8(link->GetTarget()), "file:///C:/data/book.xlsx");
  // A second relationship to the same target, whatever its type, is the first one.
  EXPECT_EQ(wb->AddChild(u"other", u"worksheets/sheet2.xml"), made[1]);
  // Four sheets and one link; the repeated sheet2 target added nothing.
  EXPECT_EQ(wb->GetCount(), 5);
  // External relationships always get a new id.
  EXPECT_EQ(wb->AddExternalChild(u"link", u"file:///C:/data/book.xlsx")->GetId(), "rId6");
  // Ids are matched without regard to case. An unknown id gives nullptr here and an empty target
  // from GetTargetOfId, not an exception.
  EXPECT_EQ(wb->FindById("RID2"), made[1]);
  EXPECT_EQ(wb->FindById("rid9"), nullptr);
  EXPECT_EQ(U8(wb->GetTargetOfId("rId3")), "worksheets/sheet3.xml");
  EXPECT_EQ(wb->GetTargetOfId("rId99"), u"");
  TOPCItemList list;
  EXPECT_TRUE(wb->FindByType(u"sheet", list, true));
  // Still four, so asking for sheet2 again under the type "other" did not change the type it was
  // first given.
  EXPECT_EQ(list.Count(), 4);
  // None and several are told apart: no match gives nullptr, which a caller has to check, while
  // more than one match throws.
  EXPECT_THROW(wb->FindSingleByType(u"sheet"), workbook::Exception);
  EXPECT_EQ(wb->FindSingleByType(u"none"), nullptr);
}

TEST(OPCContentTypes, DefaultsOverridesAndSets) {
  TOPC_ContentTypes ct;
  // This field picks the set of defaults: with 1 the list has vml and bin, with 0 it has bmp
  // instead of those two.
  ct.Spreadsheet = 1;
  ct.LoadDefaults();
  std::vector<std::string> exts;
  // The cast gives nullptr for an entry that is not a Default, so this loop is good only while no
  // override has been added.
  for (int i = 0; i < ct.Count(); ++i)
    exts.push_back(U8(dynamic_cast<TOPC_ContentTypeDefault*>(ct.GetItem(i))->Extension));
  EXPECT_EQ(exts, (std::vector<std::string>{"rels", "xml", "vml", "bin", "jpeg", "png", "wmf", "emf"}));
  ct.Spreadsheet = 0;
  // Reset replaces the entries already there: the list ends with 7 and not with 8 + 7 = 15.
  ct.Reset();
  exts.clear();
  for (int i = 0; i < ct.Count(); ++i)
    exts.push_back(U8(dynamic_cast<TOPC_ContentTypeDefault*>(ct.GetItem(i))->Extension));
  EXPECT_EQ(exts, (std::vector<std::string>{"rels", "xml", "jpeg", "png", "bmp", "wmf", "emf"}));
  ct.AddOverride(u"xl/styles.xml", u"a");
  ct.AddOverride(u"/xl/styles.xml", u"b");
  ct.AddDefault(u"png", u"other");
  // Seven defaults plus one override. The second override names the same part, since the leading
  // slash makes no difference, and png already has a Default, so neither adds an entry.
  EXPECT_EQ(ct.Count(), 8);
  // The index counts the whole list, defaults included: they take 0 to 6 and the first override
  // lands at 7.
  EXPECT_EQ(ct.IndexOfOverride(u"/xl/styles.xml"), 7);
  // The first type given to a part stays; the later "b" is dropped without an error.
  EXPECT_EQ(ct.GetItem(7)->ContentType, u"a");
  // The extension is compared without regard to case, and the type is still the standard one, not
  // the "other" offered above. An extension with no entry gives an empty type.
  EXPECT_EQ(ct.ContentTypeOf(u"xl/media/a.PNG"), u"image/png");
  EXPECT_EQ(ct.ContentTypeOf(u"xl/media/a.gif"), u"");

  // The first entry of a list is found too: an override added twice to an empty list stays one.
  TOPC_ContentTypes first;
  first.AddOverride(u"/xl/workbook.xml", u"a");
  first.AddOverride(u"xl/workbook.xml", u"b");
  EXPECT_EQ(first.Count(), 1);
  EXPECT_EQ(first.IndexOfOverride(u"/xl/workbook.xml"), 0);
  EXPECT_EQ(first.ContentTypeOf(u"xl/workbook.xml"), u"a");
}

TEST(OPCWrite, EmptyPackageHasTheStandardDefaultsAndNoRelationships) {
  io::TMemoryStream out;
  TOPC_XLSX opc;
  opc.OpenWrite(out, false);
  opc.Close();
  std::string bytes(out.Bytes().begin(), out.Bytes().end());
  auto entries = opc_testing::ReadZip(bytes);
  // The content types are the only entry: with nothing related to the package root, no _rels/.rels
  // is written.
  ASSERT_EQ(entries.size(), 1u);
  const std::string& types = entries["[Content_Types].xml"];
  std::size_t defaults = 0;
  // Each search starts one character past the last hit, otherwise it would find the same element
  // for ever.
  for (auto at = types.find("<Default"); at != std::string::npos; at = types.find("<Default", at + 1)) ++defaults;
  EXPECT_EQ(defaults, 8u) << types;
  EXPECT_EQ(types.find("Override"), std::string::npos);
  EXPECT_EQ(opc.State, kOPCClosed);
}

TEST(OPCWrite, RelationshipsAndContentTypesAsWritten) {
  io::TMemoryStream out;
  TOPC_XLSX opc;
  opc.OpenWrite(out, false);
  io::TMemoryStream data(std::vector<std::uint8_t>{'<', 'x', '/', '>'});
  TOPCItem* wb = opc.CreateWorkbook();
  TOPCItem* sheet = opc.CreateWorksheet(1);
  opc.WriteItem(sheet, data);
  // Closing the sheet ends its data but not its relationships: the hyperlink created next still
  // shows up in the sheet's relationships part.
  opc.CloseItem(sheet);
  opc.CreateHyperlink(sheet, u"https://example.com/?a=1&b=2");
  opc.AddCoreProperties(data);  // an override added after the workbook's
  // The other way to write an item: the container lends a stream, the caller fills it and hands
  // the same one back. The length given below, 11, is that of the text without its terminating
  // NUL.
  io::TStream* streamed = opc.BeginItemWrite(wb);
  streamed->WriteBuffer("<workbook/>", 11);
  // Only the stream lent by BeginItemWrite ends the write. The refused call leaves the item as it
  // was, so the right stream is accepted on the next line.
  EXPECT_THROW(opc.EndItemWrite(wb, &data), workbook::Exception);
  opc.EndItemWrite(wb, streamed);
  opc.CloseItem(wb);
  opc.Close();
  std::string bytes(out.Bytes().begin(), out.Bytes().end());
  EXPECT_EQ(opc_testing::CheckPackage(bytes), std::vector<std::string>{});
  auto e = opc_testing::ReadZip(bytes);
  const std::string& types = e["[Content_Types].xml"];
  EXPECT_LT(types.rfind("<Default"), types.find("<Override")) << "every Default before every Override";
  // Overrides follow the order in which items were created, not written: the workbook's data came
  // after the core properties, yet its entry comes first.
  EXPECT_LT(types.find("/xl/workbook.xml"), types.find("/docProps/core.xml"));
  const std::string& sheetRels = e["xl/worksheets/_rels/sheet1.xml.rels"];
  // The address was handed over with a bare ampersand, so escaping it is the writer's job.
  EXPECT_NE(sheetRels.find("TargetMode=\"External\" Target=\"https://example.com/?a=1&amp;b=2\""), std::string::npos)
      << sheetRels;
  EXPECT_EQ(e["xl/workbook.xml"], "<workbook/>");
  EXPECT_EQ(e["xl/worksheets/sheet1.xml"], "<x/>");
  const std::string& rootRels = e["_rels/.rels"];
  // Internal relationships are written without a TargetMode; the attribute is for external ones.
  EXPECT_EQ(rootRels.find("TargetMode"), std::string::npos) << rootRels;
  EXPECT_NE(rootRels.find("Id=\"rId1\""), std::string::npos);
  EXPECT_NE(rootRels.find("xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\""), std::string::npos);
}

// A relationship whose part was never stored (a kept part's target the save no longer has) is left
// out of its source's relationships, said with the id and both parts; stored and external targets
// stay beside it.
TEST(OPCWrite, ARelationshipToAPartNeverStoredIsLeftOutWithAProblem) {
  io::TMemoryStream out;
  TOPC_XLSX opc;
  opc.OpenWrite(out, false);
  io::TMemoryStream data(std::vector<std::uint8_t>{'<', 'x', '/', '>'});
  TOPCItem* wb = opc.CreateWorkbook();
  opc.WriteItem(wb, data);
  // The ids are given here and not numbered, because the XML of a kept part refers to its
  // relationships by id and would point at the wrong ones after renumbering.
  TOPCItem* kept = opc.CreateItem(wb, u"urn:kept", u"kept/part.xml", u"", "rId4");
  opc.WriteItem(kept, data);
  // Created but never written, unlike here.png below it. From xl/kept/ the target resolves to
  // xl/media/gone.png, which is the name the problem text gives.
  opc.CreateItem(kept, u"urn:image", u"../media/gone.png", u"", "rId2");
  opc.CreateItem(kept, u"urn:image", u"../media/here.png", u"", "rId3");
  opc.WriteItem(kept->FindById("rId3"), data);
  opc.CreateExternalItem(kept, u"urn:source", u"file:///other.xlsx", "rId1");
  // A hyperlink names a place, not a part: a document beside the workbook stays related.
  opc.CreateItem(kept, reltype::kHyperlink, u"guide.pdf", u"", "rId5");
  opc.Close();
  std::string bytes(out.Bytes().begin(), out.Bytes().end());
  // A copy and not a reference, since the result of ReadZip is gone at the end of the statement.
  const std::string rels = opc_testing::ReadZip(bytes)["xl/kept/_rels/part.xml.rels"];
  EXPECT_EQ(rels.find("gone.png"), std::string::npos) << rels;
  EXPECT_NE(rels.find("Target=\"../media/here.png\""), std::string::npos) << rels;
  EXPECT_NE(rels.find("Target=\"file:///other.xlsx\""), std::string::npos) << rels;
  EXPECT_NE(rels.find("Target=\"guide.pdf\""), std::string::npos) << rels;
  // Comparing the whole list also shows that the external target and the hyperlink raised no
  // problem, though neither has a stored part.
  EXPECT_EQ(opc.Problems, std::vector<std::u16string>{u"Relationship \"rId2\" of \"xl/kept/part.xml\" to "
                                                      u"\"xl/media/gone.png\" left out: the save holds no such part"});
}

TEST(OPCWrite, ItemStateIsChecked) {
  io::TMemoryStream out;
  TOPC_XLSX opc;
  opc.OpenWrite(out, false);
  TOPCItem* wb = opc.CreateWorkbook();
  // An item may be closed with nothing written to it. After that both writing and a second close
  // are refused, each with its own message.
  opc.CloseItem(wb);
  io::TMemoryStream data;
  try {
    opc.WriteItem(wb, data);
    FAIL();
  } catch (const workbook::Exception& x) {
    EXPECT_STREQ(x.what(), "OPC Item is not opened for writing.");
  }
  try {
    opc.CloseItem(wb);
    FAIL();
  } catch (const workbook::Exception& x) {
    EXPECT_STREQ(x.what(), "Close on not open OPC Item.");
  }
  // A target that climbs out of the package is refused before it becomes a relationship.
  EXPECT_THROW(opc.CreateItem(wb, u"t", u"../../x.xml", u""), workbook::Exception);
  // The refused item must leave no trace, or the relationships would name a target outside the
  // package.
  EXPECT_EQ(wb->GetCount(), 0);
  // A container already open for writing can be opened again in neither direction.
  EXPECT_THROW(opc.OpenRead(out, false), workbook::Exception);
  io::TMemoryStream other;
  EXPECT_THROW(opc.OpenWrite(other, true), workbook::Exception);
}

TEST(OPCRead, TreeReadFlagsAndUnreadParts) {
  Opened p(Package(
      {{"xl/worksheets/sheet1.xml", "<worksheet/>"},
       {"xl/worksheets/sheet2.xml", "<worksheet/>"},
       {"xl/styles.xml", "<styleSheet/>"},
       {"xl/media/image1.jpg", "JPEG"},
       {"xl/worksheets/_rels/sheet1.xml.rels", Rels({Rel("rId1", reltype::kImage, "../media/image1.jpg"),
                                                     Rel("rId2", reltype::kHyperlink, "http://x", "External")})}},
      {Rel("rId1", reltype::kWorksheet, "worksheets/sheet1.xml"),
       Rel("rId2", reltype::kWorksheet, "worksheets/sheet2.xml"), Rel("rId3", reltype::kStyles, "styles.xml")}));
  TOPC_XLSX& opc = p.opc;
  ASSERT_NE(opc.WorkbookItem, nullptr);
  EXPECT_EQ(opc.WorkbookItem->GetCount(), 3);
  EXPECT_EQ(opc.Problems, std::vector<std::u16string>{});
  auto wbData = opc.ReadWorkbook();
  ASSERT_TRUE(wbData);
  // The length of <workbook/>, 11 characters.
  EXPECT_EQ(wbData->GetSize(), 11);
  auto styles = opc.ReadStyles();
  ASSERT_TRUE(styles);
  // Found but not read: still collected.
  TOPCItem* sheet2 = opc.OpenItemById(opc.WorkbookItem, reltype::kWorksheet, "RID2");
  ASSERT_NE(sheet2, nullptr);
  opc.CloseItem(sheet2);
  auto s1 = opc.ReadWorksheet("rId1");
  opc.CloseSheet();
  TOPCItemList unread;
  opc.LoadUnreadParts(unread);
  std::vector<std::string> names;
  for (int i = 0; i < unread.Count(); ++i) names.push_back(U8(unread.GetItem(i)->GetTarget()));
  // Parts come depth first in relationship order: the children of sheet1, then sheet2. The
  // workbook, the styles and sheet1 were read and are absent, but reading a part does not count
  // its children as read, so the image under sheet1 is listed.
  EXPECT_EQ(names, (std::vector<std::string>{"../media/image1.jpg", "http://x", "worksheets/sheet2.xml"}));
  ASSERT_TRUE(unread.GetItem(0)->Data);
  EXPECT_EQ(unread.GetItem(0)->Data->GetSize(), 4);
  EXPECT_EQ(unread.GetItem(0)->ContentType, u"");  // typed by a Default only
  // An external target has no bytes in the package, so it is listed without data and callers must
  // test Data before using it.
  EXPECT_FALSE(unread.GetItem(1)->Data);
  // A reading container writes nothing on Close.
  std::string before = p.bytes;
  opc.Close();
  EXPECT_EQ(p.bytes, before);
  EXPECT_EQ(opc.State, kOPCClosed);
  try {
    // The tree can still be searched after Close. The id rId1 exists but belongs to a worksheet,
    // so asking for a table fails on the type and not on the id.
    opc.OpenItemById(opc.WorkbookItem ? opc.WorkbookItem : opc.Root()->GetItem(0), reltype::kTable, "rId1");
    FAIL();
  } catch (const workbook::Exception& x) {
    EXPECT_EQ(std::string(x.what()), "OPC Item is not of excpected type \"" + U8(reltype::kTable) + "\"");
  }
}

// Bad packages: each opens with a recorded problem or fails with a clear message, never more.
// A relationship added to a read tree takes an id none of the read ones holds, however many of the
// numbers past the count the file used, and in whichever case.
TEST(OPCRead, ANewRelationshipTakesAnIdNoReadOneHolds) {
  // Numbering starts at the count plus one and goes up past ids in use. With rId1 and rId5 the
  // count is 2 and rId3 is free. With rId3, RID4 and rId5 the count is 3, so rId4 is tried, found
  // taken in spite of its case, then rId5, and rId6 is the answer.
  const struct {
    std::vector<std::string> ids;  // of the workbook's relationships as read
    const char* next;
  } cases[] = {
      {{"rId1", "rId2"}, "rId3"},         {{"rId1", "rId5"}, "rId3"},
      {{"rId3", "rId1"}, "rId4"},         {{"rId3", "rId4"}, "rId5"},
      {{"rId3", "RID4", "rId5"}, "rId6"}, {{"rId9", "rId4", "rId5", "rId6", "rId7"}, "rId8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.next);
    Parts parts;
    std::vector<std::string> rels;
    for (std::size_t i = 0; i < c.ids.size(); ++i) {
      const std::string name = "worksheets/sheet" + std::to_string(i + 1) + ".xml";
      // The sheets are really stored, so the check for an empty problem list at the end is not
      // upset by missing parts.
      parts.push_back({"xl/" + name, "<worksheet/>"});
      rels.push_back(Rel(c.ids[i], reltype::kWorksheet, name));
    }
    Opened p(Package(parts, rels));
    ASSERT_NE(p.opc.WorkbookItem, nullptr);
    ASSERT_EQ(p.opc.WorkbookItem->GetCount(), static_cast<int>(c.ids.size()));
    EXPECT_EQ(p.opc.WorkbookItem->AddChild(reltype::kStyles, u"styles.xml")->GetId(), c.next);
    EXPECT_EQ(p.opc.Problems, std::vector<std::u16string>{});
  }
}

TEST(OPCRead, BadPackagesGiveAClearErrorOrARecordedProblem) {
  std::vector<std::string> chain;
  Parts deep;
  // Sixty parts in a line, each related only to the next, so that following them runs into the
  // limit on depth without any cycle.
  for (int i = 0; i < 60; ++i) {
    std::string from = "xl/d" + std::to_string(i) + ".xml";
    deep.push_back({from, "<d/>"});
    deep.push_back({"xl/_rels/d" + std::to_string(i) + ".xml.rels",
                    Rels({Rel("rId1", u"t", "d" + std::to_string(i + 1) + ".xml")})});
  }
  // Each part relates the next one twice (under two spellings of its name): 2^30 paths.
  Parts doubling;
  for (int i = 0; i < 30; ++i) {
    std::string next = "p" + std::to_string(i + 1) + ".xml";
    doubling.push_back({"xl/p" + std::to_string(i) + ".xml", "<p/>"});
    doubling.push_back({"xl/_rels/p" + std::to_string(i) + ".xml.rels",
                        Rels({Rel("rId1", u"t", next), Rel("rId2", u"t", "./" + next)})});
  }
  // One of error and problem is set in each case, and which one decides how the loop treats it:
  // error means that opening must throw, problem that it must succeed and record the text.
  struct Case {
    const char* name;
    Parts parts;
    const char* error;    // expected exception text, or nullptr
    const char* problem;  // expected recorded problem, or nullptr
  };
  // Faults in what hangs below the workbook leave the package open with a problem, as do missing
  // content types and a workbook found only under its usual name. Opening fails where no single
  // workbook can be settled on, where its part is absent, or where the content types do not parse.
  const std::vector<Case> cases = {
      {"cycle through the workbook",
       Package({{"xl/worksheets/sheet1.xml", "<w/>"},
                {"xl/worksheets/_rels/sheet1.xml.rels", Rels({Rel("rId1", u"back", "../workbook.xml")})}},
               {Rel("rId1", reltype::kWorksheet, "worksheets/sheet1.xml")}),
       nullptr, "lead back to it"},
      {"part related to itself", Package({}, {Rel("rId1", u"self", "workbook.xml")}), nullptr, "lead back to it"},
      {"target outside the package", Package({}, {Rel("rId1", reltype::kWorksheet, "../../../etc/passwd")}), nullptr,
       "not a valid part name"},
      {"repeated id", Package({{"xl/a.xml", "<a/>"}}, {Rel("rId1", u"a", "a.xml"), Rel("RID1", u"b", "a.xml")}),
       nullptr, "Duplicate relationship id"},
      {"malformed relationships", Package({{"xl/_rels/workbook.xml.rels", kRelsHead + "<Relationship Id=\"rId1"}}),
       nullptr, "can not be read"},
      {"relationships nested too deep", Package(deep, {Rel("rId1", u"t", "d0.xml")}), nullptr, "nested too deep"},
      {"parts related many times over", Package(doubling, {Rel("rId1", u"t", "p0.xml")}), nullptr,
       "related too many times over"},
      {"no content types",
       {{"_rels/.rels", Rels({Rel("rId1", reltype::kOfficeDocument, "xl/workbook.xml")})},
        {"xl/workbook.xml", "<workbook/>"}},
       nullptr,
       "The package has no \"[Content_Types].xml\"; its parts are typed by their extensions"},
      {"no package relationships",
       {{"[Content_Types].xml", kTypes}},
       "Can not find workbook in OPC: the file is a ZIP archive without a workbook (it holds no package relationships "
       "and no \"xl/workbook.xml\")",
       nullptr},
      {"package relationships without a workbook",
       {{"[Content_Types].xml", kTypes}, {"_rels/.rels", Rels({Rel("rId1", u"t", "xl/a.xml")})}},
       "Can not find workbook in OPC: the package's relationships name no workbook",
       nullptr},
      {"no package relationships, the workbook under its usual name",
       {{"[Content_Types].xml", kTypes}, {"xl/workbook.xml", "<workbook/>"}},
       nullptr,
       "The package's relationships name no workbook; \"xl/workbook.xml\" is read as the workbook"},
      {"the workbook part missing",
       {{"[Content_Types].xml", kTypes}, {"_rels/.rels", Package({})[1].second}},
       "The workbook part \"xl/workbook.xml\" is missing from the package",
       nullptr},
      {"two workbooks",
       {{"[Content_Types].xml", kTypes},
        {"_rels/.rels",
         Rels({Rel("rId1", reltype::kOfficeDocument, "a.xml"), Rel("rId2", reltype::kOfficeDocument, "b.xml")})}},
       "More than one workbook in OPC",
       nullptr},
      {"malformed content types", {{"[Content_Types].xml", "<Types><Default"}}, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = opc_testing::MakeZip(c.parts);
    io::TPointerMemoryStream in(bytes.data(), bytes.size());
    TOPC_XLSX opc;
    if (c.error) {
      try {
        opc.OpenRead(in, false);
        // Records the failure without leaving the test, so the remaining cases still run.
        ADD_FAILURE() << "opened";
      } catch (const workbook::Exception& x) {
        EXPECT_NE(std::string(x.what()).find(c.error), std::string::npos) << x.what();
      } catch (const core::Error& x) {
        EXPECT_STREQ(c.error, "") << x.what();
      }
      // The problem is nullptr in these cases and must not reach HasProblem, which would build a
      // std::string from it.
      continue;
    }
    ASSERT_NO_THROW(opc.OpenRead(in, false));
    EXPECT_TRUE(HasProblem(opc, c.problem));
    // Every part of the finite tree can be collected and loaded without raising.
    TOPCItemList unread;
    EXPECT_NO_THROW(opc.LoadUnreadParts(unread));
    // The bound shows that the doubling package was cut short: followed to the end it would give
    // about 2^30 items.
    EXPECT_LT(unread.Count(), 3 * TOPCContainer::kMaxRepeats);
  }
}

// Two archive entries under one name: the last one is the part, as other readers take it, and the
// package says so.
TEST(OPCRead, RepeatedEntryNames) {
  // The second entry renamed to the first one's name, then to a name that differs from it in case
  // only: the part is the last one named as the relationship names it.
  const struct {
    const char* second;  // the second entry's name
    const char* read;
  } cases[] = {{"xl/styles.xml", "second"}, {"xl/Styles.xml", "first"}};
  for (const auto& c : cases) {
    // Stored under two different names of equal length first; the clash is made afterwards in the
    // finished bytes.
    std::string bytes = opc_testing::MakeZip(Package({{"xl/styles.xml", "first"}, {"xl/stylez.xml", "second"}},
                                                     {Rel("rId1", reltype::kStyles, "styles.xml")}));
    // An archive holds each name twice, in the entry's own header and in the central directory,
    // and both must change. The new name also has 13 characters, so no offset moves, and the
    // checksums cover the data and not the names.
    for (std::size_t at = bytes.find("xl/stylez.xml"); at != std::string::npos; at = bytes.find("xl/stylez.xml", at))
      bytes.replace(at, 13, c.second);
    io::TPointerMemoryStream in(bytes.data(), bytes.size());
    TOPC_XLSX opc;
    opc.OpenRead(in, false);
    opc.ReadWorkbook();
    auto s = opc.ReadStyles();
    ASSERT_TRUE(s);
    std::string text(static_cast<std::size_t>(s->GetSize()), '\0');
    s->ReadBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    // With two identical names the later entry wins. With xl/Styles.xml as the later one, the
    // relationship's exact spelling matches only the first entry, so that one is read.
    EXPECT_EQ(text, c.read) << c.second;
    EXPECT_EQ(opc.Problems, std::vector<std::u16string>{
                                u"The package holds \"" + core::utf8_to_utf16(c.second) +
                                u"\" more than once; the last one named as the package refers to it is read"});
  }
}

TEST(OPCRead, UnsafeAndMissingTargetsAreNeitherReadNorKept) {
  // Neither target stops the package from opening; the errors come when the sheets are read. From
  // xl/ the first target resolves to ../evil.xml, the name in the message below.
  Opened p(Package({}, {Rel("rId1", reltype::kWorksheet, "../../evil.xml"),
                        Rel("rId2", reltype::kWorksheet, "worksheets/missing.xml")}));
  TOPC_XLSX& opc = p.opc;
  try {
    opc.ReadWorksheet("rId1");
    FAIL();
  } catch (const workbook::Exception& x) {
    EXPECT_EQ(std::string(x.what()), "OPC: invalid part name \"../evil.xml\"");
  }
  // No CloseSheet ran for the failed read, so the current sheet is cleared by hand before the next
  // one is read.
  opc.SheetItem = nullptr;
  try {
    opc.ReadWorksheet("rId2");
    FAIL();
  } catch (const workbook::Exception& x) {
    EXPECT_EQ(std::string(x.what()), "Can not find file xl/worksheets/missing.xml in ZIP");
  }
  TOPCItemList unread;
  opc.LoadUnreadParts(unread);
  ASSERT_EQ(unread.Count(), 3);  // workbook, and the two sheets
  // Both sheets are listed but carry no data: collecting unread parts passes over what it can not
  // load instead of throwing, and the reasons are found in Problems.
  EXPECT_FALSE(unread.GetItem(1)->Data);
  EXPECT_FALSE(unread.GetItem(2)->Data);
  EXPECT_TRUE(HasProblem(opc, "lies outside the package"));
  EXPECT_TRUE(HasProblem(opc, "missing from the package"));
}

}  // namespace
}  // namespace ooxml
