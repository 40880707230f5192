// The commands of marking and downloading: M, U, C, E, S and D.
#include "door/core/commands.h"
#include "door/transfer/download.h"
#include "door/transfer/mark_list.h"
#include "shared/exit_status.h"

namespace mx {

// An error the marks or the download hand up ends the visit here.
void MarkCommand(ArchiveView& view, const CommandLine& command) { ValueOrEndRun(MarkFiles(view, command.argument)); }

void UnmarkCommand(ArchiveView& view, const CommandLine& command) {
  ValueOrEndRun(UnmarkFiles(view, command.argument));
}

void ClearMarksCommand(ArchiveView& view, const CommandLine& command) {
  ValueOrEndRun(ClearMarks(view, command.argument));
}

void EditMarksCommand(ArchiveView& view, const CommandLine& command) {
  std::string argument = command.argument;
  ValueOrEndRun(EditMarks(view, argument, false));
}

void StandingCommand(TransferContext& c, const CommandLine&) { ShowStanding(c.io, c.download.caller); }

void DownloadFilesCommand(TransferContext& c, const CommandLine& command) {
  if (!c.mayDownload) {
    c.io.ShowError("Sorry, downloading is not available at your security level.");
    return;
  }
  ValueOrEndRun(DownloadCommand(c.download, command.argument));
}

}  // namespace mx
