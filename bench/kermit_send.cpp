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
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fd_port.h"
#include "platform/protocols/kermit.h"

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

constexpr std::size_t kSize = 16u << 20;

struct Pty {
  int master = -1;
  int slave = -1;
  Pty() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      std::perror("openpty");
      std::exit(2);
    }
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    fcntl(master, F_SETFD, FD_CLOEXEC);
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
};

// Starts a program in its own session with `tty` as its controlling terminal.
pid_t Spawn(const std::vector<std::string>& args, int tty, const fs::path& dir) {
  std::vector<std::string> a = args;
  std::vector<char*> argv;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  const std::string d = dir.string();
  const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(tty, TIOCSCTTY, 0);
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(devnull, 2);
    if (chdir(d.c_str()) != 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(devnull);
  return pid;
}

int Wait(pid_t pid) {
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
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

void WriteText(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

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
  Pty line, peer;
  Relay relay(line.master, peer.master);
  WriteText(work / "recv.ksc", kReceiveScript);
  const auto t0 = Steady::now();
  pid_t rx = Spawn({"kermit", (work / "recv.ksc").string(), "-Y", "-B", "-q"}, peer.slave, recvDir);
  auto port = mx::FdPort::Attach(line.slave, line.slave, mx::FdPort::Ownership::kBorrowed);
  mx::KermitSender sender(*port, mx::SystemClock());
  sender.SetFileName(src.string());
  const int status = static_cast<int>(sender.Transmit());
  const int rxStatus = Wait(rx);
  Run r;
  r.seconds = std::chrono::duration<double>(Steady::now() - t0).count();
  r.ok = status == 0 && rxStatus == 0;
  r.lineBytes = relay.toReceiver.load();
  std::printf("  ours: status %d, receiver exit %d, window %d, packet length %d, block check %d\n", status, rxStatus,
              sender.NegotiatedWindow(), sender.NegotiatedPacketLength(), sender.BlockCheckType());
  return r;
}

Run CKermitSender(const fs::path& src, const fs::path& recvDir, const fs::path& work) {
  Pty line, peer;
  Relay relay(line.master, peer.master);
  WriteText(work / "recv.ksc", kReceiveScript);
  WriteText(work / "send.ksc",
            "set streaming off\n"
            "set window-size 15\n"
            "set send packet-length 1024\n"
            "set file type binary\n"
            "set delay 0\n"
            "send " + src.string() + "\n"
            "exit \\v(status)\n");
  const auto t0 = Steady::now();
  pid_t rx = Spawn({"kermit", (work / "recv.ksc").string(), "-Y", "-B", "-q"}, peer.slave, recvDir);
  pid_t tx = Spawn({"kermit", (work / "send.ksc").string(), "-Y", "-B", "-q"}, line.slave, work);
  const int txStatus = Wait(tx);
  const int rxStatus = Wait(rx);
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
  if (std::system("command -v kermit >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "C-Kermit (Debian package ckermit) is not installed\n");
    return 2;
  }
  char tmpl[] = "/tmp/mx-kbench-XXXXXX";
  if (!mkdtemp(tmpl)) return 2;
  const fs::path work = tmpl;
  const fs::path src = work / "bench16m.bin";
  {
    // Random bytes: the worst case for prefixing and no help from repeats.
    std::mt19937 rng(42);
    std::string data(kSize, '\0');
    for (auto& c : data) c = static_cast<char>(rng() & 0xFF);
    WriteText(src, data);
  }
  const std::string want = ReadAll(src);
  double best[2] = {1e9, 1e9};
  bool allOk = true;
  for (int round = 0; round < 3; ++round) {
    for (int who = 0; who < 2; ++who) {
      const fs::path recvDir = work / ("recv" + std::to_string(round) + std::to_string(who));
      fs::create_directory(recvDir);
      const Run r = who == 0 ? OurSender(src, recvDir, work) : CKermitSender(src, recvDir, work);
      const bool same = ReadAll(recvDir / src.filename()) == want;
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
  fs::remove_all(work);
  return allOk ? 0 : 1;
}
