#!/usr/bin/env python3
"""Checks the shared libraries a program loads: its own DT_NEEDED entries and theirs, as the dynamic
loader resolves them (ldd), since the program's libraries may themselves be shared objects.

    check_links.py PROGRAM --without libX11 libXext --with libjpeg

Fails when the program links a library whose name starts with one of --without, or misses one of
--with (which shows that the check sees the program's links at all).
"""

import argparse
import re
import subprocess
import sys


def needed(program):
    out = subprocess.run(['ldd', program], check=True, capture_output=True, text=True).stdout
    return re.findall(r'^\s*(\S+) =>', out, re.MULTILINE)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('program')
    parser.add_argument('--without', nargs='*', default=[])
    parser.add_argument('--with', dest='with_', nargs='*', default=[])
    args = parser.parse_args()
    libs = needed(args.program)
    faults = [f'links {lib}' for lib in libs if any(lib.startswith(p + '.') for p in args.without)]
    faults += [f'does not link {p}' for p in args.with_ if not any(lib.startswith(p + '.') for lib in libs)]
    for fault in faults:
        print(f'{args.program}: {fault}')
    if faults:
        print('linked: ' + ' '.join(libs))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
