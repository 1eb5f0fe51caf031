#include "core/input_file.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/command_line.h"
#include "core/error.h"

namespace core {

const char* FileKindText(unsigned mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "of another kind";
}

namespace {

[[noreturn]] void NotRegular(const std::string& path, mode_t mode) {
  throw Error(path + ": not a regular file (" + FileKindText(mode) + ")", kCannotOpenFile);
}

}  // namespace

int OpenRegularFile(const std::string& path) {
  // The kind is checked before opening (opening a device may act on it), and again on what was
  // opened, without waiting for a writer, in case the name changed hands meanwhile.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) NotRegular(path, st.st_mode);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    NotRegular(path, st.st_mode);
  }
  // Reads of a regular file never wait anyway; the flag goes so that the descriptor is plain.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

InputFile::InputFile(std::string path) : path_(std::move(path)) {
  fd_ = OpenRegularFile(path_);
  if (fd_ < 0) throw Error(CannotOpen(path_, errno), kCannotOpenFile);
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  size_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
}

InputFile InputFile::duplicate() const {
  InputFile copy;
  copy.fd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (copy.fd_ < 0) throw Error(CannotOpen(path_, errno), kCannotOpenFile);
  copy.path_ = path_;
  copy.size_ = size_;
  return copy;
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void InputFile::read_failed(int error) const {
  throw Error("cannot read \"" + path_ + "\": " +
                  (error ? std::string(std::strerror(error)) : std::string("it became shorter while it was read")),
              kCannotReadFile);
}

std::size_t InputFile::read_some(std::uint64_t offset, void* out, std::size_t count) const {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, static_cast<char*>(out) + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) read_failed(errno);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void InputFile::read_at(std::uint64_t offset, void* out, std::size_t count) const {
  if (read_some(offset, out, count) != count) read_failed(0);
}

std::vector<std::uint8_t> InputFile::read_all() const {
  // One read of the size the file has; a file that grows meanwhile is read on to its end.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size_));
  bytes.resize(read_some(0, bytes.data(), bytes.size()));
  for (std::uint8_t chunk[65536];;) {
    const std::size_t n = read_some(bytes.size(), chunk, sizeof chunk);
    if (n == 0) return bytes;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) { return InputFile(path).read_all(); }

}  // namespace core
