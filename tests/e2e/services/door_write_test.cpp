// DoorWrite and the line as the caller's terminal shows them, through the
// door's own start-up and services (door_probe runs a script of output and
// input steps where the command loop would run).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "door_home.h"
#include "support/caller_harness.h"

namespace mx::test {
namespace {

// "\xHH" for every byte of `bytes`, as the probe's script reads them.
std::string Escaped(const std::string& bytes) {
  std::string s;
  char buf[5];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "\\x%02X", b);
    s += buf;
  }
  return s;
}

TEST(DoorWriteLineTest, CodesBecomeColoursAndControlsAtTheRightCells) {
  Probe p("Wleft over@N@from before@N@\nW@C@@1E@Yellow@0C@Red@07@ plain@N@mail @ home@N@abc@B@d@N@gone@W@kept@N@@0a@@1F@x@N@\n"
          "Wshown\n"
          "KY\n");
  DoorSession& s = *p.session;
  // The text of the second step stands on both screens after all of the first.
  ASSERT_TRUE(s.WaitForCaller("shown")) << s.CallerText();
  ASSERT_TRUE(s.WaitForSysop("shown")) << s.SysopText();
  for (bool caller : {true, false}) {
    auto find = [&](const std::string& t) { return caller ? s.FindOnCaller(t) : s.FindOnSysop(t); };
    auto attr = [&](ScreenPos pos) { return caller ? s.CallerAttribute(pos) : s.SysopAttribute(pos); };
    auto row = [&](int r) { return caller ? s.CallerRow(r) : s.SysopRow(r); };
    SCOPED_TRACE(caller ? "caller" : "sysop");
    auto at = find("YellowRed plain");
    ASSERT_TRUE(at) << (caller ? s.CallerText() : s.SysopText());
    const int r = at->row;
    EXPECT_EQ(at->col, 1);
    EXPECT_EQ(attr({r, 1}), 0x1E);
    EXPECT_EQ(attr({r, 6}), 0x1E);
    EXPECT_EQ(attr({r, 7}), 0x0C);
    EXPECT_EQ(attr({r, 9}), 0x0C);
    EXPECT_EQ(attr({r, 11}), 0x07);
    EXPECT_EQ(row(r + 1).substr(0, 12), "mail @ home ");
    EXPECT_EQ(row(r + 2).substr(0, 4), "abd ");  // @B@ took the c back
    EXPECT_EQ(row(r + 3).substr(0, 5), "kept ");  // @W@ wiped "gone"
    EXPECT_EQ(row(r + 4).substr(0, 2), "x ");
    EXPECT_EQ(attr({.row = r + 4, .col = 1}), 0x1F);
  }
  // The clear code is ESC [2J ESC [H on an ANSI caller's line (no form feed,
  // which an xterm-like terminal takes as a line feed); the sysop's screen
  // is cleared with it, so the text starts at the top of both.
  EXPECT_NE(s.CallerBytes().find("\x1b[2J\x1b[H\x1b[1;33;44mYellow"), std::string::npos) << s.CallerBytes();
  EXPECT_EQ(s.CallerBytes().find('\f'), std::string::npos) << s.CallerBytes();
  EXPECT_EQ(s.FindOnCaller("YellowRed")->row, 1);
  EXPECT_FALSE(s.FindOnCaller("left over")) << s.CallerText();
  EXPECT_EQ(s.FindOnSysop("YellowRed")->row, 1);
  s.CallerTypes("\r");
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(DoorWriteLineTest, CallerWithoutAnsiGetsNoColour) {
  DoorSys sys;
  sys.graphics = "NG";
  Probe p("W@1E@Yellow@0C@Red@N@done\nKY\nWanswered\n", sys);
  DoorSession& s = *p.session;
  ASSERT_TRUE(s.WaitForCaller("done")) << s.CallerText();
  auto at = s.FindOnCaller("YellowRed");
  ASSERT_TRUE(at);
  EXPECT_EQ(s.CallerAttribute(*at), 0x07);
  // Everything up to the text after the answer: no colour, and no field
  // brackets around the question's default either.
  s.CallerTypes("y");
  ASSERT_TRUE(s.WaitForCaller("answered")) << s.CallerText();
  const std::string bytes = s.CallerBytes();
  const std::string shown = bytes.substr(0, bytes.find("answered"));
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
  EXPECT_EQ(shown.find('['), std::string::npos) << shown;
  EXPECT_EQ(s.WaitExit(), 0);
}

TEST(DoorWriteLineTest, EveryBytePassesTheLineBothWays) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  Probe p("S" + Escaped(all) + "\nR256\nWgot them\n");
  DoorSession& s = *p.session;
  ASSERT_TRUE(s.WaitForCallerBytes(all, 0));
  s.CallerTypes(all);
  ASSERT_TRUE(s.WaitForCaller("got them")) << s.CallerText();
  EXPECT_EQ(s.WaitExit(), 0);
  EXPECT_EQ(p.node.Read("PROBE.OUT"), all);
}

TEST(DoorWriteLineTest, LineInputEchoesToBothScreens) {
  Probe p("W@N@Name? \nI12\nG\n");  // G: the screens stay until a last key
  DoorSession& s = *p.session;
  ASSERT_TRUE(s.WaitForCaller("Name?")) << s.CallerText();
  s.CallerTypes("Jo");
  ASSERT_TRUE(s.WaitForSysop("Name? Jo")) << s.SysopText();
  const std::size_t before = s.CallerBytes().size();
  s.SysopTypes("hn\x7f");  // the sysop types for the caller, and takes a key back
  // The caller's terminal is told to blank the key taken back.
  ASSERT_TRUE(s.WaitForCallerBytes("\b \b", before)) << s.CallerText();
  EXPECT_EQ(s.FindOnCaller("Name? John"), std::nullopt) << s.CallerText();
  ASSERT_TRUE(s.FindOnCaller("Name? Joh")) << s.CallerText();
  s.CallerTypes("nny Caller-too-long");
  ASSERT_TRUE(s.WaitForSysop("Name? Johnny Calle")) << s.SysopText();
  s.CallerTypes("\r");
  // The line as read comes after every key typed before the Enter: the keys
  // beyond the field's length were refused on both screens.
  ASSERT_TRUE(s.WaitForCaller("Name? Johnny Calle[Johnny Calle]")) << s.CallerText();
  ASSERT_TRUE(s.WaitForSysop("Name? Johnny Calle[Johnny Calle]")) << s.SysopText();
  s.CallerTypes("x");
  EXPECT_EQ(s.WaitExit(), 0);
}

}  // namespace
}  // namespace mx::test
