#include "door/archive/listing_cache.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "shared/exit_status.h"

namespace mx {

namespace {

constexpr std::size_t kRecord = kArchiveEntrySize;
// Records written or read at once: big enough that building or scanning a
// 50,000-entry cache costs a few hundred system calls.
constexpr std::int32_t kBlockRecords = 1024;


void WriteAll(int fd, const std::uint8_t* data, std::size_t size, off_t at, const std::string& path) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw RuntimeFault(FaultCode::WriteError, "write error on " + path);
    data += n;
    size -= static_cast<std::size_t>(n);
    at += n;
  }
}

std::size_t ReadAll(int fd, std::uint8_t* data, std::size_t size, off_t at, const std::string& path) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, data + done, size - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw RuntimeFault(FaultCode::ReadError, "read error on " + path);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

off_t RecordOffset(std::int32_t n) { return static_cast<off_t>(n - 1) * static_cast<off_t>(kRecord); }

}  // namespace

// No throwing from a destructor: pending records are dropped with the file.
ListingCache::~ListingCache() = default;

void ListingCache::Create(const std::string& path) {
  if (fd_.valid()) Close();
  path_ = path;
  ::unlink(path.c_str());  // a link of that name is replaced, never followed
  fd_.Reset(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd_.valid()) {
    throw RuntimeFault(errno == EACCES ? FaultCode::AccessDenied : FaultCode::WriteError,
                       "cannot create " + path);
  }
  count_ = 0;
  pending_.clear();
  pendingFirst_ = 1;
  block_.clear();
  blockFirst_ = 0;
}

void ListingCache::Flush() {
  if (pending_.empty() || !fd_.valid()) return;
  WriteAll(fd_.get(), pending_.data(), pending_.size(), RecordOffset(pendingFirst_), path_);
  pendingFirst_ += static_cast<std::int32_t>(pending_.size() / kRecord);
  pending_.clear();
}

void ListingCache::Close() {
  if (!fd_.valid()) return;
  Flush();
  block_.clear();
  if (fd_.Close() != 0) throw RuntimeFault(FaultCode::WriteError, "close error on " + path_);
}

void ListingCache::CloseAndDelete() {
  fd_.Reset();
  pending_.clear();
  block_.clear();
  count_ = 0;
  if (!path_.empty()) ::unlink(path_.c_str());
}

void ListingCache::Append(const ArchiveEntry& entry) {
  if (!fd_.valid()) throw RuntimeFault(FaultCode::FileNotOpen, "listing cache not open");
  auto bytes = entry.Encode();
  if (pending_.empty()) pendingFirst_ = count_ + 1;
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  ++count_;
  if (pending_.size() >= kRecord * kBlockRecords) Flush();
}

void ListingCache::ReadBlock(std::int32_t first) {
  std::int32_t n = std::min(kBlockRecords, count_ - first + 1);
  block_.resize(static_cast<std::size_t>(n) * kRecord);
  std::size_t got = ReadAll(fd_.get(), block_.data(), block_.size(), RecordOffset(first), path_);
  if (got != block_.size()) {
    block_.clear();
    throw RuntimeFault(FaultCode::ReadError, "short read on " + path_);
  }
  blockFirst_ = first;
}

bool ListingCache::Read(std::int32_t n, ArchiveEntry& entry) {
  if (!fd_.valid()) throw RuntimeFault(FaultCode::FileNotOpen, "listing cache not open");
  if (n < 1 || n > count_) return false;
  Flush();
  std::int32_t inBlock = static_cast<std::int32_t>(block_.size() / kRecord);
  if (block_.empty() || n < blockFirst_ || n >= blockFirst_ + inBlock) ReadBlock(n);
  ArchiveEntry::Bytes bytes{};
  std::memcpy(bytes.data(), block_.data() + static_cast<std::size_t>(n - blockFirst_) * kRecord, kRecord);
  entry = ArchiveEntry::Decode(bytes);
  return true;
}

bool ListingCache::Write(std::int32_t n, const ArchiveEntry& entry) {
  if (!fd_.valid()) throw RuntimeFault(FaultCode::FileNotOpen, "listing cache not open");
  if (n < 1 || n > count_) return false;
  Flush();
  auto bytes = entry.Encode();
  WriteAll(fd_.get(), bytes.data(), bytes.size(), RecordOffset(n), path_);
  std::int32_t inBlock = static_cast<std::int32_t>(block_.size() / kRecord);
  if (!block_.empty() && n >= blockFirst_ && n < blockFirst_ + inBlock) {
    std::memcpy(block_.data() + static_cast<std::size_t>(n - blockFirst_) * kRecord, bytes.data(), kRecord);
  }
  return true;
}

}  // namespace mx
