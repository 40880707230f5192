#include "door/services/graph_bar.h"

#include <algorithm>
#include <cmath>

namespace mx {

std::string GraphBar::Bar(std::int64_t value) const {
  const int width = std::clamp(width_, 0, 80);
  std::string out(static_cast<std::size_t>(width), empty_);
  if (value <= 0 || scale_ <= 0) return out;
  value = std::min(value, scale_);
  auto n = static_cast<long>(std::lround(static_cast<double>(width) * value / scale_));
  out.replace(0, static_cast<std::size_t>(std::clamp(n, 0L, static_cast<long>(width))),
              static_cast<std::size_t>(std::clamp(n, 0L, static_cast<long>(width))), full_);
  return out;
}

}  // namespace mx
