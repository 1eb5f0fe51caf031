// Compound files (structured storage): a tree of storages and streams held wholly in memory, read
// from and written to the published sector format. Reading checks every sector chain for bounds,
// cycles and cross-links and the directory for a valid tree; writing is deterministic (same tree,
// same bytes).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_io.h"
#include "core/error.h"
#include "core/input_file.h"

namespace platform::storage {

// Takes bytes in the order they are written.
using ByteSink = std::function<void(const std::uint8_t* data, std::size_t size)>;

// Error codes keep the numbers of the platform's storage errors, so that callers that report the
// code show the familiar value.
enum StorageErrorCode : std::int32_t {
  kFileNotFound = static_cast<std::int32_t>(0x80030002u),
  kInvalidName = static_cast<std::int32_t>(0x800300FCu),
  kInvalidHeader = static_cast<std::int32_t>(0x800300FBu),
  kDocfileCorrupt = static_cast<std::int32_t>(0x80030109u),
  kMediumFull = static_cast<std::int32_t>(0x80030070u),
  kWriteFault = static_cast<std::int32_t>(0x8003001Du),
  kReadFault = static_cast<std::int32_t>(0x8003001Eu),
  kInvalidFunction = static_cast<std::int32_t>(0x80030001u),
};

// What a compound file cannot do; code() is a StorageErrorCode. Errors of a read from a file name the file.
class StorageError : public core::Error {
public:
  // message is shown as it stands; code is what code() answers.
  StorageError(const std::string& message, StorageErrorCode code) : core::Error(message, code) {}
};

// The 8 bytes every compound file starts with.
inline constexpr std::array<std::uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// True when `data` starts with kSignature (false for fewer than 8 bytes).
bool has_signature(core::ByteSpan data);
// True when the named regular file starts with the signature.
bool is_storage_file(const std::string& path);

using Clsid = std::array<std::uint8_t, 16>;

// Element names hold at most 31 UTF-16 units and none of '/', '\\', ':', '!'.
inline constexpr std::size_t kMaxNameLength = 31;
bool is_valid_name(std::u16string_view name);
// The format's name order: shorter names first, then unit by unit after upper-casing.
int compare_names(std::u16string_view a, std::u16string_view b);

class Storage;
class Stream;

class Element {
public:
  virtual ~Element() = default;
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  // The name within its storage (the root's is "Root Entry"); whether it is a storage or a stream.
  const std::u16string& name() const { return name_; }
  virtual bool is_storage() const = 0;

  // Carried through reading, copying and writing; new elements have zeros.
  Clsid clsid{};
  std::uint32_t state_bits = 0;
  std::uint64_t created = 0;
  std::uint64_t modified = 0;

protected:
  explicit Element(std::u16string name) : name_(std::move(name)) {}

private:
  friend class Storage;
  std::u16string name_;
};

class Stream : public Element {
public:
  // A stream of no bytes; data is its whole content.
  explicit Stream(std::u16string name) : Element(std::move(name)) {}
  bool is_storage() const override { return false; }

  core::Bytes data;
};

class Storage : public Element {
public:
  // A storage with no elements.
  explicit Storage(std::u16string name) : Element(std::move(name)) {}
  // Frees the whole subtree without recursion, so no depth of nesting can exhaust the stack.
  ~Storage() override;
  bool is_storage() const override { return true; }

  // Children in the format's name order.
  const std::vector<std::unique_ptr<Element>>& elements() const { return children_; }

  // Names are matched without regard to letter case. nullptr when absent or of the other kind.
  Element* find(std::u16string_view name) const;
  Storage* open_storage(std::u16string_view name) const;
  Stream* open_stream(std::u16string_view name) const;

  // Create an element, replacing any element of the same name. Invalid names raise kInvalidName.
  Storage& create_storage(std::u16string_view name);
  Stream& create_stream(std::u16string_view name);
  // False when no element has the name.
  bool destroy_element(std::u16string_view name);

  // Copies this storage's class id and every element into dest. A stream replaces an element of
  // the same name; a storage is merged into a storage of the same name.
  void copy_to(Storage& dest) const;

  // Depth of the deepest nesting below this storage (0 for a storage without sub-storages).
  std::size_t depth() const;

private:
  friend class CompoundFileReader;
  Element& insert(std::unique_ptr<Element> element);
  std::vector<std::unique_ptr<Element>> children_;
};

// Storages nest at most this deep; deeper files are refused, so that no walk over a tree can
// exhaust the stack.
inline constexpr std::size_t kMaxStorageDepth = 64;

// The bytes a stream is put together in. They are not zeroed before the read writes them and lie
// on huge pages where the system has them: a workbook stream of many megabytes read from a file
// costs one pass over its memory, not a fill, then a fault per page, then the copy.
class GatheredBytes {
public:
  GatheredBytes() = default;
  // `size` bytes, not zeroed: the caller writes every one before reading.
  explicit GatheredBytes(std::size_t size);
  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Keeps the first `size` bytes (the sectors' padding past a stream's end goes).
  void truncate(std::size_t size) { size_ = std::min(size_, size); }
  core::ByteSpan span() const { return {data_.get(), size_}; }

private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
};

// A stretch of a stream that lies in a file: `size` bytes from `offset` on, of which the first
// `present` lie in the file (the rest, of a last sector cut short, read as zeros).
struct FileExtent {
  std::uint64_t offset = 0;
  std::size_t size = 0;
  std::size_t present = 0;
};

// A stream's bytes left out of the tree by CompoundFile::parse_leaving or read_leaving, in order:
// `runs` point into the parsed bytes (one run per stretch of sectors that follow each other), or
// into `gathered` when the stream had to be put together (a stream read from a file, one of the
// mini stream, or one whose last sector is cut short in the file). read_leaving_in_file leaves a
// stream of the big sectors where it lies instead: `extents` says where, runs stay empty.
struct StreamBytes {
  bool found = false;
  std::vector<core::ByteSpan> runs;
  GatheredBytes gathered;
  std::vector<FileExtent> extents;
  // The stream's length: its runs (gathered bytes included) and its extents in the file.
  std::size_t size() const;
  core::Bytes bytes() const;  // the runs joined
};

// Copies `count` bytes of the stream whose extents are given, from stream position `pos` on (the
// extents' sizes summed in `starts`, one start per extent), out of `file`. Answers how many there
// were before the stream's end. A file cut shorter since its extents were taken raises
// StorageError (kReadFault) naming the file.
std::size_t read_extents(const core::InputFile& file, std::span<const FileExtent> extents,
                         std::span<const std::size_t> starts, std::size_t pos, std::uint8_t* out, std::size_t count);

// A stream that parse_leaving or read_leaving left out of the tree for its damage: its path from the
// root ("storage/stream") and the error its read gave. A named stream whose chain is damaged past its
// first sector is not left out but cut short: it holds the sectors before the damage.
struct DamagedStream {
  std::u16string path;
  std::string cause;
  bool cut_short = false;
};

class CompoundFile {
public:
  // An empty tree: a root storage "Root Entry" with no elements.
  CompoundFile();
  CompoundFile(CompoundFile&&) noexcept = default;
  CompoundFile& operator=(CompoundFile&&) noexcept = default;

  // The root storage, owned by the file (a moved-from file has none).
  Storage& root() { return *root_; }
  const Storage& root() const { return *root_; }

  // Parses a whole file. Damaged input raises StorageError (kInvalidHeader, kDocfileCorrupt).
  static CompoundFile parse(core::ByteSpan bytes);
  // Reads a file's header, allocation tables, directory and streams where they lie in it, never
  // more of it: a file of gigabytes without a header, or whose counts do not fit its size, is
  // refused after its first sector. Errors name the file (kFileNotFound for one that does not
  // open or is no regular file, kReadFault when it shrinks while it is read).
  static CompoundFile load(const std::string& path);
  // As parse_leaving, reading only the parts of `file` it needs; errors name the file (kDocfileCorrupt
  // for damage, kReadFault when a read of it fails).
  static CompoundFile read_leaving(const core::InputFile& file, std::span<const std::u16string_view> names,
                                   std::span<StreamBytes> out);
  // As read_leaving, but a named stream of the big sectors is not read at all: its chain is checked
  // as any other's and `out[i].extents` say where its bytes lie in `file`, for the caller to read
  // as it goes (a stream of hundreds of megabytes then costs no memory of its own). A named stream
  // of the mini stream is gathered as read_leaving gathers it.
  static CompoundFile read_leaving_in_file(const core::InputFile& file, std::span<const std::u16string_view> names,
                                           std::span<StreamBytes> out);
  // As parse, but the streams of the root named in `names` stay empty in the tree: `out[i]` gets
  // the bytes of names[i] instead, as runs in place in `bytes`. Their chains are checked as any
  // other's. A large stream read once needs no copy of its own this way.
  static CompoundFile parse_leaving(core::ByteSpan bytes, std::span<const std::u16string_view> names,
                                    std::span<StreamBytes> out);
  // Read with parse_leaving or read_leaving and given names, a file whose other stream's size or
  // chain is damaged keeps its named streams: the damaged stream is left out of the tree and listed
  // here (a damaged named stream still refuses the file).
  const std::vector<DamagedStream>& damaged() const { return damaged_; }
  // Whether the header's byte order mark was written the wrong way round (FF FE stored as FE FF):
  // the file is read as the little-endian file it is.
  bool byte_order_reversed() const { return byte_order_reversed_; }

  // Version 3 layout, 512-byte sectors, streams under 4096 bytes in the mini stream.
  core::Bytes serialize() const;
  // The bytes serialize gives, handed to sink piece by piece in order: the large streams go from
  // the tree as they are, without a copy of the whole file.
  void write(const ByteSink& sink) const;
  // Writes to a temporary file beside path and renames it, so a failed save leaves no half file;
  // raises kWriteFault.
  void save(const std::string& path) const;

private:
  friend class CompoundFileReader;
  std::unique_ptr<Storage> root_;
  std::vector<DamagedStream> damaged_;
  bool byte_order_reversed_ = false;
};

enum class SeekOrigin { Begin, Current, End };

// A read/write cursor over a stream's bytes (which it does not own), as a stream object offers:
// reads stop at the end, writes grow the data, seeking past the end is allowed and a later write
// fills the gap with zeros.
class MemoryStream {
public:
  // data must outlive the cursor, which starts at its beginning.
  explicit MemoryStream(core::Bytes& data) : data_(&data) {}

  // Answers the bytes copied: fewer than `count` at the end, 0 at or past it.
  std::size_t read(void* buffer, std::size_t count);
  // Answers `count`; raises kMediumFull when the stream would pass kMaxStreamSize.
  std::size_t write(const void* buffer, std::size_t count);
  // Raises kInvalidFunction for a position before the start.
  std::uint64_t seek(std::int64_t offset, SeekOrigin origin);
  std::uint64_t position() const { return pos_; }
  std::uint64_t size() const { return data_->size(); }
  core::Bytes& data() { return *data_; }

private:
  core::Bytes* data_;
  std::uint64_t pos_ = 0;
};

// Streams larger than this cannot be written in the version 3 layout.
inline constexpr std::uint64_t kMaxStreamSize = 0xFFFFFFFFu;

// Whether a stream of size bytes fits the layout: the one rule of the writer and of every stream.
constexpr bool fits_stream(std::uint64_t size) { return size <= kMaxStreamSize; }

// Reads a whole regular file into memory (one that gives no size, in the process table, as it comes);
// raises kFileNotFound (no such file, or not a regular file) / kReadFault.
core::Bytes read_file(const std::string& path);
// Writes bytes through a temporary file and a rename; raises kWriteFault.
void write_file_atomically(const std::string& path, core::ByteSpan bytes);

}  // namespace platform::storage
