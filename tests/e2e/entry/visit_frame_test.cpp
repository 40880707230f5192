// A whole visit through the real door, in local mode: the work directory is
// made and removed, the exit status reaches the node's activity log, and the
// sysop's console gets the status report. The visit is ended by SIGTERM, as
// a system shutting the node down would end it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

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

// Console text with its broken lines joined again: a line break followed
// by the continuation indent is one blank.
std::string Unwrapped(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == ' ') {
      while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
      out += ' ';
      continue;
    }
    out += text[i];
  }
  return out;
}

// The activity log's lines as one text, the message of each after the other.
std::string LogMessages(const std::string& log) {
  std::string out;
  const std::string lead = "      * MOSSLYNX: ";
  for (std::size_t at = 0; (at = log.find(lead, at)) != std::string::npos; at += lead.size()) {
    const std::size_t end = log.find("\r\n", at);
    if (!out.empty()) out += ' ';
    out += log.substr(at + lead.size(), end - at - lead.size());
  }
  return out;
}

// A local visit on the sysop's terminal, as a test harness gives it one.
std::unique_ptr<test::DoorSession> StartLocal(const DoorHome& home, const test::NodeDir& node,
                                              const std::string& target) {
  test::DoorOptions o;
  o.program = home.Program();
  o.args = {target};
  o.workingDirectory = node.path();
  return std::make_unique<test::DoorSession>(o);
}

test::DoorSys LocalDoorSys() {
  test::DoorSys doorSys;
  doorSys.comPort = "COM0:";
  doorSys.node = 3;
  return doorSys;
}

TEST(VisitFrameTest, SigtermEndsALocalVisitOrderly) {
  test::NodeDir node;
  node.Write("DOOR.SYS", LocalDoorSys().Text(node));
  node.Write("ACTIVITY.3", "");
  // No archive: the door shows the text and waits at its end for a key.
  node.Write("FILE.ZIP", "not an archive\n");
  test::NodeDir work;
  DoorHome home(work.path().string());

  const fs::path workDir = work.path() / "MX$WORK.3";
  auto s = StartLocal(home, node, "FILE.ZIP");
  ASSERT_TRUE(s->WaitForSysop("not an archive")) << s->SysopText();
  EXPECT_TRUE(fs::exists(workDir));
  kill(s->pid(), SIGTERM);
  EXPECT_EQ(s->WaitExit(), 0);
  EXPECT_TRUE(s->WaitForSysop("MemDif = 0")) << s->SysopText();
  EXPECT_NE(s->SysopText().find("Status = Terminated by SIGTERM\nMemDif = 0"), std::string::npos) << s->SysopText();
  EXPECT_EQ(node.Read("ACTIVITY.3"), "      * MOSSLYNX: Terminated by SIGTERM\r\n");
  EXPECT_TRUE(Names(work.path()).empty()) << "MX$WORK.3 left behind";
  EXPECT_EQ(Names(node.path()), (std::vector<std::string>{"ACTIVITY.3", "DOOR.SYS", "FILE.ZIP"}));
}

// In local mode the screen the door drew is gone when it ends: why the
// visit showed nothing stays in the console report (and the log).
TEST(VisitFrameTest, MissingOrEmptyTargetIsToldAfterTheScreenIsRestored) {
  for (const char* name : {"GONE.ZIP", "EMPTY.ZIP"}) {
    SCOPED_TRACE(name);
    test::NodeDir node;
    node.Write("DOOR.SYS", LocalDoorSys().Text(node));
    node.Write("ACTIVITY.3", "");
    node.Write("EMPTY.ZIP", "");
    DoorHome home("");
    auto s = StartLocal(home, node, name);
    EXPECT_EQ(s->WaitExit(), 0);
    ASSERT_TRUE(s->WaitForSysop("MemDif = 0")) << s->SysopText();
    const std::string why = std::string(name) == "GONE.ZIP" ? "No such file or directory" : "empty";
    const std::string note =
        "The file to look into, " + (node.path() / name).string() + ", is not there to read: " + why;
    const std::string screen = Unwrapped(s->SysopText());
    EXPECT_NE(screen.find(note), std::string::npos) << screen;
    EXPECT_NE(LogMessages(node.Read("ACTIVITY.3")).find("is not there to read"), std::string::npos);
  }
}

// A door directory the BBS's user cannot write keeps no per-node settings:
// said once, at the start, not lost in silence.
TEST(VisitFrameTest, UnwritableDoorDirectoryIsReportedOnce) {
  std::vector<std::string> wrap;
  if (::geteuid() == 0) {
    ASSERT_EQ(::access("/usr/bin/setpriv", X_OK), 0) << "util-linux's setpriv is needed to run as nobody";
    wrap = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  test::NodeDir node;
  node.Write("DOOR.SYS", LocalDoorSys().Text(node));
  node.Write("ACTIVITY.3", "");
  node.Write("FILE.ZIP", "not an archive\n");
  test::NodeDir work;
  DoorHome home(work.path().string());
  for (const auto& d : {node.path(), work.path()}) fs::permissions(d, fs::perms::all);
  fs::permissions(node.path() / "ACTIVITY.3", fs::perms(0666));
  fs::permissions(home.dir.path(), fs::perms(0555));
  test::DoorOptions o;
  o.program = home.Program();
  if (!wrap.empty()) {
    o.program = wrap.front();
    o.args.assign(wrap.begin() + 1, wrap.end());
    o.args.push_back(home.Program());
  }
  o.args.push_back("FILE.ZIP");
  o.workingDirectory = node.path();
  test::DoorSession s(o);
  ASSERT_TRUE(s.WaitForSysop("not an archive")) << s.SysopText();
  s.SysopTypes("\r");
  EXPECT_EQ(s.WaitExit(), 0);
  ASSERT_TRUE(s.WaitForSysop("MemDif = 0")) << s.SysopText();
  fs::permissions(home.dir.path(), fs::perms(0755));
  const std::string screen = Unwrapped(s.SysopText());
  const std::string note = "The door's directory " + home.dir.path().string() + " cannot be written";
  const auto at = screen.find(note);
  EXPECT_NE(at, std::string::npos) << screen;
  EXPECT_EQ(screen.find(note, at + 1), std::string::npos) << "once\n" << screen;
  EXPECT_NE(screen.find("MX$SET.3 are not kept"), std::string::npos) << screen;
}

TEST(VisitFrameTest, MissingConfigurationIsLoggedAndReported) {
  test::NodeDir node;
  node.Write("DOOR.SYS", LocalDoorSys().Text(node));
  node.Write("ACTIVITY.3", "");
  DoorHome home("");
  fs::remove(home.dir / "MOSSLYNX.CFG");

  auto s = StartLocal(home, node, "FILE.ZIP");
  EXPECT_EQ(s->WaitExit(), 0);
  ASSERT_TRUE(s->WaitForSysop("MemDif = 0")) << s->SysopText();
  const std::string path = (home.dir / "MOSSLYNX.CFG").string();
  const std::string status = "Unable to open configuration file " + path;
  // The reason and what to do come first; the status follows.
  const std::string screen = Unwrapped(s->SysopText());
  EXPECT_NE(screen.find("mosslynx: " + status + ": No such file or directory"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Status = " + status + "\nMemDif = 0"), std::string::npos) << screen;
  // Each log line is cut to 67 characters: the note is broken at blanks.
  const std::string log = node.Read("ACTIVITY.3");
  EXPECT_NE(LogMessages(log).find(status + ": No such file or directory (run mxconfig"), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with("      * MOSSLYNX: " + status.substr(0, 67) + "\r\n")) << log;
}

// Problems at start-up end the run at once, saying what and where, on the
// console and in the node's log.
struct StartUpProblem {
  const char* name;
  std::function<void(test::NodeDir& node, test::DoorSys& doorSys, std::map<std::string, std::string>& env,
                     std::string& workBase)>
      arrange;
  std::vector<std::string> shown;  // texts on the console, in this order
  bool logged = true;              // the node has an activity log that gets them
};

class StartUpProblems : public ::testing::TestWithParam<StartUpProblem> {};

TEST_P(StartUpProblems, AreToldWithTheirReason) {
  const StartUpProblem& p = GetParam();
  test::NodeDir node;
  test::DoorSys doorSys;  // a remote caller on node 1
  doorSys.node = 1;
  std::map<std::string, std::string> env;
  std::string workBase;
  p.arrange(node, doorSys, env, workBase);
  if (!node.Exists("DOOR.SYS")) node.Write("DOOR.SYS", doorSys.Text(node));
  if (p.logged) node.Write("ACTIVITY.1", "");
  node.Write("FILE.ZIP", "PK\x05\x06" + std::string(18, '\0'));
  DoorHome home(workBase);

  // Standard input from /dev/null: nothing here may wait for a key.
  std::vector<std::string> args{"/bin/sh", "-c", "exec \"$@\" </dev/null", "sh", "/usr/bin/env"};
  for (const auto& [k, v] : env) args.push_back(k + "=" + v);
  args.push_back(home.Program());
  args.push_back("FILE.ZIP");
  test::ChildResult r = test::RunProgram(args, node.path().string());
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string console = Unwrapped(r.out + r.err);
  std::size_t at = 0;
  for (const std::string& text : p.shown) {
    const std::size_t found = console.find(text, at);
    EXPECT_NE(found, std::string::npos) << "\"" << text << "\" in:\n" << console;
    if (found != std::string::npos) at = found + text.size();
  }
  if (p.logged) {
    const std::string log = node.Read("ACTIVITY.1");
    // The note's first words open the log's account of the end.
    const std::string first = p.shown.front().substr(p.shown.front().find(": ") + 2);
    EXPECT_NE(LogMessages(log).find(first), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("      * MOSSLYNX: " + p.shown.back().substr(9, 67) + "\r\n")) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Visit, StartUpProblems,
    ::testing::Values(
        StartUpProblem{"DescriptorNotOpen",
                       [](auto&, auto&, auto& env, auto&) { env["MXPORT"] = "fd:99"; },
                       {"mosslynx: Cannot open the caller's line (MXPORT=fd:99): descriptor 99 is not open",
                        "Status = Cannot initialize communications"}},
        StartUpProblem{"MalformedMxport",
                       [](auto&, auto&, auto& env, auto&) { env["MXPORT"] = "fd:x"; },
                       {"mosslynx: Cannot open the caller's line (MXPORT=fd:x):", "MXPORT: bad descriptor in \"fd:x\"",
                        "Status = Cannot initialize communications"}},
        StartUpProblem{"DeviceMissing",
                       [](auto&, auto&, auto& env, auto&) { env["MXPORT"] = "/dev/nonexistent"; },
                       {"mosslynx: Cannot open the caller's line (MXPORT=/dev/nonexistent):",
                        "/dev/nonexistent: No such file or directory",
                        "Status = Cannot initialize communications"}},
        StartUpProblem{"ShortDoorSys",
                       [](auto& node, auto& doorSys, auto&, auto&) {
                         std::string text = doorSys.Text(node);
                         std::size_t at = 0;
                         for (int i = 0; i < 12; ++i) at = text.find("\r\n", at) + 2;
                         node.Write("DOOR.SYS", text.substr(0, at));
                       },
                       {"DOOR.SYS has 12 lines; at least 31 are needed", "Status = DOOR.SYS is cut short: 12 lines"}},
        StartUpProblem{"WorkDirectoryBaseIsAFile",
                       [](auto& node, auto&, auto& env, auto& workBase) {
                         env["MXPORT"] = "stdio";
                         node.Write("BASE", "");
                         workBase = (node / "BASE").string();
                       },
                       {"mosslynx: Unable to enter work directory", "BASE/MX$WORK.1: Not a directory",
                        "Status = Unable to enter work directory"}},
        StartUpProblem{"NoActivityLog",
                       [](auto& node, auto&, auto& env, auto& workBase) {
                         env["MXPORT"] = "stdio";
                         node.Write("BASE", "");
                         workBase = (node / "BASE").string();
                       },
                       {"mosslynx: No activity log:", "ACTIVITY.1 does not exist",
                        "Status = Unable to enter work directory"},
                       false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VisitFrameTest, LocalModeWithoutATerminalEndsAtOnce) {
  test::NodeDir node;  // no DOOR.SYS: local mode
  DoorHome home("");
  test::ChildResult r = test::RunProgram({home.Program(), "FILE.ZIP"}, node.path().string());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(Unwrapped(r.out).find("mosslynx: Local mode (no DOOR.SYS or DOOR32.SYS in " + node.path().string() +
                       "/) needs a terminal"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Status = Local mode needs a terminal\n"), std::string::npos) << r.out;
}

TEST(VisitFrameTest, HelpAndVersionAnswerOnStandardOutput) {
  test::NodeDir node;
  DoorHome home("");
  test::ChildResult help = test::RunProgram({home.Program(), "--help"}, node.path().string());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: mosslynx FILE")) << help.out;
  EXPECT_NE(help.out.find("telnet:fd:N"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find(home.dir.path().string()), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("Status ="), std::string::npos) << help.out;
  test::ChildResult version = test::RunProgram({home.Program(), "--version"}, node.path().string());
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, "mosslynx (Mosslynx 5.1)\n");
  EXPECT_TRUE(Names(node.path()).empty());
}

}  // namespace
}  // namespace mx
