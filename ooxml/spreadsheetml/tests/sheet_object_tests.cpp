// Smart tags, drawing references, OLE objects, controls, web publishing items and table parts.
#include <gtest/gtest.h>

#include "ooxml/spreadsheetml/tests/sml_testing.h"

namespace ooxml::sml {
namespace {

// Each table runs through ExpectRoundTrips, which reads a case into a fresh object, writes it back
// under the given element name and compares the compact text. No case here names a report, so
// every input must also be read without one. Where the expected text differs from the input, that
// difference is the rule under test, such as a required attribute filled in or a fixed attribute
// order. ReadInto is used directly where an object has to change between reading and writing.
TEST(SmlSheetReferences, RelationshipIdsUnderAnyPrefix) {
  ExpectRoundTrips<TCT_Drawing>(
      u"drawing",
      {{"r:id round-trips", "<drawing r:id=\"rId1\"/>", "<drawing r:id=\"rId1\" />"},
       {"another prefix of the namespace is read and written back as r:id",
        "<drawing xmlns:rel=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" rel:id=\"rId7\"/>",
        "<drawing r:id=\"rId7\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" />"},
       {"no id: not written", "<drawing/>", "<drawing/>"}});
  // The count is a stored attribute, not the number of parts: with one part and no count read,
  // none is written.
  ExpectRoundTrips<TCT_TableParts>(
      u"tableParts", {{"two parts in order, the count kept",
                       "<tableParts count=\"2\"><tablePart r:id=\"rId3\"/><tablePart r:id=\"rId2\"/></tableParts>",
                       "<tableParts count=\"2\" ><tablePart r:id=\"rId3\" /><tablePart r:id=\"rId2\" /></tableParts>"},
                      {"without a count none is written", "<tableParts><tablePart r:id=\"rId3\"/></tableParts>",
                       "<tableParts><tablePart r:id=\"rId3\" /></tableParts>"}});
  // Read with both a count and a part, so that Clear has each of them to remove.
  ReadInto<TCT_TableParts> parts("<tableParts count=\"1\"><tablePart r:id=\"rId3\"/></tableParts>");
  parts.obj.Clear();
  EXPECT_EQ(parts.obj.tablePart.Count(), 0);
  EXPECT_EQ(parts.obj.CheckAssigned(), 0) << "cleared, it is not written until new parts are added";
  // One new part is enough to have the element written again. The expected text has no count, so
  // Clear dropped the 1 that was read and Add does not set a new one.
  parts.obj.tablePart.Add()->r_id = u"rId9";
  EXPECT_EQ(parts.Written(u"tableParts"), "<tableParts><tablePart r:id=\"rId9\" /></tableParts>");
}

// id, divId and destinationFile are written even when empty, the other attributes only when set.
// The second input lists its attributes in exactly the reverse of the expected order, so the order
// cannot come from the input.
TEST(SmlWebPublishItems, RequiredAttributesWritten) {
  ExpectRoundTrips<TCT_WebPublishItems>(
      u"webPublishItems",
      {{"only an id: divId and destinationFile written empty",
        "<webPublishItems><webPublishItem id=\"1\"/></webPublishItems>",
        "<webPublishItems><webPublishItem id=\"1\" divId=\"\" destinationFile=\"\" /></webPublishItems>"},
       {"every attribute, in class order",
        "<webPublishItems count=\"1\"><webPublishItem autoRepublish=\"1\" title=\"T\" destinationFile=\"a.htm\" "
        "sourceObject=\"Chart 1\" sourceRef=\"A1:B2\" sourceType=\"range\" divId=\"d\" id=\"2\"/></webPublishItems>",
        "<webPublishItems count=\"1\" ><webPublishItem id=\"2\" divId=\"d\" sourceType=\"range\" sourceRef=\"A1:B2\" "
        "sourceObject=\"Chart 1\" destinationFile=\"a.htm\" title=\"T\" autoRepublish=\"1\" /></webPublishItems>"}});
}

// A property without val comes back with val="", and type is written even at 0, while deleted
// appears only where it was set. The second tag has no properties and closes itself.
TEST(SmlSmartTags, TagsAndProperties) {
  ExpectRoundTrips<TCT_SmartTags>(
      u"smartTags",
      {{"type 0 without flags written without attributes, holding its properties",
        "<smartTags><cellSmartTags r=\"A1\"><cellSmartTag type=\"0\"><cellSmartTagPr key=\"a\"/>"
        "<cellSmartTagPr key=\"b\" val=\"2\"/></cellSmartTag><cellSmartTag type=\"1\" deleted=\"1\"/>"
        "</cellSmartTags></smartTags>",
        "<smartTags><cellSmartTags r=\"A1\" ><cellSmartTag type=\"0\" ><cellSmartTagPr key=\"a\" val=\"\" />"
        "<cellSmartTagPr key=\"b\" val=\"2\" /></cellSmartTag><cellSmartTag type=\"1\" deleted=\"1\" />"
        "</cellSmartTags></smartTags>"}});
}

// The objectPr inside the Choice would show up in the output, or as a second oleObject, if that
// branch were read. The wrapper elements are not written back, but the mc namespace declaration on
// oleObjects is, since it was read as an attribute of that element.
TEST(SmlOleObjects, AttributesAndAlternateContent) {
  ExpectRoundTrips<TCT_OleObjects>(
      u"oleObjects",
      {{"dvAspect and shapeId written back, oleUpdate absent not written",
        "<oleObjects><oleObject progId=\"Package\" dvAspect=\"DVASPECT_ICON\" shapeId=\"1025\" r:id=\"rId4\"/>"
        "</oleObjects>",
        "<oleObjects><oleObject progId=\"Package\" dvAspect=\"DVASPECT_ICON\" shapeId=\"1025\" r:id=\"rId4\" />"
        "</oleObjects>"},
       // Newer producers put the same object twice: a richer form for readers that know it, and the
       // plain form in the fallback. Only the fallback is read: one object, not two.
       {"alternate content is read once, from its fallback",
        "<oleObjects xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
        "<mc:AlternateContent><mc:Choice Requires=\"x14\"><oleObject progId=\"Word.Document.12\" shapeId=\"1026\" "
        "r:id=\"rId5\"><objectPr defaultSize=\"0\" r:id=\"rId6\"/></oleObject></mc:Choice>"
        "<mc:Fallback><oleObject progId=\"Word.Document.12\" shapeId=\"1026\" r:id=\"rId5\"/></mc:Fallback>"
        "</mc:AlternateContent></oleObjects>",
        "<oleObjects xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" >"
        "<oleObject progId=\"Word.Document.12\" shapeId=\"1026\" r:id=\"rId5\" /></oleObjects>"}});
  // The second control has only a name, so shapeId is filled with 0 and r:id with an empty string.
  // Both stand before name, whatever the input held.
  ExpectRoundTrips<TCT_Controls>(
      u"controls",
      {{"controls with their required attributes",
        "<controls><control shapeId=\"1027\" r:id=\"rId8\" name=\"Check Box 1\"/><control name=\"x\"/></controls>",
        "<controls><control shapeId=\"1027\" r:id=\"rId8\" name=\"Check Box 1\" />"
        "<control shapeId=\"0\" r:id=\"\" name=\"x\" /></controls>"}});
}

}  // namespace
}  // namespace ooxml::sml
