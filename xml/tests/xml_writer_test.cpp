#include "xml/xml_writer.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/error.h"
#include "xml/xml_reader.h"
#include "xml/xml_values.h"

namespace {

using namespace xml;

std::string WriteDoc(const std::function<void(TXpgWriteXML&)>& body) {
  XmlMemoryStream out;
  TXpgWriteXML w;
  w.BeginDocument(out);
  body(w);
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";
  EXPECT_EQ(out.Data().substr(0, decl.size()), decl);
  return out.Data().substr(decl.size());
}

TEST(XmlWriter, OutputFormsByteForByte) {
  struct Case {
    const char* what;
    std::function<void(TXpgWriteXML&)> body;
    std::string expected;
  } cases[] = {
      {"start and end",
       [](TXpgWriteXML& w) {
         w.WriteTagStart(u"a");
         w.WriteTagEnd();
       },
       "<a>\r</a>\r"},
      {"start with attributes",
       [](TXpgWriteXML& w) {
         w.AddAttribute(u"x", u"1");
         w.AddAttribute(u"r:id", u"rId2");
         w.WriteTagStart(u"a");
         w.WriteTagEnd();
       },
       "<a x=\"1\" r:id=\"rId2\" >\r</a>\r"},
      {"empty element", [](TXpgWriteXML& w) { w.WriteTag(u"b"); }, "<b/>\r"},
      {"escaped attribute",
       [](TXpgWriteXML& w) {
         w.AddAttribute(u"val", u"a<b");
         w.WriteTag(u"x");
       },
       "<x val=\"a&lt;b\" />\r"},
      {"pending text",
       [](TXpgWriteXML& w) {
         w.Text = u"1 & 2";
         w.WriteTag(u"v");
       },
       "<v>1 &amp; 2</v>\r"},
      {"text with attributes",
       [](TXpgWriteXML& w) {
         w.AddAttribute(u"t", u"s");
         w.WriteTagText(u"c", u"'\"><");
       },
       "<c t=\"s\" >&apos;&quot;&gt;&lt;</c>\r"},
      {"empty content", [](TXpgWriteXML& w) { w.WriteTagText(u"t", u""); }, "<t></t>\r"},
      {"text at the end tag",
       [](TXpgWriteXML& w) {
         w.WriteTagStart(u"si");
         w.Text = u"x";
         w.WriteTagEnd();
       },
       "<si>\rx</si>\r"},
      {"empty tag keeps the buffer",
       [](TXpgWriteXML& w) {
         w.AddAttribute(u"a", u"1");
         w.WriteTagEmpty(u"b");
         w.WriteTag(u"c");
       },
       "<b/>\r<c a=\"1\" />\r"},
      {"raw attributes",
       [](TXpgWriteXML& w) {
         w.AddAttributesRaw(u"xmlns=\"urn:x\" \r\n");
         w.WriteTagStart(u"root");
         w.WriteTagEnd();
       },
       "<root xmlns=\"urn:x\" \r\n>\r</root>\r"},
      {"nested",
       [](TXpgWriteXML& w) {
         w.WriteTagStart(u"a");
         w.WriteTagStart(u"b");
         w.WriteTag(u"c");
         w.WriteTagEnd();
         w.WriteTagEnd();
       },
       "<a>\r<b>\r<c/>\r</b>\r</a>\r"},
  };
  for (const Case& c : cases) EXPECT_EQ(WriteDoc(c.body), c.expected) << c.what;
}

TEST(XmlWriter, EncodesUtf8AndEscapesWhatXmlCannotHold) {
  EXPECT_EQ(WriteDoc([](TXpgWriteXML& w) { w.WriteTagText(u"t", u"\u00E9\U0001F600\u4E2D"); }),
            "<t>\xC3\xA9\xF0\x9F\x98\x80\xE4\xB8\xAD</t>\r");
  // Control characters become _xHHHH_; CR survives as a reference; TAB and LF stay in text.
  EXPECT_EQ(WriteDoc([](TXpgWriteXML& w) {
              w.WriteTagText(u"t",
                             u"a\x01"
                             u"b\tc\nd\re\xD800");
            }),
            "<t>a_x0001_b\tc\nd&#13;e_xD800_</t>\r");
  // In attribute values TAB, LF and CR are references, or a conforming reader turns them into blanks.
  EXPECT_EQ(WriteDoc([](TXpgWriteXML& w) {
              w.AddAttribute(u"v", u"a\tb\nc\rd\x1F");
              w.WriteTag(u"x");
            }),
            "<x v=\"a&#9;b&#10;c&#13;d_x001F_\" />\r");
}

// A name read from a custom part may hold any character; three bytes of UTF-8 a unit (here more than
// the line buffer holds at first), written whole
// in the element's name, its end tag and an attribute's name alike.
TEST(XmlWriter, NamesOutsideAsciiAreWrittenWhole) {
  const std::u16string name(3000, u'\u540D');
  std::string utf8;
  for (int i = 0; i < 3000; ++i) utf8 += "\xE5\x90\x8D";
  EXPECT_EQ(WriteDoc([&](TXpgWriteXML& w) {
              w.AddAttribute(name, u"1");
              w.WriteTag(name);
            }),
            "<" + utf8 + " " + utf8 + "=\"1\" />\r");
  EXPECT_EQ(WriteDoc([&](TXpgWriteXML& w) {
              w.WriteTagStart(name);
              w.WriteTagEnd();
            }),
            "<" + utf8 + ">\r</" + utf8 + ">\r");
}

// A buffer that grows keeps every byte it held, the first one as much as the rest.
TEST(XmlWriter, ByteBufferKeepsWhatItHeldWhenItGrows) {
  for (const std::string first : {"a", "ab", "abcdefg"}) {
    TXpgByteBuffer b;
    b.Append(first);
    const std::string more(100, 'x');
    b.Append(more);
    EXPECT_EQ(b.View(), first + more) << first;
  }
}

TEST(XmlWriter, AttributeBufferLimit) {
  XmlMemoryStream out;
  TXpgWriteXML w;
  w.BeginDocument(out);
  // name "a", '="', value, '" ': 5 bytes of markup.
  w.AddAttribute(u"a", std::u16string(32766 - 5, u'x'));
  EXPECT_EQ(w.AttributeBytes(), 32766u);
  try {
    w.AddAttribute(u"b", u"");
    FAIL() << "no overflow";
  } catch (const core::Error& e) {
    EXPECT_STREQ(e.what(), "Write XML buffer owerflow");
  }
  EXPECT_EQ(w.AttributeBytes(), 32766u);  // the rejected attribute left nothing behind
  w.WriteTag(u"x");
  EXPECT_EQ(w.AttributeBytes(), 0u);
  EXPECT_THROW(w.AddAttributesRaw(std::u16string(40000, u' ')), core::Error);
  EXPECT_EQ(w.AttributeBytes(), 0u);
}

TEST(XmlWriter, LongTextIsWrittenWhole) {
  // 32,767 CJK characters: about 98 KB of UTF-8, far beyond the attribute buffer.
  std::u16string text(32767, u'\u6C49');
  XmlMemoryStream out;
  TXpgWriteXML w;
  w.BeginDocument(out);
  w.WriteTagStart(u"si");
  w.Text = text;
  w.WriteTag(u"t");
  w.WriteTagEnd();

  struct Collect : TXpgReadXML {
    std::u16string t;
    void BeginTag() override {
      if (RawQualifiedName() == "t") t = GetText();
    }
  } reader;
  out.SetPosition(0);
  reader.Parse(out);
  EXPECT_EQ(reader.t, text);
}

TEST(XmlWriter, EndWithoutStartRaises) {
  TXpgWriteXML w;
  XmlMemoryStream out;
  w.BeginDocument(out);
  try {
    w.WriteTagEnd();
    FAIL();
  } catch (const core::Error& e) {
    EXPECT_STREQ(e.what(), "Empty stack");
  }
  TXpgStrStack stack;
  stack.Push("a");
  EXPECT_EQ(stack.Pop(), "a");
  EXPECT_THROW(stack.Pop(), core::Error);
  EXPECT_THROW(stack.Last(), core::Error);
  // Names of any length share one buffer: each comes back whole, the last first.
  stack.Push("worksheet");
  stack.Push("");
  stack.Push("c");
  EXPECT_EQ(stack.Last(), "c");
  stack.Drop();
  EXPECT_EQ(stack.Last(), "");
  stack.Drop();
  stack.Push("sheetData");
  EXPECT_EQ(stack.Pop(), "sheetData");
  EXPECT_EQ(stack.Pop(), "worksheet");
  EXPECT_EQ(stack.Count(), 0u);
}

TEST(XmlWriter, XTextIsTheEscapedTextWrittenInOnePass) {
  // Whatever the text, one pass writes what WriteTagText writes of XmlEncodeXEscapes(text).
  const std::u16string texts[] = {
      u"",
      u"plain 12.5",
      u"_x0041_",                // a literal escape is protected
      u"a_x00e9_b_X0041__x41_",  // lower-case digits are an escape too; "_X" and short ones are not
      u"_x004G_ _x0041",         // not escapes: a non-hex digit, no closing underscore
      u"__x0041__",              // the second underscore starts one
      u"line\r\nnext\ttab",      // CR cannot stay as it is, TAB and LF can
      u"\x01\x1F<&>\"'",
      u"\xD83D\xDE00 pair, lone \xD800 and \xDC00, \xDC00\xD800 reversed",
      u"\xFFFE\xFFFF\u4E2D\u00E9",
  };
  for (const std::u16string& t : texts) {
    const std::string expected = WriteDoc([&](TXpgWriteXML& w) { w.WriteTagText(u"v", XmlEncodeXEscapes(t)); });
    EXPECT_EQ(WriteDoc([&](TXpgWriteXML& w) { w.WriteTagXText(u"v", t); }), expected);
    // Pending attributes go into its start tag as into any other.
    EXPECT_EQ(WriteDoc([&](TXpgWriteXML& w) {
                w.AddAttribute(u"t", u"s");
                w.WriteTagXText(u"v", t);
              }),
              WriteDoc([&](TXpgWriteXML& w) {
                w.AddAttribute(u"t", u"s");
                w.WriteTagText(u"v", XmlEncodeXEscapes(t));
              }));
  }
}

// Texts of plain ASCII go through in steps of several units: a character that needs escaping must
// be caught wherever it stands in them, in attribute values, element text and x-escaped text.
TEST(XmlWriter, EveryCharacterIsEscapedWhereverItStandsInALongText) {
  const std::u16string specials[] = {u"&",  u"<",  u">",    u"\"",   u"'",      u"_",       u"\t",
                                     u"\n", u"\r", u"\x7F", u"\x80", u"\u4E2D", u"_x0041_", u"\x01"};
  struct Read : TXpgReadXML {
    std::u16string attribute, text, xtext;
    void BeginTag() override {
      if (RawQualifiedName() == "a") attribute = Attributes.GetValue(0);
      if (RawQualifiedName() == "t") text = GetText();
      if (RawQualifiedName() == "x") xtext = XmlDecodeXEscapes(GetText());
    }
  };
  for (const std::u16string& special : specials) {
    for (std::size_t at = 0; at <= 20; ++at) {
      std::u16string value(20, u'x');
      value.insert(at, special);
      XmlMemoryStream out;
      TXpgWriteXML w;
      w.BeginDocument(out);
      w.WriteTagStart(u"root");
      w.AddAttribute(u"v", value);
      w.WriteTag(u"a");
      w.WriteTagXText(u"x", value);
      // Plain text cannot hold a control character: it is written as an escape, read as one.
      if (special != u"\x01") w.WriteTagText(u"t", value);
      w.WriteTagEnd();
      Read r;
      out.SetPosition(0);
      r.Parse(out);
      const std::string where = "character " + std::to_string(special[0]) + " at " + std::to_string(at);
      EXPECT_EQ(r.xtext, value) << where;
      if (special == u"\x01") {
        EXPECT_EQ(XmlDecodeXEscapes(r.attribute), value) << where;
      } else {
        EXPECT_EQ(r.attribute, value) << where;
        EXPECT_EQ(r.text, value) << where;
      }
    }
  }
}

TEST(XmlWriter, NumberAttributesAreWrittenAsTheirText) {
  const std::int64_t values[] = {0, 7, -1, 1048576, 2147483647, -2147483648LL, INT64_MAX, INT64_MIN};
  for (std::int64_t v : values) {
    EXPECT_EQ(WriteDoc([&](TXpgWriteXML& w) {
                w.AddIntAttribute(u"r", v);
                w.AddAttribute(u"t", u"s");
                w.WriteTag(u"c");
              }),
              WriteDoc([&](TXpgWriteXML& w) {
                w.AddAttribute(u"r", XmlIntToStr(v));
                w.AddAttribute(u"t", u"s");
                w.WriteTag(u"c");
              }))
        << v;
  }
  for (double v : {0.0, -0.0, 15.0, 12.75, -0.001, 1e20, 1.5e-7, 0.1 + 0.2, 123456789012345.6}) {
    EXPECT_EQ(WriteDoc([&](TXpgWriteXML& w) {
                w.AddFloatAttribute(u"ht", v);
                w.WriteTag(u"row");
              }),
              WriteDoc([&](TXpgWriteXML& w) {
                w.AddAttribute(u"ht", XmlFloatToStr(v));
                w.WriteTag(u"row");
              }))
        << v;
  }
  // The bounded buffer holds for them too.
  TXpgWriteXML w;
  XmlMemoryStream out;
  w.BeginDocument(out);
  w.AddAttribute(u"a", std::u16string(32766 - 5 - 4, u'x'));
  EXPECT_THROW(w.AddIntAttribute(u"b", 12345), core::Error);
  EXPECT_EQ(w.AttributeBytes(), 32766u - 4);
  EXPECT_THROW(w.AddFloatAttribute(u"b", 1.5), core::Error);
  EXPECT_EQ(w.AttributeBytes(), 32766u - 4);
}

// A document of nested tags, texts, attributes and raw bytes in the middle.
void WriteSample(TXpgWriteXML& w) {
  w.AddAttribute(u"xmlns", u"urn:x");
  w.WriteTagStart(u"root");
  for (int i = 0; i < 50; ++i) {
    w.AddIntAttribute(u"r", i);
    w.WriteTagStart(u"row");
    w.WriteTagText(u"v", u"\u4E2D & more");
    w.WriteTagXText(u"v", u"_x0041_");
    if (i == 20) w.WriteBuffer("<raw/>", 6);
    w.Text = u"end";
    w.WriteTagEnd();
  }
  w.WriteTagEnd();
}

TEST(XmlWriter, HeldLinesReachTheStreamInOrderAndWhole) {
  XmlMemoryStream plain;
  TXpgWriteXML p;
  p.BeginDocument(plain);
  WriteSample(p);
  for (std::size_t hold : {std::size_t{1}, std::size_t{7}, std::size_t{100}, std::size_t{1} << 20}) {
    XmlMemoryStream out;
    TXpgWriteXML w;
    w.HoldLines(hold);
    w.BeginDocument(out);
    WriteSample(w);
    // Nothing held is lost or reordered, the raw bytes included; Flush is what a held tail needs.
    EXPECT_LE(out.Data().size(), plain.Data().size()) << hold;
    EXPECT_EQ(plain.Data().substr(0, out.Data().size()), out.Data()) << hold;
    w.Flush();
    EXPECT_EQ(out.Data(), plain.Data()) << hold;
    w.Flush();
    EXPECT_EQ(out.Data(), plain.Data()) << hold;
  }
  // Below the held size nothing reaches the stream, and the raw bytes wait behind the lines before them.
  XmlMemoryStream out;
  TXpgWriteXML w;
  w.HoldLines(1 << 20);
  w.BeginDocument(out);
  w.WriteTag(u"a");
  EXPECT_EQ(out.Data(), "");
  w.WriteBuffer("<b/>", 4);
  EXPECT_EQ(out.Data(), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r<a/>\r<b/>");
}

TEST(XmlWriter, HeldLinesGoToTheirOwnDocument) {
  TXpgWriteXML w;
  w.HoldLines(1 << 20);
  XmlMemoryStream first, second;
  w.BeginDocument(first);
  w.WriteTag(u"a");
  w.BeginDocument(second);
  w.WriteTag(u"b");
  w.Flush();
  EXPECT_NE(first.Data().find("<a/>"), std::string::npos);
  EXPECT_EQ(first.Data().find("<b/>"), std::string::npos);
  EXPECT_EQ(second.Data().find("<a/>"), std::string::npos);
  EXPECT_NE(second.Data().find("<b/>"), std::string::npos);
}

// A stream that fails its first write.
struct FailingOnce : XmlMemoryStream {
  bool failed = false;
  void Write(const void* data, std::size_t count) override {
    if (!failed) {
      failed = true;
      throw core::Error("disk full");
    }
    XmlMemoryStream::Write(data, count);
  }
};

TEST(XmlWriter, AFailedWriteLeavesNoHalfTagBehind) {
  for (std::size_t hold : {std::size_t{0}, std::size_t{1} << 20}) {
    FailingOnce out;
    TXpgWriteXML w;
    w.HoldLines(hold);
    EXPECT_THROW(
        {
          w.BeginDocument(out);
          w.WriteTag(u"lost");
          w.Flush();
        },
        core::Error);
    w.WriteTag(u"next");
    w.Flush();
    EXPECT_EQ(out.Data(), "<next/>\r") << hold;
  }
}

TEST(XmlWriter, OneWriterServesDocumentsInTurn) {
  TXpgWriteXML w;
  XmlMemoryStream first, second;
  w.BeginDocument(first);
  w.WriteTag(u"a");
  w.BeginDocument(second);
  w.WriteTag(u"b");
  EXPECT_NE(first.Data().find("<a/>"), std::string::npos);
  EXPECT_EQ(second.Data().find("<a/>"), std::string::npos);
  EXPECT_NE(second.Data().find("<b/>"), std::string::npos);
}

}  // namespace
