#include "core/input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/testing/temp_dir.h"

namespace core {
namespace {

// A file of each small size gives its size and its bytes, whole and from an offset; a read past its
// end is refused, naming the file, and one that may stop there has the bytes up to it.
TEST(InputFile, SizesAndBytesOfSmallFiles) {
  testing::TempDir dir("thc_input");
  for (const std::string& content : {std::string(), std::string("x"), std::string("abcdefg")}) {
    SCOPED_TRACE(content.size());
    const std::string path = dir.file("f" + std::to_string(content.size()));
    std::ofstream(path, std::ios::binary) << content;
    const InputFile in(path);
    EXPECT_EQ(in.size(), content.size());
    const std::vector<std::uint8_t> all = in.read_all();
    EXPECT_EQ(std::string(all.begin(), all.end()), content);
    if (!content.empty()) {
      char last = 0;
      in.read_at(content.size() - 1, &last, 1);
      EXPECT_EQ(last, content.back());
      char tail[3] = {};
      EXPECT_EQ(in.read_some(content.size() - 1, tail, 3), 1u);
      EXPECT_EQ(tail[0], content.back());
      EXPECT_THROW(in.read_at(content.size() - 1, tail, 2), Error);
    }
    char past[2];
    try {
      in.read_at(content.size(), past, 2);
      ADD_FAILURE() << "read past the end";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), kCannotReadFile);
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

// A file moved to another object keeps its path, size and bytes there; the one moved from holds none.
// Each file opened is closed once, by the object holding it when it goes or is assigned over.
TEST(InputFile, MovedKeepsItsPathSizeAndBytes) {
  testing::TempDir dir("thc_input");
  const std::string path = dir.file("moved");
  std::ofstream(path, std::ios::binary) << "0123456789";
  const std::size_t open_before = OpenDescriptors();
  {
    InputFile first(path);
    InputFile second(std::move(first));
    EXPECT_EQ(second.size(), 10u);
    EXPECT_EQ(second.path(), path);
    EXPECT_EQ(first.size(), 0u);
    std::ofstream(dir.file("other"), std::ios::binary) << "other";
    InputFile third(dir.file("other"));
    third = std::move(second);
    EXPECT_EQ(third.size(), 10u);
    EXPECT_EQ(third.path(), path);
    EXPECT_EQ(second.size(), 0u);
    EXPECT_EQ(OpenDescriptors(), open_before + 1);
    char c = 0;
    third.read_at(9, &c, 1);
    EXPECT_EQ(c, '9');
  }
  EXPECT_EQ(OpenDescriptors(), open_before);
}

// A program started with its standard input closed gets descriptor 0 for the file it reads: a file
// like any other, read and closed when its object goes or is assigned over.
TEST(InputFile, DescriptorZeroServesAsAnyOther) {
  testing::TempDir dir("thc_input");
  const std::string path = dir.file("zero");
  std::ofstream(path, std::ios::binary) << "0123456789";
  for (const bool assigned_over : {false, true}) {
    SCOPED_TRACE(assigned_over ? "assigned over" : "gone");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(0);
      try {
        InputFile in(path);
        if (::fcntl(0, F_GETFD) == -1) ::_exit(4);  // the file did not take descriptor 0
        char c = 0;
        in.read_at(9, &c, 1);
        if (c != '9') ::_exit(5);
        if (assigned_over) {
          InputFile other(path);
          in = std::move(other);
          ::_exit(::fcntl(0, F_GETFD) == -1 ? 0 : 3);
        }
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(::fcntl(0, F_GETFD) == -1 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

// A duplicate reads the file the original opened, with its size and path, after the original is
// gone and its name is given to another file; each holds a descriptor of its own, closed with it.
TEST(InputFile, ADuplicateReadsTheFileOpenedWhateverBecomesOfItsName) {
  testing::TempDir dir("thc_input");
  const std::string path = dir.file("opened");
  std::ofstream(path, std::ios::binary) << "0123456789";
  const std::size_t open_before = OpenDescriptors();
  {
    std::optional<InputFile> original(std::in_place, path);
    const InputFile copy = original->duplicate();
    EXPECT_EQ(OpenDescriptors(), open_before + 2);
    original.reset();
    EXPECT_EQ(OpenDescriptors(), open_before + 1);
    std::filesystem::remove(path);
    std::ofstream(path, std::ios::binary) << "another file";
    EXPECT_EQ(copy.size(), 10u);
    EXPECT_EQ(copy.path(), path);
    char bytes[4] = {};
    copy.read_at(6, bytes, 4);
    EXPECT_EQ(std::string(bytes, 4), "6789");
    const std::vector<std::uint8_t> all = copy.read_all();
    EXPECT_EQ(std::string(all.begin(), all.end()), "0123456789");
  }
  EXPECT_EQ(OpenDescriptors(), open_before);
}

// A file that grew after it was opened is read to its new end.
TEST(InputFile, ReadAllTakesWhatWasAddedAfterTheOpen) {
  testing::TempDir dir("thc_input");
  const std::string path = dir.file("growing");
  std::ofstream(path, std::ios::binary) << "abc";
  const InputFile in(path);
  std::ofstream(path, std::ios::binary | std::ios::app) << "defgh";
  EXPECT_EQ(in.size(), 3u);
  const std::vector<std::uint8_t> all = in.read_all();
  EXPECT_EQ(std::string(all.begin(), all.end()), "abcdefgh");
}

// A file the system gives a page at a time, though more is asked for (a kernel's binary attribute,
// of several pages), is read whole and in order, each piece after the one before.
TEST(InputFile, AFileReadInPiecesIsReadWhole) {
  const std::string path = "/sys/kernel/btf/vmlinux";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "this kernel has no " << path;
  std::ifstream stream(path, std::ios::binary);
  const std::string expected((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  ASSERT_GT(expected.size(), 3u * 4096);
  const InputFile in(path);
  const std::vector<std::uint8_t> all = in.read_all();
  EXPECT_TRUE(std::string(all.begin(), all.end()) == expected) << all.size() << " bytes of " << expected.size();
  std::string start(3 * 4096 + 10, '\0');
  in.read_at(0, start.data(), start.size());
  EXPECT_TRUE(start == expected.substr(0, start.size()));
}

// Each kind of file that is no regular file is named in the refusal as what it is.
TEST(InputFile, FileKindsAreNamed) {
  const struct {
    unsigned mode;
    const char* text;
  } cases[] = {{S_IFDIR, "a directory"},        {S_IFIFO, "a FIFO"},         {S_IFSOCK, "a socket"},
               {S_IFCHR, "a character device"}, {S_IFBLK, "a block device"}, {S_IFLNK, "of another kind"}};
  for (const auto& c : cases) EXPECT_STREQ(FileKindText(c.mode | 0644), c.text) << c.mode;
}

// What is not a regular file, or not there, is refused before it is read.
TEST(InputFile, RefusesWhatIsNoRegularFile) {
  testing::TempDir dir("thc_input");
  const struct {
    std::string path;
    const char* says;
  } cases[] = {
      {dir.path().string(), "not a regular file"},
      {dir.file("missing"), "cannot open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      InputFile in(c.path);
      ADD_FAILURE() << "opened";
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), kCannotOpenFile);
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace core
