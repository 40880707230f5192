#pragma once
// The one way the door starts another program. The line goes to the command
// shell with the work directory current; the caller's line, the door's state
// and its files stay untouched (nothing is inherited), and the child can
// neither read the caller's keys nor ask for a password on a terminal.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace mx {

struct RunSettings {
  std::string workDir;       // current directory of every program run
  int sysopTerminalFd = -1;  // where the program's output goes; -1: /dev/null
  std::chrono::milliseconds pollEvery{100};
  std::chrono::milliseconds grace{500};
  // Polled while the program runs (carrier, time left). False, or an
  // exception such as the one FatalExit throws, ends the program's whole
  // process group before RunCommand returns or the exception goes on.
  std::function<bool()> keepRunning;
  // Around the run: save the local screen and suspend the line, then the
  // reverse. `after` runs however the run ends.
  std::function<void(bool saveScreen)> before;
  std::function<void(bool saveScreen)> after;
  // Shows an error to the caller ("Unable to swap for shell.").
  std::function<void(std::string_view)> showError;
};

// Runs `line`. Ran() is false when the shell could not be started; the
// reason has been shown. Otherwise the result says how the program ended:
// its exit code, the signal that killed it, or Stopped when keepRunning
// ended it.
ProcessResult RunCommand(const RunSettings& settings, std::string_view line, bool saveScreen);

// What the archive and scan commands call to run a line: RunCommand with the
// visit's settings bound (tests bind their own).
using CommandHook = std::function<ProcessResult(std::string_view line, bool saveScreen)>;

CommandHook MakeCommandHook(RunSettings settings);

}  // namespace mx
