/*
 * Exercises a chain of named shutdown steps that run newest first and once each. The tests
 * register callbacks that push their name into a vector, then compare that vector with the
 * expected order. The handle returned by Add owns its step: destroying it, Remove or RunNow takes
 * the step out of the chain, while Keep leaves the step there without a handle. Status text and
 * fault code outlive a single chain, so the fixture resets them before and after each test.
 */
#include "shared/exit_chain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/exit_status.h"

namespace mx {
namespace {

class ExitChainTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetExitStatus(); }
  void TearDown() override { ResetExitStatus(); }
  std::vector<std::string> ran;
  // The callback holds a pointer to the fixture and its own copy of the name, so it must run while
  // the fixture is alive.
  std::function<void()> Record(std::string name) {
    return [this, name] { ran.push_back(name); };
  }
};

TEST_F(ExitChainTest, RunsStepsNewestFirstOnce) {
  ExitChain chain;
  ExitStep a = chain.Add("a", Record("a"));
  ExitStep b = chain.Add("b", Record("b"));
  ExitStep c = chain.Add("c", Record("c"));
  EXPECT_EQ(chain.Names(), (std::vector<std::string>{"a", "b", "c"}));
  chain.RunAll();
  chain.RunAll();
  EXPECT_EQ(ran, (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_FALSE(a.Registered());
}

TEST_F(ExitChainTest, HandlesRemoveRunEarlyOrKeepTheirStep) {
  ExitChain chain;
  ExitStep a = chain.Add("a", Record("a"));
  ExitStep b = chain.Add("b", Record("b"));
  { ExitStep dropped = chain.Add("dropped", Record("dropped")); }
  // The temporary handle dies at the end of this statement; without Keep the step would go with
  // it.
  chain.Add("kept", Record("kept")).Keep();
  ExitStep d = chain.Add("d", Record("d"));
  b.Remove();
  d.RunNow();
  EXPECT_EQ(ran, (std::vector<std::string>{"d"}));
  EXPECT_TRUE(a.Registered());
  EXPECT_FALSE(b.Registered());
  chain.RunAll();
  // d ran early, b was removed and dropped went with its scope, which leaves kept and a.
  EXPECT_EQ(ran, (std::vector<std::string>{"d", "kept", "a"}));
}

TEST_F(ExitChainTest, MovedHandleStillOwnsTheStep) {
  ExitChain chain;
  ExitStep moved;
  {
    ExitStep original = chain.Add("a", Record("a"));
    moved = std::move(original);
  }
  EXPECT_TRUE(moved.Registered());
  chain.RunAll();
  EXPECT_EQ(ran, (std::vector<std::string>{"a"}));
}

TEST_F(ExitChainTest, FailingStepDoesNotStopTheOthers) {
  ExitChain chain;
  chain.Add("first", Record("first")).Keep();
  chain.Add("other", [] { throw std::logic_error("bug"); }).Keep();
  chain.Add("fatal", [] { FatalExit("updateDoorExitProc(): Unable to open USERREC.BIN"); }).Keep();
  chain.Add("fault", [] { throw RuntimeFault(FaultCode::WriteError, "write error"); }).Keep();
  // Runs fault, fatal, other, first: three steps throw in a row and the last one still gets its
  // turn.
  chain.RunAll();
  EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
  // The first fault to run (the newest step) counts; the status text set
  // by a step stays.
  EXPECT_EQ(RuntimeFaultCode(), 101);
  EXPECT_EQ(CurrentExitStatus(), "updateDoorExitProc(): Unable to open USERREC.BIN");
}

TEST_F(ExitChainTest, RunAfterStopsAtTheMark) {
  ExitChain chain;
  ExitStep report = chain.Add("report", Record("report"));
  ExitStep a = chain.Add("a", Record("a"));
  chain.Add("b", [this, &chain] {
    ran.push_back("b");
    // A step registered while shutting down still runs before the mark.
    chain.Add("late", Record("late")).Keep();
  }).Keep();
  chain.RunAfter(report);
  EXPECT_EQ(ran, (std::vector<std::string>{"b", "late", "a"}));
  EXPECT_TRUE(report.Registered());
  chain.RunAll();
  EXPECT_EQ(ran.back(), "report");
}

TEST_F(ExitChainTest, DestroyedChainRunsWhatIsLeftAndHandlesOutliveIt) {
  ExitStep outlives;
  {
    ExitChain chain;
    outlives = chain.Add("a", Record("a"));
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"a"}));
  EXPECT_FALSE(outlives.Registered());
  // With the chain gone, both calls must do nothing rather than reach for it.
  outlives.Remove();
  outlives.RunNow();
}

}  // namespace
}  // namespace mx
