#pragma once
// The node's activity log in the BBS directory, "ACTIVITY." + node. The door
// appends one line for each thing the caller did and one with the exit
// status, so the sysop's usual log shows the door's work among the BBS's own
// entries. The door never creates, reads or trims the log: a log that cannot
// be opened is skipped, and nothing the caller does depends on it.
#include <cstdint>
#include <string>
#include <string_view>

namespace mx {

inline constexpr std::string_view kActivityTag = "MOSSLYNX";
inline constexpr std::size_t kActivityTagMax = 12;
inline constexpr std::size_t kActivityMessageMax = 67;

// One log line: six blanks, "*", a blank, the tag (cut to 12), ": ", the
// message cut to 67 characters, CR LF. Line breaks inside the message become
// blanks, so one action is always one line.
std::string ActivityLine(std::string_view tag, std::string_view message);

class ActivityLog {
 public:
  // Not set up: LogActivity writes nothing.
  ActivityLog() = default;

  // The log of `node` in `bbsDir` (the BBS directory of the drop file), with
  // the program tag written on each line.
  void SetUp(std::uint16_t node, std::string_view bbsDir, std::string_view tag = kActivityTag);
  bool IsSetUp() const { return setUp_; }

  // The log's path as named: bbsDir + "ACTIVITY." + node without leading
  // zeros. An existing file of that name in another letter case is used.
  const std::string& Path() const { return path_; }

  // Appends one line (see ActivityLine). The file is opened and closed for
  // each line, so no handle is held while external programs run or after a
  // fatal end. False when nothing was written (not set up, no log file, or
  // the write failed); callers need not look.
  bool LogActivity(std::string_view message) const;

  // Makes this the log ConsoleReportToActivityLog writes to.
  void TakeConsoleReport() const;

 private:
  bool setUp_ = false;
  std::uint16_t node_ = 0;
  std::string dir_;
  std::string name_;
  std::string path_;
  std::string tag_;
};

// The console's lines while they must not reach the caller (standard error
// is the caller's line; see RouteConsoleToSink): the status report's heap
// figure goes to the log named by TakeConsoleReport. Its other lines, the
// notes and the status, the visit's end has written to the log already.
void ConsoleReportToActivityLog(std::string_view line);

// SetUp on a fresh log.
ActivityLog SetUpActivityLog(std::uint16_t node, std::string_view bbsDir, std::string_view tag = kActivityTag);

}  // namespace mx
