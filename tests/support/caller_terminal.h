#pragma once
// What a caller's terminal makes of the bytes the text reader sends it, for
// the filter's tests and its fuzz target: a real terminal emulator
// (libvterm, 25 rows of 80 columns, bold as bright as BBS terminals draw
// it), and the two promises checked on it:
//   - every escape sequence is a whole one of the kinds the reader lets
//     through (colour, cursor movement within the screen, erase), none
//     conceals, and no other control byte arrives;
//   - no character is drawn in its own background colour.
// Header only, so the fuzz target can use it without the test kit.
#include <vterm.h>

#include "platform/cp437.h"
#include "platform/screen.h"
#include "screen_print.h"

#include <memory>
#include <string>
#include <string_view>

namespace mx::test {

// What is wrong with the sequences and control bytes of `bytes` (empty:
// nothing).
inline std::string SequenceFault(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      std::size_t j = i + 1;
      if (j >= bytes.size() || bytes[j] != '[') return "a lone ESC at " + std::to_string(i);
      ++j;
      const std::size_t from = j;
      while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) ++j;
      if (j >= bytes.size() || std::string_view("mABCDHfJKsu").find(bytes[j]) == std::string_view::npos)
        return "a broken sequence at " + std::to_string(i);
      // The numbers, each at most five digits.
      long n[16] = {};
      int count = 1;
      for (std::size_t k = from; k < j; ++k) {
        if (bytes[k] == ';') {
          if (count == 16) return "too many numbers at " + std::to_string(i);
          ++count;
        } else if ((n[count - 1] = n[count - 1] * 10 + (bytes[k] - '0')) > 99999) {
          return "a huge number at " + std::to_string(i);
        }
      }
      const char final = bytes[j];
      if ((final == 'A' || final == 'B') && n[0] > 25) return "a move past the screen at " + std::to_string(i);
      if ((final == 'C' || final == 'D') && n[0] > 80) return "a move past the screen at " + std::to_string(i);
      if ((final == 'H' || final == 'f') && (n[0] > 25 || n[1] > 80))
        return "a position past the screen at " + std::to_string(i);
      if (final == 'm') {
        for (int k = 0; k < count; ++k) {
          if (n[k] == 38 || n[k] == 48) {
            k += k + 1 < count && n[k + 1] == 2 ? 4 : 2;
          } else if (n[k] == 8) {
            return "concealed text at " + std::to_string(i);
          }
        }
      }
      i = j;
      continue;
    }
    if (b < 32 || b == 127) return "control byte " + std::to_string(b) + " at " + std::to_string(i);
  }
  return {};
}

class CallerTerminal {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  CallerTerminal() : vt_(vterm_new(kRows, kCols), vterm_free) {
    vterm_set_utf8(vt_.get(), 1);
    screen_ = vterm_obtain_screen(vt_.get());
    vterm_screen_reset(screen_, 1);
    vterm_state_set_bold_highbright(vterm_obtain_state(vt_.get()), 1);
  }

  // CP437 bytes as they come off the line: bytes from 0x80 on are glyphs.
  void Feed(std::string_view bytes) {
    std::string utf8;
    AppendCp437AsUtf8(utf8, bytes);
    vterm_input_write(vt_.get(), utf8.data(), utf8.size());
  }

  // Row r (1-based) as characters, trailing blanks removed; "?" for a
  // character outside ASCII.
  std::string Row(int r) const {
    std::string s;
    for (int c = 1; c <= kCols; ++c) {
      const VTermScreenCell cell = Cell({r, c});
      const std::uint32_t ch = cell.chars[0];
      s += ch == 0 ? ' ' : ch < 128 ? static_cast<char>(ch) : '?';
    }
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }

  // The palette index of a cell's background, -1 for a colour of its own.
  int BackgroundIndex(ScreenPos pos) const {
    const VTermScreenCell cell = Cell(pos);
    return VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : -1;
  }

  // The first character drawn in its own background colour (empty: none).
  std::string HiddenCell() const {
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kCols; ++c) {
        VTermScreenCell cell = Cell({r, c});
        if (cell.chars[0] == 0 || cell.chars[0] == ' ') continue;
        vterm_screen_convert_color_to_rgb(screen_, &cell.fg);
        vterm_screen_convert_color_to_rgb(screen_, &cell.bg);
        if (cell.fg.rgb.red == cell.bg.rgb.red && cell.fg.rgb.green == cell.bg.rgb.green &&
            cell.fg.rgb.blue == cell.bg.rgb.blue)
          return "row " + std::to_string(r) + " column " + std::to_string(c) + " (" +
                 std::string(1, static_cast<char>(cell.chars[0] & 0x7F)) + ")";
      }
    }
    return {};
  }

 private:
  VTermScreenCell Cell(ScreenPos pos) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{.row = pos.row - 1, .col = pos.col - 1}, &cell);
    return cell;
  }

  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_;
};

}  // namespace mx::test
