#pragma once
// A real protocol peer (rz, rx, gkermit ...) run for a test: under
// `timeout`, in its own session and process group, in a given directory,
// with the line as standard input and output and its standard error in a
// log file. The destructor kills the whole group and reaps it, so no test
// leaves a process behind.
#include <chrono>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace mx::test {

class PeerProcess {
 public:
  // Starts `argv` (argv[0] looked up in PATH) with `lineFd` as its standard
  // input and output. Fails the current test (and returns an object that is
  // not Running) when the program is missing.
  // With `controllingTerminal` the line (a pty slave) becomes the peer's
  // controlling terminal, for programs that need one (C-Kermit).
  PeerProcess(const std::vector<std::string>& argv, int lineFd, const std::string& dir,
              std::chrono::seconds timeout, bool controllingTerminal = false);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool Running() const { return pid_ > 0 && !status_; }
  // Waits for the exit; the exit code (128+signal when killed), or nullopt
  // when it was still running after `wait`.
  std::optional<int> Wait(std::chrono::milliseconds wait);
  // Ends the whole group at once and reaps the leader.
  void Kill();
  // Sends a signal to the whole group.
  void Signal(int sig);
  // True while any process of the group is alive (a zombie leader counts
  // until it is reaped by Wait).
  bool GroupAlive() const;
  // What the peer wrote on standard error.
  std::string Log() const;
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string log_;
};

// The full path of a program in PATH, or empty.
std::string FindProgram(const std::string& name);

}  // namespace mx::test
