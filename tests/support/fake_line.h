#pragma once
// The test kit's one caller's line: the keys the test types come in, what
// the door sends is kept, and the far end takes `drainStep` bytes at each
// drain (or, with `takesAtOnce`, everything as it is sent). Waits cost the
// time they were given on a ManualClock, when one is attached; without one
// they return at once.
//
// A scripted peer (a protocol receiver) is this line plus an object that
// answers: `onSent` hands it every byte sent, and it answers with Type(), at
// once, or with TypeLater() after some line time, or from `onWait` only when
// the near end waits; a wait ends when such an answer arrives. With
// `maxIdleCalls` the line also watches that the near end waits instead of
// spinning.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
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
  using Us = ManualClock::Us;

  FakeLine() = default;
  explicit FakeLine(ManualClock& clock) : clock_(&clock) {}

  void PutChar(std::uint8_t c) override { PutString(std::string(1, static_cast<char>(c))); }
  void PutString(std::string_view bytes) override {
    ++writes;
    if (!carrier) return;
    sent.append(bytes);
    if (!takesAtOnce) backlog += bytes.size();
    if (onSent) onSent(bytes);
  }
  bool CharReady() override {
    Arrive();
    if (input.empty() && onInputEmpty) std::exchange(onInputEmpty, nullptr)();
    if (!HasInput()) {
      Idle();
      return false;
    }
    idleCalls_ = 0;
    return true;
  }
  int GetChar() override {
    if (!CharReady()) return -1;
    if (input.empty()) return static_cast<unsigned char>(*endlessKey);
    const int c = static_cast<unsigned char>(input.front());
    input.pop_front();
    return c;
  }
  std::size_t OutBufferUsed() override {
    Idle();
    return backlog;
  }
  void Poll() override { Idle(); }
  // Returns at once with input waiting, or when room for `room` bytes is
  // free; otherwise the time passes until an answer arrives or the timeout.
  bool WaitEvent(std::chrono::milliseconds timeout, std::size_t room = 0) override {
    ++waits;
    Cost();
    Arrive();
    if (HasInput()) return true;
    if (room > 0 && OutBufferFree() >= room) return false;
    if (onWait) {
      onWait();
      if (HasInput()) return true;
    }
    if (clock_) Pass(std::max(timeout, std::chrono::milliseconds(0)));
    return HasInput();
  }
  // Nothing queued: returns at once. A wait that drains for ever fails
  // instead of hanging.
  void Drain(std::chrono::milliseconds limit) override {
    if (backlog == 0) {
      Idle();
      return;
    }
    ++drains;
    if (drains > 10'000'000) throw std::runtime_error("drained for ever");
    if (clock_) clock_->Sleep(limit);
    backlog = backlog > drainStep ? backlog - drainStep : 0;
    if (dropCarrierAfterDrains > 0 && drains >= dropCarrierAfterDrains) carrier = false;
  }
  void FlushInput() override {
    Arrive();
    input.clear();
  }
  bool Carrier() override { return carrier; }

  void Type(std::string_view keys) { input.insert(input.end(), keys.begin(), keys.end()); }
  // Bytes that arrive once `after` of line time has passed on the clock.
  void TypeLater(Us after, std::string_view bytes) {
    if (!clock_) throw std::logic_error("TypeLater needs a FakeLine on a ManualClock");
    later_.emplace(clock_->Time() + after, std::string(bytes));
  }

  std::string sent;
  std::deque<char> input;
  std::function<void(std::string_view)> onSent;  // the far end reads what is sent, as it is sent
  std::function<void()> onInputEmpty;  // called once when the typed keys run out
  std::function<void()> onWait;        // a wait found no input: the far end may Type() now
  std::optional<char> endlessKey;      // once the typed keys run out, this key for ever
  bool carrier = true;
  bool takesAtOnce = false;  // the far end keeps up: nothing waits in the queue
  std::size_t backlog = 0;   // bytes the far end has not taken yet
  std::size_t drainStep = 1 << 20;
  int drains = 0;
  int dropCarrierAfterDrains = 0;
  int writes = 0;  // PutChar and PutString calls, carrier or not
  int waits = 0;   // WaitEvent calls: how often the near end went to sleep
  Us callCost{0};  // line time each wait and each look that finds nothing costs, as a system call does
  // More looks than this in a row that find nothing (no input, a poll, an
  // empty drain) with no line time passing between them fail the run: the
  // near end spins instead of waiting. 0: not watched; needs the clock.
  int maxIdleCalls = 0;

 private:
  bool HasInput() const { return !input.empty() || endlessKey.has_value(); }
  void Cost() {
    if (clock_ && callCost.count() > 0) clock_->Advance(callCost);
  }
  void Idle() {
    if (clock_ && maxIdleCalls > 0) {
      if (clock_->Time() != idleAt_) idleCalls_ = 0;  // a wait came between
      if (++idleCalls_ > maxIdleCalls) throw std::runtime_error("the line's near end spins instead of waiting");
    }
    Cost();
    if (clock_) idleAt_ = clock_->Time();
  }
  // What has arrived by now moves to the input.
  void Arrive() {
    if (!clock_) return;
    while (!later_.empty() && later_.begin()->first <= clock_->Time()) {
      Type(later_.begin()->second);
      later_.erase(later_.begin());
    }
  }
  // Lets up to `wait` pass; it ends early when an answer arrives.
  void Pass(ManualClock::duration wait) {
    const ManualClock::duration until = clock_->Time() + wait;
    const ManualClock::duration to = !later_.empty() && later_.begin()->first < until ? later_.begin()->first : until;
    if (to > clock_->Time()) clock_->Advance(to - clock_->Time());
    Arrive();
  }

  ManualClock* clock_ = nullptr;
  int idleCalls_ = 0;
  ManualClock::duration idleAt_ = ManualClock::duration::min();  // the time after the last look that found nothing
  std::multimap<ManualClock::duration, std::string> later_;  // answers on their way, by arrival time
};

}  // namespace mx::test
