#pragma once
// The name rule the ARJ and LZH readers share: an archive stores a path, the
// entry keeps only its final part.
#include <string_view>

#include "door/formats/archive_entry.h"

namespace mx {

// Name := the part of `stored` after its last "\" or ":" (all of it when
// there is none), cut to 12 characters. A stored name longer than 12
// characters cannot be extracted by its entry name, so Other := "Path".
// The caller turns any other separator into "\" first where the format
// asks for it.
void SetEntryName(ArchiveEntry& entry, std::string_view stored);

}  // namespace mx
