#pragma once
// Reading the drop files the BBS leaves in the node directory before it
// starts a door: DOOR.SYS (52 lines), SYSINFO.DAT (data bits), the
// environment variables WCBASEID and WCIRQID, and the caller's security
// profile from the BBS directory. Also the download allowance built on them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/records/caller_info.h"
#include "platform/result.h"

namespace mx {

inline constexpr int kDoorSysLines = 52;
// The original DOOR.SYS had 31 lines (the 52-line form extends it); a file
// with fewer lacks what a visit needs (the time left is line 19) and is
// taken as cut short.
inline constexpr int kDoorSysMinLines = 31;
inline constexpr int kDoor32SysLines = 11;

// Fills a CallerInfo from the drop files in `startDir` (the current directory
// at program start; "" means the current directory). Without DOOR.SYS the
// local defaults apply. Never fails: missing lines leave their fields 0 or
// empty, a number line without a number gives 0, overlong lines are cut to
// their field, numbers too large for a field give the field's largest value.
// genPath always ends in "/"; an empty or relative one is taken from
// `startDir`, and so is a DOS path (a drive letter or a backslash), which
// is kept in genPathPlaceholder. Without DOOR.SYS a DOOR32.SYS is read (the caller's name,
// time left, graphics, node, security level and line; the BBS directory is
// then the node directory). The one error is the fault of a damaged
// MAKEWILD.DAT.
Result<CallerInfo> ReadDropFiles(std::string_view startDir);

// The text lines of a drop file as the BBS wrote it: lines end at LF, CR LF or
// CR; a Ctrl-Z ends the file. At most `maxLines` lines, each cut to
// `maxLineLength` bytes (the rest of a long line is skipped, never taken as
// the next line). False when the file cannot be opened or read.
bool ReadDropFileLines(const std::string& path, int maxLines, std::size_t maxLineLength,
                       std::vector<std::string>& lines);

// The leading number of a text: blanks skipped, an optional sign, digits;
// the rest ignored. 0 when there are no digits; saturates on overflow.
std::int64_t LeadingNumber(std::string_view text);

// The download allowance: the caller's file and kilobyte ratios (when the
// profile enforces them) and daily file and kilobyte limits. Raises
// totalUploads from 0 to 1 first. A caller without a profile always passes.
// Ratio products are compared whole, never cut to 16 bits. The figures of
// the drop file count together with the visit's own downloads so far
// (downloadCount files, downloadBytes).
bool MayDownload(CallerInfo& caller);

// The daily download limits that apply to the caller (0: no limit): the
// profile's on a Wildcat board, else the drop file's own (DOOR.SYS line 46
// files, line 31 kilobytes; DOOR32.SYS gives none).
struct DailyLimits {
  std::uint32_t files = 0;
  std::uint32_t k = 0;
};
DailyLimits DailyLimitsOf(const CallerInfo& caller);

}  // namespace mx
