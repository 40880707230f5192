#pragma once
// Runs a piece of the door in a child process, for tests of things that are
// process-wide (exit status, signals, the current directory, exit codes).
#include <functional>
#include <string>
#include <sys/types.h>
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
  int timeoutMs = 20000;  // the child is killed after this
};

// Forks; the child runs `body` with stdout and stderr on pipes and exits
// with its result.
ChildResult RunInChild(const std::function<int()>& body, const ChildControl& control = {});

// Runs a program with `args` (args[0] is the program path) in `cwd`.
ChildResult RunProgram(const std::vector<std::string>& args, const std::string& cwd,
                       const ChildControl& control = {});

// A fresh empty directory under /tmp, removed with everything in it.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::string& path() const { return path_; }
  std::vector<std::string> Names() const;  // sorted entries

 private:
  std::string path_;
};

}  // namespace mx::test
