// Cell records of a sheet: ROW headers, then BLANK/MULBLANK, RK/MULRK/NUMBER, LABELSST (LABEL for
// BIFF5), BOOLERR and FORMULA with ARRAY and STRING; and DIMENSIONS.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "biff/writer/xls_writer.h"
#include "core/codepage.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "workbook/biff_codecs.h"
#include "workbook/format_settings.h"
#include "workbook/manager.h"

namespace biff {

namespace wb = workbook;

namespace {

// Cell records collect in memory and reach the stream in large blocks.
constexpr std::size_t kFlushSize = 1 << 20;

// Len counts the body alone, without these four bytes, and is cut to 16 bits, so a caller keeps it
// within the record limit and then writes exactly that many bytes.
void Header(core::ByteWriter& W, std::uint16_t Id, std::size_t Len) {
  W.u16le(Id);
  W.u16le(static_cast<std::uint16_t>(Len));
}

// Len includes the six bytes of row, column and XF written here plus whatever the caller adds: an
// RK record passes 10 (6 + 4 for the value), a NUMBER record 14 (6 + 8 for the double).
void CellHead(core::ByteWriter& W, std::uint16_t Id, std::size_t Len, int Row, int Col, int XF) {
  Header(W, Id, Len);
  W.u16le(static_cast<std::uint16_t>(Row));
  W.u16le(static_cast<std::uint16_t>(Col));
  W.u16le(static_cast<std::uint16_t>(XF));
}

}  // namespace

// Packs a double into 30 bits plus two flag bits: bit 0 means the stored number is 100 times the
// value, bit 1 means it is an integer and not the top of a double. The first pass tries the value
// itself, the second the value times 100. RK is left untouched when the result is false.
bool TXLSWriteXLS::EncodeRK(std::int32_t& RK, double Value) {
  for (int m = 0; m < 2; ++m) {
    const double v = m == 0 ? Value : Value * 100;
    const auto bits = std::bit_cast<std::uint64_t>(v);
    std::int32_t rk = 0;
    bool ok = false;
    // The double form keeps the top 30 bits, so the low 34 must be zero. 1.0 has the bits
    // 0x3FF0000000000000 and gives 0x3FF00000; 0.01 fails here as it is, but times 100 it is 1.0
    // and gives 0x3FF00001.
    if ((bits & 0xFFFFFFFFu) == 0 && ((bits >> 32) & 3) == 0) {
      rk = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32));
      ok = true;
    } else if (std::isfinite(v) && std::trunc(v) == v && v >= -536870912.0 && v <= 536870911.0) {
      // The integer form takes what needs more mantissa bits than the double form has: 1000001
      // becomes 1000001 * 4 + 2 = 4000006. The range test above is that of a signed 30-bit number,
      // and the unsigned arithmetic keeps negative values free of signed overflow.
      rk = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) * 4u + 2u);
      ok = true;
    }
    if (!ok) continue;
    if (m == 1) rk |= 1;
    // Only a packed form that reads back as the very same number is taken.
    if (std::bit_cast<std::uint64_t>(wb::DecodeRK(rk)) == std::bit_cast<std::uint64_t>(Value)) {
      RK = rk;
      return true;
    }
  }
  return false;
}

// Writes the pending run of adjacent RK cells, as RK for one cell and MULRK for more, and empties
// it. The run does not store its row, so the caller must pass the row the cells were collected in.
void TXLSWriteXLS::FlushRKRun(core::ByteWriter& W, int Row) {
  if (RKCount_ == 0) return;
  if (RKCount_ == 1) {
    CellHead(W, BIFFRECID_RK, 10, Row, RKFirst_, RKRun_[0].XF);
    W.u32le(static_cast<std::uint32_t>(RKRun_[0].RK));
  } else {
    // Each cell takes six bytes (XF and RK value), and the row, first column and last column take
    // another six: three cells make a body of 24 bytes.
    Header(W, BIFFRECID_MULRK, static_cast<std::size_t>(RKCount_) * 6 + 6);
    W.u16le(static_cast<std::uint16_t>(Row));
    W.u16le(static_cast<std::uint16_t>(RKFirst_));
    for (int i = 0; i < RKCount_; ++i) {
      W.u16le(RKRun_[static_cast<std::size_t>(i)].XF);
      W.u32le(static_cast<std::uint32_t>(RKRun_[static_cast<std::size_t>(i)].RK));
    }
    W.u16le(static_cast<std::uint16_t>(RKLast_));
  }
  // The count is what marks a run as empty; without this reset the next flush would write the same
  // cells again.
  RKCount_ = 0;
  RKFirst_ = RKLast_ = -1;
}

// The counterpart of FlushRKRun for empty cells that carry a format. A cell here is just its
// 2-byte XF, so a MULBLANK of four cells has a body of 4 * 2 + 6 = 14 bytes.
void TXLSWriteXLS::FlushBlankRun(core::ByteWriter& W, int Row) {
  if (BlankCount_ == 0) return;
  if (BlankCount_ == 1) {
    CellHead(W, BIFFRECID_BLANK, 6, Row, BlankFirst_, BlankRun_[0]);
  } else {
    Header(W, BIFFRECID_MULBLANK, static_cast<std::size_t>(BlankCount_) * 2 + 6);
    W.u16le(static_cast<std::uint16_t>(Row));
    W.u16le(static_cast<std::uint16_t>(BlankFirst_));
    for (int i = 0; i < BlankCount_; ++i) W.u16le(BlankRun_[static_cast<std::size_t>(i)]);
    W.u16le(static_cast<std::uint16_t>(BlankLast_));
  }
  BlankCount_ = 0;
  BlankFirst_ = BlankLast_ = -1;
}

// Unless Final is set, the buffer waits until it has reached kFlushSize. The callers ask between
// whole records, so a block handed to the stream ends on a record boundary.
void TXLSWriteXLS::FlushCells(core::ByteWriter& W, bool Final) {
  if (W.size() == 0 || (!Final && W.size() < kFlushSize)) return;
  Stream_->WriteRaw(W.data().data(), static_cast<int>(W.size()));
  W.clear();
}

// Only BIFF8 formulas are written as formulas (WriteFormulaCell writes a BIFF5 formula's value).
void TXLSWriteXLS::WriteSTRING(core::ByteWriter& W, const std::u16string& Text) {
  // A long text continues in CONTINUE records, each starting with the option byte again.
  const std::size_t max = static_cast<std::size_t>(Doc_.MaxRecordBody());
  // The body starts with a 2-byte count and the option byte, and the division rounds down so that
  // no 16-bit character is split between records. With a body limit of 8224 bytes, a text of 5000
  // characters puts 4110 here and 890 in one CONTINUE record.
  std::size_t n = std::min<std::size_t>(Text.size(), (max - 3) / 2);
  Header(W, BIFFRECID_STRING, 3 + 2 * n);
  // The count is that of the whole text, not of the part in this record: a reader uses it to know
  // how far to go on into the CONTINUE records.
  W.u16le(static_cast<std::uint16_t>(Text.size()));
  W.u8(1);
  W.u16string_le(std::u16string_view(Text).substr(0, n));
  for (std::size_t done = n; done < Text.size(); done += n) {
    n = std::min<std::size_t>(Text.size() - done, (max - 1) / 2);
    Header(W, BIFFRECID_CONTINUE, 1 + 2 * n);
    W.u8(1);
    W.u16string_le(std::u16string_view(Text).substr(done, n));
  }
}

// Writes the cached result of a formula as an ordinary cell, choosing the record by the kind of
// result. It is used wherever the formula itself does not reach the file, so no STRING record may
// follow it.
void TXLSWriteXLS::WriteFormulaValue(core::ByteWriter& W, int Row, int Col, int XF, wb::TXLSFormulaHelper& F) {
  switch (F.ResultKind) {
    case wb::cvkFloatFormula:
      // A formula without a result has no value to keep: the cell stays, empty.
      if (F.NoResult) {
        CellHead(W, BIFFRECID_BLANK, 6, Row, Col, XF);
        return;
      }
      CellHead(W, BIFFRECID_NUMBER, 14, Row, Col, XF);
      W.f64le(F.GetResultFloat());
      return;
    case wb::cvkStringFormula: {
      if (!BIFF5_) {
        const std::u16string& text = F.GetResultString();
        if (text.size() > 255) {
          // A LABEL cell is cut at 255 characters, but a string table entry may be longer. The
          // lookup is by content in the map PrepareLongTexts filled, and the cell's index is the
          // base plus the position there: base 100 and position 2 give 102. With a negative base
          // or an unlisted text the cell is cut and noted instead.
          if (const auto it = LongTexts_.find(text); LongTextBase_ >= 0 && it != LongTexts_.end()) {
            CellHead(W, BIFFRECID_LABELSST, 10, Row, Col, XF);
            W.u32le(static_cast<std::uint32_t>(LongTextBase_) + it->second);
            return;
          }
          NoteCutCell(Row, Col, text.size());
        }
        const std::size_t n = std::min<std::size_t>(text.size(), 255);
        // The nine bytes are the cell head (6), the character count (2) and the option byte (1),
        // which is 1 for 16-bit characters. The BIFF5 form below has no option byte and counts
        // bytes, hence 8.
        CellHead(W, BIFFRECID_LABEL, 9 + 2 * n, Row, Col, XF);
        W.u16le(static_cast<std::uint16_t>(n));
        W.u8(1);
        W.u16string_le(std::u16string_view(text).substr(0, n));
        return;
      }
      std::string s = CellToCodePage(Row, Col, F.GetResultString());
      // The limit applies to the converted bytes, not the characters: in a double-byte code page a
      // text of 200 characters can already exceed it.
      if (s.size() > 255) {
        NoteCutCell(Row, Col, s.size());
        s = CutToFit(F.GetResultString(), s, 255);
      }
      CellHead(W, BIFFRECID_LABEL, 8 + s.size(), Row, Col, XF);
      W.u16le(static_cast<std::uint16_t>(s.size()));
      W.raw_string(s);
      return;
    }
    case wb::cvkBooleanFormula:
      CellHead(W, BIFFRECID_BOOLERR, 8, Row, Col, XF);
      W.u8(F.GetResultBoolean() ? 1 : 0);
      W.u8(0);
      return;
    default:
      CellHead(W, BIFFRECID_BOOLERR, 8, Row, Col, XF);
      W.u8(wb::Xc12ErrorToBIFFError(F.GetResultError()));
      // BOOLERR serves both kinds, and this last byte tells them apart: 1 for an error code, 0 for
      // a boolean.
      W.u8(1);
      return;
  }
}

// For formulas whose tokens exceed a record: the cell is listed for WarnLongFormulas and keeps its
// value. The caller must return right after, since the value record already completes the cell.
void TXLSWriteXLS::WriteLongFormulaValue(core::ByteWriter& W, int Row, int Col, int XF, wb::TXLSFormulaHelper& F) {
  LongFormulaCells_.push_back(wb::ColRowToRefStr(Col, Row));
  WriteFormulaValue(W, Row, Col, XF, F);
}

// Writes the formula cell the iterator of WriteCells stands on: a FORMULA record, then ARRAY or
// TABLE if it has one, then STRING for a text result, in that order. Formulas that cannot be kept
// go through WriteFormulaValue and leave the method early.
void TXLSWriteXLS::WriteFormulaCell(core::ByteWriter& W, int Row, int Col, int XF) {
  wb::TXLSCellMMU& cells = *Sheet_->Cells;
  // Loads the current cell into the shared helper, so F describes this cell just until the next
  // read.
  cells.IterReadFormula();
  wb::TXLSFormulaHelper& F = cells.FormulaHelper();

  // BIFF8 tokens are no BIFF5 tokens, and a cell of a data table read from an .xlsx has no TABLE
  // record here: such a cell keeps its cached value, and the data table's is named in a warning.
  const bool table = F.FormulaKind == wb::mfkDataTable || F.FormulaKind == wb::mfkDataTableMember;
  if (BIFF5_ || table) {
    // A table is named by its area at its first cell; a cell of it without that first cell by itself.
    if (F.FormulaKind == wb::mfkDataTable) {
      // The first cell is remembered so that later cells of the same table, which find their
      // master in the list, are not named again one by one.
      DataTableMasters_.emplace_back(Col, Row);
      DataTableCells_.push_back(F.HasArea ? wb::AreaToRefStr(F.Area.Col1, F.Area.Row1, F.Area.Col2, F.Area.Row2)
                                          : wb::ColRowToRefStr(Col, Row));
    } else if (table && std::find(DataTableMasters_.begin(), DataTableMasters_.end(),
                                  std::pair<int, int>(F.MasterCol, F.MasterRow)) == DataTableMasters_.end()) {
      DataTableCells_.push_back(wb::ColRowToRefStr(Col, Row));
    } else if (!table) {
      ValueFormulaCells_.push_back(wb::ColRowToRefStr(Col, Row));
    }
    WriteFormulaValue(W, Row, Col, XF, F);
    return;
  }

  // The eight bytes are a double for a number. For other results the last two are 0xFFFF, and byte
  // 0 gives the kind: 0 text, 1 boolean, 2 error, 3 empty text. Booleans and errors have their
  // value in byte 2.
  std::uint8_t result[8] = {};
  switch (F.ResultKind) {
    case wb::cvkFloatFormula: core::store_le_double(result, F.GetResultFloat()); break;
    case wb::cvkStringFormula:
      // Kind 0 announces a STRING record with the text and kind 3 says there is none. This must
      // agree with the test at the end of the method that writes STRING.
      result[0] = F.GetResultString().empty() ? 3 : 0;
      result[6] = result[7] = 0xFF;
      break;
    case wb::cvkBooleanFormula:
      result[0] = 1;
      result[2] = F.GetResultBoolean() ? 1 : 0;
      result[6] = result[7] = 0xFF;
      break;
    default:
      result[0] = 2;
      // #GETTING_DATA and unknown codes have no BIFF8 code: they are written as #N/A.
      result[2] = wb::Xc12ErrorToBIFFError(F.GetResultError());
      result[6] = result[7] = 0xFF;
      break;
  }
  // A formula without a result is calculated on load: its stored 0 is none.
  const std::uint16_t options = Manager_.Workbook->CalcPr.fullCalcOnLoad || F.NoResult ? 0x0002 : 0;
  // Tokens may be longer than a record holds (a BIFF5 formula's grow as BIFF8 tokens): such a
  // cell keeps its cached value, named in a warning, rather than the save failing.
  auto fits = [&](std::size_t Head, std::size_t Tokens) {
    return Head + Tokens <= static_cast<std::size_t>(Doc_.MaxRecordBody());
  };
  auto fixed = [&](std::size_t TokenLen, std::size_t Extra) {
    // The 22 bytes are the cell head (6), result (8), options (2), a reserved field (4) and the
    // token length (2). Extra data counts in the record length but not in the token length.
    const std::size_t len = 22 + TokenLen + Extra;
    CellHead(W, BIFFRECID_FORMULA, len, Row, Col, XF);
    W.bytes(result, 8);
    W.u16le(options);
    W.u32le(0);
    W.u16le(static_cast<std::uint16_t>(TokenLen));
  };
  // Writes a FORMULA whose five token bytes are ptgExp with the row and column of the array's
  // first cell, where a reader finds the formula in the ARRAY record.
  auto tExp = [&](int MasterRow, int MasterCol) {
    fixed(5, 0);
    W.u8(0x01);
    W.u16le(static_cast<std::uint16_t>(MasterRow));
    W.u16le(static_cast<std::uint16_t>(MasterCol));
  };

  switch (F.FormulaKind) {
    case wb::mfkArrayMember:
    case wb::mfkArrayMember97:
      // The cells of an array whose formula was too long keep their values with it.
      if (std::find(LongArrays_.begin(), LongArrays_.end(), std::pair<int, int>(F.MasterCol, F.MasterRow)) !=
          LongArrays_.end()) {
        WriteLongFormulaValue(W, Row, Col, XF, F);
        return;
      }
      tExp(F.MasterRow, F.MasterCol);
      break;
    case wb::mfkArray: {
      TStoredBIFF8 t;
      if (!F.HasPtgs() || !SplitStoredBIFF8(F.Ptgs, F.PtgsLen, t))
        throw Exception(core::format("Array formula in cell %d:%d has no BIFF8 tokens", Row, Col));
      // The extra data of array constants follows the tokens.
      const std::size_t n = t.Len + t.Extra;
      // The fixed part of an ARRAY body is 14 bytes: two 16-bit rows, two 8-bit columns, options
      // (2), a reserved field (4) and the token length (2).
      if (!fits(14, n)) {
        LongArrays_.emplace_back(Col, Row);
        WriteLongFormulaValue(W, Row, Col, XF, F);
        return;
      }
      // The first cell refers to itself, and the ARRAY record has to follow its FORMULA record
      // directly, ahead of any STRING.
      tExp(Row, Col);
      Header(W, BIFFRECID_ARRAY, 14 + n);
      // An array without a recorded area covers its own cell alone.
      const int r1 = F.HasArea ? F.Area.Row1 : Row, r2 = F.HasArea ? F.Area.Row2 : Row;
      const int c1 = F.HasArea ? F.Area.Col1 : Col, c2 = F.HasArea ? F.Area.Col2 : Col;
      W.u16le(static_cast<std::uint16_t>(std::clamp(r1, 0, 0xFFFF)));
      W.u16le(static_cast<std::uint16_t>(std::clamp(r2, 0, 0xFFFF)));
      W.u8(static_cast<std::uint8_t>(std::clamp(c1, 0, 0xFF)));
      W.u8(static_cast<std::uint8_t>(std::clamp(c2, 0, 0xFF)));
      W.u16le(static_cast<std::uint16_t>(F.FormulaOptions & 1));
      W.u32le(0);
      W.u16le(static_cast<std::uint16_t>(t.Len));
      W.bytes(t.Tokens, n);
      break;
    }
    default: {
      TStoredBIFF8 t;
      if (F.HasPtgs() && SplitStoredBIFF8(F.Ptgs, F.PtgsLen, t)) {
        if (!fits(22, t.Len + t.Extra)) {
          WriteLongFormulaValue(W, Row, Col, XF, F);
          return;
        }
        fixed(t.Len, t.Extra);
        W.bytes(t.Tokens, t.Len + t.Extra);
        // If the tokens name this very cell as the start of a data table, the TABLE record must
        // come next, before the STRING record.
        if (NamesItsTable(t, Row, Col)) WriteTableOf(W, Row, Col);
      } else {
        // The formula has no stored BIFF8 tokens, so its source text is compiled now. The encoder
        // returns the tokens and puts the array constants' data into extra, which is written
        // behind them.
        if (!FormulaEncoder)
          throw Exception(core::format("Formula in cell %d:%d has no BIFF8 tokens and no encoder is set", Row, Col));
        core::Bytes extra;
        const core::Bytes tokens = FormulaEncoder(Manager_, SheetIndex_, F.SourceText, extra);
        if (!fits(22, tokens.size() + extra.size())) {
          WriteLongFormulaValue(W, Row, Col, XF, F);
          return;
        }
        fixed(tokens.size(), extra.size());
        W.bytes(tokens.data(), tokens.size());
        W.bytes(extra.data(), extra.size());
      }
      break;
    }
  }
  // Reached just by cells written as FORMULA, since the paths that keep a value have returned. The
  // text goes last because ARRAY and TABLE belong directly behind the formula.
  if (F.ResultKind == wb::cvkStringFormula && !F.GetResultString().empty()) WriteSTRING(W, F.GetResultString());
}

bool TXLSWriteXLS::NamesItsTable(const TStoredBIFF8& T, int Row, int Col) {
  // ptgTbl, then the row and column of the table's first cell.
  return T.Len == 5 && T.Tokens[0] == 0x02 && core::load_le16(T.Tokens + 1) == Row &&
         core::load_le16(T.Tokens + 3) == Col;
}

// Tells whether the cell at the start of a TABLE record's area still holds the formula that refers
// to it. The first row is at offset 0 and the first column is the single byte at offset 4, hence
// the minimum size of 6.
bool TXLSWriteXLS::TableOfFormulaCell(const TBIFFRecord& R) const {
  if (R.Body.size() < 6) return false;
  const int row = core::load_le16(R.Body.data()), col = R.Body[4];
  wb::TMMUCellRef ref;
  // The formula kinds follow the plain value kinds in the enumeration, so one comparison rules out
  // cells without a formula.
  if (!Sheet_->Cells->FindCell(col, row, ref) || wb::TXLSCellMMU::CellType(ref) < wb::cvkFloatFormula) return false;
  const std::uint8_t* ptgs = nullptr;
  const int len = wb::TXLSCellMMU::GetFormulaPtgs(ref, ptgs);
  TStoredBIFF8 t;
  return len > 0 && SplitStoredBIFF8(ptgs, len, t) && NamesItsTable(t, row, col);
}

// Copies the TABLE record kept in the document for this cell, body unchanged. The records are
// searched from the start at each call, the first match is taken, and without a match nothing is
// written.
void TXLSWriteXLS::WriteTableOf(core::ByteWriter& W, int Row, int Col) {
  const TBaseRecordStorage& records = Doc_.GetSheet(SheetIndex_)->Records();
  for (int i = 0; i < records.Count(); ++i) {
    const TBIFFRecord& r = *records.Items(i);
    if (r.Id != BIFFRECID_TABLE || r.Body.size() < 6 || core::load_le16(r.Body.data()) != Row || r.Body[4] != Col)
      continue;
    Header(W, BIFFRECID_TABLE, r.Body.size());
    W.bytes(r.Body.data(), r.Body.size());
    return;
  }
}

// Reads the marker in front of stored tokens. 0xFF means tokens alone; 0xFE is followed by a
// 16-bit length of the extra data that ends the block. Any other start, or an empty block, is no
// BIFF8 form and gives false. Out points into Ptgs, so it is valid just as long as that buffer.
bool SplitStoredBIFF8(const std::uint8_t* Ptgs, int Len, TStoredBIFF8& Out) {
  if (Len >= 1 && Ptgs[0] == 0xFF) {
    Out = {Ptgs + 1, static_cast<std::size_t>(Len - 1), 0};
    return true;
  }
  if (Len < 3 || Ptgs[0] != 0xFE) return false;
  const std::size_t extra = core::load_le16(Ptgs + 1);
  if (extra + 3 > static_cast<std::size_t>(Len)) throw Exception("Invalid stored formula");
  // With Len 20 and 8 bytes of extra data, 3 bytes are the prefix, 9 are tokens and 8 are extra.
  Out = {Ptgs + 3, static_cast<std::size_t>(Len) - 3 - extra, extra};
  return true;
}

// Walks the sheet's cells row by row. Blanks and numbers are held back in two runs so that
// neighbours share a record; a cell of another kind, a new row or the end of the sheet empties
// both. Problems met on the way are collected in lists and reported once at the end.
void TXLSWriteXLS::WriteCells() {
  wb::TXLSCellMMU& cells = *Sheet_->Cells;
  core::ByteWriter W;
  W.reserve(kFlushSize + 16384);
  RKCount_ = BlankCount_ = 0;
  RKFirst_ = RKLast_ = BlankFirst_ = BlankLast_ = -1;
  int prevRow = -1;
  cells.BeginIterate(0);
  while (cells.IterNext()) {
    const int col = cells.IterCol(), row = cells.IterRow();
    // Cells outside the BIFF8 grid have no address in a record. The column limit also bounds a run
    // of adjacent cells to 256 entries.
    if (col > 255 || row > 65535) continue;
    if (row != prevRow) {
      // The held runs belong to the row just left, so they are flushed with prevRow before it
      // changes. For the first cell both runs are empty and the -1 is not written.
      FlushRKRun(W, prevRow);
      FlushBlankRun(W, prevRow);
      FlushCells(W, false);
      prevRow = row;
    }
    const wb::TCellValueKind kind = cells.IterCellType();
    const std::uint16_t xf = BIFF5_ ? BIFF5XF(cells.IterStyle(), 0, 1, [&] { return wb::ColRowToRefStr(col, row); })
                                    : XFIndex(cells.IterStyle());
    // Other kinds are written at once, so the cells held back must reach the buffer first.
    if (kind != wb::cvkBlank && kind != wb::cvkFloat) {
      FlushRKRun(W, row);
      FlushBlankRun(W, row);
    }
    switch (kind) {
      case wb::cvkBlank:
        if (BlankCount_ > 0 && col != BlankLast_ + 1) {
          // A blank that does not continue the run is written alone; the next one starts a run.
          FlushBlankRun(W, row);
          CellHead(W, BIFFRECID_BLANK, 6, row, col, xf);
          break;
        }
        if (BlankCount_ == 0) BlankFirst_ = col;
        BlankRun_[static_cast<std::size_t>(BlankCount_++)] = xf;
        BlankLast_ = col;
        break;
      case wb::cvkFloat: {
        const double v = cells.IterFloat();
        std::int32_t rk = 0;
        // A number joins the run if it packs and stands right after the last one. Otherwise it
        // ends the run and goes out as NUMBER, even if it would pack: 1, 2 and 3 in columns A, B
        // and D give a MULRK for A and B and a NUMBER for D.
        if (EncodeRK(rk, v) && (RKCount_ == 0 || col == RKLast_ + 1)) {
          if (RKCount_ == 0) RKFirst_ = col;
          RKRun_[static_cast<std::size_t>(RKCount_++)] = {xf, rk};
          RKLast_ = col;
        } else {
          FlushRKRun(W, row);
          CellHead(W, BIFFRECID_NUMBER, 14, row, col, xf);
          W.f64le(v);
        }
        break;
      }
      case wb::cvkString:
        if (BIFF5_) {
          std::u16string text;
          Sheet_->SST->GetText(cells.IterStringIndex(), text);
          std::string s = CellToCodePage(row, col, text);
          if (s.size() > 255) {
            NoteCutCell(row, col, s.size());
            s = CutToFit(text, s, 255);
          }
          // The fixed style block has none of the fonts the runs name: the text goes plain.
          if (const wb::TXc12SSTString* rec = Sheet_->SST->GetItems(cells.IterStringIndex());
              rec && wb::TXc12DataSST::GetFontRunCount(rec) > 0)
            PlainTextCells_.push_back(wb::ColRowToRefStr(col, row));
          CellHead(W, BIFFRECID_LABEL, 8 + s.size(), row, col, xf);
          W.u16le(static_cast<std::uint16_t>(s.size()));
          W.raw_string(s);
        } else {
          CellHead(W, BIFFRECID_LABELSST, 10, row, col, xf);
          W.u32le(static_cast<std::uint32_t>(cells.IterStringIndex()));
        }
        break;
      case wb::cvkBoolean:
        CellHead(W, BIFFRECID_BOOLERR, 8, row, col, xf);
        W.u8(cells.IterBoolean() ? 1 : 0);
        W.u8(0);
        break;
      case wb::cvkError: {
        const std::uint8_t e = cells.IterError() & 0x7F;
        // Code 0 is no error value; the save stops here rather than write a cell of unknown
        // meaning.
        if (e == 0) throw Exception(core::format("Invalid error value in cell %d:%d", row, col));
        CellHead(W, BIFFRECID_BOOLERR, 8, row, col, xf);
        W.u8(wb::Xc12ErrorToBIFFError(e));
        W.u8(1);
        break;
      }
      default: WriteFormulaCell(W, row, col, xf); break;
    }
  }
  // No further row change comes to flush the runs of the last row, so it is done here, before the
  // final write to the stream.
  FlushRKRun(W, prevRow);
  FlushBlankRun(W, prevRow);
  FlushCells(W, true);
  // Each call empties the lists it reports, so that the next sheet starts without the cells of
  // this one.
  WarnDataTables();
  WarnBIFF5Formulas();
  WarnLongFormulas();
  WarnCutCells();
  WarnLossyCells();
  WarnPlainTextCells();
}

void TXLSWriteXLS::WarnPlainTextCells() {
  if (PlainTextCells_.empty()) return;
  const bool one = PlainTextCells_.size() == 1;
  const std::u16string cells = CommaList(PlainTextCells_);
  PlainTextCells_.clear();
  SaveWarning((one ? u"The text of cell " : u"The texts of cells ") + cells + u" of sheet \"" + Sheet_->Name + u"\" " +
              (one ? u"is saved without its" : u"are saved without their") +
              u" character formats: the .xls save in BIFF5 writes plain texts");
}

// Converts a text for BIFF5 and lists the cell if characters were lost. The result's length is in
// bytes and may differ from the number of characters.
std::string TXLSWriteXLS::CellToCodePage(int Row, int Col, const std::u16string& Text) {
  bool lossy = false;
  std::string s = core::utf16_to_codepage(wb::TFormatSettings::GetAnsiCodePage(), Text, &lossy);
  if (lossy) LossyCells_.push_back(wb::ColRowToRefStr(Col, Row));
  return s;
}

void TXLSWriteXLS::WarnLossyCells() {
  if (LossyCells_.empty()) return;
  // The wording depends on the number of cells, so the message is put together before the list is
  // cleared.
  const std::u16string tail = u" of sheet \"" + Sheet_->Name + u"\" " + (LossyCells_.size() == 1 ? u"holds" : u"hold") +
                              u" characters code page " +
                              core::utf8_to_utf16(std::to_string(wb::TFormatSettings::GetAnsiCodePage())) +
                              u" lacks: the .xls save writes \"?\" for each";
  const std::u16string cells = CommaList(LossyCells_);
  const std::u16string what = (LossyCells_.size() == 1 ? u"The text of cell " : u"The texts of cells ") + cells + tail;
  LossyCells_.clear();
  SaveWarning(what);
}

// Collects, over all worksheets, the formula texts longer than 255 characters whose cells will
// keep just their value, so that WriteFormulaValue can refer to them in the string table. It has
// to run before the cells are written, and its choices must stay in step with WriteFormulaCell, or
// a text is missing there and gets cut.
void TXLSWriteXLS::PrepareLongTexts() {
  LongTextList_.clear();
  LongTexts_.clear();
  if (BIFF5_) return;
  auto fits = [&](std::size_t Head, std::size_t Tokens) {
    return Head + Tokens <= static_cast<std::size_t>(Doc_.MaxRecordBody());
  };
  // The same choices as WriteFormulaCell's; a formula the write refuses is left to it to report.
  for (int i = 0; i < Manager_.Worksheets->Count(); ++i) {
    wb::TXLSCellMMU& cells = *Manager_.Worksheets->GetItem(i)->Cells;
    // Kept per sheet, because an array is identified by column and row alone.
    std::vector<std::pair<int, int>> longArrays;
    cells.BeginIterate(0);
    while (cells.IterNext()) {
      if (cells.IterCol() > 255 || cells.IterRow() > 65535 || cells.IterCellType() < wb::cvkFloatFormula) continue;
      cells.IterReadFormula();
      wb::TXLSFormulaHelper& F = cells.FormulaHelper();
      const bool longText = F.ResultKind == wb::cvkStringFormula && F.GetResultString().size() > 255;
      bool value = F.FormulaKind == wb::mfkDataTable || F.FormulaKind == wb::mfkDataTableMember;
      try {
        TStoredBIFF8 t;
        const bool stored = F.HasPtgs() && SplitStoredBIFF8(F.Ptgs, F.PtgsLen, t);
        if (value) {
          // A data table's cell is its value whatever its tokens.
        } else if (F.FormulaKind == wb::mfkArrayMember || F.FormulaKind == wb::mfkArrayMember97) {
          value = std::find(longArrays.begin(), longArrays.end(), std::pair<int, int>(F.MasterCol, F.MasterRow)) !=
                  longArrays.end();
        } else if (F.FormulaKind == wb::mfkArray) {
          // This is decided even if the first cell's own text is short: its members may have long
          // texts, and they look up their array in this list.
          value = stored && !fits(14, t.Len + t.Extra);
          if (value) longArrays.emplace_back(cells.IterCol(), cells.IterRow());
        } else if (longText && stored) {
          value = !fits(22, t.Len + t.Extra);
        } else if (longText && FormulaEncoder) {
          // The formula is compiled just to measure it; the tokens are dropped and
          // WriteFormulaCell compiles it again.
          core::Bytes extra;
          value = !fits(22, FormulaEncoder(Manager_, i, F.SourceText, extra).size() + extra.size());
        }
      } catch (const std::exception&) {
        // One bad formula must not stop the collection; the same error comes up again when the
        // cell is written.
        continue;
      }
      if (!value || !longText) continue;
      const std::u16string& text = F.GetResultString();
      // The size before the insertion is the new text's position in the list. A text met again
      // keeps its first position: A, B, A gives A = 0, B = 1 and a list of two.
      if (LongTexts_.emplace(text, static_cast<std::uint32_t>(LongTextList_.size())).second)
        LongTextList_.push_back(text);
    }
  }
}

// Length is in bytes for BIFF5 and in characters for BIFF8, which is the unit WarnCutCells prints.
void TXLSWriteXLS::NoteCutCell(int Row, int Col, std::size_t Length) {
  CutCells_.emplace_back(wb::ColRowToRefStr(Col, Row), Length);
}

void TXLSWriteXLS::WarnCutCells() {
  if (CutCells_.empty()) return;
  const std::u16string unit = BIFF5_ ? u" bytes" : u" characters";
  auto number = [](std::size_t N) { return core::utf8_to_utf16(std::to_string(N)); };
  std::u16string what;
  if (CutCells_.size() == 1) {
    what = u"The text of cell " + CutCells_[0].first + u" of sheet \"" + Sheet_->Name + u"\" holds " +
           number(CutCells_[0].second) + unit +
           u", more than an .xls cell record holds: the .xls save keeps its first 255";
  } else {
    std::u16string cells;
    for (const auto& [ref, length] : CutCells_)
      cells += (cells.empty() ? u"" : u", ") + ref + u" (" + number(length) + unit + u")";
    what = u"The texts of cells " + cells + u" of sheet \"" + Sheet_->Name +
           u"\" are longer than an .xls cell record holds: the .xls save keeps the first 255 of each";
  }
  CutCells_.clear();
  SaveWarning(what);
}

void TXLSWriteXLS::WarnLongFormulas() {
  // Cleared ahead of the early return: positions left over would match arrays at the same place on
  // the next sheet.
  LongArrays_.clear();
  if (LongFormulaCells_.empty()) return;
  const std::u16string cells = CommaList(LongFormulaCells_);
  const bool one = LongFormulaCells_.size() == 1;
  LongFormulaCells_.clear();
  const std::u16string what = (one ? u"The formula of cell " : u"The formulas of cells ") + cells + u" of sheet \"" +
                              Sheet_->Name + u"\" " + (one ? u"is" : u"are") +
                              u" too long for an .xls record: the .xls save keeps the cached " +
                              (one ? u"value" : u"values") + u" without the formula";
  SaveWarning(what);
}

void TXLSWriteXLS::WarnDataTables() {
  if (DataTableCells_.empty()) return;
  const std::u16string cells = CommaList(DataTableCells_);
  DataTableCells_.clear();
  // Cleared together with the cells, since a master of this sheet could otherwise silence the
  // warning for a table at the same place on the next one.
  DataTableMasters_.clear();
  const std::u16string what = u"The data table cells " + cells + u" of sheet \"" + Sheet_->Name +
                              u"\" are saved as their values: the .xls save writes no TABLE formula for them";
  SaveWarning(what);
}

void TXLSWriteXLS::WarnBIFF5Formulas() {
  if (ValueFormulaCells_.empty()) return;
  const std::u16string cells = CommaList(ValueFormulaCells_);
  const bool one = ValueFormulaCells_.size() == 1;
  ValueFormulaCells_.clear();
  const std::u16string what = (one ? u"The formula of cell " : u"The formulas of cells ") + cells + u" of sheet \"" +
                              Sheet_->Name + u"\" " + (one ? u"is" : u"are") + u" saved as " +
                              (one ? u"its cached value" : u"their cached values") +
                              u": the .xls save in BIFF5 writes no formulas";
  SaveWarning(what);
}

// Writes one ROW record for each row that has a header; rows without one are passed over. The
// records use their own buffer and are all in the stream when the method returns.
void TXLSWriteXLS::WriteROWs() {
  wb::TXLSCellMMU& cells = *Sheet_->Cells;
  wb::TXLSCellArea dim;
  Sheet_->GetDimension(dim);
  // The column is one past the last used, taken from the whole sheet and not from the row: a sheet
  // used up to column C gives 3, an empty one 0.
  const int lastCol = wb::CellAreaAssigned(dim) ? std::min(dim.Col2 + 1, 256) : 0;
  core::ByteWriter W;
  // Rows past the grid are not written (readers throw such a ROW away, or a 16-bit row would name
  // another row): they hold no cells (the save refuses those), and the settings they lose are named.
  const int lastRow = BIFF5_ ? 16383 : 65535;
  int pastCount = 0;
  std::vector<std::u16string> past;
  cells.IterInit(-1);
  while (cells.IterNextRow()) {
    const int row = cells.IterRow();
    wb::TMMURowHeader h = cells.IterRowHeader();
    if (!h) continue;
    if (row > lastRow) {
      // Every such row is counted but the first five are named: eight rows give five numbers and
      // "and 3 more". Numbers are 1-based, as the user sees them.
      if (++pastCount <= 5) past.push_back(core::u16(std::to_string(row + 1)));
      continue;
    }
    const std::uint16_t xf =
        BIFF5_ ? BIFF5XF(h.Style(), 1, 1, [&] { return core::utf8_to_utf16(std::to_string(row + 1)); })
               : XFIndex(h.Style());
    // The low three bits are the outline level. A hidden row of level 2 with XF 20 gets 0x100 +
    // 0x80 + 0x20 + 2 = 0x1A2.
    std::uint16_t o = static_cast<std::uint16_t>((h.OutlineLevel() & 7) | 0x100);
    if (h.Flags() & wb::TMMURowHeader::rhfCollapsed) o |= 0x10;
    if (h.Flags() & wb::TMMURowHeader::rhfHidden) o |= 0x20;
    if (h.Flags() & wb::TMMURowHeader::rhfCustomHeight) o |= 0x40;
    // XF 15 is the default cell format; any other sets the bit that tells a reader the row has a
    // format of its own.
    if (xf != 15) o |= 0x80;
    // The XF index shares its word with the flags below, so it is limited to 12 bits.
    std::uint16_t x = xf & 0x0FFF;
    if (h.Flags() & wb::TMMURowHeader::rhfThickTop) x |= 0x1000;
    if (h.Flags() & wb::TMMURowHeader::rhfThickBottom) x |= 0x2000;
    if (h.Flags() & wb::TMMURowHeader::rhfShowPhonetic) x |= 0x4000;
    Header(W, BIFFRECID_ROW, 16);
    W.u16le(static_cast<std::uint16_t>(row));
    W.u16le(0);
    W.u16le(static_cast<std::uint16_t>(lastCol));
    W.u16le(static_cast<std::uint16_t>(h.Height() & 0x7FFF));
    W.u16le(0);
    W.u16le(0);
    W.u16le(o);
    W.u16le(x);
    FlushCells(W, false);
  }
  FlushCells(W, true);
  if (pastCount == 0) return;
  std::u16string rows = CommaList(past);
  if (pastCount > 5) rows += u" and " + core::u16(std::to_string(pastCount - 5)) + u" more";
  const bool one = pastCount == 1;
  SaveWarning(u"The .xls save leaves out " + std::u16string(one ? u"row " : u"rows ") + rows + u" of sheet \"" +
              Sheet_->Name + u"\", past the last row (" + core::u16(std::to_string(lastRow + 1)) +
              u") of the file format, with " + (one ? u"its height and format" : u"their heights and formats"));
}

// Writes the used area with its first row and column and the ones after its last: A1:C10 becomes
// rows 0 and 10, columns 0 and 3. A sheet without cells gives zeros throughout.
void TXLSWriteXLS::WriteDIMENSIONS() {
  wb::TXLSCellArea dim;
  Sheet_->GetDimension(dim);
  std::uint32_t r1 = 0, r2 = 0;
  std::uint16_t c1 = 0, c2 = 0;
  if (wb::CellAreaAssigned(dim)) {
    r1 = static_cast<std::uint32_t>(std::min(dim.Row1, 0xFFFF));
    // An area reaching the last row or beyond ends at 65536, which needs the 32-bit field of
    // BIFF8.
    r2 = dim.Row2 > 0xFFFF ? 0x10000u : static_cast<std::uint32_t>(dim.Row2 + 1);
    c1 = static_cast<std::uint16_t>(std::min(dim.Col1, 0xFF));
    c2 = dim.Col2 > 0xFF ? 0x100 : static_cast<std::uint16_t>(dim.Col2 + 1);
  }
  std::uint8_t b[14] = {};
  if (BIFF5_) {
    core::store_le16(b, static_cast<std::uint16_t>(r1));
    // BIFF5 has 16-bit rows, in which 65536 would wrap to 0 and make the area look empty.
    core::store_le16(b + 2, static_cast<std::uint16_t>(std::min<std::uint32_t>(r2, 0xFFFF)));
    core::store_le16(b + 4, c1);
    core::store_le16(b + 6, c2);
    WriteRecordData(BIFFRECID_DIMENSIONS, 10, b);
    return;
  }
  core::store_le32(b, r1);
  core::store_le32(b + 4, r2);
  core::store_le16(b + 8, c1);
  core::store_le16(b + 10, c2);
  WriteRecordData(BIFFRECID_DIMENSIONS, 14, b);
}

}  // namespace biff
