// The one place that knows which directory reader serves which archive kind.
// A new format adds its reader's file and one row here.
#include <array>

#include "door/formats/arc_reader.h"
#include "door/formats/archive_reader.h"
#include "door/formats/arj_reader.h"
#include "door/formats/lzh_reader.h"
#include "door/formats/zip_reader.h"

namespace mx {

namespace {

using OpenFunction = OpenedReader (*)(const std::string& path, std::uint32_t startOffset);

// Readers whose factory answers only "reader or nothing": nothing means the
// file could not be opened or its first header is not valid.
template <typename Reader>
OpenedReader OpenPlain(const std::string& path, std::uint32_t startOffset) {
  auto reader = Reader::Open(path, startOffset);
  if (!reader) return {nullptr, OpenFailure::CannotOpen};
  return {std::move(reader), OpenFailure::None};
}

struct Format {
  ArchiveKind kind;
  OpenFunction open;
};

constexpr std::array kFormats{
    Format{ArchiveKind::Zip, &OpenPlain<ZipReader>},
    Format{ArchiveKind::Arj, &OpenPlain<ArjReader>},
    Format{ArchiveKind::Lzh, &OpenPlain<LzhReader>},
    Format{ArchiveKind::Arc, &ArcReader::Open},
    Format{ArchiveKind::Pak, &ArcReader::Open},  // PAK shares ARC's layout
};

}  // namespace

OpenedReader OpenArchiveReader(ArchiveKind kind, const std::string& path, std::uint32_t startOffset) {
  for (const Format& f : kFormats) {
    if (f.kind == kind) return f.open(path, startOffset);
  }
  return {nullptr, OpenFailure::NoReader};
}

}  // namespace mx
