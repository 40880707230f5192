// The caller's line as the environment names it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "door/services/activity_log.h"
#include "door/services/door_services.h"
#include "platform/fd_port.h"
#include "platform/telnet_port.h"
#include "shared/console_stream.h"
#include "shared/text_utils.h"

namespace mx {

Result<LineChoice> ChooseCallerLine(const CallerInfo& caller) {
  const char* mxport = std::getenv("MXPORT");
  if (mxport != nullptr && *mxport != '\0') return ParseLineChoice(mxport);
  LineChoice choice;
  if (!caller.haveDoor32Sys || caller.localMode) return choice;
  // DOOR32.SYS names the line by its handle, inherited as that descriptor.
  // A BBS that runs the door on a pty of its own (its "standard" I/O) still
  // writes its socket's number there, which this process does not have:
  // then the caller is on standard input and output.
  struct stat st {};
  if (caller.lineHandle < 0 || fstat(caller.lineHandle, &st) != 0) return choice;
  const bool telnet = caller.door32Comm == CallerInfo::CommType::Telnet;
  if (telnet && !S_ISSOCK(st.st_mode)) return choice;
  choice.kind = LineChoice::Kind::Fd;
  choice.fd = caller.lineHandle;
  choice.telnet = telnet;
  return choice;
}

CallerCharset CharsetFromEnvironment() {
  const char* value = std::getenv("MXCHARSET");
  if (value == nullptr) return CallerCharset::Auto;
  const std::string name = UpperAscii(value);
  if (name == "CP437") return CallerCharset::Cp437;
  if (name == "UTF8" || name == "UTF-8") return CallerCharset::Utf8;
  return CallerCharset::Auto;
}

bool EscapeControlsFromEnvironment() {
  const char* value = std::getenv("MXLINE");
  return value != nullptr && UpperAscii(value) == "ESCAPE-CONTROLS";
}

Result<std::unique_ptr<Port>> OpenLineFromEnvironment(const CallerInfo& caller) {
  const Result<LineChoice> choice = ChooseCallerLine(caller);
  if (!choice) return choice.error();
  FdPort::LineSettings settings;
  settings.rate = caller.portRate;
  settings.dataBits = caller.dataBits;
  settings.hardwareFlow = true;
  Result<std::unique_ptr<FdPort>> opened = OpenCallerLine(*choice, settings);
  if (!opened) return opened.error();
  std::unique_ptr<FdPort> line = std::move(*opened);
  // From here standard output is the caller's: the sysop's report moves.
  const bool stdio = choice->kind == LineChoice::Kind::Stdio;
  if (stdio) RouteConsoleToStderr();
  // Where the console's stream is the caller's line too (a BBS that hands
  // the door one pty or socket for all three), the report goes to the
  // activity log instead.
  if (SameOpenFile(stdio ? STDERR_FILENO : STDOUT_FILENO, line->WriteFd()))
    RouteConsoleToSink(ConsoleReportToActivityLog);
  if (choice->telnet) return std::make_unique<TelnetPort>(std::move(line));
  return line;
}

}  // namespace mx
