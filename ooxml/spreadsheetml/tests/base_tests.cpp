// The unit base: the enumeration registry and per-type lookup, extension lists, index values.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/unicode.h"
#include "ooxml/spreadsheetml/tests/sml_testing.h"

namespace ooxml::sml {
namespace {

// Pins the size and the two ends of the registry, then checks that the lookup of each type inverts
// its literal table. Adding or removing an enumeration type or literal means changing the two
// counts here.
TEST(SmlEnums, RegistryHoldsEveryTypeAndLiteral) {
  const TXpgEnumRegistry& r = EnumRegistry();
  EXPECT_EQ(r.TypeCount(), 53);
  EXPECT_EQ(r.LiteralCount(), 414);
  EXPECT_EQ(r.Types().front(), &ST_UnderlineValues);
  EXPECT_EQ(r.Types().back(), &ST_XmlDataType);
  std::set<std::string> names;
  for (const TXpgEnumType* t : r.Types()) {
    // insert reports false for a name already in the set, so two types registered under one name
    // fail here.
    EXPECT_TRUE(names.insert(t->Name).second) << t->Name;
    for (int i = 0; i < t->Count; ++i) {
      const std::u16string literal(t->Literal(i));
      // Looking a literal up must give back its own position. Two literals of one type that differ
      // only in letter case would break this, since lookup ignores case.
      EXPECT_EQ(t->Find(literal), i) << t->Name << " " << core::u8(literal);
    }
  }
}

// Keys of types that share a prefix stay distinct; an attribute never finds another type's literal.
TEST(SmlEnums, SharedPrefixesDoNotMixTypes) {
  const TXpgEnumRegistry& r = EnumRegistry();
  int ordinal = -1;
  // A registry key is the type's prefix followed by the literal. The prefix "stct" serves both the
  // calendar type and the cell type, so "stctGregorian" gives 1 from the first and "STCTINLINESTR"
  // gives 6 from the second, whatever the letter case.
  ASSERT_TRUE(r.TryFindEnum(u"stctGregorian", ordinal));
  EXPECT_EQ(ordinal, 1) << "the calendar type owns its key";
  ASSERT_TRUE(r.TryFindEnum(u"STCTINLINESTR", ordinal));
  EXPECT_EQ(ordinal, 6);
  // Find on a type takes the bare literal without a prefix. A literal that belongs to another type
  // gives -1, not that type's ordinal.
  EXPECT_EQ(ST_CellType.Find(u"gregorian"), -1);
  EXPECT_EQ(ST_CellType.Find(u"formula"), -1);
  EXPECT_EQ(ST_PhoneticType.Find(u"solid"), -1);
  EXPECT_EQ(ST_Orientation.Find(u"placeholders"), -1);
}

// Letter case does not matter; anything else a type does not know leaves the attribute at its
// default and is reported (an unknown cell type must not turn a number into a Boolean).
TEST(SmlEnums, LiteralsAreLookedUpInTheirOwnTypeIgnoringCase) {
  // t is the expected ordinal and reports the expected report text, empty for none. 5 is str, 6 is
  // inlineStr and 1 is the default that stays in place after an unknown value. Blanks are not
  // trimmed, so "s " is as unknown as "formula".
  struct Case {
    const char* xml;
    int t;
    const char* reports;
  } cases[] = {
      {"<c t=\"STR\"/>", 5, ""},
      {"<c t=\"Str\"/>", 5, ""},
      {"<c t=\"inlinestr\"/>", 6, ""},
      // Looked up in the decoded text when the value needs decoding.
      {"<c t=\"&#115;tr\"/>", 5, ""},
      {"<c t=\"\xEF\xBD\x93\"/>", 1, "Row 0: Unknown Attribute \"t=\"\xEF\xBD\x93\"\""},
      {"<c t=\"\"/>", 1, "Row 0: Unknown Attribute \"t=\"\"\""},
      {"<c t=\" s\"/>", 1, "Row 0: Unknown Attribute \"t=\" s\"\""},
      {"<c t=\"s \"/>", 1, "Row 0: Unknown Attribute \"t=\"s \"\""},
      {"<c t=\"gregorian\"/>", 1, "Row 0: Unknown Attribute \"t=\"gregorian\"\""},
      {"<c t=\"formula\"/>", 1, "Row 0: Unknown Attribute \"t=\"formula\"\""},
  };
  for (const auto& c : cases) {
    // A new cell for each case, so that t starts from its default and not from the case before.
    ReadInto<TCT_Cell> r(c.xml);
    EXPECT_EQ(r.obj.t, c.t) << c.xml;
    EXPECT_EQ(Joined(r.reports), c.reports) << c.xml;
  }
  ReadInto<TCT_PatternFill> fill("<patternFill patternType=\"Solid\"/>");
  EXPECT_EQ(fill.obj.patternType, ST_PatternType_::solid);
  // "solid" is a literal of the pattern type used just above, which makes it a good probe for a
  // lookup that strays into another type. The attribute after it is still read, so one bad value
  // does not end the element.
  ReadInto<TCT_PhoneticPr> phonetic("<phoneticPr type=\"solid\" alignment=\"Center\"/>");
  EXPECT_EQ(phonetic.obj.type, ST_PhoneticType_::fullwidthKatakana) << "the default, not the pattern type's ordinal";
  EXPECT_EQ(phonetic.obj.alignment, ST_PhoneticAlignment_::center);
  EXPECT_EQ(Joined(phonetic.reports), "Row 0: Unknown Attribute \"type=\"solid\"\"");
}

// A case gives a label, the input, the expected output and, where one is due, the expected report.
// The uri is written first and the kept attributes follow, so a declaration that stood before the
// uri moves behind it.
TEST(SmlExtensions, ContentIsKeptAndWrittenBack) {
  ExpectRoundTrips<TCT_Extension>(
      u"ext", {{"uri with a child holding text",
                "<ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\" xmlns:x14=\"urn:x14\">"
                "<x14:conditionalFormattings><x14:cf type=\"a\">t</x14:cf></x14:conditionalFormattings></ext>",
                "<ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\" xmlns:x14=\"urn:x14\" >"
                "<x14:conditionalFormattings><x14:cf type=\"a\" >t</x14:cf></x14:conditionalFormattings></ext>"},
               {"namespace declaration before the uri: both kept", "<ext xmlns:x14=\"urn:x14\" uri=\"{A}\"/>",
                "<ext uri=\"{A}\" xmlns:x14=\"urn:x14\" />"},
               {"an unknown attribute is reported and kept", "<ext uri=\"{A}\" foo=\"1\"/>",
                "<ext uri=\"{A}\" foo=\"1\" />", "Row 0: Unknown Attribute \"foo\""}});
}

// In the second case x:ext is reported and its uri "u2" is lost, but reading goes on inside it, so
// the inner ext with "u3" becomes the second item of the list.
TEST(SmlExtensions, ListTakesOnlyUnprefixedExt) {
  ExpectRoundTrips<TCT_ExtensionList>(
      u"extLst", {{"two items", "<extLst><ext uri=\"u1\"/><ext uri=\"u2\"><a/></ext></extLst>",
                   "<extLst><ext uri=\"u1\" /><ext uri=\"u2\" ><a/></ext></extLst>"},
                  {"a prefixed ext is another element; its attributes stay with it, the list reads what it holds",
                   "<extLst><ext uri=\"u1\"/><x:ext uri=\"u2\"><ext uri=\"u3\"/></x:ext></extLst>",
                   "<extLst><ext uri=\"u1\" /><ext uri=\"u3\" /></extLst>", "Row 0: Unknown Element \"x:ext\""}});
  // An extension with nothing but a namespace declaration holds nothing worth writing.
  ReadInto<TCT_ExtensionList> empty("<extLst><ext xmlns:x=\"urn:x\"/></extLst>");
  // Reading and writing differ here: the item is in the list, yet CheckAssigned counts 0, so a
  // parent leaves the whole extLst out.
  EXPECT_EQ(empty.obj.ext.Count(), 1);
  EXPECT_EQ(empty.obj.CheckAssigned(), 0);
  // The same empty extension inside a parent: extLst disappears, while the ids that were not in
  // the input are written as 0.
  ReadInto<TCT_Xf> xf("<xf numFmtId=\"1\"><extLst><ext xmlns:x=\"urn:x\"/></extLst></xf>");
  EXPECT_EQ(xf.Written(u"xf"), "<xf numFmtId=\"1\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" />");
}

// v is required: index 0 is written like any other.
TEST(SmlIndex, ZeroIsWrittenWithItsValue) {
  // Text that is not a number falls back to 0 without a report. An unknown attribute is reported
  // but still written, after v.
  ExpectRoundTrips<TCT_Index>(u"x", {{"zero", "<x v=\"0\"/>", "<x v=\"0\" />"},
                                     {"not a number reads as 0", "<x v=\"abc\"/>", "<x v=\"0\" />"},
                                     {"a value", "<x v=\"7\"/>", "<x v=\"7\" />"},
                                     {"every attribute is read, unknown ones kept", "<x w=\"1\" v=\"2\"/>",
                                      "<x v=\"2\" w=\"1\" />", "Row 0: Unknown Attribute \"w\""}});
}

}  // namespace
}  // namespace ooxml::sml
