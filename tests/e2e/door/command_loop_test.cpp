// The command loop through the real door, with archives made by Debian's
// archivers: the first listing, masks, the page pause, the quit rules,
// expert mode, help, nested archives and the sysop's add and delete.
#include <gtest/gtest.h>

#include "door_visit.h"

namespace mx::test {
namespace {

const std::vector<std::pair<std::string, std::string>> kThree = {
    {"README.TXT", "Read me first.\n"}, {"LZFILE.TXT", "lz\n"}, {"OTHER.DOC", "other\n"}};

TEST_F(DoorVisit, FirstListingThenMasksThenQuit) {
  Make("THREE.ZIP", kThree, "zip -q -X \"$A\"");
  Start("THREE.ZIP");
  ASSERT_TRUE(session->WaitForCaller(kWaitAtEnd)) << session->CallerText();
  const std::string first = PlainText(session->CallerBytes());
  for (const char* name : {"README.TXT", "LZFILE.TXT", "OTHER.DOC"})
    EXPECT_NE(first.find(name), std::string::npos) << name << "\n" << first;
  EXPECT_NE(first.find("3 file(s)"), std::string::npos) << first;
  EXPECT_NE(first.find("in THREE.ZIP"), std::string::npos) << first;
  // While the caller looks, the work directory holds the listing cache.
  EXPECT_TRUE(fs::exists(workDir / "MOSSLYNX.TMP"));
  Answer("\r", kMenuPrompt);

  // A mask after a blank; the footer counts the entries it lists, as its
  // totals do.
  Answer("l *.txt\r", kWaitAtEnd);
  std::string seen = Seen();
  EXPECT_NE(seen.find("README.TXT"), std::string::npos) << seen;
  EXPECT_NE(seen.find("LZFILE.TXT"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("OTHER.DOC"), std::string::npos) << seen;
  EXPECT_NE(seen.find("2 file(s)"), std::string::npos) << seen;
  Answer("\r", kMenuPrompt);

  // No blank: the whole line is the mask.
  Answer("LZ*.*\r", kWaitAtEnd);
  seen = Seen();
  EXPECT_NE(seen.find("LZFILE.TXT"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("README.TXT"), std::string::npos) << seen;
  Answer("\r", kMenuPrompt);

  // Q quits at once, without the question.
  Type("QUIT\r");
  EXPECT_EQ(session->WaitExit(), 0);
  EXPECT_EQ(Seen().find(kQuitQuestion), std::string::npos) << Seen();
  EXPECT_EQ(node.Read("ACTIVITY.1"), "      * MOSSLYNX: Normal Exit\r\n");
  EXPECT_TRUE(WorkDirGone());
}

struct PauseCase {
  char key;
  std::vector<int> shown;  // entries listed
  int pauses;
  const char* footer;
};

class PagePause : public DoorVisit, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(PagePause, AnswersContinueStopAndNonStop) {
  const PauseCase& c = GetParam();
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 1; i <= 12; ++i) files.push_back({"F" + std::to_string(100 + i) + ".TXT", "x\n"});
  Make("MANY.ZIP", files, "zip -q -X \"$A\"");
  VisitOptions o;
  o.screenLength = 8;  // pages of 7 rows and the prompt: the heading's 3 and 4 entries first
  Start("MANY.ZIP", o);
  ASSERT_TRUE(session->WaitForCaller(kMorePrompt)) << session->CallerText();
  mark = 0;
  EXPECT_EQ(Seen().find("F105.TXT"), std::string::npos) << Seen();
  Type(std::string(1, c.key));
  if (c.pauses == 2) {
    ASSERT_TRUE(WaitSeen(kMorePrompt)) << Seen();
    Type("C");
  }
  ASSERT_TRUE(WaitSeen(kWaitAtEnd)) << Seen();
  mark = 0;
  const std::string all = Seen();
  for (int i = 1; i <= 12; ++i) {
    const std::string name = "F" + std::to_string(100 + i) + ".TXT";
    const bool expected = std::find(c.shown.begin(), c.shown.end(), i) != c.shown.end();
    EXPECT_EQ(all.find(name) != std::string::npos, expected) << name << "\n" << all;
  }
  int pauses = 0;
  for (std::size_t at = all.find(kMorePrompt); at != std::string::npos; at = all.find(kMorePrompt, at + 1)) ++pauses;
  EXPECT_EQ(pauses, c.pauses) << all;
  EXPECT_NE(all.find(c.footer), std::string::npos) << all;

  // Every entry was cached, shown or not: entry 12 can still be listed.
  Answer("\r", kMenuPrompt);
  Answer("L F112.TXT\r", kWaitAtEnd);
  EXPECT_NE(Seen().find("12 F112.TXT"), std::string::npos) << Seen();
  Answer("\r", kMenuPrompt);
  QuitNormally();
}

INSTANTIATE_TEST_SUITE_P(Keys, PagePause,
                         ::testing::Values(PauseCase{'C', {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 2, "12 file(s)"},
                                           PauseCase{'S', {1, 2, 3, 4}, 1, "  4 file(s)"},
                                           PauseCase{'N', {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1, "12 file(s)"}),
                         [](const auto& info) { return std::string(1, info.param.key); });

TEST_F(DoorVisit, EmptyLineAsksBeforeLeaving) {
  Make("THREE.ZIP", kThree, "zip -q -X \"$A\"");
  Start("THREE.ZIP");
  PastFirstListing();
  Answer("\r", kQuitQuestion);
  // N: back to the menu.
  Answer("N", kMenuPrompt);
  // A line of blanks and control characters is an empty line too; Enter
  // takes the default Y.
  Answer("  \t\r", kQuitQuestion);
  Type("\r");
  EXPECT_EQ(session->WaitExit(), 0);
  EXPECT_EQ(node.Read("ACTIVITY.1"), "      * MOSSLYNX: Normal Exit\r\n");
  EXPECT_TRUE(WorkDirGone());
}

TEST_F(DoorVisit, ExpertModeTwiceAndHelp) {
  Make("THREE.ZIP", kThree, "zip -q -X \"$A\"");
  Start("THREE.ZIP");
  PastFirstListing();

  // Expert: the one-line prompt, no menu, and no wait after a listing.
  Answer("X\r", kExpertPrompt);
  EXPECT_EQ(Seen().find(kMenuPrompt), std::string::npos) << Seen();
  Answer("L\r", "3 file(s)");
  ASSERT_TRUE(WaitSeen(kExpertPrompt)) << Seen();
  EXPECT_EQ(Seen().find(kWaitAtEnd), std::string::npos) << Seen();

  // Help pauses per page; S stops it and the prompt follows.
  Answer("?\r", "Mosslynx help");
  ASSERT_TRUE(WaitSeen(kReaderPrompt)) << Seen();
  EXPECT_NE(Seen().find("MXHELP.BBS"), std::string::npos) << Seen();
  EXPECT_NE(Seen().find("List the files."), std::string::npos) << Seen();
  Answer("S", kExpertPrompt);
  EXPECT_EQ(Seen().find("Sysop commands"), std::string::npos) << Seen();

  // X again: the menu is back.
  Answer("x\r", kMenuPrompt);
  EXPECT_NE(Seen().find("Mosslynx Archive Viewer"), std::string::npos) << Seen();
  QuitNormally();
}

// Expert mode is the caller's own: the same caller on the same node gets it
// back (no wait after the first listing, the one-line prompt); a different
// caller in between resets it.
TEST_F(DoorVisit, ExpertModeIsRestoredForTheSameCallerOnly) {
  Make("THREE.ZIP", kThree, "zip -q -X \"$A\"");
  Start("THREE.ZIP");
  PastFirstListing();
  Answer("X\r", kExpertPrompt);
  QuitNormally();
  ASSERT_TRUE(fs::exists(home / "MX$SET.1"));

  StartAgain("THREE.ZIP");
  ASSERT_TRUE(session->WaitForCaller(kExpertPrompt)) << session->CallerText();
  EXPECT_EQ(PlainText(session->CallerBytes()).find(kWaitAtEnd), std::string::npos);
  QuitNormally();

  VisitOptions other;
  other.userName = "MARY OTHER";
  StartAgain("THREE.ZIP", other);
  PastFirstListing();
  QuitNormally();

  StartAgain("THREE.ZIP");
  PastFirstListing();  // John waits at the end again: Mary's visit reset the node
  QuitNormally();
}

TEST_F(DoorVisit, NestedArchiveAndBackOut) {
  const fs::path inner = Make("INNER.ZIP", {{"DEEP.TXT", "deep\n"}, {"DEEPER.TXT", "deeper\n"}}, "zip -q -X \"$A\"");
  const std::string innerBytes = ReadFile(inner);
  Make("OUTER.ZIP", {{"INNER.ZIP", innerBytes}, {"NOTES.TXT", "plain text\n"}}, "zip -q -X \"$A\"");
  Start("OUTER.ZIP");
  PastFirstListing();

  Answer("P\r", "No previous archive to return to.");
  ASSERT_TRUE(WaitSeen(kMenuPrompt));

  Answer("A INNER.ZIP\r", kWaitAtEnd);
  std::string seen = Seen();
  EXPECT_NE(seen.find("DEEPER.TXT"), std::string::npos) << seen;
  EXPECT_NE(seen.find("in INNER.ZIP"), std::string::npos) << seen;
  EXPECT_TRUE(fs::exists(workDir / "INNER.ZIP"));
  Answer("\r", kMenuPrompt);

  Answer("A 1\r", "You are already in an archive view.");
  ASSERT_TRUE(WaitSeen(kMenuPrompt));

  Answer("P\r", kWaitAtEnd);
  EXPECT_NE(Seen().find("in OUTER.ZIP"), std::string::npos) << Seen();
  Answer("\r", kMenuPrompt);

  // An entry that extracts but is no archive: back to the outer listing.
  Answer("A NOTES.TXT\r", "That is not an archive, returning to previous ...");
  ASSERT_TRUE(WaitSeen(kWaitAtEnd)) << Seen();
  seen = Seen();
  EXPECT_EQ(seen.find("@D@"), std::string::npos) << seen;
  EXPECT_NE(seen.find("in OUTER.ZIP", seen.find("returning to previous")), std::string::npos) << seen;
  Answer("\r", kMenuPrompt);
  QuitNormally();
  EXPECT_EQ(node.Read("ACTIVITY.1"),
            "      * MOSSLYNX: Archive view \"INNER.ZIP\"\r\n"
            "      * MOSSLYNX: Archive view \"NOTES.TXT\"\r\n"
            "      * MOSSLYNX: Normal Exit\r\n");
  EXPECT_TRUE(WorkDirGone());
}

// What the archive holds, by its own archiver.
std::string ZipNames(const fs::path& archive) {
  return Sh(archive.parent_path(), "unzip -Z1 " + ShellQuote(archive.string()));
}

TEST_F(DoorVisit, SysopAddsAndDeletesWithTheRealArchiver) {
  const fs::path zip = Make("EDIT.ZIP", kThree, "zip -q -X \"$A\"");
  const fs::path upload = node.path() / "Up Load" / "New File.txt";
  WriteFile(upload, "added by the sysop\n");
  VisitOptions o;
  o.securityName = "SYSOP";
  Start("EDIT.ZIP", o);
  ASSERT_TRUE(session->WaitForCaller(kWaitAtEnd)) << session->CallerText();
  Answer("\r", kMenuPrompt);
  EXPECT_NE(Seen().find("Sysop commands"), std::string::npos) << Seen();

  // The typed path keeps its case; the listing is built again.
  Answer("Y " + upload.string() + "\r", kWaitAtEnd);
  EXPECT_NE(Seen().find("New File.txt"), std::string::npos) << Seen();
  EXPECT_NE(Seen().find("4 file(s)"), std::string::npos) << Seen();
  EXPECT_NE(ZipNames(zip).find("New File.txt"), std::string::npos) << ZipNames(zip);
  Answer("\r", kMenuPrompt);

  Answer("Z OTHER.DOC\r", "Delete OTHER.DOC from the archive?");
  Answer("Y", kWaitAtEnd);
  EXPECT_NE(Seen().find("3 file(s)"), std::string::npos) << Seen();
  EXPECT_EQ(ZipNames(zip).find("OTHER.DOC"), std::string::npos) << ZipNames(zip);
  Answer("\r", kMenuPrompt);
  QuitNormally();
  const std::string log = node.Read("ACTIVITY.1");
  EXPECT_NE(log.find("Added file"), std::string::npos) << log;
  EXPECT_NE(log.find("Deleted file OTHER.DOC from archive"), std::string::npos) << log;
  EXPECT_TRUE(WorkDirGone());
}

TEST_F(DoorVisit, OtherCallersAddAndDeleteAreIgnored) {
  const fs::path zip = Make("EDIT.ZIP", kThree, "zip -q -X \"$A\"");
  const std::string before = ReadFile(zip);
  const fs::path upload = node.path() / "NEW.TXT";
  WriteFile(upload, "not from a sysop\n");
  Start("EDIT.ZIP");
  PastFirstListing();
  EXPECT_EQ(Seen().find("Sysop commands"), std::string::npos) << Seen();
  for (const std::string& line : std::vector<std::string>{"Z OTHER.DOC", "Z", "Y " + upload.string(), "Y"}) {
    Answer(line + "\r", kMenuPrompt);
    // Nothing between the echoed line and the menu's frame: no question,
    // no message.
    const std::string seen = Seen();
    const std::size_t echoed = seen.find(line);
    const std::size_t frame = seen.find('\xC9');
    ASSERT_NE(echoed, std::string::npos) << seen;
    ASSERT_NE(frame, std::string::npos) << seen;
    EXPECT_EQ(seen.substr(echoed + line.size(), frame - echoed - line.size()).find_first_not_of(" \n"),
              std::string::npos)
        << line << "\n" << seen;
  }
  QuitNormally();
  EXPECT_EQ(ReadFile(zip), before);
}

}  // namespace
}  // namespace mx::test
