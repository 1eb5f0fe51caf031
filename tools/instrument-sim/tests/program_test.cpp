// The program's command line: help, errors, and the TF-card export that needs no line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/testing/temp_dir.h"
#include "core/testing/time_factor.h"
#include "core/testing/tool_run.h"
#include "tools/instrument-sim/crc16.h"

// Runs the built simulator program as a separate process and judges it by its exit status, its
// output and the files it writes. Runs that end by themselves go through run(); the serving test
// spawns its own child, because it has to exchange bytes with the program while it is alive. That
// test relies on its order: the banner on the pipe gives the pty path, the probe goes out on that
// path, and SIGTERM then brings the summary and the exit status.
extern char** environ;

namespace {

using ProgramRun = core::testing::ToolRun;

ProgramRun run(const std::string& args) {
  return core::testing::RunTool(std::string(INSTRUMENT_SIM_PROGRAM) + " " + args);
}

TEST(Program, HelpExplainsHowToStart) {
  const ProgramRun r = run("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* text :
       {"Usage: instrument-sim", "port: /dev/pts/N", "--baud", "--link", "--fault", "--pace", "--tf-card", "--seed"}) {
    EXPECT_NE(r.output.find(text), std::string::npos) << text;
  }
}

TEST(Program, RefusesBadArguments) {
  for (const char* args : {"--bogus", "--baud 4800", "--address 0", "--fault wobble", "--history"}) {
    const ProgramRun r = run(args);
    EXPECT_EQ(r.status, 2) << args;
    // With position 0, rfind can match only at the very start, so the message must begin with the
    // program name.
    EXPECT_EQ(r.output.rfind("instrument-sim: ", 0), 0u) << r.output;
  }
  const core::testing::TempDir scratch("thc_isim_seed");
  const std::filesystem::path seed = scratch.path() / "bad_seed.txt";
  std::ofstream(seed) << "address 3\nbaud 300\n";
  const ProgramRun r = run("--seed " + seed.string());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("line 2"), std::string::npos) << r.output;
}

TEST(Program, WritesATfCardOfTheHistory) {
  const core::testing::TempDir scratch("thc_isim_card");
  const std::filesystem::path root = scratch.path() / "card";
  const ProgramRun r = run("--address 7 --history 3000 --tf-card " + root.string());
  ASSERT_EQ(r.status, 0) << r.output;
  std::uintmax_t bytes = 0;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root / "THdb7")) {
    EXPECT_EQ(entry.path().extension(), ".hhw");
    EXPECT_EQ(entry.path().stem().string().size(), 8u);
    bytes += entry.file_size();
    ++files;
  }
  // The 3000 records take 10 bytes each, summed over all day files, so a file header or padding
  // would fail here.
  EXPECT_EQ(bytes, 30000u);
  // 3000 minutes are two days and two hours. A span starting at 23:00 puts 60 minutes in the first
  // day, 2880 in the next two and 60 in a fourth; one starting at noon touches three days.
  EXPECT_GE(files, 3);  // 3000 minutes span three or four days
  EXPECT_LE(files, 4);
}

// Reads from `fd` until `want` bytes came or two seconds passed.
std::string read_some(int fd, std::size_t want, const std::string& until = "") {
  std::string out;
  core::testing::Deadline deadline(std::chrono::seconds(2));
  while (out.size() < want && !deadline.Passed()) {
    if (!until.empty() && out.find(until) != std::string::npos) break;
    pollfd p{fd, POLLIN, 0};
    // The short wait brings the loop back to the deadline check even when nothing arrives.
    if (::poll(&p, 1, 50) <= 0) continue;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // End of file or a read error ends the wait early, and the caller gets whatever came before
    // it.
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

TEST(Program, ServesTheProbeOnThePortItPrints) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const char* argv[] = {INSTRUMENT_SIM_PROGRAM, "--address", "3", "--history", "10", nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // A failing assertion must not leave the program running.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      // A pid of 0 marks a child already waited for; kill() with 0 would signal the test's own
      // process group.
      if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } reaper{pid};

  const std::string banner = read_some(out[0], 4096, "instrument:");
  const auto at = banner.find("port: ");
  ASSERT_NE(at, std::string::npos) << banner;
  const std::string path = banner.substr(at + 6, banner.find('\n', at) - at - 6);
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0) << path;
  termios tio{};
  ASSERT_EQ(tcgetattr(fd, &tio), 0);
  // Raw mode stops the terminal layer from echoing or translating the binary frame bytes.
  cfmakeraw(&tio);
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &tio), 0);
  // Address 0xFF asks whichever instrument is on the line for register 200 (0x00C8), its address.
  // The answer comes from address 3 and carries the value 3.
  instrument_sim::Bytes probe{0xFF, 0x03, 0x00, 0xC8, 0x00, 0x01};
  instrument_sim::append_crc(probe);
  ASSERT_EQ(::write(fd, probe.data(), probe.size()), 8);
  const std::string reply = read_some(fd, 7);
  instrument_sim::Bytes expected{0x03, 0x03, 0x02, 0x00, 0x03};
  instrument_sim::append_crc(expected);
  EXPECT_EQ(reply, std::string(expected.begin(), expected.end()));
  ::close(fd);

  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  const std::string summary = read_some(out[0], 4096, "pushes");
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  reaper.pid = 0;
  ::close(out[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(summary.find("served 1 frames, 1 replies"), std::string::npos) << summary;
}

}  // namespace
