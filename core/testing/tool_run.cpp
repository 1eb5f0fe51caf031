/*
 * Runs shell commands for tests, either waiting for them or leaving them in the background, and
 * splits their text output into lines or key=value pairs. A waiting run reads the output from a
 * pipe until its end; a background run writes to a temporary file, which is read back once the
 * child has been reaped. The probes for tools and Python modules go through the shell as well and
 * look at the exit status alone. Two tables turn a command or module name into the package to
 * install.
 */
#include "core/testing/tool_run.h"

#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string_view>

namespace core::testing {

ToolRun RunTool(const std::string& command, Stderr err) {
  ToolRun r;
  // The redirection is appended to the command's text, so in a pipeline it covers the last command
  // only: "a | b" becomes "a | b 2>&1".
  const char* redirect = err == Stderr::kJoined ? " 2>&1" : err == Stderr::kDiscarded ? " 2>/dev/null" : "";
  FILE* p = ::popen((command + redirect).c_str(), "r");
  if (p == nullptr) return r;
  char buf[65536];
  // The pipe is drained before pclose, as closing it earlier would cut off a tool that is still
  // writing. Appending by count keeps NUL bytes in the output.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.output.append(buf, n);
  const int status = ::pclose(p);
  // A command the shell cannot find shows up as the shell's own status 127; -1 is left for a
  // failed pclose or a shell ended by a signal.
  r.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

BackgroundTool::BackgroundTool(const std::string& command) {
  char name[] = "/tmp/thc_tool_output_XXXXXX";
  const int fd = ::mkstemp(name);
  // Without a file nothing is started: pid_ stays -1, so Finished() is true at once and the status
  // stays -1.
  if (fd < 0) return;
  ::close(fd);
  output_ = name;
  // exec: the shell becomes the tool, so that ending the process ends the tool.
  const std::string line = "exec " + command + " > " + Quoted(output_) + " 2>&1";
  const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
  pid_t pid = -1;
  // posix_spawn returns an error number rather than -1, so the pid is kept only on 0.
  if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) == 0) pid_ = pid;
}

BackgroundTool::~BackgroundTool() {
  // Finished() also reaps a child that has already ended, so only one still running is signalled.
  // Waiting for it leaves no zombie, and the tool no longer writes when its file is removed.
  if (pid_ > 0 && !Finished()) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  if (!output_.empty()) std::filesystem::remove(output_);
}

bool BackgroundTool::Finished() {
  if (pid_ <= 0) return true;
  int status = 0;
  // With WNOHANG, waitpid gives 0 while the child runs.
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
  // Once reaped, the pid may be given to another process; clearing it keeps later calls and the
  // destructor from waiting on it or signalling it.
  pid_ = -1;
  result_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result_.output = ReadFile(output_);
  return true;
}

bool Succeeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool HaveTool(const std::string& name) { return Succeeds("command -v " + name); }

bool HavePythonModules(const std::string& modules) { return Succeeds("/usr/bin/python3 -c 'import " + modules + "'"); }

bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

std::string PackageOfTool(const std::string& name) {
  static const std::map<std::string_view, std::string_view> kPackages = {
      {"emf2svg-conv", "emf2svg"},
      {"gs", "ghostscript"},
      {"lhasa", "lhasa"},
      {"mutool", "mupdf-tools"},
      {"node", "nodejs"},
      {"pdfdetach", "poppler-utils"},
      {"pdffonts", "poppler-utils"},
      {"pdfimages", "poppler-utils"},
      {"pdfinfo", "poppler-utils"},
      {"pdftoppm", "poppler-utils"},
      {"pdftotext", "poppler-utils"},
      {"python3", "python3"},
      {"qpdf", "qpdf"},
      {"soffice", "libreoffice-calc-nogui"},
      {"ssconvert", "gnumeric"},
      {"unzip", "unzip"},
      {"Xvfb", "xvfb"},
      {"xmllint", "libxml2-utils"},
      {"zip", "zip"},
  };
  // The table holds bare names, so "/usr/bin/gs" is looked up as "gs"; an unknown name is returned
  // as it was given, path included.
  const std::string base = std::filesystem::path(name).filename().string();
  const auto it = kPackages.find(base);
  return it == kPackages.end() ? name : std::string(it->second);
}

std::string PackagesOfPythonModules(const std::string& modules) {
  static const std::map<std::string_view, std::string_view> kPackages = {
      {"olefile", "python3-olefile"}, {"openpyxl", "python3-openpyxl"}, {"PIL", "python3-pil"},
      {"uno", "python3-uno"},         {"xlrd", "python3-xlrd"},
  };
  std::vector<std::string> packages;
  std::string module;
  std::istringstream in(modules);
  while (std::getline(in, module, ',')) {
    const auto first = module.find_first_not_of(' ');
    // Blank entries, as between two commas, name no module.
    if (first == std::string::npos) continue;
    module = module.substr(first, module.find_last_not_of(' ') - first + 1);
    const auto it = kPackages.find(module);
    // Modules of the standard library come with python3 itself.
    const std::string package = it == kPackages.end() ? "python3" : std::string(it->second);
    // Each package is listed once, in order of first use: "json, xlrd, re" gives "python3
    // python3-xlrd".
    if (std::find(packages.begin(), packages.end(), package) == packages.end()) packages.push_back(package);
  }
  std::string text;
  for (const std::string& p : packages) text += (text.empty() ? "" : " ") + p;
  return text;
}

std::string Quoted(const std::filesystem::path& p) {
  std::string q = "'";
  for (char c : p.string()) {
    // Nothing can be escaped within single quotes, so the word is closed, an escaped quote added
    // and the word opened again: it's becomes 'it'\''s'.
    if (c == '\'') q += "'\\''";
    else q.push_back(c);
  }
  return q + "'";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::map<std::string, std::string> KeyValues(const std::string& text) {
  std::map<std::string, std::string> out;
  for (const std::string& line : Lines(text)) {
    // The first '=' splits the line, so "a=b=c" gives key "a" with value "b=c"; lines without one
    // are skipped.
    const auto eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace core::testing
