#pragma once
// Small POSIX file pieces the stored-record code builds on: opening,
// full reads, and replacing a file's content so that a failure at
// any point leaves either the old file or the new one whole.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/owned_fd.h"
#include "platform/result.h"

namespace mx {

// Opens read-only (close-on-exec). Other programs may keep reading and
// writing the file meanwhile: Linux has no DOS sharing modes to ask for.
OwnedFd OpenForReading(const std::string& path);

// The whole content of a regular file of at most `maxBytes`, or empty with
// errno set (ENOENT, EINVAL for a pipe or device in its place, EFBIG for a
// larger file). Never blocks, whatever stands at `path`.
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes = 1 << 20);

// Reads until `buffer` is full or the file ends; the bytes read, or -1 on an
// error. `offset` < 0 reads from the current position.
std::int64_t ReadFull(int fd, std::span<std::uint8_t> buffer, std::int64_t offset = -1);

// Writes all of `bytes`; false on an error.
bool WriteFull(int fd, std::string_view bytes);

// Called after the new content is written and synced, just before it takes
// the old file's place. Answering false stops the replacement as a failure
// (tests use it to fail or die at that point).
using BeforeReplaceHook = std::function<bool()>;

// Replaces the content of `path` by `bytes`: writes a temporary file in the
// same directory, syncs it, renames it over `path` and syncs the directory.
// A symbolic link is followed, so the file it names is replaced. The
// permission bits of an existing file are kept (new files get 0644 less the
// umask). On failure the temporary file is removed, `path` is untouched and
// the error (a write fault) says what failed.
Result<void> ReplaceFileWhole(const std::string& path, std::string_view bytes,
                              const BeforeReplaceHook& beforeReplace = {});

}  // namespace mx
