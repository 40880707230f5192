// The door on today's terminals: a UTF-8 terminal shown the listing, CP437
// art and accented text, a hex dump and a search it typed; pages that fit
// the caller's screen and follow a resized window; a binary file read as
// text without its control bytes.
#include <gtest/gtest.h>

#include "e2e/door/door_visit.h"
#include "platform/cp437.h"

namespace mx::test {
namespace {

// True when every byte of `bytes` belongs to a well-formed UTF-8 character.
bool IsUtf8(const std::string& bytes) {
  for (std::size_t pos = 0; pos < bytes.size();)
    if (DecodeUtf8(bytes, pos) == 0xFFFD) return false;
  return true;
}

class Terminal : public DoorVisit {
 protected:
  // The numbers of the "Line n" rows above the screen's last row (of
  // `rows`), in order; the reader's prompt stands on that last row.
  std::vector<int> PageOnScreen(int rows) const {
    std::vector<int> shown;
    for (int r = 1; r < rows; ++r) {
      const std::string row = session->CallerRow(r);
      if (row.rfind("Line ", 0) == 0) shown.push_back(std::stoi(row.substr(5)));
    }
    EXPECT_NE(session->CallerRow(rows).find(kReaderPrompt), std::string::npos) << session->CallerText();
    return shown;
  }
};

const std::string kArt =
    "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n"
    "\xBA \xB0\xB1\xB2\xDB caf\x82 \xBA\r\n"
    "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r\n";

TEST_F(Terminal, Utf8CallerSeesTheCp437TextsDrawnAndSearchesForAnAccentedWord) {
  std::string binary = "CAF\x82 K\x84se";
  for (int b = 0; b < 256; ++b) binary += static_cast<char>(b);
  Make("DOCS.ZIP", {{"ART.TXT", kArt + Numbered(4, 39) + "Der K\x84se ist gut\r\n" + Numbered(41, 60)},
                    {"BIN.DAT", binary}},
       "zip -q -X \"$A\"");
  VisitOptions o;
  o.session = [](DoorOptions& d) { d.callerUtf8 = true; };
  Start("DOCS.ZIP", o);
  // The listing's rules are line drawing on the UTF-8 terminal.
  ASSERT_TRUE(session->WaitForCaller(kWaitAtEnd)) << session->CallerText();
  EXPECT_TRUE(session->FindOnCaller("\xC4\xC4\xC4 \xC4\xC4\xC4\xC4\xC4\xC4")) << session->CallerText();
  Answer("\r", kMenuPrompt);

  // The art and the accented text as the file has them, at the top left
  // (its high bytes make the reader offer a hex dump first).
  Answer("R ART.TXT\r", "hex dump?");
  Answer("N", "ART.TXT 40.0%");
  EXPECT_EQ(session->FindOnCaller("\xC9\xCD\xCD"), (ScreenPos{.row = 1, .col = 1})) << session->CallerText();
  EXPECT_TRUE(session->FindOnCaller("\xBA \xB0\xB1\xB2\xDB caf\x82 \xBA")) << session->CallerText();
  EXPECT_TRUE(session->FindOnCaller("\xC8\xCD\xCD\xCD")) << session->CallerText();

  // A search typed in UTF-8 finds the CP437 text, in either letter case,
  // and shows it white on red.
  Answer("F", "Search for?");
  Answer("k\xC3\xA4SE\r", "Search from the");
  Answer("C", kReaderPrompt);
  const auto hit = session->FindOnCaller("Der K\x84se ist gut");
  ASSERT_TRUE(hit) << session->CallerText();
  for (int c = hit->col + 4; c < hit->col + 8; ++c)
    EXPECT_EQ(session->CallerAttribute({.row = hit->row, .col = c}), 0x4F) << c;
  Answer("S", kMenuPrompt);

  // The hex dump: its character column shows on the caller's screen as on
  // the sysop's.
  Answer("R BIN.DAT\r", "hex dump?");
  Answer("Y", "BIN.DAT");
  ASSERT_TRUE(session->WaitForSysop("00000000")) << session->SysopText();
  const auto first = session->FindOnSysop("00000000");
  std::string dumpRow = session->SysopRow(first->row);
  dumpRow.erase(dumpRow.find_last_not_of(' ') + 1);
  EXPECT_NE(dumpRow.find("CAF. K.se"), std::string::npos) << dumpRow;
  EXPECT_TRUE(session->FindOnCaller(dumpRow)) << dumpRow << "\n" << session->CallerText();
  Answer("S", kMenuPrompt);

  // Everything the caller was sent is UTF-8.
  EXPECT_TRUE(IsUtf8(session->CallerBytes()));
  QuitNormally();
}

TEST_F(Terminal, DecliningTheHexDumpShowsTheFileWithoutItsControlBytes) {
  std::string binary = "\x80 start\r\n";
  for (int b = 0; b < 256; ++b) binary += static_cast<char>(b);
  Make("DOCS.ZIP", {{"BIN.DAT", binary}}, "zip -q -X \"$A\"");
  Start("DOCS.ZIP");
  ReadFrom("R BIN.DAT\r", "hex dump?");
  Answer("N", "BIN.DAT EOF");
  const std::string bytes = session->CallerBytes().substr(mark);
  for (unsigned char b : bytes) {
    // Line ends, the escape of the door's own colour sequences, the field's
    // backspaces: nothing else below 32, and no DEL.
    EXPECT_TRUE(b >= 32 ? b != 127 : b == '\r' || b == '\n' || b == '\x1b' || b == '\b') << int(b);
  }
  EXPECT_NE(Seen().find("start"), std::string::npos) << Seen();
  Answer("\r", kMenuPrompt);
  QuitNormally();
}

// The listing's pages on a 25-row screen: its heading on the first page,
// every entry on some page, the totals and the question on the last.
TEST_F(Terminal, ListingPagesFitTheScreenWithTheHeadingAndTheTotals) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 1; i <= 50; ++i) files.emplace_back("FILE" + std::to_string(100 + i) + ".TXT", "text\n");
  Make("MANY.ZIP", files, "zip -q -X \"$A\"");
  Start("MANY.ZIP");
  std::vector<int> seen;
  auto collect = [&](const char* prompt) {
    EXPECT_NE(session->CallerRow(25).find(prompt), std::string::npos) << session->CallerText();
    for (int r = 1; r <= 24; ++r) {
      const std::string row = session->CallerRow(r);
      if (row.substr(4, 4) == "FILE" && (seen.empty() || std::stoi(row.substr(0, 3)) > seen.back()))
        seen.push_back(std::stoi(row.substr(0, 3)));
    }
  };
  ASSERT_TRUE(session->WaitForCaller(kMorePrompt)) << session->CallerText();
  EXPECT_TRUE(session->FindOnCaller(" No Name")) << session->CallerText();
  collect(kMorePrompt);
  Answer("C", kMorePrompt);
  collect(kMorePrompt);
  Answer("C", kWaitAtEnd);
  ASSERT_TRUE(session->WaitForCaller(kWaitAtEnd));
  EXPECT_TRUE(session->FindOnCaller(" 50 file(s)")) << session->CallerText();
  collect(kWaitAtEnd);
  std::vector<int> all;
  for (int i = 1; i <= 50; ++i) all.push_back(i);
  EXPECT_EQ(seen, all);
  Answer("\r", kMenuPrompt);
  QuitNormally();
}

TEST_F(Terminal, TwentyFiveLineDropFilePagesShowEveryLineInOrder) {
  Make("DOCS.ZIP", {{"LONG.TXT", Numbered(1, 100)}}, "zip -q -X \"$A\"");
  Start("DOCS.ZIP");  // DOOR.SYS screen length 25, a 25-row terminal
  ReadFrom("R 1\r", "LONG.TXT 24.0%");
  std::vector<int> seen = PageOnScreen(25);
  for (const char* percent : {"48.0%", "72.0%", "96.0%", "EOF"}) {
    Answer("C", std::string("LONG.TXT ") + percent);
    for (int n : PageOnScreen(25))
      if (seen.empty() || n > seen.back()) seen.push_back(n);
  }
  std::vector<int> all;
  for (int i = 1; i <= 100; ++i) all.push_back(i);
  EXPECT_EQ(seen, all);
  Answer("\r", kMenuPrompt);
  QuitNormally();
}

// The line is the door's standard input and output, a pty (as a BBS runs a
// door on one): its window made smaller mid-read (SIGWINCH) gives the next
// page the new height.
TEST_F(Terminal, ResizedPtyWindowChangesThePageLength) {
  Make("DOCS.ZIP", {{"LONG.TXT", Numbered(1, 100)}}, "zip -q -X \"$A\"");
  VisitOptions o;
  o.session = [](DoorOptions& d) { d.separateConsole = false; };
  Start("DOCS.ZIP", o);
  ReadFrom("R 1\r", "LONG.TXT 24.0%");
  EXPECT_EQ(PageOnScreen(25).size(), 24u);
  session->ResizeCaller({.rows = 15, .cols = 80});
  Answer("C", "LONG.TXT 38.0%");  // 14 more lines
  const std::vector<int> page = PageOnScreen(15);
  ASSERT_EQ(page.size(), 14u) << session->CallerText();
  EXPECT_EQ(page.front(), 25);
  EXPECT_EQ(page.back(), 38);
  Answer("S", kMenuPrompt);
  QuitNormally();
}

// The sysop's terminal made smaller mid-visit (SIGWINCH): the local screen
// is drawn again for the new height, the status bar on its last row.
TEST_F(Terminal, ResizedSysopTerminalRedrawsTheLocalScreen) {
  Make("DOCS.ZIP", {{"A.TXT", "a\r\n"}}, "zip -q -X \"$A\"");
  Start("DOCS.ZIP");
  PastFirstListing();
  ASSERT_TRUE(session->WaitForSysop("JOHN CALLER")) << session->SysopText();
  EXPECT_EQ(session->FindOnSysop("JOHN CALLER")->row, 25);
  session->ResizeSysop({.rows = 20, .cols = 80});
  EXPECT_TRUE(session->WaitUntil([&] {
    const auto bar = session->FindOnSysop("JOHN CALLER");
    return bar && bar->row == 20 && session->FindOnSysop(kMenuPrompt);
  })) << session->SysopText();
  QuitNormally();
}

// A BBS that hands the door one pty for all three streams: the console
// report never reaches the caller; its heap figure goes to the activity log
// after the status the visit wrote there.
TEST_F(Terminal, ConsoleReportStaysOffTheCallersPty) {
  Make("DOCS.ZIP", {{"A.TXT", "a\r\n"}}, "zip -q -X \"$A\"");
  VisitOptions o;
  o.session = [](DoorOptions& d) {
    d.separateConsole = false;
    d.stderrOnLine = true;
  };
  Start("DOCS.ZIP", o);
  PastFirstListing();
  Type("Q\r");
  EXPECT_EQ(session->WaitExit(), 0);
  const std::string bytes = session->CallerBytes();
  for (const char* text : {"Status =", "MemDif", "mosslynx:"}) EXPECT_EQ(bytes.find(text), std::string::npos) << bytes;
  const std::string log = node.Read("ACTIVITY.1");
  const std::size_t status = log.find("      * MOSSLYNX: Normal Exit\r\n");
  EXPECT_NE(status, std::string::npos) << log;
  EXPECT_NE(log.find("      * MOSSLYNX: MemDif = ", status), std::string::npos) << log;
}

}  // namespace
}  // namespace mx::test
