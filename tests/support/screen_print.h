#pragma once
// How a failed expectation on a screen place, size or rectangle prints it:
// by its names, not as the raw bytes of an unknown type.
#include <ostream>

#include "platform/screen.h"

namespace mx {

inline void PrintTo(const ScreenPos& p, std::ostream* os) { *os << "{.row = " << p.row << ", .col = " << p.col << "}"; }
inline void PrintTo(const WindowPos& p, std::ostream* os) {
  *os << "window {.row = " << p.row << ", .col = " << p.col << "}";
}
inline void PrintTo(const ScreenSize& s, std::ostream* os) { *os << "{.rows = " << s.rows << ", .cols = " << s.cols << "}"; }
inline void PrintTo(const ScreenRect& r, std::ostream* os) {
  PrintTo(r.topLeft, os);
  *os << " to ";
  PrintTo(r.bottomRight, os);
}

}  // namespace mx
