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

// What libarchive 3.6 does not tell: a RAR 5 file's encryption record does
// not mark the entry encrypted, and a file split across volumes reads as
// cut data. So the file headers are walked here for both.
//
// RAR 4 blocks: CRC-16, type, flags, size (2 each but type), then for a
// file header (0x74) the data size first; flags 0x01/0x02 split before or
// after this volume, 0x04 encrypted; the name's length at +26, the name at
// +32. Flag 0x8000: a data size follows the header.
// RAR 5 headers: CRC-32, size (variable-length numbers from here), type,
// flags (1 extra area, 2 data area, 8/16 data continue from or in another
// volume), extra and data sizes; a file header's extra area holds records
// of a size and a type, type 1 being encryption.
struct RarEntryFacts {
  bool encrypted = false;
  bool split = false;
};

class RarScan {
 public:
  explicit RarScan(int fd) : fd_(fd) {}

  // The facts of the file stored as `only` (any file when empty: the
  // first that is encrypted or split). False when none was found.
  bool Find(std::int64_t archiveAt, bool rar5, std::string_view only, RarEntryFacts& facts) {
    return rar5 ? Walk5(archiveAt + 8, only, facts) : Walk4(archiveAt + 7, only, facts);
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

  static bool Matches(std::string_view name, std::string_view only, const RarEntryFacts& f) {
    if (only.empty()) return f.encrypted || f.split;
    if (name.size() != only.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char x = name[i] == '\\' ? '/' : name[i], y = only[i] == '\\' ? '/' : only[i];
      if (x != y) return false;
    }
    return true;
  }

  bool Walk4(std::int64_t at, std::string_view only, RarEntryFacts& facts) {
    for (int blocks = 0; blocks < 1000000; ++blocks) {
      std::string h;
      if (!Read(at, 11, h) || h.size() < 7) return false;
      const auto b = le::BytesOf(h);
      const std::uint8_t type = b[2];
      const std::uint16_t flags = le::GetU16(b, 3);
      const std::uint16_t size = le::GetU16(b, 5);
      if (size < 7 || type == 0x7B) return false;
      std::uint64_t added = (flags & 0x8000) && h.size() >= 11 ? le::GetU32(b, 7) : 0;
      if (type == 0x74) {
        std::string fh;
        if (!Read(at, size, fh) || fh.size() < 32) return false;
        const auto fb = le::BytesOf(fh);
        // 0x100: the high halves of the sizes stand before the name.
        const bool large = (flags & 0x100) != 0;
        if (large && fh.size() < 40) return false;
        if (large) added |= static_cast<std::uint64_t>(le::GetU32(fb, 32)) << 32;
        const std::size_t nameLength = le::GetU16(fb, 26);
        const std::string_view name = std::string_view(fh).substr(large ? 40 : 32, nameLength);
        const RarEntryFacts f{(flags & 0x04) != 0, (flags & 0x03) != 0};
        if (Matches(name, only, f)) {
          facts = f;
          return true;
        }
      }
      at += size + static_cast<std::int64_t>(added);
    }
    return false;
  }

  bool Walk5(std::int64_t at, std::string_view only, RarEntryFacts& facts) {
    for (int headers = 0; headers < 1000000; ++headers) {
      std::string h;
      if (!Read(at, 4 + 3, h)) return false;
      std::size_t p = 4;
      std::uint64_t size = 0;
      if (!Vint(h, p, size) || size == 0 || size > 0x200000) return false;
      std::string body;
      if (!Read(at + static_cast<std::int64_t>(p), static_cast<std::size_t>(size), body) || body.size() != size) {
        return false;
      }
      std::size_t q = 0;
      std::uint64_t type = 0, flags = 0, extra = 0, data = 0;
      if (!Vint(body, q, type) || !Vint(body, q, flags)) return false;
      if ((flags & 1) && !Vint(body, q, extra)) return false;
      if ((flags & 2) && !Vint(body, q, data)) return false;
      if (type == 5) return false;  // end of archive
      if (type == 2 && extra <= body.size()) {
        std::string_view name;
        RarEntryFacts f{Encrypted5(body, extra), (flags & 0x18) != 0};
        if (Name5(body, q, name) && Matches(name, only, f)) {
          facts = f;
          return true;
        }
      }
      const std::uint64_t step = p + size + data;
      if (step > static_cast<std::uint64_t>(INT64_MAX - at)) return false;
      at += static_cast<std::int64_t>(step);
    }
    return false;
  }

  // The file header's name, after its flags, sizes, times and CRC.
  static bool Name5(std::string_view body, std::size_t q, std::string_view& name) {
    std::uint64_t fileFlags = 0, skip = 0, nameLength = 0;
    if (!Vint(body, q, fileFlags) || !Vint(body, q, skip) || !Vint(body, q, skip)) return false;
    q += (fileFlags & 2 ? 4 : 0) + (fileFlags & 4 ? 4 : 0);
    if (!Vint(body, q, skip) || !Vint(body, q, skip) || !Vint(body, q, nameLength)) return false;
    if (q + nameLength > body.size()) return false;
    name = body.substr(q, static_cast<std::size_t>(nameLength));
    return true;
  }

  // The extra area is the header's last `extra` bytes.
  static bool Encrypted5(std::string_view body, std::uint64_t extra) {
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
};

// The facts of the RAR at `startOffset` about the file stored as `only` (or
// about any file that is encrypted or split, when `only` is empty).
RarEntryFacts RarFacts(const std::string& archive, std::uint32_t startOffset, std::string_view only) {
  RarEntryFacts facts;
  OwnedFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return facts;
  std::array<char, 8> sig{};
  if (::pread(fd.get(), sig.data(), sig.size(), startOffset) != static_cast<ssize_t>(sig.size())) return facts;
  const std::string_view head(sig.data(), sig.size());
  const bool rar5 = head == kRar5;
  if (!rar5 && head.substr(0, 7) != kRar4) return facts;
  RarScan(fd.get()).Find(startOffset, rar5, only, facts);
  return facts;
}

ExtractResult ExtractRar(const std::string& archive, std::uint32_t startOffset, std::string_view storedName,
                         const std::string& destination, std::uint64_t byteLimit) {
  const RarEntryFacts facts = RarFacts(archive, startOffset, storedName);
  if (facts.encrypted) return {ExtractFailure::Encrypted};
  if (facts.split) return {ExtractFailure::MultiVolume};
  return ExtractLibArchive(LibFormat::Rar, archive, startOffset, storedName, destination, byteLimit);
}

TestOutcome TestRar(const std::string& archive, std::uint32_t startOffset, std::uint64_t entryLimit) {
  const RarEntryFacts facts = RarFacts(archive, startOffset, {});
  if (facts.encrypted || facts.split) return TestOutcome::Failed;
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
