#include "core/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

namespace {

constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;

// Arrays from a few bytes to several huge pages: each is wholly writable, and one of at least
// kHugeArrayBytes starts on a huge page, so that its pages can be huge ones.
TEST(ArrayAllocator, LargeArraysStartOnAHugePageAndEveryArrayIsWholeMemory) {
  const std::size_t sizes[] = {1, 4096, core::kHugeArrayBytes - 8, core::kHugeArrayBytes, 3 * kHugePage + 5};
  for (const std::size_t bytes : sizes) {
    SCOPED_TRACE(bytes);
    core::ArrayAllocator<std::uint8_t> a;
    std::uint8_t* p = a.allocate(bytes);
    ASSERT_NE(p, nullptr);
    for (std::size_t i = 0; i < bytes; i += 4096) p[i] = static_cast<std::uint8_t>(i >> 12);
    p[bytes - 1] = 0xA5;
    EXPECT_EQ(p[bytes - 1], 0xA5);
    if (bytes >= core::kHugeArrayBytes) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kHugePage, 0u);
    }
    a.deallocate(p, bytes);
  }
}

TEST(ArrayAllocator, AVectorGrowingPastTheHugeSizeKeepsItsElements) {
  std::vector<std::uint32_t, core::ArrayAllocator<std::uint32_t>> v;
  const std::uint32_t n = static_cast<std::uint32_t>(core::kHugeArrayBytes / sizeof(std::uint32_t)) * 3;
  for (std::uint32_t i = 0; i < n; ++i) v.push_back(i * 7u);
  for (std::uint32_t i = 0; i < n; i += 997) ASSERT_EQ(v[i], i * 7u) << i;
  EXPECT_EQ(v.back(), (n - 1) * 7u);
}

// A count whose bytes do not fit a size is refused before anything is asked of the heap.
TEST(ArrayAllocator, AnArrayWhoseBytesOverflowIsRefused) {
  core::ArrayAllocator<std::uint64_t> a;
  EXPECT_THROW((void)a.allocate(static_cast<std::size_t>(-1) / 4), std::bad_alloc);
}

}  // namespace
