#pragma once
// Entries whose archive stores a Unix time stamp (seconds since 1970, UTC)
// instead of a DOS date and time: ARJ archives made on a Unix host and LZH
// level-2 headers.
#include <cstdint>

#include "door/formats/archive_entry.h"

namespace mx {

// Sets Date and Time from the stamp in local time (as the archivers' own
// listings show it), then Ratio, then validates: the Unix counterpart of
// SetEntryTimes. Readers call it after Name, sizes, MethodIndex and Crc.
void SetEntryUnixTime(ArchiveEntry& entry, std::uint32_t unixTime);

}  // namespace mx
