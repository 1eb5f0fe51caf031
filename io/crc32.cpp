#include "io/crc32.h"

#include <zlib.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define THC_CRC32_FOLD 1
#endif

namespace io {

namespace {

// zlib's CRC over any number of bytes (it takes at most 4 GB a call).
std::uint32_t table_crc32(std::uint32_t crc, const std::uint8_t* p, std::size_t size) {
  while (size > 0) {
    const auto n = static_cast<uInt>(size < (1u << 30) ? size : (1u << 30));
    crc = static_cast<std::uint32_t>(crc32(crc, p, n));
    p += n;
    size -= n;
  }
  return crc;
}

#if THC_CRC32_FOLD

// Folding by carry-less multiplication (the reflected CRC-32 polynomial 0x104C11DB7): four lanes of
// 16 bytes are folded 64 bytes ahead at a time, then into one lane, which is reduced to 64 bits
// and to the 32-bit remainder by Barrett reduction. Each constant is a power of x modulo the
// polynomial, bit-reflected and shifted by one: x^(4*128+32), x^(4*128-32) fold four lanes;
// x^(128+32), x^(128-32) one; x^64 the last 64 bits; mu = x^64 / P and P itself reduce.
constexpr long long kFold4Lo = 0x154442bd4, kFold4Hi = 0x1c6e41596;
constexpr long long kFold1Lo = 0x1751997d0, kFold1Hi = 0x0ccaa009e;
constexpr long long kFold64 = 0x163cd6124;
constexpr long long kPoly = 0x1db710641, kMu = 0x1f7011641;

[[gnu::target("pclmul,sse4.1")]] inline __m128i fold(__m128i lane, __m128i constants, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(lane, constants, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

[[gnu::target("pclmul,sse4.1")]] inline __m128i load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The CRC register (not inverted) after size bytes, size a multiple of 16 and at least 64.
[[gnu::target("pclmul,sse4.1")]] std::uint32_t fold_crc32(std::uint32_t reg, const std::uint8_t* p, std::size_t size) {
  const __m128i fold4 = _mm_set_epi64x(kFold4Hi, kFold4Lo);
  const __m128i fold1 = _mm_set_epi64x(kFold1Hi, kFold1Lo);
  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
  p += 64;
  size -= 64;
  for (; size >= 64; p += 64, size -= 64) {
    x1 = fold(x1, fold4, load(p));
    x2 = fold(x2, fold4, load(p + 16));
    x3 = fold(x3, fold4, load(p + 32));
    x4 = fold(x4, fold4, load(p + 48));
  }
  x1 = fold(x1, fold1, x2);
  x1 = fold(x1, fold1, x3);
  x1 = fold(x1, fold1, x4);
  for (; size >= 16; p += 16, size -= 16) x1 = fold(x1, fold1, load(p));
  // 128 bits to 64.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, fold1, 0x10));
  // 64 bits to 32 (in the high half of the low 64).
  const __m128i low32 = _mm_setr_epi32(-1, 0, 0, 0);
  const __m128i fold64 = _mm_set_epi64x(0, kFold64);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), fold64, 0x00));
  // Barrett reduction.
  const __m128i poly = _mm_set_epi64x(kMu, kPoly);
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

bool have_fold() {
  static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return have;
}

#endif

}  // namespace

std::uint32_t zip_crc32(std::uint32_t crc, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
#if THC_CRC32_FOLD
  // Below a few blocks the table is as quick and needs no set-up.
  if (size >= 256 && have_fold()) {
    const std::size_t folded = size & ~std::size_t{15};
    crc = ~fold_crc32(~crc, p, folded);
    p += folded;
    size -= folded;
  }
#endif
  return table_crc32(crc, p, size);
}

}  // namespace io
