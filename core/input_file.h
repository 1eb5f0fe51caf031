// A file opened to be read, by every road that reads a file by its name. Only a regular file is
// opened: a FIFO without a writer would keep the reader waiting, a device or the process table
// would give bytes without end, so anything else is refused before it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace core {

// The codes of the errors below (core::Error::code()).
enum InputFileError : int { kCannotOpenFile = 1, kCannotReadFile = 2 };

// What a file of mode `mode` (st_mode) is, for a message: "a directory", "a FIFO", "a socket", "a
// character device", "a block device" or "of another kind".
const char* FileKindText(unsigned mode);

// Opens `path` read-only (closed on exec) when it is a regular file: the descriptor, or -1 with errno
// set when the system refuses. Throws core::Error "PATH: not a regular file (KIND)" (kCannotOpenFile)
// for a directory, FIFO, socket or device, whose kind is known before anything waits on it.
int OpenRegularFile(const std::string& path);

class InputFile {
public:
  // Opens `path` (UTF-8) for reading. Throws core::Error (kCannotOpenFile) "cannot open PATH: REASON"
  // when the system refuses, and as OpenRegularFile for what is no regular file.
  explicit InputFile(std::string path);
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The same open file on a descriptor of its own, for another thread to read: it reads what this
  // one reads, whatever becomes of the file's name or of this object. Throws core::Error
  // (kCannotOpenFile) when the system has no descriptor to give.
  InputFile duplicate() const;

  // The path as given to the constructor.
  const std::string& path() const { return path_; }
  // The size the file had when it was opened.
  std::uint64_t size() const { return size_; }

  // Reads `count` bytes at `offset` into `out`. Throws core::Error (kCannotReadFile) "cannot read
  // "PATH": REASON", the
  // reason being "it became shorter while it was read" when the file ends before them.
  void read_at(std::uint64_t offset, void* out, std::size_t count) const;
  // Reads at most `count` bytes at `offset`; answers how many there were before the file's end.
  std::size_t read_some(std::uint64_t offset, void* out, std::size_t count) const;
  // The whole file from its start to its end, however far it has grown (one that gives no size, in
  // the process table, as it comes).
  std::vector<std::uint8_t> read_all() const;

private:
  InputFile() = default;
  [[noreturn]] void read_failed(int error) const;
  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// InputFile(path).read_all().
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

}  // namespace core
