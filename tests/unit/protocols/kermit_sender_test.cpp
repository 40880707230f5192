// The Kermit sender against a scripted receiver on an in-memory line and a
// test clock: what the sender does while it waits, counted in wake-ups
// rather than measured in wall-clock time.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>

#include "protocols/kermit.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"

namespace mx {
namespace {

// Time passes only when the sender waits; every wake-up of the sender costs
// a little, as a system call does (the scripted receiver moves the clock).
using test::ManualClock;

char ToChar(int x) { return static_cast<char>(x + 32); }

// A packet with the one-character block check.
std::string Packet(char type, int seq, const std::string& data) {
  std::string body;
  body += ToChar(static_cast<int>(data.size()) + 3);
  body += ToChar(seq);
  body += type;
  body += data;
  unsigned sum = 0;
  for (unsigned char c : body) sum += c;
  body += ToChar(static_cast<int>((sum + ((sum >> 6) & 3)) & 63));
  return std::string(1, '\x01') + body + "\r";
}

// How the scripted receiver behaves once it has settled on plain
// stop-and-wait with type-1 checks and a 5-second timeout.
enum class Script {
  // Acknowledges the Send-Init and the file name, then interrupts the file
  // in its ACK of the first data packet just as its side of the line stops
  // taking bytes: our output queue stays full from then on. Like a real
  // receiver it resends that ACK each second it hears nothing.
  InterruptBehindFullQueue,
  // Acknowledges the Send-Init and the file name, then NAKs every data
  // packet.
  NakEveryData,
  // Never answers.
  Silent,
};

// A Kermit receiver on the far end of an in-memory line. Its answers take
// 100 ms of line time to arrive.
class ScriptedReceiver final : public Port {
 public:
  ScriptedReceiver(ManualClock& clock, Script script) : clock_(clock), script_(script) {}

  void PutChar(std::uint8_t c) override { PutString(std::string_view(reinterpret_cast<char*>(&c), 1)); }
  void PutString(std::string_view bytes) override {
    for (char c : bytes) {
      if (c == '\x01') {
        frame_.clear();
        inFrame_ = true;
      } else if (c == '\r' && inFrame_) {
        inFrame_ = false;
        Answer();
      } else if (inFrame_) {
        frame_ += c;
      }
    }
  }
  bool CharReady() override {
    Deliver();
    return !in_.empty();
  }
  int GetChar() override {
    Deliver();
    if (in_.empty()) return -1;
    const int c = static_cast<std::uint8_t>(in_.front());
    in_.pop_front();
    return c;
  }
  std::size_t OutBufferUsed() override { return stalled_ ? kPortOutQueueSize : 0; }
  void Poll() override { clock_.Advance(ManualClock::Us(kWakeCostUs)); }
  bool WaitEvent(int timeoutMs, std::size_t room) override {
    ++wakeUps_;
    clock_.Advance(ManualClock::Us(kWakeCostUs));
    Deliver();
    if (!in_.empty()) return true;
    if (room > 0 && !stalled_) return false;
    Pass(static_cast<std::int64_t>(timeoutMs) * 1000);
    return !in_.empty();
  }
  void Drain(Ticks limit) override {
    if (stalled_) Pass(static_cast<std::int64_t>(TicksToSeconds(limit) * 1e6));
  }
  void FlushInput() override { in_.clear(); }
  bool Carrier() override { return true; }

  int WakeUps() const { return wakeUps_; }
  // The type of every packet that reached the receiver, in order.
  const std::string& Seen() const { return seen_; }

 private:
  static constexpr std::int64_t kWakeCostUs = 20;
  static constexpr std::int64_t kLatencyUs = 100000;
  static constexpr std::int64_t kResendUs = 1000000;

  void Send(std::string bytes) { pending_.push_back({clock_.Micros() + kLatencyUs, std::move(bytes)}); }

  // What has arrived by now moves to the input queue; the interrupt ACK
  // comes again a second later.
  void Deliver() {
    while (!pending_.empty() && pending_.front().first <= clock_.Micros()) {
      in_.insert(in_.end(), pending_.front().second.begin(), pending_.front().second.end());
      if (pending_.front().second == interruptAck_) pending_.push_back({clock_.Micros() + kResendUs, interruptAck_});
      pending_.pop_front();
    }
  }

  // Lets up to `us` pass on the line; a wait ends early when an answer
  // arrives.
  void Pass(std::int64_t us) {
    const std::int64_t until = clock_.Micros() + us;
    if (!pending_.empty() && pending_.front().first <= until) {
      if (pending_.front().first > clock_.Micros()) clock_.Advance(ManualClock::Us(pending_.front().first - clock_.Micros()));
      Deliver();
      return;
    }
    clock_.Advance(ManualClock::Us(until - clock_.Micros()));
  }

  void Answer() {
    if (frame_.size() < 3) return;
    const int seq = static_cast<std::uint8_t>(frame_[1]) - 32;
    const char type = frame_[2];
    seen_ += type;
    if (script_ == Script::Silent) return;
    switch (type) {
      case 'S':
        // MAXL 94, TIME 5, no padding, EOL CR, QCTL #, no 8th-bit or repeat
        // prefixing, check type 1, no capabilities.
        Send(Packet('Y', seq, std::string{ToChar(94), ToChar(5), ToChar(0), '@', ToChar(13), '#', 'N', '1', ' ', ToChar(0)}));
        break;
      case 'F':
        Send(Packet('Y', seq, ""));
        break;
      case 'D':
        if (script_ == Script::NakEveryData) {
          Send(Packet('N', seq, ""));
        } else if (!stalled_) {
          interruptAck_ = Packet('Y', seq, "X");
          Send(interruptAck_);
          stalled_ = true;
        }
        break;
      default:
        break;
    }
  }

  ManualClock& clock_;
  const Script script_;
  std::deque<char> in_;
  std::deque<std::pair<std::int64_t, std::string>> pending_;  // (arrival, bytes) in order
  std::string frame_;
  bool inFrame_ = false;
  bool stalled_ = false;
  std::string interruptAck_;
  std::string seen_;
  int wakeUps_ = 0;
};

class KermitSenderTest : public testing::Test {
 protected:
  void SetUp() override { dir_.Write("file.bin", std::string(64 * 1024, 'k')); }
  double Seconds() const { return static_cast<double>(clock_.Micros()) / 1e6; }
  TransferStatus Send(KermitSender& sender) {
    sender.SetFileName(dir_.File("file.bin"));
    return sender.Transmit();
  }
  test::TempDir dir_{"kermit"};
  ManualClock clock_;
};

// The interrupt leaves the sender waiting for room for its closing packet
// while the receiver's resent ACKs wait unread: the wait must read them or
// sleep, not wake at once over and over until the timeout.
TEST_F(KermitSenderTest, WaitForRoomAfterAnInterruptDoesNotSpin) {
  ScriptedReceiver line(clock_, Script::InterruptBehindFullQueue);
  KermitSender sender(line, clock_);
  EXPECT_EQ(Send(sender), TransferStatus::CancelledByPeer);
  EXPECT_EQ(line.Seen(), "SFD");
  // It gives up after the receiver's 5-second timeout...
  EXPECT_GE(Seconds(), 4.0);
  EXPECT_LT(Seconds(), 30.0);
  // ...having woken a handful of times a second (100 ms slices, plus each
  // resent ACK), not tens of thousands.
  EXPECT_LT(line.WakeUps(), 20 * Seconds() + 20) << "over " << Seconds() << " s of line time";
}

// The line sender's retry limit counts the resends of a packet; giving up
// on errors tells the receiver with an error packet. (The response timeout
// is short so that no NAK comes soon enough after a resend to be taken for
// a repeat of the one before.)
TEST_F(KermitSenderTest, TooManyNaksEndWithAnErrorPacket) {
  ScriptedReceiver line(clock_, Script::NakEveryData);
  KermitSender sender(line, clock_);
  sender.SetRetryLimit(3);
  sender.SetResponseTimeout(SecondsToTicks(0.5));
  EXPECT_EQ(Send(sender), TransferStatus::TooManyErrors);
  EXPECT_EQ(line.Seen(), "SFDDDDE");
  EXPECT_EQ(sender.TotalErrors(), 4);
}

// A receiver that never starts: the first packet is tried every few seconds
// (at most the response timeout) until the start timeout has passed, and
// at least once more.
TEST_F(KermitSenderTest, SilentReceiverTimesOutAfterTheStartTimeout) {
  struct Case {
    double responseSeconds;  // 0: left at the default
    double startSeconds;
    const char* seen;
  };
  for (const Case& c : {Case{0, 20, "SSSS"}, Case{1, 4, "SSSS"}, Case{2, 3, "SS"}}) {
    SCOPED_TRACE(c.startSeconds);
    ManualClock clock;
    ScriptedReceiver line(clock, Script::Silent);
    KermitSender sender(line, clock);
    if (c.responseSeconds > 0) sender.SetResponseTimeout(SecondsToTicks(c.responseSeconds));
    sender.SetStartTimeout(SecondsToTicks(c.startSeconds));
    sender.SetFileName(dir_.File("file.bin"));
    EXPECT_EQ(sender.Transmit(), TransferStatus::Timeout);
    EXPECT_EQ(line.Seen(), c.seen);
    const double seconds = static_cast<double>(clock.Micros()) / 1e6;
    EXPECT_GE(seconds, c.startSeconds - 1);
    EXPECT_LE(seconds, c.startSeconds + 3);
  }
}

}  // namespace
}  // namespace mx
