// The caller harness itself, driven with a small shell program in place of
// the door, so that a fault in the harness is not mistaken for one in the door.
#include <gtest/gtest.h>

#include "support/caller_harness.h"

namespace mx::test {
namespace {

DoorOptions Shell(const std::string& script, const NodeDir& dir) {
  DoorOptions o;
  o.program = "/bin/sh";
  o.args = {"-c", script};
  o.workingDirectory = dir.path();
  return o;
}

TEST(CallerHarness, RendersColoursAndCp437OnTheCallersScreen) {
  NodeDir dir;
  // ESC[1;33;44m is bright yellow on blue (PC attribute 0x1E); 0xB0 is the
  // CP437 light shade block.
  DoorSession door(Shell(R"(printf '\033[1;33;44mHello\033[0m \260 done' >&3; echo console-after; sleep 5)", dir));
  ASSERT_TRUE(door.WaitForCaller("done"));
  ASSERT_TRUE(door.WaitForSysop("console-after"));
  auto at = door.FindOnCaller("Hello");
  ASSERT_TRUE(at);
  EXPECT_EQ(door.CallerAttribute(*at), 0x1E);
  EXPECT_EQ(door.CallerAttribute({.row = at->row, .col = at->col + 6}), 0x07);
  // The row's text counts columns from 0.
  EXPECT_EQ(static_cast<unsigned char>(door.CallerRow(at->row)[at->col - 1 + 6]), 0xB0);
  EXPECT_EQ(door.SysopText().find("Hello"), std::string::npos) << "the caller's line leaked to the console";
}

TEST(CallerHarness, KeysReachTheProgramAndTheConsoleIsSeparate) {
  NodeDir dir;
  DoorSession door(Shell(R"(read line <&3; echo "console got $line")", dir));
  door.CallerTypes("abc\r");  // the caller's line is raw: CR is not turned into LF
  door.CallerTypes("\n");
  ASSERT_TRUE(door.WaitForSysop("console got abc"));
  EXPECT_EQ(door.WaitExit(), 0);
}

TEST(CallerHarness, HangUpIsSeenAsEndOfInputOnTheLine) {
  NodeDir dir;
  DoorSession door(Shell(R"(printf ready >&3; cat <&3 >/dev/null; exit 7)", dir));
  ASSERT_TRUE(door.WaitForCaller("ready"));
  door.HangUp();
  EXPECT_EQ(door.WaitExit(), 7);
}

TEST(CallerHarness, StdioModePutsTheCallerOnStandardInputAndOutput) {
  NodeDir dir;
  DoorOptions o = Shell(R"(printf "line:$MXPORT"; echo "status" >&2)", dir);
  o.separateConsole = false;
  DoorSession door(o);
  EXPECT_TRUE(door.WaitForCaller("line:stdio"));
  EXPECT_TRUE(door.WaitForSysop("status"));
  EXPECT_EQ(door.WaitExit(), 0);
}

TEST(CallerHarness, DoorSysHas52LinesWithTheNamedValues) {
  NodeDir dir;
  DoorSys sys;
  sys.node = 4;
  sys.overrides[27] = "X";
  const std::string text = sys.Text(dir);
  std::vector<std::string> lines;
  for (std::size_t at = 0, next; (next = text.find("\r\n", at)) != std::string::npos; at = next + 2)
    lines.push_back(text.substr(at, next - at));
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[0], "COM1:");
  EXPECT_EQ(lines[3], "4");
  EXPECT_EQ(lines[9], "JOHN CALLER");
  EXPECT_EQ(lines[26], "X");
  EXPECT_EQ(lines[33], dir.path().string() + "/");
}

}  // namespace
}  // namespace mx::test
