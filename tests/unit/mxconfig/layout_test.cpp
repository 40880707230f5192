// The title, main menu and General Configuration screens as mxconfig draws
// them, every cell (character and attribute) against the screens written out
// in tests/fixtures/screens (MX_REWRITE_SCREENS=1 rewrites them when a
// layout is meant to change).
#include <cctype>

#include "kit_fixture.h"
#include "mxconfig/screens.h"
#include "support/screen_file.h"

namespace mx::test {
namespace {

class LayoutTest : public KitTest {};

TEST_F(LayoutTest, TitleScreen) {
  DrawTitleScreen(ui);
  ExpectScreenAsWritten(screen(), "mxconfig_title");
  EXPECT_FALSE(screen().CursorVisible());
}

TEST_F(LayoutTest, MainMenuOnFirstAndLastItem) {
  DrawTitleScreen(ui);
  StatusLine(ui, "Please press F1 at any time for context sensitive help");
  PickList menu(ui, {{.row = 8, .col = 23}, {.row = 15, .col = 55}}, 0x1E, 0x3F, " MAIN MENU ");
  for (const char* s : {"General configuration items", "Scan path for archivers", "Edit archiver command lines",
                        "Download security setup", "Sysop security setup", "Quit and save"})
    menu.Add(s);
  onWait = [&](int n) {
    if (n == 1) ExpectScreenAsWritten(screen(), "mxconfig_main_menu_first");
  };
  Press(K(scan::kEnd));
  Press(kEnterKey);
  EXPECT_EQ(menu.Run(false), 6);
  // Entered again: the cursor is where the last choice left it.
  waits = 0;
  onWait = [&](int n) {
    if (n == 1) ExpectScreenAsWritten(screen(), "mxconfig_main_menu_last");
  };
  Press(kEscKey);
  EXPECT_EQ(menu.Run(false), 0);
}

struct GeneralCase {
  const char* name;
  std::string home, scan, id;
  std::int32_t lines;
  std::string shownHome, shownScan, shownLines, shownId;
};

class GeneralLayout : public LayoutTest, public ::testing::WithParamInterface<GeneralCase> {};

TEST_P(GeneralLayout, FieldsAsStoredAfterThePaintingPass) {
  const GeneralCase& g = GetParam();
  DrawTitleScreen(ui);
  StatusLine(ui, "Please press F1 at any time for context sensitive help");
  DoorConfig config;
  config.bbsHomeDir = g.home;
  config.virusScanCommand = g.scan;
  config.maxReadLines = g.lines;
  config.bbsIdName = g.id;

  onWait = [&](int n) {
    if (n == 1) {
      std::string file = "mxconfig_general_" + std::string(g.name);
      for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      ExpectScreenAsWritten(screen(), file);
      // The fields as stored, in their widths; editing begins on the first.
      const auto field = [](std::string text, std::size_t width) {
        text.resize(width, ' ');
        return text;
      };
      EXPECT_EQ(Text({.row = 9, .col = 22}, 52), field(g.shownHome, 52));
      EXPECT_EQ(Text({.row = 10, .col = 22}, 52), field(g.shownScan, 52));
      EXPECT_EQ(Text({.row = 11, .col = 22}, 6), field(g.shownLines, 6));
      EXPECT_EQ(Text({.row = 12, .col = 22}, 5), field(g.shownId, 5));
      EXPECT_TRUE(screen().CursorVisible());
      EXPECT_EQ(screen().Cursor().row, 9);
      EXPECT_EQ(screen().Cursor().col, 22);
    }
  };
  Press(kEscKey);
  GeneralConfigScreen(ui, config);
  EXPECT_EQ(waits, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeneralLayout,
    ::testing::Values(
        GeneralCase{"Empty", "", "", "", 0, "", "", "0", ""},
        GeneralCase{"Cleaned", "/srv/wc", "/usr/bin/scan", "ab", -5, "/srv/wc/", "/usr/bin/scan #PATH#", "-5", "AB"},
        // The longest values: 52 columns of home directory shown, the
        // scan line scrolled back to its start and cut at 52.
        GeneralCase{"Longest", std::string(51, 'h'), "/" + std::string(64, 's'), "MOSSL", 999999,
                    std::string(51, 'h') + "/", "/" + std::string(51, 's'), "999999", "MOSSL"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LayoutTest, VirusScanLineWithoutPathIsWarnedAboutOnOpening) {
  DoorConfig config;
  config.virusScanCommand = "scan";
  bool warned = false;
  onWait = [&](int n) {
    if (n == 1) warned = screen().ReadText({.row = 13, .col = 1}, 80).find(kVirusScanWarning) != std::string::npos;
  };
  Press(kEnterKey);  // closes the warning; the painting pass carries on
  Press(kEscKey);
  GeneralConfigScreen(ui, config);
  EXPECT_TRUE(warned);
  EXPECT_EQ(config.virusScanCommand, "scan #PATH#");
}

TEST(GeneralCleaning, StoredValues) {
  bool warn = false;
  EXPECT_EQ(CleanHomeDir(""), "");
  EXPECT_EQ(CleanHomeDir("/srv/Wc"), "/srv/Wc/") << "Linux paths keep their case";
  EXPECT_EQ(CleanHomeDir("/srv/wc/"), "/srv/wc/");
  EXPECT_EQ(CleanVirusScan("", warn), "");
  EXPECT_FALSE(warn);
  EXPECT_EQ(CleanVirusScan("clamscan #PATH#", warn), "clamscan #PATH#");
  EXPECT_TRUE(warn);
  EXPECT_EQ(CleanVirusScan(std::string(65, 'x') + "/", warn), std::string(65, 'x') + "/ ")
      << "cut to 67 after \" #PATH#\" is added";
  EXPECT_FALSE(warn);
  EXPECT_EQ(CleanIdName("mx1z"), "MX1Z");
}

}  // namespace
}  // namespace mx::test
