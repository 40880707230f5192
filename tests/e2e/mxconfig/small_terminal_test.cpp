// mxconfig on an 80 x 24 terminal, the default of ssh, xterm and most
// terminal windows: every screen drawn inside the 24 rows, leaving the title
// box and the status line as they were, cell by cell.
#include <ostream>

#include "mxconfig_run.h"

namespace mx::test {
namespace {

constexpr int kRows = 24;

// The rows at a screen's edges: the title box (rows 1 to 3) and the status
// line (the last row), characters and attributes.
struct Edges {
  std::vector<std::string> text;
  std::vector<std::vector<std::uint8_t>> attrs;
  bool operator==(const Edges&) const = default;
};

void PrintTo(const Edges& e, std::ostream* os) {
  for (const std::string& row : e.text) *os << "\n" << row;
}

Edges EdgesOf(DoorSession& s, bool withStatusLine) {
  Edges e;
  std::vector<int> rows = {1, 2, 3};
  if (withStatusLine) rows.push_back(kRows);
  for (int r : rows) {
    e.text.push_back(s.SysopRow(r));
    std::vector<std::uint8_t> a;
    for (int c = 1; c <= 80; ++c) a.push_back(s.SysopAttribute({r, c}));
    e.attrs.push_back(a);
  }
  return e;
}

struct ScreenCase {
  const char* item;       // the main menu's item chosen, or none
  const char* keys;       // then typed
  const char* shown;      // the screen's title
  bool coversStatusLine;  // the help takes the rows down to the last
  const char* leave;
};

TEST_F(MxconfigTest, EightyByTwentyFourDrawsEveryScreenInsideItsRows) {
  WriteConfig(FreshConfig());
  auto s = Start({.rows = kRows, .cols = 80});
  Expect(*s, "Quit and save");
  Expect(*s, "Please press F1 at any time");
  ASSERT_EQ(s->FindOnSysop("Please press F1 at any time")->row, kRows) << s->SysopText();
  EXPECT_EQ(s->SysopAttribute({.row = kRows, .col = 80}), 0x74);
  ASSERT_TRUE(s->FindOnSysop("MXCONFIG")) << s->SysopText();
  EXPECT_EQ(s->FindOnSysop("MXCONFIG")->row, 2) << "the title box keeps its rows";
  const Edges menu = EdgesOf(*s, true);
  const Edges menuTitle = EdgesOf(*s, false);

  const std::string down = "\x1bOB";
  const ScreenCase cases[] = {
      {"General configuration items", kEnter, " General Configuration ", false, kEsc},
      {"Scan path for archivers", kEnter, " SEARCHING PATH FOR ARCHIVERS ", false, kEnter},
      {"Edit archiver command lines", kEnter, " Archiver edit screen ", false, kEsc},
      {"Rights by security level", kEnter, "Download level", false, kEsc},
      {nullptr, kF1, " HELP ", true, kEsc},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.shown);
    if (c.item) Choose(*s, c.item, down);
    Press(*s, c.keys, c.shown);
    if (std::string(c.shown) == " Archiver edit screen ") {
      // Its last row shown and the frame under it, its shadow just above the
      // status line.
      Expect(*s, "UC2 extract");
      EXPECT_EQ(s->FindOnSysop("UC2 extract")->row, kRows - 3) << s->SysopText();
      EXPECT_EQ(s->SysopRow(kRows - 2).substr(4, 1), "\xD4") << s->SysopText();
      // Scrolled to its last row, the window stays where it is.
      MoveToField(*s, "UC2 list", down);
      EXPECT_EQ(s->FindOnSysop("UC2 list")->row, kRows - 3) << s->SysopText();
    }
    // A screen arrives in one repaint, its edge rows last: they come to be
    // as the menu had them, or the screen drew over them.
    const Edges& expected = c.coversStatusLine ? menuTitle : menu;
    s->WaitUntil([&] { return EdgesOf(*s, !c.coversStatusLine) == expected; }, 5s);
    EXPECT_EQ(EdgesOf(*s, !c.coversStatusLine), expected) << s->SysopText();
    s->SysopTypes(c.leave);
    WaitGone(*s, c.shown);
    s->WaitUntil([&] { return EdgesOf(*s, true) == menu; }, 5s);
    EXPECT_EQ(EdgesOf(*s, true), menu) << s->SysopText();
  }
  QuitWithoutMakewild(*s);
}

}  // namespace
}  // namespace mx::test
