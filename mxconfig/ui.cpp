#include "mxconfig/ui.h"

#include <poll.h>

#include <csignal>

#include <chrono>

#include "platform/end_signal.h"
#include "shared/exit_status.h"
#include "shared/home_dir.h"

namespace mx {

namespace {

constexpr std::uint8_t kCtrlC = 3;
// Poll slices short enough to finish an escape sequence in time.
constexpr int kSliceMs = 20;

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
  lastKey = *NextKey(-1);
}

std::optional<Key> Ui::WaitKeyFor(int ms) { return NextKey(ms); }

std::optional<Key> Ui::NextKey(int ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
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
      if (console_.HasTerminal() || ms < 0) FatalExit(kTerminalGoneStatus);
      return std::nullopt;
    }
    int wait = kSliceMs;
    if (ms >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      if (left < wait) wait = static_cast<int>(left);
    }
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, wait);
  }
}

}  // namespace mx
