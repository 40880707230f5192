#include "support/caller_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "platform/cp437.h"

namespace mx::test {
namespace fs = std::filesystem;

// ---------------------------------------------------------------- DoorSys

std::string DoorSys::Text(const NodeDir& dir) const {
  const std::string gen = genPath.empty() ? dir.path().string() + "/" : genPath;
  const std::string lines[52] = {
      comPort, baudRate, "8", std::to_string(node), lockedRate, "Y", "N", "Y", "Y", userName,
      location, "503 555-0100", "503 555-0101", "", securityName, "12", "12/21/26",
      std::to_string(minutesLeft * 60), std::to_string(minutesLeft), graphics,
      std::to_string(screenLength), "N", "1,2,3", "1", "12/31/99", "17", "Z",
      std::to_string(totalUploads), std::to_string(totalDownloads), std::to_string(downloadKToday),
      "9999", "01/01/70", gen, gen, "SYSOP", "SYSOP", "00:00", "Y", "N", "N", "7", "0",
      "12/21/26", "10:00", "10:30", "99", std::to_string(filesToday), std::to_string(kUploaded),
      std::to_string(kDownloaded), "TEST CALLER", "0", "0"};
  std::string text;
  for (int i = 0; i < 52; ++i) {
    auto o = overrides.find(i + 1);
    text += (o != overrides.end() ? o->second : lines[i]) + lineEnd;
  }
  return text;
}

// ---------------------------------------------------------------- Screen

struct Screen::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  std::string replies;

  static void Output(const char* s, size_t len, void* user) {
    static_cast<Impl*>(user)->replies.append(s, len);
  }
};

Screen::Screen(ScreenSize size) : impl_(std::make_unique<Impl>()), rows_(size.rows), cols_(size.cols) {
  impl_->vt = vterm_new(rows_, cols_);
  vterm_set_utf8(impl_->vt, 1);
  vterm_output_set_callback(impl_->vt, &Impl::Output, impl_.get());
  impl_->screen = vterm_obtain_screen(impl_->vt);
  vterm_state_set_bold_highbright(vterm_obtain_state(impl_->vt), 1);
  vterm_screen_reset(impl_->screen, 1);
}

Screen::~Screen() { vterm_free(impl_->vt); }

namespace {
// ANSI colour index (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta,
// 6 cyan, 7 white) to the PC's colour number (blue and red swapped, cyan and
// yellow/brown swapped).
int AnsiToPc(int ansi) {
  static constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[ansi & 7] | (ansi & 8);
}
}  // namespace

void Screen::Feed(const std::string& cp437) {
  // Controls and escape sequences pass as they are; the rest become glyphs.
  const std::string utf8 = Cp437ToUtf8(cp437, Cp437Controls::Keep);
  vterm_input_write(impl_->vt, utf8.data(), utf8.size());
}

void Screen::FeedUtf8(const std::string& utf8) { vterm_input_write(impl_->vt, utf8.data(), utf8.size()); }

void Screen::Resize(ScreenSize size) {
  rows_ = size.rows;
  cols_ = size.cols;
  vterm_set_size(impl_->vt, rows_, cols_);
}

std::string Screen::TakeReplies() { return std::exchange(impl_->replies, {}); }

namespace {
// libvterm counts from 0.
VTermPos ToVTerm(ScreenPos pos) { return VTermPos{.row = pos.row - 1, .col = pos.col - 1}; }
}  // namespace

std::uint8_t Screen::Char(ScreenPos pos) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(impl_->screen, ToVTerm(pos), &cell);
  if (cell.chars[0] == 0) return ' ';
  return UnicodeToCp437(cell.chars[0]).value_or('?');
}

std::uint8_t Screen::Attribute(ScreenPos pos) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(impl_->screen, ToVTerm(pos), &cell);
  int fg = 7, bg = 0;
  if (VTERM_COLOR_IS_INDEXED(&cell.fg) && !VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) fg = AnsiToPc(cell.fg.indexed.idx);
  if (VTERM_COLOR_IS_INDEXED(&cell.bg) && !VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) bg = AnsiToPc(cell.bg.indexed.idx) & 7;
  if (cell.attrs.bold && fg < 8) fg += 8;
  if (cell.attrs.reverse) std::swap(fg, bg);
  return static_cast<std::uint8_t>((cell.attrs.blink ? 0x80 : 0) | (bg << 4) | fg);
}

std::string Screen::Row(int row) const {
  std::string text;
  for (int c = 1; c <= cols_; ++c) text += static_cast<char>(Char({row, c}));
  return text;
}

std::string Screen::Text() const {
  std::string text;
  for (int r = 1; r <= rows_; ++r) {
    std::string row = Row(r);
    row.erase(row.find_last_not_of(' ') + 1);
    text += row;
    if (r < rows_) text += '\n';
  }
  return text;
}

ScreenPos Screen::Cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return {.row = pos.row + 1, .col = pos.col + 1};
}

// ---------------------------------------------------------------- DoorSession

fs::path DoorProgram() { return fs::path(MX_HOME_DIR) / "mosslynx"; }

namespace {
void SetRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
}

winsize WindowSize(ScreenSize size) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(size.rows);
  ws.ws_col = static_cast<unsigned short>(size.cols);
  return ws;
}

void OpenPty(int& master, int& slave, ScreenSize size) {
  winsize ws = WindowSize(size);
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
}

void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 50);
    } else {
      return;  // the far side is gone
    }
  }
}
}  // namespace

DoorSession::DoorSession(DoorOptions options)
    : options_(std::move(options)), caller_(options_.size), sysop_(options_.size) {
  if (options_.program.empty()) options_.program = DoorProgram();
  int callerSlave = -1, consoleSlave = -1;
  OpenPty(callerMaster_, callerSlave, options_.size);
  OpenPty(consoleMaster_, consoleSlave, options_.size);
  SetRaw(callerSlave);  // a BBS hands the door a raw line

  std::vector<std::string> argv{options_.program.string()};
  argv.insert(argv.end(), options_.args.begin(), options_.args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    setsid();
    if (options_.separateConsole) {
      ioctl(consoleSlave, TIOCSCTTY, 0);
      dup2(consoleSlave, 0);
      dup2(consoleSlave, 1);
      dup2(consoleSlave, 2);
      if (options_.lineFd >= 0) {
        dup2(options_.lineFd, 3);
        fcntl(3, F_SETFD, 0);
      } else {
        dup2(callerSlave, 3);
        setenv("MXPORT", "fd:3", 1);
      }
    } else {
      ioctl(callerSlave, TIOCSCTTY, 0);
      dup2(callerSlave, 0);
      dup2(callerSlave, 1);
      dup2(options_.stderrOnLine ? callerSlave : consoleSlave, 2);
      setenv("MXPORT", "stdio", 1);
    }
    for (int fd = 4; fd < 1024; ++fd) close(fd);
    setenv("TERM", "xterm", 1);
    for (const auto& [k, v] : options_.env) setenv(k.c_str(), v.c_str(), 1);
    if (!options_.workingDirectory.empty() && chdir(options_.workingDirectory.c_str()) != 0) _exit(126);
    signal(SIGPIPE, SIG_DFL);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  close(callerSlave);
  close(consoleSlave);
  fcntl(callerMaster_, F_SETFL, O_NONBLOCK);
  fcntl(consoleMaster_, F_SETFL, O_NONBLOCK);
  pump_ = std::thread([this] { Pump(); });
}

DoorSession::~DoorSession() {
  if (pid_ > 0 && !exitCode_) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  if (pump_.joinable()) pump_.join();
  if (callerMaster_ >= 0) close(callerMaster_);
  if (consoleMaster_ >= 0) close(consoleMaster_);
}

void DoorSession::Pump() {
  char buf[8192];
  bool throttled = false;
  for (;;) {
    pollfd fds[3];
    int n = 0;
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
      if (callerMaster_ >= 0 && !callerEnded_) fds[n++] = {callerMaster_, POLLIN, 0};
      if (consoleMaster_ >= 0) fds[n++] = {consoleMaster_, POLLIN, 0};
      if (peer_ >= 0) fds[n++] = {peer_, POLLIN, 0};
    }
    if (n == 0) {
      std::this_thread::sleep_for(10ms);
      continue;
    }
    ::poll(fds, static_cast<nfds_t>(n), 10);
    if (throttled) std::this_thread::sleep_for(1ms);
    throttled = false;
    std::lock_guard lock(mutex_);
    for (int i = 0; i < n; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const bool isCaller = fds[i].fd == callerMaster_;
      const bool isPeer = peer_ >= 0 && fds[i].fd == peer_;
      if (!isCaller && !isPeer && fds[i].fd != consoleMaster_) continue;  // closed by HangUp meanwhile
      const bool slow = isCaller && peer_ >= 0 && peerBytesPerMs_ > 0;
      ssize_t got = ::read(fds[i].fd, buf, slow ? std::min(sizeof buf, peerBytesPerMs_) : sizeof buf);
      if (slow && got > 0) throttled = true;
      if (isPeer) {
        if (got > 0) {
          if (callerMaster_ >= 0) WriteAll(callerMaster_, std::string(buf, static_cast<std::size_t>(got)));
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
          peer_ = -1;  // the receiver is gone: the line is the caller's terminal again
        }
        continue;
      }
      if (got > 0 && isCaller && peer_ >= 0) {
        WriteAll(peer_, std::string(buf, static_cast<std::size_t>(got)));
        continue;
      }
      if (got <= 0) {
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // EIO: every slave descriptor is closed; nothing more will come.
        if (isCaller) {
          callerEnded_ = true;  // kept open: HangUp closes it
        } else {
          close(consoleMaster_);
          consoleMaster_ = -1;
        }
        continue;
      }
      std::string chunk(buf, static_cast<std::size_t>(got));
      if (isCaller) {
        callerBytes_ += chunk;
        if (options_.callerUtf8)
          caller_.FeedUtf8(chunk);
        else
          caller_.Feed(chunk);
        std::string reply = caller_.TakeReplies();
        if (!reply.empty() && options_.callerAnswers) WriteAll(callerMaster_, reply);
      } else {
        sysopBytes_ += chunk;
        sysop_.FeedUtf8(chunk);
        std::string reply = sysop_.TakeReplies();
        if (!reply.empty()) WriteAll(consoleMaster_, reply);
      }
    }
  }
}

void DoorSession::CallerTypes(const std::string& bytes) {
  std::lock_guard lock(mutex_);
  if (callerMaster_ >= 0) WriteAll(callerMaster_, bytes);
}

void DoorSession::SysopTypes(const std::string& bytes) {
  std::lock_guard lock(mutex_);
  if (consoleMaster_ >= 0) WriteAll(consoleMaster_, bytes);
}

std::optional<ScreenPos> DoorSession::Find(const Screen& screen, const std::string& text) {
  for (int r = 1; r <= screen.rows(); ++r) {
    auto at = screen.Row(r).find(text);
    if (at != std::string::npos) return ScreenPos{.row = r, .col = static_cast<int>(at) + 1};
  }
  return std::nullopt;
}

bool DoorSession::WaitFor(const Screen& screen, const std::string& text, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (Find(screen, text)) return true;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(10ms);
  }
}

bool DoorSession::WaitForCaller(const std::string& text, std::chrono::milliseconds timeout) {
  return WaitFor(caller_, text, timeout);
}
bool DoorSession::WaitForSysop(const std::string& text, std::chrono::milliseconds timeout) {
  return WaitFor(sysop_, text, timeout);
}

bool DoorSession::WaitForCallerBytes(const std::string& text, std::size_t from, std::chrono::milliseconds timeout) {
  return WaitUntil(
      [&] {
        std::lock_guard lock(mutex_);
        return from <= callerBytes_.size() && callerBytes_.find(text, from) != std::string::npos;
      },
      timeout);
}

bool DoorSession::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(10ms);
  }
}

std::string DoorSession::CallerBytes() const { std::lock_guard l(mutex_); return callerBytes_; }
std::string DoorSession::SysopBytes() const { std::lock_guard l(mutex_); return sysopBytes_; }
std::string DoorSession::CallerText() const { std::lock_guard l(mutex_); return caller_.Text(); }
std::string DoorSession::SysopText() const { std::lock_guard l(mutex_); return sysop_.Text(); }
std::string DoorSession::CallerRow(int row) const { std::lock_guard l(mutex_); return caller_.Row(row); }
std::string DoorSession::SysopRow(int row) const { std::lock_guard l(mutex_); return sysop_.Row(row); }
std::uint8_t DoorSession::CallerAttribute(ScreenPos pos) const {
  std::lock_guard l(mutex_);
  return caller_.Attribute(pos);
}
std::uint8_t DoorSession::SysopAttribute(ScreenPos pos) const {
  std::lock_guard l(mutex_);
  return sysop_.Attribute(pos);
}
std::optional<ScreenPos> DoorSession::FindOnCaller(const std::string& text) const {
  std::lock_guard l(mutex_);
  return Find(caller_, text);
}
std::optional<ScreenPos> DoorSession::FindOnSysop(const std::string& text) const {
  std::lock_guard l(mutex_);
  return Find(sysop_, text);
}

ScreenPos DoorSession::SysopCursor() const {
  std::lock_guard lock(mutex_);
  return sysop_.Cursor();
}

void DoorSession::AttachPeer(int fd, std::size_t bytesPerMs) {
  // A receiver that leaves closes its end: a write there must fail, not
  // end the test program.
  signal(SIGPIPE, SIG_IGN);
  std::lock_guard lock(mutex_);
  peer_ = fd;
  peerBytesPerMs_ = bytesPerMs;
}

void DoorSession::DetachPeer() {
  std::lock_guard lock(mutex_);
  peer_ = -1;
}

bool DoorSession::PeerAttached() const {
  std::lock_guard lock(mutex_);
  return peer_ >= 0;
}

namespace {
void ResizePty(int master, Screen& screen, ScreenSize size) {
  screen.Resize(size);
  winsize ws = WindowSize(size);
  if (master >= 0) ioctl(master, TIOCSWINSZ, &ws);
}
}  // namespace

void DoorSession::ResizeCaller(ScreenSize size) {
  std::lock_guard lock(mutex_);
  ResizePty(callerMaster_, caller_, size);
}

void DoorSession::ResizeSysop(ScreenSize size) {
  std::lock_guard lock(mutex_);
  ResizePty(consoleMaster_, sysop_, size);
}

void DoorSession::HangUp() {
  std::lock_guard lock(mutex_);
  if (callerMaster_ >= 0) {
    close(callerMaster_);
    callerMaster_ = -1;
  }
}

bool DoorSession::running() {
  if (exitCode_) return false;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  return true;
}

std::optional<int> DoorSession::WaitExit(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
  // The last bytes are in once both lines report that no program holds
  // them any more (a program the door left behind may hold one: then the
  // wait ends at its deadline).
  WaitUntil(
      [this] {
        std::lock_guard lock(mutex_);
        return (callerEnded_ || callerMaster_ < 0) && consoleMaster_ < 0;
      },
      10s);
  return exitCode_;
}

}  // namespace mx::test
