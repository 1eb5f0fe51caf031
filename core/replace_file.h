// Saving a file so that a failed save leaves the file as it was: the bytes go to a temporary file in
// the target's folder, reach the disk, and only then does a rename put them under the target's name.
// The temporary file has no name while it is written where the file system allows it, so that even a
// killed process leaves nothing behind; elsewhere it is a hidden file beside the target that every
// failure removes. What a killed process left (a named temporary file, or the name given just before
// the rename) goes at the next save of the same target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace core {

class ReplacingFile {
public:
  // Opens the temporary file beside path (UTF-8); throws core::Error "Cannot create file "path".
  // <reason>" when the folder does not take it.
  explicit ReplacingFile(std::string path);
  // A file not committed is discarded: the target stays as it was.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Writes at the current position; failures throw core::Error "Cannot write file "path". <reason>".
  void write(const void* data, std::size_t size);
  // Reads from the current position what was written; answers the count.
  std::size_t read(void* data, std::size_t size);
  // Moves the position like lseek and answers the new one.
  std::int64_t seek(std::int64_t offset, int whence);

  // Flushes the bytes to the disk and puts them under the target's name (keeping the mode of the
  // file replaced); the folder entry is flushed too. Throws like write; the target then stays.
  void commit();
  // Drops what was written; the target stays. Never throws.
  void discard() noexcept;

  const std::string& path() const { return path_; }

private:
  void flush();
  void sync_folder() noexcept;
  [[noreturn]] void fail(const char* what, int error);

  std::string path_;  // the target, its symbolic links followed
  std::string folder_;
  std::string named_;    // the temporary file's name when it has one
  bool direct_ = false;  // a device or pipe, written in place
  static constexpr std::size_t kBufferSize = 1 << 16;
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::size_t buffered_ = 0;
};

// Writes bytes as the whole contents of path through a ReplacingFile.
void replace_file(const std::string& path, std::span<const std::uint8_t> bytes);

// "Cannot <what> file "path". <the system's text for error>", the message of every failed save.
std::string file_error_text(const char* what, const std::string& path, int error);

}  // namespace core
