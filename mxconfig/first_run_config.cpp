#include "mxconfig/first_run_config.h"

#include "shared/home_dir.h"
#include "shared/safe_file.h"

namespace mx {

bool WriteConfigFile(const DoorConfig& config, const std::string& dir, std::string& error) {
  const auto bytes = EncodeDoorConfig(config);
  return ReplaceFileWhole(JoinPath(dir, kConfigFileName), std::string(bytes.begin(), bytes.end()), error);
}

}  // namespace mx
