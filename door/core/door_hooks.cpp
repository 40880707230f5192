#include "door/core/door_hooks.h"

#include "door/core/prompt_text_forms.h"
#include "door/core/visit.h"

namespace mx {

DoorHooks DefaultDoorHooks() {
  DoorHooks hooks;
  hooks.exportPrompts = [](Visit&) { ExportPromptText(); };
  hooks.importPrompts = [](Visit&) { ImportPromptText(); };
  return hooks;
}

}  // namespace mx
