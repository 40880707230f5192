// Windows, editors, lists and help of the configuration program's screen
// kit, on the in-memory grid.
#include <filesystem>
#include <fstream>

#include "kit_fixture.h"
#include "mxconfig/screen_window.h"
#include "shared/exit_status.h"

namespace mx::test {
namespace {

namespace fs = std::filesystem;

TEST_F(KitTest, WindowDrawsFrameTitleShadowAndRestoresWhatItCovered) {
  screen().Fill({{.row = 1, .col = 1}, {.row = 25, .col = 80}}, 'x', 0x21);
  const Screen before = screen();
  {
    ScreenWindow w(screen(), {{.row = 5, .col = 10}, {.row = 9, .col = 30}}, 0x1E, " AB ");
    EXPECT_EQ(screen().At({.row = 5, .col = 10}), (Cell{213, 0x1E}));
    EXPECT_EQ(screen().At({.row = 5, .col = 30}), (Cell{184, 0x1E}));
    EXPECT_EQ(screen().At({.row = 9, .col = 10}), (Cell{212, 0x1E}));
    EXPECT_EQ(screen().At({.row = 9, .col = 30}), (Cell{190, 0x1E}));
    EXPECT_EQ(screen().At({.row = 7, .col = 10}), (Cell{179, 0x1E}));
    EXPECT_EQ(screen().At({.row = 7, .col = 20}), (Cell{' ', 0x1E}));
    // Inner width 19, title 4 long: column 10 + (19 - 4) / 2 + 1.
    EXPECT_EQ(Text({.row = 5, .col = 18}, 4), " AB ");
    // The shadow changes attributes only.
    EXPECT_EQ(screen().At({.row = 10, .col = 12}), (Cell{'x', 0x08}));
    EXPECT_EQ(screen().At({.row = 10, .col = 32}), (Cell{'x', 0x08}));
    EXPECT_EQ(screen().At({.row = 10, .col = 11}), (Cell{'x', 0x21}));
    EXPECT_EQ(screen().At({.row = 6, .col = 31}), (Cell{'x', 0x08}));
    EXPECT_EQ(screen().At({.row = 5, .col = 31}), (Cell{'x', 0x21}));
    {
      ScreenWindow inner(screen(), {{.row = 6, .col = 12}, {.row = 12, .col = 40}}, 0x31, "");
    }
    EXPECT_EQ(screen().At({.row = 6, .col = 10}), (Cell{179, 0x1E}));
    EXPECT_EQ(screen().At({.row = 6, .col = 12}), (Cell{' ', 0x1E}));
  }
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(screen().At({r, c}), before.At({r, c})) << r << "," << c;
}

TEST_F(KitTest, WindowReachingColumn78HasNoShadow) {
  screen().Fill({{.row = 1, .col = 1}, {.row = 25, .col = 80}}, 'x', 0x21);
  ScreenWindow w(screen(), {{.row = 5, .col = 50}, {.row = 9, .col = 78}}, 0x1E, "");
  EXPECT_EQ(screen().At({.row = 10, .col = 60}).attr, 0x21);
  EXPECT_EQ(screen().At({.row = 6, .col = 79}).attr, 0x21);
  ScreenWindow v(screen(), {{.row = 12, .col = 10}, {.row = 14, .col = 77}}, 0x1E, "");
  EXPECT_EQ(screen().At({.row = 15, .col = 20}).attr, 0x08);
}

TEST_F(KitTest, StatusLineIsCutOrPaddedToTheWholeRow) {
  StatusLine(ui, "hello");
  EXPECT_EQ(Text({.row = 25, .col = 1}, 6), "hello ");
  EXPECT_EQ(screen().At({.row = 25, .col = 80}), (Cell{' ', 0x74}));
  StatusLine(ui, std::string(90, 'y'));
  EXPECT_EQ(screen().At({.row = 25, .col = 80}), (Cell{'y', 0x74}));
}

TEST_F(KitTest, MessageBoxIsCentredAndAKeyClosesIt) {
  onWait = [&](int) {
    // "Saved" is 5 long: left (80 - 5) / 2, top 12, right left + 8.
    EXPECT_EQ(screen().At({.row = 12, .col = 37}), (Cell{213, 0x31}));
    EXPECT_EQ(screen().At({.row = 14, .col = 45}), (Cell{190, 0x31}));
    EXPECT_EQ(Text({.row = 13, .col = 39}, 5), "Saved");
    EXPECT_EQ(screen().At({.row = 13, .col = 39}).attr, 0x3F);
  };
  Press(kEnterKey);
  MessageBox(ui, "Saved");
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(ui.lastKey, kEnterKey);
  EXPECT_EQ(screen().At({.row = 12, .col = 37}), Cell{});
}

TEST_F(KitTest, FixedEditorAtItsLimitDropsOrReplacesTheLastCharacter) {
  struct Case {
    bool insert;
    const char* start;
    const char* typed;
    bool fromThird;  // Home, Right, Right first
    const char* result;
  };
  const Case cases[] = {
      {true, "ABCDE", "X", true, "ABXCD"},   // the last character drops out
      {false, "ABCDE", "X", true, "ABXDE"},
      {true, "", "ABCDEX", false, "ABCDX"},  // the position stays on the last column
      {false, "", "ABCDEX", false, "ABCDX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.insert << " " << c.start << " " << c.typed);
    std::string text = c.start;
    ui.fixedInsert = c.insert;
    if (c.fromThird) {
      Press(K(scan::kHome));
      Press(K(scan::kRight));
      Press(K(scan::kRight));
    }
    Type(c.typed);
    Press(kEnterKey);
    EditFixedField(ui, {.row = 4, .col = 3}, 5, text, 0x1E, 0x7E);
    EXPECT_EQ(text, c.result);
  }
  // Ins switches the fixed editor's own mode, which stays switched.
  ui.fixedInsert = true;
  std::string text = "AB";
  Press(K(scan::kIns));
  Type("X");
  Press(kEnterKey);
  EditFixedField(ui, {.row = 4, .col = 3}, 5, text, 0x1E, 0x7E);
  EXPECT_EQ(text, "XB");
  EXPECT_FALSE(ui.fixedInsert);
  EXPECT_TRUE(ui.scrollInsert);
}

TEST_F(KitTest, FixedEditorKeys) {
  std::string text = "HELLO";
  Press(K(scan::kEnd));
  Press(Key{8, scan::kBackspace});       // HELL
  Press(K(scan::kHome));
  Press(K(scan::kDel));                  // ELL
  Press(K(scan::kRight));
  Type("x");                             // ExLL
  Press(K(scan::kLeft));
  Press(K(scan::kLeft));
  Press(K(scan::kLeft));                 // held at 1
  Type("<");
  Press(Key{9, scan::kTab});             // no character: nothing
  Press(K(scan::kDown));
  EditFixedField(ui, {.row = 4, .col = 3}, 10, text, 0x1E, 0x7E);
  EXPECT_EQ(text, "<ExLL");
  EXPECT_EQ(ui.lastKey.scan, scan::kDown);
  EXPECT_EQ(Text({.row = 4, .col = 3}, 10), "<ExLL     ");
  EXPECT_EQ(screen().At({.row = 4, .col = 3}).attr, 0x7E);
  EXPECT_FALSE(screen().CursorVisible());
}

TEST_F(KitTest, ScrollingEditorFollowsTheCursor) {
  std::string text = "0123456789";
  onWait = [&](int n) {
    if (n == 2) {
      EXPECT_EQ(Text({.row = 4, .col = 3}, 4), "789 ") << "End shows the tail, first shown = length - width + 1";
    }
    if (n == 3) {
      EXPECT_EQ(Text({.row = 4, .col = 3}, 4), "0123") << "Home shows the start";
    }
  };
  Press(K(scan::kEnd));
  Press(K(scan::kHome));
  for (int i = 0; i < 5; ++i) Press(K(scan::kRight));
  Press(kEnterKey);
  onWait = [&, prev = onWait](int n) {
    prev(n);
    if (n == 8) {
      EXPECT_EQ(Text({.row = 4, .col = 3}, 4), "2345");
      EXPECT_EQ(screen().Cursor().col, 3 + 5 - 2);
    }
  };
  EditScrollingField(ui, {.row = 4, .col = 3}, 4, 12, text, 0x1E, 0x7E);
  EXPECT_EQ(Text({.row = 4, .col = 3}, 4), "0123") << "at rest the field shows the start";
}

TEST_F(KitTest, PickListEndPgDnAndReopenCursor) {
  PickList list(ui, {{.row = 5, .col = 10}, {.row = 12, .col = 30}}, 0x1E, 0x3F, " L ");  // 6 rows shown
  for (const char* s : {"one", "two", "three"}) list.Add(s);
  Press(K(scan::kEnd));
  Press(kEnterKey);
  EXPECT_EQ(list.Run(false), 3);
  Press(K(scan::kHome));
  Press(K(scan::kPgDn));
  onWait = [&](int n) {
    if (n == 3) {
      EXPECT_EQ(Text({.row = 8, .col = 12}, 5), "three");
      EXPECT_EQ(screen().At({.row = 8, .col = 12}).attr, 0x3F);
      EXPECT_EQ(screen().At({.row = 6, .col = 12}).attr, 0x1E);
      EXPECT_EQ(Text({.row = 9, .col = 12}, 17), std::string(17, ' ')) << "rows past the last item are blank";
    }
  };
  Press(kEnterKey);
  EXPECT_EQ(list.Run(false), 3);
  // Opened again, the cursor starts on the item chosen last.
  onWait = [&](int n) {
    if (n == 4) {
      EXPECT_EQ(screen().At({.row = 8, .col = 12}).attr, 0x3F);
    }
  };
  Press(kEscKey);
  EXPECT_EQ(list.Run(false), 0);
  EXPECT_EQ(list.current, 0);
}

TEST_F(KitTest, PickListMarksScrollingAndSideways) {
  PickList list(ui, {{.row = 5, .col = 5}, {.row = 8, .col = 22}}, 0x1E, 0x3F, "");  // 2 rows, 15 columns
  for (int i = 0; i < 5; ++i) list.Add("ITEM" + std::to_string(i) + "-ABCDEFGHIJKLM");
  list.marks.Set(900);
  Press(kSpaceKey);
  Press(K(scan::kDown));
  Press(K(scan::kDown));
  Press(K(scan::kDown));
  Press(kSpaceKey);
  Press(K(scan::kRight));
  onWait = [&](int n) {
    if (n == 7) {
      EXPECT_EQ(Text({.row = 6, .col = 7}, 15), "( ) TEM2-ABCDE ") << "14 columns, shifted by one, item 2 on top";
      EXPECT_EQ(Text({.row = 7, .col = 7}, 14), "(\x07) TEM3-ABCDE");
    }
  };
  Press(kEscKey);
  EXPECT_EQ(list.Run(true), 0);
  EXPECT_TRUE(list.marks.Contains(0));
  EXPECT_TRUE(list.marks.Contains(3));
  EXPECT_TRUE(list.marks.Contains(900));
  EXPECT_FALSE(list.marks.Contains(1));
}

TEST_F(KitTest, ChoiceDialogGeometryAndAnswers) {
  onWait = [&](int n) {
    if (n == 1) {
      // "Go?" is 3 long: right = 3 + 6.
      EXPECT_EQ(screen().At({.row = 5, .col = 2}), (Cell{213, 0x1F}));
      EXPECT_EQ(screen().At({.row = 8, .col = 9}), (Cell{190, 0x1F}));
      EXPECT_EQ(Text({.row = 6, .col = 4}, 4), "Yes ");
      EXPECT_EQ(screen().At({.row = 6, .col = 4}).attr, 0x3F);
    }
  };
  Press(K(scan::kDown));
  Press(kEnterKey);
  EXPECT_EQ(ChoiceDialog(ui, "Go?", "Yes", "No"), 2);
  onWait = nullptr;
  Press(kEscKey);
  EXPECT_EQ(ChoiceDialog(ui, "Go?", "Yes", "No"), 0);
}

class HelpTest : public KitTest {
 protected:
  void SetUp() override {
    dir = helpDir;
  }
  void WriteHelp(const std::string& text) { std::ofstream(dir / "MXCONFIG.HLP", std::ios::binary) << text; }
  // The rows of the help list once it is shown.
  std::vector<std::string> Shown() {
    std::vector<std::string> rows;
    waits = 0;
    onWait = [&](int n) {
      if (n != 1) return;
      for (int r = 5; r <= 24; ++r) rows.push_back(Text({.row = r, .col = 3}, 76));
    };
    Press(kEscKey);
    ShowHelp(ui);
    for (auto& r : rows) r.erase(r.find_last_not_of(' ') + 1);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
  fs::path dir;
};

TEST_F(HelpTest, TopicRunsFromItsHeadingToTheNextDollarLine) {
  WriteHelp("intro\r\n$\r\n  ALPHA TOPIC\r\nline a\r\n$end\r\n  BETA\r\nline b\n$\n");
  ui.helpTopic = "ALPHA";
  EXPECT_EQ(Shown(), (std::vector<std::string>{"  ALPHA TOPIC", "line a"}));
  EXPECT_FALSE(ui.helpShowing);
  ui.helpTopic = "";
  EXPECT_EQ(Shown(), (std::vector<std::string>{"intro"}));
  ui.helpTopic = "alpha";
  EXPECT_EQ(Shown(), std::vector<std::string>{}) << "topics match case-sensitively";
}

TEST_F(HelpTest, HeadingThatBeginsWithDollarShowsNothing) {
  WriteHelp("$ GAMMA\nnever\n$\n");
  ui.helpTopic = "GAMMA";
  EXPECT_EQ(Shown(), std::vector<std::string>{});
}

TEST_F(HelpTest, MissingFileIsAMessage) {
  ui.helpTopic = "ALPHA";
  onWait = [&](int n) {
    if (n == 1) {
      EXPECT_TRUE(screen().ReadText({.row = 13, .col = 1}, 80).find("Cannot find help file: MXCONFIG.HLP") !=
                  std::string::npos);
    }
  };
  Press(kEnterKey);
  ShowHelp(ui);
  EXPECT_EQ(waits, 1);
}

TEST_F(HelpTest, ShippedHelpFileHasEveryTopicTheScreensSet) {
  fs::copy_file(fs::path(MX_SOURCE_DIR) / "home/MXCONFIG.HLP", dir / "MXCONFIG.HLP");
  for (const char* topic : {"FIRST TIME SETUP HELP", "UPGRADING", "MAIN MENU", "HOME DIRECTORY",
                            "VIRUS SCAN COMMAND LINE", "MAX READ LINES", "BBS ID NAME",
                            "EDIT ARCHIVER COMMAND LINES", "DOWNLOAD SECURITY SETUP", "SYSOP SECURITY SETUP"}) {
    SCOPED_TRACE(topic);
    ui.helpTopic = topic;
    const auto rows = Shown();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_NE(rows.front().find(topic), std::string::npos) << "the topic starts at its own heading";
  }
}

TEST_F(KitTest, KeysRunningOutEndTheRunInsteadOfHanging) {
  std::string text;
  EXPECT_THROW(EditFixedField(ui, {.row = 1, .col = 1}, 5, text, 0x1E, 0x7E), FatalExitSignal);
  EXPECT_EQ(CurrentExitStatus(), kTerminalGoneStatus);
  ResetExitStatus();
}

}  // namespace
}  // namespace mx::test
