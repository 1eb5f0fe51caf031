"""LibreOffice's side: one soffice for the run (through python3-uno), each file exported as .xlsx and
parsed here."""

import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import xml.etree.ElementTree as ET
import zipfile

from ..model import BUILTIN_NAMES, VOLATILE, Book, Sheet, by_file_name, constant, norm_text, protection, validation
from ..ooxml import NS, REL_NS, rels_of, unescape_x, xml_text


class Office:
    def __init__(self, timeout):
        import uno  # noqa: F401  (python3-uno; imported here so that --help works without it)
        self.timeout = timeout
        self.proc = None
        self.profile = tempfile.mkdtemp(prefix="corpus-check-lo-")
        self.pipe = "corpus_check_%d" % os.getpid()
        self.desktop = None
        self.restarts = 0

    def start(self):
        import uno
        self.proc = subprocess.Popen(
            ["soffice", "--headless", "--invisible", "--norestore", "--nologo", "--nodefault", "--nolockcheck",
             "-env:UserInstallation=" + uno.systemPathToFileUrl(self.profile),
             "--accept=pipe,name=%s;urp;" % self.pipe],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.time() + max(300, self.timeout)
        while True:
            try:
                ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe)
                break
            except Exception:
                if self.proc.poll() is not None or time.time() > deadline:
                    raise RuntimeError("LibreOffice (soffice) did not start")
                time.sleep(0.5)
        self.desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            try:
                self.desktop.terminate()
                self.proc.wait(timeout=30)
            except Exception:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self.proc, self.desktop = None, None

    def close(self):
        self.stop()
        shutil.rmtree(self.profile, ignore_errors=True)

    def export(self, path, out, calculated=None):
        """Exports the file as .xlsx to out, as read, and, when calculated names a file, there again after
        LibreOffice calculated every formula: None, or why LibreOffice did not."""
        if self.proc is None:
            self.start()
        result = {}

        def work():
            import uno
            from com.sun.star.beans import PropertyValue

            def pv(name, value):
                p = PropertyValue()
                p.Name, p.Value = name, value
                return p
            try:
                doc = self.desktop.loadComponentFromURL(
                    uno.systemPathToFileUrl(os.path.abspath(path)), "_blank", 0,
                    (pv("Hidden", True), pv("ReadOnly", True), pv("MacroExecutionMode", 0), pv("UpdateDocMode", 0)))
                if doc is None:
                    result["error"] = "LibreOffice does not open it"
                    return
                try:
                    if out:
                        doc.storeToURL(uno.systemPathToFileUrl(out), (pv("FilterName", "Calc MS Excel 2007 XML"),))
                    if calculated:
                        doc.calculateAll()
                        doc.storeToURL(uno.systemPathToFileUrl(calculated), (pv("FilterName", "Calc MS Excel 2007 XML"),))
                finally:
                    doc.close(True)
            except Exception as e:
                result["error"] = "LibreOffice: %s" % (getattr(e, "Message", "") or type(e).__name__)
        t = threading.Thread(target=work, daemon=True)
        t.start()
        t.join(self.timeout)
        if t.is_alive():
            # A file LibreOffice hangs on costs that file: the process is ended and started again.
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
            self.proc, self.desktop = None, None
            self.restarts += 1
            return "timeout: LibreOffice took more than %d s" % self.timeout
        if "error" in result and self.proc.poll() is not None:
            self.proc, self.desktop = None, None
            self.restarts += 1
            return "LibreOffice ended while reading it"
        return result.get("error")


def book_from_xlsx(path):
    """What an .xlsx file written by LibreOffice holds."""
    b = Book()
    with zipfile.ZipFile(path) as z:
        wb = ET.fromstring(z.read("xl/workbook.xml"))
        rels = rels_of(z, "xl/workbook.xml")
        targets = []
        for e in wb.findall("m:externalReferences/m:externalReference", NS):
            part = rels.get(e.get("{%s}id" % REL_NS), ("", ""))[1]
            targets.append(next((t for kind, t in rels_of(z, part).values() if kind.startswith("externalLinkPath")),
                                "") if part in z.namelist() else "")
        linked = by_file_name(targets)
        strings = []
        sst = [t for kind, t in rels.values() if kind == "sharedStrings"]
        if sst:
            for si in ET.fromstring(z.read(sst[0])).findall("m:si", NS):
                strings.append(unescape_x(xml_text(si)))
        order = []
        for s in wb.findall("m:sheets/m:sheet", NS):
            name = s.get("name")
            order.append(name)
            kind, target = rels.get(s.get("{%s}id" % REL_NS), ("", ""))
            if kind == "chartsheet":
                b.chartsheets.add(name)
                continue
            b.sheets[name] = sheet_from_xlsx(z, target, strings)
            b.sheets[name].formulas = {ref: linked(f) for ref, f in b.sheets[name].formulas.items()}
        for d in wb.findall("m:definedNames/m:definedName", NS):
            # A character a name may not hold in XML is escaped as in texts ("_x0015_").
            name = unescape_x(d.get("name"))
            # LibreOffice keeps a built-in name it does not use (a second print area, one on a deleted
            # sheet) as an ordinary name with this prefix ("Excel_BuiltIn_Print_Area").
            if name.lower().startswith("_xlnm.") or name.lower() in BUILTIN_NAMES or name.upper().startswith("EXCEL_BUILTIN_"):
                continue
            scope = d.get("localSheetId")
            scope = order[int(scope)] if scope is not None and int(scope) < len(order) else ""
            if not d.text:
                continue
            b.names[(scope, name.upper())] = linked(d.text)
    return b


def sheet_from_xlsx(z, part, strings):
    sh = Sheet()
    for _, el in ET.iterparse(z.open(part)):
        tag = el.tag.split("}")[-1]
        if tag == "c":
            ref, t = el.get("r"), el.get("t", "n")
            f = el.find("m:f", NS)
            v = el.find("m:v", NS)
            value = v.text if v is not None else None
            if f is not None:
                if f.text and not constant(f.text):
                    sh.formulas[ref] = f.text
                    if VOLATILE.search(f.text):
                        sh.volatile.add(ref)
                if value is None and t != "inlineStr":
                    sh.uncached.add(ref)
            if t == "s" and value is not None:
                text = strings[int(value)] if int(value) < len(strings) else ""
                if text:
                    sh.cells[ref] = ("s", norm_text(text))
            elif t in ("str", "inlineStr"):
                text = unescape_x(xml_text(el.find("m:is", NS))) if t == "inlineStr" else (value or "")
                if text:
                    sh.cells[ref] = ("s", norm_text(text))
            elif t == "e" and value is not None:
                sh.cells[ref] = ("e", value)
            elif t == "b" and value is not None:
                sh.cells[ref] = ("n", float(value in ("1", "true")))
            elif value is not None:
                try:
                    sh.cells[ref] = ("n", float(value))
                except ValueError:
                    sh.cells[ref] = ("s", value)
            el.clear()
        elif tag == "mergeCell":
            sh.merges.add(el.get("ref"))
        elif tag == "dataValidation":
            f1, f2 = el.find("m:formula1", NS), el.find("m:formula2", NS)
            if el.get("type", "none") != "none":
                sh.validations.add(validation(el.get("sqref", ""), el.get("type"), f1.text if f1 is not None else "",
                                              f2.text if f2 is not None else "", el.get("operator", "between")))
        elif tag == "sheetProtection":
            if el.get("sheet") in ("1", "true"):
                sh.protection = protection({k: v in ("1", "true") for k, v in el.attrib.items()},
                                           any(el.get(k) for k in ("password", "hashValue")))
    for kind, target in rels_of(z, part).values():
        if kind == "comments" and target in z.namelist():
            for c in ET.fromstring(z.read(target)).findall("m:commentList/m:comment", NS):
                text = norm_text(unescape_x(xml_text(c.find("m:text", NS)))).strip()
                if text:
                    sh.notes[c.get("ref")] = text
    return sh


def text_import(export, path):
    """Whether LibreOffice read the file with its text import: one sheet named after the file."""
    try:
        with zipfile.ZipFile(export) as z:
            sheets = ET.fromstring(z.read("xl/workbook.xml")).findall("m:sheets/m:sheet", NS)
    except (OSError, KeyError, zipfile.BadZipFile, ET.ParseError):
        return False
    return len(sheets) == 1 and sheets[0].get("name") == os.path.splitext(os.path.basename(path))[0][:31]


def empty_workbook(export):
    """Whether LibreOffice's read holds no cell, note or name at all: what it shows for a damaged file
    it could read nothing from (its new document's one sheet)."""
    try:
        b = book_from_xlsx(export)
    except Exception:
        return False
    return not b.names and not b.chartsheets and all(
        not (sh.cells or sh.formulas or sh.notes or sh.merges or sh.validations) for sh in b.sheets.values())


def single_sheet_as_library(fr, book):
    """LibreOffice names the one sheet of a BIFF2 to BIFF4 worksheet file (which names none) after the
    file, the library "Sheet1": LibreOffice's sheet takes the library's name, so that their cells compare."""
    if (book is None or fr.lib_book is None or fr.version not in (2, 3, 4) or len(book.sheets) != 1
            or len(fr.lib_book.sheets) != 1):
        return book
    (name, sheet), = book.sheets.items()
    (lib_name, _), = fr.lib_book.sheets.items()
    if name != lib_name and name == os.path.splitext(os.path.basename(fr.path))[0]:
        book.sheets = {lib_name: sheet}
    return book
