// Reading a compound file: header, sector allocation tables, directory tree and stream data.
// Every sector number, count and size comes from the file and is checked before use; a sector
// may belong to one chain only, which catches cycles and cross-linked chains alike.
#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <utility>

#include "core/memory.h"
#include "core/strings.h"
#include "core/unicode.h"
#include "platform/storage/compound_file.h"

namespace platform::storage {

namespace {

constexpr std::uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kDirEntrySize = 128;
constexpr std::uint32_t kMiniSectorSize = 64;
constexpr std::uint32_t kMiniStreamCutoff = 4096;

// Sector numbers: the allocation table and a large stream's chain run to hundreds of kilobytes,
// taken in huge pages.
using Sectors = std::vector<std::uint32_t, core::ArrayAllocator<std::uint32_t>>;

[[noreturn]] void corrupt(const std::string& what) {
  throw StorageError("damaged compound file: " + what, kDocfileCorrupt);
}

[[noreturn]] void bad_header(const std::string& what) {
  throw StorageError("not a valid compound file: " + what, kInvalidHeader);
}

struct DirEntry {
  std::u16string name;
  std::uint8_t type = 0;
  std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
  Clsid clsid{};
  std::uint32_t state_bits = 0;
  std::uint64_t created = 0, modified = 0;
  std::uint32_t start = 0;
  std::uint64_t size = 0;
};

// The bytes the reader takes its sectors from: bytes in memory, or a file read where its sectors
// lie (so that no byte the tables do not address is ever read).
class Source {
public:
  explicit Source(core::ByteSpan bytes) : bytes_(bytes), size_(bytes.size()) {}
  explicit Source(const core::InputFile& file) : file_(&file), size_(file.size()) {}

  std::uint64_t size() const { return size_; }
  // Copies [offset, offset + count), which lies inside size().
  void read(std::uint64_t offset, std::uint8_t* out, std::size_t count) const {
    if (file_) {
      try {
        file_->read_at(offset, out, count);
      } catch (const core::Error& e) {
        throw StorageError(e.what(), kReadFault);
      }
    } else {
      std::copy_n(bytes_.data() + offset, count, out);
    }
  }
  // Bytes in memory can be used in place; a file's are read.
  bool in_memory() const { return file_ == nullptr; }
  core::ByteSpan in_place(std::uint64_t offset, std::size_t count) const {
    return bytes_.subspan(static_cast<std::size_t>(offset), count);
  }

private:
  core::ByteSpan bytes_;
  const core::InputFile* file_ = nullptr;
  std::uint64_t size_;
};

// Gives the sectors of a chain read in part back to their owner table on the way out, unless the
// chain was read whole (done).
struct ReleaseUnlessDone {
  std::vector<bool>& owner;
  Sectors& taken;
  bool done = false;
  ~ReleaseUnlessDone() {
    if (!done)
      for (std::uint32_t t : taken) owner[t] = false;
  }
};

}  // namespace

class CompoundFileReader {
public:
  explicit CompoundFileReader(const Source& file, std::span<const std::u16string_view> leave = {},
                              std::span<StreamBytes> left = {}, bool left_in_file = false)
      : file_(file), leave_(leave), left_(left), left_in_file_(left_in_file) {}

  CompoundFile read() {
    read_header();
    read_fat();
    read_directory();
    read_mini_stream();
    CompoundFile out;
    build_tree(out.root());
    out.damaged_ = std::move(damaged_);
    out.byte_order_reversed_ = byte_order_reversed_;
    return out;
  }

private:
  void read_header() {
    if (file_.size() < kHeaderSize) bad_header("shorter than its header");
    std::uint8_t head[kHeaderSize];
    file_.read(0, head, kHeaderSize);
    if (!has_signature(core::ByteSpan(head, kHeaderSize))) bad_header("no signature");
    core::ByteReader r(head, kHeaderSize);
    r.skip(8 + 16);
    r.u16le();  // minor version
    std::uint16_t major = r.u16le();
    if (major != 3 && major != 4) bad_header(core::format("major version %u", major));
    // Some producers write the byte order mark's bytes the other way round; the file is little-endian
    // all the same, and is read as it is, the caller told.
    const std::uint16_t order = r.u16le();
    if (order == 0xFEFF) byte_order_reversed_ = true;
    else if (order != 0xFFFE) bad_header("byte order mark");
    std::uint16_t shift = r.u16le();
    if (shift != 9 && shift != 12) bad_header(core::format("sector shift %u", shift));
    sector_size_ = 1u << shift;
    if (r.u16le() != 6) bad_header("mini sector shift");
    r.skip(6);
    r.u32le();  // directory sector count (version 4 only, not needed)
    fat_count_ = r.u32le();
    first_dir_ = r.u32le();
    r.u32le();  // transaction signature
    if (r.u32le() != kMiniStreamCutoff) bad_header("mini stream cutoff");
    first_minifat_ = r.u32le();
    r.u32le();  // mini FAT sector count: the chain is followed instead
    first_difat_ = r.u32le();
    difat_count_ = r.u32le();
    for (int i = 0; i < 109; ++i) header_difat_[i] = r.u32le();
    version4_ = major == 4;

    // Sector n starts at (n + 1) * sector size; a short last sector reads as zero-padded.
    if (file_.size() <= sector_size_) bad_header("no sectors");
    sector_count_ = static_cast<std::uint32_t>(
        std::min<std::uint64_t>((file_.size() - sector_size_ + sector_size_ - 1) / sector_size_, kMaxRegSect));
    // The tables must lie in the file: counts that do not fit its size are damage, found before
    // anything is read for them.
    if (fat_count_ == 0 || fat_count_ > sector_count_) corrupt(core::format("%u allocation table sectors", fat_count_));
    if (difat_count_ > sector_count_) corrupt(core::format("%u DIFAT sectors", difat_count_));
  }

  // Copies `count` sectors that follow each other from s on into out (zero-padding a short last
  // sector).
  void copy_sectors(std::uint32_t s, std::uint32_t count, std::uint8_t* out) const {
    if (s >= sector_count_ || count > sector_count_ - s)
      corrupt(core::format("sector %u out of range", s >= sector_count_ ? s : sector_count_));
    const std::uint64_t off = (static_cast<std::uint64_t>(s) + 1) * sector_size_;
    const std::size_t want = static_cast<std::size_t>(count) * sector_size_;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(want, file_.size() - off));
    file_.read(off, out, n);
    std::fill(out + n, out + want, std::uint8_t{0});
  }
  void copy_sector(std::uint32_t s, std::uint8_t* out) const { copy_sectors(s, 1, out); }

  void read_fat() {
    Sectors fat_sectors;
    for (int i = 0; i < 109 && fat_sectors.size() < fat_count_; ++i) fat_sectors.push_back(header_difat_[i]);
    std::uint32_t s = first_difat_;
    // Sized by the chain, not the file: a file of gigabytes with a damaged count costs no more.
    std::unordered_set<std::uint32_t> seen;
    std::vector<std::uint8_t> buf(sector_size_);
    const std::uint32_t per = sector_size_ / 4 - 1;
    for (std::uint32_t n = 0; fat_sectors.size() < fat_count_; ++n) {
      if (n >= difat_count_ || s >= sector_count_ || !seen.insert(s).second) corrupt("DIFAT chain broken or cyclic");
      copy_sector(s, buf.data());
      for (std::uint32_t i = 0; i < per && fat_sectors.size() < fat_count_; ++i)
        fat_sectors.push_back(core::load_le32(buf.data() + 4 * i));
      s = core::load_le32(buf.data() + 4 * per);
    }
    // Table sectors that follow each other in the file are read in one go (a writer puts them
    // together; a file of 40 MB has hundreds), straight into the table, then taken as
    // little-endian numbers in place.
    const std::size_t per_sector = sector_size_ / 4;
    fat_.resize(static_cast<std::size_t>(fat_count_) * per_sector);
    auto* raw = reinterpret_cast<std::uint8_t*>(fat_.data());
    for (std::size_t i = 0; i < fat_sectors.size();) {
      const std::size_t n = run_length(fat_sectors, i);
      copy_sectors(fat_sectors[i], static_cast<std::uint32_t>(n), raw + i * sector_size_);
      for (std::size_t k = i * per_sector; k < (i + n) * per_sector; ++k) fat_[k] = core::load_le32(raw + 4 * k);
      i += n;
    }
    // Only sectors both in the file and in the table can belong to a chain.
    owner_.assign(std::min<std::size_t>(sector_count_, fat_.size()), false);
  }

  // Follows a chain from start. With want set, stops after that many sectors and fails when the
  // chain ends earlier; without it, follows to the end of chain.
  Sectors chain(std::uint32_t start, std::uint64_t want, bool bounded, const char* what) {
    std::string damage;
    Sectors out = chain_up_to_damage(start, want, bounded, what, damage);
    if (!damage.empty()) corrupt(damage);
    return out;
  }

  // The same, giving a damaged chain's sectors before its damage (kept as taken) and the damage.
  Sectors chain_up_to_damage(std::uint32_t start, std::uint64_t want, bool bounded, const char* what,
                             std::string& damage) {
    Sectors out;
    // Taken at once: grown step by step, a large stream's chain would be copied into fresh memory
    // several times over. No chain holds more sectors than the table has without meeting damage.
    if (bounded) out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(want, owner_.size())));
    // A chain that fails gives its sectors back: a stream left out for its damage must not cost
    // another stream the sectors its chain ran into.
    ReleaseUnlessDone release{owner_, out};
    walk_chain(start, want, bounded, what, damage, [&](std::uint32_t s) { out.push_back(s); });
    release.done = damage.empty();
    return out;
  }

  // Walks a chain as chain_up_to_damage does, each sector marked taken (and kept so at damage) and
  // handed to take; the count of sectors walked.
  template <class Take>
  std::uint64_t walk_chain(std::uint32_t start, std::uint64_t want, bool bounded, const char* what, std::string& damage,
                           Take&& take) {
    std::uint64_t n = 0;
    std::uint32_t s = start;
    while (!bounded || n < want) {
      if (s == kEndOfChain) {
        if (bounded)
          damage = core::format("%s ends after %llu of %llu sectors", what, static_cast<unsigned long long>(n),
                                static_cast<unsigned long long>(want));
        break;
      }
      if (s >= owner_.size()) {
        damage = core::format("%s: sector %u out of range", what, s);
        break;
      }
      if (owner_[s]) {
        damage = core::format("%s: sector %u used twice (cyclic or cross-linked chain)", what, s);
        break;
      }
      owner_[s] = true;
      take(s);
      ++n;
      s = fat_[s];
    }
    return n;
  }

  // The sectors' bytes in chain order, read one stretch of sectors that follow each other at a time.
  core::Bytes gather(const Sectors& sectors) const {
    core::Bytes out(sectors.size() * sector_size_);
    gather_into(sectors, out.data());
    return out;
  }
  // The same for a stream left out of the tree, its padding past `size` dropped.
  GatheredBytes gather_stream(const Sectors& sectors, std::uint64_t size) const {
    GatheredBytes out(sectors.size() * sector_size_);
    gather_into(sectors, out.data());
    out.truncate(static_cast<std::size_t>(size));
    return out;
  }
  // Writes every byte of sectors.size() sectors at out (a sector cut short in the file is zero-padded).
  void gather_into(const Sectors& sectors, std::uint8_t* out) const {
    for (std::size_t i = 0; i < sectors.size();) {
      const std::size_t n = run_length(sectors, i);
      copy_sectors(sectors[i], static_cast<std::uint32_t>(n), out + i * sector_size_);
      i += n;
    }
  }

  static std::size_t run_length(const Sectors& sectors, std::size_t i) {
    std::size_t n = 1;
    while (i + n < sectors.size() && sectors[i + n] == sectors[i] + n) ++n;
    return n;
  }

  void read_directory() {
    core::Bytes dir = gather(chain(first_dir_, 0, false, "directory"));
    std::size_t count = dir.size() / kDirEntrySize;
    if (count == 0) corrupt("empty directory");
    entries_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      core::ByteReader r(dir.data() + i * kDirEntrySize, kDirEntrySize);
      DirEntry& e = entries_[i];
      core::ByteSpan raw_name = r.take(64);
      std::uint16_t name_bytes = r.u16le();
      e.type = r.u8();
      r.u8();  // colour: the tree is walked, not searched, so a wrong colour does no harm
      e.left = r.u32le();
      e.right = r.u32le();
      e.child = r.u32le();
      core::ByteSpan id = r.take(16);
      std::copy(id.begin(), id.end(), e.clsid.begin());
      e.state_bits = r.u32le();
      e.created = r.u64le();
      e.modified = r.u64le();
      e.start = r.u32le();
      e.size = r.u64le();
      if (!version4_) e.size &= 0xFFFFFFFFu;  // the high half is undefined in version 3 files
      // An unused entry's name only names it when it turns up in the tree.
      const bool name_ok = name_bytes <= 64 && name_bytes % 2 == 0;
      if (e.type == 0 && !name_ok) continue;
      if (!name_ok) corrupt(core::format("directory entry %zu: name length %u", i, name_bytes));
      for (std::size_t k = 0; k + 1 < name_bytes; k += 2) {
        char16_t c = core::load_le16(raw_name.data() + k);
        if (c == 0) break;
        e.name.push_back(c);
      }
    }
    if (entries_[0].type != 5) corrupt("first directory entry is not the root");
  }

  void read_mini_stream() {
    if (leave_.empty()) return read_mini_stream_whole();
    // Read for the streams it names, a file whose mini stream or mini FAT is damaged keeps the
    // streams outside them: each stream inside is left out and listed with this cause.
    try {
      read_mini_stream_whole();
    } catch (const StorageError& e) {
      mini_damage_ = e.what();
      mini_stream_.clear();
      minifat_.clear();
      mini_owner_.clear();
    }
  }

  void read_mini_stream_whole() {
    const DirEntry& root = entries_[0];
    if (root.size == 0) return;
    if (root.size > file_.size()) corrupt("mini stream larger than the file");
    std::uint64_t want = (root.size + sector_size_ - 1) / sector_size_;
    std::uint64_t mini_sectors = (root.size + kMiniSectorSize - 1) / kMiniSectorSize;
    mini_stream_ = gather(chain(root.start, want, true, "mini stream"));
    mini_stream_.resize(mini_sectors * kMiniSectorSize);

    // The header's mini FAT sector count is not trusted: the chain itself says how long it is.
    core::Bytes mf = gather(chain(first_minifat_, 0, false, "mini FAT"));
    minifat_.resize(mf.size() / 4);
    for (std::size_t i = 0; i < minifat_.size(); ++i) minifat_[i] = core::load_le32(mf.data() + 4 * i);
    mini_owner_.assign(mini_sectors, false);
  }

  // The bytes of a stream left out of the tree: runs in place when its sectors lie whole inside
  // bytes in memory, gathered otherwise.
  void leave_data(const DirEntry& e, std::size_t index, const std::u16string& path, StreamBytes& out) {
    out.found = true;
    if (e.size == 0) return;
    if (e.size > file_.size()) corrupt(core::format("stream %zu larger than the file", index));
    if (e.size < kMiniStreamCutoff) {
      const core::Bytes data = stream_data(e, index);
      out.gathered = GatheredBytes(data.size());
      std::copy(data.begin(), data.end(), out.gathered.data());
      out.runs.push_back(out.gathered.span());
      return;
    }
    const std::uint64_t want = (e.size + sector_size_ - 1) / sector_size_;
    // A named stream whose chain is damaged past its first sector is read as far as the chain
    // holds, and listed: the caller reads what lies before the damage and warns.
    std::string damage;
    if (left_in_file_ && !file_.in_memory()) {
      // Its extents are made as the chain is walked: a list of its sectors (hundreds of kilobytes
      // for a large stream) would be fresh memory taken and given back for nothing.
      std::uint64_t left = e.size;
      std::uint32_t first = 0, count = 0;
      auto extent = [&] {
        if (count == 0 || left == 0) return;
        const std::uint64_t from = (static_cast<std::uint64_t>(first) + 1) * sector_size_;
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{count} * sector_size_, left));
        const auto present = static_cast<std::size_t>(std::min<std::uint64_t>(take, file_.size() - from));
        out.extents.push_back({from, take, present});
        left -= take;
      };
      const std::uint64_t walked = walk_chain(e.start, want, true, "stream", damage, [&](std::uint32_t s) {
        if (count > 0 && s == first + count) {
          ++count;
          return;
        }
        extent();
        first = s;
        count = 1;
      });
      extent();
      if (!damage.empty()) {
        if (walked == 0) corrupt(damage);
        damaged_.push_back({path, "damaged compound file: " + damage, true});
      }
      return;
    }
    Sectors sectors = chain_up_to_damage(e.start, want, true, "stream", damage);
    std::uint64_t size = e.size;
    if (!damage.empty()) {
      if (sectors.empty()) corrupt(damage);
      for (std::uint32_t t : sectors) owner_[t] = true;
      size = std::min<std::uint64_t>(size, sectors.size() * std::uint64_t{sector_size_});
      damaged_.push_back({path, "damaged compound file: " + damage, true});
    }
    if (file_.in_memory()) {
      std::uint64_t left = size;
      for (std::size_t i = 0; i < sectors.size() && left > 0;) {
        const std::size_t n = run_length(sectors, i);
        const std::uint64_t from = (static_cast<std::uint64_t>(sectors[i]) + 1) * sector_size_;
        const std::uint64_t take = std::min<std::uint64_t>(n * sector_size_, left);
        if (from + take > file_.size()) break;  // the last sector is cut short: gathered, zero-padded
        out.runs.push_back(file_.in_place(from, static_cast<std::size_t>(take)));
        left -= take;
        i += n;
      }
      if (left == 0) return;
      out.runs.clear();
    }
    out.gathered = gather_stream(sectors, size);
    out.runs.push_back(out.gathered.span());
  }

  core::Bytes stream_data(const DirEntry& e, std::size_t index) {
    if (e.size == 0) return {};
    if (e.size > file_.size()) corrupt(core::format("stream %zu larger than the file", index));
    if (e.size >= kMiniStreamCutoff) {
      std::uint64_t want = (e.size + sector_size_ - 1) / sector_size_;
      core::Bytes data = gather(chain(e.start, want, true, "stream"));
      data.resize(e.size);
      return data;
    }
    if (!mini_damage_.empty()) throw StorageError(mini_damage_, kDocfileCorrupt);
    std::uint64_t want = (e.size + kMiniSectorSize - 1) / kMiniSectorSize;
    core::Bytes data;
    data.reserve(want * kMiniSectorSize);
    Sectors taken;
    ReleaseUnlessDone release{mini_owner_, taken};
    std::uint32_t s = e.start;
    for (std::uint64_t n = 0; n < want; ++n) {
      if (s >= mini_owner_.size() || s >= minifat_.size())
        corrupt(core::format("stream %zu: mini sector %u out of range", index, s));
      if (mini_owner_[s]) corrupt(core::format("stream %zu: mini sector %u used twice", index, s));
      mini_owner_[s] = true;
      taken.push_back(s);
      const std::uint8_t* p = mini_stream_.data() + static_cast<std::size_t>(s) * kMiniSectorSize;
      data.insert(data.end(), p, p + kMiniSectorSize);
      s = minifat_[s];
    }
    release.done = true;
    data.resize(e.size);
    return data;
  }

  void build_tree(Storage& root) {
    copy_meta(entries_[0], root);
    std::vector<bool> visited(entries_.size(), false);
    visited[0] = true;
    // Each job walks the sibling tree below `node` into `parent`.
    struct Job {
      std::uint32_t node;
      Storage* parent;
      std::size_t depth;
    };
    std::vector<Job> jobs{{entries_[0].child, &root, 0}};
    // A storage's tree is walked after the trees of the storages above it, so that an entry a damaged
    // link also reaches from below is kept where the shallower tree has it (the root's, for a workbook).
    std::vector<Job> deeper;
    std::vector<Storage*> storages{&root};
    std::unordered_map<const Storage*, std::u16string> paths{{&root, u""}};
    // Streams are read after the walk, the ones the caller names first: a chain damaged into
    // theirs is then the other stream's damage, whatever the order of the directory.
    struct Pending {
      Storage* parent;
      Stream* stream;
      std::uint32_t node;
    };
    std::vector<Pending> others;
    while (!jobs.empty() || !deeper.empty()) {
      if (jobs.empty()) jobs.swap(deeper);
      Job job = jobs.back();
      jobs.pop_back();
      if (job.node == kNoStream) continue;
      if (job.node >= entries_.size()) corrupt(core::format("directory link %u out of range", job.node));
      if (visited[job.node]) {
        if (leave_.empty()) corrupt(core::format("directory entry %u reached twice", job.node));
        // Read for the streams it names, a file keeps them when a link leads to an entry already
        // reached: that way to it is not followed again, and it is listed.
        const std::u16string& name = entries_[job.node].name;
        damaged_.push_back({paths[job.parent] + (name.empty() ? u"?" : name),
                            core::format("damaged compound file: directory entry %u reached twice", job.node)});
        continue;
      }
      visited[job.node] = true;
      const DirEntry& e = entries_[job.node];
      if (e.type == 0 && !leave_.empty()) {
        // Read for the streams it names, a file keeps them when an entry of the tree is marked
        // unused: what it held is left out and listed, and its siblings are walked on where its
        // links lead to entries not yet reached (an unused entry's links are often zero, the root).
        damaged_.push_back({paths[job.parent] + (e.name.empty() ? u"?" : e.name),
                            core::format("damaged compound file: directory entry %u of type 0 in the tree", job.node)});
        for (std::uint32_t link : {e.left, e.right})
          if (link != 0 && link < entries_.size() && !visited[link]) jobs.push_back({link, job.parent, job.depth});
        continue;
      }
      if (e.type != 1 && e.type != 2)
        corrupt(core::format("directory entry %u of type %u in the tree", job.node, e.type));
      if (!is_valid_name(e.name)) corrupt(core::format("directory entry %u has an invalid name", job.node));
      jobs.push_back({e.left, job.parent, job.depth});
      jobs.push_back({e.right, job.parent, job.depth});
      if (e.type == 1) {
        if (job.depth + 1 > kMaxStorageDepth) corrupt("storages nested too deeply");
        auto s = std::make_unique<Storage>(e.name);
        copy_meta(e, *s);
        Storage* raw = s.get();
        job.parent->children_.push_back(std::move(s));
        storages.push_back(raw);
        paths[raw] = paths[job.parent] + e.name + u"/";
        deeper.push_back({e.child, raw, job.depth + 1});
      } else {
        auto s = std::make_unique<Stream>(e.name);
        copy_meta(e, *s);
        std::size_t k = 0;
        if (job.depth == 0)
          while (k < leave_.size() && compare_names(leave_[k], e.name) != 0) ++k;
        if (job.depth == 0 && k < leave_.size() && k < left_.size() && !left_[k].found)
          leave_data(e, job.node, paths[job.parent] + e.name, left_[k]);
        else others.push_back({job.parent, s.get(), job.node});
        job.parent->children_.push_back(std::move(s));
      }
    }
    for (const Pending& p : others) {
      if (leave_.empty()) {
        p.stream->data = stream_data(entries_[p.node], p.node);
        continue;
      }
      // Read for the streams it names, a file keeps them when another stream is damaged: that one
      // is left out and listed with its cause.
      try {
        p.stream->data = stream_data(entries_[p.node], p.node);
      } catch (const StorageError& e) {
        damaged_.push_back({paths[p.parent] + p.stream->name(), e.what()});
        auto& kids = p.parent->children_;
        kids.erase(std::find_if(kids.begin(), kids.end(), [&](const auto& c) { return c.get() == p.stream; }));
      }
    }
    // A damaged mini stream that holds none of the streams still makes a damaged file: it is listed
    // under the root's name.
    if (!mini_damage_.empty() &&
        std::none_of(damaged_.begin(), damaged_.end(), [&](const DamagedStream& d) { return d.cause == mini_damage_; }))
      damaged_.push_back({entries_[0].name, mini_damage_});
    // Children are sorted once per storage (inserting one by one would be quadratic in a
    // hostile file's entry count); equal names side by side are a damaged directory.
    for (Storage* st : storages) {
      auto& kids = st->children_;
      std::stable_sort(kids.begin(), kids.end(),
                       [](const auto& a, const auto& b) { return compare_names(a->name(), b->name()) < 0; });
      for (std::size_t i = 1; i < kids.size(); ++i) {
        if (compare_names(kids[i - 1]->name(), kids[i]->name()) == 0)
          corrupt("two elements named \"" + core::u8(kids[i]->name()) + "\" in one storage");
      }
    }
  }

  static void copy_meta(const DirEntry& e, Element& out) {
    out.clsid = e.clsid;
    out.state_bits = e.state_bits;
    out.created = e.created;
    out.modified = e.modified;
  }

  const Source& file_;
  std::span<const std::u16string_view> leave_;
  std::span<StreamBytes> left_;
  bool left_in_file_ = false;
  std::uint32_t sector_size_ = 512;
  std::uint32_t sector_count_ = 0;
  bool version4_ = false;
  std::uint32_t fat_count_ = 0, first_dir_ = 0, first_minifat_ = 0;
  std::uint32_t first_difat_ = 0, difat_count_ = 0;
  std::uint32_t header_difat_[109] = {};
  Sectors fat_;
  std::vector<bool> owner_;
  std::vector<DirEntry> entries_;
  core::Bytes mini_stream_;
  Sectors minifat_;
  std::vector<bool> mini_owner_;
  std::string mini_damage_;  // why the mini stream was not read, when it was not
  std::vector<DamagedStream> damaged_;
  bool byte_order_reversed_ = false;
};

CompoundFile CompoundFile::parse(core::ByteSpan bytes) {
  try {
    return CompoundFileReader(Source(bytes)).read();
  } catch (const core::TruncatedInput& e) {
    corrupt(e.what());
  }
}

GatheredBytes::GatheredBytes(std::size_t size)
    : data_(std::make_unique_for_overwrite<std::uint8_t[]>(size)), size_(size) {
  core::advise_huge_pages(data_.get(), size);
}

std::size_t StreamBytes::size() const {
  std::size_t n = 0;
  for (const core::ByteSpan& r : runs) n += r.size();
  for (const FileExtent& e : extents) n += e.size;
  return n;
}

std::size_t read_extents(const core::InputFile& file, std::span<const FileExtent> extents,
                         std::span<const std::size_t> starts, std::size_t pos, std::uint8_t* out, std::size_t count) {
  if (extents.empty()) return 0;
  // The last extent that starts at or before pos.
  auto k = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin());
  if (k == 0) return 0;
  std::size_t done = 0;
  for (--k; done < count && k < extents.size(); ++k) {
    const FileExtent& e = extents[k];
    const std::size_t at = pos + done - starts[k];
    if (at >= e.size) continue;
    const std::size_t n = std::min(count - done, e.size - at);
    const std::size_t read = at < e.present ? std::min(n, e.present - at) : 0;
    if (read > 0) {
      try {
        file.read_at(e.offset + at, out + done, read);
      } catch (const core::Error& error) {
        throw StorageError(error.what(), kReadFault);
      }
    }
    std::fill(out + done + read, out + done + n, std::uint8_t{0});
    done += n;
  }
  return done;
}

core::Bytes StreamBytes::bytes() const {
  core::Bytes out;
  out.reserve(size());
  for (const core::ByteSpan& r : runs) out.insert(out.end(), r.begin(), r.end());
  return out;
}

CompoundFile CompoundFile::parse_leaving(core::ByteSpan bytes, std::span<const std::u16string_view> names,
                                         std::span<StreamBytes> out) {
  for (StreamBytes& o : out) o = StreamBytes{};
  try {
    return CompoundFileReader(Source(bytes), names, out).read();
  } catch (const core::TruncatedInput& e) {
    corrupt(e.what());
  }
}

namespace {

// A file read for the streams it names: errors name the file.
CompoundFile read_file(const core::InputFile& file, std::span<const std::u16string_view> names,
                       std::span<StreamBytes> out, bool left_in_file) {
  for (StreamBytes& o : out) o = StreamBytes{};
  const Source source(file);
  try {
    return CompoundFileReader(source, names, out, left_in_file).read();
  } catch (const StorageError& e) {
    if (std::string_view(e.what()).find(file.path()) != std::string_view::npos) throw;
    throw StorageError("\"" + file.path() + "\": " + e.what(), static_cast<StorageErrorCode>(e.code()));
  } catch (const core::TruncatedInput& e) {
    throw StorageError("\"" + file.path() + "\": damaged compound file: " + e.what(), kDocfileCorrupt);
  }
}

}  // namespace

CompoundFile CompoundFile::read_leaving(const core::InputFile& file, std::span<const std::u16string_view> names,
                                        std::span<StreamBytes> out) {
  return read_file(file, names, out, false);
}

CompoundFile CompoundFile::read_leaving_in_file(const core::InputFile& file, std::span<const std::u16string_view> names,
                                                std::span<StreamBytes> out) {
  return read_file(file, names, out, true);
}

CompoundFile CompoundFile::load(const std::string& path) {
  std::optional<core::InputFile> file;
  try {
    file.emplace(path);
  } catch (const core::Error& e) {
    throw StorageError(e.what(), kFileNotFound);
  }
  return read_leaving(*file, {}, {});
}

}  // namespace platform::storage
