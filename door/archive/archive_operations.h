#pragma once
// The archive commands that run the sysop's archivers: extract one entry
// into the work directory, pack the marked entries into a new archive, and
// (sysop only) delete entries from the archive or add a file to it.
//
// Every value put into a line is quoted as one shell word. An extraction or
// a pack counts as done only when the program exited with 0 and the expected
// file is there; what a failed run left under that name is deleted, so a
// damaged or encrypted entry is never shown or sent as if it were the file.
//
// Each returns a Result: an error (the cache or a file of the door's own
// that cannot be read or written, an archive the view cannot list again)
// goes up to the door's core, which ends the visit with it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/archive/archive_view.h"

namespace mx {

// Where record n lands in the work directory: its final name part made safe
// (SafeFileName), numbered when that is one of the door's own names or the
// nested archive being viewed.
Result<std::string> ExtractDestination(ArchiveView& view, std::int32_t n);

// Extracts record n, asking the archiver for its whole stored name, to
// `destination` (a path the caller chose inside the work directory), or to
// ExtractDestination; a file in the work directory itself joins
// ExtractedFiles. The path of the file; nothing, with the reason shown,
// when there is no such entry, the archiver is not installed or failed.
Result<std::optional<std::string>> ExtractNumber(ArchiveView& view, std::int32_t n,
                                                 const std::string& destination = {});
// The same for the entry `selection` names (LookUpName: a name, else a number).
Result<std::optional<std::string>> ExtractOne(ArchiveView& view, std::string_view selection);

// Extracts every marked entry and packs them, under their whole stored
// names, into `newArchive` (a name in the work directory, whose extension
// ZIP/ARJ/LZH/UC2 picks the pack line). True only when the new archive
// holds every marked entry.
Result<bool> PackMarked(ArchiveView& view, const std::string& newArchive);

// The Z command: asks Y/N/Q for each entry `selection` yields, deletes the
// confirmed ones by whole stored name with the delete line and rereads the
// archive.
Result<void> DeleteFromArchive(ArchiveView& view, std::string selection);

// The Y command: adds the file at `path` (asked with prompt 55 when empty;
// a typed path keeps its case) with the add line and rereads the archive.
Result<void> AddToArchive(ArchiveView& view, std::string path);

}  // namespace mx
