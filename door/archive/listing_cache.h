#pragma once
// MOSSLYNX.TMP: the listing cache, a file of 44-byte ArchiveEntry records
// (ArchiveEntry::Encode layout) numbered from 1. Appends are buffered while
// the cache is built; number lookups seek straight to the record, scans read
// it in blocks. An input/output error is a fault (code 100 read, 101 write,
// 5 access denied) handed up as an Error, since nothing the caller does
// can repair it: the visit ends with it.
//
// Beside it, MOSSLYNX.NAM holds each record's whole stored name (the record
// keeps only the final part, cut to 12 characters): per record a 16-bit
// little-endian length and the name's bytes, in record order. The two files
// are made, kept and deleted together, so the names can never belong to
// another listing than the records. Memory stays flat in the entry count:
// only the offset of every 64th name is held, and a lookup reads on from
// the nearest one.
#include <cstdint>
#include <string>
#include <vector>

#include "door/formats/archive_entry.h"
#include "platform/owned_fd.h"
#include "platform/result.h"

namespace mx {

inline constexpr const char* kListingCacheName = "MOSSLYNX.TMP";
inline constexpr const char* kNameStoreName = "MOSSLYNX.NAM";
// The longest whole name kept: a ZIP name's own limit. A longer one (no
// reader of ours delivers it) is kept empty, which no lookup matches and no
// extraction takes.
inline constexpr std::size_t kStoredNameMax = 65535;

class ListingCache {
 public:
  ListingCache() = default;
  ListingCache(const ListingCache&) = delete;
  ListingCache& operator=(const ListingCache&) = delete;
  ~ListingCache();

  // Creates the file anew (an existing one is replaced) and opens it, and
  // MOSSLYNX.NAM in the same directory.
  Result<void> Create(const std::string& path);
  // Closes the file (pending appends written); it stays on disk.
  Result<void> Close();
  // Close, then delete the file (errors ignored).
  void CloseAndDelete();
  bool IsOpen() const { return fd_.valid(); }
  const std::string& Path() const { return path_; }

  // Append, Read, StoredName and Write need the cache open (Create, not
  // Close).
  Result<void> Append(const ArchiveEntry& entry, std::string_view storedName = {});
  // Number of records (pending appends included).
  std::int32_t Count() const { return count_; }
  // Record n (1-based); false when n is outside 1..Count().
  Result<bool> Read(std::int32_t n, ArchiveEntry& entry);
  // Rewrites record n in place; false when n is outside 1..Count().
  Result<bool> Write(std::int32_t n, const ArchiveEntry& entry);
  // The whole stored name of record n ("" outside 1..Count()). Reading the
  // names in order costs a block read per many names.
  Result<std::string> StoredName(std::int32_t n);
  // Writes pending appends, so the file on disk is complete.
  Result<void> Flush();

 private:
  Result<void> ReadBlock(std::int32_t first);
  // Bytes of the name file at `at`, through the read-ahead block.
  Result<void> ReadNameBytes(std::uint64_t at, std::size_t size, std::string& out);

  OwnedFd fd_;
  std::string path_;
  std::int32_t count_ = 0;
  std::vector<std::uint8_t> pending_;  // appended records not yet written
  std::int32_t pendingFirst_ = 1;      // record number of pending_[0]
  // Read-ahead block for scans: records blockFirst_ .. blockFirst_+n-1.
  std::vector<std::uint8_t> block_;
  std::int32_t blockFirst_ = 0;

  OwnedFd names_;
  std::string namesPath_;
  std::uint64_t namesSize_ = 0;          // bytes appended, pending ones included
  std::vector<std::uint8_t> namesPending_;
  std::uint64_t namesPendingAt_ = 0;     // offset of namesPending_[0]
  std::vector<std::uint64_t> checkpoints_;  // offset of names 1, 65, 129, ...
  std::int32_t nameCursor_ = 0;          // the name that starts at nameCursorAt_
  std::uint64_t nameCursorAt_ = 0;
  std::vector<std::uint8_t> nameBlock_;  // read-ahead of the name file
  std::uint64_t nameBlockAt_ = 0;
};

}  // namespace mx
