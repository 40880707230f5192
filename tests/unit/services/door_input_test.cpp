// Key waits, questions, line input and the limits that end a visit, on a
// scripted line and a test clock.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/end_signal.h"
#include "services_fixture.h"
#include "support/temp_dir.h"

namespace mx::test {
using namespace std::chrono_literals;
namespace {

const std::string kEsc = "\x1b";
// What the colour code @0F@ becomes for an ANSI caller: F is bright (1) white (37), 0 a black
// background (40).
const std::string kWhite = kEsc + "[1;37;40m";

TEST(AskKeyTest, EnterGivesTheDefaultOtherKeysOutsideTheSetAreIgnored) {
  struct Case {
    std::string typed;
    char expected;
    std::size_t left;  // keys still waiting afterwards
  };
  // In "xX9y" three keys are dropped before y answers, and the answer comes back as a capital. In
  // "q\rN" Enter answers at once, so N stays in the queue for whoever reads next.
  for (const Case& c : {Case{"\r", 'Y', 0}, Case{"n", 'N', 0}, Case{"xX9y", 'Y', 0}, Case{"q\rN", 'Y', 1}}) {
    ServicesRig rig;
    rig.port->Type(c.typed);
    EXPECT_EQ(rig.io->AskKey("YN", 'Y'), c.expected) << c.typed;
    EXPECT_EQ(rig.port->input.size(), c.left) << c.typed;
  }
}

TEST(AskKeyTest, AnAnsiCallerSeesTheDefaultInsideBrackets) {
  ServicesRig rig;
  rig.port->Type("n");
  rig.io->AskKey("YN", 'Y');
  // After "[ ]" the cursor moves back two columns onto the blank, where the default Y is written.
  // One more step back lets the answer N overwrite it.
  EXPECT_EQ(rig.Sent(), "[ ]" + kEsc + "[2D" + kWhite + "Y" + kEsc + "[1D" + kWhite + "N");

  CallerInfo plain = RemoteCaller();
  plain.graphics = GraphicsMode::None;
  ServicesRig none(plain);
  none.port->Type("n");
  none.io->AskKey("YN", 'Y');
  // Without graphics there are no cursor moves to place a default with, so only the answer is
  // sent.
  EXPECT_EQ(none.Sent(), "N");
}

TEST(AskKeyTest, AnEmptySetTakesOnlyEnter) {
  ServicesRig rig;
  rig.port->Type("abc \r");
  // With no valid keys, the letters and even the blank are read and dropped; the blank returned is
  // the default given by Enter.
  EXPECT_EQ(rig.io->AskKey("", ' '), ' ');
  EXPECT_TRUE(rig.port->input.empty());
  EXPECT_EQ(rig.Sent(), kWhite + " ");  // no field for a blank default
}

TEST(InputLineTest, EditingRules) {
  struct Case {
    const char* name;
    int max;
    std::string initial;
    bool upper;
    std::string typed;
    std::string result;
    std::string echoed;  // after the "@0F@" + initial text
  };
  // Backspace only moves the cursor, so a blank overwrites the character and a second backspace
  // returns to its place.
  const std::string bs = "\b \b";  // erased on the caller's screen too
  // The result and the echo are kept apart because they can differ: upper-casing changes the
  // result while the screen shows what was typed. Escape sequences are swallowed whole, but an
  // Escape with nothing after it ends the line with an empty result. In the "*.ZIP" case two
  // backspaces leave "*.Z", and IP completes it again.
  for (const Case& c : {
           Case{"cursor and editing keys are no text", 80, "", false,
                "di\x1b[D\x1b[C\x1bOH\x1b[1;5C\x1b[3~r\r", "dir", "dir"},
           Case{"control characters are neither typed nor echoed", 80, "", false, "a\x07\x03\tb\r", "ab", "ab"},
           Case{"plain", 80, "", false, "Hello\r", "Hello", "Hello"},
           Case{"upper case", 80, "", true, "r readme.txt\r", "R README.TXT", "r readme.txt"},
           Case{"thirteenth ignored", 12, "", false, "ABCDEFGHIJKLM\r", "ABCDEFGHIJKL", "ABCDEFGHIJKL"},
           Case{"backspace on empty sends nothing", 80, "", false, "\b\bab\b\r", "a", "ab" + bs},
           Case{"delete is a backspace", 80, "", false, "ab\x7f\r", "a", "ab" + bs},
           Case{"escape gives nothing", 80, "", false, "abc\x1b", "", "abc"},
           Case{"initial text kept", 80, "*.ZIP", false, "\b\bIP\r", "*.ZIP", bs + bs + "IP"},
           Case{"above 80 is 80", 200, "", false, std::string(90, 'x') + "\r", std::string(80, 'x'),
                std::string(80, 'x')},
           Case{"NUL and LF are never typed text", 80, "", false, std::string("\n\0ab\r", 5), "ab", "ab"},
           Case{"CP437 upper case", 80, "", true, "\x81\x84\r", "\x9a\x8e", "\x81\x84"},
       }) {
    ServicesRig rig;
    rig.port->Type(c.typed);
    EXPECT_EQ(rig.io->InputLine(c.max, c.initial, c.upper), c.result) << c.name;
    // The Enter that ends a line is not echoed, so moving to the next line is up to the calling
    // code.
    EXPECT_EQ(rig.Sent(), kWhite + c.initial + c.echoed) << c.name;
  }
}

TEST(InputLineTest, NulAndLineFeedAfterAnEnterNeverStartTheNextLine) {
  ServicesRig rig;
  // The explicit length keeps the NUL in the string. It is still queued when the second line
  // starts and has to be skipped there, or the result would not be a plain X.
  rig.port->Type(std::string("q\r\0x\r\n", 6));  // a telnet client's CR NUL, then CR LF
  EXPECT_EQ(rig.io->InputLine(80, "", true), "Q");
  EXPECT_EQ(rig.io->InputLine(80, "", true), "X");
}

TEST(GetKeyTest, EchoSkipsEnterBackspaceAndNul) {
  ServicesRig rig;
  rig.port->Type(std::string("a\r\b\0", 4));
  EXPECT_EQ(rig.io->GetKey(true, true), 'A');
  EXPECT_EQ(rig.io->GetKey(true, false), '\r');
  EXPECT_EQ(rig.io->GetKey(true, false), '\b');
  EXPECT_EQ(rig.io->GetKey(true, false), '\0');
  // Four keys were returned but just one was sent: the others would move the cursor or show
  // nothing useful. The echo is the upper-cased key, not the typed one.
  EXPECT_EQ(rig.Sent(), "A");
  EXPECT_EQ(rig.LocalRow(1), "A");
}

TEST(GetKeyTest, TheSysopsKeysCountLikeTheCallers) {
  ServicesRig rig;
  rig.SysopPresses('s');
  rig.port->Type("c");
  // Both keys are waiting. The first wait takes the sysop's and the second the caller's, and
  // upper-casing applies to both.
  EXPECT_EQ(rig.io->GetKey(false, true), 'S');
  EXPECT_EQ(rig.io->GetKey(false, true), 'C');
}

TEST(GetKeyTest, NoTimeLeftEndsTheFirstKeyWait) {
  CallerInfo c = RemoteCaller();
  c.minutesLeft = 0;
  ServicesRig rig(c);
  // A key is already waiting, so this also shows that the time limit is checked before a key is
  // handed out.
  rig.port->Type("y");
  EXPECT_EQ(rig.FatalOf([&] { rig.io->GetKey(false, false); }), "Time Expired");
}

TEST(GetKeyTest, TimeLimitEndsAWaitWhenTheMinutesRunOut) {
  CallerInfo c = RemoteCaller();
  c.minutesLeft = 3;
  ServicesRig rig(c);
  const double start = rig.clock.Seconds();
  EXPECT_EQ(rig.FatalOf([&] { rig.io->GetKey(false, false); }), "Time Expired");
  // 3 minutes are 180 seconds on the test clock, with half a second allowed for the steps in which
  // the wait advances it.
  EXPECT_NEAR(rig.clock.Seconds() - start, 180.0, 0.5);
}

TEST(GetKeyTest, LimitBeyondADayCountsAsADay) {
  CallerInfo c = RemoteCaller();
  c.minutesLeft = 65000;
  ServicesRig rig(c);
  // 24 * 60 = 1440 minutes.
  EXPECT_EQ(rig.io->MinutesLeft(), 1440);
}

TEST(GetKeyTest, ASilentCallerIsEndedAfterFourToFiveMinutes) {
  // The starts are spread over a minute because the wait may end anywhere between four and five
  // minutes. Counting five minute turns, for example, takes 300 seconds from a start at 0 but 241
  // from a start at 59.
  for (std::chrono::seconds already : {0s, 30s, 59s}) {
    ServicesRig rig;
    rig.clock.Advance(already);  // into the visit's current minute
    const double start = rig.clock.Seconds();
    EXPECT_EQ(rig.FatalOf([&] { rig.io->GetKey(false, false); }), "Inactivity") << already.count();
    const double waited = rig.clock.Seconds() - start;
    EXPECT_GT(waited, 240.0) << already.count();
    EXPECT_LE(waited, 300.5) << already.count();
  }
}

TEST(GetKeyTest, EachKeyWaitStartsTheInactivityCountAgain) {
  ServicesRig rig;
  for (int i = 0; i < 5; ++i) {
    // Five rounds of 200 seconds add up to 1000, far past the five-minute limit, so time spent
    // between waits must not be carried into the next one.
    rig.clock.Advance(200s);
    rig.port->Type("k");
    EXPECT_EQ(rig.io->GetKey(false, false), 'k');
  }
}

TEST(GetKeyTest, NoInactivityLimitInLocalMode) {
  CallerInfo c = RemoteCaller();
  c.localMode = true;
  c.comPort = 0;
  // 20 minutes is well past the inactivity limit, so the reason given at the end shows which of
  // the two limits was in force.
  c.minutesLeft = 20;
  ServicesRig rig(c);
  EXPECT_EQ(rig.FatalOf([&] { rig.io->GetKey(false, false); }), "Time Expired");
  EXPECT_GE(rig.clock.Seconds(), 20 * 60.0);
}

TEST(GetKeyTest, LostCarrierEndsTheWait) {
  ServicesRig rig;
  // The carrier drops only once the input has run dry, that is during the wait and not before it.
  rig.port->onInputEmpty = [&] { rig.port->carrier = false; };
  EXPECT_EQ(rig.FatalOf([&] { rig.io->GetKey(false, false); }), "Loss of Carrier");
}

TEST(GetKeyTest, HangUpAndStopSignalsAreLossOfCarrierAtTheNextCheck) {
  // Without the handlers, the signals raised below would end the test process itself.
  InstallEndSignalHandlers();
  for (int sig : {SIGHUP, SIGTERM}) {
    ServicesRig rig;
    std::raise(sig);
    EXPECT_FALSE(rig.io->CheckCarrier(false));
    // A waiting key does not delay the end: the signal wins over it.
    rig.port->Type("x");
    EXPECT_EQ(rig.FatalOf([&] { rig.io->GetKey(false, false); }), "Loss of Carrier");
    // The signal is remembered outside the rig, so it must be cleared before the next round or the
    // next test would start with a lost carrier. The check after it also shows that the port's own
    // carrier was never touched.
    ClearEndSignal();
    EXPECT_TRUE(rig.io->CheckCarrier(false));
  }
}

TEST(AbortTest, OnlyTheSpaceBarAbortsOtherKeysAreDropped) {
  ServicesRig rig;
  EXPECT_FALSE(rig.io->AbortRequested());
  rig.port->Type("x");
  EXPECT_FALSE(rig.io->AbortRequested());
  // The x was taken out of the queue, so it cannot answer a later question by accident.
  EXPECT_TRUE(rig.port->input.empty());
  rig.port->Type(" ");
  EXPECT_TRUE(rig.io->AbortRequested());
  rig.SysopPresses(' ', scan::kSpace);
  EXPECT_TRUE(rig.io->AbortRequested());
}

TEST(ChatTest, F6DuringAQuestionChatsThenTheQuestionWaitsOn) {
  ServicesRig rig;
  rig.SysopPressesF6();
  for (char c : std::string("hi\r")) rig.SysopPresses(static_cast<std::uint8_t>(c));
  rig.port->Type("yo");  // the caller answers in the chat
  // Runs when the caller's "yo" has been read. It ends the chat and puts a second step in its own
  // place, so the answer n is typed only after the chat is over.
  rig.port->onInputEmpty = [&] {
    rig.SysopPressesF6();  // leaves the chat
    rig.port->onInputEmpty = [&] { rig.port->Type("n"); };  // then the question's answer
  };
  EXPECT_EQ(rig.io->AskKey("YN", 'Y'), 'N');
  const std::string sent = rig.Sent();
  const std::size_t chat = sent.find("\x1b[2J\x1b[HYou are now in chat mode...\r\nhi\r\nyo");
  ASSERT_NE(chat, std::string::npos) << sent;
  // Searched from the chat's start onwards, so the order of the two messages is checked as well.
  const std::size_t exited = sent.find("\r\nExited chat mode, press enter to continue ...", chat);
  ASSERT_NE(exited, std::string::npos) << sent;
  EXPECT_TRUE(sent.ends_with(kWhite + "N")) << sent;
  EXPECT_FALSE(rig.io->ChatActive());
  // The chat clears the screen and puts its heading on row 1, so the typed lines begin on row 2.
  EXPECT_EQ(rig.LocalRow(2), "hi");
  EXPECT_EQ(rig.LocalRow(3), "yo");
}

TEST(ChatTest, LongLinesWrapAtTheLastBlankOrAfter40) {
  struct Case {
    std::string typed;
    std::string first;
    std::string second;
  };
  const std::string words = std::string(50, 'a') + " " + std::string(29, 'b');  // 80 characters
  // Without a blank, 80 characters are split 40 and 40. With one after the 50th character the
  // break falls there, and the blank itself is dropped: 50 on the first row, 29 on the second.
  for (const Case& c : {Case{std::string(80, 'x'), std::string(40, 'x'), std::string(40, 'x')},
                        Case{words, std::string(50, 'a'), std::string(29, 'b')}}) {
    ServicesRig rig;
    rig.SysopPressesF6();
    for (char ch : c.typed) rig.SysopPresses(static_cast<std::uint8_t>(ch));
    rig.SysopPressesF6();
    rig.SysopPresses('\r');
    // A single key wait plays through the whole chat, from the first F6 to the Enter after it.
    rig.io->GetKey(false, false);
    std::string first = rig.LocalRow(2);
    // The word that moved down leaves blanks behind on this row. Were the row all blanks, npos + 1
    // would be 0 and everything would be erased.
    first.erase(first.find_last_not_of(' ') + 1);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(rig.LocalRow(3), c.second);
  }
}

TEST(ChatTest, BackspaceInChatErasesOnBothSides) {
  ServicesRig rig;
  rig.SysopPressesF6();
  for (char c : std::string("ab\b")) rig.SysopPresses(static_cast<std::uint8_t>(c));
  rig.SysopPressesF6();
  rig.SysopPresses('z');
  // Keys typed in the chat are not passed to this wait, which comes back with NUL; z stays queued
  // for the next one. Callers of GetKey must therefore expect a NUL that nobody typed.
  EXPECT_EQ(rig.io->GetKey(false, false), '\0');  // the wait that the chat interrupted
  EXPECT_EQ(rig.io->GetKey(false, false), 'z');
  EXPECT_EQ(rig.LocalRow(2), "a");
  EXPECT_NE(rig.Sent().find("ab\b \b\r\nExited"), std::string::npos);
}

class MenuFileTest : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& text) { dir_.Write(name, text); }
  // The path has no extension, because ShowMenuFile chooses between .SCR and .BBS by the caller's
  // graphics.
  std::string Base() const { return dir_.File("MXMAIN"); }
  test::TempDir dir_{"menu"};
};

TEST_F(MenuFileTest, AnsiCallersGetTheScrFormOthersTheBbsForm) {
  Write("MXMAIN.SCR", "\x1b[1;32mANSI menu\r\n@0E@second\r\n\x1a");
  Write("MXMAIN.BBS", "plain menu\nline two\n");
  {
    ServicesRig rig;
    rig.io->ShowMenuFile(Base());
    // Escape sequences in the file pass through unchanged, while @0E@ is translated to bright
    // yellow on black. The end-of-file mark and the last line's end are not sent, which leaves the
    // cursor behind the menu text.
    EXPECT_EQ(rig.Sent(), "\r\n\x1b[1;32mANSI menu\r\n" + kEsc + "[1;33;40msecond");
  }
  CallerInfo plain = RemoteCaller();
  plain.graphics = GraphicsMode::None;
  ServicesRig rig(plain);
  rig.io->ShowMenuFile(Base());
  EXPECT_EQ(rig.Sent(), "\r\nplain menu\r\nline two");
}

TEST_F(MenuFileTest, AMissingMenuIsReportedInRed) {
  ServicesRig rig;
  rig.io->ShowMenuFile(Base());
  // This caller has ANSI graphics, yet the message names the .BBS form.
  EXPECT_EQ(rig.Sent(), "\r\n" + kEsc + "[1;31;40mMenu file " + Base() + ".BBS not found.\r\n");
}

TEST(UpCaseTest, CountryTableLetters) {
  EXPECT_EQ(UpCase437('a'), 'A');
  EXPECT_EQ(UpCase437('z'), 'Z');
  EXPECT_EQ(UpCase437('1'), '1');
  // Letters above 127 are negative where char is signed, so a table lookup has to go through
  // unsigned char first.
  EXPECT_EQ(UpCase437('\x87'), '\x80');  // c cedilla
  EXPECT_EQ(UpCase437('\x94'), '\x99');  // o umlaut
  EXPECT_EQ(UpCase437('\xA4'), '\xA5');  // n tilde
  EXPECT_EQ(UpCase437('\xE1'), '\xE1');  // sharp s has no capital here
}

}  // namespace
}  // namespace mx::test
