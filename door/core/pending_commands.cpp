// The letters of the command table whose commands are not part of the door
// yet: the caller may type them and nothing happens, as for any letter the
// door does not know.
#include "door/core/commands.h"

namespace mx {

void NotBuiltYet(Visit&, const CommandLine&) {}

}  // namespace mx
