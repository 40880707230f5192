// The title screen and the General Configuration screen.
#include <algorithm>
#include <cctype>

#include "mxconfig/screen_window.h"
#include "mxconfig/screens.h"
#include "mxconfig/widgets.h"
#include "shared/text_utils.h"

namespace mx {

namespace {

constexpr std::uint8_t kShade = 177;
constexpr std::uint8_t kWindowAttr = 0x7F;
constexpr std::uint8_t kExampleAttr = 0x78;
constexpr std::uint8_t kEditAttr = 0x1E;
constexpr std::uint8_t kRestAttr = 0x7E;
constexpr int kFieldColumn = 22;

std::string Upper(std::string_view text) {
  std::string s(text);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// A field at rest, showing what is stored after cleaning.
void ShowField(Screen& s, int row, std::size_t width, std::string_view text) {
  std::string shown(text.substr(0, width));
  shown.resize(width, ' ');
  s.WriteString({.row = row, .col = kFieldColumn}, shown, kRestAttr);
}

}  // namespace

void DrawTitleScreen(Ui& ui) {
  Screen& s = ui.screen();
  s.Fill(s.Whole(), kShade, 0x07);
  s.Fill({{.row = 1, .col = 1}, {.row = 3, .col = s.Cols()}}, ' ', 0x31);
  s.DrawFrame({{.row = 1, .col = 1}, {.row = 3, .col = s.Cols()}}, kWindowFrame, 0x31);
  const std::string_view name = kConfigTitle;
  s.WriteString({.row = 2, .col = (s.Cols() - static_cast<int>(name.size())) / 2 + 1}, name, 0x3F);
  s.SetCursorVisible(false);
}

// Linux paths are case-sensitive: the directory keeps its case and gets a
// "/" at its end.
std::string CleanHomeDir(std::string_view text) {
  std::string s(text);
  if (!s.empty() && s.back() != '/') s += '/';
  return s.substr(0, kConfigPathChars);
}

// Keeps its case too (it names the scanner by its path).
std::string CleanVirusScan(std::string_view text, bool& warn) {
  std::string s(text);
  warn = !s.empty() && s.find('/') == std::string::npos;
  if (!s.empty() && s.find("#PATH#") == std::string::npos) s += " #PATH#";
  return s.substr(0, kConfigPathChars);
}

std::string CleanIdName(std::string_view text) { return Upper(text.substr(0, kBbsIdNameChars)); }

void GeneralConfigScreen(Ui& ui, DoorConfig& config) {
  Screen& s = ui.screen();
  ScreenWindow window(s, {{.row = 7, .col = 5}, {.row = 19, .col = 75}}, kWindowAttr, " General Configuration ");
  s.WriteString({.row = 9, .col = 7}, "Home directory", kWindowAttr);
  s.WriteString({.row = 10, .col = 7}, "    Virus scan", kWindowAttr);
  s.WriteString({.row = 11, .col = 7}, "Max read lines", kWindowAttr);
  s.WriteString({.row = 12, .col = 7}, "   BBS id name", kWindowAttr);
  s.WriteString({.row = 14, .col = 7}, "Recommended virus scan command lines", kWindowAttr);
  for (std::size_t i = 0; i < kVirusScanExamples.size(); ++i) {
    std::string label = kVirusScanExamples[i].label;
    label.resize(11, ' ');
    s.WriteString({.row = 15 + static_cast<int>(i), .col = 7}, label + " \xB3 " + kVirusScanExamples[i].line,
                  kExampleAttr);
  }

  std::string readLines = std::to_string(config.maxReadLines);
  // The painting pass: every field drawn and cleaned once, then real
  // editing from the first.
  RunFields(ui, 4, [&](int field) {
    switch (field) {
      case 0:
        ui.helpTopic = "HOME DIRECTORY";
        EditFixedField(ui, {.row = 9, .col = kFieldColumn}, 52, config.bbsHomeDir, kEditAttr, kRestAttr);
        config.bbsHomeDir = CleanHomeDir(config.bbsHomeDir);
        ShowField(s, 9, 52, config.bbsHomeDir);
        break;
      case 1: {
        ui.helpTopic = "VIRUS SCAN COMMAND LINE";
        EditScrollingField(ui, {.row = 10, .col = kFieldColumn}, 52, 65, config.virusScanCommand, kEditAttr, kRestAttr);
        bool warn = false;
        config.virusScanCommand = CleanVirusScan(config.virusScanCommand, warn);
        ShowField(s, 10, 52, config.virusScanCommand);
        if (warn) MessageBox(ui, kVirusScanWarning);
        break;
      }
      case 2:
        ui.helpTopic = "MAX READ LINES";
        EditNumberField(ui, {.row = 11, .col = kFieldColumn}, 6, readLines, kEditAttr, kRestAttr);
        config.maxReadLines = StrToLong(readLines);
        readLines = std::to_string(config.maxReadLines);
        ShowField(s, 11, 6, readLines);
        break;
      default:
        ui.helpTopic = "BBS ID NAME";
        EditFixedField(ui, {.row = 12, .col = kFieldColumn}, 5, config.bbsIdName, kEditAttr, kRestAttr);
        config.bbsIdName = CleanIdName(config.bbsIdName);
        ShowField(s, 12, 5, config.bbsIdName);
        break;
    }
  });
}

}  // namespace mx
