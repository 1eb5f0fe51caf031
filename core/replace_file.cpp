#include "core/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include "core/error.h"

namespace core {
namespace {

std::atomic<unsigned> temp_counter{0};

// ".NAME." of the temporary names beside target NAME: ".NAME.PID.N.tmp".
std::string temp_prefix(const std::string& target) {
  return "." + std::filesystem::path(target).filename().string() + ".";
}

std::string temp_name(const std::string& folder, const std::string& target) {
  return folder + "/" + temp_prefix(target) + std::to_string(::getpid()) + "." + std::to_string(temp_counter++) +
         ".tmp";
}

// Removes what earlier saves of target left beside it when their process died (killed before its
// rename, or anywhere on a file system without nameless files): the temporary names of TempName whose
// process no longer runs. This process's own are left to it, as are those of a running process (or
// of one that reused the number).
void sweep_leftovers(const std::string& folder, const std::string& target) {
  const std::string prefix = temp_prefix(target);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  auto digits = [](std::string_view d) {
    return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
  };
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() < prefix.size() + 4 || !name.starts_with(prefix) || !name.ends_with(".tmp")) continue;
    const std::string_view numbers = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const std::size_t dot = numbers.find('.');
    pid_t pid = 0;
    if (dot == std::string_view::npos || !digits(numbers.substr(0, dot)) || !digits(numbers.substr(dot + 1)) ||
        std::from_chars(numbers.data(), numbers.data() + dot, pid).ec != std::errc() || pid <= 0 || pid == ::getpid())
      continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      (void)::unlinkat(::dirfd(dir), entry->d_name, 0);
  }
  ::closedir(dir);
}

int sync_fd(int fd) {
  int rc;
  do rc = ::fsync(fd);
  while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : errno;
}

}  // namespace

std::string file_error_text(const char* what, const std::string& path, int error) {
  return std::string("Cannot ") + what + " file \"" + path + "\". " + std::strerror(error);
}

ReplacingFile::ReplacingFile(std::string path) : path_(std::move(path)) {
  std::error_code ec;
  // Saving through a link replaces the file it points to, not the link.
  if (std::filesystem::is_symlink(path_, ec)) {
    const std::filesystem::path real = std::filesystem::weakly_canonical(path_, ec);
    if (!ec) path_ = real.string();
  }
  const std::filesystem::path parent = std::filesystem::path(path_).parent_path();
  folder_ = parent.empty() ? "." : parent.string();

  struct stat old {};
  const bool exists = ::stat(path_.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) throw Error(file_error_text("create", path_, EISDIR));
  if (exists && !S_ISREG(old.st_mode)) {
    // A device or a pipe has no contents to keep: it is written in place.
    direct_ = true;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) throw Error(file_error_text("create", path_, errno));
    buffer_ = std::make_unique<char[]>(kBufferSize);
    return;
  }
  // A file its owner made read-only is not replaced behind its back.
  if (exists && ::access(path_.c_str(), W_OK) != 0) throw Error(file_error_text("create", path_, errno));
  sweep_leftovers(folder_, path_);

  fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    throw Error(file_error_text("create", path_, errno));
  while (fd_ < 0) {
    named_ = temp_name(folder_, path_);
    fd_ = ::open(named_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) {
      const int error = errno;
      named_.clear();
      throw Error(file_error_text("create", path_, error));
    }
  }
  if (exists) {
    // The new contents keep the old file's permissions (and owner, where the process may give it).
    (void)::fchmod(fd_, old.st_mode & 07777);
    if (::geteuid() == 0) (void)::fchown(fd_, old.st_uid, old.st_gid);
  }
  buffer_ = std::make_unique<char[]>(kBufferSize);
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffered_ = 0;
  if (!named_.empty()) ::unlink(named_.c_str());
  named_.clear();
}

void ReplacingFile::fail(const char* what, int error) {
  discard();
  throw Error(file_error_text(what, path_, error));
}

void ReplacingFile::flush() {
  if (fd_ < 0) fail("write", EBADF);
  std::size_t done = 0;
  while (done < buffered_) {
    const ssize_t n = ::write(fd_, buffer_.get() + done, buffered_ - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write", errno);
    }
    if (n == 0) fail("write", ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  buffered_ = 0;
}

void ReplacingFile::write(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    if (buffered_ == kBufferSize) flush();
    const std::size_t take = std::min(size, kBufferSize - buffered_);
    std::memcpy(buffer_.get() + buffered_, p, take);
    buffered_ += take;
    p += take;
    size -= take;
  }
}

std::size_t ReplacingFile::read(void* data, std::size_t size) {
  flush();
  ssize_t n;
  do n = ::read(fd_, data, size);
  while (n < 0 && errno == EINTR);
  if (n < 0) fail("read", errno);
  return static_cast<std::size_t>(n);
}

std::int64_t ReplacingFile::seek(std::int64_t offset, int whence) {
  if (offset == 0 && whence == SEEK_CUR && fd_ >= 0) {
    // Asking for the position is frequent and needs no flush.
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) fail("seek in", errno);
    return static_cast<std::int64_t>(at) + static_cast<std::int64_t>(buffered_);
  }
  flush();
  const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (at < 0) fail("seek in", errno);
  return static_cast<std::int64_t>(at);
}

void ReplacingFile::commit() {
  flush();
  if (direct_) {
    const int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) fail("write", errno);
    return;
  }
  if (const int error = sync_fd(fd_)) fail("write", error);
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  if (named_.empty()) {
    // A new file: the nameless one is linked under the target's name at once, so that no moment
    // leaves a temporary name behind. An existing target makes the link fail (EEXIST); the temporary
    // name and the rename below replace it then.
    bool linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0;
    if (!linked && errno != EEXIST) linked = ::linkat(fd_, "", AT_FDCWD, path_.c_str(), AT_EMPTY_PATH) == 0;
    if (linked) {
      const int rc = ::close(fd_);
      fd_ = -1;
      if (rc != 0) fail("write", errno);
      sync_folder();
      return;
    }
  }
  if (named_.empty()) {
    // The nameless file gets a temporary name first: rename, unlike link, replaces what is there.
    const std::string name = temp_name(folder_, path_);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
        ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) != 0)
      fail("write", errno);
    named_ = name;
  }
  if (::close(fd_) != 0) {
    fd_ = -1;
    fail("write", errno);
  }
  fd_ = -1;
  if (::rename(named_.c_str(), path_.c_str()) != 0) fail("write", errno);
  named_.clear();
  sync_folder();
}

void ReplacingFile::sync_folder() noexcept {
  // Makes the new name itself durable; the file is complete under its name either way.
  const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)sync_fd(dir);
    ::close(dir);
  }
}

void replace_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  ReplacingFile file(path);
  file.write(bytes.data(), bytes.size());
  file.commit();
}

}  // namespace core
