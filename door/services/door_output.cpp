// Output to the caller and the local screen at once, with the in-band
// @-codes: "@X@" controls (upper-case letters only) and "@BF@" colours
// (background digit 0..7, foreground hex digit 0..F), read as door_codes.h
// describes.
#include <algorithm>
#include <array>
#include <string>

#include "door/services/door_codes.h"
#include "door/services/door_services.h"
#include "platform/end_signal.h"
#include "platform/scope_exit.h"
#include "platform/telnet_port.h"
#include "platform/tty_mode.h"
#include "shared/exit_status.h"

namespace mx {
namespace {

constexpr const char* kAnsiForeground[16] = {"0;30", "0;34", "0;32", "0;36", "0;31", "0;35",
                                             "0;33", "0;37", "1;30", "1;34", "1;32", "1;36",
                                             "1;31", "1;35", "1;33", "1;37"};
constexpr const char* kAnsiBackground[8] = {"40", "44", "42", "46", "41", "45", "43", "47"};

using std::chrono::milliseconds;

constexpr milliseconds kAtPause(2000);
// A pause looks at the line and the time limit this often.
constexpr milliseconds kDelayStep(100);
// Room a waiting Flush wants before it offers the line more.
constexpr std::size_t kFlushRoom = 512;
// How long the first page waits for a telnet client's window size: its
// answer comes with the rest of its negotiation, well within this.
constexpr milliseconds kWindowSizeWait(3000);
constexpr int kWipeBlanks = 79;
// How often a stream of output repaints the sysop's terminal: once a tick.
constexpr Clock::duration kRefreshEvery = kTick;
// The line's queue is looked at this often while output waits for it.
constexpr milliseconds kLineWaitStep = std::chrono::floor<milliseconds>(kTick);

}  // namespace

void DoorServices::Emit(std::string_view bytes) {
  if (localMode_ || !port_) return;
  if (held_.empty()) heldSince_ = clock_.Now();
  if (charset_ == CallerCharset::Utf8)
    AppendCp437AsUtf8(held_, bytes);
  else
    held_ += bytes;
}

void DoorServices::Flush() {
  if (held_.empty()) return;
  if (!localMode_ && port_) {
    // Handed on only as far as the line's queue takes it without waiting
    // (a telnet line may need more room than the text has bytes): a caller
    // who stops reading must not hold the door inside the port.
    std::string_view rest(held_);
    while (!rest.empty()) {
      rest.remove_prefix(port_->Offer(rest));
      if (rest.empty() || lineGivenUp_) break;  // given up: the rest is dropped
      WaitForLine(kPortOutQueueSize - kFlushRoom);
    }
  }
  held_.clear();
  lineCaughtUp_ = false;
}

void DoorServices::SendChar(char c, bool alsoLocal) {
  EmitChar(c);
  if (alsoLocal) screen_.Write(static_cast<std::uint8_t>(c));
  if (!inDoorWrite_) Flush();
}

void DoorServices::SendText(std::string_view text, bool alsoLocal) {
  if (alsoLocal) console_.Ansi().Write(text);
  Emit(text);
  if (!inDoorWrite_) Flush();
}

void DoorServices::CheckCarrierInOutput() {
  if (PendingEndSignal() == 0 && !localMode_ && port_) {
    const Clock::time_point now = clock_.Now();
    if (lastCarrierPoll_ && now - *lastCarrierPoll_ < kTick) return;
    lastCarrierPoll_ = now;
  }
  CheckCarrier(true);
}

void DoorServices::ControlCode(char x) {
  switch (x) {
    case 'N':
      SendText("\r\n", false);
      screen_.NewLine();
      break;
    case 'C':
      // Terminals of the xterm family take no form feed for a clear.
      SendText(ansiMode_ ? "\x1b[2J\x1b[H" : "\f", false);
      screen_.ClearWindow();
      break;
    case 'B':
      SendText("\b", false);
      screen_.Backspace();
      screen_.WriteCell(screen_.Cursor(), ' ', screen_.Attr());
      break;
    case 'L':
      SendText("\r\r", false);
      screen_.CarriageReturn();
      break;
    case 'W':
      SendText("\r\r" + std::string(kWipeBlanks, ' ') + "\r\r", false);
      screen_.CarriageReturn();
      screen_.ClearToEndOfLine();
      break;
    case 'D':
      Flush();
      RefreshLocal(true);
      Delay(kAtPause);
      break;
    default:
      break;  // unknown codes are swallowed
  }
}

const std::string& AnsiColourSequence(std::uint8_t attr) {
  // One sequence per colour pair, built once: colour codes are the most
  // frequent codes in listings.
  static const auto table = [] {
    std::array<std::string, 128> t;
    for (int a = 0; a < 128; ++a)
      t[static_cast<std::size_t>(a)] =
          std::string("\x1b[") + kAnsiForeground[a & 15] + ";" + kAnsiBackground[(a >> 4) & 7] + "m";
    return t;
  }();
  return table[attr & 0x7F];
}

void DoorServices::ColourCode(char x, char y) {
  const auto attr = ColourCodeAttribute(x, y);
  if (!ansiMode_ || !attr) return;
  screen_.SetAttr(*attr);
  SendText(AnsiColourSequence(*attr), false);
}

void DoorServices::DoorWrite(std::string_view s) {
  inDoorWrite_ = true;
  {
    ScopeExit reset([this] { inDoorWrite_ = false; });
    DoorWriteCodes(s);
  }
  // Short texts in quick succession leave together: many tiny writes cost
  // a terminal line far more than their bytes. What is held stays under
  // kHoldBytes and under a tick old, and every wait, pause and carrier
  // check sends it first.
  if (held_.size() >= kHoldBytes || clock_.Now() - heldSince_ >= kTick) Flush();
  Throttle();
  RefreshLocal(false);
}

void DoorServices::DoorWriteCodes(std::string_view s) {
  if (!s.empty()) CheckCarrierInOutput();
  while (!s.empty()) {
    // Between codes only the signal flag: the line itself was just looked at.
    if (PendingEndSignal() != 0) CheckCarrier(true);
    const DoorCode code = NextDoorCode(s);
    if (code.kind == DoorCode::Kind::Control) {
      ControlCode(code.x);
    } else if (code.kind == DoorCode::Kind::Colour) {
      ColourCode(code.x, code.y);
    } else if (s.front() == '@') {
      SendChar('@', true);
    } else {
      SendText(s.substr(0, code.length), true);
    }
    s.remove_prefix(code.length);
  }
}

void DoorServices::Throttle() {
  // The line's queue only shrinks between flushes: once it was found short
  // enough, it stays so until more is handed to it.
  if (localMode_ || !port_ || lineCaughtUp_) return;
  WaitForLine(kThrottleBytes);
  lineCaughtUp_ = port_->OutBufferUsed() < kThrottleBytes;
}

void DoorServices::WaitForLine(std::size_t below) {
  if (localMode_ || !port_ || lineGivenUp_) return;
  const Clock::duration stuckLimit = VisitTimer::kInactivity;
  std::size_t used = port_->OutBufferUsed();
  Clock::time_point movedAt = clock_.Now();
  const auto giveUp = [this](std::string_view status) {
    lineGivenUp_ = true;
    held_.clear();
    FatalExit(status);
  };
  while (used >= below) {
    // What CheckCarrier looks at, without its flush: this wait is part of one.
    if (PendingEndSignal() != 0 || !port_->Carrier()) giveUp("Loss of Carrier");
    if (timer_.Expired()) giveUp("Time Expired");
    port_->Drain(kLineWaitStep);
    const std::size_t now = port_->OutBufferUsed();
    if (now < used) movedAt = clock_.Now();
    used = now;
    if (used >= below && clock_.Now() - movedAt >= stuckLimit) giveUp("Inactivity");
  }
}

void DoorServices::RefreshLocal(bool force) {
  if (!console_.HasTerminal()) return;
  const Clock::time_point now = clock_.Now();
  if (!force && now - lastRefresh_ < kRefreshEvery) return;
  lastRefresh_ = now;
  console_.Refresh();
}

void DoorServices::ShowError(std::string_view message) {
  DoorWrite("@N@@0C@" + std::string(message.substr(0, 70)) + "@N@");
}

void DoorServices::MoveCursor(bool forward, int n) {
  if (n <= 0) return;
  SendText("\x1b[" + std::to_string(n) + (forward ? "C" : "D"), false);
  const ScreenPos at = screen_.Cursor();
  screen_.SetCursor({.row = at.row, .col = at.col + (forward ? n : -n)});
}

void DoorServices::ShowInputField(int n) {
  if (!ansiMode_ || n < 0) return;
  DoorWrite("[" + std::string(static_cast<std::size_t>(n), ' ') + "]");
  MoveCursor(false, n + 1);
}

bool DoorServices::PagePause(std::string_view prompt, std::string_view keys, char& key) {
  // Looked at again for every page: the caller may have resized the window.
  if (pageLineCount_ == 0) pageLength_ = std::max(ScreenRows() - 1, 1);
  ++pageLineCount_;
  if (pageLineCount_ != pageLength_) return false;
  DoorWrite(prompt);
  key = AskKey(keys, 'C');
  DoorWrite("@W@");
  pageLineCount_ = 0;
  if (key == 'N') pageLineCount_ = pageLength_ + 1;
  return true;
}

void DoorServices::ResetPageCount(int linesShown) {
  pageLength_ = std::max(ScreenRows() - 1, 1);
  pageLineCount_ = std::max(linesShown, 0);
}

int DoorServices::LineRows() {
  if (localMode_ || !port_) return 0;
  if (auto* telnet = dynamic_cast<TelnetPort*>(port_.get())) {
    // A DOOR32.SYS visit has no other size: the first page waits for the
    // client's answer.
    std::optional<ScreenSize> size = telnet->WindowSize();
    if (!size && caller_.haveDoor32Sys && !windowAwaited_) {
      windowAwaited_ = true;
      size = telnet->AwaitWindowSize(kWindowSizeWait);
    }
    return size ? size->rows : 0;
  }
  if (auto* line = dynamic_cast<FdPort*>(port_.get())) return TerminalWindowRows(line->ReadFd());
  return 0;
}

int DoorServices::ScreenRows() {
  const int lineRows = LineRows();
  // DOOR32.SYS gives no screen length of its own.
  const int dropFileRows = caller_.haveDoor32Sys ? 0 : caller_.screenLines + 1;
  int rows = dropFileRows;
  if (lineRows > 0 && (rows <= 1 || lineRows < rows)) rows = lineRows;
  if (rows <= 1) rows = caller_.screenLines + 1;
  return std::clamp(rows, 2, 256);
}

void DoorServices::PressEnter(std::string_view text) {
  DoorWrite("@N@" + std::string(text));
  AskKey("", ' ');
  DoorWrite("@W@");
}

void DoorServices::Delay(milliseconds pause) {
  Flush();
  // In short steps, each with the checks of a key wait: a pause must not
  // keep a caller past the time limit or hide a hang-up.
  const Clock::time_point end = clock_.Now() + pause;
  for (;;) {
    if (!lineGivenUp_) {
      CheckCarrier(true);
      if (timer_.Expired()) FatalExit("Time Expired");
    }
    const Clock::time_point now = clock_.Now();
    if (now >= end) return;
    clock_.Sleep(std::min<Clock::duration>(kDelayStep, end - now));
  }
}

}  // namespace mx
