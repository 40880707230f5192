#include "door/archive/listing_cache.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "shared/home_dir.h"

namespace mx {

namespace {

constexpr std::size_t kRecord = kArchiveEntrySize;
// Records written or read at once: big enough that building or scanning a
// 50,000-entry cache costs a few hundred system calls.
constexpr std::int32_t kBlockRecords = 1024;


Result<void> WriteAll(int fd, const std::uint8_t* data, std::size_t size, off_t at, const std::string& path) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Error::Fault(FaultCode::WriteError, "write error on " + path);
    data += n;
    size -= static_cast<std::size_t>(n);
    at += n;
  }
  return {};
}

Result<std::size_t> ReadAll(int fd, std::uint8_t* data, std::size_t size, off_t at, const std::string& path) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, data + done, size - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::Fault(FaultCode::ReadError, "read error on " + path);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

off_t RecordOffset(std::int32_t n) { return static_cast<off_t>(n - 1) * static_cast<off_t>(kRecord); }

constexpr std::int32_t kNamesPerCheckpoint = 64;
constexpr std::size_t kNameBlock = 64 * 1024;

Result<OwnedFd> CreateFresh(const std::string& path) {
  ::unlink(path.c_str());  // a link of that name is replaced, never followed
  OwnedFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) {
    return Error::Fault(errno == EACCES ? FaultCode::AccessDenied : FaultCode::WriteError, "cannot create " + path);
  }
  return fd;
}

}  // namespace

// Nothing to report from a destructor: pending records are dropped with
// the file.
ListingCache::~ListingCache() = default;

Result<void> ListingCache::Create(const std::string& path) {
  if (fd_.valid()) {
    if (Result<void> closed = Close(); !closed) return closed;
  }
  path_ = path;
  Result<OwnedFd> records = CreateFresh(path);
  if (!records) return records.error();
  fd_ = std::move(*records);
  namesPath_ = JoinPath(DirectoryPart(path), kNameStoreName);
  Result<OwnedFd> names = CreateFresh(namesPath_);
  if (!names) return names.error();
  names_ = std::move(*names);
  count_ = 0;
  pending_.clear();
  pendingFirst_ = 1;
  block_.clear();
  blockFirst_ = 0;
  namesSize_ = 0;
  namesPending_.clear();
  namesPendingAt_ = 0;
  checkpoints_.clear();
  nameCursor_ = 0;
  nameBlock_.clear();
  return {};
}

Result<void> ListingCache::Flush() {
  if (!fd_.valid()) return {};
  if (!pending_.empty()) {
    Result<void> written = WriteAll(fd_.get(), pending_.data(), pending_.size(), RecordOffset(pendingFirst_), path_);
    if (!written) return written;
    pendingFirst_ += static_cast<std::int32_t>(pending_.size() / kRecord);
    pending_.clear();
  }
  if (!namesPending_.empty() && names_.valid()) {
    Result<void> written = WriteAll(names_.get(), namesPending_.data(), namesPending_.size(),
                                    static_cast<off_t>(namesPendingAt_), namesPath_);
    if (!written) return written;
    namesPendingAt_ += namesPending_.size();
    namesPending_.clear();
  }
  return {};
}

Result<void> ListingCache::Close() {
  if (!fd_.valid()) return {};
  if (Result<void> flushed = Flush(); !flushed) return flushed;
  block_.clear();
  nameBlock_.clear();
  names_.Reset();
  if (fd_.Close() != 0) return Error::Fault(FaultCode::WriteError, "close error on " + path_);
  return {};
}

void ListingCache::CloseAndDelete() {
  fd_.Reset();
  names_.Reset();
  pending_.clear();
  block_.clear();
  namesPending_.clear();
  nameBlock_.clear();
  checkpoints_.clear();
  count_ = 0;
  if (!path_.empty()) ::unlink(path_.c_str());
  if (!namesPath_.empty()) ::unlink(namesPath_.c_str());
}

Result<void> ListingCache::Append(const ArchiveEntry& entry, std::string_view storedName) {
  assert(fd_.valid() && "Append on a cache that is not open");
  auto bytes = entry.Encode();
  if (pending_.empty()) pendingFirst_ = count_ + 1;
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  if (count_ % kNamesPerCheckpoint == 0) checkpoints_.push_back(namesSize_);
  if (storedName.size() > kStoredNameMax) storedName = {};
  const auto length = static_cast<std::uint16_t>(storedName.size());
  namesPending_.push_back(static_cast<std::uint8_t>(length & 0xFF));
  namesPending_.push_back(static_cast<std::uint8_t>(length >> 8));
  namesPending_.insert(namesPending_.end(), storedName.begin(), storedName.end());
  namesSize_ += 2 + storedName.size();
  ++count_;
  if (pending_.size() >= kRecord * kBlockRecords || namesPending_.size() >= kNameBlock) return Flush();
  return {};
}

Result<void> ListingCache::ReadNameBytes(std::uint64_t at, std::size_t size, std::string& out) {
  out.clear();
  while (out.size() < size) {
    const std::uint64_t want = at + out.size();
    if (nameBlock_.empty() || want < nameBlockAt_ || want >= nameBlockAt_ + nameBlock_.size()) {
      nameBlock_.resize(kNameBlock);
      const Result<std::size_t> got =
          ReadAll(names_.get(), nameBlock_.data(), nameBlock_.size(), static_cast<off_t>(want), namesPath_);
      nameBlock_.resize(got ? *got : 0);
      nameBlockAt_ = want;
      if (!got) return got.error();
      if (*got == 0) return Error::Fault(FaultCode::ReadError, "short read on " + namesPath_);
    }
    const std::size_t from = static_cast<std::size_t>(want - nameBlockAt_);
    const std::size_t take = std::min(size - out.size(), nameBlock_.size() - from);
    out.append(reinterpret_cast<const char*>(nameBlock_.data() + from), take);
  }
  return {};
}

Result<std::string> ListingCache::StoredName(std::int32_t n) {
  assert(fd_.valid() && names_.valid() && "StoredName on a cache that is not open");
  if (n < 1 || n > count_) return std::string();
  if (Result<void> flushed = Flush(); !flushed) return flushed.error();
  // From the cursor when it lies before n in the same stretch, else from
  // the checkpoint of n's stretch.
  const auto stretch = static_cast<std::size_t>((n - 1) / kNamesPerCheckpoint);
  if (nameCursor_ < 1 || nameCursor_ > n || (nameCursor_ - 1) / kNamesPerCheckpoint != (n - 1) / kNamesPerCheckpoint) {
    nameCursor_ = static_cast<std::int32_t>(stretch) * kNamesPerCheckpoint + 1;
    nameCursorAt_ = checkpoints_[stretch];
  }
  std::string bytes;
  for (;;) {
    if (Result<void> read = ReadNameBytes(nameCursorAt_, 2, bytes); !read) return read.error();
    const std::size_t length = static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8);
    if (nameCursor_ == n) {
      if (Result<void> read = ReadNameBytes(nameCursorAt_ + 2, length, bytes); !read) return read.error();
      return bytes;
    }
    nameCursorAt_ += 2 + length;
    ++nameCursor_;
  }
}

Result<void> ListingCache::ReadBlock(std::int32_t first) {
  assert(first >= 1 && first <= count_);
  std::int32_t n = std::min(kBlockRecords, count_ - first + 1);
  block_.resize(static_cast<std::size_t>(n) * kRecord);
  const Result<std::size_t> got = ReadAll(fd_.get(), block_.data(), block_.size(), RecordOffset(first), path_);
  if (!got) {
    block_.clear();
    return got.error();
  }
  if (*got != block_.size()) {
    block_.clear();
    return Error::Fault(FaultCode::ReadError, "short read on " + path_);
  }
  blockFirst_ = first;
  return {};
}

Result<bool> ListingCache::Read(std::int32_t n, ArchiveEntry& entry) {
  assert(fd_.valid() && "Read on a cache that is not open");
  if (n < 1 || n > count_) return false;
  if (Result<void> flushed = Flush(); !flushed) return flushed.error();
  std::int32_t inBlock = static_cast<std::int32_t>(block_.size() / kRecord);
  if (block_.empty() || n < blockFirst_ || n >= blockFirst_ + inBlock) {
    if (Result<void> read = ReadBlock(n); !read) return read.error();
  }
  ArchiveEntry::Bytes bytes{};
  std::memcpy(bytes.data(), block_.data() + static_cast<std::size_t>(n - blockFirst_) * kRecord, kRecord);
  entry = ArchiveEntry::Decode(bytes);
  return true;
}

Result<bool> ListingCache::Write(std::int32_t n, const ArchiveEntry& entry) {
  assert(fd_.valid() && "Write on a cache that is not open");
  if (n < 1 || n > count_) return false;
  if (Result<void> flushed = Flush(); !flushed) return flushed.error();
  auto bytes = entry.Encode();
  if (Result<void> written = WriteAll(fd_.get(), bytes.data(), bytes.size(), RecordOffset(n), path_); !written) {
    return written.error();
  }
  std::int32_t inBlock = static_cast<std::int32_t>(block_.size() / kRecord);
  if (!block_.empty() && n >= blockFirst_ && n < blockFirst_ + inBlock) {
    std::memcpy(block_.data() + static_cast<std::size_t>(n - blockFirst_) * kRecord, bytes.data(), kRecord);
  }
  return true;
}

}  // namespace mx
