#pragma once
// Any file as a hex dump, 16 bytes a line: the position as 8 hex digits,
// three blanks, each byte as two hex digits and a blank, two blanks, and
// the bytes again as characters (32..126 but "@" as they are, others as ".").
#include <cstdint>
#include <memory>
#include <string>

#include "door/viewers/line_source.h"
#include "platform/owned_fd.h"

namespace mx {

class HexLineSource final : public LineSource {
 public:
  static constexpr int kBytesPerLine = 16;

  // Empty when the file cannot be opened or is no regular file.
  static std::unique_ptr<HexLineSource> Init(const std::string& name);

  void GotoLine(std::int64_t line) override;
  // (file size + 1) div 16.
  std::int64_t LineCount() override;
  void ReadLine(std::string& line) override;
  bool AtEnd() override { return bytesRead_ < kBytesPerLine; }

 private:
  explicit HexLineSource(OwnedFd fd) : fd_(std::move(fd)) {}
  OwnedFd fd_;
  std::int64_t position_ = 0;
  int bytesRead_ = kBytesPerLine;
};

}  // namespace mx
