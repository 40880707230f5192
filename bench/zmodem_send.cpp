// ZMODEM send speed: a 16 MB file over a pseudo-terminal to lrzsz's rz, our
// sender beside lrzsz's own sz on the same path in the same run. The sender
// sits on the pty slave (as the door does on a BBS line), rz on the master.
// Each sender is timed from starting rz to the sender's own exit: sz
// flushes its closing "OO" away, so rz waits for it long after the file is
// complete and is ended once sz is gone. Prints the best and the median of
// a few rounds for each and the ratios sz / ours (1.0 or more: ours is at
// least as fast).
//
//   build/bench/bench_zmodem_send [megabytes] [rounds]
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/fd_port.h"
#include "protocols/zmodem.h"
#include "support/child_run.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using mx::test::SpawnOnLine;
using mx::test::WaitExit;

bool SameContent(const fs::path& a, const fs::path& b) {
  const std::string sx = mx::test::ReadFile(a);
  return !sx.empty() && sx == mx::test::ReadFile(b);
}

// One transfer; seconds from starting rz to the sender's end, or < 0 on failure.
double RunOnce(bool ours, const fs::path& file, const fs::path& recvDir) {
  fs::remove(recvDir / file.filename());
  mx::test::PtyPair pty(mx::test::PtyPair::Mode::Raw);
  if (!pty.ok()) return -1;
  const std::string timeout = "60";
  const auto t0 = Clock::now();
  const pid_t rz = SpawnOnLine({"timeout", "-s", "KILL", timeout, "rz", "-y", "-q"}, pty.master(), recvDir);
  bool ok;
  if (ours) {
    auto port = mx::FdPort::Attach(pty.slave(), pty.slave(), mx::FdPort::Ownership::Borrowed);
    mx::ZmodemSender z(*port, mx::SystemClock());
    z.SetFileName(file.string());
    ok = z.Transmit() == mx::TransferStatus::Ok;
  } else {
    const pid_t sz = SpawnOnLine({"timeout", "-s", "KILL", timeout, "sz", "-q", file.string()}, pty.slave(),
                                 file.parent_path().string());
    ok = WaitExit(sz) == 0;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  // Our sender ends rz itself; an rz left waiting after sz is ended.
  const int rzExit = ours ? WaitExit(rz) : mx::test::WaitExitOrEnd(rz, std::chrono::milliseconds(500));
  if (!ok || (ours && rzExit != 0) || !SameContent(file, recvDir / file.filename())) {
    std::fprintf(stderr, "%s: transfer failed (rz exit %d)\n", ours ? "ours" : "sz", rzExit);
    return -1;
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 16;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const mx::test::TempDir temp("bench-zmodem");
  const fs::path& dir = temp.path();
  fs::create_directory(dir / "recv");
  const fs::path file = dir / "send.bin";
  {
    std::mt19937 rng(42);
    std::string data(static_cast<std::size_t>(megabytes) * 1024 * 1024, '\0');
    for (auto& c : data) c = static_cast<char>(rng());
    mx::test::WriteFile(file, data);
  }
  std::vector<double> szTimes, ourTimes;
  for (int i = 0; i < rounds; ++i) {
    const double sz = RunOnce(false, file, dir / "recv");
    const double ours = RunOnce(true, file, dir / "recv");
    if (sz < 0 || ours < 0) return 1;
    szTimes.push_back(sz);
    ourTimes.push_back(ours);
    std::printf("round %d: sz %.3f s, ours %.3f s\n", i + 1, sz, ours);
  }
  const auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double mb = static_cast<double>(megabytes);
  std::printf("ZMODEM %ld MB over a pty to rz (%d rounds, best and median)\n", megabytes, rounds);
  std::printf("  lrzsz sz: %.3f s (%.1f MB/s), median %.3f s\n", best(szTimes), mb / best(szTimes), median(szTimes));
  std::printf("  ours:     %.3f s (%.1f MB/s), median %.3f s\n", best(ourTimes), mb / best(ourTimes),
              median(ourTimes));
  std::printf("  ratio sz/ours: %.2f best, %.2f median\n", best(szTimes) / best(ourTimes),
              median(szTimes) / median(ourTimes));
  return 0;
}
