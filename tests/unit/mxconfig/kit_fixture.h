#pragma once
// The screen kit on an in-memory console: keys are typed from a script,
// one step at each wait, and the screen can be read at any step.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <stdexcept>
#include <stdlib.h>
#include <functional>
#include <string>
#include <vector>

#include "mxconfig/ui.h"
#include "mxconfig/widgets.h"
#include "platform/local_console.h"
#include "platform/keyboard.h"
#include "support/screen_print.h"
#include "support/temp_dir.h"

namespace mx::test {

inline Key K(std::uint8_t scanCode) { return Key{0, scanCode}; }
inline const Key kEscKey{27, scan::kEsc};
inline const Key kEnterKey{13, scan::kEnter};
inline const Key kSpaceKey{32, scan::kSpace};

class KitTest : public ::testing::Test {
 protected:
  KitTest() : ui(console, helpDir.string()) {
    ui.idle = [this] {
      ++waits;
      if (onWait) onWait(waits);
      if (!script.empty()) {
        console.PushKey(script.front());
        script.pop_front();
      }
    };
  }

  void Type(std::string_view text) {
    for (char c : text) script.push_back(KeyForChar(static_cast<std::uint8_t>(c)));
  }
  void Press(Key k) { script.push_back(k); }

  Screen& screen() { return console.GetScreen(); }
  std::string Text(ScreenPos pos, int len) { return screen().ReadText(pos, len); }

  TempDir helpTemp{"kit"};
  const std::filesystem::path& helpDir = helpTemp.path();  // where the help file is looked for
  Console console;
  Ui ui;
  std::deque<Key> script;
  int waits = 0;
  std::function<void(int)> onWait;
};

}  // namespace mx::test
