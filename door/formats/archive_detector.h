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

namespace mx {

class ArchiveDetector {
 public:
  // Bytes looked at by the first-byte rules, and bytes searched for an
  // archive inside a self-extracting program.
  static constexpr std::size_t kHeadSize = 100;
  static constexpr std::size_t kSearchSize = 40000;

  // Opens the file read-only; empty when it cannot be opened or is not a
  // regular file (the listing then says "File not found").
  static std::optional<ArchiveDetector> Open(const std::string& path);

  // Classifies the file; call once. A read error is a run-time fault
  // (RuntimeFault, code 100).
  ArchiveKind Detect();
  // Where the archive data begin: 0 for a plain archive.
  std::uint16_t StartOffset() const { return startOffset_; }

 private:
  ArchiveDetector(OwnedFd fd, std::size_t headLength, std::string name);

  // Up to `size` bytes from the file's start in one read.
  std::string ReadStart(std::size_t size) const;
  // First position > 0 of `signature` in the first kSearchSize bytes; 0 = none.
  std::size_t FindSignature(std::string_view signature) const;
  // First position > 0 of an ARJ header whose CRC-32 checks; 0 = none.
  std::size_t FindArjHeader() const;

  OwnedFd fd_;
  std::size_t headLength_ = 0;
  std::string name_;
  std::uint16_t startOffset_ = 0;
};

// The extension of a path's file-name part (text after its last "."), upper
// case; empty when there is no dot.
std::string PathExtension(const std::string& path);

// A picture by its name: the extension is exactly "GIF" (any case). The one
// rule the detector and the direct view both use.
bool IsGifName(const std::string& path);

}  // namespace mx
