// ARC and PAK directory reader.
//
// Each file is a header followed by its packed data; the archive ends with a
// header of type 0 (just the two bytes 1A 00):
//
//   0     1     2                   15          19     21     23     25          29
//   +-----+-----+-------------------+-----------+------+------+------+-----------+
//   | 1A  |type | name, NUL-ended   | packed    | date | time | CRC  | original  |
//   |     |     | (13)              | size (4)  | (2)  | (2)  | 16   | size (4)  |
//   +-----+-----+-------------------+-----------+------+------+------+-----------+
//               |<-- header proper: 23 bytes for type 1, 27 for every other -->|
//
// Type 1 is the oldest stored form, which has no original size (it equals
// the packed size). Types 2..9 are ARC's methods, 10 and 11 PAK's; any other
// non-zero type is listed as "Unknown" and read with the 27-byte header.
//
// A missing mark in front of the first header is not an ARC archive at all
// (Open says so; the door ends on it); a missing mark, a short read or a name without its
// NUL later on ends the directory, with the entries read so far listed.
#include "door/formats/arc_reader.h"
#include "door/formats/format_table.h"

#include <algorithm>

#include "shared/le_fields.h"

namespace mx {
namespace {

constexpr std::uint8_t kMark = 0x1A;
constexpr std::uint8_t kTypeEnd = 0;
constexpr std::uint8_t kTypeOldStored = 1;
constexpr std::size_t kShortHeaderSize = 23;

// Offsets in the header proper.
constexpr std::size_t kNameAt = 0, kNameField = 13;
constexpr std::size_t kPackedSizeAt = 13;
constexpr std::size_t kDateAt = 17;
constexpr std::size_t kTimeAt = 19;
constexpr std::size_t kCrcAt = 21;
constexpr std::size_t kOriginalSizeAt = 23;

}  // namespace

OpenedReader ArcReader::Open(const std::string& path, std::uint32_t startOffset) {
  auto reader = std::make_unique<ArcReader>(Token{});
  if (!reader->ArchiveReader::Open(path)) return Error::Because(OpenFailure::CannotOpen, "Cannot open " + path);
  if (startOffset > 0) reader->SeekRelative(startOffset, 0);
  std::uint8_t mark = 0;
  if (!reader->ReadExact(&mark, 1) || mark != kMark) {
    return Error::Because(OpenFailure::NotThisFormat, "Invalid ARC file");
  }
  // A lone mark at the end of the file: nothing to list, and the end
  // header is cut.
  if (!reader->ReadExact(&reader->type_, 1)) reader->Finish(NextResult::Damaged);
  reader->headerSize_ = reader->type_ == kTypeOldStored ? kShortHeaderSize : kLongHeaderSize;
  return OpenedReader(std::move(reader));
}

bool ArcReader::ReadHeaderStart() {
  std::uint8_t start[2];
  if (!ReadExact(start, sizeof start) || start[0] != kMark) return false;
  type_ = start[1];
  headerSize_ = type_ == kTypeOldStored ? kShortHeaderSize : kLongHeaderSize;
  return true;
}

NextResult ArcReader::Next(ArchiveEntry& entry) {
  BeginEntry(entry);
  if (Finished()) return EndResult();
  if (type_ == kTypeEnd) return Finish(NextResult::End);
  if (!ReadExact(header_.data(), headerSize_)) return Finish(NextResult::Damaged);

  // Names are DOS 8.3 names, at most 12 characters and a NUL; a field with
  // no NUL is no ARC header.
  const auto nameBegin = header_.begin() + kNameAt;
  const auto nul = std::find(nameBegin, nameBegin + kNameField, std::uint8_t{0});
  if (nul == nameBegin + kNameField) return Finish(NextResult::Damaged);
  entry.name.assign(nameBegin, nul);
  KeepStoredName(entry.name);

  const std::uint32_t packed = le::GetU32(header_, kPackedSizeAt);
  entry.compSize = packed;
  entry.origSize = type_ == kTypeOldStored ? entry.compSize : le::GetU32(header_, kOriginalSizeAt);
  entry.methodIndex = ArcMethodIndex(type_);
  entry.crc = le::GetU16(header_, kCrcAt);
  const std::uint32_t stamp = (static_cast<std::uint32_t>(le::GetU16(header_, kDateAt)) << 16) |
                              le::GetU16(header_, kTimeAt);
  SetEntryTimes(entry, stamp);

  SeekRelative(packed, 1);
  // The next header's mark must be there: without it the packed size (or
  // the archive) is damaged and what follows is not a header. The entry
  // just read is still good.
  if (!ReadHeaderStart()) Finish(NextResult::Damaged);
  return NextResult::Entry;
}

// --- the formats' descriptors ----------------------------------------------

namespace {

constexpr std::string_view kArcExtensions[] = {"ARC"};
constexpr std::string_view kPakExtensions[] = {"PAK", "SDN"};
constexpr std::uint8_t kArcMethods[] = {0, 15, 16, 17, 18, kMethodUnknown};
constexpr std::uint8_t kPakMethods[] = {0, 15, 16, 17, 18, 19, 20, kMethodUnknown};

bool StartsWithMark(const FileProbe& probe) {
  return !probe.IsProgram() && !probe.Head().empty() && static_cast<std::uint8_t>(probe.Head()[0]) == kMark;
}

Bid ArcBid(const FileProbe& probe) {
  if (!StartsWithMark(probe)) return {};
  // An ARC self-extractor of that make: its directory starts after a
  // 99-byte stub header.
  const bool sea = probe.Head().find("SEA, Inc.") != std::string_view::npos;
  return Bid{bid::kSingleByte, sea ? 99u : 0u};
}

Bid PakBid(const FileProbe& probe) {
  const bool named = probe.Extension() == "PAK" || probe.Extension() == "SDN";
  return named && StartsWithMark(probe) ? Bid{bid::kSingleByteByName, 0} : Bid{};
}

}  // namespace

extern const FormatDescriptor kArcFormat{
    .kind = ArchiveKind::Arc,
    .name = "ARC",
    .extensions = kArcExtensions,
    .bid = &ArcBid,
    .open = &ArcReader::Open,
    .methods = kArcMethods,
    .slots = &kArcSlots,
};
// PAK shares ARC's layout and reader.
extern const FormatDescriptor kPakFormat{
    .kind = ArchiveKind::Pak,
    .name = "PAK",
    .extensions = kPakExtensions,
    .bid = &PakBid,
    .open = &ArcReader::Open,
    .methods = kPakMethods,
    .slots = &kPakSlots,
};

}  // namespace mx
