/*
 * Serves reads of one regular file through a logical position and a buffered window. ReadSome
 * copies from the window, calls Fill when the position lies outside it and bypasses it for large
 * requests, while SeekRelative only moves the position. Reads use pread with an explicit offset,
 * so the descriptor's own offset plays no part and ReadAt can look elsewhere without disturbing a
 * walk. Until Open succeeds, reads return nothing.
 */
#include "door/formats/archive_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace mx {
namespace {

constexpr std::size_t kBufferSize = 16384;

}  // namespace

ArchiveReader::~ArchiveReader() = default;

bool ArchiveReader::Open(const std::string& path) {
  if (fd_.valid()) return false;
  // O_NONBLOCK so that a FIFO given as the archive cannot hang the open; only
  // regular files are archives.
  OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return false;
  struct stat st {};
  // Checks the descriptor already open, not the path again, so the file tested is the file read.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Members change only after both checks, so a failed Open leaves the reader closed and able to
  // try again.
  fd_ = std::move(fd);
  fileSize_ = st.st_size;
  position_ = 0;
  bufferStart_ = 0;
  bufferLength_ = 0;
  buffer_.resize(kBufferSize);
  return true;
}

void ArchiveReader::SeekRelative(std::int64_t amount, int origin) {
  const std::int64_t base = origin == 0 ? 0 : position_;
  // Overflow or a position before the start: ignored, as a failed seek.
  if (amount > 0 && base > INT64_MAX - amount) return;
  // The position is never negative, so a negative amount cannot overflow here. At position 100, a
  // seek of -150 gives -50 and the position stays 100.
  const std::int64_t target = base + amount;
  if (target < 0) return;
  position_ = target;
}

std::int64_t ArchiveReader::Position() const { return position_; }

void ArchiveReader::KeepStoredName(std::string_view stored) {
  storedName_.assign(stored);
  std::replace(storedName_.begin(), storedName_.end(), '\\', '/');
}

bool ArchiveReader::Fill() {
  // The window is emptied before the read, so after a failure no old bytes can pass for data at
  // the new position.
  bufferStart_ = position_;
  bufferLength_ = 0;
  if (!fd_.valid()) return false;
  for (;;) {
    const ssize_t got = ::pread(fd_.get(), buffer_.data(), buffer_.size(), position_);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bufferLength_ = static_cast<std::size_t>(got);
    return true;
  }
}

std::size_t ArchiveReader::ReadSome(void* buffer, std::size_t size) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const bool inBuffer = position_ >= bufferStart_ &&
                          position_ < bufferStart_ + static_cast<std::int64_t>(bufferLength_);
    if (!inBuffer) {
      if (size - done >= buffer_.size()) {
        // A large read goes straight to the caller's memory.
        if (!fd_.valid()) break;
        const ssize_t got = ::pread(fd_.get(), out + done, size - done, position_);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
        position_ += got;
        continue;
      }
      if (!Fill()) break;
    }
    const auto offset = static_cast<std::size_t>(position_ - bufferStart_);
    // Copies no further than the window's end; the loop fetches the rest. With a full window from
    // 0 and position 16380, a 10-byte read takes 4 bytes, refills at 16384 and takes 6.
    const std::size_t n = std::min(size - done, bufferLength_ - offset);
    std::memcpy(out + done, buffer_.data() + offset, n);
    done += n;
    position_ += static_cast<std::int64_t>(n);
  }
  return done;
}

std::size_t ArchiveReader::ReadAt(std::int64_t offset, void* buffer, std::size_t size) const {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (fd_.valid() && offset >= 0 && done < size) {
    const ssize_t got = ::pread(fd_.get(), out + done, size - done, offset + static_cast<std::int64_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool ArchiveReader::ReadExact(void* buffer, std::size_t size) {
  return ReadSome(buffer, size) == size;
}

}  // namespace mx
