// What a user made survives a save: workbooks that LibreOffice and Gnumeric wrote (array formulas
// sharing rows, array members giving texts, a sheet protected with a password, a data validation with
// empty texts, BIFF5 workbooks with formulas, dates and formats, or with notes) and the BIFF5 files of
// other producers, read and saved as .xls through the spreadsheet component, are seen by LibreOffice
// headless and python3-xlrd as their originals were. An .xlsx save keeps the protection and names what
// it leaves out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "biff/tests/biff5_workbook.h"
#include "biff/tests/reader/record_bytes.h"
#include "core/testing/libre_office.h"
#include "core/testing/require_tool.h"
#include "core/testing/temp_dir.h"
#include "core/testing/tool_run.h"
#include "core/unicode.h"
#include "tools/sheet-dump/sheet_dump.h"

namespace biff::testing::kept {
namespace {

namespace fs = std::filesystem;
using core::testing::ConvertWithLibreOffice;
using core::testing::Quoted;
using core::testing::RunTool;

const char* const kFodsHead =
    R"x(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:loext="urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet"><office:body><office:spreadsheet>)x";
const char* const kFodsTail = "</office:spreadsheet></office:body></office:document>\n";

// {=B1:B3*2} over A1:A3 and {=SUM(B1:B3*2)} in C1: LibreOffice writes C1's ARRAY before A2.
const char* const kArrays =
    R"x(<table:table table:name="S"><table:table-row>
<table:table-cell table:formula="of:=[.B1:.B3]*2" table:number-matrix-columns-spanned="1"
 table:number-matrix-rows-spanned="3" office:value-type="float" office:value="2"/>
<table:table-cell office:value-type="float" office:value="1"/>
<table:table-cell table:formula="of:=SUM([.B1:.B3]*2)" table:number-matrix-columns-spanned="1"
 table:number-matrix-rows-spanned="1" office:value-type="float" office:value="12"/></table:table-row>
<table:table-row><table:table-cell office:value-type="float" office:value="4"/>
<table:table-cell office:value-type="float" office:value="2"/></table:table-row>
<table:table-row><table:table-cell office:value-type="float" office:value="6"/>
<table:table-cell office:value-type="float" office:value="3"/></table:table-row></table:table>)x";

// Sheet Locked protected with the password "secret" (hash DAA7), only unlocked cells selectable.
const char* const kProtected =
    R"x(<table:table table:name="Locked" table:protected="true" table:protection-key="2qc="
 table:protection-key-digest-algorithm="http://docs.oasis-open.org/office/ns/table/legacy-hash-excel">
<loext:table-protection loext:select-unprotected-cells="true"/>
<table:table-row><table:table-cell office:value-type="float" office:value="1"/></table:table-row></table:table>
<table:table table:name="Open"><table:table-row><table:table-cell office:value-type="float" office:value="2"/>
</table:table-row></table:table>)x";

// Kind and Value on Data, summed by kind in a pivot table on Pivot.
const char* const kPivot =
    R"x(<table:table table:name="Data">
<table:table-row><table:table-cell office:value-type="string"><text:p>Kind</text:p></table:table-cell>
<table:table-cell office:value-type="string"><text:p>Value</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>a</text:p></table:table-cell>
<table:table-cell office:value-type="float" office:value="1"/></table:table-row>
<table:table-row><table:table-cell office:value-type="string"><text:p>b</text:p></table:table-cell>
<table:table-cell office:value-type="float" office:value="2"/></table:table-row></table:table>
<table:table table:name="Pivot"><table:table-row><table:table-cell/></table:table-row></table:table>
<table:data-pilot-tables><table:data-pilot-table table:name="DataPilot1"
 table:target-range-address="Pivot.A1:Pivot.B4" table:buttons="Pivot.A1">
<table:source-cell-range table:cell-range-address="Data.A1:Data.B3"/>
<table:data-pilot-field table:source-field-name="Kind" table:orientation="row"><table:data-pilot-level/>
</table:data-pilot-field><table:data-pilot-field table:source-field-name="Value" table:orientation="data"
 table:function="sum"><table:data-pilot-level/></table:data-pilot-field></table:data-pilot-table>
</table:data-pilot-tables>)x";

const char* const kGnumericHead =
    R"x(<?xml version="1.0" encoding="UTF-8"?>
<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">)x";

// A whole number between 1 and 10 on S!A1, without any message: Gnumeric writes its four empty
// texts as a zero count with the option byte.
const char* const kValidation =
    R"x(<gnm:SheetNameIndex><gnm:SheetName>S</gnm:SheetName><gnm:SheetName>T</gnm:SheetName></gnm:SheetNameIndex>
<gnm:Sheets><gnm:Sheet><gnm:Name>S</gnm:Name><gnm:MaxCol>1</gnm:MaxCol><gnm:MaxRow>0</gnm:MaxRow>
<gnm:Styles><gnm:StyleRegion startCol="0" startRow="0" endCol="0" endRow="0"><gnm:Style Format="General">
<gnm:Validation Style="1" Type="1" Operator="0" AllowBlank="true" UseDropdown="false">
<gnm:Expression0>1</gnm:Expression0><gnm:Expression1>10</gnm:Expression1></gnm:Validation>
</gnm:Style></gnm:StyleRegion></gnm:Styles>
<gnm:Cells><gnm:Cell Row="0" Col="0" ValueType="40">5</gnm:Cell><gnm:Cell Row="0" Col="1" ValueType="60">after</gnm:Cell>
</gnm:Cells></gnm:Sheet>
<gnm:Sheet><gnm:Name>T</gnm:Name><gnm:MaxCol>0</gnm:MaxCol><gnm:MaxRow>0</gnm:MaxRow>
<gnm:Cells><gnm:Cell Row="0" Col="0" ValueType="40">7</gnm:Cell></gnm:Cells></gnm:Sheet></gnm:Sheets>
</gnm:Workbook>)x";

// An array formula whose members give texts, {=IF(A3:A5>3,"y","n")}, beside plain formulas giving
// texts: a STRING record follows each FORMULA.
const char* const kArrayTexts =
    R"x(<gnm:SheetNameIndex><gnm:SheetName>S</gnm:SheetName></gnm:SheetNameIndex>
<gnm:Sheets><gnm:Sheet><gnm:Name>S</gnm:Name><gnm:MaxCol>2</gnm:MaxCol><gnm:MaxRow>4</gnm:MaxRow>
<gnm:Cells><gnm:Cell Row="2" Col="0" ValueType="40">2</gnm:Cell><gnm:Cell Row="3" Col="0" ValueType="40">4</gnm:Cell>
<gnm:Cell Row="4" Col="0" ValueType="40">6</gnm:Cell>
<gnm:Cell Row="2" Col="1" Rows="3" Cols="1">=IF(A3:A5&gt;3,"y","n")</gnm:Cell>
<gnm:Cell Row="2" Col="2">=A3&amp;"x"</gnm:Cell><gnm:Cell Row="3" Col="2">=A4&amp;"x"</gnm:Cell>
<gnm:Cell Row="4" Col="2">=A5&amp;"x"</gnm:Cell></gnm:Cells></gnm:Sheet></gnm:Sheets>
</gnm:Workbook>)x";

// Two notes of a BIFF5 workbook, one longer than a NOTE record holds: Gnumeric writes the texts in
// NOTE records, the long one continued in a second.
std::string NotesBook() {
  std::string text = "long";
  for (int i = 0; i < 250; ++i) text += " 123456789";
  return R"x(<gnm:SheetNameIndex><gnm:SheetName>S</gnm:SheetName></gnm:SheetNameIndex>
<gnm:Sheets><gnm:Sheet><gnm:Name>S</gnm:Name><gnm:MaxCol>1</gnm:MaxCol><gnm:MaxRow>1</gnm:MaxRow>
<gnm:Cells><gnm:Cell Row="0" Col="0" ValueType="40">1</gnm:Cell><gnm:Cell Row="1" Col="1" ValueType="60">b</gnm:Cell>
</gnm:Cells><gnm:Objects><gnm:CellComment ObjectBound="A1" Author="Wang" Text="a note"/>
<gnm:CellComment ObjectBound="B2" Author="Li" Text=")x" +
         text + R"x("/></gnm:Objects></gnm:Sheet></gnm:Sheets></gnm:Workbook>)x";
}

// Formulas within a sheet and across sheets, a date and a format of its own, for the BIFF5 writer.
const char* const kBiff5Book =
    R"x(<gnm:SheetNameIndex><gnm:SheetName>Data</gnm:SheetName><gnm:SheetName>Calc</gnm:SheetName></gnm:SheetNameIndex>
<gnm:Sheets><gnm:Sheet><gnm:Name>Data</gnm:Name><gnm:MaxCol>2</gnm:MaxCol><gnm:MaxRow>5</gnm:MaxRow>
<gnm:Styles><gnm:StyleRegion startCol="1" startRow="0" endCol="1" endRow="0"><gnm:Style Format="yyyy-mm-dd"/>
</gnm:StyleRegion><gnm:StyleRegion startCol="1" startRow="1" endCol="2" endRow="5">
<gnm:Style Format="0.000&quot; kg&quot;"/></gnm:StyleRegion></gnm:Styles>
<gnm:Cells><gnm:Cell Row="0" Col="0" ValueType="60">Day</gnm:Cell>
<gnm:Cell Row="0" Col="1" ValueType="40">45000</gnm:Cell>
<gnm:Cell Row="2" Col="1" ValueType="40">1.5</gnm:Cell><gnm:Cell Row="4" Col="1" ValueType="40">2.25</gnm:Cell>
<gnm:Cell Row="5" Col="1">=B3+B5</gnm:Cell><gnm:Cell Row="5" Col="2">=SUM(B3:B5)*2</gnm:Cell></gnm:Cells></gnm:Sheet>
<gnm:Sheet><gnm:Name>Calc</gnm:Name><gnm:MaxCol>0</gnm:MaxCol><gnm:MaxRow>1</gnm:MaxRow>
<gnm:Cells><gnm:Cell Row="0" Col="0">=Data!B3*10</gnm:Cell>
<gnm:Cell Row="1" Col="0">=IF(A1&gt;1,"big","small")</gnm:Cell></gnm:Cells></gnm:Sheet></gnm:Sheets>
</gnm:Workbook>)x";

void WriteFile(const fs::path& Path, const std::string& Text) {
  std::ofstream(Path, std::ios::binary).write(Text.data(), static_cast<std::streamsize>(Text.size()));
}

void WriteFile(const fs::path& Path, const core::Bytes& Data) {
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
}

core::Bytes ReadFile(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return core::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteProtectionPackage(const fs::path& Dir, const fs::path& Xlsx);

// What LibreOffice makes for the tests of this file, made once for all of them (its start costs many
// times the work) and kept until the process ends: the .xls of each flat document and of the
// protection package (protection.xlsx beside it), all in one conversion.
struct TMadeByLibreOffice {
  core::testing::TempDir Dir{"thc_kept_made"};
  core::testing::ToolRun Run;
  TMadeByLibreOffice() {
    const std::pair<const char*, std::string> documents[] = {
        {"arrays", kArrays}, {"protected", kProtected}, {"pivot", kPivot}};
    std::vector<fs::path> files;
    for (const auto& [stem, tables] : documents) {
      files.push_back(Dir.path() / (std::string(stem) + ".fods"));
      WriteFile(files.back(), std::string(kFodsHead) + tables + kFodsTail);
    }
    files.push_back(Dir.path() / "protection.xlsx");
    WriteProtectionPackage(Dir.path(), files.back());
    Run = ConvertWithLibreOffice(files, "xls", Dir.path());
  }
};

const TMadeByLibreOffice& LibreOfficeMade() {
  static const TMadeByLibreOffice made;
  return made;
}

// The .xls LibreOffice made of the flat document (or package) Stem, copied into Dir.
fs::path MadeByLibreOffice(const fs::path& Dir, const std::string& Stem) {
  const TMadeByLibreOffice& made = LibreOfficeMade();
  const fs::path xls = Dir / (Stem + ".xls");
  if (fs::exists(made.Dir.path() / xls.filename())) fs::copy_file(made.Dir.path() / xls.filename(), xls);
  else ADD_FAILURE() << "LibreOffice did not make " << xls.filename() << ":\n" << made.Run.output;
  return xls;
}

// The .xls Gnumeric makes of its own document Body with Exporter (excel_biff8 or excel_biff7).
fs::path MadeByGnumeric(const fs::path& Dir, const std::string& Stem, const char* Body, const std::string& Exporter) {
  const fs::path source = Dir / (Stem + ".gnumeric");
  WriteFile(source, std::string(kGnumericHead) + Body);
  const fs::path xls = Dir / (Stem + ".xls");
  RunTool("ssconvert --export-type=Gnumeric_Excel:" + Exporter + " " + Quoted(source) + " " + Quoted(xls) +
          " >/dev/null 2>&1");
  return xls;
}

struct TSaved {
  fs::path Original, Rewrite;
  std::vector<std::u16string> Warnings;
};

// The file read through the spreadsheet component and saved as .xls (or as Extension).
TSaved Save(const fs::path& Original, const std::string& Extension = ".xls") {
  const core::Bytes data = ReadFile(Original);
  TSaved s;
  s.Original = Original;
  s.Rewrite = fs::path(Original).replace_extension("").string() + "_saved" + Extension;
  sheet_dump::TWorkbookDump book(core::ByteSpan(data.data(), data.size()));
  book.SaveAs(s.Rewrite.string());
  s.Warnings = book.Warnings();
  return s;
}

std::string Warnings(const TSaved& S) {
  std::string all;
  for (const std::u16string& w : S.Warnings) all += core::utf16_to_utf8(w) + "\n";
  return all;
}

const std::string kCompare = THC_BIFF_WRITER_TESTS "/round_trip_compare.py";
const std::string kPasswordCheck = THC_BIFF_WRITER_TESTS "/sheet_password_check.py";

// Each file of another producer, read and saved as .xls, is seen alike by LibreOffice (formulas with
// their array ranges, number formats, protection, validations and values) and by python3-xlrd
// (values, types and number formats). BIFF5 files are saved as BIFF8: LibreOffice derives their
// default sizes otherwise, so their layout is not compared.
TEST(KeptBySave, FilesOfOtherProducersComeBackAsTheyWere) {
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("ssconvert");
  REQUIRE_PYTHON_MODULES("xlrd");
  const core::testing::TempDir scratch("thc_kept_by_save");
  const fs::path& dir = scratch.path();
  struct TCase {
    fs::path File;
    bool Biff5;
    bool XlrdReads = true;  // python3-xlrd reads the original
    bool LoNotes = true;    // LibreOffice reads the texts of its notes (not those of a BIFF5 file)
  };
  std::vector<TCase> cases = {
      {MadeByLibreOffice(dir, "arrays"), false},
      {MadeByLibreOffice(dir, "protected"), false},
      {MadeByGnumeric(dir, "validation", kValidation, "excel_biff8"), false},
      {MadeByGnumeric(dir, "biff5_gnumeric", kBiff5Book, "excel_biff7"), true},
      {MadeByGnumeric(dir, "array_texts", kArrayTexts, "excel_biff8"), false},
      {MadeByGnumeric(dir, "array_texts_biff5", kArrayTexts, "excel_biff7"), true},
      {MadeByGnumeric(dir, "notes_biff5", NotesBook().c_str(), "excel_biff7"), true, true, false},
  };
  // BIFF5 files of other producers: Japanese text, 1904 dates; and one made here record by record
  // with 3-D references, a name and texts in code page 936.
  const auto leftOut = [](const char* Sheet, const char* Count, const char* Ids) {
    return std::string("W2002: The .xls save leaves out ") + Count + " of sheet \"" + Sheet + "\" that w" +
           (Count[0] == '1' ? "as" : "ere") + " kept as read from a BIFF5 file (" + Ids +
           "): the save writes no record of the older version back\n";
  };
  // The save's warnings: the records these BIFF5 files keep (printer settings, column width flags)
  // that it does not write back.
  std::map<std::string, std::string> leftOutOf = {
      {"Test95J.xls", leftOut("Sheet1-ASC", "2 records", "ids 0x004D, 0x00AB") +
                          leftOut("\xE6\xBC\xA2\xE5\xAD\x97\xE5\x90\x8D", "1 record", "id 0x00AB")},
      {"Test1904_95.xls", leftOut("Sheet1-ASC", "2 records", "ids 0x004D, 0x00AB")},
      {"AuthorK95.xls", leftOut("Sheet1", "1 record", "id 0x004D")}};
  for (const char* name : {"Test95J.xls", "Test1904_95.xls", "AuthorK95.xls"}) {
    fs::copy_file(fs::path(THC_READER_FIXTURES) / name, dir / name);
    cases.push_back({dir / name, true});
  }
  // (xlrd does not read its STRING records, made as LibreOffice reads them.)
  WriteFile(dir / "biff5_here.xls", BIFF5Workbook(false));
  cases.push_back({dir / "biff5_here.xls", true, false});

  // Each file read and saved; one the read refuses is a failure of its own.
  std::vector<std::pair<const TCase*, TSaved>> saved;
  std::vector<fs::path> all;
  for (const TCase& c : cases) {
    ASSERT_TRUE(fs::exists(c.File)) << c.File << " was not made";
    try {
      saved.emplace_back(&c, Save(c.File));
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.File << ": " << e.what();
      continue;
    }
    // Nothing of these files is left out or unread but the printer settings and column width
    // flags some BIFF5 files keep as records.
    EXPECT_EQ(Warnings(saved.back().second), leftOutOf[c.File.filename().string()]) << c.File;
    all.push_back(c.File);
    all.push_back(saved.back().second.Rewrite);
  }
  const core::testing::ToolRun converted = ConvertWithLibreOffice(all, "xlsx", dir);
  for (const auto& [c, s] : saved) {
    SCOPED_TRACE(s.Original.filename().string());
    const fs::path a = fs::path(s.Original).replace_extension(".xlsx");
    const fs::path b = fs::path(s.Rewrite).replace_extension(".xlsx");
    ASSERT_TRUE(fs::exists(a) && fs::exists(b)) << "LibreOffice did not convert the files:\n" << converted.output;
    EXPECT_EQ(RunTool("/usr/bin/python3 " + kCompare + " lo " + Quoted(a) + " " + Quoted(b) + " --kept" +
                      (c->Biff5 ? " --no-layout" : "") + (c->LoNotes ? "" : " --no-notes"))
                  .output,
              "0 differences\n");
    if (c->XlrdReads) {
      EXPECT_EQ(
          RunTool("/usr/bin/python3 " + kCompare + " xlrd " + Quoted(s.Original) + " " + Quoted(s.Rewrite)).output,
          "0 differences\n");
    } else {
      EXPECT_EQ(
          RunTool("/usr/bin/python3 -c 'import sys, xlrd; xlrd.open_workbook(sys.argv[1], formatting_info=True)' " +
                  Quoted(s.Rewrite))
              .status,
          0);
    }
  }
}

// The .xlsx save of a protected sheet carries its password hash and what it allows, as LibreOffice
// sees them; the save of workbooks with a pivot table, a chart on a sheet and chart sheets names
// each left out.
TEST(KeptBySave, AnXlsxSaveKeepsTheProtectionAndNamesWhatItLeavesOut) {
  REQUIRE_TOOL("soffice");
  REQUIRE_TOOL("unzip");
  const core::testing::TempDir scratch("thc_kept_by_xlsx_save");
  const fs::path& dir = scratch.path();
  const TSaved protectedSave = Save(MadeByLibreOffice(dir, "protected"), ".xlsx");
  EXPECT_EQ(Warnings(protectedSave), "");
  const std::string sheet = RunTool("unzip -p " + Quoted(protectedSave.Rewrite) + " xl/worksheets/sheet1.xml",
                                    core::testing::Stderr::kDiscarded)
                                .output;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(sheet, m, std::regex("<sheetProtection [^>]*>"))) << sheet;
  EXPECT_EQ(m.str(),
            "<sheetProtection password=\"DAA7\" sheet=\"1\" objects=\"1\" scenarios=\"1\" "
            "selectLockedCells=\"1\" />");
  // LibreOffice sees the same protection, values and formats in the .xls and in the .xlsx save.
  const fs::path seen = dir / "seen";
  fs::create_directory(seen);
  ConvertWithLibreOffice({protectedSave.Original, protectedSave.Rewrite}, "xlsx", seen);
  EXPECT_EQ(RunTool("/usr/bin/python3 " + kCompare + " lo " + Quoted(seen / "protected.xlsx") + " " +
                    Quoted(seen / "protected_saved.xlsx") + " --kept --no-layout")
                .output,
            "0 differences\n");

  fs::copy_file(fs::path(THC_DRAWING_FIXTURES) / "lo_notes_chart.xls", dir / "chart.xls");
  fs::copy_file(fs::path(THC_READER_FIXTURES) / "Chart1.xls", dir / "chart_sheet.xls");
  struct TCase {
    fs::path File;
    const char* Warnings;
  } cases[] = {
      {MadeByLibreOffice(dir, "pivot"), "W2002: The .xlsx save leaves out the pivot table of sheet \"Pivot\"\n"},
      {dir / "chart.xls",
       "W2002: The .xlsx save leaves out the chart of object 2 of sheet \"Chart data\" over C2:K20\n"},
      {dir / "chart_sheet.xls", "W2002: The .xlsx save leaves out chart sheet \"Chart1\"\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File.filename().string());
    const TSaved s = Save(c.File, ".xlsx");
    EXPECT_EQ(Warnings(s), c.Warnings);
    EXPECT_TRUE(fs::exists(s.Rewrite));
  }
}

// Three sheets protected alike but for what they still allow (inserting rows; formatting cells and
// selecting only unlocked cells; nothing beyond the defaults, behind a SHA-512 password "right" of
// later editions, salt 1..16, 100000 rounds), in a workbook whose structure is locked by the same
// hash: the parts of an .xlsx package.
const char* const kHash = "lITyzldlJtTFC24Mj5PxYf4z2tIcsoSP4KZb953Zst0EG4naAXMKBA2kCKeltnqRM0fGPzn0TFU/wUvsY7PHkQ==";
const char* const kSalt = "AQIDBAUGBwgJCgsMDQ4PEA==";

void WriteProtectionPackage(const fs::path& Dir, const fs::path& Xlsx) {
  const std::string ns = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")"
                         R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
  const std::pair<const char*, std::string> sheets[] = {
      {"InsertRows", R"(<sheetProtection sheet="1" objects="1" scenarios="1" insertRows="0"/>)"},
      {"FormatCells",
       R"(<sheetProtection sheet="1" objects="1" scenarios="1" formatCells="0" selectLockedCells="1"/>)"},
      {"Hashed", "<sheetProtection algorithmName=\"SHA-512\" hashValue=\"" + std::string(kHash) + "\" saltValue=\"" +
                     kSalt + R"(" spinCount="100000" sheet="1" objects="1" scenarios="1"/>)"}};
  const fs::path parts = Dir / "package";
  fs::create_directories(parts / "_rels");
  fs::create_directories(parts / "xl" / "_rels");
  fs::create_directories(parts / "xl" / "worksheets");
  std::string types =
      R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Default Extension="xml" ContentType="application/xml"/>)"
      R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)";
  std::string list, rels = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i + 1);
    types += R"(<Override PartName="/xl/worksheets/sheet)" + n +
             R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)";
    list += std::string(R"(<sheet name=")") + sheets[i].first + R"(" sheetId=")" + n + R"(" r:id="rId)" + n + R"("/>)";
    rels +=
        R"(<Relationship Id="rId)" + n +
        R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet)" +
        n + R"(.xml"/>)";
    WriteFile(parts / "xl" / "worksheets" / ("sheet" + n + ".xml"),
              "<worksheet" + ns + R"(><sheetData><row r="1"><c r="A1"><v>)" + n + "</v></c></row></sheetData>" +
                  sheets[i].second + "</worksheet>");
  }
  WriteFile(parts / "[Content_Types].xml", types + "</Types>");
  WriteFile(
      parts / "_rels" / ".rels",
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
      R"(</Relationships>)");
  WriteFile(parts / "xl" / "_rels" / "workbook.xml.rels", rels + "</Relationships>");
  WriteFile(parts / "xl" / "workbook.xml",
            "<workbook" + ns + R"(><workbookProtection workbookAlgorithmName="SHA-512" workbookHashValue=")" + kHash +
                R"(" workbookSaltValue=")" + kSalt + R"(" workbookSpinCount="100000" lockStructure="1"/><sheets>)" +
                list + "</sheets></workbook>");
  RunTool("cd " + Quoted(parts) + " && /usr/bin/python3 -m zipfile -c " + Quoted(Xlsx) +
          " '[Content_Types].xml' _rels xl");
}

// Per sheet, what its protection allows as LibreOffice writes it to .xlsx (each flag 1 or 0, the
// password hashes left out), one line a sheet.
std::string AllowedAsSeen(const fs::path& Xlsx) {
  return RunTool(
             "/usr/bin/python3 -c 'import re, sys, zipfile\n"
             "z = zipfile.ZipFile(sys.argv[1])\n"
             "for n in sorted(x for x in z.namelist() if x.startswith(\"xl/worksheets/sheet\")):\n"
             "  p = re.search(r\"<sheetProtection([^>]*)/>\", z.read(n).decode())\n"
             "  a = dict(re.findall(r\"(\\w+)=\\\"([^\\\"]*)\\\"\", p.group(1))) if p else {}\n"
             "  print(n, \" \".join(k + \"=\" + (\"1\" if v in (\"1\", \"true\") else \"0\") for k, v in sorted(a.items())\n"
             "                   if k not in (\"password\", \"algorithmName\", \"hashValue\", \"saltValue\", \"spinCount\")))' " +
             Quoted(Xlsx))
      .output;
}

// Sheets that allow different things when protected keep what they allow through the library's .xls
// and .xlsx saves of the package and of the .xls LibreOffice made of it, as LibreOffice sees each. The
// .xlsx save of the package keeps the SHA-512 hashes of the sheet and the workbook: LibreOffice refuses
// a wrong password for the sheet and takes the right one.
TEST(KeptBySave, SheetProtectionKeepsWhatItAllowsThroughXlsAndXlsxSaves) {
  REQUIRE_TOOL("soffice");
  REQUIRE_PYTHON_MODULES("uno");
  const core::testing::TempDir scratch("thc_kept_protection");
  const fs::path& dir = scratch.path();
  const fs::path xlsx = dir / "protection.xlsx";
  fs::copy_file(LibreOfficeMade().Dir.path() / "protection.xlsx", xlsx);
  ASSERT_TRUE(fs::exists(MadeByLibreOffice(dir, "protection"))) << "LibreOffice did not convert the package";
  const fs::path xls = dir / "lo_made.xls";
  fs::rename(dir / "protection.xls", xls);
  const TSaved saves[] = {Save(xls), Save(xls, ".xlsx"), Save(xlsx, ".xlsx")};
  for (const TSaved& s : saves) {
    EXPECT_TRUE(fs::exists(s.Rewrite)) << s.Rewrite;
    EXPECT_EQ(Warnings(s), "") << s.Rewrite;
  }

  // LibreOffice's own view of each, through its .xlsx (each file under a name of its own, so that
  // their conversions differ): what the package allows, sheet by sheet.
  const fs::path in = dir / "in", seen = dir / "seen";
  fs::create_directory(in);
  fs::create_directory(seen);
  const std::pair<fs::path, const char*> files[] = {{xlsx, "package.xlsx"},
                                                    {xls, "lo.xls"},
                                                    {saves[0].Rewrite, "lo_xls.xls"},
                                                    {saves[1].Rewrite, "lo_xlsx.xlsx"},
                                                    {saves[2].Rewrite, "package_xlsx.xlsx"}};
  std::vector<fs::path> all;
  for (const auto& [file, name] : files) {
    fs::copy_file(file, in / name);
    all.push_back(in / name);
  }
  ConvertWithLibreOffice(all, "xlsx", seen);
  const std::string original = AllowedAsSeen(seen / "package.xlsx");
  EXPECT_EQ(original,
            "xl/worksheets/sheet1.xml insertRows=0 objects=1 scenarios=1 sheet=1\n"
            "xl/worksheets/sheet2.xml formatCells=0 objects=1 scenarios=1 selectLockedCells=1 sheet=1\n"
            "xl/worksheets/sheet3.xml objects=1 scenarios=1 sheet=1\n");
  for (const auto& [file, name] : files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(AllowedAsSeen(seen / fs::path(name).replace_extension(".xlsx")), original);
  }

  // The hashes kept by the .xlsx save of the package.
  const std::string book =
      RunTool("unzip -p " + Quoted(saves[2].Rewrite) + " xl/workbook.xml", core::testing::Stderr::kDiscarded).output;
  for (const std::string& attribute :
       {std::string(R"(workbookAlgorithmName="SHA-512")"), "workbookHashValue=\"" + std::string(kHash) + "\"",
        "workbookSaltValue=\"" + std::string(kSalt) + "\"", std::string(R"(workbookSpinCount="100000")")})
    EXPECT_NE(book.find(attribute), std::string::npos) << attribute << " in " << book;
  EXPECT_EQ(RunTool("/usr/bin/python3 " + kPasswordCheck + " " + Quoted(saves[2].Rewrite) + " Hashed wrong right " +
                    Quoted(core::testing::LibreOfficeProfile()))
                .output,
            "opened=1\nafter_wrong=1\nafter_right=0\n");
}

const std::string kFixtures = THC_BIFF_WRITER_TESTS "/xlsx_save_fixtures.py";

// The workbooks xlsx_save_fixtures.py makes (intersection.xls, links.xls; not the source.xls links.xls
// refers to), made once for the tests of this file in one start of the office, with what it said.
struct TMadeThroughUno {
  core::testing::TempDir Dir{"thc_kept_uno"};
  core::testing::ToolRun Run;
  TMadeThroughUno() {
    Run = RunTool("/usr/bin/python3 " + kFixtures + " links,names " + Quoted(Dir.path()) + " " +
                  Quoted(core::testing::LibreOfficeProfile()));
    fs::remove(Dir.path() / "source.xls");
  }
};

// The workbook Name made by xlsx_save_fixtures.py, copied into Dir.
fs::path MadeThroughUno(const fs::path& Dir, const std::string& Name) {
  static const TMadeThroughUno made;
  if (fs::exists(made.Dir.path() / Name)) fs::copy_file(made.Dir.path() / Name, Dir / Name);
  else ADD_FAILURE() << "xlsx_save_fixtures.py did not make " << Name << ":\n" << made.Run.output;
  return Dir / Name;
}

// A profile in which LibreOffice calculates every formula of an .xlsx file on loading it, whatever
// its cached value; kept for the process, as LibreOfficeProfile() is.
const fs::path& RecalculatingProfile() {
  static const core::testing::TempDir profile("thc_lo_recalc");
  static const bool written = [] {
    fs::create_directories(profile.path() / "user");
    WriteFile(profile.path() / "user" / "registrymodifications.xcu",
              std::string(R"x(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)x"));
    return true;
  }();
  (void)written;
  return profile.path();
}

// The rows of the first sheet of File as LibreOffice calculates them on loading it (every formula of
// an .xlsx file, whatever its cached value), as CSV lines.
std::vector<std::string> CalculatedByLibreOffice(const fs::path& Dir, const fs::path& File) {
  const fs::path out = Dir / "calculated";
  ConvertWithLibreOffice({File}, "csv", out, RecalculatingProfile());
  std::ifstream csv(out / (File.stem().string() + ".csv"));
  std::vector<std::string> rows;
  for (std::string line; std::getline(csv, line);) rows.push_back(line);
  return rows;
}

// A name that is the intersection of two names ("BottomLine" = Profit Year_Tot, as LibreOffice writes
// it) keeps its formula in an .xlsx save: openpyxl reads it, and LibreOffice, calculating the save,
// gives the cell that uses the name its value.
TEST(KeptBySave, AnXlsxSaveKeepsANameThatIntersectsNames) {
  REQUIRE_TOOL("soffice");
  REQUIRE_PYTHON_MODULES("uno, openpyxl");
  const core::testing::TempDir scratch("thc_kept_intersection");
  const fs::path& dir = scratch.path();
  ASSERT_TRUE(fs::exists(MadeThroughUno(dir, "intersection.xls")));
  const TSaved s = Save(dir / "intersection.xls", ".xlsx");
  EXPECT_EQ(Warnings(s), "");
  const std::string seen = RunTool("/usr/bin/python3 " + kFixtures + " openpyxl " + Quoted(s.Rewrite)).output;
  EXPECT_NE(seen.find("name BottomLine Profit Year_Tot\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("formula A5 =BottomLine\n"), std::string::npos) << seen;
  const std::vector<std::string> rows = CalculatedByLibreOffice(dir, s.Rewrite);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[4].substr(0, 2), "7,");
}

// An .xls whose formulas refer to another workbook keeps the link in an .xlsx save: an external link
// part with the target, the sheet names and the cached values, and formulas that refer to it by its
// number. openpyxl reads them, and LibreOffice, calculating the save with the other workbook gone,
// gives the formulas the cached values.
TEST(KeptBySave, AnXlsxSaveKeepsTheLinksToOtherWorkbooks) {
  REQUIRE_TOOL("soffice");
  REQUIRE_PYTHON_MODULES("uno, openpyxl");
  const core::testing::TempDir scratch("thc_kept_links");
  const fs::path& dir = scratch.path();
  ASSERT_TRUE(fs::exists(MadeThroughUno(dir, "links.xls")));
  const TSaved s = Save(dir / "links.xls", ".xlsx");
  EXPECT_EQ(Warnings(s), "");
  const std::string seen = RunTool("/usr/bin/python3 " + kFixtures + " openpyxl " + Quoted(s.Rewrite)).output;
  EXPECT_TRUE(std::regex_search(seen, std::regex("^target file:///.*/source\\.xls\n"))) << seen;
  for (const char* line : {"sheets ['Data']\n", "cached 0 A1 n 4.25\n", "cached 0 B2 str kg\n",
                           "formula A1 =[1]Data!A1*2\n", "formula B1 =[1]Data!B2\n"})
    EXPECT_NE(seen.find(line), std::string::npos) << line << " in\n" << seen;
  const std::vector<std::string> rows = CalculatedByLibreOffice(dir, s.Rewrite);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], "8.5,kg");
}

// An .xls of one sheet S whose names are made of relative references, each an offset from the cell
// that uses the name: up (=S!A65536 as the file counts, one row up), left (=S!IV1, one column
// left), twice (up times 2) and above (the two cells above). A1:C1 hold 5, 7 and 3; A2 and B2 are
// =up, C2 holds 4, A3 11, B3 is =left and C3 =SUM(above). Every formula caches 0, so a value right
// is a value calculated.
core::Bytes RelativeNamesBook() {
  using biff_testing::B;
  biff_testing::Stream s;
  s.bof8(5);
  s.rec(0x0042, B().u16(1200).d);
  for (int i = 0; i < 5; ++i)
    s.rec(0x0031, B().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).sstr("Arial").d);
  for (int i = 0; i < 17; ++i)
    s.rec(0x00E0, B().u16(0).u16(0).u16(i < 16 ? 0xFFF5 : 0x0001).u16(0x20).u16(0).u16(0).u16(0).u32(0).u16(0x20C0).d);
  s.rec(0x0085, B().u32(0).u8(0).u8(0).sstr("S").d);
  s.rec(0x01AE, B().u16(1).u16(0x0401).d);
  s.rec(0x0017, B().u16(1).u16(0).u16(0).u16(0).d);
  // ptgRef3d and ptgArea3d through EXTERNSHEET entry 0; column word bit 14 and 15 mark the column
  // and the row relative.
  const auto ref3d = [](int Row, int Col) { return B().u8(0x3A).u16(0).u16(Row).u16(0xC000 | Col).d; };
  const std::pair<const char*, biff_testing::Bytes> names[] = {
      {"up", ref3d(0xFFFF, 0)},
      {"left", ref3d(0, 0xFF)},
      {"twice", B().raw(ref3d(0xFFFF, 0)).u8(0x1E).u16(2).u8(0x05).d},
      {"above", B().u8(0x3B).u16(0).u16(0xFFFE).u16(0xFFFF).u16(0xC000).u16(0xC000).d},
  };
  for (const auto& [name, tokens] : names)
    s.rec(0x0018, B().u16(0)
                      .u8(0)
                      .u8(static_cast<int>(std::string(name).size()))
                      .u16(static_cast<int>(tokens.size()))
                      .u16(0)
                      .u16(0)
                      .u32(0)
                      .u8(0)
                      .str8(name)
                      .raw(tokens)
                      .d);
  s.eof();
  s.bof8(0x10);
  const auto number = [&](int Row, int Col, double V) { s.rec(0x0203, B().u16(Row).u16(Col).u16(16).f64(V).d); };
  const auto formula = [&](int Row, int Col, const biff_testing::Bytes& Tokens) {
    s.rec(0x0006,
          B().u16(Row).u16(Col).u16(16).f64(0).u16(0).u32(0).u16(static_cast<int>(Tokens.size())).raw(Tokens).d);
  };
  const auto name = [](int Index) { return B().u8(0x43).u16(Index).u16(0).d; };
  number(0, 0, 5);
  number(0, 1, 7);
  number(0, 2, 3);
  formula(1, 0, name(1));
  formula(1, 1, name(1));
  number(1, 2, 4);
  number(2, 0, 11);
  formula(2, 1, name(2));
  formula(2, 2, B().u8(0x23).u16(4).u16(0).u8(0x22).u8(1).u16(4).d);
  s.eof();
  return biff_testing::Compound(s.d);
}

// The formula text and value of cell Ref in the library's dump of a workbook, and the definition
// of name Name.
std::string DumpedCell(const std::string& Json, const std::string& Ref) {
  std::smatch m;
  if (!std::regex_search(Json, m, std::regex("\\{\"ref\": \"" + Ref + "\"[^\n]*"))) return "(no " + Ref + ")";
  const std::string line = m.str();
  std::smatch v, f;
  std::regex_search(line, v, std::regex("\"value\": ([^,]*)"));
  std::regex_search(line, f, std::regex("\"formula\": \"([^\"]*)\""));
  return (f.empty() ? std::string() : "=" + f[1].str() + " ") + (v.empty() ? "?" : v[1].str());
}

std::string DumpedName(const std::string& Json, const std::string& Name) {
  std::smatch m;
  if (!std::regex_search(Json, m, std::regex("\\{\"name\": \"" + Name + "\"[^\n]*\"formula\": \"([^\"]*)\"")))
    return "(no " + Name + ")";
  return m[1].str();
}

// A name made of references relative to the cell that uses it is saved to .xlsx as the references
// they make from A1 on the bigger grid, where they wrap: one row up is A1048576 and one column
// left XFD1 (the .xls grid's A65536 and IV1 were 65,535 rows down and 255 columns right). Read
// back and calculated, each cell using a name has its value.
TEST(KeptBySave, AnXlsxSaveKeepsNamesRelativeToTheCellUsingThem) {
  const core::Bytes xls = RelativeNamesBook();
  const core::testing::TempDir scratch("thc_kept_relative_names");
  const fs::path saved = scratch.path() / "names.xlsx";
  sheet_dump::TWorkbookDump(core::ByteSpan(xls.data(), xls.size())).SaveAs(saved.string());
  sheet_dump::TWorkbookDump back(saved.string());
  back.Calculate();
  const std::string json = back.Json();
  EXPECT_EQ(DumpedName(json, "up"), "S!A1048576");
  EXPECT_EQ(DumpedName(json, "left"), "S!XFD1");
  EXPECT_EQ(DumpedName(json, "twice"), "S!A1048576*2");
  EXPECT_EQ(DumpedName(json, "above"), "S!A1048575:A1048576");
  const std::pair<const char*, const char*> cells[] = {
      {"A2", "=up 5"}, {"B2", "=up 7"}, {"B3", "=left 11"}, {"C3", "=SUM(above) 7"}};
  for (const auto& [ref, seen] : cells) EXPECT_EQ(DumpedCell(json, ref), seen) << json;
}

}  // namespace
}  // namespace biff::testing::kept
