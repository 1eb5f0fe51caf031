/*
 * Checks the deflate streams and the buffer helpers against zlib itself, so that a fault shared by
 * the project's compressor and decompressor would still show. Sample supplies repeatable input,
 * and InflateRaw unpacks raw output without the project's code. The stream tests share one memory
 * stream between packing and unpacking, and some move its position in between, because each stream
 * has to remember its own place in it. Packed data is examined after Finish, since bytes may be
 * held back in buffers until then.
 */
#include "io/zlib_streams.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace io {
namespace {

// The standard fixes the output of mt19937, so a seed gives the same data everywhere. The
// remainder is 0 to 9, which picks one of the ten characters and never the literal's closing NUL.
std::vector<std::uint8_t> Sample(std::size_t n, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  // Compressible but not trivial: words from a small alphabet.
  for (auto& b : v) b = static_cast<std::uint8_t>("abcdefgh \n"[rng() % 10]);
  return v;
}

// Unpacks in a single call; window bits of -15 tell zlib to expect neither header nor checksum.
// The buffer has one byte more than expected, so output that is too long shows as a wrong size or
// a failed Z_STREAM_END check.
std::vector<std::uint8_t> InflateRaw(const std::vector<std::uint8_t>& in, std::size_t outSize) {
  std::vector<std::uint8_t> out(outSize + 1);
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

TEST(CompressionStream, WritesOfEverySizeGiveStandardRawDeflate) {
  const auto data = Sample(300000);
  // Chunk sizes around the 8191-byte collecting buffer and the 64 KB transfer buffer.
  for (std::size_t chunk : {1u, 100u, 8191u, 8192u, 9000u, 70000u, 300000u}) {
    TMemoryStream out;
    TCompressionStream z(1, true, out);
    // The last piece may be shorter: chunks of 70000 give four full writes and one of 20000.
    for (std::size_t at = 0; at < data.size(); at += chunk) {
      std::size_t n = std::min(chunk, data.size() - at);
      EXPECT_EQ(z.Write(data.data() + at, static_cast<std::int64_t>(n)), static_cast<std::int64_t>(n));
    }
    // A seek by zero from the current position is the way to ask how many bytes have been written.
    EXPECT_EQ(z.Seek(0, TSeekOrigin::soCurrent), 300000);
    // The checksum holds the bytes still collected as well as those compressed.
    EXPECT_EQ(z.CRC32(), crc32(0, data.data(), static_cast<uInt>(data.size()))) << "chunk " << chunk;
    z.Finish();
    EXPECT_EQ(z.CRC32(), crc32(0, data.data(), static_cast<uInt>(data.size())));
    EXPECT_EQ(InflateRaw(out.Bytes(), data.size()), data) << "chunk " << chunk;
  }
}

TEST(CompressionStream, UnsupportedOperationsRaise) {
  TMemoryStream out;
  TCompressionStream z(3, true, out);
  char b[4];
  // Caught by hand rather than with EXPECT_THROW, because the message is checked too.
  try {
    z.Read(b, 4);
    FAIL();
  } catch (const ECompressionError& e) {
    EXPECT_STREQ(e.what(), "Invalid stream operation");
  }
  EXPECT_THROW(z.Seek(1, TSeekOrigin::soCurrent), ECompressionError);
  EXPECT_THROW(z.Seek(0, TSeekOrigin::soBeginning), ECompressionError);
  z.Finish();
  EXPECT_THROW(z.Write("x", 1), ECompressionError);
}

TEST(CompressionStream, EmptyRawStreamIsTwoBytesAndWrappedFormWorks) {
  TMemoryStream out;
  {
    TCompressionStream z(1, true, out);
    z.Finish();
  }
  // An empty final block with fixed codes takes ten bits: a 1 for the last block, two for the type
  // and seven zeros for the end code. Packed from the low bit up, they give 03 00.
  EXPECT_EQ(out.Bytes(), (std::vector<std::uint8_t>{0x03, 0x00}));

  const auto data = Sample(5000, 9);
  TMemoryStream wrapped;
  TCompressionStream z(3, false, wrapped);
  z.Write(data.data(), 5000);
  z.Finish();
  std::vector<std::uint8_t> back(5000);
  uLongf len = 5000;
  // uncompress accepts just the zlib-wrapped form and verifies its checksum, so success shows that
  // header and trailer are present.
  ASSERT_EQ(uncompress(back.data(), &len, wrapped.Bytes().data(), wrapped.Bytes().size()), Z_OK);
  EXPECT_EQ(back, data);
}

TEST(CompressionStream, ReturnsToWhereItLeftTheDestination) {
  const auto data = Sample(200000, 4);
  TMemoryStream out;
  out.WriteBuffer("HEAD", 4);
  TCompressionStream z(1, true, out);
  z.Write(data.data(), 100000);
  std::int64_t here = out.GetPosition();
  out.SetPosition(0);  // someone else moves the shared stream
  z.Write(data.data() + 100000, 100000);
  z.Finish();
  // May still equal 4, as packed bytes can be waiting in the transfer buffer. The HEAD check below
  // would fail if later output had gone to position 0.
  EXPECT_GE(here, 4);
  std::vector<std::uint8_t> body(out.Bytes().begin() + 4, out.Bytes().end());
  EXPECT_EQ(std::string(out.Bytes().begin(), out.Bytes().begin() + 4), "HEAD");
  EXPECT_EQ(InflateRaw(body, data.size()), data);
}

TEST(DecompressionStream, ReadsSeeksAndStopsAtTheEnd) {
  const auto data = Sample(100000, 5);
  TMemoryStream packed;
  TCompressionStream z(2, true, packed);
  z.Write(data.data(), 100000);
  z.Finish();
  // Bytes after the deflate data must not be delivered as content; the final block tells the
  // reader where to stop.
  packed.WriteBuffer("TRAILER", 7);
  packed.SetPosition(0);
  TDecompressionStream d(packed);
  std::vector<std::uint8_t> got(10);
  d.ReadBuffer(got.data(), 10);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
  EXPECT_EQ(d.Seek(0, TSeekOrigin::soCurrent), 10);
  EXPECT_EQ(d.Seek(5000, TSeekOrigin::soCurrent), 5010);
  EXPECT_EQ(d.Seek(6000, TSeekOrigin::soBeginning), 6000);
  // Inflating runs forwards only, so going back raises, as does seeking from an end whose position
  // is unknown. None of these failures may move the stream: the read below still starts at 6000
  // and gets the remaining 94000 bytes.
  EXPECT_THROW(d.Seek(10, TSeekOrigin::soBeginning), EDecompressionError);
  EXPECT_THROW(d.Seek(-1, TSeekOrigin::soCurrent), EDecompressionError);
  EXPECT_THROW(d.Seek(0, TSeekOrigin::soEnd), EDecompressionError);
  EXPECT_THROW(d.Write("x", 1), EDecompressionError);
  std::vector<std::uint8_t> rest(200000);
  EXPECT_EQ(d.Read(rest.data(), 200000), 94000);
  EXPECT_TRUE(std::equal(data.begin() + 6000, data.end(), rest.begin()));
  EXPECT_TRUE(d.EndOfStream());
  EXPECT_EQ(d.Read(rest.data(), 10), 0);
  EXPECT_THROW(d.Seek(1, TSeekOrigin::soCurrent), EStreamError);  // a short read while skipping
}

TEST(DecompressionStream, ReadsOnFromWhereItLeftTheSource) {
  // More than one 64 KB transfer of packed bytes, so that the source is read again after it moved.
  const auto data = Sample(400000, 6);
  TMemoryStream packed;
  TCompressionStream z(1, true, packed);
  z.Write(data.data(), static_cast<std::int64_t>(data.size()));
  z.Finish();
  // Guards the premise of the test. Ten equally likely characters need about 3.32 bits each, so
  // 400000 of them pack to roughly 166000 bytes or more, above the 131072 required.
  ASSERT_GT(packed.GetSize(), 2 * 65536);
  packed.SetPosition(0);
  TDecompressionStream d(packed);
  std::vector<std::uint8_t> got(data.size());
  d.ReadBuffer(got.data(), 100);
  packed.SetPosition(0);  // someone else moves the shared stream
  d.ReadBuffer(got.data() + 100, static_cast<std::int64_t>(data.size()) - 100);
  EXPECT_EQ(got, data);
}

TEST(DecompressionStream, CorruptAndCutData) {
  // The low three bits of 0xFF mark a last block of type 3, which deflate reserves, so inflating
  // fails at once.
  TMemoryStream junk(std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  TDecompressionStream d(junk);
  std::uint8_t b[16];
  try {
    d.Read(b, 16);
    FAIL();
  } catch (const EDecompressionError& e) {
    EXPECT_STREQ(e.what(), "ZLib decompress error (invalid block type)");
  }

  const auto data = Sample(50000, 6);
  TMemoryStream packed;
  TCompressionStream z(1, true, packed);
  z.Write(data.data(), 50000);
  z.Finish();
  // A limit shorter than the data: what was produced comes back, the stream has not ended.
  packed.SetPosition(0);
  // The limit counts packed bytes. Running out of them is not an error here: the caller has to
  // compare the count or ask EndOfStream, as TXLSZipFile does when it reports an unexpected end.
  TDecompressionStream cut(packed, packed.GetSize() / 2);
  std::vector<std::uint8_t> out(60000);
  std::int64_t n = cut.Read(out.data(), 60000);
  EXPECT_GT(n, 0);
  EXPECT_LT(n, 50000);
  EXPECT_FALSE(cut.EndOfStream());
}

TEST(ZlibBuffers, RoundTripAndErrors) {
  const auto data = Sample(1000, 8);
  std::vector<std::uint8_t> packed, back;
  ZlibCompressBuffer(data.data(), 1000, packed);
  ASSERT_GT(packed.size(), 2u);
  EXPECT_EQ(packed[0], 0x78);  // zlib wrapper
  // An estimate of 0 means the caller does not know the unpacked size.
  ZlibDecompressBuffer(packed.data(), static_cast<int>(packed.size()), 0, back);
  EXPECT_EQ(back, data);
  ZlibDecompressBuffer(packed.data(), static_cast<int>(packed.size()), 10, back);  // estimate too small: grows
  EXPECT_EQ(back, data);

  // Incompressible input still fits after growing.
  std::vector<std::uint8_t> noise(3000);
  std::mt19937 rng(1);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  ZlibCompressBuffer(noise.data(), 3000, packed);
  ZlibDecompressBuffer(packed.data(), static_cast<int>(packed.size()), 3000, back);
  EXPECT_EQ(back, noise);

  // back still holds the 3000 bytes of noise, so the emptiness check proves that a failed call
  // clears earlier output.
  std::vector<std::uint8_t> cut(packed.begin(), packed.begin() + 100);
  EXPECT_THROW(ZlibDecompressBuffer(cut.data(), 100, 0, back), EDecompressionError);
  EXPECT_TRUE(back.empty());
  // Not a zlib header: the low four bits of the first byte must be 8, and 0x0102, or 258, is not a
  // multiple of 31.
  std::vector<std::uint8_t> bad = {1, 2, 3, 4};
  EXPECT_THROW(ZlibDecompressBuffer(bad.data(), 4, 0, back), EDecompressionError);
  // A null pointer with length 0 is valid input and still yields a complete zlib stream, which
  // unpacks to nothing.
  ZlibCompressBuffer(nullptr, 0, packed);
  ZlibDecompressBuffer(packed.data(), static_cast<int>(packed.size()), 0, back);
  EXPECT_TRUE(back.empty());
}

}  // namespace
}  // namespace io
