"""The unit's definitions: enumeration tables and the registry, and per class its constructor,
Clear, CheckAssigned, dispatch of child elements and attributes, and writing; cut into batches of
about equal size, one translation unit each."""

from .cpp import (Writer, cpp_u16, cpp_u8, init_value, is_set_expr, list_class, qualified_class, read_attr_stmt,
                  read_text_stmt, stream_events, to_text_expr)
from .model import (POLICY_OBJECTS, TableError, byte_sum, carries_start_values, has_registry, has_root, opens,
                    root_declarations, stream_of)


def split_batches(unit, batches, size_of):
    """The classes in table order, cut into at most `batches` runs of about equal generated size."""
    names = list(unit.class_order)
    sizes = [size_of(n) for n in names]
    total = sum(sizes) or 1
    runs, run, done = [], [], 0
    for n, size in zip(names, sizes):
        run.append(n)
        done += size
        if len(runs) < batches - 1 and done >= total * (len(runs) + 1) / batches:
            runs.append(run)
            run = []
    runs.append(run)
    while len(runs) < batches:
        runs.append([])
    return runs


def source_name(unit, k, suffix=''):
    """File name of batch k (0-based): the first keeps the plain name."""
    return f'{unit.name}{suffix}.cpp' if k == 0 else f'{unit.name}{suffix}_{k + 1}.cpp'


def batch_files(unit, batches, suffix, per_class, write_file):
    """Files of `batches` translation units: per_class(name) gives the lines of a class, and
    write_file(k, run, w, lines) writes batch k around the lines of its run of classes."""
    lines = {name: per_class(name) for name in unit.class_order}
    files = {}
    for k, run in enumerate(split_batches(unit, batches, lambda n: len(lines[n]))):
        w = Writer()
        write_file(k, run, w, [line for name in run for line in lines[name]])
        files[source_name(unit, k, suffix)] = w.text()
    return files


def gen_sources(unit, prefix, batches=1):
    """The unit's definitions as `batches` translation units: the first holds the enumeration
    tables, the registry and the document class, and every one a run of the element classes."""

    def per_class(name):
        w = Writer()
        gen_class_source(unit.classes[name], unit, w)
        return w.lines

    def write_file(k, run, w, class_lines):
        source_preamble(unit, prefix, w)
        if k == 0:
            gen_unit_source(unit, w)
        w.extend(class_lines)
        if k == 0 and has_root(unit):
            gen_document_source(unit, w)
        w(f'}}  // namespace {unit.namespace}')

    return batch_files(unit, batches, '', per_class, write_file)


def source_preamble(unit, prefix, w):
    w.banner(unit)
    w(f'#include "{prefix}/{unit.name}.h"')
    w('')
    w('#include <cstdint>')
    w('')
    w('#include "xml/xml_values.h"')
    w('')
    w(f'namespace {unit.namespace} {{')
    w('')
    w('namespace {')
    w('// The local name of a qualified name; a namespace declaration has none.')
    w('[[maybe_unused]] std::string_view XpgLocalName(std::string_view q) {')
    w('  if (q.starts_with("xmlns")) return {};')
    w('  const auto colon = q.find(\':\');')
    w('  return colon == std::string_view::npos ? q : q.substr(colon + 1);')
    w('}')
    w('[[maybe_unused]] std::uint32_t XpgStrToUInt(std::u16string_view s) {')
    w('  std::uint32_t v = 0;')
    w('  return TryXmlStrToLongword(s, v) ? v : 0;')
    w('}')
    w('}  // namespace')
    w('')


def gen_unit_source(unit, w):
    for name in unit.enum_order:
        e = unit.enums[name]
        w(f'static const char16_t* const k{name}Literals[] = {{')
        w.wrapped(' ', [cpp_u16(lit) + ',' for lit in e.literals], 100, ' ')
        w('};')
        w(f'const TXpgEnumType {name}{{{cpp_u8(name)}, {cpp_u8(e.prefix)}, k{name}Literals, '
          f'{len(e.literals)}, {"true" if e.keys_as_written else "false"}}};')
        w('')
    if not has_registry(unit):
        return
    with w.definition(f'const TXpgEnumRegistry& {unit.registry}()'):
        w('  static const TXpgEnumRegistry registry = [] {')
        w('    TXpgEnumRegistry r;')
        for name in unit.enum_order:
            w(f'    r.Register({name});')
        w('    return r;')
        w('  }();')
        w('  return registry;')


def gen_document_source(unit, w):
    root = unit.classes['T__ROOT__']
    d = unit.document
    w(f'{d}::{d}() : TXPGDocBase({POLICY_OBJECTS[unit.policy]}), '
      'root_(std::make_unique<T__ROOT__>(this)) {}')
    w(f'{d}::~{d}() = default;')
    w(f'TXPGBase& {d}::RootObject() {{ return *root_; }}')
    for m in root.members:
        if m.what == 'child':
            getter = 'Get' + m.field[0].upper() + m.field[1:]
            w(f'{qualified_class(m.cls, unit)}* {d}::{getter}() {{')
            if m.mult in ('own', 'opt'):
                w(f'  return root_->{m.field}.get();')
            else:
                raise TableError('a root child must be own or opt')
            w('}')
    w('')


def gen_class_source(c, unit, w):
    n = c.name
    gen_constructor(c, unit, w)
    w(f'{n}::~{n}() = default;')
    w('')
    for m in c.members:
        if m.what == 'child' and m.mult in ('opt', 'lazylist'):
            t = qualified_class(m.cls, unit) + ('XpgList' if m.mult == 'lazylist' else '')
            with w.definition(f'{t}* {n}::Create_{m.field}()'):
                w(f'  {m.field} = std::make_unique<{t}>(Owner);')
                w(f'  return {m.field}.get();')
    if 'Clear' not in c.hand:
        gen_clear(c, unit, w)
    if 'CheckAssigned' not in c.hand:
        gen_check_assigned(c, unit, w)
    if c.is_root:
        gen_dispatch(c, unit, w, root=True)
    elif 'HandleElement' not in c.hand:
        gen_dispatch(c, unit, w, root=False)
    if not c.is_root and not c.is_group and 'HandleAttributes' not in c.hand:
        gen_handle_attributes(c, unit, w)
    if c.attrs:
        with w.definition(f'bool {n}::KnowsAttribute(std::string_view qname) const'):
            w('  return ' + ' || '.join(f'qname == {cpp_u8(m.qname)}' for m in c.attrs) + ';')
    if c.attrs and 'WriteAttributes' not in c.hand:
        gen_write_attributes(c, unit, w)
    if 'WriteElements' not in c.hand:
        gen_write_elements(c, unit, w)
    if c.text and 'ContentText' not in c.hand:
        t = c.text
        with w.definition(f'void {n}::ContentText(std::u16string& out) const'):
            if t.type == 'string':
                w(f'  out = {t.field};')
            else:
                w(f'  out.assign({to_text_expr(t, t.field, unit)});')
    if opens(c) and 'ReadContent' not in c.hand:
        with w.definition(f'void {n}::ReadContent(TXPGReader& reader)', unused=('reader',)):
            for line in c.onopen:
                w('  ' + line)
            if c.text:
                w(f'  if (reader.HasText()) {{ {read_text_stmt(c.text, c.text.field)} }}')
    if stream_of(c) and 'AfterTag' not in c.hand:
        gen_stream_after_tag(c, unit, w)


def gen_constructor(c, unit, w):
    n = c.name
    counts = c.opts.get('counts', f'{len([m for m in c.members])},{len(c.attrs)}').split(',')
    base = 'TXPGRootBase' if c.is_root else 'TXPGBase'
    base_args = f'owner, {counts[0]}' if c.is_root else f'owner, {counts[0]}, {counts[1]}'
    inits = [f'{m.field}(owner)' for m in c.members
             if (m.what == 'child' and m.mult == 'list') or m.what in ('any', 'ordered')]
    with w.definition(f'{n}::{n}(TXPGDocBase* owner) : {base}({base_args})' + ''.join(', ' + i for i in inits)):
        for m in c.attrs:
            if m.type == 'strlist' and 'init' in m.opts:
                w(f'  {m.field}.SetDelimitedText({cpp_u16(m.opts["init"])});')
        for m in c.members:
            if (m.what == 'child' and m.mult == 'own') or m.what in ('stream', 'group'):
                w(f'  {m.field} = std::make_unique<{qualified_class(m.cls, unit)}>(owner);')


def gen_stream_after_tag(c, unit, w):
    m = stream_of(c)
    ev, fetch, guard = stream_events(m, unit)
    f = m.field
    with w.definition(f'void {c.name}::AfterTag()'):
        w(f'  // An item\'s end tag: its start tag marked it read, so the event sees each item once.')
        with w.block(f'if ({f}->FAssigned != 0)'):
            if fetch:
                w('    ' + fetch)
            w(f'    if ({guard}{ev}{m.opts["read"]}) {ev}{m.opts["read"]}(*{f});')
            if 'read' in m.clear:
                w(f'    {f}->Clear();')
        w(f'  {f}->FAssigned = 0;')


def clear_stmt(m, unit):
    """What Clear does to a member, or None."""
    f = m.field
    if m.what in ('attr', 'text', 'value'):
        if 'of' in m.opts:
            return None
        if m.type == 'strlist' and 'init' in m.opts:
            return f'{f}.SetDelimitedText({cpp_u16(m.opts["init"])});'
        if m.type == 'strlist':
            return f'{f}.Clear();'
        if m.type in ('adjcoord', 'adjangle'):
            return f'{f} = TXpgAdjValue();'
        if m.type in ('string', 'xstring') and not m.opts.get('init'):
            # Streamed items are cleared for every element: no assignment of an empty text.
            return f'{f}.clear();'
        return f'{f} = {init_value(m, unit.policy)};'
    if m.what == 'child':
        return {'own': f'{f}->Clear();', 'opt': f'{f}.reset();', 'list': f'{f}.Clear();'}.get(
            m.mult, f'if ({f}) {f}->Clear();')
    return {'values': f'{f}.Clear();', 'any': f'{f}.Clear();', 'ordered': f'{f}.Clear();',
            'group': f'{f}->Clear();', 'marker': f'{f} = false;',
            'stream': f'{f}->Clear();  // the events stay'}.get(m.what)


def gen_clear(c, unit, w):
    with w.definition(f'void {c.name}::Clear()'):
        w('  FAssigned = 0;' if not c.is_root else '  TXPGRootBase::Clear();')
        if not c.is_root:
            w('  if (FKept) FKept.reset();  // seldom any: no call for the others')
        for m in c.own_members():
            stmt = clear_stmt(m, unit)
            if stmt:
                w('  ' + stmt)


def gen_check_assigned(c, unit, w):
    with w.definition(f'int {c.name}::CheckAssigned()'):
        if c.opts.get('assigned') == 'read':
            w('  const std::uint8_t xpg_read = FAssigned & xaRead;')
        w('  FAssigned = 0;')
        if c.kind == 'nowrite':
            w('  return 0;')
            return
        if 'requires' in c.opts:
            m = next(a for a in c.attrs if a.field == c.opts['requires'])
            w(f'  // Without {m.qname} the element is not written at all, whatever else it holds.')
            w(f'  if (!({is_set_expr(m, m.field, unit.policy)})) return 0;')
        if c.opts.get('elements') == 'always':
            w('  // Whenever written, the element holds its required children (empty ones included).')
            w('  FAssigned |= xaElements;')
        w('  int xpg_attributes = 0;')
        w('  int xpg_elements = 0;')
        w('  int xpg_content = 0;')
        for m in c.attrs:
            rule = m.opts.get('count', 'default')
            if 'of' in m.opts:
                w(f'  if ({m.opts["of"]}.Count() > 0) ++xpg_attributes;')
            elif rule == 'always':
                w('  ++xpg_attributes;')
            else:
                w(f'  if ({is_set_expr(m, m.field, unit.policy, rule)}) ++xpg_attributes;')
        if c.text:
            w(f'  if ({is_set_expr(c.text, c.text.field, unit.policy)}) ++xpg_content;')
        for m in c.members:
            gen_count_elements(m, unit, w)
        w('  if (xpg_attributes > 0) FAssigned |= xaAttributes;')
        if c.opts.get('assigned') == 'attrs':
            w('  FAssigned |= xaAttributes;')
        if c.opts.get('assigned') == 'always':
            w('  // Nothing set: still written, with the attributes that are always written.')
            gen_written_empty('xpg_attributes + xpg_content + xpg_elements == 0', w)
        if c.opts.get('assigned') == 'read':
            w('  // Read from a file: written back even when empty, and still known as read at the next save.')
            w('  FAssigned |= xpg_read;')
            gen_written_empty('xpg_read && xpg_attributes + xpg_content + xpg_elements == 0', w)
        w('  if (xpg_content > 0) FAssigned |= xaContent;')
        w('  if (xpg_elements > 0) FAssigned |= xaElements;')
        w('  return xpg_attributes + xpg_content + xpg_elements;')


def gen_written_empty(cond, w):
    """CheckAssigned's answer for an element written although it holds nothing."""
    with w.block(f'if ({cond})'):
        w('    FAssigned |= xaAttributes;')
        w('    return 1;')


def gen_count_elements(m, unit, w):
    """CheckAssigned's count of what an element member holds."""
    f = m.field
    if m.what == 'child':
        items = f' + {f}{"." if m.mult == "list" else "->"}Count()' if m.opts.get('count') == 'items' else ''
        w({'own': f'  xpg_elements += {f}->CheckAssigned();',
           'opt': f'  if ({f}) xpg_elements += {f}->CheckAssigned();',
           'list': f'  xpg_elements += {f}.CheckAssigned(){items};'}.get(
            m.mult, f'  if ({f}) xpg_elements += {f}->CheckAssigned(){items};'))
    elif m.what == 'stream':
        gen_count_stream(m, unit, w)
    elif m.what == 'value':
        w(f'  if ({is_set_expr(m, f, unit.policy)}) ++xpg_elements;')
    elif m.what in ('values', 'group', 'any', 'ordered', 'marker'):
        w({'values': f'  xpg_elements += {f}.GetCount();', 'group': f'  xpg_elements += {f}->CheckAssigned();',
           'any': f'  xpg_elements += {f}.Count();', 'ordered': f'  xpg_elements += {f}.CheckAssigned();',
           'marker': f'  if ({f}) ++xpg_elements;'}[m.what])


def gen_count_stream(m, unit, w):
    """What makes a stream's owner present: an item, always, a write event, or the event's answer."""
    rule = m.opts.get('count', 'item')
    ev, fetch, guard = stream_events(m, unit)
    if rule == 'item':
        w(f'  xpg_elements += {m.field}->CheckAssigned();')
    elif rule == 'always':
        w(f'  ++xpg_elements;  // written even without items')
    elif rule == 'event':
        w.fetched_block(fetch, [f'if ({guard}{ev}{m.opts["write"]}) ++xpg_elements;  // items come from the event'])
    else:
        w.fetched_block(fetch, ['// Asked without an item, the event tells whether there are any.',
                                'bool xpg_more = false;',
                                f'if ({guard}{ev}{m.opts["write"]}) {ev}{m.opts["write"]}(nullptr, xpg_more);',
                                'if (xpg_more) ++xpg_elements;'])


def read_object_stmts(o, opened, returned=None):
    """The end of a dispatch case that made or took object `o`: read its own tag's content, mark it
    read, hand it back (as `returned` when given)."""
    return ([f'{o}->ReadContent(reader);'] if opened else []) + [f'{o}->FAssigned = xaRead;',
                                                                  f'return {returned or o};']


def dispatch_cases(c, unit):
    """(byte sum, qname, statements) for every member recognised by name."""
    cases = []
    for m in c.members:
        f = m.field
        if m.what == 'child':
            q = qualified_class(m.cls, unit)
            if m.mult == 'own':
                body = [f'TXPGBase* xpg_o = {f}.get();']
            elif m.mult == 'opt':
                body = [f'if (!{f}) {f} = std::make_unique<{q}>(Owner);', f'TXPGBase* xpg_o = {f}.get();']
            elif m.mult == 'list':
                body = [f'auto* xpg_o = {f}.Add();']
            else:
                body = [f'if (!{f}) {f} = std::make_unique<{list_class(m.cls, unit)}>(Owner);',
                        f'auto* xpg_o = {f}->Add();']
            if opens(m.cls):
                body.append(f'static_cast<{q}*>(xpg_o)->ReadContent(reader);')
            body += read_object_stmts('xpg_o', False)
        elif m.what == 'stream':
            # An item cleared after its event (clear=read) starts every item clean already: its
            # start tag need not clear it a second time.
            body = [] if 'read' in m.clear else [f'{f}->Clear();']
            body += read_object_stmts(f, opens(m.cls), f'{f}.get()')
        elif m.what == 'value':
            if m.type.startswith('enum:') or m.type in ('strlist', 'adjcoord', 'adjangle'):
                raise TableError(f'{m.line}: value members hold scalar types only')
            space = 'true' if m.opts.get('space') else 'false'
            # Value elements seldom carry attributes: the report is called only for some.
            # seen=<member>: a hand-written flag set when the element is met, also without text.
            body = ([f'{m.opts["seen"]} = true;'] if m.opts.get('seen') else []) + [
                read_text_stmt(m, f),
                f'if (reader.Attributes.GetCount() > 0) TakeValueAttributes(reader, {space}); '
                'else reader.AttributesTaken();', 'return this;']
        elif m.what == 'values':
            conv = {'u32': 'reader.GetText()', 'bool': 'reader.GetText()', 'str': 'reader.GetText()',
                    'ext': 'XmlStrToFloatDef(reader.GetText(), 0)',
                    'date': 'XmlStrToDateTime(reader.GetText())'}[m.type]
            body = [f'{f}.Add({conv});', 'return this;']
        elif m.what == 'marker':
            body = [f'{f} = true;', 'return this;']
        elif m.what == 'ordered':
            for q, _, alt in m.alternatives:
                cq = qualified_class(alt, unit)
                body = [f'auto* xpg_o = {f}.Add<{cq}>({cpp_u16(q)});'] + read_object_stmts('xpg_o', opens(alt))
                cases.append((byte_sum(q), q, body))
            continue
        else:
            continue
        cases.append((byte_sum(m.qname), m.qname, body))
    return cases


def gen_dispatch(c, unit, w, root):
    head = f'TXPGBase* {c.name}::DispatchRoot(TXPGReader& reader)' if root else \
        f'TXPGBase* {c.name}::HandleElement(TXPGReader& reader)'
    with w.definition(head, unused=('reader',)):
        cases = dispatch_cases(c, unit)
        if cases:
            w('  const std::string_view xpg_name = reader.RawQualifiedName();')
            w.name_switch('  ', 'reader.TagByteSum()', 'xpg_name', cases, 'XpgNameIs({name}, {literal})')
        for m in c.members:
            if m.what == 'group':
                w(f'  if (TXPGBase* xpg_o = {m.field}->HandleElement(reader)) return xpg_o;')
        anys = [m for m in c.members if m.what == 'any']
        if anys:
            f = anys[0].field
            w(f'  TXPGAnyElement* xpg_kept = {f}.Add(reader.GetQualifiedName(), reader.GetText());')
            w('  xpg_kept->FAssigned = xaRead;')
            w('  return xpg_kept;')
        elif root:
            w('  ReportUnknownElement(reader);')
            w('  return nullptr;')
        elif c.is_group:
            w('  return nullptr;')
        elif c.opts.get('children') == 'absorb':
            w('  reader.AttributesTaken();  // an absorbed element\'s attributes are not this object\'s')
            w('  return this;')
        else:
            w('  ReportUnknownElement(reader);')
            w('  return this;')


def gen_handle_attributes(c, unit, w):
    mode = c.opts.get('attrs', 'all')
    keep = f'KeepAttribute(a, i, {"false" if mode == "lenient" else "true"});'
    with w.definition(f'void {c.name}::HandleAttributes(TXpgXMLAttributeList& a)'):
        if mode == 'first':
            m = c.attrs[0]
            w('  if (a.GetCount() == 0) return;')
            w('  TXpgAttrName xpg_name(a, 0);')
            w(f'  if (xpg_name == {cpp_u8(m.qname)}) {{')
            w('    const int i = 0;')
            w('    ' + read_attr_stmt(m, unit))
            w('  } else {')
            w('    ReportUnknownAttribute(a.GetName(0));')
            w('  }')
            return
        with w.block('for (int i = 0; i < a.GetCount(); ++i)'):
            if not c.attrs:
                w('    ' + keep)
                return
            w('    TXpgAttrName xpg_name(a, i);')
            cases = [(byte_sum(m.qname), m.qname,
                      [f'continue;  // counted from {m.opts["of"]} when written'] if 'of' in m.opts
                      else [read_attr_stmt(m, unit), 'continue;']) for m in c.attrs]
            w.name_switch('    ', 'xpg_name.Sum()', 'xpg_name', cases)
            for m in c.attrs:
                if m.opts.get('match') == 'local':
                    local = m.qname.split(':')[-1]
                    w(f'    // Under any prefix: the name as written is not checked, its local name is.')
                    with w.block(f'if (XpgLocalName(xpg_name.Bytes()) == {cpp_u8(local)})', '    '):
                        w('      ' + read_attr_stmt(m, unit))
                        w('      continue;')
            w('    ' + keep)


def gen_write_attributes(c, unit, w):
    with w.definition(f'void {c.name}::WriteAttributes(TXpgWriteXML& writer)', unused=('writer',)):
        for m in c.attrs:
            rule = m.opts.get('write', 'set')
            if rule == 'never':
                continue
            if 'of' in m.opts or m.type in ('int', 'uint'):
                # Numbers go in as numbers: no text is made for them.
                number = f'{m.opts["of"]}.Count()' if 'of' in m.opts else m.field
                add = f'writer.AddIntAttribute({cpp_u16(m.qname)}, {number});'
            elif m.type == 'double':
                add = f'writer.AddFloatAttribute({cpp_u16(m.qname)}, {m.field});'
            else:
                add = f'writer.AddAttribute({cpp_u16(m.qname)}, {to_text_expr(m, m.field, unit)});'
            if rule == 'always':
                w('  ' + add)
            elif 'of' in m.opts:
                w(f'  if ({m.opts["of"]}.Count() > 0) {add}')
            else:
                w(f'  if ({is_set_expr(m, m.field, unit.policy)}) {add}')


def gen_stream_write(m, unit, w):
    """The pull loop: the write event fills the reused item until it leaves more false."""
    f = m.field
    ev, fetch, guard = stream_events(m, unit)
    qn = cpp_u16(m.qname)
    event = ev + m.opts['write']
    arg = f'{f}.get()' if m.opts.get('count') == 'probe' else f'*{f}'
    with w.block(''):
        if fetch:
            w('    ' + fetch)
        with w.block(f'while ({guard}{event})', '    '):
            if 'write-before' in m.clear:
                w(f'      {f}->Clear();')
            w('      bool xpg_more = false;')
            w(f'      {event}({arg}, xpg_more);')
            w('      if (!xpg_more) break;')
            if m.opts.get('skip') == 'unassigned':
                w(f'      if ({f}->CheckAssigned() == 0) continue;  // nothing to write: not even its tag')
            else:
                w(f'      {f}->CheckAssigned();')
            if m.opts.get('form') == 'open':
                w(f'      {f}->WriteAttributes(writer);')
                w(f'      {f}->WriteKeptAttributes(writer);')
                w(f'      writer.WriteTagStart({qn});')
                w(f'      {f}->WriteElements(writer);')
                w('      writer.WriteTagEnd();')
            else:
                w(f'      XpgWriteElementOf(writer, {qn}, *{f});')
            if 'write-after' in m.clear:
                w(f'      {f}->Clear();')


def gen_write_elements(c, unit, w):
    with w.definition(f'void {c.name}::WriteElements(TXpgWriteXML& writer)', unused=('writer',)):
        if c.is_root:
            pairs = root_declarations(c.opts.get('declare', ''))
            if pairs:
                listed = ', '.join(f'{{{cpp_u16("xmlns:" + p)}, {cpp_u16(u)}}}' for p, u in pairs)
                w(f'  WriteRootAttributes(writer, {{{listed}}});')
            else:
                w('  WriteRootAttributes(writer);')
            w('  bool xpg_any = false;')
        for m in c.members:
            gen_write_member(c, m, unit, w)
        if c.is_root:
            p = c.opts.get('primary')
            if p:
                m = next(x for x in c.members if x.field == p)
                w(f'  // Nothing set: the document element is still written, as an empty element.')
                w(f'  if (!xpg_any && {p}) XpgWriteElement(writer, {cpp_u16(m.qname)}, *{p});')
            else:
                w('  (void)xpg_any;')


def gen_write_member(c, m, unit, w):
    """WriteElements' lines for one element member."""
    f = m.field
    if m.what == 'child':
        gen_write_child(c, m, unit, w)
    elif m.what == 'value':
        gen_write_value(m, unit, w, c)
    elif m.what == 'stream':
        gen_stream_write(m, unit, w)
    elif m.what == 'values':
        w(f'  {f}.WriteAsTags(writer, {cpp_u16(m.qname)});')
    elif m.what == 'group':
        w(f'  {f}->WriteElements(writer);')
    elif m.what in ('any', 'ordered'):
        w(f'  {f}.Write(writer);')
    elif m.what == 'marker':
        w(f'  if ({f}) writer.WriteTag({cpp_u16(m.qname)});')


def gen_write_child(c, m, unit, w):
    f = m.field
    qn = cpp_u16(m.qname)
    if m.mult == 'list':
        w(f'  {f}.Write(writer, {qn});')
        return
    if m.mult == 'lazylist':
        w(f'  if ({f}) {f}->Write(writer, {qn});')
        return
    cond = f'{f} && {f}->Assigned()'
    if c.is_root:
        with w.block(f'if ({cond})'):
            w(f'    XpgWriteElement(writer, {qn}, *{f});')
            w('    xpg_any = true;')
    elif m.opts.get('write') == 'always':
        w(f'  if ({cond}) {{')
        w(f'    XpgWriteElement(writer, {qn}, *{f});')
        w('  } else {')
        if carries_start_values(m.cls):
            # A fresh one carries the attributes that are always written at their start values.
            w(f'    {qualified_class(m.cls, unit)} xpg_missing(Owner);')
            w('    xpg_missing.CheckAssigned();')
            w(f'    XpgWriteElement(writer, {qn}, xpg_missing);  // written even when missing')
        else:
            w(f'    writer.WriteTag({qn});  // written even when missing')
        w('  }')
    else:
        w(f'  if ({cond}) XpgWriteElement(writer, {qn}, *{f});')


def gen_write_value(m, unit, w, c):
    rule = m.opts.get('write', 'set')
    if rule == 'never':
        return
    f = m.field
    qn = cpp_u16(m.qname)
    cond = is_set_expr(m, f, unit.policy)
    if m.opts.get('empty'):
        # Written, empty, also while an enumerated attribute holds a literal: an empty text that the
        # element's kind says is there (a cell of type "str" whose text is empty).
        field, literal = m.opts['empty'].split(':')
        a = next((x for x in c.attrs if x.field == field), None)
        if a is None or not a.type.startswith('enum:') or literal not in a.enum.literals:
            raise TableError(f'{m.line}: empty= names no enumerated attribute "{field}" with literal "{literal}"')
        cond = f'{cond} || {field} == {a.enum.literals.index(literal)}'
    stmts = []
    if m.opts.get('space'):
        stmts.append(f'if (XpgKeepsSpace({f})) writer.AddAttribute(u"xml:space", u"preserve");')
    if m.type == 'xstring':
        # Escaped as XML and for the _xHHHH_ escapes in one pass.
        text = f'writer.WriteTagXText({qn}, {f});'
    else:
        text = f'writer.WriteTagText({qn}, {to_text_expr(m, f, unit)});'
    if rule == 'always' and m.type in ('string', 'xstring'):
        stmts.append(f'if ({f}.empty()) writer.WriteTag({qn}); else {text}')
    else:
        stmts.append(text)
    with w.block('' if rule == 'always' else f'if ({cond})'):
        for st in stmts:
            w('    ' + st)
