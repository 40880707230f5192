#include "door/core/start_up.h"

#include <algorithm>

#include "door/core/command_line.h"
#include "door/core/visit.h"
#include "door/core/work_dir.h"
#include "door/services/activity_log.h"
#include "platform/end_signal.h"
#include "shared/console.h"
#include "shared/exit_frame.h"
#include "shared/exit_status.h"
#include "shared/file_utils.h"
#include "shared/home_dir.h"

namespace mx {
namespace {

template <typename Hook, typename... Args>
void Run(const Hook& hook, Args&&... args) {
  if (hook) hook(std::forward<Args>(args)...);
}

}  // namespace

std::vector<std::string> WrapForLog(std::string_view text) {
  std::vector<std::string> pieces;
  while (!text.empty()) {
    std::size_t take = std::min(text.size(), kActivityMessageMax);
    if (take < text.size()) {
      const std::size_t blank = text.rfind(' ', take);
      if (blank != std::string_view::npos && blank > 0) take = blank;
    }
    pieces.emplace_back(text.substr(0, take));
    text.remove_prefix(take);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return pieces;
}

std::string ResolveTargetFile(const std::string& arg, const std::string& startDir) {
  if (arg.empty() || arg.front() == '/' || startDir.empty()) return arg;
  return startDir.back() == '/' ? startDir + arg : startDir + "/" + arg;
}

void CheckEndSignal(const Visit& v) {
  if (PendingEndSignal() == 0) return;
  FatalExit(v.caller.LocalMode ? EndSignalStatus() : std::string_view("Loss of Carrier"));
}

int RunDoor(const std::vector<std::string>& args, const DoorHooks& hooks) {
  // Questions about the program itself get their answer alone, without a
  // visit's status report, as any Linux program answers them.
  switch (ClassifyCommandLine(args)) {
    case CommandLineForm::Help:
      PrintHelp(stdout, ProgramHomeDir());
      return 0;
    case CommandLineForm::Version:
      PrintVersion(stdout);
      return 0;
    default:
      break;
  }
  InstallEndSignalHandlers();
  // Exit report first: every later step may end the run, and the report
  // must follow whatever happens.
  ExitFrame frame;
  {
    Visit visit(frame.chain(), args, hooks);
    RunGuarded([&visit] { StartVisit(visit); });
    // The visit's steps run while the visit still exists ...
    frame.RunSteps();
  }
  // ... and the report after it is gone, so MemDif sees what was not freed.
  return frame.Finish();
}

void StartVisit(Visit& v) {
  const DoorHooks& h = v.hooks;

  // Module start-up. The drop files are read relative to the start directory.
  v.paths.startDir = CurrentDir();
  Run(h.readDropFiles, v);
  Run(h.startArchiveView, v);

  v.paths.homeDir = ProgramHomeDir();

  // The forms without a caller: console only, the line is never touched.
  switch (ClassifyCommandLine(v.args)) {
    case CommandLineForm::Banner:
      PrintBanner(ConsoleStream());
      return;
    case CommandLineForm::Help:
    case CommandLineForm::Version:
      return;  // answered before the visit (RunDoor)
    case CommandLineForm::Export:
      Run(h.exportPrompts, v);
      return;
    case CommandLineForm::Import:
      Run(h.importPrompts, v);
      return;
    case CommandLineForm::Target:
      break;
  }

  // The BBS's hand-over file of the last call is stale now.
  DeleteFileQuiet("VIEWCOMP.DAT");

  Run(h.clearLocalScreen, v);
  Run(h.setExecHook, v);
  v.mainShutdown = v.chain.Add("main shutdown", [&v] { MainShutdown(v); });
  CheckEndSignal(v);

  if (h.commInit) {
    if (!h.commInit(v)) {
      SetExitStatus("Cannot initialize communications");
      return;
    }
    v.progress.commOpen = true;
  }
  CheckEndSignal(v);

  if (h.setUpActivityLog) {
    h.setUpActivityLog(v);
    v.progress.logReady = true;
  }
  Run(h.openPromptStore, v);

  if (h.readDoorConfig) {
    h.readDoorConfig(v);
    std::string base = h.workDirBase ? h.workDirBase(v) : std::string();
    int node = h.nodeNumber ? h.nodeNumber(v) : 0;
    EnterWorkDir(v.paths, base, node);
  }
  CheckEndSignal(v);

  // From here the work directory is current: a relative name given by the
  // BBS still means the file beside the directory the door started in.
  v.targetFile = ResolveTargetFile(v.args.front(), v.paths.startDir);

  if (h.readNodeSettings) {
    h.readNodeSettings(v);
    v.progress.settingsRead = true;
  }
  CheckEndSignal(v);

  if (h.commandLoop && h.commandLoop(v) == LoopEnd::NotAnArchive) Run(h.directView, v);
  CheckEndSignal(v);
}

void MainShutdown(Visit& v) {
  const DoorHooks& h = v.hooks;
  // A visit that ended before the log was set up (the line would not open)
  // still tells the sysop's log why.
  if (!v.progress.logReady && h.setUpActivityLog) {
    h.setUpActivityLog(v);
    v.progress.logReady = true;
  }
  if (v.progress.logReady && h.logActivity) {
    std::string_view notes = ExitNotes();
    while (!notes.empty()) {
      const std::size_t end = std::min(notes.find('\n'), notes.size());
      for (const std::string& piece : WrapForLog(notes.substr(0, end))) h.logActivity(v, piece);
      notes.remove_prefix(std::min(end + 1, notes.size()));
    }
    h.logActivity(v, ExitStatusText());
  }
  Run(h.archiveCleanup, v);
  if (v.progress.commOpen) {
    v.progress.commOpen = false;
    Run(h.commDone, v);
  }
  LeaveWorkDir(v.paths);
  // Written only when it was read: a visit that ended earlier must not
  // overwrite the last caller's saved settings with defaults.
  if (v.progress.settingsRead) Run(h.writeNodeSettings, v);
}

}  // namespace mx
