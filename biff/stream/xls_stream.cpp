#include "biff/stream/xls_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "biff/stream/xls_crypt.h"
#include "core/codepage.h"
#include "core/memory.h"
#include "core/unicode.h"

namespace biff {

namespace ps = platform::storage;

namespace {

constexpr char16_t kWorkbookStream[] = u"Workbook";
constexpr char16_t kBookStream[] = u"Book";
constexpr char16_t kEncryptedPackageStream[] = u"EncryptedPackage";
constexpr char16_t kVBAStorage[] = u"_VBA_PROJECT_CUR";
// A piece continued with this id starts with a 14-byte future-record header that is not data.
constexpr int kFrtHeaderSize = 14;

bool IsContinuationId(std::uint16_t id) {
  return id == BIFFRECID_CONTINUE || id == BIFFRECID_MSODRAWINGGROUP || id == BIFFRECID_CONTINUE_CHART ||
         id == BIFFRECID_CONTINUE_FRT;
}

}  // namespace

TXLSStream::TXLSStream(TXLSVBAHolder* VBA) : vba_(VBA) {}

TXLSStream::~TXLSStream() { Release(); }

void TXLSStream::Release() {
  workbook_.reset();
  reading_ = false;
  in_ = {};
  in_pos_ = 0;
  in_run_ = 0;
  in_base_ = 0;
  in_size_ = 0;
  in_starts_.clear();
  in_stream_ = {};
  in_file_.reset();
  windowed_ = false;
  window_ = 0;
  pinned_ = -1;
  window_size_[0] = window_size_[1] = 0;
  root_.reset();
  plain_.reset();
  plain_data_.clear();
  write_name_.clear();
  writing_ = false;
  continue_mode_ = false;
  continue_pos_ = 0;
  piece_length_ = 0;
}

ps::MemoryStream* TXLSStream::Target() {
  if (plain_) return &*plain_;
  if (workbook_) return &*workbook_;
  return nullptr;
}

// ---- opening and creating ----

TExcelVersion TXLSStream::Open(const std::string& FileName) {
  if (input_) return version_ = OpenStorage(nullptr);
  auto file = std::make_unique<core::InputFile>(FileName);
  std::uint8_t head[ps::kSignature.size()] = {};
  const std::size_t n = file->read_some(0, head, sizeof head);
  if (ps::has_signature(core::ByteSpan(head, n))) version_ = OpenStorage(std::move(file));
  else version_ = OpenRawBIFF(*file);
  return version_;
}

TExcelVersion TXLSStream::OpenStorage(std::unique_ptr<core::InputFile> File) {
  Close();
  // The workbook streams are not copied into the tree: they are read where they lie in the
  // caller's bytes, or in the file, through a window, as most of a large file (held whole, a
  // stream of many megabytes costs as many of fresh memory, whose pages the system clears first).
  const std::u16string_view names[2] = {kWorkbookStream, kBookStream};
  ps::StreamBytes left[2];
  root_ = std::make_unique<ps::CompoundFile>(File ? ps::CompoundFile::read_leaving_in_file(*File, names, left)
                                                  : ps::CompoundFile::parse_leaving(*input_, names, left));
  ps::Storage& root = root_->root();
  if (kept_) {
    // The workbook streams are not kept (they are empty in the tree).
    auto copy = std::make_unique<ps::CompoundFile>();
    root.copy_to(copy->root());
    copy->root().destroy_element(kWorkbookStream);
    copy->root().destroy_element(kBookStream);
    kept_->file_ = std::move(copy);
  }
  TExcelVersion found;
  int which = 0;
  if (root.open_stream(kWorkbookStream)) {
    found = xvExcel97;
  } else if (root.open_stream(kBookStream)) {
    found = xvExcel50;
    which = 1;
  } else {
    // An encrypted Open XML workbook comes wrapped in a compound file: its package is the
    // EncryptedPackage stream, which this library does not decrypt. Encrypted is not the same as
    // asking for a password: one encrypted with the default password opens without asking.
    const bool encrypted = root.open_stream(kEncryptedPackageStream) != nullptr;
    Release();
    if (encrypted)
      throw Exception(
          "The file is an encrypted .xlsx workbook (encrypted with the default password, which opens without asking "
          "for one, or with a password to open): decrypting it is not supported");
    throw Exception("The file is not an Excel workbook");
  }
  in_stream_ = std::move(left[which]);
  for (const core::ByteSpan& r : in_stream_.runs) {
    in_starts_.push_back(in_size_);
    in_size_ += r.size();
  }
  for (const ps::FileExtent& e : in_stream_.extents) {
    in_starts_.push_back(in_size_);
    in_size_ += e.size;
  }
  windowed_ = !in_stream_.extents.empty();
  if (windowed_ && in_size_ < kWindowedFrom) {
    // Read whole at once, a small stream is read as the file was at its opening, whatever another
    // program does to the file while the records are read.
    in_stream_.gathered = ps::GatheredBytes(in_size_);
    const std::size_t got =
        ps::read_extents(*File, in_stream_.extents, in_starts_, 0, in_stream_.gathered.data(), in_size_);
    in_stream_.gathered.truncate(got);
    in_stream_.runs = {in_stream_.gathered.span()};
    in_stream_.extents.clear();
    in_starts_ = {0};
    in_size_ = got;
    windowed_ = false;
  }
  if (windowed_) in_file_ = std::move(File);
  SeekIn(0);
  reading_ = true;
  input_size_ = static_cast<std::uint32_t>(in_size_);
  version_ = found;
  if (vba_) vba_->ReadProject(root);
  return found;
}

std::unique_ptr<TXLSStream::TTwin> TXLSStream::Twin() const {
  if (!reading_ || !windowed_ || !in_file_) return nullptr;
  auto twin = std::make_unique<TTwin>();
  twin->Version = version_;
  twin->Size = in_size_;
  twin->Starts = in_starts_;
  twin->Extents = in_stream_.extents;
  twin->File = std::make_unique<core::InputFile>(in_file_->duplicate());
  return twin;
}

TExcelVersion TXLSStream::OpenTwin(TTwin Twin) {
  Close();
  in_stream_.extents = std::move(Twin.Extents);
  in_starts_ = std::move(Twin.Starts);
  in_size_ = Twin.Size;
  in_file_ = std::move(Twin.File);
  windowed_ = true;
  SeekIn(0);
  reading_ = true;
  input_size_ = static_cast<std::uint32_t>(in_size_);
  return version_ = Twin.Version;
}

TExcelVersion TXLSStream::OpenRawBIFF(const core::InputFile& File) {
  Close();
  // The first record's id says whether the file is a worksheet at all: one that is not is never
  // read further.
  std::uint8_t head[6] = {};
  TExcelVersion found = xvNone;
  const std::size_t got = File.read_some(0, head, sizeof head);
  if (got >= 2 && head[0] == 0x09) {
    switch (head[1]) {
      case 0x00: found = xvExcel21; break;
      case 0x02: found = xvExcel30; break;
      case 0x04: found = xvExcel40; break;
      case 0x08:
        // A BIFF5/BIFF8 BOF outside a compound file: its version field says which. Producers that
        // write such a stream on its own give version 0 and the records of a BIFF4 worksheet.
        if (got == sizeof head) {
          const std::uint16_t version = core::load_le16(head + 4);
          found = version == 0x0600 ? xvExcel97 : version == 0x0500 ? xvExcel50 : xvExcel40;
        }
        break;
      default: found = xvNone; break;
    }
  }
  version_ = found;
  if (found == xvNone) return found;
  plain_data_.resize(static_cast<std::size_t>(File.size()));
  plain_data_.resize(File.read_some(0, plain_data_.data(), plain_data_.size()));
  plain_.emplace(plain_data_);
  input_size_ = static_cast<std::uint32_t>(plain_data_.size());
  return found;
}

void TXLSStream::CreateMemory() {
  Close();
  plain_.emplace(plain_data_);
  input_size_ = 0;
  version_ = xvExcel97;
}

void TXLSStream::CreateFile(const std::string& FileName, TExcelVersion Version) {
  Close();
  version_ = Version;
  if (Version < xvExcel50) {
    if (output_) {
      plain_.emplace(*output_);
      plain_->seek(0, ps::SeekOrigin::End);
    } else {
      if (FileName.empty()) throw Exception("Filename is missing");
      write_name_ = FileName;
      plain_.emplace(plain_data_);
    }
    writing_ = true;
    return;
  }
  if (!output_ && FileName.empty()) throw Exception("Filename is missing");
  root_ = std::make_unique<ps::CompoundFile>();
  if (!output_) write_name_ = FileName;
  if (kept_ && kept_->Storage()) {
    kept_->Storage()->copy_to(root_->root());
    // A save told to write no VBA writes no OBPROJ record either: a project kept from the file read
    // would be one no record announces.
    if (!write_vba_) root_->root().destroy_element(kVBAStorage);
  }
  ps::Stream& stream = root_->root().create_stream(Version == xvExcel50 ? kBookStream : kWorkbookStream);
  stream.data.clear();
  workbook_.emplace(stream.data);
  writing_ = true;
}

void TXLSStream::WriteVBA() {
  if (!vba_ || !root_ || !vba_->HasProject()) return;
  ps::Storage& storage = root_->root().create_storage(kVBAStorage);
  vba_->WriteProject(storage);
}

void TXLSStream::Close() {
  struct ReleaseAtEnd {
    TXLSStream* s;
    ~ReleaseAtEnd() { s->Release(); }
  } release{this};
  if (!writing_) return;
  writing_ = false;
  if (root_) {
    // The sectors go out as they are made: a copy of the whole file beside the workbook stream it
    // holds would add the stream's size again to the save's peak.
    if (output_) {
      const std::size_t had = output_->size();
      try {
        root_->write(
            [&](const std::uint8_t* data, std::size_t size) { output_->insert(output_->end(), data, data + size); });
      } catch (...) {
        output_->resize(had);  // a caller's stream gets the whole file or nothing
        throw;
      }
    } else {
      root_->save(write_name_);
    }
  } else if (plain_ && !write_name_.empty()) {
    ps::write_file_atomically(write_name_, plain_data_);
  }
}

// ---- reading ----

void TXLSStream::TWindowsFree::operator()(std::uint8_t* P) const noexcept { core::free_array(P, 2 * kWindowSize); }

void TXLSStream::LoadWindow(std::size_t Base) {
  const std::size_t size = std::min(kWindowSize, in_size_ - Base);
  int b = -1;
  for (int k = 0; k < 2; ++k)
    if (window_size_[k] == size && window_base_[k] == Base) b = k;
  if (b < 0) {
    // The window whose bytes ReadInPlace handed out last is kept: its caller may still be reading them.
    b = pinned_ == window_ ? 1 - window_ : window_;
    if (!windowBlock_) {
      windowBlock_.reset(static_cast<std::uint8_t*>(core::allocate_array(2 * kWindowSize)));
      windows_[0] = windowBlock_.get();
      windows_[1] = windows_[0] + kWindowSize;
    }
    window_size_[b] = 0;
    try {
      if (ps::read_extents(*in_file_, in_stream_.extents, in_starts_, Base, windows_[b], size) != size)
        throw Exception("The workbook stream is shorter than its size");
    } catch (...) {
      // A file that fails under the reading ends the stream here: nothing after it is made up.
      window_ = b;
      in_base_ = in_size_;
      in_ = {};
      in_pos_ = 0;
      throw;
    }
    window_base_[b] = Base;
    window_size_[b] = size;
  }
  window_ = b;
  in_base_ = Base;
  in_ = core::ByteSpan(windows_[b], size);
}

void TXLSStream::StepRun() {
  if (windowed_) {
    if (in_pos_ != in_.size() || in_base_ + in_.size() >= in_size_) return;
    LoadWindow(in_base_ + in_.size());
    in_pos_ = 0;
    return;
  }
  if (in_pos_ != in_.size() || in_run_ + 1 >= in_stream_.runs.size()) return;
  in_base_ += in_.size();
  in_ = in_stream_.runs[++in_run_];
  in_pos_ = 0;
}

void TXLSStream::SeekIn(std::size_t Pos) {
  if (windowed_) {
    // Within the window being read (or at its end) the window stays; past the stream's end the
    // position stands alone, and reads find nothing there.
    if (Pos >= in_base_ && Pos - in_base_ <= in_.size()) {
      in_pos_ = Pos - in_base_;
    } else if (Pos >= in_size_) {
      in_ = {};
      in_base_ = Pos;
      in_pos_ = 0;
    } else {
      LoadWindow(Pos / kWindowSize * kWindowSize);
      in_pos_ = Pos - in_base_;
    }
    return;
  }
  const std::vector<core::ByteSpan>& runs = in_stream_.runs;
  if (runs.empty()) {
    in_run_ = in_base_ = 0;
    in_ = {};
    in_pos_ = Pos;
    return;
  }
  // The last run that starts at or before Pos (a position past the end stays in the last run).
  in_run_ =
      static_cast<std::size_t>(std::upper_bound(in_starts_.begin(), in_starts_.end(), Pos) - in_starts_.begin()) - 1;
  in_base_ = in_starts_[in_run_];
  in_ = runs[in_run_];
  in_pos_ = Pos - in_base_;
}

std::size_t TXLSStream::PeekIn(std::uint8_t* Buffer, std::size_t Count) const {
  if (windowed_) {
    // What lies past the window is read from the file: the window stays.
    std::size_t done = in_pos_ < in_.size() ? std::min(Count, in_.size() - in_pos_) : 0;
    if (done > 0) std::memcpy(Buffer, in_.data() + in_pos_, done);
    const std::size_t pos = in_base_ + in_pos_ + done;
    if (done < Count && pos < in_size_)
      done += ps::read_extents(*in_file_, in_stream_.extents, in_starts_, pos, Buffer + done,
                               std::min(Count - done, in_size_ - pos));
    return done;
  }
  std::size_t done = 0, run = in_run_, pos = in_pos_;
  core::ByteSpan r = in_;
  while (done < Count) {
    if (pos >= r.size()) {
      if (pos > r.size() || run + 1 >= in_stream_.runs.size()) break;
      r = in_stream_.runs[++run];
      pos = 0;
    }
    const std::size_t k = std::min(Count - done, r.size() - pos);
    std::memcpy(Buffer + done, r.data() + pos, k);
    done += k;
    pos += k;
  }
  return done;
}

std::uint64_t TXLSStream::ReadPos() {
  if (reading_) return in_base_ + in_pos_;
  ps::MemoryStream* t = Target();
  return t ? t->position() : 0;
}

int TXLSStream::ReadRaw(void* Buffer, int Count) {
  if (Count <= 0) return 0;
  if (reading_) {
    auto* out = static_cast<std::uint8_t*>(Buffer);
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(Count)) {
      StepRun();
      if (in_pos_ >= in_.size()) break;
      const std::size_t n = std::min(static_cast<std::size_t>(Count) - done, in_.size() - in_pos_);
      std::memcpy(out + done, in_.data() + in_pos_, n);
      in_pos_ += n;
      done += n;
    }
    return static_cast<int>(done);
  }
  ps::MemoryStream* t = Target();
  if (!t) return 0;
  return static_cast<int>(t->read(Buffer, static_cast<std::size_t>(Count)));
}

void TXLSStream::Decrypt(std::uint32_t Pos, std::uint8_t* Data, int Count) {
  if (!cipher_) throw Exception("Encrypted stream without key");
  // The part of [Pos, Pos + Count) that lies in the clear bytes of the current body is left.
  const std::uint64_t end = std::uint64_t(Pos) + static_cast<std::uint64_t>(Count);
  const int clearBytes = ClearBodyBytes(last_header_id_, last_header_length_);
  const std::uint64_t clearFrom = body_start_,
                      clearTo = std::uint64_t(body_start_) + static_cast<std::uint64_t>(clearBytes);
  const std::uint64_t a = std::clamp<std::uint64_t>(clearFrom, Pos, end),
                      b = std::clamp<std::uint64_t>(clearTo, Pos, end);
  if (a > Pos) cipher_->Crypt(Pos, Data, static_cast<std::size_t>(a - Pos));
  if (end > b) cipher_->Crypt(static_cast<std::uint32_t>(b), Data + (b - Pos), static_cast<std::size_t>(end - b));
}

bool TXLSStream::VerifyPassword(core::ByteSpan FilePass, std::u16string_view Password) {
  return OpenFilePass(FilePass, Password) != nullptr;
}

bool TXLSStream::SetReadPassword(core::ByteSpan FilePass, std::u16string_view Password) {
  std::unique_ptr<TXLSRC4Cipher> cipher = OpenFilePass(FilePass, Password);
  if (!cipher) return false;
  cipher_ = std::move(cipher);
  encrypted_ = true;
  return true;
}

void TXLSStream::InitEncryption(std::uint8_t* FilePass, std::u16string_view Password) {
  cipher_ = InitFilePass(FilePass, Password);
  encrypted_ = false;
}

void TXLSStream::EncryptStream() {
  if (!workbook_ || !cipher_) throw Exception("No stream to encrypt");
  core::Bytes& data = workbook_->data();
  const std::size_t size = data.size();
  for (std::size_t p = 0; p + 4 <= size;) {
    const std::uint16_t id = core::load_le16(data.data() + p);
    const std::size_t len = std::min<std::size_t>(core::load_le16(data.data() + p + 2), size - p - 4);
    const std::size_t body = p + 4;
    const auto clear = static_cast<std::size_t>(ClearBodyBytes(id, static_cast<int>(len)));
    if (len > clear) cipher_->Crypt(static_cast<std::uint32_t>(body + clear), data.data() + body + clear, len - clear);
    p = body + len;
  }
}

int TXLSStream::Read(void* Buffer, int Count) {
  if (Count <= 0) return 0;
  if (plain_) return ReadRaw(Buffer, Count);
  if (!workbook_ && !reading_) return 0;
  if (continue_mode_) return ReadContinued(static_cast<std::uint8_t*>(Buffer), Count);
  auto pos = static_cast<std::uint32_t>(ReadPos());
  int n = ReadRaw(Buffer, Count);
  if (encrypted_ && n > 0) Decrypt(pos, static_cast<std::uint8_t*>(Buffer), n);
  return n;
}

// Each piece holds as many bytes as its own header says (producers cut drawing data into pieces
// shorter than the largest record, so the piece size cannot be assumed).
int TXLSStream::ReadContinued(std::uint8_t* Buffer, int Count) {
  int delivered = 0;
  for (;;) {
    int n = std::min(piece_length_ - continue_pos_, Count - delivered);
    if (n > 0) {
      auto pos = static_cast<std::uint32_t>(ReadPos());
      int got = ReadRaw(Buffer + delivered, n);
      if (encrypted_ && got > 0) Decrypt(pos, Buffer + delivered, got);
      delivered += got;
      continue_pos_ += got;
      if (got < n) break;  // end of stream
    }
    if (delivered >= Count) break;
    TBIFFHeader h;
    if (ReadHeaderRaw(h) < 4) break;
    if (!IsContinuationId(h.RecID)) throw Exception("CONTINUE record is missing");
    piece_length_ = h.Length;
    continue_pos_ = 0;
    if (h.RecID == BIFFRECID_CONTINUE_FRT) {
      std::uint8_t skip[kFrtHeaderSize];
      int want = std::min<int>(kFrtHeaderSize, piece_length_);
      int got = ReadRaw(skip, want);
      continue_pos_ = got;
      if (got < want) break;
    }
  }
  return delivered;
}

int TXLSStream::ReadNoDecrypt(void* Buffer, int Count) {
  bool saved = encrypted_;
  encrypted_ = false;
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{encrypted_, saved};
  return Read(Buffer, Count);
}

int TXLSStream::ReadHeaderRaw(TBIFFHeader& Header) {
  const auto pos = static_cast<std::uint32_t>(ReadPos());
  std::uint8_t b[4];
  const int got = ReadRaw(b, 4);
  if (got == 4) {
    Header.RecID = core::load_le16(b);
    Header.Length = core::load_le16(b + 2);
    last_header_id_ = Header.RecID;
    last_header_length_ = Header.Length;
    body_start_ = pos + 4;
  }
  return got;
}

// The header of the next record met inside a continued body (the drawing reader steps from one
// MSODRAWING to the next itself): read as it stands, the CONTINUE mode left on.
int TXLSStream::ReadHeaderInRecord(TBIFFHeader& Header) { return ReadHeaderRaw(Header); }

std::uint16_t TXLSStream::PeekRecordId() {
  std::uint8_t b[4];
  // Asked after most cell records: the header usually lies whole in the current run.
  if (reading_ && in_pos_ + 4 <= in_.size()) return core::load_le16(in_.data() + in_pos_);
  if (reading_) return PeekIn(b, 4) == 4 ? core::load_le16(b) : 0;
  if (ReadRaw(b, 4) != 4) return 0;
  Target()->seek(-4, ps::SeekOrigin::Current);
  return core::load_le16(b);
}

std::uint16_t TXLSStream::PeekRecType() {
  if (reading_) {
    std::uint8_t b[4];
    if (PeekIn(b, 4) == 4) return core::load_le16(b + 2);
    // As two reads of two bytes would: what is left is passed over.
    if (ReadPos() < in_size_) SeekIn(in_size_);
    return 0;
  }
  if (!workbook_ || plain_) return 0;
  std::uint8_t b[2];
  workbook_->read(b, 2);
  if (workbook_->read(b, 2) != 2) return 0;
  workbook_->seek(-4, ps::SeekOrigin::Current);
  return core::load_le16(b);
}

int TXLSStream::ReadString(int CharCount, std::u16string& S) {
  S.clear();
  ps::MemoryStream* t = reading_ ? nullptr : Target();
  if (CharCount < 0 || (!t && !reading_)) throw Exception("Invalid string length");
  std::uint8_t option = 0;
  if (Read(&option, 1) != 1) throw Exception("Unexpected end of string");
  std::uint64_t bytes = option == 1 ? std::uint64_t(CharCount) * 2 : std::uint64_t(CharCount);
  // No string can be longer than what is left of the stream.
  const std::uint64_t size = reading_ ? in_size_ : t->size();
  if (bytes > size - std::min(size, ReadPos())) throw Exception("Unexpected end of string");
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(bytes));
  if (Read(buf.data(), static_cast<int>(bytes)) != static_cast<int>(bytes)) throw Exception("Unexpected end of string");
  if (option == 1) {
    S.resize(static_cast<std::size_t>(CharCount));
    for (int i = 0; i < CharCount; ++i) S[i] = static_cast<char16_t>(core::load_le16(buf.data() + 2 * i));
    return CharCount * 2 + 1;
  }
  std::string_view raw(reinterpret_cast<const char*>(buf.data()), buf.size());
  // BIFF8 stores 8-bit strings as Latin-1; older versions in the file's code page.
  if (version_ >= xvExcel97 || !core::codepage_supported(codepage_)) S = core::widen_latin1(raw);
  else S = core::codepage_to_utf16(codepage_, raw);
  return CharCount + 1;
}

void TXLSStream::BeginCONTINUERead() {
  if (continue_mode_) throw Exception("CONTINUE read active");
  continue_mode_ = true;
  continue_pos_ = 0;
  piece_length_ = last_header_length_;
}

void TXLSStream::EndCONTINUERead() {
  continue_mode_ = false;
  continue_pos_ = 0;
}

void TXLSStream::ResetCONTINUEPos() {
  continue_pos_ = 0;
  piece_length_ = last_header_length_;
}

// ---- writing ----

int TXLSStream::WriteRaw(const void* Buffer, int Count) {
  ps::MemoryStream* t = Target();
  if (!t) throw Exception("Stream is not open");
  if (Count <= 0) return 0;
  return static_cast<int>(t->write(Buffer, static_cast<std::size_t>(Count)));
}

int TXLSStream::Write(const void* Buffer, int Count) {
  if (record_limit_ > 0) {
    WriteLimited(static_cast<const std::uint8_t*>(Buffer), Count);
    return 0;
  }
  int n = WriteRaw(Buffer, Count);
  written_count_ += n;
  return n;
}

void TXLSStream::WriteLimited(const std::uint8_t* Buffer, int Count) {
  while (Count > 0) {
    if (written_count_ + Count <= record_limit_) {
      WriteRaw(Buffer, Count);
      written_count_ += Count;
      return;
    }
    int fit = record_limit_ - written_count_;
    Seek(piece_header_pos_ + 2, 0);
    WriteWord(static_cast<std::uint16_t>(record_limit_));
    Seek(0, 2);
    WriteRaw(Buffer, fit);
    Buffer += fit;
    Count -= fit;
    piece_header_pos_ = Position();
    WriteHeader(BIFFRECID_CONTINUE, 0);
    written_count_ = 0;
  }
}

void TXLSStream::BeginRecordLimit(int MaxBytes) {
  record_limit_ = MaxBytes;
  written_count_ = 0;
  piece_header_pos_ = Position();
}

void TXLSStream::EndRecordLimit() {
  if (written_count_ > 0) {
    Seek(piece_header_pos_ + 2, 0);
    WriteWord(static_cast<std::uint16_t>(written_count_));
    Seek(0, 2);
  }
  record_limit_ = -1;
}

int TXLSStream::WriteHeader(std::uint16_t Id, std::uint16_t Length) {
  std::uint8_t b[4];
  core::store_le16(b, Id);
  core::store_le16(b + 2, Length);
  return WriteRaw(b, 4);
}

void TXLSStream::WriteWordRecord(std::uint16_t Id, std::uint16_t Value) {
  WriteHeader(Id, 2);
  WriteWord(Value);
}

void TXLSStream::WriteLong(std::int32_t Value) {
  std::uint8_t b[4];
  core::store_le32(b, static_cast<std::uint32_t>(Value));
  WriteRaw(b, 4);
}

void TXLSStream::WriteWord(std::uint16_t Value) {
  std::uint8_t b[2];
  core::store_le16(b, Value);
  WriteRaw(b, 2);
}

void TXLSStream::WriteByte(std::uint8_t Value) { WriteRaw(&Value, 1); }

void TXLSStream::WriteRecord(std::uint16_t Id, const void* Data, int Len) {
  if (Len < 0) throw Exception("Invalid record length");
  const auto* p = static_cast<const std::uint8_t*>(Data);
  WriteWord(Id);
  if (Len <= MAXRECSZ_97) {
    WriteWord(static_cast<std::uint16_t>(Len));
    if (Len > 0) Write(p, Len);
    return;
  }
  WriteWord(MAXRECSZ_97);
  Write(p, MAXRECSZ_97);
  for (int done = MAXRECSZ_97; done < Len;) {
    int n = std::min(Len - done, MAXRECSZ_97);
    WriteHeader(BIFFRECID_CONTINUE, static_cast<std::uint16_t>(n));
    Write(p + done, n);
    done += n;
  }
}

namespace {

// Character count of a BIFF8 string body: option byte 1 means UTF-16 characters.
std::size_t BodyCharCount(const std::string& S) {
  if (S.empty()) return 0;
  return static_cast<std::uint8_t>(S[0]) == 1 ? (S.size() - 1) / 2 : S.size() - 1;
}

}  // namespace

void TXLSStream::WriteString16(const std::string& S) {
  std::size_t count = BodyCharCount(S);
  if (count > 0xFFFF) throw Exception("String too long");
  std::uint8_t b[2];
  core::store_le16(b, static_cast<std::uint16_t>(count));
  Write(b, 2);
  if (!S.empty()) Write(S.data(), static_cast<int>(S.size()));
}

void TXLSStream::WriteString8(const std::string& S) {
  std::size_t count = BodyCharCount(S);
  if (count > 0xFF) throw Exception("String too long");
  auto b = static_cast<std::uint8_t>(count);
  Write(&b, 1);
  if (!S.empty()) Write(S.data(), static_cast<int>(S.size()));
}

void TXLSStream::WriteWideString(std::u16string_view S, bool WithCount) {
  if (S.size() > 0xFFFF) throw Exception("String too long");
  if (WithCount) WriteWord(static_cast<std::uint16_t>(S.size()));
  if (S.empty()) return;
  std::vector<std::uint8_t> body(1 + 2 * S.size());
  body[0] = 1;
  for (std::size_t i = 0; i < S.size(); ++i)
    core::store_le16(body.data() + 1 + 2 * i, static_cast<std::uint16_t>(S[i]));
  Write(body.data(), static_cast<int>(body.size()));
}

void TXLSStream::WriteArea(const std::array<int, 4>& Area) {
  if (version_ > xvExcel97) throw Exception("Unhandled Excel version");
  for (int v : Area) WriteWord(static_cast<std::uint16_t>(v));
}

void TXLSStream::WriteEscherHeader(std::uint8_t Ver, std::uint16_t Instance, std::uint16_t RecType,
                                   std::int32_t Length) {
  std::uint8_t b[8];
  core::store_le16(b, static_cast<std::uint16_t>(Ver + Instance * 16));
  core::store_le16(b + 2, RecType);
  core::store_le32(b + 4, static_cast<std::uint32_t>(Length));
  Write(b, 8);
}

int TXLSStream::Seek(int Offset, std::uint16_t Origin) {
  if (reading_) {
    if (Origin == 1 && Offset == 0) return static_cast<int>(static_cast<std::uint32_t>(ReadPos()));
    const std::int64_t base = Origin == 0   ? 0
                              : Origin == 1 ? static_cast<std::int64_t>(ReadPos())
                                            : static_cast<std::int64_t>(in_size_);
    const std::int64_t target = base + Offset;
    if (target < 0 || !ps::fits_stream(static_cast<std::uint64_t>(target)))
      throw ps::StorageError("seek outside the stream", ps::kInvalidFunction);
    SeekIn(static_cast<std::size_t>(target));
    return static_cast<int>(static_cast<std::uint32_t>(target));
  }
  ps::MemoryStream* t = Target();
  if (!t) throw Exception("Stream is not open");
  ps::SeekOrigin o = Origin == 0 ? ps::SeekOrigin::Begin : Origin == 1 ? ps::SeekOrigin::Current : ps::SeekOrigin::End;
  return static_cast<int>(static_cast<std::uint32_t>(t->seek(Offset, o)));
}

}  // namespace biff
