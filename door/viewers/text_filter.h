#pragma once
// What a line of a file may send the caller through DoorWrite. A file is
// outside input, so its line is read exactly as DoorWrite and then the
// caller's terminal will read it, and rebuilt from what may pass:
//
//   - colour codes ("@XY@") and colour sequences (ESC "[" ... "m": the 16,
//     256 and true colours) pass, unless the colours they leave would hide
//     the text: a foreground equal or too near to its background, or
//     concealed. What would hide is left out (from a sequence, the part
//     that hides; a code whole), judged against the colours the line has
//     set so far and those earlier lines left;
//   - cursor movement, position and erase sequences pass, their numbers
//     held to the screen (80 columns, 25 rows);
//   - every other "@X@" code, which would clear the screen, move the
//     cursor or pause the visit, shows as text with a "?" for its first
//     "@"; every other escape sequence and control byte shows as "?" and
//     text;
//   - nothing left out may join its neighbours into a code: an "@" of the
//     text that would open one shows as "?".
//
// A search text is highlighted at its first match among the characters the
// caller sees, white on red, the codes going in only between whole
// sequences and codes; inside the match no colour of the file applies.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mx {

// A colour as a terminal is told it.
struct TermColour {
  // Palette: the sixteen colours by their own numbers (30..37, 90..97 and
  // the backgrounds); Indexed: a colour of the 256 by its index (38;5;n);
  // Rgb: a true colour.
  enum class Kind : std::uint8_t { Default, Palette, Indexed, Rgb };
  Kind kind = Kind::Default;
  std::uint32_t value = 0;  // the palette index (ANSI order), or 0xRRGGBB
  bool operator==(const TermColour&) const = default;
};

// The attributes of the caller's terminal that decide whether text shows.
struct TermPen {
  TermColour fg;
  TermColour bg;
  bool bold = false;
  // Bold when the foreground was last set, or turned on since: some
  // terminals (libvterm) brighten the colour then and keep it bright
  // when bold goes off.
  bool boldLatched = false;
  bool conceal = false;
  bool inverse = false;

  // What a colour code of this PC attribute (background << 4 | foreground)
  // leaves.
  static TermPen FromAttribute(std::uint8_t attr);
  // The PC attribute a colour code can give these colours, if any.
  std::optional<std::uint8_t> Attribute() const;
  // True when text drawn with it cannot be seen (or barely): concealed, or
  // the foreground as a terminal draws it (bold brightens the eight
  // colours, now or when it was set) equal to the background, or within a
  // small distance of it in any of the usual palettes.
  bool HidesText() const;
};

class TextFilter {
 public:
  // Columns a line without codes or sequences is cut to.
  static constexpr std::size_t kShownWidth = 79;

  explicit TextFilter(std::uint8_t attr = 0x07) { Reset(attr); }

  // The colours the caller's terminal has now: a colour code of `attr` was
  // just written.
  void Reset(std::uint8_t attr) { pen_ = TermPen::FromAttribute(attr); }
  // The line as it may go to DoorWrite; `search` (upper case, CP437) is
  // highlighted at its first match. The colours the line leaves are kept
  // for the next one.
  std::string Line(std::string_view line, std::string_view search = {});
  const TermPen& Pen() const { return pen_; }

 private:
  TermPen pen_;
};

}  // namespace mx
