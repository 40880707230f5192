#include "door/formats/archive_detector.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "door/formats/format_table.h"
#include "shared/home_dir.h"
#include "shared/text_utils.h"

namespace mx {
namespace {


bool Contains(std::string_view head, std::string_view what) {
  return head.find(what) != std::string_view::npos;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The first "@" must open a colour code "@" digit hex-digit "@"; a later code
// does not count.
bool IsColourText(std::string_view head) {
  const std::size_t p = head.find('@');
  if (p == std::string_view::npos || p + 3 >= head.size()) return false;
  return head[p + 1] >= '0' && head[p + 1] <= '9' && IsHexDigit(head[p + 2]) && head[p + 3] == '@';
}

// Plain text holds no byte 127..174 (the CP437 accented letters and the
// block of box-drawing shades below 175 are taken as binary).
bool IsPlainText(std::string_view head) {
  for (const char c : head) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b >= 127 && b <= 174) return false;
  }
  return true;
}

}  // namespace

std::string PathExtension(const std::string& path) {
  const std::string name = BaseName(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  return UpperAscii(std::string_view(name).substr(dot + 1));
}

bool IsGifName(const std::string& path) { return PathExtension(path) == "GIF"; }

std::optional<ArchiveDetector> ArchiveDetector::Open(const std::string& path) {
  OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return ArchiveDetector(std::move(fd), static_cast<std::uint64_t>(st.st_size), path);
}

ArchiveDetector::ArchiveDetector(OwnedFd fd, std::uint64_t size, std::string name)
    : fd_(std::move(fd)), size_(size), name_(std::move(name)) {}

Result<ArchiveKind> ArchiveDetector::Detect() {
  const FileProbe probe(fd_.get(), name_, size_);
  const Detection d = BestBid(probe);
  if (probe.ReadError()) return *probe.ReadError();
  if (d.format != nullptr) {
    startOffset_ = d.bid.offset;
    return d.format->kind;
  }
  // A program that is no self-extractor the door knows; the text rules are
  // never applied to a program.
  if (probe.IsProgram()) return ArchiveKind::Unrecognised;

  // An escape sequence makes ANSI text before the colour-code test, which in
  // turn is narrower than plain text.
  const std::string_view h = probe.Head();
  if (probe.ReadError()) return *probe.ReadError();
  if (Contains(h, "\x1B[")) return ArchiveKind::AnsiText;
  if (IsColourText(h)) return ArchiveKind::ColourText;
  if (IsPlainText(h)) return ArchiveKind::Text;
  return ArchiveKind::Unrecognised;
}

}  // namespace mx
