#include "door/archive/archive_reader.h"
#include "door/archive/arc_reader.h"
#include "door/archive/arj_reader.h"
#include "door/archive/lzh_reader.h"
#include "door/archive/zip_reader.h"

namespace mx {

std::unique_ptr<ArchiveReader> OpenArchiveReader(ArchiveKind kind, const std::string& path,
                                                 std::uint32_t startOffset) {
  switch (kind) {
    case ArchiveKind::Zip:
      return ZipReader::Open(path, startOffset);
    case ArchiveKind::Arj:
      return ArjReader::Open(path, startOffset);
    case ArchiveKind::Lzh:
      return LzhReader::Open(path, startOffset);
    case ArchiveKind::Arc:
    case ArchiveKind::Pak:
      return ArcReader::Open(path, startOffset);
    default:
      return nullptr;
  }
}

}  // namespace mx
