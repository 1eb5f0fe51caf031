#include "io/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#if defined(__x86_64__)
#include <immintrin.h>
#define THC_CRC_FOLDING 1
#else
#define THC_CRC_FOLDING 0
#endif

namespace io {

namespace {

std::uint32_t Zlib(std::uint32_t Crc, const unsigned char* P, std::size_t Size) {
  // zlib counts in unsigned int: a longer buffer goes in pieces.
  while (Size > 0) {
    const std::size_t n = std::min<std::size_t>(Size, UINT_MAX);
    Crc = static_cast<std::uint32_t>(crc32(Crc, P, static_cast<uInt>(n)));
    P += n;
    Size -= n;
  }
  return Crc;
}

#if THC_CRC_FOLDING
// Folding of the reflected CRC-32 by carry-less multiplication: four 128-bit lanes take 64 bytes a
// step, are folded into one, and the last 128 bits are reduced to 32 (Barrett). The constants are
// x^k mod P for the distances folded over, bit-reflected: fold by 512 bits (k = 4*128+32, 4*128-32),
// by 128 bits (128+32, 128-32), 64 to 32 bits (64), and the Barrett pair (floor(x^64 / P), P).
// Size is a multiple of 16, at least 64; Crc is the running register without zlib's inversions.
#define THC_CRC_TARGET __attribute__((target("pclmul,sse4.1")))

THC_CRC_TARGET inline __m128i load(const unsigned char* At) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(At));
}

// One fold step: the low half times the low constant, the high half times the high one.
THC_CRC_TARGET inline __m128i fold(__m128i X, __m128i K) {
  return _mm_xor_si128(_mm_clmulepi64_si128(X, K, 0x00), _mm_clmulepi64_si128(X, K, 0x11));
}

THC_CRC_TARGET std::uint32_t Fold(std::uint32_t Crc, const unsigned char* P,
                                                             std::size_t Size) {
  const __m128i k512 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i k128 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  const __m128i k64 = _mm_set_epi64x(0, 0x163cd6124);
  const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
  __m128i x1 = _mm_xor_si128(load(P), _mm_cvtsi32_si128(static_cast<int>(Crc)));
  __m128i x2 = load(P + 16), x3 = load(P + 32), x4 = load(P + 48);
  P += 64;
  Size -= 64;
  for (; Size >= 64; P += 64, Size -= 64) {
    x1 = _mm_xor_si128(fold(x1, k512), load(P));
    x2 = _mm_xor_si128(fold(x2, k512), load(P + 16));
    x3 = _mm_xor_si128(fold(x3, k512), load(P + 32));
    x4 = _mm_xor_si128(fold(x4, k512), load(P + 48));
  }
  x1 = _mm_xor_si128(fold(x1, k128), x2);
  x1 = _mm_xor_si128(fold(x1, k128), x3);
  x1 = _mm_xor_si128(fold(x1, k128), x4);
  for (; Size >= 16; P += 16, Size -= 16) x1 = _mm_xor_si128(fold(x1, k128), load(P));
  // 128 to 64 bits (with 32 zero bits appended), then to 32.
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k128, 0x10), _mm_srli_si128(x1, 8));
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k64, 0x00), _mm_srli_si128(x1, 4));
  // Barrett reduction of the 64 bits left.
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), barrett, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

#undef THC_CRC_TARGET

bool HaveFolding() {
  static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return have;
}
#endif

}  // namespace

std::uint32_t crc32_update_zlib(std::uint32_t Crc, const void* Data, std::size_t Size) {
  return Zlib(Crc, static_cast<const unsigned char*>(Data), Size);
}

std::uint32_t crc32_update(std::uint32_t Crc, const void* Data, std::size_t Size) {
  const auto* p = static_cast<const unsigned char*>(Data);
#if THC_CRC_FOLDING
  if (Size >= 64 && HaveFolding()) {
    const std::size_t bulk = Size & ~std::size_t{15};
    Crc = ~Fold(~Crc, p, bulk);
    p += bulk;
    Size -= bulk;
  }
#endif
  return Zlib(Crc, p, Size);
}

}  // namespace io
