// UC2 directories through the sysop's list line, with a stand-in lister
// script that writes the list text layout.
#include <gtest/gtest.h>

#include "door/archivers/uc2_lister.h"
#include "door/formats/uc2_listing.h"
#include "shared/exit_status.h"
#include "view_fixture.h"

namespace mx::test {
namespace {

const std::string kLister = std::string(MX_SOURCE_DIR) + "/tests/fixtures/uc2_stand_in_lister.sh";

class Uc2 : public ViewTest {
 protected:
  void SetUp() override {
    RunSettings rs;
    rs.workDir = work.string();
    CommandHook real = MakeCommandHook(rs);
    run = [this, real](std::string_view line, bool saveScreen) {
      ++runs;
      return real(line, saveScreen);
    };
    config.archiverCommands[kUc2List] = "sh " + ShellQuote(kLister) + " #TEMPFILE# #ARCHIVE#";
  }
  void WriteUc2(const std::string& name, const std::string& lines) {
    WriteFileBytes(files / name, "UC2 fake archive\n" + lines);
  }
  int runs = 0;
};

TEST_F(Uc2, ListsEntriesReadByPosition) {
  WriteUc2("T.UC2",
           "README.TXT|        1234|01 02 1995|12 30 45\n"
           "BAD.SIZ|    77      |01 02 1995|12 30 45\n"
           "NODATE.DAT|           5|13 45 1999|25 00 00\n"
           "LONGNAME1234|           9|12 31 2001|00 00 01\n");
  ArchiveView& v = Open("T.UC2");
  auto lines = io.ScreenLines();
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[4], "  1 README.TXT       1234 n/a      n/a 01/02/95 12:30 UC2 comp         00000000");
  // Trailing blanks after the size: not a number, so size 0 and "Invalid".
  EXPECT_EQ(lines[5], "  2 BAD.SIZ             0 n/a      n/a 01/02/95 12:30 UC2 comp Invalid 00000000");
  EXPECT_EQ(lines[6], "  3 NODATE.DAT          5 n/a      n/a   /  /     :   UC2 comp         00000000");
  EXPECT_EQ(lines[7], "  4 LONGNAME1234        9 n/a      n/a 12/31/01 00:00 UC2 comp         00000000");
  EXPECT_EQ(v.CurrentKind(), ArchiveKind::Uc2);
  EXPECT_EQ(v.EntryCount(), 4);
  // The list text and the lister's result flag are gone; the command ran
  // once, and later listings and lookups use the cache.
  EXPECT_FALSE(fs::exists(work / kUc2TempName));
  EXPECT_FALSE(fs::exists(work / kUc2ResultName));
  ASSERT_TRUE(Ok(v.ListArchive("*.*", false)));
  ArchiveEntry e;
  EXPECT_TRUE(Ok(v.FindEntry("LONGNAME1234", e)));
  EXPECT_EQ(runs, 1);
}

TEST_F(Uc2, NoMarkersGiveAnEmptyListing) {
  WriteUc2("E.UC2", "");
  ArchiveView& v = Open("E.UC2");
  EXPECT_EQ(v.EntryCount(), 0);
  EXPECT_EQ(io.ScreenLines().back(), "TOTAL   0          0          0 E.UC2       ");
}

TEST_F(Uc2, ListerThatWritesNothingIsNoArchiveAndAStaleListIsNotRead) {
  WriteUc2("T.UC2", "README.TXT|        1234|01 02 1995|12 30 45\n");
  // A list text left from before must not pass for this run's.
  WriteFileBytes(work / kUc2TempName, "   FILE\n      NAME=[STALE.TXT]\n\n   SIZE:          1\n\n\n\n");
  config.archiverCommands[kUc2List] = "true #TEMPFILE# #ARCHIVE#";
  ArchiveView& v = Open("T.UC2", false);
  EXPECT_FALSE(Ok(v.ListArchive("*.*", false)));
  EXPECT_TRUE(io.errors.empty());
  EXPECT_FALSE(v.CacheBuilt());
  EXPECT_EQ(runs, 1);
}

TEST_F(Uc2, UninstalledListLineEndsTheDoor) {
  WriteUc2("T.UC2", "README.TXT|        1234|01 02 1995|12 30 45\n");
  config.archiverCommands[kUc2List] = "!UC.EXE ^#TEMPFILE# ~D #ARCHIVE#";
  ArchiveView& v = Open("T.UC2", false);
  ResetExitStatus();
  EXPECT_THROW(ValueOrEndRun(v.ListArchive("*.*", false)), FatalExitSignal);
  EXPECT_EQ(CurrentExitStatus(), "UC2 archives not installed in MXCONFIG");
  EXPECT_EQ(runs, 0);
  ResetExitStatus();
}

TEST(Uc2Fields, DateAndTimePictures) {
  EXPECT_EQ(Uc2Date("01 01 1600"), 0);
  EXPECT_EQ(Uc2Date("02 29 2000"), DayNumber(29, 2, 2000));
  EXPECT_EQ(Uc2Date("02 29 1999"), -1);
  EXPECT_EQ(Uc2Date("1/ 2/1995"), -1);
  EXPECT_EQ(Uc2Date(""), -1);
  EXPECT_EQ(Uc2Time("23 59 59"), 86399);
  EXPECT_EQ(Uc2Time("24 00 00"), -1);
  EXPECT_EQ(Uc2Time("12 3"), -1);
}

}  // namespace
}  // namespace mx::test
