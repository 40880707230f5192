#pragma once
// Who is a sysop and who may download. On a Wildcat! BBS the configuration's
// level sets decide, by the caller's profile in SECLEVEL.DAT. Other BBS
// software (Synchronet, Mystic, ENiGMA ...) has no SECLEVEL.DAT; there the
// numeric security level of the drop file decides against thresholds the
// sysop writes in MXRIGHTS.TXT beside MOSSLYNX.CFG:
//
//   # Rights by the drop file's security level (BBSes without SECLEVEL.DAT)
//   SysopLevel = 90
//   DownloadLevel = 20
//
// A caller whose level is at least a threshold has that right; a threshold
// left out gives the right to nobody. With SECLEVEL.DAT present the file is
// not looked at, so a Wildcat board behaves as it always did.
#include <optional>
#include <string>
#include <string_view>

#include "shared/caller_info.h"
#include "shared/door_config.h"

namespace mx {

inline constexpr std::string_view kRightsFileName = "MXRIGHTS.TXT";

struct LevelThresholds {
  std::optional<long> sysop;
  std::optional<long> download;
};

// Parses the text of MXRIGHTS.TXT: "Key = number" lines, keys in any case,
// blank lines and lines starting with "#" or ";" ignored. Empty on a line
// it cannot read (a value not wholly digits, an unknown key, a key given
// twice): the error names the line and the reason.
Result<LevelThresholds> ParseLevelThresholds(std::string_view text);

// MXRIGHTS.TXT in `homeDir`: empty when there is none. A file that cannot
// be read or parsed is the error, with the reason.
Result<std::optional<LevelThresholds>> LoadLevelThresholds(const std::string& homeDir);

// The file's text for `t`: a comment saying what it is, then a line for
// each threshold that is set (one left out gives the right to nobody).
std::string FormatLevelThresholds(const LevelThresholds& t);
// Writes MXRIGHTS.TXT in `homeDir` whole (a new file renamed over the old,
// so a failure leaves the old one). The error says why it failed.
Result<void> SaveLevelThresholds(const std::string& homeDir, const LevelThresholds& t);

struct CallerRights {
  bool sysop = false;
  bool download = false;
};

// The caller's rights: by profile when the BBS directory has SECLEVEL.DAT
// (`haveSecLevel`), else by the drop file's level against `thresholds`.
CallerRights RightsFor(const DoorConfig& config, const CallerInfo& caller, bool haveSecLevel,
                       const std::optional<LevelThresholds>& thresholds);

}  // namespace mx
