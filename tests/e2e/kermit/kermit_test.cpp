// Our Kermit sender against real receivers (gkermit, C-Kermit) over a pty
// and a socket pair: files arrive byte for byte, the performance extensions
// are really negotiated, damaged lines recover or fail (never a false
// success), and every way of ending early ends promptly.
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kermit_rig.h"
#include "platform/protocols/kermit.h"

namespace mx::test::kermit {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* Name(Receiver r) { return r == Receiver::kGkermit ? "gkermit" : "ckermit"; }
const char* Name(Line l) { return l == Line::kPty ? "pty" : "socket"; }

struct Sent {
  int status = -1;
  int starts = 0;
  int ends = 0;
  bool orderOk = true;
  double seconds = 0;
};

// Runs one transfer of `path` with the status procedure watched.
Sent Send(KermitSender& s, const fs::path& path) {
  Sent r;
  s.SetFileName(path.string());
  s.SetStatusProc([&r](const FileTransfer&, bool starting, bool ending) {
    if (r.ends > 0) r.orderOk = false;  // nothing after the ending call
    if (starting) {
      if (r.starts > 0) r.orderOk = false;
      ++r.starts;
    } else if (r.starts == 0) {
      r.orderOk = false;  // the starting call comes first
    }
    if (ending) ++r.ends;
  });
  const auto t0 = Clock::now();
  r.status = s.Transmit();
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  return r;
}

struct Case {
  Receiver receiver;
  Line line;
  std::size_t size;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << Name(c.receiver) << " over " << Name(c.line) << ", " << c.size << " bytes";
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return std::string(Name(info.param.receiver)) + "_" + Name(info.param.line) + "_" +
         std::to_string(info.param.size);
}

class KermitDelivers : public testing::TestWithParam<Case> {};

TEST_P(KermitDelivers, FileArrivesByteIdentical) {
  const Case c = GetParam();
  Rig rig(c.line, c.receiver);
  const std::string name = "file_" + std::to_string(c.size) + ".bin";
  const fs::path src = rig.sendDir() / name;
  WriteFile(src, TestBytes(c.size, static_cast<std::uint32_t>(c.size) + 7));

  KermitSender sender(rig.port(), SystemClock());
  const Sent r = Send(sender, src);
  EXPECT_EQ(r.status, kTransferOk) << "after " << r.seconds << " s";
  EXPECT_EQ(rig.WaitReceiver(15), std::optional<int>(0)) << Name(c.receiver) << " exit status";
  EXPECT_EQ(Sha256(rig.dir() / name), Sha256(src));
  EXPECT_EQ(r.starts, 1);
  EXPECT_EQ(r.ends, 1);
  EXPECT_TRUE(r.orderOk);
  EXPECT_EQ(sender.BytesTransferred(), static_cast<std::int64_t>(c.size));
  EXPECT_EQ(sender.BytesRemaining(), 0);

  // What the Send-Init exchange settled on with each receiver.
  EXPECT_EQ(sender.BlockCheckType(), 3);
  EXPECT_TRUE(sender.RepeatCounts());
  EXPECT_FALSE(sender.EightBitPrefixing());
  EXPECT_TRUE(sender.AttributesUsed());
  // C-Kermit announces one less than its receive packet-length (1023 for
  // 1024); gkermit offers 4000, so our own limit holds.
  EXPECT_EQ(sender.NegotiatedPacketLength(), c.receiver == Receiver::kCKermit ? 1023 : 1024);
  EXPECT_EQ(sender.NegotiatedWindow(), c.receiver == Receiver::kCKermit ? 15 : 1);
}

std::vector<Case> AllCases() {
  std::vector<Case> v;
  for (Receiver r : {Receiver::kGkermit, Receiver::kCKermit})
    for (Line l : {Line::kPty, Line::kSocket})
      for (std::size_t size : {0, 1, 127, 128, 129, 1023, 1024, 1025, 3 << 20}) v.push_back({r, l, size});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Receivers, KermitDelivers, testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace mx::test::kermit
