// DoorWrite's code language as the caller's line and the local screen get it.
#include <gtest/gtest.h>

#include <ostream>

#include "services_fixture.h"

namespace mx::test {
using namespace std::chrono_literals;
namespace {

// Drives DoorServices over a scripted line, a console and a clock the test moves, then compares
// the bytes sent, the cells of the local screen and the status text that ended the visit. A test
// builds a ServicesRig, calls rig.io and reads the results back through the rig. DoorWrite may
// hold its output, so tests mostly read rig.Sent(), which flushes first and empties the record;
// they look at port->sent itself where a flush would hide what is being checked. The table below
// runs the code language for both kinds of caller, and the single tests after it cover waits,
// paging, the status bar and opening or closing the line.
struct WireCase {
  const char* name;
  std::string text;
  std::string ansiCaller;  // bytes an ANSI caller receives
  std::string plainCaller;  // bytes a caller without ANSI receives
};

const std::string kEsc = "\x1b";

// googletest finds this overload through the namespace of WireCase, so it must stay beside the
// struct; failures then name the case instead of dumping its bytes.
void PrintTo(const WireCase& c, std::ostream* os) { *os << c.name; }

class DoorWriteWire : public ::testing::TestWithParam<WireCase> {};

TEST_P(DoorWriteWire, SendsTheCallerTheseBytes) {
  const WireCase& c = GetParam();
  {
    // The block ends this rig before the second one is built, as both use the same process-wide
    // exit status.
    ServicesRig rig;
    rig.io->DoorWrite(c.text);
    EXPECT_EQ(rig.Sent(), c.ansiCaller) << "ANSI caller";
  }
  CallerInfo plain = RemoteCaller();
  plain.graphics = GraphicsMode::None;
  ServicesRig rig(plain);
  rig.io->DoorWrite(c.text);
  EXPECT_EQ(rig.Sent(), c.plainCaller) << "caller without ANSI";
}

// A colour code is two hex digits, background then foreground, in PC order, which ANSI numbers
// differently: in 43 the background 4 (red) becomes 41 and the foreground 3 (cyan) becomes 36. A
// foreground of 8 or more adds the bright 1, so 1E gives 1;33;44. A background above 7 sends no
// colour, yet the code is still swallowed. An @ that completes no code is sent as text, which
// keeps mail addresses whole.
INSTANTIATE_TEST_SUITE_P(
    Codes, DoorWriteWire,
    ::testing::Values(
        WireCase{"NewLine", "Hello@N@World", "Hello\r\nWorld", "Hello\r\nWorld"},
        WireCase{"Clear", "@C@Top", kEsc + "[2J" + kEsc + "[HTop", "\fTop"},
        WireCase{"Backspace", "ab@B@", "ab\b", "ab\b"},
        WireCase{"LineStart", "x@L@", "x\r\r", "x\r\r"},
        WireCase{"Wipe", "@W@", "\r\r" + std::string(79, ' ') + "\r\r", "\r\r" + std::string(79, ' ') + "\r\r"},
        WireCase{"PauseSendsNothing", "a@D@b", "ab", "ab"},
        WireCase{"UnknownAndLowerCaseControlsSwallowed", "1@Z@2@n@3", "123", "123"},
        WireCase{"AtAtAtIsASwallowedControl", "x@@@y", "xy", "xy"},
        WireCase{"LoneAtBeforeAWord", "mail @ home", "mail @ home", "mail @ home"},
        WireCase{"AtInsideAWord", "user@host.net", "user@host.net", "user@host.net"},
        WireCase{"TwoAtsAtTheEnd", "end@@", "end@@", "end@@"},
        WireCase{"YellowOnBlue", "@1E@Hi", kEsc + "[1;33;44mHi", "Hi"},
        WireCase{"BrightWhiteOnBlack", "@0F@>", kEsc + "[1;37;40m>", ">"},
        WireCase{"BrightRed", "@0C@!", kEsc + "[1;31;40m!", "!"},
        WireCase{"DimCyanOnRed", "@43@c", kEsc + "[0;36;41mc", "c"},
        WireCase{"LowerCaseForegroundIsBlack", "@0a@k", kEsc + "[0;30;40mk", "k"},
        WireCase{"BackgroundEightIsNoColour", "@8F@x", "x", "x"},
        WireCase{"LetterBackgroundIsNoColour", "@AF@x", "x", "x"},
        WireCase{"CodeSplitByTheEnd", "ab@1E", "ab@1E", "ab@1E"},
        WireCase{"LongPlainText", std::string(255, 'z'), std::string(255, 'z'), std::string(255, 'z')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DoorWriteTest, EveryByteExceptTheAtSignPassesUnchanged) {
  ServicesRig rig;
  std::string all;
  // The counter is an int because an eight-bit one would wrap before 256 and never end the loop.
  // NUL and ESC are among the bytes tried.
  for (int b = 0; b < 256; ++b)
    if (b != '@') all += static_cast<char>(b);
  rig.io->DoorWrite(all);
  EXPECT_EQ(rig.Sent(), all);
}

TEST(DoorWriteTest, ColourCodesSetTheLocalAttributeOnlyForAnAnsiCaller) {
  ServicesRig rig;
  rig.io->DoorWrite("@1E@Y@07@g");
  Screen& s = rig.screen();
  EXPECT_EQ(s.At({.row = 1, .col = 1}).ch, 'Y');
  // The attribute byte is the code's two digits as they stand: background 1, foreground E.
  EXPECT_EQ(s.At({.row = 1, .col = 1}).attr, 0x1E);
  EXPECT_EQ(s.At({.row = 1, .col = 2}).attr, 0x07);

  CallerInfo plain = RemoteCaller();
  plain.graphics = GraphicsMode::None;
  ServicesRig none(plain);
  none.io->DoorWrite("@1E@Y");
  // Without ANSI the code is dropped for the local screen too, so the cell keeps the default 0x07.
  EXPECT_EQ(none.screen().At({.row = 1, .col = 1}).attr, 0x07);
  EXPECT_EQ(none.screen().Attr(), 0x07);
}

TEST(DoorWriteTest, LocalScreenFollowsTheControlCodes) {
  ServicesRig rig;
  // After "abc" the cursor is at column 4; the backspace takes it to 3 and also blanks the c
  // locally, though the line gets just the one byte.
  rig.io->DoorWrite("first@N@abc@B@");
  EXPECT_EQ(rig.LocalRow(1), "first");
  EXPECT_EQ(rig.LocalRow(2), "ab");
  EXPECT_EQ(rig.screen().Cursor().col, 3);
  rig.io->DoorWrite("@W@");
  EXPECT_EQ(rig.LocalRow(2), "");
  EXPECT_EQ(rig.screen().Cursor().col, 1);
  // The return moves to column 1 without erasing, so Q replaces only the x.
  rig.io->DoorWrite("xyz@L@Q");
  EXPECT_EQ(rig.LocalRow(2), "Qyz");
  rig.io->DoorWrite("@C@");
  EXPECT_EQ(rig.LocalRow(1), "");
  EXPECT_EQ(rig.screen().Cursor().row, 1);
  EXPECT_EQ(rig.screen().Cursor().col, 1);
}

TEST(DoorWriteTest, AnsiSequencesInTheTextColourTheLocalScreen) {
  ServicesRig rig;
  // This is raw ANSI rather than a door code: 1 (bright, 8) and 32 (green, 2) make attribute 0x0A.
  rig.io->DoorWrite("\x1b[1;32mG");
  EXPECT_EQ(rig.screen().At({.row = 1, .col = 1}).attr, 0x0A);
}

TEST(DoorWriteTest, PauseCodeWaitsTwoSeconds) {
  ServicesRig rig;
  const double before = rig.clock.Seconds();
  rig.io->DoorWrite("@D@");
  EXPECT_NEAR(rig.clock.Seconds() - before, 2.0, 0.01);
}

// A pause is a wait like any other: it ends with the caller's time and at
// a hang-up, not two seconds later (a file of pause codes must not keep a
// caller on past the time limit).
TEST(DoorWriteTest, PauseEndsOnTheTimeLimitAndOnAHangUp) {
  struct Case {
    const char* label;
    int minutesLeft;
    bool hangUp;  // the caller hangs up just before the pauses
    const char* status;
    double maxSeconds;  // test-clock time the pauses took
  } cases[] = {
      {"one minute left", 1, false, "Time Expired", 60.2},
      {"hang-up", 60, true, "Loss of Carrier", 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CallerInfo caller = RemoteCaller();
    caller.minutesLeft = c.minutesLeft;
    ServicesRig rig(caller);
    // A write on a live line comes first, so the hang-up meets a visit already under way.
    rig.io->DoorWrite("a");
    rig.port->carrier = !c.hangUp;
    const double start = rig.clock.Seconds();
    EXPECT_EQ(rig.FatalOf([&] {
      // Forty pauses come to 80 seconds, more than the one minute left, so the limit must fall
      // within them. If no pause ended the visit, FatalOf would return an empty string.
      for (int i = 0; i < 40; ++i) rig.io->DoorWrite("@D@");
    }), c.status);
    EXPECT_LE(rig.clock.Seconds() - start, c.maxSeconds);
  }
}

TEST(DoorWriteTest, LocalModeSendsNothingAndOpensNoLine) {
  CallerInfo local = RemoteCaller();
  local.comPort = 0;
  local.localMode = true;
  ServicesRig rig(local);
  rig.port->backlog = 100000;  // would hold DoorWrite in its throttle
  rig.port->carrier = false;   // would end a remote visit
  rig.io->DoorWrite("@1E@local only@N@");
  EXPECT_EQ(rig.opens, 0);
  // With no open, the rig's holder still owns the fake line, so the port pointer can be read here.
  EXPECT_EQ(rig.port->sent, "");
  EXPECT_EQ(rig.LocalRow(1), "local only");
}

TEST(DoorWriteTest, ReturnsOnlyWhenFewerThan512BytesWait) {
  ServicesRig rig;
  rig.port->backlog = 5000;
  // Four drains of 1000 leave about 1000 bytes, still too many; the fifth brings the backlog under
  // 512.
  rig.port->drainStep = 1000;
  rig.io->DoorWrite("x");
  EXPECT_LT(rig.port->backlog, 512u);
  EXPECT_EQ(rig.port->drains, 5);

  rig.port->backlog = 510;  // 511 with the byte written
  rig.port->drains = 0;
  rig.io->DoorWrite("y");
  EXPECT_EQ(rig.port->drains, 0);
}

TEST(DoorWriteTest, CarrierLostWhileTheCallerCatchesUpEndsTheVisit) {
  ServicesRig rig;
  // At ten bytes a drain, getting under 512 takes more than 400 drains, so the wait has to look at
  // the carrier between them.
  rig.port->backlog = 5000;
  rig.port->drainStep = 10;
  rig.port->dropCarrierAfterDrains = 3;
  EXPECT_EQ(rig.FatalOf([&] { rig.io->DoorWrite("x"); }), "Loss of Carrier");
}

// A caller who stops reading but keeps the line up: the output wait ends
// the visit as a key wait would, on the time limit and on a line that takes
// nothing for five minutes; a slow line that keeps moving is no inactivity.
TEST(DoorWriteTest, ALineThatStopsTakingOutputEndsOnTimeAndInactivity) {
  struct Case {
    const char* label;
    int minutesLeft;
    std::size_t text;       // bytes written at once
    std::size_t drainStep;  // bytes the caller takes per drain
    const char* status;     // "" when the write returns
    double minSeconds, maxSeconds;
  };
  // The slow row needs over 7,000 one-byte drains to come down from 8000, well past the five
  // minutes of the inactivity limit, and must still return: each byte taken counts as activity.
  const Case cases[] = {
      {"time runs out", 3, 1, 0, "Time Expired", 179.5, 181},
      {"line takes nothing", 60, 1, 0, "Inactivity", 299.5, 301},
      {"more than the port queue holds", 60, 40000, 0, "Inactivity", 299.5, 301},
      {"slow but moving", 60, 1, 1, "", 300, 3600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CallerInfo caller = RemoteCaller();
    caller.minutesLeft = c.minutesLeft;
    ServicesRig rig(caller);
    rig.port->backlog = 8000;
    rig.port->drainStep = c.drainStep;
    const double start = rig.clock.Seconds();
    // Both calls are inside the lambda because either may be the one that waits; 40000 bytes can
    // already stall in SendText.
    EXPECT_EQ(rig.FatalOf([&] { rig.io->SendText(std::string(c.text, 'x'), false); rig.io->DoorWrite("y"); }),
              c.status);
    const double waited = rig.clock.Seconds() - start;
    EXPECT_GE(waited, c.minSeconds);
    EXPECT_LE(waited, c.maxSeconds);
    EXPECT_LE(rig.port->backlog, kPortOutQueueSize) << "more handed to the port than its queue holds";
  }
}

TEST(DoorWriteTest, ErrorsAreBrightRedOnTheirOwnLineAndCutTo70) {
  ServicesRig rig;
  rig.io->ShowError(std::string(75, 'e'));
  EXPECT_EQ(rig.Sent(), "\r\n" + kEsc + "[1;31;40m" + std::string(70, 'e') + "\r\n");
  EXPECT_EQ(rig.screen().At({.row = 2, .col = 1}).attr, 0x0C);
  EXPECT_EQ(rig.LocalRow(2), std::string(70, 'e'));
}

TEST(DoorWriteTest, InputFieldOnlyForAnsiCallers) {
  ServicesRig rig;
  rig.io->ShowInputField(3);
  // Brackets and three blanks take five columns and leave the cursor at 6; four back puts it at 2,
  // on the first blank.
  EXPECT_EQ(rig.Sent(), "[   ]" + kEsc + "[4D");
  EXPECT_EQ(rig.screen().Cursor().col, 2);

  CallerInfo plain = RemoteCaller();
  plain.graphics = GraphicsMode::None;
  ServicesRig none(plain);
  none.io->ShowInputField(3);
  EXPECT_EQ(none.Sent(), "");
}

TEST(PagePauseTest, PausesEveryScreenAndNonStopRunsOn) {
  CallerInfo c = RemoteCaller();
  // With three lines to a screen, two calls pass silently and the third prompts.
  c.screenLines = 3;
  ServicesRig rig(c);
  char key = 0;
  EXPECT_FALSE(rig.io->PagePause("More?", "CSN", key));
  EXPECT_FALSE(rig.io->PagePause("More?", "CSN", key));
  rig.port->Type("s");
  // Empties the record, so that the prompt found below can only come from the next call.
  rig.Sent();
  EXPECT_TRUE(rig.io->PagePause("More?", "CSN", key));
  EXPECT_EQ(key, 'S');
  EXPECT_NE(rig.Sent().find("More?"), std::string::npos);

  rig.port->Type("\r");  // Enter takes the default: continue
  EXPECT_FALSE(rig.io->PagePause("More?", "CSN", key));
  EXPECT_FALSE(rig.io->PagePause("More?", "CSN", key));
  EXPECT_TRUE(rig.io->PagePause("More?", "CSN", key));
  EXPECT_EQ(key, 'C');

  rig.port->Type("n");
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(rig.io->PagePause("More?", "CSN", key));
  EXPECT_TRUE(rig.io->PagePause("More?", "CSN", key));
  EXPECT_EQ(key, 'N');
  // After N, twenty calls pass without a prompt, until ResetPageCount brings back paging and
  // starts the count afresh.
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(rig.io->PagePause("More?", "CSN", key));
  rig.io->ResetPageCount();
  rig.port->Type("c");
  EXPECT_FALSE(rig.io->PagePause("More?", "CSN", key));
  EXPECT_FALSE(rig.io->PagePause("More?", "CSN", key));
  EXPECT_TRUE(rig.io->PagePause("More?", "CSN", key));
}

TEST(PressEnterTest, TakesOnlyEnterThenWipesTheLine) {
  ServicesRig rig;
  rig.port->Type("xq \r");
  rig.io->PressEnter("Press Enter");
  // An empty queue shows that x, q and the blank were read and dropped, not left for the next
  // prompt.
  EXPECT_TRUE(rig.port->input.empty());
  const std::string sent = rig.Sent();
  EXPECT_TRUE(sent.starts_with("\r\nPress Enter")) << sent;
  EXPECT_TRUE(sent.ends_with("\r\r" + std::string(79, ' ') + "\r\r")) << sent;
  EXPECT_EQ(rig.LocalRow(2), "");
}

TEST(StatusLineTest, BottomRowShowsTheVisitInItsColours) {
  ServicesRig rig;
  rig.io->UpdateStatusLine();
  Screen& s = rig.screen();
  const int row = s.Rows();
  EXPECT_EQ(s.ReadText({.row = row, .col = 2}, 12), "Mosslynx 5.1");
  EXPECT_EQ(s.ReadText({.row = row, .col = 16}, 5), "User ");
  // Name and location joined by a comma are exactly 28 characters.
  EXPECT_EQ(s.ReadText({.row = row, .col = 21}, 28), "JOHN CALLER, SPRINGFIELD, OR");
  EXPECT_EQ(s.ReadText({.row = row, .col = 56}, 6), "Node 3");
  EXPECT_EQ(s.ReadText({.row = row, .col = 65}, 7), "Time 60");
  EXPECT_EQ(s.At({.row = row, .col = 75}).ch, 'm');
  EXPECT_EQ(s.At({.row = row, .col = 1}).attr, 0x1F);
  EXPECT_EQ(s.At({.row = row, .col = 16}).attr, 0x1E);
  EXPECT_EQ(s.At({.row = row, .col = 21}).attr, 0x1F);
  EXPECT_EQ(s.At({.row = row, .col = 56}).attr, 0x1E);
  EXPECT_EQ(s.At({.row = row, .col = 61}).attr, 0x1F);
  EXPECT_EQ(s.At({.row = row, .col = 70}).attr, 0x1F);
  EXPECT_EQ(s.At({.row = row, .col = 75}).attr, 0x1C);
  // Output scrolls in the window above it and never touches the bar.
  for (int i = 0; i < 40; ++i) rig.io->DoorWrite("line@N@");
  EXPECT_EQ(s.ReadText({.row = row, .col = 16}, 4), "User");
  EXPECT_EQ(rig.screen().Window().Bottom(), row - 1);
}

TEST(StatusLineTest, RedrawnWhenTheMinutesChangeOrSomethingOverwroteIt) {
  ServicesRig rig;
  rig.io->UpdateStatusLine();
  Screen& s = rig.screen();
  const int row = s.Rows();
  s.WriteCell({.row = row, .col = 2}, 'X', 0x07);
  rig.io->UpdateStatusLine();
  // The stray X survives, which shows that an unchanged bar is not redrawn on each call.
  EXPECT_EQ(s.At({.row = row, .col = 2}).ch, 'X');  // nothing that counts changed
  // Damage at the "User" label is noticed, and the redraw covers the whole bar, so the X goes as
  // well.
  s.WriteString({.row = row, .col = 16}, "Oops", 0x07);
  rig.io->UpdateStatusLine();
  EXPECT_EQ(s.ReadText({.row = row, .col = 16}, 4), "User");
  EXPECT_EQ(s.At({.row = row, .col = 2}).ch, 'M');
  // 3600 - 61 = 3539 seconds, or 58.98 minutes, which is cut to 58.
  rig.clock.Advance(61s);
  rig.io->UpdateStatusLine();
  EXPECT_EQ(s.ReadText({.row = row, .col = 65}, 7), "Time 58");
}

TEST(CommTest, ALineThatCannotBeOpenedFailsTheStart) {
  ResetExitStatus();
  ManualClock clock{std::chrono::seconds(1)};
  Console console;
  CallerInfo caller = RemoteCaller();
  // Built by hand because the rig's opener hands over a working line and expects CommInit to
  // succeed.
  DoorServices io(caller, console, clock,
                  [](const CallerInfo&) -> Result<std::unique_ptr<Port>> { return Error::Status("no such line"); });
  const Result<void> opened = io.CommInit("Mosslynx 5.1");
  ASSERT_FALSE(opened);
  EXPECT_FALSE(io.CommOpen());
  EXPECT_EQ(opened.error().message(), "no such line");
  // The opener's own message travels in the result, while the exit status gets this general text.
  EXPECT_EQ(CurrentExitStatus(), "Cannot initialize communications");
}

TEST(CommTest, DoneBlanksTheStatusBarAndClosesTheLine) {
  ServicesRig rig;
  rig.io->UpdateStatusLine();
  rig.io->CommDone();
  const int row = rig.screen().Rows();
  EXPECT_EQ(rig.LocalRow(row), "");
  EXPECT_EQ(rig.screen().At({.row = row, .col = 1}).attr, 0x07);
  EXPECT_EQ(rig.io->Line(), nullptr);
  EXPECT_FALSE(rig.io->CommOpen());
}

}  // namespace
}  // namespace mx::test

namespace mx::test {
namespace {

TEST(HeldOutputTest, ShortTextsLeaveTogetherAndNeverWaitPastATickOrAKeyWait) {
  ServicesRig rig;
  for (int i = 0; i < 3; ++i) rig.io->DoorWrite("ab");
  // Read directly, since Sent() would flush and hide the holding.
  EXPECT_EQ(rig.port->sent, "");  // held: a listing's lines go out in few writes
  // A tick is about 55 ms. The next write sends the six older bytes and holds its own.
  rig.clock.Advance(60ms);  // over a tick later
  rig.io->DoorWrite("c");
  EXPECT_EQ(rig.port->sent, "ababab");
  EXPECT_EQ(rig.Sent(), "abababc");

  const std::string line(100, 'x');
  for (int i = 0; i < 41; ++i) rig.io->DoorWrite(line);
  // Forty lines make 4000 bytes, under the 4096 limit; the 41st crosses it, and all 4100 must be
  // out.
  EXPECT_EQ(rig.port->sent.size(), 4100u);  // never more than 4 KB held

  rig.port->sent.clear();
  rig.io->DoorWrite("Your choice? ");
  std::string seenBeforeTheKey;
  // Runs when the door looks for a key and finds none. It notes what has been sent by then, and
  // its typed y lets GetKey return.
  rig.port->onInputEmpty = [&] {
    seenBeforeTheKey = rig.port->sent;
    rig.port->Type("y");
  };
  EXPECT_EQ(rig.io->GetKey(false, false), 'y');
  EXPECT_EQ(seenBeforeTheKey, "Your choice? ");
}

TEST(HeldOutputTest, EchoAndRawTextKeepTheirOrderWithHeldOutput) {
  ServicesRig rig;
  rig.io->DoorWrite("Name: ");
  rig.io->SendChar('J', true);
  rig.io->SendText("\x1b[K", false);
  // No flush comes before this look, so the echo and the raw text must have pushed the held prompt
  // out ahead of them.
  EXPECT_EQ(rig.port->sent, "Name: J\x1b[K");
}

}  // namespace
}  // namespace mx::test
