#pragma once
// The configuration program's screens, each run from the main menu (or at
// start-up) and returning to it.
#include <string>
#include <string_view>

#include "mx_version.h"  // kConfigTitle, the banner's release
#include "mxconfig/ui.h"
#include "shared/door_config.h"
#include "shared/find_on_path.h"
#include "shared/rights_file.h"

namespace mx {

// What --help prints (and a wrong command line, on standard error).
inline constexpr const char* kUsageText =
    "usage: mxconfig                  the configuration screens for the door beside this program\n"
    "       mxconfig --scan-only DIR [--force] [--sysop N]... [--download N]...\n"
    "                                [--work-dir DIR] [--max-read-lines N]\n"
    "                                 the archiver search without screens: writes DIR/MOSSLYNX.CFG,\n"
    "                                 or searches an existing one again keeping its other settings\n"
    "       mxconfig --help | --version\n";

// The whole screen shaded, the three-row banner with the name and release.
void DrawTitleScreen(Ui& ui);

// General Configuration: home directory, virus scan line, line limit and
// id name, each cleaned as it is left.
void GeneralConfigScreen(Ui& ui, DoorConfig& config);

// How each general field is stored once edited. The virus scan cleaning
// answers whether the "must provide a path" warning applies.
std::string CleanHomeDir(std::string_view text);
std::string CleanVirusScan(std::string_view text, bool& warn);
std::string CleanIdName(std::string_view text);
inline constexpr const char* kVirusScanWarning =
    "You *MUST* provide a path for the virus scanner. Leave blank to disable.";

// The PATH search for the archivers, shown line by line.
void ArchiverSearchScreen(Ui& ui, DoorConfig& config, const PathSearch& search);
// The 21 command lines, edited in place.
void ArchiverEditScreen(Ui& ui, DoorConfig& config);

// Marks in the list of the BBS's security profiles. Without a Wildcat home
// directory it says that rights come from MXRIGHTS.TXT instead.
void LevelScreen(Ui& ui, const std::string& bbsHomeDir, LevelSet& levels);
inline constexpr const char* kNoWildcatNote = "No Wildcat home directory: rights come from MXRIGHTS.TXT";

// MXRIGHTS.TXT as the session holds it: the levels, whether the sysop
// changed them (only then is the file written), and why it could not be
// read when it could not.
struct RightsFile {
  LevelThresholds levels;
  bool changed = false;
  std::string error;
};
// The two levels of MXRIGHTS.TXT, edited in place.
void RightsScreen(Ui& ui, RightsFile& rights);

// The BBS hook script that starts the door on a file: content for a door
// in `doorDir`.
std::string ViewcompScript(std::string_view doorDir);
// Asks and writes VIEWCOMP.BAT where MAKEWILD.DAT's BBS directory says.
void OfferViewcomp(Ui& ui, const DoorConfig& config, const std::string& doorDir);

// The interactive program (no arguments). Returns the exit code.
int RunInteractive();
// mxconfig --scan-only DIR [...]: the first-run configuration after the
// search, with no screen. Returns the exit code.
int RunScanOnly(int argc, char** argv);

}  // namespace mx
