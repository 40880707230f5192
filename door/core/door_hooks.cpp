#include "door/core/door_hooks.h"

#include "door/core/prompt_text_forms.h"
#include "door/core/visit.h"
#include "shared/drop_files.h"
#include "shared/user_record.h"

namespace mx {

DoorHooks DefaultDoorHooks() {
  DoorHooks hooks;
  hooks.readDropFiles = [](Visit& v) {
    v.caller = ReadDropFiles(v.paths.startDir);
    v.userRecordStep = v.chain.Add("user record", [&v] { UpdateDoorExitProc(v.caller); });
  };
  hooks.nodeNumber = [](Visit& v) { return static_cast<int>(v.caller.Node); };
  hooks.exportPrompts = [](Visit&) { ExportPromptText(); };
  hooks.importPrompts = [](Visit&) { ImportPromptText(); };
  return hooks;
}

}  // namespace mx
