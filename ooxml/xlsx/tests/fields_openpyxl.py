#!/usr/bin/python3
"""Prints, one line each, what openpyxl reads of an .xlsx workbook's elements field by field, for
the element tests to compare with what they set: defined names, hyperlinks, notes, validations,
conditional formats with their differential formats, the fill, border and number format of each
cell of the first sheet's column A, columns, rows, and the cached values of linked workbooks.

Usage: fields_openpyxl.py BOOK.xlsx
Each line is a kind and a key, then the fields openpyxl holds other than unset, false, zero or
empty, as name=value, separated by " | "; a line break in a value is written as "\\n".
"""
import sys

import openpyxl
from openpyxl.worksheet.dimensions import ColumnDimension

# openpyxl 3.0 refuses a column's phonetic attribute, which the schema has: it is left out here, so
# that the rest of the workbook is read.
_column_init = ColumnDimension.__init__


def _column_without_phonetic(self, *args, **kwargs):
    kwargs.pop('phonetic', None)
    _column_init(self, *args, **kwargs)


ColumnDimension.__init__ = _column_without_phonetic


def color(c):
    """"rgb:AARRGGBB", "indexed:N", "theme:N" or "auto", with "~tint" where there is one."""
    if c is None:
        return None
    if c.type == 'rgb':
        text = 'rgb:' + str(c.rgb)
    elif c.type == 'indexed':
        text = 'indexed:%d' % c.indexed
    elif c.type == 'theme':
        text = 'theme:%d' % c.theme
    else:
        text = 'auto'
    if c.tint:
        text += '~%g' % c.tint
    return text


def line(kind, key, fields):
    out = [kind, str(key)]
    for name, v in fields:
        if v is None or v is False or v == '' or (v == 0 and v is not True):
            continue
        out.append('%s=%s' % (name, str(v).replace('\n', '\\n')))
    print(' | '.join(out))


def font(f):
    if f is None:
        return None
    return ','.join(n for n in ('b', 'i', 'strike') if getattr(f, n)) + ('/' + color(f.color) if f.color else '')


def fill(f):
    if f is None or getattr(f, 'patternType', None) is None:
        return None
    return '%s/%s/%s' % (f.patternType, color(f.fgColor) if f.fgColor is not None else '',
                         color(f.bgColor) if f.bgColor is not None else '')


def side(s):
    if s is None or s.style is None:
        return None
    return s.style + ('/' + color(s.color) if s.color is not None else '')


def main(path):
    wb = openpyxl.load_workbook(path)
    for n in wb.defined_names.definedName:
        line('name', n.name, [('local', n.localSheetId), ('hidden', n.hidden), ('function', n.function),
                              ('vbProcedure', n.vbProcedure), ('xlm', n.xlm), ('functionGroupId', n.functionGroupId),
                              ('shortcutKey', n.shortcutKey), ('publishToServer', n.publishToServer),
                              ('workbookParameter', n.workbookParameter), ('comment', n.comment),
                              ('customMenu', n.customMenu), ('description', n.description), ('help', n.help),
                              ('statusBar', n.statusBar), ('formula', n.attr_text)])
    for link in wb._external_links:
        book = link.externalBook
        if book is None:
            continue
        line('link', link.file_link.Target if link.file_link else '',
             [('sheets', ','.join(book.sheetNames.sheetName) if book.sheetNames else None)])
        for n in (book.definedNames or []):
            # sheetId 0 is the linked book's first sheet, so it is printed where line() drops a 0.
            line('linkname', n.name, [('refersTo', n.refersTo),
                                      ('sheetId', None if n.sheetId is None else str(n.sheetId))])
        for data in (book.sheetDataSet.sheetData if book.sheetDataSet else []):
            for row in data.row:
                for c in row.cell:
                    line('linkcell', '%s!%s' % (data.sheetId, c.r), [('t', c.t), ('v', c.v)])
    ws = wb.worksheets[0]
    seen = set()
    for row in ws.iter_rows():
        for c in row:
            h = c.hyperlink
            if h is not None and (h.ref or c.coordinate) not in seen:
                seen.add(h.ref or c.coordinate)
                line('hyperlink', h.ref or c.coordinate, [('target', h.target), ('location', h.location),
                                                          ('display', h.display), ('tooltip', h.tooltip)])
            if c.comment is not None:
                # openpyxl reads an empty author as the text "None".
                author = c.comment.author if c.comment.author != 'None' else None
                line('note', c.coordinate, [('author', author), ('text', c.comment.text)])
    for v in ws.data_validations.dataValidation:
        line('validation', v.sqref, [('type', v.type), ('operator', v.operator), ('allowBlank', v.allow_blank),
                                     ('showDropDown', v.showDropDown), ('showInputMessage', v.showInputMessage),
                                     ('showErrorMessage', v.showErrorMessage), ('errorStyle', v.errorStyle),
                                     ('promptTitle', v.promptTitle), ('prompt', v.prompt),
                                     ('errorTitle', v.errorTitle), ('error', v.error), ('formula1', v.formula1),
                                     ('formula2', v.formula2)])
    dxfs = wb._differential_styles
    for cf in ws.conditional_formatting:
        for r in cf.rules:
            d = dxfs.dxf[r.dxfId] if r.dxfId is not None and r.dxfId < len(dxfs.dxf) else None
            line('rule', '%s #%s' % (cf.sqref, r.priority),
                 [('type', r.type), ('operator', r.operator), ('formula', ';'.join(r.formula)),
                  ('stopIfTrue', r.stopIfTrue),
                  ('aboveAverage', '0' if r.aboveAverage is False else None), ('percent', r.percent),
                  ('bottom', r.bottom), ('rank', r.rank), ('stdDev', r.stdDev), ('equalAverage', r.equalAverage),
                  ('text', r.text), ('timePeriod', r.timePeriod),
                  ('font', font(d.font) if d else None), ('fill', fill(d.fill) if d else None),
                  ('numFmt', d.numFmt.formatCode if d and d.numFmt else None),
                  ('border', side(d.border.bottom) if d and d.border else None)])
    for row in ws.iter_rows(min_col=1, max_col=1):
        c = row[0]
        b = c.border
        line('format', c.coordinate,
             [('fill', fill(c.fill)), ('numFmt', c.number_format if c.number_format != 'General' else None),
              ('left', side(b.left)), ('right', side(b.right)), ('top', side(b.top)), ('bottom', side(b.bottom)),
              ('diagonal', side(b.diagonal)), ('diagonalUp', b.diagonalUp), ('diagonalDown', b.diagonalDown)])
    for key, d in sorted(ws.column_dimensions.items(), key=lambda kv: kv[1].min or 0):
        # openpyxl takes every width for a custom one: customWidth is not told apart.
        line('column', '%s:%s' % (d.min, d.max), [('width', d.width),
                                                  ('hidden', d.hidden), ('outlineLevel', d.outlineLevel),
                                                  ('collapsed', d.collapsed), ('bold', d.font.b)])
    # openpyxl takes every height for a custom one: customHeight is not told apart.
    for key, d in sorted(ws.row_dimensions.items()):
        line('row', key, [('height', d.ht), ('hidden', d.hidden), ('outlineLevel', d.outlineLevel),
                          ('collapsed', d.collapsed),
                          ('bold', d.font.b)])


if __name__ == '__main__':
    main(sys.argv[1])
