#include "door/viewers/block_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/text_scan.h"

namespace mx {

int BlockReader::Open(const std::string& name, std::size_t bufferSize) {
  Close();
  if (bufferSize == 0) return status_ = kNoBuffer;
  OwnedFd fd(open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return status_ = errno;
  struct stat st{};
  if (fstat(fd.get(), &st) != 0) return status_ = errno;
  if (!S_ISREG(st.st_mode)) return status_ = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  fd_ = std::move(fd);
  buffer_.assign(bufferSize, '\0');
  return status_ = kOk;
}

void BlockReader::Close() {
  fd_ = OwnedFd();
  buffer_.clear();
  buffer_.shrink_to_fit();
  next_ = valid_ = 0;
  blockCount_ = 0;
  dataEnd_ = INT64_MAX;
  textEnded_ = skipLf_ = false;
  status_ = kOk;
}

void BlockReader::SetDataEnd(std::int64_t end) {
  dataEnd_ = end;
  if (blockCount_ == 0) return;
  // The block held may reach past the new end (read before an index found
  // it): cut it there.
  const std::int64_t start = (blockCount_ - 1) * static_cast<std::int64_t>(buffer_.size());
  const std::int64_t keep = std::max<std::int64_t>(0, end - start);
  if (keep < static_cast<std::int64_t>(valid_)) {
    valid_ = static_cast<std::size_t>(keep);
    next_ = std::min(next_, valid_);
  }
}

int BlockReader::ReadBlock() {
  if (textEnded_) return kEndOfFile;
  const auto size = static_cast<std::int64_t>(buffer_.size());
  const std::int64_t at = blockCount_ * size;
  const std::int64_t want = std::min(size, dataEnd_ - at);
  if (want <= 0) return kEndOfFile;
  std::int64_t got = 0;
  while (got < want) {
    const ssize_t n = pread(fd_.get(), buffer_.data() + got, static_cast<std::size_t>(want - got), at + got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    got += n;
  }
  if (got == 0) return kEndOfFile;
  ++blockCount_;
  next_ = 0;
  valid_ = static_cast<std::size_t>(got);
  if (const void* z = std::memchr(buffer_.data(), kTextEndByte, valid_)) {
    valid_ = static_cast<std::size_t>(static_cast<const char*>(z) - buffer_.data());
    textEnded_ = true;
  }
  return valid_ == 0 ? kEndOfFile : kOk;
}

int BlockReader::NextLine(std::string* line) {
  if (line) line->clear();
  if (!IsOpen()) return status_ = kNotOpen;
  bool took = false;
  for (;;) {
    if (next_ >= valid_) {
      const int r = ReadBlock();
      if (r == kEndOfFile) {
        next_ = valid_;
        return status_ = took ? kOk : kEndOfFile;
      }
      if (r != kOk) return status_ = r;
    }
    if (skipLf_) {
      skipLf_ = false;
      if (buffer_[next_] == '\n') {
        ++next_;
        continue;
      }
    }
    const char* p = buffer_.data() + next_;
    const char* end = buffer_.data() + valid_;
    const char* br = FindLineBreak(p, end);
    if (line && line->size() < kLineMax)
      line->append(p, std::min(static_cast<std::size_t>(br - p), kLineMax - line->size()));
    took = took || br > p;
    next_ = static_cast<std::size_t>(br - buffer_.data());
    if (br == end) continue;
    ++next_;
    skipLf_ = *br == '\r';
    return status_ = kOk;
  }
}

int BlockReader::ReadLine(std::string& line) { return NextLine(&line); }

int BlockReader::SkipLine() { return NextLine(nullptr); }

int BlockReader::Seek(std::int64_t position) {
  if (!IsOpen()) return status_ = kNotOpen;
  skipLf_ = false;
  const auto size = static_cast<std::int64_t>(buffer_.size());
  const std::int64_t block = position / size;
  const auto offset = static_cast<std::size_t>(position % size);
  if (!(blockCount_ == block + 1 && valid_ != 0)) {
    blockCount_ = block;
    textEnded_ = false;
    valid_ = next_ = 0;
    const int r = ReadBlock();
    if (r != kOk) return status_ = r;
  }
  if (valid_ <= offset) {
    next_ = valid_;
    return status_ = kBeyondData;
  }
  next_ = offset;
  return status_ = kOk;
}

std::int64_t BlockReader::Tell() const {
  if (blockCount_ == 0) return 0;
  return (blockCount_ - 1) * static_cast<std::int64_t>(buffer_.size()) + static_cast<std::int64_t>(next_);
}

std::int64_t BlockReader::FileSize() {
  if (!IsOpen()) {
    status_ = kNotOpen;
    return -1;
  }
  struct stat st{};
  if (fstat(fd_.get(), &st) != 0) {
    status_ = errno;
    return -1;
  }
  return st.st_size;
}

}  // namespace mx
