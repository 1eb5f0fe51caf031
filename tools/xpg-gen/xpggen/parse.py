"""Reading binding tables (.xpg) into the model, and checking a unit against the units it imports:
names, types, options and the classes and enumerations that members refer to."""

import os

from .cpp import init_value
from .model import (CPP_KEYWORDS, HAND_OPS, IDENT, MEMBER_KINDS, POLICY_DEFAULTS, RESERVED_ATTR_FIELDS,
                    RESERVED_FIELDS, SCALAR_TYPES, VALUE_LISTS, Class, Enum, Loc, Member, TableError, Unit,
                    root_declarations)


def split_opts(words, line, allowed):
    opts, rest = {}, []
    for w in words:
        if '=' in w:
            k, v = w.split('=', 1)
            if k not in allowed:
                raise TableError(f'line {line}: unknown option "{k}"')
            opts[k] = v
        else:
            rest.append(w)
    return rest, opts


def tokenize(text):
    """Words of a line; double quotes keep blanks (init="a b")."""
    out, cur, quoted, had = [], [], False, False
    for ch in text:
        if ch == '"':
            quoted = not quoted
            had = True
        elif ch.isspace() and not quoted:
            if cur or had:
                out.append(''.join(cur))
            cur, had = [], False
        else:
            cur.append(ch)
    if quoted:
        raise TableError('unterminated quote')
    if cur or had:
        out.append(''.join(cur))
    return out


def parse_table(path):
    unit = Unit(path)
    state = {'cls': None, 'enum': None}
    parse_lines(unit, path, state, [os.path.abspath(path)])
    if unit.name is None:
        raise TableError(f'{path}: no unit line')
    return unit


def parse_lines(unit, path, state, chain):
    """Reads the lines of one table file into unit; "include" reads another file in its place."""
    with open(path, encoding='utf-8') as f:
        lines = f.read().split('\n')
    for no, raw in enumerate(lines, 1):
        text = raw.split('#', 1)[0].rstrip()
        if not text.strip():
            continue
        loc = Loc(path, no)
        try:
            stripped = text.strip()
            if stripped.startswith(':'):
                if state['enum'] is None:
                    raise TableError('literal line outside an enum')
                state['enum'].literals.extend(stripped[1:].split())
                continue
            words = tokenize(stripped)
            head = words[0]
            indented = text[0].isspace()
            if not indented:
                state['enum'] = None
                state['cls'] = None
            if head == 'unit' and not indented:
                rest, o = split_opts(words[1:], no, {'namespace', 'policy', 'document', 'registry'})
                unit.name = rest[0]
                unit.namespace = o.get('namespace', 'ooxml::' + rest[0])
                unit.policy = o.get('policy', 'package')
                if unit.policy not in POLICY_DEFAULTS:
                    raise TableError(f'unknown policy "{unit.policy}"')
                unit.document = o.get('document')
                unit.registry = o.get('registry', 'EnumRegistry')
            elif head == 'header' and not indented:
                # header <path>: a hand-written header that declares the types of member lines.
                unit.headers.append(words[1])
            elif head == 'docmember' and not indented:
                unit.docmembers.append((words[1], ' '.join(words[2:])))
            elif head == 'import' and not indented:
                # import <table> [include=<prefix>]: the other unit's header lives under its own
                # library's prefix when that unit is generated elsewhere.
                rest, o = split_opts(words[1:], no, {'include'})
                other = os.path.join(os.path.dirname(path), rest[0])
                unit.imports.append(other)
                if 'include' in o:
                    unit.import_prefixes[other] = o['include']
            elif head == 'include' and not indented:
                # The classes of one unit may stand in several files, one per group of elements.
                other = os.path.join(os.path.dirname(path), words[1])
                if os.path.abspath(other) in chain:
                    raise TableError(f'{words[1]} includes itself')
                if not os.path.exists(other):
                    raise TableError(f'no table {words[1]}')
                unit.includes.append(other)
                parse_lines(unit, other, state, chain + [os.path.abspath(other)])
                state['enum'] = None
                state['cls'] = None
            elif head == 'enum' and not indented:
                if unit.name is None:
                    raise TableError('an enum before the unit line')
                rest, o = split_opts(words[1:], no, {'prefix', 'store', 'unset', 'keys'})
                pol = POLICY_DEFAULTS[unit.policy]
                name = rest[0]
                enum = Enum(name, o.get('prefix', ''), o.get('store', pol['enum.store']),
                            int(o.get('unset', pol['enum.unset']), 0), o.get('keys') == 'asis', [], loc)
                if ':' in rest:
                    enum.literals.extend(rest[rest.index(':') + 1:])
                if name in unit.enums:
                    raise TableError(f'enum {name} defined twice')
                unit.enums[name] = enum
                unit.enum_order.append(name)
                state['enum'] = enum
            elif head in ('class', 'root') and not indented:
                if head == 'root':
                    rest, o = split_opts(words[1:], no, {'primary', 'hand', 'declare'})
                    name, o['kind'] = 'T__ROOT__', 'root'
                    root_declarations(o.get('declare', ''))
                else:
                    rest, o = split_opts(words[1:], no, {'elem', 'counts', 'kind', 'attrs', 'children',
                                                          'assigned', 'hand', 'order', 'onopen', 'requires',
                                                          'elements'})
                    name = rest[0]
                if name in unit.classes:
                    raise TableError(f'class {name} defined twice')
                cls = Class(name, o, loc)
                if 'hand' in o:
                    cls.hand = set(o['hand'].split(','))
                    bad = cls.hand - HAND_OPS
                    if bad:
                        raise TableError(f'unknown hand-written operation {sorted(bad)}')
                if o.get('assigned', 'attrs') not in ('attrs', 'always', 'read'):
                    raise TableError('assigned must be attrs, always or read')
                if o.get('elements', 'always') != 'always':
                    raise TableError('elements must be always')
                unit.classes[name] = cls
                unit.class_order.append(name)
                state['cls'] = cls
            elif indented and state['cls'] is not None:
                parse_member(state['cls'], words, loc)
            else:
                raise TableError(f'unexpected "{head}"')
        except TableError as e:
            raise TableError(f'{loc}: {e}') from None


def parse_member(cls, words, no):
    what = words[0]
    if what == 'attr':
        rest, o = split_opts(words[1:], no, {'init', 'default', 'write', 'count', 'fallback', 'implied',
                                             'digits', 'match', 'of'})
        field, qname, type_ = rest
        if o.get('count', 'default') not in ('always', 'init', 'default'):
            raise TableError('count must be always, init or default')
        if o.get('match', 'name') not in ('name', 'local'):
            raise TableError('match must be name or local')
        if 'digits' in o and (type_ != 'hex' or not o['digits'].isdigit()):
            raise TableError('digits=<n> is an option of hex attributes')
        if 'of' in o and type_ != 'int':
            raise TableError('of=<list> is an option of int attributes')
        cls.attrs.append(Member('attr', field, qname, type_, o, no))
    elif what == 'text':
        rest, o = split_opts(words[1:], no, {'init'})
        field, type_ = rest
        cls.text = Member('text', field, None, type_, o, no)
    elif what == 'child':
        rest, o = split_opts(words[1:], no, {'write', 'count'})
        field, qname, cname, mult = rest
        if mult not in MEMBER_KINDS:
            raise TableError(f'unknown multiplicity "{mult}"')
        if 'count' in o and (o['count'] != 'items' or mult not in ('list', 'lazylist')):
            raise TableError('count=items is an option of lists')
        m = Member('child', field, qname, cname, o, no)
        m.mult = mult
        cls.members.append(m)
    elif what == 'value':
        rest, o = split_opts(words[1:], no, {'init', 'default', 'write', 'space', 'empty', 'seen'})
        field, qname, type_ = rest
        if o.get('space', 'preserve') != 'preserve':
            raise TableError('space=preserve is the only form')
        if 'empty' in o and (o['empty'].count(':') != 1 or type_ not in ('string', 'xstring')):
            raise TableError('empty=<attr>:<literal> is an option of text values')
        cls.members.append(Member('value', field, qname, type_, o, no))
    elif what == 'stream':
        # stream <field> <qname> <Class> read=<event> write=<event> ...: one item object reused for
        # every element of that name; read and write events instead of a list.
        rest, o = split_opts(words[1:], no, {'read', 'write', 'events', 'clear', 'skip', 'form', 'count'})
        field, qname, cname = rest
        m = Member('stream', field, qname, cname, o, no)
        m.clear = set(o['clear'].split(',')) if o.get('clear') else set()
        if m.clear - {'read', 'write-before', 'write-after'}:
            raise TableError('clear takes read, write-before and write-after')
        if o.get('events', 'own') not in ('own', 'doc'):
            raise TableError('events must be own or doc')
        if o.get('skip', 'none') not in ('none', 'unassigned'):
            raise TableError('skip must be none or unassigned')
        if o.get('form', 'element') not in ('element', 'open'):
            raise TableError('form must be element or open')
        if o.get('count', 'item') not in ('item', 'always', 'event', 'probe'):
            raise TableError('count must be item, always, event or probe')
        if 'read' not in o or 'write' not in o:
            raise TableError('a stream names its read and its write event')
        for k in ('read', 'write'):
            if not IDENT.match(o[k]):
                raise TableError(f'"{o[k]}" is no C++ name')
        if any(x.what == 'stream' for x in cls.members):
            raise TableError('one stream per class')
        cls.members.append(m)
    elif what == 'values':
        rest, o = split_opts(words[1:], no, set())
        field, qname, type_ = rest
        if type_ not in VALUE_LISTS:
            raise TableError(f'unknown value list "{type_}"')
        cls.members.append(Member('values', field, qname, type_, o, no))
    elif what == 'group':
        rest, o = split_opts(words[1:], no, set())
        field, cname = rest
        cls.members.append(Member('group', field, None, cname, o, no))
    elif what == 'any':
        cls.members.append(Member('any', words[1], None, None, {}, no))
    elif what == 'ordered':
        # ordered <field> <qname>=<Class> ...: one list of several element kinds, order kept.
        m = Member('ordered', words[1], None, None, {}, no)
        m.alternatives = []
        for w in words[2:]:
            if '=' not in w:
                raise TableError(f'"{w}" is no <qname>=<Class> pair')
            q, c = w.rsplit('=', 1)
            m.alternatives.append([q, c, None])
        if not m.alternatives:
            raise TableError('an ordered list needs at least one element kind')
        cls.members.append(m)
    elif what == 'marker':
        cls.members.append(Member('marker', words[1], words[2], None, {}, no))
    elif what == 'member':
        # Hand-written state: member <name> <C++ type ...>
        cls.extra.append((words[1], ' '.join(words[2:])))
    else:
        raise TableError(f'unknown member kind "{what}"')


def check_unit(unit, imported):
    """Checks the unit and resolves the classes and enumerations its members name, its own and
    those of the imported units; returns both by name."""
    classes = dict(unit.classes)
    enums = dict(unit.enums)
    for imp in imported:
        for k, v in imp.classes.items():
            classes.setdefault(k, v)
        for k, v in imp.enums.items():
            enums.setdefault(k, v)
    for e in unit.enums.values():
        check_enum(e, unit)
    for c in unit.classes.values():
        c.unit = unit
    roots = [c for c in unit.classes.values() if c.is_root]
    # A unit without a root holds classes only; the units that import it have the documents.
    if len(roots) > 1:
        raise TableError(f'{unit.path}: a unit has one root at most')
    if roots and not unit.document:
        raise TableError(f'{unit.path}: a unit with a root needs document=')
    for c in unit.classes.values():
        check_class(c, unit, classes, enums)
    return classes, enums


def check_enum(e, unit):
    e.unit = unit
    if not e.literals:
        raise TableError(f'{e.line}: enum {e.name} has no literals')
    if len(set(l.lower() for l in e.literals)) != len(e.literals):
        raise TableError(f'{e.line}: enum {e.name} repeats a literal')
    if e.store not in ('u8', 'u16'):
        raise TableError(f'{e.line}: store must be u8 or u16')


def check_class(c, unit, classes, enums):
    seen = set()
    for m in c.attrs + c.members + ([c.text] if c.text else []):
        if not IDENT.match(m.field) or m.field in CPP_KEYWORDS:
            raise TableError(f'{m.line}: "{m.field}" is no C++ name')
        if m.field in RESERVED_FIELDS or (m.what == 'attr' and m.field in RESERVED_ATTR_FIELDS):
            raise TableError(f'{m.line}: "{m.field}" names a parameter of the generated code')
        if m.field in seen:
            raise TableError(f'{m.line}: member {m.field} twice in {c.name}')
        seen.add(m.field)
        check_member(m, unit, classes, enums)
    names = [m.qname for m in c.members if m.qname]
    names += [a[0] for m in c.members if m.what == 'ordered' for a in m.alternatives]
    if len(names) != len(set(names)):
        raise TableError(f'{c.line}: an element name repeats in {c.name}')
    anames = [m.qname for m in c.attrs]
    if len(anames) != len(set(anames)):
        raise TableError(f'{c.line}: an attribute name repeats in {c.name}')
    for m in c.attrs:
        if 'of' in m.opts and not any(x.field == m.opts['of'] and x.what == 'child' and
                                      x.mult == 'list' for x in c.members):
            raise TableError(f'{m.line}: of= names no list child of {c.name}')
    if c.opts.get('attrs') == 'first' and len(c.attrs) != 1:
        raise TableError(f'{c.line}: attrs=first needs exactly one attribute')
    if c.is_root and c.opts.get('primary') and c.opts['primary'] not in seen:
        raise TableError(f'{c.line}: primary member not found')
    c.onopen = parse_onopen(c, unit)
    if 'requires' in c.opts and not any(a.field == c.opts['requires'] for a in c.attrs):
        raise TableError(f'{c.line}: requires names no attribute field {c.opts["requires"]}')


def check_member(m, unit, classes, enums):
    """The member's type and options, and the class it holds resolved."""
    if m.what in ('attr', 'text', 'value'):
        # Booleans of a policy without a Boolean start value are tri-state (2 unset).
        if m.type == 'bool' and 'init' not in m.opts and POLICY_DEFAULTS[unit.policy]['bool'] == 'unset':
            m.type = 'tribool'
        check_type(m, enums, unit)
    if m.what == 'ordered':
        for alt in m.alternatives:
            if alt[1] not in classes:
                raise TableError(f'{m.line}: unknown class {alt[1]}')
            alt[2] = classes[alt[1]]
    if m.what == 'child' and m.opts.get('write', 'set') not in ('set', 'always'):
        raise TableError(f'{m.line}: a child is written when set or always')
    if m.what == 'stream' and m.opts.get('events') == 'doc':
        names = {d[0] for d in unit.docmembers}
        for k in ('read', 'write'):
            if m.opts[k] not in names:
                raise TableError(f'{m.line}: the document has no member {m.opts[k]}')
    if m.what in ('child', 'group', 'stream'):
        if m.type not in classes:
            raise TableError(f'{m.line}: unknown class {m.type}')
        m.cls = classes[m.type]
        if m.what == 'group' and not m.cls.is_group:
            raise TableError(f'{m.line}: {m.type} is not a group')


def parse_onopen(c, unit):
    """onopen=clear,field:value,...: what happens when the element opens, in order (C++ lines)."""
    if 'onopen' not in c.opts:
        return []
    out = []
    for item in c.opts['onopen'].split(','):
        if item == 'clear':
            out.append('Clear();')
            continue
        if ':' not in item:
            raise TableError(f'{c.line}: onopen takes clear or <field>:<value>, not "{item}"')
        field, value = item.split(':', 1)
        m = next((a for a in c.attrs if a.field == field), None)
        if m is None:
            raise TableError(f'{c.line}: onopen names no attribute field {field}')
        if m.type.startswith('enum:') and value not in m.enum.literals:
            raise TableError(f'{c.line}: "{value}" is no literal of {m.enum.name}')
        probe = Member(m.what, m.field, m.qname, m.type, {'init': value}, m.line)
        probe.enum = getattr(m, 'enum', None)
        out.append(f'{field} = {init_value(probe, unit.policy)};')
    return out


def check_type(m, enums, unit):
    t = m.type
    if t.startswith('enum:'):
        name = t[5:]
        if name not in enums:
            raise TableError(f'{m.line}: unknown enum {name}')
        m.enum = enums[name]
        init = m.opts.get('init')
        if init is not None and init not in m.enum.literals:
            raise TableError(f'{m.line}: init "{init}" is no literal of {name}')
    elif t not in SCALAR_TYPES:
        raise TableError(f'{m.line}: unknown type "{t}"')
    if m.opts.get('write', 'set') not in ('set', 'always', 'never'):
        raise TableError(f'{m.line}: write must be set, always or never')
