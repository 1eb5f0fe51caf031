#include "core/memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace core {
namespace {

constexpr std::size_t kPage = 4096, kMiB = 1024 * 1024;

// An anonymous mapping none of whose pages has been touched yet.
class Mapping {
public:
  explicit Mapping(std::size_t size) : size_(size) {
    p_ = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p_ == MAP_FAILED) p_ = nullptr;
  }
  ~Mapping() {
    if (p_) ::munmap(p_, size_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  char* data() const { return static_cast<char*>(p_); }

private:
  void* p_;
  std::size_t size_;
};

// Which of the pages from base are in memory.
std::vector<bool> Resident(const char* base, std::size_t pages) {
  std::vector<unsigned char> in(pages);
  if (::mincore(const_cast<char*>(base), pages * kPage, in.data()) != 0) return {};
  std::vector<bool> resident(pages);
  for (std::size_t i = 0; i < pages; ++i) resident[i] = in[i] & 1;
  return resident;
}

// Whether the mapping that holds address asks for huge pages ("hg" among its VmFlags).
bool AsksForHugePages(const char* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
      inside = from <= at && at < to;
    } else if (inside && line.starts_with("VmFlags:")) {
      std::istringstream flags(line.substr(8));
      for (std::string flag; flags >> flag;)
        if (flag == "hg") return true;
      return false;
    }
  }
  return false;
}

// Only the whole pages inside the range are mapped in: a page the range covers in part is left to
// its first write, since the bytes before or after it may belong to something else.
TEST(Memory, PrefaultMapsTheWholePagesInsideTheRange) {
  {
    Mapping probe(kPage);
    ASSERT_NE(probe.data(), nullptr);
    if (::madvise(probe.data(), kPage, MADV_POPULATE_WRITE) != 0 && errno == EINVAL)
      GTEST_SKIP() << "the kernel maps no pages in advance";
  }
  const struct {
    std::size_t offset, bytes;
    std::vector<bool> resident;  // pages 0 to 5
  } cases[] = {
      {0, 4 * kPage, {true, true, true, true, false, false}},
      {1, 4 * kPage, {false, true, true, true, false, false}},
      {kPage - 1, kPage + 1, {false, true, false, false, false, false}},
      {kPage, 3 * kPage + kPage - 1, {false, true, true, true, false, false}},
      {100, kPage, {false, false, false, false, false, false}},
      {0, kPage - 1, {false, false, false, false, false, false}},
      {2 * kPage, 0, {false, false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << ", " << c.bytes << " bytes");
    Mapping m(6 * kPage);
    ASSERT_NE(m.data(), nullptr);
    prefault_for_writing(m.data() + c.offset, c.bytes);
    EXPECT_EQ(Resident(m.data(), 6), c.resident);
  }
}

// Only the whole 2 MiB blocks inside the range ask for huge pages; what lies beside them, the
// mapping's other blocks included, keeps the system's default.
TEST(Memory, HugePagesAreAskedForTheWholeBlocksInsideTheRange) {
  {
    Mapping probe(2 * kMiB);
    ASSERT_NE(probe.data(), nullptr);
    if (::madvise(probe.data(), kPage, MADV_HUGEPAGE) != 0 && errno == EINVAL)
      GTEST_SKIP() << "the kernel has no huge pages for ordinary memory";
  }
  const struct {
    std::size_t offset, bytes;
    std::size_t from_mib, to_mib;  // the blocks asked for, of the eight from the first whole one
  } cases[] = {
      {0, 2 * kMiB, 0, 2},
      {1, 4 * kMiB, 2, 4},
      {kPage, 4 * kMiB + 2 * kPage, 2, 4},
      {0, 6 * kMiB, 0, 6},
      {2 * kMiB, 2 * kMiB - 1, 0, 0},
      {0, 2 * kMiB - 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << ", " << c.bytes << " bytes");
    Mapping m(12 * kMiB);
    ASSERT_NE(m.data(), nullptr);
    const auto start = reinterpret_cast<std::uintptr_t>(m.data());
    char* const base = m.data() + ((2 * kMiB - start % (2 * kMiB)) % (2 * kMiB));
    advise_huge_pages(base + c.offset, c.bytes);
    for (std::size_t mib = 0; mib < 8; ++mib) {
      SCOPED_TRACE(::testing::Message() << "at " << mib << " MiB");
      EXPECT_EQ(AsksForHugePages(base + mib * kMiB), c.from_mib <= mib && mib < c.to_mib);
      EXPECT_EQ(AsksForHugePages(base + mib * kMiB + kMiB - 1), c.from_mib <= mib && mib < c.to_mib);
    }
  }
}

// Arrays from a few bytes to several huge pages: each is wholly writable, and one of at least
// kHugeArrayBytes starts on a huge page, so that its pages can be huge ones.
TEST(ArrayAllocator, LargeArraysStartOnAHugePageAndEveryArrayIsWholeMemory) {
  bool huge_pages = true;
  {
    Mapping probe(2 * kMiB);
    ASSERT_NE(probe.data(), nullptr);
    huge_pages = ::madvise(probe.data(), kPage, MADV_HUGEPAGE) == 0 || errno != EINVAL;
  }
  const std::size_t sizes[] = {1, 4096, kHugeArrayBytes - 8, kHugeArrayBytes, 6 * kMiB + 5};
  for (const std::size_t bytes : sizes) {
    SCOPED_TRACE(bytes);
    ArrayAllocator<std::uint8_t> a;
    std::uint8_t* p = a.allocate(bytes);
    ASSERT_NE(p, nullptr);
    for (std::size_t i = 0; i < bytes; i += kPage) p[i] = static_cast<std::uint8_t>(i >> 12);
    p[bytes - 1] = 0xA5;
    EXPECT_EQ(p[bytes - 1], 0xA5);
    if (bytes >= kHugeArrayBytes) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % (2 * kMiB), 0u);
      // Its last byte too: the whole pages it takes are asked for, not only those its bytes fill.
      EXPECT_TRUE(!huge_pages || AsksForHugePages(reinterpret_cast<const char*>(p) + bytes - 1));
    }
    a.deallocate(p, bytes);
  }
}

TEST(ArrayAllocator, AVectorGrowingPastTheHugeSizeKeepsItsElements) {
  std::vector<std::uint32_t, ArrayAllocator<std::uint32_t>> v;
  const std::uint32_t n = static_cast<std::uint32_t>(kHugeArrayBytes / sizeof(std::uint32_t)) * 3;
  for (std::uint32_t i = 0; i < n; ++i) v.push_back(i * 7u);
  for (std::uint32_t i = 0; i < n; i += 997) ASSERT_EQ(v[i], i * 7u) << i;
  EXPECT_EQ(v.back(), (n - 1) * 7u);
}

// A count whose bytes do not fit a size is refused before anything is asked of the heap.
TEST(ArrayAllocator, AnArrayWhoseBytesOverflowIsRefused) {
  ArrayAllocator<std::uint64_t> a;
  EXPECT_THROW((void)a.allocate(static_cast<std::size_t>(-1) / 4), std::bad_alloc);
}

}  // namespace
}  // namespace core
