#include "door/core/start_up.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "door/core/command_line.h"
#include "door/core/direct_view.h"
#include "door/core/visit.h"
#include "door/core/visit_exec.h"
#include "door/core/visit_steps.h"
#include "door/core/work_dir.h"
#include "door/records/prompt_store.h"
#include "door/records/user_record.h"
#include "door/services/activity_log.h"
#include "platform/end_signal.h"
#include "shared/console_stream.h"
#include "shared/exit_frame.h"
#include "shared/exit_status.h"
#include "shared/file_utils.h"
#include "shared/home_dir.h"

namespace mx {
namespace {

// A command-line form's failure: a fault ends the run; a missing source
// has been told on the console and the run ends normally.
void EndOnFault(const Result<void>& done) {
  if (!done && done.error().fault()) EndRun(done.error());
}

void NoteUnusableTarget(const std::string& target) {
  // In local mode "File not found" shows on the screen the door is about
  // to give back: the reason goes to the console report and the log,
  // which stay readable after it.
  struct stat st {};
  std::string why;
  if (::stat(target.c_str(), &st) != 0)
    why = std::strerror(errno);
  else if (S_ISDIR(st.st_mode))
    why = "a directory";
  else if (S_ISREG(st.st_mode) && st.st_size == 0)
    why = "empty";
  if (!why.empty()) AddExitNote("The file to look into, " + target + ", is not there to read: " + why);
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
  FatalExit(v.Caller().localMode ? EndSignalStatus() : std::string_view("Loss of Carrier"));
}

int RunDoor(const std::vector<std::string>& args, const DoorEnv& env, const VisitBody& body) {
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
    Visit visit(frame.chain(), args, env);
    frame.RunBody([&visit, &body] { StartVisit(visit, body); });
    // The visit's steps run while the visit still exists ...
    frame.RunSteps();
  }
  // ... and the report after it is gone, so MemDif sees what was not freed.
  return frame.Finish();
}

void StartVisit(Visit& v, const VisitBody& body) {
  // Module start-up. The drop files are read relative to the start directory.
  v.paths_.startDir = CurrentDir();
  ReadCaller(v);

  v.paths_.homeDir = v.Env().homeDir;

  // The forms without a caller: console only, the line is never touched.
  switch (ClassifyCommandLine(v.Args())) {
    case CommandLineForm::Banner:
      PrintBanner(ConsoleStream());
      return;
    case CommandLineForm::Help:
    case CommandLineForm::Version:
      return;  // answered before the visit (RunDoor)
    case CommandLineForm::Export:
      EndOnFault(ExportPrompts(ConsoleStream(), "."));  // MXTEXT.DAT -> MXTEXT.ASC
      return;
    case CommandLineForm::Import:
      EndOnFault(ImportPrompts(ConsoleStream(), "."));  // MXTEXT.ASC -> MXTEXT.DAT
      return;
    case CommandLineForm::Target:
      break;
  }

  // The BBS's hand-over file of the last call is stale now.
  DeleteFileQuiet("VIEWCOMP.DAT");

  OpenLocalScreen(v);
  v.run_ = VisitCommandHook(v);
  v.mainShutdown_ = v.Chain().Add("main shutdown", [&v] { MainShutdown(v); });
  CheckEndSignal(v);

  if (!OpenCallerLine(v)) {
    SetExitStatus("Cannot initialize communications");
    return;
  }
  v.progress_.commOpen = true;
  CheckEndSignal(v);

  OpenActivityLog(v);
  v.progress_.logReady = true;
  OpenPrompts(v);

  v.config_ = ValueOrEndRun(readDoorConfig(v.Paths().homeDir));
  EnterWorkDir(v.paths_, v.Config().workDir, static_cast<int>(v.Caller().node));
  CheckEndSignal(v);

  // From here the work directory is current: a relative name given by the
  // BBS still means the file beside the directory the door started in.
  v.targetFile_ = ResolveTargetFile(v.Args().front(), v.Paths().startDir);
  if (v.Caller().localMode) NoteUnusableTarget(v.TargetFile());

  ReadNodeSettings(v);
  v.progress_.settingsRead = true;
  CheckEndSignal(v);

  if (body(v) == LoopEnd::NotAnArchive) DirectView(v);
  CheckEndSignal(v);
}

void MainShutdown(Visit& v) {
  // A visit that ended before the log was set up (the line would not open)
  // still tells the sysop's log why.
  if (!v.progress_.logReady) {
    OpenActivityLog(v);
    v.progress_.logReady = true;
  }
  std::string_view notes = ExitNotes();
  while (!notes.empty()) {
    const std::size_t end = std::min(notes.find('\n'), notes.size());
    for (const std::string& piece : WrapForLog(notes.substr(0, end))) v.Log().LogActivity(piece);
    notes.remove_prefix(std::min(end + 1, notes.size()));
  }
  // A board without Wildcat files keeps its own counts: one plain line
  // says the door left them alone (the status stays the visit's own).
  if (UserRecordLeftAlone(v.Caller())) v.Log().LogActivity(kNoUserRecordLogLine);
  v.Log().LogActivity(ExitStatusText());
  CleanUpArchiveView(v);
  if (v.progress_.commOpen) {
    v.progress_.commOpen = false;
    v.Services().CommDone();
  }
  LeaveWorkDir(v.paths_);
  // Written only when it was read: a visit that ended earlier must not
  // overwrite the last caller's saved settings with defaults.
  if (v.progress_.settingsRead) WriteNodeSettings(v);
}

}  // namespace mx
