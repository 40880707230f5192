#pragma once
// Tells what a file is from its first bytes and its extension: an archive the
// door can list (and, for a self-extracting program, where the archive data
// begin), a GIF picture, or some kind of text. It only reads; the file is
// open while the detector lives.
#include <cstdint>
#include <optional>
#include <string>

#include "door/formats/archive_kind.h"
#include "platform/owned_fd.h"
#include "platform/result.h"

namespace mx {

class ArchiveDetector {
 public:
  // Opens the file read-only; empty when it cannot be opened or is not a
  // regular file (the listing then says "File not found").
  static std::optional<ArchiveDetector> Open(const std::string& path);

  // Classifies the file; call once. The formats of the table bid (see
  // format_table.h) and the highest wins; a file no format bids on is some
  // kind of text, or Unrecognised. A read error is a fault (code 100).
  Result<ArchiveKind> Detect();
  // Where the archive data begin: 0 for a plain archive.
  std::uint32_t StartOffset() const { return startOffset_; }

 private:
  ArchiveDetector(OwnedFd fd, std::uint64_t size, std::string name);

  OwnedFd fd_;
  std::uint64_t size_ = 0;
  std::string name_;
  std::uint32_t startOffset_ = 0;
};

// The extension of a path's file-name part (text after its last "."), upper
// case; empty when there is no dot.
std::string PathExtension(const std::string& path);

// A picture by its name: the extension is exactly "GIF" (any case). The one
// rule the detector and the direct view both use.
bool IsGifName(const std::string& path);

}  // namespace mx
