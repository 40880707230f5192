#pragma once
// Directory reader for LZH (LHA) archives with header levels 0, 1 and 2,
// also inside an LHA self-extractor, from the offset where its archive begins.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "door/formats/archive_reader.h"

namespace mx {

class LzhReader final : public ArchiveReader {
  struct Token {
    explicit Token() = default;
  };

 public:
  // Opens the archive and moves to `startOffset`; empty when the file
  // cannot be opened. LZH has no archive header to check.
  static std::unique_ptr<LzhReader> Open(const std::string& path, std::uint32_t startOffset);
  explicit LzhReader(Token) {}

  NextResult Next(ArchiveEntry& entry) override;

 private:
  // What the extended headers of levels 1 and 2 may add to an entry.
  struct Extras {
    std::string name;
    std::string directory;
    bool hasName = false;
  };
  // One extended header: type byte, data, and (in the last two bytes, not
  // passed here) the size of the next one.
  static void TakeExtendedHeader(const std::uint8_t* header, std::size_t size, Extras& extras);

  std::vector<std::uint8_t> buffer_;
};

}  // namespace mx
