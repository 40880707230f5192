#pragma once
// The door from start to exit: module start-up, the command-line forms, the
// start-up sequence up to the command loop, and the shutdown steps that run
// however the visit ends.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "door/core/command_loop.h"
#include "door/core/door_env.h"

namespace mx {

class Visit;

// What the visit does once start-up is through: the command loop in the
// door (NotAnArchive: the file is then shown directly); a test program puts
// in a script of its own.
using VisitBody = std::function<LoopEnd(Visit& visit)>;

// The whole run; returns the exit code: 0 for every orderly end (FatalExit
// included), the fault's code after a run-time fault. `env` and `args`
// must outlive the call (they are built before the heap figure is taken).
int RunDoor(const std::vector<std::string>& args, const DoorEnv& env, const VisitBody& body = CommandLoop);

// The start-up sequence, through the body or the direct view. Ends by
// returning, by FatalExit or by an exception.
void StartVisit(Visit& visit, const VisitBody& body);

// Undoes what start-up got as far as: the exit status to the activity log,
// archive cleanup, the line closed, the work directory left and removed,
// the per-node settings written.
void MainShutdown(Visit& visit);

// The file argument as a path that still holds once the work directory is
// current: relative names are taken from the start directory.
std::string ResolveTargetFile(const std::string& arg, const std::string& startDir);

// A sysop's note as activity log lines: broken after a blank so that each
// piece fits the log's message width, never cut inside a word or path
// unless a word alone is longer.
std::vector<std::string> WrapForLog(std::string_view text);

// FatalExit when SIGHUP or SIGTERM asked the run to end. With a caller on
// the line both mean the line is gone ("Loss of Carrier": a BBS or socat
// hanging up sends SIGTERM), as the carrier check says; a local visit tells
// the two apart.
void CheckEndSignal(const Visit& visit);

}  // namespace mx
