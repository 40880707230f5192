#pragma once
// The sysop's console: where the banner, the prompt-store export/import
// progress and the status report go. That is standard output, except while
// the caller's line is standard output (a door started on a pty or socket):
// then standard error, so nothing meant for the sysop reaches the caller.
#include <cstdio>
#include <string_view>

namespace mx {

// Gives standard output a buffer of its own before anything is written, so
// the first line printed does not allocate (the status report compares heap
// use against the start).
void PrepareConsole();

std::FILE* ConsoleStream();

// Called by the line layer when it takes standard output for the caller;
// stays in force to the end of the run (the status report comes after the
// line is closed, and stdout still leads to the caller).
void RouteConsoleToStderr();
// Back to standard output (tests).
void RouteConsoleToStdout();

// Where the console's lines go while every stream of the process leads to
// the caller (standard error is the caller's line too): one call a line,
// without its line end; empty lines are left out. Stays in force to the
// end of the run.
using ConsoleLineSink = void (*)(std::string_view line);
void RouteConsoleToSink(ConsoleLineSink sink);

}  // namespace mx
