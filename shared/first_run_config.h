#pragma once
// A configuration ready for a first visit without MXCONFIG's screens: the
// defaults of a new configuration, with every archiver line whose program
// is installed made ready to run. Used by the demo set-up tool and the
// tests' door homes.
#include <string>
#include <vector>

#include "shared/door_config.h"
#include "shared/find_on_path.h"

namespace mx {

struct ArchiverFound {
  int slot;
  std::string program;  // the name after "!" up to the first blank
  bool found;
};

// Removes the leading "!" of each line whose program `search` finds, so the
// command shell runs it from the PATH (so `search` should look only where
// the shell will: its current directory and program directory pointing
// nowhere useful); lines already without "!" and lines
// of programs not found stay as they are. One result per line that began
// with "!".
std::vector<ArchiverFound> ReadyFoundArchivers(DoorConfig& config, const PathSearch& search);

// Writes `config` as MOSSLYNX.CFG in `dir` byte for byte, workDir included
// (saveConfig, as MXCONFIG saves, always stores it empty). False when the
// file cannot be written.
bool WriteConfigFile(const DoorConfig& config, const std::string& dir);

}  // namespace mx
