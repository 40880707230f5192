#pragma once
// Which of the sysop's configured lines serves an operation on an archive
// kind (the slots of the configuration record's archiver lines).
#include <string>
#include <string_view>

#include "door/formats/archive_kind.h"
#include "shared/door_config.h"

namespace mx {

// The extract, delete and add lines of a kind, as its entry
// in the table of formats names them (empty: the kind has none).
std::string ExtractLineFor(const DoorConfig& config, ArchiveKind kind);
std::string DeleteLineFor(const DoorConfig& config, ArchiveKind kind);
std::string AddLineFor(const DoorConfig& config, ArchiveKind kind);
// By the new archive's extension (any case): the format whose first
// extension it is and that has a pack line (ZIP, ARJ, LZH, UC2).
std::string PackLineFor(const DoorConfig& config, std::string_view newArchive);

}  // namespace mx
