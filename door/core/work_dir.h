#pragma once
// The per-node work directory MX$WORK.<node>: everything the door makes for
// a caller lives there, and it is the current directory from configuration
// loading until shutdown.
#include <string>
#include <string_view>

namespace mx {

struct DoorPaths;

// base + "/" (unless base ends with one) + "MX$WORK." + node; an empty base
// means `currentDir`.
std::string WorkDirPath(std::string_view base, std::string_view currentDir, int node);

// Remembers the current directory as startDir, creates the work directory
// (an existing one is fine), locks it and makes it current; FatalExit with
// "Unable to enter work directory" when that fails, and with "Work
// directory in use by another visit" when a running visit holds its lock.
void EnterWorkDir(DoorPaths& paths, std::string_view base, int node);

// Back to startDir, the work directory removed and its lock released; both
// errors ignored (the directory stays while files remain in it).
void LeaveWorkDir(DoorPaths& paths);

}  // namespace mx
