#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "biff/stream/xls_stream.h"
#include "core/testing/temp_dir.h"
#include "core/unicode.h"

namespace ps = platform::storage;
using namespace biff;

namespace {

core::Bytes pattern(std::size_t n, std::uint8_t seed = 0) {
  core::Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 31 + (i >> 8));
  return b;
}

// A whole compound file written through the stream into an output buffer.
core::Bytes write_book(const std::function<void(TXLSStream&)>& body, TExtraObjects* kept = nullptr,
                       TExcelVersion version = xvExcel97) {
  core::Bytes out;
  TXLSStream s;
  s.SetOutputStream(&out);
  s.SetExtraObjects(kept);
  s.CreateFile("", version);
  body(s);
  s.Close();
  return out;
}

core::Bytes workbook_stream(const core::Bytes& file, const char16_t* name = u"Workbook") {
  ps::CompoundFile cf = ps::CompoundFile::parse(file);
  const ps::Stream* s = cf.root().open_stream(name);
  EXPECT_NE(s, nullptr);
  return s ? s->data : core::Bytes{};
}

using core::testing::TempDir;

struct Piece {
  std::uint16_t id, len;
  bool operator==(const Piece&) const = default;
};

std::vector<Piece> pieces(const core::Bytes& stream) {
  std::vector<Piece> out;
  for (std::size_t p = 0; p + 4 <= stream.size();) {
    Piece pc{core::load_le16(stream.data() + p), core::load_le16(stream.data() + p + 2)};
    out.push_back(pc);
    p += 4 + pc.len;
  }
  return out;
}

// A compound file whose Workbook stream holds exactly these bytes.
core::Bytes book_with_stream(const core::Bytes& stream) {
  ps::CompoundFile cf;
  cf.root().create_stream(u"Workbook").data = stream;
  return cf.serialize();
}

TEST(XLSStream, WriteRecordSplitsIntoContinuePieces) {
  struct Case {
    int len;
    std::vector<Piece> want;
  };
  const Case cases[] = {
      {0, {{0x00EB, 0}}},
      {8224, {{0x00EB, 8224}}},
      {8225, {{0x00EB, 8224}, {0x003C, 1}}},
      {20000, {{0x00EB, 8224}, {0x003C, 8224}, {0x003C, 3552}}},
  };
  for (const Case& c : cases) {
    core::Bytes body = pattern(static_cast<std::size_t>(c.len));
    core::Bytes stream = workbook_stream(write_book([&](TXLSStream& s) { s.WriteRecord(0x00EB, body.data(), c.len); }));
    EXPECT_EQ(pieces(stream), c.want) << c.len;
    // The bodies, joined, are the data written.
    core::Bytes joined;
    for (std::size_t p = 0; p + 4 <= stream.size();) {
      std::uint16_t len = core::load_le16(stream.data() + p + 2);
      joined.insert(joined.end(), stream.begin() + p + 4, stream.begin() + p + 4 + len);
      p += 4 + len;
    }
    EXPECT_EQ(joined, body) << c.len;
  }
}

// Records of every size around the piece limit, written with WriteRecord and read back the way
// a reader joins a long record: its first piece, then every CONTINUE behind it.
TEST(XLSStream, RecordsRoundTripWithContinuePieces) {
  const int sizes[] = {0, 1, 100, 8223, 8224, 8225, 16448, 16449, 30000, 2, 65535};
  std::vector<std::pair<std::uint16_t, core::Bytes>> records;
  for (int i = 0; i < static_cast<int>(std::size(sizes)); ++i)
    records.push_back({static_cast<std::uint16_t>(0x00FC + i),
                       pattern(static_cast<std::size_t>(sizes[i]), static_cast<std::uint8_t>(i))});
  core::Bytes file = write_book([&](TXLSStream& s) {
    for (const auto& [id, body] : records) s.WriteRecord(id, body.data(), static_cast<int>(body.size()));
  });
  TXLSStream s;
  s.SetInputStream(file);
  ASSERT_EQ(s.Open(""), xvExcel97);
  std::vector<std::pair<std::uint16_t, core::Bytes>> back;
  TBIFFHeader h;
  while (s.ReadHeader(h) == 4) {
    ASSERT_NE(h.RecID, BIFFRECID_CONTINUE);
    ASSERT_LE(h.Length, MAXRECSZ_97);
    core::Bytes body(h.Length);
    ASSERT_EQ(s.Read(body.data(), h.Length), h.Length);
    while (s.PeekRecordId() == BIFFRECID_CONTINUE) {
      s.ReadHeader(h);
      ASSERT_LE(h.Length, MAXRECSZ_97);
      std::size_t at = body.size();
      body.resize(at + h.Length);
      ASSERT_EQ(s.Read(body.data() + at, h.Length), h.Length);
    }
    back.push_back({static_cast<std::uint16_t>(0x00FC + back.size()), body});
  }
  EXPECT_EQ(back, records);
}

// The workbook stream is read where it lies in the file: as one run, and as several when its
// sectors do not follow each other, records running from one run into the next included.
TEST(XLSStream, WorkbookStreamReadInPlaceAcrossRuns) {
  std::vector<std::pair<std::uint16_t, core::Bytes>> records;
  core::Bytes stream;
  for (int i = 0; i < 400; ++i) {
    records.push_back({static_cast<std::uint16_t>(0x0200 + i % 7),
                       pattern(static_cast<std::size_t>(i % 41), static_cast<std::uint8_t>(i))});
    const auto& [id, body] = records.back();
    std::uint8_t h[4];
    core::store_le16(h, id);
    core::store_le16(h + 2, static_cast<std::uint16_t>(body.size()));
    stream.insert(stream.end(), h, h + 4);
    stream.insert(stream.end(), body.begin(), body.end());
  }
  const core::Bytes file = book_with_stream(stream);
  // Sectors 1 and 2 of the stream swapped, the chain following them (sector n lies at
  // (n + 1) * 512; this small file has one table sector).
  const auto at = static_cast<std::size_t>(std::search(file.begin(), file.end(), stream.begin(), stream.begin() + 64) -
                                           file.begin());
  ASSERT_EQ(at % 512, 0u);
  const auto start = static_cast<std::uint32_t>(at / 512 - 1);
  core::Bytes scattered = file;
  std::swap_ranges(scattered.begin() + (start + 2) * 512, scattered.begin() + (start + 3) * 512,
                   scattered.begin() + (start + 3) * 512);
  const std::size_t fat = (core::load_le32(file.data() + 76) + 1) * 512;
  core::store_le32(scattered.data() + fat + 4 * start, start + 2);
  core::store_le32(scattered.data() + fat + 4 * (start + 2), start + 1);
  core::store_le32(scattered.data() + fat + 4 * (start + 1), start + 3);

  for (const core::Bytes* f : {&file, static_cast<const core::Bytes*>(&scattered)}) {
    TXLSStream s;
    s.SetInputStream(*f);
    ASSERT_EQ(s.Open(""), xvExcel97);
    EXPECT_EQ(s.InputSize(), stream.size());
    std::vector<std::pair<std::uint16_t, core::Bytes>> back;
    int copied = 0;
    TBIFFHeader h;
    for (int pass = 0; pass < 2; ++pass) {
      back.clear();
      s.Seek(0, 0);
      for (std::uint16_t peek = s.PeekRecordId(); s.ReadHeader(h) == 4; peek = s.PeekRecordId()) {
        ASSERT_EQ(h.RecID, peek);
        core::Bytes body(h.Length);
        if (const std::uint8_t* p = s.ReadInPlace(h.Length)) {
          body.assign(p, p + h.Length);
        } else {
          ASSERT_EQ(s.Read(body.data(), h.Length), h.Length);
          ++copied;
        }
        back.push_back({h.RecID, body});
      }
      EXPECT_EQ(back, records);
      EXPECT_EQ(s.Position(), static_cast<int>(stream.size()));
    }
    if (f == &file) EXPECT_EQ(copied, 0) << "one run: every body in place";
    else EXPECT_GT(copied, 0) << "bodies that run into the next run are copied";
  }
}

TEST(XLSStream, PlainRecordFilesWrittenAndReadBack) {
  TempDir dir;
  std::string path = dir.file("plain4.xls");
  core::Bytes bof = {0x00, 0x00, 0x10, 0x00, 0, 0};
  {
    TXLSStream s;
    s.CreateFile(path, xvExcel40);
    s.WriteRecord(BIFFRECID_BOF_4, bof.data(), 6);
    s.WriteHeader(BIFFRECID_EOF, 0);
    s.Close();
  }
  TXLSStream r;
  EXPECT_EQ(r.Open(path), xvExcel40);
  TBIFFHeader h;
  ASSERT_EQ(r.ReadHeader(h), 4);
  EXPECT_EQ(h.RecID, BIFFRECID_BOF_4);
  EXPECT_EQ(h.Length, 6);

  // With an output stream the records go straight into it.
  core::Bytes out;
  TXLSStream w;
  w.SetOutputStream(&out);
  w.CreateFile("", xvExcel40);
  w.WriteHeader(BIFFRECID_EOF, 0);
  EXPECT_EQ(out, (core::Bytes{0x0A, 0, 0, 0}));
  w.Close();
  EXPECT_EQ(out.size(), 4u);
  // One that holds bytes already gets the records after them.
  core::Bytes held = {1, 2, 3, 4, 5, 6};
  TXLSStream a;
  a.SetOutputStream(&held);
  a.CreateFile("", xvExcel40);
  a.WriteHeader(BIFFRECID_EOF, 0);
  a.Close();
  EXPECT_EQ(held, (core::Bytes{1, 2, 3, 4, 5, 6, 0x0A, 0, 0, 0}));
}

TEST(XLSStream, RecordLimitPatchesPieceLengths) {
  struct Case {
    std::vector<int> writes;
    std::vector<Piece> want;
  };
  const Case cases[] = {
      {{8000, 500}, {{0x00EB, 8224}, {0x003C, 276}}},
      {{8224}, {{0x00EB, 8224}}},  // a body ending exactly at the limit gets no empty piece
      {{20000}, {{0x00EB, 8224}, {0x003C, 8224}, {0x003C, 3552}}},
      {{10, 20}, {{0x00EB, 30}}},
  };
  for (const Case& c : cases) {
    core::Bytes all;
    core::Bytes stream = workbook_stream(write_book([&](TXLSStream& s) {
      s.BeginRecordLimit(8224);
      s.WriteHeader(0x00EB, 0);
      for (int n : c.writes) {
        core::Bytes chunk = pattern(static_cast<std::size_t>(n), static_cast<std::uint8_t>(all.size()));
        all.insert(all.end(), chunk.begin(), chunk.end());
        EXPECT_EQ(s.Write(chunk.data(), n), 0) << "limited writes report 0";
      }
      s.EndRecordLimit();
      s.WriteHeader(0x000A, 0);
    }));
    std::vector<Piece> want = c.want;
    want.push_back({0x000A, 0});
    EXPECT_EQ(pieces(stream), want);
  }
}

// Reads a record's body in CONTINUE mode through the stream.
TEST(XLSStream, ContinueReadJoinsPieces) {
  core::Bytes body = pattern(20000, 3);
  core::Bytes file = write_book([&](TXLSStream& s) {
    s.WriteRecord(0x00EB, body.data(), 20000);
    s.WriteHeader(0x000A, 0);
  });
  TXLSStream s;
  s.SetInputStream(file);
  ASSERT_EQ(s.Open(""), xvExcel97);
  TBIFFHeader h;
  ASSERT_EQ(s.ReadHeader(h), 4);
  EXPECT_EQ(h.RecID, 0x00EB);
  s.BeginCONTINUERead();
  EXPECT_THROW(s.BeginCONTINUERead(), Exception);
  core::Bytes got(10000);
  EXPECT_EQ(s.Read(got.data(), 10000), 10000);
  EXPECT_EQ(s.CONTINUEPos(), 1776);
  core::Bytes rest(10000);
  EXPECT_EQ(s.Read(rest.data(), 10000), 10000);
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, body);
  s.EndCONTINUERead();
  ASSERT_EQ(s.ReadHeader(h), 4);
  EXPECT_EQ(h.RecID, 0x000A);
  EXPECT_EQ(s.ReadHeader(h), 0) << "end of stream";
}

core::Bytes rec(std::uint16_t id, const core::Bytes& body) {
  core::Bytes r(4);
  core::store_le16(r.data(), id);
  core::store_le16(r.data() + 2, static_cast<std::uint16_t>(body.size()));
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

core::Bytes cat(std::initializer_list<core::Bytes> parts) {
  core::Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The table entry of sector s of a compound file (whose table sectors the header lists).
std::size_t fat_entry(const core::Bytes& f, std::uint32_t s) {
  return (core::load_le32(f.data() + 76 + 4 * (s / 128)) + 1) * 512 + (s % 128) * 4;
}

// The stream's sectors i and i + 1 swapped in file f (the stream starts at sector start and its
// sectors follow each other there), the chain following them.
void swap_sectors(core::Bytes& f, std::uint32_t start, std::uint32_t i) {
  const std::uint32_t a = start + i, b = a + 1;
  std::swap_ranges(f.begin() + (a + 1) * 512, f.begin() + (a + 2) * 512, f.begin() + (b + 1) * 512);
  const core::Bytes table = f;
  core::store_le32(f.data() + fat_entry(table, a - 1), b);
  core::store_le32(f.data() + fat_entry(table, b), a);
  core::store_le32(f.data() + fat_entry(table, a), b + 1);
}

// A workbook stream read from a file goes through windows, not into memory whole: records whose
// body or header runs over a window's edge read as any other, peeks look across the edge, seeks
// land anywhere, and the bytes ReadInPlace handed out stay while the stream reads on, however far,
// up to the next ReadInPlace. Scattered sectors (swapped inside a window and across an edge) read
// alike.
TEST(XLSStream, WorkbookStreamReadFromAFileThroughWindows) {
  constexpr std::size_t W = TXLSStream::kWindowSize;
  std::vector<std::pair<std::uint16_t, core::Bytes>> records;
  std::vector<std::size_t> starts;
  core::Bytes stream;
  auto add = [&](std::size_t len) {
    starts.push_back(stream.size());
    records.push_back({static_cast<std::uint16_t>(0x0200 + records.size() % 7),
                       pattern(len, static_cast<std::uint8_t>(records.size()))});
    const core::Bytes r = rec(records.back().first, records.back().second);
    stream.insert(stream.end(), r.begin(), r.end());
  };
  auto fill_to = [&](std::size_t at) {
    while (at - stream.size() > 8228) add(8000 + records.size() % 200);
    add(at - stream.size() - 4);
  };
  fill_to(W - 100);
  add(300);  // its body runs over the first edge
  const std::size_t across_body = records.size() - 1;
  fill_to(2 * W - 2);
  add(50);  // its header runs over the second edge
  fill_to(3 * W - 4);
  add(20);  // its header ends at the third edge
  // Long enough to be read through windows, the records after the third edge ending at each edge.
  const std::size_t edge = (TXLSStream::kWindowedFrom + W - 1) / W * W;
  fill_to(edge);
  fill_to(edge + 3000);
  add(0);

  const core::Bytes file = book_with_stream(stream);
  const auto at = static_cast<std::size_t>(std::search(file.begin(), file.end(), stream.begin(), stream.begin() + 64) -
                                           file.begin());
  ASSERT_EQ(at % 512, 0u);
  const auto first = static_cast<std::uint32_t>(at / 512 - 1);
  core::Bytes scattered = file;
  swap_sectors(scattered, first, 100);
  swap_sectors(scattered, first, W / 512 - 1);
  TempDir dir;
  for (const core::Bytes* f : {&file, static_cast<const core::Bytes*>(&scattered)}) {
    SCOPED_TRACE(f == &file ? "in order" : "scattered");
    const std::string path = dir.file("windows.xls");
    ps::write_file_atomically(path, *f);
    TXLSStream s;
    ASSERT_EQ(s.Open(path), xvExcel97);
    EXPECT_FALSE(s.InPlaceBytesLast());
    EXPECT_EQ(s.InputSize(), stream.size());
    TBIFFHeader h;
    for (int pass = 0; pass < 2; ++pass) {
      s.Seek(0, 0);
      std::vector<std::pair<std::uint16_t, core::Bytes>> back;
      std::vector<std::size_t> copied;
      const std::uint8_t* last = nullptr;  // the body handed out in place last
      for (std::uint16_t peek = s.PeekRecordId(); s.ReadHeader(h) == 4; peek = s.PeekRecordId()) {
        ASSERT_EQ(h.RecID, peek);
        if (last) {
          const core::Bytes& was = back.back().second;
          ASSERT_TRUE(std::equal(was.begin(), was.end(), last))
              << "the body read in place before record " << back.size();
        }
        core::Bytes body(h.Length);
        last = s.ReadInPlace(h.Length);
        if (last) {
          body.assign(last, last + h.Length);
        } else {
          ASSERT_EQ(s.Read(body.data(), h.Length), h.Length);
          copied.push_back(back.size());
        }
        back.push_back({h.RecID, body});
      }
      EXPECT_EQ(back, records);
      EXPECT_EQ(copied, std::vector<std::size_t>{across_body}) << "only a body over an edge is copied";
      EXPECT_EQ(s.Position(), static_cast<int>(stream.size()));
    }
    // Bytes handed out in place stay while the stream reads on through every window after theirs.
    s.Seek(0, 0);
    ASSERT_EQ(s.ReadHeader(h), 4);
    const std::uint8_t* kept = s.ReadInPlace(h.Length);
    ASSERT_NE(kept, nullptr);
    for (core::Bytes body; s.ReadHeader(h) == 4;) {
      body.resize(h.Length);
      ASSERT_EQ(s.Read(body.data(), h.Length), h.Length);
    }
    EXPECT_TRUE(std::equal(records[0].second.begin(), records[0].second.end(), kept));
    // Seeks to records far ahead and back, and past the end.
    for (const std::size_t k : {records.size() - 3, across_body + 1, std::size_t{1}, records.size() - 1}) {
      s.Seek(static_cast<int>(starts[k]), 0);
      ASSERT_EQ(s.ReadHeader(h), 4) << k;
      core::Bytes body(h.Length);
      ASSERT_EQ(s.Read(body.data(), h.Length), h.Length);
      EXPECT_EQ(std::make_pair(h.RecID, body), records[k]) << k;
    }
    s.Seek(static_cast<int>(stream.size()) + 10, 0);
    EXPECT_EQ(s.ReadHeader(h), 0);
    EXPECT_EQ(s.PeekRecordId(), 0);
  }
}

// A file cut short while its workbook stream is read through windows: the read that meets the cut
// raises an error naming the file, and the stream ends there (nothing after it is made up).
TEST(XLSStream, WorkbookStreamFileCutOrDamagedGivesAnErrorNamingIt) {
  core::Bytes stream;
  for (const core::Bytes r = rec(0x0203, pattern(8000)); stream.size() < TXLSStream::kWindowedFrom;)
    stream.insert(stream.end(), r.begin(), r.end());
  const core::Bytes file = book_with_stream(stream);
  TempDir dir;
  const std::string path = dir.file("cut.xls");
  ps::write_file_atomically(path, file);
  TXLSStream s;
  ASSERT_EQ(s.Open(path), xvExcel97);
  std::filesystem::resize_file(path, file.size() / 2);
  TBIFFHeader h;
  core::Bytes body(8000);
  try {
    while (s.ReadHeader(h) == 4) ASSERT_EQ(s.Read(body.data(), h.Length), h.Length);
    ADD_FAILURE() << "the cut must be met";
  } catch (const ps::StorageError& e) {
    EXPECT_EQ(e.code(), ps::kReadFault);
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  EXPECT_EQ(s.ReadHeader(h), 0);

  const auto at = static_cast<std::size_t>(std::search(file.begin(), file.end(), stream.begin(), stream.begin() + 64) -
                                           file.begin());
  const auto first = static_cast<std::uint32_t>(at / 512 - 1);
  core::Bytes cyclic = file;
  core::store_le32(cyclic.data() + fat_entry(file, first + 700), first + 3);
  ps::write_file_atomically(path, cyclic);
  // A chain damaged past its first sector: the stream is read as far as the chain holds and ends
  // there, listed cut short.
  TXLSStream c;
  ASSERT_EQ(c.Open(path), xvExcel97);
  ASSERT_EQ(c.DamagedStreams().size(), 1u);
  EXPECT_TRUE(c.DamagedStreams()[0].cut_short);
  EXPECT_EQ(c.InputSize(), 701u * 512);
  std::uint32_t read = 0;
  while (c.ReadHeader(h) == 4) read += 4 + static_cast<std::uint32_t>(c.Read(body.data(), h.Length));
  EXPECT_LE(read, 701u * 512);
  EXPECT_GT(read, 700u * 512 - 8004);
}

TEST(XLSStream, ContinueReadHonoursEachPieceLength) {
  // Short pieces (as other producers cut drawing data), a future-record piece whose first 14
  // bytes are a header, not data.
  core::Bytes frt_header(14, 0xEE);
  core::Bytes stream = cat({rec(0x00EB, pattern(100, 1)), rec(0x003C, pattern(50, 2)),
                            rec(0x0866, cat({frt_header, pattern(30, 3)})), rec(0x000A, {})});
  TXLSStream s;
  core::Bytes file = book_with_stream(stream);
  s.SetInputStream(file);
  s.Open("");
  TBIFFHeader h;
  s.ReadHeader(h);
  s.BeginCONTINUERead();
  core::Bytes got(180);
  EXPECT_EQ(s.Read(got.data(), 180), 180);
  EXPECT_EQ(got, cat({pattern(100, 1), pattern(50, 2), pattern(30, 3)}));
  EXPECT_EQ(s.CONTINUEPos(), 44) << "the last piece's bytes, its 14 header bytes included";
  s.EndCONTINUERead();
  s.ReadHeader(h);
  EXPECT_EQ(h.RecID, 0x000A);
}

TEST(XLSStream, ContinueReadMeetingAnotherRecordFails) {
  core::Bytes stream = cat({rec(0x00EB, pattern(10)), rec(0x0203, pattern(14)), rec(0x000A, {})});
  core::Bytes file = book_with_stream(stream);
  TXLSStream s;
  s.SetInputStream(file);
  s.Open("");
  TBIFFHeader h;
  s.ReadHeader(h);
  s.BeginCONTINUERead();
  std::uint8_t buf[20];
  try {
    s.Read(buf, 20);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "CONTINUE record is missing");
  }
}

TEST(XLSStream, ContinueReadStopsAtEndOfStream) {
  // A body that claims more than the stream holds delivers what there is and stops.
  core::Bytes stream = cat({rec(0x00EB, pattern(10)), rec(0x003C, pattern(5))});
  stream.resize(stream.size() - 2);
  core::Bytes file = book_with_stream(stream);
  TXLSStream s;
  s.SetInputStream(file);
  s.Open("");
  TBIFFHeader h;
  s.ReadHeader(h);
  s.BeginCONTINUERead();
  std::uint8_t buf[100];
  EXPECT_EQ(s.Read(buf, 100), 13);
}

TEST(XLSStream, VersionOfCompoundFiles) {
  struct Case {
    std::vector<const char16_t*> streams;
    TExcelVersion want;
  };
  const Case cases[] = {
      {{u"Workbook", u"Book"}, xvExcel97},
      {{u"Book"}, xvExcel50},
      {{u"WORKBOOK"}, xvExcel97},
  };
  for (const Case& c : cases) {
    ps::CompoundFile cf;
    for (auto* n : c.streams) cf.root().create_stream(n).data = {0x09, 0x08, 0, 0};
    core::Bytes file = cf.serialize();
    TXLSStream s;
    s.SetInputStream(file);
    EXPECT_EQ(s.Open(""), c.want);
    EXPECT_EQ(s.InputSize(), 4u);
  }
  // No workbook stream: an encrypted .xlsx (its package in EncryptedPackage) is told apart.
  const struct {
    std::vector<const char16_t*> streams;
    const char* error;
  } refused[] = {
      {{u"Other"}, "The file is not an Excel workbook"},
      {{u"EncryptionInfo", u"EncryptedPackage"},
       "The file is an encrypted .xlsx workbook (encrypted with the default password, which opens without asking for "
       "one, or with a password to open): decrypting it is not supported"},
  };
  for (const auto& c : refused) {
    ps::CompoundFile cf;
    for (auto* n : c.streams) cf.root().create_stream(n).data = {1};
    core::Bytes file = cf.serialize();
    TXLSStream s;
    s.SetInputStream(file);
    try {
      s.Open("");
      ADD_FAILURE() << c.error;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

void write_bytes(const std::string& path, const core::Bytes& b) { ps::write_file_atomically(path, b); }

TEST(XLSStream, VersionOfPlainRecordFiles) {
  TempDir dir;
  struct Case {
    core::Bytes head;
    TExcelVersion want;
  };
  const Case cases[] = {
      {{0x09, 0x02, 6, 0}, xvExcel30}, {{0x09, 0x04, 6, 0}, xvExcel40}, {{0x09, 0x00, 4, 0}, xvExcel21},
      {{0x09, 0x08, 8, 0}, xvNone},    {{0x10, 0x02, 6, 0}, xvNone},    {{0x09}, xvNone},
  };
  for (const Case& c : cases) {
    std::string path = dir.file("plain.xls");
    write_bytes(path, c.head);
    TXLSStream s;
    EXPECT_EQ(s.Open(path), c.want);
    // A file that is no worksheet is not read past its first record's id.
    if (c.want == xvNone) continue;
    EXPECT_EQ(s.Position(), 0) << "seeks back to the start";
    EXPECT_EQ(s.InputSize(), c.head.size());
  }
  TXLSStream s;
  EXPECT_THROW(s.Open(dir.file("missing.xls")), core::Error);
}

TEST(XLSStream, KeptStoragesTravelToTheNextFile) {
  ps::CompoundFile src;
  src.root().clsid[0] = 0x10;
  src.root().create_stream(u"Workbook").data = {0x09, 0x08, 0, 0};
  src.root().create_stream(u"Book").data = {0x09, 0x08, 0, 0};
  src.root().create_stream(u"\x05SummaryInformation").data = pattern(300, 4);
  src.root().create_storage(u"_VBA_PROJECT_CUR").create_storage(u"VBA").create_stream(u"dir").data = pattern(900, 5);
  core::Bytes file = src.serialize();

  TExtraObjects kept;
  {
    TXLSStream s;
    s.SetInputStream(file);
    s.SetExtraObjects(&kept);
    s.Open("");
    s.Close();
  }
  ASSERT_NE(kept.Storage(), nullptr);
  EXPECT_EQ(kept.Storage()->find(u"Workbook"), nullptr);
  EXPECT_EQ(kept.Storage()->find(u"Book"), nullptr);

  core::Bytes out = write_book([](TXLSStream& s) { s.WriteHeader(0x000A, 0); }, &kept);
  ps::CompoundFile back = ps::CompoundFile::parse(out);
  EXPECT_EQ(back.root().clsid[0], 0x10);
  EXPECT_EQ(back.root().open_stream(u"\x05SummaryInformation")->data, pattern(300, 4));
  EXPECT_EQ(back.root().open_storage(u"_VBA_PROJECT_CUR")->open_storage(u"VBA")->open_stream(u"dir")->data,
            pattern(900, 5));
  EXPECT_EQ(back.root().open_stream(u"Workbook")->data, (core::Bytes{0x0A, 0, 0, 0})) << "the new stream, not the old";
  EXPECT_EQ(back.root().find(u"Book"), nullptr);

  // Version 5 writes "Book".
  core::Bytes v5 = write_book([](TXLSStream& s) { s.WriteHeader(0x000A, 0); }, nullptr, xvExcel50);
  EXPECT_NE(ps::CompoundFile::parse(v5).root().open_stream(u"Book"), nullptr);
}

TEST(XLSStream, OutputArrivesOnlyAtClose) {
  core::Bytes out;
  TXLSStream s;
  s.SetOutputStream(&out);
  s.CreateFile("", xvExcel97);
  s.WriteHeader(0x000A, 0);
  EXPECT_TRUE(out.empty());
  s.Close();
  EXPECT_TRUE(ps::has_signature(out));
}

TEST(XLSStream, NamedFileWrittenAtCloseAndNeverHalfWritten) {
  TempDir dir;
  std::string path = dir.file("out.xls");
  {
    TXLSStream s;
    s.CreateFile(path, xvExcel97);
    s.WriteHeader(0x0809, 0);
    // Left without Close, as when a save fails half-way.
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  {
    TXLSStream s;
    s.CreateFile(path, xvExcel97);
    s.WriteHeader(0x000A, 0);
    s.Close();
  }
  ASSERT_TRUE(ps::is_storage_file(path));
  TXLSStream r;
  EXPECT_EQ(r.Open(path), xvExcel97);

  TXLSStream s;
  try {
    s.CreateFile("", xvExcel97);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Filename is missing");
  }
}

TEST(XLSStream, ReadStringWidensByVersion) {
  core::Bytes stream = cat({{0x01, 'A', 0, 0x2D, 0x4E}, {0x00, 'a', 'b'}, {0x00, 0x82, 0xA0}, {0x01, 'x'}});
  struct Case {
    TExcelVersion version;
    int codepage;
    std::u16string third;
  };
  for (const Case& c : {Case{xvExcel97, 932, u"\u0082\u00a0"}, Case{xvExcel50, 932, u"\u3042"}}) {
    ps::CompoundFile cf;
    cf.root().create_stream(c.version == xvExcel97 ? u"Workbook" : u"Book").data = stream;
    core::Bytes file = cf.serialize();
    TXLSStream s;
    s.SetInputStream(file);
    ASSERT_EQ(s.Open(""), c.version);
    s.SetCodePage(c.codepage);
    std::u16string str;
    EXPECT_EQ(s.ReadString(2, str), 5);
    EXPECT_EQ(str, u"A\u4e2d");
    EXPECT_EQ(s.ReadString(2, str), 3);
    EXPECT_EQ(str, u"ab");
    EXPECT_EQ(s.ReadString(2, str), 3);
    EXPECT_EQ(str, c.third) << "BIFF8: Latin-1; BIFF5: the file's code page";
    EXPECT_THROW(s.ReadString(5, str), Exception) << "string longer than the stream";
    EXPECT_EQ(str, u"") << "nothing kept of a string that does not read";
  }
}

TEST(XLSStream, StringAndFieldWriters) {
  core::Bytes mem;
  TXLSStream s;
  s.CreateMemory();
  s.WriteString16(std::string("\001A\0B\0", 5));
  s.WriteString8(std::string("\000xy", 3));
  s.WriteString16("");
  s.WriteWideString(u"\u4e2d", true);
  s.WriteWideString(u"", true);
  s.WriteArea({1, 2, 3, 4});
  s.WriteEscherHeader(0x0F, 2, 0xF004, 40);
  s.WriteWordRecord(0x0042, 1200);
  s.WriteLong(-2);
  s.WriteByte(7);
  core::Bytes want = {2,    0, 1,    'A',  0,    'B', 0,     // count 2 + body
                      2,    0, 'x',  'y',                    // 8-bit count + body
                      0,    0,                               // empty: the count only
                      1,    0, 1,    0x2D, 0x4E,             // count, option byte, UTF-16
                      0,    0,                               // empty wide string: no option byte
                      1,    0, 2,    0,    3,    0,   4, 0,  // area
                      0x2F, 0, 0x04, 0xF0, 40,   0,   0, 0, 0x42, 0, 2, 0, 0xB0, 0x04, 0xFE, 0xFF, 0xFF, 0xFF, 7};
  EXPECT_EQ(s.MemoryBytes(), want);
  EXPECT_THROW(s.WriteString8(std::string(300, 'a')), Exception);
}

// A stream made a memory stream after other use holds only what is written to it from then on:
// neither the bytes of a file it read nor those of an earlier memory stream.
TEST(XLSStream, AMemoryStreamStartsEmptyWhateverWasOpenBefore) {
  TempDir dir;
  const std::string path = dir.file("plain4.xls");
  write_bytes(path, cat({rec(0x0409, pattern(6)), rec(0x0203, pattern(14, 3)), rec(0x000A, {})}));
  const struct {
    const char* what;
    std::function<void(TXLSStream&)> before;
  } cases[] = {
      {"a plain record file read", [&](TXLSStream& s) { ASSERT_EQ(s.Open(path), xvExcel40); }},
      {"a memory stream written",
       [](TXLSStream& s) {
         s.CreateMemory();
         s.WriteWordRecord(0x0042, 1200);
         s.WriteWordRecord(0x0022, 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TXLSStream s;
    c.before(s);
    s.CreateMemory();
    s.WriteWordRecord(0x0040, 7);
    EXPECT_EQ(s.MemoryBytes(), (core::Bytes{0x40, 0, 2, 0, 7, 0}));
    s.Seek(0, 0);
    TBIFFHeader h;
    ASSERT_EQ(s.ReadHeader(h), 4);
    EXPECT_EQ(h.RecID, 0x0040);
    ASSERT_EQ(h.Length, 2);
    std::uint8_t body[2] = {};
    ASSERT_EQ(s.Read(body, 2), 2);
    EXPECT_EQ(body[0], 7);
    EXPECT_EQ(s.ReadHeader(h), 0) << "nothing after the record written";
  }
}

// A workbook stream being written peeks as one being read: the next header's id, or its second
// word, where the stream stands, which a peek leaves it at.
TEST(XLSStream, PeekInAWorkbookBeingWrittenLeavesThePosition) {
  core::Bytes out;
  TXLSStream s;
  s.SetOutputStream(&out);
  s.CreateFile("", xvExcel97);
  s.WriteWordRecord(0x0042, 1200);
  s.WriteWordRecord(0x0022, 1);
  s.Seek(6, 0);
  EXPECT_EQ(s.PeekRecordId(), 0x0022);
  EXPECT_EQ(s.PeekRecType(), 2);
  EXPECT_EQ(s.Position(), 6);
  s.Seek(0, 2);
  EXPECT_EQ(s.PeekRecType(), 0) << "nothing after the last record";
  EXPECT_EQ(s.Position(), 12);
}

TEST(XLSStream, PeekLeavesThePosition) {
  core::Bytes stream = cat({rec(0x0809, pattern(8)), rec(0x000A, {})});
  core::Bytes file = book_with_stream(stream);
  TXLSStream s;
  s.SetInputStream(file);
  s.Open("");
  EXPECT_EQ(s.PeekRecordId(), 0x0809);
  EXPECT_EQ(s.PeekRecType(), 8) << "the second word: a BIFF header's length";
  EXPECT_EQ(s.Position(), 0);
  s.Seek(12, 0);
  EXPECT_EQ(s.PeekRecordId(), 0x000A);
  s.Seek(0, 2);
  EXPECT_EQ(s.PeekRecordId(), 0);
}

class FakeVBA : public TXLSVBAHolder {
public:
  int ReadProject(ps::Storage& root) override {
    ++reads;
    return root.open_storage(u"_VBA_PROJECT_CUR") ? 1 : 0;
  }
  bool HasProject() const override { return has; }
  void WriteProject(ps::Storage& storage) override { storage.create_stream(u"dir").data = {42}; }
  int reads = 0;
  bool has = true;
};

TEST(XLSStream, VBAHolderReadsOnOpenAndReplacesTheStorageOnWrite) {
  ps::CompoundFile src;
  src.root().create_stream(u"Workbook").data = {0x0A, 0, 0, 0};
  src.root().create_storage(u"_VBA_PROJECT_CUR").create_stream(u"old").data = {1};
  core::Bytes file = src.serialize();
  FakeVBA vba;
  TExtraObjects kept;
  TXLSStream r(&vba);
  r.SetInputStream(file);
  r.SetExtraObjects(&kept);
  r.Open("");
  EXPECT_EQ(vba.reads, 1);

  core::Bytes out;
  TXLSStream w(&vba);
  w.SetOutputStream(&out);
  w.SetExtraObjects(&kept);
  w.CreateFile("", xvExcel97);
  w.WriteVBA();
  w.Close();
  ps::CompoundFile back = ps::CompoundFile::parse(out);
  const ps::Storage* p = back.root().open_storage(u"_VBA_PROJECT_CUR");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->find(u"old"), nullptr) << "created anew, replacing the kept copy";
  EXPECT_NE(p->open_stream(u"dir"), nullptr);
}

// XORs each byte with the low byte of its stream position: shows which bytes pass the cipher.
class PositionCipher : public TXLSCipher {
public:
  void Crypt(std::uint32_t pos, std::uint8_t* data, std::size_t n) override {
    for (std::size_t i = 0; i < n; ++i) data[i] ^= static_cast<std::uint8_t>(pos + i);
  }
};

// Opens S on File, its bodies read through the position cipher.
void OpenThroughPositionCipher(TXLSStream& S, const core::Bytes& File) {
  S.SetInputStream(File);
  S.Open("");
  S.SetCipher(std::make_unique<PositionCipher>());
  S.SetEncrypted(true);
}

TEST(XLSStream, EncryptedReadsDecryptBodiesByPosition) {
  core::Bytes plain_body = pattern(30, 9);
  core::Bytes stream = cat({rec(0x00EB, plain_body), rec(0x003C, pattern(10, 1))});
  for (std::size_t i = 4; i < 34; ++i) stream[i] ^= static_cast<std::uint8_t>(i);
  for (std::size_t i = 38; i < 48; ++i) stream[i] ^= static_cast<std::uint8_t>(i);
  core::Bytes file = book_with_stream(stream);
  TXLSStream s;
  OpenThroughPositionCipher(s, file);
  TBIFFHeader h;
  s.ReadHeader(h);
  EXPECT_EQ(h.Length, 30);
  s.BeginCONTINUERead();
  core::Bytes got(40);
  EXPECT_EQ(s.Read(got.data(), 40), 40);
  EXPECT_EQ(got, cat({plain_body, pattern(10, 1)}));
  s.EndCONTINUERead();
  s.Seek(4, 0);
  std::uint8_t raw[2];
  s.ReadNoDecrypt(raw, 2);
  EXPECT_EQ(raw[0], stream[4]);
  EXPECT_TRUE(s.Encrypted()) << "restored after the call";
}

// A body read again once the stream has gone back behind the record whose header was read last is
// decrypted whole, in one read or in pieces: the clear bytes a read leaves are those of that last
// record's body, which lies after it (a BOUNDSHEET's first four, or none).
TEST(XLSStream, EncryptedBodyReadAgainBehindALaterHeaderIsDecryptedWhole) {
  const core::Bytes body = pattern(30, 9);
  for (const std::uint16_t later : {std::uint16_t{0x003C}, std::uint16_t{0x0085}}) {
    core::Bytes stream = cat({rec(0x00EB, body), rec(later, pattern(12, 5))});
    for (std::size_t i = 4; i < 34; ++i) stream[i] ^= static_cast<std::uint8_t>(i);
    core::Bytes file = book_with_stream(stream);
    TXLSStream s;
    OpenThroughPositionCipher(s, file);
    TBIFFHeader h;
    ASSERT_EQ(s.ReadHeader(h), 4);
    s.Seek(h.Length, 1);
    ASSERT_EQ(s.ReadHeader(h), 4);
    ASSERT_EQ(h.RecID, later);
    for (const auto& [from, to] : {std::pair{0, 30}, std::pair{10, 20}, std::pair{25, 30}}) {
      s.Seek(4 + from, 0);
      core::Bytes got(static_cast<std::size_t>(to - from));
      EXPECT_EQ(s.Read(got.data(), to - from), to - from);
      EXPECT_EQ(got, core::Bytes(body.begin() + from, body.begin() + to))
          << "bytes " << from << " to " << to << " behind record " << std::hex << later;
    }
  }
}

TEST(XLSStream, EncryptedReadsLeaveTheClearBytesOfTheirRecords) {
  // BOF bodies, INTERFACEHDR and the sheet offset of BOUNDSHEET stay in clear; the id 1009 (a chart
  // record whose low byte is that of BOF) does not.
  const core::Bytes bof = pattern(16, 1), hdr = pattern(2, 2), bs = pattern(12, 3), marker = pattern(20, 4);
  core::Bytes stream = cat({rec(0x0809, bof), rec(0x00E1, hdr), rec(0x0085, bs), rec(0x1009, marker)});
  const std::size_t bsBody = 4 + 16 + 4 + 2 + 4, markerBody = bsBody + 12 + 4;
  for (std::size_t i = bsBody + 4; i < bsBody + 12; ++i) stream[i] ^= static_cast<std::uint8_t>(i);
  for (std::size_t i = markerBody; i < markerBody + 20; ++i) stream[i] ^= static_cast<std::uint8_t>(i);
  core::Bytes file = book_with_stream(stream);
  TXLSStream s;
  OpenThroughPositionCipher(s, file);
  for (const core::Bytes* want : {&bof, &hdr, &bs, &marker}) {
    TBIFFHeader h;
    ASSERT_EQ(s.ReadHeader(h), 4);
    core::Bytes got(h.Length);
    // In two reads, the first ending inside the clear part of BOUNDSHEET.
    const int first = std::min<int>(3, h.Length);
    EXPECT_EQ(s.Read(got.data(), first), first);
    EXPECT_EQ(s.Read(got.data() + first, h.Length - first), h.Length - first);
    EXPECT_EQ(got, *want) << std::hex << h.RecID;
  }
}

}  // namespace
