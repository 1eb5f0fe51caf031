#include "io/inflate_ahead.h"

#include <sched.h>

#include <algorithm>
#include <cstring>

#include "core/memory.h"
#include "io/crc32.h"
#include "io/exceptions.h"
#include "io/stream.h"
#include "io/zlib_streams.h"

namespace io {

bool SeveralProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) > 1;
  return std::thread::hardware_concurrency() > 1;
}

namespace {

// Memory that nothing reads before it is filled: its pages are mapped in one call, not faulted in
// one by one (each fault costs several microseconds on a virtual machine).
std::unique_ptr<std::uint8_t[]> Fresh(std::size_t Size) {
  auto p = std::make_unique_for_overwrite<std::uint8_t[]>(Size);
  core::prefault_for_writing(p.get(), Size);
  return p;
}

}  // namespace

// The worker's source of compressed bytes: the blocks the reader hands over.
class TInflateAhead::TFed : public TStream {
public:
  explicit TFed(TInflateAhead& Owner) : owner_(Owner) {}
  std::int64_t Read(void* Buffer, std::int64_t Count) override { return owner_.Take(Buffer, Count); }
  std::int64_t Write(const void*, std::int64_t) override { throw EStreamError("Stream write error"); }
  // Only where it stands: the inflater asks for its position before each read.
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override {
    const std::int64_t at = owner_.take_pos_;
    if ((Origin == TSeekOrigin::soCurrent && Offset == 0) || (Origin == TSeekOrigin::soBeginning && Offset == at))
      return at;
    throw EStreamError("Stream seek error");
  }

private:
  TInflateAhead& owner_;
};

TInflateAhead::TInflateAhead(TStream& Archive, std::int64_t Offset, std::int64_t CompressedSize, std::int64_t Size)
    : archive_(Archive), size_(Size), feed_pos_(Offset), feed_left_(CompressedSize) {
  Feed();
  worker_ = std::thread([this] { Work(); });
}

TInflateAhead::~TInflateAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void TInflateAhead::Feed() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (fed_all_ || fed_ == kBlocks) return;
    }
    // The block is the reader's until it is counted fed.
    Block& b = blocks_[feed_];
    if (!b.Bytes) b.Bytes = Fresh(kBlockSize);
    const std::int64_t want = std::min<std::int64_t>(static_cast<std::int64_t>(kBlockSize), feed_left_);
    std::int64_t got = 0;
    if (want > 0) {
      archive_.SetPosition(feed_pos_);
      for (std::int64_t n; got < want && (n = archive_.Read(b.Bytes.get() + got, want - got)) > 0;) got += n;
    }
    feed_pos_ += got;
    feed_left_ -= got;
    // Data that ends early is handed over as it is: the worker meets its end as the reader would.
    const bool last = got < want || feed_left_ == 0;
    bool wake;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (got > 0) {
        b.Count = static_cast<std::size_t>(got);
        ++fed_;
        feed_ = (feed_ + 1) % kBlocks;
      }
      fed_all_ = last;
      wake = worker_starves_;
    }
    if (wake) changed_.notify_all();
    if (last) return;
  }
}

std::int64_t TInflateAhead::Take(void* Buffer, std::int64_t Count) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (fed_ == 0 && !fed_all_ && !stop_) {
      worker_starves_ = true;
      if (reader_waits_) changed_.notify_all();
      changed_.wait(lock, [&] { return fed_ > 0 || fed_all_ || stop_; });
      worker_starves_ = false;
    }
    // Asked to stop, the worker is let run out of input.
    if (fed_ == 0 || stop_) return 0;
  }
  Block& b = blocks_[take_];
  const std::size_t n = std::min<std::size_t>(b.Count - taken_, static_cast<std::size_t>(Count));
  std::memcpy(Buffer, b.Bytes.get() + taken_, n);
  taken_ += n;
  take_pos_ += static_cast<std::int64_t>(n);
  if (taken_ == b.Count) {
    taken_ = 0;
    take_ = (take_ + 1) % kBlocks;
    std::lock_guard<std::mutex> lock(mutex_);
    --fed_;
  }
  return static_cast<std::int64_t>(n);
}

void TInflateAhead::Work() {
  try {
    TFed source(*this);
    TDecompressionStream inflater(source);
    std::uint32_t crc = 0;
    std::int64_t produced = 0;
    for (int k = 0;; k = (k + 1) % kPieces) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (ready_ == kPieces) {
          worker_waits_ = true;
          changed_.wait(lock, [&] { return stop_ || ready_ <= kPieces / 2; });
          worker_waits_ = false;
        }
        if (stop_) return;
      }
      // The piece is the worker's until it is counted ready.
      Piece& p = pieces_[k];
      if (!p.Bytes) p.Bytes = Fresh(kPieceSize);
      const std::int64_t want = std::min<std::int64_t>(static_cast<std::int64_t>(kPieceSize), size_ - produced);
      const std::int64_t got = want > 0 ? inflater.Read(p.Bytes.get(), want) : 0;
      crc = zip_crc32(crc, p.Bytes.get(), static_cast<std::size_t>(got));
      produced += got;
      p.Count = static_cast<std::size_t>(got);
      p.TotalIn = inflater.TotalIn();
      p.Last = got < want || produced >= size_;
      if (p.Last && got == want) {
        // All the bytes the entry states: the deflate data should end with them.
        end_of_stream_ = inflater.EndOfStream();
        std::uint8_t extra;
        more_data_ = !end_of_stream_ && inflater.Read(&extra, 1) != 0;
        crc_ = crc;
      }
      bool wake;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++ready_;
        wake = reader_waits_;
      }
      if (wake) changed_.notify_all();
      if (p.Last) return;
    }
  } catch (...) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      failure_ = std::current_exception();
    }
    changed_.notify_all();
  }
}

std::int64_t TInflateAhead::Read(void* Buffer, std::int64_t Count) {
  auto* out = static_cast<std::uint8_t*>(Buffer);
  std::int64_t copied = 0;
  while (copied < Count && !done_) {
    Feed();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      while (ready_ == 0 && !failure_) {
        if (worker_starves_ && !fed_all_ && fed_ < kBlocks) {
          lock.unlock();
          Feed();
          lock.lock();
          continue;
        }
        reader_waits_ = true;
        changed_.wait(lock);
        reader_waits_ = false;
      }
      // What the worker met where it stopped is met here, by the call that reaches it.
      if (ready_ == 0) std::rethrow_exception(failure_);
    }
    Piece& p = pieces_[next_];
    const std::size_t n = std::min<std::size_t>(p.Count - offset_, static_cast<std::size_t>(Count - copied));
    std::memcpy(out + copied, p.Bytes.get() + offset_, n);
    copied += static_cast<std::int64_t>(n);
    offset_ += n;
    total_in_ = p.TotalIn;
    if (offset_ == p.Count) {
      done_ = p.Last;
      offset_ = 0;
      next_ = (next_ + 1) % kPieces;
      bool wake;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        --ready_;
        wake = worker_waits_ && ready_ <= kPieces / 2;
      }
      if (wake) changed_.notify_all();
    }
  }
  return copied;
}

}  // namespace io
