#pragma once
#include <cstdint>

namespace mx {

// What a file is; the numeric values are the stored one-byte codes.
enum class ArchiveKind : std::uint8_t {
  Text = 0,
  AnsiText = 1,
  Zip = 2,
  Arj = 4,
  Lzh = 6,
  Arc = 8,
  Pak = 9,
  Gif = 10,
  ColourText = 11,
  Unrecognised = 12,
  Uc2 = 19,
};

inline bool IsArchiveKind(ArchiveKind k) {
  switch (k) {
    case ArchiveKind::Zip: case ArchiveKind::Arj: case ArchiveKind::Lzh:
    case ArchiveKind::Arc: case ArchiveKind::Pak: case ArchiveKind::Uc2:
      return true;
    default:
      return false;
  }
}

}  // namespace mx
