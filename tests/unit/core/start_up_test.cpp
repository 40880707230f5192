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
#include "door/core/visit.h"
#include "door/core/visit_exec.h"
#include "door/core/work_dir.h"
#include "shared/exit_status.h"
#include "shared/file_utils.h"
#include "shared/status_report.h"
#include "support/child_run.h"
#include "support/temp_dir.h"

namespace mx {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Every module of the door as a hook that says what it does, with the
// modules' own shutdown steps where the real ones register theirs.
DoorHooks TellingHooks(const std::string& workBase) {
  DoorHooks h;
  h.readDropFiles = [](Visit& v) { v.chain.Add("user record", [] { Say("update user record"); }).Keep(); };
  h.commInit = [](Visit&) {
    Say("comm init");
    return true;
  };
  h.commDone = [](Visit&) { Say("comm done"); };
  h.setUpActivityLog = [](Visit&) { Say("log ready"); };
  h.logActivity = [](Visit&, const std::string& text) { Say("log: " + text); };
  h.openPromptStore = [](Visit& v) { v.chain.Add("prompts", [] { Say("close prompts"); }).Keep(); };
  h.readDoorConfig = [](Visit&) { Say("config read"); };
  h.workDirBase = [workBase](Visit&) { return workBase; };
  h.nodeNumber = [](Visit&) { return 7; };
  h.readNodeSettings = [](Visit&) { Say("settings read"); };
  h.writeNodeSettings = [](Visit&) { Say("settings written"); };
  h.archiveCleanup = [](Visit&) { Say("archive cleanup"); };
  h.commandLoop = [](Visit& v) {
    Say("loop in " + CurrentDir() + " on " + v.targetFile);
    return LoopEnd::Quit;
  };
  return h;
}

struct Frame {
  std::string workBase;
  DoorHooks hooks;
  std::vector<std::string> args{"FILE.ZIP"};  // relative to the start directory
};

test::ChildResult RunFrame(const Frame& f, const test::ChildControl& control = {}) {
  return test::RunInChild(
      [&f] {
        int code = RunDoor(f.args, f.hooks);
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
  test::TempDir dir;
  Frame frame{dir.str(), TellingHooks(dir.str())};
  std::string workDir = dir.str() + "/MX$WORK.7";
};

TEST_F(StartUpTest, NormalEndRunsEveryStepInReverseOrder) {
  test::ChildResult r = RunFrame(frame);
  EXPECT_EQ(r.exitCode, 0);
  std::string here = std::filesystem::current_path();
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                              "comm init", "log ready", "config read", "settings read",
                              "loop in " + workDir + " on " + here + "/FILE.ZIP",
                              "close prompts",
                              "log: Normal Exit", "archive cleanup", "comm done", "settings written",
                              "update user record",
                              "", "Status = Normal Exit", "MemDif = 0",
                              "after: " + here}));
  EXPECT_TRUE(dir.Names().empty()) << "work directory left behind";
}

TEST_F(StartUpTest, FatalExitEndsOrderlyWithItsStatus) {
  frame.hooks.commandLoop = [](Visit&) -> LoopEnd { FatalExit("Inactivity"); };
  test::ChildResult r = RunFrame(frame);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.out, HasSubstr("close prompts\nlog: Inactivity\narchive cleanup\ncomm done\nsettings written\n"
                               "update user record\n\nStatus = Inactivity\nMemDif = 0\n"));
  EXPECT_TRUE(dir.Names().empty());
}

TEST_F(StartUpTest, RuntimeFaultEndsWithItsCodeAndLocation) {
  frame.hooks.commandLoop = [](Visit&) -> LoopEnd { throw RuntimeFault(FaultCode::WriteError, "write error"); };
  test::ChildResult r = RunFrame(frame);
  EXPECT_EQ(r.exitCode, 101);
  std::vector<std::string> lines = Lines(r.out);
  auto log = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("log: ", 0) == 0; });
  ASSERT_NE(log, lines.end());
  EXPECT_THAT(*log, MatchesRegex("log: Normal Exit \\* Code=101, Addr=[0-9A-F]{4}:[0-9A-F]{4}"));
  // The log and the report show the same text: the tail is appended once.
  EXPECT_THAT(r.out, HasSubstr("\nStatus = " + log->substr(5) + "\nMemDif = 0\n"));
  EXPECT_THAT(r.out, HasSubstr("comm done\nsettings written\nupdate user record\n"));
  EXPECT_TRUE(dir.Names().empty());
}

TEST_F(StartUpTest, OnlyRegisteredStepsRun) {
  // A fault while the drop files are read: nothing after module start-up ran.
  frame.hooks.readDropFiles = [](Visit& v) {
    v.chain.Add("user record", [] { Say("update user record"); }).Keep();
    throw RuntimeFault(FaultCode::FileNotFound, "DOOR.SYS");
  };
  test::ChildResult r = RunFrame(frame);
  EXPECT_EQ(r.exitCode, 2);
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_EQ(lines[0], "update user record");
  EXPECT_THAT(lines[2], MatchesRegex("Status = Normal Exit \\* Code=2, Addr=.*"));
}

TEST_F(StartUpTest, FailedCommInitEndsWithoutTouchingTheRest) {
  frame.hooks.commInit = [](Visit&) {
    AddExitNote("Cannot open the caller's line (MXPORT=fd:99): descriptor 99 is not open");
    return false;
  };
  test::ChildResult r = RunFrame(frame);
  EXPECT_EQ(r.exitCode, 0);
  // The main shutdown step runs, with no port to close; the log is set up
  // only to tell the sysop why, the reason first.
  EXPECT_THAT(r.out, ::testing::StartsWith(
                         "log ready\nlog: Cannot open the caller's line (MXPORT=fd:99): descriptor 99 is not\n"
                         "log: open\nlog: Cannot initialize communications\narchive cleanup\nupdate user record\n\n"
                         "test_unit_core: Cannot open the caller's line (MXPORT=fd:99): descriptor 99 is\n"
                         "                not open\n"
                         "Status = Cannot initialize communications\nMemDif = 0\n"));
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
  frame.hooks.workDirBase = [](Visit&) { return std::string("/nonexistent/base"); };
  test::ChildResult r = RunFrame(frame);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.out, HasSubstr("log: Unable to enter work directory\n"));
  EXPECT_THAT(r.out, HasSubstr("Status = Unable to enter work directory\n"));
  // Settings were never read, so none are written over the last caller's.
  EXPECT_THAT(r.out, ::testing::Not(HasSubstr("settings written")));
  EXPECT_THAT(r.out, ::testing::Not(HasSubstr("loop in")));
}

TEST_F(StartUpTest, NotAnArchiveIsShownDirectlyThenTheDoorEnds) {
  frame.hooks.commandLoop = [](Visit&) { return LoopEnd::NotAnArchive; };
  frame.hooks.directView = [](Visit& v) { Say("direct view of " + v.targetFile); };
  test::ChildResult r = RunFrame(frame);
  EXPECT_EQ(r.exitCode, 0);
  std::string here = std::filesystem::current_path();
  EXPECT_THAT(r.out, HasSubstr("settings read\ndirect view of " + here + "/FILE.ZIP\nclose prompts\n"));
}

TEST_F(StartUpTest, CommandLineFormsNeverTouchTheLine) {
  frame.hooks.exportPrompts = [](Visit&) { Say("export"); };
  frame.hooks.importPrompts = [](Visit&) { Say("import"); };
  for (const char* arg : {"export", "EXPORT", "Import"}) {
    frame.args = {arg, "ignored"};
    test::ChildResult r = RunFrame(frame);
    EXPECT_EQ(r.exitCode, 0);
    std::string expected = (arg[0] == 'I' ? "import" : "export");
    EXPECT_EQ(Lines(r.out)[0], expected) << arg;
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("comm init"))) << arg;
    EXPECT_THAT(r.out, HasSubstr("update user record\n\nStatus = Normal Exit\n")) << arg;
  }
  frame.args = {};
  test::ChildResult r = RunFrame(frame);
  EXPECT_THAT(r.out, ::testing::StartsWith("Mosslynx 5.1\n"));
  EXPECT_THAT(r.out, ::testing::Not(HasSubstr("comm init")));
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
    frame.hooks.commandLoop = [local = c.local](Visit& v) {
      v.caller.LocalMode = local;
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
    EXPECT_THAT(r.out, HasSubstr(std::string("log: ") + c.status + "\n"));
    EXPECT_THAT(r.out, HasSubstr(std::string("Status = ") + c.status + "\nMemDif = 0\n"));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("no signal came")));
    EXPECT_TRUE(dir.Names().empty()) << c.status;
  }
}

// Two visits with the same node number in one node directory: the second
// must not take over the first one's work directory (and, ending, empty and
// remove it), while a directory left by a killed visit is simply reused.
TEST_F(StartUpTest, AWorkDirectoryHeldByARunningVisitIsNotTakenOver) {
  // Both visits clean up as the door does: everything in their work
  // directory goes at the end.
  frame.hooks.archiveCleanup = [](Visit& v) { CleanUpArchiveView(v); };
  Frame first = frame;
  const std::string go = dir.str() + "/GO";
  first.hooks.commandLoop = [go](Visit&) {
    std::FILE* f = std::fopen("MINE", "w");
    if (f != nullptr) std::fclose(f);
    Say("waiting");
    for (int i = 0; i < 2000 && !FileExists(go); ++i) usleep(10000);
    Say(FileExists("MINE") ? "mine still there" : "mine gone");
    return LoopEnd::Quit;
  };
  test::ChildResult second;
  test::ChildControl control;
  control.waitFor = "waiting\n";
  control.onReady = [&](pid_t) {
    second = RunFrame(frame);
    std::FILE* f = std::fopen(go.c_str(), "w");
    if (f != nullptr) std::fclose(f);
  };
  test::ChildResult r = RunFrame(first, control);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_THAT(r.out, HasSubstr("mine still there\n"));
  EXPECT_THAT(r.out, HasSubstr("Status = Normal Exit\n"));
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_THAT(second.out, HasSubstr("Status = Work directory in use by another visit\n"));
  EXPECT_THAT(second.out, ::testing::Not(HasSubstr("loop in")));
  EXPECT_THAT(second.out, ::testing::Not(HasSubstr("settings written")));
  std::filesystem::remove(go);
  EXPECT_TRUE(dir.Names().empty());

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
  EXPECT_TRUE(dir.Names().empty());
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
