#!/usr/bin/python3
"""Opens a workbook in LibreOffice headless (through python3-uno) and tries to unprotect one sheet,
first with a wrong password, then with the right one. Prints, as key=value lines, whether the sheet
is protected when opened ("opened"), after the wrong password ("after_wrong") and after the right
one ("after_right"), each 1 or 0; "error=..." when the office cannot open the file.

Usage: sheet_password_check.py BOOK SHEET WRONG RIGHT PROFILE  (the office's profile folder)
"""
import os
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue


def main(path, sheet_name, wrong, right, profile_folder):
    pipe = "thc_password_%d" % os.getpid()
    profile = uno.systemPathToFileUrl(os.path.abspath(profile_folder))
    office = subprocess.Popen(["soffice", "-env:UserInstallation=" + profile, "--headless", "--invisible",
                               "--norestore", "--accept=pipe,name=%s;urp;" % pipe],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        remote = None
        deadline = time.time() + 600
        while remote is None:
            try:
                remote = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            except Exception:
                if time.time() > deadline or office.poll() is not None:
                    print("error=the office did not start")
                    return
                time.sleep(0.5)
        desktop = remote.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", remote)
        hidden = PropertyValue()
        hidden.Name, hidden.Value = "Hidden", True
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(path)), "_blank", 0, (hidden,))
        if doc is None:
            print("error=the office did not open " + path)
            return
        sheet = doc.Sheets.getByName(sheet_name)
        print("opened=%d" % sheet.isProtected())
        for key, password in (("after_wrong", wrong), ("after_right", right)):
            try:
                sheet.unprotect(password)
            except Exception:
                pass  # a wrong password is refused with an exception
            print("%s=%d" % (key, sheet.isProtected()))
        doc.close(True)
        try:
            desktop.terminate()
        except Exception:
            pass  # the bridge goes down with the office
    finally:
        try:
            office.wait(timeout=60)
        except subprocess.TimeoutExpired:
            office.kill()


if __name__ == "__main__":
    main(*sys.argv[1:6])
