#pragma once
// The door's time: a steady clock that tests swap for one they move, its
// durations in std::chrono units, and the BIOS timer tick of the DOS-era
// figures the door shows (visit time left, a transfer's elapsed time).
#include <chrono>
#include <cstdint>
#include <ratio>

namespace mx {

// One tick of the PC timer: 65536 periods of its 1193180 Hz crystal, about
// 18.2065 a second. The ratio in lowest terms (16384/298295), so that the
// difference of two tick counts is a Ticks again.
using Ticks = std::chrono::duration<std::int64_t, std::ratio<65536, 1193180>::type>;

class Clock {
 public:
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<Clock>;
  static constexpr bool is_steady = true;

  virtual ~Clock() = default;
  // The time since an arbitrary fixed point; never goes backwards.
  virtual time_point Now() = 0;
  // Waits `d` (a test clock may simply advance itself).
  virtual void Sleep(duration d) = 0;
};

// The process-wide monotonic clock.
Clock& SystemClock();

// Whole ticks in `d`, rounded down. 59659 ticks last exactly 3276.8 s, so
// the arithmetic is split at that span and never overflows, however long
// the clock has run.
constexpr Ticks FloorTicks(Clock::duration d) {
  constexpr Clock::duration kSpan{3'276'800'000'000};
  constexpr Ticks kSpanTicks{59'659};
  auto spans = d / kSpan;
  auto rest = d % kSpan;
  if (rest < Clock::duration::zero()) {
    --spans;
    rest += kSpan;
  }
  return spans * kSpanTicks + std::chrono::floor<Ticks>(rest);
}

// One tick, to the clock's nanosecond: the step of the "at most once a
// tick" checks.
inline constexpr Clock::duration kTick = std::chrono::ceil<Clock::duration>(Ticks(1));

// The BIOS tick counter at `t`: whole ticks since the clock's fixed point.
// Differences of two readings are what a DOS program measured.
constexpr Ticks TickCount(Clock::time_point t) { return FloorTicks(t.time_since_epoch()); }

}  // namespace mx
