// What the library's file road and the tool do with inputs that are no workbook file: files of
// gigabytes (sparse: a file system without sparse files refuses them) are refused after their first
// bytes, and what is no regular file before anything waits on it. Each refusal names the file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/byte_io.h"
#include "core/testing/bound_socket.h"
#include "core/testing/peak_memory.h"
#include "core/testing/temp_dir.h"
#include "core/testing/tool_run.h"
#include "core/unicode.h"
#include "io/stream.h"
#include "io/zip_archive.h"
#include "tools/sheet-dump/sheet_dump.h"

namespace {

struct Case {
  std::string file;
  std::string error;  // the message the library and the tool give, after the file's name
};

// The library's refusal of the file, read in this process: the peak of its memory may rise by less
// than `bound_kb`.
std::string LibraryError(const std::string& file, long bound_kb) {
  core::testing::ResetPeakMemory();
  const long before = core::testing::PeakMemoryKb();
  std::string error;
  try {
    sheet_dump::TWorkbookDump(file).Json();
  } catch (const std::exception& e) {
    error = e.what();
  }
  EXPECT_LT(core::testing::PeakMemoryKb() - before, bound_kb) << "KiB reading " << file;
  return error;
}

// The tool's refusal of the file, in a child that a guard ends after 20 s (status 124 then, which
// fails the test rather than hanging it).
void ExpectToolRefuses(const std::string& file, const std::string& message) {
  const core::testing::ToolRun run = core::testing::RunTool("(timeout 20 " + std::string(THC_SHEET_DUMP) + " " +
                                                            core::testing::Quoted(file) + " >/dev/null)");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_EQ(run.output, "sheet-dump: " + message + "\n");
}

TEST(SheetDumpFileRoad, LargeFilesThatAreNoWorkbookAreRefusedAfterTheirFirstBytes) {
  const core::testing::TempDir dir("thc_sheet_dump");
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  const std::string fixture = std::string(THC_SOURCE_DIR) + "/biff/tests/fixtures/Test97.xls";
  // A workbook whose header counts a million allocation table sectors it does not have.
  const std::string fat_count = dir.file("fat_count.xls");
  std::filesystem::copy_file(fixture, fat_count);
  {
    std::FILE* f = std::fopen(fat_count.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::uint8_t count[4];
    core::store_le32(count, 0x00100000);
    std::fseek(f, 44, SEEK_SET);
    std::fwrite(count, 1, sizeof count, f);
    std::fclose(f);
  }
  const struct {
    std::string name;
    std::uint64_t size;
    std::string error;
  } cases[] = {
      {"zeros.xls", 3 * kGiB, "The file is not a workbook: its first 4096 bytes are all zeros"},
      {"zeros.xlsx", 3 * kGiB, "The file is not a workbook: its first 4096 bytes are all zeros"},
      {"zeros20.xls", 20 * kGiB, "The file is not a workbook: its first 4096 bytes are all zeros"},
      {"fat_count.xls", 3 * kGiB, "damaged compound file: DIFAT chain broken or cyclic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file(c.name);
    if (!std::filesystem::exists(file)) std::ofstream{file};
    std::filesystem::resize_file(file, c.size);
    const std::string error = LibraryError(file, 500L * 1024);
    EXPECT_NE(error.find(file), std::string::npos) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    ExpectToolRefuses(file, error);
    std::filesystem::remove(file);
  }
}

TEST(SheetDumpFileRoad, WhatIsNoRegularFileIsRefusedBeforeItIsOpened) {
  const core::testing::TempDir dir("thc_sheet_dump");
  const std::string fifo = dir.file("fifo.xls");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string socket_path = dir.file("socket.xlsx");
  const core::testing::BoundSocket bound(socket_path);
  const Case cases[] = {
      {fifo, "not a regular file (a FIFO)"},
      {socket_path, "not a regular file (a socket)"},
      {"/dev/null", "not a regular file (a character device)"},
      {dir.path().string(), "not a regular file (a directory)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ExpectToolRefuses(c.file, c.file + ": " + c.error);
  }
}

// An .xlsx whose start is damaged and whose end record places its directory past the file's end is
// a ZIP archive that says what is wrong with it, not a legacy file without a workbook stream.
TEST(SheetDumpFileRoad, AnArchiveWhoseStartIsDamagedSaysWhatIsWrongWithIt) {
  const core::testing::TempDir dir("thc_sheet_dump");
  const std::string file = dir.file("damaged.xlsx");
  std::filesystem::copy_file(std::string(THC_SOURCE_DIR) + "/tools/sheet-dump/tests/fixtures/one_run.xlsx", file);
  const std::uintmax_t size = std::filesystem::file_size(file);
  {
    std::FILE* f = std::fopen(file.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fwrite("XXXX", 1, 4, f);
    std::uint8_t offset[4];
    core::store_le32(offset, 0x7FFFFFFF);
    std::fseek(f, static_cast<long>(size - 6), SEEK_SET);
    std::fwrite(offset, 1, sizeof offset, f);
    std::fclose(f);
  }
  const std::string error = file + ": File is not a valid ZIP file: its end record places the directory at offset " +
                            "2147483647, past the end record itself (at offset " + std::to_string(size - 22) + ")";
  EXPECT_EQ(LibraryError(file, 50L * 1024), error);
  ExpectToolRefuses(file, error);
}

// A file of another kind given a workbook's name is refused saying that it is no workbook and what it
// looks like: a user told only that it has no workbook stream takes it for a damaged workbook.
TEST(SheetDumpFileRoad, AFileOfAnotherKindSaysWhatItLooksLike) {
  const core::testing::TempDir dir("thc_sheet_dump");
  const auto zip = [](const std::vector<std::pair<std::u16string, std::string>>& entries) {
    io::TMemoryStream out;
    io::TXLSZipArchive z;
    z.OpenWrite(out);
    for (const auto& [name, bytes] : entries) {
      io::TMemoryStream s(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
      z.AddStream(name, s);
    }
    z.Close();
    return std::string(out.Bytes().begin(), out.Bytes().end());
  };
  const std::string pictures = zip({{u"a.txt", "hello"}, {u"img/b.png", "\x89PNG"}});
  const std::string notA = "The file is not a workbook: it looks like ";
  const struct {
    std::string name, bytes, error;
  } cases[] = {
      {"pic.xlsx", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), notA + "a PNG image"},
      {"photo.xls", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11), notA + "a JPEG image"},
      {"data.xlsx", "name,value\nA,1\nB,2\n", notA + "text with comma-separated values (CSV)"},
      {"gbk.xls", "\xC3\xFB\xB3\xC6;\xCA\xFD\xD6\xB5\r\n\xCE\xC2\xB6\xC8;21.5\r\n",
       notA + "text with semicolon-separated values (CSV)"},
      {"tabs.xlsx",
       std::string("\xFF\xFE"
                   "a\0\t\0b\0\r\0\n\0",
                   12),
       notA + "text with tab-separated values in UTF-16"},
      {"words.xlsx", "\xEF\xBB\xBFsome words, then more\n", notA + "text with comma-separated values (CSV)"},
      {"note.xlsx", "just some words\n", notA + "plain text"},
      {"report.xlsx", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", notA + "a PDF document"},
      {"page.xls", "\r\n<!DOCTYPE HTML><html><body><table></table></body></html>", notA + "an HTML page"},
      {"book.xls", "<?xml version=\"1.0\"?><Workbook/>", notA + "an XML document"},
      {"pictures.xls", pictures,
       notA + "a ZIP archive, as an .xlsx workbook is: such a file is read as one under a name that does not end in "
              ".xls"},
      {"pictures.xlsx", pictures,
       "Can not find workbook in OPC: the file is a ZIP archive without a workbook (it holds no package "
       "relationships and no \"xl/workbook.xml\")"},
      {"empty.xlsx", "", "The file is empty: it holds no workbook"},
      {"binary.xls", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8),
       "The file is not a workbook: it is neither a compound file nor a ZIP archive nor a file of BIFF records, nor "
       "any other kind of file told here"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file(c.name);
    std::ofstream(file, std::ios::binary) << c.bytes;
    EXPECT_EQ(LibraryError(file, 50L * 1024), file + ": " + c.error);
  }
  ExpectToolRefuses(dir.file("pic.xlsx"), dir.file("pic.xlsx") + ": " + notA + "a PNG image");
}

// A package of many sheets, each of blanks that inflate just under the floor past which one part may
// not inflate more than 500 times (some 4 KB each, 256 MB of XML in a file of 300 KB), is refused by
// its second sheet: the parts of a package together are held to the same ratio.
TEST(SheetDumpFileRoad, APackageOfManyPartsAtTheFloorIsRefusedAtItsSecondSheet) {
  const core::testing::TempDir dir("thc_sheet_dump");
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  constexpr int kSheets = 64;
  std::string sheets, rels;
  for (int i = 1; i <= kSheets; ++i) {
    const std::string n = std::to_string(i);
    sheets += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels +=
        "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
  }
  const std::string head = "<worksheet xmlns=\"" + main + "\"><sheetData>", tail = "</sheetData></worksheet>";
  // Under the floor with the workbook's own parts, read before it.
  const std::string sheet = head + std::string(static_cast<std::size_t>(io::kZipRatioFloor) - (128 << 10), ' ') + tail;
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
       "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
       "ContentType=\"application/xml\"/></Types>"},
      {"_rels/.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\"><sheets>" + sheets + "</sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + rels +
           "</Relationships>"},
  };
  const std::string file = dir.file("many_parts.xlsx");
  {
    io::TFileStream out(file, io::TFileStream::fmCreate);
    io::TXLSZipArchive zip;
    zip.LevelIndex = 3;  // zlib's strongest level: the blanks some 1,000 to 1
    zip.OpenWrite(out);
    auto add = [&](const std::string& name, const std::string& bytes) {
      io::TMemoryStream s(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
      zip.AddStream(core::utf8_to_utf16(name), s);
    };
    for (const auto& [name, bytes] : parts) add(name, bytes);
    for (int i = 1; i <= kSheets; ++i) add("xl/worksheets/sheet" + std::to_string(i) + ".xml", sheet);
    zip.Close();
  }
  ASSERT_LT(std::filesystem::file_size(file), std::uintmax_t{300} << 10);
  const std::string error = file +
                            ": Files in ZIP inflate to more than 500 times their compressed size together (the last "
                            "read: \"xl/worksheets/sheet2.xml\")";
  EXPECT_EQ(LibraryError(file, 500L * 1024), error);
  ExpectToolRefuses(file, error);
}

// A save to what is no regular file is refused at once by either road, naming the target: a FIFO
// nobody reads kept the save waiting for ever.
TEST(SheetDumpFileRoad, ASaveToAFifoIsRefusedAtOnce) {
  const core::testing::TempDir dir("thc_sheet_dump");
  const struct {
    std::string input, output;
  } cases[] = {
      {std::string(THC_SOURCE_DIR) + "/tools/sheet-dump/tests/fixtures/one_run.xlsx", dir.file("out.xlsx")},
      {std::string(THC_SOURCE_DIR) + "/biff/tests/fixtures/Test97.xls", dir.file("out.xls")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    ASSERT_EQ(::mkfifo(c.output.c_str(), 0600), 0);
    const core::testing::ToolRun run =
        core::testing::RunTool("(timeout 20 " + std::string(THC_SHEET_DUMP) + " " + core::testing::Quoted(c.input) +
                               " --save-as " + core::testing::Quoted(c.output) + " >/dev/null)");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("sheet-dump: Cannot create file \"" + c.output + "\". Not a regular file (a FIFO)\n"),
              std::string::npos)
        << run.output;
  }
}

// Names are bytes: a folder and files named in GBK or Latin-1 (an old stick, an unpacked archive) are
// read and saved under the very bytes named, by the library and by the tool, and a save over an
// existing file of that name replaces it rather than writing a second file beside it.
TEST(SheetDumpFileRoad, ANameThatIsNoUtf8NamesItsOwnFile) {
  const core::testing::TempDir dir("thc_sheet_dump");
  const std::filesystem::path folder = dir.path() / "\xB1\xA8\xB1\xED";  // GBK
  std::filesystem::create_directory(folder);
  const std::string fixtures = std::string(THC_SOURCE_DIR);
  const struct {
    std::string fixture, input, output;
  } cases[] = {
      {fixtures + "/tools/sheet-dump/tests/fixtures/one_run.xlsx", "in_\xFF.xlsx", "out_\xFE.xlsx"},
      {fixtures + "/biff/tests/fixtures/Test97.xls", "\xD6\xD0\xCE\xC4.xls", "caf\xE9.xls"},
      {fixtures + "/biff/tests/fixtures/Test97.xls", "\xE4\xB8.xls", "\xE4\xB8\xAD\xE4\xB8.xlsx"},
  };
  const auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const std::string input = (folder / c.input).string(), output = (folder / c.output).string();
    std::filesystem::copy_file(c.fixture, input);
    std::ofstream(output) << "the old file";
    std::vector<std::string> both{c.input, c.output};
    std::sort(both.begin(), both.end());

    // The library, in this process.
    // What the save wrote reads as the same save under a plain name does.
    const std::string plain = dir.file("plain" + std::filesystem::path(c.output).extension().string());
    try {
      sheet_dump::TWorkbookDump book(input);
      book.SaveAs(output);
      book.SaveAs(plain);
      EXPECT_EQ(sheet_dump::TWorkbookDump(output).Json(), sheet_dump::TWorkbookDump(plain).Json());
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(names(), both);
    EXPECT_GT(std::filesystem::file_size(output), 100u);

    // The tool, from the command line.
    std::ofstream(output) << "the old file";
    const core::testing::ToolRun run =
        core::testing::RunTool(std::string(THC_SHEET_DUMP) + " " + core::testing::Quoted(input) + " --save-as " +
                               core::testing::Quoted(output) + " >/dev/null");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(names(), both);
    EXPECT_GT(std::filesystem::file_size(output), 100u);
    std::filesystem::remove(input);
    std::filesystem::remove(output);
  }
}

}  // namespace
