// The rights gate in front of the download: only callers whose security
// profile the sysop put in the download levels get to it.
#include "door/core/commands.h"
#include "door/core/visit.h"
#include "shared/level_set.h"

namespace mx {

void DownloadCommand(Visit& v, const CommandLine& command) {
  if (!InLevelSet(v.config.downloadLevels, v.caller.ProfileIndex)) {
    v.io().ShowError("Sorry, downloading is not available at your security level.");
    return;
  }
  Download(v, command);
}

}  // namespace mx
