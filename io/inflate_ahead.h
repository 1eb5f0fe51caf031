// Inflates a deflated ZIP entry on a thread of its own, ahead of the entry's reader: the reader
// parses one piece while the next is inflated. Inflating one deflate stream cannot be shared out,
// so a large part costs its inflate time plus its parse time on one thread, but about the longer of
// the two on two. The archive is read on the reader's thread only, a block of compressed bytes at
// a time handed to the worker through a small ring, and the worker keeps at most a few inflated
// pieces ahead: the memory stays the same whatever the entry's size. What the worker finds (an
// inflate error, data that ends early, the end of the stream, the CRC) the reader meets at the
// same place of the data as it would inflating itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace io {

class TStream;

// Whether the calling thread may run on more than one processor: its affinity (taskset, a
// container's share of the machine), not the processors the machine has. A second thread pays
// only where it does not take turns with the first on one processor.
bool SeveralProcessors();

class TInflateAhead {
public:
  // Inflates Size bytes from the CompressedSize bytes of raw deflate data that Archive holds from
  // Offset on; the worker starts at once. Archive is read in this thread, by the constructor and by
  // Read, and must outlive the object.
  TInflateAhead(TStream& Archive, std::int64_t Offset, std::int64_t CompressedSize, std::int64_t Size);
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

  // Inflated pieces kept ahead and their size. A worker that finds them all filled waits until
  // half are read and then fills those in a row: it sleeps and wakes once for several pieces.
  static constexpr int kPieces = 8;
  static constexpr std::size_t kPieceSize = 128 << 10;
  // Blocks of compressed bytes handed over ahead (some five times their size once inflated).
  static constexpr int kBlocks = 8;
  static constexpr std::size_t kBlockSize = 64 << 10;

private:
  class TFed;
  struct Piece {
    std::unique_ptr<std::uint8_t[]> Bytes;
    std::size_t Count = 0;
    std::int64_t TotalIn = 0;
    bool Last = false;  // nothing follows: the data ended, ran out or failed behind it
  };
  struct Block {
    std::unique_ptr<std::uint8_t[]> Bytes;
    std::size_t Count = 0;
  };
  void Work();
  // Reader: fills the free blocks with the next compressed bytes.
  void Feed();
  // Worker: the next compressed bytes, at most Count, waiting for them; 0 at their end.
  std::int64_t Take(void* Buffer, std::int64_t Count);

  TStream& archive_;
  std::int64_t size_;
  Piece pieces_[kPieces];
  Block blocks_[kBlocks];
  // Shared with the worker under mutex_: pieces filled and not yet read, blocks fed and not yet
  // taken, whether all the compressed bytes are fed, the worker's failure, the wish to stop, and
  // who waits for the other (only a waiting side is woken).
  std::mutex mutex_;
  std::condition_variable changed_;
  int ready_ = 0;
  int fed_ = 0;
  bool fed_all_ = false;
  std::exception_ptr failure_;
  bool stop_ = false;
  bool worker_waits_ = false;
  bool worker_starves_ = false;
  bool reader_waits_ = false;
  // The worker's alone until it hands over the last piece.
  bool end_of_stream_ = false;
  bool more_data_ = false;
  std::uint32_t crc_ = 0;
  int take_ = 0;               // the block taken next
  std::size_t taken_ = 0;      // bytes of it taken
  std::int64_t take_pos_ = 0;  // compressed bytes taken in all
  // The reader's.
  std::int64_t feed_pos_;   // where the next compressed bytes lie in the archive
  std::int64_t feed_left_;  // compressed bytes not fed yet
  int feed_ = 0;            // the block filled next
  int next_ = 0;            // the piece read next
  std::size_t offset_ = 0;  // bytes of it read
  bool done_ = false;       // the last piece was read
  std::int64_t total_in_ = 0;
  std::thread worker_;
};

}  // namespace io
