#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <utility>

namespace mx {

std::string ShellQuote(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '\'';
  for (char c : value) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string CommandShell() {
  const char* comspec = std::getenv("COMSPEC");
  if (comspec != nullptr && *comspec != '\0') return comspec;
  return "/bin/sh";
}

namespace {

// Descriptors the parent prepares for the child are moved to 10 or above so
// that the child's dup2 onto 0..3 can never overwrite one of them.
constexpr int kHighFd = 10;

OwnedFd DupHigh(int fd) { return OwnedFd(fcntl(fd, F_DUPFD_CLOEXEC, kHighFd)); }

int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

using std::chrono::milliseconds;
using Steady = std::chrono::steady_clock;

// The wait between two looks at a child without a pidfd.
constexpr milliseconds kLookEvery(10);

void Pause(milliseconds wait) {
  timespec ts{static_cast<time_t>(wait.count() / 1000), static_cast<long>(wait.count() % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// True while a process other than a zombie is in process group `group`.
// (kill(-group, 0) cannot tell: the leader stays a group member as a zombie
// until it is reaped, and it is kept unreaped so that the group id cannot be
// reused meanwhile.)
bool GroupHasLiveMember(pid_t group) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return false;
  bool live = false;
  while (!live) {
    const dirent* e = ::readdir(proc);
    if (e == nullptr) break;
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    char path[300];
    std::snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) continue;
    buf[n] = '\0';
    // "pid (name) state ppid pgrp ...": the name may hold anything, so the
    // fields are read after its last ")".
    const char* close = std::strrchr(buf, ')');
    char state = 0;
    long ppid = 0, pgrp = 0;
    if (close != nullptr && std::sscanf(close + 1, " %c %ld %ld", &state, &ppid, &pgrp) == 3) {
      live = pgrp == group && state != 'Z' && state != 'X';
    }
  }
  ::closedir(proc);
  return live;
}

// Everything the child does between fork and exec: only async-signal-safe
// calls, on values prepared before the fork.
[[noreturn]] void ChildAfterFork(const char* shell, char* const argv[], const char* dir, int nullFd,
                                 int outFd, int errPipe, long maxFd, bool searchPath) {
  ::setsid();  // new session: no controlling terminal, own process group

  // The door ignores SIGPIPE and may block signals; the child starts clean.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  int err = 0;
  int reportFd = errPipe;
  if (dir != nullptr && ::chdir(dir) != 0) err = errno;
  if (err == 0 && (::dup2(nullFd, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(outFd, 2) < 0)) {
    err = errno;
  }
  if (err == 0) {
    if (::dup2(errPipe, 3) < 0 || ::fcntl(3, F_SETFD, FD_CLOEXEC) < 0) {
      err = errno;
    } else {
      reportFd = 3;
    }
  }
  if (err == 0) {
    // Nothing else of the door (the caller's line, files, sockets) may reach
    // the child; fd 3 closes itself at exec.
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 4U, ~0U, 0U) != 0)
#endif
    {
      for (long fd = 4; fd < maxFd; ++fd) ::close(static_cast<int>(fd));
    }
    if (searchPath) {
      ::execvp(shell, argv);
    } else {
      ::execv(shell, argv);
    }
    err = errno;
  }
  [[maybe_unused]] ssize_t n = ::write(reportFd, &err, sizeof err);
  ::_exit(127);
}

}  // namespace

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      error_(other.error_),
      grace_(other.grace_) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (Running()) Stop(grace_);
    Reset();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
    error_ = other.error_;
    grace_ = other.grace_;
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  // Also the way out when the poll throws (carrier lost): the same grace.
  if (Running()) Stop(grace_);
  Reset();
}

void ChildProcess::Reset() {
  pidfd_.Reset();
  pid_ = -1;
}

bool ChildProcess::Start(std::string_view line, const ProcessOptions& options) {
  if (Running()) Stop(options.grace);
  Reset();
  error_ = 0;
  grace_ = options.grace;

  // A NUL would cut the line at exec and run something other than what was
  // built (the end of a quoted value cut off): refuse it.
  if (line.find('\0') != std::string_view::npos) {
    error_ = EINVAL;
    return false;
  }
  std::string shell = options.shell.empty() ? CommandShell() : options.shell;
  std::string lineCopy(line);
  std::string dashC = "-c";
  char* argv[] = {shell.data(), dashC.data(), lineCopy.data(), nullptr};
  const char* dir = options.directory.empty() ? nullptr : options.directory.c_str();
  bool searchPath = shell.find('/') == std::string::npos;
  long maxFd = ::sysconf(_SC_OPEN_MAX);
  if (maxFd < 0 || maxFd > 65536) maxFd = 65536;

  OwnedFd nullFd;
  if (OwnedFd raw(::open("/dev/null", O_RDWR | O_CLOEXEC)); raw.valid()) nullFd = DupHigh(raw.get());
  if (!nullFd.valid()) {
    error_ = errno;
    return false;
  }
  OwnedFd outFd = DupHigh(options.outputFd >= 0 ? options.outputFd : nullFd.get());
  int pipeFds[2] = {-1, -1};
  if (!outFd.valid() || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
    error_ = errno;
    return false;
  }
  OwnedFd errRead, errWrite;
  {
    const OwnedFd pipeRead(pipeFds[0]), pipeWrite(pipeFds[1]);
    errRead = DupHigh(pipeRead.get());
    errWrite = DupHigh(pipeWrite.get());
  }
  if (!errRead.valid() || !errWrite.valid()) {
    error_ = errno;
    return false;
  }

  pid_t pid = ::fork();
  if (pid < 0) {
    error_ = errno;
    return false;
  }
  if (pid == 0) {
    ChildAfterFork(shell.c_str(), argv, dir, nullFd.get(), outFd.get(), errWrite.get(), maxFd, searchPath);
  }

  errWrite.Reset();
  int childErr = 0;
  ssize_t n;
  do {
    n = ::read(errRead.get(), &childErr, sizeof childErr);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof childErr)) {
    int st;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    error_ = childErr != 0 ? childErr : ENOEXEC;
    return false;
  }
  pid_ = pid;
  pidfd_.Reset(PidfdOpen(pid));  // none on old kernels: Wait then polls instead
  if (pidfd_.valid()) ::fcntl(pidfd_.get(), F_SETFD, FD_CLOEXEC);
  return true;
}

bool ChildProcess::WaitForExit(std::optional<milliseconds> timeout) {
  if (pidfd_.valid()) {
    pollfd p{pidfd_.get(), POLLIN, 0};
    const int pollTimeout =
        timeout ? static_cast<int>(std::clamp<milliseconds::rep>(timeout->count(), 0, INT_MAX)) : -1;
    for (;;) {
      int r = ::poll(&p, 1, pollTimeout);
      if (r > 0) return true;
      if (r == 0) return false;
      if (errno != EINTR) break;  // fall back to polling below
    }
  }
  milliseconds waited(0);
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid_) {
      return true;
    }
    if (timeout && waited >= *timeout) return false;
    Pause(kLookEvery);
    waited += kLookEvery;
  }
}

ProcessResult ChildProcess::Reap(int wstatus) {
  ProcessResult r;
  if (WIFEXITED(wstatus)) {
    r.status = ProcessResult::Status::Exited;
    r.code = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    r.status = ProcessResult::Status::Signalled;
    r.signal = WTERMSIG(wstatus);
  }
  return r;
}

bool ChildProcess::Wait(std::optional<milliseconds> timeout, ProcessResult& result) {
  if (!Running()) return true;
  if (!WaitForExit(timeout)) return false;
  // The leader is a zombie now and still holds its pid, so the group id
  // cannot have been reused: end whatever it left running in its group.
  ::kill(-pid_, SIGKILL);
  int st = 0;
  while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
  }
  result = Reap(st);
  Reset();
  return true;
}

ProcessResult ChildProcess::Stop(milliseconds grace) {
  ProcessResult r;
  if (!Running()) return r;
  // The child leads its own group (setsid); the pid itself is signalled as
  // well so that it ends even if that ever failed.
  ::kill(-pid_, SIGTERM);
  ::kill(pid_, SIGTERM);
  // The grace is for the whole group: the shell leading it usually goes at
  // once, while the archiver it started still removes its temporary file.
  grace = std::max(grace, milliseconds(0));
  const Steady::time_point until = Steady::now() + grace;
  const bool leaderGone = WaitForExit(grace);
  while (leaderGone && Steady::now() < until && GroupHasLiveMember(pid_)) Pause(kLookEvery);
  if (!leaderGone) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    WaitForExit(std::nullopt);
  }
  ::kill(-pid_, SIGKILL);
  int st = 0;
  while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
  }
  r = Reap(st);
  r.status = ProcessResult::Status::Stopped;
  Reset();
  return r;
}

ProcessResult RunProcess(std::string_view line, const ProcessOptions& options) {
  ChildProcess child;
  ProcessResult result;
  if (!child.Start(line, options)) {
    result.error = child.Error();
    return result;
  }
  const milliseconds pollEvery = options.pollEvery > milliseconds(0) ? options.pollEvery : milliseconds(100);
  for (;;) {
    if (child.Wait(pollEvery, result)) return result;
    // An exception from the callback unwinds through ~ChildProcess, which
    // ends the child's group first.
    if (options.keepRunning && !options.keepRunning()) return child.Stop(options.grace);
  }
}

}  // namespace mx
