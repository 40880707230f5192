// Our senders on a bad line, against a cancel from either end, a hang-up and
// a receiver that stops answering: each transfer either delivers the file
// intact or ends with a non-zero status, promptly, leaving no process behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <functional>

#include "support/peer_process.h"
#include "transfer_run.h"

namespace mx::test {
using namespace std::chrono_literals;
namespace {

// Test timeouts: a second per answer, a few tries, so a failing transfer
// ends in seconds rather than the door's minutes.
void QuickTimeouts(LineSender& s, int retries = 10) {
  s.SetResponseTimeout(1500ms);
  s.SetRetryLimit(retries);
  s.SetStartTimeout(20s);
}

// For an ending that must come at once (a cancel, a hang-up): a minute per
// answer, so a sender that waited for a timeout instead would take longer
// than the generous limit the test allows.
constexpr double kPromptLimitSeconds = 30;
void LongTimeouts(LineSender& s) {
  s.SetResponseTimeout(60s);
  s.SetRetryLimit(10);
  s.SetStartTimeout(60s);
}

struct NoisyCase {
  std::string receiver;
  std::size_t size;
  LineFaults forward;
  LineFaults back;
  std::uint32_t seed;
};
void PrintTo(const NoisyCase& c, std::ostream* os) { *os << c.receiver << " " << c.size; }

class NoisyLine : public ::testing::TestWithParam<NoisyCase> {};

// Light damage both ways: the protocol recovers and the file is intact.
TEST_P(NoisyLine, RecoversAndDeliversIntact) {
  const auto& c = GetParam();
  const Receiver& rx = ReceiverFor(c.receiver);
  const std::string content = TestContent(c.size, c.seed);
  TransferOptions opt;
  opt.forward = c.forward;
  opt.back = c.back;
  opt.seed = c.seed;
  opt.setup = [](LineSender& s, TestLine&, PeerProcess&) { QuickTimeouts(s); };
  const TransferResult r = RunTransfer(rx, content, opt);
  EXPECT_GT(r.counts.faults, 0u) << "the relay damaged nothing: the test shows nothing";
  EXPECT_EQ(r.status, TransferStatus::Ok) << r.peerLog;
  EXPECT_GT(r.errors, 0);
  EXPECT_TRUE(SameFile(rx, content, r.received));
  EXPECT_EQ(r.peerExit, 0) << r.peerLog;
  EXPECT_FALSE(r.peerGroupLeft);
}

constexpr LineFaults kLight{2e-5, 3e-5, 2e-5};
constexpr LineFaults kLightBack{0, 0, 0};
constexpr LineFaults kBackNoise{2e-4, 3e-4, 2e-4};

INSTANTIATE_TEST_SUITE_P(
    Lrzsz, NoisyLine,
    ::testing::Values(NoisyCase{"rx_crc", 160 * 1024, kLight, kLightBack, 11},
                      NoisyCase{"rb", 320 * 1024, kLight, kLightBack, 12},
                      NoisyCase{"rz", 1024 * 1024, kLight, kBackNoise, 13}),
    [](const auto& info) { return info.param.receiver; });

// Damage beyond what the retry limits allow: the transfer fails, and never
// claims success for a file that did not arrive intact.
class HopelessLine : public ::testing::TestWithParam<std::string> {};

TEST_P(HopelessLine, FailsNonZero) {
  const Receiver& rx = ReceiverFor(GetParam());
  const std::string content = TestContent(200 * 1024, 21);
  TransferOptions opt;
  opt.forward = LineFaults{0, 1e-2, 0};
  opt.seed = 21;
  opt.peerWait = 8s;  // whether the receiver gives up too is not looked at
  opt.setup = [](LineSender& s, TestLine&, PeerProcess&) { QuickTimeouts(s, 4); };
  const TransferResult r = RunTransfer(rx, content, opt);
  EXPECT_NE(r.status, TransferStatus::Ok);
  EXPECT_TRUE(r.status == TransferStatus::TooManyErrors || r.status == TransferStatus::Timeout ||
              r.status == TransferStatus::CancelledByPeer)
      << FileTransfer::StatusText(*r.status);
  EXPECT_LT(r.seconds, 60);
  EXPECT_FALSE(r.peerGroupLeft);
}

INSTANTIATE_TEST_SUITE_P(Lrzsz, HopelessLine, ::testing::Values("rx_crc", "rb", "rz"));

class Interrupted : public ::testing::TestWithParam<std::string> {};

// The interruption comes from the relay once kInterruptAt bytes have gone
// to the receiver, and the relay passes 2 MB a second: the rest of the 8 MB
// file would take seconds more, so the interruption always comes mid-file,
// however fast the machine and however seldom the sender looks at its
// abort check (once a tick).
constexpr std::size_t kBig = 8 * 1024 * 1024;
constexpr std::uint64_t kInterruptAt = 96 * 1024;
constexpr std::uint64_t kPace = 2 * 1024 * 1024;

// Paces the relay and runs `action` on its thread at the interruption point.
void InterruptAt(TestLine& line, std::function<void()> action) {
  line.Relay()->PaceForward(kPace);
  line.Relay()->WhenForwarded(kInterruptAt, std::move(action));
}

// Ctrl-X at the console (the abort hook): the receiver is told with CANs
// and gives up; Transmit reports the abort.
TEST_P(Interrupted, AbortFromOurSide) {
  const Receiver& rx = ReceiverFor(GetParam());
  const std::string content = TestContent(kBig);
  TransferOptions opt;
  opt.line = LineKind::Pty;
  opt.relayed = true;
  std::atomic<bool> pressed{false};
  opt.setup = [&pressed](LineSender& s, TestLine& line, PeerProcess&) {
    LongTimeouts(s);
    InterruptAt(line, [&pressed] { pressed = true; });
    s.SetAbortCheck([&pressed] { return pressed.load(); });
  };
  const TransferResult r = RunTransfer(rx, content, opt);
  EXPECT_EQ(r.status, TransferStatus::CancelledByUs);
  EXPECT_LT(r.seconds, kPromptLimitSeconds);
  ASSERT_TRUE(r.peerExit.has_value())
      << "the receiver did not see the cancel: " << r.peerLog << "\nsent: " << ::testing::PrintToString(r.forwardTail)
      << "\nanswers: " << ::testing::PrintToString(r.backTail) << "\nforward bytes " << r.counts.forwardBytes;
  EXPECT_NE(*r.peerExit, 0);
  EXPECT_FALSE(SameFile(rx, content, r.received));
  EXPECT_FALSE(r.peerGroupLeft);
}

// The receiver's user gives up: the cancel (eight CANs, as terminal
// programs send on Ctrl-X) reaches us and the sender stops at once.
TEST_P(Interrupted, CancelFromReceiver) {
  const Receiver& rx = ReceiverFor(GetParam());
  const std::string content = TestContent(kBig);
  TransferOptions opt;
  opt.relayed = true;
  opt.peerWait = 0ms;
  std::atomic<bool> sent{false};
  opt.setup = [&sent](LineSender& s, TestLine& line, PeerProcess&) {
    LongTimeouts(s);
    LineRelay* relay = line.Relay();
    InterruptAt(line, [&sent, relay] {
      sent = true;
      relay->InjectBack(std::string(8, '\x18'));
    });
  };
  const TransferResult r = RunTransfer(rx, content, opt);
  EXPECT_TRUE(sent);
  EXPECT_EQ(r.status, TransferStatus::CancelledByPeer) << FileTransfer::StatusText(*r.status);
  EXPECT_LT(r.seconds, kPromptLimitSeconds);
  EXPECT_FALSE(r.peerGroupLeft);
}

// lrzsz's receivers cancel on SIGINT the way their users would with Ctrl-X.
class ReceiverInterrupt : public ::testing::TestWithParam<std::string> {};

TEST_P(ReceiverInterrupt, EndsTransferPromptly) {
  const Receiver& rx = ReceiverFor(GetParam());
  const std::string content = TestContent(kBig);
  TransferOptions opt;
  opt.relayed = true;
  std::atomic<bool> sent{false};
  opt.setup = [&sent](LineSender& s, TestLine& line, PeerProcess& peer) {
    LongTimeouts(s);
    InterruptAt(line, [&sent, &peer] {
      sent = true;
      kill(peer.Pid(), SIGINT);  // timeout passes it on to the receiver
    });
  };
  const TransferResult r = RunTransfer(rx, content, opt);
  EXPECT_TRUE(sent);
  EXPECT_TRUE(r.status == TransferStatus::CancelledByPeer || r.status == TransferStatus::CarrierLost)
      << FileTransfer::StatusText(*r.status);
  EXPECT_LT(r.seconds, kPromptLimitSeconds);
  ASSERT_TRUE(r.peerExit.has_value());
  EXPECT_NE(*r.peerExit, 0);
  EXPECT_FALSE(r.peerGroupLeft);
}

INSTANTIATE_TEST_SUITE_P(Lrzsz, ReceiverInterrupt, ::testing::Values("rx_crc", "rz"));

// The line drops mid-transfer.
TEST_P(Interrupted, HangUp) {
  const Receiver& rx = ReceiverFor(GetParam());
  const std::string content = TestContent(kBig);
  TransferOptions opt;
  opt.line = LineKind::Pty;
  opt.relayed = true;
  opt.setup = [](LineSender& s, TestLine& line, PeerProcess&) {
    LongTimeouts(s);
    line.Relay()->CutAfter(kInterruptAt);
  };
  const TransferResult r = RunTransfer(rx, content, opt);
  EXPECT_EQ(r.status, TransferStatus::CarrierLost) << FileTransfer::StatusText(*r.status);
  EXPECT_LT(r.seconds, kPromptLimitSeconds);
  ASSERT_TRUE(r.peerExit.has_value()) << "the receiver did not see the hang-up";
  EXPECT_NE(*r.peerExit, 0);
  EXPECT_FALSE(r.peerGroupLeft);
}

// The receiver stops answering, the line still up: the sender ends after
// its timeouts and retries, never hangs.
TEST_P(Interrupted, SilentReceiver) {
  const Receiver& rx = ReceiverFor(GetParam());
  const std::string content = TestContent(kBig);
  TransferOptions opt;
  opt.relayed = true;
  opt.peerWait = 0ms;
  std::atomic<bool> frozen{false};
  opt.setup = [&frozen](LineSender& s, TestLine& line, PeerProcess&) {
    QuickTimeouts(s, 3);
    LineRelay* relay = line.Relay();
    InterruptAt(line, [&frozen, relay] {
      frozen = true;
      relay->Freeze(true);
    });
  };
  const TransferResult r = RunTransfer(rx, content, opt);
  EXPECT_TRUE(frozen);
  EXPECT_TRUE(r.status == TransferStatus::Timeout || r.status == TransferStatus::TooManyErrors)
      << FileTransfer::StatusText(*r.status);
  // A few waits of 1.5 s, not the door's minutes.
  EXPECT_LT(r.seconds, 60);
  EXPECT_FALSE(r.peerGroupLeft);
}

INSTANTIATE_TEST_SUITE_P(Lrzsz, Interrupted, ::testing::Values("rx_crc", "rb", "rz"));

}  // namespace
}  // namespace mx::test
