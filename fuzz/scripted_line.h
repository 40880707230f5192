#pragma once
// A receiver for the protocol senders whose every byte comes from the fuzz
// input, on the test kit's FakeLine and ManualClock: time passes only when
// the sender waits, plus a little for every wait and every look that finds
// nothing, as a system call costs. The input is a series of chunks (a
// length byte, then that many bytes); the next chunk arrives when the
// sender waits for input. Promises checked on the way: the sender never
// spins (many looks in a row that find nothing with no line time passing),
// never runs away (sends without end, or goes on for hours of line time).
// The line and the clock throw when a promise is broken; SendAgainstScript
// reports it as one.
#include <chrono>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "support/fake_line.h"
#include "support/manual_clock.h"

namespace mx::fuzz {

class ScriptedPeer {
 public:
  ScriptedPeer(test::ManualClock& clock, const std::uint8_t* data, std::size_t size)
      : line(clock), clock_(clock), script_(reinterpret_cast<const char*>(data), size) {
    clock_.FailPast(std::chrono::hours(4));
    line.takesAtOnce = true;
    line.callCost = std::chrono::microseconds(20);
    line.maxIdleCalls = 200000;
    line.onSent = [this](std::string_view bytes) {
      sent_ += bytes.size();
      line.sent.clear();  // only the count matters here
      MX_FUZZ_CHECK(sent_ < kMaxSent, "the sender does not send without end");
    };
    line.onWait = [this] { Deliver(); };
  }
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  test::FakeLine line;  // the sender's end

 private:
  static constexpr std::size_t kMaxSent = 64 * 1024 * 1024;

  // The next chunk of the script that holds bytes, a millisecond of line
  // time after each.
  void Deliver() {
    while (!script_.empty()) {
      const std::size_t n = static_cast<std::uint8_t>(script_.front());
      script_.remove_prefix(1);
      const std::string_view chunk = script_.substr(0, n);
      script_.remove_prefix(chunk.size());
      clock_.Advance(std::chrono::milliseconds(1));
      line.Type(chunk);
      if (!chunk.empty()) return;
    }
  }

  test::ManualClock& clock_;
  std::string_view script_;
  std::size_t sent_ = 0;
};

}  // namespace mx::fuzz
