// The menu's screens on a running mxconfig: General Configuration, the
// archiver edit screen, the two security screens and VIEWCOMP.BAT.
#include "mxconfig_run.h"
#include "platform/process.h"

namespace mx::test {
namespace {

// The three fields are stored unfinished: a directory without its closing slash, a scanner command
// without #PATH#, an id in lower case. Nothing is typed but Esc, so the values read back at the
// end can only come from the screen's own clean-up.
TEST_F(MxconfigTest, GeneralConfigurationCleansEveryFieldEvenOnEscAtOnce) {
  DoorConfig c = FreshConfig();
  c.bbsHomeDir = "/srv/Wildcat";
  c.virusScanCommand = "/usr/bin/clamscan -i";
  c.bbsIdName = "abc";
  WriteConfig(c);
  auto s = Start();
  Expect(*s, "Quit and save");
  Press(*s, kEnter, " General Configuration ");
  // The painting pass has drawn the fields as they are stored.
  Expect(*s, "/usr/bin/clamscan -i #PATH#");
  // Fourteen cells hold the thirteen characters of the path and one blank, so a second slash would
  // show up here.
  EXPECT_EQ(At(*s, {.row = 9, .col = 22}, 14), "/srv/Wildcat/ ");
  EXPECT_EQ(At(*s, {.row = 12, .col = 22}, 5), "ABC  ");
  EXPECT_EQ(s->SysopAttribute({.row = 9, .col = 23}), 0x1E) << "editing starts on the first field";
  Press(*s, kEsc, "Download security setup");
  EXPECT_FALSE(s->FindOnSysop(" General Configuration "));
  QuitWithoutMakewild(*s);
  const DoorConfig saved = StoredConfig();
  EXPECT_EQ(saved.bbsHomeDir, "/srv/Wildcat/");
  EXPECT_EQ(saved.virusScanCommand, "/usr/bin/clamscan -i #PATH#");
  EXPECT_EQ(saved.bbsIdName, "ABC");
}

// A scanner command without #PATH# brings up the warning when Enter leaves the field. The second
// Enter dismisses it, and the marker has then been appended to what was typed.
TEST_F(MxconfigTest, GeneralConfigurationEditsAndWarnsAboutAScannerWithoutPath) {
  WriteConfig(FreshConfig());
  auto s = Start();
  Expect(*s, "Quit and save");
  Press(*s, kEnter, " General Configuration ");
  // Home directory: typed, then Enter to the next field.
  Press(*s, "/bbs", "/bbs");
  s->SysopTypes(kEnter);
  Press(*s, "scan", "scan");
  Press(*s, kEnter, "You *MUST* provide a path for the virus scanner. Leave blank to disable.");
  Press(*s, kEnter, "scan #PATH#");
  // Max read lines: "0" is there; End, Backspace, then a number.
  Press(*s, "\x1b[F\x7f" "25", "25    ");
  MoveToField(*s, "BBS id name");
  Press(*s, kEsc, "Quit and save");
  QuitWithoutMakewild(*s);
  const DoorConfig saved = StoredConfig();
  EXPECT_EQ(saved.bbsHomeDir, "/bbs/");
  EXPECT_EQ(saved.virusScanCommand, "scan #PATH#");
  EXPECT_EQ(saved.maxReadLines, 25);
}

TEST_F(MxconfigTest, ArchiverEditScreenChangesALine) {
  WriteConfig(FreshConfig());
  auto s = Start();
  Expect(*s, "Quit and save");
  // Cursor keys as a terminal in application cursor mode sends them.
  Choose(*s, "Edit archiver command lines", "\x1bOB");
  Press(*s, kEnter, " Archiver edit screen ");
  // The window lies between the title box and the status line: 18 of the
  // 21 rows are shown, the painting pass fills them top to bottom (the last
  // one shown means all have reached the terminal).
  Expect(*s, "UC2 archive");
  EXPECT_EQ(At(*s, {.row = 5, .col = 7}, 11), "ZIP extract");
  // The first row shown is screen row 5, so the eighteenth is 5 + 17 = 22.
  EXPECT_EQ(At(*s, {.row = 22, .col = 7}, 11), "UC2 archive");
  EXPECT_EQ(s->SysopAttribute({.row = 22, .col = 19}), 0x7E);
  // Going down past the last row shown scrolls the rows; back up, and the
  // first row is at the top again.
  MoveToField(*s, "UC2 list");
  Expect(*s, "!UC.EXE ^#TEMPFILE# ~D #ARCHIVE#");
  // The rows scroll just far enough to put the chosen field on the bottom line, which leaves ARJ
  // archive at the top.
  EXPECT_EQ(At(*s, {.row = 22, .col = 7}, 8), "UC2 list");
  EXPECT_EQ(At(*s, {.row = 22, .col = 19}, 32), "!UC.EXE ^#TEMPFILE# ~D #ARCHIVE#");
  EXPECT_EQ(At(*s, {.row = 5, .col = 7}, 11), "ARJ archive");
  // The field now lies above the cursor, so the search has to go up.
  MoveToField(*s, "ZIP extract", kUp);
  EXPECT_EQ(At(*s, {.row = 5, .col = 7}, 11), "ZIP extract");
  // Row 3 is ZIP archive: Del takes the "!" off, then the program's
  // directory is typed in front.
  MoveToField(*s, "ZIP archive");
  Press(*s, "\x1b[3~/opt/", "/opt/zip -q");
  Press(*s, kEsc, "Edit archiver command lines");
  EXPECT_EQ(s->SysopAttribute({.row = 11, .col = 25}), 0x3F) << "the menu's cursor stays on the item chosen last";
  EXPECT_EQ(s->SysopAttribute({.row = 9, .col = 25}), 0x1E);
  QuitWithoutMakewild(*s);
  const DoorConfig saved = StoredConfig();
  EXPECT_EQ(saved.archiverCommands[kZipArchive], "/opt/zip -q -X #ARCHIVE# -@ < #FILENAME#");
  // A neighbouring line still has its default, so the edit went into the ZIP archive entry alone.
  EXPECT_EQ(saved.archiverCommands[kZipExtract], kDefaultArchiverCommands[kZipExtract]);
}

// The frame's top is on row 5 and the profiles start on row 6, so lastRow must be shownRows + 6: 3
// gives 9, 14 gives 20. markItem counts from 0 and must not be 0, whose bit the test sets
// beforehand.
struct LevelCase {
  int profiles;
  int lastRow;     // the window's bottom frame
  int shownRows;
  int markItem;    // marked with Space after moving the bar to it
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one MxconfigTest already has.
class LevelScreenTest : public MxconfigTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelScreenTest, MarksProfilesAndKeepsBitsBeyondTheList) {
  const LevelCase lc = GetParam();
  std::vector<std::string> names;
  // Names count from 0, so the number in a name is also the profile's bit in the level set.
  for (int i = 0; i < lc.profiles; ++i) names.push_back("LEVEL" + std::to_string(i));
  WriteBbs(dir / "wc", names);
  DoorConfig c = FreshConfig();
  c.bbsHomeDir = (dir / "wc").string() + "/";
  c.downloadLevels.Set(0);
  c.downloadLevels.Set(500);  // no such profile: stays as it is
  WriteConfig(c);
  auto s = Start();
  Expect(*s, "Quit and save");
  Choose(*s, "Download security setup");
  Press(*s, kEnter, " SEC LEVELS ");
  EXPECT_EQ(At(*s, {.row = 5, .col = 5}, 1), "\xD5");
  EXPECT_EQ(At(*s, {.row = lc.lastRow, .col = 5}, 1), "\xD4");
  EXPECT_EQ(At(*s, {.row = 6, .col = 7}, 14), "(\x07) LEVEL0    ");
  // The row just above the bottom frame holds an unmarked profile: row 8 with 3 profiles, row 19
  // with 20, where it is LEVEL13.
  EXPECT_EQ(At(*s, {.row = 5 + lc.shownRows, .col = 7}, 4), "( ) ");
  Choose(*s, "LEVEL" + std::to_string(lc.markItem));
  Press(*s, " ", "(\x07) LEVEL" + std::to_string(lc.markItem));
  s->SysopTypes(kEsc);
  // The next Esc is meant for the menu, so it is held back until the level window has gone.
  WaitGone(*s, " SEC LEVELS ");
  Press(*s, kEsc, "Would you like to create a VIEWCOMP.BAT file?");
  Choose(*s, "No");
  s->SysopTypes(kEnter);
  EXPECT_EQ(s->WaitExit(), 0);
  const DoorConfig saved = StoredConfig();
  EXPECT_TRUE(saved.downloadLevels.Contains(0));
  EXPECT_TRUE(saved.downloadLevels.Contains(lc.markItem));
  EXPECT_TRUE(saved.downloadLevels.Contains(500));
  // The profile after the marked one must stay clear, which catches a mark stored one bit too
  // high.
  EXPECT_FALSE(saved.downloadLevels.Contains(1 + lc.markItem));
  // The sysop screen has the same title but its own set, which must not pick up the download
  // marks.
  EXPECT_EQ(saved.sysopLevels, LevelSet{});
}

// Three profiles fit the window whole. With twenty only 14 are shown, so reaching LEVEL17 also
// needs the list to scroll.
INSTANTIATE_TEST_SUITE_P(Profiles, LevelScreenTest,
                         ::testing::Values(LevelCase{3, 9, 3, 1}, LevelCase{20, 20, 14, 17}),
                         [](const auto& info) { return std::to_string(info.param.profiles) + "Profiles"; });

TEST_F(MxconfigTest, LevelScreenReportsACutFileAndAMissingHomeDirectory) {
  WriteBbs(dir / "wc", {"NEW", "SYSOP", "GUEST"});
  std::string sec = dir.Read("wc/SECLEVEL.DAT");
  sec.resize(sec.size() - 100);  // the third record cut
  dir.Write("wc/SECLEVEL.DAT", sec);
  DoorConfig c = FreshConfig();
  c.bbsHomeDir = "";
  WriteConfig(c);
  auto s = Start();
  Expect(*s, "Quit and save");
  Choose(*s, "Sysop security setup");
  Press(*s, kEnter, "No Wildcat home directory: rights come from MXRIGHTS.TXT");
  Press(*s, kEnter, "Sysop security setup");
  // The home directory typed in, then the sysop screen.
  Choose(*s, "General configuration items", kUp);
  Press(*s, kEnter, " General Configuration ");
  // The blank after "/wc" shows that the closing slash is not there yet while the field is being
  // edited.
  Press(*s, "\x1b[3~" + (dir / "wc").string(), "/wc ");
  Press(*s, kEsc, "Quit and save");
  Choose(*s, "Sysop security setup");
  // The directory typed a moment ago is used at once, without a restart. The cut file brings a
  // warning only: the next Enter goes on to the list of whole profiles.
  Press(*s, kEnter, "SECLEVEL.DAT ends inside a record: 2 whole profiles are listed");
  Press(*s, kEnter, " SEC LEVELS ");
  EXPECT_EQ(At(*s, {.row = 7, .col = 7}, 9), "( ) SYSOP");
  EXPECT_EQ(At(*s, {.row = 8, .col = 5}, 1), "\xD4") << "two profiles: rows 5 to 8";
  Choose(*s, "SYSOP");
  Press(*s, " ", "(\x07) SYSOP");
  // Enter closes the list and keeps the marks, as Esc does in the test above.
  s->SysopTypes(kEnter);
  WaitGone(*s, " SEC LEVELS ");
  Press(*s, kEsc, "Would you like to create a VIEWCOMP.BAT file?");
  Choose(*s, "No");
  s->SysopTypes(kEnter);
  EXPECT_EQ(s->WaitExit(), 0);
  const DoorConfig saved = StoredConfig();
  // SYSOP is the second profile, bit 1, so the first byte is 1 << 1 = 0x02, and bit 0 for NEW
  // stays clear.
  EXPECT_EQ(saved.sysopLevels.bytes[0], 0x02);
  EXPECT_FALSE(dir.Exists("wc/VIEWCOMP.BAT"));
}

TEST_F(MxconfigTest, LevelScreenWithoutSeclevelKeepsTheSessionsEdits) {
  fs::create_directories(dir / "wc");
  WriteBbs(dir / "wc", {});
  // Only SECLEVEL.DAT is taken away again, so the failure reported below is about that file and
  // not about the rest of the board's setup.
  fs::remove(dir / "wc/SECLEVEL.DAT");
  DoorConfig c = FreshConfig();
  c.bbsHomeDir = (dir / "wc").string() + "/";
  WriteConfig(c);
  auto s = Start();
  Expect(*s, "Quit and save");
  Press(*s, kEnter, " General Configuration ");
  MoveToField(*s, "BBS id name");
  // End and five Backspaces empty the field, whatever the length of an id of up to five
  // characters. No split literal is needed here, as Z is not a hex digit.
  Press(*s, "\x1b[F\x7f\x7f\x7f\x7f\x7fZZ", "ZZ   ");
  Press(*s, kEsc, "Quit and save");
  Choose(*s, "Download security setup");
  Press(*s, kEnter, "Unable to open " + (dir / "wc/SECLEVEL.DAT").string());
  Press(*s, kEnter, "Quit and save");
  EXPECT_FALSE(s->FindOnSysop(" SEC LEVELS "));
  Press(*s, kEsc, "Would you like to create a VIEWCOMP.BAT file?");
  Choose(*s, "No");
  s->SysopTypes(kEnter);
  EXPECT_EQ(s->WaitExit(), 0);
  // The failed level screen went back to the menu instead of ending the program, so the id typed
  // before it still reaches the file.
  EXPECT_EQ(StoredConfig().bbsIdName, "ZZ");
}

TEST_F(MxconfigTest, ViewcompIsAShellScriptThatStartsTheDoor) {
  // The third argument names a directory other than the home directory, and VIEWCOMP.BAT is
  // expected there.
  WriteBbs(dir / "wc", {"NEW"}, (dir / "wc" / "hooks").string() + "/");
  fs::create_directories(dir / "wc" / "hooks");
  DoorConfig c = FreshConfig();
  c.bbsHomeDir = (dir / "wc").string() + "/";
  WriteConfig(c);
  auto s = Start();
  Expect(*s, "Quit and save");
  Press(*s, kEsc, "Would you like to create a VIEWCOMP.BAT file?");
  Press(*s, kEnter, "Are you using a standard Wildcat setup, or a digiboard?");
  Choose(*s, "Digiboard (Intelligent Multiport)");
  Press(*s, kEnter, "Created " + (dir / "wc/hooks/VIEWCOMP.BAT").string());
  s->SysopTypes(kEnter);
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(dir.Read("wc/hooks/VIEWCOMP.BAT"),
            "#!/bin/sh\n# this is a VIEWCOMP.BAT file created by MXCONFIG\nexec '" + dir.path().string() +
                "/mosslynx' \"$1\"\n");
  EXPECT_EQ(fs::status(dir / "wc/hooks/VIEWCOMP.BAT").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  // The BBS runs it with the file to look into; the door gets it whole.
  dir.Write("mosslynx", "#!/bin/sh\nprintf '%s|' \"$#\" \"$1\" > \"${0%/*}/args\"\n");
  fs::permissions(dir / "mosslynx", fs::perms(0755));
  // The file name has a blank in it: if VIEWCOMP.BAT passed $1 on without quotes, the count would
  // be 2 and the name cut at "a".
  ASSERT_TRUE(RunProcess(ShellQuote((dir / "wc/hooks/VIEWCOMP.BAT").string()) + " '/files/a b.zip'", {}).ExitedWith(0));
  EXPECT_EQ(dir.Read("args"), "1|/files/a b.zip|");
}

// The same short file is met twice: on opening the level screen, which returns to the menu, and
// again on quitting, where the program shows the error and still exits with 0.
TEST_F(MxconfigTest, ShortMakewildIsReportedAfterTheSave) {
  fs::create_directories(dir / "wc");
  dir.Write("wc/MAKEWILD.DAT", std::string(1000, '\0'));
  DoorConfig c = FreshConfig();
  c.bbsHomeDir = (dir / "wc").string() + "/";
  WriteConfig(c);
  auto s = Start();
  Expect(*s, "Quit and save");
  Choose(*s, "Download security setup");
  Press(*s, kEnter, (dir / "wc/MAKEWILD.DAT").string() + " is too short");
  Press(*s, kEnter, "Download security setup");
  Press(*s, kEsc, "ERROR: " + (dir / "wc/MAKEWILD.DAT").string() + " is too short");
  Press(*s, kEnter, "Please correct this problem and restart MXCONFIG");
  s->SysopTypes(kEnter);
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(ConfigBytes().size(), 1964u);
}

}  // namespace
}  // namespace mx::test
