// The streamed contents of a worksheet part: rows and cells of sheetData, the col records and the
// comments of the sheet's comments part. The binding holds one reused row, cell, col and comment
// object and asks for the next one while it writes; this class answers from the sheet's cell store
// or, for the sheet written directly, from the application's write-cell event, so a sheet of any
// size is written without being held in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/spreadsheet_component.h"

namespace ooxml {

class TOPCItem;
class TXLSWriteXLSX;

namespace sml {
class TXPGDocXLSX;
class TCT_SheetData;
class TCT_Comments;
class TCT_Comment;
class TCT_Row;
class TCT_Cell;
class TCT_Col;
}  // namespace sml

class TXLSWriteSheetData {
public:
  // Comments and SheetData belong to the writer's binding document; Sheet is the sheet written.
  TXLSWriteSheetData(TXLSWriteXLSX& Writer, sml::TCT_Comments& Comments, sml::TCT_SheetData& SheetData,
                     workbook::TXc12DataWorksheet& Sheet);

  // Chooses the road (cell store or write-cell event) and hooks the row, cell and comment
  // callbacks. Called once before the worksheet root is saved.
  void Start();

  // Cell-store road.
  void NextRow(sml::TCT_Row& Row, bool& More);
  void NextCell(sml::TCT_Cell& Cell, bool& More);
  // Direct-write road: the cells come from the write-cell event and never enter the cell store.
  void NextDirectRow(sml::TCT_Row& Row, bool& More);
  void NextDirectCell(sml::TCT_Cell& Cell, bool& More);
  // The document's column callback.
  void NextColumn(sml::TCT_Col& Col, bool& More);
  void NextComment(sml::TCT_Comment& Comment, bool& More);

  // The sheet's comments part "../comments<n>.xml" under SheetItem. The authors list of the
  // document's comments root is never emptied: a later comments part of the same save lists the
  // authors of the earlier ones first.
  void WriteComments(TOPCItem* SheetItem);

private:
  void FillFormula(sml::TCT_Cell& Cell);
  // The formula text of a cell read from tokens; throws when the tokens do not decode.
  std::u16string DecodedFormula(const workbook::TXLSFormulaHelper& H);
  void RejectDirectCell();
  // Warns that the number of cell (Col, Row), an infinity or NaN, is written as #NUM!; nothing for a
  // finite one.
  void WarnNotFinite(int Col, int Row, double Value);
  // The A1 reference of (Col, Row) as the text of Out.
  void A1Ref(int Col, int Row, std::u16string& Out);
  // The event's value as a cell holds it: its type (the t attribute) and its text, which may be
  // kept in Value_.
  std::u16string_view DirectValue(const workbook::TXLSEventCell& E, std::uint8_t& Type);
  // A cell of the event without a formula, written as the binding writes its cell object, without
  // that object: the row's cell object hears only of cells with a formula.
  void WriteDirectValue(const workbook::TXLSEventCell& E);

  TXLSWriteXLSX& Writer_;
  workbook::TXc12Manager* Manager_;
  workbook::TXc12DataWorksheet& Sheet_;
  sml::TCT_SheetData& SheetData_;
  sml::TCT_Comments& Comments_;
  int ColumnIndex_ = 0;
  int CommentIndex_ = 0;
  // The text of the last reference made: the letters of its column (at most four) and the digits of
  // RefRow_ (RefDigits_ of them) at the end.
  char RefText_[16] = {};
  int RefRow_ = -1;
  int RefDigits_ = 0;
  std::u16string Ref_, Value_;  // the storage of a directly written cell's reference and value
};

}  // namespace ooxml
