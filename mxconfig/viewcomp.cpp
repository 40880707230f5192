// VIEWCOMP.BAT: the hook the BBS runs with the file a caller wants to look
// into. On Linux it is a POSIX shell script with its run bit set; one door
// program serves every kind of line, so both answers of the setup question
// name it.
#include <sys/stat.h>

#include "mxconfig/screens.h"
#include "mxconfig/widgets.h"
#include "platform/process.h"  // ShellQuote
#include "shared/bbs_config.h"
#include "shared/exit_status.h"
#include "shared/home_dir.h"
#include "shared/safe_file.h"

namespace mx {

std::string ViewcompScript(std::string_view doorDir) {
  return "#!/bin/sh\n"
         "# this is a VIEWCOMP.BAT file created by MXCONFIG\n"
         "exec " +
         ShellQuote(JoinPath(doorDir, "mosslynx")) + " \"$1\"\n";
}

void OfferViewcomp(Ui& ui, const DoorConfig& config, const std::string& doorDir) {
  if (config.bbsHomeDir.empty()) {
    MessageBox(ui, "Please set your home directory field under general config");
    return;
  }
  ChoiceDialog(ui, "Are you using a standard Wildcat setup, or a digiboard?", "Standard ",
               "Digiboard (Intelligent Multiport)");
  const Result<MakewildRecord> makewild = LoadMakewild(config.bbsHomeDir);
  if (!makewild) {
    MessageBox(ui, "ERROR: Cannot open MAKEWILD.DAT in your Wildcat home dir");
    return;
  }
  const std::string path = JoinPath(makewild->bbsDirectory, "VIEWCOMP.BAT");
  if (!ReplaceFileWhole(path, ViewcompScript(doorDir)) || ::chmod(path.c_str(), 0755) != 0) {
    MessageBox(ui, "Unable to create file: " + path);
    return;
  }
  MessageBox(ui, "Created " + path);
}

}  // namespace mx
