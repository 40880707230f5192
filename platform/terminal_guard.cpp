#include "platform/terminal_guard.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/tty_mode.h"

namespace mx {
namespace {

// Alternate screen on; leaving undoes it and everything the renderer may
// have changed (colours, hidden cursor, auto-wrap).
constexpr char kEnterSeq[] = "\x1b[?1049h";
constexpr char kLeaveSeq[] = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";

// What a signal handler needs, kept where it can reach it without locks.
struct Saved {
  volatile sig_atomic_t active = 0;  // a guard holds the terminal in raw mode
  int inFd = -1;
  int outFd = -1;
  termios mode{};
};
Saved g_saved;
volatile sig_atomic_t g_resized = 0;
bool g_atexitRegistered = false;

void WriteAll(int fd, const char* s, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    s += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Async-signal-safe: write(), pthread_sigmask() and tcsetattr() only.
void RestoreTerminal() {
  if (!g_saved.active) return;
  g_saved.active = 0;
  WriteAll(g_saved.outFd, kLeaveSeq, sizeof kLeaveSeq - 1);
  SetTtyMode(g_saved.inFd, g_saved.mode);
}

void OnFatalSignal(int sig) {
  const int savedErrno = errno;
  RestoreTerminal();
  errno = savedErrno;
  // SA_RESETHAND put the default action back; let it happen.
  raise(sig);
}

void OnResize(int) { g_resized = 1; }

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS,
                                 SIGXCPU, SIGXFSZ, SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void InstallHandlers() {
  for (int sig : kFatalSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) continue;
    // A handler the program (or a sanitizer) set up stays: it ends the
    // program its own way and the guard's destructor or exit hook runs.
    if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(sig, &sa, nullptr);
  }
  struct sigaction old {};
  if (sigaction(SIGWINCH, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
      old.sa_handler == SIG_DFL) {
    struct sigaction sa {};
    sa.sa_handler = OnResize;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
  }
}

void RemoveHandlers() {
  for (int sig : kFatalSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
        old.sa_handler == OnFatalSignal)
      signal(sig, SIG_DFL);
  }
}

}  // namespace

std::unique_ptr<TerminalGuard> TerminalGuard::Enter(int inFd, int outFd) {
  if (g_saved.active || !isatty(inFd) || !isatty(outFd)) return nullptr;
  termios mode{};
  if (tcgetattr(inFd, &mode) != 0) return nullptr;
  g_saved.inFd = inFd;
  g_saved.outFd = outFd;
  g_saved.mode = mode;
  std::unique_ptr<TerminalGuard> guard(new TerminalGuard(inFd, outFd));
  if (!g_atexitRegistered) {
    std::atexit(RestoreTerminal);
    g_atexitRegistered = true;
  }
  InstallHandlers();
  guard->Resume();
  return guard;
}

void TerminalGuard::Resume() {
  termios raw = g_saved.mode;
  MakeRawMode(raw);
  SetTtyMode(inFd_, raw);
  WriteAll(outFd_, kEnterSeq, sizeof kEnterSeq - 1);
  g_saved.active = 1;
  suspended_ = false;
}

void TerminalGuard::Suspend() {
  RestoreTerminal();
  suspended_ = true;
}

TerminalGuard::~TerminalGuard() {
  RestoreTerminal();
  RemoveHandlers();
}

bool TerminalGuard::TakeResized() {
  if (!g_resized) return false;
  g_resized = 0;
  return true;
}

}  // namespace mx
