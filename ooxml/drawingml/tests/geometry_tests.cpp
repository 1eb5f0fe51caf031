// Geometry and the 3-D scene: preset and custom geometry, paths and their commands, adjust handles,
// points and sizes, camera, light rig, backdrop and 3-D shape properties.
#include <gtest/gtest.h>

#include "ooxml/drawingml/tests/dml_testing.h"

namespace ooxml::drawingml {
namespace {

// Reads geometry and 3-D elements from short fragments, writes them again and compares the result
// with the exact text expected, along with the report raised for anything unknown. The cases pin
// down three things: which order is kept as read and which is set by the class, which defaults are
// left out, and which elements are written even when they were missing. Two tests go beyond
// reading: one switches a geometry group between its alternatives through the Create functions,
// the other builds 3-D objects in code to show that they count differently from ones that were
// read.
TEST(DmlGeometry, CustomGeometryReadsAndWritesBack) {
  // Path commands and adjust handles keep document order across their kinds, since a path drawn in
  // another order would be another shape. Coordinates stay text, because they may be a number, a
  // guide name such as x1 or a measure such as 2.5mm. a:pathLst is written even when it was not
  // read, while the other lists do not appear unless they have content. In a path, fill="norm",
  // stroke="1" and extrusionOk="true" equal the defaults and vanish; "none" and "0" stay.
  ExpectRoundTrips<TCT_CustomGeometry2D>(
      u"a:custGeom",
      {{"commands keep their mixture and order; the arc keeps its four values, the Bezier all its points",
        "<a:custGeom><a:pathLst><a:path w=\"100\" h=\"200\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>"
        "<a:lnTo><a:pt x=\"100\" y=\"0\"/></a:lnTo><a:arcTo wR=\"50\" hR=\"50\" stAng=\"0\" swAng=\"5400000\"/><a:close/>"
        "<a:moveTo><a:pt x=\"10\" y=\"10\"/></a:moveTo><a:cubicBezTo><a:pt x=\"1\" y=\"2\"/><a:pt x=\"3\" y=\"4\"/>"
        "<a:pt x=\"5\" y=\"6\"/></a:cubicBezTo><a:close/></a:path></a:pathLst></a:custGeom>",
        "<a:custGeom><a:pathLst><a:path w=\"100\" h=\"200\" ><a:moveTo><a:pt x=\"0\" y=\"0\" /></a:moveTo>"
        "<a:lnTo><a:pt x=\"100\" y=\"0\" /></a:lnTo><a:arcTo wR=\"50\" hR=\"50\" stAng=\"0\" swAng=\"5400000\" /><a:close/>"
        "<a:moveTo><a:pt x=\"10\" y=\"10\" /></a:moveTo><a:cubicBezTo><a:pt x=\"1\" y=\"2\" /><a:pt x=\"3\" y=\"4\" />"
        "<a:pt x=\"5\" y=\"6\" /></a:cubicBezTo><a:close/></a:path></a:pathLst></a:custGeom>"},
       {"guide names, formulas and measures with units are kept as read",
        "<a:custGeom><a:avLst><a:gd name=\"adj\" fmla=\"val 16667\"/></a:avLst><a:gdLst><a:gd name=\"x1\" "
        "fmla=\"*/ w adj 100000\"/></a:gdLst><a:rect l=\"x1\" t=\"t\" r=\"2.5mm\" b=\"b\"/><a:pathLst><a:path>"
        "<a:moveTo><a:pt x=\"x1\" y=\"-12\"/></a:moveTo></a:path></a:pathLst></a:custGeom>",
        "<a:custGeom><a:avLst><a:gd name=\"adj\" fmla=\"val 16667\" /></a:avLst><a:gdLst><a:gd name=\"x1\" "
        "fmla=\"*/ w adj 100000\" /></a:gdLst><a:rect l=\"x1\" t=\"t\" r=\"2.5mm\" b=\"b\" /><a:pathLst><a:path>"
        "<a:moveTo><a:pt x=\"x1\" y=\"-12\" /></a:moveTo></a:path></a:pathLst></a:custGeom>"},
       {"handles keep their document order, a polar one before an XY one included",
        "<a:custGeom><a:ahLst><a:ahPolar gdRefAng=\"adj1\" minAng=\"0\" maxAng=\"21599999\"><a:pos x=\"x1\" y=\"y1\"/>"
        "</a:ahPolar><a:ahXY gdRefX=\"adj2\" minX=\"0\" maxX=\"50000\"><a:pos x=\"x2\" y=\"t\"/></a:ahXY></a:ahLst>"
        "</a:custGeom>",
        "<a:custGeom><a:ahLst><a:ahPolar gdRefAng=\"adj1\" minAng=\"0\" maxAng=\"21599999\" ><a:pos x=\"x1\" y=\"y1\" />"
        "</a:ahPolar><a:ahXY gdRefX=\"adj2\" minX=\"0\" maxX=\"50000\" ><a:pos x=\"x2\" y=\"t\" /></a:ahXY></a:ahLst>"
        "<a:pathLst/></a:custGeom>"},
       {"connection sites; a site without an angle writes it empty",
        "<a:custGeom><a:cxnLst><a:cxn ang=\"3cd4\"><a:pos x=\"hc\" y=\"t\"/></a:cxn><a:cxn><a:pos x=\"0\" y=\"0\"/>"
        "</a:cxn></a:cxnLst></a:custGeom>",
        "<a:custGeom><a:cxnLst><a:cxn ang=\"3cd4\" ><a:pos x=\"hc\" y=\"t\" /></a:cxn><a:cxn ang=\"\" ><a:pos x=\"0\" "
        "y=\"0\" /></a:cxn></a:cxnLst><a:pathLst/></a:custGeom>"},
       {"a custom geometry without paths gets an empty path list", "<a:custGeom/>",
        "<a:custGeom><a:pathLst/></a:custGeom>"},
       {"a point is written as read; a move without a point writes an empty one",
        "<a:custGeom><a:pathLst><a:path><a:moveTo/><a:lnTo><a:pt y=\"5\"/></a:lnTo></a:path></a:pathLst></a:custGeom>",
        "<a:custGeom><a:pathLst><a:path><a:moveTo><a:pt/></a:moveTo><a:lnTo><a:pt y=\"5\" /></a:lnTo></a:path>"
        "</a:pathLst></a:custGeom>"},
       {"a quadratic Bezier with three points keeps three",
        "<a:custGeom><a:pathLst><a:path><a:quadBezTo><a:pt x=\"1\" y=\"1\"/><a:pt x=\"2\" y=\"2\"/><a:pt x=\"3\" "
        "y=\"3\"/></a:quadBezTo></a:path></a:pathLst></a:custGeom>",
        "<a:custGeom><a:pathLst><a:path><a:quadBezTo><a:pt x=\"1\" y=\"1\" /><a:pt x=\"2\" y=\"2\" /><a:pt x=\"3\" "
        "y=\"3\" /></a:quadBezTo></a:path></a:pathLst></a:custGeom>"},
       {"path attributes at their defaults are not written, others are",
        "<a:custGeom><a:pathLst><a:path fill=\"norm\" stroke=\"1\" extrusionOk=\"true\"/><a:path fill=\"none\" "
        "stroke=\"0\" extrusionOk=\"0\"/></a:pathLst></a:custGeom>",
        "<a:custGeom><a:pathLst><a:path/><a:path fill=\"none\" stroke=\"0\" extrusionOk=\"0\" /></a:pathLst>"
        "</a:custGeom>"},
       {"a path of only a close keeps it",
        "<a:custGeom><a:pathLst><a:path><a:close/></a:path></a:pathLst></a:custGeom>",
        "<a:custGeom><a:pathLst><a:path><a:close/></a:path></a:pathLst></a:custGeom>"},
       {"an unknown command is reported, the commands around it keep their order",
        "<a:custGeom><a:pathLst><a:path><a:moveTo><a:pt x=\"1\" y=\"1\"/></a:moveTo><a:spiralTo r=\"1\"/>"
        "<a:close/></a:path></a:pathLst></a:custGeom>",
        "<a:custGeom><a:pathLst><a:path><a:moveTo><a:pt x=\"1\" y=\"1\" /></a:moveTo><a:close/></a:path></a:pathLst>"
        "</a:custGeom>",
        "Row 0: Unknown Element \"a:spiralTo\""},
       {"an unknown fill mode is reported and left at its default",
        "<a:custGeom><a:pathLst><a:path fill=\"glow\" w=\"5\"/></a:pathLst></a:custGeom>",
        "<a:custGeom><a:pathLst><a:path w=\"5\" /></a:pathLst></a:custGeom>",
        "Row 0: Unknown Attribute \"fill=\"glow\"\""}});
}

TEST(DmlGeometry, PresetGeometryAndTextWarp) {
  // An adjust list without guides is dropped, in contrast to the path list of a custom geometry,
  // which is written empty. An unknown prst leaves the attribute unset, so the element comes back
  // without it instead of with a substitute shape.
  ExpectRoundTrips<TCT_PresetGeometry2D>(
      u"a:prstGeom",
      {{"preset with adjust values",
        "<a:prstGeom prst=\"roundRect\"><a:avLst><a:gd name=\"adj\" fmla=\"val 8000\"/>"
        "</a:avLst></a:prstGeom>",
        "<a:prstGeom prst=\"roundRect\" ><a:avLst><a:gd name=\"adj\" fmla=\"val 8000\" /></a:avLst></a:prstGeom>"},
       {"an empty adjust list is not written", "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>",
        "<a:prstGeom prst=\"rect\" />"},
       {"an unknown shape type is reported", "<a:prstGeom prst=\"hexagram\"/>", "<a:prstGeom/>",
        "Row 0: Unknown Attribute \"prst=\"hexagram\"\""}});
  // Text warp follows the same rule as the shape preset: the empty a:avLst that was read is not
  // written back.
  ExpectRoundTrips<TCT_PresetTextShape>(u"a:prstTxWarp",
                                        {{"text warp", "<a:prstTxWarp prst=\"textArchUp\"><a:avLst/></a:prstTxWarp>",
                                          "<a:prstTxWarp prst=\"textArchUp\" />"}});
}

// The input has the preset first and the output has it last, so the order comes from the group and
// not from the document. Reading does not make the alternatives exclude each other; that happens
// in the Create functions tested next.
TEST(DmlGeometry, BothAlternativesReadAreWrittenCustomFirst) {
  ExpectRoundTrips<TEG_Geometry, true>(
      u"a:spPr", {{"both", "<a:spPr><a:prstGeom prst=\"rect\"/><a:custGeom/></a:spPr>",
                   "<a:spPr><a:custGeom><a:pathLst/></a:custGeom><a:prstGeom prst=\"rect\" /></a:spPr>"}});
}

// Walks one group from custom to preset and back to custom. Creating an alternative that is not
// held frees the other one; asking for one already held changes nothing.
TEST(DmlGeometry, ChoosingOneGeometryFreesTheOther) {
  // Starts from a custom geometry with content, so that a leftover would be visible in the text
  // written after the switch.
  ReadInto<TEG_Geometry, true> custom(
      "<a:spPr><a:custGeom><a:pathLst><a:path w=\"1\"/></a:pathLst></a:custGeom></a:spPr>");
  TCT_PresetGeometry2D* preset = CreatePrstGeom(custom.obj);
  // The pointer is used below to set the shape type, so the test must not go on without it.
  ASSERT_NE(preset, nullptr);
  EXPECT_EQ(custom.obj.custGeom, nullptr);
  // A preset just created has no shape type yet and is written as an element without prst.
  EXPECT_EQ(custom.Written(u"a:spPr"), "<a:spPr><a:prstGeom/></a:spPr>");
  // The second call finds the preset already there and returns it, so settings made through the
  // pointer are not lost.
  EXPECT_EQ(CreatePrstGeom(custom.obj), preset);
  preset->prst = ST_ShapeType_::rect;
  EXPECT_EQ(custom.Written(u"a:spPr"), "<a:spPr><a:prstGeom prst=\"rect\" /></a:spPr>");

  // Creating the custom geometry frees the preset, so the pointer named preset must not be used
  // from here on.
  TCT_CustomGeometry2D* made = CreateCustGeom(custom.obj);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(custom.obj.prstGeom, nullptr);
  EXPECT_EQ(CreateCustGeom(custom.obj), made);
  // pathLst is there without having been created by the caller; this is the same path list that
  // appears empty when a custom geometry has no paths.
  made->pathLst->path.Add()->w = 10;
  EXPECT_EQ(custom.Written(u"a:spPr"),
            "<a:spPr><a:custGeom><a:pathLst><a:path w=\"10\" /></a:pathLst></a:custGeom></a:spPr>");

  // Both read: asking for the one held keeps the other.
  ReadInto<TEG_Geometry, true> both("<a:spPr><a:custGeom/><a:prstGeom prst=\"ellipse\"/></a:spPr>");
  // The group holds a preset already, so nothing is created, and freeing the other alternative
  // happens only together with creating one.
  CreatePrstGeom(both.obj);
  EXPECT_NE(both.obj.custGeom, nullptr);
}

// A point writes both coordinates whether or not they were read: a:off without attributes comes
// back with 2147483632 in x and y. A size of 0 is a real value and is written, as cy="0" shows.
TEST(DmlGeometry, PointsAndSizes) {
  ExpectRoundTrips<TCT_Point2D>(u"a:off",
                                {{"set", "<a:off x=\"-5\" y=\"7\"/>", "<a:off x=\"-5\" y=\"7\" />"},
                                 {"never filled", "<a:off/>", "<a:off x=\"2147483632\" y=\"2147483632\" />"}});
  ExpectRoundTrips<TCT_PositiveSize2D>(
      u"a:ext", {{"size", "<a:ext cx=\"914400\" cy=\"0\"/>", "<a:ext cx=\"914400\" cy=\"0\" />"}});
}

// A camera and a light rig are written even when they were missing, and a backdrop gets its
// anchor, norm and up in that order with empty elements for those not read. The default zoom of
// 100000 is left out, while 50000 is kept.
TEST(DmlGeometry, SceneReadsAndWritesBack) {
  ExpectRoundTrips<TCT_Scene3D>(
      u"a:scene3d",
      {{"camera with rotation, light rig, backdrop",
        "<a:scene3d><a:camera prst=\"orthographicFront\" fov=\"5400000\" zoom=\"50000\"><a:rot lat=\"0\" lon=\"0\" "
        "rev=\"1200000\"/></a:camera><a:lightRig rig=\"threePt\" dir=\"t\"/><a:backdrop><a:anchor x=\"1\" y=\"2\" z=\"3\"/>"
        "<a:norm dx=\"0\" dy=\"0\" dz=\"1\"/><a:up dx=\"0\" dy=\"1\" dz=\"0\"/></a:backdrop></a:scene3d>",
        "<a:scene3d><a:camera prst=\"orthographicFront\" fov=\"5400000\" zoom=\"50000\" ><a:rot lat=\"0\" lon=\"0\" "
        "rev=\"1200000\" /></a:camera><a:lightRig rig=\"threePt\" dir=\"t\" /><a:backdrop><a:anchor x=\"1\" y=\"2\" "
        "z=\"3\" /><a:norm dx=\"0\" dy=\"0\" dz=\"1\" /><a:up dx=\"0\" dy=\"1\" dz=\"0\" /></a:backdrop></a:scene3d>"},
       {"zoom at its default is not written",
        "<a:scene3d><a:camera prst=\"perspectiveFront\" zoom=\"100000\"/>"
        "<a:lightRig rig=\"flat\" dir=\"tl\"/></a:scene3d>",
        "<a:scene3d><a:camera prst=\"perspectiveFront\" /><a:lightRig rig=\"flat\" dir=\"tl\" /></a:scene3d>"},
       {"camera and light rig are written empty when missing; a backdrop without anchor gets an empty one",
        "<a:scene3d><a:backdrop><a:up dx=\"1\" dy=\"0\" dz=\"0\"/></a:backdrop></a:scene3d>",
        "<a:scene3d><a:camera/><a:lightRig/><a:backdrop><a:anchor/><a:norm/><a:up dx=\"1\" dy=\"0\" dz=\"0\" />"
        "</a:backdrop></a:scene3d>"}});
}

// Defaults vanish from the attributes, but the element read stays: a bevel of 76200 by 76200 with
// prst circle comes back as an empty a:bevelT, and a:sp3d with the default material and z 0 comes
// back empty. Dropping a bevel would change the shape, since its presence alone already means
// something.
TEST(DmlGeometry, ShapeThreeDReadsAndWritesBack) {
  ExpectRoundTrips<TCT_Shape3D>(
      u"a:sp3d",
      {{"bevels, colours and attributes",
        "<a:sp3d z=\"-10\" extrusionH=\"76200\" contourW=\"12700\" prstMaterial=\"metal\"><a:bevelT w=\"101600\" "
        "h=\"50800\" prst=\"angle\"/><a:bevelB prst=\"relaxedInset\"/><a:extrusionClr><a:srgbClr val=\"FF0000\"/>"
        "</a:extrusionClr><a:contourClr><a:schemeClr val=\"accent2\"/></a:contourClr></a:sp3d>",
        "<a:sp3d z=\"-10\" extrusionH=\"76200\" contourW=\"12700\" prstMaterial=\"metal\" ><a:bevelT w=\"101600\" "
        "h=\"50800\" prst=\"angle\" /><a:bevelB prst=\"relaxedInset\" /><a:extrusionClr><a:srgbClr val=\"FF0000\" />"
        "</a:extrusionClr><a:contourClr><a:schemeClr val=\"accent2\" /></a:contourClr></a:sp3d>"},
       {"a bevel read at its defaults is still a bevel",
        "<a:sp3d><a:bevelT w=\"76200\" h=\"76200\" prst=\"circle\"/><a:bevelB/></a:sp3d>",
        "<a:sp3d><a:bevelT/><a:bevelB/></a:sp3d>"},
       {"material at its default is not written", "<a:sp3d prstMaterial=\"warmMatte\" z=\"0\"/>", "<a:sp3d/>"}});
  // A 3-D shape and flat text made in code at their defaults say nothing and are not written.
  DmlProbeDoc doc;
  TCT_Shape3D shape(&doc);
  // This bevel is made directly and not by the reader, so it lacks the mark of having been read.
  // With its values at their defaults it adds nothing to the count.
  shape.bevelT = std::make_unique<TCT_Bevel>(&doc);
  // A count of 0 is what keeps the shape out of the output; the same content read from a file
  // would be written.
  EXPECT_EQ(shape.CheckAssigned(), 0);
  TCT_FlatText flat(&doc);
  // Compare the flat text read in the next test, which has the same default z and is kept.
  EXPECT_EQ(flat.CheckAssigned(), 0);
}

// Flat text without z is written back because it was read. With both alternatives present the
// group writes a:sp3d before a:flatTx, the reverse of the input, and drops neither.
TEST(DmlGeometry, TextThreeDGroup) {
  // As with the other groups, the members are read inside a host element, here a:bodyPr, which is
  // also the name they are written under.
  ExpectRoundTrips<TEG_Text3D, true>(
      u"a:bodyPr",
      {{"flat text read with z 0 is kept", "<a:bodyPr><a:flatTx/></a:bodyPr>", "<a:bodyPr><a:flatTx/></a:bodyPr>"},
       {"both alternatives, 3-D first", "<a:bodyPr><a:flatTx z=\"5\"/><a:sp3d extrusionH=\"1\"/></a:bodyPr>",
        "<a:bodyPr><a:sp3d extrusionH=\"1\" /><a:flatTx z=\"5\" /></a:bodyPr>"}});
}

}  // namespace
}  // namespace ooxml::drawingml
