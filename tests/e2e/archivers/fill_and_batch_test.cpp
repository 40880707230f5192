// Command-line filling (every value one quoted shell word), the list file
// and the exit-level batch file, run through a real shell.
#include <gtest/gtest.h>

#include "archiver_fixture.h"

namespace mx::test {
namespace {

// Values that would each do something else than name a file if they
// reached the shell unquoted.
const std::vector<std::string> kHostile = {
    "plain.txt",      "two words",        "a'b",          "'",          "''\\'",
    "\"q\"",          "$(touch PWNED)",   "`touch PWNED`", "$HOME",     "${IFS}x",
    ";touch PWNED;",  "a|touch PWNED",    "a&&touch PWNED", "*",        "?.T[XY]T",
    "-rf",            "--help",           "!x",           "~root",      "back\\slash",
    "tab\there",      "new\nline",        "#FILENAME#",   "#ARCHIVE#",  "\x01\xff CP437 \xb3",
};

TEST(FillCommandLine, EveryValueReachesTheProgramAsOneExactWord) {
  TempDir dir{kNeedsQuoting};
  for (const std::string& v : kHostile) {
    SCOPED_TRACE(v);
    auto line = FillExtractLine("printf '%s|' #ARCHIVE# > out; printf '%s' #FILENAME# >> out", "/arc dir/t.zip", v);
    ASSERT_TRUE(line);
    auto r = DoorRun(dir.path(), *line);
    ASSERT_TRUE(r.ExitedWith(0)) << *line;
    EXPECT_EQ(ReadFile(dir / "out"), "/arc dir/t.zip|" + v);
  }
  for (auto& e : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(e.path().filename(), "out") << "a value ran as a command";
  }
}

TEST(FillCommandLine, FirstOccurrenceOnlyAndValuesAreNeverRefilled) {
  // A value holding a macro name is not taken for the macro a later fill
  // looks for, whatever the order of the macros in the line.
  EXPECT_EQ(*FillExtractLine("x #ARCHIVE# #FILENAME# #FILENAME#", "/p/#FILENAME#", "N"),
            "x '/p/#FILENAME#' 'N' #FILENAME#");
  EXPECT_EQ(*FillExtractLine("x #FILENAME# #ARCHIVE#", "/p/a.zip", "#ARCHIVE#"), "x '#ARCHIVE#' '/p/a.zip'");
  EXPECT_EQ(*FillListLine("arj a #ARCHIVE# !#FILENAME#", "/d/N.ARJ"), "arj a '/d/N.ARJ' !'MOSSLYNX.LST'");
  EXPECT_EQ(*FillUc2ListLine("UC ^#TEMPFILE# ~D #ARCHIVE#", "/d/a.uc2", "UC2$TEMP.MX"),
            "UC ^'UC2$TEMP.MX' ~D '/d/a.uc2'");
  EXPECT_EQ(*FillVirusScanLine("scan #PATH#", "/w/MX$WORK.1"), "scan '/w/MX$WORK.1'");
  // Macros are case-sensitive; an absent one leaves the line as it is.
  EXPECT_EQ(*FillTestLine("t #archive#", "/a"), "t #archive#");
}

TEST(FillCommandLine, MacrosSharingACharacterAreFoundInTheSysopsLineOnly) {
  // A typo that lets two macros share their "#": the places are taken from
  // the line as written, so a value holding the other macro's name is never
  // filled into, and no part of a value reaches the shell unquoted.
  EXPECT_EQ(*FillExtractLine("x #FILENAME#ARCHIVE# y", "/p/#FILENAME#", "$(id -un)"), "x '$(id -un)'ARCHIVE# y");
  EXPECT_EQ(*FillExtractLine("x #ARCHIVE#FILENAME# y", "/p/#FILENAME#", "$(id -un)"), "x '/p/#FILENAME#'FILENAME# y");
  // An overlapped occurrence does not count; a later whole one does.
  EXPECT_EQ(*FillExtractLine("#FILENAME#ARCHIVE# #ARCHIVE#", "/d/a#ARCHIVE#", "#FILENAME#"),
            "'#FILENAME#'ARCHIVE# '/d/a#ARCHIVE#'");

  TempDir dir{kNeedsQuoting};
  auto line = FillExtractLine("printf '%s|' #FILENAME#ARCHIVE# > out", "/p/#FILENAME#/$(touch PWNED)", "$(touch PWNED)");
  ASSERT_TRUE(line);
  ASSERT_TRUE(DoorRun(dir.path(), *line).ExitedWith(0)) << *line;
  EXPECT_EQ(ReadFile(dir / "out"), "$(touch PWNED)ARCHIVE#|");
  EXPECT_FALSE(fs::exists(dir / "PWNED")) << *line;
}

TEST(FillCommandLine, PathsAlwaysCarryADirectory) {
  // No path can start with "-" (an option), and every path can be split at
  // its last "/".
  EXPECT_EQ(*FillAddLine("a #ARCHIVE# #FILENAME#", "/d/x.zip", "-rf"), "a '/d/x.zip' './-rf'");
  EXPECT_EQ(*FillAddLine("a #ARCHIVE# #FILENAME#", "/d/x.zip", "sub/F.TXT"), "a '/d/x.zip' './sub/F.TXT'");
  EXPECT_EQ(*FillAddLine("a #ARCHIVE# #FILENAME#", "/d/x.zip", "/F.TXT"), "a '/d/x.zip' '/./F.TXT'");
  EXPECT_EQ(*FillAddLine("a #ARCHIVE# #FILENAME#", "/d/x.zip", "/u/F.TXT"), "a '/d/x.zip' '/u/F.TXT'");
}

TEST(FillCommandLine, ALineThatWouldNotFitIsRefusedNotCut) {
  // Far past DOS's 255 characters is fine; past what Linux takes as one
  // argument the line is refused, never cut.
  const std::string name(kCommandLineMax - 40, 'n');
  EXPECT_TRUE(FillExtractLine("7z e -y #ARCHIVE# #FILENAME#", "/a.zip", std::string(300, 'n')));
  EXPECT_TRUE(FillExtractLine("7z e #FILENAME#", "/a.zip", name));
  EXPECT_FALSE(FillExtractLine("7z e -y #ARCHIVE# #FILENAME#", "/a.zip", name + std::string(40, 'n')));
}

TEST(ListFile, OneNameALineWithLineFeeds) {
  TempDir dir{kNeedsQuoting};
  auto list = ListFile::Create(dir.str());
  ASSERT_TRUE(list);
  EXPECT_TRUE(Ok(list->Add("A.TXT")));
  EXPECT_TRUE(Ok(list->Add("-x y'z.TXT")));
  EXPECT_FALSE(Ok(list->Add("CR\r.TXT")));
  EXPECT_FALSE(Ok(list->Add("LF\n.TXT")));
  EXPECT_FALSE(Ok(list->Add("")));
  EXPECT_EQ(list->Count(), 2);
  Ok(list->Close());
  EXPECT_EQ(ReadFile(dir / "MOSSLYNX.LST"), "A.TXT\n-x y'z.TXT\n");
  EXPECT_FALSE(ListFile::Create((dir / "missing").string()));
}

TEST(BatchFile, ExitLevelIsTheLastExitCodeCappedAtFive) {
  TempDir dir{kNeedsQuoting};
  fs::path work = dir / "MX$WORK.7";  // "$" in the directory and the script's name
  fs::create_directory(work);
  RunSettings settings;
  settings.workDir = work.string();
  CommandHook hook = MakeCommandHook(settings);
  // A marker left from before must not count.
  WriteFile(work / "ERRLEV3.TMP", "");
  for (auto [code, level] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {3, 3}, {5, 5}, {7, 5}, {255, 5}}) {
    SCOPED_TRACE(code);
    {
      auto batch = Ok(BatchFile::Create(work.string()));
      ASSERT_TRUE(batch);
      Ok(batch->AddLine("echo ran > ran.txt"));
      Ok(batch->AddLine("sh -c 'exit " + std::to_string(code) + "'"));
      ASSERT_TRUE(Ok(batch->Run(hook)));
      EXPECT_EQ(batch->ExitLevel(), level);
      EXPECT_TRUE(fs::exists(work / "$MXTMP.BAT"));
    }
    EXPECT_EQ(ReadFile(work / "ran.txt"), "ran\n");
    fs::remove(work / "ran.txt");
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(work)) left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << "markers and $MXTMP.BAT are gone, found " << left.front();
  }
  // A program killed by a signal counts as failed.
  auto batch = Ok(BatchFile::Create(work.string()));
  Ok(batch->AddLine("sh -c 'kill -KILL $$'"));
  ASSERT_TRUE(Ok(batch->Run(hook)));
  EXPECT_EQ(batch->ExitLevel(), 5);
}

TEST(BatchFile, StoppedOrUnstartableRunsGiveNoLevel) {
  TempDir dir{kNeedsQuoting};
  RunSettings s;
  s.workDir = dir.str();
  s.keepRunning = [] { return false; };
  auto batch = Ok(BatchFile::Create(dir.str()));
  Ok(batch->AddLine("sleep 30"));
  EXPECT_FALSE(Ok(batch->Run(MakeCommandHook(s))));
  EXPECT_EQ(batch->ExitLevel(), 0);

  auto never = Ok(BatchFile::Create(dir.str()));
  Ok(never->AddLine("true"));
  EXPECT_FALSE(Ok(never->Run([](std::string_view, bool) { return ProcessResult{}; })));
  EXPECT_FALSE(Ok(BatchFile::Create((dir / "missing").string())));
}

}  // namespace
}  // namespace mx::test
