/*
 * Turns a token string back into formula text with a stack of text pieces. Decode steps through
 * the tokens; DecodeToken pushes a piece for each operand, and operators, calls, arrays and tables
 * replace the pieces they consume with one joined piece, so the last piece is the formula.
 * Parentheses come from their own tokens and are not worked out from precedence. Names of sheets,
 * tables and books come from Resolver_, and what it cannot supply mostly shows as an error text.
 * The state of a run lives in members that Decode resets, so a decoder handles one formula at a
 * time.
 */
#include "formula/language/decoder.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "core/byte_io.h"
#include "core/unicode.h"
#include "formula/language/byte_code.h"
#include "formula/language/function_table.h"
#include "formula/language/tokenizer.h"
#include "workbook/cell_references.h"
#include "workbook/exceptions.h"

namespace formula {

namespace {

// Indexed by error code; entry 0 is the fallback ErrorText uses.
constexpr std::u16string_view kErrorTexts[9] = {u"#N/A",   u"#NULL!", u"#DIV/0!", u"#VALUE!",      u"#REF!",
                                                u"#NAME?", u"#NUM!",  u"#N/A",    u"#GETTING_DATA"};

// Codes outside 1..8 cannot come from the compiler; they show as "#N/A" so the text stays readable.
std::u16string ErrorText(std::uint8_t Code) { return std::u16string(kErrorTexts[Code <= 8 ? Code : 0]); }

std::uint16_t U16(const std::uint8_t* P) { return core::load_le16(P); }
std::uint32_t U32(const std::uint8_t* P) { return core::load_le32(P); }

[[noreturn]] void Raise(const std::string& Msg) { throw workbook::Exception(Msg); }

std::string Hex2(std::uint8_t V) {
  static const char d[] = "0123456789ABCDEF";
  return std::string{d[V >> 4], d[V & 15]};
}

// Indexed by id - ptgAdd, so the order follows the ids: ptgGE is 0x0C, and 0x0C - 0x03 = 9 gives
// ">=".
const char16_t* const kOperators[] = {u"+", u"-", u"*", u"/", u"^", u"&", u"<", u"<=", u"=", u">=", u">", u"<>"};

// A string of 16-bit characters behind its 16-bit length.
std::u16string WideText(const std::uint8_t* P) {
  // The length counts units, not bytes. Each unit is loaded separately since P may be unaligned;
  // the stepper has already checked that the text fits its token.
  std::u16string s(U16(P), u'\0');
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char16_t>(U16(P + 2 + 2 * i));
  return s;
}

// A string constant in double quotes, a quote inside doubled.
std::u16string StringText(const std::u16string& Text) {
  std::u16string s = u"\"";
  for (const char16_t c : Text) {
    s.push_back(c);
    if (c == u'"') s.push_back(c);
  }
  s.push_back(u'"');
  return s;
}

// The text of the library's area token at P (its corners with their "$" marks).
std::u16string AreaText(const std::uint8_t* P) {
  // Rows at 1 and 5, columns at 9 and 11, as the builder's AreaBody writes them. The offsets also
  // hold for 3-D and external areas, whose sheet bytes come after the coordinates.
  return workbook::AreaToRefStrFlagged(U16(P + 9), U32(P + 1), U16(P + 11), U32(P + 5));
}

const std::u16string_view kSpecials[6] = {u"_ERROR_", u"#All", u"#Data", u"#Headers", u"#Totals", u"#This Row"};

// One bracketed item ("[Amount]", "[#All]", "['[x']"), not several ("[Item]:[Qty]"): the first
// "]" that no apostrophe escapes closes it at its end.
bool OneBracketedItem(std::u16string_view S) {
  if (S.size() < 2 || S[0] != u'[') return false;
  for (std::size_t i = 1; i < S.size(); ++i) {
    // Steps over the escaped character: in "[a']]" the first "]" is skipped and the second closes
    // the item.
    if (S[i] == u'\'') ++i;
    else if (S[i] == u']') return i + 1 == S.size();
  }
  return false;
}

// A sheet name inside apostrophes holds each of its own apostrophes twice; one would end it.
std::u16string ApostrophesDoubled(const std::u16string& Name) {
  std::u16string s;
  for (const char16_t c : Name) {
    s.push_back(c);
    if (c == u'\'') s.push_back(c);
  }
  return s;
}

// A sheet of another workbook the bare "[book]sheet!" prefix holds: letters, digits and "_".
bool BareExternalSheet(const std::u16string& Name) {
  for (char16_t c : Name)
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_')) return false;
  return true;
}

// A book the bare prefix holds: none of the characters that end the brackets' text when it is read
// back (an operator or blank, an apostrophe, "?" or a bracket).
bool BareExternalBook(const std::u16string& Name) {
  for (char16_t c : Name)
    if (std::u16string_view(u" &*+,-/:<=>^'?[]").find(c) != std::u16string_view::npos) return false;
  return !Name.empty();
}

}  // namespace

// Leaves a name bare when it is made of ASCII letters and digits and does not start with a digit.
// The TRUE and FALSE tests look at the beginning, so "TRUEST" is quoted too. "My Sheet" becomes
// 'My Sheet', and "It's" becomes 'It''s'.
std::u16string TXLSFormulaDecoder::QuoteSheetName(const std::u16string& Name) {
  // Names the tokenizer would read as something else (a number, a boolean) need apostrophes too.
  bool plain = !Name.empty() && !(Name[0] >= u'0' && Name[0] <= u'9') && Name.rfind(u"TRUE", 0) != 0 &&
               Name.rfind(u"FALSE", 0) != 0;
  for (char16_t c : Name)
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) plain = false;
  return plain ? Name : u"'" + ApostrophesDoubled(Name) + u"'";
}

// An empty stack means the tokens hold fewer operands than their operators need, which raises.
std::u16string TXLSFormulaDecoder::Pop() {
  if (Stack_.empty()) Raise("Empty decode stack");
  std::u16string s = std::move(Stack_.back());
  Stack_.pop_back();
  return s;
}

std::u16string& TXLSFormulaDecoder::Top() {
  if (Stack_.empty()) Raise("Empty decode stack");
  return Stack_.back();
}

// The right operand was pushed last, so it comes off first: "A1" and "B1" with "+" leave "A1+B1".
// Both are checked for before either is touched.
void TXLSFormulaDecoder::JoinBinary(const std::u16string& Op) {
  if (Stack_.size() < 2) Raise("Empty decode stack");
  std::u16string right = Pop();
  Stack_.back() += Op;
  Stack_.back() += right;
}

// The arguments are the top Count pieces, already in order: with 5 pieces and a Count of 3 they
// start at index 2. They are replaced by the one text of the call, and pieces below stay for outer
// operators.
void TXLSFormulaDecoder::Call(const std::u16string& Name, int Count, char16_t List) {
  if (Count <= 0) {
    Stack_.push_back(Name + u"()");
    return;
  }
  if (static_cast<std::size_t>(Count) > Stack_.size()) Raise("Empty decode stack");
  std::u16string s = Name + u"(";
  const std::size_t first = Stack_.size() - static_cast<std::size_t>(Count);
  for (std::size_t i = first; i < Stack_.size(); ++i) {
    if (i > first) s.push_back(List);
    s += Stack_[i];
  }
  s.push_back(u')');
  Stack_.resize(first);
  Stack_.push_back(std::move(s));
}

// Builds what stands before an external reference. Book Book1.xlsx and sheet Data give
// [Book1.xlsx]Data!, while My Book.xlsx gives '[My Book.xlsx]Data'! because of the blank. Link
// counts from 0 but the number in brackets from 1, so link 0 shows as [1].
std::u16string TXLSFormulaDecoder::ExternalPrefix(int Link, int Sheet1, int Sheet2, bool BookNumbers) const {
  std::u16string book =
      BookNumbers || !Resolver_ ? core::utf8_to_utf16(std::to_string(Link + 1)) : Resolver_->ExternalLinkName(Link);
  std::u16string sheets = Resolver_ ? Resolver_->ExternalSheetName(Link, Sheet1) : std::u16string();
  // Without a sheet name the quoted form is used.
  bool plain = !sheets.empty() && BareExternalSheet(sheets) && BareExternalBook(book);
  if (Sheet2 >= 0) {
    const std::u16string s2 = Resolver_ ? Resolver_->ExternalSheetName(Link, Sheet2) : std::u16string();
    plain = plain && BareExternalSheet(s2);
    sheets += u":" + s2;
  }
  // A book or sheet that the unquoted prefix form cannot carry is written in apostrophes with its book,
  // an apostrophe of either doubled: one alone would end the quotes.
  const std::u16string inner = u"[" + book + u"]" + sheets;
  return (plain ? inner : u"'" + ApostrophesDoubled(inner) + u"'") + u"!";
}

// Takes the table's items off the stack and returns the text, which the caller pushes. An
// unresolved table is written as #REF! but still consumes its items, so the stack stays balanced
// for the tokens that follow.
std::u16string TXLSFormulaDecoder::TableText(int Sheet, int Table, int Items, char16_t List) {
  TFormulaTableInfo info;
  std::u16string name = (Resolver_ && Resolver_->GetTable(Sheet, Table, info)) ? info.Name : u"#REF!";
  if (Items <= 0) return name + u"[]";
  if (static_cast<std::size_t>(Items) > Stack_.size()) Raise("Empty decode stack");
  const std::size_t first = Stack_.size() - static_cast<std::size_t>(Items);
  std::u16string s;
  // One bracketed item serves as the brackets of the table. A range is also one piece but needs an
  // outer pair: Table1[[Item]:[Qty]].
  if (Items == 1 && OneBracketedItem(Stack_[first])) {
    s = name + Stack_[first];  // Table1[Amount], Table1[#All]
  } else {
    s = name + u"[";
    for (std::size_t i = first; i < Stack_.size(); ++i) {
      if (i > first) s.push_back(List);
      s += Stack_[i];
    }
    s += u"]";
  }
  Stack_.resize(first);
  return s;
}

// Finds the sheet of each column item before any text is built. Column tokens hold a table index
// but no sheet, and in postfix order the table token that knows the sheet comes after them, so
// each table token is followed backwards to its items. The result has one entry per token, in
// token order.
std::vector<int> TXLSFormulaDecoder::ItemSheets(const std::uint8_t* Ptgs, int Len, int SheetIndex) {
  std::vector<const std::uint8_t*> tokens;
  for (TXLSIteratePtgs scan(Ptgs, Len); scan.Next();) tokens.push_back(scan.Current());
  // Items that no table token claims are looked up on the formula's own sheet.
  std::vector<int> itemSheet(tokens.size(), SheetIndex);
  for (std::size_t j = 0; j < tokens.size(); ++j) {
    if (tokens[j][0] != xptgTable) continue;
    const std::uint16_t sh = core::load_le16(tokens[j] + 3);
    const int sheet = sh == PTG_TABLE_OWN_SHEET ? SheetIndex : static_cast<int>(sh);
    int groups = tokens[j][5];
    int items = 0;  // items still owed to the current group
    // Walks back from the table token. For column, column, range, table with 1 group, the range
    // turns the group into 2 owed items, both columns get the sheet, and the loop ends with
    // nothing owed.
    for (std::size_t k = j; k-- > 0 && (groups > 0 || items > 0);) {
      const std::uint8_t t = tokens[k][0];
      if (t == xptgSpace) continue;
      // In postfix the range operator follows its two ends, so walking back it is met first and
      // announces them.
      if (t == ptgRange && items == 0) {
        items = 2;
        --groups;
      } else if ((t == xptgTableColumn || t == xptgTableSpecial)) {
        itemSheet[k] = sheet;
        if (items > 0) --items;
        else --groups;
      } else {
        // Any other token cannot belong to this table's items, so the walk stops before it marks
        // items of another reference.
        break;
      }
    }
  }
  return itemSheet;
}

// Resets the state of the last run, resolves the item sheets, then decodes token by token. Locale
// is kept as a pointer for the run, not copied.
std::u16string TXLSFormulaDecoder::Decode(const std::uint8_t* Ptgs, int Len, int SheetIndex,
                                          const TFormulaLocale& Locale, bool BookNumbers) {
  Stack_.clear();
  Sheet_ = SheetIndex;
  Locale_ = &Locale;
  BookNumbers_ = BookNumbers;
  Prefix_.clear();
  ItemSheets_ = ItemSheets(Ptgs, Len, SheetIndex);
  std::size_t index = 0;
  TXLSIteratePtgs it(Ptgs, Len);
  while (it.Next()) {
    const std::uint8_t* p = it.Current();
    // The index also counts space tokens, as ItemSheets does; otherwise the two would drift apart.
    DecodeToken(p, index++);
    // Blanks belong to the one token after them; a space token has just set them and must leave
    // them in place.
    if (p[0] != xptgSpace) Prefix_.clear();
  }
  // No piece at all, as from an empty token string, still gives a visible text.
  if (Stack_.empty()) return u"???";
  return Stack_.back();
}

// Reads fields at fixed offsets without length checks, since the stepper has already made sure the
// whole token is there. The 0xFF and 0xFE leads have no case, so wrapped BIFF8 tokens raise here.
void TXLSFormulaDecoder::DecodeToken(const std::uint8_t* P, std::size_t Index) {
  const std::uint8_t id = P[0];
  const char16_t list = Locale_->ListSeparator;
  switch (id) {
    case 0x00: Raise("Illegal ptgs " + Hex2(id));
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
    // The blanks stand before the operator; those after it belong to the first token of the right
    // operand.
    case ptgNE: JoinBinary(Prefix_ + kOperators[id - ptgAdd]); break;
    // For an intersection the blanks are the operator itself, so their count comes from the token.
    case ptgIsect: JoinBinary(std::u16string(P[1], u' ')); break;
    case ptgUnion: JoinBinary(Prefix_ + list); break;
    case ptgRange: JoinBinary(Prefix_ + u":"); break;
    case ptgUplus:
    // The sign goes in front of the finished operand, and its blanks in front of the sign.
    case ptgUminus: Top().insert(0, Prefix_ + (id == ptgUplus ? u"+" : u"-")); break;
    case ptgPercent: Top() += Prefix_ + u"%"; break;
    case ptgParen: Top() = Prefix_ + u"(" + Top() + u")"; break;
    case ptgErr: PushText(ErrorText(P[1])); break;
    case ptgBool: PushText(P[1] ? u"TRUE" : u"FALSE"); break;
    case ptgNum: PushText(NumberText(core::load_le_double(P + 1))); break;
    case xptgArray: ArrayText(U16(P + 1), static_cast<std::int32_t>(U32(P + 3))); break;
    case xptgFunc:
    case xptgFuncVar: FunctionText(P); break;
    case xptgFuncName: Call(Prefix_ + WideText(P + 2), P[1], list); break;
    case xptgName: PushText(NameText(U16(P + 1))); break;
    case xptgNameExt: PushText(ExternalNameText(U16(P + 1), U16(P + 3))); break;
    case xptgRef: PushText(workbook::ColRowToRefStrFlagged(U16(P + 5), U32(P + 1))); break;
    case xptgArea: PushText(AreaText(P)); break;
    case xptgRefErr:
    case xptgAreaErr: PushText(u"#REF!"); break;
    case xptgInt: PushText(core::utf8_to_utf16(std::to_string(static_cast<std::int32_t>(U32(P + 1))))); break;
    case xptgStr: PushText(StringText(WideText(P + 1))); break;
    case xptgSpace: Prefix_.assign(P[1], u' '); break;
    case xptgRef3d:
    case xptgRef3dRange:
    case xptgArea3d:
    case xptgArea3dRange: PushText(SheetRefText(P)); break;
    case xptgRefExt:
    case xptgRefExtRange:
    case xptgAreaExt:
    case xptgAreaExtRange: PushText(ExternalRefText(P)); break;
    case xptgRef3dErr:
    case xptgRef3dRangeErr: PushText(SheetErrorText(P, P[7])); break;
    case xptgArea3dErr:
    case xptgArea3dRangeErr: PushText(SheetErrorText(P, P[13])); break;
    case xptgSharedMember:
    case xptgArrayMember: PushText(MemberText(P)); break;
    case xptgDataTable: PushText(DataTableText(P)); break;
    case xptgTable: PushText(StructuredRefText(P)); break;
    case xptgTableColumn: PushText(TableColumnText(P, ItemSheets_[Index])); break;
    case xptgTableSpecial: PushText(u"[" + std::u16string(kSpecials[P[1] <= 5 ? P[1] : 0]) + u"]"); break;
    // An omitted argument is pushed as a piece holding just its blanks, so that Call counts it and
    // writes IF(A1,,2).
    case xptgMissingArg: Stack_.push_back(Prefix_); break;
    default: Raise("Unknown Ptg \"" + Hex2(id) + "\"");
  }
}

void TXLSFormulaDecoder::PushText(const std::u16string& Text) { Stack_.push_back(Prefix_ + Text); }

std::u16string TXLSFormulaDecoder::NumberText(double Value) const {
  // Infinity and NaN have no number text in a formula.
  return std::isfinite(Value) ? FloatToText15(Value, *Locale_) : std::u16string(u"#NUM!");
}

std::u16string TXLSFormulaDecoder::NameText(int Index) const {
  // The not-found index must not reach the resolver as if it were a real one.
  std::u16string n = (Index != PTG_NAME_NOT_FOUND && Resolver_) ? Resolver_->NameText(Index) : std::u16string();
  return n.empty() ? u"#NAME?" : n;
}

std::u16string TXLSFormulaDecoder::ExternalNameText(int Link, int Index) const {
  // Stays -1 for a name of the whole book; the resolver sets it for a name local to a sheet.
  int sheet = -1;
  const std::u16string n = Resolver_ ? Resolver_->ExternalNameText(Link, Index, sheet) : std::u16string();
  if (n.empty()) return u"#REF!";
  // A name local to a sheet of that book is named with its sheet, as a name of this one is.
  if (sheet >= 0) return ExternalPrefix(Link, sheet, -1, BookNumbers_) + n;
  const std::u16string book =
      BookNumbers_ || !Resolver_ ? core::utf8_to_utf16(std::to_string(Link + 1)) : Resolver_->ExternalLinkName(Link);
  return u"[" + book + u"]!" + n;
}

void TXLSFormulaDecoder::ArrayText(int Cols, std::int32_t Rows) {
  // Multiplied in 64 bits, because 65535 columns times a large row count overflows 32. A negative
  // Rows would turn into a huge count here, hence the separate test below.
  const std::uint64_t n = std::uint64_t{static_cast<std::uint16_t>(Cols)} * static_cast<std::uint32_t>(Rows);
  if (n == 0 || Rows <= 0) {
    PushText(u"{}");
    return;
  }
  if (n > Stack_.size()) Raise("Empty decode stack");
  const char16_t arrayCol = ArrayColumnSeparator(Locale_->DecimalSeparator, Locale_->ListSeparator);
  const std::size_t first = Stack_.size() - static_cast<std::size_t>(n);
  std::u16string s = Prefix_ + u"{";
  for (std::size_t i = 0; i < n; ++i) {
    // A new row starts when i is a multiple of Cols: with 2 columns and 4 elements the semicolon
    // falls before element 2, as in {1,2;3,4}. The column separator depends on the locale's
    // decimal and list separators.
    if (i > 0) s.push_back(i % static_cast<std::size_t>(Cols) == 0 ? u';' : arrayCol);
    s += Stack_[first + i];
  }
  s += u"}";
  Stack_.resize(first);
  Stack_.push_back(std::move(s));
}

// The variable form has its argument count in byte 1 and the id behind it; the fixed form has the
// id in byte 1 and takes MinArgs as its count.
void TXLSFormulaDecoder::FunctionText(const std::uint8_t* P) {
  const bool fixed = P[0] == xptgFunc;
  const int fid = U16(P + (fixed ? 1 : 2));
  const TXc12FuncData* f = XLSFuncNames().GetFuncData(fid);
  if (!f) throw workbook::Exception("Unknown function id \"" + std::to_string(fid) + "\"");
  std::u16string name(f->Name);
  if (NewerFunctionPrefix && IsNewerFunction(name)) name.insert(0, kNewerFunctionPrefix);
  Call(Prefix_ + name, fixed ? f->MinArgs : P[1], Locale_->ListSeparator);
}

// Returns an empty text when a needed sheet has no name; SheetRefText and SheetErrorText each
// decide what that shows as. Sheets Jan and My Feb give 'Jan:My Feb'!.
std::u16string TXLSFormulaDecoder::SheetPrefix(int Sheet1, int Sheet2) const {
  const std::u16string n1 = Resolver_ ? Resolver_->SheetName(Sheet1) : std::u16string();
  const std::u16string n2 = Sheet2 >= 0 && Resolver_ ? Resolver_->SheetName(Sheet2) : std::u16string();
  if (n1.empty() || (Sheet2 >= 0 && n2.empty())) return {};
  if (Sheet2 < 0) return QuoteSheetName(n1) + u"!";
  // A sheet range goes into one pair of apostrophes when either sheet needs them, the form the
  // tokenizer reads.
  const bool quote = QuoteSheetName(n1) != n1 || QuoteSheetName(n2) != n2;
  return quote ? u"'" + ApostrophesDoubled(n1) + u":" + ApostrophesDoubled(n2) + u"'!" : n1 + u":" + n2 + u"!";
}

std::u16string TXLSFormulaDecoder::SheetRefText(const std::uint8_t* P) const {
  const std::uint8_t id = P[0];
  // Relies on the id order: of the four ids that arrive here, the two area forms have the higher
  // values.
  const bool area = id >= xptgArea3d;
  // The sheet follows 12 coordinate bytes in an area and 6 in a cell.
  const int sheetAt = area ? 13 : 7;
  const bool range = id == xptgRef3dRange || id == xptgArea3dRange;
  const std::u16string prefix = SheetPrefix(P[sheetAt], range ? P[sheetAt + 1] : -1);
  // Without its sheet the whole reference is lost, coordinates included.
  if (prefix.empty()) return u"#REF!";
  return prefix + (area ? AreaText(P) : workbook::ColRowToRefStrFlagged(U16(P + 5), U32(P + 1)));
}

// The caller passes Code because its offset depends on the token: byte 7 for a cell, 13 for an
// area.
std::u16string TXLSFormulaDecoder::SheetErrorText(const std::uint8_t* P, std::uint8_t Code) const {
  const bool range = P[0] == xptgRef3dRangeErr || P[0] == xptgArea3dRangeErr;
  const std::uint8_t sheet1 = P[PTG_ERR3D_SHEET_AT], sheet2 = P[PTG_ERR3D_SHEET_AT + 1];
  // A sheet that is gone (or that the workbook does not have) leaves the error alone.
  if (sheet1 == PTG_NO_SHEET || (range && sheet2 == PTG_NO_SHEET)) return ErrorText(Code);
  return SheetPrefix(sheet1, range ? sheet2 : -1) + ErrorText(Code);
}

std::u16string TXLSFormulaDecoder::ExternalRefText(const std::uint8_t* P) const {
  const std::uint8_t id = P[0];
  const bool area = id >= xptgAreaExt;
  const int at = area ? 13 : 7;
  const bool range = id == xptgRefExtRange || id == xptgAreaExtRange;
  // The cell form keeps its "$" marks like the area form.
  const std::u16string ref = area ? AreaText(P) : workbook::ColRowToRefStrFlagged(U16(P + 5), U32(P + 1));
  // Link, first sheet and last sheet follow the coordinates: bytes 7, 9 and 10 for a cell, 13, 15
  // and 16 for an area.
  return ExternalPrefix(U16(P + at), P[at + 2], range ? P[at + 3] : -1, BookNumbers_) + ref;
}

// The token holds just a cell position; the text comes from the MemberFormulaText callback, which
// must be set before such tokens are decoded.
std::u16string TXLSFormulaDecoder::MemberText(const std::uint8_t* P) const {
  if (!MemberFormulaText) Raise("Decode formula with ACells = Nil");
  return MemberFormulaText(U16(P + 1), static_cast<int>(U32(P + 3)));
}

// Bit 0x04 means two inputs. With one input, bit 0x08 puts it in the first place, TABLE(x,), and
// otherwise it goes second, TABLE(,x). Bits 1 and 2 mark the first and second input as deleted.
std::u16string TXLSFormulaDecoder::DataTableText(const std::uint8_t* P) const {
  const std::uint8_t f = P[1];
  auto input = [&](int n) -> std::u16string {
    if (f & (n == 0 ? 1 : 2)) return u"#REF!";
    const int col = U16(P + (n == 0 ? 2 : 8));
    const std::uint32_t row = U32(P + (n == 0 ? 4 : 10));
    // The masks keep 14 bits of the column and 20 of the row, which drops the absolute marks.
    return workbook::ColRowToRefStr(col & 0x3FFF, static_cast<int>(row & 0xFFFFF));
  };
  std::u16string a, b;
  if (f & 0x04) {
    a = input(0);
    b = input(1);
  } else if (f & 0x08) {
    a = input(0);
  } else {
    b = input(0);
  }
  return u"TABLE(" + a + Locale_->ListSeparator + b + u")";
}

std::u16string TXLSFormulaDecoder::StructuredRefText(const std::uint8_t* P) {
  const int sheet = U16(P + 3) == PTG_TABLE_OWN_SHEET ? Sheet_ : U16(P + 3);
  return TableText(sheet, U16(P + 1), P[5], Locale_->ListSeparator);
}

// Sheet comes from ItemSheets, as the token has none. An unknown table, a column past its end and
// an empty name all give [#REF!].
std::u16string TXLSFormulaDecoder::TableColumnText(const std::uint8_t* P, int Sheet) const {
  TFormulaTableInfo info;
  const int col = U16(P + 3);
  std::u16string n;
  if (Resolver_ && Resolver_->GetTable(Sheet, U16(P + 1), info) && col < static_cast<int>(info.Columns.size()))
    n = info.Columns[static_cast<std::size_t>(col)];
  if (n.empty()) return u"[#REF!]";
  // The characters that end or open an item are written behind an apostrophe, the form the
  // tokenizer reads back; bare, "It's" or "Q[1]" would not compile again.
  std::u16string s = u"[";
  for (const char16_t c : n) {
    // Q[1] becomes [Q'[1']], which OneBracketedItem then recognises as a single item.
    if (c == u'\'' || c == u'#' || c == u'[' || c == u']') s.push_back(u'\'');
    s.push_back(c);
  }
  return s + u"]";
}

}  // namespace formula
