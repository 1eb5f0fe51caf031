/*
 * Hands out array memory and advises the kernel how to back its pages. Large requests become 2
 * MiB-aligned blocks advised as huge pages, small ones come from malloc, and both go back through
 * free.
 */
#include "core/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace core {

namespace {
#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;  // Linux 5.14; older kernels refuse it with EINVAL
#endif
constexpr std::uintptr_t kPage = 4096;
constexpr std::size_t kHugePage = 2 * 1024 * 1024;
}  // namespace

void prefault_for_writing(void* p, std::size_t bytes) noexcept {
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  // Rounding the start up and the end down leaves partly covered pages out: start 4097 with 8192
  // bytes gives 8192 to 12288, one page.
  const std::uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t end = (start + bytes) & ~(kPage - 1);
  if (end <= first) return;
  // Only an optimisation: a refusal leaves the pages to be faulted in as they are written.
  (void)::madvise(reinterpret_cast<void*>(first), end - first, kPopulateWrite);
}

void advise_huge_pages(void* p, std::size_t bytes) noexcept {
  constexpr std::uintptr_t kHuge = kHugePage;
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (start + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (start + bytes) & ~(kHuge - 1);
  if (end <= first) return;
  (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void* allocate_array(std::size_t bytes) {
  void* p = nullptr;
  // The upper bound keeps the rounding below from wrapping; sizes beyond it go to malloc, whose
  // null becomes bad_alloc.
  if (bytes >= kHugeArrayBytes && bytes <= static_cast<std::size_t>(-1) - kHugePage) {
    const std::size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    p = std::aligned_alloc(kHugePage, size);
    if (p) advise_huge_pages(p, size);
  } else {
    // malloc(0) may return null, which would be taken for lack of memory.
    p = std::malloc(bytes == 0 ? 1 : bytes);
  }
  if (!p) throw std::bad_alloc();
  return p;
}

void free_array(void* p, std::size_t) noexcept { std::free(p); }

}  // namespace core
