"""scripts/recalc-check on workbooks made here, read by a stand-in for sheet-dump that gives each file's
cached and calculated values: which files qualify, how cells compare and which class each
disagreement takes, and the exit status. Run by ctest (label core)."""

import datetime
import importlib.machinery
import importlib.util
import json
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
SCRIPT = os.path.join(ROOT, "scripts", "recalc-check")

# The stand-in: FILE's values come from FILE.json ({"cached": {...}, "calculated": {...}}, each
# cell "Sheet!REF": [type, value, formula], a fourth item marking a member of an array formula, a
# formula None a constant); --save-as copies FILE and its values; --calculate gives the calculated ones.
FAKE_DUMP = textwrap.dedent("""\
    import json, shutil, sys
    args = sys.argv[1:]
    calculate = "--calculate" in args
    args = [a for a in args if a != "--calculate"]
    src = args[0]
    if "--save-as" in args:
        out = args[args.index("--save-as") + 1]
        shutil.copy(src, out)
        shutil.copy(src + ".json", out + ".json")
    data = json.load(open(src + ".json"))
    cells = data["calculated" if calculate else "cached"]
    sheets = {}
    for key, (kind, value, formula, *member) in cells.items():
        sheet, ref = key.split("!")
        col = sum((ord(c) - 64) * 26 ** i for i, c in enumerate(reversed(ref.rstrip("0123456789")))) - 1
        cell = {"ref": ref, "row": int(ref.lstrip("ABCDEFGHIJKLMNOPQRSTUVWXYZ")) - 1,
            "col": col, "type": "formula", "result_type": kind, "value": value, "cached": True, "formula": formula}
        if formula is None:
            cell = {"ref": cell["ref"], "row": cell["row"], "col": col, "type": kind, "value": value}
        if member:
            cell["array_member"] = True
        sheets.setdefault(sheet, []).append(cell)
    print(json.dumps({"sheets": [{"name": s, "cells": c} for s, c in sheets.items()], "names": data.get("names", [])}))
""")


def package(path, app="Microsoft Excel", version="16.0300", chain=True, calc='calcId="191029"', sheets=None):
    """SHEETS: {name: the sheetData's XML} of worksheet parts to write, else none."""
    sheets = sheets or {}
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("docProps/app.xml", "<Properties><Application>%s</Application><AppVersion>%s</AppVersion>"
                   "</Properties>" % (app, version))
        listed = "".join('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (n, i, i) for i, n in enumerate(sheets, 1))
        z.writestr("xl/workbook.xml", '<workbook xmlns:r="r"><sheets>%s</sheets><calcPr %s/></workbook>' % (listed, calc))
        z.writestr("xl/_rels/workbook.xml.rels", "<Relationships>%s</Relationships>" % "".join(
            '<Relationship Id="rId%d" Target="worksheets/sheet%d.xml"/>' % (i, i) for i in range(1, len(sheets) + 1)))
        for i, data in enumerate(sheets.values(), 1):
            z.writestr("xl/worksheets/sheet%d.xml" % i,
                       '<worksheet xmlns="main"><sheetData>%s</sheetData></worksheet>' % data)
        if chain:
            z.writestr("xl/calcChain.xml", "<calcChain/>")


def now_serial():
    """This moment as a serial of the 1900 calendar (days since 30 December 1899)."""
    return (datetime.datetime.now() - datetime.datetime(1899, 12, 30)).total_seconds() / 86400


def load_script():
    loader = importlib.machinery.SourceFileLoader("recalc_check", SCRIPT)
    spec = importlib.util.spec_from_loader("recalc_check", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


class RecalcCheckTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="recalc_check_test")
        self.dir = os.path.join(self.tmp.name, "corpus")
        os.mkdir(self.dir)
        self.dump = os.path.join(self.tmp.name, "sheet-dump")
        with open(self.dump, "w") as f:
            f.write("#!%s\n%s" % (sys.executable, FAKE_DUMP))
        os.chmod(self.dump, 0o755)

    def tearDown(self):
        self.tmp.cleanup()

    def run_check(self, *args):
        return subprocess.run([sys.executable, SCRIPT, "--sheet-dump", self.dump, "--quiet"] + list(args),
                              capture_output=True, text=True, timeout=120)

    def workbook(self, name, cached, calculated, names=(), **kw):
        path = os.path.join(self.dir, name)
        package(path, **kw)
        with open(path + ".json", "w") as f:
            json.dump({"cached": cached, "calculated": calculated, "names": list(names)}, f)
        return path

    def classes(self, details):
        """{(file name, cell): class} of the xlsx road's disagreements in a --details file."""
        out = {}
        with open(details) as f:
            for line in f:
                d = json.loads(line)
                if d["road"] == "xlsx":
                    out[(os.path.basename(d["file"]), d["cell"])] = d["class"]
        return out

    def test_help_prints_usage_and_exits_zero(self):
        p = subprocess.run([sys.executable, SCRIPT, "--help"], capture_output=True, text=True, timeout=60)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("recalc-check", p.stdout)
        self.assertIn("reads", p.stdout)

    def test_only_workbooks_the_desktop_program_saved_qualify(self):
        good = self.workbook("good.xlsx", {}, {})
        self.workbook("no_chain.xlsx", {}, {}, chain=False)
        self.workbook("library_id.xlsx", {}, {}, calc='calcId="999999"')
        self.workbook("full_calc.xlsx", {}, {}, calc='calcId="191029" fullCalcOnLoad="1"')
        self.workbook("manual.xlsx", {}, {}, calc='calcId="191029" calcMode="manual"')
        self.workbook("other_app.xlsx", {}, {}, app="LibreOffice")
        self.workbook("library_version.xlsx", {}, {}, version="12.000")
        with open(os.path.join(self.dir, "not_a_package.xlsx"), "w") as f:
            f.write("text")
        with open(os.path.join(self.dir, "not_a_compound_file.xls"), "w") as f:
            f.write("text")
        p = self.run_check("--list", self.dir)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(p.stdout.split(), [good])

    def test_cells_compare_exactly_or_closely_and_disagreements_take_their_class(self):
        n = lambda v, f: ["number", v, f]
        cached = {
            "S!A1": n(1.0, "1+0"),
            "S!A2": n(0.1 + 0.2, "0.1+0.2"),
            "S!A3": n(5.0, "NOW()"),
            "S!A4": n(2.0, "FOOBAR(1)"),
            "S!A5": n(3.0, "SUM(B1:B2)"),
            "S!A6": n(6.0, "A5*2"),
            "S!A7": n(4.0, "TOTAL+1"),
            "S!A8": ["string", "x", "T(\"x\")"],
            "S!A9": ["error", "#N/A", "NA()"],
            "S!A10": ["string", "ID", "ROMAN(499,1)"],
            # functions the format numbers but the engine lacks (the README: #NAME?)
            "S!A11": n(3.0, "DATEDIF(B1,B2,\"y\")"),
            "S!A12": n(7.0, "GETPIVOTDATA(\"Sales\",$A$3)"),
            # a serial before 1 March 1900, where the calendars are a day apart; small numbers that
            # are no serial do not count
            "S!A13": n(1.0, "DAY(1)"),
            "S!A17": ["string", "1900-01-01", "TEXT(1,\"yyyy-mm-dd\")"],
            "S!A18": ["string", "1.0", "TEXT(1,\"0.0\")"],
            "S!A16": n(2.0, "DATE(2020,1,2)-DATE(2020,1,1)+1"),
            # another workbook's cell
            "S!A14": n(5.0, "'[1]Other'!A1*5"),
            # IRR's last digits, where each iteration stops; further apart is a fault
            # a difference of nearly equal values amplifies A2's last bits: it reads a close cell
            "S!A21": n(4.0, "(A2-0.3)*1E17"),
            "S!A19": n(0.0866309480363425, "IRR(B1:B6)"),
            "S!A20": n(0.0866309480363425, "IRR(B1:B6,5%)"),
            # a cell of an .xls data table, a value without its formula in the save (README)
            "S!A22": n(42.0, "Unknown ptg[02]"),
            # an array formula: the member takes its master's text (a fit over two x columns)
            "S!C1": n(3.0, "TREND(B1:B2,D1:E2)"),
            "S!C2": ["number", 4.0, "", True],
        }
        calculated = dict(cached)
        calculated["S!A2"] = n(0.3 * (1 + 1e-13), "0.1+0.2")
        calculated["S!A3"] = n(now_serial(), "NOW()")
        calculated["S!A4"] = ["error", "#NAME?", "FOOBAR(1)"]
        calculated["S!A5"] = n(4.0, "SUM(B1:B2)")
        calculated["S!A6"] = n(8.0, "A5*2")
        calculated["S!A7"] = n(5.0, "TOTAL+1")
        calculated["S!A8"] = ["string", "X", "T(\"x\")"]
        calculated["S!A10"] = ["string", "CDXCIX", "ROMAN(499,1)"]
        calculated["S!A11"] = ["error", "#NAME?", "DATEDIF(B1,B2,\"y\")"]
        calculated["S!A12"] = ["error", "#NAME?", "GETPIVOTDATA(\"Sales\",$A$3)"]
        calculated["S!A13"] = n(31.0, "DAY(1)")
        calculated["S!A17"] = ["string", "1899-12-31", "TEXT(1,\"yyyy-mm-dd\")"]
        calculated["S!A18"] = ["string", "1", "TEXT(1,\"0.0\")"]
        calculated["S!A16"] = n(3.0, "DATE(2020,1,2)-DATE(2020,1,1)+1")
        calculated["S!A14"] = n(0.0, "'[1]Other'!A1*5")
        calculated["S!C2"] = ["error", "#REF!", "", True]
        calculated["S!A21"] = n((0.3 * (1 + 1e-13) - 0.3) * 1e17, "(A2-0.3)*1E17")  # from A2's calculated value
        del calculated["S!A22"]
        calculated["S!A19"] = n(0.08663094803653168, "IRR(B1:B6)")
        calculated["S!A20"] = n(0.0866310, "IRR(B1:B6,5%)")
        names = [{"name": "TOTAL", "scope": -1, "formula": "S!$A$5"}]
        self.workbook("book.xlsx", cached, calculated, names)
        details = os.path.join(self.tmp.name, "details.jsonl")
        p = self.run_check("--details", details, self.dir)
        self.assertEqual(p.returncode, 1, p.stdout + p.stderr)
        rows = {tuple(l.split()[:2]): l.split()[2:] for l in p.stdout.splitlines() if l.startswith("corpus ")}
        # books, cells, exact, close, volatile, function, roman-form, regression, workday-intl, data-table,
        # calendar-1900, locale, iteration, external, error-order, operand-classes, reads, stale, fault
        want = ["1", "23", "3", "1", "1", "3", "1", "1", "0", "1", "2", "0", "1", "1", "0", "0", "3", "0", "5"]
        self.assertEqual(rows[("corpus", "xlsx")], want)
        self.assertEqual(rows[("corpus", "xlsx-saved")], want)
        classes = {}
        with open(details) as f:
            for line in f:
                d = json.loads(line)
                if d["road"] == "xlsx":
                    classes[d["cell"]] = d["class"]
        self.assertEqual(classes, {"A3": "volatile", "A4": "function", "A5": "fault", "A6": "reads", "A7": "reads",
                                   "A8": "fault", "A10": "roman-form", "A11": "function", "A12": "function",
                                   "A13": "calendar-1900", "A14": "external", "A16": "fault", "A17": "calendar-1900",
                                   "A18": "fault", "A19": "iteration", "A20": "fault", "A21": "reads",
                                   "A22": "data-table", "C2": "regression"})
        self.assertIn("S!A5 =SUM(B1:B2): cached 3.0, calculated number 4.0", p.stdout)

    def sheet_xml(self, cells):
        """A sheetData's cells: {ref: value or (formula, cached value)}, numbers, texts and booleans."""
        out = []
        for ref, v in cells.items():
            f, v = v if isinstance(v, tuple) else (None, v)
            kind = "b" if isinstance(v, bool) else "str" if f and isinstance(v, str) else \
                "inlineStr" if isinstance(v, str) else "n"
            value = "<is><t>%s</t></is>" % v if kind == "inlineStr" else "<v>%s</v>" % (int(v) if kind == "b" else v)
            out.append('<c r="%s" t="%s">%s%s</c>' % (ref, kind, "<f>%s</f>" % f if f else "", value))
        return "".join(out)

    def test_only_the_readers_of_a_cell_the_file_shows_changed_are_stale(self):
        # The file's own bytes: A1 holds 5, B1 =A1 caches 0, so A1 changed after the last
        # calculation; D1 reads A1: stale (E1 reads D1, which disagrees: reads). C1 =1+1 caches 3 and
        # reads nothing that changed: a fault, however stale the book.
        raw = {"A1": 5, "B1": ("A1", 0), "C1": ("1+1", 3), "D1": ("A1+1", 1), "E1": ("D1*2", 2), "F1": ("G1", "x"),
               "G1": "x"}
        n = lambda v, f: ["number", v, f]
        cached = {"S!A1": n(5.0, None), "S!B1": n(0.0, "A1"), "S!C1": n(3.0, "1+1"), "S!D1": n(1.0, "A1+1"),
                  "S!E1": n(2.0, "D1*2"), "S!F1": ["string", "x", "G1"], "S!G1": ["string", "x", None]}
        calculated = dict(cached, **{"S!B1": n(5.0, "A1"), "S!C1": n(2.0, "1+1"), "S!D1": n(6.0, "A1+1"),
                                     "S!E1": n(12.0, "D1*2")})
        stale = self.workbook("stale.xlsx", cached, calculated, sheets={"S": self.sheet_xml(raw)})
        # The library misreads A1 as 0 where the file holds 5: the formula =A1 that caches 5 is then a
        # fault, not the evidence of a stale cache (the reader's own read proves nothing).
        misread = {"S!A1": n(0.0, None), "S!B1": n(5.0, "A1")}
        self.workbook("misread.xlsx", misread, dict(misread, **{"S!B1": n(0.0, "A1")}),
                      sheets={"S": self.sheet_xml({"A1": 5, "B1": ("A1", 5)})})
        details = os.path.join(self.tmp.name, "details.jsonl")
        p = self.run_check("--details", details, self.dir)
        self.assertEqual(p.returncode, 1, p.stdout + p.stderr)
        self.assertEqual(self.classes(details), {("stale.xlsx", "B1"): "stale", ("stale.xlsx", "C1"): "fault",
                                                 ("stale.xlsx", "D1"): "stale", ("stale.xlsx", "E1"): "reads",
                                                 ("misread.xlsx", "B1"): "fault"})
        self.assertIn("%s: S!B1 =A1 caches 0.0, the cell holds 5.0" % stale, p.stdout)
        self.assertNotIn("misread.xlsx:", p.stdout)
        # Through other formulas: E1 reads D1, which reads the changed A1.
        script = load_script()
        book = script.Workbook({"sheets": [{"name": "S", "cells": [
            {"ref": r, "col": ord(r[0]) - 65, "row": 0, "type": "formula", "formula": v[0]}
            for r, v in raw.items() if isinstance(v, tuple)]}], "names": []})
        book.set_raw(script.xlsx_raw_cells(stale))
        self.assertEqual(book.tainted, {("S", 1, 0), ("S", 3, 0), ("S", 4, 0)})
        # D1 =A1+1 caching 1 is arithmetic over the constant 5: stale itself as well.
        self.assertEqual(book.stale_cells, {("S", 1, 0), ("S", 3, 0)})

    def test_a_logic_formula_over_constants_that_caches_another_value_shows_a_stale_cache(self):
        # PhpSpreadsheet's issue.2301.xlsx: K57 =IF(OR(AO56>400,AND(AM57>400,AO56=0)),"M","H") caches
        # "H", where AM57 holds 38980 and AO56 is empty, which give "M" in every spreadsheet.
        rc = load_script()
        cells = {(0, 0): {"type": "number", "value": 5}, (1, 0): {"type": "string", "value": "Ab"},
                 (2, 0): {"type": "formula", "value": 1}, (3, 0): {"type": "boolean", "value": True},
                 (4, 0): {"type": "error", "value": "#N/A"}}
        at = lambda c, r, sheet=None: cells.get((c, r)) if sheet is None else {(0, 0): {"type": "string", "value": "x"}}.get((c, r))
        for formula, want in [('IF(OR(Z9>400,AND(A1>4,Z9=0)),"M","H")', "M"), ('IF(A1>5,"y","n")', "n"),
                              ('B1="ab"', True), ('A1<"a"', True), ('"a"<FALSE', True), ("D1>A1", True),
                              ('AND(Z9=FALSE,Z9="",Z9=0)', True), ("NOT(A1)", False), ("IF(A1=5,7)", 7.0),
                              ("IF(A1=4,7)", False), ("OR(A1<>5,$A$1>=6)", False),
                              # an empty cell given to AND or OR is passed over (poi's BooleanFunctions
                              # caches TRUE for AND(TRUE,E33), E33 empty); alone it is #VALUE!, no proof
                              ("AND(TRUE,Z9)", True), ("OR(FALSE,Z9)", False), ("AND(Z9)", None),
                              ("NOT(Z9)", True), ("IF(Z9,1,2)", 2.0), ("IF(A1=5,Z9)", None),
                              # anything else is no proof: a formula cell, an error, another function,
                              # arithmetic, a text as a condition, another sheet
                              ("C1=1", None), ("E1=1", None), ("SUM(A1)=5", None), ("A1+1", None),
                              ("IF(B1,1,2)", None), ('IF(A1=5,"x"', None),
                              # texts joined, of this sheet and another (poi's 44861.xls caches
                              # "Etude du portefeuille ''" where data!B2 now holds a name); a number's
                              # text is no proof (its format decides it)
                              ("'T x'!A1=5", False), ("T!A1=\"x\"", True), ('CONCATENATE("a ",T!A1,D1)', "a xTRUE"),
                              ('"<"&B1&Z9&">"', "<Ab>"), ('"n"&A1', None), ('CONCATENATE("n",A1)', None),
                              # another workbook's cell (poi's ex42570-20305.xls)
                              ("IF('[H1_05_07.xls]H1 Gen.'!G6=\"\",\"\",1)", None), ("[1]S!A1=5", None)]:
            self.assertEqual(rc.logic_value(formula, at), want, formula)
        formula = 'IF(OR(C1>400,AND(A1>400,C1=0)),"M","H")'
        cached = {"S!A1": ["number", 38980.0, None], "S!B1": ["string", "H", formula], "S!D1": ["number", 3.0, "1+1"]}
        calculated = dict(cached, **{"S!B1": ["string", "M", formula], "S!D1": ["number", 2.0, "1+1"]})
        raw = {"A1": 38980, "B1": (formula.replace('"', "&quot;").replace(">", "&gt;"), "H"), "D1": ("1+1", 3)}
        stale = self.workbook("stale.xlsx", cached, calculated, sheets={"S": self.sheet_xml(raw)})
        details = os.path.join(self.tmp.name, "details.jsonl")
        p = self.run_check("--details", details, self.dir)
        # B1 reads two cells: it is stale itself, and names no changed cell that would make D1 stale.
        self.assertEqual(self.classes(details), {("stale.xlsx", "B1"): "stale", ("stale.xlsx", "D1"): "fault"})
        self.assertIn("%s: S!B1 =%s caches 'H', its cells give 'M'" % (stale, cached["S!B1"][2]), p.stdout)

    def test_arithmetic_over_constants_that_caches_another_value_shows_a_stale_cache(self):
        # A library that copied a template the program saved writes its formulas caching 0: SUM over
        # constant cells and D8*(1+E8) over constants give other values in every spreadsheet. The engine
        # must give those; =1+1 caching 3 reads no cell that could have changed.
        n = lambda v, f: ["number", v, f]
        raw = {"A1": 2, "A2": 3, "A3": "x", "B1": ("SUM(A1:A3)", 0), "C1": ("A1*(1+A2)", 0), "D1": ("SUM(A1,A2,1)", 0),
               "E1": ("1+1", 3)}
        cached = {"S!A1": n(2.0, None), "S!A2": n(3.0, None), "S!A3": ["string", "x", None], "S!B1": n(0.0, "SUM(A1:A3)"),
                  "S!C1": n(0.0, "A1*(1+A2)"), "S!D1": n(0.0, "SUM(A1,A2,1)"), "S!E1": n(3.0, "1+1")}
        calculated = dict(cached, **{"S!B1": n(5.0, "SUM(A1:A3)"), "S!C1": n(8.0, "A1*(1+A2)"),
                                     "S!D1": n(7.0, "SUM(A1,A2,1)"), "S!E1": n(2.0, "1+1")})
        stale = self.workbook("template.xlsx", cached, calculated, sheets={"S": self.sheet_xml(raw)})
        details = os.path.join(self.tmp.name, "details.jsonl")
        p = self.run_check("--details", details, self.dir)
        self.assertEqual(self.classes(details), {("template.xlsx", "B1"): "stale", ("template.xlsx", "C1"): "stale",
                                                 ("template.xlsx", "D1"): "fault", ("template.xlsx", "E1"): "fault"})
        self.assertIn("%s: S!B1 =SUM(A1:A3) caches 0.0, its cells give 5.0" % stale, p.stdout)
        # Another workbook's cells are no constants of this one: the file keeps only a copy of them.
        rc = load_script()
        for formula in ("'[b.xls]S'!A1*2", "SUM('[b.xls]S'!A1:A2)", "[1]S!A1+A1"):
            dump = {"sheets": [{"name": "S", "cells": [{"ref": "B1", "col": 1, "row": 0, "type": "formula",
                                                        "formula": formula}]}]}
            raw = {("S", 1, 0): {"type": "formula", "result_type": "number", "value": 70.0},
                   ("S", 0, 0): {"type": "number", "value": 2.0}}
            self.assertEqual(rc.arithmetic_evidence(dump, raw), [], formula)
        # A cell the library reads as a formula, where the file's record holds a number (an array's member, or a
        # record the raw read places otherwise), is no constant, and no formula of the file caches there.
        dump = {"sheets": [{"name": "S", "cells": [
            {"ref": "B1", "col": 1, "row": 0, "type": "formula", "formula": "A1+1"},
            {"ref": "A1", "col": 0, "row": 0, "type": "formula", "formula": "C1*2"},
            {"ref": "D1", "col": 3, "row": 0, "type": "formula", "formula": "E1+1"}]}]}
        raw = {("S", 1, 0): {"type": "formula", "result_type": "number", "value": 3.0},
               ("S", 0, 0): {"type": "number", "value": 5.0}, ("S", 3, 0): {"type": "number", "value": 9.0}}
        self.assertEqual(rc.arithmetic_evidence(dump, raw), [])

    def test_a_reader_of_a_cell_that_agrees_closely_moves_by_its_last_digits_only(self):
        # E1 agrees with its cached value only closely. SUM(E1,1) may differ by what that moves, times the
        # numbers the formula types and reads (1e17 amplifies it), not by 7.7.
        script = load_script()
        number = lambda v, f: {"result_type": "number", "value": v, "formula": f}
        cells = [{"ref": "E1", "row": 0, "col": 4, "type": "formula", "result_type": "number", "value": 0.3,
                  "formula": "0.1+0.2"}]
        book = script.Workbook({"sheets": [{"name": "S", "cells": cells}], "names": []})
        cases = [  # (formula, cached, calculated, class)
            ("SUM(E1,1)", 1.3, 9, "fault"), ("SUM(E1,1)", 1.3, 1.3000000001, "reads"),
            ("SUM(E1,-0.3)*1E17", 4, 3, "reads"), ("SUM(E1,-0.3)*10", 4, 3, "fault"),
        ]
        diffs = {("S", "D%d" % k): (number(c[1], c[0]), number(c[2], c[0])) for k, c in enumerate(cases, 1)}
        calculated = {key: calc for key, (_cached, calc) in diffs.items()}
        calculated[("S", "E1")] = number(0.30000000000000004, "0.1+0.2")
        got = script.classify(diffs, book, script.engine_functions(), [("S", "E1")], frozenset(), calculated)
        for k, c in enumerate(cases, 1):
            with self.subTest(formula=c[0], calculated=c[2]):
                self.assertEqual(got[("S", "D%d" % k)], c[3])

    def test_what_the_file_itself_explains_is_no_fault(self):
        # comma.xlsx was calculated where the comma is the decimal separator: A1's "68,20" shows it,
        # so its TEXT cells take the class locale; the same TEXT cell in plain.xlsx is a fault. A
        # name shaped like a cell reference (S4A1) that reads another workbook is external; a cell
        # without text beside an array master takes the master's formula (CELL: volatile); a
        # formula stored without a value (B3) is not compared.
        text = lambda v, f: ["string", v, f]
        cached = {"S!A1": text("D 68,20", 'TEXT(A2,"00,00")'), "S!A2": ["number", 68.2, None],
                  "S!A3": text("1,50", 'FIXED(1.5,2)'),
                  "S!B1": ["error", "#REF!", "S4A1"], "S!C1": ["number", 8.0, 'CELL("width")'],
                  "S!D1": ["boolean", True, ""], "S!B3": text("", "B1&\"\"")}
        calculated = dict(cached, **{"S!A1": text("D 0,068", 'TEXT(A2,"00,00")'), "S!A3": text("1.50", "FIXED(1.5,2)"),
                                     "S!B1": ["number", 0.0, "S4A1"], "S!C1": ["number", 0.0, 'CELL("width")'],
                                     "S!D1": ["number", 0, ""], "S!B3": text("#REF!", "B1&\"\"")})
        names = [{"name": "S4A1", "scope": -1, "formula": "[1]Sheet4!$A$1"}]
        sheet = '<c r="A1" t="str"><f>x</f><v>D 68,20</v></c><c r="B3" t="str"><f>B1&amp;""</f></c>'
        self.workbook("comma.xlsx", cached, calculated, names, sheets={"S": sheet})
        self.workbook("plain.xlsx", {"S!A3": text("2.00", "FIXED(1.5,2)"), "S!A4": text("\uf8ff", "CHAR(240)")},
                      {"S!A3": calculated["S!A3"], "S!A4": text("\u00f0", "CHAR(240)")})
        # The Macintosh program numbers characters in its own character set.
        self.workbook("mac.xlsx", {"S!A4": text("\uf8ff", "CHAR(240)")}, {"S!A4": text("\u00f0", "CHAR(240)")},
                      app="Microsoft Macintosh Excel")
        details = os.path.join(self.tmp.name, "details.jsonl")
        p = self.run_check("--details", details, self.dir)
        classes = self.classes(details)
        self.assertEqual(classes, {("comma.xlsx", "A1"): "locale", ("comma.xlsx", "A3"): "locale",
                                   ("comma.xlsx", "B1"): "external", ("comma.xlsx", "C1"): "volatile",
                                   ("comma.xlsx", "D1"): "volatile", ("plain.xlsx", "A3"): "fault",
                                   ("plain.xlsx", "A4"): "fault", ("mac.xlsx", "A4"): "locale"})
        rows = {tuple(l.split()[:2]): l.split()[2:] for l in p.stdout.splitlines() if l.startswith("corpus ")}
        self.assertEqual(rows[("corpus", "xlsx")][:2], ["3", "8"])

    def test_agreement_exits_zero_and_a_failed_read_exits_one(self):
        self.workbook("book.xlsx", {"S!A1": ["number", 2.0, "1+1"]}, {"S!A1": ["number", 2.0, "1+1"]})
        p = self.run_check(self.dir)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        os.remove(os.path.join(self.dir, "book.xlsx.json"))
        p = self.run_check(self.dir)
        self.assertEqual(p.returncode, 1, p.stdout + p.stderr)
        self.assertIn("could not read, save or calculate", p.stdout)

    def test_texts_in_the_separators_of_a_comma_country_are_its_locale(self):
        # FIXED as a German machine caches it: the engine's text with "." and "," exchanged. Only
        # where the .xls names such a country, and only that exchange.
        script = load_script()
        book = script.Workbook({"sheets": [{"name": "S"}], "names": []})
        text = lambda v, f: {"result_type": "string", "value": v, "formula": f}
        diffs = {("S", "A1"): (text("1.234,57", "FIXED(1234.567)"), text("1,234.57", "FIXED(1234.567)")),
                 ("S", "A2"): (text("1234,57", "TEXT(A9,\"0.00\")"), text("1234.57", "TEXT(A9,\"0.00\")")),
                 ("S", "A3"): (text("1.234,50", "FIXED(1234.5)"), text("1,234.57", "FIXED(1234.5)")),
                 ("S", "A4"): (text("1,5", "A9&\"\""), text("1.5", "A9&\"\""))}
        for country, want in ((49, "locale"), (1, "fault"), (None, "fault")):
            book.country = country
            got = script.classify(diffs, book, {"FIXED", "TEXT"})
            self.assertEqual(got[("S", "A1")], want, country)
            self.assertEqual(got[("S", "A2")], want, country)
            self.assertEqual(got[("S", "A3")], "fault", country)
            self.assertEqual(got[("S", "A4")], "fault", country)

    def test_what_the_cells_and_the_program_explain_is_no_fault(self):
        # Each disagreement with its class: where the book says why, and the same cell where it
        # does not. The Macintosh form's PHONETIC is #N/A; XIRR stops within 1e-8 of its rate;
        # "[book.xls]Name" is a name of another workbook; two errors the formula reads, one cached
        # and one calculated, are the README's argument order.
        script = load_script()
        number = lambda v, f: {"result_type": "number", "value": v, "formula": f}
        error = lambda v, f: {"result_type": "error", "value": v, "formula": f}
        string = lambda v, f: {"result_type": "string", "value": v, "formula": f}
        cells = [{"ref": "B6", "row": 5, "col": 1, "type": "error", "value": "#REF!"},
                 {"ref": "B7", "row": 6, "col": 1, "type": "formula", "result_type": "error", "value": "#VALUE!"},
                 {"ref": "C47", "row": 46, "col": 2, "type": "string", "value": "foo"}]
        book = script.Workbook({"sheets": [{"name": "S", "cells": cells}], "names": []})
        cases = [  # (cell, cached, calculated, class on a Macintosh, class elsewhere)
            # PHONETIC is #N/A there, the cell's own text here: no other text.
            ("A1", error("#N/A", "PHONETIC(C47)"), string("foo", "PHONETIC(C47)"), "locale", "fault"),
            ("A14", error("#N/A", "PHONETIC(C47)"), string("bar", "PHONETIC(C47)"), "fault", "fault"),
            ("A15", error("#N/A", "PHONETIC(C48)"), string("foo", "PHONETIC(C48)"), "fault", "fault"),
            ("A2", string("\uf8ff", "CHAR(C20)"), string("\u00f0", "CHAR(C20)"), "locale", "fault"),
            # Only the character of the other set's number: 240 is no "x"; CODE of the apple is 240 there.
            ("A11", string("\uf8ff", "CHAR(C20)"), string("x", "CHAR(C20)"), "fault", "fault"),
            ("A12", number(240, "CODE(C21)"), number(63743, "CODE(C21)"), "locale", "fault"),
            ("A13", number(240, "CODE(C21)"), number(63742, "CODE(C21)"), "fault", "fault"),
            ("A3", number(5.315237760543824, "XIRR(E10:H10,E11:H11)"),
             number(5.315237738583321, "XIRR(E10:H10,E11:H11)"), "iteration", "iteration"),
            ("A4", number(5.3152378, "XIRR(E10:H10,E11:H11)"),
             number(5.315237738583321, "XIRR(E10:H10,E11:H11)"), "fault", "fault"),
            ("A5", number(5.315237760543824, "IRR(E10:H10)"), number(5.315237738583321, "IRR(E10:H10)"), "fault",
             "fault"),
            ("A6", number(12.3, "VLOOKUP(B1,[XRefCalcData.xls]COSTS,2,FALSE)"),
             error("#NAME?", "VLOOKUP(B1,[XRefCalcData.xls]COSTS,2,FALSE)"), "external", "external"),
            ("A7", number(12.3, "VLOOKUP(B1,Table1[Costs],2,FALSE)"),
             error("#NAME?", "VLOOKUP(B1,Table1[Costs],2,FALSE)"), "fault", "fault"),
            ("A8", error("#VALUE!", "SUM(B6,-B7)"), error("#REF!", "SUM(B6,-B7)"), "error-order", "error-order"),
            ("A9", error("#VALUE!", "SUM(B6,1)"), error("#REF!", "SUM(B6,1)"), "fault", "fault"),
            ("A10", error("#DIV/0!", "SUM(B6,-B7)"), error("#REF!", "SUM(B6,-B7)"), "fault", "fault"),
        ]
        diffs = {("S", c[0]): (c[1], c[2]) for c in cases}
        functions = {"PHONETIC", "CHAR", "CODE", "XIRR", "IRR", "VLOOKUP", "SUM"}
        for macintosh, want in ((True, 3), (False, 4)):
            book.macintosh = macintosh
            got = script.classify(diffs, book, functions)
            for c in cases:
                with self.subTest(cell=c[0], macintosh=macintosh):
                    self.assertEqual(got[("S", c[0])], c[want])

    def test_a_date_before_march_1900_is_the_calendars_only_as_each_gives_it(self):
        # The program counts a 29 February 1900 and shows serial 0 as 0 January 1900; the engine's
        # serial 1 is 31 December 1899. Each value named is that of its calendar; another is a fault.
        script = load_script()
        number = lambda v, f: {"result_type": "number", "value": v, "formula": f}
        string = lambda v, f: {"result_type": "string", "value": v, "formula": f}
        cells = [{"ref": "B1", "row": 0, "col": 1, "type": "number", "value": 1.0},
                 {"ref": "B2", "row": 1, "col": 1, "type": "number", "value": 0.000694444},
                 {"ref": "B3", "row": 2, "col": 1, "type": "number", "value": 60.0},
                 {"ref": "B5", "row": 4, "col": 1, "type": "number", "value": 0.999999}]
        book = script.Workbook({"sheets": [{"name": "S", "cells": cells}], "names": []})
        cases = [  # (formula, cached, calculated, class)
            ("DAY(0)", 0, 30, "calendar-1900"), ("MONTH(B1)", 1, 12, "calendar-1900"),
            ("YEAR(0)", 1900, 1899, "calendar-1900"), ("DAY(B3)", 29, 28, "calendar-1900"),
            ("MONTH(B1)", 1, 11, "fault"), ("YEAR(B4)", 1900, 1899, "calendar-1900"), ("WEEKDAY(1)", 1, 7, "fault"),
            ("DATE(1900,1,1)", 1, 2, "calendar-1900"), ("DATE(1900,2,29)", 60, 61, "calendar-1900"),
            ("DATE(1900,1,B1)", 1, 2, "calendar-1900"), ("DATE(1900,1,B1)", 1, 1, "fault"),
            # poi's 61652.xlsx: an empty cell's year and month, 1899 and 12 here, whose year DATE counts from 1900.
            ("DATE(YEAR(B9),MONTH(B9),$B$9)", 0, 693931, "calendar-1900"),
            ("DATE(YEAR(B9),MONTH(B9),$B$9)", 0, 693930, "fault"),
            ("DATE(2020,1,2)", 43832, 43833, "fault"),
            ('DATEVALUE("1900-01-05")', 5, 6, "calendar-1900"), ('DATEVALUE("1900-01-05")', 5, 7, "fault"),
            ('TEXT(B1,"YYYY-MM-DD")', "1900-01-01", "1899-12-31", "calendar-1900"),
            # SheetJS's issue2717.xlsx: serial 0 (and its time), and 29 February.
            ('TEXT(B2,"yyyy mmm ddd dd hh:mm:ss")', "1900 Jan Sat 00 00:01:00", "1899 Dec Sat 30 00:01:00",
             "calendar-1900"),
            ('TEXT(B3,"yyyy mmm ddd dd")', "1900 Feb Wed 29", "1900 Feb Wed 28", "calendar-1900"),
            # 0.999999 shown to the second is day 1 at midnight.
            ('TEXT(B5,"yyyy mmm dd hh:mm:ss")', "1900 Jan 01 00:00:00", "1899 Dec 31 00:00:00", "calendar-1900"),
            ('TEXT(B5,"yyyy mmm dd hh:mm:ss")', "1900 Jan 01 00:00:00", "1899 Dec 30 00:00:00", "fault"),
            ('TEXT(B2,"yyyy mmm ddd dd hh:mm:ss")', "1900 Jan Sat 00 00:01:00", "1899 Dec Sat 30 00:02:00", "fault"),
            ('TEXT(B3,"yyyy mmm ddd dd")', "1900 Feb Wed 29", "1900 Mar Wed 28", "fault"),
            ('TEXT(B1,"0.0")', "1.0", "1", "fault"),
        ]
        diffs = {("S", "A%d" % k): ((number if isinstance(c[1], int) else string)(c[1], c[0]),
                                    (number if isinstance(c[2], int) else string)(c[2], c[0]))
                 for k, c in enumerate(cases, 1)}
        got = script.classify(diffs, book, script.engine_functions())
        for k, c in enumerate(cases, 1):
            with self.subTest(formula=c[0], calculated=c[2]):
                self.assertEqual(got[("S", "A%d" % k)], c[3])

    def test_a_machine_writing_a_decimal_comma_gives_only_its_own_texts(self):
        # A workbook whose TEXT cached "68,20" of the mask "00,00" was calculated where "," is the
        # decimal separator and "." the thousands one: its texts are the engine's with the two
        # exchanged, and a mask of only 0, #, "." and "," reads the other way round there. Nothing else.
        script = load_script()
        cells = [{"ref": "B1", "row": 0, "col": 1, "type": "number", "value": 68.2},
                 {"ref": "B2", "row": 1, "col": 1, "type": "number", "value": 67.1}]
        book = script.Workbook({"sheets": [{"name": "S", "cells": cells}], "names": []})
        string = lambda v, f: {"result_type": "string", "value": v, "formula": f}
        cases = [  # (formula, cached, calculated, class there, class elsewhere)
            ('"D "&TEXT(B1,"00,00")', "D 68,20", "D 0,068", "locale", "fault"),
            ('"D "&TEXT(B2,"00.00")', "D 0.067", "D 67.10", "locale", "fault"),
            ('TEXT(B1,"#,##0.0")', "68,2", "68.2", "locale", "fault"),
            ("FIXED(1234.567)", "1.234,57", "1,234.57", "locale", "fault"),
            ('"D "&TEXT(B1,"00,00")', "D 68,20", "D 0,067", "fault", "fault"),
            ('"D "&TEXT(B1,"00,00")', "D 68,21", "D 0,068", "fault", "fault"),
            ("FIXED(1234.567)", "1.234,57", "1,234.58", "fault", "fault"),
            # poi's StringContinueRecords.xls: a formula calling FIXED whose text differs elsewhere.
            ('"x_"&FIXED(DAY(B1),0)&"_2006"', "x_1_2006", "x_1_2026", "fault", "fault"),
        ]
        diffs = {("S", "A%d" % k): (string(c[1], c[0]), string(c[2], c[0])) for k, c in enumerate(cases, 1)}
        for evidence, want in (("S!A9 =TEXT(68.2,\"00,00\") caches '68,20'", 3), (None, 4)):
            book.comma_decimal = evidence
            got = script.classify(diffs, book, script.engine_functions())
            for k, c in enumerate(cases, 1):
                with self.subTest(formula=c[0], calculated=c[2], evidence=evidence):
                    self.assertEqual(got[("S", "A%d" % k)], c[want])

    def test_a_volatile_function_excuses_only_what_it_gives_each_moment_or_machine(self):
        # One call takes the engine's own value of it; a formula of more any value, but CELL only of
        # information the engine does not hold. The engine lacks RANDBETWEEN: its #NAME? is the class function's.
        script = load_script()
        now = now_serial()
        value = lambda v, f: {"result_type": "number" if isinstance(v, (int, float)) else
                              "error" if str(v).startswith("#") else "string", "value": v, "formula": f}
        book = script.Workbook({"sheets": [{"name": "S", "cells": [{"ref": "B7", "row": 6, "col": 1, "type": "number",
                                                                  "value": 2.0}]}], "names": []})
        cases = [  # (formula, cached, calculated, class)
            ("NOW()", 41399.879184, now, "volatile"), ("NOW()", 41399.879184, now + 3, "fault"),
            ("TODAY()", 41399, float(int(now)), "volatile"), ("TODAY()", 41399, int(now) + 0.5, "fault"),
            ("RAND()", 0.16, 0.8, "volatile"), ("RAND()", 0.16, 1.5, "fault"),
            ("RANDBETWEEN(1,6)", 5, 3, "volatile"), ("RANDBETWEEN(1,6)", 5, 7, "fault"),
            ("(RANDBETWEEN(-50,250)+100)*10", 1690, "#NAME?", "function"),
            ('INFO("SYSTEM")', "pcdos", "#N/A", "volatile"), ('INFO("SYSTEM")', "pcdos", "mac", "fault"),
            ('CELL("width")', 8, 0, "volatile"), ('CELL("width")', 8, 5, "fault"),
            ('CELL("filename")', "C:\\[a.xls]S", "", "volatile"),
            ('CELL("adresse",AV3)', "$AV$3", "#VALUE!", "volatile"),
            ('CELL("row",B3)', 3, 4, "fault"), ('IF(J3="Yes",CELL("address",AV3),1)', "$AV$3", 1, "fault"),
            ('REPLACE(CELL("filename",A1),1,FIND("]",CELL("filename",A1)),"")', "MASTER", "#VALUE!", "volatile"),
            ("TODAY()+0.5", 44580.5, int(now) + 0.5, "volatile"),
            ("TODAY()+0.5", 44580.5, int(now) + 7.5, "fault"),
            ("TODAY()+(B7*365)", 42223, int(now) + 730, "volatile"), ("TODAY()+(B7*365)", 42223, int(now) + 725, "fault"),
            ("WEEKDAY(TODAY())", 5, 9, "volatile"),
        ]
        diffs = {("S", "A%d" % k): (value(c[1], c[0]), value(c[2], c[0])) for k, c in enumerate(cases, 1)}
        got = script.classify(diffs, book, script.engine_functions(), (), frozenset(),
                              {key: calc for key, (_cached, calc) in diffs.items()})
        for k, c in enumerate(cases, 1):
            with self.subTest(formula=c[0], calculated=c[2]):
                self.assertEqual(got[("S", "A%d" % k)], c[3])

    def test_another_workbook_excuses_only_what_the_file_keeps_no_copy_of(self):
        # The .xls keeps a copy of the cells of b.xls it reads (SUPBOOK, XCT, CRN): S!A1 35, A2 a text, A3 empty.
        # Where the copy holds every cell a formula reads, the engine has what the program had: no excuse.
        import struct
        script = load_script()
        record = lambda rid, body: struct.pack("<HH", rid, len(body)) + body
        name = lambda t: struct.pack("<HB", len(t), 0) + t.encode("latin-1")
        path = "\x01C\x03dir\x03b.xls"
        stream = record(0x01AE, struct.pack("<HH", 2, len(path)) + b"\x00" + path.encode("latin-1") + name("S") +
                        name("T")) + record(0x0059, struct.pack("<hH", 3, 0)) + \
            record(0x005A, struct.pack("<BBH", 0, 0, 0) + b"\x01" + struct.pack("<d", 35.0)) + \
            record(0x005A, struct.pack("<BBH", 0, 0, 1) + b"\x02" + name("ab")) + \
            record(0x005A, struct.pack("<BBH", 0, 0, 2) + b"\x00" + bytes(8)) + \
            record(0x01AE, struct.pack("<HH", 1, 0x0401)) + record(0x000A, b"")
        copies = script.xls_external_copies(stream)
        self.assertEqual(copies, {("b.xls", "s"): {(0, 0): 35.0, (0, 1): "ab", (0, 2): None}})
        book = script.Workbook({"sheets": [{"name": "S"}], "names": [{"name": "OTHER", "scope": -1,
                                                                     "formula": "'[b.xls]S'!$A$1"}]})
        book.external_copies = dict(copies)
        book.external_copies[("1", "s")] = {(0, 0): "1"}
        number = lambda v, f: {"result_type": "number", "value": v, "formula": f}
        cases = [  # (formula, class)
            ("'[b.xls]S'!A1", "fault"), ("'C:\\dir\\[b.xls]S'!$A$1*2", "fault"), ("SUM('[b.xls]S'!A1:A3)", "fault"),
            ("OTHER+1", "fault"), ("[1]S!A1", "fault"),
            ("'[b.xls]S'!A4", "external"), ("SUM('[b.xls]S'!A1:A4)", "external"), ("'[b.xls]T'!A1", "external"),
            ("'[c.xls]S'!A1", "external"), ("[b.xls]Rate*2", "external"), ("[1]S!B1", "external"),
        ]
        diffs = {("S", "A%d" % k): (number(35, c[0]), number(42, c[0])) for k, c in enumerate(cases, 1)}
        got = script.classify(diffs, book, script.engine_functions())
        for k, c in enumerate(cases, 1):
            with self.subTest(formula=c[0]):
                self.assertEqual(got[("S", "A%d" % k)], c[1])
        # On the road xls-xlsx, what the .xls tokens calculated to the cached value had what it reads.
        diffs = {("S", "A6"): (number(35, "'[b.xls]S'!A4"), {"result_type": "error", "value": "#REF!"})}
        self.assertEqual(script.classify(diffs, book, script.engine_functions(), (), frozenset())[("S", "A6")],
                         "external")
        self.assertEqual(script.classify(diffs, book, script.engine_functions(), (), frozenset(diffs))[("S", "A6")],
                         "fault")

    def test_a_reader_of_a_disagreeing_cell_takes_only_what_its_arithmetic_gives_from_the_engines_values(self):
        # A1 disagrees (cached 3, calculated 4); B1 holds 2. Arithmetic over cells is computed here from the
        # engine's values; another formula reading A1 takes any value.
        script = load_script()
        number = lambda v, f: {"result_type": "number", "value": v, "formula": f}
        cells = [{"ref": "B1", "row": 0, "col": 1, "type": "number", "value": 2.0},
                 {"ref": "A1", "row": 0, "col": 0, "type": "formula", "result_type": "number", "value": 3.0,
                  "formula": "SUM(C1:C9)"}]
        book = script.Workbook({"sheets": [{"name": "S", "cells": cells}], "names": []})
        cases = [  # (formula, cached, calculated, class)
            ("A1*2", 6, 8, "reads"), ("A1*2", 6, 9, "fault"), ("-A1^2+B1/4", -8.5, 16.5, "reads"),
            ("-A1^2+B1/4", -8.5, -15.5, "fault"), ("(S!A1-B1)*1E17", 1e17, 2e17, "reads"),
            ("(S!A1-B1)*1E17", 1e17, 3e17, "fault"), ("SQRT(A1)", 1.7, 2.5, "reads"), ("A1/(B1-2)", 1, 2, "reads"),
        ]
        diffs = {("S", "A1"): (number(3, "SUM(C1:C9)"), number(4, "SUM(C1:C9)"))}
        diffs.update({("S", "D%d" % k): (number(c[1], c[0]), number(c[2], c[0])) for k, c in enumerate(cases, 1)})
        calculated = {key: calc for key, (_cached, calc) in diffs.items()}
        got = script.classify(diffs, book, script.engine_functions(), (), frozenset(), calculated)
        for k, c in enumerate(cases, 1):
            with self.subTest(formula=c[0], calculated=c[2]):
                self.assertEqual(got[("S", "D%d" % k)], c[3])

    def test_a_text_without_operand_classes_is_the_readme_where_the_tokens_agree(self):
        # On the road xls-xlsx a formula with an array constant, IF or CHOOSE whose .xls tokens gave
        # the cached value is the README's text without classes; another formula, or one whose
        # tokens disagree too, stays a fault.
        script = load_script()
        number = lambda v, f: {"result_type": "number", "value": v, "formula": f}
        book = script.Workbook({"sheets": [{"name": "S"}], "names": []})
        cases = [  # (cell, formula, whether its tokens agreed, class)
            ("A1", 'MODE(VLOOKUP({"a","b","b"},C72:D75,2))', True, "operand-classes"),
            ("A2", "AVERAGE(ABS(IF((FREQUENCY(E1:E7,E1:E7)-1)>0,1)))", True, "operand-classes"),
            ("A3", "SUM(CHOOSE(2,E1,E2))", True, "operand-classes"),
            ("A4", "AVERAGE(ABS(IF((FREQUENCY(E1:E7,E1:E7)-1)>0,1)))", False, "fault"),
            ("A5", "AVERAGE(ABS(FREQUENCY(E1:E7,E1:E7)))", True, "fault"),
            ("A6", 'SUM(E1,"{")', True, "fault"),
        ]
        diffs = {("S", c[0]): (number(1, c[1]), number(2, c[1])) for c in cases}
        by_tokens = frozenset(("S", c[0]) for c in cases if c[2])
        got = script.classify(diffs, book, {"MODE", "VLOOKUP", "AVERAGE", "ABS", "IF", "FREQUENCY", "SUM", "CHOOSE"},
                              (), by_tokens)
        for c in cases:
            with self.subTest(cell=c[0]):
                self.assertEqual(got[("S", c[0])], c[3])

    def test_each_class_takes_its_reason_and_refuses_a_difference_without_it(self):
        # Per class: a disagreement it takes and the same one where its reason does not hold, which
        # is a fault. A function the engine lacks excuses only #NAME? (IF(TRUE,1+1,DATEDIF(1,2,"d"))
        # calculated 3 is the engine's fault).
        script = load_script()
        number = lambda v, f: {"result_type": "number", "value": v, "formula": f}
        error = lambda v, f: {"result_type": "error", "value": v, "formula": f}
        string = lambda v, f: {"result_type": "string", "value": v, "formula": f}
        cells = [{"ref": "B1", "row": 0, "col": 1, "type": "number", "value": 1.0},
                 {"ref": "B6", "row": 5, "col": 1, "type": "error", "value": "#REF!"},
                 {"ref": "B7", "row": 6, "col": 1, "type": "formula", "result_type": "error", "value": "#VALUE!"}]
        book = script.Workbook({"sheets": [{"name": "S", "cells": cells}], "names": []})
        functions = script.engine_functions()
        cases = [  # (class, (cached, calculated) taken, (cached, calculated) refused, or a list of them)
            ("volatile", (number(1, "NOW()"), number(now_serial(), "NOW()")),
             [(number(1, "B1+1"), number(2, "B1+1")), (number(1, "NOW()"), number(2, "NOW()"))]),
            ("function", (number(2, 'DATEDIF(1,3,"d")'), error("#NAME?", 'DATEDIF(1,3,"d")')),
             (number(2, 'IF(TRUE,1+1,DATEDIF(1,2,"d"))'), number(3, 'IF(TRUE,1+1,DATEDIF(1,2,"d"))'))),
            # The engine writes the classic numeral of the number the cached form stands for: "ID" is 499.
            ("roman-form", (string("ID", "ROMAN(499,1)"), string("CDXCIX", "ROMAN(499,1)")),
             [(string("ID", "ROMAN(499)"), string("CDXCIX", "ROMAN(499)")),
              (string("ID", "ROMAN(499,1)"), string("CDXCVIII", "ROMAN(499,1)")),
              (string("ID", "ROMAN(499,1)"), error("#VALUE!", "ROMAN(499,1)"))]),
            # Over several x columns (a column of y, two columns of x) the README's #REF!, no other value; one x
            # column or row is no such form.
            ("regression", (number(1, "TREND(B1:B4,C1:D4)"), error("#REF!", "TREND(B1:B4,C1:D4)")),
             [(number(1, "SUM(B1:B2)"), number(2, "SUM(B1:B2)")),
              (number(1, "LINEST(B1:B4,E1:F4)"), number(2, "LINEST(B1:B4,E1:F4)")),
              (number(1, "TREND(B1:B4,E1:F4)"), error("#VALUE!", "TREND(B1:B4,E1:F4)")),
              (number(4.09, "TREND(D129:I129,D128:I128)"), number(2.14, "TREND(D129:I129,D128:I128)")),
              (number(1, "TREND(B1:B2)"), number(2, "TREND(B1:B2)"))]),
            # The engine's .INTL functions answer #N/A alone.
            ("workday-intl", (number(1, "WORKDAY.INTL(45000,5,11)"), error("#N/A", "WORKDAY.INTL(45000,5,11)")),
             [(number(1, "WORKDAY(45000,5)"), error("#N/A", "WORKDAY(45000,5)")),
              (number(1, "WORKDAY.INTL(45000,5,11)"), number(2, "WORKDAY.INTL(45000,5,11)"))]),
            # The save holds the cell as a value: no result of its own; a value calculated is another's.
            ("data-table", (number(42, "Unknown ptg[02]"), {"result_type": "none", "value": None}),
             [(number(42, "Unknown ptg[03]"), {"result_type": "none", "value": None}),
              (number(42, "Unknown ptg[02]"), number(41, "Unknown ptg[02]")),
              (number(42, "Unknown ptg[02]"), error("#NAME?", "Unknown ptg[02]"))]),
            # The day of the serial in each calendar, the program's cached and the engine's calculated.
            ("calendar-1900", (number(1, "DAY(1)"), number(31, "DAY(1)")),
             [(number(1, "DAY(100)"), number(31, "DAY(100)")), (number(1, "DAY(1)"), number(30, "DAY(1)")),
              (number(31, "DAY(1)"), number(1, "DAY(1)")), (number(1, "EDATE(1,1)"), number(7, "EDATE(1,1)")),
              (number(1, "DATE(1900,1,1)"), number(3, "DATE(1900,1,1)")),
              (string("1900-01-01", 'TEXT(1,"yyyy-mm-dd")'), string("1899-12-30", 'TEXT(1,"yyyy-mm-dd")')),
              (string("1900-01-01 01", 'TEXT(1,"yyyy-mm-dd hh")'),
               string("1899-12-31 02", 'TEXT(1,"yyyy-mm-dd hh")'))]),
            ("iteration", (number(0.0866309480363425, "IRR(B1:B6)"), number(0.08663094803653168, "IRR(B1:B6)")),
             (number(0.0866309480363425, "IRR(B1:B6)"), number(0.0866310, "IRR(B1:B6)"))),
            # Only where the formula reads the cell the copy lacks: B1's 1 takes IF to 5, not to Z99.
            ("external", (number(5, "'[1]Other'!A1*5"), number(0, "'[1]Other'!A1*5")),
             [(number(5, "Other!A1*5"), number(0, "Other!A1*5")),
              (number(5, "IF(B1>0,5,[1]Other!Z99)"), number(42, "IF(B1>0,5,[1]Other!Z99)")),
              (number(5, "IFERROR(B1,[1]Other!Z99)"), number(42, "IFERROR(B1,[1]Other!Z99)"))]),
            ("external", (number(5, "IF(B1>2,5,[1]Other!Z99)"), number(0, "IF(B1>2,5,[1]Other!Z99)")), []),
            # The first error met in argument order, of a formula whose functions pass errors on.
            ("error-order", (error("#VALUE!", "SUM(B6,-B7)"), error("#REF!", "SUM(B6,-B7)")),
             [(error("#DIV/0!", "SUM(B6,-B7)"), error("#REF!", "SUM(B6,-B7)")),
              (error("#VALUE!", "SUM(B7,B6)"), error("#REF!", "SUM(B7,B6)")),
              (error("#VALUE!", "IFERROR(B6,0)+B7"), error("#REF!", "IFERROR(B6,0)+B7"))]),
            ("reads", (number(6, "A1*2"), number(8, "A1*2")), (number(6, "B1*2"), number(8, "B1*2"))),
        ]
        for name, taken, refused in cases:
            with self.subTest(cls=name):
                refused = refused if isinstance(refused, list) else [refused]
                diffs = {("S", "A1"): (number(3, "SUM(B1:B2)"), number(4, "SUM(B1:B2)")), ("S", "C1"): taken}
                diffs.update({("S", "D%d" % (k + 1)): r for k, r in enumerate(refused)})
                got = script.classify(diffs, book, functions)
                self.assertEqual(got[("S", "C1")], name)
                for k in range(len(refused)):
                    self.assertEqual(got[("S", "D%d" % (k + 1))], "fault", refused[k])
        # On the road xls-xlsx only, and where the .xls tokens gave the cached value.
        diffs = {("S", "C1"): (number(1, "SUM(CHOOSE(2,E1,E2))"), number(2, "SUM(CHOOSE(2,E1,E2))"))}
        self.assertEqual(script.classify(diffs, book, functions, (), frozenset(diffs))[("S", "C1")], "operand-classes")
        self.assertEqual(script.classify(diffs, book, functions)[("S", "C1")], "fault")

    def test_the_web_edition_is_a_producer_of_its_own(self):
        self.workbook("web.xlsx", {"S!A1": ["number", 2.0, "1+1"]}, {"S!A1": ["number", 2.0, "1+1"]},
                      app="Microsoft Excel Online", calc='calcId="191028"')
        self.workbook("desk.xlsx", {"S!A1": ["number", 2.0, "1+1"]}, {"S!A1": ["number", 2.0, "1+1"]})
        self.workbook("web_library.xlsx", {}, {}, app="Microsoft Excel Online", calc='calcId="999999"')
        p = self.run_check("--list", self.dir)
        self.assertEqual(sorted(os.path.basename(f) for f in p.stdout.split()), ["desk.xlsx", "web.xlsx"])
        p = self.run_check(self.dir)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        rows = {tuple(l.split()[:2]): l.split()[2:4] for l in p.stdout.splitlines() if l.startswith("corpus")}
        self.assertEqual(rows[("corpus", "xlsx")], ["1", "1"])
        self.assertEqual(rows[("corpus/web", "xlsx")], ["1", "1"])

    def test_the_members_of_a_tall_array_find_their_master_in_linear_steps(self):
        # 20,000 members below one master: each member's walk is shared, not made again (a 64 KB
        # workbook held a run for minutes when each member walked to the top).
        script = load_script()
        looked = [0]

        class Grid(dict):
            def get(self, key, default=None):
                looked[0] += 1
                return dict.get(self, key, default)

        height = 20000
        grid = Grid({(2, 0): {"formula": "TRANSPOSE(A1:ZZ1)"}})
        grid.update({(2, r): {"array_member": True} for r in range(1, height)})
        corners = {}
        masters = {script.array_master(grid, 2, r, corners)["formula"] for r in range(1, height)}
        self.assertEqual(masters, {"TRANSPOSE(A1:ZZ1)"})
        self.assertLess(looked[0], 5 * height)

    def test_the_file_bytes_of_an_xls_give_its_cells(self):
        # A workbook stream: a sheet's BOUNDSHEET, an SST whose second text runs into a CONTINUE
        # (which begins with the text's flags again, here two-byte characters), and the sheet's
        # NUMBER, RK, MULRK, LABELSST, BOOLERR and FORMULA records, a text result in its STRING.
        import struct
        script = load_script()
        record = lambda rid, body: struct.pack("<HH", rid, len(body)) + body
        first = b"\x02\x00\x00ab"
        second_head = struct.pack("<HB", 4, 0) + b"cd"
        sst = record(0x00FC, struct.pack("<II", 2, 2) + first + second_head) + \
            record(0x003C, b"\x01" + "\u00e9f".encode("utf-16-le"))
        name = b"S"
        globals_end = record(0x000A, b"")
        boundsheet_len = 4 + 8 + len(name)
        sheet_at = 4 + 16 + boundsheet_len + len(sst) + len(globals_end)
        bof = record(0x0809, b"\x00" * 16)
        boundsheet = record(0x0085, struct.pack("<IBBBB", sheet_at, 0, 0, 1, 0) + name)
        cell = lambda r, c: struct.pack("<HHH", r, c, 0)
        rk = lambda v: struct.pack("<I", (v << 2) | 2)
        sheet = bof + record(0x0203, cell(0, 0) + struct.pack("<d", 2.5)) + record(0x027E, cell(0, 1) + rk(7)) + \
            record(0x00BD, struct.pack("<HH", 1, 0) + b"\x00\x00" + rk(1) + b"\x00\x00" + rk(2) + b"\x01\x00") + \
            record(0x00FD, cell(2, 0) + struct.pack("<I", 1)) + record(0x0205, cell(2, 1) + b"\x01\x00") + \
            record(0x0205, cell(2, 2) + b"\x07\x01") + \
            record(0x0006, cell(3, 0) + b"\x00\x00\x00\x00\x00\x00\xff\xff" + b"\x00" * 6) + \
            record(0x0207, struct.pack("<HB", 2, 0) + b"xy") + \
            record(0x0006, cell(3, 1) + struct.pack("<d", 4.0) + b"\x00" * 6) + record(0x000A, b"")
        data = bof + boundsheet + sst + globals_end
        self.assertEqual(len(data), sheet_at)
        got = script.biff_cells(data + sheet)
        value = lambda c, r: got[("S", c, r)]["value"]
        self.assertEqual([value(0, 0), value(1, 0), value(0, 1), value(1, 1)], [2.5, 7.0, 1.0, 2.0])
        self.assertEqual(value(0, 2), "cd\u00e9f")
        self.assertEqual([value(1, 2), value(2, 2)], [True, "#DIV/0!"])
        self.assertEqual([value(0, 3), value(1, 3)], ["xy", 4.0])
        self.assertEqual(got[("S", 0, 3)]["type"], "formula")

    def test_a_known_problem_is_listed_apart_only_with_its_own_stage_and_message(self):
        script = load_script()
        at = lambda *p: os.sep + os.path.join("c", *p)
        problems = [(at("poi", "a.xls"), "read", "exit 1: a.xls: no BOF record"),
                    (at("poi", "b.xls"), "read", "exit 1: b.xls: the stream ends early"),
                    (at("poi", "c.xls"), "xls-saved", "exit 1: c.xls: no BOF record"),
                    (at("other", "a.xls"), "read", "exit 1: a.xls: no BOF record")]
        known = [(os.path.join("poi", n), "read", "no BOF record") for n in ("a.xls", "b.xls", "c.xls")]
        expected, new = script.known_problems(problems, [], known)
        self.assertEqual(expected, problems[:1])
        self.assertEqual(new, problems[1:])

    def test_relative_names_move_with_the_formula_cell(self):
        book = load_script().Workbook({"sheets": [{"name": "S"}],
                                       "names": [{"name": "COL", "scope": -1, "formula": "S!A$4:A$8"}]})
        self.assertEqual(book.areas("SUM(COL)", "S", 2, 9), [("S", 2, 3, 2, 7)])
        self.assertEqual(book.areas("'T x'!$B$2+C3:D4", "S", 0, 0), [("T x", 1, 1, 1, 1), ("S", 2, 2, 3, 3)])


if __name__ == "__main__":
    unittest.main()
