// The comments part: authors, comments streamed through one reused comment, and what is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ooxml/spreadsheetml/sml_document.h"
#include "ooxml/spreadsheetml/tests/sml_testing.h"

namespace ooxml::sml {
namespace {

// Each comment is flattened to "ref authorId text[run][run]". C2 has runs and no plain text, so
// its runs follow the blank directly. D9 has an authorId that is not a number, which reads as 0
// without a report, and no text. Its empty ending shows that nothing of C2 stays behind in the
// reused comment.
TEST(SmlComments, EachCommentReachesTheHandlerOnce) {
  LoadedPart p;
  std::vector<std::string> seen;
  // Set before the load, since comments are handed over while the part is read. The handler copies
  // what it needs into strings because the next comment reuses the same object.
  p.doc.GetComments()->commentList->OnReadComment = [&](TCT_Comment& c) {
    std::string runs;
    for (int i = 0; i < c.text->r.Count(); ++i) runs += "[" + ToUtf8(c.text->r[i]->t) + "]";
    seen.push_back(ToUtf8(c.ref) + " " + std::to_string(c.authorId) + " " + ToUtf8(c.text->t) + runs);
  };
  p.Load(std::string(kDecl) +
         "<comments><authors><author>Müller</author><author>Wang 汪</author></authors><commentList>"
         "<comment ref=\"B2\" authorId=\"0\"><text><t>Sensor Ω fault</t></text></comment>"
         "<comment ref=\"C2\" authorId=\"1\"><text><r><rPr><b/></rPr><t>Wang:</t></r><r><t> calibrated</t></r></text>"
         "</comment><comment ref=\"D9\" authorId=\"x\"/></commentList></comments>");
  EXPECT_EQ(Joined(p.reports), "");
  EXPECT_EQ(seen, (std::vector<std::string>{"B2 0 Sensor Ω fault", "C2 1 [Wang:][ calibrated]", "D9 0 "}));
  // Unlike the comments, the authors stay in the document and can be read after the load.
  const TCT_Authors& authors = *p.doc.GetComments()->authors;
  ASSERT_EQ(authors.author.GetCount(), 2);
  EXPECT_EQ(authors.author.GetItem(0), u"Müller");
  EXPECT_EQ(authors.author.GetItem(1), u"Wang 汪") << "authors are Unicode";
}

// Six answers, one of them blank, must give five comments. The authors are filled in before the
// save, as the handler looks up their positions while comments are being written.
TEST(SmlComments, WrittenFromTheEvent) {
  TXPGDocXLSX doc;
  TCT_Comments& comments = *doc.GetComments();
  const char16_t* refs[] = {u"A1", u"", u"B2", u"C3", u"D4", u"E5"};
  const std::u16string authors[] = {u"Müller", u"Wang 汪", u"Müller", u"Müller", u"Wang 汪", u"Wang 汪"};
  // Adding an author only when IndexOf finds none reduces six entries to two: Müller at 0 and Wang
  // 汪 at 1.
  for (const auto& a : authors)
    if (comments.authors->author.IndexOf(a) < 0) comments.authors->author.Add(a);
  std::size_t next = 0;
  int asked = 0;
  comments.commentList->OnWriteComment = [&](TCT_Comment& c, bool& more) {
    ++asked;
    // Returning with more untouched ends the list.
    if (next == std::size(refs)) return;
    const std::size_t i = next++;
    more = true;
    if (!*refs[i]) return;  // an answer that leaves the comment empty: skipped, asked again
    c.ref = refs[i];
    // Müller gives authorId 0, which does not count as an attribute in TCT_Comment::CheckAssigned.
    // The ref set above is what makes the comment count as present.
    c.authorId = comments.authors->author.IndexOf(authors[i]);
    c.text->t = u"note " + std::u16string(refs[i]);
  };
  XmlMemoryStream out;
  SavePart(doc, out, comments);
  EXPECT_EQ(Compact(out.Data()),
            "<comments><authors><author>Müller</author><author>Wang 汪</author></authors><commentList>"
            "<comment ref=\"A1\" authorId=\"0\" ><text><t>note A1</t></text></comment>"
            "<comment ref=\"B2\" authorId=\"0\" ><text><t>note B2</t></text></comment>"
            "<comment ref=\"C3\" authorId=\"0\" ><text><t>note C3</t></text></comment>"
            "<comment ref=\"D4\" authorId=\"1\" ><text><t>note D4</t></text></comment>"
            "<comment ref=\"E5\" authorId=\"1\" ><text><t>note E5</t></text></comment></commentList></comments>");
  // Six calls for the entries of refs, including the blank one, and a seventh that ends the list.
  EXPECT_EQ(asked, 7);
}

// Saves one document twice, first empty and then with an author, so the first save must leave
// nothing behind that changes the second.
TEST(SmlComments, WhenTheElementIsWritten) {
  TXPGDocXLSX doc;
  XmlMemoryStream none;
  SavePart(doc, none, *doc.GetComments());
  // Looked for in the raw output, because Compact leaves the declaration out of what it returns.
  EXPECT_NE(none.Data().find("<?xml"), std::string::npos);
  EXPECT_EQ(Compact(none.Data()), "") << "no author, no extension, no comment event: nothing but the declaration";
  doc.GetComments()->authors->author.Add(u"Ann");
  XmlMemoryStream one;
  SavePart(doc, one, *doc.GetComments());
  // One author is enough to make the part present, and the comment list is then written as an
  // empty element although no write event is set.
  EXPECT_EQ(Compact(one.Data()), "<comments><authors><author>Ann</author></authors><commentList/></comments>");
}

}  // namespace
}  // namespace ooxml::sml
