// The BIFF record stream: the one door between the legacy workbook format and files. It opens an
// .xls file (a compound file holding a "Workbook" or "Book" stream, or a plain BIFF2-4 record
// file), creates one for writing, carries records in and out, splits long records into CONTINUE
// pieces on write and joins them on read, and carries the other storages of a file read into the
// next file written.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "biff/biff_error.h"
#include "biff/stream/record_ids.h"
#include "core/byte_io.h"
#include "platform/storage/compound_file.h"

namespace biff {

enum TExcelVersion : std::uint8_t {
  xvNone = 0,
  xvExcel21 = 2,
  xvExcel30 = 3,
  xvExcel40 = 4,
  xvExcel50 = 5,
  xvExcel97 = 6,
  xvExcel2007 = 7,
};

struct TBIFFHeader {
  std::uint16_t RecID = 0;
  std::uint16_t Length = 0;
};

// Every storage and stream of the last file read except "Workbook" and "Book". Owned by the
// document; reader and writer attach it to their stream.
class TExtraObjects {
public:
  // Drops what was kept: a save then copies no other storage or stream of the file read.
  void Clear() { file_.reset(); }
  // The kept root storage, nullptr when nothing is kept.
  platform::storage::Storage* Storage() const { return file_ ? &file_->root() : nullptr; }

private:
  friend class TXLSStream;
  std::unique_ptr<platform::storage::CompoundFile> file_;
};

// What the stream asks of the document's VBA holder.
class TXLSVBAHolder {
public:
  virtual ~TXLSVBAHolder() = default;
  // 0 when the root holds no project, 1 when one was read.
  virtual int ReadProject(platform::storage::Storage& Root) = 0;
  virtual bool HasProject() const = 0;
  // Writes the kept project into a freshly created "_VBA_PROJECT_CUR".
  virtual void WriteProject(platform::storage::Storage& Storage) = 0;
};

// The cipher of an encrypted workbook stream (the same operation encrypts and decrypts). StreamPos
// is the position in the workbook stream of the first byte concerned: the key stream belongs to
// the position, so bytes left in clear (record headers, BOF bodies) need no call of their own.
class TXLSCipher {
public:
  virtual ~TXLSCipher() = default;
  // Turns Count bytes of Data in place.
  virtual void Crypt(std::uint32_t StreamPos, std::uint8_t* Data, std::size_t Count) = 0;
};

class TXLSStream;

// An object that reads and writes itself through the record stream.
class TXLSStreamObj {
public:
  virtual ~TXLSStreamObj() = default;
  virtual int ReadFromStream(TXLSStream& Stream) = 0;
  virtual int WriteToStream(TXLSStream& Stream) = 0;
};

class TXLSStream {
public:
  // VBA (not owned; may be null) reads and writes the project beside the workbook stream.
  explicit TXLSStream(TXLSVBAHolder* VBA = nullptr);
  // Releases everything. A file being written is NOT committed here: only an explicit Close
  // writes it, so a save that fails half-way leaves no half-written file behind.
  ~TXLSStream();
  TXLSStream(const TXLSStream&) = delete;
  TXLSStream& operator=(const TXLSStream&) = delete;

  // Set by the reader before Open: the whole file to read, instead of a named file.
  void SetInputStream(core::ByteSpan Data) { input_ = Data; }
  void ClearInputStream() { input_.reset(); }
  // Set by the writer before CreateFile: receives the finished file (appended) at Close.
  void SetOutputStream(core::Bytes* Out) { output_ = Out; }
  void SetExtraObjects(TExtraObjects* Kept) { kept_ = Kept; }
  void SetWriteVBA(bool Value) { write_vba_ = Value; }

  // The version the last Open found (xvNone before); the bytes of the workbook stream read, 0 when
  // none is open.
  TExcelVersion Version() const { return version_; }
  std::uint32_t InputSize() const { return input_size_; }

  // Opening for read. Open returns the version found: compound files (and every input stream)
  // through OpenStorage, other named files through OpenRawBIFF. Only a regular file is opened;
  // a file that is neither a compound file nor a BIFF2-4 worksheet gives xvNone after its first
  // bytes, however long it is.
  TExcelVersion Open(const std::string& FileName);
  // File: the file opened (kept open while its workbook stream is read), or null for the input
  // stream.
  TExcelVersion OpenStorage(std::unique_ptr<core::InputFile> File);
  TExcelVersion OpenRawBIFF(const core::InputFile& File);
  // What a reader on another thread needs to read the same workbook stream through windows of its
  // own: the file (on a descriptor of its own) and where the stream's bytes lie in it. Only a stream
  // read from a file through windows has one; null for any other.
  struct TTwin {
    TExcelVersion Version = xvNone;
    std::size_t Size = 0;
    std::vector<std::size_t> Starts;
    std::vector<platform::storage::FileExtent> Extents;
    std::unique_ptr<core::InputFile> File;
  };
  std::unique_ptr<TTwin> Twin() const;
  // Opens the stream Twin describes, to read as the stream it was taken from reads (without the
  // rest of the compound file); returns its version.
  TExcelVersion OpenTwin(TTwin Twin);
  // An in-memory plain stream, version 6; its bytes are MemoryBytes().
  void CreateMemory();
  const core::Bytes& MemoryBytes() const { return plain_data_; }

  // Creating for write. Version 5 writes "Book", any other version from 5 on "Workbook"; below
  // 5 a plain record file.
  void CreateFile(const std::string& FileName, TExcelVersion Version);
  void WriteVBA();
  // Finishes the file (to the output stream or the named file) and releases everything.
  void Close();

  // A workbook stream of at least kWindowedFrom bytes read from a file is read through windows of
  // kWindowSize bytes, not held whole: it costs no fresh memory of its size. Another program that
  // cuts the file short while its records are read makes the read fail, naming the file; a smaller
  // stream is read whole at the opening and is read as the file was then.
  static constexpr std::size_t kWindowSize = 256 * 1024;
  static constexpr std::size_t kWindowedFrom = 4 * kWindowSize;

  // Reading.
  int Read(void* Buffer, int Count);
  // The next Count bytes of a workbook stream opened for reading, where they can be used as they
  // lie (not encrypted, not inside a continued record, all there): the position moves past them.
  // nullptr, and nothing moved, otherwise. The bytes stay valid until the next ReadInPlace (the
  // stream reads on around them), or to the end of the read when InPlaceBytesLast holds.
  const std::uint8_t* ReadInPlace(int Count) {
    if (!reading_ || encrypted_ || continue_mode_ || Count < 0) return nullptr;
    pinned_ = -1;
    if (in_pos_ == in_.size()) StepRun();
    if (in_pos_ > in_.size() || static_cast<std::size_t>(Count) > in_.size() - in_pos_) return nullptr;
    const std::uint8_t* p = in_.data() + in_pos_;
    in_pos_ += static_cast<std::size_t>(Count);
    pinned_ = window_;
    return p;
  }
  // The next record, header and body, where it lies whole in the run being read and can be used
  // as it lies (as ReadInPlace): its header in Header and its body, the position not moved until
  // TakeInPlace takes it. nullptr otherwise. The bytes of the record taken before are given up.
  const std::uint8_t* PeekInPlace(TBIFFHeader& Header) {
    if (!reading_ || encrypted_ || continue_mode_) return nullptr;
    pinned_ = -1;
    if (in_pos_ == in_.size()) StepRun();
    if (in_pos_ > in_.size() || in_.size() - in_pos_ < 4) return nullptr;
    const std::uint8_t* p = in_.data() + in_pos_;
    Header.RecID = core::load_le16(p);
    Header.Length = core::load_le16(p + 2);
    if (Header.Length > in_.size() - in_pos_ - 4) return nullptr;
    return p + 4;
  }
  // Moves past the record PeekInPlace gave last (its Header), as ReadHeader and ReadInPlace do.
  void TakeInPlace(const TBIFFHeader& Header) {
    last_header_id_ = Header.RecID;
    last_header_length_ = Header.Length;
    body_start_ = static_cast<std::uint32_t>(in_base_ + in_pos_ + 4);
    in_pos_ += 4 + std::size_t{Header.Length};
    pinned_ = window_;
  }
  // Whether the bytes ReadInPlace hands out stay where they are until the stream is closed (the
  // stream lies whole in memory), not only until the next ReadInPlace (it is read through windows).
  bool InPlaceBytesLast() const { return !windowed_; }
  int ReadNoDecrypt(void* Buffer, int Count);
  int ReadHeader(TBIFFHeader& Header) {
    // The usual case inline: a header that lies whole in the stream being read.
    if (reading_ && in_pos_ == in_.size()) StepRun();
    if (reading_ && in_pos_ <= in_.size() && in_.size() - in_pos_ >= 4) {
      const std::uint8_t* p = in_.data() + in_pos_;
      Header.RecID = core::load_le16(p);
      Header.Length = core::load_le16(p + 2);
      last_header_id_ = Header.RecID;
      last_header_length_ = Header.Length;
      in_pos_ += 4;
      body_start_ = static_cast<std::uint32_t>(in_base_ + in_pos_);
      return 4;
    }
    return ReadHeaderRaw(Header);
  }
  // A header read as raw bytes where a continued body is being read; returns the bytes read (4, or
  // fewer at the stream's end, when Header is left as it was).
  int ReadHeaderInRecord(TBIFFHeader& Header);
  // Where the body of the record whose header was read last starts in the stream.
  std::uint32_t BodyStart() const { return body_start_; }
  std::uint16_t PeekRecordId();
  std::uint16_t PeekRecType();
  // One option byte, then CharCount characters; returns the bytes the string took.
  int ReadString(int CharCount, std::u16string& S);
  void BeginCONTINUERead();
  void EndCONTINUERead();
  void ResetCONTINUEPos();
  bool CONTINUEMode() const { return continue_mode_; }
  int CONTINUEPos() const { return continue_pos_; }
  // Code page of 8-bit strings below BIFF8 (the file's CODEPAGE record); BIFF8 8-bit strings are
  // Latin-1.
  void SetCodePage(int CodePage) { codepage_ = CodePage; }

  // Encryption. Reads are decrypted while Encrypted() holds, except the bytes the format keeps in
  // clear (the bodies of BOF, FILEPASS and INTERFACEHDR, the first 4 bytes of BOUNDSHEET, ...).
  void SetCipher(std::unique_ptr<TXLSCipher> Cipher) { cipher_ = std::move(Cipher); }
  TXLSCipher* Cipher() const { return cipher_.get(); }
  bool Encrypted() const { return encrypted_; }
  void SetEncrypted(bool Value) { encrypted_ = Value; }
  // Whether Password opens the FILEPASS body (RC4 version 1.1 only).
  static bool VerifyPassword(core::ByteSpan FilePass, std::u16string_view Password);
  // Turns decryption of the reads after FILEPASS on when Password opens it; false, and nothing
  // changed, when it does not.
  bool SetReadPassword(core::ByteSpan FilePass, std::u16string_view Password);
  // Writing: fills the FILEPASS body (kFilePassSize bytes) with a new salt and the verifier of
  // Password; the records are written in clear and EncryptStream encrypts them once all are there.
  void InitEncryption(std::uint8_t* FilePass, std::u16string_view Password);
  // Encrypts the whole workbook stream in place (after the last record, before Close).
  void EncryptStream();

  // Writing.
  int WriteRaw(const void* Buffer, int Count);
  int Write(const void* Buffer, int Count);
  int WriteHeader(std::uint16_t Id, std::uint16_t Length);
  void WriteWordRecord(std::uint16_t Id, std::uint16_t Value);
  void WriteLong(std::int32_t Value);
  void WriteWord(std::uint16_t Value);
  void WriteByte(std::uint8_t Value);
  // A whole record, split into CONTINUE pieces of at most 8224 bytes.
  void WriteRecord(std::uint16_t Id, const void* Data, int Len);
  // S holds a BIFF8 string body (option byte, then the characters).
  void WriteString16(const std::string& S);
  void WriteString8(const std::string& S);
  void WriteWideString(std::u16string_view S, bool WithCount);
  void WriteArea(const std::array<int, 4>& Area);
  void WriteEscherHeader(std::uint8_t Ver, std::uint16_t Instance, std::uint16_t RecType, std::int32_t Length);
  void BeginRecordLimit(int MaxBytes);
  void EndRecordLimit();

  // Origin 0 from the start, 1 from the current position, 2 from the end.
  int Seek(int Offset, std::uint16_t Origin);
  int Position() { return Seek(0, 1); }

  // The open compound file (nullptr for plain files), for the VBA holder and the encryption pass.
  platform::storage::Storage* RootStorage() const { return root_ ? &root_->root() : nullptr; }
  // The streams beside the workbook stream that the open compound file left out for their damage.
  bool ByteOrderReversed() const { return root_ && root_->byte_order_reversed(); }
  std::vector<platform::storage::DamagedStream> DamagedStreams() const {
    return root_ ? root_->damaged() : std::vector<platform::storage::DamagedStream>{};
  }

private:
  void Release();
  platform::storage::MemoryStream* Target();
  int ReadRaw(void* Buffer, int Count);
  std::uint64_t ReadPos();
  // The stream being read: on to the next run when the current one is read to its end; to a
  // position; Count bytes from the position on, across runs, without moving.
  void StepRun();
  // A stream read through windows: the window that starts at Base brought in (into the buffer not
  // pinned by ReadInPlace).
  void LoadWindow(std::size_t Base);
  void SeekIn(std::size_t Pos);
  std::size_t PeekIn(std::uint8_t* Buffer, std::size_t Count) const;
  int ReadContinued(std::uint8_t* Buffer, int Count);
  void Decrypt(std::uint32_t Pos, std::uint8_t* Data, int Count);
  void WriteLimited(const std::uint8_t* Buffer, int Count);
  int ReadHeaderRaw(TBIFFHeader& Header);

  TXLSVBAHolder* vba_;
  std::optional<core::ByteSpan> input_;
  core::Bytes* output_ = nullptr;
  TExtraObjects* kept_ = nullptr;
  bool write_vba_ = true;  // as a document's WriteVBA: false leaves a kept VBA project out of the file

  TExcelVersion version_ = xvNone;
  std::uint32_t input_size_ = 0;

  // Compound file: the root and the workbook stream inside it (being written).
  std::unique_ptr<platform::storage::CompoundFile> root_;
  std::optional<platform::storage::MemoryStream> workbook_;
  // The workbook stream of a file opened for reading: the stream's runs of bytes (in place in the
  // input stream, or read from the file), where each starts in the stream and the stream's size;
  // the run being read (its bytes, where it starts) and the position in it, which lies past its
  // end only after a seek past the stream's end.
  platform::storage::StreamBytes in_stream_;
  std::vector<std::size_t> in_starts_;
  // A workbook stream left in the file it was opened from (in_stream_.extents, starting at
  // in_starts_) is read through two windows: the one being read, and the one whose bytes the last
  // ReadInPlace handed out (pinned_, -1 for none) when the reading has moved on from it.
  std::unique_ptr<core::InputFile> in_file_;
  bool windowed_ = false;
  // Both windows in one block of whole huge pages: two fresh blocks of small pages cost a fault per
  // 4 KB page at their first filling, for every file read.
  struct TWindowsFree {
    void operator()(std::uint8_t* P) const noexcept;
  };
  std::unique_ptr<std::uint8_t, TWindowsFree> windowBlock_;
  std::uint8_t* windows_[2] = {};
  std::size_t window_base_[2] = {};
  std::size_t window_size_[2] = {};
  int window_ = 0;
  int pinned_ = -1;
  std::size_t in_size_ = 0;
  std::size_t in_run_ = 0;
  std::size_t in_base_ = 0;
  core::ByteSpan in_;
  std::size_t in_pos_ = 0;
  bool reading_ = false;
  // Plain stream: a record file or memory.
  core::Bytes plain_data_;
  std::optional<platform::storage::MemoryStream> plain_;
  // Where Close writes a file created for write (empty: nothing to write).
  std::string write_name_;
  bool writing_ = false;

  int written_count_ = 0;
  int piece_header_pos_ = -1;
  int record_limit_ = 0;
  bool continue_mode_ = false;
  int continue_pos_ = 0;
  int piece_length_ = 0;
  int last_header_length_ = 0;
  // The record whose header was read last (which of its body's bytes stay in clear follows from
  // its id and length) and where its body starts.
  std::uint16_t last_header_id_ = 0;
  std::uint32_t body_start_ = 0;
  int codepage_ = 1252;

  bool encrypted_ = false;
  std::unique_ptr<TXLSCipher> cipher_;
};

}  // namespace biff
