// A whole visit through the real door, in local mode: the work directory is
// made and removed, the exit status reaches the node's activity log, and the
// sysop's console gets the status report. The visit is ended by SIGTERM, as
// a system shutting the node down would end it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "shared/door_config.h"
#include "support/caller_harness.h"
#include "support/child_run.h"

namespace mx {
namespace {

namespace fs = std::filesystem;

// A door installation of its own: the program, its prompt store and a
// configuration whose work directory base is `workBase`.
struct DoorHome {
  explicit DoorHome(const std::string& workBase) {
    fs::copy_file(std::string(MX_HOME_DIR) + "/mosslynx", dir / "mosslynx");
    fs::permissions(dir / "mosslynx", fs::perms::owner_all);
    fs::copy_file(std::string(MX_HOME_DIR) + "/MXTEXT.DAT", dir / "MXTEXT.DAT");
    DoorConfig config;
    config.version = 51;
    config.workDir = workBase;
    auto bytes = EncodeDoorConfig(config);
    dir.Write("MOSSLYNX.CFG", std::string(bytes.begin(), bytes.end()));
  }
  std::string Program() const { return (dir / "mosslynx").string(); }
  test::NodeDir dir;
};

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(VisitFrameTest, SigtermEndsALocalVisitOrderly) {
  test::NodeDir node;
  test::DoorSys doorSys;
  doorSys.comPort = "COM0:";
  doorSys.node = 3;
  node.Write("DOOR.SYS", doorSys.Text(node));
  node.Write("ACTIVITY.3", "");
  // No archive: the door shows the text and waits at its end for a key that
  // never comes in a local visit without a terminal.
  node.Write("FILE.ZIP", "not an archive\n");
  test::NodeDir work;
  DoorHome home(work.path().string());

  const fs::path workDir = work.path() / "MX$WORK.3";
  test::ChildControl control;
  control.readyWhen = [&] { return fs::exists(workDir); };
  bool sawWorkDir = false;
  control.onReady = [&](pid_t pid) {
    sawWorkDir = true;
    kill(pid, SIGTERM);
  };
  test::ChildResult r = test::RunProgram({home.Program(), "FILE.ZIP"}, node.path().string(), control);
  EXPECT_TRUE(sawWorkDir);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.killedBy, 0);
  EXPECT_TRUE(r.out.ends_with("\nStatus = Terminated by SIGTERM\nMemDif = 0\n")) << r.out;
  EXPECT_EQ(node.Read("ACTIVITY.3"), "      * MOSSLYNX: Terminated by SIGTERM\r\n");
  EXPECT_TRUE(Names(work.path()).empty()) << "MX$WORK.3 left behind";
  EXPECT_EQ(Names(node.path()), (std::vector<std::string>{"ACTIVITY.3", "DOOR.SYS", "FILE.ZIP"}));
}

TEST(VisitFrameTest, MissingConfigurationIsLoggedAndReported) {
  test::NodeDir node;
  test::DoorSys doorSys;
  doorSys.comPort = "COM0:";
  doorSys.node = 3;
  node.Write("DOOR.SYS", doorSys.Text(node));
  node.Write("ACTIVITY.3", "");
  DoorHome home("");
  fs::remove(home.dir / "MOSSLYNX.CFG");

  test::ChildResult r = test::RunProgram({home.Program(), "FILE.ZIP"}, node.path().string());
  EXPECT_EQ(r.exitCode, 0);
  const std::string status = "Unable to open configuration file " + (home.dir / "MOSSLYNX.CFG").string();
  EXPECT_TRUE(r.out.ends_with("\nStatus = " + status + "\nMemDif = 0\n")) << r.out;
  // The log line is cut to 67 characters.
  EXPECT_EQ(node.Read("ACTIVITY.3"), "      * MOSSLYNX: " + status.substr(0, 67) + "\r\n");
}

}  // namespace
}  // namespace mx
