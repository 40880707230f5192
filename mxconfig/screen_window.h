#pragma once
// A framed window with a drop shadow that puts back what it covered when
// it closes (on destruction, so windows nest and close in reverse order).
#include <cstdint>
#include <string_view>

#include "platform/screen.h"

namespace mx {

// The frame of every window: ╒ ╕ ╘ ╛, ═ across, │ down.
inline constexpr FrameGlyphs kWindowFrame{.topLeft = 213, .topRight = 184, .bottomLeft = 212, .bottomRight = 190,
                                          .horizontal = 205, .vertical = 179};

inline constexpr std::uint8_t kShadowAttr = 0x08;

class ScreenWindow {
 public:
  // Saves the rectangle with one row below and two columns right of it,
  // clears the rectangle, draws frame, title and, unless the window reaches
  // column 78, the shadow. No room for the saved block ends the run: "Unable
  // to allocate window buffer".
  ScreenWindow(Screen& screen, ScreenRect place, std::uint8_t attr, std::string_view title);
  ~ScreenWindow();
  ScreenWindow(const ScreenWindow&) = delete;
  ScreenWindow& operator=(const ScreenWindow&) = delete;

  ScreenRect Place() const { return place_; }
  std::uint8_t Attr() const { return attr_; }

 private:
  Screen& screen_;
  ScreenRect place_;
  std::uint8_t attr_;
  Screen::Block saved_;
};

}  // namespace mx
