// What the machine needs at least for the work a spreadsheet benchmark times, measured in the same
// run so that a reader's or writer's time is also stated as a multiple of it:
//   .xlsx read   read the file, inflate every part and scan its bytes once (on one thread, or
//                inflating on one while the other scans)
//   .xls read    read the file, gather the workbook stream from its sectors, walk every record
//   .xlsx write  deflate every part's bytes at the level written
// Each step is plain zlib and byte walking, none of the project's code, and none of it checks
// more than it must to find its bytes: a file it cannot walk gives no floor (a time of -1).
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "bench/spreadsheet_bench.h"

namespace bench {

namespace floors {

inline std::uint32_t U16(const std::uint8_t* P) { return P[0] | P[1] << 8; }
inline std::uint32_t U32(const std::uint8_t* P) {
  return static_cast<std::uint32_t>(P[0] | P[1] << 8 | P[2] << 16) | static_cast<std::uint32_t>(P[3]) << 24;
}

// Bytes in memory that nothing wrote before they are filled: zeroing them first would cost a pass.
// They meet memory as the readers' large blocks do (the cell store's chunks): aligned to a huge
// page, asked to be backed by huge pages and mapped in one call (MADV_POPULATE_WRITE, where the
// kernel has it). Backed by small pages instead, a fresh block costs a fault or more per 4 KB page
// on its first write, several microseconds each on a virtual machine: a floor of 21 MB of file
// read into two such blocks took 98 ms where the same work on huge pages takes about 20.
struct FreeBytes {
  void operator()(std::uint8_t* P) const { std::free(P); }
};
using Bytes = std::unique_ptr<std::uint8_t[], FreeBytes>;

struct Block {
  Bytes data;
  std::size_t size = 0;
  const std::uint8_t& operator[](std::size_t At) const { return data[At]; }
};

inline Bytes Fresh(std::size_t Size) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  // A block smaller than a huge page (a directory, the ring of pieces) is taken as it comes.
  const bool huge = Size >= kHugePage;
  const std::size_t whole = huge ? (Size + kHugePage - 1) / kHugePage * kHugePage : std::max<std::size_t>(Size, 1);
  Bytes p(static_cast<std::uint8_t*>(huge ? std::aligned_alloc(kHugePage, whole) : std::malloc(whole)));
  if (!p) throw std::bad_alloc();
  if (huge) (void)::madvise(p.get(), whole, MADV_HUGEPAGE);
  constexpr std::uintptr_t kPage = 4096;
  const auto start = reinterpret_cast<std::uintptr_t>(p.get());
  const std::uintptr_t first = (start + kPage - 1) & ~(kPage - 1), end = (start + whole) & ~(kPage - 1);
  if (end > first) (void)::madvise(reinterpret_cast<void*>(first), end - first, 23 /* MADV_POPULATE_WRITE */);
  return p;
}

// The whole file through read(); empty when it cannot be read.
inline Block ReadFile(const std::string& File) {
  Block bytes;
  const int fd = ::open(File.c_str(), O_RDONLY);
  if (fd < 0) return bytes;
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size > 0) {
    bytes.data = Fresh(static_cast<std::size_t>(size));
    for (ssize_t n; bytes.size < static_cast<std::size_t>(size) &&
                    (n = ::pread(fd, bytes.data.get() + bytes.size, static_cast<std::size_t>(size) - bytes.size,
                                 static_cast<off_t>(bytes.size))) > 0;)
      bytes.size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return bytes;
}

// One stored or deflated entry of a ZIP archive: where its data lies and how it is kept.
struct ZipEntry {
  std::size_t offset = 0, size = 0, inflated = 0;
  bool deflated = false;
};

// The entries of the archive in Bytes, from its central directory; empty when there is none.
inline std::vector<ZipEntry> ZipEntries(const Block& Bytes) {
  std::vector<ZipEntry> out;
  if (Bytes.size < 22) return out;
  std::size_t end = Bytes.size - 22;
  while (end > 0 && U32(&Bytes[end]) != 0x06054B50) --end;
  if (U32(&Bytes[end]) != 0x06054B50) return out;
  std::size_t p = U32(&Bytes[end + 16]);
  for (std::uint32_t n = U16(&Bytes[end + 10]); n > 0 && p + 46 <= Bytes.size && U32(&Bytes[p]) == 0x02014B50; --n) {
    const std::size_t local = U32(&Bytes[p + 42]);
    if (local + 30 > Bytes.size) break;
    ZipEntry e;
    e.deflated = U16(&Bytes[p + 10]) == 8;
    e.size = U32(&Bytes[p + 20]);
    e.inflated = U32(&Bytes[p + 24]);
    e.offset = local + 30 + U16(&Bytes[local + 26]) + U16(&Bytes[local + 28]);
    if (e.offset + e.size > Bytes.size) break;
    out.push_back(e);
    p += 46 + U16(&Bytes[p + 28]) + U16(&Bytes[p + 30]) + U16(&Bytes[p + 32]);
  }
  return out;
}

// Inflates Entry through a buffer of 64 KB, handing every piece to Take; false on a zlib error.
template <class F>
bool Inflate(const Block& Bytes, const ZipEntry& Entry, std::vector<std::uint8_t>& Buffer, F&& Take) {
  if (!Entry.deflated) {
    Take(Bytes.data.get() + Entry.offset, Entry.size);
    return true;
  }
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(Bytes.data.get() + Entry.offset);
  z.avail_in = static_cast<uInt>(Entry.size);
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = Buffer.data();
    z.avail_out = static_cast<uInt>(Buffer.size());
    rc = inflate(&z, Z_NO_FLUSH);
    Take(Buffer.data(), Buffer.size() - z.avail_out);
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

}  // namespace floors

// The .xlsx read floor: read File, inflate every part and count its "<" bytes (one scan). The time
// in ms, -1 when the file holds no archive.
inline double XlsxReadFloorMs(const std::string& File) {
  const auto t0 = Clock::now();
  const floors::Block bytes = floors::ReadFile(File);
  const std::vector<floors::ZipEntry> entries = floors::ZipEntries(bytes);
  std::vector<std::uint8_t> buffer(65536);
  std::size_t tags = 0;
  for (const floors::ZipEntry& e : entries)
    if (!floors::Inflate(bytes, e, buffer,
                         [&](const std::uint8_t* P, std::size_t N) { tags += std::count(P, P + N, '<'); }))
      return -1;
  const double ms = Ms(t0, Clock::now());
  return entries.empty() || tags == 0 ? -1 : ms;
}

// The same work on two threads: one inflates the parts into a ring of pieces of 128 KB while the
// other scans the pieces already inflated, as a reader that inflates ahead on a second core can.
// Its time is nearer the inflating alone.
inline double XlsxReadFloorTwoThreadsMs(const std::string& File) {
  constexpr std::size_t kPieces = 8, kPiece = 131072;
  const auto t0 = Clock::now();
  const floors::Block bytes = floors::ReadFile(File);
  const std::vector<floors::ZipEntry> entries = floors::ZipEntries(bytes);
  const floors::Bytes ring = floors::Fresh(kPieces * kPiece);
  std::size_t sizes[kPieces] = {};
  std::mutex m;
  std::condition_variable changed;
  std::size_t filled = 0, scanned = 0;  // pieces since the start
  bool done = false, failed = false;
  std::thread inflater([&] {
    // The next free piece, when the scanner has left one.
    auto free = [&] {
      std::unique_lock lock(m);
      changed.wait(lock, [&] { return filled - scanned < kPieces; });
      return ring.get() + (filled % kPieces) * kPiece;
    };
    auto fill = [&](std::size_t Size) {
      std::lock_guard lock(m);
      sizes[filled % kPieces] = Size;
      ++filled;
      changed.notify_all();
    };
    bool ok = true;
    for (const floors::ZipEntry& e : entries) {
      if (!e.deflated) {
        for (std::size_t at = 0; at < e.size; at += kPiece) {
          const std::size_t n = std::min(kPiece, e.size - at);
          std::memcpy(free(), bytes.data.get() + e.offset + at, n);
          fill(n);
        }
        continue;
      }
      z_stream z{};
      if (inflateInit2(&z, -15) != Z_OK) {
        ok = false;
        break;
      }
      z.next_in = const_cast<Bytef*>(bytes.data.get() + e.offset);
      z.avail_in = static_cast<uInt>(e.size);
      int rc = Z_OK;
      while (rc == Z_OK) {
        z.next_out = free();
        z.avail_out = static_cast<uInt>(kPiece);
        rc = inflate(&z, Z_NO_FLUSH);
        fill(kPiece - z.avail_out);
      }
      inflateEnd(&z);
      if (rc != Z_STREAM_END) {
        ok = false;
        break;
      }
    }
    std::lock_guard lock(m);
    done = true;
    failed = !ok;
    changed.notify_all();
  });
  std::size_t tags = 0;
  for (;;) {
    std::unique_lock lock(m);
    changed.wait(lock, [&] { return filled > scanned || done; });
    if (filled == scanned) break;
    const std::uint8_t* const piece = ring.get() + (scanned % kPieces) * kPiece;
    const std::size_t size = sizes[scanned % kPieces];
    lock.unlock();
    tags += static_cast<std::size_t>(std::count(piece, piece + size, '<'));
    lock.lock();
    ++scanned;
    changed.notify_all();
  }
  inflater.join();
  const double ms = Ms(t0, Clock::now());
  return entries.empty() || tags == 0 || failed ? -1 : ms;
}

// The parts of the archive File, inflated; empty when it holds none.
inline std::vector<std::vector<std::uint8_t>> XlsxParts(const std::string& File) {
  const floors::Block bytes = floors::ReadFile(File);
  std::vector<std::vector<std::uint8_t>> parts;
  std::vector<std::uint8_t> buffer(65536);
  for (const floors::ZipEntry& e : floors::ZipEntries(bytes)) {
    std::vector<std::uint8_t>& part = parts.emplace_back();
    part.reserve(e.inflated);
    if (!floors::Inflate(bytes, e, buffer,
                         [&](const std::uint8_t* P, std::size_t N) { part.insert(part.end(), P, P + N); }))
      return {};
  }
  return parts;
}

// The .xlsx write floor: raw deflate of every part at zlib level Level, as a ZIP entry holds it,
// into a buffer of 64 KB. The time in ms and the compressed bytes.
inline double DeflateFloorMs(const std::vector<std::vector<std::uint8_t>>& Parts, int Level, std::size_t& Bytes) {
  std::vector<std::uint8_t> buffer(65536);
  Bytes = 0;
  const auto t0 = Clock::now();
  for (const std::vector<std::uint8_t>& part : Parts) {
    z_stream z{};
    if (deflateInit2(&z, Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return -1;
    z.next_in = const_cast<Bytef*>(part.data());
    z.avail_in = static_cast<uInt>(part.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      rc = deflate(&z, Z_FINISH);
      Bytes += buffer.size() - z.avail_out;
    }
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return -1;
  }
  return Ms(t0, Clock::now());
}

// The .xls read floor: read File, gather the stream "Workbook" (or "Book") of its compound file
// from its sectors into one block and walk its records by their 4-byte headers. The time in ms,
// -1 when the file holds no such stream.
inline double XlsReadFloorMs(const std::string& File) {
  using floors::U16;
  using floors::U32;
  const auto t0 = Clock::now();
  const floors::Block bytes = floors::ReadFile(File);
  if (bytes.size < 512 || U32(&bytes[0]) != 0xE011CFD0) return -1;
  const std::size_t sector = std::size_t{1} << U16(&bytes[30]), mini = std::size_t{1} << U16(&bytes[32]);
  auto at = [&](std::uint32_t S) { return (static_cast<std::size_t>(S) + 1) * sector; };
  // The allocation table: its sectors are listed in the header and in the chain behind it.
  std::vector<std::uint32_t> fatSectors;
  for (int i = 0; i < 109; ++i) fatSectors.push_back(U32(&bytes[76 + 4 * i]));
  for (std::uint32_t d = U32(&bytes[68]), n = U32(&bytes[72]); n > 0 && d < 0xFFFFFFFA && at(d) + sector <= bytes.size;
       --n) {
    for (std::size_t i = 0; i + 1 < sector / 4; ++i) fatSectors.push_back(U32(&bytes[at(d) + 4 * i]));
    d = U32(&bytes[at(d) + sector - 4]);
  }
  std::vector<std::uint32_t> fat;
  for (std::uint32_t s : fatSectors) {
    if (s >= 0xFFFFFFFA || at(s) + sector > bytes.size) continue;
    for (std::size_t i = 0; i < sector / 4; ++i) fat.push_back(U32(&bytes[at(s) + 4 * i]));
  }
  auto chain = [&](std::uint32_t First, const std::vector<std::uint32_t>& Table) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t s = First; s < Table.size() && out.size() <= Table.size(); s = Table[s]) out.push_back(s);
    return out;
  };
  // The sectors' bytes one after another, at most Size of them.
  auto gather = [&](const std::vector<std::uint32_t>& Sectors, const floors::Block& From, std::size_t Unit,
                    std::size_t Base, std::size_t Size) {
    floors::Block out;
    out.data = floors::Fresh(Sectors.size() * Unit);
    for (std::uint32_t s : Sectors) {
      const std::size_t from = Base + s * Unit;
      if (from + Unit > From.size || out.size >= Size) break;
      std::memcpy(out.data.get() + out.size, From.data.get() + from, Unit);
      out.size += Unit;
    }
    out.size = std::min(out.size, Size);
    return out;
  };
  const floors::Block directory = gather(chain(U32(&bytes[48]), fat), bytes, sector, sector, SIZE_MAX);
  floors::Block stream;
  for (std::size_t e = 0; e + 128 <= directory.size; e += 128) {
    const std::uint8_t* d = &directory[e];
    std::u16string name;
    // The name's length counts its bytes and the closing zero.
    for (std::size_t i = 0; i + 1 < U16(d + 64) / 2 && i < 31; ++i)
      name.push_back(static_cast<char16_t>(U16(d + 2 * i)));
    if (name != u"Workbook" && name != u"Book") continue;
    const std::size_t size = U32(d + 120);
    if (size >= U32(&bytes[56])) {
      stream = gather(chain(U32(d + 116), fat), bytes, sector, sector, size);
    } else {
      // A small stream lies in the mini stream, itself the root entry's chain.
      const floors::Block ministream =
          gather(chain(U32(&directory[116]), fat), bytes, sector, sector, U32(&directory[120]));
      const floors::Block minifatBytes = gather(chain(U32(&bytes[60]), fat), bytes, sector, sector, SIZE_MAX);
      std::vector<std::uint32_t> minifat;
      for (std::size_t i = 0; i + 4 <= minifatBytes.size; i += 4) minifat.push_back(U32(&minifatBytes[i]));
      stream = gather(chain(U32(d + 116), minifat), ministream, mini, 0, size);
    }
    break;
  }
  std::size_t records = 0;
  for (std::size_t p = 0; p + 4 <= stream.size; p += 4 + U16(&stream[p + 2])) ++records;
  const double ms = Ms(t0, Clock::now());
  return records == 0 ? -1 : ms;
}

}  // namespace bench
