#include "xml/xml_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/error.h"
#include "xml/tests/event_log.h"
#include "xml/xml_values.h"

namespace {

using namespace xml;
using xml::testing::EventLog;
using xml::testing::ParseEvents;
using Events = std::vector<std::string>;

std::string ErrorOf(const std::string& xml, bool tolerant = false) {
  try {
    ParseEvents(xml, tolerant);
  } catch (const core::Error& e) {
    return e.what();
  }
  return "";
}

TEST(XmlReader, PrefixedEmptyElementWithApostropheValue) {
  struct Probe : TXpgReadXML {
    int begins = 0, ends = 0, sum = 0;
    std::string prefix, local, attr;
    void BeginTag() override {
      ++begins;
      sum = TagByteSum();
      prefix = std::string(RawPrefix());
      local = std::string(RawLocalName());
      attr = core::u8(Attributes.GetName(0)) + "=" + core::u8(Attributes.GetValue(0));
      EXPECT_EQ(Attributes.GetCount(), 1);
      EXPECT_FALSE(HasText());
    }
    void EndTag() override { ++ends; }
  } p;
  XmlMemoryStream in("<a:b x='1'/>\n  ");
  p.Parse(in);
  EXPECT_EQ(p.begins, 1);
  EXPECT_EQ(p.ends, 1);
  EXPECT_EQ(p.sum, 97 + 58 + 98);
  EXPECT_EQ(p.prefix, "a");
  EXPECT_EQ(p.local, "b");
  EXPECT_EQ(p.attr, "x=1");
}

TEST(XmlReader, EventStreams) {
  struct Case {
    const char* xml;
    Events events;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>a&amp;b&lt;c</r>", {"?xml", "<r|a&b<c", "/r"}},
      {"<r>x&#65;&#x42;y</r>", {"<r|xABy", "/r"}},
      {"<r>a & b</r>", {"<r|a & b", "/r"}},
      {"<r>&unknown;z&#xD800;&#0;</r>", {"<r|z\xEF\xBF\xBD\xEF\xBF\xBD", "/r"}},
      {"<r a=\"&quot;&apos;&gt;\" b='x\"y'/>", {"<r a=\"'> b=x\"y", "/r"}},
      {"<r a = \"1\"\n\tb=\"2\"></r>", {"<r a=1 b=2", "/r"}},
      {"<x:a><c>1</c><x:b/>tail</x:a>", {"<x:a", "<c|1", "/c", "<x:b", "/x:b", "/x:a"}},
      {"<r>\n  <c/>\n</r>\n\n", {"<r|\n  ", "<c", "/c", "/r"}},
      {"<r><!-- note --><c/></r>", {"<r", "! note ", "<c", "/c", "/r"}},
      {"\xEF\xBB\xBF<r/>", {"<r", "/r"}},
      {"\xEF\xBB\xBF", {}},  // an empty part saved with a byte order mark
      {"<!DOCTYPE r [<!ENTITY e \"x>y\">]><r>&e;</r>", {"<r|", "/r"}},
      // A quoted literal of the declaration may hold what looks like markup.
      {"<!DOCTYPE r SYSTEM \"r<c>.dtd\"><r/>", {"<r", "/r"}},
      {"<?mso-application progid=\"Excel.Sheet\"?><r/>", {"?mso-application", "<r", "/r"}},
      {"<a><b></b></a>   ", {"<a", "<b", "/b", "/a"}},
      {"<a>x</a>   ", {"<a|x", "/a"}},
      {"<r><c>x</c>\n   </r>", {"<r", "<c|x", "/c", "/r"}},
      {"<r>\xC3\xA9\xFF\xE4\xB8</r>", {"<r|\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD", "/r"}},
      // CDATA sections are text, taken literally, joined with the plain text around them.
      {"<r><![CDATA[a<b&amp;]]></r>", {"<r|a<b&amp;", "/r"}},
      {"<r>x<![CDATA[]]]]><![CDATA[>]]>y</r>", {"<r|x]]>y", "/r"}},
      {"<r><c/><![CDATA[dropped]]></r>", {"<r", "<c", "/c", "/r"}},
      {"", {}},
      {"  \n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseEvents(c.xml), c.events) << c.xml;
}

// An element's text is all its character data up to the next tag: CDATA sections are part of it,
// comments and processing instructions are not, and still reported after the start tag. A reference
// never runs across one of them.
TEST(XmlReader, TextRunsOnPastCommentsInstructionsAndCData) {
  const struct {
    const char* xml;
    Events events;
  } cases[] = {
      {"<f>B1<!-- -->+1</f>", {"<f|B1+1", "! ", "/f"}},
      {"<t><!--c-->ab</t>", {"<t|ab", "!c", "/t"}},
      {"<t>ab<!--c--></t>", {"<t|ab", "!c", "/t"}},
      {"<t>a<!--1-->b<!--2-->c</t>", {"<t|abc", "!1", "!2", "/t"}},
      {"<t>a<?pi x=\"1\"?>b</t>", {"<t|ab", "?pi", "/t"}},
      // An instruction's "?>" comes after its "<?": "<?>" opens one.
      {"<t>a<?>x?>b</t>", {"<t|ab", "?>x", "/t"}},
      {"<t>ab<![CDATA[c]]>d</t>", {"<t|abcd", "/t"}},
      {"<t>a<!--x--><![CDATA[<b>&amp;]]>c<?p?>d</t>", {"<t|a<b>&amp;cd", "!x", "?p", "/t"}},
      {"<t>a&amp;<!--x-->&lt;b</t>", {"<t|a&<b", "!x", "/t"}},
      {"<t>&am<!--x-->p;</t>", {"<t|&amp;", "!x", "/t"}},
      {"<t>&#6<![CDATA[5;]]></t>", {"<t|&#65;", "/t"}},
      // Text after a child element is not the element's.
      {"<t>a<!--x-->b<c/>d<!--y-->e</t>", {"<t|ab", "!x", "<c", "/c", "!y", "/t"}},
      {"<t><!--x--><c>1</c></t>", {"<t", "!x", "<c|1", "/c", "/t"}},
  };
  for (const auto& c : cases)
    for (const bool tolerant : {false, true})
      for (const std::size_t buffer : {std::size_t{65536}, std::size_t{8}, std::size_t{13}})
        EXPECT_EQ(ParseEvents(c.xml, tolerant, buffer), c.events)
            << c.xml << (tolerant ? " tolerant" : "") << ", buffer " << buffer;
}

// During a start tag's event the bytes that follow begin past the element's text, the CDATA sections
// joined into it included, or at the first comment or instruction still to be reported: an owner that
// reads whole elements from them (Skip) meets none of the text again.
TEST(XmlReader, FollowingBeginsPastTheStartTagsText) {
  struct Probe : TXpgReadXML {
    std::string following;
    void BeginTag() override {
      if (GetQualifiedName() == u"t") following = std::string(Following());
    }
  };
  const struct {
    const char* xml;
    const char* following;
  } cases[] = {
      {"<r><t>ab</t><u/></r>", "</t><u/></r>"},
      {"<r><t>a<![CDATA[<b>]]>c</t><u/></r>", "</t><u/></r>"},
      {"<r><t>a<![CDATA[b]]>c<!--x-->d</t><u/></r>", "<!--x-->d</t><u/></r>"},
      {"<r><t>a<?p?>b</t><u/></r>", "<?p?>b</t><u/></r>"},
  };
  for (const auto& c : cases) {
    Probe p;
    XmlMemoryStream in(c.xml);
    p.Parse(in);
    EXPECT_EQ(p.following, c.following) << c.xml;
  }
}

// Entities other than XML's five are never expanded, declared or not (no entity can grow): their
// references are left out of values and texts, and the reader tells of them for its owner to report.
TEST(XmlReader, EntityReferencesLeftOutAreTold) {
  const std::string why =
      ", which is none of XML's own: entities that a document type declaration declares are "
      "not expanded, and such references are left out";
  const struct {
    const char* xml;
    Events events;
    std::string dropped;
  } cases[] = {
      {"<r a=\"1&amp;2\">x&#65;&lt;&q</r>", {"<r a=1&2|xA<&q", "/r"}, ""},
      {"<r>x&nosuch;y</r>", {"<r|xy", "/r"}, "refers to entity \"&nosuch;\"" + why},
      {"<!DOCTYPE r [<!ENTITY e \"boom\">]><r a=\"1&e;2\">&e;t</r>",
       {"<r a=12|t", "/r"},
       "refers to entity \"&e;\"" + why},
      {"<r a=\"&e;\"><c>&f;</c></r>", {"<r a=", "<c|", "/c", "/r"}, "refers to entity \"&e;\" and to others" + why},
      {"<r>whole</r>", {"<r|whole", "/r"}, ""},  // a later parse starts afresh
  };
  xml::testing::EventLog log;
  for (const auto& c : cases) {
    log.events.clear();
    XmlMemoryStream in(c.xml);
    log.Parse(in);
    EXPECT_EQ(log.events, c.events) << c.xml;
    EXPECT_EQ(core::u8(log.DroppedEntities()), c.dropped) << c.xml;
  }
}

TEST(XmlReader, OneLetterTagAfterPrefixedTagHasNoPrefix) {
  struct Probe : TXpgReadXML {
    std::vector<int> sums;
    std::vector<bool> prefixed;
    void BeginTag() override {
      sums.push_back(TagByteSum());
      prefixed.push_back(HasPrefix());
    }
  } p;
  XmlMemoryStream in("<x:row><c>1</c></x:row>");
  p.Parse(in);
  ASSERT_EQ(p.sums.size(), 2u);
  EXPECT_TRUE(p.prefixed[0]);
  EXPECT_FALSE(p.prefixed[1]);
  EXPECT_EQ(p.sums[1], 'c');
}

// A name is its namespace and local name: a namespace the owner knows is reported under its known
// prefix whatever prefix (or default namespace) a part binds it to, in the scope of the binding, with
// the byte sums the dispatch switches on; declarations of it are reported as declarations of that
// prefix, and a namespace that stands for another one as that one.
TEST(XmlReader, KnownNamespacesReportedUnderTheirPrefixes) {
  const std::string X = "urn:drawing", A = "urn:main", R = "urn:rels", M = "urn:sheet", S = "urn:strict-sheet";
  const TXmlKnownNamespace known[] = {{X, "xdr", X}, {A, "a", A}, {R, "r", R}, {M, "", M}, {S, "", M}};
  struct Log : xml::testing::EventLog {
    void BeginTag() override {
      EventLog::BeginTag();
      Check();
    }
    void EndTag() override {
      EventLog::EndTag();
      Check();
    }
    void Check() {
      std::int32_t sum = 0;
      for (unsigned char c : RawQualifiedName()) sum += c;
      EXPECT_EQ(TagByteSum(), sum) << RawQualifiedName();
      EXPECT_EQ(RawQualifiedName(), core::u8(GetQualifiedName()));
      EXPECT_EQ(RawLocalName(), core::u8(GetLocalName()));
      for (int i = 0; i < Attributes.GetCount(); ++i) {
        std::int32_t n = 0;
        for (unsigned char c : Attributes.RawName(i)) n += c;
        EXPECT_EQ(Attributes.NameByteSum(i), n) << Attributes.RawName(i);
      }
    }
  };
  struct Case {
    const char* title;
    std::string xml;
    Events events;
  };
  const Case cases[] = {
      {
          "a default namespace",
          "<wsDr xmlns=\"" + X + "\"><pic><a:blip xmlns:a=\"" + A + "\" xmlns:r=\"" + R +
              "\" r:embed=\"rId2\"/></pic></wsDr>",
          {"<xdr:wsDr xmlns:xdr=" + X, "<xdr:pic", "<a:blip xmlns:a=" + A + " xmlns:r=" + R + " r:embed=rId2",
           "/a:blip", "/xdr:pic", "/xdr:wsDr"},
      },
      {
          "a writer's own prefixes, on elements and attributes",
          "<ns0:wsDr xmlns:ns0=\"" + X + "\" xmlns:ns1='" + A + "' xmlns:ns2=\"" + R +
              "\"><ns0:pic><ns1:blip ns2:embed = \"rId1\" cstate=\"print\"/></ns0:pic></ns0:wsDr>",
          {"<xdr:wsDr xmlns:xdr=" + X + " xmlns:a=" + A + " xmlns:r=" + R, "<xdr:pic",
           "<a:blip r:embed=rId1 cstate=print", "/a:blip", "/xdr:pic", "/xdr:wsDr"},
      },
      {
          "another namespace's content as written, text kept",
          "<wsDr xmlns=\"" + X + "\"><ext><p xmlns=\"urn:other\"><q>1 &lt; 2</q></p></ext></wsDr>",
          {"<xdr:wsDr xmlns:xdr=" + X, "<xdr:ext", "<p xmlns=urn:other", "<q|1 < 2", "/q", "/p", "/xdr:ext",
           "/xdr:wsDr"},
      },
      {
          "one namespace declared twice is declared once",
          "<wsDr xmlns=\"" + X + "\" xmlns:xdr=\"" + X + "\"><xdr:pic/></wsDr>",
          {"<xdr:wsDr xmlns:xdr=" + X, "<xdr:pic", "/xdr:pic", "/xdr:wsDr"},
      },
      {
          "already under the known prefixes",
          "<xdr:wsDr xmlns:xdr=\"" + X + "\"><xdr:pic/></xdr:wsDr>",
          {"<xdr:wsDr xmlns:xdr=" + X, "<xdr:pic", "/xdr:pic", "/xdr:wsDr"},
      },
      {
          "a declaration on an inner element holds inside it only",
          "<x:book xmlns:x=\"" + M + "\"><x:sheet xmlns:ns=\"" + R +
              "\" ns:id=\"rId3\"/><x:sheet ns:id=\"rId4\"/></x:book>",
          {"<book xmlns=" + M, "<sheet xmlns:r=" + R + " r:id=rId3", "/sheet", "<sheet ns:id=rId4", "/sheet", "/book"},
      },
      {
          "an inner binding of the prefix to another namespace shadows the outer one",
          "<x:book xmlns:x=\"" + M + "\"><x:a xmlns:x=\"urn:other\"><x:b/></x:a><x:c/></x:book>",
          {"<book xmlns=" + M, "<x:a xmlns:x=urn:other", "<x:b", "/x:b", "/x:a", "<c", "/c", "/book"},
      },
      {
          "a namespace that stands for another is declared as that one",
          "<book xmlns=\"" + S + "\"><sheet/></book>",
          {"<book xmlns=" + M, "<sheet", "/sheet", "/book"},
      },
  };
  for (const Case& c : cases) {
    Log log;
    log.SetKnownNamespaces(known);
    XmlMemoryStream in(c.xml);
    log.Parse(in);
    EXPECT_EQ(log.events, c.events) << c.title;
  }
  // While a binding to another prefix is in scope, the names are not the bytes as written.
  struct Probe : TXpgReadXML {
    std::vector<bool> asWritten;
    void BeginTag() override { asWritten.push_back(NamesAsWritten()); }
  } probe;
  probe.SetKnownNamespaces(known);
  XmlMemoryStream in("<book xmlns=\"" + M + "\"><a><x:b xmlns:x=\"" + M + "\"/></a><c/></book>");
  probe.Parse(in);
  EXPECT_EQ(probe.asWritten, (std::vector<bool>{true, true, false, true}));
}

TEST(XmlReader, DispatchHelpers) {
  struct Probe : TXpgReadXML {
    std::uint32_t hash = 0;
    bool c = false, v = false, is_row = false;
    void BeginTag() override {
      if (RawQualifiedName() == "c:ser") {
        hash = TagRSHash();
        c = TagStartsWithC();
      }
      if (RawLocalName() == "val") v = TagStartsWithV();
      if (RawLocalName() == "row") is_row = LocalNameIs(u"row");
    }
  } p;
  XmlMemoryStream in("<c:ser><c:val/><row/></c:ser>");
  p.Parse(in);
  std::uint32_t h = 0, a = 63689;
  for (char ch : std::string("c:ser")) {
    h = h * a + static_cast<unsigned char>(ch);
    a *= 378551u;
  }
  EXPECT_EQ(p.hash, h);
  EXPECT_FALSE(p.c);  // the local name is "ser"
  EXPECT_TRUE(p.v);
  EXPECT_TRUE(p.is_row);
}

TEST(XmlReader, AttributeListAccess) {
  struct Probe : TXpgReadXML {
    std::u16string nv;
    int sum = 0;
    void BeginTag() override {
      nv = Attributes.GetNameValueText(1);
      sum = Attributes.NameByteSum(0);
      EXPECT_EQ(Attributes.NameRSHash(0), XmlStrRSHashOf("r:id"));
      EXPECT_THROW(Attributes.GetValue(2), core::Error);
    }
    static std::uint32_t XmlStrRSHashOf(std::string_view s) {
      std::uint32_t h = 0, a = 63689;
      for (char ch : s) h = h * a + static_cast<unsigned char>(ch), a *= 378551u;
      return h;
    }
  } p;
  XmlMemoryStream in("<r r:id=\"rId1\" v=\"a&amp;&quot;b\"/>");
  p.Parse(in);
  EXPECT_EQ(p.sum, 'r' + ':' + 'i' + 'd');
  EXPECT_EQ(p.nv, u"v=\"a&amp;&quot;b\"");

  TXpgXMLAttributeList list;
  list.Add(u"a", u"1");
  TXpgXMLAttributeList copy;
  copy.AddItems(list);
  copy.Add(u"b", u"2");
  ASSERT_EQ(copy.GetCount(), 2);
  EXPECT_EQ(copy.GetName(1), u"b");
  EXPECT_EQ(copy.GetValue(0), u"1");
  // A list appending its own entries, across the growth of its storage.
  for (int i = 0; i < 300; ++i) copy.Add(copy.GetName(0), copy.GetValue(1));
  copy.AddItems(copy);
  ASSERT_EQ(copy.GetCount(), 604);
  EXPECT_EQ(copy.GetName(603), u"a");
  EXPECT_EQ(copy.GetValue(603), u"2");

  // Entries taken from an array in place of the list's: a decoded one as it stands, a raw one
  // decoded when asked; the first `count` of them, at most all.
  TXpgXmlAttributeArray items(3);
  items[0].Name = u"d";
  items[0].Value = u"x&amp;y";
  items[1].RawName = "r";
  items[1].RawValue = "a&amp;\tb";
  items[1].NameSum = 'r';
  items[1].NameReady = items[1].ValueReady = false;
  items[2].Name = u"last";
  items[2].Value = u"3";
  TXpgXMLAttributeList taken;
  taken.Add(u"old", u"gone");
  taken.AssignItems(items, 2);
  ASSERT_EQ(taken.GetCount(), 2);
  EXPECT_EQ(taken.GetNameValueText(0), u"d=\"x&amp;amp;y\"");
  EXPECT_EQ(taken.NameByteSum(0), 'd');
  EXPECT_EQ(taken.GetName(1) + u"=" + taken.GetValue(1), u"r=a& b");
  taken.AssignItems(items, 9);
  ASSERT_EQ(taken.GetCount(), 3);
  EXPECT_EQ(taken.GetName(2) + u"=" + taken.GetValue(2), u"last=3");
  // Appended from an array: each decoded as it is added, the list's own entries kept.
  taken.AddItems(items.data(), 2);
  taken.AddItems(items.data(), 0);
  ASSERT_EQ(taken.GetCount(), 5);
  EXPECT_EQ(taken.GetName(0) + taken.GetName(2), u"dlast");
  EXPECT_EQ(taken.GetNameValueText(3), u"d=\"x&amp;amp;y\"");
  EXPECT_EQ(taken.GetName(4) + u"=" + taken.GetValue(4), u"r=a& b");
}

// Values are converted from their bytes where those are their text, else from the decoded text:
// the result must not tell which.
TEST(XmlReader, AttributeValuesConvertAlikeFromTheirBytesAndDecoded) {
  struct Case {
    const char* raw;
    bool plain;
    std::u16string text;
    std::int32_t integer;
    bool flag;
    double number;
  } cases[] = {
      {"42", true, u"42", 42, false, 42},
      {"&#52;2", false, u"42", 42, false, 42},
      {"4&amp;2", false, u"4&2", -1, false, -2},
      {"1.5", true, u"1.5", -1, false, 1.5},
      {"1&#46;5", false, u"1.5", -1, false, 1.5},
      {"true", true, u"true", -1, true, -2},
      {"&#116;rue", false, u"true", -1, true, -2},
      {"\xEF\xBC\x94", false, u"\uFF14", -1, false, -2},  // a full-width digit is no digit
      {"", true, u"", -1, false, -2},
      {"a longer value than sixteen bytes", true, u"a longer value than sixteen bytes", -1, false, -2},
      // Whitespace other than the blank is one in a value: its bytes are not its text.
      {"4\t2", false, u"4 2", -1, false, -2},
      {"a longer value\nthan sixteen bytes", false, u"a longer value than sixteen bytes", -1, false, -2},
  };
  for (const Case& c : cases) {
    struct Probe : TXpgReadXML {
      const Case* c = nullptr;
      void BeginTag() override {
        std::string_view bytes;
        EXPECT_EQ(Attributes.PlainValue(0, bytes), c->plain) << c->raw;
        if (c->plain) {
          EXPECT_EQ(bytes, c->raw);
        }
        std::u16string out = u"left over from an earlier value";
        Attributes.GetValue(0, out);
        EXPECT_EQ(out, c->text) << c->raw;
        EXPECT_EQ(Attributes.GetIntDef(0, -1), c->integer) << c->raw;
        EXPECT_EQ(Attributes.GetBoolDef(0, false), c->flag) << c->raw;
        EXPECT_EQ(Attributes.GetFloatDef(0, -2), c->number) << c->raw;
        EXPECT_EQ(Attributes.GetValue(0), c->text) << c->raw;
      }
    } p;
    p.c = &c;
    XmlMemoryStream in(std::string("<r v=\"") + c.raw + "\"/>");
    p.Parse(in);
  }
  // Entries added with their decoded text have no bytes as written; their name's sum is that of
  // its UTF-8 bytes.
  TXpgXMLAttributeList list;
  list.Add(u"x:\u00E9", u"7");
  std::string_view bytes;
  EXPECT_FALSE(list.PlainValue(0, bytes));
  EXPECT_EQ(list.GetIntDef(0, -1), 7);
  EXPECT_EQ(list.NameByteSum(0), 'x' + ':' + 0xC3 + 0xA9);
}

TEST(XmlReader, ErrorsOnIllFormedInput) {
  struct Case {
    const char* xml;
    const char* message;
  } cases[] = {
      {"<r><c>", "Unexcpected end of file in XML"},
      {"<r a=\"1", "Unexcpected end of file in XML"},
      {"<r a=\"1>", "Unexcpected end of file in XML"},  // the value runs on to the end
      {"<r", "Unexcpected end of file in XML"},
      {"<r><!-- open", "Unexcpected end of file in XML"},
      {"<r></x>", "Syntax error in XML: end tag \"x\" does not match \"r\""},
      {"</r>", "Syntax error in XML: end tag \"r\" without a start tag"},
      {"<r a></r>", "Syntax error in XML: bad attribute in tag \"r\""},
      {"<r a=1></r>", "Syntax error in XML: bad attribute in tag \"r\""},
      {"<r\n<c/></r>", "Syntax error in XML: bad attribute in tag \"r\""},
      {"<r><![CDATA[x]></r>", "Unexcpected end of file in XML"},
      {"no tags here", "Syntax error in XML: can not find \"<\""},
      {"<r>< !x/></r>", "Syntax error in XML: tag without a name"},
      {"<r><></r>", "Syntax error in XML: tag without a name"},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><r/>",
       "Unsupported encoding of xml: \"windows-1252\". Must be utf-8"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.xml), c.message) << c.xml;
  // A declaration of UTF-16 over bytes that are not is no UTF-16 part.
  EXPECT_EQ(ErrorOf("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>"),
            "Unsupported encoding of xml: \"UTF-16\". Must be utf-8");
  EXPECT_EQ(ErrorOf("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>"), "");
  EXPECT_EQ(ErrorOf("<?xml version=\"1.0\"?><r/>"), "");
}

// UTF-8 text as UTF-16 bytes, little or big endian, with a byte-order mark or without.
std::string Utf16Bytes(const std::string& utf8, bool big, bool bom) {
  std::u16string units = core::utf8_to_utf16(utf8);
  if (bom) units.insert(units.begin(), u'\uFEFF');
  std::string out;
  for (char16_t u : units) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += big ? hi : lo;
    out += big ? lo : hi;
  }
  return out;
}

// XML reads every line end, CR LF or a lone CR, as a line feed: in texts, attribute values, CDATA
// sections and comments alike, wherever the reader's blocks end.
TEST(XmlReader, LineEndsReadAsLineFeeds) {
  struct Case {
    std::string xml;
    Events events;
  } cases[] = {
      {"<r>a\r\nb\rc\n\rd\r\r\ne</r>", {"<r|a\nb\nc\n\nd\n\ne", "/r"}},
      {"<r a=\"x\r\ny\" b='\r'/>", {"<r a=x y b= ", "/r"}},  // and in a value, as blanks
      {"<r><![CDATA[a\r\nb]]></r>", {"<r|a\nb", "/r"}},
      {"<r><!--a\r\nb--></r>", {"<r", "!a\nb", "/r"}},
      {"<r>a&#13;&#10;b</r>", {"<r|a\r\nb", "/r"}},  // a reference is a character, no line end
      {"<r>a\r</r>\r", {"<r|a\n", "/r"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseEvents(c.xml), c.events) << c.xml;
    for (std::size_t size : {8, 9, 10, 11}) EXPECT_EQ(ParseEvents(c.xml, false, size), c.events) << size << c.xml;
  }
  std::string text;
  std::string expected;
  // Runs shorter and longer than the 16 bytes moved at once, after lone CRs only (nothing moves),
  // then between CR LF pairs and lone CRs.
  for (int i = 0; i < 200; ++i) {
    const std::string run(static_cast<std::size_t>(i * 7 % 41), static_cast<char>('a' + i % 26));
    text += run + (i < 40 || i % 3 == 0 ? "\r" : "\r\n");
    expected += run + "\n";
  }
  for (std::size_t size : {8, 9, 13, 17, 31, 64, 100, 257})
    EXPECT_EQ(ParseEvents("<r>" + text + "</r>", false, size), (Events{"<r|" + expected, "/r"})) << size;
  // Dense lone CRs (several in a block of 16), with one CR LF pair at each offset of a block, its
  // LF the first byte after the block too.
  for (std::size_t at = 0; at < 40; ++at) {
    std::string dense = "<r>", want = "<r|";
    for (std::size_t i = 0; i < 80; ++i) {
      dense += i == at ? "x\r\n" : (i % 4 == 0 ? "\r" : "y\r");
      want += i == at ? "x\n" : (i % 4 == 0 ? "\n" : "y\n");
    }
    for (std::size_t size : {8, 17, 64, 4096})
      EXPECT_EQ(ParseEvents(dense + "</r>", false, size), (Events{want, "/r"})) << at << " " << size;
  }
  // The same with the pair's CR at each byte of two blocks of 64, which are tested at once.
  for (std::size_t at = 0; at < 140; ++at) {
    std::string dense = "<r>", want = "<r|";
    for (std::size_t i = 0; i < 200; ++i) {
      dense += i == at ? "\r\n" : (i % 3 == 0 ? "\r" : "y");
      want += i == at || i % 3 == 0 ? '\n' : 'y';
    }
    for (std::size_t size : {8, 17, 64, 4096})
      EXPECT_EQ(ParseEvents(dense + "</r>", false, size), (Events{want, "/r"})) << at << " " << size;
  }
}

// A part in UTF-16 (with or without a byte-order mark, either byte order) reads as its UTF-8 form.
TEST(XmlReader, Utf16PartsRead) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"\xE4\xB8\xAD\">caf\xC3\xA9 \xF0\x9F\x98\x80\r\nx</r>";
  const Events expected = {"?xml", "<r a=\xE4\xB8\xAD|caf\xC3\xA9 \xF0\x9F\x98\x80\nx", "/r"};
  for (bool big : {false, true})
    for (bool bom : {true, false}) {
      SCOPED_TRACE(std::string(big ? "big" : "little") + (bom ? " with" : " without") + " a byte-order mark");
      const std::string bytes = Utf16Bytes(xml, big, bom);
      EXPECT_EQ(ParseEvents(bytes), expected);
      for (std::size_t size : {8, 9, 31, 64}) EXPECT_EQ(ParseEvents(bytes, false, size), expected) << size;
    }
  // Declared UTF-16LE; a lone surrogate reads as U+FFFD.
  EXPECT_EQ(ParseEvents(Utf16Bytes("<?xml version=\"1.0\" encoding=\"utf-16le\"?><r/>", false, true)),
            (Events{"?xml", "<r", "/r"}));
  std::string lone = Utf16Bytes("<r>x</r>", false, true);
  lone.replace(8, 2, std::string("\x00\xD8", 2));
  EXPECT_EQ(ParseEvents(lone), (Events{"<r|\xEF\xBF\xBD", "/r"}));
  // Another encoding stays an error.
  EXPECT_EQ(ErrorOf(Utf16Bytes("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>", false, true)),
            "Unsupported encoding of xml: \"ISO-8859-1\". Must be utf-8");
}

// In an attribute value a TAB, a line feed and a line end (CR LF or a lone CR) each read as a
// blank, as XML normalizes values; a character reference keeps its character. Element text keeps
// them. Strict and tolerant parses alike, short and long values, wherever the blocks end.
TEST(XmlReader, WhitespaceInAttributeValuesReadsAsBlanks) {
  struct Case {
    std::string xml;
    Events events;
  } cases[] = {
      {"<r a=\"x\ty\" b='x\ny'/>", {"<r a=x y b=x y", "/r"}},
      {"<r a=\"x\r\ny\" b=\"\r\r\n\"/>", {"<r a=x y b=  ", "/r"}},
      {"<r a=\"&#9;&#10;&#13;\" b=\"&#x9;\t&#xA;\n&#xD;\r\"/>", {"<r a=\t\n\r b=\t \n \r ", "/r"}},
      {"<r a=\"a value of more than sixteen bytes\twith a tab,\na line feed\r\nand a line end\"/>",
       {"<r a=a value of more than sixteen bytes with a tab, a line feed and a line end", "/r"}},
      {"<r a=\"\xC3\xA9\t&amp;\n&#10;\"/>", {"<r a=\xC3\xA9 & \n", "/r"}},
      {"<r a=\"\t1\t\"><c b=\"\n\">t\ta\nb</c></r>", {"<r a= 1 ", "<c b= |t\ta\nb", "/c", "/r"}},
      // Text with a reference (decoded in full, not widened as it stands) keeps them as well.
      {"<r>x\t&amp;\ny\r\nz</r>", {"<r|x\t&\ny\nz", "/r"}},
  };
  for (const Case& c : cases)
    for (bool tolerant : {false, true})
      for (std::size_t size : {8, 9, 13, 65536})
        EXPECT_EQ(ParseEvents(c.xml, tolerant, size), c.events) << (tolerant ? "tolerant " : "") << size << c.xml;
}

TEST(XmlReader, TolerantParse) {
  EXPECT_EQ(ParseEvents("<r a = \"1\" b=2 c><x/></r>", true), (Events{"<r a=1 b=2", "<x", "/x", "/r"}));
  EXPECT_EQ(ParseEvents("<r b=2/>", true), (Events{"<r b=2", "/r"}));
  // A stray "/" between attributes is stepped over; "/>" still ends the element.
  EXPECT_EQ(ParseEvents("<r a=\"1\" / b='2'/><s/>", true), (Events{"<r a=1 b=2", "/r", "<s", "/s"}));
  EXPECT_EQ(ParseEvents("<r>\r\n\r\ntext</r>", true), (Events{"<r|text", "/r"}));
  EXPECT_EQ(ParseEvents("<r>\r\n</r>", true), (Events{"<r", "/r"}));
  EXPECT_EQ(ParseEvents("<!DOCTYPE r><r></x></r>", true), (Events{"<r", "/x", "/r"}));
  EXPECT_EQ(ParseEvents("<r><c", true), (Events{"<r"}));
  // A comment or instruction cut off by the end of the bytes ends the element's text before it.
  EXPECT_EQ(ParseEvents("<r>a<?p", true), (Events{"<r|a"}));
  EXPECT_EQ(ParseEvents("<r>a<!--x", true), (Events{"<r|a"}));
  // A comment ends at its first ">" in a tolerant parse, at "-->" in a strict one.
  EXPECT_EQ(ParseEvents("<r><!-- a>b --><c/></r>", true), (Events{"<r|b -->", "! a", "<c", "/c", "/r"}));
  EXPECT_EQ(ParseEvents("<r><!-- a>b --><c/></r>"), (Events{"<r", "! a>b ", "<c", "/c", "/r"}));
}

// Whatever the buffer size, and so wherever the block boundaries fall, the events are the same.
TEST(XmlReader, EventsDoNotDependOnBufferSize) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<worksheet xmlns=\"urn:a\" xmlns:r=\"urn:r\"><sheetData>";
  std::mt19937 rng(7);
  for (int r = 1; r <= 60; ++r) {
    xml += "<row r=\"" + std::to_string(r) + "\" spans='1:3'>";
    for (int c = 0; c < 3; ++c) {
      xml += "<c r=\"" + std::string(1, static_cast<char>('A' + c)) + std::to_string(r) + "\" t=\"s\"><v>" +
             std::to_string(rng() % 1000) + "</v></c>";
    }
    if (r % 7 == 0) xml += "<!-- row " + std::to_string(r) + " -->";
    if (r % 11 == 0) xml += "<is><t xml:space=\"preserve\"> caf\xC3\xA9 &amp; &#x4E2D; </t></is>";
    if (r % 13 == 0) xml += "<t>x<![CDATA[a<b]]]]><![CDATA[>c]]>tail</t>";
    xml += "</row>\n";
  }
  xml += "</sheetData><x:ext uri=\"{1}\"/></worksheet>";
  Events reference = ParseEvents(xml);
  ASSERT_GT(reference.size(), 400u);
  for (std::size_t size : {8, 9, 13, 17, 31, 64, 100, 257, 1000, 4096}) {
    EXPECT_EQ(ParseEvents(xml, false, size), reference) << size;
    EXPECT_EQ(ParseEvents(xml, true, size), ParseEvents(xml, true)) << size;
  }
}

TEST(XmlReader, TextsAndTagsOfAnyLength) {
  std::string text(300000, 'x');
  text[150000] = '\n';
  std::string attr(100000, 'v');
  std::string xml = "<r><t>" + text + "</t><a v=\"" + attr + "\"/>" + std::string(200000, ' ') + "</r>";
  struct Probe : TXpgReadXML {
    std::size_t text_len = 0, attr_len = 0;
    void BeginTag() override {
      if (RawQualifiedName() == "t") text_len = GetText().size();
      if (RawQualifiedName() == "a") attr_len = Attributes.GetValue(0).size();
    }
  } p;
  p.SetInitialBufferSize(4096);
  XmlMemoryStream in(xml);
  p.Parse(in);
  EXPECT_EQ(p.text_len, text.size());
  EXPECT_EQ(p.attr_len, attr.size());
  EXPECT_EQ(p.LineCount(), 1u);

  // Past the limit a construct is refused instead of growing the buffer further, saying what it is:
  // well-formed XML that is only too long is no syntax error.
  EventLog limited;
  limited.SetInitialBufferSize(1024);
  limited.SetMaxConstruct(8192);
  const std::string many(20000, 'y');
  const std::string limit = " in the XML is longer than 8 KB, the most the reader takes in one piece";
  const struct {
    std::string xml, what;
  } cases[] = {
      {"<r><t>" + many + "</t></r>", "The text of element \"t\""},
      {"<r><!--" + many + "--></r>", "A comment in element \"r\""},
      {"<!--" + many + "--><r/>", "A comment"},
      {"<r><t>a<!--" + many + "--></t></r>", "A comment in element \"t\""},
      {"<r><t>a<![CDATA[" + many + "]]></t></r>", "A CDATA section in element \"t\""},
      {"<r><![CDATA[" + many + "]]></r>", "A CDATA section in element \"r\""},
      {"<r>a<![CDATA[b]]>c<!--" + many + "--></r>", "A comment in element \"r\""},
      {"<r>a<!--b-->c<![CDATA[" + many + "]]></r>", "A CDATA section in element \"r\""},
      {"<r><c a=\"" + many + "\"/></r>", "The start tag \"c\""},
      {"<r><?pi " + many + "?></r>", "A processing instruction in element \"r\""},
      {"<?pi " + many + "?><r/>", "A processing instruction"},
      {"<!DOCTYPE r [" + many + "]><r/>", "A declaration"},
      {"<r></" + many + "></r>", "An end tag"},
  };
  for (const auto& c : cases) {
    XmlMemoryStream big(c.xml);
    try {
      limited.Parse(big);
      ADD_FAILURE() << c.what;
    } catch (const core::Error& e) {
      EXPECT_EQ(e.what(), c.what + limit);
    }
  }
  XmlMemoryStream fits("<r><t>" + std::string(8000, 'y') + "</t>" + std::string(20000, ' ') + "</r>");
  limited.events.clear();
  limited.Parse(fits);
  EXPECT_EQ(limited.events.size(), 4u);
}

TEST(XmlReader, LineCountStopFlagAndDeepNesting) {
  struct Stopper : TXpgReadXML {
    int begins = 0;
    std::size_t line_at_b = 0;
    void BeginTag() override {
      ++begins;
      if (RawQualifiedName() == "b") {
        line_at_b = LineCount();
        Stop();
      }
    }
  } s;
  s.SetInitialBufferSize(16);
  XmlMemoryStream in("<r>\n<a/>\n\n<b/>\n<c/>\n</r>");
  s.Parse(in);
  EXPECT_EQ(s.begins, 3);
  EXPECT_EQ(s.line_at_b, 3u);
  // The flag survives the parse; a new parse does nothing until Clear.
  XmlMemoryStream again("<r/>");
  s.Parse(again);
  EXPECT_EQ(s.begins, 3);
  s.Clear();
  XmlMemoryStream third("<r/>");
  s.Parse(third);
  EXPECT_EQ(s.begins, 4);
  // Lines of every length around a block of 16 bytes, ended by LF, CR LF or a lone CR.
  std::string lines = "<r>";
  for (int i = 0; i < 300; ++i)
    lines += "<a>" + std::string(static_cast<std::size_t>(i * 5 % 37), 't') + "</a>" +
             (i % 3 == 0   ? "\n"
              : i % 3 == 1 ? "\r\n"
                           : "\r");
  for (const std::size_t size : {16, 64, 4096, 65536}) {
    Stopper t;
    t.SetInitialBufferSize(size);
    XmlMemoryStream long_in(lines + "<b/></r>");
    t.Parse(long_in);
    EXPECT_EQ(t.line_at_b, 300u) << size;
    // Blank lines only: thousands of line feeds at each place of a block.
    Stopper u;
    u.SetInitialBufferSize(size);
    XmlMemoryStream blank("<r>" + std::string(9000, '\n') + "<b/></r>");
    u.Parse(blank);
    EXPECT_EQ(u.line_at_b, 9000u) << size;
  }

  // Nesting costs memory in proportion to the input, never stack.
  struct Counter : TXpgReadXML {
    int begins = 0, ends = 0;
    void BeginTag() override { ++begins; }
    void EndTag() override { ++ends; }
  } counter;
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<d>";
  for (int i = 0; i < 200000; ++i) deep += "</d>";
  XmlMemoryStream deep_in(deep);
  counter.Parse(deep_in);
  EXPECT_EQ(counter.begins, 200000);
  EXPECT_EQ(counter.ends, 200000);
  XmlMemoryStream cut(deep.substr(0, deep.size() - 4));
  EXPECT_THROW(counter.Parse(cut), core::Error);
}

// Values and texts up to 16 bytes are widened without a loop on their length, into storage reused
// from tag to tag: every length from 0 to 20, growing and shrinking, plain or with a reference, a
// non-ASCII character or a SpreadsheetML escape (as written or behind a reference) at any place,
// and ending anywhere in the buffer (next to its end included).
TEST(XmlReader, ShortValuesAndTextsOfEveryLength) {
  struct Item {
    std::string raw;
    std::u16string decoded;
  };
  std::vector<Item> items;
  std::mt19937 rng(11);
  for (int round = 0; round < 3; ++round) {
    for (std::size_t len = 0; len <= 20; ++len) {
      for (int kind = 0; kind < 5; ++kind) {
        Item it;
        const std::size_t special = len ? rng() % len : 0;
        for (std::size_t i = 0; i < len; ++i) {
          if (kind == 1 && i == special) {
            it.raw += "&amp;";
            it.decoded += u'&';
          } else if (kind == 2 && i == special) {
            it.raw += "\xC3\xA9";
            it.decoded += u'\u00E9';
          } else if (kind == 3 && i == special) {
            it.raw += "_x0041_";
            it.decoded += u"_x0041_";
          } else if (kind == 4 && i == special) {
            it.raw += "&#95;x0042_";
            it.decoded += u"_x0042_";
          } else {
            const char c = static_cast<char>('0' + (i * 7 + len + static_cast<std::size_t>(round)) % 43);
            if (c == '<' || c == '&' || c == '"') {
              it.raw += '-';
              it.decoded += u'-';
            } else {
              it.raw += c;
              it.decoded += static_cast<char16_t>(c);
            }
          }
        }
        items.push_back(it);
      }
    }
  }
  std::shuffle(items.begin() + static_cast<std::ptrdiff_t>(items.size() / 3), items.end(), rng);
  std::string xml = "<r>";
  for (const Item& it : items) xml += "<e a=\"" + it.raw + "\" b=\"" + it.raw + it.raw + "\">" + it.raw + "</e>";
  xml += "</r>";

  struct Probe : TXpgReadXML {
    std::vector<std::u16string> a, b, text, reused, escaped;
    std::u16string out = u"left over", unescaped = u"left over";
    void BeginTag() override {
      if (RawQualifiedName() != "e") return;
      a.push_back(Attributes.GetValue(0));
      b.push_back(Attributes.GetValue(1));
      text.push_back(GetText());
      GetText(out);
      reused.push_back(out);
      GetEscapedText(unescaped);
      escaped.push_back(unescaped);
    }
  };
  for (std::size_t size : {8, 21, 64, 65536}) {
    Probe p;
    p.SetInitialBufferSize(size);
    XmlMemoryStream in(xml);
    p.Parse(in);
    ASSERT_EQ(p.a.size(), items.size()) << size;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::u16string& want = items[i].decoded;
      EXPECT_EQ(p.a[i], want) << size << " " << items[i].raw;
      EXPECT_EQ(p.b[i], want + want) << size << " " << items[i].raw;
      EXPECT_EQ(p.text[i], want) << size << " " << items[i].raw;
      EXPECT_EQ(p.reused[i], want) << size << " " << items[i].raw;
      EXPECT_EQ(p.escaped[i], XmlDecodeXEscapes(want)) << size << " " << items[i].raw;
    }
  }
}

}  // namespace
