"""What the Python-side peers of the spreadsheet benchmarks report beside their time: the length of
a text as the project counts it, and the process's own resident peak."""


def units(text):
    """The length of text in UTF-16 units."""
    return len(text.encode("utf-16-le")) // 2


def own_peak_kib():
    """This process's resident peak (VmHWM), 0 where it cannot be read. Unlike the kernel's figure
    for a child, it does not hold the resident size of the benchmark when it forked the peer."""
    try:
        with open("/proc/self/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0
