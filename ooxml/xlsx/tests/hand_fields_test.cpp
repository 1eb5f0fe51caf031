// The members of the binding classes that the .xlsx reader and writer convert by hand, each read
// from a small package into the model and written back: the sample the tables give for it comes out
// again. The cases come from ooxml/xlsx/tables (tools/xpg-gen/xmap_gen.py writes one per sample), so
// a hand member whose conversion goes missing on either side fails here.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/unicode.h"
#include "ooxml/opc/tests/package_testing.h"
#include "ooxml/xlsx/tests/xlsx_book_testing.h"
#include "xml/simple_dom.h"

namespace {

struct Case {
  const char* cls;
  const char* member;
  const char* part;
  const char* xml;  // the part's children with the sample
};

const Case kCases[] = {
#include "ooxml/xlsx/gen/workbook_hand_cases.inc"
#include "ooxml/xlsx/gen/worksheet_hand_cases.inc"
};

const char kNs[] =
    R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
const std::string kRels = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
const std::string kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const std::string kType = "application/vnd.openxmlformats-officedocument.spreadsheetml.";

// Two differential formats for the samples that name one.
const char kStyles[] =
    R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
    R"(<dxfs count="2"><dxf><font><b/></font></dxf><dxf><font><i/></font></dxf></dxfs>)";

// A relationship of the given type (the last segment of its URI).
std::string Rel(const std::string& id, const std::string& type, const std::string& target, bool external = false) {
  return R"(<Relationship Id=")" + id + R"(" Type=")" + kRelType + type + R"(" Target=")" + target +
         (external ? R"(" TargetMode="External"/>)" : R"("/>)");
}

std::string Override(const std::string& part, const std::string& type) {
  return R"(<Override PartName="/)" + part + R"(" ContentType=")" + kType + type + R"(+xml"/>)";
}

// A one-sheet package with the case's children in its part; a table part hangs off the sheet, an
// external link off the workbook.
std::string Package(const Case& c) {
  const std::string part = c.part;
  std::string book = R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets>)";
  std::string sheet = "<sheetData/>";
  if (part == "workbook") book = c.xml + book;
  if (part == "worksheet") sheet = std::string(c.xml).find("<sheetData") == std::string::npos ? sheet + c.xml : c.xml;
  if (part == "table") sheet += R"(<tableParts count="1"><tablePart r:id="rId1"/></tableParts>)";
  if (part == "externalLink") book += R"(<externalReferences><externalReference r:id="rId3"/></externalReferences>)";
  const std::string ct =
      std::string(R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)") +
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)" +
      R"(<Default Extension="xml" ContentType="application/xml"/>)" + Override("xl/workbook.xml", "sheet.main") +
      Override("xl/worksheets/sheet1.xml", "worksheet") + Override("xl/styles.xml", "styles") +
      Override("xl/tables/table1.xml", "table") + Override("xl/externalLinks/externalLink1.xml", "externalLink") +
      "</Types>";
  opc_testing::Parts parts = {
      {"[Content_Types].xml", ct},
      {"_rels/.rels", kRels + Rel("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>"},
      {"xl/workbook.xml", std::string("<workbook") + kNs + ">" + book + "</workbook>"},
      {"xl/_rels/workbook.xml.rels",
       kRels + Rel("rId1", "worksheet", "worksheets/sheet1.xml") + Rel("rId2", "styles", "styles.xml") +
           Rel("rId3", "externalLink", "externalLinks/externalLink1.xml") + "</Relationships>"},
      {"xl/worksheets/sheet1.xml", std::string("<worksheet") + kNs + ">" + sheet + "</worksheet>"},
      {"xl/styles.xml", std::string("<styleSheet") + kNs + ">" + kStyles + "</styleSheet>"}};
  if (part == "table") {
    parts.push_back({"xl/worksheets/_rels/sheet1.xml.rels",
                     kRels + Rel("rId1", "table", "../tables/table1.xml") + "</Relationships>"});
    std::string table = c.xml;
    table.insert(table.find_first_of(" >"), kNs);
    parts.push_back({"xl/tables/table1.xml", table});
  }
  if (part == "externalLink") {
    parts.push_back({"xl/externalLinks/_rels/externalLink1.xml.rels",
                     kRels + Rel("rId1", "externalLinkPath", "file:///data/other.xlsx", true) + "</Relationships>"});
    parts.push_back(
        {"xl/externalLinks/externalLink1.xml", std::string("<externalLink") + kNs + ">" + c.xml + "</externalLink>"});
  }
  return opc_testing::MakeZip(parts);
}

std::u16string Local(const std::u16string& name) { return name.substr(name.find(u':') + 1); }

// The element `want` is found in `got`: same name, each attribute with its value, the same text,
// and each child found in a child of its own.
bool Holds(const xml::TXpgDOMNode& got, const xml::TXpgDOMNode& want) {
  if (Local(got.Name) != Local(want.Name)) return false;
  for (int i = 0; i < want.Attributes.GetCount(); ++i) {
    const xml::TXpgDOMAttribute& a = *want.Attributes.GetItem(i);
    if (a.Name.starts_with(u"xmlns")) continue;
    const xml::TXpgDOMAttribute* g = got.Attributes.Find(a.Name);
    if (g == nullptr || g->Value != a.Value) return false;
  }
  if (!want.Text.empty() && got.Text != want.Text) return false;
  std::vector<bool> used(got.GetCount());
  for (int i = 0; i < want.GetCount(); ++i) {
    bool found = false;
    for (int j = 0; j < got.GetCount() && !found; ++j)
      if (!used[j] && Holds(*got.GetItem(j), *want.GetItem(i))) used[j] = found = true;
    if (!found) return false;
  }
  return true;
}

TEST(XlsxHandFields, EverySampleComesBackThroughTheModel) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.cls) + "." + c.member + " in " + c.xml);
    xlsx_testing::XlsxBook in;
    in.Load(Package(c));
    const std::map<std::string, std::string> out = opc_testing::ReadZip(in.Save());
    const std::string part = c.part;
    const std::string name = part == "workbook"       ? "xl/workbook.xml"
                             : part == "worksheet"    ? "xl/worksheets/sheet1.xml"
                             : part == "externalLink" ? "xl/externalLinks/externalLink1.xml"
                                                      : "";
    std::string written;
    for (const auto& [n, bytes] : out)
      if (n == name || (name.empty() && n.starts_with("xl/tables/") && n.ends_with(".xml"))) written = bytes;
    ASSERT_FALSE(written.empty()) << "no " << part << " part written";
    xml::TXpgSimpleDOM got, want;
    got.LoadFromString(core::utf8_to_utf16(written));
    // The table part's children are its root element's.
    want.LoadFromString(core::utf8_to_utf16(part == "table" ? c.xml : "<r>" + std::string(c.xml) + "</r>"));
    const xml::TXpgDOMNode& root = *got.Root()->GetItem(0);
    const xml::TXpgDOMNode& wanted = *want.Root()->GetItem(0);
    bool held = true;
    if (part == "table") {
      held = Holds(root, wanted);
    } else {
      for (int i = 0; i < wanted.GetCount() && held; ++i) {
        held = false;
        for (int j = 0; j < root.GetCount() && !held; ++j) held = Holds(*root.GetItem(j), *wanted.GetItem(i));
      }
    }
    EXPECT_TRUE(held) << "written:\n" << written;
  }
}

}  // namespace
