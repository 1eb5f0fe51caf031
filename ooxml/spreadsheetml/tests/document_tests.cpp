// The document object: which document element a part holds, which one a save writes, the kept
// attributes of the document element, and a round trip of every document element.
#include <gtest/gtest.h>

#include <string>

#include "ooxml/spreadsheetml/sml_document.h"
#include "ooxml/spreadsheetml/tests/sml_testing.h"

namespace ooxml::sml {

// The generated round-trip helpers (spreadsheetml_roundtrip_tests.cpp).
namespace xpg_roundtrip {
// This flag is shared with another source file. ExpectDocumentRoundTrip clears it while it
// populates, sets it before the first save and leaves it set on return, so each populate has to
// clear it again.
extern bool g_xpg_streams;
// These declarations are written by hand, so they have to match the definitions in the helper
// file; a drifted signature shows up only at link time. The type the getter returns picks the
// overload, so a further document element needs its own pair.
void XpgPopulate(TCT_Stylesheet& o, int depth);
void XpgPopulate(TCT_Sst& o, int depth);
void XpgPopulate(TCT_Workbook& o, int depth);
void XpgPopulate(TCT_Comments& o, int depth);
void XpgPopulate(TCT_Table& o, int depth);
void XpgPopulate(TCT_Chartsheet& o, int depth);
void XpgPopulate(TCT_Dialogsheet& o, int depth);
void XpgPopulate(TCT_Worksheet& o, int depth);
::testing::AssertionResult XpgEqual(const TCT_Stylesheet& a, const TCT_Stylesheet& b);
::testing::AssertionResult XpgEqual(const TCT_Sst& a, const TCT_Sst& b);
::testing::AssertionResult XpgEqual(const TCT_Workbook& a, const TCT_Workbook& b);
::testing::AssertionResult XpgEqual(const TCT_Comments& a, const TCT_Comments& b);
::testing::AssertionResult XpgEqual(const TCT_Table& a, const TCT_Table& b);
::testing::AssertionResult XpgEqual(const TCT_Chartsheet& a, const TCT_Chartsheet& b);
::testing::AssertionResult XpgEqual(const TCT_Dialogsheet& a, const TCT_Dialogsheet& b);
::testing::AssertionResult XpgEqual(const TCT_Worksheet& a, const TCT_Worksheet& b);
}  // namespace xpg_roundtrip

namespace {

// Saves exactly the element passed as root, whatever else the document holds. The compacted text
// carries no XML declaration, which is why an element holding nothing compares equal to an empty
// string below.
std::string Save(TXPGDocXLSX& doc, TXPGBase& root) {
  XmlMemoryStream out;
  SavePart(doc, out, root);
  return Compact(out.Data());
}

// Each document element populated, saved as its part, loaded into a fresh document, compared
// member by member and saved again to the same bytes.
template <class T>
void ExpectDocumentRoundTrip(T* (TXPGDocXLSX::*get)(), const char* name) {
  // The getter is a pointer to member, so the same code reaches the same element in both
  // documents.
  TXPGDocXLSX a;
  xpg_roundtrip::g_xpg_streams = false;
  xpg_roundtrip::XpgPopulate(*(a.*get)(), 3);
  xpg_roundtrip::g_xpg_streams = true;
  XmlMemoryStream first;
  SavePart(a, first, *(a.*get)());
  // A second, empty document: whatever XpgEqual finds in it can only have come from the saved
  // bytes.
  TXPGDocXLSX b;
  int reports = 0;
  // The handler has to be set before the load, since it counts reports as they arise; LastError
  // then only names one of them in the failure text.
  b.Errors.SetOnError([&](TXpgPErrors&) { ++reports; });
  XpgLoad(b, first.Data());
  EXPECT_EQ(reports, 0) << name << ": " << ToUtf8(b.Errors.LastError());
  EXPECT_TRUE(xpg_roundtrip::XpgEqual(*(a.*get)(), *(b.*get)())) << first.Data();
  // No root is passed here, so this also checks that the load remembered which document element it
  // read. The comparison is on raw bytes, not on compacted text.
  EXPECT_EQ(XpgSave(b), first.Data()) << name;
}

// The name only labels failures; the getter alone decides what is tested.
TEST(SmlDocument, EveryDocumentElementRoundTrips) {
  ExpectDocumentRoundTrip(&TXPGDocXLSX::GetStyleSheet, "styleSheet");
  ExpectDocumentRoundTrip(&TXPGDocXLSX::GetSst, "sst");
  ExpectDocumentRoundTrip(&TXPGDocXLSX::GetWorkbook, "workbook");
  ExpectDocumentRoundTrip(&TXPGDocXLSX::GetComments, "comments");
  ExpectDocumentRoundTrip(&TXPGDocXLSX::GetTable, "table");
  ExpectDocumentRoundTrip(&TXPGDocXLSX::GetChartsheet, "chartsheet");
  ExpectDocumentRoundTrip(&TXPGDocXLSX::GetDialogsheet, "dialogsheet");
  ExpectDocumentRoundTrip(&TXPGDocXLSX::GetWorksheet, "worksheet");
}

TEST(SmlDocument, OnlyTheAskedElementIsWritten) {
  LoadedPart p;
  p.Load(std::string(kDecl) + "<workbook><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  // The calcPr is not in the input. It comes from the start values of the workbook, so a loaded
  // workbook is written with it even when the part had none.
  EXPECT_EQ(p.Saved(),
            "<workbook><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\" /></sheets>"
            "<calcPr calcId=\"125725\" /></workbook>")
      << "without a request, the element the load read";
  TXPGDocXLSX fresh;
  EXPECT_EQ(Save(fresh, *fresh.GetWorksheet()), Save(p.doc, *p.doc.GetWorksheet()))
      << "a workbook load leaves the other elements at their start values";

  TXPGDocXLSX doc;
  // Setting one member is enough to make the chartsheet worth writing; the worksheet saved from
  // the same document must not pick it up.
  doc.GetChartsheet()->drawing->r_id = u"rId1";
  EXPECT_EQ(Save(doc, *doc.GetChartsheet()), "<chartsheet><drawing r:id=\"rId1\" /></chartsheet>");
  EXPECT_EQ(Save(doc, *doc.GetWorksheet()), "<worksheet><sheetData></sheetData></worksheet>")
      << "the chartsheet still holds its drawing, and is not written into the worksheet part";
  // Clear drops the drawing, and the chartsheet then writes no element at all. The worksheet
  // differs: it writes its empty sheetData even when nothing was set.
  doc.GetChartsheet()->Clear();
  EXPECT_EQ(Save(doc, *doc.GetChartsheet()), "") << "an element that holds nothing: the declaration only";
  EXPECT_EQ(Save(doc, *doc.GetWorksheet()), "<worksheet><sheetData></sheetData></worksheet>");
}

TEST(SmlDocument, UnknownDocumentElements) {
  LoadedPart p;
  // The local names are those of a real worksheet, but the prefix is bound to a foreign namespace.
  // Matching on local names alone would wrongly take the dimension.
  p.Load(std::string(kDecl) +
         "<x:worksheet xmlns:x=\"urn:not-spreadsheetml\"><x:sheetData/>"
         "<x:dimension ref=\"A1\"/></x:worksheet>");
  // Children of an unknown root are reported one by one in document order, not swallowed with it.
  EXPECT_EQ(Joined(p.reports),
            "Row 0: Unknown Element \"x:worksheet\"; Row 0: Unknown Element \"x:sheetData\"; "
            "Row 0: Unknown Element \"x:dimension\"");
  EXPECT_TRUE(p.doc.GetWorksheet()->dimension->ref.empty()) << "nothing of the part is read";
  // No document element was recognised, so a save without a request has nothing to write.
  EXPECT_EQ(p.Saved(), "");
}

TEST(SmlDocument, KeptAttributesAreEscaped) {
  LoadedPart p;
  // The values mix escaped characters with a non-ASCII one, and mc:Ignorable stands before the
  // declaration of its own prefix.
  p.Load(std::string(kDecl) +
         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:x=\"urn:a&amp;b?q=&quot;1&quot;&lt;\" mc:Ignorable=\"x14ac 温\" xmlns:mc=\"urn:mc\"/>");
  EXPECT_EQ(Joined(p.reports), "");
  const std::string saved = p.Saved();
  // The entities must be decoded once and escaped once: an ampersand left bare would break the
  // XML, and one escaped twice would come out as &amp;amp;.
  EXPECT_NE(saved.find("xmlns:x=\"urn:a&amp;b?q=&quot;1&quot;&lt;\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("mc:Ignorable=\"x14ac 温\""), std::string::npos) << saved;
  LoadedPart again;
  // Loading the saved text and saving again must change nothing, which catches any escaping that
  // grows or shrinks on each pass.
  again.Load(kDecl + saved);
  EXPECT_EQ(Joined(again.reports), "");
  EXPECT_EQ(again.Saved(), saved) << "the kept attributes read back as they were";
}

TEST(SmlDocument, SharedStringsWithoutTheWriteEvent) {
  TXPGDocXLSX doc;
  // Both counts are written as stored, not worked out from the strings: with no event to supply
  // items, 3 and 2 still appear and the element closes itself.
  doc.GetSst()->count = 3;
  doc.GetSst()->uniqueCount = 2;
  EXPECT_EQ(Save(doc, *doc.GetSst()), "<sst count=\"3\" uniqueCount=\"2\" />");
}

}  // namespace
}  // namespace ooxml::sml
