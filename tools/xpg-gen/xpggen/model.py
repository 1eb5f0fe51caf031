"""The table model: units, enumerations, classes and their members as the tables declare them, the
rules of the table format, and the questions the emitters ask of a checked unit."""

import re


class TableError(Exception):
    pass


class Loc:
    """Where a table line stands, for messages: file name and line number."""

    def __init__(self, path, no):
        self.path, self.no = path, no

    def __str__(self):
        return f'{self.path}:{self.no}'


class Enum:
    def __init__(self, name, prefix, store, unset, keys_as_written, literals, line):
        self.name, self.prefix, self.store, self.unset = name, prefix, store, unset
        self.keys_as_written, self.literals, self.line = keys_as_written, literals, line
        self.unit = None


class Member:
    """One line of a class: an attribute, the element's text, or an element member."""

    def __init__(self, what, field, qname, type_, opts, line):
        self.what, self.field, self.qname, self.type, self.opts, self.line = (
            what, field, qname, type_, opts, line)


class Class:
    def __init__(self, name, opts, line):
        self.name, self.opts, self.line = name, opts, line
        self.attrs, self.text, self.members, self.hand, self.extra = [], None, [], set(), []
        self.kind = opts.get('kind', 'element')
        self.unit = None
        self.onopen = []

    @property
    def is_group(self):
        return self.kind == 'group'

    @property
    def is_root(self):
        return self.kind == 'root'

    def own_members(self):
        """Attributes, the element's text and the element members, in table order."""
        return self.attrs + ([self.text] if self.text else []) + self.members


class Unit:
    def __init__(self, path):
        self.path = path
        self.name = None
        self.namespace = None
        self.policy = 'package'
        self.document = None
        self.registry = None
        self.enums = {}
        self.enum_order = []
        self.classes = {}
        self.class_order = []
        self.imports = []
        self.import_prefixes = {}  # import path -> include prefix of its generated header
        self.includes = []
        self.defaults = {}
        self.docmembers = []
        self.headers = []  # hand-written headers the generated header includes


POLICY_DEFAULTS = {
    # kind -> init (the value of a field that was never set) per unit policy
    'package': {'int': '0', 'uint': '0', 'hex': '0', 'argb': 'unset', 'bool': 'false', 'tribool': '2', 'double': '0',
                'date': '0', 'enum.store': 'u16', 'enum.unset': '255'},
    'spreadsheetml': {'int': '0', 'uint': '0', 'hex': 'unset', 'argb': 'unset', 'bool': 'false', 'tribool': '2',
                      'double': 'nan', 'date': '0', 'enum.store': 'u8', 'enum.unset': '255'},
    'drawingml': {'int': 'unset', 'uint': 'unset', 'hex': 'unset', 'argb': 'unset', 'bool': 'unset', 'tribool': '2',
                  'double': 'nan', 'date': '0', 'enum.store': 'u16', 'enum.unset': '65535'},
}
POLICY_OBJECTS = {'package': 'kXpgPackagePolicy', 'spreadsheetml': 'kXpgSpreadsheetPolicy',
                  'drawingml': 'kXpgDrawingPolicy'}

SCALAR_TYPES = {'string', 'xstring', 'int', 'uint', 'hex', 'argb', 'bool', 'tribool', 'double', 'date', 'strlist',
                'adjcoord', 'adjangle'}
MEMBER_KINDS = {'own', 'opt', 'list', 'lazylist'}
VALUE_LISTS = {'u32': 'TLongwordXpgList', 'ext': 'TExtendedXpgList', 'str': 'TStringXpgList',
               'date': 'TTDateTimeXpgList', 'bool': 'TBooleanXpgList'}
HAND_OPS = {'CheckAssigned', 'HandleElement', 'HandleAttributes', 'AfterTag', 'WriteAttributes',
            'WriteElements', 'Clear', 'ContentText', 'ReadContent'}
# Classes with these hand-written operations get hand-written tests; the generic round trip leaves
# them (and their place in their owners) alone.
HAND_TESTED = {'HandleElement', 'WriteElements', 'WriteAttributes', 'HandleAttributes', 'CheckAssigned',
               'AfterTag', 'ReadContent', 'Clear'}
IDENT = re.compile(r'^[A-Za-z_][A-Za-z0-9_]*$')
# Names the generated operations give their parameters and locals, which a field would hide.
RESERVED_FIELDS = {'reader', 'writer', 'o', 'depth'}
RESERVED_ATTR_FIELDS = {'a', 'i'}
CPP_KEYWORDS = {'alignas', 'alignof', 'and', 'asm', 'auto', 'bool', 'break', 'case', 'catch', 'char',
                'class', 'const', 'continue', 'default', 'delete', 'do', 'double', 'else', 'enum',
                'explicit', 'export', 'extern', 'false', 'float', 'for', 'friend', 'goto', 'if',
                'inline', 'int', 'long', 'mutable', 'namespace', 'new', 'not', 'operator', 'or',
                'private', 'protected', 'public', 'register', 'return', 'short', 'signed', 'sizeof',
                'static', 'struct', 'switch', 'template', 'this', 'throw', 'true', 'try', 'typedef',
                'typeid', 'typename', 'union', 'unsigned', 'using', 'virtual', 'void', 'volatile',
                'while', 'xor'}


def root_declarations(text):
    """The (prefix, namespace) pairs of a root's declare="p=uri ..." option."""
    pairs = []
    for item in text.split():
        prefix, eq, uri = item.partition('=')
        if not eq or not prefix or not uri or not prefix.replace('_', '').isalnum():
            raise TableError('declare takes prefix=namespace items')
        if any(p == prefix for p, _ in pairs):
            raise TableError(f'prefix {prefix} declared twice')
        pairs.append((prefix, uri))
    return pairs


def byte_sum(s):
    return sum(s.encode('utf-8'))


# ---------------------------------------------------------------------------------------------
# Questions the emitters ask of a checked unit


def has_root(unit):
    return 'T__ROOT__' in unit.classes


def has_registry(unit):
    """A unit whose classes only use the enumerations of the units it imports has no registry of
    its own (it would stand beside theirs under the same name)."""
    return bool(unit.enum_order) or not unit.imports


def stream_of(c):
    return next((m for m in c.members if m.what == 'stream'), None)


def opens_to(c, field):
    """An onopen rule of the class sets the field (so a value never written still reads back)."""
    return any(line.startswith(field + ' = ') for line in c.onopen)


def opens(c):
    """The class does something when its own start tag makes it current."""
    return bool(c.text) or 'ReadContent' in c.hand or bool(c.onopen)


def hand_tested(c):
    return bool(c.hand & HAND_TESTED)


def listed_classes(unit):
    res = []
    for name in unit.class_order:
        for m in unit.classes[name].members:
            if m.what == 'child' and m.mult in ('list', 'lazylist') and m.cls.unit is unit:
                if m.cls not in res:
                    res.append(m.cls)
    return res


def topo_order(unit):
    """Classes ordered so that a class held by value (a typed list member) comes after its items."""
    order, state = [], {}

    def visit(name):
        if state.get(name) == 2:
            return
        if state.get(name) == 1:
            return  # pointer cycles are fine: members are unique_ptr or lists of them
        state[name] = 1
        c = unit.classes[name]
        for m in c.members:
            if m.what == 'child' and m.mult == 'list' and m.cls.unit is unit:
                visit(m.cls.name)
        state[name] = 2
        order.append(name)

    for name in unit.class_order:
        visit(name)
    return order


def element_names(unit):
    names = {}
    for name in unit.class_order:
        c = unit.classes[name]
        if 'elem' in c.opts:
            names[name] = c.opts['elem']
    for name in unit.class_order:
        for m in unit.classes[name].members:
            if m.what in ('child', 'stream') and m.cls.unit is unit:
                names.setdefault(m.cls.name, m.qname)
    return names


def carries_start_values(c):
    """Whether an object of c holds, as made, an attribute it always writes (a "val" with a start
    value): a required child that is missing is then written with it rather than empty."""
    return any(a.opts.get('write') == 'always' and 'init' in a.opts for a in c.attrs) and not c.hand


def holds_something_at_depth_zero(c):
    """Populated with depth 0 (its own values only), an object of c is still written."""
    return (any(a.opts.get('write') != 'never' for a in c.attrs) or bool(c.text)
            or c.opts.get('assigned') in ('attrs', 'always')
            or any(m.what in ('any', 'marker', 'values', 'value') for m in c.members))


def populate_depth(c, unit, seen=()):
    """The least depth at which a populated object of c holds something it writes, or None when
    populating never fills it (its content is of another unit or hand-written)."""
    if c.unit is not unit or hand_tested(c) or c in seen:
        return None
    if holds_something_at_depth_zero(c):
        return 0
    best = None
    for m in c.members:
        if m.what == 'ordered' or (m.what == 'child' and m.mult in ('list', 'lazylist')):
            return 1  # items are written even when they hold nothing
        if m.what in ('child', 'group'):
            d = populate_depth(m.cls, unit, seen + (c,))
            if d is not None and (best is None or d + 1 < best):
                best = d + 1
    return best


def round_trip_members(c):
    """(position, member) of the members a populated object fills and a read one must give back,
    counted from 1 over all of them: not counts of lists, and not values never written unless the
    element's opening sets them."""
    for position, m in enumerate(c.own_members(), 1):
        if m.what in ('attr', 'text', 'value'):
            if 'of' in m.opts or (m.opts.get('write') == 'never' and not opens_to(c, m.field)):
                continue
        yield position, m
