// Live and peak heap bytes of the whole process, for benchmarks that compare heap use in one
// process: malloc and its kin are taken over (the C++ allocator, C libraries such as zlib, expat
// and libxml2 all come through them). Include in exactly one source file of a program. A sanitizer
// build keeps its own allocator, and the heap is not measured there (THC_HEAP_MEASURED is 0).
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define THC_HEAP_MEASURED 0
#else
#define THC_HEAP_MEASURED 1
#endif

namespace {
std::atomic<long> g_live{0};
std::atomic<long> g_peak{0};
}  // namespace

#if THC_HEAP_MEASURED
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
void* Noted(void* p) {
  if (!p) return p;
  const long size = static_cast<long>(malloc_usable_size(p));
  const long now = g_live.fetch_add(size, std::memory_order_relaxed) + size;
  long peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return p;
}
void Forget(void* p) {
  if (p) g_live.fetch_sub(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(std::size_t size) { return Noted(__libc_malloc(size)); }
void* calloc(std::size_t n, std::size_t size) { return Noted(__libc_calloc(n, size)); }
void free(void* p) {
  Forget(p);
  __libc_free(p);
}
void* realloc(void* p, std::size_t size) {
  Forget(p);
  void* q = __libc_realloc(p, size);
  if (!q && size) {
    // The old block stays.
    Noted(p);
    return q;
  }
  return Noted(q);
}
void* memalign(std::size_t align, std::size_t size) { return Noted(__libc_memalign(align, size)); }
void* aligned_alloc(std::size_t align, std::size_t size) { return Noted(__libc_memalign(align, size)); }
int posix_memalign(void** out, std::size_t align, std::size_t size) {
  void* p = Noted(__libc_memalign(align, size));
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}
#endif

namespace bench {
// Starts a measurement: the peak is reset to the live bytes now; returns them.
inline long HeapMark() {
  const long now = g_live.load();
  g_peak.store(now);
  return now;
}
inline long HeapPeak() { return g_peak.load(); }
inline long HeapLive() { return g_live.load(); }
}  // namespace bench
