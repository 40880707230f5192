#pragma once
// File helpers shared by both programs. None of them raises an error: a
// failure is an answer (false, 0, a copy code, a Result's error).
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace mx {

// Result codes of a file copy.
enum CopyCode : int {
  kCopyOk = 0,
  kCopyOpenSource = 1,
  kCopyOpenTarget = 2,
  kCopyRead = 3,
  kCopyWrite = 4,
  kCopyGetStamp = 5,
  kCopySetStamp = 6,
  kCopyClose = 7,
};

inline constexpr std::size_t kCopyBufferSize = 4096;

// The message for a copy code ("File copy successful!" for 0, "Undefined
// file copy error" for codes not in the table).
std::string_view CopyMessage(int code);

// Copies `source` to the file `target` through `buffer`, keeping the
// source's modification time and permission bits. The copy is written
// beside the target under a temporary name and renamed over it only when
// complete, so a failed copy never leaves a truncated file posing as the
// copy, and an existing target survives a failed copy untouched.
int CopyCore(const std::string& source, const std::string& target, std::span<char> buffer);

// Copies `source` into `targetDir` under its own file name. Succeeds only
// for a complete copy (told as CopyMessage(kCopyOk)); the error's message
// says in words what failed.
[[nodiscard]] Result<void> CopyFile(std::string_view source, std::string_view targetDir);

// True when the path exists and is not a directory (no wildcards).
bool FileExists(const std::string& path);

// Size in bytes of a file that can be opened; 0 otherwise.
std::int64_t FileSizeOf(const std::string& path);

// Deletes a file; every error is ignored.
void DeleteFileQuiet(const std::string& path);

// The current directory ("" if it cannot be found).
std::string CurrentDir();

// 1-based number of the first line whose upper-cased form (the CP437
// upper-case table) holds `upperText` (cut to 67 characters); 0 when none
// does or the file cannot be read. Lines end at CR, CR LF or LF; Ctrl-Z ends
// the file; only the first 255 characters of a line are looked at. The
// lines are counted as the text reader counts them.
std::int64_t FindTextLine(const std::string& path, std::string_view upperText);

// Characters a second the door reckons for a connect rate.
std::int32_t CharsPerSecond(std::int32_t connectRate);

// Whole seconds a file takes at a connect rate; 0 for a missing or empty file.
std::chrono::seconds TransferSeconds(const std::string& path, std::int32_t connectRate);

}  // namespace mx
