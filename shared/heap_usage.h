#pragma once
// How many heap bytes the program holds, for the status report's MemDif.
#include <cstdint>

namespace mx {

// Bytes allocated and not yet freed. In a sanitized build the sanitizer's
// allocator answers (every malloc counts); otherwise the program's own
// operator new and delete keep the count (glibc's arena figures count freed
// blocks kept in its thread cache as in use, which would make MemDif noise).
std::int64_t HeapBytesInUse();

// The high-water mark of HeapBytesInUse since the last ResetHeapPeak (or the
// start), so a benchmark can show that memory stays flat. Kept by the
// program's own counting allocator; a sanitized build answers the bytes in
// use now.
std::int64_t HeapPeakBytes();
void ResetHeapPeak();

}  // namespace mx
