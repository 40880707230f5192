#pragma once
// Text helpers of the screen kit.
#include <string>
#include <string_view>

namespace mx {

// The text cut or padded with blanks to `width`.
inline std::string Fit(std::string_view text, std::size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

}  // namespace mx
