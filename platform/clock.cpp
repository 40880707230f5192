#include "platform/clock.h"

#include <thread>

namespace mx {
namespace {

class MonotonicClock final : public Clock {
 public:
  time_point Now() override {
    return time_point(std::chrono::duration_cast<duration>(std::chrono::steady_clock::now().time_since_epoch()));
  }
  void Sleep(duration d) override {
    if (d > duration::zero()) std::this_thread::sleep_for(d);
  }
};

}  // namespace

Clock& SystemClock() {
  static MonotonicClock clock;
  return clock;
}

}  // namespace mx
