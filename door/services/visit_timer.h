#pragma once
// The caller's time on the door: the limit from the drop file, counted from
// CommInit, and the inactivity limit of one key wait. Both count the BIOS
// tick counter of an injectable Clock (whole ticks between two readings,
// as the figures a sysop knows always were), so a test moves time on
// instead of waiting.
#include <cstdint>

#include "platform/clock.h"

namespace mx {

class VisitTimer {
 public:
  // A day is the longest limit the tick timer holds.
  static constexpr std::int64_t kMaxLimitSeconds = 24 * 60 * 60;
  static constexpr int kInactivityMinutes = 5;

  explicit VisitTimer(Clock& clock) : clock_(clock) {}

  // Starts now with a limit of `minutes` (a limit beyond a day counts as a day).
  void Start(std::int64_t minutes);
  void Stop() { running_ = false; }
  bool Running() const { return running_; }

  std::int64_t ElapsedSeconds() const;
  // Whole minutes since the start.
  std::int64_t ElapsedMinutes() const;
  // Remaining seconds divided by 60, truncated; 0 once used up.
  int MinutesLeft() const;
  // Whole seconds left of the limit; none once used up (or not started).
  std::chrono::seconds TimeLeft() const;
  bool Expired() const;

  // Marks the start of a key wait: the elapsed whole minutes now are the
  // reference the inactivity limit counts from. Counting in whole minutes
  // of the visit means the wait ends after between four and five minutes.
  void StartKeyWait();
  bool Inactive() const;

  Clock& clock() { return clock_; }

 private:
  // Whole ticks since the start; none when not running.
  Ticks Elapsed() const;

  Clock& clock_;
  bool running_ = false;
  Ticks start_{0};  // the tick counter at the start
  std::chrono::seconds limit_{0};
  std::int64_t inactivityReference_ = 0;
};

}  // namespace mx
