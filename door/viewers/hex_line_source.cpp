#include "door/viewers/hex_line_source.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mx {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendHex(std::string& s, std::uint64_t value, int digits) {
  for (int i = digits - 1; i >= 0; --i) s += kHex[(value >> (4 * i)) & 0xF];
}

}  // namespace

std::unique_ptr<HexLineSource> HexLineSource::Init(const std::string& name) {
  OwnedFd fd(open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat st{};
  if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  return std::unique_ptr<HexLineSource>(new HexLineSource(std::move(fd)));
}

void HexLineSource::GotoLine(std::int64_t line) {
  position_ = line < 0 ? 0 : line * kBytesPerLine;
  bytesRead_ = kBytesPerLine;
}

std::int64_t HexLineSource::LineCount() {
  struct stat st{};
  if (fstat(fd_.get(), &st) != 0) return 0;
  return (st.st_size + 1) / kBytesPerLine;
}

void HexLineSource::ReadLine(std::string& line) {
  line.clear();
  unsigned char bytes[kBytesPerLine];
  ssize_t n;
  do n = pread(fd_.get(), bytes, sizeof bytes, position_);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    bytesRead_ = 0;
    return;
  }
  // Positions above 4 GB keep all their digits.
  AppendHex(line, static_cast<std::uint64_t>(position_), position_ > 0xFFFFFFFFLL ? 16 : 8);
  line += "   ";
  for (ssize_t i = 0; i < n; ++i) {
    AppendHex(line, bytes[i], 2);
    line += ' ';
  }
  line += "  ";
  // "@" too: the dump goes through DoorWrite, where "@" may open a code.
  for (ssize_t i = 0; i < n; ++i)
    line += bytes[i] >= 32 && bytes[i] <= 126 && bytes[i] != '@' ? static_cast<char>(bytes[i]) : '.';
  bytesRead_ = static_cast<int>(n);
  position_ += n;
}

}  // namespace mx
