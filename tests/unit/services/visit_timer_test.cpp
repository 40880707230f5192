// The visit's time figures from the BIOS tick count: the seconds and
// minutes left, the elapsed time and the end of the limit, rounded as the
// door has always rounded them (tick counts divided by 18.2065, then cut).
#include "door/services/visit_timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "support/manual_clock.h"

namespace mx::test {
namespace {

// The clock at exactly `ticks` after its zero (to the nanosecond above).
void SetTicks(ManualClock& clock, std::int64_t ticks) {
  clock.Advance(std::chrono::ceil<Clock::duration>(Ticks(ticks)) - clock.Time());
}

struct Figures {
  std::int64_t elapsedSeconds, elapsedMinutes;
  int minutesLeft;
  std::int64_t secondsLeft;
  bool expired;
  bool operator==(const Figures&) const = default;
};

Figures Read(const VisitTimer& t) {
  return {t.ElapsedTime().count(), t.ElapsedMinutes().count(), t.MinutesLeft(), t.TimeLeft().count(), t.Expired()};
}

// The figures as the door computed them in floating point from the ticks.
Figures Reference(std::int64_t ticks, std::int64_t limitSeconds) {
  const double elapsed = static_cast<double>(ticks) / (1193180.0 / 65536.0);
  const double left = static_cast<double>(limitSeconds) - elapsed;
  return {static_cast<std::int64_t>(elapsed), static_cast<std::int64_t>(std::floor(elapsed / 60.0)),
          left <= 0 ? 0 : static_cast<int>(left / 60.0), left <= 0 ? 0 : static_cast<std::int64_t>(left),
          elapsed >= static_cast<double>(limitSeconds)};
}

// A one-minute limit (60 s = 1092.39 ticks) ends at the 1093rd tick.
TEST(VisitTimerTest, TheLimitEndsOnTheFirstTickPastIt) {
  struct Case {
    std::int64_t ticks;
    Figures figures;
  } cases[] = {
      {0, {0, 0, 1, 60, false}},
      {18, {0, 0, 0, 59, false}},     // 0.989 s: a second begun counts as used
      {19, {1, 0, 0, 58, false}},     // 1.044 s
      {1055, {57, 0, 0, 2, false}},   // 57.946 s
      {1056, {58, 0, 0, 1, false}},   // 58.001 s
      {1092, {59, 0, 0, 0, false}},   // 59.979 s: nothing left, not yet expired
      {1093, {60, 1, 0, 0, true}},    // 60.034 s
      {5000, {274, 4, 0, 0, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    ManualClock clock;
    VisitTimer timer(clock);
    timer.Start(std::chrono::minutes(1));
    SetTicks(clock, c.ticks);
    EXPECT_EQ(Read(timer), c.figures);
    EXPECT_EQ(Read(timer), Reference(c.ticks, 60));
  }
}

// Every tick of a day, for a short, an hour's and a day's limit, and for a
// start that is not on a tick: the same figures as the floating-point ones.
TEST(VisitTimerTest, EveryTickOfADayGivesTheFiguresAsBefore) {
  for (std::int64_t minutes : {3, 60, 1440}) {
    for (Clock::duration start : {Clock::duration(0), Clock::duration(std::chrono::milliseconds(1030))}) {
      SCOPED_TRACE(minutes);
      ManualClock clock(start);
      VisitTimer timer(clock);
      timer.Start(std::chrono::minutes(minutes));
      const std::int64_t startTicks = TickCount(clock.Now()).count();
      for (std::int64_t t = startTicks; t <= startTicks + 1'573'100; ++t) {
        SetTicks(clock, t);
        const Figures got = Read(timer);
        if (got == Reference(t - startTicks, minutes * 60)) continue;
        ADD_FAILURE() << "at tick " << t - startTicks;
        break;
      }
    }
  }
}

TEST(VisitTimerTest, AStoppedTimerShowsNothingLeft) {
  ManualClock clock;
  VisitTimer timer(clock);
  EXPECT_EQ(Read(timer), (Figures{0, 0, 0, 0, false}));
  timer.Start(std::chrono::minutes(65000));  // beyond a day counts as a day
  EXPECT_EQ(timer.MinutesLeft(), 1440);
  timer.Stop();
  EXPECT_EQ(Read(timer), (Figures{0, 0, 0, 0, false}));
}

}  // namespace
}  // namespace mx::test
