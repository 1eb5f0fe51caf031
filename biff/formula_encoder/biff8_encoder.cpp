// Two compilers turn formula text into byte code: this one for the .xls writer, and the formula
// engine's in formula/language/encoder.cpp. Each function names its counterpart there ("In the
// formula compiler"), so that a change to one is carried to the other.
#include "biff/formula_encoder/biff8_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/byte_io.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "formula/language/function_table.h"
#include "formula/language/tokenizer.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_references.h"

namespace biff {

namespace {

// Thrown after an error event that did not raise, to leave the compile.
struct TCompileAborted {};

// Nesting of parentheses and calls; beyond it the recursion would only exhaust the stack.
constexpr int kMaxDepth = 128;
// The argument count of a variable-argument call is kept in 7 bits.
constexpr int kMaxVarArgs = 127;
constexpr int kFidIf = 1, kFidChoose = 100;

std::string Utf8(const std::u16string& S) { return core::utf16_to_utf8(S); }

// In the formula compiler: TXLSFormulaEncoder::Operator (the token kind to its operator).
std::uint8_t BinaryPtg(std::uint8_t Kind) {
  switch (Kind) {
    case xtkPlus: return 0x03;
    case xtkMinus: return 0x04;
    case xtkMul: return 0x05;
    case xtkDiv: return 0x06;
    case xtkPower: return 0x07;
    case xtkConcat: return 0x08;
    case xtkLT: return 0x09;
    case xtkLE: return 0x0A;
    case xtkEQ: return 0x0B;
    case xtkGE: return 0x0C;
    case xtkGT: return 0x0D;
    case xtkNE: return 0x0E;
    default: throw Exception(core::format("Can not find ptg token %d", Kind));
  }
}

// The legacy function id of an upper-cased name; -1 when none.
// In the formula compiler: TXLSFormulaEncoder::OpenFunction (the function table).
int FindFunction(const std::u16string& Name) {
  for (int i = 0; i < formula::EXCEL_FUNCTION_COUNT; ++i) {
    const char16_t* N = formula::ExcelFunctions[i].Name;
    if (N != nullptr && core::ascii_iequals(std::u16string_view(N), Name)) return i;
  }
  return -1;
}

// A reference or name token of any class (a cell, an area, a name, their 3-D forms).
bool IsReferenceToken(std::uint8_t Id) {
  switch (Id & 0x1F) {
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x19:
    case 0x1A:
    case 0x1B: return true;
    default: return false;
  }
}

// The functions of the analysis add-in, which an .xls calls as an add-in's functions (an external
// name of the add-in entry); every later function the file calls through a hidden name of the
// workbook with the "_xlfn." prefix, as the format's own program writes them.
bool IsAnalysisAddInFunction(std::u16string_view Name) {
  static constexpr std::u16string_view kNames[] = {
      u"ACCRINT",    u"ACCRINTM",    u"AMORDEGRC",   u"AMORLINC",  u"BESSELI", u"BESSELJ",   u"BESSELK",
      u"BESSELY",    u"BIN2DEC",     u"BIN2HEX",     u"BIN2OCT",   u"COMPLEX", u"CONVERT",   u"COUPDAYBS",
      u"COUPDAYS",   u"COUPDAYSNC",  u"COUPNCD",     u"COUPNUM",   u"COUPPCD", u"CUMIPMT",   u"CUMPRINC",
      u"DEC2BIN",    u"DEC2HEX",     u"DEC2OCT",     u"DELTA",     u"DISC",    u"DOLLARDE",  u"DOLLARFR",
      u"DURATION",   u"EDATE",       u"EFFECT",      u"EOMONTH",   u"ERF",     u"ERFC",      u"FACTDOUBLE",
      u"FVSCHEDULE", u"GCD",         u"GESTEP",      u"HEX2BIN",   u"HEX2DEC", u"HEX2OCT",   u"IMABS",
      u"IMAGINARY",  u"IMARGUMENT",  u"IMCONJUGATE", u"IMCOS",     u"IMDIV",   u"IMEXP",     u"IMLN",
      u"IMLOG10",    u"IMLOG2",      u"IMPOWER",     u"IMPRODUCT", u"IMREAL",  u"IMSIN",     u"IMSQRT",
      u"IMSUB",      u"IMSUM",       u"INTRATE",     u"ISEVEN",    u"ISODD",   u"LCM",       u"MDURATION",
      u"MROUND",     u"MULTINOMIAL", u"NETWORKDAYS", u"NOMINAL",   u"OCT2BIN", u"OCT2DEC",   u"OCT2HEX",
      u"ODDFPRICE",  u"ODDFYIELD",   u"ODDLPRICE",   u"ODDLYIELD", u"PRICE",   u"PRICEDISC", u"PRICEMAT",
      u"QUOTIENT",   u"RANDBETWEEN", u"RECEIVED",    u"SERIESSUM", u"SQRTPI",  u"TBILLEQ",   u"TBILLPRICE",
      u"TBILLYIELD", u"WEEKNUM",     u"WORKDAY",     u"XIRR",      u"XNPV",    u"YEARFRAC",  u"YIELD",
      u"YIELDDISC",  u"YIELDMAT"};
  for (std::u16string_view n : kNames)
    if (core::ascii_iequals(Name, n)) return true;
  return false;
}

}  // namespace

// In the formula compiler: none (its faults are error codes with the error manager's texts).
const char* EncodeErrorMessage(int Code) {
  switch (Code) {
    case 1: return "Invalid constant %s";
    case 2: return "Invalid symbol %s";
    case 3: return "Closing paranthese missing in function";
    case 4: return "Invalid function name %s";
    case 5: return "Missing quote characther in string %s";
    case 6: return "Strings can have max 255 characthers";
    case 7: return "Unknown name %s";
    case 8: return "Enclosing characther %s missing";
    case 9: return "Invalid filename %s";
    case 10: return "To many unary operators";
    case 11: return "Missmatching parantheses";
    case 12: return "Illegal number";
    case 13: return "Illegal character in string %s";
    case 14: return "Bad filename %s";
    case 15: return "Invalid 3D name %s";
    case 16: return "Invalid name %s";
    case 17: return "Wrong number of arguments for function %s";
    case 18: return "Empty formula";
    case 19: return "Formula nested too deeply";
    case 20: return "Array constants can not be used here: %s";
    default: return "Error in formula";
  }
}

// In the formula compiler: none (it reports through the error manager it is given).
TEncodeFormula::TEncodeFormula() {
  Tokenizer_.OnError = [this](int Code, const std::u16string& Text) { FormulaError(Code, Text); };
}

// In the formula compiler: none (its tokenizer reads TRUE and FALSE).
void TEncodeFormula::SetBooleanTexts(const std::u16string& TrueText, const std::u16string& FalseText) {
  TrueWord_ = core::ascii_upper(TrueText);
  FalseWord_ = core::ascii_upper(FalseText);
}

// In the formula compiler: TXLSFormulaEncoder::Report.
void TEncodeFormula::FormulaError(int Code, const std::u16string& Text) {
  std::string Msg = EncodeErrorMessage(Code);
  const std::size_t At = Msg.find("%s");
  if (At != std::string::npos) Msg.replace(At, 2, Utf8(Text));
  const std::string Full = "Error in formula " + Utf8(Text_) + "\r" + Msg;
  if (OnFormulaError) {
    OnFormulaError(Code, Full);
    throw TCompileAborted{};
  }
  throw FormulaCompileError(Code, Full);
}

// In the formula compiler: none (it walks the token list by index).
const TXLSFormulaToken& TEncodeFormula::Cur() const { return Tokenizer_.GetToken(Pos_); }

// In the formula compiler: none (it walks the token list by index).
std::uint8_t TEncodeFormula::CurKind() const { return Pos_ < Tokenizer_.Count() ? Cur().Kind : 0; }

// In the formula compiler: TXLSFormulaEncoder::Spaces.
void TEncodeFormula::ReadSpaces() {
  int Count = 0;
  while (CurKind() == xtkSpace) {
    ++Count;
    Step();
  }
  TSpaces S;
  if (Count > 0 && Pos_ < Tokenizer_.Count()) {
    S.Count = static_cast<std::uint8_t>(Count > 255 ? 255 : Count);
    S.Type = CurKind() == xtkOpen ? 2 : CurKind() == xtkClose ? 4 : 0;
  }
  SpaceStack_.push_back(S);
}

// In the formula compiler: TXLSFormulaEncoder::Output (the spaces before a token).
void TEncodeFormula::FlushSpaces() {
  if (SpaceStack_.empty()) return;
  const TSpaces S = SpaceStack_.back();
  SpaceStack_.pop_back();
  if (S.Count == 0) return;
  const std::uint8_t Attr[4] = {0x19, 0x40, S.Type, S.Count};
  AddBytes(Attr, 4);
}

// In the formula compiler: TXLSPtgsBuilder, its byte-code writer.
void TEncodeFormula::AddBytes(const std::uint8_t* Bytes, int Count) {
  if (Count > BufSize_ - Written_) throw Exception("Formula buffer overflow.");
  std::memcpy(Buf_ + Written_, Bytes, static_cast<std::size_t>(Count));
  Written_ += Count;
}

// In the formula compiler: TXLSFormulaEncoder::Output.
void TEncodeFormula::AddPtg(std::initializer_list<std::uint8_t> Bytes) {
  FlushSpaces();
  AddBytes(Bytes.begin(), static_cast<int>(Bytes.size()));
}

// In the formula compiler: TXLSFormulaEncoder::Output.
void TEncodeFormula::AddPtgBytes(const std::vector<std::uint8_t>& Bytes) {
  FlushSpaces();
  AddBytes(Bytes.data(), static_cast<int>(Bytes.size()));
}

// In the formula compiler: TXLSPtgsBuilder, its byte-code writer.
void TEncodeFormula::AddU16(std::vector<std::uint8_t>& Out, int Value) {
  Out.push_back(static_cast<std::uint8_t>(Value & 0xFF));
  Out.push_back(static_cast<std::uint8_t>((Value >> 8) & 0xFF));
}

// In the formula compiler: TXLSFormulaEncoder::Encode, and CompileFormula for the text.
int TEncodeFormula::Encode(std::u16string_view Text, std::uint8_t ArgClass, std::uint8_t FormulaVersion, int BufSize,
                           std::uint8_t* Buffer, std::vector<std::uint8_t>* Extra) {
  Text_.assign(Text);
  Extra_ = Extra;
  if (Extra_) Extra_->clear();
  FormulaVersion_ = FormulaVersion;
  Tokenizer_.FormulaVersion = FormulaVersion;
  Tokenizer_.DecimalSeparator = DecimalSeparator;
  Tokenizer_.ListSeparator = ListSeparator;
  SpaceStack_.clear();
  Buf_ = Buffer;
  BufSize_ = Buffer == nullptr || BufSize < 0 ? 0 : BufSize;
  Written_ = 0;
  Pos_ = 0;
  Depth_ = 0;
  Class_ = ArgClass == 0 ? PTG_CLASS_VALUE : ArgClass;
  try {
    if (core::trim(Text).empty()) FormulaError(18, {});
    Tokenizer_.Parse(Text);
    if (Tokenizer_.Error()) throw Exception("Error in formula");
    ParseComparison();
    // Anything after the expression is an error, never silently dropped.
    Pos_ = Tokenizer_.SkipSpaces(Pos_);
    if (Pos_ < Tokenizer_.Count()) FormulaError(2, Cur().Original);
  } catch (const TCompileAborted&) {
    return 0;
  }
  return Written_;
}

// In the formula compiler: CompileFormula.
std::vector<std::uint8_t> TEncodeFormula::Encode(std::u16string_view Text, std::uint8_t ArgClass, int MaxLen,
                                                 std::vector<std::uint8_t>* Extra) {
  std::vector<std::uint8_t> Buf(static_cast<std::size_t>(MaxLen > 0 ? MaxLen : 0));
  const int N = Encode(Text, ArgClass, 1, MaxLen, Buf.data(), Extra);
  Buf.resize(static_cast<std::size_t>(N));
  return Buf;
}

// Level 1: comparisons.
// In the formula compiler: TXLSFormulaEncoder::Priority and PushOperator (precedence by table).
void TEncodeFormula::ParseComparison() {
  ParseConcat();
  for (;;) {
    const std::uint8_t K = Tokenizer_.PeekKind(Pos_);
    if (K < xtkGT || K > xtkNE) return;
    ReadSpaces();
    Step();
    ParseConcat();
    AddPtg({BinaryPtg(K)});
  }
}

// In the formula compiler: TXLSFormulaEncoder::Priority and PushOperator (precedence by table).
void TEncodeFormula::ParseConcat() {
  ParseAdditive();
  while (Tokenizer_.PeekKind(Pos_) == xtkConcat) {
    ReadSpaces();
    Step();
    ParseAdditive();
    AddPtg({0x08});
  }
}

// In the formula compiler: TXLSFormulaEncoder::Priority and PushOperator (precedence by table).
void TEncodeFormula::ParseAdditive() {
  ParseMultiplicative();
  for (;;) {
    const std::uint8_t K = Tokenizer_.PeekKind(Pos_);
    if (K != xtkPlus && K != xtkMinus) return;
    ReadSpaces();
    Step();
    ParseMultiplicative();
    AddPtg({BinaryPtg(K)});
  }
}

// In the formula compiler: TXLSFormulaEncoder::Priority and PushOperator (precedence by table).
void TEncodeFormula::ParseMultiplicative() {
  ParsePower();
  for (;;) {
    const std::uint8_t K = Tokenizer_.PeekKind(Pos_);
    if (K != xtkMul && K != xtkDiv) return;
    ReadSpaces();
    Step();
    ParsePower();
    AddPtg({BinaryPtg(K)});
  }
}

// In the formula compiler: TXLSFormulaEncoder::Priority and PushOperator (precedence by table).
void TEncodeFormula::ParsePower() {
  ParsePercent();
  while (Tokenizer_.PeekKind(Pos_) == xtkPower) {
    ReadSpaces();
    Step();
    ParsePercent();
    AddPtg({0x07});
  }
}

// In the formula compiler: TXLSFormulaEncoder::Percent.
void TEncodeFormula::ParsePercent() {
  ParseUnary();
  while (Tokenizer_.PeekKind(Pos_) == xtkPercent) {
    ReadSpaces();
    Step();
    AddPtg({0x14});
  }
}

// Signs bind tighter than "^" (-2^2 is 4); the sign nearest the operand is written first.
// In the formula compiler: TXLSFormulaEncoder::Operator, with LeavesValue telling a sign from an operator.
void TEncodeFormula::ParseUnary() {
  std::vector<std::uint8_t> Signs;
  for (;;) {
    const std::uint8_t K = Tokenizer_.PeekKind(Pos_);
    if (K != xtkPlus && K != xtkMinus) break;
    ReadSpaces();
    Step();
    Signs.push_back(K == xtkPlus ? 0x12 : 0x13);
  }
  ParseIntersection();
  for (auto It = Signs.rbegin(); It != Signs.rend(); ++It) AddPtg({*It});
}

// The space between two references is their intersection ("A1:C3 B2"); it binds tighter than a
// sign. Its operands are references, whatever class their place asks for.
// In the formula compiler: TXLSTokenizer's space post-pass (spaces between operands).
void TEncodeFormula::ParseIntersection() {
  const int First = Written_;
  ParsePrimary();
  for (;;) {
    if (CurKind() != xtkSpace) return;
    switch (Tokenizer_.PeekKind(Pos_)) {
      case xtkRef:
      case xtkArea:
      case xtkSheet:
      case xtkName:
      case xtkFunction:
      case xtkOpen:
      case xtkPath:
      case xtkWorkbook: break;
      default: return;
    }
    Pos_ = Tokenizer_.SkipSpaces(Pos_);
    if (First < Written_ && (Buf_[First] & 0x60) != 0 && IsReferenceToken(Buf_[First]))
      Buf_[First] = static_cast<std::uint8_t>((Buf_[First] & 0x1F) | PTG_CLASS_REF);
    const std::uint8_t Class = Class_;
    Class_ = PTG_CLASS_REF;
    ParsePrimary();
    Class_ = Class;
    AddPtg({0x0F});
  }
}

// In the formula compiler: TXLSFormulaEncoder::EncodeToken and CloseParen.
void TEncodeFormula::ParsePrimary() {
  const std::uint8_t K = Tokenizer_.PeekKind(Pos_);
  if (K == 0) {
    // An operator or the start without its operand.
    const int Last = Tokenizer_.Count() - 1;
    int I = Last;
    while (I >= 0 && Tokenizer_.GetToken(I).Kind == xtkSpace) --I;
    FormulaError(2, I >= 0 ? Tokenizer_.GetToken(I).Original : std::u16string());
  }
  if (K == xtkOpen) {
    if (++Depth_ > kMaxDepth) FormulaError(19, {});
    ReadSpaces();
    Step();
    const int First = Written_;
    ParseComparison();
    // A list separator inside parentheses joins references into their union ("(A1:B2,C3)"), whose
    // operands are references whatever the class of the place.
    while (Tokenizer_.PeekKind(Pos_) == xtkListSep) {
      if (First < Written_ && (Buf_[First] & 0x60) != 0 && IsReferenceToken(Buf_[First]))
        Buf_[First] = static_cast<std::uint8_t>((Buf_[First] & 0x1F) | PTG_CLASS_REF);
      Pos_ = Tokenizer_.SkipSpaces(Pos_);
      Step();
      const std::uint8_t Class = Class_;
      Class_ = PTG_CLASS_REF;
      ParseComparison();
      Class_ = Class;
      AddPtg({0x10});
    }
    ReadSpaces();
    if (CurKind() != xtkClose) FormulaError(11, {});
    Step();
    // Both space entries (before "(" and before ")") belong to the parentheses token.
    if (!SpaceStack_.empty()) {
      const TSpaces Close = SpaceStack_.back();
      SpaceStack_.pop_back();
      FlushSpaces();
      SpaceStack_.push_back(Close);
    }
    AddPtg({0x15});
    --Depth_;
    return;
  }
  ReadSpaces();
  ParseOperand();
}

// In the formula compiler: TXLSFormulaEncoder::EncodeToken.
void TEncodeFormula::ParseOperand() {
  switch (CurKind()) {
    case xtkFunction: AddFunction(); return;
    case xtkArray: AddArray(); return;
    case xtkRef:
    case xtkArea:
    case xtkPath:
    case xtkWorkbook:
    case xtkName:
    case xtkPathName:
    case xtkSheet:
    case xtkBookSheet:
      if (AddRef() || AddBoolean() || AddName()) return;
      FormulaError(2, Cur().Original);
    default: AddConstant(); return;
  }
}

// In the formula compiler: TXLSFormulaEncoder::Separator (the arguments of a call).
void TEncodeFormula::ParseArgument(std::uint8_t Class) {
  Class_ = Class;
  ParseComparison();
}

// In the formula compiler: TXLSFormulaEncoder::OpenFunction and Close.
void TEncodeFormula::AddFunction() {
  const TXLSFormulaToken& Tok = Cur();
  const std::uint8_t Place = Class_;  // the class the call's place asks for
  const int Id = FindFunction(Tok.Text);
  // A function without an id of the format (one of a later version, IFERROR, SUMIFS, EOMONTH, or
  // one the engine does not know, which the program may provide) is stored as the format's own
  // program stores it: a call by name (function 255) of an add-in function, its name the first
  // argument.
  const bool ByName = Id < 0 || formula::ExcelFunctions[Id].MinArgs == formula::LEGACY_UNSUPPORTED;
  if (ByName && !OnAddInFunction) FormulaError(4, Tok.Original);
  const formula::TXc12FuncData* Engine =
      formula::XLSFuncNames().GetFuncData(ByName ? formula::XLSFuncNames().FindName(Tok.Text) : Id);
  if (++Depth_ > kMaxDepth) FormulaError(19, {});
  Step();
  if (ByName) {
    const std::u16string Called = Engine ? std::u16string(Engine->Name) : Tok.Original;
    // A function the engine has outside the add-in, or one typed with the prefix.
    const bool Later =
        Engine ? !IsAnalysisAddInFunction(Called) : formula::WithoutNewerFunctionPrefix(Called).size() < Called.size();
    const int Hidden = Later && OnFunctionName
                           ? OnFunctionName(Engine ? std::u16string(formula::kNewerFunctionPrefix) + Called : Called)
                           : 0;
    // Written behind the spaces before the call, which its function token takes.
    if (Hidden >= 1 && Hidden <= 0xFFFF) {
      const std::uint8_t Name[5] = {0x23, static_cast<std::uint8_t>(Hidden & 0xFF),
                                    static_cast<std::uint8_t>(Hidden >> 8), 0, 0};
      AddBytes(Name, 5);
    } else {
      int Ext = -1, NameIndex = -1;
      OnAddInFunction(Called, Ext, NameIndex);
      if (Ext < 0 || Ext > 0xFFFF || NameIndex < 1 || NameIndex > 0xFFFF) FormulaError(4, Tok.Original);
      const std::uint8_t Name[7] = {0x39,
                                    static_cast<std::uint8_t>(Ext & 0xFF),
                                    static_cast<std::uint8_t>(Ext >> 8),
                                    static_cast<std::uint8_t>(NameIndex & 0xFF),
                                    static_cast<std::uint8_t>(NameIndex >> 8),
                                    0,
                                    0};
      AddBytes(Name, 7);
    }
  }
  // The argument classes: the format's table, or the engine's for a call by name (references for a
  // function the engine does not know).
  const auto ClassOf = [&](int Index) -> std::uint8_t {
    if (!ByName) return Index < 6 ? formula::ExcelFunctions[Id].Classes[Index] : 0;
    return Engine ? formula::XLSFuncNames().ArgClass(Engine->Id, Index) : PTG_CLASS_REF;
  };
  int Count = 0;
  std::uint8_t Class = 0;
  bool AfterSep = false;
  for (;;) {
    // Spaces before an argument stay for its first token; only an empty argument drops them.
    const std::uint8_t K = Tokenizer_.PeekKind(Pos_);
    if (K == 0) FormulaError(3, {});
    if (K == xtkClose && !AfterSep) {  // no arguments
      Pos_ = Tokenizer_.SkipSpaces(Pos_);
      break;
    }
    if (ClassOf(Count) != 0) Class = ClassOf(Count);
    const std::uint8_t ArgClass = Class == 0 ? PTG_CLASS_VALUE : Class;
    if (K == xtkListSep || K == xtkClose) {
      Pos_ = Tokenizer_.SkipSpaces(Pos_);
      SpaceStack_.push_back({});
      AddPtg({0x16});
    } else {
      ParseArgument(ArgClass);
      Pos_ = Tokenizer_.SkipSpaces(Pos_);
    }
    ++Count;
    const std::uint8_t After = CurKind();
    if (After == xtkListSep) {
      Step();
      AfterSep = true;
      continue;
    }
    if (After == xtkClose) break;
    if (After == 0) FormulaError(3, {});
    FormulaError(2, Cur().Original);
  }
  Step();  // the closing parenthesis
  // The counts the engine takes where it has the function (the format's table is wrong for a few:
  // ADDRESS of fewer than 5 arguments, SUMIF of 2).
  int Min = 0, Max = ByName ? kMaxVarArgs - 1 : kMaxVarArgs;  // a call by name counts its name too
  if (Engine) {
    Min = Engine->MinArgs;
    Max = std::min(Max, static_cast<int>(Engine->MaxArgs));
  }
  if (ByName) {
    if (Count < Min || Count > Max) FormulaError(17, Engine ? std::u16string(Engine->Name) : Tok.Original);
    AddPtg({0x42, static_cast<std::uint8_t>(Count + 1), 0xFF, 0x00});
    Class_ = PTG_CLASS_VALUE;
    --Depth_;
    return;
  }
  const formula::TExcelFunctions& F = formula::ExcelFunctions[Id];
  const std::u16string Name = F.Name;
  if (F.MinArgs == F.MaxArgs) {
    if (Count != F.MinArgs) FormulaError(17, Name);
    AddPtg({0x41, static_cast<std::uint8_t>(Id & 0xFF), static_cast<std::uint8_t>(Id >> 8)});
  } else {
    if (!Engine) {
      Min = F.MinArgs;
      Max = F.MaxArgs == formula::LEGACY_ANY_ARGS ? kMaxVarArgs : F.MaxArgs;
    }
    if (Count < Min || Count > Max) FormulaError(17, Name);
    // IF and CHOOSE take the class of their place, as the format's own program writes them: of the
    // value class they give one value where their condition or index is an array.
    const std::uint8_t Class = Id == kFidIf || Id == kFidChoose ? Place : PTG_CLASS_VALUE;
    AddPtg({static_cast<std::uint8_t>(Class | 0x02), static_cast<std::uint8_t>(Count),
            static_cast<std::uint8_t>(Id & 0xFF), static_cast<std::uint8_t>(Id >> 8)});
  }
  Class_ = PTG_CLASS_VALUE;
  --Depth_;
}

// Row and column words of one cell ("$B$28") or two ("B28:B40", as first row, last row, first
// column, last column). The tokenizer has checked the text already.
// In the formula compiler: TXLSFormulaEncoder::ReferenceTokens.
void TEncodeFormula::CellBytes(std::vector<std::uint8_t>& Out, const std::u16string& Text, bool Area) const {
  auto Parse = [&](std::u16string_view S, int& Col, int& Row, int& ColWord) {
    bool AbsCol = false, AbsRow = false;
    if (!workbook::RefStrToColRowAbs(S, Col, Row, AbsCol, AbsRow) || Col > 255 || Row > 65535)
      throw Exception("Invalid reference " + Utf8(std::u16string(S)));
    ColWord = Col | (AbsCol ? 0 : 0x4000) | (AbsRow ? 0 : 0x8000);
  };
  auto Put = [&](int V) {
    Out.push_back(static_cast<std::uint8_t>(V & 0xFF));
    Out.push_back(static_cast<std::uint8_t>((V >> 8) & 0xFF));
  };
  if (!Area) {
    int Col, Row, W;
    Parse(Text, Col, Row, W);
    Put(Row);
    Put(W);
    return;
  }
  const std::size_t Colon = Text.find(u':');
  int C1, R1, W1, C2, R2, W2;
  Parse(std::u16string_view(Text).substr(0, Colon), C1, R1, W1);
  Parse(std::u16string_view(Text).substr(Colon + 1), C2, R2, W2);
  Put(R1);
  Put(R2);
  Put(W1);
  Put(W2);
}

// In the formula compiler: TXLSFormulaEncoder::Reference.
bool TEncodeFormula::AddRef() {
  const std::uint8_t K = CurKind();
  auto KindAt = [&](int Offs) -> std::uint8_t {
    const int I = Pos_ + Offs;
    return I < Tokenizer_.Count() ? Tokenizer_.GetToken(I).Kind : 0;
  };
  auto TextAt = [&](int Offs) -> const TXLSFormulaToken& { return Tokenizer_.GetToken(Pos_ + Offs); };
  std::vector<std::uint8_t> Out;
  if (K == xtkRef || K == xtkArea) {
    const bool Area = K == xtkArea;
    Out.push_back(static_cast<std::uint8_t>(Class_ | (Area ? 0x05 : 0x04)));
    CellBytes(Out, Cur().Text, Area);
    AddPtgBytes(Out);
    Step();
    return true;
  }
  if (!OnExternSheet) return false;
  // A 3-D reference: the sheet token, optionally behind a path and a workbook name.
  std::u16string Path, Book, Sheet, Ref;
  int Used = 0;
  bool Area = false;
  if (K == xtkSheet && (KindAt(1) == xtkSheetRef || KindAt(1) == xtkSheetArea)) {
    Sheet = TextAt(0).Original;
    Ref = TextAt(1).Text;
    Area = KindAt(1) == xtkSheetArea;
    Used = 2;
  } else if (K == xtkPath && KindAt(1) == xtkWorkbook && KindAt(2) == xtkBookSheet &&
             (KindAt(3) == xtkBookSheetRef || KindAt(3) == xtkBookSheetArea)) {
    Path = TextAt(0).Original;
    Book = TextAt(1).Original;
    Sheet = TextAt(2).Original;
    Ref = TextAt(3).Text;
    Area = KindAt(3) == xtkBookSheetArea;
    Used = 4;
  } else if (K == xtkWorkbook && KindAt(1) == xtkBookSheet &&
             (KindAt(2) == xtkBookSheetRef || KindAt(2) == xtkBookSheetArea)) {
    Book = TextAt(0).Original;
    Sheet = TextAt(1).Original;
    Ref = TextAt(2).Text;
    Area = KindAt(2) == xtkBookSheetArea;
    Used = 3;
  } else if (K == xtkPath && KindAt(1) == xtkPathName) {
    // An external name of another workbook.
    int ExtSheet = -1, NameIndex = -1;
    OnExternSheet(TextAt(0).Original, u"", u"", TextAt(1).Original, false, ExtSheet, NameIndex);
    if (NameIndex < 0 || ExtSheet < 0 || ExtSheet > 0xFFFF || NameIndex >= 0xFFFF) return false;
    Out.push_back(static_cast<std::uint8_t>(Class_ | 0x19));
    AddU16(Out, ExtSheet);
    AddU16(Out, NameIndex + 1);
    AddU16(Out, 0);
    AddPtgBytes(Out);
    Pos_ += 2;
    return true;
  } else {
    return false;
  }
  int ExtSheet = -1, SheetIndex = -1;
  OnExternSheet(Book, Path, Sheet, Ref, true, ExtSheet, SheetIndex);
  if (SheetIndex < 0 || ExtSheet < 0 || ExtSheet > 0xFFFF) return false;
  Out.push_back(static_cast<std::uint8_t>(Class_ | (Area ? 0x1B : 0x1A)));
  AddU16(Out, ExtSheet);
  CellBytes(Out, Ref, Area);
  AddPtgBytes(Out);
  Pos_ += Used;
  return true;
}

// In the formula compiler: TXLSFormulaEncoder::BoolOperand.
bool TEncodeFormula::AddBoolean() {
  if (CurKind() != xtkName) return false;
  const std::u16string& T = Cur().Text;
  if (T != TrueWord_ && T != FalseWord_) return false;
  AddPtg({0x1D, static_cast<std::uint8_t>(T == TrueWord_ ? 1 : 0)});
  Step();
  return true;
}

// In the formula compiler: TXLSFormulaEncoder::NameOperand.
bool TEncodeFormula::AddName() {
  int Index = -1;
  if (OnName) OnName(Cur().Original, Index);
  if (Index < 0 || Index >= 0xFFFF) FormulaError(7, Cur().Original);
  std::vector<std::uint8_t> Out{static_cast<std::uint8_t>(Class_ | 0x03)};
  AddU16(Out, Index + 1);
  AddU16(Out, 0);
  AddPtgBytes(Out);
  Step();
  return true;
}

// In the formula compiler: TXLSFormulaEncoder::NumberOperand, StringOperand and ErrorOrUnknown.
void TEncodeFormula::AddConstant() {
  const TXLSFormulaToken& Tok = Cur();
  std::vector<std::uint8_t> Out;
  if (Tok.Kind == xtkString) {
    if (Tok.Text.size() > 255) FormulaError(6, {});
    Out.push_back(0x17);
    Out.push_back(static_cast<std::uint8_t>(Tok.Text.size()));
    if (Tok.Text.empty()) {
      Out.push_back(0x00);
    } else {
      Out.push_back(0x01);
      for (char16_t C : Tok.Text) AddU16(Out, C);
    }
  } else if (Tok.Kind == xtkError) {
    Out = {0x1C, static_cast<std::uint8_t>(Tok.Text[0])};
  } else if (Tok.Kind == xtkNumber) {
    std::string S;
    for (char16_t C : Tok.Text) S += C == DecimalSeparator ? '.' : static_cast<char>(C);
    char* End = nullptr;
    const double V = std::strtod(S.c_str(), &End);
    if (S.empty() || End != S.c_str() + S.size() || !std::isfinite(V)) FormulaError(1, Tok.Original);
    if (V >= 0 && V <= 65535 && V == std::floor(V)) {
      Out.push_back(0x1E);
      AddU16(Out, static_cast<int>(V));
    } else {
      Out.resize(9);
      Out[0] = 0x1F;
      core::store_le_double(Out.data() + 1, V);
    }
  } else {
    FormulaError(1, Tok.Original);
  }
  AddPtgBytes(Out);
  Step();
}

// An array constant: a tArray token, and its values as the file's extra data (column count - 1,
// row count - 1, then each value with its type: 1 number, 2 string, 4 boolean, 16 error). Rows are
// separated by ";", columns by the list separator ("\\" where that is ";" or "," is the decimal
// separator); a number may carry a sign.
// In the formula compiler: TXLSFormulaEncoder::OpenArray and CloseArray.
void TEncodeFormula::AddArray() {
  const std::u16string& T = Cur().Original;
  if (!Extra_) FormulaError(20, u"{" + T + u"}");
  const char16_t ColSep = formula::ArrayColumnSeparator(DecimalSeparator, ListSeparator);
  std::vector<std::uint8_t> Values;
  int Cols = 0, Rows = 0, InRow = 0;
  std::size_t P = 0;
  auto Blanks = [&] {
    while (P < T.size() && T[P] == u' ') ++P;
  };
  auto Fixed = [&](std::uint8_t Type, std::uint8_t Value) {
    Values.push_back(Type);
    Values.push_back(Value);
    Values.insert(Values.end(), 7, 0);
  };
  auto Word = [&](const std::u16string& W) {
    return T.size() - P >= W.size() && core::ascii_upper(std::u16string_view(T).substr(P, W.size())) == W &&
           (P + W.size() == T.size() || T[P + W.size()] == u' ' || T[P + W.size()] == ColSep ||
            T[P + W.size()] == u';');
  };
  auto Bad = [&]() { FormulaError(1, u"{" + T + u"}"); };
  for (;;) {
    Blanks();
    if (P >= T.size()) Bad();
    if (T[P] == u'"') {
      std::u16string S;
      for (++P;; ++P) {
        if (P >= T.size()) Bad();
        if (T[P] != u'"') {
          S += T[P];
        } else if (P + 1 < T.size() && T[P + 1] == u'"') {
          S += u'"';
          ++P;
        } else {
          ++P;
          break;
        }
      }
      if (S.size() > 255) FormulaError(6, {});
      const bool Wide = std::any_of(S.begin(), S.end(), [](char16_t C) { return C > 0xFF; });
      Values.push_back(0x02);
      AddU16(Values, static_cast<int>(S.size()));
      Values.push_back(Wide ? 1 : 0);
      for (char16_t C : S) {
        if (Wide) AddU16(Values, C);
        else Values.push_back(static_cast<std::uint8_t>(C));
      }
    } else if (Word(TrueWord_) || Word(FalseWord_)) {
      const bool True = Word(TrueWord_);
      P += True ? TrueWord_.size() : FalseWord_.size();
      Fixed(0x04, True ? 1 : 0);
    } else if (T[P] == u'#') {
      const std::size_t End = T.find_first_of(std::u16string(u" ;") + ColSep, P);
      const std::u16string E = core::ascii_upper(T.substr(P, End == std::u16string::npos ? End : End - P));
      int Code = -1;
      for (int C : {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A})
        if (workbook::BIFFErrorToText(static_cast<std::uint8_t>(C)) == E) Code = C;
      if (Code < 0) Bad();
      P += E.size();
      Fixed(0x10, static_cast<std::uint8_t>(Code));
    } else {
      // A number: an optional sign, digits with at most one decimal separator, an exponent.
      std::string S;
      if (T[P] == u'+' || T[P] == u'-') {
        S += static_cast<char>(T[P++]);
        Blanks();
      }
      for (; P < T.size(); ++P) {
        const char16_t C = T[P];
        if (C >= u'0' && C <= u'9') S += static_cast<char>(C);
        else if (C == DecimalSeparator) S += '.';
        else if (C == u'e' || C == u'E') S += 'e';
        else if ((C == u'+' || C == u'-') && !S.empty() && S.back() == 'e') S += static_cast<char>(C);
        else break;
      }
      char* End = nullptr;
      const double V = std::strtod(S.c_str(), &End);
      if (S.empty() || End != S.c_str() + S.size() || !std::isfinite(V) ||
          S.find_first_of("0123456789") == std::string::npos)
        Bad();
      Values.push_back(0x01);
      Values.resize(Values.size() + 8);
      core::store_le_double(Values.data() + Values.size() - 8, V);
    }
    ++InRow;
    Blanks();
    if (P < T.size() && T[P] == ColSep) {
      ++P;
      continue;
    }
    if (P < T.size() && T[P] != u';') Bad();
    if (Rows > 0 && InRow != Cols) Bad();
    Cols = InRow;
    InRow = 0;
    ++Rows;
    if (P >= T.size()) break;
    ++P;
  }
  if (Cols > 256 || Rows > 65536) Bad();
  Extra_->push_back(static_cast<std::uint8_t>(Cols - 1));
  AddU16(*Extra_, Rows - 1);
  Extra_->insert(Extra_->end(), Values.begin(), Values.end());
  AddPtg({static_cast<std::uint8_t>(Class_ == PTG_CLASS_VALUE ? 0x40 : 0x60), 0, 0, 0, 0, 0, 0, 0});
  Step();
}

}  // namespace biff
