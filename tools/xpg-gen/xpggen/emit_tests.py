"""Round-trip tests: every class gets a populated instance that is written, read back into a fresh
instance, compared member by member and written again to the same bytes; streaming containers
replay their items through their events, and the document is saved and loaded whole."""

from .cpp import Writer, cpp_u16, cpp_u8, init_value, qualified_class, stream_write_param
from .emit_source import batch_files
from .model import (POLICY_OBJECTS, element_names, has_root, hand_tested, populate_depth, round_trip_members,
                    stream_of)


def sample_value(m, unit, salt):
    t = m.type
    if t.startswith('enum:'):
        e = m.enum
        init = m.opts.get('init')
        ordinal = len(e.literals) - 1
        if init is not None and e.literals.index(init) == ordinal:
            ordinal = 0
        return str(ordinal)
    if t == 'string':
        return cpp_u16(f'{m.field} <&"\u00e9{salt}>')
    if t == 'xstring':
        # a control character and a literal escape: both must come back as they were
        return cpp_u16(f'{m.field} <&"\u00e9{salt}\x01_x0041_>')
    if t == 'int':
        return str(7 + salt) if init_value(m, unit.policy) != str(7 + salt) else str(8 + salt)
    if t in ('uint',):
        return str(4000000000 + salt) + 'u'
    if t == 'hex':
        return hex(0x12AB30 + salt) + 'u'
    if t == 'argb':
        return '0xFFFFFFFF'
    if t == 'bool':
        return 'false' if init_value(m, unit.policy) == 'true' else 'true'
    if t == 'tribool':
        return '1'
    if t in ('double',):
        return str(1.5 + salt) if init_value(m, unit.policy) != str(1.5 + salt) else '2.25'
    if t == 'date':
        return '45292.5'
    return None


def gen_test_sources(unit, prefix, batches=1):
    """The round-trip tests as `batches` translation units, cut like the classes: each holds the
    populate and compare helpers and the tests of its run; the first also the document's test."""

    def per_class(name):
        w = Writer()
        gen_populate(unit.classes[name], unit, w)
        gen_equal(unit.classes[name], unit, w)
        return w.lines

    def write_file(k, run, w, helpers):
        w.banner(unit)
        w(f'#include "{prefix}/{unit.name}.h"')
        w('')
        w('#include <gtest/gtest.h>')
        w('')
        w('#include <memory>')
        w('#include <string>')
        w('#include <vector>')
        w('')
        w('#include "ooxml/binding/xpg_testing.h"')
        w('')
        w(f'namespace {unit.namespace} {{')
        w('namespace xpg_roundtrip {')
        w('')
        w('// Streaming containers get write events that yield items; off while a whole document is')
        w('// populated, whose reader has no events to hand the items to.')
        w('extern bool g_xpg_streams;')
        if k == 0:
            w('bool g_xpg_streams = true;')
        w('')
        for name in unit.class_order:
            w(f'void XpgPopulate({name}& o, int depth);')
            w(f'::testing::AssertionResult XpgEqual(const {name}& a, const {name}& b);')
        w('')
        w.extend(helpers)
        w('}  // namespace xpg_roundtrip')
        w('namespace {')
        w('using namespace xpg_roundtrip;')
        w('')
        gen_run_tests(unit, run, w)
        if k == 0 and has_root(unit):  # a unit of classes only has no document
            gen_document_test(unit, w)
        w('}  // namespace')
        w(f'}}  // namespace {unit.namespace}')

    return batch_files(unit, batches, '_roundtrip_tests', per_class, write_file)


def gen_run_tests(unit, run, w):
    policy = POLICY_OBJECTS[unit.policy]
    elem_names = element_names(unit)
    for name in run:
        c = unit.classes[name]
        if c.is_root:
            continue
        test = f'TEST({unit.name}_roundtrip, {name})'
        if c.kind == 'nowrite':
            with w.definition(test):
                w(f'  XpgProbeDoc doc({policy});')
                w(f'  {name} a(&doc);')
                w('  XpgPopulate(a, 2);')
                w('  EXPECT_EQ(a.CheckAssigned(), 0) << "a class that is never written counts nothing";')
            continue
        if hand_tested(c):
            continue  # hand-written classes get hand-written tests
        qname = elem_names.get(name, 'x')
        st = stream_of(c)
        if st and not hand_tested(st.cls):
            gen_stream_test(c, st, unit, policy, qname, w)
            continue
        with w.definition(test):
            w(f'  XpgProbeDoc doc({policy});')
            w(f'  {name} a(&doc);')
            w('  // Streaming containers below have their own tests; here they get no items, since the')
            w('  // copy read back has no events to hand them to.')
            w('  g_xpg_streams = false;')
            w('  XpgPopulate(a, 2);')
            w('  g_xpg_streams = true;')
            group = 'true' if c.is_group else 'false'
            w(f'  const std::string first = XpgWriteProbe(a, {cpp_u16(qname)}, {group});')
            w(f'  {name} b(&doc);')
            w(f'  XpgReadProbe(doc, b, first, {group});')
            w('  EXPECT_EQ(doc.Reports(), 0) << doc.LastReport();')
            w('  EXPECT_TRUE(XpgEqual(a, b)) << first;')
            w(f'  EXPECT_EQ(XpgWriteProbe(b, {cpp_u16(qname)}, {group}), first);')
            w('  b.Clear();')
            w(f'  EXPECT_EQ(b.CheckAssigned(), {name}(&doc).CheckAssigned()) << "Clear returns to the start values";')


def gen_document_test(unit, w):
    # A root with hand-written operations decides itself what a save writes: hand-written tests.
    if not unit.class_order or hand_tested(unit.classes['T__ROOT__']):
        return
    d = unit.document
    with w.definition(f'TEST({unit.name}_roundtrip, {d})'):
        w(f'  {d} a;')
        w('  g_xpg_streams = false;')
        w('  XpgPopulate(a.Root(), 3);')
        w('  g_xpg_streams = true;')
        w('  const std::string first = XpgSave(a);')
        w(f'  {d} b;')
        w('  int reports = 0;')
        w('  b.Errors.SetOnError([&](TXpgPErrors&) { ++reports; });')
        w('  XpgLoad(b, first);')
        w('  EXPECT_EQ(reports, 0) << ToUtf8(b.Errors.LastError());')
        w('  EXPECT_TRUE(XpgEqual(a.Root(), b.Root())) << first;')
        w('  EXPECT_EQ(XpgSave(b), first);')


def gen_write_event_head(w, head, m, unit, indent, first_answer):
    """The head of a write event that a test gives a stream: the lambda (`head` and its parameters)
    and, for an event that is first asked without an item, its answer then."""
    w(f'{head}({stream_write_param(m, unit)}, bool& more) {{')
    if m.opts.get('count') == 'probe':
        w(f'{indent}if (!item) {{')
        w(f'{indent}  more = {first_answer};')
        w(f'{indent}  return;')
        w(f'{indent}}}')


def gen_stream_test(c, m, unit, policy, qname, w):
    """A streaming container: its write event yields two populated items; read back, each item
    is captured as written by the read event; written again, the event replays the captured
    items, and the output must be the same bytes."""
    name = c.name
    iq = cpp_u16(m.qname)
    doc_events = m.opts.get('events') == 'doc'
    probe = m.opts.get('count') == 'probe'
    with w.definition(f'TEST({unit.name}_roundtrip, {name})'):
        w(f'  XpgProbeDoc doc({policy});')
        owner = '&doc'
        if doc_events:
            # the events belong to the unit's document, so the objects must be owned by one
            w(f'  {unit.document} host;')
            w('  int host_reports = 0;')
            w('  host.Errors.SetOnError([&](TXpgPErrors&) { ++host_reports; });')
            owner = '&host'
        ev = 'host.' if doc_events else 'b.'
        w(f'  {name} a({owner});')
        w('  XpgPopulate(a, 1);')
        w(f'  const std::string first = XpgWriteProbe(a, {cpp_u16(qname)}, false, true);')
        w(f'  {name} b({owner});')
        w('  std::vector<std::string> items;')
        w(f'  {ev}{m.opts["read"]} = [&](auto& item) {{ items.push_back(XpgWriteProbe(item, {iq}, false)); }};')
        w('  XpgReadProbe(doc, b, first, false);')
        w('  EXPECT_EQ(doc.Reports(), 0) << doc.LastReport();')
        if doc_events:
            w('  EXPECT_EQ(host_reports, 0) << ToUtf8(host.Errors.LastError());')
        w('  EXPECT_EQ(items.size(), 2u) << first;')
        w('  EXPECT_TRUE(XpgEqual(a, b)) << first;')
        w('  std::size_t next = 0;')
        gen_write_event_head(w, f'  {ev}{m.opts["write"]} = [&]', m, unit, '    ', 'next < items.size()')
        w('    if (next == items.size()) return;')
        w(f'    item{"->" if probe else "."}Clear();')
        w(f'    XpgReadProbe(doc, {"*" if probe else ""}item, items[next++], false);')
        w('    more = true;')
        w('  };')
        w(f'  EXPECT_EQ(XpgWriteProbe(b, {cpp_u16(qname)}, false, true), first);')
        w('  EXPECT_EQ(next, items.size());')
        w('  b.Clear();')
        if not doc_events:
            w(f'  EXPECT_TRUE(b.{m.opts["write"]}) << "Clear keeps the events";')


def gen_populate(c, unit, w):
    with w.definition(f'void XpgPopulate({c.name}& o, int depth)', unused=('o', 'depth')):
        for salt, m in round_trip_members(c):
            gen_populate_member(c, m, unit, salt, w)


def gen_populate_member(c, m, unit, salt, w):
    f = m.field
    if m.what in ('attr', 'text', 'value'):
        if m.what == 'text' and any(x.what != 'attr' for x in c.members):
            return  # text before children is not kept apart from layout
        if m.type == 'strlist':
            w(f'  o.{f}.Add(u"a{salt}");')
            w(f'  o.{f}.Add(u"b{salt}");')
        elif m.type in ('adjcoord', 'adjangle'):
            w(f'  o.{f}.Kind = 1;')
            w(f'  o.{f}.Text = u"adj{salt}";')
        else:
            w(f'  o.{f} = {sample_value(m, unit, salt)};')
    elif m.what == 'child':
        gen_populate_child(m, unit, w)
    elif m.what == 'values':
        sample = {'u32': ['1u', '4294967295u'], 'ext': ['1.5', '-2.0'],
                  'str': [cpp_u16('x&y'), cpp_u16('\u00e9')], 'date': ['45292.5', '1.25'],
                  'bool': ['true', 'false']}[m.type]
        for s in sample:
            w(f'  o.{f}.Add({s});')
    elif m.what == 'group':
        if m.cls.unit is unit:
            w(f'  if (depth > 0) XpgPopulate(*o.{f}, depth - 1);')
    elif m.what == 'any':
        w(f'  XpgPopulateAny(o.{f});')
    elif m.what == 'marker':
        w(f'  o.{f} = true;')
    elif m.what == 'stream':
        gen_populate_stream(m, unit, w)
    elif m.what == 'ordered':
        w('  if (depth > 0) {')
        # every kind once, in reverse table order, so that the order itself is checked
        for q, _, alt in reversed(m.alternatives):
            if alt.unit is unit:
                w(f'    XpgPopulate(*o.{f}.Add<{alt.name}>({cpp_u16(q)}), depth - 1);')
        w('  }')


def gen_populate_child(m, unit, w):
    f = m.field
    if m.cls.unit is not unit or hand_tested(m.cls):
        # A required child of another unit is made as it is, so that the first write
        # shows what reading it back gives rather than the empty element of a missing one.
        if m.mult == 'opt' and m.opts.get('write') == 'always':
            w(f'  if (depth > 0) o.Create_{f}();')
        return
    if m.mult == 'own':
        w(f'  if (depth > 0) XpgPopulate(*o.{f}, depth - 1);')
    elif m.mult == 'opt':
        # An optional child that holds nothing is not written, so it is made only where
        # the depth left lets it hold something.
        least = populate_depth(m.cls, unit)
        if least is not None:
            w(f'  if (depth > {least}) XpgPopulate(*o.Create_{f}(), depth - 1);')
    elif m.mult == 'list':
        w(f'  if (depth > 0) for (int k = 0; k < 2; ++k) XpgPopulate(*o.{f}.Add(), depth - 1);')
    else:
        w(f'  if (depth > 0) {{')
        w(f'    o.Create_{f}();')
        w(f'    for (int k = 0; k < 2; ++k) XpgPopulate(*o.{f}->Add(), depth - 1);')
        w('  }')


def gen_populate_stream(m, unit, w):
    """A write event that yields two populated items, then no more."""
    if m.cls.unit is not unit or hand_tested(m.cls):
        return
    probe = m.opts.get('count') == 'probe'
    w('  if (depth > 0 && g_xpg_streams) {')
    w('    // two populated items, then no more')
    w('    auto left = std::make_shared<int>(2);')
    if m.opts.get('events') == 'doc':
        w(f'    if (auto* xpg_doc = dynamic_cast<{unit.document}*>(o.Owner))')
        head = f'      xpg_doc->{m.opts["write"]} = [left, depth]'
    else:
        head = f'    o.{m.opts["write"]} = [left, depth]'
    gen_write_event_head(w, head, m, unit, '      ', '*left > 0')
    w('      if (*left == 0) return;')
    w('      --*left;')
    w(f'      {"item->" if probe else "item."}Clear();')
    w(f'      XpgPopulate({"*item" if probe else "item"}, depth - 1);')
    w('      more = true;')
    w('    };')
    w('  }')


def gen_equal(c, unit, w):
    with w.definition(f'::testing::AssertionResult XpgEqual(const {c.name}& a, const {c.name}& b)',
                      unused=('a', 'b')):
        for _, m in round_trip_members(c):
            gen_equal_member(c, m, unit, w)
        w('  return ::testing::AssertionSuccess();')


def gen_equal_member(c, m, unit, w):
    f = m.field
    label = cpp_u8(f'{c.name}.{f}')
    if m.what in ('attr', 'text', 'value'):
        if m.type == 'strlist':
            w(f'  if (a.{f}.GetDelimitedText() != b.{f}.GetDelimitedText()) return XpgDiffer({label});')
        elif m.type in ('double', 'date'):
            w(f'  if (!XpgSameDouble(a.{f}, b.{f})) return XpgDiffer({label});')
        else:
            w(f'  if (!(a.{f} == b.{f})) return XpgDiffer({label});')
    elif m.what == 'child':
        gen_equal_child(m, unit, label, w)
    elif m.what == 'values':
        w(f'  if (!XpgSameList(a.{f}, b.{f})) return XpgDiffer({label});')
    elif m.what == 'group':
        if m.cls.unit is unit:
            w(f'  if (auto r = XpgEqual(*a.{f}, *b.{f}); !r) return r;')
    elif m.what == 'any':
        w(f'  if (!a.{f}.Equals(b.{f})) return XpgDiffer({label});')
    elif m.what == 'marker':
        w(f'  if (a.{f} != b.{f}) return XpgDiffer({label});')
    elif m.what == 'ordered':
        w(f'  if (a.{f}.Count() != b.{f}.Count()) return XpgDiffer({label});')
        w(f'  for (int k = 0; k < a.{f}.Count(); ++k) {{')
        w(f'    if (a.{f}.NameAt(k) != b.{f}.NameAt(k)) return XpgDiffer({label});')
        for q, _, alt in m.alternatives:
            if alt.unit is not unit:
                continue
            w(f'    if (a.{f}.NameAt(k) == {cpp_u16(q)})')
            w(f'      if (auto r = XpgEqual(*static_cast<const {alt.name}*>(a.{f}.GetItems(k)),')
            w(f'                            *static_cast<const {alt.name}*>(b.{f}.GetItems(k))); !r) return r;')
        w('  }')


def gen_equal_child(m, unit, label, w):
    f = m.field
    if m.cls.unit is not unit or hand_tested(m.cls):
        return
    if m.mult == 'own':
        w(f'  if (auto r = XpgEqual(*a.{f}, *b.{f}); !r) return r;')
    elif m.mult == 'opt' and m.opts.get('write') == 'always':
        # Written empty when missing, so read back it may exist holding nothing.
        w(f'  if (!a.{f} != !b.{f}) {{')
        w(f'    const auto* xpg_one = a.{f} ? a.{f}.get() : b.{f}.get();')
        w(f'    const {qualified_class(m.cls, unit)} xpg_empty(xpg_one->Owner);')
        w(f'    if (!XpgEqual(*xpg_one, xpg_empty)) return XpgDiffer({label});')
        w(f'  }} else if (a.{f}) {{')
        w(f'    if (auto r = XpgEqual(*a.{f}, *b.{f}); !r) return r;')
        w('  }')
    elif m.mult == 'opt':
        w(f'  if (!a.{f} != !b.{f}) return XpgDiffer({label});')
        w(f'  if (a.{f}) if (auto r = XpgEqual(*a.{f}, *b.{f}); !r) return r;')
    elif m.mult == 'list':
        w(f'  if (a.{f}.Count() != b.{f}.Count()) return XpgDiffer({label});')
        w(f'  for (int k = 0; k < a.{f}.Count(); ++k)')
        w(f'    if (auto r = XpgEqual(*a.{f}.GetItems(k), *b.{f}.GetItems(k)); !r) return r;')
    else:
        w(f'  if ((a.{f} ? a.{f}->Count() : 0) != (b.{f} ? b.{f}->Count() : 0)) return XpgDiffer({label});')
        w(f'  for (int k = 0; a.{f} && k < a.{f}->Count(); ++k)')
        w(f'    if (auto r = XpgEqual(*a.{f}->GetItems(k), *b.{f}->GetItems(k)); !r) return r;')
