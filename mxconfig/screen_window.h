#pragma once
// A framed window with a drop shadow that puts back what it covered when
// it closes (on destruction, so windows nest and close in reverse order).
#include <cstdint>
#include <string_view>

#include "platform/screen.h"

namespace mx {

namespace frame {
inline constexpr std::uint8_t kTopLeft = 213;      // ╒
inline constexpr std::uint8_t kTopRight = 184;     // ╕
inline constexpr std::uint8_t kBottomLeft = 212;   // ╘
inline constexpr std::uint8_t kBottomRight = 190;  // ╛
inline constexpr std::uint8_t kHorizontal = 205;   // ═
inline constexpr std::uint8_t kVertical = 179;     // │
}  // namespace frame

inline constexpr std::uint8_t kShadowAttr = 0x08;

// The frame on the rectangle's edge (no clearing, no title).
void DrawFrame(Screen& screen, int left, int top, int right, int bottom, std::uint8_t attr);

class ScreenWindow {
 public:
  // Saves (left, top)..(right + 2, bottom + 1), clears the rectangle, draws
  // frame, title and, unless the window reaches column 78, the shadow. No
  // room for the saved block ends the run: "Unable to allocate window
  // buffer".
  ScreenWindow(Screen& screen, int left, int top, int right, int bottom, std::uint8_t attr,
               std::string_view title);
  ~ScreenWindow();
  ScreenWindow(const ScreenWindow&) = delete;
  ScreenWindow& operator=(const ScreenWindow&) = delete;

  int left() const { return left_; }
  int top() const { return top_; }
  int right() const { return right_; }
  int bottom() const { return bottom_; }
  std::uint8_t attr() const { return attr_; }

 private:
  Screen& screen_;
  int left_, top_, right_, bottom_;
  std::uint8_t attr_;
  Screen::Block saved_;
};

}  // namespace mx
