"""The README's library example: the README shows the program as it is, and the program reads an .xls,
changes two cells and saves the workbook as .xls and as .xlsx that xlrd and openpyxl read with the
change and with what the file held. Usage: library_example_test.py SOURCE_DIR PROGRAM WORK_DIR"""

import os
import re
import shutil
import subprocess
import sys
import unittest

SOURCE, PROGRAM, WORK = sys.argv[1:4]
FIXTURE = os.path.join(SOURCE, "biff", "tests", "fixtures", "Test97.xls")


def peers_missing():
    missing = []
    for module in ["xlrd", "openpyxl"]:
        try:
            __import__(module)
        except ImportError:
            missing.append(module)
    return missing


class LibraryExample(unittest.TestCase):
    def setUp(self):
        shutil.rmtree(WORK, ignore_errors=True)
        os.makedirs(WORK)

    def run_example(self, *args):
        return subprocess.run([PROGRAM, *args], capture_output=True, text=True, timeout=60)

    def test_the_readme_shows_the_program(self):
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            blocks = re.findall(r"```cpp\n(.*?)```", f.read(), re.S)
        with open(os.path.join(SOURCE, "tools", "library-example", "main.cpp"), encoding="utf-8") as f:
            program = f.read()
        self.assertIn(program, blocks)

    def test_an_xls_read_changed_and_saved_both_ways(self):
        import xlrd
        import openpyxl
        xls, xlsx = os.path.join(WORK, "out.xls"), os.path.join(WORK, "out.xlsx")
        done = self.run_example(FIXTURE, xls, xlsx)
        self.assertEqual(done.returncode, 0, done.stderr)
        original = xlrd.open_workbook(FIXTURE).sheet_by_index(0)
        saved = xlrd.open_workbook(xls).sheet_by_index(0)
        self.assertEqual((saved.cell_value(0, 0), saved.cell_value(0, 1)), ("Checked", 42.5))
        self.assertEqual(saved.cell_value(1, 0), original.cell_value(1, 0))
        sheet = openpyxl.load_workbook(xlsx).worksheets[0]
        self.assertEqual((sheet["A1"].value, sheet["B1"].value), ("Checked", 42.5))
        self.assertEqual(sheet["A2"].value, original.cell_value(1, 0))

    def test_errors(self):
        self.assertEqual(self.run_example(FIXTURE).returncode, 2)
        missing = os.path.join(WORK, "missing.xls")
        done = self.run_example(missing, os.path.join(WORK, "a.xls"), os.path.join(WORK, "a.xlsx"))
        self.assertEqual(done.returncode, 1)
        self.assertIn("missing.xls", done.stderr)
        self.assertFalse(os.path.exists(os.path.join(WORK, "a.xls")))


if __name__ == "__main__":
    missing = peers_missing()
    if missing:
        print("library_example: missing " + ", ".join(missing))
        sys.exit(1 if os.environ.get("CI") == "true" else 77)
    unittest.main(argv=sys.argv[:1])
