#include "shared/caller_rights.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "shared/home_dir.h"
#include "shared/level_set.h"

namespace mx {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<LevelThresholds> ParseLevelThresholds(std::string_view text, std::string* error) {
  LevelThresholds t;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    auto fail = [&](const std::string& why) {
      if (error) *error = std::string(kRightsFileName) + " line " + std::to_string(number) + ": " + why;
      return std::nullopt;
    };
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail("expected \"Key = number\"");
    const std::string_view key = Trim(line.substr(0, eq));
    const std::string value(Trim(line.substr(eq + 1)));
    char* stop = nullptr;
    errno = 0;
    const long level = std::strtol(value.c_str(), &stop, 10);
    if (value.empty() || *stop != '\0' || errno != 0 || level < 0) return fail("\"" + value + "\" is no level");
    if (SameNoCase(key, "SysopLevel"))
      t.sysop = level;
    else if (SameNoCase(key, "DownloadLevel"))
      t.download = level;
    else
      return fail("unknown key \"" + std::string(key) + "\"");
  }
  return t;
}

std::optional<LevelThresholds> LoadLevelThresholds(const std::string& homeDir, std::string* error) {
  const std::string path = JoinPath(homeDir, kRightsFileName);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error && errno != ENOENT) *error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return ParseLevelThresholds(text.str(), error);
}

CallerRights RightsFor(const DoorConfig& config, const CallerInfo& caller, bool haveSecLevel,
                       const std::optional<LevelThresholds>& thresholds) {
  CallerRights r;
  if (haveSecLevel || !thresholds) {
    r.sysop = InLevelSet(config.sysopLevels, caller.ProfileIndex);
    r.download = InLevelSet(config.downloadLevels, caller.ProfileIndex);
    return r;
  }
  if (!caller.SecurityLevel) return r;
  const long level = *caller.SecurityLevel;
  r.sysop = thresholds->sysop && level >= *thresholds->sysop;
  r.download = thresholds->download && level >= *thresholds->download;
  return r;
}

}  // namespace mx
