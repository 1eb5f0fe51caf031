// Compound files against independent readers: python3-olefile and the npm package cfb list every
// storage and stream (with size and checksum) of files the project wrote, and the project reads
// files that other programs wrote exactly as they do.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "biff/stream/xls_stream.h"
#include "core/strings.h"
#include "core/testing/require_tool.h"
#include "core/testing/temp_dir.h"
#include "core/testing/tool_run.h"
#include "core/unicode.h"

namespace fs = std::filesystem;
namespace ps = platform::storage;
using namespace biff;

namespace {

fs::path source_dir() {
  // Without the variable, the tree root is taken to be the parent of the working directory, so the
  // tests must then run from a directory directly below the root.
  const char* s = std::getenv("THC_SOURCE_DIR");
  return s ? fs::path(s) : fs::current_path().parent_path();
}
fs::path interop_dir() { return source_dir() / "biff" / "tests" / "interop"; }
fs::path fixtures_dir() { return source_dir() / "biff" / "tests" / "fixtures"; }

std::uint32_t fnv(const core::Bytes& b) {
  // 32-bit FNV-1a: xor the byte in first, then multiply, wrapping modulo 2^32. An empty stream
  // yields the seed, printed as 811c9dc5. The peer scripts must compute the same sum, or equal
  // contents would compare as different.
  std::uint32_t h = 0x811C9DC5u;
  for (std::uint8_t c : b) h = (h ^ c) * 0x01000193u;
  return h;
}

std::string printable(std::u16string_view name) {
  std::string out;
  for (char16_t c : name) {
    // Control characters become visible escapes, so a name starting with U+0005 prints as \x05 and
    // cannot break the tab and newline layout of the listing.
    if (c < 0x20) out += core::format("\\x%02x", static_cast<unsigned>(c));
    else out += core::u8(std::u16string_view(&c, 1));
  }
  return out;
}

void dump_into(const ps::Storage& s, const std::string& prefix, std::vector<std::string>& lines) {
  // Storages recurse with their own path as prefix, so a nested stream is listed as "outer/inner".
  // An empty storage still leaves its "/" line.
  for (const auto& e : s.elements()) {
    std::string path = prefix + printable(e->name());
    if (e->is_storage()) {
      lines.push_back(path + "/\tD");
      dump_into(static_cast<const ps::Storage&>(*e), path + "/", lines);
    } else {
      const core::Bytes& d = static_cast<const ps::Stream&>(*e).data;
      lines.push_back(core::format("%s\tS\t%zu\t%08x", path.c_str(), d.size(), fnv(d)));
    }
  }
}

// The same listing the two peer scripts print.
std::string dump(const ps::Storage& root) {
  std::vector<std::string> lines;
  dump_into(root, "", lines);
  // Sorting whole lines makes the listing independent of the order in which a reader walks the
  // directory.
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

using core::testing::Quoted;
using core::testing::RunTool;
using core::testing::ToolRun;

bool have_olefile() {
  // The static keeps the answer, so the probe runs once per process.
  static const bool have = core::testing::HavePythonModules("olefile");
  return have;
}
bool have_cfb() {
  static const bool have =
      core::testing::Succeeds("node --version") && fs::exists(interop_dir() / "node_modules" / "cfb");
  return have;
}

std::string olefile_dump(const fs::path& file) {
  const ToolRun run = RunTool("/usr/bin/python3 " + Quoted(interop_dir() / "olefile_dump.py") + " " + Quoted(file));
  // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value. After
  // a failure the output still goes back to the caller's comparison.
  EXPECT_EQ(run.status, 0) << run.output;
  return run.output;
}

std::string cfb_dump(const fs::path& file) {
  const ToolRun run = RunTool("node " + Quoted(interop_dir() / "cfb_dump.js") + " " + Quoted(file));
  EXPECT_EQ(run.status, 0) << run.output;
  return run.output;
}

class Interop : public ::testing::Test {
protected:
  fs::path save(const std::string& name, const core::Bytes& bytes) {
    fs::path p = dir_.path() / name;
    ps::write_file_atomically(p.string(), bytes);
    return p;
  }

  // Both peers list the file exactly as the project's reader does.
  void expect_peers_agree(const fs::path& file, const std::string& want) {
    // One installed peer is enough; each one present is compared on its own.
    bool any = false;
    if (have_olefile()) {
      EXPECT_EQ(olefile_dump(file), want) << "olefile on " << file;
      any = true;
    }
    if (have_cfb()) {
      EXPECT_EQ(cfb_dump(file), want) << "cfb on " << file;
      any = true;
    }
    REQUIRE_PEER(any, "python3-olefile or the npm package cfb (npm ci --prefix biff/tests/interop)");
  }

  core::testing::TempDir dir_{"thc_biff_interop"};
};

std::vector<fs::path> fixtures() {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(fixtures_dir()))
    if (e.path().extension() == ".xls") out.push_back(e.path());
  // directory_iterator gives no fixed order, so sorting keeps runs repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// Walks every record of the workbook stream: each header and body lies inside the stream.
int walk_records(const fs::path& file, TExcelVersion* version) {
  TXLSStream s;
  *version = s.Open(file.string());
  int count = 0;
  TBIFFHeader h;
  core::Bytes body;
  // Anything but a full 4-byte header ends the loop, be it the end of the stream or a torn header.
  while (s.ReadHeader(h) == 4) {
    body.resize(h.Length);
    EXPECT_EQ(s.Read(body.data(), h.Length), h.Length) << file << " record " << count;
    ++count;
  }
  // Tells a clean end from an early stop: leftover bytes would leave the position short of the
  // stream size.
  EXPECT_EQ(static_cast<std::uint32_t>(s.Position()), s.InputSize()) << file;
  return count;
}

TEST_F(Interop, FilesOfOtherProgramsReadAsPeersReadThem) {
  auto files = fixtures();
  // Keeps the loop below from passing on an empty or incomplete fixture directory.
  ASSERT_GE(files.size(), 5u);
  for (const fs::path& f : files) {
    ps::CompoundFile cf = ps::CompoundFile::load(f.string());
    std::string ours = dump(cf.root());
    TExcelVersion version;
    EXPECT_GT(walk_records(f, &version), 10) << f;
    EXPECT_EQ(version, f.filename() == "Test95.xls" ? xvExcel50 : xvExcel97) << f;
    expect_peers_agree(f, ours);
    // Rewritten by the project, the same storages, streams and bytes.
    fs::path again = save("re_" + f.filename().string(), cf.serialize());
    expect_peers_agree(again, ours);
  }
}

TEST_F(Interop, WrittenTreesOpenInPeers) {
  ps::CompoundFile cf;
  // With 512-byte sectors, 8 MiB takes 16384 sectors. At 128 entries per table sector that is 128
  // table sectors, more than the 109 the header can list.
  core::Bytes big(8u << 20);  // past 109 table sectors: DIFAT sectors in use
  // The i >> 13 term shifts the pattern every 8192 bytes, so neighbouring 8 KiB blocks differ and
  // mixing them up changes the checksum.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 131 + (i >> 13));
  cf.root().create_stream(u"Workbook").data = big;
  cf.root().create_stream(u"empty");
  cf.root().create_storage(u"EmptyStorage");
  ps::Storage& many = cf.root().create_storage(u"\u6570\u636e");
  // Sizes run from 1 to 119 * 37 + 1 = 4404 bytes, crossing the format's 4096-byte limit for the
  // mini stream: s110 has 4071 bytes, s111 has 4108.
  for (int i = 0; i < 120; ++i)
    many.create_stream(core::u16("s" + std::to_string(i))).data =
        core::Bytes(static_cast<std::size_t>(i * 37 + 1), static_cast<std::uint8_t>(i));
  // Exactly 4096 bytes is the smallest size stored in ordinary sectors.
  many.create_storage(u"deeper").create_stream(u"\x05SummaryInformation").data = core::Bytes(4096, 5);
  fs::path file = save("tree.cfb", cf.serialize());
  // The expected listing comes from the tree in memory, not from reading the file back, so a
  // reader error cannot hide a writer error.
  expect_peers_agree(file, dump(cf.root()));
}

TEST_F(Interop, RecordStreamWithKeptStoragesOpensInPeers) {
  // Read a workbook with a VBA project and summary streams, write a new record stream with
  // CONTINUE pieces: the peers see the kept elements unchanged and the new Workbook stream.
  fs::path src = fixtures_dir() / "Test97.xls";
  // Filled by the reader and then used by the writer through a pointer, so it must outlive both
  // scopes.
  TExtraObjects kept;
  {
    TXLSStream r;
    r.SetExtraObjects(&kept);
    ASSERT_EQ(r.Open(src.string()), xvExcel97);
  }
  core::Bytes body(20000);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i);
  fs::path out = dir_.path() / "written.xls";
  {
    TXLSStream w;
    w.SetExtraObjects(&kept);
    w.CreateFile(out.string(), xvExcel97);
    w.WriteRecord(0x00EB, body.data(), static_cast<int>(body.size()));
    w.WriteHeader(0x000A, 0);
    w.Close();
  }
  ps::CompoundFile written = ps::CompoundFile::load(out.string());
  ps::CompoundFile original = ps::CompoundFile::load(src.string());
  // The record stream is the one element meant to differ, so it is taken out of both trees in
  // memory before comparing.
  original.root().destroy_element(u"Workbook");
  written.root().destroy_element(u"Workbook");
  EXPECT_EQ(dump(written.root()), dump(original.root())) << "kept elements unchanged";
  // Loaded again because the removal above changed the tree, and the peers will see the Workbook
  // stream.
  written = ps::CompoundFile::load(out.string());
  // A BIFF8 record body holds at most 8224 bytes, so 20000 splits into 8224 + 8224 + 3552: three
  // 4-byte headers, plus 4 for the empty closing record, 20016 in all.
  EXPECT_EQ(written.root().open_stream(u"Workbook")->data.size(), 20000u + 3 * 4 + 4);
  expect_peers_agree(out, dump(written.root()));
}

}  // namespace
