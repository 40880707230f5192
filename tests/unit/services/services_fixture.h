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

namespace mx::test {

class TestClock final : public Clock {
 public:
  Ticks Now() override { return static_cast<Ticks>(ms_ * kTicksPerSecond / 1000.0); }
  void DelayMs(int ms) override { ms_ += ms > 0 ? ms : 0; }
  void AdvanceSeconds(double s) { ms_ += s * 1000.0; }
  double Seconds() const { return ms_ / 1000.0; }

 private:
  double ms_ = 1000.0;
};

class ScriptedPort final : public Port {
 public:
  explicit ScriptedPort(TestClock& clock) : clock_(clock) {}

  void PutChar(std::uint8_t c) override { PutString(std::string(1, static_cast<char>(c))); }
  void PutString(std::string_view bytes) override {
    if (!carrier) return;
    sent.append(bytes);
    backlog += bytes.size();
  }
  bool CharReady() override {
    if (input.empty() && onInputEmpty) std::exchange(onInputEmpty, nullptr)();
    return !input.empty();
  }
  int GetChar() override {
    if (!CharReady()) return -1;
    int c = static_cast<unsigned char>(input.front());
    input.pop_front();
    return c;
  }
  std::size_t OutBufferUsed() override { return backlog; }
  void Poll() override {}
  bool WaitEvent(int timeoutMs, std::size_t = 0) override {
    clock_.DelayMs(timeoutMs);
    return !input.empty();
  }
  // Each drain call lets the far end take `drainStep` bytes, and takes the
  // time it was given. A wait that drains for ever fails instead of hanging.
  void Drain(Ticks limit) override {
    ++drains;
    if (drains > 10'000'000) throw std::runtime_error("drained for ever");
    clock_.DelayMs(static_cast<int>(TicksToSeconds(limit) * 1000.0));
    backlog = backlog > drainStep ? backlog - drainStep : 0;
    if (dropCarrierAfterDrains > 0 && drains >= dropCarrierAfterDrains) carrier = false;
  }
  void FlushInput() override { input.clear(); }
  bool Carrier() override { return carrier; }

  void Type(std::string_view keys) { input.insert(input.end(), keys.begin(), keys.end()); }

  std::string sent;
  std::deque<char> input;
  std::function<void()> onInputEmpty;  // called once when the caller's keys run out
  bool carrier = true;
  std::size_t backlog = 0;  // bytes the far end has not taken yet
  std::size_t drainStep = 1 << 20;
  int drains = 0;
  int dropCarrierAfterDrains = 0;

 private:
  TestClock& clock_;
};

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
    auto p = std::make_unique<ScriptedPort>(clock);
    port = p.get();
    holder = std::move(p);
    io = std::make_unique<DoorServices>(caller, console, clock, [this](const CallerInfo&, std::string&) {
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
    std::string s = screen().ReadText(row, 1, screen().Cols());
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  void SysopPresses(std::uint8_t ch, std::uint8_t scanCode = 0) { console.PushKey(Key{ch, scanCode}); }
  void SysopPressesF6() { console.PushKey(Key{0, scan::kF6}); }

  CallerInfo caller;
  TestClock clock;
  Console console;
  ScriptedPort* port = nullptr;
  std::unique_ptr<Port> holder;
  int opens = 0;
  std::unique_ptr<DoorServices> io;
};

}  // namespace mx::test
