#pragma once
// The door's one way to the caller and the sysop: DoorIo on the caller's
// line (a Port) and the sysop's local screen and keyboard (a Console), with
// the visit's time limits on a Clock.
//
//   door_output.cpp  DoorWrite and its @-codes, the send calls, page pause
//   status_line.cpp  the status bar on the local screen's bottom row
//   door_input.cpp   key waits, questions, line input, chat, menu files
//   comm.cpp         opening and closing the line, suspend around programs
//   line_open.cpp    the line MXPORT names
//
// Without a line (local mode) nothing is ever sent to a port.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "door/records/caller_info.h"
#include "door/services/door_io.h"
#include "door/services/visit_timer.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/fd_port.h"
#include "platform/local_console.h"
#include "platform/port.h"
#include "platform/result.h"

namespace mx {

// Opens the caller's line for a remote visit, or says why it cannot.
using LineOpener = std::function<Result<std::unique_ptr<Port>>(const CallerInfo& caller)>;

// Which line the caller is on: MXPORT when set; else a remote DOOR32.SYS's
// handle (telnet for its comm type 2) when this process has that
// descriptor; else standard input and output. An error for a malformed
// MXPORT.
[[nodiscard]] Result<LineChoice> ChooseCallerLine(const CallerInfo& caller);

// The line ChooseCallerLine names (standard input and output, "fd:N" or a device),
// at the drop file's speed and data bits with RTS/CTS. A line on standard
// output moves the console report to standard error.
[[nodiscard]] Result<std::unique_ptr<Port>> OpenLineFromEnvironment(const CallerInfo& caller);

// The sysop's screen and keyboard: the door's own terminal when it has one
// that is not the caller's line, else memory only.
std::unique_ptr<Console> OpenLocalConsole(const CallerInfo& caller);

// The character set of the caller's terminal. Auto: asked of an ANSI
// terminal at the start of the visit (CP437 for any other).
enum class CallerCharset : std::uint8_t { Cp437, Utf8, Auto };

// MXCHARSET: "cp437", "utf8" (or "utf-8") or "auto", in any letter case;
// Auto when unset or unknown.
CallerCharset CharsetFromEnvironment();

// MXLINE: "escape-controls" (any letter case) for a caller's line that
// rewrites control bytes on their way (ENiGMA's turns every LF into CR LF):
// file transfers then escape (ZMODEM) or prefix (Kermit) every control
// character. False when unset or anything else.
bool EscapeControlsFromEnvironment();

// The SGR sequence a colour code sends the caller for a PC attribute:
// ESC "[" foreground ";" background "m" (blink not sent).
const std::string& AnsiColourSequence(std::uint8_t attr);

class DoorServices final : public DoorIo {
 public:
  static constexpr std::size_t kThrottleBytes = 512;
  // Most output DoorWrite holds back to send in one write (see DoorWrite).
  static constexpr std::size_t kHoldBytes = 4096;
  static constexpr int kTitleMax = 15;
  static constexpr char kAbortKey = ' ';

  DoorServices(const CallerInfo& caller, Console& console, Clock& clock,
               LineOpener opener = OpenLineFromEnvironment);
  ~DoorServices() override;
  DoorServices(const DoorServices&) = delete;
  DoorServices& operator=(const DoorServices&) = delete;

  // Keeps the title, starts the visit timer, gives the bottom row to the
  // status bar and, unless local, opens the line. When the line cannot be
  // opened: status "Cannot initialize communications", and the opener's
  // error (why, for the sysop).
  [[nodiscard]] Result<void> CommInit(std::string_view title);
  // Stops the timer, blanks the status bar, lets the output drain (at most
  // 200 ticks) and closes the line.
  void CommDone();
  bool CommOpen() const { return commOpen_; }
  // The caller's character set for the next CommInit (CP437 unless set).
  // In UTF-8 every byte of 0x80 and up the caller is sent goes out as its
  // glyph's UTF-8, and typed UTF-8 comes in as its CP437 byte; transfers
  // use the line directly and stay binary.
  void ChooseCharset(CallerCharset charset) { charsetChoice_ = charset; }
  CallerCharset Charset() const { return charset_; }

  // --- DoorIo: output ------------------------------------------------------
  void DoorWrite(std::string_view text) override;
  void SendChar(char c, bool alsoLocal) override;
  void SendText(std::string_view text, bool alsoLocal) override;
  void ShowError(std::string_view message) override;
  void MoveCursor(bool forward, int n) override;
  void ShowInputField(int n) override;
  bool PagePause(std::string_view prompt, std::string_view keys, char& key) override;
  void ResetPageCount(int linesShown = 0) override;
  // The drop file's screen length, or less when the line tells of a smaller
  // window (a telnet client's NAWS, the pty's size); for DOOR32.SYS, which
  // has no screen length, the line's size alone.
  int ScreenRows() override;
  void PressEnter(std::string_view text) override;
  void UpdateStatusLine() override;
  std::uint8_t TextAttribute() const override { return screen_.Attr(); }

  // --- DoorIo: input -------------------------------------------------------
  bool CheckCarrier(bool endOnLoss) override;
  char GetKey(bool echo, bool upperCase) override;
  char AskKey(std::string_view allowed, char defaultKey) override;
  std::string InputLine(int maxLength, std::string_view initial, bool upperCase) override;
  bool AbortRequested() override;
  void ShowMenuFile(std::string_view base) override;

  // --- DoorIo: line and visit ----------------------------------------------
  bool LocalMode() const override { return localMode_; }
  bool AnsiMode() const override { return ansiMode_; }
  int MinutesLeft() override { return timer_.MinutesLeft(); }
  void CommSuspend() override;
  void CommResume() override;
  void Delay(std::chrono::milliseconds pause) override;
  void Flush() override;

  // The sysop's chat with the caller, entered by F6 during a key wait and
  // left by F6 again.
  void ChatMode();
  bool ChatActive() const { return chatActive_; }

  VisitTimer& Timer() { return timer_; }
  Console& LocalConsole() { return console_; }
  Port* Line() { return port_.get(); }
  const std::string& Title() const { return title_; }

  // Shows the local screen on the sysop's terminal; without `force` at most
  // every few dozen milliseconds, so a fast listing does not repaint the
  // terminal for every line.
  void RefreshLocal(bool force);

 private:
  // One @-code or plain run of DoorWrite's text.
  void DoorWriteCodes(std::string_view text);
  void ControlCode(char x);
  void ColourCode(char x, char y);
  void Throttle();
  // Waits until the line's queue holds fewer than `below` bytes, the way a
  // key wait waits: lost carrier, the end of the caller's time, or a line
  // that takes nothing for the inactivity limit end the visit. After such an
  // end, output waits no more (what does not fit is dropped).
  void WaitForLine(std::size_t below);
  // The carrier check inside DoorWrite: signals every time, the line itself
  // at most once a tick (a hang-up also shows as a failing write), so that
  // a stream of short texts does not cost system calls for each code.
  void CheckCarrierInOutput();
  // Caller's bytes to the held output (nothing in local mode).
  void Emit(std::string_view bytes);
  void EmitChar(char c) { Emit(std::string_view(&c, 1)); }
  // One key from either side, or nothing; F6 handled here.
  bool PollKey(char& key);
  // One key from the caller's line: an escape sequence of a cursor or
  // function key becomes the key 0, a lone ESC the Esc key.
  bool ReadCallerKey(char& key);
  // The next byte from the caller (waiting at most `wait`), or -1.
  int NextCallerByte(std::chrono::milliseconds wait);
  // Rubs out the character before the cursor on both screens.
  void EraseBack();
  // The rows the line itself tells of: a telnet client's window (NAWS, waited
  // for once on a DOOR32.SYS visit), a terminal line's window size; 0 when it
  // does not tell.
  int LineRows();
  // Asks an ANSI terminal whether it shows UTF-8 (see charset_probe.cpp).
  CallerCharset ProbeCharset();
  // The rest of a UTF-8 character whose lead byte `lead` came from the
  // caller, as its CP437 byte; 0 (a key that does nothing) when CP437 has
  // no such character or it is malformed.
  char Utf8Key(int lead);
  // Sleeps until a key may be waiting on either side, at most `wait`.
  void IdleWait(std::chrono::milliseconds wait);

  const CallerInfo& caller_;
  Console& console_;
  Screen& screen_;
  Clock& clock_;
  LineOpener opener_;
  std::unique_ptr<Port> port_;
  VisitTimer timer_;

  std::string title_;
  bool commOpen_ = false;
  bool localMode_;
  bool ansiMode_;
  CallerCharset charsetChoice_ = CallerCharset::Cp437;
  CallerCharset charset_ = CallerCharset::Cp437;

  int pageLength_ = 0;
  int pageLineCount_ = 0;
  bool windowAwaited_ = false;

  int statusRow_ = 0;
  int lastMinutes_ = -1;
  std::int64_t lastMemory_ = -1;

  std::string remoteAhead_;  // caller's bytes read past the end of a key
  bool chatActive_ = false;
  bool leaveChat_ = false;
  Clock::time_point lastRefresh_;
  std::optional<Clock::time_point> lastCarrierPoll_;
  // Output for the caller not yet handed to the line (see DoorWrite).
  std::string held_;
  Clock::time_point heldSince_;
  bool inDoorWrite_ = false;
  bool lineCaughtUp_ = false;  // the line's queue held fewer than 512 bytes at the last look
  bool lineGivenUp_ = false;   // an output wait ended the visit, or the line is closing
};

}  // namespace mx
