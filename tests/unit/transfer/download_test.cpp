// The download's own rules: the archive's name from the BBS id and the
// counter, the built-in texts, the estimate and the time check before
// anything is sent, and the copy in local mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "door/transfer/download_transfer.h"
#include "support/fake_line.h"
#include "support/temp_dir.h"
#include "unit/archive_view/view_fixture.h"

namespace mx::test {
using namespace std::chrono_literals;
namespace {

TEST(DownloadArchiveName, IdCounterAndExtension) {
  struct Case {
    std::string id;
    std::uint16_t counter;
    const char* ext;
    const char* name;
  };
  const Case cases[] = {
      {"MOSSL", 3, "ZIP", "MOSSL004.ZIP"},
      {"MOSSL", 0, "ARJ", "MOSSL001.ARJ"},
      {"MOSSL", 999, "LZH", "MOSS1000.LZH"},  // 12 characters: the id gives way, not the extension
      {"AB", 41, "UC2", "AB042.UC2"},
      {"TOOLONGID", 0, "ZIP", "TOOLO001.ZIP"},
      {"A/B", 0, "ZIP", "A_B001.ZIP"},  // never a path out of the work directory
      {"", 65535, "ZIP", "000.ZIP"},    // the 16-bit counter wraps
  };
  for (const Case& c : cases) EXPECT_EQ(DownloadArchiveName(c.id, c.counter, c.ext), c.name) << c.id << " " << c.counter;
}

TEST(TransferTexts, BuiltInTextsWhenTheProtocolPromptIsEmpty) {
  const TransferTexts builtIn = TransferTexts::Load([](int n) { return n == 45 ? std::string() : "P" + std::to_string(n); });
  EXPECT_EQ(builtIn.select,
            "@0E@Select a protocol? [@0F@Z@0E@]modem, [@0F@Y@0E@]modem, [@0F@X@0E@]modem, [@0F@Q@0E@]uit? ");
  EXPECT_EQ(builtIn.failure, "@0C@File transfer failed.");
  EXPECT_EQ(builtIn.estimate, "@0E@Estimated transfer time [@0F@#TIME#@0E@]");
  const TransferTexts stored = TransferTexts::Load([](int n) { return "P" + std::to_string(n); });
  EXPECT_EQ(stored.select, "P45");
  EXPECT_EQ(stored.estimate, "P57");
  EXPECT_EQ(stored.success, "P47");
}

TEST(EstimateRate, ConnectRates) {
  const std::pair<std::uint32_t, std::int32_t> rates[] = {
      {300, 30}, {1200, 110}, {2400, 220}, {4800, 440}, {9600, 960}, {14400, 1500}, {19200, 1800}, {38400, 3500}, {0, 3500}};
  for (const auto& [bps, cps] : rates) EXPECT_EQ(EstimateRate(bps), cps) << bps;
}

// The caller's side as the transfer sees it: remote, with a line that must
// never be written to in these cases.
class RemoteIo : public RecordingIo {
 public:
  bool LocalMode() const override { return local; }
  bool local = false;
};


class Transfer : public ::testing::Test {
 protected:
  void WriteFileOf(std::size_t size) {
    std::ofstream(file_, std::ios::binary) << std::string(size, 'x');
  }
  DownloadLine Line(std::chrono::seconds timeLeft) {
    DownloadLine l;
    l.port = &line_;
    l.clock = &SystemClock();
    l.timeLeft = [timeLeft] { return timeLeft; };
    return l;
  }
  TempDir dir_{"transfer"};
  const std::filesystem::path file_ = dir_ / "MOSSL001.ZIP";
  RemoteIo io_;
  FakeLine line_;  // no keys: the caller never answers
  CallerInfo caller_;
};

// 960 000 bytes at 9600 bps: 1000 seconds, 00:16:40. Ten minutes left is
// not enough for an estimate of exactly 600 seconds.
TEST_F(Transfer, EstimateAndTheTimeLeft) {
  WriteFileOf(960000);
  caller_.baudRate = 9600;
  io_.keys = {'Z'};
  DownloadTransfer t(io_, Line(1000s), caller_, file_.string(), TransferTexts::Load([](int) { return ""; }));
  t.Run();
  EXPECT_NE(io_.Screen().find("Estimated transfer time [00:16:40]"), std::string::npos) << io_.Screen();
  EXPECT_EQ(io_.errors, std::vector<std::string>{"Sorry, you do not have enough time to download this file."});
  EXPECT_FALSE(t.Succeeded());
  EXPECT_EQ(line_.writes, 0);

  WriteFileOf(600 * 960);
  io_.Clear();
  io_.keys = {'Z'};
  DownloadTransfer exact(io_, Line(600s), caller_, file_.string(), TransferTexts::Load([](int) { return ""; }));
  exact.Run();
  EXPECT_EQ(io_.errors, std::vector<std::string>{"Sorry, you do not have enough time to download this file."});
  EXPECT_EQ(line_.writes, 0);
}

TEST_F(Transfer, QuitAtTheProtocolQuestionSendsNothing) {
  WriteFileOf(100);
  io_.keys = {'Q'};
  DownloadTransfer t(io_, Line(3600s), caller_, file_.string(), TransferTexts::Load([](int) { return ""; }));
  t.Run();
  EXPECT_EQ(t.ProtocolKey(), 'Q');
  EXPECT_FALSE(t.Succeeded());
  EXPECT_EQ(io_.Screen().find("Estimated"), std::string::npos);
  EXPECT_EQ(line_.writes, 0);
}

// Local mode: the typed directory keeps its case; nothing typed, nothing
// copied; a directory that does not exist is a failure with the copy's
// message.
TEST_F(Transfer, LocalModeCopy) {
  WriteFileOf(1234);
  io_.local = true;
  const std::filesystem::path target = dir_ / "Mixed Case";
  std::filesystem::create_directories(target);

  io_.lines = {""};
  DownloadTransfer none(io_, Line(0s), caller_, file_.string(), {});
  none.Run();
  EXPECT_FALSE(none.Succeeded());
  EXPECT_TRUE(std::filesystem::is_empty(target));
  EXPECT_EQ(io_.inputUpperCase, std::vector<bool>{false});

  io_.lines = {target.string()};
  DownloadTransfer copy(io_, Line(0s), caller_, file_.string(), {});
  copy.Run();
  EXPECT_TRUE(copy.Succeeded());
  EXPECT_EQ(std::filesystem::file_size(target / "MOSSL001.ZIP"), 1234u);
  EXPECT_NE(io_.Screen().find("File copy successful!"), std::string::npos) << io_.Screen();

  io_.lines = {(dir_ / "missing").string()};
  DownloadTransfer failed(io_, Line(0s), caller_, file_.string(), {});
  failed.Run();
  EXPECT_FALSE(failed.Succeeded());
  EXPECT_EQ(line_.writes, 0);
}

}  // namespace
}  // namespace mx::test
