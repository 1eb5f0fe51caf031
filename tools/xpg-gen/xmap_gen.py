#!/usr/bin/env python3
"""Generates the field copies between a model and its binding classes from a correspondence table.

    xmap_gen.py TABLE.xmap --out HEADER.h [--cases CASES.inc]

Each correspondence is described once, and both directions come from it, so that reading and
writing cannot drift apart and a new field is one word. The table is line oriented; `#` starts a
comment:

    header <dir/file.h>                 # a header the generated one includes
    namespace <C++ namespace>           # where the functions go
    using <namespace>                   # a using-directive in the namespace ("using namespace sml;")
    alias <name> <namespace>            # a namespace alias ("namespace wb = ::workbook;")
    binding <table.xpg> [<prefix>::]    # a binding table (path beside this one) whose classes the
                                        # maps name, with the prefix they are named with here
    map <model type> <binding type>     # one correspondence of two classes
      field field ...                   # members of the same name on both sides
      model=binding                     # members of different names
      field~ model=binding~             # ~: converted by static_cast to the receiving member's type
      <field                            # <: read only (binding to model); >: written only
      hand field field ...              # binding members converted by hand beside the call, or
                                        # left alone there on purpose
      in <part> <xml>                   # where the map's element sits in a part (workbook,
                                        # worksheet, table, externalLink): the part's children with
                                        # the element
                                        # written as <name ... @/> (or <name ... @>, its children)
      sample field <xml>                # a hand member as the file holds it: attributes
                                        # (name="value") put at @, then child elements put first
                                        # inside; "-": the element's own xml holds it. A member
                                        # whose forms convert apart (a cell and an area) has a
                                        # sample of each
      unkept field <why>                # a hand member the reader and writer leave alone, and why

Every hand member has a sample or a reason to be unkept. With --cases the generator also writes a
table of round trips, one row per sample: { "class", "member", "part", "xml" }, the part's children
with the sample in place; a test reads each into the model, writes it back and finds the sample
again, so that a hand conversion that goes missing fails the suite.

For every map the header defines, inline in the namespace (each only if some field goes that way):

    void CopyFromBinding(const <binding type>& E, <model type>& M);  // M.f = E.f; ...
    void CopyToBinding(const <model type>& M, <binding type>& E);    // E.f = M.f; ...

What does not map one to one (conversions of references and colours, defaults, ids, lists) stays
hand-written beside the call. Every member of a map's binding class, as its binding table declares
it, is either mapped or listed under "hand": a member dropped from a map, or one added to the
binding table, stops the build until it is placed. Python 3 standard library only.
"""

import argparse
import os
import re
import sys

from xpggen.model import TableError as BindingTableError
from xpggen.parse import parse_table

IDENT = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*$')


class TableError(Exception):
    pass


class Map:
    def __init__(self, model, binding, line):
        self.model, self.binding, self.line = model, binding, line
        self.fields = []  # (model member, binding member, cast, directions)
        self.hand = []    # binding members converted by hand
        self.place = None  # (part, xml with @) where the element sits
        self.samples = {}  # hand member: its xml, one per form the member takes
        self.unkept = {}   # hand member: why it is not kept


def binding_members(cls):
    """The members a generated binding class holds for its table lines (not hand-written state)."""
    return [m.field for m in cls.attrs + ([cls.text] if cls.text else []) + cls.members]


def check_bindings(maps, bindings):
    """Every member of each map's binding class is mapped or listed by hand, and only those.
    bindings: (prefix, parsed binding table) pairs."""
    for m in maps:
        prefix, _, name = m.binding.rpartition('::')
        prefix = prefix + '::' if prefix else ''
        unit = next((u for p, u in bindings if p == prefix and name in u.classes), None)
        if unit is None:
            raise TableError(f'{m.line}: {m.binding} is no class of the binding tables')
        members = binding_members(unit.classes[name])
        mapped = [f[1] for f in m.fields]
        for member in mapped + m.hand:
            if member not in members:
                raise TableError(f'{m.line}: {m.binding} has no member {member}')
        for member in m.hand:
            if member in mapped:
                raise TableError(f'{m.line}: {m.binding}.{member} is mapped and listed by hand')
        left = [f for f in members if f not in mapped and f not in m.hand]
        if left:
            raise TableError(f'{m.line}: {m.binding} members neither mapped nor listed by hand: '
                             + ' '.join(left))


def parse(path):
    headers, usings, maps, bindings = [], [], [], []
    namespace = None
    current = None
    with open(path, encoding='utf-8') as f:
        lines = f.readlines()
    for no, raw in enumerate(lines, 1):
        text = raw.split('#', 1)[0].rstrip()
        if not text.strip():
            continue
        where = f'{path}:{no}'
        words = text.split()
        if not raw[0].isspace():
            current = None
            head = words[0]
            if head == 'header' and len(words) == 2:
                headers.append(words[1])
            elif head == 'namespace' and len(words) == 2:
                namespace = words[1]
            elif head == 'using' and len(words) == 2:
                usings.append(f'using namespace {words[1]};')
            elif head == 'alias' and len(words) == 3:
                usings.append(f'namespace {words[1]} = {words[2]};')
            elif head == 'binding' and len(words) in (2, 3):
                prefix = words[2] if len(words) == 3 else ''
                if prefix and not prefix.endswith('::'):
                    raise TableError(f'{where}: a binding prefix ends in "::"')
                table = os.path.join(os.path.dirname(path), words[1])
                try:
                    bindings.append((prefix, parse_table(table)))
                except (OSError, BindingTableError) as e:
                    raise TableError(f'{where}: {e}') from None
            elif head == 'map' and len(words) == 3:
                current = Map(words[1], words[2], where)
                if any(m.model == current.model and m.binding == current.binding for m in maps):
                    raise TableError(f'{where}: {words[1]} and {words[2]} are mapped twice')
                maps.append(current)
            else:
                raise TableError(f'{where}: expected header, namespace, using, alias, binding or map')
            continue
        if current is None:
            raise TableError(f'{where}: a field line outside a map')
        if words[0] in ('in', 'sample', 'unkept'):
            rest = text.split(None, 2)
            if len(rest) < 3:
                raise TableError(f'{where}: {words[0]} needs two more words')
            if words[0] == 'in':
                if current.place:
                    raise TableError(f'{where}: {current.binding} has two places')
                if rest[1] not in PARTS or len(MARK.findall(rest[2])) != 1:
                    raise TableError(f'{where}: "in" takes a part ({", ".join(PARTS)}) and xml with <name ... @/>')
                current.place = (rest[1], rest[2])
            elif words[0] == 'sample':
                if rest[1] in current.unkept:
                    raise TableError(f'{where}: {rest[1]} of {current.binding} has a sample or reason already')
                current.samples.setdefault(rest[1], []).append(rest[2])
            else:
                if rest[1] in current.samples or rest[1] in current.unkept:
                    raise TableError(f'{where}: {rest[1]} of {current.binding} has a sample or reason already')
                current.unkept[rest[1]] = rest[2]
            continue
        if words[0] == 'hand':
            for word in words[1:]:
                if not IDENT.match(word):
                    raise TableError(f'{where}: "{word}" is no member name')
                if word in current.hand:
                    raise TableError(f'{where}: {word} is listed by hand twice in {current.binding}')
                current.hand.append(word)
            continue
        for word in words:
            directions = '<>'
            if word[0] in '<>':
                directions, word = word[0], word[1:]
            cast = word.endswith('~')
            word = word.rstrip('~')
            model, _, binding = word.partition('=')
            binding = binding or model
            for name in (model, binding):
                if not IDENT.match(name):
                    raise TableError(f'{where}: "{name}" is no member name')
            if any(f[0] == model for f in current.fields):
                raise TableError(f'{where}: {model} is mapped twice in {current.model}')
            current.fields.append((model, binding, cast, directions))
    if namespace is None:
        raise TableError(f'{path}: no namespace line')
    if maps and not bindings:
        raise TableError(f'{path}: no binding line')
    for m in maps:
        if not m.fields:
            raise TableError(f'{m.line}: the map of {m.model} has no fields')
    check_bindings(maps, bindings)
    check_samples(maps)
    return headers, namespace, usings, maps


PARTS = ('workbook', 'worksheet', 'table', 'externalLink')
MARK = re.compile(r'<(\w+)([^<>]*) @(/?)>')


def check_samples(maps):
    """Each hand member has a sample or a reason, and only hand members have them."""
    for m in maps:
        for member in list(m.samples) + list(m.unkept):
            if member not in m.hand:
                raise TableError(f'{m.line}: {m.binding}.{member} has a sample or reason but is not listed by hand')
        left = [f for f in m.hand if f not in m.samples and f not in m.unkept]
        if left:
            raise TableError(f'{m.line}: {m.binding} hand members with neither a sample nor a reason: '
                             + ' '.join(left))
        if m.samples and not m.place:
            raise TableError(f'{m.line}: {m.binding} has samples but no "in" line')


def place(template, sample):
    """The part's children with the sample put in the element marked @."""
    cut = len(sample) if sample == '-' or '<' not in sample else sample.index('<')
    attrs, kids = ('', '') if sample == '-' else (sample[:cut].strip(), sample[cut:])

    def put(e):
        start = f'<{e[1]}{e[2]}' + (f' {attrs}' if attrs else '')
        if not kids:
            return f'{start}{e[3]}>'
        return f'{start}>{kids}' + (f'</{e[1]}>' if e[3] else '')
    return MARK.sub(put, template, count=1)


def cases(path, maps):
    out = [f'// Generated by tools/xpg-gen/xmap_gen.py from {os.path.basename(path)}. Do not edit.',
           '// Rows { binding class, hand member, part, the part\'s children with a sample of the member }.']
    for m in maps:
        for member in m.hand:
            for sample in m.samples.get(member, []):
                xml = place(m.place[1], sample)
                out.append(f'{{"{m.binding}", "{member}", "{m.place[0]}", R"xml({xml})xml"}},')
    return '\n'.join(out) + '\n'


def copy(target, source, cast):
    if cast:
        return f'{target} = static_cast<std::remove_cvref_t<decltype({target})>>({source});'
    return f'{target} = {source};'


def generate(path, headers, namespace, usings, maps):
    out = [f'// Generated by tools/xpg-gen/xmap_gen.py from {os.path.basename(path)}. Do not edit.',
           '#pragma once', '', '#include <type_traits>', '']
    out += [f'#include "{h}"' for h in headers]
    out += ['', f'namespace {namespace} {{', '']
    out += usings
    if usings:
        out.append('')
    for m in maps:
        # A map whose fields all go one way has no function for the other, so that a call the
        # wrong way fails to compile instead of copying nothing.
        read = ['  ' + copy(f'M.{a}', f'E.{b}', c) for a, b, c, d in m.fields if '<' in d]
        if read:
            out.append(f'inline void CopyFromBinding(const {m.binding}& E, {m.model}& M) {{')
            out += read + ['}', '']
        write = ['  ' + copy(f'E.{b}', f'M.{a}', c) for a, b, c, d in m.fields if '>' in d]
        if write:
            out.append(f'inline void CopyToBinding(const {m.model}& M, {m.binding}& E) {{')
            out += write + ['}', '']
    out.append(f'}}  // namespace {namespace}')
    return '\n'.join(out) + '\n'


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('table')
    parser.add_argument('--out', required=True, help='the header to write')
    parser.add_argument('--cases', help='the table of round trips of the hand members to write')
    args = parser.parse_args(argv)
    try:
        parsed = parse(args.table)
        outputs = [(args.out, generate(args.table, *parsed))]
        if args.cases:
            outputs.append((args.cases, cases(args.table, parsed[3])))
    except TableError as e:
        print(f'xmap_gen: {e}', file=sys.stderr)
        return 1
    for path, text in outputs:
        write(path, text)
    return 0


def write(path, text):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    # Unchanged output keeps its time stamp, so that nothing that includes it rebuilds.
    if os.path.exists(path):
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


if __name__ == '__main__':
    sys.exit(main())
