#pragma once
// libvterm as the terminal that shows the local screen, and a check that it
// shows what the grid holds.
#include <vterm.h>

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "platform/ansi_interpreter.h"
#include "platform/cp437.h"
#include "platform/screen.h"
#include "support/screen_print.h"

namespace mx::test {

// A real terminal emulator as the sysop's terminal.
class Emulator {
 public:
  Emulator() : vt_(vterm_new(25, 80), vterm_free) {
    vterm_set_utf8(vt_.get(), 1);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
    vterm_state_set_bold_highbright(vterm_obtain_state(vt_.get()), 1);
  }
  void Feed(std::string_view bytes) { vterm_input_write(vt_.get(), bytes.data(), bytes.size()); }
  // Positions as on the grid (libvterm counts from 0).
  VTermScreenCell CellAt(ScreenPos pos) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{.row = pos.row - 1, .col = pos.col - 1}, &cell);
    return cell;
  }
  ScreenPos Cursor() const {
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &p);
    return {.row = p.row + 1, .col = p.col + 1};
  }

 private:
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_;
};

inline int IndexOf(const VTermColor& c) { return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1; }

// Every cell of the emulator shows the grid's glyph in the grid's colours.
inline void ExpectSame(const Screen& screen, const Emulator& emu) {
  int bad = 0;
  for (int r = 1; r <= screen.Rows(); ++r) {
    for (int c = 1; c <= screen.Cols(); ++c) {
      const Cell want = screen.At({r, c});
      const VTermScreenCell got = emu.CellAt({r, c});
      const char32_t glyph = got.chars[0] ? got.chars[0] : U' ';
      const int fg = PcToAnsiColour(want.attr & 7) + (want.attr & 8 ? 8 : 0);
      const int bg = PcToAnsiColour((want.attr >> 4) & 7);
      const bool ok = glyph == Cp437ToUnicode(want.ch) && got.width == 1 && IndexOf(got.fg) == fg &&
                      IndexOf(got.bg) == bg && got.attrs.blink == ((want.attr & 0x80) != 0);
      if (!ok && ++bad <= 5) {
        ADD_FAILURE() << "cell " << r << "," << c << ": byte " << int(want.ch) << " attr " << int(want.attr)
                      << " shows U+" << std::hex << uint32_t(glyph) << std::dec << " fg " << IndexOf(got.fg)
                      << " bg " << IndexOf(got.bg) << " blink " << got.attrs.blink;
      }
    }
  }
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(emu.Cursor(), screen.Cursor());
}

}  // namespace mx::test
