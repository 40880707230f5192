// The tick arithmetic of the clock: whole ticks of a duration, exact at
// the edges and without overflow however long the clock has run.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace mx {
namespace {

using std::chrono::nanoseconds;

// Whole ticks of `ns`, rounded down, in 128-bit arithmetic.
std::int64_t ExactTicks(std::int64_t ns) {
  const __int128 num = static_cast<__int128>(ns) * 1193180;
  const __int128 den = static_cast<__int128>(65536) * 1'000'000'000;
  __int128 q = num / den;
  if (num % den != 0 && num < 0) --q;
  return static_cast<std::int64_t>(q);
}

TEST(ClockTest, FloorTicksRoundsDownExactlyAtTheEdges) {
  struct Case {
    nanoseconds d;
    std::int64_t ticks;
  } cases[] = {
      {nanoseconds(0), 0},
      {nanoseconds(54'925'493), 0},  // a tick is 54925493.2 ns
      {nanoseconds(54'925'494), 1},
      {std::chrono::seconds(1), 18},
      {std::chrono::seconds(60), 1092},  // 1092.39
      {nanoseconds(3'276'799'999'999), 59'658},
      {nanoseconds(3'276'800'000'000), 59'659},  // 3276.8 s is exactly 59659 ticks
      {std::chrono::hours(24), 1'573'040},
      {nanoseconds(-1), -1},
      {-std::chrono::seconds(1), -19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d.count());
    EXPECT_EQ(FloorTicks(c.d).count(), c.ticks);
    EXPECT_EQ(FloorTicks(c.d).count(), ExactTicks(c.d.count()));
  }
  EXPECT_EQ(kTick, nanoseconds(54'925'494));
  EXPECT_EQ(FloorTicks(kTick), Ticks(1));
}

// A clock that has run for years (the steady clock counts from boot) still
// gives the right tick count: a plain conversion would overflow after two days.
TEST(ClockTest, TickCountOfALongRunningClockDoesNotOverflow) {
  for (std::int64_t ns : {std::int64_t{200'000'000'000'000}, std::int64_t{31'557'600'000'000'000},
                          std::int64_t{9'000'000'000'000'000'000}, std::int64_t{123'456'789'012'345'678}}) {
    SCOPED_TRACE(ns);
    EXPECT_EQ(TickCount(Clock::time_point(nanoseconds(ns))).count(), ExactTicks(ns));
  }
}

}  // namespace
}  // namespace mx
