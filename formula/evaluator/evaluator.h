// TXLSFormulaEvaluator: runs one formula cell's tokens (the library's byte code, or BIFF8 tokens
// behind their 0xFF/0xFE lead) on a value stack and yields the cell's value; function tokens go to
// the two dispatchers (fixed and variable argument counts).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "formula/evaluator/engine_context.h"
#include "formula/evaluator/formula_value.h"
#include "formula/evaluator/value_stack.h"
#include "formula/language/name_resolver.h"

namespace formula {

// A defined name as the calculation sees it: its reference kind and, for a formula name, its
// compiled definition.
struct TFormulaNameDef {
  enum : int { nkFormula = 0, nkCell = 1, nkArea = 2, nkBadSheet = 3 };
  int Kind = nkFormula;
  int SheetIndex = 0;
  std::uint32_t Col1 = 0, Row1 = 0, Col2 = 0, Row2 = 0;  // flag bits as stored
  const std::uint8_t* Ptgs = nullptr;
  int Len = 0;
  bool VBProcedure = false;
  // A function's name (a macro function, or a function of a later version that an .xls stores as a
  // hidden name "_xlfn.NAME"): what a call by name calls, not a value.
  bool Function = false;
};

// The cells a cell or area name (not read from BIFF tokens) stands for in a formula at (Col, Row): a
// name's text reads as if written in A1, so its relative coordinates are offsets from the formula's
// cell, wrapping around the sheet; absolute ones stay.
void PlaceNameArea(const TFormulaNameDef& Def, int Col, int Row, int& Col1, int& Row1, int& Col2, int& Row2);

// The workbook's defined names by zero-based index.
class IFormulaNames {
public:
  virtual ~IFormulaNames() = default;
  // Fills Def with name Index; false when there is no such name.
  virtual bool GetName(int Index, TFormulaNameDef& Def) = 0;
};

// Called with the function name as written; the handler fills Data.Result.
using TXLSUserFunctionHandler = std::function<void(const std::u16string& Name, TXLSUserFuncData& Data)>;
// Cached values of external workbooks (the links' cell caches).
class IExternalCells {
public:
  virtual ~IExternalCells() = default;
  // False when the link, its sheet or the cell is not cached.
  virtual bool GetValue(int Link, int Sheet, int Col, int Row, TXLSFormulaValue& Value) const = 0;
  // Each cached cell of Col1..Col2, Row1..Row2 with the value GetValue gives it, handed to Cell once,
  // in no set order. This one asks GetValue for every cell of the area: a link that keeps its cells
  // in a list walks only those.
  using TCachedCell = std::function<void(int Col, int Row, const TXLSFormulaValue& Value)>;
  virtual void CachedCells(int Link, int Sheet, int Col1, int Row1, int Col2, int Row2, const TCachedCell& Cell) const {
    for (int c = Col1; c <= Col2; ++c)
      for (int r = Row1; r <= Row2; ++r) {
        TXLSFormulaValue v;
        if (GetValue(Link, Sheet, c, r, v)) Cell(c, r, v);
      }
  }
  // The sheet and cells defined name Index of link Link refers to; false when that is no cell or
  // area of one of its sheets.
  virtual bool GetNameArea(int Link, int Index, int& Sheet, int& Col1, int& Row1, int& Col2, int& Row2) const = 0;
};

// Argument-count faults of variable-count calls: 4020 (too few) or 4021 (too many), with the text
// "NAME(limit)".
using TXLSArgCountHandler = std::function<void(int Code, const std::u16string& Text)>;

// The byte code of formula cell Ref. A formula read from a file that does not compile here keeps its
// text; it calculates to #NAME?, and so are its tokens.
int FormulaCellTokens(const workbook::TMMUCellRef& Ref, const std::uint8_t*& Ptgs);

// The byte code of a shared formula's member (a 0xB8 token naming its master cell): the master's
// formula with its relative references moved from the master to (Col, Row). A master that is
// missing, or is a member itself, gives a #REF! constant.
void SharedMemberTokens(workbook::TXLSCellMMU& Cells, int Col, int Row, const std::uint8_t* Ptgs, int Len,
                        std::vector<std::uint8_t>& Out);

class TXLSFormulaEvaluator {
public:
  // Nesting depth of defined names (a name that refers to itself stops here with #NAME?).
  static constexpr int MAX_NAME_DEPTH = 64;
  // The tokens one formula may execute, those of its names included (a data table: each of its
  // cells); a formula that needs more gives #NUM! instead of running on.
  static constexpr std::uint32_t MAX_WORK = 1u << 18;

  // Evaluates formulas of Workbook (not owned) under Locale (not owned; invariant when none). Names,
  // external sheets and the handlers are optional; without a user-function handler such calls give
  // #NAME?.
  TXLSFormulaEvaluator(IFormulaWorkbook* Workbook, const TFormulaLocale* Locale = nullptr);
  TXLSFormulaEvaluator(const TXLSFormulaEvaluator&) = delete;
  TXLSFormulaEvaluator& operator=(const TXLSFormulaEvaluator&) = delete;

  void SetNames(IFormulaNames* Names) { Names_ = Names; }
  void SetExternSheets(IExternSheetResolver* Resolver) { ExternSheets_ = Resolver; }
  void SetUserFunctionHandler(TXLSUserFunctionHandler Handler) { UserFunction_ = std::move(Handler); }
  void SetArgCountHandler(TXLSArgCountHandler Handler) { ArgCountError_ = std::move(Handler); }
  // Sheet and name look-ups of INDIRECT.
  void SetResolver(const IFormulaNameResolver* Resolver) { Resolver_ = Resolver; }
  void SetExternalCells(const IExternalCells* Cells) { ExternalCells_ = Cells; }
  // Lower bounds than TArrayBudget's for what one formula's arrays may take (elements made, text
  // characters made, elements read), for callers that must stay fast.
  void SetArrayLimits(std::uint64_t Elements, std::uint64_t Text, std::uint64_t Reads) {
    Budget_.MaxElements = std::min(Elements, TArrayBudget::MAX_ELEMENTS);
    Budget_.MaxText = std::min(Text, TArrayBudget::MAX_TEXT);
    Budget_.MaxReads = std::min(Reads, TArrayBudget::MAX_READS);
  }

  // Evaluates the tokens of the formula cell at (Col, Row) of sheet SheetIndex. Returns True when the
  // result is a plain value, False when it is a cell reference (whose value has been read in).
  // Raises on malformed tokens ("Illegal ptgs", "Invalid ptgs: %.2X").
  // Target: the area of an array formula or data table, nullptr for an ordinary formula. The
  // elements of an array result are written into the target's cells (the formula cell's own value
  // is Result); raises "Invalid array value" for an element that is no value.
  bool Evaluate(const std::uint8_t* Ptgs, int Len, int SheetIndex, int Col, int Row, TXLSFormulaValue& Result,
                const workbook::TXLSCellArea* Target = nullptr);

  // The dispatchers; the arguments stand on the stack.
  void CallFixed(int Id);
  void CallVariable(int Id, int ArgCount);

  // The evaluator's own stack and random-number source.
  TValueStack& Stack() { return Stack_; }
  TFormulaRandom& Random() { return Random_; }

  // INDIRECT (ref_text, [a1]) and the evaluation of a defined name given as text.
  void Indirect(int ArgCount);
  void EvalNameText(const std::u16string& Name, int SheetIndex);

private:
  // Runs the tokens; InArray: they are part of an array context (an array formula, or an argument
  // of array class), so operators work element-wise and functions are called per element.
  void Execute(const std::uint8_t* Ptgs, int Len, bool InArray = false);
  // The tokens (by their position in the string) that form arguments of array class, as merged
  // ranges of positions; False when there is none.
  bool MarkArrayArguments(const std::uint8_t* Ptgs, int Len, std::vector<std::pair<int, int>>& Ranges);
  void PopResult(TXLSFormulaValue& Result);
  // A formula that is one SUMPRODUCT of element-wise expressions over single columns of the same
  // rows of one sheet, computed in one pass along those rows with the operators' element rules;
  // its value pushed. False, with nothing pushed, for any other formula.
  bool SumProductByRows(const std::uint8_t* Ptgs, int Len);
  // The token handlers of Execute that take more than one step.
  // A function call token (Variable: with its own argument count), lifted over arrays as needed.
  void CallFunctionToken(const std::uint8_t* Token, bool Variable, bool InArray);
  void CallFunction(int Id, int ArgCount, bool Variable, bool InArray);
  // BIFF8's call by name (function 255): the first of its ArgCount arguments names the function
  // (a value PushCallName made), which is the engine's own when it has it, else a user function.
  void CallAddIn(int ArgCount, bool InArray);
  // The value of a name a call by name may call: the error Code, carrying the name.
  void PushCallName(std::uint8_t Code, const std::u16string& Name);
  // A call of a function by its name (0xF2): a user function, or per element in an array context.
  void CallNamedFunction(const std::uint8_t* Token, bool InArray);
  // A name token of the library's code; PTG_NAME_NOT_FOUND stands for a name that did not exist.
  void PushNameToken(int Index, bool InArray);
  // BIFF8's name of an extern-sheet entry: the workbook's own name when the entry is the own book.
  void PushExternName(const std::uint8_t* Token, bool InArray);
  // 0xFE: its extra data (the BIFF8 array constants) take the last bytes of the string, which ends
  // before them now (the new end).
  const std::uint8_t* BeginExtraData(const std::uint8_t* Token, const std::uint8_t* End);
  void PushName(int Index, bool BIFFToken, bool InArray);
  void PushArrayConstant(int Cols, int Rows);
  void PushBIFFArray();
  // Steps over the areas an area-memory token keeps in the extra data (a count, then 8 bytes each).
  void SkipExtraMem();
  void CallUserFunction(const std::u16string& Name, int ArgCount);
  void Push3d(int ExtIndex, int Col1, int Row1, int Col2, int Row2, bool Cell);
  // True when Id has an implementation (and ran it).
  bool RunFunction(int Id, int ArgCount);
  // A function call lifted over arrays: called once per element of the arguments of value class that
  // are arrays, and in an array context (Areas) also of those that are areas; the result is an array
  // as large as the largest of them, which the enclosing function or operator then takes. Without
  // such an argument the function is called once.
  void CallArrayFunction(int Id, int ArgCount, const std::u16string* UserName, bool Areas);
  // Outside an array context: an argument of value class of the call of Id on the stack is an array
  // (an array constant, or an array that an operator or function made), so the call is lifted over
  // it, as spreadsheet applications do in any formula.
  bool MeetsArray(int Id, int ArgCount);
  // Array formulas, data tables and table references.
  void WriteArrayResult(const TXLSFormulaValue& Result, bool SkipMaster);
  void EvalDataTable(const std::uint8_t* Token);
  // Runs Ptgs as a formula of its own inside the running one (no target, no array context) and
  // puts its value, reduced to one element, in Result; the stack is left as it was. False when the
  // tokens left no value.
  bool ExecuteNested(const std::uint8_t* Ptgs, int Len, TXLSFormulaValue& Result);
  // TValueStack::MovedFormula.
  void EvalMovedFormula(const TValueStack::TMovedFormula& F, TXLSFormulaValue& Result);
  // Inside a computed criterion: a name that equals a field of the record pushes the field's cell.
  bool PushRecordField(const std::u16string& Name);
  void EvalDataTableCell(const std::uint8_t* Ptgs, int Len, TXLSFormulaValue& Result, int RowInCol, int RowInRow,
                         int ColInCol, int ColInRow, int RowRefCol, int RowRefRow, int ColRefCol, int ColRefRow);
  void PushTableArea(const std::uint8_t* Token);
  void PushTableSpecial(const std::uint8_t* Token);
  void PushExternal(const std::uint8_t* Token);
  void PushExternalName(const std::uint8_t* Token);
  void PushExternalCells(int Link, int Sheet, int Col1, int Row1, int Col2, int Row2, bool Area);
  // A 3-D reference of .xls tokens into another workbook: the values the file keeps of its cells.
  void PushOtherBookCells(int ExtIndex, int First, int Last, int Col1, int Row1, int Col2, int Row2, bool Cell);

  TValueStack Stack_;
  IFormulaNames* Names_ = nullptr;
  IExternSheetResolver* ExternSheets_ = nullptr;
  TXLSUserFunctionHandler UserFunction_;
  TXLSArgCountHandler ArgCountError_;
  const IFormulaNameResolver* Resolver_ = nullptr;
  const IExternalCells* ExternalCells_ = nullptr;
  TFormulaRandom Random_{static_cast<unsigned>(std::random_device{}())};
  std::vector<std::uint8_t> SharedCopy_;
  std::vector<int> MarkStarts_;        // scratch of MarkArrayArguments
  std::vector<std::uint8_t> MarkIds_;  // likewise
  bool HasTarget_ = false;
  workbook::TXLSCellArea Target_;
  // The record of the computed criterion being evaluated, and how deep such criteria nest (one
  // whose formula calls a database function over criteria that reach it again stops there).
  const TValueStack::TMovedFormula* Record_ = nullptr;
  int MovedDepth_ = 0;
  bool BIFFMode_ = false;
  int NameDepth_ = 0;
  // The formula names being evaluated, outermost first: one met again is circular.
  std::vector<int> NamesInProgress_;
  // The values of the formula names met by the formula being evaluated, so that each is computed
  // once however often the formula and its names use it (N1 = N2+N2, N2 = N3+N3, ... would
  // otherwise cost 2^depth). Kept for one formula only: other formulas see other cell values and
  // another position. A value that drew random numbers or called a user function is not kept; one
  // that met a circular name or the depth guard outside its own evaluation holds only where the
  // same names are in progress (InProgress).
  struct TNameValue {
    std::uint64_t Name;  // the name, its token form and array context (NameKey)
    TXLSFormulaValue Value;
    int Context = 0;              // the outermost level of NamesInProgress_ the value depends on; kNoContext: none
    std::vector<int> InProgress;  // NamesInProgress_ when it was computed, if it depends on it
  };
  static constexpr int kNoContext = 1 << 30;
  // By NameKey, or for a value that depends on the names in progress, by a hash of the key and
  // those names (the entries compare both).
  std::unordered_map<std::uint64_t, std::vector<TNameValue>> NameValues_;
  std::uint64_t InProgressKey(std::uint64_t Name) const;
  int Context_ = kNoContext;  // the same, for the name being evaluated
  std::uint64_t UserCalls_ = 0;
  std::uint32_t Work_ = 0;  // tokens executed by the formula so far
  TArrayBudget Budget_;     // what the formula's arrays took so far
  // Extra data of a 0xFE token string, read in order by the BIFF8 array tokens.
  const std::uint8_t* Extra_ = nullptr;
  const std::uint8_t* ExtraEnd_ = nullptr;
};

}  // namespace formula
