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

from ..ooxml import NS
from ..ooxml import book_from_xlsx as package_book


def book_from_xlsx(export, source=None):
    """LibreOffice's read, from its .xlsx export. The export writes no structure lock of the workbook
    (a bare lockWindows="false" whatever the workbook has): the workbook's protection is not told."""
    b = package_book(export, source)
    b.protection = None
    return b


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
            except Exception as e:
                result["error"] = "LibreOffice: %s" % (getattr(e, "Message", "") or type(e).__name__)
                return
            # The file is open: an export that fails now is the check's own failure, not the file's.
            try:
                for target in (out, calculated):
                    if target:
                        if target == calculated:
                            doc.calculateAll()
                        doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(target)),
                                       (pv("FilterName", "Calc MS Excel 2007 XML"),))
                        if not os.path.exists(target):
                            raise RuntimeError("no file written")
            except Exception as e:
                result["stage"] = "LibreOffice's export to %s failed: %s" % (
                    target, getattr(e, "Message", "") or str(e) or type(e).__name__)
            finally:
                try:
                    doc.close(True)
                except Exception:
                    pass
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
        if "stage" in result:
            raise StageError(result["stage"])
        return result.get("error")


class StageError(Exception):
    """A stage that could not run: an error of the check, never a pass."""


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
    if name != lib_name and name == os.path.splitext(os.path.basename(fr.path))[0][:31]:
        book.sheets = {lib_name: sheet}
    return book
