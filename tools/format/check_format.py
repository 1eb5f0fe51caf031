#!/usr/bin/env python3
"""Checks that C++ sources are as clang-format formats them with the tree's .clang-format.

    check_format.py --source DIR --scope all|REV|off [--clang-format PROGRAM]

--scope all checks every tracked .h and .cpp file; --scope REV those that differ from the commit
REV in the working tree (added, changed, renamed) and those git does not track yet but does not
ignore; --scope off checks nothing and says so. A shallow clone that does not hold REV (CI clones
often stop short of it) falls back to every tracked file, and says so: the check then covers more,
never less. scope.txt beside this script records what the suite checks. Lists each file that would
change with its first line that would, and exits 1 then; exits 2 when the scope or the program
cannot be used, 0 when all is formatted.
Python 3 standard library only.
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

SUFFIXES = ('.h', '.cpp')
# The formatter the tree's layout was measured with; another version lays some code out otherwise.
PROGRAMS = ('clang-format-14', 'clang-format')
# Files handed to one formatter process: starting a process costs more than formatting a file.
BATCH = 64
VIOLATION = re.compile(r'^(.+?):(\d+):\d+: (?:warning|error): code should be clang-formatted')


def git(root, *args):
    r = subprocess.run(['git', *args], cwd=root, capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError(f'git {" ".join(args)}: {r.stderr.strip()}')
    return r.stdout.split('\n')


def has_commit(root, rev):
    r = subprocess.run(['git', 'rev-parse', '--verify', '--quiet', f'{rev}^{{commit}}'], cwd=root,
                       capture_output=True, text=True)
    return r.returncode == 0


def files_in_scope(root, scope):
    """The C++ files to check and, when the scope had to widen, a note saying why."""
    note = None
    if scope != 'all' and not has_commit(root, scope) and git(root, 'rev-parse', '--is-shallow-repository')[0] == 'true':
        note = f'{scope} is not in this shallow clone; every tracked file is checked'
        scope = 'all'
    if scope == 'all':
        names = git(root, 'ls-files')
    else:
        names = git(root, 'diff', '--name-only', '--diff-filter=AMR', scope, '--')
        names += git(root, 'ls-files', '--others', '--exclude-standard')
    names = sorted({n for n in names if n.endswith(SUFFIXES) and os.path.isfile(os.path.join(root, n))})
    return names, note


def first_differences(root, program, names):
    """For the files of one batch that formatting would change, the first line (1-based) it would."""
    r = subprocess.run([program, '--dry-run', '--style=file', *names], cwd=root, capture_output=True)
    if r.returncode != 0:
        raise RuntimeError(f'{program} failed on {names[0]}..: {r.stderr.decode(errors="replace").strip()}')
    wanted = set(names)
    first = {}
    for line in r.stderr.decode(errors='replace').split('\n'):
        m = VIOLATION.match(line)
        if not m:
            continue
        name, no = m.group(1), int(m.group(2))
        if name not in wanted:
            raise RuntimeError(f'{program} named a file it was not given: {name}')
        first[name] = min(no, first.get(name, no))
    return first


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
        names, note = files_in_scope(args.source, args.scope)
        if note:
            print(f'check_format: {note}')
        batches = [names[i:i + BATCH] for i in range(0, len(names), BATCH)]
        first = {}
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
            for found in pool.map(lambda b: first_differences(args.source, program, b), batches):
                first.update(found)
    except RuntimeError as e:
        print(f'check_format: {e}', file=sys.stderr)
        return 2
    for name in sorted(first):
        print(f'{name}:{first[name]}: not as clang-format lays it out')
    print(f'check_format: {len(names)} file(s) checked, {len(first)} not formatted')
    return 1 if first else 0


if __name__ == '__main__':
    sys.exit(main())
