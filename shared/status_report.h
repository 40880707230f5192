#pragma once
// The two lines every run ends with on the console:
//   Status = <ExitStatusText>
//   MemDif = <heap bytes the run's guarded body allocated and did not free>
// so a sysop sees why the run ended and a leak shows as a non-zero MemDif.
#include <cstdint>
#include <cstdio>
#include <string>

#include "shared/heap_usage.h"

namespace mx {

class StatusReport {
 public:
  // Records the heap figure to compare against.
  StatusReport();
  std::int64_t MemDif() const { return CountedHeapBytes() - baseline_; }
  // An empty line, then the two lines; ExitStatusText is taken here, so a
  // fault's code and address appear.
  void Print(std::FILE* console) const;
  // The same text, for tests and logs.
  std::string Text() const;

 private:
  std::int64_t baseline_;
};

}  // namespace mx
