#include "door/formats/archive_detector.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "platform/crc.h"
#include "shared/exit_status.h"
#include "shared/home_dir.h"
#include "shared/le_fields.h"
#include "shared/text_utils.h"

namespace mx {
namespace {


// An ARJ self-extractor's archive starts with a main header:
//
//   +0  2  0x60 0xEA          header id
//   +2  2  size b             basic header bytes that follow, at most 2600
//   +4  b  basic header
//   +4+b 4 CRC-32 of the b basic header bytes
//
// The stub's code may hold 0x60 0xEA by chance; only the CRC tells a header.
constexpr std::size_t kArjMaxHeader = 2600;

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
  const std::size_t head = st.st_size < static_cast<off_t>(kHeadSize) ? static_cast<std::size_t>(st.st_size)
                                                                        : kHeadSize;
  return ArchiveDetector(std::move(fd), head, path);
}

ArchiveDetector::ArchiveDetector(OwnedFd fd, std::size_t headLength, std::string name)
    : fd_(std::move(fd)), headLength_(headLength), name_(std::move(name)) {}

std::string ArchiveDetector::ReadStart(std::size_t size) const {
  std::string data(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd_.get(), data.data() + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      throw RuntimeFault(FaultCode::ReadError, "Read error in " + name_ + ": " + std::strerror(errno));
    }
    if (got == 0) break;  // the file shrank since it was opened: use what is there
    done += static_cast<std::size_t>(got);
  }
  data.resize(done);
  return data;
}

std::size_t ArchiveDetector::FindSignature(std::string_view signature) const {
  std::string buffer;
  try {
    buffer = ReadStart(kSearchSize);
  } catch (const std::bad_alloc&) {
    return 0;  // no search buffer: nothing found
  }
  // A match at position 0 is the plain archive, not a self-extractor.
  const std::size_t p = std::string_view(buffer).find(signature, 1);
  return p == std::string_view::npos ? 0 : p;
}

std::size_t ArchiveDetector::FindArjHeader() const {
  std::string buffer;
  try {
    buffer = ReadStart(kSearchSize);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const std::size_t n = buffer.size();
  for (std::size_t c = 1; c + 4 <= n; ++c) {
    if (static_cast<std::uint8_t>(buffer[c]) != 0x60 || static_cast<std::uint8_t>(buffer[c + 1]) != 0xEA) continue;
    const std::size_t size = le::GetU16(le::BytesOf(buffer), c + 2);
    if (size > kArjMaxHeader) continue;
    if (c + 4 + size + 4 > n) continue;  // header or its CRC not in the buffer
    if (Crc32(buffer.data() + c + 4, size) == le::GetU32(le::BytesOf(buffer), c + 4 + size)) return c;
  }
  return 0;
}

ArchiveKind ArchiveDetector::Detect() {
  const std::string head = ReadStart(headLength_);
  const std::string_view h(head);
  const std::string ext = PathExtension(name_);
  ArchiveKind kind = ArchiveKind::Unrecognised;

  if (ext == "EXE") {
    // A self-extracting program: the stub's text names the archiver, and
    // only that archiver's archive is looked for. The first-byte rules are
    // never applied to a program.
    if (Contains(h, "PKWARE")) {
      if (const std::size_t p = FindSignature(std::string_view("PK\x03\x04", 4)); p > 0) {
        startOffset_ = static_cast<std::uint16_t>(p);
        kind = ArchiveKind::Zip;
      }
    } else if (Contains(h, "RJSX")) {
      if (const std::size_t p = FindArjHeader(); p > 0) {
        startOffset_ = static_cast<std::uint16_t>(p);
        kind = ArchiveKind::Arj;
      }
    } else if (Contains(h, "LHA") || Contains(h, "LHarc")) {
      // An LZH header begins two bytes before its method text.
      if (const std::size_t p = FindSignature("-lh"); p >= 3) {
        startOffset_ = static_cast<std::uint16_t>(p - 2);
        kind = ArchiveKind::Lzh;
      }
    }
    return kind;
  }
  // The name alone makes a picture: GIF headers are not checked here (the
  // picture display reads them), and a picture's bytes could pass for text.
  if (IsGifName(name_)) return ArchiveKind::Gif;

  // First-byte rules, most specific first: the four-byte ZIP signature and
  // ARJ's two-byte header id cannot occur at the start of text; ARC's lone
  // 1A mark is weaker, so it is tried after them; "UC2" is plain letters and
  // "-lh" may stand anywhere in the head, so both come after every binary
  // mark; an escape sequence makes ANSI text before the colour-code test,
  // which in turn is narrower than plain text.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(h[i]); };
  if (h.size() >= 4 && h.substr(0, 4) == std::string_view("PK\x03\x04", 4)) {
    kind = ArchiveKind::Zip;
  } else if (h.size() >= 2 && byte(0) == 0x60 && byte(1) == 0xEA) {
    kind = ArchiveKind::Arj;
  } else if (h.size() >= 1 && byte(0) == 0x1A) {
    kind = ArchiveKind::Arc;
  } else if (h.substr(0, 3) == "UC2") {
    kind = ArchiveKind::Uc2;
  } else if (Contains(h, "-lh")) {
    kind = ArchiveKind::Lzh;
  } else if (Contains(h, "\x1B[")) {
    kind = ArchiveKind::AnsiText;
  } else if (IsColourText(h)) {
    kind = ArchiveKind::ColourText;
  } else if (IsPlainText(h)) {
    kind = ArchiveKind::Text;
  }

  if (kind == ArchiveKind::Arc) {
    if (ext == "PAK" || ext == "SDN") {
      kind = ArchiveKind::Pak;
    } else if (Contains(h, "SEA, Inc.")) {
      // An ARC self-extractor of that make: its directory starts after a
      // 99-byte stub header.
      startOffset_ = 99;
    }
  }
  return kind;
}

}  // namespace mx
