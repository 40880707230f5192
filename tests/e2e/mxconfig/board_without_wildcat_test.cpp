// mxconfig on a board without Wildcat files, started where a sysop starts
// it, and its scripted form on a configuration that already holds the
// sysop's settings.
#include <sys/stat.h>

#include "mxconfig_run.h"
#include "platform/process.h"
#include "shared/rights_file.h"

namespace mx::test {
namespace {

// The interactive tests type keys into mxconfig on a pseudo-terminal, wait for the text that each
// step must bring up, and judge the outcome by the files left in `dir`. They end through
// QuitWithoutMakewild, which waits for the exit, so the final file checks see finished writes. The
// ScanOnly tests run the same program through a shell and judge its exit code, its captured output
// and the stored record. In both forms the starting files have to be in place before the program
// starts, since they decide which screens or messages follow.
TEST_F(MxconfigTest, RightsScreenWritesMxrightsWholeAndTakesDigitsOnly) {
  WriteConfig(FreshConfig());
  dir.Write("MXRIGHTS.TXT", "SysopLevel = 90\n");
  auto s = Start();
  Expect(*s, "Quit and save");
  Choose(*s, "Rights by security level");
  Press(*s, kEnter, "Download level");
  EXPECT_EQ(At(*s, {.row = 9, .col = 24}, 5), "90   ") << "the file's level is shown";
  Press(*s, kF1, "RIGHTS BY SECURITY LEVEL");
  s->SysopTypes(kEsc);
  WaitGone(*s, " HELP ");
  // Sysop level: "90" cleared, "x7y5" typed: only the digits are taken.
  Press(*s, "\x1b[F\x7f\x7f" "x7y5", "75   ");
  MoveToField(*s, "Download level");
  Press(*s, "2a0", "20   ");
  // Esc closes only the form here. The edits stay in the program until QuitWithoutMakewild sends
  // the menu's own Esc, which saves.
  Press(*s, kEsc, "Quit and save");
  EXPECT_FALSE(dir.Exists("MXRIGHTS.TXT.new")) << "nothing written before the save";
  EXPECT_EQ(dir.Read("MXRIGHTS.TXT"), "SysopLevel = 90\n");
  QuitWithoutMakewild(*s);
  // DownloadLevel was not in the file at the start, so reading 20 back shows that the save adds a
  // level and does not merely patch the line it found.
  const auto t = LoadLevelThresholds(dir.path().string()).value();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->sysop, 75);
  EXPECT_EQ(t->download, 20);
}

TEST_F(MxconfigTest, UnchangedRightsFileIsNotRewrittenAndAnUnreadableOneIsShown) {
  WriteConfig(FreshConfig());
  const std::string own = "# mine\nDownloadLevel = 5\nDownloadLevel = 6\n";
  dir.Write("MXRIGHTS.TXT", own);
  auto s = Start();
  Expect(*s, "Quit and save");
  Choose(*s, "Rights by security level");
  Press(*s, kEnter, "MXRIGHTS.TXT line 3: \"DownloadLevel\" given twice");
  s->SysopTypes(kEsc);
  // The form must be gone before the quit helper types its Esc, or that key could reach the form
  // instead of the menu.
  WaitGone(*s, "Download level");
  QuitWithoutMakewild(*s);
  EXPECT_EQ(dir.Read("MXRIGHTS.TXT"), own) << "the sysop's own file stays unless the levels are edited";
}

TEST_F(MxconfigTest, MaxReadLinesTakesDigitsOnly) {
  WriteConfig(FreshConfig());
  auto s = Start();
  Expect(*s, "Quit and save");
  Press(*s, kEnter, " General Configuration ");
  MoveToField(*s, "Max read lines");
  // End, then one Backspace, then seven characters of which only 4 and 2 are digits; the blanks
  // after 42 show that nothing else was taken. The literal is split because a, b and c are hex
  // digits and would otherwise be read as part of the \x7f escape.
  Press(*s, "\x1b[F\x7f" "abc-4x2", "42    ");
  Press(*s, kEsc, "Quit and save");
  QuitWithoutMakewild(*s);
  EXPECT_EQ(StoredConfig().maxReadLines, 42);
}

TEST_F(MxconfigTest, HelpFileThatIsAPipeDoesNotHangTheProgram) {
  WriteConfig(FreshConfig());
  fs::remove(dir / "MXCONFIG.HLP");
  // Opening a pipe for reading blocks until some process opens it for writing, and none does here.
  // The regular file from SetUp has to be removed first, as mkfifo fails on an existing name.
  ASSERT_EQ(::mkfifo((dir / "MXCONFIG.HLP").c_str(), 0644), 0);
  auto s = Start();
  Expect(*s, "Quit and save");
  Press(*s, kF1, "Cannot find help file: MXCONFIG.HLP");
  s->SysopTypes(kEnter);
  QuitWithoutMakewild(*s);
}

TEST_F(MxconfigTest, StartedElsewhereItUsesItsOwnHelpAndTheDoorsDirectory) {
  // The door beside mxconfig: the configuration belongs there, not in the
  // directory the sysop happens to be in.
  dir.Write("mosslynx", "#!/bin/sh\n");
  fs::permissions(dir / "mosslynx", fs::perms(0755));
  TempDir elsewhere("cwd");
  // Start() would run the program in `dir`, so the options are built by hand to give it another
  // working directory.
  DoorOptions o;
  o.program = dir / "mxconfig";
  o.workingDirectory = elsewhere.path();
  o.env["PATH"] = bin.string();
  DoorSession s(o);
  // `elsewhere` holds no help file, so this text can only come from the copy beside the program.
  Expect(s, "FIRST TIME SETUP HELP");
  Press(s, kEsc, "would be required for such a configuration.");
  Press(s, kEnter, "Quit and save");
  QuitWithoutMakewild(s);
  EXPECT_NE(s.SysopText().find("Configuration file saved: " + (dir / "MOSSLYNX.CFG").string()), std::string::npos)
      << s.SysopText();
  EXPECT_TRUE(dir.Exists(kConfigFileName));
  EXPECT_FALSE(elsewhere.Exists(kConfigFileName));
}

// --- the scripted form ---

class ScanOnly : public MxconfigTest {
 protected:
  // mxconfig --scan-only on the door's directory with `args`; its exit code,
  // standard output in `out` and standard error in `err`.
  int Run(const std::string& args) {
    ProcessOptions o;
    o.directory = "/";
    // The assignment before the command sets PATH for mxconfig alone. `args` goes to the shell
    // unquoted, so callers quote their own paths and can pass an empty argument as ''.
    const std::string cmd = "PATH=" + ShellQuote(bin.string()) + " " + ShellQuote((dir / "mxconfig").string()) +
                            " " + args + " >" + ShellQuote((dir / "out.txt").string()) + " 2>" +
                            ShellQuote((dir / "err.txt").string());
    const ProcessResult r = RunProcess(cmd, o);
    // The shell truncates both files at each run, so `out` and `err` hold the latest run's text
    // and nothing from an earlier one.
    out = dir.Read("out.txt");
    err = dir.Read("err.txt");
    // Death by a signal or another exit code becomes -1, which no test expects, so a crash cannot
    // pass for a refusal.
    return r.ExitedWith(0) ? 0 : r.ExitedWith(1) ? 1 : r.ExitedWith(2) ? 2 : -1;
  }
  std::string Dir() const { return ShellQuote(dir.path().string()); }
  std::string out, err;
};

TEST_F(ScanOnly, ExistingConfigurationKeepsEverySettingAndLocatesWhatIsStillMissing) {
  StandIn("zip");
  DoorConfig c = FreshConfig();
  c.bbsHomeDir = "/srv/wc/";
  c.virusScanCommand = "/usr/bin/clamscan -i #PATH# >REPORT.TXT";
  c.maxReadLines = 300;
  c.bbsIdName = "ABC";
  c.sysopLevels.Set(7);
  c.archiverCommands[kArjExtract] = "/opt/arj e #ARCHIVE# #FILENAME#";  // the sysop's own line
  WriteConfig(c);
  ASSERT_EQ(Run("--scan-only " + Dir() + " --download 2"), 0) << err;
  EXPECT_NE(out.find("FOUND: zip"), std::string::npos) << out;
  EXPECT_NE(out.find("MOSSLYNX.CFG updated"), std::string::npos) << out;
  const DoorConfig after = StoredConfig();
  EXPECT_EQ(after.bbsHomeDir, "/srv/wc/");
  EXPECT_EQ(after.virusScanCommand, c.virusScanCommand);
  EXPECT_EQ(after.maxReadLines, 300);
  EXPECT_EQ(after.bbsIdName, "ABC");
  EXPECT_TRUE(after.sysopLevels.Contains(7));
  EXPECT_TRUE(after.downloadLevels.Contains(2)) << "an option given changes what it names";
  EXPECT_EQ(after.archiverCommands[kArjExtract], c.archiverCommands[kArjExtract]);
  // This line was still the default when the scan began, so it gains the directory of the zip that
  // was found; the ARJ line above had been changed by the sysop and stays as it was.
  EXPECT_EQ(after.archiverCommands[kZipArchive], BinDir() + "zip -q -X #ARCHIVE# -@ < #FILENAME#");
}

TEST_F(ScanOnly, UnreadableConfigurationIsRefusedUnlessForcedAndThenKept) {
  const std::string cut(1000, 'x');
  dir.Write(kConfigFileName, cut);
  // Exit code 1 means that the existing file is refused; a wrong command line gives 2.
  EXPECT_EQ(Run("--scan-only " + Dir()), 1);
  EXPECT_NE(err.find("--force"), std::string::npos) << err;
  EXPECT_EQ(ConfigBytes(), cut);
  EXPECT_EQ(Run("--scan-only " + Dir() + " --force"), 0) << err;
  EXPECT_EQ(dir.Read("MOSSLYNX.BAK"), cut);
  EXPECT_EQ(ConfigBytes().size(), kDoorConfigSize);
}

TEST_F(ScanOnly, DirectoryHoldingAMacroIsRefusedAsUnusable) {
  // An entry named `cd ..;>P` must never land outside the quotes.
  fs::create_directories(bin / "h#FILENAME#");
  // The temporary stream closes at the end of the statement, so the script is complete before its
  // mode is changed and the search meets it.
  std::ofstream(bin / "h#FILENAME#" / "arj") << "#!/bin/sh\nexit 0\n";
  fs::permissions(bin / "h#FILENAME#" / "arj", fs::perms(0755));
  // Run() fixes PATH to `bin`, while this search has to meet the odd directory, so the command is
  // built here.
  ProcessOptions o;
  o.directory = "/";
  const std::string cmd = "PATH=" + ShellQuote((bin / "h#FILENAME#").string()) + " " +
                          ShellQuote((dir / "mxconfig").string()) + " --scan-only " + Dir() + " >" +
                          ShellQuote((dir / "out.txt").string());
  ASSERT_TRUE(RunProcess(cmd, o).ExitedWith(0));
  const std::string text = dir.Read("out.txt");
  EXPECT_NE(text.find("UNUSABLE: arj -> " + (bin / "h#FILENAME#").string() + "/"), std::string::npos) << text;
  EXPECT_NE(text.find("\"#\" or a quote in the directory"), std::string::npos) << text;
  const DoorConfig c = StoredConfig();
  // A located line is the directory followed by the command, so #FILENAME# inside the directory
  // would itself count as a macro. All five ARJ lines therefore keep their defaults, although an
  // executable arj exists.
  for (int slot : {kArjExtract, kArjArchive, kArjInteg, kArjDelete, kArjAdd})
    EXPECT_EQ(c.archiverCommands[static_cast<std::size_t>(slot)], kDefaultArchiverCommands[static_cast<std::size_t>(slot)]);
}

TEST_F(ScanOnly, HelpVersionAndWrongNumbers) {
  EXPECT_EQ(Run("--help"), 0);
  EXPECT_NE(out.find("mxconfig --scan-only DIR"), std::string::npos) << out;
  EXPECT_EQ(err, "");
  EXPECT_EQ(Run("--version"), 0);
  EXPECT_EQ(out, "mxconfig (MXCONFIG 5.1)\n");
  // In order: a trailing letter, a negative number, an empty number, a well-formed level refused
  // for its size, and an unknown option.
  for (const char* bad : {"--max-read-lines 12x", "--max-read-lines -5", "--sysop ''", "--download 1008", "--bogus"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Run("--scan-only " + Dir() + " " + bad), 2);
    EXPECT_NE(err.find("usage:"), std::string::npos);
  }
  EXPECT_FALSE(dir.Exists(kConfigFileName)) << "a refused command line writes nothing";
}

}  // namespace
}  // namespace mx::test
