#include "biff/formulas/biff8_decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "biff/biff_error.h"
#include "core/byte_io.h"
#include "core/strings.h"
#include "formula/language/byte_code.h"
#include "formula/language/function_table.h"
#include "formula/support/locale.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_references.h"

namespace biff {

namespace {

const char16_t* const kValMissing = u"<Val missing>";
const char16_t* const kBinaryOps[] = {u"+", u"-", u"*", u"/", u"^", u"&", u"<", u"<=", u"=", u">=", u">", u"<>"};

std::u16string Ascii(const std::string& S) { return std::u16string(S.begin(), S.end()); }

std::u16string NumberText(double V) { return formula::FloatToText15(V, formula::TFormulaLocale::Invariant()); }

// A string constant between double quotes; a quote inside is doubled so the text parses back.
std::u16string Quoted(const std::u16string& S) {
  std::u16string R = u"\"";
  for (char16_t C : S) {
    R += C;
    if (C == u'"') R += u'"';
  }
  R += u'"';
  return R;
}

// Count characters behind an option byte (bit 0: UTF-16), 8-bit ones widened one to one.
std::u16string ReadChars(const std::uint8_t* P, int Count, bool Wide) {
  std::u16string S;
  S.reserve(static_cast<std::size_t>(Count));
  for (int i = 0; i < Count; ++i)
    S += Wide ? static_cast<char16_t>(core::load_le16(P + 2 * i)) : static_cast<char16_t>(P[i]);
  return S;
}

// The A1 text of a BIFF8 row and column word (column bits 0-13; bit 14 clear: column absolute,
// bit 15 clear: row absolute). Relative tokens of shared formulas are offsets from the base cell.
// In a name's definition every relative part is a signed offset from the cell that uses the name:
// its text counts from A1 and wraps at the workbook's grid, not at the file's, so that one row up
// reads A1048576 (A65536 would be 65,535 rows down in a workbook of 1,048,576 rows).
struct TCellPlace {
  int Col, Row;
  bool AbsCol, AbsRow;
};

TCellPlace CellPlace(std::uint16_t Row, std::uint16_t ColWord, bool Relative, int BaseRow, int BaseCol,
                     bool Name = false) {
  const bool ColRel = (ColWord & 0x4000) != 0;
  const bool RowRel = (ColWord & 0x8000) != 0;
  int Col = ColWord & 0x3FFF;
  int R = Row;
  if (Name) {
    if (ColRel)
      Col = (static_cast<std::int8_t>(ColWord & 0xFF) + workbook::XLS_MAXCOL + 1) % (workbook::XLS_MAXCOL + 1);
    if (RowRel) R = (static_cast<std::int16_t>(Row) + workbook::XLS_MAXROW + 1) % (workbook::XLS_MAXROW + 1);
  } else if (Relative) {
    if (ColRel) Col = (BaseCol + static_cast<std::int8_t>(ColWord & 0xFF)) & 0xFF;
    if (RowRel) R = (BaseRow + static_cast<std::int16_t>(Row)) & 0xFFFF;
  }
  return {Col, R, !ColRel, !RowRel};
}

std::u16string CellText(std::uint16_t Row, std::uint16_t ColWord, bool Relative, int BaseRow, int BaseCol,
                        bool Name = false) {
  const TCellPlace C = CellPlace(Row, ColWord, Relative, BaseRow, BaseCol, Name);
  return workbook::ColRowToRefStrAbs(C.Col, C.Row, C.AbsCol, C.AbsRow);
}

// An area from its two corners; whole columns and rows of the BIFF8 grid (256 columns, 65536 rows)
// in that form ("$A:$A", "$1:$1"), as other programs read and write them.
std::u16string AreaText(std::uint16_t Row1, std::uint16_t ColWord1, std::uint16_t Row2, std::uint16_t ColWord2,
                        bool Relative, int BaseRow, int BaseCol, bool Name = false) {
  const TCellPlace A = CellPlace(Row1, ColWord1, Relative, BaseRow, BaseCol, Name);
  const TCellPlace B = CellPlace(Row2, ColWord2, Relative, BaseRow, BaseCol, Name);
  return workbook::AreaToRangeStrAbs(A.Col, A.Row, B.Col, B.Row, A.AbsCol, A.AbsRow, B.AbsCol, B.AbsRow,
                                     workbook::XLS_MAXCOL97, workbook::XLS_MAXROW97);
}

// Argument count of a fixed-argument function token: the library's count where its table fixes one
// (the legacy row of MID says 1-3, and MIDB, LENB and REPLACEB have none there), else the legacy
// row's. The functions that files use and that are marked unsupported in both (most of them those
// of macro sheets, met in the hidden names of workbooks that used them) have the published counts.
int FixedArgCount(int Id) {
  const formula::TXc12FuncData* Data = formula::XLSFuncNames().GetFuncData(Id);
  if (Data && Data->MinArgs == Data->MaxArgs) return Data->MinArgs;
  const int Count = formula::ExcelFunctions[Id].MinArgs;
  if (Count != 255) return Count;
  // clang-format off
  switch (Id) {
    case 53: return 1;   // GOTO
    case 79: return 2;   // ABSREF
    case 80: return 2;   // RELREF
    case 85: return 0;   // STEP
    case 89: return 0;   // CALLER
    case 90: return 1;   // DEREF
    case 94: return 0;   // ACTIVE.CELL
    case 95: return 0;   // SELECTION
    case 106: return 1;  // GET.FORMULA
    case 108: return 2;  // SET.VALUE
    case 133: return 1;  // FCLOSE
    case 134: return 1;  // FSIZE
    case 135: return 1;  // FREADLN
    case 136: return 2;  // FREAD
    case 137: return 2;  // FWRITELN
    case 138: return 2;  // FWRITE
    case 161: return 1;  // DIALOG.BOX
    case 172: return 1;  // WHILE
    case 173: return 0;  // BREAK
    case 174: return 0;  // NEXT
    case 175: return 2;  // INITIATE
    case 176: return 2;  // REQUEST
    case 177: return 3;  // POKE
    case 178: return 2;  // EXECUTE
    case 179: return 1;  // TERMINATE
    case 186: return 1;  // GET.WORKSPACE
    case 200: return 1;  // DELETE.BAR
    case 201: return 1;  // UNREGISTER
    case 214: return 1;  // ASC
    case 215: return 1;  // DBCS
    case 223: return 0;  // ELSE
    case 224: return 1;  // ELSE.IF
    case 225: return 0;  // END.IF
    case 238: return 0;  // LAST.ERROR
    case 245: return 0;  // GROUP
    case 254: return 1;  // DELETE.TOOLBAR
    case 256: return 1;  // RESET.TOOLBAR
    case 257: return 1;  // EVALUATE
    case 265: return 3;  // ENABLE.TOOL
    case 266: return 3;  // PRESS.TOOL
    case 351: return 3;  // DATEDIF
    case 352: return 1;  // DATESTRING
    case 353: return 2;  // NUMBERSTRING
    case 358: return 2;  // GETPIVOTDATA: its first form, of a fixed pair (data field, pivot table)
    default: return Count;
  }
  // clang-format on
}

// The most arguments function Id takes, where it takes a varying number (a writer may still call it
// with a fixed-argument token, giving it the operands its formula pushed); else its fixed count.
int MostArgCount(int Id) {
  const int least = FixedArgCount(Id);
  const formula::TXc12FuncData* Data = formula::XLSFuncNames().GetFuncData(Id);
  int most = Data ? Data->MaxArgs : least;
  if (!Data && formula::ExcelFunctions[Id].MinArgs != formula::LEGACY_UNSUPPORTED)
    most = formula::ExcelFunctions[Id].MaxArgs;
  if (most == formula::LEGACY_ANY_ARGS || most > 255) most = 255;
  return std::max(most, least);
}

// The bytes of a token that its id alone fixes: the whole of a token of fixed size, the head of one
// sized by its content (0x17, 0x18, 0x19); none for the end mark and unknown ids.
int LeastSize(std::uint8_t Id) {
  if (Id >= formula::ptgAdd && Id <= formula::ptgMissArg) return 1;
  switch (Id) {
    case formula::ptgExtended:
    case formula::ptgErr:
    case formula::ptgBool: return 2;
    case formula::ptg8Str:
    case formula::ptgInt:
    case formula::ptgFunc:
    case formula::ptg8MemFunc:
    case formula::ptg8MemAreaN:
    case formula::ptg8MemNoMemN:
    case formula::xptgBIFF8Extra: return 3;
    case formula::ptg8Attr:
    case formula::ptgFuncVar: return 4;
    case formula::ptgName:
    case formula::ptg8Ref:
    case formula::ptgRefErr:
    case formula::ptgRefN: return 5;
    case formula::ptg8MemArea:
    case formula::ptg8MemErr:
    case formula::ptg8MemNoMem:
    case formula::ptgNameX:
    case formula::ptgRef3d:
    case formula::ptgRefErr3d: return 7;
    case formula::ptgArray: return 8;
    case formula::ptgNum:
    case formula::ptg8Area:
    case formula::ptgAreaErr:
    case formula::ptgAreaN: return 9;
    case formula::ptgArea3d:
    case formula::ptgAreaErr3d: return 11;
    case formula::xptgBIFF8: return 1;
    default: return 0;
  }
}

class TDecoder {
public:
  TDecoder(const std::uint8_t* Ptgs, int Len, int SheetIndex, char16_t ListSep, const TDecodeRefEvent& OnRef,
           int BaseRow, int BaseCol, bool Name)
      : Name_(Name),
        P_(Ptgs),
        Len_(Len < 0 ? 0 : Len),
        ExtraEnd_(Len_),
        SheetIndex_(SheetIndex),
        ListSep_(ListSep),
        OnRef_(OnRef),
        BaseRow_(BaseRow),
        BaseCol_(BaseCol) {}

  static constexpr int kStop = 0;  // what Step returns to end the walk

  std::u16string Run() {
    const int Start = Pos_, StartLen = Len_, StartExtra = ExtraPos_, StartExtraEnd = ExtraEnd_;
    Walk();
    // Operands left over where a fixed-argument token called a function of a varying count: they
    // are its arguments (a writer gave HYPERLINK(url, text) so), handed out to such calls from the
    // last one on, each up to its most, and the walk made again.
    // A walk stopped at a token it cannot read ends with that token's text.
    if (Stopped_) return Stack_.empty() ? std::u16string(u"[ERROR]") : Stack_.back();
    if (Stack_.size() > 1 && !Varying_.empty()) {
      std::size_t Over = Stack_.size() - 1;
      std::vector<int> Extra(Varying_.size(), 0);
      for (std::size_t k = Varying_.size(); k-- > 0 && Over > 0;) {
        Extra[k] = static_cast<int>(std::min<std::size_t>(Over, static_cast<std::size_t>(Varying_[k])));
        Over -= static_cast<std::size_t>(Extra[k]);
      }
      const std::vector<std::u16string> Before = Stack_;
      Pos_ = Start;
      Len_ = StartLen;
      ExtraPos_ = StartExtra;
      ExtraEnd_ = StartExtraEnd;
      Stack_.clear();
      Varying_.clear();
      Extra_ = std::move(Extra);
      try {
        Walk();
      } catch (const std::exception&) {
        Stack_ = Before;
      }
      if (Stack_.size() != 1 || Stopped_) Stack_ = Before;
    }
    // Tokens that leave more than one operand are damaged: the text of the last alone would drop the
    // others without a word.
    if (Stack_.size() > 1)
      throw Exception(core::format("Formula tokens leave %d operands where one is the result", int(Stack_.size())));
    return Stack_.empty() ? std::u16string(u"[ERROR]") : Stack_.back();
  }

private:
  void Walk() {
    Stopped_ = false;
    while (Pos_ < Len_) {
      const int Size = Step();
      if (Size == kStop) {
        Stopped_ = true;
        break;
      }
      Pos_ += Size;
    }
  }

  // Makes sure Size bytes of the current token lie inside the token range.
  void Need(int Size) const {
    if (Size > Len_ - Pos_) throw Exception(core::format("Truncated ptg[%.2X] at offset %d", P_[Pos_], Pos_));
  }
  std::uint16_t U16(int Offs) const { return core::load_le16(P_ + Pos_ + Offs); }

  void Push(std::u16string S) { Stack_.push_back(std::move(S)); }
  void Binary(const std::u16string& Op) {
    if (Stack_.size() < 2) {
      Push(kValMissing);
      return;
    }
    std::u16string B = std::move(Stack_.back());
    Stack_.pop_back();
    Stack_.back() += Op + B;
  }
  std::u16string Prefix(int ExtSheet, bool ErrorRef = false) {
    std::u16string S;
    if (OnRef_) OnRef_(2, ExtSheet, S, ErrorRef ? 1 : 0, 0, -1);
    else S = u"[ExternSheet]";
    return S;
  }
  // A reference on a sheet that is gone is #REF! as a whole: the cells it named mean nothing
  // without their sheet, and "#REF!!$B$13" is a text other programs do not read back as the error.
  static std::u16string SheetRef(const std::u16string& Prefix, const std::u16string& Ref) {
    return Prefix == kDeletedSheetPrefix ? std::u16string(u"#REF!") : Prefix + Ref;
  }
  // The Count top items, oldest first, joined with the list separator.
  std::u16string Args(int Count) {
    if (Count < 0 || static_cast<std::size_t>(Count) > Stack_.size()) throw Exception("Function arguments missing");
    std::u16string S;
    const std::size_t First = Stack_.size() - static_cast<std::size_t>(Count);
    for (std::size_t i = First; i < Stack_.size(); ++i) {
      if (i > First) S += ListSep_;
      S += Stack_[i];
    }
    Stack_.resize(First);
    return S;
  }
  void Function(int Id, int Count) {
    if (Id < 0 || Id >= formula::EXCEL_FUNCTION_COUNT) throw Exception(core::format("Unknown function id %d", Id));
    const char16_t* TableName = formula::ExcelFunctions[Id].Name;
    std::u16string Name = TableName ? TableName : u"";
    if (!Name.empty() && Name[0] >= u'0' && Name[0] <= u'9') {
      // A placeholder entry (a user-defined function): its name is the first operand.
      if (Count < 1 || static_cast<std::size_t>(Count) > Stack_.size()) throw Exception("Function arguments missing");
      const std::size_t NameAt = Stack_.size() - static_cast<std::size_t>(Count);
      Name = Stack_[NameAt];
      Stack_.erase(Stack_.begin() + static_cast<std::ptrdiff_t>(NameAt));
      --Count;
    }
    Push(Name + u"(" + Args(Count) + u")");
  }

  // Values of an array constant from the extra data: rows separated by ";", values by the list
  // separator.
  std::u16string ArrayText() {
    auto NeedExtra = [&](int Size) {
      if (Size > ExtraEnd_ - ExtraPos_) throw Exception("Array constant data missing");
    };
    NeedExtra(3);
    const int Cols = P_[ExtraPos_] + 1;
    const int Rows = core::load_le16(P_ + ExtraPos_ + 1) + 1;
    ExtraPos_ += 3;
    std::u16string S = u"{";
    for (int r = 0; r < Rows; ++r) {
      if (r > 0) S += u';';
      for (int c = 0; c < Cols; ++c) {
        if (c > 0) S += ListSep_;
        NeedExtra(1);
        const std::uint8_t Type = P_[ExtraPos_++];
        switch (Type) {
          case 0:
            NeedExtra(8);
            ExtraPos_ += 8;
            break;
          case 1:
            NeedExtra(8);
            S += NumberText(core::load_le_double(P_ + ExtraPos_));
            ExtraPos_ += 8;
            break;
          case 2: {
            NeedExtra(3);
            const int Count = core::load_le16(P_ + ExtraPos_);
            const bool Wide = (P_[ExtraPos_ + 2] & 1) != 0;
            NeedExtra(3 + Count * (Wide ? 2 : 1));
            S += Quoted(ReadChars(P_ + ExtraPos_ + 3, Count, Wide));
            ExtraPos_ += 3 + Count * (Wide ? 2 : 1);
            break;
          }
          case 4:
            NeedExtra(8);
            S += (P_[ExtraPos_] == 1 ? u"TRUE" : u"FALSE");
            ExtraPos_ += 8;
            break;
          case 16:
            NeedExtra(8);
            S += workbook::BIFFErrorToText(P_[ExtraPos_]);
            ExtraPos_ += 8;
            break;
          default:
            // The element's size is unknown, so the rest of the data cannot be read.
            S += Ascii(core::format("Bad element ID#%d in array", Type));
            ExtraPos_ = ExtraEnd_;
            return S + u"}";
        }
      }
    }
    return S + u"}";
  }

  // One token: its size, or kStop to end the walk.
  int Step() {
    const std::uint8_t Raw = P_[Pos_];
    const std::uint8_t Id = formula::NormalizePtgClass(Raw);
    const int Size = LeastSize(Id);
    Need(Size);
    switch (Id) {
      case 0x00: return kStop;
      case formula::ptgAdd:
      case formula::ptgSub:
      case formula::ptgMul:
      case formula::ptgDiv:
      case formula::ptgPower:
      case formula::ptgConcat:
      case formula::ptgLT:
      case formula::ptgLE:
      case formula::ptgEQ:
      case formula::ptgGE:
      case formula::ptgGT:
      case formula::ptgNE: Binary(kBinaryOps[Id - formula::ptgAdd]); break;
      case formula::ptgIsect: Binary(u" "); break;  // intersection: the operator is a space
      case formula::ptgUnion: Binary(std::u16string(1, ListSep_)); break;
      case formula::ptgRange: Binary(u":"); break;
      case formula::ptgUplus: Enclose(u"+", u""); break;
      case formula::ptgUminus: Enclose(u"-", u""); break;
      case formula::ptgPercent: Enclose(u"", u"%"); break;
      case formula::ptgParen: Enclose(u"(", u")"); break;
      case formula::ptgMissArg: Push(u""); break;
      case formula::ptg8Str: return StringConst();
      case formula::ptgExtended: return Extended();
      case formula::ptg8Attr: return Attribute();
      case formula::ptgErr: Push(workbook::BIFFErrorToText(P_[Pos_ + 1])); break;
      case formula::ptgBool: Push(P_[Pos_ + 1] != 0 ? u"TRUE" : u"FALSE"); break;
      case formula::ptgInt: Push(Ascii(std::to_string(U16(1)))); break;
      case formula::ptgNum: Push(NumberText(core::load_le_double(P_ + Pos_ + 1))); break;
      case formula::ptgArray: Push(ArrayText()); break;
      case formula::ptgFunc: FixedFunction(U16(1)); break;
      case formula::ptgFuncVar: VariableFunction(U16(2), P_[Pos_ + 1] & 0x7F); break;
      case formula::ptgName: Push(Named(0, -1, u"[EXTERNNAME]", U16(1))); break;
      case formula::ptg8Ref:
      case formula::ptgRefN: Push(CellText(U16(1), U16(3), Id == formula::ptgRefN, BaseRow_, BaseCol_, Name_)); break;
      case formula::ptg8Area:
      case formula::ptgAreaN:
        Push(AreaText(U16(1), U16(5), U16(3), U16(7), Id == formula::ptgAreaN, BaseRow_, BaseCol_, Name_));
        break;
      case formula::ptg8MemArea: SkipCellList(); break;
      case formula::ptg8MemErr:
      case formula::ptg8MemNoMem:
      case formula::ptg8MemFunc:
      case formula::ptg8MemAreaN:
      case formula::ptg8MemNoMemN: break;
      case formula::ptgRefErr:
      case formula::ptgAreaErr: Push(u"#REF!"); break;
      case formula::ptgNameX: Push(Named(2, U16(1), Ascii(core::format("[EXTERNNAME %d]", U16(3))), U16(3))); break;
      case formula::ptgRef3d: Push(SheetRef(Prefix(U16(1)), CellText(U16(3), U16(5), false, 0, 0, Name_))); break;
      case formula::ptgArea3d:
        Push(SheetRef(Prefix(U16(1)), AreaText(U16(3), U16(7), U16(5), U16(9), false, 0, 0, Name_)));
        break;
      case formula::ptgRefErr3d:
      case formula::ptgAreaErr3d: Push(SheetRef(Prefix(U16(1), true), u"#REF!")); break;
      case formula::xptgBIFF8Extra: ExtraData(); break;
      case formula::xptgBIFF8: break;
      default: Push(Ascii(core::format("Unknown ptg[%.2X]", Raw))); return kStop;
    }
    return Size;
  }

  // The token handlers of Step that read more than their fixed bytes.
  // A unary operator or parentheses around the top item.
  void Enclose(const std::u16string& Before, const std::u16string& After) {
    if (Stack_.empty()) Push(kValMissing);
    else Stack_.back() = Before + Stack_.back() + After;
  }

  // 0x17: a string constant of up to 255 characters.
  int StringConst() {
    const int Count = P_[Pos_ + 1];
    const bool Wide = (P_[Pos_ + 2] & 1) != 0;
    const int Size = 3 + Count * (Wide ? 2 : 1);
    Need(Size);
    Push(Quoted(ReadChars(P_ + Pos_ + 3, Count, Wide)));
    return Size;
  }

  // 0x18: the extended tokens; of them only the sheet-name labels leave text.
  int Extended() {
    const std::uint8_t E = P_[Pos_ + 1];
    switch (E) {
      // Natural-language labels. A BIFF8 cell location is 4 bytes (row word, column word), so
      // each of these tokens takes 6 bytes; a real file's radical label confirms it.
      case 1:
      case 2:
      case 3:
      case 10:
      case 11:
      case 12:
      case 13:
      case 14:
      case 15:
      case 16:
      case 29: Need(6); return 6;
      case 6:
      case 7: {
        Need(6);
        std::u16string S;
        if (OnRef_) OnRef_(4, SheetIndex_, S, U16(2), P_[Pos_ + 4], -1);
        Push(S);
        return 6;
      }
      default: Push(Ascii(core::format("Unknown eptg[%.2X]", E))); return 2;
    }
  }

  // 0x19: an attribute; a choice carries its jump table, the SUM attribute sums its one argument.
  int Attribute() {
    const std::uint8_t Flags = P_[Pos_ + 1];
    if (Flags & 0x04) {
      const int Size = 4 + 2 * (U16(2) + 1);
      Need(Size);
      return Size;
    }
    if (Flags & 0x10) Enclose(u"SUM(", u")");
    return 4;
  }

  // 0x21: a function with a fixed argument count.
  void FixedFunction(int Id) {
    if (Id >= formula::EXCEL_FUNCTION_COUNT) throw Exception(core::format("Unknown function id %d", Id));
    int Count = FixedArgCount(Id);
    const int Most = MostArgCount(Id);
    if (Most > Count) {
      const std::size_t K = Varying_.size();
      Varying_.push_back(Most - Count);
      if (K < Extra_.size()) Count += Extra_[K];
    }
    Function(Id, Count);
  }

  // 0x22: a function with its argument count. Bit 15 of the id marks a macro command called as a
  // function, numbered in the command table: taken for the function of the same number it would
  // read as another formula.
  void VariableFunction(std::uint16_t Id, int Count) {
    if (Id & 0x8000) throw Exception(core::format("Unknown macro command %d called as a function", Id & 0x7FFF));
    Function(Id, Count);
  }

  // A name as the owner gives it (Kind and Index as OnRef_ takes them), or Default.
  std::u16string Named(std::uint8_t Kind, int Index, std::u16string Default, int NameIndex) {
    if (OnRef_) OnRef_(Kind, Index, Default, 0, 0, NameIndex);
    return Default;
  }

  // 0x26: a memory area's cell list sits in the extra data; the subexpression follows as tokens.
  void SkipCellList() {
    if (ExtraPos_ >= ExtraEnd_) return;
    if (ExtraEnd_ - ExtraPos_ < 2) throw Exception("Array constant data missing");
    const int Count = core::load_le16(P_ + ExtraPos_);
    if (2 + 8 * Count > ExtraEnd_ - ExtraPos_) throw Exception("Array constant data missing");
    ExtraPos_ += 2 + 8 * Count;
  }

  // 0xFE: the extra data (array constants, cell lists) take the last bytes of the range.
  void ExtraData() {
    const int Extra = U16(1);
    if (Extra > Len_ - Pos_ - 3) throw Exception("Formula extra data past the end");
    Len_ -= Extra;
    ExtraPos_ = Len_;
    ExtraEnd_ = Len_ + Extra;
  }

  bool Name_;  // the tokens define a name: relative parts are offsets from the cell using it
  const std::uint8_t* P_;
  int Len_;
  int Pos_ = 0;
  int ExtraPos_ = 0;
  int ExtraEnd_ = 0;
  int SheetIndex_;
  char16_t ListSep_;
  const TDecodeRefEvent& OnRef_;
  int BaseRow_;
  int BaseCol_;
  std::vector<std::u16string> Stack_;
  // Of each fixed-argument token calling a function of a varying count, in token order: how many
  // more arguments it may take, and how many more it is given.
  std::vector<int> Varying_;
  std::vector<int> Extra_;
  bool Stopped_ = false;  // the walk ended at a token it cannot read
};

// Places a relative column/row pair of a BIFF8 token at the base cell; the flags stay.
void Relocate8(std::uint8_t* Row, std::uint8_t* ColWord, int BaseRow, int BaseCol) {
  std::uint16_t C = core::load_le16(ColWord);
  if (C & 0x4000)
    C = static_cast<std::uint16_t>((C & 0xC000) | ((BaseCol + static_cast<std::int8_t>(C & 0xFF)) & 0xFF));
  if (C & 0x8000)
    core::store_le16(Row, static_cast<std::uint16_t>(BaseRow + static_cast<std::int16_t>(core::load_le16(Row))));
  core::store_le16(ColWord, C);
}

// The same for BIFF5: the flags sit in the row word above a 14-bit row, the column is a byte.
void Relocate5(std::uint8_t* RowWord, std::uint8_t* Col, int BaseRow, int BaseCol) {
  std::uint16_t R = core::load_le16(RowWord);
  if (R & 0x4000) *Col = static_cast<std::uint8_t>(BaseCol + static_cast<std::int8_t>(*Col));
  if (R & 0x8000) {
    int Offs = R & 0x3FFF;
    if (Offs & 0x2000) Offs -= 0x4000;
    R = static_cast<std::uint16_t>((R & 0xC000) | ((BaseRow + Offs) & 0x3FFF));
  }
  core::store_le16(RowWord, R);
}

}  // namespace

void DecodeFormulaBIFF(const std::uint8_t* Ptgs, int Len, int SheetIndex, std::u16string& Text, char16_t ListSep,
                       const TDecodeRefEvent& OnRef, int BaseRow, int BaseCol) {
  Text.clear();
  if (Ptgs == nullptr) Len = 0;
  TDecoder D(Ptgs, Len, SheetIndex, ListSep, OnRef, BaseRow, BaseCol, false);
  Text = D.Run();
}

void DecodeNameBIFF(const std::uint8_t* Ptgs, int Len, int SheetIndex, std::u16string& Text, char16_t ListSep,
                    const TDecodeRefEvent& OnRef) {
  Text.clear();
  if (Ptgs == nullptr) Len = 0;
  TDecoder D(Ptgs, Len, SheetIndex, ListSep, OnRef, 0, 0, true);
  Text = D.Run();
}

namespace {

// The size of the token at T with Left bytes from it on. What names the formula in messages.
int PtgSize(const std::uint8_t* T, int Left, bool B8, const char* What) {
  const std::uint8_t Id = formula::NormalizePtgClass(*T);
  auto Fail = [&](const char* Kind) { throw Exception(core::format("%s ptg[%.2X] in %s", Kind, *T, What)); };
  auto Word = [&](int Offs) -> int {
    if (Offs + 2 > Left) Fail("Truncated");
    return core::load_le16(T + Offs);
  };
  int Size = 0;
  if (Id >= formula::ptgAdd && Id <= formula::ptgMissArg) {
    Size = 1;
  } else {
    // clang-format off
    switch (Id) {
      case formula::ptgTbl: Size = 5; break;
      case formula::ptg8Str:
        if (Left < 2) Fail("Truncated");
        if (B8) {
          if (Left < 3) Fail("Truncated");
          Size = 3 + T[1] * ((T[2] & 1) ? 2 : 1);
        } else {
          Size = 2 + T[1];
        }
        break;
      case formula::ptg8Attr:
        if (Left < 2) Fail("Truncated");
        Size = (T[1] & 0x04) ? 2 * Word(2) + 6 : 4;
        break;
      case formula::ptgErr: case formula::ptgBool: Size = 2; break;
      case formula::ptgInt: case formula::ptgFunc: case formula::ptgFuncCE: Size = 3; break;
      case formula::ptgNum: Size = 9; break;
      case formula::ptgArray: Size = 8; break;
      case formula::ptgFuncVar: Size = 4; break;
      case formula::ptgName: Size = B8 ? 5 : 15; break;
      case formula::ptg8Ref: case formula::ptgRefErr: case formula::ptgRefN: Size = B8 ? 5 : 4; break;
      case formula::ptg8Area: case formula::ptgAreaErr: case formula::ptgAreaN: Size = B8 ? 9 : 7; break;
      case formula::ptgNameX: Size = B8 ? 7 : 25; break;
      case formula::ptgRef3d: case formula::ptgRefErr3d: Size = B8 ? 7 : 18; break;
      case formula::ptgArea3d: case formula::ptgAreaErr3d: Size = B8 ? 11 : 21; break;
      // Memory tokens: the token alone; the subexpression after it is walked as ordinary tokens.
      case formula::ptg8MemArea: case formula::ptg8MemErr: case formula::ptg8MemNoMem: Size = 7; break;
      case formula::ptg8MemFunc: case formula::ptg8MemAreaN: case formula::ptg8MemNoMemN: Size = 3; break;
      default: Fail("Unknown");
    }
    // clang-format on
  }
  if (Size > Left) Fail("Truncated");
  return Size;
}

// The row word and column word of a BIFF8 reference made relative to BaseRow/BaseCol where their
// flags say so (column bit 14, row bit 15): the offset form of shared and rule formulas.
void Unrelocate8(std::uint8_t* Row, std::uint8_t* ColWord, int BaseRow, int BaseCol) {
  std::uint16_t C = core::load_le16(ColWord);
  if (C & 0x4000) C = static_cast<std::uint16_t>((C & 0xC000) | (((C & 0xFF) - BaseCol) & 0xFF));
  if (C & 0x8000) core::store_le16(Row, static_cast<std::uint16_t>(core::load_le16(Row) - BaseRow));
  core::store_le16(ColWord, C);
}

}  // namespace

int BIFF8ExtraSize(const std::uint8_t* Ptgs, int Cce, const std::uint8_t* Extra, int Left) {
  int Used = 0;
  auto Need = [&](int Size) {
    if (Size > Left - Used) throw Exception("Formula extra data past the end");
  };
  for (int Pos = 0; Pos < Cce;) {
    if (Ptgs[Pos] >= 0x80) throw Exception(core::format("Unknown ptg[%.2X] in formula", Ptgs[Pos]));
    const std::uint8_t Id = formula::NormalizePtgClass(Ptgs[Pos]);
    // A memory token is followed by the tokens of its subexpression, which are walked too.
    int Size = Id >= formula::ptg8MemArea && Id <= formula::ptg8MemNoMem ? 7
               : Id == formula::ptg8MemFunc || Id == formula::ptg8MemAreaN || Id == formula::ptg8MemNoMemN
                   ? 3
                   : formula::PtgTokenSize(Ptgs + Pos, Cce - Pos, true);
    if (Size > Cce - Pos) throw Exception("Formula tokens run past their length");
    if (Id == formula::ptgArray) {
      Need(3);
      const int Count = (Extra[Used] + 1) * (core::load_le16(Extra + Used + 1) + 1);
      Used += 3;
      for (int I = 0; I < Count; ++I) {
        Need(1);
        const std::uint8_t Type = Extra[Used++];
        if (Type == formula::kArrayElementString) {
          Need(3);
          const int Chars = core::load_le16(Extra + Used);
          Used += 3 + Chars * ((Extra[Used + 2] & 1) ? 2 : 1);
          Need(0);
        } else if (Type == formula::kArrayElementEmpty || Type == formula::kArrayElementNumber ||
                   Type == formula::kArrayElementBoolean || Type == formula::kArrayElementError) {
          Need(8);
          Used += 8;
        } else {
          throw Exception(core::format("Bad element ID#%d in array", Type));
        }
      }
    } else if (Id == formula::ptg8MemArea) {
      Need(2);
      Used += 2 + 8 * core::load_le16(Extra + Used);
      Need(0);
    }
    Pos += Size;
  }
  return Used;
}

int BIFFFixedArgCount(int Id) { return Id >= 0 && Id < formula::EXCEL_FUNCTION_COUNT ? FixedArgCount(Id) : -1; }

int BIFF8CommandCall(const std::uint8_t* Ptgs, int Cce) {
  // A command call is a variable-argument function token (0x22, 0x42 or 0x62) whose fourth byte
  // has its top bit set. Most formulas hold no such pair of bytes anywhere: they call no command,
  // and sizing every token to say so costs a formula cell more than storing it.
  // Eight places are looked at at once: the top bits of the bytes three further on, and the bytes
  // that are 0x02 once their class bits are masked (0x02 itself too, which the bytes' own test
  // below then turns down). A relative reference's column word has its top bit set, so the top
  // bits alone rarely pass a formula over.
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kTops = 0x8080808080808080ULL;
  auto mayCall = [&](const std::uint8_t* P) {
    const std::uint64_t tops = core::load_le64(P + 3) & kTops;
    const std::uint64_t masked = (core::load_le64(P) & 0x9F9F9F9F9F9F9F9FULL) ^ (2 * kOnes);
    // The top bit of every zero byte of masked (and maybe of bytes above one): no place is missed.
    return ((masked - kOnes) & ~masked & kTops & tops) != 0;
  };
  int i = 0;
  for (; i + 11 <= Cce; i += 8)
    if (mayCall(Ptgs + i)) break;
  if (i + 11 > Cce && i + 3 < Cce) {
    // The last places, from a copy padded with zeros: a zero byte has no top bit, so no place past
    // the tokens is taken.
    std::uint8_t tail[16] = {};
    std::memcpy(tail, Ptgs + i, static_cast<std::size_t>(Cce - i));
    if (!mayCall(tail)) return -1;
  }
  for (; i + 3 < Cce; ++i)
    if (Ptgs[i + 3] >= 0x80 && formula::NormalizePtgClass(Ptgs[i]) == formula::ptgFuncVar) break;
  if (i + 3 >= Cce) return -1;
  for (int Pos = 0; Pos < Cce;) {
    if (Ptgs[Pos] >= 0x80) return -1;
    const std::uint8_t Id = formula::NormalizePtgClass(Ptgs[Pos]);
    if (Id == formula::ptgFuncVar && Cce - Pos >= 4) {
      const std::uint16_t Fn = core::load_le16(Ptgs + Pos + 2);
      if (Fn & 0x8000) return Fn & 0x7FFF;
    }
    // A memory token alone: the tokens of its subexpression follow and are walked too.
    int Size = 0;
    try {
      Size = Id >= formula::ptg8MemArea && Id <= formula::ptg8MemNoMem ? 7
             : Id == formula::ptg8MemFunc || Id == formula::ptg8MemAreaN || Id == formula::ptg8MemNoMemN
                 ? 3
                 : formula::PtgTokenSize(Ptgs + Pos, Cce - Pos, true);
    } catch (const std::exception&) {
      return -1;  // the decoder reports what cannot be sized
    }
    Pos += Size;
  }
  return -1;
}

namespace {

// The size of the shared-formula token at T (Left bytes from it on), as BIFFRelocatePtgs steps.
int SharedPtgSize(const std::uint8_t* T, int Left, bool B8) {
  const std::uint8_t Id = formula::NormalizePtgClass(*T);
  // The tokens shared formulas are made of, sized here; the others, and any that would run past
  // the end, by PtgSize.
  int Size = Id >= formula::ptgAdd && Id <= formula::ptgMissArg ? 1
             : !B8                                              ? 0
             : Id == formula::ptgRefN                           ? 5
             : Id == formula::ptgAreaN                          ? 9
                                                                : 0;
  if (Size == 0 || Size > Left) Size = PtgSize(T, Left, B8, "Shared Formula");
  return Size;
}

// Rewrites the relative token at T (a ptgRefN or ptgAreaN of any class) for the base cell.
void RelocatePtg(bool B8, std::uint8_t* T, int BaseRow, int BaseCol) {
  const std::uint8_t Id = formula::NormalizePtgClass(*T);
  *T = static_cast<std::uint8_t>(*T - 8);  // 0x2C -> 0x24, 0x4D -> 0x45, ...
  if (B8) {
    Relocate8(T + 1, T + (Id == formula::ptgRefN ? 3 : 5), BaseRow, BaseCol);
    if (Id == formula::ptgAreaN) Relocate8(T + 3, T + 7, BaseRow, BaseCol);
  } else {
    Relocate5(T + 1, T + (Id == formula::ptgRefN ? 3 : 5), BaseRow, BaseCol);
    if (Id == formula::ptgAreaN) Relocate5(T + 3, T + 6, BaseRow, BaseCol);
  }
}

}  // namespace

void BIFFRelocatePtgs(std::uint8_t Version, std::uint8_t* Ptgs, int Len, int BaseRow, int BaseCol) {
  const bool B8 = Version == 1;
  int Pos = 0;
  while (Pos < Len) {
    std::uint8_t* T = Ptgs + Pos;
    const int Size = SharedPtgSize(T, Len - Pos, B8);
    const std::uint8_t Id = formula::NormalizePtgClass(*T);
    if (Id == formula::ptgRefN || Id == formula::ptgAreaN) RelocatePtg(B8, T, BaseRow, BaseCol);
    Pos += Size;
  }
}

bool BIFFRelativePtgs(std::uint8_t Version, const std::uint8_t* Ptgs, int Len, std::vector<std::uint16_t>& At) {
  At.clear();
  if (Len > 0x10000) return false;  // the places are 16-bit
  const bool B8 = Version == 1;
  try {
    for (int Pos = 0; Pos < Len;) {
      const std::uint8_t Id = formula::NormalizePtgClass(Ptgs[Pos]);
      const int Size = SharedPtgSize(Ptgs + Pos, Len - Pos, B8);
      if (Id == formula::ptgRefN || Id == formula::ptgAreaN) At.push_back(static_cast<std::uint16_t>(Pos));
      Pos += Size;
    }
  } catch (...) {
    // Each cell's own relocation meets the same fault.
    At.clear();
    return false;
  }
  return true;
}

void BIFFRelocatePtgsAt(std::uint8_t Version, std::uint8_t* Ptgs, const std::vector<std::uint16_t>& At, int BaseRow,
                        int BaseCol) {
  const bool B8 = Version == 1;
  for (const std::uint16_t Pos : At) RelocatePtg(B8, Ptgs + Pos, BaseRow, BaseCol);
}

void BIFFMakeRelativePtgs(std::uint8_t* Ptgs, int Len, int BaseRow, int BaseCol) {
  int Pos = 0;
  while (Pos < Len) {
    std::uint8_t* T = Ptgs + Pos;
    const std::uint8_t Id = formula::NormalizePtgClass(*T);
    const int Size = PtgSize(T, Len - Pos, true, "formula");
    if (Id == 0x24 || Id == 0x25) {
      const bool Area = Id == 0x25;
      const std::uint16_t C1 = core::load_le16(T + (Area ? 5 : 3));
      const std::uint16_t C2 = Area ? core::load_le16(T + 7) : 0;
      if ((C1 | C2) & 0xC000) {
        *T = static_cast<std::uint8_t>(*T + 8);  // 0x24 -> 0x2C, 0x45 -> 0x4D, ...
        Unrelocate8(T + 1, T + (Area ? 5 : 3), BaseRow, BaseCol);
        if (Area) Unrelocate8(T + 3, T + 7, BaseRow, BaseCol);
      }
    }
    Pos += Size;
  }
}

}  // namespace biff
