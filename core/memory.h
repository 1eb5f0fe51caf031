// Memory the program is about to fill. A fresh page costs a fault on its first write, and on a
// virtual machine each fault costs several microseconds: large structures built in one go (the
// blocks of a cell store, the records of a string table read from a file) have their pages mapped
// in one call instead.
#pragma once

#include <cstddef>
#include <new>

namespace core {

// Maps the whole pages inside [p, p + bytes) for writing, where the system can; elsewhere (an older
// kernel) it does nothing and the pages come one fault at a time as before. Never fails.
void prefault_for_writing(void* p, std::size_t bytes) noexcept;

// Asks for the whole 2 MiB pages inside [p, p + bytes) to be backed by huge pages when first
// written, where the system does so; does nothing elsewhere. Never fails.
void advise_huge_pages(void* p, std::size_t bytes) noexcept;

// Memory for an array of at least this many bytes is taken in whole huge pages: on a virtual machine
// a fresh small page can cost tens of microseconds on its first write, so that a 1 MiB array met
// page by page costs several milliseconds, and one huge page a tenth of one. From this size on
// that saving is worth the rest of the 2 MiB the array may leave unused.
inline constexpr std::size_t kHugeArrayBytes = 128 * 1024;

// Bytes for an array (aligned as malloc aligns): at least kHugeArrayBytes come in whole 2 MiB pages
// asked to be huge, fewer from the heap. Throws std::bad_alloc when there is no memory.
void* allocate_array(std::size_t bytes);
// Gives back what allocate_array gave for the same bytes.
void free_array(void* p, std::size_t bytes) noexcept;

// An allocator for the large arrays a reader fills at once (a string table's index, a sheet's
// blocks of rows): std::allocator's behaviour, with allocate_array's pages.
template <class T>
struct ArrayAllocator {
  using value_type = T;
  ArrayAllocator() noexcept = default;
  template <class U>
  ArrayAllocator(const ArrayAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(allocate_array(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { free_array(p, n * sizeof(T)); }
  friend bool operator==(const ArrayAllocator&, const ArrayAllocator&) noexcept { return true; }
};

}  // namespace core
