#pragma once
// The base of all archive directory readers. A reader walks the headers of one
// archive, one file at a time, filling a caller-owned ArchiveEntry; it never
// decompresses anything and skips file data with relative seeks, so its cost
// grows with the number of entries, not the archive size.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "door/archive/archive_entry.h"
#include "door/archive/archive_kind.h"
#include "door/archive/run_command.h"

namespace mx {

class ArchiveReader {
 public:
  virtual ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Reads the next file header into `entry`; false at the end of the
  // directory or on a header that cannot be read (entries before it stay).
  virtual bool Next(ArchiveEntry& entry) = 0;

 protected:
  ArchiveReader() = default;
  // Opens the archive read-only; false on any open error.
  bool Open(const std::string& path);
  // origin 0 = from the start, 1 = from the current position; errors (a
  // position before the start) are ignored. A position past the end is kept:
  // the next read there fails.
  void SeekRelative(std::int64_t amount, int origin);
  std::int64_t Position() const;
  std::int64_t FileSize() const { return fileSize_; }
  // Reads exactly `size` bytes; false on a short read or an error.
  bool ReadExact(void* buffer, std::size_t size);
  // Reads up to `size` bytes; returns the count read (0 at the end or error).
  std::size_t ReadSome(void* buffer, std::size_t size);
  // Reads up to `size` bytes at an absolute offset without moving the
  // position; returns the count read (0 at the end or on an error).
  std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t size) const;
  // Starts an entry: clears its note.
  static void BeginEntry(ArchiveEntry& entry) { entry.other.clear(); }

 private:
  // Small headers are served from one fixed read buffer, so a directory of
  // many small files costs few system calls; a seek inside the buffer moves
  // only the logical position.
  bool Fill();

  int fd_ = -1;
  std::int64_t fileSize_ = 0;
  std::int64_t position_ = 0;     // logical file position
  std::int64_t bufferStart_ = 0;  // file position of buffer_[0]
  std::size_t bufferLength_ = 0;  // valid bytes in buffer_
  std::vector<std::uint8_t> buffer_;
};

// How a UC2 directory is listed: the sysop's list line (slot 14), run in
// the work directory, where it writes UC2$TEMP.MX.
struct Uc2ListSettings {
  std::string listLine;
  std::string workDir;
  CommandHook run;
};

// Opens the reader for an archive kind at the archive's start offset (0, or
// where a self-extractor's archive begins); empty when the file cannot be
// opened, the kind has no reader, or the archive header is not valid. UC2
// archives are listed through `uc2` (none given: no reader).
std::unique_ptr<ArchiveReader> OpenArchiveReader(ArchiveKind kind, const std::string& path,
                                                 std::uint32_t startOffset,
                                                 const Uc2ListSettings* uc2 = nullptr);

}  // namespace mx
