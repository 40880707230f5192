// The Kermit sender against a scripted receiver on an in-memory line and a
// test clock: what the sender does while it waits, counted in wake-ups
// rather than measured in wall-clock time.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "protocols/kermit.h"
#include "support/fake_line.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"

namespace mx {
using namespace std::chrono_literals;
namespace {

// Time passes only when the sender waits.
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

// A Kermit receiver on the far end of its own FakeLine. Its answers take
// 100 ms of line time to arrive; every wake-up of the sender costs a little,
// as a system call does.
class ScriptedReceiver {
 public:
  ScriptedReceiver(ManualClock& clock, Script script) : line(clock), script_(script) {
    line.takesAtOnce = true;
    line.callCost = ManualClock::Us(20);
    line.onSent = [this](std::string_view bytes) { Hear(bytes); };
  }
  ScriptedReceiver(const ScriptedReceiver&) = delete;
  ScriptedReceiver& operator=(const ScriptedReceiver&) = delete;

  int WakeUps() const { return line.waits; }
  // The type of every packet that reached the receiver, in order.
  const std::string& Seen() const { return seen_; }

  test::FakeLine line;  // the sender's end

 private:
  static constexpr ManualClock::Us kLatency{100000};
  static constexpr ManualClock::Us kResend{1000000};
  // Resends of the interrupting ACK, more than any test runs for.
  static constexpr int kResends = 60;

  void Send(const std::string& bytes) { line.TypeLater(kLatency, bytes); }

  // Packets are framed by SOH and CR.
  void Hear(std::string_view bytes) {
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

  // The interrupt, just as the receiver's side of the line stops taking
  // bytes: the output queue stays full from then on, and the ACK comes
  // again each second.
  void InterruptAndStall(int seq) {
    const std::string ack = Packet('Y', seq, "X");
    for (int i = 0; i <= kResends; ++i) line.TypeLater(kLatency + i * kResend, ack);
    line.takesAtOnce = false;
    line.drainStep = 0;
    line.backlog = kPortOutQueueSize;
    stalled_ = true;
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
          InterruptAndStall(seq);
        }
        break;
      default:
        break;
    }
  }

  const Script script_;
  std::string frame_;
  bool inFrame_ = false;
  bool stalled_ = false;
  std::string seen_;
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
  ScriptedReceiver rx(clock_, Script::InterruptBehindFullQueue);
  KermitSender sender(rx.line, clock_);
  EXPECT_EQ(Send(sender), TransferStatus::CancelledByPeer);
  EXPECT_EQ(rx.Seen(), "SFD");
  // It gives up after the receiver's 5-second timeout...
  EXPECT_GE(Seconds(), 4.0);
  EXPECT_LT(Seconds(), 30.0);
  // ...having woken a handful of times a second (100 ms slices, plus each
  // resent ACK), not tens of thousands.
  EXPECT_LT(rx.WakeUps(), 20 * Seconds() + 20) << "over " << Seconds() << " s of line time";
}

// The line sender's retry limit counts the resends of a packet; giving up
// on errors tells the receiver with an error packet. (The response timeout
// is short so that no NAK comes soon enough after a resend to be taken for
// a repeat of the one before.)
TEST_F(KermitSenderTest, TooManyNaksEndWithAnErrorPacket) {
  ScriptedReceiver rx(clock_, Script::NakEveryData);
  KermitSender sender(rx.line, clock_);
  sender.SetRetryLimit(3);
  sender.SetResponseTimeout(500ms);
  EXPECT_EQ(Send(sender), TransferStatus::TooManyErrors);
  EXPECT_EQ(rx.Seen(), "SFDDDDE");
  EXPECT_EQ(sender.TotalErrors(), 4);
}

// A receiver that never starts: the first packet is tried every few seconds
// (at most the response timeout) until the start timeout has passed, and
// at least once more.
TEST_F(KermitSenderTest, SilentReceiverTimesOutAfterTheStartTimeout) {
  struct Case {
    std::chrono::seconds response;  // 0: left at the default
    std::chrono::seconds start;
    const char* seen;
  };
  for (const Case& c : {Case{0s, 20s, "SSSS"}, Case{1s, 4s, "SSSS"}, Case{2s, 3s, "SS"}}) {
    SCOPED_TRACE(c.start.count());
    ManualClock clock;
    ScriptedReceiver rx(clock, Script::Silent);
    KermitSender sender(rx.line, clock);
    if (c.response > 0s) sender.SetResponseTimeout(c.response);
    sender.SetStartTimeout(c.start);
    sender.SetFileName(dir_.File("file.bin"));
    EXPECT_EQ(sender.Transmit(), TransferStatus::Timeout);
    EXPECT_EQ(rx.Seen(), c.seen);
    EXPECT_GE(clock.Time(), c.start - 1s);
    EXPECT_LE(clock.Time(), c.start + 3s);
  }
}

}  // namespace
}  // namespace mx
