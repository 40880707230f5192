// Running programs the door's way: exit status, directory, standard streams,
// no inherited descriptors, no controlling terminal, and ending a program
// (with everything it started) when the door must stop it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <set>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "archiver_fixture.h"

namespace mx::test {
namespace {

using Clock = std::chrono::steady_clock;

std::set<int> OpenFds(pid_t pid) {
  std::set<int> fds;
  for (auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    fds.insert(std::stoi(e.path().filename().string()));
  }
  return fds;
}

// Fields of /proc/<pid>/stat after the command name: state, ppid, pgrp,
// session, tty_nr.
struct ProcStat {
  char state = '?';
  long pgrp = 0, session = 0, ttyNr = 0;
};

std::optional<ProcStat> ReadStat(pid_t pid) {
  std::string s = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  auto close = s.rfind(')');
  if (s.empty() || close == std::string::npos) return std::nullopt;
  std::istringstream in(s.substr(close + 2));
  ProcStat st;
  long ppid;
  in >> st.state >> ppid >> st.pgrp >> st.session >> st.ttyNr;
  return st;
}

bool Gone(pid_t pid) {
  auto st = ReadStat(pid);
  return !st || st->state == 'Z' || st->state == 'X';
}

// Waits for every pid to end; the 30 s only end a failing test (the
// processes run `sleep 60`).
bool AllGoneSoon(const std::vector<pid_t>& pids) {
  auto until = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < until) {
    bool all = true;
    for (pid_t p : pids) all = all && Gone(p);
    if (all) return true;
    ::usleep(20000);
  }
  return false;
}

std::vector<pid_t> ReadPids(const fs::path& file) {
  std::vector<pid_t> pids;
  std::istringstream in(ReadFile(file));
  long p;
  while (in >> p) pids.push_back(static_cast<pid_t>(p));
  return pids;
}

TEST(RunCommand, ReportsExitCodeSignalAndDirectory) {
  TempDir dir{kNeedsQuoting};
  fs::create_directory(dir / "MX$WORK.3");
  fs::path work = dir / "MX$WORK.3";

  auto r = DoorRun(work, "pwd > where; exit 7");
  EXPECT_EQ(r.status, ProcessResult::Status::Exited);
  EXPECT_EQ(r.code, 7);
  EXPECT_EQ(ReadFile(work / "where"), work.string() + "\n");

  r = DoorRun(work, "kill -SEGV $$");
  EXPECT_EQ(r.status, ProcessResult::Status::Signalled);
  EXPECT_EQ(r.signal, SIGSEGV);

  // Standard input is /dev/null: a program reading it sees the end at once.
  r = DoorRun(work, "cat > got; wc -c < got > count");
  EXPECT_TRUE(r.ExitedWith(0));
  EXPECT_EQ(std::stoi(ReadFile(work / "count")), 0);

  // A missing program: the shell ran and reports 127, so the run counts.
  r = DoorRun(work, "no-such-program-mx");
  EXPECT_TRUE(r.ExitedWith(127));
}

TEST(RunCommand, OutputGoesToTheGivenDescriptorElseNowhere) {
  TempDir dir{kNeedsQuoting};
  fs::path log = dir / "sysop.log";
  int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  RunSettings s;
  s.workDir = dir.str();
  s.sysopTerminalFd = fd;
  RunCommand(s, "echo out; echo err >&2", true);
  ::close(fd);
  EXPECT_EQ(ReadFile(log), "out\nerr\n");

  s.sysopTerminalFd = -1;
  auto r = RunCommand(s, "readlink /proc/self/fd/1 > one; readlink /proc/self/fd/2 > two", true);
  EXPECT_TRUE(r.ExitedWith(0));
  EXPECT_EQ(ReadFile(dir / "two"), "/dev/null\n");
}

TEST(RunCommand, ShellThatCannotStartIsReportedAndHooksStillPair) {
  TempDir dir{kNeedsQuoting};
  ::setenv("COMSPEC", "/nonexistent/COMMAND.COM", 1);
  std::vector<std::string> calls;
  RunSettings s;
  s.workDir = dir.str();
  s.before = [&](bool save) { calls.push_back(save ? "before+save" : "before"); };
  s.after = [&](bool save) { calls.push_back(save ? "after+save" : "after"); };
  s.showError = [&](std::string_view t) { calls.emplace_back(t); };
  auto r = RunCommand(s, "true", true);
  ::unsetenv("COMSPEC");
  EXPECT_FALSE(r.Ran());
  EXPECT_EQ(r.error, ENOENT);
  EXPECT_EQ(calls, (std::vector<std::string>{"before+save", "after+save", "Unable to swap for shell."}));

  // A work directory that cannot be entered: nothing runs there instead.
  calls.clear();
  s.workDir = (dir / "gone").string();
  r = RunCommand(s, "touch ran", false);
  EXPECT_FALSE(r.Ran());
  EXPECT_EQ(r.error, ENOENT);
  EXPECT_EQ(calls.back(), "Unable to swap for shell.");
  EXPECT_FALSE(fs::exists(dir / "ran"));
  s.workDir = dir.str();

  // $COMSPEC names the shell when set.
  ::setenv("COMSPEC", "/bin/bash", 1);
  r = RunCommand(s, "[ -n \"$BASH_VERSION\" ]", false);
  ::unsetenv("COMSPEC");
  EXPECT_TRUE(r.ExitedWith(0));
}

TEST(RunCommand, ChildInheritsNoDescriptorAndNoTerminal) {
  TempDir dir{kNeedsQuoting};
  // Stand-ins for the caller's line and an open door file, both without
  // close-on-exec, as a careless layer might leave them.
  int line[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
  int file = ::open((dir / "open.dat").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(file, 0);

  ChildProcess child;
  ProcessOptions o;
  o.directory = dir.str();
  // Looked at once the shell is running its line (while it starts, the
  // dynamic loader briefly holds its libraries open).
  // A leaked descriptor stays; one the shell holds for a moment does not.
  ASSERT_TRUE(child.Start(": > r.tmp; mv r.tmp ready; sleep 5; exit 0", o));
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (!fs::exists(dir / "ready") && Clock::now() < until) ::usleep(10000);
  std::set<int> fds;
  while ((fds = OpenFds(child.Pid())) != std::set<int>{0, 1, 2} && Clock::now() < until) ::usleep(10000);
  EXPECT_EQ(fds, (std::set<int>{0, 1, 2}));
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(child.Pid()) + "/fd/0"), "/dev/null");
  auto st = ReadStat(child.Pid());
  ASSERT_TRUE(st);
  EXPECT_EQ(st->session, child.Pid()) << "the child leads a session of its own";
  EXPECT_EQ(st->pgrp, child.Pid());
  EXPECT_EQ(st->ttyNr, 0) << "the child has no controlling terminal";
  auto r = child.Stop(std::chrono::milliseconds(200));
  EXPECT_EQ(r.status, ProcessResult::Status::Stopped);
  ::close(line[0]);
  ::close(line[1]);
  ::close(file);
}

TEST(RunCommand, StopEndsTheWholeProcessGroupPromptly) {
  TempDir dir{kNeedsQuoting};
  RunSettings s;
  s.workDir = dir.str();
  auto started = Clock::now();
  // Stop once the members have written their pids.
  s.keepRunning = [&] { return ReadPids(dir / "pids").size() < 2; };
  // One member ignores SIGTERM: only SIGKILL after the grace ends it.
  auto r = RunCommand(s,
                      "sh -c 'trap \"\" TERM; exec sleep 60' & echo $! > pids.tmp;"
                      " sleep 60 & echo $! >> pids.tmp; mv pids.tmp pids; wait",
                      true);
  auto took = Clock::now() - started;
  EXPECT_EQ(r.status, ProcessResult::Status::Stopped);
  // Half a second's grace, then SIGKILL: far less than the member's minute.
  EXPECT_LT(took, std::chrono::seconds(30));
  auto pids = ReadPids(dir / "pids");
  ASSERT_EQ(pids.size(), 2u);
  EXPECT_TRUE(AllGoneSoon(pids)) << "a member of the stopped command's group survived";
}

// An archiver stopped (carrier lost) removes its temporary file on SIGTERM,
// after the shell that leads its group is already gone: the SIGKILL waits
// for the whole group, on both ways of stopping.
TEST(RunCommand, TheWholeGroupGetsItsGraceBeforeSigkill) {
  const std::string line =
      "sh -c 'trap \"sleep 0.3; rm -f T.tmp; exit 0\" TERM; : > T.tmp; while :; do sleep 0.05; done' & wait";
  for (bool throwing : {false, true}) {
    SCOPED_TRACE(throwing ? "poll throws" : "poll says stop");
    TempDir dir{kNeedsQuoting};
    RunSettings s;
    s.workDir = dir.str();
    s.grace = std::chrono::seconds(20);  // generous: the test waits for the cleanup, never for the clock
    s.keepRunning = [&]() -> bool {
      if (!fs::exists(dir / "T.tmp")) return true;
      if (throwing) throw std::runtime_error("Loss of Carrier");
      return false;
    };
    auto started = Clock::now();
    if (throwing) {
      EXPECT_THROW(RunCommand(s, line, true), std::runtime_error);
    } else {
      EXPECT_EQ(RunCommand(s, line, true).status, ProcessResult::Status::Stopped);
    }
    EXPECT_FALSE(fs::exists(dir / "T.tmp")) << "the temporary file was left";
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(15)) << "waited for the grace although all had gone";
  }
}

TEST(RunCommand, AnExceptionFromThePollEndsTheChildFirst) {
  TempDir dir{kNeedsQuoting};
  RunSettings s;
  s.workDir = dir.str();
  s.keepRunning = [&]() -> bool {
    if (fs::exists(dir / "pid")) throw std::runtime_error("Loss of Carrier");
    return true;
  };
  bool restored = false;
  s.after = [&](bool) { restored = true; };
  EXPECT_THROW(RunCommand(s, "echo $$ > pid.tmp; mv pid.tmp pid; exec sleep 60", true), std::runtime_error);
  EXPECT_TRUE(restored) << "screen and line are put back on the way out";
  auto pids = ReadPids(dir / "pid");
  ASSERT_EQ(pids.size(), 1u);
  EXPECT_TRUE(Gone(pids[0]));
}

TEST(RunCommand, WhatACommandLeavesBehindDoesNotOutliveIt) {
  TempDir dir{kNeedsQuoting};
  auto r = DoorRun(dir.path(), "sleep 60 & echo $! > pid; exit 0");
  EXPECT_TRUE(r.ExitedWith(0));
  auto pids = ReadPids(dir / "pid");
  ASSERT_EQ(pids.size(), 1u);
  EXPECT_TRUE(AllGoneSoon(pids));
}

TEST(RunCommand, NulInALineIsRefused) {
  auto r = RunProcess(std::string_view("echo a\0; touch x", 16), {});
  EXPECT_FALSE(r.Ran());
  EXPECT_EQ(r.error, EINVAL);
}

// A program that wants the terminal (a password prompt on /dev/tty) must
// fail at once, even when the door itself runs on a controlling terminal.
TEST(RunCommand, ChildCannotReachTheDoorsTerminal) {
  RequireTool("zip");
  RequireTool("unzip");
  TempDir dir{kNeedsQuoting};
  WriteFile(dir / "S.TXT", "secret\n");
  Sh(dir.path(), "zip -q -P pw enc.zip S.TXT && rm S.TXT");

  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  std::string slave = ::ptsname(master);

  pid_t helper = ::fork();
  ASSERT_GE(helper, 0);
  if (helper == 0) {
    // The helper plays the door on a terminal: its own session with the
    // pty as controlling terminal.
    ::setsid();
    int t = ::open(slave.c_str(), O_RDWR);
    if (t < 0 || ::ioctl(t, TIOCSCTTY, 0) != 0) ::_exit(10);
    int tty = ::open("/dev/tty", O_RDWR);
    if (tty < 0) ::_exit(11);  // the check below would prove nothing
    ::close(tty);
    RunSettings s;
    s.workDir = dir.str();
    auto deadline = Clock::now() + std::chrono::seconds(20);
    s.keepRunning = [&] { return Clock::now() < deadline; };
    auto a = RunCommand(s, "if (exec 3</dev/tty) 2>/dev/null; then echo opened; else echo refused; fi > tty.txt", false);
    auto b = RunCommand(s, "unzip -o enc.zip", false);
    if (a.status == ProcessResult::Status::Stopped || b.status == ProcessResult::Status::Stopped) ::_exit(12);
    ::_exit(b.status == ProcessResult::Status::Exited && b.code != 0 ? 0 : 13);
  }
  int st = 0;
  ASSERT_EQ(::waitpid(helper, &st, 0), helper);
  ::close(master);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0) << "10/11: no terminal for the test; 12: a child hung; 13: unzip did not fail";
  EXPECT_EQ(ReadFile(dir / "tty.txt"), "refused\n");
  EXPECT_FALSE(fs::exists(dir / "S.TXT") && ReadFile(dir / "S.TXT") == "secret\n");
}

}  // namespace
}  // namespace mx::test
