// Cell, row, column and formula records of a worksheet substream.
#include <algorithm>
#include <cstring>

#include "biff/biff_error.h"
#include "biff/document/biff5_document.h"
#include "biff/formulas/biff8_decoder.h"
#include "biff/reader/xls_reader.h"
#include "biff/stream/body_reader.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_format_editor.h"
#include "workbook/cell_references.h"
#include "workbook/cell_store.h"
#include "workbook/manager.h"
#include "workbook/shared_strings.h"
#include "workbook/style_sheet.h"
#include "workbook/worksheet_data.h"

namespace biff {

namespace wb = workbook;

namespace {

bool KnownErrorCode(std::uint8_t Code) {
  switch (Code) {
    case 0x00:
    case 0x07:
    case 0x0F:
    case 0x17:
    case 0x1D:
    case 0x24:
    case 0x2A:
    case 0x2B: return true;
    default: return false;
  }
}

}  // namespace

void TXLSReadXLS::WarnCellValue(int Col, int Row, const std::u16string& What) const {
  if (Warns())
    Warn(BookText() + u": cell " + wb::ColRowToRefStr(Col, Row) + u" of sheet \"" +
             (Worksheet_ ? Worksheet_->Name : std::u16string()) + u"\" " + What,
         2002);
}

std::uint8_t TXLSReadXLS::CellErrorCode(std::uint8_t Code, int Col, int Row) const {
  if (Code == 0x2B) return wb::errGettingData;
  if (KnownErrorCode(Code)) return wb::BIFFErrorToXc12Error(Code);
  // An unknown code must not fail the read.
  WarnCellValue(Col, Row,
                u"holds error code 0x" + core::u16(core::format("%.2X", Code)) + u", which no error has: read as #N/A");
  return wb::errNA;
}

bool TXLSReadXLS::CellBoolean(std::uint8_t Value, int Col, int Row) const {
  if (Value > 1)
    WarnCellValue(Col, Row, u"holds the boolean value " + core::u16(std::to_string(Value)) + u": read as TRUE");
  return Value != 0;
}

bool TXLSReadXLS::HasLoneSurrogate(std::u16string_view Text) {
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    if (c < 0xD800 || c > 0xDFFF) continue;
    if (c <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    return true;
  }
  return false;
}

bool TXLSReadXLS::LoneSharedString(std::uint32_t Index) {
  // A reader ahead never looks into the table: it runs while the caller still adds to it, and the
  // caller reads every sheet itself where the table holds such a string (AheadAtGlobalsEnd).
  if (Worker_) return false;
  if (!LoneStringsFound_) FindLoneStrings();
  return !LoneStrings_.empty() && std::binary_search(LoneStrings_.begin(), LoneStrings_.end(), Index);
}

void TXLSReadXLS::FindLoneStrings() {
  LoneStringsFound_ = true;
  const int count = M_.SST->Count();
  std::u16string text;
  for (int i = 0; i < count; ++i) {
    M_.SST->GetText(i, text);
    if (HasLoneSurrogate(text)) LoneStrings_.push_back(static_cast<std::uint32_t>(i));
  }
}

wb::TXLSCellMMU& TXLSReadXLS::Cells() {
  if (!Worksheet_) throw Exception("Cell record outside a worksheet");
  FlushCells();
  return SheetStore();
}

wb::TXLSCellMMU& TXLSReadXLS::SheetStore() { return OwnCells_ ? *OwnCells_ : *Worksheet_->Cells; }

wb::TXLSCellAppender& TXLSReadXLS::NewAppender() {
  if (!Worksheet_) throw Exception("Cell record outside a worksheet");
  FlushCells();
  Appender_ = std::make_unique<wb::TXLSCellAppender>(SheetStore());
  AppenderSheet_ = Worksheet_;
  return *Appender_;
}

wb::TXLSFormulaHelper& TXLSReadXLS::StagedFormula() {
  if (!Worksheet_) throw Exception("Cell record outside a worksheet");
  return SheetStore().FormulaHelper();
}

void TXLSReadXLS::FlushCells() {
  if (Appender_) Appender_->Flush();
}

int TXLSReadXLS::CellStyle(int XF, int Col, int Row, int LastCol) const {
  // A cell whose XF the file never defined gets the default format instead of failing the read;
  // BIFF2 cells name no XF at all (-1) and take it without a word.
  if (XF < 0) return 0;
  const int s = XF + 1;
  const wb::TXc12XFs& xfs = *M_.StyleSheet->XFs;
  // Cells name a few formats over and over: the last two found stand while the list keeps its size.
  if ((XF == KnownXF_ || XF == KnownXF2_) && (Worker_ || xfs.Count() == KnownXFCount_)) [[likely]]
    return s;
  // Apart, so that the test above costs no more than itself (the look-up below kept the registers
  // of every call).
  return CellStyleLookUp(XF, Col, Row, LastCol);
}

int TXLSReadXLS::CellStyleLookUp(int XF, int Col, int Row, int LastCol) const {
  const int s = XF + 1;
  if (Worker_) {
    // A reader ahead knows the formats the globals define, not the list the caller may add to: a
    // format it does not know is the caller's to look up.
    if (s > 0 && static_cast<std::size_t>(s) < XFKnown_.size() && XFKnown_[static_cast<std::size_t>(s)]) {
      KnownXF2_ = KnownXF_;
      KnownXF_ = XF;
      return s;
    }
    throw TAheadStop();
  }
  const wb::TXc12XFs& xfs = *M_.StyleSheet->XFs;
  if (s > 0 && s < xfs.Count() && xfs.GetItem(s) != nullptr) [[likely]] {
    // The one found before stands with it only while the list has the size it was found in.
    KnownXF2_ = xfs.Count() == KnownXFCount_ ? KnownXF_ : -1;
    KnownXF_ = XF;
    KnownXFCount_ = xfs.Count();
    return s;
  }
  XFNotDefined(XF, Col, Row, LastCol);
  return 0;
}

void TXLSReadXLS::XFNotDefined(int XF, int Col, int Row, int LastCol) const {
  if (Warns())
    Warn(wb::CellFormatNotDefinedText(Col, Row, LastCol, Worksheet_ ? Worksheet_->Name : u"", XF,
                                      M_.StyleSheet->XFs->Count() - 1),
         2002);
}

void TXLSReadXLS::CellOutOfRange() { throw Exception("Cell position out of range"); }

void TXLSReadXLS::FireEvent(int Col, int Row) {
  wb::TXLSEventCell& e = *M_.EventCell;
  e.SheetIndex = SheetIndex_;
  e.SheetName = SheetIndex_ < Doc_.Sheets().Count() ? Doc_.Sheets().Items(SheetIndex_)->Name() : u"";
  e.SetCol(Col);
  e.SetRow(Row);
  M_.DoReadCell();
}

void TXLSReadXLS::StoreFloat(int Col, int Row, int XF, double Value) {
  CheckCell(Col, Row);
  if (M_.DirectRead && M_.EventCell) {
    M_.EventCell->Reset();
    M_.EventCell->SetAsFloat(Value);
    FireEvent(Col, Row);
    return;
  }
  const int style = CellStyle(XF, Col, Row);
  Appender().WriteFloat(Col, Row, style, Value);
}

void TXLSReadXLS::StoreString(int Col, int Row, int XF, const std::u16string& Text) {
  CheckCell(Col, Row);
  if (HasLoneSurrogate(Text)) [[unlikely]]
    WarnCellValue(Col, Row, u"holds a lone UTF-16 surrogate, which text outside this format holds as U+FFFD");
  if (M_.DirectRead && M_.EventCell) {
    M_.EventCell->Reset();
    M_.EventCell->SetAsString(Text);
    FireEvent(Col, Row);
    return;
  }
  Cells().WriteString(Col, Row, CellStyle(XF, Col, Row), Text);
}

void TXLSReadXLS::StoreBoolErr(int Col, int Row, int XF, std::uint8_t Value, bool IsError) {
  CheckCell(Col, Row);
  if (M_.DirectRead && M_.EventCell) {
    M_.EventCell->Reset();
    if (IsError) M_.EventCell->SetAsError(CellErrorCode(Value, Col, Row));
    else M_.EventCell->SetAsBoolean(CellBoolean(Value, Col, Row));
    FireEvent(Col, Row);
    return;
  }
  const int style = CellStyle(XF, Col, Row);
  if (IsError) Appender().WriteError(Col, Row, style, CellErrorCode(Value, Col, Row));
  else Appender().WriteBoolean(Col, Row, style, CellBoolean(Value, Col, Row));
}

void TXLSReadXLS::RecBLANK() {
  StoreRaw_ = false;
  if (Header_.Length > 6) [[unlikely]]
    CellRecordTooLong(6);
  TRecordBody b(Body_, Header_.Length);
  const int row = b.U16(0), col = b.U16(2);
  CheckCell(col, row);
  const int style = CellStyle(b.U16(4), col, row);
  Appender().WriteBlank(col, row, style);
}

void TXLSReadXLS::RecMULBLANK() {
  StoreRaw_ = false;
  TRecordBody b(Body_, Header_.Length);
  const int row = b.U16(0), col = b.U16(2);
  const int n = (b.Length() - 6) / 2;
  for (int i = 0; i < n; ++i) {
    CheckCell(col + i, row);
    const int style = CellStyle(b.U16(4 + 2 * i), col + i, row);
    Appender().WriteBlank(col + i, row, style);
  }
}

void TXLSReadXLS::RecNUMBER() {
  StoreRaw_ = false;
  if (Header_.Length > 14) [[unlikely]]
    CellRecordTooLong(14);
  TRecordBody b(Body_, Header_.Length);
  StoreFloat(b.U16(2), b.U16(0), b.U16(4), b.F64(6));
}

void TXLSReadXLS::RecRK() {
  StoreRaw_ = false;
  if (Header_.Length > 10) [[unlikely]]
    CellRecordTooLong(10);
  TRecordBody b(Body_, Header_.Length);
  StoreFloat(b.U16(2), b.U16(0), b.U16(4), wb::DecodeRK(static_cast<std::int32_t>(b.U32(6))));
}

void TXLSReadXLS::RecMULRK() {
  StoreRaw_ = false;
  TRecordBody b(Body_, Header_.Length);
  const int row = b.U16(0), col = b.U16(2);
  const int n = (b.Length() - 6) / 6;
  for (int i = 0; i < n; ++i)
    StoreFloat(col + i, row, b.U16(4 + 6 * i), wb::DecodeRK(static_cast<std::int32_t>(b.U32(6 + 6 * i))));
}

void TXLSReadXLS::RecLABELSST() {
  StoreRaw_ = false;
  if (Header_.Length > 10) [[unlikely]]
    CellRecordTooLong(10);
  TRecordBody b(Body_, Header_.Length);
  const int row = b.U16(0), col = b.U16(2), xf = b.U16(4);
  const std::uint32_t index = b.U32(6);
  CheckCell(col, row);
  // A reader ahead knows the table as it stood at the globals' end (the caller may add to it).
  if (index >= (Worker_ ? SSTKnown_ : static_cast<std::uint32_t>(M_.SST->Count()))) [[unlikely]] {
    // As other readers do: the cell is empty, with its format, said once for each sheet.
    if (!NoStringTold_ && Warns()) {
      NoStringTold_ = true;
      Warn(u"Shared string index " + core::u16(std::to_string(index)) + u" in cell " + wb::ColRowToRefStr(col, row) +
               u" of sheet \"" + (Worksheet_ ? Worksheet_->Name : std::u16string()) +
               u"\" (and any others of the sheet) is not in the shared-string table: left empty",
           2002);
    }
    if (!M_.DirectRead) Appender().WriteBlank(col, row, CellStyle(xf, col, row));
    return;
  }
  if (LoneSharedString(index)) [[unlikely]]
    WarnCellValue(col, row, u"holds a lone UTF-16 surrogate, which text outside this format holds as U+FFFD");
  if (M_.DirectRead && M_.EventCell) {
    M_.EventCell->Reset();
    M_.EventCell->SetAsString(M_.SST->GetText(static_cast<int>(index)));
    FireEvent(col, row);
    return;
  }
  const int style = CellStyle(xf, col, row);
  Appender().WriteStringIndex(col, row, style, static_cast<int>(index));
}

void TXLSReadXLS::RecLABEL() {
  StoreRaw_ = false;
  TRecordBody b(Body_, Header_.Length);
  const int row = b.U16(0), col = b.U16(2), xf = b.U16(4);
  const int count = b.U16(6);
  std::u16string text;
  int end = 0;  // where an older file's text ends; 0 for BIFF8, whose string says its own length
  if (Version_ >= 6) {
    b.Unicode(8, count, text);
  } else if (b.Has(8, 1) && b.U8(8) == 1 && b.Has(9, count * 2)) {
    b.Unicode(8, count, text);
    end = 9 + count * 2;
  } else if (b.Has(8, 1) && b.U8(8) == 0 && b.Has(9, count)) {
    text = Ansi(b, 9, count);
    end = 9 + count;
  } else {
    text = Ansi(b, 8, count);
    end = 8 + count;
  }
  StoreString(col, row, xf, text);
  // Bytes past the counted characters (a text counted in characters of a double-byte code page the
  // file does not name) are not read as text: say so rather than drop them unseen.
  if (end > 0 && Header_.Length > end) CellRecordTooLong(end);
}

void TXLSReadXLS::RecBOOLERR() {
  StoreRaw_ = false;
  if (Header_.Length > 8) [[unlikely]]
    CellRecordTooLong(8);
  TRecordBody b(Body_, Header_.Length);
  StoreBoolErr(b.U16(2), b.U16(0), b.U16(4), b.U8(6), b.U8(7) != 0);
}

void TXLSReadXLS::RecRSTRING() {
  StoreRaw_ = false;
  TRecordBody b(Body_, Header_.Length);
  const int row = b.U16(0), col = b.U16(2), xf = b.U16(4);
  const int count = b.U16(6);
  std::u16string text;
  // BIFF8: a string with its option byte, then 16-bit run count and 4-byte runs; BIFF5: 8-bit
  // characters, then an 8-bit run count and 2-byte runs.
  const bool biff8 = Version_ >= 6;
  int at = biff8 ? b.Unicode(8, count, text) : b.Ansi(8, count, CodePage_, text);
  const int runs = biff8 ? b.U16(at) : b.U8(at);
  at += biff8 ? 2 : 1;
  if (M_.DirectRead && M_.EventCell) {
    StoreString(col, row, xf, text);
    return;
  }
  CheckCell(col, row);
  wb::TXc12DynFontRunArray fr;
  for (int i = 0; i < runs; ++i, at += biff8 ? 4 : 2) {
    const int pos = biff8 ? b.U16(at) : b.U8(at);
    const int font = biff8 ? b.U16(at + 2) : b.U8(at + 1);
    // A run at or past the end formats nothing.
    if (pos < static_cast<int>(text.size())) fr.push_back({pos, RunFont(*M_.StyleSheet->Fonts, font)});
  }
  if (fr.empty()) {
    Cells().WriteString(col, row, CellStyle(xf, col, row), text);
    return;
  }
  Cells().WriteStringIndex(col, row, CellStyle(xf, col, row), M_.SST->AddRichString(text, fr));
}

int TXLSReadXLS::Biff2CellXF(const TRecordBody& B) {
  // The IXFE record stands for the one cell after it.
  const int ixfe = Ixfe_;
  Ixfe_ = -1;
  // The cells of an embedded chart's data sheet keep the default format.
  if (Version_ >= 5 || !B.Has(4, 2)) return -1;
  const int xf = B.U8(4) & 0x3F;
  // XF 63 means the XF that the IXFE record before the cell names.
  const int named = xf == 63 ? ixfe : xf;
  // BIFF3 and BIFF4 files that hold BIFF2 cells name their XF records, read in order.
  if (Version_ > 2) return named;
  // A BIFF2 cell names its number format, by its place among the FORMAT records, itself; through
  // the IXFE record it is the format of the XF named.
  int format = B.U8(5) & 0x3F;
  if (xf == 63) {
    if (named < 0) {
      WarnCellRecord(
          u"its format is that of the cell format an IXFE record before it names, and no IXFE record "
          u"comes before it: it has the default format");
      return -1;
    }
    if (named >= static_cast<int>(Biff2XFFormats_.size())) {
      WarnCellRecord(u"its format is that of cell format " + core::u16(std::to_string(named)) +
                     u", which the file does not define: it has the default format");
      return -1;
    }
    format = Biff2XFFormats_[static_cast<std::size_t>(named)];
  }
  if (format == 0) return -1;
  if (const auto it = Biff2Styles_.find(format); it != Biff2Styles_.end()) return it->second;
  wb::TXc12DataStyleSheet& ss = *M_.StyleSheet;
  StoreBiff4Formats();
  const int id = Biff4FormatBase_ + format;
  wb::TXc12NumberFormat* nf = id < ss.NumberFormats->Count() ? ss.NumberFormats->GetItem(id) : nullptr;
  if (!nf) {
    WarnCellRecord(u"its number format " + core::u16(std::to_string(format)) +
                   u" is not defined by the file: it has the default format");
    return Biff2Styles_[format] = -1;
  }
  auto style = std::make_unique<wb::TXc12XF>(ss.XFs.get());
  ss.ResetXF(*style);
  style->SetNumberFormat(nf);
  wb::TXc12XF* raw = style.get();
  const int index = ss.XFs->AddXF(std::move(style));
  ss.XFEditor->UseXF(raw);
  // File XF n is the style sheet's XF n + 1.
  return Biff2Styles_[format] = index - 1;
}

void TXLSReadXLS::RecBIFF2Cell() {
  StoreRaw_ = false;
  TRecordBody b(Body_, Header_.Length);
  const int row = b.U16(0), col = b.U16(2);
  const int xf = Biff2CellXF(b);
  switch (Header_.RecID) {
    case 0x0001:
      CheckCell(col, row);
      Cells().WriteBlank(col, row, 0, CellStyle(xf, col, row));
      break;
    case 0x0002: StoreFloat(col, row, xf, b.U16(7)); break;
    case 0x0003: StoreFloat(col, row, xf, b.F64(7)); break;
    case 0x0005: StoreBoolErr(col, row, xf, b.U8(7), b.U8(8) != 0); break;
    default: StoreString(col, row, xf, Ansi(b, 8, b.U8(7))); break;
  }
}

void TXLSReadXLS::SetFormulaTokens(const std::uint8_t* Ptgs, int PtgsBytes, int Cce) {
  wb::TXLSFormulaHelper& f = StagedFormula();
  if (PtgsBytes <= Cce) f.SetPtgs97(Ptgs, Cce);
  else f.SetPtgs97Extra(Ptgs, Cce, PtgsBytes - Cce);
}

bool TXLSReadXLS::CallsMacroCommand(int Col, int Row, const std::uint8_t* Ptgs, int Cce) {
  const int command = BIFF8CommandCall(Ptgs, Cce);
  if (command < 0) return false;
  if (Warns())
    Warn(BookText() + u": the formula of cell " + wb::ColRowToRefStr(Col, Row) + u" of sheet \"" +
             (Worksheet_ ? Worksheet_->Name : std::u16string()) + u"\" calls macro command " +
             core::u16(std::to_string(command)) +
             u" as a function, which has no name here: the cell keeps its value without the formula",
         2002);
  return true;
}

void TXLSReadXLS::NoteCutResult(int Col, int Row, std::size_t Read) {
  const wb::TXLSFormulaHelper& f = StagedFormula();
  if (f.ResultKind != wb::cvkStringFormula || f.ResultText.size() >= Read || !Warns()) return;
  Warn(BookText() + u": the cached text of the formula of cell " + wb::ColRowToRefStr(Col, Row) + u" of sheet \"" +
           (Worksheet_ ? Worksheet_->Name : std::u16string()) + u"\" is " + core::u16(std::to_string(Read)) +
           u" characters long, more than the cell holds: it keeps the first " +
           core::u16(std::to_string(f.ResultText.size())),
       2002);
}

bool TXLSReadXLS::MacroFormulaReads(int Col, int Row, const std::uint8_t* Ptgs, int PtgsBytes, int Cce) {
  // The decoder takes the tokens behind a marker: 0xFF, or 0xFE with the size of the extra data after them.
  std::vector<std::uint8_t> marked;
  const int extra = PtgsBytes > Cce ? PtgsBytes - Cce : 0;
  if (extra > 0) marked = {0xFE, static_cast<std::uint8_t>(extra), static_cast<std::uint8_t>(extra >> 8)};
  else marked = {0xFF};
  marked.insert(marked.end(), Ptgs, Ptgs + Cce + extra);
  try {
    std::u16string text;
    DecodeFormulaBIFF(marked.data(), static_cast<int>(marked.size()), SheetIndex_, text, u',', nullptr, Row, Col);
    return true;
  } catch (const std::exception& e) {
    if (Warns())
      Warn(BookText() + u": the formula of cell " + wb::ColRowToRefStr(Col, Row) + u" of macro sheet \"" +
               (Worksheet_ ? Worksheet_->Name : std::u16string()) + u"\" does not read (" + core::u16(e.what()) +
               u"): the cell keeps its value without the formula",
           2002);
    return false;
  }
}

bool TXLSReadXLS::ReadStringResult(std::u16string& Text) {
  std::uint16_t id;
  const std::uint16_t next = Stream_->PeekRecordId();
  if (next == BIFFRECID_SHRFMLA || next == BIFFRECID_SHRFMLA_5) throw Exception("Unxepected SHRFMLA");
  // The first cell of a data table has the TABLE record between its FORMULA and its STRING; the
  // record goes to the sheet's records unchanged, as where a table cell's FORMULA meets it.
  if (next == BIFFRECID_TABLE && ReadNext(BIFFRECID_TABLE, BIFFRECID_TABLE, id, Buf2_))
    Storage_->Add(MakeIdLen(BIFFRECID_TABLE, static_cast<std::uint16_t>(Buf2_.size())), Buf2_.data());
  if (!ReadNext(BIFFRECID_STRING, BIFFRECID_STRING_2, id, Buf2_)) return false;
  TRecordBody s(Buf2_.data(), static_cast<int>(Buf2_.size()));
  if (id == BIFFRECID_STRING_2) {
    Text = Ansi(s, 1, s.U8(0));
  } else if (Version_ >= 6) {
    // A text longer than one record goes on in CONTINUE records; each piece starts with an option
    // byte of its own, so the character width may change from piece to piece.
    const int count = s.U16(0);
    const bool wide = s.U8(2) & 1;
    const int first = std::min(count, (s.Length() - 3) / (wide ? 2 : 1));
    s.Unicode(2, first, Text);
    std::uint16_t cid;
    while (static_cast<int>(Text.size()) < count && ReadNext(BIFFRECID_CONTINUE, BIFFRECID_CONTINUE, cid, Buf2_)) {
      TRecordBody c(Buf2_.data(), static_cast<int>(Buf2_.size()));
      const bool cwide = c.U8(0) & 1;
      const int n = std::min(count - static_cast<int>(Text.size()), (c.Length() - 1) / (cwide ? 2 : 1));
      std::u16string piece;
      c.Unicode(0, n, piece);
      Text += piece;
    }
    if (static_cast<int>(Text.size()) < count) throw Exception("record too short");
  } else {
    Text = Ansi(s, 2, s.U16(0));
  }
  return true;
}

void TXLSReadXLS::StoreFormulaSpecial(int Col, int Row, int Style, const std::uint8_t* Ptgs, int PtgsBytes, int Cce,
                                      const std::uint8_t* Result) {
  const bool direct = M_.DirectRead && M_.EventCell;
  wb::TXLSFormulaHelper& f = StagedFormula();
  f.Clear();
  f.Col = Col;
  f.Row = Row;
  f.Style = Style;
  SetFormulaTokens(Ptgs, PtgsBytes, Cce);
  if (direct) M_.EventCell->Reset();
  switch (Result[0]) {
    case 1:
      if (direct) M_.EventCell->SetAsBoolean(CellBoolean(Result[2], Col, Row));
      else f.SetResultBoolean(CellBoolean(Result[2], Col, Row));
      break;
    case 2:
      if (direct) M_.EventCell->SetAsError(CellErrorCode(Result[2], Col, Row));
      else f.SetResultError(CellErrorCode(Result[2], Col, Row));
      break;
    case 3:
      if (direct) M_.EventCell->SetAsString(u"");
      else f.SetResultString(u"");
      break;
    default: {
      std::u16string text;
      if (!ReadStringResult(text)) return;
      if (direct) M_.EventCell->SetAsString(text);
      else f.SetResultString(text);
      break;
    }
  }
  if (direct) {
    FireEvent(Col, Row);
  } else if (Cce > 0) {
    const std::size_t read = f.ResultKind == wb::cvkStringFormula ? f.ResultText.size() : 0;
    Appender().WriteFormula();
    NoteCutResult(Col, Row, read);
  }
}

void TXLSReadXLS::RecFORMULA() {
  StoreRaw_ = false;
  if (!Worksheet_) return;
  TRecordBody b(Body_, Header_.Length);
  const bool biff2 = Version_ == 2 && Header_.RecID == 0x0006;
  // BIFF2 cells carry three attribute bytes instead of an XF index.
  const int row = b.U16(0), col = b.U16(2), xf = biff2 ? Biff2CellXF(b) : b.U16(4);
  CheckCell(col, row);
  const bool direct = M_.DirectRead && M_.EventCell;
  // BIFF2 to BIFF4 FORMULA bodies hold a shorter header; the tokens are not read for them.
  if (Version_ < 5) {
    const std::uint8_t* r = b.At(biff2 ? 7 : 6, 8);
    if (r[6] == 0xFF && r[7] == 0xFF && r[0] < 4) {
      if (r[0] == 1) StoreBoolErr(col, row, xf, r[2], false);
      else if (r[0] == 2) StoreBoolErr(col, row, xf, r[2], true);
      else if (r[0] == 0) {
        std::u16string t;
        if (ReadStringResult(t)) StoreString(col, row, xf, t);
      } else StoreString(col, row, xf, u"");
    } else {
      StoreFloat(col, row, xf, core::load_le_double(r));
    }
    return;
  }
  std::uint8_t result[8];
  std::memcpy(result, b.At(6, 8), 8);
  const std::uint16_t options = b.U16(14);
  int cce = b.U16(20);
  b.Need(22, 0);
  const bool special = result[6] == 0xFF && result[7] == 0xFF && result[0] < 4;
  const std::uint8_t first = b.Length() > 22 ? b.U8(22) : 0;
  // Checked when first needed: the paths that keep the cached value alone check it themselves.
  int style = -1;
  auto cellStyle = [&] { return style >= 0 ? style : (style = CellStyle(xf, col, row)); };
  // The cached value alone, for a formula that can not be kept.
  auto storeCached = [&] {
    if (special) {
      if (result[0] == 1) StoreBoolErr(col, row, xf, result[2], false);
      else if (result[0] == 2) StoreBoolErr(col, row, xf, result[2], true);
      else if (result[0] == 3) StoreString(col, row, xf, u"");
      else {
        std::u16string text;
        if (ReadStringResult(text)) StoreString(col, row, xf, text);
      }
    } else {
      StoreFloat(col, row, xf, b.F64(6));
    }
  };

  // The tokens as they stand in the record, or made in Tokens_ (a shared formula's, BIFF5's):
  // no allocation per formula.
  const std::uint8_t* ptgs = nullptr;
  int ptgs_bytes = 0;
  if ((options & 0x0008) && first == 0x01 && cce >= 5) {
    // A shared formula: the master's tokens, made absolute for this cell.
    std::uint16_t id;
    if (ReadNext(BIFFRECID_SHRFMLA, BIFFRECID_SHRFMLA_5, id, Buf2_)) {
      TRecordBody s(Buf2_.data(), static_cast<int>(Buf2_.size()));
      TSharedFormula sf;
      sf.Row1 = s.U16(0);
      sf.Row2 = s.U16(2);
      sf.Col1 = s.U8(4);
      sf.Col2 = s.U8(5);
      const int len = s.U16(8);
      const std::uint8_t* p = s.At(10, len);
      sf.Ptgs.assign(p, p + len);
      sf.Placed = BIFFRelativePtgs(Version_ >= 6 ? 1 : 0, sf.Ptgs.data(), len, sf.Relative);
      if (Version_ >= 6) {
        // Looked at once, placed at the formula's first cell: placed at another, its tokens hold
        // other references, not other tokens. Tokens that do not place leave each cell to the
        // general road, which meets the same fault.
        try {
          std::vector<std::uint8_t> placed(sf.Ptgs);
          if (sf.Placed) BIFFRelocatePtgsAt(1, placed.data(), sf.Relative, sf.Row1, sf.Col1);
          else BIFFRelocatePtgs(1, placed.data(), len, sf.Row1, sf.Col1);
          sf.CallsCommand = BIFF8CommandCall(placed.data(), len) >= 0;
        } catch (const std::exception&) {
          sf.CallsCommand = true;
        }
      }
      Shared_.push_back(std::move(sf));
    }
    const TSharedFormula* hit = SharedFormulaAt(b.U16(23), b.U16(25));
    if (!hit)
      throw Exception("Fixup error in shared formula at C=" + std::to_string(col) + ",R=" + std::to_string(row) + " (" +
                      core::utf16_to_utf8(wb::ColRowToRefStr(col, row)) + ")");
    Tokens_.assign(hit->Ptgs.begin(), hit->Ptgs.end());
    cce = static_cast<int>(Tokens_.size());
    if (hit->Placed) BIFFRelocatePtgsAt(Version_ >= 6 ? 1 : 0, Tokens_.data(), hit->Relative, row, col);
    else BIFFRelocatePtgs(Version_ >= 6 ? 1 : 0, Tokens_.data(), cce, row, col);
    ptgs = Tokens_.data();
    ptgs_bytes = cce;
  } else {
    ptgs_bytes = b.Length() - 22;
    if (cce > ptgs_bytes) throw Exception("Formula tokens run past the record");
    ptgs = Body_ + 22;
    if (first == 0x01 && cce >= 5) {
      std::uint16_t id;
      wb::TXLSFormulaHelper& f = Cells().FormulaHelper();
      auto set_result = [&]() {
        std::u16string text;
        const std::uint16_t next = Stream_->PeekRecordId();
        if (next == BIFFRECID_STRING) {
          ReadStringResult(text);
          f.SetResultString(text);
        } else if (special) {
          if (result[0] == 1) f.SetResultBoolean(CellBoolean(result[2], col, row));
          else if (result[0] == 2) f.SetResultError(CellErrorCode(result[2], col, row));
          else f.SetResultString(u"");
        } else {
          double d;
          std::memcpy(&d, result, 8);
          f.SetResultFloat(d);
        }
      };
      if (ReadNext(BIFFRECID_ARRAY, BIFFRECID_ARRAY, id, Buf2_)) {
        TRecordBody a(Buf2_.data(), static_cast<int>(Buf2_.size()));
        int acce = a.U16(12);
        a.Need(14, acce);
        std::vector<std::uint8_t> arr(a.Data() + 14, a.Data() + a.Length());
        if ((Version_ == 5 && !BIFF5ToBIFF8(arr, acce)) || CallsMacroCommand(col, row, arr.data(), acce)) {
          storeCached();
          return;
        }
        Arrays_[{a.U16(0), a.U8(4)}] = {a.U16(2), a.U8(5)};
        f.Clear();
        f.Col = col;
        f.Row = row;
        f.Style = cellStyle();
        f.SetArea(a.U8(4), a.U16(0), a.U8(5), a.U16(2));
        f.HasArea = true;
        if (static_cast<int>(arr.size()) < acce + 1) f.SetPtgs97(arr.data(), acce);
        else f.SetPtgs97Extra(arr.data(), acce, static_cast<int>(arr.size()) - acce);
        f.FormulaKind = wb::mfkArray;
        if (a.U16(6) & 1) f.FormulaOptions = 1;
        set_result();
        if (!direct) {
          const std::size_t read = f.ResultKind == wb::cvkStringFormula ? f.ResultText.size() : 0;
          Cells().WriteFormula();
          NoteCutResult(col, row, read);
        }
        return;
      }
      if (ReadNext(BIFFRECID_TABLE, BIFFRECID_TABLE, id, Buf2_)) {
        // A data table: the cells keep their cached values; the table record goes to the sheet's
        // records unchanged.
        Storage_->Add(MakeIdLen(BIFFRECID_TABLE, static_cast<std::uint16_t>(Buf2_.size())), Buf2_.data());
      }
      const int mrow = b.U16(23), mcol = b.U16(25);
      if (const auto a = Arrays_.find({mrow, mcol});
          a != Arrays_.end() && row >= mrow && row <= a->second.first && col >= mcol && col <= a->second.second) {
        f.Clear();
        f.Col = col;
        f.Row = row;
        f.MasterCol = mcol;
        f.MasterRow = mrow;
        f.Style = cellStyle();
        f.FormulaKind = wb::mfkArrayMember97;
        set_result();
        if (!direct) {
          const std::size_t read = f.ResultKind == wb::cvkStringFormula ? f.ResultText.size() : 0;
          Cells().WriteFormula();
          NoteCutResult(col, row, read);
        }
        return;
      }
      // A ptgExp with neither a shared formula, an array nor a table: the cached value stays.
      storeCached();
      return;
    }
  }
  if (Version_ == 5 && cce > 0) {
    // BIFF5 tokens are held as BIFF8 tokens, as every formula of the model is; one that does not
    // convert keeps its cached value.
    if (ptgs != Tokens_.data()) Tokens_.assign(ptgs, ptgs + ptgs_bytes);
    if (!BIFF5ToBIFF8(Tokens_, cce)) {
      storeCached();
      return;
    }
    ptgs = Tokens_.data();
    ptgs_bytes = static_cast<int>(Tokens_.size());
  }
  if (CallsMacroCommand(col, row, ptgs, cce) || (MacroSheet_ && !MacroFormulaReads(col, row, ptgs, ptgs_bytes, cce))) {
    storeCached();
    return;
  }
  if (special) {
    StoreFormulaSpecial(col, row, cellStyle(), ptgs, ptgs_bytes, cce, result);
    return;
  }
  if (cce == 0) return;
  double value;
  std::memcpy(&value, result, 8);
  if (direct) {
    M_.EventCell->Reset();
    M_.EventCell->SetAsFloat(value);
    FireEvent(col, row);
    return;
  }
  // Tokens alone with a number go to the row unstaged.
  if (ptgs_bytes <= cce && Appender().FormulaFloat97(col, row, cellStyle(), ptgs, cce, value)) return;
  StageFloatFormula(col, row, cellStyle(), ptgs, ptgs_bytes, cce, value);
}

const TSharedFormula* TXLSReadXLS::SharedFormulaAt(int Row, int Col) const {
  // The cell names the first cell of its shared formula. Ranges may overlap (a shared formula
  // starting inside the range of another): the one starting at that cell is meant, and the
  // range holding it only when none starts there.
  for (const TSharedFormula& sf : Shared_)
    if (Row == sf.Row1 && Col == sf.Col1) return &sf;
  for (const TSharedFormula& sf : Shared_)
    if (Row >= sf.Row1 && Row <= sf.Row2 && Col >= sf.Col1 && Col <= sf.Col2) return &sf;
  return nullptr;
}

bool TXLSReadXLS::RecFORMULAPlain() {
  // What RecFORMULA does for such a formula, without the ways of the others, which cost it as
  // much as storing it: BIFF8 tokens alone, whole in the record or those of a shared formula read
  // before, with a number, in a cell of the grid of a worksheet, calling no command.
  const int length = Header_.Length;
  if (Version_ < 6 || !Worksheet_ || MacroSheet_ || (M_.DirectRead && M_.EventCell) || length < 22) return false;
  const std::uint8_t* body = Body_;
  const int row = core::load_le16(body), col = core::load_le16(body + 2), xf = core::load_le16(body + 4);
  int cce = core::load_le16(body + 20);
  const std::uint8_t* ptgs = body + 22;
  if (cce == 0 || (body[12] == 0xFF && body[13] == 0xFF && body[6] < 4) ||
      static_cast<unsigned>(col) > wb::XLS_MAXCOL97 || static_cast<unsigned>(row) > wb::XLS_MAXROW97)
    return false;
  if (length > 22 && ptgs[0] == 0x01 && cce >= 5) {
    // A cell of a shared formula whose record came before (one that follows the cell is read
    // with it by RecFORMULA).
    if (!(core::load_le16(body + 14) & 0x0008) || length < 27) return false;
    const std::uint16_t next = Stream_->PeekRecordId();
    if (next == BIFFRECID_SHRFMLA || next == BIFFRECID_SHRFMLA_5) return false;
    const TSharedFormula* hit = SharedFormulaAt(core::load_le16(body + 23), core::load_le16(body + 25));
    if (!hit || hit->Ptgs.empty() || hit->CallsCommand) return false;
    Tokens_.assign(hit->Ptgs.begin(), hit->Ptgs.end());
    cce = static_cast<int>(Tokens_.size());
    if (hit->Placed) BIFFRelocatePtgsAt(1, Tokens_.data(), hit->Relative, row, col);
    else BIFFRelocatePtgs(1, Tokens_.data(), cce, row, col);
    ptgs = Tokens_.data();
  } else if (cce != length - 22 || BIFF8CommandCall(ptgs, cce) >= 0) {
    return false;
  }
  StoreRaw_ = false;
  const double value = core::load_le_double(body + 6);
  const int style = CellStyle(xf, col, row);
  if (!Appender().FormulaFloat97(col, row, style, ptgs, cce, value))
    StageFloatFormula(col, row, style, ptgs, cce, cce, value);
  return true;
}

void TXLSReadXLS::StageFloatFormula(int Col, int Row, int Style, const std::uint8_t* Ptgs, int PtgsBytes, int Cce,
                                    double Value) {
  wb::TXLSFormulaHelper& f = StagedFormula();
  f.Clear();
  f.Col = Col;
  f.Row = Row;
  f.Style = Style;
  SetFormulaTokens(Ptgs, PtgsBytes, Cce);
  f.SetResultFloat(Value);
  Appender().WriteFormula();
}

namespace {
constexpr int kMaxRowHeight = 8190;  // twips
}  // namespace

void TXLSReadXLS::RecROW() {
  StoreRaw_ = false;
  if (!Worksheet_) return;
  // A ROW after other records starts the next block of rows: the cells of the rows held back are in.
  if (PrevRecID_ != Header_.RecID) ApplyPendingRows();
  TRecordBody b(Body_, Header_.Length);
  TPendingRow p;
  p.Row = b.U16(0);
  // Bit 15 of the height says the row has the default height (several producers set it): the height
  // is the other fifteen bits. No row is higher than 409.5 points (8190 twips).
  p.Height = b.U16(6) & 0x7FFF;
  if (p.Height > kMaxRowHeight) {
    if (Warns())
      Warn(BookText() + u": row " + core::u16(std::to_string(p.Row + 1)) + u" of sheet \"" + Worksheet_->Name +
               u"\" is " + core::u16(core::format("%g", p.Height / 20.0)) +
               u" points high, more than the 409.5 a row may be: it is read as 409.5 points high",
           2002);
    p.Height = kMaxRowHeight;
  }
  int flags = 0, xf = 0, lines = 0;
  if (Header_.RecID == 0x0008) {
    // BIFF2's record has no option flags: bit 15 of the height alone says it is the font's.
    if (!(b.U16(6) & 0x8000)) flags = 0x40;
  } else if (b.Has(12, 4)) {
    flags = b.U8(12);
    xf = b.U16(14) & 0x0FFF;
    lines = b.U16(14) >> 12;  // thick top line, thick bottom line, phonetic text shown
  }
  p.Style = (flags & 0x80) ? CellStyle(xf, -1, p.Row) : 0;
  p.OutlineLevel = static_cast<std::uint8_t>(flags & 7);
  // Each bit of the record moved to its flag (one expression: tested bit by bit, the compiler made a
  // costly table of every combination).
  using H = wb::TMMURowHeader;
  p.Flags = static_cast<std::uint8_t>(((flags >> 4) & 1) * H::rhfCollapsed | ((flags >> 5) & 1) * H::rhfHidden |
                                      ((flags >> 6) & 1) * H::rhfCustomHeight | (lines & 1) * H::rhfThickTop |
                                      ((lines >> 1) & 1) * H::rhfThickBottom | ((lines >> 2) & 1) * H::rhfShowPhonetic);
  // Every row a ROW record can name at once, rather than growing with each record.
  if (p.Row >= static_cast<int>(RowRecords_.size())) RowRecords_.resize(std::size_t{0xFFFF} + 1);
  RowRecords_[static_cast<std::size_t>(p.Row)] = true;
  // The ROW records of a block of rows come before its cells. Made at once, their empty rows would
  // stand behind the row being filled in the cell store, and every cell would move them; they are
  // applied once the cells are in (the same headers and format uses either way): when the next
  // block of rows starts or the sheet ends. Some producers write all ROW records of a sheet first:
  // the list then grows with the file, never beyond it.
  if (PendingRows_.size() == PendingRows_.capacity() && PendingRows_.capacity() < kPendingAllRows) [[unlikely]]
    PendingRows_.reserve(kPendingAllRows);
  PendingRows_.push_back(p);
}

void TXLSReadXLS::ApplyPendingRows() {
  if (PendingRows_.empty()) return;
  if (!Worksheet_) {
    PendingRows_.clear();
    return;
  }
  wb::TXLSCellMMU& cells = Cells();
  for (const TPendingRow& p : PendingRows_) {
    wb::TMMURowHeader h = cells.AddRow(p.Row, p.Style);
    if (!h) continue;
    h.SetHeight(p.Height);
    h.SetOutlineLevel(p.OutlineLevel);
    h.SetFlags(p.Flags);
  }
  PendingRows_.clear();
}

void TXLSReadXLS::RecCOLINFO() {
  StoreRaw_ = false;
  if (!Worksheet_) return;
  TRecordBody b(Body_, Header_.Length);
  const int c1 = b.U16(0), c2 = b.U16(2), width = b.U16(4), xf = b.U16(6);
  const int flags = b.Has(8, 2) ? b.U16(8) : 0;
  if (c1 > wb::XLS_MAXCOL97 || c2 < c1) return;
  wb::TXc12XF* style =
      M_.StyleSheet->XFs->GetItem(CellStyle(xf, c1, -1, std::min(c2, static_cast<int>(wb::XLS_MAXCOL97))));
  if (style) M_.StyleSheet->XFEditor->UseXF(style);
  // A last column of 256 (one past the grid) is how producers say "to the end of the row"; it is
  // kept so that it is written back the same.
  const int last = std::min(c2, static_cast<int>(wb::XLS_MAXCOL97) + 1);
  wb::TXc12Column* c =
      Worksheet_->Columns.Insert(TakeColumns(c1, last, width / 256.0), std::make_unique<wb::TXc12Column>());
  c->Style = style;
  c->Min = c1;
  c->Max = last;
  // Widths are 1/256 of a character, as the writer and other readers count them.
  c->Width = width / 256.0;
  c->OutlineLevel = (flags >> 8) & 7;
  std::uint8_t f = 0;
  // A column of no width shows none of its cells, as a hidden one does: some producers leave the flag
  // clear, and without it an .xlsx save (whose column has no width then) would show the column.
  if ((flags & 0x0001) || width == 0) f |= wb::xcfHidden;
  if (flags & 0x0002) f |= wb::xcfCustomWidth;
  if (flags & 0x0004) f |= wb::xcfBestFit;
  if (flags & 0x1000) f |= wb::xcfCollapsed;
  c->Flags = f;
}

int TXLSReadXLS::TakeColumns(int First, int Last, double Width) {
  // Of two records for one column the later one is the column's, as other readers take it: the earlier
  // records give up the columns it covers, so that every save holds one record a column.
  wb::TXc12Columns& cols = Worksheet_->Columns;
  for (int i = 0; i < cols.Count(); ++i) {
    wb::TXc12Column& e = *cols.GetItem(i);
    if (e.Max < First || e.Min > Last) continue;
    if (Warns()) {
      const int a = std::max(e.Min, First), b = std::min(e.Max, Last);
      Warn(BookText() + u": sheet \"" + Worksheet_->Name + u"\" gives column" + (a == b ? u" " : u"s ") +
               ColumnsText(a, b) + u" a width twice (COLINFO records of " + core::u16(core::format("%g", e.Width)) +
               u" and then " + core::u16(core::format("%g", Width)) + u" characters): the later one is taken",
           2002);
    }
    if (e.Min < First && e.Max > Last) {
      // The new columns cut the earlier run in two: its tail is a record of its own after them.
      auto tail = std::make_unique<wb::TXc12Column>(e);
      tail->Min = Last + 1;
      if (tail->Style) M_.StyleSheet->XFEditor->UseXF(tail->Style);
      e.Max = First - 1;
      cols.Insert(++i, std::move(tail));
    } else if (e.Min < First) {
      e.Max = First - 1;
    } else if (e.Max > Last) {
      e.Min = Last + 1;
    } else {
      cols.Delete(i--);
    }
  }
  // The new record goes before the first one after its columns, in the order the file gave them.
  for (int i = 0; i < cols.Count(); ++i)
    if (cols.GetItem(i)->Min > Last) return i;
  return cols.Count();
}

std::u16string TXLSReadXLS::ColumnsText(int First, int Last) {
  const std::u16string first = wb::ColToStr(std::min(First, static_cast<int>(wb::XLS_MAXCOL97)));
  return Last > First ? first + u":" + wb::ColToStr(std::min(Last, static_cast<int>(wb::XLS_MAXCOL97))) : first;
}

wb::TXLSCellArea TXLSReadXLS::DimensionsOf(const TRecordBody& B, int Version, std::uint8_t (&Body)[14]) {
  std::memset(Body, 0, sizeof Body);
  if (Version >= 6 && B.Length() >= 14) {
    std::memcpy(Body, B.Data(), 14);
  } else {
    core::store_le32(Body, B.U16(0));
    core::store_le32(Body + 4, B.U16(2));
    core::store_le16(Body + 8, B.U16(4));
    core::store_le16(Body + 10, B.U16(6));
  }
  const std::uint32_t r1 = core::load_le32(Body), r2 = core::load_le32(Body + 4);
  const std::uint16_t c1 = core::load_le16(Body + 8), c2 = core::load_le16(Body + 10);
  wb::TXLSCellArea a;
  a.Col1 = c1;
  a.Row1 = static_cast<int>(std::min<std::uint32_t>(r1, wb::XLS_MAXROW));
  a.Col2 = c2 > 0 ? std::min<int>(c2 - 1, wb::XLS_MAXCOL) : 0;
  a.Row2 = r2 > 0 ? static_cast<int>(std::min<std::uint32_t>(r2 - 1, wb::XLS_MAXROW)) : 0;
  return a;
}

void TXLSReadXLS::RecDIMENSIONS() {
  StoreRaw_ = false;
  if (Version_ < 5 || !Worksheet_) return;
  std::uint8_t body[14];
  Worksheet_->SetDimension(DimensionsOf(TRecordBody(Body_, Header_.Length), Version_, body));
  Storage_->SetRecord(MakeIdLen(0x0200, 14), body);
}

}  // namespace biff
