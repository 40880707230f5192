// The commands of marking and downloading: M, U, C, E, S and D.
#include "door/core/commands.h"
#include "door/core/visit.h"
#include "door/transfer/download.h"
#include "door/transfer/mark_list.h"
#include "shared/level_set.h"

namespace mx {
namespace {

constexpr std::uint8_t kCtrlX = 24;

DownloadContext MakeDownloadContext(Visit& v) {
  DownloadLine line;
  DoorServices& s = *v.services;
  line.port = s.LocalMode() ? nullptr : s.Line();
  line.clock = &s.Timer().clock();
  line.screen = &v.console->GetScreen();
  Console& console = *v.console;
  line.sysopCancel = [&console] {
    while (console.KeyPressed()) {
      auto key = console.ReadKey();
      if (key && key->ch == kCtrlX) return true;
    }
    return false;
  };
  line.secondsLeft = [&s] { return s.Timer().SecondsLeft(); };
  line.showScreen = [&s](bool force) { s.RefreshLocal(force); };
  return DownloadContext{*v.archive, v.caller, v.config, v.downloadCounter, v.chain, std::move(line)};
}

}  // namespace

void MarkCommand(Visit& v, const CommandLine& command) { MarkFiles(*v.archive, command.argument); }

void UnmarkCommand(Visit& v, const CommandLine& command) { UnmarkFiles(*v.archive, command.argument); }

void ClearMarksCommand(Visit& v, const CommandLine& command) { ClearMarks(*v.archive, command.argument); }

void EditMarksCommand(Visit& v, const CommandLine& command) {
  std::string argument = command.argument;
  EditMarks(*v.archive, argument, false);
}

void StandingCommand(Visit& v, const CommandLine&) { ShowStanding(v.io(), v.caller); }

void DownloadFilesCommand(Visit& v, const CommandLine& command) {
  if (!v.mayDownload) {
    v.io().ShowError("Sorry, downloading is not available at your security level.");
    return;
  }
  DownloadContext context = MakeDownloadContext(v);
  DownloadCommand(context, command.argument);
}

}  // namespace mx
