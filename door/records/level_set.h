#pragma once
// The rights test on a LevelSet (the set itself is part of the configuration
// record): bit n stands for the profile in record n of SECLEVEL.DAT, counted
// from 0 - a position in that file, not a security level number.
#include <optional>

#include "shared/door_config.h"

namespace mx {

// The bit for profile `n`; false when there is no profile or n is above 1007.
inline bool InLevelSet(const LevelSet& set, std::optional<int> n) {
  return n.has_value() && set.Contains(*n);
}

}  // namespace mx
