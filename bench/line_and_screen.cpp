// Throughput of the caller's line and the local screen layers:
//   - FdPort sending (PutString in 1 KiB pieces, and PutChar byte by byte as
//     a protocol engine may) and receiving (WaitEvent + GetChar), on a Unix
//     socket pair and on a pty, with the far end in a second thread;
//   - the ANSI interpreter on colour-heavy text;
//   - the terminal renderer: a full repaint and a one-line update.
//
//   bench_line_and_screen [MiB]      default: 64
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/ansi_interpreter.h"
#include "platform/fd_port.h"
#include "platform/screen.h"
#include "platform/terminal_renderer.h"
#include "support/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Holds plain descriptors and closes nothing: the FdPort takes over ours, and the caller closes
// theirs.
struct Pair {
  int ours = -1, theirs = -1;
};

Pair MakePair(bool pty) {
  Pair p;
  if (pty) {
    mx::test::PtyPair pair;
    if (!pair.ok()) std::exit(1);
    // Both ends are released from pair because it goes out of scope with this block while the
    // descriptors are still needed.
    p.ours = pair.ReleaseSlave();
    p.theirs = pair.ReleaseMaster();
  } else {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) std::exit(1);
    p.ours = sv[0];
    p.theirs = sv[1];
  }
  return p;
}

// Times delivery, not just queuing: the clock stops once the far end has read everything. total
// should be a multiple of the 1024-byte block, as main's values are, since the sender works in
// whole blocks.
void Send(bool pty, std::size_t total, bool byteByByte) {
  Pair p = MakePair(pty);
  auto port = mx::FdPort::Attach(p.ours, p.ours, mx::FdPort::Ownership::Owned);
  // The far end must read at the same time, or the kernel's buffer would fill and sending would
  // stall. End of file or an error ends the loop early.
  std::thread reader([&] {
    std::size_t got = 0;
    char buf[65536];
    while (got < total) {
      ssize_t n = read(p.theirs, buf, sizeof buf);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  });
  std::string block(1024, '\0');
  // 31 is odd, so the block runs through all 256 byte values four times, control characters
  // included; i = 9 gives 279, stored as 23.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31);
  auto t0 = Clock::now();
  for (std::size_t sent = 0; sent < total; sent += block.size()) {
    if (byteByByte) {
      for (char c : block) port->PutChar(static_cast<std::uint8_t>(c));
    } else {
      port->PutString(block);
    }
  }
  port->Drain(std::chrono::seconds(60));
  // Joining comes before the clock is read, so bytes still in transit count, and before close,
  // because the thread uses p.theirs.
  reader.join();
  double s = Seconds(t0);
  std::printf("send %-4s %-11s %8.1f MiB/s\n", pty ? "pty" : "sock", byteByByte ? "PutChar" : "PutString",
              static_cast<double>(total) / s / 1048576.0);
  close(p.theirs);
}

void Receive(bool pty, std::size_t total) {
  Pair p = MakePair(pty);
  auto port = mx::FdPort::Attach(p.ours, p.ours, mx::FdPort::Ownership::Owned);
  std::thread writer([&] {
    std::string block(65536, 'r');
    for (std::size_t sent = 0; sent < total;) {
      ssize_t n = write(p.theirs, block.data(), block.size());
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
  });
  auto t0 = Clock::now();
  std::size_t got = 0;
  // Each wake-up empties what the port has before waiting again. A wait that yields no event
  // within five seconds ends the loop instead of hanging.
  while (got < total && port->WaitEvent(std::chrono::milliseconds(5000))) {
    while (port->GetChar() >= 0) ++got;
  }
  double s = Seconds(t0);
  writer.join();
  // The rate uses got rather than total, as the writer sends whole blocks and may overshoot, and a
  // timeout may leave it short.
  std::printf("recv %-4s %-11s %8.1f MiB/s\n", pty ? "pty" : "sock", "GetChar",
              static_cast<double>(got) / s / 1048576.0);
  close(p.theirs);
}

void Interpreter(std::size_t total) {
  std::string art;
  for (int i = 0; art.size() < 1 << 16; ++i) {
    // Every piece changes colour; i = 9 gives ESC[1;31;42m. A piece shows 12 characters, so the
    // line break after every sixth keeps lines at 72 columns, short of the 80 at which they would
    // wrap.
    art += "\x1b[" + std::to_string(i % 2) + ";" + std::to_string(30 + i % 8) + ";" +
           std::to_string(40 + i % 7) + "m\xDB\xB2\xB1\xB0 text \xC4\xC4";
    if (i % 6 == 5) art += "\r\n";
  }
  mx::Screen screen;
  mx::AnsiInterpreter ansi(screen);
  auto t0 = Clock::now();
  std::size_t done = 0;
  // done can pass total by up to one art block, so the rate is worked out from done.
  for (; done < total; done += art.size()) ansi.Write(art);
  std::printf("ansi interpreter         %8.1f MiB/s\n", static_cast<double>(done) / Seconds(t0) / 1048576.0);
}

void Renderer() {
  mx::Screen screen;
  std::size_t bytes = 0;
  // Output is only counted and then dropped, which keeps a real terminal's speed out of the
  // figures.
  mx::TerminalRenderer renderer([&](std::string_view s) { bytes += s.size(); });
  const int rounds = 2000;
  auto t0 = Clock::now();
  for (int r = 0; r < rounds; ++r) {
    // Fills 25 rows of 80; i = 81 lands on row 2, column 2. Adding r changes every cell's
    // character and attribute each round, so none can be skipped as unchanged.
    for (int i = 0; i < 2000; ++i)
      screen.WriteCell({.row = i / 80 + 1, .col = i % 80 + 1}, static_cast<std::uint8_t>(i + r),
                       static_cast<std::uint8_t>(i * 7 + r));
    renderer.Render(screen);
  }
  double full = Seconds(t0) / rounds;
  // Must be taken before bytes is cleared for the second measurement.
  std::size_t fullBytes = bytes / rounds;
  bytes = 0;
  t0 = Clock::now();
  for (int r = 0; r < rounds; ++r) {
    // The letter moves on each round, so row 10 always differs from the frame before while the
    // other rows stay as they were.
    screen.WriteString({.row = 10, .col = 1}, std::string(80, static_cast<char>('A' + r % 26)), 0x1F);
    renderer.Render(screen);
  }
  double line = Seconds(t0) / rounds;
  std::printf("render full repaint      %8.1f us, %zu bytes\n", full * 1e6, fullBytes);
  std::printf("render one changed line  %8.1f us, %zu bytes\n", line * 1e6, bytes / rounds);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const std::size_t total = mib << 20;
  for (bool pty : {false, true}) {
    Send(pty, total, false);
    // Byte-by-byte sending gets an eighth of the data, 8 MiB by default; the rates stay comparable
    // because each is divided by its own total.
    Send(pty, total / 8, true);
    Receive(pty, total);
  }
  Interpreter(total);
  Renderer();
  return 0;
}
