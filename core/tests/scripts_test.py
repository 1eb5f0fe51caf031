"""The scripts a user runs first: each answers --help at once without installing or building, bootstrap
installs for each kind of work only its own set of packages, and scripts/build counts only its own
compiles served by the compiler cache. The scripts run from a copy of scripts/ in a folder of their own,
with stand-ins for apt-get, dpkg-query, npm, sudo and cmake on the PATH that note every call. Run by
ctest (label core)."""

import os
import shutil
import stat
import subprocess
import tempfile
import textwrap
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))

# Packages only the tests, benches and fuzz and coverage trees need: building and running installs none.
TEST_PEERS = [
    "libreoffice-calc-nogui", "python3-uno", "gnumeric", "xvfb", "xclip", "libgtest-dev", "libgmock-dev",
    "python3-openpyxl", "python3-xlrd", "qpdf", "poppler-utils", "ghostscript", "clang", "lld", "libhpdf-dev",
    "libxlsxwriter-dev", "libmodbus-dev",
]
# What building the program and drawing its windows and reports cannot do without.
RUN_NEEDS = [
    "build-essential", "cmake", "ninja-build", "zlib1g-dev", "libjpeg62-turbo-dev", "libpng-dev", "libboost-dev",
    "libfreetype-dev", "libfontconfig-dev", "libx11-dev", "libxext-dev", "fonts-arphic-gbsn00lp",
    "fonts-wqy-microhei", "fonts-liberation2",
]
NPM_FOLDERS = ["biff/tests/interop", "formula/tests/hyperformula", "bench/xlsx_read"]

STAND_INS = {
    # FAKE_INSTALLED=all: every package is installed; otherwise none is.
    "dpkg-query": """
        echo "dpkg-query $*" >>"$FAKE_LOG"
        [ "$FAKE_INSTALLED" = all ] && printf 'install ok installed'
        exit 0""",
    "apt-get": 'echo "apt-get $*" >>"$FAKE_LOG"',
    "npm": 'echo "npm $*" >>"$FAKE_LOG"',
    "sudo": 'exec "$@"',
    # Configuring makes the tree's folder; building runs FAKE_BUILD (a shell command) and leaves a
    # console program behind that says it started.
    "cmake": """
        echo "cmake $*" >>"$FAKE_LOG"
        if [ "$1" = --build ]; then
          mkdir -p "$2/console"
          printf '#!/bin/sh\\necho "console started $*"\\n' >"$2/console/thconsole"
          chmod +x "$2/console/thconsole"
          [ -z "${FAKE_BUILD:-}" ] || sh -c "$FAKE_BUILD"
        else
          while [ $# -gt 0 ]; do [ "$1" = -B ] && mkdir -p "$2"; shift; done
        fi""",
    "ninja": 'echo "ninja $*" >>"$FAKE_LOG"',
    "ctest": 'echo "ctest $*" >>"$FAKE_LOG"',
}


class Scripts(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="thc_scripts_")
        self.root = os.path.join(self.dir, "root")
        shutil.copytree(os.path.join(ROOT, "scripts"), os.path.join(self.root, "scripts"),
                        ignore=shutil.ignore_patterns("__pycache__"))
        self.bin = os.path.join(self.dir, "bin")
        os.mkdir(self.bin)
        for name, body in STAND_INS.items():
            path = os.path.join(self.bin, name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n" + textwrap.dedent(body).strip() + "\n")
            os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        self.log = os.path.join(self.dir, "calls.log")
        open(self.log, "w").close()

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def run_script(self, *args, installed="none", env=None):
        environment = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"], FAKE_LOG=self.log,
                           FAKE_INSTALLED=installed)
        environment.pop("CCACHE_DISABLE", None)
        environment.update(env or {})
        return subprocess.run([os.path.join(self.root, "scripts", args[0]), *args[1:]], cwd=self.root,
                              env=environment, capture_output=True, text=True, stdin=subprocess.DEVNULL,
                              timeout=120)

    def calls(self, tool):
        with open(self.log) as f:
            return [line.split()[1:] for line in f if line.split()[0] == tool]

    def installed_by_apt(self):
        packages = set()
        for args in self.calls("apt-get"):
            if "install" in args:
                packages.update(a for a in args[args.index("install") + 1:] if not a.startswith("-"))
        return packages

    def test_every_script_answers_help_without_installing_or_building(self):
        for script in ["bootstrap", "build", "test", "run", "fuzz", "coverage", "mutate", "formula-diff",
                       "corpus-check", "recalc-check"]:
            for flag in ["--help", "-h"]:
                with self.subTest(script=script, flag=flag):
                    open(self.log, "w").close()
                    done = self.run_script(script, flag)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertRegex(done.stdout, r"(?i)usage")
                    self.assertEqual(open(self.log).read(), "", "--help called a tool")
                    self.assertFalse(os.path.exists(os.path.join(self.root, "build")))

    def test_bootstrap_installs_each_kind_of_work_its_own_set(self):
        for folder in NPM_FOLDERS:
            os.makedirs(os.path.join(self.root, folder))
            open(os.path.join(self.root, folder, "package-lock.json"), "w").close()
        cases = [
            # kind, packages it must install, packages it must leave alone, npm trees installed
            ("run", RUN_NEEDS, TEST_PEERS, False),
            ("test", RUN_NEEDS + TEST_PEERS, [], True),
            (None, RUN_NEEDS + TEST_PEERS, [], True),
            ("fuzz", RUN_NEEDS + ["clang", "lld", "llvm"], ["libreoffice-calc-nogui", "gnumeric", "xvfb", "nodejs"],
             False),
            ("coverage", RUN_NEEDS + TEST_PEERS + ["llvm"], [], True),
        ]
        for kind, wanted, unwanted, npm in cases:
            with self.subTest(kind=kind):
                open(self.log, "w").close()
                done = self.run_script("bootstrap", *([kind] if kind else []))
                self.assertEqual(done.returncode, 0, done.stderr)
                packages = self.installed_by_apt()
                self.assertEqual([p for p in wanted if p not in packages], [])
                self.assertEqual([p for p in unwanted if p in packages], [])
                npm_trees = sorted(a[a.index("--prefix") + 1] for a in self.calls("npm") if "--prefix" in a)
                self.assertEqual(npm_trees, sorted(os.path.join(self.root, f) for f in NPM_FOLDERS) if npm else [])
        with self.subTest("everything present"):
            for folder in NPM_FOLDERS:
                os.makedirs(os.path.join(self.root, folder, "node_modules"))
            for kind in ["run", "test", "fuzz", "coverage"]:
                open(self.log, "w").close()
                done = self.run_script("bootstrap", kind, installed="all")
                self.assertEqual((done.returncode, done.stdout, done.stderr), (0, "", ""))
                self.assertEqual(self.calls("apt-get") + self.calls("npm"), [])
        with self.subTest("a kind it does not know"):
            done = self.run_script("bootstrap", "everything")
            self.assertEqual(done.returncode, 2)
            self.assertIn("usage", done.stderr)

    def test_building_and_running_install_no_test_peer(self):
        for script, args in [("build", ["release"]), ("run", ["--some-option"])]:
            with self.subTest(script=script):
                open(self.log, "w").close()
                done = self.run_script(script, *args)
                self.assertEqual(done.returncode, 0, done.stderr)
                packages = self.installed_by_apt()
                self.assertEqual([p for p in RUN_NEEDS if p not in packages], [])
                self.assertEqual([p for p in TEST_PEERS if p in packages], [])
                self.assertEqual(self.calls("npm"), [])
        self.assertIn("console started --some-option", done.stdout)
        # The test tree's build installs the peers.
        open(self.log, "w").close()
        done = self.run_script("build", "test")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual([p for p in TEST_PEERS if p not in self.installed_by_apt()], [])

    def test_build_counts_only_its_own_compiles_served_by_the_cache(self):
        if shutil.which("ccache") is None or shutil.which("cc") is None:
            self.fail("ccache and a C compiler are needed")
        work = os.path.join(self.dir, "src")
        os.mkdir(work)
        for name in ["a", "b", "c"]:
            with open(os.path.join(work, name + ".c"), "w") as f:
                f.write(f"int {name}(void) {{ return 1; }}\n")
        cache = dict(CCACHE_DIR=os.path.join(self.dir, "cache"), CCACHE_CONFIGPATH=os.path.join(self.dir, "ccache.conf"))
        # b.c is in the cache before the build.
        subprocess.run(["ccache", "cc", "-c", "b.c", "-o", "b0.o"], cwd=work, env=dict(os.environ, **cache),
                       check=True)
        # The build compiles a.c and b.c; another build compiles c.c meanwhile, without this build's log.
        build = (f"cd {work} && ccache cc -c a.c -o a.o && ccache cc -c b.c -o b.o && "
                 "env -u CCACHE_STATSLOG ccache cc -c c.c -o c.o")
        cases = [
            ("the cache on", {}, "the compiler cache served 1 of 2 compiles (50%)"),
            ("the cache off", {"CCACHE_DISABLE": "1"}, None),
        ]
        for name, extra, line in cases:
            with self.subTest(name):
                done = self.run_script("build", "release", installed="all", env=dict(cache, FAKE_BUILD=build, **extra))
                self.assertEqual(done.returncode, 0, done.stderr)
                said = [l for l in done.stdout.splitlines() if "compiler cache" in l]
                self.assertEqual(said, [f"scripts/build: {line}"] if line else [])


if __name__ == "__main__":
    unittest.main()
