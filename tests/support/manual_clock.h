#pragma once
// The test kit's one clock: time moves only when the code under test waits
// (Sleep), when the test moves it, or by a fixed step at every reading, so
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
  explicit ManualClock(duration start = duration::zero(), duration perReading = duration::zero())
      : now_(start), perReading_(perReading) {}

  time_point Now() override {
    now_ += perReading_;
    return time_point(now_);
  }
  void Sleep(duration d) override {
    if (d > duration::zero()) now_ += d;
  }

  void Advance(duration by) { now_ += by; }
  // The time now (since the clock's zero), also in the units the tests
  // count in.
  duration Time() const { return now_; }
  double Seconds() const { return std::chrono::duration<double>(now_).count(); }
  std::int64_t Micros() const { return std::chrono::duration_cast<Us>(now_).count(); }

 private:
  duration now_;
  duration perReading_;
};

}  // namespace mx::test
