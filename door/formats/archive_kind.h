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
  // Read in-process by libarchive.
  SevenZip = 20,
  Rar = 21,         // RAR 4 and RAR 5
  Tar = 22,         // plain or in any compression
  Compressed = 23,  // one compressed file (.gz .bz2 .xz .zst .lz .Z)
  Cab = 24,
  Iso = 25,         // ISO 9660 image
};

inline bool IsArchiveKind(ArchiveKind k) {
  switch (k) {
    case ArchiveKind::Zip: case ArchiveKind::Arj: case ArchiveKind::Lzh:
    case ArchiveKind::Arc: case ArchiveKind::Pak: case ArchiveKind::Uc2:
    case ArchiveKind::SevenZip: case ArchiveKind::Rar: case ArchiveKind::Tar:
    case ArchiveKind::Compressed: case ArchiveKind::Cab: case ArchiveKind::Iso:
      return true;
    default:
      return false;
  }
}

}  // namespace mx
