#include "mxconfig/ui.h"

#include <poll.h>

#include <csignal>

#include <algorithm>
#include <chrono>

#include "platform/end_signal.h"
#include "shared/exit_status.h"
#include "shared/home_dir.h"

namespace mx {

namespace {

constexpr std::uint8_t kCtrlC = 3;
// Poll slices short enough to finish an escape sequence in time.
constexpr std::chrono::milliseconds kSlice(20);

// A hang-up (the sysop's ssh session closed) or SIGTERM ends the run; the
// file on disk stays as it was rather than taking half-made edits.
void CheckEnd() {
  const int sig = PendingEndSignal();
  if (sig == 0) return;
  const std::string status = sig == SIGHUP ? std::string("Terminal hung up") : std::string(EndSignalStatus());
  FatalExit(status + ", MOSSLYNX.CFG not saved");
}

}  // namespace

Ui::Ui(Console& console, std::string helpDir) : console_(console), helpDir_(std::move(helpDir)) {}

std::string Ui::HelpPath() const { return JoinPath(helpDir_, helpFile); }

void Ui::WaitKey() {
  if (painting) return;
  lastKey = *NextKey(std::nullopt);
}

std::optional<Key> Ui::WaitKeyFor(std::chrono::milliseconds timeout) {
  return NextKey(std::max(timeout, std::chrono::milliseconds(0)));
}

std::optional<Key> Ui::NextKey(std::optional<std::chrono::milliseconds> timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout.value_or(std::chrono::milliseconds(0));
  if (idle) idle();
  for (;;) {
    CheckEnd();
    console_.Refresh();
    if (auto k = console_.ReadKey()) {
      if (k->ch == kCtrlC && k->scan != 0) FatalExit(kInterruptedStatus);
      return k;
    }
    const int fd = console_.InputFd();
    if (fd < 0) {
      // Nothing more can come: a terminal that went away, or a screen in
      // memory whose pushed keys ran out.
      if (console_.HasTerminal() || !timeout) FatalExit(kTerminalGoneStatus);
      return std::nullopt;
    }
    std::chrono::milliseconds wait = kSlice;
    if (timeout) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left <= std::chrono::milliseconds(0)) return std::nullopt;
      wait = std::min(wait, left);
    }
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(wait.count()));
  }
}

}  // namespace mx
