// Our senders against lrzsz's receivers, over a socket pair and over
// pseudo-terminals, for the sizes around every block boundary.
#include <gtest/gtest.h>

#include <fstream>

#include "support/peer_process.h"
#include "transfer_run.h"

namespace mx::test {
using namespace std::chrono_literals;
namespace {

struct InteropCase {
  std::string receiver;
  LineKind line;
};
void PrintTo(const InteropCase& c, std::ostream* os) { *os << c.receiver << " " << LineKindName(c.line); }

class Interop : public ::testing::TestWithParam<InteropCase> {};

TEST_P(Interop, FilesArriveIntact) {
  const Receiver& rx = ReceiverFor(GetParam().receiver);
  const std::size_t kSizes[] = {0, 1, 127, 128, 129, 1023, 1024, 1025, 2 * 1024 * 1024 + 77};
  for (std::size_t size : kSizes) {
    SCOPED_TRACE("size " + std::to_string(size));
    const std::string content = TestContent(size, static_cast<std::uint32_t>(size));
    TransferOptions opt;
    opt.line = GetParam().line;
    const TransferResult r = RunTransfer(rx, content, opt);
    EXPECT_EQ(r.status, TransferStatus::Ok) << r.peerLog;
    EXPECT_EQ(r.peerExit, 0) << r.peerLog;
    EXPECT_TRUE(SameFile(rx, content, r.received));
    EXPECT_EQ(r.bytesReported, static_cast<std::int64_t>(size));
    EXPECT_FALSE(r.peerGroupLeft);
  }
}

std::vector<InteropCase> AllCases() {
  std::vector<InteropCase> v;
  for (const auto& rx : Receivers())
    for (LineKind k : {LineKind::SocketPair, LineKind::Pty}) v.push_back({rx.label, k});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Lrzsz, Interop, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) {
                           return info.param.receiver + "_" + LineKindName(info.param.line);
                         });

}  // namespace
}  // namespace mx::test

namespace mx::test {
namespace {

constexpr std::size_t kTwoMb = 2 * 1024 * 1024;

// rz asking for escaped control characters (-e) still gets the file.
TEST(ZmodemWithRz, EscapedControls) {
  const std::string content = TestContent(kTwoMb, 3);
  TransferOptions opt;
  opt.extraArgs = {"-e"};
  const TransferResult r = RunTransfer(ReceiverFor("rz"), content, opt);
  EXPECT_EQ(r.status, TransferStatus::Ok) << r.peerLog;
  EXPECT_TRUE(SameFile(ReceiverFor("rz"), content, r.received));
}

// rz damaging its own input every 100000 bytes: each error comes back as
// ZRPOS and the sender goes back there.
TEST(ZmodemWithRz, RecoversFromReceiverCrcErrors) {
  const std::string content = TestContent(kTwoMb, 4);
  TransferOptions opt;
  opt.line = LineKind::Pty;
  opt.extraArgs = {"--errors", "100000"};
  opt.setup = [](LineSender& s, TestLine&, PeerProcess&) { s.SetResponseTimeout(2s); };
  const TransferResult r = RunTransfer(ReceiverFor("rz"), content, opt);
  EXPECT_EQ(r.status, TransferStatus::Ok) << r.peerLog;
  EXPECT_GE(r.errors, 5);
  EXPECT_TRUE(SameFile(ReceiverFor("rz"), content, r.received));
  EXPECT_EQ(r.peerExit, 0);
}

// Crash recovery: rz -r holds the first megabyte and asks for the rest,
// which is all that crosses the line.
TEST(ZmodemWithRz, ResumesInterruptedFile) {
  const std::string content = TestContent(kTwoMb, 5);
  const std::size_t held = 1024 * 1024;
  TransferOptions opt;
  opt.relayed = true;
  opt.extraArgs = {"-r"};
  opt.prepare = [&](const std::string& dir) {
    std::ofstream(dir + "/payload.bin", std::ios::binary).write(content.data(), held);
  };
  const TransferResult r = RunTransfer(ReceiverFor("rz"), content, opt);
  EXPECT_EQ(r.status, TransferStatus::Ok) << r.peerLog;
  EXPECT_TRUE(SameFile(ReceiverFor("rz"), content, r.received));
  EXPECT_LT(r.counts.forwardBytes, content.size() - held + content.size() / 8);
}

}  // namespace
}  // namespace mx::test

namespace mx::test {
namespace {

// rz without -y skips a file it already has (and exits 0): that is no
// download, and Transmit must not report one.
TEST(ZmodemWithRz, SkippedFileIsNoSuccess) {
  const std::string content = TestContent(64 * 1024, 6);
  const std::string existing = "already here\n";
  Receiver keep{"rz_keep", ProtocolType::Zmodem, {"rz", "-q"}, "", false};
  TransferOptions opt;
  opt.prepare = [&](const std::string& dir) {
    std::ofstream(dir + "/payload.bin", std::ios::binary) << existing;
  };
  const TransferResult r = RunTransfer(keep, content, opt);
  EXPECT_EQ(r.status, TransferStatus::SkippedByPeer) << FileTransfer::StatusText(*r.status);
  EXPECT_EQ(r.received, existing);
  EXPECT_EQ(r.peerExit, 0);
  EXPECT_FALSE(r.peerGroupLeft);
}

}  // namespace
}  // namespace mx::test
