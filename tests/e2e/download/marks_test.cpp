// Marking through the real door: M, U, C and E with their questions, the
// notes in the listing, and S with the caller's figures.
#include <gtest/gtest.h>

#include "download_visit.h"

namespace mx::test {
namespace {

const std::vector<std::pair<std::string, std::string>> kFiles = {
    {"README.TXT", "Read me first.\n"}, {"DATA.BIN", std::string(5000, 'd')}, {"EMPTY.TXT", ""},
    {"OTHER.DOC", "other\n"}};

using Marks = DownloadVisit;

TEST_F(Marks, MarkUnmarkClearAndTheEditMenu) {
  Make("FOUR.ZIP", kFiles, "zip -q -X \"$A\"");
  Start("FOUR.ZIP");
  PastFirstListing();

  // One-shot with an argument: entries 1 and 2 by number, and back at the menu.
  Answer("M 1,2\r", kMenuPrompt);
  std::string seen = Seen();
  int marked = 0;
  for (std::size_t at = seen.find("Marked "); at != std::string::npos; at = seen.find("Marked ", at + 1)) ++marked;
  EXPECT_EQ(marked, 2) << seen;

  // M alone asks until an empty line; "L" lists and asks again; a second
  // mark of the same file says so; the empty file is never marked.
  Answer("M\r", "File(s) to mark");
  Answer("L\r", "File(s) to mark");
  EXPECT_NE(Seen().find("OTHER.DOC"), std::string::npos) << Seen();
  Answer("1\r", "File(s) to mark");
  EXPECT_NE(Seen().find("Already marked."), std::string::npos) << Seen();
  Answer("EMPTY.TXT\r", "File(s) to mark");
  EXPECT_EQ(Seen().find("Marked"), std::string::npos) << Seen();
  Answer("\r", kMenuPrompt);

  // E lists exactly the marked entries under its heading; Enter is Q.
  Answer("E\r", "[Q]uit (Enter)?");
  seen = Seen();
  ASSERT_NE(seen.find("Files marked for download:"), std::string::npos) << seen;
  const std::string list = seen.substr(seen.find("Files marked for download:"));
  EXPECT_EQ(list.find("OTHER.DOC"), std::string::npos) << list;
  EXPECT_EQ(list.find("EMPTY.TXT"), std::string::npos) << list;
  EXPECT_NE(list.find("README.TXT"), std::string::npos) << list;
  EXPECT_NE(list.find("DATA.BIN"), std::string::npos) << list;
  Answer("\r", kMenuPrompt);

  // U by wildcard takes one mark off; the listing shows who is still marked.
  Answer("U *.TXT\r", kMenuPrompt);
  EXPECT_NE(Seen().find("Unmarked"), std::string::npos) << Seen();
  Answer("L\r", kWaitAtEnd);
  seen = Seen();
  int marks = 0;
  for (std::size_t at = seen.find("Mark"); at != std::string::npos; at = seen.find("Mark", at + 1)) ++marks;
  EXPECT_EQ(marks, 1) << seen;
  Answer("\r", kMenuPrompt);

  // C asks with default N (Enter keeps the marks); C Y clears at once.
  Answer("C\r", "Clear all marks?");
  Answer("\r", kMenuPrompt);
  EXPECT_EQ(Seen().find("Unmarked"), std::string::npos) << Seen();
  Answer("C Y\r", kMenuPrompt);
  EXPECT_NE(Seen().find("Unmarked"), std::string::npos) << Seen();
  EXPECT_EQ(Seen().find("Clear all marks?"), std::string::npos) << Seen();

  // The edit menu's A, R and C ask in their turn.
  Answer("E\r", "[Q]uit (Enter)?");
  Answer("A", "File(s) to mark");
  Answer("OTHER.DOC\r", "File(s) to mark");
  Answer("\r", "[Q]uit (Enter)?");
  EXPECT_NE(Seen().find("OTHER.DOC"), std::string::npos) << Seen();
  Answer("R", "File(s) to unmark");
  Answer("M\r", "File(s) to unmark");
  EXPECT_NE(Seen().find("Unmarked"), std::string::npos) << Seen();
  Answer("\r", "[Q]uit (Enter)?");
  Answer("Q", kMenuPrompt);
  QuitNormally();
}

TEST_F(Marks, StandingShowsTheStartFiguresAndTheProfile) {
  Make("FOUR.ZIP", kFiles, "zip -q -X \"$A\"");
  VisitOptions o = Downloader();
  o.dropFile = [](DoorSys& d) {
    d.totalUploads = 0;
    d.totalDownloads = 7;
    d.filesToday = 2;
    d.downloadKToday = 40;
  };
  o.profile = [](SecurityProfile& p) {
    p.fileRatio = 5;
    p.dailyFileLimit = 9;
    p.dailyKLimit = 900;
  };
  Start("FOUR.ZIP", o);
  PastFirstListing();
  Answer("S\r", kMenuPrompt);
  const std::string before = Seen();
  for (const char* line : {"Security lev  : NORMAL", "Total Uploads : 0", "Total Downlds : 7", "Max Ratio     : 5",
                           "Todays DLs    : 2", "Max daily DLs : 9", "Todays DL K   : 40", "Max DL K      : 900"})
    EXPECT_NE(before.find(line), std::string::npos) << line << "\n" << before;
  // The S lines in their colours: labels yellow, values light cyan.
  const auto at = session->FindOnCaller("Total Downlds : 7");
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(session->CallerAttribute(*at) & 0x0F, 0x0E);
  EXPECT_EQ(session->CallerAttribute({.row = at->row, .col = at->col + 16}) & 0x0F, 0x0B);

  // D runs the ratio check, which counts a caller without uploads as one
  // with one; S shows that from then on. Q at the edit menu sends nothing.
  Answer("D 1\r", "[D]ownload (Enter)?");
  Answer("Q", kMenuPrompt);
  Answer("S\r", kMenuPrompt);
  EXPECT_NE(Seen().find("Total Uploads : 1"), std::string::npos) << Seen();
  QuitNormally();
}

// The marks live in the listing: when it is built again (here by stepping
// into an entry that is no archive and back) they are gone, and D no longer
// believes anything is marked.
TEST_F(Marks, RebuiltListingLeavesNothingMarked) {
  Make("FOUR.ZIP", kFiles, "zip -q -X \"$A\"");
  Start("FOUR.ZIP", Downloader());
  PastFirstListing();
  Answer("M DATA.BIN\r", kMenuPrompt);
  Answer("A README.TXT\r", "That is not an archive");
  ASSERT_TRUE(WaitSeen(kWaitAtEnd)) << Seen();
  Answer("\r", kMenuPrompt);
  Answer("D\r", "File(s) to mark");
  Answer("\r", kDownloadEditMenu);
  Answer("\r", kMenuPrompt);  // still nothing marked: no format menu
  EXPECT_EQ(Seen().find(kFormatChoice), std::string::npos) << Seen();
  QuitNormally();
}

}  // namespace
}  // namespace mx::test
