#pragma once
// One file inside an archive: the 44-byte record that is also the record of
// the listing cache file, so its layout is a file format (little-endian, no
// padding):
//
//   0  13  Name        length byte + 12 chars (final name part, cut to 12)
//  13   4  OrigSize    uint32  uncompressed size
//  17   4  CompSize    uint32  compressed size, 0 = not given
//  21   1  MethodIndex uint8   index into MethodNames
//  22   4  Date        int32   day number since 1600-01-01, -1 = invalid
//  26   4  Time        int32   seconds since midnight, -1 = invalid
//  30   1  Ratio       uint8   percent saved, 255 = unknown
//  31   4  Crc         uint32  CRC-32, or CRC-16 in the low half
//  35   9  Other       length byte + 8 chars: the text of an EntryNote
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mx {

inline constexpr std::size_t kArchiveEntrySize = 44;
inline constexpr int kMethodCount = 35;
inline constexpr std::uint8_t kMethodUnknown = 21;
inline constexpr std::uint8_t kMethodUc2 = 22;
// The formats libarchive reads do not say how each entry was packed; their
// entries show the container or the compression around them.
inline constexpr std::uint8_t kMethod7z = 23;
inline constexpr std::uint8_t kMethodRar4 = 24;
inline constexpr std::uint8_t kMethodRar5 = 25;
inline constexpr std::uint8_t kMethodCab = 26;
inline constexpr std::uint8_t kMethodGzip = 27;
inline constexpr std::uint8_t kMethodBzip2 = 28;
inline constexpr std::uint8_t kMethodXz = 29;
inline constexpr std::uint8_t kMethodZstd = 30;
inline constexpr std::uint8_t kMethodLzip = 31;
inline constexpr std::uint8_t kMethodLzma = 32;
inline constexpr std::uint8_t kMethodCompress = 33;
inline constexpr std::uint8_t kMethodIso = 34;

// The note an entry carries in its Other field. The record holds the note's
// text ("", "Path", "Invalid", "Mark", "Read"), so the enumerators map to
// those texts one to one and the bytes on disk stay what they were.
enum class EntryNote : std::uint8_t {
  None,     // ""
  Path,     // "Path": the stored name was longer than 12 characters, so the
            // entry cannot be extracted by its Name
  Invalid,  // "Invalid": a name starting with "-" or "/", or an empty file
  Mark,     // "Mark": marked by the caller
  Read,     // "Read": read by the caller
};

std::string_view NoteText(EntryNote note);
// The note whose text is `text`; a text that names none (a damaged cache
// record) is no note.
EntryNote NoteFromText(std::string_view text);

struct ArchiveEntry {
  std::string name;        // at most 12 characters
  // Unsigned as the archive formats store them: sizes of 2 GB and more
  // are positive.
  std::uint32_t origSize = 0;
  std::uint32_t compSize = 0;
  std::uint8_t methodIndex = 0;
  std::int32_t date = -1;
  std::int32_t time = -1;
  std::uint8_t ratio = 255;
  std::uint32_t crc = 0;
  EntryNote other = EntryNote::None;

  using Bytes = std::array<std::uint8_t, kArchiveEntrySize>;
  // Field by field; strings longer than their field are cut.
  Bytes Encode() const;
  static ArchiveEntry Decode(const Bytes& bytes);

  bool operator==(const ArchiveEntry&) const = default;
};

// The method names, indexed by MethodIndex.
extern const std::array<std::string_view, kMethodCount> MethodNames;

// Method mappings of each format into MethodNames (unknown codes give 21).
std::uint8_t ZipMethodIndex(std::uint16_t method);
std::uint8_t ArjMethodIndex(std::uint8_t method);
std::uint8_t LzhMethodIndex(char digitAfterLh);
std::uint8_t ArcMethodIndex(std::uint8_t headerType);

// Day number of a calendar date (days since 1 January 1600), or -1 when the
// date is not valid or the year lies outside 1600..3999.
std::int32_t DayNumber(int day, int month, int year);
// The inverse, for display; false for a negative day number.
bool DayNumberToDate(std::int32_t dayNumber, int& day, int& month, int& year);

// Sets Date and Time from a DOS packed date (high 16 bits) and time (low 16
// bits), then Ratio, then validates.
void SetEntryTimes(ArchiveEntry& entry, std::uint32_t dosDateTime);
// Ratio from the sizes (0 when either is 0).
void ComputeRatio(ArchiveEntry& entry);
// "Invalid" for a name starting with "-" or "/" and for an empty file.
void ValidateEntry(ArchiveEntry& entry);

}  // namespace mx
