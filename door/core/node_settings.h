#pragma once
// The per-node settings file MX$SET.<node> in the door's directory: what the
// last caller on this node left behind, so the same caller comes back to
// their download counter and expert mode. One 34-byte record:
//
//   0  31  caller name   length byte + 30 characters
//  31   2  download counter  uint16, little-endian
//  33   1  expert mode   0 / 1
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace mx {

inline constexpr std::size_t kNodeSettingsSize = 34;

struct NodeSettings {
  std::string callerName;  // at most 30 characters
  std::uint16_t downloadCounter = 0;
  bool expertMode = false;

  using Bytes = std::array<std::uint8_t, kNodeSettingsSize>;
  Bytes Encode() const;
  static NodeSettings Decode(const Bytes& bytes);
  bool operator==(const NodeSettings&) const = default;
};

std::string NodeSettingsPath(const std::string& homeDir, int node);

// The settings for `userName` on `node`: the stored ones when this caller
// was the last on the node, else zeros (also for a missing or short file).
NodeSettings LoadSettings(const std::string& homeDir, int node, std::string_view userName);

// Writes the record anew: the caller's name, the counter with this visit's
// download (0 or 1) added, and the expert mode. When it cannot be written
// the error says why, and the old file stays as it was.
[[nodiscard]] Result<void> SaveSettings(const std::string& homeDir, int node, std::string_view userName,
                                        std::uint16_t downloadCounter, std::uint16_t downloadCount, bool expertMode);

}  // namespace mx
