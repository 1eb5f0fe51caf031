#include "formula/evaluator/evaluator.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "core/byte_io.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "formula/language/byte_code.h"
#include "formula/language/function_table.h"
#include "formula/support/value_arrays.h"
#include "workbook/biff_codecs.h"
#include "workbook/exceptions.h"

namespace formula {

namespace {

[[noreturn]] void IllegalPtgs() { throw workbook::Exception(std::string("Illegal ptgs")); }
[[noreturn]] void InvalidPtgs(std::uint8_t Id) { throw workbook::Exception(core::format("Invalid ptgs: %.2X", Id)); }

constexpr std::uint16_t kColMask = 0x7FFF;
constexpr std::uint32_t kRowMask = 0x7FFFFFFF;
constexpr std::uint16_t kBIFFColMask = 0x3FFF;

int U16(const std::uint8_t* P) { return core::load_le16(P); }

// The column and row fields of the library's reference tokens, and a BIFF8 column word.
int ColAt(const std::uint8_t* P) { return U16(P) & kColMask; }
int RowAt(const std::uint8_t* P) { return static_cast<int>(core::load_le32(P) & kRowMask); }
int BIFFColAt(const std::uint8_t* P) { return U16(P) & kBIFFColMask; }

// A string of 16-bit characters behind its 16-bit length.
std::u16string WideString(const std::uint8_t* P) {
  const int n = U16(P);
  std::u16string text(static_cast<std::size_t>(n), u'\0');
  for (int i = 0; i < n; ++i) text[static_cast<std::size_t>(i)] = static_cast<char16_t>(U16(P + 2 + 2 * i));
  return text;
}

// The text of a BIFF8 string token (its length byte, then the string's option byte and characters).
std::u16string BIFFString(const std::uint8_t* Token) {
  std::u16string text;
  workbook::BIFFStrToWideStr(Token + 2, Token[1], text);
  return text;
}

[[noreturn]] void NotCalculated() { throw workbook::Exception(std::string("This ptgs shall not be calculated")); }

// Ids whose size the stepper knows (fixed sizes, or sized by their content).
bool HasSize(std::uint8_t Id) {
  // clang-format off
  switch (Id) {
    case ptg8Str: case ptg8Attr: case ptg8Ref: case ptg8Area: case ptg8MemArea: case ptg8MemErr:
    case ptg8MemNoMem: case ptg8MemFunc: case ptg8MemAreaN: case ptg8MemNoMemN: case xptgRef:
    case xptgRefErr: case xptgArea: case xptgAreaErr: case xptgStr: case xptgFuncName:
    case xptgBIFF8Extra: case xptgBIFF8: case ptgTbl:
      return true;
    default:
      return PtgSizeTable[Id] >= 0;
  }
  // clang-format on
}

// The bytes the token loop advances over the token at P (normalised id Id): BIFF8's intersection is
// one byte; a memory function and a table column step over their head only, so that the tokens they
// carry run next; otherwise the stepper's size, which raises when the token runs past the end. A
// table token without items reads its embedded area itself, on the table's sheet.
int ExecutedSize(const std::uint8_t* P, int Left, bool BIFFMode, std::uint8_t Id) {
  const int full = PtgTokenSize(P, Left, BIFFMode);
  // The memory tokens lead the subexpression that computes their reference: only their head is
  // stepped over.
  if (Id == ptg8MemArea || Id == ptg8MemErr || Id == ptg8MemNoMem) return 7;
  if (Id == ptg8MemFunc || Id == ptg8MemAreaN || Id == ptg8MemNoMemN) return 3;
  if (Id == xptgTableColumn) return 5;
  return full;
}

// The id of a call by name: its first argument names the function (an add-in's, or one that came
// after the format's function ids).
constexpr int kCallByName = 255;
constexpr int kFidIndex = 29;
constexpr int kFidIf = 1, kFidChoose = 100;

// Whether a stored .xls token is of the value class (its class bits 0x40).
bool IsValueClass(std::uint8_t Stored) { return Stored < 0x80 && (Stored & 0x60) == 0x40; }

// The functions the format's own program calculates by the jumps of their tokens: one condition
// or index picks one branch.
bool IsJumpFunction(int Fid) { return Fid == kFidIf || Fid == kFidChoose; }

// Whether a token computes a value from operands (an operator of values, not of references).
bool IsValueOperator(std::uint8_t Id) { return (Id >= ptgAdd && Id <= ptgNE) || Id == ptgUminus || Id == ptgPercent; }

// Raised for a call of a function the engine lacks whose argument count is unknown.
struct TFunctionMissing {};

// The function a name of a call by name stands for: the prefixes that mark newer functions in
// files ("_xlfn.", "_xlws.") are left out.
std::u16string_view FunctionOfName(std::u16string_view Name) {
  for (const std::u16string_view prefix : {std::u16string_view(u"_xlfn."), std::u16string_view(u"_xlws.")})
    if (Name.size() > prefix.size() && core::ascii_iequals(Name.substr(0, prefix.size()), prefix))
      Name.remove_prefix(prefix.size());
  return Name;
}

// Functions an array formula calls once with whole arrays (MINVERSE).
bool WholeArray(int Id) {
  const TXc12FuncData* f = XLSFuncNames().GetFuncData(Id);
  return f && (f->Flags & FUNC_FLAG_WHOLE_ARRAY);
}

}  // namespace

TXLSFormulaEvaluator::TXLSFormulaEvaluator(IFormulaWorkbook* Workbook, const TFormulaLocale* Locale)
    : Stack_(Workbook, Locale) {
  Stack_.MovedFormula = [this](const TValueStack::TMovedFormula& F, TXLSFormulaValue& Result) {
    EvalMovedFormula(F, Result);
  };
}

bool TXLSFormulaEvaluator::Evaluate(const std::uint8_t* Ptgs, int Len, int SheetIndex, int Col, int Row,
                                    TXLSFormulaValue& Result, const workbook::TXLSCellArea* Target) {
  HasTarget_ = Target != nullptr;
  if (Target) Target_ = *Target;
  Stack_.Reset(HasTarget_, SheetIndex, Col, Row);
  BIFFMode_ = false;
  NameDepth_ = 0;
  NamesInProgress_.clear();
  NameValues_.clear();
  Context_ = kNoContext;
  Work_ = 0;
  Budget_.Clear();
  const TArrayBudgetScope budget(&Budget_);
  Extra_ = ExtraEnd_ = nullptr;
  if (Len > 0 && Ptgs[0] == xptgSharedMember && Stack_.Cells) {
    SharedMemberTokens(*Stack_.Cells, Col, Row, Ptgs, Len, SharedCopy_);
    Ptgs = SharedCopy_.data();
    Len = static_cast<int>(SharedCopy_.size());
  }
  try {
    if (HasTarget_ || !SumProductByRows(Ptgs, Len)) Execute(Ptgs, Len, HasTarget_);
  } catch (const TFunctionMissing&) {
    Stack_.Reset(HasTarget_, SheetIndex, Col, Row);
    Stack_.PushError(errName);
  } catch (const TWorkExceeded&) {
    // Names that fan out through random numbers, say: the formula has no value it could reach.
    Stack_.Reset(HasTarget_, SheetIndex, Col, Row);
    Stack_.PushError(errNum);
  }
  Stack_.ArrayMode = HasTarget_;
  if (HasTarget_ && Stack_.Top >= 0 && Stack_.TopValue().Kind <= fvkArray && Stack_.TopValue().Kind != fvkAreaList &&
      Stack_.TopValue().Kind != fvkXArea) {
    // An area result of an array formula spreads over the target like an array; a single value
    // fills the whole target.
    if (Stack_.TopValue().Kind != fvkArray) Stack_.PushArray(Stack_.PopAsArray(false));
    TXLSFormulaValue array;
    Stack_.PopTop(array);
    WriteArrayResult(array, !(Len > 0 && Ptgs[0] == xptgDataTable));
  }
  PopResult(Result);
  return Result.Kind == fvkValue;
}

bool TXLSFormulaEvaluator::MarkArrayArguments(const std::uint8_t* Ptgs, int Len,
                                              std::vector<std::pair<int, int>>& Ranges) {
  // A simulation of the operand stack: each entry is the position of the first token of the value
  // it stands for, so the tokens of a function's argument k run from entry k up to entry k + 1 (the
  // last argument up to the function token). Anything the token loop would reject ends the
  // simulation without marks; the loop then raises as usual.
  Ranges.clear();
  const TXLSExcelFuncNames& names = XLSFuncNames();
  // A quick look first: without a byte that could start a call of such a function there is nothing
  // to mark (a false alarm from constant data only costs the full walk).
  // INDEX takes the array an expression computes in place of its reference (INDEX((A1:A3=2)*B1:B3,0)
  // is that array, as the format's own program calculates it; its .xls tokens carry the array class).
  const auto arrayArguments = [&](int Fid) { return Fid == kFidIndex || names.HasArrayArgument(Fid); };
  bool candidate = false;
  for (int i = 0; i + 2 < Len && !candidate; ++i) {
    switch (Ptgs[i]) {
      case ptgFunc:  // of the reference, value and array classes
      case ptgFunc + 0x20:
      case ptgFunc + 0x40:
      case xptgFunc: candidate = arrayArguments(U16(Ptgs + i + 1) & 0x7FFF); break;
      case ptgFuncVar:
      case ptgFuncVar + 0x20:
      case ptgFuncVar + 0x40:
      case xptgFuncVar: candidate = i + 3 < Len && arrayArguments(U16(Ptgs + i + 2) & 0x7FFF); break;
      default: break;
    }
  }
  if (!candidate) return false;
  std::vector<int>& starts = MarkStarts_;
  starts.clear();
  std::vector<std::uint8_t>& ids = MarkIds_;  // the normalised id of the token at each position
  ids.clear();
  const std::uint8_t* p = Ptgs;
  const std::uint8_t* end = Ptgs + Len;
  bool biff = false;
  try {
    for (int pos = 0; p < end; ++pos) {
      const int left = static_cast<int>(end - p);
      std::uint8_t id = p[0];
      if (id == 0) return false;
      if (id >= 0x40 && id < 0x80) {
        if (!biff) return false;
        id = NormalizePtgClass(id);
      }
      if (!HasSize(id)) return false;
      const int size = ExecutedSize(p, left, biff, id);
      ids.push_back(id);
      int pops = 0, fid = -1;
      bool pushes = true;
      switch (id) {
        case ptgAdd:
        case ptgSub:
        case ptgMul:
        case ptgDiv:
        case ptgPower:
        case ptgConcat:
        case ptgLT:
        case ptgLE:
        case ptgEQ:
        case ptgGE:
        case ptgGT:
        case ptgNE:
        case ptgIsect:
        case ptgUnion:
        case ptgRange: pops = 2; break;
        case ptgUminus:
        case ptgPercent: pops = 1; break;
        case ptgUplus:
        case ptgParen:
        case xptgSpace:
        case ptg8MemArea:
        case ptg8MemErr:
        case ptg8MemNoMem:
        case ptg8MemFunc:
        case ptg8MemAreaN:
        case ptg8MemNoMemN:
        case xptgTableColumn: pushes = false; break;
        case ptg8Attr:
          if (p[1] & 0x10) pops = 1;
          else pushes = false;
          break;
        // A table token takes the values of its item groups and leaves the reference.
        case xptgTable: pops = p[5]; break;
        case ptgFunc:
        case xptgFunc: {
          fid = U16(p + 1) & 0x7FFF;
          int minArgs = 0;
          names.GetArgRange(fid, minArgs, pops);
          break;
        }
        case ptgFuncVar:
        case xptgFuncVar:
          fid = U16(p + 2) & 0x7FFF;
          pops = p[1] & 0x7F;
          break;
        case xptgFuncName: pops = p[1]; break;
        case xptgArray: {
          const long long count =
              static_cast<long long>(U16(p + 1)) * static_cast<std::int32_t>(core::load_le32(p + 3));
          if (count <= 0 || count > static_cast<long long>(starts.size())) return false;
          pops = static_cast<int>(count);
          break;
        }
        case xptgBIFF8Extra: {
          const int n = U16(p + 1);
          if (n > left - 3) return false;
          end -= n;
          biff = true;
          pushes = false;
          break;
        }
        case xptgBIFF8:
          biff = true;
          pushes = false;
          break;
        default: break;
      }
      if (pops > static_cast<int>(starts.size())) return false;
      if (pushes) {
        const std::size_t base = starts.size() - static_cast<std::size_t>(pops);
        const int first = pops ? starts[base] : pos;
        if (fid >= 0 && arrayArguments(fid))
          for (int k = 0; k < pops; ++k) {
            const int from = starts[base + static_cast<std::size_t>(k)];
            const int to = (k + 1 < pops ? starts[base + static_cast<std::size_t>(k) + 1] : pos) - 1;
            bool whole = names.ArgClass(fid, k) == ARG_CLASS_ARRAY;
            if (fid == kFidIndex && k == 0) {
              int last = to;
              while (last > from && (ids[static_cast<std::size_t>(last)] == ptgParen ||
                                     ids[static_cast<std::size_t>(last)] == xptgSpace))
                --last;
              whole = last >= from && IsValueOperator(ids[static_cast<std::size_t>(last)]);
            }
            if (whole && to >= from) Ranges.emplace_back(from, to);
          }
        starts.resize(base);
        starts.push_back(first);
      }
      p += size;
    }
  } catch (const workbook::Exception&) {
    Ranges.clear();
    return false;
  }
  if (Ranges.empty()) return false;
  std::sort(Ranges.begin(), Ranges.end());
  std::size_t n = 0;
  for (const auto& r : Ranges) {
    if (n > 0 && r.first <= Ranges[n - 1].second + 1) Ranges[n - 1].second = std::max(Ranges[n - 1].second, r.second);
    else Ranges[n++] = r;
  }
  Ranges.resize(n);
  return true;
}

void TXLSFormulaEvaluator::Execute(const std::uint8_t* Ptgs, int Len, bool InArray) {
  if (!Ptgs || Len <= 0) return;
  std::vector<std::pair<int, int>> arrayArgs;
  const bool marked = !InArray && MarkArrayArguments(Ptgs, Len, arrayArgs);
  std::size_t nextRange = 0;
  const std::uint8_t* p = Ptgs;
  const std::uint8_t* end = Ptgs + Len;
  TValueStack& s = Stack_;
  for (int pos = 0; p < end; ++pos) {
    const int left = static_cast<int>(end - p);
    const std::uint8_t stored = p[0];
    if (stored == 0) IllegalPtgs();
    if (++Work_ > MAX_WORK) throw TWorkExceeded();
    std::uint8_t id = stored;
    if (id >= 0x40 && id < 0x80) {
      if (!BIFFMode_) InvalidPtgs(stored);
      id = NormalizePtgClass(id);
    }
    if (!HasSize(id)) InvalidPtgs(stored);
    bool inArray = InArray;
    if (marked) {
      while (nextRange < arrayArgs.size() && arrayArgs[nextRange].second < pos) ++nextRange;
      inArray = nextRange < arrayArgs.size() && arrayArgs[nextRange].first <= pos;
    }
    s.ArrayMode = inArray;
    const int size = ExecutedSize(p, left, BIFFMode_, id);
    switch (id) {
      case ptgAdd:
      case ptgSub:
      case ptgMul:
      case ptgDiv:
      case ptgPower: s.Arith(id); break;
      case ptgConcat: s.Concat(); break;
      case ptgLT:
      case ptgLE:
      case ptgEQ:
      case ptgGE:
      case ptgGT:
      case ptgNE: s.Compare(id); break;
      case ptgIsect:
      case ptgUnion:
      case ptgRange: s.RefOperator(id); break;
      case ptgUplus:
      case ptgParen: break;
      case ptgUminus:
      case ptgPercent: s.Unary(id); break;
      // A cell of a data table of an .xls file: the table is not calculated, the cell keeps the
      // value its file cached.
      case ptgTbl:
        if (!BIFFMode_) InvalidPtgs(stored);
        s.PushTableRef(0, 0, 0, 0, 0);
        break;
      // An empty argument, as the typed road's: the function takes its default.
      case ptgMissArg: s.PushEmpty(); break;
      case ptg8Str: s.PushString(BIFFString(p)); break;
      // Of the attributes only SUM acts: the SUM of its one argument.
      case ptg8Attr:
        if (p[1] & 0x10) CallVariable(4, 1);
        break;
      case ptgErr: s.PushError(BIFFMode_ ? workbook::BIFFErrorToXc12Error(p[1]) : p[1]); break;
      case ptgBool: s.PushBool(p[1] == 1); break;
      case ptgInt: s.PushFloat(U16(p + 1)); break;
      case ptgNum: s.PushFloat(core::load_le_double(p + 1)); break;
      // An .xls token of the value class takes one value where it meets an array, outside an array
      // formula: a constant its first element (VLOOKUP({"a","b"},...) looks up "a"), and IF or CHOOSE,
      // which the format's own program calculates by its jumps, the branch of the first condition.
      case ptgArray:
        PushBIFFArray();
        if (!InArray && IsValueClass(stored)) s.TakeFirstElement();
        break;
      case ptgFunc:
      case xptgFunc: CallFunctionToken(p, false, inArray); break;
      case ptgFuncVar:
      case xptgFuncVar:
        CallFunctionToken(p, true, inArray);
        if (!inArray && IsValueClass(stored) && IsJumpFunction(U16(p + 2) & 0x7FFF)) s.TakeFirstElement();
        break;
      case ptgName: PushName(U16(p + 1) - 1, true, inArray); break;
      case ptg8Ref: s.PushCellRefHere(BIFFColAt(p + 3), U16(p + 1)); break;
      case ptg8Area: s.PushAreaHere(BIFFColAt(p + 5), U16(p + 1), BIFFColAt(p + 7), U16(p + 3)); break;
      // The subexpression that follows computes the reference: run it in place. The areas an
      // area-memory token keeps of its value take the extra data before any array constant's.
      case ptg8MemArea: SkipExtraMem(); break;
      case ptg8MemErr:
      case ptg8MemNoMem:
      case ptg8MemFunc:
      case ptg8MemAreaN:
      case ptg8MemNoMemN: break;
      case ptgRefErr:
      case ptgAreaErr:
      case ptgRefErr3d:
      case ptgAreaErr3d: s.PushError(errRef); break;
      case ptgNameX: PushExternName(p, inArray); break;
      case ptgRef3d: Push3d(U16(p + 1), BIFFColAt(p + 5), U16(p + 3), BIFFColAt(p + 5), U16(p + 3), true); break;
      case ptgArea3d: Push3d(U16(p + 1), BIFFColAt(p + 7), U16(p + 3), BIFFColAt(p + 9), U16(p + 5), false); break;
      case xptgArray: PushArrayConstant(U16(p + 1), static_cast<std::int32_t>(core::load_le32(p + 3))); break;
      case xptgName: PushNameToken(U16(p + 1), inArray); break;
      case xptgNameExt: PushExternalName(p); break;
      case xptgRef: s.PushCellRefHere(ColAt(p + 5), RowAt(p + 1)); break;
      case xptgArea: s.PushAreaHere(ColAt(p + 9), RowAt(p + 1), ColAt(p + 11), RowAt(p + 5)); break;
      case xptgRefErr:
      case xptgAreaErr: s.PushError(errRef); break;
      case xptgRef3dRangeErr:
      case xptgArea3dErr:
      case xptgArea3dRangeErr: s.PushError(errRef); break;
      case xptgInt: s.PushFloat(static_cast<std::int32_t>(core::load_le32(p + 1))); break;
      case xptgStr: s.PushString(WideString(p + 1)); break;
      case xptgSpace: break;
      case xptgRef3d: s.PushCellRefOn(p[7], ColAt(p + 5), RowAt(p + 1)); break;
      case xptgRef3dRange: s.PushAreaList(p[7], p[8], ColAt(p + 5), RowAt(p + 1), ColAt(p + 5), RowAt(p + 1)); break;
      case xptgArea3d: s.PushAreaOn(p[13], ColAt(p + 9), RowAt(p + 1), ColAt(p + 11), RowAt(p + 5)); break;
      case xptgArea3dRange:
        s.PushAreaList(p[13], p[14], ColAt(p + 9), RowAt(p + 1), ColAt(p + 11), RowAt(p + 5));
        break;
      case xptgRefExt:
      case xptgAreaExt: PushExternal(p); break;
      // A sheet range of another workbook has no cached values the calculation could combine.
      case xptgRefExtRange:
      case xptgAreaExtRange: s.PushError(errRef); break;
      case xptgRef3dErr: s.PushError(p[7]); break;
      case xptgSharedMember:
      case xptgArrayMember: NotCalculated();
      case xptgTable: PushTableArea(p); break;
      case xptgTableColumn: break;
      case xptgTableSpecial: PushTableSpecial(p); break;
      case xptgDataTable: EvalDataTable(p); break;
      case xptgMissingArg: s.PushEmpty(); break;
      case xptgFuncName: CallNamedFunction(p, inArray); break;
      case xptgBIFF8Extra: end = BeginExtraData(p, end); break;
      case xptgBIFF8: BIFFMode_ = true; break;
      default: InvalidPtgs(stored);
    }
    p += size;
  }
}

void TXLSFormulaEvaluator::CallFunctionToken(const std::uint8_t* Token, bool Variable, bool InArray) {
  // Bit 7 of the count and bit 15 of the id are prompt and command flags.
  const int fid = U16(Token + (Variable ? 2 : 1)) & 0x7FFF;
  if (BIFFMode_ && Variable && fid == kCallByName) {
    CallAddIn(Token[1] & 0x7F, InArray);
    return;
  }
  if (!XLSFuncNames().GetFuncData(fid)) {
    // A function of the file's id table the engine does not have: #NAME?. A fixed count is the
    // table's, which the engine does not know, so the whole formula gives it.
    if (!Variable) throw TFunctionMissing();
    Stack_.BeginArgs(Token[1] & 0x7F);
    Stack_.PushError(errName);
    return;
  }
  CallFunction(fid, Variable ? Token[1] & 0x7F : XLSFuncNames().GetMinArgs(fid), Variable, InArray);
}

void TXLSFormulaEvaluator::CallFunction(int Id, int ArgCount, bool Variable, bool InArray) {
  if (InArray && !WholeArray(Id)) CallArrayFunction(Id, ArgCount, nullptr, true);
  else if (!InArray && MeetsArray(Id, ArgCount)) CallArrayFunction(Id, ArgCount, nullptr, false);
  else if (Variable) CallVariable(Id, ArgCount);
  else CallFixed(Id);
}

void TXLSFormulaEvaluator::CallAddIn(int ArgCount, bool InArray) {
  TValueStack& s = Stack_;
  if (ArgCount < 1 || ArgCount > s.Top + 1) IllegalPtgs();
  // The first argument is the function's name; the others move down into its place.
  const int at = s.Top - ArgCount + 1;
  const std::u16string name = s.At(at).IsError() ? s.At(at).Text : std::u16string();
  for (int i = at; i < s.Top; ++i) s.At(i) = std::move(s.At(i + 1));
  --s.Top;
  const int count = ArgCount - 1;
  const int id = name.empty() ? -1 : XLSFuncNames().FindName(FunctionOfName(name));
  if (id >= 0 && XLSFuncNames().GetFuncData(id)) {
    CallFunction(id, count, true, InArray);
  } else if (name.empty()) {
    s.BeginArgs(count);
    s.PushError(errName);  // a name that calls nothing
  } else if (InArray) {
    CallArrayFunction(-1, count, &name, true);
  } else {
    CallUserFunction(name, count);
  }
}

void TXLSFormulaEvaluator::PushCallName(std::uint8_t Code, const std::u16string& Name) {
  Stack_.PushError(Code);
  Stack_.TopValue().Text = Name;
}

void TXLSFormulaEvaluator::CallNamedFunction(const std::uint8_t* Token, bool InArray) {
  const std::u16string name = WideString(Token + 2);
  if (InArray) CallArrayFunction(-1, Token[1], &name, true);
  else CallUserFunction(name, Token[1]);
}

void TXLSFormulaEvaluator::PushNameToken(int Index, bool InArray) {
  if (Index == PTG_NAME_NOT_FOUND) Stack_.PushError(errName);
  else PushName(Index, false, InArray);
}

void TXLSFormulaEvaluator::PushExternName(const std::uint8_t* Token, bool InArray) {
  int first = -1, last = -1;
  if (ExternSheets_) {
    // An add-in's function as a value is no name the workbook knows; called, it is the call's name.
    const std::u16string addIn = ExternSheets_->AddInName(U16(Token + 1), U16(Token + 3));
    if (!addIn.empty()) return PushCallName(errName, addIn);
    // A name of another workbook reads the file's copy of the cells it refers to; any other
    // definition has nothing in that copy to calculate from.
    int sheet = 0, col1 = 0, row1 = 0, col2 = 0, row2 = 0;
    if (ExternSheets_->GetOtherBookSheets(U16(Token + 1), first, last)) {
      if (!ExternSheets_->GetOtherBookNameArea(U16(Token + 1), U16(Token + 3), sheet, col1, row1, col2, row2))
        return Stack_.PushError(errRef);
      return PushOtherBookCells(U16(Token + 1), sheet, sheet, col1, row1, col2, row2, col1 == col2 && row1 == row2);
    }
    ExternSheets_->GetExtSheetTabs(U16(Token + 1), first, last);
  }
  if (first == 0xFFFE) PushName(U16(Token + 3) - 1, true, InArray);
  else Stack_.PushError(errRef);
}

const std::uint8_t* TXLSFormulaEvaluator::BeginExtraData(const std::uint8_t* Token, const std::uint8_t* End) {
  const int n = U16(Token + 1);
  if (n > End - Token - 3) IllegalPtgs();
  BIFFMode_ = true;
  Extra_ = End - n;
  ExtraEnd_ = End;
  return Extra_;
}

bool TXLSFormulaEvaluator::MeetsArray(int Id, int ArgCount) {
  const TXLSExcelFuncNames& names = XLSFuncNames();
  const TXc12FuncData* f = names.GetFuncData(Id);
  if (!f || (f->Flags & FUNC_FLAG_WHOLE_ARRAY) || ArgCount < f->MinArgs || ArgCount > f->MaxArgs ||
      ArgCount > Stack_.Top + 1)
    return false;  // the plain call deals with it (or raises)
  for (int i = 0; i < ArgCount; ++i)
    if (Stack_.At(Stack_.Top - ArgCount + 1 + i).Kind == fvkArray && names.ArgClass(Id, i) == ARG_CLASS_VALUE)
      return true;
  return false;
}

void TXLSFormulaEvaluator::Push3d(int ExtIndex, int Col1, int Row1, int Col2, int Row2, bool Cell) {
  int first = -1, last = -1;
  if (ExternSheets_ && ExternSheets_->GetOtherBookSheets(ExtIndex, first, last))
    return PushOtherBookCells(ExtIndex, first, last, Col1, Row1, Col2, Row2, Cell);
  if (ExternSheets_) ExternSheets_->GetExtSheetTabs(ExtIndex, first, last);
  if (first < 0 || last < 0 || first >= 0xFFFE) {
    Stack_.PushError(errRef);
  } else if (first == last) {
    if (Cell) Stack_.PushCellRefOn(first, Col1, Row1);
    else Stack_.PushAreaOn(first, Col1, Row1, Col2, Row2);
  } else {
    Stack_.PushAreaList(first, last, Col1, Row1, Col2, Row2);
  }
}

void TXLSFormulaEvaluator::PushName(int Index, bool BIFFToken, bool InArray) {
  TValueStack& s = Stack_;
  // A formula name computed before for this formula (its definition cannot have changed since).
  const std::uint64_t key =
      static_cast<std::uint64_t>(static_cast<std::uint32_t>(Index)) << 2 | (BIFFToken ? 2u : 0u) | (InArray ? 1u : 0u);
  for (const std::uint64_t slot : {key, InProgressKey(key)})
    if (const auto known = NameValues_.find(slot); known != NameValues_.end())
      for (const TNameValue& v : known->second)
        if (v.Name == key && (v.Context == kNoContext || v.InProgress == NamesInProgress_)) {
          Context_ = std::min(Context_, v.Context);
          s.PushValue(v.Value);
          return;
        }
  TFormulaNameDef def;
  if (Index < 0 || !Names_ || !Names_->GetName(Index, def)) {
    s.PushError(errName);
    return;
  }
  // A name without a definition (a procedure, or a function of a newer version stored as a
  // name) may be what a call by name (function 255) calls: its value carries the name for it.
  const auto callName = [&] { return BIFFToken && Resolver_ ? Resolver_->NameText(Index) : std::u16string(); };
  if (BIFFToken && def.VBProcedure) {
    PushCallName(errNA, callName());
    return;
  }
  // A function's name stands for the function, whatever its definition holds (#NAME? for the
  // hidden "_xlfn.SUMIFS" an .xls keeps for SUMIFS).
  if (BIFFToken && def.Function) {
    PushCallName(errName, callName());
    return;
  }
  switch (def.Kind) {
    case TFormulaNameDef::nkFormula: {
      // A definition without tokens (or only the BIFF8 lead) has no value; a name that reaches
      // itself again is circular and has none either. Stopping only at the depth guard would
      // let N = N+N fan out into 2^depth evaluations.
      if (def.Len <= (BIFFToken ? 1 : 0) || !def.Ptgs) {
        if (Record_ && Resolver_ && PushRecordField(Resolver_->NameText(Index))) return;
        PushCallName(errName, callName());
        return;
      }
      const auto open = std::find(NamesInProgress_.begin(), NamesInProgress_.end(), Index);
      if (open != NamesInProgress_.end() || NameDepth_ >= MAX_NAME_DEPTH) {
        // Either answer holds only while these names are in progress.
        Context_ =
            std::min(Context_, open != NamesInProgress_.end() ? static_cast<int>(open - NamesInProgress_.begin()) : 0);
        s.PushError(errName);
        return;
      }
      const bool biff = BIFFMode_;
      const std::uint8_t* extra = Extra_;
      const std::uint8_t* extraEnd = ExtraEnd_;
      const int before = s.Top;
      const int level = static_cast<int>(NamesInProgress_.size());
      const int outerContext = Context_;
      const std::uint64_t draws = Random_.Draws(), userCalls = UserCalls_;
      Context_ = kNoContext;
      ++NameDepth_;
      NamesInProgress_.push_back(Index);
      BIFFMode_ = false;
      try {
        Execute(def.Ptgs, def.Len, InArray);
      } catch (...) {
        NamesInProgress_.pop_back();
        --NameDepth_;
        BIFFMode_ = biff;
        Extra_ = extra;
        ExtraEnd_ = extraEnd;
        Context_ = outerContext;
        throw;
      }
      NamesInProgress_.pop_back();
      --NameDepth_;
      BIFFMode_ = biff;
      Extra_ = extra;
      ExtraEnd_ = extraEnd;
      if (s.Top <= before) {
        s.Top = before;
        s.PushError(errName);
      } else if (s.Top > before + 1) {
        // An ill-formed definition: keep its last value only.
        TXLSFormulaValue v;
        s.PopTop(v);
        s.Top = before;
        s.PushValue(v);
      }
      const int context = Context_;
      Context_ = std::min(outerContext, context);
      if (Random_.Draws() == draws && UserCalls_ == userCalls) {
        TNameValue v;
        v.Name = key;
        v.Value = s.TopValue();
        v.Context = context >= level ? kNoContext : context;
        if (v.Context != kNoContext) v.InProgress = NamesInProgress_;
        NameValues_[v.Context == kNoContext ? key : InProgressKey(key)].push_back(std::move(v));
      }
      return;
    }
    case TFormulaNameDef::nkCell:
    case TFormulaNameDef::nkArea: {
      int c1, r1, c2, r2;
      if (BIFFToken) {
        c1 = static_cast<int>(def.Col1 & kBIFFColMask);
        r1 = static_cast<int>(def.Row1 & 0xFFFF);
        c2 = static_cast<int>(def.Col2 & kBIFFColMask);
        r2 = static_cast<int>(def.Row2 & 0xFFFF);
      } else {
        PlaceNameArea(def, s.Col, s.Row, c1, r1, c2, r2);
      }
      if (def.Kind == TFormulaNameDef::nkCell) s.PushCellRefOn(def.SheetIndex, c1, r1);
      else s.PushAreaOn(def.SheetIndex, c1, r1, c2, r2);
      return;
    }
    default: s.PushError(errRef);
  }
}

void PlaceNameArea(const TFormulaNameDef& Def, int Col, int Row, int& Col1, int& Row1, int& Col2, int& Row2) {
  const auto col = [Col](std::uint32_t V) {
    const int c = static_cast<int>(V & kColMask);
    return (V & PTG_COL_ABS) ? c : (Col + c) % (workbook::XLS_MAXCOL + 1);
  };
  const auto row = [Row](std::uint32_t V) {
    const long long r = static_cast<long long>(V & kRowMask);
    return (V & PTG_ROW_ABS) ? static_cast<int>(r) : static_cast<int>((Row + r) % (workbook::XLS_MAXROW + 1));
  };
  Col1 = col(Def.Col1);
  Row1 = row(Def.Row1);
  Col2 = Def.Kind == TFormulaNameDef::nkCell ? Col1 : col(Def.Col2);
  Row2 = Def.Kind == TFormulaNameDef::nkCell ? Row1 : row(Def.Row2);
  // Whole columns and whole rows ("A:A", "1:1") stay whole wherever the formula is.
  if (Def.Kind == TFormulaNameDef::nkArea && (Def.Row1 & kRowMask) == 0 &&
      (Def.Row2 & kRowMask) == static_cast<std::uint32_t>(workbook::XLS_MAXROW)) {
    Row1 = 0;
    Row2 = workbook::XLS_MAXROW;
  }
  if (Def.Kind == TFormulaNameDef::nkArea && (Def.Col1 & kColMask) == 0 &&
      (Def.Col2 & kColMask) == static_cast<std::uint32_t>(workbook::XLS_MAXCOL)) {
    Col1 = 0;
    Col2 = workbook::XLS_MAXCOL;
  }
  if (Col1 > Col2) std::swap(Col1, Col2);
  if (Row1 > Row2) std::swap(Row1, Row2);
}

std::uint64_t TXLSFormulaEvaluator::InProgressKey(std::uint64_t Name) const {
  std::uint64_t h = (Name ^ 0xCBF29CE484222325ull) * 0x100000001B3ull;
  for (const int index : NamesInProgress_) h = (h ^ static_cast<std::uint32_t>(index)) * 0x100000001B3ull;
  return h | 1ull << 63;  // never a plain key, whose top bits are clear
}

void TXLSFormulaEvaluator::PushArrayConstant(int Cols, int Rows) {
  TValueStack& s = Stack_;
  const long long count = static_cast<long long>(Cols) * Rows;
  if (Cols <= 0 || Rows <= 0 || count > s.Top + 1) IllegalPtgs();
  s.BeginArgs(static_cast<int>(count));
  auto arr = std::make_unique<TXLSArrayItem>(Cols, Rows);
  bool ok = true;
  for (long long i = count - 1; i >= 0; --i) {
    TXLSFormulaValue v;
    s.PopArg(v);
    if (!ok) continue;
    const bool scalar = v.Kind == fvkValue && (v.ValueType == fvtFloat || v.ValueType == fvtBoolean ||
                                               v.ValueType == fvtError || v.ValueType == fvtString);
    if (!scalar) {
      ok = false;
      continue;
    }
    arr->SetFromFormulaValue(static_cast<int>(i % Cols), static_cast<int>(i / Cols), v);
  }
  if (ok) s.PushArray(std::move(arr));
  else s.PushError(errValue);
}

void TXLSFormulaEvaluator::SkipExtraMem() {
  if (!Extra_) return;  // tokens without extra data: nothing to step over
  if (ExtraEnd_ - Extra_ < 2) IllegalPtgs();
  const int bytes = 2 + 8 * U16(Extra_);
  if (ExtraEnd_ - Extra_ < bytes) IllegalPtgs();
  Extra_ += bytes;
}

void TXLSFormulaEvaluator::PushBIFFArray() {
  const std::uint8_t* p = Extra_;
  auto need = [&](int n) {
    if (!p || n < 0 || ExtraEnd_ - p < n) IllegalPtgs();
  };
  need(3);
  const int cols = p[0] + 1;
  const int rows = U16(p + 1) + 1;
  p += 3;
  // Every element takes at least 4 bytes: refuse counts the data cannot hold before allocating.
  need(cols * rows * 4);
  auto arr = std::make_unique<TXLSArrayItem>(cols, rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      need(1);
      const std::uint8_t type = *p++;
      switch (type) {
        case kArrayElementEmpty:
          need(8);
          p += 8;
          break;
        case kArrayElementNumber:
          need(8);
          arr->SetFloat(c, r, core::load_le_double(p));
          p += 8;
          break;
        case kArrayElementString: {
          need(3);
          const int n = U16(p);
          const int bytes = (p[2] & 1) ? 2 * n : n;
          need(3 + bytes);
          std::u16string text;
          workbook::BIFFStrToWideStr(p + 2, n, text);
          arr->SetString(c, r, text);
          p += 3 + bytes;
          break;
        }
        case kArrayElementBoolean:
          need(8);
          arr->SetBoolean(c, r, p[0] != 0);
          p += 8;
          break;
        case kArrayElementError:
          need(8);
          arr->SetError(c, r, workbook::BIFFErrorToXc12Error(p[0]));
          p += 8;
          break;
        default: IllegalPtgs();
      }
    }
  Extra_ = p;
  Stack_.PushArray(std::move(arr));
}

void TXLSFormulaEvaluator::CallUserFunction(const std::u16string& Name, int ArgCount) {
  TValueStack& s = Stack_;
  s.BeginArgs(ArgCount);
  if (!UserFunction_) {
    s.PushError(errName);  // a function nobody provides, as an unknown name
    return;
  }
  TXLSUserFuncData data;
  data.Args.resize(static_cast<std::size_t>(ArgCount));
  for (int i = 0; i < ArgCount; ++i) s.PopArg(data.Args[static_cast<std::size_t>(i)]);
  UserFunction_(Name, data);
  // The handler may have changed any cell, and may answer otherwise next time.
  ++UserCalls_;
  NameValues_.clear();
  if (s.Cache) {
    // Values on the stack may point at the arrays of other workbooks' areas: they go with the formula.
    for (auto& a : s.Cache->DropExternalAreas()) s.Own(std::move(a));
    s.Cache->Clear();
  }
  s.PushValue(data.Result);
}

void TXLSFormulaEvaluator::PopResult(TXLSFormulaValue& Result) {
  TValueStack& s = Stack_;
  s.PopTop(Result);  // raises "Empty stack"
  if (Result.Kind == fvkArea) {
    // Implicit intersection: a one-row area gives the cell of the formula's column, a one-column
    // area the cell of the formula's row; an area the formula cell lies in gives that cell of another
    // sheet (on its own sheet the formula refers to itself). An area of one cell elsewhere is that
    // cell. Anything else has no single value.
    const TXLSFormulaValue area = Result;
    const bool colIn = s.Col >= area.Col1 && s.Col <= area.Col2;
    const bool rowIn = s.Row >= area.Row1 && s.Row <= area.Row2;
    int col = -1, row = -1;
    std::uint8_t err = errValue;
    if (area.Col1 == area.Col2 && area.Row1 == area.Row2 && !(colIn && rowIn && area.Cells == s.Cells)) {
      col = area.Col1;
      row = area.Row1;
    } else if (colIn && rowIn) {
      if (area.Cells != s.Cells) col = s.Col, row = s.Row;
      else err = errRef;
    } else if (colIn && area.Row1 == area.Row2) {
      col = s.Col;
      row = area.Row1;
    } else if (rowIn && area.Col1 == area.Col2) {
      row = s.Row;
      col = area.Col1;
    }
    if (col < 0) {
      Result.SetError(err);
    } else {
      s.PushCellRef(area.Cells, col, row);
      s.PopTop(Result);
    }
  } else if (Result.Kind == fvkArray) {
    Result = FirstElement(Result);
  } else if (Result.Kind != fvkValue && Result.Kind != fvkCell) {
    Result.SetError(errValue);
  }
  if (Result.Kind == fvkValue && Result.ValueType == fvtEmpty) Result.SetFloat(0);
}

}  // namespace formula
