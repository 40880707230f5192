#include "shared/heap_usage.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define MX_HEAP_FROM_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MX_HEAP_FROM_SANITIZER 1
#endif
#endif

#ifdef MX_HEAP_FROM_SANITIZER
// From the sanitizer runtime (its header is not shipped with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

namespace mx {
std::int64_t HeapBytesInUse() { return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes()); }
std::int64_t HeapPeakBytes() { return HeapBytesInUse(); }
void ResetHeapPeak() {}
}  // namespace mx

#else

namespace {

std::atomic<std::int64_t> heapInUse{0};
std::atomic<std::int64_t> heapPeak{0};

void Count(std::int64_t bytes) {
  const std::int64_t now = heapInUse.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  std::int64_t peak = heapPeak.load(std::memory_order_relaxed);
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

void* Allocate(std::size_t size, std::size_t align, bool nothrow) {
  if (size == 0) size = 1;
  for (;;) {
    void* p = nullptr;
    if (align <= alignof(std::max_align_t)) {
      p = std::malloc(size);
    } else if (posix_memalign(&p, align, size) != 0) {
      p = nullptr;
    }
    if (p) {
      Count(static_cast<std::int64_t>(malloc_usable_size(p)));
      return p;
    }
    std::new_handler handler = std::get_new_handler();
    if (!handler) {
      if (nothrow) return nullptr;
      throw std::bad_alloc();
    }
    handler();
  }
}

void Release(void* p) noexcept {
  if (!p) return;
  heapInUse.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

namespace mx {
std::int64_t HeapBytesInUse() { return heapInUse.load(std::memory_order_relaxed); }
std::int64_t HeapPeakBytes() { return heapPeak.load(std::memory_order_relaxed); }
void ResetHeapPeak() { heapPeak.store(heapInUse.load(std::memory_order_relaxed), std::memory_order_relaxed); }
}  // namespace mx

// Every replaceable form of the global allocation functions.
void* operator new(std::size_t n) { return Allocate(n, kPlain, false); }
void* operator new[](std::size_t n) { return Allocate(n, kPlain, false); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try { return Allocate(n, kPlain, true); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try { return Allocate(n, kPlain, true); } catch (...) { return nullptr; }
}
void* operator new(std::size_t n, std::align_val_t a) { return Allocate(n, static_cast<std::size_t>(a), false); }
void* operator new[](std::size_t n, std::align_val_t a) { return Allocate(n, static_cast<std::size_t>(a), false); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try { return Allocate(n, static_cast<std::size_t>(a), true); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try { return Allocate(n, static_cast<std::size_t>(a), true); } catch (...) { return nullptr; }
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }

#endif
