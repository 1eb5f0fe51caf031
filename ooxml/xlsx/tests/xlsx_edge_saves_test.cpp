// Workbooks that read and must save whole: names of sheets that need quotes, pictures of headers and
// backgrounds beside those of a drawing, notes without text, merged ranges in lower case, styles
// naming what the file lacks, sheet names the format forbids. Every save is read back.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/unicode.h"
#include "ooxml/xlsx/tests/drawing_parts_testing.h"
#include "ooxml/xlsx/tests/xlsx_edges_testing.h"

namespace {

using namespace xlsx_edges;

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8);

// A package of the sheets named, each holding 1 at A1, with the definedNames element given.
opc_testing::Parts Sheets(const std::vector<std::string>& Names, const std::string& DefinedNames = {}) {
  std::string types = kContentTypes, sheets, rels;
  for (std::size_t i = 0; i < Names.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    if (i >= 2)
      types.insert(types.find("</Types>"), "<Override PartName=\"/xl/worksheets/sheet" + n +
                                               ".xml\" ContentType=\"application/vnd.openxmlformats-"
                                               "officedocument.spreadsheetml.worksheet+xml\"/>");
    sheets += "<sheet name=\"" + Names[i] + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += Rel("rId" + n, kRel + "worksheet", "worksheets/sheet" + n + ".xml");
  }
  opc_testing::Parts parts = {
      {"[Content_Types].xml", types},
      {"_rels/.rels", kRootRels},
      {"xl/workbook.xml",
       std::string("<workbook") + kNs + "><sheets>" + sheets + "</sheets>" + DefinedNames + "</workbook>"},
      {"xl/_rels/workbook.xml.rels",
       R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" + rels +
           "</Relationships>"}};
  for (std::size_t i = 0; i < Names.size(); ++i)
    parts.push_back({"xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
                     std::string("<worksheet") + kNs +
                         R"(><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData></worksheet>)"});
  return parts;
}

// The saved parts of a package read and saved (SavedParts reads the save back); Warnings gets the
// read's and the save's warnings.
std::map<std::string, std::string> Saved(const opc_testing::Parts& Parts, std::string* Warnings = nullptr) {
  std::string json;
  std::map<std::string, std::string> saved;
  try {
    saved = SavedParts(Parts, json);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "the save failed: " << e.what();
    return saved;
  }
  if (Warnings) *Warnings = json.substr(json.find("\"warnings\":"));
  return saved;
}

// The part a relationship of Part names, resolved against Part ("" when there is none).
std::string Target(std::map<std::string, std::string>& Saved, const std::string& Part, const std::string& Id) {
  const std::size_t slash = Part.rfind('/');
  const std::string& rels = Saved[Part.substr(0, slash) + "/_rels" + Part.substr(slash) + ".rels"];
  std::smatch m;
  if (!std::regex_search(rels, m, std::regex("<Relationship [^>]*Id=\"" + Id + "\"[^>]*>"))) return "";
  const std::string found = m.str();
  if (!std::regex_search(found, m, std::regex(R"re(Target="([^"]*)")re"))) return "";
  std::string dir = Part.substr(0, slash), to = m[1];
  for (; to.rfind("../", 0) == 0; to = to.substr(3)) dir = dir.substr(0, dir.rfind('/'));
  return dir + "/" + to;
}

// The first capture of Pattern in Text ("" when it does not match).
std::string Find(const std::string& Text, const std::string& Pattern) {
  std::smatch m;
  return std::regex_search(Text, m, std::regex(Pattern)) ? m.str(1) : std::string();
}

// A defined name of a sheet whose name could be read as something else (a number, a Boolean, a
// reference) keeps the quotes around it: unquoted, other readers take the name for text.
TEST(XlsxSaves, NamesKeepTheQuotesOfSheetNamesThatNeedThem) {
  const std::vector<std::string> sheets = {"2024", "TRUE", "R1C1", "C", "1Sheet", "A1", "rc", "Plain", "Daten_2"};
  std::string names = "<definedNames>";
  const std::vector<std::pair<std::string, std::string>> cases = {{"_xlnm.Print_Area", "'2024'!$A$1:$B$2"},
                                                                  {"a", "'TRUE'!$A$1"},
                                                                  {"b", "'R1C1'!$A$1"},
                                                                  {"c", "'C'!$A$1"},
                                                                  {"d", "'1Sheet'!$A$1"},
                                                                  {"e", "'A1'!$B$2"},
                                                                  {"f", "'rc'!$A$1"},
                                                                  {"g", "Plain!$A$1"},
                                                                  {"h", "'Daten_2'!$A$1"}};
  for (const auto& [name, text] : cases)
    names += "<definedName name=\"" + name + "\"" + (name == "_xlnm.Print_Area" ? " localSheetId=\"0\"" : "") + ">" +
             text + "</definedName>";
  names += "</definedNames>";
  std::string warnings;
  std::map<std::string, std::string> saved = Saved(Sheets(sheets, names), &warnings);
  for (const auto& [name, text] : cases) {
    std::string written = Find(saved["xl/workbook.xml"], "<definedName name=\"" + name + "\"[^>]*>([^<]*)<");
    for (std::size_t at; (at = written.find("&apos;")) != std::string::npos;) written.replace(at, 6, "'");
    EXPECT_EQ(written, text) << name;
  }
  EXPECT_EQ(warnings.rfind("\"warnings\": []", 0), 0u) << warnings;
}

// A picture of a page header, or a sheet's background, kept with the part it was read from, and a
// picture of a drawing the picture store numbers: each keeps a part of its own, and its bytes.
TEST(XlsxSaves, PicturesOfHeadersAndBackgroundsKeepTheirPartsBesideAPictureOfADrawing) {
  for (const bool header : {true, false}) {
    SCOPED_TRACE(header ? "header" : "background");
    Book b;
    b.sheet = std::string(R"(<sheetData/><headerFooter><oddHeader>&amp;L&amp;G</oddHeader></headerFooter>)") +
              R"(<drawing r:id="rId5"/>)" +
              (header ? R"(<legacyDrawingHF r:id="rId6"/>)" : R"(<picture r:id="rId6"/>)");
    opc_testing::Parts parts = Edited(b.Parts(), "[Content_Types].xml", [](std::string& x) {
      x.insert(
          x.find("<Override"),
          R"(<Default Extension="png" ContentType="image/png"/>)"
          R"(<Default Extension="vml" ContentType="application/vnd.openxmlformats-officedocument.vmlDrawing"/>)"
          R"(<Override PartName="/xl/drawings/drawing1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/>)");
    });
    parts = Related(parts, kSheetRels, Rel("rId5", kRel + "drawing", "../drawings/drawing1.xml"));
    parts.push_back({"xl/drawings/drawing1.xml", xlsx_testing::DrawingXml(xlsx_testing::Picture(1, "rId1"))});
    parts = Related(parts, "xl/drawings/_rels/drawing1.xml.rels", Rel("rId1", kRel + "image", "../media/image2.png"));
    if (header) {
      parts = Related(parts, kSheetRels, Rel("rId6", kRel + "vmlDrawing", "../drawings/vmlDrawing1.vml"));
      parts.push_back(
          {"xl/drawings/vmlDrawing1.vml",
           R"(<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office">)"
           R"(<v:shape id="LH" style="width:10pt;height:10pt"><v:imagedata o:relid="rId1" o:title="logo"/>)"
           R"(</v:shape></xml>)"});
      parts =
          Related(parts, "xl/drawings/_rels/vmlDrawing1.vml.rels", Rel("rId1", kRel + "image", "../media/image1.png"));
    } else {
      parts = Related(parts, kSheetRels, Rel("rId6", kRel + "image", "../media/image1.png"));
    }
    parts.push_back({"xl/media/image1.png", kPng + "kept"});
    parts.push_back({"xl/media/image2.png", kPng + "drawing"});
    std::map<std::string, std::string> saved = Saved(parts);
    const std::string sheet = "xl/worksheets/sheet1.xml";
    const std::string drawing = Target(saved, sheet, Find(saved[sheet], R"re(<drawing r:id="([^"]*)")re"));
    EXPECT_EQ(saved[Target(saved, drawing, Find(saved[drawing], R"re(r:embed="([^"]*)")re"))], kPng + "drawing");
    std::string kept;
    if (header) {
      const std::string vml = Target(saved, sheet, Find(saved[sheet], R"re(<legacyDrawingHF r:id="([^"]*)")re"));
      kept = Target(saved, vml, Find(saved[vml], R"re(o:relid="([^"]*)")re"));
    } else {
      kept = Target(saved, sheet, Find(saved[sheet], R"re(<picture r:id="([^"]*)")re"));
    }
    EXPECT_EQ(saved[kept], kPng + "kept") << kept;
  }
}

// A sheet relates the icons of its embedded objects as images too: the background is the one its
// picture element names, and a sheet without one gains none.
TEST(XlsxSaves, ABackgroundIsThePictureTheSheetNamesAmongItsImages) {
  for (const bool background : {true, false}) {
    SCOPED_TRACE(background ? "a background beside two icons" : "one icon, no background");
    Book b;
    b.sheet = std::string("<sheetData/>") + (background ? R"(<picture r:id="rId6"/>)" : "");
    opc_testing::Parts parts = Edited(b.Parts(), "[Content_Types].xml", [](std::string& x) {
      x.insert(x.find("<Override"), R"(<Default Extension="png" ContentType="image/png"/>)");
    });
    parts = Related(parts, kSheetRels, Rel("rId7", kRel + "image", "../media/image3.png"));
    parts.push_back({"xl/media/image3.png", kPng + "icon"});
    if (background) {
      parts = Related(parts, kSheetRels, Rel("rId6", kRel + "image", "../media/image1.png"));
      parts = Related(parts, kSheetRels, Rel("rId8", kRel + "image", "../media/image4.png"));
      parts.push_back({"xl/media/image1.png", kPng + "background"});
      parts.push_back({"xl/media/image4.png", kPng + "icon"});
    }
    std::map<std::string, std::string> saved = Saved(parts);
    const std::string sheet = "xl/worksheets/sheet1.xml";
    if (!saved.count(sheet)) continue;  // Saved has told why
    const std::string id = Find(saved[sheet], R"re(<picture r:id="([^"]*)")re");
    if (background) EXPECT_EQ(saved[Target(saved, sheet, id)], kPng + "background") << saved[sheet];
    else EXPECT_EQ(id, "") << saved[sheet];
  }
}

// A formula holds 8,192 characters at most: a longer one is saved as its value, with a warning naming
// the cell; one of 8,192 is saved whole.
TEST(XlsxSaves, AFormulaPastTheFormatsLengthIsSavedAsItsValueWithAWarning) {
  std::string whole = "11";
  for (int i = 0; i < 4095; ++i) whole += "+1";
  const std::string past = whole + "+1";
  ASSERT_EQ(whole.size(), 8192u);
  Book b;
  b.sheet = R"(<sheetData><row r="1"><c r="A1"><f>)" + whole + R"(</f><v>4106</v></c><c r="B1"><f>)" + past +
            R"(</f><v>4107</v></c></row></sheetData>)";
  std::string zip, said;
  for (const std::u16string& w : SaveWarnings(b.Zip(), zip)) said += core::utf16_to_utf8(w) + "\n";
  const std::string sheet = opc_testing::ReadZip(zip)["xl/worksheets/sheet1.xml"];
  // Plain searches: the texts are too long for a regular expression.
  const std::size_t a1 = sheet.find("<c r=\"A1\""), b1 = sheet.find("<c r=\"B1\"");
  ASSERT_NE(a1, std::string::npos);
  ASSERT_NE(b1, std::string::npos);
  EXPECT_NE(sheet.find("<f>" + whole + "</f>", a1), std::string::npos) << "A1 keeps its formula";
  const std::string cell = sheet.substr(b1, sheet.find("</c>", b1) - b1);
  EXPECT_EQ(cell.find("<f>"), std::string::npos) << cell.substr(0, 200);
  EXPECT_NE(cell.find("<v>4107</v>"), std::string::npos) << cell.substr(0, 200);
  EXPECT_NE(said.find("The formula of cell B1 of sheet \"One\" is 8194 characters long"), std::string::npos) << said;
  EXPECT_EQ(said.find("cell A1"), std::string::npos) << said;
}

// A note without text is written with the empty text the schema requires of every note.
TEST(XlsxSaves, ANoteWithoutTextIsWrittenWithAnEmptyText) {
  Book b;
  opc_testing::Parts parts = Edited(Noted(b.Parts()), "xl/comments1.xml", [](std::string& x) {
    x.replace(x.find("<text>"), x.find("</text>") + 7 - x.find("<text>"), "<text/>");
  });
  std::map<std::string, std::string> saved = Saved(parts);
  const std::string rel = Find(saved[kSheetRels], R"re((<Relationship [^>]*comments"[^>]*>))re");
  const std::string part = Target(saved, "xl/worksheets/sheet1.xml", Find(rel, R"re(Id="([^"]*)")re"));
  ASSERT_FALSE(part.empty()) << saved[kSheetRels];
  const std::string note = Find(saved[part], R"re((<comment [^>]*>[\s\S]*?</comment>|<comment [^>]*/>))re");
  EXPECT_NE(note.find("<text"), std::string::npos) << note;
}

// A merged range written in lower case is the range it names, as a cell reference in lower case is.
TEST(XlsxSaves, AMergedRangeInLowerCaseIsKept) {
  Book b;
  b.sheet = R"(<sheetData><row r="3"><c r="A3"><v>1</v></c></row></sheetData>)"
            R"(<mergeCells count="2"><mergeCell ref="a3:b3"/><mergeCell ref="C5:d6"/></mergeCells>)";
  std::map<std::string, std::string> saved = Saved(b.Parts());
  const std::string& sheet = saved["xl/worksheets/sheet1.xml"];
  EXPECT_NE(sheet.find(R"(<mergeCell ref="A3:B3")"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find(R"(<mergeCell ref="C5:D6")"), std::string::npos) << sheet;
}

// A style naming a font, fill or border the file lacks reads with the first one and a warning naming
// the style; the cells keep their values.
TEST(XlsxSaves, AStyleNamingWhatTheFileLacksReadsWithTheFirstAndAWarning) {
  const std::pair<std::string, std::string> cases[] = {{R"(fontId="5" fillId="0" borderId="0")", "font 5"},
                                                       {R"(fontId="0" fillId="7" borderId="0")", "fill 7"},
                                                       {R"(fontId="0" fillId="0" borderId="9")", "border 9"}};
  for (const auto& [xf, what] : cases) {
    SCOPED_TRACE(what);
    Book b;
    b.styles = R"(<fonts count="1"><font><sz val="11"/></font></fonts><fills count="1"><fill/></fills>)"
               R"(<borders count="1"><border/></borders><cellXfs count="2"><xf fontId="0" fillId="0" borderId="0"/>)"
               R"(<xf numFmtId="0" )" +
               xf + R"(/></cellXfs>)";
    b.sheet = R"(<sheetData><row r="1"><c r="A1" s="1"><v>78</v></c></row></sheetData>)";
    std::string warnings;
    Saved(b.Parts(), &warnings);
    EXPECT_NE(warnings.find("Cell format 1 of the styles part names " + what +
                            ", which the file does not hold: it is read with the first"),
              std::string::npos)
        << warnings;
    const std::optional<std::string> json = DumpOrFail(b.Zip());
    EXPECT_NE(json.value_or("").find("\"ref\": \"A1\", \"row\": 0, \"col\": 0, \"type\": \"number\", \"value\": 78"),
              std::string::npos)
        << json.value_or("");
  }
}

// A number format whose code is empty is written again, so that the cells using it keep it and the
// save reads back.
TEST(XlsxSaves, ANumberFormatWithAnEmptyCodeIsWrittenForTheCellsThatUseIt) {
  Book b;
  b.styles = R"(<numFmts count="1"><numFmt numFmtId="164" formatCode=""/></numFmts>)"
             R"(<fonts count="1"><font><sz val="11"/></font></fonts><cellXfs count="2"><xf fontId="0"/>)"
             R"(<xf numFmtId="164" fontId="0" applyNumberFormat="1"/></cellXfs>)";
  b.sheet = R"(<sheetData><row r="1"><c r="A1" s="1"><v>1.5</v></c></row></sheetData>)";
  std::map<std::string, std::string> saved = Saved(b.Parts());
  const std::string& styles = saved["xl/styles.xml"];
  const std::string id = Find(styles, R"re(<cellXfs[^>]*>[\s\S]*?<xf [^>]*>[\s\S]*?<xf numFmtId="(\d+)")re");
  EXPECT_NE(styles.find("<numFmt numFmtId=\"" + id + "\" formatCode=\"\""), std::string::npos) << styles;
}

// Sheet names the format forbids are told: an empty one reads under a name of its own, one with a
// character the format forbids keeps its name (formulas name it) with a warning.
TEST(XlsxSaves, SheetNamesTheFormatForbidsAreTold) {
  std::string warnings;
  std::map<std::string, std::string> saved = Saved(Sheets({"", "a[b]", "a:b", "a/b", "a?b", "a*b", "'a"}), &warnings);
  EXPECT_NE(warnings.find("Sheet 1 has no name: it is read as \\\"Sheet1\\\""), std::string::npos) << warnings;
  for (const char* name : {"a[b]", "a:b", "a/b", "a?b", "a*b", "'a"})
    EXPECT_NE(warnings.find("Sheet \\\"" + std::string(name) + "\\\" has a name other applications refuse"),
              std::string::npos)
        << name << "\n"
        << warnings;
  EXPECT_NE(saved["xl/workbook.xml"].find("<sheet name=\"Sheet1\""), std::string::npos) << saved["xl/workbook.xml"];
}

}  // namespace

namespace {

// A relationship id a kept extension of a picture names (an HD photo's effect layer) names the same
// part after a save: the drawing's relationships are numbered again for its pictures, and the id
// the layer holds must not come to name one of them. Once the layer's id comes first, so that
// numbering the pictures from 1 would give its id to a picture; once after the pictures' ids.
TEST(XlsxSaves, AnIdAKeptExtensionNamesNamesItsPartAfterASave) {
  for (const char* layerId : {"rId1", "rId9"}) {
    SCOPED_TRACE(layerId);
    Book b;
    b.sheet = R"(<sheetData/><drawing r:id="rId5"/>)";
    opc_testing::Parts parts = Edited(b.Parts(), "[Content_Types].xml", [](std::string& x) {
      x.insert(
          x.find("<Override"),
          R"(<Default Extension="png" ContentType="image/png"/><Default Extension="wdp" ContentType="image/vnd.ms-photo"/>)"
          R"(<Override PartName="/xl/drawings/drawing1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/>)");
    });
    parts = Related(parts, kSheetRels, Rel("rId5", kRel + "drawing", "../drawings/drawing1.xml"));
    const std::string layered = std::string("rId") + (layerId == std::string("rId1") ? "7" : "2");
    std::string picture = xlsx_testing::Picture(2, layered);
    picture.replace(picture.find("\"/><a:stretch>"), 3,
                    std::string("\"><a:extLst><a:ext uri=\"{BEBA8EAE-BF5A-486C-A8C5-ECC9F3942E4B}\">"
                                "<a14:imgProps xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\">"
                                "<a14:imgLayer r:embed=\"") +
                        layerId + "\"/></a14:imgProps></a:ext></a:extLst></a:blip>");
    const std::string first = layerId == std::string("rId1") ? "rId3" : "rId1";
    parts.push_back({"xl/drawings/drawing1.xml", xlsx_testing::DrawingXml(xlsx_testing::Picture(1, first) + picture)});
    const std::string rels = "xl/drawings/_rels/drawing1.xml.rels";
    parts = Related(parts, rels, Rel(first, kRel + "image", "../media/image1.png"));
    parts = Related(parts, rels, Rel(layered, kRel + "image", "../media/image2.png"));
    parts = Related(
        parts, rels,
        Rel(layerId, "http://schemas.microsoft.com/office/2007/relationships/hdphoto", "../media/hdphoto1.wdp"));
    parts.push_back({"xl/media/image1.png", kPng + "one"});
    parts.push_back({"xl/media/image2.png", kPng + "two"});
    parts.push_back({"xl/media/hdphoto1.wdp", "II\xbc\x01layer"});
    std::map<std::string, std::string> saved = Saved(parts);
    const std::string sheet = "xl/worksheets/sheet1.xml";
    const std::string drawing = Target(saved, sheet, Find(saved[sheet], R"re(<drawing r:id="([^"]*)")re"));
    const std::string& d = saved[drawing];
    EXPECT_EQ(saved[Target(saved, drawing, Find(d, R"re(imgLayer r:embed="([^"]*)")re"))], "II\xbc\x01layer") << d;
    EXPECT_EQ(saved[Target(saved, drawing, Find(d, R"re(<a:blip [^>]*r:embed="([^"]*)")re"))], kPng + "one") << d;
    EXPECT_EQ(saved[Target(saved, drawing,
                           Find(d, R"re(<a:blip [^>]*r:embed="[^"]*"[\s\S]*?<a:blip [^>]*r:embed="([^"]*)")re"))],
              kPng + "two")
        << d;
    // Every relationship of the drawing is named by its markup.
    const std::string& r =
        saved[drawing.substr(0, drawing.rfind('/')) + "/_rels" + drawing.substr(drawing.rfind('/')) + ".rels"];
    const std::regex id(R"re(Id="([^"]*)")re");
    for (std::sregex_iterator i(r.begin(), r.end(), id), end; i != end; ++i)
      EXPECT_NE(d.find("\"" + (*i)[1].str() + "\""), std::string::npos) << (*i)[1] << " is named by nothing\n" << r;
  }
}

}  // namespace

namespace {

// A picture in a cell (a rich value's image, a part kept as read) whose image is also a floating
// picture's keeps its image: the picture store writes its own copy under its own number first, and
// the kept relationship names a part of the same bytes, not nothing.
TEST(XlsxSaves, AnInCellPictureKeepsItsImageBesideAFloatingPictureOfTheSameImage) {
  const std::string richRel = "http://schemas.microsoft.com/office/2022/10/relationships/richValueRel";
  Book b;
  b.sheet = R"(<sheetData/><drawing r:id="rId5"/>)";
  opc_testing::Parts parts = Edited(b.Parts(), "[Content_Types].xml", [](std::string& x) {
    x.insert(
        x.find("<Override"),
        R"(<Default Extension="png" ContentType="image/png"/>)"
        R"(<Override PartName="/xl/drawings/drawing1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/>)"
        R"(<Override PartName="/xl/richData/richValueRel.xml" ContentType="application/vnd.ms-excel.richvaluerel+xml"/>)");
  });
  parts = Related(parts, kSheetRels, Rel("rId5", kRel + "drawing", "../drawings/drawing1.xml"));
  parts.push_back({"xl/drawings/drawing1.xml", xlsx_testing::DrawingXml(xlsx_testing::Picture(1, "rId1"))});
  parts = Related(parts, "xl/drawings/_rels/drawing1.xml.rels", Rel("rId1", kRel + "image", "../media/image1.png"));
  parts = Related(parts, "xl/_rels/workbook.xml.rels", Rel("rId9", richRel, "richData/richValueRel.xml"));
  parts.push_back(
      {"xl/richData/richValueRel.xml",
       R"(<richValueRels xmlns="http://schemas.microsoft.com/office/spreadsheetml/2022/richvaluerel")"
       R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><rel r:id="rId1"/>)"
       R"(</richValueRels>)"});
  parts = Related(parts, "xl/richData/_rels/richValueRel.xml.rels", Rel("rId1", kRel + "image", "../media/image1.png"));
  parts.push_back({"xl/media/image1.png", kPng + "shared"});
  std::string warnings;
  std::map<std::string, std::string> saved = Saved(parts, &warnings);
  EXPECT_EQ(saved[Target(saved, "xl/richData/richValueRel.xml", "rId1")], kPng + "shared")
      << saved["xl/richData/_rels/richValueRel.xml.rels"] << "\n"
      << warnings;
  const std::string drawing = Target(saved, "xl/worksheets/sheet1.xml",
                                     Find(saved["xl/worksheets/sheet1.xml"], R"re(<drawing r:id="([^"]*)")re"));
  EXPECT_EQ(saved[Target(saved, drawing, Find(saved[drawing], R"re(r:embed="([^"]*)")re"))], kPng + "shared");
}

}  // namespace

namespace {

// A definition longer than a formula may be (deeply nested parentheses, which would take long to
// compile and to save) leaves its name out, with a warning naming it; the other names read.
TEST(XlsxSaves, ANameLongerThanAFormulaMayBeIsLeftOutWithAWarning) {
  const std::string nested = std::string(20000, '(') + "1" + std::string(20000, ')');
  std::string warnings;
  std::map<std::string, std::string> saved =
      Saved(Sheets({"One"}, "<definedNames><definedName name=\"Deep\">" + nested +
                                "</definedName><definedName name=\"Near\">One!$A$1</definedName></definedNames>"),
            &warnings);
  EXPECT_NE(warnings.find("Defined name \\\"Deep\\\" has a definition of 40001 characters, more than the 8192 a "
                          "formula holds: it is left out"),
            std::string::npos)
      << warnings.substr(0, 2000);
  EXPECT_EQ(saved["xl/workbook.xml"].find("\"Deep\""), std::string::npos);
  EXPECT_NE(saved["xl/workbook.xml"].find("\"Near\""), std::string::npos);
}

}  // namespace

namespace {

// A number format id that is no whole number of 32 bits (4294967295, a text) reads as the general
// format, said with the format that names it.
TEST(XlsxSaves, ANumberFormatIdThatIsNoNumberIsAWarning) {
  for (const char* id : {"4294967295", "x"}) {
    SCOPED_TRACE(id);
    Book b;
    b.styles =
        std::string(R"(<fonts count="1"><font><sz val="11"/></font></fonts><cellXfs count="2"><xf fontId="0"/>)") +
        R"(<xf numFmtId=")" + id + R"(" fontId="0" applyNumberFormat="1"/></cellXfs>)";
    b.sheet = R"(<sheetData><row r="1"><c r="A1" s="1"><v>1.5</v></c></row></sheetData>)";
    std::string warnings;
    Saved(b.Parts(), &warnings);
    EXPECT_NE(warnings.find("Cell format 1 of the styles part has a number format id that is no whole number from 0 "
                            "to 2147483647: it is read with the general format"),
              std::string::npos)
        << warnings;
  }
}

}  // namespace

namespace {

// A sheet whose entry names no relationship (r:id="") reads empty, and its pivot table goes through
// the save as read: the workbook's list of pivot caches keeps the ids the file gives them, so that
// the pivot table names a cache the save lists (other readers refuse one naming none).
TEST(XlsxSaves, PivotTablesKeptAsReadNameACacheTheSaveLists) {
  opc_testing::Parts parts = Sheets({"One", "Two"});
  const std::string pivotRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  for (auto& [name, bytes] : parts) {
    if (name == "xl/workbook.xml") {
      bytes.replace(bytes.find("r:id=\"rId2\""), 11, "r:id=\"\"");
      bytes.insert(bytes.find("</workbook>"), R"(<pivotCaches><pivotCache cacheId="7" r:id="rId9"/></pivotCaches>)");
    }
  }
  parts = Related(parts, "xl/_rels/workbook.xml.rels",
                  Rel("rId9", pivotRel + "pivotCacheDefinition", "pivotCache/pivotCacheDefinition1.xml"));
  parts.push_back({"xl/pivotCache/pivotCacheDefinition1.xml",
                   std::string("<pivotCacheDefinition") + kNs +
                       R"( recordCount="0"><cacheSource type="worksheet"><worksheetSource ref="A1:A2" sheet="One"/>)"
                       R"(</cacheSource><cacheFields count="1"><cacheField name="a" numFmtId="0"><sharedItems/>)"
                       R"(</cacheField></cacheFields></pivotCacheDefinition>)"});
  parts = Related(parts, "xl/worksheets/_rels/sheet2.xml.rels",
                  Rel("rId1", pivotRel + "pivotTable", "../pivotTables/pivotTable1.xml"));
  parts.push_back({"xl/pivotTables/pivotTable1.xml",
                   std::string("<pivotTableDefinition") + kNs +
                       R"( name="P" cacheId="7" dataCaption="Values"><location ref="C3:D5" firstHeaderRow="1")"
                       R"( firstDataRow="1" firstDataCol="1"/><pivotFields count="1"><pivotField showAll="0"/>)"
                       R"(</pivotFields></pivotTableDefinition>)"});
  parts = Related(parts, "xl/pivotTables/_rels/pivotTable1.xml.rels",
                  Rel("rId1", pivotRel + "pivotCacheDefinition", "../pivotCache/pivotCacheDefinition1.xml"));
  std::map<std::string, std::string> saved = Saved(parts);
  std::set<std::string> listed;
  const std::string& book = saved["xl/workbook.xml"];
  const std::regex cache(R"re(<pivotCache cacheId="(\d+)")re");
  for (std::sregex_iterator i(book.begin(), book.end(), cache), end; i != end; ++i) listed.insert((*i)[1]);
  int tables = 0;
  for (const auto& [name, bytes] : saved) {
    if (name.find("pivotTables/pivotTable") == std::string::npos || name.find("_rels") != std::string::npos) continue;
    ++tables;
    const std::string id = Find(bytes, R"re(cacheId="(\d+)")re");
    EXPECT_TRUE(listed.count(id)) << name << " names cache " << id << "\n" << book;
  }
  EXPECT_GT(tables, 0);
}

}  // namespace

namespace {

// A pivot cache definition of the sheet "One" under the part name given, whose cache source is
// Source, related from the workbook as rId9.
opc_testing::Parts WithPivotCache(const std::string& Source, const std::string& PartName) {
  opc_testing::Parts parts = Sheets({"One"});
  for (auto& [name, bytes] : parts)
    if (name == "xl/workbook.xml")
      bytes.insert(bytes.find("</workbook>"), R"(<pivotCaches><pivotCache cacheId="3" r:id="rId9"/></pivotCaches>)");
  parts = Related(parts, "xl/_rels/workbook.xml.rels", Rel("rId9", kRel + "pivotCacheDefinition", PartName));
  parts.push_back(
      {"xl/" + PartName, std::string("<pivotCacheDefinition") + kNs + R"( recordCount="0"><cacheSource )" + Source +
                             R"(</cacheSource><cacheFields count="1"><cacheField name="a")" +
                             R"( numFmtId="0"><sharedItems/></cacheField></cacheFields></pivotCacheDefinition>)"});
  return parts;
}

// A pivot cache whose source is in another workbook (a worksheet there, or ranges consolidated from
// it) keeps the relationship its source names: the save relates the same address, external, under
// the id the definition's markup names.
TEST(XlsxSaves, APivotCacheSourceInAnotherWorkbookKeepsItsTarget) {
  struct Case {
    const char* source;
    const char* address;
  };
  const Case cases[] = {
      {R"(type="worksheet"><worksheetSource ref="A1:B3" sheet="Data" r:id="rId1"/>)", "file:///C:/data/other.xlsx"},
      {R"(type="consolidation"><consolidation><rangeSets count="1"><rangeSet ref="A1:B3" sheet="Data" r:id="rId2"/>)"
       R"(</rangeSets></consolidation>)",
       "other.xlsx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string id = Find(c.source, R"re(r:id="([^"]*)")re");
    const std::string definition = "xl/pivotCache/pivotCacheDefinition1.xml";
    opc_testing::Parts parts = WithPivotCache(c.source, "pivotCache/pivotCacheDefinition1.xml");
    parts.push_back({"xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels",
                     R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                     R"(<Relationship Id=")" +
                         id + "\" Type=\"" + kRel + "externalLinkPath\" Target=\"" + c.address +
                         R"(" TargetMode="External"/></Relationships>)"});
    std::map<std::string, std::string> saved = Saved(parts);
    const std::string named = Find(saved[definition], R"re((?:worksheetSource|rangeSet) [^>]*r:id="([^"]*)")re");
    if (named.empty()) {
      ADD_FAILURE() << saved[definition];
      continue;
    }
    const std::string rels = saved["xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels"];
    std::smatch m;
    if (!std::regex_search(rels, m, std::regex("<Relationship [^>]*Id=\"" + named + "\"[^>]*>"))) {
      ADD_FAILURE() << named << " is not related: " << rels;
      continue;
    }
    EXPECT_NE(m.str().find(std::string("Target=\"") + c.address + "\""), std::string::npos) << m.str();
    EXPECT_NE(m.str().find("TargetMode=\"External\""), std::string::npos) << m.str();
  }
}

// A part kept as read whose source the save writes under another name is not dropped without a
// word: the save's warnings name it.
TEST(XlsxSaves, AKeptPartTheSaveCannotPlaceIsAWarning) {
  opc_testing::Parts parts =
      WithPivotCache(R"(type="worksheet"><worksheetSource ref="A1:B3" sheet="One"/>)", "pivotCache/cache7.xml");
  parts = Related(parts, "xl/pivotCache/_rels/cache7.xml.rels", Rel("rId5", "urn:thc:annex", "annex.bin"));
  parts.push_back({"xl/pivotCache/annex.bin", "annex"});
  std::string saved;
  std::string said;
  for (const std::u16string& w : SaveWarnings(opc_testing::MakeZip(parts), saved))
    said += core::utf16_to_utf8(w) + "\n";
  EXPECT_NE(said.find("Kept part \"annex.bin\" dropped: \"xl/pivotCache/cache7.xml\" was not written again"),
            std::string::npos)
      << said;
}

}  // namespace

namespace {

// A sheet whose entry names no relationship (r:id="") is read from the one sheet part no other
// sheet names, said so, and the save lists it with its cells; where no such part is left (or
// several are, and which is whose cannot be told) it reads empty with a warning. Either way the
// save names a part for each sheet and reads back.
TEST(XlsxSaves, ASheetWithoutARelationshipTakesTheOnePartNoSheetNames) {
  struct Case {
    int sheets;     // sheets "One".."Three", each holding its number at A1
    int unnamed;    // the entries, from the last, whose r:id is empty
    int unrelated;  // of those, the parts the workbook's relationships leave out as well
    const char* said;
    const char* value;  // A1 of the last sheet after the save ("" when it reads empty)
  };
  const Case cases[] = {
      {2, 1, 0,
       "Sheet \\\"Two\\\" names no part of the package (relationship \\\"\\\"): it is read from "
       "\\\"xl/worksheets/sheet2.xml\\\", the one sheet part no sheet names",
       "2"},
      {2, 1, 1, "Sheet \\\"Two\\\" names no part of the package (relationship \\\"\\\"): it reads empty", ""},
      {3, 2, 0, "Sheet \\\"Three\\\" names no part of the package (relationship \\\"\\\"): it reads empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::vector<std::string> names = {"One", "Two", "Three"};
    names.resize(static_cast<std::size_t>(c.sheets));
    opc_testing::Parts parts = Sheets(names);
    for (auto& [name, bytes] : parts) {
      for (int k = c.sheets - c.unnamed + 1; k <= c.sheets; ++k) {
        const std::string id = "r:id=\"rId" + std::to_string(k) + "\"";
        if (name == "xl/workbook.xml") bytes.replace(bytes.find(id), id.size(), "r:id=\"\"");
        const std::string rel =
            Rel("rId" + std::to_string(k), kRel + "worksheet", "worksheets/sheet" + std::to_string(k) + ".xml");
        if (name == "xl/_rels/workbook.xml.rels" && k > c.sheets - c.unrelated)
          bytes.erase(bytes.find(rel), rel.size());
      }
      if (name.starts_with("xl/worksheets/sheet"))
        bytes.replace(bytes.find("<v>1</v>"), 8, "<v>" + name.substr(19, 1) + "</v>");
    }
    std::string warnings;
    std::map<std::string, std::string> saved = Saved(parts, &warnings);
    EXPECT_NE(warnings.find(c.said), std::string::npos) << warnings;
    const std::string& book = saved["xl/workbook.xml"];
    std::string last;
    const std::regex sheet(R"re(<sheet [^>]*r:id="([^"]*)")re");
    for (std::sregex_iterator i(book.begin(), book.end(), sheet), end; i != end; ++i) {
      last = Target(saved, "xl/workbook.xml", (*i)[1]);
      EXPECT_TRUE(saved.count(last)) << (*i)[0] << " names no part";
    }
    const std::string& part = saved[last];
    const std::size_t at = part.find("<v>");
    EXPECT_EQ(at == std::string::npos ? "" : part.substr(at + 3, part.find("</v>", at) - at - 3), c.value) << part;
  }
}

}  // namespace

namespace {

// A cell format naming a built-in number format whose code depends on the locale (58, an East Asian
// date) that the file does not spell out reads, as general with a warning, and the save names the
// same id without a code of its own (an empty code would make it general to every reader); with
// or without formats of the file's own beside it (without them, the workbook was refused).
TEST(XlsxSaves, ANumberFormatTheFileDoesNotSpellOutReads) {
  struct Case {
    const char* id;
    const char* own;  // the numFmts element
    const char* said;
    const char* savedId;
  };
  const Case cases[] = {
      {"58", "",
       "Cell format 1 of the styles part uses number format 58, a built-in format whose code depends on the "
       "locale and that the file does not give: it is read with the general format and saved under its id",
       "58"},
      {"58", R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="0.0"/></numFmts>)",
       "Cell format 1 of the styles part uses number format 58, a built-in format", "58"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    Book b;
    b.styles =
        std::string(c.own) +
        R"(<fonts count="1"><font><sz val="11"/></font></fonts><cellXfs count="2"><xf fontId="0"/><xf numFmtId=")" +
        c.id + R"(" fontId="0" applyNumberFormat="1"/></cellXfs>)";
    b.sheet = R"(<sheetData><row r="1"><c r="A1" s="1"><v>45127.5</v></c></row></sheetData>)";
    std::string warnings;
    std::map<std::string, std::string> saved = Saved(b.Parts(), &warnings);
    EXPECT_NE(warnings.find(c.said), std::string::npos) << warnings;
    const std::string& styles = saved["xl/styles.xml"];
    EXPECT_EQ(Find(styles, R"re(<cellXfs[^>]*>[\s\S]*?<xf [^>]*>[\s\S]*?<xf numFmtId="(\d+)")re"), c.savedId) << styles;
    EXPECT_EQ(styles.find("<numFmt numFmtId=\"" + std::string(c.savedId) + "\""), std::string::npos) << styles;
  }
}

}  // namespace

namespace {

// A chart whose plot area is filled with a picture keeps it: the chart is written under another
// name than the one it was read from, and the picture (a part the save keeps as read) is related
// from the chart written, under the id the chart's markup names. It was dropped, the markup naming
// nothing.
TEST(XlsxSaves, AChartsPictureFillKeepsItsImage) {
  Book b;
  b.sheet = R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData><drawing r:id="rId5"/>)";
  opc_testing::Parts parts = Edited(b.Parts(), "[Content_Types].xml", [](std::string& x) {
    x.insert(
        x.find("<Override"),
        R"(<Default Extension="png" ContentType="image/png"/>)"
        R"(<Override PartName="/xl/drawings/drawing1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/>)"
        R"(<Override PartName="/xl/charts/chart7.xml" ContentType="application/vnd.openxmlformats-officedocument.drawingml.chart+xml"/>)");
  });
  parts = Related(parts, kSheetRels, Rel("rId5", kRel + "drawing", "../drawings/drawing1.xml"));
  parts.push_back({"xl/drawings/drawing1.xml", xlsx_testing::DrawingXml(xlsx_testing::ChartFrame(1, "rId1"))});
  parts = Related(parts, "xl/drawings/_rels/drawing1.xml.rels", Rel("rId1", kRel + "chart", "../charts/chart7.xml"));
  parts.push_back(
      {"xl/charts/chart7.xml",
       R"(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart")"
       R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
       R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><c:chart><c:plotArea>)"
       R"(<c:layout/><c:barChart><c:barDir val="col"/><c:grouping val="clustered"/><c:ser><c:idx val="0"/>)"
       R"(<c:order val="0"/><c:val><c:numRef><c:f>One!$A$1</c:f></c:numRef></c:val></c:ser><c:axId val="1"/>)"
       R"(<c:axId val="2"/></c:barChart><c:catAx><c:axId val="1"/><c:scaling/><c:delete val="0"/><c:axPos val="b"/>)"
       R"(<c:crossAx val="2"/></c:catAx><c:valAx><c:axId val="2"/><c:scaling/><c:delete val="0"/>)"
       R"(<c:axPos val="l"/><c:crossAx val="1"/></c:valAx><c:spPr><a:blipFill><a:blip r:embed="rId3"/>)"
       R"(<a:stretch><a:fillRect/></a:stretch></a:blipFill></c:spPr></c:plotArea></c:chart></c:chartSpace>)"});
  parts = Related(parts, "xl/charts/_rels/chart7.xml.rels", Rel("rId3", kRel + "image", "../media/image1.png"));
  parts.push_back({"xl/media/image1.png", kPng + "fill"});
  std::string warnings;
  std::map<std::string, std::string> saved = Saved(parts, &warnings);
  int charts = 0;
  for (const auto& [name, bytes] : saved) {
    if (!name.starts_with("xl/charts/chart") || name.find("_rels") != std::string::npos) continue;
    ++charts;
    const std::string id = Find(bytes, R"re(<a:blip [^>]*r:embed="([^"]*)")re");
    EXPECT_EQ(saved[Target(saved, name, id)], kPng + "fill") << name << " names " << id << "\n" << warnings;
  }
  EXPECT_EQ(charts, 1);
}

}  // namespace
