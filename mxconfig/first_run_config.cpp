#include "mxconfig/first_run_config.h"

#include "shared/home_dir.h"
#include "shared/safe_file.h"

namespace mx {

Result<void> WriteConfigFile(const DoorConfig& config, const std::string& dir) {
  const auto bytes = EncodeDoorConfig(config);
  return ReplaceFileWhole(JoinPath(dir, kConfigFileName), std::string(bytes.begin(), bytes.end()));
}

}  // namespace mx
