#pragma once
// The archive commands that run the sysop's archivers: extract one entry
// into the work directory, pack the marked entries into a new archive, and
// (sysop only) delete entries from the archive or add a file to it.
//
// Every value put into a line is quoted as one shell word. An extraction or
// a pack counts as done only when the program exited with 0 and the expected
// file is there; what a failed run left under that name is deleted, so a
// damaged or encrypted entry is never shown or sent as if it were the file.
#include <string>
#include <string_view>

#include "door/archive/archive_view.h"

namespace mx {

// Extracts the entry named by `spec` (number or exact name) into the work
// directory and adds it to ExtractedFiles. False, with the reason shown,
// when there is no such entry, the archiver is not installed or failed.
bool ExtractOne(ArchiveView& view, std::string_view spec);

// Extracts every marked entry and packs them into `newArchive` (a name in
// the work directory, whose extension ZIP/ARJ/LZH/UC2 picks the pack line).
bool PackMarked(ArchiveView& view, const std::string& newArchive);

// The Z command: asks Y/N/Q for each name `spec` yields, deletes the
// confirmed ones with the delete line and rereads the archive.
void DeleteFromArchive(ArchiveView& view, std::string spec);

// The Y command: adds the file at `path` (asked with prompt 55 when empty;
// a typed path keeps its case) with the add line and rereads the archive.
void AddToArchive(ArchiveView& view, std::string path);

}  // namespace mx
