// A visit through the real door: the caller's line on one pseudo-terminal,
// the sysop's console on another, both shown by a real terminal emulator.
// The door's start-up opens the line, the log and the prompts, then waits
// for a key after a prompt-store line.
#include <gtest/gtest.h>

#include <signal.h>

#include <ostream>
#include <string>

#include "door_home.h"
#include "support/caller_harness.h"

namespace mx::test {
namespace {

// The file is no archive the door lists: the text reader shows it and waits
// at its end.
const std::string kPrompt = "EOF [C]ont [S]top";
constexpr int kStatusRow = 25;  // the sysop screen's bottom row

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

struct Visit {
  explicit Visit(DoorSys sys = {}, bool writeDoorSys = true) {
    if (writeDoorSys) node.Write("DOOR.SYS", sys.Text(node));
    node.Write("ACTIVITY.1", "");  // the BBS keeps the log; the door only appends
    DoorOptions o;
    o.program = home.program();
    node.Write("FILE.ZIP", "PK\x05\x06" + std::string(18, '\0'));
    o.args = {"FILE.ZIP"};
    o.workingDirectory = node.path();
    session = std::make_unique<DoorSession>(o);
  }
  DoorHome home{DoorProgram()};
  NodeDir node;
  std::unique_ptr<DoorSession> session;
};

TEST(VisitTest, StatusBarShowsTheCallerNodeAndMinutes) {
  DoorSys sys;
  sys.node = 1;
  sys.minutesLeft = 42;
  sys.userName = "JANE DOE";
  sys.location = "SALEM, OR";
  Visit v(sys);
  DoorSession& s = *v.session;
  ASSERT_TRUE(s.WaitForCaller(kPrompt)) << s.CallerText();
  // The bar is drawn left to right: its last field there means all of it.
  ASSERT_TRUE(s.WaitUntil([&] { return s.SysopRow(kStatusRow).substr(74, 1) == "m"; })) << s.SysopText();
  const std::string bar = s.SysopRow(kStatusRow);
  EXPECT_EQ(bar.substr(1, 12), "Mosslynx 5.1") << bar;
  EXPECT_EQ(bar.substr(15, 5), "User ") << bar;
  EXPECT_EQ(bar.substr(20, 19), "JANE DOE, SALEM, OR") << bar;
  EXPECT_EQ(bar.substr(55, 6), "Node 1") << bar;
  const std::string minutes = bar.substr(64, 8);
  EXPECT_TRUE(minutes == "Time 42 " || minutes == "Time 41 ") << bar;
  EXPECT_EQ(bar[74], 'm') << bar;
  EXPECT_EQ(s.SysopAttribute({.row = kStatusRow, .col = 1}), 0x1F);
  EXPECT_EQ(s.SysopAttribute({.row = kStatusRow, .col = 2}), 0x1F);
  EXPECT_EQ(s.SysopAttribute({.row = kStatusRow, .col = 16}), 0x1E);
  EXPECT_EQ(s.SysopAttribute({.row = kStatusRow, .col = 21}), 0x1F);
  EXPECT_EQ(s.SysopAttribute({.row = kStatusRow, .col = 56}), 0x1E);
  EXPECT_EQ(s.SysopAttribute({.row = kStatusRow, .col = 61}), 0x1F);
  EXPECT_EQ(s.SysopAttribute({.row = kStatusRow, .col = 65}), 0x1E);
  EXPECT_EQ(s.SysopAttribute({.row = kStatusRow, .col = 70}), 0x1F);
  EXPECT_EQ(s.SysopAttribute({.row = kStatusRow, .col = 75}), 0x1C);
  // The sysop sees what the caller sees, above the bar.
  EXPECT_TRUE(s.WaitForSysop(kPrompt)) << s.SysopText();

  s.CallerTypes("\r");
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_EQ(v.node.Read("ACTIVITY.1"), "      * MOSSLYNX: Normal Exit\r\n");
  EXPECT_TRUE(s.WaitForSysop("Status = Normal Exit")) << s.SysopText();
  // The bar is gone once the line is closed.
  EXPECT_EQ(s.SysopText().find("User JANE"), std::string::npos) << s.SysopText();
}

TEST(VisitTest, ChatFromTheSysopsKeyboardShowsBothSidesOnBothScreens) {
  Visit v;
  DoorSession& s = *v.session;
  ASSERT_TRUE(s.WaitForCaller(kPrompt)) << s.CallerText();
  s.SysopTypes(DoorSession::kF6);
  // The chat starts after the reader's long prompt and may wrap.
  ASSERT_TRUE(s.WaitForCaller("in chat mode...")) << s.CallerText();
  ASSERT_TRUE(s.WaitForSysop("You are now in chat mode...")) << s.SysopText();
  s.SysopTypes("Hello from the sysop\r");
  ASSERT_TRUE(s.WaitForCaller("Hello from the sysop")) << s.CallerText();
  s.CallerTypes("Hi sysop, caller here\r");
  ASSERT_TRUE(s.WaitForSysop("Hi sysop, caller here")) << s.SysopText();
  ASSERT_TRUE(s.WaitForCaller("Hi sysop, caller here")) << s.CallerText();
  s.SysopTypes(DoorSession::kF6);
  ASSERT_TRUE(s.WaitForCaller("Exited chat mode, press enter to continue ...")) << s.CallerText();
  ASSERT_TRUE(s.WaitForSysop("Exited chat mode, press enter to continue ...")) << s.SysopText();
  // Both lines of the chat stand one below the other on each screen.
  for (auto find : {&DoorSession::FindOnCaller, &DoorSession::FindOnSysop}) {
    auto sysop = (s.*find)("Hello from the sysop");
    auto caller = (s.*find)("Hi sysop, caller here");
    ASSERT_TRUE(sysop && caller);
    EXPECT_EQ(caller->row, sysop->row + 1);
    EXPECT_EQ(caller->col, 1);
  }
  // The wait the chat interrupted goes on until a real key: F6 still opens
  // the chat from it.
  s.SysopTypes(DoorSession::kF6);
  ASSERT_TRUE(s.WaitUntil([&] { return Count(s.CallerBytes(), "You are now in chat mode...") == 2; }))
      << s.CallerText();
  s.SysopTypes(DoorSession::kF6);
  ASSERT_TRUE(s.WaitUntil([&] { return Count(s.CallerBytes(), "Exited chat mode") == 2; })) << s.CallerText();
  EXPECT_TRUE(s.running());
  s.CallerTypes("\r");
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(VisitTest, ClosingTheCallersSideIsLossOfCarrier) {
  Visit v;
  DoorSession& s = *v.session;
  ASSERT_TRUE(s.WaitForCaller(kPrompt)) << s.CallerText();
  s.HangUp();
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_EQ(v.node.Read("ACTIVITY.1"), "      * MOSSLYNX: Loss of Carrier\r\n");
  EXPECT_TRUE(s.WaitForSysop("Status = Loss of Carrier")) << s.SysopText();
}

TEST(VisitTest, AStopSignalDuringAKeyWaitIsLossOfCarrier) {
  // What a telnet gateway such as socat sends when the caller hangs up.
  Visit v;
  DoorSession& s = *v.session;
  ASSERT_TRUE(s.WaitForCaller(kPrompt)) << s.CallerText();
  ::kill(s.pid(), SIGTERM);
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_EQ(v.node.Read("ACTIVITY.1"), "      * MOSSLYNX: Loss of Carrier\r\n");
  EXPECT_TRUE(s.WaitForSysop("Status = Loss of Carrier")) << s.SysopText();
}

TEST(VisitTest, NoMinutesLeftEndsTheFirstKeyWait) {
  DoorSys sys;
  sys.minutesLeft = 0;
  Visit v(sys);
  DoorSession& s = *v.session;
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_EQ(v.node.Read("ACTIVITY.1"), "      * MOSSLYNX: Time Expired\r\n");
  EXPECT_TRUE(s.WaitForSysop("Status = Time Expired")) << s.SysopText();
  EXPECT_TRUE(s.FindOnCaller(kPrompt)) << s.CallerText();
}

struct DropFileCase {
  const char* name;
  std::string comPort;
  std::string lineEnd;
  std::string fileName;
};

void PrintTo(const DropFileCase& c, std::ostream* os) { *os << c.name; }

class DropFileForms : public ::testing::TestWithParam<DropFileCase> {};

TEST_P(DropFileForms, StartARemoteVisit) {
  const DropFileCase& c = GetParam();
  DoorHome home(DoorProgram());
  NodeDir node;
  DoorSys sys;
  sys.comPort = c.comPort;
  sys.lineEnd = c.lineEnd;
  sys.userName = "FORM TESTER";
  node.Write(c.fileName, sys.Text(node));
  DoorOptions o;
  o.program = home.program();
  node.Write("FILE.ZIP", "PK\x05\x06" + std::string(18, '\0'));
  o.args = {"FILE.ZIP"};
  o.workingDirectory = node.path();
  DoorSession s(o);
  ASSERT_TRUE(s.WaitForCaller(kPrompt)) << s.CallerText();
  ASSERT_TRUE(s.WaitForSysop("FORM TESTER")) << s.SysopText();
  s.CallerTypes("\r");
  EXPECT_EQ(s.WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Drop, DropFileForms,
                         ::testing::Values(DropFileCase{"NoColon", "COM1", "\r\n", "DOOR.SYS"},
                                           DropFileCase{"LineFeeds", "COM1:", "\n", "DOOR.SYS"},
                                           DropFileCase{"LowerCaseName", "COM1:", "\r\n", "door.sys"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VisitTest, LocalModeSendsNothingToTheLine) {
  for (bool withDoorSys : {false, true}) {
    DoorSys sys;
    sys.comPort = "COM0:";
    Visit v(sys, withDoorSys);
    DoorSession& s = *v.session;
    ASSERT_TRUE(s.WaitForSysop(kPrompt)) << s.SysopText();
    ASSERT_TRUE(s.WaitForSysop("User ")) << s.SysopText();
    s.SysopTypes("\r");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_EQ(s.CallerBytes(), "") << withDoorSys;
    EXPECT_TRUE(s.WaitForSysop("Status = Normal Exit")) << s.SysopText();
  }
}

}  // namespace
}  // namespace mx::test
