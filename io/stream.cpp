/*
 * Implements the byte streams: the base class builds sizes, exact reads and writes, and copying
 * from the virtual Read, Write and Seek, which each stream supplies for memory or a file. Memory
 * streams share one pointer, size and position, which TMemoryStream must refresh with sync after
 * each change to its bytes. File failures raised as core::Error are turned into EStreamError with
 * the same text.
 */
#include "io/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "core/input_file.h"

namespace io {

std::int64_t TStream::GetSize() {
  // Measures by seeking to the end, so the old position is taken first and put back last; a stream
  // that can't seek both ways must override this.
  std::int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TStream::SetSize(std::int64_t) { throw EStreamError("Stream size can not be changed"); }

void TStream::ReadBuffer(void* Buffer, std::int64_t Count) {
  // Makes one Read call and doesn't try again, so a Read override has to fill Count whenever that
  // many bytes remain. Count 0 passes if Read returns 0.
  if (Count < 0 || Read(Buffer, Count) != Count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, std::int64_t Count) {
  if (Count < 0 || Write(Buffer, Count) != Count) throw EStreamError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& Source, std::int64_t Count) {
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.GetSize();
  }
  std::int64_t total = Count;
  // The extra byte keeps the buffer from being empty when Count is 0, and makes the largest piece
  // 65537 bytes: 100000 bytes go as 65537 and 34463.
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(std::min<std::int64_t>(Count, 65536)) + 1);
  while (Count > 0) {
    std::int64_t n = std::min<std::int64_t>(Count, static_cast<std::int64_t>(buf.size()));
    // A source that ends early raises here; the pieces already written stay in this stream.
    Source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    Count -= n;
  }
  return total;
}

void TCustomMemoryStream::SetPointer(const std::uint8_t* P, std::int64_t Size) {
  memory_ = P;
  size_ = Size < 0 ? 0 : Size;
  position_ = 0;
}

std::int64_t TCustomMemoryStream::Read(void* Buffer, std::int64_t Count) {
  // Also covers a position past the end, where size_ - position_ would be negative.
  if (Count <= 0 || position_ >= size_) return 0;
  std::int64_t n = std::min(Count, size_ - position_);
  std::memcpy(Buffer, memory_ + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TCustomMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  std::int64_t base = Origin == TSeekOrigin::soBeginning ? 0 : Origin == TSeekOrigin::soCurrent ? position_ : size_;
  std::int64_t target = base + Offset;
  // Checked before position_ is assigned, so a refused seek leaves the position as it was. With
  // size_ 10, soEnd and -4 give 6, while -11 raises.
  if (target < 0) throw EStreamError("Stream seek error");
  // A position past the end is allowed, as for files; reads there return nothing.
  position_ = target;
  return position_;
}

void TPointerMemoryStream::SetPointer(const void* P, std::int64_t Size) {
  // The class name is needed: an unqualified SetPointer would find this same method and call
  // itself without end.
  TCustomMemoryStream::SetPointer(static_cast<const std::uint8_t*>(P), Size);
}

// Raises even for Count 0, so WriteBuffer with 0 bytes raises here too.
std::int64_t TPointerMemoryStream::Write(const void*, std::int64_t) { throw EStreamError("Stream write error"); }

TMemoryStream::TMemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) { sync(); }

std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  std::int64_t end = position_ + Count;
  // Only grows, so writing in the middle keeps the bytes behind it. After a seek past the end the
  // gap is filled with zeros: 10 bytes, position 20 and Count 5 give 25 bytes, with 10 to 19 zero.
  if (end > static_cast<std::int64_t>(bytes_.size())) bytes_.resize(static_cast<std::size_t>(end));
  std::memcpy(bytes_.data() + position_, Buffer, static_cast<std::size_t>(Count));
  position_ = end;
  // The resize may have moved the block, which would leave memory_ pointing at freed bytes.
  sync();
  return Count;
}

void TMemoryStream::SetSize(std::int64_t NewSize) {
  if (NewSize < 0) throw EStreamError("Stream size can not be changed");
  bytes_.resize(static_cast<std::size_t>(NewSize));
  // Growing adds zero bytes and keeps the position; shrinking pulls it back to the new end.
  if (position_ > NewSize) position_ = NewSize;
  sync();
}

void TMemoryStream::Clear() {
  bytes_.clear();
  position_ = 0;
  sync();
}

void TMemoryStream::LoadFromFile(const std::string& Path) {
  try {
    // When the read raises, nothing has been assigned yet: the old bytes and position remain.
    bytes_ = core::ReadWholeFile(Path);
  } catch (const core::Error& e) {
    throw EStreamError(e.what());
  }
  position_ = 0;
  sync();
}

void TMemoryStream::SaveToFile(const std::string& Path) const {
  try {
    core::replace_file(Path, bytes_);
  } catch (const EStreamError&) {
    throw;
  } catch (const core::Error& e) {
    throw EStreamError(e.what());
  }
}

TFileStream::TFileStream(const std::string& Path, Mode M) {
  if (M == fmCreate) {
    // Truncates an existing file and also allows reading back; C requires a Seek between writing
    // and then reading.
    file_ = std::fopen(Path.c_str(), "w+b");
  } else {
    // Only a regular file is read: a FIFO without a writer would keep the reader waiting.
    int fd = -1;
    try {
      fd = core::OpenRegularFile(Path);
    } catch (const core::Error& e) {
      throw EStreamError(e.what());
    }
    // Once fdopen succeeds, the FILE owns the descriptor and fclose closes it. On failure it must
    // be closed here, with errno saved because close may change it before the message below uses
    // it.
    if (fd >= 0 && !(file_ = ::fdopen(fd, "rb"))) {
      const int error = errno;
      ::close(fd);
      errno = error;
    }
  }
  if (!file_) {
    throw EStreamError((M == fmCreate ? "Cannot create file \"" : "Cannot open file \"") + Path + "\". " +
                       std::strerror(errno));
  }
}

TFileStream::~TFileStream() {
  if (file_) std::fclose(file_);
}

std::int64_t TFileStream::Read(void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  return static_cast<std::int64_t>(std::fread(Buffer, 1, static_cast<std::size_t>(Count), file_));
}

std::int64_t TFileStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  return static_cast<std::int64_t>(std::fwrite(Buffer, 1, static_cast<std::size_t>(Count), file_));
}

std::int64_t TFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  int whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET : Origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  if (fseeko(file_, static_cast<off_t>(Offset), whence) != 0) throw EStreamError("Stream seek error");
  // fseeko reports only success, so the new position is asked for separately; GetPosition and
  // GetSize rely on it.
  return static_cast<std::int64_t>(ftello(file_));
}

namespace {

// The stream's failures are the library's stream errors, with the file's own message.
template <class F>
auto AsStreamError(F&& f) {
  try {
    // The return type follows f, so the same wrapper serves calls that give a number, a pointer or
    // nothing.
    return f();
  } catch (const EStreamError&) {
    throw;
  } catch (const core::Error& e) {
    throw EStreamError(e.what());
  }
}

}  // namespace

TReplacingFileStream::TReplacingFileStream(const std::string& Path)
    : file_(AsStreamError([&] { return std::make_unique<core::ReplacingFile>(Path); })) {}

std::int64_t TReplacingFileStream::Read(void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  return AsStreamError([&] { return static_cast<std::int64_t>(file_->read(Buffer, static_cast<std::size_t>(Count))); });
}

std::int64_t TReplacingFileStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0) return 0;
  AsStreamError([&] { file_->write(Buffer, static_cast<std::size_t>(Count)); });
  // A failure has to arrive as an exception from write; there is no short count here.
  return Count;
}

std::int64_t TReplacingFileStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  const int whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET
                     : Origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                        : SEEK_END;
  return AsStreamError([&] { return file_->seek(Offset, whence); });
}

void TReplacingFileStream::Commit() {
  AsStreamError([&] { file_->commit(); });
}

}  // namespace io
