// The text reader through the real door, on archives made at test time:
// pages, percentages, previous page and shifts, the line preparation, the
// line limit, search with highlighting, and the T command.
#include <gtest/gtest.h>

#include "e2e/door/door_visit.h"

namespace mx::test {
namespace {

class Reader : public DoorVisit {
 protected:
  // The lines of the last page sent since the last Type(): what follows
  // the last clear-screen (a form feed in Seen()).
  std::vector<std::string> Page() const {
    std::string s = Seen();
    const std::size_t ff = s.rfind('\f');
    if (ff != std::string::npos) s.erase(0, ff + 1);
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t nl; (nl = s.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(s.substr(at, nl - at));
    lines.push_back(s.substr(at));
    return lines;
  }
};

TEST_F(Reader, PagesPercentagesPreviousPageAndShifts) {
  std::string text = "\tTAB\r\n" + std::string(100, 'w') + "\r\n" + "form\ffeed\abell\r\n" +
                     "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n" + Numbered(5, 30);
  Make("DOCS.ZIP", {{"LONG.TXT", text}}, "zip -q -X \"$A\"");
  VisitOptions o;
  o.screenLength = 11;  // pages of 10 lines and the prompt
  Start("DOCS.ZIP", o);
  ReadFrom("R LONG.TXT\r", "LONG.TXT 33.3%");
  std::vector<std::string> page = Page();
  ASSERT_GE(page.size(), 11u) << Seen();
  EXPECT_EQ(page[0], "       TAB");
  EXPECT_EQ(page[1], std::string(79, 'w'));
  EXPECT_EQ(page[2], "form feed bell");
  EXPECT_EQ(page[9], "Line 10");
  EXPECT_EQ(page[10].find("LONG.TXT 33.3%"), 0u);

  // No previous page from the first page: P is not taken, so all that
  // follows it up to C's page is that page.
  Type("P");
  session->CallerTypes("C");
  ASSERT_TRUE(WaitSeen("LONG.TXT 66.7%")) << Seen();
  EXPECT_EQ(Seen().find("TAB"), std::string::npos) << Seen();
  EXPECT_EQ(Seen().find("33.3%"), std::string::npos) << Seen();
  EXPECT_NE(Seen().find("Line 11\nLine 12"), std::string::npos) << Seen();
  EXPECT_EQ(Seen().find("Line 21"), std::string::npos) << Seen();
  Answer("P", "LONG.TXT 33.3%");
  EXPECT_EQ(Page()[0], "       TAB");

  // The same page again from column 10, and back.
  Answer(">", "LONG.TXT 33.3%");
  page = Page();
  EXPECT_EQ(page[3].substr(0, 10), "9ABCDEFGHI");
  EXPECT_EQ(page[1], std::string(79, 'w'));
  EXPECT_EQ(page[0], "B");  // "       TAB" from column 10
  Answer("<", "LONG.TXT 33.3%");
  EXPECT_EQ(Page()[3].substr(0, 10), "0123456789");

  // Non-stop to the end: the read past the last line shows EOF.
  Answer("N", "LONG.TXT EOF");
  EXPECT_NE(Seen().find("Line 30"), std::string::npos) << Seen();
  Answer("\r", kMenuPrompt);
  QuitNormally();
  EXPECT_NE(node.Read("ACTIVITY.1").find("Read file \"LONG.TXT\""), std::string::npos);
}

TEST_F(Reader, LineLimitForCallersButNotForSysops) {
  Make("DOCS.ZIP", {{"LONG.TXT", Numbered(1, 40)}}, "zip -q -X \"$A\"");
  VisitOptions o;
  o.screenLength = 11;
  o.configure = [](DoorConfig& c) { c.maxReadLines = 15; };
  Start("DOCS.ZIP", o);
  ReadFrom("R 1\r", "LONG.TXT 25.0%");
  Answer("C", "You have reached the maximum line limit.");
  EXPECT_NE(Seen().find("Line 15"), std::string::npos);
  EXPECT_EQ(Seen().find("Line 16"), std::string::npos);
  ASSERT_TRUE(WaitSeen(kMenuPrompt)) << Seen();
  QuitNormally();

  o.securityName = "SYSOP";
  StartAgain("DOCS.ZIP", o);
  ASSERT_TRUE(session->WaitForCaller(kWaitAtEnd)) << session->CallerText();
  Answer("\r", kMenuPrompt);
  Answer("R 1\r", "LONG.TXT 25.0%");
  Answer("N", "LONG.TXT EOF");
  EXPECT_NE(Seen().find("Line 40"), std::string::npos) << Seen();
  EXPECT_EQ(Seen().find("maximum line limit"), std::string::npos);
  Answer("\r", kMenuPrompt);
  QuitNormally();
}

TEST_F(Reader, SearchHighlightsWhiteOnRedAndAFailedSearchClearsTheText) {
  std::string text = Numbered(1, 39) + "find the Needle here\r\n" + Numbered(41, 60);
  Make("DOCS.ZIP", {{"FIND.TXT", text}}, "zip -q -X \"$A\"");
  VisitOptions o;
  o.screenLength = 11;
  Start("DOCS.ZIP", o);
  ReadFrom("R FIND.TXT\r", "FIND.TXT 16.7%");
  Answer("F", "Search for?");
  Answer("needle\r", "Search from the");
  Answer("C", "FIND.TXT 76.7%");
  // The hit is the page's fourth line (a page of 10), the text itself white
  // on red, and what follows in the colour the line had.
  ASSERT_EQ(Page()[3], "find the Needle here") << Seen();
  const auto hit = session->FindOnCaller("find the Needle here");
  ASSERT_TRUE(hit);
  const int row = hit->row;
  const int col = hit->col + 9;
  for (int c = col; c < col + 6; ++c) EXPECT_EQ(session->CallerAttribute({row, c}), 0x4F) << c;
  EXPECT_EQ(session->CallerAttribute({.row = row, .col = col + 7}), 0x0B);
  EXPECT_EQ(session->CallerAttribute(*hit), 0x0B);

  // Again with a new text that is nowhere: the text is cleared, the page
  // where the search began comes back.
  Answer("F", "again?");
  Answer("N", "Search for?");
  Answer("\b\b\b\b\b\bzzz\r", "Search from the");
  Answer("C", "Text not found.");
  ASSERT_TRUE(WaitSeen("FIND.TXT 76.7%")) << Seen();
  EXPECT_EQ(Page()[0], "Line 37");
  // With no text left, F asks for one at once.
  Answer("F", "Search for?");
  EXPECT_EQ(Seen().find("again?"), std::string::npos);
  Answer("\r", "FIND.TXT");
  Type("S");
  ASSERT_TRUE(WaitSeen(kMenuPrompt)) << Seen();
  QuitNormally();
}

// T over every file: the first without a question, then the question until
// the caller answers A, after which only the space bar brings it back; a
// picture is no text to search.
TEST_F(Reader, SearchCommandOverAllFiles) {
  const std::string gif = std::string("GIF89a\x80\x02\xe0\x01\xf7\x00\x00", 13) + std::string(200, '\x01');
  Make("MIX.ZIP",
       {{"A.TXT", Numbered(1, 4) + "a needle\r\n"},
        {"B.GIF", gif},
        {"C.TXT", "nothing here\r\n"},
        {"D.TXT", "needle on the first line\r\n"},
        {"E.TXT", "needle again\r\n"}},
       "zip -q -X \"$A\"");
  Start("MIX.ZIP");
  PastFirstListing();
  Answer("T A\r", "Text to search for?");
  Answer("needle\r", "A.TXT EOF");
  EXPECT_EQ(Seen().find("Search A.TXT?"), std::string::npos) << Seen();
  Answer("S", "Search B.GIF?");
  Answer("A", "The text was not found in this file.");
  const std::string seen = Seen();
  EXPECT_NE(seen.find("This file is not plain text and cannot be searched."), std::string::npos) << seen;
  EXPECT_EQ(seen.find("Search C.TXT?"), std::string::npos) << seen;
  ASSERT_TRUE(WaitSeen("D.TXT EOF")) << Seen();
  // The first hit is on line 1: the page starts at the top.
  EXPECT_EQ(Page()[0], "needle on the first line");
  // S ends the reader; the space bar after it brings the question back.
  Answer("S ", "Search E.TXT?");
  Answer("Q", kMenuPrompt);
  QuitNormally();
  const std::string log = node.Read("ACTIVITY.1");
  EXPECT_NE(log.find("Text Searched & Read file \"A.TXT\""), std::string::npos) << log;
  EXPECT_NE(log.find("Text Searched & Read file \"D.TXT\""), std::string::npos) << log;
  EXPECT_EQ(log.find("B.GIF"), std::string::npos) << log;
  EXPECT_EQ(log.find("C.TXT"), std::string::npos) << log;
}

// Bytes from the file that would work the caller's terminal arrive as "?";
// colours still work.
TEST_F(Reader, FileTextCannotReprogramTheTerminal) {
  Make("DOCS.ZIP", {{"ANSI.TXT", "\x1b[1;33myellow\x1b[0m \x1b]0;owned\x07 \x1b[6n end\r\n"}}, "zip -q -X \"$A\"");
  Start("DOCS.ZIP");
  ReadFrom("R 1\r", "ANSI.TXT EOF");
  const std::string bytes = session->CallerBytes().substr(mark);
  EXPECT_NE(bytes.find("\x1b[1;33myellow"), std::string::npos);
  EXPECT_EQ(bytes.find("\x1b]0;"), std::string::npos);
  EXPECT_EQ(bytes.find("\x1b[6n"), std::string::npos);
  EXPECT_EQ(Page()[0], "yellow ?]0;owned  ?[6n end");
  const auto at = session->FindOnCaller("yellow");
  ASSERT_TRUE(at);
  EXPECT_EQ(session->CallerAttribute(*at), 0x0E);
  Answer("\r", kMenuPrompt);
  QuitNormally();
}

// R over the marked files, a wildcard or a list: the first file at once,
// the others after the question, which may skip one or end the reading.
TEST_F(Reader, ReadsMarkedFilesWildcardsAndLists) {
  Make("THREE.ZIP", {{"A.TXT", "file a\r\n"}, {"B.TXT", "file b\r\n"}, {"C.TXT", "file c\r\n"}, {"D.DOC", "doc\r\n"}},
       "zip -q -X \"$A\"");
  Start("THREE.ZIP");
  PastFirstListing();
  Answer("M 1,2,3\r", kMenuPrompt);
  Answer("R M\r", "A.TXT EOF");
  Answer("\r", "Read B.TXT?");
  Answer("Y", "B.TXT EOF");
  Answer("\r", "Read C.TXT?");
  Answer("Q", kMenuPrompt);
  EXPECT_EQ(Seen().find("file c"), std::string::npos) << Seen();

  Answer("R *.TXT\r", "A.TXT EOF");
  Answer("\r", "Read B.TXT?");
  Answer("N", "Read C.TXT?");
  Answer("\r", "C.TXT EOF");
  EXPECT_NE(Seen().find("file c"), std::string::npos) << Seen();
  Answer("\r", kMenuPrompt);

  Answer("R 4 B.TXT\r", "D.DOC EOF");
  Answer("\r", "Read B.TXT?");
  Answer("\r", "B.TXT EOF");
  Answer("\r", kMenuPrompt);
  QuitNormally();
  const std::string log = node.Read("ACTIVITY.1");
  EXPECT_NE(log.find("Read file \"C.TXT\""), std::string::npos) << log;
  EXPECT_NE(log.find("Read file \"D.DOC\""), std::string::npos) << log;
}

// The line drops while the caller reads: the visit ends through the
// shutdown steps, which close the file and empty the work directory.
TEST_F(Reader, CarrierLossWhileReading) {
  Make("DOCS.ZIP", {{"LONG.TXT", Numbered(1, 100)}}, "zip -q -X \"$A\"");
  Start("DOCS.ZIP");
  ReadFrom("R 1\r", "LONG.TXT 24.0%");
  EXPECT_TRUE(fs::exists(workDir / "LONG.TXT"));
  session->HangUp();
  EXPECT_EQ(session->WaitExit(), 0);
  EXPECT_TRUE(node.Read("ACTIVITY.1").ends_with("      * MOSSLYNX: Loss of Carrier\r\n")) << node.Read("ACTIVITY.1");
  EXPECT_TRUE(WorkDirGone());
}

}  // namespace
}  // namespace mx::test
