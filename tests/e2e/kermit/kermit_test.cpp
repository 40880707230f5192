// Our Kermit sender against real receivers (gkermit, C-Kermit) over a pty
// and a socket pair: files arrive byte for byte, the performance extensions
// are really negotiated, damaged lines recover or fail (never a false
// success), and every way of ending early ends promptly.
#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kermit_rig.h"
#include "protocols/kermit.h"

namespace mx::test::kermit {
using namespace std::chrono_literals;
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* Name(Receiver r) {
  return r == Receiver::Gkermit ? "gkermit" : r == Receiver::CKermit ? "ckermit" : "nobody";
}
const char* Name(Line l) { return l == Line::Pty ? "pty" : "socket"; }

struct Sent {
  std::optional<TransferStatus> status;  // none until sent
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
  // An old time stamp, so that a receiver that takes the date attribute
  // shows it.
  const auto stamp = fs::last_write_time(src) - std::chrono::hours(24 * 400);
  fs::last_write_time(src, stamp);

  KermitSender sender(rig.port(), SystemClock());
  const Sent r = Send(sender, src);
  EXPECT_EQ(r.status, TransferStatus::Ok) << "after " << r.seconds << " s";
  EXPECT_EQ(rig.WaitReceiver(30s), std::optional<int>(0)) << Name(c.receiver) << " exit status";
  EXPECT_EQ(Sha256(rig.dir() / name), Sha256(src));
  if (c.receiver == Receiver::CKermit) {
    // C-Kermit takes the date attribute (gkermit ignores it).
    std::error_code ec;
    const auto got = fs::last_write_time(rig.dir() / name, ec);
    EXPECT_LE(std::chrono::abs(std::chrono::duration_cast<std::chrono::seconds>(got - stamp)).count(), 1);
  }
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
  EXPECT_EQ(sender.NegotiatedPacketLength(), c.receiver == Receiver::CKermit ? 1023 : 1024);
  EXPECT_EQ(sender.NegotiatedWindow(), c.receiver == Receiver::CKermit ? 15 : 1);
}

std::vector<Case> AllCases() {
  std::vector<Case> v;
  for (Receiver r : {Receiver::Gkermit, Receiver::CKermit})
    for (Line l : {Line::Pty, Line::Socket})
      for (std::size_t size : {0, 1, 127, 128, 129, 1023, 1024, 1025, 3 << 20}) v.push_back({r, l, size});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Receivers, KermitDelivers, testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace mx::test::kermit

namespace mx::test::kermit {
namespace {

// Short waits so that recovery and giving up happen within test time: a
// second for each answer, eight resends, four seconds for the receiver to
// start.
void UseQuickTimeouts(KermitSender& s) {
  s.SetResponseTimeout(1s);
  s.SetRetryLimit(8);
  s.SetStartTimeout(4s);
}

struct Damage {
  Receiver receiver;
  Line line;
  double rate;
  std::uint32_t seed;
};

void PrintTo(const Damage& d, std::ostream* os) {
  *os << Name(d.receiver) << " over " << Name(d.line) << ", fault rate " << d.rate << ", seed " << d.seed;
}

class KermitOnDamagedLine : public testing::TestWithParam<Damage> {};

// Drops, corruptions and duplicates both ways: the file arrives intact, or
// the transfer fails; a success with a damaged file is never reported.
TEST_P(KermitOnDamagedLine, RecoversOrFailsNeverFalseSuccess) {
  const Damage d = GetParam();
  Faults f;
  f.dropRate = d.rate;
  f.corruptRate = d.rate;
  f.duplicateRate = d.rate;
  f.seed = d.seed;
  Rig rig(d.line, d.receiver, f);
  const fs::path src = rig.sendDir() / "damaged.bin";
  // gkermit never NAKs a damaged packet: each costs it a whole timeout, so
  // it gets a smaller file than the windowed C-Kermit, which NAKs gaps.
  WriteFile(src, TestBytes(d.receiver == Receiver::Gkermit ? 64 * 1024 : 300 * 1024, d.seed));

  KermitSender sender(rig.port(), SystemClock());
  UseQuickTimeouts(sender);
  const Sent r = Send(sender, src);
  const auto exit = rig.WaitReceiver(20s);
  if (d.rate <= 3e-5) {
    // Light damage: recovery is expected.
    EXPECT_EQ(r.status, TransferStatus::Ok);
    EXPECT_GT(sender.TotalErrors(), 0) << "the relay should have damaged something";
  }
  EXPECT_LT(r.seconds, 90);
  if (r.status == TransferStatus::Ok) {
    EXPECT_EQ(Sha256(rig.dir() / "damaged.bin"), Sha256(src));
    EXPECT_EQ(exit, std::optional<int>(0));
  } else {
    // A damaged line ends a transfer only as a line's failure: the
    // receiver silent, too many retries, or the receiver giving up. No
    // abort was asked, the file stays readable, the line stays up.
    ASSERT_TRUE(r.status.has_value()) << "the sender never ended";
    EXPECT_THAT(*r.status, testing::AnyOf(TransferStatus::Timeout, TransferStatus::TooManyErrors,
                                          TransferStatus::CancelledByPeer, TransferStatus::NegotiationFailed))
        << static_cast<int>(*r.status);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, KermitOnDamagedLine,
    testing::Values(Damage{Receiver::CKermit, Line::Pty, 3e-5, 11}, Damage{Receiver::CKermit, Line::Socket, 3e-5, 12},
                    Damage{Receiver::Gkermit, Line::Pty, 3e-5, 13}, Damage{Receiver::Gkermit, Line::Socket, 3e-5, 14},
                    Damage{Receiver::CKermit, Line::Pty, 1e-4, 18}, Damage{Receiver::Gkermit, Line::Socket, 1e-4, 19},
                    Damage{Receiver::CKermit, Line::Socket, 2e-3, 15}, Damage{Receiver::Gkermit, Line::Pty, 2e-3, 16},
                    Damage{Receiver::CKermit, Line::Pty, 3e-2, 17}));

// Ways a transfer ends early. Each must end non-zero within a few seconds
// and leave no receiver running.
enum class Ending {
  WeCancel,
  ReceiverCancels,
  ReceiverInterruptsFile,
  HangUp,
  ReceiverFallsSilent,
  LineStopsTakingBytes,
  NoReceiver
};

struct EarlyEnd {
  Receiver receiver;
  Line line;
  Ending ending;
  TransferStatus expected;
};

void PrintTo(const EarlyEnd& e, std::ostream* os) {
  static const char* kNames[] = {"we cancel",   "receiver cancels",      "receiver interrupts the file",
                                 "hang-up",     "receiver falls silent", "line stops taking bytes",
                                 "no receiver"};
  *os << Name(e.receiver) << " over " << Name(e.line) << ", " << kNames[static_cast<int>(e.ending)];
}

class KermitEndsEarly : public testing::TestWithParam<EarlyEnd> {};

// An ending by silence costs the sender's timeouts and retries (1 s each
// here). Every other ending must come at once: there the sender waits a
// minute for each answer, so one that waited for a timeout instead would
// take longer than the limit the test allows. The receiver's start is no part
// of it and gets the time a loaded machine may need, except where no
// receiver comes at all.
void UseEndingTimeouts(KermitSender& s, Ending ending) {
  UseQuickTimeouts(s);
  if (ending != Ending::NoReceiver) s.SetStartTimeout(20s);
  if (ending < Ending::ReceiverFallsSilent) s.SetResponseTimeout(60s);
}

TEST_P(KermitEndsEarly, EndsPromptlyWithFailure) {
  const EarlyEnd e = GetParam();
  Faults f;
  if (e.ending == Ending::ReceiverFallsSilent) f.silentAfter = 200 * 1024;
  if (e.ending == Ending::LineStopsTakingBytes) f.stallAfter = 200 * 1024;
  Rig rig(e.line, e.ending == Ending::NoReceiver ? Receiver::None : e.receiver, f);
  const fs::path src = rig.sendDir() / "early.bin";
  WriteFile(src, TestBytes(8 << 20, 5));

  KermitSender sender(rig.port(), SystemClock());
  UseEndingTimeouts(sender, e.ending);
  bool triggered = false;
  sender.SetAbortCheck([&]() {
    if (sender.BytesTransferred() < 256 * 1024) return false;
    switch (e.ending) {
      case Ending::WeCancel:
        return true;
      case Ending::ReceiverCancels:
        if (!triggered) rig.CancelAsReceiver(Rig::Cancel::ErrorPacket);
        break;
      case Ending::ReceiverInterruptsFile:
        if (!triggered) rig.CancelAsReceiver(Rig::Cancel::InterruptFile);
        break;
      case Ending::HangUp:
        if (!triggered) rig.HangUp();
        break;
      default:
        break;
    }
    triggered = true;
    return false;
  });
  const Sent r = Send(sender, src);
  EXPECT_EQ(r.status, e.expected) << FileTransfer::StatusText(*r.status);
  // Silence: about nine waits of a second (the door's own ten-second waits
  // would take minutes). Otherwise: well under one minute-long wait.
  EXPECT_LT(r.seconds, e.ending >= Ending::ReceiverFallsSilent ? 60.0 : 30.0);
  EXPECT_EQ(r.ends, 1);
  // The real receiver learnt of the end: our error packet, the discard and
  // end of batch after its interrupt, or the hang-up. (A stand-in's error
  // packet and a silent line leave it waiting; the rig ends it.)
  // gkermit is left out of the hang-up's exit check: its own SIGHUP handler
  // writes through stdio, and a hang-up that lands while it is inside stdio
  // leaves it waiting on stdio's lock for good (seen: gkermit asleep on a
  // futex with SIGHUP blocked in its handler; with SIGHUP blocked from the
  // start it spins on the dead terminal's end of file instead).
  if (e.ending == Ending::WeCancel || e.ending == Ending::HangUp || e.ending == Ending::ReceiverInterruptsFile) {
    if (!(e.ending == Ending::HangUp && e.receiver == Receiver::Gkermit)) {
      const auto exit = rig.WaitReceiver(30s);
      EXPECT_TRUE(exit.has_value()) << "receiver still running";
      if (exit && e.ending != Ending::ReceiverInterruptsFile) {
        EXPECT_NE(*exit, 0);
      }
    }
    EXPECT_NE(Sha256(rig.dir() / "early.bin"), Sha256(src));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, KermitEndsEarly,
    testing::Values(EarlyEnd{Receiver::CKermit, Line::Pty, Ending::WeCancel, TransferStatus::CancelledByUs},
                    EarlyEnd{Receiver::Gkermit, Line::Socket, Ending::WeCancel, TransferStatus::CancelledByUs},
                    EarlyEnd{Receiver::CKermit, Line::Socket, Ending::ReceiverCancels, TransferStatus::CancelledByPeer},
                    EarlyEnd{Receiver::Gkermit, Line::Pty, Ending::ReceiverCancels, TransferStatus::CancelledByPeer},
                    EarlyEnd{Receiver::CKermit, Line::Pty, Ending::ReceiverInterruptsFile, TransferStatus::CancelledByPeer},
                    EarlyEnd{Receiver::Gkermit, Line::Socket, Ending::ReceiverInterruptsFile, TransferStatus::CancelledByPeer},
                    EarlyEnd{Receiver::CKermit, Line::Pty, Ending::HangUp, TransferStatus::CarrierLost},
                    EarlyEnd{Receiver::Gkermit, Line::Socket, Ending::HangUp, TransferStatus::CarrierLost},
                    EarlyEnd{Receiver::CKermit, Line::Socket, Ending::ReceiverFallsSilent, TransferStatus::Timeout},
                    EarlyEnd{Receiver::Gkermit, Line::Pty, Ending::LineStopsTakingBytes, TransferStatus::Timeout},
                    EarlyEnd{Receiver::CKermit, Line::Socket, Ending::LineStopsTakingBytes, TransferStatus::Timeout},
                    EarlyEnd{Receiver::None, Line::Pty, Ending::NoReceiver, TransferStatus::Timeout}));

}  // namespace
}  // namespace mx::test::kermit

namespace mx::test::kermit {
namespace {

// The sender's own settings, each still delivering the file and each
// visible in what was negotiated.
struct Setting {
  const char* name;
  Receiver receiver;
  KermitOptions options;
  bool eightBitPrefixing;
  int window;
  int packetLength;
};

void PrintTo(const Setting& s, std::ostream* os) { *os << s.name << " to " << Name(s.receiver); }

KermitOptions With(void (*change)(KermitOptions&)) {
  KermitOptions o;
  change(o);
  return o;
}

class KermitSettings : public testing::TestWithParam<Setting> {};

TEST_P(KermitSettings, DeliversWithTheSetting) {
  const Setting& st = GetParam();
  Rig rig(Line::Pty, st.receiver);
  const fs::path src = rig.sendDir() / "setting.bin";
  WriteFile(src, TestBytes(200 * 1024, 3));
  KermitSender sender(rig.port(), SystemClock(), st.options);
  const Sent r = Send(sender, src);
  EXPECT_EQ(r.status, TransferStatus::Ok);
  EXPECT_EQ(rig.WaitReceiver(30s), std::optional<int>(0));
  EXPECT_EQ(Sha256(rig.dir() / "setting.bin"), Sha256(src));
  EXPECT_EQ(sender.EightBitPrefixing(), st.eightBitPrefixing);
  EXPECT_EQ(sender.NegotiatedWindow(), st.window);
  EXPECT_EQ(sender.NegotiatedPacketLength(), st.packetLength);
}

INSTANTIATE_TEST_SUITE_P(
    Options, KermitSettings,
    testing::Values(
        Setting{"all C1 prefixed", Receiver::Gkermit, With([](KermitOptions& o) { o.prefixAllC1 = true; }), false, 1,
                1024},
        Setting{"7-bit line", Receiver::CKermit, With([](KermitOptions& o) { o.eightBitLine = false; }), true, 15, 1023},
        Setting{"7-bit line", Receiver::Gkermit, With([](KermitOptions& o) { o.eightBitLine = false; }), true, 1, 1024},
        Setting{"short packets, no window", Receiver::CKermit, With([](KermitOptions& o) {
                  o.maxPacketLength = 90;
                  o.windowSize = 1;
                }),
                false, 1, 90}),
    [](const testing::TestParamInfo<Setting>& i) { return std::to_string(i.index); });

}  // namespace
}  // namespace mx::test::kermit

namespace mx::test::kermit {
namespace {

// A receiver that refuses the file in its answer to the attributes (here
// C-Kermit keeping an existing file): no success, the kept file untouched,
// and both sides end the batch at once.
TEST(KermitRefusal, RefusedFileIsNoSuccess) {
  Rig rig(Line::Pty, Receiver::CKermit, {}, "set file collision reject\n");
  const fs::path src = rig.sendDir() / "kept.bin";
  WriteFile(src, TestBytes(50 * 1024, 9));
  WriteFile(rig.dir() / "kept.bin", "the receiver's own file");
  // A minute per answer: ending at once is well under one such wait.
  KermitSender sender(rig.port(), SystemClock());
  sender.SetResponseTimeout(60s);
  const Sent r = Send(sender, src);
  EXPECT_EQ(r.status, TransferStatus::SkippedByPeer);
  EXPECT_LT(r.seconds, 30.0);
  EXPECT_TRUE(rig.WaitReceiver(30s).has_value()) << "receiver still running";
  EXPECT_EQ(ReadFile(rig.dir() / "kept.bin"), "the receiver's own file");
}

}  // namespace
}  // namespace mx::test::kermit
