#pragma once
// The test kit's one clock: time moves only when the code under test waits
// (Sleep), when the test moves it, or by a fixed step at every reading, so
// a test of a time limit never depends on the machine's speed.
#include <chrono>
#include <cstdint>
#include <stdexcept>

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
    Move(perReading_);
    return time_point(now_);
  }
  void Sleep(duration d) override {
    if (d > duration::zero()) Move(d);
  }

  void Advance(duration by) { Move(by); }
  // Time moved past `limit` throws, failing the run: code under test that
  // would wait for ever (a transfer that never ends) stops instead.
  void FailPast(duration limit) { limit_ = limit; }
  // The time now (since the clock's zero), also in the units the tests
  // count in.
  duration Time() const { return now_; }
  double Seconds() const { return std::chrono::duration<double>(now_).count(); }
  std::int64_t Micros() const { return std::chrono::duration_cast<Us>(now_).count(); }

 private:
  void Move(duration by) {
    now_ += by;
    if (now_ > limit_) throw std::runtime_error("the test clock ran past its limit: a wait that never ends");
  }

  duration now_;
  duration perReading_;
  duration limit_ = duration::max();
};

}  // namespace mx::test
