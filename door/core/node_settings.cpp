#include "door/core/node_settings.h"

#include "shared/home_dir.h"
#include "shared/le_fields.h"
#include "shared/safe_file.h"

namespace mx {
namespace {
constexpr std::size_t kNameAt = 0, kNameMax = 30, kCounterAt = 31, kExpertAt = 33;

// The record's one field list (shared/le_fields.h): Decode reads it, Encode writes it.
template <typename Settings, typename Io>
void NodeSettingsFields(Settings& s, const Io& io) {
  io.PString(kNameAt, kNameMax, s.callerName);
  io.U16(kCounterAt, s.downloadCounter);
  io.Bool(kExpertAt, s.expertMode);
}

}  // namespace

NodeSettings::Bytes NodeSettings::Encode() const {
  Bytes b{};
  NodeSettingsFields(*this, le::Writer(b));
  return b;
}

NodeSettings NodeSettings::Decode(const Bytes& b) {
  NodeSettings s;
  NodeSettingsFields(s, le::Reader(b));
  return s;
}

std::string NodeSettingsPath(const std::string& homeDir, int node) {
  return JoinPath(homeDir, "MX$SET." + std::to_string(node));
}

NodeSettings LoadSettings(const std::string& homeDir, int node, std::string_view userName) {
  OwnedFd fd = OpenForReading(NodeSettingsPath(homeDir, node));
  if (!fd.valid()) return {};
  NodeSettings::Bytes bytes{};
  if (ReadFull(fd.get(), bytes, 0) != static_cast<std::int64_t>(bytes.size())) return {};
  NodeSettings s = NodeSettings::Decode(bytes);
  // Another caller used the node last: this one starts from nothing.
  if (s.callerName != userName.substr(0, kNameMax)) return {};
  return s;
}

Result<void> SaveSettings(const std::string& homeDir, int node, std::string_view userName,
                          std::uint16_t downloadCounter, std::uint16_t downloadCount, bool expertMode) {
  NodeSettings s;
  s.callerName = std::string(userName.substr(0, kNameMax));
  s.downloadCounter = static_cast<std::uint16_t>(downloadCounter + downloadCount);
  s.expertMode = expertMode;
  const auto bytes = s.Encode();
  return ReplaceFileWhole(NodeSettingsPath(homeDir, node),
                          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace mx
