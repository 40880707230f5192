#pragma once
// The file search MXCONFIG uses for MAKEWILD.DAT and the archiver programs:
// the name as given (relative to the current directory), then MXCONFIG's own
// directory, then each PATH entry in order (":"-separated, empty entries
// skipped).
#include <optional>
#include <string>
#include <string_view>

#include "shared/home_dir.h"  // JoinPath, DirectoryPart

namespace mx {

struct PathSearch {
  std::string currentDir;  // what a relative name is taken against
  std::string programDir;  // MXCONFIG's own directory; empty: skipped
  std::string pathVar;     // the value of PATH
  // BBS files copied from DOS may carry lower-case names: after the exact
  // name fails in a directory, a case-insensitive match there counts too.
  bool anyCase = false;
  // Programs: a candidate must also be executable by this user.
  bool executable = false;
};

// The full path of the first regular file found, or nothing. A name found
// in the current directory comes back with that directory in front, so the
// directory part of the result always names where it lies.
std::optional<std::string> FindOnPath(std::string_view name, const PathSearch& search);

}  // namespace mx
