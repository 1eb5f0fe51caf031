// Inflates a deflated ZIP entry on a thread of its own, ahead of the entry's reader: the reader
// parses one piece while the next is inflated. Inflating one deflate stream cannot be shared out,
// so a large part costs its inflate time plus its parse time on one thread, but about the longer of
// the two on two. The worker reads only its own copy of the compressed bytes and keeps at most a few
// inflated pieces ahead; what it finds (an inflate error, data that ends early, the end of the
// stream, the CRC) the reader meets at the same place of the data as it would inflating itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace io {

class TInflateAhead {
public:
  // Inflates Size bytes of the raw deflate data Compressed (CompressedSize bytes); the worker
  // starts at once.
  TInflateAhead(std::unique_ptr<std::uint8_t[]> Compressed, std::size_t CompressedSize, std::int64_t Size);
  // Memory for the compressed bytes that nothing writes before the caller fills it: its pages are
  // mapped in one call, not faulted in one by one.
  static std::unique_ptr<std::uint8_t[]> Fresh(std::size_t Size);
  // Stops the worker.
  ~TInflateAhead();
  TInflateAhead(const TInflateAhead&) = delete;
  TInflateAhead& operator=(const TInflateAhead&) = delete;

  // Copies Count bytes, waiting for them; fewer only where the deflate data ends before Size (or
  // runs out). An inflate error is raised by the call that asks for bytes behind it.
  std::int64_t Read(void* Buffer, std::int64_t Count);
  // Compressed bytes inflated up to the bytes read so far.
  std::int64_t TotalIn() const { return total_in_; }
  // After the last byte: whether the deflate data ended with it, else whether more followed, and
  // the CRC-32 of every byte.
  bool EndOfStream() const { return end_of_stream_; }
  bool MoreData() const { return more_data_; }
  std::uint32_t CRC32() const { return crc_; }

  // Pieces kept ahead and their size. A worker that finds them all filled waits until half are
  // read and then fills those in a row: it sleeps and wakes once for several pieces, not for each.
  static constexpr int kPieces = 8;
  static constexpr std::size_t kPieceSize = 256 << 10;

private:
  struct Piece {
    std::unique_ptr<std::uint8_t[]> Bytes;
    std::size_t Count = 0;
    std::int64_t TotalIn = 0;
    bool Last = false;  // nothing follows: the data ended, ran out or failed behind it
  };
  void Work();

  std::unique_ptr<std::uint8_t[]> compressed_;
  std::size_t compressed_size_;
  std::int64_t size_;
  Piece pieces_[kPieces];
  // Shared with the worker under mutex_: pieces filled and not yet read, the worker's failure, the
  // reader's wish to stop.
  std::mutex mutex_;
  std::condition_variable changed_;
  int ready_ = 0;
  bool stop_ = false;
  // Who waits for the other: only a waiting side is woken.
  bool worker_waits_ = false;
  bool reader_waits_ = false;
  std::exception_ptr failure_;
  // The worker's alone until it hands over the last piece.
  bool end_of_stream_ = false;
  bool more_data_ = false;
  std::uint32_t crc_ = 0;
  // The reader's.
  int next_ = 0;          // the piece read next
  std::size_t offset_ = 0;  // bytes of it read
  bool done_ = false;      // the last piece was read
  std::int64_t total_in_ = 0;
  std::thread worker_;
};

}  // namespace io
