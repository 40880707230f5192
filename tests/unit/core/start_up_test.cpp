// The door's start-up and shutdown frame, run in a child process per case
// (exit status, signals and the current directory are process-wide).
#include "door/core/start_up.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "door/core/command_line.h"
#include "door/core/door_env.h"
#include "door/core/visit.h"
#include "door/core/visit_exec.h"
#include "door/core/work_dir.h"
#include "shared/door_config.h"
#include "shared/exit_status.h"
#include "shared/file_utils.h"
#include "door/core/node_settings.h"
#include "shared/status_report.h"
#include "support/caller_harness.h"
#include "support/child_run.h"
#include "support/fake_line.h"
#include "support/temp_dir.h"

namespace mx {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The caller's line: says when the door opens and closes it, keeps what was
// sent, and answers every key wait with Enter.
class TellingLine final : public test::FakeLine {
 public:
  TellingLine() {
    endlessKey = '\r';
    Say("line opened");
  }
  ~TellingLine() override { Say("line closed" + (sent.empty() ? std::string() : ", sent: " + sent)); }
};

// The real door's modules on a node directory with DOOR.SYS for a remote
// caller on node 7 and the BBS's activity log, a door home with the prompt
// store and a configuration, the telling line and a console in memory.
struct Frame {
  test::NodeDir node;
  test::TempDir home{"home"};
  DoorEnv env;
  VisitBody body = [](Visit& v) {
    Say("loop in " + CurrentDir() + " on " + v.TargetFile());
    return LoopEnd::Quit;
  };
  std::vector<std::string> args{"FILE.ZIP"};  // relative to the start directory

  Frame() {
    test::DoorSys sys;
    sys.node = 7;
    node.Write("DOOR.SYS", sys.Text(node));
    node.Write("ACTIVITY.7", "");
    std::filesystem::copy_file(std::filesystem::path(MX_HOME_DIR) / "MXTEXT.DAT", home.path() / "MXTEXT.DAT");
    Configure([](DoorConfig&) {});
    env.homeDir = home.str();
    env.openLine = [](const CallerInfo&) { return std::make_unique<TellingLine>(); };
    env.openConsole = [](const CallerInfo&) { return std::make_unique<Console>(); };
  }
  void Configure(const std::function<void(DoorConfig&)>& change) {
    DoorConfig config;
    setDefaultConfig(config, ConfigPlace{home.str(), home.str(), ""});
    change(config);
    const auto bytes = EncodeDoorConfig(config);
    home.Write("MOSSLYNX.CFG", std::string(bytes.begin(), bytes.end()));
  }
  std::string WorkDir() const { return node.str() + "/MX$WORK.7"; }
  // The door's lines in the activity log, one message a line.
  std::string Log() const {
    std::string text = node.Read("ACTIVITY.7"), out;
    const std::string head = "      * MOSSLYNX: ";
    for (std::size_t at = 0, nl; (nl = text.find("\r\n", at)) != std::string::npos; at = nl + 2) {
      const std::string line = text.substr(at, nl - at);
      out += (line.rfind(head, 0) == 0 ? line.substr(head.size()) : "?" + line) + "\n";
    }
    return out;
  }
  bool SettingsWritten() const { return std::filesystem::exists(NodeSettingsPath(home.str(), 7)); }
};

// The door in a child process started in the node directory, with the
// frame's body or `body`.
test::ChildResult RunFrame(const Frame& f, const test::ChildControl& control = {}, const VisitBody& body = {}) {
  return test::RunInChild(
      [&f, &body] {
        if (::chdir(f.node.str().c_str()) != 0) return 99;
        int code = RunDoor(f.args, f.env, body ? body : f.body);
        Say("after: " + CurrentDir());
        return code;
      },
      control);
}

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(out.substr(start, nl - start));
  }
  return lines;
}

class StartUpTest : public ::testing::Test {
 protected:
  Frame frame;
  std::string workDir = frame.WorkDir();
  std::string here = frame.node.str();
};

TEST_F(StartUpTest, NormalEndRunsEveryStepInReverseOrder) {
  test::ChildResult r = RunFrame(frame);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                              "line opened", "loop in " + workDir + " on " + here + "/FILE.ZIP",
                              "line closed", "", "Status = Normal Exit", "MemDif = 0", "after: " + here}));
  EXPECT_EQ(frame.Log(), "Normal Exit\n");
  EXPECT_TRUE(frame.SettingsWritten());
  EXPECT_FALSE(std::filesystem::exists(workDir)) << "work directory left behind";
}

TEST_F(StartUpTest, FatalExitEndsOrderlyWithItsStatus) {
  frame.body = [](Visit&) -> LoopEnd { FatalExit("Inactivity"); };
  test::ChildResult r = RunFrame(frame);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.out, HasSubstr("line closed\n\nStatus = Inactivity\nMemDif = 0\n"));
  EXPECT_EQ(frame.Log(), "Inactivity\n");
  EXPECT_TRUE(frame.SettingsWritten());
  EXPECT_FALSE(std::filesystem::exists(workDir));
}

TEST_F(StartUpTest, RuntimeFaultEndsWithItsCodeAndLocation) {
  frame.body = [](Visit&) -> LoopEnd { throw RuntimeFault(FaultCode::WriteError, "write error"); };
  test::ChildResult r = RunFrame(frame);
  EXPECT_EQ(r.exitCode, 101);
  const std::string log = frame.Log();
  EXPECT_THAT(log, MatchesRegex("Normal Exit \\* Code=101, Addr=[0-9A-F]{4}:[0-9A-F]{4}\n"));
  // The log and the report show the same text: the tail is appended once.
  EXPECT_THAT(r.out, HasSubstr("line closed\n\nStatus = " + log + "MemDif = 0\n"));
  EXPECT_TRUE(frame.SettingsWritten());
  EXPECT_FALSE(std::filesystem::exists(workDir));
}

TEST_F(StartUpTest, OnlyRegisteredStepsRun) {
  // A fault while the local screen comes up: only the user-record step of
  // module start-up was registered; nothing after it ran.
  frame.env.openConsole = [](const CallerInfo&) -> std::unique_ptr<Console> {
    throw RuntimeFault(FaultCode::FileNotFound, "console");
  };
  test::ChildResult r = RunFrame(frame);
  EXPECT_EQ(r.exitCode, 2);
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_THAT(lines[1], MatchesRegex("Status = Normal Exit \\* Code=2, Addr=.*"));
  EXPECT_EQ(frame.Log(), "");
  EXPECT_FALSE(frame.SettingsWritten());
}

TEST_F(StartUpTest, FailedCommInitEndsWithoutTouchingTheRest) {
  frame.env.openLine = [](const CallerInfo&) -> Result<std::unique_ptr<Port>> {
    return Error::Status("descriptor 99 is not open");
  };
  test::ChildResult r = RunFrame(frame);
  EXPECT_EQ(r.exitCode, 0);
  // The main shutdown step runs, with no port to close; the log is set up
  // only to tell the sysop why, the reason first.
  EXPECT_THAT(r.out, ::testing::StartsWith(
                         "\ntest_unit_core: Cannot open the caller's line (standard input and output):\n"
                         "                descriptor 99 is not open\n"
                         "Status = Cannot initialize communications\nMemDif = 0\n"));
  EXPECT_EQ(frame.Log(), "Cannot open the caller's line (standard input and output):\n"
                         "descriptor 99 is not open\nCannot initialize communications\n");
  EXPECT_FALSE(frame.SettingsWritten());
  EXPECT_FALSE(std::filesystem::exists(workDir));
}

TEST(StartUpNotes, LongTextsBreakAtBlanks) {
  // A status or note longer than the console line breaks after a word and
  // goes on indented; a log piece never passes the log's message width.
  ResetExitStatus();
  SetExitStatus("Unable to open configuration file /srv/bbs/doors/a-rather-deep/mosslynx/MOSSLYNX.CFG");
  test::ChildResult r = test::RunInChild([] {
    StatusReport report;
    report.Print(stdout);
    return 0;
  });
  EXPECT_THAT(r.out, HasSubstr("Status = Unable to open configuration file\n"
                               "         /srv/bbs/doors/a-rather-deep/mosslynx/MOSSLYNX\n"));
  const auto pieces = WrapForLog(std::string(60, 'x') + " " + std::string(70, 'y') + " end");
  EXPECT_EQ(pieces, (std::vector<std::string>{std::string(60, 'x'), std::string(67, 'y'), "yyy end"}));
  ResetExitStatus();
}

TEST_F(StartUpTest, UnenterableWorkDirIsFatal) {
  frame.Configure([](DoorConfig& c) { c.workDir = "/nonexistent/base"; });
  test::ChildResult r = RunFrame(frame);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(frame.Log(), "Unable to enter work directory /nonexistent/base/MX$WORK.7: No such\n"
                         "file or directory\nUnable to enter work directory\n");
  EXPECT_THAT(r.out, HasSubstr("Status = Unable to enter work directory\n"));
  // Settings were never read, so none are written over the last caller's.
  EXPECT_FALSE(frame.SettingsWritten());
  EXPECT_THAT(r.out, ::testing::Not(HasSubstr("loop in")));
}

TEST_F(StartUpTest, NotAnArchiveIsShownDirectlyThenTheDoorEnds) {
  frame.node.Write("NOTES.TXT", "a file that is no archive\r\n");
  frame.args = {"NOTES.TXT"};
  frame.body = [](Visit& v) {
    Say("loop on " + v.TargetFile());
    return LoopEnd::NotAnArchive;
  };
  test::ChildResult r = RunFrame(frame);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.out, HasSubstr("loop on " + here + "/NOTES.TXT\n"));
  EXPECT_THAT(r.out, HasSubstr("a file that is no archive"));
  EXPECT_EQ(frame.Log(), "Normal Exit\n");
}

TEST_F(StartUpTest, CommandLineFormsNeverTouchTheLine) {
  // EXPORT writes the prompt store of the current directory as text, IMPORT
  // makes the store from that text again.
  std::filesystem::copy_file(frame.home.path() / "MXTEXT.DAT", frame.node.path() / "MXTEXT.DAT");
  const std::string store = frame.node.Read("MXTEXT.DAT");
  for (const char* arg : {"export", "Import", "EXPORT"}) {
    SCOPED_TRACE(arg);
    if (arg[0] == 'I') std::filesystem::remove(frame.node.path() / "MXTEXT.DAT");
    frame.args = {arg, "ignored"};
    test::ChildResult r = RunFrame(frame);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("line opened")));
    EXPECT_THAT(r.out, HasSubstr("\nStatus = Normal Exit\n"));
    EXPECT_TRUE(std::filesystem::exists(frame.node.path() / "MXTEXT.ASC"));
    EXPECT_EQ(frame.node.Read("MXTEXT.DAT"), store);
  }
  EXPECT_EQ(frame.Log(), "");
  frame.args = {};
  test::ChildResult r = RunFrame(frame);
  EXPECT_THAT(r.out, ::testing::StartsWith("Mosslynx 5.1\n"));
  EXPECT_THAT(r.out, ::testing::Not(HasSubstr("line opened")));
}

// SIGTERM and SIGHUP to a door waiting in its command loop end it the
// orderly way: status text, log line, work directory removed, exit 0.
TEST_F(StartUpTest, EndSignalsEndTheVisitOrderly) {
  struct Case {
    int signal;
    bool local;
    const char* status;
  };
  for (Case c : {Case{SIGTERM, true, "Terminated by SIGTERM"}, Case{SIGHUP, true, "Loss of Carrier"},
                 Case{SIGTERM, false, "Loss of Carrier"}}) {
    frame.body = [local = c.local](Visit& v) {
      v.Caller().localMode = local;
      Say("waiting");
      // What GetKey does while it waits: poll, and check the carrier.
      for (int i = 0; i < 1000; ++i) {
        CheckEndSignal(v);
        usleep(10000);
      }
      Say("no signal came");
      return LoopEnd::Quit;
    };
    test::ChildControl control;
    control.waitFor = "waiting\n";
    control.onReady = [&c](pid_t pid) { kill(pid, c.signal); };
    test::ChildResult r = RunFrame(frame, control);
    EXPECT_EQ(r.exitCode, 0) << c.status;
    EXPECT_EQ(r.killedBy, 0) << c.status;
    EXPECT_EQ(frame.Log(), std::string(c.status) + "\n");
    EXPECT_THAT(r.out, HasSubstr(std::string("Status = ") + c.status + "\nMemDif = 0\n"));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("no signal came")));
    EXPECT_FALSE(std::filesystem::exists(workDir)) << c.status;
    frame.node.Write("ACTIVITY.7", "");
  }
}

// Two visits with the same node number in one node directory: the second
// must not take over the first one's work directory (and, ending, empty and
// remove it), while a directory left by a killed visit is simply reused.
TEST_F(StartUpTest, AWorkDirectoryHeldByARunningVisitIsNotTakenOver) {
  // Both visits clean up as the door does: everything in their work
  // directory goes at the end.
  const std::string go = frame.node.str() + "/GO";
  const VisitBody holding = [go](Visit&) {
    std::FILE* f = std::fopen("MINE", "w");
    if (f != nullptr) std::fclose(f);
    Say("waiting");
    for (int i = 0; i < 2000 && !FileExists(go); ++i) usleep(10000);
    Say(FileExists("MINE") ? "mine still there" : "mine gone");
    return LoopEnd::Quit;
  };
  test::ChildResult second;
  bool secondWroteSettings = true;
  test::ChildControl control;
  control.waitFor = "waiting\n";
  control.onReady = [&](pid_t) {
    second = RunFrame(frame);
    secondWroteSettings = frame.SettingsWritten();
    std::FILE* f = std::fopen(go.c_str(), "w");
    if (f != nullptr) std::fclose(f);
  };
  test::ChildResult r = RunFrame(frame, control, holding);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.out, HasSubstr("mine still there\n"));
  EXPECT_THAT(r.out, HasSubstr("Status = Normal Exit\n"));
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_THAT(second.out, HasSubstr("Status = Work directory in use by another visit\n"));
  EXPECT_THAT(second.out, ::testing::Not(HasSubstr("loop in")));
  EXPECT_FALSE(secondWroteSettings);
  std::filesystem::remove(go);
  EXPECT_FALSE(std::filesystem::exists(workDir));

  // A directory left by a visit that was killed holds no lock: reused.
  ASSERT_TRUE(std::filesystem::create_directory(workDir));
  {
    std::FILE* f = std::fopen((workDir + "/STALE.TMP").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  r = RunFrame(frame);
  EXPECT_THAT(r.out, HasSubstr("loop in " + workDir));
  EXPECT_THAT(r.out, HasSubstr("Status = Normal Exit\n"));
  EXPECT_FALSE(std::filesystem::exists(workDir));
}

TEST(WorkDirTest, PathFromBaseAndNode) {
  EXPECT_EQ(WorkDirPath("/wc", "/x", 12), "/wc/MX$WORK.12");
  EXPECT_EQ(WorkDirPath("/wc/", "/x", 12), "/wc/MX$WORK.12");
  EXPECT_EQ(WorkDirPath("", "/bbs/node", 2), "/bbs/node/MX$WORK.2");
  EXPECT_EQ(WorkDirPath("", "/", 1), "/MX$WORK.1");
}

TEST(TargetFileTest, RelativeNamesAreTakenFromTheStartDirectory) {
  EXPECT_EQ(ResolveTargetFile("FILES/A.ZIP", "/bbs"), "/bbs/FILES/A.ZIP");
  EXPECT_EQ(ResolveTargetFile("A.ZIP", "/"), "/A.ZIP");
  EXPECT_EQ(ResolveTargetFile("/areas/Mixed.Zip", "/bbs"), "/areas/Mixed.Zip");
}

TEST(CommandLineTest, FirstTwelveCharactersAnyCase) {
  using F = CommandLineForm;
  EXPECT_EQ(ClassifyCommandLine({}), F::Banner);
  EXPECT_EQ(ClassifyCommandLine({"export"}), F::Export);
  EXPECT_EQ(ClassifyCommandLine({"ImPoRt", "x"}), F::Import);
  EXPECT_EQ(ClassifyCommandLine({"EXPORTS"}), F::Target);
  EXPECT_EQ(ClassifyCommandLine({"/files/export"}), F::Target);
  EXPECT_EQ(ClassifyCommandLine({"FILE.ZIP", "EXPORT"}), F::Target);
}

}  // namespace
}  // namespace mx
