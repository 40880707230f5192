// The status bar on the bottom row of the sysop's screen: the program, the
// caller, the node, the minutes left and the heap in use. It is redrawn only
// when one of its figures changed or something wrote over it.
#include <string>

#include "door/services/door_services.h"
#include "shared/heap_usage.h"

namespace mx {
namespace {

constexpr std::uint8_t kBarAttr = 0x1F;    // white on blue
constexpr std::uint8_t kLabelAttr = 0x1E;  // yellow on blue
constexpr std::uint8_t kMemoryAttr = 0x1C;  // light red on blue

}  // namespace

void DoorServices::UpdateStatusLine() {
  CheckCarrier(true);
  if (statusRow_ == 0) statusRow_ = screen_.Rows();
  const int minutes = MinutesLeft();
  const std::int64_t memory = HeapBytesInUse() / 1024;
  if (minutes == lastMinutes_ && screen_.ReadText({.row = statusRow_, .col = 16}, 4) == "User" && memory == lastMemory_)
    return;
  lastMinutes_ = minutes;
  lastMemory_ = memory;

  auto at = [row = statusRow_](int col) { return ScreenPos{.row = row, .col = col}; };
  screen_.Fill(screen_.WholeRow(statusRow_), ' ', kBarAttr);
  screen_.WriteString(at(2), title_.substr(0, kTitleMax), kBarAttr);
  screen_.WriteString(at(16), "User ", kLabelAttr);
  screen_.WriteString(at(21), caller_.userName + ", " + caller_.location, kBarAttr);
  screen_.WriteString(at(56), "Node ", kLabelAttr);
  screen_.WriteString(at(61), std::to_string(caller_.node), kBarAttr);
  screen_.WriteString(at(65), "Time ", kLabelAttr);
  screen_.WriteString(at(70), std::to_string(minutes), kBarAttr);
  screen_.WriteString(at(75), "m" + std::to_string(memory) + "k", kMemoryAttr);
}

}  // namespace mx
