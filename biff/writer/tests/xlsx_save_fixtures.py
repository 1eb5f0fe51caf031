#!/usr/bin/python3
"""Workbooks for the tests of .xlsx saves, made by LibreOffice through python3-uno, and what openpyxl
reads of a save.

  links DIR [PROFILE]   writes DIR/source.xls (sheet Data: 4.25 in A1, "kg" in B2) and DIR/links.xls,
                        whose sheet S refers to it (A1 =Data!A1*2, B1 =Data!B2): LibreOffice's SUPBOOK,
                        XCT and CRN records
  names DIR [PROFILE]   writes DIR/intersection.xls: on sheet S, Profit is B2:D2, Year_Tot D1:D3, the
                        name BottomLine their intersection (D2, 7), used by A5
  links,names DIR ...   both, in one start of the office (the start costs many times the work)
  openpyxl FILE         prints what openpyxl reads of FILE's external links (target, sheet names, cached
                        cells), its defined names and the formulas of its first sheet, one fact a line

PROFILE is a profile folder for the office, kept for later starts; without it one is made and removed.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time


def make(folder, whats, kept_profile=None):
    import uno
    from com.sun.star.beans import PropertyValue

    def pv(name, value):
        p = PropertyValue()
        p.Name, p.Value = name, value
        return p
    profile = os.path.abspath(kept_profile) if kept_profile else tempfile.mkdtemp(prefix="xlsx-save-lo-")
    pipe = "xlsx_save_%d" % os.getpid()
    office = subprocess.Popen(["soffice", "--headless", "--invisible", "--norestore",
                               "-env:UserInstallation=" + uno.systemPathToFileUrl(profile),
                               "--accept=pipe,name=%s;urp;" % pipe],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.time() + 600
        while True:
            try:
                ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except Exception:
                if office.poll() is not None or time.time() > deadline:
                    sys.exit("LibreOffice did not start")
                time.sleep(0.3)
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        for what in whats:
            {"links": links, "names": names}[what](desktop, folder, pv)
        desktop.terminate()
        office.wait(timeout=120)
    finally:
        if office.poll() is None:
            office.kill()
            office.wait()
        if not kept_profile:
            shutil.rmtree(profile, ignore_errors=True)


def links(desktop, folder, pv):
    import uno
    source = os.path.abspath(os.path.join(folder, "source.xls"))
    doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (pv("Hidden", True),))
    sheet = doc.Sheets.getByIndex(0)
    sheet.setName("Data")
    sheet.getCellByPosition(0, 0).setValue(4.25)
    sheet.getCellByPosition(1, 1).setString("kg")
    doc.storeToURL(uno.systemPathToFileUrl(source), (pv("FilterName", "MS Excel 97"),))
    doc.close(True)
    doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (pv("Hidden", True),))
    sheet = doc.Sheets.getByIndex(0)
    sheet.setName("S")
    url = uno.systemPathToFileUrl(source)
    sheet.getCellByPosition(0, 0).setFormula("='%s'#$Data.A1*2" % url)
    sheet.getCellByPosition(1, 0).setFormula("='%s'#$Data.B2" % url)
    doc.calculateAll()
    doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(os.path.join(folder, "links.xls"))),
                   (pv("FilterName", "MS Excel 97"),))
    doc.close(True)


def names(desktop, folder, pv):
    import uno
    doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (pv("Hidden", True),))
    sheet = doc.Sheets.getByIndex(0)
    sheet.setName("S")
    for col, row, value in ((3, 0, 10), (1, 1, 1), (2, 1, 2), (3, 1, 7), (3, 2, 20)):
        sheet.getCellByPosition(col, row).setValue(value)
    origin = sheet.getCellByPosition(0, 0).getCellAddress()
    doc.NamedRanges.addNewByName("Profit", "$S.$B$2:$D$2", origin, 0)
    doc.NamedRanges.addNewByName("Year_Tot", "$S.$D$1:$D$3", origin, 0)
    doc.NamedRanges.addNewByName("BottomLine", "Profit!Year_Tot", origin, 0)
    sheet.getCellByPosition(0, 4).setFormula("=BottomLine")
    doc.calculateAll()
    doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(os.path.join(folder, "intersection.xls"))),
                   (pv("FilterName", "MS Excel 97"),))
    doc.close(True)


def read_openpyxl(path):
    import openpyxl
    wb = openpyxl.load_workbook(path)
    for link in wb._external_links:
        book = link.externalBook
        print("target", link.file_link.Target if link.file_link is not None else None)
        print("sheets", [getattr(s, "val", s) for s in book.sheetNames.sheetName] if book.sheetNames else [])
        for data in (book.sheetDataSet.sheetData if book.sheetDataSet else []):
            for row in data.row:
                for cell in row.cell:
                    print("cached", data.sheetId, cell.r, cell.t or "n", cell.v)
    for name in wb.defined_names.definedName:
        print("name", name.name, name.attr_text)
    ws = wb.worksheets[0]
    for row in ws.iter_rows():
        for cell in row:
            if cell.data_type == "f":
                print("formula", cell.coordinate, cell.value)


if __name__ == "__main__":
    if sys.argv[1] != "openpyxl":
        make(sys.argv[2], sys.argv[1].split(","), sys.argv[3] if len(sys.argv) > 3 else None)
    else:
        read_openpyxl(sys.argv[2])
