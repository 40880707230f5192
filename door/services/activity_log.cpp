#include "door/services/activity_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "shared/bbs_file_lookup.h"
#include "shared/home_dir.h"
#include "shared/safe_file.h"

namespace mx {
namespace {

// The log of the console's report, in fixed room: taking it costs no heap
// the report's own heap figure would count.
struct ConsoleLog {
  char dir[4096];
  std::uint16_t node;
  char tag[kActivityTagMax + 1];
  bool set;
};
ConsoleLog g_consoleLog{};

void CopyInto(char* to, std::size_t room, std::string_view from) {
  const std::size_t n = std::min(from.size(), room - 1);
  from.copy(to, n);
  to[n] = '\0';
}

constexpr std::string_view kHeapFigure = "MemDif = ";

}  // namespace

std::string ActivityLine(std::string_view tag, std::string_view message) {
  std::string line = "      * ";
  line += tag.substr(0, kActivityTagMax);
  line += ": ";
  const std::size_t start = line.size();
  line += message.substr(0, kActivityMessageMax);
  for (std::size_t i = start; i < line.size(); ++i)
    if (line[i] == '\r' || line[i] == '\n') line[i] = ' ';
  line += "\r\n";
  return line;
}

void ActivityLog::SetUp(std::uint16_t node, std::string_view bbsDir, std::string_view tag) {
  node_ = node;
  dir_ = std::string(bbsDir);
  name_ = "ACTIVITY." + std::to_string(node);
  path_ = JoinPath(dir_, name_);
  tag_ = std::string(tag.substr(0, kActivityTagMax));
  setUp_ = true;
}

bool ActivityLog::LogActivity(std::string_view message) const {
  if (!setUp_) return false;
  auto path = LocateBbsFile(dir_, name_);
  if (!path) return false;
  // Append only, never create. Non-blocking, so a log that is a pipe with
  // no reader is skipped instead of stopping the visit.
  OwnedFd fd(::open(path->c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return false;
  // One write for the whole line: lines of other writers never land inside it.
  return WriteFull(fd.get(), ActivityLine(tag_, message));
}

void ActivityLog::TakeConsoleReport() const {
  g_consoleLog.set = setUp_ && dir_.size() < sizeof g_consoleLog.dir;
  if (!g_consoleLog.set) return;
  CopyInto(g_consoleLog.dir, sizeof g_consoleLog.dir, dir_);
  CopyInto(g_consoleLog.tag, sizeof g_consoleLog.tag, tag_);
  g_consoleLog.node = node_;
}

void ConsoleReportToActivityLog(std::string_view line) {
  if (!g_consoleLog.set || !line.starts_with(kHeapFigure)) return;
  SetUpActivityLog(g_consoleLog.node, g_consoleLog.dir, g_consoleLog.tag).LogActivity(line);
}

ActivityLog SetUpActivityLog(std::uint16_t node, std::string_view bbsDir, std::string_view tag) {
  ActivityLog log;
  log.SetUp(node, bbsDir, tag);
  return log;
}

}  // namespace mx
