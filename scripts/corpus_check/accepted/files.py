"""What several judges of accepted differences read from a file and its saves: sheets, cells and
records of the file, the package of an .xlsx, names into other workbooks."""

import re
import struct
import urllib.parse
import xml.etree.ElementTree as ET
import zipfile

from ..model import areas, col_index, col_letters, norm_formula, same_value, split_ref
from ..ooxml import NS, REL_NS, attr, book_from_xlsx, child, children, local, main_part, rels_of
from ..referees.xlrd_side import (biff_stream, globals_records, pivot_areas_xls, stream_cached, supbook_texts,
                                  xlrd_cached, xlrd_names)


def xlsx_cell_name(name):
    """Whether a name reads as a cell of the .xlsx grid ("ON2", "A70000", "A1")."""
    m = re.fullmatch(r"([A-Z]{1,3})([0-9]+)", name)
    return bool(m) and 0 < int(m.group(2)) <= 1048576 and col_index(m.group(1)) <= col_index("XFD")


def xlsx_name_of(name):
    """A name as the .xlsx save holds it, before the "_" put in front of one that is taken or a cell: each ASCII
    character that may not stand where it stands made "_" (a letter, "_" or "\\" first, then those, digits,
    "." and "?")."""
    valid = lambda i, c: ord(c) >= 0x80 or c.isalpha() or c in "_\\" or (i and (c.isdigit() or c in ".?"))  # noqa: E731
    return "".join(c if valid(i, c) else "_" for i, c in enumerate(name))


def renamed_as(name, saved):
    """Whether the .xlsx save may hold a name of the file (in capitals) under another name: the one its rule
    gives, "_" in front where that is a cell of the .xlsx grid, more while that is taken."""
    base = xlsx_name_of(name)
    return (base != name or xlsx_cell_name(base)) and saved != name and saved.endswith(base) and \
        not saved[:len(saved) - len(base)].strip("_")


# Differences that are LibreOffice's own, each checked in the file: (pattern of the file name, stages,
# kinds, pattern of the place, pattern of the detail, why). A difference they cover is listed as
# warned with its reason, not silent; anything else of the same file still counts.
RECALCULATED = "LibreOffice calculates the formula on loading; the file caches the value the library reads"


def formula_texts(d):
    """The two normalised formula texts of a formula difference, or None."""
    m = re.match(r"LO =(.*), (?:lib|save) =(.*)$", d.detail, re.S)
    return (norm_formula(m.group(1)), norm_formula(m.group(2))) if m else None


# LibreOffice's own forms of formula texts, each a rewrite of the library's text into LibreOffice's.
LO_FUNCTION_NAMES = {"USDOLLAR": "DOLLAR", "DBCS": "JIS"}


def lo_formula_form(f, d):
    """A formula LibreOffice writes in a form of its own: it drops the error constants among a function's
    arguments but #N/A (ERROR.TYPE(#NULL!) is ERROR.TYPE()), writes a missing argument of IF as 0, calls
    USDOLLAR and DBCS by its names for them (DOLLAR, JIS) and HYPGEOMDIST by the newer function with the
    argument it implies, writes WEEKNUM's return type 1 where the file leaves it out, a name of the workbook
    itself without the "[0]!" the file gives it, a number in its shortest form (1.50 as 1.5), and names a
    function it does not know #NAME! (with its arguments or, a macro sheet's function, without them), or reads
    its call, and one of a name without a definition, as a list of #NAME? and the arguments)."""
    texts = formula_texts(d)
    if texts is None:
        return False
    lo, lib = texts
    lib = re.sub(r"(?<![\w.])IF\(([^()]*)\)",
                 lambda m: "IF(" + ",".join(a if a or i == 0 else "0" for i, a in enumerate(m.group(1).split(","))) + ")",
                 lib)
    lib = re.sub(r"(?<=[(,])#(NULL!|DIV/0!|VALUE!|NAME\?|NUM!)(?=[,)])", "", lib)
    lib = re.sub(r"(?<![\w.])(%s)\(" % "|".join(LO_FUNCTION_NAMES), lambda m: LO_FUNCTION_NAMES[m.group(1)] + "(",
                 lib)
    lib = re.sub(r"(?<![\w.])HYPGEOMDIST\(([^()]*)\)", r"HYPGEOM.DIST(\1,0)", lib)
    lib = re.sub(r"(?<![\w.])WEEKNUM\(([^(),]*)\)", r"WEEKNUM(\1,1)", lib)
    lib = re.sub(r"(?<![\w.\]'])\[0\]!(?=[A-Z_\\])", "", lib)
    # Outside string literals, a number with a point or an exponent.
    lib = "".join(part if i % 2 else re.sub(r"(?<![\w.$:!])(\d+\.\d*(?:E[+-]?\d+)?|\d+E[+-]?\d+)(?![\w.(:!])",
                                           lambda m: "%.15G" % float(m.group(1)), part, flags=re.I)
                  for i, part in enumerate(re.split(r'("(?:[^"]|"")*")', lib)))
    call = r"[A-Z_][A-Z0-9._]*\("
    # A call it writes without its arguments ("#NAME!()"): those of the library's call, parentheses nested three
    # deep at most.
    inner = r"[^()]*"
    for _ in range(3):
        inner = r"[^()]*(?:\(%s\)[^()]*)*" % inner
    pattern = re.escape(lo).replace(re.escape("#NAME!()"), "(?<![\\w.])" + call + inner + r"\)")
    pattern = pattern.replace(re.escape("#NAME!("), call).replace(re.escape("(#NAME?,"), "(?<![\\w.])" + call)
    return re.fullmatch(pattern, lib) is not None


def whole_area(ref):
    """The area of a range ("B2:C3", whole columns "B:D", whole rows "2:4") as (first column, first row,
    last column, last row) of the .xlsx grid, from 0, or None."""
    ref = ref.replace("$", "")
    m = re.fullmatch(r"([A-Z]{1,3}):([A-Z]{1,3})", ref)
    if m:
        return (col_index(m.group(1)), 0, col_index(m.group(2)), 1048575)
    m = re.fullmatch(r"(\d+):(\d+)", ref)
    if m:
        return (0, int(m.group(1)) - 1, 16383, int(m.group(2)) - 1)
    ends = [split_ref(x) for x in ref.split(":")]
    return None if None in ends or len(ends) > 2 else ends[0] + ends[-1]


def split_list(text):
    """The items of a list of areas ("A!$A$1,'B,C'!$B$2"), commas inside quotes or brackets kept."""
    items, depth, quoted, start = [], 0, False, 0
    for i, c in enumerate(text):
        if c == "'":
            quoted = not quoted
        elif not quoted and c in "[(":
            depth += 1
        elif not quoted and c in "])":
            depth -= 1
        elif c == "," and not quoted and depth == 0:
            items.append(text[start:i])
            start = i + 1
    return items + [text[start:]]


# The 3-D tokens of BIFF8 (reference, area, deleted reference and area, in their three classes), whose
# bytes 1 and 2 number an EXTERNSHEET entry; an external name's token (in its three classes) numbers one
# the same way.
TOKENS_3D = {0x3A, 0x3B, 0x3C, 0x3D, 0x5A, 0x5B, 0x5C, 0x5D, 0x7A, 0x7B, 0x7C, 0x7D}


TOKENS_NAMEX = {0x39, 0x59, 0x79}


# Tokens a name's reference may follow (a volatile or other plain attribute, the head of a list of areas):
# their lengths.
TOKENS_BEFORE_REFERENCE = {0x19: 4, 0x26: 7, 0x46: 7, 0x66: 7, 0x29: 3, 0x49: 3, 0x69: 3}


def first_reference(tokens):
    """The name's tokens from its first one that is no attribute or head of a list of areas."""
    at = 0
    while at < len(tokens) and tokens[at] in TOKENS_BEFORE_REFERENCE and not (
            tokens[at] == 0x19 and at + 1 < len(tokens) and tokens[at + 1] & 0x04):
        at += TOKENS_BEFORE_REFERENCE[tokens[at]]
    return tokens[at:]


def link_file(path):
    """The file name of a SUPBOOK's path: after the mark (0x01) of an encoded path, 0x01 is followed by a
    drive letter (or "@", a server) and 0x05 by a URL's length, neither of them part of the name; 0x01 to
    0x08 part the folders."""
    if path.startswith("\x01"):
        path = re.sub(r"[\x01\x05].", "\x03", path[1:], flags=re.S)
    return re.split(r"[\x01-\x08]", path)[-1]


def name_references(f, d):
    """Of each name of the difference's text whose first reference is a 3-D one or an external name (after an
    attribute or the head of a list of areas), as xlrd reads the file's tables: the file name of the SUPBOOK
    its EXTERNSHEET entry points to, the entry, the book's tables and the name's tokens."""
    if f.xlrd_names is None:
        f.xlrd_names = xlrd_names(f.path)
    names, sheets, links = f.xlrd_names
    name = d.where.rpartition("!")[2]
    for text, _, tokens in names:
        # LibreOffice renames a name that is no valid name.
        first = first_reference(tokens)
        if name not in lo_names_of(text) or not first or first[0] not in TOKENS_3D | TOKENS_NAMEX:
            continue
        book, entry_first, _ = sheets[int.from_bytes(first[1:3], "little")]
        path = links[book][1][0] if links[book][1] else ""
        yield link_file(path), entry_first, links[book], first, tokens


def name_links(f, d):
    """Of each name as name_references finds it: the SUPBOOK's file name, the entry's first sheet, the book's
    count of sheets and the first reference's token."""
    try:
        return [(file, first, int.from_bytes(book[0], "little"), ref[0])
                for file, first, book, ref, _ in name_references(f, d)]
    except Exception:
        return []


def reference_tokens(tokens):
    """The ids of the 3-D references and external names of a name's tokens, in order (the items of a list of
    areas), or None where a token is another (an operator but union, a function)."""
    sizes = {0x3A: 7, 0x3B: 11, 0x3C: 7, 0x3D: 11, 0x39: 7}  # by the reference class's id
    out, at = [], 0
    while at < len(tokens):
        t = tokens[at]
        if t in TOKENS_BEFORE_REFERENCE and not (t == 0x19 and at + 1 < len(tokens) and tokens[at + 1] & 0x04):
            at += TOKENS_BEFORE_REFERENCE[t]
        elif t in (0x10, 0x15):
            at += 1
        elif t & 0x60 and (t & 0x1F | 0x20) in sizes:
            out.append(t)
            at += sizes[t & 0x1F | 0x20]
        else:
            return None
    return out


def name_token_lists(f, d):
    """Of each name as name_references finds it, the file name of the SUPBOOK of its first reference's
    EXTERNSHEET entry and the ids of all its references (reference_tokens)."""
    try:
        return [(file, reference_tokens(tokens)) for file, _, _, _, tokens in name_references(f, d)]
    except Exception:
        return []


def names_file(text, file):
    """Whether a reference's text names a workbook's file in brackets, its blanks, case and quotes aside (a
    quote of the file name is doubled in a quoted reference; a file at a drive's root is bracketed with the
    drive, "[A:\\b.xls]"; LibreOffice writes the name URL-encoded)."""
    plain = lambda t: re.sub(r"['\s]", "", urllib.parse.unquote(t)).upper()
    return bool(file) and re.search(r"\[(?:[^\]]*\\)?%s\]" % re.escape(plain(file)), plain(text)) is not None


def lo_name_of(name):
    """The name LibreOffice gives a name of an .xls that is no valid name: a first character other than a
    letter or "_" made "_", and each other one other than a letter, digit, "_" or "?"."""
    return "".join(c if c.isalpha() or c == "_" or (i and (c.isalnum() or c == "?")) else "_"
                   for i, c in enumerate(name))


def lo_names_of(name):
    """The names LibreOffice may read a name of an .xls as, in capitals (the library's picture's form)."""
    return {name.upper(), re.sub(r"[^\w]", "_", name).upper(), lo_name_of(name).upper()}


def cells_of(text):
    """A reference's text without its workbooks and sheets: the cells, functions and constants it holds."""
    book = r"(?:(?<![^(,+\-*/^&=<>;{])[^,(\[\"]*)?\[[^\]]*\](?:[^!\[]*!)?"
    sheet = r"(?<![^(,+\-*/^&=<>;{])(?!#REF!)[^!:(),+\-*/^&=<>;{}\[\]\"]+!"
    return re.sub(book + "|" + sheet, "", norm_formula(text) or "")


def lo_other_book(f, d):
    """A name into another workbook that LibreOffice reads through another SUPBOOK than the one its
    EXTERNSHEET entry gives, renaming it where it is no valid name (the difference is then one under each
    name): the library's read names the file of the entry's SUPBOOK (as xlrd reads the tables),
    LibreOffice's another, and both the same cells, but where the token is a deleted reference, which the
    library reads as #REF! and LibreOffice as a cell of the token's unused bytes."""
    m = re.match(r"LO (.*), lib (.*)$", d.detail, re.S)
    if f.is_xlsx or not m or "None" == m.group(1) == m.group(2):
        return False
    scope, _, name = d.where.rpartition("!")
    scope = scope[1:-1] if scope.startswith("'") and scope.endswith("'") else scope
    renamed = lambda book: [text for (s, n), text in (book.names.items() if book else ())
                            if s == scope and n != name and name in lo_names_of(n)]
    los = [m.group(1)] if m.group(1) != "None" else [
        text for (s, n), text in (f.lo_book.names.items() if f.lo_book else ())
        if s == scope and n != name and n in lo_names_of(name)]
    libs = [m.group(2)] if m.group(2) != "None" else renamed(f.lib_book)
    links = [(file, token) for file, _, _, token in name_links(f, d) if file]
    if any(names_file(lib, file) and (not names_file(lo, file) or token in TOKENS_3D_DELETED) and
           (cells_of(lib) == cells_of(lo) or (cells_of(lib) == "#REF!" and token in TOKENS_3D_DELETED))
           for lo in los for lib in libs for file, token in links):
        return True

    # A list of areas, item by item with its token; an external name LibreOffice renames where it is no valid
    # name ("Macro.tri_version" as "Macro_tri_version").
    def alike(lo, lib, token):
        a, b = cells_of(lib), cells_of(lo)
        return a == b or (a == "#REF!" and token in TOKENS_3D_DELETED) or (token in TOKENS_NAMEX and lo_name_of(a) == b)
    return any(tokens and names_file(lib, file) and not names_file(lo, file) and
               len(split_list(lo)) == len(split_list(lib)) == len(tokens) and
               all(alike(a, b, t) for a, b, t in zip(split_list(lo), split_list(lib), tokens))
               for lo in los for lib in libs for file, tokens in name_token_lists(f, d) if file)


def link_names(data):
    """Of each SUPBOOK of a BIFF8 record stream, in order: the file name of its path, its sheets' names and
    its EXTERNNAME records' names in capitals, each with the 1-based number of the sheet it is local to (0 for
    the book's own)."""
    out = []
    for rid, body in globals_records(data):
        if rid == 0x01AE:
            texts = supbook_texts(body)
            # A file given by a URL or with folders in its name: the file alone.
            out.append((re.split(r"[/\\]", link_file(texts[0]))[-1] if texts else "", tuple(texts[1:]), set()))
        elif rid == 0x0023 and out and len(body) >= 8:
            count, wide = body[6], body[7] & 1
            name = body[8:8 + count * (2 if wide else 1)].decode("utf-16-le" if wide else "latin-1", "replace")
            out[-1][2].add((struct.unpack_from("<H", body, 2)[0], name.upper()))
    return out


# The deleted 3-D tokens of BIFF8 (reference and area, in their three classes).
TOKENS_3D_DELETED = {0x3C, 0x3D, 0x5C, 0x5D, 0x7C, 0x7D}


def saved_as_read(f, scope, name):
    """Whether the library's .xlsx save holds a name as its read of the file does (each link number taken
    to the file name of the save's link part of that number), under the file's name or the one the save gives
    a name a package's name may not be (renamed_as), name being either."""
    try:
        if f.save_book is None:
            f.save_book = book_from_xlsx(f.xlsx_save)
    except Exception:
        return False
    if not f.lib_book:
        return False
    saved, lib = f.save_book.names.get((scope, name)), f.lib_book.names.get((scope, name))
    saves = [saved] if saved is not None else [t for (s, n), t in f.save_book.names.items()
                                               if s == scope and lib is not None and renamed_as(name, n)]
    libs = [lib] if lib is not None else [t for (s, n), t in f.lib_book.names.items()
                                          if s == scope and saved is not None and renamed_as(n, name)]
    # A relative reference reaches the save as its offset on the .xlsx grid.
    return any(norm_formula(b) in (norm_formula(a), norm_formula(on_the_xls_grid(a) or a)) for a in saves for b in libs)


def file_sheet(f, sheet):
    """A sheet of an .xlsx file as its package holds it, or None."""
    try:
        if f.file_book is None:
            f.file_book = book_from_xlsx(f.path)
        return f.file_book.sheets.get(sheet)
    except Exception:
        return None


def file_cached(f, sheet, ref):
    """The value an .xlsx file caches in a cell, as its package holds it."""
    held = file_sheet(f, sheet)
    return held.cells.get(ref) if held is not None else None


def saved_sheet(f, sheet):
    """Sheet Sheet of the library's .xlsx save as the referee reads it (read once a file), or None."""
    try:
        if f.save_book is None:
            f.save_book = book_from_xlsx(f.xlsx_save)
        return f.save_book.sheets.get(sheet)
    except Exception:
        return None


def uncached_array_cell(f, sheet, ref):
    """Whether a cell of an .xlsx sheet lies in the area of an array formula and the file holds no cell
    there (no cached value)."""
    pos = split_ref(ref)
    try:
        with zipfile.ZipFile(f.path) as z:
            part = sheet_part(z, sheet)
            cells = [c for c in ET.fromstring(z.read(part)).iter() if local(c.tag) == "c"] if part else []
    except Exception:
        return False
    if pos is None or any(c.get("r") == ref for c in cells):
        return False
    for c in cells:
        formula = child(c, "f")
        ends = [split_ref(x) for x in formula.get("ref", "").split(":")] if formula is not None and \
            formula.get("t") == "array" else [None]
        if None not in ends and ends[0][0] <= pos[0] <= ends[-1][0] and ends[0][1] <= pos[1] <= ends[-1][1]:
            return True
    return False


def cached_as_xlrd(f, d):
    """A formula (or a cell of an array formula) whose value LibreOffice calculated on loading: the
    library's value is the one the file caches, as xlrd reads it too."""
    sheet, _, ref = d.where.rpartition("!")
    sheet = sheet[1:-1] if sheet.startswith("'") and sheet.endswith("'") else sheet
    sh = f.lib_book.sheets.get(sheet) if f.lib_book else None
    if sh is not None and f.is_xlsx and ref not in sh.cells and d.detail.endswith(", lib nothing") and \
            uncached_array_cell(f, sheet, ref):
        return True
    if sh is None or (ref not in sh.formula_cells and ref not in sh.array_members):
        return False
    cached = (xlrd_cached(f, sheet, ref) or stream_cached(f, sheet, ref)) if not f.is_xlsx else \
        file_cached(f, sheet, ref)
    if cached is None:
        return False
    # An empty text is no value in either picture.
    return same_value(cached, sh.cells[ref]) if ref in sh.cells else cached == ("s", "")


def on_the_xls_grid(text):
    """A name's text of an .xlsx save with each relative row past the .xls grid's 65536 and relative column past
    its IV taken back by the grids' difference (row 1048576, one row up from A1, is 65536), outside string
    literals and quoted sheet or book names; None where there is none."""
    def back(m):
        col_abs, col, row_abs, row = m.group(1), m.group(2), m.group(3), int(m.group(4))
        # Only a column or row that an offset from A1 wraps to (from XFD and row 1048576 back) is taken back;
        # one past the .xls grid short of those is none of them.
        index = col_index(col)
        if not col_abs and index >= 16384 - 256:
            col = col_letters(index - 16384 + 256)
        if not row_abs and row > 1048576 - 65536:
            row = row - 1048576 + 65536
        return "%s%s%s%d" % (col_abs, col, row_abs, row)
    parts = re.split(r"(\"(?:[^\"]|\"\")*\"|'(?:[^']|'')*'|\[[^\]]*\])", text)
    out = "".join(part if i % 2 else re.sub(r"(?<![\w.$])(\$?)([A-Z]{1,3})(\$?)(\d+)(?![\w(])", back, part)
                  for i, part in enumerate(parts))
    return out if out != text else None


def file_pivots(f):
    """The pivot tables' areas of the file by sheet, read once ({} where they do not read)."""
    try:
        if f.pivots is None:
            f.pivots = pivot_areas(f.path) if f.is_xlsx else pivot_areas_xls(f.path)
    except Exception:
        f.pivots = {}
    return f.pivots


def pivot_areas(path):
    """The areas of the pivot tables of an .xlsx workbook: sheet name -> list of (c1, r1, c2, r2). Of a
    compact table with several row fields, which the file lays out in one column, the area takes in as
    many columns more as LibreOffice, which gives each field a column of its own, lays it out wider; its
    page fields stand above it, a blank row between."""
    out = {}
    with zipfile.ZipFile(path) as z:
        wb = ET.fromstring(z.read("xl/workbook.xml"))
        rels = rels_of(z, "xl/workbook.xml")
        for s in wb.findall("m:sheets/m:sheet", NS):
            _, part = rels.get(s.get("{%s}id" % REL_NS), ("", ""))
            if not part:
                continue
            for kind, target in rels_of(z, part).values():
                if kind != "pivotTable":
                    continue
                table = ET.fromstring(z.read(target))
                loc = table.find("m:location", NS)
                a = areas(loc.get("ref")) if loc is not None else None
                fields = table.find("m:rowFields", NS)
                wider = len(fields) - 1 if fields is not None and table.get("compact") not in ("0", "false") else 0
                if not a:
                    continue
                out.setdefault(s.get("name"), []).extend((c1, r1, c2 + max(wider, 0), r2) for c1, r1, c2, r2 in a)
                rows, cols = int(loc.get("rowPageCount", "0")), int(loc.get("colPageCount", "0"))
                c1, r1 = a[0][0], a[0][1]
                if rows > 0 and cols > 0 and r1 > rows:
                    # Each column of page fields is a caption and its item, a blank column after it.
                    out[s.get("name")].append((c1, r1 - rows - 1, c1 + 3 * cols - 2, r1 - 2))
    return out


def xls_sheet_substream(path, sheet):
    """The records (id, body) of the substream of an .xls file's sheet named Sheet (by its BOUNDSHEET),
    or None."""
    data = biff_stream(path)
    pos, offset = 0, None
    if data[:2] in (b"\x09\x00", b"\x09\x02", b"\x09\x04") or data[:2] == b"\x09\x08" and data[6:8] == b"\x10\x00":
        # A worksheet file of BIFF2 to BIFF4 (some producers write its BOF with the later id): one sheet, the
        # whole stream.
        offset = 0
    while offset is None and pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        body = data[pos + 4:pos + 4 + length]
        pos += 4 + length
        if rid == 0x0085 and len(body) >= 8:
            n = body[6]
            if len(body) == 8 + n * (2 if body[7] else 1) and body[7] in (0, 1):
                name = body[8:].decode("utf-16-le") if body[7] else body[8:].decode("latin-1")
            else:
                name = body[7:7 + n].decode("cp1252", "replace")
            if name.upper() == sheet.upper():
                offset = struct.unpack_from("<I", body)[0]
        elif rid == 0x000A:
            break
    if offset is None:
        return None
    # The sheet's own records: those of a substream within it (an embedded chart's) and of its custom
    # views (USERSVIEWBEGIN to USERSVIEWEND, each with page settings of its own) are left out.
    records, pos, depth, view = [], offset, 0, False
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        if rid in (0x0809, 0x0409, 0x0209, 0x0009) and pos != offset:
            depth += 1
        elif rid in (0x01AA, 0x01AB):
            view = rid == 0x01AA
        elif depth == 0 and not view:
            records.append((rid, data[pos + 4:pos + 4 + length]))
        pos += 4 + length
        if rid == 0x000A:
            if depth == 0:
                break
            depth -= 1
    return records


def package_sheet(path, name):
    """The root element of the worksheet part of the sheet Name of an .xlsx package."""
    with zipfile.ZipFile(path) as z:
        wbpart = main_part(z)
        rels = rels_of(z, wbpart)
        sheet = next((s for s in children(child(ET.fromstring(z.read(wbpart)), "sheets"), "sheet")
                      if s.get("name") == name), None)
        part = rels.get(attr(sheet, "id"), ("", ""))[1] if sheet is not None else ""
        return ET.fromstring(z.read(part))


def sheet_part(z, sheet):
    """The part of an .xlsx package's sheet named Sheet, or None."""
    wbpart = main_part(z)
    rels = rels_of(z, wbpart)
    s = next((s for s in children(child(ET.fromstring(z.read(wbpart)), "sheets"), "sheet") if s.get("name") == sheet),
             None)
    return rels.get(attr(s, "id"), ("", ""))[1] if s is not None else None


def drawing_anchors(path, sheet):
    """The top-level anchors of the drawing of an .xlsx package's sheet: ((col, row) of its from, (col, row) of
    its to or of its from, whether it holds a group of shapes) of each."""
    out = []
    with zipfile.ZipFile(path) as z:
        part = sheet_part(z, sheet)
        for drawing in [t for k, t in rels_of(z, part).values() if k == "drawing"] if part else []:
            for anchor in ET.fromstring(z.read(drawing)):
                first = anchor_spot(anchor, "from")
                if first is None:
                    continue
                last = anchor_spot(anchor, "to") or first
                out.append(((first[0], first[2]), (last[0], last[2]), any(local(e.tag) == "grpSp" for e in anchor)))
    return out


def choice_only_anchors(path, sheet):
    """The anchor cells of the objects that only an mc:Choice holds (no fallback, or an empty one) in the
    drawing of an .xlsx file's sheet."""
    out = set()
    try:
        with zipfile.ZipFile(path) as z:
            part = sheet_part(z, sheet)
            for target in [t for kind, t in rels_of(z, part).values() if kind == "drawing"] if part else []:
                root = ET.fromstring(z.read(target))
                for ac in (e for e in root.iter() if local(e.tag) == "AlternateContent"):
                    if any(local(c.tag) == "Fallback" and len(c) for c in ac):
                        continue
                    choice = next((c for c in ac if local(c.tag) == "Choice"), None)
                    # The choice holds the anchor, or the anchor holds the alternate content.
                    anchors = [a for a in (choice if choice is not None else ()) if local(a.tag).endswith("Anchor")]
                    anchors += [a for a in root.iter() if local(a.tag).endswith("Anchor") and ac in list(a)]
                    for a in anchors:
                        spot = anchor_spot(a, "from")
                        if spot:
                            out.add(col_letters(spot[0]) + str(spot[2] + 1))
    except Exception:
        return out
    return out


def anchor_spot(anchor, name):
    """The (col, colOff, row, rowOff) of an anchor's from or to element, or None."""
    spot = next((e for e in anchor if local(e.tag) == name), None)
    if spot is None:
        return None
    value = {local(e.tag): e.text for e in spot}
    return tuple(int(value.get(k) or 0) for k in ("col", "colOff", "row", "rowOff"))
