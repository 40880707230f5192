/*
 * Pins down the helpers that split and join paths as plain text on the forward slash, and the
 * lookup of the running program's own directory.
 */
#include "shared/home_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace mx {
namespace {

TEST(HomeDirTest, DirectoryPartKeepsOnlyTheRootSlash) {
  EXPECT_EQ(DirectoryPart("/usr/lib/mosslynx/mosslynx"), "/usr/lib/mosslynx");
  // The root keeps its slash, because an empty result already stands for a bare name without a
  // directory.
  EXPECT_EQ(DirectoryPart("/mosslynx"), "/");
  EXPECT_EQ(DirectoryPart("mosslynx"), "");
  EXPECT_EQ(DirectoryPart("doors/mosslynx"), "doors");
}

TEST(HomeDirTest, BaseNameIsTheTextAfterTheLastSlash) {
  EXPECT_EQ(BaseName("/work/node1/A.ZIP"), "A.ZIP");
  EXPECT_EQ(BaseName("A.ZIP"), "A.ZIP");
  EXPECT_EQ(BaseName("/A.ZIP"), "A.ZIP");
  EXPECT_EQ(BaseName("dir/"), "");
  EXPECT_EQ(BaseName("GAMES\\PLAY.DOC"), "GAMES\\PLAY.DOC");  // a backslash is no separator
}

TEST(HomeDirTest, JoinPathAddsOneSlash) {
  EXPECT_EQ(JoinPath("/opt/mx", "MXTEXT.DAT"), "/opt/mx/MXTEXT.DAT");
  EXPECT_EQ(JoinPath("/", "MXTEXT.DAT"), "/MXTEXT.DAT");
  EXPECT_EQ(JoinPath("/opt/mx/", "MOSSLYNX.CFG"), "/opt/mx/MOSSLYNX.CFG");
  // A slash added here would turn a relative name into one at the root.
  EXPECT_EQ(JoinPath("", "MX$SET.2"), "MX$SET.2");
}

TEST(HomeDirTest, ProgramHomeDirIsTheRunningExecutablesDirectory) {
  std::string exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(ProgramHomeDir(), std::filesystem::path(exe).parent_path().string());
}

}  // namespace
}  // namespace mx
