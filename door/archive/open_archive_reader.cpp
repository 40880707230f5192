#include "door/archive/archive_reader.h"

namespace mx {

std::unique_ptr<ArchiveReader> OpenArchiveReader(ArchiveKind kind, const std::string& path,
                                                 std::uint32_t startOffset) {
  switch (kind) {
    default:
      (void)path;
      (void)startOffset;
      return nullptr;
  }
}

}  // namespace mx
