/*
 * Checks the two ways a caller earns sysop and download rights, and the bit layout one of them
 * rests on. The LevelSet test writes bits through Set and reads them back both as raw bytes and
 * through InLevelSet. The CallerRights test sends a table of callers through RightsFor against one
 * shared config: with SECLEVEL.DAT present the profile index is looked up in the level sets,
 * otherwise the numeric level is compared with the thresholds.
 */
#include "door/records/caller_rights.h"

#include <gtest/gtest.h>

#include "door/records/level_set.h"

namespace mx {
namespace {

TEST(LevelSet, BitNIsBitNMod8OfByteNDiv8) {
  LevelSet s;
  s.Set(0);
  s.Set(9);
  s.Set(1007);
  s.Set(1008);  // does not exist
  s.Set(-1);
  EXPECT_EQ(s.bytes[0], 0x01);
  EXPECT_EQ(s.bytes[1], 0x02);
  // 1007 is 125 * 8 + 7, so it is the top bit of byte 125.
  EXPECT_EQ(s.bytes[125], 0x80);
  // Counting over the whole array shows that 1008 and -1 were dropped and did not land on some
  // other bit.
  int count = 0;
  for (auto b : s.bytes) count += __builtin_popcount(b);
  EXPECT_EQ(count, 3);

  EXPECT_TRUE(InLevelSet(s, 0));
  EXPECT_TRUE(InLevelSet(s, 9));
  EXPECT_FALSE(InLevelSet(s, 8));
  EXPECT_TRUE(InLevelSet(s, 1007));
  EXPECT_FALSE(InLevelSet(s, 1008));
  EXPECT_FALSE(InLevelSet(s, std::nullopt));  // a caller without a profile
  s.Set(9, false);
  EXPECT_FALSE(InLevelSet(s, 9));
  EXPECT_EQ(s.bytes[1], 0x00);

  // Every bit is its own: all set, then one cleared.
  LevelSet all;
  all.bytes.fill(0xFF);
  all.Set(500, false);
  // 500 is 62 * 8 + 4, and clearing bit 4 (0x10) turns 0xFF into 0xEF.
  EXPECT_EQ(all.bytes[62], 0xEF);
}

TEST(CallerRights, ProfilesOnWildcatLevelsElsewhere) {
  DoorConfig config;
  config.sysopLevels.Set(1);
  config.downloadLevels.Set(0);
  config.downloadLevels.Set(1);
  // Sysop from level 90, download from 20; reaching the number is enough.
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
    caller.profileIndex = c.profile;
    caller.securityLevel = c.level;
    const CallerRights r = RightsFor(config, caller, c.haveSecLevel,
                                     c.withThresholds ? std::optional(thresholds) : std::nullopt);
    EXPECT_EQ(r.sysop, c.sysop) << c.name;
    EXPECT_EQ(r.download, c.download) << c.name;
  }
  // A threshold left out gives that right to nobody.
  CallerInfo top;
  top.securityLevel = 9999;
  const CallerRights r = RightsFor(config, top, false, LevelThresholds{std::nullopt, 1});
  EXPECT_FALSE(r.sysop);
  EXPECT_TRUE(r.download);
}

}  // namespace
}  // namespace mx
