#include "door/core/start_up.h"

#include <exception>
#include <new>

#include "door/core/command_line.h"
#include "door/core/visit.h"
#include "door/core/work_dir.h"
#include "platform/end_signal.h"
#include "shared/console.h"
#include "shared/exit_chain.h"
#include "shared/exit_status.h"
#include "shared/file_utils.h"
#include "shared/home_dir.h"
#include "shared/status_report.h"

namespace mx {
namespace {

template <typename Hook, typename... Args>
void Run(const Hook& hook, Args&&... args) {
  if (hook) hook(std::forward<Args>(args)...);
}

// The visit, with every way it can end turned into the exit status.
void RunVisit(Visit& visit) {
  try {
    StartVisit(visit);
  } catch (const FatalExitSignal&) {
    // ExitStatus holds the reason; an orderly end.
  } catch (const RuntimeFault& fault) {
    NoteRuntimeFault(fault);
  } catch (const std::bad_alloc&) {
    NoteRuntimeFault(kFaultHeapOverflow, 0);
  } catch (...) {
    NoteRuntimeFault(kFaultUnhandled, 0);
  }
}

}  // namespace

void CheckEndSignal() {
  if (PendingEndSignal() != 0) FatalExit(EndSignalStatus());
}

int ExitCodeForFault(int code) { return code >= 1 && code <= 255 ? code : 255; }

int RunDoor(const std::vector<std::string>& args, const DoorHooks& hooks) {
  PrepareConsole();
  InstallEndSignalHandlers();
  ExitChain chain;

  // Exit report first: every later step may end the run, and the report
  // must follow whatever happens.
  ResetExitStatus();
  StatusReport report;
  ExitStep reportStep = chain.Add("status report", [&report] { report.Print(Console()); });
  {
    Visit visit(chain, args, hooks);
    RunVisit(visit);
    // The visit's steps run while the visit still exists ...
    chain.RunAfter(reportStep);
  }
  // ... and the report after it is gone, so MemDif sees what was not freed.
  chain.RunAll();
  int fault = RuntimeFaultCode();
  return fault == 0 ? 0 : ExitCodeForFault(fault);
}

void StartVisit(Visit& v) {
  const DoorHooks& h = v.hooks;

  // Module start-up.
  Run(h.readDropFiles, v);
  Run(h.startArchiveView, v);

  v.paths.homeDir = ProgramHomeDir();

  // The forms without a caller: console only, the line is never touched.
  switch (ClassifyCommandLine(v.args)) {
    case CommandLineForm::Banner:
      PrintBanner(Console());
      return;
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
  CheckEndSignal();

  if (h.commInit) {
    if (!h.commInit(v)) {
      SetExitStatus("Cannot initialize communications");
      return;
    }
    v.progress.commOpen = true;
  }
  CheckEndSignal();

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
  CheckEndSignal();

  v.targetFile = v.args.front();

  if (h.readNodeSettings) {
    h.readNodeSettings(v);
    v.progress.settingsRead = true;
  }
  CheckEndSignal();

  if (h.commandLoop && h.commandLoop(v) == LoopEnd::NotAnArchive) Run(h.directView, v);
  CheckEndSignal();
}

void MainShutdown(Visit& v) {
  const DoorHooks& h = v.hooks;
  if (v.progress.logReady && h.logActivity) h.logActivity(v, ExitStatusText());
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
