#include "platform/fd_port.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/owned_fd.h"
#include "platform/tty_mode.h"

namespace mx {
namespace {

Error ErrnoError(const std::string& what) { return Error::Status(what + ": " + std::strerror(errno)); }

using Steady = std::chrono::steady_clock;

using std::chrono::milliseconds;

milliseconds MsLeft(Steady::time_point deadline) {
  return std::max(std::chrono::duration_cast<milliseconds>(deadline - Steady::now()), milliseconds(0));
}

}  // namespace

std::optional<speed_t> SpeedForRate(std::uint32_t rate) {
  switch (rate) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 1152000: return B1152000;
    case 1500000: return B1500000;
    case 2000000: return B2000000;
    default: return std::nullopt;
  }
}

FdPort::FdPort(int readFd, int writeFd, Ownership own, Clock& clock)
    : rfd_(readFd), wfd_(writeFd), own_(own), clock_(clock) {}

std::unique_ptr<FdPort> FdPort::Attach(int readFd, int writeFd, Ownership own, Clock& clock) {
  if (fcntl(readFd, F_GETFD) < 0 || fcntl(writeFd, F_GETFD) < 0) return nullptr;
  std::unique_ptr<FdPort> port(new FdPort(readFd, writeFd, own, clock));
  if (!port->Setup()) return nullptr;
  return port;
}

// Makes one descriptor of the line ready: close-on-exec, and a way to move
// bytes without blocking. A borrowed descriptor's open file description may
// be shared with the BBS (its standard input, say), so its O_NONBLOCK is
// left alone: sockets use MSG_DONTWAIT, ttys and pipes are opened a second
// time through /proc for a description of our own. Only when that fails is
// the shared description made non-blocking, and put back afterwards.
Result<void> FdPort::Prepare(int& fd, SavedFd& saved, bool& isSocket) {
  saved.fd = fd;
  saved.fdFlags = fcntl(fd, F_GETFD);
  saved.statusFlags = fcntl(fd, F_GETFL);
  if (saved.fdFlags < 0 || saved.statusFlags < 0) return ErrnoError("line descriptor");
  // Close-on-exec: no child program may inherit the caller's line.
  fcntl(fd, F_SETFD, saved.fdFlags | FD_CLOEXEC);
  struct stat st {};
  if (fstat(fd, &st) != 0) return ErrnoError("line descriptor");
  isSocket = S_ISSOCK(st.st_mode);
  if (isSocket || S_ISREG(st.st_mode)) return {};  // regular files never block
  if (own_ == Ownership::Borrowed && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int mine = open(self.c_str(), (saved.statusFlags & O_ACCMODE) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (mine >= 0) {
      saved.reopened = mine;
      fd = mine;
      return {};
    }
  }
  fcntl(fd, F_SETFL, saved.statusFlags | O_NONBLOCK);
  saved.statusChanged = true;
  return {};
}

Result<void> FdPort::Setup() {
  signal(SIGPIPE, SIG_IGN);
  const bool shared = rfd_ == wfd_;
  if (Result<void> read = Prepare(rfd_, savedRead_, readSocket_); !read) return read;
  if (shared) {
    wfd_ = rfd_;
    writeSocket_ = readSocket_;
  } else if (Result<void> write = Prepare(wfd_, savedWrite_, writeSocket_); !write) {
    return write;
  }
  // The first tty among the two descriptors carries the line settings.
  for (int fd : {rfd_, wfd_}) {
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
      tty_ = true;
      ttyFd_ = fd;
      savedTermios_ = t;
      MakeRawMode(t);
      if (!SetTtyMode(fd, t)) return ErrnoError("raw mode");
      int bits = 0;
      modemLines_ = ioctl(fd, TIOCMGET, &bits) == 0;
      break;
    }
  }
  return {};
}

Result<std::unique_ptr<FdPort>> FdPort::OpenDevice(const std::string& path, const LineSettings& settings,
                                                   Clock& clock) {
  // O_NONBLOCK: do not wait for DCD while opening; O_NOCTTY: the caller's
  // line must never become the door's controlling terminal.
  OwnedFd fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return ErrnoError(path);
  if (!isatty(fd.get())) return Error::Status(path + ": not a terminal device");
  const int owned = fd.Release();  // the port closes it from here on
  std::unique_ptr<FdPort> port(new FdPort(owned, owned, Ownership::Owned, clock));
  if (Result<void> set = port->Setup(); !set) return set.error();  // the destructor closes fd
  port->ApplySerial(settings);
  return port;
}

void FdPort::ApplySerial(const LineSettings& settings) {
  // Each setting is tried on its own, so one the device refuses (a pty has
  // no speed, no modem lines) does not stop the others.
  auto tryApply = [this](auto change) {
    termios t{};
    if (tcgetattr(ttyFd_, &t) != 0) return;
    termios want = t;
    change(want);
    if (!SetTtyMode(ttyFd_, want)) SetTtyMode(ttyFd_, t);
  };
  // The door watches DCD itself; CLOCAL keeps the kernel from hanging up the
  // descriptor, and no HUPCL so that leaving the door does not drop the
  // caller's call before the BBS takes the line back.
  tryApply([](termios& t) {
    t.c_cflag |= CLOCAL;
    t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  });
  if (auto speed = SpeedForRate(settings.rate)) {
    tryApply([&](termios& t) {
      cfsetispeed(&t, *speed);
      cfsetospeed(&t, *speed);
    });
  }
  if (settings.dataBits >= 5 && settings.dataBits <= 8) {
    tryApply([&](termios& t) {
      static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
      t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
      t.c_cflag |= kSizes[settings.dataBits - 5];
    });
  }
  tryApply([&](termios& t) {
    if (settings.hardwareFlow)
      t.c_cflag |= CRTSCTS;
    else
      t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  });
}

FdPort::~FdPort() {
  if (!hung_) Pump();
  if (savedTermios_) SetTtyMode(ttyFd_, *savedTermios_);
  auto release = [this](const SavedFd& s) {
    if (s.fd < 0) return;
    if (s.reopened >= 0) close(s.reopened);
    if (own_ == Ownership::Owned) {
      close(s.fd);
      return;
    }
    if (s.statusChanged) fcntl(s.fd, F_SETFL, s.statusFlags);
    fcntl(s.fd, F_SETFD, s.fdFlags);
  };
  release(savedRead_);
  release(savedWrite_);
}

void FdPort::HangUp() {
  hung_ = true;
  out_.clear();  // nobody is left to receive it
}

void FdPort::ReadSome() {
  while (!in_.full()) {
    std::size_t room = 0;
    std::uint8_t* dst = in_.tail_run(room);
    ssize_t n = readSocket_ ? recv(rfd_, dst, room, MSG_DONTWAIT) : read(rfd_, dst, room);
    if (n > 0) {
      in_.commit_tail(static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) {  // end of input: the far side has gone
      HangUp();
      return;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    HangUp();  // EIO (pty master closed), ECONNRESET, ...
    return;
  }
}

void FdPort::WriteSome() {
  while (!out_.empty() && !hung_) {
    std::string_view run = out_.front_run();
    ssize_t n = writeSocket_ ? send(wfd_, run.data(), run.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                             : write(wfd_, run.data(), run.size());
    if (n > 0) {
      out_.drop_front(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    HangUp();  // EPIPE, EIO, ECONNRESET, ...
    return;
  }
}

void FdPort::CheckHangup() {
  // A write-only descriptor reports a departed reader only through poll().
  pollfd p[2] = {{rfd_, 0, 0}, {wfd_, 0, 0}};
  int n = poll(p, rfd_ == wfd_ ? 1 : 2, 0);
  if (n <= 0) return;
  if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    // Bytes may still wait before the end of input; read them first.
    ReadSome();
    if (!hung_ && !in_.full()) HangUp();
  }
  if (rfd_ != wfd_ && (p[1].revents & (POLLHUP | POLLERR | POLLNVAL))) HangUp();
}

void FdPort::Pump() {
  if (hung_) return;
  ReadSome();
  WriteSome();
}

void FdPort::Poll() { Pump(); }

void FdPort::WaitIo(milliseconds timeout, bool wantRead, bool wantWrite) {
  pollfd p[2];
  int count = 0;
  if (rfd_ == wfd_) {
    p[count++] = {rfd_, static_cast<short>((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0)), 0};
  } else {
    p[count++] = {rfd_, static_cast<short>(wantRead ? POLLIN : 0), 0};
    p[count++] = {wfd_, static_cast<short>(wantWrite ? POLLOUT : 0), 0};
  }
  int n = poll(p, count, static_cast<int>(std::min<milliseconds::rep>(timeout.count(), INT_MAX)));
  if (n <= 0) return;
  Pump();
  for (int i = 0; i < count && !hung_; ++i) {
    if (p[i].revents & (POLLHUP | POLLERR | POLLNVAL)) CheckHangup();
  }
}

void FdPort::PutChar(std::uint8_t c) {
  if (hung_) return;
  if (!out_.full()) {
    out_.push(c);
    if (out_.size() >= kPortWriteBatch) WriteSome();
    return;
  }
  char b = static_cast<char>(c);
  PutString(std::string_view(&b, 1));
}

void FdPort::PutString(std::string_view bytes) {
  if (hung_) return;
  bytes.remove_prefix(out_.push(bytes));
  // Short output waits for more, so that a byte-by-byte sender does not pay
  // a system call per byte; every other call moves it on.
  if (out_.size() >= kPortWriteBatch) WriteSome();
  while (!bytes.empty() && !hung_) {
    bytes.remove_prefix(out_.push(bytes));
    WriteSome();
    if (!bytes.empty() && out_.full() && !hung_) WaitIo(milliseconds(1000), !in_.full(), true);
  }
}

bool FdPort::CharReady() {
  if (in_.empty()) Pump();
  return !in_.empty();
}

int FdPort::GetChar() {
  if (in_.empty()) Pump();
  if (in_.empty()) return -1;
  int c = in_.pop();
  return c;
}

std::size_t FdPort::OutBufferUsed() {
  Pump();
  return out_.size();
}

bool FdPort::WaitEvent(milliseconds timeout, std::size_t room) {
  auto deadline = Steady::now() + std::max(timeout, milliseconds(0));
  for (;;) {
    Pump();
    if (!in_.empty()) return true;
    if (hung_) return false;
    CheckHangup();
    if (hung_) return !in_.empty();
    if (room > 0 && out_.free() >= room) return false;
    const milliseconds left = MsLeft(deadline);
    if (left == milliseconds(0)) return false;
    WaitIo(left, true, !out_.empty());
  }
}

void FdPort::Drain(milliseconds limit) {
  const Clock::time_point end = clock_.Now() + limit;
  for (;;) {
    Pump();
    if (out_.empty() || hung_) return;
    const Clock::time_point now = clock_.Now();
    if (now >= end) return;
    WaitIo(std::min(std::chrono::floor<milliseconds>(end - now) + milliseconds(1), milliseconds(50)), false, true);
  }
}

void FdPort::FlushInput() {
  Pump();
  if (tty_) tcflush(ttyFd_, TCIFLUSH);
  // What the kernel holds beyond our queue was received too. A peer that
  // keeps sending is not drained forever: what arrives later is new input.
  for (int rounds = 0; rounds < 32 && !hung_; ++rounds) {
    const bool wasFull = in_.full();
    in_.clear();
    if (!wasFull) break;
    ReadSome();
  }
  in_.clear();
}

bool FdPort::Carrier() {
  Pump();
  if (hung_) return false;
  if (modemLines_) {
    int bits = 0;
    if (ioctl(ttyFd_, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CD)) return false;
  }
  CheckHangup();
  return !hung_;
}

Result<LineChoice> ParseLineChoice(const char* mxport) {
  LineChoice c;
  std::string v = mxport ? mxport : "";
  if (v == "telnet" || v.rfind("telnet:", 0) == 0) {
    c.telnet = true;
    if (v == "telnet") return c;
    v = v.substr(7);
    if (v.rfind("fd:", 0) != 0) return Error::Status("MXPORT: \"telnet:\" must be followed by \"fd:N\"");
  }
  if (v.empty() || v == "stdio") return c;
  if (v.rfind("fd:", 0) == 0) {
    std::string num = v.substr(3);
    char* end = nullptr;
    errno = 0;
    long n = num.empty() ? -1 : std::strtol(num.c_str(), &end, 10);
    if (num.empty() || errno != 0 || *end != '\0' || n < 0 || n > 1 << 20)
      return Error::Status("MXPORT: bad descriptor in \"" + std::string(mxport) + "\"");
    c.kind = LineChoice::Kind::Fd;
    c.fd = static_cast<int>(n);
    return c;
  }
  c.kind = LineChoice::Kind::Device;
  c.device = v;
  return c;
}

Result<std::unique_ptr<FdPort>> OpenCallerLine(const LineChoice& choice, const FdPort::LineSettings& settings,
                                               Clock& clock) {
  switch (choice.kind) {
    case LineChoice::Kind::Stdio:
      if (auto port = FdPort::Attach(STDIN_FILENO, STDOUT_FILENO, FdPort::Ownership::Borrowed, clock)) return port;
      return Error::Status("standard input or output is closed");
    case LineChoice::Kind::Fd:
      if (auto port = FdPort::Attach(choice.fd, choice.fd, FdPort::Ownership::Borrowed, clock)) return port;
      return Error::Status("descriptor " + std::to_string(choice.fd) + " is not open");
    case LineChoice::Kind::Device:
      break;
  }
  return FdPort::OpenDevice(choice.device, settings, clock);
}

bool SameOpenFile(int a, int b) {
  struct stat sa {}, sb {};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool LocalConsoleMayUseTerminal(const LineChoice& choice) {
  if (choice.kind == LineChoice::Kind::Fd) return !SameOpenFile(choice.fd, STDOUT_FILENO);
  return choice.kind != LineChoice::Kind::Stdio;
}

}  // namespace mx
