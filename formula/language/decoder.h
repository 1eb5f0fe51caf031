// The formula decoder: the library's byte code back to formula text. Postfix tokens are replayed on a
// growable stack of texts. The separators come from the locale passed in (the invariant one for
// files), so the same byte code reads differently under different locales.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formula/language/name_resolver.h"
#include "formula/support/locale.h"

namespace formula {

class TXLSFormulaDecoder {
public:
  // Resolver may be nullptr: then names decode as "#NAME?" and sheet references as "#REF!".
  explicit TXLSFormulaDecoder(const IFormulaNameResolver* Resolver) : Resolver_(Resolver) {}

  // The formula text of the shared or array formula anchored at (Col, Row) of the sheet being decoded
  // (0xB8, 0xBB). Without it those tokens raise "Decode formula with ACells = Nil".
  std::function<std::u16string(int Col, int Row)> MemberFormulaText;
  // Functions that came after the 2007 file format are written with their file prefix
  // ("_xlfn.STDEV.S"), as the format stores them.
  bool NewerFunctionPrefix = false;

  // The text of Ptgs. BookNumbers writes external workbooks as their 1-based link number instead of
  // their name. Raises workbook::Exception on byte code it cannot read.
  std::u16string Decode(const std::uint8_t* Ptgs, int Len, int SheetIndex, const TFormulaLocale& Locale,
                        bool BookNumbers = false);
  std::u16string Decode(const std::vector<std::uint8_t>& Ptgs, int SheetIndex = -1,
                        const TFormulaLocale& Locale = TFormulaLocale::Invariant()) {
    return Decode(Ptgs.data(), static_cast<int>(Ptgs.size()), SheetIndex, Locale);
  }

  // A sheet name as a reference prefix writes it: bare when it is ASCII letters and digits not
  // starting with a digit, else in apostrophes.
  static std::u16string QuoteSheetName(const std::u16string& Name);

private:
  std::u16string Pop();
  std::u16string& Top();
  void JoinBinary(const std::u16string& Op);
  void Call(const std::u16string& Name, int Count, char16_t List);
  std::u16string ExternalPrefix(int Link, int Sheet1, int Sheet2, bool BookNumbers) const;
  std::u16string TableText(int Sheet, int Table, int Items, char16_t List);
  // By token: the sheet of the table that a structured reference's item belongs to. The table token
  // (0xBC) follows its items and names their sheet; its byte 5 counts the groups, a range joining
  // two items into one.
  static std::vector<int> ItemSheets(const std::uint8_t* Ptgs, int Len, int SheetIndex);

  // The token handlers of Decode.
  // One token (the Index-th of the code) replayed on the stack.
  void DecodeToken(const std::uint8_t* P, std::size_t Index);
  // Pushes Text behind the spaces that stood before its token.
  void PushText(const std::u16string& Text);
  // A number in the locale's form; what is no finite number shows as "#NUM!".
  std::u16string NumberText(double Value) const;
  // A defined name, or "#NAME?" for one that does not resolve.
  std::u16string NameText(int Index) const;
  // "[1]!Name": a name of a linked workbook.
  std::u16string ExternalNameText(int Link, int Index) const;
  // An array constant of Cols x Rows elements taken from the stack.
  void ArrayText(int Cols, std::int32_t Rows);
  // A call of a built-in function (0xA1 fixed, 0xA2 with its own argument count).
  void FunctionText(const std::uint8_t* P);
  // A reference to a sheet or sheet range of this workbook (0xA2, 0xA3, 0xA6, 0xA7).
  // "Sheet1!" or "Sheet1:Sheet2!" (Sheet2 < 0: one sheet), quoted as needed; empty when the
  // workbook has no such sheet.
  std::u16string SheetPrefix(int Sheet1, int Sheet2) const;
  std::u16string SheetRefText(const std::uint8_t* P) const;
  std::u16string SheetErrorText(const std::uint8_t* P, std::uint8_t Code) const;
  // A reference into another workbook (0xA4, 0xA5, 0xA8, 0xA9).
  std::u16string ExternalRefText(const std::uint8_t* P) const;
  // The formula of the shared or array formula a member token points at.
  std::u16string MemberText(const std::uint8_t* P) const;
  // TABLE(row input, column input) of a data table.
  std::u16string DataTableText(const std::uint8_t* P) const;
  // A structured reference: the table's name and the items it takes from the stack.
  std::u16string StructuredRefText(const std::uint8_t* P);
  // "[column]" of a table on Sheet, or "[#REF!]".
  std::u16string TableColumnText(const std::uint8_t* P, int Sheet) const;

  const IFormulaNameResolver* Resolver_;
  std::vector<std::u16string> Stack_;
  int Sheet_ = -1;
  // The state of one Decode that its handlers share.
  const TFormulaLocale* Locale_ = nullptr;
  bool BookNumbers_ = false;
  std::u16string Prefix_;        // the spaces of a 0x0F token, written before the next token's text
  std::vector<int> ItemSheets_;  // ItemSheets of the code
};

}  // namespace formula
