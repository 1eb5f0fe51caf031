/*
 * Keeps lists of cell rectangles and edits them as cells are copied, moved or deleted. All bounds
 * are 0-based and inclusive. The general list may cut an area into up to four pieces and join
 * neighbours again, whereas the solid list, used for merged cells, keeps each area whole and
 * throws when an edit would break one. Both rest on the same rectangle subtraction. Operations
 * that change a list while scanning it either collect their results first or walk backwards, so
 * that indexes stay valid.
 */
#include "workbook/cell_areas.h"

#include <algorithm>

#include "workbook/exceptions.h"

namespace workbook {

namespace {

const char* const kMergedCellMessage = "Can not change part of a merged cell";

TXLSCellArea Box(int Col1, int Row1, int Col2, int Row2) { return CellAreaFromBox(Col1, Row1, Col2, Row2); }

// Bounds are inclusive, so sharing a single row or column of cells is enough, while mere
// neighbours do not overlap: columns 0..2 and 3..5 are apart.
bool Overlap(const TXLSCellArea& A, const TXLSCellArea& B) {
  return A.Col1 <= B.Col2 && B.Col1 <= A.Col2 && A.Row1 <= B.Row2 && B.Row1 <= A.Row2;
}

// Equal rectangles count as within each other.
bool Within(const TXLSCellArea& Inner, const TXLSCellArea& Outer) {
  return Inner.Col1 >= Outer.Col1 && Inner.Col2 <= Outer.Col2 && Inner.Row1 >= Outer.Row1 && Inner.Row2 <= Outer.Row2;
}

TXLSCellArea Shifted(const TXLSCellArea& A, int DeltaCol, int DeltaRow) {
  return Box(A.Col1 + DeltaCol, A.Row1 + DeltaRow, A.Col2 + DeltaCol, A.Row2 + DeltaRow);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCellArea

void TCellArea::SetBounds(int Col1, int Row1, int Col2, int Row2) {
  SetCol1(Col1);
  SetRow1(Row1);
  SetCol2(Col2);
  SetRow2(Row2);
}

void TCellArea::GetArea(TXLSCellArea& Area) const {
  Area.Col1 = GetCol1();
  Area.Row1 = GetRow1();
  Area.Col2 = GetCol2();
  Area.Row2 = GetRow2();
}

void TCellArea::AssignArea(const TCellArea& Other) {
  SetBounds(Other.GetCol1(), Other.GetRow1(), Other.GetCol2(), Other.GetRow2());
  // The tag goes along here, while SetBounds alone leaves it as it was.
  Tag = Other.Tag;
}

std::int64_t TCellArea::CellCount() const {
  // Widened before the arithmetic, because a full sheet of 16384 columns by 1048576 rows has over
  // 17 billion cells, too many for 32 bits.
  return (static_cast<std::int64_t>(GetCol2()) - GetCol1() + 1) *
         (static_cast<std::int64_t>(GetRow2()) - GetRow1() + 1);
}

bool TCellArea::SameBounds(int Col1, int Row1, int Col2, int Row2) const {
  return GetCol1() == Col1 && GetRow1() == Row1 && GetCol2() == Col2 && GetRow2() == Row2;
}

bool TCellArea::IsInside(int Col1, int Row1, int Col2, int Row2) const {
  return Within(GetArea(), Box(Col1, Row1, Col2, Row2));
}

bool TCellArea::HasInside(int Col, int Row) const {
  // Strictly inside: cells on the border do not count, so an area one or two cells wide or high
  // has no inside at all. TSolidCellAreas::MoveArea relies on this to let a block's corner lie on
  // the edge of a merge.
  return Col > GetCol1() && Col < GetCol2() && Row > GetRow1() && Row < GetRow2();
}

bool TCellArea::Contains(int Col, int Row) const {
  return Col >= GetCol1() && Col <= GetCol2() && Row >= GetRow1() && Row <= GetRow2();
}

bool TCellArea::Intersects(int Col1, int Row1, int Col2, int Row2) const {
  return Overlap(GetArea(), Box(Col1, Row1, Col2, Row2));
}

std::u16string TCellArea::GetAsText() const {
  // A single cell is written as one reference, "B2" and not "B2:B2".
  if (GetCol1() == GetCol2() && GetRow1() == GetRow2()) return ColRowToRefStrAbs(GetCol1(), GetRow1(), false, false);
  return AreaToRefStrAbs(GetCol1(), GetRow1(), GetCol2(), GetRow2(), false, false, false, false);
}

// ---------------------------------------------------------------------------------------------
// TBaseCellAreas

void TBaseCellAreas::Copy(int, int, int, int, int, int) {}

TCellArea* TBaseCellAreas::AddNew() { return TObjectList<TCellArea>::Add(CreateArea()); }

TCellArea* TBaseCellAreas::Add(int Col1, int Row1, int Col2, int Row2) {
  TCellArea* a = AddNew();
  a->SetBounds(Col1, Row1, Col2, Row2);
  return a;
}

TCellArea* TBaseCellAreas::AddFromText(const std::u16string& Text) {
  const std::size_t colon = Text.find(u':');
  // Text without a colon, or with one at the very start, is tried as a single cell. Text that does
  // not parse returns null and adds nothing.
  if (colon == std::u16string::npos || colon == 0) {
    int col = 0, row = 0;
    if (!RefStrToColRow(Text, col, row)) return nullptr;
    return AddCell(col, row);
  }
  int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  if (!AreaStrToColRow(Text, c1, r1, c2, r2)) return nullptr;
  return Add(c1, r1, c2, r2);
}

void TBaseCellAreas::SetAsText(const std::u16string& Text) {
  // The old areas go first, so text with no valid piece leaves the list empty. Pieces that do not
  // parse are passed over, as are the empty ones between doubled separators.
  Clear();
  std::size_t start = 0;
  while (start <= Text.size()) {
    std::size_t end = Text.find(Separator, start);
    if (end == std::u16string::npos) end = Text.size();
    if (end > start) AddFromText(Text.substr(start, end - start));
    start = end + 1;
  }
}

std::u16string TBaseCellAreas::GetAsText() const {
  std::u16string s;
  for (const auto& a : *this) {
    // A list of areas (sqref) writes whole rows and columns as such: "3:3", "A:A".
    if (a->GetCol1() == 0 && a->GetCol2() == XLS_MAXCOL) {
      // Rows count from 0, so Row1 = Row2 = 2 is written "3:3". As this branch is tried first, an
      // area that covers the whole sheet is also written as rows.
      const std::string rows = std::to_string(a->GetRow1() + 1) + ":" + std::to_string(a->GetRow2() + 1);
      s.append(rows.begin(), rows.end());
    } else if (a->GetRow1() == 0 && a->GetRow2() == XLS_MAXROW) {
      s += ColToStr(a->GetCol1()) + u":" + ColToStr(a->GetCol2());
    } else {
      s += a->GetAsText();
    }
    s += u' ';
  }
  while (!s.empty() && s.back() == u' ') s.pop_back();
  return s;
}

// Looks for exactly these bounds; an area that merely covers or overlaps them does not match.
int TBaseCellAreas::IndexOfArea(int Col1, int Row1, int Col2, int Row2) const {
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i)->SameBounds(Col1, Row1, Col2, Row2)) return i;
  return -1;
}

// With overlapping areas the first in list order wins.
int TBaseCellAreas::IndexOfCell(int Col, int Row) const {
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i)->Contains(Col, Row)) return i;
  return -1;
}

bool TBaseCellAreas::AnyIntersects(int Col1, int Row1, int Col2, int Row2) const {
  for (const auto& a : *this)
    if (a->Intersects(Col1, Row1, Col2, Row2)) return true;
  return false;
}

std::int64_t TBaseCellAreas::GetCellCount() const {
  std::int64_t n = 0;
  // Summed area by area, so a cell that lies in two areas counts twice.
  for (const auto& a : *this) n += a->CellCount();
  return n;
}

void TBaseCellAreas::Assign(const TBaseCellAreas& Other) {
  // Clearing comes first, so Other must be a different list: assigning a list to itself would
  // empty it.
  Clear();
  for (const auto& a : Other) {
    TCellArea* b = AddNew();
    b->AssignArea(*a);
  }
}

bool TBaseCellAreas::IntersectRect(const TXLSCellArea& A, const TXLSCellArea& B, TXLSCellArea& R) {
  return IntersectCellArea(A, B, R);
}

// Rect must overlap A. The strips above and below take A's full width, and those at the left and
// right only the rows between. For A = columns and rows 0..4 and Rect = columns and rows 1..2 the
// parts hold 5, 10, 2 and 4 cells, which is 25 - 4. The result is 0 when Rect covers A.
int TBaseCellAreas::SubtractRect(const TXLSCellArea& A, const TXLSCellArea& Rect, TXLSCellArea (&Parts)[4]) {
  int n = 0;
  int top = A.Row1, bottom = A.Row2;
  if (A.Row1 < Rect.Row1) {
    Parts[n++] = Box(A.Col1, A.Row1, A.Col2, Rect.Row1 - 1);
    // Narrows the side strips to the rows of Rect, so that they do not repeat the corners already
    // in the strip above.
    top = Rect.Row1;
  }
  if (Rect.Row2 < A.Row2) {
    Parts[n++] = Box(A.Col1, Rect.Row2 + 1, A.Col2, A.Row2);
    bottom = Rect.Row2;
  }
  if (A.Col1 < Rect.Col1) Parts[n++] = Box(A.Col1, top, Rect.Col1 - 1, bottom);
  if (Rect.Col2 < A.Col2) Parts[n++] = Box(Rect.Col2 + 1, top, A.Col2, bottom);
  return n;
}

int TBaseCellAreas::SubtractRect(int Index, const TXLSCellArea& Rect, TXLSCellArea (&Parts)[4]) const {
  return SubtractRect(GetItem(Index)->GetArea(), Rect, Parts);
}

// ---------------------------------------------------------------------------------------------
// TCellAreas

bool TCellAreas::ClipToSheet(TXLSCellArea& R) {
  // An area wholly off the sheet is refused and left as it was; callers then drop it.
  if (R.Col1 > XLS_MAXCOL || R.Row1 > XLS_MAXROW || R.Col2 < 0 || R.Row2 < 0) return false;
  R.Col1 = std::max(R.Col1, 0);
  R.Row1 = std::max(R.Row1, 0);
  R.Col2 = std::min(R.Col2, XLS_MAXCOL);
  R.Row2 = std::min(R.Row2, XLS_MAXROW);
  return true;
}

// Tries to take N in without a new entry: either an area already covers it, or one with the same
// columns or the same rows touches or overlaps it and can be stretched. The first such area is
// used, so the order of the list decides which one grows.
bool TCellAreas::TryMerge(const TXLSCellArea& N) {
  // A rectangle that an area already covers changes nothing, even when an earlier area could
  // be extended to take it in.
  for (const auto& item : *this)
    if (Within(N, item->GetArea())) return true;
  for (const auto& item : *this) {
    TCellArea& a = *item;
    const TXLSCellArea A = a.GetArea();
    if (A.Col1 == N.Col1 && A.Col2 == N.Col2) {
      // N ends between the row just above A and A's last row, so A grows upward: with A on rows
      // 5..8 and N on 2..4, Row1 becomes 2. The next test is the mirror case: N on 9..10 starts at
      // A.Row2 + 1 and moves Row2 to 10.
      if (A.Row1 - 1 <= N.Row2 && N.Row2 <= A.Row2) {
        a.SetRow1(std::min(A.Row1, N.Row1));
        return true;
      }
      if (A.Row1 <= N.Row1 && N.Row1 <= A.Row2 + 1) {
        a.SetRow2(std::max(A.Row2, N.Row2));
        return true;
      }
      // N reaching past A at both ends fits neither test. Place then deletes A and adds N in its
      // stead.
      continue;
    }
    if (A.Row1 == N.Row1 && A.Row2 == N.Row2) {
      if (A.Col1 - 1 <= N.Col2 && N.Col2 <= A.Col2) {
        a.SetCol1(std::min(A.Col1, N.Col1));
        return true;
      }
      if (A.Col1 <= N.Col1 && N.Col1 <= A.Col2 + 1) {
        a.SetCol2(std::max(A.Col2, N.Col2));
        return true;
      }
    }
  }
  return false;
}

void TCellAreas::Place(const TXLSCellArea& Dest) {
  if (TryMerge(Dest)) return;
  // Cells under Dest are cleared before it is added, so that it overlaps none of the areas left.
  Delete(Dest.Col1, Dest.Row1, Dest.Col2, Dest.Row2);
  AddArea(Dest);
}

void TCellAreas::Delete(int Col1, int Row1, int Col2, int Row2) {
  const TXLSCellArea R = Box(Col1, Row1, Col2, Row2);
  // Taken before the loop because the remainders are appended to the same list. They lie outside R
  // already and need no visit.
  const int n = Count();
  std::vector<int> gone;
  for (int i = 0; i < n; ++i) {
    const TXLSCellArea A = GetItem(i)->GetArea();
    if (!Overlap(A, R)) continue;
    TXLSCellArea parts[4];
    const int k = SubtractRect(A, R, parts);
    for (int j = 0; j < k; ++j) AddArea(parts[j]);
    gone.push_back(i);
  }
  // Highest index first, so that each removal leaves the smaller indexes still to come valid.
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) TObjectList<TCellArea>::Delete(*it);
}

void TCellAreas::Copy(int Col1, int Row1, int Col2, int Row2, int DeltaCol, int DeltaRow) {
  const TXLSCellArea R = Box(Col1, Row1, Col2, Row2);
  std::vector<TXLSCellArea> dests;
  for (const auto& a : *this) {
    TXLSCellArea I;
    if (!IntersectRect(a->GetArea(), R, I)) continue;
    I = Shifted(I, DeltaCol, DeltaRow);
    if (ClipToSheet(I)) dests.push_back(I);
  }
  // Placed only after the scan, since Place changes the list being walked and a fresh copy could
  // otherwise be copied again.
  for (const TXLSCellArea& d : dests) Place(d);
}

void TCellAreas::Move(int DeltaCol, int DeltaRow) {
  // Backwards, so that deleting an area pushed off the sheet does not shift those still to be
  // visited.
  for (int i = Count() - 1; i >= 0; --i) {
    TXLSCellArea A = Shifted(GetItem(i)->GetArea(), DeltaCol, DeltaRow);
    if (ClipToSheet(A)) GetItem(i)->SetArea(A);
    else TObjectList<TCellArea>::Delete(i);
  }
}

void TCellAreas::MoveArea(int Col1, int Row1, int Col2, int Row2, int DeltaCol, int DeltaRow) {
  const TXLSCellArea R = Box(Col1, Row1, Col2, Row2);
  const int n = Count();
  std::vector<int> gone;
  std::vector<TXLSCellArea> dests;
  for (int i = 0; i < n; ++i) {
    const TXLSCellArea A = GetItem(i)->GetArea();
    TXLSCellArea I;
    if (!IntersectRect(A, R, I)) continue;
    TXLSCellArea parts[4];
    const int k = SubtractRect(A, R, parts);
    // The part of A outside the block stays where it is. Moving columns 8..9 of an area on columns
    // 0..9 one to the right leaves 0..7 and places 9..10.
    for (int j = 0; j < k; ++j) AddArea(parts[j]);
    gone.push_back(i);
    I = Shifted(I, DeltaCol, DeltaRow);
    if (ClipToSheet(I)) dests.push_back(I);
  }
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) TObjectList<TCellArea>::Delete(*it);
  // Every source is gone by now, so a destination that overlaps the old position is not cut by it.
  for (const TXLSCellArea& d : dests) Place(d);
}

// Cuts the list down to the given box: each area shrinks to its part inside, and the others are
// removed. Returns the last area kept, or null when none is left.
TCellArea* TCellAreas::Include(int Col1, int Row1, int Col2, int Row2) {
  const TXLSCellArea R = Box(Col1, Row1, Col2, Row2);
  TCellArea* last = nullptr;
  for (int i = 0; i < Count();) {
    TXLSCellArea I;
    if (IntersectRect(GetItem(i)->GetArea(), R, I)) {
      GetItem(i)->SetArea(I);
      last = GetItem(i);
      ++i;
    } else {
      // The index stays put, because the next area moves into this place.
      TObjectList<TCellArea>::Delete(i);
    }
  }
  return last;
}

// ---------------------------------------------------------------------------------------------
// TSolidCellAreas

void TSolidCellAreas::Copy(int Col1, int Row1, int Col2, int Row2, int DeltaCol, int DeltaRow) {
  // With no shift each copy would collide with its own source and be reported as blocked.
  if (DeltaCol == 0 && DeltaRow == 0) return;
  CopyBlocked = false;
  const TXLSCellArea R = Box(Col1, Row1, Col2, Row2);
  const TXLSCellArea sheet = Box(0, 0, XLS_MAXCOL, XLS_MAXROW);
  std::vector<TXLSCellArea> copies;
  for (const auto& a : *this) {
    const TXLSCellArea A = a->GetArea();
    // Only merges wholly inside the block are copied, and a copy that would leave the sheet is
    // dropped, not clipped, since a cut merge would be a different one.
    if (!Within(A, R)) continue;
    const TXLSCellArea C = Shifted(A, DeltaCol, DeltaRow);
    if (Within(C, sheet)) copies.push_back(C);
  }
  for (const TXLSCellArea& c : copies) {
    // Tested for all copies before the first is added, so a blocked copy changes nothing. The
    // sources count too: moving a copy of columns 1..2 by one column hits the original. Copies
    // need no test against each other, as they all shift by the same amount.
    if (AnyIntersects(c.Col1, c.Row1, c.Col2, c.Row2)) {
      CopyBlocked = true;
      return;
    }
  }
  for (const TXLSCellArea& c : copies) AddArea(c);
}

void TSolidCellAreas::Delete(int Col1, int Row1, int Col2, int Row2) {
  const TXLSCellArea R = Box(Col1, Row1, Col2, Row2);
  // Checked before anything changes, so that a refused deletion leaves every merge in place.
  for (const auto& a : *this) {
    const TXLSCellArea A = a->GetArea();
    if (!Overlap(A, R) || Within(A, R)) continue;
    TXLSCellArea parts[4];
    // What is left of a merge must be one rectangle. From columns 0..3, deleting columns 2..5 over
    // all its rows leaves 0..1 and is allowed; deleting only column 1 leaves two parts and throws.
    if (SubtractRect(A, R, parts) > 1) throw Exception(kMergedCellMessage);
  }
  for (int i = Count() - 1; i >= 0; --i) {
    const TXLSCellArea A = GetItem(i)->GetArea();
    if (!Overlap(A, R)) continue;
    if (Within(A, R)) {
      TObjectList<TCellArea>::Delete(i);
      continue;
    }
    TXLSCellArea parts[4];
    SubtractRect(A, R, parts);
    // Exactly one part exists here: the merge is not wholly inside R, and the first loop has ruled
    // out more than one.
    GetItem(i)->SetArea(parts[0]);
  }
}

// Unlike TCellAreas::Include, this grows: the box and the merges overlapping it are replaced by
// their common bounding box. Adding columns 2..3, rows 2..3 over a merge on columns 3..5, rows
// 0..2 gives columns 2..5, rows 0..3.
TCellArea* TSolidCellAreas::Include(int Col1, int Row1, int Col2, int Row2) {
  TXLSCellArea U = Box(Col1, Row1, Col2, Row2);
  for (int i = Count() - 1; i >= 0; --i) {
    const TXLSCellArea A = GetItem(i)->GetArea();
    if (!Overlap(A, Box(Col1, Row1, Col2, Row2))) continue;
    U.Col1 = std::min(U.Col1, A.Col1);
    U.Row1 = std::min(U.Row1, A.Row1);
    U.Col2 = std::max(U.Col2, A.Col2);
    U.Row2 = std::max(U.Row2, A.Row2);
    TObjectList<TCellArea>::Delete(i);
  }
  return AddArea(U);
}

void TSolidCellAreas::Move(int, int) { throw Exception("TSolidCellAreas.Move not implemented"); }

void TSolidCellAreas::MoveArea(int Col1, int Row1, int Col2, int Row2, int DeltaCol, int DeltaRow) {
  // Runs before anything moves, so a refusal leaves the list as it was. A corner of the block
  // strictly inside a merge would tear it apart.
  for (const auto& a : *this) {
    if (a->HasInside(Col1, Row1) || a->HasInside(Col2, Row1) || a->HasInside(Col1, Row2) || a->HasInside(Col2, Row2))
      throw Exception(kMergedCellMessage);
  }
  for (int i = Count() - 1; i >= 0; --i) {
    TCellArea* a = GetItem(i);
    const TXLSCellArea A = a->GetArea();
    // Each edge is tested against the block on its own, always by its old position in A. When both
    // edges lie in the range the merge shifts; when only one does, it stretches or shrinks.
    TXLSCellArea N = A;
    if (A.Col1 >= Col1 && A.Col1 <= Col2) N.Col1 += DeltaCol;
    if (A.Row1 >= Row1 && A.Row1 <= Row2) N.Row1 += DeltaRow;
    if ((A.Col2 >= Col1 && A.Col2 <= Col2) || (A.Col2 == Col1 + DeltaCol && A.Col2 <= Col2)) N.Col2 += DeltaCol;
    if ((A.Row2 >= Row1 && A.Row2 <= Row2) || (A.Row2 == Row1 + DeltaRow && A.Row2 <= Row2)) N.Row2 += DeltaRow;
    // A merge squeezed to nothing goes away. With Col1 = 4 and DeltaCol = -1, a merge on column 3
    // alone keeps N.Col1 = 3 while N.Col2 drops to 2.
    if (N.Col2 < N.Col1 || N.Row2 < N.Row1) TObjectList<TCellArea>::Delete(i);
    else a->SetArea(N);
  }
}

// ---------------------------------------------------------------------------------------------
// Cell references and move/copy lists

bool TCellRef::SetAsText(const std::u16string& Text) {
  // Parsed into locals, so that text that does not parse leaves Col and Row untouched.
  int c = 0, r = 0;
  if (!RefStrToColRow(Text, c, r)) return false;
  Col = c;
  Row = r;
  return true;
}

TCellRef* TCellRefs::Add(const std::u16string& Text) {
  auto ref = std::make_unique<TCellRef>();
  // The result is not checked: text that does not parse still adds a reference, with the position
  // it was created with.
  ref->SetAsText(Text);
  return TObjectList<TCellRef>::Add(std::move(ref));
}

void TXLSMoveCopyList::Delete(int Col1, int Row1, int Col2, int Row2) {
  // An exception from one item ends the loop, with the items before it already changed.
  for (const auto& item : *this) item->Delete(Col1, Row1, Col2, Row2);
}

}  // namespace workbook
