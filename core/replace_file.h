// Saving a file so that a failed save leaves the file as it was: the bytes go to a temporary file in
// the target's folder, reach the disk, and only then does a rename put them under the target's name.
// The temporary file has no name while it is written where the file system allows it, so that even a
// killed process leaves nothing behind; elsewhere it is a hidden file beside the target that every
// failure removes. What a killed process left (a named temporary file, or the name given just before
// the rename) goes at the next save into the same folder, whatever file it was saving.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace core {

// How long a save to a device waits for the device to take more bytes before it fails.
inline constexpr std::chrono::milliseconds kDeviceWait{10000};

class ReplacingFile {
public:
  // Opens the temporary file beside path (UTF-8); throws core::Error "Cannot create file "path".
  // <reason>" when the folder does not take it. A target that is a device (one the user named on
  // purpose, /dev/null or a terminal) is written in place, and a write it takes nothing of for
  // device_wait fails; any other target that is no regular file (a FIFO, a socket, a directory)
  // is refused before anything waits on it.
  explicit ReplacingFile(std::string path, std::chrono::milliseconds device_wait = kDeviceWait);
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

  // The target's path, a symbolic link already followed to the file it names.
  const std::string& path() const { return path_; }

private:
  void flush();
  // Waits until the device takes bytes again; fails once it has taken none for device_wait_.
  void wait_for_device();
  void sync_folder() noexcept;
  [[noreturn]] void fail(const char* what, int error);

  std::string path_;  // the target, its symbolic links followed
  std::string folder_;
  std::string named_;    // the temporary file's name when it has one
  bool direct_ = false;  // a device, written in place
  std::chrono::milliseconds device_wait_;
  static constexpr std::size_t kBufferSize = 1 << 16;
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::size_t buffered_ = 0;
};

// The call that closes the new file in commit(): close(2), or what a test puts in its place to see
// what a failing close does (nullptr puts close(2) back).
void set_commit_close_for_testing(int (*close_call)(int fd));

// 0 lets the constructor ask for a nameless file (O_TMPFILE); an errno makes that request fail with
// it, as a file system without nameless files or a failing one answers.
void set_nameless_file_refusal_for_testing(int error);

// Writes bytes as the whole contents of path through a ReplacingFile.
void replace_file(const std::string& path, std::span<const std::uint8_t> bytes);

// "Cannot <what> file "path". <the system's text for error>", the message of every failed save.
std::string file_error_text(const char* what, const std::string& path, int error);

}  // namespace core
