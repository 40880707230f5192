// Downloads through a line that turns every LF the door sends into CR LF, as
// ENiGMA½ passes on a door's output, into receivers that ask for no
// escaping of their own (plain rz, C-Kermit).
//
// With MXLINE=escape-controls ZMODEM escapes every control character, so no
// bare LF is left to rewrite, and the file arrives. Without it every LF in
// the data or a CRC reaches rz as CR LF: the subpacket fails its CRC, rz
// asks for the same position again and again, and the transfer fails (the
// door says so; rz does not keep a partial file). Kermit prefixes every C0
// control and DEL whatever the setting, so an LF never crosses the line bare
// and the file arrives either way; the setting makes it prefix the C1
// controls as well.
#include <gtest/gtest.h>

#include "download_visit.h"
#include "shared/text_utils.h"

namespace mx::test {
namespace {

// Random bytes with LFs for certain, the first within the first subpacket.
std::string WithLineFeeds(std::size_t size) {
  std::string s(size, '\0');
  std::uint32_t x = 17;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  for (std::size_t at = 100; at < size; at += 4000) s[at] = '\n';
  return s;
}

struct RewriteCase {
  const char* label;
  const char* key;
  std::vector<std::string> argv;
  bool terminal;        // the receiver needs a pty of its own
  bool escapeControls;  // MXLINE=escape-controls
  bool arrives;
};
void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.label; }

class RewritingLine : public DownloadVisit, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(RewritingLine, FileArrivesOnlyWhereNoBareLineFeedIsSent) {
  const RewriteCase& c = GetParam();
  const std::string data = WithLineFeeds(96 * 1024);
  Make("ONE.ZIP", {{"DATA.BIN", data}}, "zip -q -X \"$A\"");
  VisitOptions o = Downloader();
  if (c.escapeControls) o.session = [](DoorOptions& d) { d.env["MXLINE"] = "escape-controls"; };
  Start("ONE.ZIP", o);
  PastFirstListing();
  Answer("M DATA.BIN\r", kMenuPrompt);
  DownloadUpToProtocol("N");
  if (c.terminal) {
    WriteFile(inbox / "receive.ksc",
              "set streaming off\nset window-size 15\nset receive packet-length 1024\nset file type binary\n"
              "set file collision overwrite\nreceive\nexit \\v(status)\n");
  }
  LineFaults enigma;
  enigma.lfToCrLf = true;
  auto rx = Receive(c.key, c.argv, c.terminal, 0, enigma);
  const std::optional<int> exit = rx->Wait();
  const RelayCounts counts = rx->relay()->Counts();
  // C-Kermit may store the name in lower case.
  fs::path arrived = inbox / "DATA.BIN";
  for (auto& e : fs::directory_iterator(inbox))
    if (UpperAscii(e.path().filename().string()) == "DATA.BIN") arrived = e.path();
  if (c.arrives) {
    ASSERT_EQ(exit, 0) << rx->peer().Log();
    ASSERT_TRUE(WaitSeen(kTransferOk)) << Seen();
    EXPECT_TRUE(ReadFile(arrived) == data) << "the file differs";
  } else {
    EXPECT_NE(exit, 0) << rx->peer().Log();
    ASSERT_TRUE(WaitSeen(kTransferFailed, 60s)) << Seen();
    EXPECT_TRUE(!fs::exists(arrived) || ReadFile(arrived) != data);
    // The relay did turn LFs of ours into CR LF: that is the failure.
    EXPECT_GT(counts.rewritten, 0u);
  }
  ASSERT_TRUE(WaitSeen(kMenuPrompt)) << Seen();
  QuitNormally();
}

const std::vector<std::string> kRz = {"rz", "-y", "-q"};
const std::vector<std::string> kCkermit = {"kermit", "receive.ksc", "-Y", "-B", "-q"};

INSTANTIATE_TEST_SUITE_P(
    Enigma, RewritingLine,
    ::testing::Values(RewriteCase{"zmodem_escaped", "Z", kRz, false, true, true},
                      RewriteCase{"kermit_prefixed", "K", kCkermit, true, true, true},
                      RewriteCase{"zmodem_plain_fails", "Z", kRz, false, false, false},
                      RewriteCase{"kermit_plain", "K", kCkermit, true, false, true}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace mx::test
