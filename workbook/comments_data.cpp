/*
 * Builds the VML shape a note is drawn with, keeps it in step with the note's cell, and looks up
 * authors, notes, tables and table columns. SetCol and SetRow remember the first cell a note was
 * given; UpdateVmlShape measures the move from there, shifts the anchor and starts measuring
 * afresh. The name look-ups compare upper-cased text, and the look-ups scan their lists in order,
 * so the earliest match wins.
 */
#include "workbook/comments_data.h"

#include <atomic>
#include <string>

#include "workbook/biff_codecs.h"
#include "workbook/workbook_data.h"

namespace workbook {

namespace {

// Shape numbers are unique over the whole process: notes of several workbooks end up in drawings
// whose shape ids must not repeat.
std::atomic<int> g_shapeCounter{0};

// Widens byte by byte, so it suits only ASCII text such as the digits from std::to_string.
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Row and Column are placeholders that UpdateVmlShape overwrites. There is no x:Anchor here, so a
// shape fresh from this template has nothing to shift.
std::u16string NoteShapeTemplate(int Id) {
  return u"<v:shape id=\"vodka_" + Ascii(std::to_string(Id)) +
         u"\" type=\"#_x0000_t202\" style=\"position:absolute;width:120pt;height:59.25pt;visibility:hidden\" "
         u"fillcolor=\"#ffffe1\" o:insetmode=\"auto\">"
         u"  <v:fill color2=\"#ffffe1\"/>"
         u"  <v:shadow on=\"t\" color=\"black\" obscured=\"t\"/>"
         u"  <v:path o:connecttype=\"none\"/>"
         u"  <v:textbox style=\"mso-direction-alt:auto\">"
         u"    <div style=\"text-align:left\"></div>"
         u"  </v:textbox>"
         u"  <x:ClientData ObjectType=\"Note\">"
         u"    <x:MoveWithCells/>"
         u"    <x:SizeWithCells/>"
         u"    <x:AutoFill>False</x:AutoFill>"
         u"    <x:Row>1</x:Row>"
         u"    <x:Column>1</x:Column>"
         u"  </x:ClientData>"
         u"</v:shape>";
}

// A decimal number, 0 for anything else (as the anchor's numbers are read).
std::int64_t ParseAnchorNumber(const std::u16string& S) {
  std::size_t i = 0;
  while (i < S.size() && S[i] == u' ') ++i;
  bool neg = false;
  if (i < S.size() && (S[i] == u'-' || S[i] == u'+')) neg = S[i++] == u'-';
  std::int64_t v = 0;
  std::size_t digits = 0;
  // Ten digits at most keep v well inside 64 bits. An eleventh stays unread, and the check below
  // then gives 0. " -12 " gives -12, "12a" gives 0.
  for (; i < S.size() && S[i] >= u'0' && S[i] <= u'9' && digits < 10; ++i, ++digits) v = v * 10 + (S[i] - u'0');
  // Blanks may follow the number, nothing else: its digits must end at the last non-blank. (Without
  // digits v is 0 already.)
  if (S.find_last_not_of(u' ') + 1 != i) return 0;
  return neg ? -v : v;
}

}  // namespace

int Xc12VmlShapeCounter() { return g_shapeCounter.load(); }

// An object of another class fails the cast and is simply unequal.
bool TXc12Author::Equal(const TXLSStyleObject& Other) const {
  const auto* o = dynamic_cast<const TXc12Author*>(&Other);
  return o && UpperCaseW(Name) == UpperCaseW(o->Name);
}

TXc12Author* TXc12Authors::Find(const std::u16string& Name) const {
  const std::u16string key = UpperCaseW(Name);
  for (int i = 0; i < Count(); ++i) {
    TXc12Author* a = GetItem(i);
    if (a && UpperCaseW(a->Name) == key) return a;
  }
  return nullptr;
}

// Only the first call fills FirstCol: SetCol(2) and then SetCol(5) leave it at 2, a shift of 3 for
// UpdateVmlShape. Writing Col directly bypasses this.
void TXc12Comment::SetCol(int Value) {
  Col = Value;
  if (FirstCol < 0) FirstCol = Value;
}

void TXc12Comment::SetRow(int Value) {
  Row = Value;
  if (FirstRow < 0) FirstRow = Value;
}

void TXc12Comment::CreateVmlShape() {
  Shape.reset();
  // The atomic increment hands out a different number to each caller, even from several threads.
  const int id = ++g_shapeCounter;
  xml::TXpgSimpleDOM dom;
  dom.LoadFromString(NoteShapeTemplate(id));
  // The node is taken out of the local DOM because the shape must outlive it.
  Shape = dom.Root()->Extract(0);
}

void TXc12Comment::UpdateVmlShape() {
  if (!Shape) return;
  xml::TXpgDOMNode* data = Shape->Find(u"x:ClientData", false);
  if (!data) return;
  auto num = [](int v) { return Ascii(std::to_string(v)); };
  // Written before the test for a move, so that a note still in its first cell gets its position
  // too.
  if (xml::TXpgDOMNode* n = data->Find(u"x:Column", false)) n->Text = num(Col);
  if (xml::TXpgDOMNode* n = data->Find(u"x:Row", false)) n->Text = num(Row);
  const int dCol = FirstCol < 0 ? 0 : Col - FirstCol;
  const int dRow = FirstRow < 0 ? 0 : Row - FirstRow;
  if (dCol == 0 && dRow == 0) return;
  if (xml::TXpgDOMNode* anchor = data->Find(u"x:Anchor", false)) {
    std::vector<std::u16string> parts;
    std::u16string cur;
    for (char16_t c : anchor->Text) {
      if (c == u',') {
        parts.push_back(cur);
        cur.clear();
      } else {
        cur.push_back(c);
      }
    }
    // The last field has no comma after it to push it.
    parts.push_back(cur);
    if (parts.size() == 8) {
      std::int64_t v[8];
      for (int i = 0; i < 8; ++i) v[i] = ParseAnchorNumber(parts[static_cast<std::size_t>(i)]);
      // Fields 0 and 4 are columns, 2 and 6 rows; the other four are offsets within those cells
      // and stay. A move from column 2 to 5 turns "3, 15, 1, 10, 5, 15, 5, 4" into "6, 15, 1, 10,
      // 8, 15, 5, 4".
      v[0] += dCol;
      v[4] += dCol;
      v[2] += dRow;
      v[6] += dRow;
      std::u16string text;
      for (int i = 0; i < 8; ++i) {
        if (i) text += u", ";
        text += Ascii(std::to_string(v[i]));
      }
      anchor->Text = text;
    }
  }
  // The anchor now stands for the present cell.
  FirstCol = Col;
  FirstRow = Row;
}

TXc12Comment* TXc12Comments::Find(int Col, int Row) const {
  for (const auto& c : items_)
    if (c->Col == Col && c->Row == Row) return c.get();
  return nullptr;
}

TXc12FilterColumn* TXc12FilterColumns::Add() {
  return Add(FactoryCreate<TXc12FilterColumn>(ClassFactory_, fokAutofilterColumn, nullptr));
}

void TXc12Table::Clear() {
  tableType = ST_TableType_::worksheet;
  headerRowCount = 1;
  insertRow = insertRowShift = false;
  totalsRowCount = 0;
  totalsRowShown = true;
  published = false;
  AutoFilter.Clear();
  SortState.Clear();
  Columns.Clear();
  StyleInfo.Clear();
  QueryTable.Clear();
}

// By the name or the display name: the formulas of .xlsx files name a table by its display name.
int TXc12Tables::FindByName(const std::u16string& Name) const {
  // Two full passes let a Name in any table win over a display name: if table 0 is displayed as
  // "Sales" and table 1 is named "Sales", the result is 1.
  const std::u16string key = UpperCaseW(Name);
  for (int i = 0; i < Count(); ++i)
    if (UpperCaseW(GetItem(i)->Name) == key) return i;
  for (int i = 0; i < Count(); ++i)
    if (!GetItem(i)->displayName.empty() && UpperCaseW(GetItem(i)->displayName) == key) return i;
  return -1;
}

int TXc12Tables::FindByCell(int Col, int Row) const {
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i)->ContainsCell(Col, Row)) return i;
  return -1;
}

int TXc12Tables::FindColumn(const std::u16string& Name) const {
  // Only the name asked for is unescaped; the columns' own names are taken literally.
  std::u16string key;
  NormalizeColumnName(Name, key);
  for (const auto& t : items_)
    for (int j = 0; j < t->Columns.Count(); ++j)
      if (UpperCaseW(t->Columns.GetItem(j)->Name) == key) return j;
  return -1;
}

void TXc12Tables::NormalizeColumnName(const std::u16string& Name, std::u16string& Result) {
  std::u16string r;
  for (std::size_t i = 0; i < Name.size(); ++i) {
    // "It''s" becomes "It's" and "a'[b" becomes "a[b"; an apostrophe at the very end is dropped.
    if (Name[i] == u'\'') {
      if (i + 1 < Name.size()) r.push_back(Name[++i]);
      continue;
    }
    r.push_back(Name[i]);
  }
  // Result is written last, so it may be the same string as Name.
  Result = UpperCaseW(r);
}

}  // namespace workbook
