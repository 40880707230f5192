#pragma once
// Shows text with ANSI escape sequences on a Screen, the way a BBS caller's
// ANSI terminal would: cursor movement and positioning, save and restore of
// the cursor, erase in line and screen, insert and delete, and SGR colours
// mapped onto PC attributes (bold = bright foreground, blink = attribute bit
// 7). Controls: CR, LF, BS, TAB, FF (clear window, home), BEL and NUL
// (ignored); every other byte is a CP437 glyph. Positions are relative to
// the screen's text window.
//
// A sequence split across calls is carried over, so text may arrive in any
// pieces.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"

namespace mx {

class AnsiInterpreter {
 public:
  explicit AnsiInterpreter(Screen& screen) : screen_(screen) {}

  void Write(std::string_view text);
  void Write(std::uint8_t byte);
  // Drops a half-received sequence.
  void Reset();

 private:
  enum class State { Ground, Escape, EscapeIntermediate, Csi };
  void Control(std::uint8_t c);
  void Dispatch(std::uint8_t final);
  void SelectGraphicRendition();
  int Param(std::size_t i, int fallback) const;

  Screen& screen_;
  State state_ = State::Ground;
  std::string params_;  // parameter and intermediate bytes of a CSI sequence
  bool reverse_ = false;
  std::uint8_t lastAttr_ = 0x07;  // what the last SGR set; tells when others changed it
  ScreenPos saved_;
  std::uint8_t savedAttr_ = 0x07;
  std::vector<int> values_;
};

// PC colour number (0..7) for an ANSI colour number (0..7), and back.
std::uint8_t AnsiToPcColour(int ansi);
int PcToAnsiColour(std::uint8_t pc);
// The sequence that puts a terminal's cursor at `pos` (ESC [ row ; col H).
std::string AnsiCursorTo(ScreenPos pos);

}  // namespace mx
