// The title, main menu and General Configuration screens, every cell
// (character and attribute) against the layout written out by hand.
#include "kit_fixture.h"
#include "mxconfig/screens.h"

namespace mx::test {
namespace {

// An expected screen, painted cell by cell from the layout's figures.
class Layout {
 public:
  Layout() {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) Put(r, c, 177, 0x07);
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 80; ++c) Put(r, c, ' ', 0x31);
    Box(1, 1, 80, 3, 0x31);
    Text(2, 35, "MXCONFIG 5.1", 0x3F);  // (80 - 12) / 2 + 1
  }
  void Put(int r, int c, std::uint8_t ch, std::uint8_t attr) { cells_[r - 1][c - 1] = Cell{ch, attr}; }
  void Attr(int r, int c, std::uint8_t attr) { cells_[r - 1][c - 1].attr = attr; }
  void Text(int r, int c, std::string_view s, std::uint8_t attr) {
    for (std::size_t i = 0; i < s.size(); ++i) Put(r, c + static_cast<int>(i), static_cast<std::uint8_t>(s[i]), attr);
  }
  void Box(int l, int t, int r, int b, std::uint8_t attr) {
    for (int c = l; c <= r; ++c) {
      Put(t, c, 205, attr);
      Put(b, c, 205, attr);
    }
    for (int row = t; row <= b; ++row) {
      Put(row, l, 179, attr);
      Put(row, r, 179, attr);
    }
    Put(t, l, 213, attr);
    Put(t, r, 184, attr);
    Put(b, l, 212, attr);
    Put(b, r, 190, attr);
  }
  void Window(int l, int t, int r, int b, std::uint8_t attr, std::string_view title) {
    for (int row = t; row <= b; ++row)
      for (int c = l; c <= r; ++c) Put(row, c, ' ', attr);
    Box(l, t, r, b, attr);
    Text(t, l + (r - l - 1 - static_cast<int>(title.size())) / 2 + 1, title, attr);
    for (int c = l + 2; c <= r + 2; ++c) Attr(b + 1, c, 0x08);
    for (int row = t + 1; row <= b + 1; ++row) {
      Attr(row, r + 1, 0x08);
      Attr(row, r + 2, 0x08);
    }
  }
  void Status() {
    std::string s = "Please press F1 at any time for context sensitive help";
    s.resize(80, ' ');
    Text(25, 1, s, 0x74);
  }
  void Menu(int cursor) {
    Window(23, 8, 55, 15, 0x1E, " MAIN MENU ");
    const char* items[] = {"General configuration items", "Scan path for archivers", "Edit archiver command lines",
                           "Download security setup",     "Sysop security setup",    "Quit and save"};
    for (int i = 0; i < 6; ++i) {
      std::string s = items[i];
      s.resize(29, ' ');  // 55 - 23 - 3
      Text(9 + i, 25, s, i == cursor ? 0x3F : 0x1E);
    }
  }

  void ExpectOn(const Screen& screen) const {
    int bad = 0;
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        if (!(screen.At(r, c) == cells_[r - 1][c - 1]) && ++bad <= 8)
          ADD_FAILURE() << "cell " << r << "," << c << ": char " << int(screen.At(r, c).ch) << " attr 0x" << std::hex
                        << int(screen.At(r, c).attr) << ", expected char " << std::dec << int(cells_[r - 1][c - 1].ch)
                        << " attr 0x" << std::hex << int(cells_[r - 1][c - 1].attr);
    EXPECT_EQ(bad, 0);
  }

 private:
  Cell cells_[25][80];
};

class LayoutTest : public KitTest {};

TEST_F(LayoutTest, TitleScreen) {
  DrawTitleScreen(ui);
  Layout().ExpectOn(screen());
  EXPECT_FALSE(screen().CursorVisible());
}

TEST_F(LayoutTest, MainMenuOnFirstAndLastItem) {
  DrawTitleScreen(ui);
  StatusLine(ui, "Please press F1 at any time for context sensitive help");
  PickList menu(ui, 23, 8, 55, 15, 0x1E, 0x3F, " MAIN MENU ");
  for (const char* s : {"General configuration items", "Scan path for archivers", "Edit archiver command lines",
                        "Download security setup", "Sysop security setup", "Quit and save"})
    menu.Add(s);
  Layout expected;
  expected.Status();
  expected.Menu(0);
  onWait = [&](int n) {
    if (n == 1) expected.ExpectOn(screen());
  };
  Press(K(scan::kEnd));
  Press(kEnterKey);
  EXPECT_EQ(menu.Run(false), 6);
  // Entered again: the cursor is where the last choice left it.
  Layout last;
  last.Status();
  last.Menu(5);
  waits = 0;
  onWait = [&](int n) {
    if (n == 1) last.ExpectOn(screen());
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

  Layout e;
  e.Status();
  e.Window(5, 7, 75, 19, 0x7F, " General Configuration ");
  e.Text(9, 7, "Home directory", 0x7F);
  e.Text(10, 7, "    Virus scan", 0x7F);
  e.Text(11, 7, "Max read lines", 0x7F);
  e.Text(12, 7, "   BBS id name", 0x7F);
  e.Text(14, 7, "Recommended virus scan command lines", 0x7F);
  e.Text(15, 7, "ClamAV      \xB3 /usr/bin/clamscan -i --no-summary #PATH# >REPORT.TXT", 0x78);
  e.Text(16, 7, "ClamAV log  \xB3 /usr/bin/clamscan -i --log=REPORT.TXT #PATH#", 0x78);
  e.Text(17, 7, "ClamAV all  \xB3 /usr/bin/clamscan --log=REPORT.TXT #PATH#", 0x78);
  auto field = [&](int row, std::string text, std::size_t width, std::uint8_t attr) {
    text.resize(width, ' ');
    e.Text(row, 22, text, attr);
  };
  field(9, g.shownHome, 52, 0x1E);  // editing begins on the first field
  field(10, g.shownScan, 52, 0x7E);
  field(11, g.shownLines, 6, 0x7E);
  field(12, g.shownId, 5, 0x7E);

  onWait = [&](int n) {
    if (n == 1) {
      e.ExpectOn(screen());
      EXPECT_TRUE(screen().CursorVisible());
      EXPECT_EQ(screen().CursorRow(), 9);
      EXPECT_EQ(screen().CursorCol(), 22);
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
    if (n == 1) warned = screen().ReadText(13, 1, 80).find(kVirusScanWarning) != std::string::npos;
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
