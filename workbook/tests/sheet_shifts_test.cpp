/*
 * Checks how the parts of a sheet and the defined names follow when rows, columns or whole sheets
 * are inserted, deleted or moved. A fixed table pins the area arithmetic of ShiftArea. A random
 * run then applies one shift both to a real sheet and to a slow row-by-row model, and compares the
 * two after each step. Parts are matched by an id kept in their tag, text or name, because list
 * positions change when a part is dropped. The sheet-level test tracks sheets by identity in a
 * plain vector. Both random tests use fixed seeds, so a failure can be repeated.
 */
#include "workbook/sheet_shifts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "core/unicode.h"
#include "workbook/shared_strings.h"
#include "workbook/style_sheet.h"
#include "workbook/testing/cell_printers.h"
#include "workbook/worksheet_data.h"

namespace workbook {
namespace {

using K = TXc12SheetShift;

TEST(SheetShifts, AreaTable) {
  struct Case {
    K::TKind kind;
    int first, count;
    TXLSCellArea in;
    bool kept;
    // // Left empty where kept is false, and not compared then.
    TXLSCellArea out;
  };
  // Arguments run first column, first row, last column, last row, so box(0, 5, 3, 6) is columns 0
  // to 3 of rows 5 and 6.
  const auto box = CellAreaFromBox;
  // Deleting 2 rows at 5 shows the arithmetic: of rows 3 to 10, rows 5 and 6 vanish and 7 to 10
  // become 5 to 8, which leaves 3 to 8. At the sheet's edge an area is clipped before it is lost:
  // one inserted row pushes off the last row of a two-row area there, three push off both.
  const Case cases[] = {
      {K::InsertRows, 5, 2, box(0, 0, 3, 4), true, box(0, 0, 3, 4)},            // above: unchanged
      {K::InsertRows, 5, 2, box(0, 5, 3, 6), true, box(0, 7, 3, 8)},            // at: moves down
      {K::InsertRows, 5, 2, box(0, 4, 3, 5), true, box(0, 4, 3, 7)},            // straddles: grows
      {K::InsertRows, 0, 3, box(0, XLS_MAXROW - 1, 0, XLS_MAXROW), false, {}},  // pushed off
      {K::InsertRows, 0, 1, box(0, XLS_MAXROW - 1, 0, XLS_MAXROW), true, box(0, XLS_MAXROW, 0, XLS_MAXROW)},
      {K::InsertRows, 3, 5, box(0, 0, 0, XLS_MAXROW), true, box(0, 0, 0, XLS_MAXROW)},     // whole column stays
      {K::InsertRows, 0, 3, box(2, 0, 2, XLS_MAXROW), true, box(2, 0, 2, XLS_MAXROW)},     // ... above its first row
      {K::DeleteRows, 1, 2, box(2, 0, 3, XLS_MAXROW), true, box(2, 0, 3, XLS_MAXROW)},     // ... and through deletes
      {K::DeleteColumns, 2, 1, box(2, 0, 2, XLS_MAXROW), false, {}},                       // its column goes
      {K::DeleteColumns, 1, 3, box(0, 4, XLS_MAXCOL, 4), true, box(0, 4, XLS_MAXCOL, 4)},  // a whole row stays
      {K::InsertColumns, 0, 2, box(0, 4, XLS_MAXCOL, 5), true, box(0, 4, XLS_MAXCOL, 5)},
      {K::DeleteRows, 5, 2, box(0, 0, 3, 4), true, box(0, 0, 3, 4)},
      {K::DeleteRows, 5, 2, box(0, 7, 3, 9), true, box(0, 5, 3, 7)},
      {K::DeleteRows, 5, 2, box(0, 5, 3, 6), false, {}},               // all cells deleted
      {K::DeleteRows, 5, 2, box(0, 3, 3, 10), true, box(0, 3, 3, 8)},  // loses the middle
      {K::DeleteRows, 5, 2, box(0, 6, 3, 10), true, box(0, 5, 3, 8)},  // loses its top
      {K::DeleteRows, 5, 2, box(0, 2, 3, 5), true, box(0, 2, 3, 4)},   // loses its bottom
      {K::InsertColumns, 2, 1, box(1, 0, 2, 0), true, box(1, 0, 3, 0)},
      {K::InsertColumns, 0, 1, box(XLS_MAXCOL, 0, XLS_MAXCOL, 0), false, {}},
      {K::DeleteColumns, 0, 1, box(0, 0, 0, 9), false, {}},
      {K::DeleteColumns, 1, 3, box(5, 1, 6, 1), true, box(2, 1, 3, 1)},
      {K::InsertRows, 5, 0, box(0, 6, 0, 6), true, box(0, 6, 0, 6)},  // nothing inserted
  };
  for (const Case& c : cases) {
    // ShiftArea changes its argument in place, so it gets a copy and c.in stays intact for the
    // failure text.
    TXLSCellArea a = c.in;
    const bool kept = ShiftArea(K{c.kind, c.first, c.count}, a);
    const std::u16string text = CellAreaToRefStr(c.in);
    const std::string where(text.begin(), text.end());
    EXPECT_EQ(kept, c.kept) << where;
    // The resulting area counts only when both sides say it survives; for a dropped one the table
    // promises nothing about its coordinates.
    if (kept && c.kept) {
      EXPECT_EQ(a, c.out) << where;
    }
  }
}

// The simple model: each row (or column) maps to its new place or vanishes; an area becomes the
// bounding box of what its rows and columns became, and one that straddles an insertion takes in
// the inserted rows.
std::optional<std::pair<int, int>> ModelRange(bool insert, int first, int count, int max, int a, int b) {
  // Stays empty until some row survives, which is how a wholly deleted or pushed-off range is
  // reported. The adjustment after the loop changes the result only when the rows from first
  // onward all fall off the sheet: inserting 4 rows at max over max - 1 to max keeps just row max
  // - 1, yet the area still takes in the blank row now at max.
  std::optional<std::pair<int, int>> r;
  if (a == 0 && b == max) return std::pair<int, int>{a, b};  // every row (column) stays every row
  // Walks the range one row at a time instead of using a formula, so the model does not share the
  // reasoning of the code it checks.
  for (long long i = a; i <= b; ++i) {
    long long n = i;
    // Inserting 2 at 5 over rows 4 to 5 leaves 4 in place and sends 5 to 7, so the bounding range
    // is 4 to 7.
    if (insert) {
      if (i >= first) n = i + count;
      if (n > max) continue;
    } else {
      // A deleted row adds nothing to the range, while those behind it close the gap by count.
      if (i >= first && i < static_cast<long long>(first) + count) continue;
      if (i >= first + count) n = i - count;
    }
    if (!r) r = std::pair<int, int>{static_cast<int>(n), static_cast<int>(n)};
    r->first = std::min(r->first, static_cast<int>(n));
    r->second = std::max(r->second, static_cast<int>(n));
  }
  // An area that straddles an insertion also takes the inserted rows.
  if (insert && a < first && b >= first) r->second = std::max(r->second, std::min(max, first + count - 1));
  return r;
}

// Runs the model along the axis the shift works on and leaves the other axis as it was. The result
// is empty when nothing of the area survives.
std::optional<TXLSCellArea> ModelArea(const K& s, const TXLSCellArea& a) {
  const bool rows = s.Kind == K::InsertRows || s.Kind == K::DeleteRows;
  const bool insert = s.Kind == K::InsertRows || s.Kind == K::InsertColumns;
  auto r = rows ? ModelRange(insert, s.First, s.Count, XLS_MAXROW, a.Row1, a.Row2)
                : ModelRange(insert, s.First, s.Count, XLS_MAXCOL, a.Col1, a.Col2);
  if (!r) return std::nullopt;
  TXLSCellArea o = a;
  (rows ? o.Row1 : o.Col1) = r->first;
  (rows ? o.Row2 : o.Col2) = r->second;
  return o;
}

// Makes the key under which a part is found again. Widening char by char is correct because the
// text holds only ASCII digits.
std::u16string Id(int i) {
  std::string s = std::to_string(i);
  return std::u16string(s.begin(), s.end());
}

class SheetShiftModel : public ::testing::Test {
protected:
  // The order of these members matters: sst takes a pointer to styles, and sheets takes pointers
  // to both. Members are built from top to bottom and destroyed in reverse, so the pointers stay
  // valid throughout.
  TXc12DataStyleSheet styles;
  TXc12DataSST sst{&styles};
  TXc12DataWorksheets sheets{nullptr, &styles, &sst};
  TXc12DefinedNames names;
  std::mt19937 rng{20261210};

  // Both ends are included.
  int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  // Mostly small coordinates, some at the far edge of the sheet.
  TXLSCellArea RandomArea() {
    // One axis in ten starts within the last five positions and is clipped to max. The rest start
    // at 0 to 40, close to where the shifts fall, so areas are often hit, straddled or swallowed.
    auto axis = [&](int max, int& a, int& b) {
      if (Rand(0, 9) == 0) {
        a = max - Rand(0, 4);
        b = std::min(max, a + Rand(0, 3));
      } else {
        a = Rand(0, 40);
        b = a + Rand(0, 6);
      }
    };
    TXLSCellArea r;
    axis(XLS_MAXCOL, r.Col1, r.Col2);
    axis(XLS_MAXROW, r.Row1, r.Row2);
    return r;
  }
};

// Each round fills a fresh sheet with tagged parts and records their areas, then applies 25 shifts
// one after another. The results build on each other, so an error in one step also shows in later
// ones.
TEST_F(SheetShiftModel, RandomInsertsAndDeletesKeepEveryPartInStep) {
  for (int round = 0; round < 20; ++round) {
    sheets.Clear();
    names.Clear();
    TXc12DataWorksheet* s = sheets.Add(-1);
    // The second sheet is there for the names that refer to sheet 1, which must not change.
    sheets.Add(-1);
    // An empty value means the model has lost the part. It stays lost, because later steps skip
    // empty entries.
    std::map<std::u16string, std::optional<TXLSCellArea>> merges, links, cfs, dvs, notes, nameRefs, otherSheet;
    std::set<std::u16string> absolute;  // the names with absolute flags
    int next = 0;
    for (int i = 0; i < 12; ++i) {
      TXLSCellArea a = RandomArea();
      if (a.Col1 == a.Col2 && a.Row1 == a.Row2) ++a.Col2;  // a merge has at least two cells
      // Widening a single cell in the last column runs past the sheet, so the area becomes two
      // rows of that column instead. In the bottom corner no second row exists either; the area is
      // still one cell and the next line skips it.
      if (a.Col2 > XLS_MAXCOL) a.Col1 = a.Col2 = XLS_MAXCOL, a.Row2 = std::min(XLS_MAXROW, a.Row1 + 1);
      if (a.Row1 == a.Row2 && a.Col1 == a.Col2) continue;
      // Merges must start out disjoint, as the check after each step demands that no two of them
      // intersect.
      if (s->MergedCells->AnyIntersects(a.Col1, a.Row1, a.Col2, a.Row2)) continue;
      TXc12MergedCell* m = s->MergedCells->AddArea(a);
      m->Tag = ++next;
      merges[Id(next)] = a;
    }
    for (int i = 0; i < 8; ++i) {
      TXc12Hyperlink* h = s->Hyperlinks->Add();
      h->SetArea(RandomArea());
      h->Tag = ++next;
      // Takes the area back from the object, so the model starts from what was actually stored.
      links[Id(next)] = h->GetArea();
    }
    for (int i = 0; i < 4; ++i) {
      TXc12ConditionalFormatting* cf = s->ConditionalFormats->Add();
      TXc12DataValidation* dv = s->DataValidations->Add();
      // Several areas share one owner but carry their own tags, so one can vanish while its
      // siblings and the owner remain.
      for (int j = 0; j < 3; ++j) {
        TCellArea* a = cf->Sqref.AddArea(RandomArea());
        a->Tag = ++next;
        cfs[Id(next)] = a->GetArea();
        TCellArea* b = dv->Sqref.AddArea(RandomArea());
        b->Tag = ++next;
        dvs[Id(next)] = b->GetArea();
      }
    }
    for (int i = 0; i < 10; ++i) {
      TXc12Comment* c = s->Comments.Add();
      // A note sits on a single cell, so only the area's top left corner is used.
      const TXLSCellArea a = RandomArea();
      c->SetCol(a.Col1);
      c->SetRow(a.Row1);
      c->Text = Id(++next);
      notes[c->Text] = CellAreaFromCell(a.Col1, a.Row1);
    }
    for (int i = 0; i < 8; ++i) {
      // Names alternate between the two sheets. The flagged ones are 0, 3 and 6, which puts flags
      // on names of both.
      const int sheet = i % 2;
      TXc12DefinedName* n = names.Add(u"N" + Id(++next), -1);
      TXLSCellArea a = RandomArea();
      n->RefKind = nrkArea;
      n->RefSheet = sheet;
      // Absolute flags on some coordinates must survive.
      const bool abs = i % 3 == 0;
      // The maps record the plain coordinates in a; the flags go only into the name's own copy.
      n->RefArea = a;
      if (abs) {
        absolute.insert(n->Name);
        // Just the first column and last row are flagged, so the checks below can also notice a
        // flag that spreads to the other two coordinates. The row flag is the top bit, hence the
        // detour through unsigned arithmetic.
        n->RefArea.Col1 |= 0x8000;
        n->RefArea.Row2 = static_cast<std::int32_t>(static_cast<std::uint32_t>(n->RefArea.Row2) | 0x80000000u);
      }
      (sheet == 0 ? nameRefs : otherSheet)[n->Name] = a;
    }

    for (int step = 0; step < 25; ++step) {
      // The cast needs the four kinds to have the values 0 to 3, and the comparison on the next
      // line needs both row kinds to come before the column kinds. About one shift in sixteen is
      // moved to within six positions of the edge, to push parts off the sheet.
      K shift{static_cast<K::TKind>(Rand(0, 3)), Rand(0, 45), Rand(1, 4)};
      if (Rand(0, 15) == 0) shift.First = (shift.Kind <= K::DeleteRows ? XLS_MAXROW : XLS_MAXCOL) - Rand(0, 5);
      ShiftSheetParts(*s, shift);
      // Names live outside the sheet, so they need their own call with the sheet's index and the
      // same shift.
      ShiftNameReferences(names, 0, shift);
      // otherSheet is missing from this list on purpose: its areas are expected to stay exactly as
      // they were recorded.
      for (auto* m : {&merges, &links, &cfs, &dvs, &notes, &nameRefs})
        for (auto& [id, area] : *m)
          if (area) area = ModelArea(shift, *area);
      // A merge cut down to one cell is no longer a merge and must be gone. A merge of rows 0 and
      // 1 in one column ends this way when row 1 is deleted.
      for (auto& [id, area] : merges)
        if (area && area->Col1 == area->Col2 && area->Row1 == area->Row2) area.reset();

      // Compares whole maps, so a part that should have vanished fails as surely as one that is
      // missing or misplaced.
      auto check = [&](const char* what, const std::map<std::u16string, std::optional<TXLSCellArea>>& want,
                       const std::map<std::u16string, TXLSCellArea>& got) {
        std::map<std::u16string, TXLSCellArea> w;
        for (const auto& [id, area] : want)
          if (area) w[id] = *area;
        EXPECT_EQ(got, w) << what << " after step " << step << " of round " << round;
      };
      std::map<std::u16string, TXLSCellArea> got;
      for (const auto& a : *s->MergedCells) got[Id(a->Tag)] = a->GetArea();
      check("merges", merges, got);
      for (int i = 0; i < s->MergedCells->Count(); ++i)
        for (int j = i + 1; j < s->MergedCells->Count(); ++j) {
          TXLSCellArea x = s->MergedCells->GetItem(i)->GetArea(), y = s->MergedCells->GetItem(j)->GetArea(), r;
          EXPECT_FALSE(IntersectCellArea(x, y, r));
        }
      got.clear();
      for (const auto& a : *s->Hyperlinks) got[Id(a->Tag)] = a->GetArea();
      check("hyperlinks", links, got);
      got.clear();
      for (int i = 0; i < s->ConditionalFormats->Count(); ++i) {
        // A conditional format that has lost its last area must be removed itself, not left behind
        // empty.
        EXPECT_GT(s->ConditionalFormats->GetItem(i)->Sqref.Count(), 0);
        for (const auto& a : s->ConditionalFormats->GetItem(i)->Sqref) got[Id(a->Tag)] = a->GetArea();
      }
      check("conditional formats", cfs, got);
      got.clear();
      for (int i = 0; i < s->DataValidations->Count(); ++i)
        for (const auto& a : s->DataValidations->GetItem(i)->Sqref) got[Id(a->Tag)] = a->GetArea();
      check("validations", dvs, got);
      got.clear();
      for (const auto& c : s->Comments) got[c->Text] = CellAreaFromCell(c->Col, c->Row);
      check("notes", notes, got);
      got.clear();
      std::map<std::u16string, TXLSCellArea> other;
      for (const auto& n : names) {
        // A name whose range was deleted no longer has this kind, so its flags are not looked at.
        if (n->RefKind == nrkArea) {
          const bool flagged = absolute.count(n->Name) > 0;
          const auto bits = [](std::int32_t V) { return static_cast<std::uint32_t>(V); };
          EXPECT_EQ((bits(n->RefArea.Col1) & 0x8000u) != 0, flagged) << core::u8(n->Name) << " after step " << step;
          EXPECT_EQ((bits(n->RefArea.Row2) & 0x80000000u) != 0, flagged) << core::u8(n->Name) << " after step " << step;
          EXPECT_EQ(bits(n->RefArea.Col2) & 0x8000u, 0u) << core::u8(n->Name) << " after step " << step;
          EXPECT_EQ(bits(n->RefArea.Row1) & 0x80000000u, 0u) << core::u8(n->Name) << " after step " << step;
        }
        // Strips the flags from a copy, leaving bare coordinates to compare with the model.
        TXLSCellArea a = n->RefArea;
        a.Col1 &= ~0x8000;
        a.Row2 = static_cast<std::int32_t>(static_cast<std::uint32_t>(a.Row2) & 0x7FFFFFFFu);
        if (n->RefSheet == 0 && n->RefKind == nrkArea) got[n->Name] = a;
        if (n->RefSheet == 1) other[n->Name] = a;
      }
      check("names", nameRefs, got);
      check("names of another sheet", otherSheet, other);
    }
  }
}

// Row 1 becomes 4 through the three inserted rows, and column 1 becomes 0 through the deleted one.
// In the anchor's list of column, offset, row, offset for two corners, columns 2 and 4 become 1
// and 3, and rows 1 and 5 become 4 and 8. The shape is read after UpdateVmlShape, which brings its
// text in line with the note.
TEST(SheetShifts, MovedNoteAnchorFollowsAtSave) {
  TXc12DataStyleSheet styles;
  TXc12DataSST sst(&styles);
  TXc12DataWorksheets sheets(nullptr, &styles, &sst);
  TXc12DataWorksheet* s = sheets.Add(-1);
  TXc12Comment* c = s->Comments.Add();
  c->SetCol(1);
  c->SetRow(1);
  c->CreateVmlShape();
  c->Shape->Find(u"x:ClientData", true)->AddChild(u"x:Anchor")->Text = u"2, 0, 1, 0, 4, 0, 5, 0";
  ShiftSheetParts(*s, K{K::InsertRows, 0, 3});
  ShiftSheetParts(*s, K{K::DeleteColumns, 0, 1});
  c->UpdateVmlShape();
  EXPECT_EQ(c->Shape->Find(u"x:ClientData/x:Anchor", true)->Text, u"1, 0, 4, 0, 3, 0, 8, 0");
  EXPECT_EQ(c->Shape->Find(u"x:ClientData/x:Row", true)->Text, u"4");
  EXPECT_EQ(c->Shape->Find(u"x:ClientData/x:Column", true)->Text, u"0");
  // Row 4 is where the note now sits, so deleting that row removes it. The pointer c is not used
  // after this.
  ShiftSheetParts(*s, K{K::DeleteRows, 4, 1});
  EXPECT_EQ(s->Comments.Count(), 0);
}

TEST(SheetShifts, AutofilterTablesAndRanges) {
  TXc12DataStyleSheet styles;
  TXc12DataSST sst(&styles);
  TXc12DataWorksheets sheets(nullptr, &styles, &sst);
  TXc12DataWorksheet* s = sheets.Add(-1);
  s->AutoFilter->Ref = CellAreaFromBox(0, 2, 3, 9);
  TXc12Table* t = s->Tables.Add();
  t->Ref = CellAreaFromBox(5, 0, 6, 3);
  t->AutoFilter.Ref = t->Ref;
  // The filter starts at row 2, below the insertion, and moves whole to rows 4 to 11. The table
  // covers rows 0 to 3, straddles row 1 and grows to 0 to 5, and its own filter must grow with it.
  ShiftSheetParts(*s, K{K::InsertRows, 1, 2});
  EXPECT_EQ(s->AutoFilter->Ref, CellAreaFromBox(0, 4, 3, 11));
  EXPECT_EQ(t->Ref, CellAreaFromBox(5, 0, 6, 5));
  EXPECT_EQ(t->AutoFilter.Ref, t->Ref);
  TXc12ProtectedRange* pr = s->ProtectedRanges.Add();
  pr->sqref.AddArea(CellAreaFromBox(5, 0, 5, 0));
  pr->sqref.AddArea(CellAreaFromBox(9, 0, 9, 0));
  s->IgnoredErrors.Add()->sqref.AddArea(CellAreaFromBox(6, 2, 6, 2));
  // Columns 5 and 6 hold the whole table, one of the two protected cells and the ignored error.
  // The other protected cell moves from column 9 to 7, which reads H1, and keeps its range alive.
  ShiftSheetParts(*s, K{K::DeleteColumns, 5, 2});
  EXPECT_EQ(s->Tables.Count(), 0);
  ASSERT_EQ(s->ProtectedRanges.Count(), 1);
  EXPECT_EQ(pr->sqref.GetAsText(), u"H1");
  EXPECT_EQ(s->IgnoredErrors.Count(), 0);
  // Takes away the four columns of the sheet's filter, which must then read as unassigned.
  ShiftSheetParts(*s, K{K::DeleteColumns, 0, 4});
  EXPECT_FALSE(CellAreaAssigned(s->AutoFilter->Ref));
}

// Sheets inserted, deleted and moved: every name keeps its scope and its referenced sheet, checked
// against a list of sheet identities.
TEST(SheetShifts, RandomSheetChangesKeepNamesInStep) {
  std::mt19937 rng(7);
  auto rand = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  TXc12DataStyleSheet styles;
  TXc12DataSST sst(&styles);
  TXc12DataWorksheets sheets(nullptr, &styles, &sst);
  TXc12DefinedNames names;
  std::vector<int> identity;  // sheet position -> identity
  int nextSheet = 0;
  for (int i = 0; i < 4; ++i) {
    sheets.Add(-1)->Name = Id(nextSheet);
    identity.push_back(nextSheet++);
  }
  // Holds identities instead of positions, so inserting or moving sheets needs no change here.
  // Only a deletion sets a flag, and no later step clears it.
  struct Want {
    int local;  // identity, -1 global
    int ref;    // identity
    bool deleted = false;
    bool invalid = false;
  };
  std::map<std::u16string, Want> want;
  for (int i = 0; i < 24; ++i) {
    const int local = rand(-1, 3), ref = rand(0, 3);
    TXc12DefinedName* n = names.Add(u"Name" + Id(i), local < 0 ? -1 : local);
    n->RefKind = nrkCell;
    n->RefSheet = ref;
    want[n->Name] =
        Want{local < 0 ? -1 : identity[static_cast<std::size_t>(local)], identity[static_cast<std::size_t>(ref)]};
  }
  // Gives the sheet's present position, or -1 once it is gone.
  auto pos = [&](int id) {
    auto it = std::find(identity.begin(), identity.end(), id);
    return it == identity.end() ? -1 : static_cast<int>(it - identity.begin());
  };
  for (int step = 0; step < 60; ++step) {
    // With one sheet left only an insertion is allowed, so the list never runs empty and the
    // ranges for rand stay valid.
    const int op = identity.size() <= 1 ? 0 : rand(0, 2);
    if (op == 0) {
      const int at = rand(0, static_cast<int>(identity.size()));
      sheets.InsertSheet(at, -1)->Name = Id(nextSheet);
      // The sheet list and the names are told of each change separately, with the same arguments;
      // the checks below fail if either is left out.
      names.InsertSheets(at, 1);
      identity.insert(identity.begin() + at, nextSheet++);
    } else if (op == 1) {
      const int at = rand(0, static_cast<int>(identity.size()) - 1);
      const int gone = identity[static_cast<std::size_t>(at)];
      sheets.DeleteSheet(at);
      names.DeleteSheets(at, 1);
      identity.erase(identity.begin() + at);
      for (auto& [name, w] : want) {
        if (w.local == gone) w.deleted = true;
        if (w.ref == gone) w.invalid = true;
      }
    } else {
      // The target counts positions after the sheet has been taken out: moving 0 to 2 in A B C D
      // gives B C A D.
      const int from = rand(0, static_cast<int>(identity.size()) - 1);
      const int to = rand(0, static_cast<int>(identity.size()) - 1);
      sheets.MoveSheet(from, to);
      names.MoveSheet(from, to);
      const int id = identity[static_cast<std::size_t>(from)];
      identity.erase(identity.begin() + from);
      identity.insert(identity.begin() + to, id);
    }
    ASSERT_EQ(sheets.Count(), static_cast<int>(identity.size()));
    for (int i = 0; i < sheets.Count(); ++i) {
      // A sheet's position is also stored in the sheet and in its cells, and both copies must be
      // renumbered along with the list.
      EXPECT_EQ(sheets.GetItem(i)->Name, Id(identity[static_cast<std::size_t>(i)]));
      EXPECT_EQ(sheets.GetItem(i)->Index, i);
      EXPECT_EQ(sheets.GetItem(i)->Cells->SheetIndex(), i);
    }
    for (const auto& n : names) {
      const Want& w = want.at(n->Name);
      EXPECT_EQ(n->Deleted, w.deleted) << "step " << step;
      // Once its scope sheet is gone, a name's other fields no longer matter.
      if (w.deleted) continue;
      EXPECT_EQ(n->LocalSheetId, w.local < 0 ? -1 : pos(w.local)) << "step " << step;
      EXPECT_EQ(n->RefKind == nrkInvalid, w.invalid) << "step " << step;
      if (!w.invalid) {
        EXPECT_EQ(n->RefSheet, pos(w.ref)) << "step " << step;
      }
      if (n->LocalSheetId >= 0) {
        // Looking the name up under its renumbered scope must lead back to this same entry.
        EXPECT_EQ(names.Find(n->Name, n->LocalSheetId), names.IndexOf(n.get()));
      }
    }
  }
}

}  // namespace
}  // namespace workbook
