#pragma once
// BIOS-style tick clock: 18.2065 ticks a second from a monotonic source.
// Everything in the door that measures time (visit limit, inactivity, block
// waits, drains) counts these ticks, and tests swap in a clock they control.
#include <cstdint>

namespace mx {

using Ticks = std::int64_t;

inline constexpr double kTicksPerSecond = 1193180.0 / 65536.0;  // 18.2065

class Clock {
 public:
  virtual ~Clock() = default;
  // Ticks since an arbitrary fixed point; never goes backwards.
  virtual Ticks Now() = 0;
  // Wait the given milliseconds (a test clock may simply advance itself).
  virtual void DelayMs(int ms) = 0;
};

// The process-wide monotonic clock.
Clock& SystemClock();

inline constexpr Ticks SecondsToTicks(double seconds) {
  return static_cast<Ticks>(seconds * kTicksPerSecond + 0.5);
}
inline constexpr double TicksToSeconds(Ticks t) { return static_cast<double>(t) / kTicksPerSecond; }

}  // namespace mx
