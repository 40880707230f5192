// The visit's hook for external programs: a program that runs on holds the
// node no longer than a key wait would, ending on inactivity (counted from
// the last key wait) and on the end of the caller's time.
#include "door/core/visit_exec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "door/core/door_env.h"
#include "door/core/visit.h"
#include "door/core/visit_steps.h"
#include "shared/exit_status.h"
#include "support/fake_line.h"
#include "support/manual_clock.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace mx {
namespace {

TEST(VisitCommandHook, AProgramThatRunsOnEndsOnInactivityOrTheTimeLimit) {
  struct Case {
    bool local;
    const char* status;
  };
  for (const Case c : {Case{false, "Inactivity"}, Case{true, "Time Expired"}}) {
    SCOPED_TRACE(c.status);
    test::TempDir dir;
    ResetExitStatus();
    ExitChain chain;
    const std::vector<std::string> args{"FILE.ZIP"};
    // Every reading of the clock is a minute later: a program's run spans
    // minutes of visit time in a few polls.
    test::ManualClock clock{std::chrono::seconds(0), std::chrono::minutes(1)};
    DoorEnv env;
    env.openConsole = [](const CallerInfo&) { return std::make_unique<Console>(); };
    env.openLine = [](const CallerInfo&) { return std::make_unique<test::FakeLine>(); };
    env.clock = clock;
    Visit v(chain, args, env);
    v.Caller().localMode = c.local;
    v.Caller().comPort = c.local ? 0 : 1;
    v.Caller().minutesLeft = 10;
    OpenLocalScreen(v);
    ASSERT_TRUE(v.Services().CommInit("Mosslynx 5.1"));
    CommandHook run = VisitCommandHook(v);
    const auto started = std::chrono::steady_clock::now();
    std::string status;
    try {
      run("echo $$ > " + test::ShellQuote((dir.path() / "pid").string()) + "; exec sleep 60", false);
    } catch (const FatalExitSignal&) {
      status = CurrentExitStatus();
    }
    EXPECT_EQ(status, c.status);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(50)) << "the program ran to its end";
    pid_t pid = 0;
    std::ifstream(dir.path() / "pid") >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0) << "the program outlived the visit";
  }
}

}  // namespace
}  // namespace mx
