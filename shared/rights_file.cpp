#include "shared/rights_file.h"

#include <cerrno>
#include <cstring>

#include "shared/home_dir.h"
#include "shared/safe_file.h"
#include "shared/text_utils.h"

namespace mx {
namespace {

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

// The text as a sysop can read it in a message: control bytes as "^@" ...
std::string Printable(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      out += '^';
      out += static_cast<char>(u == 0x7F ? '?' : u + '@');
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

Result<LevelThresholds> ParseLevelThresholds(std::string_view text) {
  LevelThresholds t;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = TrimBlanks(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    auto fail = [&](const std::string& why) {
      return Error::Status(std::string(kRightsFileName) + " line " + std::to_string(number) + ": " + why);
    };
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail("expected \"Key = number\"");
    const std::string_view key = TrimBlanks(line.substr(0, eq));
    const std::string_view value = TrimBlanks(line.substr(eq + 1));
    // Digits only: a NUL, a sign or any other byte makes the line unreadable
    // (strtol would stop at a NUL and take the empty rest as level 0).
    long level = 0;
    bool digits = !value.empty() && value.size() <= 9;
    for (const char c : value) {
      if (c < '0' || c > '9') digits = false;
      if (digits) level = level * 10 + (c - '0');
    }
    if (!digits) return fail("\"" + Printable(value) + "\" is no level");
    std::optional<long>* slot = nullptr;
    if (SameNoCase(key, "SysopLevel"))
      slot = &t.sysop;
    else if (SameNoCase(key, "DownloadLevel"))
      slot = &t.download;
    else
      return fail("unknown key \"" + Printable(key) + "\"");
    if (*slot) return fail("\"" + std::string(key) + "\" given twice");
    *slot = level;
  }
  return t;
}

Result<std::optional<LevelThresholds>> LoadLevelThresholds(const std::string& homeDir) {
  const std::string path = JoinPath(homeDir, kRightsFileName);
  const std::optional<std::string> text = ReadRegularFile(path);
  if (!text) {
    if (errno != ENOENT) return Error::Status(path + ": " + std::strerror(errno));
    return std::optional<LevelThresholds>();
  }
  Result<LevelThresholds> parsed = ParseLevelThresholds(*text);
  if (!parsed) return parsed.error();
  return std::optional<LevelThresholds>(*parsed);
}

std::string FormatLevelThresholds(const LevelThresholds& t) {
  std::string text =
      "# Rights by the drop file's security level (BBSes without SECLEVEL.DAT).\n"
      "# A caller at or above a level has the right; a level left out gives it to nobody.\n";
  if (t.sysop) text += "SysopLevel = " + std::to_string(*t.sysop) + "\n";
  if (t.download) text += "DownloadLevel = " + std::to_string(*t.download) + "\n";
  return text;
}

Result<void> SaveLevelThresholds(const std::string& homeDir, const LevelThresholds& t) {
  return ReplaceFileWhole(JoinPath(homeDir, kRightsFileName), FormatLevelThresholds(t));
}

}  // namespace mx
