#pragma once
// The bars of the compression graph data file MX-GRAPH: `width` cells of
// CP437 176 (light shade), the first width * value / scale of them (rounded,
// halves away from zero) turned into 178 (dark shade). A value above the
// scale fills the bar; 0 or less, or a scale of 0, leaves it empty.
#include <cstdint>
#include <string>

namespace mx {

class GraphBar {
 public:
  GraphBar(int width, std::int64_t scale, char emptyChar = '\xB0', char fullChar = '\xB2')
      : width_(width), scale_(scale), empty_(emptyChar), full_(fullChar) {}
  std::string Bar(std::int64_t value) const;

 private:
  int width_;
  std::int64_t scale_;
  char empty_;
  char full_;
};

}  // namespace mx
