// Link annotations, URI actions, outlines, form fields and name trees as written at the end of a
// document.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "pdf/action.h"
#include "pdf/annotation.h"
#include "pdf/document.h"
#include "pdf/errors.h"
#include "pdf/form.h"
#include "pdf/outline.h"
#include "pdf/page.h"
#include "pdf/tests/test_util.h"

namespace pdf {
namespace {

// Writes small documents into a string and checks the text of the interactive objects found in it.
// The fixture gives the document the address of out; a typical test builds links, outline items,
// fields or names between BeginDoc and EndDoc, and the helpers then cut single objects out of the
// string by number or by title. Object numbers of links and fields are read while the document is
// still open, because no pointer into it is used after EndDoc. Outline items get their numbers
// during EndDoc, so they are looked up by title.
class InteractiveTest : public ::testing::Test {
protected:
  void SetUp() override { doc.SetOutputStream(&out); }
  // out is declared after doc and therefore destroyed before it. A test that stops halfway has to
  // abort here, while the string the document writes to still exists.
  void TearDown() override {
    if (doc.Generating()) doc.Abort();
  }
  // The dictionary text of object N.
  std::string Object(int n) const {
    // The line break in front keeps number 1 from matching inside "11 0 obj".
    const std::string head = "\n" + std::to_string(n) + " 0 obj\r\n";
    const auto at = out.find(head);
    if (at == std::string::npos) return {};
    // The match begins at the line break, so the text starts one character later and its length is
    // one less: it runs from the number up to, but not including, endobj.
    return out.substr(at + 1, out.find("endobj", at) - at - 1);
  }
  // The object whose title is the given one; empty when none.
  std::string ByTitle(const std::string& title) const {
    // Matches when /Title is the first entry of the dictionary and the title needs no escaping.
    // The closing bracket and line end keep "Top" from matching a longer title.
    const auto at = out.find("<</Title (" + title + ")\r\n");
    if (at == std::string::npos) return {};
    // Goes back twice: to the nearest " 0 obj" before the title, then to the line break before its
    // number. Without such a line break npos + 1 wraps to 0, the start of the string.
    const auto start = out.rfind("\n", out.rfind(" 0 obj", at)) + 1;
    return out.substr(start, out.find("endobj", at) - start);
  }
  // Gives "12" for "12 0 obj" and an empty string for an object that was not found.
  static std::string Number(const std::string& object) { return object.substr(0, object.find(' ')); }
  TPDFDocument doc;
  std::string out;
};

TEST_F(InteractiveTest, LinksAndTheirActions) {
  doc.BeginDoc();
  TPDFPage& page = *doc.CurrentPage;
  // y counts down from the top of an 842 point page: 300 is written as 842 - 300 = 542 and 280 as
  // 842 - 280 = 562.
  TPDFActionAnnotation* a = AddURLLink(page, 10, 300, 110, 280, "http://example.com/a");
  TPDFActionAnnotation* b = AddURLLink(page, 10, 10, 20, 20, "mailto:x@y.z");
  doc.NewPage();
  const int a_action = a->Action->ObjectNumber, b_action = b->Action->ObjectNumber;
  const int a_num = a->ObjectNumber, b_num = b->ObjectNumber;
  doc.EndDoc();
  // The box was given upside down: corners ordered, /Rect as left, bottom, right, top in points.
  EXPECT_EQ(Object(a_num), std::to_string(a_num) +
                               " 0 obj\r\n<</Type /Annot\r\n/Subtype /Link\r\n/Border []\r\n/F 0\r\n/C [1 1 0 ]\r\n"
                               "/Rect [10 542 110 562]\r\n/A " +
                               std::to_string(a_action) + " 0 R\r\n>>\r\n");
  EXPECT_NE(out.find("/Annots [\r\n" + std::to_string(a_num) + " 0 R\r\n" + std::to_string(b_num) + " 0 R\r\n]"),
            std::string::npos);
  EXPECT_NE(Object(b_action).find("/S /URI /URI (mailto:x@y.z)"), std::string::npos);
  // Actions follow every page.
  EXPECT_GT(out.find(std::to_string(a_action) + " 0 obj"), out.rfind("/Type /Page\r\n"));
}

// A box corner that falls on half a point goes to the even neighbour, below zero as above it; other
// fractions go to the nearest point.
TEST_F(InteractiveTest, LinkBoxesRoundHalvesToEven) {
  // At 144 dots per inch two units make a point, at 288 four. A top of 3 at 144 gives 842 - 1.5 =
  // 840.5, written as 840. The third row also requires -0.5 to appear as 0, without a minus sign.
  struct Case {
    int resolution;
    int left, top, right, bottom;
    const char* rect;
  } cases[] = {
      {144, 1, 3, 5, 7, "/Rect [0 838 2 840]"},      // 0.5, 838.5, 2.5, 840.5
      {144, 3, 1, 7, 5, "/Rect [2 840 4 842]"},      // 1.5, 839.5, 3.5, 841.5
      {144, -3, 1, -1, -1, "/Rect [-2 842 0 842]"},  // -1.5, 841.5, -0.5, 842.5
      {288, 1, 1, 3, 3, "/Rect [0 841 1 842]"},      // 0.25, 841.25, 0.75, 841.75
  };
  for (const Case& c : cases) {
    // The same document is begun again for each row; clearing the string keeps Object(n) from
    // finding an object of an earlier one.
    out.clear();
    doc.Resolution = c.resolution;
    doc.BeginDoc();
    const int n = AddURLLink(*doc.CurrentPage, c.left, c.top, c.right, c.bottom, "http://example.com/")->ObjectNumber;
    doc.EndDoc();
    EXPECT_NE(Object(n).find(std::string(c.rect) + "\r\n"), std::string::npos) << c.rect << "\n" << Object(n);
  }
}

TEST_F(InteractiveTest, RefusalsOfAnnotationsAndActions) {
  doc.BeginDoc();
  TPDFPage& page = *doc.CurrentPage;
  EXPECT_THROW(TPDFActionAnnotation(nullptr), TPDFException);
  // EXPECT_THROW would not show the message; FAIL covers the case that the call returns normally.
  try {
    AddURLLink(page, 0, 0, 1, 1, "");
    FAIL();
  } catch (const TPDFException& e) {
    EXPECT_STREQ(e.what(), "URL cannot be empty");
  }
  // What was made before the check stays.
  EXPECT_EQ(page.AnnotationCount(), 1);
  EXPECT_EQ(doc.Actions().Count(), 1);
  page.IsFormPage = true;
  EXPECT_THROW(AddURLLink(page, 0, 0, 1, 1, "http://x"), TPDFException);
  page.IsFormPage = false;
  // Once aborted, the document is no longer generating, and AddAction refuses an action in that
  // state.
  doc.Abort();
  TPDFURLAction idle;
  EXPECT_THROW(doc.AddAction(std::make_unique<TPDFURLAction>()), TPDFException);
}

TEST_F(InteractiveTest, UriIsEncryptedWithItsActionsNumber) {
  doc.SetProtectionEnabled(true);
  doc.SetUserPassword("u");
  doc.BeginDoc();
  TPDFActionAnnotation* link = AddURLLink(*doc.CurrentPage, 0, 0, 50, 50, "http://example.com/");
  const int n = link->Action->ObjectNumber;
  // Computed while the document is open, with the action's number. Ciphertext can contain brackets
  // or backslashes, so it is escaped before it is searched for.
  const std::string expected = "/URI (" + EscapeLiteral(doc.EncryptString("http://example.com/", n)) + ")";
  // If both numbers gave the same ciphertext, the search below could not tell which one was used.
  EXPECT_NE(doc.EncryptString("http://example.com/", n), doc.EncryptString("http://example.com/", link->ObjectNumber));
  doc.EndDoc();
  EXPECT_NE(Object(n).find(expected), std::string::npos);
}

TEST_F(InteractiveTest, OutlineTreeColoursAndStyles) {
  // c and f say whether /C and /F are expected: present in version 1.4 with values set, absent
  // with zeros or in version 1.5.
  struct Case {
    TPDFVersion version;
    int red;
    unsigned style;
    bool c, f;
  } cases[] = {
      {TPDFVersion::v14, 0, 0, false, false},
      {TPDFVersion::v14, 255, 3, true, true},
      {TPDFVersion::v15, 255, 3, false, false},
  };
  for (const Case& c : cases) {
    out.clear();
    doc.SetVersion(c.version);
    doc.BeginDoc();
    TPDFOutlines& o = doc.Interactive().Outlines();
    TPDFOutlineItem* top = o.Add(nullptr, "Top", nullptr);
    TPDFOutlineItem* one = o.Add(top, "One", nullptr);
    TPDFOutlineItem* two = o.Add(top, "Two", nullptr);
    TPDFOutlineItem* three = o.Add(top, "Three", nullptr);
    o.Add(nullptr, "Second top", nullptr);
    top->Red = c.red;
    top->Style = c.style;
    top->Expanded = true;
    // Deleting the middle child must join its neighbours and leave four items: Top, One, Three and
    // Second top.
    two->Delete();
    EXPECT_EQ(one->Next, three);
    EXPECT_EQ(three->Prev, one);
    EXPECT_EQ(o.Count(), 4);
    doc.EndDoc();
    // The items are numbered while the document ends and freed with it: found by their titles.
    const std::string item = ByTitle("Top");
    EXPECT_EQ(item.find("/C [") != std::string::npos, c.c) << item;
    EXPECT_EQ(item.find("/F 3") != std::string::npos, c.f) << item;
    EXPECT_NE(item.find("/Count 2\r\n/First " + Number(ByTitle("One")) + " 0 R\r\n/Last " + Number(ByTitle("Three")) +
                        " 0 R"),
              std::string::npos)
        << item;
    EXPECT_EQ(ByTitle("Two"), "");
    EXPECT_NE(ByTitle("Three").find("/Prev " + Number(ByTitle("One")) + " 0 R"), std::string::npos);
    EXPECT_NE(out.find("/Type /Outlines\r\n/Count 4\r\n"), std::string::npos);
  }
}

TEST_F(InteractiveTest, RadioGroupsFormAndNameTrees) {
  doc.BeginDoc();
  TPDFPage& page = *doc.CurrentPage;
  AddRadioButton(page, 10, 10, 20, 20, "choice", "a", false);
  TPDFRadioButton* b = AddRadioButton(page, 30, 10, 40, 20, "choice", "b", true);
  b->FieldFlags = 0;
  TPDFRadioButton* only = AddRadioButton(page, 50, 10, 60, 20, "alone", "x", false);
  only->FieldFlags = ffRequired;
  AddEditBox(page, 10, 40, 200, 60, "name", "value (1)");
  // Added in reverse order, so that the /Limits line shows the sorting. The top of 0 given to
  // alpha becomes 842 - 0 in its /FitH.
  doc.Interactive().AddNamedDest("zeta", 0, 100);
  doc.Interactive().AddNamedDest("alpha", 0, 0);
  doc.Interactive().AddJSFunction("hello", "a", "return a;");
  const int group = b->Group->ObjectNumber, alone = only->Group->ObjectNumber;
  doc.EndDoc();
  EXPECT_NE(Object(group).find("/V /b\r\n/DV /b\r\n"), std::string::npos);
  // 49152 is 32768 + 16384, written although b's own flags were cleared; 32770 below is 32768 + 2,
  // the 2 coming from ffRequired.
  EXPECT_NE(Object(group).find("/Ff 49152"), std::string::npos);
  EXPECT_NE(Object(alone).find("/Ff 32770"), std::string::npos);
  EXPECT_NE(out.find("/AcroForm "), std::string::npos);
  EXPECT_NE(out.find("/Limits [ (alpha) \r\n (zeta) \r\n]"), std::string::npos);
  EXPECT_NE(out.find("/S /JavaScript /JS (function hello\\(a\\){return a;})"), std::string::npos);
  EXPECT_NE(out.find("/V (value \\(1\\))"), std::string::npos);
  EXPECT_NE(out.find("/FitH 842]"), std::string::npos);
}

// Embedded files are listed by name, as a name tree must be; files given one name keep the order
// they were added in (told apart here by their sizes).
TEST_F(InteractiveTest, EmbeddedFilesAreListedByName) {
  test::TempDir dir;
  // The temporary stream closes at the end of its statement, so the file is complete when its path
  // is returned.
  const auto made = [&](const std::string& name, std::size_t size) {
    const std::string path = dir.file(name);
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    return path;
  };
  doc.BeginDoc();
  doc.Interactive().AddEmbeddedFile("report.xls", made("first", 3));
  doc.Interactive().AddEmbeddedFile("data.csv", made("second", 4));
  doc.Interactive().AddEmbeddedFile("report.xls", made("third", 5));
  doc.EndDoc();
  // Odd groups are names, even groups the object numbers; the square brackets admit exactly three
  // entries.
  const std::regex listed(R"(/Names \[ \((\S+)\) (\d+) 0 R \((\S+)\) (\d+) 0 R \((\S+)\) (\d+) 0 R\])");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, listed)) << out;
  EXPECT_EQ(m[1], "data.csv");
  EXPECT_EQ(m[3], "report.xls");
  EXPECT_EQ(m[5], "report.xls");
  // A name's /Filespec dictionary, then the stream it names, which states the file's size.
  const auto size = [&](const std::string& number) {
    std::smatch s;
    // Needs a named string, because s keeps positions within it. The number in s is used before
    // the second search overwrites s.
    const std::string filespec = Object(std::stoi(number));
    if (!std::regex_search(filespec, s, std::regex(R"(/F (\d+) 0 R)"))) return -1;
    const std::string stream = Object(std::stoi(s[1]));
    return std::regex_search(stream, s, std::regex(R"(/Size (\d+))")) ? std::stoi(s[1]) : -1;
  };
  EXPECT_EQ(size(m[2]), 4);
  EXPECT_EQ(size(m[4]), 3);
  EXPECT_EQ(size(m[6]), 5);
}

TEST_F(InteractiveTest, MissingEmbeddedFileAbortsTheDocument) {
  doc.BeginDoc();
  // A path that cannot be opened is accepted here; the error comes out of EndDoc, which leaves the
  // document aborted.
  doc.Interactive().AddEmbeddedFile("gone", "/nonexistent/thc/file.bin");
  EXPECT_THROW(doc.EndDoc(), core::Error);
  EXPECT_FALSE(doc.Generating());
  EXPECT_TRUE(doc.Aborted());
}

}  // namespace
}  // namespace pdf
