#include "door/services/visit_timer.h"

#include <algorithm>
#include <cmath>

namespace mx {

void VisitTimer::Start(std::int64_t minutes) {
  limitSeconds_ = std::clamp<std::int64_t>(minutes, 0, kMaxLimitSeconds / 60) * 60;
  start_ = clock_.Now();
  inactivityReference_ = 0;
  running_ = true;
}

double VisitTimer::Elapsed() const {
  if (!running_) return 0;
  const Ticks t = clock_.Now() - start_;
  return t < 0 ? 0.0 : TicksToSeconds(t);
}

std::int64_t VisitTimer::ElapsedSeconds() const { return static_cast<std::int64_t>(Elapsed()); }

std::int64_t VisitTimer::ElapsedMinutes() const {
  return static_cast<std::int64_t>(std::floor(Elapsed() / 60.0));
}

int VisitTimer::MinutesLeft() const {
  if (!running_) return 0;
  const double left = static_cast<double>(limitSeconds_) - Elapsed();
  return left <= 0 ? 0 : static_cast<int>(left / 60.0);
}

std::int64_t VisitTimer::SecondsLeft() const {
  if (!running_) return 0;
  const double left = static_cast<double>(limitSeconds_) - Elapsed();
  return left <= 0 ? 0 : static_cast<std::int64_t>(left);
}

bool VisitTimer::Expired() const { return running_ && Elapsed() >= static_cast<double>(limitSeconds_); }

void VisitTimer::StartKeyWait() { inactivityReference_ = ElapsedMinutes(); }

bool VisitTimer::Inactive() const {
  return running_ && ElapsedMinutes() - inactivityReference_ >= kInactivityMinutes;
}

}  // namespace mx
