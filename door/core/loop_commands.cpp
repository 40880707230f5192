// The command loop's own commands: expert mode, help and quit.
#include "door/core/commands.h"
#include "shared/file_utils.h"

namespace mx {

void ExpertModeCommand(LoopContext& c, const CommandLine&) { c.expertMode = !c.expertMode; }

void HelpCommand(LoopContext& c, const CommandLine&) {
  const std::string path = c.doorDir + kHelpFileName;
  // The caller should learn why "?" showed nothing; the menus point here.
  if (!FileExists(path)) {
    c.reader.io.ShowError(std::string("Help file ") + kHelpFileName + " not found.");
    return;
  }
  ViewFile(c.reader, path);
}

// The loop itself leaves on Q, without the quit question.
void QuitCommand(LoopContext&, const CommandLine&) {}

}  // namespace mx
