/*
 * Edits lists of inclusive cell rectangles when cells are deleted, clipped, copied or moved. An
 * edit compares the stored areas with a box through the workbook model's intersect, subtract and
 * clip calls, then rewrites, erases or appends entries in Items_. Where an edit makes new areas,
 * it gathers them in a local vector first and adds them after the scan. The freely split kind
 * joins or cuts areas through Place, while the solid kind raises an exception instead of splitting
 * one.
 */
#include "biff/document/cell_areas.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "biff/biff_error.h"
#include "core/byte_io.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_areas.h"

namespace biff {

namespace {

const char* const kMergedPart = "Can not change part of a merged cell";

TCellArea97 Box(int Col1, int Row1, int Col2, int Row2) {
  TCellArea97 A;
  A.Col1 = Col1;
  A.Row1 = Row1;
  A.Col2 = Col2;
  A.Row2 = Row2;
  return A;
}

// The rectangle algebra is the workbook model's; the legacy lists add their own rules on top.
workbook::TXLSCellArea Rect(const TCellArea97& A) { return workbook::CellAreaFromBox(A.Col1, A.Row1, A.Col2, A.Row2); }
TCellArea97 Box(const workbook::TXLSCellArea& R) { return Box(R.Col1, R.Row1, R.Col2, R.Row2); }

bool Intersection(const TCellArea97& A, const TCellArea97& B, TCellArea97& I) {
  workbook::TXLSCellArea R;
  const bool overlap = workbook::IntersectCellArea(Rect(A), Rect(B), R);
  I = Box(R);
  return overlap;
}

bool Inside(const TCellArea97& Inner, const TCellArea97& Outer) {
  return Inner.Col1 >= Outer.Col1 && Inner.Col2 <= Outer.Col2 && Inner.Row1 >= Outer.Row1 && Inner.Row2 <= Outer.Row2;
}

// A minus the box B: the bands above and below, then the parts left and right of B in the middle.
std::vector<TCellArea97> Subtract(const TCellArea97& A, const TCellArea97& B) {
  workbook::TXLSCellArea Parts[4];
  const int n = workbook::TBaseCellAreas::SubtractRect(Rect(A), Rect(B), Parts);
  std::vector<TCellArea97> R;
  for (int i = 0; i < n; ++i) R.push_back(Box(Parts[i]));
  return R;
}

// A is already shifted when this returns false. The callers take false to mean that nothing is
// left on the grid and drop the area.
bool MoveAndClip(TCellArea97& A, int DCol, int DRow) {
  // Offsets come from callers; keep the sums away from integer overflow before clipping.
  auto Add = [](int V, int D) {
    // The sum is made in 64 bits and held to the int range, so INT_MAX plus 1 gives INT_MAX
    // instead of wrapping to a negative column.
    return static_cast<int>(std::clamp<long long>(static_cast<long long>(V) + D, INT_MIN, INT_MAX));
  };
  A.Col1 = Add(A.Col1, DCol);
  A.Col2 = Add(A.Col2, DCol);
  A.Row1 = Add(A.Row1, DRow);
  A.Row2 = Add(A.Row2, DRow);
  return workbook::ClipArea97(A.Col1, A.Row1, A.Col2, A.Row2);
}

}  // namespace

void TBaseCellAreas97::Copy(int, int, int, int, int, int) {}

TCellArea97* TBaseCellAreas97::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw Exception("List index out of bounds");
  return Items_[static_cast<std::size_t>(Index)].get();
}

void TBaseCellAreas97::Remove(int Index) {
  // Called for its range check alone, which raises before erase could get a bad iterator.
  Items(Index);
  Items_.erase(Items_.begin() + Index);
}

TCellArea97* TBaseCellAreas97::Add() {
  auto A = std::make_unique<TCellArea97>();
  // Neither Remove nor Clear winds NextId_ back, so an id is not given again after its area is
  // gone.
  A->Id = NextId_++;
  // The list holds pointers, so the address returned here stays valid while the vector grows,
  // until this area is erased.
  Items_.push_back(std::move(A));
  return Items_.back().get();
}

TCellArea97* TBaseCellAreas97::AddArea(int Col1, int Row1, int Col2, int Row2) {
  TCellArea97* A = Add();
  A->Col1 = Col1;
  A->Row1 = Row1;
  A->Col2 = Col2;
  A->Row2 = Row2;
  return A;
}

TCellArea97* TBaseCellAreas97::AddRef(const std::uint8_t* Ref) {
  // The words come rows first but AddArea wants column, row pairs: the words 2, 5, 1, 3 become
  // AddArea(1, 2, 3, 5).
  return AddArea(core::load_le16(Ref + 4), core::load_le16(Ref), core::load_le16(Ref + 6), core::load_le16(Ref + 2));
}

void TBaseCellAreas97::Assign(const TBaseCellAreas97& Source) {
  // Without this test, Clear would empty the source before it is read.
  if (&Source == this) return;
  Clear();
  for (const auto& A : Source.Items_) AddArea(A->Col1, A->Row1, A->Col2, A->Row2);
}

void TBaseCellAreas97::Normalize() {
  for (auto& A : Items_) {
    if (A->Col2 < A->Col1) std::swap(A->Col1, A->Col2);
    if (A->Row2 < A->Row1) std::swap(A->Row1, A->Row2);
  }
}

TAreaBox97 TBaseCellAreas97::BoundingBox() const {
  TAreaBox97 B{INT_MAX, 0, INT_MAX, 0};
  for (const auto& A : Items_) {
    B.Row1 = std::min(B.Row1, A->Row1);
    B.Row2 = std::max(B.Row2, A->Row2);
    B.Col1 = std::min(B.Col1, A->Col1);
    B.Col2 = std::max(B.Col2, A->Col2);
  }
  return B;
}

bool TBaseCellAreas97::Intersects(int Col1, int Row1, int Col2, int Row2) const {
  const TCellArea97 B = Box(Col1, Row1, Col2, Row2);
  TCellArea97 I;
  for (const auto& A : Items_)
    if (Intersection(*A, B, I)) return true;
  return false;
}

// ---- TCellAreas97

bool TCellAreas97::Join(const TCellArea97& N) {
  // The first area that can take N ends the search, so the result depends on list order.
  for (auto& A : Items_) {
    if (Inside(N, *A)) return true;
    if (N.Col1 == A->Col1 && N.Col2 == A->Col2) {
      // N ends inside A or on the row just above it. As N is not inside A, it must start above A,
      // so setting Row1 can only widen: rows 3-4 joined to rows 5-8 give 3-8.
      if (N.Row2 >= A->Row1 - 1 && N.Row2 <= A->Row2) {
        A->Row1 = N.Row1;
        return true;
      }
      // The mirror case: N starts inside A or on the row just below it, and reaches further down.
      if (N.Row1 >= A->Row1 && N.Row1 <= A->Row2 + 1) {
        A->Row2 = N.Row2;
        return true;
      }
    } else if (N.Row1 == A->Row1 && N.Row2 == A->Row2) {
      // The same two tests across columns, for boxes that share both rows.
      if (N.Col2 >= A->Col1 - 1 && N.Col2 <= A->Col2) {
        A->Col1 = N.Col1;
        return true;
      }
      if (N.Col1 >= A->Col1 && N.Col1 <= A->Col2 + 1) {
        A->Col2 = N.Col2;
        return true;
      }
    }
  }
  return false;
}

void TCellAreas97::Place(const TCellArea97& N) {
  // When an area takes N, the other areas under N keep their cells; the cells are cleared just for
  // a box that becomes an area of its own.
  if (Join(N)) return;
  Delete(N.Col1, N.Row1, N.Col2, N.Row2);
  AddArea(N.Col1, N.Row1, N.Col2, N.Row2);
}

void TCellAreas97::Copy(int Col1, int Row1, int Col2, int Row2, int DCol, int DRow) {
  // The source areas are taken before the destination changes, so a copy onto an overlapping place
  // copies what was there at the start.
  const TCellArea97 Src = Box(Col1, Row1, Col2, Row2);
  std::vector<TCellArea97> Moved;
  for (const auto& A : Items_) {
    TCellArea97 I;
    // The overlap travels, not the whole area: columns 0-5 under a source of columns 3-9 with DCol
    // 10 put down columns 13-15.
    if (Intersection(*A, Src, I) && MoveAndClip(I, DCol, DRow)) Moved.push_back(I);
  }
  for (const auto& M : Moved) Place(M);
}

void TCellAreas97::Delete(int Col1, int Row1, int Col2, int Row2) {
  const TCellArea97 B = Box(Col1, Row1, Col2, Row2);
  // Held back until the scan ends, so the loop meets only the areas it began with.
  std::vector<TCellArea97> Pieces;
  for (std::size_t i = 0; i < Items_.size();) {
    TCellArea97 I;
    if (Intersection(*Items_[i], B, I)) {
      // The remains are taken before the erase frees the area. They come back at the end of the
      // list with new ids; i stays put because the next area slides into its place.
      for (const auto& P : Subtract(*Items_[i], B)) Pieces.push_back(P);
      Items_.erase(Items_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  for (const auto& P : Pieces) AddArea(P.Col1, P.Row1, P.Col2, P.Row2);
}

void TCellAreas97::ClipTo(int Col1, int Row1, int Col2, int Row2) {
  const TCellArea97 B = Box(Col1, Row1, Col2, Row2);
  for (std::size_t i = 0; i < Items_.size();) {
    TCellArea97 I;
    if (Intersection(*Items_[i], B, I)) {
      // Written in place, so a clipped area keeps its Id and its position in the list.
      Items_[i]->Col1 = I.Col1;
      Items_[i]->Row1 = I.Row1;
      Items_[i]->Col2 = I.Col2;
      Items_[i]->Row2 = I.Row2;
      ++i;
    } else {
      Items_.erase(Items_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

void TCellAreas97::Move(int DCol, int DRow) {
  for (std::size_t i = 0; i < Items_.size();) {
    if (MoveAndClip(*Items_[i], DCol, DRow)) ++i;
    else Items_.erase(Items_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void TCellAreas97::MoveArea(int Col1, int Row1, int Col2, int Row2, int DCol, int DRow) {
  // First every area gives up its part inside the source box, then the parts land at the target.
  const TCellArea97 Src = Box(Col1, Row1, Col2, Row2);
  std::vector<TCellArea97> Moved;
  std::vector<TCellArea97> Pieces;
  for (std::size_t i = 0; i < Items_.size();) {
    TCellArea97 I;
    if (Intersection(*Items_[i], Src, I)) {
      for (const auto& P : Subtract(*Items_[i], Src)) Pieces.push_back(P);
      if (MoveAndClip(I, DCol, DRow)) Moved.push_back(I);
      Items_.erase(Items_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  // The remains go back before the moved parts are placed, so a moved part can join one of them or
  // replace cells in it.
  for (const auto& P : Pieces) AddArea(P.Col1, P.Row1, P.Col2, P.Row2);
  for (const auto& M : Moved) Place(M);
}

// ---- TSolidCellAreas97

void TSolidCellAreas97::Delete(int Col1, int Row1, int Col2, int Row2) {
  const TCellArea97 B = Box(Col1, Row1, Col2, Row2);
  for (std::size_t i = 0; i < Items_.size();) {
    TCellArea97& A = *Items_[i];
    TCellArea97 I;
    // This must come before the overlap test, since an area wholly in the box leaves no piece and
    // would raise below.
    if (Inside(A, B)) {
      Items_.erase(Items_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (Intersection(A, B, I)) {
      const auto Pieces = Subtract(A, B);
      // One piece means that the area was shortened from one side: columns 0-9 cut from column 5
      // on leave 0-4. A box over just a corner leaves an L shape, which is no single rectangle, so
      // it raises.
      if (Pieces.size() != 1) throw Exception(kMergedPart);
      A.Col1 = Pieces[0].Col1;
      A.Row1 = Pieces[0].Row1;
      A.Col2 = Pieces[0].Col2;
      A.Row2 = Pieces[0].Row2;
    }
    ++i;
  }
}

void TSolidCellAreas97::Move(int, int) { throw Exception("TSolidCellAreas.Move not implemented"); }

void TSolidCellAreas97::MoveArea(int Col1, int Row1, int Col2, int Row2, int DCol, int DRow) {
  const int Cols[2] = {Col1, Col2};
  const int Rows[2] = {Row1, Row2};
  // The corners of the box are tested against all areas before the first change, so a refusal
  // leaves the list as it was.
  for (const auto& A : Items_)
    for (int C : Cols)
      for (int R : Rows)
        if (C > A->Col1 && C < A->Col2 && R > A->Row1 && R < A->Row2) throw Exception(kMergedPart);
  for (std::size_t i = 0; i < Items_.size();) {
    TCellArea97& A = *Items_[i];
    // Each edge moves by itself, so an area can stretch or shrink: with a box over columns 5-10
    // and DCol 3, an area on columns 2-6 ends on 2-9.
    if (A.Col1 >= Col1 && A.Col1 <= Col2) A.Col1 += DCol;
    if (A.Col2 >= Col1 && A.Col2 <= Col2) A.Col2 += DCol;
    if (A.Row1 >= Row1 && A.Row1 <= Row2) A.Row1 += DRow;
    if (A.Row2 >= Row1 && A.Row2 <= Row2) A.Row2 += DRow;
    // An edge may pass its opposite: with DCol -5 the same area would run from 2 to 1 and is
    // dropped.
    if (A.Col2 < A.Col1 || A.Row2 < A.Row1) Items_.erase(Items_.begin() + static_cast<std::ptrdiff_t>(i));
    else ++i;
  }
}

// ---- TMergedCells

void TMergedCells::Copy(int Col1, int Row1, int Col2, int Row2, int DCol, int DRow) {
  const TCellArea97 Src = Box(Col1, Row1, Col2, Row2);
  // Collected first because AddArea may reallocate Items_, which would break the loop over it.
  std::vector<TCellArea97> Moved;
  for (const auto& A : Items_) {
    TCellArea97 I;
    TCellArea97 M = *A;
    if (Intersection(*A, Src, I) && MoveAndClip(M, DCol, DRow)) Moved.push_back(M);
  }
  for (const auto& M : Moved) {
    // Areas added earlier in this loop are compared too, so equal entries in Moved are added once.
    // All four edges must match; a mere overlap does not count.
    const bool There = std::any_of(Items_.begin(), Items_.end(), [&](const auto& A) {
      return A->Col1 == M.Col1 && A->Row1 == M.Row1 && A->Col2 == M.Col2 && A->Row2 == M.Row2;
    });
    if (!There) AddArea(M.Col1, M.Row1, M.Col2, M.Row2);
  }
}

}  // namespace biff
