// The commands of the archive view: listing, stepping into a nested archive
// and back out, and the sysop's add and delete.
#include "door/archive/archive_operations.h"
#include "door/core/commands.h"
#include "door/core/visit.h"
#include "shared/prompt_numbers.h"

namespace mx {
void ListCommand(Visit& v, const CommandLine& command) {
  v.archive->ListArchive(command.argument, !v.expertMode);
}

void NestedArchiveCommand(Visit& v, const CommandLine& command) { v.archive->OpenNested(command.argument); }

void PreviousArchiveCommand(Visit& v, const CommandLine&) { v.archive->ReturnToPrevious(); }

void AddFileCommand(Visit& v, const CommandLine& command) {
  // A path of the file system: as it was typed.
  AddToArchive(*v.archive, command.typedArgument);
}

void DeleteFilesCommand(Visit& v, const CommandLine& command) {
  std::string spec = command.argument;
  if (v.archive->AskFileSpec(spec, kDeleteSpecPrompt)) DeleteFromArchive(*v.archive, spec);
}

}  // namespace mx
