#include "door/core/placeholder_loop.h"

#include "door/core/visit.h"

namespace mx {

LoopEnd PlaceholderCommandLoop(Visit& v) {
  DoorIo& io = v.io();
  io.DoorWrite("@N@" + v.prompts->GetPrompt(12));
  // A 0 is the wait that a sysop's chat interrupted: keep waiting.
  while (io.GetKey(false, false) == 0) {
  }
  io.DoorWrite("@N@");
  return LoopEnd::Quit;
}

}  // namespace mx
