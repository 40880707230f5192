#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/terminal_guard.h"
#include "support/pty_pair.h"

namespace mx {
using namespace std::chrono_literals;
namespace {

using test::PtyPair;

// Takes the next key, giving the line up to 20 seconds to deliver it (a
// key that is there comes at once; the deadline only ends a failing test).
std::optional<Key> NextKey(Keyboard& kb) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    if (auto k = kb.ReadKey()) return k;
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(Keyboard, TerminalSequencesBecomeScanCodesThroughAPty) {
  struct Case {
    const char* bytes;
    Key key;
  };
  const Case cases[] = {
      {"\x1b[A", {0, scan::kUp}},       {"\x1bOA", {0, scan::kUp}},
      {"\x1b[B", {0, scan::kDown}},     {"\x1b[C", {0, scan::kRight}},
      {"\x1b[D", {0, scan::kLeft}},     {"\x1b[1;5D", {0, scan::kLeft}},
      {"\x1b[H", {0, scan::kHome}},     {"\x1b[1~", {0, scan::kHome}},
      {"\x1bOH", {0, scan::kHome}},     {"\x1b[7~", {0, scan::kHome}},
      {"\x1b[F", {0, scan::kEnd}},      {"\x1b[4~", {0, scan::kEnd}},
      {"\x1bOF", {0, scan::kEnd}},      {"\x1b[5~", {0, scan::kPgUp}},
      {"\x1b[6~", {0, scan::kPgDn}},    {"\x1b[2~", {0, scan::kIns}},
      {"\x1b[3~", {0, scan::kDel}},     {"\x1bOP", {0, scan::kF1}},
      {"\x1b[11~", {0, scan::kF1}},     {"\x1b[[A", {0, scan::kF1}},
      {"\x1b[1;2P", {0, scan::kF1}},    {"\x1bOS", {0, 62}},
      {"\x1b[15~", {0, 63}},            {"\x1b[17~", {0, scan::kF6}},
      {"\x1b[21~", {0, scan::kF10}},    {"\x1b[24~", {0, scan::kF12}},
      {"\x7f", {8, scan::kBackspace}},  {"\x08", {8, scan::kBackspace}},
      {"\r", {13, scan::kEnter}},       {"\x1bOM", {13, scan::kEnter}},
      {" ", {32, scan::kSpace}},        {"\t", {9, scan::kTab}},
      {"a", {'a', 30}},                 {"Q", {'Q', 16}},
      {"7", {'7', 8}},                  {"?", {'?', 53}},
      {"\x03", {3, 46}},  // Ctrl-C is a key, not a signal
      {"\x11", {0x11, 16}},  // Ctrl-Q reaches the program: no XON/XOFF
      {"\xc3\xa4", {0x84, 0}},  // UTF-8 a-umlaut as its CP437 byte
      {"\xe2\x96\x88", {0xDB, 0}},
  };
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  auto guard = TerminalGuard::Enter(pty.slave(), pty.slave());
  ASSERT_TRUE(guard);
  Keyboard kb(pty.slave());
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    ASSERT_TRUE(test::WriteAll(pty.master(), c.bytes));
    auto k = NextKey(kb);
    ASSERT_TRUE(k.has_value());
    EXPECT_EQ(int(k->ch), int(c.key.ch));
    EXPECT_EQ(int(k->scan), int(c.key.scan));
    EXPECT_FALSE(kb.KeyPressed());  // exactly one key per sequence
  }
  // A lone ESC is the Esc key once the pause has passed; ESC ESC [ A is Esc, Up.
  ASSERT_TRUE(test::WriteAll(pty.master(), "\x1b"));
  EXPECT_EQ(NextKey(kb), (Key{27, scan::kEsc}));
  ASSERT_TRUE(test::WriteAll(pty.master(), "\x1b\x1b[A"));
  EXPECT_EQ(NextKey(kb), (Key{27, scan::kEsc}));
  EXPECT_EQ(NextKey(kb), (Key{0, scan::kUp}));

  // The terminal going away leaves only pushed keys.
  pty.CloseMaster();
  EXPECT_FALSE(kb.KeyPressed());
  EXPECT_FALSE(kb.Attached());
  kb.Push({'x', 45});
  EXPECT_EQ(kb.ReadKey(), (Key{'x', 45}));
}

TEST(KeyDecoder, EscapeWaitsOnlyForItsPause) {
  KeyDecoder d;
  d.Feed("\x1b", 1000ms);
  EXPECT_FALSE(d.Next(1000ms + KeyDecoder::kEscapePause - 1ms));
  // The rest of a sequence arriving within the pause completes it.
  d.Feed("[", 1040ms);
  d.Feed("6~", 1080ms);
  EXPECT_EQ(d.Next(1081ms), (Key{0, scan::kPgDn}));
  // A cut-off sequence gives up after the pause: Esc, then its bytes as keys.
  d.Feed("\x1b[1", 2000ms);
  EXPECT_FALSE(d.Next(2010ms));
  EXPECT_EQ(d.Next(2000ms + KeyDecoder::kEscapePause), (Key{27, scan::kEsc}));
  EXPECT_EQ(d.Next(3000ms), (Key{'[', 26}));
  EXPECT_EQ(d.Next(3000ms), (Key{'1', 2}));
  EXPECT_FALSE(d.Pending());
  // Alt+x arrives as ESC x: no character, x's scan code. Esc before a
  // control key stays Esc. Unknown sequences vanish whole.
  d.Feed("\x1bx\x1b\r\x1b[99~\x1b[200~z", 4000ms);
  EXPECT_EQ(d.Next(4000ms), (Key{0, 45}));
  EXPECT_EQ(d.Next(4000ms), (Key{27, scan::kEsc}));
  EXPECT_EQ(d.Next(4000ms), (Key{13, scan::kEnter}));
  EXPECT_EQ(d.Next(4000ms), (Key{'z', 44}));
  EXPECT_FALSE(d.Next(5000ms));
}

}  // namespace
}  // namespace mx
