#include "platform/terminal_renderer.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/ansi_interpreter.h"
#include "platform/cp437.h"
#include "vterm_emulator.h"

namespace mx {
namespace {

using test::Emulator;
using test::ExpectSame;

TEST(TerminalRenderer, EmulatorShowsEveryCharacterAndAttributeOfTheGrid) {
  Screen screen;
  for (int i = 0; i < 80 * 25; ++i) {
    // Each byte and each attribute appears; pairs vary from round to round.
    screen.WriteCell({.row = i / 80 + 1, .col = i % 80 + 1}, static_cast<std::uint8_t>(i),
                     static_cast<std::uint8_t>(i * 7 + i / 256));
  }
  screen.SetCursor({.row = 12, .col = 40});
  std::string out;
  TerminalRenderer renderer([&](std::string_view s) { out.append(s); });
  renderer.Render(screen);
  Emulator emu;
  emu.Feed(out);
  ExpectSame(screen, emu);

  // Nothing changed: nothing is sent.
  out.clear();
  renderer.Render(screen);
  EXPECT_EQ(out, "");

  // A few changes go out as a few cells, not a repaint.
  AnsiInterpreter ansi(screen);
  ansi.Write("\x1b[3;5H\x1b[1;33;44mHello\x1b[25;70H\x1b[0;5;31mX");
  screen.WriteString({.row = 25, .col = 16}, "User ", 0x1E);
  out.clear();
  renderer.Render(screen);
  EXPECT_LT(out.size(), 200u);
  emu.Feed(out);
  ExpectSame(screen, emu);

  // After Invalidate everything is painted again, onto a garbled terminal,
  // blank cells in the default attribute included.
  screen.Fill({{.row = 5, .col = 1}, {.row = 5, .col = 80}}, ' ', 0x07);
  out.clear();
  renderer.Render(screen);
  emu.Feed(out);
  emu.Feed("\x1b[0m\x1b[2J\x1b[5;5Hgarbage");
  renderer.Invalidate();
  out.clear();
  renderer.Render(screen);
  emu.Feed(out);
  ExpectSame(screen, emu);
}

TEST(TerminalRenderer, AttributeSequences) {
  EXPECT_EQ(TerminalRenderer::AttrToSgr(0x07), "\x1b[0;37;40m");
  EXPECT_EQ(TerminalRenderer::AttrToSgr(0x1E), "\x1b[0;93;44m");
  EXPECT_EQ(TerminalRenderer::AttrToSgr(0xCF), "\x1b[0;5;97;41m");
}

}  // namespace
}  // namespace mx
