// RAR archives (RAR 4 and RAR 5) and their self-extractors.
#include "door/formats/libarchive_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>

#include "platform/owned_fd.h"
#include "platform/crc.h"
#include "shared/le_fields.h"

namespace mx {
namespace {

constexpr std::string_view kRar4("Rar!\x1A\x07\x00", 7);
constexpr std::string_view kRar5("Rar!\x1A\x07\x01\x00", 8);
constexpr std::string_view kCommon("Rar!\x1A\x07", 6);
constexpr std::size_t kSfxWindow = 1024 * 1024;

// RAR 4: the main header after the marker, whose CRC-16 (the low half of
// the CRC-32 from its type byte on) comes first, then type 0x73, flags and
// its size.
bool Rar4MainHeaderAt(std::string_view d, std::size_t at) {
  const std::size_t h = at + kRar4.size();
  if (h + 7 > d.size() || d.substr(at, kRar4.size()) != kRar4 || static_cast<std::uint8_t>(d[h + 2]) != 0x73) {
    return false;
  }
  const auto b = le::BytesOf(d);
  const std::size_t size = le::GetU16(b, h + 5);
  if (size < 7 || h + size > d.size()) return false;
  return (Crc32(d.data() + h + 2, size - 2) & 0xFFFF) == le::GetU16(b, h);
}

// RAR 5: the first header's CRC-32 covers its size (a variable-length
// number) and the bytes it counts.
bool Rar5HeaderAt(std::string_view d, std::size_t at) {
  const std::size_t h = at + kRar5.size();
  if (d.substr(at, kRar5.size()) != kRar5) return false;
  std::uint64_t size = 0;
  std::size_t p = h + 4;
  for (int shift = 0; p < d.size() && shift < 28; shift += 7, ++p) {
    size |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(d[p]) & 0x7F) << shift;
    if ((static_cast<std::uint8_t>(d[p]) & 0x80) == 0) break;
  }
  if (p >= d.size() || size == 0 || size > 0x200000 || p + 1 + size > d.size()) return false;
  return Crc32(d.data() + h + 4, p + 1 - (h + 4) + static_cast<std::size_t>(size)) == le::GetU32(le::BytesOf(d), h);
}

// libarchive 3.6 reads a RAR 5 file's encryption record without marking
// the entry encrypted, so the headers are walked here for it: each header
// is a CRC-32, its size, type and flags, then the extra area's size (flag
// 1) and the data's (flag 2); a file header's extra area holds records of
// a size and a type, type 1 being encryption.
class Rar5Walk {
 public:
  Rar5Walk(int fd, std::int64_t at) : fd_(fd), at_(at) {}

  // The stored names of the file headers that carry an encryption record
  // (or the one named, when `only` is given), until the end header.
  bool AnyEncrypted(std::string_view only) {
    for (int headers = 0; headers < 1000000; ++headers) {
      std::string h;
      if (!Read(at_, 4 + 3, h)) return false;
      std::size_t p = 4;
      std::uint64_t size = 0;
      if (!Vint(h, p, size) || size == 0 || size > 0x200000) return false;
      const std::int64_t bodyAt = at_ + static_cast<std::int64_t>(p);
      std::string body;
      if (!Read(bodyAt, static_cast<std::size_t>(size), body)) return false;
      std::size_t q = 0;
      std::uint64_t type = 0, flags = 0, extra = 0, data = 0;
      if (!Vint(body, q, type) || !Vint(body, q, flags)) return false;
      if ((flags & 1) && !Vint(body, q, extra)) return false;
      if ((flags & 2) && !Vint(body, q, data)) return false;
      if (type == 5) return false;  // end of archive
      if (type == 2 && extra > 0 && extra <= body.size() && FileEncrypted(body, q, extra, only)) return true;
      const std::uint64_t step = p + size + data;
      if (step > static_cast<std::uint64_t>(INT64_MAX - at_)) return false;
      at_ += static_cast<std::int64_t>(step);
    }
    return false;
  }

 private:
  static bool Vint(std::string_view d, std::size_t& p, std::uint64_t& v) {
    v = 0;
    for (int shift = 0; p < d.size() && shift < 64; shift += 7) {
      const auto b = static_cast<std::uint8_t>(d[p++]);
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return true;
    }
    return false;
  }

  static bool FileEncrypted(std::string_view body, std::size_t q, std::uint64_t extra, std::string_view only) {
    std::uint64_t fileFlags = 0, skip = 0, nameLength = 0;
    if (!Vint(body, q, fileFlags) || !Vint(body, q, skip) || !Vint(body, q, skip)) return false;
    q += (fileFlags & 2 ? 4 : 0) + (fileFlags & 4 ? 4 : 0);
    if (!Vint(body, q, skip) || !Vint(body, q, skip) || !Vint(body, q, nameLength)) return false;
    if (q + nameLength > body.size()) return false;
    if (!only.empty() && body.substr(q, static_cast<std::size_t>(nameLength)) != only) return false;
    std::size_t r = body.size() - static_cast<std::size_t>(extra);
    while (r < body.size()) {
      std::uint64_t recordSize = 0, recordType = 0;
      if (!Vint(body, r, recordSize)) return false;
      const std::size_t next = r + static_cast<std::size_t>(recordSize);
      if (!Vint(body, r, recordType)) return false;
      if (recordType == 1) return true;
      if (recordSize == 0 || next > body.size()) return false;
      r = next;
    }
    return false;
  }

  bool Read(std::int64_t at, std::size_t size, std::string& out) const {
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t got = ::pread(fd_, out.data() + done, size - done, at + static_cast<std::int64_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    out.resize(done);
    return done > 0;
  }

  int fd_;
  std::int64_t at_;
};

// True when the RAR 5 archive at `startOffset` holds an encrypted file (the
// one stored as `only`, when given).
bool Rar5Encrypted(const std::string& archive, std::uint32_t startOffset, std::string_view only) {
  OwnedFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return false;
  std::array<char, 8> sig{};
  if (::pread(fd.get(), sig.data(), sig.size(), startOffset) != static_cast<ssize_t>(sig.size()) ||
      std::string_view(sig.data(), sig.size()) != kRar5) {
    return false;
  }
  return Rar5Walk(fd.get(), static_cast<std::int64_t>(startOffset) + 8).AnyEncrypted(only);
}

ExtractResult ExtractRar(const std::string& archive, std::uint32_t startOffset, std::string_view storedName,
                         const std::string& destination, std::uint64_t byteLimit) {
  if (Rar5Encrypted(archive, startOffset, storedName)) return {ExtractFailure::Encrypted};
  return ExtractLibArchive(LibFormat::Rar, archive, startOffset, storedName, destination, byteLimit);
}

TestOutcome TestRar(const std::string& archive, std::uint32_t startOffset, std::uint64_t entryLimit) {
  if (Rar5Encrypted(archive, startOffset, {})) return TestOutcome::Failed;
  return TestLibArchive(LibFormat::Rar, archive, startOffset, entryLimit);
}

constexpr std::string_view kExtensions[] = {"RAR"};
constexpr std::uint8_t kMethods[] = {kMethodRar4, kMethodRar5};

Bid RarBid(const FileProbe& probe) {
  if (!probe.IsProgram()) {
    const std::string_view h = probe.Head();
    return h.substr(0, 7) == kRar4 || h.substr(0, 8) == kRar5 ? Bid{bid::kLongSignature, 0} : Bid{};
  }
  // A self-extractor: the first marker behind the stub whose header checks.
  const std::string_view data = probe.Start(kSfxWindow);
  for (std::size_t at = data.find(kCommon, 1); at != std::string_view::npos; at = data.find(kCommon, at + 1)) {
    if (Rar4MainHeaderAt(data, at) || Rar5HeaderAt(data, at)) {
      return Bid{bid::kSelfExtractor, static_cast<std::uint32_t>(at)};
    }
  }
  return {};
}

}  // namespace

extern const FormatDescriptor kRarFormat{
    .kind = ArchiveKind::Rar,
    .name = "RAR",
    .extensions = kExtensions,
    .bid = &RarBid,
    .open = &OpenLib<LibFormat::Rar>,
    .methods = kMethods,
    .extract = &ExtractRar,
    .test = &TestRar,
};

}  // namespace mx
