/*
 * Converts between zero-based cell coordinates and their text in A1 or R1C1 form, and does the box
 * arithmetic on cell areas. The A1 readers take a grid that sets the largest column and row, so
 * the same steps serve both sheet sizes. A plain reference is tried in one fast pass first, and
 * other text goes through a general splitter that also reads "$". Areas are split at the colon and
 * each side is read as a reference, then as a whole column or row. R1C1 text has its own reader,
 * which reports offsets and does no grid check. No state is kept between calls, and results go out
 * through reference parameters, which may be partly written when a reader returns false.
 */
#include "workbook/cell_references.h"

#include <algorithm>
#include <climits>
#include <string>

#include "workbook/exceptions.h"

namespace workbook {

// ---- areas ----------------------------------------------------------------------------------

void ClearCellArea(TXLSCellArea& Area) { Area = TXLSCellArea{}; }
// Looks at the first corner alone, so an area whose second corner is still -1 counts as assigned;
// CellAreaToRefStr handles that case.
bool CellAreaAssigned(const TXLSCellArea& Area) { return Area.Col1 >= 0 && Area.Row1 >= 0; }
void SetCellArea(TXLSCellArea& Area, int Col, int Row) { SetCellAreaBox(Area, Col, Row, Col, Row); }
TXLSCellArea CellAreaFromCell(int Col, int Row) { return CellAreaFromBox(Col, Row, Col, Row); }

void SetCellAreaBox(TXLSCellArea& Area, int Col1, int Row1, int Col2, int Row2) {
  Area.Col1 = Col1;
  Area.Row1 = Row1;
  Area.Col2 = Col2;
  Area.Row2 = Row2;
}

TXLSCellArea CellAreaFromBox(int Col1, int Row1, int Col2, int Row2) {
  TXLSCellArea a;
  SetCellAreaBox(a, Col1, Row1, Col2, Row2);
  return a;
}

bool IntersectCellArea(const TXLSCellArea& A, const TXLSCellArea& B, TXLSCellArea& R) {
  R.Col1 = std::max(A.Col1, B.Col1);
  R.Row1 = std::max(A.Row1, B.Row1);
  R.Col2 = std::min(A.Col2, B.Col2);
  R.Row2 = std::min(A.Row2, B.Row2);
  return R.Col2 >= R.Col1 && R.Row2 >= R.Row1;
}

// Both areas must be assigned: the minimum with a corner of -1 is -1, which leaves the result
// unassigned.
void UnionCellArea(const TXLSCellArea& A, const TXLSCellArea& B, TXLSCellArea& R) {
  R.Col1 = std::min(A.Col1, B.Col1);
  R.Row1 = std::min(A.Row1, B.Row1);
  R.Col2 = std::max(A.Col2, B.Col2);
  R.Row2 = std::max(A.Row2, B.Row2);
}

void ExtendCellArea(TXLSCellArea& Area, int Col1, int Row1, int Col2, int Row2) {
  // Area can be input and result at once because each field of the result depends on the same
  // field of the inputs and is written once.
  UnionCellArea(Area, CellAreaFromBox(Col1, Row1, Col2, Row2), Area);
}

// Also true for an unassigned area, whose corners are all -1, so test CellAreaAssigned first where
// that matters.
bool IsSingleCellArea(const TXLSCellArea& Area) { return Area.Col1 == Area.Col2 && Area.Row1 == Area.Row2; }

bool ValidColRow(int Col, int Row) { return Col >= 0 && Col <= XLS_MAXCOL && Row >= 0 && Row <= XLS_MAXROW; }

// Each corner is checked on its own; an area with its corners reversed still passes.
bool ValidArea(int Col1, int Row1, int Col2, int Row2) { return ValidColRow(Col1, Row1) && ValidColRow(Col2, Row2); }

// ---- A1 parsing -----------------------------------------------------------------------------

namespace {

// Largest zero-based column and row of a sheet size, both inclusive.
struct Grid {
  int maxcol;
  int maxrow;
};
constexpr Grid kGrid{XLS_MAXCOL, XLS_MAXROW};
constexpr Grid kGrid97{XLS_MAXCOL97, XLS_MAXROW97};

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool is_upper(char16_t c) { return c >= u'A' && c <= u'Z'; }

// Base-26 value of upper-case letters (A = 1); values past any grid are capped so they stay out
// of range without overflowing.
long long letters_value(std::u16string_view s) {
  // Each step multiplies by 26 and adds the letter from 1 to 26: "AB" is 1 * 26 + 2 = 28, and
  // "XFD" is 16384. The cap is applied at every letter, so text of any length cannot overflow.
  long long v = 0;
  for (char16_t c : s) v = std::min<long long>(v * 26 + (c - u'A' + 1), 1LL << 40);
  return v;
}

// Decimal value of digits, capped like letters_value; -1 for an empty text.
long long digits_value(std::u16string_view s) {
  // The -1 keeps a missing number apart from a written "0", which gives 0.
  if (s.empty()) return -1;
  long long v = 0;
  for (char16_t c : s) v = std::min<long long>(v * 10 + (c - u'0'), 1LL << 40);
  return v;
}

// rowText is a view into the text given to split_ref and must not outlive it. It may be empty
// while ok is true, as for "AB", so callers have to check the row themselves.
struct ParsedRef {
  bool ok = false;
  bool absCol = false;
  bool absRow = false;
  long long col = 0;  // 1-based letters value
  std::u16string_view rowText;
};

// Steps shared by the A1 parsers: the row digits at the end, an optional "$", the column letters
// and an optional "$" before them, nothing else.
ParsedRef split_ref(std::u16string_view S) {
  // Works from the end backwards. For "$B$12" the digits start at index 3, the "$" at 2 sets
  // absRow, the letter run is index 1, and the "$" left at 0 sets absCol.
  ParsedRef r;
  if (S.empty()) return r;
  std::size_t p = S.size();
  while (p > 0 && is_digit(S[p - 1])) --p;
  r.rowText = S.substr(p);
  std::size_t q = p;
  if (q > 0 && S[q - 1] == u'$') {
    r.absRow = true;
    --q;
  }
  std::size_t start = q;
  while (start > 0 && is_upper(S[start - 1])) --start;
  // Text without column letters, such as "12" or "$12", is refused here.
  if (start == q) return r;
  // Whatever stands before the letters must be exactly one "$" at the very start; "$$B2" and
  // "x!B2" fail.
  if (start > 0) {
    if (start == 1 && S[0] == u'$') r.absCol = true;
    else return r;
  }
  r.col = letters_value(S.substr(start, q - start));
  r.ok = true;
  return r;
}

// The commonest form, letters then digits with no "$", in one pass; it gives what the general
// steps below give. 1 for a reference of that form on the grid, 0 for one off it, -1 for text of
// another form.
template <class C>
int common_ref(std::basic_string_view<C> S, int& Col, int& Row, const Grid& g) {
  // Three letters and seven digits fit 32 bits; a unit outside a range wraps to a large unsigned.
  const C* const s = S.data();
  const std::size_t n = S.size();
  std::size_t i = 0;
  unsigned letters = 0, digits = 0;
  // The subtraction is unsigned, so one comparison with 26 rejects units on both sides of A to Z.
  // A fourth letter is left unread and makes the end test below answer -1.
  for (unsigned d; i < n && i < 3 && (d = static_cast<unsigned>(s[i]) - 'A') < 26; ++i) letters = letters * 26 + d + 1;
  const std::size_t split = i;
  for (unsigned d; i < n && i < split + 7 && (d = static_cast<unsigned>(s[i]) - '0') < 10; ++i)
    digits = digits * 10 + d;
  // No letters, no digits or anything left over means another form, not an error. "A00000001" has
  // eight digits and lands here, and the general steps then read it as row 1.
  if (split == 0 || i == split || i != n) return -1;
  // letters and digits are still 1-based, hence the + 1 on the limits. Row 0 is refused here,
  // before the subtraction below could wrap.
  if (letters > static_cast<unsigned>(g.maxcol) + 1 || digits < 1 || digits > static_cast<unsigned>(g.maxrow) + 1)
    return 0;
  Col = static_cast<int>(letters - 1);
  Row = static_cast<int>(digits - 1);
  return 1;
}

bool ref_to_colrow(std::u16string_view S, int& Col, int& Row, const Grid& g) {
  // An answer of 0 is final, since the general steps would refuse the same text; only -1 goes on
  // to them. Col and Row stay untouched on failure.
  if (const int common = common_ref(S, Col, Row, g); common >= 0) return common == 1;
  ParsedRef r = split_ref(S);
  if (!r.ok) return false;
  long long row = digits_value(r.rowText);
  if (row < 0) return false;
  long long c = r.col - 1, rw = row - 1;
  if (c < 0 || c > g.maxcol || rw < 0 || rw > g.maxrow) return false;
  Col = static_cast<int>(c);
  Row = static_cast<int>(rw);
  return true;
}

// One leading "$" is dropped and not reported. "$C" gives 2; text with digits in it is refused.
bool col_to_col(std::u16string_view S, int& Col, const Grid& g) {
  if (!S.empty() && S[0] == u'$') S.remove_prefix(1);
  if (S.empty() || !std::all_of(S.begin(), S.end(), is_upper)) return false;
  long long c = letters_value(S) - 1;
  if (c > g.maxcol) return false;
  Col = static_cast<int>(c);
  return true;
}

bool row_to_row(std::u16string_view S, int& Row, const Grid& g) {
  if (!S.empty() && S[0] == u'$') S.remove_prefix(1);
  if (S.empty() || !std::all_of(S.begin(), S.end(), is_digit)) return false;
  long long r = digits_value(S) - 1;
  // The lower bound refuses "0", which becomes -1 here.
  if (r < 0 || r > g.maxrow) return false;
  Row = static_cast<int>(r);
  return true;
}

bool area_to_colrow(std::u16string_view S, int& Col1, int& Row1, int& Col2, int& Row2, const Grid& g) {
  auto colon = S.find(u':');
  if (colon == std::u16string_view::npos) {
    bool ok = ref_to_colrow(S, Col1, Row1, g);
    // The second corner copies the first even after a failure, when it merely repeats what the
    // caller had in Col1 and Row1.
    Col2 = Col1;
    Row2 = Row1;
    return ok;
  }
  std::u16string_view A = S.substr(0, colon), B = S.substr(colon + 1);
  bool ok = ref_to_colrow(A, Col1, Row1, g) && ref_to_colrow(B, Col2, Row2, g);
  if (ok) return true;
  // Reached when the two sides are not both cell references. "B:D" gives columns 1 to 3 and "2:5"
  // rows 1 to 4. A mix such as "A1:C" matches neither form and fails, with Col1 and Row1 already
  // set from "A1". Unlike two cell corners, whole columns or rows must be in ascending order.
  if (col_to_col(A, Col1, g)) {
    ok = col_to_col(B, Col2, g) && Col2 >= Col1;
    if (ok) {
      // Whole columns cover every row, the first one included.
      Row1 = 0;
      Row2 = g.maxrow;
    }
  } else if (row_to_row(A, Row1, g)) {
    ok = row_to_row(B, Row2, g) && Row2 >= Row1;
    if (ok) {
      Col1 = 0;
      Col2 = g.maxcol;
    }
  }
  return ok;
}

}  // namespace

bool RefStrToColRow(std::u16string_view S, int& Col, int& Row) { return ref_to_colrow(S, Col, Row, kGrid); }
bool RefStrToColRow(std::string_view S, int& Col, int& Row) {
  // Tried on the bytes directly, so the common form needs no widened copy of the text.
  if (const int common = common_ref(S, Col, Row, kGrid); common >= 0) return common == 1;
  return ref_to_colrow(std::u16string(S.begin(), S.end()), Col, Row, kGrid);
}
bool RefStrToColRow97(std::u16string_view S, int& Col, int& Row) { return ref_to_colrow(S, Col, Row, kGrid97); }

bool RefStrToColRowAbs(std::u16string_view S, int& Col, int& Row, bool& AbsCol, bool& AbsRow) {
  ParsedRef r = split_ref(S);
  if (!r.ok) return false;
  // The markers are stored as soon as the shape fits, so they may have changed even if the call
  // then returns false or throws.
  AbsCol = r.absCol;
  AbsRow = r.absRow;
  // A missing row, more than ten digits or a value past INT_MAX throws, while a readable number
  // off the grid returns false: "AB" and "A3000000000" throw, "A2000000" is false. Leading zeros
  // count towards the ten digits.
  if (r.rowText.empty() || r.rowText.size() > 10 || digits_value(r.rowText) > INT_MAX) {
    throw EConvertError("'" + std::string(r.rowText.begin(), r.rowText.end()) + "' is not a valid integer value");
  }
  long long c = r.col - 1, rw = digits_value(r.rowText) - 1;
  if (c < 0 || c > XLS_MAXCOL || rw < 0 || rw > XLS_MAXROW) return false;
  Col = static_cast<int>(c);
  Row = static_cast<int>(rw);
  return true;
}

bool ColStrToCol(std::u16string_view S, int& Col) { return col_to_col(S, Col, kGrid); }
bool ColStrToCol97(std::u16string_view S, int& Col) { return col_to_col(S, Col, kGrid97); }
bool RowStrToRow(std::u16string_view S, int& Row) { return row_to_row(S, Row, kGrid); }
bool RowStrToRow97(std::u16string_view S, int& Row) { return row_to_row(S, Row, kGrid97); }

bool AreaStrToColRow(std::u16string_view S, int& Col1, int& Row1, int& Col2, int& Row2) {
  auto bang = S.find(u'!');
  // "Sheet1!B2:C3" is cut to "B2:C3". A "!" in first place is kept, and the text then fails to
  // parse.
  if (bang != std::u16string_view::npos && bang > 0) S = S.substr(bang + 1);
  return area_to_colrow(S, Col1, Row1, Col2, Row2, kGrid);
}

bool AreaStrToColRow97(std::u16string_view S, int& Col1, int& Row1, int& Col2, int& Row2) {
  return area_to_colrow(S, Col1, Row1, Col2, Row2, kGrid97);
}

bool AreaStrToColRowAbs(std::u16string_view S, int& Col1, int& Row1, int& Col2, int& Row2, bool& AbsCol1, bool& AbsRow1,
                        bool& AbsCol2, bool& AbsRow2) {
  auto colon = S.find(u':');
  if (colon == std::u16string_view::npos) return false;
  // Exceptions pass through: "A:C" throws because "A" has letters but no row, while "2:5" returns
  // false for want of letters. The right side is not read once the left has returned false.
  return RefStrToColRowAbs(S.substr(0, colon), Col1, Row1, AbsCol1, AbsRow1) &&
         RefStrToColRowAbs(S.substr(colon + 1), Col2, Row2, AbsCol2, AbsRow2);
}

bool AreaStrToCellArea(std::u16string_view S, TXLSCellArea& Area) {
  if (S.empty()) {
    // Empty text clears the area, but other text that fails does not, so the result has to be
    // checked before Area is used.
    ClearCellArea(Area);
    return false;
  }
  if (S.find(u':') == std::u16string_view::npos) {
    bool ok = RefStrToColRow(S, Area.Col1, Area.Row1);
    Area.Col2 = Area.Col1;
    Area.Row2 = Area.Row1;
    return ok;
  }
  return AreaStrToColRow(S, Area.Col1, Area.Row1, Area.Col2, Area.Row2);
}

// ---- R1C1 parsing ---------------------------------------------------------------------------

namespace {

// "[n]" relative or "n" absolute, with an optional sign.
bool r1c1_number(std::u16string_view s, int& Value, bool& Rel) {
  bool rel = false;
  // "[-3]" gives the offset -3 and Rel true; "5" gives the index 4 and Rel false. An opening
  // bracket without its closing one fails, and so does "[]", which leaves no digits.
  if (!s.empty() && s.front() == u'[') {
    if (s.size() < 2 || s.back() != u']') return false;
    s = s.substr(1, s.size() - 2);
    rel = true;
  }
  bool neg = false;
  if (!s.empty() && (s[0] == u'+' || s[0] == u'-')) {
    neg = s[0] == u'-';
    s.remove_prefix(1);
  }
  if (s.empty() || !std::all_of(s.begin(), s.end(), is_digit)) return false;
  long long v = digits_value(s);
  if (neg) v = -v;
  // digits_value caps long numbers far above INT_MAX, so they are caught here too and throw.
  if (v > INT_MAX || v < INT_MIN) {
    throw EConvertError("'" + std::string(s.begin(), s.end()) + "' is not a valid integer value");
  }
  Value = rel ? static_cast<int>(v) : static_cast<int>(v - 1);
  Rel = rel;
  return true;
}

// The has flags tell a part that was read from one whose zero is merely the default.
struct R1C1Part {
  bool hasCol = false, hasRow = false;
  int col = 0, row = 0;
  bool colRel = false, rowRel = false;
};

bool r1c1_part(std::u16string_view letter_and_number, char16_t letter, int& v, bool& rel) {
  if (letter_and_number.empty() || letter_and_number[0] != letter) return false;
  // A bare letter means offset 0, the same row or column, so "RC" is the cell itself.
  if (letter_and_number.size() == 1) {
    v = 0;
    rel = true;
    return true;
  }
  return r1c1_number(letter_and_number.substr(1), v, rel);
}

bool r1c1_ref(std::u16string_view S, R1C1Part& p) {
  if (S.empty()) return false;
  // Upper-cased in a copy, so lower-case text is accepted here, unlike in the A1 readers. The
  // views cut from U below are used while it is alive.
  std::u16string U(S);
  for (auto& ch : U)
    if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - 32);
  // The first "C" divides the text: in "R[1]C[-2]" it is at index 4, leaving "R[1]" for the row
  // and "C[-2]" for the column. The row has to come first. Nothing is checked against the grid, so
  // "R9999999" succeeds with row 9999998.
  auto c = U.find(u'C');
  if (c == std::u16string::npos) {
    p.hasRow = r1c1_part(U, u'R', p.row, p.rowRel);
    return p.hasRow;
  }
  if (c == 0) {
    p.hasCol = r1c1_part(U, u'C', p.col, p.colRel);
    return p.hasCol;
  }
  if (U[0] != u'R') return false;
  p.hasRow = r1c1_part(std::u16string_view(U).substr(0, c), u'R', p.row, p.rowRel);
  if (!p.hasRow) return false;
  p.hasCol = r1c1_part(std::u16string_view(U).substr(c), u'C', p.col, p.colRel);
  return p.hasCol;
}

}  // namespace

bool R1C1RefStrToColRow(std::u16string_view S, int& Col, int& Row, bool& ColRel, bool& RowRel) {
  R1C1Part p;
  bool ok = r1c1_ref(S, p);
  // Copied whatever the outcome: "R5CX" returns false, yet its row part was read and is stored.
  if (p.hasCol) {
    Col = p.col;
    ColRel = p.colRel;
  }
  if (p.hasRow) {
    Row = p.row;
    RowRel = p.rowRel;
  }
  return ok;
}

bool R1C1AreaStrToColRow(std::u16string_view S, int& Col1, int& Row1, int& Col2, int& Row2, bool& ColRel1,
                         bool& RowRel1, bool& ColRel2, bool& RowRel2) {
  R1C1Part a, b;
  bool ok;
  auto colon = S.find(u':');
  if (colon == std::u16string_view::npos || colon == 0) {
    ok = r1c1_ref(S, a);
    // A single reference serves as both corners, so "R5" gives rows 4 to 4 and, with no column in
    // the text, columns 0 to 16383.
    if (ok) b = a;
  } else {
    ok = r1c1_ref(S.substr(0, colon), a);
    if (ok) ok = r1c1_ref(S.substr(colon + 1), b);
  }
  // The outputs are written on failure as well, with the grid's edges for parts that were not
  // read; only the returned value tells the cases apart.
  Col1 = a.hasCol ? a.col : 0;
  ColRel1 = a.hasCol && a.colRel;
  Row1 = a.hasRow ? a.row : 0;
  RowRel1 = a.hasRow && a.rowRel;
  Col2 = b.hasCol ? b.col : XLS_MAXCOL;
  ColRel2 = b.hasCol && b.colRel;
  Row2 = b.hasRow ? b.row : XLS_MAXROW;
  RowRel2 = b.hasRow && b.rowRel;
  return ok;
}

// ---- formatting -----------------------------------------------------------------------------

std::u16string ColToStr(int Col) {
  std::u16string s;
  if (Col < 0) return s;
  if (Col <= 25) {
    s += static_cast<char16_t>(u'A' + Col);
  } else if (Col <= 701) {
    // "@" is the character before "A", which suits a first digit running from 1 to 26: 27 gives
    // "AB" and 701 gives "ZZ".
    s += static_cast<char16_t>(u'@' + Col / 26);
    s += static_cast<char16_t>(u'A' + Col % 26);
  } else {
    // 702 names of one or two letters come before "AAA". For 16383, n is 15681, which splits into
    // 23, 5 and 3, or "XFD". Three letters reach column 18277; nothing here checks that limit.
    int n = Col - 702;
    s += static_cast<char16_t>(u'A' + n / 676);
    n %= 676;
    s += static_cast<char16_t>(u'A' + n / 26);
    s += static_cast<char16_t>(u'A' + n % 26);
  }
  return s;
}

namespace {

// Takes a long long so that adding 1 to the largest int does not overflow.
std::u16string row_text(long long Row) {
  std::string d = std::to_string(Row + 1);
  return std::u16string(d.begin(), d.end());
}

}  // namespace

std::u16string ColRowToRefStr(int Col, int Row) { return ColToStr(Col) + row_text(Row); }

std::u16string ColRowToRefStrAbs(int Col, int Row, bool AbsCol, bool AbsRow) {
  return (AbsCol ? u"$" : u"") + ColToStr(Col) + (AbsRow ? u"$" : u"") + row_text(Row);
}

std::u16string AreaToRefStr(int Col1, int Row1, int Col2, int Row2) {
  return ColRowToRefStr(Col1, Row1) + u":" + ColRowToRefStr(Col2, Row2);
}

std::u16string AreaToRefStrAbs(int Col1, int Row1, int Col2, int Row2, bool AbsCol1, bool AbsRow1, bool AbsCol2,
                               bool AbsRow2) {
  return ColRowToRefStrAbs(Col1, Row1, AbsCol1, AbsRow1) + u":" + ColRowToRefStrAbs(Col2, Row2, AbsCol2, AbsRow2);
}

std::u16string ColRowToRefStrFlagged(std::uint32_t Col, std::uint32_t Row) {
  // The masks strip the markers before the numbers are used: column 0x8001 with row 0x80000004
  // gives "$B$5".
  return ColRowToRefStrAbs(static_cast<int>(Col & 0x7FFF), static_cast<int>(Row & 0x7FFFFFFF), (Col & 0x8000) != 0,
                           (Row & 0x80000000u) != 0);
}

std::u16string AreaToRefStrFlagged(std::uint32_t Col1, std::uint32_t Row1, std::uint32_t Col2, std::uint32_t Row2) {
  // Leaves LastCol and LastRow at their defaults, so an area over all 256 legacy columns is
  // written with its corners.
  return AreaToRangeStrAbs(static_cast<int>(Col1 & 0x7FFF), static_cast<int>(Row1 & 0x7FFFFFFF),
                           static_cast<int>(Col2 & 0x7FFF), static_cast<int>(Row2 & 0x7FFFFFFF), (Col1 & 0x8000) != 0,
                           (Row1 & 0x80000000u) != 0, (Col2 & 0x8000) != 0, (Row2 & 0x80000000u) != 0);
}

std::u16string AreaToRangeStrAbs(int Col1, int Row1, int Col2, int Row2, bool AbsCol1, bool AbsRow1, bool AbsCol2,
                                 bool AbsRow2, int LastCol, int LastRow) {
  // Rows are tested first, so a fully absolute area over the whole grid becomes "$1:$1048576". Row
  // text has no place for column markers, so relative columns fall through to the corner form,
  // which keeps them.
  if (Col1 == 0 && Col2 == LastCol && AbsCol1 && AbsCol2)
    return (AbsRow1 ? u"$" : u"") + row_text(Row1) + u":" + (AbsRow2 ? u"$" : u"") + row_text(Row2);
  if (Row1 == 0 && Row2 == LastRow && AbsRow1 && AbsRow2)
    return (AbsCol1 ? u"$" : u"") + ColToStr(Col1) + u":" + (AbsCol2 ? u"$" : u"") + ColToStr(Col2);
  return AreaToRefStrAbs(Col1, Row1, Col2, Row2, AbsCol1, AbsRow1, AbsCol2, AbsRow2);
}

std::u16string CellAreaToRefStr(const TXLSCellArea& Area) {
  // Must come first: an unassigned area also counts as a single cell and would be written as "0".
  if (!CellAreaAssigned(Area)) return u"";
  // An area with no second corner is written as its first cell, and equal corners give "B2", not
  // "B2:B2".
  if (Area.Col2 < 0 || Area.Row2 < 0 || IsSingleCellArea(Area)) return ColRowToRefStr(Area.Col1, Area.Row1);
  return AreaToRefStr(Area.Col1, Area.Row1, Area.Col2, Area.Row2);
}

}  // namespace workbook
