#pragma once
// Path pieces, and the program's own directory, where its files (prompt
// store, configuration, menus, help, per-node settings) live.
#include <string>
#include <string_view>

namespace mx {

// Directory part of a path: the text before the last "/", without that
// slash unless it is the root ("/usr/bin/mosslynx" gives "/usr/bin",
// "/mosslynx" gives "/"); a path without "/" gives "".
std::string DirectoryPart(std::string_view path);

// The last part of a path: the text after its last "/", or the whole path
// when it has none ("/work/A.ZIP" gives "A.ZIP", "dir/" gives "").
std::string BaseName(std::string_view path);

// A file in a directory: dir + "/" + name, without doubling a trailing
// slash; an empty dir gives the name alone (the current directory).
std::string JoinPath(std::string_view dir, std::string_view name);

// Directory of the running executable (/proc/self/exe, links resolved);
// `argv0` is the fallback when /proc is not mounted.
std::string ProgramHomeDir(std::string_view argv0 = {});

}  // namespace mx
