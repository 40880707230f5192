#pragma once
// UC2 archives are listed by the sysop's UC2 list line (no Linux program
// reads them): it runs in the work directory and writes the directory as
// text into UC2$TEMP.MX, which the listing reader then walks. The text file
// and U$~RESLT.OK are deleted when the reader goes.
#include <memory>
#include <string>

#include "door/archivers/run_command.h"
#include "door/formats/archive_reader.h"

namespace mx {

inline constexpr const char* kUc2TempName = "UC2$TEMP.MX";
inline constexpr const char* kUc2ResultName = "U$~RESLT.OK";

struct Uc2ListSettings {
  std::string listLine;  // the sysop's list line (slot 14)
  std::string workDir;
  CommandHook run;
};

// Why no listing came: the reason of the error (Error::Is).
enum class Uc2Failure {
  NoListing,     // the archive cannot be opened, or the line cannot be run,
                 // is too long once filled, or leaves no UC2$TEMP.MX
  NotInstalled,  // the list line still has its "!": "UC2 archives not
                 // installed in MXCONFIG", which ends the visit
};

// Proves the archive can be opened, then runs the list line: the reader of
// its listing, or the error with its Uc2Failure.
Result<std::unique_ptr<ArchiveReader>> ListUc2Archive(const std::string& path, const Uc2ListSettings& settings);

}  // namespace mx
