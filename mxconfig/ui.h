#pragma once
// The configuration program's screen kit: the sysop's console (grid,
// renderer, keyboard) and the state every window, editor and list shares
// for the run - the last key read, the painting flag, the help topic and
// file, and the two editors' insert modes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/local_console.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace mx {

inline constexpr const char* kHelpFileName = "MXCONFIG.HLP";

class Ui {
 public:
  // helpDir: where the help file is opened (the current directory).
  Ui(Console& console, std::string helpDir);

  Screen& screen() { return console_.GetScreen(); }
  Console& console() { return console_; }
  // Shows what changed on the terminal.
  void Refresh() { console_.Refresh(); }

  // The key wait of every window: returns at once while painting (last key
  // unchanged), otherwise waits for a key and stores it as the last key.
  void WaitKey();
  // Waits up to `timeout` for a key; the key, or nothing when the time ran
  // out.
  // A terminal that has gone, a hang-up or SIGTERM, and Ctrl-C end the run
  // (FatalExit) without saving, from either wait.
  std::optional<Key> WaitKeyFor(std::chrono::milliseconds timeout);

  std::string HelpPath() const;

  // Idle work done each time a wait begins (tests read the screen and
  // type from here); empty in the program.
  std::function<void()> idle;

  Key lastKey{};
  bool painting = false;
  std::string helpTopic;  // up to 60 characters
  std::string helpFile = kHelpFileName;
  bool helpShowing = false;
  bool fixedInsert = true;
  bool scrollInsert = true;

 private:
  // A key within `timeout` (none: for ever).
  std::optional<Key> NextKey(std::optional<std::chrono::milliseconds> timeout);
  Console& console_;
  std::string helpDir_;
};

// Texts of the ways a run ends without saving.
inline constexpr const char* kInterruptedStatus = "Interrupted by Ctrl-C, MOSSLYNX.CFG not saved";
inline constexpr const char* kTerminalGoneStatus = "Terminal closed, MOSSLYNX.CFG not saved";

}  // namespace mx
