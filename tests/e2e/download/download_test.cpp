// Downloads through the real door into real receivers: what arrives is the
// archive the door packed from the marked entries (unpacked again and
// compared) or the entry itself, the counts reach the user record and the
// node's counter, and the log names the file.
#include <gtest/gtest.h>

#include "download_visit.h"
#include "platform/crc.h"
#include "door/core/node_settings.h"
#include "shared/text_utils.h"

namespace mx::test {
namespace {

const std::string kText = "Read me first.\r\nA second line.\r\n";
// Bytes a ZMODEM sender must escape, and enough of them to take a while.
std::string Binary(std::size_t size, std::uint32_t seed) {
  std::string s = NoiseBytes(size, seed);
  s.replace(0, 8, "\x18\x11\x13\x91\x93@\r*");
  return s;
}

// The file a receiver wrote: YMODEM and Kermit receivers may turn an
// upper-case name into lower case.
fs::path Arrived(const fs::path& dir, const std::string& name) {
  for (auto& e : fs::directory_iterator(dir)) {
    if (UpperAscii(e.path().filename().string()) == UpperAscii(name)) return e.path();
  }
  return dir / name;
}

// Entries compared by name and size and content, without printing the
// bytes of a large file when they differ.
std::map<std::string, std::string> Digest(const std::map<std::string, std::string>& files) {
  std::map<std::string, std::string> out;
  for (const auto& [name, bytes] : files)
    out[name] = std::to_string(bytes.size()) + " bytes, crc " + std::to_string(Crc32(bytes.data(), bytes.size()));
  return out;
}

// The names and bytes of the entries of a ZIP, by the real unzip.
std::map<std::string, std::string> Unpacked(const fs::path& zip) {
  const fs::path out = zip.parent_path() / "unpacked";
  fs::remove_all(out);
  fs::create_directories(out);
  Sh(out, "unzip -qq " + ShellQuote(zip.string()));
  std::map<std::string, std::string> files;
  for (auto& e : fs::directory_iterator(out)) files[e.path().filename().string()] = ReadFile(e.path());
  fs::remove_all(out);
  return files;
}

using Download = DownloadVisit;

TEST_F(Download, ZmodemIntoRzIsTheArchivePackedFromTheMarks) {
  const std::string data = Binary(300 * 1024, 5);
  Make("TWO.ZIP", {{"README.TXT", kText}, {"DATA.BIN", data}, {"SKIP.TXT", "not marked\n"}},
       "zip -q -X \"$A\"");
  WriteUserRecord();
  Start("TWO.ZIP", Downloader());
  PastFirstListing();
  Answer("M README.TXT,DATA.BIN\r", kMenuPrompt);
  DownloadUpToProtocol();
  EXPECT_NE(Seen().find("MOSSL001.ZIP"), std::string::npos) << Seen();

  auto rz = Receive("Z", {"rz", "-y", "-q"});
  ASSERT_EQ(rz->Wait(), 0) << rz->peer().Log();
  ASSERT_TRUE(WaitSeen(kTransferOk)) << Seen();
  ASSERT_TRUE(WaitSeen(kMenuPrompt)) << Seen();
  const auto got = Unpacked(inbox / "MOSSL001.ZIP");
  EXPECT_EQ(Digest(got), Digest({{"README.TXT", kText}, {"DATA.BIN", data}}));
  const std::int64_t size = static_cast<std::int64_t>(fs::file_size(inbox / "MOSSL001.ZIP"));
  // The estimate came before the start: 38400 bps counts 3500 characters a
  // second.
  char estimate[64];
  std::snprintf(estimate, sizeof estimate, "Estimated transfer time [00:%02d:%02d]", static_cast<int>(size / 3500 / 60),
                static_cast<int>(size / 3500 % 60));
  EXPECT_NE(Seen().find(estimate), std::string::npos) << estimate << "\n" << Seen();

  // The marks are gone with the success; the archive stays in the work
  // directory until the visit ends.
  Answer("E\r", "[Q]uit (Enter)?");
  EXPECT_EQ(Seen().find("DATA.BIN"), std::string::npos) << Seen();
  EXPECT_TRUE(fs::exists(workDir / "MOSSL001.ZIP"));
  Answer("Q", kMenuPrompt);
  QuitNormally();

  const std::string log = node.Read("ACTIVITY.1");
  EXPECT_NE(log.find("      * MOSSLYNX: File downloaded MOSSL001.ZIP\r\n"), std::string::npos) << log;
  const UserRecord r = ReadUserRecord();
  EXPECT_EQ(r.filesToday, 3);
  EXPECT_EQ(r.totalDownloads, 11u);
  EXPECT_EQ(r.totalDownloadK, 100u + static_cast<std::uint32_t>(size / 1024));
  EXPECT_EQ(r.downloadKToday, 5u + static_cast<std::uint32_t>(size / 1024));
  EXPECT_TRUE(WorkDirGone());
}


// Each protocol into its receiver: YMODEM into rb and Kermit into gkermit
// and C-Kermit (windows) take the packed archive, XMODEM into rx the single
// marked file as it is (rx pads it to 128-byte blocks).
struct ProtocolCase {
  const char* label;
  const char* key;
  std::vector<std::string> argv;
  bool terminal;
  bool unpacked;  // N: the entry itself
  const char* arrives;
};
void PrintTo(const ProtocolCase& c, std::ostream* os) { *os << c.label; }

class Protocols : public DownloadVisit, public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(Protocols, FileArrivesIntact) {
  const ProtocolCase& c = GetParam();
  const std::string data = Binary(150 * 1024, 9);
  Make("TWO.ZIP", {{"README.TXT", kText}, {"DATA.BIN", data}}, "zip -q -X \"$A\"");
  Start("TWO.ZIP", Downloader());
  PastFirstListing();
  Answer(c.unpacked ? "M DATA.BIN\r" : "M *.*\r", kMenuPrompt);
  DownloadUpToProtocol(c.unpacked ? "N" : "\r");
  if (std::string(c.label) == "ckermit") {
    fs::path script = inbox / "receive.ksc";
    WriteFile(script,
              "set streaming off\nset window-size 15\nset receive packet-length 1024\nset file type binary\n"
              "set file collision overwrite\nreceive\nexit \\v(status)\n");
  }
  auto rx = Receive(c.key, c.argv, c.terminal);
  ASSERT_EQ(rx->Wait(), 0) << rx->peer().Log();
  ASSERT_TRUE(WaitSeen(kTransferOk)) << Seen();
  ASSERT_TRUE(WaitSeen(kMenuPrompt)) << Seen();
  if (c.unpacked) {
    std::string got = ReadFile(Arrived(inbox, c.arrives));
    if (std::string(c.key) == "X") {
      ASSERT_EQ(got.size() % 128, 0u);
      while (got.size() > data.size() && got.back() == '\x1a') got.pop_back();
    }
    EXPECT_EQ(Digest({{"", got}}), Digest({{"", data}}));
  } else {
    EXPECT_EQ(Digest(Unpacked(Arrived(inbox, c.arrives))), Digest({{"README.TXT", kText}, {"DATA.BIN", data}}));
  }
  QuitNormally();
  EXPECT_NE(node.Read("ACTIVITY.1").find(std::string("File downloaded ") + (c.unpacked ? "DATA.BIN" : "MOSSL001.ZIP")),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Receivers, Protocols,
    ::testing::Values(ProtocolCase{"rb", "Y", {"rb", "-y", "-q"}, false, false, "MOSSL001.ZIP"},
                      ProtocolCase{"rx", "X", {"rx", "-c", "-q", "OUT"}, false, true, "OUT"},
                      ProtocolCase{"rz_unpacked", "Z", {"rz", "-y", "-q"}, false, true, "DATA.BIN"},
                      ProtocolCase{"gkermit", "K", {"gkermit", "-q", "-r", "-w"}, false, false, "MOSSL001.ZIP"},
                      ProtocolCase{"ckermit", "K", {"kermit", "receive.ksc", "-Y", "-B", "-q"}, true, false,
                                   "MOSSL001.ZIP"}),
    [](const auto& info) { return std::string(info.param.label); });

// The running number: two downloads in one visit take 001 and 002; the
// counter saved at the end is one more again, so the same caller's next
// visit starts at 004; another caller on the node starts at 001.
TEST_F(Download, CounterInTheNameAcrossDownloadsAndVisits) {
  Make("ONE.ZIP", {{"README.TXT", kText}}, "zip -q -X \"$A\"");
  auto once = [&](const char* expected) {
    Answer("M 1\r", kMenuPrompt);
    DownloadUpToProtocol("Z");
    EXPECT_NE(Seen().find(expected), std::string::npos) << expected << "\n" << Seen();
    auto rz = Receive("Z", {"rz", "-y", "-q"});
    ASSERT_EQ(rz->Wait(), 0) << rz->peer().Log();
    ASSERT_TRUE(WaitSeen(kTransferOk)) << Seen();
    ASSERT_TRUE(WaitSeen(kMenuPrompt)) << Seen();
    EXPECT_TRUE(fs::exists(inbox / expected)) << expected;
  };
  Start("ONE.ZIP", Downloader());
  PastFirstListing();
  once("MOSSL001.ZIP");
  once("MOSSL002.ZIP");
  QuitNormally();
  NodeSettings saved = LoadSettings(home.str(), 1, "JOHN CALLER");
  EXPECT_EQ(saved.downloadCounter, 3);

  StartAgain("ONE.ZIP", Downloader());
  PastFirstListing();
  once("MOSSL004.ZIP");
  QuitNormally();

  VisitOptions other = Downloader();
  other.userName = "ANOTHER CALLER";
  StartAgain("ONE.ZIP", other);
  PastFirstListing();
  once("MOSSL001.ZIP");
  QuitNormally();
}

// The limits count the visit's own downloads: with one file left of the
// daily limit, the first download goes and the second, in the same visit,
// is refused; the user record gets the one that went.
TEST_F(Download, SecondDownloadOfTheVisitRefusedAtTheDailyLimit) {
  Make("ONE.ZIP", {{"README.TXT", kText}}, "zip -q -X \"$A\"");
  WriteUserRecord();
  VisitOptions o = Downloader();
  o.dropFile = [](DoorSys& d) { d.filesToday = 2; };
  o.profile = [](SecurityProfile& p) { p.dailyFileLimit = 3; };
  Start("ONE.ZIP", o);
  PastFirstListing();
  Answer("M 1\r", kMenuPrompt);
  DownloadIntoRz("Z");
  Answer("D 1\r", kMenuPrompt);
  EXPECT_NE(Seen().find("maximum number of daily downloads."), std::string::npos) << Seen();
  EXPECT_EQ(Seen().find("[D]ownload"), std::string::npos) << Seen();
  QuitNormally();
  EXPECT_EQ(ReadUserRecord().filesToday, 3);
}

// Refusals: the ratio and the daily limits before anything is asked, the
// time left once the estimate is known; the marks stay, nothing is counted.
struct RefusalCase {
  const char* label;
  std::function<void(DoorSys&)> dropFile;
  std::function<void(SecurityProfile&)> profile;
  bool timeRefusal;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class Refusals : public DownloadVisit, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, NothingSentNothingCounted) {
  const RefusalCase& c = GetParam();
  Make("ONE.ZIP", {{"DATA.BIN", Binary(40 * 1024, 3)}}, "zip -q -X -0 \"$A\"");
  WriteUserRecord();
  const std::string record = node.Read("USERREC.BIN");
  VisitOptions o = Downloader();
  o.dropFile = c.dropFile;
  o.profile = c.profile;
  Start("ONE.ZIP", o);
  PastFirstListing();
  Answer("M 1\r", kMenuPrompt);
  if (c.timeRefusal) {
    DownloadUpToProtocol("Z");
    Answer("Z", kMenuPrompt);
    // 2400 bps counts 220 characters a second: the file takes more than
    // the minute the caller has.
    EXPECT_NE(Seen().find("Estimated transfer time [00:03:"), std::string::npos) << Seen();
    EXPECT_NE(Seen().find("Sorry, you do not have enough time to download this file."), std::string::npos)
        << Seen();
    EXPECT_EQ(Seen().find(kStartDownload), std::string::npos) << Seen();
  } else {
    Answer("D\r", kMenuPrompt);
    EXPECT_NE(Seen().find("Sorry, you have either gone over your download ratio or have exceeded the\n"
                          "maximum number of daily downloads."),
              std::string::npos)
        << Seen();
    EXPECT_EQ(Seen().find("[D]ownload"), std::string::npos) << Seen();
  }
  Answer("L M\r", kWaitAtEnd);
  EXPECT_NE(Seen().find("DATA.BIN"), std::string::npos) << "the mark is kept\n" << Seen();
  Answer("\r", kMenuPrompt);
  QuitNormally();
  EXPECT_EQ(node.Read("USERREC.BIN"), record);
  EXPECT_EQ(node.Read("ACTIVITY.1").find("File downloaded"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, Refusals,
    ::testing::Values(
        RefusalCase{"ratio",
                    [](DoorSys& d) {
                      d.totalUploads = 1;
                      d.totalDownloads = 5;
                    },
                    [](SecurityProfile& p) {
                      p.ratioEnforcement = SecurityProfile::kEnforceRatios;
                      p.fileRatio = 5;
                    },
                    false},
        RefusalCase{"daily_files", [](DoorSys& d) { d.filesToday = 3; }, [](SecurityProfile& p) { p.dailyFileLimit = 3; },
                    false},
        RefusalCase{"daily_k", [](DoorSys& d) { d.downloadKToday = 500; }, [](SecurityProfile& p) { p.dailyKLimit = 500; },
                    false},
        RefusalCase{"time",
                    [](DoorSys& d) {
                      d.baudRate = "2400";
                      d.minutesLeft = 1;
                    },
                    nullptr, true}),
    [](const auto& info) { return std::string(info.param.label); });

// The format menu offers only what the sysop's archivers can make.
TEST_F(Download, FormatMenuOffersOnlyInstalledPackers) {
  Make("TWO.ZIP", {{"README.TXT", kText}, {"OTHER.TXT", "other\n"}}, "zip -q -X \"$A\"");
  VisitOptions o = Downloader();
  o.configure = [](DoorConfig& c) {
    c.downloadLevels.Set(0);
    for (int slot : {kArjArchive, kLzhArchive, kUc2Archive}) c.archiverCommands[slot] = "!" + c.archiverCommands[slot];
  };
  Start("TWO.ZIP", o);
  PastFirstListing();
  // One marked file, only ZIP: Z, N and Q; Enter takes Z.
  Answer("M 1\r", kMenuPrompt);
  Answer("D\r", kDownloadEditMenu);
  Answer("\r", kFormatChoice);
  std::string seen = Seen();
  EXPECT_NE(seen.find("Z  a ZIP archive"), std::string::npos) << seen;
  EXPECT_NE(seen.find("N  the file itself"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("an ARJ archive"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("an LZH archive"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("a UC2 archive"), std::string::npos) << seen;
  Answer("\r", kProtocolPrompt);
  EXPECT_NE(Seen().find("MOSSL001.ZIP"), std::string::npos) << Seen();
  Answer("Q", kMenuPrompt);
  QuitNormally();
}

TEST_F(Download, NoPackerAndTwoMarksOffersOnlyQuit) {
  Make("TWO.ZIP", {{"README.TXT", kText}, {"OTHER.TXT", "other\n"}}, "zip -q -X \"$A\"");
  VisitOptions o = Downloader();
  o.configure = [](DoorConfig& c) {
    c.downloadLevels.Set(0);
    for (int slot : {kZipArchive, kArjArchive, kLzhArchive, kUc2Archive})
      c.archiverCommands[slot] = "!" + c.archiverCommands[slot];
  };
  Start("TWO.ZIP", o);
  PastFirstListing();
  Answer("M *.*\r", kMenuPrompt);
  Answer("D\r", kDownloadEditMenu);
  Answer("\r", kFormatChoice);
  const std::string seen = Seen();
  EXPECT_EQ(seen.find("Z  a ZIP archive"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("N  the file itself"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Q  quit, download nothing"), std::string::npos) << seen;
  Answer("\r", kMenuPrompt);  // Enter is the only key offered: Q
  QuitNormally();
}

}  // namespace
}  // namespace mx::test
