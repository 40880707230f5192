#pragma once
// MXRIGHTS.TXT beside MOSSLYNX.CFG: the security levels that give a caller
// the sysop's rights and the right to download on BBS software without
// Wildcat!'s SECLEVEL.DAT (Synchronet, Mystic, ENiGMA ...), where the
// numeric security level of the drop file decides. The door reads it,
// mxconfig's rights screen writes it:
//
//   # Rights by the drop file's security level (BBSes without SECLEVEL.DAT)
//   SysopLevel = 90
//   DownloadLevel = 20
//
// A caller whose level is at least a threshold has that right; a threshold
// left out gives the right to nobody.
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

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

}  // namespace mx
