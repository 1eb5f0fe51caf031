"""How the model is spelt in C++: literals, types, start values, conversions to and from text, and
the writer of generated lines with the blocks every emitter uses."""

import contextlib
import os

from .model import CPP_KEYWORDS, POLICY_DEFAULTS, TableError


def cpp_u16(s):
    out = []
    for ch in s:
        o = ord(ch)
        if ch in '"\\':
            out.append('\\' + ch)
        elif 32 <= o < 127:
            out.append(ch)
        else:
            out.append('\\u%04X' % o if o < 0x10000 else '\\U%08X' % o)
    return 'u"' + ''.join(out) + '"'


def cpp_u8(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def enum_ctype(e):
    return 'std::uint8_t' if e.store == 'u8' else 'std::uint16_t'


def qualified_enum(e, unit):
    if e.unit is unit:
        return e.name
    return e.unit.namespace + '::' + e.name


def qualified_class(c, unit):
    if c.unit is unit:
        return c.name
    return c.unit.namespace + '::' + c.name


def list_class(c, unit):
    return qualified_class(c, unit) + 'XpgList'


def literal_constant(lit):
    """The C++ name of a literal's constant: the literal, after a `_` when it starts with a digit
    ("3Arrows") and before one when it is a keyword ("double")."""
    if lit[0].isdigit():
        return '_' + lit
    return lit + '_' if lit in CPP_KEYWORDS else lit


def enum_literal_namespace(e):
    return e.name + '_'


def field_ctype(m):
    t = m.type
    if t.startswith('enum:'):
        return enum_ctype(m.enum)
    return {'string': 'std::u16string', 'xstring': 'std::u16string', 'int': 'std::int32_t', 'uint': 'std::uint32_t',
            'hex': 'std::uint32_t', 'argb': 'std::int64_t', 'bool': 'bool', 'tribool': 'std::uint8_t', 'double': 'double',
            'date': 'TDateTime', 'strlist': 'TStringXpgList', 'adjcoord': 'TXpgAdjValue',
            'adjangle': 'TXpgAdjValue'}[t]


def init_value(m, policy, key='init'):
    """C++ expression of the value a field starts with (its default or its unset value); with
    key='default', of the value at which it is not written (the start value unless given)."""
    t = m.type
    init = m.opts.get(key, m.opts.get('init'))
    pol = POLICY_DEFAULTS[policy]
    if t.startswith('enum:'):
        if init is not None:
            return str(m.enum.literals.index(init))
        return str(m.enum.unset)
    if t in ('string', 'xstring'):
        return cpp_u16(init or '')
    if t in ('strlist', 'adjcoord', 'adjangle'):
        return None
    if init is None:
        init = pol[t]
    if t == 'int':
        return 'XPG_UNSET_INT' if init == 'unset' else str(int(init, 0))
    if t in ('uint', 'hex'):
        return 'XPG_UNSET_HEX' if init == 'unset' else hex(int(init, 0)) + 'u'
    if t == 'argb':
        # 64-bit storage: the unset value -1 lies outside every colour, opaque white included.
        return '-1' if init == 'unset' else hex(int(init, 16))
    if t == 'bool':
        if init == 'unset':
            raise TableError(f'{m.line}: a bool cannot be unset; use tribool')
        return {'true': 'true', 'false': 'false', '1': 'true', '0': 'false'}[init]
    if t == 'tribool':
        return {'unset': '2', '2': '2', 'true': '1', '1': '1', 'false': '0', '0': '0'}[init]
    if t in ('double', 'date'):
        if init in ('nan', 'unset'):
            return 'XpgUnsetDouble()'
        return repr(float(init))
    raise TableError(f'{m.line}: no init for {t}')


def field_declaration(m, policy, comment):
    """A field with its start value, for a class declaration."""
    init = init_value(m, policy)
    return f'  {field_ctype(m)} {m.field}' + (f' = {init};' if init is not None else ';') + f'  // {comment}'


def is_set_expr(m, expr, policy, key='default'):
    """C++ test: the field differs from the value at which it is not written (key='init': from
    the value it started with)."""
    t = m.type
    if t == 'strlist':
        return f'{expr}.GetCount() > 0'
    if t in ('adjcoord', 'adjangle'):
        return f'{expr}.Kind != -1'
    init = init_value(m, policy, key)
    if t in ('string', 'xstring'):
        return f'!{expr}.empty()' if init == 'u""' else f'{expr} != {init}'
    if t in ('double', 'date') and init == 'XpgUnsetDouble()':
        return f'!XpgIsUnsetDouble({expr})'
    return f'{expr} != {init}'


def from_text_expr(m, text):
    t = m.type
    fallback = m.opts.get('fallback')
    if t == 'string':
        return text
    if t == 'int':
        return f'XmlStrToIntDef({text}, {int(fallback or "0", 0)})'
    if t == 'uint':
        return f'XpgStrToUInt({text})'
    if t == 'hex':
        return f'static_cast<std::uint32_t>(XmlStrToIntDef(u"$" + std::u16string({text}), 0))'
    if t == 'argb':
        return f'static_cast<std::int64_t>(static_cast<std::uint32_t>(XmlStrToIntDef(u"$" + std::u16string({text}), 0)))'
    if t == 'bool':
        return f'XmlStrToBoolDef({text}, {"true" if fallback in ("true", "1") else "false"})'
    if t == 'tribool':
        return f'static_cast<std::uint8_t>(XmlStrToBoolDef({text}, false) ? 1 : 0)'
    if t == 'double':
        return f'XmlStrToFloatDef({text}, {float(fallback or "0")!r})'
    if t == 'date':
        return f'XmlStrToDateTime({text})'
    raise TableError(f'{m.line}: {t} cannot be read from text here')


def to_text_expr(m, expr, unit):
    t = m.type
    if t == 'hex' and 'digits' in m.opts:
        return f'XmlIntToHex(static_cast<std::int32_t>({expr}), {int(m.opts["digits"])})'
    if t.startswith('enum:'):
        return f'{qualified_enum(m.enum, unit)}.Literal({expr})'
    return {'string': expr, 'xstring': f'XmlEncodeXEscapesView({expr})', 'int': f'XmlIntToStr({expr})',
            'uint': f'XmlIntToStr(static_cast<std::int64_t>({expr}))',
            'hex': f'XmlIntToHex(static_cast<std::int32_t>({expr}), 6)',
            'argb': f'XmlIntToHex(static_cast<std::int32_t>(static_cast<std::uint32_t>({expr})), 8)',
            'bool': f'XmlBoolToStr({expr})', 'tribool': f'XmlBoolToStr({expr} == 1)',
            'double': f'XmlFloatToStr({expr})', 'date': f'XmlDateTimeToStr({expr})',
            'strlist': f'{expr}.GetDelimitedText()', 'adjcoord': f'AdjCoordinateToStr({expr})',
            'adjangle': f'AdjAngleToStr({expr})'}[t]


def read_attr_stmt(m, unit, index='i'):
    """Statement that stores attribute `index` of list `a` into the field. Texts are decoded into
    the field's own storage, and numbers and flags written in plain ASCII are converted from their
    bytes: every cell and row of a sheet comes through here."""
    t = m.type
    val = f'a.GetValue({index})'
    f = m.field
    fallback = m.opts.get('fallback')
    if t.startswith('enum:'):
        return f'ReadEnum({qualified_enum(m.enum, unit)}, a, {index}, {f});'
    if t == 'strlist':
        return f'{f}.SetDelimitedText({val});'
    if t == 'adjcoord':
        return f'StrToAdjCoordinate({val}, {f});'
    if t == 'adjangle':
        return f'StrToAdjAngle({val}, {f});'
    if t == 'string':
        return f'a.GetValue({index}, {f});'
    if t == 'xstring':
        return f'a.GetValue({index}, {f}); XmlDecodeXEscapesInPlace({f});'
    if t == 'int':
        return f'{f} = a.GetIntDef({index}, {int(fallback or "0", 0)});'
    if t == 'bool':
        return f'{f} = a.GetBoolDef({index}, {"true" if fallback in ("true", "1") else "false"});'
    if t == 'tribool':
        return f'{f} = static_cast<std::uint8_t>(a.GetBoolDef({index}, false) ? 1 : 0);'
    if t == 'double':
        return f'{f} = a.GetFloatDef({index}, {float(fallback or "0")!r});'
    return f'{f} = {from_text_expr(m, val)};'


def read_text_stmt(m, field):
    """Statement that stores the current element's text into the field. Strings reuse the
    field's storage, so that an item read again and again allocates nothing."""
    if m.type == 'string':
        return f'reader.GetText({field});'
    if m.type == 'xstring':
        return f'reader.GetEscapedText({field});'
    return f'{field} = {from_text_expr(m, "reader.GetText()")};'


def stream_events(m, unit, obj='this'):
    """C++ prefix under which the stream's events live, the statement that fetches their owner,
    and a guard that they are reachable."""
    if m.opts.get('events') == 'doc':
        return f'xpg_doc->', f'auto* xpg_doc = dynamic_cast<{unit.document}*>({obj}->Owner);', 'xpg_doc && '
    return '', '', ''


def stream_write_param(m, unit):
    q = qualified_class(m.cls, unit)
    return f'{q}* item' if m.opts.get('count') == 'probe' else f'{q}& item'


def stream_write_note(m):
    if m.opts.get('count') == 'probe':
        return 'called once with no item first, it only tells whether any item exists.'
    return 'leaving more false ends the items.'


class Writer:
    """The lines of one generated file; called with a line, it appends it."""

    def __init__(self):
        self.lines = []

    def __call__(self, line):
        self.lines.append(line)

    def extend(self, lines):
        self.lines.extend(lines)

    def text(self):
        return '\n'.join(self.lines) + '\n'

    def banner(self, unit):
        """The first line of every file the generator writes."""
        self('// Generated by tools/xpg-gen/xpg_gen.py from ' + os.path.basename(unit.path) + '. Do not edit.')

    @contextlib.contextmanager
    def definition(self, head, unused=()):
        """A function: `head {`, `(void)name;` for each parameter the body may leave unused, the
        body, `}` and a blank line."""
        self(head + ' {')
        for name in unused:
            self(f'  (void){name};')
        yield
        self('}')
        self('')

    @contextlib.contextmanager
    def block(self, head, indent='  '):
        """`head {` ... `}` at an indent; an empty head opens a bare scope."""
        self(f'{indent}{head} {{' if head else f'{indent}{{')
        yield
        self(f'{indent}}}')

    def fetched_block(self, fetch, lines, indent='  '):
        """A scope that first fetches a stream's event owner (when its events live elsewhere)."""
        with self.block('', indent):
            if fetch:
                self(indent + '  ' + fetch)
            for line in lines:
                self(indent + '  ' + line)

    def name_switch(self, indent, sum_expr, name_expr, cases, compare='{name} == {literal}'):
        """A switch on a name's byte sum whose cases compare the whole name (with `compare`): cases
        are (sum, qualified name, statements); names with equal sums share a case."""
        by_sum = {}
        for s, q, body in cases:
            by_sum.setdefault(s, []).append((q, body))
        self(f'{indent}switch ({sum_expr}) {{')
        for s in sorted(by_sum):
            self(f'{indent}  case {s}:')
            for q, body in by_sum[s]:
                test = compare.format(name=name_expr, literal=cpp_u8(q))
                self(f'{indent}    if ({test}) {{')
                for b in body:
                    self(f'{indent}      {b}')
                self(f'{indent}    }}')
            self(f'{indent}    break;')
        self(f'{indent}  default:')
        self(f'{indent}    break;')
        self(f'{indent}}}')

    def wrapped(self, first, items, width, indent):
        """items after `first`, each with a leading blank, as few lines as keep within width; a
        new line starts with indent."""
        line = first
        for item in items:
            piece = ' ' + item
            if len(line) + len(piece) > width:
                self(line)
                line = indent
            line += piece
        self(line)
