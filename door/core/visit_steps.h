#pragma once
// The modules' parts of the start-up sequence (start_up.cpp fixes the
// order), each on the visit it sets up; shutdown undoes them in reverse.
#include <string>

namespace mx {

class Visit;

// Drop files, environment and profile into Visit::caller; registers the
// user-record step that writes the caller's downloads back at the end.
void ReadCaller(Visit& visit);

// The sysop's screen, cleared in light grey on black, and the services the
// commands talk to the caller through (on the environment's console, clock
// and line opener).
void OpenLocalScreen(Visit& visit);

// What must hold before the line is opened: a DOOR.SYS that is not cut
// short, and a terminal for a local visit. FatalExit with a note otherwise.
void CheckVisitCanStart(const Visit& visit);

// Opens the caller's line and starts the visit timer; false, with a note
// for the sysop, when the line cannot be opened.
bool OpenCallerLine(Visit& visit);

// The BBS's activity log for the caller's node (a note when it is missing).
void OpenActivityLog(Visit& visit);

// The prompt store of the door's directory (fatal on failure); registers
// its close.
void OpenPrompts(Visit& visit);

// The caller's download counter and expert mode from their last visit on
// this node, and back at the end.
void ReadNodeSettings(Visit& visit);
void WriteNodeSettings(Visit& visit);

}  // namespace mx
