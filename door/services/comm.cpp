// Opening and closing the caller's line for the door, and the pause of the
// line around an external program.
#include <algorithm>
#include <cstdlib>

#include "door/services/door_services.h"
#include "platform/fd_port.h"
#include "shared/exit_status.h"

namespace mx {
namespace {

// What CommDone and CommSuspend give the output to drain (200 ticks,
// about 11 s).
constexpr auto kDrainWait = std::chrono::duration_cast<std::chrono::milliseconds>(Ticks(200));

}  // namespace

std::unique_ptr<Console> OpenLocalConsole(const CallerInfo& caller) {
  // In local mode no line is opened, so the door's terminal is the sysop's
  // whatever MXPORT says; a remote caller on standard input and output
  // leaves the sysop's screen in memory.
  bool mayUseTerminal = caller.localMode;
  if (!mayUseTerminal) {
    const Result<LineChoice> choice = ChooseCallerLine(caller);
    mayUseTerminal = choice && LocalConsoleMayUseTerminal(*choice);
  }
  return Console::Open(mayUseTerminal);
}

DoorServices::DoorServices(const CallerInfo& caller, Console& console, Clock& clock, LineOpener opener)
    : caller_(caller),
      console_(console),
      screen_(console.GetScreen()),
      clock_(clock),
      opener_(std::move(opener)),
      timer_(clock),
      localMode_(caller.localMode),
      ansiMode_(caller.graphics == GraphicsMode::Ansi || caller.graphics == GraphicsMode::Rip) {}

DoorServices::~DoorServices() {
  if (commOpen_) CommDone();
}

Result<void> DoorServices::CommInit(std::string_view title) {
  title_ = std::string(title.substr(0, kTitleMax));
  commOpen_ = true;
  timer_.Start(std::chrono::minutes(caller_.minutesLeft));
  // All rows but the status bar's.
  screen_.SetWindow({{.row = 1, .col = 1}, {.row = std::max(screen_.Rows() - 1, 1), .col = screen_.Cols()}});
  localMode_ = caller_.localMode;
  charset_ = CallerCharset::Cp437;
  ansiMode_ = caller_.graphics == GraphicsMode::Ansi || caller_.graphics == GraphicsMode::Rip;
  if (localMode_) return {};

  // The DOS kit took a port index, base address and interrupt line here;
  // the Linux line is named by MXPORT and needs none of them.
  Result<std::unique_ptr<Port>> line = opener_ ? opener_(caller_) : Error::Status("no line opener");
  if (line && !*line) line = Error::Status("no line");  // an opener that hands back no port failed too
  if (!line) {
    timer_.Stop();
    SetExitStatus("Cannot initialize communications");
    commOpen_ = false;
    return line.error();
  }
  port_ = std::move(*line);
  charset_ = charsetChoice_ != CallerCharset::Auto ? charsetChoice_
             : ansiMode_                           ? ProbeCharset()
                                                   : CallerCharset::Cp437;
  return {};
}

void DoorServices::CommDone() {
  // The visit is ending: what the line's queue takes goes, bounded by the
  // drain below, and a caller who stopped reading cannot hold the end.
  lineGivenUp_ = true;
  Flush();
  timer_.Stop();
  const int row = statusRow_ != 0 ? statusRow_ : screen_.Rows();
  screen_.Fill(screen_.WholeRow(row), ' ', 0x07);
  RefreshLocal(true);
  if (!localMode_ && port_) {
    port_->Drain(kDrainWait);
    port_.reset();
  }
  commOpen_ = false;
}

void DoorServices::CommSuspend() {
  Flush();
  if (!localMode_ && port_) port_->Drain(kDrainWait);
  // The program never writes to the sysop's terminal (its output is caught
  // and shown on the local screen), so the terminal stays the door's.
  RefreshLocal(true);
}

void DoorServices::CommResume() { RefreshLocal(true); }

}  // namespace mx
