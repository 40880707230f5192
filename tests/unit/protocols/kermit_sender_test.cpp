// The Kermit sender against a scripted receiver on an in-memory line and a
// test clock: what the sender does while it waits, counted in wake-ups
// rather than measured in wall-clock time.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/protocols/kermit.h"
#include "support/temp_dir.h"

namespace mx {
namespace {

// Time passes only when the sender waits; every wake-up of the sender costs
// a little, as a system call does.
class TestClock final : public Clock {
 public:
  Ticks Now() override { return static_cast<Ticks>(static_cast<double>(us_) * kTicksPerSecond / 1e6); }
  void DelayMs(int ms) override { us_ += static_cast<std::int64_t>(ms) * 1000; }
  void AdvanceUs(std::int64_t us) { us_ += us; }
  std::int64_t Us() const { return us_; }

 private:
  std::int64_t us_ = 0;
};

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

// A receiver that settles on plain stop-and-wait with type-1 checks and a
// 5-second timeout, acknowledges the Send-Init and the file name, and then
// interrupts the file in its ACK of the first data packet, just as its side
// of the line stops taking bytes: our output queue stays full from then on.
// Like a real receiver it resends that ACK each second it hears nothing.
class InterruptingReceiver final : public Port {
 public:
  explicit InterruptingReceiver(TestClock& clock) : clock_(clock) {}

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
  bool CharReady() override { return !in_.empty(); }
  int GetChar() override {
    if (in_.empty()) return -1;
    const int c = static_cast<std::uint8_t>(in_.front());
    in_.pop_front();
    return c;
  }
  std::size_t OutBufferUsed() override { return stalled_ ? kPortOutQueueSize : 0; }
  void Poll() override { clock_.AdvanceUs(kWakeCostUs); }
  bool WaitEvent(int timeoutMs, std::size_t room) override {
    ++wakeUps_;
    clock_.AdvanceUs(kWakeCostUs);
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
  bool Interrupted() const { return !interruptAck_.empty(); }

 private:
  static constexpr std::int64_t kWakeCostUs = 20;

  // Lets time pass on the line; the receiver's resends arrive meanwhile.
  void Pass(std::int64_t us) {
    const std::int64_t until = clock_.Us() + us;
    if (!interruptAck_.empty() && nextResend_ <= until) {
      if (nextResend_ > clock_.Us()) clock_.AdvanceUs(nextResend_ - clock_.Us());
      in_.insert(in_.end(), interruptAck_.begin(), interruptAck_.end());
      nextResend_ += 1000000;
      return;  // input is waiting: the wait ends here
    }
    clock_.AdvanceUs(until - clock_.Us());
  }

  void Answer() {
    if (frame_.size() < 3) return;
    const int seq = static_cast<std::uint8_t>(frame_[1]) - 32;
    std::string reply;
    switch (frame_[2]) {
      case 'S':
        // MAXL 94, TIME 5, no padding, EOL CR, QCTL #, no 8th-bit or repeat
        // prefixing, check type 1, no capabilities.
        reply = Packet('Y', seq, std::string{ToChar(94), ToChar(5), ToChar(0), '@', ToChar(13), '#', 'N', '1', ' ', ToChar(0)});
        break;
      case 'F':
        reply = Packet('Y', seq, "");
        break;
      case 'D':
        if (stalled_) return;
        interruptAck_ = Packet('Y', seq, "X");
        reply = interruptAck_;
        stalled_ = true;
        nextResend_ = clock_.Us() + 1000000;
        break;
      default:
        return;
    }
    in_.insert(in_.end(), reply.begin(), reply.end());
  }

  TestClock& clock_;
  std::deque<char> in_;
  std::string frame_;
  bool inFrame_ = false;
  bool stalled_ = false;
  std::string interruptAck_;
  std::int64_t nextResend_ = 0;
  int wakeUps_ = 0;
};

class KermitSenderTest : public testing::Test {
 protected:
  void SetUp() override { dir_.Write("file.bin", std::string(64 * 1024, 'k')); }
  test::TempDir dir_{"kermit"};
};

// The interrupt leaves the sender waiting for room for its closing packet
// while the receiver's resent ACKs wait unread: the wait must read them or
// sleep, not wake at once over and over until the timeout.
TEST_F(KermitSenderTest, WaitForRoomAfterAnInterruptDoesNotSpin) {
  TestClock clock;
  InterruptingReceiver line(clock);
  KermitSender sender(line, clock);
  sender.SetFileName((dir_ / "file.bin").string());
  EXPECT_EQ(sender.Transmit(), TransferStatus::CancelledByPeer);
  EXPECT_TRUE(line.Interrupted());
  const double seconds = static_cast<double>(clock.Us()) / 1e6;
  // It gives up after the receiver's 5-second timeout...
  EXPECT_GE(seconds, 4.0);
  EXPECT_LT(seconds, 30.0);
  // ...having woken a handful of times a second (100 ms slices, plus each
  // resent ACK), not tens of thousands.
  EXPECT_LT(line.WakeUps(), 20 * seconds + 20) << "over " << seconds << " s of line time";
}

}  // namespace
}  // namespace mx
