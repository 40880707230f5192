#pragma once
// One caller's visit: the program-wide state of the door, as a few plain
// objects created in start-up order and owned by the Visit that RunDoor
// builds. Modules get the pieces they need by reference, so a test builds a
// visit of its own without globals.
#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/archive/archive_view.h"
#include "door/archivers/run_command.h"
#include "door/core/command_loop.h"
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

// The command loop's own state, changed by its commands between menus.
struct CommandLoopState {
  // Starts as the per-node settings step leaves it (off without one) and
  // is saved by it at shutdown.
  bool expertMode = false;
  // Downloads made on this node by this caller, carried between visits by
  // the per-node settings; each download's archive is numbered from it.
  std::uint16_t downloadCounter = 0;
  // Set once, before the first menu (SetCallerRights).
  bool isSysop = false;
  bool mayDownload = false;
  // The archive being viewed; made when the command loop starts, and there
  // for every command.
  std::unique_ptr<ArchiveView> archive;
  ArchiveView& Archive() {
    assert(archive);
    return *archive;
  }
};

// The visit's state by who changes it:
//  - start-up and shutdown make and undo what the visit is set up with:
//    paths and work directory, configuration, target file, activity log,
//    prompt store, local screen and services, the program hook, the exit
//    steps and how far start-up got. Only the steps named friends below
//    change them; everyone else reads them through the accessors, which
//    assert that start-up has made them by then.
//  - the caller's facts come from the drop files at start-up; the download
//    adds to their counts as files go out (Caller()).
//  - the command loop owns `loop`.
class Visit {
 public:
  Visit(ExitChain& chain, const std::vector<std::string>& args, const DoorEnv& env)
      : chain_(chain), args_(args), env_(env) {}
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

  // The command line after the program name, the world outside, and the
  // exit chain the visit's steps (and a download's) go on.
  const std::vector<std::string>& Args() const { return args_; }
  const DoorEnv& Env() const { return env_; }
  ExitChain& Chain() { return chain_; }

  // From the drop files; downloads are added as they succeed.
  CallerInfo& Caller() { return caller_; }
  const CallerInfo& Caller() const { return caller_; }

  const DoorPaths& Paths() const { return paths_; }
  const DoorConfig& Config() const { return config_; }
  // The file to look into, as given (Linux paths keep their case), its
  // relative name taken from the start directory.
  const std::string& TargetFile() const { return targetFile_; }

  // The activity log may be written to once it is set up.
  ActivityLog& Log() { return log_; }
  bool LogReady() const { return progress_.logReady; }

  // The prompt store, from its start-up step until its exit step.
  VisitPrompts& Prompts() {
    assert(prompts_);
    return *prompts_;
  }

  // The sysop's screen and keyboard, and the services every command talks
  // to the caller through: both exist from the local screen's start-up on.
  bool ScreenOpen() const { return console_ != nullptr; }
  Console& LocalConsole() {
    assert(console_);
    return *console_;
  }
  const Console& LocalConsole() const {
    assert(console_);
    return *console_;
  }
  DoorServices& Services() {
    assert(services_);
    return *services_;
  }
  DoorIo& Io() { return Services(); }

  // Every external program of the visit runs through this (RunCommand with
  // the visit's work directory, line checks and sysop's terminal); set
  // with the local screen.
  const CommandHook& ProgramHook() const {
    assert(run_);
    return run_;
  }

 private:
  friend void StartVisit(Visit& visit, const std::function<LoopEnd(Visit&)>& body);
  friend void MainShutdown(Visit& visit);
  friend void ReadCaller(Visit& visit);
  friend void OpenLocalScreen(Visit& visit);
  friend void OpenPrompts(Visit& visit);

  ExitChain& chain_;
  const std::vector<std::string>& args_;
  const DoorEnv& env_;

  DoorPaths paths_;
  CallerInfo caller_;
  ExitStep userRecordStep_;
  ActivityLog log_;
  std::optional<VisitPrompts> prompts_;
  ExitStep promptStoreStep_;
  DoorConfig config_;
  std::string targetFile_;
  StartUpProgress progress_;
  ExitStep mainShutdown_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<DoorServices> services_;
  CommandHook run_;

 public:
  // Declared after the services, which its archive view talks through, so
  // it goes first.
  CommandLoopState loop;
};

}  // namespace mx
