/*
 * Checks zip_crc32 against zlib's crc32_z, used as the reference, first over many lengths, offsets
 * and start values, then with one buffer fed in random pieces. Fixed seeds make each run use the
 * same data.
 */
#include "io/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace io {
namespace {

std::uint32_t Reference(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
  return static_cast<std::uint32_t>(crc32_z(crc, p, n));
}

TEST(ZipCrc32, AgreesWithZlibAtEveryLengthOffsetAndStart) {
  EXPECT_EQ(zip_crc32(0, "123456789", 9), 0xCBF43926u);  // the published check value
  std::mt19937 rng(3);
  // The 64 spare bytes leave room for the largest offset: 33 plus a length of 1 << 20 still ends
  // inside data.
  std::vector<std::uint8_t> data((1u << 20) + 64);
  for (auto& b : data) b = static_cast<std::uint8_t>(rng());
  std::vector<std::size_t> lengths;
  // Around the table's threshold and the 16- and 64-byte steps, and whole megabytes.
  for (std::size_t n = 0; n <= 600; ++n) lengths.push_back(n);
  for (std::size_t n : {1000u, 4095u, 4096u, 4097u, 32768u, 65599u, 1u << 20}) lengths.push_back(n);
  for (std::size_t n : lengths)
    for (std::size_t offset : {0u, 1u, 7u, 15u, 16u, 33u})
      for (std::uint32_t start : {0u, 0xFFFFFFFFu, 0x12345678u})
        ASSERT_EQ(zip_crc32(start, data.data() + offset, n), Reference(start, data.data() + offset, n))
            << "length " << n << " offset " << offset << " start " << start;
}

TEST(ZipCrc32, PiecesGiveTheCrcOfTheWhole) {
  std::mt19937 rng(8);
  std::vector<std::uint8_t> data(300000);
  // The literal has 23 characters, so the indexes 0 to 22 never reach its closing null.
  for (auto& b : data) b = static_cast<std::uint8_t>("<c r=\"A1\"><v>1</v></c>\r"[rng() % 23]);
  const std::uint32_t whole = Reference(0, data.data(), data.size());
  for (int round = 0; round < 50; ++round) {
    std::uint32_t crc = 0;
    for (std::size_t at = 0; at < data.size();) {
      // A draw of 0 gives an empty piece, which must leave the CRC unchanged; the minimum stops
      // the last piece at the buffer's end.
      const std::size_t n = std::min<std::size_t>(data.size() - at, rng() % 5000);
      crc = zip_crc32(crc, data.data() + at, n);
      at += n;
    }
    ASSERT_EQ(crc, whole) << round;
  }
  // Bytes a text is made of: all zeros and all ones too.
  for (std::uint8_t fill : {std::uint8_t{0}, std::uint8_t{0xFF}}) {
    const std::vector<std::uint8_t> same(5000, fill);
    EXPECT_EQ(zip_crc32(0, same.data(), same.size()), Reference(0, same.data(), same.size()));
  }
}

}  // namespace
}  // namespace io
