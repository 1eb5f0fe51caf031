// Chart elements read and written back: values and sources, labels and series decorations,
// series and chart types, axes, plot area and legend, chart space and the chart document, as
// tables of XML in, XML out and reports. Where the chart schema and the consumers that read
// charts disagree with a plain reading of what the elements hold (a Boolean without "val" is
// true, "c:delete" and label content are alternatives, a title's text is a reference or rich
// text, line elements read are drawn, required children), the cases say so.
#include <gtest/gtest.h>

#include "ooxml/chart/gen/chart.h"
#include "ooxml/drawingml/tests/dml_testing.h"

namespace ooxml::chart {
namespace {

using drawingml::ExpectRoundTrips;

// Each case gives a title, the XML read and the exact XML expected back, so spacing counts. An
// element with attributes has a blank before its closing bracket, one without has none. The inputs
// are often out of order on purpose, to show that the writer sets the order of children and not
// the file.
TEST(ChartValues, BooleansCachesAndReferences) {
  // The value true has two spellings on input, "1" and "true", but one on output. An element
  // without "val" is not the same as an absent one: an empty c:delete deletes the labels, so
  // writing nothing for it would bring them back. A flag that was read as false is written too,
  // because presence decides here and not the value.
  ExpectRoundTrips<TCT_DLbls>(
      u"c:dLbls", {{"a Boolean without val is true and written back with its value", "<c:dLbls><c:delete/></c:dLbls>",
                    "<c:dLbls><c:delete val=\"1\" /></c:dLbls>"},
                   {"a Boolean val true is written as 1, false as 0",
                    "<c:dLbls><c:showVal val=\"true\"/><c:showCatName val=\"false\"/></c:dLbls>",
                    "<c:dLbls><c:showVal val=\"1\" /><c:showCatName val=\"0\" /></c:dLbls>"}});
  // The points come back as 3, 0, 3 and unset, neither sorted nor merged, and the count of 4 is
  // copied rather than computed. A point without idx is written with the unset number 2147483632
  // and not with 0, which would make it a second point 0. Text with blanks at its ends gets
  // xml:space="preserve", as otherwise a reader may strip them.
  ExpectRoundTrips<TCT_StrData>(
      u"c:strCache",
      {{"points keep order, gaps and duplicates; an empty value keeps its (required) element; no idx gives the unset "
        "value",
        "<c:strCache><c:ptCount val=\"4\"/><c:pt idx=\"3\"><c:v>c</c:v></c:pt><c:pt idx=\"0\"><c:v/></c:pt>"
        "<c:pt idx=\"3\"><c:v> d </c:v></c:pt><c:pt><c:v>e</c:v></c:pt></c:strCache>",
        "<c:strCache><c:ptCount val=\"4\" /><c:pt idx=\"3\" ><c:v>c</c:v></c:pt><c:pt idx=\"0\" ><c:v/></c:pt>"
        "<c:pt idx=\"3\" >"
        "<c:v xml:space=\"preserve\" > d </c:v></c:pt><c:pt idx=\"2147483632\" ><c:v>e</c:v></c:pt></c:strCache>"},
       {"a point count without val is written with the unset value", "<c:strCache><c:ptCount/></c:strCache>",
        "<c:strCache><c:ptCount val=\"2147483632\" /></c:strCache>"}});
  // The cached values must survive as text. Parsing 1.50E+2 and formatting it again could give
  // 150, and the sign of -0 is just as easily lost. The format code of the first point stays on
  // that point, beside the one for the whole cache, and the second point does not acquire one.
  ExpectRoundTrips<TCT_NumRef>(
      u"c:numRef",
      {{"formula, format code and numbers exactly as in the file",
        "<c:numRef><c:f>Sheet1!$B$2:$B$3</c:f><c:numCache><c:formatCode>0.00</c:formatCode><c:ptCount val=\"2\"/>"
        "<c:pt idx=\"0\" formatCode=\"0%\"><c:v>1.50E+2</c:v></c:pt><c:pt idx=\"1\"><c:v>-0</c:v></c:pt></c:numCache></c:numRef>",
        "<c:numRef><c:f>Sheet1!$B$2:$B$3</c:f><c:numCache><c:formatCode>0.00</c:formatCode><c:ptCount val=\"2\" />"
        "<c:pt idx=\"0\" formatCode=\"0%\" ><c:v>1.50E+2</c:v></c:pt><c:pt idx=\"1\" ><c:v>-0</c:v></c:pt></c:numCache></c:numRef>"}});
  // The reference stands after the rich text in the first input and still wins, so the choice goes
  // by kind and not by order of reading. Rich text that is written gains an a:lstStyle between
  // a:bodyPr and the paragraphs, whether or not one was read. An empty title has to stay, because
  // its mere presence has a meaning.
  ExpectRoundTrips<TCT_Title>(
      u"c:title",
      {{"a title's text is a reference or rich text: the reference wins, no empty rich beside it",
        "<c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>x</a:t></a:r></a:p></c:rich><c:strRef><c:f>A1</c:f></c:strRef></c:tx></c:title>",
        "<c:title><c:tx><c:strRef><c:f>A1</c:f></c:strRef></c:tx></c:title>"},
       {"rich text alone is written alone", "<c:title><c:tx><c:rich><a:bodyPr/><a:p/></c:rich></c:tx></c:title>",
        "<c:title><c:tx><c:rich><a:bodyPr/><a:lstStyle/><a:p/></c:rich></c:tx></c:title>"},
       {"an empty title is shown (the consumer makes its text): written back", "<c:title/>", "<c:title/>"}});
  // This is the same rule as for a title, with plain text in c:v in place of rich text: the
  // reference is read second and replaces the name. Writing both would break the choice that the
  // schema makes between them. The blanks around " a " are kept by the same xml:space attribute as
  // in the string cache.
  ExpectRoundTrips<TCT_LineSer>(
      u"c:ser", {{"a series name held as reference and as text is written as the reference",
                  "<c:ser><c:tx><c:v>Name</c:v><c:strRef><c:f>B1</c:f></c:strRef></c:tx></c:ser>",
                  "<c:ser><c:tx><c:strRef><c:f>B1</c:f></c:strRef></c:tx></c:ser>"},
                 {"a series name as text keeps its blanks", "<c:ser><c:tx><c:v> a </c:v></c:tx></c:ser>",
                  "<c:ser><c:tx><c:v xml:space=\"preserve\" > a </c:v></c:tx></c:ser>"}});
}

// These cases concern what the writer leaves out and what it does with values it cannot use:
// defaults vanish, and a container left with nothing to write may vanish with them. Where a case
// has a fourth string, it is the report expected from the load.
TEST(ChartValues, LayoutEnumerationsExtensionsAndFormats) {
  // Omission works from the inside out: an outer target is not written, which leaves
  // c:manualLayout without content, so only c:layout remains. In the second case yMode "factor"
  // disappears as a default, while "EDGE" is matched without regard to case and written as the
  // literal "edge". A width without "val" is not taken as 0, but comes back as NAN, the text of an
  // unset double.
  ExpectRoundTrips<TCT_Layout>(
      u"c:layout",
      {{"an outer layout target is the default and not written, so the manual layout holding only it goes",
        "<c:layout><c:manualLayout><c:layoutTarget val=\"outer\"/></c:manualLayout></c:layout>", "<c:layout/>"},
       {"an inner target, modes and values in their order; a mode differing only in case is read",
        "<c:layout><c:manualLayout><c:h val=\"0.5\"/><c:x val=\"0.1\"/><c:xMode val=\"EDGE\"/><c:yMode val=\"factor\"/>"
        "<c:layoutTarget val=\"inner\"/></c:manualLayout></c:layout>",
        "<c:layout><c:manualLayout><c:layoutTarget val=\"inner\" /><c:xMode val=\"edge\" /><c:x val=\"0.1\" />"
        "<c:h val=\"0.5\" /></c:manualLayout></c:layout>"},
       {"a mode that is no literal is reported and left unset; the load goes on",
        "<c:layout><c:manualLayout><c:xMode val=\"bogus\"/><c:y val=\"0.25\"/></c:manualLayout></c:layout>",
        "<c:layout><c:manualLayout><c:y val=\"0.25\" /></c:manualLayout></c:layout>",
        "Row 0: Unknown Attribute \"val=\"bogus\"\""},
       {"a double read without val is written with the unset value's text",
        "<c:layout><c:manualLayout><c:w/></c:manualLayout></c:layout>",
        "<c:layout><c:manualLayout><c:w val=\"NAN\" /></c:manualLayout></c:layout>"}});
  // Extension content belongs to other producers, so it has to pass through with its nested
  // elements and namespace declarations. The uri is written first even where it was read second.
  // The declaration before uri in the first extension causes no report, while the plain attribute
  // foo in the second does, and is kept all the same.
  ExpectRoundTrips<TCT_ExtensionList>(
      u"c:extLst",
      {{"every extension kept with its uri and whole content; an attribute before uri is kept and reported",
        "<c:extLst><c:ext xmlns:c16=\"urn:c16\" uri=\"{A}\"><c16:uniqueId val=\"{1}\"><c16:x/></c16:uniqueId></c:ext>"
        "<c:ext foo=\"1\" uri=\"{B}\"><c16:y/></c:ext></c:extLst>",
        "<c:extLst><c:ext uri=\"{A}\" xmlns:c16=\"urn:c16\" ><c16:uniqueId val=\"{1}\" ><c16:x/></c16:uniqueId></c:ext>"
        "<c:ext uri=\"{B}\" foo=\"1\" ><c16:y/></c:ext></c:extLst>",
        "Row 0: Unknown Attribute \"foo\""}});
  // The schema requires formatCode on c:numFmt, so a missing one is written as an empty string
  // instead of being left out. The sourceLinked value of 0 is kept, since it was read.
  ExpectRoundTrips<TCT_TrendlineLbl>(
      u"c:trendlineLbl", {{"a number format without a format code is written with an empty one",
                           "<c:trendlineLbl><c:numFmt sourceLinked=\"0\"/></c:trendlineLbl>",
                           "<c:trendlineLbl><c:numFmt formatCode=\"\" sourceLinked=\"0\" /></c:trendlineLbl>"}});
}

// Labels, points, error bars and trendlines mix three kinds of children: required ones that are
// written even if they were not read, optional ones dropped at their default, and alternatives of
// which one side must stay away.
TEST(ChartLabels, DataLabelsPointsTrendlinesErrorBars) {
  // c:delete must not appear beside label content, so a label that was read without it does not
  // get one with the value 0. The idx goes first wherever it was read. In the third case the empty
  // c:layout leaves nothing in the output, unlike in a plot area, and the separator needs
  // xml:space because ", " ends in a blank.
  ExpectRoundTrips<TCT_DLbl>(
      u"c:dLbl",
      {{"a label with content and no delete gets no delete (they are alternatives)",
        "<c:dLbl><c:showVal val=\"1\"/><c:idx val=\"2\"/></c:dLbl>",
        "<c:dLbl><c:idx val=\"2\" /><c:showVal val=\"1\" /></c:dLbl>"},
       {"a deleted label keeps its delete", "<c:dLbl><c:idx val=\"0\"/><c:delete val=\"1\"/></c:dLbl>",
        "<c:dLbl><c:idx val=\"0\" /><c:delete val=\"1\" /></c:dLbl>"},
       {"label content in its order: layout, text, format, shape, text properties, position, flags, separator",
        "<c:dLbl><c:idx val=\"1\"/><c:separator>, </c:separator><c:showPercent val=\"1\"/><c:dLblPos val=\"outEnd\"/>"
        "<c:numFmt formatCode=\"0%\" sourceLinked=\"0\"/><c:tx><c:rich><a:bodyPr/><a:p/></c:rich></c:tx><c:layout/></c:dLbl>",
        "<c:dLbl><c:idx val=\"1\" /><c:tx><c:rich><a:bodyPr/><a:lstStyle/><a:p/></c:rich></c:tx><c:numFmt formatCode=\"0%\" "
        "sourceLinked=\"0\" /><c:dLblPos val=\"outEnd\" /><c:showPercent val=\"1\" /><c:separator xml:space=\"preserve\" >, "
        "</c:separator></c:dLbl>"}});
  // The label for point 3 is read last but written first, because individual labels precede the
  // settings shared by the group. Its c:delete stays inside it and does not turn into a delete for
  // the collection. The flag after the unknown element shows that loading continues there, and the
  // empty leader lines show that presence alone is enough to keep them.
  ExpectRoundTrips<TCT_DLbls>(
      u"c:dLbls",
      {{"a collection without delete gets none; items first, then the shared content and leader lines",
        "<c:dLbls><c:showLeaderLines val=\"1\"/><c:showVal val=\"0\"/><c:dLbl><c:idx val=\"3\"/><c:delete val=\"1\"/></c:dLbl>"
        "</c:dLbls>",
        "<c:dLbls><c:dLbl><c:idx val=\"3\" /><c:delete val=\"1\" /></c:dLbl><c:showVal val=\"0\" /><c:showLeaderLines val=\"1\" />"
        "</c:dLbls>"},
       {"a name the label classes do not know is reported once and the load goes on",
        "<c:dLbls><c:wobble/><c:showVal val=\"1\"/></c:dLbls>", "<c:dLbls><c:showVal val=\"1\" /></c:dLbls>",
        "Row 0: Unknown Element \"c:wobble\""},
       {"leader lines read without shape properties are drawn: written back", "<c:dLbls><c:leaderLines/></c:dLbls>",
        "<c:dLbls><c:leaderLines/></c:dLbls>"}});
  // A missing idx on a data point is written as an empty element, not with the unset number that a
  // cached point gets in its idx attribute. A marker size without "val" is dropped instead, and
  // its marker lives on through the symbol. Size 7 in a marker with nothing else is enough to
  // write both.
  ExpectRoundTrips<TCT_DPt>(
      u"c:dPt", {{"a point without idx is written with an empty idx",
                  "<c:dPt><c:explosion val=\"12\"/><c:bubble3D val=\"0\"/></c:dPt>",
                  "<c:dPt><c:idx/><c:bubble3D val=\"0\" /><c:explosion val=\"12\" /></c:dPt>"},
                 {"a marker size without val is not written back, with val it is",
                  "<c:dPt><c:idx val=\"1\"/><c:marker><c:size/><c:symbol val=\"x\"/></c:marker></c:dPt>",
                  "<c:dPt><c:idx val=\"1\" /><c:marker><c:symbol val=\"x\" /></c:marker></c:dPt>"},
                 {"a marker size of 7", "<c:dPt><c:idx val=\"1\"/><c:marker><c:size val=\"7\"/></c:marker></c:dPt>",
                  "<c:dPt><c:idx val=\"1\" /><c:marker><c:size val=\"7\" /></c:marker></c:dPt>"}});
  // Both types are required children, so their defaults "both" and "fixedVal" may not be left out
  // as other defaults are. The first input has them in the reverse order, and the bar type must
  // still be written ahead of the value type. The custom amount in the second case is a literal
  // number list nested under c:plus.
  ExpectRoundTrips<TCT_ErrBars>(
      u"c:errBars",
      {{"the required bar and value types are written with their values, defaults included",
        "<c:errBars><c:errValType val=\"fixedVal\"/><c:errBarType val=\"both\"/><c:val val=\"5\"/></c:errBars>",
        "<c:errBars><c:errBarType val=\"both\" /><c:errValType val=\"fixedVal\" /><c:val val=\"5\" /></c:errBars>"},
       {"direction, other types, end caps and custom values",
        "<c:errBars><c:errDir val=\"y\"/><c:errBarType val=\"plus\"/><c:errValType val=\"cust\"/><c:noEndCap val=\"1\"/>"
        "<c:plus><c:numLit><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>2</c:v></c:pt></c:numLit></c:plus></c:errBars>",
        "<c:errBars><c:errDir val=\"y\" /><c:errBarType val=\"plus\" /><c:errValType val=\"cust\" /><c:noEndCap val=\"1\" />"
        "<c:plus><c:numLit><c:ptCount val=\"1\" /><c:pt idx=\"0\" ><c:v>2</c:v></c:pt></c:numLit></c:plus></c:errBars>"}});
  // The type is written in each of these cases, as "linear" where none was read, and it follows
  // the name. The order is dropped at its default of 2 and written at 3. In the last case the
  // period of 2 goes the same way as the default order, so only the type and the order of 3
  // remain.
  ExpectRoundTrips<TCT_Trendline>(
      u"c:trendline",
      {{"a linear type is written with its value beside other content",
        "<c:trendline><c:dispEq val=\"1\"/><c:trendlineType val=\"linear\"/></c:trendline>",
        "<c:trendline><c:trendlineType val=\"linear\" /><c:dispEq val=\"1\" /></c:trendline>"},
       {"a trendline holding only its linear type keeps the required type",
        "<c:trendline><c:trendlineType val=\"linear\"/></c:trendline>",
        "<c:trendline><c:trendlineType val=\"linear\" /></c:trendline>"},
       {"a trendline without a type gets the required type", "<c:trendline><c:name>T</c:name></c:trendline>",
        "<c:trendline><c:name>T</c:name><c:trendlineType val=\"linear\" /></c:trendline>"},
       {"order 2 is the default and not written, 3 is",
        "<c:trendline><c:trendlineType val=\"poly\"/><c:order val=\"2\"/></c:trendline>",
        "<c:trendline><c:trendlineType val=\"poly\" /></c:trendline>"},
       {"order 3",
        "<c:trendline><c:trendlineType val=\"poly\"/><c:order val=\"3\"/><c:period val=\"2\"/></c:trendline>",
        "<c:trendline><c:trendlineType val=\"poly\" /><c:order val=\"3\" /></c:trendline>"}});
}

// The same kind of child can be required in one parent and optional in another, so a default
// cannot be dropped or added by its value alone. These cases set an orientation that is always
// supplied against a grouping that is written only if it was read.
TEST(ChartLabels, OrientationGroupingAndGridlines) {
  // Scaling writes its orientation in each case, "minMax" where nothing was read, so even an empty
  // c:scaling comes back with a child. The maximum of 10 follows the orientation.
  ExpectRoundTrips<TCT_Scaling>(
      u"c:scaling", {{"minMax is written with its value", "<c:scaling><c:orientation val=\"minMax\"/></c:scaling>",
                      "<c:scaling><c:orientation val=\"minMax\" /></c:scaling>"},
                     {"maxMin is written", "<c:scaling><c:orientation val=\"maxMin\"/><c:max val=\"10\"/></c:scaling>",
                      "<c:scaling><c:orientation val=\"maxMin\" /><c:max val=\"10\" /></c:scaling>"},
                     {"an empty scaling gets its orientation", "<c:scaling/>",
                      "<c:scaling><c:orientation val=\"minMax\" /></c:scaling>"}});
  // Grouping is optional in an area chart, so the model has to tell "not read" from "read as
  // standard", though both mean the same value. An empty c:grouping counts as read and is written
  // with "standard", while a chart that holds only varyColors must not gain one. Line and bar
  // charts differ: there a missing grouping is supplied.
  ExpectRoundTrips<TCT_AreaChart>(
      u"c:areaChart",
      {{"an area chart's standard grouping read is written back with its value",
        "<c:areaChart><c:grouping val=\"standard\"/></c:areaChart>",
        "<c:areaChart><c:grouping val=\"standard\" /></c:areaChart>"},
       {"an empty one reads as standard", "<c:areaChart><c:grouping/></c:areaChart>",
        "<c:areaChart><c:grouping val=\"standard\" /></c:areaChart>"},
       {"an area chart without a grouping gets none", "<c:areaChart><c:varyColors val=\"1\"/></c:areaChart>",
        "<c:areaChart><c:varyColors val=\"1\" /></c:areaChart>"},
       {"stacked is", "<c:areaChart><c:grouping val=\"stacked\"/></c:areaChart>",
        "<c:areaChart><c:grouping val=\"stacked\" /></c:areaChart>"}});
  // Gridlines are drawn because their element exists, so an empty c:majorGridlines has to be kept,
  // or the chart would lose its lines. The output also shows what a value axis supplies by itself:
  // a scaling with its orientation, an empty c:axPos and a tick-label position of "nextTo", each
  // at its fixed place between the two axis ids.
  ExpectRoundTrips<TCT_ValAx>(
      u"c:valAx",
      {{"gridlines read without shape properties are drawn: written back empty; with them, with them",
        "<c:valAx><c:axId val=\"1\"/><c:majorGridlines/><c:minorGridlines><c:spPr><a:noFill/></c:spPr></c:minorGridlines>"
        "<c:crossAx val=\"2\"/></c:valAx>",
        "<c:valAx><c:axId val=\"1\" /><c:scaling><c:orientation val=\"minMax\" /></c:scaling><c:axPos/><c:majorGridlines/><c:minorGridlines>"
        "<c:spPr><a:noFill/></c:spPr></c:minorGridlines><c:tickLblPos val=\"nextTo\" /><c:crossAx val=\"2\" /></c:valAx>"}});
}

// Chart types share groups of children, such as the series and varyColors, and add settings of
// their own. The cases check both the order within such a group and the defaults of each type,
// which differ from one setting to the next.
TEST(ChartSeries, SeriesGroupsAndTuning) {
  // The idx values 2, 0, 1 are data and not a sort key: the position in the file decides the order
  // of the series. An axis id is valid in other chart types, so reporting it here shows that each
  // type accepts only its own children. With a first slice angle of 0 dropped, the chart is left
  // empty.
  ExpectRoundTrips<TCT_PieChart>(
      u"c:pieChart",
      {{"three series are read and written in their order",
        "<c:pieChart><c:ser><c:idx val=\"2\"/></c:ser><c:ser><c:idx val=\"0\"/></c:ser><c:ser><c:idx val=\"1\"/></c:ser>"
        "</c:pieChart>",
        "<c:pieChart><c:ser><c:idx val=\"2\" /></c:ser><c:ser><c:idx val=\"0\" /></c:ser><c:ser><c:idx val=\"1\" /></c:ser>"
        "</c:pieChart>"},
       {"an axis id is no child of a pie chart: reported, not written", "<c:pieChart><c:axId val=\"1\"/></c:pieChart>",
        "<c:pieChart/>", "Row 0: Unknown Element \"c:axId\""},
       {"a first slice angle of 0 is not written", "<c:pieChart><c:firstSliceAng val=\"0\"/></c:pieChart>",
        "<c:pieChart/>"}});
  // Direction and grouping are supplied as "col" and "clustered", but a gap width of 150 and an
  // overlap of 0 are left out. Children are gathered by kind: the mixed input gives both series
  // lines first, then the axis ids 3, 1 and unset, each kind in input order. The text "wide"
  // becomes 0 without a report, and as 0 differs from the default 150 it is written. An unknown
  // attribute follows "val" in the output.
  ExpectRoundTrips<TCT_BarChart>(
      u"c:barChart",
      {{"without direction and grouping: both written with their values",
        "<c:barChart><c:ser/><c:axId val=\"5\"/></c:barChart>",
        "<c:barChart><c:barDir val=\"col\" /><c:grouping val=\"clustered\" /><c:ser/><c:axId val=\"5\" /></c:barChart>"},
       {"a column direction read is written with its value; gap width 150 and overlap 0 are not",
        "<c:barChart><c:barDir val=\"col\"/><c:grouping val=\"clustered\"/><c:gapWidth val=\"150\"/><c:overlap val=\"0\"/>"
        "</c:barChart>",
        "<c:barChart><c:barDir val=\"col\" /><c:grouping val=\"clustered\" /></c:barChart>"},
       {"two series lines and three axis ids are kept in input order",
        "<c:barChart><c:barDir val=\"bar\"/><c:axId val=\"3\"/><c:serLines/><c:axId val=\"1\"/><c:serLines>"
        "<c:spPr><a:noFill/></c:spPr></c:serLines><c:axId/></c:barChart>",
        "<c:barChart><c:barDir val=\"bar\" /><c:grouping val=\"clustered\" /><c:serLines/><c:serLines><c:spPr><a:noFill/></c:spPr></c:serLines>"
        "<c:axId val=\"3\" /><c:axId val=\"1\" /><c:axId val=\"2147483632\" /></c:barChart>"},
       {"a gap width that is no number is kept as 0", "<c:barChart><c:gapWidth val=\"wide\"/></c:barChart>",
        "<c:barChart><c:barDir val=\"col\" /><c:grouping val=\"clustered\" /><c:gapWidth val=\"0\" /></c:barChart>"},
       {"an attribute before val is reported and kept; val is still read",
        "<c:barChart><c:overlap foo=\"1\" val=\"-20\"/></c:barChart>",
        "<c:barChart><c:barDir val=\"col\" /><c:grouping val=\"clustered\" /><c:overlap val=\"-20\" foo=\"1\" /></c:barChart>",
        "Row 0: Unknown Attribute \"foo\""}});
  // An unknown element is reported and dropped, but its children are still offered to the series,
  // which is how the category source inside c:wrapper survives at the level above. A box shape is
  // left out by its value, whereas invertIfNegative is kept at 0 because it was read.
  ExpectRoundTrips<TCT_BarSer>(
      u"c:ser",
      {{"a series without content is an empty element", "<c:ser></c:ser>", "<c:ser/>"},
       {"an element the series does not know is reported once; a category source inside it reaches the series",
        "<c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:wrapper><c:cat><c:strRef><c:f>A1</c:f></c:strRef></c:cat></c:wrapper>"
        "</c:ser>",
        "<c:ser><c:idx val=\"0\" /><c:order val=\"0\" /><c:cat><c:strRef><c:f>A1</c:f></c:strRef></c:cat></c:ser>",
        "Row 0: Unknown Element \"c:wrapper\""},
       {"a box shape is the default and not written, a cone is",
        "<c:ser><c:shape val=\"box\"/><c:invertIfNegative val=\"0\"/></c:ser>",
        "<c:ser><c:invertIfNegative val=\"0\" /></c:ser>"}});
  // The default hole size is 10, and dropping it leaves an empty chart element. In the second case
  // the hole size is read first but written after the first slice angle, as the angle belongs to
  // the part shared with pie charts.
  ExpectRoundTrips<TCT_DoughnutChart>(
      u"c:doughnutChart",
      {{"a hole size of 10 is the default and not written, 50 is",
        "<c:doughnutChart><c:holeSize val=\"10\"/></c:doughnutChart>", "<c:doughnutChart/>"},
       {"hole size 50 and the first slice angle",
        "<c:doughnutChart><c:holeSize val=\"50\"/><c:firstSliceAng val=\"90\"/>"
        "</c:doughnutChart>",
        "<c:doughnutChart><c:firstSliceAng val=\"90\" /><c:holeSize val=\"50\" /></c:doughnutChart>"}});
  // Only the scale is compared with a default, and 100 is dropped. The flags and the size meaning
  // are written because they were read: bubble3D without "val" becomes 1 and moves to the front,
  // showNegBubbles keeps its 0 and sizeRepresents its "w".
  ExpectRoundTrips<TCT_BubbleChart>(
      u"c:bubbleChart",
      {{"bubble scale 100 is not written; three-D bubbles and negative bubbles are",
        "<c:bubbleChart><c:bubbleScale val=\"100\"/><c:showNegBubbles val=\"0\"/><c:sizeRepresents val=\"w\"/>"
        "<c:bubble3D/></c:bubbleChart>",
        "<c:bubbleChart><c:bubble3D val=\"1\" /><c:showNegBubbles val=\"0\" /><c:sizeRepresents val=\"w\" /></c:bubbleChart>"}});
}

// The schema requires a style, type or grouping in several chart types, and some consumers refuse
// a chart without it. Such a child is therefore written with its value even at the default, and
// ahead of the series and axis ids.
TEST(ChartTypes, RequiredChildrenAndOrder) {
  // A style of "marker" is supplied if none was read. "dots" matches no literal, so the member
  // keeps its default and the output says "marker". The report then quotes the attribute with its
  // value, val="dots", whereas an attribute of unknown name is reported by name alone. The
  // varyColors after it proves that reading went on.
  ExpectRoundTrips<TCT_ScatterChart>(
      u"c:scatterChart",
      {{"a marker scatter style is required: written with its value",
        "<c:scatterChart><c:scatterStyle val=\"marker\"/>"
        "</c:scatterChart>",
        "<c:scatterChart><c:scatterStyle val=\"marker\" /></c:scatterChart>"},
       {"a missing scatter style is written at its default", "<c:scatterChart><c:axId val=\"1\"/></c:scatterChart>",
        "<c:scatterChart><c:scatterStyle val=\"marker\" /><c:axId val=\"1\" /></c:scatterChart>"},
       {"lineMarker is read and written back", "<c:scatterChart><c:scatterStyle val=\"lineMarker\"/></c:scatterChart>",
        "<c:scatterChart><c:scatterStyle val=\"lineMarker\" /></c:scatterChart>"},
       {"a style that is no literal is reported, the default stays, the load goes on",
        "<c:scatterChart><c:scatterStyle val=\"dots\"/><c:varyColors val=\"0\"/></c:scatterChart>",
        "<c:scatterChart><c:scatterStyle val=\"marker\" /><c:varyColors val=\"0\" /></c:scatterChart>",
        "Row 0: Unknown Attribute \"val=\"dots\"\""}});
  // "standard" is the default, but the style is a required child, so leaving it out would make the
  // chart invalid.
  ExpectRoundTrips<TCT_RadarChart>(u"c:radarChart",
                                   {{"a standard radar style is required: written with its value",
                                     "<c:radarChart><c:radarStyle val=\"standard\"/></c:radarChart>",
                                     "<c:radarChart><c:radarStyle val=\"standard\" /></c:radarChart>"}});
  // The type comes first although varyColors was read before it. A second pie size of 75 is the
  // default and disappears. The split type is written ahead of the custom split that depends on
  // it, and the points 3 and 1 inside that split keep the order of the file.
  ExpectRoundTrips<TCT_OfPieChart>(
      u"c:ofPieChart",
      {{"a pie of-pie type is required: written with its value, before the pie group",
        "<c:ofPieChart><c:varyColors val=\"1\"/><c:ofPieType val=\"pie\"/><c:secondPieSize val=\"75\"/>"
        "<c:custSplit><c:secondPiePt val=\"3\"/><c:secondPiePt val=\"1\"/></c:custSplit><c:splitType val=\"cust\"/>"
        "</c:ofPieChart>",
        "<c:ofPieChart><c:ofPieType val=\"pie\" /><c:varyColors val=\"1\" /><c:splitType val=\"cust\" /><c:custSplit>"
        "<c:secondPiePt val=\"3\" /><c:secondPiePt val=\"1\" /></c:custSplit></c:ofPieChart>"}});
  // Nothing in this input has content, yet each element carries meaning by being there: a series,
  // high-low lines, and the up and down bars. Pruning empty elements would remove the whole chart,
  // so the output must equal the input.
  ExpectRoundTrips<TCT_StockChart>(
      u"c:stockChart",
      {{"a series without content is written as an empty series; high-low lines without shape properties are drawn",
        "<c:stockChart><c:ser/><c:hiLowLines/><c:upDownBars><c:upBars/><c:downBars/></c:upDownBars></c:stockChart>",
        "<c:stockChart><c:ser/><c:hiLowLines/><c:upDownBars><c:upBars/><c:downBars/></c:upDownBars></c:stockChart>"}});
  // The input is nearly reversed, and the output puts grouping, varyColors, series and drop lines
  // before the high-low lines and the marker flag. A missing grouping is supplied as "standard"
  // here, since the chart has other content. A line chart read entirely empty stays empty instead,
  // as the plot area cases show.
  ExpectRoundTrips<TCT_LineChart>(
      u"c:lineChart",
      {{"the group's children come before the high-low lines whatever the input order; a standard grouping keeps its value",
        "<c:lineChart><c:hiLowLines/><c:marker val=\"1\"/><c:dropLines/><c:ser><c:smooth val=\"0\"/></c:ser>"
        "<c:grouping val=\"standard\"/><c:varyColors val=\"0\"/></c:lineChart>",
        "<c:lineChart><c:grouping val=\"standard\" /><c:varyColors val=\"0\" /><c:ser><c:smooth val=\"0\" /></c:ser><c:dropLines/>"
        "<c:hiLowLines/><c:marker val=\"1\" /></c:lineChart>"},
       {"a missing grouping is written with standard (it is required)",
        "<c:lineChart><c:axId val=\"1\"/></c:lineChart>",
        "<c:lineChart><c:grouping val=\"standard\" /><c:axId val=\"1\" /></c:lineChart>"}});
}

// The axis kinds share a group of children and add their own after it. The group supplies what the
// schema or the consumers need, so even a short axis comes back with scaling, position, tick-label
// position and crossing axis.
TEST(ChartAxes, AxisGroupAndKinds) {
  // A major tick mark of "cross" is dropped as the default, while the minor mark "none" is
  // written. Missing values are treated in two ways: the position becomes an empty element, but
  // tickLblSkip without "val" is written with the unset number. In the second case crossesAt is
  // read before crosses and written after it, and neither displaces the other.
  ExpectRoundTrips<TCT_CatAx>(
      u"c:catAx",
      {{"a missing position comes back empty; a tick-label position and label offset at their defaults keep their values",
        "<c:catAx><c:crossAx val=\"2\"/><c:tickLblPos val=\"nextTo\"/><c:majorTickMark val=\"cross\"/>"
        "<c:minorTickMark val=\"none\"/><c:axId val=\"1\"/><c:lblOffset val=\"100\"/><c:tickLblSkip/></c:catAx>",
        "<c:catAx><c:axId val=\"1\" /><c:scaling><c:orientation val=\"minMax\" /></c:scaling><c:axPos/><c:minorTickMark val=\"none\" />"
        "<c:tickLblPos val=\"nextTo\" /><c:crossAx val=\"2\" /><c:lblOffset val=\"100\" />"
        "<c:tickLblSkip val=\"2147483632\" /></c:catAx>"},
       {"crosses and crosses-at are both written, crosses first; a deleted axis keeps delete",
        "<c:catAx><c:axId val=\"1\"/><c:crossesAt val=\"3\"/><c:crosses val=\"autoZero\"/><c:delete val=\"1\"/>"
        "<c:axPos val=\"b\"/><c:crossAx val=\"2\"/></c:catAx>",
        "<c:catAx><c:axId val=\"1\" /><c:scaling><c:orientation val=\"minMax\" /></c:scaling><c:delete val=\"1\" /><c:axPos val=\"b\" />"
        "<c:tickLblPos val=\"nextTo\" /><c:crossAx val=\"2\" /><c:crosses val=\"autoZero\" /><c:crossesAt val=\"3\" /></c:catAx>"}});
  // A date axis writes a label offset of 100 even if none was read, as the second case shows,
  // whereas a category axis writes it only after reading one. A base time unit of "days" keeps its
  // element but loses the value, since the default is what an element without "val" means.
  // Elements unknown to both the axis and its group give one report, not two.
  ExpectRoundTrips<TCT_DateAx>(
      u"c:dateAx",
      {{"a date axis writes its label offset always, empty at 100; a time unit read is kept, days included",
        "<c:dateAx><c:axId val=\"1\"/><c:lblOffset val=\"100\"/><c:baseTimeUnit val=\"days\"/><c:crossAx val=\"2\"/>"
        "</c:dateAx>",
        "<c:dateAx><c:axId val=\"1\" /><c:scaling><c:orientation val=\"minMax\" /></c:scaling><c:axPos/><c:tickLblPos val=\"nextTo\" /><c:crossAx val=\"2\" />"
        "<c:lblOffset val=\"100\" /><c:baseTimeUnit/></c:dateAx>"},
       {"a name neither the axis nor its group knows is reported once and the load goes on",
        "<c:dateAx><c:axId val=\"1\"/><c:wobble/><c:crossAx val=\"2\"/></c:dateAx>",
        "<c:dateAx><c:axId val=\"1\" /><c:scaling><c:orientation val=\"minMax\" /></c:scaling><c:axPos/><c:tickLblPos val=\"nextTo\" /><c:crossAx val=\"2\" />"
        "<c:lblOffset val=\"100\" /></c:dateAx>",
        "Row 0: Unknown Element \"c:wobble\""}});
  // A custom unit must not bring a built-in one with it, so the built-in unit is written only if
  // it was read. At its default, "thousands", the element stays without a value; "millions" has to
  // carry its value. The empty label is kept because its presence makes it visible.
  ExpectRoundTrips<TCT_DispUnits>(u"c:dispUnits",
                                  {{"a custom unit alone is written alone (custom and built-in units are alternatives)",
                                    "<c:dispUnits><c:custUnit val=\"250\"/></c:dispUnits>",
                                    "<c:dispUnits><c:custUnit val=\"250\" /></c:dispUnits>"},
                                   {"a built-in unit read at its default is kept; an empty label is shown and kept",
                                    "<c:dispUnits><c:builtInUnit val=\"thousands\"/><c:dispUnitsLbl/></c:dispUnits>",
                                    "<c:dispUnits><c:builtInUnit/><c:dispUnitsLbl/></c:dispUnits>"},
                                   {"millions", "<c:dispUnits><c:builtInUnit val=\"millions\"/></c:dispUnits>",
                                    "<c:dispUnits><c:builtInUnit val=\"millions\" /></c:dispUnits>"}});
}

// The containers around the chart types have to keep the order of mixed children, and the
// distinction between an element that is empty and one that is absent, since either can change
// what is drawn.
TEST(ChartPlotArea, ChartTypesAxesLegendAndWalls) {
  // The children of different types share one sequence here. Collecting them by type would put
  // both bar charts ahead of the line chart and change what is drawn on top. A c:layout is
  // supplied in front even if none was read. The axes have no crossing axis in the input, so the
  // required c:crossAx is written with the unset number 2147483632.
  ExpectRoundTrips<TCT_PlotArea>(
      u"c:plotArea",
      {{"chart types and axes keep their input order (a combination chart draws them so); the layout comes first",
        "<c:plotArea><c:barChart><c:barDir val=\"col\"/></c:barChart><c:lineChart/><c:valAx><c:axId val=\"2\"/></c:valAx>"
        "<c:catAx><c:axId val=\"1\"/></c:catAx></c:plotArea>",
        "<c:plotArea><c:layout/><c:barChart><c:barDir val=\"col\" /><c:grouping val=\"clustered\" /></c:barChart><c:lineChart/><c:valAx><c:axId val=\"2\" /><c:scaling><c:orientation val=\"minMax\" /></c:scaling><c:axPos/><c:tickLblPos val=\"nextTo\" />"
        "<c:crossAx val=\"2147483632\" /></c:valAx><c:catAx><c:axId val=\"1\" /><c:scaling><c:orientation val=\"minMax\" /></c:scaling>"
        "<c:axPos/><c:tickLblPos val=\"nextTo\" /><c:crossAx val=\"2147483632\" /></c:catAx></c:plotArea>"},
       {"two bar charts stay two, in input order, around a line chart",
        "<c:plotArea><c:layout/><c:barChart><c:barDir val=\"bar\"/></c:barChart><c:lineChart/><c:barChart><c:barDir "
        "val=\"col\"/></c:barChart></c:plotArea>",
        "<c:plotArea><c:layout/><c:barChart><c:barDir val=\"bar\" /><c:grouping val=\"clustered\" /></c:barChart><c:lineChart/>"
        "<c:barChart><c:barDir val=\"col\" /><c:grouping val=\"clustered\" /></c:barChart></c:plotArea>"},
       {"a data table read is shown: written back also when empty", "<c:plotArea><c:dTable/></c:plotArea>",
        "<c:plotArea><c:layout/><c:dTable/></c:plotArea>"}});
  // A legend with content gets its position first, supplied as "r" if none was read, but a legend
  // read empty stays empty. Within an entry, text properties and delete are alternatives, so the
  // first entry gets no delete. The second has no idx and gets an empty one. The idx of 4 inside
  // the unknown element reaches the entry, though c:wobble itself is dropped.
  ExpectRoundTrips<TCT_Legend>(
      u"c:legend",
      {{"entries without a position get an empty position first; an entry with text properties gets no delete",
        "<c:legend><c:legendEntry><c:txPr><a:bodyPr/><a:p/></c:txPr><c:idx val=\"1\"/></c:legendEntry>"
        "<c:legendEntry><c:delete val=\"1\"/></c:legendEntry></c:legend>",
        "<c:legend><c:legendPos val=\"r\" /><c:legendEntry><c:idx val=\"1\" /><c:txPr><a:bodyPr/><a:lstStyle/><a:p/></c:txPr>"
        "</c:legendEntry><c:legendEntry><c:idx/><c:delete val=\"1\" /></c:legendEntry></c:legend>"},
       {"r is the default: a legend holding only it keeps it with its value",
        "<c:legend><c:legendPos val=\"r\"/></c:legend>", "<c:legend><c:legendPos val=\"r\" /></c:legend>"},
       {"a legend read empty stays empty", "<c:legend/>", "<c:legend/>"},
       {"b is kept", "<c:legend><c:legendPos val=\"b\"/><c:overlay val=\"0\"/></c:legend>",
        "<c:legend><c:legendPos val=\"b\" /><c:overlay val=\"0\" /></c:legend>"},
       {"an unknown name in an entry is reported; its content is offered to the entry",
        "<c:legend><c:legendEntry><c:wobble><c:idx val=\"4\"/></c:wobble></c:legendEntry></c:legend>",
        "<c:legend><c:legendPos val=\"r\" /><c:legendEntry><c:idx val=\"4\" /></c:legendEntry></c:legend>",
        "Row 0: Unknown Element \"c:wobble\""}});
  // A pivot format follows the rule for data points: idx is required and goes first, as an empty
  // element if it was not read. The marker symbol "none" is a real setting and has to be kept.
  ExpectRoundTrips<TCT_PivotFmts>(
      u"c:pivotFmts",
      {{"a pivot format without idx gets an empty idx",
        "<c:pivotFmts><c:pivotFmt><c:marker><c:symbol val=\"none\"/></c:marker></c:pivotFmt></c:pivotFmts>",
        "<c:pivotFmts><c:pivotFmt><c:idx/><c:marker><c:symbol val=\"none\" /></c:marker></c:pivotFmt>"
        "</c:pivotFmts>"}});
  // The 3-D view drops hPercent 100, depthPercent 100 and perspective 30, but keeps both rotations
  // and rAngAx. The letters of "title" and of "floor" both add up to 546, so a lookup by byte sum
  // must also compare the names, or one element would be read as the other. Floor, side wall and
  // back wall have different thicknesses, so a mix-up between them would show in the output.
  ExpectRoundTrips<TCT_Chart>(
      u"c:chart",
      {{"3-D view values at their defaults go, others stay; floor and walls apart; title and floor apart (equal byte sums)",
        "<c:chart><c:floor><c:thickness val=\"0\"/></c:floor><c:title/><c:view3D><c:rotX val=\"15\"/><c:hPercent val=\"100\"/>"
        "<c:rotY val=\"20\"/><c:depthPercent val=\"100\"/><c:rAngAx val=\"1\"/><c:perspective val=\"30\"/></c:view3D>"
        "<c:backWall><c:thickness val=\"2\"/></c:backWall><c:sideWall><c:thickness val=\"1\"/></c:sideWall></c:chart>",
        "<c:chart><c:title/><c:view3D><c:rotX val=\"15\" /><c:rotY val=\"20\" /><c:rAngAx val=\"1\" /></c:view3D><c:floor>"
        "<c:thickness val=\"0\" /></c:floor><c:sideWall><c:thickness val=\"1\" /></c:sideWall><c:backWall>"
        "<c:thickness val=\"2\" /></c:backWall></c:chart>"},
       {"an empty 3-D view read is written back", "<c:chart><c:view3D/></c:chart>", "<c:chart><c:view3D/></c:chart>"},
       {"blanks as gap are written; zero read is kept too (consumers differ on an absent element)",
        "<c:chart><c:dispBlanksAs val=\"gap\"/></c:chart>", "<c:chart><c:dispBlanksAs val=\"gap\" /></c:chart>"},
       // Some readers refuse the element without its value, and they differ on what it then means.
       {"blanks as zero keep their value", "<c:chart><c:dispBlanksAs val=\"zero\"/><c:plotVisOnly/></c:chart>",
        "<c:chart><c:plotVisOnly val=\"1\" /><c:dispBlanksAs val=\"zero\" /></c:chart>"},
       {"an element read without its value is written with the value it means", "<c:chart><c:dispBlanksAs/></c:chart>",
        "<c:chart><c:dispBlanksAs val=\"zero\" /></c:chart>"}});
}

// The outermost element holds settings, print data and references beside the chart. Some of these
// elements matter by their presence alone, others are dropped once they hold nothing but defaults.
TEST(ChartSpace, SettingsPrintAndReferences) {
  // Margins are six attributes written together: with only l and r read, the other four appear as
  // NAN instead of being left out. Page setup and the header and footer go if they hold only
  // defaults, such as 600 dpi with one copy, or alignment on without texts. Otherwise just the
  // differing attribute is written, as with "landscape". The header's ampersands stay escaped, and
  // the extension list goes last although it was read first.
  ExpectRoundTrips<TCT_ChartSpace>(
      u"c:chartSpace",
      {{"an existing colour mapping is written also with nothing set; settings in their order",
        "<c:chartSpace><c:clrMapOvr/><c:roundedCorners val=\"0\"/><c:lang val=\"en-US\"/><c:date1904 val=\"0\"/>"
        "<c:style val=\"2\"/></c:chartSpace>",
        "<c:chartSpace><c:date1904 val=\"0\" /><c:lang val=\"en-US\" /><c:roundedCorners val=\"0\" /><c:style val=\"2\" />"
        "<c:clrMapOvr/></c:chartSpace>"},
       {"a pivot source without format id gets an empty one; protection read is kept also empty",
        "<c:chartSpace><c:protection/><c:pivotSource><c:name>[a.xlsx]P!T</c:name></c:pivotSource></c:chartSpace>",
        "<c:chartSpace><c:pivotSource><c:name>[a.xlsx]P!T</c:name><c:fmtId/></c:pivotSource><c:protection/></c:chartSpace>"},
       {"margins read in part are written whole; page setup at its defaults goes",
        "<c:chartSpace><c:printSettings><c:pageMargins l=\"0.7\" r=\"0.7\"/><c:pageSetup orientation=\"default\" "
        "horizontalDpi=\"600\" copies=\"1\"/></c:printSettings></c:chartSpace>",
        "<c:chartSpace><c:printSettings><c:pageMargins l=\"0.7\" r=\"0.7\" t=\"NAN\" b=\"NAN\" header=\"NAN\" footer=\"NAN\" />"
        "</c:printSettings></c:chartSpace>"},
       {"landscape is written alone; header and footer with a text and alignment off",
        "<c:chartSpace><c:printSettings><c:pageSetup orientation=\"landscape\" copies=\"1\"/><c:headerFooter "
        "alignWithMargins=\"0\"><c:oddHeader>&amp;CPage &amp;P</c:oddHeader></c:headerFooter></c:printSettings></c:chartSpace>",
        "<c:chartSpace><c:printSettings><c:headerFooter alignWithMargins=\"0\" ><c:oddHeader>&amp;CPage &amp;P</c:oddHeader>"
        "</c:headerFooter><c:pageSetup orientation=\"landscape\" /></c:printSettings></c:chartSpace>"},
       {"a header and footer at its defaults without texts is not written",
        "<c:chartSpace><c:printSettings><c:headerFooter alignWithMargins=\"1\"/><c:pageMargins l=\"1\" r=\"1\" t=\"1\" "
        "b=\"1\" header=\"0.5\" footer=\"0.5\"/></c:printSettings></c:chartSpace>",
        "<c:chartSpace><c:printSettings><c:pageMargins l=\"1\" r=\"1\" t=\"1\" b=\"1\" header=\"0.5\" footer=\"0.5\" />"
        "</c:printSettings></c:chartSpace>"},
       {"the chart space's extension list is written back, last",
        "<c:chartSpace><c:extLst><c:ext uri=\"{X}\"/></c:extLst><c:date1904 val=\"1\"/></c:chartSpace>",
        "<c:chartSpace><c:date1904 val=\"1\" /><c:extLst><c:ext uri=\"{X}\" /></c:extLst></c:chartSpace>"}});
}

// The whole part through the chart document: the document element keeps its declarations in the
// order read, and the style parts ride along as trees of their own.
TEST(ChartDocument, PartWithDeclarationsAndStyleParts) {
  // The part is as a producer would write it, with an XML declaration, a line break after it and
  // three namespaces on the document element. Its plot area has no c:layout, which is the one
  // element that the expected output adds.
  const std::string part =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><c:roundedCorners val=\"0\"/>"
      "<c:chart><c:autoTitleDeleted val=\"1\"/><c:plotArea><c:pieChart><c:varyColors val=\"1\"/><c:ser><c:idx val=\"0\"/>"
      "<c:order val=\"0\"/><c:val><c:numRef><c:f>S!$B$1:$B$2</c:f></c:numRef></c:val></c:ser></c:pieChart></c:plotArea>"
      "<c:plotVisOnly val=\"1\"/></c:chart></c:chartSpace>";
  TXPGDocXLSXChart doc;
  int reports = 0;
  // The handler is set before loading, so that reports made during the load are counted. Nothing
  // in this part is unknown to the model, and any report would mean that a regular chart is
  // misread.
  doc.Errors.SetOnError([&](TXpgPErrors&) { ++reports; });
  XpgLoad(doc, part);
  EXPECT_EQ(reports, 0);
  ASSERT_NE(doc.GetChartSpace(), nullptr);
  // On the document element each declaration is followed by a line break, the last one included,
  // so the closing bracket starts a new line. The other elements are written as in the cases
  // above.
  EXPECT_EQ(
      Compact(XpgSave(doc)),
      "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"\n"
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"\n"
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"\n><c:roundedCorners val=\"0\" />"
      "<c:chart><c:autoTitleDeleted val=\"1\" /><c:plotArea><c:layout/><c:pieChart><c:varyColors val=\"1\" /><c:ser>"
      "<c:idx val=\"0\" /><c:order val=\"0\" /><c:val><c:numRef><c:f>S!$B$1:$B$2</c:f></c:numRef></c:val></c:ser>"
      "</c:pieChart></c:plotArea><c:plotVisOnly val=\"1\" /></c:chart></c:chartSpace>");

  // Saved again, the same bytes.
  EXPECT_EQ(Compact(XpgSave(doc)), Compact(XpgSave(doc)));

  // The test creates the style tree itself, as loading the chart part does not supply it. The
  // document owns the tree through a unique pointer.
  doc.ChartStyle = std::make_unique<TXpgSimpleDOM>();
  doc.ChartStyle->LoadFromString(u"<cs:chartStyle xmlns:cs=\"urn:cs\" id=\"201\"><cs:axisTitle/></cs:chartStyle>");
  EXPECT_FALSE(doc.ChartStyle->IsEmpty());
  // Style and colours are separate trees: filling the one must not create the other, so a null
  // pointer still says that there is no colour part.
  EXPECT_EQ(doc.ColorStyle, nullptr);
}

// The user shapes, the header and footer drawing and external data live in parts of their own,
// which do not travel with the chart part: their references would dangle in the part written,
// so they are dropped, each with a report, at every save; what else the part holds is written.
TEST(ChartDocument, ReferencesToPartsNotCarriedAreDroppedWithAReport) {
  TXPGDocXLSXChart doc;
  std::vector<std::string> reports;
  // The text of each report is collected here, not just a count, because the names of the dropped
  // elements and their order are part of what is checked.
  doc.Errors.SetOnError([&](TXpgPErrors& e) { reports.push_back(ToUtf8(e.LastError())); });
  XpgLoad(
      doc,
      "<c:chartSpace xmlns:c=\"urn:c\" xmlns:r=\"urn:r\"><c:roundedCorners val=\"0\"/><c:externalData r:id=\"rId1\">"
      "<c:autoUpdate val=\"0\"/></c:externalData><c:printSettings><c:pageSetup orientation=\"landscape\"/>"
      "<c:legacyDrawingHF r:id=\"rId3\"/></c:printSettings><c:userShapes r:id=\"rId2\"/></c:chartSpace>");
  // Loading accepts the references without a word. They become a problem only when a part is
  // written without the parts they point to, so the reports belong to the save.
  EXPECT_EQ(Joined(reports), "");
  // A fatal check is needed here, since the next line reads through this pointer.
  ASSERT_NE(doc.GetChartSpace(), nullptr);
  EXPECT_EQ(doc.GetChartSpace()->externalData->id, u"rId1") << "kept while the part is held";
  // The input binds its prefixes to "urn:c" and "urn:r", but the output carries the standard
  // namespaces, so what was read for these prefixes is replaced. The external data goes together
  // with its autoUpdate child. The print settings remain because the page setup in them still has
  // something to write.
  const std::string out =
      "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"\n"
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"\n"
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"\n><c:roundedCorners val=\"0\" /><c:printSettings>"
      "<c:pageSetup orientation=\"landscape\" /></c:printSettings></c:chartSpace>";
  EXPECT_EQ(Compact(XpgSave(doc)), out);
  // The reports come in the order in which the elements would have been written, and the legacy
  // drawing is reported from inside the print settings.
  EXPECT_EQ(Joined(reports),
            "Row 0: Element Not Written \"c:externalData\"; Row 0: Element Not Written \"c:legacyDrawingHF\"; "
            "Row 0: Element Not Written \"c:userShapes\"");
  // Without clearing the list, the three reports of the first save would be counted again and the
  // size would be 6.
  reports.clear();
  // A save must leave the model as it is. If it removed the references while dropping them, this
  // second save would have nothing left to report.
  EXPECT_EQ(Compact(XpgSave(doc)), out);
  EXPECT_EQ(reports.size(), 3u) << "reported at every save";
}

// Whatever the part read declared, the part written declares the chart, DrawingML and
// relationship prefixes on its document element: text and shape properties are written under "a:"
// without declarations of their own (a title's "a:bodyPr" is written empty), so a part whose
// producer declared "a:" only on those elements would otherwise not be namespace-well-formed.
// Other declarations read stay, after these three. A required choice written at its default
// carries its value, which some consumers insist on.
TEST(ChartDocument, PartDeclaresItsPrefixesAndRequiredValues) {
  const std::string c = "http://schemas.openxmlformats.org/drawingml/2006/chart";
  const std::string a = "http://schemas.openxmlformats.org/drawingml/2006/main";
  const std::string r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  // The opening tag is left without its closing bracket on purpose, so that a case can add further
  // declarations before closing it, as the one with c14 does.
  const std::string declared = "<c:chartSpace xmlns:c=\"" + c + "\"\nxmlns:a=\"" + a + "\"\nxmlns:r=\"" + r + "\"\n";
  // The input and output are std::string because they are joined from the namespace constants
  // above; the title is a plain literal.
  struct Case {
    const char* what;
    std::string in, out;
  };
  // In the first case a:bodyPr loses its own declaration, while the a:p keeps the one it was read
  // with. That repeats the binding on the document element, which XML allows. The grouping case
  // has three charts in one plot area, so it shows that the default depends on the chart type:
  // "standard" for both line charts, "clustered" for the bar chart.
  const std::vector<Case> cases = {
      {"a: declared only on the title's text elements",
       "<c:chartSpace xmlns:c=\"" + c + "\"><c:chart><c:title><c:tx><c:rich><a:bodyPr xmlns:a=\"" + a +
           "\"/><a:p xmlns:a=\"" + a +
           "\"><a:r><a:t>Q</a:t></a:r></a:p></c:rich></c:tx></c:title></c:chart></c:chartSpace>",
       declared + "><c:chart><c:title><c:tx><c:rich><a:bodyPr/><a:lstStyle/><a:p xmlns:a=\"" + a +
           "\" ><a:r><a:t>Q</a:t></a:r></a:p></c:rich></c:tx></c:title></c:chart></c:chartSpace>"},
      {"nothing declared at all", "<c:chartSpace><c:spPr><a:noFill/></c:spPr></c:chartSpace>",
       declared + "><c:spPr><a:noFill/></c:spPr></c:chartSpace>"},
      {"the three declared in another order with another kept after them",
       "<c:chartSpace xmlns:r=\"" + r + "\" xmlns:c14=\"urn:c14\" xmlns:a=\"" + a + "\" xmlns:c=\"" + c +
           "\"><c:roundedCorners val=\"0\"/></c:chartSpace>",
       declared + "xmlns:c14=\"urn:c14\"\n><c:roundedCorners val=\"0\" /></c:chartSpace>"},
      {"a line chart's grouping read empty, standard or missing is written as standard; a bar chart's as clustered",
       "<c:chartSpace xmlns:c=\"" + c +
           "\"><c:chart><c:plotArea><c:lineChart><c:grouping/><c:axId val=\"1\"/></c:lineChart>"
           "<c:lineChart><c:axId val=\"2\"/></c:lineChart><c:barChart><c:barDir val=\"col\"/><c:grouping/>"
           "<c:axId val=\"3\"/></c:barChart></c:plotArea></c:chart></c:chartSpace>",
       declared +
           "><c:chart><c:plotArea><c:layout/><c:lineChart><c:grouping val=\"standard\" /><c:axId val=\"1\" />"
           "</c:lineChart><c:lineChart><c:grouping val=\"standard\" /><c:axId val=\"2\" /></c:lineChart><c:barChart>"
           "<c:barDir val=\"col\" /><c:grouping val=\"clustered\" /><c:axId val=\"3\" /></c:barChart></c:plotArea></c:chart>"
           "</c:chartSpace>"},
      {"an axis's orientation and tick-label position are written with their defaults; a legend read empty stays empty",
       "<c:chartSpace xmlns:c=\"" + c +
           "\"><c:chart><c:plotArea><c:catAx><c:axId val=\"1\"/><c:scaling><c:orientation/>"
           "</c:scaling><c:axPos val=\"b\"/><c:crossAx val=\"2\"/></c:catAx></c:plotArea><c:legend/></c:chart></c:chartSpace>",
       declared +
           "><c:chart><c:plotArea><c:layout/><c:catAx><c:axId val=\"1\" /><c:scaling><c:orientation val=\"minMax\" />"
           "</c:scaling><c:axPos val=\"b\" /><c:tickLblPos val=\"nextTo\" /><c:crossAx val=\"2\" /></c:catAx>"
           "</c:plotArea><c:legend/></c:chart></c:chartSpace>"},
  };
  for (const Case& k : cases) {
    // The loop runs through one shared set of checks, so the trace is what names the failing case
    // in the test output.
    SCOPED_TRACE(k.what);
    // A new document for each case keeps declarations and content of the previous one out of the
    // result.
    TXPGDocXLSXChart doc;
    std::vector<std::string> reports;
    doc.Errors.SetOnError([&](TXpgPErrors& e) { reports.push_back(ToUtf8(e.LastError())); });
    XpgLoad(doc, k.in);
    // None of these inputs may cause a report, not even the one without declarations: its prefixes
    // are accepted as they stand.
    EXPECT_EQ(Joined(reports), "");
    EXPECT_EQ(Compact(XpgSave(doc)), k.out);
    // Adding declarations and defaults must not pile up. If a save stored them in the model as
    // further entries, the second output would differ from the first.
    EXPECT_EQ(Compact(XpgSave(doc)), k.out) << "saved again";
  }
}

}  // namespace
}  // namespace ooxml::chart
