// A first run in an empty directory, the upgrade of an older configuration,
// and what a sysop's terminal and files may get wrong.
#include "mxconfig_run.h"

namespace mx::test {
namespace {

// Each test prepares the scratch directory, starts a session, walks the screens by key and awaited
// text, and then looks at the stored record. The state of the directory picks the path: no
// configuration leads to the first-time help and the archiver search, version 50 to the upgrade
// notice and the same search, a current one straight to the menu, and a truncated one to an exit
// before any menu. Checks at fixed rows come after the wait for a screen's last text, because the
// program draws while the test reads. The failure and signal tests compare the record byte for
// byte with the one written before the start.
TEST_F(MxconfigTest, FirstRunHelpSearchMenuAndSave) {
  for (const char* p : {"7z", "zip", "arj", "jlha"}) StandIn(p);
  StandIn("unzip", /*executable=*/false);  // a file, but no program
  auto s = Start();
  Expect(*s, "FIRST TIME SETUP HELP");
  // Screen text is compared as code page 437, one byte a cell; 0xD5 is the upper left corner of a
  // frame with a double top line.
  EXPECT_EQ(At(*s, {.row = 4, .col = 1}, 1), "\xD5") << "the help window spans the screen from row 4";
  // The high digit of an attribute is the background and the low digit the foreground: 0x5E is
  // yellow on magenta, and 0x1F further down is bright white on blue.
  EXPECT_EQ(s->SysopAttribute({.row = 4, .col = 2}), 0x5E);
  // The closing lines come last: once they show, every result row above
  // them has reached the terminal.
  Press(*s, kEsc, "would be required for such a configuration.");

  const std::string b = BinDir();
  // "FOUND: " takes 7 cells, the name is padded to 12 and " -> " takes 4, so the directory starts
  // after 23 cells; the rows below compare just those 23.
  EXPECT_EQ(At(*s, {.row = 6, .col = 6}, 7 + 12 + 4 + b.size()), "FOUND: 7z           -> " + b);
  EXPECT_EQ(s->SysopAttribute({.row = 6, .col = 6}), 0x1F);
  EXPECT_EQ(At(*s, {.row = 7, .col = 6}, 23), "FOUND: zip          -> ");
  EXPECT_EQ(At(*s, {.row = 8, .col = 6}, 23), "FOUND: arj          -> ");
  // 7z fills a second row here after row 6, so the rows do not stand for distinct programs.
  EXPECT_EQ(At(*s, {.row = 9, .col = 6}, 23), "FOUND: 7z           -> ");
  EXPECT_EQ(At(*s, {.row = 10, .col = 6}, 17), "NOT FOUND: UC.EXE");
  EXPECT_EQ(s->SysopAttribute({.row = 10, .col = 6}), 0x1C);
  EXPECT_EQ(At(*s, {.row = 11, .col = 6}, 18), "NOT FOUND: nomarch");
  EXPECT_EQ(At(*s, {.row = 12, .col = 6}, 15), "NOT FOUND: unar");
  EXPECT_EQ(At(*s, {.row = 10, .col = 42}, 27), "- Required for UC2 archives");
  EXPECT_EQ(s->SysopAttribute({.row = 10, .col = 42}), 0x1B);
  // The companions whose own program is missing, or whose located line
  // would pass 67 characters, follow the seven rows.
  EXPECT_EQ(At(*s, {.row = 13, .col = 6}, 28), "NOT FOUND: unzip (ZIP integ)");
  // The test's directory is too long for LZH add's line (a real /usr/bin/
  // fits): the row says so, and the note under the rows says what to do.
  EXPECT_EQ(At(*s, {.row = 14, .col = 6}, 18 + b.size() + 10), "TOO LONG: jlha -> " + b + " (LZH add)");
  EXPECT_EQ(At(*s, {.row = 15, .col = 6}, 69), "TOO LONG: line + directory would pass 67 characters; shorten the line");
  // A blank row here shows that no further companion is listed.
  EXPECT_EQ(At(*s, {.row = 16, .col = 6}, 10), "          ");
  EXPECT_EQ(At(*s, {.row = 17, .col = 6}, 69), "If any archivers were not found on your system, then the archive type");
  EXPECT_EQ(s->SysopAttribute({.row = 17, .col = 6}), 0x1A);
  EXPECT_EQ(At(*s, {.row = 24, .col = 6}, 69), "PKZIP.EXE and PKUNZIP.EXE would be required for such a configuration.");

  Press(*s, kEnter, "MAIN MENU");
  Expect(*s, "Please press F1");
  EXPECT_EQ(At(*s, {.row = 25, .col = 1}, 54), "Please press F1 at any time for context sensitive help");
  QuitWithoutMakewild(*s);
  EXPECT_NE(s->SysopText().find("Configuration file saved: " + (dir / "MOSSLYNX.CFG").string()), std::string::npos)
      << "the full path of the file saved";
  EXPECT_NE(s->SysopText().find("Status = Normal Exit"), std::string::npos);

  ASSERT_EQ(ConfigBytes().size(), 1964u);
  const DoorConfig c = StoredConfig();
  EXPECT_EQ(c.version, 51);
  EXPECT_EQ(c.doorDir, dir.path().string());
  EXPECT_EQ(c.bbsHomeDir, "") << "no MAKEWILD.DAT anywhere: not a Wildcat board";
  EXPECT_EQ(c.archiverCommands[kZipExtract], b + "7z x -y -aoa -spd -p- -- #ARCHIVE# #FILENAME#");
  // The unzip that this line needs was not found, so the line keeps its default without a
  // directory, while the lines of the other ZIP programs are located.
  EXPECT_EQ(c.archiverCommands[kZipInteg], kDefaultArchiverCommands[kZipInteg]);
  EXPECT_EQ(c.archiverCommands[kZipDelete], b + "7z d -spd #ARCHIVE# @#FILENAME#");
  // The directory goes before jlha, not at the start of the line, where xargs stands. xargs takes
  // one name per input line and, with -r, runs nothing when the list is empty.
  EXPECT_EQ(c.archiverCommands[kLzhArchive], "xargs -r -d '\\n' " + b + "jlha a #ARCHIVE# < #FILENAME#");
  // jlha was found, but the located line would pass 67 characters, so the default stays whole
  // rather than being cut.
  EXPECT_EQ(c.archiverCommands[kLzhAdd], kDefaultArchiverCommands[kLzhAdd]);
  EXPECT_EQ(c.archiverCommands[kUc2List], kDefaultArchiverCommands[kUc2List]);

  // The door reads what was written.
  const DoorConfig door = readDoorConfig(dir.path().string()).value();
  EXPECT_EQ(door.archiverCommands, c.archiverCommands);
  EXPECT_EQ(door.bbsIdName, "MOSSL");
}

TEST_F(MxconfigTest, UpgradeKeepsTheSysopsSettingsAndResetsTheLines) {
  StandIn("zip");
  DoorConfig old = FreshConfig();
  // One below the 51 that the program writes, which is what brings up the upgrade notice.
  old.version = 50;
  old.bbsHomeDir = "/srv/wc/";
  old.maxReadLines = 300;
  old.bbsIdName = "ABC";
  old.virusScanCommand = "/usr/bin/scan #PATH#";
  old.archiverCommands[kZipArchive] = "/old/zip #ARCHIVE#";
  old.downloadLevels.Set(3);
  old.sysopLevels.Set(700);
  WriteConfig(old);

  auto s = Start();
  Expect(*s, "UPGRADING");
  EXPECT_FALSE(s->FindOnSysop("FIRST TIME SETUP HELP"));
  // The closing lines come last: once they show, every result row above
  // them has reached the terminal.
  Press(*s, kEsc, "would be required for such a configuration.");
  EXPECT_EQ(At(*s, {.row = 7, .col = 6}, 23), "FOUND: zip          -> ");
  Press(*s, kEnter, "Download security setup");
  QuitWithoutMakewild(*s);

  const DoorConfig c = StoredConfig();
  EXPECT_EQ(c.version, 51);
  EXPECT_EQ(c.bbsHomeDir, "/srv/wc/");
  EXPECT_EQ(c.maxReadLines, 300);
  EXPECT_EQ(c.bbsIdName, "ABC");
  // The virus scan command is reset along with the archiver lines, although the sysop had set it.
  EXPECT_EQ(c.virusScanCommand, "");
  // An upgrade replaces even a line of the sysop's own, here /old/zip; a scan of a configuration
  // that is already current keeps such lines.
  EXPECT_EQ(c.archiverCommands[kZipArchive], BinDir() + "zip -q -X #ARCHIVE# -@ < #FILENAME#");
  EXPECT_EQ(c.archiverCommands[kArjExtract], kDefaultArchiverCommands[kArjExtract]);
  EXPECT_EQ(c.downloadLevels, old.downloadLevels);
  EXPECT_EQ(c.sysopLevels, old.sysopLevels);
}

TEST_F(MxconfigTest, MissingHelpFileIsReportedAndTheSearchStillRuns) {
  fs::remove(dir / "MXCONFIG.HLP");
  auto s = Start();
  Expect(*s, "Cannot find help file: MXCONFIG.HLP");
  // Closing the message leads on to the search, so a missing help file costs only the help text.
  // F1 in the menu below brings the same message again.
  Press(*s, kEnter, "SEARCHING PATH FOR ARCHIVERS");
  Press(*s, kEnter, "MAIN MENU");
  Press(*s, kF1, "Cannot find help file: MXCONFIG.HLP");
  Press(*s, kEnter, "General configuration items");
  QuitWithoutMakewild(*s);
  EXPECT_EQ(ConfigBytes().size(), 1964u);
}

TEST_F(MxconfigTest, HelpShowsTheTopicOfTheScreen) {
  WriteConfig(FreshConfig());
  auto s = Start();
  Expect(*s, "Quit and save");
  Press(*s, kF1, " HELP ");
  // The topic from its heading line to the next "$" line.
  const auto heading = s->FindOnSysop("MAIN MENU");
  ASSERT_TRUE(heading);
  EXPECT_EQ(heading->row, 5) << "the heading is the list's first row";
  EXPECT_TRUE(s->FindOnSysop("General configuration items"));
  EXPECT_FALSE(s->FindOnSysop("HOME DIRECTORY"));
  s->SysopTypes(kEsc);
  WaitGone(*s, " HELP ");
  QuitWithoutMakewild(*s);
}

TEST_F(MxconfigTest, TooSmallTerminalIsRefusedWithoutTouchingAnything) {
  // One row short of the 24 that the program asks for, with the width just enough.
  auto s = Start({.rows = 23, .cols = 80});
  EXPECT_EQ(s->WaitExit(), 1);
  EXPECT_TRUE(s->FindOnSysop("needs at least 80 x 24")) << s->SysopText();
  EXPECT_FALSE(dir.Exists(kConfigFileName));
}

TEST_F(MxconfigTest, TruncatedConfigurationStopsBeforeAnyScreen) {
  // One byte short of the 1964-byte record, the closest case that must still be refused.
  const std::string cut(1963, 'x');
  dir.Write(kConfigFileName, cut);
  auto s = Start();
  // The program exits with 0 here, so the refusal shows only in the status text.
  EXPECT_EQ(s->WaitExit(), 0);
  const std::string text = s->SysopText();
  EXPECT_NE(text.find("Unable to properly open MOSSLYNX.CFG. Please delete your old copy of"), std::string::npos);
  EXPECT_NE(text.find("Status = Old or unusable MOSSLYNX.CFG file found"), std::string::npos) << text;
  EXPECT_EQ(dir.Read(kConfigFileName), cut);
}

TEST_F(MxconfigTest, SaveInReadOnlyDirectoryKeepsTheOldFile) {
  // Permissions bind only an ordinary user: as root the run drops to nobody.
  std::vector<std::string> wrap;
  if (::geteuid() == 0) {
    ASSERT_EQ(::access("/usr/bin/setpriv", X_OK), 0) << "util-linux's setpriv is needed to run as nobody";
    // Start() makes the first entry the program and appends mxconfig as the last argument. The
    // path is absolute because the session's PATH holds only `bin`, and without --clear-groups the
    // process would keep root's supplementary groups.
    wrap = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  DoorConfig c = FreshConfig();
  c.bbsIdName = "OLD";
  WriteConfig(c);
  const std::string before = ConfigBytes();
  // This has to follow WriteConfig, which needs to create the file in this directory.
  fs::permissions(dir.path(), fs::perms(0555));  // r-x for all: nobody may enter
  auto s = Start({}, wrap);
  Expect(*s, "Quit and save");
  Press(*s, kEsc, "Unable to save MOSSLYNX.CFG: Permission denied");
  Press(*s, kEnter, "MOSSLYNX.CFG was not saved. What now?");
  // Back to the menu, and again; then leave without saving.
  Press(*s, kEnter, "Quit and save");
  Press(*s, kEsc, "Unable to save MOSSLYNX.CFG");
  Press(*s, kEnter, "Quit without saving");
  // The dialog opens with its bar on the way back to the menu, which a plain Enter took the first
  // time, so the bar must be moved before Enter means leaving.
  Choose(*s, "Quit without saving");
  s->SysopTypes(kEnter);
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_NE(s->SysopText().find("Status = MOSSLYNX.CFG not saved: Permission denied"), std::string::npos)
      << s->SysopText();
  // Deleting entries needs write permission on their directory, so it is given back before the
  // test ends.
  fs::permissions(dir.path(), fs::perms(0755));
  EXPECT_EQ(ConfigBytes(), before);
}

TEST_F(MxconfigTest, HangUpOrSigtermEndsWithoutSaving) {
  WriteConfig(FreshConfig());
  const std::string before = ConfigBytes();
  for (const auto& [sig, status] : {std::pair{SIGTERM, "Terminated by SIGTERM"}, std::pair{SIGHUP, "Terminal hung up"}}) {
    SCOPED_TRACE(status);
    auto s = Start();
    Expect(*s, "Quit and save");
    Press(*s, kEnter, " General Configuration ");
    // Waiting for the typed text makes sure that an unsaved edit is pending when the signal
    // arrives.
    Press(*s, "QQ", "QQ");
    ::kill(s->pid(), sig);
    // By default either signal would kill the process, so exit code 0 shows that the program
    // caught it and ended in its own way.
    EXPECT_EQ(s->WaitExit(), 0);
    EXPECT_NE(s->SysopText().find(std::string("Status = ") + status + ", MOSSLYNX.CFG not saved"), std::string::npos)
        << s->SysopText();
    // This sequence leaves the alternate screen. It is looked for in the raw bytes because the
    // emulator acts on it and does not show it as text.
    EXPECT_NE(s->SysopBytes().rfind("\x1b[?1049l"), std::string::npos) << "the terminal is given back";
    EXPECT_EQ(ConfigBytes(), before);
  }
}

}  // namespace
}  // namespace mx::test
