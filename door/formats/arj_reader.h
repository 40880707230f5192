#pragma once
// Directory reader for ARJ archives (also inside an ARJ self-extractor, from
// the offset where its archive begins).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "door/formats/archive_reader.h"

namespace mx {

class ArjReader final : public ArchiveReader {
  struct Token {
    explicit Token() = default;
  };

 public:
  // Opens the archive, moves to `startOffset` and reads past the main
  // header; empty when the file cannot be opened or no valid main header
  // stands there.
  static std::unique_ptr<ArjReader> Open(const std::string& path, std::uint32_t startOffset);
  explicit ArjReader(Token) {}

  NextResult Next(ArchiveEntry& entry) override;

 private:
  enum class HeaderRead { Ok, EndMarker, Damaged };
  // One basic header from the current position into header_, its CRC checked.
  HeaderRead ReadBasicHeader();
  // Steps over the chain of extended headers after a basic header.
  bool SkipExtendedHeaders();

  std::vector<std::uint8_t> header_;  // the basic header from its offset 4, b bytes
};

}  // namespace mx
