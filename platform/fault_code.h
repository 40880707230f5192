#pragma once
// DOS-style run-time error codes. The numbers are what a sysop reads after
// " * Code=" and the program's exit code, so they never change.
namespace mx {

enum class FaultCode : int {
  FileNotFound = 2,
  PathNotFound = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  ReadError = 100,
  WriteError = 101,
  FileNotOpen = 103,
  HeapOverflow = 203,  // std::bad_alloc
  Unhandled = 217,     // any other escaped exception
};

// The code for the errno of a failed open or create: not found, no such
// directory, too many open files, access denied; `fallback` for any other.
FaultCode FaultCodeForErrno(int err, FaultCode fallback);

}  // namespace mx
