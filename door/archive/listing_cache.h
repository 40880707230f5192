#pragma once
// MOSSLYNX.TMP: the listing cache, a file of 44-byte ArchiveEntry records
// (ArchiveEntry::Encode layout) numbered from 1. Appends are buffered while
// the cache is built; number lookups seek straight to the record, scans read
// it in blocks. Input/output errors are run-time faults (RuntimeFault 100
// read, 101 write), since nothing the caller does can repair them.
#include <cstdint>
#include <string>
#include <vector>

#include "door/formats/archive_entry.h"
#include "platform/owned_fd.h"

namespace mx {

inline constexpr const char* kListingCacheName = "MOSSLYNX.TMP";

class ListingCache {
 public:
  ListingCache() = default;
  ListingCache(const ListingCache&) = delete;
  ListingCache& operator=(const ListingCache&) = delete;
  ~ListingCache();

  // Creates the file anew (an existing one is replaced) and opens it.
  void Create(const std::string& path);
  // Closes the file (pending appends written); it stays on disk.
  void Close();
  // Close, then delete the file (errors ignored).
  void CloseAndDelete();
  bool IsOpen() const { return fd_.valid(); }
  const std::string& Path() const { return path_; }

  void Append(const ArchiveEntry& entry);
  // Number of records (pending appends included).
  std::int32_t Count() const { return count_; }
  // Record n (1-based); false when n is outside 1..Count().
  bool Read(std::int32_t n, ArchiveEntry& entry);
  // Rewrites record n in place; false when n is outside 1..Count().
  bool Write(std::int32_t n, const ArchiveEntry& entry);
  // Writes pending appends, so the file on disk is complete.
  void Flush();

 private:
  void ReadBlock(std::int32_t first);

  OwnedFd fd_;
  std::string path_;
  std::int32_t count_ = 0;
  std::vector<std::uint8_t> pending_;  // appended records not yet written
  std::int32_t pendingFirst_ = 1;      // record number of pending_[0]
  // Read-ahead block for scans: records blockFirst_ .. blockFirst_+n-1.
  std::vector<std::uint8_t> block_;
  std::int32_t blockFirst_ = 0;
};

}  // namespace mx
