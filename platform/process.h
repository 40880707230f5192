#pragma once
// Running one external program through the shell, the way the door runs its
// archivers and scanners: a command line for /bin/sh -c (or $COMSPEC), a
// chosen current directory, a session of its own without a controlling
// terminal, standard input from /dev/null, standard output and error to one
// descriptor the caller names, and nothing else inherited. While it runs, a
// callback is polled so that the caller can end it (carrier lost, time up);
// ending it ends its whole process group. A ChildProcess never outlives its
// owner: the destructor ends and reaps whatever is still running.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/owned_fd.h"

namespace mx {

// Wraps a value in single quotes for a POSIX shell; a ' inside becomes '\''.
// The result is always exactly one shell word with the value's bytes.
std::string ShellQuote(std::string_view value);

// The shell that runs command lines: $COMSPEC when set and not empty, else
// /bin/sh. Both are called as <shell> -c <line>.
std::string CommandShell();

struct ProcessResult {
  enum class Status {
    NotStarted,  // fork or exec failed (the shell does not exist, ...)
    Exited,      // ended on its own with `code`
    Signalled,   // killed by signal `signal` (not by us)
    Stopped,     // ended by us because the poll callback asked for it
  };
  Status status = Status::NotStarted;
  int code = -1;    // exit code when Exited
  int signal = 0;   // signal number when Signalled (or what finally ended it when Stopped)
  int error = 0;    // errno when NotStarted

  bool Ran() const { return status != Status::NotStarted; }
  bool ExitedWith(int c) const { return status == Status::Exited && code == c; }
};

struct ProcessOptions {
  std::string shell;       // empty: CommandShell()
  std::string directory;   // current directory of the child; empty: ours
  int outputFd = -1;       // becomes the child's fd 1 and 2; -1: /dev/null
  std::chrono::milliseconds pollEvery{100};  // how often keepRunning is asked
  std::chrono::milliseconds grace{500};      // between SIGTERM and SIGKILL when stopping
  // Asked about every pollEvery while the child runs; false ends the child's
  // process group. It may also throw: the child is then ended before the
  // exception leaves RunProcess.
  std::function<bool()> keepRunning;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ~ChildProcess();

  // Starts `line` through the shell. False when it could not start (Error()
  // tells why); nothing is left running then.
  bool Start(std::string_view line, const ProcessOptions& options);

  pid_t Pid() const { return pid_; }
  bool Running() const { return pid_ > 0; }
  int Error() const { return error_; }

  // Waits up to `timeout` (none: for ever) for the child to end. True when
  // it has ended; the result is then in `result`.
  bool Wait(std::optional<std::chrono::milliseconds> timeout, ProcessResult& result);

  // Ends the child's whole process group: SIGTERM, then SIGKILL after
  // `grace` to whatever of the group is still there (a program that
  // outlives the shell leading the group gets the same grace to remove its
  // temporary files). Reaps it. Status becomes Stopped.
  ProcessResult Stop(std::chrono::milliseconds grace);

 private:
  void Reset();
  ProcessResult Reap(int wstatus);
  // True when the child is a zombie (not reaped) within `timeout` (none:
  // for ever).
  bool WaitForExit(std::optional<std::chrono::milliseconds> timeout);

  pid_t pid_ = -1;
  OwnedFd pidfd_;
  int error_ = 0;
  std::chrono::milliseconds grace_{500};  // the started options' grace, for the destructor's stop
};

// Runs `line` to its end (or until keepRunning says stop) and reports how it
// ended.
ProcessResult RunProcess(std::string_view line, const ProcessOptions& options);

}  // namespace mx
