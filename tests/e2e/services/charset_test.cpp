// The caller's character set through the door's start-up: the question put
// to the caller's terminal (or MXCHARSET), CP437 text shown on a UTF-8
// terminal, and typed UTF-8 read back as CP437.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "door_home.h"
#include "platform/cp437.h"
#include "support/caller_harness.h"

namespace mx::test {
namespace {

// Box drawing, shades and accented letters, as the door's texts hold them.
const std::string kArt = "\xC9\xCD\xBB\xB0\xB1\xB2 K\x84se caf\x82";
const std::string kQuestion = "\x1b[6n";

struct CharsetCase {
  const char* name;
  const char* mxcharset;  // nullptr: unset
  bool terminalUtf8;      // what the caller's terminal shows
  bool terminalAnswers;
  bool ansi;
  bool asked;     // the door puts its question
  bool doorUtf8;  // the door then speaks UTF-8
};

void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.name; }

class CallerCharset : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(CallerCharset, IsAskedOrSetAndTheLineCarriesIt) {
  const CharsetCase& c = GetParam();
  DoorSys sys;
  if (!c.ansi) sys.graphics = "NG";
  Probe p("W" + kArt + "@N@Name? \nI20\nWdone\nG\n", sys, [&](DoorOptions& o) {
    o.callerUtf8 = c.terminalUtf8;
    o.callerAnswers = c.terminalAnswers;
    if (c.mxcharset) o.env["MXCHARSET"] = c.mxcharset;
  });
  DoorSession& s = *p.session;
  ASSERT_TRUE(s.WaitForCallerBytes("Name? ", 0)) << s.CallerBytes();
  const std::string bytes = s.CallerBytes();
  EXPECT_EQ(bytes.find(kQuestion) != std::string::npos, c.asked) << bytes;
  // The art reaches the line as UTF-8 or as the CP437 bytes, never both.
  EXPECT_EQ(bytes.find(Cp437ToUtf8(kArt)) != std::string::npos, c.doorUtf8) << bytes;
  EXPECT_EQ(bytes.find(kArt) != std::string::npos, !c.doorUtf8) << bytes;
  // A terminal that speaks as the door does shows the art as drawn, where
  // the question (when asked) left the cursor: at the top left, erased.
  if (c.terminalUtf8 == c.doorUtf8) {
    const auto at = s.FindOnCaller(kArt);
    ASSERT_TRUE(at) << s.CallerText();
    EXPECT_EQ(*at, (ScreenPos{.row = 1, .col = 1})) << s.CallerText();
  }
  // The caller types an accented word in the terminal's own character set;
  // the door reads it as CP437 (a character CP437 lacks is no key), and no
  // answer to the question arrived as keys before it.
  s.CallerTypes(c.terminalUtf8 ? "caf\xC3\xA9\xE2\x82\xAC\r" : "caf\x82\r");
  ASSERT_TRUE(s.WaitForCallerBytes("done", 0)) << s.CallerBytes();
  if (c.terminalUtf8 == c.doorUtf8) {
    EXPECT_TRUE(s.FindOnCaller("Name? caf\x82[caf\x82]")) << s.CallerText();
  }
  EXPECT_TRUE(s.WaitForSysop("Name? caf\x82[caf\x82]")) << s.SysopText();
  s.CallerTypes("x");
  EXPECT_EQ(s.WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, CallerCharset,
    ::testing::Values(
        CharsetCase{"Utf8TerminalAnswers", nullptr, true, true, true, true, true},
        CharsetCase{"Cp437TerminalAnswers", nullptr, false, true, true, true, false},
        CharsetCase{"SilentTerminalIsTakenForCp437", "auto", false, false, true, true, false},
        CharsetCase{"SetToUtf8WithoutAsking", "UTF-8", true, false, true, false, true},
        CharsetCase{"SetToCp437WithoutAsking", "cp437", false, true, true, false, false},
        CharsetCase{"CallerWithoutAnsiIsNeverAsked", nullptr, false, true, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mx::test
