// Array formulas (functions called once per position of the target area, results written into the
// target's cells), data tables, structured-table references and external-workbook references.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "formula/evaluator/calc_cache.h"
#include "formula/evaluator/evaluator.h"
#include "formula/formula_handler.h"
#include "formula/language/byte_code.h"
#include "formula/language/function_table.h"
#include "formula/support/text_collation.h"
#include "workbook/exceptions.h"

namespace formula {

namespace {

constexpr int kFidIf = 1;
constexpr int kFidTranspose = 83;
// An area of another workbook as an array of the area's own size, from the cells of it that the
// workbook's copy holds, which Walk hands to the function it is given (a cell handed twice keeps
// its last value). The rows past the last one the copy holds are the array's tail, empty, and the
// columns past the last one it holds are kept as nothing, so that a whole column, row or sheet
// costs the copy's cells rather than the sheet's. Null for an inverted area.
using TCopyWalk = std::function<void(const IExternalCells::TCachedCell&)>;
std::unique_ptr<TXLSArrayItem> CopiedArea(int Col1, int Row1, int Col2, int Row2, const TCopyWalk& Walk) {
  if (Col2 < Col1 || Row2 < Row1) return nullptr;
  struct TCell {
    int Col, Row;
    TXLSFormulaValue Value;
  };
  std::vector<TCell> cells;
  int lastRow = Row1 - 1, lastCol = Col1 - 1;
  Walk([&](int Col, int Row, const TXLSFormulaValue& V) {
    if (Col < Col1 || Col > Col2 || Row < Row1 || Row > Row2) return;
    cells.push_back({Col, Row, V});
    lastRow = std::max(lastRow, Row);
    lastCol = std::max(lastCol, Col);
  });
  auto arr = std::make_unique<TXLSArrayItem>(Col2 - Col1 + 1, Row2 - Row1 + 1, lastCol - Col1 + 1, lastRow - Row1 + 1,
                                             TXLSArrayItem::TEmptyColumns{});
  for (const TCell& c : cells) arr->SetFromFormulaValue(c.Col - Col1, c.Row - Row1, c.Value);
  return arr;
}

// Pushes the array of an area of another workbook: the one the calculation read in before (its copy
// has not changed since), else the one Make makes, kept for the rest of the calculation; #REF! when
// Make makes none.
void PushCopiedArea(TValueStack& S, const TCalcCache::TExternalArea& Key,
                    const std::function<std::unique_ptr<TXLSArrayItem>()>& Make) {
  if (S.Cache) {
    std::unique_ptr<TXLSArrayItem> released;
    if (TXLSArrayItem* kept = S.Cache->ExternalArea(Key, released)) {
      if (released) S.Own(std::move(released));
      S.PushArray(kept);
      return;
    }
  }
  std::unique_ptr<TXLSArrayItem> arr = Make();
  if (!arr) {
    S.PushError(errRef);
    return;
  }
  TXLSArrayItem* pushed = arr.get();
  if (S.Cache) S.Cache->KeepExternalArea(Key, arr);
  if (arr) S.Own(std::move(arr));
  S.PushArray(pushed);
}

int U16(const std::uint8_t* P) { return core::load_le16(P); }
int U32(const std::uint8_t* P) { return static_cast<int>(core::load_le32(P) & 0x7FFFFFFF); }

// A function result inside an array formula, reduced to one element.
void ToElement(TValueStack& S, const TXLSFormulaValue& V, TXLSFormulaValue& Out) {
  switch (V.Kind) {
    case fvkValue:
    case fvkCell:
      Out = V;
      Out.Kind = fvkValue;
      return;
    case fvkArray:
      if (V.Array && V.Array->ColCount() > 0 && V.Array->RowCount() > 0) {
        V.Array->GetFormulaValue(0, 0, Out);
        return;
      }
      break;
    case fvkArea: {
      TXLSFormulaValue cell = V;
      if (S.ImplicitIntersection(cell)) {
        Out = cell;
        Out.Kind = fvkValue;
        return;
      }
      break;
    }
    default: break;
  }
  Out.SetError(errValue);
}

}  // namespace

void TXLSFormulaEvaluator::CallArrayFunction(int Id, int ArgCount, const std::u16string* UserName, bool Areas) {
  TValueStack& s = Stack_;
  const TXLSExcelFuncNames& names = XLSFuncNames();
  auto call = [&] {
    if (UserName) CallUserFunction(*UserName, ArgCount);
    else if (names.IsFixedArgs(Id)) CallFixed(Id);
    else CallVariable(Id, ArgCount);
  };
  if (!UserName && (Id == kFidTranspose || !names.GetFuncData(Id))) {
    call();  // raises for an unknown id
    return;
  }
  s.BeginArgs(ArgCount);
  std::vector<TXLSFormulaValue> args(static_cast<std::size_t>(ArgCount));
  for (int i = ArgCount - 1; i >= 0; --i) s.PopArg(args[static_cast<std::size_t>(i)]);
  // IF with one condition hands over the branch it picks as it is (COLUMNS(IF(TRUE,A1:B1,{5,6,7}))
  // is 2); only an array of conditions picks element by element.
  if (!UserName && Id == kFidIf && ArgCount > 0) {
    const TXLSFormulaValue& c = args[0];
    if (c.Kind != fvkArray && (!Areas || (c.Kind != fvkArea && c.Kind != fvkXArea))) {
      for (const TXLSFormulaValue& a : args) s.PushValue(a);
      call();
      return;
    }
  }
  // Arguments of value class that hold several values are walked; the others go in whole (an area
  // outside an array context, too: the function meets the cell in the formula's row or column).
  int cols = 0, rows = 0, distinct = 0;
  // The walked arguments read from cells: their empty elements are empty cells (ISBLANK's blanks).
  std::vector<bool> fromCells(static_cast<std::size_t>(ArgCount));
  for (int i = 0; i < ArgCount; ++i) {
    TXLSFormulaValue& a = args[static_cast<std::size_t>(i)];
    if (a.Kind != fvkArray && (!Areas || (a.Kind != fvkArea && a.Kind != fvkXArea))) continue;
    if (!UserName && names.ArgClass(Id, i) != ARG_CLASS_VALUE) continue;
    fromCells[static_cast<std::size_t>(i)] = a.Kind != fvkArray;
    TXLSArrayItem* item = s.Own(TXLSArrayItem::CreateFromValue(a));
    s.FillArray(*item, a);
    item->Repeat = true;
    a.SetEmpty();
    a.Kind = fvkArrayArg;
    a.Array = item;
    cols = std::max(cols, item->ColCount());
    rows = std::max(rows, item->RowCount());
    distinct = std::max(distinct, item->DistinctRows());
  }
  if (cols == 0 || rows == 0) {
    for (const TXLSFormulaValue& a : args) s.PushValue(a);
    call();
    return;
  }
  // The result is as large as the largest walked argument; one of a single column (row) repeats
  // along the columns (rows), a position another one does not reach is #N/A. The rows from which on
  // every argument reads alike (whole columns past the used area) are called once, for the tail.
  const int stored = std::min(rows, distinct);
  auto made = std::make_unique<TXLSArrayItem>(cols, rows, stored, TXLSArrayItem::TUnfilled{});
  std::fill(made->Elements(), made->Elements() + made->ElementCount(), TXLSArrayItem::EMPTY_ELEMENT);
  TXLSArrayItem* result = s.Own(std::move(made));
  for (int r = 0; r < std::min(rows, stored + 1); ++r)
    for (int c = 0; c < cols; ++c) {
      bool covered = true;
      for (std::size_t i = 0; i < args.size(); ++i) {
        const TXLSFormulaValue& a = args[i];
        if (a.Kind != fvkArrayArg) {
          s.PushValue(a);
          continue;
        }
        int ec = c, er = r;
        a.Array->AdjustIndex(ec, er);
        if (!a.Array->IsValidIndex(ec, er)) {
          covered = false;
          s.PushError(errNA);
          continue;
        }
        TXLSFormulaValue e;
        a.Array->GetFormulaValue(ec, er, e);
        if (fromCells[i] && e.ValueType == fvtEmpty) e.NoCell = 1;
        s.PushValue(e);
      }
      TXLSFormulaValue e;
      if (!covered) {
        s.BeginArgs(ArgCount);
        e.SetError(errNA);
      } else {
        call();
        TXLSFormulaValue v;
        s.PopTop(v);
        ToElement(s, v, e);
      }
      if (r == stored) result->SetTail(c, e);
      else result->SetFromFormulaValue(c, r, e);
    }
  s.PushArray(result);
}

void TXLSFormulaEvaluator::WriteArrayResult(const TXLSFormulaValue& Result, bool SkipMaster) {
  TValueStack& s = Stack_;
  const TXLSArrayItem* a = Result.Array;
  if (!a || a->ColCount() <= 0 || a->RowCount() <= 0) {
    s.PushError(errValue);
    return;
  }
  // A result of one column (row) repeats across the target's columns (rows), so a single value
  // fills the whole target; positions the result does not reach are #N/A. Elements beyond the
  // target are not written: nothing outside the array formula's own cells changes.
  auto element = [&](int C, int R, TXLSFormulaValue& V) {
    int ec = C, er = R;
    if (a->ColCount() == 1) ec = 0;
    if (a->RowCount() == 1) er = 0;
    if (!a->IsValidIndex(ec, er)) {
      V.SetError(errNA);
      return;
    }
    a->GetFormulaValue(ec, er, V);
    // An empty element (an empty cell read through) shows as 0.
    if (V.ValueType == fvtEmpty) V.SetFloat(0);
  };
  TXLSFormulaValue first;
  element(0, 0, first);
  if (HasTarget_ && s.Cells) {
    const int cols = Target_.Col2 - Target_.Col1 + 1, rows = Target_.Row2 - Target_.Row1 + 1;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        if (SkipMaster && c == 0 && r == 0) continue;
        TXLSFormulaValue v;
        element(c, r, v);
        const int col = Target_.Col1 + c, row = Target_.Row1 + r;
        if (s.Cache) s.Cache->CellChanged(s.Cells, col, row);
        switch (v.ValueType) {
          case fvtFloat: s.Cells->UpdateFloat(col, row, 0, v.Number); break;
          case fvtBoolean: s.Cells->UpdateBoolean(col, row, 0, v.BoolErr != 0); break;
          case fvtError: s.Cells->UpdateError(col, row, 0, v.BoolErr); break;
          case fvtString: s.Cells->UpdateString(col, row, 0, v.Text); break;
          default: throw workbook::Exception(std::string("Invalid array value"));
        }
      }
  }
  s.PushValue(first);
}

void TXLSFormulaEvaluator::EvalDataTableCell(const std::uint8_t* Ptgs, int Len, TXLSFormulaValue& Result, int RowInCol,
                                             int RowInRow, int ColInCol, int ColInRow, int RowRefCol, int RowRefRow,
                                             int ColRefCol, int ColRefRow) {
  // A copy of the formula with the input cells replaced; the stored formula stays untouched.
  std::vector<std::uint8_t> copy(Ptgs, Ptgs + Len);
  TXLSIteratePtgs it(copy.data(), Len);
  while (it.Next()) {
    std::uint8_t* p = const_cast<std::uint8_t*>(it.Current());
    if (p[0] != xptgRef) continue;
    const int col = U16(p + 5) & 0x7FFF, row = U32(p + 1);
    int toCol = -1, toRow = -1;
    if (col == RowInCol && row == RowInRow) {
      toCol = RowRefCol;
      toRow = RowRefRow;
    } else if (col == ColInCol && row == ColInRow) {
      toCol = ColRefCol;
      toRow = ColRefRow;
    }
    if (toCol < 0) continue;
    core::store_le32(p + 1, static_cast<std::uint32_t>(toRow) | PTG_ROW_ABS);
    core::store_le16(p + 5, static_cast<std::uint16_t>(toCol | PTG_COL_ABS));
  }
  Work_ = 0;  // each cell is a formula of its own
  if (!ExecuteNested(copy.data(), Len, Result)) Result.SetError(errValue);
  if (Result.ValueType == fvtEmpty) Result.SetFloat(0);
}

bool TXLSFormulaEvaluator::ExecuteNested(const std::uint8_t* Ptgs, int Len, TXLSFormulaValue& Result) {
  TValueStack& s = Stack_;
  const bool target = HasTarget_, biff = BIFFMode_, arrayMode = s.ArrayMode;
  const std::uint8_t *extra = Extra_, *extraEnd = ExtraEnd_;
  const int before = s.Top, cursor = s.ArgCursor;
  HasTarget_ = false;
  s.ArrayMode = false;
  BIFFMode_ = false;
  auto restore = [&] {
    HasTarget_ = target;
    s.ArrayMode = arrayMode;
    BIFFMode_ = biff;
    Extra_ = extra;
    ExtraEnd_ = extraEnd;
  };
  try {
    Execute(Ptgs, Len);
  } catch (...) {
    restore();
    s.Top = before;
    s.ArgCursor = cursor;
    throw;
  }
  restore();
  const bool any = s.Top > before;
  if (any) {
    TXLSFormulaValue v;
    s.PopTop(v);
    ToElement(s, v, Result);
  }
  s.Top = before;
  s.ArgCursor = cursor;
  return any;
}

void TXLSFormulaEvaluator::EvalMovedFormula(const TValueStack::TMovedFormula& F, TXLSFormulaValue& Result) {
  constexpr int kMaxDepth = 8;
  Result.SetError(errValue);
  workbook::TMMUCellRef ref;
  if (!F.Cells || MovedDepth_ >= kMaxDepth || !F.Cells->FindCell(F.Col, F.Row, ref) ||
      workbook::TXLSCellMMU::CellType(ref) < workbook::cvkFloatFormula)
    return;
  const std::uint8_t* ptgs = nullptr;
  const int len = FormulaCellTokens(ref, ptgs);
  std::vector<std::uint8_t> copy;
  if (len > 0 && ptgs[0] == xptgSharedMember) SharedMemberTokens(*F.Cells, F.Col, F.Row, ptgs, len, copy);
  else if (len > 0) copy.assign(ptgs, ptgs + len);
  if (copy.empty() || copy[0] == xptgArrayMember || copy[0] == xptgDataTable) return;
  OffsetRelativeRefTokens(copy.data(), static_cast<int>(copy.size()), 0, F.RowShift);
  const TValueStack::TMovedFormula* record = Record_;
  Record_ = &F;
  ++MovedDepth_;
  auto restore = [&] {
    Record_ = record;
    --MovedDepth_;
  };
  try {
    ExecuteNested(copy.data(), static_cast<int>(copy.size()), Result);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

bool TXLSFormulaEvaluator::PushRecordField(const std::u16string& Name) {
  if (!Record_->Fields || Name.empty()) return false;
  for (const auto& [field, col] : *Record_->Fields)
    if (CollateText(field, Name) == 0) {
      Stack_.PushCellRef(Record_->FieldCells, col, Record_->FieldRow);
      return true;
    }
  return false;
}

void TXLSFormulaEvaluator::EvalDataTable(const std::uint8_t* Token) {
  TValueStack& s = Stack_;
  if (!HasTarget_ || !s.Cells) {
    s.PushError(errRef);
    return;
  }
  const std::uint8_t flags = Token[1];
  const int in1Col = U16(Token + 2) & 0x7FFF, in1Row = U32(Token + 4);
  const int in2Col = U16(Token + 8) & 0x7FFF, in2Row = U32(Token + 10);
  const workbook::TXLSCellArea t = Target_;
  const int cols = t.Col2 - t.Col1 + 1, rows = t.Row2 - t.Row1 + 1;
  auto result = std::make_unique<TXLSArrayItem>(cols, rows);
  // The formula in (Col, Row), or False (every cell it feeds becomes 0).
  auto formulaAt = [&](int Col, int Row, const std::uint8_t*& P, int& N) {
    workbook::TMMUCellRef ref;
    if (Col < 0 || Row < 0 || !s.Cells->FindCell(Col, Row, ref) ||
        workbook::TXLSCellMMU::CellType(ref) < workbook::cvkFloatFormula)
      return false;
    N = FormulaCellTokens(ref, P);
    // A head formula that is itself a data table or a member would only recurse.
    return N > 0 && P[0] != xptgDataTable && P[0] != xptgSharedMember && P[0] != xptgArrayMember;
  };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) result->SetFloat(c, r, 0);
  const std::uint8_t* p = nullptr;
  int n = 0;
  TXLSFormulaValue v;
  if (flags & 0x04) {
    if (formulaAt(t.Col1 - 1, t.Row1 - 1, p, n))
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
          EvalDataTableCell(p, n, v, in1Col, in1Row, in2Col, in2Row, t.Col1 + c, t.Row1 - 1, t.Col1 - 1, t.Row1 + r);
          result->SetFromFormulaValue(c, r, v);
        }
  } else if (flags & 0x08) {
    for (int r = 0; r < rows; ++r) {
      if (!formulaAt(t.Col1 - 1, t.Row1 + r, p, n)) continue;
      for (int c = 0; c < cols; ++c) {
        EvalDataTableCell(p, n, v, in1Col, in1Row, -1, -1, t.Col1 + c, t.Row1 - 1, -1, -1);
        result->SetFromFormulaValue(c, r, v);
      }
    }
  } else {
    for (int c = 0; c < cols; ++c) {
      if (!formulaAt(t.Col1 + c, t.Row1 - 1, p, n)) continue;
      for (int r = 0; r < rows; ++r) {
        EvalDataTableCell(p, n, v, in1Col, in1Row, -1, -1, t.Col1 - 1, t.Row1 + r, -1, -1);
        result->SetFromFormulaValue(c, r, v);
      }
    }
  }
  s.PushArray(std::move(result));
}

void TXLSFormulaEvaluator::PushTableSpecial(const std::uint8_t* Token) {
  TValueStack& s = Stack_;
  const std::uint8_t item = Token[1];
  const std::uint8_t* area = Token + 3;  // the embedded area token
  int row1 = U32(area + 1), row2 = U32(area + 5);
  const int col1 = U16(area + 9) & 0x7FFF, col2 = U16(area + 11) & 0x7FFF;
  // "#This Row": the formula cell's row (the stored token is left as it is).
  if (item == 5) row1 = row2 = s.Row;
  if (Token[2] != 0) s.PushTableRef(0, col1, row1, col2, row2);
  else s.PushTableRef(item, col1, row1, col2, row2);
}

void TXLSFormulaEvaluator::PushTableArea(const std::uint8_t* Token) {
  TValueStack& s = Stack_;
  const int items = Token[5];
  const int sheetField = U16(Token + 3);
  const int sheet = sheetField < 256 ? sheetField : s.SheetIndex;
  if (items == 0) {
    // The table's data, embedded in the token, on the table's sheet (which need not be the formula's).
    const std::uint8_t* area = Token + 6;
    const int row1 = U32(area + 1), row2 = U32(area + 5);
    const int col1 = U16(area + 9) & 0x7FFF, col2 = U16(area + 11) & 0x7FFF;
    s.PushAreaOn(sheet, col1, row1, col2, row2);
    return;
  }
  s.BeginArgs(items);
  bool haveRows = false, haveCols = false;
  int row1 = 0, row2 = -1, col1 = 0, col2 = -1;
  int colRow1 = 0, colRow2 = -1;
  std::uint8_t err = 0;
  // Popped last-first: the last column item popped is the first in formula order, and wins.
  for (int i = 0; i < items; ++i) {
    TXLSFormulaValue v;
    s.PopArg(v);
    if (err) continue;
    if (v.Kind == fvkValue && v.ValueType == fvtError) {
      err = v.BoolErr;
    } else if (v.Kind == fvkValue && v.ValueType == fvtTableRef) {
      // A part the table lacks (#Totals without a totals row) makes the whole reference #REF!,
      // whatever columns go with it.
      if (v.TablePart == 0) {
        err = errRef;
        continue;
      }
      if (!haveRows) {
        row1 = v.Row1;
        row2 = v.Row2;
      } else {
        row1 = std::min(row1, v.Row1);
        row2 = std::max(row2, v.Row2);
      }
      if (!haveRows && !haveCols) {
        col1 = v.Col1;
        col2 = v.Col2;
      }
      haveRows = true;
    } else if (v.Kind == fvkArea) {
      col1 = v.Col1;
      col2 = v.Col2;
      colRow1 = v.Row1;
      colRow2 = v.Row2;
      haveCols = true;
    }
  }
  if (err) {
    s.PushError(err);
    return;
  }
  if (!haveRows && !haveCols) {
    s.PushError(errRef);
    return;
  }
  if (!haveRows) {
    row1 = colRow1;
    row2 = colRow2;
  }
  if (col1 == col2 && row1 == row2) s.PushCellRefOn(sheet, col1, row1);
  else s.PushAreaOn(sheet, col1, row1, col2, row2);
}

void TXLSFormulaEvaluator::PushExternal(const std::uint8_t* Token) {
  const bool area = Token[0] == xptgAreaExt;
  const int row1 = U32(Token + 1), row2 = area ? U32(Token + 5) : row1;
  const int col1 = U16(Token + (area ? 9 : 5)) & 0x7FFF;
  const int col2 = area ? U16(Token + 11) & 0x7FFF : col1;
  PushExternalCells(U16(Token + (area ? 13 : 7)), Token[area ? 15 : 9], col1, row1, col2, row2, area);
}

void TXLSFormulaEvaluator::PushExternalName(const std::uint8_t* Token) {
  // A name of a linked workbook reads the link's copy of the cells it refers to; any other
  // definition has nothing in that copy to calculate from.
  int sheet = 0, col1 = 0, row1 = 0, col2 = 0, row2 = 0;
  if (!ExternalCells_ || !ExternalCells_->GetNameArea(U16(Token + 1), U16(Token + 3), sheet, col1, row1, col2, row2)) {
    Stack_.PushError(errRef);
    return;
  }
  PushExternalCells(U16(Token + 1), sheet, col1, row1, col2, row2, col1 != col2 || row1 != row2);
}

void TXLSFormulaEvaluator::PushExternalCells(int Link, int Sheet, int Col1, int Row1, int Col2, int Row2, bool Area) {
  TValueStack& s = Stack_;
  if (!ExternalCells_) {
    s.PushError(errRef);
    return;
  }
  if (!Area) {
    TXLSFormulaValue v;
    if (!ExternalCells_->GetValue(Link, Sheet, Col1, Row1, v)) v.SetEmpty();
    s.PushValue(v);
    return;
  }
  // The link's cached values, as an array; cells the cache lacks stay empty.
  PushCopiedArea(s, {0, Link, Sheet, Col1, Row1, Col2, Row2}, [&] {
    return CopiedArea(Col1, Row1, Col2, Row2, [&](const IExternalCells::TCachedCell& Cell) {
      ExternalCells_->CachedCells(Link, Sheet, Col1, Row1, Col2, Row2, Cell);
    });
  });
}

void TXLSFormulaEvaluator::PushOtherBookCells(int ExtIndex, int First, int Last, int Col1, int Row1, int Col2, int Row2,
                                              bool Cell) {
  TValueStack& s = Stack_;
  // Only one sheet of the other workbook reads as its copy's values; the engine has no form for the
  // values of several sheets of a workbook it does not hold.
  if (First < 0 || First != Last) {
    s.PushError(errRef);
    return;
  }
  if (Cell) {
    TXLSFormulaValue v;
    v.SetEmpty();
    ExternSheets_->OtherBookCells(ExtIndex, First, Col1, Row1, Col1, Row1,
                                  [&](int, int, const TXLSFormulaValue& Value) { v = Value; });
    s.PushValue(v);
    return;
  }
  // Cells the copy lacks stay empty.
  PushCopiedArea(s, {1, ExtIndex, First, Col1, Row1, Col2, Row2}, [&] {
    return CopiedArea(Col1, Row1, Col2, Row2, [&](const IExternalCells::TCachedCell& Cell) {
      ExternSheets_->OtherBookCells(ExtIndex, First, Col1, Row1, Col2, Row2, Cell);
    });
  });
}

}  // namespace formula
