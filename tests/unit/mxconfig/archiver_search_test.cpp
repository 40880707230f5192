// The archiver search: which program a line runs, where it is found, and
// what the located line looks like.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "mxconfig/archiver_search.h"
#include "support/temp_dir.h"

namespace mx::test {
namespace {

TEST(ProgramOfLine, FindsTheArchiverBehindHelpers) {
  struct Case {
    const char* line;
    const char* program;
    std::size_t offset;
  };
  const Case cases[] = {
      {"!7z e -y #ARCHIVE#", "7z", 1},
      {"zip -q #ARCHIVE#", "zip", 0},
      {"!xargs -r -d '\\n' jlha a #ARCHIVE# < #FILENAME#", "jlha", 18},
      {"!xargs -- jlha d x", "jlha", 10},
      {"!sh -c 'cd \"${0%/*}\"&&jlha a \"$1\" \"${0##*/}\"' #FILENAME# #ARCHIVE#", "jlha", 22},
      {"!sh -c 'exec unar \"$0\"' #ARCHIVE#", "unar", 13},
      // Set-up commands in front of the archiver: cd and assignments.
      {"!f=#FILENAME#;cd \"${f%/*}\"&&jlha a #ARCHIVE# \"${f##*/}\"", "jlha", 28},
      {"cd /tmp && X=1; exec arj t #ARCHIVE#", "arj", 21},
      {"!f=1", "", 0},
      {"!/usr/bin/arj t #ARCHIVE#", "/usr/bin/arj", 1},
      {"!'my zip' #ARCHIVE#", "my zip", 1},
      {"!", "", 0},
      {"! zip", "zip", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const LineProgram p = ProgramOfLine(c.line);
    EXPECT_EQ(p.name, c.program);
    if (*c.program) {
      EXPECT_EQ(p.offset, c.offset);
    }
  }
}

class Search : public ::testing::Test {
 protected:
  void Program(const std::string& dir, const std::string& name, mode_t mode = 0755) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/" + name) << "#!/bin/sh\n";
    ::chmod((dir + "/" + name).c_str(), mode);
  }
  PathSearch Where(const std::string& path) const { return {cwd, progDir, path, false, true}; }

  // A short name, so that the default lines keep within 67 characters once
  // located.
  test::TempDir root{"s"};
  std::string cwd = root.File("door");
  std::string progDir = root.File("prog");
  std::string a = root.File("a"), b = root.File("b");
};

TEST_F(Search, OrderCurrentThenProgramDirThenPathSkippingEmptyAndNonPrograms) {
  Program(b, "zip");
  Program(a, "zip", 0644);  // not executable: passed over
  std::string line = "!zip -q #ARCHIVE#";
  SearchResult r = LocateLine(line, Where(":" + a + "::" + b));
  EXPECT_EQ(r.outcome, SearchOutcome::Found);
  EXPECT_EQ(line, b + "/zip -q #ARCHIVE#");
  EXPECT_EQ(r.text, "FOUND: zip          -> " + b + "/");

  Program(progDir, "zip");
  line = "!zip -q #ARCHIVE#";
  LocateLine(line, Where(b));
  EXPECT_EQ(line, progDir + "/zip -q #ARCHIVE#") << "the program directory comes before the PATH";

  // Found in the current directory: its absolute directory is written in.
  Program(cwd, "zip");
  line = "!zip -q #ARCHIVE#";
  LocateLine(line, Where(b));
  EXPECT_EQ(line, cwd + "/zip -q #ARCHIVE#");

  // A second search leaves a located line alone.
  r = LocateLine(line, Where(b));
  EXPECT_EQ(r.outcome, SearchOutcome::AlreadyInstalled);
  EXPECT_EQ(r.text, "Already installed: zip");
}

TEST_F(Search, RelativePathEntryIsTakenFromTheCurrentDirectory) {
  Program(cwd + "/tools", "arj");
  std::string line = "!arj t #ARCHIVE#";
  LocateLine(line, Where("tools"));
  EXPECT_EQ(line, cwd + "/tools/arj t #ARCHIVE#");
}

TEST_F(Search, HelperLinesAreLocatedByTheirArchiver) {
  Program(b, "xargs");
  std::string line = "!xargs -r -d '\\n' jlha a #ARCHIVE# < #FILENAME#";
  const SearchResult missing = LocateLine(line, Where(b));
  EXPECT_EQ(missing.outcome, SearchOutcome::NotFound) << "xargs exists, jlha does not";
  EXPECT_EQ(missing.text, "NOT FOUND: jlha");
  EXPECT_EQ(line.front(), '!');

  Program(a, "jlha");
  LocateLine(line, Where(a + ":" + b));
  EXPECT_EQ(line, "xargs -r -d '\\n' " + a + "/jlha a #ARCHIVE# < #FILENAME#");
}

TEST_F(Search, EveryDefaultLineFitsWithADebianDirectory) {
  // /usr/bin/ written in front of each program: every line a Linux tool
  // serves must still fit its 67 characters.
  for (int slot = 0; slot < kArchiverSlotCount; ++slot) {
    const std::string line = kDefaultArchiverCommands[static_cast<std::size_t>(slot)];
    if (line.starts_with("!UC.EXE")) continue;  // no Linux tool
    EXPECT_GE(kConfigPathChars - (line.size() - 1), std::string("/usr/bin/").size()) << line;
  }
  std::string add = kDefaultArchiverCommands[kLzhAdd];
  if (!std::filesystem::exists("/usr/bin/jlha")) GTEST_SKIP() << "jlha-utils is not installed";
  EXPECT_EQ(LocateLine(add, Where("/usr/bin")).outcome, SearchOutcome::Found);
  EXPECT_EQ(add, "f=#FILENAME#;cd \"${f%/*}\"&&/usr/bin/jlha a #ARCHIVE# \"${f##*/}\"");
}

TEST_F(Search, DirectoryThatCouldHoldAMacroIsRefused) {
  // The door fills "#FILENAME#" wherever it stands, quoted or not.
  const std::string macro = root.File("h#FILENAME#");
  Program(macro, "arj");
  std::string line = "!arj e -y -- #ARCHIVE# #FILENAME#";
  const std::string before = line;
  const SearchResult r = LocateLine(line, Where(macro));
  EXPECT_EQ(r.outcome, SearchOutcome::Unusable);
  EXPECT_EQ(line, before);
  EXPECT_EQ(SearchNotes({r}), std::vector<std::string>{
                                  "UNUSABLE: \"#\" or a quote in the directory; move the program elsewhere"});
}

TEST_F(Search, LineThatWouldNotFitIsReportedAndLeftAsItWas) {
  const std::string deep = root.File(std::string(48, 'd'));
  Program(deep, "unar");
  std::string line = "!unar -q -f -D -- #ARCHIVE# #FILENAME#";
  const std::string before = line;
  const SearchResult r = LocateLine(line, Where(deep));
  EXPECT_EQ(r.outcome, SearchOutcome::TooLong);
  EXPECT_EQ(line, before);
}

TEST_F(Search, NameWithADirectoryGetsTheFoundDirectoryInstead) {
  Program(a, "arj");
  std::string line = "!" + a + "/arj t #ARCHIVE#";
  LocateLine(line, Where(""));
  EXPECT_EQ(line, a + "/arj t #ARCHIVE#") << "never the directory twice";
}

TEST_F(Search, DirectoryWithBlanksIsQuotedIntoTheLine) {
  const std::string odd = root.File("my tools");
  Program(odd, "zip");
  std::string line = "!zip -q #ARCHIVE#";
  LocateLine(line, Where(odd));
  EXPECT_EQ(line, "'" + odd + "/'zip -q #ARCHIVE#");
  std::string script = "!sh -c 'cd /&&zip \"$0\"' #ARCHIVE#";
  EXPECT_EQ(LocateLine(script, Where(odd)).outcome, SearchOutcome::Unusable);
}

TEST_F(Search, CompanionsFollowTheirMainLineByTheirOwnProgram) {
  DoorConfig config;
  setDefaultCommandLines(config);
  Program(a, "7z");
  Program(a, "zip");  // unzip missing
  const auto results = SearchArchivers(config, Where(a));
  // Seven rows, then unzip and the three jlha lines of a found 7z and zip.
  ASSERT_EQ(results.size(), 7u + 1u + 3u);
  EXPECT_EQ(results[0].outcome, SearchOutcome::Found);
  EXPECT_EQ(results[1].outcome, SearchOutcome::Found);
  EXPECT_EQ(results[2].outcome, SearchOutcome::NotFound);
  EXPECT_EQ(results[3].outcome, SearchOutcome::Found) << "LZH extract is 7z";
  EXPECT_EQ(results[7].text, "NOT FOUND: unzip (ZIP integ)");
  EXPECT_EQ(results[8].text, "NOT FOUND: jlha (LZH archive)");
  EXPECT_EQ(config.archiverCommands[kZipInteg], kDefaultArchiverCommands[kZipInteg]);
  EXPECT_EQ(config.archiverCommands[kZipDelete], a + "/7z d -spd #ARCHIVE# @#FILENAME#");
  EXPECT_EQ(config.archiverCommands[kZipAdd], a + "/zip -q -j -X #ARCHIVE# #FILENAME#");
  // LZH's companions need jlha, which is missing: they stay unlocated.
  EXPECT_EQ(config.archiverCommands[kLzhArchive], kDefaultArchiverCommands[kLzhArchive]);

  // jlha installed later: a second search locates the companions although
  // their main line (7z) is located already; unzip is still missing.
  Program(a, "jlha");
  const auto again = SearchArchivers(config, Where(a));
  // (LZH add has no room for the test's long directory: that row stays.)
  ASSERT_EQ(again.size(), 7u + 2u);
  EXPECT_EQ(again[3].outcome, SearchOutcome::AlreadyInstalled);
  EXPECT_EQ(again[7].text, "NOT FOUND: unzip (ZIP integ)");
  EXPECT_EQ(again[8].text, "TOO LONG: jlha -> " + a + "/ (LZH add)");
  for (int slot : {kLzhArchive, kLzhDelete}) {
    EXPECT_NE(config.archiverCommands[static_cast<std::size_t>(slot)].find(a + "/jlha "), std::string::npos)
        << config.archiverCommands[static_cast<std::size_t>(slot)];
  }
  // A main line not found hides its companions' rows, but they are still
  // located when their own program is there.
  DoorConfig missingMain;
  setDefaultCommandLines(missingMain);
  Program(b, "jlha");
  EXPECT_EQ(SearchArchivers(missingMain, Where(b)).size(), 7u);
  EXPECT_EQ(missingMain.archiverCommands[kLzhArchive], "xargs -r -d '\\n' " + b + "/jlha a #ARCHIVE# < #FILENAME#");
}

}  // namespace
}  // namespace mx::test
