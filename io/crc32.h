// CRC-32 of ZIP entries (the polynomial of zlib's crc32, with its pre- and post-inversion), folded
// 64 bytes at a time with carry-less multiplication where the processor has it: an entry's bytes
// are checked as they are read, and a sheet part is tens of megabytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace io {

// The CRC of Size bytes at Data continuing Crc (0 to start), as zlib's crc32 gives it.
std::uint32_t crc32_update(std::uint32_t Crc, const void* Data, std::size_t Size);

// The same through zlib alone, for comparison.
std::uint32_t crc32_update_zlib(std::uint32_t Crc, const void* Data, std::size_t Size);

}  // namespace io
