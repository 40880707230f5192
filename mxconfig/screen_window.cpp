#include "mxconfig/screen_window.h"

#include <new>
#include <string>

#include "shared/exit_status.h"

namespace mx {

ScreenWindow::ScreenWindow(Screen& screen, ScreenRect place, std::uint8_t attr, std::string_view title)
    : screen_(screen), place_(place), attr_(attr) {
  const int top = place.Top(), left = place.Left(), bottom = place.Bottom(), right = place.Right();
  try {
    saved_ = screen_.SaveBlock({place.topLeft, {.row = bottom + 1, .col = right + 2}});
  } catch (const std::bad_alloc&) {
    FatalExit("Unable to allocate window buffer");
  }
  screen_.Fill(place, ' ', attr);
  screen_.DrawFrame(place, kWindowFrame, attr);
  if (!title.empty()) {
    const int inner = right - left - 1;
    std::string_view t = title.substr(0, static_cast<std::size_t>(inner > 0 ? inner : 0));
    screen_.WriteString({.row = top, .col = left + (inner - static_cast<int>(t.size())) / 2 + 1}, t, attr);
  }
  if (right < screen_.Cols() - 2) {
    auto shade = [&](int r, int c) { screen_.WriteCell({r, c}, screen_.At({r, c}).ch, kShadowAttr); };
    for (int c = left + 2; c <= right + 2; ++c) shade(bottom + 1, c);
    for (int r = top + 1; r <= bottom + 1; ++r) {
      shade(r, right + 1);
      shade(r, right + 2);
    }
  }
}

ScreenWindow::~ScreenWindow() { screen_.RestoreBlock(saved_); }

}  // namespace mx
