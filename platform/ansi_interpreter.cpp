#include "platform/ansi_interpreter.h"

#include <algorithm>

namespace mx {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
// Longest parameter text kept; longer (hostile or broken) sequences are
// consumed to their final byte and then ignored.
constexpr std::size_t kMaxParams = 64;
constexpr int kMaxValue = 9999;

// ANSI colour order is black, red, green, yellow, blue, magenta, cyan, white;
// the PC's is black, blue, green, cyan, red, magenta, brown, light grey.
constexpr std::uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::uint8_t AnsiToPcColour(int ansi) { return kAnsiToPc[ansi & 7]; }
int PcToAnsiColour(std::uint8_t pc) { return kAnsiToPc[pc & 7]; }  // the map is its own inverse

std::string AnsiCursorTo(ScreenPos pos) {
  return "\x1b[" + std::to_string(pos.row) + ';' + std::to_string(pos.col) + 'H';
}

void AnsiInterpreter::Reset() {
  state_ = State::Ground;
  params_.clear();
}

void AnsiInterpreter::Write(std::string_view text) {
  for (char c : text) Write(static_cast<std::uint8_t>(c));
}

void AnsiInterpreter::Control(std::uint8_t c) {
  switch (c) {
    case '\r': screen_.CarriageReturn(); break;
    case '\n': screen_.LineFeed(); break;
    case '\b': screen_.Backspace(); break;
    case '\t': {
      // Next multiple of eight columns within the window, stopping at its edge.
      const WindowPos at = screen_.WhereXY();
      const int next = ((at.col - 1) / 8 + 1) * 8 + 1;
      screen_.GotoXY({.row = at.row, .col = std::min(next, screen_.Window().Width())});
      break;
    }
    case '\f': screen_.ClearWindow(); break;
    case 0x00:
    case 0x07: break;  // NUL and BEL show nothing
    default: screen_.Write(c); break;
  }
}

void AnsiInterpreter::Write(std::uint8_t c) {
  switch (state_) {
    case State::Ground:
      if (c == kEsc) {
        state_ = State::Escape;
      } else if (c < 0x20) {
        Control(c);
      } else {
        screen_.Write(c);
      }
      return;
    case State::Escape:
      if (c == '[') {
        state_ = State::Csi;
        params_.clear();
        return;
      }
      state_ = State::Ground;
      if (c >= 0x20 && c <= 0x2F) {
        state_ = State::EscapeIntermediate;  // e.g. ESC ( B: a character set choice
      } else if (c == '7') {
        saved_ = screen_.Cursor();
        savedAttr_ = screen_.Attr();
      } else if (c == '8') {
        screen_.SetCursor(saved_);
        screen_.SetAttr(savedAttr_);
      } else if (c == 'c') {
        screen_.SetAttr(0x07);
        reverse_ = false;
        screen_.ClearWindow();
      } else if (c == kEsc) {
        state_ = State::Escape;
      } else if (c < 0x20) {
        Control(c);
      }
      return;
    case State::EscapeIntermediate:
      if (c == kEsc) {
        state_ = State::Escape;
      } else if (c < 0x20) {
        Control(c);
      } else if (c >= 0x30) {
        state_ = State::Ground;
      }
      return;
    case State::Csi:
      if (c >= 0x40 && c <= 0x7E) {
        state_ = State::Ground;
        if (params_.size() <= kMaxParams) Dispatch(c);
        params_.clear();
      } else if (c == kEsc) {
        state_ = State::Escape;
      } else if (c < 0x20) {
        Control(c);  // controls inside a sequence act at once, as on a VT
      } else if (c >= 0x20 && c <= 0x3F) {
        if (params_.size() <= kMaxParams) params_.push_back(static_cast<char>(c));
      } else {
        state_ = State::Ground;  // not a sequence byte: abandon it
      }
      return;
  }
}

int AnsiInterpreter::Param(std::size_t i, int fallback) const {
  if (i >= values_.size() || values_[i] < 0) return fallback;
  return values_[i];
}

void AnsiInterpreter::Dispatch(std::uint8_t final) {
  const bool privateMode = !params_.empty() && (params_[0] == '?' || params_[0] == '=' ||
                                                params_[0] == '>' || params_[0] == '<');
  // Parameters: decimal numbers separated by ';' (missing = -1).
  values_.clear();
  int cur = -1;
  bool intermediate = false;
  for (std::size_t i = privateMode ? 1 : 0; i < params_.size(); ++i) {
    char ch = params_[i];
    if (ch >= '0' && ch <= '9') {
      cur = std::min(kMaxValue, (cur < 0 ? 0 : cur) * 10 + (ch - '0'));
    } else if (ch == ';' || ch == ':') {
      values_.push_back(cur);
      cur = -1;
    } else {
      intermediate = true;
    }
  }
  values_.push_back(cur);
  if (intermediate) return;  // no sequence we know carries intermediates

  if (privateMode) {
    if (final == 'h' || final == 'l') {
      for (int v : values_)
        if (v == 25) screen_.SetCursorVisible(final == 'h');
    }
    return;
  }

  const int n = std::max(1, Param(0, 1));
  const auto [row, col] = screen_.WhereXY();
  switch (final) {
    case 'A': screen_.GotoXY({.row = row - n, .col = col}); break;
    case 'B': screen_.GotoXY({.row = row + n, .col = col}); break;
    case 'C': screen_.GotoXY({.row = row, .col = col + n}); break;
    case 'D': screen_.GotoXY({.row = row, .col = col - n}); break;
    case 'E': screen_.GotoXY({.row = row + n, .col = 1}); break;
    case 'F': screen_.GotoXY({.row = row - n, .col = 1}); break;
    case 'G':
    case '`': screen_.GotoXY({.row = row, .col = n}); break;
    case 'd': screen_.GotoXY({.row = n, .col = col}); break;
    case 'H':
    case 'f': screen_.GotoXY({.row = std::max(1, Param(0, 1)), .col = std::max(1, Param(1, 1))}); break;
    case 'J':
      switch (Param(0, 0)) {
        case 0: screen_.ClearToEndOfWindow(); break;
        case 1: screen_.ClearToStartOfWindow(); break;
        case 2: screen_.ClearWindow(); break;  // and home, as BBS ANSI expects
        default: break;
      }
      break;
    case 'K':
      switch (Param(0, 0)) {
        case 0: screen_.ClearToEndOfLine(); break;
        case 1: screen_.ClearToStartOfLine(); break;
        case 2: screen_.ClearLine(); break;
        default: break;
      }
      break;
    case 'L': screen_.InsertLines(n); break;
    case 'M': screen_.DeleteLines(n); break;
    case '@': screen_.InsertChars(n); break;
    case 'P': screen_.DeleteChars(n); break;
    case 'X': {
      const ScreenPos from = screen_.Cursor();
      const ScreenPos to{.row = from.row, .col = std::min(screen_.Window().Right(), from.col + n - 1)};
      screen_.Fill({from, to}, ' ', screen_.Attr());
      break;
    }
    case 'S': screen_.ScrollUp(n); break;
    case 'T': screen_.ScrollDown(n); break;
    case 's':
      saved_ = screen_.Cursor();
      break;
    case 'u': screen_.SetCursor(saved_); break;
    case 'm': SelectGraphicRendition(); break;
    default: break;  // device reports, modes, ...: nothing to show
  }
}

void AnsiInterpreter::SelectGraphicRendition() {
  std::uint8_t a = screen_.Attr();
  if (a != lastAttr_) reverse_ = false;  // the attribute was set directly since
  // Work on the colours as ANSI sees them: undo a reverse first.
  int fg = a & 0x07, bg = (a >> 4) & 0x07;
  bool bright = a & 0x08, blink = a & 0x80;
  if (reverse_) std::swap(fg, bg);
  bool reverse = reverse_, conceal = false;
  for (std::size_t i = 0; i < values_.size(); ++i) {
    int v = values_[i] < 0 ? 0 : values_[i];
    if (v == 0) {
      fg = 7, bg = 0, bright = blink = reverse = conceal = false;
    } else if (v == 1) {
      bright = true;
    } else if (v == 2 || v == 22) {
      bright = false;
    } else if (v == 5 || v == 6) {
      blink = true;
    } else if (v == 25) {
      blink = false;
    } else if (v == 7) {
      reverse = true;
    } else if (v == 27) {
      reverse = false;
    } else if (v == 8) {
      conceal = true;
    } else if (v == 28) {
      conceal = false;
    } else if (v >= 30 && v <= 37) {
      fg = AnsiToPcColour(v - 30);
    } else if (v == 39) {
      fg = 7;
    } else if (v >= 40 && v <= 47) {
      bg = AnsiToPcColour(v - 40);
    } else if (v == 49) {
      bg = 0;
    } else if (v >= 90 && v <= 97) {
      fg = AnsiToPcColour(v - 90);
      bright = true;
    } else if (v >= 100 && v <= 107) {
      bg = AnsiToPcColour(v - 100);
    } else if (v == 38 || v == 48) {
      // Extended colours have no PC attribute; skip their arguments.
      int kind = Param(i + 1, -1);
      i += kind == 5 ? 2 : kind == 2 ? 4 : 1;
    }
  }
  reverse_ = reverse;
  if (reverse) std::swap(fg, bg);
  if (conceal) fg = bg, bright = false;
  lastAttr_ = static_cast<std::uint8_t>(fg | (bright ? 0x08 : 0) | (bg << 4) | (blink ? 0x80 : 0));
  screen_.SetAttr(lastAttr_);
}

}  // namespace mx
