#pragma once
// One caller's visit: the program-wide state of the door, as a few plain
// objects created in start-up order and owned by the Visit that RunDoor
// builds. Modules get the pieces they need by reference, so a test builds a
// visit of its own without globals.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/archive/archive_view.h"
#include "door/archivers/run_command.h"
#include "door/core/door_env.h"
#include "door/records/caller_info.h"
#include "door/records/prompt_store.h"
#include "door/services/activity_log.h"
#include "door/services/door_services.h"
#include "platform/local_console.h"
#include "platform/owned_fd.h"
#include "shared/door_config.h"
#include "shared/exit_chain.h"
#include "shared/exit_status.h"

namespace mx {

// Where the door's files are.
struct DoorPaths {
  std::string homeDir;   // the program's own directory: prompts, configuration, menus
  std::string startDir;  // current directory when the work directory was entered
  std::string workDir;   // per-node work directory, current from configuration to shutdown
  bool workDirEntered = false;
  // Held while the visit uses workDir: a second visit with the same node
  // number must not take it over, while one left by a killed visit (whose
  // lock went with its process) is reused.
  OwnedFd workDirLock;
};

// The prompt store as the commands read it: a read error of the store ends
// the visit.
class VisitPrompts {
 public:
  explicit VisitPrompts(std::unique_ptr<PromptStore> store) : store_(std::move(store)) {}
  std::string GetPrompt(int n) { return ValueOrEndRun(store_->GetPrompt(n)); }

 private:
  std::unique_ptr<PromptStore> store_;
};

// What start-up got as far as; the main shutdown step undoes exactly that.
struct StartUpProgress {
  bool commOpen = false;
  bool logReady = false;
  bool settingsRead = false;
};

struct Visit {
  Visit(ExitChain& chain, const std::vector<std::string>& args, const DoorEnv& env)
      : chain(chain), args(args), env(env) {}
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

  ExitChain& chain;
  const std::vector<std::string>& args;  // the command line after the program name
  const DoorEnv& env;

  DoorPaths paths;
  CallerInfo caller;  // from the drop files; downloads are added as they succeed
  ExitStep userRecordStep;
  ActivityLog log;
  std::optional<VisitPrompts> prompts;
  ExitStep promptStoreStep;
  DoorConfig config;
  std::string targetFile;  // the file to look into, as given (Linux paths keep their case)
  StartUpProgress progress;
  ExitStep mainShutdown;

  // The sysop's screen and keyboard, and the services every command talks
  // to the caller through; both exist from the local screen's start-up on.
  std::unique_ptr<Console> console;
  std::unique_ptr<DoorServices> services;

  // Every external program of the visit runs through this (RunCommand with
  // the visit's work directory, line checks and sysop's terminal).
  CommandHook run;

  // The command loop's state. ExpertMode starts as the per-node settings
  // step leaves it (off without one) and is saved by it at shutdown.
  bool expertMode = false;
  // Downloads made on this node by this caller, carried between visits by
  // the per-node settings; each download's archive is numbered from it.
  std::uint16_t downloadCounter = 0;
  bool isSysop = false;  // set once, before the first menu
  bool mayDownload = false;  // set with isSysop (SetCallerRights)

  // The archive being viewed; made when the command loop starts. Declared
  // after `services`, which it talks through, so it goes first.
  std::unique_ptr<ArchiveView> archive;

  // The commands' way to the caller (valid once the local screen is up).
  DoorIo& io() { return *services; }
};

}  // namespace mx
