#include "door/core/node_settings.h"

#include <gtest/gtest.h>


#include "support/temp_dir.h"

namespace mx {
namespace {

using test::TempDir;

// The record as the layout gives it, written by hand.
std::string HandWritten(const std::string& name, std::uint16_t counter, bool expert) {
  std::string b(34, '\0');
  b[0] = static_cast<char>(name.size());
  b.replace(1, name.size(), name);
  b[31] = static_cast<char>(counter & 0xFF);
  b[32] = static_cast<char>(counter >> 8);
  b[33] = expert ? 1 : 0;
  return b;
}

TEST(NodeSettings, SavedRecordIsTheLayoutByteForByte) {
  TempDir dir;
  ASSERT_TRUE(SaveSettings(dir.str(), 2, "JOHN CALLER", 0x0104, 1, true));
  EXPECT_EQ(dir.Read("MX$SET.2"), HandWritten("JOHN CALLER", 0x0105, true));
}

TEST(NodeSettings, SameCallerGetsTheirsBackOthersStartFromNothing) {
  TempDir dir;
  dir.Write("MX$SET.2", HandWritten("JOHN CALLER", 5, true));
  EXPECT_EQ(LoadSettings(dir.str(), 2, "JOHN CALLER"), (NodeSettings{"JOHN CALLER", 5, true}));
  EXPECT_EQ(LoadSettings(dir.str(), 2, "MARY OTHER"), NodeSettings{});
  EXPECT_EQ(LoadSettings(dir.str(), 3, "JOHN CALLER"), NodeSettings{}) << "another node's file";
}

TEST(NodeSettings, MissingOrShortFileGivesZeros) {
  TempDir dir;
  EXPECT_EQ(LoadSettings(dir.str(), 1, "JOHN CALLER"), NodeSettings{});
  dir.Write("MX$SET.1", HandWritten("JOHN CALLER", 5, true).substr(0, 33));
  EXPECT_EQ(LoadSettings(dir.str(), 1, "JOHN CALLER"), NodeSettings{});
}

TEST(NodeSettings, LongNamesAreComparedOnTheirStoredThirtyCharacters) {
  TempDir dir;
  const std::string longName(40, 'A');
  ASSERT_TRUE(SaveSettings(dir.str(), 1, longName, 0, 0, true));
  EXPECT_TRUE(LoadSettings(dir.str(), 1, longName).expertMode);
}

TEST(NodeSettings, UnwritableDirectorySavesNothing) {
  const Result<void> saved = SaveSettings("/nonexistent/dir", 1, "JOHN CALLER", 0, 0, false);
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().message().find("/nonexistent/dir"), std::string::npos) << saved.error().message();
}

}  // namespace
}  // namespace mx
