#include "platform/local_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/tty_mode.h"

namespace mx {

Console::Console() : ansi_(screen_), renderer_([](std::string_view) {}) {}

Console::Console(int inFd, int outFd, std::unique_ptr<TerminalGuard> guard, int rows)
    : screen_(ScreenSize{.rows = rows, .cols = Screen::kDefaultCols}),
      ansi_(screen_),
      guard_(std::move(guard)),
      outFd_(outFd),
      keyboard_(inFd),
      renderer_([this](std::string_view bytes) { WriteOut(bytes); }) {}

Console::~Console() = default;

std::unique_ptr<Console> Console::OnTerminal(int inFd, int outFd, int rows) {
  auto guard = TerminalGuard::Enter(inFd, outFd);
  if (!guard) return nullptr;
  std::unique_ptr<Console> console(new Console(inFd, outFd, std::move(guard), rows));
  console->Refresh();
  return console;
}

std::unique_ptr<Console> Console::Open(bool mayUseTerminal) {
  if (mayUseTerminal) {
    if (auto c = OnTerminal(STDIN_FILENO, STDOUT_FILENO)) return c;
  }
  return std::make_unique<Console>();
}

void Console::WriteOut(std::string_view bytes) {
  while (!bytes.empty() && outFd_ >= 0) {
    ssize_t n = write(outFd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{outFd_, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      outFd_ = -1;  // the terminal went away; the grid carries on in memory
    }
  }
}

void Console::Refresh() {
  if (!guard_ || guard_->Suspended() || outFd_ < 0) return;
  if (!sizeKnown_ || TerminalGuard::TakeResized()) {
    renderer_.SetTerminalRows(TerminalWindowRows(outFd_));
    renderer_.Invalidate();
    sizeKnown_ = true;
  }
  renderer_.Render(screen_);
}

void Console::Suspend() {
  if (guard_ && !guard_->Suspended()) guard_->Suspend();
}

void Console::Resume() {
  if (!guard_ || !guard_->Suspended()) return;
  guard_->Resume();
  renderer_.Invalidate();
  Refresh();
}

}  // namespace mx
