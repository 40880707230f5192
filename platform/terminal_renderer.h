#pragma once
// Shows a Screen on a real terminal that speaks ANSI and UTF-8, repainting
// only the cells that changed since the last call. PC attributes become SGR
// sequences (bright foregrounds as 90-97, blink as 5) and CP437 characters
// their Unicode glyphs. The renderer keeps a copy of what the terminal shows;
// Invalidate() forgets it, for a full repaint after something else wrote to
// the terminal.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"

namespace mx {

class TerminalRenderer {
 public:
  using Sink = std::function<void(std::string_view)>;
  explicit TerminalRenderer(Sink sink) : sink_(std::move(sink)) {}

  // Brings the terminal in line with the screen: changed cells, then the
  // cursor's position and visibility. Does nothing when nothing changed.
  void Render(const Screen& screen);
  void Invalidate();

  // The terminal's height; 0 (the start) takes it as tall as the screen.
  // A shorter terminal shows the screen's bottom rows, so the status bar
  // keeps its own last row and never lands on the rows above it; the top
  // rows are left out.
  void SetTerminalRows(int rows);

  // The SGR sequence that selects a PC attribute, from a reset.
  static std::string AttrToSgr(std::uint8_t attr);

 private:
  Sink sink_;
  std::vector<Cell> shown_;
  bool known_ = false;  // shown_ matches the terminal
  int terminalRows_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace mx
