// ZIP archives: TXLSZipArchive reads the directory of an archive held in a stream and hands out its
// entries as read-only streams (TXLSZipFile), and writes new archives entry by entry with stored
// and deflated entries. TXLSZipArchiveIntf is the archive interface the package layer works through.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/clock.h"
#include "io/stream.h"
#include "io/zlib_streams.h"

namespace io {

// The fields a local header and its central directory record both carry.
struct TZipEntryHeader {
  std::uint16_t VersionNeeded = 20;
  std::uint16_t Flags = 0;
  std::uint16_t Method = 8;
  std::uint16_t Time = 0;
  std::uint16_t Date = 0;
  std::uint32_t CRC32 = 0;
  std::uint32_t CompressedSize = 0;
  std::uint32_t UncompressedSize = 0;
  std::uint16_t NameLength = 0;
  std::uint16_t ExtraLength = 0;
  std::string Name;  // raw bytes; extra fields and comments are not kept: nothing reads them
};

struct TLocalFile : TZipEntryHeader {
  std::uint32_t Signature = 0x04034B50;
  std::int64_t DataOffset = 0;
};

struct TCentralDirectoryFile : TZipEntryHeader {
  std::uint32_t Signature = 0x02014B50;
  std::uint16_t VersionMadeBy = 20;
  std::uint16_t CommentLength = 0;
  std::uint16_t DiskNumberStart = 0;
  std::uint16_t InternalAttributes = 0;
  std::uint32_t ExternalAttributes = 32;
  std::uint32_t LocalHeaderOffset = 0;
};

struct TEndOfCentralDir {
  std::uint32_t Signature = 0x06054B50;
  std::uint16_t DiskNumber = 0;
  std::uint16_t CentralDirDisk = 0;
  std::uint16_t EntriesThisDisk = 0;
  std::uint16_t TotalEntries = 0;
  std::uint32_t CentralDirSize = 0;
  std::uint32_t CentralDirOffset = 0;
  std::uint16_t CommentLength = 0;
};

// General purpose flag bits the archive looks at.
inline constexpr std::uint16_t kZipFlagDataDescriptor = 0x0008;
inline constexpr std::uint16_t kZipFlagUtf8 = 0x0800;

class TXLSZipArchive;
class TInflateAhead;

// A deflated entry that has given more than kZipRatioFloor bytes may give at most kZipMaxRatio times
// the compressed bytes it has taken so far; more is refused as a ZIP bomb. Real workbook parts stay
// far under it (a sheet of repeated values without cell references inflates some 200 times);
// deflate's own limit is about 1,030. The same bound holds for the deflated entries of an archive
// together, so that many entries each just under the floor are no way around it: real packages
// inflate some 60 times at most.
inline constexpr std::int64_t kZipRatioFloor = 4 << 20;
inline constexpr std::int64_t kZipMaxRatio = 500;

// A deflated entry of at least kZipAheadFrom bytes is inflated on a thread of its own ahead of its
// reader (TInflateAhead), when the reader may run on a second processor.
inline constexpr std::int64_t kZipAheadFrom = 1 << 20;

// One entry of an archive, readable as a stream of its uncompressed bytes (positions 0..size)
// between Open and CloseData. Reading to the end checks the CRC-32 and the sizes.
class TXLSZipFile : public TStream {
public:
  // An entry of Archive (not owned) as its directory record Central describes it.
  TXLSZipFile(TXLSZipArchive* Archive, TCentralDirectoryFile Central);
  ~TXLSZipFile() override;

  // Open makes the entry readable from its first byte (it does nothing outside an archive being
  // read) and raises io::Exception for an encrypted entry or a method other than stored or deflated;
  // CloseData ends the reading and frees the inflater.
  void Open();
  void CloseData();
  bool IsOpen() const { return open_; }
  // Whether the open entry is inflated on a thread of its own ahead of its reader.
  bool InflatesAhead() const { return ahead_ != nullptr; }
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t GetSize() override { return GetUncompressedSize(); }
  // Copies the whole entry into Target.
  void ExtractToStream(TStream& Target);

  // The entry's name as the archive holds it, "/" between folders.
  const std::u16string& GetName() const { return name_; }
  // The sizes and CRC-32 the directory states for the entry, in bytes.
  std::uint32_t GetUncompressedSize() const;
  std::uint32_t GetCompressedSize() const;
  std::uint32_t GetCRC32() const;
  std::uint16_t GetMethod() const { return Central.Method; }
  // The entry's modification time; false when the archive holds no valid DOS date and time.
  bool GetDateTime(core::LocalTime& Value) const;

  TCentralDirectoryFile Central;

private:
  friend class TXLSZipArchive;
  std::int64_t ReadData(void* Buffer, std::int64_t Count);
  // Counts Got inflated bytes, for which the entry has taken Taken compressed bytes since it was
  // opened, and refuses the entry or the archive past the bomb ratio.
  void CheckRatio(std::int64_t Got, std::int64_t Taken);
  void CheckComplete();

  TXLSZipArchive* archive_;
  std::u16string name_;
  // Where the entry's data starts; -1 until its local header is read, when the entry is first
  // opened: an archive of a million entries is not walked header by header before any is read.
  std::int64_t dataOffset_ = -1;
  std::unique_ptr<TDecompressionStream> inflater_;
  std::unique_ptr<TInflateAhead> ahead_;  // in place of inflater_ for a large entry
  bool open_ = false;
  std::int64_t position_ = 0;  // uncompressed bytes delivered
  std::uint32_t crc_ = 0;
  bool crcValid_ = true;    // bytes were delivered in order from the start
  std::int64_t taken_ = 0;  // compressed bytes of this opening counted in the archive's sum
};

// The archive owns its entries, in the order of its directory.
class TXLSZipArchive {
public:
  // An archive neither read nor written (Mode() 0) until OpenRead or OpenWrite.
  TXLSZipArchive();
  // A written archive is complete only after Close; freeing it writes nothing more.
  ~TXLSZipArchive();
  TXLSZipArchive(const TXLSZipArchive&) = delete;
  TXLSZipArchive& operator=(const TXLSZipArchive&) = delete;

  // The entries read or written so far.
  int Count() const { return static_cast<int>(items_.size()); }
  // Raises EListError for an index outside the list.
  TXLSZipFile* GetItem(int Index) const {
    if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
    return items_[static_cast<std::size_t>(Index)].get();
  }
  TXLSZipFile* operator[](int Index) const { return GetItem(Index); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  // OpenRead reads the directory of the archive in Stream (not owned; it must outlive the reading)
  // and raises io::Exception or EZipDataError naming what is wrong, the archive then empty; OpenWrite
  // starts a new archive at Stream's start. Either closes what was open before.
  void OpenRead(TStream& Stream);
  void OpenWrite(TStream& Stream);
  // Completes a written archive (central directory and end record) and empties the entry list.
  void Close();

  // Writes the bytes of Source from its position to its end as the entry Name, deflated when there
  // are any; raises io::Exception while an entry begun with BeginFile is open.
  TXLSZipFile* AddStream(const std::u16string& Name, TStream& Source);
  // Starts an entry that the caller writes through the returned stream (owned by the archive);
  // EndFile with that stream finishes it.
  TCompressionStream* BeginFile(const std::u16string& Name);
  void EndFile(TStream* Stream);
  // The stream of the entry being written, nullptr when none is.
  const TStream* ActiveStream() const { return activeStream_.get(); }

  // The entry whose name equals Name ignoring letter case; -1 when there is none. Of entries that
  // share a name the last one is found, as other readers of archives find it.
  int IndexOf(const std::u16string& Name) const;
  // The names that more than one entry of the archive read carries, each once, in directory order.
  const std::vector<std::u16string>& RepeatedNames() const { return repeated_; }

  // 0 closed, 1 read, 2 written.
  int Mode() const { return mode_; }
  bool KeepDirectoryNames = true;
  // The bytes the deflated entries of the archive read have given since it was opened, and the
  // compressed bytes they took for them (an entry read twice counts twice in both).
  std::int64_t InflatedBytes() const { return inflated_; }
  std::int64_t DeflatedBytesTaken() const { return deflatedTaken_; }
  // The memory an archive's directory may take when it is read (its entries and their names); an
  // archive whose directory would take more is refused.
  std::int64_t MaxDirectoryMemory = std::int64_t{400} << 20;
  // The compression level index of the entries written (TCompressionStream's: 1 is zlib level 1).
  int LevelIndex = 1;
  const TEndOfCentralDir& EndRecord() const { return end_; }
  TStream* ArchiveStream() const { return stream_; }

  // The stored form of an entry name: "\" becomes "/", drive and server prefixes are removed.
  std::u16string NormalizeZipPath(const std::u16string& Name) const;

private:
  friend class TXLSZipFile;
  TXLSZipFile* Add(std::unique_ptr<TXLSZipFile> Entry);
  void Clear() {
    slots_.clear();
    repeatedKeys_.clear();
    items_.clear();
    repeated_.clear();
  }
  void ReadDirectory();
  bool FindEndRecord();
  // Reads the directory the end record places; what is wrong with it when it cannot, else "".
  std::string ReadCentralDirectory();
  // Where the data of entry Name, whose local header starts at Offset, begins.
  std::int64_t DataOffsetAt(std::int64_t Offset, const std::u16string& Name);
  struct TReadWindow {
    std::vector<std::uint8_t> Bytes;
    std::int64_t At = 0;
  };
  void ReadLocalHeader(std::int64_t Offset, TLocalFile& Local, TReadWindow& Window);
  const std::uint8_t* WindowBytes(TReadWindow& Window, std::int64_t At, std::int64_t Count);
  void RebuildDirectory();
  static std::int64_t EntryMemory(std::int64_t Name);
  // Refuses a directory of Entries that needs more than MaxDirectoryMemory.
  void CheckDirectoryMemory(std::int64_t Needs, std::int64_t Entries) const;
  void InitEndRecord();
  TXLSZipFile* NewEntry(const std::u16string& Name, std::uint16_t Method);
  void WriteLocalHeader(const TZipEntryHeader& Header, std::int64_t Offset);
  void FinishEntry(TXLSZipFile* Entry, std::int64_t DataStart);
  void WriteCentralDirectory();

  std::vector<std::unique_ptr<TXLSZipFile>> items_;
  // Names compared as their upper-cased forms, folded as they are hashed and compared, so that no
  // entry keeps a second copy of its name.
  struct TFoldedHash {
    std::size_t operator()(std::u16string_view Name) const noexcept;
  };
  struct TFoldedEqual {
    bool operator()(std::u16string_view A, std::u16string_view B) const noexcept;
  };
  // The index of names: a table open to linear probing, each slot a name's hash in its upper half
  // and one more than the last entry that carries the name in its lower half (0: empty), at most
  // half full. A look-up costs the same in an archive of a million entries as in one of ten, and an
  // entry takes two slots, not a node of its own.
  std::vector<std::uint64_t> slots_;
  void ReserveIndex(std::size_t Entries);
  // The place of Name's slot, or of the empty slot where it would go.
  std::size_t SlotOf(std::u16string_view Name, std::uint32_t Hash) const;
  std::unordered_set<std::u16string_view, TFoldedHash, TFoldedEqual> repeatedKeys_;
  std::vector<std::u16string> repeated_;
  int mode_ = 0;  // 0 closed, 1 reading, 2 writing
  TStream* stream_ = nullptr;
  TEndOfCentralDir end_;
  std::int64_t endOffset_ = -1;
  std::int64_t streamSize_ = 0;
  std::int64_t endOfData_ = 0;
  std::int64_t inflated_ = 0;
  std::int64_t deflatedTaken_ = 0;
  TXLSZipFile* active_ = nullptr;
  std::unique_ptr<TCompressionStream> activeStream_;
  std::int64_t activeDataStart_ = 0;
};

// The archive interface of the package layer.
class TXLSZipArchiveIntf {
public:
  virtual ~TXLSZipArchiveIntf() = default;
  // The entries of the archive read; IndexOf as TXLSZipArchive::IndexOf.
  virtual int GetCount() = 0;
  virtual void OpenRead(TStream& Stream) = 0;
  virtual int IndexOf(const std::u16string& Name) = 0;
  // The entry names that the archive read holds more than once.
  virtual std::vector<std::u16string> RepeatedNames() = 0;
  // A stream over the named entry's uncompressed data; freeing it closes the entry.
  virtual std::unique_ptr<TStream> OpenFile(const std::u16string& Name) = 0;
  virtual TStream* BeginFile(const std::u16string& Path) = 0;
  virtual TStream* BeginFileIn(const std::u16string& Dir, const std::u16string& Name) = 0;
  virtual void EndFile(TStream* Stream) = 0;
  virtual void AddFile(const std::u16string& Path, TStream& Stream) = 0;
  virtual void AddFileIn(const std::u16string& Dir, const std::u16string& Name, TStream& Stream) = 0;
  virtual void OpenWrite(TStream& Stream) = 0;
  virtual void Close() = 0;
};

class TXLSZipArchiveIntfXLS : public TXLSZipArchiveIntf {
public:
  // The package layer's archive over a TXLSZipArchive of its own.
  TXLSZipArchiveIntfXLS();
  ~TXLSZipArchiveIntfXLS() override;
  int GetCount() override;
  void OpenRead(TStream& Stream) override;
  int IndexOf(const std::u16string& Name) override;
  std::vector<std::u16string> RepeatedNames() override { return zip_->RepeatedNames(); }
  std::unique_ptr<TStream> OpenFile(const std::u16string& Name) override;
  TStream* BeginFile(const std::u16string& Path) override;
  TStream* BeginFileIn(const std::u16string& Dir, const std::u16string& Name) override;
  void EndFile(TStream* Stream) override;
  void AddFile(const std::u16string& Path, TStream& Stream) override;
  void AddFileIn(const std::u16string& Dir, const std::u16string& Name, TStream& Stream) override;
  void OpenWrite(TStream& Stream) override;
  void Close() override;

  // The archive underneath, for what the interface does not offer.
  TXLSZipArchive& Archive() { return *zip_; }

private:
  std::unique_ptr<TXLSZipArchive> zip_;
};

// A stream bound to one entry: opens it when created, closes it when freed.
class TXLSOwnerStream : public TStream {
public:
  // Opens Entry (owned by its archive, which must outlive the stream); Name is the name asked for.
  TXLSOwnerStream(TXLSZipFile* Entry, std::u16string Name);
  ~TXLSOwnerStream() override;
  std::int64_t Read(void* Buffer, std::int64_t Count) override { return entry_->Read(Buffer, Count); }
  std::int64_t Write(const void* Buffer, std::int64_t Count) override { return entry_->Write(Buffer, Count); }
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override { return entry_->Seek(Offset, Origin); }
  std::int64_t GetSize() override { return entry_->GetUncompressedSize(); }
  const std::u16string& Name() const { return name_; }

private:
  TXLSZipFile* entry_;
  std::u16string name_;
};

}  // namespace io
