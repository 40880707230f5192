#pragma once
// The formats of today (7z, RAR 4 and 5, tar in any compression, single
// compressed files, CAB, ISO 9660) read in-process by libarchive: the
// directory walk, the extraction of one entry by its whole stored name and
// the integrity test. libarchive reads the archive through the door's own
// descriptor from the format's start offset, so a self-extractor's stub is
// never seen by it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "door/formats/archive_reader.h"
#include "door/formats/format_table.h"

namespace mx {

// Which of libarchive's readers a format turns on.
enum class LibFormat { SevenZip, Rar, Tar, Compressed, Cab, Iso };

// The stored name a single compressed file's one entry gets: the file's
// name without its compression suffix (".gz", ".bz2", ".xz", ".zst", ".lz",
// ".lzma", ".Z"), or the name itself when it has none of them.
std::string CompressedEntryName(const std::string& archivePath);

// Opens the directory walk; CannotOpen when the file cannot be opened or
// libarchive does not take it for that format.
OpenedReader OpenLibArchive(LibFormat format, const std::string& path, std::uint32_t startOffset);

// The entry stored under `storedName` (whole name, "/" between folders;
// "\\" counts as "/") written to `destination`, created new, never more
// than `byteLimit` bytes whatever the header says. On any failure nothing is
// left at `destination`.
ExtractResult ExtractLibArchive(LibFormat format, const std::string& archive, std::uint32_t startOffset,
                                std::string_view storedName, const std::string& destination,
                                std::uint64_t byteLimit);

// Every entry's data read to its end, each checksum the format keeps
// checked (libarchive checks 7z, RAR, CAB and the compressions' own; a
// single gzip file's trailer CRC is checked here). An encrypted entry, a
// method libarchive cannot decode or data past `entryLimit` fail the test.
TestOutcome TestLibArchive(LibFormat format, const std::string& archive, std::uint32_t startOffset,
                           std::uint64_t entryLimit);

// The three entry points as a descriptor holds them, for one format.
template <LibFormat F>
OpenedReader OpenLib(const std::string& path, std::uint32_t startOffset) {
  return OpenLibArchive(F, path, startOffset);
}
template <LibFormat F>
ExtractResult ExtractLib(const std::string& archive, std::uint32_t startOffset, std::string_view storedName,
                         const std::string& destination, std::uint64_t byteLimit) {
  return ExtractLibArchive(F, archive, startOffset, storedName, destination, byteLimit);
}
template <LibFormat F>
TestOutcome TestLib(const std::string& archive, std::uint32_t startOffset, std::uint64_t entryLimit) {
  return TestLibArchive(F, archive, startOffset, entryLimit);
}

}  // namespace mx
