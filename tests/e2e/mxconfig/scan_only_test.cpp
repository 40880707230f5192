// mxconfig --scan-only: the first-run configuration without screens, and
// the terminal the interactive program leaves behind.
#include "mxconfig_run.h"
#include "platform/process.h"

namespace mx::test {
namespace {

// The scripted runs go through a shell, and the tests read the captured output, the exit code and
// the stored record. The tests with a session check instead what the interactive program leaves on
// the terminal and on disk. A configuration written before the start takes such a session straight
// to the main menu. File contents are compared after the process has ended, so a save cannot still
// be under way.
TEST_F(MxconfigTest, ScanOnlyWritesTheFirstRunConfigurationAfterTheSearch) {
  StandIn("zip");
  StandIn("arj");
  const std::string out = (dir / "out.txt").string();
  ProcessOptions o;
  o.directory = "/";
  const std::string cmd = "PATH=" + ShellQuote(bin.string()) + " " + ShellQuote((dir / "mxconfig").string()) +
                          " --scan-only " + ShellQuote(dir.path().string()) +
                          " --sysop 1 --download 0 --download 2 --work-dir /var/tmp --max-read-lines 40 > " +
                          ShellQuote(out);
  ASSERT_TRUE(RunProcess(cmd, o).ExitedWith(0)) << dir.Read("out.txt");
  const std::string text = dir.Read("out.txt");
  EXPECT_NE(text.find("NOT FOUND: 7z\n"), std::string::npos) << text;
  EXPECT_NE(text.find("FOUND: zip          -> " + BinDir() + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find(dir.path().string() + "/MOSSLYNX.CFG written"), std::string::npos) << text;

  const DoorConfig c = StoredConfig();
  EXPECT_EQ(c.version, 51);
  EXPECT_EQ(c.doorDir, dir.path().string());
  EXPECT_EQ(c.archiverCommands[kZipArchive], BinDir() + "zip -q -X #ARCHIVE# -@ < #FILENAME#");
  EXPECT_EQ(c.archiverCommands[kArjAdd], BinDir() + "arj a -y -e -2d #ARCHIVE# #FILENAME#");
  // No 7z is on the PATH, so ZIP extraction keeps its default line, while the zip and arj lines
  // gain the directory.
  EXPECT_EQ(c.archiverCommands[kZipExtract], kDefaultArchiverCommands[kZipExtract]);
  EXPECT_EQ(c.workDir, "/var/tmp");
  EXPECT_EQ(c.maxReadLines, 40);
  // A level n is bit n % 8 of byte n / 8, lowest bit first: level 1 gives 0x02, and levels 0 and 2
  // give 0x01 + 0x04 = 0x05. The second --download thus adds to the first and does not replace it.
  EXPECT_EQ(c.sysopLevels.bytes[0], 0x02);
  EXPECT_EQ(c.downloadLevels.bytes[0], 0x05);

  // The empty last case leaves out the directory as well, so --scan-only stands there without its
  // argument.
  for (const char* bad : {" --sysop", " --sysop x", " --colour 1", ""}) {
    SCOPED_TRACE(bad);
    const std::string line = ShellQuote((dir / "mxconfig").string()) + " --scan-only" +
                             (*bad ? " " + ShellQuote(dir.path().string()) + bad : std::string()) + " 2>/dev/null";
    EXPECT_TRUE(RunProcess(line, o).ExitedWith(2));
  }
}

TEST_F(MxconfigTest, WithoutATerminalItPointsToTheScriptedForm) {
  const std::string err = (dir / "err.txt").string();
  ProcessOptions o;
  o.directory = dir.path().string();
  // With /dev/null on input and output neither is a terminal, so the screens cannot run. The
  // relative program path works because the command starts in `dir`.
  EXPECT_TRUE(RunProcess("./mxconfig </dev/null >/dev/null 2>" + ShellQuote(err), o).ExitedWith(1));
  EXPECT_NE(dir.Read("err.txt").find("mxconfig --scan-only DIR"), std::string::npos) << dir.Read("err.txt");
  EXPECT_FALSE(dir.Exists(kConfigFileName));
}

TEST_F(MxconfigTest, CtrlCEndsWithoutSavingAndGivesTheTerminalBack) {
  DoorConfig c = FreshConfig();
  WriteConfig(c);
  const std::string before = ConfigBytes();
  auto s = Start();
  Expect(*s, "Quit and save");
  Press(*s, kEnter, " General Configuration ");
  Press(*s, "QQ", "QQ");
  s->SysopTypes("\x03");
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_NE(s->SysopText().find("Status = Interrupted by Ctrl-C, MOSSLYNX.CFG not saved"), std::string::npos)
      << s->SysopText();
  EXPECT_EQ(ConfigBytes(), before);
  const std::string bytes = s->SysopBytes();
  const auto left = bytes.rfind("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos) << "the alternate screen is left";
  // The search starts at the last switch to the alternate screen, so a cursor sequence sent before
  // the screens were drawn does not count.
  EXPECT_NE(bytes.find("\x1b[?25h", bytes.rfind("\x1b[?1049h")), std::string::npos) << "the cursor is shown again";
}

TEST_F(MxconfigTest, LargerTerminalShowsTheScreenAtTheTopLeft) {
  DoorConfig c = FreshConfig();
  WriteConfig(c);
  auto s = Start({.rows = 30, .cols = 100});
  Expect(*s, "Quit and save");
  EXPECT_EQ(At(*s, {.row = 2, .col = 35}, 12), "MXCONFIG 5.1");
  // 0xB8 is the upper right corner in code page 437: the frame still ends at column 80 of the 100.
  EXPECT_EQ(At(*s, {.row = 1, .col = 80}, 1), "\xB8");
  EXPECT_EQ(At(*s, {.row = 1, .col = 81}, 20), std::string(20, ' ')) << "right of the grid stays clear";
  EXPECT_EQ(At(*s, {.row = 26, .col = 1}, 100), std::string(100, ' ')) << "below the grid stays clear";
  // "Quit and save" does what Esc does.
  s->SysopTypes("\x1b[F");
  // The End key has put the bar on the menu's last entry, so Enter takes "Quit and save".
  // QuitWithoutMakewild is not used, as it would leave by Esc.
  Press(*s, kEnter, "No Wildcat home directory: rights come from MXRIGHTS.TXT");
  s->SysopTypes(kEnter);
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_EQ(ConfigBytes().size(), 1964u);
}

TEST_F(MxconfigTest, LongerConfigurationIsWrittenBackAsOneRecord) {
  DoorConfig c = FreshConfig();
  c.bbsIdName = "LONG";
  const auto bytes = EncodeDoorConfig(c);
  // 1964 bytes and 36 more make 2000. A longer file is accepted and its first record used, whereas
  // a shorter one is refused.
  dir.Write(kConfigFileName, std::string(bytes.begin(), bytes.end()) + std::string(36, 'z'));
  auto s = Start();
  Expect(*s, "Quit and save");
  QuitWithoutMakewild(*s);
  EXPECT_EQ(ConfigBytes(), std::string(bytes.begin(), bytes.end()));
}

}  // namespace
}  // namespace mx::test
