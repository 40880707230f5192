#include "platform/end_signal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include "support/child_run.h"

namespace mx {
namespace {

// A program the door starts must not inherit the ignored SIGPIPE.
TEST(EndSignalTest, ChildProgramsGetDefaultSignalsBack) {
  test::ChildResult r = test::RunInChild([] {
    InstallEndSignalHandlers();
    raise(SIGPIPE);  // ignored here
    RestoreDefaultSignalsForChild();
    execl("/bin/sh", "sh", "-c", "kill -PIPE $$; echo survived", static_cast<char*>(nullptr));
    return 127;
  });
  EXPECT_EQ(r.killedBy, SIGPIPE) << r.out;
  EXPECT_EQ(r.out, "");
}

TEST(EndSignalTest, FirstSignalIsKept) {
  test::ChildResult r = test::RunInChild([] {
    InstallEndSignalHandlers();
    if (PendingEndSignal() != 0) return 1;
    raise(SIGHUP);
    raise(SIGTERM);
    if (PendingEndSignal() != SIGHUP || EndSignalStatus() != "Loss of Carrier") return 2;
    ClearEndSignal();
    raise(SIGTERM);
    if (EndSignalStatus() != "Terminated by SIGTERM") return 3;
    return 0;
  });
  EXPECT_EQ(r.exitCode, 0);
}

}  // namespace
}  // namespace mx
