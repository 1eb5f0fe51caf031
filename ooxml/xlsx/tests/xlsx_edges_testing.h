// Small packages made for the tests of the edges where a reader or writer could lose or invent data
// without a word, and the readings of them through sheet-dump as a program using the library meets
// them. For test targets that link thc_sheet_dump.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core/byte_io.h"
#include "core/testing/temp_dir.h"
#include "ooxml/opc/tests/package_testing.h"
#include "ooxml/xlsx/tests/xlsx_test_package.h"
#include "tools/sheet-dump/sheet_dump.h"

namespace xlsx_edges {

using xlsx_testing::kContentTypes;
using xlsx_testing::kNs;
using xlsx_testing::kRootRels;

inline const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A package of one sheet "One", with the styles, shared strings and defined names given.
struct Book {
  std::string sheet = "<sheetData/>";
  std::string styles;
  std::string strings;
  std::string names;  // the definedNames element
  std::string sheetRoot = "worksheet";
  std::string workbookRoot = "workbook";

  opc_testing::Parts Parts() const {
    std::string wbrels =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)";
    if (!styles.empty())
      wbrels +=
          R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";
    if (!strings.empty())
      wbrels +=
          R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";
    wbrels += "</Relationships>";
    opc_testing::Parts parts = {
        {"[Content_Types].xml", kContentTypes},
        {"_rels/.rels", kRootRels},
        {"xl/workbook.xml", "<" + workbookRoot + kNs +
                                R"(><sheets><sheet name="One" sheetId="1" r:id="rId1"/></sheets>)" + names + "</" +
                                workbookRoot + ">"},
        {"xl/_rels/workbook.xml.rels", wbrels},
        {"xl/worksheets/sheet1.xml", "<" + sheetRoot + kNs + ">" + sheet + "</" + sheetRoot + ">"}};
    if (!styles.empty())
      parts.push_back({"xl/styles.xml", std::string("<styleSheet") + kNs + ">" + styles + "</styleSheet>"});
    if (!strings.empty())
      parts.push_back({"xl/sharedStrings.xml", std::string("<sst") + kNs + ">" + strings + "</sst>"});
    return parts;
  }
  std::string Zip() const { return opc_testing::MakeZip(Parts()); }
};

// A SpreadsheetML part with every element of the main namespace under the prefix "x" (the
// relationships namespace under "rel", and on each sheet of the workbook under "ns", declared there);
// parts in other namespaces, or that use another default namespace inside, stay as they are.
inline std::string Prefixed(const std::string& xml) {
  const std::string declaration = "xmlns=\"" + kMain + "\"";
  const std::size_t at = xml.find(declaration);
  if (at == std::string::npos || xml.find("xmlns=\"", at + declaration.size()) != std::string::npos ||
      (at > 0 && xml.rfind("xmlns=\"", at - 1) != std::string::npos))
    return xml;
  static const std::regex tag(R"(<(/?)([A-Za-z_][A-Za-z0-9_.-]*)(?=[\s/>]))");
  std::string out = std::regex_replace(xml, tag, "<$1x:$2");
  out.replace(out.find(declaration), declaration.size(), "xmlns:x=\"" + kMain + "\"");
  static const std::regex rel(R"(\bxmlns:r=)");
  static const std::regex relAttr(R"(\sr:)");
  out = std::regex_replace(out, rel, "xmlns:rel=");
  out = std::regex_replace(out, relAttr, " rel:");
  static const std::regex sheet(R"((<x:sheet\s[^>]*?)\brel:id=)");
  return std::regex_replace(
      out, sheet, "$1xmlns:ns=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" ns:id=");
}

// Content types and relationships under the prefix "ns0", as some writers spell them.
inline std::string PackagePrefixed(const std::string& xml) {
  for (const char* ns : {"http://schemas.openxmlformats.org/package/2006/content-types",
                         "http://schemas.openxmlformats.org/package/2006/relationships"}) {
    const std::string declaration = "xmlns=\"" + std::string(ns) + "\"";
    const std::size_t at = xml.find(declaration);
    if (at == std::string::npos) continue;
    static const std::regex tag(R"(<(/?)([A-Za-z_][A-Za-z0-9_.-]*)(?=[\s/>]))");
    std::string out = std::regex_replace(xml, tag, "<$1ns0:$2");
    out.replace(out.find(declaration), declaration.size(), "xmlns:ns0=\"" + std::string(ns) + "\"");
    return out;
  }
  return xml;
}

inline std::string PrefixedZip(const std::string& zip) {
  opc_testing::Parts parts;
  for (const auto& [name, bytes] : opc_testing::ReadZip(zip))
    parts.push_back({name, name.ends_with(".xml")    ? PackagePrefixed(Prefixed(bytes))
                           : name.ends_with(".rels") ? PackagePrefixed(bytes)
                                                     : bytes});
  return opc_testing::MakeZip(parts);
}

// The package in Strict: its namespaces and relationship types in their purl.oclc.org form.
inline std::string StrictZip(const std::string& zip) {
  static const std::pair<std::string, std::string> kStrict[] = {
      {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", "http://purl.oclc.org/ooxml/spreadsheetml/main"},
      {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
       "http://purl.oclc.org/ooxml/officeDocument/relationships"},
      {"http://purl.oclc.org/ooxml/officeDocument/relationships/extended-properties",
       "http://purl.oclc.org/ooxml/officeDocument/relationships/extendedProperties"},
      {"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties",
       "http://purl.oclc.org/ooxml/officeDocument/extendedProperties"},
      {"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes",
       "http://purl.oclc.org/ooxml/officeDocument/docPropsVTypes"},
      {"http://schemas.openxmlformats.org/drawingml/2006/main", "http://purl.oclc.org/ooxml/drawingml/main"},
      {"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
       "http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing"},
      {"http://schemas.openxmlformats.org/drawingml/2006/chart", "http://purl.oclc.org/ooxml/drawingml/chart"},
  };
  opc_testing::Parts parts;
  for (auto [name, bytes] : opc_testing::ReadZip(zip)) {
    if (name.ends_with(".xml") || name.ends_with(".rels"))
      for (const auto& [from, to] : kStrict)
        for (std::size_t at; (at = bytes.find(from)) != std::string::npos;) bytes.replace(at, from.size(), to);
    if (name == "xl/workbook.xml") {
      const std::size_t root = bytes.find("<workbook ");
      if (root != std::string::npos) bytes.insert(root + 10, "conformance=\"strict\" ");
    }
    parts.push_back({name, bytes});
  }
  return opc_testing::MakeZip(parts);
}

inline std::string Dump(const std::string& zip) {
  return sheet_dump::DumpXLS(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
}

// The dump of a package that must read; a refusal is the test's failure, and nullopt.
inline std::optional<std::string> DumpOrFail(const std::string& zip) {
  try {
    return Dump(zip);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "refused: " << e.what();
    return std::nullopt;
  }
}

// The dump without its list of warnings.
inline std::string WithoutWarnings(const std::string& json) { return json.substr(0, json.find("\"warnings\":")); }

// The read's error, or "" when the package reads.
inline std::string ReadError(const std::string& zip) {
  try {
    Dump(zip);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// The library reads back every save it writes: a save it refuses is the test's failure.
inline void ReadsBack(const std::string& Saved) {
  try {
    Dump(Saved);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "the library refuses its own save: " << e.what();
  }
}

// The package read and saved: the warnings the save gave (those of the read left out), and the
// saved package in Saved.
inline std::vector<std::u16string> SaveWarnings(const std::string& Zip, std::string& Saved) {
  sheet_dump::TWorkbookDump dump(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(Zip.data()), Zip.size()));
  const core::testing::TempDir dir("thc_xlsx_edges");
  const std::size_t read = dump.Warnings().size();
  dump.SaveAs(dir.file("out.xlsx"));
  Saved = opc_testing::ReadFile(dir.file("out.xlsx"));
  ReadsBack(Saved);
  return std::vector<std::u16string>(dump.Warnings().begin() + static_cast<std::ptrdiff_t>(read),
                                     dump.Warnings().end());
}

inline const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The parts with the text of part name edited by Edit.
template <class F>
inline opc_testing::Parts Edited(opc_testing::Parts parts, const std::string& name, F Edit) {
  for (auto& [n, bytes] : parts)
    if (n == name) Edit(bytes);
  return parts;
}

// A relationship added to the relationships part rels (made when the parts have none).
inline opc_testing::Parts Related(opc_testing::Parts parts, const std::string& rels, const std::string& rel) {
  for (auto& [n, bytes] : parts)
    if (n == rels) {
      bytes.insert(bytes.find("</Relationships>"), rel);
      return parts;
    }
  parts.push_back({rels, R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
                             rel + "</Relationships>"});
  return parts;
}

inline std::string Rel(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
}

inline const std::string kSheetRels = "xl/worksheets/_rels/sheet1.xml.rels";

// The parts with a note at A1 of the sheet, in a comments part that lists no authors.
inline opc_testing::Parts Noted(const opc_testing::Parts& parts) {
  opc_testing::Parts noted = Related(parts, kSheetRels, Rel("rId1", kRel + "comments", "../comments1.xml"));
  noted.push_back({"xl/comments1.xml", std::string("<comments") + xlsx_testing::kNs +
                                           "><authors/><commentList><comment ref=\"A1\"><text><t>a note</t></text>"
                                           "</comment></commentList></comments>"});
  return noted;
}

// The same with the note's shape in a VML drawing.
inline opc_testing::Parts Shaped(const opc_testing::Parts& parts) {
  opc_testing::Parts shaped =
      Related(Noted(parts), kSheetRels, Rel("rId3", kRel + "vmlDrawing", "../drawings/vmlDrawing1.vml"));
  shaped = Edited(shaped, "xl/worksheets/sheet1.xml",
                  [](std::string& x) { x.insert(x.find("</worksheet>"), R"(<legacyDrawing r:id="rId3"/>)"); });
  shaped.push_back({"xl/drawings/vmlDrawing1.vml",
                    R"(<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:x="urn:schemas-microsoft-com:office:excel">)"
                    R"(<v:shape><x:ClientData ObjectType="Note"><x:Row>0</x:Row><x:Column>0</x:Column>)"
                    R"(</x:ClientData></v:shape></xml>)"});
  return shaped;
}

// The VML drawing cut off inside its shape.
inline void CutShape(std::string& Vml) { Vml.resize(Vml.find("</v:shape>")); }

// The package read and saved: the saved parts, with the read's dump (calculated) in Json.
inline std::map<std::string, std::string> SavedParts(const opc_testing::Parts& Parts, std::string& Json) {
  const std::string zip = opc_testing::MakeZip(Parts);
  sheet_dump::TWorkbookDump dump(core::ByteSpan(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
  dump.Calculate();
  Json = dump.Json();
  const core::testing::TempDir dir("thc_xlsx_edges");
  dump.SaveAs(dir.file("out.xlsx"));
  const std::string saved = opc_testing::ReadFile(dir.file("out.xlsx"));
  ReadsBack(saved);
  return opc_testing::ReadZip(saved);
}

}  // namespace xlsx_edges
