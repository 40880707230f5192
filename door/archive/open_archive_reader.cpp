#include "door/archive/archive_reader.h"
#include "door/archive/zip_reader.h"

namespace mx {

std::unique_ptr<ArchiveReader> OpenArchiveReader(ArchiveKind kind, const std::string& path,
                                                 std::uint32_t startOffset) {
  switch (kind) {
    case ArchiveKind::Zip:
      return ZipReader::Open(path, startOffset);
    default:
      return nullptr;
  }
}

}  // namespace mx
