// The command loop's own commands: expert mode, help and quit.
#include "door/core/commands.h"
#include "door/core/visit.h"
#include "shared/file_utils.h"

namespace mx {

void ExpertModeCommand(Visit& v, const CommandLine&) { v.expertMode = !v.expertMode; }

void HelpCommand(Visit& v, const CommandLine&) {
  const std::string path = v.config.doorDir + kHelpFileName;
  // The caller should learn why "?" showed nothing; the menus point here.
  if (!FileExists(path)) {
    v.io().ShowError(std::string("Help file ") + kHelpFileName + " not found.");
    return;
  }
  ViewFile(v, path);
}

// The loop itself leaves on Q, without the quit question.
void QuitCommand(Visit&, const CommandLine&) {}

}  // namespace mx
