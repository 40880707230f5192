#pragma once
// A real pseudo-terminal: the master plays the far end (the caller, a
// receiver's relay, or the sysop's terminal emulator), the slave is the line
// under test. Cooked by default, as a new pty starts, so that the platform
// tests really test raw-mode handling; raw for a line that carries bytes as
// they are.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

namespace mx::test {

class PtyPair {
 public:
  enum class Mode { Cooked, Raw };

  explicit PtyPair(Mode mode = Mode::Cooked) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char* name = ptsname(master_);
    if (!name) return;
    name_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ >= 0 && mode == Mode::Raw) {
      termios t{};
      tcgetattr(slave_, &t);
      cfmakeraw(&t);
      tcsetattr(slave_, TCSANOW, &t);
    }
  }
  ~PtyPair() {
    CloseMaster();
    CloseSlave();
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  int master() const { return master_; }
  int slave() const { return slave_; }
  const std::string& name() const { return name_; }
  // Hand an end to an owner that closes it.
  int ReleaseSlave() {
    int s = slave_;
    slave_ = -1;
    return s;
  }
  int ReleaseMaster() {
    int m = master_;
    master_ = -1;
    return m;
  }
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  void CloseSlave() {
    if (slave_ >= 0) close(slave_);
    slave_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
};

// Reads from fd until `want` bytes arrived or `quiet` passed without
// progress (the default is only ever reached by a failing test).
inline std::string ReadFor(int fd, std::size_t want, std::chrono::milliseconds quiet = std::chrono::seconds(20)) {
  std::string got;
  char buf[4096];
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(quiet.count())) <= 0) break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// Reads from fd until `needle` has arrived or `quiet` passed without
// progress.
inline std::string ReadUntil(int fd, std::string_view needle,
                             std::chrono::milliseconds quiet = std::chrono::seconds(20)) {
  std::string got;
  char buf[4096];
  while (got.find(needle) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(quiet.count())) <= 0) break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

inline bool WriteAll(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0) {
      if (errno != EAGAIN && errno != EINTR) return false;
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace mx::test
