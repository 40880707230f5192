#pragma once
// What the visit's commands run on: the archive view with the visit's
// prompts, log, configuration and work directory, and the hook through
// which every external program runs.
#include "door/archivers/run_command.h"

namespace mx {

class Visit;

// RunCommand in the work directory, its output on the sysop's terminal when
// there is one; the line and the caller's time are watched while the
// program runs (carrier loss or the end of the time ends it, and the visit).
CommandHook VisitCommandHook(Visit& visit);

// The archive view of the visit, on the door's file argument.
void StartArchiveView(Visit& visit);

// The end of the visit's archive view: ExtractedFiles and the listing cache
// deleted, then whatever the archivers left in the work directory.
void CleanUpArchiveView(Visit& visit);

}  // namespace mx
