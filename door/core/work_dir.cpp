#include "door/core/work_dir.h"

#include <fcntl.h>
#include <sys/file.h>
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
  // The directory itself carries the lock (flock on its descriptor): the
  // kernel drops it when the holder dies, however it dies. A visit that
  // ends removes the directory before it lets go, so the lock won may be on
  // a directory that is gone; then the next one under the name is tried.
  int why = 0;
  for (int attempt = 0; attempt < 10; ++attempt) {
    // The caller's extracted files live here: other users have no business in it.
    const int made = mkdir(paths.workDir.c_str(), 0700);
    const int madeErrno = errno;
    OwnedFd dir(::open(paths.workDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The reason of the step that failed: making it, else entering it.
    why = made != 0 && madeErrno != EEXIST ? madeErrno : errno;
    if (!dir.valid()) break;
    int locked;
    do {
      locked = ::flock(dir.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      if (errno == EWOULDBLOCK) {
        AddExitNote("Work directory " + paths.workDir + " is held by another visit with node number " +
                    std::to_string(node));
        FatalExit("Work directory in use by another visit");
      }
      why = errno;
      break;
    }
    struct stat held {}, named {};
    if (::fstat(dir.get(), &held) != 0) {
      why = errno;
      break;
    }
    if (::stat(paths.workDir.c_str(), &named) != 0 || held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
      continue;
    }
    if (fchdir(dir.get()) != 0) {
      why = errno;
      break;
    }
    paths.workDirLock = std::move(dir);
    paths.workDirEntered = true;
    return;
  }
  AddExitNote("Unable to enter work directory " + paths.workDir + ": " + std::strerror(why));
  FatalExit("Unable to enter work directory");
}

void LeaveWorkDir(DoorPaths& paths) {
  if (!paths.workDirEntered) return;
  paths.workDirEntered = false;
  (void)chdir(paths.startDir.c_str());
  (void)rmdir(paths.workDir.c_str());
  paths.workDirLock = OwnedFd();
}

}  // namespace mx
