#include "biff/reader/xls_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "biff/biff_error.h"
#include "biff/chart/chart_model.h"
#include "biff/document/biff5_document.h"
#include "biff/drawing/escher_drawing.h"
#include "biff/drawing/shape_objects.h"
#include "biff/formula_encoder/external_names.h"
#include "biff/formulas/biff8_decoder.h"
#include "biff/reader/read_ahead.h"
#include "biff/reader/reader_records.h"
#include "biff/stream/body_reader.h"
#include "biff/stream/file_kind.h"
#include "biff/stream/xls_crypt.h"
#include "core/codepage.h"
#include "core/input_file.h"
#include "core/unicode.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_format_editor.h"
#include "workbook/cell_references.h"
#include "workbook/cell_store.h"
#include "workbook/colors.h"
#include "workbook/error_manager.h"
#include "workbook/manager.h"
#include "workbook/shared_strings.h"
#include "workbook/sheet_names.h"
#include "workbook/style_sheet.h"
#include "workbook/workbook_data.h"
#include "workbook/worksheet_data.h"

namespace biff {

namespace wb = workbook;

namespace {

constexpr const char16_t* kOldFormulas = u"the formulas of BIFF2 to BIFF4 files keep only their cached values";

// A sheet without margin records prints with the margins of the format (not those of a new
// workbook): 0.75 in left and right, 1 in top and bottom, 0.5 in for the header and the footer.
// Its margins are thus always stated, and an .xlsx save writes them even when the records make
// every one 0.
void FormatMargins(wb::TXc12DataWorksheet* W) {
  if (!W) return;
  wb::TXc12PageMargins& m = W->PageMargins;
  m.left = m.right = 0.75;
  m.top = m.bottom = 1;
  m.header = m.footer = 0.5;
  m.Given = true;
}

}  // namespace

std::u16string TXLSReadXLS::RecordText() const {
  TRecordBody b(Body_, Header_.Length);
  const std::uint16_t id = Header_.RecID;
  // ARRAY and SHRFMLA start with the range of their formula; STRING names no cell.
  const bool range =
      id == BIFFRECID_ARRAY || id == BIFFRECID_ARRAY_2 || id == BIFFRECID_SHRFMLA || id == BIFFRECID_SHRFMLA_5;
  const bool cell = IsCellRecordId(id);
  std::u16string where;
  if (cell && id != BIFFRECID_STRING && id != BIFFRECID_STRING_2 && b.Has(0, range ? 6 : 4))
    where = u" at " + wb::ColRowToRefStr(range ? b.U8(4) : b.U16(2), b.U16(0));
  const std::string hex = "0x" + Hex(id, 4);
  return (cell ? u"Cell record " : u"Record ") + std::u16string(hex.begin(), hex.end()) + u" of sheet \"" +
         (Worksheet_ ? Worksheet_->Name : std::u16string()) + u"\"" + where;
}

void TXLSReadXLS::WarnCellRecord(const std::u16string& Why) {
  if (Warns()) Warn(RecordText() + u" is not read: " + Why, 2002);
}

bool TXLSReadXLS::Warns() const { return Said_ != nullptr || M_.Errors != nullptr; }

void TXLSReadXLS::Warn(const std::u16string& Text, int Code) const {
  if (Said_) Said_->emplace_back(Text, Code);
  else if (M_.Errors) M_.Errors->Warning(Text, Code);
}

void TXLSReadXLS::CellRecordTooLong(int Size) {
  // The cell is read from its fields. Bytes behind them that are whole records were taken into the
  // cell by a wrong length: the stream goes back to read them as records after this one.
  const int surplus = Header_.Length - Size;
  int pos = Size;
  // Zero bytes are padding, not records (id 0 is no record of a sheet from BIFF3 on).
  while (pos + 4 <= Header_.Length && core::load_le16(Body_ + pos) != 0 && core::load_le16(Body_ + pos) < 0x8000)
    pos += 4 + core::load_le16(Body_ + pos + 2);
  const bool records = pos == Header_.Length;
  if (records) Rewind_ = surplus;
  if (!Warns()) return;
  Warn(RecordText() + u" is " + core::u16(std::to_string(Header_.Length)) + u" bytes long where it has " +
           core::u16(std::to_string(Size)) + u": the " + core::u16(std::to_string(surplus)) +
           u" bytes behind its fields are " + (records ? u"read as the records they hold" : u"left out"),
       2002);
}

// ---- the reader

TXLSReadXLS::TXLSReadXLS(TBIFF5& Document)
    : Doc_(Document), M_(*Document.Manager()), Stream_(std::make_unique<TXLSStream>(Document.VBA())) {
  Stream_->SetWriteVBA(Document.WriteVBA);
}

TXLSReadXLS::~TXLSReadXLS() = default;

namespace {

void ReadDocument(TBIFF5& Doc, const core::ByteSpan* Data) {
  wb::TXc12Manager* manager = Doc.Manager();
  if (!manager) throw Exception("No workbook to read into");
  Doc.Clear();
  // The password belongs to the file read: the reader sets the one that opened it.
  Doc.Password.clear();
  manager->Clear();
  wb::ResetXc12Palette();
  // The reader adds the sheets it meets; until then the document has none of its own.
  TSheets& sheets = Doc.Sheets();
  TXLSReadXLS reader(Doc);
  reader.SkipDrawing = Doc.SkipDrawing;
  reader.MaxSheets = Doc.MaxSheets;
  reader.AheadFrom = Doc.AheadFrom;
  Doc.SheetsReadAhead = 0;
  try {
    reader.Read(Data);
  } catch (...) {
    if (sheets.Count() == 0) sheets.Add(0);
    manager->IsReading = false;
    throw;
  }
  if (sheets.Count() == 0) sheets.Add(0);
  if (manager->Worksheets->Count() == 0) {
    wb::TXc12DataWorksheet* w = manager->Worksheets->Add(1);
    w->Name = sheets.Items(0)->Name();
  }
  // The table's lookup hash is built when a string is first added after the read (the
  // component's after-read builds it too): building it here as well would do it twice.
  if (Doc.OnAfterRead) Doc.OnAfterRead(Doc);
}

}  // namespace

void ReadXLSFile(TBIFF5& Document, const std::u16string& FileName) {
  Document.SetFilename(FileName);
  ReadDocument(Document, nullptr);
}

void ReadXLSStream(TBIFF5& Document, core::ByteSpan Data) { ReadDocument(Document, &Data); }

void TXLSReadXLS::Reset() {
  SheetIndex_ = -1;
  BoundsheetPos_ = -1;
  SheetNames_.Clear();
  SheetNameSet_.clear();
  BoundsheetNameSet_.clear();
  SheetTypes_.clear();
  Unnamed_.clear();
  Biff5ExternSheets_.clear();
  Biff5Names_.clear();
  Biff5Called_.clear();
  Biff5Operand_.clear();
  Shared_.clear();
  Arrays_.clear();
  Rewind_ = 0;
  Biff2XFFormats_.clear();
  Biff2Styles_.clear();
  Ixfe_ = -1;
  SheetOffsets_.clear();
  BofPos_ = -1;
  Ahead_.reset();
  Early_.reset();
  PendingRows_.clear();
  PendingRows_.reserve(kPendingBlockRows);
  KnownXF_ = KnownXF2_ = KnownXFCount_ = -1;
  InCustomView_ = false;
  CountryRead_ = false;
  InSheet_ = false;
  MacroSheet_ = false;
  Finished_ = false;
  Worksheet_ = nullptr;
}

void TXLSReadXLS::Read(const core::ByteSpan* Data) {
  Reset();
  Data_ = Data;
  Stream_->SetExtraObjects(&Doc_.KeptStorages());
  if (Data) Stream_->SetInputStream(*Data);
  struct Closer {
    TXLSStream& S;
    ~Closer() {
      try {
        S.Close();
      } catch (...) {
      }
    }
  } closer{*Stream_};
  // The cells read are in the store however the read ends.
  struct CellsPlacer {
    TXLSReadXLS& R;
    ~CellsPlacer() {
      try {
        R.FlushCells();
      } catch (...) {
      }
      R.Appender_.reset();
      R.AppenderSheet_ = nullptr;
    }
  } placer{*this};
  const std::u16string& fn = Doc_.Filename();
  const TExcelVersion v = Stream_->Open(core::utf16_to_file_name(fn));
  if (v == xvNone) {
    // A file (bytes given are read as a compound file) of neither a compound file nor BIFF records:
    // what it looks like says more than that.
    std::uint8_t head[kFileKindHead];
    const core::InputFile file(core::utf16_to_file_name(fn));
    throw Exception(NotAWorkbookMessage(core::ByteSpan(head, file.read_some(0, head, sizeof head)), file.size()));
  }
  if (M_.Errors)
    for (const auto& d : Stream_->DamagedStreams())
      M_.Errors->Warning(BookText() + u": its stream \"" + d.path + u"\" is damaged (" + core::u16(d.cause) +
                             (d.cut_short ? u"): it is read as far as the damage, and what follows is lost"
                                          : u"): the stream is left out of the workbook and of its saves"),
                         2002);
  if (Stream_->ByteOrderReversed() && M_.Errors)
    M_.Errors->Warning(BookText() +
                           u": the byte order mark of its compound file header is reversed (FE FF): the "
                           u"file is read as the little-endian file the rest of it is",
                       2002);
  Version_ = static_cast<std::uint8_t>(v);
  // A BIFF4 worksheet is saved as BIFF4 files are however its records are read: the document of a
  // BIFF5 file, saved as BIFF8.
  Doc_.SetVersion(Version_ == 4 ? 5 : Version_);
  Doc_.VersionRead = Version_;
  M_.SetVersion(static_cast<wb::TExcelVersion>(Version_ >= 6 ? wb::xvExcel97 : wb::xvExcel50));
  Buf_.assign(static_cast<std::size_t>(Doc_.MaxRecordBody()), 0);
  Storage_ = &Doc_.Globals();
  if (Doc_.OnProgress) Doc_.OnProgress(Doc_, 0);

  TBIFFHeader h;
  const int n = Stream_->ReadHeader(h);
  if (n == 4 && h.RecID == BIFFRECID_BOF_4) {
    ReadBIFF4();
    return;
  }
  Stream_->Seek(0, 0);
  if (Version_ < 5) {
    // BIFF2/BIFF3 worksheet files number their formats by order, as BIFF4 files do.
    Biff4Formats_.assign(wb::Xc12LegacyNumberFormats.begin(), wb::Xc12LegacyNumberFormats.end());
    Biff4FormatBase_ = M_.StyleSheet->NumberFormats->Count();
  }
  if (Version_ == 5) GuessCodePage();
  M_.BeforeRead();
  BeginAheadThread();
  RecordLoop();
  Ahead_.reset();  // its thread ends; the parts not taken go
  Early_.reset();  // a thread never given a plan
  FlushCells();
  ApplyPendingRows();  // a stream that ends inside a worksheet
  ExternSheetsToWorksheets();
  Doc_.TakeTabIds();
  // Shapes refer to pictures by their position among the store's entries; entries without a
  // usable picture were dropped, so the references are renumbered.
  std::vector<int> indexes;
  Doc_.EscherGroup().GetFileIndexes(indexes);
  for (int i = 0; i < Doc_.Sheets().Count(); ++i)
    if (TEscherDrawing* d = Doc_.Sheets().Items(i)->DrawingIfAny()) d->RemapBlipIds(indexes);
  for (int i = 0; i < Doc_.SheetCharts().Count(); ++i)
    if (TEscherDrawing* d = Doc_.SheetCharts().GetItem(i).Drawing()) d->RemapBlipIds(indexes);
  M_.IsReading = false;
  if (Doc_.OnProgress) Doc_.OnProgress(Doc_, 100);
}

void TXLSReadXLS::ReadBodyCopy() {
  if (Header_.Length > Buf_.size()) Buf_.resize(Header_.Length);
  Body_ = Buf_.data();
  if (Header_.Length > 0 && Stream_->Read(Buf_.data(), Header_.Length) != Header_.Length)
    throw Exception("Unexpected end of file");
}

bool TXLSReadXLS::ReadNext(std::uint16_t Id1, std::uint16_t Id2, std::uint16_t& Id, std::vector<std::uint8_t>& Body) {
  const std::uint16_t next = Stream_->PeekRecordId();
  if (next != Id1 && next != Id2) return false;
  TBIFFHeader h;
  if (Stream_->ReadHeader(h) != 4) throw Exception("Unexpected end of file");
  Body.resize(h.Length);
  if (h.Length > 0 && Stream_->Read(Body.data(), h.Length) != h.Length) throw Exception("Unexpected end of file");
  Id = h.RecID;
  return true;
}

// The record number, id and stream position, then the fault on a line of its own (CR LF, so that
// the position and an error code never run together where a line end is dropped).
std::string TXLSReadXLS::RecordError(int Counter, const char* What) {
  return "Error on reading record # " + std::to_string(Counter) + ", " + Hex(Header_.RecID, 4) +
         " Offs: " + Hex(static_cast<unsigned>(Stream_->Position()), 8) + "\r\n" + What;
}

void TXLSReadXLS::RecordLoop() {
  int counter = 0;
  int last_percent = 0;
  const std::uint32_t size = Stream_->InputSize();
  // A stream that ends before any end-of-file record holds no whole part of the workbook (a cut or
  // damaged file, or an encrypted one whose rest does not decrypt): an error, not an empty workbook.
  bool sawEOF = false;
  while (true) {
    // The cell and row records of a worksheet, nearly every record of a large file, are read by a
    // loop of their own while they lie whole in the stream; the rest, and every record it leaves,
    // come here.
    if (InSheet_ && Worksheet_ && !Doc_.OnProgress && !InCustomView_) {
      if (Ahead_) TakeAhead(counter);
      CellRecords(counter);
    }
    const int got = Stream_->ReadHeader(Header_);
    if (got == 4 && LengthMayBeDamaged(Header_.RecID, Header_.Length, Version_) && DamagedLength()) {
      ++counter;
      continue;
    }
    // A sheet's last record cut short inside its body ends the stream as a cut between records does.
    const bool cutBody = got == 4 && InSheet_ && Worksheet_ && Stream_->BodyStart() + Header_.Length > size;
    if (got < 4 || cutBody) {
      const std::u16string book = BookText();
      // Without a single record there is nothing of a workbook to read: no sheet may be made up.
      if (counter == 0)
        throw Exception(core::utf16_to_utf8(book + u" holds no workbook: its workbook stream is empty"));
      // A worksheet file of BIFF2 or BIFF3 has no globals before its sheet: cut short, it is a worksheet.
      if (!sawEOF && !(Version_ < 5 && InSheet_ && Worksheet_))
        throw Exception(RecordError(counter, "Unexpected end of file before the end of the workbook"));
      // A worksheet cut short keeps what was read of it, and the user is told that the rest is lost. It
      // ends where its records end, so that a save writes it whole, with its EOF.
      if (InSheet_ && Worksheet_) {
        WarnSheetCutShort();
        EndSheet();
        Storage_->SetRecord(MakeIdLen(BIFFRECID_EOF, 0), nullptr);
      }
      // Sheets the globals list but the stream never reached would otherwise be lost without a word.
      const int missing = SheetNames_.Count() - 1 - BoundsheetPos_;
      if (missing > 0 && M_.Errors) {
        std::u16string names;
        for (int i = BoundsheetPos_ + 1; i < SheetNames_.Count(); ++i)
          names += (names.empty() ? u"\"" : u", \"") + SheetNames_.Get(i) + u"\"";
        M_.Errors->Warning(book + u" ends before " + (missing == 1 ? u"sheet " : u"sheets ") + names + u": what " +
                               (missing == 1 ? u"it" : u"they") + u" held is lost",
                           2002);
      }
      break;
    }
    if (Doc_.Abort) return;
    // Between substreams only a BOF may come: a sheet whose substream begins with another record is
    // damaged at its start. Its records are passed over to its EOF and the sheet stays empty, as
    // other readers leave it; read on, they would land in another sheet.
    if (sawEOF && !InSheet_ && !IsBOFRecordId(Header_.RecID) && BoundsheetPos_ + 1 < SheetNames_.Count()) {
      SkipDamagedSheet();
      if (BoundsheetPos_ >= SheetNames_.Count() - 1) break;
      ++counter;
      continue;
    }
    try {
      // No record has an id of 0x8000 or above. Such a record costs itself alone: its length still
      // leads to the next record.
      const bool badId = Header_.RecID >= 0x8000;
      const bool self_read = !badId && (IsBOFRecordId(Header_.RecID) || Header_.RecID == BIFFRECID_SST);
      if (Header_.RecID == BIFFRECID_SST && !sawEOF && !InSheet_ && SheetIndex_ < 0 && !InCustomView_)
        StartAheadAtSST();
      if (!self_read) ReadBody();
      if (Doc_.OnProgress && size > 0) {
        const int pct = static_cast<int>(std::nearbyint(static_cast<double>(Stream_->Position()) / size * 100.0));
        if (pct > last_percent) {
          last_percent = std::min(pct, 100);
          Doc_.OnProgress(Doc_, last_percent);
        }
      }
      if (badId) [[unlikely]] {
        if (InSheet_ && Worksheet_) WarnCellRecord(u"it is damaged (no record has its id)");
        else if (M_.Errors)
          M_.Errors->Warning(BookText() + u": record 0x" + core::u16(Hex(Header_.RecID, 4)) +
                                 u" of the workbook globals is not read: it is damaged (no record has its id)",
                             2002);
      } else if (InCustomView_) {
        if (self_read) ReadBody();  // skipped whole, the records after it stay in step
        if (Header_.RecID == BIFFRECID_USERSVIEWEND) InCustomView_ = false;
      } else {
        StoreRaw_ = true;
        if (Header_.RecID == BIFFRECID_EOF) {
          sawEOF = true;
          NameUnnamedSheets();
          const bool globals = !InSheet_ && SheetIndex_ < 0;
          RecEOF();
          StoreRaw_ = false;
          if (globals) AheadAtGlobalsEnd();
          if (!(SheetNames_.Count() > 0 && BoundsheetPos_ < SheetNames_.Count() - 1)) break;
        } else if (InSheet_ && Worksheet_ && !IsBOFRecordId(Header_.RecID) && Header_.RecID != BIFFRECID_FILEPASS) {
          HandleSheetRecord();
        } else {
          HandleRecord();
        }
        if (StoreRaw_ && Storage_) Storage_->Add(MakeIdLen(Header_.RecID, Header_.Length), Body_);
        if (Rewind_ > 0) [[unlikely]] {
          Stream_->Seek(-Rewind_, 1);
          Rewind_ = 0;
        }
        if (Finished_) break;
      }
    } catch (const std::exception& e) {
      throw Exception(RecordError(counter, e.what()));
    }
    PrevRecID_ = Header_.RecID;
    ++counter;
  }
  MarkBiff5Macros();
  // Globals that list no sheet, and no sheet of an older file: an empty sheet would be made up (a read
  // asked to end at the encryption record ends before the sheet list).
  if (!Finished_ && SheetNames_.Count() == 0 && SheetIndex_ < 0)
    throw Exception(core::utf16_to_utf8(BookText() + u" holds no sheet: its workbook globals list none"));
}

void TXLSReadXLS::CellRecords(int& Counter) {
  // What the loop above does for such a record, without the checks that cannot hold for it: the
  // stream is read plain, the record lies whole in it, and its length is one it may have. One
  // switch both admits a record and reads it: tested twice, the id cost a cell record as much
  // again as the tests around it.
  while (!Doc_.Abort) {
    const std::uint8_t* body = Stream_->PeekInPlace(Header_);
    if (!body || Header_.Length > kMaxRecordLength) return;
    const std::uint16_t id = Header_.RecID;
    // A reader ahead ends before a record it cannot read as the caller would, or once the caller
    // has reached its sheet: the caller reads on from there.
    if (Worker_ && (!AheadSafe(id, body, Header_.Length) || Asked_->load(std::memory_order_relaxed))) return;
    auto take = [&] {
      Stream_->TakeInPlace(Header_);
      Body_ = body;
      StoreRaw_ = true;
    };
    try {
      try {
        switch (id) {
          case BIFFRECID_LABELSST:
            take();
            RecLABELSST();
            break;
          case BIFFRECID_FORMULA:
            take();
            if (!RecFORMULAPlain()) RecFORMULA();
            break;
          case BIFFRECID_NUMBER:
            take();
            RecNUMBER();
            break;
          case BIFFRECID_RK_2:
          case BIFFRECID_RK:
            take();
            RecRK();
            break;
          case BIFFRECID_MULRK:
            take();
            RecMULRK();
            break;
          case BIFFRECID_BLANK:
            take();
            RecBLANK();
            break;
          case BIFFRECID_MULBLANK:
            take();
            RecMULBLANK();
            break;
          case BIFFRECID_BOOLERR:
            take();
            RecBOOLERR();
            break;
          case BIFFRECID_ROW:
            if (Header_.Length != 16) return;
            take();
            RecROW();
            break;
          case BIFFRECID_DBCELL:
            if (Worker_ && Doc_.OnAheadBlock) Doc_.OnAheadBlock(SheetIndex_, AheadBlocks_++, *Asked_);
            take();
            StoreRaw_ = false;  // made again by the writer
            break;
          default: return;
        }
      } catch (const Exception& e) {
        StoreRaw_ = false;
        Rewind_ = 0;
        WarnCellRecord(u"it is damaged (" + core::u16(e.what()) + u")");
      }
      if (StoreRaw_ && Storage_) Storage_->Add(MakeIdLen(id, Header_.Length), Body_);
      if (Rewind_ > 0) [[unlikely]] {
        Stream_->Seek(-Rewind_, 1);
        Rewind_ = 0;
      }
    } catch (const std::exception& e) {
      throw Exception(RecordError(Counter, e.what()));
    }
    PrevRecID_ = id;
    ++Counter;
  }
}

namespace {

// Whether a record of this id and length may begin here: the records a workbook stream holds most,
// each with a length it can have.
bool PlausibleRecord(std::uint16_t Id, int Length) {
  if (Length > kMaxRecordLength) return false;
  // clang-format off
  switch (Id) {
    case BIFFRECID_EOF: return Length == 0;
    case BIFFRECID_ROW: return Length == 16;
    case BIFFRECID_BOF_8: case BIFFRECID_BOF_4: case BIFFRECID_BOF_3: case BIFFRECID_BOF_2:
      return Length >= 4 && Length <= 20;
    case BIFFRECID_NUMBER: return Length == 14;
    case BIFFRECID_RK_2: case BIFFRECID_RK: case BIFFRECID_LABELSST: return Length == 10;
    case BIFFRECID_BLANK: return Length == 6;
    case BIFFRECID_BOOLERR: return Length == 8;
    case BIFFRECID_LABEL: case BIFFRECID_RSTRING: return Length >= 8;
    case BIFFRECID_MULRK: return Length >= 12 && (Length - 6) % 6 == 0;
    case BIFFRECID_MULBLANK: return Length >= 8 && Length % 2 == 0;
    case BIFFRECID_FORMULA: case BIFFRECID_FORMULA_3: case BIFFRECID_FORMULA_4: return Length >= 16;
    case BIFFRECID_STRING: return Length >= 3;
    case BIFFRECID_DBCELL: return Length >= 4 && Length % 2 == 0;
    case BIFFRECID_INDEX: return Length >= 12;
    case BIFFRECID_DIMENSIONS: return Length == 10 || Length == 14;
    case BIFFRECID_COLINFO: return Length == 11 || Length == 12;
    case BIFFRECID_WINDOW2: return Length == 10 || Length == 18;
    case BIFFRECID_SELECTION: return Length >= 9;
    case BIFFRECID_DEFAULTROWHEIGHT: return Length == 4;
    case BIFFRECID_DEFCOLWIDTH: return Length == 2;
    case BIFFRECID_MERGECELLS: return Length >= 2;
    case BIFFRECID_SHRFMLA: case BIFFRECID_SHRFMLA_5: case BIFFRECID_ARRAY: return Length >= 8;
    case BIFFRECID_MSODRAWING: case BIFFRECID_OBJ: case BIFFRECID_TXO: case BIFFRECID_HLINK: case BIFFRECID_NOTE:
      return Length >= 4;
    case BIFFRECID_FONT: return Length >= 15;
    case BIFFRECID_XF: return Length == 16 || Length == 20;
    case BIFFRECID_FORMAT: case BIFFRECID_BOUNDSHEET: case BIFFRECID_SST: case BIFFRECID_EXTSST: case BIFFRECID_STYLE:
    case BIFFRECID_NAME:
      return Length >= 2;
    case BIFFRECID_CODEPAGE: return Length == 2;
    case BIFFRECID_WINDOW1: return Length == 18;
    default: return false;
  }
  // clang-format on
}

}  // namespace

std::uint32_t TXLSReadXLS::NextPlausibleRecord(std::uint32_t From) {
  const std::uint32_t size = Stream_->InputSize();
  if (From >= size) return size;
  // Within the next megabyte: damage that leaves nothing plausible for longer ends the stream there.
  std::vector<std::uint8_t> window(std::min<std::uint32_t>(size - From, 1u << 20));
  Stream_->Seek(static_cast<int>(From), 0);
  window.resize(static_cast<std::size_t>(Stream_->Read(window.data(), static_cast<int>(window.size()))));
  const std::size_t n = window.size();
  for (std::size_t p = 0; p + 4 <= n; ++p) {
    const std::uint16_t id = core::load_le16(&window[p]);
    const int length = core::load_le16(&window[p + 2]);
    if (!PlausibleRecord(id, length)) continue;
    // A record and the one after it (or the stream's end): one plausible header alone is too easily
    // found by chance.
    const std::size_t next = p + 4 + static_cast<std::size_t>(length);
    if (From + next == size) return From + static_cast<std::uint32_t>(p);
    if (next + 4 > n) continue;
    const std::uint16_t id2 = core::load_le16(&window[next]);
    if (PlausibleRecord(id2, core::load_le16(&window[next + 2])) || (id2 == BIFFRECID_CONTINUE && id != BIFFRECID_EOF))
      return From + static_cast<std::uint32_t>(p);
  }
  return size;
}

bool TXLSReadXLS::DamagedLength() {
  const std::uint16_t id = Header_.RecID;
  const int length = Header_.Length;
  int fixed = -1;
  if (id == BIFFRECID_ROW && Version_ >= 3) fixed = 16;
  else if (id == BIFFRECID_EOF) fixed = 0;
  if (length <= kMaxRecordLength && (fixed < 0 || length == fixed)) return false;
  const std::uint32_t body = Stream_->BodyStart();
  const std::uint32_t header = body - 4;
  // A record of fixed size is read from its fields when the next record follows them.
  std::uint32_t next = NextPlausibleRecord(fixed >= 0 ? body + static_cast<std::uint32_t>(fixed) : body);
  // An EOF still ends its substream.
  const bool keep = id == BIFFRECID_EOF || (fixed >= 0 && next == body + static_cast<std::uint32_t>(fixed));
  if (M_.Errors) {
    const std::string where = "0x" + Hex(header, 8);
    const std::u16string of =
        InSheet_ && Worksheet_ ? u"sheet \"" + Worksheet_->Name + u"\"" : std::u16string(u"the workbook globals");
    const std::u16string size = length > kMaxRecordLength ? u", more than the 8224 bytes a record may hold"
                                                          : u" where it has " + core::u16(std::to_string(fixed));
    const std::u16string what = id == BIFFRECID_EOF ? u"it ends the substream"
                                : keep ? u"it is read from its " + core::u16(std::to_string(fixed)) + u" bytes"
                                       : u"it is left out";
    const std::u16string on = next >= Stream_->InputSize()
                                  ? u"no record follows that can be read: the stream ends there"
                                  : u"the read goes on at offset 0x" + core::u16(Hex(next, 8));
    M_.Errors->Warning(BookText() + u": record 0x" + core::u16(Hex(id, 4)) + u" at offset " + core::u16(where) +
                           u" of " + of + u" is " + core::u16(std::to_string(length)) + u" bytes long" + size +
                           u": it is damaged; " + what + u", and " + on,
                       2002);
  }
  if (keep) {
    // Read as the record it is, the stream behind its fields.
    Stream_->Seek(static_cast<int>(id == BIFFRECID_EOF ? next : body), 0);
    Header_.Length = static_cast<std::uint16_t>(fixed);
    return false;
  }
  Stream_->Seek(static_cast<int>(next), 0);
  return true;
}

std::u16string TXLSReadXLS::BookText() const {
  const std::u16string& file = Doc_.Filename();
  return file.empty() ? u"The workbook" : u"The file \"" + file + u"\"";
}

void TXLSReadXLS::HandleRecord() {
  const std::uint16_t id = Header_.RecID;
  // The cell and row records, nearly every record of a large sheet, before the search of the
  // switch below through its sparse ids.
  // clang-format off
  switch (id) {
    case BIFFRECID_LABELSST: return RecLABELSST();
    case BIFFRECID_FORMULA: return RecFORMULA();
    case BIFFRECID_NUMBER: return RecNUMBER();
    case BIFFRECID_RK_2: case BIFFRECID_RK: return RecRK();
    case BIFFRECID_MULRK: return RecMULRK();
    case BIFFRECID_ROW: return RecROW();
    default: break;
  }
  // clang-format on
  if (IsBOFRecordId(id)) return RecBOF();
  const bool b5 = Version_ >= 5;
  // clang-format off
  switch (id) {
    case BIFFRECID_DIMENSIONS_2:
      if (Version_ == 5) {
        StoreRaw_ = false;
        return;
      }
      return RecDIMENSIONS();
    case BIFFRECID_BLANK_2: case BIFFRECID_INTEGER_2: case BIFFRECID_NUMBER_2: case BIFFRECID_LABEL_2:
    case BIFFRECID_BOOLERR_2:
      return RecBIFF2Cell();
    case BIFFRECID_RSTRING: return RecRSTRING();
    case BIFFRECID_FORMULA: case BIFFRECID_FORMULA_3: case BIFFRECID_FORMULA_4: return RecFORMULA();
    case BIFFRECID_FILEPASS: return RecFILEPASS();
    case BIFFRECID_FONT: case BIFFRECID_FONT_3: return RecFONT();
    case BIFFRECID_CODEPAGE: return RecCODEPAGE();
    case BIFFRECID_FILESHARING:
      Doc_.FileSharing.assign(Body_, Body_ + Header_.Length);
      StoreRaw_ = false;
      return;
    case BIFFRECID_COLINFO: return RecCOLINFO();
    case BIFFRECID_RK_2: case BIFFRECID_RK: return RecRK();
    case BIFFRECID_BOUNDSHEET: return RecBOUNDSHEET();
    case BIFFRECID_PALETTE: return RecPALETTE();
    case BIFFRECID_MULRK: return RecMULRK();
    case BIFFRECID_MULBLANK: return RecMULBLANK();
    case BIFFRECID_DBCELL: case BIFFRECID_EXTSST: case BIFFRECID_USERBVIEW:
      StoreRaw_ = false;
      return;
    case BIFFRECID_XF: return RecXF();
    case BIFFRECID_XF_3: case BIFFRECID_XF_4: return RecXF34();
    case BIFFRECID_XF_2:
      StoreRaw_ = false;
      if (Version_ == 2) Biff2XFFormats_.push_back(TRecordBody(Body_, Header_.Length).U8(2) & 0x3F);
      return;
    case BIFFRECID_ROW_2:
      if (Version_ == 2) return RecROW();
      return RecSettings();
    case BIFFRECID_IXFE:
      StoreRaw_ = false;
      Ixfe_ = TRecordBody(Body_, Header_.Length).U16(0);
      return;
    case BIFFRECID_MERGECELLS: return RecMERGECELLS();
    case BIFFRECID_MSODRAWINGGROUP: case BIFFRECID_MSODRAWING: case BIFFRECID_MSODRAWINGSELECTION:
      return RecDrawing();
    case BIFFRECID_NOTE: return RecNOTE();
    case BIFFRECID_OBJ: return RecOlderOBJ();
    case BIFFRECID_SST: return RecSST();
    case BIFFRECID_CONDFMT: return RecCONDFMT();
    case BIFFRECID_DVAL: return RecDVAL();
    case BIFFRECID_FILTERMODE: case BIFFRECID_AUTOFILTERINFO: return RecAutoFilter();
    case BIFFRECID_CF: case BIFFRECID_DV: case BIFFRECID_AUTOFILTER:
      // A condition, validation or filter without the record that introduces it is stray data.
      StoreRaw_ = false;
      return;
    case BIFFRECID_LABELSST: return RecLABELSST();
    case BIFFRECID_USERSVIEWBEGIN:
      InCustomView_ = true;
      StoreRaw_ = false;
      return;
    case BIFFRECID_SUPBOOK: if (Version_ >= 6) return RecSUPBOOK(); return;
    case BIFFRECID_EXTERNNAME: case BIFFRECID_EXTERNNAME_3:
      if (Version_ >= 6) return RecEXTERNNAME();
      if (Version_ == 5) return RecEXTERNNAME5();
      return;
    case BIFFRECID_EXTERNSHEET:
      if (Version_ >= 6) return RecEXTERNSHEET();
      if (Version_ == 5) return RecEXTERNSHEET5();
      return;
    case BIFFRECID_XCT: return RecXCT();
    case BIFFRECID_NAME: case BIFFRECID_NAME_3:
      if (Version_ >= 6) return RecNAME();
      if (Version_ == 5) return RecNAME5();
      StoreRaw_ = false;
      return WarnOldName();
    case BIFFRECID_DIMENSIONS: return RecDIMENSIONS();
    case BIFFRECID_BLANK: return RecBLANK();
    case BIFFRECID_NUMBER: return RecNUMBER();
    case BIFFRECID_LABEL: return RecLABEL();
    case BIFFRECID_BOOLERR: return RecBOOLERR();
    case BIFFRECID_ROW: return RecROW();
    case BIFFRECID_INDEX:
      StoreRaw_ = false;
      return;
    case BIFFRECID_STYLE: return RecSTYLE();
    case BIFFRECID_FORMAT: return RecFORMAT();
    case BIFFRECID_FORMAT_2:
      if (Version_ < 4) return RecFORMAT();
      return;
    case BIFFRECID_SHRFMLA: case BIFFRECID_SHRFMLA_5: case BIFFRECID_ARRAY: case BIFFRECID_ARRAY_2:
    case BIFFRECID_STRING: case BIFFRECID_STRING_2:
      // Belongs to a formula the handler of which read it already; met alone it is stray data.
      StoreRaw_ = false;
      return WarnCellRecord(Version_ < 5 ? kOldFormulas : u"no formula cell before it refers to it");
    case 0x087D: ++ExtendedXFs_; StoreRaw_ = false; return;
    case 0x0892: ++ExtendedStyles_; StoreRaw_ = false; return;
    case 0x0896: Theme_ = true; StoreRaw_ = false; return;
    case 0x0863: case 0x087C: case 0x088C: case 0x088E: case 0x089A: case 0x089B: case 0x08A3:
      StoreRaw_ = false;
      return;
    default:
      (void)b5;
      return RecSettings();
  }
  // clang-format on
}

// A damaged record of a worksheet costs that record, not the workbook.
void TXLSReadXLS::HandleSheetRecord() {
  try {
    HandleRecord();
  } catch (const Exception& e) {
    StoreRaw_ = false;
    Rewind_ = 0;
    WarnCellRecord(u"it is damaged (" + core::u16(e.what()) + u")");
  }
}

// ---- substreams

void TXLSReadXLS::RecBOF() {
  BofPos_ = Stream_->Position() - 4;  // its body not read yet
  FlushCells();
  ApplyPendingRows();  // rows of a worksheet left without its EOF stay with it
  Shared_.clear();
  Arrays_.clear();
  MergedAreas_.clear();
  StoreRaw_ = false;
  ReadBody();
  TRecordBody b(Body_, Header_.Length);
  const std::uint16_t type = b.U16(2);
  if (InSheet_ && type != 0x0005) {
    // A substream inside a worksheet (an embedded chart) stays with the sheet's records, raw.
    Storage_->Add(MakeIdLen(Header_.RecID, Header_.Length), Body_);
    SkipSubstream(Storage_);
    return;
  }
  // A sheet's substream begins: every name of the globals is known, the globals' EOF or not.
  if (type != 0x0005) NameUnnamedSheets();
  switch (type) {
    case 0x0005: {
      if (Header_.Length > 256) throw Exception("Invalid BOF size");
      if (Header_.RecID == BIFFRECID_BOF_8) {
        const std::uint16_t vers = b.U16(0);
        // BIFF5 versions run from 0x0500 up: the workbook of an embedded chart object carries 0x0580.
        const std::uint8_t v = vers >= 0x0500 && vers < 0x0600 ? 5 : 6;
        if (v != Version_) {
          Version_ = v;
          Doc_.SetVersion(v);
          Doc_.VersionRead = v;
          M_.SetVersion(v >= 6 ? wb::xvExcel97 : wb::xvExcel50);
        }
      }
      if (Header_.Length >= 6) {
        // The body is changed before it is stored: it goes to the buffer first.
        if (Body_ != Buf_.data()) {
          if (Header_.Length > Buf_.size()) Buf_.resize(Header_.Length);
          std::memcpy(Buf_.data(), Body_, Header_.Length);
          Body_ = Buf_.data();
        }
        core::store_le16(Buf_.data() + 4, 6319);
      }
      Storage_ = &Doc_.Globals();
      Worksheet_ = nullptr;
      Storage_->SetRecord(MakeIdLen(Header_.RecID, Header_.Length), Body_);
      return;
    }
    case 0x0010:
    case 0x0040: {
      ++BoundsheetPos_;
      ++SheetIndex_;
      // A macro sheet holds cells as a worksheet does (its BOUNDSHEET made a worksheet of it); the
      // model has no macro sheets, so a save writes it as a worksheet.
      if (type == 0x0040 && M_.Errors)
        M_.Errors->Warning(BookText() + u": sheet \"" + TabName(BoundsheetPos_) +
                               u"\" is a macro sheet: it is read as a worksheet, and a save writes it as one",
                           2002);
      if (Version_ >= 5) {
        if (BoundsheetPos_ >= SheetNames_.Count()) throw Exception("Worksheet without BOUNDSHEET");
        if (SheetIndex_ >= M_.Worksheets->Count() || SheetIndex_ >= Doc_.Sheets().Count())
          throw Exception("Worksheet without BOUNDSHEET");
        Worksheet_ = M_.Worksheets->GetItem(SheetIndex_);
        TSheet* sheet = Doc_.Sheets().Items(SheetIndex_);
        sheet->StorageFilled = true;
        sheet->TabPosition = BoundsheetPos_;
        Storage_ = &sheet->Records();
        if (type == 0x0040 && Header_.Length >= 4) {
          // Kept as the BOF of the worksheet the model holds: a save writes the sheet as one throughout.
          std::vector<std::uint8_t> bof(Body_, Body_ + Header_.Length);
          core::store_le16(bof.data() + 2, 0x0010);
          Storage_->SetRecord(MakeIdLen(Header_.RecID, Header_.Length), bof.data());
        } else {
          Storage_->SetRecord(MakeIdLen(Header_.RecID, Header_.Length), Body_);
        }
        InSheet_ = true;
        NoStringTold_ = false;
        MacroSheet_ = type == 0x0040;
      } else {
        // Older files hold one worksheet and no BOUNDSHEET.
        if (M_.Worksheets->Count() <= SheetIndex_) {
          wb::TXc12DataWorksheet* w = M_.Worksheets->Add(SheetIndex_ + 1);
          w->Name = u"Sheet1";
        }
        if (Doc_.Sheets().Count() <= SheetIndex_) Doc_.Sheets().Add(0);
        Worksheet_ = M_.Worksheets->GetItem(SheetIndex_);
        TSheet* sheet = Doc_.Sheets().Items(SheetIndex_);
        sheet->StorageFilled = true;
        Storage_ = &sheet->Records();
        InSheet_ = true;
        NoStringTold_ = false;
      }
      FormatMargins(Worksheet_);
      return;
    }
    case 0x0006: {
      // A VBA module sheet of a BIFF5 file: its code lives in the file's VBA storage, and nothing of
      // its substream has a place in the workbook.
      ++BoundsheetPos_;
      // A BOUNDSHEET that called it a worksheet made a worksheet of it, which stays empty.
      if (BoundsheetPos_ < static_cast<int>(SheetTypes_.size()) &&
          (SheetTypes_[static_cast<std::size_t>(BoundsheetPos_)] & 2) == 0)
        ++SheetIndex_;
      if (M_.Errors)
        M_.Errors->Warning(BookText() + u": sheet \"" + TabName(BoundsheetPos_) +
                               u"\" is a VBA module sheet, which the workbook cannot hold: it is left out",
                           2002);
      SkipSubstream(nullptr);
      if (!(SheetNames_.Count() > 0 && BoundsheetPos_ < SheetNames_.Count() - 1)) Finished_ = true;
      return;
    }
    case 0x0020:
      // A chart sheet: a sheet of its own beside the worksheets. BIFF5 chart sheets are kept as
      // their records, to be written back in a BIFF5 file; older chart records are passed over
      // to their EOF.
      ++BoundsheetPos_;
      if (Version_ >= 6 && Header_.RecID == BIFFRECID_BOF_8) RecChartSheet();
      else if (Version_ == 5 && Header_.RecID == BIFFRECID_BOF_8) KeepChartSheet(Stream_->Position(), true);
      else SkipSubstream(nullptr);
      // A chart sheet as the last substream ends the read as any last EOF does.
      if (!(SheetNames_.Count() > 0 && BoundsheetPos_ < SheetNames_.Count() - 1)) Finished_ = true;
      return;
    case 0x0100: throw Exception("BIFF4 Workbook unhandled");
    case 0x8000:
      ++BoundsheetPos_;
      RecChartDataSheet();
      if (!(SheetNames_.Count() > 0 && BoundsheetPos_ < SheetNames_.Count() - 1)) Finished_ = true;
      return;
    default: return;
  }
}

// The names of BIFF2 to BIFF4 files are not read: the user hears which are gone.
void TXLSReadXLS::WarnOldName() {
  if (!M_.Errors) return;
  std::u16string name = u"a defined name";
  // BIFF3 and BIFF4: options, key, the name's length, the definition's size, then the name.
  if (Header_.RecID == BIFFRECID_NAME_3 && Header_.Length >= 6 && Header_.Length >= 6 + Body_[3] && !(Body_[0] & 0x20))
    name = u"the defined name \"" + std::u16string(Body_ + 6, Body_ + 6 + Body_[3]) + u"\"";
  M_.Errors->Warning(BookText() + u": " + name + u" of this BIFF" + core::u16(std::to_string(Version_)) +
                         u" file is left out (the names of BIFF2 to BIFF4 files are not read)",
                     2002);
}

void TXLSReadXLS::RecChartDataSheet() {
  std::u16string name = TabName(BoundsheetPos_);
  if (BoundsheetPos_ >= SheetNames_.Count() || name.empty() || SheetNameSet_.count(wb::UpperCaseW(name))) {
    int k = 1;
    while (SheetNameSet_.count(wb::UpperCaseW(name = u"Sheet" + core::u16(std::to_string(k))))) ++k;
  }
  SheetNameSet_.insert(wb::UpperCaseW(name));
  TSheet* sheet = nullptr;
  if (M_.Worksheets->Count() == 0 && Doc_.Sheets().Count() == 1 && !Doc_.Sheets().Items(0)->StorageFilled)
    sheet = Doc_.Sheets().Items(0);
  else sheet = Doc_.Sheets().Add(0);
  sheet->SetNameUnchecked(name);
  sheet->StorageFilled = true;
  sheet->TabPosition = BoundsheetPos_;
  wb::TXc12DataWorksheet* w = M_.Worksheets->Add(M_.Worksheets->Count() + 1);
  w->Name = name;
  SheetIndex_ = M_.Worksheets->Count() - 1;
  Worksheet_ = w;
  FormatMargins(w);
  Storage_ = &sheet->Records();
  // Kept as the BOF of a worksheet: a save writes the sheet as one.
  if (Header_.Length >= 4) {
    std::vector<std::uint8_t> bof(Body_, Body_ + Header_.Length);
    core::store_le16(bof.data() + 2, 0x0010);
    Storage_->SetRecord(MakeIdLen(Header_.RecID, Header_.Length), bof.data());
  }
  InSheet_ = true;
  NoStringTold_ = false;
  if (M_.Errors)
    M_.Errors->Warning(BookText() + u": sheet \"" + name +
                           u"\" is the data sheet of a chart (the workbook of an embedded chart object): its cells "
                           u"are read into a worksheet; the chart is left out",
                       2002);
  // Of the sub-stream only the cells have a place in a worksheet; the chart's records are passed over.
  int depth = 1;
  while (depth > 0) {
    if (Stream_->ReadHeader(Header_) < 4) break;
    if (Header_.RecID >= 0x8000) throw Exception("Bad record in file");
    ReadBody();
    if (IsBOFRecordId(Header_.RecID)) ++depth;
    else if (Header_.RecID == BIFFRECID_EOF) --depth;
    else if (depth == 1 && Header_.RecID >= BIFFRECID_BLANK_2 && Header_.RecID <= BIFFRECID_BOOLERR_2) {
      try {
        RecBIFF2Cell();
      } catch (const Exception& e) {
        WarnCellRecord(u"it is damaged (" + core::u16(e.what()) + u")");
      }
    }
  }
  EndSheet();
  Storage_->SetRecord(MakeIdLen(BIFFRECID_EOF, 0), nullptr);
}

std::u16string TXLSReadXLS::TabName(int Tab) const {
  return Tab >= 0 && Tab < SheetNames_.Count() ? SheetNames_.Get(Tab) : core::u16(std::to_string(Tab + 1));
}

std::pair<std::u16string, std::uint8_t> TXLSReadXLS::ChartSheetTab() const {
  if (BoundsheetPos_ < 0 || BoundsheetPos_ >= SheetNames_.Count()) return {u"Chart", 0};
  return {SheetNames_.Get(BoundsheetPos_), static_cast<std::uint8_t>(SheetNames_.GetObject(BoundsheetPos_))};
}

void TXLSReadXLS::RecChartSheet() {
  const auto [name, hidden] = ChartSheetTab();
  TSheetCharts& charts = Doc_.SheetCharts();
  const int start = Stream_->Position();
  const int before = charts.Count();
  try {
    TSheetChart& sheet = charts.ReadChartSheet(*Stream_, name, BoundsheetPos_, core::ByteSpan(Body_, Header_.Length));
    // A stray END ends the tree before the sub-stream's EOF: the rest would be taken for records
    // of the workbook.
    if (!sheet.Root().Last() || sheet.Root().Last()->RecordId != chrEOF) throw Exception("Chart sheet without EOF");
    sheet.Hidden = hidden;
    return;
  } catch (const std::exception&) {
    // Records that do not read as a chart are kept as they stand and written back unchanged,
    // rather than failing the whole file.
    while (charts.Count() > before) charts.Delete(charts.Count() - 1);
  }
  KeepChartSheet(start, false);
}

void TXLSReadXLS::KeepChartSheet(int Start, bool Biff5) {
  const auto [name, hidden] = ChartSheetTab();
  TSheetCharts& charts = Doc_.SheetCharts();
  Stream_->Seek(Start, 0);
  std::vector<std::pair<std::uint16_t, core::Bytes>> raw;
  raw.emplace_back(Header_.RecID, core::Bytes(Body_, Body_ + Header_.Length));
  int depth = 1;
  TBIFFHeader h;
  while (depth > 0) {
    if (Stream_->ReadHeader(h) < 4) break;
    if (h.RecID >= 0x8000) throw Exception("Bad record in file");
    core::Bytes body(h.Length);
    if (h.Length > 0 && Stream_->Read(body.data(), h.Length) != h.Length) throw Exception("Unexpected end of file");
    if (IsBOFRecordId(h.RecID)) ++depth;
    if (h.RecID == BIFFRECID_EOF) --depth;
    raw.emplace_back(h.RecID, std::move(body));
  }
  for (const auto& r : raw)
    if (r.first == chrMSODRAWING) Doc_.EscherGroup().KeepPictureCounts = true;
  TSheetChart& sheet = charts.AddRaw(name, BoundsheetPos_, std::move(raw));
  sheet.Hidden = hidden;
  sheet.Biff5 = Biff5;
}

int TXLSReadXLS::WorksheetOfTab(int Tab) const {
  if (Tab < 0) return Tab;
  int charts = 0;
  const int known = std::min(Tab, static_cast<int>(SheetTypes_.size()));
  for (int k = 0; k < known; ++k) charts += (SheetTypes_[static_cast<std::size_t>(k)] & 2) != 0;
  if (Tab < static_cast<int>(SheetTypes_.size()) && (SheetTypes_[static_cast<std::size_t>(Tab)] & 2)) return -1;
  return Tab - charts;
}

void TXLSReadXLS::ExternSheetsToWorksheets() {
  if (std::none_of(SheetTypes_.begin(), SheetTypes_.end(), [](std::uint8_t T) { return (T & 2) != 0; })) return;
  TExternalNames& x = Doc_.ExternalNames();
  const int tabs = static_cast<int>(SheetTypes_.size());
  for (TExtSheetEntry& e : x.ExtSheets) {
    if (e.SupBook < 0 || e.SupBook >= static_cast<int>(x.SupBooks.size()) ||
        !x.SupBooks[static_cast<std::size_t>(e.SupBook)]->IsSelf() || e.First >= 0xFFFE || e.Last >= 0xFFFE)
      continue;
    int first = e.First, last = e.Last;
    while (first <= last && first < tabs && WorksheetOfTab(first) < 0) ++first;
    while (last >= first && last < tabs && WorksheetOfTab(last) < 0) --last;
    if (first > last) {
      // Only chart sheets: no worksheet to refer to.
      e.First = e.Last = 0xFFFF;
      continue;
    }
    e.First = static_cast<std::uint16_t>(WorksheetOfTab(first));
    e.Last = static_cast<std::uint16_t>(WorksheetOfTab(last));
  }
}

void TXLSReadXLS::SkipSubstream(TRecordStorage* Store) {
  int depth = 1;
  TBIFFHeader h;
  // A stream that ends inside the substream (a file cut short there) leaves it open: what was kept of it
  // is closed by end records of its own, so that the sheet's records placed after it (its cells among
  // them) stay the sheet's in a save.
  const auto cut = [&] {
    for (; Store && depth > 0; --depth) Store->Add(MakeIdLen(BIFFRECID_EOF, 0), nullptr);
  };
  while (depth > 0) {
    if (Stream_->ReadHeader(h) < 4) return cut();
    if (h.RecID >= 0x8000) throw Exception("Bad record in file");
    if (h.Length > Buf2_.size()) Buf2_.resize(h.Length);
    if (h.Length > 0 && Stream_->Read(Buf2_.data(), h.Length) != h.Length) {
      if (Store) return cut();
      throw Exception("Unexpected end of file");
    }
    if (IsBOFRecordId(h.RecID)) ++depth;
    if (h.RecID == BIFFRECID_EOF) --depth;
    if (Store) Store->Add(MakeIdLen(h.RecID, h.Length), Buf2_.data());
  }
}

void TXLSReadXLS::SkipDamagedSheet() {
  ++BoundsheetPos_;
  if (BoundsheetPos_ < static_cast<int>(SheetTypes_.size()) &&
      (SheetTypes_[static_cast<std::size_t>(BoundsheetPos_)] & 2) == 0)
    ++SheetIndex_;
  if (M_.Errors)
    M_.Errors->Warning(BookText() + u": the substream of sheet \"" + TabName(BoundsheetPos_) +
                           u"\" begins with record 0x" + core::u16(Hex(Header_.RecID, 4)) +
                           u" where its BOF belongs: its records are passed over and the sheet is left empty",
                       2002);
  // To the EOF that ends it, past those of the substreams it holds; the end of the stream ends it too.
  TBIFFHeader h = Header_;
  int depth = 0;
  while (true) {
    if (h.Length > Buf2_.size()) Buf2_.resize(h.Length);
    if (h.Length > 0 && Stream_->Read(Buf2_.data(), h.Length) != h.Length) return;
    if (IsBOFRecordId(h.RecID)) ++depth;
    else if (h.RecID == BIFFRECID_EOF && depth-- == 0) return;
    if (Stream_->ReadHeader(h) < 4) return;
  }
}

void TXLSReadXLS::DefaultRowHeights() {
  const wb::TXc12SheetFormatPr& f = Worksheet_->SheetFormatPr;
  if (!(f.defaultRowHeight > 0)) return;
  const auto height = static_cast<std::uint16_t>(std::min(f.defaultRowHeight, 32767.0));
  wb::TXLSCellMMU& cells = Cells();
  // Row headers alone: no cursor over each row's cells.
  for (int row = 0, last = cells.LastRow(); row <= last; ++row) {
    if (row < static_cast<int>(RowRecords_.size()) && RowRecords_[static_cast<std::size_t>(row)]) continue;
    wb::TMMURowHeader h = cells.FindRow(row);
    if (!h) continue;
    h.SetHeight(height);
    if (f.zeroHeight) h.SetFlags(static_cast<std::uint8_t>(h.Flags() | wb::TMMURowHeader::rhfHidden));
  }
}

void TXLSReadXLS::WarnSheetCutShort() {
  if (M_.Errors)
    M_.Errors->Warning(
        BookText() + u" ends inside sheet \"" + Worksheet_->Name + u"\": what the sheet held after that is lost", 2002);
}

void TXLSReadXLS::RecEOF() {
  if (!InSheet_) WarnExtendedFormats();
  EndSheet();
  Storage_->SetRecord(MakeIdLen(Header_.RecID, Header_.Length), Body_);
}

// The theme and the extended cell formats (theme colours, tints, gradient fills) and styles are read past:
// the cells keep the colours their XF records give, and a save writes neither. Said once, at the end of
// the globals.
void TXLSReadXLS::WarnExtendedFormats() {
  std::vector<std::u16string> parts;
  const auto count = [](int N, const char16_t* One, const char16_t* Many) {
    return core::u16(std::to_string(N)) + u" " + (N == 1 ? One : Many);
  };
  if (Theme_) parts.push_back(u"its theme (THEME)");
  if (ExtendedXFs_ > 0)
    parts.push_back(u"the theme colours, tints and gradient fills of " +
                    count(ExtendedXFs_, u"cell format", u"cell formats") + u" (XFEXT)");
  if (ExtendedStyles_ > 0)
    parts.push_back(u"the extended properties of " + count(ExtendedStyles_, u"style", u"styles") + u" (STYLEEXT)");
  Theme_ = false;
  ExtendedXFs_ = ExtendedStyles_ = 0;
  if (parts.empty() || !M_.Errors) return;
  std::u16string what = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) what += (i + 1 == parts.size() ? u" and " : u", ") + parts[i];
  M_.Errors->Warning(BookText() + u": " + what +
                         u" are left out: cells keep the colours of their XF records, and a save writes them so",
                     2002);
}

void TXLSReadXLS::EndSheet() {
  FlushCells();
  ApplyPendingRows();
  if (Worksheet_ && !M_.DirectRead) DefaultRowHeights();
  WarnNotesWithoutCell();
  NotedObjects_.clear();
  RowRecords_.clear();
  InSheet_ = false;
  MacroSheet_ = false;
  Worksheet_ = nullptr;
}

// A note object whose NOTE record never came has no cell of its own: it stays the note of A1, where
// a note starts, and the user is told.
void TXLSReadXLS::WarnNotesWithoutCell() {
  if (!Worksheet_ || !M_.Errors || !TakesDrawings() || SheetIndex_ < 0 || SheetIndex_ >= Doc_.Sheets().Count()) return;
  TSheet& sheet = *Doc_.Sheets().Items(SheetIndex_);
  if (!sheet.HasShapes()) return;
  const TShapeGroupClientAnchor& root = sheet.Drawing().Root();
  for (int i = 0; i < root.GetCount(); ++i) {
    const TShape& shape = root.GetItem(i);
    if (!dynamic_cast<const TShapeOutsideMsoNote*>(shape.Outside.get()) || NotedObjects_.count(shape.ObjId())) continue;
    M_.Errors->Warning(BookText() + u": sheet \"" + Worksheet_->Name + u"\": note object " +
                           core::u16(std::to_string(shape.ObjId())) +
                           u" has no NOTE record to give its cell: it is read as the note of cell A1",
                       2002);
  }
}

void TXLSReadXLS::RecBOUNDSHEET() {
  StoreRaw_ = false;
  Doc_.Globals().SetPlaceholder(INTERNAL_PLACEHOLDER_GLOBALS_FIRST + 1);
  TRecordBody b(Body_, Header_.Length);
  std::u16string name;
  const std::uint8_t vis = b.U8(4) & 3;
  const std::uint8_t type = b.U8(5);
  if (Version_ >= 6) b.Unicode(7, b.U8(6), name);
  else name = Ansi(b, 7, b.U8(6));
  // Each sheet costs a sheet of the model; the limit keeps a file of repeated records from
  // allocating without bound.
  if (SheetNames_.Count() >= MaxSheets) throw Exception("Too many sheets in file");
  // An unnamed sheet is named once every name of the file is known (NameUnnamedSheets).
  if (name.empty()) {
    Unnamed_.push_back(SheetNames_.Count());
  } else {
    // Names compare as the format compares them, letter case aside, among sheets of every kind.
    std::u16string warning;
    name = wb::ReadSheetName(name, SheetNames_.Count() + 1, BoundsheetNameSet_, BookText() + u": sheet", warning);
    if (!warning.empty() && M_.Errors) M_.Errors->Warning(warning, 2002);
  }
  if (HasLoneSurrogate(name) && M_.Errors)
    M_.Errors->Warning(BookText() + u": sheet name \"" + name +
                           u"\" holds a lone UTF-16 surrogate, which text outside this format holds as U+FFFD",
                       2002);
  SheetNames_.AddObject(name, vis);
  SheetTypes_.push_back(type);
  SheetOffsets_.push_back(b.U32(0));
  if ((type & 2) == 0) {
    TSheet* sheet = nullptr;
    // The document starts with one sheet; the first BOUNDSHEET takes it over.
    if (M_.Worksheets->Count() == 0 && Doc_.Sheets().Count() == 1 && !Doc_.Sheets().Items(0)->StorageFilled)
      sheet = Doc_.Sheets().Items(0);
    else sheet = Doc_.Sheets().Add(0);
    if (!name.empty()) {
      SheetNameSet_.insert(wb::UpperCaseW(name));
      sheet->SetNameUnchecked(name);
    }
    sheet->Hidden = static_cast<THiddenState>(vis);
    wb::TXc12DataWorksheet* w = M_.Worksheets->Add(M_.Worksheets->Count() + 1);
    w->Name = name;
    w->State = vis;  // BIFF numbers the states as the model does
    static_assert(static_cast<std::uint8_t>(THiddenState::hsHidden) == wb::ST_SheetState_::hidden &&
                  static_cast<std::uint8_t>(THiddenState::hsVeryHidden) == wb::ST_SheetState_::veryHidden);
  }
}

// A sheet the file leaves unnamed (the workbook of an embedded chart writes its one sheet so) gets
// "Sheet" and its number, or the next number no sheet of the file has: an empty name is no name a
// save may write.
void TXLSReadXLS::NameUnnamedSheets() {
  if (Unnamed_.empty()) return;
  std::vector<std::pair<std::u16string, int>> tabs;
  for (int i = 0; i < SheetNames_.Count(); ++i) tabs.emplace_back(SheetNames_.Get(i), SheetNames_.GetObject(i));
  for (const int tab : Unnamed_) {
    std::u16string name;
    for (int k = tab + 1; SheetNameSet_.count(wb::UpperCaseW(name = u"Sheet" + core::u16(std::to_string(k)))); ++k) {
    }
    tabs[static_cast<std::size_t>(tab)].first = name;
    if ((SheetTypes_[static_cast<std::size_t>(tab)] & 2) == 0) {
      // Worksheets take their places in the order of their BOUNDSHEET records, chart sheets none.
      int index = 0;
      for (int i = 0; i < tab; ++i) index += (SheetTypes_[static_cast<std::size_t>(i)] & 2) == 0;
      SheetNameSet_.insert(wb::UpperCaseW(name));
      M_.Worksheets->GetItem(index)->Name = name;
      Doc_.Sheets().Items(index)->SetNameUnchecked(name);
    }
    if (M_.Errors)
      M_.Errors->Warning(BookText() + u": sheet " + core::u16(std::to_string(tab + 1)) +
                             u" has no name: it is read as \"" + name + u"\"",
                         2002);
  }
  Unnamed_.clear();
  SheetNames_.Clear();
  for (const auto& [name, vis] : tabs) SheetNames_.AddObject(name, vis);
}

void TXLSReadXLS::RecFILEPASS() {
  StoreRaw_ = false;
  const core::ByteSpan body(Body_, Header_.Length);
  // Whatever the error manager does with an error, a file that was not decrypted stops here: its
  // encrypted rest must not be parsed as records.
  auto fail = [this](int Code) {
    const std::u16string text = wb::XLSErrorTemplate(Code);
    if (M_.Errors) M_.Errors->Error(u"", Code);
    throw Exception(core::utf16_to_utf8(text));
  };
  // Only RC4 version 1.1 of BIFF8 is read. The kinds known but not read are named: a password the
  // user tries would not help, and "unknown" would send them looking for one.
  const TFilePassKind kind = Version_ < 6 ? TFilePassKind::XOR : FilePassKind(body);
  if (kind == TFilePassKind::XOR || kind == TFilePassKind::CryptoAPI) {
    const std::u16string text = std::u16string(u"The file is encrypted with ") +
                                (kind == TFilePassKind::XOR ? u"XOR obfuscation" : u"RC4 CryptoAPI encryption") +
                                u", which can not be decrypted here: a password will not open it";
    if (M_.Errors) M_.Errors->Error(text, 2002);
    throw Exception(core::utf16_to_utf8(text));
  }
  if (kind != TFilePassKind::RC4) fail(1002);
  if (M_.SkipDecryption) {
    // Asked not to decrypt: the read ends here, without a password error.
    Finished_ = true;
    return;
  }
  std::u16string password = M_.Password;
  const bool asks = Doc_.OnPassword || M_.PasswordEvent || !password.empty();
  if (asks) {
    if (Doc_.OnPassword) Doc_.OnPassword(password);
    if (M_.PasswordEvent) M_.PasswordEvent(&M_, password);
    if (password.empty()) fail(1003);
    if (!Stream_->SetReadPassword(body, password)) fail(1004);
  } else {
    password = kDefaultPassword;
    if (!Stream_->SetReadPassword(body, password)) fail(1003);
  }
  // Saved again, the workbook is encrypted with the password that opened it.
  Doc_.Password = password;
}

void TXLSReadXLS::GuessCodePage() {
  // The globals up to their EOF: a CODEPAGE record settles it; else the character set most of the
  // fonts name.
  std::map<int, int> counts;
  TBIFFHeader h;
  std::vector<std::uint8_t> font(16);
  while (Stream_->ReadHeader(h) == 4) {
    if (h.RecID == BIFFRECID_CODEPAGE || h.RecID == BIFFRECID_EOF || h.RecID == BIFFRECID_FILEPASS) {
      if (h.RecID == BIFFRECID_CODEPAGE) counts.clear();
      break;
    }
    if (h.RecID == BIFFRECID_FONT && h.Length >= 13) {
      if (Stream_->Read(font.data(), 13) != 13) break;
      if (const int cp = core::charset_codepage(font[12])) ++counts[cp];
      Stream_->Seek(h.Length - 13, 1);
    } else {
      Stream_->Seek(h.Length, 1);
    }
  }
  Stream_->Seek(0, 0);
  if (counts.empty()) return;
  const auto most =
      std::max_element(counts.begin(), counts.end(), [](const auto& A, const auto& B) { return A.second < B.second; });
  CodePage_ = most->first;
  Stream_->SetCodePage(CodePage_);
  if (M_.Errors)
    M_.Errors->Warning(BookText() + u" names no code page: its 8-bit texts are read in code page " +
                           core::u16(std::to_string(CodePage_)) + u", a guess from the character set of its fonts",
                       2002);
}

void TXLSReadXLS::RecCODEPAGE() {
  TRecordBody b(Body_, Header_.Length);
  CodePage_ = b.U16(0);
  if (CodePage_ == 0x8000) CodePage_ = 10000;  // Mac Roman
  if (CodePage_ == 0x8001) CodePage_ = 1252;   // Windows default
  if (CodePage_ == 367) CodePage_ = 1252;      // ASCII
  // 8-bit texts of BIFF8 are Latin-1 whatever the record says; older ones go through the page.
  if (Version_ < 6 && CodePage_ != 1200 && !core::codepage_supported(CodePage_)) {
    if (M_.Errors)
      M_.Errors->Warning(BookText() + u": its code page " + core::u16(std::to_string(CodePage_)) +
                             u" is not one this system converts: its 8-bit texts are read as Latin-1 and may be wrong",
                         2002);
    CodePage_ = 28591;
  }
  Stream_->SetCodePage(CodePage_);
  StoreRaw_ = false;
  if (Version_ >= 5) Storage_->SetRecord(MakeIdLen(Header_.RecID, Header_.Length), Body_);
}

std::u16string TXLSReadXLS::Ansi(const TRecordBody& B, int Offset, int Count) const {
  std::u16string s;
  B.Ansi(Offset, Count, CodePage_, s);
  return s;
}

std::u16string TXLSReadXLS::Ansi(std::string_view Bytes) const {
  // A BIFF5 file that claims UTF-16 still stores 8-bit text.
  return core::codepage_supported(CodePage_) ? core::codepage_to_utf16(CodePage_, Bytes) : core::widen_latin1(Bytes);
}

bool TXLSReadXLS::TakesDrawings() const { return Version_ >= 6 && !SkipDrawing; }

void TXLSReadXLS::RecDrawing() {
  StoreRaw_ = false;
  std::uint16_t id;
  if (TakesDrawings() && Header_.RecID == BIFFRECID_MSODRAWINGGROUP && !InSheet_) {
    // The drawing group: the record and its CONTINUE pieces joined.
    core::Bytes body(Body_, Body_ + Header_.Length);
    std::vector<std::pair<std::uint16_t, core::Bytes>> pieces;
    while (ReadNext(BIFFRECID_CONTINUE, BIFFRECID_MSODRAWINGGROUP, id, Buf2_)) {
      body.insert(body.end(), Buf2_.begin(), Buf2_.end());
      pieces.emplace_back(id, core::Bytes(Buf2_.begin(), Buf2_.end()));
    }
    try {
      Doc_.EscherGroup().ReadFromBuffer(body);
      Doc_.Globals().SetPlaceholder(INTERNAL_PLACEHOLDER_GLOBALS_FIRST + 3);
      return;
    } catch (const std::exception& e) {
      // A drawing group that does not read costs the drawings, not the workbook: the sheets'
      // drawings need its pictures and ids, so they stay raw too, written back as read with it.
      if (M_.Errors)
        M_.Errors->Warning(BookText() + u": its drawing group does not read (" + core::u16(e.what()) +
                               u"): the notes, pictures and charts of its sheets are left out of the workbook; an "
                               u".xls save writes their records as they were",
                           2002);
      Doc_.EscherGroup().Clear();
      SkipDrawing = true;
      Doc_.EscherGroup().KeepPictureCounts = true;
      Storage_->Add(MakeIdLen(Header_.RecID, Header_.Length), body.data());
      for (const auto& [piece, bytes] : pieces)
        Storage_->Add(MakeIdLen(piece, static_cast<std::uint16_t>(bytes.size())), bytes.data());
      return;
    }
  }
  if (TakesDrawings() && Header_.RecID == BIFFRECID_MSODRAWING && InSheet_ && SheetIndex_ >= 0 &&
      SheetIndex_ < Doc_.Sheets().Count()) {
    TSheet* sheet = Doc_.Sheets().Items(SheetIndex_);
    if (!sheet->HasShapes() && RawDrawingSheet_ != SheetIndex_) {
      // The drawing follows its MSODRAWING, OBJ, TXO and CONTINUE records itself and stops before
      // the first record that is not its own.
      TEscherDrawing& drawing = sheet->Drawing();
      drawing.OnShapeRead = [this, sheet](TEscherDrawing&, TShape& Shape) {
        auto* anchored = dynamic_cast<TShapeClientAnchor*>(&Shape);
        if (!anchored || !dynamic_cast<TShapeOutsideMsoChart*>(Shape.Outside.get())) return;
        // A chart whose records do not bind to the chart wrappers stays in the drawing as a raw
        // shape (written back as read) instead of failing the whole file.
        try {
          sheet->Charts().AddFromShape(*anchored);
        } catch (const std::exception& e) {
          if (M_.Errors)
            M_.Errors->Warning(u"A chart on sheet \"" + sheet->Name() + u"\" does not read (" + core::u16(e.what()) +
                                   u"): it is left out of the sheet's charts; an .xls save writes it as it was",
                               2002);
        }
      };
      const int after = Stream_->Position();
      try {
        drawing.ReadFromStream(*Stream_, core::ByteSpan(Body_, Header_.Length));
        drawing.OnShapeRead = nullptr;
        return;
      } catch (const std::exception& e) {
        // A drawing that does not read is kept as its raw records (written back as read) rather
        // than failing the whole file: the read goes on after its first record.
        if (M_.Errors) {
          // The shape reader puts its fault on a line of its own: the warning is one line.
          std::u16string why = core::u16(e.what());
          for (std::size_t at; (at = why.find_first_of(u"\r\n")) != std::u16string::npos;)
            why.replace(at, why[at] == u'\r' && at + 1 < why.size() && why[at + 1] == u'\n' ? 2 : 1, u": ");
          M_.Errors->Warning(u"The drawing of sheet \"" + sheet->Name() + u"\" does not read (" + why +
                                 u"): its notes, pictures and charts are left out of the workbook; an .xls save "
                                 u"writes its records as they were",
                             2002);
        }
        drawing.OnShapeRead = nullptr;
        if (sheet->ChartsIfAny()) sheet->Charts().Clear();
        drawing.Clear();
        Stream_->Seek(after, 0);
        RawDrawingSheet_ = SheetIndex_;
        Doc_.EscherGroup().KeepPictureCounts = true;
      }
    }
  }
  // Drawing records the document does not take (BIFF5, skipped drawings, a second drawing of a
  // sheet) stay raw, in order, for the writer. Their references to pictures are not seen.
  if (Header_.RecID == BIFFRECID_MSODRAWING) Doc_.EscherGroup().KeepPictureCounts = true;
  Storage_->Add(MakeIdLen(Header_.RecID, Header_.Length), Body_);
  while (Header_.RecID == BIFFRECID_MSODRAWINGGROUP &&
         ReadNext(BIFFRECID_CONTINUE, BIFFRECID_MSODRAWINGGROUP, id, Buf2_))
    Storage_->Add(MakeIdLen(id, static_cast<std::uint16_t>(Buf2_.size())), Buf2_.data());
}

void TXLSReadXLS::RecNOTE() {
  // BIFF2 to BIFF4 notes have the layout of BIFF5's.
  if (Version_ <= 5) return RecNOTE5();
  // A note of BIFF8 belongs to the text shape of the sheet drawing that has its object id; other
  // notes (notes without a drawing read) stay raw.
  if (!TakesDrawings() || !InSheet_ || SheetIndex_ < 0 || SheetIndex_ >= Doc_.Sheets().Count() ||
      !Doc_.Sheets().Items(SheetIndex_)->HasShapes())
    return;
  TRecordBody b(Body_, Header_.Length);
  if (!b.Has(0, 8)) return;
  StoreRaw_ = false;
  const int row = b.U16(0), col = b.U16(2), flags = b.U16(4), obj = b.U16(6);
  std::u16string author;
  if (b.Has(8, 2) && b.U16(8) > 0) b.Unicode(10, b.U16(8), author);
  Doc_.Sheets().Items(SheetIndex_)->Drawing().SetNote(col, row, author, obj, flags);
  NotedObjects_.insert(obj);
}

void TXLSReadXLS::RecOlderOBJ() {
  // An OBJ that reaches here is no drawing's (a drawing reads its own). One of the older form, as BIFF5
  // writes objects and some producers put them in a BIFF8 stream, stays raw for an .xls save of its
  // version, but the sheet's drawing does not hold it: its picture or chart is not among the sheet's.
  // One kept among the workbook globals' records is in no sheet's drawing at all: before the first
  // sheet, or after a substream the globals go on behind (they need not end with their EOF).
  const bool globals = Storage_ == &Doc_.Globals();
  if (!(globals || (InSheet_ && Worksheet_)) || !M_.Errors) return;
  const std::u16string object =
      OlderObjectName(core::Bytes(Body_, Body_ + Header_.Length),
                      globals ? u"the workbook globals" : u"sheet \"" + Worksheet_->Name + u"\"");
  if (object.empty()) return;
  M_.Errors->Warning(BookText() + u": " + object + u" is of the older form (an OBJ record without a drawing), which " +
                         (globals ? u"no sheet's drawing holds" : u"the sheet's drawing does not hold") +
                         u": it is kept as its records" +
                         (Version_ >= 6 ? u", which an .xls save writes back" : u", which a save leaves out"),
                     2002);
}

void TXLSReadXLS::RecNOTE5() {
  // The text, 8-bit in the file's code page, runs on in NOTE records whose row is 0xFFFF. The note
  // becomes a note shape of the sheet's drawing, as a BIFF8 note is, so that a save writes it.
  StoreRaw_ = false;
  if (!InSheet_ || SheetIndex_ < 0 || SheetIndex_ >= Doc_.Sheets().Count()) return;
  TRecordBody b(Body_, Header_.Length);
  const int row = b.U16(0), col = b.U16(2), length = b.U16(4);
  if (row == 0xFFFF) throw Exception("continued note without its start");
  CheckCell(col, row);
  std::string text(reinterpret_cast<const char*>(b.At(6, std::min(length, b.Length() - 6))),
                   static_cast<std::size_t>(std::min(length, b.Length() - 6)));
  std::uint16_t id;
  while (text.size() < static_cast<std::size_t>(length) && ReadNext(BIFFRECID_NOTE, BIFFRECID_NOTE, id, Buf2_)) {
    TRecordBody more(Buf2_.data(), static_cast<int>(Buf2_.size()));
    if (more.U16(0) != 0xFFFF) {
      // The next note: read it in its turn.
      Stream_->Seek(-static_cast<int>(Buf2_.size()) - 4, 1);
      break;
    }
    const int n = std::min<int>(more.U16(4), more.Length() - 6);
    text.append(reinterpret_cast<const char*>(more.At(6, n)), static_cast<std::size_t>(n));
  }
  if (text.size() < static_cast<std::size_t>(length))
    throw Exception("note text of " + std::to_string(length) + " characters holds " + std::to_string(text.size()));
  auto& note = static_cast<TShapeOutsideMsoNote&>(*Doc_.Sheets().Items(SheetIndex_)->Drawing().AddNote().Outside);
  note.Col = col;
  note.Row = row;
  note.SetText(Ansi(text));
}

void TXLSReadXLS::RecSTYLE() {
  StoreRaw_ = false;
  if (Version_ >= 6) Doc_.Styles().Add(Body_, Header_.Length);
}

}  // namespace biff

namespace biff {

// A BIFF4 worksheet file: one sheet; the cell, row, column, style and page setting records are read,
// formulas keep only their cached values, each name is warned of as left out, and nothing goes to the
// record storages.
void TXLSReadXLS::ReadBIFF4() {
  Biff4Formats_.assign(wb::Xc12LegacyNumberFormats.begin(), wb::Xc12LegacyNumberFormats.end());
  Biff4FormatBase_ = M_.StyleSheet->NumberFormats->Count();
  Biff4FormatCount_ = 0;
  Biff4FormatsStored_ = false;
  Stream_->Seek(0, 0);
  wb::TXc12DataWorksheet* w = M_.Worksheets->Add(1);
  w->Name = u"Sheet1";
  Worksheet_ = w;
  FormatMargins(w);
  SheetIndex_ = 0;
  if (Doc_.Sheets().Count() == 0) Doc_.Sheets().Add(0);
  Doc_.SetVersion(5);
  Version_ = 4;
  Doc_.VersionRead = 4;
  M_.SetVersion(wb::xvExcel50);
  int counter = 0;
  while (Stream_->ReadHeader(Header_) == 4) {
    bool read = false;  // the record's body is read: the next record follows
    try {
      if (Header_.Length > Buf_.size()) throw Exception("Record too long for BIFF4");
      ReadBody();
      read = true;
      StoreRaw_ = false;
      switch (Header_.RecID) {
        case BIFFRECID_EOF:
          FlushCells();
          ApplyPendingRows();
          if (!M_.DirectRead) DefaultRowHeights();
          return;
        case BIFFRECID_DEFAULTROWHEIGHT: RecDEFAULTROWHEIGHT(); break;
        case BIFFRECID_HEADER:
        case BIFFRECID_FOOTER: RecHeaderFooter(); break;
        case BIFFRECID_SETUP: RecSETUP(); break;
        case 0x0026:
        case 0x0027:
        case 0x0028:
        case 0x0029: RecMargin(); break;
        case BIFFRECID_CODEPAGE: RecCODEPAGE(); break;
        case BIFFRECID_1904: RecBookFlag(); break;  // the date system of every date of the file
        case BIFFRECID_PRINTHEADERS:
        case BIFFRECID_PRINTGRIDLINES:
        case BIFFRECID_GRIDSET:
        case BIFFRECID_HCENTER:
        case BIFFRECID_VCENTER: RecPrintOption(); break;
        case BIFFRECID_VPAGEBREAKS:
        case BIFFRECID_HPAGEBREAKS: RecPageBreaks(); break;
        case BIFFRECID_NAME_3: WarnOldName(); break;
        case BIFFRECID_NOTE: RecNOTE(); break;
        case BIFFRECID_COLINFO: RecCOLINFO(); break;
        case BIFFRECID_PALETTE: RecPALETTE(); break;
        case BIFFRECID_MULRK: RecMULRK(); break;
        case BIFFRECID_MULBLANK: RecMULBLANK(); break;
        case BIFFRECID_BLANK: RecBLANK(); break;
        case BIFFRECID_NUMBER: RecNUMBER(); break;
        case BIFFRECID_LABEL: RecLABEL(); break;
        case BIFFRECID_BOOLERR: RecBOOLERR(); break;
        case BIFFRECID_ROW: RecROW(); break;
        case BIFFRECID_FONT_3: RecFONT(); break;
        case BIFFRECID_RK: RecRK(); break;
        case BIFFRECID_FORMAT: RecFORMAT(); break;
        case BIFFRECID_XF_4: RecXF34(); break;
        case BIFFRECID_FORMULA_4: RecFORMULA(); break;
        default:
          if (Header_.RecID == BIFFRECID_ARRAY || Header_.RecID == BIFFRECID_TABLE) WarnCellRecord(kOldFormulas);
          else if (IsCellRecordId(Header_.RecID)) WarnCellRecord(u"not a record of BIFF4 worksheet files");
          break;
      }
    } catch (const std::exception& e) {
      // A damaged cell record costs that cell, as in the files of the other versions.
      if (!read || !IsCellRecordId(Header_.RecID)) throw Exception(RecordError(counter, e.what()));
      WarnCellRecord(u"it is damaged (" + core::u16(e.what()) + u")");
    }
    PrevRecID_ = Header_.RecID;
    ++counter;
  }
  // Cut short before its EOF: the cells read so far are kept, as of a worksheet of a workbook.
  WarnSheetCutShort();
  FlushCells();
  ApplyPendingRows();
  if (!M_.DirectRead) DefaultRowHeights();
}

}  // namespace biff
