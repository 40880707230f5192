#pragma once
// Stands in for the command loop until the loop itself is built into the
// door: after start-up the caller sees a line from the prompt store and the
// visit waits for one key, with every check of a key wait running (carrier,
// time limit, inactivity, the status bar, chat on F6). Replaced by the
// command loop in DefaultDoorHooks.
#include "door/core/door_hooks.h"

namespace mx {

struct Visit;

LoopEnd PlaceholderCommandLoop(Visit& visit);

}  // namespace mx
