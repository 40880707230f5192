#pragma once
// The test kit's one caller's line: the keys the test types come in, what
// the door sends is kept, and the far end takes `drainStep` bytes at each
// drain. Waits cost the time they were given on a ManualClock, when one is
// attached; without one they return at once.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "manual_clock.h"
#include "platform/port.h"

namespace mx::test {

class FakeLine : public Port {
 public:
  FakeLine() = default;
  explicit FakeLine(ManualClock& clock) : clock_(&clock) {}

  void PutChar(std::uint8_t c) override { PutString(std::string(1, static_cast<char>(c))); }
  void PutString(std::string_view bytes) override {
    ++writes;
    if (!carrier) return;
    sent.append(bytes);
    backlog += bytes.size();
  }
  bool CharReady() override {
    if (input.empty() && onInputEmpty) std::exchange(onInputEmpty, nullptr)();
    return !input.empty() || endlessKey.has_value();
  }
  int GetChar() override {
    if (!CharReady()) return -1;
    if (input.empty()) return static_cast<unsigned char>(*endlessKey);
    const int c = static_cast<unsigned char>(input.front());
    input.pop_front();
    return c;
  }
  std::size_t OutBufferUsed() override { return backlog; }
  void Poll() override {}
  bool WaitEvent(int timeoutMs, std::size_t = 0) override {
    if (clock_) clock_->DelayMs(timeoutMs);
    return !input.empty() || endlessKey.has_value();
  }
  // A wait that drains for ever fails instead of hanging.
  void Drain(Ticks limit) override {
    ++drains;
    if (drains > 10'000'000) throw std::runtime_error("drained for ever");
    if (clock_) clock_->DelayMs(static_cast<int>(TicksToSeconds(limit) * 1000.0));
    backlog = backlog > drainStep ? backlog - drainStep : 0;
    if (dropCarrierAfterDrains > 0 && drains >= dropCarrierAfterDrains) carrier = false;
  }
  void FlushInput() override { input.clear(); }
  bool Carrier() override { return carrier; }

  void Type(std::string_view keys) { input.insert(input.end(), keys.begin(), keys.end()); }

  std::string sent;
  std::deque<char> input;
  std::function<void()> onInputEmpty;  // called once when the typed keys run out
  std::optional<char> endlessKey;      // once the typed keys run out, this key for ever
  bool carrier = true;
  std::size_t backlog = 0;  // bytes the far end has not taken yet
  std::size_t drainStep = 1 << 20;
  int drains = 0;
  int dropCarrierAfterDrains = 0;
  int writes = 0;  // PutChar and PutString calls, carrier or not

 private:
  ManualClock* clock_ = nullptr;
};

}  // namespace mx::test
