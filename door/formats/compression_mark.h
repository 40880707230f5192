#pragma once
// The marks the compressors libarchive reads put at a file's start, shared
// by the single compressed file and the compressed tar.
#include "door/formats/format_table.h"

namespace mx {

// The confidence the compression's mark earns at the file's start (see the
// levels in format_table.h); 0 when the file starts with none of them.
int CompressionMarkConfidence(const FileProbe& probe);

// The name says a tar is inside: ".TAR.<any>" or one of the short forms
// (".TGZ", ".TBZ", ".TBZ2", ".TXZ", ".TZST", ".TLZ", ".TAZ").
bool NamesCompressedTar(const FileProbe& probe);

}  // namespace mx
