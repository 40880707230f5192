#pragma once
// The test kit's one clock: time moves only when the code under test waits
// (DelayMs), when the test moves it, or by a fixed step at every reading, so
// a test of a time limit never depends on the machine's speed.
#include <chrono>
#include <cstdint>

#include "platform/clock.h"

namespace mx::test {

class ManualClock final : public Clock {
 public:
  using Us = std::chrono::microseconds;

  // Starts at `start`; every Now() first moves the time by `perReading`
  // (zero: readings alone never move it).
  explicit ManualClock(Us start = Us(0), Us perReading = Us(0)) : now_(start), perReading_(perReading) {}

  Ticks Now() override {
    now_ += perReading_;
    return static_cast<Ticks>(static_cast<double>(now_.count()) * kTicksPerSecond / 1e6);
  }
  void DelayMs(int ms) override {
    if (ms > 0) now_ += std::chrono::milliseconds(ms);
  }

  void Advance(Us by) { now_ += by; }
  void AdvanceSeconds(double s) { now_ += Us(static_cast<std::int64_t>(s * 1e6 + 0.5)); }
  // The time now, in the units the tests count in.
  double Seconds() const { return static_cast<double>(now_.count()) / 1e6; }
  std::int64_t Micros() const { return now_.count(); }

 private:
  Us now_;
  Us perReading_;
};

}  // namespace mx::test
