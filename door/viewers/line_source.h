#pragma once
// Where the text viewer draws its lines from: a text file through its line
// index, or any file as a hex dump. A source can be put at any line.
#include <cstdint>
#include <string>

namespace mx {

class LineSource {
 public:
  virtual ~LineSource() = default;
  // So that the next ReadLine returns line `line` + 1 (0: the top).
  virtual void GotoLine(std::int64_t line) = 0;
  virtual std::int64_t LineCount() = 0;
  // The next line; an empty one once nothing is left.
  virtual void ReadLine(std::string& line) = 0;
  // No line can be read any more. Known only after a read past the last
  // line, which returns an empty line.
  virtual bool AtEnd() = 0;
};

}  // namespace mx
