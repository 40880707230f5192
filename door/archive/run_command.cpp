#include "door/archive/run_command.h"

#include <utility>

namespace mx {

namespace {

class AfterRun {
 public:
  AfterRun(const RunSettings& s, bool saveScreen) : s_(s), saveScreen_(saveScreen) {}
  AfterRun(const AfterRun&) = delete;
  AfterRun& operator=(const AfterRun&) = delete;
  ~AfterRun() {
    if (s_.after) s_.after(saveScreen_);
  }

 private:
  const RunSettings& s_;
  bool saveScreen_;
};

}  // namespace

ProcessResult RunCommand(const RunSettings& settings, std::string_view line, bool saveScreen) {
  ProcessOptions options;
  options.directory = settings.workDir;
  options.outputFd = settings.sysopTerminalFd;
  options.pollMs = settings.pollMs;
  options.graceMs = settings.graceMs;
  options.keepRunning = settings.keepRunning;

  ProcessResult result;
  {
    if (settings.before) settings.before(saveScreen);
    AfterRun after(settings, saveScreen);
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
