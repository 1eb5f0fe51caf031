"""The unit's header: enumeration types and the constants of their literals, the element classes
and their typed lists, and the document class; and the header of the constants alone."""

from .cpp import (Writer, enum_ctype, enum_literal_namespace, field_declaration, literal_constant, list_class,
                  qualified_class, stream_write_note, stream_write_param)
from .model import VALUE_LISTS, TableError, has_registry, has_root, listed_classes, opens, stream_of, topo_order


def gen_header(unit, imported, prefix):
    w = Writer()
    w.banner(unit)
    w('#pragma once')
    w('')
    for inc in ('<cstdint>', '<functional>', '<memory>', '<string>', '<vector>'):
        w(f'#include {inc}')
    w('')
    w('#include "ooxml/binding/xpg_base.h"')
    w('#include "ooxml/binding/xpg_document.h"')
    w('#include "ooxml/binding/xpg_enums.h"')
    w('#include "xml/typed_lists.h"')
    for imp in imported:
        w(f'#include "{getattr(imp, "include_prefix", None) or prefix}/{imp.name}.h"')
    for header in unit.headers:
        w(f'#include "{header}"')
    w('')
    w(f'namespace {unit.namespace} {{')
    w('')
    w('using namespace ::ooxml;')
    w('')
    for name in unit.enum_order:
        w(f'extern const TXpgEnumType {name};')
    if unit.enum_order:
        w('')
        gen_literal_constants(unit, w)
    if has_registry(unit):
        w('// The unit\'s enumeration types under their keys, registered in table order on first use.')
        w(f'const TXpgEnumRegistry& {unit.registry}();')
        w('')
    if unit.class_order:
        gen_class_decls(unit, w)
    if unit.class_order and has_root(unit):
        gen_document_decl(unit, w)
    w(f'}}  // namespace {unit.namespace}')
    return w.text()


def gen_class_decls(unit, w):
    for name in unit.class_order:
        w(f'class {name};')
    listed = listed_classes(unit)
    for c in listed:
        w(f'class {c.name}XpgList;')
    w('')
    for name in topo_order(unit):
        c = unit.classes[name]
        gen_class_decl(c, unit, w)
        if c in listed:
            w(f'class {c.name}XpgList : public TXPGObjectList<{c.name}> {{')
            w(' public:')
            w(f'  using TXPGObjectList<{c.name}>::TXPGObjectList;')
            w('};')
            w('')


def gen_document_decl(unit, w):
    w(f'class {unit.document} : public TXPGDocBase {{')
    w(' public:')
    w(f'  {unit.document}();')
    w(f'  ~{unit.document}() override;')
    w('  T__ROOT__& Root() { return *root_; }')
    for name, ctype in unit.docmembers:
        w(f'  {ctype} {name}{{}};')
    root = unit.classes['T__ROOT__']
    for m in root.members:
        if m.what == 'child':
            w(f'  {qualified_class(m.cls, unit)}* Get{m.field[0].upper() + m.field[1:]}();')
    w('')
    w(' protected:')
    w('  TXPGBase& RootObject() override;')
    w('')
    w(' private:')
    w('  std::unique_ptr<T__ROOT__> root_;')
    w('};')
    w('')


def gen_literal_constants(unit, w):
    """Per enumeration a namespace `<ST_Name>_` with one constant per literal, its position (the
    value a field of the type holds), and XPG_UNSET, the type's unset value, so that hand-written
    code compares and sets fields by name."""
    w('// The position of every literal of each enumeration, the value its fields hold, and XPG_UNSET,')
    w('// what a field holds while unset: fields are compared and set by these names')
    w('// (ST_CellFormulaType_::shared), never by number.')
    for name in unit.enum_order:
        e = unit.enums[name]
        seen = set()
        items = []
        for i, lit in enumerate(e.literals):
            c = literal_constant(lit)
            if c in seen:
                raise TableError(f'{e.line}: enum {e.name}: literals give the constant {c} twice')
            seen.add(c)
            items.append(f'{c} = {i}')
        if 'XPG_UNSET' in seen:
            raise TableError(f'{e.line}: enum {e.name}: a literal XPG_UNSET hides the unset value')
        items.append(f'XPG_UNSET = {e.unset}')
        w(f'namespace {enum_literal_namespace(e)} {{')
        w.wrapped(f'inline constexpr {enum_ctype(e)}', [item + ',' for item in items[:-1]] + [items[-1] + ';'],
                  110, '   ')
        w('}')
    w('')


def gen_constants_header(unit, namespace):
    """The constants of every enumeration of the unit alone, in `namespace`: for a library below the
    bindings whose fields hold the same positions (the workbook model), so that it names the values
    without including the bindings and cannot drift from them."""
    w = Writer()
    w.banner(unit)
    w('#pragma once')
    w('')
    w('#include <cstdint>')
    w('')
    w(f'namespace {namespace} {{')
    w('')
    gen_literal_constants(unit, w)
    w(f'}}  // namespace {namespace}')
    return w.text()


def gen_class_decl(c, unit, w):
    base = 'TXPGRootBase' if c.is_root else 'TXPGBase'
    # Final: a call through a member of the class's own type (the Clear of a child, of a streamed
    # item) is a direct call that can be inlined, not a virtual one, for every element read.
    w(f'class {c.name} final : public {base} {{')
    w(' public:')
    w(f'  explicit {c.name}(TXPGDocBase* owner);')
    w(f'  ~{c.name}() override;')
    w('  int CheckAssigned() override;')
    if not c.is_root:
        w('  TXPGBase* HandleElement(TXPGReader& reader) override;')
    if not c.is_root and not c.is_group:
        w('  void HandleAttributes(TXpgXMLAttributeList& a) override;')
    if c.attrs:
        w('  bool KnowsAttribute(std::string_view qname) const override;')
    if 'AfterTag' in c.hand or stream_of(c):
        w('  void AfterTag() override;')
    if c.attrs or 'WriteAttributes' in c.hand:
        w('  void WriteAttributes(TXpgWriteXML& writer) override;')
    w('  void WriteElements(TXpgWriteXML& writer) override;')
    if c.text:
        w('  void ContentText(std::u16string& out) const override;')
    if opens(c):
        w('  void ReadContent(TXPGReader& reader) override;')
    w('  void Clear() override;')
    for m in c.members:
        if m.what == 'child' and m.mult in ('opt', 'lazylist'):
            t = qualified_class(m.cls, unit) + ('XpgList' if m.mult == 'lazylist' else '')
            w(f'  // Creates {m.field} in place (an earlier one is freed) and returns it.')
            w(f'  {t}* Create_{m.field}();')
    w('')
    for m in c.attrs:
        if 'of' in m.opts:
            w(f'  // "{m.qname}" is written as the number of items of {m.opts["of"]}.')
        else:
            w(field_declaration(m, unit.policy, f'"{m.qname}"'))
    if c.text:
        w(field_declaration(c.text, unit.policy, 'element text'))
    for m in c.members:
        gen_member_decl(m, unit, w)
    for name, ctype in c.extra:
        w(f'  {ctype} {name}{{}};')
    if c.is_root:
        w('')
        w(' protected:')
        w('  TXPGBase* DispatchRoot(TXPGReader& reader) override;')
    w('};')
    w('')


def gen_member_decl(m, unit, w):
    """The declaration of an element member (and the events of a stream)."""
    if m.what == 'child':
        q = qualified_class(m.cls, unit)
        if m.mult in ('own', 'opt'):
            w(f'  std::unique_ptr<{q}> {m.field};  // "{m.qname}"')
        elif m.mult == 'list':
            w(f'  {list_class(m.cls, unit)} {m.field};  // "{m.qname}"')
        else:
            w(f'  std::unique_ptr<{list_class(m.cls, unit)}> {m.field};  // "{m.qname}"')
    elif m.what == 'value':
        w(field_declaration(m, unit.policy, f'"{m.qname}"'))
    elif m.what == 'values':
        w(f'  {VALUE_LISTS[m.type]} {m.field};  // "{m.qname}"')
    elif m.what == 'group':
        w(f'  std::unique_ptr<{qualified_class(m.cls, unit)}> {m.field};')
    elif m.what == 'any':
        w(f'  TXPGAnyElements {m.field};')
    elif m.what == 'ordered':
        kinds = ', '.join(f'"{a[0]}"' for a in m.alternatives)
        w(f'  TXPGOrderedList {m.field};  // {kinds}, in input order')
    elif m.what == 'marker':
        w(f'  bool {m.field} = false;  // "{m.qname}"')
    elif m.what == 'stream':
        q = qualified_class(m.cls, unit)
        w(f'  // One "{m.qname}" item, reused for every element; the events see each in turn.')
        w(f'  std::unique_ptr<{q}> {m.field};')
        if m.opts.get('events') != 'doc':
            w(f'  std::function<void({q}& item)> {m.opts["read"]};')
            w(f'  // Fills the item and sets more; {stream_write_note(m)}')
            w(f'  std::function<void({stream_write_param(m, unit)}, bool& more)> {m.opts["write"]};')
