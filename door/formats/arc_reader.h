#pragma once
// Directory reader for ARC archives and for PAK archives, which share ARC's
// layout and add methods 10 and 11.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "door/formats/archive_reader.h"

namespace mx {

class ArcReader final : public ArchiveReader {
  struct Token {
    explicit Token() = default;
  };

 public:
  // Opens the archive, moves to `startOffset` (99 for an ARC self-extractor
  // by SEA) and reads the first mark and header type. CannotOpen when the
  // file cannot be opened; NotThisFormat, "Invalid ARC file", when no mark
  // byte 1Ah stands at the start offset (the view ends the visit with it).
  static OpenedReader Open(const std::string& path, std::uint32_t startOffset);
  explicit ArcReader(Token) {}

  NextResult Next(ArchiveEntry& entry) override;

 private:
  // Reads the mark and type bytes in front of a header; false when they
  // cannot be read or the mark is not 1Ah.
  bool ReadHeaderStart();

  static constexpr std::size_t kLongHeaderSize = 27;
  std::array<std::uint8_t, kLongHeaderSize> header_{};
  std::uint8_t type_ = 0;
  std::size_t headerSize_ = kLongHeaderSize;
};

}  // namespace mx
