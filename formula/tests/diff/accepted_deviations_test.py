"""The table of accepted deviations (accepted_deviations.tsv) fed made-up differences through
formula_diff.py's own classify(): each line takes a difference its reason covers, and refuses one
where the engine's value is not the one it names or where its reason's own condition is false.
Run by ctest (label formula); needs neither LibreOffice nor Gnumeric."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import formula_diff as fd  # noqa: E402


def typed(text):
    """A typed input as written in a row below: 'abc a text, =1/0 a formula, TRUE or FALSE a
    boolean, anything else a number."""
    if text.startswith("'"):
        return fd.Cell("s", text[1:])
    if text.startswith("="):
        return fd.Cell("f", text[1:])
    if text in ("TRUE", "FALSE"):
        return fd.Cell("b", text == "TRUE")
    return fd.Cell("n", float(text))


def difference(formula, engine, lo, gnumeric=None, inputs="", steps=(), where=(fd.DATA, 15, 19), road=None,
               rule=None, engine_text=None, lo_text=None, names=False, family="math", totals=None, lo_formula=None,
               script=None):
    """A disagreement as formula_diff.py builds one: INPUTS the typed cells of "Data" ("A1=1 B2='x"),
    STEPS its edits (the generator's tuples), compared after all of them; LO_TEXT LibreOffice's text of
    the formula then, LO_FORMULA the one it was given (LO_TEXT where not named); SCRIPT the table's
    names in a "tables" case (an index of TABLE_SCRIPTS), with their defined names over its columns."""
    case = fd.Case("test", family)
    for item in inputs.split():
        ref, value = item.split("=", 1)
        (c, r), = fd.single_cells(ref)
        case.cells[(fd.DATA, c, r)] = typed(value)
    if names:
        case.names = list(fd.Generator.NAMES)
    case.totals = totals  # a "tables" case where not None
    if script is not None:
        case.table = fd.TABLE_SCRIPTS[script]
        case.names = [(name, "Data!$%s$%d:$%s$%d" % (fd.col_name(fd.TABLE_COL + k), fd.TABLE_ROW + 2,
                                                     fd.col_name(fd.TABLE_COL + k), fd.TABLE_ROW + 1 + fd.TABLE_RECORDS))
                      for name, k in case.table[3]]
    case.formulas.append(list(where) + [formula])
    case.steps = list(steps)
    d = {"case": case, "step": len(case.steps), "formula": formula, "where": where, "engine": engine,
         "engine_text": engine_text or formula, "lo": lo, "lo_text": lo_text or formula, "gnumeric": gnumeric,
         "rule": rule or {}, "lo_formula": lo_formula or lo_text or formula}
    if road:
        d["road"] = road
    return d


def table():
    return {entry["name"]: entry for entry in fd.load_accepted()}


# Per line: the difference it takes, and the changes (one, or a list of them) that make one it must
# refuse (the engine's value another than the one it names, or its reason's own condition false). Values are written as
# the script writes them: the engine's (and on the .xls road the typed road's) with %.17g, 65536,
# LibreOffice's and Gnumeric's as Python writes a float, 65536.0.
CASES = [
    # Booleans: the engine's value is the formula's with the booleans of its references passed over.
    ("booleans-peers-split", dict(formula="SUM(A1:A2)", inputs="A1=1 A2=TRUE", engine="n:1.0", lo="n:2.0",
                                  gnumeric="n:1.5"), dict(engine="n:42.0")),
    # After an insert moved the table: its totals and the area LibreOffice was given move with it.
    ("booleans-peers-split", dict(formula="SUM(Sales[[#Totals],[Amount]:[Qty]])", family="tables", totals=True,
                                  inputs="R15='Item S15='Amount T15='Qty S16=14 S17=76 S22=TRUE T16='1e3 T17=3 "
                                         "R24='Total S24==SUBTOTAL(109,S16:S23) T24==SUBTOTAL(103,T16:T23)",
                                  steps=[("inscols", 0, 1)], lo_text="SUM($T$24:$U$24)", engine="n:92",
                                  lo="n:93.0", gnumeric="e:#NUM!"), dict(engine="n:93")),
    # An empty argument adds nothing to a sum (seed 71321).
    ("booleans-without-arbiter", dict(formula="SUM(B$7,,(C2:E6,A4:A5))", inputs="B7=7 C2=1 D2=TRUE A4=5",
                                      engine="n:13.0", lo="n:14.0"), dict(engine="n:14.0")),
    ("booleans-peers-split", dict(formula="AVERAGE(A1:A3)", inputs="A1=1 A2=TRUE A3=3", engine="n:2.0", lo="n:1.6",
                                  gnumeric="n:1.0"), dict(engine="e:#DIV/0!")),
    ("booleans-peers-split", dict(formula="SUBTOTAL(9,G1:G5)", inputs="G1=2 G2=TRUE G5==SUBTOTAL(9,G1:G4)",
                                  engine="n:2.0", lo="n:3.0", gnumeric="n:5.0"), dict(inputs="G1=2 G2=7 G5=1")),
    ("booleans-without-arbiter", dict(formula="COUNT((A1:A2,B1:B2))", inputs="A1=1 A2=TRUE B1=FALSE B2=2",
                                      engine="n:2.0", lo="n:4.0", gnumeric=None), dict(engine="n:3.0")),
    ("booleans-peers-split", dict(formula="SUMPRODUCT(ISNUMBER(C1:C4)*1)", inputs="C1=1 C2=TRUE C3='x",
                                  engine="n:1", lo="n:2.0", gnumeric="n:0.0", family="arrays"), dict(engine="n:2")),
    ("booleans-without-arbiter", dict(formula="MAX((A1:A2,B1:B2),#REF!*8)", inputs="A1=TRUE B2==NA()",
                                      engine="e:#N/A", lo="e:#REF!"), dict(engine="e:#REF!")),
    ("booleans-peers-split", dict(formula="SUM(INDEX(F5:G8,0,1))", inputs="F5=34.47 F6=TRUE G5=9", engine="n:34.47",
                                  lo="n:35.47", gnumeric="e:#REF!", family="lookups"), dict(engine="n:43.47")),
    ("booleans-peers-split", dict(formula="COUNTIF(B:B,F8)", inputs="B1=TRUE B2=1 B3=1 F8=TRUE", engine="n:1",
                                  lo="n:3.0", gnumeric="n:0.0", family="conditions"), dict(engine="n:3")),
    ("booleans-without-arbiter", dict(formula="QUARTILE((A9:A12,F2:F10),TRUE())",
                                      inputs="A9=1 A10=2 A11=TRUE F2=3 F3=5", engine="n:1.75", lo="n:1.0",
                                      family="statistics"), dict(engine="n:2.5")),
    ("booleans-without-arbiter", dict(formula="LARGE((A1:A3,B1:B2),2)", inputs="A1=7 A2=TRUE B1=3",
                                      engine="n:3", lo="n:3.0", family="statistics"), dict(engine="n:1")),
    ("booleans-without-arbiter", dict(formula="MAX(A1:A2,5)", inputs="A1=7 A2=TRUE", engine="n:7.0", lo="n:7.0",
                                      gnumeric=None), dict(engine="n:5.0")),
    # A criteria row without a condition: the engine's value is the function over every record.
    ("criteria-blank-row", dict(formula="DSUM(H1:J4,\"Sales\",L1:L3)", family="databases",
                                inputs="H1='Name I1='Sales J1='Qty H2='a I2=5 H3='b I3=7 H4='a I4=TRUE "
                                       "L1='Name L3='a", engine="n:12.0", lo="n:5.0"),
     dict(engine="n:99.0")),
    ("criteria-blank-row", dict(formula="DCOUNTA(H1:J3,2,L1:L3)", family="databases",
                                inputs="H1='Name I1='Sales H2='a I2=5 H3='b I3='x L1='Name L3='a",
                                engine="n:2.0", lo="n:1.0"),
     dict(inputs="H1='Name I1='Sales H2='a I2=5 H3='b I3='x L1='Name L2='b L3='a")),
    ("criteria-blank-row", dict(formula="DGET(H1:J3,\"Sales\",L1:L3)", family="databases",
                                inputs="H1='Name I1='Sales H2='a I2=5 H3='b I3=6 L1='Name L3='a",
                                engine="e:#NUM!", lo="n:5.0"), dict(engine="e:#VALUE!")),
    ("criteria-without-condition", dict(formula="DGET(Data!H:J,\"sales\",Data!L1:L3)", family="databases",
                                        inputs="H1='Name I1='Sales J1='Qty H2='B I2==1/0 H3='ab I3=40 L1='Sales",
                                        engine="e:#NUM!", lo="e:#VALUE!", gnumeric="e:#DIV/0!"),
     dict(engine="e:#DIV/0!")),
    ("criteria-without-condition", dict(formula="DSUM(H1:J4,\"Sales\",L1:L2)", family="databases",
                                        inputs="H1='Name I1='Sales J1='Qty H2='a I2=5 H3='b I3=7", engine="n:12.0",
                                        lo="n:0.0"), dict(inputs="H1='Name I1='Sales J1='Qty H2='a I2=5 H3='b I3=7 "
                                                                 "L1='Name L2='a")),
    # Relative names: LibreOffice's value for the formula with the names' places written in.
    # An absolute name beside it is its moved place, and COUNT passes over a #REF! the delete left
    # (seed 71302: LibreOffice counts A5's FALSE as well).
    ("name-after-edit", dict(formula="COUNT(AbsArea,RelCell)", names=True, where=(fd.CALC, 0, 2), family="names",
                             inputs="A1=1 A2=2 A3=3 A5=FALSE A6='x A7=4", steps=[("delrows", 0, 1)],
                             engine="n:3", lo="n:5.0",
                             rule={"typed": "n:4.0", "text typed": "COUNT(AbsArea,#REF!)"}), dict(engine="n:7")),
    ("name-after-edit", dict(formula="RelCell+1", names=True, where=(fd.CALC, 0, 4), family="names",
                             steps=[("insrows", 2, 1)], engine="n:3.0", lo="n:8.0",
                             rule={"typed": "n:3.0", "text typed": "Data!$B$6+1"}),
     dict(engine="n:4.0")),
    ("name-after-edit", dict(formula="SUM(RelArea)", names=True, where=(fd.CALC, 0, 1), family="names",
                             steps=[("delrows", 0, 1)], engine="n:3.0", lo="n:8.0",
                             rule={"typed": "n:3.0", "text typed": "SUM(Data!$B$2:$B$3)"}),
     dict(steps=[("write", 1, 1, fd.Cell("n", 5.0))])),
    # LibreOffice's value of the written-out formula holds its own booleans: the difference is the
    # one another line takes for that formula.
    ("name-after-edit", dict(formula="SUM(RelArea)", names=True, where=(fd.CALC, 0, 2), family="names",
                             inputs="B3=1 B4=TRUE", steps=[("insrows", 0, 1)], engine="n:1.0", lo="n:7.0",
                             rule={"typed": "n:2.0", "text typed": "SUM(Data!$B$3:$B$5)"}),
     dict(engine="n:5.0")),
    ("xls-relative-name", dict(formula="RelCell+1", names=True, where=(fd.CALC, 0, 4), family="names", road="xls",
                               engine="n:2.0", lo="n:6.0", rule={"engine xls": "n:2", "xls": "n:2.0"}),
     dict(engine="n:6.5")),
    ("xls-relative-name", dict(formula="RelCell+1", names=True, where=(fd.CALC, 0, 4), family="names", road="xls",
                               engine="n:2.0", lo="n:6.0", rule={"engine xls": "n:2", "xls": "n:2.0"}),
     dict(rule={"xls": "n:2.0"})),
    # Reasons with a condition of their own.
    ("negative-date", dict(formula="YEAR(A1)", inputs="A1=-5", engine="e:#NUM!", lo="n:1899.0",
                           gnumeric="n:1899.0", family="dates"), dict(formula="YEAR(45000)", inputs="")),
    ("negative-date", dict(formula="DAYS360(A1,B1,FALSE)", inputs="A1=100 B1=-3", engine="e:#NUM!", lo="n:-103.0",
                           family="dates"), dict(inputs="A1=100 B1=3")),
    ("negative-date", dict(formula="EOMONTH(A1,(-3))", inputs="A1=20", engine="e:#NUM!", lo="n:-30.0",
                           family="dates"), dict(formula="EOMONTH(A1,1)")),
    ("negative-date", dict(formula="WORKDAY(3,(-5))", engine="e:#NUM!", lo="n:-3.0", family="dates"),
     dict(formula="WORKDAY(30,(-5))")),
    ("time-whole-arguments", dict(formula="TIME(17,2.5,40)", engine="n:0.7101851851851851", lo="n:0.71053240740",
                                  family="dates"), dict(engine="n:0.5")),
    ("time-whole-arguments", dict(formula="TIME(A1,0,0)", inputs="A1=40000", engine="e:#NUM!", lo="n:0.6666",
                                  family="dates"), dict(inputs="A1=4")),
    ("text-too-long", dict(formula="REPT(A1,3)", inputs="A1='" + "ab" * 6000, engine="e:#VALUE!",
                           lo="s:" + "ab" * 18000, family="text"), dict(lo="s:ababab", formula="REPT(\"ab\",3)")),
    ("zero-to-negative-power", dict(formula="0^(-1)", engine="e:#DIV/0!", lo="e:#NUM!"), dict(formula="2^3")),
    ("zero-to-negative-power", dict(formula="POWER(A1,B1)", inputs="B1=-2", engine="e:#DIV/0!", lo="e:#NUM!"),
     dict(inputs="A1=3 B1=-2")),
    ("zero-to-negative-power", dict(formula="FALSE()^(-2)", engine="e:#DIV/0!", lo="e:#NUM!"),
     dict(formula="TRUE()^(-2)")),
    # Where a peer agrees with the engine, or the reason's error is another program's code.
    ("libreoffice-alone", dict(formula="COUNT(A1:A2)", inputs="A1=1 A2=TRUE", engine="n:1.0", lo="n:2.0",
                               gnumeric="n:1.0"), [dict(engine="n:3.0"), dict(gnumeric="n:2.0")]),
    ("libreoffice-error-code", dict(formula="SQRT(A1)", inputs="A1=-4", engine="e:#NUM!", lo="e:Err:502",
                                    gnumeric="e:#NUM!"), dict(gnumeric="e:#VALUE!")),
    ("date-before-1900", dict(formula="DATE(0,(-9),45)", engine="e:#NUM!", lo="n:36647.0", gnumeric="n:-230.0",
                              family="dates"), dict(formula="DATE(2000,1,1)")),
    ("text-true-as-number", dict(formula='CHAR("TRUE")', engine="e:#VALUE!", lo="s:\x01", gnumeric="s:\x01",
                                 family="text"), dict(formula='CHAR("x")')),
    # A function of texts and numbers: "TRUE" where it wants a number (a count, a row or column number).
    ("text-true-as-number", dict(formula='MID(A1,4,"TRUE")', inputs="A1='Zebra", engine="e:#VALUE!", lo="s:r",
                                 gnumeric="s:r", family="text"),
     [dict(engine="e:#N/A"), dict(formula='MID(A1,4,"2")')]),
    # ADDRESS's row and column (fixed seed 20261213: C10 the text "TRUE").
    ("text-true-as-number", dict(formula='ADDRESS("3",C10,,TRUE)', inputs="C10='TRUE", engine="e:#VALUE!",
                                 lo="s:$A$3", gnumeric="s:$A$3", family="lookups"),
     [dict(inputs="C10='1"), dict(engine="e:#REF!")]),
    ("text-true-as-number", dict(formula='HLOOKUP(E7,D10:F12,"TRUE",TRUE)', engine="e:#VALUE!", lo="e:#N/A",
                                 gnumeric="e:#N/A", family="lookups"),
     [dict(formula='HLOOKUP(E7,D10:F12,"2",TRUE)'), dict(formula='HLOOKUP(NA(),D10:F12,"TRUE",TRUE)')]),
    ("text-true-in-array-product", dict(formula='SUM({1;2;3}*"TRUE")', engine="e:#VALUE!", lo="n:6.0",
                                        gnumeric="n:1.0", family="arrays"), dict(gnumeric="n:6.0")),
    ("reference-revived", dict(formula="SUM(A1:A3)", engine_text="SUM(#REF!)", steps=[("delrows", 0, 3),
                               ("insrows", 0, 3)], engine="e:#REF!", lo="n:6.0"),
     dict(steps=[("insrows", 0, 3), ("delrows", 0, 3)])),
    # Of the records the criteria select ("b" begins one name) one holds a number; two ("a" begins
    # "a" and "ab") make the dispersion defined, and an error selected is the result.
    ("dispersion-of-one", dict(formula='DSTDEV(H1:J4,"Sales",L1:L2)', family="databases",
                               inputs="H1='Name I1='Sales J1='Qty H2='a I2=5 H3='ab I3=7 H4='b I4=9 L1='Name L2='b",
                               engine="e:#DIV/0!", lo="e:#NUM!"),
     [dict(engine="e:#VALUE!"),
      dict(inputs="H1='Name I1='Sales J1='Qty H2='a I2=5 H3='ab I3=7 H4='b I4=9 L1='Name L2='a"),
      dict(inputs="H1='Name I1='Sales J1='Qty H2='a I2=5 H3='ab I3=7 H4='b I4==NA() L1='Name L2='b")]),
    # The name 4 or FALSE begins with no "b" however "b" is read: one number selected.
    ("dispersion-of-one", dict(formula='DSTDEV(H1:J4,"Sales",L1:L2)', family="databases",
                               inputs="H1='Name I1='Sales J1='Qty H2='b I2=5 H3=4 I3=7 H4=FALSE I4=8 L1='Name L2='b",
                               engine="e:#DIV/0!", lo="e:#NUM!"), dict(engine="e:#NUM!")),
    # A number comparison passes over a text; the name TRUE may or may not begin with "t".
    # A text compared by order (">a") selects texts only, "ab" and "b" above "a", an empty cell not
    # (seed 94101): one record is left, H9's, whose Qty error the number's condition does not take.
    ("dispersion-of-one", dict(formula='DSTDEV(H1:J9,"Sales",L1:M2)', family="databases",
                               inputs="H1='Name I1='Sales J1='Qty L1='Qty M1='Name L2='>=-5 M2='>a H2='b I2='x "
                                      "J2='Apple H3='c I3=11 J3=FALSE H4='a J4=23 H5='a I5=18.7 J5=57 H6=66 I6=32.22 "
                                      "H8='A I8=-28.72 J8=44 H9='ab I9=2 J9==SQRT(-1)",
                               engine="e:#DIV/0!", lo="e:#NUM!", gnumeric="e:#NUM!"),
     [dict(engine="e:#NUM!"),
      dict(inputs="H1='Name I1='Sales J1='Qty L1='Qty M1='Name L2='>=-5 M2='>a H4='b I4=5 J4=23 H5='a I5=18.7 J5=57 "
                  "H8='Ab I8=-28.72 J8=44"),
      dict(inputs="H1='Name I1='Sales J1='Qty L1='Qty M1='Name L2='>=-5 M2='<b H4='a I4=5 J4=23 H5='B I5=18.7 J5=57 "
                  "H8='Ab I8=-28.72 J8=44")]),
    # A number is not above "a" by order: "b"'s record alone.
    ("dispersion-of-one", dict(formula='DSTDEV(H1:I3,"Sales",L1:L2)', family="databases", engine="e:#DIV/0!",
                               inputs="H1='Name I1='Sales L1='Name L2='>a H2='b I2=5 H3=66 I3=7", lo="e:#NUM!"),
     dict(inputs="H1='Name I1='Sales L1='Name L2='>a H2='b I2=5 H3='c I3=7")),
    ("dispersion-of-one", dict(formula='DVAR(H:J,2,L1:M2)', family="databases",
                               inputs="H1='Name I1='Sales J1='Qty H2='b I2=5 J2=1 H3='bc I3=8 J3='x L1='Qty "
                                      "M1='Name L2='<10 M2='b", engine="e:#DIV/0!", lo="e:#NUM!"),
     [dict(inputs="H1='Name I1='Sales J1='Qty H2='b I2=5 J2=1 H3='bc I3=8 J3=2 L1='Qty M1='Name L2='<10 M2='b"),
      dict(inputs="H1='Name I1='Sales J1='Qty H2=TRUE I2=5 J2=1 H3='tc I3=8 J3=2 L1='Qty M1='Name L2='<10 M2='t")]),
    # How a condition is read: a text that reads as a number fails "<=50" where its number does ("70")
    # and may meet it where that meets it ("7"); an empty cell meets no "<=50"; TRUE may or may not
    # equal 1. "?" meets "a" read either way, "ab" only as the start of a text: its I3 may be selected.
    ("dispersion-of-one", dict(formula='DSTDEV(H1:J4,"Sales",L1:L2)', family="databases",
                               inputs="H1='Name I1='Sales J1='Qty I2=5 J2='70 I3=8 J3=3 I4=9 L1='Qty L2='<=50",
                               engine="e:#DIV/0!", lo="e:#NUM!"),
     [dict(inputs="H1='Name I1='Sales J1='Qty I2=5 J2='7 I3=8 J3=3 I4=9 L1='Qty L2='<=50"),
      dict(inputs="H1='Name I1='Sales J1='Qty I2=5 J2=TRUE I3=8 J3=1 I4=9 L1='Qty L2='=1")]),
    ("dispersion-of-one", dict(formula='DSTDEV(H1:J3,"Sales",L1:L2)', family="databases",
                               inputs="H1='Name I1='Sales J1='Qty H2='a I2=5 H3='ab I3='x L1='Name L2='?",
                               engine="e:#DIV/0!", lo="e:#NUM!"),
     dict(inputs="H1='Name I1='Sales J1='Qty H2='a I2=5 H3='ab I3=7 L1='Name L2='?")),
    # No number: AVEDEV's own error; an error of its area comes first (of SLOPE's, the first argument's
    # where both hold one at the same place); areas of two sizes are another line's.
    ("statistics-of-too-few", dict(formula="AVEDEV(A1:A3)", inputs="A1='x A2=TRUE", engine="e:#NUM!",
                                   lo="e:#DIV/0!", family="statistics"),
     [dict(inputs="A1=2 A2=TRUE"), dict(engine="e:#VALUE!"), dict(inputs="A1='x A2=TRUE A3==NA()")]),
    ("statistics-of-too-few", dict(formula="SLOPE(B7:B9,A5:A7)", inputs="B7=1 A6=2 B9==INDEX(A1:A2,5) A7==SQRT(-1)",
                                   engine="e:#REF!", lo="e:Err:502", gnumeric="e:#DIV/0!", family="statistics"),
     [dict(engine="e:#NUM!"), dict(inputs="B7=1 A6=2"), dict(formula="SLOPE(B7:B9,A5:A8)", engine="e:#N/A"),
      dict(formula="SLOPE(B7:B9,A5:A8)", inputs="B7=1 A6=2", engine="e:#DIV/0!")]),
    ("areas-differ", dict(formula="SUMPRODUCT(A1:A3,B1:B4)", engine="e:#VALUE!", lo="n:5.0", family="arrays"),
     [dict(formula="SUMPRODUCT(A1:A3,B1:B3)"), dict(engine="e:#N/A")]),
    # One element-wise argument: #N/A past the smaller area, unless an error inside comes first.
    ("areas-differ", dict(formula="ROUND(SUMPRODUCT((B1:B3>2)*A1:A4),2)", inputs="B1='x A1=2", engine="e:#N/A",
                          lo="n:2.0", family="arrays"),
     [dict(engine="e:#VALUE!"), dict(inputs="B1='x A2==1/0"), dict(inputs="B1='x A1='y")]),
    ("logical-error-in-range", dict(formula="AND(A1:A2)", inputs="A1=TRUE A2==1/0", engine="e:#DIV/0!",
                                    lo="b:TRUE", family="conditions"),
     [dict(inputs="A1=TRUE A2=FALSE"), dict(engine="e:#N/A")]),
    ("floor-mixed-signs", dict(formula="FLOOR((-9),47.52)", engine="n:-47.52", lo="e:Err:502"),
     [dict(engine="n:0.0"), dict(formula="FLOOR(9,47.52)")]),
    ("ceiling-mixed-signs", dict(formula="CEILING(5,(-2))", engine="e:#NUM!", lo="e:Err:502", gnumeric="e:#NAME?"),
     dict(formula="CEILING(5,2)")),
    ("ceiling-negative-number", dict(formula="CEILING((-4),5)", engine="n:0.0", lo="e:Err:502"),
     [dict(engine="n:-5.0"), dict(formula="CEILING(4,5)")]),
    ("ceiling-negative-significance", dict(formula="CEILING(A1,(-1.06))", inputs="A1=-0.5", engine="n:-1.06",
                                           lo="n:-0.0"), [dict(engine="n:-2.12"), dict(inputs="A1=0.5")]),
    ("geomean-union-code", dict(formula="GEOMEAN((A1:A2,B1:B2))", inputs="A1=0 A2=4 B1=2", engine="e:#NUM!",
                                lo="e:Err:502", family="statistics"),
     [dict(inputs="A1=1 A2=4 B1=2"), dict(inputs="A1=0 A2=4 B1==NA()"), dict(engine="e:#N/A")]),
    # A union of no number: GEOMEAN is #NUM!, HARMEAN #N/A.
    ("geomean-union-code", dict(formula="GEOMEAN((A1:A2,B1:B2))", inputs="A1='x", engine="e:#NUM!",
                                lo="e:Err:502", family="statistics"), dict(engine="e:#N/A")),
    ("geomean-union-code", dict(formula="HARMEAN((A1:A2,B1:B2))", inputs="A1='x", engine="e:#N/A",
                                lo="e:Err:502", family="statistics"),
     [dict(engine="e:#NUM!"), dict(inputs="A1=2 B2=-1", engine="e:#N/A")]),
    ("fixed-many-decimals", dict(formula="FIXED(1234.5,25)", engine="s:1,234." + "5" + "0" * 24, lo="e:Err:502",
                                 gnumeric="s:1234.5", family="text"),
     [dict(engine="s:1,234.50"), dict(gnumeric="e:Err:502")]),
    ("wildcard-selects-texts", dict(formula='COUNTIF(A1:A3,"?")', inputs="A1=5 A2='ab A3='c", engine="n:1.0",
                                    lo="n:2.0", family="conditions"), dict(inputs="A1='x A2='ab A3='c")),
    ("wildcard-selects-texts", dict(formula='SUMIF(B:B,"?",A2:A10)', inputs="B10='b B11='0 A11=TRUE A12=FALSE A9=4",
                                    engine="n:0", lo="n:1.0", gnumeric="e:#VALUE!", family="conditions"),
     dict(inputs="B10='b B11='0 A11=3 A12=FALSE A9=4")),
    ("wildcard-on-number", dict(formula='DCOUNT(H1:I3,"Sales",L1:L2)', inputs="H1='Name I1='Sales H2='a I2=5 "
                                "H3='b I3=7 L1='Sales L2='?", engine="n:0", lo="n:2.0", family="databases"),
     [dict(inputs="H1='Name I1='Sales H2='a I2='x H3='b I3='y L1='Sales L2='?"), dict(engine="n:2")]),
    ("rank-absent", dict(formula="RANK(A1,B1:B3,0)", inputs="A1=5 B1=1 B2=2 B3=3", engine="e:#N/A", lo="n:1.0",
                         family="statistics"), dict(inputs="A1=5 B1=1 B2=2 B3=5")),
    ("dget-several-records", dict(formula='DGET(H1:I3,"Sales",L1:L2)', inputs="H1='Name I1='Sales H2='a I2=5 "
                                  "H3='a I3==1/0 L1='Name L2='a", engine="e:#NUM!", lo="n:5.0", family="databases"),
     [dict(inputs="H1='Name I1='Sales H2='a I2=5 H3='a I3=6 L1='Name L2='a"),
      dict(inputs="H1='Name I1='Sales H2='a I2=5 H3='b I3==1/0 L1='Name L2='a")]),
    # No record begins with "c": DSTDEVP of no number; of one it is 0.
    ("dispersion-peers-split", dict(formula='DSTDEVP(H1:I3,"Sales",L1:L2)', engine="e:#DIV/0!", lo="n:-0.0",
                                    inputs="H1='Name I1='Sales H2='a I2=5 H3='b I3=7 L1='Name L2='c",
                                    gnumeric="e:#NUM!", family="databases"),
     [dict(gnumeric="n:-0.0"), dict(inputs="H1='Name I1='Sales H2='a I2=5 H3='b I3=7 L1='Name L2='b")]),
    ("lookup-value-error", dict(formula="VLOOKUP(A1,B1:C3,2,FALSE)", inputs="A1==NA()", engine="e:#N/A",
                                lo="e:#VALUE!", family="lookups"), [dict(inputs="A1=5"), dict(engine="e:#REF!")]),
    # The sum range taken as A1:A3 meets A2's error first (LibreOffice gives A3's); B2's text is not
    # selected, and where it were, A2 would add nothing.
    ("sum-range-resized", dict(formula='SUMIF(B1:B4,">0",A1:A2)', inputs="B1=1 B2='x B3=3 B4=4 A2==NA() A3==1/0 "
                               "A4==SQRT(-1)", engine="e:#DIV/0!", lo="e:#NUM!", family="conditions"),
     [dict(formula='SUMIF(B1:B4,">0",A1:A4)'), dict(engine="e:#NUM!"),
      dict(inputs="B1=1 B2=2 B3=3 B4=4 A2==NA() A3==1/0 A4==SQRT(-1)")]),
    # The average range taken as A5:A8: C1, C2 and C4 hold an "e" (C3's number none): A5, A6 and A8.
    ("average-range-resized", dict(formula='AVERAGEIF(C1:C4,"*e*",A5:A6)', engine="n:2.3333333333333335",
                                   inputs="C1='apple C2='be C3=5 C4='E A5=1 A6=2 A7=3 A8=4", lo="n:1.5",
                                   gnumeric="e:#VALUE!", family="conditions"),
     [dict(formula='AVERAGEIF(C1:C4,"*e*",A5:A8)'), dict(engine="n:1.5"), dict(engine="n:2.5"),
      dict(formula='AVERAGEIF(C:C,"*e*",A5:A6)')]),
    # C2's text "1" fails ">2", and so does a text "5": a comparison by order with a number meets no text, so the
    # average over C1 and C2 as numbers is refused; "=" takes C2's and C4's blanks.
    ("average-range-resized", dict(formula='AVERAGEIF(C1:C4,">2",A5:A6)', engine="n:1.0",
                                   inputs="C1=3 C2='1 C4='e A5=1 A6=2 A7=3 A8=4", lo="n:1.5", family="conditions"),
     dict(inputs="C1=3 C2='5 C4='e A5=1 A6=2 A7=3 A8=4", engine="n:1.5")),
    ("average-range-resized", dict(formula='AVERAGEIF(C1:C4,"=",A5:A6)', engine="n:3.0",
                                   inputs="C1='x C3=4 A5=1 A6=2 A7=3 A8=4", lo="n:2.0", family="conditions"),
     dict(engine="n:2.0")),
    # The range taken from a whole column's top: the first error beside a selected cell is the value.
    ("average-range-resized", dict(formula='AVERAGEIF(C2:C5,">=10",A:A)', engine="e:#N/A",
                                   inputs="C2=45 C3=12 C4=37777 C5=67 A2=4 A3==NA() A4=9", lo="n:6.5",
                                   gnumeric="e:#VALUE!", family="conditions"),
     [dict(engine="e:#DIV/0!"), dict(inputs="C2=45 C3=12 C4=3 C5=67 A2=4 A3==NA() A4=9")]),
    # "=" selects A3's blank, beside which the range taken from A1 holds A2's 5; LibreOffice gives #DIV/0!.
    ("average-range-resized", dict(formula='AVERAGEIF(A2:A8,"=",A:A)', engine="n:5",
                                   inputs="A2=5 A4=7 A5=1 A6=2 A7=3 A8=4", lo="e:#DIV/0!", family="conditions"),
     [dict(engine="e:#DIV/0!"), dict(inputs="A2=5 A3=6 A4=7 A5=1 A6=2 A7=3 A8=4")]),
    # "<>0" and an empty cell beside a number: whether it is selected is not known here.
    ("average-range-resized", dict(formula='AVERAGEIF(C1:C4,"<>12",A5:A6)', engine="n:2.5",
                                   inputs="C1=1 C2=3 C4='e A5=1 A6=2 A7=3 A8=4", lo="n:1.5", family="conditions"),
     [dict(formula='AVERAGEIF(C1:C4,"<>0",A5:A6)'), dict(inputs="C1=12 C2=3 C4='e A5=1 A6=2 A7=3 A8=4")]),
    ("paired-error-order", dict(formula="SLOPE(A1:A3,B1:B3)", inputs="A2==1/0 B2==NA()", engine="e:#DIV/0!",
                                lo="e:#N/A", family="statistics"), dict(inputs="A2=1 B2=2")),
    ("paired-error-order", dict(formula="SLOPE(A1:A3,B1:B3)", inputs="A2==1/0 B2==NA()", engine="e:#DIV/0!",
                                lo="e:#N/A", family="statistics"), dict(engine="e:#N/A")),
    ("paired-error-order", dict(formula="INTERCEPT(B:B,A:A)", inputs="B7==SQRT(-1) B9==INDEX(A1:A2,5) A3==1/0",
                                engine="e:#DIV/0!", lo="e:Err:502", gnumeric="e:#REF!", family="statistics"),
     dict(engine="e:#NUM!")),
    ("average-of-no-number-field", dict(formula='DAVERAGE(H:J,"Name",L1:M2)', family="databases",
                                        inputs="H1='Name I1='Sales J1='Qty H2='B I2=53 H3=FALSE H4='c I4=7 L1='Sales "
                                               "M1='Qty L2='>10", engine="e:#DIV/0!", lo="n:0.0", gnumeric="e:#NUM!"),
     dict(inputs="H1='Name I1='Sales J1='Qty H2='B I2=53 H3=4 L1='Sales M1='Qty L2='>10")),
    ("average-of-no-number-field", dict(formula='DAVERAGE(H1:J4,1,L1:M2)', family="databases",
                                        inputs="H1='Name I1='Sales H2='B I2=53 L1='Sales L2='>10", engine="e:#DIV/0!",
                                        lo="n:0.0", gnumeric="e:#NUM!"), dict(engine="n:0")),
    ("average-of-no-number-field", dict(formula="DAVERAGE(Data!H1:J9,2,Data!L1:L2)", family="databases",
                                        inputs="H1='Name I1='Sales J1='Qty L1='Sales L2='>=-5 H2='b I6==\"x\"+1 I9=TRUE",
                                        engine="e:#DIV/0!", lo="n:1.0", gnumeric="e:#NUM!"),
     dict(inputs="H1='Name I1='Sales J1='Qty L1='Sales L2='<>0 H2='b I6==\"x\"+1 I9=TRUE")),
    ("value-of-boolean", dict(formula="VALUE(A1)", inputs="A1=TRUE", engine="e:#VALUE!", lo="b:TRUE",
                              family="text"), dict(inputs="A1='TRUE")),
    # LibreOffice gives the 0 of a FALSE cell as a number (seed 52453); a boolean elsewhere on the
    # sheet is no cause.
    ("value-of-boolean", dict(formula="VALUE(F$9)", inputs="F9=FALSE", engine="e:#VALUE!", lo="n:0.0",
                              gnumeric="b:FALSE", family="text"), dict(inputs="F9=3 A1=TRUE")),
    ("product-of-none", dict(formula='DPRODUCT(H1:I3,"Sales",L1:L2)', engine="n:0", lo="n:1.0", family="databases",
                             inputs="H1='Name I1='Sales H2='a I2=TRUE H3='b I3=5 L1='Name L2='a"),
     [dict(inputs="H1='Name I1='Sales H2='a I2='x H3='b I3=5 L1='Name L2='a"),
      dict(inputs="H1='Name I1='Sales H2='a I2=5 H3='b I3=TRUE L1='Name L2='a")]),
    ("text-before-error", dict(formula="SUMPRODUCT(A1:A2*B1:B2)", inputs="A1='abc A2=1 B1=1 B2==1/0",
                               engine="e:#VALUE!", lo="e:#DIV/0!", family="arrays"),
     dict(inputs="A1=3 A2=1 B1=1 B2==1/0")),
    ("database-field-absent", dict(formula='DSUM(H1:J3,"Nope",L1:L2)', inputs="H1='Name I1='Sales J1='Qty",
                                   engine="e:#VALUE!", lo="e:Err:504", gnumeric="e:#NUM!", family="databases"),
     dict(formula='DSUM(H1:J3,"sales",L1:L2)')),
    ("database-field-absent", dict(formula="DSUM(H1:J3,4,L1:L2)", inputs="H1='Name I1='Sales J1='Qty",
                                   engine="e:#VALUE!", lo="e:Err:504", gnumeric="e:#NUM!", family="databases"),
     dict(formula="DSUM(H1:J3,3,L1:L2)")),
    ("criteria-header-unknown", dict(formula="DCOUNT(H1:J3,3,L1:M2)", inputs="H1='Name I1='Sales J1='Qty "
                                     "L1='Qty M1='Nmae M2='<=50", engine="e:#VALUE!", lo="e:Err:504",
                                     gnumeric="e:#NUM!", family="databases"),
     dict(inputs="H1='Name I1='Sales J1='Qty L1='Qty M1='Nmae L2='<=50")),
    ("booleans-peers-split", dict(formula="SUMPRODUCT(LEN(C1:D2))", inputs="C1=TRUE C2='ab D1=36792 D2=0.5",
                                  engine="n:14", lo="n:9.0", gnumeric="e:#VALUE!", family="lookups"),
     dict(engine="n:15")),
    ("booleans-peers-split", dict(formula='COUNT(D3:F4,"2.5")', inputs="D3=1 D4=TRUE E3='x F4==1/0", engine="n:2",
                                  lo="n:3.0", gnumeric="n:1.0", family="statistics"), dict(engine="n:1")),
    ("booleans-without-arbiter", dict(formula='LARGE((E4:E6,F9:F12),"")', inputs="F9=TRUE", engine="e:#VALUE!",
                                      lo="e:Err:504", family="statistics"), dict(engine="e:#NUM!")),
    ("typed-number-text", dict(formula='SUM(Data!E10*2,Data!E9:E12,"3")', inputs="E10=5 E9=TRUE E11=2",
                               engine="n:20", lo="e:#VALUE!", gnumeric="n:17.0", family="math"),
     [dict(engine="n:21"), dict(gnumeric="e:#VALUE!")]),
    ("criteria-header-unknown-empty", dict(formula='DAVERAGE(H1:J4,"Qty",L1:M2)', family="databases",
                                           inputs="H1='Name I1='Sales J1='Qty J2=60 J3=88 L1='Qty M1='Nmae L2='>10",
                                           engine="n:74.0", lo="e:Err:504", rule={"criteria": "n:74.0"}),
     dict(engine="n:75.0")),
    ("criteria-header-unknown-empty", dict(formula='DSUM(H1:J3,"Sales",L1:L2)', family="databases",
                                           inputs="H1='Name I1='Sales I2=5 I3=7 L1='Nmae", engine="n:12.0",
                                           lo="e:Err:504", gnumeric="e:#NUM!"),
     dict(inputs="H1='Name I1='Sales I2=5 I3=7 L1='Nmae L2='a")),
    ("booleans-without-arbiter", dict(formula="HARMEAN((A9:A12,A8:A12))", inputs="A8=103.17 A9=34 A10=FALSE A11=TRUE",
                                      engine="n:43.78522093700591", lo="e:Err:502", family="arrays"),
     dict(inputs="A8=103.17 A9=34 A10=0 A11=TRUE")),
    ("time-whole-arguments", dict(formula="TIME(D8,1,F7+8)", inputs="D8=38569 F7=TRUE", engine="e:#NUM!",
                                  lo="n:0.042465277777777775", family="dates"), dict(inputs="D8=7 F7=TRUE")),
    ("time-whole-arguments", dict(formula="TIME(D8,TRUE(),0)", inputs="D8=40000", engine="e:#NUM!",
                                  lo="n:0.04", family="dates"), dict(inputs="D8=4")),
    ("criteria-headers-only", dict(formula='DGET(H1:J9,"Qty",L1:M1)', engine="e:#VALUE!", lo="e:Err:502",
                                   gnumeric="e:#NUM!", family="databases"), dict(engine="e:#NUM!")),
    ("criteria-headers-only", dict(formula="DCOUNT(I1:K8,,M1:N1)", engine="n:0", lo="e:Err:504",
                                   gnumeric="e:#NUM!", family="databases"), dict(engine="n:3")),
    # DGET of no record: LibreOffice gives a text of the field (seed 94502).
    ("criteria-headers-only", dict(formula="DGET(I1:K8,2,M1:M1)", engine="e:#VALUE!", lo="s:a*c", gnumeric="e:#NUM!",
                                   inputs="I1='Name J1='Sales K1='Qty M1='Qty I2='c J2='a*c I3='c J3=5",
                                   family="databases"),
     [dict(engine="s:a*c"), dict(formula="DGET(I1:K8,2,M1:M2)", inputs="I1='Name J1='Sales K1='Qty M1='Qty I2='c")]),
    # A column and the condition row deleted: LibreOffice's #REF! (seed 94301).
    ("criteria-headers-only", dict(formula='DCOUNT(H1:J9,"Sales",L1:M2)', engine_text='DCOUNT(G1:I8,"Sales",K1:L1)',
                                   inputs="H1='Name I1='Sales J1='Qty L1='Qty M1='Sales L2='=20 M2='<>0 I3=42 I4=68",
                                   steps=[("delcols", 0, 1), ("delrows", 1, 1)], engine="n:0", lo="e:#REF!",
                                   gnumeric="e:#NUM!", family="databases"),
     [dict(engine="n:2"), dict(engine_text='DCOUNT(G1:I8,"Sales",K1:L2)', steps=[("delcols", 0, 1)])]),
    ("union-holds-error-code", dict(formula='LARGE((C6:C12,F5:F12),"2.5")', inputs="F6==NA()", engine="e:#N/A",
                                    lo="e:Err:504", family="statistics"),
     [dict(inputs="F6=2"), dict(engine="e:#VALUE!"), dict(inputs="F6==NA() C11==1/0")]),
    ("timevalue-of-number", dict(formula="TIMEVALUE(F12)", inputs="F12='abc", engine="e:#VALUE!", lo="e:Err:502",
                                 gnumeric="n:0.0", family="dates"), dict(inputs="F12='12:30")),
    ("reference-deleted", dict(formula="RANK(E7,E7:E12,0)", engine_text="RANK(#REF!,#REF!,0)", engine="e:#REF!",
                               lo="e:#DIV/0!", gnumeric="e:#DIV/0!", steps=[("delcols", 4, 1)], family="statistics"),
     dict(engine_text="RANK(E7,#REF!,0)")),
    ("booleans-peers-split", dict(formula="AVERAGE(Sales[[#All],['#Qty]])", lo_text="AVERAGE($T$15:$T$24)",
                                  inputs="T15='#Qty T16=2 T17=TRUE T18=4 T24==SUBTOTAL(103,T16:T23)", engine="n:3.0",
                                  lo="n:2.5", gnumeric="e:#NUM!", totals=True, family="tables"),
     dict(engine="n:2.25")),
    ("floor-negative-significance", dict(formula="FLOOR((-10),F6*5)", inputs="F6='-4", engine="n:-0",
                                         lo="n:-20.0", gnumeric="e:#NAME?"),
     [dict(engine="n:-20"), dict(inputs="F6='4")]),
    ("log-base-not-positive", dict(formula="LOG(84,B5)", engine="e:#NUM!", lo="e:Err:502", gnumeric="n:1.92"),
     dict(inputs="B5=10")),
    ("ifs-sizes-differ", dict(formula="AVERAGEIFS(E8:E9,A1:A1,#N/A)", engine="e:#VALUE!", lo="e:#N/A",
                              gnumeric="e:#N/A", family="conditions"),
     dict(formula="AVERAGEIFS(E8:E9,A1:A2,#N/A)")),
    ("ceiling-mixed-signs", dict(formula='CEILING("2.5",(-2.68))', engine="e:#NUM!", lo="e:Err:502",
                                 gnumeric="e:#NAME?"), dict(formula='CEILING("-2.5",(-2.68))')),
    ("lookup-column-below-one", dict(formula="HLOOKUP(C6,C10:E12,$C8,TRUE)", inputs="C8=FALSE", engine="e:#VALUE!",
                                     lo="e:Err:502", gnumeric="e:#N/A", family="lookups"), dict(inputs="C8=TRUE")),
    ("booleans-peers-split", dict(formula="MODE(F:F)", inputs="F1=TRUE F2=TRUE F3='x", engine="e:#NUM!", lo="n:1.0",
                                  gnumeric="e:#N/A", family="statistics"), dict(inputs="F1=TRUE F2=TRUE F3=4")),
    ("percentile-of-no-number", dict(formula="PERCENTILE((C5:C12,C10:C12),0.5)", inputs="C5='x C10=TRUE",
                                     engine="e:#NUM!", lo="e:#VALUE!", family="statistics"),
     [dict(inputs="C5=3 C10=TRUE"), dict(inputs="C5='x C10=TRUE C12==NA()")]),
    ("log-base-one", dict(formula="LOG(5,1)", engine="e:#DIV/0!", lo="e:Err:502"), dict(engine="e:#NUM!")),
    ("log-base-one", dict(formula="LOG(B3,B4)", inputs="B3=5 B4=TRUE", engine="e:#DIV/0!", lo="e:Err:502",
                          gnumeric="e:#NUM!"), dict(inputs="B3=5 B4=2")),
    ("k-text", dict(formula='LARGE((B5:B7,B3:B12),"")', engine="e:#VALUE!", lo="e:Err:504", family="statistics"),
     dict(formula='LARGE((B5:B7,B3:B12),"2")')),
    ("criteria-headers-only", dict(formula='DPRODUCT(H1:J8,"Qty",L1:L1)', engine="n:0", lo="e:#VALUE!",
                                   gnumeric="e:#NUM!", family="databases"), dict(engine="n:1")),
    # Two errors over two arrays: which comes first is not known here; over one area the first read row
    # by row (D2's before C3's).
    ("array-holds-error", dict(formula="SUMPRODUCT(A1:A2,B1:B2)", inputs="B2==1/0", engine="e:#DIV/0!",
                               lo="e:Err:502", family="arrays"),
     [dict(inputs="B2=3"), dict(engine="e:#N/A"), dict(inputs="B2==1/0 A1==NA()"),
      dict(formula="SUMPRODUCT(A1:A2*B1:B2)", inputs="A1='abc B2==1/0")]),
    ("array-holds-error", dict(formula="SUMPRODUCT(LEN(C2:D3))", inputs="C3==NA() D2==SQRT(-1)", engine="e:#NUM!",
                               lo="e:#VALUE!", family="arrays"), dict(engine="e:#N/A")),
    ("index-area-first-error", dict(formula="SUM(INDEX(E5:E12,0,1))", inputs="E9==NA() E12==1/0",
                                    engine="e:#N/A", lo="e:#DIV/0!", gnumeric="e:#REF!", family="lookups"),
     [dict(inputs="E9=1 E12=2"), dict(engine="e:#DIV/0!")]),
    ("typed-number-text", dict(formula='SUM("1",A1)', inputs="A1=2", engine="n:3.0", lo="e:#VALUE!",
                               gnumeric="n:2.0"), dict(engine="n:2.5")),
    ("mode-without-repeat", dict(formula="MODE(A1:A3)", inputs="A1=1 A2=2 A3=3", engine="e:#N/A", lo="e:#VALUE!",
                                 family="statistics"),
     [dict(inputs="A1=1 A2=2 A3=2"), dict(inputs="A1=1 A2=2 A3==1/0")]),
    # Three values twice each, B9:B12 read again; the first met (row by row) is 100, LibreOffice's the smallest.
    ("mode-ties-first-union", dict(formula="MODE((Data!A6:C12,Data!B9:B12))", where=(fd.CALC, 0, 3),
                                   inputs="A6=46 B6=43524 C6='-4 A7=122.16 B7=28 A9=23 B9=100 A10=-12 B10=24 "
                                          "B11=1000000 B12='3.5", engine="n:100", lo="n:24.0", family="statistics"),
     [dict(engine="n:24"), dict(gnumeric="n:24.0")]),
    # F9 deleted with column F, a column inserted at E: the engine's formula keeps #REF!.
    ("reference-revived-information", dict(formula="ISNUMBER(F9)", engine_text="ISNUMBER(#REF!)", inputs="F9=7",
                                           steps=[("delcols", 5, 1), ("inscols", 4, 1)], engine="b:FALSE",
                                           lo="b:TRUE", gnumeric="b:TRUE", family="conditions"),
     [dict(engine="b:TRUE"), dict(steps=[("inscols", 4, 1), ("delcols", 5, 1)]),
      dict(formula="ISERROR(F9)", engine_text="ISERROR(#REF!)", lo="b:FALSE", gnumeric="b:FALSE")]),
    # IFERROR of the ended reference gives its second argument, A3's value after the edits (seed 94201).
    ("reference-revived-information", dict(formula="IFERROR(E3,A$3)", engine_text="IFERROR(#REF!,A$3)",
                                           inputs="A3=174.51 D3=43109.3125", steps=[("delcols", 4, 1), ("inscols", 3, 1)],
                                           engine="n:174.50999999999999", lo="n:43109.3125", gnumeric="n:43109.3125",
                                           family="arrays"),
     [dict(engine="n:43109.3125"), dict(inputs="A3==NA() D3=43109.3125", engine="n:174.50999999999999"),
      dict(steps=[("inscols", 3, 1), ("delcols", 4, 1)])]),
    # A wildcard selects texts in each area, the boolean TRUE not; an error criterion its cells in each.
    # A text outside ASCII compared by order is not read here.
    ("countif-union-every-area", dict(formula='COUNTIF((E4:E8,B1:B4),"*e*")', inputs="E4=66 E6=TRUE B1=-30 B4='TRUE",
                                      engine="n:1", lo="n:2.0", family="conditions"),
     [dict(engine="n:2"), dict(formula='COUNTIF(E4:E8,"*e*")'), dict(formula='COUNTIF((E4:E8,B1:B4),">é")')]),
    ("countif-union-every-area", dict(formula="COUNTIF((Data!D2:D12,Data!D4:D6),#REF!)", where=(fd.CALC, 0, 1),
                                      inputs="D2='12 D4=3 D5==INDEX(A1:A2,5)", engine="n:2", lo="e:#REF!",
                                      family="text"),
     [dict(engine="n:1"), dict(inputs="D2='12 D4=3 D5==INDEX(A1:A2,5) D6==G1", engine="n:2")]),
    # The text "TRUE" as the criterion selects the boolean alone, in each area (seed 231005).
    ("countif-union-every-area", dict(formula='COUNTIF((E1:E3,C1:C2),"TRUE")', inputs="E2=TRUE E3='TRUE C1='TRUE C2=TRUE",
                                      engine="n:2", lo="n:4.0", family="text"),
     [dict(engine="n:4"), dict(inputs="E2=TRUE E3=TRUE C1='TRUE C2=TRUE")]),
    # The criterion a cell holding #REF!, which the first area holds itself (seed 94403).
    ("countif-union-every-area", dict(formula="COUNTIF((Data!F3:F12,Data!A2:A6),Data!$F$8)", where=(fd.CALC, 0, 0),
                                      inputs="F3='3.5 F8==INDEX(A1:A2,5) A2=0 A3=45 A6=-4", engine="n:1",
                                      lo="e:Err:502", family="statistics"),
     [dict(engine="n:0"), dict(inputs="F3='3.5 F8==INDEX(A1:A2,5) A2=0 A3==INDEX(A1:A2,5)", engine="n:1")]),
    # The typed "2.5" counts; the texts of F3:F7 are passed over (seed 94203).
    ("typed-number-text-statistic", dict(formula='MAX(F3:F7,"2.5")', inputs="F3='A1 F4='Zebra F5='x F7='x F8=9",
                                         engine="n:2.5", lo="e:Err:504", gnumeric="n:0.0", family="statistics"),
     [dict(engine="n:0"), dict(inputs="F3='A1 F4=7 F5='x"), dict(formula='MAX(F3:F7,"2,5")', engine="e:#VALUE!")]),
    # An empty year is 1900; 107 days from February 1900's first, 32, counting 29 February (seed 94302).
    ("date-year-below-1900", dict(formula="DATE(1899,Data!$E6,20)", inputs="E6=86.21", where=(fd.CALC, 0, 0),
                                  engine="n:696204", lo="n:2243.0", gnumeric="n:2243.0", family="dates"),
     [dict(engine="n:2243"), dict(formula="DATE(1900,Data!$E6,20)", engine="n:2243"),
      dict(formula="DATE(Data!E7,Data!$E6,20)", inputs="E6=86.21 E7='x")]),
    ("date-days-from-early-1900", dict(formula="DATE(Data!C3,2,Data!A8)", inputs="A8=107.16", where=(fd.CALC, 0, 3),
                                       engine="n:138", lo="n:36663.0", gnumeric="n:139.0", family="dates"),
     [dict(engine="n:139"), dict(inputs="A8=20"), dict(inputs="A8=107.16 C3='x")]),
    # Month 0 is December of the year before: 1 December 1899 is -30, as DATE(2008,-3,2) is 2 September 2007.
    ("date-days-from-early-1900", dict(formula="DATE(FALSE(),0,37111)", engine="n:37080", lo="n:73604.0",
                                       gnumeric="n:37081.0", family="dates"), [dict(engine="n:37142")]),
    ("date-days-from-early-1900", dict(formula="DATE(Data!C3,FALSE(),135.21)", where=(fd.CALC, 0, 3), engine="n:104",
                                       lo="n:36630.0", gnumeric="n:105.0", family="dates"),
     [dict(engine="n:166"), dict(formula="DATE(Data!C3,FALSE(),35.21)", engine="n:4")]),
    # The typed "abc" comes before the area's #DIV/0! (seed 94601).
    ("typed-text-before-error", dict(formula='SUM("abc",,D7:F12)', inputs="D7=3 E8==1/0 F9=4", engine="e:#VALUE!",
                                     lo="e:#DIV/0!", gnumeric="e:#DIV/0!", family="math"),
     [dict(engine="e:#DIV/0!"), dict(formula='SUM("2",,D7:F12)', engine="e:#VALUE!")]),
    # The average range deleted with column D, the criterion a cell holding #VALUE! (seed 94701).
    ("sumproduct-reference-deleted", dict(formula="SUMPRODUCT(--(A:A>1/0),B:B)",
                                          engine_text="SUMPRODUCT(--(B:B>1/0),#REF!)", inputs="A1=-4 B1='c",
                                          steps=[("inscols", 0, 1), ("delcols", 2, 1)], engine="e:#REF!",
                                          lo="e:#DIV/0!", gnumeric="e:#DIV/0!", family="arrays"),
     [dict(engine="e:#DIV/0!"), dict(engine_text="SUMPRODUCT(#REF!,--(B:B>1/0))")]),
    ("sum-range-deleted", dict(formula="AVERAGEIF(Data!E2:E8,Data!A1,Data!D1:D7)",
                               engine_text="AVERAGEIF(Data!D2:D8,Data!A1,#REF!)", inputs='A1=="x"+1 E3=75.16',
                               steps=[("delcols", 3, 1)], where=(fd.CALC, 0, 1), engine="e:#REF!", lo="e:#VALUE!",
                               gnumeric="e:#VALUE!", family="conditions"),
     [dict(engine="e:#VALUE!"), dict(engine_text="AVERAGEIF(Data!D2:D8,Data!A1,Data!C1:C7)")]),
    ("mode-of-no-number", dict(formula="MODE((A1:A2,B1:B2))", inputs="A1='x B2='y", engine="e:#NUM!",
                               lo="e:#VALUE!", family="statistics"),
     [dict(inputs="A1=1 B2='y"), dict(inputs="A1='x B2==SQRT(-1)")]),
    ("mode-of-no-number-split", dict(formula="MODE(D5:D6)", inputs="D6='12", engine="e:#NUM!", lo="e:#VALUE!",
                                     gnumeric="e:#N/A", family="statistics"),
     [dict(inputs="D5=3 D6='12"), dict(inputs="D5==INDEX(A1:A2,5) D6='12")]),
    # "<>a" selects "c" and "b", whether it negates the whole text or its start; "ab" only under one
    # (a blank record it selects: H4:J4 of H1:J4).
    ("dget-several-records-code", dict(formula='DGET(H1:J4,3,L1:L2)', engine="e:#NUM!", lo="e:Err:502",
                                       inputs="H1='Name I1='Sales J1='Qty H2='c J2=5 H3='a J3=7 H4='b J4=1 L1='Name "
                                              "L2='<>a", gnumeric="n:5.0", family="databases"),
     dict(formula='DGET(H1:J3,3,L1:L2)', inputs="H1='Name I1='Sales J1='Qty H2='c J2=5 H3='ab J3=7 L1='Name L2='<>a")),
    # "a" begins two names; "ab" one; a number's own text begins with no letter.
    # ">a" selects the names above "a" by order: "b" and "ab" (seed 91001); "<ab" only "a" and "A".
    ("dget-several-records-code", dict(formula='DGET(H1:J5,2,L1:L2)', engine="e:#NUM!", lo="e:Err:502",
                                       inputs="H1='Name I1='Sales J1='Qty L1='Name L2='>a H2='b I2=55.55 H3='a "
                                              "I3=26 H4='ab I4=57.92 H5='A I5=3", gnumeric="n:55.55", family="databases"),
     [dict(inputs="H1='Name I1='Sales J1='Qty L1='Name L2='<ab H2='b I2=55.55 H3='a I3=26 H4='ab I4=57.92 H5=7 I5=3"),
      dict(inputs="H1='Name I1='Sales J1='Qty L1='Name L2='>=b H2='b I2=55.55 H3='a I3=26 H4='ab I4=57.92 H5='A I5=3"),
      dict(inputs="H1='Name I1='Sales J1='Qty L1='Name L2='>a H2='b I2=55.55 H3='a I3=26 H4=7 I4=57.92 H5='A I5=3")]),
    ("dget-several-records-code", dict(formula='DGET(H1:I3,"Sales",L1:L2)', engine="e:#NUM!", lo="e:Err:502",
                                       inputs="H1='Name I1='Sales H2='a I2=5 H3='ab I3=7 L1='Name L2='a",
                                       gnumeric="n:5.0", family="databases"),
     [dict(engine="e:#VALUE!"), dict(inputs="H1='Name I1='Sales H2='a I2=5 H3='ab I3=7 L1='Name L2='ab"),
      dict(inputs="H1='Name I1='Sales H2='a I2=5 H3=4 I3=7 L1='Name L2='a"),
      dict(inputs="H1='Name I1='Sales H2='a I2=5 H3='ab I3=7 L1='Name L2='=a"),
      dict(formula='DGET(H1:J3,3,L1:L2)', inputs="H1='Name I1='Sales J1='Qty H2='a J2=5 I3=4 J3=6 L1='Name L2='<>")]),
    ("dget-prefix-selects", dict(formula='DGET(H1:I3,"Sales",L1:L2)', inputs="H1='Name I1='Sales H2='ab I2=5 "
                                 "H3='a I3=6 L1='Name L2='a", engine="e:#NUM!", lo="n:6.0", gnumeric="n:5.0",
                                 family="databases"),
     [dict(inputs="H1='Name I1='Sales H2='ab I2=5 H3='a I3=6 L1='Name L2='b"),
      dict(inputs="H1='Name I1='Sales H2='ab I2=5 H3=TRUE I3=6 L1='Name L2='a")]),
    ("lookup-value-error-code", dict(formula="VLOOKUP(A1,B1:C3,2,FALSE)", inputs="A1==1/0", engine="e:#DIV/0!",
                                     lo="e:Err:502", gnumeric="e:#VALUE!", family="lookups"),
     [dict(inputs="A1=5"), dict(engine="e:#N/A")]),
    ("lookup-value-error-first", dict(formula="VLOOKUP(A1,B1:C3,D1,FALSE)", inputs="A1==NA() D1=7",
                                      engine="e:#N/A", lo="e:#REF!", gnumeric="e:#REF!", family="lookups"),
     [dict(inputs="A1=5 D1=7"), dict(engine="e:#REF!")]),
    # WORKDAY's days the text "TRUE" (seed 241002): #VALUE!; LibreOffice reads it as 1, Gnumeric otherwise.
    ("text-true-peers-split", dict(formula="WORKDAY(Data!E$7,Data!$C11)", inputs="E7=37 C11='TRUE", engine="e:#VALUE!",
                                   lo="n:38.0", gnumeric="n:39.0", where=(fd.CALC, 0, 2), family="dates"),
     [dict(inputs="E7=37 C11='1"), dict(engine="e:#NUM!")]),
    ("text-true-peers-split", dict(formula="CHAR(A1)", inputs="A1='TRUE", engine="e:#VALUE!", lo="s:\x01",
                                   gnumeric="e:#NUM!", family="text"), dict(inputs="A1='x")),
    # "TRUE"+7 is #VALUE!, passed over; a number's text would count (seed 94903).
    ("text-true-arithmetic-counted", dict(formula="COUNT(Data!D3:D12,Data!$C4+7)", where=(fd.CALC, 0, 0),
                                          inputs="C4='TRUE D6=39140 D7=42711.3125 D8='3.5 D9=40431 D12=41065.3125",
                                          engine="n:4", lo="n:5.0", gnumeric="n:5.0", family="statistics"),
     [dict(engine="n:5"), dict(inputs="C4='12 D6=39140 D7=42711.3125 D8='3.5 D9=40431 D12=41065.3125 D3='TRUE"),
      dict(inputs="C4='TRUE D6=39140 D7=42711.3125", engine="n:4")]),
    ("text-true-counted", dict(formula='COUNT((A1:A2,B1:B2),"TRUE")', inputs="A1=1 B1=2", engine="n:2.0",
                               lo="n:3.0", family="statistics"), dict(gnumeric="n:3.0")),
    ("text-true-counted", dict(formula='COUNT((A1:A2,B1:B2),"TRUE")', inputs="A1=1 B1=2", engine="n:2.0",
                               lo="n:3.0", family="statistics"), dict(engine="n:42.0")),
    ("lookup-index-outside", dict(formula="VLOOKUP(1,A1:B3,5,FALSE)", engine="e:#REF!", lo="e:Err:502",
                                  gnumeric="e:#N/A", family="lookups"), dict(formula="VLOOKUP(1,A1:B3,2,FALSE)")),
    ("error-cell-code", dict(formula="ABS(A1)", inputs="A1==INDEX(A1:A2,5)", engine="e:#REF!", lo="e:Err:502",
                             gnumeric="e:#VALUE!"), [dict(inputs="A1=3"), dict(engine="e:#VALUE!")]),
    ("deleted-reference-first", dict(formula="FLOOR(A1,E8)", engine_text="FLOOR(#REF!,E8)", inputs='E8=="x"+1',
                                     engine="e:#REF!", lo="e:#VALUE!", gnumeric="e:#NAME?"), dict(inputs="E8=3")),
    # An argument of arithmetic: its cell's #REF! before the second argument's #NUM! (seed 94803).
    ("rounding-error-argument-code", dict(formula="FLOOR(F$7*5,D$10)", inputs="F7==INDEX(A1:A2,5) D10==SQRT(-1)",
                                          engine="e:#REF!", lo="e:Err:502", gnumeric="e:#NAME?", family="math"),
     [dict(engine="e:#NUM!"), dict(inputs="F7='c D10==SQRT(-1)", engine="e:#VALUE!"),
      dict(formula="FLOOR(F$7/0,D$10)", inputs="F7=2 D10==SQRT(-1)", engine="e:#DIV/0!")]),
    ("rounding-error-argument-code", dict(formula="CEILING(A2,SQRT(-1))", inputs="A2=4.5", engine="e:#NUM!",
                                          lo="e:Err:502"),
     [dict(engine="e:#VALUE!"), dict(formula="CEILING(A2,SQRT(4))")]),
    ("rounding-error-argument-code", dict(formula="FLOOR(B3,A7)", inputs="B3==NA() A7==1/0", engine="e:#N/A",
                                          lo="e:Err:502"), dict(engine="e:#DIV/0!")),
    # VLOOKUP's exact search of its first column (seed 231006; its range lookup given empty is FALSE).
    ("match-text-true-on-boolean", dict(formula='VLOOKUP("TRUE",A1:B4,2,)', inputs="A2=TRUE B2='y A4='TRUE B4='x",
                                        engine="s:x", lo="s:y", gnumeric="s:y", family="lookups"),
     [dict(engine="s:y"), dict(inputs="A2=TRUE B2='y A4='true B4='x", engine="s:y", lo="s:x"),
      dict(formula='VLOOKUP("TRUE",A1:B4,2,TRUE)')]),
    ("match-text-true-on-boolean", dict(formula='VLOOKUP("TRUE",A1:A4,1,FALSE)', inputs="A2=TRUE A3=7",
                                        engine="e:#N/A", lo="n:1.0", family="lookups"),
     dict(inputs="A2=TRUE A3='TRUE")),
    ("if-number-below-boolean", dict(formula="IF(Data!D$2<Data!D$5,RelCell,AbsCell)", names=True, where=(fd.CALC, 0, 0),
                                     engine_text="IF(Data!C$2<Data!C$5,RelCell,AbsCell)", steps=[("delcols", 0, 1)],
                                     inputs="B2=5.97 D2=38377 D5=TRUE", engine="n:0", lo="n:5.97",
                                     gnumeric="s:A1", family="names"),
     [dict(engine="n:5.97"), dict(inputs="B2=5.97 D2=38377 D5=40000", engine="n:0"),
      dict(inputs="B1=3 B2=5.97 D2=38377 D5=TRUE", engine="n:0")]),
    ("match-text-true-on-boolean", dict(formula='MATCH("TRUE",B1:B4,0)', inputs="B1=3 B2=TRUE B3=FALSE",
                                        engine="e:#N/A", lo="n:2.0", gnumeric="n:2.0", family="lookups"),
     dict(inputs="B1=3 B2=TRUE B3='true")),
    ("match-text-true-on-boolean", dict(formula="MATCH(C2,A1:E1,0)", inputs="C2='TRUE A1=TRUE B1='x D1='true",
                                        engine="n:4", lo="n:1.0", gnumeric="n:1.0", family="lookups"),
     dict(engine="n:1")),
    # Over a vector out of order: the search by halves meets A1's 1 (after A4's 9 and A2's 5).
    ("match-unsorted", dict(formula="MATCH(4,A1:A7,1)", inputs="A1=1 A2=5 A3=3 A4=9 A5=2 A6=7 A7=4", engine="n:1",
                            lo="n:5.0", gnumeric="n:7.0", family="lookups"), dict(engine="n:7")),
    ("match-unsorted", dict(formula="MATCH(4,A1:A7,-1)", inputs="A1=9 A2=2 A3=7 A4=5 A5=8 A6=1 A7=4", engine="n:5",
                            lo="n:1.0", gnumeric="e:#N/A", family="lookups"), dict(engine="n:1")),
    ("match-unsorted", dict(formula='MATCH("c",B1:B5)', inputs="B1='a B2=3 B3='D B4='b B5='c", engine="n:1",
                            lo="n:5.0", gnumeric="n:4.0", family="lookups"),
     dict(inputs="B1='a B2=3 B3='b B4='c B5='d", engine="n:1")),
    # A boolean typed as the value looked for: FALSE() finds the FALSE, TRUE() the TRUE.
    ("match-text-true-on-boolean", dict(formula="MATCH(FALSE(),B1:B4,0)", inputs="B1=TRUE B2='FALSE B3=FALSE",
                                        engine="n:3", lo="n:2.0", gnumeric="n:2.0", family="lookups"),
     dict(engine="n:1")),
    ("match-unsorted", dict(formula="MATCH(TRUE(),A1:A3,1)", inputs="A1=TRUE A2=3 A3=FALSE", engine="n:1",
                            lo="n:3.0", gnumeric="e:#N/A", family="lookups"), dict(engine="e:#N/A")),
    # A delete moved the table and the totals with it: S24's total over S19's #REF! reads R16:R23.
    ("table-holds-error-code", dict(formula="SUM(Sales[#Totals])", family="tables", totals=True,
                                    inputs="R15='Item S15='Amount T15='Qty S16=7.47 S19==INDEX(A1:A2,5) R24='Total "
                                           "S24==SUBTOTAL(109,S16:S23) T24==SUBTOTAL(109,T16:T23)",
                                    steps=[("delcols", 5, 1)], lo_text="SUM($Q$24:$S$24)", engine="e:#REF!",
                                    lo="e:Err:502", gnumeric="e:#NUM!"),
     dict(inputs="R15='Item S15='Amount T15='Qty S16=7.47 S19=4 R24='Total S24==SUBTOTAL(109,S16:S23)")),
    ("union-first-error", dict(formula="DEVSQ((B3:C11,A2:A3))", inputs="B3=-0.5 C5==NA() B9==1/0 C6==1/0 A2=5",
                               engine="e:#N/A", lo="e:#DIV/0!", family="statistics"),
     [dict(engine="e:#DIV/0!"), dict(inputs="B3=-0.5 A2=5")]),
    ("union-holds-error-number", dict(formula="GEOMEAN((A10:B12,C7:D10))", inputs="A10=0 B10=47 A11='abc A12==1/0 "
                                      "D9==NA()", engine="e:#DIV/0!", lo="n:0.0", family="statistics"),
     dict(engine="e:#N/A")),
    ("union-statistic-code", dict(formula="MAX((E10:E12,F4:F6),SQRT(-1))", inputs="E10=29.49 E11=0 F4=-28.3",
                                  engine="e:#NUM!", lo="e:Err:502", family="statistics"), dict(engine="e:#VALUE!")),
    # k past the count of the union's three numbers (k below 1 is #VALUE!, as LibreOffice gives it).
    ("union-statistic-code", dict(formula="SMALL((A6:A12,D2:D5),9)", inputs="A6=3 A7=5 D2=1", engine="e:#NUM!",
                                  lo="e:#VALUE!", family="statistics"), dict(formula="SMALL((A6:A12,D2:D5),1)")),
    ("text-argument-code", dict(formula='MAX(C2:C12,"abc")', inputs="C2=3 C3='x", engine="e:#VALUE!",
                                lo="e:Err:504", gnumeric="n:3.0", family="statistics"),
     dict(inputs="C2=3 C3==1/0")),
    ("date-past-year-9999", dict(formula="DATE($D$4/6,$D11,B$1)", inputs="D4=44855.3125 D11=38047.5", engine="e:#NUM!",
                                 lo="e:Err:502", gnumeric="e:#VALUE!", family="dates"), dict(inputs="D4=12000 D11=5")),
    ("floor-zero-significance", dict(formula="FLOOR(72,FALSE())", engine="e:#DIV/0!", lo="n:0.0", gnumeric="e:#NAME?",
                                     family="statistics"), dict(formula="FLOOR(72,TRUE())")),
    ("timevalue-of-number", dict(formula="TIMEVALUE(TRUE())", engine="e:#VALUE!", lo="e:Err:502", gnumeric="n:0.0",
                                 family="dates"), dict(formula='TIMEVALUE("TRUE")')),
    ("date-of-number-text", dict(formula="DATE(E$10,E7,F1)", inputs="E10='1e3 E7=0.001 F1=-15", engine="n:365198",
                                 lo="e:#VALUE!", gnumeric="e:#NUM!", family="dates"),
     [dict(engine="n:365338"), dict(inputs="E10=1000 E7=0.001 F1=-15")]),
    ("empty-criterion-cell", dict(formula="SUMIF(C2:C12,B2,B1:B7)", inputs="C2='abc C3==INDEX(A1:A2,5) C7=168.38 "
                                  "B5=122.06", engine="n:0", lo="n:122.06", gnumeric="e:#VALUE!", family="conditions"),
     dict(inputs="C2='abc C3=0 C7=168.38 B5=122.06")),
    ("empty-criterion-cell", dict(formula="COUNTIF(C2:C12,B2)", inputs="C2='abc C4=3", engine="n:0", lo="n:9.0",
                                  family="conditions"), dict(engine="n:9")),
    ("empty-criterion-cell", dict(formula="AVERAGEIF(C2:C12,B2)", inputs="C2='abc C4=3", engine="e:#DIV/0!",
                                  lo="n:3.0", family="conditions"), dict(inputs="C2='0 C4=3")),
    ("lookup-unsorted-by-halves", dict(formula="LOOKUP($B7,E3:E12)", inputs="B7=77 E3=66 E4=1000000 E5=40021 E6=15 "
                                       "E7=FALSE E8=77 E9=141.95 E10=FALSE E11='a*c E12='Apple", engine="n:77",
                                       lo="n:66.0", gnumeric="n:66.0", family="lookups"), dict(engine="n:66")),
    # VLOOKUP's first column searched by halves (seed 231003): "b" meets C6's "Apple" past C4's "abc".
    ("lookup-unsorted-by-halves", dict(formula='VLOOKUP("b",C2:E6,2,TRUE)', inputs="C2='x C3='b C4='abc C6='Apple "
                                       "D2=45036 D4==\"x\"+1 D5=38842 D6='12", engine="s:12", lo="n:0.0",
                                       gnumeric="n:0.0", family="lookups"),
     [dict(engine="n:0"), dict(formula='VLOOKUP("b",C2:E6,2,FALSE)'), dict(formula='VLOOKUP("b",C2:E6,3,TRUE)')]),
    ("lookup-unsorted-by-halves", dict(formula="LOOKUP(4,A1:A7,B1:B7)", inputs="A1=1 A2=5 A3=3 A4=9 A5=2 A6=7 A7=4 "
                                       "B1='one B7='four", engine="s:one", lo="s:four", gnumeric="s:four",
                                       family="lookups"), dict(inputs="A1=1 A2=2 A3=3 A4=4 B1='one B4='four")),
    ("database-number-comparisons", dict(formula='DGET(H:J,"Sales",L1:L2)', family="databases",
                                         inputs="H1='Name I1='Sales J1='Qty L1='Qty L2='<=50 J2=0.001 J4=-3 J5=18 "
                                                "J6=143.87 I2=5 I4==INDEX(A1:A2,5) I6=TRUE",
                                         engine="e:#NUM!", lo="e:#VALUE!", gnumeric="e:#REF!"),
     dict(inputs="H1='Name I1='Sales J1='Qty L1='Qty L2='<=50 J2=0.001 J6=143.87 I2=5")),
    ("database-number-comparisons", dict(formula='DSUM(H1:J6,"Sales",L1:L2)', family="databases",
                                         inputs="H1='Name I1='Sales J1='Qty L1='Qty L2='>10 J2=11 J3=TRUE J5=18 "
                                                "I2=5 I3=7 I5=2", engine="n:7.0", lo="n:14.0"), dict(engine="n:14.0")),
    # A delete took the headers' row: the criteria's header is empty over a condition (seed 71322).
    ("criteria-header-unknown", dict(formula="DVAR(Data!H1:J9,2,Data!L1:L3)", family="databases",
                                     engine_text="DVAR(Data!H1:J8,2,Data!L1:L2)", steps=[("delrows", 0, 1)],
                                     inputs="H1='Name I1='Sales J1='Qty L1='Sales H2='B I2=90 J2=0 L3='=20 I3=56.51",
                                     engine="e:#VALUE!", lo="e:Err:504", gnumeric="e:#NUM!"),
     dict(inputs="H1='Name I1='Sales J1='Qty L1='Sales H2='B I2=90 L3='=20 I3=56.51")),
    ("values-statistic-union", dict(formula="MINA((E5:E12,F9:F12))", inputs="E5='3.5 E6=FALSE E7=0 E12=-0.5 F11=TRUE",
                                    engine="n:-0.5", lo="b:TRUE", family="statistics"),
     [dict(engine="n:0"), dict(gnumeric="n:-0.5")]),
    # The totals cell of one column: LibreOffice was given that cell (seed 71323).
    ("booleans-peers-split", dict(formula="MAX(Sales[[#Totals],[Amount]])", family="tables", totals=True,
                                  inputs="R15='Item S15='Amount T15='Qty S16=164.03 S17=21 S23=TRUE "
                                         "R24='Total S24==SUBTOTAL(109,S16:S23)", lo_text="MAX($S$24)",
                                  engine="n:185.03", lo="n:186.03", gnumeric="e:#NUM!"), dict(engine="n:186.03")),
    ("paired-error-order", dict(formula="INTERCEPT(F:F,B:B)", inputs="F2=81 F3==SQRT(-1) B2=4 B3=5 B6==1/0 F9=0 B9=26",
                                engine="e:#NUM!", lo="n:-0.0521", gnumeric="e:#DIV/0!", family="statistics"),
     dict(engine="e:#DIV/0!")),
    ("name-after-edit", dict(formula="COUNT(AbsArea,RelCell)", names=True, where=(fd.CALC, 0, 2), family="names",
                             inputs="B3=4", steps=[("delcols", 0, 1)], engine="n:1", lo="e:#REF!", gnumeric="n:0.0",
                             rule={"typed": "e:#REF!", "text typed": "COUNT(AbsArea,Data!$A$3)"}), dict(engine="n:2")),
    ("dget-prefix-selects-several", dict(formula="DGET(Data!H:J,2,Data!L1:L2)", family="databases",
                                         inputs="H1='Name I1='Sales J1='Qty L1='Name L2='a H2='a I2=130.16 H3='ab "
                                                "I3=-27.53 H4='c", engine="e:#NUM!", lo="n:130.16", gnumeric="n:130.16"),
     [dict(engine="e:#VALUE!"), dict(inputs="H1='Name I1='Sales J1='Qty L1='Name L2='ab H2='a I2=130.16 H3='ab "
                                            "I3=-27.53 H4='c")]),
    # A reference to the table's parts: the area LibreOffice was given (seed 71353).
    ("error-criterion", dict(formula="COUNTIF(Sales[Item],#NUM!)", family="tables", totals=True,
                             inputs="R15='Item S15='Amount T15='Qty R16='a R17==SQRT(-1)", lo_text="COUNTIF($R$16:$R$23,#NUM!)",
                             engine="n:1", lo="e:#NUM!", gnumeric="e:#NUM!"), dict(engine="n:0")),
    ("count-passes-errors", dict(formula="COUNT(#REF!,Data!$A$3)", inputs="A3=4", engine="n:1", lo="e:#REF!",
                                 family="statistics"), dict(inputs="A3='x")),
    ("union-first-error", dict(formula="SUM(Data!A$7,(Data!C8:C12,Data!D7:E12),NA())", inputs="A7=1 C9==1/0 D8==NA()",
                               engine="e:#DIV/0!", lo="e:#N/A", family="math"), dict(engine="e:#N/A")),
    ("timevalue-of-number", dict(formula="TIMEVALUE(Data!$F9*3)", inputs="F9=2", engine="e:#VALUE!", lo="e:Err:502",
                                 gnumeric="n:0.0", family="dates"), dict(inputs="F9='x")),
    ("criteria-headers-only", dict(formula='DPRODUCT(I1:K7,"sales",M1:M1)', family="databases",
                                   inputs="I1='Name J1='Sales K1='Qty M1='Sales J2=5", engine="n:0",
                                   lo="e:#DIV/0!", gnumeric="e:#NUM!"), dict(engine="n:5")),
    # The totals row's one cell (LibreOffice given $S$24), its SUBTOTAL over #REF! of INDEX past its area.
    ("area-error-code", dict(formula="AVERAGE(売上[[#Totals],[金額]])", family="tables", totals=True, script=2,
                             inputs="R15='品目 S15='金額 T15='数量 S16=69 S17=63.2 S19==INDEX(A1:A2,5) S20=0 R24='Total "
                                    "S24==SUBTOTAL(109,S16:S23) T24==SUBTOTAL(103,T16:T23)",
                             where=(fd.CALC, 0, 2), lo_text="=AVERAGE($Data.$S$24)", engine="e:#REF!", lo="e:Err:502",
                             gnumeric="e:#NUM!"),
     [dict(engine="e:#DIV/0!"),
      dict(inputs="R15='品目 S15='金額 T15='数量 S16=69 S17=63.2 S19=5 S20=0 R24='Total S24==SUBTOTAL(109,S16:S23)")]),
    ("area-error-code", dict(formula="AVERAGE(Data!$C$4:$C$6)", inputs="C4=1 C5==SQRT(-1) C6==1/0", engine="e:#NUM!",
                             lo="e:Err:502", family="statistics"),
     [dict(engine="e:#DIV/0!"), dict(inputs="C4=1 C5=2 C6=3")]),
    ("index-negative", dict(formula="INDEX(A1:B3,(-1),1)", engine="e:#VALUE!", lo="e:Err:502", gnumeric="e:#REF!",
                            family="lookups"), dict(formula="INDEX(A1:B3,2,1)")),
    # A row number TRUE() beside a negative column number (seed 52452).
    ("index-negative", dict(formula="INDEX(E6:F12,TRUE(),B6)", inputs="B6=-40.09", engine="e:#VALUE!",
                            lo="e:Err:502", gnumeric="e:#REF!", family="lookups"), dict(inputs="B6=2")),
    ("xls-table-reference", dict(formula="SUM(Sales[Amount])", road="xls", engine="x:no table in .xls",
                                 lo="n:3.0", totals=False, family="tables"),
     dict(formula="SUM(A1:A2)")),
    ("union-holds-error", dict(formula="SUM((A1:A2,B1:B2))", inputs="B1==INDEX(A1:A2,5)", engine="e:#REF!",
                               lo="e:Err:502"), [dict(inputs="B1=1"), dict(inputs="A2==NA() B1==INDEX(A1:A2,5)")]),
    ("union-holds-error-number", dict(formula="GEOMEAN((A1:A2,B1:B2))", inputs="A1=0 B1==INDEX(A1:A2,5)",
                                      engine="e:#REF!", lo="n:0.0", family="statistics"), dict(inputs="A1=0 B1=1")),
    ("timevalue-of-number", dict(formula="TIMEVALUE(A1)", inputs="A1=0.5", engine="e:#VALUE!", lo="e:Err:502",
                                 gnumeric="n:0.5", family="dates"), dict(inputs="A1='12:00")),
    ("timevalue-of-typed-number", dict(formula="TIMEVALUE(0.5)", engine="e:#VALUE!", lo="e:Err:502",
                                       gnumeric="n:0.5", family="dates"), dict(gnumeric="e:Err:502")),
    ("xls-whole-columns", dict(formula="ROWS(A:A)", road="xls", engine="n:65536.0", lo="n:1048576.0",
                               family="lookups"), [dict(engine="n:65535.0"), dict(road=None)]),
    ("xls-whole-column-rows", dict(formula="SUMPRODUCT((A:A>1)*1)", road="xls", engine="n:65530",
                                   lo="n:1048570", family="arrays"), [dict(engine="n:65531"), dict(road=None)]),
    ("xls-whole-column-share", dict(formula="SUMPRODUCT((B:B>E10)*(A:A<38.49))/COUNT(B:B)", road="xls",
                                    engine="n:8191.25", lo="n:131071.25", family="arrays"),
     [dict(engine="n:8191.3"), dict(road=None)]),
    ("xls-whole-column-records", dict(formula="DCOUNT(H:J,,L1:L3)", road="xls", engine="n:65535",
                                      lo="n:1048575", family="databases"), [dict(engine="n:65534"), dict(road=None)]),
    ("xls-whole-column-blanks", dict(formula='COUNTIF(A:A,"=")', road="xls", engine="n:65530",
                                     lo="n:1048570", family="conditions"), [dict(engine="n:65529"), dict(road=None)]),
    ("xls-whole-column-index", dict(formula="INDEX(A:A,70000)", road="xls", engine="e:#REF!", lo="n:0.0",
                                    family="lookups"), dict(formula="INDEX(A:A,7)")),
    ("error-criterion", dict(formula="COUNTIF(A1:A3,1/0)", inputs="A2==1/0", engine="n:1.0", lo="e:#DIV/0!",
                             family="conditions"), dict(formula="COUNTIF(A1:A3,5)")),
    ("error-criterion-cell", dict(formula="COUNTIF(A1:A3,B1)", inputs="B1==NA()", engine="n:0.0", lo="e:#N/A",
                                  family="conditions"), dict(inputs="B1=2")),
    ("error-criterion-deleted", dict(formula="COUNTIF(A1:A3,B1)", engine_text="COUNTIF(A1:A3,#REF!)",
                                     steps=[("delcols", 1, 1)], engine="n:0.0", lo="e:#REF!", family="conditions"),
     dict(engine_text="COUNTIF(#REF!,A1)")),
    ("error-criterion", dict(formula="SUMIF(A1:A4,1/0,B3:B4)", inputs="A2==1/0 A4==1/0 B4=5 B6=7", engine="n:12.0",
                             lo="e:#DIV/0!", family="conditions"), dict(engine="n:7.0")),
    ("error-criterion-cell", dict(formula="COUNTIF(A1:A3,B1)", inputs="B1==NA() A3==NA()", engine="n:1",
                                  lo="e:#N/A", family="conditions"), dict(engine="n:0")),
    ("error-criterion-several", dict(formula="COUNTIFS(A1:A3,1/0)", inputs="A2==1/0", engine="n:1.0",
                                     lo="e:#DIV/0!", family="conditions"),
     [dict(formula="COUNTIFS(A1:A3,5)"), dict(engine="n:3.0")]),
    # B2 and B3 hold #N/A, C2's 5 alone is above 2 (C4 empty is not): A2's 7. A criterion read from an
    # empty cell decides where B holds #N/A, and is not known here.
    ("error-criterion-several", dict(formula='SUMIFS(A1:A4,B1:B4,#N/A,C1:C4,">2")', family="conditions",
                                     inputs="A2=7 B2==NA() C2=5 A3=4 B3==NA() C3=1 A4=9 B4=3 C4=8 A1=2",
                                     engine="n:7", lo="e:#N/A", gnumeric="e:#N/A"),
     [dict(engine="n:11"), dict(engine="n:16"), dict(formula="SUMIFS(A1:A4,B1:B4,#N/A,C1:C4,D1)")]),
    ("error-criterion-cell-several", dict(formula="COUNTIFS(A1:A3,B1)", inputs="B1==NA()", engine="n:0.0",
                                          lo="e:#N/A", family="conditions"),
     [dict(inputs="B1=2"), dict(engine="n:3.0")]),
    ("error-criterion-deleted-several", dict(formula="COUNTIFS(A1:A3,B1)", engine_text="COUNTIFS(A1:A3,#REF!)",
                                             steps=[("delcols", 1, 1)], engine="n:0.0", lo="e:#REF!",
                                             family="conditions"),
     [dict(engine_text="COUNTIFS(#REF!,A1)"), dict(engine="n:1.0")]),
    ("floor-mixed-signs-code", dict(formula="FLOOR(5,(-2))", engine="e:#NUM!", lo="e:Err:502", gnumeric="e:#NAME?"),
     dict(formula="FLOOR(5,2)")),
    ("floor-zero-significance", dict(formula="FLOOR(5,A1)", engine="e:#DIV/0!", lo="n:0.0"), dict(inputs="A1=1")),
    ("lookup-column-below-one", dict(formula="VLOOKUP(1,A1:B3,C1,FALSE)", engine="e:#VALUE!", lo="e:Err:502",
                                     gnumeric="e:#N/A", family="lookups"), dict(inputs="C1=2")),
    ("lookup-index-text-cell", dict(formula="VLOOKUP(5,A1:B3,C1,FALSE)", inputs="C1='abc", engine="e:#REF!",
                                    lo="e:#N/A", gnumeric="e:#N/A", family="lookups"), dict(inputs="C1=2")),
    ("lookup-index-text-cell-code", dict(formula="VLOOKUP(5,A1:B3,C1,FALSE)", inputs="C1='-4", engine="e:#REF!",
                                         lo="e:Err:502", gnumeric="e:#VALUE!", family="lookups"),
     dict(inputs="C1=-4")),
    ("lookup-index-error-cell", dict(formula="VLOOKUP(5,A1:B3,C1,FALSE)", inputs="C1==NA()", engine="e:#REF!",
                                     lo="e:#N/A", gnumeric="e:#N/A", family="lookups"), dict(inputs="C1=2")),
    ("union-holds-error-code", dict(formula="SUM((A1:A2,B1:B2))", inputs="B1==SQRT(-1)", engine="e:#NUM!",
                                    lo="e:Err:502"), [dict(inputs="B1=1"), dict(engine="e:#N/A")]),
    # Arithmetic gives a number (or an error), never a date's text (seed 94101).
    ("datevalue-of-no-date", dict(formula="DATEVALUE(Data!A12*5)", inputs="A12=75.04", where=(fd.CALC, 0, 0),
                                  engine="e:#VALUE!", lo="e:Err:502", gnumeric="n:375.0", family="dates"),
     [dict(engine="n:375"), dict(formula="DATEVALUE(Data!A12&5)"), dict(gnumeric="e:Err:502")]),
    ("datevalue-of-no-date", dict(formula='DATEVALUE("abc")', engine="e:#VALUE!", lo="e:Err:502", gnumeric="n:0.0",
                                  family="dates"),
     [dict(gnumeric="e:Err:502"), dict(formula='DATEVALUE("2020-01-05")'), dict(formula="DATEVALUE(A1)",
                                                                               inputs="A1='3-5")]),
    ("datevalue-of-no-date", dict(formula="DATEVALUE(B3)", inputs="B3='1e3", engine="e:#VALUE!", lo="e:Err:502",
                                  gnumeric="n:1000.0", family="dates"), dict(inputs="B3='1/3")),
    ("choose-index-error", dict(formula="CHOOSE(1/0,1,2)", engine="e:#DIV/0!", lo="e:Err:502", gnumeric="e:#VALUE!",
                                family="lookups"), dict(engine="n:1.0")),
    # The index a cell holding an error; an error among the choices is not the index's.
    ("choose-index-error", dict(formula="CHOOSE(B11,88,SQRT(-1))", inputs="B11==NA()", engine="e:#N/A",
                                lo="e:Err:502", gnumeric="e:#VALUE!", family="lookups"),
     [dict(engine="e:#NUM!"), dict(inputs="B11=2", engine="e:#NUM!")]),
    # "<=50" selects I3's 20 alone; beside a name's condition the TRUE stays out as well.
    ("criteria-number-on-boolean", dict(formula='DCOUNT(H1:I3,"Sales",L1:L2)', family="databases",
                                        inputs="H1='Name I1='Sales H2='a I2=TRUE H3='b I3=20 L1='Sales L2='<=50",
                                        engine="n:1.0", lo="n:2.0"),
     [dict(engine="n:2.0"), dict(inputs="H1='Name I1='Sales H2='a I2=5 H3='b I3=20 L1='Sales L2='<=50"),
      dict(inputs="H1='Name I1='Sales H2='a I2=TRUE H3='b I3=20 L1='Sales L2='=20")]),
    # LibreOffice takes TRUE for "<=50" and meets the record's #N/A; the engine selects no record (seed 95002).
    ("criteria-number-on-boolean", dict(formula='DMIN(H1:J4,"Qty",L1:M2)', family="databases",
                                        inputs="H1='Name I1='Sales J1='Qty L1='Sales M1='Name L2='<=50 M2='a H2='a "
                                               "I2=TRUE J2==NA() H3='B I3=153.79 H4='B J4=0",
                                        engine="n:0", lo="e:#N/A", gnumeric="e:#NUM!"),
     [dict(engine="e:#N/A"), dict(lo="e:#NUM!")]),
    ("criteria-number-on-boolean", dict(formula='DSUM(H1:J4,"Qty",L1:M2)', family="databases",
                                        inputs="H1='Name I1='Sales J1='Qty H2='a I2=TRUE J2=3 H3='ab I3=7 J3=4 "
                                               "H4='b I4=1 J4=9 L1='Sales L2='>0 M1='Name M2='a",
                                        engine="n:4.0", lo="n:7.0", gnumeric="n:7.0"), dict(engine="n:13.0")),
    # DCOUNTA counts I3's error as a value of a record "<=50" selects (J2's TRUE stays out).
    ("criteria-number-on-boolean", dict(formula='DCOUNTA(H1:J4,"Sales",L1:L2)', family="databases",
                                        inputs="H1='Name I1='Sales J1='Qty I2='x J2=TRUE I3==NA() J3=5 I4=3 J4=7 "
                                               "L1='Qty L2='<=50", engine="n:2", lo="n:3.0"),
     [dict(engine="n:1"), dict(formula='DCOUNT(H1:J4,"Sales",L1:L2)')]),
    ("criteria-headers-only", dict(formula='DSUM(H1:I3,"Sales",L1:L1)', engine="n:0", lo="n:11.0",
                                   gnumeric="e:#NUM!", family="databases"),
     dict(formula='DSUM(H1:I3,"Sales",L1:L2)')),
    # The totals: S24 sums S16 (the TRUE passed over), T24 counts T16:T18's three values: 5 + 3 + 5 + 3.
    # After an insert of a column the table stands in S:U, as LibreOffice's text of the formula says.
    ("table-totals-count", dict(formula="SUM(Sales[#All])", engine="n:16", lo="n:18.0", gnumeric="e:#NUM!",
                                inputs="R15='Item S15='Amount T15='Qty S16=5 S17=TRUE T16='x T17=TRUE T18=3 "
                                       "R24='Total S24==SUBTOTAL(109,S16:S23) T24==SUBTOTAL(103,T16:T23)",
                                lo_text="=SUM($R$15:$T$24)", totals=True, family="tables"),
     [dict(engine="n:17"), dict(gnumeric="n:18.0")]),
    ("table-totals-count", dict(formula="SUM(Table1[[#All]])", engine="n:16", lo="n:18.0", gnumeric="e:#NUM!",
                                inputs="R15='Item S15='Amount T15='Qty S16=5 S17=TRUE T16='x T17=TRUE T18=3 "
                                       "R24='Total S24==SUBTOTAL(109,S16:S23) T24==SUBTOTAL(103,T16:T23)",
                                steps=[("inscols", 0, 1)], lo_formula="SUM($R$15:$T$24)", lo_text="=SUM($S$15:$U$24)",
                                totals=True, family="tables"), dict(engine="n:10")),
    ("table-holds-error-code", dict(formula="SUM(Sales[Amount])", lo_text="SUM($S$16:$S$23)",
                                    inputs="S17==INDEX(A1:A2,5)", engine="e:#REF!", lo="e:Err:502",
                                    gnumeric="e:#NUM!", totals=True, family="tables"),
     [dict(inputs="S17=4"), dict(engine="e:#N/A"), dict(inputs="S16==NA() S17==INDEX(A1:A2,5)")]),
    ("date-day-past-16-bits", dict(formula="DATE(1929,C1,D6)", inputs="D6=37425", engine="n:47987.0",
                                   lo="e:Err:502", gnumeric="n:43329.0", family="dates"),
     [dict(engine="n:43329.0"), dict(inputs="D6=3742")]),
    ("union-error-before-number-text", dict(formula="SMALL((A9:C12,A4:A7),B3)", inputs="B11==1/0 B3='1e3",
                                            engine="e:#DIV/0!", lo="e:#VALUE!", family="statistics"),
     [dict(inputs="B11==1/0 B3=2"), dict(inputs="A9==NA() B11==1/0 B3='1e3")]),
    ("paired-sizes-differ", dict(formula="CORREL(E7:E10,B1:B5)", engine="e:#N/A", lo="e:Err:502",
                                 family="statistics"), dict(formula="CORREL(E7:E10,B1:B4)")),
    ("k-past-count-union", dict(formula="SMALL((C9:C12,B3:B4),3)", inputs="C9=1 B3=2", engine="e:#NUM!",
                                lo="e:#VALUE!", family="statistics"), dict(inputs="C9=1 C10=4 B3=2 B4=3")),
    ("lookup-value-empty", dict(formula="VLOOKUP(B6,A2:C5,2,TRUE)", inputs="A2=-3.21 B2=7", engine="n:7.0",
                                lo="e:#N/A", family="lookups"), dict(inputs="A2=-3.21 B2=7 B6=5")),
    ("lookup-value-empty", dict(formula="VLOOKUP(B6,A2:C5,2,TRUE)", inputs="A2=-3.21 B2=7", engine="n:7.0",
                                lo="e:#N/A", family="lookups"), dict(engine="n:42.0")),
    ("lookup-value-empty", dict(formula="HLOOKUP(B7,A2:A12,2,TRUE)", inputs="A2=0 A3='r A12=1", engine="s:r",
                                lo="e:#N/A", family="lookups"), dict(engine="e:#REF!")),
    # The item beside the one found is an empty cell, which reads as 0.
    ("lookup-value-empty", dict(formula="VLOOKUP(B6,A2:C5,2,TRUE)", inputs="A2=-3.21 C2=7", engine="n:0",
                                lo="e:#N/A", family="lookups"), dict(engine="s:")),
    ("fact-negative", dict(formula="FACT(A9)", inputs="A9=-27.23", engine="e:#NUM!", lo="e:Err:502",
                           gnumeric="n:-5.5e-27"), dict(inputs="A9=3")),
    # "<>" is the negation of "=": a text of digits equals its number, an empty cell no number.
    ("criteria-not-equal", dict(formula='COUNTIF(Data!B:B,"<>0")', inputs="B1=-20 B7='0 B12=FALSE",
                                engine="n:1048575", lo="n:1048574.0", gnumeric="n:1048576.0", where=(fd.CALC, 0, 0),
                                family="conditions"),
     [dict(engine="n:1048576"), dict(inputs="B1=-20 B7='x B12=FALSE"), dict(formula='COUNTIF(Data!B:B,"=0")')]),
    ("criteria-not-equal", dict(formula='SUMIF(A1:A4,"<>abc",B1:B4)',
                                inputs="A1='abc A3=TRUE A4='12 B1=1 B2=2 B3=4 B4=8",
                                engine="n:14", lo="n:6.0", family="conditions"),
     dict(inputs="A1='abc A3=TRUE A4='ABC B1=1 B2=2 B3=4 B4=8")),
    ("operands-first-error", dict(formula="Data!A1-Data!A2*NA()", inputs="A1==SQRT(-1) A2=3", engine="e:#NUM!",
                                  lo="e:#N/A", gnumeric="e:#VALUE!"),
     [dict(engine="e:#N/A"), dict(inputs="A1=2 A2=3"), dict(formula="Data!A1/Data!A2*NA()")]),
    # Through a relative name whose column was deleted: #REF!+NA().
    ("name-after-edit", dict(formula="RelCell+NA()", names=True, where=(fd.CALC, 0, 0), family="names",
                             steps=[("delcols", 1, 1)], engine="e:#REF!", lo="e:#N/A", gnumeric="e:#VALUE!",
                             rule={"typed": "e:#N/A", "text typed": "#REF!+NA()"}), dict(engine="e:#VALUE!")),
    ("error-criterion-deleted-table", dict(formula="COUNTIF(Sales[Item],Data!$F4)", family="tables", totals=True,
                                           engine_text="COUNTIF(Sales[Item],#REF!)", where=(fd.CALC, 0, 1),
                                           inputs="R15='Item S15='Amount T15='Qty R16='a R17==INDEX(A1:A2,5) "
                                                  "R18==NA() S16=4",
                                           steps=[("delcols", 5, 1)],
                                           lo_text="=COUNTIF($Data.$Q$16:$Q$23,$Data.$#REF!4)",
                                           engine="n:1", lo="e:#REF!", gnumeric="e:#REF!"),
     [dict(engine="n:0"), dict(engine_text="COUNTIF(Sales[Item],Data!$E4)")]),
    # A text no number reads from, multiplied, is #VALUE!; an error met before it is the result.
    ("sumproduct-text-product", dict(formula='SUMPRODUCT((A1:A3="ab")*B1:B3)', inputs="A1='ab A2='c B1=2 B2='x B3=4",
                                     engine="e:#VALUE!", lo="n:2.0", gnumeric="n:2.0", family="arrays"),
     [dict(engine="n:2"), dict(inputs="A1='ab A2='c B1=2 B2='1e3 B3=4"), dict(inputs="A1='ab A2==NA() B1=2 B2='TRUE")]),
    ("sumproduct-text-product", dict(formula='SUMPRODUCT((Sales[Item]="ab")*Sales[Amount])', family="tables",
                                     totals=True, inputs="R15='Item S15='Amount T15='Qty R16='ab S16=2 S17='",
                                     lo_text='=SUMPRODUCT(($R$16:$R$23="ab")*$S$16:$S$23)', engine="e:#VALUE!",
                                     lo="n:2.0", gnumeric="n:2.0"),
     dict(inputs="R15='Item S15='Amount T15='Qty R16='ab S16=2 S17=3")),
    ("match-type-empty", dict(formula="MATCH(Data!$E$8,Data!C1:C10,)", inputs="E8='0 C2=0 C3='b C7=0", engine="e:#N/A",
                              lo="n:2.0", gnumeric="n:1.0", where=(fd.CALC, 0, 1), family="lookups"),
     [dict(engine="n:2"), dict(formula="MATCH(Data!$E$8,Data!C1:C10,1)")]),
    ("sum-range-resized-number", dict(formula='SUMIF(E2:E9,"<=5",E1:E12)', inputs="E1=10 E2=3 E3=7 E4=1 E5=20 E9=4 E10=100",
                                      engine="n:17", lo="n:114.0", gnumeric="e:#VALUE!", family="conditions"),
     [dict(engine="n:114"), dict(formula='SUMIF(E2:E9,"<=5",E1:E8)')]),
    ("index-row-zero", dict(formula="INDEX(Sales[Qty],FALSE())", family="tables", totals=True,
                            where=(fd.DATA, 15, 20), inputs="R15='Item S15='Amount T15='Qty T20=5 T21==SQRT(-1)",
                            lo_text="=INDEX($T$16:$T$23,FALSE())", engine="e:#NUM!", lo="e:Err:502",
                            gnumeric="e:#REF!"),
     [dict(engine="n:5"), dict(where=(fd.DATA, 15, 25), engine="n:5"),
      dict(formula="INDEX(Sales[Qty],1)", lo_text="=INDEX($T$16:$T$23,1)")]),
    ("index-row-zero", dict(formula="INDEX(Data!B2:B5,0)", where=(fd.CALC, 0, 6), engine="e:#VALUE!", lo="n:4.0",
                            gnumeric="n:4.0", inputs="B2=4"), dict(engine="n:4")),
    # The longer area in parentheses of its own: #N/A at its sixth place (seed 94501, after row 1 was deleted).
    ("sumproduct-sizes-first-error", dict(formula='SUMPRODUCT((D1:D5>"2.5")*(B3:B8))', family="arrays",
                                          inputs="D1='1e3 D3=37603.3125 D4=44744 D5=39854 B3=64 B4=98.12 B5=57 "
                                                 "B6=91.7 B7=FALSE B8=-45.47",
                                          engine="e:#N/A", lo="n:0.0", gnumeric="n:0.0"),
     [dict(engine="n:0"), dict(formula='SUMPRODUCT((D1:D5>"2.5")*(B3:B7))', engine="e:#N/A"),
      dict(inputs="D1='1e3 D3=37603.3125 D4==1/0 B3=64", engine="e:#N/A")]),
    ("sumproduct-sizes-first-error", dict(formula="ROUND(SUMPRODUCT((Data!D9:D13>2)*Data!F2:F8),2)",
                                          where=(fd.CALC, 0, 0), inputs="D9=5 D10=1 F2=3 F3=4 F7==\"x\"+1",
                                          engine="e:#N/A", lo="n:30.0", gnumeric="n:30.0", family="arrays"),
     [dict(engine="e:#VALUE!"), dict(inputs="D9=5 D10=1 F2=3 F3==1/0 F7==\"x\"+1"),
      dict(formula="ROUND(SUMPRODUCT((Data!D9:D13>2)*Data!F2:F6),2)")]),
    # A text after the first error; one before it is left open.
    ("operands-first-error", dict(formula="Data!$A$3+Data!$B$7", inputs="A3==SQRT(-1) B7='a*c", engine="e:#NUM!",
                                  lo="e:Err:502", where=(fd.CALC, 0, 2), family="names"),
     [dict(engine="e:#VALUE!"), dict(inputs="A3='a*c B7==SQRT(-1)", engine="e:#VALUE!")]),
    # k a cell holding #NUM!, the union holding no error (seed 94803).
    ("k-error", dict(formula="SMALL((Data!D8:D11,Data!A2:A3),Data!$E$2)", where=(fd.CALC, 0, 2),
                     inputs="D8=37638.3125 D9=39106 D10=45707.3125 A2=7 E2==SQRT(-1)", engine="e:#NUM!",
                     lo="e:Err:502", family="statistics"),
     [dict(engine="n:7"), dict(inputs="D8=37638.3125 D9==1/0 A2=7 E2==SQRT(-1)")]),
    ("k-error", dict(formula="SMALL((Data!F4:F12,Data!D9:D12),SQRT(-1))", inputs="F4=FALSE F5=3 F6==SQRT(-1) D12=TRUE",
                     engine="e:#NUM!", lo="e:Err:502", where=(fd.CALC, 0, 0), family="statistics"),
     [dict(engine="e:#VALUE!"), dict(inputs="F4=FALSE F5=3 F6==NA() D12=TRUE"),
      dict(formula="SMALL((Data!F4:F12,Data!D9:D12),2)")]),
    ("array-first-error", dict(formula="SUMPRODUCT(LEN(Data!D2:E7))", inputs="D2=1 E2==INDEX(A1:A2,5) D6==1/0",
                               engine="e:#REF!", lo="e:#DIV/0!", gnumeric="e:#VALUE!", where=(fd.CALC, 0, 2),
                               family="arrays"),
     [dict(engine="e:#DIV/0!"), dict(inputs="D2=1 E2=2")]),
    ("union-values-first-error", dict(formula="AVERAGEA((D2:F10,C5:C12))", inputs="D2=1 F4==INDEX(A1:A2,5) D9==SQRT(-1)",
                                      engine="e:#REF!", lo="e:Err:502", family="statistics"),
     [dict(engine="e:#NUM!"), dict(inputs="D2=1 F4=3 D9==SQRT(-1)")]),
    # After a delete of rows: LibreOffice keeps the column of the criterion ("$Data.C#REF!").
    ("error-criterion-deleted-table", dict(formula="COUNTIF(Table1[[#Data],[Item]],Data!C6)", family="tables",
                                           totals=True, engine_text="COUNTIF(Sales[[#Data],[Item]],#REF!)",
                                           where=(fd.CALC, 0, 0), steps=[("delrows", 4, 2)],
                                           inputs="R15='Item S15='Amount T15='Qty R16='a R17==INDEX(A1:A2,5)",
                                           lo_text="=COUNTIF($Data.$R$14:$R$21,$Data.C#REF!)", engine="n:1",
                                           lo="e:#REF!", gnumeric="e:#REF!"),
     [dict(engine="n:0"), dict(engine_text="COUNTIF(Sales[[#Data],[Item]],Data!C4)")]),
    ("lookup-index-error-cell-code", dict(formula="VLOOKUP(A8,A6:A8,$E2,)", inputs="A6=90 A8=7 E2==SQRT(-1)",
                                          engine="e:#REF!", lo="e:Err:502", gnumeric="e:#NUM!", family="lookups"),
     [dict(engine="e:#NUM!"), dict(inputs="A6=90 A8=7 E2=3")]),
    ("k-number-text", dict(formula='SMALL((Data!B8:B12,Data!D2:D11),"2.5")', inputs="B8=5 B9=1 D2=3 D4=9",
                           engine="n:5", lo="e:Err:504", where=(fd.CALC, 0, 2), family="statistics"),
     [dict(engine="n:3"), dict(formula='SMALL((Data!B8:B12,Data!D2:D11),"x")')]),
    # Compared with a cell: that cell's error meets every place after the area's own.
    ("sumproduct-text-product", dict(formula="SUMPRODUCT(S16:S23*(S16:S23>B5))", inputs="S16=2 S17='TRUE B5==NA()",
                                     engine="e:#N/A", lo="n:2.0", gnumeric="e:#VALUE!", family="arrays"),
     [dict(engine="e:#VALUE!"), dict(inputs="S16=2 S17='TRUE B5=1", engine="e:#N/A")]),
    # Through a defined name over a column and the table's column compared with TRUE() (seed 93117): the
    # name's text "TRUE" times FALSE.
    ("sumproduct-text-product", dict(formula="SUMPRODUCT(金额列*(销售[金额]>TRUE()))", family="tables", totals=True,
                                     script=1, inputs="R15='项目 S15='金额 T15='数量 S16=3 S17=0 S18='TRUE S19=2",
                                     where=(fd.CALC, 0, 0), lo_text="=SUMPRODUCT(金额列*($Data.$S$16:$S$23>TRUE()))",
                                     engine="e:#VALUE!", lo="n:90.0", gnumeric="n:0.0"),
     [dict(engine="n:0"), dict(inputs="R15='项目 S15='金额 T15='数量 S16=3 S17=0 S18='1e3 S19=2")]),
    ("length-of-booleans", dict(formula="SUMPRODUCT(LEN(Data!F1:F5))", inputs="F1=FALSE F3=FALSE F4='12 F5=TRUE",
                                engine="n:16", lo="n:5.0", gnumeric="n:5.0", where=(fd.CALC, 0, 0), family="arrays"),
     [dict(engine="n:5"), dict(inputs="F1=FALSE F3==NA() F4='12 F5=TRUE")]),
    ("typed-number-text-union", dict(formula='SUM(A1,(B10:B12,E8:E12),"3")', inputs="A1=1 B10=60 E9=47",
                                     engine="n:111", lo="e:#VALUE!", family="math"),
     [dict(engine="n:108"), dict(gnumeric="n:111.0")]),
    ("xls-whole-column-blanks-several", dict(formula='COUNTIFS(E:E,"",F:F,"")', road="xls", engine="n:65526",
                                             lo="n:1048566", family="conditions"),
     [dict(engine="n:65527"), dict(road=None)]),
    ("ceiling-negative-significance-cell", dict(formula="CEILING(E10,F10)", inputs="E10=-9 F10='-4", engine="n:-12",
                                                lo="n:-8.0", gnumeric="e:#NAME?"),
     [dict(engine="n:-8"), dict(inputs="E10=9 F10='-4", engine="n:12")]),
    ("lookup-index-text-cell-split", dict(formula="VLOOKUP(5,A1:B3,C1,FALSE)", inputs="C1='TRUE A1=5 B1='c",
                                          engine="e:#REF!", lo="e:#N/A", gnumeric="s:c", family="lookups"),
     [dict(inputs="C1=2 A1=5 B1='c"), dict(engine="e:#N/A")]),
    ("geomean-union-not-positive", dict(formula="GEOMEAN((A1:A2,B1:B2))", inputs="A1=0 A2=4 B1=2", engine="e:#NUM!",
                                        lo="n:0.0", family="statistics"),
     [dict(inputs="A1=1 A2=4 B1=2"), dict(engine="e:#DIV/0!")]),
    ("sum-range-resized-number", dict(formula="SUMIF(A:A,C4,C1:C5)", inputs="A1=99 A2='0 A4==NA() C4=TRUE C1=5",
                                      engine="n:0", lo="e:#REF!", gnumeric="e:#VALUE!", where=(fd.DATA, 16, 19),
                                      family="conditions"),
     [dict(engine="n:5"), dict(formula="SUMIF(A:A,C4,C1:C1048576)")]),
    ("text-true-as-number-name", dict(formula="AbsCell*Data!$D8", engine_text="AbsCell*Data!$D7", names=True,
                                      where=(fd.CALC, 0, 0), steps=[("delrows", 3, 1)], inputs="B2='TRUE D8=4",
                                      engine="e:#VALUE!", lo="n:4.0", gnumeric="n:4.0", family="names"),
     [dict(engine="n:4"), dict(inputs="B2=1 D8=4"), dict(steps=[("delrows", 0, 1)], inputs="B3='TRUE B2=1 D8=4")]),
    ("criterion-true-text", dict(formula='AVERAGEIF(C2:C12,"TRUE",A1:A12)', inputs="A1=-17 A2=4 C2='TRUE C3=TRUE",
                                 engine="n:4", lo="n:-5.5", gnumeric="e:#VALUE!", family="conditions"),
     [dict(engine="n:-5.5"), dict(inputs="A1=-17 A2=4 C2='TRUE C3=FALSE", engine="n:4")]),
    # A single cell's text, one that reads as a number too, is no array of numbers.
    ("sumproduct-one-cell-text", dict(formula="SUMPRODUCT(G1:G1,I1)", inputs="G1='4 I1=2", engine="e:#VALUE!",
                                      lo="n:0.0", gnumeric="n:0.0"),
     [dict(engine="n:8"), dict(inputs="G1=4 I1=2"), dict(inputs="G1='4 I1==1/0"), dict(inputs="G1='4 I1=TRUE"),
      dict(formula="SUMPRODUCT(G1:G2,I1:I2)"), dict(formula="SUMPRODUCT(G1:H1,I1)")]),
    # RelArea from Calc's row 3, after rows 2 and 3 were deleted, is Data!B3 (seed 151977): its text.
    ("name-after-edit", dict(formula="SUMPRODUCT(RelArea,RelArea)", names=True, where=(fd.CALC, 0, 2),
                             inputs="B5='A1 B6=41 B7=0.001", steps=[("delrows", 1, 2)], engine="e:#VALUE!",
                             lo="n:1681.000001", gnumeric="n:1681.000001", family="names",
                             rule={"typed": "n:0.0", "text typed": "SUMPRODUCT(Data!$B$3,Data!$B$3)"}),
     [dict(inputs="B5=3 B6=41 B7=0.001"), dict(engine="e:#N/A")]),
    # The index an operator over a cell holding an error (seed 151977).
    ("choose-index-error", dict(formula="CHOOSE(Data!C$1*1,(-11),#VALUE!,Data!F11)", where=(fd.CALC, 0, 1),
                                inputs="C1==SQRT(-1) F11='0", engine="e:#NUM!", lo="e:Err:502", gnumeric="e:#VALUE!",
                                family="lookups"),
     [dict(inputs="C1='12 F11='0"), dict(engine="e:#VALUE!")]),
    # "<>" over E6's error is left open, but only A5's number lies beside it: A8's #REF!, selected
    # beside E9's number, is the result either way (seed 95001).
    ("sum-range-resized", dict(formula='AVERAGEIF(Data!E5:E10,"<>",Data!A4:A5)', where=(fd.CALC, 0, 2),
                               inputs="E5=148.56 E6==INDEX(A1:A2,5) E7=169.8 E8='x E9=37235.75 E10=-29.33 A4=45186 "
                                      "A5=-2.68 A8==INDEX(A1:A2,5) A9=87", engine="e:#REF!", lo="e:Err:502",
                               gnumeric="e:#VALUE!", family="conditions"),
     [dict(engine="e:#DIV/0!"),
      dict(inputs="E5=148.56 E6==INDEX(A1:A2,5) E7=169.8 E8='x E9=37235.75 E10=-29.33 A4=45186 A5==1/0 "
                  "A8==INDEX(A1:A2,5) A9=87", engine="e:#REF!"),
      dict(inputs="E5=148.56 E6==INDEX(A1:A2,5) E7=169.8 E8='x E9=37235.75 E10=-29.33 A4=45186 A5=-2.68 A9=87")]),
    # FACT past the last factorial a number holds (seed 181002); 170.9 is cut to 170, whose factorial is a number.
    ("fact-past-table", dict(formula="FACT(E4)", inputs="E4=172.38", engine="e:#NUM!", lo="e:#VALUE!",
                             gnumeric="n:inf"),
     [dict(inputs="E4=170.9"), dict(inputs="E4='abc"), dict(formula="FACT(E4-4)", inputs="E4=173"),
      dict(engine="e:#VALUE!")]),
    # One area given twice: its first error row by row (seed 181003, after the names were written out).
    ("array-holds-error", dict(formula="SUMPRODUCT(C3:C5,C3:C5)", inputs="C3==SQRT(-1) C4==INDEX(A1:A2,5) C5=0",
                               engine="e:#NUM!", lo="e:Err:502", gnumeric="n:0.0"),
     [dict(engine="e:#REF!"), dict(formula="SUMPRODUCT(C3:C5,D3:D5)", inputs="C3==SQRT(-1) D4==INDEX(A1:A2,5)")]),
    # A count between -1 and 0 is cut to 0 (seed 181003); -1 itself is no such count.
    ("rept-count-cut-to-zero", dict(formula='REPT("c",Data!A5)', where=(fd.CALC, 0, 1), inputs="A5=-0.5",
                                    engine="s:", lo="e:Err:502", gnumeric="e:#VALUE!", family="text"),
     [dict(inputs="A5=-1"), dict(formula="REPT(Data!B1,Data!A5)", inputs="A5=-0.5 B1==SQRT(-1)"),
      dict(engine="s:c")]),
    # An error item is of another type than the number looked for, passed over (seed 181003); a
    # formula item of no known value leaves the search unknown.
    ("lookup-unsorted-by-halves", dict(formula="LOOKUP(A2,B3:B12)", family="lookups", engine="n:65", lo="n:57.0",
                                       gnumeric="n:57.0", inputs="A2=45109 B3=-16 B4=67 B5=28 B6=27 B7=57 "
                                                                 "B9=1234567.891 B10=89 B11=65 B12==\"x\"+1"),
     [dict(engine="n:57"), dict(inputs="A2=45109 B3=-16 B4=67 B5=28 B6=27 B7=57 B9=1234567.891 B10=89 "
                                        "B11=65 B12==A2")]),
    # From serial 60, 29 February 1900, to 31 December 1989 (seed 171002); 28 February 2021 to 31 March.
    ("days360-end-moved", dict(formula="DAYS360(Data!E9,32873,FALSE)", where=(fd.CALC, 0, 0), inputs="E9=60",
                               engine="n:32341", lo="n:32340.0", gnumeric="e:#VALUE!", family="dates"),
     [dict(engine="n:32340"), dict(inputs="E9=59"), dict(formula="DAYS360(Data!E9,32873,TRUE)"),
      dict(formula="DAYS360(Data!E9,32872,FALSE)", engine="n:32340")]),
    ("days360-end-moved", dict(formula="DAYS360(44255,44286)", engine="n:31", lo="n:30.0", gnumeric="n:30.0",
                               family="dates"), [dict(engine="n:30"), dict(formula="DAYS360(44254,44286)")]),
    # Without the column "Nmae" LibreOffice counts J6's FALSE as 0 (37.42): the booleans' line takes
    # that written-out formula, the engine passing the boolean over (seed 171004).
    ("criteria-header-unknown-empty",
     dict(formula='DSTDEV(Data!H:J,"Qty",Data!L1:M2)', family="databases", where=(fd.CALC, 0, 2),
          inputs="H1='Name I1='Sales J1='Qty L1='Name M1='Nmae L2='=ab H3='ab J3=71.88 H6='ab J6=FALSE H9='ab J9=54",
          engine="n:12.643069247615466", lo="e:Err:504", gnumeric="e:#NUM!",
          rule={"criteria": "n:37.42198284431224", "text criteria": 'DSTDEV(Data!$H:$J,"Qty",Data!$L$1:$L$2)'}),
     [dict(engine="n:12.0"),
      dict(inputs="H1='Name I1='Sales J1='Qty L1='Name M1='Nmae L2='=ab H3='ab J3=71.88 H6='ab J6=0 H9='ab J9=54"),
      dict(inputs="H1='Name I1='Sales J1='Qty L1='Name M1='Nmae L2='=ab M2='x H3='ab J3=71.88 H6='ab J6=FALSE "
                  "H9='ab J9=54")]),
    # The power's error is the division's (seed 181007); a base other than 0 raises no error.
    ("zero-to-negative-power", dict(formula="1/0^(-1)", where=(fd.CALC, 0, 1), engine="e:#DIV/0!", lo="e:#NUM!",
                                    gnumeric="e:#NUM!"), dict(formula="1/2^(-1)")),
    # LibreOffice gives the error criterion over a union as its value; B7 alone holds it (seed 181007).
    ("countif-union-every-area", dict(formula="COUNTIF((Data!A7:A8,Data!A3:B12),#VALUE!)", where=(fd.CALC, 0, 1),
                                      inputs="A3==NA() A7=FALSE A8=-11 B7==\"x\"+1", engine="n:1", lo="e:#VALUE!",
                                      family="conditions"),
     [dict(engine="n:2"), dict(inputs="A3==NA() A7=FALSE A8=-11 B7==1/0")]),
    # C6's text "0" is 0, the empty C3 is not: E6 passed over, E3 taken (seed 181005).
    ("criteria-not-equal-several", dict(formula='AVERAGEIFS(E3:E10,C3:C10,"<>0")', family="statistics",
                                        inputs="C4='3.5 C6='0 C7='a*c E3=54 E6=53 E7=104.1 E8=-12 E9=FALSE E10=197.82",
                                        engine="n:85.97999999999999", lo="n:68.78399999999999", gnumeric="n:79.384"),
     [dict(engine="n:79.384"), dict(formula='AVERAGEIFS(E3:E10,C3:C10,"<>a*c")')]),
    # A typed #DIV/0! is an error COUNT passes over, not an operator (seed 171009): A10's FALSE is no number.
    ("booleans-without-arbiter", dict(formula="COUNT((A7:B12,C8:C12),#DIV/0!)", family="statistics",
                                      inputs="A7=94 B7=-20 A8=2 B8=0 A9==INDEX(A1:A2,5) B9='-4 A10=FALSE "
                                             "B10=51.64 C10='b A12=9.57 B12=69", engine="n:7", lo="n:8.0"),
     [dict(engine="n:8"), dict(inputs="A7=94 B7=-20 A8=2 B8=0 A9==INDEX(A1:A2,5) B9='-4 A10=0 B10=51.64 C10='b "
                                      "A12=9.57 B12=69")]),
    # A comparison with a number over a union: A3's and B9's 0, not B8's FALSE (seed 171008).
    ("countif-union-every-area", dict(formula='COUNTIF((Data!A2:B9,Data!D10:D12),"<=5")', where=(fd.CALC, 0, 1),
                                      inputs="A2=42849.75 A3=0 B3=108.78 B7='12 B8=FALSE A9=72 B9=0 D10=40076 "
                                             "D11=47 D12=44409", engine="n:2", lo="n:3.0", family="lookups"),
     [dict(engine="n:3"), dict(inputs="A2=42849.75 A3=0 B3=108.78 B7='12 B8=1 A9=72 B9=0 D10=40076 D11=47 "
                                      "D12=44409")]),
    # Past the shorter area the position is #N/A, though D3 holds #REF! there (seed 171009).
    ("sumproduct-sizes-first-error",
     dict(formula="SUMPRODUCT((Data!D1:D3>15.35)*(Data!A6:A7<73.89))/COUNT(Data!D1:D3)", where=(fd.CALC, 0, 0),
          inputs="D1=FALSE D2=36744.3125 D3==INDEX(A1:A2,5) A6='Apple A7=55", engine="e:#N/A", lo="n:0.0",
          gnumeric="n:0.0", family="arrays"),
     [dict(engine="e:#REF!"), dict(inputs="D1==1/0 D2=36744.3125 D3==INDEX(A1:A2,5) A6='Apple A7=55"),
      dict(formula="SUMPRODUCT((Data!D1:D3>15.35)*(Data!A6:A7<73.89))/COUNTA(Data!D1:D3)")]),
    # A column whose name holds a line break (seed 181009).
    ("error-criterion", dict(formula="COUNTIF(Sales[[#Data],[Amount\nper kg]],#NULL!)", family="tables", totals=False,
                             script=4, where=(fd.CALC, 0, 2), lo_text="COUNTIF(Data!$S$16:$S$23,#NULL!)",
                             inputs="R15='Item T15='Qty S16='12 S17=-0.5 S18=0 S19=124.55", engine="n:0",
                             lo="e:#NULL!", gnumeric="e:#NULL!"), dict(engine="n:1")),
    # J2's FALSE is not 30 read either way: "<=50" selects J9's 6 alone, one number (seed 181010).
    ("dispersion-peers-split", dict(formula='DVAR(Data!H1:J9,"sales",Data!L1:L3)', where=(fd.CALC, 0, 0),
                                    inputs="H1='Name I1='Sales J1='Qty L1='Qty L2='<=50 L3='30 I2=13 J2=FALSE I5=4 "
                                           "J5=196.49 I9=40.38 J9=6", engine="e:#DIV/0!", lo="n:374.83220000000006",
                                    gnumeric="e:#NUM!", family="databases"),
     [dict(inputs="H1='Name I1='Sales J1='Qty L1='Qty L2='<=50 L3='0 I2=13 J2=FALSE I5=4 J5=196.49 I9=40.38 J9=6"),
      dict(engine="n:374.83220000000006")]),
    # The criterion 0 takes F10's text "0" (countifExamples.xls caches 1 for COUNTIF(B30,A30)), and
    # the sum range taken as D1:D4 gives D4 (seed 171010).
    ("sum-range-resized-number", dict(formula="SUMIF(F7:F10,0,D1:D7)", where=(fd.DATA, 15, 19), family="conditions",
                                      inputs="D1=37366.5 D2=TRUE D3=40689.3125 D4=43870.5 D5=FALSE F7='x F9==1/0 "
                                             "F10='0", engine="n:43870.5", lo="n:0.0", gnumeric="e:#VALUE!"),
     [dict(engine="n:0"), dict(inputs="D1=37366.5 D2=TRUE D3=40689.3125 D4=43870.5 D5=FALSE F7='x F9==1/0 "
                                      "F10='0.5")]),
    # AGGREGATE's MEDIAN passes over F10's TRUE and F5's nested total (seed 181012); with option 4 it
    # would count the total.
    ("booleans-peers-split", dict(formula="AGGREGATE(12,0,F1:F13)", family="subtotals", engine="n:493", lo="n:465.5",
                                  gnumeric="e:#NAME?", inputs="F1=1148 F2=438 F4=1125 F5==SUBTOTAL(2,F1:F4) F6=258 "
                                                              "F7=1054 F8=294 F9=631 F10=TRUE F11=493 F12=55"),
     [dict(engine="n:465.5"), dict(formula="AGGREGATE(12,4,F1:F13)")]),
    # B9's text "3.5": LibreOffice reads row 3 and finds FALSE as its 0 (seed 171012).
    ("lookup-index-text-found", dict(formula="HLOOKUP(B5,A7:A12,B$9,FALSE)", inputs="A7=0 A9=0.001 B5=FALSE B9='3.5",
                                     engine="e:#REF!", lo="n:0.001", gnumeric="e:#N/A", family="lookups"),
     [dict(engine="e:#N/A"), dict(inputs="A7=0 A9=0.001 B5=FALSE B9=3.5"), dict(gnumeric="n:0.001")]),
    # D7's error is passed over: 0 is found at E7 (seed 181016); a formula of no known value there
    # leaves the search unknown.
    ("lookup-value-empty", dict(formula="HLOOKUP(Data!C3,Data!C7:E8,2,TRUE)", where=(fd.CALC, 0, 0),
                                inputs="C7='TRUE D7==SQRT(-1) E7=0 E8=0 F9=1", engine="n:0", lo="e:#N/A",
                                gnumeric="e:#N/A", family="lookups"),
     [dict(engine="e:#NUM!"), dict(inputs="C7='TRUE D7==A1 E7=0 E8=0 F9=1")]),
    # REPLACE's count between -1 and 0 is cut to 0: B7's "-13" goes in before D11's text (seed 181018).
    ("rept-count-cut-to-zero", dict(formula="REPLACE(D11,1,$B2,B7)", inputs="D11=37472.3125 B2=-0.5 B7=-13",
                                    engine="s:-1337472.3125", lo="e:Err:502", gnumeric="e:#VALUE!", family="text"),
     [dict(engine="s:-1337472"), dict(inputs="D11=37472.3125 B2=-1 B7=-13")]),
    # "a" selects H2 and H4, and H2's field holds an error: several records all the same (seed 171004).
    ("dget-several-records-field-error", dict(formula='DGET(H1:J4,"Qty",L1:L2)', engine="e:#NUM!", lo="e:#VALUE!",
                                              inputs="H1='Name I1='Sales J1='Qty H2='a J2==\"x\"+1 H3='b J3=5 "
                                                     "H4='a J4=7 L1='Name L2='a", gnumeric="e:#VALUE!",
                                              family="databases"),
     [dict(engine="e:#VALUE!"), dict(inputs="H1='Name I1='Sales J1='Qty H2='a J2=2 H3='b J3=5 H4='a J4=7 L1='Name "
                                            "L2='a"),
      dict(inputs="H1='Name I1='Sales J1='Qty H2='a J2==\"x\"+1 H3='b J3=5 H4='b J4=7 L1='Name L2='a")]),
    # A year given as TRUE() is 1901; D10's day past 32,767 carried from November 1900 (seed 181021).
    ("date-day-past-16-bits", dict(formula="DATE(TRUE(),(-1),D10)", inputs="D10=37720.5", engine="n:38025",
                                   lo="e:Err:502", gnumeric="n:33072.0", family="dates"),
     [dict(inputs="D10=3772.5"), dict(engine="n:38026")]),
    # "<>0" under Sales takes I3's text, I4's error and I5's blank, not I6's text "0": (-33.55 + 0 + 35 + 2.5) / 4
    # (seed 171013).
    ("database-criteria-not-equal", dict(formula="DAVERAGE(H1:J6,3,L1:M2)", engine="n:0.98750000000000071",
                                         lo="n:0.79", gnumeric="n:10.39", family="databases",
                                         inputs="H1='Name I1='Sales J1='Qty L1='Qty M1='Sales M2='<>0 H2='a I2=1 "
                                                "J2=-33.55 H3='b I3='pad J3=0 H4='c I4==SQRT(-1) J4=35 H5='d "
                                                "J5=2.5 H6='e I6='0 J6=48"),
     [dict(engine="n:10.39"), dict(inputs="H1='Name I1='Sales J1='Qty L1='Qty M1='Sales M2='>0 H2='a I2=1 "
                                          "J2=-33.55 H3='b I3='pad J3=0 H4='c I4==SQRT(-1) J4=35 H5='d J5=2.5 "
                                          "H6='e I6='0 J6=48")]),
    # F6 empty is 0: it selects F3's text "0" and E4's 0, not the blanks E2 and F6 (seed 171006).
    ("empty-criterion-zero", dict(formula="COUNTIF(Data!E2:F6,Data!F6)", where=(fd.CALC, 0, 1), family="conditions",
                                  inputs="F2=TRUE E3=108 F3='0 E4=0 F4='Zebra E5=FALSE F5=FALSE E6=32",
                                  engine="n:2", lo="n:5.0", gnumeric="n:0.0"),
     [dict(engine="n:4"), dict(inputs="F2=TRUE E3=108 F3='0 E4=0 F4='Zebra E5=FALSE F5=FALSE E6=32 F6=1")]),
    # C6:C10 taken at A:A's height passes the last row: A1's -13 is selected beside C6's #REF!, met first (seed
    # 171011); with C6 a number the sum is open, as "<>12" selects the blanks beside the places past the end.
    ("sum-range-past-end", dict(formula='SUMIF(Data!A:A,"<>12",Data!C6:C10)', where=(fd.CALC, 0, 3),
                                inputs="A1=-13 A2=12 A4=5 C6==INDEX(A1:A2,5) C7=2 C9=4", engine="e:#REF!",
                                lo="e:Err:502", gnumeric="e:#VALUE!", family="conditions"),
     [dict(engine="e:#VALUE!"), dict(inputs="A1=-13 A2=12 A4=5 C6=1 C7=2 C9=4"),
      dict(formula='SUMIF(Data!A1:A5,"<>12",Data!C6:C10)')]),
    # "TRUE" selects the boolean only: no place is selected, and the blanks beside the places past the end are
    # not (seed 171009); "<>abc" selects those blanks.
    ("sum-range-past-end", dict(formula='SUMIF(Data!C:C,"TRUE",Data!B3:B9)', where=(fd.CALC, 0, 1),
                                inputs="C3=FALSE C4='TRUE B6=38319.75 C9='TRUE B11=0", engine="n:0", lo="n:38319.75",
                                gnumeric="n:0.0", family="conditions"),
     [dict(engine="n:38319.75"), dict(formula='SUMIF(Data!C:C,"<>abc",Data!B3:B9)')]),
    # C1 empty is a start of 0 and C7's text no count: the last argument's #REF! is the value (seed 171011).
    ("replace-error-before-check", dict(formula='REPLACE("x",Data!C1,Data!C7,#REF!)', where=(fd.CALC, 0, 2),
                                        inputs="C7='Zebra", engine="e:#REF!", lo="e:#VALUE!", gnumeric="e:#VALUE!",
                                        family="text"),
     [dict(engine="e:#VALUE!"), dict(formula='REPLACE("x",Data!C1,Data!C7,"y")'),
      dict(formula='REPLACE("x",1/0,Data!C7,#REF!)')]),
    # F5's "-4" is a number's text, no date (seed 171011); "1-4" may read as one.
    ("datevalue-of-no-date", dict(formula="DATEVALUE(F$5)", inputs="F5='-4", engine="e:#VALUE!", lo="e:Err:502",
                                  gnumeric="n:-4.0", family="dates"), [dict(inputs="F5='1-4"), dict(engine="n:-4")]),
    # Column 0 of a one-column area is its one cell in the row asked (seed 181030); row 4 is past it.
    ("index-column-zero", dict(formula="INDEX(F7:F9,3,0)", inputs="F7=TRUE F8=9 F9==SQRT(-1)", engine="e:#NUM!",
                               lo="e:Err:502", gnumeric="e:#REF!", family="lookups"),
     [dict(formula="INDEX(F7:F9,4,0)"), dict(engine="n:9")]),
    # TRUE at A3 makes its product 0: 0 + 3600 + 0 (seed 191002); an error there is another rule's.
    ("sumproduct-booleans", dict(formula="SUMPRODUCT(Data!$A$1:$A$3,Data!$A$1:$A$3)", inputs="A1=0 A2=60 A3=TRUE",
                                 engine="n:3600", lo="n:3601.0", family="arrays"),
     [dict(engine="n:3601"), dict(inputs="A1=0 A2=60 A3=TRUE A2==1/0"), dict(inputs="A1=0 A2=60 A3=1")]),
    # A delete left L1:L1 without a condition row: no record is selected, LibreOffice meets I3's #N/A (seed 191001).
    ("criteria-headers-only", dict(formula="DCOUNT(Data!H1:J7,2,Data!L1:L1)", where=(fd.CALC, 0, 3),
                                   inputs="H1='Name I1='Sales J1='Qty L1='Name H2='c I2=85 H3='c I3==NA() H4='c I4=46",
                                   engine="n:0", lo="e:#N/A", gnumeric="e:#NUM!", family="databases"),
     [dict(engine="n:2"), dict(formula="DCOUNT(Data!H1:J7,2,Data!L1:L2)")]),
    # I8's FALSE is no number for ">=-5": no Qty number selected, DAVERAGE #DIV/0! (seed 181032).
    ("criteria-number-on-boolean", dict(formula='DAVERAGE(Data!H1:J9,"Qty",Data!L1:M2)', where=(fd.CALC, 0, 0),
                                        inputs="H1='Name I1='Sales J1='Qty L1='Sales M1='Name L2='>=-5 M2='c H4='c "
                                               "I4=48.55 H5='c I5=85.46 J5='-4 H8='c I8=FALSE J8=165.76",
                                        engine="e:#DIV/0!", lo="n:165.76", gnumeric="e:#NUM!", family="databases"),
     [dict(engine="n:0"), dict(inputs="H1='Name I1='Sales J1='Qty L1='Sales M1='Name L2='>=-5 M2='c H4='c "
                                      "I4=48.55 J4=7 H5='c I5=85.46 J5='-4 H8='c I8=FALSE J8=165.76")]),
    # A row of the table read by its column in the formula's row: T20's "TRUE" (seed 201003); in another row it is
    # not read.
    ("text-true-as-number", dict(formula="销售[[#This Row],[数量]]*A10", family="tables", totals=False, script=1,
                                 where=(fd.DATA, 15, 19), inputs="T19=5 T20='TRUE A10=0", lo_text="=$T20*A10",
                                 engine="e:#VALUE!", lo="n:0.0", gnumeric="n:0.0"),
     [dict(engine="n:0"), dict(inputs="T19='TRUE T20=5 A10=0")]),
    # RelCell, B1 from Calc!A1, reads B2's "TRUE" in Calc's row 2, also after a delete below (seed 201002); an insert
    # at row 2 moves the text away from it, and B1's #DIV/0! is the .xls road's reading, not the typed road's.
    ("text-true-as-number", dict(formula="RelCell+Data!D10", names=True, where=(fd.CALC, 0, 1), family="names",
                                 steps=[("delrows", 11, 1)], inputs="B1==1/0 B2='TRUE D10=64.86", engine="e:#VALUE!",
                                 lo="n:65.86", gnumeric="n:65.86"),
     [dict(engine="e:#DIV/0!"), dict(steps=[("insrows", 1, 1)])]),
    # Column C and then row 3 deleted: LibreOffice writes what is left of Data!C3 as "$Data.#REF!#REF!"; S16's #REF!,
    # now R15, is counted (seed 201002).
    ("error-criterion-deleted-table", dict(formula="COUNTIF(Sales[Amt '[kg']],Data!C3)", family="tables",
                                           totals=True, script=3, engine_text="COUNTIF(Sales[Amt '[kg']],#REF!)",
                                           where=(fd.CALC, 0, 0), steps=[("delcols", 2, 1), ("delrows", 2, 1)],
                                           inputs="S16==INDEX(A1:A2,5) S17=40571.5 S23==1/0",
                                           lo_text="=COUNTIF($Data.$R$15:$R$22,$Data.#REF!#REF!)", engine="n:1",
                                           lo="e:#REF!", gnumeric="e:#REF!"),
     [dict(engine="n:2"), dict(engine_text="COUNTIF(Sales[Amt '[kg']],Data!B3)")]),
    # A text times an error at one place: the left operand's text gives #VALUE! before the right's #REF! (seed
    # 201002, A4:A7*E5:E10 after a delete); with the operands swapped the #REF! comes first.
    ("sumproduct-text-product", dict(formula="SUMPRODUCT(A4:A7*E5:E10)", inputs="A4='Zebra A5=21 E5==INDEX(A1:A2,5) "
                                     "E6=18", engine="e:#VALUE!", lo="e:Err:502", gnumeric="e:#REF!", family="arrays"),
     [dict(engine="e:#REF!"), dict(formula="SUMPRODUCT(E5:E10*A4:A7)")]),
    # "TRUE" as QUARTILE's k is no number, read before the union, whose #N/A never comes (seed 181023); the text "1" is
    # one, and so is a cell's 1.
    ("k-text-true", dict(formula='QUARTILE((Data!F1:F8,Data!B8:B12),"TRUE")', where=(fd.CALC, 0, 0),
                         inputs="F1='c F3==NA() B8=-14 B9=190.54 B12=-5", engine="e:#VALUE!", lo="n:-2.5",
                         family="statistics"),
     [dict(engine="e:#N/A"), dict(formula='QUARTILE((Data!F1:F8,Data!B8:B12),"1")'),
      dict(formula="QUARTILE((Data!F1:F8,Data!B8:B12),Data!C4)", inputs="F1='c B8=-14 C4=1")]),
    ("k-text-true", dict(formula="SMALL(A1:A3,C4)", inputs="A1=1 A2=2 C4='TRUE", engine="e:#VALUE!", lo="n:1.0",
                         gnumeric="n:1.0", family="statistics"), [dict(inputs="A1=1 A2=2 C4='2"), dict(engine="n:1")]),
    # A count of -0.5 is 0: no character of B4's 0 (seed 181027); -1 stays below 0, and an error in the text comes
    # after the count.
    ("text-count-cut-to-zero", dict(formula="RIGHT(Data!B$4,Data!E$10)", where=(fd.CALC, 0, 2), inputs="B4=0 E10=-0.5",
                                    engine="s:", lo="e:Err:502", gnumeric="e:#VALUE!", family="text"),
     [dict(engine="s:0"), dict(inputs="B4=0 E10=-1"), dict(inputs="B4==1/0 E10=-0.5")]),
    # Hour -0.5 is hour 0: 0:03:29 (seed 181031, E9 the text "3.5"); beside 59 minutes the parts total above 0 as
    # they stand.
    ("time-part-cut-to-zero", dict(formula="TIME(E8,E9,29)", inputs="E8=-0.5 E9='3.5", engine="n:0.0024189814814814816",
                                   lo="e:Err:502", gnumeric="e:#NUM!", family="dates"),
     [dict(engine="e:#NUM!"), dict(formula="TIME(E8,59,29)", engine="n:0.04130787037037037")]),
    # Four times 1234567.891 lies past 31 December 9999 (seed 181028); 2958465.5, that day's noon, does not.
    ("date-past-calendar", dict(formula="MINUTE(Data!A12*4)", where=(fd.CALC, 0, 2), inputs="A12=1234567.891",
                                engine="e:#NUM!", lo="n:32.0", gnumeric="n:32.0", family="dates"),
     [dict(engine="e:#VALUE!"), dict(formula="MINUTE(Data!A12)", inputs="A12=2958465.5")]),
    # "<>" alone takes C1's #NUM!, which is not empty, beside B9; C4 beside B12's TRUE adds nothing (seed 221001).
    # "<>#NUM!" over an error is not known here.
    ("sum-range-past-end", dict(formula='SUMIF(Data!C:C,"<>",Data!B9:B10)', where=(fd.CALC, 0, 0),
                                inputs="C1==SQRT(-1) C2='b C4=-6.19 B9=129.22 B10=-44.19 B12=TRUE",
                                engine="n:85.030000000000001", lo="n:86.03", gnumeric="e:#VALUE!", family="text"),
     [dict(engine="n:-44.19"), dict(formula='SUMIF(Data!C:C,"<>#NUM!",Data!B9:B10)')]),
    # J6's text "12" meets no "<=50": the records selected hold TRUE and the text "3.5" as Sales, no number (seed
    # 221003).
    ("database-number-comparisons", dict(formula='DMIN(Data!H1:J9,"Sales",Data!L1:L2)', where=(fd.CALC, 0, 0),
                                         inputs="H1='Name I1='Sales J1='Qty L1='Qty L2='<=50 I4=TRUE J4=0 I6=62.33 "
                                                "J6='12 I9='3.5 J9=2.5", engine="n:0", lo="n:1.0",
                                         gnumeric="e:#NUM!", family="databases"),
     [dict(engine="n:62.33"), dict(inputs="H1='Name I1='Sales J1='Qty L1='Qty L2='<=50 I4=TRUE J4=0 I6=62.33 "
                                          "J6=12 I9='3.5 J9=2.5")]),
    # The criterion C9 empty over a column of a table named in other letters: 0 selects T22's text "0" (seed 222003);
    # with no such text nothing is selected.
    ("empty-criterion-zero", dict(formula="COUNTIF(売上[数量],C9)", family="tables", totals=True, script=2,
                                  inputs="R15='品目 S15='金額 T15='数量 T16=-7 T18=-0.5 T20=35.31 T22='0 T23=144.63 "
                                         "R24='Total S24==SUBTOTAL(109,S16:S23) T24==SUBTOTAL(103,T16:T23)",
                                  lo_text="=COUNTIF($T$16:$T$23,C9)", engine="n:1", lo="n:0.0", gnumeric="n:0.0"),
     [dict(engine="n:0"),
      dict(inputs="R15='品目 S15='金額 T15='数量 T16=-7 T18=-0.5 T20=35.31 T22=5 T23=144.63 "
                  "R24='Total S24==SUBTOTAL(109,S16:S23) T24==SUBTOTAL(103,T16:T23)")]),
    # "<=5" over a union meets neither the texts "3.5" and "0" nor TRUE (seed 222003); D11's 3 it counts.
    ("countif-union-every-area", dict(formula='COUNTIF((F10:F12,D9:D12),"<=5")', family="conditions",
                                      inputs="F11='3.5 F12='0 D9=45251.25 D10=TRUE D11=44860.5 D12='0",
                                      lo_text='COUNTIF((F10:F12~D9:D12),"<=5")', engine="n:0", lo="n:1.0"),
     [dict(engine="n:3"), dict(inputs="F11='3.5 F12='0 D9=45251.25 D10=TRUE D11=3 D12='0")]),
    # T23's text "c" times S23's SQRT(-1) compared: the text's #VALUE! first (seed 222003); without the text the
    # product meets only the error.
    ("text-before-error-code", dict(formula="SUMPRODUCT(Sales[[#Data],[qty]]*(Sales[Amount]>(-3)))", family="tables",
                                    totals=True, script=0,
                                    engine_text="SUMPRODUCT(Sales[[#Data],[Qty]]*(Sales[Amount]>(-3)))",
                                    inputs="R15='Item S15='Amount T15='Qty T16=35 S17=98 T18=-10 T23='c "
                                           "S23==SQRT(-1) R24='Total S24==SUBTOTAL(109,S16:S23) "
                                           "T24==SUBTOTAL(103,T16:T23)",
                                    lo_text="=SUMPRODUCT($T$16:$T$23*($S$16:$S$23>(-3)))", engine="e:#VALUE!",
                                    lo="e:Err:502", gnumeric="e:#NUM!"),
     [dict(engine="e:#NUM!"),
      dict(inputs="R15='Item S15='Amount T15='Qty T16=35 S17=98 T18=-10 T23=4 S23==SQRT(-1) R24='Total "
                  "S24==SUBTOTAL(109,S16:S23) T24==SUBTOTAL(103,T16:T23)")]),
    # 134.74 - 5 is byte 129, which code page 1252 leaves unassigned: U+0081 (seed 222004); 146 - 5 is 141, U+008D;
    # 70 - 5 is "A", no such byte.
    ("char-unassigned-byte", dict(formula="CHAR(Data!F4-5)", where=(fd.CALC, 0, 3), inputs="F4=134.74",
                                  engine="s:\u0081", lo="s:\ufffd", gnumeric="e:#VALUE!", family="text"),
     [dict(engine="s:"), dict(inputs="F4=146"), dict(inputs="F4=70", engine="s:A", lo="s:\ufffd")]),
    # SUMPRODUCT of one cell holding TRUE: no number there, 0 (seed 222004, RelArea after two rows were deleted).
    ("sumproduct-booleans", dict(formula="SUMPRODUCT(Data!$B$1,Data!$B$1)", where=(fd.CALC, 0, 0), inputs="B1=TRUE",
                                 engine="n:0", lo="n:1.0", gnumeric="n:1.0", family="names"),
     [dict(engine="n:1"), dict(inputs="B1=3", engine="n:9", lo="n:10.0"),
      dict(inputs="B1=TRUE A1='x", formula="SUMPRODUCT(Data!$B$1,Data!$A$1)", engine="n:0", lo="n:0.0")]),
    # "<>0" takes C7's #DIV/0!, no number 0, beside A4's 86, and the blanks; LibreOffice adds A5's TRUE as 1 (seed
    # 222006). Against an error's own name "<>" is not known here.
    ("criteria-not-equal", dict(formula='SUMIF(Data!C4:C11,"<>0",Data!A:A)', where=(fd.CALC, 0, 2),
                                inputs="C4='c C5='abc C7==1/0 A1=-8.2 A2=21 A4=86 A5=TRUE A6=29", engine="n:127.8",
                                lo="n:128.8", gnumeric="e:#VALUE!", family="conditions"),
     [dict(engine="n:41.8"), dict(formula='SUMIF(Data!C4:C11,"<>#DIV/0!",Data!A:A)', engine="n:41.8")]),
    # E2:E7 at C:C's height passes the last row: SUMIF adds nothing there, whatever "<>12" selects beside it (seed
    # 222006); AVERAGEIF averages E2's 5 and E4's 7 and counts neither E3's TRUE nor the places past the end (seed
    # 222007).
    ("sum-range-past-end", dict(formula='SUMIF(Data!C:C,"<>12",Data!E2:E7)', where=(fd.CALC, 0, 1),
                                inputs="C1='x C2='y E2=5 E3=TRUE E4=7", engine="n:12", lo="n:13.0",
                                gnumeric="e:#VALUE!", family="conditions"),
     [dict(engine="n:13"), dict(formula='AVERAGEIF(Data!C:C,"<>12",Data!E2:E7)', engine="n:4", lo="n:6.5")]),
    ("sum-range-past-end", dict(formula='AVERAGEIF(Data!C:C,"<>12",Data!E2:E7)', where=(fd.CALC, 0, 1),
                                inputs="C1='x C2='y E2=5 E3=TRUE E4=7", engine="n:6", lo="n:4.333333333333333",
                                gnumeric="e:#VALUE!", family="conditions"),
     [dict(engine="n:4"), dict(inputs="C1='x C2='y E2=5 E3=TRUE E4==NA()")]),
    # D5/9 over D5's SQRT(-1) is #NUM! beside a union (seed 222006).
    ("union-statistic-code", dict(formula="MAX((D1:D2,D6:D12),D5/9)", family="statistics",
                                  inputs="D1=40608 D2='Zebra D5==SQRT(-1) D6=38405.5", engine="e:#NUM!",
                                  lo="e:Err:502"),
     dict(inputs="D1=40608 D2='Zebra D5=18 D6=38405.5")),
    # No number 0 among B5:B12: FALSE is no number, B9's #N/A no total (seed 222006); B8's 0 is found.
    ("match-type-empty", dict(formula="MATCH($A4,B5:B12,)", family="lookups",
                              inputs="A4=0 B6=TRUE B9==NA() B10=FALSE B11=-14 B12=2.5", engine="e:#N/A", lo="n:6.0",
                              gnumeric="n:7.0"),
     dict(inputs="A4=0 B6=TRUE B8=0 B9==NA() B10=FALSE B11=-14 B12=2.5")),
    # "3.5" is a number's text, its point the decimal separator (seed 222005); "3/5" is a date.
    ("datevalue-of-no-date", dict(formula="DATEVALUE(Data!F1)", where=(fd.CALC, 0, 2), inputs="F1='3.5",
                                  engine="e:#VALUE!", lo="e:Err:502", gnumeric="n:3.0", family="dates"),
     dict(inputs="F1='3/5")),
    # Rows inserted at 2 (two) and 4 make A5 INDEX(A1:A5,5), itself; E10's INDEX(A1:A5,5) reads it (seed 222005).
    # After the first insert alone A1:A4 does not reach A5, and with A2 a number A5 holds no formula.
    ("cycle-kept-error", dict(formula="SUMPRODUCT(LEN(E6:E10))", engine_text="SUMPRODUCT(LEN(E9:E13))",
                              steps=[("insrows", 1, 2), ("insrows", 3, 1)], where=(fd.DATA, 15, 25),
                              inputs="A1=146.57 A2==INDEX(A1:A2,5) E6=80.05 E7==INDEX(A1:A2,5) E8=5",
                              engine="e:#REF!", lo="e:Err:522", gnumeric="e:#VALUE!", family="conditions"),
     [dict(engine="e:#N/A"), dict(steps=[("insrows", 1, 2)], engine_text="SUMPRODUCT(LEN(E8:E12))"),
      dict(inputs="A1=146.57 A2=3 E6=80.05 E7==INDEX(A1:A2,5) E8=5"),
      # A3's area grown to A1:A5 by three rows inserted at 2 reaches A5, not A6, where A3 went.
      dict(inputs="A1=146.57 A3==INDEX(A1:A2,5)", steps=[("insrows", 1, 3)], formula="SUMPRODUCT(LEN(A1:A8))",
           engine_text="SUMPRODUCT(LEN(A1:A8))")]),
    # RelCell written out after column B was inserted: C3's INDEX past its area is the one error read (seed 222005);
    # without it, or beside a second error, nothing is taken.
    ("index-error-cell-code", dict(formula='IF(Data!$A$3<>"x",Data!$C$3,Data!$C$2)', where=(fd.CALC, 0, 2),
                                   inputs="A3=-11 C3==INDEX(A1:A2,5) C2=3", engine="e:#REF!", lo="e:Err:502",
                                   family="names"),
     [dict(inputs="A3=-11 C3=4 C2=3"), dict(inputs="A3=-11 C3==INDEX(A1:A2,5) C2==1/0")]),
    # CORREL walks its pairs as SLOPE does: A3's #NUM! beside D3 comes before D5's #VALUE! (seed 222008); with A3 a
    # number D5's comes first.
    ("paired-error-order-line", dict(formula="CORREL(Data!D3:D11,Data!A3:A11)", where=(fd.CALC, 0, 1),
                                     inputs="D3=43078 A3==SQRT(-1) D4=42564 D5==\"x\"+1 A5=90.65 D9==SQRT(-1) "
                                            "A9=89.67", engine="e:#NUM!", lo="e:Err:502", gnumeric="e:#VALUE!",
                                     family="statistics"),
     dict(inputs="D3=43078 A3=1 D4=42564 D5==\"x\"+1 A5=90.65 D9==SQRT(-1) A9=89.67")),
    # RelArea written out after column A was deleted: A1's #VALUE! comes before A3's #N/A (seed 222008); LibreOffice
    # gives the #N/A. An area holding no error is no case of it.
    ("area-first-error-written", dict(formula="SUM(Data!$A$1:$A$3)", inputs="A1==\"x\"+1 A3==NA() A4=-17",
                                      engine="e:#VALUE!", lo="e:#N/A", family="names"),
     [dict(engine="e:#N/A"), dict(inputs="A1=4 A3=5 A4=-17")]),
    # "<0" selects E6's -3.76 alone, not the empty cells of E (0 or no number, either way not below 0): A8 beside it
    # holds FALSE, no number to average (seed 221008); "<=0" over an empty cell is not known here.
    ("sum-range-past-end", dict(formula='AVERAGEIF(E:E,"<0",A3:A7)',
                                inputs="E2=12 E6=-3.76 E8==1/0 E12='-4 A3=9 A8=FALSE", engine="e:#DIV/0!",
                                lo="n:0.0", gnumeric="e:#VALUE!", family="conditions"),
     [dict(engine="n:0"), dict(formula='AVERAGEIF(E:E,"<=0",A3:A7)')]),
    # ">=A" selects C2's "TRUE", C3's "abc" and C4's "xy" but not C5's "-pad" (seed 222010's " pad"): B6's #REF!
    # beside C4 is met; ">=y" passes C4 over and selects C7's "Zebra" alone: B9's 107.88.
    ("sum-range-resized", dict(formula='AVERAGEIF(C2:C8,">=A",B4:B9)', family="conditions",
                               inputs="C2='TRUE C3='abc C4='xy C5='-pad C6='b C7='Zebra B4=61.24 B6==INDEX(A1:A2,5) "
                                      "B8=-16 B9=107.88", engine="e:#REF!", lo="e:Err:502", gnumeric="e:#VALUE!"),
     [dict(engine="e:#VALUE!"), dict(formula='AVERAGEIF(C2:C8,">=y",B4:B9)')]),
    # "<>0" over a table's column: all but T19's 0, T16's #VALUE! and T23's FALSE among them (seed 222010).
    ("criteria-not-equal", dict(formula='COUNTIF(Sales[[#Data],[qty]],"<>0")', family="tables", totals=True, script=0,
                                engine_text='COUNTIF(Sales[[#Data],[Qty]],"<>0")',
                                inputs="R15='Item S15='Amount T15='Qty T16==\"x\"+1 T17=63 T18='-4 T19=0 T20=93 "
                                       "T21='3.5 T22=186.3 T23=FALSE R24='Total S24==SUBTOTAL(109,S16:S23) "
                                       "T24==SUBTOTAL(103,T16:T23)", lo_text='=COUNTIF($T$16:$T$23,"<>0")',
                                engine="n:7", lo="n:6.0", gnumeric="e:#VALUE!"),
     [dict(engine="n:8"), dict(engine="n:6")]),
    # B11's -0.5 is quart 0: the least number, B7's -15 (seed 222011); -1 is no quart.
    ("quartile-cut-to-zero", dict(formula="QUARTILE((E10:F12,A5:B7),B11)", family="statistics",
                                  inputs="E11=95 E12=0 F12=TRUE A5=100.98 B6=52.25 B7=-15 B11=-0.5", engine="n:-15",
                                  lo="e:Err:502"),
     [dict(engine="n:0"), dict(inputs="E11=95 E12=0 F12=TRUE A5=100.98 B6=52.25 B7=-15 B11=-1")]),
]

# Per line: its own accepted value in formulas that read the input its reason names without making
# that value (the function passes the text, error or negative date over, or takes another error first).
OWN_VALUE_WRONG = [
    ("text-true-as-number", dict(formula="COUNTA(A1:A3)", inputs="A1='TRUE A2=2", engine="e:#VALUE!", lo="n:2.0",
                                 gnumeric="n:2.0")),
    ("text-true-as-number", dict(formula='IF(A1="TRUE",1,2)', inputs="A1='TRUE", engine="e:#VALUE!", lo="n:1.0",
                                 gnumeric="n:1.0", family="conditions")),
    ("text-true-as-number", dict(formula="IFERROR(A1*2,7)", inputs="A1='TRUE", engine="e:#VALUE!", lo="n:2.0",
                                 gnumeric="n:2.0")),
    ("text-true-as-number", dict(formula="LEN(A1)+ISNUMBER(A1)", inputs="A1='TRUE", engine="e:#VALUE!",
                                 lo="n:4.0", gnumeric="n:4.0", family="text")),
    ("text-true-as-number", dict(formula="SUM(A1:A2)*3", inputs="A1='TRUE A2=2", engine="e:#VALUE!", lo="n:9.0",
                                 gnumeric="n:9.0")),
    # The error operand comes first: its error, not the text's.
    ("text-true-as-number", dict(formula="B1+A1", inputs="A1='TRUE B1==NA()", engine="e:#VALUE!", lo="e:#N/A",
                                 gnumeric="e:#N/A")),
    ("text-true-as-number", dict(formula='FIND("TRUE",A1)', inputs="A1='TRUE", engine="e:#VALUE!", lo="n:1.0",
                                 gnumeric="n:1.0", family="text")),
    ("text-before-error", dict(formula="SUM(A1:A3)+B1", inputs="A1='abc A2=1 A3==1/0 B1=2", engine="e:#VALUE!",
                               lo="e:#DIV/0!")),
    ("text-before-error", dict(formula="SUMPRODUCT(B1:B2*A1:A2)", inputs="A1='abc A2=1 B1==1/0 B2=1",
                               engine="e:#VALUE!", lo="e:#DIV/0!", family="arrays")),
    ("text-before-error", dict(formula="SUMPRODUCT(A1:A2*B1:B2)", inputs="A2='abc A1=1 B1==1/0 B2=1",
                               engine="e:#VALUE!", lo="e:#DIV/0!", family="arrays")),
    ("negative-date", dict(formula='TEXT(-5,"0.00")', engine="e:#NUM!", lo="s:-5.00", gnumeric="s:-5.00",
                           family="text")),
    ("negative-date", dict(formula='TEXT(A1,"0.0\\d")', inputs="A1=-5", engine="e:#NUM!", lo="s:-5.0d",
                           family="text")),
    ("negative-date", dict(formula="DAYS360(A1,B1)", inputs="A1=-5 B1='x", engine="e:#NUM!", lo="e:#VALUE!",
                           family="dates")),
    ("reference-revived", dict(formula="IFERROR(A1,5)", engine_text="IFERROR(#REF!,5)", lo="n:5.0",
                               steps=[("delrows", 0, 1), ("insrows", 0, 1)], engine="e:#REF!")),
    ("reference-revived", dict(formula="ISERROR(A1)", engine_text="ISERROR(#REF!)", lo="b:FALSE",
                               steps=[("delrows", 0, 1), ("insrows", 0, 1)], engine="e:#REF!")),
    ("reference-revived", dict(formula="B1+A1", engine_text="B1+#REF!", inputs="B1==1/0", lo="e:#DIV/0!",
                               steps=[("delcols", 0, 1), ("inscols", 0, 1)], engine="e:#REF!",
                               lo_text="B1+A1")),
    ("reference-deleted", dict(formula="IFERROR(A1,B1)", engine_text="IFERROR(#REF!,B1)", inputs="B2==1/0",
                               lo="e:#DIV/0!", steps=[("delrows", 0, 1)], engine="e:#REF!")),
    ("reference-deleted", dict(formula="IFERROR(A1,NA())", engine_text="IFERROR(#REF!,NA())", lo="e:#N/A",
                               steps=[("delrows", 0, 1)], engine="e:#REF!")),
    ("text-true-peers-split", dict(formula="COUNTA(A1:A3)", inputs="A1='TRUE A2=2", engine="e:#VALUE!", lo="n:2.0",
                                   gnumeric="n:1.0")),
    ("text-true-as-number-name", dict(formula="COUNTA(AbsCell)", inputs="B2='TRUE", names=True, engine="e:#VALUE!",
                                      lo="n:1.0", gnumeric="n:1.0", where=(fd.CALC, 0, 0), family="names")),
    ("text-before-error-code", dict(formula="SUMPRODUCT(B1:B2*A1:A2)", inputs="A1='abc A2=1 B1==SQRT(-1) B2=1",
                                    engine="e:#VALUE!", lo="e:Err:502", family="arrays")),
    ("deleted-reference-first", dict(formula="IFERROR(A1,B1)", engine_text="IFERROR(#REF!,B1)", inputs="B2==1/0",
                                     lo="e:#DIV/0!", gnumeric="e:#N/A", steps=[("delrows", 0, 1)], engine="e:#REF!")),
    # The desktop program's value is a third: Gnumeric sharing the engine's is no proof where the statistic or
    # the error is computed here.
    ("libreoffice-alone", dict(formula="COUNT(A1:A2)", inputs="A1=1 A2=TRUE", engine="n:0.0", lo="n:2.0",
                               gnumeric="n:0.0")),
    ("libreoffice-alone", dict(formula="MID(A1,2,B1)", inputs="A1='abc B1='TRUE", engine="s:bc", lo="s:b",
                               gnumeric="s:bc", family="text")),
]


class AcceptedDeviationsTest(unittest.TestCase):
    def test_each_line_takes_its_reason_and_refuses_what_it_does_not_name(self):
        lines = table()
        self.assertEqual(sorted(lines), sorted({name for name, _a, _r in CASES}), "a line without a row here")
        for name, accepted, refused in CASES:
            with self.subTest(line=name, formula=accepted["formula"]):
                entry = [lines[name]]
                self.assertEqual(fd.classify(difference(**accepted), entry), name)
                for change in refused if isinstance(refused, list) else [refused]:
                    self.assertIsNone(fd.classify(difference(**dict(accepted, **change)), entry), change)

    def test_no_line_takes_its_own_value_where_the_formula_does_not_make_it(self):
        # Refused by its own line, and by the whole table.
        lines = fd.load_accepted()
        for name, wrong in OWN_VALUE_WRONG:
            with self.subTest(line=name, formula=wrong["formula"], engine=wrong["engine"]):
                self.assertIsNone(fd.classify(difference(**wrong), [e for e in lines if e["name"] == name]))
                self.assertIsNone(fd.classify(difference(**wrong), lines))

    def test_no_line_takes_an_engine_value_it_does_not_name(self):
        # Each row's difference with the engine's value made another: a number, a text, a boolean or an error.
        # No line may take it, but where it is the row's own value or LibreOffice's (no difference then),
        # LibreOffice's of the formula with its relative names written out among them.
        lines = table()
        others = ["n:424242.0", "n:0.0", "n:-1.0", "n:1.0", "s:zzz", "s:", "b:TRUE", "b:FALSE"] + \
            ["e:" + e for e in ("#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A")]
        for name, accepted, _refused in CASES:
            for value in others:
                if any(fd.same_value(value, v) for v in (accepted["engine"], accepted["lo"],
                                                         accepted.get("rule", {}).get("typed"))):
                    continue
                with self.subTest(line=name, formula=accepted["formula"], engine=value):
                    self.assertIsNone(fd.classify(difference(**dict(accepted, engine=value)), [lines[name]]))

    def test_made_up_faults_pass_no_line(self):
        # Each an engine fault no reason covers: no line of the whole table may take it.
        faults = [
            difference("SUM(A1:A2)", "n:42.0", "n:2.0", "n:1.0", inputs="A1=1 A2=TRUE"),
            difference("AVERAGE(A1:A2)", "e:#DIV/0!", "n:1.0", "n:1.5", inputs="A1=1 A2=TRUE"),
            difference("AVERAGE(A1:A2)", "e:#DIV/0!", "n:1.0", None, inputs="A1=1 A2=TRUE"),
            difference("YEAR(45000)", "e:#NUM!", "n:2023.0", "n:2023.0", family="dates"),
            difference("TIME(1,2,3)", "n:0.5", "n:0.04309027777777778", "n:0.04309027777777778", family="dates"),
            difference('REPT("ab",3)', "e:#VALUE!", "s:ababab", "s:ababab", family="text"),
            difference("2^3", "e:#DIV/0!", "e:#NUM!", "e:#NUM!"),
            difference("DSUM(H1:J3,\"Sales\",L1:L3)", "n:42.0", "n:5.0", "n:6.0", family="databases",
                       inputs="H1='Name I1='Sales H2='a I2=5 H3='b I3=7 L1='Name L3='a"),
            difference("RelCell+1", "n:42.0", "n:8.0", "n:8.0", names=True, where=(fd.CALC, 0, 4), family="names",
                       steps=[("insrows", 2, 1)], rule={"typed": "n:3.0", "text typed": "Data!$B$6+1"}),
            difference("RelCell+1", "n:42.0", "n:6.0", None, names=True, where=(fd.CALC, 0, 4), family="names",
                       road="xls", rule={"engine xls": "n:2", "xls": "n:2.0"}),
            # A criteria header naming no column over an empty condition takes every record.
            difference("DSUM(H1:J3,\"Sales\",L1:L2)", "e:#VALUE!", "e:Err:504", "e:#NUM!", family="databases",
                       inputs="H1='Name I1='Sales H2='a I2=5 H3='b I3=7 L1='Nmae"),
            # Two numbers selected ("a" begins "a" and "ab"), one record ("ab" begins "ab" alone).
            difference('DSTDEV(H1:J4,"Sales",L1:L2)', "e:#DIV/0!", "e:#NUM!", "e:#NUM!", family="databases",
                       inputs="H1='Name I1='Sales H2='a I2=5 H3='ab I3=7 L1='Name L2='a"),
            difference('DGET(H1:J4,"Sales",L1:L2)', "e:#NUM!", "e:Err:502", "n:7.0", family="databases",
                       inputs="H1='Name I1='Sales H2='a I2=5 H3='ab I3=7 L1='Name L2='ab"),
            # The average range not taken at the criteria range's size; a table's TRUE added.
            difference('AVERAGEIF(C1:C4,"*e*",A5:A6)', "n:1.5", "n:2.0", "e:#VALUE!", family="conditions",
                       inputs="C1='apple C2='be C3=5 C4='E A5=1 A6=2 A7=3 A8=4"),
            difference("SUM(Sales[#All])", "n:17", "n:18.0", "e:#NUM!", family="tables", totals=True,
                       inputs="R15='Item S15='Amount T15='Qty S16=5 S17=TRUE T16='x T17=TRUE T18=3 "
                              "R24='Total S24==SUBTOTAL(109,S16:S23) T24==SUBTOTAL(103,T16:T23)",
                       lo_text="=SUM($R$15:$T$24)"),
        ]
        lines = fd.load_accepted()
        for d in faults:
            with self.subTest(formula=d["formula"], engine=d["engine"], road=d.get("road")):
                self.assertIsNone(fd.classify(d, lines))

    def test_a_criteria_column_naming_no_field_over_no_condition_is_left_out(self):
        case = fd.Case("test", "databases")
        for ref, text in (("H1", "Name"), ("I1", "Sales"), ("J1", "Qty"), ("L1", "Qty"), ("M1", "Nmae"),
                          ("L2", ">10")):
            (c, r), = fd.single_cells(ref)
            case.cells[(fd.DATA, c, r)] = fd.Cell("s", text)
        formula = 'DAVERAGE(H1:J9,"Qty",L1:M2)'
        self.assertEqual(fd.criteria_without_unknown(case, formula, 0), 'DAVERAGE(Data!$H$1:$J$9,"Qty",Data!$L$1:$L$2)')
        case.steps = [("inscols", 0, 1)]
        self.assertEqual(fd.criteria_without_unknown(case, 'DSUM(H:J,"Qty",L1:M2)', 1),
                         'DSUM(Data!$I:$K,"Qty",Data!$M$1:$M$2)')
        # A condition under the unknown header: nothing is left out.
        case.steps = []
        case.cells[(fd.DATA, 12, 1)] = fd.Cell("s", "a")
        self.assertIsNone(fd.criteria_without_unknown(case, formula, 0))

    def test_a_total_moved_into_its_own_area_ends(self):
        # An insert moves a total into the area its text names (the text stays as typed): the
        # conditions that look through totals stop there.
        d = difference("SUM(G1:G6)", "n:3.0", "n:4.0", "n:5.0", inputs="G1=TRUE G5==SUBTOTAL(9,G1:G6)")
        self.assertTrue(fd.boolean_reference(d))
        self.assertFalse(fd.range_holds_error(difference("SUM(G1:G6)", "n:3.0", "n:4.0",
                                                         inputs="G1=2 G5==SUBTOTAL(9,G1:G6)")))

    def test_the_places_of_relative_names_move_as_fixed_references(self):
        case = fd.Case("test", "names")
        case.steps = [("insrows", 2, 1), ("delcols", 0, 1)]
        # RelCell is B1 from Calc!A1: an insert at row 3 leaves it (and widens RelArea's B1:B3),
        # deleting column A moves it to A1; used in Calc's row 5 it reads row 5 of that column on the
        # typed road, its A1 on the .xls road.
        self.assertEqual(fd.named_places_text(case, "RelCell+SUM(RelArea)", 2, 4), "Data!$A$5+SUM(Data!$A$5:$A$8)")
        self.assertEqual(fd.named_places_text(case, "RelCell+SUM(RelRows)", 2), "Data!$A$1+SUM(Data!$D$1:$E$2)")
        self.assertEqual(fd.named_places_text(case, "SUM(RelArea)", 1), "SUM(Data!$B$1:$B$4)")
        case.steps = [("delcols", 1, 1)]
        self.assertEqual(fd.named_places_text(case, "RelCell*2", 1, 3), "#REF!*2")
        # The formula's other references to Data are where the edits moved them (seed 52432's
        # RelCell+Data!D$5 after column A was deleted).
        case.steps = [("delcols", 0, 1)]
        self.assertEqual(fd.named_places_text(case, "RelCell+Data!D$5", 1, 1), "Data!$A$2+Data!$C$5")
        self.assertEqual(fd.named_places_text(case, "SUM(Data!A1:B2)+RelCell", 1), "SUM(Data!$A$1:$A$2)+Data!$A$1")
        self.assertEqual(fd.move_place((1, 0, 1, 2), ("delrows", 1, 5)), (1, 0, 1, 0))
        self.assertEqual(fd.move_place((1, 3, 1, 5), ("delrows", 1, 3)), (1, 1, 1, 2))


if __name__ == "__main__":
    unittest.main()
