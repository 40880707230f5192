#include "door/archivers/run_command.h"

#include <utility>

#include "platform/scope_exit.h"

namespace mx {

ProcessResult RunCommand(const RunSettings& settings, std::string_view line, bool saveScreen) {
  ProcessOptions options;
  options.directory = settings.workDir;
  options.outputFd = settings.sysopTerminalFd;
  options.pollEvery = settings.pollEvery;
  options.grace = settings.grace;
  options.keepRunning = settings.keepRunning;

  ProcessResult result;
  if (settings.before) settings.before(saveScreen);
  {
    // Also when the visit is ending (FatalExit from the poll; the child is
    // gone already): the screen and line are put back.
    ScopeExit restore([&] {
      if (settings.after) settings.after(saveScreen);
    });
    result = RunProcess(line, options);
  }
  if (!result.Ran() && settings.showError) settings.showError("Unable to swap for shell.");
  return result;
}

CommandHook MakeCommandHook(RunSettings settings) {
  return [s = std::move(settings)](std::string_view line, bool saveScreen) {
    return RunCommand(s, line, saveScreen);
  };
}

}  // namespace mx
