#!/usr/bin/python3
"""Times LibreOffice Calc (headless, through python3-uno) loading one .xlsx workbook of
bench_formula_workbook and calculating it.

    /usr/bin/python3 libreoffice_load.py book.xlsx REPEATS SHEET COL ROW1 ROW2

prints one line of JSON: {"load_ms", "first_ms", "repeat_ms" (the median of REPEATS further
calculateAll), the same as processor time of the office process (all its threads: "load_cpu",
"first_cpu", "repeat_cpu"), "peak_kib" (the office's resident peak after all that), "idle_kib" (its
resident size before the load) and "values" (column COL, rows ROW1..ROW2 of sheet SHEET, every
digit)}. The office is started before the timing and its start is not counted.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def cpu_ms(pid):
    """Processor time of a process's threads, in milliseconds (the scheduler's nanosecond counts)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass  # a thread that ended meanwhile
    return total / 1e6


def status_kib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def office_pid(parent):
    """The soffice.bin process started for this run (soffice may be a script that starts it)."""
    for _ in range(100):
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    stat = f.read()
            except OSError:
                continue
            name = stat[stat.index("(") + 1:stat.rindex(")")]
            ppid = int(stat.rsplit(")", 1)[1].split()[1])
            if name == "soffice.bin" and (int(entry) == parent or ppid == parent):
                return int(entry)
        time.sleep(0.1)
    return parent


def connect(pipe):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(3000):  # a busy machine may take minutes to start it
        try:
            return resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        except Exception:
            time.sleep(0.1)
    raise RuntimeError("LibreOffice did not start")


def main():
    path = os.path.abspath(sys.argv[1])
    repeats = int(sys.argv[2])
    sheet_index, col, row1, row2 = (int(v) for v in sys.argv[3:7])
    tmp = tempfile.mkdtemp()
    pipe = "thc_bench_%d" % os.getpid()
    pid = None
    desktop = None
    office = subprocess.Popen(["soffice", "-env:UserInstallation=file://" + os.path.join(tmp, "profile"), "--headless",
                               "--invisible", "--norestore", "--accept=pipe,name=%s;urp;" % pipe],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        ctx = connect(pipe)
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        pid = office_pid(office.pid)
        idle = status_kib(pid, "VmRSS")
        c, t = cpu_ms(pid), time.perf_counter()
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(path), "_blank", 0, (prop("Hidden", True),))
        load_ms, load_cpu = (time.perf_counter() - t) * 1000, cpu_ms(pid) - c
        doc.enableAutomaticCalculation(False)
        c, t = cpu_ms(pid), time.perf_counter()
        doc.calculateAll()
        first_ms, first_cpu = (time.perf_counter() - t) * 1000, cpu_ms(pid) - c
        walls, cpus = [], []
        for _ in range(repeats):
            c, t = cpu_ms(pid), time.perf_counter()
            doc.calculateAll()
            walls.append((time.perf_counter() - t) * 1000)
            cpus.append(cpu_ms(pid) - c)
        sheet = doc.Sheets.getByIndex(sheet_index)
        values = [repr(sheet.getCellByPosition(col, r).getValue()) for r in range(row1, row2 + 1)]
        peak = status_kib(pid, "VmHWM")
        doc.close(True)
        print(json.dumps({"load_ms": load_ms, "first_ms": first_ms, "repeat_ms": statistics.median(walls),
                          "load_cpu": load_cpu, "first_cpu": first_cpu, "repeat_cpu": statistics.median(cpus),
                          "peak_kib": peak, "idle_kib": idle, "values": values}, separators=(",", ":")))
    finally:
        try:
            if desktop is not None:
                desktop.terminate()
        except Exception:
            pass
        try:
            office.wait(timeout=30)
        except subprocess.TimeoutExpired:
            office.kill()
        # The office process may outlive the one started: the next timings would share the machine
        # with its exit.
        for _ in range(300):
            if pid is None or not os.path.exists("/proc/%d" % pid):
                break
            time.sleep(0.1)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
