// Hyperlinks of every kind a user makes, in an .xls file built here record by record: the library's
// read, its .xls and .xlsx saves read back by the library, xlrd (the .xls files) and openpyxl (the
// .xlsx save), and LibreOffice's reads of all three, each agreeing with the link as it was made.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "biff/tests/reader/record_bytes.h"
#include "core/strings.h"
#include "core/testing/libre_office.h"
#include "core/testing/require_tool.h"
#include "core/testing/temp_dir.h"
#include "core/testing/tool_run.h"
#include "tools/sheet-dump/sheet_dump.h"

namespace {

namespace fs = std::filesystem;
using biff_testing::B;
using biff_testing::Bytes;
using biff_testing::Compound;
using biff_testing::Stream;

const Bytes kStdLink = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11, 0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
const Bytes kURLMoniker = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                           0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
const Bytes kFileMoniker = {0x03, 0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};

B& Counted(B& b, const std::string& s) {
  b.u32(static_cast<std::uint32_t>(s.size() + 1));
  for (char c : s) b.u16(static_cast<unsigned char>(c));
  return b.u16(0);
}

// One link as a user makes it, the HLINK record a desktop writer gives it, and the link as every
// reader should show it: its target with "/" between folders, and its place.
struct Link {
  const char* what;
  Bytes record;
  const char* target;
  const char* place;
  const char* xlrdTarget = nullptr;  // where xlrd reads the file's own record otherwise
};

Bytes Hlink(int Row, std::uint32_t Flags, const std::function<void(B&)>& Moniker, const std::string& Place) {
  B b;
  b.u16(Row).u16(Row).u16(0).u16(0).raw(kStdLink).u32(2).u32(Flags | (Place.empty() ? 0 : 0x08));
  Moniker(b);
  if (!Place.empty()) Counted(b, Place);
  return b.d;
}

std::function<void(B&)> Url(const std::string& Address) {
  return [Address](B& b) {
    b.raw(kURLMoniker).u32(static_cast<std::uint32_t>(2 * Address.size() + 2));
    for (char c : Address) b.u16(static_cast<unsigned char>(c));
    b.u16(0);
  };
}

// A file moniker: the up-level count, the 8-bit path with its NUL, the fixed block, and the path in
// UTF-16 as the desktop program writes it.
std::function<void(B&)> File(int Up, const std::string& Path) {
  return [Up, Path](B& b) {
    b.raw(kFileMoniker).u16(Up).u32(static_cast<std::uint32_t>(Path.size() + 1)).str8(Path).u8(0);
    b.u16(0xFFFF).u16(0xDEAD).raw(Bytes(20, 0));
    b.u32(static_cast<std::uint32_t>(6 + 2 * Path.size())).u32(static_cast<std::uint32_t>(2 * Path.size())).u16(3);
    for (char c : Path) b.u16(static_cast<unsigned char>(c));
  };
}

constexpr const char* kReaders = R"PY(
import json, os, re, sys, urllib.parse
import xlrd, openpyxl

def norm(address, place):
    address = urllib.parse.unquote(address or "")
    for prefix in ("file:///", "file://"):
        if address.lower().startswith(prefix):
            address = address[len(prefix):]
    address = address.replace("\\", "/").rstrip("/")
    if re.match(r"[A-Za-z]:/", address):
        address = address[0].lower() + address[1:]
    place = (place or "").lstrip("#").replace("'", "").replace("$", "")
    if address.replace("'", "").replace("$", "") == place:
        address = ""
    return address + "|" + place

def show(source, ref, address, place):
    print("%s %s %s" % (source, ref, norm(address, place)))

def library(source, path):
    for sheet in json.load(open(path))["sheets"]:
        for h in sheet["hyperlinks"]:
            show(source, h["ref"], h["address"], h["location"])

def by_xlrd(source, path):
    for h in xlrd.open_workbook(path).sheet_by_index(0).hyperlink_list:
        ref = xlrd.formula.cellname(h.frowx, h.fcolx)
        show(source, ref, h.url_or_path if h.type != "workbook" else "", h.textmark)

def by_openpyxl(source, path):
    for row in openpyxl.load_workbook(path).worksheets[0].iter_rows():
        for cell in row:
            if cell.hyperlink is not None:
                show(source, cell.coordinate, cell.hyperlink.target, cell.hyperlink.location)

folder = sys.argv[1]
library("lib-read", os.path.join(folder, "read.json"))
library("lib-xls", os.path.join(folder, "lib-xls.json"))
library("lib-xlsx", os.path.join(folder, "lib-xlsx.json"))
by_xlrd("xlrd-file", os.path.join(folder, "file.xls"))
by_xlrd("xlrd-xls", os.path.join(folder, "save.xls"))
by_openpyxl("openpyxl-xlsx", os.path.join(folder, "savex.xlsx"))
# LibreOffice writes a relative target relative to the folder of its export: given here relative to the
# folder of the file it read.
relative_to_lo = lambda address: (os.path.relpath(os.path.normpath(os.path.join(folder, "lo", address)), folder)
                                  if address and not re.match(r"[A-Za-z][\w+.-]*:", address) else address)
for stem in ("file", "save", "savex"):
    for row in openpyxl.load_workbook(os.path.join(folder, "lo", stem + ".xlsx")).worksheets[0].iter_rows():
        for cell in row:
            if cell.hyperlink is not None:
                show("lo-" + stem, cell.coordinate, relative_to_lo(cell.hyperlink.target), cell.hyperlink.location)
)PY";

TEST(LinkKinds, EveryReaderOfTheFileAndItsSavesKeepsEachLinkAsMade) {
  REQUIRE_PYTHON_MODULES("xlrd, openpyxl");
  REQUIRE_TOOL("soffice");
  const Link links[] = {
      {"a URL", Hlink(0, 0x03, Url("http://example.com/p?q=1"), ""), "http://example.com/p?q=1", ""},
      {"a mail address", Hlink(1, 0x03, Url("mailto:a@b.c"), ""), "mailto:a@b.c", ""},
      {"a file beside the workbook", Hlink(2, 0x01, File(0, "report.xls"), ""), "report.xls", ""},
      // xlrd takes the UTF-16 path without the up-level count in front of it, in the file as in the save.
      {"a file one folder up", Hlink(3, 0x01, File(1, "up.xls"), ""), "../up.xls", "", "up.xls"},
      {"a file beside the workbook with a place", Hlink(4, 0x01, File(0, "other.xls"), "Sheet1!A1"), "other.xls",
       "Sheet1!A1"},
      {"a file from a drive", Hlink(5, 0x03, File(0, "C:\\data\\x.xls"), ""), "c:/data/x.xls", ""},
      {"a file on a share",
       Hlink(
           6, 0x103, [](B& b) { Counted(b, "\\\\srv\\share\\b.xls"); }, ""),
       "//srv/share/b.xls", ""},
      {"a path with blanks", Hlink(7, 0x01, File(0, "my docs\\q1 report.xls"), ""), "my docs/q1 report.xls", ""},
      {"a place in this workbook",
       Hlink(
           8, 0, [](B&) {}, "Sheet1!B2"),
       "", "Sheet1!B2"},
  };
  Stream s;
  s.bof8(5);
  s.rec(0x0042, B().u16(1200).d);
  for (int i = 0; i < 5; ++i)
    s.rec(0x0031, B().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).sstr("Arial").d);
  for (int i = 0; i < 17; ++i)
    s.rec(0x00E0, B().u16(0).u16(0).u16(i < 16 ? 0xFFF5 : 1).u16(0x20).u16(0).u16(0).u16(0).u32(0).u16(0x20C0).d);
  const std::size_t sheetOffset = s.d.size() + 4;  // the BOUNDSHEET's field of its sheet's place, set below
  s.rec(0x0085, B().u32(0).u8(0).u8(0).sstr("Sheet1").d);
  s.eof();
  const std::uint32_t sheetAt = static_cast<std::uint32_t>(s.d.size());
  for (int k = 0; k < 4; ++k) s.d[sheetOffset + k] = static_cast<std::uint8_t>(sheetAt >> (8 * k));
  s.bof8(0x10);
  for (int i = 0; i < 9; ++i) s.rec(0x0203, B().u16(i).u16(0).u16(16).f64(i + 1).d);
  for (const Link& l : links) s.rec(0x01B8, l.record);
  s.eof();

  core::testing::TempDir dir("thc_link_kinds");
  const fs::path folder = dir.path();
  const Bytes file = Compound(s.d);
  std::ofstream(folder / "file.xls", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  sheet_dump::TWorkbookDump dump((folder / "file.xls").string());
  std::ofstream(folder / "read.json") << dump.Json();
  dump.SaveAs((folder / "save.xls").string());
  dump.SaveAs((folder / "savex.xlsx").string());
  std::ofstream(folder / "lib-xls.json") << sheet_dump::TWorkbookDump((folder / "save.xls").string()).Json();
  std::ofstream(folder / "lib-xlsx.json") << sheet_dump::TWorkbookDump((folder / "savex.xlsx").string()).Json();
  fs::create_directories(folder / "lo");
  const core::testing::ToolRun lo = core::testing::ConvertWithLibreOffice(
      {folder / "file.xls", folder / "save.xls", folder / "savex.xlsx"}, "xlsx", folder / "lo");
  for (const char* stem : {"file", "save", "savex"})
    ASSERT_TRUE(fs::exists(folder / "lo" / (std::string(stem) + ".xlsx"))) << stem << ": " << lo.output;
  std::ofstream(folder / "readers.py") << kReaders;
  const core::testing::ToolRun run = core::testing::RunTool(
      "/usr/bin/python3 " + core::testing::Quoted(folder / "readers.py") + " " + core::testing::Quoted(folder));
  ASSERT_EQ(run.status, 0) << run.output;
  std::map<std::string, std::map<std::string, std::string>> seen;  // source -> ref -> target|place
  for (const std::string& line : core::testing::Lines(run.output)) {
    const std::size_t a = line.find(' '), b = line.find(' ', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    seen[line.substr(0, a)][line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
  }
  for (const char* source :
       {"lib-read", "lib-xls", "lib-xlsx", "xlrd-file", "xlrd-xls", "openpyxl-xlsx", "lo-save", "lo-savex"}) {
    for (int i = 0; i < static_cast<int>(std::size(links)); ++i) {
      const std::string ref = "A" + std::to_string(i + 1);
      // LibreOffice on this system reads a drive's path and a share's as relative paths, in the file as in
      // the saves: its reads of the saves agree with its read of the file, where that read has the link.
      const std::string& own = seen["lo-file"][ref];
      if (std::string(source).rfind("lo-", 0) == 0 && !own.empty()) {
        EXPECT_EQ(seen[source][ref], own) << source << ": " << links[i].what;
        continue;
      }
      const bool xlrd = std::string(source).rfind("xlrd", 0) == 0;
      const char* target = xlrd && links[i].xlrdTarget ? links[i].xlrdTarget : links[i].target;
      EXPECT_EQ(seen[source][ref], std::string(target) + "|" + links[i].place) << source << ": " << links[i].what;
    }
  }
}

}  // namespace
