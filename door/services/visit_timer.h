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
  static constexpr std::chrono::minutes kMaxLimit = std::chrono::hours(24);
  static constexpr std::chrono::minutes kInactivity{5};

  explicit VisitTimer(Clock& clock) : clock_(clock) {}

  // Starts now with `limit` (a limit beyond a day counts as a day, one
  // below none as none).
  void Start(std::chrono::minutes limit);
  void Stop() { running_ = false; }
  bool Running() const { return running_; }

  // Whole seconds and whole minutes since the start.
  std::chrono::seconds ElapsedTime() const;
  std::chrono::minutes ElapsedMinutes() const;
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
  std::chrono::minutes inactivityReference_{0};
};

}  // namespace mx
