#include "door/core/visit_steps.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "door/core/node_settings.h"
#include "door/core/visit.h"
#include "door/core/visit_exec.h"
#include "door/records/drop_files.h"
#include "door/records/prompt_store.h"
#include "door/records/user_record.h"
#include "door/services/activity_log.h"
#include "mx_version.h"
#include "shared/bbs_file_lookup.h"
#include "shared/exit_status.h"
#include "shared/home_dir.h"

namespace mx {

DoorEnv SystemDoorEnv() {
  DoorEnv env;
  env.homeDir = ProgramHomeDir();
  env.charset = CharsetFromEnvironment();
  env.escapeControls = EscapeControlsFromEnvironment();
  return env;
}

void ReadCaller(Visit& v) {
  v.caller_ = ValueOrEndRun(ReadDropFiles(v.Paths().startDir));
  v.userRecordStep_ = v.Chain().Add("user record", [&v] { UpdateDoorExitProc(v.Caller()); });
}

void OpenLocalScreen(Visit& v) {
  // On the door's own terminal when it has one that is not the caller's line.
  v.console_ = v.Env().openConsole(v.Caller());
  Screen& screen = v.LocalConsole().GetScreen();
  screen.SetAttr(0x07);
  screen.ClearWindow();
  v.LocalConsole().Refresh();
  v.services_ = std::make_unique<DoorServices>(v.Caller(), v.LocalConsole(), v.Env().clock.get(), v.Env().openLine);
  v.Services().ChooseCharset(v.Env().charset);
}

void CheckVisitCanStart(const Visit& v) {
  const CallerInfo& c = v.Caller();
  if (c.haveDoorSys && c.doorSysLines < kDoorSysMinLines) {
    AddExitNote(c.startDir + "DOOR.SYS has " + std::to_string(c.doorSysLines) + " lines; at least " +
                std::to_string(kDoorSysMinLines) + " are needed (52 in the full form)");
    FatalExit("DOOR.SYS is cut short: " + std::to_string(c.doorSysLines) + " lines");
  }
  if (c.haveDoor32Sys && c.door32SysLines < kDoor32SysLines) {
    AddExitNote(c.startDir + "DOOR32.SYS has " + std::to_string(c.door32SysLines) + " lines; " +
                std::to_string(kDoor32SysLines) + " are needed");
    FatalExit("DOOR32.SYS is cut short: " + std::to_string(c.door32SysLines) + " lines");
  }
  // In local mode the sysop is the caller: without a terminal nobody could
  // ever type a key.
  if (c.localMode && v.ScreenOpen() && !v.LocalConsole().HasTerminal()) {
    AddExitNote(std::string("Local mode (") +
                (c.haveDoorSys     ? std::string("COM0: in DOOR.SYS")
                 : c.haveDoor32Sys ? std::string("comm type 0 in DOOR32.SYS")
                                   : "no DOOR.SYS or DOOR32.SYS in " + c.startDir) +
                ") needs a terminal, and standard input and output are not one");
    FatalExit("Local mode needs a terminal");
  }
}

bool OpenCallerLine(Visit& v) {
  CheckVisitCanStart(v);
  const Result<void> opened = v.Services().CommInit(kDoorTitle);
  if (opened) return true;
  const char* mxport = std::getenv("MXPORT");
  const std::string named = mxport && *mxport ? std::string("MXPORT=") + mxport
                            : v.Caller().haveDoor32Sys ? "DOOR32.SYS handle " + std::to_string(v.Caller().lineHandle)
                                                     : std::string("standard input and output");
  AddExitNote("Cannot open the caller's line (" + named + "): " + opened.error().message());
  return false;
}

void OpenActivityLog(Visit& v) {
  v.Log().SetUp(v.Caller().node, v.Caller().genPath);
  v.Log().TakeConsoleReport();
  // The door adds to the BBS's log and never makes one: say so when there
  // is none, or the sysop looks for lines that were never written.
  if ((v.Caller().haveDoorSys || v.Caller().haveDoor32Sys) &&
      !LocateBbsFile(v.Caller().genPath, "ACTIVITY." + std::to_string(v.Caller().node)))
    AddExitNote("No activity log: " + v.Log().Path() +
                " does not exist (the door adds to the BBS's log, it never creates one)");
  if (!v.Caller().genPathPlaceholder.empty())
    AddExitNote("DOOR.SYS names the BBS directory as \"" + v.Caller().genPathPlaceholder +
                "\", a DOS path: the drop file's own directory " + v.Caller().genPath + " is used");
}

void OpenPrompts(Visit& v) {
  v.prompts_.emplace(ValueOrEndRun(OpenPromptStore(v.Paths().homeDir)));
  v.promptStoreStep_ = v.Chain().Add("prompt store", [&v] { v.prompts_.reset(); });
}

// Another caller in between starts everyone from nothing.
void ReadNodeSettings(Visit& v) {
  // The settings are written back into the door's directory at the end:
  // one that the BBS's user cannot write would lose them every visit.
  if (::access(v.Paths().homeDir.c_str(), W_OK) != 0) {
    AddExitNote("The door's directory " + v.Paths().homeDir + " cannot be written (" + std::strerror(errno) +
                "): the per-node settings " + NodeSettingsPath(v.Paths().homeDir, v.Caller().node) + " are not kept");
  }
  const NodeSettings s = LoadSettings(v.Paths().homeDir, v.Caller().node, v.Caller().userName);
  v.loop.downloadCounter = s.downloadCounter;
  v.loop.expertMode = s.expertMode;
}

void WriteNodeSettings(Visit& v) {
  // The stored counter moves on by one for a visit that downloaded,
  // however many files it sent (each download already advanced it).
  // A failure stays silent: the log has its last line by now, and a
  // directory the door cannot write was noted at start-up.
  const Result<void> saved = SaveSettings(v.Paths().homeDir, v.Caller().node, v.Caller().userName, v.loop.downloadCounter,
                                          v.Caller().downloadCount != 0 ? 1 : 0, v.loop.expertMode);
  static_cast<void>(saved);
}

}  // namespace mx
