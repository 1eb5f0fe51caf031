#include "io/inflate_ahead.h"

#include <algorithm>
#include <cstring>

#include "core/memory.h"
#include "io/crc32.h"
#include "io/stream.h"
#include "io/zlib_streams.h"

namespace io {

TInflateAhead::TInflateAhead(std::unique_ptr<std::uint8_t[]> Compressed, std::size_t CompressedSize, std::int64_t Size)
    : compressed_(std::move(Compressed)), compressed_size_(CompressedSize), size_(Size) {
  worker_ = std::thread([this] { Work(); });
}

std::unique_ptr<std::uint8_t[]> TInflateAhead::Fresh(std::size_t Size) {
  auto p = std::make_unique_for_overwrite<std::uint8_t[]>(Size);
  core::prefault_for_writing(p.get(), Size);
  return p;
}

TInflateAhead::~TInflateAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void TInflateAhead::Work() {
  try {
    TPointerMemoryStream source(compressed_.get(), static_cast<std::int64_t>(compressed_size_));
    TDecompressionStream inflater(source, static_cast<std::int64_t>(compressed_size_));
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
      crc = crc32_update(crc, p.Bytes.get(), static_cast<std::size_t>(got));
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
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (ready_ == 0 && !failure_) {
        reader_waits_ = true;
        changed_.wait(lock, [&] { return ready_ > 0 || failure_; });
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
