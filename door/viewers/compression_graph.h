#pragma once
// The data file of the compression graph: for each entry a name line and a
// bar each for its packed and its original size.
#include <string_view>

#include "door/archive/archive_view.h"

namespace mx {

inline constexpr const char* kGraphFileName = "MX-GRAPH";

// Writes MX-GRAPH in the work directory for the entries matching `mask`
// ("" = "*.*"), bars scaled to the largest OrigSize of all entries. The
// G command adds the file to ExtractedFiles and shows it. A file that
// cannot be written, or a cache that cannot be read, is a fault.
Result<void> WriteGraphData(ArchiveView& view, std::string_view mask);

}  // namespace mx
