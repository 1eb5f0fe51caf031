/*
 * Checks the in-memory model of notes, autofilters and tables: each test builds its own lists,
 * sets fields and compares lookups, defaults or the state after Clear. The note tests that move a
 * note set a cell, give the note a shape, set another cell, call UpdateVmlShape and read the
 * result back from the shape's nodes. Shape ids come from a counter shared by separate note lists,
 * so tests compare ids with its current value and not with fixed numbers.
 */
#include "workbook/comments_data.h"

#include <gtest/gtest.h>

#include "workbook/testing/cell_printers.h"

namespace workbook {
namespace {

std::u16string ShapeText(const TXc12Comment& c, const char16_t* path) {
  xml::TXpgDOMNode* n = c.Shape->Find(path, false);
  return n ? n->Text : u"<none>";
}

TEST(Comments, FindAndFirstCell) {
  TXc12Comments notes;
  TXc12Comment* a = notes.Add();
  a->SetCol(1);
  a->SetRow(1);
  TXc12Comment* b = notes.Add();
  b->SetCol(1);
  b->SetRow(1);
  // Both notes sit on the same cell; the one added first is found.
  EXPECT_EQ(notes.Find(1, 1), a);
  EXPECT_EQ(notes.Find(0, 0), nullptr);
  EXPECT_EQ(a->FillColor, 0xFFFFE1u);
  a->SetCol(3);
  // FirstCol keeps the column set first, while the area follows the latest one: after 1 and then 3
  // they give 1 and 3.
  EXPECT_EQ(a->FirstCol, 1);
  EXPECT_EQ(a->GetArea(), CellAreaFromCell(3, 1));
  notes.Authors.AddName(u"Müller");
  // Case is ignored beyond ASCII too, but ü is not matched with its spelling "ue".
  EXPECT_EQ(notes.Authors.Find(u"MÜLLER"), notes.Authors.GetItems(0));
  EXPECT_EQ(notes.Authors.Find(u"Mueller"), nullptr);
  notes.Clear();
  EXPECT_EQ(notes.Count(), 0);
  EXPECT_EQ(notes.Authors.Count(), 0);
}

TEST(Comments, ShapeIdsAreConsecutiveAcrossLists) {
  TXc12Comments first, second;
  TXc12Comment* a = first.Add();
  TXc12Comment* b = second.Add();
  a->CreateVmlShape();
  b->CreateVmlShape();
  ASSERT_TRUE(a->Shape && b->Shape);
  EXPECT_EQ(a->Shape->Name, u"v:shape");
  // Read only after both shapes exist: b then holds the id n and a holds n - 1, whatever number
  // the counter started from.
  const int n = Xc12VmlShapeCounter();
  EXPECT_EQ(
      a->Shape->Attributes.GetValue(u"id"), u"vodka_" + [&] {
        std::string s = std::to_string(n - 1);
        return std::u16string(s.begin(), s.end());
      }());
  EXPECT_EQ(
      b->Shape->Attributes.GetValue(u"id"), u"vodka_" + [&] {
        std::string s = std::to_string(n);
        return std::u16string(s.begin(), s.end());
      }());
  EXPECT_EQ(a->Shape->Attributes.GetValue(u"fillcolor"), u"#ffffe1");
  EXPECT_EQ(ShapeText(*a, u"x:ClientData/x:AutoFill"), u"False");
  EXPECT_NE(a->Shape->Find(u"v:textbox/div", false), nullptr);
  a->CreateVmlShape();  // replaces the old shape
  // A replacement shape takes a new number; the old shape's id is not used again.
  EXPECT_EQ(Xc12VmlShapeCounter(), n + 1);
}

// A note read from a file keeps the file's shape, which may lack the client data a created one has:
// the save's update leaves such a shape as it is rather than failing the save.
TEST(Comments, AShapeWithoutClientDataIsLeftAsItIs) {
  TXc12Comments notes;
  TXc12Comment* c = notes.Add();
  c->SetCol(1);
  c->SetRow(1);
  xml::TXpgSimpleDOM dom;
  dom.LoadFromString(u"<v:shape id=\"s\"><v:textbox/></v:shape>");
  // The element has to leave the dom, which is declared after notes and so destroyed before it; a
  // shape still owned by the dom would not outlast it.
  c->Shape = dom.Root()->Extract(0);
  c->SetCol(3);
  c->SetRow(4);
  EXPECT_NO_THROW(c->UpdateVmlShape());
  EXPECT_EQ(c->Shape->Find(u"x:ClientData", false), nullptr);
  EXPECT_NE(c->Shape->Find(u"v:textbox", false), nullptr);
}

TEST(Comments, MovedNoteAnchorFollowsOnce) {
  TXc12Comments notes;
  TXc12Comment* c = notes.Add();
  c->SetCol(1);  // B2
  c->SetRow(1);
  c->CreateVmlShape();
  xml::TXpgDOMNode* data = c->Shape->Find(u"x:ClientData", true);
  data->AddChild(u"x:Anchor")->Text = u"2, 15, 1, 10, 4, 15, 5, 4";
  c->SetCol(3);  // D5
  c->SetRow(4);
  c->UpdateVmlShape();
  EXPECT_EQ(ShapeText(*c, u"x:ClientData/x:Column"), u"3");
  EXPECT_EQ(ShapeText(*c, u"x:ClientData/x:Row"), u"4");
  // The note moved 2 columns and 3 rows. The first and fifth numbers grow by 2 (2 to 4, 4 to 6),
  // the third and seventh by 3 (1 to 4, 5 to 8), and the offsets between them stay.
  EXPECT_EQ(ShapeText(*c, u"x:ClientData/x:Anchor"), u"4, 15, 4, 10, 6, 15, 8, 4");
  // A second save does not move it again.
  c->UpdateVmlShape();
  EXPECT_EQ(ShapeText(*c, u"x:ClientData/x:Anchor"), u"4, 15, 4, 10, 6, 15, 8, 4");
  c->SetRow(2);
  c->UpdateVmlShape();
  // The shift counts from the last update, not from the first cell: row 4 to 2 takes 2 off, so 4
  // becomes 2 and 8 becomes 6. Counted from row 1 it would have added 1.
  EXPECT_EQ(ShapeText(*c, u"x:ClientData/x:Anchor"), u"4, 15, 2, 10, 6, 15, 6, 4");

  struct Case {
    const char16_t* anchor;
    const char16_t* after;
  };
  const Case cases[] = {
      {u"1,2,3", u"1,2,3"},  // not 8 numbers: kept
      {u"1,2,3,4,5,6,7,8,9", u"1,2,3,4,5,6,7,8,9"},
      {u"a,0,0,0,0,0,0,0", u"1, 0, 1, 0, 1, 0, 1, 0"},      // a bad number reads as 0
      {u"3 , 2 ,0,0,0,0,0,0", u"4, 2, 1, 0, 1, 0, 1, 0"},   // blanks after a number are passed over
      {u"3 4,0,7  ,0,0,0,0,0", u"1, 0, 8, 0, 1, 0, 1, 0"},  // but not a blank inside one
  };
  // Each note moves from (0, 0) to (1, 1), so a usable anchor gains 1 in its first, third, fifth
  // and seventh numbers and is rewritten with ", " between them. An anchor with another count of
  // numbers keeps its text to the letter.
  for (const Case& k : cases) {
    TXc12Comment* n = notes.Add();
    n->SetCol(0);
    n->SetRow(0);
    n->CreateVmlShape();
    n->Shape->Find(u"x:ClientData", true)->AddChild(u"x:Anchor")->Text = k.anchor;
    n->SetCol(1);
    n->SetRow(1);
    n->UpdateVmlShape();
    EXPECT_EQ(ShapeText(*n, u"x:ClientData/x:Anchor"), k.after);
  }
  TXc12Comment* bare = notes.Add();
  bare->UpdateVmlShape();  // no shape: nothing
  EXPECT_EQ(bare->Shape, nullptr);
}

TEST(AutoFilter, Defaults) {
  TXc12AutoFilter af;
  EXPECT_FALSE(CellAreaAssigned(af.Ref));
  TXc12FilterColumn* col = af.Columns.Add();
  EXPECT_EQ(col->IconFilter.iconId, -1);
  EXPECT_EQ(col->DynamicFilter.Type, ST_DynamicFilterType_::XPG_UNSET);
  EXPECT_TRUE(col->Top10.top);
  EXPECT_TRUE(col->ColorFilter.cellColor);
  EXPECT_FALSE(col->CustomFilters.InUse);
  EXPECT_EQ(af.SortState.sortMethod, ST_SortMethod_::none);
  TXc12SortCondition* sc = af.SortState.SortConditions.Add();
  // A dxfId counts from 0, so unset has to be -1; 0 would name the first format.
  EXPECT_EQ(sc->dxfId, -1);
  // Unlike the filter's own area, a new condition's area starts as the single cell (0, 0).
  EXPECT_EQ(sc->ref, CellAreaFromCell(0, 0));
  // Both areas are filled first, so that the checks after Clear show that it also reaches the
  // nested sort state.
  af.Ref = CellAreaFromBox(0, 0, 3, 9);
  af.SortState.Ref = af.Ref;
  af.Clear();
  EXPECT_EQ(af.Columns.Count(), 0);
  EXPECT_EQ(af.SortState.SortConditions.Count(), 0);
  EXPECT_FALSE(CellAreaAssigned(af.Ref));
  EXPECT_FALSE(CellAreaAssigned(af.SortState.Ref));
}

TEST(Tables, LookUps) {
  TXc12Tables tables;
  TXc12Table* t1 = tables.Add();
  t1->Name = u"Sales";
  t1->Ref = CellAreaFromBox(0, 0, 3, 10);
  TXc12Table* t2 = tables.Add();
  t2->Name = u"Übersicht";
  t2->Ref = CellAreaFromBox(2, 5, 6, 20);
  EXPECT_EQ(t1->headerRowCount, 1);
  EXPECT_TRUE(t1->totalsRowShown);
  EXPECT_EQ(t1->totalsRowCount, 0);
  EXPECT_FALSE(CellAreaAssigned(t1->AutoFilter.Ref));
  EXPECT_EQ(tables.FindByName(u"SALES"), 0);
  EXPECT_EQ(tables.FindByName(u"übersicht"), 1);
  EXPECT_EQ(tables.FindByName(u"none"), -1);
  // The two areas overlap and both hold (3, 6); the table added first wins. The far corner (6, 20)
  // still belongs to the second table, and one step further belongs to none.
  EXPECT_EQ(tables.FindByCell(3, 6), 0);
  EXPECT_EQ(tables.FindByCell(6, 20), 1);
  EXPECT_EQ(tables.FindByCell(7, 20), -1);
  t2->Columns.Add()->Name = u"Region";
  t2->Columns.Add()->Name = u"'Price'";
  // Only t2 has columns, so the result is the column's position within its table: Region gives 0
  // although t2 is table 1.
  EXPECT_EQ(tables.FindColumn(u"region"), 0);
  // The name looked up is escaped, the stored one is not: each doubled apostrophe stands for one,
  // which matches 'Price'.
  EXPECT_EQ(tables.FindColumn(u"''Price''"), 1);
  EXPECT_EQ(tables.FindColumn(u"missing"), -1);

  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  // An apostrophe makes the next character literal and is itself dropped, so '[ becomes [ and a
  // pair becomes one. One at the very end has nothing to escape and vanishes. Letters are raised
  // to upper case, ä included.
  const Case cases[] = {{u"''Price''", u"'PRICE'"}, {u"'[Total]", u"[TOTAL]"}, {u"a'#b", u"A#B"},
                        {u"end'", u"END"},          {u"ärger", u"ÄRGER"},      {u"", u""}};
  for (const Case& c : cases) {
    std::u16string r;
    TXc12Tables::NormalizeColumnName(c.in, r);
    EXPECT_EQ(r, c.out);
  }
  // Clear gives every setting its default back: each is first set off it.
  const TXc12Table fresh;
  t1->tableType = ST_TableType_::queryTable;
  // This starts at 1 and totalsRowShown at true, so a Clear that merely zeroed the fields would
  // fail below.
  t1->headerRowCount = 0;
  t1->insertRow = t1->insertRowShift = t1->published = true;
  t1->totalsRowCount = 2;
  t1->totalsRowShown = false;
  t1->AutoFilter.Ref = CellAreaFromBox(0, 0, 3, 3);
  t1->SortState.caseSensitive = true;
  t1->StyleInfo.showRowStripes = true;
  t1->Columns.Add();
  t1->QueryTable.LoadFromString(u"<queryTable/>");
  t1->Clear();
  EXPECT_EQ(t1->tableType, fresh.tableType);
  EXPECT_EQ(t1->headerRowCount, fresh.headerRowCount);
  EXPECT_EQ(t1->insertRow, fresh.insertRow);
  EXPECT_EQ(t1->insertRowShift, fresh.insertRowShift);
  EXPECT_EQ(t1->published, fresh.published);
  EXPECT_EQ(t1->totalsRowCount, fresh.totalsRowCount);
  EXPECT_EQ(t1->totalsRowShown, fresh.totalsRowShown);
  EXPECT_FALSE(CellAreaAssigned(t1->AutoFilter.Ref));
  EXPECT_FALSE(t1->SortState.caseSensitive);
  EXPECT_FALSE(t1->StyleInfo.showRowStripes);
  EXPECT_EQ(t1->Columns.Count(), 0);
  EXPECT_TRUE(t1->QueryTable.IsEmpty());
}

}  // namespace
}  // namespace workbook
