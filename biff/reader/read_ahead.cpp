// Worksheets read ahead: while the caller reads one large worksheet, a thread reads the first run of
// cell records of the next into a cell store of its own, which the caller takes at that sheet's first
// cell record when the thread read it as the caller would have.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "biff/document/biff5_document.h"
#include "biff/reader/read_ahead.h"
#include "biff/reader/reader_records.h"
#include "biff/reader/xls_reader.h"
#include "biff/stream/body_reader.h"
#include "core/unicode.h"
#include "io/inflate_ahead.h"
#include "workbook/cell_store.h"
#include "workbook/cell_store_links.h"
#include "workbook/error_manager.h"
#include "workbook/manager.h"
#include "workbook/shared_strings.h"
#include "workbook/style_sheet.h"
#include "workbook/worksheet_data.h"

namespace biff {

namespace wb = workbook;

namespace {

// The cell and row records the loop of cell records reads (see CellRecords).
bool IsAheadRecordId(std::uint16_t Id) {
  // clang-format off
  switch (Id) {
    case BIFFRECID_LABELSST: case BIFFRECID_FORMULA: case BIFFRECID_NUMBER: case BIFFRECID_RK_2: case BIFFRECID_RK:
    case BIFFRECID_MULRK: case BIFFRECID_BLANK: case BIFFRECID_MULBLANK: case BIFFRECID_BOOLERR: case BIFFRECID_ROW:
    case BIFFRECID_DBCELL:
      return true;
    default:
      return false;
  }
  // clang-format on
}

}  // namespace

// The uses of shared strings a store read ahead takes, counted until the caller takes its cells; a
// string added (its index depends on what the caller adds meanwhile) or a use given back ends the part.
class TAheadStrings : public wb::ICellStoreStrings {
public:
  // Room for the counts of the Strings the table will hold (the only ones a cell read ahead may
  // use), taken at once: grown use by use, the counts were copied into fresh memory again and again.
  explicit TAheadStrings(std::uint32_t Strings) { Uses_.reserve(std::min<std::uint32_t>(Strings, kMostReserved)); }
  int AddString(const std::u16string&) override { throw TAheadStop(); }
  void UseString(int Index) override {
    if (Index < 0) throw TAheadStop();
    if (static_cast<std::size_t>(Index) >= Uses_.size()) Uses_.resize(static_cast<std::size_t>(Index) + 1);
    ++Uses_[static_cast<std::size_t>(Index)];
  }
  void ReleaseString(int) override { throw TAheadStop(); }
  void GetText(int, std::u16string&) override { throw TAheadStop(); }
  // Each string's uses in one call: the caller takes them on its own path, where a call for each
  // use cost it a call for every text cell of the sheet.
  void Take(wb::ICellStoreStrings& To) const {
    for (std::size_t i = 0; i < Uses_.size(); ++i)
      if (Uses_[i] > 0) To.UseStrings(static_cast<int>(i), Uses_[i]);
  }

private:
  // A table may declare more strings than it holds: room past this many comes as they are used.
  static constexpr std::uint32_t kMostReserved = 1u << 22;
  std::vector<int, core::ArrayAllocator<int>> Uses_;
};

// The same for the uses of cell formats.
class TAheadFormats : public wb::ICellStoreFormats {
public:
  void UseXFIndex(int Index) override { UseXFIndexes(Index, 1); }
  void UseXFIndexes(int Index, int Count) override {
    if (Index < 0 || Index > 0xFFFF) throw TAheadStop();
    if (static_cast<std::size_t>(Index) >= Uses_.size()) Uses_.resize(static_cast<std::size_t>(Index) + 1);
    Uses_[static_cast<std::size_t>(Index)] += Count;
  }
  void UseDefaultXF() override { ++Default_; }
  void UseDefaultXFs(int Count) override { Default_ += Count; }
  // A use given back (a row's format replaced) is counted off: uses are counts, whatever their order.
  void ReleaseXF(int Index) override { UseXFIndexes(Index, -1); }
  void DecXFRefs(int Index) override { UseXFIndexes(Index, -1); }
  void Take(wb::ICellStoreFormats& To) const {
    if (Default_ > 0) To.UseDefaultXFs(Default_);
    for (std::size_t i = 0; i < Uses_.size(); ++i) {
      if (Uses_[i] > 0) To.UseXFIndexes(static_cast<int>(i), Uses_[i]);
      for (int k = Uses_[i]; k < 0; ++k) To.ReleaseXF(static_cast<int>(i));
    }
  }

private:
  std::vector<int> Uses_;
  int Default_ = 0;
};

// One worksheet whose first run of cell records the thread reads: where its BOUNDSHEET puts it,
// and, once the thread is done with it, what the caller would have made of those records.
struct TXLSReadXLS::TSheetAhead {
  int Tab = 0, Sheet = 0;
  std::uint32_t Bof = 0;
  wb::TXc12DataWorksheet* Worksheet = nullptr;
  // Set by the caller once it reaches the sheet: the thread ends its run before its next record.
  std::atomic<bool> Asked{false};
  bool Ok = false;
  std::uint32_t Start = 0, End = 0;  // the stream positions of the run and of the record after it
  std::unique_ptr<TAheadStrings> Strings;
  std::unique_ptr<TAheadFormats> Formats;
  std::unique_ptr<wb::TXLSCellMMU> Cells;
  std::unique_ptr<wb::TXLSCellAppender> Appender;
  std::vector<TPendingRow, core::ArrayAllocator<TPendingRow>> PendingRows;
  std::vector<bool> RowRecords;
  std::vector<TSharedFormula> Shared;
  std::vector<std::pair<std::u16string, int>> Said;
  int Records = 0;
  std::uint16_t PrevRecID = 0;
  bool NoStringTold = false;
};

TXLSReadXLS::TAhead::~TAhead() {
  {
    std::lock_guard<std::mutex> lock(Lock);
    Stop = true;
  }
  Go.notify_one();
  if (Thread.joinable()) Thread.join();
}

void TXLSReadXLS::TAhead::TakePlan(TAheadPlan&& From) {
  {
    std::lock_guard<std::mutex> lock(Lock);
    Plan = std::move(From);
    Planned = true;
  }
  Go.notify_one();
}

TXLSReadXLS::TXLSReadXLS(TBIFF5& Document, TAheadTag)
    : Doc_(Document), M_(*Document.Manager()), Stream_(std::make_unique<TXLSStream>(nullptr)), Worker_(true) {}

std::unique_ptr<TXLSReadXLS::TAheadPlan> TXLSReadXLS::PlanAhead(std::uint32_t Strings) const {
  // Only a plain BIFF8 stream read without callbacks per cell or per percent, its sheet names settled.
  if (AheadFrom < 0 || Worker_ || Version_ != 6 || Stream_->Encrypted() || Doc_.OnProgress || M_.DirectRead ||
      InCustomView_ || Finished_ || !Unnamed_.empty())
    return nullptr;
  const std::size_t tabs = SheetTypes_.size();
  if (tabs < 2 || SheetOffsets_.size() != tabs || static_cast<std::size_t>(SheetNames_.Count()) != tabs) return nullptr;
  const std::uint32_t size = Stream_->InputSize();
  auto ahead = std::make_unique<TAheadPlan>();
  int worksheet = -1, large = 0;
  for (std::size_t t = 0; t < tabs; ++t) {
    const std::uint32_t at = SheetOffsets_[t];
    const std::uint32_t end = t + 1 < tabs ? SheetOffsets_[t + 1] : size;
    // The sheets one after the other behind the globals, in the order of their BOUNDSHEET records:
    // a file laid out otherwise is read as it comes.
    if (at < static_cast<std::uint32_t>(Stream_->Position()) || end < at || end > size) return nullptr;
    if (SheetTypes_[t] & 2) continue;
    ++worksheet;
    if (static_cast<std::int64_t>(end - at) < AheadFrom) continue;
    // Of the large worksheets, every second one is read ahead while the caller reads the one before.
    if (large++ % 2 == 0) continue;
    if (worksheet >= M_.Worksheets->Count()) return nullptr;
    auto part = std::make_unique<TSheetAhead>();
    part->Tab = static_cast<int>(t);
    part->Sheet = worksheet;
    part->Bof = at;
    part->Worksheet = M_.Worksheets->GetItem(worksheet);
    ahead->Parts.push_back(std::move(part));
  }
  if (ahead->Parts.empty()) return nullptr;
  ahead->FileName = Doc_.Filename();
  ahead->Data = Data_;
  ahead->Size = size;
  ahead->BufSize = Buf_.size();
  ahead->CodePage = CodePage_;
  ahead->Strings = Strings;
  const wb::TXc12XFs& xfs = *M_.StyleSheet->XFs;
  for (int k = 0; k < xfs.Count(); ++k) ahead->XFs.push_back(xfs.GetItem(k) != nullptr);
  return ahead;
}

bool TXLSReadXLS::TAheadPlan::SameAs(const TAheadPlan& Other) const {
  // The file, its size and the stream stay the same through one read (a record buffer the caller grew
  // the thread grows too as it meets the record): only what the globals declare can differ.
  if (CodePage != Other.CodePage || Strings != Other.Strings || XFs != Other.XFs || Parts.size() != Other.Parts.size())
    return false;
  for (std::size_t i = 0; i < Parts.size(); ++i) {
    const TSheetAhead &a = *Parts[i], &b = *Other.Parts[i];
    if (a.Tab != b.Tab || a.Sheet != b.Sheet || a.Bof != b.Bof || a.Worksheet != b.Worksheet) return false;
  }
  return true;
}

void TXLSReadXLS::StartAhead(const std::unique_ptr<TAheadPlan>& Plan) {
  if (!Plan || !io::SeveralProcessors()) return;
  try {
    Plan->Twin = Stream_->Twin();
  } catch (const std::exception&) {
    // No descriptor to spare: the thread opens the file by its name.
  }
  for (auto& part : Plan->Parts) {
    // Made here: making a store sets tables every store shares.
    part->Strings = std::make_unique<TAheadStrings>(Plan->Strings);
    part->Formats = std::make_unique<TAheadFormats>();
    part->Cells = std::make_unique<wb::TXLSCellMMU>(part->Sheet, 0, part->Strings.get(), part->Formats.get());
  }
  if (Early_) {
    Early_->TakePlan(std::move(*Plan));
    Ahead_ = std::move(Early_);
    return;
  }
  auto ahead = std::make_unique<TAhead>();
  ahead->Plan = std::move(*Plan);
  ahead->Planned = true;  // before its thread begins
  try {
    ahead->Thread = std::thread(RunAhead, this, ahead.get());
  } catch (const std::system_error&) {
    return;  // no thread: every sheet is read here
  }
  Ahead_ = std::move(ahead);
}

void TXLSReadXLS::BeginAheadThread() {
  // The same conditions as PlanAhead's that the open stream already tells; two worksheets of
  // AheadFrom bytes need a stream of twice that.
  if (AheadFrom < 0 || Worker_ || Version_ != 6 || Doc_.OnProgress || M_.DirectRead ||
      static_cast<std::int64_t>(Stream_->InputSize()) < 2 * AheadFrom || !io::SeveralProcessors())
    return;
  auto early = std::make_unique<TAhead>();
  try {
    early->Thread = std::thread(RunAhead, this, early.get());
  } catch (const std::system_error&) {
    return;  // no thread: one is tried again when the plan is made
  }
  Early_ = std::move(early);
}

void TXLSReadXLS::StartAheadAtSST() {
  if (Ahead_ || Stream_->Encrypted() || Header_.Length < 8) return;
  // The thread needs of the globals what comes before the shared-string table, and the table's size,
  // which its header states: it reads while the caller reads the table. The globals' end checks both.
  std::uint8_t head[8];
  if (Stream_->Read(head, 8) != 8) return;
  Stream_->Seek(-8, 1);
  const std::uint64_t strings = static_cast<std::uint64_t>(M_.SST->Count()) + core::load_le32(head + 4);
  if (strings <= 0x7FFFFFFF) StartAhead(PlanAhead(static_cast<std::uint32_t>(strings)));
}

void TXLSReadXLS::AheadAtGlobalsEnd() {
  std::unique_ptr<TAheadPlan> now = PlanAhead(static_cast<std::uint32_t>(M_.SST->Count()));
  if (now) {
    // A cell showing a shared string with a lone surrogate is warned of, which takes the table: only
    // this thread looks into it, so the sheets of a workbook whose table holds one are all read here.
    FindLoneStrings();
    if (!LoneStrings_.empty()) now.reset();
  }
  if (Ahead_) {
    // Begun at the shared-string table: the thread read with what the globals hold at their end, or
    // its work is dropped (it ends once its current sheet is done) and a thread begins afresh.
    if (now && now->SameAs(Ahead_->Plan)) return;
    Ahead_.reset();
  }
  StartAhead(now);
}

void TXLSReadXLS::RunAhead(TXLSReadXLS* Main, TAhead* Ahead) {
  std::size_t i = 0;
  try {
    std::unique_ptr<TXLSReadXLS> r(new TXLSReadXLS(Main->Doc_, TAheadTag{}));
    r->PendingRows_.reserve(kPendingBlockRows);
    {
      std::unique_lock<std::mutex> lock(Ahead->Lock);
      Ahead->Go.wait(lock, [&] { return Ahead->Planned || Ahead->Stop; });
      if (!Ahead->Planned) throw TAheadStop();
    }
    r->Version_ = 6;
    r->CodePage_ = Ahead->Plan.CodePage;
    r->SSTKnown_ = Ahead->Plan.Strings;
    r->XFKnown_ = Ahead->Plan.XFs;
    r->Buf_.assign(Ahead->Plan.BufSize, 0);
    // The same workbook stream, read through this thread's own windows: where it lies in the file the
    // caller opened, or opened again.
    if (Ahead->Plan.Twin) {
      r->Stream_->OpenTwin(std::move(*Ahead->Plan.Twin));
    } else {
      if (Ahead->Plan.Data) r->Stream_->SetInputStream(*Ahead->Plan.Data);
      r->Stream_->Open(core::utf16_to_file_name(Ahead->Plan.FileName));
    }
    if (r->Stream_->Version() != xvExcel97 || r->Stream_->InputSize() != Ahead->Plan.Size) throw TAheadStop();
    r->Stream_->SetCodePage(Ahead->Plan.CodePage);
    for (; i < Ahead->Plan.Parts.size() && !Ahead->Stop; ++i) {
      TSheetAhead& part = *Ahead->Plan.Parts[i];
      try {
        r->ReadAheadPart(part);
      } catch (...) {
        part.Ok = false;  // the caller reads the sheet itself, and meets what stopped this read
      }
      std::lock_guard<std::mutex> lock(Ahead->Lock);
      Ahead->Done = i + 1;
      Ahead->Ready.notify_one();
    }
  } catch (...) {
  }
  // The parts not read are done too: the caller reads those sheets itself.
  std::lock_guard<std::mutex> lock(Ahead->Lock);
  Ahead->Done = Ahead->Plan.Parts.size();
  Ahead->Ready.notify_one();
}

bool TXLSReadXLS::AheadSafe(std::uint16_t Id, const std::uint8_t* B, int Length) const {
  // A string the table gets after the globals (from a cell of a sheet before) is the caller's to find.
  if (Id == BIFFRECID_LABELSST) return Length < 10 || core::load_le32(B + 6) < SSTKnown_;
  // An array formula or a data table (a ptgExp without a shared formula) keeps records raw in the
  // sheet's place for them.
  if (Id == BIFFRECID_FORMULA && Length >= 27 && B[22] == 0x01 && core::load_le16(B + 20) >= 5 &&
      !(core::load_le16(B + 14) & 8))
    return false;
  return true;
}

void TXLSReadXLS::ReadAheadPart(TSheetAhead& Part) {
  struct Leave {
    TXLSReadXLS& R;
    ~Leave() {
      R.Appender_.reset();
      R.AppenderSheet_ = nullptr;
      R.OwnCells_ = nullptr;
      R.Said_ = nullptr;
      R.Asked_ = nullptr;
      R.Worksheet_ = nullptr;
      R.InSheet_ = false;
    }
  } leave{*this};
  Shared_.clear();
  Arrays_.clear();
  RowRecords_.clear();
  PendingRows_.clear();
  PrevRecID_ = 0;
  NoStringTold_ = false;
  Rewind_ = 0;
  StoreRaw_ = false;
  Storage_ = nullptr;
  KnownXF_ = KnownXF2_ = KnownXFCount_ = -1;
  Worksheet_ = Part.Worksheet;
  SheetIndex_ = Part.Sheet;
  BoundsheetPos_ = Part.Tab;
  InSheet_ = true;
  MacroSheet_ = false;
  const std::uint32_t size = Stream_->InputSize();
  // The BOF of a BIFF8 worksheet where the sheet's BOUNDSHEET says.
  Stream_->Seek(static_cast<int>(Part.Bof), 0);
  TBIFFHeader h;
  if (Stream_->ReadHeader(h) != 4 || h.RecID != BIFFRECID_BOF_8 || h.Length < 4 || h.Length > 256 ||
      Part.Bof + 4 + h.Length > size)
    return;
  std::uint8_t bof[4];
  if (Stream_->Read(bof, 4) != 4) return;
  const std::uint16_t vers = core::load_le16(bof);
  if (core::load_le16(bof + 2) != 0x0010 || (vers >= 0x0500 && vers < 0x0600)) return;
  Stream_->Seek(h.Length - 4, 1);
  // The records before the first cell are the caller's. One that could change how the cells read,
  // or that the record loop reads otherwise, ends the part.
  std::uint32_t pos = 0;
  std::optional<wb::TXLSCellArea> dimension;
  while (true) {
    pos = static_cast<std::uint32_t>(Stream_->Position());
    if (Stream_->ReadHeader(h) != 4 || pos + 4 + h.Length > size || LengthMayBeDamaged(h.RecID, h.Length, 6)) return;
    if (IsAheadRecordId(h.RecID)) break;
    if (h.RecID >= 0x8000 || IsBOFRecordId(h.RecID) || h.RecID == BIFFRECID_EOF || IsCellRecordId(h.RecID) ||
        h.RecID == BIFFRECID_USERSVIEWBEGIN || h.RecID == BIFFRECID_FILEPASS)
      return;
    if (h.RecID == BIFFRECID_DIMENSIONS) {
      // The used area the caller gives the sheet's store: the store read ahead takes room for its
      // rows at once, as the sheet's own does (the area itself is the caller's to set).
      Header_ = h;
      ReadBody();
      std::uint8_t body[14];
      dimension = DimensionsOf(TRecordBody(Body_, Header_.Length), 6, body);
      continue;
    }
    Stream_->Seek(h.Length, 1);
  }
  Stream_->Seek(static_cast<int>(pos), 0);
  Part.Start = pos;
  if (dimension) Part.Cells->SetDimension(*dimension);
  OwnCells_ = Part.Cells.get();
  Said_ = &Part.Said;
  Asked_ = &Part.Asked;
  AheadBlocks_ = 0;
  if (PendingRows_.capacity() == 0) PendingRows_.reserve(kPendingBlockRows);  // as the caller's
  // As the record loop reads them: the run of cell records, and each cell record it leaves to the
  // loop (one not whole in the stream's window), up to the first other record.
  int counter = 0;
  while (true) {
    CellRecords(counter);
    pos = static_cast<std::uint32_t>(Stream_->Position());
    if (Doc_.Abort) return;
    if (Part.Asked.load(std::memory_order_relaxed)) break;
    if (Stream_->ReadHeader(Header_) != 4) break;
    bool take = IsAheadRecordId(Header_.RecID) && !LengthMayBeDamaged(Header_.RecID, Header_.Length, 6) &&
                pos + 4 + Header_.Length <= size;
    if (take) {
      ReadBody();
      take = AheadSafe(Header_.RecID, Body_, Header_.Length);
    }
    if (!take) break;
    StoreRaw_ = true;
    HandleSheetRecord();
    if (StoreRaw_) return;  // a record kept raw belongs in its place among the caller's
    if (Rewind_ > 0) {
      Stream_->Seek(-Rewind_, 1);
      Rewind_ = 0;
    }
    PrevRecID_ = Header_.RecID;
    ++counter;
  }
  Part.End = pos;
  // Rows held back to the sheet's end (see RecROW) are made at its EOF, after its cells are flushed:
  // where nothing but the sheet's window settings comes between, they are made here the same way,
  // off the caller's path. A file that writes all of a sheet's ROW records first holds back every row.
  if (!PendingRows_.empty() && OnlyWindowToEOF(pos)) ApplyPendingRows();
  Part.Records = counter;
  Part.PrevRecID = PrevRecID_;
  Part.NoStringTold = NoStringTold_;
  Part.Appender = std::move(Appender_);
  // Rows left to make go to the caller; an emptied list stays with this reader for its next part,
  // and is freed on this thread with it, not on the caller's path.
  if (!PendingRows_.empty()) Part.PendingRows.swap(PendingRows_);
  Part.RowRecords = std::move(RowRecords_);
  Part.Shared = std::move(Shared_);
  Part.Ok = Arrays_.empty();
}

bool TXLSReadXLS::OnlyWindowToEOF(std::uint32_t From) {
  const std::uint32_t size = Stream_->InputSize();
  Stream_->Seek(static_cast<int>(From), 0);
  TBIFFHeader h;
  // A few records at most: a sheet's window, its selections (one per pane), then its EOF.
  for (int k = 0; k < 8; ++k) {
    const auto at = static_cast<std::uint32_t>(Stream_->Position());
    if (Stream_->ReadHeader(h) != 4 || at + 4 + h.Length > size || LengthMayBeDamaged(h.RecID, h.Length, 6))
      return false;
    if (h.RecID == BIFFRECID_EOF) return true;
    if (h.RecID != BIFFRECID_WINDOW2 && h.RecID != BIFFRECID_SELECTION) return false;
    Stream_->Seek(h.Length, 1);
  }
  return false;
}

bool TXLSReadXLS::TakeAhead(int& Counter) {
  TAhead& a = *Ahead_;
  while (a.Next < a.Plan.Parts.size() && a.Plan.Parts[a.Next]->Sheet < SheetIndex_) ++a.Next;
  if (a.Next >= a.Plan.Parts.size()) return false;
  const std::size_t index = a.Next;
  TSheetAhead& p = *a.Plan.Parts[index];
  // At the worksheet's first cell record the part is taken, or given up, once.
  if (p.Sheet != SheetIndex_ || !IsAheadRecordId(Stream_->PeekRecordId())) return false;
  ++a.Next;
  // Where the thread is still at the sheet, it ends before its next record and this thread reads the
  // rest: the one that got here first is the faster of the two, and waiting would leave it idle.
  p.Asked.store(true, std::memory_order_relaxed);
  // Asked, it ends within a record: a wait not slept through, as waking this thread would cost more.
  // Longer (the thread not running, or in a record the stream's window cuts), it sleeps.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
  while (a.Done.load(std::memory_order_relaxed) <= index && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  {
    std::unique_lock<std::mutex> lock(a.Lock);
    a.Ready.wait(lock, [&] { return a.Done.load(std::memory_order_relaxed) > index; });
  }
  // The thread read from here what the caller would: the same sheet, begun where its BOUNDSHEET
  // says, nothing of its cells read yet.
  if (!p.Ok || p.Tab != BoundsheetPos_ || BofPos_ < 0 || static_cast<std::uint32_t>(BofPos_) != p.Bof ||
      static_cast<std::uint32_t>(Stream_->Position()) != p.Start || Worksheet_ != p.Worksheet || MacroSheet_ ||
      Version_ != 6 || Stream_->Encrypted())
    return false;
  wb::TXLSCellMMU& old = *Worksheet_->Cells;
  if (old.LastRow() >= 0 || !PendingRows_.empty() || !RowRecords_.empty() || !Shared_.empty() || !Arrays_.empty() ||
      NoStringTold_ || Rewind_ != 0 || (Appender_ && AppenderSheet_ == Worksheet_))
    return false;
  wb::TXLSCellMMU& cells = *p.Cells;
  cells.SetSheetIndex(old.SheetIndex());
  cells.SetDimension(old.Dimension());
  std::swap(Worksheet_->Cells, p.Cells);
  // Linked as the sheet's own store is, the uses its cells took counted where they belong.
  wb::TXc12DataWorksheet& w = *Worksheet_;
  cells.OwnLinks(w.SST ? std::make_unique<wb::TCellStoreSSTLink>(w.SST) : nullptr,
                 w.StyleSheet ? std::make_unique<wb::TCellStoreXFLink>(w.StyleSheet) : nullptr);
  if (wb::ICellStoreFormats* f = cells.Formats()) p.Formats->Take(*f);
  if (wb::ICellStoreStrings* s = cells.Strings()) p.Strings->Take(*s);
  if (M_.Errors)
    for (const auto& [text, code] : p.Said) M_.Errors->Warning(text, code);
  // The caller's list is empty here (checked above): it keeps its room unless rows come with the part.
  if (!p.PendingRows.empty()) PendingRows_.swap(p.PendingRows);
  RowRecords_ = std::move(p.RowRecords);
  Shared_ = std::move(p.Shared);
  PrevRecID_ = p.PrevRecID;
  NoStringTold_ = p.NoStringTold;
  Appender_ = std::move(p.Appender);
  AppenderSheet_ = Appender_ ? Worksheet_ : nullptr;
  Counter += p.Records;
  Stream_->Seek(static_cast<int>(p.End), 0);
  ++Doc_.SheetsReadAhead;
  return true;
}

}  // namespace biff
