// Shared strings and rich text: runs and their properties, phonetic runs, the streamed items of the
// shared-string part, and the text escapes of SpreadsheetML strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ooxml/spreadsheetml/tests/sml_testing.h"

namespace ooxml::sml {
namespace {

// A shared-string part read with a handler that keeps every item as it writes itself.
struct SstRead {
  // The read handler set on this document captures the address of the SstRead, so an SstRead has
  // to stay where it was built.
  LoadedPart part;
  std::vector<std::string> items;
  // Only the plain text of each item; text inside runs is not in it. An item made of runs alone
  // adds an empty string.
  std::vector<std::u16string> texts;

  explicit SstRead(const std::string& body) {
    // Set before Load, which calls it once for each si. The item is written out inside the call
    // because the next one is read into the same object. The last argument asks for a start and an
    // end tag.
    part.doc.GetSst()->OnReadSi = [this](TCT_Rst& si) {
      texts.push_back(si.t);
      items.push_back(Compact(XpgWriteProbe(si, u"si", false, true)));
    };
    part.Load(kDecl + body);
  }
};

// An item without plain text still gets an empty t before its runs. xml:space is worked out from
// the text on writing, not remembered: a leading tab gets the attribute although the input had
// none, and "a b" gets none. A phoneticPr read without fontId is written with -1.
TEST(SmlRichText, ItemsReadAndWriteBack) {
  // A table of its own rather than XmlCase, because one body can hold several items and each is
  // compared separately: the two empty forms give two entries.
  struct Case {
    const char* title;
    std::string in;
    std::vector<std::string> items;
    std::string reports = {};
  } cases[] = {
      {"runs only: empty plain text, then the runs",
       "<si><r><t>a</t></r><r><rPr><b/><sz val=\"11\"/><color rgb=\"FFFFFFFF\"/><rFont val=\"Arial\"/></rPr><t>b</t></r></si>",
       {"<si><t/><r><t>a</t></r><r><rPr><rFont val=\"Arial\" /><b/><color rgb=\"FFFFFFFF\" /><sz val=\"11\" /></rPr>"
        "<t>b</t></r></si>"}},
      {"empty item, both forms", "<si/><si></si>", {"<si><t/></si>", "<si><t/></si>"}},
      {"Booleans without val are true, val 0 is false; bare u is single",
       "<si><r><rPr><i/><strike val=\"0\"/><u/></rPr><t>x</t></r></si>",
       {"<si><t/><r><rPr><i/><u/></rPr><t>x</t></r></si>"}},
      {"properties holding only a single underline are still written",
       "<si><r><rPr><u val=\"single\"/></rPr><t>x</t></r></si>",
       {"<si><t/><r><rPr><u/></rPr><t>x</t></r></si>"}},
      {"space (a tab among it) kept at the ends only",
       "<si><r><t xml:space=\"preserve\"> a</t></r><r><t>a b</t></r><r><t>\ta</t></r><r><t xml:space=\"preserve\">a\n</t></r>"
       "<r><t xml:space=\"preserve\">&#13;a</t></r></si>",
       {"<si><t/><r><t xml:space=\"preserve\" > a</t></r><r><t>a b</t></r><r><t xml:space=\"preserve\" >\ta</t></r>"
        "<r><t xml:space=\"preserve\" >a\n</t></r><r><t xml:space=\"preserve\" >_x000D_a</t></r></si>"}},
      {"phonetic runs and properties",
       "<si><t>漢字</t><rPh sb=\"0\" eb=\"2\"><t>かんじ</t></rPh><phoneticPr type=\"Hiragana\"/></si>",
       {"<si><t>漢字</t><rPh sb=\"0\" eb=\"2\" ><t>かんじ</t></rPh><phoneticPr fontId=\"-1\" type=\"Hiragana\" /></si>"}},
      {"xml:space on a phonetic text is no report",
       "<si><t>a</t><rPh sb=\"1\" eb=\"1\"><t xml:space=\"preserve\"> b</t></rPh></si>",
       {"<si><t>a</t><rPh sb=\"1\" eb=\"1\" ><t xml:space=\"preserve\" > b</t></rPh></si>"}},
      {"other attributes of a text are reported, not kept",
       "<si><t foo=\"1\">a</t></si>",
       {"<si><t>a</t></si>"},
       "Row 0: Unknown Attribute \"foo\""},
      {"unknown children are reported",
       "<si><t>a</t><x/><r><t>b</t><y/></r></si>",
       {"<si><t>a</t><r><t>b</t></r></si>"},
       "Row 0: Unknown Element \"x\"; Row 0: Unknown Element \"y\""},
  };
  for (const auto& c : cases) {
    SstRead r("<sst xmlns=\"urn:sml\">" + c.in + "</sst>");
    EXPECT_EQ(r.items, c.items) << c.title;
    EXPECT_EQ(Joined(r.part.reports), c.reports) << c.title;
  }
}

// Decoding goes over the text once. _x000D_ becomes a CR, and _x005F_ becomes an underscore that
// is not joined with the following x0041_ to make an A. On writing, that underscore is escaped
// again, so the next read gives the same text. The CR at the end also brings in xml:space.
TEST(SmlRichText, TextEscapesAreDecodedAndWritten) {
  SstRead r("<sst><si><t>a_x000D_b_x005F_x0041_ &#x4E2D;&#13;</t></si></sst>");
  ASSERT_EQ(r.texts.size(), 1u);
  EXPECT_EQ(r.texts[0], u"a\rb_x0041_ \u4E2D\r");
  EXPECT_EQ(r.items[0], "<si><t xml:space=\"preserve\" >a_x000D_b_x005F_x0041_ 中_x000D_</t></si>");
  // Characters XML cannot hold, from the workbook side.
  ReadInto<TCT_Rst> si;
  // The first hex escape ends before the letter x, which is no hex digit, so the string is U+0001,
  // x and U+FFFE.
  si.obj.t = u"\x01x\xFFFE";
  EXPECT_EQ(si.Written(u"si"), "<si><t>_x0001_x_xFFFE_</t></si>");
}

TEST(SmlRichText, LongestCellTextRoundTrips) {
  std::u16string text(32767, u'x');
  // Every 97th character takes three bytes in UTF-8, which spreads multi-byte characters over the
  // whole length. 100 is no multiple of 97, so the ampersand set next replaces a plain x.
  for (std::size_t i = 0; i < text.size(); i += 97) text[i] = u'\u4E2D';
  text[100] = u'&';
  ReadInto<TCT_Rst> a;
  a.obj.t = text;
  // Passed on as written, not compacted, so the reader gets exactly what the writer produced.
  const std::string written = XpgWriteProbe(a.obj, u"si", false, true);
  ReadInto<TCT_Rst> b(written);
  EXPECT_EQ(b.obj.t, text);
  EXPECT_EQ(Joined(b.reports), "");
}

TEST(SmlSharedStrings, StreamsItemsOneByOne) {
  // Each item reaches the event complete, once, before the next one replaces it.
  SstRead r(
      "<sst count=\"abc\" uniqueCount=\"2\"><si><t>one</t></si><si><r><t>two</t></r></si><extLst><ext uri=\"u\"/></extLst></sst>");
  EXPECT_EQ(r.texts, (std::vector<std::u16string>{u"one", u""}));
  EXPECT_EQ(r.items, (std::vector<std::string>{"<si><t>one</t></si>", "<si><t/><r><t>two</t></r></si>"}));
  const TCT_Sst& sst = *r.part.doc.GetSst();
  // A count that is no number reads as 0. The attributes and the extension list stay in the
  // object, while the items only pass through it.
  EXPECT_EQ(sst.count, 0);
  EXPECT_EQ(sst.uniqueCount, 2);
  EXPECT_EQ(sst.extLst->ext.Count(), 1);
  // Without a handler the items are read and dropped.
  LoadedPart quiet;
  quiet.Load("<sst><si><t>one</t></si></sst>");
  EXPECT_EQ(Joined(quiet.reports), "");
}

TEST(SmlSharedStrings, WritesItemsPulledFromTheEvent) {
  TXPGDocXLSX doc;
  TCT_Sst& sst = *doc.GetSst();
  doc.Root().Attributes.AddAttribute(u"xmlns", u"urn:sml");
  sst.count = 3;
  const std::vector<std::u16string> strings{u"a", u" b", u""};
  std::size_t next = 0;
  // Asked for one item at a time. Setting more to true has the filled item written; the fourth
  // call finds no string left and returns without setting it, which ends the part.
  sst.OnWriteSi = [&](TCT_Rst& si, bool& more) {
    if (next == strings.size()) return;
    si.t = strings[next];
    // Only the first item gets a run. If the item were not cleared between calls, the run would
    // appear in the second one too.
    if (next == 0) si.r.Add()->t = u"run";
    ++next;
    more = true;
  };
  // No part was loaded into this document, so the root to write has to be chosen by hand.
  doc.Root().RootClass = &sst;
  EXPECT_EQ(Compact(XpgSave(doc)),
            "<sst xmlns=\"urn:sml\" \ncount=\"3\" ><si><t>a</t><r><t>run</t></r></si>"
            "<si><t xml:space=\"preserve\" > b</t></si><si><t/></si></sst>");
  EXPECT_EQ(sst.si->r.Count(), 0) << "the item is cleared after it is written";
  // Nothing to write: no counts, no event, no extension: nothing but the declaration.
  TXPGDocXLSX empty;
  empty.Root().RootClass = empty.GetSst();
  EXPECT_EQ(Compact(XpgSave(empty)), "");
}

}  // namespace
}  // namespace ooxml::sml
