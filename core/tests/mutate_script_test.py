"""scripts/mutate on a tiny tree of two libraries with planted lines: one whose fault the test sees,
one whose fault it does not, one no test reaches, one whose fault does not compile, one whose
fault makes the test spin, one only the tests of the library that links it see, and lines for
each kind of fault. Run by ctest (label core)."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))

LIBRARY = """\
#include <string>

int add(int a, long b) {
  return a + b;
}

int scale(int a, long b) {
  return a * b;
}

int unused(int a) {
  return a - 1;
}

std::string join(const std::string& a, const std::string& b) {
  return a + b;
}

bool spin(bool stop) {
  while (!stop) {
  }
  return stop;
}
"""
ADD, SCALE, UNUSED, JOIN, SPIN = 4, 8, 12, 16, 20

# Lines for the kinds of fault, and one (TWICE) that only the user library's test checks.
MORE = """\
constexpr int kLow = 1, kHigh = 4;

int twice(int a) {
  return a * 2;
}

int flags(int a, int b) {
  int r = 0;
  if (a > 0 && b > 0) r |= 0x10;
  r = r + kLow;
  return r;
}

int ReadThing(int a) {
  return a - kHigh;
}
"""
TWICE, CONDITION, ASSIGNMENT, RECORD = 4, 9, 10, 15

USER = """\
int twice(int a);

int main() {
  return twice(3) == 6 ? 0 : 1;
}
"""

# An inline function of a header: its code is compiled into the programs that include it.
HEADER = """\
#pragma once

inline int triple(int a) {
  return a * 3;
}
"""
TRIPLE = 4

TEST = """\
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "../inline.h"

int add(int a, long b);
int scale(int a, long b);
std::string join(const std::string& a, const std::string& b);
bool spin(bool stop);

// With TINY_SLOW_RUNS naming a file that holds a count, the run that finds 1 there sleeps past any
// limit: a test slow once, as a loaded machine makes it.
void slow_once() {
  const char* path = std::getenv("TINY_SLOW_RUNS");
  FILE* f = path ? std::fopen(path, "r+") : nullptr;
  if (!f) return;
  int runs = 0;
  if (std::fscanf(f, "%d", &runs) == 1 && runs > 0) {
    std::rewind(f);
    std::fprintf(f, "%d\\n", runs - 1);
  }
  std::fclose(f);
  if (runs == 1) sleep(30);
}

int main() {
  slow_once();
  volatile int product = scale(6, 3);  // called, never checked
  (void)product;
  return add(2, 3) == 5 && join("a", "b") == "ab" && spin(true) && triple(2) == 6 ? 0 : 1;
}
"""

CMAKE = """\
cmake_minimum_required(VERSION 3.20)
project(tiny CXX)
enable_testing()
add_library(tiny SHARED tiny/tiny.cpp tiny/more.cpp)
add_executable(tiny_tests tiny/tests/tiny_test.cpp)
target_link_libraries(tiny_tests tiny)
add_test(NAME tiny_tests COMMAND tiny_tests)
set_tests_properties(tiny_tests PROPERTIES WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tiny TIMEOUT 30)
add_library(tinyuse SHARED tinyuse/tinyuse.cpp)
target_link_libraries(tinyuse tiny)
add_executable(tinyuse_tests tinyuse/tests/tinyuse_test.cpp)
target_link_libraries(tinyuse_tests tinyuse tiny)
add_test(NAME tinyuse_tests COMMAND tinyuse_tests)
set_tests_properties(tinyuse_tests PROPERTIES WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tinyuse TIMEOUT 30)
file(WRITE ${CMAKE_BINARY_DIR}/layers.txt "tiny\\ttiny\\t0\\t\\ttiny/tiny.cpp;tiny/more.cpp\\n"
     "tinyuse\\ttinyuse\\t1\\ttiny\\ttinyuse/tinyuse.cpp\\n")
"""


def git(tree, *args):
    return subprocess.run(["git", "-C", tree, *args], check=True, capture_output=True, text=True).stdout


class MutateScript(unittest.TestCase):
    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix="thc-mutate-")
        self.addCleanup(shutil.rmtree, self.tree, ignore_errors=True)
        for path, text in (("CMakeLists.txt", CMAKE), ("tiny/tiny.cpp", LIBRARY), ("tiny/tests/tiny_test.cpp", TEST),
                           ("tiny/more.cpp", MORE), ("tiny/inline.h", HEADER), ("tinyuse/tinyuse.cpp", "int tinyuse_marker() { return 1; }\n"),
                           ("tinyuse/tests/tinyuse_test.cpp", USER), (".gitignore", "/build/\n")):
            os.makedirs(os.path.dirname(os.path.join(self.tree, path)), exist_ok=True)
            with open(os.path.join(self.tree, path), "w") as f:
                f.write(text)
        os.makedirs(os.path.join(self.tree, "scripts"))
        shutil.copy2(os.path.join(ROOT, "scripts", "mutate"), os.path.join(self.tree, "scripts", "mutate"))
        git(self.tree, "init", "-q")
        git(self.tree, "-c", "user.name=t", "-c", "user.email=t@t", "add", ".")
        git(self.tree, "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "tiny")
        self.source = os.path.join(self.tree, "tiny", "tiny.cpp")
        self.mtime = os.stat(self.source).st_mtime_ns

    def mutate(self, *args, env=None):
        p = subprocess.run([sys.executable, os.path.join(self.tree, "scripts", "mutate"), "--jobs", "1", *args],
                           capture_output=True, text=True, timeout=300, env=dict(os.environ, **(env or {})))
        return p.returncode, p.stdout + p.stderr

    def assertTreeAsItWas(self):
        with open(self.source) as f:
            self.assertEqual(f.read(), LIBRARY)
        self.assertEqual(os.stat(self.source).st_mtime_ns, self.mtime)
        self.assertEqual(git(self.tree, "status", "--porcelain", "--untracked-files=all"), "")

    def test_a_run_tells_caught_faults_from_survivors_and_leaves_the_tree_as_it_was(self):
        status, out = self.mutate("--count", "10", "--timeout", "4", "--files", "tiny/tiny.cpp")
        # Survivors left: a status of their own.
        self.assertEqual(status, 1, out)
        survivors = out.split("Survivors")[1].split("\nlibrary")[0] if "Survivors" in out else ""
        # The product nobody checks survives on a line the tests reach; the unused function's
        # fault survives on a line they never reach; each is shown with its diff.
        self.assertRegex(survivors, rf"tiny/tiny\.cpp:{SCALE}:12: '\*' -> '/' \(tiny\); line reached")
        self.assertIn("-  return a * b;\n+  return a / b;", survivors)
        self.assertRegex(survivors, rf"tiny/tiny\.cpp:{UNUSED}:\d+: .* \(tiny\); line NOT reached")
        for line in (ADD, SPIN, JOIN):
            self.assertNotIn(f"tiny.cpp:{line} ", survivors)
        self.assertRegex(out, rf"tiny/tiny\.cpp:{ADD}:12: '\+' -> '-': caught \(by tiny_tests\)")
        # The spinning test is run again alone before its time counts as a catch, and is listed apart.
        self.assertRegex(out, rf"tiny/tiny\.cpp:{SPIN}:10: '!' dropped: caught \(tiny_tests ran past 4 s, and again "
                              r"alone\)")
        timed = out.split("Caught by time alone")[1].split("\nlibrary")[0] if "Caught by time alone" in out else ""
        self.assertIn(f"tiny/tiny.cpp:{SPIN}:10: '!' dropped (tiny)", timed)
        self.assertNotIn(f"tiny/tiny.cpp:{ADD}:", timed)
        # The string join's fault does not compile: set aside, not counted.
        self.assertRegex(out, rf"tiny\.cpp:{JOIN}:12: '\+' -> '-': does not compile, set aside")
        self.assertNotRegex(out, rf"tiny\.cpp:{JOIN}:.*: (caught|survived)")
        self.assertRegex(out, r"\ntiny +4 +2 +2 +1  tiny_tests, tinyuse_tests\n")
        self.assertTreeAsItWas()
        # The build tree holds the library as written again: its tests pass there.
        self.assertEqual(subprocess.run(["ctest"], cwd=os.path.join(self.tree, "build", "mutate"),
                                        capture_output=True).returncode, 0)

    def test_a_fault_only_a_user_library_sees_is_caught_by_its_tests(self):
        status, out = self.mutate("--line", f"tiny/more.cpp:{TWICE}:12", "--timeout", "30")
        self.assertEqual(status, 0, out)
        self.assertRegex(out, rf"tiny/more\.cpp:{TWICE}:12: '\*' -> '/': caught \(by tinyuse_tests\)")
        # With --own, only the library's own tests run, which never reach the line.
        status, out = self.mutate("--line", f"tiny/more.cpp:{TWICE}:12", "--timeout", "30", "--own")
        self.assertEqual(status, 1, out)
        self.assertRegex(out, rf"tiny/more\.cpp:{TWICE}:12: '\*' -> '/': survived \(line NOT reached by these tests\)")
        self.assertTreeAsItWas()

    def test_a_fault_in_a_headers_inline_function_is_drawn_and_caught_by_the_programs_built_with_it(self):
        status, out = self.mutate("--dry-run", "--files", "tiny/inline.h", "--count", "10")
        self.assertEqual(status, 0, out)
        # Only the code of the function's body: the pragma and the head are no candidates.
        self.assertEqual(sorted(set(re.findall(r"tiny/inline\.h:(\d+):", out))), [str(TRIPLE)], out)
        status, out = self.mutate("--line", f"tiny/inline.h:{TRIPLE}:12", "--timeout", "30")
        self.assertEqual(status, 0, out)
        self.assertRegex(out, rf"tiny/inline\.h:{TRIPLE}:12: '\*' -> '/': caught \(by tiny_tests\)")
        with open(os.path.join(self.tree, "tiny", "inline.h")) as f:
            self.assertEqual(f.read(), HEADER)
        self.assertTreeAsItWas()
        # The test program is built from the header as written again: its tests pass.
        self.assertEqual(subprocess.run(["ctest"], cwd=os.path.join(self.tree, "build", "mutate"),
                                        capture_output=True).returncode, 0)

    def test_a_source_fault_after_a_header_fault_is_tried_against_programs_without_the_header_fault(self):
        # Alone, the unchecked product survives on a reached line.
        status, out = self.mutate("--line", f"tiny/tiny.cpp:{SCALE}:12", "--timeout", "30", "--own")
        self.assertEqual(status, 1, out)
        self.assertRegex(out, rf"tiny/tiny\.cpp:{SCALE}:12: '\*' -> '/': survived \(line reached\)")
        # After a caught fault of the header the test program includes, it still survives: the
        # program is built again without the header's fault before the source's is tried.
        status, out = self.mutate("--line", f"tiny/inline.h:{TRIPLE}:12", "--line", f"tiny/tiny.cpp:{SCALE}:12",
                                  "--timeout", "30", "--own")
        self.assertEqual(status, 1, out)
        self.assertRegex(out, rf"tiny/inline\.h:{TRIPLE}:12: '\*' -> '/': caught \(by tiny_tests\)")
        self.assertRegex(out, rf"tiny/tiny\.cpp:{SCALE}:12: '\*' -> '/': survived \(line reached\)")
        self.assertRegex(out, r"\ntiny +2 +1 +1 ")
        self.assertTreeAsItWas()
        # The build tree holds the header and the source as written: the test passes there.
        self.assertEqual(subprocess.run(["ctest", "-R", "^tiny_tests$"], cwd=os.path.join(self.tree, "build", "mutate"),
                                        capture_output=True).returncode, 0)

    def test_a_test_slow_beside_others_but_not_alone_catches_nothing(self):
        runs = os.path.join(tempfile.mkdtemp(prefix="thc-mutate-runs-"), "runs")
        self.addCleanup(shutil.rmtree, os.path.dirname(runs), ignore_errors=True)
        # The run unchanged (the first) is quick, the fault's slow, the one alone quick again.
        with open(runs, "w") as f:
            f.write("2\n")
        status, out = self.mutate("--line", f"tiny/tiny.cpp:{SCALE}:12", "--timeout", "4", "--own",
                                  env={"TINY_SLOW_RUNS": runs})
        self.assertEqual(status, 1, out)
        self.assertRegex(out, rf"tiny/tiny\.cpp:{SCALE}:12: '\*' -> '/': survived \(tiny_tests ran past 4 s, "
                              r"then passed alone")
        self.assertNotIn("Caught by time alone", out)
        self.assertTreeAsItWas()

    def test_a_library_whose_tests_do_not_build_has_no_fault_counted(self):
        # A test program that never builds fails under any fault: it catches nothing, and the run says
        # that it could not try the library's faults.
        test_source = os.path.join(self.tree, "tiny", "tests", "tiny_test.cpp")
        with open(test_source, "a") as f:
            f.write("#error a test program that does not build\n")
        git(self.tree, "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qam", "broken")
        status, out = self.mutate("--line", f"tiny/tiny.cpp:{ADD}:12", "--line", f"tiny/tiny.cpp:{SCALE}:12",
                                  "--timeout", "30", "--own")
        self.assertEqual(status, 4, out)
        self.assertNotRegex(out, r": (caught|survived)")
        self.assertRegex(out, r"\ntiny +0 +0 +0 +0  its tests do not build\n")
        self.assertTreeAsItWas()

    def test_a_tree_configured_before_its_tests_changed_runs_them_as_they_are_now(self):
        status, out = self.mutate("--line", f"tiny/tiny.cpp:{ADD}:12", "--timeout", "30", "--own")
        self.assertEqual(status, 0, out)
        self.assertRegex(out, rf"tiny/tiny\.cpp:{ADD}:12: '\+' -> '-': caught \(by tiny_tests\)")
        # A test program renamed (a suite split in two, say) after the tree was configured.
        cmake = os.path.join(self.tree, "CMakeLists.txt")
        with open(cmake) as f:
            text = f.read()
        with open(cmake, "w") as f:
            f.write(text.replace("tiny_tests", "tiny_checks"))
        git(self.tree, "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qam", "renamed")
        status, out = self.mutate("--line", f"tiny/tiny.cpp:{ADD}:12", "--timeout", "30", "--own")
        self.assertEqual(status, 0, out)
        self.assertRegex(out, rf"tiny/tiny\.cpp:{ADD}:12: '\+' -> '-': caught \(by tiny_checks\)")
        self.assertNotIn("tiny_tests", out)
        self.assertTreeAsItWas()

    def test_a_reach_map_runs_only_the_tests_that_run_the_line(self):
        reach = os.path.join(self.tree, "build", "coverage", "reach")
        os.makedirs(reach)
        # The map says tiny_tests runs add's line and tinyuse_tests runs only twice's: a fault in
        # scale is run by no test, one in add only by tiny_tests (the map is believed: it was made
        # from runs of the very sources), and the unused function is a survivor with nothing built.
        with open(os.path.join(reach, "tiny_tests"), "w") as f:
            f.write(f"tiny/tiny.cpp\t{ADD - 1}-{ADD},{JOIN}\n")
        with open(os.path.join(reach, "tinyuse_tests"), "w") as f:
            f.write(f"tiny/more.cpp\t{TWICE}\n")
        with open(os.path.join(reach, ".done"), "w"):
            pass
        status, out = self.mutate("--line", f"tiny/tiny.cpp:{ADD}:12", "--line", f"tiny/tiny.cpp:{UNUSED}:12",
                                  "--line", f"tiny/more.cpp:{TWICE}:12", "--timeout", "30")
        self.assertEqual(status, 1, out)
        self.assertRegex(out, rf"tiny/tiny\.cpp:{ADD}:12: '\+' -> '-': caught \(by tiny_tests\) \[built")
        self.assertRegex(out, rf"tiny/more\.cpp:{TWICE}:12: '\*' -> '/': caught \(by tinyuse_tests\) \[built")
        self.assertRegex(out, rf"tiny/tiny\.cpp:{UNUSED}:12: '-' -> '\+': survived \(line NOT reached by any test, reach map\)")
        # Built and run once unchanged, before the first fault that a test runs; not for the unreached one.
        self.assertRegex(out, r"tiny: 2 tests pass in")
        self.assertTreeAsItWas()
        # A map that lies about tiny_tests: with it, add's fault is run by no test and survives...
        with open(os.path.join(reach, "tiny_tests"), "w") as f:
            f.write(f"tiny/tiny.cpp\t{JOIN}\n")
        os.utime(os.path.join(reach, ".done"))
        status, out = self.mutate("--line", f"tiny/tiny.cpp:{ADD}:12", "--timeout", "30")
        self.assertRegex(out, rf"tiny/tiny\.cpp:{ADD}:12: '\+' -> '-': survived \(line NOT reached by any test")
        # ...but a test whose own sources changed since the map was made runs whatever the map says,
        # and a source changed since then makes the map say nothing of it.
        test_source = os.path.join(self.tree, "tiny", "tests", "tiny_test.cpp")
        later = os.path.getmtime(os.path.join(reach, ".done")) + 10
        os.utime(test_source, (later, later))
        status, out = self.mutate("--line", f"tiny/tiny.cpp:{ADD}:12", "--timeout", "30")
        self.assertRegex(out, rf"tiny/tiny\.cpp:{ADD}:12: '\+' -> '-': caught \(by tiny_tests\) \[built")
        os.utime(test_source, (later - 20, later - 20))
        os.utime(self.source, (later, later))
        self.mtime = os.stat(self.source).st_mtime_ns
        status, out = self.mutate("--line", f"tiny/tiny.cpp:{ADD}:12", "--timeout", "30")
        self.assertRegex(out, rf"tiny/tiny\.cpp:{ADD}:12: '\+' -> '-': caught \(by tiny_tests\) \[built")
        self.assertTreeAsItWas()

    def test_the_kinds_of_fault_and_the_picks_by_file_and_by_function(self):
        status, out = self.mutate("--dry-run", "--line", f"tiny/more.cpp:{CONDITION}", "--line",
                                  f"tiny/more.cpp:{ASSIGNMENT}")
        self.assertEqual(status, 0, out)
        faults = out.splitlines()
        for want in (f"tiny/more.cpp:{CONDITION}:7: condition negated",
                     f"tiny/more.cpp:{CONDITION}:7: condition dropped",
                     f"tiny/more.cpp:{CONDITION}:7: condition cut to 'a > 0'",
                     f"tiny/more.cpp:{CONDITION}:7: condition cut to 'b > 0'",
                     f"tiny/more.cpp:{CONDITION}:28: 0x10 -> 0x20 (the flag beside it)",
                     f"tiny/more.cpp:{CONDITION}:7: a -> b",
                     f"tiny/more.cpp:{CONDITION}:16: b -> a",
                     f"tiny/more.cpp:{ASSIGNMENT}:3: assignment removed",
                     f"tiny/more.cpp:{ASSIGNMENT}:11: kLow -> kHigh"):
            self.assertIn(want, faults)
        # The declaration of r is no assignment to remove, and a constant is not swapped where it is made.
        status, out = self.mutate("--dry-run", "--line", "tiny/more.cpp:1", "--line", "tiny/more.cpp:8")
        self.assertNotIn("assignment removed", out)
        self.assertNotIn("kLow -> kHigh", out)
        # --records: only the lines of functions that read or write records.
        status, out = self.mutate("--dry-run", "--records", "--count", "50")
        self.assertEqual(status, 0, out)
        self.assertEqual(sorted(set(re.findall(r"(tiny/\w+\.cpp):(\d+):", out))), [("tiny/more.cpp", str(RECORD))])
        # --per-file: so many faults in every file, whatever their sizes.
        status, out = self.mutate("--dry-run", "--per-file", "2")
        self.assertEqual(status, 0, out)
        files = re.findall(r"^(tiny/\w+\.(?:cpp|h)):\d+:", out, re.M)
        # The header has one line of code to change: one fault there.
        self.assertEqual(sorted(files), ["tiny/inline.h"] + ["tiny/more.cpp"] * 2 + ["tiny/tiny.cpp"] * 2, out)
        status, out = self.mutate("--dry-run", "--per-file", "0")
        self.assertEqual(status, 2, out)

    def test_the_pick_keeps_to_changed_and_reached_lines(self):
        status, out = self.mutate("--dry-run", "--count", "10", "--files", "tiny/tiny.cpp")
        self.assertEqual(status, 0, out)
        self.assertEqual(sorted(int(n) for n in re.findall(r"tiny\.cpp:(\d+):", out)),
                         sorted([ADD, SCALE, UNUSED, JOIN, SPIN]))
        # A coverage report newer than the file: the line it marks unreached is not picked.
        report = os.path.join(self.tree, "build", "coverage", "report", "tiny")
        os.makedirs(report)
        with open(os.path.join(report, "unreached.txt"), "w") as f:
            f.write(f"tiny/tiny.cpp:{UNUSED}\ntiny/tiny.cpp:{ADD}: its false side never taken\n")
        status, out = self.mutate("--dry-run", "--count", "10", "--files", "tiny/tiny.cpp")
        self.assertEqual(sorted(int(n) for n in re.findall(r"tiny\.cpp:(\d+):", out)), sorted([ADD, SCALE, JOIN, SPIN]))
        # --since: only the lines changed since that commit.
        with open(self.source, "w") as f:
            f.write(LIBRARY.replace("return a * b;", "return a * b * 2;"))
        git(self.tree, "-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qam", "twice")
        status, out = self.mutate("--dry-run", "--since", "HEAD~1")
        self.assertEqual(re.findall(r"tiny\.cpp:(\d+):", out), [str(SCALE)], out)
        # --line: every fault of the line, each once, whatever the report says of its reach.
        status, out = self.mutate("--dry-run", "--line", f"tiny/tiny.cpp:{SCALE}", "--line", f"tiny/tiny.cpp:{UNUSED}")
        self.assertEqual(out.splitlines(), [
            f"tiny/tiny.cpp:{SCALE}:12: '*' -> '/'",
            f"tiny/tiny.cpp:{SCALE}:16: '*' -> '/'",
            f"tiny/tiny.cpp:{SCALE}:18: 2 -> 3",
            f"tiny/tiny.cpp:{UNUSED}:12: '-' -> '+'",
            f"tiny/tiny.cpp:{UNUSED}:14: 1 -> 2",
        ])
        # FILE:LINE:COLUMN, as a survivor is printed: only the faults at that column.
        status, out = self.mutate("--dry-run", "--line", f"tiny/tiny.cpp:{SCALE}:16")
        self.assertEqual(out.splitlines(), [f"tiny/tiny.cpp:{SCALE}:16: '*' -> '/'"])
        status, out = self.mutate("--dry-run", "--line", "tiny/tiny.cpp:x")
        self.assertEqual(status, 2, out)

    def test_a_signal_or_a_kill_in_the_middle_leaves_no_fault_behind(self):
        for sig in (signal.SIGTERM, signal.SIGKILL):
            with self.subTest(signal=sig.name):
                p = subprocess.Popen([sys.executable, os.path.join(self.tree, "scripts", "mutate"), "--jobs", "1",
                                      "--count", "10", "--timeout", "60"], stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True)
                deadline = time.monotonic() + 240
                while time.monotonic() < deadline:
                    with open(self.source) as f:
                        if f.read() != LIBRARY:
                            break
                    time.sleep(0.005)
                else:
                    p.kill()
                    self.fail("no fault was ever put in place:\n" + p.communicate()[0])
                p.send_signal(sig)
                out, _ = p.communicate(timeout=60)
                if sig == signal.SIGTERM:
                    self.assertEqual(p.returncode, 130, out)
                    self.assertIn("stopped by SIGTERM", out)
                else:
                    # A kill cannot be caught: the next run puts the file back first.
                    status, out = self.mutate("--dry-run")
                    self.assertEqual(status, 0, out)
                    self.assertIn("restored tiny/tiny.cpp, which a killed run left changed", out)
                self.assertTreeAsItWas()



class SourceBySource(unittest.TestCase):
    """The fault tree compiles the libraries taking faults source by source (THC_UNITY_OFF), while
    another target of their folder may batch the very same files."""

    def test_a_library_built_source_by_source_keeps_the_sources_a_twin_target_batches(self):
        tree = tempfile.mkdtemp(prefix="thc-batches-")
        self.addCleanup(shutil.rmtree, tree, ignore_errors=True)
        files = {
            "CMakeLists.txt": textwrap.dedent(f"""\
                cmake_minimum_required(VERSION 3.20)
                project(batches CXX)
                set(THC_FAST_BUILD ON)
                include({ROOT}/cmake/fast_build.cmake)
                include_directories(${{PROJECT_SOURCE_DIR}})
                add_library(pair SHARED pair/one.cpp pair/two.cpp)
                thc_fast_library(pair)
                add_library(pair_twin STATIC pair/one.cpp pair/two.cpp)
                thc_fast_library(pair_twin)
                add_executable(user user.cpp)
                target_link_libraries(user pair)
                """),
            "pair/one.cpp": "int one() { return 1; }\n",
            "pair/two.cpp": "int two() { return 2; }\n",
            "user.cpp": "int one();\nint two();\nint main() { return one() + two() == 3 ? 0 : 1; }\n",
        }
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
            with open(os.path.join(tree, path), "w") as f:
                f.write(text)
        for unity_off in ("", "pair"):
            with self.subTest(unity_off=unity_off):
                build = os.path.join(tree, "build-" + (unity_off or "batched"))
                for cmd in (["cmake", "-S", tree, "-B", build, "-G", "Ninja", f"-DTHC_UNITY_OFF={unity_off}"],
                            ["ninja", "-C", build, "user"], [os.path.join(build, "user")]):
                    p = subprocess.run(cmd, capture_output=True, text=True)
                    self.assertEqual(p.returncode, 0, p.stdout + p.stderr)


class CodeMasks(unittest.TestCase):
    """Only code is mutated: literals are blanked, digit separators are kept."""

    def test_literals_are_blanked_and_digit_separators_kept(self):
        import importlib.machinery
        import importlib.util
        loader = importlib.machinery.SourceFileLoader("mutate_script", os.path.join(ROOT, "scripts", "mutate"))
        spec = importlib.util.spec_from_loader("mutate_script", loader)
        mutate = importlib.util.module_from_spec(spec)
        loader.exec_module(mutate)
        cases = [
            ("x = 1'000'000 + y;", "x = 1'000'000 + y;"),
            ("if (c == u'0' || c > 3) x = 1;", "if (c == u    || c > 3) x = 1;"),
            ("if (c == L'a' || c < 3) x = 1;", "if (c == L    || c < 3) x = 1;"),
            ("s = \"a<b\" + t; // a > b", "s =       + t;         "),
        ]
        for line, masked in cases:
            with self.subTest(line=line):
                self.assertEqual(mutate.code_masks([line])[0], masked)

if __name__ == "__main__":
    unittest.main()
