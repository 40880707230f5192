#pragma once
// What the archive reader tests share: running the real archivers in a
// temporary directory, fixed file stamps, and walking a reader to its end.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "door/formats/archive_entry.h"
#include "door/formats/archive_reader.h"
#include "support/le_bytes.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace mx::test {

// Runs `command` with /bin/sh in `dir`, stdin from /dev/null, and returns its
// standard output. A non-zero exit status throws with the command and output.
std::string RunIn(const std::filesystem::path& dir, const std::string& command);

std::string ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::string& bytes);

// Writes a file (creating its folders) with a fixed local modification time:
// 2 January 1995 12:30, plus `seconds`.
void WriteStamped(const std::filesystem::path& file, const std::string& bytes, int seconds = 0);

// Text of a given length that compresses somewhat, different per seed.
std::string SampleText(std::size_t length, unsigned seed);

// What the door's detector makes of a file: its kind and start offset.
struct Detected {
  ArchiveKind kind = ArchiveKind::Unrecognised;
  std::uint32_t offset = 0;
};
Detected DetectFile(const std::filesystem::path& file);

// All entries a reader delivers until Next answers false. `limit` guards a
// reader that never ends: exceeding it fails the test.
// Every entry to the end of the walk; `end` (if given) gets how it ended.
std::vector<ArchiveEntry> ReadAll(ArchiveReader& reader, std::size_t limit = 10000, NextResult* end = nullptr);

// The final path part as the door names entries: after the last "\", "/" or
// ":", cut to 12 characters.
std::string FinalPart(const std::string& path);

// Expected note for a stored path and original size: "Invalid" for an empty
// file, "Path" for a name over 12 characters, else empty.
EntryNote ExpectedOther(const std::string& storedPath, std::int64_t origSize);

// The blank-separated words of a listing line.
std::vector<std::string> Words(const std::string& line);
// True for a non-empty text of decimal digits only.
bool IsNumber(const std::string& text);

}  // namespace mx::test
