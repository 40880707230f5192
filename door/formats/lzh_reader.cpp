// LZH (LHA) directory reader.
//
// An LZH archive is a sequence of file headers, each followed by its packed
// data, usually ended by a single 0 byte. The first 21 bytes have the same
// place in every header level; the level byte at offset 20 tells the rest:
//
//   offset  level 0               level 1                     level 2
//   0       header size h (1)     header size h (1)           total header size (2)
//   1       header checksum (1)   header checksum (1)           "
//   2       method "-lh?-" (5)    method (5)                  method (5)
//   7       packed size (4)       packed size, counting the   packed size (4)
//                                 extended headers (4)
//   11      original size (4)     original size (4)           original size (4)
//   15      DOS time, date (4)    DOS time, date (4)          Unix time (4)
//   19      attribute (1)         0x20 (1)                    0x20 (1)
//   20      0 (1)                 1 (1)                       2 (1)
//   21      name length n (1)     name length n (1)           CRC-16 of the file (2)
//   22      name (n)              name (n)                      "
//   22+n    CRC-16 of the file(2) CRC-16 of the file (2)      23: OS id (1)
//   24+n    extension area, up    OS id (1), then the first   24: first extended header
//           to h + 2              extended header size (2)        size (2), then the
//                                 as the header's last bytes      extended headers
//   levels 0 and 1: the header is h + 2 bytes; level 2: the total size.
//
//   Extended header (levels 1 and 2), size s counting all of it:
//   +------+--------------+-----------------+
//   | type |  data s - 3  | next size (2)   |    0x01 file name
//   +------+--------------+-----------------+    0x02 directory, 0xFF between parts
//   Level 1 extended headers follow the header and are paid for out of the
//   packed size; level 2 ones lie inside the total header size.
//
// Only methods "-lh?-" are read: anything else (the older "-lz?-" methods,
// the final 0 byte, a damaged header) ends the directory. Header checksums
// are not compared.
#include "door/formats/lzh_reader.h"
#include "door/formats/format_table.h"

#include <algorithm>

#include "door/formats/entry_name.h"
#include "door/formats/unix_stamp.h"
#include "shared/le_fields.h"

namespace mx {
namespace {

// Fields shared by every level.
constexpr std::size_t kCommonSize = 21;
constexpr std::size_t kMethodAt = 2;
constexpr std::size_t kMethodDigitAt = 5;
constexpr std::size_t kPackedSizeAt = 7;
constexpr std::size_t kOriginalSizeAt = 11;
constexpr std::size_t kStampAt = 15;
constexpr std::size_t kLevelAt = 20;

// Level 2: fields after the common part, as offsets into the header's
// remainder (file offset minus 21).
constexpr std::size_t kLevel2BaseSize = 26;
constexpr std::size_t kLevel2CrcAt = 0;
constexpr std::size_t kLevel2NextSizeAt = 3;

constexpr std::size_t kExtMinSize = 3;  // type byte and next-size word
constexpr std::uint8_t kExtFileName = 0x01;
constexpr std::uint8_t kExtDirectory = 0x02;
constexpr char kDirectorySeparator = '\xFF';

}  // namespace

std::unique_ptr<LzhReader> LzhReader::Open(const std::string& path, std::uint32_t startOffset) {
  auto reader = std::make_unique<LzhReader>(Token{});
  if (!reader->ArchiveReader::Open(path)) return nullptr;
  if (startOffset > 0) reader->SeekRelative(startOffset, 0);
  return reader;
}

void LzhReader::TakeExtendedHeader(const std::uint8_t* header, std::size_t size,
                                   Extras& extras) {
  const auto* data = reinterpret_cast<const char*>(header + 1);
  const std::size_t length = size - kExtMinSize;
  if (header[0] == kExtFileName) {
    extras.name.assign(data, length);
    extras.hasName = true;
  } else if (header[0] == kExtDirectory) {
    extras.directory.assign(data, length);
    std::replace(extras.directory.begin(), extras.directory.end(), kDirectorySeparator, '\\');
    if (!extras.directory.empty() && extras.directory.back() != '\\') extras.directory += '\\';
  }
}

NextResult LzhReader::Next(ArchiveEntry& entry) {
  BeginEntry(entry);
  if (Finished()) return EndResult();
  // Only the final 0 byte, or nothing, is left: the proper end.
  if (Position() + 1 >= FileSize()) return Finish(NextResult::End);

  std::uint8_t common[kCommonSize];
  if (!ReadExact(common, sizeof common)) return Finish(NextResult::Damaged);
  if (!std::equal(common + kMethodAt, common + kMethodAt + 3, "-lh")) return Finish(NextResult::Damaged);

  const std::uint8_t level = common[kLevelAt];
  const std::uint32_t packed = le::GetU32(common, kPackedSizeAt);
  std::uint32_t dataSize = packed;
  std::uint16_t crc = 0;
  std::string stored;
  Extras extras;

  if (level == 2) {
    const std::size_t total = le::GetU16(common, 0);
    if (total < kLevel2BaseSize) return Finish(NextResult::Damaged);
    buffer_.resize(total - kCommonSize);
    if (!ReadExact(buffer_.data(), buffer_.size())) return Finish(NextResult::Damaged);
    crc = le::GetU16(buffer_, kLevel2CrcAt);
    std::size_t at = kLevel2NextSizeAt + 2;
    std::size_t next = le::GetU16(buffer_, kLevel2NextSizeAt);
    while (next != 0) {
      // Every extended header must lie inside the header's total size.
      if (next < kExtMinSize || next > buffer_.size() - at) return Finish(NextResult::Damaged);
      TakeExtendedHeader(&buffer_[at], next, extras);
      const std::size_t following = le::GetU16(buffer_, at + next - 2);
      at += next;
      next = following;
    }
  } else {
    // Levels 0 and 1 (and any level this reader does not know, read as 0):
    // the header is h + 2 bytes, the name length byte opens its remainder.
    const std::size_t whole = static_cast<std::size_t>(common[0]) + 2;
    const std::size_t tail = level == 1 ? 3 : 0;  // OS id and first extended size
    if (whole < kCommonSize + 1 + 2 + tail) return Finish(NextResult::Damaged);
    buffer_.resize(whole - kCommonSize);
    if (!ReadExact(buffer_.data(), buffer_.size())) return Finish(NextResult::Damaged);
    const std::size_t nameLength = buffer_[0];
    if (1 + nameLength + 2 + tail > buffer_.size()) return Finish(NextResult::Damaged);
    stored.assign(reinterpret_cast<const char*>(&buffer_[1]), nameLength);
    crc = le::GetU16(buffer_, 1 + nameLength);
    if (level == 1) {
      // The first extended header's size is the header's last word; the
      // chain that follows is counted in the packed size.
      std::size_t next = le::GetU16(buffer_, buffer_.size() - 2);
      std::uint32_t extended = 0;
      while (next != 0) {
        if (next < kExtMinSize || next > packed - extended) return Finish(NextResult::Damaged);
        buffer_.resize(next);
        if (!ReadExact(buffer_.data(), next)) return Finish(NextResult::Damaged);
        TakeExtendedHeader(buffer_.data(), next, extras);
        extended += static_cast<std::uint32_t>(next);
        next = le::GetU16(buffer_, next - 2);
      }
      dataSize = packed - extended;
    }
  }
  if (extras.hasName) stored = extras.name;
  stored.insert(0, extras.directory);

  // Names are DOS paths with "\"; "/" is not a separator here.
  SetEntryName(entry, stored);
  KeepStoredName(stored);
  entry.methodIndex = LzhMethodIndex(static_cast<char>(common[kMethodDigitAt]));
  entry.compSize = dataSize;
  entry.origSize = le::GetU32(common, kOriginalSizeAt);
  entry.crc = crc;
  const std::uint32_t stamp = le::GetU32(common, kStampAt);
  if (level == 2) {
    SetEntryUnixTime(entry, stamp);
  } else {
    SetEntryTimes(entry, stamp);
  }
  SeekRelative(dataSize, 1);
  return NextResult::Entry;
}

// --- the format's descriptor ----------------------------------------------

namespace {

constexpr std::string_view kLzhExtensions[] = {"LZH", "LHA"};
constexpr std::uint8_t kLzhMethods[] = {0, 10, 11, 12, 13, 14, kMethodUnknown};

Bid LzhBid(const FileProbe& probe) {
  const std::string_view head = probe.Head();
  if (probe.IsProgram()) {
    // An LHA or LHarc stub, when neither PKWARE's nor ARJ's stub text is
    // there (those are looked at first).
    const auto has = [&](std::string_view s) { return head.find(s) != std::string_view::npos; };
    if (has("PKWARE") || has("RJSX") || !(has("LHA") || has("LHarc"))) return {};
    // An LZH header begins two bytes before its method text.
    const std::size_t at = probe.Find("-lh");
    return at >= 3 ? Bid{bid::kSelfExtractor, static_cast<std::uint32_t>(at - 2)} : Bid{};
  }
  return head.find("-lh") != std::string_view::npos ? Bid{bid::kTextAnywhere, 0} : Bid{};
}

}  // namespace

extern const FormatDescriptor kLzhFormat{
    .kind = ArchiveKind::Lzh,
    .name = "LZH",
    .extensions = kLzhExtensions,
    .bid = &LzhBid,
    .open = &OpenPlain<LzhReader>,
    .methods = kLzhMethods,
    .slots = &kLzhSlots,
};

}  // namespace mx
