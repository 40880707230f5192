#include "platform/terminal_renderer.h"

#include <algorithm>

#include "platform/ansi_interpreter.h"
#include "platform/cp437.h"

namespace mx {

std::string TerminalRenderer::AttrToSgr(std::uint8_t attr) {
  std::string s = "\x1b[0;";
  if (attr & 0x80) s += "5;";
  const int fg = PcToAnsiColour(attr & 0x07);
  s += std::to_string((attr & 0x08 ? 90 : 30) + fg);
  s += ';';
  s += std::to_string(40 + PcToAnsiColour((attr >> 4) & 0x07));
  s += 'm';
  return s;
}

void TerminalRenderer::Invalidate() { known_ = false; }

void TerminalRenderer::SetTerminalRows(int rows) {
  if (rows == terminalRows_) return;
  terminalRows_ = rows < 0 ? 0 : rows;
  known_ = false;
}

void TerminalRenderer::Render(const Screen& screen) {
  const std::size_t cells = static_cast<std::size_t>(screen.Cols() * screen.Rows());
  if (known_ && screen.Generation() == generation_ && shown_.size() == cells) return;

  std::string out;
  if (!known_ || shown_.size() != cells) {
    // Reset, no auto-wrap (a narrower terminal cuts lines instead of
    // scrolling them), clear; then every cell is painted below.
    out += "\x1b[0m\x1b[?7l\x1b[2J";
    shown_.assign(cells, Cell{});
    known_ = false;
  }
  out += "\x1b[?25l";  // no cursor flicker while painting
  int attr = -1;        // unknown after a sequence that may have reset it
  ScreenPos next{.row = 0, .col = 0};  // where the terminal writes next; 0: unknown
  // Screen rows above the terminal's top are not shown.
  const int skip = terminalRows_ > 0 && terminalRows_ < screen.Rows() ? screen.Rows() - terminalRows_ : 0;
  for (int r = 1 + skip; r <= screen.Rows(); ++r) {
    for (int c = 1; c <= screen.Cols(); ++c) {
      const Cell cell = screen.At({r, c});
      Cell& was = shown_[static_cast<std::size_t>((r - 1) * screen.Cols() + c - 1)];
      if (known_ && was == cell) continue;
      if (next != ScreenPos{r, c}) out += AnsiCursorTo({.row = r - skip, .col = c});
      if (attr != cell.attr) {
        out += AttrToSgr(cell.attr);
        attr = cell.attr;
      }
      AppendUtf8(out, Cp437ToUnicode(cell.ch));
      was = cell;
      next = {.row = r, .col = c + 1};
    }
  }
  const ScreenPos cursor = screen.Cursor();
  out += AnsiCursorTo({.row = std::max(cursor.row - skip, 1), .col = cursor.col});
  if (screen.CursorVisible()) out += "\x1b[?25h";
  known_ = true;
  generation_ = screen.Generation();
  sink_(out);
}

}  // namespace mx
