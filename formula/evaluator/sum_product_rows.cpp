// A formula that is one SUMPRODUCT of element-wise expressions over columns of equal rows, such as
// =SUMPRODUCT((A1:A9>0.5)*(B1:B9<2)*C1:C9), computed row by row during one pass along the row
// vectors. Run by the operators, it would read every column into an array and make one more array
// per operator, each as long as the columns: memory traffic that grows faster than the rows once
// the arrays leave the cache. Each row's elements take the values the array operators give them
// (the same conversions, comparisons and errors), and the products are added in reading order, so
// the result is the one the operators' arrays would give.
#include <algorithm>
#include <bitset>
#include <cmath>
#include <vector>

#include "core/byte_io.h"
#include "formula/evaluator/evaluator.h"
#include "formula/language/byte_code.h"
#include "formula/support/value_arrays.h"

namespace formula {

namespace {

constexpr int kFidSumProduct = 228;
constexpr int kMaxColumns = kMaxProductColumns;  // distinct columns the expressions read
constexpr int kMaxNodes = 64;                    // operands and operators of all arguments together
constexpr int kMaxArguments = 30;

// One element as the array operators hold it: a number, a boolean, an error, a text (with the value
// that holds it) or empty. Left unset when made without a value: the evaluation stack of a row is
// made at every row.
struct TRowValue {
  std::uint8_t Type;
  std::uint8_t BoolErr;
  union {
    double Number;                 // of any type but a text
    const TXLSFormulaValue* Text;  // of a text
  };
};

constexpr TRowValue kEmpty{fvtEmpty, 0, {0}};

enum class TNodeKind : std::uint8_t { Column, Constant, Binary, Unary };

// An operand or operator of an argument, in the tokens' order (postfix).
struct TNode {
  TNodeKind Kind = TNodeKind::Constant;
  std::uint8_t Op = 0;     // the operator's token id
  std::uint8_t Index = 0;  // a column's slot or a constant's index
};

TRowValue ValueOf(const TXLSFormulaValue& V) {
  switch (V.ValueType) {
    case fvtFloat:
    case fvtBoolean:
    case fvtError: return {V.ValueType, V.BoolErr, {V.Number}};
    case fvtString: {
      TRowValue r{fvtString, 0, {0}};
      r.Text = &V;
      return r;
    }
    default: return kEmpty;
  }
}

// The number an arithmetic operator takes of an element, as a numeric array holds it: an empty
// element counts 0, a boolean 1 or 0, a text as the number it reads as; Err for an error or a text
// that reads as none.
double AsNumber(TValueStack& S, const TRowValue& V, std::uint8_t& Err) {
  Err = 0;
  switch (V.Type) {
    case fvtFloat: return V.Number;
    case fvtBoolean: return V.BoolErr ? 1 : 0;
    case fvtError: Err = V.BoolErr; return 0;
    case fvtString: {
      double d = 0;
      S.ToNumber(*V.Text, d, Err);
      return d;
    }
    default: return 0;
  }
}

TRowValue ErrorValue(std::uint8_t Code) { return {fvtError, Code, {0}}; }

TRowValue NumberValue(double X) { return {fvtFloat, 0, {X}}; }

TRowValue Arith(TValueStack& S, std::uint8_t Op, const TRowValue& X, const TRowValue& Y) {
  std::uint8_t ex = 0, ey = 0;
  const double x = AsNumber(S, X, ex), y = AsNumber(S, Y, ey);
  if (ex || ey) return ErrorValue(ex ? ex : ey);
  double v = 0;
  std::uint8_t err = 0;
  if (!TValueStack::ArithNumbers(Op, x, y, v, err)) return ErrorValue(err);
  return NumberValue(v);
}

TRowValue Compare(std::uint8_t Op, const TRowValue& X, const TRowValue& Y) {
  if (X.Type == fvtError || Y.Type == fvtError) return ErrorValue(X.Type == fvtError ? X.BoolErr : Y.BoolErr);
  TRowValue r = {fvtBoolean, 0, {0}};
  if (X.Type == fvtFloat && Y.Type == fvtFloat) {
    r.BoolErr = TValueStack::CompareResult(Op, X.Number < Y.Number ? -1 : (X.Number > Y.Number ? 1 : 0)) ? 1 : 0;
    return r;
  }
  auto formulaValue = [](const TRowValue& V, TXLSFormulaValue& Scratch) -> const TXLSFormulaValue& {
    if (V.Type == fvtString) return *V.Text;
    Scratch.ValueType = V.Type;
    Scratch.BoolErr = V.BoolErr;
    Scratch.Number = V.Number;
    return Scratch;
  };
  TXLSFormulaValue sx, sy;
  const TXLSFormulaValue& fx = formulaValue(X, sx);
  const TXLSFormulaValue& fy = formulaValue(Y, sy);
  r.BoolErr = TValueStack::CompareResult(Op, TValueStack::CompareTyped(fx, fx.ValueType, fy, fy.ValueType)) ? 1 : 0;
  return r;
}

TRowValue Unary(TValueStack& S, std::uint8_t Op, const TRowValue& X) {
  std::uint8_t err = 0;
  const double x = AsNumber(S, X, err);
  if (err) return ErrorValue(err);
  return NumberValue(Op == ptgUminus ? -x : x * 0.01);
}

// The arguments of the call as postfix expressions over column slots and constants.
struct TRowExpressions {
  TNode Nodes[kMaxNodes];
  int NodeCount = 0;
  int ArgEnd[kMaxArguments];  // argument k's nodes end before ArgEnd[k]
  int ArgCount = 0;
  std::vector<TXLSFormulaValue> Constants;
  std::vector<TRowValue> ConstantValues;  // of Constants, once they are all read
  std::bitset<kMaxArguments> HasColumn;

  // Argument k's element for the row whose column slots hold Slots. The operand stack keeps its
  // fields apart: numbers and booleans, the common case, are combined field by field, and a value
  // written in parts is never read back whole (which would stall on the store).
  TRowValue Eval(TValueStack& S, int K, const TRowValue* Slots) const {
    std::uint8_t type[kMaxNodes], code[kMaxNodes];
    double number[kMaxNodes];
    const TXLSFormulaValue* text[kMaxNodes];
    int top = -1;
    auto push = [&](const TRowValue& V) {
      ++top;
      type[top] = V.Type;
      code[top] = V.BoolErr;
      if (V.Type == fvtString) text[top] = V.Text;
      else number[top] = V.Number;
    };
    auto at = [&](int I) {
      TRowValue v{type[I], code[I], {0}};
      if (type[I] == fvtString) v.Text = text[I];
      else v.Number = number[I];
      return v;
    };
    for (int i = K ? ArgEnd[K - 1] : 0; i < ArgEnd[K]; ++i) {
      const TNode& n = Nodes[i];
      switch (n.Kind) {
        case TNodeKind::Column: push(Slots[n.Index]); break;
        case TNodeKind::Constant: push(ConstantValues[n.Index]); break;
        case TNodeKind::Unary: {
          const TRowValue r = Unary(S, n.Op, at(top));
          --top;
          push(r);
          break;
        }
        case TNodeKind::Binary: {
          const int x = --top, y = x + 1;
          const bool xNumber = type[x] == fvtFloat, yNumber = type[y] == fvtFloat;
          if (n.Op >= ptgLT && xNumber && yNumber) {
            const int cmp = number[x] < number[y] ? -1 : (number[x] > number[y] ? 1 : 0);
            type[x] = fvtBoolean;
            code[x] = TValueStack::CompareResult(n.Op, cmp) ? 1 : 0;
            break;
          }
          if (n.Op <= ptgMul && (xNumber || type[x] == fvtBoolean) && (yNumber || type[y] == fvtBoolean)) {
            // Addition, subtraction and multiplication of numbers and booleans (1 or 0).
            const double a = xNumber ? number[x] : code[x] ? 1 : 0, b = yNumber ? number[y] : code[y] ? 1 : 0;
            const double r = n.Op == ptgMul ? a * b : n.Op == ptgAdd ? a + b : a - b;
            if (std::isfinite(r)) {
              type[x] = fvtFloat;
              code[x] = 0;
              number[x] = r;
              break;
            }
          }
          const TRowValue vx = at(x), vy = at(y);
          top = x - 1;
          push(n.Op >= ptgLT ? Compare(n.Op, vx, vy) : Arith(S, n.Op, vx, vy));
          break;
        }
      }
    }
    return at(top);
  }
};

// The cells a pass reads: columns Col1..Col2 of rows Row1..Row2 of one store, each column's slot
// (or -1 for a column between them that no argument reads).
struct TRowWalk {
  workbook::TXLSCellMMU* Cells;
  int Col1, Col2, Row1, Row2;
  const std::int8_t* SlotOf;  // by column - Col1
  int SlotCount;
};

// Rows are gathered in batches whose elements are worked out together: a loop that calls nothing
// keeps its extended-precision product and sum in registers, where a sum updated at every cell of
// the walk would go through memory each time.
constexpr int kBatchRows = 256;

// SUMPRODUCT of expressions: each row's slots gathered, then each argument's element of the row
// (the slot itself for an argument that is one column) and their products; Error[k] is argument
// k's first error, in reading order.
long double SumExpressionProducts(TValueStack& S, const TRowWalk& W, const TRowExpressions& Ex, std::uint8_t* Error) {
  const std::size_t width = static_cast<std::size_t>(W.SlotCount), args = static_cast<std::size_t>(Ex.ArgCount);
  // A batch row's slots, and the values of its cells that are not numbers (a text points into
  // them), lie at its index times the slots; its elements at its index times the arguments.
  thread_local std::vector<TRowValue> slots, elements;
  thread_local std::vector<TXLSFormulaValue> read;
  slots.assign(kBatchRows * width, kEmpty);
  elements.resize(kBatchRows * args);
  long double sum = 0;
  int batched = 0, row = -1;
  auto addBatch = [&] {
    for (int b = 0; b < batched; ++b)
      for (int k = 0; k < Ex.ArgCount; ++k)
        elements[static_cast<std::size_t>(b) * args + static_cast<std::size_t>(k)] =
            Ex.Eval(S, k, &slots[static_cast<std::size_t>(b) * width]);
    long double total = sum;
    for (int b = 0; b < batched; ++b) {
      const TRowValue* e = &elements[static_cast<std::size_t>(b) * args];
      long double prod = 1;
      bool zero = false;
      for (int k = 0; k < Ex.ArgCount; ++k) {
        if (e[k].Type == fvtFloat) prod *= e[k].Number;
        else {
          zero = true;
          if (e[k].Type == fvtError && !Error[k]) Error[k] = e[k].BoolErr;
        }
      }
      if (!zero) total += prod;
    }
    sum = total;
    std::fill(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(batched) * width),
              kEmpty);
    batched = 0;
  };
  std::size_t rowAt = 0;  // the first slot of the batch row being filled
  // Inlined into the walk: a call per cell would cost more than the cell's work.
  W.Cells->ForEachCell(
      W.Col1, W.Row1, W.Col2, W.Row2,
      false, [&](int Col, int Row, const workbook::TMMUCellRef& Ref) __attribute__((always_inline)) {
        const int slot = W.SlotOf[Col - W.Col1];
        if (slot < 0) return true;
        if (Row != row) {
          row = Row;
          if (batched == kBatchRows) {
            addBatch();
            // The first argument's first error is the result: nothing after it counts.
            if (Error[0]) return false;
          }
          rowAt = static_cast<std::size_t>(batched++) * width;
        }
        const std::size_t at = rowAt + static_cast<std::size_t>(slot);
        const workbook::TCellValueKind kind = workbook::TXLSCellMMU::CellType(Ref);
        if (kind == workbook::cvkFloat || kind == workbook::cvkFloatFormula) {
          slots[at] = NumberValue(StoredNumber(Ref));
        } else {
          if (read.size() < slots.size()) read.resize(slots.size());
          TValueStack::ReadStoredCell(W.Cells, Ref, read[at]);
          slots[at] = ValueOf(read[at]);
        }
        return true;
      });
  if (!Error[0]) addBatch();
  return sum;
}

}  // namespace

bool TXLSFormulaEvaluator::SumProductByRows(const std::uint8_t* Ptgs, int Len) {
  // The call ends the tokens: a quick look at the last four bytes before any walk.
  if (Len < 5 || (Ptgs[Len - 4] != xptgFuncVar && NormalizePtgClass(Ptgs[Len - 4]) != ptgFuncVar) ||
      (core::load_le16(Ptgs + Len - 2) & 0x7FFF) != kFidSumProduct)
    return false;
  TValueStack& s = Stack_;
  TRowExpressions ex;
  // Each operand on the simulated stack: the node where its expression starts.
  int starts[kMaxNodes];
  int depth = 0;
  workbook::TXLSCellMMU* cells = nullptr;
  int row1 = 0, row2 = 0, columnCount = 0;
  int columns[kMaxColumns];
  const bool biffWas = BIFFMode_;
  bool biff = false;
  const std::uint8_t* p = Ptgs;
  const std::uint8_t* end = Ptgs + Len;
  auto fail = [&] {
    BIFFMode_ = biffWas;
    return false;
  };
  while (p < end) {
    std::uint8_t id = p[0];
    if (id == 0) return fail();
    if (id >= 0x40 && id < 0x80) {
      if (!biff) return fail();
      id = NormalizePtgClass(id);
    }
    const int left = static_cast<int>(end - p);
    if (id == xptgBIFF8) {
      biff = BIFFMode_ = true;
      p += PtgTokenSize(p, left);
      continue;
    }
    if (id != xptgArea && id != xptgArea3d && id != ptg8Area && id != ptgNum && id != ptgInt && id != xptgInt &&
        id != ptgBool && id != xptgStr && id != ptg8Str && !(id >= ptgAdd && id <= ptgPower) &&
        !(id >= ptgLT && id <= ptgNE) && id != ptgUminus && id != ptgPercent && id != ptgUplus && id != ptgParen &&
        id != xptgSpace && !(id == ptg8Attr && (p[1] & ~0x41) == 0) && id != ptgFuncVar && id != xptgFuncVar)
      return fail();
    const int size = PtgTokenSize(p, left);
    if (id == ptgFuncVar || id == xptgFuncVar) {
      // Only the call that ends the tokens, over every operand.
      if (p + size != end || (p[1] & 0x7F) != depth || depth < 1 || depth > kMaxArguments) return fail();
      for (int k = 0; k < depth; ++k) ex.ArgEnd[k] = k + 1 < depth ? starts[k + 1] : ex.NodeCount;
      ex.ArgCount = depth;
      break;
    }
    if (ex.NodeCount == kMaxNodes) return fail();
    TNode& node = ex.Nodes[ex.NodeCount];
    if (id >= ptgAdd && id <= ptgNE && id != ptgConcat) {
      if (depth < 2) return fail();
      node.Kind = TNodeKind::Binary;
      node.Op = id;
      --depth;
      ++ex.NodeCount;
    } else if (id == ptgUminus || id == ptgPercent) {
      if (depth < 1) return fail();
      node.Kind = TNodeKind::Unary;
      node.Op = id;
      ++ex.NodeCount;
    } else if (id == ptgConcat) {
      return fail();
    } else if (id == ptgUplus || id == ptgParen || id == xptgSpace || id == ptg8Attr) {
      // No value of their own.
    } else {
      // An operand: the token run alone gives its value (an area stays a reference).
      s.ArrayMode = true;
      Execute(p, size, true);
      TXLSFormulaValue v;
      s.PopTop(v);
      if (v.Kind == fvkArea) {
        // Single cells are values to SUMPRODUCT (a text among them is #VALUE!): its own walk takes them.
        if (!v.Cells || v.Col1 != v.Col2 || v.Row1 == v.Row2 ||
            (cells && (v.Cells != cells || v.Row1 != row1 || v.Row2 != row2)))
          return fail();
        cells = v.Cells;
        row1 = v.Row1;
        row2 = v.Row2;
        int slot = 0;
        while (slot < columnCount && columns[slot] != v.Col1) ++slot;
        if (slot == columnCount) {
          if (columnCount == kMaxColumns) return fail();
          columns[columnCount++] = v.Col1;
        }
        node.Kind = TNodeKind::Column;
        node.Index = static_cast<std::uint8_t>(slot);
      } else if (v.Kind == fvkValue && v.ValueType != fvtError) {
        node.Kind = TNodeKind::Constant;
        node.Index = static_cast<std::uint8_t>(ex.Constants.size());
        ex.Constants.push_back(std::move(v));
      } else {
        return fail();
      }
      if (depth == kMaxNodes) return fail();
      starts[depth++] = ex.NodeCount;
      ++ex.NodeCount;
    }
    p += size;
  }
  if (ex.ArgCount == 0 || !cells) return fail();
  // Every argument spans the rows (one that reads no column is a single value, another shape).
  for (int k = 0; k < ex.ArgCount; ++k)
    for (int i = k ? ex.ArgEnd[k - 1] : 0; i < ex.ArgEnd[k]; ++i)
      if (ex.Nodes[i].Kind == TNodeKind::Column) ex.HasColumn.set(static_cast<std::size_t>(k));
  if (static_cast<int>(ex.HasColumn.count()) != ex.ArgCount) return fail();
  for (const TXLSFormulaValue& c : ex.Constants) ex.ConstantValues.push_back(ValueOf(c));
  // Rows without cells in the columns are walked over: their product must be 0 and without error,
  // as it is when some argument gives 0 or no number there.
  TRowValue slots[kMaxColumns];
  std::fill(std::begin(slots), std::end(slots), kEmpty);
  bool emptyAddsNothing = false;
  for (int k = 0; k < ex.ArgCount; ++k) {
    const TRowValue v = ex.Eval(s, k, slots);
    if (v.Type == fvtError) return fail();
    if (v.Type != fvtFloat || v.Number == 0) emptyAddsNothing = true;
  }
  if (!emptyAddsNothing) return fail();

  int cmin = columns[0], cmax = columns[0];
  for (int i = 1; i < columnCount; ++i) {
    cmin = std::min(cmin, columns[i]);
    cmax = std::max(cmax, columns[i]);
  }
  std::vector<std::int8_t> slotOf(static_cast<std::size_t>(cmax - cmin + 1), -1);
  for (int i = 0; i < columnCount; ++i)
    slotOf[static_cast<std::size_t>(columns[i] - cmin)] = static_cast<std::int8_t>(i);
  // Argument k's column slot when the argument is that column alone, else -1.
  int argSlot[kMaxArguments];
  for (int k = 0; k < ex.ArgCount; ++k) {
    const int first = k ? ex.ArgEnd[k - 1] : 0;
    argSlot[k] = ex.ArgEnd[k] - first == 1 ? ex.Nodes[first].Index : -1;
  }
  std::uint8_t error[kMaxArguments] = {};
  long double sum = 0;
  // Arguments that are columns alone: their products straight from the columns.
  const bool columnsAlone = std::all_of(argSlot, argSlot + ex.ArgCount, [](int Slot) { return Slot >= 0; });
  int argColumn[kMaxArguments];
  if (columnsAlone)
    for (int k = 0; k < ex.ArgCount; ++k) argColumn[k] = columns[argSlot[k]];
  if (!columnsAlone || !SumColumnProducts(*cells, row1, row2, argColumn, ex.ArgCount, error, sum))
    sum = SumExpressionProducts(s, TRowWalk{cells, cmin, cmax, row1, row2, slotOf.data(), columnCount}, ex, error);
  BIFFMode_ = biffWas;
  for (int k = 0; k < ex.ArgCount; ++k)
    if (error[k]) {
      s.PushError(error[k]);
      return true;
    }
  const double v = static_cast<double>(sum);
  if (std::isfinite(v)) s.PushFloat(v);
  else s.PushError(errNum);
  return true;
}

}  // namespace formula
