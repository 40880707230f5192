// RAR archives (RAR 4 and RAR 5) and their self-extractors.
#include "door/formats/libarchive_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <algorithm>
#include <climits>
#include <memory>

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

// One file header of the walk.
struct RarHeader {
  std::string name;
  RarEntryFacts facts;
  bool directory = false;
  bool stored = false;  // packed with the store method
  bool crcKnown = false;
  std::uint32_t crc = 0;
  std::uint64_t packed = 0;
};

bool SameRarName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if ((a[i] == '\\' ? '/' : a[i]) != (b[i] == '\\' ? '/' : b[i])) return false;
  }
  return true;
}

// The file headers of a RAR, one at a time, from its start offset.
class RarCursor {
 public:
  // Empty when the file cannot be opened or starts with no RAR marker.
  static std::unique_ptr<RarCursor> Open(const std::string& archive, std::uint32_t startOffset) {
    OwnedFd fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) return nullptr;
    std::array<char, 8> sig{};
    if (::pread(fd.get(), sig.data(), sig.size(), startOffset) != static_cast<ssize_t>(sig.size())) return nullptr;
    const std::string_view head(sig.data(), sig.size());
    const bool rar5 = head == kRar5;
    if (!rar5 && head.substr(0, 7) != kRar4) return nullptr;
    auto c = std::make_unique<RarCursor>();
    c->fd_ = std::move(fd);
    c->rar5_ = rar5;
    c->at_ = static_cast<std::int64_t>(startOffset) + (rar5 ? 8 : 7);
    return c;
  }

  // The next file header; false at the end or on damage.
  bool Next(RarHeader& h) { return rar5_ ? Next5(h) : Next4(h); }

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

  bool Next4(RarHeader& out) {
    for (int blocks = 0; blocks < 1000000; ++blocks) {
      std::string h;
      if (!Read(at_, 11, h) || h.size() < 7) return false;
      const auto b = le::BytesOf(h);
      const std::uint8_t type = b[2];
      const std::uint16_t flags = le::GetU16(b, 3);
      const std::uint16_t size = le::GetU16(b, 5);
      if (size < 7 || type == 0x7B) return false;
      std::uint64_t added = (flags & 0x8000) && h.size() >= 11 ? le::GetU32(b, 7) : 0;
      const std::int64_t here = at_;
      if (type == 0x74) {
        std::string fh;
        if (!Read(here, size, fh) || fh.size() < 32) return false;
        const auto fb = le::BytesOf(fh);
        // 0x100: the high halves of the sizes stand before the name.
        const bool large = (flags & 0x100) != 0;
        if (large && fh.size() < 40) return false;
        if (large) added |= static_cast<std::uint64_t>(le::GetU32(fb, 32)) << 32;
        const std::size_t nameLength = le::GetU16(fb, 26);
        out.name.assign(std::string_view(fh).substr(large ? 40 : 32, nameLength));
        out.facts = {(flags & 0x04) != 0, (flags & 0x03) != 0};
        out.directory = (flags & 0xE0) == 0xE0;
        out.stored = fb[25] == 0x30;
        out.crcKnown = true;
        out.crc = le::GetU32(fb, 16);
        out.packed = added;
        at_ += size + static_cast<std::int64_t>(added);
        return true;
      }
      at_ += size + static_cast<std::int64_t>(added);
    }
    return false;
  }

  bool Next5(RarHeader& out) {
    for (int headers = 0; headers < 1000000; ++headers) {
      std::string h;
      if (!Read(at_, 4 + 3, h)) return false;
      std::size_t p = 4;
      std::uint64_t size = 0;
      if (!Vint(h, p, size) || size == 0 || size > 0x200000) return false;
      std::string body;
      if (!Read(at_ + static_cast<std::int64_t>(p), static_cast<std::size_t>(size), body) || body.size() != size) {
        return false;
      }
      std::size_t q = 0;
      std::uint64_t type = 0, flags = 0, extra = 0, data = 0;
      if (!Vint(body, q, type) || !Vint(body, q, flags)) return false;
      if ((flags & 1) && !Vint(body, q, extra)) return false;
      if ((flags & 2) && !Vint(body, q, data)) return false;
      if (type == 5) return false;  // end of archive
      const std::uint64_t step = p + size + data;
      if (step > static_cast<std::uint64_t>(INT64_MAX - at_)) return false;
      at_ += static_cast<std::int64_t>(step);
      if (type == 2 && extra <= body.size() && File5(body, q, out)) {
        out.facts = {Encrypted5(body, extra), (flags & 0x18) != 0};
        out.packed = data;
        return true;
      }
    }
    return false;
  }

  // The file header's fields after its common ones: file flags (1 folder,
  // 2 time, 4 CRC), unpacked size, attributes, time, CRC, compression (the
  // method in bits 7-9, 0 storing), host, name.
  static bool File5(std::string_view body, std::size_t q, RarHeader& out) {
    std::uint64_t fileFlags = 0, skip = 0, compression = 0, nameLength = 0;
    if (!Vint(body, q, fileFlags) || !Vint(body, q, skip) || !Vint(body, q, skip)) return false;
    if (fileFlags & 2) q += 4;
    out.crcKnown = (fileFlags & 4) != 0 && q + 4 <= body.size();
    if (out.crcKnown) out.crc = le::GetU32(le::BytesOf(body), q);
    if (fileFlags & 4) q += 4;
    if (!Vint(body, q, compression) || !Vint(body, q, skip) || !Vint(body, q, nameLength)) return false;
    if (q + nameLength > body.size()) return false;
    out.name.assign(body.substr(q, static_cast<std::size_t>(nameLength)));
    out.directory = (fileFlags & 1) != 0;
    out.stored = ((compression >> 7) & 7) == 0;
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
      const ssize_t got = ::pread(fd_.get(), out.data() + done, size - done, at + static_cast<std::int64_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    out.resize(done);
    return done > 0;
  }

  OwnedFd fd_;
  bool rar5_ = false;
  std::int64_t at_ = 0;
};

// The facts of the file stored as `only` (or of the first file that is
// encrypted or split, when `only` is empty).
RarEntryFacts RarFacts(const std::string& archive, std::uint32_t startOffset, std::string_view only) {
  auto cursor = RarCursor::Open(archive, startOffset);
  RarHeader h;
  while (cursor && cursor->Next(h)) {
    if (only.empty() ? h.facts.encrypted || h.facts.split : SameRarName(h.name, only)) return h.facts;
  }
  return {};
}

// libarchive's walk, with what RAR's own headers add and libarchive does
// not pass on: each file's CRC, packed size and whether it was stored. The
// headers are walked in step with libarchive, so memory stays flat.
class RarListing final : public ArchiveReader {
 public:
  RarListing(std::unique_ptr<ArchiveReader> inner, std::unique_ptr<RarCursor> cursor)
      : inner_(std::move(inner)), cursor_(std::move(cursor)) {}

  NextResult Next(ArchiveEntry& e) override {
    if (Finished()) return EndResult();
    const NextResult r = inner_->Next(e);
    if (r != NextResult::Entry) return Finish(r);
    KeepStoredName(inner_->StoredName());
    RarHeader h;
    while (cursor_ && cursor_->Next(h)) {
      if (h.directory) continue;
      if (SameRarName(h.name, StoredName())) {
        if (h.crcKnown) e.crc = h.crc;
        e.compSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(h.packed, UINT32_MAX));
        if (h.stored) e.methodIndex = 0;
        ComputeRatio(e);
        return NextResult::Entry;
      }
      break;  // out of step (a name libarchive changed): the rest as libarchive gives it
    }
    cursor_.reset();
    return NextResult::Entry;
  }

 private:
  std::unique_ptr<ArchiveReader> inner_;
  std::unique_ptr<RarCursor> cursor_;
};

OpenedReader OpenRar(const std::string& path, std::uint32_t startOffset) {
  OpenedReader opened = OpenLibArchive(LibFormat::Rar, path, startOffset);
  if (!opened) return opened;
  return OpenedReader(std::make_unique<RarListing>(std::move(*opened), RarCursor::Open(path, startOffset)));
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
constexpr std::uint8_t kMethods[] = {0, kMethodRar4, kMethodRar5};

Bid RarBid(const FileProbe& probe) {
  if (!probe.IsProgram()) {
    const std::string_view h = probe.Head();
    return h.substr(0, 7) == kRar4 || h.substr(0, 8) == kRar5 ? Bid{bid::kLongSignature, 0} : Bid{};
  }
  // A self-extractor: the first marker behind the stub whose header checks.
  return SelfExtractorBid(probe.Start(kSfxWindow), kCommon, [](std::string_view data, std::size_t at) {
    return Rar4MainHeaderAt(data, at) || Rar5HeaderAt(data, at);
  });
}

}  // namespace

extern const FormatDescriptor kRarFormat{
    .kind = ArchiveKind::Rar,
    .name = "RAR",
    .extensions = kExtensions,
    .bid = &RarBid,
    .open = &OpenRar,
    .methods = kMethods,
    .extract = &ExtractRar,
    .test = &TestRar,
};

}  // namespace mx
