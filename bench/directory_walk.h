#pragma once
// What the directory benchmarks time: one archive's directory read through
// the door's own reader for its kind, every entry in turn.
#include <optional>
#include <string>

#include "door/formats/archive_reader.h"

namespace mx::bench {

// The entries read, or nothing when the reader does not open the archive.
inline std::optional<long> CountDirectoryEntries(ArchiveKind kind, const std::string& path) {
  auto opened = OpenArchiveReader(kind, path, 0);
  if (!opened.has_value() || !*opened) return std::nullopt;
  long entries = 0;
  ArchiveEntry entry;
  while ((*opened)->Next(entry) == NextResult::Entry) ++entries;
  return entries;
}

}  // namespace mx::bench
