#pragma once
// ZIP directory reader: walks the local file headers from the archive's start
// offset, one at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "door/formats/archive_reader.h"

namespace mx {

class ZipReader final : public ArchiveReader {
  struct Key {
    explicit Key() = default;
  };

 public:
  // Opens the archive and moves to `startOffset` (where a self-extractor's
  // archive begins); empty when the file cannot be opened.
  static std::unique_ptr<ZipReader> Open(const std::string& path, std::uint32_t startOffset);
  explicit ZipReader(Key) {}

  NextResult Next(ArchiveEntry& entry) override;

 private:
  struct Sizes {
    std::uint32_t crc = 0, compSize = 0, origSize = 0;
  };
  // The central directory's record of the local header at `localAt`, for an
  // entry whose sizes follow its data.
  bool CentralSizes(std::int64_t localAt, Sizes& sizes);
  bool FindCentralDirectory();
  bool ReadZip64Sizes(std::size_t extraLength, Sizes& sizes, std::uint64_t& dataLength);
  void SkipDataDescriptor(const Sizes& sizes);
  // Reads central directory bytes through their own window, so that looking
  // up an entry does not throw away the buffered local headers.
  bool CentralRead(std::int64_t at, std::uint8_t* out, std::size_t size);

  std::string name_;   // whole stored name of the current entry
  std::vector<std::uint8_t> extra_;  // its extra field, when the sizes are in there

  // Central directory walk, used only for entries with a data descriptor.
  enum class Central { Unknown, Usable, Unusable } central_ = Central::Unknown;
  std::int64_t centralAt_ = 0;    // next central record to look at
  std::int64_t centralEnd_ = 0;   // end of the central directory
  std::int64_t offsetShift_ = 0;  // file position minus stored header offset
  std::vector<std::uint8_t> window_;
  std::int64_t windowAt_ = 0;
  std::size_t windowLength_ = 0;
};

}  // namespace mx
