// Downloads through the real door into real receivers: what arrives is the
// archive the door packed from the marked entries (unpacked again and
// compared) or the entry itself, the counts reach the user record and the
// node's counter, and the log names the file.
#include <gtest/gtest.h>

#include "download_visit.h"
#include "shared/node_settings.h"

namespace mx::test {
namespace {

const std::string kText = "Read me first.\r\nA second line.\r\n";
// Bytes a ZMODEM sender must escape, and enough of them to take a while.
std::string Binary(std::size_t size, std::uint32_t seed) {
  std::string s(size, '\0');
  std::uint32_t x = seed;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  s.replace(0, 8, "\x18\x11\x13\x91\x93@\r*");
  return s;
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
  EXPECT_EQ(got, (std::map<std::string, std::string>{{"README.TXT", kText}, {"DATA.BIN", data}}));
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

}  // namespace
}  // namespace mx::test
