// The interactive program: start-up order, the main menu, the save on
// every way out of it, the VIEWCOMP.BAT question and the end screen.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "mxconfig/screens.h"
#include "mxconfig/widgets.h"
#include "platform/local_console.h"
#include "platform/end_signal.h"
#include "mxconfig/archiver_search.h"
#include "platform/tty_mode.h"
#include "shared/bbs_config.h"
#include "shared/console_stream.h"
#include "shared/exit_frame.h"
#include "shared/exit_status.h"
#include "shared/file_utils.h"
#include "shared/home_dir.h"

namespace mx {

namespace {

constexpr const char* kMenuItems[] = {
    "General configuration items", "Scan path for archivers", "Edit archiver command lines",
    "Download security setup",     "Sysop security setup",    "Rights by security level",
    "Quit and save",
};

// The last part of a "what failed: why" text.
std::string Reason(const std::string& error) {
  const auto colon = error.rfind(": ");
  return colon == std::string::npos ? error : error.substr(colon + 2);
}

void MainMenuLoop(Ui& ui, PickList& menu, DoorConfig& config, RightsFile& rights, const PathSearch& search) {
  for (;;) {
    ui.helpTopic = "MAIN MENU";
    const int choice = menu.Run(false);
    switch (choice) {
      case 1: GeneralConfigScreen(ui, config); break;
      case 2: ArchiverSearchScreen(ui, config, search); break;
      case 3: ArchiverEditScreen(ui, config); break;
      case 4:
        ui.helpTopic = "DOWNLOAD SECURITY SETUP";
        LevelScreen(ui, config.bbsHomeDir, config.downloadLevels);
        break;
      case 5:
        ui.helpTopic = "SYSOP SECURITY SETUP";
        LevelScreen(ui, config.bbsHomeDir, config.sysopLevels);
        break;
      case 6: RightsScreen(ui, rights); break;
      default: return;  // Esc, or "Quit and save"
    }
  }
}

// The door's directory, where the configuration is read and saved: the
// directory of this program when the door is installed beside it (the
// door reads MOSSLYNX.CFG from its own directory, wherever the sysop
// starts mxconfig), else the current directory.
ConfigPlace DoorPlace() {
  ConfigPlace place = ConfigPlace::FromProcess();
  if (FileExists(JoinPath(place.programDir, "mosslynx"))) place.currentDir = place.programDir;
  return place;
}

RightsFile ReadRights(const std::string& doorDir) {
  RightsFile rights;
  const Result<std::optional<LevelThresholds>> levels = LoadLevelThresholds(doorDir);
  if (!levels)
    rights.error = levels.error().message();
  else if (*levels)
    rights.levels = **levels;
  return rights;
}

// The end of a session on a Wildcat board: VIEWCOMP.BAT goes where
// MAKEWILD.DAT says. A board without Wildcat files gets a note instead.
void AfterSave(Ui& ui, const DoorConfig& config, const std::string& doorDir) {
  if (!BbsHomeDirIsSet(config.bbsHomeDir)) {
    MessageBox(ui, kNoWildcatNote);
    return;
  }
  const Result<MakewildRecord> makewild = LoadMakewild(config.bbsHomeDir);
  const std::string path = JoinPath(config.bbsHomeDir, "MAKEWILD.DAT");
  if (!makewild) {
    MessageBox(ui, makewild.error().fault() ? "ERROR: " + path + " is too short" : "ERROR: Cannot open " + path);
    MessageBox(ui, "Please correct this problem and restart MXCONFIG");
  } else if (ChoiceDialog(ui, "Would you like to create a VIEWCOMP.BAT file?", "Yes", "No") == 1) {
    OfferViewcomp(ui, config, doorDir);
  }
}

// The run from the title screen to the last question. The saved file's
// path once the configuration is saved.
std::optional<std::string> Session() {
  const ConfigPlace place = DoorPlace();
  const bool firstTime = !FileExists(JoinPath(place.currentDir, kConfigFileName));
  DoorConfig config;
  ValueOrEndRun(loadConfig(config, place, [](std::string_view line) {
    std::fprintf(ConsoleStream(), "%.*s\n", static_cast<int>(line.size()), line.data());
  }));
  RightsFile rights = ReadRights(place.currentDir);

  InstallEndSignalHandlers();
  // The screens are made for 25 rows; on the 24 of most terminal windows
  // they are drawn one row shorter (the status line on the last row).
  const int rows = TerminalWindowRows(STDOUT_FILENO) == 24 ? 24 : Screen::kDefaultRows;
  std::unique_ptr<Console> console = Console::OnTerminal(STDIN_FILENO, STDOUT_FILENO, rows);
  if (!console) FatalExit("No terminal to show the screens on");
  // The help file lives beside the program, wherever it is started.
  Ui ui(*console, place.programDir);
  const PathSearch search = ArchiverPathSearch(place);

  DrawTitleScreen(ui);
  if (firstTime) {
    ui.helpTopic = "FIRST TIME SETUP HELP";
    ShowHelp(ui);
    ArchiverSearchScreen(ui, config, search);
  }
  StatusLine(ui, "Please press F1 at any time for context sensitive help");

  int menuCurrent = 0;
  bool upgrade = IsOldConfig(config);
  for (;;) {
    {
      PickList menu(ui, {{.row = 8, .col = 23}, {.row = 16, .col = 55}}, 0x1E, 0x3F, " MAIN MENU ");
      for (const char* item : kMenuItems) menu.Add(item);
      menu.current = menuCurrent;
      if (upgrade) {
        upgrade = false;
        ui.helpTopic = "UPGRADING";
        ShowHelp(ui);
        UpgradeConfig(config);
        ArchiverSearchScreen(ui, config, search);
      }
      MainMenuLoop(ui, menu, config, rights, search);
      menuCurrent = menu.current;
    }
    // A save that fails leaves the old files whole and the edits in
    // memory: the sysop may fix the directory and try again.
    std::string what = kConfigFileName;
    Result<void> saved = SaveConfigFile(config, place.currentDir);
    if (saved && rights.changed) {
      what = kRightsFileName;
      saved = SaveLevelThresholds(place.currentDir, rights.levels);
    }
    if (saved) {
      rights.changed = false;
      break;
    }
    const std::string& error = saved.error().message();
    MessageBox(ui, "Unable to save " + what + ": " + Reason(error));
    if (ChoiceDialog(ui, what + " was not saved. What now?", "Back to the main menu", "Quit without saving") == 2)
      FatalExit(what + " not saved: " + Reason(error));
  }
  AfterSave(ui, config, place.currentDir);
  return JoinPath(place.currentDir, kConfigFileName);
}

}  // namespace

int RunInteractive() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "mxconfig: needs a terminal (for a scripted set-up: mxconfig --scan-only DIR)\n");
    return 1;
  }
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && (ws.ws_col < 80 || ws.ws_row < 24)) {
    std::fprintf(stderr, "mxconfig: the terminal has %d columns and %d rows; it needs at least 80 x 24\n",
                 ws.ws_col, ws.ws_row);
    return 1;
  }
  ExitFrame frame;
  std::optional<std::string> saved;
  frame.RunBody([&] { saved = Session(); });
  frame.RunSteps();
  if (saved) {
    // The screens are gone with the alternate screen; the end screen's
    // line stays in the terminal.
    std::fprintf(ConsoleStream(), "\x1b[0;1;37mConfiguration file saved: %s\x1b[0m\n\n\n", saved->c_str());
  }
  return frame.Finish();
}

}  // namespace mx
