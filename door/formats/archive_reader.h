#pragma once
// The base of all archive directory readers. A reader walks the headers of one
// archive, one file at a time, filling a caller-owned ArchiveEntry; it never
// decompresses anything and skips file data with relative seeks, so its cost
// grows with the number of entries, not the archive size.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "door/formats/archive_entry.h"
#include "door/formats/archive_kind.h"
#include "platform/owned_fd.h"
#include "platform/result.h"

namespace mx {

// What one step of a directory walk found. A damaged header ends the walk as
// the end does (the entries before it stay listed), but the caller may want
// to tell the two apart.
enum class NextResult { Entry, End, Damaged };

class ArchiveReader {
 public:
  virtual ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Reads the next file header into `entry`. After End or Damaged the walk
  // is over: every later call answers the same. A walk never returns to a
  // position it has passed.
  virtual NextResult Next(ArchiveEntry& entry) = 0;

  // The whole name the last delivered entry is stored under, folders
  // included, "/" between them (the entry itself holds only the final part,
  // cut to 12 characters). What an archiver's delete must be told exactly.
  const std::string& StoredName() const { return storedName_; }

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
  static void BeginEntry(ArchiveEntry& entry) { entry.other = EntryNote::None; }
  // Records the entry's whole stored name; "\\" becomes "/".
  void KeepStoredName(std::string_view stored);
  // Ends the walk: this and every later call of Next answer `how`.
  NextResult Finish(NextResult how) {
    end_ = how;
    return how;
  }
  bool Finished() const { return end_ != NextResult::Entry; }
  NextResult EndResult() const { return end_; }

 private:
  // Small headers are served from one fixed read buffer, so a directory of
  // many small files costs few system calls; a seek inside the buffer moves
  // only the logical position.
  bool Fill();

  NextResult end_ = NextResult::Entry;  // Entry while the walk goes on
  std::string storedName_;
  OwnedFd fd_;
  std::int64_t fileSize_ = 0;
  std::int64_t position_ = 0;     // logical file position
  std::int64_t bufferStart_ = 0;  // file position of buffer_[0]
  std::size_t bufferLength_ = 0;  // valid bytes in buffer_
  std::vector<std::uint8_t> buffer_;
};

// Why no reader could be opened: the reason of the error (Error::Is).
enum class OpenFailure {
  CannotOpen,     // the file cannot be opened or read
  NoReader,       // the kind has no directory reader of its own (UC2, text)
  NotThisFormat,  // the file does not start as the kind says (ARC: no mark)
};

// A reader (never empty), or the error with its OpenFailure.
using OpenedReader = Result<std::unique_ptr<ArchiveReader>>;

// Opens the reader for an archive kind at the archive's start offset (0, or
// where a self-extractor's archive begins). The formats and their open
// functions are registered in one table (format_registry.cpp).
OpenedReader OpenArchiveReader(ArchiveKind kind, const std::string& path, std::uint32_t startOffset);

}  // namespace mx
