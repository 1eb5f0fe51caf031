// The drawing document over packages: a drawing part with two charts (one with its style and
// colour-style parts), a picture used twice, a picture of a type without a standard extension
// and a diagram is read, then written as the drawings of two sheets of a new package. Charts are
// numbered in the order in which they are written, each with its style parts under its own
// number; every picture is stored once; the diagram's anchor is left out; the package checker
// finds nothing wrong, and the written package reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "ooxml/binding/xpg_testing.h"
#include "ooxml/opc/tests/package_testing.h"
#include "ooxml/sheetdrawing/drawing_document.h"

namespace ooxml::sheetdrawing {
namespace {

using opc_testing::CheckPackage;
using opc_testing::MakeZip;
using opc_testing::Parts;
using opc_testing::ReadZip;

// Without a trailing slash this is the namespace bound to the r: prefix in the fragments below;
// kNs, with the slash, is the stem of the relationship types.
const std::string kRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string kChartUri = "http://schemas.openxmlformats.org/drawingml/2006/chart";

// Each triple is id, type and target. A target counts as external by its "https:" prefix alone, so
// "#Sheet1!A1" and part paths get no TargetMode and are internal.
std::string Relationships(const std::vector<std::array<std::string, 3>>& rels) {
  std::string s =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& r : rels) {
    const bool external = r[2].rfind("https:", 0) == 0;
    std::string target = r[2];
    // The search resumes one character past the ampersand just replaced. Starting again at the
    // same place would find the one that opens "&amp;" and never end. "a=1&b=2" becomes
    // "a=1&amp;b=2".
    for (std::size_t at = target.find('&'); at != std::string::npos; at = target.find('&', at + 1))
      target.replace(at, 1, "&amp;");
    s += "<Relationship Id=\"" + r[0] + "\" Type=\"" + r[1] + "\" Target=\"" + target + "\"" +
         (external ? " TargetMode=\"External\"" : "") + "/>";
  }
  return s + "</Relationships>";
}

// The style value is the chart's fingerprint: chart7.xml carries 7 and chart3.xml carries 3, so a
// chart can still be recognised after the save has given it another number.
std::string ChartPart(int style) {
  return "<?xml version=\"1.0\"?><c:chartSpace xmlns:c=\"" + kChartUri +
         "\" xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:style val=\"" +
         std::to_string(style) + "\"/><c:chart><c:autoTitleDeleted val=\"1\"/></c:chart></c:chartSpace>";
}

// With content other than c:chart, TCT_GraphicalObjectData::HandleElement marks the data Foreign
// and makes no chart, which is how a test gets a frame that holds nothing to write.
std::string Frame(const std::string& uri, const std::string& content) {
  return "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"Chart\"/><xdr:cNvGraphicFramePr/>"
         "</xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic>"
         "<a:graphicData uri=\"" +
         uri + "\">" + content + "</a:graphicData></a:graphic></xdr:graphicFrame>";
}

// The id is put in unchecked, so a test can name a relationship that is absent or of another type.
std::string ChartFrame(const std::string& id) {
  return Frame(kChartUri, "<c:chart xmlns:c=\"" + kChartUri + "\" xmlns:r=\"" + kRels + "\" r:id=\"" + id + "\"/>");
}

// Besides its image, every picture names the hyperlink relationship rId5. A test that looks at
// hyperlinks has to supply that id in the drawing's relationships.
std::string Picture(const std::string& id) {
  return "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"3\" name=\"Picture\"><a:hlinkClick xmlns:r=\"" + kRels +
         "\" r:id=\"rId5\"/></xdr:cNvPr><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill>"
         "<a:blip xmlns:r=\"" +
         kRels + "\" r:embed=\"" + id +
         "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>"
         "<xdr:spPr><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>";
}

// All anchors get the same cells, so a test tells them apart by their order and by the object they
// hold.
std::string TwoCell(const std::string& object) {
  return "<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>"
         "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>5</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>9</xdr:row>"
         "<xdr:rowOff>0</xdr:rowOff></xdr:to>" +
         object + "<xdr:clientData/></xdr:twoCellAnchor>";
}

// The root declares xdr: and a: for all the fragments above; they declare c: and r: themselves
// where they use them.
std::string DrawingPart(const std::string& anchors) {
  return "<?xml version=\"1.0\"?><xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">" +
         anchors + "</xdr:wsDr>";
}

// A workbook whose one sheet has the drawing xl/drawings/drawing1.xml with the given anchors and
// relationships; two chart parts (chart3 with style and colour-style parts) and two pictures.
std::string Package(const std::string& anchors, const std::vector<std::array<std::string, 3>>& drawing_rels) {
  const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // The numbers are chosen so that nothing can be found by guessing names: chart3 has style parts
  // numbered 9, reachable through its relationships alone, with the colours listed before the
  // style. The default for "BIN" is in capitals while the part is image.bin, so the type is found
  // only if extensions are compared without regard to case.
  Parts parts = {
      {"[Content_Types].xml",
       "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/>"
       "<Default Extension=\"BIN\" ContentType=\"image/x-emf\"/>"
       "<Override PartName=\"/xl/media/image2.xyz\" ContentType=\"image/x-test\"/></Types>"},
      {"_rels/.rels", Relationships({{"rId1", ns + "officeDocument", "xl/workbook.xml"}})},
      {"xl/workbook.xml", "<workbook/>"},
      {"xl/_rels/workbook.xml.rels", Relationships({{"rId1", ns + "worksheet", "worksheets/sheet1.xml"}})},
      {"xl/worksheets/sheet1.xml", "<worksheet/>"},
      {"xl/worksheets/_rels/sheet1.xml.rels", Relationships({{"rId1", ns + "drawing", "../drawings/drawing1.xml"}})},
      {"xl/drawings/drawing1.xml", DrawingPart(anchors)},
      {"xl/drawings/_rels/drawing1.xml.rels", Relationships(drawing_rels)},
      {"xl/charts/chart7.xml", ChartPart(7)},
      {"xl/charts/chart3.xml", ChartPart(3)},
      {"xl/charts/_rels/chart3.xml.rels",
       Relationships({{"rId1", "http://schemas.microsoft.com/office/2011/relationships/chartColorStyle", "colors9.xml"},
                      {"rId2", "http://schemas.microsoft.com/office/2011/relationships/chartStyle", "style9.xml"}})},
      {"xl/charts/style9.xml",
       "<cs:chartStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\" id=\"201\"/>"},
      {"xl/charts/colors9.xml",
       "<cs:colorStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\" meth=\"cycle\" id=\"10\"/>"},
      {"xl/media/image1.png", "PNGDATA"},
      {"xl/media/image2.xyz", "XYZDATA"},
      {"xl/media/image.bin", "EMFDATA"},
  };
  return MakeZip(parts);
}

const std::string kNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// The first chart refers to chart7 and the second to chart3, so numbering by writing order gives a
// different result from keeping or sorting the old numbers.
const std::vector<std::array<std::string, 3>> kDrawingRels = {
    {"rId1", kNs + "chart", "../charts/chart7.xml"},
    {"rId2", kNs + "image", "../media/image1.png"},
    {"rId3", kNs + "chart", "../charts/chart3.xml"},
    {"rId4", kNs + "image", "../media/image2.xyz"},
    {"rId5", kNs + "hyperlink", "https://example.com/manual?a=1&b=2"},
};

// The order of the members matters. They are initialised as declared, so bytes is filled before
// stream takes its address, and destroyed in reverse, so the package goes before the stream and
// the stream before its data.
struct ReadPackage {
  std::string bytes;
  io::TPointerMemoryStream stream;
  TOPC_XLSX package;
  explicit ReadPackage(std::string data)
      : bytes(std::move(data)), stream(bytes.data(), static_cast<std::int64_t>(bytes.size())) {
    package.OpenRead(stream, false);
  }
};

// Doc saved as the drawing of a package's only sheet: the package's bytes. Problems, when given, gets
// what the package reported.
std::string SavedAsTheOnlySheetsDrawing(TXPGDocXLSXDrawing& Doc, std::vector<std::u16string>* Problems = nullptr) {
  // Declared outside the block so that it outlives the package writing to it; the bytes are taken
  // once the package has been closed and destroyed.
  io::TMemoryStream out;
  {
    TOPC_XLSX package;
    package.OpenWrite(out, false);
    // The workbook and sheet parts stay empty. They are there to give the drawing a sheet to be
    // related to.
    io::TMemoryStream empty;
    package.WriteItem(package.CreateWorkbook(), empty);
    TOPCItem* sheet = package.CreateWorksheet(1);
    package.WriteItem(sheet, empty);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a string.
    EXPECT_NE(Doc.SaveToPackage(package, sheet, 1), nullptr);
    // Taken before Close, so the list covers the creation of the parts and the save of the
    // drawing, not the closing.
    if (Problems) *Problems = package.Problems;
    package.Close();
  }
  return std::string(out.Bytes().begin(), out.Bytes().end());
}

// The search moves on by one character, so overlapping matches count too: "aa" is found twice in
// "aaa". The markup searched for here cannot overlap itself.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(SheetDrawingPackage, ChartsAndPicturesTravelThroughThePackage) {
  // The anchors by index are 0 chart7, 1 image1, 2 chart3, 3 image2, 4 the diagram and 5 image1
  // again. The checks below use these indexes.
  const std::string source = Package(TwoCell(ChartFrame("rId1")) + TwoCell(Picture("rId2")) +
                                         TwoCell(ChartFrame("rId3")) + TwoCell(Picture("rId4")) +
                                         TwoCell(Frame("http://schemas.openxmlformats.org/drawingml/2006/diagram",
                                                       "<dgm:relIds xmlns:dgm=\"urn:d\"/>")) +
                                         TwoCell(Picture("rId2")),
                                     kDrawingRels);
  // Declared before the documents, which point to the store without owning it, so that it is
  // destroyed after them.
  workbook::TXc12GraphicManager store(nullptr);
  TXPGDocXLSXDrawing first(&store), second(&store);
  std::vector<std::string> reports;
  {
    // The source package is gone at the end of this block. Whatever is written later must come
    // from the documents and the store, not from a late read.
    ReadPackage in(source);
    // The part name is given without a leading slash here and with one for the second document;
    // both forms must find the part.
    first.LoadFromPackage(in.package, u"xl/drawings/drawing1.xml");
    // Another sheet with the same drawing: the pictures are the store's already.
    second.LoadFromPackage(in.package, u"/xl/drawings/drawing1.xml");
  }
  // Two drawings with three pictures each make six references, yet they name two media parts.
  ASSERT_EQ(store.Images.Count(), 2);
  const auto& anchors = first.GetDrawing().anchors->anchors;
  // The diagram's anchor is still counted, because reading keeps it and leaving out is decided
  // when the drawing is written.
  ASSERT_EQ(anchors.Count(), 6);
  // The cast holds because TwoCell made every anchor. The result is null for a picture's anchor,
  // so it is called with 0, 2 and 4 only.
  auto frame = [&](int i) { return static_cast<TCT_TwoCellAnchor*>(anchors.GetItems(i))->object->graphicFrame.get(); };
  ASSERT_TRUE(HasChart(*frame(0)));
  ASSERT_TRUE(HasChart(*frame(2)));
  // The frame itself exists, but its graphic data has no Chart.
  EXPECT_FALSE(HasChart(*frame(4)));
  // chart7.xml has no relationships part, so the loop over its related items finds no style to
  // read.
  EXPECT_EQ(frame(0)->graphic->graphicData->Chart->ChartStyle, nullptr);
  EXPECT_NE(frame(2)->graphic->graphicData->Chart->ChartStyle, nullptr);
  EXPECT_NE(frame(2)->graphic->graphicData->Chart->ColorStyle, nullptr);
  // The mirror of frame: valid for the picture anchors 1, 3 and 5, where object->pic is set.
  auto blip = [&](int i) {
    return static_cast<TCT_TwoCellAnchor*>(anchors.GetItems(i))->object->pic->blipFill->blip->Picture;
  };
  // Pointers are compared, not contents: the blips must share the store's own image objects, which
  // are held in the order of first reading.
  EXPECT_EQ(blip(1), store.Images.GetItems(0));
  EXPECT_EQ(blip(3), store.Images.GetItems(1));
  EXPECT_EQ(blip(5), store.Images.GetItems(0));

  io::TMemoryStream out;
  {
    TOPC_XLSX package;
    package.OpenWrite(out, false);
    TOPCItem* workbook = package.CreateWorkbook();
    io::TMemoryStream empty;
    package.WriteItem(workbook, empty);
    // Once for the whole save, before the loop. The marks left by the first sheet keep the second
    // from storing the same media again; a reset for each sheet would lose that.
    store.ResetWritten();
    for (int n = 1; n <= 2; ++n) {
      TOPCItem* sheet = package.CreateWorksheet(n);
      package.WriteItem(sheet, empty);
      TXPGDocXLSXDrawing& doc = n == 1 ? first : second;
      // Set after the loading, so the list holds reports of the writing alone. WriteElements hands
      // the current handler on to the charts as well.
      doc.SetOnError([&](TXpgPErrors& e) { reports.push_back(ToUtf8(e.LastError())); });
      ASSERT_NE(doc.SaveToPackage(package, sheet, n), nullptr);
    }
    package.Close();
  }
  const std::string written(out.Bytes().begin(), out.Bytes().end());
  EXPECT_EQ(Joined(CheckPackage(written)), "") << "relationships, content types, entries stored once";
  // One report for each drawing. It comes from CheckMembers during the CheckAssigned pass;
  // WriteMembers then skips the same anchor silently.
  EXPECT_EQ(Joined(reports),
            "Row 0: Element Not Written \"xdr:graphicFrame\"; Row 0: Element Not Written \"xdr:graphicFrame\"")
      << "the diagram of each drawing";
  const auto entries = ReadZip(written);
  std::vector<std::string> names;
  for (const auto& [name, data] : entries) names.push_back(name);
  // The first drawing turns chart7 into chart1 and chart3 into chart2, and the second makes chart3
  // and chart4 of the same pair. Only 2 and 4 come from the chart with style parts, so only they
  // have _rels, colors and style entries. The list is in name order, like the entries, with "_"
  // before "c".
  const std::vector<std::string> charts_and_media = {"xl/charts/_rels/chart2.xml.rels",
                                                     "xl/charts/_rels/chart4.xml.rels",
                                                     "xl/charts/chart1.xml",
                                                     "xl/charts/chart2.xml",
                                                     "xl/charts/chart3.xml",
                                                     "xl/charts/chart4.xml",
                                                     "xl/charts/colors2.xml",
                                                     "xl/charts/colors4.xml",
                                                     "xl/charts/style2.xml",
                                                     "xl/charts/style4.xml",
                                                     "xl/media/image1.png",
                                                     "xl/media/image2.xyz"};
  std::vector<std::string> found;
  // rfind with position 0 can match only at the start, so it tests for a prefix.
  std::copy_if(names.begin(), names.end(), std::back_inserter(found),
               [](const std::string& n) { return n.rfind("xl/charts/", 0) == 0 || n.rfind("xl/media/", 0) == 0; });
  EXPECT_EQ(Joined(found), Joined(charts_and_media)) << "charts numbered in writing order, style parts alike";
  // The space before "/>" is the writer's form; ChartPart writes none, so this matches text that
  // was parsed and written anew.
  EXPECT_NE(entries.at("xl/charts/chart1.xml").find("<c:style val=\"7\" />"), std::string::npos);
  EXPECT_NE(entries.at("xl/charts/chart2.xml").find("<c:style val=\"3\" />"), std::string::npos);
  EXPECT_NE(entries.at("xl/charts/chart4.xml").find("<c:style val=\"3\" />"), std::string::npos);
  EXPECT_NE(entries.at("xl/charts/_rels/chart2.xml.rels").find("Target=\"style2.xml\""), std::string::npos);
  EXPECT_NE(entries.at("xl/charts/_rels/chart2.xml.rels").find("Target=\"colors2.xml\""), std::string::npos);
  // Each written chart's style and colour-style parts say what the read ones said.
  for (const auto& [part, said] : {std::pair{"xl/charts/style2.xml", "id=\"201\""},
                                   {"xl/charts/style4.xml", "id=\"201\""},
                                   {"xl/charts/colors2.xml", "meth=\"cycle\" id=\"10\""},
                                   {"xl/charts/colors4.xml", "meth=\"cycle\" id=\"10\""}})
    EXPECT_NE(entries.at(part).find(said), std::string::npos) << part << ": " << entries.at(part);
  EXPECT_EQ(entries.at("xl/media/image1.png"), "PNGDATA");
  EXPECT_EQ(entries.at("xl/media/image2.xyz"), "XYZDATA");
  // Type and part name are matched as one string to show that they stand in the same entry.
  EXPECT_NE(entries.at("[Content_Types].xml").find("ContentType=\"image/x-test\" PartName=\"/xl/media/image2.xyz\""),
            std::string::npos)
      << "a picture type without a standard extension keeps its extension and content type";
  const std::string& drawing = entries.at("xl/drawings/drawing1.xml");
  EXPECT_EQ(Count(drawing, "<xdr:twoCellAnchor>"), 5) << "the diagram's anchor is left out";
  EXPECT_EQ(Count(drawing, "<c:chart "), 2);
  // Three references to two media parts: the picture used twice is embedded twice and stored once.
  EXPECT_EQ(Count(drawing, "r:embed=\""), 3);
  // Writing goes through the anchors in their order, whatever they hold, rather than charts and
  // pictures in separate runs.
  EXPECT_LT(drawing.find("<c:chart "), drawing.find("r:embed=\"")) << "first chart, then picture";
  EXPECT_EQ(Count(drawing, "r:id=\"rId5\""), 3) << "the pictures' hyperlinks";
  const std::string& rels = entries.at("xl/drawings/_rels/drawing1.xml.rels");
  // The target is unescaped when read and escaped once when written; a second escaping would give
  // "&amp;amp;" and fail here.
  EXPECT_NE(rels.find("TargetMode=\"External\" Target=\"https://example.com/manual?a=1&amp;b=2\" Type=\"" + kNs +
                      "hyperlink\" Id=\"rId5\""),
            std::string::npos)
      << "the hyperlink goes out under its id, the pictures and charts under others";

  // The written package reads back: charts with their style parts, pictures found.
  workbook::TXc12GraphicManager again(nullptr);
  TXPGDocXLSXDrawing back(&again);
  ReadPackage in(written);
  // The second sheet's drawing is the telling one: its media parts were stored while the first was
  // written, so its relationships must lead to parts it did not write itself.
  back.LoadFromPackage(in.package, u"xl/drawings/drawing2.xml");
  ASSERT_EQ(back.GetDrawing().anchors->anchors.Count(), 5);
  EXPECT_EQ(again.Images.Count(), 2);
  // Index 2 is still the chart with style parts, since the anchor left out stood behind it at 4.
  auto* chart =
      static_cast<TCT_TwoCellAnchor*>(back.GetDrawing().anchors->anchors.GetItems(2))->object->graphicFrame.get();
  ASSERT_TRUE(HasChart(*chart));
  EXPECT_NE(chart->graphic->graphicData->Chart->ColorStyle, nullptr);
}

// A shape's hyperlink to a place in the workbook is an internal relationship that names no part: it
// was looked for as a missing part, and the save wrote the hlinkClick naming no relationship.
TEST(SheetDrawingPackage, AHyperlinkIntoTheWorkbookKeepsItsRelationship) {
  const std::string source = Package(TwoCell(Picture("rId2")), {{"rId2", kNs + "image", "../media/image1.png"},
                                                                {"rId5", kNs + "hyperlink", "#Sheet1!A1"}});
  workbook::TXc12GraphicManager store(nullptr);
  TXPGDocXLSXDrawing doc(&store);
  {
    ReadPackage in(source);
    doc.LoadFromPackage(in.package, u"xl/drawings/drawing1.xml");
    TOPCItemList unread;
    // The problems are checked after this call, so that a workbook place mistaken for a part would
    // show here as well as in the load.
    in.package.LoadUnreadParts(unread);
    EXPECT_EQ(in.package.Problems.size(), 0u) << ToUtf8(in.package.Problems.empty() ? u"" : in.package.Problems[0]);
  }
  std::vector<std::u16string> problems;
  const std::string written = SavedAsTheOnlySheetsDrawing(doc, &problems);
  EXPECT_EQ(problems.size(), 0u);
  const auto entries = ReadZip(written);
  EXPECT_EQ(Count(entries.at("xl/drawings/drawing1.xml"), "r:id=\"rId5\""), 1);
  const std::string& rels = entries.at("xl/drawings/_rels/drawing1.xml.rels");
  EXPECT_NE(rels.find("Target=\"#Sheet1!A1\" Type=\"" + kNs + "hyperlink\" Id=\"rId5\""), std::string::npos) << rels;
  EXPECT_EQ(rels.find("TargetMode"), std::string::npos) << "a place in the workbook stays internal";
}

// A picture stored under ".bin", an extension whose standard type is printer settings, typed as a
// picture by the package's own default: the save typed it as printer settings.
TEST(SheetDrawingPackage, APictureKeepsTheTypeThePackageGaveItsExtension) {
  // The target starts with a slash and so is resolved from the package root, not from xl/drawings.
  const std::string source = Package(TwoCell(Picture("rId2")), {{"rId2", kNs + "image", "/xl/media/image.bin"}});
  workbook::TXc12GraphicManager store(nullptr);
  TXPGDocXLSXDrawing doc(&store);
  {
    ReadPackage in(source);
    doc.LoadFromPackage(in.package, u"xl/drawings/drawing1.xml");
  }
  const auto entries = ReadZip(SavedAsTheOnlySheetsDrawing(doc));
  // The media part gets a number of its own, image.bin becoming image1.bin, but keeps its
  // extension.
  EXPECT_EQ(entries.at("xl/media/image1.bin"), "EMFDATA");
  const std::string& types = entries.at("[Content_Types].xml");
  EXPECT_NE(types.find("ContentType=\"image/x-emf\" PartName=\"/xl/media/image1.bin\""), std::string::npos) << types;
}

// A frame whose chart reference names no chart of the drawing costs that chart, told with the id and
// the drawing's relationships part; the drawing's other objects read and are written.
TEST(SheetDrawingPackage, ChartReferencesThatNameNoChart) {
  struct Case {
    const char* title;
    std::string id;
    std::string report;
  };
  const std::string rels = "the drawing's relationships \"xl/drawings/_rels/drawing1.xml.rels\"";
  // The two cases take the two failing ways through RelatesChart: FindById returns nothing for
  // rId9, while rId2 is found but its type is not that of a chart.
  const std::vector<Case> cases = {
      {"an r:id that names no relationship of the drawing", "rId9",
       "Row 0: Drawing part \"xl/drawings/drawing1.xml\" names a chart by relationship \"rId9\", which is not in " +
           rels + ": the chart is left out"},
      {"an r:id that names a picture", "rId2",
       "Row 0: Drawing part \"xl/drawings/drawing1.xml\" names a chart by relationship \"rId2\", which is a "
       "relationship of type \"" +
           kNs + "image\" in " + rels + ": the chart is left out"},
  };
  for (const auto& c : cases) {
    ReadPackage in(Package(TwoCell(ChartFrame(c.id)) + TwoCell(Picture("rId2")), kDrawingRels));
    workbook::TXc12GraphicManager store(nullptr);
    TXPGDocXLSXDrawing doc(&store);
    std::vector<std::string> reports;
    // Set before the load, since the missing chart is reported while the part is being read.
    doc.SetOnError([&](TXpgPErrors& e) { reports.push_back(ToUtf8(e.LastError())); });
    try {
      doc.LoadFromPackage(in.package, u"xl/drawings/drawing1.xml");
    } catch (const core::Error& e) {
      ADD_FAILURE() << c.title << ": refused: " << e.what();
      // A refused load fails this case but lets the next one run.
      continue;
    }
    // Guards reports[0] below, which must not be read from an empty list.
    ASSERT_FALSE(reports.empty()) << c.title;
    EXPECT_EQ(reports[0], c.report) << c.title;
    const auto entries = ReadZip(SavedAsTheOnlySheetsDrawing(doc));
    const std::string& drawing = entries.at("xl/drawings/drawing1.xml");
    // The data still holds its ChartId, but with a package present WritesChart goes by Chart
    // alone, so the anchor is dropped rather than written with a dangling id.
    EXPECT_EQ(Count(drawing, "graphicFrame"), 0) << c.title << ": " << drawing;
    EXPECT_EQ(Count(drawing, "<xdr:pic>"), 1) << c.title << ": " << drawing;
    EXPECT_EQ(entries.count("xl/charts/chart1.xml"), 0u) << c.title;
  }
  // A missing drawing part, unlike a missing chart, leaves nothing to read and is an exception.
  ReadPackage in(Package(TwoCell(Picture("rId2")), kDrawingRels));
  TXPGDocXLSXDrawing doc(nullptr);
  try {
    doc.LoadFromPackage(in.package, u"xl/drawings/drawing7.xml");
    ADD_FAILURE() << "a part that is not in the package read";
  } catch (const core::Error& e) {
    EXPECT_EQ(std::string(e.what()), "Can not find Drawing in OPC");
  }
}

// A picture added through the workbook's picture interface: a new two-cell anchor on top, the
// picture with its non-visual part, the store's image stretched, a rectangle.
TEST(SheetDrawingPackage, APictureBuiltInCodeIsWrittenWithItsImage) {
  workbook::TXc12GraphicManager store(nullptr);
  // The three bytes are no real image. The type is passed beside them, and they must come out
  // unchanged as image1.png.
  io::TMemoryStream bytes(std::vector<std::uint8_t>{'P', 'N', 'G'});
  workbook::TXc12GraphicImage* image = store.Images.AddNew(bytes, workbook::xitPng);
  TXPGDocXLSXDrawing doc(&store);
  // Markers are column, column offset, row, row offset, so the picture ends at column 4 with
  // offset 12700 and row 9. The first image has Index 0, which gives the id 1 expected in the XML.
  void* added = doc.AddPictureAnchor({1, 0, 2, 0}, {4, 12700, 9, 0}, image->Index + 1, u"Picture 1", u"dot.png", image);
  std::vector<workbook::TXLSAnchorInfo> anchors;
  doc.GetAnchors(anchors);
  ASSERT_EQ(anchors.size(), 1u);
  EXPECT_EQ(anchors[0].Element, added);
  workbook::TXLSAnchorMarker from, to;
  workbook::TXc12GraphicImage* shown = nullptr;
  ASSERT_TRUE(doc.GetPictureAnchor(added, from, to, shown));
  EXPECT_EQ(shown, image);
  EXPECT_EQ(to.ColOff, 12700);
  EXPECT_EQ(to.Row, 9);
  // An element that is no anchor of the document is not read through.
  int other = 0;
  EXPECT_FALSE(doc.GetPictureAnchor(&other, from, to, shown));

  store.ResetWritten();
  const std::string written = SavedAsTheOnlySheetsDrawing(doc);
  EXPECT_EQ(Joined(CheckPackage(written)), "");
  const auto entries = ReadZip(written);
  EXPECT_EQ(entries.at("xl/media/image1.png"), "PNG");
  // The whole part is compared, so element order and the empty elements count: clientData is
  // written though nothing was set, and zero offsets are written out. The image is the new
  // drawing's first relationship, hence rId1.
  EXPECT_EQ(
      Compact(entries.at("xl/drawings/drawing1.xml")),
      "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" \n"
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" \n><xdr:twoCellAnchor><xdr:from>"
      "<xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>2</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to>"
      "<xdr:col>4</xdr:col><xdr:colOff>12700</xdr:colOff><xdr:row>9</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:pic>"
      "<xdr:nvPicPr><xdr:cNvPr id=\"1\" name=\"Picture 1\" descr=\"dot.png\" /><xdr:cNvPicPr><a:picLocks "
      "noChangeAspect=\"1\" /></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip xmlns:r=\"" +
          kRels +
          "\" r:embed=\"rId1\" /><a:stretch/></xdr:blipFill><xdr:spPr><a:prstGeom prst=\"rect\" /></xdr:spPr></xdr:pic>"
          "<xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>");
}

TEST(SheetDrawingPackage, NothingIsWrittenWithoutAnchors) {
  io::TMemoryStream out;
  TOPC_XLSX package;
  package.OpenWrite(out, false);
  package.CreateWorkbook();
  TOPCItem* sheet = package.CreateWorksheet(1);
  TXPGDocXLSXDrawing doc(nullptr);
  EXPECT_EQ(doc.SaveToPackage(package, sheet, 1), nullptr);
  // Returning nullptr is not enough: a relationship added before the check for anchors would leave
  // the sheet naming a drawing that was never written.
  EXPECT_EQ(sheet->GetCount(), 0) << "no drawing related to the sheet";
}

}  // namespace
}  // namespace ooxml::sheetdrawing
