#include "core/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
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
#include "core/input_file.h"

namespace core {
namespace {

std::atomic<unsigned> temp_counter{0};
std::atomic<int (*)(int)> commit_close{&::close};
std::atomic<int> nameless_file_refusal{0};

// ".NAME." of the temporary names beside target NAME: ".NAME.PID.N.tmp". A long name is cut at the
// start of a character and followed by a hash of the whole name, ".CUT~HASH.", so that the temporary
// name of every name a folder takes (255 bytes) stays within those 255 bytes.
constexpr std::size_t kWholeNameUpTo = 200, kCutNameTo = 190;

std::string temp_prefix(const std::string& target) {
  const std::string name = std::filesystem::path(target).filename().string();
  if (name.size() <= kWholeNameUpTo) return "." + name + ".";
  std::size_t cut = kCutNameTo;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return "." + name.substr(0, cut) + "~" + hex + ".";
}

std::string temp_name(const std::string& folder, const std::string& target) {
  return folder + "/" + temp_prefix(target) + std::to_string(::getpid()) + "." + std::to_string(temp_counter++) +
         ".tmp";
}

// Removes what earlier saves left in folder when their process died (killed before its rename, or
// anywhere on a file system without nameless files): the temporary names ".NAME.PID.N.tmp" of any
// target whose process no longer runs. The console names each report by its time, so that a leftover's
// own name is rarely saved again. This process's own are left to it, as are those of a running process
// (or of one that reused the number) and whatever is no regular file.
void sweep_leftovers(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  auto digits = [](std::string_view d) {
    return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
  };
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.size() < std::string_view(".N.1.2.tmp").size() || name.front() != '.' || !name.ends_with(".tmp")) continue;
    name = name.substr(1, name.size() - 5);  // NAME.PID.N
    const std::size_t counter_dot = name.rfind('.');
    if (counter_dot == std::string_view::npos || counter_dot == 0 || !digits(name.substr(counter_dot + 1))) continue;
    const std::size_t pid_dot = name.rfind('.', counter_dot - 1);
    if (pid_dot == std::string_view::npos || pid_dot == 0) continue;
    const std::string_view number = name.substr(pid_dot + 1, counter_dot - pid_dot - 1);
    pid_t pid = 0;
    if (!digits(number) || std::from_chars(number.data(), number.data() + number.size(), pid).ec != std::errc() ||
        pid <= 0 || pid == ::getpid())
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

namespace {

std::string not_regular_text(const std::string& path, unsigned mode) {
  return "Cannot create file \"" + path + "\". Not a regular file (" + FileKindText(mode) + ")";
}

}  // namespace

void set_commit_close_for_testing(int (*close_call)(int fd)) { commit_close = close_call ? close_call : &::close; }
void set_nameless_file_refusal_for_testing(int error) { nameless_file_refusal = error; }

ReplacingFile::ReplacingFile(std::string path, std::chrono::milliseconds device_wait)
    : path_(std::move(path)), device_wait_(device_wait) {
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
  if (exists && !S_ISREG(old.st_mode)) {
    // A FIFO or a socket would keep the save waiting for a reader, a directory is no file: refused
    // before anything is opened. A device has no contents to keep: it is written in place, without
    // ever waiting on it without end (the open does not wait for a line, a write waits device_wait).
    if (!S_ISCHR(old.st_mode) && !S_ISBLK(old.st_mode)) throw Error(not_regular_text(path_, old.st_mode));
    direct_ = true;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) throw Error(file_error_text("create", path_, errno));
    // The name may have changed hands since it was looked at.
    struct stat opened {};
    if (::fstat(fd_, &opened) != 0 || !(S_ISCHR(opened.st_mode) || S_ISBLK(opened.st_mode))) {
      ::close(fd_);
      fd_ = -1;
      throw Error(not_regular_text(path_, opened.st_mode));
    }
    buffer_ = std::make_unique<char[]>(kBufferSize);
    return;
  }
  // A file its owner made read-only is not replaced behind its back.
  if (exists && ::access(path_.c_str(), W_OK) != 0) throw Error(file_error_text("create", path_, errno));
  sweep_leftovers(folder_);

  if (const int refusal = nameless_file_refusal; refusal == 0)
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  else errno = refusal;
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
      if (direct_ && errno == EAGAIN) {
        wait_for_device();
        continue;
      }
      fail("write", errno);
    }
    if (n == 0) fail("write", ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  buffered_ = 0;
}

void ReplacingFile::wait_for_device() {
  const auto deadline = std::chrono::steady_clock::now() + device_wait_;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd_, POLLOUT, 0};
    const int rc = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(left.count())) : 0;
    if (rc > 0) return;  // writable, or an error the next write reports
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) fail("write", errno);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(device_wait_.count()) / 1000);
    discard();
    throw Error("Cannot write file \"" + path_ + "\". The device took no bytes for " + seconds + " s");
  }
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
      struct stat linked_file {};
      const bool known = ::fstat(fd_, &linked_file) == 0;
      const int rc = commit_close.load()(fd_);
      fd_ = -1;
      if (rc != 0) {
        // A failed save leaves the folder as it was: the name goes again, while it is still this file's.
        const int error = errno;
        struct stat there {};
        if (known && ::lstat(path_.c_str(), &there) == 0 && there.st_dev == linked_file.st_dev &&
            there.st_ino == linked_file.st_ino)
          (void)::unlink(path_.c_str());
        fail("write", error);
      }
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
  if (commit_close.load()(fd_) != 0) {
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
