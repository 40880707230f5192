#include "door/archive/archive_reader.h"
#include "door/archive/arc_reader.h"
#include "door/archive/arj_reader.h"
#include "door/archive/lzh_reader.h"
#include "door/archive/uc2_reader.h"
#include "door/archive/zip_reader.h"

namespace mx {

std::unique_ptr<ArchiveReader> OpenArchiveReader(ArchiveKind kind, const std::string& path,
                                                 std::uint32_t startOffset, const Uc2ListSettings* uc2) {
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
    case ArchiveKind::Uc2:
      if (uc2 == nullptr) return nullptr;
      return Uc2Reader::Open(path, *uc2);
    default:
      return nullptr;
  }
}

}  // namespace mx
