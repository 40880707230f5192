#pragma once
// What every command uses to talk to the caller: output with the in-band
// @-codes to the caller's line and the sysop's screen at once, key and line
// input from both sides, the page pause, the status bar, and the checks that
// run while waiting (carrier, time limit, inactivity, sysop chat on F6).
//
// One DoorIo exists per visit; commands get it by reference, so a test can
// hand a command a recording double. Fatal ends (carrier lost, time expired,
// inactivity) leave through FatalExit.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace mx {

class DoorIo {
 public:
  virtual ~DoorIo() = default;

  // --- output -------------------------------------------------------------
  // Interprets @-codes: "@N@" new line, "@C@" clear, "@B@" backspace, "@L@",
  // "@W@" wipe line, "@D@" 2 s pause, "@XY@" colours; then waits until fewer
  // than 512 bytes wait in the line's queue. Short texts written in quick
  // succession may be held back to leave in one write (under 4 KB, under a
  // tick): every key wait, pause, carrier check and Flush sends them.
  virtual void DoorWrite(std::string_view text) = 0;
  // Sends held output now: before local work that takes long without
  // calling anything here (the caller should see "please wait" at once).
  virtual void Flush() {}
  virtual void SendChar(char c, bool alsoLocal) = 0;
  virtual void SendText(std::string_view text, bool alsoLocal) = 0;
  // A new line, the message in bright red, a new line.
  virtual void ShowError(std::string_view message) = 0;
  virtual void MoveCursor(bool forward, int n) = 0;
  virtual void ShowInputField(int n) = 0;
  // Counts a line; after a page it shows `prompt`, asks one of `keys`
  // (default 'C'), stores it in `key` and answers true.
  virtual bool PagePause(std::string_view prompt, std::string_view keys, char& key) = 0;
  // A new page starts, `linesShown` of its rows already taken (a heading).
  virtual void ResetPageCount(int linesShown = 0) = 0;
  // Rows of the caller's screen as they are now (a resized window counts),
  // 0 when nothing tells; a page and its prompt fit in them.
  virtual int ScreenRows() { return 0; }
  // `text` on a new line, then waits for Enter and wipes the line.
  virtual void PressEnter(std::string_view text) = 0;
  virtual void UpdateStatusLine() = 0;
  // The PC attribute text is written in now (background << 4 | foreground),
  // so a colour can be saved and given back with an "@XY@" code.
  virtual std::uint8_t TextAttribute() const { return 0x07; }

  // --- input --------------------------------------------------------------
  // True in local mode or while carrier is present; on loss with
  // `endOnLoss`: FatalExit("Loss of Carrier").
  virtual bool CheckCarrier(bool endOnLoss) = 0;
  virtual char GetKey(bool echo, bool upperCase) = 0;
  // One of `allowed` (upper case) or Enter, which gives `defaultKey`.
  virtual char AskKey(std::string_view allowed, char defaultKey) = 0;
  virtual std::string InputLine(int maxLength, std::string_view initial, bool upperCase) = 0;
  // True when the caller or the sysop pressed the abort key (space).
  virtual bool AbortRequested() = 0;
  // base + ".SCR" for an ANSI caller when it exists, else base + ".BBS".
  virtual void ShowMenuFile(std::string_view base) = 0;

  // --- line and visit -----------------------------------------------------
  virtual bool LocalMode() const = 0;
  virtual bool AnsiMode() const = 0;
  virtual int MinutesLeft() = 0;
  // Around an external program: output drained first; the line stays open.
  virtual void CommSuspend() = 0;
  virtual void CommResume() = 0;
  // A pause (the "@D@" code, transfer pauses).
  virtual void Delay(std::chrono::milliseconds pause) = 0;
};

}  // namespace mx
