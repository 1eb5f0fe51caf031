#include "io/zip_archive.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <zlib.h>

#include <random>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer's count of the heap in use (its header is not always installed).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "core/byte_io.h"
#include "core/input_file.h"
#include "core/testing/time_zone.h"
#include "core/unicode.h"
#include "io/tests/zip_test_support.h"

namespace io {
namespace {

using testing::Bytes;
using testing::Extract;
using testing::FixedTime;
using testing::Ramp;
using testing::SampleText;
using testing::ToBytes;

std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing raised)";
}

// Adds each entry to an archive open for writing.
void AddAll(TXLSZipArchive& zip, const std::vector<std::pair<std::u16string, Bytes>>& entries) {
  for (const auto& [name, data] : entries) {
    TMemoryStream src(data);
    zip.AddStream(name, src);
  }
}

// Archive bytes written by the project's writer.
Bytes Write(const std::vector<std::pair<std::u16string, Bytes>>& entries) {
  TMemoryStream out;
  TXLSZipArchive zip;
  zip.OpenWrite(out);
  AddAll(zip, entries);
  zip.Close();
  return out.Bytes();
}

TEST(ZipWriter, LayoutOfTwoEntries) {
  FixedTime fixed;
  const Bytes a = ToBytes("<a/>"), b = SampleText(20);
  Bytes z = Write({{u"a.xml", a}, {u"xl/b.xml", b}});
  core::ByteReader r(z.data(), z.size());
  // First local header at 0.
  EXPECT_EQ(r.u32le(), 0x04034B50u);
  EXPECT_EQ(r.u16le(), 20);  // version needed
  EXPECT_EQ(r.u16le(), 0);   // flags
  EXPECT_EQ(r.u16le(), 8);   // deflate
  std::uint16_t time = r.u16le(), date = r.u16le();
  EXPECT_EQ(time, (10 << 11) | (30 << 5) | 10);
  EXPECT_EQ(date, ((2024 - 1980) << 9) | (5 << 5) | 17);
  EXPECT_EQ(r.u32le(), crc32(0, a.data(), static_cast<uInt>(a.size())));
  std::uint32_t csize = r.u32le();
  EXPECT_EQ(r.u32le(), a.size());
  EXPECT_EQ(r.u16le(), 5);
  EXPECT_EQ(r.u16le(), 0);
  // The second local header follows the first entry's data.
  std::size_t second = 30 + 5 + csize;
  EXPECT_EQ(core::load_le32(z.data() + second), 0x04034B50u);
  // End record: no comment, both counts 2, directory right before it.
  const std::uint8_t* end = z.data() + z.size() - 22;
  EXPECT_EQ(core::load_le32(end), 0x06054B50u);
  EXPECT_EQ(core::load_le16(end + 8), 2);
  EXPECT_EQ(core::load_le16(end + 10), 2);
  std::uint32_t cdSize = core::load_le32(end + 12), cdOffset = core::load_le32(end + 16);
  EXPECT_EQ(core::load_le16(end + 20), 0);
  EXPECT_EQ(cdSize, 46 + 5 + 46 + 8);
  EXPECT_EQ(cdOffset + cdSize, z.size() - 22);
  // Central records: attributes 32, local header offsets 0 and `second`.
  const std::uint8_t* c1 = z.data() + cdOffset;
  const std::uint8_t* c2 = c1 + 46 + 5;
  EXPECT_EQ(core::load_le32(c1), 0x02014B50u);
  EXPECT_EQ(core::load_le16(c1 + 4), 20);
  EXPECT_EQ(core::load_le32(c1 + 38), 32u);
  EXPECT_EQ(core::load_le32(c1 + 42), 0u);
  EXPECT_EQ(core::load_le32(c2 + 42), second);
  EXPECT_EQ(std::string(c2 + 46, c2 + 54), "xl/b.xml");
}

// An entry's time is the local time it was written: in a zone with summer time, July is two hours
// ahead of UTC, January one, and on the days the clocks change each side has its own offset.
TEST(ZipWriter, EntryTimesAreTheLocalTimeInAZoneWithSummerTime) {
  core::testing::ScopedTimeZone zone(core::testing::kSummerTimeZone);
  const struct {
    std::int64_t utc;  // seconds since 1970
    int month, day, hour, minute, second;
  } cases[] = {
      {1784109600, 7, 15, 12, 0, 0},    // 2026-07-15 10:00 UTC
      {1768474800, 1, 15, 12, 0, 0},    // 2026-01-15 11:00 UTC
      {1774745998, 3, 29, 1, 59, 58},   // 2026-03-29 00:59:58 UTC
      {1774746000, 3, 29, 3, 0, 0},     // 01:00 UTC
      {1792889998, 10, 25, 2, 59, 58},  // 2026-10-25 00:59:58 UTC
      {1792890000, 10, 25, 2, 0, 0},    // 01:00 UTC
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utc);
    core::VirtualClock clock(core::WallTime{} + std::chrono::seconds(c.utc));
    core::ScopedClock scoped(clock);
    const Bytes z = Write({{u"a.xml", ToBytes("<a/>")}});
    EXPECT_EQ(core::load_le16(z.data() + 10), (c.hour << 11) | (c.minute << 5) | (c.second / 2));
    EXPECT_EQ(core::load_le16(z.data() + 12), ((2026 - 1980) << 9) | (c.month << 5) | c.day);
  }
}

TEST(ZipWriter, EmptyEntries) {
  TMemoryStream out;
  TXLSZipArchive zip;
  zip.OpenWrite(out);
  TMemoryStream empty;
  TXLSZipFile* stored = zip.AddStream(u"empty.txt", empty);
  EXPECT_EQ(stored->Central.Method, 0);
  EXPECT_EQ(stored->Central.CompressedSize, 0u);
  EXPECT_EQ(stored->Central.CRC32, 0u);
  TCompressionStream* s = zip.BeginFile(u"begun.txt");
  zip.EndFile(s);
  TXLSZipFile* begun = zip.GetItem(1);
  EXPECT_EQ(begun->Central.Method, 8);
  EXPECT_EQ(begun->Central.CompressedSize, 2u);
  EXPECT_EQ(begun->Central.UncompressedSize, 0u);
  zip.Close();

  TXLSZipArchive in;
  in.OpenRead(out);
  ASSERT_EQ(in.Count(), 2);
  EXPECT_TRUE(Extract(in, u"empty.txt").empty());
  EXPECT_TRUE(Extract(in, u"begun.txt").empty());
}

TEST(ZipWriter, NamesAreNormalisedAndDuplicatesRefused) {
  TMemoryStream out;
  TXLSZipArchive zip;
  zip.OpenWrite(out);
  TMemoryStream src(ToBytes("x"));
  struct Case {
    const char16_t* given;
    const char16_t* stored;
  } cases[] = {{u"C:\\dir\\a.txt", u"dir/a.txt"},
               {u"\\\\server\\share\\dir\\b.txt", u"dir/b.txt"},
               {u"/docs/c.txt", u"docs/c.txt"},
               {u"d\\e\\f.txt", u"d/e/f.txt"}};
  for (const auto& c : cases) {
    src.SetPosition(0);
    EXPECT_EQ(zip.AddStream(c.given, src)->GetName(), c.stored);
  }
  src.SetPosition(0);
  zip.AddStream(u"xl/b.xml", src);
  src.SetPosition(0);
  EXPECT_EQ(Message([&] { zip.AddStream(u"XL/B.XML", src); }), "Duplicate file \"XL/B.XML\" in Zip");
  EXPECT_EQ(Message([&] { zip.AddStream(u"a/../../evil", src); }), "Invalid file name \"a/../../evil\" in ZIP");
  zip.KeepDirectoryNames = false;
  src.SetPosition(0);
  EXPECT_EQ(zip.AddStream(u"deep/er/name.bin", src)->GetName(), u"name.bin");
  zip.Close();
}

TEST(ZipWriter, ActiveEntriesAndWrongStreams) {
  TMemoryStream out;
  TXLSZipArchiveIntfXLS intf;
  intf.OpenWrite(out);
  TStream* s = intf.BeginFile(u"/docProps/app.xml");
  EXPECT_EQ(Message([&] { intf.BeginFile(u"x.xml"); }), "There is an active zip");
  TMemoryStream other;
  EXPECT_EQ(Message([&] { intf.EndFile(&other); }), "Stream is not TCompressionStream");
  s->WriteBuffer("<app/>", 6);
  intf.EndFile(s);
  EXPECT_EQ(Message([&] { intf.EndFile(s); }), "Stream is not TCompressionStream");  // already ended
  TMemoryStream data(ToBytes("abc"));
  data.SetPosition(2);  // AddFileIn rewinds
  intf.AddFileIn(u"xl/", u"/workbook.xml", data);
  intf.AddFile(u"a.xml", data);
  TStream* open = intf.BeginFile(u"unended.xml");
  open->WriteBuffer("<x/>", 4);
  intf.Close();  // completes the entry still being written

  TXLSZipArchiveIntfXLS in;
  in.OpenRead(out);
  ASSERT_EQ(in.GetCount(), 4);
  EXPECT_EQ(in.Archive().GetItem(0)->GetName(), u"docProps/app.xml");
  EXPECT_EQ(in.Archive().GetItem(1)->GetName(), u"xl/workbook.xml");
  EXPECT_EQ(in.Archive().GetItem(2)->GetName(), u"a.xml");
  EXPECT_EQ(in.IndexOf(u"XL/WORKBOOK.XML"), 1);
  EXPECT_EQ(in.IndexOf(u"nothing"), -1);
  EXPECT_EQ(Extract(in.Archive(), u"unended.xml"), ToBytes("<x/>"));
  auto f = in.OpenFile(u"docprops/APP.xml");
  EXPECT_EQ(f->GetSize(), 6);
  char buf[7] = {};
  f->ReadBuffer(buf, 6);
  EXPECT_STREQ(buf, "<app/>");
  EXPECT_EQ(Message([&] { f->WriteBuffer("x", 1); }), "Not implemented, write");
  f.reset();
  EXPECT_FALSE(in.Archive().GetItem(0)->IsOpen());  // freeing the stream closed the entry
  EXPECT_EQ(Message([&] { in.OpenFile(u"missing.xml"); }), "Can not find file missing.xml in ZIP");
  EXPECT_EQ(Message([&] {
              char b;
              in.Archive().GetItem(0)->Read(&b, 1);
            }),
            "ZIP file is not open");
}

TEST(ZipReader, RoundTripOfManyEntries) {
  std::mt19937 rng(11);
  Bytes noise(200000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  std::vector<std::pair<std::u16string, Bytes>> entries = {
      {u"noise.bin", noise}, {u"text.txt", SampleText(5000)}, {u"empty", {}}, {u"数据/温度.txt", ToBytes("25.3")},
      {u"one", {42}},
  };
  Bytes z = Write(entries);
  TMemoryStream s(z);
  TXLSZipArchive zip;
  zip.OpenRead(s);
  ASSERT_EQ(zip.Count(), 5);
  for (const auto& [name, data] : entries) EXPECT_EQ(Extract(zip, name), data);
  EXPECT_EQ(zip.GetItem(3)->Central.Flags & kZipFlagUtf8, kZipFlagUtf8);
  EXPECT_EQ(zip.GetItem(1)->Central.Flags, 0);
}

TEST(ZipReader, NamesAreFoundWhateverTheirLettersCase) {
  // Enough entries that the writer's index grows several times while they are added.
  std::vector<std::pair<std::u16string, Bytes>> entries;
  for (int i = 0; i < 300; ++i) entries.push_back({u"part" + core::widen_latin1(std::to_string(i)) + u".xml", {}});
  entries.push_back({u"数据/Ärger.txt", ToBytes("a")});
  entries.push_back({u"Σίγμα.bin", ToBytes("b")});
  entries.push_back({u"xl/x", ToBytes("c")});
  const struct {
    const char16_t* asked;
    int found;
  } cases[] = {
      {u"part0.xml", 0},       {u"PART299.XML", 299},
      {u"Part17.Xml", 17},     {u"数据/äRGER.TXT", 300},
      {u"σίγμα.BIN", 301},     {u"XL/X", 302},
      {u"xl/x ", -1},          {u"xl/", -1},
      {u"part300.xml", -1},    {u"", -1},
      {u"数据/Arger.txt", -1},
  };
  const auto check = [&](const TXLSZipArchive& Zip) {
    ASSERT_EQ(Zip.Count(), 303);
    for (const auto& c : cases) EXPECT_EQ(Zip.IndexOf(c.asked), c.found) << core::utf16_to_utf8(c.asked);
    EXPECT_TRUE(Zip.RepeatedNames().empty());
  };
  const Bytes z = Write(entries);
  {
    SCOPED_TRACE("read from the directory, the index sized at once");
    TMemoryStream s(z);
    TXLSZipArchive zip;
    zip.OpenRead(s);
    check(zip);
  }
  {
    // Without its end record the directory is rebuilt from the local headers, the index growing as
    // the entries are found.
    SCOPED_TRACE("rebuilt");
    TMemoryStream s(Bytes(z.begin(), z.end() - 1));
    TXLSZipArchive zip;
    zip.OpenRead(s);
    check(zip);
  }
  {
    SCOPED_TRACE("written, the index growing as the entries are added");
    TMemoryStream out;
    TXLSZipArchive zip;
    zip.OpenWrite(out);
    AddAll(zip, entries);
    check(zip);
    TMemoryStream src(ToBytes("again"));
    EXPECT_EQ(Message([&] { zip.AddStream(u"PART5.xml", src); }), "Duplicate file \"PART5.xml\" in Zip");
    zip.Close();
  }
}

// Entries whose names differ only in case, or not at all, as other programs may write them: a name is
// found as the last entry named exactly so, or, when none is, as the last of those named alike.
TEST(ZipReader, RepeatedNamesFindTheLastNamedExactlySo) {
  Bytes z = Write({{u"Dup.xml", ToBytes("0")},
                   {u"dup.xm1", ToBytes("1")},
                   {u"DUP.XM2", ToBytes("2")},
                   {u"other.x", ToBytes("3")},
                   {u"dup.xm4", ToBytes("4")}});
  // The writer refuses such names: they are given in the archive's bytes, in each entry's two headers.
  for (const auto& [from, to] : {std::pair{"dup.xm1", "dup.xml"}, {"DUP.XM2", "DUP.XML"}, {"dup.xm4", "dup.xml"}}) {
    int renamed = 0;
    for (auto at = z.begin(); (at = std::search(at, z.end(), from, from + 7)) != z.end(); ++renamed)
      at = std::copy(to, to + 7, at);
    ASSERT_EQ(renamed, 2) << from;
  }
  TMemoryStream s(z);
  TXLSZipArchive zip;
  zip.OpenRead(s);
  ASSERT_EQ(zip.Count(), 5);
  const struct {
    const char16_t* asked;
    int found;
  } cases[] = {{u"Dup.xml", 0}, {u"dup.xml", 4}, {u"DUP.XML", 2}, {u"dUP.xml", 4}, {u"OTHER.X", 3}};
  for (const auto& c : cases) EXPECT_EQ(zip.IndexOf(c.asked), c.found) << core::utf16_to_utf8(c.asked);
  EXPECT_EQ(Extract(zip, u"Dup.xml"), ToBytes("0"));
  EXPECT_EQ(zip.RepeatedNames(), std::vector<std::u16string>{u"dup.xml"});
}

// Names whose hashes are all even fill every even place of the index and no odd one (one letter
// each: the hash's lowest bit is that of the count of odd code units): a name not there of that
// kind is still answered, and each one there is found.
TEST(ZipReader, AMissingNameIsAnsweredWhenTheNamesCrowdHalfTheIndex) {
  std::vector<std::pair<std::u16string, Bytes>> entries;
  for (const char16_t* name : {u"A", u"C", u"E", u"G", u"I", u"K", u"M", u"O"}) entries.push_back({name, {}});
  TMemoryStream s(Write(entries));
  TXLSZipArchive zip;
  zip.OpenRead(s);
  ASSERT_EQ(zip.Count(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(zip.IndexOf(entries[static_cast<std::size_t>(i)].first), i);
  EXPECT_EQ(zip.IndexOf(u"c"), 1);
  for (const char16_t* missing : {u"Q", u"S", u"q", u"B", u"AC"})
    EXPECT_EQ(zip.IndexOf(missing), -1) << core::utf16_to_utf8(missing);
}

// A damaged local header costs only its own entry: headers are read when their entry is opened.
TEST(ZipReader, ADamagedLocalHeaderCostsOnlyItsEntry) {
  Bytes z = Write({{u"first.xml", ToBytes("one")}, {u"second.xml", ToBytes("two")}});
  z[0] = 'X';
  TMemoryStream s(z);
  TXLSZipArchive zip;
  zip.OpenRead(s);
  ASSERT_EQ(zip.Count(), 2);
  EXPECT_EQ(Extract(zip, u"second.xml"), ToBytes("two"));
  EXPECT_EQ(Message([&] { Extract(zip, u"first.xml"); }), "No local header of file \"first.xml\" at offset 0 in ZIP");
}

// Lines of sample text: a small entry, inflated as it is read, and one large enough to be inflated
// ahead of its reader on a thread of its own.
const int kSmallText = 3000, kLargeText = 60000;
static_assert(kLargeText * 25 > kZipAheadFrom, "the large text must be inflated ahead");

TEST(ZipReader, EntriesSeekWithinTheirData) {
  for (const int lines : {kSmallText, kLargeText}) {
    const Bytes text = SampleText(lines);
    TMemoryStream src(text);
    TMemoryStream out;
    TXLSZipArchive w;
    w.OpenWrite(out);
    w.AddStream(u"t.txt", src);
    w.Close();
    TXLSZipArchive zip;
    zip.OpenRead(out);
    TXLSZipFile* e = zip.GetItem(0);
    e->Open();
    char buf[10];
    EXPECT_EQ(e->Seek(50000, TSeekOrigin::soBeginning), 50000);
    e->ReadBuffer(buf, 10);
    EXPECT_TRUE(std::equal(buf, buf + 10, text.begin() + 50000)) << lines;
    EXPECT_EQ(e->Seek(3, TSeekOrigin::soBeginning), 3);  // backwards: inflated again from the start
    e->ReadBuffer(buf, 10);
    EXPECT_TRUE(std::equal(buf, buf + 10, text.begin() + 3)) << lines;
    // Across the pieces a thread inflates, to the end.
    const std::int64_t far = static_cast<std::int64_t>(text.size()) - 700000 > 0 ? text.size() - 700000 : 20;
    EXPECT_EQ(e->Seek(far, TSeekOrigin::soBeginning), far);
    Bytes rest(text.size() - static_cast<std::size_t>(far));
    e->ReadBuffer(rest.data(), static_cast<std::int64_t>(rest.size()));
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), text.begin() + far)) << lines;
    EXPECT_EQ(e->Read(buf, 10), 0);
    EXPECT_THROW(e->Seek(1, TSeekOrigin::soEnd), EStreamError);
    e->CloseData();
  }
}

// A large entry is inflated ahead only where its reader may run on a second processor: kept to one
// (taskset, a container's share), the two threads would only take turns on it.
TEST(ZipReader, ALargeEntryIsInflatedAheadOnlyWithASecondProcessor) {
  const Bytes text = SampleText(kLargeText);
  TMemoryStream out(Write({{u"t.txt", text}}));
  cpu_set_t mine, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &mine)) {
      CPU_SET(c, &one);
      break;
    }
  for (const bool single : {true, false}) {
    if (!single && CPU_COUNT(&mine) < 2) continue;  // a machine of one processor has nothing more to show
    ASSERT_EQ(sched_setaffinity(0, sizeof(cpu_set_t), single ? &one : &mine), 0);
    TXLSZipArchive zip;
    zip.OpenRead(out);
    TXLSZipFile* e = zip.GetItem(0);
    e->Open();
    EXPECT_EQ(e->InflatesAhead(), !single);
    Bytes got(text.size());
    e->ReadBuffer(got.data(), static_cast<std::int64_t>(got.size()));
    EXPECT_TRUE(got == text) << single;
    e->CloseData();
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof mine, &mine), 0);
}

// Noise does not shrink, so the packed bytes of a large entry are handed to the inflating thread a
// block at a time as its reader goes on, each time from where the entry's data stands: reading
// another entry between two reads moves the archive's stream elsewhere.
TEST(ZipReader, AnEntryInflatedAheadReadsOnAfterAnotherEntryWasRead) {
  std::mt19937 rng(7);
  Bytes noise(3u << 20);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  const Bytes small = SampleText(10);
  TMemoryStream s(Write({{u"noise.bin", noise}, {u"small.txt", small}}));
  TXLSZipArchive zip;
  zip.OpenRead(s);
  TXLSZipFile* e = zip.GetItem(0);
  e->Open();
  Bytes got(noise.size());
  const std::size_t step = 300000;
  for (std::size_t at = 0; at < got.size(); at += step) {
    ASSERT_EQ(Extract(zip, u"small.txt"), small);
    e->ReadBuffer(got.data() + at, static_cast<std::int64_t>(std::min(step, got.size() - at)));
  }
  e->CloseData();
  EXPECT_TRUE(got == noise);
}

// An archive of Count stored entries "e<i>" holding "<i>", whose end record counts them as Said
// (with a 64-bit end record and its locator before it when Said is 0xFFFF), as writers of large
// archives give them: the 16-bit count cannot hold more than 65,535. Each central record may carry
// a comment.
Bytes ManyEntries(int Count, std::uint16_t Said, const std::string& Comment = "") {
  core::ByteWriter local, central;
  for (int i = 0; i < Count; ++i) {
    const std::string name = "e" + std::to_string(i), data = std::to_string(i);
    const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
    const auto offset = static_cast<std::uint32_t>(local.size());
    for (core::ByteWriter* w : {&local, &central}) {
      w->u32le(w == &local ? 0x04034B50 : 0x02014B50);
      if (w == &central) w->u16le(20);
      for (std::uint16_t v : {20, 0, 0, 0, 0x21}) w->u16le(v);
      w->u32le(crc);
      w->u32le(static_cast<std::uint32_t>(data.size()));
      w->u32le(static_cast<std::uint32_t>(data.size()));
      w->u16le(static_cast<std::uint16_t>(name.size()));
      w->u16le(0);
      if (w == &central) {
        for (std::size_t v : {Comment.size(), std::size_t{0}, std::size_t{0}}) w->u16le(static_cast<std::uint16_t>(v));
        w->u32le(32);
        w->u32le(offset);
      }
      w->raw_string(name);
      if (w == &central) w->raw_string(Comment);
      if (w == &local) w->raw_string(data);
    }
  }
  Bytes z = local.take();
  const Bytes dir = central.take();
  z.insert(z.end(), dir.begin(), dir.end());
  core::ByteWriter end;
  if (Said == 0xFFFF) {
    end.u32le(0x06064B50);
    end.u64le(44);
    end.u16le(45);
    end.u16le(45);
    end.u32le(0);
    end.u32le(0);
    end.u64le(static_cast<std::uint64_t>(Count));
    end.u64le(static_cast<std::uint64_t>(Count));
    end.u64le(dir.size());
    end.u64le(z.size() - dir.size());
    end.u32le(0x07064B50);
    end.u32le(0);
    end.u64le(z.size());
    end.u32le(1);
  }
  end.u32le(0x06054B50);
  end.u16le(0);
  end.u16le(0);
  end.u16le(Said);
  end.u16le(Said);
  end.u32le(static_cast<std::uint32_t>(dir.size()));
  end.u32le(static_cast<std::uint32_t>(z.size() - dir.size()));
  end.u16le(0);
  const Bytes tail = end.take();
  z.insert(z.end(), tail.begin(), tail.end());
  return z;
}

TEST(ZipReader, EveryEntryOfAnArchiveOfMoreThan65535IsRead) {
  constexpr int kCount = 70000;
  const struct {
    const char* how;
    std::uint16_t said;
  } cases[] = {{"a 64-bit end record", 0xFFFF}, {"the count modulo 65536", kCount % 0x10000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    TMemoryStream s(ManyEntries(kCount, c.said));
    TXLSZipArchive zip;
    zip.OpenRead(s);
    ASSERT_EQ(zip.Count(), kCount);
    // Entries past the 16-bit count are found by name and read, as the first ones are.
    for (int i : {0, 65534, 65535, 65536, kCount - 1}) {
      const std::string text = std::to_string(i);
      EXPECT_EQ(zip.IndexOf(u"E" + core::widen_latin1(text)), i);
      EXPECT_EQ(Extract(zip, u"e" + core::widen_latin1(text)), ToBytes(text));
    }
    EXPECT_EQ(zip.IndexOf(u"e70000"), -1);
  }
  {
    // Without its directory (cut off where the directory starts), every entry is found from its
    // local header, past 65535 too.
    SCOPED_TRACE("no directory");
    Bytes cut = ManyEntries(kCount, kCount % 0x10000);
    cut.resize(core::load_le32(cut.data() + cut.size() - 6));
    TMemoryStream s(cut);
    TXLSZipArchive zip;
    zip.OpenRead(s);
    ASSERT_EQ(zip.Count(), kCount);
    EXPECT_EQ(Extract(zip, u"e69999"), ToBytes("69999"));
    EXPECT_EQ(zip.EndRecord().TotalEntries, 0xFFFF) << "the 16-bit count says it holds more";
    TXLSZipArchive capped;
    capped.MaxDirectoryMemory = 1 << 20;
    EXPECT_NE(Message([&] { capped.OpenRead(s); }).find("holds more entries than 1 MB of memory may hold"),
              std::string::npos);
  }
  // A directory that would take more memory than a reading may is refused, not read in part; its
  // entries' comments are walked over to the next entry.
  for (const std::string comment : {"", "kept"}) {
    SCOPED_TRACE(comment);
    TMemoryStream s(ManyEntries(kCount, 0xFFFF, comment));
    TXLSZipArchive zip;
    zip.MaxDirectoryMemory = 1 << 20;
    EXPECT_NE(
        Message([&] { zip.OpenRead(s); }).find("The ZIP directory holds more entries than 1 MB of memory may hold"),
        std::string::npos);
    EXPECT_EQ(zip.Count(), 0);
  }
}

// Bytes between the directory and the end record, too few for a record though they begin as one, are
// no entry: the archive reads as its count says.
TEST(ZipReader, AShortTailAfterTheDirectoryIsNoRecord) {
  Bytes z = Write({{u"a.txt", SampleText(3)}, {u"b.txt", SampleText(4)}});
  Bytes tail(30, 0);
  core::store_le32(tail.data(), 0x02014B50);
  z.insert(z.end() - 22, tail.begin(), tail.end());
  TMemoryStream s(z);
  TXLSZipArchive zip;
  zip.OpenRead(s);
  ASSERT_EQ(zip.Count(), 2);
  EXPECT_EQ(Extract(zip, u"b.txt"), SampleText(4));
}

// An empty entry whose local header is the last thing in the archive (the directory before it, the
// end record inside the header's extra field) has its data at the archive's very end: none, and it
// reads as empty. A header whose extra field runs one byte past the end is refused, naming the entry.
TEST(ZipReader, AnEmptyEntryWhoseDataStartsAtTheArchivesEndReadsEmpty) {
  const Bytes one = Write({{u"e", {}}});
  constexpr std::size_t kLocal = 30 + 1, kCentral = 46 + 1, kEnd = 22;
  ASSERT_EQ(one.size(), kLocal + kCentral + kEnd);
  const struct {
    std::uint16_t extra;  // the local header's extra length: the end record, or one byte more
    std::string error;
  } cases[] = {{kEnd, ""}, {kEnd + 1, "The local header of file \"e\" in ZIP runs past the archive's end"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    Bytes z(one.begin() + kLocal, one.begin() + kLocal + kCentral);               // the directory
    z.insert(z.end(), one.begin(), one.begin() + kLocal);                         // the local header
    z.insert(z.end(), one.end() - static_cast<std::ptrdiff_t>(kEnd), one.end());  // its extra: the end record
    core::store_le32(z.data() + 42, static_cast<std::uint32_t>(kCentral));        // where the header now is
    core::store_le16(z.data() + kCentral + 28, c.extra);                          // the extra's length
    core::store_le32(z.data() + z.size() - 6, 0);                                 // the directory's offset
    TMemoryStream s(z);
    TXLSZipArchive zip;
    zip.OpenRead(s);
    ASSERT_EQ(zip.Count(), 1);
    if (c.error.empty()) EXPECT_TRUE(Extract(zip, u"e").empty());
    else EXPECT_EQ(Message([&] { Extract(zip, u"e"); }), c.error);
  }
}

// The memory a directory needs counts its names: eight entries of 60000-byte names pass no cap of
// 1 MB, though eight of short names take far less.
TEST(ZipReader, LongNamesCountTowardTheDirectorysMemory) {
  const auto archive = [](std::size_t NameLength) {
    std::vector<std::pair<std::u16string, Bytes>> entries;
    for (char16_t c = u'a'; c < u'a' + 8; ++c) entries.push_back({std::u16string(NameLength - 1, u'n') + c, {}});
    return Write(entries);
  };
  for (const std::size_t length : {std::size_t{8}, std::size_t{60000}}) {
    SCOPED_TRACE(length);
    TMemoryStream s(archive(length));
    TXLSZipArchive zip;
    zip.MaxDirectoryMemory = 1 << 20;
    if (length < 100) {
      zip.OpenRead(s);
      EXPECT_EQ(zip.Count(), 8);
    } else {
      EXPECT_NE(Message([&] { zip.OpenRead(s); }).find("holds more entries than 1 MB of memory may hold (8 entries)"),
                std::string::npos);
    }
  }
}

// The bytes the program's heap holds now.
std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return ::mallinfo2().uordblks;
#endif
}

// The cap holds what reading the directory really takes: a cap a little below what an archive's
// entries take once read refuses it, one well above reads it.
TEST(ZipReader, TheDirectoryMemoryCapHoldsWhatItsEntriesTake) {
  constexpr int kCount = 20000;
  TMemoryStream s(ManyEntries(kCount, kCount));
  std::size_t taken = 0;
  {
    const std::size_t before = HeapInUse();
    TXLSZipArchive zip;
    zip.OpenRead(s);
    ASSERT_EQ(zip.Count(), kCount);
    taken = HeapInUse() - before;
  }
  const auto read_under = [&](double Share) {
    TXLSZipArchive zip;
    zip.MaxDirectoryMemory = static_cast<std::int64_t>(static_cast<double>(taken) * Share);
    return Message([&] { zip.OpenRead(s); });
  };
  EXPECT_NE(read_under(0.9).find("The ZIP directory holds more entries than"), std::string::npos) << taken;
  EXPECT_EQ(read_under(2), "(nothing raised)") << taken;
}

// An entry's comment stands between its record and the next one: every entry after it is found.
TEST(ZipReader, EntriesWithCommentsAreReadPastTheirComments) {
  TMemoryStream s(ManyEntries(3, 3, "a comment of the entry"));
  TXLSZipArchive zip;
  zip.OpenRead(s);
  ASSERT_EQ(zip.Count(), 3);
  for (const char* text : {"0", "1", "2"}) EXPECT_EQ(Extract(zip, u"e" + core::widen_latin1(text)), ToBytes(text));
}

TEST(ZipReader, EndRecordSearch) {
  Bytes base = Write({{u"a.txt", SampleText(10)}, {u"b.txt", SampleText(20)}});
  // A 300-byte archive comment: found beyond the last 256 bytes.
  Bytes commented = base;
  core::store_le16(commented.data() + commented.size() - 2, 300);
  commented.insert(commented.end(), 300, 'c');
  TMemoryStream s1(commented);
  TXLSZipArchive z1;
  z1.OpenRead(s1);
  EXPECT_EQ(z1.Count(), 2);
  EXPECT_EQ(Extract(z1, u"b.txt"), SampleText(20));

  // An end record lost among 70000 trailing bytes: the entries are found from their local headers.
  Bytes far = base;
  far.insert(far.end(), 70000, 0);
  TMemoryStream s2(far);
  TXLSZipArchive z2;
  z2.OpenRead(s2);
  ASSERT_EQ(z2.Count(), 2);
  EXPECT_EQ(Extract(z2, u"a.txt"), SampleText(10));
  EXPECT_EQ(z2.EndRecord().TotalEntries, 2);

  // No end record and nothing at offset 0: an empty archive.
  TMemoryStream s3(ToBytes("not an archive at all, just text"));
  TXLSZipArchive z3;
  z3.OpenRead(s3);
  EXPECT_EQ(z3.Count(), 0);
  EXPECT_EQ(z3.IndexOf(u"a.txt"), -1);

  // An archive of no entries is its end record alone: the directory starts where the record does.
  TMemoryStream s4(Write({}));
  ASSERT_EQ(s4.GetSize(), 22);
  TXLSZipArchive z4;
  z4.OpenRead(s4);
  EXPECT_EQ(z4.Count(), 0);
}

// Offsets of the parts of a one-entry archive written by the project.
struct OneEntry {
  Bytes z;
  std::size_t central;
  explicit OneEntry(const Bytes& data, const std::u16string& name = u"entry.bin") {
    z = Write({{name, data}});
    central = core::load_le32(z.data() + z.size() - 6);
  }
  void Set32(std::size_t localOff, std::size_t centralOff, std::uint32_t v) {
    core::store_le32(z.data() + localOff, v);
    core::store_le32(z.data() + central + centralOff, v);
  }
  std::string Read() {
    TMemoryStream s(z);
    TXLSZipArchive zip;
    zip.OpenRead(s);
    TMemoryStream out;
    zip.GetItem(0)->ExtractToStream(out);
    return "ok";
  }
};

TEST(ZipReader, DamagedArchivesGiveClearErrors) {
  // Each damage to a small entry and to one inflated ahead of its reader.
  for (const int lines : {400, kLargeText}) {
    const Bytes data = SampleText(lines);
    const std::size_t endAt = OneEntry(data).z.size() - 22;
    struct Case {
      const char* what;
      std::function<void(OneEntry&)> damage;
      std::string error;
    } cases[] = {
        {"bad CRC", [](OneEntry& e) { e.Set32(14, 16, 0x12345678); }, "CRC error in file \"entry.bin\" in ZIP"},
        {"flipped data byte", [](OneEntry& e) { e.z[30 + 9 + 40] ^= 0x01; }, ""},
        {"size too large", [&](OneEntry& e) { e.Set32(22, 24, static_cast<std::uint32_t>(data.size() + 10)); },
         "Unexpected end of file \"entry.bin\" in ZIP"},
        {"size too small", [&](OneEntry& e) { e.Set32(22, 24, static_cast<std::uint32_t>(data.size() - 10)); },
         "Wrong size of file \"entry.bin\" in ZIP"},
        {"compressed size too small", [](OneEntry& e) { e.Set32(18, 20, 10); },
         "Unexpected end of file \"entry.bin\" in ZIP"},
        {"absurd entry count",
         [](OneEntry& e) {
           core::store_le16(e.z.data() + e.z.size() - 14, 65535);
           core::store_le16(e.z.data() + e.z.size() - 12, 65535);
         },
         "File is not a valid ZIP file: its end record counts 65535 entries, more than its directory of 55 bytes "
         "can hold"},
        {"directory offset past the end",
         [](OneEntry& e) { core::store_le32(e.z.data() + e.z.size() - 6, 0x7FFFFFFF); },
         "File is not a valid ZIP file: its end record places the directory at offset 2147483647, past the end record "
         "itself (at offset " +
             std::to_string(endAt) + ")"},
        {"central signature", [](OneEntry& e) { e.z[e.central] = 'X'; },
         "File is not a valid ZIP file: its directory holds 0 entries where its end record counts 1"},
        {"local signature", [](OneEntry& e) { e.z[0] = 'X'; },
         "No local header of file \"entry.bin\" at offset 0 in ZIP"},
        {"local header offset", [](OneEntry& e) { core::store_le32(e.z.data() + e.central + 42, 0xFFFFFF00); },
         "No local header of file \"entry.bin\" at offset 4294967040 in ZIP"},
        {"name length past the directory", [](OneEntry& e) { core::store_le16(e.z.data() + e.central + 28, 60000); },
         "File is not a valid ZIP file: directory record 1 runs past the directory's end"},
        {"unknown method",
         [](OneEntry& e) {
           core::store_le16(e.z.data() + 8, 12);
           core::store_le16(e.z.data() + e.central + 10, 12);
         },
         "File \"entry.bin\" in ZIP is compressed by method 12 (BZIP2), which is not supported"},
        {"method of no name",
         [](OneEntry& e) {
           core::store_le16(e.z.data() + 8, 77);
           core::store_le16(e.z.data() + e.central + 10, 77);
         },
         "File \"entry.bin\" in ZIP is compressed by method 77, which is not supported"},
        {"encrypted",
         [](OneEntry& e) {
           core::store_le16(e.z.data() + 6, 1);
           core::store_le16(e.z.data() + e.central + 8, 1);
         },
         "File \"entry.bin\" in ZIP is encrypted, which is not supported"},
        {"invalid block type", [](OneEntry& e) { e.z[30 + 9] = 0xFF; },
         "ZLib decompress error in file \"entry.bin\" in ZIP (invalid block type)"},
    };
    for (const auto& c : cases) {
      OneEntry e(data);
      c.damage(e);
      std::string got = Message([&] { e.Read(); });
      if (c.error.empty()) {
        // Damage inside deflate data is caught either by zlib or by the CRC.
        EXPECT_TRUE(got == "CRC error in file \"entry.bin\" in ZIP" ||
                    got.starts_with("ZLib decompress error in file \"entry.bin\" in ZIP ("))
            << c.what << ": " << got;
      } else {
        EXPECT_EQ(got, c.error) << c.what << ", " << lines << " lines";
      }
    }
  }
}

// A one-entry archive whose data is deflated at the strongest level (the writer's own level leaves
// runs of zeros at some 230 to 1).
Bytes StronglyDeflated(const Bytes& data) {
  OneEntry e(data, u"part.xml");
  const std::size_t start = 30 + core::load_le16(e.z.data() + 26) + core::load_le16(e.z.data() + 28);
  const std::size_t end = start + core::load_le32(e.z.data() + 18);
  Bytes packed(compressBound(static_cast<uLong>(data.size())));
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = packed.data();
  z.avail_out = static_cast<uInt>(packed.size());
  deflate(&z, Z_FINISH);
  packed.resize(z.total_out);
  deflateEnd(&z);
  Bytes out(e.z.begin(), e.z.begin() + static_cast<std::ptrdiff_t>(start));
  out.insert(out.end(), packed.begin(), packed.end());
  const std::size_t central = out.size();
  out.insert(out.end(), e.z.begin() + static_cast<std::ptrdiff_t>(end), e.z.end());
  core::store_le32(out.data() + 18, static_cast<std::uint32_t>(packed.size()));
  core::store_le32(out.data() + central + 20, static_cast<std::uint32_t>(packed.size()));
  core::store_le32(out.data() + out.size() - 6, static_cast<std::uint32_t>(central));
  return out;
}

TEST(ZipReader, AnEntryInflatingBeyondAnyRealRatioIsRefused) {
  // Zeros deflated at the strongest level come out about 1,000 to 1: a bomb once past the floor.
  // Text lines deflate some 5 to 1, and a small entry of zeros stays under the floor: both read whole.
  const std::size_t big = static_cast<std::size_t>(kZipRatioFloor) + (1 << 20);
  struct Case {
    const char* what;
    Bytes data;
    bool refused;
  } cases[] = {
      {"zeros past the floor", Bytes(big, 0), true},
      {"zeros under the floor", Bytes(static_cast<std::size_t>(kZipRatioFloor) / 2, 0), false},
      {"text past the floor", SampleText(static_cast<int>(big / 30)), false},
  };
  for (const Case& c : cases) {
    const Bytes z = c.refused ? StronglyDeflated(c.data) : Write({{u"part.xml", c.data}});
    TMemoryStream s(z);
    TXLSZipArchive zip;
    zip.OpenRead(s);
    if (c.refused) {
      EXPECT_EQ(Message([&] { Extract(zip, u"part.xml"); }),
                "File \"part.xml\" in ZIP inflates to more than 500 times its compressed size")
          << c.what;
    } else {
      EXPECT_EQ(Extract(zip, u"part.xml").size(), c.data.size()) << c.what;
    }
  }
}

// The entries of an archive together inflate to at most 500 times the compressed bytes they took,
// past the floor: many entries each of blanks just under the floor, or one such entry read again and
// again, are refused as a bomb at the entry that crosses the bound, the entries read before it whole.
// Blanks beside text that keeps the sum's ratio low read whole, however far the sum passes the floor.
TEST(ZipReader, EntriesInflatingTogetherBeyondAnyRealRatioAreRefused) {
  const Bytes blanks(static_cast<std::size_t>(kZipRatioFloor) - (64 << 10), ' ');
  const Bytes text = SampleText(static_cast<int>(kZipRatioFloor / 30));
  std::vector<std::pair<std::u16string, Bytes>> manyBlanks, mixed;
  for (int i = 1; i <= 6; ++i)
    manyBlanks.emplace_back(u"part" + core::utf8_to_utf16(std::to_string(i)) + u".xml", blanks);
  mixed = {{u"part1.xml", blanks}, {u"part2.xml", text}, {u"part3.xml", blanks}, {u"part4.xml", text}};
  struct Case {
    const char* what;
    const std::vector<std::pair<std::u16string, Bytes>>* entries;
    std::vector<std::u16string> reads;  // the entries read, in turn
    int refusedAt;                      // the read refused, -1: all read whole
  } cases[] = {
      {"entries of blanks under the floor",
       &manyBlanks,
       {u"part1.xml", u"part2.xml", u"part3.xml", u"part4.xml", u"part5.xml", u"part6.xml"},
       1},
      {"one entry of blanks read again", &manyBlanks, {u"part3.xml", u"part3.xml", u"part3.xml"}, 1},
      {"blanks beside text", &mixed, {u"part1.xml", u"part2.xml", u"part3.xml", u"part4.xml"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream out;
    {
      TXLSZipArchive writer;
      writer.LevelIndex = 3;  // zlib's strongest level: blanks some 1,000 to 1
      writer.OpenWrite(out);
      AddAll(writer, *c.entries);
      writer.Close();
    }
    TMemoryStream s(out.Bytes());
    TXLSZipArchive zip;
    zip.OpenRead(s);
    for (int i = 0; i < static_cast<int>(c.reads.size()); ++i) {
      const std::u16string& name = c.reads[static_cast<std::size_t>(i)];
      if (i == c.refusedAt) {
        EXPECT_EQ(Message([&] { Extract(zip, name); }),
                  "Files in ZIP inflate to more than 500 times their compressed size together (the last read: \"" +
                      core::utf16_to_utf8(name) + "\")");
        break;
      }
      EXPECT_EQ(Extract(zip, name).size(), zip.GetItem(zip.IndexOf(name))->GetUncompressedSize())
          << core::utf16_to_utf8(name);
    }
  }
}

TEST(ZipReader, CorruptStoredEntryIsNotReturnedAsGood) {
  // An entry of one byte is stored only when empty, so build a stored entry by hand: the writer's
  // deflated entry turned into method 0 with the raw data.
  OneEntry e(ToBytes("stored data!"));
  Bytes raw = ToBytes("stored data!");
  Bytes z;
  z.insert(z.end(), e.z.begin(), e.z.begin() + 30 + 9);
  z.insert(z.end(), raw.begin(), raw.end());
  std::size_t cd = z.size();
  std::size_t oldCd = e.central;
  z.insert(z.end(), e.z.begin() + static_cast<std::ptrdiff_t>(oldCd), e.z.end());
  core::store_le16(z.data() + 8, 0);
  core::store_le16(z.data() + cd + 10, 0);
  core::store_le32(z.data() + 18, static_cast<std::uint32_t>(raw.size()));
  core::store_le32(z.data() + cd + 20, static_cast<std::uint32_t>(raw.size()));
  core::store_le32(z.data() + z.size() - 6, static_cast<std::uint32_t>(cd));
  {
    TMemoryStream s(z);
    TXLSZipArchive zip;
    zip.OpenRead(s);
    EXPECT_EQ(Extract(zip, u"entry.bin"), raw);
  }
  z[30 + 9 + 3] = 'X';
  TMemoryStream s(z);
  TXLSZipArchive zip;
  zip.OpenRead(s);
  EXPECT_EQ(Message([&] { Extract(zip, u"entry.bin"); }), "CRC error in file \"entry.bin\" in ZIP");
}

TEST(ZipReader, TruncatedArchivesKeepWhatIsWhole) {
  // The second entry small, and large enough to be inflated ahead of its reader.
  for (const int lines : {kSmallText, kLargeText}) {
    Bytes z = Write({{u"first.txt", SampleText(50)}, {u"second.txt", SampleText(lines)}});
    std::size_t secondHeader = 30 + 9 + core::load_le32(z.data() + 18);
    std::size_t secondData = secondHeader + 30 + 10;
    struct Case {
      std::size_t cut;
      int entries;
      bool firstWhole, secondWhole;
    } cases[] = {
        {z.size() - 1, 2, true, true},  // end record cut: the local headers still hold everything
        {secondData + 100, 2, true, false},
        {secondData + core::load_le32(z.data() + secondHeader + 18) / 2, 2, true, false},  // half the second's data
        {secondData - 5, 1, true, false},  // second header cut off: the walk stops before it
        {40, 1, false, false},
        {3, 0, false, false},
    };
    for (const auto& c : cases) {
      Bytes part(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(c.cut));
      TMemoryStream s(part);
      TXLSZipArchive zip;
      ASSERT_NO_THROW(zip.OpenRead(s)) << c.cut;
      ASSERT_EQ(zip.Count(), c.entries) << c.cut;
      if (c.entries >= 1) {
        if (c.firstWhole) EXPECT_EQ(Extract(zip, u"first.txt"), SampleText(50)) << c.cut;
        else
          EXPECT_EQ(Message([&] { Extract(zip, u"first.txt"); }), "Unexpected end of file \"first.txt\" in ZIP")
              << c.cut;
      }
      if (c.entries == 2) {
        if (c.secondWhole) EXPECT_EQ(Extract(zip, u"second.txt"), SampleText(lines)) << c.cut;
        else
          EXPECT_EQ(Message([&] { Extract(zip, u"second.txt"); }), "Unexpected end of file \"second.txt\" in ZIP")
              << c.cut << ", " << lines << " lines";
      }
    }
  }
}

TEST(ZipReader, UnsafeNamesAreRefused) {
  struct Case {
    const char* stored;
  } cases[] = {{"../evil.txt"}, {"/etc/passwd"}, {"C:/windows"}, {"a/../../b.txt"}, {"..\\x\\y.txt"}};
  for (const auto& c : cases) {
    std::string name = c.stored;
    std::u16string placeholder(name.size(), u'n');
    OneEntry e(ToBytes("payload"), placeholder);
    std::memcpy(e.z.data() + 30, name.data(), name.size());
    std::memcpy(e.z.data() + e.central + 46, name.data(), name.size());
    TMemoryStream s(e.z);
    TXLSZipArchive zip;
    std::string got = Message([&] { zip.OpenRead(s); });
    EXPECT_EQ(got, "Invalid file name \"" + name + "\" in ZIP");
    EXPECT_EQ(zip.Count(), 0);
    // Without the directory the local-header walk refuses them too.
    Bytes locals(e.z.begin(), e.z.begin() + static_cast<std::ptrdiff_t>(e.central));
    TMemoryStream s2(locals);
    EXPECT_EQ(Message([&] { zip.OpenRead(s2); }), got);
  }
}

// Entry names beyond ASCII: UTF-8 when flagged so, and also when not (as some producers write
// them) if the bytes are well-formed UTF-8; other bytes are the 8-bit code page's (936 here).
TEST(ZipReader, NamesBeyondAsciiWithAndWithoutTheUtf8Flag) {
  const struct {
    const char* what;
    std::string stored;
    bool flagged;
    std::u16string name;
  } cases[] = {
      {"Chinese in UTF-8, flagged", "\xE6\x95\xB0\xE6\x8D\xAE/\xE6\xB8\xA9\xE5\xBA\xA6.xml", true, u"数据/温度.xml"},
      {"Chinese in UTF-8, not flagged", "\xE6\x95\xB0\xE6\x8D\xAE/\xE6\xB8\xA9\xE5\xBA\xA6.xml", false,
       u"数据/温度.xml"},
      {"Cyrillic in UTF-8, not flagged", "xl/\xD0\x9B\xD0\xB8\xD1\x81\xD1\x82.xml", false, u"xl/Лист.xml"},
      {"Chinese in the code page, not flagged", "\xCA\xFD\xBE\xDD/\xCE\xC2\xB6\xC8.xml", false, u"数据/温度.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OneEntry e(ToBytes("payload"), std::u16string(c.stored.size(), u'n'));
    std::memcpy(e.z.data() + 30, c.stored.data(), c.stored.size());
    std::memcpy(e.z.data() + e.central + 46, c.stored.data(), c.stored.size());
    const std::uint16_t flags = c.flagged ? kZipFlagUtf8 : 0;
    core::store_le16(e.z.data() + 6, static_cast<std::uint16_t>(core::load_le16(e.z.data() + 6) | flags));
    core::store_le16(e.z.data() + e.central + 8,
                     static_cast<std::uint16_t>(core::load_le16(e.z.data() + e.central + 8) | flags));
    // Read through the directory, and through the local headers alone.
    for (const bool directory : {true, false}) {
      SCOPED_TRACE(directory ? "directory" : "local headers");
      Bytes z = directory ? e.z : Bytes(e.z.begin(), e.z.begin() + static_cast<std::ptrdiff_t>(e.central));
      TMemoryStream s(z);
      TXLSZipArchive zip;
      zip.OpenRead(s);
      ASSERT_EQ(zip.Count(), 1);
      EXPECT_EQ(core::utf16_to_utf8(zip.GetItem(0)->GetName()), core::utf16_to_utf8(c.name));
      EXPECT_EQ(Extract(zip, c.name), ToBytes("payload"));
    }
  }
}

TEST(ZipReader, InvalidDosDateDoesNotRejectTheArchive) {
  OneEntry e(SampleText(3));
  core::store_le16(e.z.data() + 12, 0);
  core::store_le16(e.z.data() + e.central + 14, 0);
  TMemoryStream s(e.z);
  TXLSZipArchive zip;
  zip.OpenRead(s);
  core::LocalTime t;
  EXPECT_FALSE(zip.GetItem(0)->GetDateTime(t));
  EXPECT_EQ(Extract(zip, u"entry.bin"), SampleText(3));
}

// ---- archives made by other archivers (committed fixtures, see tests/data/make_zip_fixtures.sh)

Bytes LoadFixture(const std::string& name) {
  TMemoryStream m;
  m.LoadFromFile(testing::FixturePath(name));
  return m.Bytes();
}

// A stream that held other bytes reads the loaded file through its own size and position.
TEST(MemoryStream, ALoadedFileIsReadThroughTheStream) {
  const std::string path = testing::FixturePath("py_mixed.zip");
  const Bytes want = core::ReadWholeFile(path);
  TMemoryStream m(Bytes(3, 0xAA));
  m.SetPosition(2);
  m.LoadFromFile(path);
  ASSERT_EQ(m.GetSize(), static_cast<std::int64_t>(want.size()));
  Bytes got(want.size());
  EXPECT_EQ(m.Read(got.data(), static_cast<std::int64_t>(got.size())), static_cast<std::int64_t>(want.size()));
  EXPECT_EQ(got, want);
}

TEST(ZipFixtures, PythonMixedEntriesWithComment) {
  TMemoryStream s(LoadFixture("py_mixed.zip"));
  TXLSZipArchive zip;
  zip.OpenRead(s);
  ASSERT_EQ(zip.Count(), 5);
  EXPECT_EQ(Extract(zip, u"stored.txt"), SampleText(3));
  EXPECT_EQ(zip.GetItem(zip.IndexOf(u"stored.txt"))->GetMethod(), 0);
  EXPECT_EQ(Extract(zip, u"deflated.bin"), Ramp(5000));
  EXPECT_EQ(Extract(zip, u"empty.txt"), Bytes{});
  EXPECT_EQ(Extract(zip, u"sub/"), Bytes{});
  EXPECT_EQ(Extract(zip, u"sub/text.txt"), SampleText(200));
  core::LocalTime t;
  ASSERT_TRUE(zip.GetItem(0)->GetDateTime(t));
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.month, 5);
  EXPECT_EQ(t.day, 17);
  EXPECT_EQ(t.hour, 10);
  EXPECT_EQ(t.minute, 30);
  EXPECT_EQ(t.second, 20);
}

TEST(ZipFixtures, DataDescriptorsWithAndWithoutTheDirectory) {
  Bytes z = LoadFixture("py_data_descriptor.zip");
  for (bool withDirectory : {true, false}) {
    Bytes input = z;
    if (!withDirectory) input.resize(core::load_le32(z.data() + z.size() - 6));
    TMemoryStream s(input);
    TXLSZipArchive zip;
    zip.OpenRead(s);
    ASSERT_EQ(zip.Count(), withDirectory ? 3 : 1) << withDirectory;
    EXPECT_NE(zip.GetItem(0)->Central.Flags & kZipFlagDataDescriptor, 0);
    EXPECT_EQ(Extract(zip, u"deflated.bin"), Ramp(5000));
    if (withDirectory) {
      EXPECT_EQ(Extract(zip, u"stored.txt"), SampleText(3));
      EXPECT_EQ(Extract(zip, u"sub/text.txt"), SampleText(200));
    }
  }
}

// The archive as a writer that cannot seek leaves it, cut off before its directory: each entry's
// CRC and sizes in a data descriptor after its data, with or without the descriptor's signature.
Bytes Streamed(const Bytes& z, bool Signed) {
  const std::size_t central = core::load_le32(z.data() + z.size() - 6);
  Bytes out;
  for (std::size_t at = 0; at < central;) {
    const std::uint8_t* h = z.data() + at;
    const std::size_t data = 30 + core::load_le16(h + 26) + core::load_le16(h + 28);
    const std::uint32_t packed = core::load_le32(h + 18);
    Bytes entry(h, h + data + packed);
    core::store_le16(entry.data() + 6, core::load_le16(h + 6) | kZipFlagDataDescriptor);
    std::fill(entry.begin() + 14, entry.begin() + 26, 0);  // CRC and sizes: in the descriptor
    Bytes descriptor(Signed ? 4 : 0);
    if (Signed) core::store_le32(descriptor.data(), 0x08074B50);
    descriptor.insert(descriptor.end(), h + 14, h + 26);
    entry.insert(entry.end(), descriptor.begin(), descriptor.end());
    out.insert(out.end(), entry.begin(), entry.end());
    at += data + packed;
  }
  return out;
}

TEST(ZipReader, AStreamedArchiveWithoutItsDirectoryIsReadEntryByEntry) {
  const Bytes first = SampleText(300), second = Ramp(7000);
  const Bytes z = Write({{u"first.xml", first}, {u"second.bin", second}, {u"third.txt", SampleText(2)}});
  for (bool Signed : {true, false}) {
    SCOPED_TRACE(Signed ? "signed descriptors" : "descriptors without a signature");
    TMemoryStream s(Streamed(z, Signed));
    TXLSZipArchive zip;
    zip.OpenRead(s);
    ASSERT_EQ(zip.Count(), 3);
    EXPECT_EQ(Extract(zip, u"first.xml"), first);
    EXPECT_EQ(Extract(zip, u"second.bin"), second);
    EXPECT_EQ(Extract(zip, u"third.txt"), SampleText(2));
  }
}

TEST(ZipFixtures, Utf8NamesAndZeroDate) {
  TMemoryStream s(LoadFixture("py_utf8_zero_date.zip"));
  TXLSZipArchive zip;
  zip.OpenRead(s);
  ASSERT_EQ(zip.Count(), 2);
  EXPECT_EQ(Extract(zip, u"数据/温度.txt"), ToBytes("温度 25.3\n"));
  core::LocalTime t;
  EXPECT_FALSE(zip.GetItem(1)->GetDateTime(t));
  EXPECT_EQ(Extract(zip, u"zero_date.txt"), SampleText(1));
}

TEST(ZipFixtures, InfoZipCommentAndStream) {
  TMemoryStream s(LoadFixture("zip_comment.zip"));
  TXLSZipArchive zip;
  zip.OpenRead(s);
  ASSERT_EQ(zip.Count(), 2);
  EXPECT_EQ(Extract(zip, u"stored.txt"), SampleText(3));
  EXPECT_EQ(Extract(zip, u"deflated.bin"), Ramp(5000));

  Bytes stream = LoadFixture("zip_stream.zip");
  for (bool withDirectory : {true, false}) {
    Bytes input = stream;
    if (!withDirectory) input.resize(core::load_le32(stream.data() + stream.size() - 6));
    TMemoryStream s2(input);
    TXLSZipArchive z2;
    z2.OpenRead(s2);
    ASSERT_EQ(z2.Count(), 1) << withDirectory;
    EXPECT_EQ(Extract(z2, u"-"), Ramp(5000)) << withDirectory;
  }
}

}  // namespace
}  // namespace io

namespace io {
namespace {

// The project-written seed of the fuzz corpus doubles as a golden file of the writer: the same
// entries at the same time give the same bytes.
TEST(ZipWriter, SeedCorpusArchiveIsReproducible) {
  testing::FixedTime fixed;
  TMemoryStream out;
  TXLSZipArchive z;
  z.OpenWrite(out);
  TMemoryStream types(ToBytes("<?xml version=\"1.0\"?><Types/>"));
  z.AddStream(u"[Content_Types].xml", types);
  TMemoryStream empty;
  z.AddStream(u"empty.txt", empty);
  TCompressionStream* c = z.BeginFile(u"xl/数据.xml");
  for (int i = 0; i < 50; ++i) c->WriteBuffer("<row r=\"1\"><c/></row>", 21);
  z.EndFile(c);
  z.Close();
  TMemoryStream seed;
  seed.LoadFromFile(std::string(THC_IO_TEST_DATA) + "/../corpus/zip/project_written.zip");
  EXPECT_EQ(out.Bytes(), seed.Bytes());
  // The seed without its directory is the same archive cut 60 bytes short.
  TMemoryStream cut;
  cut.LoadFromFile(std::string(THC_IO_TEST_DATA) + "/../corpus/zip/project_no_directory.zip");
  EXPECT_EQ(cut.Bytes(), Bytes(seed.Bytes().begin(), seed.Bytes().end() - 60));
}

}  // namespace
}  // namespace io
