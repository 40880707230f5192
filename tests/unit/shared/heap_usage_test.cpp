// The program's counting allocator on its own: every form of new counted
// by its size and aligned as asked, the peak, and what a CountedHeap counts
// (blocks it allocates, until they are freed; never a static's first
// initialisation).
#include "shared/heap_usage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

namespace mx {
namespace {

// Direct calls of the allocation functions: a new-expression whose block
// never escapes may be left out by the compiler.
void* Take(std::size_t n) { return ::operator new(n); }
void Give(void* p) { ::operator delete(p); }

TEST(HeapUsage, EveryFormOfNewIsCountedBySizeAndAligned) {
  struct Case {
    std::size_t size;
    std::size_t align;  // 0: plain new
  };
  for (const Case c : {Case{1, 0}, Case{0, 0}, Case{1000, 0}, Case{24, 64}, Case{5000, 4096}}) {
    const std::int64_t before = HeapBytesInUse();
    void* p = c.align ? ::operator new(c.size, std::align_val_t{c.align}) : ::operator new(c.size);
    const std::int64_t counted = c.size == 0 ? 1 : static_cast<std::int64_t>(c.size);  // new(0) takes a byte
    EXPECT_EQ(HeapBytesInUse() - before, counted) << c.size << "/" << c.align;
    if (c.align) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % c.align, 0u) << c.align;
      ::operator delete(p, std::align_val_t{c.align});
    } else {
      ::operator delete(p);
    }
    EXPECT_EQ(HeapBytesInUse(), before) << c.size << "/" << c.align;
  }
  const std::int64_t before = HeapBytesInUse();
  void* array = ::operator new[](300, std::nothrow);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(HeapBytesInUse() - before, 300);
  ::operator delete[](array);
  EXPECT_EQ(HeapBytesInUse(), before);
}

TEST(HeapUsage, ThePeakHoldsTheHighestFigureUntilReset) {
  ResetHeapPeak();
  const std::int64_t start = HeapBytesInUse();
  EXPECT_EQ(HeapPeakBytes(), start);
  Give(Take(1 << 20));
  EXPECT_GE(HeapPeakBytes(), start + (1 << 20));
  EXPECT_EQ(HeapBytesInUse(), start);
  ResetHeapPeak();
  EXPECT_EQ(HeapPeakBytes(), start);
}

const std::string& LazyText() {
  static const std::string text(5000, 's');  // first use allocates
  return text;
}

TEST(HeapUsage, ACountedHeapCountsItsOwnBlocksUntilFreed) {
  const std::int64_t base = CountedHeapBytes();
  void* before = Take(100);  // allocated outside: never counted
  void* inside = nullptr;
  {
    CountedHeap counting;
    inside = Take(700);
    EXPECT_EQ(CountedHeapBytes() - base, 700);
    Give(before);  // freeing an uncounted block leaves the count alone
    EXPECT_EQ(CountedHeapBytes() - base, 700);
    EXPECT_EQ(LazyText().size(), 5000u);  // a static's first initialisation
    EXPECT_EQ(CountedHeapBytes() - base, 700);
  }
  void* after = Take(50);  // no CountedHeap lives: not counted
  EXPECT_EQ(CountedHeapBytes() - base, 700);
  Give(inside);  // a counted block freed later still leaves the count
  EXPECT_EQ(CountedHeapBytes(), base);
  Give(after);
  EXPECT_EQ(CountedHeapBytes(), base);
}

}  // namespace
}  // namespace mx
