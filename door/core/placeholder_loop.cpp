#include "door/core/placeholder_loop.h"

#include "door/core/visit.h"
#include "shared/file_utils.h"

namespace mx {

LoopEnd PlaceholderCommandLoop(Visit& v) {
  // As the command loop's first listing: a missing file goes to the direct view.
  if (!FileExists(v.targetFile)) return LoopEnd::NotAnArchive;
  DoorIo& io = v.io();
  io.DoorWrite("@N@" + v.prompts->GetPrompt(12));
  // A 0 is the wait that a sysop's chat interrupted: keep waiting.
  while (io.GetKey(false, false) == 0) {
  }
  io.DoorWrite("@N@");
  return LoopEnd::Quit;
}

}  // namespace mx
