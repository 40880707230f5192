// The interactive program: start-up order, the main menu, the save on
// every way out of it, the VIEWCOMP.BAT question and the end screen.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "mxconfig/screens.h"
#include "mxconfig/widgets.h"
#include "platform/console.h"
#include "platform/end_signal.h"
#include "shared/archiver_search.h"
#include "shared/bbs_config.h"
#include "shared/console.h"
#include "shared/exit_frame.h"
#include "shared/exit_status.h"
#include "shared/file_utils.h"
#include "shared/home_dir.h"

namespace mx {

namespace {

constexpr const char* kMenuItems[] = {
    "General configuration items", "Scan path for archivers", "Edit archiver command lines",
    "Download security setup",     "Sysop security setup",    "Quit and save",
};

// The last part of a "what failed: why" text.
std::string Reason(const std::string& error) {
  const auto colon = error.rfind(": ");
  return colon == std::string::npos ? error : error.substr(colon + 2);
}

void MainMenuLoop(Ui& ui, PickList& menu, DoorConfig& config, const PathSearch& search) {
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
      default: return;  // Esc, or "Quit and save"
    }
  }
}

// The run from the title screen to the last question. True once the
// configuration is saved.
bool Session() {
  const ConfigPlace place = ConfigPlace::FromProcess();
  const bool firstTime = !FileExists(JoinPath(place.currentDir, kConfigFileName));
  DoorConfig config;
  ValueOrEndRun(loadConfig(config, place, [](std::string_view line) {
    std::fprintf(ConsoleStream(), "%.*s\n", static_cast<int>(line.size()), line.data());
  }));

  InstallEndSignalHandlers();
  std::unique_ptr<Console> console = Console::OnTerminal(STDIN_FILENO, STDOUT_FILENO);
  if (!console) FatalExit("No terminal to show the screens on");
  Ui ui(*console, place.currentDir);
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
      PickList menu(ui, 23, 8, 55, 15, 0x1E, 0x3F, " MAIN MENU ");
      for (const char* item : kMenuItems) menu.Add(item);
      menu.current = menuCurrent;
      if (upgrade) {
        upgrade = false;
        ui.helpTopic = "UPGRADING";
        ShowHelp(ui);
        UpgradeConfig(config);
        ArchiverSearchScreen(ui, config, search);
      }
      MainMenuLoop(ui, menu, config, search);
      menuCurrent = menu.current;
    }
    // A save that fails leaves the old file whole and the edits in
    // memory: the sysop may fix the directory and try again.
    std::string error;
    if (SaveConfigFile(config, place.currentDir, error)) break;
    MessageBox(ui, "Unable to save MOSSLYNX.CFG: " + Reason(error));
    if (ChoiceDialog(ui, "MOSSLYNX.CFG was not saved. What now?", "Back to the main menu",
                     "Quit without saving") == 2)
      FatalExit("MOSSLYNX.CFG not saved: " + Reason(error));
  }

  std::optional<MakewildRecord> makewild;
  bool damaged = false;
  try {
    makewild = LoadMakewild(config.bbsHomeDir);
  } catch (const RuntimeFault&) {
    damaged = true;
  }
  if (!makewild) {
    MessageBox(ui, damaged ? "ERROR: MAKEWILD.DAT in your Wildcat home dir is too short"
                           : "ERROR: Cannot open MAKEWILD.DAT in your Wildcat home dir");
    MessageBox(ui, "Please correct this problem and restart MXCONFIG");
  } else if (ChoiceDialog(ui, "Would you like to create a VIEWCOMP.BAT file?", "Yes", "No") == 1) {
    OfferViewcomp(ui, config, place.currentDir);
  }
  return true;
}

}  // namespace

int RunInteractive() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "mxconfig: needs a terminal (for a scripted set-up: mxconfig --scan-only DIR)\n");
    return 1;
  }
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && (ws.ws_col < 80 || ws.ws_row < 25)) {
    std::fprintf(stderr, "mxconfig: the terminal has %d columns and %d rows; it needs at least 80 x 25\n",
                 ws.ws_col, ws.ws_row);
    return 1;
  }
  ExitFrame frame;
  bool saved = false;
  RunGuarded([&] { saved = Session(); });
  frame.RunSteps();
  if (saved) {
    // The screens are gone with the alternate screen; the end screen's
    // line stays in the terminal.
    std::fprintf(ConsoleStream(), "\x1b[0;1;37mConfiguration file saved: %s\x1b[0m\n\n\n", kConfigFileName);
  }
  return frame.Finish();
}

}  // namespace mx
