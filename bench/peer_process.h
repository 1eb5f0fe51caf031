// Running a reader in a process of its own: its first output line and the kernel's figure of its
// peak resident memory. Shared by the benchmarks that compare with peers outside the process.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

// Runs Command through the shell; the first line it prints, empty when it failed. PeakKiB gets the
// process's resident peak.
inline std::string RunFirstLine(const std::string& Command, long& PeakKiB) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], 1);
    close(pipefd[0]);
    close(pipefd[1]);
    execl("/bin/sh", "sh", "-c", Command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipefd[1]);
  std::string out;
  char buf[4096];
  for (ssize_t k; (k = read(pipefd[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(k));
  close(pipefd[0]);
  int status = 0;
  struct rusage ru {};
  wait4(pid, &status, 0, &ru);
  PeakKiB = ru.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return out.substr(0, out.find('\n'));
}

// This process's resident peak in KiB (VmHWM), 0 where it cannot be read. Unlike the figure
// wait4 gives for a child, it does not hold the resident size of the parent at the fork.
inline long OwnPeakKiB() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  std::fclose(f);
  return kib;
}

inline bool Have(const std::string& Command) { return std::system((Command + " > /dev/null 2>&1").c_str()) == 0; }

inline std::string Quoted(const std::filesystem::path& P) { return "'" + P.string() + "'"; }

}  // namespace bench
