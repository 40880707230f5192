/*
 * Checks how a caller comes to hold sysop and download rights. Thresholds are parsed from text or
 * loaded from a home directory, and RightsFor then decides from the profile index or from the
 * numeric level, depending on whether a SECLEVEL.DAT is said to exist. A right without a matching
 * profile or threshold is refused.
 */
#include "shared/caller_rights.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace mx {
namespace {

TEST(LevelThresholds, ReadsKeysInAnyCaseAndRefusesWhatItCannotRead) {
  std::string error;
  // Mixes both comment signs, blank lines, leading blanks and both kinds of line end in one text.
  auto t = ParseLevelThresholds("# rights\r\n\r\n  sysoplevel = 90\r\n; downloads\nDownloadLevel=20\n", &error);
  ASSERT_TRUE(t) << error;
  EXPECT_EQ(t->sysop, 90);
  EXPECT_EQ(t->download, 20);
  t = ParseLevelThresholds("DownloadLevel = 5\n");
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->sysop);
  for (const char* bad : {"SysopLevel 90\n", "SysopLevel = ninety\n", "SysopLevel = -1\n", "Sysop = 90\n",
                          "SysopLevel = 90x\n"}) {
    // Cleared for each bad line, or the message of the previous one could satisfy the check below.
    error.clear();
    EXPECT_FALSE(ParseLevelThresholds(std::string("# ok\n") + bad, &error)) << bad;
    EXPECT_NE(error.find("MXRIGHTS.TXT line 2"), std::string::npos) << error;
  }
}

TEST(LevelThresholds, MissingFileIsNoneWithoutAnError) {
  test::TempDir home;
  std::string error;
  EXPECT_FALSE(LoadLevelThresholds(home.str(), &error));
  // An empty error lets the caller tell an absent file from one that could not be parsed.
  EXPECT_EQ(error, "");
  home.Write("MXRIGHTS.TXT", "SysopLevel = 100\n");
  auto t = LoadLevelThresholds(home.str(), &error);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->sysop, 100);
}

TEST(CallerRights, ProfilesOnWildcatLevelsElsewhere) {
  // Profile 1 is in both sets and profile 0 in the download set alone.
  DoorConfig config;
  config.sysopLevels.Set(1);
  config.downloadLevels.Set(0);
  config.downloadLevels.Set(1);
  // Both limits are inclusive: level 90 gives sysop rights and 20 gives downloads, while 19 gives
  // neither.
  const LevelThresholds thresholds{90, 20};
  struct Case {
    const char* name;
    std::optional<int> profile;
    std::optional<long> level;
    bool haveSecLevel;
    bool withThresholds;
    bool sysop, download;
  };
  const Case cases[] = {
      {"Wildcat sysop profile", 1, std::nullopt, true, false, true, true},
      {"Wildcat normal profile", 0, std::nullopt, true, false, false, true},
      // With SECLEVEL.DAT the thresholds are never looked at.
      {"Wildcat file wins over levels", std::nullopt, 255, true, true, false, false},
      {"level at both thresholds", std::nullopt, 90, false, true, true, true},
      {"level between", std::nullopt, 20, false, true, false, true},
      {"level below", std::nullopt, 19, false, true, false, false},
      {"no number in the drop file", std::nullopt, std::nullopt, false, true, false, false},
      {"no thresholds, no profile", std::nullopt, 255, false, false, false, false},
  };
  for (const Case& c : cases) {
    CallerInfo caller;
    caller.ProfileIndex = c.profile;
    caller.SecurityLevel = c.level;
    const CallerRights r = RightsFor(config, caller, c.haveSecLevel,
                                     c.withThresholds ? std::optional(thresholds) : std::nullopt);
    EXPECT_EQ(r.sysop, c.sysop) << c.name;
    EXPECT_EQ(r.download, c.download) << c.name;
  }
  // A threshold left out gives that right to nobody.
  CallerInfo top;
  // The level is far above any threshold used here, so a refusal can only come from the missing
  // sysop entry.
  top.SecurityLevel = 9999;
  const CallerRights r = RightsFor(config, top, false, LevelThresholds{std::nullopt, 1});
  EXPECT_FALSE(r.sysop);
  EXPECT_TRUE(r.download);
}

}  // namespace
}  // namespace mx
