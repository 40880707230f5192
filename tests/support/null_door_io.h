#pragma once
// A DoorIo that shows nothing and answers at once: local mode with ANSI, an
// hour left, the carrier always there, Enter for every key, the default for
// every question, an empty line for every input. Tests and benchmarks
// derive from it and override only what they record or script.
#include <cstddef>
#include <string>
#include <string_view>

#include "door/services/door_io.h"

namespace mx::test {

class NullDoorIo : public DoorIo {
 public:
  void DoorWrite(std::string_view) override {}
  void SendChar(char, bool) override {}
  void SendText(std::string_view, bool) override {}
  void ShowError(std::string_view) override {}
  void MoveCursor(bool, int) override {}
  void ShowInputField(int) override {}
  bool PagePause(std::string_view, std::string_view, char&) override { return false; }
  void ResetPageCount(int) override {}
  void PressEnter(std::string_view) override {}
  void UpdateStatusLine() override {}
  bool CheckCarrier(bool) override { return true; }
  char GetKey(bool, bool) override { return '\r'; }
  char AskKey(std::string_view, char defaultKey) override { return defaultKey; }
  std::string InputLine(int, std::string_view, bool) override { return {}; }
  bool AbortRequested() override { return false; }
  void ShowMenuFile(std::string_view) override {}
  bool LocalMode() const override { return true; }
  bool AnsiMode() const override { return true; }
  int MinutesLeft() override { return 60; }
  void CommSuspend() override {}
  void CommResume() override {}
  void Delay(std::chrono::milliseconds) override {}
};

// A NullDoorIo that counts the bytes a caller would be sent, so a benchmark
// keeps the door's output work without a line to write to.
class CountingDoorIo : public NullDoorIo {
 public:
  std::size_t bytes = 0;
  void DoorWrite(std::string_view t) override { bytes += t.size(); }
  void SendChar(char, bool) override { ++bytes; }
  void SendText(std::string_view t, bool) override { bytes += t.size(); }
  void ShowError(std::string_view t) override { bytes += t.size(); }
};

}  // namespace mx::test
