#include "door/services/visit_timer.h"

#include <algorithm>

namespace mx {

using std::chrono::seconds;

void VisitTimer::Start(std::chrono::minutes limit) {
  limit_ = std::clamp(limit, std::chrono::minutes(0), kMaxLimit);
  start_ = TickCount(clock_.Now());
  inactivityReference_ = std::chrono::minutes(0);
  running_ = true;
}

Ticks VisitTimer::Elapsed() const {
  if (!running_) return Ticks(0);
  return std::max(TickCount(clock_.Now()) - start_, Ticks(0));
}

// The figures below are whole seconds and minutes of the elapsed ticks,
// rounded down, and the seconds left rounded down: exact integer forms of
// the tick counts divided by 18.2065.
seconds VisitTimer::ElapsedTime() const { return std::chrono::floor<seconds>(Elapsed()); }

std::chrono::minutes VisitTimer::ElapsedMinutes() const { return std::chrono::floor<std::chrono::minutes>(Elapsed()); }

int VisitTimer::MinutesLeft() const {
  return static_cast<int>(std::chrono::floor<std::chrono::minutes>(TimeLeft()).count());
}

seconds VisitTimer::TimeLeft() const {
  if (!running_) return seconds(0);
  return std::max(limit_ - std::chrono::ceil<seconds>(Elapsed()), seconds(0));
}

bool VisitTimer::Expired() const { return running_ && Elapsed() >= limit_; }

void VisitTimer::StartKeyWait() { inactivityReference_ = ElapsedMinutes(); }

bool VisitTimer::Inactive() const {
  return running_ && ElapsedMinutes() - inactivityReference_ >= kInactivity;
}

}  // namespace mx
