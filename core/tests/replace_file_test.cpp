#include "core/replace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/testing/require_tool.h"
#include "core/testing/small_disk.h"
#include "core/testing/bound_socket.h"
#include "core/testing/temp_dir.h"
#include "core/testing/time_factor.h"

namespace core {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

TEST(ReplaceFile, ReplacesKeepingTheModeAndWritesThroughALink) {
  testing::TempDir dir("thc_replace");
  const std::string target = dir.file("book.xlsx");
  Put(target, "old contents");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(target, dir.file("link.xlsx"));

  replace_file(dir.file("link.xlsx"), std::vector<std::uint8_t>{'n', 'e', 'w'});

  EXPECT_EQ(Slurp(target), "new");
  EXPECT_TRUE(fs::is_symlink(dir.file("link.xlsx")));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(dir.path()).size(), 2u);
}

// A file that did not exist gets the permissions any new file gets here (0666 less the umask), not
// those of a file it replaces.
TEST(ReplaceFile, ANewFileGetsTheUsualPermissions) {
  testing::TempDir dir("thc_replace");
  const mode_t mask = ::umask(022);
  replace_file(dir.file("new.xlsx"), std::vector<std::uint8_t>{'n'});
  ::umask(mask);
  EXPECT_EQ(Slurp(dir.file("new.xlsx")), "n");
  EXPECT_EQ(fs::status(dir.file("new.xlsx")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST(ReplaceFile, SeeksAndReadsBackWhatWasWritten) {
  testing::TempDir dir("thc_replace");
  ReplacingFile file(dir.file("a.bin"));
  file.write("hello world", 11);
  EXPECT_EQ(file.seek(0, SEEK_CUR), 11);
  file.seek(0, SEEK_SET);
  file.write("J", 1);
  file.seek(6, SEEK_SET);
  char back[5];
  errno = EINTR;  // left by an earlier interrupted call: the read that succeeds is not tried again
  ASSERT_EQ(file.read(back, 5), 5u);
  EXPECT_EQ(std::string(back, 5), "world");
  file.commit();
  EXPECT_EQ(Slurp(dir.file("a.bin")), "Jello world");
}

// A seek from the current position counts from the end of what was written, bytes still buffered
// included; one past the end leaves a hole of zero bytes.
TEST(ReplaceFile, SeeksFromTheCurrentPositionCountFromTheBufferedEnd) {
  testing::TempDir dir("thc_replace");
  ReplacingFile file(dir.file("a.bin"));
  file.write("abc", 3);
  EXPECT_EQ(file.seek(1, SEEK_CUR), 4);
  file.write("d", 1);
  EXPECT_EQ(file.seek(0, SEEK_CUR), 5);
  EXPECT_EQ(file.seek(-2, SEEK_CUR), 3);
  file.write("_", 1);
  EXPECT_EQ(file.seek(0, SEEK_CUR), 4);
  file.commit();
  EXPECT_EQ(Slurp(dir.file("a.bin")), std::string("abc_d"));
}

// A step that fails ends the save: the file goes at once, and a commit after it fails too, making
// nothing of the bytes written before.
// The save's descriptor is given up with it: a file the program opens next may take its number,
// and neither the commit tried after the failure nor the save's end may touch that file.
TEST(ReplaceFile, AFailedStepEndsTheSave) {
  for (const bool old : {false, true}) {
    SCOPED_TRACE(old ? "replacing a file" : "a new file");
    testing::TempDir dir("thc_replace");
    testing::TempDir elsewhere("thc_replace_other");
    const std::string target = dir.file("report.xls");
    const std::string bystander = elsewhere.file("log.txt");
    Put(bystander, "log");
    if (old) Put(target, "old");
    int other = -1;
    {
      ReplacingFile file(target);
      file.write("abc", 3);
      try {
        file.seek(-1, SEEK_SET);
        ADD_FAILURE() << "a seek before the start did not fail";
      } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), file_error_text("seek in", target, EINVAL));
      }
      other = ::open(bystander.c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(other, 0);
      EXPECT_THROW(file.commit(), Error);
    }
    EXPECT_NE(::fcntl(other, F_GETFD), -1) << "the other file was closed";
    ::close(other);
    EXPECT_EQ(Slurp(bystander), "log");
    EXPECT_EQ(Names(dir.path()), old ? std::vector<std::string>{"report.xls"} : std::vector<std::string>{});
    if (old) {
      EXPECT_EQ(Slurp(target), "old");
    }
  }
}

// A read right after a write, with no seek between, reads on from the end of what was written: the
// written bytes reach the file first, in their place.
TEST(ReplaceFile, AReadAfterAWriteReadsOnFromIt) {
  testing::TempDir dir("thc_replace");
  ReplacingFile file(dir.file("a.bin"));
  file.write("hello world", 11);
  file.seek(0, SEEK_SET);
  file.write("Jel", 3);
  char back[5];
  ASSERT_EQ(file.read(back, 5), 5u);
  EXPECT_EQ(std::string(back, 5), "lo wo");
  file.commit();
  EXPECT_EQ(Slurp(dir.file("a.bin")), "Jello world");
}

// A write larger than what is left of the buffer after a small one fills the buffer, writes it out
// and goes on: the file holds every byte in order.
TEST(ReplaceFile, AWriteLargerThanTheBufferAfterASmallOneKeepsEveryByte) {
  testing::TempDir dir("thc_replace");
  std::string small = "head:";
  std::string large(200003, '\0');  // several buffers
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + i % 26 + i / 4096 % 3);
  ReplacingFile file(dir.file("big.bin"));
  file.write(small.data(), small.size());
  file.write(large.data(), large.size());
  file.write(small.data(), small.size());
  file.commit();
  EXPECT_TRUE(Slurp(dir.file("big.bin")) == small + large + small);
}

// A save abandoned by an exception, and one whose process is killed, leave the old file and nothing else.
TEST(ReplaceFile, AnUnfinishedSaveLeavesTheOldFileAlone) {
  testing::TempDir dir("thc_replace");
  const std::string target = dir.file("report.xls");
  Put(target, "the good file");
  const std::string half(300000, 'x');
  try {
    ReplacingFile file(target);
    file.write(half.data(), half.size());
    throw std::runtime_error("the writer failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(Slurp(target), "the good file");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"report.xls"});

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ReplacingFile file(target);
    file.write(half.data(), half.size());
    file.seek(0, SEEK_CUR);
    ::kill(::getpid(), SIGKILL);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(Slurp(target), "the good file");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"report.xls"});
}

// A save killed just before its rename (or anywhere, where the file system has no nameless files)
// leaves a hidden ".NAME.PID.N.tmp" beside the file: the next save into that folder removes those of
// processes that are gone, whatever file they were saving (reports are named by their time, so that
// the same name rarely comes again), and leaves this process's own, those of running processes and
// names of any other form.
TEST(ReplaceFile, TheNextSaveSweepsWhatKilledSavesLeft) {
  testing::TempDir dir("thc_replace");
  const std::string target = dir.file("report.xls");
  Put(target, "the good file");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child), parent = std::to_string(::getppid()),
                    self = std::to_string(::getpid());
  const std::string cut = std::string(190, 'r') + "~0123456789abcdef";
  const std::vector<std::string> swept = {".report.xls." + dead + ".0.tmp",
                                          ".report.xls." + dead + ".17.tmp",
                                          ".温湿度1历史记录2024年5月6日7时8分9秒.xls." + dead + ".0.tmp",
                                          ".other." + dead + ".3.tmp",
                                          ".a.b.c." + dead + ".0.tmp",
                                          "." + cut + "." + dead + ".2.tmp"};
  std::vector<std::string> kept = {".report.xls." + parent + ".0.tmp",
                                   ".report.xls." + self + ".3.tmp",
                                   ".other.xls." + parent + ".0.tmp",
                                   ".report.xls." + dead + ".x.tmp",
                                   "report.xls." + dead + ".0.tmp",
                                   ".report.xls." + dead + ".0.tmp.bak",
                                   ".." + dead + ".0.tmp",
                                   ".other." + dead + "..tmp",
                                   ".other.x" + dead + ".0.tmp",
                                   "." + dead + ".0.tmp",
                                   ".other.xls." + dead + ".tmp"};
  for (const std::string& name : swept) Put(dir.file(name), "half a report");
  for (const std::string& name : kept) Put(dir.file(name), "not ours to remove");
  fs::create_directory(dir.file(".report.xls." + dead + ".1.tmp"));
  kept.push_back(".report.xls." + dead + ".1.tmp");

  replace_file(target, std::vector<std::uint8_t>{'n', 'e', 'w'});

  EXPECT_EQ(Slurp(target), "new");
  std::vector<std::string> names = Names(dir.path());
  kept.push_back("report.xls");
  std::sort(names.begin(), names.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names, kept);
}

// On a file system without nameless files (a vfat stick), one report's save killed midway and another's
// still writing: the save of a third report in the folder removes the dead writer's half file and
// leaves the live one's, which then completes under its name.
TEST(ReplaceFile, ASaveSweepsTheHalfFilesOfDeadWritersOfOtherReportsOnly) {
  testing::TempDir dir("thc_replace");
  const std::string half(100000, 'h');
  int go[2], ready[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(ready), 0);
  // Each child writes half its report on the named road, then dies, or says so and waits for the word
  // to finish.
  const auto writer = [&](const std::string& target, bool dies) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    ::close(go[1]);
    ::close(ready[0]);
    set_nameless_file_refusal_for_testing(EOPNOTSUPP);
    ReplacingFile file(target);
    file.write(half.data(), half.size());
    if (dies) ::kill(::getpid(), SIGKILL);
    char word = 0;
    if (::write(ready[1], "r", 1) != 1 || ::read(go[0], &word, 1) != 1) ::_exit(2);
    file.write("end", 3);
    file.commit();
    ::_exit(0);
  };
  const pid_t live = writer(dir.file("report 8时.xls"), false);
  ASSERT_GT(live, 0);
  char word = 0;
  ASSERT_EQ(::read(ready[0], &word, 1), 1);
  const pid_t dead = writer(dir.file("report 7时.xls"), true);
  ASSERT_GT(dead, 0);
  ::close(go[0]);
  ::close(ready[1]);
  ::close(ready[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(dead, &status, 0), dead);
  ASSERT_TRUE(WIFSIGNALED(status));
  // The temporary names, ".NAME.PID.N.tmp" (N counts this process's saves before the fork).
  const auto leftover = [&](const std::string& name, pid_t pid) {
    const std::string prefix = "." + name + "." + std::to_string(pid) + ".";
    for (const std::string& n : Names(dir.path()))
      if (n.starts_with(prefix) && n.ends_with(".tmp")) return n;
    return std::string();
  };
  const std::string dead_name = leftover("report 7时.xls", dead), live_name = leftover("report 8时.xls", live);
  ASSERT_FALSE(dead_name.empty());
  ASSERT_FALSE(live_name.empty());
  std::vector<std::string> names = Names(dir.path());
  std::sort(names.begin(), names.end());
  std::vector<std::string> both{dead_name, live_name};
  std::sort(both.begin(), both.end());
  ASSERT_EQ(names, both);

  replace_file(dir.file("report 9时.xls"), std::vector<std::uint8_t>{'n', 'e', 'w'});
  names = Names(dir.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{live_name, "report 9时.xls"}));

  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ::close(go[1]);
  ASSERT_EQ(::waitpid(live, &status, 0), live);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Slurp(dir.file("report 8时.xls")), half + "end");
  names = Names(dir.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"report 8时.xls", "report 9时.xls"}));
}

// Disk full and a read-only disk: the error names the file and the system's reason, the old file
// keeps every byte and no temporary file stays.
TEST(ReplaceFile, AFailedSaveNamesTheFileAndTheReasonAndKeepsTheOldFile) {
  REQUIRE_SMALL_DISK();
  struct Case {
    const char* name;
    bool read_only;
    const char* reason;
  } cases[] = {{"disk full", false, "No space left on device"}, {"read-only disk", true, "Read-only file system"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SmallDisk disk(64 * 1024);
    const std::string target = disk.file("book.xlsx");
    const std::string old(5000, 'o');
    Put(target, old);
    if (c.read_only) disk.MakeReadOnly();
    const std::vector<std::uint8_t> big(256 * 1024, 'n');
    try {
      replace_file(target, big);
      ADD_FAILURE() << "the save did not fail";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    EXPECT_EQ(Slurp(target), old);
    EXPECT_EQ(Names(disk.path()), std::vector<std::string>{"book.xlsx"});
  }
}

// A FIFO (with a reader or without one), a socket and a folder are refused before anything waits on
// them, naming the target and what it is; the reader of the FIFO gets nothing. A device named on
// purpose is written: /dev/null takes the bytes and stays, and a terminal nobody reads fails once
// it has taken nothing for the device wait instead of keeping the save waiting.
TEST(ReplaceFile, WhatIsNoRegularFileIsRefusedAtOnceAndADeviceNeverKeepsTheSaveWaiting) {
  testing::TempDir dir("thc_replace");
  const std::string lonely = dir.file("lonely.xlsx"), heard = dir.file("heard.xls");
  ASSERT_EQ(::mkfifo(lonely.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(heard.c_str(), 0600), 0);
  const int reader = ::open(heard.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string socket_path = dir.file("socket.xlsx");
  const testing::BoundSocket bound(socket_path);
  const struct {
    std::string path;
    const char* kind;
  } refused[] = {{lonely, "a FIFO"}, {heard, "a FIFO"}, {socket_path, "a socket"}, {dir.file("."), "a directory"}};
  // A save that waits on a FIFO ends the test program instead of hanging it.
  ::alarm(60);
  const std::vector<std::uint8_t> bytes(100000, 'x');
  for (const auto& c : refused) {
    SCOPED_TRACE(c.path);
    try {
      replace_file(c.path, bytes);
      ADD_FAILURE() << "the save was not refused";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + c.path + "\". Not a regular file (" + c.kind + ")");
    }
  }
  char got[16];
  EXPECT_LE(::read(reader, got, sizeof got), 0);
  ::close(reader);

  replace_file("/dev/null", bytes);
  struct stat null_device {};
  ASSERT_EQ(::stat("/dev/null", &null_device), 0);
  EXPECT_TRUE(S_ISCHR(null_device.st_mode));

  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  const auto start = std::chrono::steady_clock::now();
  try {
    ReplacingFile file(terminal, std::chrono::milliseconds(300));
    const std::vector<char> report(4 << 20, 'r');
    file.write(report.data(), report.size());
    file.commit();
    ADD_FAILURE() << "a terminal nobody reads took 4 MB";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot write file \"" + terminal + "\". The device took no bytes for 0.3 s");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, core::testing::Scaled(std::chrono::seconds(20)));
  ::alarm(0);
  ::close(master);
}

// A terminal that takes nothing for a while and then reads on is waited for: the save ends with every
// byte taken, however often the device was full (a device wait that ended before it began refused the
// save at the first full buffer).
TEST(ReplaceFile, ADeviceThatReadsOnWithinTheWaitTakesTheWholeSave) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  const std::vector<char> report(1 << 20, 'r');  // far more than a terminal's buffer holds
  std::size_t taken = 0;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    char got[65536];
    pollfd ready{master, POLLIN, 0};
    while (taken < report.size() && ::poll(&ready, 1, 5000) > 0) {
      const ssize_t n = ::read(master, got, sizeof got);
      if (n <= 0) break;
      taken += static_cast<std::size_t>(n);
    }
  });
  try {
    ReplacingFile file(terminal, std::chrono::seconds(5));
    file.write(report.data(), report.size());
    file.commit();
  } catch (const Error& e) {
    ADD_FAILURE() << e.what();
  }
  reader.join();
  EXPECT_EQ(taken, report.size());
  ::close(master);
}

// Saves text to target in a child process killed as the save closes its file; true once it died so.
bool SaveKilledAsItCloses(const std::string& target, const std::string& text) {
  const pid_t child = ::fork();
  if (child == 0) {
    set_commit_close_for_testing([](int) -> int {
      ::kill(::getpid(), SIGKILL);
      return 0;
    });
    try {
      replace_file(target, std::vector<std::uint8_t>(text.begin(), text.end()));
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Every name a folder takes can be saved over: the temporary name of a long one (up to the 255
// bytes of a name, 80 Chinese characters and ".xls" among them) stays within that limit. A save
// killed between naming its file and the rename leaves a temporary file the next save removes.
TEST(ReplaceFile, EveryLegalNameCanBeSavedOverAndItsLeftoversSwept) {
  std::string chinese;
  for (int i = 0; i < 80; ++i) chinese += "\xE8\xA1\xA8";  // 表
  const std::string cases[] = {"short.xls", std::string(225, 'm') + ".xls", std::string(251, 'a') + ".xls",
                               chinese + ".xls", std::string(240, 'b') + chinese.substr(0, 12) + ".x"};
  for (const std::string& name : cases) {
    SCOPED_TRACE(name.size());
    ASSERT_LE(name.size(), 255u);
    testing::TempDir dir("thc_replace");
    const std::string target = dir.file(name);
    Put(target, "old");
    try {
      replace_file(target, std::vector<std::uint8_t>{'n', 'e', 'w'});
    } catch (const Error& e) {
      ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(Slurp(target), "new");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{name});

    ASSERT_TRUE(SaveKilledAsItCloses(target, "lost"));
    EXPECT_EQ(Names(dir.path()).size(), 2u);
    replace_file(target, std::vector<std::uint8_t>{'t', 'h', 'i', 'r', 'd'});
    EXPECT_EQ(Slurp(target), "third");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{name});
  }
}

// A new file is linked under its name at once: a save killed as it closes the file leaves the file
// whole under its name and no temporary name beside it. The descriptor it closed is closed once,
// and the number, taken again by another open, stays that one's when the saved file goes.
TEST(ReplaceFile, ANewFileIsNamedAtOnceAndItsDescriptorClosedOnce) {
  testing::TempDir dir("thc_replace");
  const std::string target = dir.file("report.xls");
  ASSERT_TRUE(SaveKilledAsItCloses(target, "new"));
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"report.xls"});
  EXPECT_EQ(Slurp(target), "new");

  std::vector<int> others;
  {
    ReplacingFile file(dir.file("second.xls"));
    file.write("2", 1);
    file.commit();
    for (int i = 0; i < 8; ++i) others.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  }
  for (const int fd : others) {
    EXPECT_NE(::fcntl(fd, F_GETFD), -1) << fd;
    ::close(fd);
  }
  EXPECT_EQ(Slurp(dir.file("second.xls")), "2");
}

// A file system without nameless files refuses them with EOPNOTSUPP, EISDIR or EINVAL (by its age
// and kind): the save then writes under its temporary name from the start and renames it over the
// target, a new file and one saved over each leaving the target alone. Any other refusal is a failed
// save that names the cause and leaves the folder as it was.
TEST(ReplaceFile, WithoutNamelessFilesTheTemporaryNameIsRenamedAway) {
  struct NamelessFilesRefused {
    explicit NamelessFilesRefused(int error) { set_nameless_file_refusal_for_testing(error); }
    ~NamelessFilesRefused() { set_nameless_file_refusal_for_testing(0); }
  };
  for (const int refusal : {EOPNOTSUPP, EISDIR, EINVAL}) {
    const NamelessFilesRefused refused(refusal);
    for (const char* old : {static_cast<const char*>(nullptr), "the old report"}) {
      SCOPED_TRACE(std::string(std::strerror(refusal)) + ", " + (old ? old : "a new file"));
      testing::TempDir dir("thc_replace");
      const std::string target = dir.file("report.xlsx");
      if (old) Put(target, old);
      {
        ReplacingFile file(target);
        file.write("new", 3);
        std::vector<std::string> names = Names(dir.path());
        std::erase(names, "report.xlsx");
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(names[0].starts_with(".report.xlsx.") && names[0].ends_with(".tmp")) << names[0];
        file.commit();
      }
      EXPECT_EQ(Slurp(target), "new");
      EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"report.xlsx"});
    }
  }
  for (const int refusal : {EIO, EACCES, ENOSPC}) {
    const NamelessFilesRefused refused(refusal);
    SCOPED_TRACE(std::strerror(refusal));
    testing::TempDir dir("thc_replace");
    const std::string target = dir.file("report.xlsx");
    Put(target, "the old report");
    try {
      replace_file(target, std::vector<std::uint8_t>{'n', 'e', 'w'});
      ADD_FAILURE() << "the save did not fail";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + target + "\". " + std::strerror(refusal));
    }
    EXPECT_EQ(Slurp(target), "the old report");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"report.xlsx"});
  }
}

// A program started with its standard input closed gets descriptor 0 for the new file, a file like
// any other, nameless or named, or for a device saved to: the save takes it, closes it, done or
// abandoned, and leaves no temporary name behind.
TEST(ReplaceFile, DescriptorZeroServesAsAnyOther) {
  const struct {
    const char* what;
    int refusal;
    bool device, committed;
  } cases[] = {{"a nameless file", 0, false, true},
               {"no nameless files", EOPNOTSUPP, false, true},
               {"a device", 0, true, true},
               {"a nameless file abandoned", 0, false, false},
               {"no nameless files, abandoned", EOPNOTSUPP, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir("thc_replace");
    const std::string target = c.device ? "/dev/null" : dir.file("report.xls");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(0);
      set_nameless_file_refusal_for_testing(c.refusal);
      try {
        ReplacingFile file(target);
        if (::fcntl(0, F_GETFD) == -1) ::_exit(4);  // the save did not take descriptor 0
        file.write("new", 3);
        if (c.committed) file.commit();
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(::fcntl(0, F_GETFD) == -1 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    if (c.device) continue;
    if (!c.committed) {
      EXPECT_EQ(Names(dir.path()), std::vector<std::string>{});
      continue;
    }
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"report.xls"});
    EXPECT_EQ(Slurp(target), "new");
  }
}

// Where the temporary file is named from the start, a long target name gives it the name cut at a
// character's start before its 191st byte, then "~", a hash of the whole name in 16 hex digits, the
// process number and a count: ".CUT~HASH.PID.N.tmp", within the 255 bytes of a name.
TEST(ReplaceFile, ALongNameIsCutAtACharacterAndHashedInTheTemporaryName) {
  const std::string table = "\xE8\xA1\xA8";  // 表: three bytes, left out whole when the cut falls inside
  const struct {
    std::string name, cut;
  } cases[] = {{std::string(200, 'a'), std::string(200, 'a')},
               {std::string(201, 'a'), std::string(190, 'a')},
               {std::string(189, 'a') + table + table + table + table + ".xls", std::string(189, 'a')},
               {std::string(187, 'a') + table + table + table + table + ".xls", std::string(187, 'a') + table}};
  struct NamedFromTheStart {
    NamedFromTheStart() { set_nameless_file_refusal_for_testing(EOPNOTSUPP); }
    ~NamedFromTheStart() { set_nameless_file_refusal_for_testing(0); }
  } named;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    testing::TempDir dir("thc_replace");
    ReplacingFile file(dir.file(c.name));
    const std::vector<std::string> names = Names(dir.path());
    ASSERT_EQ(names.size(), 1u);
    const std::string& temporary = names[0];
    EXPECT_LE(temporary.size(), 255u);
    const std::string pid = "." + std::to_string(::getpid()) + ".";
    if (c.name.size() <= 200) {
      EXPECT_TRUE(temporary.starts_with("." + c.name + pid)) << temporary;
    } else {
      ASSERT_TRUE(temporary.starts_with("." + c.cut + "~")) << temporary;
      const std::string hash = temporary.substr(c.cut.size() + 2, 16);
      EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << temporary;
      EXPECT_EQ(temporary.substr(c.cut.size() + 18, pid.size()), pid) << temporary;
    }
    EXPECT_TRUE(temporary.ends_with(".tmp")) << temporary;
  }
}

// A close that fails once the new file is written is a failed save, before the rename as after
// the link of a new file: the folder is as it was, the old file whole, the error named. A failed
// close still gives the descriptor up, and its number may at once be another thread's file: the
// save must not close it a second time.
TEST(ReplaceFile, ACloseThatFailsLeavesTheFolderAsItWas) {
  static int reused = -1;  // the closed number, taken at once by another file
  struct CloseFails {
    CloseFails() {
      set_commit_close_for_testing([](int fd) -> int {
        const int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::dup2(other, fd);  // closes the saved file and gives its number to the other one
        ::close(other);
        reused = fd;
        errno = EIO;
        return -1;
      });
    }
    ~CloseFails() { set_commit_close_for_testing(nullptr); }
  };
  const struct {
    const char* name;
    const char* old;  // nullptr: no file before the save
  } cases[] = {{"a new file", nullptr}, {"a file saved over", "the old report"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir("thc_replace");
    const std::string target = dir.file("report.xlsx");
    if (c.old) Put(target, c.old);
    {
      CloseFails fails;
      try {
        replace_file(target, std::vector<std::uint8_t>{'n', 'e', 'w'});
        ADD_FAILURE() << "a failed close was reported as a save";
      } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write file \"" + target + "\". Input/output error");
      }
    }
    ASSERT_GE(reused, 0);
    EXPECT_NE(::fcntl(reused, F_GETFD), -1) << "the failed save closed a descriptor no longer its own";
    ::close(reused);
    reused = -1;
    if (c.old) {
      EXPECT_EQ(Slurp(target), c.old);
      EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"report.xlsx"});
    } else {
      EXPECT_EQ(Names(dir.path()), std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace core
