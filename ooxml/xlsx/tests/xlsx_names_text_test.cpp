// What a read could change without a word, and a save refuse, in a workbook's sheet names and in the
// text of its parts: sheets that share a name, names longer than other applications take, bytes that
// are not UTF-8. Each case is a package made here, read (and saved) through sheet-dump as a program
// using the library meets it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/testing/temp_dir.h"
#include "core/unicode.h"
#include "ooxml/opc/tests/package_testing.h"
#include "ooxml/xlsx/tests/xlsx_test_package.h"
#include "tools/sheet-dump/sheet_dump.h"

namespace {

using xlsx_testing::kNs;
using xlsx_testing::kRootRels;

// A package whose sheets are named Names, sheet i (from 1) holding the sheet data Cells(i), with the
// shared strings given.
std::string Book(const std::vector<std::string>& Names, const std::string& Strings = {},
                 const std::string& Cells = R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>)") {
  std::string types =
      R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="xml" ContentType="application/xml"/>)"
      R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
      R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)";
  std::string sheets,
      rels =
          R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  opc_testing::Parts parts;
  for (std::size_t i = 1; i <= Names.size(); ++i) {
    const std::string n = std::to_string(i);
    types += R"(<Override PartName="/xl/worksheets/sheet)" + n +
             R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)";
    sheets += "<sheet name=\"" + Names[i - 1] + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels +=
        R"(<Relationship Id="rId)" + n +
        R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet)" +
        n + R"(.xml"/>)";
    parts.push_back(
        {"xl/worksheets/sheet" + n + ".xml", std::string("<worksheet") + kNs + ">" + Cells + "</worksheet>"});
  }
  if (!Strings.empty()) {
    rels +=
        R"(<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";
    parts.push_back({"xl/sharedStrings.xml", std::string("<sst") + kNs + ">" + Strings + "</sst>"});
  }
  parts.push_back({"[Content_Types].xml", types + "</Types>"});
  parts.push_back({"_rels/.rels", kRootRels});
  parts.push_back({"xl/workbook.xml", std::string("<workbook") + kNs + "><sheets>" + sheets + "</sheets></workbook>"});
  parts.push_back({"xl/_rels/workbook.xml.rels", rels + "</Relationships>"});
  return opc_testing::MakeZip(parts);
}

std::string Put(const core::testing::TempDir& Dir, const std::string& Name, const std::string& Bytes) {
  const std::string file = Dir.file(Name);
  std::ofstream(file, std::ios::binary) << Bytes;
  return file;
}

std::vector<std::string> SheetNames(sheet_dump::TWorkbookDump& Dump) {
  const std::string json = Dump.Json();
  std::vector<std::string> names;
  for (std::size_t at = 0; (at = json.find("\n    {\"name\": \"", at)) != std::string::npos;) {
    at += 15;
    names.push_back(json.substr(at, json.find('"', at) - at));
  }
  return names;
}

// The warnings from the From-th on, each without the "W2002: " of the reader's warnings.
std::vector<std::string> Warnings(const sheet_dump::TWorkbookDump& Dump, std::size_t From = 0) {
  std::vector<std::string> out;
  for (std::size_t i = From; i < Dump.Warnings().size(); ++i) {
    const std::string w = core::utf16_to_utf8(Dump.Warnings()[i]);
    out.push_back(w.starts_with("W2002: ") ? w.substr(7) : w);
  }
  return out;
}

// Sheets that share a name (letter case aside) would make every formula naming it ambiguous: each
// later one is renamed as LibreOffice renames it, the name and a number from -1 up that no sheet
// before it has, with a warning; the save keeps the new names and reads without one.
TEST(XlsxNames, SheetsThatShareANameAreRenamedWithAWarning) {
  const core::testing::TempDir dir("thc_xlsx_names");
  const std::string file = Put(dir, "dup.xlsx", Book({"Sheet1", "Sheet1", "sheet1", "Sheet1 -1", "Sheet1", "Data"}));
  sheet_dump::TWorkbookDump book(file);
  const std::vector<std::string> renamed = {"Sheet1", "Sheet1 -1", "sheet1 0", "Sheet1 -1 -1", "Sheet1 1", "Data"};
  EXPECT_EQ(SheetNames(book), renamed);
  const std::vector<std::string> told = {
      "Sheet 2 has the name of an earlier sheet, \"Sheet1\": it reads as \"Sheet1 -1\"",
      "Sheet 3 has the name of an earlier sheet, \"sheet1\": it reads as \"sheet1 0\"",
      "Sheet 4 has the name of an earlier sheet, \"Sheet1 -1\": it reads as \"Sheet1 -1 -1\"",
      "Sheet 5 has the name of an earlier sheet, \"Sheet1\": it reads as \"Sheet1 1\"",
  };
  EXPECT_EQ(Warnings(book), told);
  book.SaveAs(dir.file("saved.xlsx"));
  sheet_dump::TWorkbookDump saved(dir.file("saved.xlsx"));
  EXPECT_EQ(SheetNames(saved), renamed);
  EXPECT_EQ(Warnings(saved), std::vector<std::string>{});
}

// A name past the 31 characters other applications take reads whole with a warning, and a save keeps
// it whole where the file can hold it; one the writer cannot hold (32,767 bytes and more) is cut to
// 31 characters with a warning, never refused, and stays unique.
TEST(XlsxNames, LongSheetNamesReadWithAWarningAndAreNeverASaveRefused) {
  const core::testing::TempDir dir("thc_xlsx_names");
  const std::string long32(32, 'L'), huge(40000, 'H'), huge2 = std::string(40000, 'H') + "2";
  const std::string file = Put(dir, "long.xlsx", Book({"Short", long32, huge, huge2}));
  sheet_dump::TWorkbookDump book(file);
  EXPECT_EQ(SheetNames(book), (std::vector<std::string>{"Short", long32, huge, huge2}));
  const std::vector<std::string> told = {
      "Sheet \"" + long32 + "\" has a name of 32 characters, more than the 31 other applications take",
      "Sheet \"" + huge.substr(0, 100) +
          "... (40000 characters)\" has a name of 40000 characters, more than the 31 "
          "other applications take",
      "Sheet \"" + huge.substr(0, 100) +
          "... (40001 characters)\" has a name of 40001 characters, more than the 31 "
          "other applications take",
  };
  EXPECT_EQ(Warnings(book), told);
  const std::size_t read = book.Warnings().size();
  book.SaveAs(dir.file("saved.xlsx"));
  const std::string cut = huge.substr(0, 31);
  const std::vector<std::string> saveTold = {
      "Sheet \"" + huge.substr(0, 100) + "... (40000 characters)\" has a name longer than the .xlsx writer can hold: " +
          "it is saved as \"" + cut + "\"",
      "Sheet \"" + huge.substr(0, 100) + "... (40001 characters)\" has a name longer than the .xlsx writer can hold: " +
          "it is saved as \"" + cut + " -1\"",
  };
  EXPECT_EQ(Warnings(book, read), saveTold);
  sheet_dump::TWorkbookDump saved(dir.file("saved.xlsx"));
  EXPECT_EQ(SheetNames(saved), (std::vector<std::string>{"Short", long32, cut, cut + " -1"}));
}

// Bytes that are not UTF-8 read as U+FFFD, told once for each part that holds them (in 483 cells or
// one), naming the part; a U+FFFD written as UTF-8 is a character like any other.
TEST(XlsxText, BytesThatAreNotUtf8AreToldOncePerPart) {
  const core::testing::TempDir dir("thc_xlsx_names");
  std::string strings;
  for (int i = 0; i < 483; ++i) strings += "<si><t>\xC3(aaa</t></si>";
  strings += "<si><t>kept \xEF\xBF\xBD</t></si>";
  std::string cells = "<sheetData>";
  for (int i = 1; i <= 483; ++i)
    cells += "<row r=\"" + std::to_string(i) + "\"><c r=\"A" + std::to_string(i) + "\" t=\"s\"><v>" +
             std::to_string(i - 1) + "</v></c><c r=\"B" + std::to_string(i) +
             "\" t=\"inlineStr\"><is><t>x\xF0\x9F</t></is></c></row>";
  cells += R"(<row r="484"><c r="A484" t="s"><v>483</v></c></row></sheetData>)";
  const std::string file = Put(dir, "utf8.xlsx", Book({"One", "Two"}, strings, cells));
  sheet_dump::TWorkbookDump book(file);
  const std::string json = book.Json();
  EXPECT_NE(json.find("\"value\": \"\xEF\xBF\xBD(aaa\""), std::string::npos);
  EXPECT_NE(json.find("\"value\": \"x\xEF\xBF\xBD\""), std::string::npos);
  const std::string why = " part holds bytes that are not UTF-8: each such sequence reads as U+FFFD";
  const std::vector<std::string> told = {"The shared strings" + why, "The worksheet of sheet \"One\"" + why,
                                         "The worksheet of sheet \"Two\"" + why};
  EXPECT_EQ(Warnings(book), told);

  sheet_dump::TWorkbookDump clean(Put(dir, "clean.xlsx", Book({"One"}, "<si><t>kept \xEF\xBF\xBD</t></si>")));
  EXPECT_EQ(Warnings(clean), std::vector<std::string>{});
}

}  // namespace
