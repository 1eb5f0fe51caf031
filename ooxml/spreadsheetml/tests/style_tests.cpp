// Style leaves and the style sheet: what each class reads and writes back.
#include <gtest/gtest.h>

#include "ooxml/spreadsheetml/tests/sml_testing.h"

namespace ooxml::sml {
namespace {

// Checks the style classes from single leaves up to a whole style sheet, mostly with tables of XML
// in and XML out. ExpectRoundTrips reads each case into a fresh object, compares the reports and
// then the text written back. Most cases are about when a value counts as set: a default may be
// dropped, but a 0 that means something has to stay. Where the text cannot tell a default from a
// value read, a test looks at the fields of the object. The last test takes a whole part through a
// document.
TEST(SmlFont, PropertiesReadAndWriteBack) {
  // The on/off properties are written bare when true and left out when false, so b followed by b
  // val="0" leaves nothing. A val that is no Boolean word counts as true here, unlike the locked
  // attribute of a protection, which then reads as false. The unknown attribute foo is reported
  // and still written back, after val; an unknown child is reported and dropped.
  ExpectRoundTrips<TCT_Font>(
      u"font",
      {{"bare b is bold", "<font><b/></font>", "<font><b/></font>"},
       {"b off is not written", "<font><b val=\"0\"/></font>", "<font/>"},
       {"b val that is no Boolean word reads as true", "<font><b val=\"maybe\"/></font>", "<font><b/></font>"},
       {"b val true is written bare", "<font><i val=\"true\"/><strike val=\"1\"/></font>",
        "<font><i/><strike/></font>"},
       {"bare u is a single underline, written bare", "<font><u/></font>", "<font><u/></font>"},
       {"u single written bare", "<font><u val=\"single\"/></font>", "<font><u/></font>"},
       {"u none is not written", "<font><u val=\"none\"/></font>", "<font/>"},
       {"u double keeps its val", "<font><u val=\"double\"/></font>", "<font><u val=\"double\" /></font>"},
       {"zero charset, family and size are not written",
        "<font><charset val=\"0\"/><family val=\"0\"/><sz val=\"0\"/></font>", "<font/>"},
       {"a property that comes twice replaces the first",
        "<font><sz val=\"10\"/><sz val=\"12\"/><b/><b val=\"0\"/></font>", "<font><sz val=\"12\" /></font>"},
       {"written in the class order",
        "<font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/>"
        "<vertAlign val=\"superscript\"/><charset val=\"134\"/></font>",
        "<font><name val=\"Calibri\" /><charset val=\"134\" /><family val=\"2\" /><color theme=\"1\" /><sz val=\"11\" />"
        "<vertAlign val=\"superscript\" /><scheme val=\"minor\" /></font>"},
       {"every attribute of a property is read", "<font><name foo=\"x\" val=\"Arial\"/></font>",
        "<font><name val=\"Arial\" foo=\"x\" /></font>", "Row 0: Unknown Attribute \"foo\""},
       {"an unknown child is reported", "<font><sz val=\"9\"/><blink/></font>", "<font><sz val=\"9\" /></font>",
        "Row 0: Unknown Element \"blink\""}});
}

// The property objects exist whether or not their element was in the input, so a field such as i
// can be read without a check and gives false.
TEST(SmlFont, BarePropertiesHoldTheirValues) {
  ReadInto<TCT_Font> r("<font><b/><u/><outline val=\"0\"/></font>");
  EXPECT_TRUE(r.obj.b->val);
  EXPECT_FALSE(r.obj.i->val);
  EXPECT_FALSE(r.obj.outline->val);
  // The value of an underline depends on whether its element was there: a bare u means single,
  // while a font without u has none. WasRead tells that the element was present.
  EXPECT_EQ(r.obj.u->val, ST_UnderlineValues_::single);
  EXPECT_TRUE(r.obj.u->WasRead());
  ReadInto<TCT_Font> none("<font/>");
  EXPECT_EQ(none.obj.u->val, ST_UnderlineValues_::none);
}

// Unset is -1 for rgb, indexed and theme, so palette index 0 and theme 0 can be told from a
// missing attribute and are written.
TEST(SmlColor, ValuesReadAndWriteBack) {
  // rgb is read as a number and written with eight digits: 00FF00 comes back as 0000FF00, so its
  // alpha byte is 00, not FF.
  ExpectRoundTrips<TCT_Color>(
      u"color", {{"palette index 0 is kept", "<color indexed=\"0\"/>", "<color indexed=\"0\" />"},
                 {"opaque white is a colour", "<color rgb=\"FFFFFFFF\"/>", "<color rgb=\"FFFFFFFF\" />"},
                 {"hex digits in any case", "<color rgb=\"ff00ff00\"/>", "<color rgb=\"FF00FF00\" />"},
                 {"six digits are the low bytes", "<color rgb=\"00FF00\"/>", "<color rgb=\"0000FF00\" />"},
                 {"theme 0 with a tint", "<color tint=\"-0.499984740745262\" theme=\"0\"/>",
                  "<color theme=\"0\" tint=\"-0.499984740745262\" />"},
                 {"automatic", "<color auto=\"1\"/>", "<color auto=\"1\" />"},
                 {"nothing set", "<color/>", "<color/>"}});
  ReadInto<TCT_Color> white("<color rgb=\"FFFFFFFF\"/>");
  // Opaque white must stay apart from the -1 of an unset colour. In a 32-bit integer both would
  // have the same bits, so the field has to hold FFFFFFFF as a positive number.
  EXPECT_EQ(white.obj.rgb, 0xFFFFFFFF);
  // Shows that white counts as set; otherwise the colour would be dropped on writing.
  EXPECT_EQ(white.obj.CheckAssigned(), 1);
  ReadInto<TCT_Color> unset("<color/>");
  EXPECT_EQ(unset.obj.rgb, -1);
  EXPECT_EQ(unset.obj.indexed, -1);
  EXPECT_EQ(unset.obj.theme, -1);
}

TEST(SmlFills, PatternGradientAndStops) {
  // A fill may hold a pattern and a gradient together, and reading one does not clear the other.
  // In a gradient, type linear is the default and is left out, but a stop writes its position even
  // at 0. A patternFill with nothing in it is kept because it was read, so the fill does not turn
  // into an empty one.
  ExpectRoundTrips<TCT_Fill>(
      u"fill",
      {{"pattern and gradient are both written",
        "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFF0000\"/><bgColor indexed=\"64\"/></patternFill>"
        "<gradientFill degree=\"90\"><stop position=\"0\"><color theme=\"0\"/></stop>"
        "<stop position=\"1\"><color theme=\"4\"/></stop></gradientFill></fill>",
        "<fill><patternFill patternType=\"solid\" ><fgColor rgb=\"FFFF0000\" /><bgColor indexed=\"64\" /></patternFill>"
        "<gradientFill degree=\"90\" ><stop position=\"0\" ><color theme=\"0\" /></stop>"
        "<stop position=\"1\" ><color theme=\"4\" /></stop></gradientFill></fill>"},
       {"a stop at 0 keeps its position",
        "<fill><gradientFill type=\"path\" left=\"0.5\"><stop position=\"0\"/></gradientFill></fill>",
        "<fill><gradientFill type=\"path\" left=\"0.5\" ><stop position=\"0\" /></gradientFill></fill>"},
       {"linear is not written", "<fill><gradientFill type=\"linear\"><stop position=\"0.25\"/></gradientFill></fill>",
        "<fill><gradientFill><stop position=\"0.25\" /></gradientFill></fill>"},
       {"an empty pattern read is kept", "<fill><patternFill/></fill>", "<fill><patternFill/></fill>"}});
}

TEST(SmlBorders, SidesFlagsAndEmptyBorders) {
  // A side is written when it has a colour or a style other than none: right, top and diagonal go,
  // while bottom stays for its colour alone. outline is on by default, so only its 0 is written;
  // diagonalUp is off by default, so only its 1 is.
  ExpectRoundTrips<TCT_Border>(
      u"border",
      {{"sides with style or colour",
        "<border diagonalUp=\"1\" outline=\"0\"><left style=\"thin\"><color indexed=\"64\"/></left>"
        "<right/><top style=\"none\"/><bottom><color auto=\"1\"/></bottom><diagonal/></border>",
        "<border diagonalUp=\"1\" outline=\"0\" ><left style=\"thin\" ><color indexed=\"64\" /></left>"
        "<bottom><color auto=\"1\" /></bottom></border>"},
       {"written in the class order", "<border><horizontal style=\"hair\"/><left style=\"double\"/></border>",
        "<border><left style=\"double\" /><horizontal style=\"hair\" /></border>"}});
  // Unlike an empty side, an empty border in the list is kept. Dropping one would move the borders
  // after it, and cell formats name their border by its index.
  ExpectRoundTrips<TCT_Borders>(
      u"borders",
      {{"one empty border", "<borders count=\"1\"><border/></borders>", "<borders count=\"1\" ><border/></borders>"},
       {"without count", "<borders><border/><border/></borders>", "<borders><border/><border/></borders>"}});
}

TEST(SmlFormatLeaves, AlignmentProtectionNumberFormatPalette) {
  // wrapText false and indent 0 are left out on writing, while horizontal is written back even as
  // general. The negative relativeIndent keeps its sign.
  ExpectRoundTrips<TCT_CellAlignment>(
      u"alignment",
      {{"every attribute",
        "<alignment horizontal=\"center\" vertical=\"top\" textRotation=\"90\" wrapText=\"1\" indent=\"2\" "
        "relativeIndent=\"-1\" justifyLastLine=\"1\" shrinkToFit=\"1\" readingOrder=\"2\"/>",
        "<alignment horizontal=\"center\" vertical=\"top\" textRotation=\"90\" wrapText=\"1\" indent=\"2\" "
        "relativeIndent=\"-1\" justifyLastLine=\"1\" shrinkToFit=\"1\" readingOrder=\"2\" />"},
       {"defaults are not written", "<alignment horizontal=\"general\" wrapText=\"false\" indent=\"0\"/>",
        "<alignment horizontal=\"general\" />"}});
  // locked is true unless the input says otherwise, so it is written only when false. The word
  // maybe reads as false and therefore appears as locked="0" in the output.
  ExpectRoundTrips<TCT_CellProtection>(
      u"protection",
      {{"without locked reads as locked", "<protection hidden=\"1\"/>", "<protection hidden=\"1\" />"},
       {"unlocked", "<protection locked=\"0\"/>", "<protection locked=\"0\" />"},
       {"no Boolean word reads as false", "<protection locked=\"maybe\"/>", "<protection locked=\"0\" />"}});
  // The text written back leaves out a true locked, so the field itself is checked here.
  ReadInto<TCT_CellProtection> locked("<protection hidden=\"1\"/>");
  EXPECT_TRUE(locked.obj.locked);
  // Escapes in the code are decoded on reading and made again only where needed: _x0041_ becomes a
  // plain A and stays one, while the quotation marks have to be written as entities within an
  // attribute. Id 0 is written, not taken as unset.
  ExpectRoundTrips<TCT_NumFmt>(
      u"numFmt", {{"id 0 with a code writes both", "<numFmt numFmtId=\"0\" formatCode=\"General\"/>",
                   "<numFmt numFmtId=\"0\" formatCode=\"General\" />"},
                  {"code with quotes and escapes", "<numFmt formatCode=\"&quot;x&quot;0_x0041_\" numFmtId=\"164\"/>",
                   "<numFmt numFmtId=\"164\" formatCode=\"&quot;x&quot;0A\" />"}});
  // Checks the decoded code in the object, since that is what users of the format see.
  ReadInto<TCT_NumFmt> escaped("<numFmt formatCode=\"a_x0041_b\" numFmtId=\"164\"/>");
  EXPECT_EQ(escaped.obj.formatCode, u"aAb");
  // An entry without rgb is kept and stays different from one with 00000000. The place of an entry
  // in the list is its colour index, so none may be dropped.
  ExpectRoundTrips<TCT_IndexedColors>(
      u"indexedColors",
      {{"black with alpha 0 is a palette entry",
        "<indexedColors><rgbColor rgb=\"00000000\"/><rgbColor rgb=\"00FFFFFF\"/><rgbColor/></indexedColors>",
        "<indexedColors><rgbColor rgb=\"00000000\" /><rgbColor rgb=\"00FFFFFF\" /><rgbColor/></indexedColors>"}});
}

TEST(SmlStyleSheet, ContainersAndFormats) {
  // The count is written as it was read and is not compared with the list: 5 stays 5 with a single
  // font. A count of 0 is the same as none. Whoever adds or removes fonts has to set it as well.
  ExpectRoundTrips<TCT_Fonts>(
      u"fonts",
      {{"count written as stored", "<fonts count=\"5\"><font><sz val=\"10\"/></font></fonts>",
        "<fonts count=\"5\" ><font><sz val=\"10\" /></font></fonts>"},
       {"count 0 is not written", "<fonts count=\"0\"><font><sz val=\"10\"/></font></fonts>",
        "<fonts><font><sz val=\"10\" /></font></fonts>"},
       {"empty fonts are kept: formats refer to them by position",
        "<fonts count=\"2\"><font/><font><b/></font></fonts>", "<fonts count=\"2\" ><font/><font><b/></font></fonts>"},
       {"only empty fonts, no count", "<fonts><font/></fonts>", "<fonts><font/></fonts>"},
       {"another child is reported", "<fonts><font/><fill/></fonts>", "<fonts><font/></fonts>",
        "Row 0: Unknown Element \"fill\""}});
  // The five indexes of a format are written even at 0, so an empty xf comes back with all of
  // them. The apply flags are written only when true, and as 1 whatever word was read:
  // applyFont="true" becomes "1" and applyFill="false" goes.
  ExpectRoundTrips<TCT_CellXfs>(
      u"cellXfs",
      {{"a format with nothing set writes its five indexes", "<cellXfs count=\"1\"><xf/></cellXfs>",
        "<cellXfs count=\"1\" ><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" /></cellXfs>"},
       {"flags, alignment and protection",
        "<cellXfs><xf numFmtId=\"164\" fontId=\"1\" fillId=\"2\" borderId=\"1\" xfId=\"0\" applyFont=\"true\" "
        "applyFill=\"false\" applyAlignment=\"1\" applyProtection=\"1\"><alignment wrapText=\"1\"/><protection locked=\"0\"/></xf></cellXfs>",
        "<cellXfs><xf numFmtId=\"164\" fontId=\"1\" fillId=\"2\" borderId=\"1\" xfId=\"0\" applyFont=\"1\" applyAlignment=\"1\" "
        "applyProtection=\"1\" ><alignment wrapText=\"1\" /><protection locked=\"0\" /></xf></cellXfs>"}});
  // Here 0 differs from a missing attribute: xfId 0 and builtinId 0 are written when they were
  // read, but an empty cellStyle gets neither. This is unlike xf, which fills in its indexes.
  ExpectRoundTrips<TCT_CellStyles>(
      u"cellStyles",
      {{"builtinId 0 is the Normal style and is kept",
        "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>",
        "<cellStyles count=\"1\" ><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\" /></cellStyles>"},
       {"a style with nothing set is an empty element", "<cellStyles><cellStyle/></cellStyles>",
        "<cellStyles><cellStyle/></cellStyles>"},
       {"flags",
        "<cellStyles><cellStyle name=\"x\" xfId=\"3\" iLevel=\"1\" hidden=\"1\" customBuiltin=\"1\"/></cellStyles>",
        "<cellStyles><cellStyle name=\"x\" xfId=\"3\" iLevel=\"1\" hidden=\"1\" customBuiltin=\"1\" /></cellStyles>"}});
  // Cell and table formats point to a dxf by position, so an empty one is kept. A font holding
  // just a bare underline must count as content, or the dxf would come back empty. The last case
  // gives the children out of order; they are written as font, numFmt, fill, alignment, border and
  // protection.
  ExpectRoundTrips<TCT_Dxfs>(
      u"dxfs",
      {{"an empty differential format is kept", "<dxfs count=\"1\"><dxf/></dxfs>", "<dxfs count=\"1\" ><dxf/></dxfs>"},
       {"an underline alone is a differential format's content",
        "<dxfs count=\"1\"><dxf><font><u/></font></dxf></dxfs>",
        "<dxfs count=\"1\" ><dxf><font><u/></font></dxf></dxfs>"},
       {"children in the class order",
        "<dxfs><dxf><border><left style=\"thin\"/></border><fill><patternFill><bgColor rgb=\"FFFFC7CE\"/></patternFill></fill>"
        "<font><color rgb=\"FF9C0006\"/></font><numFmt numFmtId=\"0\" formatCode=\"0\"/><protection hidden=\"1\"/>"
        "<alignment horizontal=\"left\"/></dxf></dxfs>",
        "<dxfs><dxf><font><color rgb=\"FF9C0006\" /></font><numFmt numFmtId=\"0\" formatCode=\"0\" />"
        "<fill><patternFill><bgColor rgb=\"FFFFC7CE\" /></patternFill></fill><alignment horizontal=\"left\" />"
        "<border><left style=\"thin\" /></border><protection hidden=\"1\" /></dxf></dxfs>"}});
  // pivot and table are true by default and size is 1, so just the values that differ are written,
  // as in pivot="0" or size="2". dxfId 0 names the first differential format and has to stay.
  ExpectRoundTrips<TCT_TableStyles>(
      u"tableStyles",
      {{"dxfId 0 is kept, size 1 and true flags are not written",
        "<tableStyles count=\"1\" defaultTableStyle=\"TableStyleMedium2\" defaultPivotStyle=\"PivotStyleLight16\">"
        "<tableStyle name=\"S\" pivot=\"1\" table=\"1\" count=\"2\"><tableStyleElement type=\"wholeTable\" size=\"1\" dxfId=\"0\"/>"
        "<tableStyleElement type=\"firstRowStripe\" size=\"2\" dxfId=\"1\"/></tableStyle></tableStyles>",
        "<tableStyles count=\"1\" defaultTableStyle=\"TableStyleMedium2\" defaultPivotStyle=\"PivotStyleLight16\" >"
        "<tableStyle name=\"S\" count=\"2\" ><tableStyleElement type=\"wholeTable\" dxfId=\"0\" />"
        "<tableStyleElement type=\"firstRowStripe\" size=\"2\" dxfId=\"1\" /></tableStyle></tableStyles>"},
       {"pivot off", "<tableStyles><tableStyle name=\"P\" pivot=\"0\"/></tableStyles>",
        "<tableStyles><tableStyle name=\"P\" pivot=\"0\" /></tableStyles>"}});
}

// The children come in as colors, cellXfs and fonts, and go out as fonts, cellXfs and colors.
// White is used in both a font and the recent colours, so a white taken as unset would be noticed
// in either place.
TEST(SmlStyleSheet, PartReadsAndWritesInSchemaOrder) {
  LoadedPart p;
  p.Load(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<colors><mruColors><color rgb=\"FFFFFFFF\"/></mruColors></colors>"
      "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
      "<fonts count=\"1\"><font><color rgb=\"FFFFFFFF\"/><sz val=\"10\"/></font></fonts>"
      "</styleSheet>");
  EXPECT_EQ(Joined(p.reports), "");
  // An ASSERT, because the lines after it use the pointer and the test has to stop here if it is
  // null.
  ASSERT_NE(p.doc.GetStyleSheet(), nullptr);
  EXPECT_EQ(p.doc.GetStyleSheet()->fonts->font.Count(), 1);
  // The namespace declaration read with the root is written back with it. The LF after it remains
  // because Compact removes only CR.
  EXPECT_EQ(p.Saved(),
            "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"\n>"
            "<fonts count=\"1\" ><font><color rgb=\"FFFFFFFF\" /><sz val=\"10\" /></font></fonts>"
            "<cellXfs count=\"1\" ><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" /></cellXfs>"
            "<colors><mruColors><color rgb=\"FFFFFFFF\" /></mruColors></colors></styleSheet>");
}

}  // namespace
}  // namespace ooxml::sml
