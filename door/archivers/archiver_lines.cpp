#include "door/archivers/archiver_lines.h"

#include "door/formats/archive_detector.h"

namespace mx {

namespace {

const std::string& Line(const DoorConfig& config, int slot) {
  return config.archiverCommands[static_cast<std::size_t>(slot)];
}

}  // namespace

std::string ExtractLineFor(const DoorConfig& config, ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::Zip: return Line(config, kZipExtract);
    case ArchiveKind::Arj: return Line(config, kArjExtract);
    case ArchiveKind::Lzh: return Line(config, kLzhExtract);
    case ArchiveKind::Uc2: return Line(config, kUc2Extract);
    case ArchiveKind::Arc: return Line(config, kArcExtract);
    case ArchiveKind::Pak: return Line(config, kPakExtract);
    default: return {};
  }
}

std::string DeleteLineFor(const DoorConfig& config, ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::Zip: return Line(config, kZipDelete);
    case ArchiveKind::Arj: return Line(config, kArjDelete);
    case ArchiveKind::Lzh: return Line(config, kLzhDelete);
    case ArchiveKind::Uc2: return Line(config, kUc2Delete);
    default: return {};
  }
}

std::string AddLineFor(const DoorConfig& config, ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::Zip: return Line(config, kZipAdd);
    case ArchiveKind::Arj: return Line(config, kArjAdd);
    case ArchiveKind::Lzh: return Line(config, kLzhAdd);
    case ArchiveKind::Uc2: return Line(config, kUc2Add);
    default: return {};
  }
}

std::string PackLineFor(const DoorConfig& config, std::string_view newArchive) {
  const std::string ext = PathExtension(std::string(newArchive));
  if (ext == "ZIP") return Line(config, kZipArchive);
  if (ext == "ARJ") return Line(config, kArjArchive);
  if (ext == "LZH") return Line(config, kLzhArchive);
  if (ext == "UC2") return Line(config, kUc2Archive);
  return {};
}

}  // namespace mx
