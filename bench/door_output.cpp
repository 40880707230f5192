// What DoorWrite costs against the line itself: a long listing-like text
// with colour codes goes through DoorWrite, line by line, to a caller on a
// pseudo-terminal; then `cat` writes the same text, already translated into
// the bytes the caller received, to the same kind of line. A reader on the
// pty master takes everything as fast as it comes in both runs. Goal:
// DoorWrite within 1.5 x of cat.
//
// Then 3 MB of coloured CP437 text (line drawing, shades, accented words)
// through DoorWrite to a UTF-8 caller and to a CP437 caller. Goal: the
// UTF-8 caller's run within 1.2 x of the CP437 caller's.
//
//   bench_door_output [lines] [runs]     default: 20000 lines, 5 runs
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "door/services/door_services.h"
#include "platform/local_console.h"
#include "platform/fd_port.h"
#include "support/fake_line.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace {

using Steady = std::chrono::steady_clock;

double Ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One listing line per entry, coloured the way the default prompts colour it.
std::vector<std::string> ListingLines(int n) {
  std::vector<std::string> lines;
  char buf[256];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(buf, sizeof buf,
                  "@0E@%4d @0F@FILE%04d.TXT @0B@%9d  %8d @0A@%3d%% @07@Deflated @02@12-21-26 10:%02d @0D@Read@07@@N@",
                  i, i % 10000, 1000 + i * 37, 400 + i * 11, i % 100, i % 60);
    lines.emplace_back(buf);
  }
  return lines;
}

// Drains a pty master until `expected` bytes came; returns when they did.
class Reader {
 public:
  Reader(int fd, std::size_t expected) : fd_(fd), expected_(expected), thread_([this] { Run(); }) {}
  ~Reader() { thread_.join(); }
  std::size_t got() const { return got_; }
  Steady::time_point done() const { return done_; }

 private:
  void Run() {
    char buf[65536];
    while (got_ < expected_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      got_ += static_cast<std::size_t>(n);
    }
    done_ = Steady::now();
  }
  int fd_;
  std::size_t expected_;
  std::atomic<std::size_t> got_{0};
  Steady::time_point done_{};
  std::thread thread_;
};

mx::CallerInfo Caller() {
  mx::CallerInfo c;
  c.comPort = 1;
  c.node = 1;
  c.userName = "BENCH CALLER";
  c.minutesLeft = 600;
  c.graphics = mx::GraphicsMode::Ansi;
  c.screenLines = 24;
  return c;
}

// Coloured CP437 text of about `bytes` bytes: boxes, shades, accented words.
std::vector<std::string> ArtLines(std::size_t bytes) {
  std::vector<std::string> lines;
  std::size_t total = 0;
  for (int i = 0; total < bytes; ++i) {
    std::string line = "@09@\xC9\xCD\xCD\xCD\xCD\xBB @0E@K\x84se caf\x82 cr\x8Ame na\xA8ve @0B@\xB0\xB1\xB2\xDB "
                       "@0F@line " + std::to_string(i) + " @07@plain ASCII text follows here@0A@ \xC4\xC4\xC4\xC4@N@";
    total += line.size();
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string Translate(const std::vector<std::string>& lines, mx::CallerCharset charset = mx::CallerCharset::Cp437) {
  mx::CallerInfo caller = Caller();
  mx::Console console;
  // Records what DoorWrite sends, to give cat the same bytes: a far end
  // that takes everything at once.
  auto port = std::make_unique<mx::test::FakeLine>();
  port->takesAtOnce = true;
  mx::test::FakeLine* raw = port.get();
  mx::DoorServices io(caller, console, mx::SystemClock(),
                      [&port](const mx::CallerInfo&) -> std::unique_ptr<mx::Port> { return std::move(port); });
  io.ChooseCharset(charset);
  if (!io.CommInit("Mosslynx 5.1")) std::exit(1);
  for (const auto& l : lines) io.DoorWrite(l);
  io.Flush();
  return raw->sent;
}

double DoorWriteRun(const std::vector<std::string>& lines, std::size_t expected,
                    mx::CallerCharset charset = mx::CallerCharset::Cp437) {
  mx::test::PtyPair pty(mx::test::PtyPair::Mode::Raw);
  if (!pty.ok()) std::exit(1);
  mx::CallerInfo caller = Caller();
  mx::Console console;
  const int slave = pty.slave();
  mx::DoorServices io(caller, console, mx::SystemClock(),
                      [slave](const mx::CallerInfo&) -> std::unique_ptr<mx::Port> {
                        return mx::FdPort::Attach(slave, slave, mx::FdPort::Ownership::Borrowed);
                      });
  io.ChooseCharset(charset);
  if (!io.CommInit("Mosslynx 5.1")) std::exit(1);
  const auto t0 = Steady::now();
  double ms = 0;
  {
    Reader reader(pty.master(), expected);
    for (const auto& l : lines) io.DoorWrite(l);
    io.Flush();
    io.Line()->Drain(std::chrono::seconds(30));
  }
  ms = Ms(Steady::now() - t0);
  io.CommDone();
  return ms;
}

double CatRun(const std::string& file, std::size_t expected) {
  mx::test::PtyPair pty(mx::test::PtyPair::Mode::Raw);
  if (!pty.ok()) std::exit(1);
  const auto t0 = Steady::now();
  {
    Reader reader(pty.master(), expected);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(pty.slave(), 1);
      execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
  return Ms(Steady::now() - t0);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const auto lines = ListingLines(n);
  std::size_t textBytes = 0;
  for (const auto& l : lines) textBytes += l.size();
  const auto tt = Steady::now();
  const std::string wire = Translate(lines);
  const double translateMs = Ms(Steady::now() - tt);
  const mx::test::TempDir temp("bench-output");
  const std::string file = temp.File("wire.bin");
  mx::test::WriteFile(file, wire);

  std::vector<double> door, cat;
  for (int i = 0; i < runs; ++i) {
    door.push_back(DoorWriteRun(lines, wire.size()));
    cat.push_back(CatRun(file, wire.size()));
  }
  const double d = Median(door), c = Median(cat);
  std::printf("%d lines, %zu bytes of text with codes, %zu bytes on the line, %d runs (median)\n", n,
              textBytes, wire.size(), runs);
  std::printf("DoorWrite to a pty   %8.1f ms  %7.1f MB/s\n", d, static_cast<double>(wire.size()) / d / 1e3);
  std::printf("cat to a pty         %8.1f ms  %7.1f MB/s\n", c, static_cast<double>(wire.size()) / c / 1e3);
  std::printf("DoorWrite, no line   %8.1f ms  (codes and the local screen alone)\n", translateMs);
  std::printf("DoorWrite / cat      %8.2f x   (goal: at most 1.5 x)\n", d / c);

  const auto art = ArtLines(3u << 20);
  auto t1 = Steady::now();
  const std::string cp437Wire = Translate(art, mx::CallerCharset::Cp437);
  const double cp437NoLine = Ms(Steady::now() - t1);
  t1 = Steady::now();
  const std::string utf8Wire = Translate(art, mx::CallerCharset::Utf8);
  const double utf8NoLine = Ms(Steady::now() - t1);
  std::vector<double> cp437Runs, utf8Runs;
  for (int i = 0; i < runs; ++i) {
    cp437Runs.push_back(DoorWriteRun(art, cp437Wire.size(), mx::CallerCharset::Cp437));
    utf8Runs.push_back(DoorWriteRun(art, utf8Wire.size(), mx::CallerCharset::Utf8));
  }
  const double c437 = Median(cp437Runs), u8 = Median(utf8Runs);
  std::printf("\n%zu lines of coloured CP437 text, %zu bytes to a CP437 caller, %zu to a UTF-8 caller\n", art.size(),
              cp437Wire.size(), utf8Wire.size());
  std::printf("DoorWrite, CP437     %8.1f ms\n", c437);
  std::printf("DoorWrite, UTF-8     %8.1f ms\n", u8);
  std::printf("UTF-8 / CP437        %8.2f x   (goal: at most 1.2 x)\n", u8 / c437);
  std::printf("no line: CP437 %.1f ms, UTF-8 %.1f ms (%.2f x)\n", cp437NoLine, utf8NoLine, utf8NoLine / cp437NoLine);
  return 0;
}
