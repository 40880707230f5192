// The security screen's list over SECLEVEL.DAT, in memory.
#include <fstream>

#include "kit_fixture.h"
#include "mxconfig/screens.h"
#include "shared/bbs_config.h"

namespace mx::test {
namespace {

class LevelListTest : public KitTest {
 protected:
  // MAKEWILD.DAT with counts 8 and 1 (records of 279 + 3 + 1 bytes), and
  // SECLEVEL.DAT with these names.
  void WriteBbs(const std::vector<std::string>& names) {
    MakewildRecord m;
    m.countA = 8;
    m.countB = 1;
    const auto mw = m.Encode();
    std::ofstream(helpDir / "MAKEWILD.DAT", std::ios::binary).write(reinterpret_cast<const char*>(mw.data()), mw.size());
    std::ofstream out(helpDir / "SECLEVEL.DAT", std::ios::binary);
    for (const auto& name : names) {
      SecurityProfile p;
      p.name = name;
      const auto bytes = p.Encode();
      std::string record(bytes.begin(), bytes.end());
      record.resize(SecLevelRecordLength(m), 'z');
      out << record;
    }
  }
  std::string Home() const { return helpDir.string() + "/"; }
};

TEST_F(LevelListTest, EmptyFileGivesAWindowWithoutRowsAndTheSetBack) {
  WriteBbs({});
  LevelSet levels;
  levels.Set(7);
  onWait = [&](int n) {
    if (n == 1) {
      EXPECT_EQ(screen().At({.row = 5, .col = 5}).ch, 213);
      EXPECT_EQ(screen().At({.row = 6, .col = 5}).ch, 212) << "rows 5 and 6 only";
    }
  };
  Press(kEnterKey);
  LevelScreen(ui, Home(), levels);
  EXPECT_EQ(waits, 1);
  LevelSet expected;
  expected.Set(7);
  EXPECT_EQ(levels, expected);
}

TEST_F(LevelListTest, EmptyNameEndsTheListAndRecordLengthComesFromMakewild) {
  WriteBbs({"FIRST", "SECOND", "", "HIDDEN"});
  LevelSet levels;
  onWait = [&](int n) {
    if (n == 1) {
      EXPECT_EQ(Text({.row = 6, .col = 7}, 9), "( ) FIRST");
      EXPECT_EQ(Text({.row = 7, .col = 7}, 10), "( ) SECOND");
      EXPECT_EQ(screen().At({.row = 8, .col = 5}).ch, 212) << "two profiles: rows 5 to 8";
    }
  };
  Press(K(scan::kDown));
  Press(kSpaceKey);
  Press(kEscKey);
  LevelScreen(ui, Home(), levels);
  EXPECT_EQ(levels.bytes[0], 0x02);
}

TEST_F(LevelListTest, HomeNotSetSaysRightsComeFromMxrights) {
  for (const char* home : {"", "/"}) {
    LevelSet levels;
    waits = 0;
    bool asked = false;
    onWait = [&](int) {
      asked = screen()
                  .ReadText({.row = 13, .col = 1}, 80)
                  .find("No Wildcat home directory: rights come from MXRIGHTS.TXT") != std::string::npos;
    };
    Press(kEnterKey);
    LevelScreen(ui, home, levels);
    EXPECT_TRUE(asked) << home;
    EXPECT_EQ(waits, 1);
  }
}

TEST(ViewcompScript, QuotesTheDoorDirectory) {
  EXPECT_EQ(ViewcompScript("/opt/bbs door"),
            "#!/bin/sh\n# this is a VIEWCOMP.BAT file created by MXCONFIG\nexec '/opt/bbs door/mosslynx' \"$1\"\n");
  EXPECT_NE(ViewcompScript("/a'b").find("exec '/a'\\''b/mosslynx' \"$1\""), std::string::npos);
}

}  // namespace
}  // namespace mx::test
