#pragma once
// The caller's Wildcat! user record USERREC.BIN in the node directory: one
// 733-byte record. At the end of a visit the door adds the visit's downloads
// to four of its fields; every other byte, and anything after the record,
// is written back unchanged.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "door/records/caller_info.h"
#include "platform/result.h"
#include "shared/safe_file.h"

namespace mx {

inline constexpr std::size_t kUserRecordBytes = 733;

struct UserRecord {
  static constexpr std::size_t kFilesTodayOffset = 632;       // 16-bit
  static constexpr std::size_t kTotalDownloadsOffset = 642;   // 32-bit
  static constexpr std::size_t kTotalDownloadKOffset = 646;   // 32-bit
  static constexpr std::size_t kDownloadKTodayOffset = 654;   // 32-bit

  std::uint16_t filesToday = 0;
  std::uint32_t totalDownloads = 0;
  std::uint32_t totalDownloadK = 0;
  std::uint32_t downloadKToday = 0;
  std::array<std::uint8_t, kUserRecordBytes> raw{};

  static UserRecord Decode(std::span<const std::uint8_t, kUserRecordBytes> bytes);
  std::array<std::uint8_t, kUserRecordBytes> Encode() const;

  // Adds `files` to the two file counts and `bytes` div 1024 to the two
  // kilobyte counts (each stops at its field's largest value).
  void AddDownloads(std::uint16_t files, std::uint32_t bytes);
};

// How an update that did not fail went.
enum class UserRecordUpdate {
  NothingToDo,  // the visit downloaded nothing: the file is not touched
  Updated,
  NoUserFile,   // no USERREC.BIN and no Wildcat profile: a board that keeps its own counts
};

// Adds the visit's downloads (caller.downloadCount, caller.downloadBytes) to
// USERREC.BIN in `dir` (exact name, then any letter case). The new file is
// written beside the old one, synced and renamed over it, so a failure or a
// crash at any point leaves either the old record or the new one whole.
// On a failure the record is not changed; the error's message is the exit
// status for it, its note the reason (path and system error):
//   "updateDoorExitProc(): Unable to open USERREC.BIN"   missing on a Wildcat
//                                                         board, or not writable
//   "updateDoorExitProc(): Unable to read USERREC.BIN"   shorter than one record
//   "updateDoorExitProc(): Unable to write USERREC.BIN"  the new record could
//                                                         not take the old one's place
[[nodiscard]] Result<UserRecordUpdate> UpdateUserRecord(std::string_view dir, const CallerInfo& caller,
                                                        const BeforeReplaceHook& beforeReplace = {});

// The shutdown step: the update in the directory the drop files came from;
// a failure becomes the run's exit status (NoUserFile leaves the status
// alone: the visit logs a plain line instead).
void UpdateDoorExitProc(const CallerInfo& caller);

// True when the visit downloaded and the update will find no user record
// to add to on a board without Wildcat profiles (NoUserFile): the visit
// then logs kNoUserRecordLogLine before its exit status.
bool UserRecordLeftAlone(const CallerInfo& caller);
// The activity log's line for a board without a user record to update.
inline constexpr std::string_view kNoUserRecordLogLine =
    "User record not updated: no USERREC.BIN (the BBS keeps its own counts)";

}  // namespace mx
