#include "door/services/door_codes.h"

namespace mx {

DoorCode NextDoorCode(std::string_view s) {
  if (s.front() != '@') return {DoorCode::Kind::Text, s.find('@') == std::string_view::npos ? s.size() : s.find('@')};
  if (s.size() >= 3 && s[2] == '@') return {DoorCode::Kind::Control, 3, s[1]};
  if (s.size() >= 4 && s[3] == '@') return {DoorCode::Kind::Colour, 4, s[1], s[2]};
  return {DoorCode::Kind::Text, 1};
}

std::optional<std::uint8_t> ColourCodeAttribute(char x, char y) {
  if (x < '0' || x > '7') return std::nullopt;
  int fg = 0;  // lower case and anything else count as black
  if (y >= '0' && y <= '9') fg = y - '0';
  if (y >= 'A' && y <= 'F') fg = y - 'A' + 10;
  return static_cast<std::uint8_t>(((x - '0') << 4) | fg);
}

}  // namespace mx
