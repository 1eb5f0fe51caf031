// The .xlsx reader and writer driven by a program that gives the workbook no error manager: what
// they would warn of goes unsaid, and the read or save goes on as it does with one (a warning is no
// licence to fail, nor to do otherwise).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "ooxml/opc/tests/package_testing.h"
#include "ooxml/xlsx/tests/xlsx_test_package.h"
#include "ooxml/xlsx/xlsx_reader.h"
#include "core/unicode.h"
#include "workbook/cell_store.h"
#include "workbook/error_manager.h"
#include "workbook/manager.h"
#include "workbook/spreadsheet_component.h"
#include "workbook/streams.h"
#include "workbook/worksheet_data.h"

namespace {

namespace wb = workbook;

using xlsx_testing::kContentTypes;
using xlsx_testing::kNs;
using xlsx_testing::kRootRels;

const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Sheets "One" and "Two", each holding its number at A1; Two's entry names the relationship
// given, and cell A1 of One the style and the formula given.
struct Package {
  std::string twoId = "rId2";
  std::string styles;
  std::string oneStyle;
  std::string oneFormula;
  std::string bookExtra;  // markup after the sheets of the workbook part
  std::string relsExtra;  // relationships of the workbook part after those of the sheets
  opc_testing::Parts partsExtra;

  std::string Zip() const {
    std::string rels =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type=")" +
        kRel + R"(worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type=")" + kRel +
        R"(worksheet" Target="worksheets/sheet2.xml"/>)";
    if (!styles.empty()) rels += R"(<Relationship Id="rId3" Type=")" + kRel + R"(styles" Target="styles.xml"/>)";
    rels += relsExtra + "</Relationships>";
    auto sheet = [](const std::string& style, const std::string& formula, const char* value) {
      return std::string("<worksheet") + kNs + R"(><sheetData><row r="1"><c r="A1")" + style + ">" +
             (formula.empty() ? "" : "<f>" + formula + "</f>") + "<v>" + value +
             "</v></c></row></sheetData></worksheet>";
    };
    opc_testing::Parts parts = {
        {"[Content_Types].xml", kContentTypes},
        {"_rels/.rels", kRootRels},
        {"xl/workbook.xml",
         std::string("<workbook") + kNs +
             R"(><sheets><sheet name="One" sheetId="1" r:id="rId1"/><sheet name="Two" sheetId="2" r:id=")" + twoId +
             R"("/></sheets>)" + bookExtra + "</workbook>"},
        {"xl/_rels/workbook.xml.rels", rels},
        {"xl/worksheets/sheet1.xml", sheet(oneStyle, oneFormula, "1")},
        {"xl/worksheets/sheet2.xml", sheet("", "", "2")}};
    if (!styles.empty())
      parts.push_back({"xl/styles.xml", std::string("<styleSheet") + kNs + ">" + styles + "</styleSheet>"});
    parts.insert(parts.end(), partsExtra.begin(), partsExtra.end());
    return opc_testing::MakeZip(parts);
  }
};

// The value at A1 of each sheet ("" for an empty cell), read with no error manager, or with one
// collecting its warnings into Warnings, each on a line of its own (led by its code).
std::string Read(const std::string& zip, std::string* Warnings) {
  wb::TXLSSpreadsheetNeighbours n;
  ooxml::RegisterXlsxNeighbours(n);
  wb::TXLSSpreadsheet5 book(n);
  wb::TXLSErrorManager* errors = book.GetManager()->Errors;
  if (Warnings) errors->SetSaveToList(true);
  else book.GetManager()->Errors = nullptr;
  wb::TPointerMemoryStream s(zip.data(), static_cast<std::int64_t>(zip.size()));
  book.LoadFromStream(s, true);
  if (Warnings)
    for (const wb::TXLSErrorMessage& m : errors->Messages()) *Warnings += "\n" + core::utf16_to_utf8(m.Text);
  std::string values;
  const wb::TXc12DataWorksheets& sheets = *book.GetManager()->Worksheets;
  for (int i = 0; i < sheets.Count(); ++i) {
    wb::TMMUCellRef ref;
    values += i ? "," : "";
    if (sheets.GetItem(i)->Cells->FindCell(0, 0, ref))
      values += std::to_string(static_cast<int>(wb::TXLSCellMMU::GetFloat(ref)));
  }
  return values;
}

TEST(XlsxQuietRead, WhatWouldBeWarnedOfReadsWithoutAnErrorManager) {
  struct Case {
    const char* what;
    Package package;
    const char* warning;  // given where there is a manager to give it to
    const char* values;
  };
  // The locale's built-in formats run from 50 to 163, where the file's own begin.
  auto localeDate = [](const char* Id) {
    return std::string(R"(<fonts count="1"><font><sz val="11"/></font></fonts><cellXfs count="2"><xf fontId="0"/>)") +
           R"(<xf numFmtId=")" + Id + R"(" fontId="0" applyNumberFormat="1"/></cellXfs>)";
  };
  const std::string localeDateStyle =
      R"(<fonts count="1"><font><sz val="11"/></font></fonts><cellStyleXfs count="2"><xf fontId="0"/>)"
      R"(<xf numFmtId="57" fontId="0"/></cellStyleXfs><cellXfs count="2"><xf fontId="0"/><xf fontId="0" xfId="1"/></cellXfs>)";
  const Case cases[] = {
      {"a sheet naming no relationship takes the one part no sheet names",
       {"", "", "", "", "", "", {}},
       R"(Sheet "Two" names no part of the package)",
       "1,2"},
      {"a cell format of a locale's built-in number format",
       {"rId2", localeDate("58"), R"( s="1")", "", "", "", {}},
       "Cell format 1 of the styles part uses number format 58",
       "1,2"},
      {"the first of a locale's built-in number formats",
       {"rId2", localeDate("50"), R"( s="1")", "", "", "", {}},
       "Cell format 1 of the styles part uses number format 50",
       "1,2"},
      {"the last of a locale's built-in number formats",
       {"rId2", localeDate("163"), R"( s="1")", "", "", "", {}},
       "Cell format 1 of the styles part uses number format 163",
       "1,2"},
      {"a cell style format of a locale's built-in number format",
       {"rId2", localeDateStyle, R"( s="1")", "", "", "", {}},
       "Cell style format 1 of the styles part uses number format 57",
       "1,2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string warnings;
    EXPECT_EQ(Read(c.package.Zip(), &warnings), c.values);
    EXPECT_NE(warnings.find(std::string("\nW2002: ") + c.warning), std::string::npos) << warnings;
    std::string values, error;
    try {
      values = Read(c.package.Zip(), nullptr);
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(values, c.values);
  }
}

// What a save gives as its value or leaves out, with a warning where there is a manager to give it
// to, it gives so without one: a formula past the 8,192 characters the format holds was written
// whole, and a part kept from the read that the save cannot place stopped it.
TEST(XlsxQuietRead, ASaveWithoutAnErrorManagerWritesWhatOneWithAManagerDoes) {
  struct Case {
    const char* what;
    Package package;
    const char* absent;   // from every part of the save, names and texts
    const char* present;  // in the part of sheet One
    const char* warning;  // given where there is a manager
  };
  std::string past = "1";
  for (int i = 0; i < 4097; ++i) past += "+0";
  // A pivot cache, written under another name than cache7.xml, that relates a part of its own.
  const Package cache{
      "rId2",
      "",
      "",
      "",
      R"(<pivotCaches><pivotCache cacheId="3" r:id="rId9"/></pivotCaches>)",
      R"(<Relationship Id="rId9" Type=")" + kRel + R"(pivotCacheDefinition" Target="pivotCache/cache7.xml"/>)",
      {{"xl/pivotCache/cache7.xml",
        std::string("<pivotCacheDefinition") + kNs +
            R"( recordCount="0"><cacheSource type="worksheet"><worksheetSource ref="A1:A1" sheet="One"/>)"
            R"(</cacheSource><cacheFields count="1"><cacheField name="a" numFmtId="0"><sharedItems/>)"
            R"(</cacheField></cacheFields></pivotCacheDefinition>)"},
       {"xl/pivotCache/_rels/cache7.xml.rels",
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId5" Type="urn:thc:annex" Target="annex.bin"/></Relationships>)"},
       {"xl/pivotCache/annex.bin", "annex"}}};
  const Case cases[] = {
      {"a formula past the format",
       {"rId2", "", "", past, "", "", {}},
       "<f>",
       "<v>1</v>",
       "The formula of cell A1 of sheet \"One\" is 8195 characters long"},
      {"a kept part the save cannot place", cache, "annex", "<v>1</v>",
       "Kept part \"annex.bin\" dropped: \"xl/pivotCache/cache7.xml\" was not written again"},
  };
  for (const Case& c : cases) {
    const std::string zip = c.package.Zip();
    for (const bool quiet : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (quiet ? ", no error manager" : ", an error manager"));
      wb::TXLSSpreadsheetNeighbours n;
      ooxml::RegisterXlsxNeighbours(n);
      wb::TXLSSpreadsheet5 book(n);
      wb::TXLSErrorManager* errors = book.GetManager()->Errors;
      errors->SetSaveToList(true);
      if (quiet) book.GetManager()->Errors = nullptr;
      wb::TPointerMemoryStream in(zip.data(), static_cast<std::int64_t>(zip.size()));
      book.LoadFromStream(in, true);
      wb::TMemoryStream out;
      try {
        book.SaveToStream(out);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        continue;
      }
      const std::map<std::string, std::string> saved =
          opc_testing::ReadZip(std::string(out.Bytes().begin(), out.Bytes().end()));
      for (const auto& [name, text] : saved) {
        EXPECT_EQ(name.find(c.absent), std::string::npos) << name;
        EXPECT_EQ(text.find(c.absent), std::string::npos) << name << ": " << text.substr(0, 300);
      }
      const auto sheet = saved.find("xl/worksheets/sheet1.xml");
      ASSERT_NE(sheet, saved.end());
      EXPECT_NE(sheet->second.find(c.present), std::string::npos) << sheet->second.substr(0, 300);
      std::string said;
      for (const wb::TXLSErrorMessage& m : errors->Messages()) said += "\n" + core::utf16_to_utf8(m.Text);
      EXPECT_EQ(said.find(c.warning) != std::string::npos, !quiet) << said;
    }
  }
}

}  // namespace
