#include "door/core/visit_exec.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "door/core/visit.h"
#include "shared/exit_status.h"

namespace mx {
namespace {

// The local screen as it was before a program ran, for the runs that keep it.
struct SavedScreen {
  std::optional<Screen::Block> cells;
  ScreenPos cursor;
};

// What a program writes (an archiver's banner, warnings, a scanner's
// report) comes through a pipe onto the local screen, inside the door's own
// display: never onto the terminal itself, where it would stay after the
// door leaves, or reach whoever sits at a pty the door runs on.
struct CapturedOutput {
  CapturedOutput() {
    int fds[2];
    // Only the door's end is non-blocking: the program's writes wait while
    // the pipe is full, as they would on a slow terminal.
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      read = OwnedFd(fds[0]);
      write = OwnedFd(fds[1]);
      ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    }
  }
  // Moves what arrived onto the local screen.
  void Show(Console& console) {
    if (!read.valid()) return;
    char buf[4096];
    bool any = false;
    for (int rounds = 0; rounds < 64; ++rounds) {
      const ssize_t n = ::read(read.get(), buf, sizeof buf);
      if (n <= 0) break;
      std::string text;
      for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] == '\n' && !lastWasCr) text += '\r';
        lastWasCr = buf[i] == '\r';
        text += buf[i];
      }
      console.Ansi().Write(text);
      any = true;
    }
    if (any) console.Refresh();
  }
  OwnedFd read, write;
  bool lastWasCr = false;
};

RunSettings VisitRunSettings(Visit& v) {
  RunSettings s;
  auto saved = std::make_shared<SavedScreen>();
  auto output = std::make_shared<CapturedOutput>();
  s.workDir = v.Paths().workDir;
  s.sysopTerminalFd = output->write.valid() ? output->write.get() : -1;
  s.keepRunning = [&v, output] {
    if (v.ScreenOpen()) output->Show(v.LocalConsole());
    // Ends the visit (and through it the program) as a key wait would.
    v.Io().CheckCarrier(true);
    if (v.Services().Timer().Expired()) FatalExit("Time Expired");
    // Counted from the key wait that started the command, as in a key wait:
    // a program that hangs does not hold the node for the rest of the time.
    if (!v.Caller().localMode && v.Services().Timer().Inactive()) FatalExit("Inactivity");
    return true;
  };
  s.before = [&v, saved](bool saveScreen) {
    Screen& screen = v.LocalConsole().GetScreen();
    if (saveScreen) {
      saved->cells = screen.SaveBlock(screen.Whole());
      saved->cursor = screen.Cursor();
    }
    screen.SetAttr(0x0F);
    screen.ClearWindow();
    v.Io().CommSuspend();
    v.LocalConsole().Refresh();
  };
  s.after = [&v, saved, output](bool saveScreen) {
    output->Show(v.LocalConsole());
    v.Io().CommResume();
    Screen& screen = v.LocalConsole().GetScreen();
    if (saveScreen && saved->cells) {
      screen.RestoreBlock(*saved->cells);
      screen.SetCursor(saved->cursor);
      saved->cells.reset();
    }
    v.LocalConsole().Refresh();
  };
  s.showError = [&v](std::string_view message) { v.Io().ShowError(message); };
  return s;
}

}  // namespace

CommandHook VisitCommandHook(Visit& v) {
  // The settings are taken at each run: the work directory is entered only
  // after the hook is set.
  return [&v](std::string_view line, bool saveScreen) { return v.Env().runProgram(VisitRunSettings(v), line, saveScreen); };
}

void StartArchiveView(Visit& v) {
  ArchiveViewSettings s;
  s.workDir = v.Paths().workDir;
  s.prompt = [&v](int n) { return v.Prompts().GetPrompt(n); };
  s.logActivity = [&v](std::string_view message) {
    if (v.LogReady() && !message.empty()) v.Log().LogActivity(message);
  };
  s.run = [&v](std::string_view line, bool saveScreen) { return v.ProgramHook()(line, saveScreen); };
  s.config = &v.Config();
  s.expertMode = [&v] { return v.loop.expertMode; };
  v.loop.archive = std::make_unique<ArchiveView>(v.Io(), std::move(s));
  v.loop.archive->SetTargetFile(v.TargetFile());
}

void CleanUpArchiveView(Visit& v) {
  if (v.loop.archive) {
    v.loop.archive->Cleanup();
    v.loop.archive.reset();
  }
  // Only the visit's own directory, and only once it was entered: never
  // whatever directory happens to be current.
  if (v.Paths().workDirEntered && !v.Paths().workDir.empty()) EmptyWorkDir(v.Paths().workDir);
}

}  // namespace mx
