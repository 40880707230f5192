#include "platform/fault_code.h"

#include <cerrno>

namespace mx {

FaultCode FaultCodeForErrno(int err, FaultCode fallback) {
  switch (err) {
    case ENOENT: return FaultCode::FileNotFound;
    case ENOTDIR: return FaultCode::PathNotFound;
    case EMFILE: case ENFILE: return FaultCode::TooManyOpenFiles;
    case EACCES: case EPERM: case EROFS: case EISDIR: return FaultCode::AccessDenied;
    default: return fallback;
  }
}

}  // namespace mx
