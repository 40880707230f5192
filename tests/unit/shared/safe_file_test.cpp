// ReplaceFileWhole: the old file whole or the new one whole, whatever
// happens between writing the new content and its taking the old one's place.
#include "shared/safe_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/temp_dir.h"

namespace mx {
namespace {

namespace fs = std::filesystem;

const std::string kOld = "the old record, every byte of it\n";
const std::string kNew(70000, 'n');  // more than one write's worth

mode_t Mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(ReplaceFileWhole, ReplacesThroughALinkAndKeepsThePermissionBits) {
  test::TempDir dir;
  dir.Write("REAL.DAT", kOld);
  ASSERT_EQ(::chmod(dir.File("REAL.DAT").c_str(), 0600), 0);
  fs::create_symlink("REAL.DAT", dir / "LINK.DAT");
  bool hookRan = false;
  const Result<void> replaced = ReplaceFileWhole(dir.File("LINK.DAT"), kNew, [&] {
    hookRan = true;
    return true;
  });
  ASSERT_TRUE(replaced) << replaced.error().message();
  EXPECT_TRUE(hookRan);
  EXPECT_TRUE(fs::is_symlink(dir / "LINK.DAT"));
  EXPECT_EQ(dir.Read("REAL.DAT"), kNew);
  EXPECT_EQ(Mode(dir.File("REAL.DAT")), 0600u);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"LINK.DAT", "REAL.DAT"}));
}

TEST(ReplaceFileWhole, AHookThatRefusesLeavesTheOldFileAndNoTemporary) {
  test::TempDir dir;
  dir.Write("CONF.CFG", kOld);
  const Result<void> replaced = ReplaceFileWhole(dir.File("CONF.CFG"), kNew, [] { return false; });
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().message(), "replacing " + dir.File("CONF.CFG") + " was stopped");
  EXPECT_EQ(replaced.error().fault(), FaultCode::WriteError);
  EXPECT_EQ(dir.Read("CONF.CFG"), kOld);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"CONF.CFG"});
}

// The process dies in the window (the new content written and synced, the
// rename not yet done): the old file is there whole, the temporary beside it
// holds the whole new content, and the next replacement succeeds.
TEST(ReplaceFileWhole, DeathBeforeTheRenameLeavesTheOldFileWhole) {
  test::TempDir dir;
  dir.Write("USERREC.BIN", kOld);
  const test::ChildResult died = test::RunInChild([&] {
    (void)ReplaceFileWhole(dir.File("USERREC.BIN"), kNew, [] {
      ::kill(::getpid(), SIGKILL);
      return true;
    });
    return 0;
  });
  EXPECT_EQ(died.killedBy, SIGKILL);
  EXPECT_EQ(dir.Read("USERREC.BIN"), kOld);
  std::vector<std::string> names = dir.Names();
  ASSERT_EQ(names.size(), 2u);
  const std::string& left = names[0] == "USERREC.BIN" ? names[1] : names[0];
  EXPECT_TRUE(left.starts_with("USERREC.BIN.")) << left;
  EXPECT_EQ(dir.Read(left), kNew);

  ASSERT_TRUE(ReplaceFileWhole(dir.File("USERREC.BIN"), "again"));
  EXPECT_EQ(dir.Read("USERREC.BIN"), "again");
}

}  // namespace
}  // namespace mx
