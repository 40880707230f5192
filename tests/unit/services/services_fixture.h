#pragma once
// A door's services on a scripted line and a clock the test moves: the line
// records what the caller would receive and hands out what the caller
// "types"; every wait of the door moves the clock on instead of sleeping.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "door/services/door_services.h"
#include "platform/local_console.h"
#include "shared/exit_status.h"
#include "support/fake_line.h"
#include "support/manual_clock.h"

namespace mx::test {

// CallerInfo of a remote ANSI caller with an hour left.
inline CallerInfo RemoteCaller() {
  CallerInfo c;
  c.comPort = 1;
  c.localMode = false;
  c.node = 3;
  c.userName = "JOHN CALLER";
  c.location = "SPRINGFIELD, OR";
  c.minutesLeft = 60;
  c.graphics = GraphicsMode::Ansi;
  c.screenLines = 24;
  c.haveDoorSys = true;
  return c;
}

// The services of one visit, opened as CommInit does it.
struct ServicesRig {
  explicit ServicesRig(CallerInfo c = RemoteCaller(), bool open = true) : caller(std::move(c)) {
    ResetExitStatus();
    auto p = std::make_unique<FakeLine>(clock);
    port = p.get();
    holder = std::move(p);
    io = std::make_unique<DoorServices>(caller, console, clock, [this](const CallerInfo&) {
      ++opens;
      return std::move(holder);
    });
    if (open) {
      EXPECT_TRUE(io->CommInit("Mosslynx 5.1"));
    }
  }

  // Runs `body`; the status text of the FatalExit it ended with, or "" when
  // it returned.
  std::string FatalOf(const std::function<void()>& body) {
    try {
      body();
    } catch (const FatalExitSignal&) {
      return CurrentExitStatus();
    }
    return {};
  }

  // What reached the line, held output included.
  std::string Sent() {
    io->Flush();
    return std::exchange(port->sent, {});
  }
  Screen& screen() { return console.GetScreen(); }
  // One row of the local screen without trailing blanks.
  std::string LocalRow(int row) {
    std::string s = screen().ReadText({.row = row, .col = 1}, screen().Cols());
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  void SysopPresses(std::uint8_t ch, std::uint8_t scanCode = 0) { console.PushKey(Key{ch, scanCode}); }
  void SysopPressesF6() { console.PushKey(Key{0, scan::kF6}); }

  CallerInfo caller;
  ManualClock clock{std::chrono::seconds(1)};
  Console console;
  FakeLine* port = nullptr;
  std::unique_ptr<Port> holder;
  int opens = 0;
  std::unique_ptr<DoorServices> io;
};

}  // namespace mx::test
