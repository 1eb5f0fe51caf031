#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <thread>
#include <utility>

#include "core/testing/peak_memory.h"
#include "core/testing/temp_dir.h"
#include "core/unicode.h"
#include "platform/storage/compound_file.h"

namespace ps = platform::storage;

namespace {

core::Bytes pattern(std::size_t n, std::uint8_t seed) {
  core::Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 9));
  return b;
}

// Every stream of a tree as path -> bytes, storages as path -> "<storage>".
std::map<std::string, core::Bytes> flatten(const ps::Storage& s, const std::string& prefix = "") {
  std::map<std::string, core::Bytes> out;
  for (const auto& e : s.elements()) {
    std::string path = prefix + core::u8(e->name());
    if (e->is_storage()) {
      out[path + "/"] = {};
      auto sub = flatten(static_cast<const ps::Storage&>(*e), path + "/");
      out.insert(sub.begin(), sub.end());
    } else {
      out[path] = static_cast<const ps::Stream&>(*e).data;
    }
  }
  return out;
}

ps::CompoundFile sample_tree() {
  ps::CompoundFile cf;
  cf.root().clsid[0] = 0x20;
  cf.root().clsid[15] = 0x46;
  std::size_t sizes[] = {0, 1, 63, 64, 65, 4095, 4096, 4097, 100000};
  std::uint8_t seed = 1;
  for (std::size_t n : sizes) cf.root().create_stream(core::u16("s" + std::to_string(n))).data = pattern(n, seed++);
  ps::Storage& sub = cf.root().create_storage(u"_VBA_PROJECT_CUR");
  sub.state_bits = 0x1234;
  sub.modified = 0x01D0000000000000ull;
  ps::Storage& vba = sub.create_storage(u"VBA");
  vba.create_stream(u"dir").data = pattern(700, 9);
  vba.create_stream(u"Module1").data = pattern(5000, 11);
  cf.root().create_stream(u"\x05SummaryInformation").data = pattern(200, 3);
  return cf;
}

TEST(CompoundFile, RoundTripKeepsEveryStreamAndIsDeterministic) {
  ps::CompoundFile cf = sample_tree();
  core::Bytes bytes = cf.serialize();
  ASSERT_EQ(bytes.size() % 512, 0u);
  EXPECT_TRUE(ps::has_signature(bytes));

  ps::CompoundFile back = ps::CompoundFile::parse(bytes);
  EXPECT_EQ(flatten(back.root()), flatten(cf.root()));
  EXPECT_EQ(back.root().clsid, cf.root().clsid);
  const ps::Storage* sub = back.root().open_storage(u"_vba_project_cur");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->state_bits, 0x1234u);
  EXPECT_EQ(sub->modified, 0x01D0000000000000ull);

  EXPECT_EQ(cf.serialize(), bytes);
  EXPECT_EQ(back.serialize(), bytes);
}

TEST(CompoundFile, EmptyFileHasOnlyRoot) {
  ps::CompoundFile cf;
  core::Bytes bytes = cf.serialize();
  EXPECT_EQ(bytes.size(), 3u * 512);  // header, one table sector, one directory sector
  EXPECT_TRUE(ps::CompoundFile::parse(bytes).root().elements().empty());
  // The directory sector's unused entries link to nothing: both siblings and the child.
  const std::uint8_t* dir = bytes.data() + (core::load_le32(bytes.data() + 48) + 1) * 512;
  for (int i = 1; i < 4; ++i)
    for (int at : {68, 72, 76}) EXPECT_EQ(core::load_le32(dir + i * 128 + at), 0xFFFFFFFFu) << i << "@" << at;
}

// Reads the directory of a file this writer produced (table sector 0, directory chain from it).
struct RawEntry {
  std::u16string name;
  std::uint8_t type, colour;
  std::uint32_t left, right, child, start, size;
};

std::vector<RawEntry> raw_directory(const core::Bytes& f) {
  std::uint32_t first_fat = core::load_le32(f.data() + 76);
  auto fat = [&](std::uint32_t s) {
    std::uint32_t fs = first_fat + s / 128;  // table sectors are consecutive in this writer's files
    return core::load_le32(f.data() + (fs + 1) * 512 + (s % 128) * 4);
  };
  std::vector<RawEntry> out;
  for (std::uint32_t s = core::load_le32(f.data() + 48); s != 0xFFFFFFFE; s = fat(s)) {
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t* e = f.data() + (s + 1) * 512 + i * 128;
      RawEntry r;
      std::uint16_t len = core::load_le16(e + 64);
      for (int k = 0; k + 2 < len; k += 2) r.name.push_back(core::load_le16(e + k));
      r.type = e[66];
      r.colour = e[67];
      r.left = core::load_le32(e + 68);
      r.right = core::load_le32(e + 72);
      r.child = core::load_le32(e + 76);
      r.start = core::load_le32(e + 116);
      r.size = core::load_le32(e + 120);
      out.push_back(r);
    }
  }
  return out;
}

// Checks the sibling tree under `node`: search order, no red node with a red child, equal black
// height on every path. Returns the black height; collects names in order.
int check_rb(const std::vector<RawEntry>& d, std::uint32_t node, bool parent_red, std::vector<std::u16string>& order) {
  if (node == 0xFFFFFFFF) return 1;
  const RawEntry& e = d.at(node);
  bool red = e.colour == 0;
  EXPECT_FALSE(red && parent_red) << "red node with red parent";
  int l = check_rb(d, e.left, red, order);
  order.push_back(e.name);
  int r = check_rb(d, e.right, red, order);
  EXPECT_EQ(l, r) << "unequal black height";
  return l + (red ? 0 : 1);
}

TEST(CompoundFile, SiblingTreesAreValidRedBlackSearchTrees) {
  for (int n = 1; n <= 40; ++n) {
    ps::CompoundFile cf;
    for (int i = 0; i < n; ++i) cf.root().create_stream(core::u16("Item" + std::to_string(i * 37 % 101))).data = {1};
    auto dir = raw_directory(cf.serialize());
    ASSERT_EQ(dir[0].type, 5);
    std::uint32_t top = dir[0].child;
    ASSERT_EQ(dir.at(top).colour, 1) << "root of the sibling tree must be black, n=" << n;
    std::vector<std::u16string> order;
    check_rb(dir, top, false, order);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(n));
    for (std::size_t i = 1; i < order.size(); ++i) EXPECT_LT(ps::compare_names(order[i - 1], order[i]), 0) << "n=" << n;
  }
}

TEST(CompoundFile, LargeStreamNeedsDifatSectors) {
  // Over 109 table sectors (about 7 MB) the header's table list overflows into DIFAT sectors of 127
  // entries each (about 16 MB more), chained one to the next.
  struct Case {
    std::size_t size;
    std::uint32_t difat_sectors;
  };
  for (const Case& c : {Case{8u << 20, 1}, Case{17u << 20, 2}}) {
    SCOPED_TRACE(c.size);
    ps::CompoundFile cf;
    cf.root().create_stream(u"Workbook").data = pattern(c.size, 5);
    cf.root().create_stream(u"small").data = pattern(10, 6);
    core::Bytes bytes = cf.serialize();
    EXPECT_EQ(core::load_le32(bytes.data() + 72), c.difat_sectors) << "DIFAT sector count";
    EXPECT_GT(core::load_le32(bytes.data() + 44), 109u) << "table sector count";
    // The directory's fourth entry is unused: it stays empty, not overwritten by a table sector.
    const std::uint8_t* unused = bytes.data() + (core::load_le32(bytes.data() + 48) + 1) * 512 + 3 * 128;
    EXPECT_EQ(std::count(unused, unused + 68, 0), 68) << "unused entry's name and type";
    EXPECT_EQ(core::load_le32(unused + 76), 0xFFFFFFFFu) << "unused entry's child";
    ps::CompoundFile back = ps::CompoundFile::parse(bytes);
    EXPECT_EQ(flatten(back.root()), flatten(cf.root()));
  }
}

// The allocation table's sectors may lie anywhere and in any order: the header's list, not their
// places, says which part of the table each holds. The writer puts them one after another; here
// their bytes are moved about and the list follows them, and the file must read alike.
TEST(CompoundFile, TableSectorsReadInTheOrderTheHeaderListsThem) {
  ps::CompoundFile cf;
  cf.root().create_stream(u"Workbook").data = pattern(300000, 5);  // five table sectors
  cf.root().create_stream(u"small").data = pattern(10, 6);
  const core::Bytes bytes = cf.serialize();
  const std::uint32_t count = core::load_le32(bytes.data() + 44);
  ASSERT_EQ(count, 5u);
  std::vector<std::uint32_t> listed(count);
  for (std::uint32_t i = 0; i < count; ++i) listed[i] = core::load_le32(bytes.data() + 76 + 4 * i);
  // Place i of the list names the sector listed at order[i] as written.
  const std::vector<std::uint32_t> orders[] = {{4, 3, 2, 1, 0}, {0, 2, 1, 3, 4}, {3, 4, 0, 1, 2}};
  for (const auto& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    core::Bytes f = bytes;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t to = listed[order[i]];
      std::copy_n(bytes.begin() + (listed[i] + 1) * 512, 512, f.begin() + (to + 1) * 512);
      core::store_le32(f.data() + 76 + 4 * i, to);
    }
    ps::CompoundFile back = ps::CompoundFile::parse(f);
    EXPECT_EQ(flatten(back.root()), flatten(cf.root()));
  }
}

// The table entry of sector s in a file this writer produced.
std::size_t fat_entry(const core::Bytes& f, std::uint32_t s) {
  return (core::load_le32(f.data() + 76) + s / 128 + 1) * 512 + (s % 128) * 4;
}

// The file f with sectors 1 and 2 of the stream starting at sector Start swapped and its chain
// following them: the stream reads alike in four stretches.
core::Bytes scatter(const core::Bytes& f, std::uint32_t Start) {
  core::Bytes d = f;
  std::swap_ranges(d.begin() + (Start + 2) * 512, d.begin() + (Start + 3) * 512, d.begin() + (Start + 3) * 512);
  core::store_le32(d.data() + fat_entry(f, Start), Start + 2);
  core::store_le32(d.data() + fat_entry(f, Start + 2), Start + 1);
  core::store_le32(d.data() + fat_entry(f, Start + 1), Start + 3);
  return d;
}

TEST(CompoundFile, LeftStreamsAreRunsInPlace) {
  ps::CompoundFile cf;
  cf.root().create_stream(u"Workbook").data = pattern(5000, 1);  // ten sectors
  cf.root().create_stream(u"Book").data = pattern(100, 2);       // in the mini stream
  cf.root().create_stream(u"s").data = pattern(4500, 3);
  cf.root().create_storage(u"sub").create_stream(u"Workbook").data = pattern(6000, 4);
  core::Bytes f = cf.serialize();
  const std::u16string_view names[] = {u"WORKBOOK", u"Book", u"Absent"};
  auto parse = [&](const core::Bytes& File, ps::StreamBytes(&Out)[3]) {
    return ps::CompoundFile::parse_leaving(File, names, Out);
  };

  ps::StreamBytes out[3];
  ps::CompoundFile back = parse(f, out);
  ASSERT_TRUE(out[0].found);
  EXPECT_EQ(out[0].bytes(), pattern(5000, 1));
  ASSERT_EQ(out[0].runs.size(), 1u) << "sectors that follow each other make one run";
  EXPECT_TRUE(out[0].gathered.empty());
  EXPECT_TRUE(out[0].runs[0].data() > f.data() && out[0].runs[0].data() < f.data() + f.size()) << "in place";
  ASSERT_TRUE(out[1].found);
  EXPECT_EQ(out[1].bytes(), pattern(100, 2));
  ASSERT_EQ(out[1].runs.size(), 1u);
  EXPECT_EQ(out[1].runs[0].data(), out[1].gathered.data()) << "a mini stream's sectors are gathered";
  EXPECT_FALSE(out[2].found);
  // The left streams stay in the tree, empty; the others and those below the root are whole.
  std::map<std::string, core::Bytes> want = flatten(cf.root());
  want["Workbook"].clear();
  want["Book"].clear();
  EXPECT_EQ(flatten(back.root()), want);

  // Sectors 1 and 2 of the stream swapped, the chain following them: runs in chain order.
  std::uint32_t start = 0;
  for (const RawEntry& e : raw_directory(f))
    if (e.name == u"Workbook" && e.size == 5000) start = e.start;
  ASSERT_NE(start, 0u);
  const core::Bytes scattered = scatter(f, start);
  parse(scattered, out);
  EXPECT_EQ(out[0].bytes(), pattern(5000, 1));
  EXPECT_EQ(out[0].runs.size(), 4u);
  EXPECT_TRUE(out[0].gathered.empty());

  // A left stream's chain is checked as any other's: it ends where it turns back on itself, and the
  // stream is listed as cut short there.
  core::Bytes cyclic = f;
  core::store_le32(cyclic.data() + fat_entry(f, start + 1), start);
  const ps::CompoundFile cut = parse(cyclic, out);
  const core::Bytes whole = pattern(5000, 1);
  EXPECT_EQ(out[0].bytes(), core::Bytes(whole.begin(), whole.begin() + 1024));
  ASSERT_EQ(cut.damaged().size(), 1u);
  EXPECT_TRUE(cut.damaged()[0].cut_short);
  EXPECT_NE(cut.damaged()[0].cause.find("used twice"), std::string::npos) << cut.damaged()[0].cause;
}

// The whole of a stream left in a file, read through its extents.
core::Bytes read_all_extents(const core::InputFile& file, const ps::StreamBytes& left) {
  std::vector<std::size_t> starts;
  std::size_t size = 0;
  for (const ps::FileExtent& e : left.extents) starts.push_back(std::exchange(size, size + e.size));
  core::Bytes out(size);
  EXPECT_EQ(ps::read_extents(file, left.extents, starts, 0, out.data(), size), size);
  return out;
}

// Left in the file, a stream of the big sectors is not read when the file is: its extents say where
// its bytes lie, one per stretch of sectors that follow each other, and are read at any position
// across their edges. Its chain is checked as any other's; a stream of the mini stream is gathered.
TEST(CompoundFile, LeftInFileStreamsAreExtentsReadAtAnyPosition) {
  ps::CompoundFile cf;
  cf.root().create_stream(u"Workbook").data = pattern(5000, 1);  // ten sectors
  cf.root().create_stream(u"Book").data = pattern(100, 2);       // in the mini stream
  const core::Bytes f = cf.serialize();
  std::uint32_t start = 0;
  for (const RawEntry& e : raw_directory(f))
    if (e.name == u"Workbook") start = e.start;
  ASSERT_NE(start, 0u);
  const core::Bytes scattered = scatter(f, start);
  const core::testing::TempDir scratch("thc_storage");
  const std::u16string_view names[] = {u"Workbook", u"Book"};
  const core::Bytes want = pattern(5000, 1);
  const std::pair<const core::Bytes*, std::size_t> files[] = {{&f, 1}, {&scattered, 4}};
  for (const auto& [bytes, extents] : files) {
    SCOPED_TRACE(extents);
    const std::string path = scratch.file("left.xls");
    ps::write_file_atomically(path, *bytes);
    const core::InputFile file(path);
    ps::StreamBytes out[2];
    ps::CompoundFile::read_leaving_in_file(file, names, out);
    ASSERT_TRUE(out[0].found);
    EXPECT_TRUE(out[0].runs.empty());
    EXPECT_EQ(out[0].extents.size(), extents);
    EXPECT_EQ(out[0].size(), 5000u);
    EXPECT_EQ(read_all_extents(file, out[0]), want);
    EXPECT_EQ(out[1].bytes(), pattern(100, 2)) << "a mini stream's sectors are gathered";
    EXPECT_TRUE(out[1].extents.empty());
    std::uint8_t none[4] = {};
    EXPECT_EQ(ps::read_extents(file, out[1].extents, {}, 0, none, sizeof none), 0u) << "no extents, nothing read";
    std::vector<std::size_t> starts;
    for (std::size_t k = 0, at = 0; k < out[0].extents.size(); at += out[0].extents[k++].size) starts.push_back(at);
    // Pieces inside one extent (a single byte among them), across the swapped sectors' edges, and running
    // past the stream's end.
    const struct {
      std::size_t pos, count, got;
    } reads[] = {{0, 10, 10},     {2500, 1, 1}, {1000, 600, 600}, {1020, 1100, 1100},
                 {4990, 100, 10}, {5000, 4, 0}, {7000, 4, 0}};
    for (const auto& r : reads) {
      core::Bytes piece(r.count, 0xEE);
      ASSERT_EQ(ps::read_extents(file, out[0].extents, starts, r.pos, piece.data(), r.count), r.got) << r.pos;
      EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(r.got),
                             want.begin() + static_cast<std::ptrdiff_t>(r.pos)))
          << r.pos;
    }
  }

  // A file whose last sector is cut short, by its padding and the stream's last 80 bytes: the stream
  // reads to where the file ends, and as zeros past it.
  {
    const std::string path = scratch.file("short.xls");
    ps::write_file_atomically(path, core::Bytes(f.begin(), f.end() - 200));
    const core::InputFile file(path);
    ps::StreamBytes out[2];
    ps::CompoundFile::read_leaving_in_file(file, names, out);
    core::Bytes short_of_it = want;
    std::fill(short_of_it.end() - 80, short_of_it.end(), std::uint8_t{0});
    EXPECT_EQ(read_all_extents(file, out[0]), short_of_it);
    const std::size_t starts[] = {0};
    ASSERT_EQ(out[0].extents.size(), 1u);
    core::Bytes past(40, 0xEE);
    EXPECT_EQ(ps::read_extents(file, out[0].extents, starts, 4950, past.data(), past.size()), past.size());
    EXPECT_EQ(past, core::Bytes(40, 0));
  }

  // A chain damaged past its first sector leaves the stream as far as the chain holds, listed cut
  // short with the cause.
  const auto damaged = [&](std::uint32_t At, std::uint32_t Next) {
    core::Bytes d = f;
    core::store_le32(d.data() + fat_entry(f, At), Next);
    return d;
  };
  const struct {
    const char* name;
    core::Bytes file;
    const char* cause;
    std::size_t kept;  // sectors
  } cut[] = {
      {"cyclic", damaged(start + 4, start + 1), "used twice (cyclic or cross-linked chain)", 5},
      {"ends early", damaged(start + 4, 0xFFFFFFFEu), "ends after 5 of 10 sectors", 5},
      {"out of range", damaged(start + 4, 0x00FFFFFFu), "out of range", 5},
      {"the first sector past the file's end", damaged(start + 4, static_cast<std::uint32_t>(f.size() / 512 - 1)),
       "out of range", 5},
      {"ends after its first sector", damaged(start, 0xFFFFFFFEu), "ends after 1 of 10 sectors", 1},
  };
  for (const auto& c : cut) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.file("damaged.xls");
    ps::write_file_atomically(path, c.file);
    const core::InputFile file(path);
    ps::StreamBytes out[2];
    const ps::CompoundFile read = ps::CompoundFile::read_leaving_in_file(file, names, out);
    ASSERT_EQ(read.damaged().size(), 1u);
    EXPECT_TRUE(read.damaged()[0].cut_short);
    EXPECT_NE(read.damaged()[0].cause.find(c.cause), std::string::npos) << read.damaged()[0].cause;
    ASSERT_EQ(out[0].size(), c.kept * 512);
    EXPECT_EQ(read_all_extents(file, out[0]), core::Bytes(want.begin(), want.begin() + c.kept * 512));
  }

  // Damaged at its first sector, the stream holds nothing to read: the file is refused.
  {
    core::Bytes d = f;
    const std::vector<RawEntry> entries = raw_directory(f);
    const std::size_t dir = (core::load_le32(f.data() + 48) + 1) * 512;
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].name == u"Workbook") core::store_le32(d.data() + dir + 128 * i + 116, 0x00FFFFFFu);
    const std::string path = scratch.file("first.xls");
    ps::write_file_atomically(path, d);
    const core::InputFile file(path);
    ps::StreamBytes out[2];
    try {
      ps::CompoundFile::read_leaving_in_file(file, names, out);
      ADD_FAILURE() << "a stream without a sector to read must not read";
    } catch (const ps::StorageError& e) {
      EXPECT_EQ(e.code(), ps::kDocfileCorrupt);
      EXPECT_NE(std::string(e.what()).find("sector 16777215 out of range"), std::string::npos) << e.what();
    }
  }

  // A file cut short after its tables were read: reading the stream then raises, naming the file.
  const std::string path = scratch.file("cut.xls");
  ps::write_file_atomically(path, f);
  const core::InputFile file(path);
  ps::StreamBytes out[2];
  ps::CompoundFile::read_leaving_in_file(file, names, out);
  std::filesystem::resize_file(path, (start + 3) * 512);
  try {
    read_all_extents(file, out[0]);
    ADD_FAILURE() << "a stream cut short under the reading must not read";
  } catch (const ps::StorageError& e) {
    EXPECT_EQ(e.code(), ps::kReadFault);
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
}

// A file cut short inside a stream's sector: what is missing reads as zeros on every road, the
// stream kept whole in the tree, left in the bytes in memory and left from the file alike. The cut
// sector comes first in the chain, where a buffer that was not cleared shows its old bytes.
TEST(LeaveStreams, AStreamCutShortByTheFileEndReadsZeroPadded) {
  ps::CompoundFile cf;
  cf.root().create_stream(u"Workbook").data = pattern(5000, 5);
  const core::Bytes whole = cf.serialize();
  std::uint32_t start = 0;
  for (const RawEntry& e : raw_directory(whole))
    if (e.name == u"Workbook") start = e.start;
  ASSERT_EQ(whole.size(), (start + 11) * 512u) << "the stream's 10 sectors end the file";
  // The chain rotated: the stream's first 512 bytes move to the file's last sector, which the cut
  // shortens to 312 bytes.
  core::Bytes f = whole;
  core::Bytes data = pattern(5000, 5);
  data.resize(10 * 512);
  const auto place = [&](std::uint32_t logical, std::uint32_t physical) {
    std::copy_n(data.begin() + logical * 512, 512, f.begin() + (physical + 1) * 512);
  };
  place(0, start + 9);
  for (std::uint32_t k = 0; k < 9; ++k) place(k + 1, start + k);
  core::store_le32(f.data() + fat_entry(f, start + 9), start);
  for (std::uint32_t k = 0; k < 8; ++k) core::store_le32(f.data() + fat_entry(f, start + k), start + k + 1);
  core::store_le32(f.data() + fat_entry(f, start + 8), 0xFFFFFFFEu);
  const std::uint32_t dir = core::load_le32(f.data() + 48);
  core::store_le32(f.data() + (dir + 1) * 512 + 128 + 116, start + 9);
  f.resize(f.size() - 200);
  core::Bytes want = pattern(5000, 5);
  std::fill(want.begin() + 312, want.begin() + 512, std::uint8_t{0});

  EXPECT_EQ(ps::CompoundFile::parse(f).root().open_stream(u"Workbook")->data, want);
  const std::u16string_view names[] = {u"Workbook"};
  ps::StreamBytes in_memory[1], from_file[1];
  ps::CompoundFile::parse_leaving(f, names, in_memory);
  EXPECT_EQ(in_memory[0].bytes(), want);
  const core::testing::TempDir scratch("thc_storage");
  const std::string path = scratch.file("cut.xls");
  ps::write_file_atomically(path, f);
  ps::CompoundFile::read_leaving(core::InputFile(path), names, from_file);
  EXPECT_EQ(from_file[0].bytes(), want);
  const core::InputFile file(path);
  ps::StreamBytes left_in_file[1];
  ps::CompoundFile::read_leaving_in_file(file, names, left_in_file);
  EXPECT_EQ(read_all_extents(file, left_in_file[0]), want);
}

TEST(ReadFile, ReadsRegularFilesOnlyAndWhatGivesNoSize) {
  const core::testing::TempDir scratch("thc_storage");
  const std::string path = scratch.file("a.bin");
  ps::write_file_atomically(path, pattern(10000, 8));
  EXPECT_EQ(ps::read_file(path), pattern(10000, 8));
  // Files of the process table give no size: they are read as they come.
  EXPECT_FALSE(ps::read_file("/proc/self/status").empty());
  // A FIFO without a writer is refused before it is opened, as is every kind but a regular file.
  const std::string fifo = scratch.file("fifo.xls");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path, error;
  } refused[] = {
      {scratch.file("missing"), "cannot open " + scratch.file("missing") + ": No such file or directory"},
      {fifo, fifo + ": not a regular file (a FIFO)"},
      {"/dev/zero", "/dev/zero: not a regular file (a character device)"},
      {scratch.path().string(), scratch.path().string() + ": not a regular file (a directory)"},
  };
  // A read that waits on the FIFO ends the test program (SIGALRM) instead of hanging it.
  ::alarm(30);
  for (const auto& c : refused) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(ps::is_storage_file(c.path));
    for (const auto& read :
         std::vector<std::function<void()>>{[&] { ps::read_file(c.path); }, [&] { ps::CompoundFile::load(c.path); }}) {
      try {
        read();
        ADD_FAILURE();
      } catch (const ps::StorageError& e) {
        EXPECT_EQ(e.code(), ps::kFileNotFound);
        EXPECT_EQ(std::string(e.what()), c.error);
      }
    }
  }
  ::alarm(0);
}

// Large files that are no sound compound file are refused after their first sector, without reading
// the rest (the files are sparse: a file system without sparse files refuses them); a sound file with
// a long tail is read as far as its tables reach.
TEST(CompoundFileLoad, ReadsNoMoreOfAFileThanItsTablesAddress) {
  const core::testing::TempDir scratch("thc_storage");
  const ps::CompoundFile sound = sample_tree();
  const core::Bytes f = sound.serialize();
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  // Header fields: the count of allocation table sectors at 44, the first DIFAT sector at 68.
  const auto damaged_fat_count = [&](std::uint32_t count) {
    core::Bytes d = f;
    core::store_le32(d.data() + 44, count);
    return d;
  };
  const struct {
    const char* name;
    core::Bytes head;
    std::uint64_t size;
    ps::StorageErrorCode code;  // 0 when it reads as the sound file
    const char* cause;
  } cases[] = {
      {"zeros.xls", {}, 3 * kGiB, ps::kInvalidHeader, "not a valid compound file: no signature"},
      {"zeros20.xls", {}, 20 * kGiB, ps::kInvalidHeader, "not a valid compound file: no signature"},
      {"fat_count.xls", damaged_fat_count(0x00100000), 3 * kGiB, ps::kDocfileCorrupt,
       "damaged compound file: DIFAT chain broken or cyclic"},
      {"fat_count_large.xls", damaged_fat_count(0xFFFFFFF0u), 3 * kGiB, ps::kDocfileCorrupt,
       "damaged compound file: 4294967280 allocation table sectors"},
      {"tail.xls", f, 3 * kGiB, static_cast<ps::StorageErrorCode>(0), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.file(c.name);
    ps::write_file_atomically(path, c.head);
    std::filesystem::resize_file(path, c.size);
    core::testing::ResetPeakMemory();
    const long before = core::testing::PeakMemoryKb();
    try {
      const ps::CompoundFile read = ps::CompoundFile::load(path);
      EXPECT_EQ(c.code, 0);
      EXPECT_EQ(flatten(read.root()), flatten(sound.root()));
    } catch (const ps::StorageError& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_EQ(std::string(e.what()), "\"" + path + "\": " + c.cause);
    }
    EXPECT_LT(core::testing::PeakMemoryKb() - before, 100L * 1024) << "KiB";
    std::filesystem::remove(path);
  }
}

// Another program cuts the file short and makes it whole again, over and over, while it is read:
// each read gives the file's streams or an error naming the file, never a crash.
TEST(CompoundFileLoad, AFileCutWhileItIsReadGivesAnErrorNamingIt) {
  const core::testing::TempDir scratch("thc_storage");
  const std::string path = scratch.file("cut.xls");
  const ps::CompoundFile sound = sample_tree();
  const core::Bytes f = sound.serialize();
  ps::write_file_atomically(path, f);
  std::atomic<bool> stop{false};
  std::thread cutter([&] {
    const int fd = ::open(path.c_str(), O_WRONLY);
    while (fd >= 0 && !stop) {
      if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, f.data(), f.size(), 0) != static_cast<ssize_t>(f.size())) break;
    }
    if (fd >= 0) ::close(fd);
  });
  const std::string named = "\"" + path + "\": ";
  for (int i = 0; i < 200; ++i) {
    try {
      EXPECT_EQ(flatten(ps::CompoundFile::load(path).root()), flatten(sound.root()));
    } catch (const ps::StorageError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(e.code() == ps::kReadFault ? "cannot read " + named : named, 0), 0u)
          << e.what();
    }
  }
  stop = true;
  cutter.join();
}

TEST(CompoundFile, ManySmallStreamsShareTheMiniStream) {
  ps::CompoundFile cf;
  ps::Storage& s = cf.root().create_storage(u"many");
  for (int i = 0; i < 300; ++i)
    s.create_stream(core::u16("m" + std::to_string(i))).data = pattern(i * 13 % 4000 + 1, 7);
  core::Bytes bytes = cf.serialize();
  EXPECT_EQ(flatten(ps::CompoundFile::parse(bytes).root()), flatten(cf.root()));
}

TEST(Storage, NamesMatchWithoutCaseAndSortShorterFirst) {
  EXPECT_LT(ps::compare_names(u"Zz", u"aaa"), 0);
  EXPECT_EQ(ps::compare_names(u"Workbook", u"WORKBOOK"), 0);
  EXPECT_EQ(ps::compare_names(u"\u00e4b", u"\u00c4B"), 0);
  EXPECT_LT(ps::compare_names(u"Book", u"Bool"), 0);
  // Letters beyond ASCII fold in pairs, checked at the ends of each folded run; the signs with no
  // letter case and the final sigma keep apart.
  const struct {
    const char16_t* a;
    const char16_t* b;
    bool same;
  } folds[] = {
      {u"\u00ff", u"\u0178", true}, {u"\u0101", u"\u0100", true},  {u"\u0137", u"\u0136", true},
      {u"\u013a", u"\u0139", true}, {u"\u0148", u"\u0147", true},  {u"\u014b", u"\u014a", true},
      {u"\u0177", u"\u0176", true}, {u"\u017a", u"\u0179", true},  {u"\u017e", u"\u017d", true},
      {u"\u03c9", u"\u03a9", true}, {u"\u044f", u"\u042f", true},  {u"\u0450", u"\u0400", true},
      {u"\u045f", u"\u040f", true}, {u"\u00f7", u"\u00d7", false}, {u"\u03c2", u"\u03a3", false},
  };
  for (const auto& f : folds) EXPECT_EQ(ps::compare_names(f.a, f.b) == 0, f.same) << static_cast<int>(f.a[0]);

  ps::CompoundFile cf;
  ps::Stream& a = cf.root().create_stream(u"Book");
  a.data = {1, 2};
  EXPECT_EQ(cf.root().open_stream(u"BOOK"), &a);
  EXPECT_EQ(cf.root().open_storage(u"Book"), nullptr) << "wrong kind";
  cf.root().create_storage(u"book");  // replaces the stream
  EXPECT_EQ(cf.root().elements().size(), 1u);
  EXPECT_NE(cf.root().open_storage(u"Book"), nullptr);
  EXPECT_TRUE(cf.root().destroy_element(u"BOOK"));
  EXPECT_FALSE(cf.root().destroy_element(u"Book"));
}

TEST(Storage, InvalidNamesAreRefused) {
  ps::CompoundFile cf;
  for (std::u16string bad : {std::u16string(), std::u16string(32, u'x'), std::u16string(u"a/b"),
                             std::u16string(u"a\\b"), std::u16string(u"a:b"), std::u16string(u"a!b")}) {
    try {
      cf.root().create_stream(bad);
      ADD_FAILURE() << "accepted " << core::u8(bad);
    } catch (const ps::StorageError& e) {
      EXPECT_EQ(e.code(), ps::kInvalidName);
    }
  }
  EXPECT_NO_THROW(cf.root().create_stream(std::u16string(31, u'x')));
}

TEST(Storage, CopyToMergesStoragesAndReplacesStreams) {
  ps::CompoundFile src, dst;
  src.root().clsid[3] = 7;
  src.root().create_storage(u"S").create_stream(u"a").data = {1};
  src.root().create_stream(u"x").data = {2};
  dst.root().create_storage(u"s").create_stream(u"b").data = {3};
  dst.root().create_storage(u"X");
  src.root().copy_to(dst.root());
  EXPECT_EQ(dst.root().clsid[3], 7);
  auto flat = flatten(dst.root());
  EXPECT_EQ(flat["s/a"], core::Bytes{1});
  EXPECT_EQ(flat["s/b"], core::Bytes{3});
  EXPECT_EQ(flat["x"], core::Bytes{2}) << "stream replaces a storage of the same name";

  // The copy is deep: changing the source later leaves it alone.
  src.root().open_storage(u"S")->open_stream(u"a")->data = {9};
  EXPECT_EQ(dst.root().open_storage(u"S")->open_stream(u"a")->data, core::Bytes{1});
}

TEST(MemoryStream, ReadWriteSeekLikeAStreamObject) {
  core::Bytes data;
  ps::MemoryStream s(data);
  EXPECT_EQ(s.write("abcd", 4), 4u);
  EXPECT_EQ(s.seek(-2, ps::SeekOrigin::Current), 2u);
  char buf[8] = {};
  EXPECT_EQ(s.read(buf, 8), 2u);
  EXPECT_EQ(std::string(buf, 2), "cd");
  EXPECT_EQ(s.read(buf, 8), 0u);
  EXPECT_EQ(s.seek(2, ps::SeekOrigin::End), 6u);
  s.write("z", 1);
  EXPECT_EQ(data, (core::Bytes{'a', 'b', 'c', 'd', 0, 0, 'z'}));
  EXPECT_THROW(s.seek(-1, ps::SeekOrigin::Begin), ps::StorageError);
  EXPECT_EQ(s.position(), 7u) << "a failed seek leaves the position";
}

// A stream's size is held in 32 bits: 4 GiB - 1 is the largest the writer, a write and a seek accept.
TEST(MemoryStream, TheLargestStreamIsFourGibMinusOne) {
  EXPECT_TRUE(ps::fits_stream(0));
  EXPECT_TRUE(ps::fits_stream(0xFFFFFFFFu));
  EXPECT_FALSE(ps::fits_stream(0x100000000u));
  core::Bytes data;
  ps::MemoryStream s(data);
  EXPECT_EQ(s.seek(0xFFFFFFFF, ps::SeekOrigin::Begin), 0xFFFFFFFFu);
  EXPECT_THROW(s.seek(0x100000000, ps::SeekOrigin::Begin), ps::StorageError);
  EXPECT_THROW(s.write("z", 1), ps::StorageError) << "a byte at 4 GiB - 1 would make the stream 4 GiB";
  EXPECT_TRUE(data.empty());
}

TEST(CompoundFile, SaveAndLoadNamedFile) {
  const core::testing::TempDir scratch("thc_storage");
  const std::filesystem::path& dir = scratch.path();
  std::string path = (dir / "a.cfb").string();
  ps::CompoundFile cf = sample_tree();
  cf.save(path);
  EXPECT_TRUE(ps::is_storage_file(path));
  EXPECT_EQ(flatten(ps::CompoundFile::load(path).root()), flatten(cf.root()));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1)
      << "no temporary file left";
  EXPECT_FALSE(ps::is_storage_file((dir / "missing").string()));
  const std::string text = (dir / "text.cfb").string();
  std::ofstream(text) << "not a compound file, though long enough to hold a signature\n";
  EXPECT_FALSE(ps::is_storage_file(text));
  std::filesystem::remove(text);
  try {
    ps::CompoundFile::load((dir / "missing").string());
    ADD_FAILURE();
  } catch (const ps::StorageError& e) {
    EXPECT_EQ(e.code(), ps::kFileNotFound);
  }
}

// A save writes the large streams from the tree as they are: the file's bytes are the ones serialize
// gives, yet the memory the save costs stays far under the size of the file, which an image of it
// built whole before writing would cost (a stream of hundreds of megabytes then needs no second
// copy); a save that cannot create its file leaves nothing behind.
TEST(CompoundFile, ASaveWritesTheFileWithoutAnImageOfItInMemory) {
  const core::testing::TempDir scratch("thc_storage");
  ps::CompoundFile cf = sample_tree();
  constexpr std::size_t kLarge = 48u << 20;
  cf.root().create_stream(u"Workbook").data = pattern(kLarge, 7);
  const std::string path = scratch.file("large.xls");
  core::testing::ResetPeakMemory();
  const long before = core::testing::PeakMemoryKb();
  cf.save(path);
  const long rise = core::testing::PeakMemoryKb() - before;
  EXPECT_LT(rise, static_cast<long>(kLarge / 1024 / 4)) << "KiB";
  std::ifstream in(path, std::ios::binary);
  const core::Bytes saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(saved == cf.serialize()) << "the file saved is not the one serialize gives";
  EXPECT_EQ(flatten(ps::CompoundFile::parse(saved).root()), flatten(cf.root()));

  try {
    cf.save(scratch.file("no such folder/a.xls"));
    ADD_FAILURE() << "the save was not refused";
  } catch (const ps::StorageError& e) {
    EXPECT_EQ(e.code(), ps::kWriteFault);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), std::filesystem::directory_iterator()),
            1);
}

}  // namespace
