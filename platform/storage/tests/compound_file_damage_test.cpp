// Damaged and unusual files: each must give a clear StorageError (or read correctly), never a
// crash, a hang or an allocation the file does not justify.
#include <gtest/gtest.h>

#include <functional>

#include "core/unicode.h"
#include "platform/storage/compound_file.h"

namespace ps = platform::storage;

namespace {

// Layout of this file as the writer lays it out: sector 0 table, 1 directory, 2 mini FAT,
// 3 mini stream, 4..13 stream "s". Directory: 0 root, 1 "m" (100 bytes, mini), 2 "s" (5000 bytes).
core::Bytes base_file() {
  ps::CompoundFile cf;
  cf.root().create_stream(u"m").data = core::Bytes(100, 0x6D);
  cf.root().create_stream(u"s").data = core::Bytes(5000, 0x73);
  return cf.serialize();
}

constexpr std::size_t kFat = 512, kDir = 1024;
void put32(core::Bytes& f, std::size_t at, std::uint32_t v) { core::store_le32(f.data() + at, v); }
std::size_t entry(int i) { return kDir + 128 * static_cast<std::size_t>(i); }

struct Damage {
  const char* what;
  std::function<void(core::Bytes&)> apply;
  ps::StorageErrorCode code;
};

TEST(CompoundFileDamage, BaseLayoutIsAsTheTableAssumes) {
  core::Bytes f = base_file();
  ASSERT_EQ(f.size(), 15u * 512);
  ASSERT_EQ(core::load_le32(f.data() + 48), 1u);  // directory sector
  ASSERT_EQ(core::load_le32(f.data() + 60), 2u);  // mini FAT sector
  ASSERT_EQ(core::load_le32(f.data() + entry(2) + 116), 4u);
  ASSERT_EQ(f[entry(1)], 'm');
}

// A byte order mark stored the wrong way round (FE FF) is a producer's slip in a little-endian file:
// the file reads whole and says so; the right mark says nothing.
TEST(CompoundFileDamage, AReversedByteOrderMarkReadsAndIsSaid) {
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "as written");
    core::Bytes f = base_file();
    if (reversed) core::store_le16(f.data() + 28, 0xFEFF);
    const ps::CompoundFile cf = ps::CompoundFile::parse(f);
    EXPECT_EQ(cf.byte_order_reversed(), reversed);
    const ps::Stream* s = cf.root().open_stream(u"s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->data, core::Bytes(5000, 0x73));
  }
}

TEST(CompoundFileDamage, EachDamageGivesAClearError) {
  const Damage cases[] = {
      {"bad signature", [](core::Bytes& f) { f[0] = 0; }, ps::kInvalidHeader},
      {"truncated header", [](core::Bytes& f) { f.resize(100); }, ps::kInvalidHeader},
      {"header only", [](core::Bytes& f) { f.resize(512); }, ps::kInvalidHeader},
      {"byte order", [](core::Bytes& f) { f[28] = 0; }, ps::kInvalidHeader},
      {"sector shift", [](core::Bytes& f) { f[30] = 10; }, ps::kInvalidHeader},
      {"major version", [](core::Bytes& f) { f[26] = 5; }, ps::kInvalidHeader},
      {"absurd table count", [](core::Bytes& f) { put32(f, 44, 0xFFFFFFFF); }, ps::kDocfileCorrupt},
      {"zero table count", [](core::Bytes& f) { put32(f, 44, 0); }, ps::kDocfileCorrupt},
      {"table sector out of range", [](core::Bytes& f) { put32(f, 76, 5000); }, ps::kDocfileCorrupt},
      {"absurd DIFAT count",
       [](core::Bytes& f) {
         put32(f, 44, 2);
         put32(f, 72, 0x7FFFFFFF);
       },
       ps::kDocfileCorrupt},
      {"cyclic stream chain", [](core::Bytes& f) { put32(f, kFat + 4 * 5, 4); }, ps::kDocfileCorrupt},
      {"chain into the table", [](core::Bytes& f) { put32(f, kFat + 4 * 5, 0); }, ps::kDocfileCorrupt},
      {"stream chain out of range", [](core::Bytes& f) { put32(f, kFat + 4 * 5, 100000); }, ps::kDocfileCorrupt},
      {"stream chain too short", [](core::Bytes& f) { put32(f, kFat + 4 * 5, 0xFFFFFFFE); }, ps::kDocfileCorrupt},
      {"cyclic directory chain", [](core::Bytes& f) { put32(f, kFat + 4 * 1, 1); }, ps::kDocfileCorrupt},
      {"stream larger than file", [](core::Bytes& f) { put32(f, entry(2) + 120, 0x7FFFFFFF); }, ps::kDocfileCorrupt},
      {"stream larger than chain", [](core::Bytes& f) { put32(f, entry(2) + 120, 6000); }, ps::kDocfileCorrupt},
      {"stream starts out of range", [](core::Bytes& f) { put32(f, entry(2) + 116, 0xFFFFFFF0); }, ps::kDocfileCorrupt},
      {"mini sector out of range", [](core::Bytes& f) { put32(f, entry(1) + 116, 50); }, ps::kDocfileCorrupt},
      {"mini stream bigger than file", [](core::Bytes& f) { put32(f, entry(0) + 120, 0x7FFFFFFF); },
       ps::kDocfileCorrupt},
      {"directory self loop", [](core::Bytes& f) { put32(f, entry(1) + 68, 1); }, ps::kDocfileCorrupt},
      {"directory back to root",
       [](core::Bytes& f) {
         put32(f, entry(1) + 76, 0);
         f[entry(1) + 66] = 1;
       },
       ps::kDocfileCorrupt},
      {"directory link out of range", [](core::Bytes& f) { put32(f, entry(0) + 76, 1000); }, ps::kDocfileCorrupt},
      {"unused entry in tree", [](core::Bytes& f) { put32(f, entry(1) + 68, 3); }, ps::kDocfileCorrupt},
      {"odd name length", [](core::Bytes& f) { f[entry(1) + 64] = 3; }, ps::kDocfileCorrupt},
      {"name length too long", [](core::Bytes& f) { f[entry(1) + 64] = 66; }, ps::kDocfileCorrupt},
      {"empty name", [](core::Bytes& f) { f[entry(1)] = 0; }, ps::kDocfileCorrupt},
      {"duplicate name", [](core::Bytes& f) { f[entry(1)] = 's'; }, ps::kDocfileCorrupt},
      {"bad entry type", [](core::Bytes& f) { f[entry(1) + 66] = 3; }, ps::kDocfileCorrupt},
      {"root missing", [](core::Bytes& f) { f[entry(0) + 66] = 1; }, ps::kDocfileCorrupt},
  };
  for (const Damage& d : cases) {
    core::Bytes f = base_file();
    d.apply(f);
    try {
      ps::CompoundFile::parse(f);
      ADD_FAILURE() << d.what << ": accepted";
    } catch (const ps::StorageError& e) {
      EXPECT_EQ(e.code(), d.code) << d.what << ": " << e.what();
    }
  }
}

// Read for the streams it names (as a workbook is), a file whose other stream is damaged gives the
// named streams whole and leaves the damaged one out, listed with its cause; read whole, the file is
// refused as before. A damaged chain that runs into a named stream's sectors does not cost that stream,
// nor does a damaged mini stream or mini FAT cost a named stream that lies outside them: the small
// streams are left out.
TEST(CompoundFileDamage, ADamagedStreamBesideTheNamedOnesIsLeftOutAndListed) {
  ps::CompoundFile cf;
  cf.root().create_stream(u"Workbook").data = core::Bytes(5000, 0x57);
  ps::Storage& sub = cf.root().create_storage(u"sub");
  sub.create_stream(u"s").data = core::Bytes(5000, 0x73);
  sub.create_stream(u"m").data = core::Bytes(100, 0x6D);
  const core::Bytes base = cf.serialize();
  // The directory entries of "s", "Workbook" and "sub", and the first sectors of the streams.
  auto find = [&](std::u16string_view Name, std::uint8_t Type = 2) -> std::size_t {
    for (std::size_t e = kDir; e + 128 <= base.size(); e += 128)
      if (core::load_le16(base.data() + e + 64) == 2 * (Name.size() + 1) &&
          core::load_le16(base.data() + e) == Name[0] && base[e + 66] == Type)
        return e;
    return 0;
  };
  const std::size_t at = find(u"s"), book = find(u"Workbook"), storage = find(u"sub", 1);
  ASSERT_NE(at, 0u);
  ASSERT_NE(book, 0u);
  ASSERT_NE(storage, 0u);
  const std::uint32_t book_entry = static_cast<std::uint32_t>((book - kDir) / 128);
  // Links a free link of "s" to the named stream's entry, which the root's tree holds.
  auto link_to_book = [&](core::Bytes& f) {
    for (std::size_t link : {at + 68, at + 72})
      if (core::load_le32(f.data() + link) == 0xFFFFFFFF) return put32(f, link, book_entry);
    FAIL() << "no free link beside \"s\"";
  };
  ASSERT_EQ(base[entry(0) + 66], 5);  // the root entry, which holds the mini stream's start and size
  const std::uint32_t first = core::load_le32(base.data() + at + 116);
  const std::uint32_t book_first = core::load_le32(base.data() + book + 116);
  const struct {
    Damage damage;
    const char16_t* lost;  // the stream left out
  } cases[] = {
      {{"size past the file", [&](core::Bytes& f) { put32(f, at + 120, 0xF3000000); }, ps::kDocfileCorrupt}, u"s"},
      {{"chain cut short", [&](core::Bytes& f) { put32(f, kFat + 4 * first, 0xFFFFFFFE); }, ps::kDocfileCorrupt}, u"s"},
      {{"chain into the named stream", [&](core::Bytes& f) { put32(f, kFat + 4 * (first + 3), book_first + 2); },
        ps::kDocfileCorrupt},
       u"s"},
      {{"mini stream out of range", [&](core::Bytes& f) { put32(f, entry(0) + 116, 100000); }, ps::kDocfileCorrupt},
       u"m"},
      {{"mini stream past the file", [&](core::Bytes& f) { put32(f, entry(0) + 120, 0x7FFFFFFF); },
        ps::kDocfileCorrupt},
       u"m"},
      {{"mini FAT out of range", [&](core::Bytes& f) { put32(f, 60, 100000); }, ps::kDocfileCorrupt}, u"m"},
      {{"stream entry marked unused", [&](core::Bytes& f) { f[at + 66] = 0; }, ps::kDocfileCorrupt}, u"s"},
      // A free link of the storage's tree leads to the named stream, which the root's tree holds:
      // the stream stays where the root has it and the second way to it is listed, whichever of
      // the two the root's tree comes to first.
      {{"named stream's entry reached twice", link_to_book, ps::kDocfileCorrupt}, u"Workbook"},
      {{"named stream's entry reached twice, the storage first in the root's tree",
        [&](core::Bytes& f) {
          put32(f, entry(0) + 76, static_cast<std::uint32_t>((storage - kDir) / 128));
          put32(f, storage + 68, 0xFFFFFFFF);
          put32(f, storage + 72, book_entry);
          put32(f, book + 68, 0xFFFFFFFF);
          put32(f, book + 72, 0xFFFFFFFF);
          link_to_book(f);
        },
        ps::kDocfileCorrupt},
       u"Workbook"},
  };
  const std::u16string_view names[] = {u"Workbook"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage.what);
    core::Bytes f = base;
    c.damage.apply(f);
    EXPECT_THROW(ps::CompoundFile::parse(f), ps::StorageError);
    ps::StreamBytes out[1];
    ps::CompoundFile back = ps::CompoundFile::parse_leaving(f, names, out);
    ASSERT_TRUE(out[0].found);
    EXPECT_EQ(out[0].bytes(), core::Bytes(5000, 0x57));
    const ps::Storage* kept = back.root().open_storage(u"sub");
    ASSERT_NE(kept, nullptr);
    for (const char16_t* name : {u"s", u"m"})
      EXPECT_EQ(kept->open_stream(name) == nullptr, std::u16string_view(name) == c.lost) << core::u8(name);
    ASSERT_EQ(back.damaged().size(), 1u);
    EXPECT_EQ(back.damaged()[0].path, u"sub/" + std::u16string(c.lost));
    EXPECT_NE(back.damaged()[0].cause.find("damaged compound file"), std::string::npos) << back.damaged()[0].cause;
  }
  // A damaged mini stream that holds no stream costs none, and is listed all the same.
  {
    ps::CompoundFile big;
    big.root().create_stream(u"Workbook").data = core::Bytes(5000, 0x57);
    core::Bytes f = big.serialize();
    put32(f, entry(0) + 120, 0x7FFFFFFF);
    EXPECT_THROW(ps::CompoundFile::parse(f), ps::StorageError);
    ps::StreamBytes out[1];
    const ps::CompoundFile back = ps::CompoundFile::parse_leaving(f, names, out);
    ASSERT_TRUE(out[0].found);
    EXPECT_EQ(out[0].bytes(), core::Bytes(5000, 0x57));
    ASSERT_EQ(back.damaged().size(), 1u);
    EXPECT_EQ(back.damaged()[0].path, u"Root Entry");
    EXPECT_NE(back.damaged()[0].cause.find("mini stream"), std::string::npos) << back.damaged()[0].cause;
  }
  // The named stream's own chain damaged after its second sector (ended early, or run into the
  // directory's sectors): the stream is read as far as its chain holds, and listed as cut short.
  const std::uint32_t dir_sector = core::load_le32(base.data() + 48);
  for (const std::uint32_t next : {0xFFFFFFFEu, dir_sector}) {
    SCOPED_TRACE(next);
    core::Bytes f = base;
    put32(f, kFat + 4 * (book_first + 1), next);
    EXPECT_THROW(ps::CompoundFile::parse(f), ps::StorageError);
    ps::StreamBytes out[1];
    const ps::CompoundFile back = ps::CompoundFile::parse_leaving(f, names, out);
    ASSERT_TRUE(out[0].found);
    EXPECT_EQ(out[0].bytes(), core::Bytes(1024, 0x57));
    ASSERT_EQ(back.damaged().size(), 1u);
    EXPECT_EQ(back.damaged()[0].path, u"Workbook");
    EXPECT_TRUE(back.damaged()[0].cut_short);
    EXPECT_NE(back.damaged()[0].cause.find("damaged compound file"), std::string::npos) << back.damaged()[0].cause;
    EXPECT_NE(back.root().open_storage(u"sub"), nullptr);
  }
  // The sectors a named stream cut short keeps are its own: another stream's chain that runs into
  // them is that stream's damage, and it is left out rather than given the named stream's bytes.
  {
    core::Bytes f = base;
    put32(f, kFat + 4 * (book_first + 1), 0xFFFFFFFEu);
    put32(f, kFat + 4 * (first + 3), book_first);
    ps::StreamBytes out[1];
    const ps::CompoundFile back = ps::CompoundFile::parse_leaving(f, names, out);
    EXPECT_EQ(out[0].bytes(), core::Bytes(1024, 0x57));
    ASSERT_EQ(back.damaged().size(), 2u);
    EXPECT_EQ(back.damaged()[0].path, u"Workbook");
    EXPECT_TRUE(back.damaged()[0].cut_short);
    EXPECT_EQ(back.damaged()[1].path, u"sub/s");
    EXPECT_FALSE(back.damaged()[1].cut_short);
    EXPECT_NE(back.damaged()[1].cause.find("used twice"), std::string::npos) << back.damaged()[1].cause;
    EXPECT_EQ(back.root().open_storage(u"sub")->open_stream(u"s"), nullptr);
  }
  // Of a named stream whose first sector is out of the file nothing holds: the file is refused.
  core::Bytes f = base;
  put32(f, book + 116, 100000);
  ps::StreamBytes out[1];
  EXPECT_THROW(ps::CompoundFile::parse_leaving(f, names, out), ps::StorageError);
}

// Two small streams, the one read first damaged: its mini chain runs into the other's last sector and
// ends there, short of its size. The damaged stream gives back the mini sectors it took, so the other
// reads whole; either may be the one read first.
TEST(CompoundFileDamage, ADamagedMiniChainCostsNoOtherSmallStream) {
  ps::CompoundFile cf;
  cf.root().create_stream(u"Workbook").data = core::Bytes(5000, 0x57);
  ps::Storage& sub = cf.root().create_storage(u"sub");
  sub.create_stream(u"m").data = core::Bytes(200, 0x6D);  // four mini sectors each
  sub.create_stream(u"n").data = core::Bytes(200, 0x6E);
  const core::Bytes base = cf.serialize();
  const auto first_mini = [&](char16_t Name) -> std::uint32_t {
    for (std::size_t e = kDir; e + 128 <= base.size(); e += 128)
      if (core::load_le16(base.data() + e + 64) == 4 && core::load_le16(base.data() + e) == Name && base[e + 66] == 2)
        return core::load_le32(base.data() + e + 116);
    ADD_FAILURE() << "no entry " << static_cast<char>(Name);
    return 0;
  };
  const std::size_t minifat = 512 * (std::size_t{core::load_le32(base.data() + 60)} + 1);
  const std::uint32_t m = first_mini(u'm'), n = first_mini(u'n');
  const struct {
    char16_t damaged, kept;
    std::uint32_t second, into;  // the damaged stream's second mini sector, the other's last
  } cases[] = {{u'm', u'n', m + 1, n + 3}, {u'n', u'm', n + 1, m + 3}};
  const std::u16string_view names[] = {u"Workbook"};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.damaged));
    core::Bytes f = base;
    put32(f, minifat + 4 * c.second, c.into);
    ps::StreamBytes out[1];
    const ps::CompoundFile back = ps::CompoundFile::parse_leaving(f, names, out);
    EXPECT_EQ(out[0].bytes(), core::Bytes(5000, 0x57));
    ASSERT_EQ(back.damaged().size(), 1u);
    EXPECT_EQ(back.damaged()[0].path, u"sub/" + std::u16string(1, c.damaged));
    const ps::Storage* kept = back.root().open_storage(u"sub");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->open_stream(std::u16string(1, c.damaged)), nullptr);
    const ps::Stream* other = kept->open_stream(std::u16string(1, c.kept));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->data, core::Bytes(200, static_cast<std::uint8_t>(c.kept)));
  }
}

TEST(CompoundFileDamage, DifatCycleIsCaught) {
  ps::CompoundFile cf;
  cf.root().create_stream(u"big").data = core::Bytes(120 * 512, 1);
  core::Bytes f = cf.serialize();
  // Claim 110 table sectors; the 110th is listed in a DIFAT sector that names itself as next.
  std::uint32_t x = 40;
  put32(f, 44, 110);
  put32(f, 68, x);
  put32(f, 72, 2);
  put32(f, (x + 1) * 512 + 127 * 4, x);
  EXPECT_THROW(ps::CompoundFile::parse(f), ps::StorageError);
}

TEST(CompoundFileDamage, TolerableOddities) {
  // Version 3 leaves the high half of a stream size undefined; a short last sector is zero-padded.
  core::Bytes f = base_file();
  put32(f, entry(1) + 124, 0xDEADBEEF);
  f.resize(f.size() - 100);
  ps::CompoundFile cf = ps::CompoundFile::parse(f);
  EXPECT_EQ(cf.root().open_stream(u"m")->data, core::Bytes(100, 0x6D));
  core::Bytes tail = cf.root().open_stream(u"s")->data;
  ASSERT_EQ(tail.size(), 5000u);
  EXPECT_EQ(tail[4999 - 100], 0x73);
}

// A version 4 file (4096-byte sectors) built by hand: table in sector 0, directory in sector 1,
// a 5000-byte stream in sectors 2 and 3.
TEST(CompoundFile, ReadsVersion4Files) {
  const std::size_t ss = 4096;
  core::Bytes f(ss * 5, 0);
  std::copy(ps::kSignature.begin(), ps::kSignature.end(), f.begin());
  core::store_le16(f.data() + 24, 0x3E);
  core::store_le16(f.data() + 26, 4);
  core::store_le16(f.data() + 28, 0xFFFE);
  core::store_le16(f.data() + 30, 12);
  core::store_le16(f.data() + 32, 6);
  put32(f, 40, 1);
  put32(f, 44, 1);
  put32(f, 48, 1);
  put32(f, 56, 4096);
  put32(f, 60, 0xFFFFFFFE);
  put32(f, 68, 0xFFFFFFFE);
  for (int i = 0; i < 109; ++i) put32(f, 76 + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
  std::size_t fat = ss;
  for (std::size_t i = 0; i < ss / 4; ++i) put32(f, fat + 4 * i, 0xFFFFFFFF);
  put32(f, fat + 0, 0xFFFFFFFD);
  put32(f, fat + 4, 0xFFFFFFFE);
  put32(f, fat + 8, 3);
  put32(f, fat + 12, 0xFFFFFFFE);
  auto dir_entry = [&](int i, std::u16string name, std::uint8_t type, std::uint32_t child, std::uint32_t start,
                       std::uint64_t size) {
    std::size_t e = 2 * ss + 128 * i;
    for (std::size_t k = 0; k < name.size(); ++k) core::store_le16(f.data() + e + 2 * k, name[k]);
    core::store_le16(f.data() + e + 64, static_cast<std::uint16_t>((name.size() + 1) * 2));
    f[e + 66] = type;
    f[e + 67] = 1;
    put32(f, e + 68, 0xFFFFFFFF);
    put32(f, e + 72, 0xFFFFFFFF);
    put32(f, e + 76, child);
    put32(f, e + 116, start);
    core::store_le64(f.data() + e + 120, size);
  };
  dir_entry(0, u"Root Entry", 5, 1, 0xFFFFFFFE, 0);
  dir_entry(1, u"Workbook", 2, 0xFFFFFFFF, 2, 5000);
  for (std::size_t i = 0; i < 5000; ++i) f[3 * ss + i] = static_cast<std::uint8_t>(i);
  ps::CompoundFile cf = ps::CompoundFile::parse(f);
  const ps::Stream* s = cf.root().open_stream(u"Workbook");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->data.size(), 5000u);
  EXPECT_EQ(s->data[4100], static_cast<std::uint8_t>(4100));
}

TEST(CompoundFile, NestingDepthIsBounded) {
  ps::CompoundFile cf;
  ps::Storage* s = &cf.root();
  for (std::size_t i = 0; i < ps::kMaxStorageDepth; ++i) s = &s->create_storage(u"d");
  core::Bytes ok = cf.serialize();
  EXPECT_EQ(ps::CompoundFile::parse(ok).root().depth(), ps::kMaxStorageDepth);
  s->create_storage(u"d");
  EXPECT_THROW(cf.serialize(), ps::StorageError);
}

}  // namespace
