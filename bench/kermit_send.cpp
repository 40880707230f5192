// Kermit sending speed: a 16 MB file to C-Kermit receiving with sliding
// windows (15, streaming off, 1024-byte packets), once from our sender and
// once from C-Kermit's own sender, over the same path in the same run:
//
//   sender on pty A's slave <-> A's master <-> relay <-> B's master <-> C-Kermit on B's slave
//
// Each time runs from starting the receiver to its exit; the file is
// checked byte for byte. Prints both times and ours / C-Kermit's.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/fd_port.h"
#include "protocols/kermit.h"
#include "support/child_run.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

constexpr std::size_t kSize = 16u << 20;

using mx::test::PtyPair;
using mx::test::ReadFile;
using mx::test::WriteFile;

// Starts a program in its own session with `tty` as its controlling terminal.
pid_t Spawn(const std::vector<std::string>& args, int tty, const fs::path& dir) {
  return mx::test::SpawnOnLine(args, tty, dir.string(), true);
}

// Copies bytes between two pty masters until told to stop.
class Relay {
 public:
  Relay(int a, int b) : a_(a), b_(b), t_([this] { Loop(); }) {}
  ~Relay() {
    stop_ = true;
    t_.join();
  }
  std::atomic<std::size_t> toReceiver{0};  // bytes the sender put on the line

 private:
  static void Put(int fd, const char* p, ssize_t n) {
    while (n > 0) {
      ssize_t w = write(fd, p, static_cast<std::size_t>(n));
      if (w > 0) {
        p += w;
        n -= w;
      } else if (errno == EAGAIN || errno == EINTR) {
        pollfd q{fd, POLLOUT, 0};
        poll(&q, 1, 20);
      } else {
        return;
      }
    }
  }
  void Loop() {
    char buf[65536];
    while (!stop_) {
      pollfd p[2] = {{a_, POLLIN, 0}, {b_, POLLIN, 0}};
      if (poll(p, 2, 20) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (p[i].revents & POLLIN) {
          ssize_t n = read(p[i].fd, buf, sizeof buf);
          if (n > 0) {
            if (i == 0) toReceiver += static_cast<std::size_t>(n);
            Put(i == 0 ? b_ : a_, buf, n);
          }
        }
      }
    }
  }
  int a_, b_;
  std::atomic<bool> stop_{false};
  std::thread t_;
};

const char* kReceiveScript =
    "set streaming off\n"
    "set window-size 15\n"
    "set receive packet-length 1024\n"
    "set file type binary\n"
    "set file collision overwrite\n"
    "receive\n"
    "exit \\v(status)\n";

struct Run {
  double seconds = 0;
  std::size_t lineBytes = 0;
  bool ok = false;
};

Run OurSender(const fs::path& src, const fs::path& recvDir, const fs::path& work) {
  PtyPair line(PtyPair::Mode::Raw), peer(PtyPair::Mode::Raw);
  Relay relay(line.master(), peer.master());
  WriteFile(work / "recv.ksc", kReceiveScript);
  const auto t0 = Steady::now();
  pid_t rx = Spawn({"kermit", (work / "recv.ksc").string(), "-Y", "-B", "-q"}, peer.slave(), recvDir);
  auto port = mx::FdPort::Attach(line.slave(), line.slave(), mx::FdPort::Ownership::Borrowed);
  mx::KermitSender sender(*port, mx::SystemClock());
  sender.SetFileName(src.string());
  const int status = static_cast<int>(sender.Transmit());
  const int rxStatus = mx::test::WaitExit(rx);
  Run r;
  r.seconds = std::chrono::duration<double>(Steady::now() - t0).count();
  r.ok = status == 0 && rxStatus == 0;
  r.lineBytes = relay.toReceiver.load();
  std::printf("  ours: status %d, receiver exit %d, window %d, packet length %d, block check %d\n", status, rxStatus,
              sender.NegotiatedWindow(), sender.NegotiatedPacketLength(), sender.BlockCheckType());
  return r;
}

Run CKermitSender(const fs::path& src, const fs::path& recvDir, const fs::path& work) {
  PtyPair line(PtyPair::Mode::Raw), peer(PtyPair::Mode::Raw);
  Relay relay(line.master(), peer.master());
  WriteFile(work / "recv.ksc", kReceiveScript);
  WriteFile(work / "send.ksc",
            "set streaming off\n"
            "set window-size 15\n"
            "set send packet-length 1024\n"
            "set file type binary\n"
            "set delay 0\n"
            "send " + src.string() + "\n"
            "exit \\v(status)\n");
  const auto t0 = Steady::now();
  pid_t rx = Spawn({"kermit", (work / "recv.ksc").string(), "-Y", "-B", "-q"}, peer.slave(), recvDir);
  pid_t tx = Spawn({"kermit", (work / "send.ksc").string(), "-Y", "-B", "-q"}, line.slave(), work);
  const int txStatus = mx::test::WaitExit(tx);
  const int rxStatus = mx::test::WaitExit(rx);
  Run r;
  r.seconds = std::chrono::duration<double>(Steady::now() - t0).count();
  r.ok = txStatus == 0 && rxStatus == 0;
  r.lineBytes = relay.toReceiver.load();
  std::printf("  C-Kermit: sender exit %d, receiver exit %d\n", txStatus, rxStatus);
  return r;
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  if (!mx::test::ToolInstalled("kermit")) {
    std::fprintf(stderr, "C-Kermit (Debian package ckermit) is not installed\n");
    return 2;
  }
  const mx::test::TempDir temp("kbench");
  const fs::path& work = temp.path();
  const fs::path src = work / "bench16m.bin";
  {
    // Random bytes: the worst case for prefixing and no help from repeats.
    std::mt19937 rng(42);
    std::string data(kSize, '\0');
    for (auto& c : data) c = static_cast<char>(rng() & 0xFF);
    WriteFile(src, data);
  }
  const std::string want = ReadFile(src);
  double best[2] = {1e9, 1e9};
  bool allOk = true;
  for (int round = 0; round < 3; ++round) {
    for (int who = 0; who < 2; ++who) {
      const fs::path recvDir = work / ("recv" + std::to_string(round) + std::to_string(who));
      fs::create_directory(recvDir);
      const Run r = who == 0 ? OurSender(src, recvDir, work) : CKermitSender(src, recvDir, work);
      const bool same = ReadFile(recvDir / src.filename()) == want;
      std::printf("round %d %-8s %.3f s, %zu bytes on the line, %s\n", round + 1, who == 0 ? "ours" : "C-Kermit",
                  r.seconds, r.lineBytes, r.ok && same ? "file identical" : "FAILED");
      allOk = allOk && r.ok && same;
      if (r.ok && same && r.seconds < best[who]) best[who] = r.seconds;
      fs::remove_all(recvDir);
    }
  }
  std::printf("16 MB random, windows 15, packets 1024, streaming off, over two ptys and a relay\n");
  std::printf("best of 3: ours %.3f s (%.1f MB/s), C-Kermit %.3f s (%.1f MB/s), ours / C-Kermit = %.2f\n", best[0],
              kSize / best[0] / 1e6, best[1], kSize / best[1] / 1e6, best[0] / best[1]);
  return allOk ? 0 : 1;
}
