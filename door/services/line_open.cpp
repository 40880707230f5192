// The caller's line as the environment names it.
#include <cstdlib>

#include "door/services/door_services.h"
#include "platform/fd_port.h"
#include "platform/telnet_port.h"
#include "shared/console.h"

namespace mx {

std::unique_ptr<Port> OpenLineFromEnvironment(const CallerInfo& caller, std::string& error) {
  auto choice = ParseLineChoice(std::getenv("MXPORT"), &error);
  if (!choice) return nullptr;
  FdPort::LineSettings settings;
  settings.rate = caller.PortRate;
  settings.dataBits = caller.DataBits;
  settings.hardwareFlow = true;
  std::unique_ptr<Port> port = OpenCallerLine(*choice, settings, &error);
  // From here standard output is the caller's: the sysop's report moves.
  if (port && choice->kind == LineChoice::Kind::kStdio) RouteConsoleToStderr();
  if (port && choice->telnet) port = std::make_unique<TelnetPort>(std::move(port));
  return port;
}

}  // namespace mx
