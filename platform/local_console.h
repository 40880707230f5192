#pragma once
// The sysop's local screen and keyboard as one object: the in-memory grid
// with its ANSI interpreter, and, when the door's own terminal is attached,
// a renderer that shows the grid there and a keyboard that reads it. Without
// a terminal the console lives in memory only: output lands on the grid
// (so everything read back from screen memory still works) and keys come
// only from PushKey.
#include <memory>
#include <optional>

#include "platform/ansi_interpreter.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/terminal_guard.h"
#include "platform/terminal_renderer.h"

namespace mx {

class Console {
 public:
  // Memory only.
  Console();
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // On the terminal of inFd/outFd (raw, alternate screen, restored on
  // destruction), with a grid of `rows` rows; empty when they are not a
  // terminal.
  static std::unique_ptr<Console> OnTerminal(int inFd, int outFd, int rows = Screen::kDefaultRows);
  // The door's choice: its own terminal when allowed and standard input and
  // output are a terminal, else memory only.
  static std::unique_ptr<Console> Open(bool mayUseTerminal);

  Screen& GetScreen() { return screen_; }
  const Screen& GetScreen() const { return screen_; }
  AnsiInterpreter& Ansi() { return ansi_; }
  bool HasTerminal() const { return guard_ != nullptr; }

  // Shows what changed on the terminal (nothing to do in memory).
  void Refresh();

  bool KeyPressed() { return keyboard_.KeyPressed(); }
  std::optional<Key> ReadKey() { return keyboard_.ReadKey(); }
  void PushKey(Key key) { keyboard_.Push(key); }
  // The terminal's input descriptor, for a wait that also watches the line
  // (-1 in memory).
  int InputFd() const { return keyboard_.Fd(); }

  // Around an external program that writes to the terminal: give it back in
  // its normal mode, then take it again and repaint everything.
  void Suspend();
  void Resume();

 private:
  Console(int inFd, int outFd, std::unique_ptr<TerminalGuard> guard, int rows);
  void WriteOut(std::string_view bytes);

  Screen screen_;
  AnsiInterpreter ansi_;
  std::unique_ptr<TerminalGuard> guard_;
  int outFd_ = -1;
  Keyboard keyboard_;
  TerminalRenderer renderer_;
  bool sizeKnown_ = false;  // the renderer has the terminal's height
};

}  // namespace mx
