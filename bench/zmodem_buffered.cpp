// ZMODEM to a receiver that announces an 8 KiB receive buffer in its ZRINIT:
// our sender honours it (never more than 8 KiB sent that the receiver has
// not acknowledged), lrzsz's sz ignores it and streams. Both send the same
// 16 MB file from the slave of a pseudo-terminal to the same small receiver
// of our own on the master, in the same run. The receiver checks what
// arrives (length and CRC-32) and how far the data ran ahead of its last
// acknowledgement: more than the buffer fails our sender's round.
//
// The limit for a sender that honours the buffer is the pty's round trip:
// 8 KiB written, a short answer read back, as many times as the file has
// 8 KiB. It is measured in the same run, over a fresh pty each round, and
// ours is reported against it as well as against sz.
//
//   build/bench/bench_zmodem_buffered [megabytes] [rounds]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/crc.h"
#include "platform/fd_port.h"
#include "protocols/zmodem.h"
#include "support/temp_dir.h"
#include "support/zmodem_header.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint8_t kZpad = '*', kZdle = 0x18;
enum { kZrqinit = 0, kZrinit = 1, kZack = 3, kZfile = 4, kZfin = 8, kZrpos = 9, kZdata = 10, kZeof = 11 };

// The receiver: reads the master, decodes headers and data subpackets,
// answers as a receiver with an 8 KiB buffer must be answered to.
class BufferedReceiver {
 public:
  // The descriptor is borrowed and stays open. One object takes one file: received_ and crc_ start
  // at zero and are not reset.
  BufferedReceiver(int fd, std::uint16_t buffer) : fd_(fd), buffer_(buffer) {}

  // True when a whole file arrived and the sender said ZFIN.
  bool Run(std::int64_t expectSize, std::uint32_t expectCrc, std::chrono::milliseconds timeout) {
    deadline_ = Clock::now() + timeout;
    SendHex(kZrinit, {static_cast<std::uint8_t>(buffer_), static_cast<std::uint8_t>(buffer_ >> 8), 0, 0x23});
    bool inFile = false;
    for (;;) {
      int type;
      std::uint8_t p[4];
      if (!ReadHeader(type, p)) return false;
      const std::uint32_t pos = p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
      switch (type) {
        case kZrqinit:
          SendHex(kZrinit, {static_cast<std::uint8_t>(buffer_), static_cast<std::uint8_t>(buffer_ >> 8), 0, 0x23});
          break;
        case kZfile: {
          std::string info;
          int end;
          if (!ReadSubpacket(info, end)) return false;
          inFile = true;
          acked_ = 0;
          SendHex(kZrpos, {0, 0, 0, 0});
          break;
        }
        case kZdata: {
          if (!inFile || pos != received_) {
            SendHex(kZrpos, Pos(received_));
            acked_ = received_;
            break;
          }
          for (;;) {
            std::string d;
            int end;
            if (!ReadSubpacket(d, end)) return false;
            crc_ = mx::Crc32(d.data(), d.size(), crc_);
            received_ += d.size();
            aheadMost_ = std::max(aheadMost_, received_ - acked_);
            if (end == 'k' || end == 'j') {
              SendHex(kZack, Pos(received_));
              acked_ = received_;
            }
            if (end == 'h' || end == 'k') break;
          }
          break;
        }
        case kZeof:
          SendHex(kZrinit, {static_cast<std::uint8_t>(buffer_), static_cast<std::uint8_t>(buffer_ >> 8), 0, 0x23});
          break;
        case kZfin:
          SendHex(kZfin, {0, 0, 0, 0});
          // "OO" follows; what arrives is not waited for.
          return static_cast<std::int64_t>(received_) == expectSize && crc_ == expectCrc;
        default:
          break;
      }
    }
  }

  // The most data that arrived beyond the last position the receiver
  // acknowledged (ZACK or ZRPOS): what the sender had in flight.
  std::uint64_t AheadMost() const { return aheadMost_; }

 private:
  static std::array<std::uint8_t, 4> Pos(std::uint64_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
  }
  void SendHex(int type, std::array<std::uint8_t, 4> p) {
    const std::string h = mx::test::ZmodemHexHeader(type, p);
    for (std::size_t done = 0; done < h.size();) {
      const ssize_t n = write(fd_, h.data() + done, h.size() - done);
      if (n > 0) done += static_cast<std::size_t>(n);
      else if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    }
  }
  // The next byte as 0 to 255, or -1 on failure. The descriptor is read only when the buffer is
  // used up, so a frame may span several reads.
  int Byte() {
    if (at_ == len_) {
      for (;;) {
        const ssize_t n = read(fd_, buf_, sizeof buf_);
        if (n > 0) {
          at_ = 0;
          len_ = static_cast<std::size_t>(n);
          break;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return -1;
        if (Clock::now() > deadline_) return -1;
        pollfd f{fd_, POLLIN, 0};
        poll(&f, 1, 100);
      }
    }
    return buf_[at_++];
  }
  // A byte of a binary frame, ZDLE decoded; `end` set for a subpacket end.
  int Decoded(int& end) {
    end = 0;
    for (;;) {
      int c = Byte();
      if (c < 0) return -1;
      // A sender escapes XON and XOFF when they are data, so bare ones, with or without the high
      // bit, are flow control and are dropped.
      if (c == 0x11 || c == 0x13 || c == 0x91 || c == 0x93) continue;
      if (c != kZdle) return c;
      c = Byte();
      if (c < 0) return -1;
      // The marker itself is returned, so a caller has to look at end before taking the value as
      // data.
      if (c >= 'h' && c <= 'k') {
        end = c;
        return c;
      }
      if (c == 'l') return 0x7F;
      if (c == 'm') return 0xFF;
      // Undoes the escape's XOR: ZDLE itself travels as 0x18 0x58, and 0x58 ^ 0x40 is 0x18. 0x7F
      // and 0xFF have their own codes above.
      return c ^ 0x40;
    }
  }
  bool ReadHeader(int& type, std::uint8_t p[4]) {
    for (;;) {
      int c = Byte();
      if (c < 0) return false;
      if (c != kZpad) continue;
      while (c == kZpad) c = Byte();
      // A hex header opens with two '*' and a binary one with one, so any run of them is accepted
      // before ZDLE.
      if (c != kZdle) continue;
      const int format = Byte();
      std::uint8_t raw[9];
      if (format == 'B') {
        // Fourteen hex digits make the type, four position bytes and a 16-bit CRC; the digits "08"
        // give 8, kZfin.
        for (int i = 0; i < 7; ++i) {
          char hx[3] = {static_cast<char>(Byte()), static_cast<char>(Byte()), 0};
          raw[i] = static_cast<std::uint8_t>(std::strtol(hx, nullptr, 16));
        }
      } else if (format == 'A' || format == 'C') {
        // Kept for the subpackets that follow, whose CRC is as wide as their header's. Nine bytes
        // are type, position and four of CRC; seven have two of CRC. A hex header leaves the flag
        // unchanged.
        crc32_ = format == 'C';
        const int n = crc32_ ? 9 : 7;
        for (int i = 0; i < n; ++i) {
          int end;
          const int b = Decoded(end);
          if (b < 0) return false;
          raw[i] = static_cast<std::uint8_t>(b);
        }
      } else {
        continue;
      }
      type = raw[0];
      std::memcpy(p, raw + 1, 4);
      return true;
    }
  }
  bool ReadSubpacket(std::string& data, int& end) {
    for (;;) {
      const int b = Decoded(end);
      if (b < 0) return false;
      if (end) break;
      data.push_back(static_cast<char>(b));
    }
    // The CRC bytes are escaped like data, so they go through Decoded. They are only stepped over;
    // Run judges the file by its total length and CRC-32.
    for (int i = 0; i < (crc32_ ? 4 : 2); ++i) {
      int e;
      if (Decoded(e) < 0) return false;
    }
    return true;
  }

  int fd_;
  std::uint16_t buffer_;
  std::uint8_t buf_[65536];
  std::size_t at_ = 0, len_ = 0;
  bool crc32_ = true;
  std::uint64_t received_ = 0;
  std::uint64_t acked_ = 0;
  std::uint64_t aheadMost_ = 0;
  std::uint32_t crc_ = 0;
  Clock::time_point deadline_;
};

struct Pty {
  int master = -1, slave = -1;
  bool Open() {
    // Close-on-exec keeps both descriptors out of sz, which gets only the copies that dup2 makes
    // on 0 and 1.
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return false;
    // Without raw mode the terminal layer would echo, translate line ends and act on control
    // bytes, and the binary frames would be changed on the way.
    for (int fd : {master, slave}) {
      termios t{};
      tcgetattr(fd, &t);
      cfmakeraw(&t);
      tcsetattr(fd, TCSANOW, &t);
    }
    return true;
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
};

constexpr std::uint16_t kBuffer = 8192;

struct Round {
  double seconds = -1;
  std::uint64_t aheadMost = 0;  // see BufferedReceiver::AheadMost
};

Round RunOnce(bool ours, const fs::path& file, std::int64_t size, std::uint32_t crc) {
  Pty pty;
  if (!pty.Open()) return {};
  BufferedReceiver rx(pty.master, kBuffer);
  bool received = false;
  const auto t0 = Clock::now();
  std::thread receiver([&] { received = rx.Run(size, crc, std::chrono::minutes(2)); });
  bool ok;
  if (ours) {
    auto port = mx::FdPort::Attach(pty.slave, pty.slave, mx::FdPort::Ownership::Borrowed);
    mx::ZmodemSender z(*port, mx::SystemClock());
    z.SetFileName(file.string());
    ok = z.Transmit() == mx::TransferStatus::Ok;
  } else {
    const pid_t pid = fork();
    if (pid == 0) {
      setsid();
      dup2(pty.slave, 0);
      dup2(pty.slave, 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      execlp("timeout", "timeout", "-s", "KILL", "120", "sz", "-q", file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ok = WIFEXITED(st) && WEXITSTATUS(st) == 0;
  }
  receiver.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!ok || !received) {
    std::fprintf(stderr, "%s: transfer failed\n", ours ? "ours" : "sz");
    return {};
  }
  return {seconds, rx.AheadMost()};
}

// The pty round trip, as often as the file has buffers: the slave writes one
// buffer of data, the master reads all of it and answers with a ZACK, the
// slave reads the answer. No protocol work on either side, so this is as
// fast as a sender that waits for each buffer's acknowledgement can be.
double RoundTrips(std::int64_t size) {
  Pty pty;
  if (!pty.Open()) return -1;
  const std::int64_t trips = (size + kBuffer - 1) / kBuffer;
  const std::string ack = mx::test::ZmodemHexHeader(kZack, {0, 0, 0, 0});
  std::atomic<bool> ok{true};
  const auto t0 = Clock::now();
  std::thread far([&] {
    std::vector<char> buf(65536);
    for (std::int64_t t = 0; t < trips && ok; ++t) {
      for (std::size_t got = 0; got < kBuffer;) {
        const ssize_t n = read(pty.master, buf.data(), buf.size());
        if (n <= 0 && errno != EINTR) {
          ok = false;
          return;
        }
        if (n > 0) got += static_cast<std::size_t>(n);
      }
      if (write(pty.master, ack.data(), ack.size()) != static_cast<ssize_t>(ack.size())) ok = false;
    }
  });
  std::vector<char> data(kBuffer, 'x');
  std::vector<char> answer(ack.size());
  for (std::int64_t t = 0; t < trips && ok; ++t) {
    for (std::size_t done = 0; done < data.size();) {
      const ssize_t n = write(pty.slave, data.data() + done, data.size() - done);
      if (n > 0) done += static_cast<std::size_t>(n);
      else if (errno != EINTR) ok = false;
      if (!ok) break;
    }
    for (std::size_t got = 0; got < answer.size() && ok;) {
      const ssize_t n = read(pty.slave, answer.data() + got, answer.size() - got);
      if (n > 0) got += static_cast<std::size_t>(n);
      else if (errno != EINTR) ok = false;
    }
  }
  if (!ok) {
    // The far side may wait in a read: the hang-up ends it.
    close(pty.slave);
    pty.slave = -1;
  }
  far.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  return ok ? seconds : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 16;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const mx::test::TempDir temp("bench-zbuf");
  const fs::path& dir = temp.path();
  const fs::path file = dir / "send.bin";
  std::string data(static_cast<std::size_t>(megabytes) * 1024 * 1024, '\0');
  std::mt19937 rng(42);
  for (auto& c : data) c = static_cast<char>(rng());
  std::ofstream(file, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
  const std::uint32_t crc = mx::Crc32(data.data(), data.size());
  const auto size = static_cast<std::int64_t>(data.size());
  std::vector<double> szTimes, ourTimes, limitTimes;
  std::uint64_t szAhead = 0, ourAhead = 0;
  for (int i = 0; i < rounds; ++i) {
    const Round sz = RunOnce(false, file, size, crc);
    const double limit = RoundTrips(size);
    const Round ours = RunOnce(true, file, size, crc);
    if (sz.seconds < 0 || ours.seconds < 0 || limit < 0) return 1;
    szTimes.push_back(sz.seconds);
    ourTimes.push_back(ours.seconds);
    limitTimes.push_back(limit);
    szAhead = std::max(szAhead, sz.aheadMost);
    ourAhead = std::max(ourAhead, ours.aheadMost);
    std::printf("round %d: sz %.3f s, round trips %.3f s, ours %.3f s\n", i + 1, sz.seconds, limit, ours.seconds);
  }
  const double mb = static_cast<double>(megabytes);
  std::printf("ZMODEM %ld MB over a pty to a receiver with an 8 KiB buffer (%d rounds: best, median)\n", megabytes,
              rounds);
  std::printf("  lrzsz sz (streams, ignores the buffer): %.3f s (%.1f MB/s), %.3f s; ran %llu bytes ahead\n",
              Best(szTimes), mb / Best(szTimes), Median(szTimes), static_cast<unsigned long long>(szAhead));
  std::printf("  pty round trip per 8 KiB (the limit):   %.3f s (%.1f us a trip), %.3f s\n", Best(limitTimes),
              Best(limitTimes) * 1e6 / static_cast<double>((size + kBuffer - 1) / kBuffer), Median(limitTimes));
  std::printf("  ours:                                   %.3f s (%.1f MB/s), %.3f s; ran %llu bytes ahead\n",
              Best(ourTimes), mb / Best(ourTimes), Median(ourTimes), static_cast<unsigned long long>(ourAhead));
  std::printf("  ours / sz:    %.2f best, %.2f median\n", Best(ourTimes) / Best(szTimes),
              Median(ourTimes) / Median(szTimes));
  std::printf("  ours / limit: %.2f best, %.2f median (goal 1.35 or less)\n", Best(ourTimes) / Best(limitTimes),
              Median(ourTimes) / Median(limitTimes));
  if (ourAhead > kBuffer) {
    std::fprintf(stderr, "ours ran %llu bytes ahead of the receiver's %u-byte buffer\n",
                 static_cast<unsigned long long>(ourAhead), static_cast<unsigned>(kBuffer));
    return 1;
  }
  return 0;
}
