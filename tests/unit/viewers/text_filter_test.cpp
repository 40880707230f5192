// The reader's filter against what the caller's terminal shows: each line
// of a case goes through the filter, the real DoorWrite of a remote visit
// and a real terminal emulator, and the screen must show the text with no
// character in its own background colour, every sequence whole and held to
// the screen, the highlight on the characters searched for.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "door/viewers/text_filter.h"
#include "door/viewers/text_viewer.h"
#include "support/caller_terminal.h"
#include "support/temp_dir.h"
#include "unit/services/services_fixture.h"

namespace mx {
namespace {

std::string Prompt(int n) { return n == 19 ? "[MORE]" : "[P" + std::to_string(n) + "]"; }

struct Case {
  const char* name;
  std::vector<std::string> lines;
  std::vector<std::string> shown;  // the rows the lines leave; empty: not compared
  std::string search = {};
  int highlightFrom = 0, highlightTo = 0;  // columns of the last line's highlight
};

TEST(TextFilterTest, TheCallerSeesEveryCharacterAndOnlyWholeSequences) {
  const Case cases[] = {
      {"a non-hex foreground reads as black on black", {"@0(@hidden @0z@too"}, {"hidden too"}},
      {"an equal pair", {"@00@gone@0B@shown@77@"}, {"goneshown"}},
      {"a removal that would join a new code", {"@@77@77@x"}, {"?77@x"}},
      {"foreground and background in two sequences", {"\x1b[37m\x1b[47mhidden"}, {"hidden"}},
      {"foreground and background on two lines", {"\x1b[37mfirst", "\x1b[47msecond"}, {"first", "second"}},
      {"black in the 256-colour cube on black", {"\x1b[40m\x1b[38;5;16mX"}, {"X"}},
      {"a 256-colour pair", {"\x1b[38;5;16;48;5;16mX"}, {"X"}},
      {"a true-colour pair", {"\x1b[38;2;10;20;30;48;2;10;20;30mX"}, {"X"}},
      {"a true colour near the palette's white", {"\x1b[38;2;224;224;224m\x1b[47mX"}, {"X"}},
      {"black on black, and bold taken away", {"\x1b[30;40mx\x1b[1;30my\x1b[22mz"}, {"xyz"}},
      {"concealed", {"\x1b[8mhidden\x1b[0;8;31mred"}, {"hiddenred"}},
      {"colours that show stay", {"\x1b[1;31mred\x1b[0m @1E@yellow \x1b[38;5;196;48;5;21mX"},
       {"red yellow X"}},
      {"control codes of the text", {"@D@@C@@B@x@L@@W@@N@"}, {"?D??C??B@x?L??W??N@"}},
      {"huge cursor moves", {"\x1b[99999999A\x1b[99999999Cx\x1b[99999999;99999999Hy"}, {}},
      {"a hit inside a sequence's numbers", {"\x1b[32mGreen: 2 items"}, {"Green: 2 items"}, "2", 8, 8},
      {"a hit that would close a code", {"Note @11X hidden"}, {"Note ?11X hidden"}, "X", 9, 9},
      {"a hit across colours", {"ab\x1b[31mcd\x1b[37;44mef"}, {"abcdef"}, "BCDE", 2, 5},
      {"a hit after a code", {"@1E@key@0B@ word"}, {"key word"}, "WORD", 5, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ServicesRig rig;
    test::CallerTerminal terminal;
    TextViewer viewer(*rig.io, Prompt, 23, "unused", 0);
    viewer.SetSearch(c.search, 0);
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      if (i > 0) {
        rig.io->DoorWrite("@N@");
        terminal.Feed(rig.Sent());
      }
      rig.io->DoorWrite(viewer.FilterLine(c.lines[i]));
      const std::string sent = rig.Sent();
      EXPECT_EQ(test::SequenceFault(sent), "") << sent;
      terminal.Feed(sent);
    }
    EXPECT_EQ(terminal.HiddenCell(), "");
    for (std::size_t i = 0; i < c.shown.size(); ++i) EXPECT_EQ(terminal.Row(static_cast<int>(i) + 1), c.shown[i]);
    const int row = static_cast<int>(c.lines.size());
    for (int col = 1; col <= test::CallerTerminal::kCols; ++col) {
      const bool lit = col >= c.highlightFrom && col <= c.highlightTo;
      EXPECT_EQ(terminal.BackgroundIndex({row, col}) == 1, lit) << "column " << col;
    }
  }
}

// A file full of pause and screen codes is shown as text at once: a caller
// with one minute left is not kept waiting two seconds a line.
TEST(TextFilterTest, PauseCodesOfAFileDoNotPause) {
  test::TempDir dir;
  std::string text;
  for (int i = 0; i < 30; ++i) text += "@D@\r\n";
  std::ofstream(dir.File("P.TXT"), std::ios::binary) << text;
  CallerInfo caller = test::RemoteCaller();
  caller.minutesLeft = 1;
  test::ServicesRig rig(caller);
  // The caller stops at the first more-prompt; when did it come?
  double promptAt = -1;
  std::function<void()> answer = [&] {
    if (rig.port->sent.find("[MORE]") == std::string::npos) {
      rig.port->onInputEmpty = answer;
      return;
    }
    promptAt = rig.clock.Seconds();
    rig.port->Type("S");
  };
  rig.port->onInputEmpty = answer;
  const double start = rig.clock.Seconds();
  TextViewer viewer(*rig.io, Prompt, 23, dir.File("P.TXT"), 0);
  EXPECT_EQ(rig.FatalOf([&] { viewer.Run(); }), "");
  EXPECT_GE(promptAt, start);
  EXPECT_LT(promptAt - start, 5.0);
  const std::string sent = rig.Sent();
  EXPECT_NE(sent.find("?D@"), std::string::npos) << sent;
}

}  // namespace
}  // namespace mx
