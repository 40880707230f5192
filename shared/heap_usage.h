#pragma once
// How many heap bytes the program holds: for the status bar, the
// benchmarks, and the status report's MemDif.
//
// The program's own operator new and delete keep the count in every build
// (glibc's arena figures count freed blocks kept in its thread cache as in
// use, and a sanitizer's figure counts every malloc of the C library).
// MemDif counts only what the run's guarded body allocates (while a
// CountedHeap lives) and has not freed: the heap a static takes when it is
// first initialised lasts the whole program by design, so blocks allocated
// while a function-local static is being initialised are never counted.
// Finding leaks is LeakSanitizer's job in the sanitized build; MemDif is 0
// for a clean run in every build.
#include <cstdint>

namespace mx {

// Bytes allocated and not yet freed.
std::int64_t HeapBytesInUse();

// The high-water mark of HeapBytesInUse since the last ResetHeapPeak (or the
// start), so a benchmark can show that memory stays flat.
std::int64_t HeapPeakBytes();
void ResetHeapPeak();

// While one lives, blocks allocated (outside static initialisation) are
// counted in CountedHeapBytes until they are freed.
class CountedHeap {
 public:
  CountedHeap();
  ~CountedHeap();
  CountedHeap(const CountedHeap&) = delete;
  CountedHeap& operator=(const CountedHeap&) = delete;
};

// Bytes of counted blocks not yet freed.
std::int64_t CountedHeapBytes();

}  // namespace mx
