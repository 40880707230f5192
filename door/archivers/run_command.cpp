#include "door/archivers/run_command.h"

#include <utility>

namespace mx {

ProcessResult RunCommand(const RunSettings& settings, std::string_view line, bool saveScreen) {
  ProcessOptions options;
  options.directory = settings.workDir;
  options.outputFd = settings.sysopTerminalFd;
  options.pollMs = settings.pollMs;
  options.graceMs = settings.graceMs;
  options.keepRunning = settings.keepRunning;

  ProcessResult result;
  if (settings.before) settings.before(saveScreen);
  try {
    result = RunProcess(line, options);
  } catch (...) {
    // The visit is ending (FatalExit from the poll): the child is gone
    // already; put the screen and line back, and let the end go on.
    if (settings.after) {
      try {
        settings.after(saveScreen);
      } catch (...) {
      }
    }
    throw;
  }
  if (settings.after) settings.after(saveScreen);
  if (!result.Ran() && settings.showError) settings.showError("Unable to swap for shell.");
  return result;
}

CommandHook MakeCommandHook(RunSettings settings) {
  return [s = std::move(settings)](std::string_view line, bool saveScreen) {
    return RunCommand(s, line, saveScreen);
  };
}

}  // namespace mx
