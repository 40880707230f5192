#include "child_run.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace mx::test {
namespace {

void ReadAvailable(int& fd, std::string& into) {
  char buf[4096];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) {
    into.append(buf, static_cast<std::size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    close(fd);
    fd = -1;
  }
}

ChildResult Run(const std::function<void()>& inChild, const ChildControl& control) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    inChild();
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  ChildResult result;
  auto isReady = [&] {
    return result.out.find(control.waitFor) != std::string::npos && (!control.readyWhen || control.readyWhen());
  };
  bool ready = control.waitFor.empty() && !control.readyWhen;
  if (ready && control.onReady) control.onReady(pid);
  auto deadline = std::chrono::steady_clock::now() + control.timeout;
  int fds[2] = {out[0], err[0]};
  while (fds[0] >= 0 || fds[1] >= 0) {
    struct pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    if (left <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(p, 2, ready ? left : std::min(left, 20)) < 0 && errno != EINTR) break;
    if (p[0].revents) ReadAvailable(fds[0], result.out);
    if (p[1].revents) ReadAvailable(fds[1], result.err);
    if (!ready && isReady()) {
      ready = true;
      if (control.onReady) control.onReady(pid);
    }
  }
  for (int fd : fds) {
    if (fd >= 0) close(fd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.killedBy = WTERMSIG(status);
  return result;
}

}  // namespace

ChildResult RunInChild(const std::function<int()>& body, const ChildControl& control) {
  return Run(
      [&body] {
        int code = body();
        std::fflush(nullptr);
        _exit(code);
      },
      control);
}

ChildResult RunProgram(const std::vector<std::string>& args, const std::string& cwd, const ChildControl& control) {
  return Run(
      [&] {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
      },
      control);
}

PipedRun RunPiped(const std::vector<std::string>& args, bool keepOutput) {
  PipedRun run;
  int fds[2];
  if (args.empty() || pipe2(fds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return run;
  }
  char buf[65536];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR);) {
    if (n <= 0) continue;
    run.outBytes += static_cast<std::size_t>(n);
    if (keepOutput) run.out.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  const int status = WaitExit(pid);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.exitCode = status < 128 ? status : -1;
  return run;
}

pid_t SpawnOnLine(const std::vector<std::string>& args, int line, const std::string& cwd, bool asTerminal) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (asTerminal) ioctl(line, TIOCSCTTY, 0);
    dup2(line, 0);
    dup2(line, 1);
    dup2(devnull, 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (devnull >= 0) close(devnull);
  return pid;
}

int WaitExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int WaitExitOrEnd(pid_t pid, std::chrono::milliseconds grace) {
  const auto until = std::chrono::steady_clock::now() + grace;
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= until) break;
    poll(nullptr, 0, 5);
  }
  kill(-pid, SIGTERM);
  return WaitExit(pid);
}

}  // namespace mx::test
