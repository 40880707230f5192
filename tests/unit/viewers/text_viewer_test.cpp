// The text reader against a recording DoorIo: pages and the more-prompt,
// the keys it offers, the line limit, shifting, searching, jumping, the
// hex-dump question, and what a line is turned into before it is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/viewers/text_filter.h"
#include "door/viewers/text_viewer.h"
#include "unit/archive_view/view_fixture.h"
#include "support/temp_dir.h"

namespace mx {
namespace {

using test::RecordingIo;

class ViewerIo : public RecordingIo {
 public:
  std::vector<std::string> offered;  // the keys of every AskKey
  std::uint8_t attr = 0x07;
  char AskKey(std::string_view allowed, char defaultKey) override {
    offered.emplace_back(allowed);
    if (rowsAfterAsk != 0) rows = rowsAfterAsk;
    return RecordingIo::AskKey(allowed, defaultKey);
  }
  std::uint8_t TextAttribute() const override { return attr; }
  // The caller's screen as the line tells it (0: it does not), and a size
  // it takes on at the next question (a resized window).
  int rows = 0;
  int rowsAfterAsk = 0;
  int ScreenRows() override { return rows; }
};

std::string Prompt(int n) {
  switch (n) {
    case 12: return "ENTER";
    case 13: return "JUMP #TOTALLINES#";
    case 19: return "[MORE #FILENAME# #PERCENT#]";
    case 70: return "[HEX?]";
    default: return "[P" + std::to_string(n) + "]";
  }
}

// What the caller was sent, one entry a line: "<C>" for a cleared screen,
// prompts on lines of their own, other colour codes left out.
std::vector<std::string> Shown(const RecordingIo& io) {
  std::vector<std::string> out(1);
  for (const auto& e : io.events) {
    std::string_view s(e.text);
    if (e.plain) {
      out.back() += s;
      continue;
    }
    while (!s.empty()) {
      if (s.size() >= 3 && s[0] == '@' && s[2] == '@') {
        if (s[1] == 'N') out.emplace_back();
        if (s[1] == 'C') {
          if (!out.back().empty()) out.emplace_back();
          out.back() = "<C>";
          out.emplace_back();
        }
        s.remove_prefix(3);
      } else if (s.size() >= 4 && s[0] == '@' && s[3] == '@') {
        s.remove_prefix(4);
      } else {
        out.back() += s[0];
        if (s[0] == ']') out.emplace_back();
        s.remove_prefix(1);
      }
    }
  }
  if (out.back().empty()) out.pop_back();
  return out;
}

std::vector<std::string> Lines(int from, int to) {
  std::vector<std::string> v;
  for (int i = from; i <= to; ++i) v.push_back("Line " + std::to_string(i));
  return v;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class Viewer : public ::testing::Test {
 protected:
  std::string File(int lines, const std::string& name = "T.TXT") {
    std::string text;
    for (int i = 1; i <= lines; ++i) text += "Line " + std::to_string(i) + "\r\n";
    return Write(name, text);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // A viewer on a 25-line screen: pages of 24 lines and the prompt.
  TextViewer Make(const std::string& path, std::int64_t maxLines = 0) {
    return TextViewer(io, Prompt, 24, path, maxLines);
  }
  test::TempDir dir;
  ViewerIo io;
};

TEST_F(Viewer, ShortFileShowsItsLinesTheReadPastTheEndAndEof) {
  auto v = Make(File(3));
  v.Run();
  EXPECT_EQ(Shown(io), (std::vector<std::string>{"<C>", "Line 1", "Line 2", "Line 3", "", "[MORE T.TXT EOF]"}));
  // No previous page yet, no shift to the left.
  EXPECT_EQ(io.offered, (std::vector<std::string>{"CSNFJ>"}));
}

TEST_F(Viewer, LineLimitCountsFileLines) {
  auto v = Make(File(100), 50);
  v.Run();
  EXPECT_EQ(Shown(io), (std::vector<std::string>{"<C>"} + Lines(1, 24) + std::vector<std::string>{"[MORE T.TXT 24.0%]"} +
                           Lines(25, 48) + std::vector<std::string>{"[MORE T.TXT 48.0%]"} + Lines(49, 50) +
                           std::vector<std::string>{"", "You have reached the maximum line limit."}));
  EXPECT_EQ(io.errors.size(), 1u);
}

TEST_F(Viewer, PagesFitTheScreenTheLineTellsOfAndFollowItsResize) {
  // The line's 11 rows beat the record's 25: pages of 10 and the prompt; the
  // window made 6 rows at the first question gives pages of 5 from then on.
  io.rows = 11;
  io.rowsAfterAsk = 6;
  auto v = Make(File(20));
  v.Run();
  EXPECT_EQ(Shown(io), (std::vector<std::string>{"<C>"} + Lines(1, 10) + std::vector<std::string>{"[MORE T.TXT 50.0%]"} +
                           Lines(11, 15) + std::vector<std::string>{"[MORE T.TXT 75.0%]"} + Lines(16, 20) +
                           std::vector<std::string>{"[MORE T.TXT EOF]", "", "[MORE T.TXT EOF]"}));
}

TEST_F(Viewer, NonStopRunsToTheEndAndAsksOnce) {
  io.keys = {'N'};
  auto v = Make(File(60));
  v.Run();
  EXPECT_EQ(Shown(io), (std::vector<std::string>{"<C>"} + Lines(1, 24) + std::vector<std::string>{"[MORE T.TXT 40.0%]"} +
                           Lines(25, 60) + std::vector<std::string>{"", "[MORE T.TXT EOF]"}));
}

TEST_F(Viewer, PreviousPageFromTheSecondPageOn) {
  io.keys = {'C', 'P', 'S'};
  auto v = Make(File(60));
  v.Run();
  ASSERT_EQ(io.offered.size(), 3u);
  EXPECT_EQ(io.offered[0].find('P'), std::string::npos);
  EXPECT_NE(io.offered[1].find('P'), std::string::npos);
  EXPECT_EQ(Shown(io), (std::vector<std::string>{"<C>"} + Lines(1, 24) + std::vector<std::string>{"[MORE T.TXT 40.0%]"} +
                           Lines(25, 48) + std::vector<std::string>{"[MORE T.TXT 80.0%]", "<C>"} + Lines(1, 24) +
                           std::vector<std::string>{"[MORE T.TXT 40.0%]"}));
}

TEST_F(Viewer, ShiftShowsTheSamePageFromColumnTen) {
  Write("W.TXT", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\nshort\r\n");
  io.keys = {'>', '>', '<', 'S'};
  auto v = Make(dir.File("W.TXT"));
  v.Run();
  const auto shown = Shown(io);
  const std::vector<std::string> expected = {
      "<C>", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", "short", "", "[MORE W.TXT EOF]",
      "<C>", "9ABCDEFGHIJKLMNOPQRSTUVWXYZ",          "",      "", "[MORE W.TXT EOF]",
      "<C>", "JKLMNOPQRSTUVWXYZ",                    "",      "", "[MORE W.TXT EOF]",
      "<C>", "9ABCDEFGHIJKLMNOPQRSTUVWXYZ",          "",      "", "[MORE W.TXT EOF]"};
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(io.offered[1], "CSNFJ<>");

  // At 70 the shift goes no further.
  ViewerIo io2;
  io2.keys = {'>', '>', '>', '>', '>', '>', '>', 'S'};
  TextViewer w(io2, Prompt, 23, dir.File("W.TXT"), 0);
  w.Run();
  EXPECT_EQ(w.HorizontalShift(), 70);
  EXPECT_EQ(io2.offered.back(), "CSNFJ<");
}

TEST_F(Viewer, FilterLinePreparesEachLine) {
  auto v = Make(File(1));
  const std::string plain100(100, 'p');
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\tA", std::string(7, ' ') + "A"},
      {"ABCDEFG\tH", "ABCDEFG" + std::string(8, ' ') + "H"},
      {plain100, std::string(79, 'p')},
      {plain100 + "@", plain100 + "@"},
      {"\x1b[1m" + plain100, "\x1b[1m" + plain100},
      {"a\f\fb\a\a\a", "a  b   "},
      {std::string(40, '\t') + "x", std::string(79, ' ')},
  };
  for (const Case& c : cases) EXPECT_EQ(v.FilterLine(c.in), c.out) << c.in;

  // The first match, white on red, then the colour the text had there.
  io.attr = 0x1E;
  auto w = Make(File(1));
  w.SetSearch("abc", 0);
  EXPECT_EQ(w.FilterLine("xABCxabc"), "x@4F@ABC@1E@xabc");
  EXPECT_EQ(w.FilterLine("\x82t\x82"), "\x82t\x82");
  EXPECT_EQ(w.FilterLine("@0E@x\x1b[31mabc"), "@0E@x\x1b[31m@4F@abc@0C@");
  // Colours no code can give come back as a sequence.
  EXPECT_EQ(w.FilterLine("\x1b[0;38;5;99mabc"), "\x1b[0;38;5;99m@4F@abc\x1b[0;38;5;99m");
  w.SetSearch("\x82T\x82", 0);  // CP437 e-acute upper-cases to E-acute
  EXPECT_EQ(w.FilterLine("\x82t\x82"), "@4F@\x82t\x82\x1b[0;38;5;99m");
}

TEST_F(Viewer, UnsafeBytesAndHidingColoursNeverReachTheTerminal) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\x1b[1;31mred\x1b[0m", "\x1b[1;31mred\x1b[0m"},            // colours stay
      {"\x1b[2J\x1b[10;5Hat", "\x1b[2J\x1b[10;5Hat"},              // erase and cursor stay
      {"\x1b[999;99999H\x1b[300D\x1b[9J", "\x1b[25;80H\x1b[80D"}, // held to the screen
      {"\x1b[6n", "?[6n"},                                          // a report the terminal would answer
      {"\x1b]0;title\x07x", "?]0;title?x"},                         // a window title
      {"\x1bP1$r\x1b\\", "?P1$r?\\"},                               // a device control string
      {"\x1b[0;68;\"dir\";13p", "?[0;68;\"dir\";13p"},              // a key remapping
      {std::string("a\x0e" "b\x00" "c\x7f", 6), "a?b?c?"},          // shift-out, NUL, DEL
      {"\x1b[8mhidden", "hidden"},                                  // concealed
      {"\x1b[31;8;4mx", "\x1b[31;4mx"},                              // concealing taken out
      {"\x1b[30;40mx\x1b[31;40my", "x\x1b[31;40my"},                // black on black
      {"\x1b[37m\x1b[47mx", "\x1b[37mx"},                            // across sequences
      {"\x1b[12mx\x1b[38;5;300my", "xy"},                             // a font, a colour out of range
      {"@00@gone@0B@shown@77@", "gone@0B@shown"},                   // equal colours
      {"@0(@x@1(@y", "x@10@y"},                                     // non-hex reads as black
      {"@@77@77@x", "?77@x"},                                       // no new code from a removal
      {"@D@x", "?D@x"},                                             // control codes as text
      {"\x1b[", "?["},                                              // cut off
  };
  for (const Case& c : cases) EXPECT_EQ(TextFilter().Line(c.in), c.out) << c.in;
}

TEST_F(Viewer, SearchShowsTheHitAsTheEleventhLineHighlighted) {
  std::string text;
  for (int i = 1; i <= 60; ++i) text += (i == 30 ? "here is xABCx and abc" : "Line " + std::to_string(i)) + "\r\n";
  Write("S.TXT", text);
  io.keys = {'F', 'C', 'S'};
  io.lines = {"abc"};
  auto v = Make(dir.File("S.TXT"));
  v.Run();
  const auto shown = Shown(io);
  // After the first page: the question, the search, then lines 20 to 43.
  auto at = std::find(shown.begin(), shown.end(), "[MORE S.TXT 40.0%]");
  ASSERT_NE(at, shown.end());
  at = std::find(at, shown.end(), "Line 20");
  ASSERT_NE(at, shown.end());
  EXPECT_EQ(*(at + 10), "here is xABCx and abc");
  EXPECT_NE(io.Written().find("here is x@4F@ABC@07@x and abc"), std::string::npos);
  EXPECT_EQ(v.SearchText(), "ABC");
}

TEST_F(Viewer, FailedSearchClearsTheTextAndShowsThePageAgain) {
  io.keys = {'F', 'C', 'F', 'S'};
  io.lines = {"nowhere", ""};
  auto v = Make(File(60));
  v.Run();
  const std::string written = io.Written();
  EXPECT_NE(written.find("[P18]"), std::string::npos);
  EXPECT_EQ(written.find("[P16]"), std::string::npos);  // the second F asked for a new text
  EXPECT_EQ(v.SearchText(), "");
  const auto shown = Shown(io);
  // The page where the search began, again.
  const auto second = std::find(shown.begin() + 2, shown.end(), "Line 1");
  ASSERT_NE(second, shown.end());
  EXPECT_EQ(*(second + 23), "Line 24");
}

TEST_F(Viewer, SearchFromTheTopFindsTheFirstLine) {
  io.keys = {'C', 'F', 'T', 'S'};
  io.lines = {"line 1"};
  auto v = Make(File(60));
  v.Run();
  const auto shown = Shown(io);
  const auto last = std::find(shown.rbegin(), shown.rend(), "<C>");
  ASSERT_NE(last, shown.rend());
  EXPECT_EQ(*(last - 1), "Line 1");
}

TEST_F(Viewer, SearchCommandsFirstHitOnLineOneStartsAtTheTop) {
  auto v = Make(File(60));
  v.SetSearch("LINE 1", 1);
  io.keys = {'S'};
  v.Run();
  EXPECT_EQ(Shown(io)[1], "Line 1");
  EXPECT_NE(io.Written().find("@4F@Line 1@0B@"), std::string::npos);
}

TEST_F(Viewer, JumpToALine) {
  struct Case {
    std::string answer;
    std::string firstShown;
  } cases[] = {{"50", "Line 51"}, {"T", "Line 2"}, {"E", "Line 77"}, {"99", "Line 1"}, {"X", "Line 1"}};
  for (const Case& c : cases) {
    ViewerIo jio;
    jio.keys = {'J', 'S'};
    jio.lines = {c.answer};
    TextViewer v(jio, Prompt, 24, File(100), 0);
    v.Run();
    const auto shown = Shown(jio);
    const auto last = std::find(shown.rbegin(), shown.rend(), "<C>");
    ASSERT_NE(last, shown.rend());
    EXPECT_EQ(*(last - 1), c.firstShown) << c.answer;
    EXPECT_NE(jio.Written().find("JUMP "), std::string::npos);
  }
}

TEST_F(Viewer, BinaryBytesOfferAHexDump) {
  std::string bytes(300, 'a');
  bytes[100] = '\x80';
  Write("B.DAT", bytes);
  io.keys = {'Y', 'S'};
  auto hexView = Make(dir.File("B.DAT"));
  hexView.Run();
  auto shown = Shown(io);
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[1], "[HEX?]");
  EXPECT_EQ(shown[3].substr(0, 11), "00000000   ");

  ViewerIo textIo;
  textIo.keys = {'N', 'S'};
  TextViewer asText(textIo, Prompt, 23, dir.File("B.DAT"), 0);
  asText.Run();
  EXPECT_EQ(Shown(textIo)[3], std::string(79, 'a'));

  bytes[100] = '\xB0';
  Write("B.DAT", bytes);
  ViewerIo boxIo;
  TextViewer box(boxIo, Prompt, 23, dir.File("B.DAT"), 0);
  EXPECT_TRUE(box.IsTextFile());
  EXPECT_TRUE(boxIo.offered.empty());
}

TEST_F(Viewer, NothingIsShownForAnEmptyOrMissingFile) {
  for (const std::string& path : {Write("E.TXT", ""), dir.File("NONE.TXT"), dir.str()}) {
    ViewerIo eio;
    TextViewer v(eio, Prompt, 23, path, 0);
    v.Run();
    EXPECT_TRUE(eio.events.empty()) << path;
  }
}

}  // namespace
}  // namespace mx
