"""xlrd's read of an .xls file, and records read from its stream, for the checks of accepted
differences."""

from ..model import norm_text, split_ref


def biff_stream(path):
    """The record stream of an .xls file: its Workbook (or BIFF5 Book) stream, or the file itself; a
    stream encrypted with RC4 under the default password, as the library reads it, decrypted."""
    import olefile
    if not olefile.isOleFile(path):
        with open(path, "rb") as f:
            return rc4_decrypted(f.read())
    with olefile.OleFileIO(path) as ole:
        return rc4_decrypted(ole.openstream("Workbook" if ole.exists("Workbook") else "Book").read())


def rc4(key, data):
    s, j, out = list(range(256)), 0, bytearray(len(data))
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    i = j = 0
    for n, byte in enumerate(data):
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out[n] = byte ^ s[(s[i] + s[j]) & 0xFF]
    return bytes(out)


# Records an RC4-encrypted stream keeps in the clear: BOF, FILEPASS, INTERFACEHDR, USREXCL, FILELOCK,
# RRDINFO, RRDHEAD (and a BOUNDSHEET's first four bytes, the offset of its sheet).
RC4_CLEAR = {0x0809, 0x002F, 0x00E1, 0x0194, 0x0195, 0x0196, 0x0138}


def rc4_decrypted(data, password="VelvetSweatshop"):
    """A BIFF8 stream whose FILEPASS names RC4 (not CryptoAPI) and whose verifier Password opens, with the
    record bodies after FILEPASS decrypted: the key of each 1,024 bytes of the stream is MD5 of the
    password's derived 40 bits and the block's number, the key stream running over the record headers
    too. Any other stream is returned as it is."""
    import hashlib
    import struct
    pos, filepass = 0, None
    while pos + 4 <= len(data) and filepass is None:
        rid, length = struct.unpack_from("<HH", data, pos)
        if rid == 0x002F:
            filepass = data[pos + 4:pos + 4 + length]
        elif rid == 0x000A:
            break
        pos += 4 + length
    if filepass is None or len(filepass) < 54 or filepass[:6] != b"\x01\x00\x01\x00\x01\x00":
        return data
    salt, verifier = filepass[6:22], filepass[22:54]
    base = hashlib.md5((hashlib.md5(password.encode("utf-16-le")).digest()[:5] + salt) * 16).digest()[:5]
    key = lambda block: hashlib.md5(base + struct.pack("<I", block)).digest()  # noqa: E731
    opened = rc4(key(0), verifier)
    if hashlib.md5(opened[:16]).digest() != opened[16:]:
        return data
    out, streams = bytearray(data), {}

    def clear(start, end):
        for at in range(start, end):
            block = at // 1024
            if block not in streams:
                streams[block] = rc4(key(block), bytes(1024))
            out[at] ^= streams[block][at % 1024]
    pos = 0
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        end = min(pos + 4 + length, len(data))
        if rid not in RC4_CLEAR and pos > 0:
            clear(pos + 4 + (4 if rid == 0x0085 else 0), end)
        pos = end
    return bytes(out)


def xlrd_names(path):
    """The names of an .xls file as xlrd reads them (text, scope, tokens), its EXTERNSHEET entries and
    the file and sheet names of its SUPBOOK records: what a name refers to, whatever the record bytes."""
    import struct
    import olefile
    import xlrd
    book = xlrd.open_workbook(path, on_demand=True)
    names = sorted((n.name, n.scope, bytes(n.raw_formula)) for n in book.name_obj_list)
    with olefile.OleFileIO(path) as ole:
        data = ole.openstream("Workbook").read()
    links = [(body[:2], tuple(supbook_texts(body))) for rid, body in globals_records(data) if rid == 0x01AE]
    return names, book._externsheet_info, links


def globals_records(data):
    """(id, body) of each record of a BIFF8 workbook stream before the globals' EOF."""
    import struct
    pos = 0
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        if rid == 0x000A:
            return
        yield rid, data[pos + 4:pos + 4 + length]
        pos += 4 + length


def xls_book_protection(path):
    """The workbook's protection an .xls file's globals hold (PROTECT for the structure, WINDOWPROTECT,
    PASSWORD), as model.book_protection gives it; None where the stream does not read."""
    import struct
    from ..model import book_protection
    try:
        data = biff_stream(path)
    except Exception:
        return None
    if data[:2] != b"\x09\x08" or data[6:8] != b"\x05\x00":
        return None  # no workbook globals (a BIFF2 to BIFF4 worksheet's PROTECT is the sheet's)
    flags = {}
    for rid, body in globals_records(data):
        if rid in (0x0012, 0x0019, 0x0013) and len(body) >= 2:
            flags[rid] = struct.unpack_from("<H", body)[0] != 0
    return book_protection(flags.get(0x0012, False), flags.get(0x0019, False), flags.get(0x0013, False))


def supbook_texts(body):
    """The texts of a SUPBOOK record's body: its path, then the names of its sheets."""
    import struct
    texts, at = [], 2
    while at + 3 <= len(body):
        count, wide = struct.unpack_from("<H", body, at)[0], body[at + 2] & 1
        end = at + 3 + count * (2 if wide else 1)
        texts.append(body[at + 3:end].decode("utf-16-le" if wide else "latin-1", "replace"))
        at = end
    return texts


def xlrd_cached(f, sheet, ref):
    """The value the file caches in a cell as xlrd reads it, in the picture's form, or None."""
    pos = split_ref(ref)
    if pos is None or f.is_xlsx:
        return None
    try:
        import xlrd
        if f.xlrd_values is None:
            f.xlrd_values = xlrd.open_workbook(f.path, on_demand=True)
        names = f.xlrd_values.sheet_names()
        # A BIFF2 to BIFF4 worksheet file names no sheet: xlrd calls it "Sheet 1", the readers "Sheet1".
        xs = f.xlrd_values.sheet_by_index(0) if sheet not in names and len(names) == 1 else \
            f.xlrd_values.sheet_by_name(sheet)
        col, row = pos
        if row >= xs.nrows or col >= xs.ncols:
            return None
        c = xs.cell(row, col)
        if c.ctype == xlrd.XL_CELL_TEXT:
            return ("s", norm_text(c.value))
        if c.ctype == xlrd.XL_CELL_BOOLEAN:
            return ("b", bool(c.value))
        if c.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
            return ("n", float(c.value))
        if c.ctype == xlrd.XL_CELL_ERROR:
            return ("e", xlrd.error_text_from_code.get(c.value, ""))
    except Exception:
        pass
    return None


def rk_number(rk):
    """The number of an RK value: a 30-bit integer or the high bits of a double, either divided by 100."""
    import struct
    n = float(struct.unpack("<i", struct.pack("<I", rk))[0] >> 2) if rk & 2 else \
        struct.unpack("<d", struct.pack("<Q", (rk & 0xFFFFFFFC) << 32))[0]
    return n / 100 if rk & 1 else n


ERROR_TEXTS = {0x00: "#NULL!", 0x07: "#DIV/0!", 0x0F: "#VALUE!", 0x17: "#REF!", 0x1D: "#NAME?", 0x24: "#NUM!",
               0x2A: "#N/A"}


def stream_results(data):
    """The Booleans and errors a BIFF5 or BIFF8 stream's FORMULA records cache, by sheet name and (column, row),
    in the picture's form: what the file holds where xlrd leaves a sheet out (a macro sheet)."""
    import struct
    out, sheets, current, pos = {}, {}, None, 0
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        body = data[pos + 4:pos + 4 + length]
        if rid == 0x0085 and len(body) >= 8:
            count = body[6]
            biff8 = data[4:6] == b"\x00\x06"
            sheets[struct.unpack_from("<I", body)[0]] = (
                body[8:8 + 2 * count].decode("utf-16-le", "replace") if body[7] & 1 else
                body[8:8 + count].decode("latin-1")) if biff8 else body[7:7 + count].decode("cp1252", "replace")
        elif rid in (0x0809, 0x0409, 0x0209, 0x0009):
            current = out.setdefault(sheets[pos], {}) if pos in sheets else None
        elif current is not None and rid == 0x0006 and len(body) >= 14 and body[12:14] == b"\xff\xff":
            row, col = struct.unpack_from("<HH", body)
            if body[6] == 1:
                current[(col, row)] = ("b", bool(body[8]))
            elif body[6] == 2 and body[8] in ERROR_TEXTS:
                current[(col, row)] = ("e", ERROR_TEXTS[body[8]])
        pos += 4 + length
    return out


def stream_numbers(data):
    """The numbers the cell records of each sheet of a BIFF5 or BIFF8 stream hold (NUMBER, RK, MULRK and a
    FORMULA's cached number), by sheet name and (column, row), read record by record: what the file holds
    where xlrd refuses the file."""
    import struct
    records, pos = [], 0
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        records.append((pos, rid, data[pos + 4:pos + 4 + length]))
        pos += 4 + length
    biff8 = len(records) > 0 and records[0][2][:2] == b"\x00\x06"
    sheets, out, current = {}, {}, None
    for pos, rid, body in records:
        if rid == 0x0085 and len(body) >= 8:
            # BIFF8 names the sheet with an option byte before its characters, BIFF5 in the code page.
            count = body[6]
            text = (body[8:8 + 2 * count].decode("utf-16-le", "replace") if body[7] & 1 else
                    body[8:8 + count].decode("latin-1")) if biff8 else body[7:7 + count].decode("cp1252", "replace")
            sheets[struct.unpack_from("<I", body)[0]] = text
        elif rid in (0x0809, 0x0409, 0x0209, 0x0009):
            current = out.setdefault(sheets[pos], {}) if pos in sheets else None
        elif current is None:
            continue
        elif rid == 0x0203 and len(body) >= 14:
            row, col = struct.unpack_from("<HH", body)
            current[(col, row)] = struct.unpack_from("<d", body, 6)[0]
        elif rid == 0x027E and len(body) >= 10:
            row, col, _, rk = struct.unpack_from("<HHHI", body)
            current[(col, row)] = rk_number(rk)
        elif rid == 0x00BD and len(body) >= 12:
            row, first = struct.unpack_from("<HH", body)
            for i in range((len(body) - 6) // 6):
                current[(first + i, row)] = rk_number(struct.unpack_from("<I", body, 4 + 6 * i + 2)[0])
        elif rid == 0x0006 and len(body) >= 14 and body[12:14] != b"\xff\xff":
            row, col = struct.unpack_from("<HH", body)
            current[(col, row)] = struct.unpack_from("<d", body, 6)[0]
    return out


def stream_cached(f, sheet, ref):
    """The number the file's record of a cell holds, or the Boolean or error its FORMULA record caches, read
    from its stream, in the picture's form, or None."""
    pos = split_ref(ref)
    if pos is None or f.is_xlsx:
        return None
    try:
        if f.stream_numbers is None:
            f.stream_numbers = stream_numbers(biff_stream(f.path))
        n = f.stream_numbers.get(sheet, {}).get(pos)
        if n is None:
            if f.stream_results is None:
                f.stream_results = stream_results(biff_stream(f.path))
            return f.stream_results.get(sheet, {}).get(pos)
    except Exception:
        return None
    return ("n", n)


def xlrd_format(f, sheet, ref):
    """The number format code of a cell's format as xlrd reads the file, or None."""
    pos = split_ref(ref)
    if pos is None or f.is_xlsx:
        return None
    try:
        import xlrd
        if f.xlrd_book is None:
            f.xlrd_book = xlrd.open_workbook(f.path, formatting_info=True, on_demand=True)
        names = f.xlrd_book.sheet_names()
        xs = f.xlrd_book.sheet_by_index(0) if sheet not in names and len(names) == 1 else \
            f.xlrd_book.sheet_by_name(sheet)
        col, row = pos
        xf = f.xlrd_book.xf_list[xs.cell_xf_index(row, col)]
        return f.xlrd_book.format_map[xf.format_key].format_str
    except Exception:
        return None


def pivot_areas_xls(path):
    """The areas of the pivot tables of an .xls workbook (its SXVIEW records) with their page fields:
    sheet name -> areas."""
    import struct
    out = {}
    for sheet, rid, body in sheet_records(path):
        if rid == 0x00B0 and len(body) >= 8:
            r1, r2, c1, c2 = struct.unpack_from("<HHHH", body)
            out.setdefault(sheet, []).append((c1, r1, c2, r2))
            # Its page fields stand in two columns above it, a blank row between.
            pages = struct.unpack_from("<H", body, 28)[0] if len(body) >= 30 else 0
            if 0 < pages < r1:
                out[sheet].append((c1, max(r1 - pages - 1, 0), c1 + 1, r1 - 2))
    return out


def sheet_records(path):
    """(sheet name, id, body) of each record of the sheets of a BIFF8 workbook, in the stream's order. The records
    of a sub-stream inside a sheet (an embedded chart's, from its BOF to its EOF) are not the sheet's; those after
    it are."""
    import struct
    data = biff_stream(path)
    sheets, pos, current, inner = {}, 0, None, 0
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        body = data[pos + 4:pos + 4 + length]
        if rid == 0x0085 and len(body) >= 8:
            count, wide = body[6], body[7] & 1
            sheets[struct.unpack_from("<I", body)[0]] = body[8:8 + count * (2 if wide else 1)].decode(
                "utf-16-le" if wide else "latin-1", "replace")
        elif rid == 0x0809:
            if pos in sheets or current is None:
                current, inner = sheets.get(pos), 0
            else:
                inner += 1
        elif rid == 0x000A:
            current, inner = (current, inner - 1) if inner else (None, 0)
        elif current is not None and not inner:
            yield current, rid, body
        pos += 4 + length


def validation_areas_xls(path):
    """The areas of each data validation of a BIFF8 workbook (its DV records), sorted as model.areas
    gives them: sheet name -> list of area lists. Records it cannot walk are left out."""
    import struct
    out = {}
    for sheet, rid, body in sheet_records(path):
        if rid != 0x01BE:
            continue
        try:
            q = 4
            for _ in range(4):  # prompt title, error title, prompt, error: count, option byte, characters
                n, opt = struct.unpack_from("<HB", body, q)
                q += 3 + n * (2 if opt & 1 else 1)
            for _ in range(2):  # the two formulas: size, 2 bytes unused, tokens
                q += 4 + struct.unpack_from("<H", body, q)[0]
            count = struct.unpack_from("<H", body, q)[0]
            found = [struct.unpack_from("<HHHH", body, q + 2 + 8 * i) for i in range(count)]
        except struct.error:
            continue
        out.setdefault(sheet, []).append(sorted((c1, r1, c2, r2) for r1, r2, c1, c2 in found))
    return out


def hyperlink_areas_xls(path):
    """The cells of the hyperlinks of a BIFF8 workbook (its HLINK records): sheet name -> list of
    (first column, first row, last column, last row)."""
    import struct
    out = {}
    for sheet, rid, body in sheet_records(path):
        if rid == 0x01B8 and len(body) >= 8:
            r1, r2, c1, c2 = struct.unpack_from("<HHHH", body)
            out.setdefault(sheet, []).append((c1, r1, c2, r2))
    return out
