// The commands of the archive view: listing, stepping into a nested archive
// and back out, and the sysop's add and delete.
#include "door/archive/archive_operations.h"
#include "door/core/commands.h"
#include "door/records/prompt_numbers.h"
#include "shared/exit_status.h"

namespace mx {
// An error the view hands up ends the visit here.
void ListCommand(ViewContext& c, const CommandLine& command) {
  ValueOrEndRun(c.view.ListArchive(command.argument, !c.expertMode));
}

void NestedArchiveCommand(ViewContext& c, const CommandLine& command) {
  ValueOrEndRun(c.view.OpenNested(command.argument));
}

void PreviousArchiveCommand(ViewContext& c, const CommandLine&) { ValueOrEndRun(c.view.ReturnToPrevious()); }

void AddFileCommand(ViewContext& c, const CommandLine& command) {
  // A path of the file system: as it was typed.
  ValueOrEndRun(AddToArchive(c.view, command.typedArgument));
}

void DeleteFilesCommand(ViewContext& c, const CommandLine& command) {
  std::string selection = command.argument;
  if (ValueOrEndRun(c.view.AskSelection(selection, kDeleteSelectionPrompt))) {
    ValueOrEndRun(DeleteFromArchive(c.view, selection));
  }
}

}  // namespace mx
