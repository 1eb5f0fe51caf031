// Drawing objects, anchors and the drawing document read from XML and written back, as tables of
// XML in, XML out and reports. Anchors and the members of a group keep their order (it is the
// z-order), and a graphic frame that holds no chart is not written with its anchor, where a plain
// reading of the element descriptions would regroup them or leave an empty frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ooxml/binding/xpg_testing.h"
#include "ooxml/sheetdrawing/drawing_document.h"

namespace ooxml::sheetdrawing {
namespace {

// Ties the probe document to the host interface that drawing objects expect of their document. It
// overrides nothing of TXpgDrawingHost, so the objects meet the host's own default behaviour, with
// no package behind them.
class DrawingProbeDoc : public XpgProbeDoc, public TXpgDrawingHost {
public:
  DrawingProbeDoc() : XpgProbeDoc(kXpgDrawingPolicy) {}
};

// Every case read into a fresh T and written back as name; the reports of reading and writing.
template <class T>
void ExpectRoundTrips(std::u16string_view name, const std::vector<XmlCase>& cases) {
  // EXPECT is used instead of ASSERT, so a failing case names itself by its title and the cases
  // after it still run.
  for (const auto& c : cases) {
    // A new document for each case keeps reports and state from leaking into the next one. It is
    // declared before obj because obj is built on its address: locals are destroyed in reverse
    // order, so the object goes before its document.
    DrawingProbeDoc doc;
    T obj(&doc);
    std::vector<std::string> reports;
    // Set before reading, so that reports of both steps land in one list in the order they were
    // raised. They are converted to UTF-8 because the case tables hold narrow strings.
    doc.Errors.SetOnError([&](TXpgPErrors& e) { reports.push_back(ToUtf8(e.LastError())); });
    XpgReadProbe(doc, obj, c.in, false);
    // The writing happens inside this expectation. It has to stay ahead of the comparison of
    // reports, or those raised while writing, such as "Element Not Written", would not be in the
    // list yet.
    EXPECT_EQ(Compact(XpgWriteProbe(obj, name, false)), c.out) << c.title;
    EXPECT_EQ(Joined(reports), c.reports) << c.title;
  }
}

// Start tag put before the input of every document case. Cases therefore list only the children of
// the document element and can use the xdr and a prefixes without declaring them.
const char kOpen[] =
    "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";
// The same start tag as saving lays it out, with a line break after each declaration. It has to
// end in the bare ">": ExpectDocumentRoundTrips inserts text before that last character or cuts it
// off.
const char kOpenOut[] =
    "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\"\n"
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"\n>";

// Whole parts read through the document (no package) and written back; the output without the
// declaration, CRs removed (no output: the empty document element); the reports of both.
void ExpectDocumentRoundTrips(const std::vector<XmlCase>& cases) {
  for (const auto& c : cases) {
    // The document reports through its own SetOnError, so nothing of DrawingProbeDoc is needed
    // here. The null argument is the absent package.
    TXPGDocXLSXDrawing doc(nullptr);
    std::vector<std::string> reports;
    doc.SetOnError([&](TXpgPErrors& e) { reports.push_back(ToUtf8(e.LastError())); });
    XpgLoad(doc, std::string(kOpen) + c.in + "</xdr:wsDr>");
    // A copy for this case, since the mc declaration may be added to it. Inserting at size() - 1
    // puts that declaration after the line break that follows xmlns:a and before the closing ">",
    // so it is expected as the last of the three.
    std::string open(kOpenOut);
    // The declarations of mc:AlternateContent go to the document element, where a kept
    // mc:Ignorable or a kept choice finds them.
    if (c.in.find("xmlns:mc=") != std::string::npos)
      open.insert(open.size() - 1, "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"\n");
    // An empty c.out means that no anchor is expected. The final ">" is then replaced by "/>", so
    // the tag ends in a line break and "/>" with no separate end tag.
    const std::string expected = c.out.empty() ? open.substr(0, open.size() - 1) + "/>" : open + c.out + "</xdr:wsDr>";
    // Saving comes before the reports are compared, because anchors left out are reported only
    // while the document is written.
    EXPECT_EQ(Compact(XpgSave(doc)), expected) << c.title;
    EXPECT_EQ(Joined(reports), c.reports) << c.title;
  }
}

// Serves as input and as expected output, so it must be spelled exactly as the writer spells it: a
// space before "/>" after attributes, and cNvPicPr with start and end tag. A tidier spelling would
// still be read but would no longer match what is written.
const std::string kPicture =
    "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"P\" /><xdr:cNvPicPr></xdr:cNvPicPr></xdr:nvPicPr>"
    "<xdr:blipFill/><xdr:spPr/></xdr:pic>";
// Also used on both sides of the cases, in the writer's spelling. Unlike cNvPicPr in the picture,
// an empty cNvSpPr is written as a single tag. The id and name differ from the picture's, so a
// swapped order shows in the output.
const std::string kShape =
    "<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"3\" name=\"S\" /><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr/></xdr:sp>";
// What a two-cell anchor writes for corners it never read. A corner that was read but has nothing
// to write gets a start and an end tag instead, as the marker cases show.
const std::string kEmptyTwoCell = "<xdr:from/><xdr:to/>";

TEST(SheetDrawingObjects, MarkersAndLocks) {
  // The column decides whether colOff is written, and the row does the same for rowOff. So col 3
  // alone gives col 3 and colOff 0, while rowOff 9 alone gives nothing. A bad number still counts
  // as present: "x" and "1.5" both become 0 (1.5 is not cut to 1), and each brings its zero offset
  // along. An unknown child is dropped, and the col after it is still read.
  ExpectRoundTrips<TCT_Marker_Pos>(
      u"xdr:from",
      {{"a column alone is written with a zero offset and no row", "<xdr:from><xdr:col>3</xdr:col></xdr:from>",
        "<xdr:from><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff></xdr:from>"},
       {"all four in pairs, column first",
        "<xdr:from><xdr:rowOff>7</xdr:rowOff><xdr:row>2</xdr:row><xdr:colOff>-5</xdr:colOff>"
        "<xdr:col>0</xdr:col></xdr:from>",
        "<xdr:from><xdr:col>0</xdr:col><xdr:colOff>-5</xdr:colOff><xdr:row>2</xdr:row><xdr:rowOff>7</xdr:rowOff></xdr:from>"},
       {"an offset without its row is not written", "<xdr:from><xdr:rowOff>9</xdr:rowOff></xdr:from>",
        "<xdr:from></xdr:from>"},
       {"a value that is no number reads as 0", "<xdr:from><xdr:col>x</xdr:col><xdr:row>1.5</xdr:row></xdr:from>",
        "<xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>0</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>"},
       {"another child is reported", "<xdr:from><xdr:cell>1</xdr:cell><xdr:col>1</xdr:col></xdr:from>",
        "<xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff></xdr:from>", "Row 0: Unknown Element \"xdr:cell\""}});
  // The order written is that of the type, not of the input: noCrop, noGrp, noChangeAspect come
  // back as noGrp, noChangeAspect, noCrop. "true" is normalised to "1", and noMove="0" disappears
  // because false is the default. An unknown attribute survives the round trip, whereas an unknown
  // element is reported and lost.
  ExpectRoundTrips<TCT_PictureLocking>(
      u"a:picLocks", {{"true flags in their order, false ones not",
                       "<a:picLocks noCrop=\"1\" noGrp=\"true\" noMove=\"0\" noChangeAspect=\"1\"/>",
                       "<a:picLocks noGrp=\"1\" noChangeAspect=\"1\" noCrop=\"1\" />"},
                      {"an unknown attribute is reported and kept", "<a:picLocks noGrp=\"1\" noSpin=\"1\"/>",
                       "<a:picLocks noGrp=\"1\" noSpin=\"1\" />", "Row 0: Unknown Attribute \"noSpin\""}});
  // The extension list is dropped without a report. The case names no report, and since reports
  // are compared as well, one raised here would fail it.
  ExpectRoundTrips<TCT_GroupLocking>(
      u"a:grpSpLocks",
      {{"flags and an extension list", "<a:grpSpLocks noUngrp=\"1\" noRot=\"1\"><a:extLst/></a:grpSpLocks>",
        "<a:grpSpLocks noUngrp=\"1\" noRot=\"1\" />"}});
}

TEST(SheetDrawingObjects, NonVisualParts) {
  // Picture properties have three written forms: start and end tag when an empty element was read,
  // a single tag when none was read, and full content otherwise. The last case has no cNvPr, and
  // none is added for it. preferRelativeResize is written when it is off, so its default is on.
  ExpectRoundTrips<TCT_PictureNonVisual>(
      u"xdr:nvPicPr",
      {{"picture properties without anything are written with start and end tag",
        "<xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"P\"/><xdr:cNvPicPr/></xdr:nvPicPr>",
        "<xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"P\" /><xdr:cNvPicPr></xdr:cNvPicPr></xdr:nvPicPr>"},
       {"missing picture properties are written empty", "<xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"P\"/></xdr:nvPicPr>",
        "<xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"P\" /><xdr:cNvPicPr/></xdr:nvPicPr>"},
       {"relative resizing off and the locks",
        "<xdr:nvPicPr><xdr:cNvPicPr preferRelativeResize=\"0\"><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr>",
        "<xdr:nvPicPr><xdr:cNvPicPr preferRelativeResize=\"0\" ><a:picLocks noChangeAspect=\"1\" /></xdr:cNvPicPr>"
        "</xdr:nvPicPr>"}});
  // Unlike picture properties, connector properties are written only if they were read, so the
  // first two cases differ in nothing but that element. In the last case the input runs end,
  // start, locks and comes back as locks, start, end. idx="0" must be kept: it is a connection
  // index, not a flag whose zero can be left out.
  ExpectRoundTrips<TCT_ConnectorNonVisual>(
      u"xdr:nvCxnSpPr",
      {{"without connector properties none are written",
        "<xdr:nvCxnSpPr><xdr:cNvPr id=\"4\" name=\"C\"/></xdr:nvCxnSpPr>",
        "<xdr:nvCxnSpPr><xdr:cNvPr id=\"4\" name=\"C\" /></xdr:nvCxnSpPr>"},
       {"empty connector properties read are written back (the schema requires them)",
        "<xdr:nvCxnSpPr><xdr:cNvPr id=\"4\" name=\"C\"/><xdr:cNvCxnSpPr/></xdr:nvCxnSpPr>",
        "<xdr:nvCxnSpPr><xdr:cNvPr id=\"4\" name=\"C\" /><xdr:cNvCxnSpPr/></xdr:nvCxnSpPr>"},
       {"locks, then start and end connections",
        "<xdr:nvCxnSpPr><xdr:cNvCxnSpPr><a:endCxn id=\"5\" idx=\"0\"/><a:stCxn id=\"2\" idx=\"3\"/>"
        "<a:cxnSpLocks noChangeShapeType=\"1\"/></xdr:cNvCxnSpPr></xdr:nvCxnSpPr>",
        "<xdr:nvCxnSpPr><xdr:cNvCxnSpPr><a:cxnSpLocks noChangeShapeType=\"1\" /><a:stCxn id=\"2\" idx=\"3\" />"
        "<a:endCxn id=\"5\" idx=\"0\" /></xdr:cNvCxnSpPr></xdr:nvCxnSpPr>"}});
  // Here a missing cNvGraphicFramePr is filled in, which is the opposite of the connector rule.
  // The second case also turns the two lock flags round into the order of the type, noGrp before
  // noDrilldown.
  ExpectRoundTrips<TCT_GraphicalObjectFrameNonVisual>(
      u"xdr:nvGraphicFramePr",
      {{"frame properties are always written",
        "<xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"Chart 1\"/></xdr:nvGraphicFramePr>",
        "<xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"Chart 1\" /><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr>"},
       {"frame locks",
        "<xdr:nvGraphicFramePr><xdr:cNvGraphicFramePr><a:graphicFrameLocks noDrilldown=\"1\" noGrp=\"1\"/>"
        "</xdr:cNvGraphicFramePr></xdr:nvGraphicFramePr>",
        "<xdr:nvGraphicFramePr><xdr:cNvGraphicFramePr><a:graphicFrameLocks noGrp=\"1\" noDrilldown=\"1\" />"
        "</xdr:cNvGraphicFramePr></xdr:nvGraphicFramePr>"}});
  // An empty cNvGrpSpPr has nothing but its presence to carry through the round trip, so having
  // been read must be enough for it to be written again.
  ExpectRoundTrips<TCT_GroupShapeNonVisual>(
      u"xdr:nvGrpSpPr", {{"empty group properties read are written back (the schema requires them)",
                          "<xdr:nvGrpSpPr><xdr:cNvPr id=\"6\" name=\"G\"/><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr>",
                          "<xdr:nvGrpSpPr><xdr:cNvPr id=\"6\" name=\"G\" /><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr>"}});
}

TEST(SheetDrawingObjects, GraphicData) {
  // The uri decides what becomes of the content: a diagram loses its relIds, a chart keeps its
  // reference. The chart case uses r:id without declaring r, and the output declares both c and r
  // on the element itself, so it does not depend on declarations further out. The misspelt
  // graphicDat leaves a graphic with no data, written as a single tag.
  ExpectRoundTrips<TCT_GraphicalObject>(
      u"a:graphic",
      {{"a diagram keeps only its uri, silently, in the frame alone",
        "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\">"
        "<dgm:relIds xmlns:dgm=\"urn:d\" r:dm=\"rId1\"><dgm:x/></dgm:relIds></a:graphicData></a:graphic>",
        "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" /></a:graphic>"},
       {"without a package a chart reference is written back as read",
        "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
        "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rId7\"/></a:graphicData></a:graphic>",
        "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" ><c:chart "
        "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:id=\"rId7\" /></a:graphicData>"
        "</a:graphic>"},
       {"another child of the graphic is reported", "<a:graphic><a:graphicDat/></a:graphic>", "<a:graphic/>",
        "Row 0: Unknown Element \"a:graphicDat\""}});
}

TEST(SheetDrawingObjects, DrawingObjects) {
  // The three required parts are filled in when missing, but the optional style is not. In the
  // second case the children arrive as style, spPr, blipFill and leave as blipFill, spPr, style,
  // and macro moves ahead of fPublished. An empty fillRect is dropped from the stretch without a
  // report, and a style that held only lnRef gains the other three references as empty elements.
  ExpectRoundTrips<TCT_Picture>(
      u"xdr:pic",
      {{"a picture without its parts gets them empty", "<xdr:pic/>",
        "<xdr:pic><xdr:nvPicPr/><xdr:blipFill/><xdr:spPr/></xdr:pic>"},
       {"attributes and children in their order",
        "<xdr:pic fPublished=\"1\" macro=\"Run\"><xdr:style><a:lnRef idx=\"0\"/></xdr:style><xdr:spPr><a:prstGeom prst=\"rect\"/>"
        "</xdr:spPr><xdr:blipFill rotWithShape=\"1\"><a:stretch><a:fillRect/></a:stretch></xdr:blipFill></xdr:pic>",
        "<xdr:pic macro=\"Run\" fPublished=\"1\" ><xdr:nvPicPr/><xdr:blipFill rotWithShape=\"1\" ><a:stretch/></xdr:blipFill><xdr:spPr><a:prstGeom prst=\"rect\" /></xdr:spPr><xdr:style><a:lnRef idx=\"0\" />"
        "<a:fillRef/><a:effectRef/><a:fontRef/></xdr:style></xdr:pic>"}});
  // A connector has two required parts, not three, as it has no fill of its own next to spPr. As
  // with the picture, no style is made up.
  ExpectRoundTrips<TCT_Connector>(u"xdr:cxnSp", {{"a connector without its parts gets them empty", "<xdr:cxnSp/>",
                                                  "<xdr:cxnSp><xdr:nvCxnSpPr/><xdr:spPr/></xdr:cxnSp>"}});
  // Written by itself, a frame without a chart is still output. Leaving it out is decided by the
  // group or anchor around it, as the group and anchor cases show, so this case must not report
  // anything.
  ExpectRoundTrips<TCT_GraphicalObjectFrame>(
      u"xdr:graphicFrame",
      {{"a frame alone writes its three parts, empty when missing", "<xdr:graphicFrame fPublished=\"1\"/>",
        "<xdr:graphicFrame fPublished=\"1\" ><xdr:nvGraphicFramePr/><xdr:xfrm/><a:graphic/></xdr:graphicFrame>"}});
  // Members keep their order, but the group's two property elements move to the front even when
  // they follow a member in the input. A nested group is filled in by the same rules and gets its
  // own empty nvGrpSpPr and grpSpPr. Leaving out a frame affects that member alone: shape, frame,
  // picture becomes shape, picture. A group left without members is still written.
  ExpectRoundTrips<TCT_GroupShape>(
      u"xdr:grpSp",
      {{"a picture before a shape stays before it", "<xdr:grpSp>" + kPicture + kShape + "</xdr:grpSp>",
        "<xdr:grpSp><xdr:nvGrpSpPr/><xdr:grpSpPr/>" + kPicture + kShape + "</xdr:grpSp>"},
       {"groups nest, properties first",
        "<xdr:grpSp><xdr:grpSp><xdr:cxnSp/></xdr:grpSp><xdr:grpSpPr bwMode=\"auto\"/><xdr:nvGrpSpPr><xdr:cNvPr id=\"1\" "
        "name=\"G\"/><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr></xdr:grpSp>",
        "<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id=\"1\" name=\"G\" /><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr>"
        "<xdr:grpSpPr bwMode=\"auto\" /><xdr:grpSp><xdr:nvGrpSpPr/><xdr:grpSpPr/><xdr:cxnSp><xdr:nvCxnSpPr/><xdr:spPr/>"
        "</xdr:cxnSp></xdr:grpSp></xdr:grpSp>"},
       {"a member frame that holds no chart is left out and reported, the others stay",
        "<xdr:grpSp>" + kShape +
            "<xdr:graphicFrame><a:graphic><a:graphicData uri=\"urn:ink\"><x/></a:graphicData></a:graphic>"
            "</xdr:graphicFrame>" +
            kPicture + "</xdr:grpSp>",
        "<xdr:grpSp><xdr:nvGrpSpPr/><xdr:grpSpPr/>" + kShape + kPicture + "</xdr:grpSp>",
        "Row 0: Element Not Written \"xdr:graphicFrame\""},
       {"an unknown member is reported", "<xdr:grpSp><xdr:contentPart/></xdr:grpSp>",
        "<xdr:grpSp><xdr:nvGrpSpPr/><xdr:grpSpPr/></xdr:grpSp>", "Row 0: Unknown Element \"xdr:contentPart\""}});
}

// Each kind of anchor fills in its own position elements when they are missing: from and to, from
// and ext, or pos and ext. Then come the object and clientData. An anchor whose object cannot be
// written disappears whole, and its neighbours close up in the same order.
TEST(SheetDrawingAnchors, AnchorsReadAndWriteBack) {
  // Already in the writer's spelling, with all four marker values and client data, so the same
  // string stands in the input and in the expected output.
  const std::string one_cell =
      "<xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>10</xdr:colOff><xdr:row>2</xdr:row>"
      "<xdr:rowOff>20</xdr:rowOff></xdr:from><xdr:ext cx=\"300\" cy=\"400\" />" +
      kShape + "<xdr:clientData/></xdr:oneCellAnchor>";
  // An unknown child loses only its own tags: the xdr:sp inside xdr:sparkle is still read, so that
  // anchor ends up with a shape ahead of the picture. Both clientData flags default to true, which
  // is why fLocksWithSheet="1" goes and fPrintsWithSheet="0" stays. In the case with only a
  // choice, the picture is reported on reading and its anchor is then skipped without a second
  // report. A frame without a chart is reported just once too, though the whole anchor goes with
  // it.
  ExpectDocumentRoundTrips(
      {{"a one-cell anchor between two two-cell anchors stays between them (z-order)",
        "<xdr:twoCellAnchor>" + kShape + "</xdr:twoCellAnchor>" + one_cell + "<xdr:twoCellAnchor editAs=\"oneCell\">" +
            kPicture + "</xdr:twoCellAnchor>",
        "<xdr:twoCellAnchor>" + kEmptyTwoCell + kShape + "<xdr:clientData/></xdr:twoCellAnchor>" + one_cell +
            "<xdr:twoCellAnchor editAs=\"oneCell\" >" + kEmptyTwoCell + kPicture +
            "<xdr:clientData/></xdr:twoCellAnchor>"},
       {"editAs twoCell is not written; absent client data is written empty, false flags are written",
        "<xdr:twoCellAnchor editAs=\"twoCell\"><xdr:from><xdr:col>0</xdr:col></xdr:from><xdr:to><xdr:row>4</xdr:row></xdr:to>" +
            kShape +
            "</xdr:twoCellAnchor><xdr:absoluteAnchor><xdr:clientData fPrintsWithSheet=\"0\" fLocksWithSheet=\"1\"/>" +
            kShape + "<xdr:ext cx=\"1\" cy=\"2\"/><xdr:pos x=\"3\" y=\"4\"/></xdr:absoluteAnchor>",
        "<xdr:twoCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff></xdr:from><xdr:to><xdr:row>4</xdr:row>"
        "<xdr:rowOff>0</xdr:rowOff></xdr:to>" +
            kShape +
            "<xdr:clientData/></xdr:twoCellAnchor><xdr:absoluteAnchor><xdr:pos x=\"3\" y=\"4\" />"
            "<xdr:ext cx=\"1\" cy=\"2\" />" +
            kShape + "<xdr:clientData fPrintsWithSheet=\"0\" /></xdr:absoluteAnchor>"},
       {"a one-cell anchor without position and size gets them empty",
        "<xdr:oneCellAnchor>" + kShape + "</xdr:oneCellAnchor>",
        "<xdr:oneCellAnchor><xdr:from/><xdr:ext/>" + kShape + "<xdr:clientData/></xdr:oneCellAnchor>"},
       {"an anchor child that is no object is reported and skipped; reading goes on",
        "<xdr:twoCellAnchor><xdr:sparkle><xdr:sp/></xdr:sparkle>" + kPicture + "</xdr:twoCellAnchor>",
        "<xdr:twoCellAnchor>" + kEmptyTwoCell + "<xdr:sp><xdr:nvSpPr><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr/></xdr:sp>" +
            kPicture + "<xdr:clientData/></xdr:twoCellAnchor>",
        "Row 0: Unknown Element \"xdr:sparkle\""},
       {"a child of the drawing that is no anchor is reported", "<xdr:graphicFrame/>", "",
        "Row 0: Unknown Element \"xdr:graphicFrame\""},
       {"an object in alternate content is read from its fallback and written without the wrapper",
        "<xdr:twoCellAnchor><mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
        "<mc:Choice Requires=\"a14\"><xdr:graphicFrame><a:graphic><a:graphicData uri=\"urn:slicer\"/></a:graphic>"
        "</xdr:graphicFrame></mc:Choice><mc:Fallback>" +
            kShape + "</mc:Fallback></mc:AlternateContent><xdr:clientData/></xdr:twoCellAnchor>",
        "<xdr:twoCellAnchor>" + kEmptyTwoCell + kShape + "<xdr:clientData/></xdr:twoCellAnchor>"},
       {"an anchor whose one object only a choice held is not written: named once, when read",
        "<xdr:twoCellAnchor><mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
        "<mc:Choice Requires=\"a14\">" +
            kPicture + "</mc:Choice></mc:AlternateContent><xdr:clientData/></xdr:twoCellAnchor><xdr:oneCellAnchor>" +
            kShape + "</xdr:oneCellAnchor>",
        "<xdr:oneCellAnchor><xdr:from/><xdr:ext/>" + kShape + "<xdr:clientData/></xdr:oneCellAnchor>",
        "Row 0: Drawing object \"P\" that only mc:Choice Requires=\"a14\" holds (no fallback) left out"},
       {"an anchor whose frame holds no chart is not written, and reported; the others keep their order",
        "<xdr:oneCellAnchor>" + kShape +
            "</xdr:oneCellAnchor><xdr:twoCellAnchor><xdr:graphicFrame><a:graphic>"
            "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\"><dgm:relIds xmlns:dgm=\"urn:d\"/>"
            "</a:graphicData></a:graphic></xdr:graphicFrame></xdr:twoCellAnchor><xdr:absoluteAnchor>" +
            kPicture + "</xdr:absoluteAnchor>",
        "<xdr:oneCellAnchor><xdr:from/><xdr:ext/>" + kShape +
            "<xdr:clientData/></xdr:oneCellAnchor><xdr:absoluteAnchor>"
            "<xdr:pos/><xdr:ext/>" +
            kPicture + "<xdr:clientData/></xdr:absoluteAnchor>",
        "Row 0: Element Not Written \"xdr:graphicFrame\""},
       {"an editAs that is no literal is reported and left at twoCell",
        "<xdr:twoCellAnchor editAs=\"floating\">" + kShape + "</xdr:twoCellAnchor>",
        "<xdr:twoCellAnchor>" + kEmptyTwoCell + kShape + "<xdr:clientData/></xdr:twoCellAnchor>",
        "Row 0: Unknown Attribute \"editAs=\"floating\"\""}});
}

TEST(SheetDrawingDocument, EmptyDocumentsAndRepeatedLoads) {
  TXPGDocXLSXDrawing fresh(nullptr);
  // A document that has loaded nothing must answer this query without an anchor list having been
  // filled first.
  EXPECT_FALSE(HasAnchors(fresh.GetDrawing()));
  EXPECT_EQ(Compact(XpgSave(fresh)), "<xdr:wsDr/>") << "the document element is written without anchors";
  // Namespace declarations are ordinary attributes of the document element. A new document has
  // none, as the save above shows, so code that builds a drawing from nothing has to add them
  // itself. The earlier save does not stop the second one from picking up the change.
  fresh.Root().Attributes.AddAttribute(u"xmlns:xdr", kSpreadsheetDrawingNamespace);
  EXPECT_EQ(Compact(XpgSave(fresh)),
            "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" \n/>");

  TXPGDocXLSXDrawing twice(nullptr);
  // Two anchors of different kinds, so that the name at an index tells which load an entry came
  // from.
  const std::string part = std::string(kOpen) + "<xdr:twoCellAnchor>" + kShape + "</xdr:twoCellAnchor>" +
                           "<xdr:oneCellAnchor>" + kPicture + "</xdr:oneCellAnchor></xdr:wsDr>";
  XpgLoad(twice, part);
  XpgLoad(twice, part);
  // ASSERT, because the lines below index into the list and make no sense with another count.
  // After two loads the entries are two-cell, one-cell, two-cell, one-cell, so index 2 is the
  // first anchor of the second load.
  ASSERT_EQ(twice.GetDrawing().anchors->anchors.Count(), 4) << "loading adds to what the document holds";
  EXPECT_EQ(twice.GetDrawing().anchors->anchors.NameAt(2), u"xdr:twoCellAnchor");
  EXPECT_TRUE(HasAnchors(twice.GetDrawing()));
  // The list held four entries, so the new anchor is expected at index 4. The pointers are
  // compared, which shows that the returned anchor is the very one in the list and can be filled
  // in through it.
  auto* added = AddTwoCellAnchor(twice.GetDrawing());
  EXPECT_EQ(twice.GetDrawing().anchors->anchors.GetItems(4), added) << "a new anchor goes on top";
}

// Parts whose writers bind the drawing namespaces to other prefixes, or make the drawing
// namespace the default one, are read as the same part under the prefixes the bindings know.
TEST(SheetDrawingPrefixes, NamesGoUnderTheirConventionalPrefixes) {
  const std::string xdr = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
  const std::string a = "http://schemas.openxmlformats.org/drawingml/2006/main";
  const std::string r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string anchor = "<xdr:twoCellAnchor>" + kShape + "<xdr:clientData/></xdr:twoCellAnchor>";
  std::string unprefixed = anchor;  // every drawing element in the default namespace
  // The condition does the search and the body shortens the string by the four characters of
  // "xdr:", so the loop ends when none is left. "</xdr:sp>" becomes "</sp>". This works on plain
  // text only because the prefix occurs in element names and nowhere in an attribute value of the
  // anchor.
  for (std::size_t at; (at = unprefixed.find("xdr:")) != std::string::npos;) unprefixed.erase(at, 4);
  struct Case {
    const char* title;
    std::string in, out;
  };
  // Each pair is one part in two spellings. The second also varies the syntax, with a declaration
  // in single quotes and spaces around "=" in ns2:embed, while the unprefixed cstate must stay as
  // it is. In the third, renaming the default declaration to xmlns:xdr would put that attribute on
  // the tag twice, which XML does not allow, so one of them has to go.
  const Case cases[] = {
      {"the drawing namespace as the default",
       "<?xml version='1.0'?><wsDr xmlns=\"" + xdr + "\" xmlns:a=\"" + a + "\" xmlns:r=\"" + r + "\">" + unprefixed +
           "</wsDr>",
       "<?xml version='1.0'?><xdr:wsDr xmlns:xdr=\"" + xdr + "\" xmlns:a=\"" + a + "\" xmlns:r=\"" + r + "\">" +
           anchor + "</xdr:wsDr>"},
      {"prefixes of a writer's own",
       "<ns0:wsDr xmlns:ns0=\"" + xdr + "\" xmlns:ns1='" + a + "' xmlns:ns2=\"" + r +
           "\"><ns0:oneCellAnchor><ns0:from><ns0:col>1</ns0:col><ns0:colOff>0</ns0:colOff><ns0:row>2</ns0:row>"
           "<ns0:rowOff>0</ns0:rowOff></ns0:from><ns0:ext cx=\"10\" cy=\"20\"/><ns0:pic><ns0:nvPicPr><ns0:cNvPr id=\"3\" "
           "name=\"P\"/><ns0:cNvPicPr/></ns0:nvPicPr><ns0:blipFill><ns1:blip ns2:embed = \"rId1\" cstate=\"print\"/>"
           "</ns0:blipFill><ns0:spPr/></ns0:pic><ns0:clientData/></ns0:oneCellAnchor></ns0:wsDr>",
       "<xdr:wsDr xmlns:xdr=\"" + xdr + "\" xmlns:a='" + a + "' xmlns:r=\"" + r +
           "\"><xdr:oneCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>2</xdr:row>"
           "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"10\" cy=\"20\"/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"3\" "
           "name=\"P\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"rId1\" cstate=\"print\"/>"
           "</xdr:blipFill><xdr:spPr/></xdr:pic><xdr:clientData/></xdr:oneCellAnchor></xdr:wsDr>"},
      {"one namespace declared twice is declared once",
       "<wsDr xmlns=\"" + xdr + "\" xmlns:xdr=\"" + xdr + "\" xmlns:a=\"" + a + "\">" + anchor + "</wsDr>",
       "<xdr:wsDr xmlns:xdr=\"" + xdr + "\" xmlns:a=\"" + a + "\">" + anchor + "</xdr:wsDr>"},
  };
  for (const Case& c : cases) {
    // Both spellings go through loading and saving, so differences that saving evens out, such as
    // spacing inside tags, do not matter. Only what the document took in is compared.
    TXPGDocXLSXDrawing in(nullptr), out(nullptr);
    XpgLoad(in, c.in);
    XpgLoad(out, c.out);
    // Guards the comparison below: two documents that had both read no anchors could save alike
    // and pass it.
    EXPECT_TRUE(HasAnchors(in.GetDrawing())) << c.title;
    EXPECT_EQ(Compact(XpgSave(in)), Compact(XpgSave(out))) << c.title;
  }
}

}  // namespace
}  // namespace ooxml::sheetdrawing
