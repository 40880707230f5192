#include "shared/heap_usage.h"

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::int64_t> heapInUse{0};
std::atomic<std::int64_t> heapPeak{0};
std::atomic<std::int64_t> countedBytes{0};
std::atomic<int> countingScopes{0};
// Depth of function-local static initialisations running on this thread.
thread_local int staticInit = 0;

// Every block starts with this, just before the bytes handed out: how large
// it is, how far the malloc'd block begins before the bytes, and whether it
// is counted.
struct Header {
  std::size_t size;
  std::uint32_t offset;
  std::uint32_t counted;
};
static_assert(sizeof(Header) == alignof(std::max_align_t));

void* Allocate(std::size_t size, std::size_t align, bool nothrow) {
  if (size == 0) size = 1;
  const std::size_t offset = align > sizeof(Header) ? align : sizeof(Header);
  for (;;) {
    void* base = nullptr;
    if (size <= static_cast<std::size_t>(-1) - offset) {
      if (align <= alignof(std::max_align_t)) {
        base = std::malloc(size + offset);
      } else if (posix_memalign(&base, align, size + offset) != 0) {
        base = nullptr;
      }
    }
    if (base) {
      auto* bytes = static_cast<unsigned char*>(base) + offset;
      auto* h = reinterpret_cast<Header*>(bytes - sizeof(Header));
      h->size = size;
      h->offset = static_cast<std::uint32_t>(offset);
      h->counted = countingScopes.load(std::memory_order_relaxed) > 0 && staticInit == 0;
      const auto n = static_cast<std::int64_t>(size);
      if (h->counted) countedBytes.fetch_add(n, std::memory_order_relaxed);
      const std::int64_t now = heapInUse.fetch_add(n, std::memory_order_relaxed) + n;
      std::int64_t peak = heapPeak.load(std::memory_order_relaxed);
      while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
      }
      return bytes;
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
  auto* bytes = static_cast<unsigned char*>(p);
  const auto* h = reinterpret_cast<const Header*>(bytes - sizeof(Header));
  const auto n = static_cast<std::int64_t>(h->size);
  if (h->counted) countedBytes.fetch_sub(n, std::memory_order_relaxed);
  heapInUse.fetch_sub(n, std::memory_order_relaxed);
  std::free(bytes - h->offset);
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

// The C++ runtime's guard of function-local statics, found behind ours.
template <typename Fn>
Fn Runtime(const char* name, std::atomic<Fn>& cache) {
  Fn fn = cache.load(std::memory_order_relaxed);
  if (!fn) {
    fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    if (!fn) {
      std::fprintf(stderr, "%s not found in the C++ runtime\n", name);
      std::abort();
    }
    cache.store(fn, std::memory_order_relaxed);
  }
  return fn;
}

using GuardFn = int (*)(std::int64_t*);
using GuardEndFn = void (*)(std::int64_t*);
std::atomic<GuardFn> acquireFn{nullptr};
std::atomic<GuardEndFn> releaseFn{nullptr};
std::atomic<GuardEndFn> abortFn{nullptr};

}  // namespace

namespace mx {
std::int64_t HeapBytesInUse() { return heapInUse.load(std::memory_order_relaxed); }
std::int64_t HeapPeakBytes() { return heapPeak.load(std::memory_order_relaxed); }
void ResetHeapPeak() { heapPeak.store(heapInUse.load(std::memory_order_relaxed), std::memory_order_relaxed); }
CountedHeap::CountedHeap() { countingScopes.fetch_add(1, std::memory_order_relaxed); }
CountedHeap::~CountedHeap() { countingScopes.fetch_sub(1, std::memory_order_relaxed); }
std::int64_t CountedHeapBytes() { return countedBytes.load(std::memory_order_relaxed); }
}  // namespace mx

// A function-local static's first initialisation runs between a guard
// acquisition that answers 1 and the guard's release (or abort, when its
// constructor throws): what it allocates then is not counted.
extern "C" int __cxa_guard_acquire(std::int64_t* guard) {
  const int first = Runtime("__cxa_guard_acquire", acquireFn)(guard);
  if (first) ++staticInit;
  return first;
}
extern "C" void __cxa_guard_release(std::int64_t* guard) {
  --staticInit;
  Runtime("__cxa_guard_release", releaseFn)(guard);
}
extern "C" void __cxa_guard_abort(std::int64_t* guard) {
  --staticInit;
  Runtime("__cxa_guard_abort", abortFn)(guard);
}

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
