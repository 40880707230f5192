#include "door/archivers/archiver_lines.h"

#include "door/formats/archive_detector.h"
#include "door/formats/format_table.h"

namespace mx {

namespace {

// The line in `slot` of the kind's row (empty: the kind has no such line).
std::string Line(const DoorConfig& config, ArchiveKind kind, int ArchiverSlots::*slot) {
  const FormatDescriptor* f = FindFormat(kind);
  if (f == nullptr || f->slots == nullptr || f->slots->*slot < 0) return {};
  return config.archiverCommands[static_cast<std::size_t>(f->slots->*slot)];
}

}  // namespace

std::string ExtractLineFor(const DoorConfig& config, ArchiveKind kind) {
  return Line(config, kind, &ArchiverSlots::extract);
}

std::string DeleteLineFor(const DoorConfig& config, ArchiveKind kind) {
  return Line(config, kind, &ArchiverSlots::remove);
}

std::string AddLineFor(const DoorConfig& config, ArchiveKind kind) {
  return Line(config, kind, &ArchiverSlots::add);
}

std::string PackLineFor(const DoorConfig& config, std::string_view newArchive) {
  // The format whose first extension is the new archive's: the one its
  // pack line writes.
  const std::string ext = PathExtension(std::string(newArchive));
  for (const FormatDescriptor* f : Formats()) {
    if (f->slots != nullptr && f->slots->pack >= 0 && !f->extensions.empty() && f->extensions.front() == ext) {
      return config.archiverCommands[static_cast<std::size_t>(f->slots->pack)];
    }
  }
  return {};
}

}  // namespace mx
