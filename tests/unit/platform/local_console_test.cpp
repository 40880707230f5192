/*
 * Checks a console on a real terminal by what can be seen from outside: the termios mode of a
 * pseudo-terminal and the bytes that come out at its master end. One test feeds those bytes to a
 * terminal emulator and compares the result with the screen grid. While the console draws, a
 * background thread drains the master into a buffer shared under a mutex. Another test ends forked
 * children in several ways and looks at the terminal they leave behind. The last one runs a
 * console with no terminal at all.
 */
#include "platform/local_console.h"

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "support/pty_pair.h"
#include "vterm_emulator.h"

namespace mx {
namespace {

using test::PtyPair;

// Compares member by member instead of the whole struct, so padding and the line speeds play no
// part.
bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

termios ModeOf(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  return t;
}

// Collects everything the program writes to its terminal.
class MasterReader {
 public:
  explicit MasterReader(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~MasterReader() { Stop(); }
  // Runs twice when a test stops the reader itself and the destructor follows; the joinable check
  // makes the second call harmless.
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Everything written to the terminal so far: a marker written behind it
  // through `slave` comes out after all of it, so once the marker has arrived
  // so has the rest. The marker itself is left out.
  std::string TextSoFar(int slave) {
    static const std::string kMarker = "<all-written>";
    if (!test::WriteAll(slave, kMarker)) return {};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      {
        // The inner block frees the lock before the sleep below, otherwise Run could not append
        // while this loop waits.
        std::lock_guard<std::mutex> lock(mu_);
        const auto at = text_.find(kMarker);
        if (at != std::string::npos) {
          // Taking the marker out of the buffer makes the next call wait for its own marker
          // instead of finding this one.
          text_.erase(at, kMarker.size());
          return text_;
        }
      }
      if (std::chrono::steady_clock::now() >= until) {
        ADD_FAILURE() << "the terminal output did not come through";
        return {};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  void Run() {
    while (!stop_) {
      // Reads without holding the lock, and for a short time only, so that the loop gets back to
      // stop_ soon.
      std::string got = test::ReadFor(fd_, 1, std::chrono::milliseconds(20));
      std::lock_guard<std::mutex> lock(mu_);
      text_ += got;
    }
  }
  int fd_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::string text_;
  // Declared last because members are built in this order: Run uses the flag, the mutex and the
  // text as soon as the thread starts.
  std::thread thread_;
};

TEST(Console, OnATerminalShowsTheGridAndRestoresTheTerminal) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  const termios before = ModeOf(pty.slave());
  MasterReader reader(pty.master());
  {
    auto console = Console::OnTerminal(pty.slave(), pty.slave());
    ASSERT_TRUE(console);
    EXPECT_TRUE(console->HasTerminal());
    const termios raw = ModeOf(pty.slave());
    EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG));
    EXPECT_FALSE(raw.c_iflag & (IXON | ICRNL));

    Screen& s = console->GetScreen();
    s.SetWindow({{.row = 1, .col = 1}, {.row = 24, .col = 80}});
    // Mixes bold, background, blink and bytes above 0x7F, so the emulator comparison covers more
    // than plain text.
    console->Ansi().Write("\x1b[1;36mArchive \xCD\xCD\xCD\x1b[0m\r\n\x1b[44;33mK\xE4se\x1b[5;31m!");
    s.WriteString({.row = 25, .col = 1}, std::string(80, ' '), 0x1F);
    s.WriteString({.row = 25, .col = 16}, "User ", 0x1E);
    console->Refresh();

    // An external program gets the terminal in its normal mode.
    console->Suspend();
    EXPECT_TRUE(SameMode(ModeOf(pty.slave()), before));
    console->Resume();
    EXPECT_FALSE(ModeOf(pty.slave()).c_lflag & ECHO);
    console->Refresh();

    // What reached the terminal, from the last repaint on, shows the grid.
    std::string shown = reader.TextSoFar(pty.slave());
    // The emulator starts empty, so what follows the last switch to the alternate screen must
    // paint the whole grid by itself.
    const auto last = shown.rfind("\x1b[?1049h");
    ASSERT_NE(last, std::string::npos);
    test::Emulator emu;
    emu.Feed(shown.substr(last));
    test::ExpectSame(s, emu);
  }
  EXPECT_TRUE(SameMode(ModeOf(pty.slave()), before));
  const std::string all = reader.TextSoFar(pty.slave());
  reader.Stop();
  const std::string leave = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";
  // Without this check a shorter output would make the subtraction below wrap around.
  ASSERT_GE(all.size(), leave.size());
  EXPECT_EQ(all.substr(all.size() - leave.size()), leave);
}

TEST(Console, TerminalIsRestoredHoweverTheProgramEnds) {
  struct Case {
    const char* name;
    void (*end)();
    bool bySignal;
    // The signal number if bySignal is set, otherwise the exit status.
    int code;
  };
  const Case cases[] = {
      {"abort", [] { abort(); }, true, SIGABRT},
      {"SIGTERM", [] { raise(SIGTERM); }, true, SIGTERM},
      {"SIGHUP", [] { raise(SIGHUP); }, true, SIGHUP},
      {"exit without unwinding", [] { std::exit(3); }, false, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    const termios before = ModeOf(pty.slave());
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // std::exit does not destroy this local, and neither does a signal, so the restoring cannot
      // rest on the guard's destructor alone.
      auto guard = TerminalGuard::Enter(pty.slave(), pty.slave());
      if (!guard) _exit(99);
      c.end();
      // Reached only if the ending returned. 98 and 99 differ from the expected codes, and _exit
      // keeps the child from running the test program's exit handlers.
      _exit(98);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (c.bySignal) {
      ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
      // The child must still die of the signal itself, so restoring the terminal may not turn it
      // into an ordinary exit.
      EXPECT_EQ(WTERMSIG(status), c.code);
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), c.code);
    }
    EXPECT_TRUE(SameMode(ModeOf(pty.slave()), before));
    const std::string out = test::ReadUntil(pty.master(), "\x1b[?1049l");
    EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos);
  }
}

TEST(Console, WorksInMemoryWithoutATerminal) {
  Console console;
  EXPECT_FALSE(console.HasTerminal());
  EXPECT_EQ(console.InputFd(), -1);
  console.Ansi().Write("\x1b[2;3H\x1b[1;31mHi");
  console.Refresh();
  EXPECT_EQ(console.GetScreen().ReadText({.row = 2, .col = 3}, 2), "Hi");
  // Red is 4 in the attribute byte and bold adds 8, which gives 0x0C.
  EXPECT_EQ(console.GetScreen().At({.row = 2, .col = 3}).attr, 0x0C);
  EXPECT_FALSE(console.KeyPressed());
  console.PushKey({0, scan::kF6});
  EXPECT_TRUE(console.KeyPressed());
  EXPECT_EQ(console.ReadKey(), (Key{0, scan::kF6}));
  EXPECT_FALSE(console.ReadKey());
  console.Suspend();
  console.Resume();

  // Not a terminal: no terminal console.
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // A pipe has descriptors that work but is no terminal, so the factory returns an empty result.
  EXPECT_FALSE(Console::OnTerminal(p[0], p[1]));
  close(p[0]);
  close(p[1]);
}

}  // namespace
}  // namespace mx
