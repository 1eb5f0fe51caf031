/*
 * Wraps zlib's deflate and inflate in one-directional streams, and offers two helpers that convert
 * whole memory buffers. Both streams move compressed bytes through the shared transfer buffer and
 * remember where they last left the underlying stream, so they can go back there if other code has
 * moved it. Written data is gathered into small blocks, deflated and passed on as the buffer
 * fills, and the tail comes out only in Finish, so that call must come last. Reading pulls
 * compressed bytes in on demand and stops at the end of the deflate data, at the given limit or
 * when the source runs dry.
 */
#include "io/zlib_streams.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "io/crc32.h"

namespace io {

namespace {

constexpr std::size_t kTransferSize = 65536;
constexpr const char* kZlibError = "ZLib decompress error";
constexpr const char* kInvalidOperation = "Invalid stream operation";

// kZlibError with zlib's own word on what is wrong, when it has one.
std::string InflateError(const z_stream_s& Z) {
  // zlib leaves msg null when it has no text, and a std::string must not be built from a null
  // pointer.
  return Z.msg ? std::string(kZlibError) + " (" + Z.msg + ")" : std::string(kZlibError);
}

}  // namespace

TCustomZlibStream::TCustomZlibStream(TStream& Strm)
    : FStrm(Strm), FStrmPos(Strm.GetPosition()), FZRec(std::make_unique<z_stream_s>()), FBuffer(kTransferSize) {
  // zlib reads zalloc, zfree and opaque during initialisation, and null there selects its default
  // allocator, so the record must be zeroed before the derived constructors call their init
  // function.
  std::memset(FZRec.get(), 0, sizeof(z_stream_s));
}

// Defined here because the header only forward-declares z_stream_s, and unique_ptr needs the
// complete type to delete it.
TCustomZlibStream::~TCustomZlibStream() = default;

// ---- compression ----------------------------------------------------------------------------

TCompressionStream::TCompressionStream(int LevelIndex, bool Raw, TStream& Dest) : TCustomZlibStream(Dest) {
  static constexpr int kLevels[4] = {0, 1, Z_DEFAULT_COMPRESSION, 9};
  // An index outside the table is pulled to the nearest end: 7 becomes 3 and gives level 9, -1
  // becomes 0 and gives level 0.
  int level = kLevels[std::clamp(LevelIndex, 0, 3)];
  // Negative window bits tell zlib to write bare deflate data, without the zlib header and
  // Adler-32 trailer.
  int rc =
      Raw ? deflateInit2(FZRec.get(), level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) : deflateInit(FZRec.get(), level);
  if (rc != Z_OK) throw ECompressionError(kZlibError);
  FZRec->next_out = FBuffer.data();
  FZRec->avail_out = static_cast<uInt>(FBuffer.size());
  pending_.reserve(kPendingSize);
  crc_ = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
}

TCompressionStream::~TCompressionStream() { deflateEnd(FZRec.get()); }

std::int64_t TCompressionStream::Read(void*, std::int64_t) { throw ECompressionError(kInvalidOperation); }

std::int64_t TCompressionStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  if (Offset == 0 && Origin == TSeekOrigin::soCurrent) return bytesIn_;
  throw ECompressionError(kInvalidOperation);
}

std::int64_t TCompressionStream::Write(const void* Buffer, std::int64_t Count) {
  if (finished_) throw ECompressionError(kInvalidOperation);
  if (Count <= 0) return 0;
  const auto* p = static_cast<const std::uint8_t*>(Buffer);
  bytesIn_ += Count;
  std::size_t n = static_cast<std::size_t>(Count);
  // Small writes are collected up to 8191 bytes. With 8000 pending, 100 more are appended; a
  // further 100 would make 8200, so the 8100 are compressed first and the new 100 start the next
  // block. A write of 8192 or more bypasses the collection, but still flushes it first to keep the
  // bytes in order.
  if (n < kPendingSize + 1 && pending_.size() + n < kPendingSize + 1) {
    pending_.insert(pending_.end(), p, p + n);
  } else if (n < kPendingSize + 1) {
    FlushPending();
    pending_.assign(p, p + n);
  } else {
    FlushPending();
    CompressBlock(p, Count);
  }
  return Count;
}

// crc_ covers only the blocks already compressed, so the pending bytes are added to the result
// here while crc_ itself stays as it is; they enter it when they are flushed.
std::uint32_t TCompressionStream::CRC32() const { return zip_crc32(crc_, pending_.data(), pending_.size()); }

void TCompressionStream::FlushPending() {
  if (pending_.empty()) return;
  CompressBlock(pending_.data(), static_cast<std::int64_t>(pending_.size()));
  pending_.clear();
}

void TCompressionStream::WriteOut(std::size_t n) {
  if (FStrm.GetPosition() != FStrmPos) FStrm.SetPosition(FStrmPos);
  FStrm.WriteBuffer(FBuffer.data(), static_cast<std::int64_t>(n));
  FStrmPos = FStrm.GetPosition();
  FZRec->next_out = FBuffer.data();
  FZRec->avail_out = static_cast<uInt>(FBuffer.size());
  Progress();
}

void TCompressionStream::CompressBlock(const std::uint8_t* P, std::int64_t Count) {
  std::int64_t done = 0;
  while (done < Count) {
    // avail_in is a 32-bit count, so larger blocks are fed in pieces of at most 1 GiB.
    uInt n = static_cast<uInt>(std::min<std::int64_t>(Count - done, 1 << 30));
    // Taken here, over the collected blocks, rather than per write: many writes are a few bytes.
    crc_ = zip_crc32(crc_, P + done, n);
    FZRec->next_in = const_cast<Bytef*>(P + done);
    FZRec->avail_in = n;
    while (FZRec->avail_in > 0) {
      if (deflate(FZRec.get(), Z_NO_FLUSH) < 0) throw ECompressionError(kZlibError);
      // Emptying the full buffer at once gives the next deflate call room to work; with no output
      // space it could make no progress.
      if (FZRec->avail_out == 0) WriteOut(FBuffer.size());
    }
    done += n;
  }
}

void TCompressionStream::CompressStream(TStream& Source) {
  Source.SetPosition(0);
  std::vector<std::uint8_t> buf(kTransferSize);
  for (;;) {
    std::int64_t n = Source.Read(buf.data(), static_cast<std::int64_t>(buf.size()));
    if (n <= 0) break;
    // The data is only written, not completed: Finish is still needed, and more may be written
    // before it.
    Write(buf.data(), n);
  }
}

void TCompressionStream::Finish() {
  if (finished_) return;
  FlushPending();
  FZRec->next_in = nullptr;
  FZRec->avail_in = 0;
  for (;;) {
    int rc = deflate(FZRec.get(), Z_FINISH);
    // Z_BUF_ERROR only means that no progress was possible in this call, so it does not end the
    // loop as a real error does.
    if (rc < 0 && rc != Z_BUF_ERROR) throw ECompressionError(kZlibError);
    if (rc == Z_STREAM_END) break;
    if (FZRec->avail_out == 0) WriteOut(FBuffer.size());
  }
  // The last buffer is usually part full: with 65000 bytes still free, the remaining 536 are
  // written.
  std::size_t left = FBuffer.size() - FZRec->avail_out;
  if (left > 0) WriteOut(left);
  finished_ = true;
}

// ---- decompression --------------------------------------------------------------------------

TDecompressionStream::TDecompressionStream(TStream& Source, std::int64_t Limit)
    : TCustomZlibStream(Source), limit_(Limit) {
  if (inflateInit2(FZRec.get(), -15) != Z_OK) throw EDecompressionError(kZlibError);
}

TDecompressionStream::~TDecompressionStream() { inflateEnd(FZRec.get()); }

// Counts what inflate has used, which can be less than consumed_, the bytes fetched into the
// buffer.
std::int64_t TDecompressionStream::TotalIn() const { return static_cast<std::int64_t>(FZRec->total_in); }

std::int64_t TDecompressionStream::Write(const void*, std::int64_t) { throw EDecompressionError(kInvalidOperation); }

std::int64_t TDecompressionStream::Read(void* Buffer, std::int64_t Count) {
  if (Count <= 0 || ended_) return 0;
  auto* out = static_cast<std::uint8_t*>(Buffer);
  std::int64_t produced = 0;
  while (produced < Count && !ended_) {
    if (FZRec->avail_in == 0) {
      std::int64_t want = static_cast<std::int64_t>(FBuffer.size());
      // With a limit of 70000, the first fetch asks for 65536 bytes and the second for at most
      // 4464. After that want is 0 and the call returns short, with ended_ still false.
      if (limit_ >= 0) want = std::min(want, limit_ - consumed_);
      if (want <= 0) break;
      if (FStrm.GetPosition() != FStrmPos) FStrm.SetPosition(FStrmPos);
      std::int64_t got = FStrm.Read(FBuffer.data(), want);
      if (got <= 0) break;
      consumed_ += got;
      FStrmPos = FStrm.GetPosition();
      FZRec->next_in = FBuffer.data();
      FZRec->avail_in = static_cast<uInt>(got);
      Progress();
    }
    uInt room = static_cast<uInt>(std::min<std::int64_t>(Count - produced, 1 << 30));
    FZRec->next_out = out + produced;
    FZRec->avail_out = room;
    int rc = inflate(FZRec.get(), Z_NO_FLUSH);
    produced += room - FZRec->avail_out;
    if (rc == Z_STREAM_END) {
      // Source bytes fetched beyond the end of the deflate data stay in the buffer and are not
      // given back, so the source may stand past that end.
      ended_ = true;
    } else if (rc == Z_BUF_ERROR) {
      // With no input left this just means that inflate needs more, and the loop refills the
      // buffer; with input still waiting, it is stuck.
      if (FZRec->avail_in != 0) throw EDecompressionError(InflateError(*FZRec));
    } else if (rc != Z_OK) {
      throw EDecompressionError(InflateError(*FZRec));
    }
  }
  totalOut_ += produced;
  return produced;
}

void TDecompressionStream::Skip(std::int64_t Count) {
  std::uint8_t buf[4096];
  while (Count > 0) {
    // Skipping 10000 bytes takes reads of 4096, 4096 and 1808.
    std::int64_t n = std::min<std::int64_t>(Count, sizeof buf);
    ReadBuffer(buf, n);
    Count -= n;
  }
}

std::int64_t TDecompressionStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  if (Origin == TSeekOrigin::soCurrent && Offset >= 0) {
    // Inflating cannot run backwards, so only forward moves are served. With 100 bytes given,
    // seeking to 250 from the beginning discards 150, while seeking to 40 raises, as does any seek
    // from the end.
    Skip(Offset);
  } else if (Origin == TSeekOrigin::soBeginning && Offset >= totalOut_) {
    Skip(Offset - totalOut_);
  } else {
    throw EDecompressionError(kInvalidOperation);
  }
  return totalOut_;
}

// ---- whole buffers --------------------------------------------------------------------------

void ZlibCompressBuffer(const void* InBuf, int InBytes, std::vector<std::uint8_t>& OutBuf) {
  if (InBytes < 0) InBytes = 0;
  // Starts with the input size plus a tenth and some slack, cut to a multiple of 256: 1000 bytes
  // give 1367, cut to 1280. Empty input still gets 256, room for the zlib wrapper.
  std::size_t size = (static_cast<std::size_t>(InBytes) + InBytes / 10 + 267) & ~std::size_t(255);
  OutBuf.assign(size, 0);
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) throw ECompressionError(kZlibError);
  z.next_in = static_cast<Bytef*>(const_cast<void*>(InBuf));
  z.avail_in = static_cast<uInt>(InBytes);
  for (;;) {
    // Recomputed on each pass because resize may move the storage; total_out marks where the
    // output continues.
    z.next_out = OutBuf.data() + z.total_out;
    z.avail_out = static_cast<uInt>(OutBuf.size() - z.total_out);
    int rc = deflate(&z, Z_FINISH);
    if (rc == Z_STREAM_END) break;
    if (rc < 0 && rc != Z_BUF_ERROR) {
      deflateEnd(&z);
      OutBuf.clear();
      throw ECompressionError(kZlibError);
    }
    if (z.avail_out == 0) OutBuf.resize(OutBuf.size() + 256);
  }
  OutBuf.resize(z.total_out);
  deflateEnd(&z);
}

void ZlibDecompressBuffer(const void* InBuf, int InBytes, int OutEstimate, std::vector<std::uint8_t>& OutBuf) {
  if (InBytes < 0) InBytes = 0;
  // The growth step is the input size rounded up to 256, so 1000 bytes give 1024; it also serves
  // as the first size when there is no estimate.
  std::size_t step = (static_cast<std::size_t>(InBytes) + 255) & ~std::size_t(255);
  if (step == 0) step = 256;
  std::size_t size = OutEstimate > 0 ? static_cast<std::size_t>(OutEstimate) : step;
  size = std::min(size, kZlibBufferLimit);
  OutBuf.assign(size, 0);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw EDecompressionError(kZlibError);
  z.next_in = static_cast<Bytef*>(const_cast<void*>(InBuf));
  z.avail_in = static_cast<uInt>(InBytes);
  // Releases zlib's state and empties the output before throwing, so the caller is not left with
  // partial data.
  auto fail = [&] {
    inflateEnd(&z);
    OutBuf.clear();
    throw EDecompressionError(kZlibError);
  };
  for (;;) {
    z.next_out = OutBuf.data() + z.total_out;
    z.avail_out = static_cast<uInt>(OutBuf.size() - z.total_out);
    int rc = inflate(&z, Z_FINISH);
    if (rc == Z_STREAM_END) break;
    // Only a full output buffer is a reason to go on: it grows by one step, and the limit is
    // checked before the memory is taken.
    if (rc == Z_BUF_ERROR && z.avail_out == 0) {
      if (OutBuf.size() + step > kZlibBufferLimit) fail();
      OutBuf.resize(OutBuf.size() + step);
      continue;
    }
    // Any other result, including input that ends before the stream does, is an error.
    fail();
  }
  OutBuf.resize(z.total_out);
  inflateEnd(&z);
}

}  // namespace io
