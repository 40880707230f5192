// ARJ directory reader.
//
// An ARJ archive is a main header, then for each file a file header followed
// by its packed data, and finally an end marker: a header id with a basic
// header size of 0. Main and file headers share one frame:
//
//   0      2      4    5    6    7    8    9    10   11   12        16        20        24        28
//   +------+------+----+----+----+----+----+----+----+----+---------+---------+---------+---------+--
//   |60 EA |  b   | f  |ver |min | os |flag|meth|type|res | stamp   | packed  | original| CRC-32  | ...
//   +------+------+----+----+----+----+----+----+----+----+---------+---------+---------+---------+--
//   |<-- basic header: b bytes from offset 4, fixed part f bytes (normally 30) -->|
//
//   4 + f      b - f   file name NUL, comment NUL
//   4 + b      4       CRC-32 of the b bytes of the basic header
//   8 + b      2       extended header size x; 0 = none. Otherwise x bytes,
//                      their CRC-32 (4 bytes) and the next size, until 0.
//   then the packed data of the file, `packed` bytes.
//
// The stamp is a DOS date (high half) and time (low half), except that ARJ
// on a Unix host (host OS 2) stores the Unix time there.
//
// A header that fails its CRC, lies outside the sizes ARJ itself writes or
// runs past the end of the file ends the directory: the entries read before
// it stay listed, and nothing of a damaged header is ever delivered.
#include "door/formats/arj_reader.h"
#include "door/formats/format_table.h"

#include <algorithm>
#include <new>

#include "door/formats/entry_name.h"
#include "door/formats/unix_stamp.h"
#include "platform/crc.h"
#include "shared/le_fields.h"

namespace mx {
namespace {

constexpr std::uint8_t kIdLow = 0x60, kIdHigh = 0xEA;
// ARJ never writes a basic or extended header larger than this.
constexpr std::uint16_t kMaxHeaderSize = 2600;
// Fixed part of a file header; ARJ writes 30, volume files 34, ARJ 3 46.
constexpr std::size_t kMinFirstHeaderSize = 30;

// Offsets inside the basic header (file offset minus 4).
constexpr std::size_t kFirstHeaderSizeAt = 0;
constexpr std::size_t kHostOsAt = 3;
constexpr std::size_t kMethodAt = 5;
constexpr std::size_t kStampAt = 8;
constexpr std::size_t kPackedSizeAt = 12;
constexpr std::size_t kOriginalSizeAt = 16;
constexpr std::size_t kFileCrcAt = 20;

constexpr std::uint8_t kHostUnix = 2;

}  // namespace

std::unique_ptr<ArjReader> ArjReader::Open(const std::string& path, std::uint32_t startOffset) {
  auto reader = std::make_unique<ArjReader>(Token{});
  if (!reader->ArchiveReader::Open(path)) return nullptr;
  if (startOffset > 0) reader->SeekRelative(startOffset, 0);
  // The main header has the same frame as a file header; its contents
  // (archive name, comment, creation stamp) are not listed.
  if (reader->ReadBasicHeader() != HeaderRead::Ok) return nullptr;
  if (!reader->SkipExtendedHeaders()) return nullptr;
  return reader;
}

ArjReader::HeaderRead ArjReader::ReadBasicHeader() {
  std::uint8_t frame[4];
  if (!ReadExact(frame, sizeof frame)) return HeaderRead::Damaged;
  if (frame[0] != kIdLow || frame[1] != kIdHigh) return HeaderRead::Damaged;
  const std::uint16_t size = le::GetU16(frame, 2);
  if (size == 0) return HeaderRead::EndMarker;
  if (size < kMinFirstHeaderSize || size > kMaxHeaderSize) return HeaderRead::Damaged;
  header_.resize(size);
  std::uint8_t crc[4];
  if (!ReadExact(header_.data(), size) || !ReadExact(crc, sizeof crc)) return HeaderRead::Damaged;
  if (Crc32(header_.data(), size) != le::GetU32(crc, 0)) return HeaderRead::Damaged;
  const std::size_t first = header_[kFirstHeaderSizeAt];
  if (first < kMinFirstHeaderSize || first > size) return HeaderRead::Damaged;
  return HeaderRead::Ok;
}

bool ArjReader::SkipExtendedHeaders() {
  for (;;) {
    std::uint8_t sizeField[2];
    if (!ReadExact(sizeField, sizeof sizeField)) return false;
    const std::uint16_t size = le::GetU16(sizeField, 0);
    if (size == 0) return true;
    if (size > kMaxHeaderSize) return false;
    SeekRelative(static_cast<std::int64_t>(size) + 4, 1);  // header and its CRC-32
  }
}

NextResult ArjReader::Next(ArchiveEntry& entry) {
  BeginEntry(entry);
  if (Finished()) return EndResult();
  switch (ReadBasicHeader()) {
    case HeaderRead::Ok: break;
    case HeaderRead::EndMarker: return Finish(NextResult::End);
    case HeaderRead::Damaged: return Finish(NextResult::Damaged);
  }

  // Name and comment follow the fixed part; the name ends at its NUL. The
  // whole name is taken whatever its length, so a long path never shifts
  // the headers that follow.
  const std::size_t first = header_[kFirstHeaderSizeAt];
  const auto nameBegin = header_.begin() + static_cast<std::ptrdiff_t>(first);
  std::string stored(nameBegin, std::find(nameBegin, header_.end(), std::uint8_t{0}));
  std::replace(stored.begin(), stored.end(), '/', '\\');

  const std::uint32_t packed = le::GetU32(header_, kPackedSizeAt);
  SetEntryName(entry, stored);
  KeepStoredName(stored);
  entry.compSize = packed;
  entry.origSize = le::GetU32(header_, kOriginalSizeAt);
  entry.methodIndex = ArjMethodIndex(header_[kMethodAt]);
  entry.crc = le::GetU32(header_, kFileCrcAt);
  const std::uint32_t stamp = le::GetU32(header_, kStampAt);
  if (header_[kHostOsAt] == kHostUnix) {
    SetEntryUnixTime(entry, stamp);
  } else {
    SetEntryTimes(entry, stamp);
  }

  // An oversized extended header means a damaged archive: this entry is not
  // delivered and the listing ends.
  if (!SkipExtendedHeaders()) return Finish(NextResult::Damaged);
  SeekRelative(packed, 1);
  return NextResult::Entry;
}

// --- the format's descriptor ----------------------------------------------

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

std::size_t FindArjHeader(const FileProbe& probe) {
  std::string_view buffer;
  try {
    buffer = probe.Start(FileProbe::kSearchSize);
  } catch (const std::bad_alloc&) {
    return 0;  // no search buffer: nothing found
  }
  const std::size_t n = buffer.size();
  const auto bytes = le::BytesOf(buffer);
  for (std::size_t c = 1; c + 4 <= n; ++c) {
    if (bytes[c] != 0x60 || bytes[c + 1] != 0xEA) continue;
    const std::size_t size = le::GetU16(bytes, c + 2);
    if (size > kArjMaxHeader) continue;
    if (c + 4 + size + 4 > n) continue;  // header or its CRC not in the buffer
    if (Crc32(buffer.data() + c + 4, size) == le::GetU32(bytes, c + 4 + size)) return c;
  }
  return 0;
}

constexpr std::string_view kArjExtensions[] = {"ARJ"};
constexpr std::uint8_t kArjMethods[] = {0, 6, 7, 8, 9, kMethodUnknown};

Bid ArjBid(const FileProbe& probe) {
  const std::string_view head = probe.Head();
  if (probe.IsProgram()) {
    // An "RJSX" stub (and not PKWARE's, whose stub is looked at first).
    if (head.find("PKWARE") != std::string_view::npos || head.find("RJSX") == std::string_view::npos) return {};
    const std::size_t at = FindArjHeader(probe);
    return at > 0 ? Bid{bid::kSelfExtractor, static_cast<std::uint32_t>(at)} : Bid{};
  }
  const bool id = head.size() >= 2 && static_cast<std::uint8_t>(head[0]) == 0x60 &&
                  static_cast<std::uint8_t>(head[1]) == 0xEA;
  return id ? Bid{bid::kTwoByteSignature, 0} : Bid{};
}

}  // namespace

extern const FormatDescriptor kArjFormat{
    .kind = ArchiveKind::Arj,
    .name = "ARJ",
    .extensions = kArjExtensions,
    .bid = &ArjBid,
    .open = &OpenPlain<ArjReader>,
    .methods = kArjMethods,
    .slots = &kArjSlots,
};

}  // namespace mx
