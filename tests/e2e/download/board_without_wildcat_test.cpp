// A visit on a board without Wildcat files, as ENiGMA writes its DOOR.SYS:
// a numeric level, its own daily limits, a DOS placeholder for the BBS
// directory, no user record. The standing counts the visit's downloads, the
// limits hold within the visit, and the end says nothing about USERREC.BIN.
#include <gtest/gtest.h>

#include "download_visit.h"

namespace mx::test {
namespace {

using BoardWithoutWildcat = DownloadVisit;

TEST_F(BoardWithoutWildcat, StandingLimitsAndTheEndOfTheVisit) {
  Make("ONE.ZIP", {{"README.TXT", "Read me.\r\n"}}, "zip -q -X \"$A\"");
  VisitOptions o;
  o.wildcatFiles = false;
  o.securityName = "30";
  o.rights = "DownloadLevel = 20\n";
  o.dropFile = [](DoorSys& d) {
    d.genPath = "X:\\GEN\\";
    d.filesToday = 1;
    d.downloadKToday = 12;
    d.overrides[31] = "900";  // daily K limit
    d.overrides[46] = "2";    // daily file limit
  };
  Start("ONE.ZIP", o);
  PastFirstListing();
  Answer("S\r", kMenuPrompt);
  for (const char* line : {"Security lev  : 30", "Todays DLs    : 1", "Max daily DLs : 2", "Todays DL K   : 12",
                           "Max DL K      : 900"})
    EXPECT_NE(Seen().find(line), std::string::npos) << line << "\n" << Seen();

  Answer("M 1\r", kMenuPrompt);
  DownloadUpToProtocol("Z");
  auto rz = Receive("Z", {"rz", "-y", "-q"});
  ASSERT_EQ(rz->Wait(), 0) << rz->peer().Log();
  ASSERT_TRUE(WaitSeen(kMenuPrompt)) << Seen();
  Answer("S\r", kMenuPrompt);
  EXPECT_NE(Seen().find("Todays DLs    : 2"), std::string::npos) << "the visit's download counts\n" << Seen();
  EXPECT_NE(Seen().find("Total Downlds : 8"), std::string::npos) << Seen();
  // The drop file's limit of two files a day holds within the visit.
  Answer("D 1\r", kMenuPrompt);
  EXPECT_NE(Seen().find("maximum number of daily downloads."), std::string::npos) << Seen();
  QuitNormally();

  const std::string console = session->SysopText();
  EXPECT_EQ(console.find("USERREC"), std::string::npos) << console;
  EXPECT_NE(console.find("Status = Normal Exit"), std::string::npos) << console;
  const std::string note = "DOOR.SYS names the BBS directory as \"X:\\GEN\\\", a DOS path";
  const auto at = console.find(note);
  EXPECT_NE(at, std::string::npos) << console;
  EXPECT_EQ(console.find(note, at + 1), std::string::npos) << "said once";
  const std::string log = node.Read("ACTIVITY.1");
  EXPECT_NE(log.find("File downloaded"), std::string::npos) << log;
  EXPECT_NE(log.find("User record not updated: no USERREC.BIN"), std::string::npos) << log;
  EXPECT_EQ(log.find("USERREC.BIN", log.find("USERREC.BIN") + 1), std::string::npos) << "one line\n" << log;
  EXPECT_FALSE(node.Exists("USERREC.BIN"));
}

}  // namespace
}  // namespace mx::test
