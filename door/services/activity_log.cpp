#include "door/services/activity_log.h"

#include <fcntl.h>
#include <unistd.h>

#include "shared/bbs_file_lookup.h"
#include "shared/home_dir.h"
#include "shared/safe_file.h"

namespace mx {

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

ActivityLog SetUpActivityLog(std::uint16_t node, std::string_view bbsDir, std::string_view tag) {
  ActivityLog log;
  log.SetUp(node, bbsDir, tag);
  return log;
}

}  // namespace mx
