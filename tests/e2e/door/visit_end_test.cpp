// How visits end: the work directory emptied and removed whatever happens,
// a missing file, a file that is no archive, a damaged archive, an old
// configuration file.
#include <gtest/gtest.h>

#include "door_visit.h"

namespace mx::test {
namespace {

TEST_F(DoorVisit, CarrierLossEmptiesAndRemovesTheWorkDirectory) {
  const fs::path inner = Make("INNER.ZIP", {{"DEEP.TXT", "deep\n"}}, "zip -q -X \"$A\"");
  const std::string innerBytes = ReadFile(inner);
  Make("OUTER.ZIP", {{"INNER.ZIP", innerBytes}}, "zip -q -X \"$A\"");
  VisitOptions o;
  NodeDir workBase;  // a work directory base of its own, from the configuration
  o.workDirBase = workBase.path().string();
  Start("OUTER.ZIP", o);
  PastFirstListing();
  Answer("A INNER.ZIP\r", kWaitAtEnd);
  // An archiver leaving more than it was asked for.
  WriteFile(workDir / "STRAY.TMP", "left behind\n");
  EXPECT_TRUE(fs::exists(workDir / "INNER.ZIP"));
  session->HangUp();
  EXPECT_EQ(session->WaitExit(), 0);
  EXPECT_TRUE(node.Read("ACTIVITY.1").ends_with("      * MOSSLYNX: Loss of Carrier\r\n")) << node.Read("ACTIVITY.1");
  EXPECT_TRUE(session->WaitForSysop("Status = Loss of Carrier")) << session->SysopText();
  EXPECT_TRUE(WorkDirGone());
  EXPECT_TRUE(fs::is_empty(workBase.path()));
}

TEST_F(DoorVisit, MissingFileIsNotFound) {
  Start((area / "NOSUCH.ZIP").string());
  ASSERT_TRUE(session->WaitForCaller("File not found")) << session->CallerText();
  EXPECT_EQ(session->WaitExit(), 0);
  EXPECT_EQ(node.Read("ACTIVITY.1"), "      * MOSSLYNX: Normal Exit\r\n");
  EXPECT_TRUE(WorkDirGone());
}

TEST_F(DoorVisit, FileThatIsNoArchiveIsShownOnceAsText) {
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "Line " + std::to_string(i) + " of the bulletin\r\n";
  node.Write("files/BULLETIN.TXT", text);
  Start("BULLETIN.TXT");
  ASSERT_TRUE(session->WaitForCaller(kReaderPrompt)) << session->CallerText();
  // A page and its prompt fill the drop file's screen length.
  const std::string first = PlainText(session->CallerBytes());
  EXPECT_NE(first.find("Line 1 of the bulletin"), std::string::npos) << first;
  EXPECT_NE(first.find("Line 24 of the bulletin"), std::string::npos) << first;
  EXPECT_EQ(first.find("Line 25 of the bulletin"), std::string::npos) << first;
  // Non-stop runs to the end, where the reader asks once more.
  Answer("N", "BULLETIN.TXT EOF");
  EXPECT_NE(Seen().find("Line 30 of the bulletin"), std::string::npos) << Seen();
  // No command loop: Enter ends the reader and the visit.
  Type("\r");
  EXPECT_EQ(session->WaitExit(), 0);
  EXPECT_EQ(PlainText(session->CallerBytes()).find(kMenuPrompt), std::string::npos);
  EXPECT_TRUE(WorkDirGone());
}

TEST_F(DoorVisit, ArcWithoutItsFirstMarkEndsTheVisit) {
  // An ARC self-extractor's stub, and no mark where its archive begins.
  std::string sea = "\x1A" "SEA, Inc.";
  sea.resize(99, ' ');
  node.Write("files/BAD.ARC", sea + "X no mark here");
  Start("BAD.ARC");
  EXPECT_EQ(session->WaitExit(), 0);
  EXPECT_EQ(node.Read("ACTIVITY.1"), "      * MOSSLYNX: Invalid ARC file\r\n");
  EXPECT_TRUE(session->WaitForSysop("Status = Invalid ARC file")) << session->SysopText();
  EXPECT_TRUE(WorkDirGone());
}

TEST_F(DoorVisit, DamagedArchiveListsWhatCanBeRead) {
  const fs::path arj = Make("CUT.ARJ",
                            {{"FIRST.TXT", "the first file\n"}, {"SECOND.TXT", "the second file\n"},
                             {"THIRD.TXT", "the third file\n"}},
                            "arj a -y -2d \"$A\" >/dev/null");
  // Cut inside the third entry's header.
  std::string bytes = ReadFile(arj);
  const std::size_t third = bytes.find("THIRD.TXT");
  ASSERT_NE(third, std::string::npos);
  bytes.resize(third + 4);
  WriteFile(arj, bytes);
  Start("CUT.ARJ");
  ASSERT_TRUE(session->WaitForCaller(kWaitAtEnd)) << session->CallerText();
  const std::string seen = PlainText(session->CallerBytes());
  EXPECT_NE(seen.find("FIRST.TXT"), std::string::npos) << seen;
  EXPECT_NE(seen.find("SECOND.TXT"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("THIRD.TXT"), std::string::npos) << seen;
  EXPECT_NE(seen.find("2 file(s)"), std::string::npos) << seen;
  Answer("\r", kMenuPrompt);
  QuitNormally();
  EXPECT_TRUE(WorkDirGone());
}

TEST_F(DoorVisit, ConfigurationOneByteShortIsOld) {
  Make("THREE.ZIP", {{"A.TXT", "a\n"}}, "zip -q -X \"$A\"");
  MakeHome({});
  std::string cfg = ReadFile(home / "MOSSLYNX.CFG");
  ASSERT_EQ(cfg.size(), 1964u);
  cfg.resize(1963);
  WriteFile(home / "MOSSLYNX.CFG", cfg);
  MakeNode({});
  DoorOptions d;
  d.program = home / "mosslynx";
  d.args = {(area / "THREE.ZIP").string()};
  d.workingDirectory = node.path();
  DoorSession s(d);
  EXPECT_EQ(s.WaitExit(), 0);
  const std::string status = "You are using an old configuration file, please reconfigure.";
  EXPECT_EQ(node.Read("ACTIVITY.1"), "      * MOSSLYNX: " + status + "\r\n");
  EXPECT_TRUE(s.WaitForSysop("Status = " + status)) << s.SysopText();
  // The caller is shown nothing of it.
  EXPECT_EQ(s.CallerText().find("configuration"), std::string::npos) << s.CallerText();
  EXPECT_FALSE(fs::exists(node.path() / "MX$WORK.1"));
}

}  // namespace
}  // namespace mx::test

namespace mx::test {
namespace {

// What an archiver prints (ARJ's banner) goes onto the local screen while
// it runs and is gone from the sysop's terminal once the door has left.
TEST_F(DoorVisit, ArchiverOutputNeverStaysOnTheSysopsTerminal) {
  Make("DOCS.ARJ", {{"README.TXT", "read me\n"}, {"OTHER.TXT", "other\n"}}, "arj a -y -2d \"$A\" >/dev/null");
  Start("DOCS.ARJ");
  PastFirstListing();
  Answer("R README.TXT\r", "read me");
  Type("\r");
  ASSERT_TRUE(WaitSeen(kMenuPrompt)) << Seen();
  QuitNormally();
  ASSERT_TRUE(session->WaitForSysop("MemDif = 0")) << session->SysopText();
  // The banner reached the sysop only inside the door's own display (the
  // terminal's alternate screen, gone when the door leaves), never on the
  // terminal's own screen, where it would stay.
  const std::string bytes = session->SysopBytes();
  bool inDisplay = false;
  bool seen = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes.compare(i, 8, "\x1b[?1049h") == 0) inDisplay = true;
    if (bytes.compare(i, 8, "\x1b[?1049l") == 0) inDisplay = false;
    if (bytes.compare(i, 9, "Copyright") == 0) {
      seen = true;
      EXPECT_TRUE(inDisplay) << "archiver output on the terminal's own screen at byte " << i;
    }
  }
  EXPECT_TRUE(seen) << "the banner never reached the local screen";
}

}  // namespace
}  // namespace mx::test

namespace mx::test {
namespace {

// An 80 x 24 terminal, the usual default: the status bar keeps the last
// row, the prompt and what the sysop sees typed stay on the rows above.
TEST_F(DoorVisit, StatusBarKeepsItsOwnRowOnA24RowTerminal) {
  // Enough files that the listing scrolls: the prompt ends on the window's
  // last row, right above the bar.
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 40; ++i) files.emplace_back("FILE" + std::to_string(i) + ".TXT", "text\n");
  Make("THREE.ZIP", files, "zip -q -X \"$A\"");
  MakeHome({});
  MakeNode({});
  DoorOptions d;
  d.program = home / "mosslynx";
  d.args = {(area / "THREE.ZIP").string()};
  d.workingDirectory = node.path();
  d.size = {.rows = 24, .cols = 80};
  session = std::make_unique<DoorSession>(d);
  workDir = node.path() / "MX$WORK.1";
  ASSERT_TRUE(session->WaitForCaller(kMorePrompt)) << session->CallerText();
  Answer("N", kWaitAtEnd);
  Answer("\r", kMenuPrompt);
  Type("LQX");
  ASSERT_TRUE(session->WaitForSysop(std::string(kMenuPrompt) + " LQX")) << session->SysopText();
  const std::string bar = session->SysopRow(24);
  EXPECT_NE(bar.find("User JOHN CALLER"), std::string::npos) << session->SysopText();
  EXPECT_NE(bar.find("Node 1"), std::string::npos) << bar;
  const auto prompt = session->FindOnSysop(std::string(kMenuPrompt) + " LQX");
  ASSERT_TRUE(prompt);
  EXPECT_LT(prompt->row, 24) << session->SysopText();
  Type("\b\b\b");
  QuitNormally();
}

}  // namespace
}  // namespace mx::test
