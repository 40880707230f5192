#pragma once
// A receiver for the protocol senders whose every byte comes from the fuzz
// input, on a test clock: time passes only when the sender waits, plus a
// little for every call, as a system call costs. The input is a series of
// chunks (a length byte, then that many bytes); the next chunk arrives when
// the sender waits for input. Promises checked on the way: the sender never
// spins (many calls in a row that neither wait nor find input), never runs
// away (sends without end, or goes on for hours of line time).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string_view>

#include "fuzz_support.h"
#include "platform/clock.h"
#include "platform/port.h"

namespace mx::fuzz {

using std::chrono::microseconds;
using std::chrono::milliseconds;

class TestClock final : public Clock {
 public:
  time_point Now() override { return time_point(now_); }
  void Sleep(duration d) override {
    Waited();
    if (d > duration::zero()) now_ += d;
  }
  void Pass(duration d) {
    now_ += d;
    MX_FUZZ_CHECK(now_ < kMaxLine, "a transfer ends within hours of line time");
  }
  // A call that did not wait and found nothing: counted toward a spin.
  void Spun() {
    Pass(kCallCost);
    MX_FUZZ_CHECK(++spins_ < kMaxSpins, "the sender waits instead of spinning");
  }
  void Waited() { spins_ = 0; }

 private:
  static constexpr microseconds kCallCost{20};
  static constexpr std::chrono::hours kMaxLine{4};
  static constexpr int kMaxSpins = 200000;
  duration now_{0};
  int spins_ = 0;
};

class ScriptedLine final : public Port {
 public:
  ScriptedLine(TestClock& clock, const std::uint8_t* data, std::size_t size)
      : clock_(clock), script_(reinterpret_cast<const char*>(data), size) {}

  void PutChar(std::uint8_t c) override { PutString(std::string_view(reinterpret_cast<const char*>(&c), 1)); }
  void PutString(std::string_view bytes) override {
    sent_ += bytes.size();
    MX_FUZZ_CHECK(sent_ < kMaxSent, "the sender does not send without end");
    clock_.Pass(microseconds(1));
  }
  bool CharReady() override {
    if (in_.empty()) clock_.Spun();
    return !in_.empty();
  }
  int GetChar() override {
    if (in_.empty()) {
      clock_.Spun();
      return -1;
    }
    clock_.Waited();
    const int c = static_cast<std::uint8_t>(in_.front());
    in_.pop_front();
    return c;
  }
  std::size_t OutBufferUsed() override {
    clock_.Spun();
    return 0;
  }
  void Poll() override { clock_.Spun(); }
  bool WaitEvent(milliseconds timeout, std::size_t = 0) override {
    clock_.Waited();
    if (!in_.empty()) {
      clock_.Pass(microseconds(20));
      return true;
    }
    if (Deliver()) return true;
    clock_.Pass(std::max(timeout, milliseconds(0)) + microseconds(20));
    return false;
  }
  void Drain(milliseconds limit) override {
    clock_.Waited();
    clock_.Pass(limit > milliseconds(0) ? microseconds(1000) : microseconds(20));
  }
  void FlushInput() override { in_.clear(); }
  bool Carrier() override {
    clock_.Pass(microseconds(1));
    return true;
  }

 private:
  static constexpr std::size_t kMaxSent = 64 * 1024 * 1024;

  // The next chunk of the script, after a millisecond of line time.
  bool Deliver() {
    if (script_.empty()) return false;
    const std::size_t n = static_cast<std::uint8_t>(script_.front());
    script_.remove_prefix(1);
    const std::string_view chunk = script_.substr(0, n);
    script_.remove_prefix(chunk.size());
    in_.insert(in_.end(), chunk.begin(), chunk.end());
    clock_.Pass(milliseconds(1));
    return !in_.empty() || Deliver();
  }

  TestClock& clock_;
  std::string_view script_;
  std::deque<char> in_;
  std::size_t sent_ = 0;
};

}  // namespace mx::fuzz
