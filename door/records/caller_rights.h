#pragma once
// Who is a sysop and who may download. On a Wildcat! BBS the configuration's
// level sets decide, by the caller's profile in SECLEVEL.DAT. Other BBS
// software (Synchronet, Mystic, ENiGMA ...) has no SECLEVEL.DAT; there the
// numeric security level of the drop file decides against the thresholds
// of MXRIGHTS.TXT (shared/rights_file.h). With SECLEVEL.DAT present the
// file is not looked at, so a Wildcat board behaves as it always did.
#include <optional>

#include "door/records/caller_info.h"
#include "shared/door_config.h"
#include "shared/rights_file.h"

namespace mx {

struct CallerRights {
  bool sysop = false;
  bool download = false;
};

// The caller's rights: by profile when the BBS directory has SECLEVEL.DAT
// (`haveSecLevel`), else by the drop file's level against `thresholds`.
CallerRights RightsFor(const DoorConfig& config, const CallerInfo& caller, bool haveSecLevel,
                       const std::optional<LevelThresholds>& thresholds);

}  // namespace mx
