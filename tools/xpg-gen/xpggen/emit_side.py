"""Side products of a unit for the comparison of parts as read and as written (the defaults that
are never written, elements whose children may come in any order) and for reading the tables
against the names a description uses (every element and attribute name with its byte sum)."""

import json

from .model import POLICY_DEFAULTS, byte_sum


def attribute_defaults(m, unit):
    """Texts of an attribute that mean the same as its absence here (the value at which it is
    not written, and what the schema implies), or None when its start value is no value."""
    t = m.type
    pol = POLICY_DEFAULTS[unit.policy]
    init = m.opts.get('default', m.opts.get('init'))
    texts = []
    if 'of' in m.opts:
        return None
    if t == 'strlist':
        return [m.opts['init']] if 'init' in m.opts else None
    if t.startswith('enum:'):
        if init is not None:
            texts = [init]
    elif t in ('string', 'xstring'):
        texts = [init or '']
    elif t in ('bool', 'tribool'):
        v = init if init is not None else pol[t]
        if v in ('true', '1'):
            texts = ['1']
        elif v in ('false', '0'):
            texts = ['0']
    elif t in ('int', 'uint', 'double'):
        v = init if init is not None else pol[t]
        if v not in ('unset', 'nan'):
            texts = [str(int(v, 0))] if t != 'double' else [v]
    elif t in ('hex', 'argb'):
        if init is not None and init != 'unset':
            texts = [init]
    if 'implied' in m.opts:
        texts.append(m.opts['implied'])
    return texts or None


def gen_defaults(unit):
    """What a comparison of a part as read and as written must disregard: attributes at their
    default, simple-content elements at their default, and elements whose children may come in
    any order; and which attributes compare as Booleans or numbers rather than as text."""
    attributes, types, elements, unordered, empty = {}, {}, {}, set(), {}
    names = {}
    for name in unit.class_order:
        for m in unit.classes[name].members:
            if m.what in ('child', 'stream'):
                names.setdefault(m.cls.name, set()).add(m.qname)
    for name in unit.class_order:
        c = unit.classes[name]
        if 'elem' in c.opts:
            names.setdefault(name, set()).add(c.opts['elem'])
    # A group's children stand in the elements of the classes that embed it (groups in groups too).
    changed = True
    while changed:
        changed = False
        for name in unit.class_order:
            for m in unit.classes[name].members:
                if m.what == 'group' and m.cls.unit is unit:
                    add = names.get(name, set()) - names.get(m.cls.name, set())
                    if add:
                        names.setdefault(m.cls.name, set()).update(add)
                        changed = True
    # Classes of imported units held here under names of this unit (a text body as "c:rich"):
    # their defaults hold under those names too.
    classes = [unit.classes[n] for n in unit.class_order]
    for c in list(classes):
        for m in c.members:
            if m.what == 'child' and m.cls.unit is not unit and m.cls not in classes:
                classes.append(m.cls)
    for c in classes:
        name = c.name
        qnames = sorted(names.get(name, ()))
        if c.opts.get('order') == 'any':
            unordered.update(qnames)
        for m in c.attrs:
            kind = {'bool': 'bool', 'tribool': 'bool', 'int': 'number', 'uint': 'number',
                    'double': 'number', 'hex': 'hex'}.get(m.type)
            texts = attribute_defaults(m, unit)
            for q in qnames:
                if kind:
                    types.setdefault(q, {})[m.qname] = kind
                if texts is not None:
                    # Classes that share an element name (the groupings of bar and of line
                    # charts) each add their defaults.
                    have = attributes.setdefault(q, {}).setdefault(m.qname, [])
                    have.extend(t for t in texts if t not in have)
        for m in c.members:
            # A child written only when it holds something: read empty, it is not written; a
            # required one is written empty when missing. Not so for one whose bare element means
            # a value (a bare "b" is bold).
            if (m.what == 'child' and m.mult in ('own', 'opt') and m.opts.get('write', 'set') in ('set', 'always')
                    and not any(':' in line or '=' in line for line in m.cls.onopen)):
                for q in qnames:
                    empty.setdefault(q, set()).add(m.qname)
            if m.what != 'value' or m.opts.get('write', 'set') != 'set':
                continue
            init = m.opts.get('default', m.opts.get('init'))
            if m.type == 'bool':
                texts = ['1', 'true'] if init in ('true', '1') else ['0', 'false']
            elif m.type in ('string', 'xstring'):
                texts = [init or '']
            elif m.type in ('int', 'uint', 'double', 'date'):
                texts = [init or '0']
            else:
                continue
            elements.setdefault(m.qname, sorted(set(elements.get(m.qname, []) + texts)))
    return json.dumps({'attributes': attributes, 'types': types, 'elements': elements,
                       'unordered': sorted(unordered), 'empty': {k: sorted(v) for k, v in empty.items()}},
                      indent=1, sort_keys=True) + '\n'


def gen_names(unit):
    lines = []
    for name in unit.class_order:
        c = unit.classes[name]
        lines.append(name)
        elements = [m.qname for m in c.members if m.qname]
        elements += [a[0] for m in c.members if m.what == 'ordered' for a in m.alternatives]
        for title, items in (('element', elements),
                             ('attribute', [m.qname for m in c.attrs])):
            sums = {}
            for q in items:
                sums.setdefault(byte_sum(q), []).append(q)
            for q in items:
                s = byte_sum(q)
                mark = '  collides with ' + ', '.join(x for x in sums[s] if x != q) if len(sums[s]) > 1 else ''
                lines.append(f'  {title} {q} {s}{mark}')
    for name in unit.enum_order:
        e = unit.enums[name]
        lines.append(f'enum {name} {e.prefix} {len(e.literals)}')
    return '\n'.join(lines) + '\n'
