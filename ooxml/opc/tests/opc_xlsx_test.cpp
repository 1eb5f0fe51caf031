/*
 * Drives TOPC_XLSX in both directions. The writing tests create parts in an in-memory package,
 * close it, then unzip the bytes and check names, targets, relationship types and content types.
 * The reading test builds a small ZIP by hand and asks for its parts by relationship id. One rule
 * runs through them all: a part is reached through its parent, so the workbook comes before its
 * sheets, and a sheet, table, drawing or chart comes before whatever hangs under it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/unicode.h"
#include "ooxml/opc/opc_xlsx.h"
#include "ooxml/opc/tests/package_testing.h"

namespace ooxml {
namespace {

std::string U8(const std::u16string& s) { return core::utf16_to_utf8(s); }

// Copies the characters byte for byte into a stream, so a short literal can serve as the content
// of a part.
io::TMemoryStream Bytes(const std::string& s) {
  return io::TMemoryStream(std::vector<std::uint8_t>(s.begin(), s.end()));
}

std::string Written(io::TMemoryStream& out) { return std::string(out.Bytes().begin(), out.Bytes().end()); }

// Every kind of part of the creation table, with the target, type, content type and part name it
// must get, created in one package that is then checked as a whole.
TEST(OPCXlsx, CreationTable) {
  // The rows run strictly in table order against one package. That order is part of the test,
  // because numbering and parent items depend on what was created before.
  io::TMemoryStream out;
  TOPC_XLSX opc;
  opc.OpenWrite(out, false);
  auto data = Bytes("<x/>");
  // One expected result per creation call. The call is held as a function, so building the table
  // creates nothing and each part appears only when the loop reaches its row.
  struct Row {
    std::function<TOPCItem*()> create;
    // The target is relative to the folder of the parent part, while the part name is counted from
    // the package root. For a drawing under xl/worksheets/sheet1.xml, "../drawings/drawing1.xml"
    // therefore becomes "xl/drawings/drawing1.xml".
    const char* target;
    const char16_t* type;
    const char16_t* content;  // nullptr: typed by a Default
    const char* part;
  };
  // Filled in by the rows as they run and read by later rows through the reference captures. A row
  // that uses sheet, table, chart, link or def must stay below the row that sets it, or it would
  // pass a null parent.
  TOPCItem *sheet = nullptr, *table = nullptr, *chart = nullptr, *link = nullptr, *def = nullptr;
  // The workbook row has to precede the styles row, since CreateStyles throws while no workbook is
  // open. The core properties row stays first because the relationship id checked after the loop
  // depends on it.
  const std::vector<Row> rows = {
      {[&] { return opc.AddCoreProperties(data); }, "docProps/core.xml", reltype::kCoreProperties,
       contenttype::kCoreProperties, "docProps/core.xml"},
      {[&] { return opc.CreateWorkbook(); }, "xl/workbook.xml", reltype::kOfficeDocument, contenttype::kWorkbook,
       "xl/workbook.xml"},
      {[&] { return opc.AddAppProperties(data); }, "docProps/app.xml", reltype::kExtendedProperties,
       contenttype::kExtendedProperties, "docProps/app.xml"},
      {[&] { return opc.AddTheme(data, 1); }, "theme/theme1.xml", reltype::kTheme, contenttype::kTheme,
       "xl/theme/theme1.xml"},
      {[&] { return sheet = opc.CreateWorksheet(1); }, "worksheets/sheet1.xml", reltype::kWorksheet,
       contenttype::kWorksheet, "xl/worksheets/sheet1.xml"},
      {[&] { return opc.CreateChartsheet(2); }, "chartsheets/sheet2.xml", reltype::kChartsheet,
       contenttype::kChartsheet, "xl/chartsheets/sheet2.xml"},
      {[&] { return opc.CreateStyles(); }, "styles.xml", reltype::kStyles, contenttype::kStyles, "xl/styles.xml"},
      {[&] { return opc.CreateSharedStrings(); }, "sharedStrings.xml", reltype::kSharedStrings,
       contenttype::kSharedStrings, "xl/sharedStrings.xml"},
      {[&] { return opc.CreateConnections(); }, "connections.xml", reltype::kConnections, contenttype::kConnections,
       "xl/connections.xml"},
      {[&] { return link = opc.CreateExternalLink(1); }, "externalLinks/externalLink1.xml", reltype::kExternalLink,
       contenttype::kExternalLink, "xl/externalLinks/externalLink1.xml"},
      {[&] { return def = opc.CreatePivotCacheDefinition(nullptr, 1); }, "pivotCache/pivotCacheDefinition1.xml",
       reltype::kPivotCacheDefinition, contenttype::kPivotCacheDefinition, "xl/pivotCache/pivotCacheDefinition1.xml"},
      {[&] { return opc.CreatePivotCacheRecords(def, 1); }, "pivotCacheRecords1.xml", reltype::kPivotCacheRecords,
       contenttype::kPivotCacheRecords, "xl/pivotCache/pivotCacheRecords1.xml"},
      {[&] { return opc.CreateDrawing(sheet, 1); }, "../drawings/drawing1.xml", reltype::kDrawing,
       contenttype::kDrawing, "xl/drawings/drawing1.xml"},
      {[&] { return opc.CreateVmlDrawing(sheet, 1); }, "../drawings/vmlDrawing1.vml", reltype::kVmlDrawing, nullptr,
       "xl/drawings/vmlDrawing1.vml"},
      {[&] { return opc.CreateComments(sheet, 1); }, "../comments1.xml", reltype::kComments, contenttype::kComments,
       "xl/comments1.xml"},
      {[&] { return table = opc.CreateTable(sheet); }, "../tables/table1.xml", reltype::kTable, contenttype::kTable,
       "xl/tables/table1.xml"},
      {[&] { return opc.CreateQueryTable(table); }, "../queryTables/queryTable1.xml", reltype::kQueryTable,
       contenttype::kQueryTable, "xl/queryTables/queryTable1.xml"},
      {[&] { return opc.CreatePivotTable(); }, "../pivotTables/pivotTable1.xml", reltype::kPivotTable,
       contenttype::kPivotTable, "xl/pivotTables/pivotTable1.xml"},
      {[&] { return chart = opc.CreateChart(); }, "../charts/chart1.xml", reltype::kChart, contenttype::kChart,
       "xl/charts/chart1.xml"},
      {[&] { return opc.CreateChartStyle(chart); }, "style1.xml", reltype::kChartStyle, contenttype::kChartStyle,
       "xl/charts/style1.xml"},
      {[&] { return opc.CreateChartColors(chart); }, "colors1.xml", reltype::kChartColorStyle,
       contenttype::kChartColorStyle, "xl/charts/colors1.xml"},
      {[&] { return opc.CreateImage(1, u"png"); }, "../media/image1.png", reltype::kImage, nullptr,
       "xl/media/image1.png"},
  };
  std::vector<std::string> parts;
  for (const Row& r : rows) {
    TOPCItem* item = r.create();
    // A null item ends the test here, before the checks below dereference it.
    ASSERT_NE(item, nullptr) << r.target;
    EXPECT_EQ(U8(item->GetTarget()), r.target);
    EXPECT_EQ(item->RelType, r.type) << r.target;
    EXPECT_EQ(U8(item->GetPartName()), r.part);
    EXPECT_EQ(item->OpenMode, kOPCWriting) << r.target;
    // Overrides are listed under absolute names, so the slash is put in front: "xl/styles.xml" is
    // looked up as "/xl/styles.xml".
    int o = opc.ContentTypes().IndexOfOverride(u"/" + item->GetPartName());
    if (r.content) {
      // The index must be known to be valid before GetItem uses it; a part without an override
      // gives -1.
      ASSERT_GE(o, 0) << r.part;
      EXPECT_EQ(opc.ContentTypes().GetItem(o)->ContentType, r.content);
    } else {
      // The vml and png parts must have no override of their own, because their extension already
      // gives them a type.
      EXPECT_EQ(o, -1) << r.part;
    }
    // Some creation calls were handed the data themselves. Only a part the package does not hold
    // yet is written here, so that no part is written twice.
    if (!opc.HasPart(item->GetPartName())) opc.WriteItem(item, data);
    parts.push_back(r.part);
  }
  // Core properties came first: the workbook is the root's second relationship.
  EXPECT_EQ(opc.WorkbookItem->GetId(), "rId2");
  std::string id;
  // The new relationship's id comes back through the last argument. Looking it up on the sheet
  // shows that the part was attached to that sheet.
  opc.AddPrinterSettings(sheet, data, id);
  EXPECT_EQ(U8(sheet->GetTargetOfId(id)), "../printerSettings/printerSettings1.bin");
  // The path of the linked book is an external relationship: it names a file outside the package,
  // so it is not added to the parts expected in the ZIP.
  TOPCItem* link_path = opc.CreateExternalLinkPath(link, u"file:///C:/data/book.xlsx");
  EXPECT_EQ(link_path->TargetMode, kOPCExternal);
  // The bytes are taken only after Close, because a ZIP archive ends with its central directory.
  opc.Close();
  std::string bytes = Written(out);
  // CheckPackage returns a list of problems. Comparing it with an empty list makes a failure print
  // each of them.
  EXPECT_EQ(opc_testing::CheckPackage(bytes), std::vector<std::string>{});
  auto entries = opc_testing::ReadZip(bytes);
  for (const auto& p : parts) EXPECT_TRUE(entries.count(p)) << p;
  EXPECT_TRUE(entries.count("xl/printerSettings/printerSettings1.bin"));
}

// Runs two saves through the same object to show which state survives Clear and which does not,
// and that a package takes exactly one workbook, created before the parts that belong to it.
TEST(OPCXlsx, CountersAndWorkbookRules) {
  TOPC_XLSX opc;
  for (int save = 0; save < 2; ++save) {
    io::TMemoryStream out;
    opc.Clear();
    opc.OpenWrite(out, false);
    try {
      opc.CreateStyles();
      // Reached only if nothing was thrown. FAIL returns from the test, so the second pass is then
      // not run.
      FAIL();
    } catch (const workbook::Exception& x) {
      EXPECT_STREQ(x.what(), "OPC Workbook is not open.");
    }
    opc.CreateWorkbook();
    try {
      opc.CreateWorkbook();
      FAIL();
    } catch (const workbook::Exception& x) {
      EXPECT_STREQ(x.what(), "OPC workbook is open");
    }
    TOPCItem* sheet = opc.CreateWorksheet(1);
    opc.CreateDrawing(sheet, 1);
    TOPCItem* chart = nullptr;
    // The first pass creates charts 1 to 3 and the second 4 to 6; chart is left pointing at the
    // last one.
    for (int i = 0; i < 3; ++i) chart = opc.CreateChart();
    // Style and colors take the number of their chart instead of counting for themselves: the
    // single style of the first pass is style3.xml, not style1.xml.
    TOPCItem* style = opc.CreateChartStyle(chart);
    TOPCItem* colors = opc.CreateChartColors(chart);
    auto data = Bytes("x");
    std::string id;
    opc.AddPrinterSettings(sheet, data, id);
    // Charts keep counting across saves; printer settings start again.
    std::string n = std::to_string(3 + save * 3);
    EXPECT_EQ(U8(chart->GetTarget()), "../charts/chart" + n + ".xml");
    EXPECT_EQ(U8(style->GetTarget()), "style" + n + ".xml");
    EXPECT_EQ(U8(colors->GetTarget()), "colors" + n + ".xml");
    EXPECT_EQ(U8(sheet->GetTargetOfId(id)), "../printerSettings/printerSettings1.bin");
    opc.Close();
    // Close drops the workbook item, so a pointer taken from WorkbookItem must not be used after
    // it.
    EXPECT_EQ(opc.WorkbookItem, nullptr);
  }
}

// Parts whose extension no standard Default covers still get a content type.
TEST(OPCXlsx, EveryWrittenPartGetsAContentType) {
  io::TMemoryStream out;
  TOPC_XLSX opc;
  opc.OpenWrite(out, false);
  // Every part gets these same bytes, so the different types expected below can come only from the
  // part names.
  auto data = Bytes("GIF89a");
  opc.WriteItem(opc.CreateWorkbook(), data);
  TOPCItem* sheet = opc.CreateWorksheet(1);
  opc.WriteItem(sheet, data);
  opc.WriteItem(opc.CreateDrawing(sheet, 1), data);
  for (const char16_t* ext : {u"gif", u"jpg", u"tiff", u"svg", u"xyz", u"png"}) {
    // Being static, the counter keeps its value from one extension to the next, giving image
    // numbers 1 to 6. A plain local would start again each time and number every image 1. The
    // checks below do not depend on the numbers.
    static int n = 0;
    opc.WriteItem(opc.CreateImage(++n, ext), data);
  }
  // Seen from xl/worksheets the target resolves to xl/embeddings/noextension. Without an extension
  // no Default entry can match, so this part needs an override under its own name.
  TOPCItem* odd = opc.CreateItem(sheet, u"t", u"../embeddings/noextension", u"");
  opc.WriteItem(odd, data);
  opc.Close();
  std::string bytes = Written(out);
  EXPECT_EQ(opc_testing::CheckPackage(bytes), std::vector<std::string>{});
  std::string types = opc_testing::ReadZip(bytes)["[Content_Types].xml"];
  // These are plain substring searches, so they also fix the order of the attributes, with
  // ContentType ahead of PartName in an override.
  for (const char* s :
       {"Extension=\"gif\" ContentType=\"image/gif\"", "Extension=\"jpg\" ContentType=\"image/jpeg\"",
        "Extension=\"tiff\" ContentType=\"image/tiff\"", "Extension=\"svg\" ContentType=\"image/svg+xml\"",
        "Extension=\"xyz\" ContentType=\"application/octet-stream\"",
        "ContentType=\"application/octet-stream\" PartName=\"/xl/embeddings/noextension\""}) {
    EXPECT_NE(types.find(s), std::string::npos) << s << "\n" << types;
  }
}

// A package with every kind of part the reader asks for, read through the reading table.
TEST(OPCXlsx, ReadingTable) {
  // Builds one relationship element. The strings go in unescaped, so the arguments must not
  // contain characters that are special in XML.
  auto rel = [](const std::string& id, const char16_t* type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + U8(type) + "\" Target=\"" + target + "\"/>";
  };
  auto rels = [](const std::vector<std::string>& list) {
    std::string s = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const auto& r : list) s += r;
    return s + "</Relationships>";
  };
  // Each part's content is a short word of its own, so the text a read returns tells which part
  // was opened. The bodies need not be valid XML, as the test only compares their bytes.
  opc_testing::Parts parts = {
      {"[Content_Types].xml", "<Types><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
      {"_rels/.rels", rels({rel("rId1", reltype::kOfficeDocument, "xl/workbook.xml"),
                            rel("rId2", reltype::kCoreProperties, "docProps/core.xml")})},
      {"docProps/core.xml", "core"},
      {"xl/workbook.xml", "workbook"},
      {"xl/_rels/workbook.xml.rels",
       rels({rel("rId1", reltype::kWorksheet, "worksheets/sheet1.xml"), rel("rId2", reltype::kStyles, "styles.xml"),
             rel("rId3", reltype::kChartsheet, "chartsheets/sheet2.xml"),
             rel("rId4", reltype::kCalcChain, "calcChain.xml"),
             rel("rId5", reltype::kPivotCacheDefinition, "pivotCache/pivotCacheDefinition1.xml")})},
      {"xl/styles.xml", "styles"},
      {"xl/calcChain.xml", "calc"},
      {"xl/chartsheets/sheet2.xml", "chartsheet"},
      {"xl/pivotCache/pivotCacheDefinition1.xml", "pcdef"},
      {"xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels",
       rels({rel("rId1", reltype::kPivotCacheRecords, "pivotCacheRecords1.xml")})},
      {"xl/pivotCache/pivotCacheRecords1.xml", "pcrec"},
      {"xl/worksheets/sheet1.xml", "sheet"},
      {"xl/worksheets/_rels/sheet1.xml.rels",
       rels({rel("rId1", reltype::kDrawing, "../drawings/drawing1.xml"),
             rel("rId2", reltype::kComments, "../comments1.xml"), rel("rId3", reltype::kTable, "../tables/table1.xml"),
             rel("rId4", reltype::kPivotTable, "../pivotTables/pivotTable1.xml"),
             rel("rId5", reltype::kVmlDrawing, "../drawings/vmlDrawing1.vml")})},
      {"xl/drawings/drawing1.xml", "drawing"},
      {"xl/drawings/_rels/drawing1.xml.rels",
       rels({rel("rId1", reltype::kImage, "../media/image1.png"), rel("rId2", reltype::kChart, "../charts/chart1.xml"),
             rel("rId3", reltype::kImage, "../media/image2.png")})},
      {"xl/media/image1.png", "png1"},
      {"xl/media/image2.png", "png2"},
      {"xl/charts/chart1.xml", "chart"},
      {"xl/comments1.xml", "comments"},
      {"xl/drawings/vmlDrawing1.vml", "vml"},
      {"xl/tables/table1.xml", "table"},
      {"xl/pivotTables/pivotTable1.xml", "pivot"},
      {"xl/pivotTables/_rels/pivotTable1.xml.rels",
       rels({rel("rId1", reltype::kPivotCacheDefinition, "../pivotCache/pivotCacheDefinition1.xml")})},
  };
  std::string bytes = opc_testing::MakeZip(parts);
  io::TPointerMemoryStream in(bytes.data(), bytes.size());
  TOPC_XLSX opc;
  opc.OpenRead(in, false);
  // Turns an absent part into "(nil)", which keeps it apart from a part that exists but is empty.
  auto text = [](std::unique_ptr<io::TStream> s) {
    if (!s) return std::string("(nil)");
    std::string r(static_cast<std::size_t>(s->GetSize()), '\0');
    s->ReadBuffer(r.data(), static_cast<std::int64_t>(r.size()));
    return r;
  };
  // Returns the text of the exception, or "(no error)" when none came, so a call that wrongly
  // succeeds shows up as a mismatch.
  auto message = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const workbook::Exception& x) {
      return std::string(x.what());
    }
    return std::string("(no error)");
  };
  EXPECT_EQ(text(opc.ReadWorkbook()), "workbook");
  EXPECT_EQ(text(opc.ReadCoreProperties()), "core");
  EXPECT_EQ(text(opc.ReadStyles()), "styles");
  // The workbook has no relationship of this type. An optional part that is absent gives a null
  // stream, not an exception.
  EXPECT_EQ(text(opc.ReadSharedStrings()), "(nil)");
  EXPECT_EQ(text(opc.ReadConnections()), "(nil)");
  EXPECT_TRUE(opc.IsChartsheet("rId3"));
  EXPECT_FALSE(opc.IsChartsheet("rId1"));
  // The id is written in lower case on purpose: the lookup must find rId3 regardless of case.
  EXPECT_EQ(text(opc.ReadChartsheet("rid3")), "chartsheet");
  opc.CloseSheet();
  EXPECT_EQ(message([&] { opc.ReadWorksheet("rId9"); }), "Can not find worksheet in OPC");
  // The failed read must not leave a half-opened sheet behind as the current one.
  EXPECT_EQ(opc.SheetItem, nullptr);
  EXPECT_EQ(text(opc.ReadPivotCacheDefinition("rId5")), "pcdef");
  // The first id is the definition's in the workbook, the second the records' in that definition.
  // The two failures that follow break one of them at a time and expect different messages.
  EXPECT_EQ(text(opc.ReadPivotCacheRecords("rId5", "rId1")), "pcrec");
  EXPECT_EQ(message([&] { opc.ReadPivotCacheRecords("rId7", "rId1"); }),
            "Can not find pivotCacheDefintion rId7 in OPC");
  EXPECT_EQ(message([&] { opc.ReadPivotCacheRecords("rId5", "rId2"); }), "Can not find pivotCacheRecords rId2 in OPC");
  // rId1 exists but is a worksheet, so the complaint is about the type and not about a missing
  // item.
  EXPECT_EQ(message([&] { opc.ReadExternalLink("rId1"); }),
            "OPC Item is not of excpected type \"" + U8(reltype::kExternalLink) + "\"");
  // This sheet stays open until CloseSheet below. The table, VML and drawing ids in between are
  // looked up among its relationships, where rId1 is the drawing and no longer the worksheet.
  EXPECT_EQ(text(opc.ReadWorksheet("rId1")), "sheet");
  EXPECT_EQ(message([&] { opc.ReadTable("rId1"); }),
            "OPC Item is not of excpected type \"" + U8(reltype::kTable) + "\"");
  EXPECT_EQ(text(opc.ReadVmlDrawing("rId5")), "vml");
  EXPECT_EQ(message([&] { opc.ReadVmlDrawing("rId8"); }), "Can not find VmlDrawing rId8 in OPC");
  EXPECT_EQ(text(opc.ReadTable("rId3")), "table");
  // Takes no id, since it works on the table that was just opened, and that table has no
  // relationships.
  EXPECT_EQ(text(opc.ReadQueryTable()), "(nil)");
  opc.CloseTable();
  EXPECT_EQ(text(opc.ReadDrawing("rId1")), "drawing");
  std::vector<std::string> ids;
  EXPECT_TRUE(opc.GetDrawingImageIds(ids));
  // The ids come in relationship order, and the chart at rId2 is left out.
  EXPECT_EQ(ids, (std::vector<std::string>{"rId1", "rId3"}));
  std::u16string target;
  // Only the second image is read. The target comes back as written in the relationship, not
  // resolved to a part name.
  EXPECT_EQ(text(opc.ReadImage("rId3", target)), "png2");
  EXPECT_EQ(U8(target), "../media/image2.png");
  EXPECT_EQ(text(opc.ReadChart("rId2")), "chart");
  EXPECT_EQ(message([&] { opc.ReadChart("rId4"); }), "Can not find Chart in OPC");
  opc.CloseDrawing();
  ids.clear();
  EXPECT_TRUE(opc.GetSheetPivotTableIds(ids));
  EXPECT_EQ(text(opc.ReadPivotTable("rId4")), "pivot");
  opc.CloseSheet();
  // Closing needs an open sheet, so a second close in a row is an error.
  EXPECT_EQ(message([&] { opc.CloseSheet(); }), "Close on not open OPC Item.");
  // The id here is the sheet's in the workbook, not that of the comments part, and no sheet has to
  // be open. An unknown sheet gives a null stream, whereas GetSheetRelTarget throws for one.
  EXPECT_EQ(text(opc.ReadComments("rId1")), "comments");
  EXPECT_EQ(text(opc.ReadComments("rId42")), "(nil)");
  std::u16string link;
  opc.GetSheetRelTarget("rId1", "rId2", link);
  EXPECT_EQ(U8(link), "../comments1.xml");
  EXPECT_EQ(message([&] { opc.GetSheetRelTarget("rId9", "rId1", link); }), "Can not find worksheet in OPC");
  // The calculation chain was marked read at open and the pivot table's subtree by its read.
  TOPCItemList unread;
  opc.CollectUnread(unread);
  std::vector<std::string> names;
  for (int i = 0; i < unread.Count(); ++i) names.push_back(U8(unread.GetItem(i)->GetPartName()));
  // Only image1.png is left, because its id was listed but its content never read. Listing ids
  // does not count as reading.
  EXPECT_EQ(names, (std::vector<std::string>{"xl/media/image1.png"}));
}

}  // namespace
}  // namespace ooxml
