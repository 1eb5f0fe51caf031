// Writing a compound file: version 3, 512-byte sectors, a 64-byte mini stream for streams under
// 4096 bytes. Layout and directory order depend only on the tree, so equal trees give equal bytes.
// Sectors: allocation table, DIFAT, directory, mini FAT, mini stream, then the large streams.
#include <algorithm>

#include "platform/storage/compound_file.h"

namespace platform::storage {

namespace {

constexpr std::uint32_t kSectorSize = 512;
// Each table entry takes 4 bytes, so one 512-byte sector describes 128 sectors.
constexpr std::uint32_t kPerSector = kSectorSize / 4;
constexpr std::uint32_t kMiniSectorSize = 64;
// Written to the header as well as tested in place_streams. A reader uses it to tell from a
// stream's size alone whether its start counts mini sectors or full ones, so the two uses must
// agree.
constexpr std::uint32_t kMiniStreamCutoff = 4096;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
// Same value as kFreeSect, but used for directory links rather than sector tables.
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

// Rounds up: 513 bytes in units of 512 need 2 sectors, 512 need 1, and 0 need none.
std::uint64_t sectors_for(std::uint64_t bytes, std::uint64_t unit) { return (bytes + unit - 1) / unit; }

// One directory entry. Its index in nodes_ is its id, and the links hold such ids. For a small
// stream, start is a mini sector number; for a large one and for the root it is a sector number
// set in emit.
struct Node {
  const Element* element = nullptr;
  std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
  bool red = false;
  std::uint32_t start = kEndOfChain;
  std::uint64_t size = 0;
};

// Serves a single write, since the members fill up as it runs and are not cleared. It keeps
// pointers into the tree, which must stay alive and unchanged until the last sink call.
class Writer {
public:
  explicit Writer(const Storage& root) : root_(root) {}

  // Hands the file's bytes to sink in order: the sectors before the large streams from a buffer of
  // their own, then each large stream from the tree, padded to its last sector, so that the file's
  // image is never held whole beside the streams it is made of.
  void write(const ByteSink& sink) {
    if (root_.depth() > kMaxStorageDepth) throw StorageError("storages nested too deeply", kInvalidFunction);
    // The order matters: place_streams stores pointers into nodes_, so the vector must have its
    // final size by then, and emit needs the totals that both steps leave behind. The size checks
    // throw before sink is first called.
    number_entries();
    place_streams();
    emit(sink);
  }

private:
  // Entry 0 is the root; each storage's children get consecutive ids in name order, storages
  // numbered breadth-first. Each sibling set becomes a balanced tree, coloured as a valid
  // red-black tree: full levels black, the incomplete deepest level red.
  void number_entries() {
    nodes_.push_back({&root_});
    std::vector<std::pair<const Storage*, std::uint32_t>> queue{{&root_, 0}};
    for (std::size_t q = 0; q < queue.size(); ++q) {
      // A copy, because the push_back below may reallocate the queue.
      auto [storage, id] = queue[q];
      const auto& kids = storage->elements();
      if (kids.empty()) continue;
      std::uint32_t first = static_cast<std::uint32_t>(nodes_.size());
      for (const auto& k : kids) {
        nodes_.push_back({k.get()});
        if (k->is_storage())
          queue.push_back({static_cast<const Storage*>(k.get()), static_cast<std::uint32_t>(nodes_.size() - 1)});
      }
      std::size_t n = kids.size();
      // Counts the tree levels that n children fill completely. For n = 5, levels of 1 and 2 nodes
      // fit (3 <= 5) but a third does not (7 > 5), so it ends at 2.
      std::size_t full_levels = 0;
      while ((std::size_t{2} << full_levels) - 1 <= n) ++full_levels;
      bool perfect = ((std::size_t{1} << full_levels) - 1) == n;
      nodes_[id].child = build(first, 0, n, 1, full_levels, perfect);
    }
  }

  // Makes the middle of [lo, hi) the subtree's root and recurses on both halves, so an in-order
  // walk keeps the children's order. With 5 children, child 2 is on top, 1 and 4 below it, and 0
  // and 3 at depth 3 are red. A perfect tree has no partial level and stays black.
  std::uint32_t build(std::uint32_t first, std::size_t lo, std::size_t hi, std::size_t depth, std::size_t full_levels,
                      bool perfect) {
    if (lo >= hi) return kNoStream;
    std::size_t mid = lo + (hi - lo) / 2;
    std::uint32_t id = first + static_cast<std::uint32_t>(mid);
    nodes_[id].red = !perfect && depth > full_levels;
    nodes_[id].left = build(first, lo, mid, depth + 1, full_levels, perfect);
    nodes_[id].right = build(first, mid + 1, hi, depth + 1, full_levels, perfect);
    return id;
  }

  void place_streams() {
    for (Node& node : nodes_) {
      if (node.element->is_storage()) continue;
      const core::Bytes& data = static_cast<const Stream*>(node.element)->data;
      if (!fits_stream(data.size())) throw StorageError("stream too large for a compound file", kMediumFull);
      node.size = data.size();
      // An empty stream takes no sector and keeps kEndOfChain as its start.
      if (data.empty()) continue;
      if (data.size() < kMiniStreamCutoff) {
        // mini_stream_ is kept at a multiple of 64 bytes, so this division is exact and minifat_
        // has one entry for each mini sector.
        node.start = static_cast<std::uint32_t>(mini_stream_.size() / kMiniSectorSize);
        std::uint64_t count = sectors_for(data.size(), kMiniSectorSize);
        // Chains consecutive mini sectors. A first stream of 100 bytes takes two: the entries are
        // 1 and kEndOfChain, and the mini stream grows to 128 bytes.
        for (std::uint64_t i = 0; i < count; ++i)
          minifat_.push_back(i + 1 < count ? static_cast<std::uint32_t>(node.start + i + 1) : kEndOfChain);
        mini_stream_.insert(mini_stream_.end(), data.begin(), data.end());
        mini_stream_.resize(count * kMiniSectorSize + node.start * std::uint64_t{kMiniSectorSize}, 0);
      } else {
        // The start must wait until emit knows how many sectors come before the large streams.
        large_.push_back(&node);
      }
    }
  }

  void emit(const ByteSink& sink) {
    std::uint64_t dir_sectors = sectors_for(nodes_.size() * 128, kSectorSize);
    std::uint64_t minifat_sectors = sectors_for(minifat_.size() * 4, kSectorSize);
    std::uint64_t ministream_sectors = sectors_for(mini_stream_.size(), kSectorSize);
    std::uint64_t data_sectors = dir_sectors + minifat_sectors + ministream_sectors;
    for (const Node* n : large_) data_sectors += sectors_for(n->size, kSectorSize);

    // The allocation table covers its own sectors and the DIFAT sectors too: iterate to a fixpoint.
    std::uint64_t fat = 1, difat = 0;
    // Both counts only grow, so the loop settles on the smallest pair that fits. With 128 data
    // sectors, the first pass has a total of 129 and needs 2 table sectors; the second has 130,
    // still needs 2, and stops. The header lists 109 table sectors, and each DIFAT sector adds
    // 127.
    for (;;) {
      std::uint64_t total = data_sectors + fat + difat;
      std::uint64_t need_fat = sectors_for(total, kPerSector);
      std::uint64_t need_difat = need_fat > 109 ? sectors_for(need_fat - 109, kPerSector - 1) : 0;
      if (need_fat == fat && need_difat == difat) break;
      fat = std::max(fat, need_fat);
      difat = std::max(difat, need_difat);
    }
    std::uint64_t total = data_sectors + fat + difat;
    // Keeps sector numbers within 32 bits and below the special marks such as kDifSect.
    if (total >= 0xFFFFFFF0u) throw StorageError("compound file too large", kMediumFull);

    // Entries past the last sector in use stay kFreeSect.
    std::vector<std::uint32_t> table(fat * kPerSector, kFreeSect);
    std::uint32_t next = 0;
    // Reserves the next count sectors. A mark of 0 links them into a chain; any other mark is
    // written to each entry instead. A count of 0 reserves nothing and returns kEndOfChain. The
    // order of calls fixes the file layout, so it must match the order in which bytes reach sink.
    auto allocate = [&](std::uint64_t count, std::uint32_t mark) {
      std::uint32_t start = count ? next : kEndOfChain;
      for (std::uint64_t i = 0; i < count; ++i, ++next)
        table[next] = mark ? mark : (i + 1 < count ? next + 1 : kEndOfChain);
      return start;
    };
    std::uint32_t fat_start = allocate(fat, kFatSect);
    std::uint32_t difat_start = allocate(difat, kDifSect);
    std::uint32_t dir_start = allocate(dir_sectors, 0);
    std::uint32_t minifat_start = allocate(minifat_sectors, 0);
    std::uint32_t ministream_start = allocate(ministream_sectors, 0);
    for (Node* n : large_) n->start = allocate(sectors_for(n->size, kSectorSize), 0);
    // The root's entry locates the mini stream, which is stored as an ordinary chain of sectors.
    nodes_[0].start = ministream_start;
    nodes_[0].size = mini_stream_.size();

    // The sectors before the large streams' (allocated first, above) are built here.
    core::Bytes out((fat + difat + dir_sectors + minifat_sectors + ministream_sectors + 1) * kSectorSize, 0);
    // The header fills the first 512 bytes, so sector 0 starts at offset 512. Valid only for
    // sectors before the large streams, as out ends there.
    auto sector = [&](std::uint32_t s) { return out.data() + (static_cast<std::size_t>(s) + 1) * kSectorSize; };

    // Header.
    std::uint8_t* h = out.data();
    std::copy(kSignature.begin(), kSignature.end(), h);
    core::store_le16(h + 24, 0x003E);
    core::store_le16(h + 26, 3);
    core::store_le16(h + 28, 0xFFFE);
    // Sector sizes are stored as powers of two: 9 for 512 and, next, 6 for 64. They must change
    // together with the constants.
    core::store_le16(h + 30, 9);
    core::store_le16(h + 32, 6);
    core::store_le32(h + 44, static_cast<std::uint32_t>(fat));
    core::store_le32(h + 48, dir_start);
    core::store_le32(h + 56, kMiniStreamCutoff);
    core::store_le32(h + 60, minifat_start);
    core::store_le32(h + 64, static_cast<std::uint32_t>(minifat_sectors));
    core::store_le32(h + 68, difat_start);
    core::store_le32(h + 72, static_cast<std::uint32_t>(difat));
    // 76 + 109 * 4 is 512, so this list ends exactly with the header.
    for (std::uint32_t i = 0; i < 109; ++i) core::store_le32(h + 76 + 4 * i, i < fat ? fat_start + i : kFreeSect);

    // DIFAT sectors: 127 table sector numbers each, then the next DIFAT sector.
    for (std::uint64_t d = 0; d < difat; ++d) {
      std::uint8_t* p = sector(static_cast<std::uint32_t>(difat_start + d));
      for (std::uint32_t i = 0; i < kPerSector - 1; ++i) {
        std::uint64_t f = 109 + d * (kPerSector - 1) + i;
        core::store_le32(p + 4 * i, f < fat ? static_cast<std::uint32_t>(fat_start + f) : kFreeSect);
      }
      core::store_le32(p + 4 * (kPerSector - 1),
                       d + 1 < difat ? static_cast<std::uint32_t>(difat_start + d + 1) : kEndOfChain);
    }

    for (std::uint64_t i = 0; i < table.size(); ++i)
      core::store_le32(sector(fat_start) + 4 * i, table[i]);  // table sectors are consecutive

    // Directory, padded with empty entries.
    std::uint8_t* dir = sector(dir_start);
    // Four entries fit a sector. Those past nodes_ keep zero bytes apart from the three links.
    for (std::uint64_t i = 0; i < dir_sectors * (kSectorSize / 128); ++i) {
      std::uint8_t* e = dir + i * 128;
      core::store_le32(e + 68, kNoStream);
      core::store_le32(e + 72, kNoStream);
      core::store_le32(e + 76, kNoStream);
      if (i >= nodes_.size()) continue;
      const Node& n = nodes_[i];
      const std::u16string& name = n.element->name();
      for (std::size_t k = 0; k < name.size(); ++k) core::store_le16(e + 2 * k, static_cast<std::uint16_t>(name[k]));
      // Length in bytes including the terminator, which the zeroed buffer supplies: a 3-unit name
      // gives 8. The field's 64 bytes hold at most 31 units plus terminator.
      core::store_le16(e + 64, static_cast<std::uint16_t>((name.size() + 1) * 2));
      e[66] = i == 0 ? 5 : (n.element->is_storage() ? 1 : 2);
      e[67] = n.red ? 0 : 1;
      core::store_le32(e + 68, n.left);
      core::store_le32(e + 72, n.right);
      core::store_le32(e + 76, n.child);
      std::copy(n.element->clsid.begin(), n.element->clsid.end(), e + 80);
      core::store_le32(e + 96, n.element->state_bits);
      core::store_le64(e + 100, i == 0 ? 0 : n.element->created);  // the root carries no creation time
      core::store_le64(e + 108, n.element->modified);
      // The root counts as having data because of the mini stream. Other storages write 0 for both
      // start and size.
      bool has_data = i == 0 || !n.element->is_storage();
      core::store_le32(e + 116, has_data && n.size ? n.start : (has_data ? kEndOfChain : 0));
      core::store_le64(e + 120, has_data ? n.size : 0);
    }

    for (std::size_t i = 0; i < minifat_.size(); ++i) core::store_le32(sector(minifat_start) + 4 * i, minifat_[i]);
    if (!minifat_.empty()) {
      std::size_t used = minifat_.size() * 4;
      // The 0xFF bytes make the unused entries read as kFreeSect.
      std::fill(sector(minifat_start) + used, sector(minifat_start) + minifat_sectors * kSectorSize, 0xFF);
    }
    std::copy(mini_stream_.begin(), mini_stream_.end(), sector(ministream_start));
    sink(out.data(), out.size());
    const std::uint8_t padding[kSectorSize] = {};
    // Same order as the allocation above, so each stream lands on the sectors its chain names. A
    // 5000-byte stream leaves 392 bytes in its tenth sector and gets 120 of padding; an exact
    // multiple of 512 gets none.
    for (const Node* n : large_) {
      const core::Bytes& data = static_cast<const Stream*>(n->element)->data;
      sink(data.data(), data.size());
      if (const std::size_t rest = data.size() % kSectorSize) sink(padding, kSectorSize - rest);
    }
  }

  const Storage& root_;
  std::vector<Node> nodes_;
  core::Bytes mini_stream_;
  std::vector<std::uint32_t> minifat_;
  std::vector<Node*> large_;
};

}  // namespace

void CompoundFile::write(const ByteSink& sink) const { Writer(*root_).write(sink); }

// Collects the pieces into one buffer, so unlike write it holds the whole image in memory.
core::Bytes CompoundFile::serialize() const {
  core::Bytes out;
  write([&](const std::uint8_t* data, std::size_t size) { out.insert(out.end(), data, data + size); });
  return out;
}

}  // namespace platform::storage
