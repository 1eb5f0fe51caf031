// Memory the program is about to fill. A fresh page costs a fault on its first write, and on a
// virtual machine each fault costs several microseconds: large structures built in one go (the
// blocks of a cell store, the records of a string table read from a file) have their pages mapped
// in one call instead.
#pragma once

#include <cstddef>

namespace core {

// Maps the whole pages inside [p, p + bytes) for writing, where the system can; elsewhere (an older
// kernel) it does nothing and the pages come one fault at a time as before. Never fails.
void prefault_for_writing(void* p, std::size_t bytes) noexcept;

// Asks for the whole 2 MiB pages inside [p, p + bytes) to be backed by huge pages when first
// written, where the system does so; does nothing elsewhere. Never fails.
void advise_huge_pages(void* p, std::size_t bytes) noexcept;

}  // namespace core
