#include "door/records/caller_rights.h"

#include "door/records/level_set.h"

namespace mx {

CallerRights RightsFor(const DoorConfig& config, const CallerInfo& caller, bool haveSecLevel,
                       const std::optional<LevelThresholds>& thresholds) {
  CallerRights r;
  if (haveSecLevel || !thresholds) {
    r.sysop = InLevelSet(config.sysopLevels, caller.profileIndex);
    r.download = InLevelSet(config.downloadLevels, caller.profileIndex);
    return r;
  }
  if (!caller.securityLevel) return r;
  const long level = *caller.securityLevel;
  r.sysop = thresholds->sysop && level >= *thresholds->sysop;
  r.download = thresholds->download && level >= *thresholds->download;
  return r;
}

}  // namespace mx
