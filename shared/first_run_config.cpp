#include "shared/first_run_config.h"

#include <fstream>

namespace mx {

std::vector<ArchiverFound> ReadyFoundArchivers(DoorConfig& config, const PathSearch& search) {
  std::vector<ArchiverFound> results;
  for (int slot = 0; slot < kArchiverSlotCount; ++slot) {
    std::string& line = config.archiverCommands[static_cast<std::size_t>(slot)];
    if (line.empty() || line.front() != '!') continue;
    const std::size_t blank = line.find(' ');
    const std::string program = line.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
    const bool found = !program.empty() && FindOnPath(program, search).has_value();
    if (found) line.erase(0, 1);
    results.push_back({slot, program, found});
  }
  return results;
}

bool WriteConfigFile(const DoorConfig& config, const std::string& dir) {
  const auto bytes = EncodeDoorConfig(config);
  std::ofstream out(JoinPath(dir, kConfigFileName), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace mx
