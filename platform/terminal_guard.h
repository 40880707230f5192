#pragma once
// Holds the sysop's terminal in the mode the local screen needs (raw input,
// the alternate screen) and gives it back as it was however the program
// ends: on destruction, at exit(), and on a fatal signal (SIGSEGV, SIGABRT,
// SIGTERM ... whose handling the program left at the default), where only
// async-signal-safe calls restore it before the signal takes its course.
//
// One guard is active at a time.
#include <termios.h>

#include <memory>

namespace mx {

class TerminalGuard {
 public:
  // Takes over the terminal on inFd (input) and outFd (output). Empty when
  // either is not a terminal, or another guard is active.
  static std::unique_ptr<TerminalGuard> Enter(int inFd, int outFd);
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  // Gives the terminal back while an external program uses it; Resume takes
  // it again (the caller repaints the screen afterwards).
  void Suspend();
  void Resume();
  bool Suspended() const { return suspended_; }

  // True once the terminal was resized since the last call.
  static bool TakeResized();

 private:
  TerminalGuard(int inFd, int outFd) : inFd_(inFd), outFd_(outFd) {}
  int inFd_, outFd_;
  bool suspended_ = false;
};

}  // namespace mx
