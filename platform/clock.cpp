#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace mx {
namespace {

class MonotonicClock final : public Clock {
 public:
  Ticks Now() override {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    return static_cast<Ticks>(static_cast<double>(ns) * kTicksPerSecond / 1e9);
  }
  void DelayMs(int ms) override {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

}  // namespace

Clock& SystemClock() {
  static MonotonicClock clock;
  return clock;
}

}  // namespace mx
