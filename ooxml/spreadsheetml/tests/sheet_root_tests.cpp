// The worksheet, chartsheet and dialogsheet roots: which child stands under which name, the order
// they are written in, and how a root is reused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ooxml/spreadsheetml/sml_document.h"
#include "ooxml/spreadsheetml/tests/sml_testing.h"

namespace ooxml::sml {
namespace {

// Reads whole sheet parts through a document, where the root element decides which sheet object is
// filled, and compares what is written back. The tables give a part, the expected text and, where
// one is due, the report. The other tests work on a document themselves, because they need events
// or a second load. Handlers have to be set before the load or save that calls them. A document
// keeps its root objects between loads, so the tests also check what Clear and a later load leave
// in place.
TEST(SmlWorksheet, ChildrenInSchemaOrder) {
  // sheetData is in every expected text, with a start and an end tag even when empty, because a
  // worksheet is never written without it. pageMargins given only left="0.5" comes back with all
  // six margins, the other five as 0. Repeated elements differ by kind: a second sheetViews adds
  // its view to the first, while each conditionalFormatting stays an object of its own. In the
  // last case the alternate content is nested, and the one control comes from the outer fallback.
  // Compact takes out only CR, so an LF stays after the namespace declaration.
  ExpectPartRoundTrips({
      {"nothing set: an empty sheetData", "<worksheet/>", "<worksheet><sheetData></sheetData></worksheet>"},
      {"children written in schema order whatever the input order",
       "<worksheet><tableParts count=\"1\"><tablePart r:id=\"rId3\"/></tableParts><drawing r:id=\"rId2\"/>"
       "<pageMargins left=\"0.5\"/><sheetData/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
       "<dimension ref=\"A1:C3\"/><sheetPr codeName=\"S\"/><autoFilter ref=\"A1:C3\"/>"
       "<sheetProtection sheet=\"1\"/><conditionalFormatting sqref=\"A1\"><cfRule type=\"cellIs\" priority=\"1\"/>"
       "</conditionalFormatting><dataValidations count=\"1\"><dataValidation sqref=\"B1\"/></dataValidations>"
       "<headerFooter><oddHeader>h</oddHeader></headerFooter><legacyDrawing r:id=\"rId1\"/></worksheet>",
       "<worksheet><sheetPr codeName=\"S\" /><dimension ref=\"A1:C3\" /><sheetViews>"
       "<sheetView workbookViewId=\"0\" /></sheetViews><sheetData></sheetData><sheetProtection sheet=\"1\" /><autoFilter ref=\"A1:C3\" /><conditionalFormatting sqref=\"A1\" >"
       "<cfRule type=\"cellIs\" priority=\"1\" /></conditionalFormatting><dataValidations count=\"1\" >"
       "<dataValidation sqref=\"B1\" /></dataValidations>"
       "<pageMargins left=\"0.5\" right=\"0\" top=\"0\" bottom=\"0\" header=\"0\" footer=\"0\" />"
       "<headerFooter><oddHeader>h</oddHeader></headerFooter><drawing r:id=\"rId2\" />"
       "<legacyDrawing r:id=\"rId1\" /><tableParts count=\"1\" ><tablePart r:id=\"rId3\" /></tableParts>"
       "</worksheet>"},
      {"a second sheetViews element is read into the same object",
       "<worksheet><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetViews><sheetView tabSelected=\"1\" "
       "workbookViewId=\"0\"/></sheetViews></worksheet>",
       "<worksheet><sheetViews><sheetView workbookViewId=\"0\" /><sheetView tabSelected=\"1\" workbookViewId=\"0\" />"
       "</sheetViews><sheetData></sheetData></worksheet>"},
      {"two conditional formats stay two",
       "<worksheet><conditionalFormatting sqref=\"A1\"><cfRule type=\"cellIs\" priority=\"1\"/></conditionalFormatting>"
       "<conditionalFormatting sqref=\"B1\"><cfRule type=\"cellIs\" priority=\"2\"/></conditionalFormatting></worksheet>",
       "<worksheet><sheetData></sheetData><conditionalFormatting sqref=\"A1\" ><cfRule type=\"cellIs\" priority=\"1\" />"
       "</conditionalFormatting><conditionalFormatting sqref=\"B1\" ><cfRule type=\"cellIs\" priority=\"2\" />"
       "</conditionalFormatting></worksheet>"},
      {"an unknown child is reported", "<worksheet><sheetData/><slicerList/></worksheet>",
       "<worksheet><sheetData></sheetData></worksheet>", "Row 0: Unknown Element \"slicerList\""},
      {"controls in alternate content are read once",
       "<worksheet xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><sheetData/>"
       "<mc:AlternateContent><mc:Choice Requires=\"x14\"><controls><mc:AlternateContent><mc:Choice Requires=\"x14\">"
       "<control shapeId=\"1025\" r:id=\"rId4\" name=\"Box\"><controlPr/></control></mc:Choice><mc:Fallback>"
       "<control shapeId=\"1025\" r:id=\"rId4\" name=\"Box\"/></mc:Fallback></mc:AlternateContent></controls>"
       "</mc:Choice><mc:Fallback><controls><control shapeId=\"1025\" r:id=\"rId4\" name=\"Box\"/></controls>"
       "</mc:Fallback></mc:AlternateContent></worksheet>",
       "<worksheet xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"\n><sheetData></sheetData>"
       "<controls><control shapeId=\"1025\" r:id=\"rId4\" name=\"Box\" /></controls></worksheet>"},
  });
}

// Each cols element becomes an object of its own, but their columns all go to the one event of the
// document, in the order they stand in the part.
TEST(SmlWorksheet, TwoColsElementsBothReachTheColumnEvent) {
  LoadedPart p;
  std::vector<int> mins;
  // Set before Load, since the columns are handed over during reading. The handler takes the
  // number it needs at once and keeps no reference to the column.
  p.doc.OnReadCol = [&](TCT_Col& c) { mins.push_back(c.min); };
  p.Load(std::string(kDecl) +
         "<worksheet><cols><col min=\"1\" max=\"1\" width=\"9\"/></cols><cols><col min=\"3\" max=\"4\" width=\"2\"/>"
         "<col min=\"5\" max=\"5\" width=\"1\"/></cols><sheetData/></worksheet>");
  // This counts cols elements, not columns: two elements, holding one and two columns, give three
  // calls with min 1, 3 and 5.
  EXPECT_EQ(p.doc.GetWorksheet()->cols.Count(), 2);
  EXPECT_EQ(mins, (std::vector<int>{1, 3, 5}));
}

// Clear has to empty the content and leave the handlers. The handlers are therefore set before
// Clear, and the text written afterwards shows whether they are still called.
TEST(SmlWorksheet, ClearKeepsTheStreamingEvents) {
  TXPGDocXLSX doc;
  TCT_Worksheet& ws = *doc.GetWorksheet();
  int merges = 0;
  // The handler is called in two ways. With a null pointer it is asked whether there is anything
  // to write; with an object it is asked to fill in the next item. Setting more to true means yes
  // or filled, and leaving it alone ends the list.
  ws.mergeCells->OnWriteMergeCell = [&](TCT_MergeCell* m, bool& more) {
    if (!m) {
      more = true;
      return;
    }
    // The first call with an object sees 0 and fills in A1:B2; the second sees 1 and returns with
    // more untouched, which ends the list. Without this limit the handler would offer a merge on
    // every call.
    if (merges++ > 0) return;
    m->ref = u"A1:B2";
    more = true;
  };
  // Having answered yes, the handler has caused the hyperlinks element to be started, so it is
  // written empty although no link follows.
  ws.hyperlinks->OnWriteHyperlink = [](TCT_Hyperlink* h, bool& more) {
    more = !h;  // asked whether there are any: yes; asked for one: none after all
  };
  // One value in a single child and one entry in a repeated child, so that Clear is checked on
  // both kinds.
  ws.sheetPr->codeName = u"First";
  ws.conditionalFormatting.Add()->sqref.Add(u"A1");
  ws.Clear();
  EXPECT_EQ(ws.conditionalFormatting.Count(), 0);
  EXPECT_TRUE(ws.sheetPr->codeName.empty());
  XmlMemoryStream out;
  SavePart(doc, out, ws);
  // The two lists can only come from the handlers, as no merge or link was ever stored. sheetPr
  // and conditionalFormatting are missing because their content was cleared.
  EXPECT_EQ(Compact(out.Data()),
            "<worksheet><sheetData></sheetData><mergeCells><mergeCell ref=\"A1:B2\" /></mergeCells>"
            "<hyperlinks></hyperlinks></worksheet>");
}

// A chartsheet has no sheetData, so none is added here as it is for a worksheet. Defaults
// disappear on writing: the empty sheetPr and zoomScale 100 are left out, while workbookViewId is
// written even at 0.
TEST(SmlChartsheet, ChildrenAndProtection) {
  // The password is read as a hexadecimal number and written with four upper-case digits: 00cc1a
  // has the value CC1A, so the two leading zeros go.
  ExpectPartRoundTrips({
      {"a chartsheet as producers write it",
       "<chartsheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheetPr/>"
       "<sheetViews><sheetView zoomScale=\"100\" workbookViewId=\"0\" zoomToFit=\"1\"/></sheetViews>"
       "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
       "<drawing r:id=\"rId1\"/></chartsheet>",
       "<chartsheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"\n"
       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"\n><sheetViews>"
       "<sheetView workbookViewId=\"0\" zoomToFit=\"1\" /></sheetViews>"
       "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\" />"
       "<drawing r:id=\"rId1\" /></chartsheet>"},
      {"a view of the first workbook view still names it; a 16-bit protection hash gets four digits",
       "<chartsheet><sheetViews><sheetView workbookViewId=\"0\"/><sheetView tabSelected=\"1\" workbookViewId=\"1\"/>"
       "</sheetViews><sheetProtection password=\"00cc1a\" content=\"1\"/><customSheetViews><customSheetView guid=\"{9}\" "
       "state=\"hidden\"><pageSetup orientation=\"portrait\"/></customSheetView></customSheetViews>"
       "<webPublishItems><webPublishItem id=\"1\" divId=\"d\" destinationFile=\"f\"/></webPublishItems></chartsheet>",
       "<chartsheet><sheetViews><sheetView workbookViewId=\"0\" /><sheetView tabSelected=\"1\" workbookViewId=\"1\" />"
       "</sheetViews><sheetProtection password=\"CC1A\" content=\"1\" /><customSheetViews>"
       "<customSheetView guid=\"{9}\" state=\"hidden\" ><pageSetup orientation=\"portrait\" /></customSheetView>"
       "</customSheetViews><webPublishItems><webPublishItem id=\"1\" divId=\"d\" destinationFile=\"f\" />"
       "</webPublishItems></chartsheet>"},
  });
}

// The dialogsheet object belongs to the document, so its content can still be used after a part
// with another root has been loaded.
TEST(SmlDialogsheet, ChildrenKeptForTheDocument) {
  // One text serves both halves of the test. The table takes it without the declaration, so that
  // prefix is cut off again there, and the direct load takes it whole.
  const std::string dialog = std::string(kDecl) +
                             "<dialogsheet><sheetPr codeName=\"Dialog1\"/><sheetFormatPr defaultRowHeight=\"12.75\"/>"
                             "<sheetProtection objects=\"1\"/><printOptions headings=\"1\"/>"
                             "<oleObjects><oleObject shapeId=\"2049\" r:id=\"rId1\"/></oleObjects></dialogsheet>";
  ExpectPartRoundTrips({{"children in schema order", dialog.substr(std::string(kDecl).size()),
                         "<dialogsheet><sheetPr codeName=\"Dialog1\" /><sheetFormatPr defaultRowHeight=\"12.75\" />"
                         "<sheetProtection objects=\"1\" /><printOptions headings=\"1\" /><oleObjects>"
                         "<oleObject shapeId=\"2049\" r:id=\"rId1\" /></oleObjects></dialogsheet>"}});
  LoadedPart p;
  p.Load(dialog);
  // The same document is loaded again with a worksheet root. That fills another object, and the
  // code name read from the dialogsheet must still be there.
  p.Load(std::string(kDecl) + "<worksheet/>");
  EXPECT_EQ(p.doc.Root().dialogsheet->sheetPr->codeName, u"Dialog1") << "a later load leaves it";
}

}  // namespace
}  // namespace ooxml::sml
