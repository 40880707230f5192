// ZIP directory reader.
//
// Local file header, one before each file's data:
//
//    0  +---+---+---+---+  signature "P" "K" 3 4
//    4  |version| flags |  flags bit 3: CRC and sizes follow the data
//    8  |method |  time |  DOS time (low half of the packed date and time)
//   12  | date  |  CRC-32 ...
//   16  ...     |  compressed size ...
//   20  ...     |  uncompressed size ...
//   24  ...     | name length n |
//   28  | extra length e|
//   30  name (n bytes, "/" or "\" between folders), extra (e bytes), data
//
// A size field of all ones (zip writes them for a file read from a pipe)
// means the real sizes are 8-byte fields of the ZIP64 extra block (tag 1).
//
// The walk stops at the first record that is not a local header: normally
// the central directory ("P" "K" 1 2), or anything damaged. Entries read
// before it stay listed.
//
// An entry written by a streaming archiver has flag bit 3 set and its CRC and
// compressed size (often the uncompressed size too) as 0 in the local header;
// the real values follow the data in a data descriptor:
//
//    [ "P" "K" 7 8 ]  CRC-32  compressed size  uncompressed size   (12 or 16 bytes)
//
// Its data cannot be skipped without the compressed size, so for such an
// entry alone the sizes come from its central directory record:
//
//    0  signature "P" "K" 1 2      20  compressed size
//   16  CRC-32                     24  uncompressed size
//   28  name length   30  extra length   32  comment length
//   42  offset of the local header     46  name, extra, comment
//
// found through the end record ("P" "K" 5 6, in the last 64 KiB):
//
//    0  signature   12  central directory size   16  its offset   20  comment length
#include "door/formats/zip_reader.h"
#include "door/formats/format_table.h"

#include <algorithm>
#include <array>
#include <vector>

#include "shared/le_fields.h"

namespace mx {
namespace {

constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kLocalFlags = 6, kLocalMethod = 8, kLocalTime = 10, kLocalDate = 12,
                      kLocalCrc = 14, kLocalCompSize = 18, kLocalOrigSize = 22, kLocalNameLength = 26,
                      kLocalExtraLength = 28;
constexpr std::uint16_t kFlagDataDescriptor = 1u << 3;

constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kCentralCrc = 16, kCentralCompSize = 20, kCentralOrigSize = 24,
                      kCentralNameLength = 28, kCentralExtraLength = 30, kCentralCommentLength = 32,
                      kCentralLocalOffset = 42;

constexpr std::size_t kEndSize = 22;
constexpr std::size_t kEndCentralSize = 12, kEndCentralOffset = 16, kEndCommentLength = 20;
constexpr std::size_t kMaxComment = 65535;

// A 32-bit size of all ones means the size lives in a ZIP64 extra field; the
// reader takes it from a local header's extra field, but does not follow the
// ZIP64 end records of archives beyond 4 GB or 65535 entries.
constexpr std::uint32_t kZip64Marker = 0xFFFFFFFFu;
constexpr std::uint16_t kZip64Tag = 0x0001;

constexpr std::size_t kNameCut = 12;

bool IsSignature(const std::uint8_t* p, std::uint8_t a, std::uint8_t b) {
  return p[0] == 'P' && p[1] == 'K' && p[2] == a && p[3] == b;
}

}  // namespace

std::unique_ptr<ZipReader> ZipReader::Open(const std::string& path, std::uint32_t startOffset) {
  auto reader = std::make_unique<ZipReader>(Key{});
  if (!reader->ArchiveReader::Open(path)) return nullptr;
  if (startOffset > 0) reader->SeekRelative(startOffset, 0);
  return reader;
}

NextResult ZipReader::Next(ArchiveEntry& entry) {
  BeginEntry(entry);
  if (Finished()) return EndResult();

  const std::int64_t headerAt = Position();
  std::array<std::uint8_t, kLocalSize> h{};
  if (!ReadExact(h.data(), h.size())) return Finish(NextResult::Damaged);
  // The local headers end where the central directory (or, for an archive
  // of no files, the end record) begins; any other bytes are damage.
  if (!IsSignature(h.data(), 3, 4)) {
    const bool directory = IsSignature(h.data(), 1, 2) || IsSignature(h.data(), 5, 6);
    return Finish(directory ? NextResult::End : NextResult::Damaged);
  }

  // The whole name is consumed, however long, and the final component is
  // taken from all of it (a cut buffer would hand over a middle part).
  const std::size_t nameLength = le::GetU16(h, kLocalNameLength);
  name_.resize(nameLength);
  if (!ReadExact(name_.data(), nameLength)) return Finish(NextResult::Damaged);

  Sizes sizes{le::GetU32(h, kLocalCrc), le::GetU32(h, kLocalCompSize), le::GetU32(h, kLocalOrigSize)};
  const bool descriptor = (le::GetU16(h, kLocalFlags) & kFlagDataDescriptor) != 0;
  const bool fromCentral = descriptor && CentralSizes(headerAt, sizes);
  std::int64_t extraLength = le::GetU16(h, kLocalExtraLength);
  std::uint64_t dataLength = sizes.compSize;
  if (!fromCentral && (sizes.compSize == kZip64Marker || sizes.origSize == kZip64Marker)) {
    // Sizes in a ZIP64 extra field (as zip writes for a file read from a
    // pipe): the extra field is read instead of skipped.
    if (!ReadZip64Sizes(static_cast<std::size_t>(extraLength), sizes, dataLength)) return Finish(NextResult::Damaged);
    extraLength = 0;
  }

  // A stored name with a folder (or just a long name) over 12 characters
  // cannot be extracted by its listed name.
  if (nameLength > kNameCut) entry.other = EntryNote::Path;
  KeepStoredName(name_);
  std::replace(name_.begin(), name_.end(), '/', '\\');
  const std::size_t cut = name_.find_last_of("\\:");
  const std::size_t start = cut == std::string::npos ? 0 : cut + 1;
  entry.name = name_.substr(start, kNameCut);

  // The data must lie inside the file: a size that runs past its end (a
  // ZIP64 size of 2^63 or more would even point backwards) is damage, and
  // the walk ends before the entry rather than list a file that is not there.
  const std::int64_t left = FileSize() - Position() - extraLength;
  if (left < 0 || dataLength > static_cast<std::uint64_t>(left)) return Finish(NextResult::Damaged);
  SeekRelative(extraLength + static_cast<std::int64_t>(dataLength), 1);
  if (fromCentral) SkipDataDescriptor(sizes);

  entry.compSize = sizes.compSize;
  entry.origSize = sizes.origSize;
  entry.methodIndex = ZipMethodIndex(le::GetU16(h, kLocalMethod));
  entry.crc = sizes.crc;
  SetEntryTimes(entry, static_cast<std::uint32_t>(le::GetU16(h, kLocalDate)) << 16 | le::GetU16(h, kLocalTime));
  return NextResult::Entry;
}

bool ZipReader::ReadZip64Sizes(std::size_t extraLength, Sizes& sizes, std::uint64_t& dataLength) {
  // Extra field blocks: tag (2), size (2), data. The ZIP64 block (tag 1)
  // holds, in this order, the 8-byte uncompressed and compressed sizes whose
  // 32-bit fields are all ones.
  extra_.resize(extraLength);
  if (!ReadExact(extra_.data(), extraLength)) return false;
  for (std::size_t at = 0; at + 4 <= extraLength;) {
    const std::size_t size = le::GetU16(extra_, at + 2);
    if (at + 4 + size > extraLength) break;
    if (le::GetU16(extra_, at) == kZip64Tag) {
      std::size_t field = at + 4;
      std::size_t left = size;
      // Sizes beyond 32 bits are kept at 0xFFFFFFFF, the largest the record holds.
      const auto take = [&](std::uint32_t& value, std::uint64_t* wide) {
        if (value != kZip64Marker || left < 8) return;
        const std::uint64_t v = static_cast<std::uint64_t>(le::GetU32(extra_, field)) |
                                static_cast<std::uint64_t>(le::GetU32(extra_, field + 4)) << 32;
        if (wide != nullptr) *wide = v;
        value = v > kZip64Marker ? kZip64Marker : static_cast<std::uint32_t>(v);
        field += 8;
        left -= 8;
      };
      take(sizes.origSize, nullptr);
      take(sizes.compSize, &dataLength);
      break;
    }
    at += 4 + size;
  }
  return true;
}

bool ZipReader::FindCentralDirectory() {
  const std::int64_t size = FileSize();
  if (size < static_cast<std::int64_t>(kEndSize)) return false;
  const std::int64_t tailAt = std::max<std::int64_t>(0, size - static_cast<std::int64_t>(kEndSize + kMaxComment));
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - tailAt));
  if (ReadAt(tailAt, tail.data(), tail.size()) != tail.size()) return false;

  // The end record nearest the end whose comment reaches exactly to the end
  // of the file (a comment may itself hold "P" "K" 5 6); failing that, the
  // nearest one whose comment fits, for archives with bytes appended.
  std::size_t found = tail.size();
  for (const bool exact : {true, false}) {
    for (std::size_t i = tail.size() - kEndSize + 1; i-- > 0 && found == tail.size();) {
      if (!IsSignature(tail.data() + i, 5, 6)) continue;
      const std::size_t end = i + kEndSize + le::GetU16(tail, i + kEndCommentLength);
      if (exact ? end == tail.size() : end <= tail.size()) found = i;
    }
  }
  if (found == tail.size()) return false;

  const std::uint32_t cdSize = le::GetU32(tail, found + kEndCentralSize);
  const std::uint32_t cdOffset = le::GetU32(tail, found + kEndCentralOffset);
  if (cdSize == kZip64Marker || cdOffset == kZip64Marker) return false;
  // Where the directory really is: right before the end record. The stored
  // offset may be off by a self-extractor's stub that was not accounted for.
  centralEnd_ = tailAt + static_cast<std::int64_t>(found);
  centralAt_ = centralEnd_ - cdSize;
  if (centralAt_ < 0) return false;
  offsetShift_ = centralAt_ - static_cast<std::int64_t>(cdOffset);
  return true;
}

bool ZipReader::CentralSizes(std::int64_t localAt, Sizes& sizes) {
  if (central_ == Central::Unusable) return false;
  if (central_ == Central::Unknown)
    central_ = FindCentralDirectory() ? Central::Usable : Central::Unusable;

  // Central records are normally in local-header order, so the walk only
  // goes forward; an entry it cannot find switches the lookup off for the
  // rest of the archive, which keeps a damaged directory from costing a full
  // pass per entry.
  bool found = false;
  std::int64_t at = centralAt_;
  while (central_ == Central::Usable && at + static_cast<std::int64_t>(kCentralSize) <= centralEnd_) {
    std::array<std::uint8_t, kCentralSize> c{};
    if (!CentralRead(at, c.data(), c.size()) || !IsSignature(c.data(), 1, 2)) break;
    at += static_cast<std::int64_t>(kCentralSize) + le::GetU16(c, kCentralNameLength) +
          le::GetU16(c, kCentralExtraLength) + le::GetU16(c, kCentralCommentLength);
    if (static_cast<std::int64_t>(le::GetU32(c, kCentralLocalOffset)) + offsetShift_ != localAt) continue;
    const Sizes s{le::GetU32(c, kCentralCrc), le::GetU32(c, kCentralCompSize), le::GetU32(c, kCentralOrigSize)};
    if (s.compSize == kZip64Marker || s.origSize == kZip64Marker) break;
    sizes = s;
    centralAt_ = at;
    found = true;
    break;
  }
  if (!found) {
    central_ = Central::Unusable;
    window_ = {};
    windowLength_ = 0;
  }
  return found;
}

bool ZipReader::CentralRead(std::int64_t at, std::uint8_t* out, std::size_t size) {
  constexpr std::size_t kWindow = 16384;
  const bool inside = at >= windowAt_ && at + static_cast<std::int64_t>(size) <= windowAt_ + static_cast<std::int64_t>(windowLength_);
  if (!inside) {
    window_.resize(kWindow);
    windowAt_ = at;
    windowLength_ = ReadAt(at, window_.data(), window_.size());
    if (windowLength_ < size) return false;
  }
  std::copy_n(window_.data() + (at - windowAt_), size, out);
  return true;
}

void ZipReader::SkipDataDescriptor(const Sizes& sizes) {
  // The descriptor's signature is optional; its CRC tells the two forms apart.
  std::array<std::uint8_t, 8> d{};
  const std::int64_t at = Position();
  if (!ReadExact(d.data(), d.size())) return;  // the next header read fails too
  const bool withSignature = IsSignature(d.data(), 7, 8) && le::GetU32(d, 4) == sizes.crc;
  SeekRelative(at + (withSignature ? 16 : 12), 0);
}

// --- the format's descriptor ----------------------------------------------

namespace {

constexpr std::string_view kZipSignature("PK\x03\x04", 4);
constexpr std::string_view kZipExtensions[] = {"ZIP"};
constexpr std::uint8_t kZipMethods[] = {0, 1, 2, 3, 4, 5, kMethodUnknown};

Bid ZipBid(const FileProbe& probe) {
  if (probe.IsProgram()) {
    // A PKWARE stub: the archive starts at the first local header after it.
    if (probe.Head().find("PKWARE") == std::string_view::npos) return {};
    const std::size_t at = probe.Find(kZipSignature);
    return at > 0 ? Bid{bid::kSelfExtractor, static_cast<std::uint32_t>(at)} : Bid{};
  }
  return probe.Head().substr(0, 4) == kZipSignature ? Bid{bid::kFourByteSignature, 0} : Bid{};
}

}  // namespace

extern const FormatDescriptor kZipFormat{
    .kind = ArchiveKind::Zip,
    .name = "ZIP",
    .extensions = kZipExtensions,
    .bid = &ZipBid,
    .open = &OpenPlain<ZipReader>,
    .methods = kZipMethods,
    .slots = &kZipSlots,
};

}  // namespace mx
