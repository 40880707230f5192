// The virus scan with ClamAV, the archiver's integrity test, the
// compression graph, and the pictures and modules the door shows instead of
// text, through the real door.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e2e/door/door_visit.h"

namespace mx::test {
namespace {

std::string Page(const std::string& seen) {
  const std::size_t ff = seen.rfind('\f');
  return ff == std::string::npos ? seen : seen.substr(ff + 1);
}

// A signature database of the test's own, so no system database is needed:
// the MD5 of one file's bytes.
TEST_F(DoorVisit, VirusScanOfTheProgramsShowsAndDeletesTheReport) {
  RequireTool("clamscan");
  RequireTool("sigtool");
  const std::string evil = "mosslynx test signature\n";
  fs::create_directories(node / "sig");
  WriteFile(node / "sig" / "EVIL.EXE", evil);
  Sh(node / "sig", "sigtool --md5 EVIL.EXE > ../T.HDB");
  Make("SCAN.ZIP", {{"README.TXT", "just text\r\n"}, {"SETUP.EXE", evil}}, "zip -q -X \"$A\"");
  VisitOptions o;
  // The scan runs in the work directory, beside which the database lies.
  o.configure = [](DoorConfig& c) { c.virusScanCommand = "clamscan -d ../T.HDB -i --no-summary #PATH# >REPORT.TXT"; };
  Start("SCAN.ZIP", o);
  PastFirstListing();
  Answer("V\r", "for viruses?");
  Answer("Y", "REPORT.TXT EOF");
  const std::string seen = Seen();
  EXPECT_NE(seen.find("Extracting SETUP.EXE"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("Extracting README.TXT"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Scanning the archive's programs"), std::string::npos) << seen;
  const std::string report = Page(seen);
  EXPECT_NE(report.find("SETUP.EXE: "), std::string::npos) << report;
  EXPECT_NE(report.find("FOUND"), std::string::npos) << report;
  Answer("\r", kMenuPrompt);
  // Shown, then deleted.
  EXPECT_FALSE(fs::exists(workDir / "REPORT.TXT"));
  QuitNormally();
  EXPECT_NE(node.Read("ACTIVITY.1").find("Virus scan performed"), std::string::npos);
}

// A scanner that ends with an error and finds nothing (ClamAV without a
// database exits 2) is a failed scan, not a clean archive.
TEST_F(DoorVisit, VirusScanThatFailsSaysSoAndLogsIt) {
  Make("SCAN.ZIP", {{"SETUP.EXE", "x"}}, "zip -q -X \"$A\"");
  VisitOptions o;
  o.configure = [](DoorConfig& c) { c.virusScanCommand = "sh -c 'exit 2' #PATH# >REPORT.TXT"; };
  Start("SCAN.ZIP", o);
  PastFirstListing();
  Answer("V\r", "for viruses?");
  Answer("Y", "The virus scanner failed (exit level 2) and wrote no report");
  ASSERT_TRUE(WaitSeen(kMenuPrompt));
  EXPECT_FALSE(fs::exists(workDir / "REPORT.TXT"));
  QuitNormally();
  const std::string log = node.Read("ACTIVITY.1");
  EXPECT_NE(log.find("Virus scan failed: exit level 2, no REPORT.TXT"), std::string::npos) << log;
  EXPECT_EQ(log.find("Virus scan performed"), std::string::npos) << log;
}

TEST_F(DoorVisit, VirusScanWithoutAScannerIsDisabled) {
  Make("SCAN.ZIP", {{"SETUP.EXE", "x"}}, "zip -q -X \"$A\"");
  VisitOptions o;
  o.configure = [](DoorConfig& c) { c.virusScanCommand.clear(); };
  Start("SCAN.ZIP", o);
  PastFirstListing();
  Answer("V\r", "Virus scan is currently disabled");
  ASSERT_TRUE(WaitSeen(kMenuPrompt));
  QuitNormally();
}

struct TestCase {
  const char* name;
  std::string line;  // the ZIP test line; empty: the installed unzip's
  const char* shown;
};

class IntegrityTest : public DoorVisit, public ::testing::WithParamInterface<TestCase> {};

TEST_P(IntegrityTest, ExitLevelPicksTheVerdict) {
  Make("GOOD.ZIP", {{"A.TXT", "some text\r\n"}}, "zip -q -X \"$A\"");
  VisitOptions o;
  const std::string line = GetParam().line;
  if (!line.empty()) o.configure = [line](DoorConfig& c) { c.archiverCommands[kZipInteg] = line; };
  Start("GOOD.ZIP", o);
  PastFirstListing();
  Answer("I\r", "Testing the archive's integrity");
  ASSERT_TRUE(WaitSeen(GetParam().shown)) << Seen();
  ASSERT_TRUE(WaitSeen(kMenuPrompt));
  QuitNormally();
  EXPECT_NE(node.Read("ACTIVITY.1").find("Integrity scan performed"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Levels, IntegrityTest,
                         ::testing::Values(TestCase{"Passed", "", "The integrity test found no errors."},
                                           TestCase{"Level3", "sh -c 'exit 3' #ARCHIVE#",
                                                    "The integrity test found errors in this archive!"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DoorVisit, IntegrityTestOnlyForZipAndArj) {
  RequireTool("jlha");
  Make("T.LZH", {{"A.TXT", "text\r\n"}}, "jlha a \"$A\" >/dev/null");
  Start("T.LZH");
  PastFirstListing();
  Answer("I\r", "Sorry, integrity scanning not available for this archive type.");
  QuitNormally();
}

TEST_F(DoorVisit, GraphDrawsBarsScaledToTheLargestEntry) {
  std::string noise;
  unsigned x = 12345;
  for (int i = 0; i < 2000; ++i) noise += static_cast<char>((x = x * 1103515245 + 12345) >> 16);
  Make("G.ZIP", {{"BIG.DAT", noise}, {"SMALL.TXT", std::string(1000, 'a')}}, "zip -q -X \"$A\"");
  Start("G.ZIP");
  PastFirstListing();
  const std::string full(1, '\xB2'), empty(1, '\xB0');
  auto bar = [&](int n) {
    std::string b;
    for (int i = 0; i < 70; ++i) b += i < n ? full : empty;
    return b;
  };
  Answer("G\r", "MX-GRAPH EOF");
  std::string page = Page(Seen());
  EXPECT_NE(Seen().find("Building the compression graph"), std::string::npos);
  EXPECT_NE(page.find("File: BIG.DAT\nCompress "), std::string::npos) << page;
  EXPECT_NE(page.find("Original " + bar(70)), std::string::npos) << page;
  EXPECT_NE(page.find("File: SMALL.TXT\nCompress " + bar(0) + "\nOriginal " + bar(35)), std::string::npos) << page;
  Answer("\r", kMenuPrompt);

  // A mask leaves BIG.DAT out, but it still sets the scale.
  Answer("G *.TXT\r", "MX-GRAPH EOF");
  page = Page(Seen());
  EXPECT_EQ(page.find("BIG.DAT"), std::string::npos) << page;
  EXPECT_NE(page.find("Original " + bar(35)), std::string::npos) << page;
  Answer("\r", kMenuPrompt);
  QuitNormally();
}

std::string Gif() {
  return std::string("GIF89a\x80\x02\xe0\x01\xf7\x00\x00", 13) + std::string(64, '\x01');
}

TEST_F(DoorVisit, PictureFactsWhenThereIsNoViewerScript) {
  WriteFile(area / "PIC.GIF", Gif());
  Start("PIC.GIF");
  ASSERT_TRUE(session->WaitForCaller("Picture PIC.GIF: 640 x 480 pixels, 256 colours (GIF89a)"))
      << session->CallerText();
  EXPECT_EQ(session->WaitExit(), 0);
}

TEST_F(DoorVisit, ViewerScriptGetsThePictureInstead) {
  const fs::path pics = node.path() / "pics 'x' $HOME";
  fs::create_directories(pics);
  WriteFile(pics / "PIC.GIF", Gif());
  MakeHome({});
  WriteFile(home / "VIEWGIFR.BAT", "printf '%s' \"$1\" > \"$(dirname \"$0\")/shown\"\n");
  StartAgain((pics / "PIC.GIF").string());
  EXPECT_EQ(session->WaitExit(), 0);
  EXPECT_EQ(ReadFile(home / "shown"), (pics / "PIC.GIF").string());
  EXPECT_EQ(PlainText(session->CallerBytes()).find("Picture PIC.GIF"), std::string::npos);
}

TEST_F(DoorVisit, ReadingAModuleShowsItsInformation) {
  std::string mod(1084, '\0');
  mod.replace(0, 10, "Demo Tune!");
  mod.replace(20, 5, "kick!");
  mod[950] = 2;
  mod[952] = 0;
  mod[953] = 1;
  mod.replace(1080, 4, "M.K.");
  mod += std::string(3000, 's');
  Make("M.ZIP", {{"TUNE.MOD", mod}}, "zip -q -X \"$A\"");
  Start("M.ZIP");
  PastFirstListing();
  Answer("R TUNE.MOD\r", kWaitAtEnd);
  const std::string seen = Seen();
  EXPECT_NE(seen.find("Song name    : Demo Tune!"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Num Patterns : 2"), std::string::npos) << seen;
  EXPECT_NE(seen.find(" 1: kick!"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("[C]ont"), std::string::npos) << seen;
  Answer("\r", kMenuPrompt);
  QuitNormally();
}

// A target that is no regular file is not found, and nothing waits on it.
TEST_F(DoorVisit, DirectoryOrFifoAsTheTargetEndsTheVisit) {
  const fs::path fifo = area / "PIPE.TXT";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(area / "DIR.TXT");
  bool first = true;
  for (const char* target : {"PIPE.TXT", "DIR.TXT"}) {
    SCOPED_TRACE(target);
    if (first) {
      Start(target);
    } else {
      StartAgain(target);
    }
    first = false;
    ASSERT_TRUE(session->WaitForCaller("File not found")) << session->CallerText();
    EXPECT_EQ(session->WaitExit(), 0);
  }
}

// A binary file named on the command line: the hex dump is offered.
TEST_F(DoorVisit, BinaryTargetIsOfferedAsAHexDump) {
  std::string bytes;
  for (int i = 0; i < 64; ++i) bytes += static_cast<char>(0x80 + i);
  WriteFile(area / "DATA.BIN", bytes);
  Start("DATA.BIN");
  ASSERT_TRUE(session->WaitForCaller("Show it as a hex dump?")) << session->CallerText();
  Type("Y");
  ASSERT_TRUE(WaitSeen("DATA.BIN EOF")) << Seen();
  EXPECT_NE(Seen().find("00000000   80 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E 8F   ................"),
            std::string::npos)
      << Seen();
  EXPECT_NE(Seen().find("00000030   B0 B1"), std::string::npos) << Seen();
  Type("\r");
  EXPECT_EQ(session->WaitExit(), 0);
}

}  // namespace
}  // namespace mx::test
