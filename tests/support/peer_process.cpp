#include "peer_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace mx::test {

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string full = (dir.empty() ? "." : dir) + "/" + name;
    if (access(full.c_str(), X_OK) == 0) return full;
  }
  return {};
}

PeerProcess::PeerProcess(const std::vector<std::string>& argv, int lineFd, const std::string& dir,
                         std::chrono::seconds timeout, bool controllingTerminal) {
  const std::string program = FindProgram(argv.at(0));
  const std::string timeoutProgram = FindProgram("timeout");
  if (program.empty() || timeoutProgram.empty()) {
    ADD_FAILURE() << "peer program " << (program.empty() ? argv[0] : "timeout")
                  << " not found: install it (scripts/test.sh installs the listed packages)";
    return;
  }
  log_ = dir + "/." + argv[0] + ".stderr";
  std::vector<std::string> full = {timeoutProgram, "-s", "KILL", std::to_string(timeout.count()), program};
  full.insert(full.end(), argv.begin() + 1, argv.end());
  std::vector<char*> args;
  for (auto& a : full) args.push_back(a.data());
  args.push_back(nullptr);

  // Whatever the peer's group leaves behind is re-parented to this process,
  // so the test can reap it and see that nothing is left.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  pid_ = fork();
  if (pid_ == 0) {
    setsid();
    if (controllingTerminal) ioctl(lineFd, TIOCSCTTY, 0);
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int err = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(lineFd, 0);
    dup2(lineFd, 1);
    if (err >= 0) dup2(err, 2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    signal(SIGPIPE, SIG_DFL);
    execv(args[0], args.data());
    _exit(127);
  }
  if (pid_ < 0) ADD_FAILURE() << "fork failed";
}

PeerProcess::~PeerProcess() { Kill(); }

void PeerProcess::Kill() {
  if (pid_ <= 0) return;
  kill(-pid_, SIGKILL);
  if (!status_) {
    int st = 0;
    while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    status_ = 128 + SIGKILL;
  }
  // The group's other members die with the signal; give the kernel a moment.
  for (int i = 0; i < 100 && GroupAlive(); ++i) usleep(10000);
}

std::optional<int> PeerProcess::Wait(std::chrono::milliseconds wait) {
  if (status_ || pid_ <= 0) return status_;
  const auto end = std::chrono::steady_clock::now() + wait;
  for (;;) {
    int st = 0;
    const pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void PeerProcess::Signal(int sig) {
  if (pid_ > 0) kill(-pid_, sig);
}

bool PeerProcess::GroupAlive() const {
  if (pid_ <= 0) return false;
  // Reap members that already ended (the leader only once Wait saw it).
  int st = 0;
  if (status_)
    while (waitpid(-pid_, &st, WNOHANG) > 0) {
    }
  return kill(-pid_, 0) == 0;
}

std::string PeerProcess::Log() const {
  std::ifstream in(log_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace mx::test
