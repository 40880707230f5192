#pragma once
// The modules the start-up sequence brings up, as named hooks. The sequence
// itself (start_up.cpp) fixes the order; each hook is one module's part of
// it. A hook left empty is a module not built into this program yet: the
// sequence skips it. DefaultDoorHooks() wires the modules of the real door;
// tests wire their own.
#include <functional>
#include <string>

namespace mx {

struct Visit;

// How the command loop ended.
enum class LoopEnd {
  Quit,          // the caller quit
  NotAnArchive,  // the named file is missing or no archive: show it directly
};

struct DoorHooks {
  // Module start-up, before the command line is looked at.
  std::function<void(Visit&)> readDropFiles;     // drop files, environment, profile; user-record step
  std::function<void(Visit&)> startArchiveView;  // archive-view state, ExtractedFiles

  // Prompt store text forms, in the current directory.
  std::function<void(Visit&)> exportPrompts;  // MXTEXT.DAT -> MXTEXT.ASC
  std::function<void(Visit&)> importPrompts;  // MXTEXT.ASC -> MXTEXT.DAT

  std::function<void(Visit&)> clearLocalScreen;
  std::function<void(Visit&)> setExecHook;  // external programs run through RunCommand

  // Opens the caller's line and starts the visit timer; false: "Cannot
  // initialize communications". A line on standard output must call
  // RouteConsoleToStderr() so the sysop's console never reaches the caller.
  std::function<bool(Visit&)> commInit;
  std::function<void(Visit&)> commDone;
  std::function<void(Visit&)> setUpActivityLog;
  std::function<void(Visit&, const std::string&)> logActivity;
  std::function<void(Visit&)> openPromptStore;  // fatal on failure; registers its close

  // Configuration (fatal on failure), then what the work directory needs.
  std::function<void(Visit&)> readDoorConfig;
  std::function<std::string(Visit&)> workDirBase;  // DoorConfig workDir; "" = current directory
  std::function<int(Visit&)> nodeNumber;

  std::function<void(Visit&)> readNodeSettings;
  std::function<void(Visit&)> writeNodeSettings;

  std::function<LoopEnd(Visit&)> commandLoop;
  std::function<void(Visit&)> directView;      // GIF display or text reader, once
  std::function<void(Visit&)> archiveCleanup;  // reader closed, ExtractedFiles and listing cache deleted
};

// The door's modules.
DoorHooks DefaultDoorHooks();

// What must hold before the line is opened: a DOOR.SYS that is not cut
// short, and a terminal for a local visit. FatalExit with a note otherwise.
void CheckVisitCanStart(const Visit& visit);

}  // namespace mx
