// Rows, cells, columns and comments of a worksheet, handed to the binding one at a time while the
// worksheet part is written.
#include "ooxml/xlsx/xlsx_write_sheet_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/unicode.h"
#include "formula/formula_handler.h"
#include "ooxml/opc/opc_streams.h"
#include "ooxml/opc/opc_xlsx.h"
#include "ooxml/spreadsheetml/gen/spreadsheetml.h"
#include "ooxml/spreadsheetml/sml_document.h"
#include "ooxml/xlsx/xlsx_writer.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_references.h"
#include "workbook/cell_store.h"
#include "workbook/error_manager.h"
#include "workbook/exceptions.h"
#include "workbook/manager.h"
#include "workbook/worksheet_data.h"
#include "xml/xml_values.h"

namespace ooxml {

namespace wb = workbook;
using namespace sml;

// Named, not anonymous: the build may join this unit with the reader's.
namespace xlsx_write_cells {

// The binding's cell types (the t attribute) the writer sets.
constexpr std::uint8_t kTypeBoolean = ST_CellType_::b, kTypeError = ST_CellType_::e, kTypeShared = ST_CellType_::s,
                       kTypeString = ST_CellType_::str;

// ASCII bytes as the text of Out, in the storage it has: a cell's texts fit in what the reused
// cell keeps, so that no cell allocates for them.
void SetAscii(std::u16string& Out, const char* Begin, const char* End) {
  Out.resize(static_cast<std::size_t>(End - Begin));
  std::copy(Begin, End, Out.begin());
}

// A number as a cell's value, its text made in Storage. An infinity or NaN that a calculation or
// a file left has no spelling other programs read as a number: it is the error #NUM! it stands
// for, and Type the error's.
std::u16string_view NumberText(double Value, std::u16string& Storage, std::uint8_t& Type) {
  if (!std::isfinite(Value)) {
    Type = kTypeError;
    return u"#NUM!";
  }
  char text[kXmlFloatChars];
  SetAscii(Storage, text, XmlFloatToChars(Value, text));
  return Storage;
}

void NumberValue(TCT_Cell& Cell, double Value) {
  const std::u16string_view text = NumberText(Value, Cell.v, Cell.t);
  if (text.data() != Cell.v.data()) Cell.v = text;
}

// A shared string's index as the cell's value.
void StringIndexValue(TCT_Cell& Cell, int Index) {
  char text[16];
  SetAscii(Cell.v, text, std::to_chars(text, text + sizeof text, Index).ptr);
}

// Formula text as the file holds it: without the leading "=" a source text may carry.
std::u16string WithoutEquals(std::u16string Text) {
  if (!Text.empty() && Text.front() == u'=') Text.erase(0, 1);
  return Text;
}

}  // namespace xlsx_write_cells

using namespace xlsx_write_cells;

void TXLSWriteSheetData::A1Ref(int Col, int Row, std::u16string& Out) {
  // The row's digits are made once for all the cells of the row, behind room for the column's
  // letters.
  constexpr int kRoom = 4;
  if (Row != RefRow_) {
    char* const end = RefText_ + sizeof RefText_;
    char* p = end;
    for (unsigned r = static_cast<unsigned>(Row) + 1; r > 0 && p > RefText_ + kRoom; r /= 10)
      *--p = static_cast<char>('0' + r % 10);
    RefRow_ = Row;
    RefDigits_ = static_cast<int>(end - p);
  }
  char* p = RefText_ + sizeof RefText_ - RefDigits_;
  int n = 0;
  for (int c = Col + 1; c > 0 && n < kRoom; c = (c - 1) / 26, ++n) *--p = static_cast<char>('A' + (c - 1) % 26);
  SetAscii(Out, p, RefText_ + sizeof RefText_);
}

TXLSWriteSheetData::TXLSWriteSheetData(TXLSWriteXLSX& Writer, TCT_Comments& Comments, TCT_SheetData& SheetData,
                                       wb::TXc12DataWorksheet& Sheet)
    : Writer_(Writer), Manager_(Writer.Manager()), Sheet_(Sheet), SheetData_(SheetData), Comments_(Comments) {}

void TXLSWriteSheetData::Start() {
  ColumnIndex_ = 0;
  wb::TXLSEventCell* event = Manager_->EventCell.get();
  if (Manager_->DirectWrite && event && Sheet_.Index == event->SheetIndex) {
    event->Reset();
    SheetData_.OnWriteRow = [this](TCT_Row& r, bool& more) { NextDirectRow(r, more); };
    SheetData_.row->OnWriteCell = [this](TCT_Cell& c, bool& more) { NextDirectCell(c, more); };
  } else {
    Sheet_.Cells->IterInit(-1);
    SheetData_.OnWriteRow = [this](TCT_Row& r, bool& more) { NextRow(r, more); };
    SheetData_.row->OnWriteCell = [this](TCT_Cell& c, bool& more) { NextCell(c, more); };
  }
  Comments_.commentList->OnWriteComment = [this](TCT_Comment& c, bool& more) { NextComment(c, more); };
}

// ---------------------------------------------------------------------------------------------
// Cell-store road

void TXLSWriteSheetData::NextRow(TCT_Row& Row, bool& More) {
  wb::TXLSCellMMU& cells = *Sheet_.Cells;
  More = cells.IterNextRow();
  if (!More) return;
  Row.Clear();
  Row.r = cells.IterRow() + 1;
  const wb::TMMURowHeader h = cells.IterRowHeader();
  if (h) {
    if (h.Height() != 0xFFFF) Row.ht = h.Height() / 20.0;
    if (h.Style() != 0) {
      Row.customFormat = true;
      Row.s = h.Style();
    }
    const std::uint8_t flags = h.Flags();
    Row.hidden = flags & wb::TMMURowHeader::rhfHidden;
    Row.customHeight = flags & wb::TMMURowHeader::rhfCustomHeight;
    Row.collapsed = flags & wb::TMMURowHeader::rhfCollapsed;
    Row.thickTop = flags & wb::TMMURowHeader::rhfThickTop;
    Row.thickBot = flags & wb::TMMURowHeader::rhfThickBottom;
    Row.ph = flags & wb::TMMURowHeader::rhfShowPhonetic;
    Row.outlineLevel = h.OutlineLevel();
  }
  cells.IterResetCol();
}

void TXLSWriteSheetData::NextCell(TCT_Cell& Cell, bool& More) {
  wb::TXLSCellMMU& cells = *Sheet_.Cells;
  More = cells.IterNextCol();
  if (!More) return;
  A1Ref(cells.IterCol(), cells.IterRow(), Cell.r);
  if (const int style = cells.IterStyle(); style != 0) Cell.s = style;
  if (!Sheet_.CellMetadata.empty()) [[unlikely]] {
    const auto it = Sheet_.CellMetadata.find({cells.IterRow(), cells.IterCol()});
    if (it != Sheet_.CellMetadata.end()) {
      Cell.cm = it->second.cm;
      Cell.vm = it->second.vm;
    }
  }
  const wb::TCellValueKind kind = cells.IterCellType();
  switch (kind) {
    case wb::cvkBlank: break;
    case wb::cvkBoolean:
      Cell.t = kTypeBoolean;
      Cell.v = XmlBoolToStr(cells.IterBoolean());
      break;
    case wb::cvkError:
      Cell.t = kTypeError;
      Cell.v = wb::Xc12ErrorToText(cells.IterError());
      break;
    case wb::cvkString:
      Cell.t = kTypeShared;
      StringIndexValue(Cell, cells.IterStringIndex());
      break;
    case wb::cvkFloat:
      NumberValue(Cell, cells.IterFloat());
      WarnNotFinite(cells.IterCol(), cells.IterRow(), cells.IterFloat());
      break;
    case wb::cvkFloatFormula:
    case wb::cvkStringFormula:
    case wb::cvkBooleanFormula:
    case wb::cvkErrorFormula: {
      cells.IterReadFormula();
      const wb::TXLSFormulaHelper& h = cells.FormulaHelper();
      switch (kind) {
        case wb::cvkFloatFormula:
          // A formula read without a result is written without one, not with an invented 0.
          if (!h.NoResult) {
            NumberValue(Cell, h.GetResultFloat());
            WarnNotFinite(cells.IterCol(), cells.IterRow(), h.GetResultFloat());
          }
          break;
        case wb::cvkStringFormula:
          Cell.t = kTypeString;
          Cell.v = h.GetResultString();
          break;
        case wb::cvkBooleanFormula:
          Cell.t = kTypeBoolean;
          Cell.v = XmlBoolToStr(h.GetResultBoolean());
          break;
        default:
          Cell.t = kTypeError;
          Cell.v = h.GetResultErrorText();
          break;
      }
      // Members of an array formula or data table carry their value only; the master holds the
      // formula.
      if (h.FormulaKind != wb::mfkArrayMember && h.FormulaKind != wb::mfkArrayMember97 &&
          h.FormulaKind != wb::mfkDataTableMember)
        FillFormula(Cell);
      break;
    }
    default: break;
  }
}

void TXLSWriteSheetData::WarnNotFinite(int Col, int Row, double Value) {
  if (std::isfinite(Value) || !Manager_->Errors) return;
  const char16_t* what = std::isnan(Value) ? u"NaN" : Value > 0 ? u"+infinity" : u"-infinity";
  Manager_->Errors->Warning(u"The number of cell " + wb::ColRowToRefStr(Col, Row) + u" of sheet \"" + Sheet_.Name +
                                u"\" is " + what + u", which .xlsx cannot hold: written as the error #NUM!",
                            2002);
}

void TXLSWriteSheetData::FillFormula(TCT_Cell& Cell) {
  wb::TXLSCellMMU& cells = *Sheet_.Cells;
  const wb::TXLSFormulaHelper& h = cells.FormulaHelper();
  TCT_CellFormula& f = *Cell.f;
  std::u16string text;
  if (!h.HasDataTableRefs)
    Writer_.NoteCallsByName(h, u"'" + Sheet_.Name + u"'!" + wb::ColRowToRefStr(cells.IterCol(), cells.IterRow()));
  if (!h.HasDataTableRefs && h.HasPtgs()) {
    try {
      text = DecodedFormula(h);
    } catch (const std::exception& e) {
      // A formula the decoder cannot read costs that formula, not the save: the cell keeps its value.
      if (!Manager_->Errors) throw;
      const std::u16string what = u"The formula of cell " + wb::ColRowToRefStr(cells.IterCol(), cells.IterRow()) +
                                  u" of sheet \"" + Sheet_.Name + u"\" does not decode (" +
                                  core::utf8_to_utf16(e.what()) + u"): written as its value without the formula";
      Manager_->Errors->Warning(what, 2002);
      return;
    }
  }
  // A formula holds 8,192 characters at most in the format: a longer one (a long .xls formula of
  // three-dimensional references decodes so) would cost the whole file in other programs.
  constexpr std::size_t kFormulaMost = 8192;
  const std::size_t length = h.HasPtgs() ? text.size() : WithoutEquals(h.SourceText).size();
  if (!h.HasDataTableRefs && length > kFormulaMost) {
    if (Manager_->Errors)
      Manager_->Errors->Warning(u"The formula of cell " + wb::ColRowToRefStr(cells.IterCol(), cells.IterRow()) +
                                    u" of sheet \"" + Sheet_.Name + u"\" is " + core::u16(std::to_string(length)) +
                                    u" characters long, past the 8,192 the format holds: written as its value "
                                    u"without the formula",
                                2002);
    return;
  }
  // Every stored formula is written in full: no shared formulas, no si.
  if (h.FormulaKind == wb::mfkArray || h.FormulaKind == wb::mfkDataTable)
    f.t = h.FormulaKind == wb::mfkArray ? ST_CellFormulaType_::array : ST_CellFormulaType_::dataTable;
  if (h.HasArea) f.ref = h.GetAreaText();
  if (h.HasDataTableRefs) {
    f.r1 = h.GetDataTableR1Text();
    // Empty, and so left out, for a one-input table.
    f.r2 = h.GetDataTableR2Text();
    f.dt2D = h.DataTableFlags & wb::mdtfTwoDim;
    f.dtr = h.DataTableFlags & wb::mdtfRowInput;
    f.del1 = h.DataTableFlags & wb::mdtfR1Deleted;
    f.del2 = h.DataTableFlags & wb::mdtfR2Deleted;
  } else if (h.HasPtgs()) {
    f.text = std::move(text);
  } else {
    f.text = WithoutEquals(h.SourceText);
  }
  f.aca = h.FormulaOptions & 1;
  f.bx = h.FormulaOptions & 2;
  f.ca = h.FormulaOptions & 4;
}

std::u16string TXLSWriteSheetData::DecodedFormula(const wb::TXLSFormulaHelper& H) {
  if (auto* handler = dynamic_cast<formula::TXLSFormulaHandler*>(Writer_.FormulaHandler()))
    return WithoutEquals(handler->DecodeFormula(Sheet_.Cells.get(), Sheet_.Index, H.Ptgs, H.PtgsLen, true, true));
  std::u16string text;
  if (Writer_.FormulaHandler() && Writer_.FormulaHandler()->DecodeFormula(H.Ptgs, H.PtgsLen, text))
    return WithoutEquals(text);
  // A stored formula is its tokens or its text, never both: tokens that nothing decodes leave no text,
  // and the formula would be written as its value alone without a word.
  throw wb::Exception(u"no formula handler decodes its tokens");
}

// ---------------------------------------------------------------------------------------------
// Direct-write road

void TXLSWriteSheetData::RejectDirectCell() {
  if (Manager_->Errors) Manager_->Errors->Error(u"", 1005);
  else throw wb::Exception(u"Direct write: Cell columna and row can not be the same as previous", 1005);
}

void TXLSWriteSheetData::NextDirectRow(TCT_Row& Row, bool& More) {
  wb::TXLSEventCell& e = *Manager_->EventCell;
  while (true) {
    Manager_->DoWriteCell(true);
    More = e.HasCell();
    if (!More) return;
    if (Manager_->AcceptWriteCell()) break;
    // A row the event moved back to: reported, and when the report does not raise, passed over
    // so that the write goes on with the next row.
    RejectDirectCell();
    ++e.Row;
    e.Col = e.FirstCol - 1;
  }
  Row.Clear();
  Row.r = e.Row + 1;
}

void TXLSWriteSheetData::NextDirectCell(TCT_Cell& Cell, bool& More) {
  wb::TXLSEventCell& e = *Manager_->EventCell;
  // Cells without a formula, and refused ones, are done here one after the other: the row hears
  // of the next cell with a formula, or of its end.
  for (;;) {
    Manager_->DoWriteCell(false);
    More = e.HasCell();
    if (!More) {
      e.ClearValue();
      return;
    }
    if (!Manager_->AcceptWriteCell()) {
      // Refused: nothing at this position, and the row goes on when the error does not raise.
      e.ClearValue();
      RejectDirectCell();
      e.ClearValue();
      continue;
    }
    if (e.ValueType >= wb::cvkFloatFormula && e.ValueType <= wb::cvkErrorFormula) break;
    WriteDirectValue(e);
    e.ClearValue();
  }
  A1Ref(e.Col, e.Row, Cell.r);
  if (e.Style) Cell.s = e.Style->Index;
  std::uint8_t type = Cell.t;
  Cell.v = DirectValue(e, type);
  Cell.t = type;
  Cell.f->text = WithoutEquals(e.FormulaText);
  e.ClearValue();
}

std::u16string_view TXLSWriteSheetData::DirectValue(const wb::TXLSEventCell& E, std::uint8_t& Type) {
  switch (E.ValueType) {
    case wb::cvkBoolean:
    case wb::cvkBooleanFormula: Type = kTypeBoolean; return E.BoolValue ? u"1" : u"0";
    case wb::cvkError:
    case wb::cvkErrorFormula:
      Type = kTypeError;
      Value_ = wb::Xc12ErrorToText(E.ErrorValue);
      return Value_;
    // Strings are written inline: the shared-string table never sees them.
    case wb::cvkString:
    case wb::cvkStringFormula: Type = kTypeString; return E.StringValue;
    case wb::cvkFloat:
    case wb::cvkFloatFormula: WarnNotFinite(E.Col, E.Row, E.FloatValue); return NumberText(E.FloatValue, Value_, Type);
    default: return {};
  }
}

void TXLSWriteSheetData::WriteDirectValue(const wb::TXLSEventCell& E) {
  // Attributes and elements in the order of the cell object's own writing.
  TXpgWriteXML& w = SheetData_.Owner->Writer;
  A1Ref(E.Col, E.Row, Ref_);
  w.AddAttribute(u"r", Ref_);
  if (E.Style && E.Style->Index != 0) w.AddIntAttribute(u"s", E.Style->Index);
  std::uint8_t type = ST_CellType_::n;
  const std::u16string_view value = DirectValue(E, type);
  if (type != ST_CellType_::n) w.AddAttribute(u"t", ST_CellType.Literal(type));
  if (value.empty()) {
    w.WriteTag(u"c");
    return;
  }
  w.WriteTagStart(u"c");
  // A text's outer blanks are its own: without the attribute a reader may drop them.
  if (XpgKeepsSpace(value)) w.AddAttribute(u"xml:space", u"preserve");
  w.WriteTagXText(u"v", value);
  w.WriteTagEnd();
}

// ---------------------------------------------------------------------------------------------
// Columns and comments

void TXLSWriteSheetData::NextColumn(TCT_Col& Col, bool& More) {
  More = ColumnIndex_ < Sheet_.Columns.Count();
  if (!More) return;
  const wb::TXc12Column& c = *Sheet_.Columns.GetItem(ColumnIndex_++);
  Col.min = c.Min + 1;
  Col.max = c.Max + 1;
  Col.width = c.Width;
  Col.style = c.Style ? c.Style->Index : 0;
  Col.hidden = c.Flags & wb::xcfHidden;
  Col.bestFit = c.Flags & wb::xcfBestFit;
  Col.customWidth = c.Flags & wb::xcfCustomWidth;
  Col.phonetic = c.Flags & wb::xcfPhonetic;
  Col.collapsed = c.Flags & wb::xcfCollapsed;
  Col.outlineLevel = c.OutlineLevel;
}

void TXLSWriteSheetData::NextComment(TCT_Comment& Comment, bool& More) {
  More = CommentIndex_ < Sheet_.Comments.Count();
  if (!More) return;
  const wb::TXc12Comment& n = *Sheet_.Comments.GetItem(CommentIndex_++);
  Comment.ref = wb::CellAreaToRefStr(n.GetArea());
  Comment.authorId = n.AuthorIndex;
  Comment.guid = n.Guid;
  Writer_.FillRichText(n.Text, n.FontRuns, *Comment.text, &n.PhoneticRuns);
}

void TXLSWriteSheetData::WriteComments(TOPCItem* SheetItem) {
  TOPC_XLSX& package = Writer_.Package();
  TOPCItem* item = package.CreateComments(SheetItem, Sheet_.Index + 1);
  Writer_.SetRootNamespaces(false);
  CommentIndex_ = 0;
  TStringXpgList& authors = Comments_.authors->author;
  for (int i = 0; i < Sheet_.Comments.Count(); ++i) {
    wb::TXc12Comment& n = *Sheet_.Comments.GetItem(i);
    const std::u16string name = n.Author ? n.Author->GetName() : std::u16string();
    int index = authors.IndexOf(name);
    if (index < 0) {
      index = authors.GetCount();
      authors.Add(name);
    }
    n.AuthorIndex = index;
  }
  Comments_.commentList->OnWriteComment = [this](TCT_Comment& c, bool& more) { NextComment(c, more); };
  Writer_.SavePart(item, Comments_);
  package.CloseItem(item);
}

}  // namespace ooxml
