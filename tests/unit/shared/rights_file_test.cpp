#include "shared/rights_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace mx {
namespace {

TEST(LevelThresholds, ReadsKeysInAnyCaseAndRefusesWhatItCannotRead) {
  auto t = ParseLevelThresholds("# rights\r\n\r\n  sysoplevel = 90\r\n; downloads\nDownloadLevel=20\n");
  ASSERT_TRUE(t) << t.error().message();
  EXPECT_EQ(t->sysop, 90);
  EXPECT_EQ(t->download, 20);
  t = ParseLevelThresholds("DownloadLevel = 5\n");
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->sysop);
  // A value not wholly digits is unreadable, a NUL included (a zero-filled
  // file after a crash once read as level 0: everyone a sysop); a key
  // given twice is reported rather than taken last.
  using namespace std::string_literals;
  for (const std::string& bad : {"SysopLevel 90\n"s, "SysopLevel = ninety\n"s, "SysopLevel = -1\n"s,
                                "Sysop = 90\n"s, "SysopLevel = 90x\n"s, "SysopLevel = \0\n"s,
                                "SysopLevel = \0"s, "SysopLevel = 9\0"s "9\n", "SysopLevel = +5\n"s,
                                "SysopLevel = 9 9\n"s, "SysopLevel =\n"s, "DownloadLevel = 99999999999\n"s,
                                "\0\0\0\0"s}) {
    SCOPED_TRACE(bad);
    const auto refused = ParseLevelThresholds("# ok\n" + bad);
    ASSERT_FALSE(refused);
    const std::string& error = refused.error().message();
    EXPECT_NE(error.find("MXRIGHTS.TXT line 2"), std::string::npos) << error;
    EXPECT_EQ(error.find('\0'), std::string::npos) << "the message shows control bytes readably";
  }
  const auto twice = ParseLevelThresholds("SysopLevel = 90\nDownloadLevel = 1\nsysoplevel = 10\n");
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().message(), "MXRIGHTS.TXT line 3: \"sysoplevel\" given twice");
}

TEST(LevelThresholds, MissingFileIsNoneWithoutAnError) {
  test::TempDir home;
  const auto none = LoadLevelThresholds(home.str());
  ASSERT_TRUE(none) << "a missing file is no error";
  EXPECT_FALSE(*none);
  home.Write("MXRIGHTS.TXT", "SysopLevel = 100\n");
  auto t = LoadLevelThresholds(home.str()).value();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->sysop, 100);
}

TEST(LevelThresholds, WrittenFileReadsBackAsWritten) {
  test::TempDir home;
  for (const LevelThresholds& t : {LevelThresholds{90, 20}, LevelThresholds{std::nullopt, 0}, LevelThresholds{}}) {
    ASSERT_TRUE(SaveLevelThresholds(home.str(), t));
    const auto back = LoadLevelThresholds(home.str()).value();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sysop, t.sysop);
    EXPECT_EQ(back->download, t.download);
  }
}

}  // namespace
}  // namespace mx
