#include "door/core/work_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "door/core/visit.h"
#include "shared/exit_status.h"
#include "shared/file_utils.h"

namespace mx {

std::string WorkDirPath(std::string_view base, std::string_view currentDir, int node) {
  std::string path(base.empty() ? currentDir : base);
  if (path.empty() || path.back() != '/') path += '/';
  path += "MX$WORK.";
  path += std::to_string(node);
  return path;
}

void EnterWorkDir(DoorPaths& paths, std::string_view base, int node) {
  paths.startDir = CurrentDir();
  paths.workDir = WorkDirPath(base, paths.startDir, node);
  // The caller's extracted files live here: other users have no business in it.
  const int made = mkdir(paths.workDir.c_str(), 0700);
  const int madeErrno = errno;
  if (chdir(paths.workDir.c_str()) != 0) {
    // The reason of the step that failed: making it, else entering it.
    const int why = made != 0 && madeErrno != EEXIST ? madeErrno : errno;
    AddExitNote("Unable to enter work directory " + paths.workDir + ": " + std::strerror(why));
    FatalExit("Unable to enter work directory");
  }
  paths.workDirEntered = true;
}

void LeaveWorkDir(DoorPaths& paths) {
  if (!paths.workDirEntered) return;
  paths.workDirEntered = false;
  (void)chdir(paths.startDir.c_str());
  (void)rmdir(paths.workDir.c_str());
}

}  // namespace mx
