// The writer's walk over the record storages, the sheet list, and the setting records of the
// workbook globals and of each sheet.
#include "biff/writer/xls_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "biff/chart/chart_model.h"
#include "biff/drawing/escher_drawing.h"
#include "biff/drawing/shape_objects.h"
#include "biff/stream/xls_crypt.h"
#include "core/codepage.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "workbook/biff_codecs.h"
#include "workbook/cell_references.h"
#include "workbook/format_settings.h"
#include "workbook/manager.h"

namespace biff {

namespace wb = workbook;

namespace {

// Halves to even, as the stored values have always been rounded.
int RoundEven(double V) { return static_cast<int>(std::nearbyint(V)); }

std::uint16_t Clamp16(double V) {
  const int r = RoundEven(V);
  return static_cast<std::uint16_t>(std::clamp(r, 0, 0xFFFF));
}

// Counts the EXTERNSHEET records of a BIFF5 file.
constexpr std::uint16_t kEXTERNCOUNT = 0x0016;

// Records a BIFF5 stream can carry when they come from a document that was not read from a BIFF5
// file: the records of the default tables that exist in both versions.
bool NeutralRecord(std::uint16_t Id) {
  switch (Id) {
    case BIFFRECID_EOF:
    case BIFFRECID_WINDOWPROTECT:
    case BIFFRECID_PROTECT:
    case BIFFRECID_HIDEOBJ:
    case BIFFRECID_FNGROUPCOUNT:
    case BIFFRECID_COUNTRY:
    case BIFFRECID_INTERFACEHDR:
    case BIFFRECID_MMS:
    case BIFFRECID_INTERFACEEND: return true;
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Sheet list

void TBoundsheetData::PatchPosition(TXLSStream& Stream) const {
  if (BodyPos < 0) throw Exception("Sheet has no BOUNDSHEET record");
  const int pos = Stream.Position();
  Stream.Seek(BodyPos, 0);
  Stream.WriteLong(pos);
  Stream.Seek(0, 2);
}

TBoundsheetData* TBoundsheetList::AddSheet(int Index, const std::u16string& Name, std::uint8_t SheetType,
                                           std::uint8_t Hidden) {
  auto d = std::make_unique<TBoundsheetData>();
  d->Kind = SheetType == 1 ? 2 : SheetType == 2 ? 3 : 0;
  d->SheetIndex = Index;
  d->Name = Name;
  d->Hidden = Hidden;
  Items_.push_back(std::move(d));
  return Items_.back().get();
}

TBoundsheetData* TBoundsheetList::AddChart(int Index, const std::u16string& Name) {
  auto d = std::make_unique<TBoundsheetData>();
  d->Kind = 1;
  d->SheetIndex = Index;
  d->Name = Name;
  Items_.push_back(std::move(d));
  return Items_.back().get();
}

TBoundsheetData* TBoundsheetList::FindSheet(int Index) const {
  for (const auto& d : Items_)
    if (d->Kind != 1 && d->SheetIndex == Index) return d.get();
  return nullptr;
}

TBoundsheetData* TBoundsheetList::FindChart(int Index) const {
  for (const auto& d : Items_)
    if (d->Kind == 1 && d->SheetIndex == Index) return d.get();
  return nullptr;
}

TBoundsheetData* TBoundsheetList::GetItem(int Index) const {
  if (Index < 0 || Index >= Count()) throw Exception("List index out of bounds");
  return Items_[static_cast<std::size_t>(Index)].get();
}

// ---------------------------------------------------------------------------------------------
// Writer

namespace {

// Checked before the writer binds its reference to the workbook.
workbook::TXc12Manager& WorkbookOf(const TBIFF5& Doc) {
  if (!Doc.Manager()) throw Exception("Document has no workbook");
  return *Doc.Manager();
}

}  // namespace

TXLSWriteXLS::TXLSWriteXLS(TBIFF5& Doc) : Doc_(Doc), Manager_(WorkbookOf(Doc)) {}

TXLSWriteXLS::~TXLSWriteXLS() = default;

void TXLSWriteXLS::WriteWordRecord(std::uint16_t Id, std::uint16_t Value) {
  Stream_->WriteHeader(Id, 2);
  Stream_->WriteWord(Value);
}

void TXLSWriteXLS::WriteBoolRecord(std::uint16_t Id, bool Value) { WriteWordRecord(Id, Value ? 1 : 0); }

void TXLSWriteXLS::WriteEmptyRecord(std::uint16_t Id) { Stream_->WriteHeader(Id, 0); }

void TXLSWriteXLS::WriteFILEPASS() {
  std::uint8_t body[kFilePassSize];
  Stream_->InitEncryption(body, Doc_.Password);
  Stream_->WriteHeader(BIFFRECID_FILEPASS, kFilePassSize);
  Stream_->Write(body, kFilePassSize);
  // The record that follows FILEPASS stays in clear; a workbook without one gets the usual block.
  if (Doc_.Globals().IndexOf(BIFFRECID_INTERFACEHDR) < 0) {
    WriteWordRecord(BIFFRECID_INTERFACEHDR, 1200);
    WriteWordRecord(BIFFRECID_MMS, 0);
    WriteEmptyRecord(BIFFRECID_INTERFACEEND);
  }
}

void TXLSWriteXLS::WriteBuffer(std::uint16_t Id, int Len) { WriteRecordData(Id, Len, Buffer_.data()); }

void TXLSWriteXLS::WriteRecordData(std::uint16_t Id, int Len, const void* Data) {
  if (Len < 0 || Len > Doc_.MaxRecordBody()) throw Exception(core::format("Record %.4X too long", Id));
  Stream_->WriteHeader(Id, static_cast<std::uint16_t>(Len));
  if (Len > 0) Stream_->Write(Data, Len);
}

void TXLSWriteXLS::SyncSheets() {
  // The legacy sheet list follows the workbook's sheets one to one; a workbook built through the
  // programming interface may have more sheets than the document was told about.
  const int n = Manager_.Worksheets->Count();
  if (n == 0) throw Exception("Workbook has no sheets");
  while (Doc_.Sheets().Count() < n) Doc_.Sheets().Add();
  while (Doc_.Sheets().Count() > n) Doc_.Sheets().Delete(Doc_.Sheets().Count() - 1, false);
}

bool TXLSWriteXLS::WritesChartSheet(int Index) const {
  // A chart sheet's records are of one version: those read from a BIFF5 file go only into a BIFF5
  // file, all others only into a BIFF8 file.
  return Doc_.SheetCharts().GetItem(Index).Biff5 == BIFF5_;
}

void TXLSWriteXLS::BuildBoundsheetList() {
  Boundsheets_.Clear();
  // Chart sheets stand where they stood among the worksheets of the file they came from; one
  // with a worksheet's own position is listed before that worksheet.
  TSheetCharts& charts = Doc_.SheetCharts();
  auto addChart = [&](int Chart) {
    if (WritesChartSheet(Chart)) {
      Boundsheets_.AddChart(Chart, charts.GetItem(Chart).Name)->Hidden = charts.GetItem(Chart).Hidden;
    } else if (Manager_.Errors) {
      Manager_.Errors->Warning(u"Chart sheet \"" + charts.GetItem(Chart).Name + u"\" was read from a " +
                                   (BIFF5_ ? u"BIFF8" : u"BIFF5") + u" file and can not be saved in a " +
                                   (BIFF5_ ? u"BIFF5" : u"BIFF8") + u" one: it is left out",
                               2002);
    }
  };
  int chart = 0;
  for (int i = 0; i < Doc_.Sheets().Count(); ++i) {
    for (; chart < charts.Count() && charts.GetItem(chart).SheetIndex <= Doc_.GetSheet(i)->TabPosition; ++chart)
      addChart(chart);
    wb::TXc12DataWorksheet* ws = Manager_.Worksheets->GetItem(i);
    // The workbook's own visibility of a sheet is the one the model holds.
    std::uint8_t hidden = ws->State;  // BIFF numbers the states as the model does
    static_assert(static_cast<std::uint8_t>(THiddenState::hsHidden) == wb::ST_SheetState_::hidden &&
                  static_cast<std::uint8_t>(THiddenState::hsVeryHidden) == wb::ST_SheetState_::veryHidden);
    if (hidden == wb::ST_SheetState_::visible) hidden = static_cast<std::uint8_t>(Doc_.GetSheet(i)->Hidden);
    Boundsheets_.AddSheet(i, ws->Name, 0, hidden);
  }
  for (; chart < charts.Count(); ++chart) addChart(chart);
}

void TXLSWriteXLS::CheckGridLimits() const {
  // A cell or a hyperlink the file format has no place for is refused before anything is written:
  // cutting the sheet silently would lose data behind a save that reports success.
  const int lastRow = BIFF5_ ? 16383 : wb::XLS_MAXROW97;
  for (int i = 0; i < Manager_.Worksheets->Count(); ++i) {
    wb::TXc12DataWorksheet& sheet = *Manager_.Worksheets->GetItem(i);
    // The first cell that does not fit is named, with its row or column.
    const auto refuse = [&](const char* What, int Col, int Row) {
      const std::string cell = What + core::utf16_to_utf8(wb::ColRowToRefStr(Col, Row));
      if (Row > lastRow)
        throw Exception(cell + core::format(" (row %d) of sheet \"", Row + 1) + core::utf16_to_utf8(sheet.Name) +
                        core::format("\" is past the last row (%d) of the file format", lastRow + 1));
      if (Col > wb::XLS_MAXCOL97)
        throw Exception(cell + core::format(" (column %d) of sheet \"", Col + 1) + core::utf16_to_utf8(sheet.Name) +
                        core::format("\" is past the last column (%d) of the file format", wb::XLS_MAXCOL97 + 1));
    };
    const wb::TXLSCellArea& dim = sheet.Cells->Dimension();
    if (wb::CellAreaAssigned(dim) && (dim.Row2 > lastRow || dim.Col2 > wb::XLS_MAXCOL97)) {
      wb::TXLSCellMMU& cells = *sheet.Cells;
      cells.BeginIterate(0);
      while (cells.IterNext()) refuse("Cell ", cells.IterCol(), cells.IterRow());
    }
    // Only the later format writes hyperlinks.
    if (!BIFF5_ && sheet.Hyperlinks)
      for (int k = 0; k < sheet.Hyperlinks->Count(); ++k) {
        const wb::TXc12Hyperlink& h = *sheet.Hyperlinks->GetItem(k);
        refuse("Hyperlink at cell ", h.GetCol1(), h.GetRow1());
        // A range running past the grid is written over the part that fits; the user is told, and
        // without an error manager to tell the write fails rather than store other bounds.
        const bool pastRow = h.GetRow2() > lastRow, pastCol = h.GetCol2() > wb::XLS_MAXCOL97;
        if (!pastRow && !pastCol) continue;
        const int r2 = std::min(h.GetRow2(), lastRow), c2 = std::min(h.GetCol2(), wb::XLS_MAXCOL97);
        std::u16string limits;
        if (pastRow) limits = core::utf8_to_utf16(core::format("the last row (%d)", lastRow + 1));
        if (pastCol)
          limits += (pastRow ? u" and " : u"") +
                    core::utf8_to_utf16(core::format("the last column (%d)", wb::XLS_MAXCOL97 + 1));
        const std::u16string what =
            u"Hyperlink at " + wb::AreaToRefStr(h.GetCol1(), h.GetRow1(), h.GetCol2(), h.GetRow2()) + u" of sheet \"" +
            sheet.Name + u"\" runs past " + limits + u" of the file format; written as " +
            wb::AreaToRefStr(h.GetCol1(), h.GetRow1(), c2, r2);
        SaveWarning(what);
      }
  }
}

void TXLSWriteXLS::WriteChartSheet(int Index) {
  if (!WritesChartSheet(Index)) return;
  Boundsheets_.FindChart(Index)->PatchPosition(*Stream_);
  Doc_.SheetCharts().WriteChartSheet(Index, *Stream_);
}

void TXLSWriteXLS::Write(core::Bytes* Out) {
  // A workbook read from a BIFF4 or BIFF5 file is saved as BIFF8: the model holds its formulas as
  // BIFF8 tokens and its formats as its own, which a BIFF5 save (cached values on a fixed style
  // block) would drop. The records it kept raw stay out of the BIFF8 file.
  if (Doc_.Version() == xvExcel50 && (Doc_.VersionRead == 4 || Doc_.VersionRead == 5)) Doc_.SetVersion(xvExcel97);
  BIFF5_ = Doc_.Version() == xvExcel50;
  if (Doc_.Version() < xvExcel50) throw Exception("Can not write Excel 2.1/3.0/4.0 files");
  // A BIFF2 or BIFF3 worksheet file leaves its records in a form no version written here holds (such
  // a workbook is saved as .xlsx): set to BIFF5 or BIFF8, its save would be unreadable.
  if (Doc_.VersionRead == 2 || Doc_.VersionRead == 3)
    throw Exception("Can not write Excel 2.1/3.0 files: the workbook was read from a BIFF" +
                    std::to_string(Doc_.VersionRead) + " file");
  // Only BIFF8 has the RC4 encryption: refuse rather than write in the clear a workbook that its
  // owner believes protected.
  if (!Doc_.Password.empty() && BIFF5_) throw Exception("Password protected workbooks can only be written as BIFF8");
  // The file layout of the style sheet is taken only when a read left its STYLE records and at
  // least the 16 XFs that layout numbers (XF 15 is the default cell format).
  FreshStyles_ = Doc_.Styles().Count() == 0 || Manager_.StyleSheet->XFs->Count() < 17;
  NamesWritten_ = false;
  ShowsAsDefault_.clear();
  LostFormats_ = {};
  LeftOutRecords_ = 0;
  LeftOutIds_.clear();
  OlderObjectNamed_ = false;
  EmbeddedDepth_ = 0;
  Buffer_.assign(static_cast<std::size_t>(Doc_.MaxRecordBody()), 0);
  SyncSheets();
  BuildBoundsheetList();
  for (int i = 0; i < Manager_.Worksheets->Count(); ++i) Manager_.Worksheets->GetItem(i)->Cells->CalcDimension();
  CheckGridLimits();
  PrepareSheetRules();
  PrepareNameFormulas();
  PrepareLongTexts();
  LongTextBase_ = -1;
  CutCells_.clear();

  // Every picture a shape refers to counts as used in the store written; the others are left out.
  Doc_.EscherGroup().ResetPictureCounts();
  for (int i = 0; i < Doc_.Sheets().Count(); ++i)
    if (TEscherDrawing* d = Doc_.Sheets().Items(i)->DrawingIfAny()) d->MarkUsedPictures();
  for (int i = 0; i < Doc_.SheetCharts().Count(); ++i)
    if (TEscherDrawing* d = Doc_.SheetCharts().GetItem(i).Drawing(); d && WritesChartSheet(i)) d->MarkUsedPictures();

  // Chart texts name their fonts by FONT record index, which only this write knows.
  struct FontHook {
    TBIFF5& D;
    ~FontHook() { D.FontToFile = nullptr; }
  } fontHook{Doc_};
  Doc_.FontToFile = [this](int Index) {
    return Index >= 0 && static_cast<std::size_t>(Index) < FontMap_.size() &&
                   FontMap_[static_cast<std::size_t>(Index)] >= 0
               ? FontMap_[static_cast<std::size_t>(Index)]
               : 0;
  };

  const bool globalsEmpty = Doc_.Globals().Count() == 0;
  Stream_ = std::make_unique<TXLSStream>(Doc_.VBA());
  Stream_->SetExtraObjects(&Doc_.KeptStorages());
  Stream_->SetOutputStream(Out);
  // The macro project is held in the form of BIFF8 files: a BIFF5 file does not read it.
  Stream_->SetWriteVBA(WritesVBA());
  Stream_->CreateFile(core::utf16_to_file_name(Doc_.Filename()), BIFF5_ ? xvExcel50 : xvExcel97);
  if (BIFF5_ && Doc_.WriteVBA && HasVBAProject())
    SaveWarning(
        u"The .xls save in BIFF5 leaves out the workbook's macro project: a BIFF5 file does not hold it in "
        u"the form it was read in");
  if (globalsEmpty) Doc_.Globals().UseDefaults();

  SheetIndex_ = -1;
  Sheet_ = nullptr;
  for (int k = 0; k < Doc_.Globals().Count(); ++k) {
    try {
      WriteGlobalRecord(k);
    } catch (const std::exception& E) {
      throw Exception(core::format("Error on writing record # %d: ", k) + E.what());
    }
  }
  WarnLeftOutRecords(u"the workbook globals");
  int chart = 0;
  for (int i = 0; i < Doc_.Sheets().Count(); ++i) {
    SheetIndex_ = i;
    Sheet_ = Manager_.Worksheets->GetItem(i);
    TSheet* sheet = Doc_.GetSheet(i);
    if (!sheet->StorageFilled || sheet->Records().Count() == 0) {
      sheet->Records().UseDefaults();
      sheet->StorageFilled = true;
    }
    // A chart sheet listed before this sheet goes before it, except one of the sheet's own position.
    for (; chart < Doc_.SheetCharts().Count() && Doc_.SheetCharts().GetItem(chart).SheetIndex < sheet->TabPosition;
         ++chart)
      WriteChartSheet(chart);
    Boundsheets_.FindSheet(i)->PatchPosition(*Stream_);
    RKCount_ = BlankCount_ = 0;
    RKFirst_ = RKLast_ = BlankFirst_ = BlankLast_ = -1;
    for (int k = 0; k < sheet->Records().Count(); ++k) WriteSheetRecord(k);
    if (BIFF5_) WarnBIFF5Formats();
    WarnLeftOutRecords(u"sheet \"" + Sheet_->Name + u"\"");
  }
  SheetIndex_ = -1;
  Sheet_ = nullptr;
  for (; chart < Doc_.SheetCharts().Count(); ++chart) WriteChartSheet(chart);
  // Everything was written in clear, sheet offsets patched: now the stream is encrypted in place.
  if (!Doc_.Password.empty()) Stream_->EncryptStream();
  if (WritesVBA()) Stream_->WriteVBA();
  Stream_->Close();
  Stream_.reset();
  Boundsheets_.Clear();
  RuleRecords_.clear();
}

void TXLSWriteXLS::WriteGlobalRecord(int Index) {
  TBIFFRecord* r = Doc_.Globals().Items(Index);
  switch (r->Id) {
    case BIFFRECID_BOF_8:
      if (BIFF5_) {
        const std::uint16_t bof[] = {0x0500, 0x0005, 3515, 1998};
        Stream_->WriteHeader(BIFFRECID_BOF_8, 8);
        for (std::uint16_t w : bof) Stream_->WriteWord(w);
      } else {
        if (OtherVersion()) WriteBIFF8BOF(0x0005);
        else Doc_.Globals().WriteRecord(Index, *Stream_);
        if (!Doc_.Password.empty()) WriteFILEPASS();
      }
      return;
    case BIFFRECID_PRECISION: WriteBoolRecord(r->Id, Manager_.Workbook->CalcPr.fullPrecision); return;
    case BIFFRECID_PASSWORD: WriteProtection(); return;
    case BIFFRECID_PROTECT:
      // Written once: with the PASSWORD that follows it where the globals hold one.
      if (Doc_.Globals().IndexOf(BIFFRECID_PASSWORD) < 0)
        WriteWordRecord(r->Id, Manager_.Workbook->WorkbookProtection.lockStructure ? 1 : 0);
      return;
    case BIFFRECID_1904: WriteBoolRecord(r->Id, Manager_.Workbook->WorkbookPr.date1904); return;
    case BIFFRECID_WINDOW1: WriteWINDOW1(); return;
    case BIFFRECID_BACKUP: WriteBoolRecord(r->Id, Manager_.Workbook->WorkbookPr.backupFile); return;
    case BIFFRECID_WRITEACCESS: WriteWRITEACCESS(); return;
    case BIFFRECID_OBPROJ:
      if (WritesVBA() && HasVBAProject()) WriteEmptyRecord(BIFFRECID_OBPROJ);
      return;
    case BIFFRECID_BOOKBOOL:
      WriteWordRecord(r->Id, static_cast<std::uint16_t>((Manager_.Workbook->WorkbookPr.updateLinks & 3) << 5));
      return;
    case BIFFRECID_TABID:
      if (!BIFF5_) WriteTABID();
      return;
    case BIFFRECID_REFRESHALL:
      if (!BIFF5_) WriteBoolRecord(r->Id, Manager_.Workbook->WorkbookPr.refreshAllConnections);
      return;
    case BIFFRECID_RECALCID: return;
    case BIFFRECID_CODEPAGE:
      // BIFF8 text is UTF-16 (1200); BIFF5 text is 8-bit in the library's code page.
      WriteWordRecord(r->Id, BIFF5_ ? static_cast<std::uint16_t>(wb::TFormatSettings::GetAnsiCodePage()) : 1200);
      return;
    case 0x8001:
      if (BIFF5_) WriteBIFF5Styles();
      else WriteStyleBlock();
      WritePALETTE();
      return;
    case 0x8002:
      for (int i = 0; i < Boundsheets_.Count(); ++i) WriteBOUNDSHEET(*Boundsheets_.GetItem(i));
      return;
    case 0x8003:
      if (!NamesWritten_ && !BIFF5_) {
        if (Doc_.ExternalNames().HasSupBooks()) WriteExternals();
        WriteNAMEs();
      } else if (BIFF5_ && Manager_.Workbook->DefinedNames->Count() > 0) {
        // Their definitions are BIFF8 tokens, which a BIFF5 file does not read.
        const int n = Manager_.Workbook->DefinedNames->Count();
        const std::u16string what = u"The .xls save in BIFF5 leaves out the " + core::utf8_to_utf16(std::to_string(n)) +
                                    (n == 1 ? u" defined name" : u" defined names") + u" of the workbook";
        SaveWarning(what);
      }
      return;
    case 0x8004:
      // The drawing group only with drawings (those kept raw after a failed read need it as
      // well), and only BIFF8 knows it.
      if (!BIFF5_ && Doc_.EscherGroup().HasDrawings()) {
        Stream_->BeginRecordLimit(8224);
        Doc_.EscherGroup().WriteToStream(*Stream_);
        Stream_->EndRecordLimit();
      }
      return;
    case 0x8005:
      if (!BIFF5_) WriteSST();
      return;
    default:
      if (OtherVersion() && !NeutralRecord(r->Id)) {
        if (!WarnOlderObjectLeftOut(*r, u"the workbook globals")) NoteLeftOutRecord(*r);
        return;
      }
      Doc_.Globals().WriteRecord(Index, *Stream_);
  }
}

void TXLSWriteXLS::WriteSheetRecord(int Index) {
  TSheet* sheet = Doc_.GetSheet(SheetIndex_);
  TBIFFRecord* r = sheet->Records().Items(Index);
  if (OtherVersion()) {
    // A substream inside the sheet (the chart of an older chart object) is left out whole, with
    // the object it belongs to: its BOF and EOF would end the sheet's substream in the file. The
    // sheet's own BOF is its first, which need not stand first: a worksheet file's records kept
    // as read (a BIFF2 FORMAT of a BIFF4 one) come before it.
    const auto after_own_bof = [&] {
      for (int i = 0; i < Index; ++i)
        if (IsBOFRecordId(sheet->Records().Items(i)->Id)) return true;
      return false;
    };
    if (EmbeddedDepth_ > 0 || (IsBOFRecordId(r->Id) && after_own_bof())) {
      if (IsBOFRecordId(r->Id)) ++EmbeddedDepth_;
      else if (r->Id == BIFFRECID_EOF) --EmbeddedDepth_;
      if (!OlderObjectNamed_) NoteLeftOutRecord(*r);
      return;
    }
    if (r->Id != BIFFRECID_IMDATA && r->Id != BIFFRECID_CONTINUE) OlderObjectNamed_ = false;
  }
  const wb::TXc12CalcPr& calc = Manager_.Workbook->CalcPr;
  const wb::TXc12PrintOptions& print = Sheet_->PrintOptions;
  switch (r->Id) {
    case BIFFRECID_BOF_8:
      if (BIFF5_) {
        const std::uint16_t bof[] = {0x0500, 0x0010, 3515, 1998};
        Stream_->WriteHeader(BIFFRECID_BOF_8, 8);
        for (std::uint16_t w : bof) Stream_->WriteWord(w);
      } else if (OtherVersion()) {
        WriteBIFF8BOF(0x0010);
      } else {
        sheet->Records().WriteRecord(Index, *Stream_);
      }
      return;
    case BIFFRECID_CALCCOUNT: WriteWordRecord(r->Id, static_cast<std::uint16_t>(calc.iterateCount & 0xFFFF)); return;
    case BIFFRECID_CALCMODE: WriteCALCMODE(); return;
    case BIFFRECID_REFMODE: WriteBoolRecord(r->Id, calc.refMode == wb::ST_RefMode_::A1); return;
    case BIFFRECID_DELTA: {
      std::uint8_t b[8];
      core::store_le_double(b, calc.iterateDelta);
      WriteRecordData(r->Id, 8, b);
      return;
    }
    case BIFFRECID_ITERATION: WriteBoolRecord(r->Id, calc.iterate); return;
    case BIFFRECID_PROTECT:
      // The protection records go where a PASSWORD stands; without one, where PROTECT stands.
      if (sheet->Records().IndexOf(BIFFRECID_PASSWORD) >= 0) return;
      if (Sheet_->SheetProtection.sheet || Sheet_->SheetProtection.password != 0) WriteProtection();
      return;
    case BIFFRECID_PASSWORD: WriteProtection(); return;
    case BIFFRECID_PRINTHEADERS: WriteBoolRecord(r->Id, print.headings); return;
    case BIFFRECID_PRINTGRIDLINES: WriteBoolRecord(r->Id, print.gridLines); return;
    case BIFFRECID_DEFCOLWIDTH:
      WriteDEFCOLWIDTH();
      WriteRuleRecords(RuleRecords_[static_cast<std::size_t>(SheetIndex_)].AutoFilter);
      return;
    case BIFFRECID_SAVERECALC: WriteBoolRecord(r->Id, calc.calcOnSave); return;
    case BIFFRECID_GUTS: WriteGUTS(); return;
    case BIFFRECID_WSBOOL: WriteWSBOOL(); return;
    case BIFFRECID_GRIDSET: WriteBoolRecord(r->Id, print.gridLinesSet); return;
    case BIFFRECID_HCENTER: WriteBoolRecord(r->Id, print.horizontalCentered); return;
    case BIFFRECID_VCENTER: WriteBoolRecord(r->Id, print.verticalCentered); return;
    case BIFFRECID_SETUP: WriteSETUP(); return;
    case BIFFRECID_DIMENSIONS: WriteDIMENSIONS(); return;
    case BIFFRECID_INDEX: return;
    case BIFFRECID_DEFAULTROWHEIGHT: WriteDEFAULTROWHEIGHT(); return;
    case BIFFRECID_WINDOW2: WriteWINDOW2(); return;
    case 0x8101: WritePageBreaks(); return;
    case 0x8102: WriteHeaderFooter(); return;
    case 0x8103: WriteMargins(); return;
    case 0x8104: WriteCOLINFOs(); return;
    case 0x8105:
      WriteROWs();
      WriteCells();
      for (int k = 0; k < sheet->TrailingRecords().Count(); ++k) {
        if (OtherVersion()) NoteLeftOutRecord(*sheet->TrailingRecords().Items(k));
        else sheet->TrailingRecords().WriteRecord(k, *Stream_);
      }
      // The drawing (with its OBJ, TXO and NOTE records) after the cells and before WINDOW2, where
      // the readers of other programs look for it.
      if (!BIFF5_ && sheet->HasShapes()) sheet->Drawing().WriteToStream(*Stream_);
      if (BIFF5_ && sheet->HasShapes()) WriteNOTEs5(sheet->Drawing());
      return;
    case 0x8106:
      WritePANE();
      WriteSELECTION();
      if (BIFF5_) {
        WarnLeftOutOfBIFF5();
      } else {
        WriteMERGEDCELLS();
        WriteRuleRecords(RuleRecords_[static_cast<std::size_t>(SheetIndex_)].CondFmts);
        WriteHLINKs();
        WriteRuleRecords(RuleRecords_[static_cast<std::size_t>(SheetIndex_)].Validations);
        WriteSHEETEXT();
        WriteFEATHDR();
      }
      return;
    case BIFFRECID_TABLE:
      // Written after the FORMULA of the table's first cell when that cell names the table.
      if (!BIFF5_ && !OtherVersion() && TableOfFormulaCell(*r)) return;
      [[fallthrough]];
    default:
      if (r->Id >= INTERNAL_PLACEHOLDER_SHEET_FIRST && r->Id <= INTERNAL_PLACEHOLDER_SHEET_LAST) return;
      if (OtherVersion() && !NeutralRecord(r->Id)) {
        if (!WarnOlderObjectLeftOut(*r, u"sheet \"" + Manager_.Worksheets->GetItem(SheetIndex_)->Name + u"\""))
          NoteLeftOutRecord(*r);
        return;
      }
      sheet->Records().WriteRecord(Index, *Stream_);
  }
}

bool TXLSWriteXLS::WarnOlderObjectLeftOut(const TBIFFRecord& R, const std::u16string& Where) {
  // A drawing object of a BIFF4 or BIFF5 file (a picture with its IMDATA, a button) has no BIFF8
  // form here: the user hears of it rather than finding it gone. The image data after a picture
  // named so is part of it, and so are the CONTINUE records after them.
  if ((R.Id == BIFFRECID_IMDATA || R.Id == BIFFRECID_CONTINUE) && OlderObjectNamed_) return true;
  OlderObjectNamed_ = false;
  if (R.Id != BIFFRECID_OBJ || !Manager_.Errors || BIFF5_) return false;
  const std::u16string object = OlderObjectName(R.Body, Where);
  if (object.empty()) return false;
  OlderObjectNamed_ = true;
  Manager_.Errors->Warning(u"The .xls save leaves out " + object + u": it was read from a BIFF" +
                               core::u16(std::to_string(Doc_.VersionRead)) +
                               u" file, whose objects a BIFF8 file does not hold",
                           2002);
  return true;
}

void TXLSWriteXLS::NoteLeftOutRecord(const TBIFFRecord& R) {
  // A record stating nothing but the defaults (all zero, as DSF or PROT4REV) loses nothing; a
  // CONTINUE is part of the record before it.
  if (R.Id == BIFFRECID_CONTINUE || std::all_of(R.Body.begin(), R.Body.end(), [](std::uint8_t B) { return B == 0; }))
    return;
  if (!BIFF5_) {
    // The names and external sheets of a BIFF5 file are read into the model, which the save
    // writes in BIFF8 form (EXTERNCOUNT only counts the EXTERNSHEET records); a sheet's copy of
    // the workbook's WINDOW1 is written as the globals' one.
    if (R.Id == BIFFRECID_NAME || R.Id == BIFFRECID_EXTERNSHEET || R.Id == kEXTERNCOUNT) return;
    if (R.Id == BIFFRECID_WINDOW1 && SheetIndex_ >= 0) {
      const int w = Doc_.Globals().IndexOf(BIFFRECID_WINDOW1);
      if (w >= 0 && Doc_.Globals().Items(w)->Body == R.Body) return;
    }
  }
  ++LeftOutRecords_;
  if (std::find(LeftOutIds_.begin(), LeftOutIds_.end(), R.Id) == LeftOutIds_.end()) LeftOutIds_.push_back(R.Id);
}

void TXLSWriteXLS::WarnLeftOutRecords(const std::u16string& Where) {
  const int n = LeftOutRecords_;
  std::u16string ids;
  for (std::uint16_t id : LeftOutIds_) ids += (ids.empty() ? u"" : u", ") + core::u16(core::format("0x%04X", id));
  const bool oneId = LeftOutIds_.size() == 1;
  LeftOutRecords_ = 0;
  LeftOutIds_.clear();
  if (n == 0) return;
  // A BIFF8 save of a BIFF4 or BIFF5 file writes back no record of the older version: those it
  // carries are written from the model. That save is the only one such a file has, so it is told
  // as the older objects are, never refused.
  if (!BIFF5_ && !Manager_.Errors) return;
  const std::u16string read = core::u16(std::to_string(BIFF5_ ? 8 : Doc_.VersionRead));
  SaveWarning(u"The .xls save" + std::u16string(BIFF5_ ? u" in BIFF5" : u"") + u" leaves out " +
              core::u16(std::to_string(n)) + (n == 1 ? u" record of " : u" records of ") + Where +
              (n == 1 ? u" that was kept as read" : u" that were kept as read") + u" from a BIFF" + read + u" file (" +
              (oneId ? u"id " : u"ids ") + ids +
              (BIFF5_ ? u"): a BIFF5 file does not hold " + std::u16string(n == 1 ? u"it" : u"them") + u" in that form"
                      : u"): the save writes no record of the older version back"));
}

bool TXLSWriteXLS::OtherVersion() const {
  return BIFF5_ ? Doc_.VersionRead != 5 : Doc_.VersionRead == 4 || Doc_.VersionRead == 5;
}

void TXLSWriteXLS::WriteBIFF8BOF(std::uint16_t Type) {
  std::uint8_t b[16];
  FillBIFF8BOF(b, Type);
  WriteRecordData(BIFFRECID_BOF_8, 16, b);
}

void TXLSWriteXLS::WriteBOUNDSHEET(TBoundsheetData& Entry) {
  static const std::uint8_t kTypes[] = {0x00, 0x02, 0x06, 0x01};
  Entry.BodyPos = Stream_->Position() + 4;
  core::ByteWriter w;
  w.u32le(0);
  w.u8(Entry.Hidden);
  w.u8(kTypes[Entry.Kind & 3]);
  const std::u16string what = u"The name of sheet \"" + Entry.Name + u"\"";
  if (BIFF5_) {
    const std::string name = FitBytes(Entry.Name, ToCodePage(Entry.Name, what), 255, what);
    w.u8(static_cast<std::uint8_t>(name.size()));
    w.raw_string(name);
  } else {
    const std::u16string name = Fit(Entry.Name, 255, what);
    w.u8(static_cast<std::uint8_t>(name.size()));
    w.u8(1);
    w.u16string_le(name);
  }
  WriteRecordData(BIFFRECID_BOUNDSHEET, static_cast<int>(w.size()), w.data().data());
}

// ---------------------------------------------------------------------------------------------
// Globals

void TXLSWriteXLS::WriteWRITEACCESS() {
  // The file-sharing user, else the name a read file's WRITEACCESS carried.
  const std::u16string& user = Manager_.Workbook->FileSharing.userName.empty()
                                   ? Manager_.Workbook->WriteAccess
                                   : Manager_.Workbook->FileSharing.userName;
  if (BIFF5_) {
    // BIFF5: a byte count and 8-bit characters, padded with spaces to 32 bytes.
    const std::string name = FitBytes(user, ToCodePage(user, u"The user name"), 31, u"The user name");
    std::uint8_t b[32];
    std::memset(b, 0x20, sizeof b);
    b[0] = static_cast<std::uint8_t>(name.size());
    std::memcpy(b + 1, name.data(), name.size());
    WriteRecordData(BIFFRECID_WRITEACCESS, 32, b);
    return;
  }
  // 112 bytes hold a count, the option byte and at most 54 UTF-16 characters; a longer name is cut
  // there instead of running past the body.
  const std::u16string name = Fit(user, 54, u"The user name");
  std::uint8_t b[112];
  std::memset(b, 0x20, sizeof b);
  core::store_le16(b, static_cast<std::uint16_t>(name.size()));
  b[2] = 1;
  for (std::size_t i = 0; i < name.size(); ++i) core::store_le16(b + 3 + 2 * i, name[i]);
  WriteRecordData(BIFFRECID_WRITEACCESS, 112, b);
}

void TXLSWriteXLS::WriteWINDOW1() {
  std::uint16_t v[9] = {100, 100, 10000, 7000, 0x0038, 0, 0, 1, 600};
  if (Manager_.Workbook->BookViews.Count() > 0) {
    const wb::TXc12BookView& bv = *Manager_.Workbook->BookViews.GetItems(0);
    v[0] = static_cast<std::uint16_t>(bv.xWindow);
    v[1] = static_cast<std::uint16_t>(bv.yWindow);
    v[2] = static_cast<std::uint16_t>(bv.windowWidth);
    v[3] = static_cast<std::uint16_t>(bv.windowHeight);
    std::uint16_t o = 0;
    if (bv.visibility == wb::ST_Visibility_::hidden || bv.visibility == wb::ST_Visibility_::veryHidden) o |= 0x0001;
    if (bv.minimized) o |= 0x0002;
    if (bv.showHorizontalScroll) o |= 0x0008;
    if (bv.showVerticalScroll) o |= 0x0010;
    if (bv.showSheetTabs) o |= 0x0020;
    if (bv.autoFilterDateGrouping) o |= 0x0040;
    v[4] = o;
    // An active or first tab past the sheet list would point readers at no sheet.
    const int last = Boundsheets_.Count() - 1;
    v[5] = static_cast<std::uint16_t>(std::clamp(bv.activeTab, 0, last));
    v[6] = static_cast<std::uint16_t>(std::clamp(bv.firstSheet, 0, last));
    v[7] = 1;
    v[8] = static_cast<std::uint16_t>(bv.tabRatio);
  }
  std::uint8_t b[18];
  for (int i = 0; i < 9; ++i) core::store_le16(b + 2 * i, v[i]);
  WriteRecordData(BIFFRECID_WINDOW1, 18, b);
}

void TXLSWriteXLS::WarnPasswordHash(const std::u16string& Algorithm, const std::u16string& Hash, bool Legacy,
                                    const std::u16string& What) {
  if (Hash.empty() || !Manager_.Errors) return;
  Manager_.Errors->Warning(u"The .xls save leaves out the " + (Algorithm.empty() ? u"" : Algorithm + u" ") +
                               u"password hash of " + What + u": it stays protected " +
                               (Legacy ? u"with its 16-bit password hash" : u"without a password"),
                           2002);
}

void TXLSWriteXLS::WriteProtection() {
  if (!Sheet_) {
    const wb::TXc12WorkbookProtection& p = Manager_.Workbook->WorkbookProtection;
    WarnPasswordHash(p.workbookAlgorithmName, p.workbookHashValue, p.workbookPassword != 0, u"the workbook");
    WarnPasswordHash(p.revisionsAlgorithmName, p.revisionsHashValue, p.revisionsPassword != 0,
                     u"the workbook's revisions");
    WriteWordRecord(BIFFRECID_PROTECT, p.lockStructure ? 1 : 0);
    WriteWordRecord(BIFFRECID_PASSWORD, static_cast<std::uint16_t>(p.workbookPassword & 0xFFFF));
    return;
  }
  const wb::TXc12SheetProtection& p = Sheet_->SheetProtection;
  // A sheet locked without a password is as protected as one with it.
  if (p.password != 0 || p.sheet) {
    WarnPasswordHash(p.algorithmName, p.hashValue, p.password != 0, u"sheet \"" + Sheet_->Name + u"\"");
    WriteWordRecord(BIFFRECID_PROTECT, 1);
    WriteBoolRecord(BIFFRECID_SCENPROTECT, p.scenarios);
    WriteBoolRecord(BIFFRECID_OBJPROTECT, p.objects);
    WriteWordRecord(BIFFRECID_PASSWORD, p.password);
  } else {
    WriteWordRecord(BIFFRECID_PROTECT, 0);
    WriteWordRecord(BIFFRECID_PASSWORD, 0);
  }
}

int TabIdCount(int Sheets, int MaxRecordBody) { return std::min(Sheets, MaxRecordBody / 2); }

void TXLSWriteXLS::WriteTABID() {
  // One id per sheet in tab order: the id a sheet read from a file had, a new one (past every id
  // read) for a sheet made since; a new document numbers its sheets 1, 2, ...
  const int n = TabIdCount(Boundsheets_.Count(), Doc_.MaxRecordBody());
  std::vector<int> ids(static_cast<std::size_t>(n), 0);
  int next = 1;
  for (int i = 0; i < n; ++i) {
    const TBoundsheetData& d = *Boundsheets_.GetItem(i);
    const int id = d.Kind == 1 ? Doc_.SheetCharts().GetItem(d.SheetIndex).TabId : Doc_.GetSheet(d.SheetIndex)->TabId;
    if (id > 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids[static_cast<std::size_t>(i)] = id;
    next = std::max(next, id + 1);
  }
  core::ByteWriter w;
  for (int id : ids) w.u16le(static_cast<std::uint16_t>(id > 0 ? id : next++));
  WriteRecordData(BIFFRECID_TABID, static_cast<int>(w.size()), w.data().data());
}

// ---------------------------------------------------------------------------------------------
// Sheet settings

void TXLSWriteXLS::WriteCALCMODE() {
  switch (Manager_.Workbook->CalcPr.calcMode) {
    case wb::ST_CalcMode_::manual: WriteWordRecord(BIFFRECID_CALCMODE, 0); break;
    case wb::ST_CalcMode_::auto_: WriteWordRecord(BIFFRECID_CALCMODE, 1); break;
    case wb::ST_CalcMode_::autoNoTable: WriteWordRecord(BIFFRECID_CALCMODE, 0xFFFF); break;
    default: break;
  }
}

// DEFCOLWIDTH counts characters without the cell's padding, as baseColWidth does; STANDARDWIDTH, which
// readers take before it, counts 1/256 of a character with the padding, as defaultColWidth does.
void TXLSWriteXLS::WriteDEFCOLWIDTH() {
  const std::int32_t w = Sheet_->SheetFormatPr.baseColWidth;
  if (w > 0) WriteWordRecord(BIFFRECID_DEFCOLWIDTH, Clamp16(w));
  const double standard = Sheet_->SheetFormatPr.defaultColWidth;
  if (standard > 0) WriteWordRecord(BIFFRECID_STANDARDWIDTH, Clamp16(std::min(standard * 256, 65535.0)));
}

void TXLSWriteXLS::WriteDEFAULTROWHEIGHT() {
  // The height and its flags as the sheet holds them, so that a file read and written again keeps
  // them (a height set by hand is the model's custom height).
  const wb::TXc12SheetFormatPr& f = Sheet_->SheetFormatPr;
  std::uint8_t b[4];
  if (f.defaultRowHeight > 0) {
    std::uint16_t options = 0;
    if (f.customHeight) options |= 1;
    if (f.zeroHeight) options |= 2;
    if (f.thickTop) options |= 4;
    if (f.thickBottom) options |= 8;
    core::store_le16(b, options);
    core::store_le16(b + 2, Clamp16(f.defaultRowHeight));
  } else {
    core::store_le16(b, 0);
    core::store_le16(b + 2, 255);
  }
  WriteRecordData(BIFFRECID_DEFAULTROWHEIGHT, 4, b);
}

void TXLSWriteXLS::WriteGUTS() {
  int rowLevel = 0;
  wb::TXLSCellMMU& cells = *Sheet_->Cells;
  cells.IterInit(-1);
  while (cells.IterNextRow()) {
    wb::TMMURowHeader h = cells.IterRowHeader();
    if (h) rowLevel = std::max(rowLevel, static_cast<int>(h.OutlineLevel()));
  }
  rowLevel = std::min(rowLevel, 7);
  int colLevel = 0;
  for (int i = 0; i < Sheet_->Columns.Count(); ++i)
    colLevel = std::max(colLevel, Sheet_->Columns.GetItem(i)->OutlineLevel);
  colLevel = std::min(colLevel, 7);
  std::uint8_t b[8] = {};
  core::store_le16(b + 4, static_cast<std::uint16_t>(rowLevel > 0 ? rowLevel + 1 : 0));
  core::store_le16(b + 6, static_cast<std::uint16_t>(colLevel > 0 ? colLevel + 1 : 0));
  WriteRecordData(BIFFRECID_GUTS, 8, b);
}

void TXLSWriteXLS::WriteWSBOOL() {
  std::uint16_t v = 0;
  if (Sheet_->SheetPr.PageSetUpPr.autoPageBreaks) v |= 0x0001;
  if (Sheet_->SheetPr.OutlinePr.applyStyles) v |= 0x0020;
  if (Sheet_->SheetPr.OutlinePr.summaryBelow) v |= 0x0040;
  if (Sheet_->SheetPr.OutlinePr.summaryRight) v |= 0x0080;
  if (Sheet_->SheetPr.PageSetUpPr.fitToPage) v |= 0x0100;
  WriteWordRecord(BIFFRECID_WSBOOL, v);
}

void TXLSWriteXLS::WriteSETUP() {
  const wb::TXc12PageSetup& s = Sheet_->PageSetup;
  std::uint16_t o = 0;
  if (s.pageOrder == wb::ST_PageOrder_::overThenDown) o |= 0x0001;
  // Orientation "default" is portrait: only landscape clears the portrait bit.
  if (s.orientation != wb::ST_Orientation_::landscape) o |= 0x0002;
  if (s.blackAndWhite) o |= 0x0008;
  if (s.draft) o |= 0x0010;
  if (s.useFirstPageNumber) o |= 0x0080;
  if (s.cellComments == wb::ST_CellComments_::asDisplayed) o |= 0x0020;
  if (s.cellComments == wb::ST_CellComments_::atEnd) o |= 0x0220;
  o |= static_cast<std::uint16_t>((s.errors & 3) << 10);  // numbered as BIFF numbers them
  std::uint8_t b[34];
  const std::int32_t words[] = {s.paperSize, s.scale, s.firstPageNumber, s.fitToWidth, s.fitToHeight};
  for (int i = 0; i < 5; ++i) core::store_le16(b + 2 * i, static_cast<std::uint16_t>(words[i] & 0xFFFF));
  core::store_le16(b + 10, o);
  core::store_le16(b + 12, static_cast<std::uint16_t>(s.horizontalDpi & 0xFFFF));
  core::store_le16(b + 14, static_cast<std::uint16_t>(s.verticalDpi & 0xFFFF));
  core::store_le_double(b + 16, Sheet_->PageMargins.header);
  core::store_le_double(b + 24, Sheet_->PageMargins.footer);
  core::store_le16(b + 32, static_cast<std::uint16_t>(s.copies & 0xFFFF));
  WriteRecordData(BIFFRECID_SETUP, 34, b);
}

void TXLSWriteXLS::WritePageBreaks() {
  auto write = [&](std::uint16_t Id, const wb::TXc12PageBreaks& Breaks) {
    if (Breaks.Count() == 0) return;
    // One record holds as many breaks as its body has room for (1370 in BIFF8); more continue in
    // further records of the same id.
    // A BIFF5 break is its row or column alone, without the span it covers.
    const int size = BIFF5_ ? 2 : 6;
    const int perRecord = (Doc_.MaxRecordBody() - 2) / size;
    for (int first = 0; first < Breaks.Count(); first += perRecord) {
      const int n = std::min(perRecord, Breaks.Count() - first);
      core::ByteWriter w;
      w.u16le(static_cast<std::uint16_t>(n));
      for (int i = first; i < first + n; ++i) {
        const wb::TXc12Break& b = *Breaks.GetItem(i);
        w.u16le(static_cast<std::uint16_t>(b.id));
        if (BIFF5_) continue;
        w.u16le(static_cast<std::uint16_t>(b.min));
        w.u16le(static_cast<std::uint16_t>(b.max));
      }
      WriteRecordData(Id, static_cast<int>(w.size()), w.data().data());
    }
  };
  write(BIFFRECID_HPAGEBREAKS, Sheet_->RowBreaks);
  write(BIFFRECID_VPAGEBREAKS, Sheet_->ColBreaks);
}

void TXLSWriteXLS::WriteShortText(std::uint16_t Id, const std::u16string& Text, const std::u16string& What) {
  if (Text.empty()) {
    WriteEmptyRecord(Id);
    return;
  }
  core::ByteWriter w;
  if (BIFF5_) {
    const std::string s = FitBytes(Text, ToCodePage(Text, What), 255, What);
    w.u8(static_cast<std::uint8_t>(s.size()));
    w.raw_string(s);
    w.u8(0);
  } else {
    const std::u16string t = Fit(Text, 255, What);
    w.u16le(static_cast<std::uint16_t>(t.size()));
    w.u8(1);
    w.u16string_le(t);
  }
  WriteRecordData(Id, static_cast<int>(w.size()), w.data().data());
}

void TXLSWriteXLS::WriteHeaderFooter() {
  // The reader fills the first-page texts; when only the odd-page texts are set (a workbook built
  // through the programming interface or read from .xlsx), those are what every page shows.
  const wb::TXc12HeaderFooter& hf = Sheet_->HeaderFooter;
  const std::u16string sheet = u" of sheet \"" + Sheet_->Name + u"\"";
  WriteShortText(BIFFRECID_HEADER, hf.firstHeader.empty() ? hf.oddHeader : hf.firstHeader, u"The header" + sheet);
  WriteShortText(BIFFRECID_FOOTER, hf.firstFooter.empty() ? hf.oddFooter : hf.firstFooter, u"The footer" + sheet);
}

std::u16string TXLSWriteXLS::Fit(const std::u16string& Text, std::size_t Max, const std::u16string& What) {
  if (Text.size() <= Max) return Text;
  WarnCut(What, Text.size(), u" characters", Max);
  return Text.substr(0, Max);
}

std::string TXLSWriteXLS::FitBytes(const std::u16string& Text, const std::string& Bytes, std::size_t Max,
                                   const std::u16string& What) {
  if (Bytes.size() <= Max) return Bytes;
  WarnCut(What, Bytes.size(), u" bytes", Max);
  return CutToFit(Text, Bytes, Max);
}

std::string TXLSWriteXLS::CutToFit(const std::u16string& Text, const std::string& Bytes, std::size_t Max) {
  if (Bytes.size() <= Max) return Bytes;
  // The longest run of whole characters whose bytes fit, found by halves: cutting the bytes could
  // keep half of a double-byte character, which makes the whole text unreadable to other programs.
  const int codePage = wb::TFormatSettings::GetAnsiCodePage();
  auto encode = [&](std::size_t N) {
    return core::utf16_to_codepage(codePage, std::u16string_view(Text).substr(0, N));
  };
  std::size_t lo = 0, hi = std::min(Text.size(), Max);  // every character takes a byte at least
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (encode(mid).size() <= Max) lo = mid;
    else hi = mid - 1;
  }
  // Nor half of a surrogate pair.
  if (lo > 0 && lo < Text.size() && Text[lo - 1] >= 0xD800 && Text[lo - 1] <= 0xDBFF) --lo;
  return encode(lo);
}

void TXLSWriteXLS::WarnCut(const std::u16string& What, std::size_t Length, const char16_t* Unit, std::size_t Max) {
  const std::u16string what = What + u" holds " + core::utf8_to_utf16(std::to_string(Length)) + Unit +
                              u", more than its .xls record holds: the .xls save keeps the first " +
                              core::utf8_to_utf16(std::to_string(Max));
  SaveWarning(what);
}

std::string TXLSWriteXLS::ToCodePage(const std::u16string& Text, const std::u16string& What) {
  bool lossy = false;
  std::string s = core::utf16_to_codepage(wb::TFormatSettings::GetAnsiCodePage(), Text, &lossy);
  if (!lossy) return s;
  const std::u16string what = What + u" holds characters code page " +
                              core::utf8_to_utf16(std::to_string(wb::TFormatSettings::GetAnsiCodePage())) +
                              u" lacks: the .xls save writes \"?\" for each";
  SaveWarning(what);
  return s;
}

bool TXLSWriteXLS::HasVBAProject() const {
  return (Doc_.VBA() && Doc_.VBA()->HasProject()) ||
         (Doc_.KeptStorages().Storage() && Doc_.KeptStorages().Storage()->find(u"_VBA_PROJECT_CUR"));
}

bool TXLSWriteXLS::WritesVBA() const { return Doc_.WriteVBA && !BIFF5_; }

void TXLSWriteXLS::SaveWarning(const std::u16string& What) const {
  if (!Manager_.Errors) throw Exception(core::utf16_to_utf8(What));
  Manager_.Errors->Warning(What, 2002);
}

std::u16string TXLSWriteXLS::CommaList(const std::vector<std::u16string>& Names) {
  std::u16string list;
  for (const std::u16string& name : Names) list += (list.empty() ? u"" : u", ") + name;
  return list;
}

void TXLSWriteXLS::WarnLeftOutOfBIFF5() {
  const wb::TXc12DataWorksheet& sheet = *Sheet_;
  std::vector<std::u16string> parts;
  auto count = [&](int N, const char16_t* One, const char16_t* Many) {
    if (N > 0) parts.push_back(core::utf8_to_utf16(std::to_string(N)) + u" " + (N == 1 ? One : Many));
  };
  count(sheet.MergedCells ? sheet.MergedCells->Count() : 0, u"merged cell range", u"merged cell ranges");
  count(sheet.ConditionalFormats ? sheet.ConditionalFormats->Count() : 0, u"conditional format",
        u"conditional formats");
  count(sheet.DataValidations ? sheet.DataValidations->Count() : 0, u"data validation", u"data validations");
  count(sheet.Hyperlinks ? sheet.Hyperlinks->Count() : 0, u"hyperlink", u"hyperlinks");
  // Of the drawing, only the notes have BIFF5 records here (NOTE).
  int charts = 0, objects = 0;
  if (const TEscherDrawing* d = Doc_.GetSheet(SheetIndex_)->DrawingIfAny())
    for (int i = 0; i < d->GetShapeCount(); ++i) {
      const TShapeOutsideMso* o = d->GetShape(i).Outside.get();
      if (dynamic_cast<const TShapeOutsideMsoNote*>(o)) continue;
      ++(dynamic_cast<const TShapeOutsideMsoChart*>(o) ? charts : objects);
    }
  count(charts, u"chart", u"charts");
  count(objects, u"drawing object", u"drawing objects");
  // BIFF5 has autofilter records, but this save writes them only in BIFF8.
  if (sheet.AutoFilter && wb::CellAreaAssigned(sheet.AutoFilter->Ref)) parts.push_back(u"the autofilter");
  // A BIFF5 WINDOW2 holds no zoom, and a grid colour only as one of the palette's.
  if (const wb::TXc12SheetView* v = sheet.SheetViews.Count() > 0 ? sheet.SheetViews.GetItem(0) : nullptr) {
    if (v->zoomScale > 0 && v->zoomScale != 100)
      parts.push_back(u"the zoom (" + core::utf8_to_utf16(std::to_string(v->zoomScale)) + u"%)");
    if (!v->defaultGridColor && (v->colorId < 0 || v->colorId > 64)) parts.push_back(u"the grid colour");
  }
  if (sheet.SheetPr.tabColor.ColorType != wb::xctUnassigned) parts.push_back(u"the tab colour");
  // BIFF8 keeps these two in SHEETEXT, which BIFF5 has not.
  if (!sheet.SheetPr.published) parts.push_back(u"the mark that it is not published");
  if (!sheet.SheetPr.enableFormatConditionsCalculation)
    parts.push_back(u"the option that its conditional formats are not calculated");
  if (parts.empty()) return;
  std::u16string list;
  for (std::size_t i = 0; i < parts.size(); ++i)
    list += (i == 0 ? u"" : i + 1 == parts.size() ? u" and " : u", ") + parts[i];
  const std::u16string what = u"The .xls save in BIFF5 leaves out " + list + u" of sheet \"" + sheet.Name +
                              u"\": a BIFF5 file does not hold them";
  SaveWarning(what);
}

void TXLSWriteXLS::WriteMargins() {
  const wb::TXc12PageMargins& m = Sheet_->PageMargins;
  const std::pair<std::uint16_t, double> margins[] = {
      {0x0026, m.left}, {0x0028, m.top}, {0x0027, m.right}, {0x0029, m.bottom}};
  for (const auto& [id, v] : margins) {
    // A margin of 0 is written too: without its record a reader takes the format's default.
    if (!(v >= 0)) continue;
    std::uint8_t b[8];
    core::store_le_double(b, v);
    WriteRecordData(id, 8, b);
  }
}

void TXLSWriteXLS::WriteCOLINFOs() {
  for (int i = 0; i < Sheet_->Columns.Count(); ++i) {
    const wb::TXc12Column& c = *Sheet_->Columns.GetItem(i);
    if (c.Min > 255 || c.Max < 0) continue;
    std::uint8_t b[12];
    core::store_le16(b, static_cast<std::uint16_t>(std::clamp(c.Min, 0, 255)));
    // A run to the end of the row ends at 256, as other producers write it.
    core::store_le16(b + 2, static_cast<std::uint16_t>(std::clamp(c.Max, 0, 256)));
    // Widths are 1/256 of a character, as the programming interface and every reader count them.
    core::store_le16(b + 4, Clamp16(c.Width * 256));
    // BIFF5 files get the fixed style block, whose default cell format is XF 15.
    const int style = c.Style ? c.Style->Index : 0;
    core::store_le16(
        b + 6, BIFF5_ ? BIFF5XF(style, 2, std::clamp(c.Max, 0, 255) - std::clamp(c.Min, 0, 255) + 1,
                                [&] {
                                  const std::u16string first = wb::ColToStr(std::clamp(c.Min, 0, 255));
                                  return c.Max > c.Min ? first + u":" + wb::ColToStr(std::clamp(c.Max, 0, 255)) : first;
                                })
                      : XFIndex(style));
    std::uint16_t o = static_cast<std::uint16_t>((std::clamp(c.OutlineLevel, 0, 7)) << 8);
    if (c.Flags & wb::xcfHidden) o |= 0x0001;
    if (c.Flags & wb::xcfCustomWidth) o |= 0x0002;
    if (c.Flags & wb::xcfBestFit) o |= 0x0004;
    if (c.Flags & wb::xcfCollapsed) o |= 0x1000;
    core::store_le16(b + 8, o);
    core::store_le16(b + 10, 0);
    WriteRecordData(BIFFRECID_COLINFO, 12, b);
  }
}

void TXLSWriteXLS::WriteWINDOW2() {
  const wb::TXc12SheetView* v = Sheet_->SheetViews.Count() > 0 ? Sheet_->SheetViews.GetItem(0) : nullptr;
  // The option flags of the view (defaults without one); frozen panes are 0x0008, without a split
  // before freezing 0x0108.
  std::uint16_t o = 0x04A0 | 0x0002 | 0x0004 | 0x0010;
  if (v) {
    o = 0x0400;
    if (v->showFormulas) o |= 0x0001;
    if (v->showGridLines) o |= 0x0002;
    if (v->showRowColHeaders) o |= 0x0004;
    if (v->showZeros) o |= 0x0010;
    if (v->defaultGridColor) o |= 0x0020;
    if (v->rightToLeft) o |= 0x0040;
    if (v->showOutlineSymbols) o |= 0x0080;
    if (v->tabSelected) o |= 0x0200;
    if (v->Pane.Present && v->Pane.state != wb::ST_PaneState_::split)
      o |= v->Pane.state == wb::ST_PaneState_::frozen ? 0x0108 : 0x0008;
  }
  // The first sheet is the selected one when no view says otherwise.
  if (!v && SheetIndex_ == 0) o |= 0x0200;
  std::uint16_t top = 0, left = 0;
  if (v) {
    if (v->topLeftCell.Row1 > 0) top = static_cast<std::uint16_t>(std::min(v->topLeftCell.Row1, 0xFFFF));
    if (v->topLeftCell.Col1 > 0) left = static_cast<std::uint16_t>(std::min(v->topLeftCell.Col1, 0xFF));
  }
  if (BIFF5_) {
    // The view's flags, its first row and column and the grid colour as red, green and blue (the
    // default grid where the view names no palette colour).
    std::uint8_t b[10] = {};
    const bool ownGrid = v && !v->defaultGridColor && v->colorId >= 0 && v->colorId < 64;
    core::store_le16(b, ownGrid ? o & ~0x0020 : o | 0x0020);
    core::store_le16(b + 2, top);
    core::store_le16(b + 4, left);
    if (ownGrid) core::store_le32(b + 6, Manager_.StyleSheet->Palette[static_cast<std::size_t>(v->colorId)] & 0xFFFFFF);
    WriteRecordData(BIFFRECID_WINDOW2, 10, b);
    return;
  }
  std::uint32_t grid = 64;
  std::uint16_t zoomPreview = 0, zoom = 0;
  if (v) {
    const wb::TXc12CustomSheetViews& custom = Sheet_->CustomSheetViews;
    // Page-break preview: the sheet's own view, or the first custom view's (as an .xls read keeps it).
    if (v->view == wb::ST_SheetViewType_::pageBreakPreview ||
        (custom.Count() > 0 && custom.GetItem(0)->view == wb::ST_SheetViewType_::pageBreakPreview))
      o |= 0x0800;
    grid = static_cast<std::uint32_t>(v->colorId);
    zoomPreview = static_cast<std::uint16_t>(v->zoomScaleSheetLayoutView);
    zoom = static_cast<std::uint16_t>(v->zoomScale);
  }
  std::uint8_t b[18] = {};
  core::store_le16(b, o);
  core::store_le16(b + 2, top);
  core::store_le16(b + 4, left);
  core::store_le32(b + 6, grid);
  core::store_le16(b + 10, zoomPreview);
  core::store_le16(b + 12, zoom);
  WriteRecordData(BIFFRECID_WINDOW2, 18, b);
}

void TXLSWriteXLS::WritePANE() {
  if (Sheet_->SheetViews.Count() == 0) return;
  const wb::TXc12Pane& p = Sheet_->SheetViews.GetItem(0)->Pane;
  if (!p.Present) return;
  // File units both ways: columns and rows for frozen panes, twips for split ones, as the model
  // holds them.
  std::uint8_t b[10];
  core::store_le16(b, Clamp16(p.xSplit));
  core::store_le16(b + 2, Clamp16(p.ySplit));
  core::store_le16(b + 4, static_cast<std::uint16_t>(std::clamp(p.topLeftCell.Row1, 0, 0xFFFF)));
  core::store_le16(b + 6, static_cast<std::uint16_t>(std::clamp(p.topLeftCell.Col1, 0, 0xFF)));
  core::store_le16(b + 8, p.activePane & 0xFF);
  WriteRecordData(BIFFRECID_PANE, 10, b);
}

void TXLSWriteXLS::WriteSELECTION() {
  const wb::TXc12SheetView* v = Sheet_->SheetViews.Count() > 0 ? Sheet_->SheetViews.GetItem(0) : nullptr;
  if (!v || v->Selections.Count() == 0) {
    const std::uint8_t b[15] = {3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    WriteRecordData(BIFFRECID_SELECTION, 15, b);
    return;
  }
  const int maxAreas = (Doc_.MaxRecordBody() - 9) / 6;
  auto row = [](int R) { return static_cast<std::uint16_t>(std::clamp(R, 0, 0xFFFF)); };
  auto col = [](int C) { return static_cast<std::uint8_t>(std::clamp(C, 0, 0xFF)); };
  for (int i = 0; i < v->Selections.Count(); ++i) {
    const wb::TXc12Selection& s = *v->Selections.GetItem(i);
    std::uint8_t* p = Buffer_.data();
    const int n = std::min(s.sqref.Count(), maxAreas);
    p[0] = s.pane;
    core::store_le16(p + 1, row(s.activeCell.Row1));
    core::store_le16(p + 3, col(s.activeCell.Col1));
    core::store_le16(p + 5, static_cast<std::uint16_t>(std::clamp(s.activeCellId, 0, std::max(n - 1, 0))));
    core::store_le16(p + 7, static_cast<std::uint16_t>(std::max(n, 1)));
    int len = 9;
    auto area = [&](int R1, int R2, int C1, int C2) {
      core::store_le16(p + len, row(R1));
      core::store_le16(p + len + 2, row(R2));
      p[len + 4] = col(C1);
      p[len + 5] = col(C2);
      len += 6;
    };
    if (n == 0) area(s.activeCell.Row1, s.activeCell.Row1, s.activeCell.Col1, s.activeCell.Col1);
    for (int a = 0; a < n; ++a) {
      const wb::TCellArea* r = s.sqref.GetItem(a);
      area(r->GetRow1(), r->GetRow2(), r->GetCol1(), r->GetCol2());
    }
    WriteBuffer(BIFFRECID_SELECTION, len);
  }
}

void TXLSWriteXLS::WriteMERGEDCELLS() {
  const wb::TXc12MergedCells& m = *Sheet_->MergedCells;
  const int n = m.Count();
  if (n == 0) return;
  const int perRecord = std::min(n, 1027);
  core::ByteWriter w;
  int count = 0;
  auto flush = [&] {
    if (count == 0) return;
    core::ByteWriter r;
    r.u16le(static_cast<std::uint16_t>(count));
    r.bytes(w.data().data(), w.size());
    WriteRecordData(BIFFRECID_MERGECELLS, static_cast<int>(r.size()), r.data().data());
    w.clear();
    count = 0;
  };
  for (int i = 0; i < n; ++i) {
    const wb::TXc12MergedCell& a = *m.GetItem(i);
    if (a.GetCol2() > 255 || a.GetRow2() > 65535 || a.GetCol1() < 0 || a.GetRow1() < 0) continue;
    w.u16le(static_cast<std::uint16_t>(a.GetRow1()));
    w.u16le(static_cast<std::uint16_t>(a.GetRow2()));
    w.u16le(static_cast<std::uint16_t>(a.GetCol1()));
    w.u16le(static_cast<std::uint16_t>(a.GetCol2()));
    if (++count == perRecord) flush();
  }
  flush();
}

void TXLSWriteXLS::WriteNOTEs5(const TEscherDrawing& Drawing) {
  // A BIFF5 NOTE holds the text alone: the notes that lose their author or being always shown are named.
  std::vector<std::u16string> bare;
  // Each note's text, 8-bit, 2048 bytes a record: the first record names the cell and the whole
  // length, the others have row 0xFFFF.
  constexpr std::size_t kPiece = 2048;
  for (int i = 0; i < Drawing.GetShapeCount(); ++i) {
    const auto* note = dynamic_cast<const TShapeOutsideMsoNote*>(Drawing.GetShape(i).Outside.get());
    if (!note) continue;
    if (!note->Author.empty() || (note->NoteFlags & 0x0002)) bare.push_back(wb::ColRowToRefStr(note->Col, note->Row));
    const std::u16string what =
        u"The note of cell " + wb::ColRowToRefStr(note->Col, note->Row) + u" of sheet \"" + Sheet_->Name + u"\"";
    const std::string text = FitBytes(note->Text, ToCodePage(note->Text, what), 0xFFFF, what);
    for (std::size_t at = 0; at == 0 || at < text.size(); at += kPiece) {
      const std::size_t n = std::min(kPiece, text.size() - at);
      core::ByteWriter w;
      w.u16le(static_cast<std::uint16_t>(at == 0 ? note->Row : 0xFFFF));
      w.u16le(static_cast<std::uint16_t>(at == 0 ? note->Col : 0));
      w.u16le(static_cast<std::uint16_t>(at == 0 ? text.size() : n));
      w.raw_string(std::string_view(text).substr(at, n));
      WriteRecordData(BIFFRECID_NOTE, static_cast<int>(w.size()), w.data().data());
    }
  }
  if (bare.empty()) return;
  const std::u16string cells = CommaList(bare);
  const bool one = bare.size() == 1;
  SaveWarning((one ? u"The note of cell " : u"The notes of cells ") + cells + u" of sheet \"" + Sheet_->Name + u"\" " +
              (one ? u"is saved as its text alone" : u"are saved as their texts alone") +
              u" (no author, not always shown): a BIFF5 note holds only its text");
}

void TXLSWriteXLS::WriteFEATHDR() {
  // Without the record a protected sheet allows selecting cells and nothing else: LibreOffice takes
  // even objects and scenarios from FEATHDR alone, whatever OBJPROTECT and SCENPROTECT say. An
  // unprotected sheet needs it only to keep options other than a new sheet's.
  const std::uint16_t bits = SheetProtectionAllows(Sheet_->SheetProtection);
  constexpr std::uint16_t kBeyondRecords = ALL_SHEET_PROTECTIONS & ~(spEditObjects | spEditScenarios);
  if (Sheet_->SheetProtection.sheet
          ? bits == (spSelectLockedCells | spSelectUnlockedCells)
          : (bits & kBeyondRecords) == (SheetProtectionAllows(wb::TXc12SheetProtection()) & kBeyondRecords))
    return;
  std::uint8_t b[23] = {};
  core::store_le16(b, BIFFRECID_FEATHDR);
  core::store_le16(b + 12, 2);
  b[14] = 1;
  core::store_le32(b + 15, 0xFFFFFFFF);
  core::store_le32(b + 19, bits);
  WriteRecordData(BIFFRECID_FEATHDR, 23, b);
}

void TXLSWriteXLS::WriteSHEETEXT() {
  const wb::TXc12SheetPr& pr = Sheet_->SheetPr;
  const wb::TXc12Color& tab = pr.tabColor;
  const bool options = !pr.published || !pr.enableFormatConditionsCalculation;
  // An automatic tab colour is a plain tab, as none.
  const bool colour = tab.ColorType != wb::xctUnassigned && tab.ColorType != wb::xctAuto;
  if (!colour && !options) return;
  // The palette colour nearest the tab colour (0x7F: none), for readers of the short form alone.
  const std::uint8_t icv = wb::Xc12ColorToPaletteIndex(tab, 0x7F, Manager_.StyleSheet->Palette);
  // A palette colour needs the short form; any other colour, and the options, the long one.
  const bool palette = tab.ColorType == wb::xctIndexed && tab.Index < 64;
  const int length = palette && !options ? 20 : 40;
  std::uint8_t b[40] = {};
  core::store_le16(b, 0x0862);
  core::store_le32(b + 12, static_cast<std::uint32_t>(length));
  core::store_le32(b + 16, icv);
  if (length == 40) {
    std::uint32_t flags = icv;
    if (pr.enableFormatConditionsCalculation) flags |= 0x80;
    if (!pr.published) flags |= 0x100;
    core::store_le32(b + 20, flags);
    // The colour's kind (indexed, RGB, theme; 4: none) and what that kind reads.
    std::uint32_t kind = 4, value = 0;
    switch (tab.ColorType) {
      case wb::xctIndexed:
        kind = 1;
        value = tab.Index;
        break;
      case wb::xctRgb:
        // Red, green, blue, alpha.
        kind = 2;
        value = (tab.RGB & 0xFF000000u) | ((tab.RGB >> 16) & 0xFF) | (tab.RGB & 0xFF00) | ((tab.RGB & 0xFF) << 16);
        break;
      case wb::xctTheme:
        kind = 3;
        value = tab.Index;
        core::store_le_double(b + 32, tab.Tint);
        break;
      default: break;
    }
    core::store_le32(b + 24, kind);
    core::store_le32(b + 28, value);
  }
  WriteRecordData(0x0862, static_cast<std::uint16_t>(length), b);
}

}  // namespace biff
