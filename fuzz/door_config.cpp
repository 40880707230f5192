// The configuration record and the filling of its archiver lines, over any
// bytes: the first 1964 are MOSSLYNX.CFG's record, the rest gives the
// values (archive path, entry name, typed path) split at NUL bytes.
// Promises checked: every string fits its field; a record decoded, encoded
// and decoded again is the same, and one whose strings fit keeps every byte;
// every filled line fits 255 characters and is exactly the sysop's line
// with macros replaced by their values each as one quoted shell word (no
// value is ever filled into, and the sysop's text is left as written).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "door/archivers/archiver_commands.h"
#include "fuzz_support.h"
#include "platform/process.h"
#include "shared/door_config.h"

namespace {

using namespace mx;

struct Fill {
  std::string macro;
  std::string quoted;  // the value as it must stand in the line
};

// True when `out` is `line` with some macros (each at most once) replaced
// by their quoted values and every other byte kept. Searched over every way
// of reading the line, so it does not depend on how the filling chose.
bool IsFilledFrom(const std::string& line, const std::string& out, const std::vector<Fill>& fills) {
  const std::size_t masks = std::size_t{1} << fills.size();
  std::vector<char> seen((line.size() + 1) * (out.size() + 1) * masks, 0);
  std::vector<std::array<std::size_t, 3>> todo{{0, 0, 0}};
  while (!todo.empty()) {
    const auto [i, j, used] = todo.back();
    todo.pop_back();
    char& s = seen[(i * (out.size() + 1) + j) * masks + used];
    if (s) continue;
    s = 1;
    if (i == line.size() && j == out.size()) return true;
    if (i < line.size() && j < out.size() && line[i] == out[j]) todo.push_back({i + 1, j + 1, used});
    for (std::size_t f = 0; f < fills.size(); ++f) {
      if (used & (std::size_t{1} << f)) continue;
      if (line.compare(i, fills[f].macro.size(), fills[f].macro) != 0) continue;
      if (out.compare(j, fills[f].quoted.size(), fills[f].quoted) != 0) continue;
      todo.push_back({i + fills[f].macro.size(), j + fills[f].quoted.size(), used | (std::size_t{1} << f)});
    }
  }
  return false;
}

void CheckFill(const std::string& line, const std::optional<std::string>& out, const std::vector<Fill>& fills) {
  if (!out) return;
  MX_FUZZ_CHECK(out->size() <= kCommandLineMax, "a filled line fits 255 characters");
  MX_FUZZ_CHECK(IsFilledFrom(line, *out, fills), "every value stands in the line as one quoted word");
}

std::string AsPath(const std::string& v) { return ShellQuote(PathWithDirectory(v)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, kDoorConfigSize> bytes{};
  std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
  const DoorConfig config = DecodeDoorConfig(bytes);
  for (const std::string* s : {&config.doorDir, &config.bbsHomeDir, &config.workDir, &config.virusScanCommand}) {
    MX_FUZZ_CHECK(s->size() <= kConfigPathChars, "paths fit string[67]");
  }
  for (const std::string& s : config.archiverCommands) MX_FUZZ_CHECK(s.size() <= kConfigPathChars, "lines fit string[67]");
  const auto encoded = EncodeDoorConfig(config);
  const DoorConfig again = DecodeDoorConfig(encoded);
  MX_FUZZ_CHECK(again.archiverCommands == config.archiverCommands && again.doorDir == config.doorDir &&
                    again.bbsHomeDir == config.bbsHomeDir && again.workDir == config.workDir &&
                    again.virusScanCommand == config.virusScanCommand && again.bbsIdName == config.bbsIdName &&
                    again.maxReadLines == config.maxReadLines && again.version == config.version &&
                    again.downloadLevels.bytes == config.downloadLevels.bytes &&
                    again.sysopLevels.bytes == config.sysopLevels.bytes,
                "a record encoded and decoded again is the same");
  MX_FUZZ_CHECK(EncodeDoorConfig(again) == encoded, "a record encoded twice gives the same bytes");

  // Values from the rest, at NUL bytes.
  std::vector<std::string> values(3);
  std::size_t v = 0;
  for (std::size_t i = bytes.size(); i < size; ++i) {
    if (data[i] == 0 && v + 1 < values.size()) {
      ++v;
    } else {
      values[v] += static_cast<char>(data[i]);
    }
  }
  const std::string& archive = values[0];
  const std::string& name = values[1];
  const std::string& typed = values[2];
  std::vector<std::string> lines(config.archiverCommands.begin(), config.archiverCommands.end());
  lines.push_back(config.virusScanCommand);
  for (const std::string& line : lines) {
    CheckFill(line, FillExtractLine(line, archive, name), {{"#ARCHIVE#", AsPath(archive)}, {"#FILENAME#", ShellQuote(name)}});
    CheckFill(line, FillListLine(line, archive), {{"#ARCHIVE#", AsPath(archive)}, {"#FILENAME#", ShellQuote(kListFileName)}});
    CheckFill(line, FillAddLine(line, archive, typed), {{"#ARCHIVE#", AsPath(archive)}, {"#FILENAME#", AsPath(typed)}});
    CheckFill(line, FillUc2ListLine(line, archive, name), {{"#ARCHIVE#", AsPath(archive)}, {"#TEMPFILE#", ShellQuote(name)}});
    CheckFill(line, FillVirusScanLine(line, typed), {{"#PATH#", AsPath(typed)}});
  }
  return 0;
}
