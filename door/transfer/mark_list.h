#pragma once
// The caller's marks: the note "Mark" on entries of the listing cache, and
// the commands that set and clear it (M, U, C, E), the file-specification
// question they share with the read commands, and the download standing (S).
//
// The marks live only in the cache of the archive being viewed, so they go
// when it is rebuilt or another archive is opened; the count of marked files
// is read from the cache each time, so it can never claim marks that no
// longer exist. What reads the cache returns a Result: an error goes up to
// the door's core, which ends the visit with it.
#include <cstdint>
#include <string>
#include <string_view>

#include "door/archive/archive_view.h"
#include "door/records/caller_info.h"
#include "door/services/door_io.h"

namespace mx {

// Entries of the current listing noted "Mark".
Result<std::int16_t> MarkedCount(ArchiveView& view);

// The M command (and A in the edit menu). With a specification it marks
// what that names and returns; without, it asks until an empty answer.
Result<void> MarkFiles(ArchiveView& view, std::string selection);

// The U command (and R in the edit menu); the same shape as MarkFiles.
Result<void> UnmarkFiles(ArchiveView& view, std::string selection);

// The C command: unless the argument is "Y", asks first (default N); then
// every mark is taken off.
Result<void> ClearMarks(ArchiveView& view, std::string_view argument);

// The E command (`forDownload` false) and the marks step of the download
// (true): the marked files and the edit menu until D or Q. True for D.
Result<bool> EditMarks(ArchiveView& view, std::string& argument, bool forDownload);

// The S command: the caller's download figures and the profile's limits,
// as they stood when the door started.
void ShowStanding(DoorIo& io, const CallerInfo& caller);

}  // namespace mx
