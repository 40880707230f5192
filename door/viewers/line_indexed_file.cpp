#include "door/viewers/line_indexed_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "shared/text_scan.h"

namespace mx {
namespace {

// The index is built through a window of whole blocks (one extra byte tells
// whether a CR at its end is half of a CR LF pair).
constexpr std::size_t kIndexWindow = 1 << 20;

// Reads up to `size` bytes at `at`; the count, or -errno.
std::int64_t ReadAt(int fd, char* into, std::size_t size, std::int64_t at) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = pread(fd, into + got, size - got, at + static_cast<std::int64_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -errno;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(got);
}

}  // namespace

std::unique_ptr<LineIndexedFile> LineIndexedFile::Init(const std::string& name, std::size_t bufferSize) {
  if (bufferSize < kMinBuffer) return nullptr;
  std::unique_ptr<LineIndexedFile> f(new LineIndexedFile());
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(name, ec);
  f->fileName_ = ec ? name : full.string();
  if (f->reader_.Open(name, bufferSize) != BlockReader::kOk) return f;
  const std::int64_t size = f->reader_.FileSize();
  if (size < 0) return f;
  f->capacity_ = size / static_cast<std::int64_t>(bufferSize) + 1;
  f->BuildIndex();
  return f;
}

int LineIndexedFile::BuildIndex() {
  const std::size_t block = reader_.BufferSize();
  const std::size_t window = std::max(block, kIndexWindow / block * block);
  std::vector<char> buffer(window + 1);
  checkpoints_.clear();
  checkpoints_.reserve(static_cast<std::size_t>(std::min<std::int64_t>(capacity_, 1 << 20)));

  std::int64_t at = 0;      // file position of buffer[0], a block boundary
  std::int64_t ends = 0;    // line ends before `at`
  char before = '\n';       // the byte before `at` (a line starts at 0)
  char last = '\n';         // the text's last byte
  for (;;) {
    const std::int64_t got = ReadAt(reader_.Fd(), buffer.data(), window + 1, at);
    if (got < 0) {
      reader_.SetStatus(-static_cast<int>(got));
      return reader_.Status();
    }
    std::size_t have = static_cast<std::size_t>(got);
    bool textEnds = have <= window;
    if (const void* z = std::memchr(buffer.data(), kTextEndByte, have)) {
      have = static_cast<std::size_t>(static_cast<const char*>(z) - buffer.data());
      textEnds = have <= window;
    }
    const std::size_t here = std::min(have, window);
    const char ahead = here < have ? buffer[here] : '\0';
    const char* b = buffer.data();
    for (std::size_t bs = 0; bs < here; bs += block) {
      const std::size_t be = std::min(bs + block, here);
      const char afterBlock = be < here ? b[be] : ahead;
      // The first line that starts in this block.
      const char prev = bs == 0 ? before : b[bs - 1];
      std::size_t start = bs;
      if (!(prev == '\n' || (prev == '\r' && b[bs] != '\n'))) {
        const char* br = FindLineBreak(b + bs, b + be);
        start = be;
        if (br < b + be) {
          const auto i = static_cast<std::size_t>(br - b);
          const char following = i + 1 < here ? b[i + 1] : ahead;
          start = i + (*br == '\r' && following == '\n' ? 2 : 1);
        }
      }
      if (start < be) {
        const std::int64_t line = ends + CountLineEnds(b + bs, b + start, b[start]) + 1;
        checkpoints_.push_back({line, at + static_cast<std::int64_t>(start)});
      }
      ends += CountLineEnds(b + bs, b + be, afterBlock);
    }
    if (here > 0) before = last = b[here - 1];
    at += static_cast<std::int64_t>(here);
    if (textEnds || here == 0) break;
  }
  lineCount_ = ends + (at > 0 && last != '\n' && last != '\r' ? 1 : 0);
  reader_.SetDataEnd(at);
  reader_.Rewind();
  currentLine_ = 0;
  // An empty file is at its end from the start.
  if (at == 0) return reader_.Status();
  return BlockReader::kOk;
}

void LineIndexedFile::GotoLine(std::int64_t line) {
  if (line > lineCount_) {
    reader_.SetStatus(BlockReader::kBeyondData);
    return;
  }
  if (line <= 0) {
    reader_.Rewind();
    currentLine_ = 0;
    return;
  }
  if (reader_.Status() == BlockReader::kOk && line == currentLine_ + 1) {
    ReadLine(lineText_);
    return;
  }
  // The last checkpoint at or before the line.
  auto it = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), line,
                             [](std::int64_t l, const Checkpoint& c) { return l < c.firstLine; });
  if (it == checkpoints_.begin()) return;
  --it;
  if (reader_.Seek(it->position) != BlockReader::kOk) return;
  currentLine_ = it->firstLine - 1;
  while (currentLine_ + 1 < line && reader_.SkipLine() == BlockReader::kOk) ++currentLine_;
  if (reader_.Status() == BlockReader::kOk) ReadLine(lineText_);
}

int LineIndexedFile::ReadLine(std::string& line) {
  const int r = reader_.ReadLine(line);
  if (r == BlockReader::kOk) ++currentLine_;
  return r;
}

}  // namespace mx
