#pragma once
// What the door takes from the world around it: the program's directory,
// the caller's line, the sysop's console, the clock and the way external
// programs run. The real door uses the system's (SystemDoorEnv); a test puts
// in its own line, console or clock and runs the real modules on them.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "door/archivers/run_command.h"
#include "door/records/caller_info.h"
#include "door/services/door_services.h"
#include "platform/clock.h"
#include "platform/local_console.h"

namespace mx {

// Runs one external program (RunCommand in the real door).
using ProgramRunner = std::function<ProcessResult(const RunSettings& settings, std::string_view line, bool saveScreen)>;

struct DoorEnv {
  std::string homeDir;  // the program's own directory: prompts, configuration, menus
  LineOpener openLine = OpenLineFromEnvironment;
  std::function<std::unique_ptr<Console>(const CallerInfo& caller)> openConsole = OpenLocalConsole;
  std::reference_wrapper<Clock> clock = SystemClock();
  ProgramRunner runProgram = RunCommand;
  // The caller's character set (the system's: MXCHARSET, else asked).
  CallerCharset charset = CallerCharset::Cp437;
  // The line rewrites control bytes: transfers escape them all (MXLINE).
  bool escapeControls = false;
};

// The system's: the directory the program was started from, the line MXPORT
// or the drop file names, the door's terminal, the monotonic clock, the
// character set MXCHARSET names, MXLINE's escape-controls.
DoorEnv SystemDoorEnv();

}  // namespace mx
