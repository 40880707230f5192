#pragma once
// How DoorWrite reads its text, in one place: DoorWrite itself and the text
// reader's filter (which must judge a file's text exactly as DoorWrite will
// take it) both read it through NextDoorCode.
//
//   "@X@"   a control code (X any byte: N, C, B, L, W, D act, others do nothing)
//   "@XY@"  a colour code: background X "0".."7", foreground Y a hex digit
//           in upper case (anything else there counts as 0, black); a code
//           with another X does nothing
//   other   text, an "@" that opens neither code included
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace mx {

struct DoorCode {
  enum class Kind { Text, Control, Colour };
  Kind kind = Kind::Text;
  std::size_t length = 0;  // bytes of the text it takes (at least 1)
  char x = 0;              // Control: the letter; Colour: the background digit
  char y = 0;              // Colour: the foreground digit
};

// The piece `text` (not empty) starts with: a run of text up to the next
// "@", a lone "@" as text (length 1), or a code.
DoorCode NextDoorCode(std::string_view text);

// The PC attribute (background << 4 | foreground) a colour code sets, or
// nothing when DoorWrite ignores the code.
std::optional<std::uint8_t> ColourCodeAttribute(char x, char y);

}  // namespace mx
