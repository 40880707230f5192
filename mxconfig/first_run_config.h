#pragma once
// Writing a configuration without MXCONFIG's screens (mxconfig --scan-only,
// the tests' door homes): the record exactly as built, workDir included.
#include <string>

#include "shared/door_config.h"

namespace mx {

// Writes `config` as MOSSLYNX.CFG in `dir` byte for byte, workDir included
// (saveConfig, as MXCONFIG saves, always stores it empty). The old file
// stays whole when writing fails; the error says why.
Result<void> WriteConfigFile(const DoorConfig& config, const std::string& dir);

}  // namespace mx
