// The CRC-32 of the ZIP format, as zlib's crc32 computes it, for the bytes of every archive entry
// written: with carry-less multiplication where the processor has it, 64 bytes a step, so that a
// part of tens of megabytes costs a fraction of the table-driven pass.
#pragma once

#include <cstddef>
#include <cstdint>

namespace io {

// The running CRC after size more bytes: zip_crc32(zip_crc32(0, a), b) is the CRC of a then b.
std::uint32_t zip_crc32(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace io
