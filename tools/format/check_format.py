#!/usr/bin/env python3
"""Checks that C++ sources are as clang-format formats them with the tree's .clang-format.

    check_format.py --source DIR --scope all|REV|off [--clang-format PROGRAM]

--scope all checks every tracked .h and .cpp file; --scope REV those that differ from the commit
REV in the working tree (added, changed, renamed) and those git does not track yet but does not
ignore; --scope off checks nothing and says so. scope.txt beside this script records what the
suite checks. Lists each file that would change with its first line that would, and exits 1 then;
exits 2 when the scope or the program cannot be used, 0 when all is formatted.
Python 3 standard library only.
"""

import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys

SUFFIXES = ('.h', '.cpp')
# The formatter the tree's layout was measured with; another version lays some code out otherwise.
PROGRAMS = ('clang-format-14', 'clang-format')


def git(root, *args):
    r = subprocess.run(['git', *args], cwd=root, capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError(f'git {" ".join(args)}: {r.stderr.strip()}')
    return r.stdout.split('\n')


def files_in_scope(root, scope):
    if scope == 'all':
        names = git(root, 'ls-files')
    else:
        names = git(root, 'diff', '--name-only', '--diff-filter=AMR', scope, '--')
        names += git(root, 'ls-files', '--others', '--exclude-standard')
    return sorted({n for n in names if n.endswith(SUFFIXES) and os.path.isfile(os.path.join(root, n))})


def first_difference(root, program, name):
    """The first line (1-based) of the file that formatting changes, or None."""
    path = os.path.join(root, name)
    with open(path, 'rb') as f:
        before = f.read()
    r = subprocess.run([program, '--style=file', path], capture_output=True)
    if r.returncode != 0:
        raise RuntimeError(f'{program} failed on {name}: {r.stderr.decode(errors="replace").strip()}')
    if r.stdout == before:
        return None
    old, new = before.split(b'\n'), r.stdout.split(b'\n')
    for no, (a, b) in enumerate(zip(old, new), 1):
        if a != b:
            return no
    return min(len(old), len(new)) + 1


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--source', required=True, help='the source root (a git work tree with .clang-format)')
    parser.add_argument('--scope', required=True, help='all, off, or the commit whose later changes are checked')
    parser.add_argument('--clang-format', help='the formatter (default: clang-format-14, else clang-format)')
    args = parser.parse_args(argv)
    if args.scope == 'off':
        print('check_format: off (tools/format/scope.txt); no file checked')
        return 0
    program = args.clang_format or next((p for p in PROGRAMS if shutil.which(p)), None)
    if not program or not shutil.which(program):
        print('check_format: no clang-format found (install clang-format)', file=sys.stderr)
        return 2
    if not os.path.isfile(os.path.join(args.source, '.clang-format')):
        print(f'check_format: {args.source} has no .clang-format', file=sys.stderr)
        return 2
    try:
        names = files_in_scope(args.source, args.scope)
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
            lines = list(pool.map(lambda n: first_difference(args.source, program, n), names))
    except RuntimeError as e:
        print(f'check_format: {e}', file=sys.stderr)
        return 2
    unformatted = [(n, line) for n, line in zip(names, lines) if line is not None]
    for name, line in unformatted:
        print(f'{name}:{line}: not as clang-format lays it out')
    print(f'check_format: {len(names)} file(s) checked, {len(unformatted)} not formatted')
    return 1 if unformatted else 0


if __name__ == '__main__':
    sys.exit(main())
