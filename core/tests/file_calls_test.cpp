// What the file code does when a call fails, or must make a call, that no test file system shows: the
// program defines its own fstat, fsync, linkat and pread, found before the C library's by every library
// it loads, which fail on request, note each sync, play a system without /proc, or are interrupted by a
// signal (every other call goes on to the C library).
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/input_file.h"
#include "core/replace_file.h"
#include "core/testing/temp_dir.h"

namespace {

std::atomic<int> g_fstat_failure{0};    // the errno the next fstat fails with (0: none)
std::atomic<unsigned> g_fstat_kind{0};  // the file kind (S_IF...) the next fstat reports (0: the real one)
std::atomic<bool> g_noting_syncs{false};
std::atomic<bool> g_without_proc{false};  // links through /proc/self/fd fail as where /proc is not mounted
std::atomic<int> g_proc_links_refused{0};
std::atomic<int> g_pread_failures{0};  // preads to fail with g_pread_error before one goes on
std::atomic<int> g_pread_error{0};
std::atomic<int> g_pread_calls_left{-1};  // preads before the file reads as ended (-1: no limit)
std::mutex g_mutex;

struct Synced {
  dev_t device;
  ino_t inode;
  bool folder;
};
std::vector<Synced> g_synced;

template <class Call>
Call next_call(const char* name) {
  return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

int real_fstat(int fd, struct stat* st) {
  static const auto next = next_call<int (*)(int, struct stat*)>("fstat");
  return next(fd, st);
}

}  // namespace

extern "C" int fstat(int fd, struct stat* st) noexcept {
  if (const int error = g_fstat_failure.exchange(0)) {
    errno = error;
    return -1;
  }
  const int rc = real_fstat(fd, st);
  if (const unsigned kind = g_fstat_kind.exchange(0); kind != 0 && rc == 0)
    st->st_mode = (st->st_mode & ~S_IFMT) | kind;
  return rc;
}

extern "C" int fsync(int fd) noexcept {
  static const auto next = next_call<int (*)(int)>("fsync");
  struct stat st {};
  if (g_noting_syncs && real_fstat(fd, &st) == 0) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_synced.push_back({st.st_dev, st.st_ino, S_ISDIR(st.st_mode)});
  }
  return next(fd);
}

extern "C" int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) noexcept {
  static const auto next = next_call<int (*)(int, const char*, int, const char*, int)>("linkat");
  if (!g_without_proc) return next(from_folder, from, to_folder, to, flags);
  if (std::strncmp(from, "/proc/", 6) == 0) {
    ++g_proc_links_refused;
    errno = ENOENT;
    return -1;
  }
  // A link by descriptor (which needs a privilege the test may lack) is made through /proc meanwhile.
  if ((flags & AT_EMPTY_PATH) && *from == '\0') {
    const std::string self = "/proc/self/fd/" + std::to_string(from_folder);
    return next(AT_FDCWD, self.c_str(), to_folder, to, AT_SYMLINK_FOLLOW);
  }
  return next(from_folder, from, to_folder, to, flags);
}

// A read fails as asked (EINTR: a signal came first); one that succeeds leaves errno as it was, as
// the system may. Past the limit the file reads as ended, errno cleared: a read that never stops
// trying reports the file shorter rather than spinning.
extern "C" ssize_t pread(int fd, void* out, size_t count, off_t offset) {
  static const auto next = next_call<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
  if (g_pread_calls_left == 0) {
    errno = 0;
    return 0;
  }
  if (g_pread_calls_left > 0) --g_pread_calls_left;
  if (g_pread_failures > 0) {
    --g_pread_failures;
    errno = g_pread_error;
    return -1;
  }
  const int before = errno;
  const ssize_t n = next(fd, out, count, offset);
  if (n >= 0) errno = before;
  return n;
}

namespace core {
namespace {

// The lowest free descriptor: what the next open takes.
int NextDescriptor() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(fd);
  return fd;
}

// A file whose kind cannot be checked once opened is refused with the cause, its descriptor closed (an
// open that fails gives -1 and the cause in errno).
TEST(FileCalls, AnOpenedFileThatCannotBeLookedAtIsRefusedAndClosed) {
  testing::TempDir dir("thc_file_calls");
  const std::string path = dir.file("log.txt");
  core::replace_file(path, std::vector<std::uint8_t>{'a', 'b'});
  const int free_before = NextDescriptor();
  g_fstat_failure = EOVERFLOW;
  try {
    InputFile file(path);
    ADD_FAILURE() << "opened although its kind could not be checked";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(std::strerror(EOVERFLOW)), std::string::npos) << e.what();
    EXPECT_EQ(e.code(), kCannotOpenFile);
  }
  g_fstat_failure = EOVERFLOW;
  errno = 0;
  EXPECT_EQ(OpenRegularFile(path), -1);
  EXPECT_EQ(errno, EOVERFLOW);
  g_fstat_failure = 0;
  EXPECT_EQ(NextDescriptor(), free_before) << "the descriptor was left open";
  EXPECT_EQ(InputFile(path).size(), 2u);
}

// A name that was a regular file when looked at but names a FIFO once opened (it changed hands
// between the two) is refused as what it has become, and its descriptor closed.
TEST(FileCalls, AFileThatIsNoLongerRegularOnceOpenedIsRefusedAndClosed) {
  testing::TempDir dir("thc_file_calls");
  const std::string path = dir.file("log.txt");
  core::replace_file(path, std::vector<std::uint8_t>{'a', 'b'});
  const int free_before = NextDescriptor();
  g_fstat_kind = S_IFIFO;
  try {
    InputFile file(path);
    ADD_FAILURE() << "opened although it is no regular file";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), path + ": not a regular file (a FIFO)");
    EXPECT_EQ(e.code(), kCannotOpenFile);
  }
  g_fstat_kind = 0;
  EXPECT_EQ(NextDescriptor(), free_before) << "the descriptor was left open";
}

// Every way a save takes (a new file named at once, an old one replaced, and the temporary name renamed
// where files cannot be nameless) syncs the file's bytes and then its folder, so that the new name
// survives a power loss and never names a file whose bytes are not on the disk.
TEST(FileCalls, ASaveSyncsTheFileAndThenItsFolder) {
  struct Case {
    const char* name;
    bool existing;
    int nameless_refusal;
  } cases[] = {{"new file", false, 0}, {"replaced file", true, 0}, {"no nameless files", false, EOPNOTSUPP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir("thc_file_calls");
    const std::string path = dir.file("book.xls");
    if (c.existing) core::replace_file(path, std::vector<std::uint8_t>{'o', 'l', 'd'});
    set_nameless_file_refusal_for_testing(c.nameless_refusal);
    g_synced.clear();
    g_noting_syncs = true;
    core::replace_file(path, std::vector<std::uint8_t>{'n', 'e', 'w'});
    g_noting_syncs = false;
    set_nameless_file_refusal_for_testing(0);

    struct stat file {
    }, folder{};
    ASSERT_EQ(::stat(path.c_str(), &file), 0);
    ASSERT_EQ(::stat(dir.path().c_str(), &folder), 0);
    int file_at = -1, folder_at = -1;
    for (int i = 0; i < static_cast<int>(g_synced.size()); ++i) {
      const Synced& s = g_synced[i];
      if (s.device == file.st_dev && s.inode == file.st_ino && file_at < 0) file_at = i;
      if (s.folder && s.device == folder.st_dev && s.inode == folder.st_ino) folder_at = i;
    }
    EXPECT_GE(file_at, 0) << "the file's bytes were not synced";
    EXPECT_GT(folder_at, file_at) << "the folder was not synced after the file";
  }
}

// Where /proc is not mounted, the nameless file of a save is linked by its descriptor, under the
// target's name or, when one is there, under the temporary name the rename takes away.
TEST(FileCalls, WithoutProcTheNamelessFileIsLinkedByItsDescriptor) {
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "replaced file" : "new file");
    testing::TempDir dir("thc_file_calls");
    const std::string path = dir.file("book.xlsx");
    if (existing) core::replace_file(path, std::vector<std::uint8_t>{'o', 'l', 'd'});
    g_proc_links_refused = 0;
    g_without_proc = true;
    try {
      core::replace_file(path, std::vector<std::uint8_t>{'n', 'e', 'w'});
    } catch (const Error& e) {
      ADD_FAILURE() << e.what();
    }
    g_without_proc = false;
    EXPECT_GT(g_proc_links_refused, 0);
    EXPECT_EQ(InputFile(path).read_all(), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
    std::size_t names = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++names;
    EXPECT_EQ(names, 1u);
  }
}

// A save whose temporary file has a name (where the folder takes no nameless file) forgets that name
// once it is committed or discarded: a file put under the same name afterwards (another save's, the
// names are reused) is not removed when the save goes.
TEST(FileCalls, ASaveDoneWithItsTemporaryNameLeavesThatNameAlone) {
  for (const bool committed : {true, false}) {
    SCOPED_TRACE(committed ? "committed" : "discarded");
    testing::TempDir dir("thc_file_calls");
    const std::string path = dir.file("book.xls");
    set_nameless_file_refusal_for_testing(EOPNOTSUPP);
    std::string temporary;
    {
      ReplacingFile file(path);
      set_nameless_file_refusal_for_testing(0);
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) temporary = entry.path().string();
      ASSERT_FALSE(temporary.empty()) << "no temporary file under a name";
      file.write("new", 3);
      if (committed) file.commit();
      else file.discard();
      core::replace_file(temporary, std::vector<std::uint8_t>{'o', 't', 'h', 'e', 'r'});
    }
    EXPECT_TRUE(std::filesystem::exists(temporary)) << temporary;
    EXPECT_EQ(std::filesystem::exists(path), committed);
  }
}

// A read the system interrupts is made again, and only then: the one that succeeds (errno still
// EINTR) is taken as it is, reading on from its bytes. A read that fails otherwise is reported with
// its cause, not tried again.
TEST(FileCalls, AnInterruptedReadIsMadeAgainAndAFailedOneReported) {
  testing::TempDir dir("thc_file_calls");
  const std::string path = dir.file("log.txt");
  core::replace_file(path, std::vector<std::uint8_t>{'0', '1', '2', '3', '4', '5'});
  const InputFile file(path);
  struct Limited {
    Limited() { g_pread_calls_left = 8; }
    ~Limited() { g_pread_calls_left = -1, g_pread_failures = 0; }
  } limited;
  g_pread_error = EINTR;
  g_pread_failures = 2;
  char back[4] = {};
  try {
    file.read_at(1, back, 4);
  } catch (const Error& e) {
    ADD_FAILURE() << e.what();
  }
  EXPECT_EQ(std::string(back, 4), "1234");
  g_pread_failures = 2;
  try {
    EXPECT_EQ(file.read_all(), (std::vector<std::uint8_t>{'0', '1', '2', '3', '4', '5'}));
  } catch (const Error& e) {
    ADD_FAILURE() << e.what();
  }
  // Three reads each (two interrupted, the one that succeeds) and the read of the end.
  EXPECT_EQ(g_pread_calls_left, 8 - 3 - 3 - 1);

  g_pread_calls_left = 8;
  g_pread_error = EIO;
  g_pread_failures = 1;
  try {
    file.read_at(0, back, 4);
    ADD_FAILURE() << "a failed read was not reported";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot read \"" + path + "\": " + std::strerror(EIO));
    EXPECT_EQ(e.code(), kCannotReadFile);
  }
  EXPECT_EQ(g_pread_calls_left, 7);
}

}  // namespace
}  // namespace core
