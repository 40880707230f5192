#pragma once
// Runs a piece of the door in a child process, for tests of things that are
// process-wide (exit status, signals, the current directory, exit codes).
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace mx::test {

struct ChildResult {
  int exitCode = -1;     // exit status, or -1 when the child was killed
  int killedBy = 0;      // signal that killed it
  std::string out;       // everything written to standard output
  std::string err;       // everything written to standard error
};

// Hooks the parent into a running child: onReady is called once when the
// child's standard output first holds `waitFor` and `readyWhen` (checked
// every 20 ms) answers true; at once when neither is set.
struct ChildControl {
  std::string waitFor;
  std::function<bool()> readyWhen;
  std::function<void(pid_t)> onReady;
  std::chrono::milliseconds timeout = std::chrono::seconds(20);  // the child is killed after this
};

// Forks; the child runs `body` with stdout and stderr on pipes and exits
// with its result.
ChildResult RunInChild(const std::function<int()>& body, const ChildControl& control = {});

// Runs a program with `args` (args[0] is the program path) in `cwd`.
ChildResult RunProgram(const std::vector<std::string>& args, const std::string& cwd,
                       const ChildControl& control = {});

// A program found on PATH (args[0]), started with posix_spawn (no copy of
// a large calling process) with its standard output on a pipe read back to
// the end, and timed from the start to its exit.
struct PipedRun {
  int exitCode = -1;  // -1 when it could not start or was killed
  double seconds = 0;
  std::size_t outBytes = 0;
  std::string out;  // only with keepOutput
};
PipedRun RunPiped(const std::vector<std::string>& args, bool keepOutput = true);

// Starts a program found on PATH in its own session, in `cwd`, with `line`
// as standard input and output (and, with `asTerminal`, as its controlling
// terminal: a pty slave) and standard error to /dev/null; the caller waits
// for it.
pid_t SpawnOnLine(const std::vector<std::string>& args, int line, const std::string& cwd, bool asTerminal = false);
// Waits for a child; its exit status, or 128 + the signal that killed it.
int WaitExit(pid_t pid);
// Waits up to `grace` for a child started by SpawnOnLine, then ends its
// session (SIGTERM to its process group) and waits for it; its exit status,
// or 128 + the signal. For a receiver that lingers after a sender which
// already finished (rz waiting for an "OO" that sz flushed away).
int WaitExitOrEnd(pid_t pid, std::chrono::milliseconds grace);

}  // namespace mx::test
