#include "platform/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ansi_interpreter.h"
#include "support/screen_print.h"

namespace mx {
namespace {

std::string Row(const Screen& s, int row) {
  std::string text = s.ReadText({.row = row, .col = 1}, s.Cols());
  return text.erase(text.find_last_not_of(' ') + 1);
}

struct Expect {
  ScreenPos at;
  const char* text;  // characters from `at`
  int attr;          // attribute of those cells, -1 = any
};

struct AnsiCase {
  const char* name;
  std::string input;
  ScreenPos cursor;
  std::vector<Expect> cells;
  std::uint8_t attrAfter = 0x07;
};

TEST(AnsiInterpreter, SequencesOnTheGrid) {
  const std::string wide(80, 'x');
  const AnsiCase cases[] = {
      {"CR LF", "AB\r\nC", {2, 2}, {{{1, 1}, "AB ", 0x07}, {{2, 1}, "C", 0x07}}},
      {"position", "\x1b[5;10HX", {5, 11}, {{{5, 10}, "X", 0x07}, {{1, 1}, " ", -1}}},
      {"position defaults home", "\x1b[5;10H\x1b[HX", {1, 2}, {{{1, 1}, "X", -1}}},
      {"position is clamped", "\x1b[99;99H", {25, 80}, {}},
      {"back then over", "ABC\x1b[2D*", {1, 3}, {{{1, 1}, "A*C", -1}}},
      {"down up forward", "\x1b[3BX\x1b[2AY\x1b[5CZ", {2, 9},
       {{{4, 1}, "X", -1}, {{2, 2}, "Y", -1}, {{2, 8}, "Z", -1}}},
      {"moves stop at the edges", "\x1b[5A\x1b[5DQ\x1b[200CR", {1, 80}, {{{1, 1}, "Q", -1}, {{1, 80}, "R", -1}}},
      {"column and row absolute", "\x1b[7GA\x1b[3dB", {3, 9}, {{{1, 7}, "A", -1}, {{3, 8}, "B", -1}}},
      {"save and restore cursor", "AB\x1b[sCD\x1b[uX", {1, 4}, {{{1, 1}, "ABXD", -1}}},
      {"DEC save and restore", "AB\x1b" "7CD\x1b" "8X", {1, 4}, {{{1, 1}, "ABXD", -1}}},
      {"erase to end of line", "ABCDEF\x1b[3D\x1b[K", {1, 4}, {{{1, 1}, "ABC   ", -1}}},
      {"erase to start of line", "ABCDEF\x1b[3D\x1b[1K", {1, 4}, {{{1, 1}, "    EF", -1}}},
      {"erase whole line", "ABCDEF\x1b[2K", {1, 7}, {{{1, 1}, "      ", -1}}},
      {"erase screen homes, in the colour", "\x1b[44mX\r\nY\x1b[2J", {1, 1},
       {{{1, 1}, " ", 0x17}, {{25, 80}, " ", 0x17}}, 0x17},
      {"erase below", "A\r\nBC\r\nD\x1b[2;2H\x1b[J", {2, 2},
       {{{1, 1}, "A", -1}, {{2, 1}, "B ", -1}, {{3, 1}, " ", -1}}},
      {"erase above", "A\r\nBC\r\nD\x1b[2;1H\x1b[1J", {2, 1},
       {{{1, 1}, " ", -1}, {{2, 1}, " C", -1}, {{3, 1}, "D", -1}}},
      {"bold yellow on blue", "\x1b[1;33;44mA", {1, 2}, {{{1, 1}, "A", 0x1E}}, 0x1E},
      {"reset", "\x1b[1;33;44m\x1b[0mB", {1, 2}, {{{1, 1}, "B", 0x07}}},
      {"empty SGR resets", "\x1b[1;31m\x1b[mB", {1, 2}, {{{1, 1}, "B", 0x07}}},
      {"blink red", "\x1b[5;31mC", {1, 2}, {{{1, 1}, "C", 0x84}}, 0x84},
      {"bold kept across colour change", "\x1b[1m\x1b[32mG", {1, 2}, {{{1, 1}, "G", 0x0A}}, 0x0A},
      {"normal intensity", "\x1b[1;36m\x1b[22mG", {1, 2}, {{{1, 1}, "G", 0x03}}, 0x03},
      {"reverse", "\x1b[7mR", {1, 2}, {{{1, 1}, "R", 0x70}}, 0x70},
      {"reverse, then colours, then off", "\x1b[7;34mR\x1b[27mS", {1, 3},
       {{{1, 1}, "R", 0x10}, {{1, 2}, "S", 0x01}}, 0x01},
      {"bright foreground form", "\x1b[92mG", {1, 2}, {{{1, 1}, "G", 0x0A}}, 0x0A},
      {"default colours", "\x1b[1;31;42m\x1b[39;49mD", {1, 2}, {{{1, 1}, "D", 0x0F}}, 0x0F},
      {"extended colour skipped whole", "\x1b[38;5;1mX\x1b[48;2;1;1;1mY", {1, 3}, {{{1, 1}, "XY", 0x07}}},
      {"tab stops", "A\tB\tC", {1, 18}, {{{1, 9}, "B", -1}, {{1, 17}, "C", -1}}},
      {"backspace", "AB\bC", {1, 3}, {{{1, 1}, "AC", -1}}},
      {"backspace stops at column 1", "\b\bA", {1, 2}, {{{1, 1}, "A", -1}}},
      {"form feed clears", "X\r\nY\fZ", {1, 2}, {{{1, 1}, "Z", -1}, {{2, 1}, " ", -1}}},
      {"full line then CR LF makes no blank line", wide + "\r\nY", {2, 2}, {{{1, 80}, "x", -1}, {{2, 1}, "Y", -1}}},
      {"81st character wraps", wide + "Y", {2, 2}, {{{2, 1}, "Y", -1}}},
      {"glyphs for other controls", std::string("\x01\x7f\xdb"), {1, 4}, {{{1, 1}, "\x01\x7f\xdb", -1}}},
      {"NUL and BEL show nothing", std::string("A\0\aB", 4), {1, 3}, {{{1, 1}, "AB", -1}}},
      {"unknown sequences are swallowed", "\x1b[6n\x1b[?7h\x1b[=3hA\x1b[1 qB", {1, 3}, {{{1, 1}, "AB", 0x07}}},
      {"other escapes are swallowed", "\x1b(BA\x1b=B", {1, 3}, {{{1, 1}, "AB", -1}}},
      {"overlong parameters ignored", "\x1b[" + std::string(100, '1') + "mZ", {1, 2}, {{{1, 1}, "Z", 0x07}}},
      {"insert line", "A\r\nB\x1b[1;1H\x1b[LN", {1, 2}, {{{1, 1}, "N", -1}, {{2, 1}, "A", -1}, {{3, 1}, "B", -1}}},
      {"delete line", "A\r\nB\r\nC\x1b[1;1H\x1b[M", {1, 1}, {{{1, 1}, "B", -1}, {{2, 1}, "C", -1}, {{3, 1}, " ", -1}}},
      {"insert and delete characters", "ABCD\x1b[1;2H\x1b[2@\x1b[1;5H\x1b[1P", {1, 5}, {{{1, 1}, "A  BD ", -1}}},
      {"erase characters", "ABCD\x1b[1;2H\x1b[2X", {1, 2}, {{{1, 1}, "A  D", -1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    AnsiInterpreter ansi(screen);
    ansi.Write(c.input);
    EXPECT_EQ(screen.Cursor(), c.cursor);
    EXPECT_EQ(screen.Attr(), c.attrAfter);
    for (const auto& e : c.cells) {
      std::string want = e.text;
      EXPECT_EQ(screen.ReadText(e.at, static_cast<int>(want.size())), want) << "at " << e.at.row << "," << e.at.col;
      for (std::size_t i = 0; e.attr >= 0 && i < want.size(); ++i) {
        const ScreenPos cell{.row = e.at.row, .col = e.at.col + static_cast<int>(i)};
        EXPECT_EQ(screen.At(cell).attr, e.attr) << "col " << cell.col;
      }
    }
  }
}

TEST(AnsiInterpreter, SequenceSplitAcrossWritesAndLineScroll) {
  Screen screen;
  AnsiInterpreter ansi(screen);
  for (const char* piece : {"\x1b", "[", "1;3", "1", "mR"}) ansi.Write(piece);
  EXPECT_EQ(screen.At({.row = 1, .col = 1}).ch, 'R');
  EXPECT_EQ(screen.At({.row = 1, .col = 1}).attr, 0x0C);

  // Filling the screen and one line more scrolls the top line away.
  ansi.Write("\x1b[0m\x1b[2J");
  for (int i = 1; i <= 26; ++i) ansi.Write("L" + std::to_string(i) + (i < 26 ? "\r\n" : ""));
  EXPECT_EQ(Row(screen, 1), "L2");
  EXPECT_EQ(Row(screen, 25), "L26");
  EXPECT_TRUE(screen.CursorVisible());
  ansi.Write("\x1b[?25l");
  EXPECT_FALSE(screen.CursorVisible());
}

TEST(AnsiInterpreter, PositionsAndErasesStayInsideTheTextWindow) {
  Screen screen;
  screen.Fill({{.row = 1, .col = 1}, {.row = 25, .col = 80}}, '#', 0x07);
  // The door keeps row 25 for its status bar.
  ASSERT_TRUE(screen.SetWindow({{.row = 1, .col = 1}, {.row = 24, .col = 80}}));
  AnsiInterpreter ansi(screen);
  ansi.Write("\x1b[2J\x1b[99;1HX\r\nY\r\nZ");
  EXPECT_EQ(Row(screen, 25), std::string(80, '#'));
  EXPECT_EQ(Row(screen, 22), "X");
  EXPECT_EQ(Row(screen, 24), "Z");

  ASSERT_TRUE(screen.SetWindow({{.row = 5, .col = 10}, {.row = 10, .col = 40}}));
  ansi.Write("\x1b[1;1HW\x1b[2;3HV");
  EXPECT_EQ(screen.At({.row = 5, .col = 10}).ch, 'W');
  EXPECT_EQ(screen.At({.row = 6, .col = 12}).ch, 'V');
  ansi.Write("\x1b[2K");
  EXPECT_EQ(screen.ReadText({.row = 6, .col = 9}, 33), " " + std::string(31, ' ') + " ");
  EXPECT_FALSE(screen.SetWindow({{.row = 0, .col = 1}, {.row = 10, .col = 10}}));
  EXPECT_FALSE(screen.SetWindow({{.row = 5, .col = 5}, {.row = 4, .col = 10}}));
}

TEST(Screen, CellsBlocksAndScrolling) {
  Screen screen;
  screen.WriteString({.row = 25, .col = 75}, "m123456k", 0x1C);  // cut at the right edge
  EXPECT_EQ(screen.ReadText({.row = 25, .col = 75}, 6), "m12345");
  EXPECT_EQ(screen.At({.row = 25, .col = 80}).attr, 0x1C);
  EXPECT_EQ(screen.At({.row = 26, .col = 1}), Cell{});  // off the screen
  screen.WriteCell({.row = 0, .col = 5}, 'x', 0x1F);     // ignored
  screen.WriteString({.row = 1, .col = 16}, "User ", 0x1E);
  EXPECT_EQ(screen.ReadText({.row = 1, .col = 16}, 4), "User");

  // A saved block comes back exactly after being overwritten.
  auto block = screen.SaveBlock({{.row = 1, .col = 10}, {.row = 3, .col = 30}});
  screen.Fill({{.row = 1, .col = 1}, {.row = 25, .col = 80}}, 0xB0, 0x4F);
  screen.RestoreBlock(block);
  EXPECT_EQ(screen.ReadText({.row = 1, .col = 16}, 4), "User");
  EXPECT_EQ(screen.At({.row = 1, .col = 16}).attr, 0x1E);
  EXPECT_EQ(screen.At({.row = 1, .col = 9}).ch, 0xB0);
  EXPECT_EQ(screen.At({.row = 3, .col = 30}).attr, 0x07);
  EXPECT_EQ(screen.At({.row = 3, .col = 31}).attr, 0x4F);

  // Scrolling moves only the window's own cells.
  screen.SetWindow({{.row = 2, .col = 2}, {.row = 4, .col = 5}});
  screen.SetAttr(0x17);
  screen.Write("abcdefghijkl");  // three rows of four, the window's width
  EXPECT_EQ(screen.ReadText({.row = 2, .col = 1}, 6), "\xB0" "abcd\xB0");
  screen.ScrollUp();
  EXPECT_EQ(screen.ReadText({.row = 2, .col = 2}, 4), "efgh");
  EXPECT_EQ(screen.ReadText({.row = 4, .col = 2}, 4), "    ");
  EXPECT_EQ(screen.At({.row = 4, .col = 2}).attr, 0x17);
  screen.ScrollDown(2);
  EXPECT_EQ(screen.ReadText({.row = 4, .col = 2}, 4), "efgh");
  EXPECT_EQ(screen.At({.row = 4, .col = 1}).ch, 0xB0);
  EXPECT_EQ(screen.At({.row = 4, .col = 6}).ch, 0xB0);
  const auto before = screen.Generation();
  screen.GotoXY({.row = 1, .col = 2});  // within the window from (2, 2)
  EXPECT_EQ(screen.Cursor(), (ScreenPos{.row = 2, .col = 3}));
  EXPECT_EQ(screen.WhereXY(), (WindowPos{.row = 1, .col = 2}));
  EXPECT_GT(screen.Generation(), before);
}

TEST(Screen, FrameOnTheRectanglesEdgeOnly) {
  Screen screen;
  screen.Fill(screen.Whole(), '.', 0x07);
  screen.DrawFrame({{.row = 2, .col = 3}, {.row = 4, .col = 6}},
                   {.topLeft = 'a', .topRight = 'b', .bottomLeft = 'c', .bottomRight = 'd', .horizontal = '-',
                    .vertical = '|'},
                   0x1E);
  EXPECT_EQ(screen.ReadText({.row = 1, .col = 2}, 6), "......");
  EXPECT_EQ(screen.ReadText({.row = 2, .col = 2}, 6), ".a--b.");
  EXPECT_EQ(screen.ReadText({.row = 3, .col = 2}, 6), ".|..|.");
  EXPECT_EQ(screen.ReadText({.row = 4, .col = 2}, 6), ".c--d.");
  EXPECT_EQ(screen.ReadText({.row = 5, .col = 2}, 6), "......");
  EXPECT_EQ(screen.At({.row = 4, .col = 6}).attr, 0x1E);
  EXPECT_EQ(screen.At({.row = 3, .col = 4}).attr, 0x07);
}

}  // namespace
}  // namespace mx
