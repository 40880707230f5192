/*
 * Checks how a line of the BBS activity log is built and how such lines reach a node's log on
 * disk. ActivityLine is tested alone; the other tests get a log from SetUpActivityLog, which joins
 * a directory and a node number into a path, and then read back what LogActivity appended. The log
 * has to exist as a writable file beforehand, otherwise LogActivity returns false.
 */
#include "door/services/activity_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace mx {
namespace {

using test::TempDir;

TEST(ActivityLine, PrefixTagSeparatorAndMessageCutTo67) {
  EXPECT_EQ(ActivityLine("MOSSLYNX", "Read file \"README.TXT\""),
            "      * MOSSLYNX: Read file \"README.TXT\"\r\n");
  // The change of letter shows where the cut falls: 67 characters stay, which is all 60 a's and 7
  // of the 40 b's.
  const std::string hundred = std::string(60, 'a') + std::string(40, 'b');
  EXPECT_EQ(ActivityLine("MOSSLYNX", hundred),
            "      * MOSSLYNX: " + std::string(60, 'a') + std::string(7, 'b') + "\r\n");
  // The tag has its own limit of 12: of the 16 letters, A to L remain.
  EXPECT_EQ(ActivityLine("ABCDEFGHIJKLMNOP", "x"), "      * ABCDEFGHIJKL: x\r\n");
  // A name from an archive cannot forge a second log line.
  EXPECT_EQ(ActivityLine("MOSSLYNX", "Read file \"A\r\n      * BBS: fake\""),
            "      * MOSSLYNX: Read file \"A        * BBS: fake\"\r\n");
}

TEST(ActivityLog, AppendsToTheNodesLogInTheBbsDirectory) {
  TempDir bbs;
  const std::string earlier = "12:00 Caller logged on\r\n";
  bbs.Write("ACTIVITY.12", earlier);
  ActivityLog log = SetUpActivityLog(12, bbs.str() + "/");
  EXPECT_EQ(log.Path(), bbs.str() + "/ACTIVITY.12");
  EXPECT_TRUE(log.LogActivity("Archive view \"INNER.ZIP\""));
  EXPECT_TRUE(log.LogActivity("Loss of Carrier"));
  EXPECT_EQ(bbs.Read("ACTIVITY.12"), earlier +
                                         "      * MOSSLYNX: Archive view \"INNER.ZIP\"\r\n"
                                         "      * MOSSLYNX: Loss of Carrier\r\n");
}

TEST(ActivityLog, UsesALogNamedInAnotherLetterCase) {
  TempDir bbs;
  bbs.Write("activity.3", "");
  ActivityLog log = SetUpActivityLog(3, bbs.str());
  // Path() still reports the upper-case name, although the write below lands in the existing
  // lower-case file.
  EXPECT_EQ(log.Path(), bbs.str() + "/ACTIVITY.3");
  EXPECT_TRUE(log.LogActivity("Virus scan performed"));
  EXPECT_EQ(bbs.Read("activity.3"), "      * MOSSLYNX: Virus scan performed\r\n");
  EXPECT_FALSE(bbs.Exists("ACTIVITY.3"));
}

TEST(ActivityLog, ALogThatCannotBeOpenedIsSkipped) {
  TempDir bbs;
  ActivityLog none;  // never set up
  EXPECT_FALSE(none.LogActivity("Normal Exit"));

  ActivityLog missing = SetUpActivityLog(1, bbs.str());
  EXPECT_FALSE(missing.LogActivity("Normal Exit"));
  EXPECT_TRUE(std::filesystem::is_empty(bbs.str()));  // the door never creates the log

  std::filesystem::create_directory(bbs.File("ACTIVITY.2"));
  EXPECT_FALSE(SetUpActivityLog(2, bbs.str()).LogActivity("Normal Exit"));

  // A pipe nobody reads must not hold up the visit.
  ASSERT_EQ(::mkfifo(bbs.File("ACTIVITY.4").c_str(), 0644), 0);
  // An ordinary blocking open of a FIFO for writing waits for a reader, so a regression here would
  // hang the test instead of failing it.
  EXPECT_FALSE(SetUpActivityLog(4, bbs.str()).LogActivity("Normal Exit"));

  ActivityLog gone = SetUpActivityLog(5, bbs.str() + "/no/such/dir/");
  EXPECT_FALSE(gone.LogActivity("Normal Exit"));
}

}  // namespace
}  // namespace mx
