#include "platform/fd_port.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "support/manual_clock.h"
#include "support/pty_pair.h"

namespace mx {
using namespace std::chrono_literals;
namespace {

using test::PtyPair;
using test::ReadFor;
using test::WriteAll;

std::string AllBytes(int repeat) {
  std::string s;
  for (int r = 0; r < repeat; ++r)
    for (int c = 0; c < 256; ++c) s.push_back(static_cast<char>(c));
  return s;
}

// Reads what the port received until `want` bytes are in or a quiet second.
std::string Receive(Port& port, std::size_t want) {
  std::string got;
  while (got.size() < want && port.WaitEvent(20000ms)) {
    while (port.CharReady()) got.push_back(static_cast<char>(port.GetChar()));
  }
  return got;
}

TEST(FdPort, EveryByteCrossesARawPtyUnchangedBothWays) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  auto port = FdPort::Attach(pty.slave(), pty.slave(), FdPort::Ownership::Borrowed);
  ASSERT_TRUE(port);
  EXPECT_TRUE(port->IsTty());
  EXPECT_FALSE(port->HasModemLines());  // a pty: carrier means "not hung up"

  const std::string bytes = AllBytes(8);  // CR, LF, ^C, ^Q/^S, ^V, DEL, 0xFF ...
  port->PutString(bytes);
  port->Drain(5s);
  EXPECT_EQ(port->OutBufferUsed(), 0u);
  EXPECT_EQ(ReadFor(pty.master(), bytes.size()), bytes);

  // Inward the input queue holds 2048 bytes; the rest waits in the kernel.
  ASSERT_TRUE(WriteAll(pty.master(), bytes));
  EXPECT_EQ(Receive(*port, bytes.size()), bytes);
  EXPECT_TRUE(port->Carrier());
}

TEST(FdPort, RawModeIsRestoredAndSharedDescriptionsAreLeftAlone) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
  ASSERT_TRUE(before.c_lflag & ECHO);  // a new pty is cooked
  {
    auto port = FdPort::Attach(pty.slave(), pty.slave(), FdPort::Ownership::Borrowed);
    ASSERT_TRUE(port);
    termios raw{};
    ASSERT_EQ(tcgetattr(pty.slave(), &raw), 0);
    EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
    EXPECT_FALSE(raw.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP));
    EXPECT_FALSE(raw.c_oflag & OPOST);
    EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  }
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(0, std::memcmp(after.c_cc, before.c_cc, sizeof before.c_cc));

  // Whatever the line is, the BBS's descriptors keep their file status
  // flags (never non-blocking) while the port works on them.
  struct Line {
    const char* name;
    int readFd, writeFd, farRead, farWrite;
  };
  int sv[2], in[2], out[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  const Line lines[] = {
      {"pty", pty.slave(), pty.slave(), pty.master(), pty.master()},
      {"socket", sv[0], sv[0], sv[1], sv[1]},
      {"pipe pair", in[0], out[1], out[0], in[1]},
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(l.name);
    const int readStatus = fcntl(l.readFd, F_GETFL), writeStatus = fcntl(l.writeFd, F_GETFL);
    const int readFd = fcntl(l.readFd, F_GETFD), writeFd = fcntl(l.writeFd, F_GETFD);
    {
      auto port = FdPort::Attach(l.readFd, l.writeFd, FdPort::Ownership::Borrowed);
      ASSERT_TRUE(port);
      EXPECT_EQ(fcntl(l.readFd, F_GETFL), readStatus);
      EXPECT_EQ(fcntl(l.writeFd, F_GETFL), writeStatus);
      EXPECT_TRUE(fcntl(l.readFd, F_GETFD) & FD_CLOEXEC);
      EXPECT_TRUE(fcntl(l.writeFd, F_GETFD) & FD_CLOEXEC);
      // Nothing blocks even so: a silent peer and a full outward buffer.
      EXPECT_FALSE(port->WaitEvent(20ms));
      while (port->OutBufferFree() > 0) port->PutString(std::string(port->OutBufferFree(), 'f'));
      port->Drain(55ms);  // a tick
      EXPECT_GT(port->OutBufferUsed(), 0u);
      EXPECT_TRUE(port->Carrier());
      ReadFor(l.farRead, 400000, 200ms);  // the far side takes it all
      ASSERT_TRUE(WriteAll(l.farWrite, "ok"));
      EXPECT_EQ(Receive(*port, 2), "ok");
      port->FlushInput();
    }
    while (!ReadFor(l.farRead, 1, 50ms).empty()) {
    }
    EXPECT_EQ(fcntl(l.readFd, F_GETFL), readStatus);
    EXPECT_EQ(fcntl(l.writeFd, F_GETFD), writeFd);
    EXPECT_EQ(fcntl(l.readFd, F_GETFD), readFd);
  }
  for (int fd : {sv[0], sv[1], in[0], in[1], out[0], out[1]}) close(fd);
}

TEST(FdPort, ADoorInTheBackgroundIsNotStoppedBySettingTheLine) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pid_t leader = fork();
  if (leader == 0) {
    // A session on the pty whose foreground group is not the door's.
    setsid();
    int tty = open(pty.name().c_str(), O_RDWR);  // becomes the controlling terminal
    if (tty < 0 || tcsetpgrp(tty, getpgrp()) != 0) _exit(10);
    pid_t door = fork();
    if (door == 0) {
      setpgid(0, 0);
      auto port = FdPort::Attach(tty, tty, FdPort::Ownership::Borrowed);
      _exit(port ? 0 : 11);
    }
    int st = 0;
    if (waitpid(door, &st, WUNTRACED) != door) _exit(12);
    if (WIFSTOPPED(st)) {
      kill(door, SIGKILL);
      _exit(13);  // stopped by SIGTTOU
    }
    _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 14);
  }
  ASSERT_GE(leader, 0);
  int status = 0;
  ASSERT_EQ(waitpid(leader, &status, 0), leader);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FdPort, LineDescriptorsDoNotReachChildPrograms) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);  // inheritable on purpose
  const std::string probe = "test -e /proc/self/fd/" + std::to_string(sv[0]);
  ASSERT_EQ(std::system(probe.c_str()), 0) << "the probe itself must see an inherited fd";
  {
    auto port = FdPort::Attach(sv[0], sv[0], FdPort::Ownership::Borrowed);
    ASSERT_TRUE(port);
    EXPECT_NE(std::system(probe.c_str()), 0);
  }
  close(sv[0]);
  close(sv[1]);
}

// The far side of each kind of line goes away; carrier must drop.
struct HangupCase {
  const char* name;
  std::function<void(std::unique_ptr<FdPort>& port, std::function<void()>& hangup,
                     std::function<void()>& cleanup)>
      make;
};

TEST(FdPort, CarrierDropsWhenTheFarSideCloses) {
  const HangupCase cases[] = {
      {"pty master closed",
       [](auto& port, auto& hangup, auto& cleanup) {
         auto pty = std::make_shared<PtyPair>();
         port = FdPort::Attach(pty->slave(), pty->slave(), FdPort::Ownership::Borrowed);
         hangup = [pty] { pty->CloseMaster(); };
         cleanup = [pty] {};
       }},
      {"socket peer closed",
       [](auto& port, auto& hangup, auto& cleanup) {
         int sv[2];
         socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
         port = FdPort::Attach(sv[0], sv[0], FdPort::Ownership::Owned);
         int peer = sv[1];
         hangup = [peer] { close(peer); };
         cleanup = [] {};
       }},
      {"input pipe writer closed",
       [](auto& port, auto& hangup, auto& cleanup) {
         int in[2], out[2];
         pipe2(in, O_CLOEXEC);
         pipe2(out, O_CLOEXEC);
         port = FdPort::Attach(in[0], out[1], FdPort::Ownership::Owned);
         int w = in[1], r = out[0];
         hangup = [w] { close(w); };
         cleanup = [r] { close(r); };
       }},
      {"output pipe reader closed",
       [](auto& port, auto& hangup, auto& cleanup) {
         int in[2], out[2];
         pipe2(in, O_CLOEXEC);
         pipe2(out, O_CLOEXEC);
         port = FdPort::Attach(in[0], out[1], FdPort::Ownership::Owned);
         int w = in[1], r = out[0];
         hangup = [r] { close(r); };
         cleanup = [w] { close(w); };
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<FdPort> port;
    std::function<void()> hangup, cleanup;
    c.make(port, hangup, cleanup);
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->Carrier());
    port->PutString("hello");
    hangup();
    EXPECT_FALSE(port->Carrier());
    // A waiting engine is woken at once and nothing blocks afterwards: each
    // wait below would last a minute if the lost line did not end it.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(port->WaitEvent(60000ms, 100));
    port->PutString(std::string(100000, 'x'));
    port->Drain(60s);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
    EXPECT_EQ(port->OutBufferUsed(), 0u);
    port.reset();
    cleanup();
  }
}

TEST(FdPort, SlowPeerLosesNoBytesAndQueueStaysBounded) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  int small = 4096;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  auto port = FdPort::Attach(sv[0], sv[0], FdPort::Ownership::Owned);
  ASSERT_TRUE(port);

  std::string sent;
  for (int i = 0; i < 400000; ++i) sent.push_back(static_cast<char>((i * 7 + i / 251) & 0xFF));
  std::string got;
  std::thread reader([&] {
    char buf[700];
    while (got.size() < sent.size()) {
      ssize_t n = read(sv[1], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
      if (got.size() % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::size_t maxUsed = 0;
  for (std::size_t i = 0; i < sent.size(); i += 3001) {
    port->PutString(std::string_view(sent).substr(i, 3001));
    maxUsed = std::max(maxUsed, port->OutBufferUsed());
  }
  port->Drain(30s);
  reader.join();
  EXPECT_LE(maxUsed, kPortOutQueueSize);
  EXPECT_GT(maxUsed, 0u);
  ASSERT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);
  close(sv[1]);
}

TEST(FdPort, ShortOutputLeavesAtTheNextCall) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  auto port = FdPort::Attach(sv[0], sv[0], FdPort::Ownership::Owned);
  ASSERT_TRUE(port);
  // Each member that does not queue moves what PutChar/PutString queued.
  const std::function<void(Port&)> calls[] = {
      [](Port& p) { p.Poll(); },           [](Port& p) { p.CharReady(); },
      [](Port& p) { p.GetChar(); },        [](Port& p) { p.OutBufferUsed(); },
      [](Port& p) { p.WaitEvent(0ms); },     [](Port& p) { p.Carrier(); },
      [](Port& p) { p.Drain(0ms); },         [](Port& p) { p.FlushInput(); },
  };
  for (const auto& call : calls) {
    port->PutChar('A');
    port->PutString("bc");
    call(*port);
    EXPECT_EQ(ReadFor(sv[1], 3), "Abc");
  }
  // A long burst goes out without any further call.
  port->PutString(std::string(kPortWriteBatch, 'q'));
  EXPECT_EQ(ReadFor(sv[1], kPortWriteBatch).size(), kPortWriteBatch);
  close(sv[1]);
}

TEST(FdPort, DrainGivesUpAfterItsTickLimitWhenThePeerStopsReading) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  // One tick at every reading: the drain's limit ends after a known number
  // of looks, however fast the machine.
  test::ManualClock clock(0s, kTick);
  auto port = FdPort::Attach(sv[0], sv[0], FdPort::Ownership::Owned, clock);
  ASSERT_TRUE(port);
  // Fill the kernel buffers, then our own queue, without a reader.
  while (port->OutBufferFree() > 0) port->PutString(std::string(port->OutBufferFree(), 'z'));
  port->Drain(1100ms);  // twenty ticks: twenty readings of the clock
  EXPECT_EQ(port->OutBufferUsed(), kPortOutQueueSize);
  EXPECT_TRUE(port->Carrier());
  EXPECT_FALSE(port->WaitEvent(50ms, 1));  // no room comes, no input: timeout
  close(sv[1]);
}

TEST(FdPort, WaitEventWakesOnInputAndOnRoom) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  auto port = FdPort::Attach(sv[0], sv[0], FdPort::Ownership::Owned);
  ASSERT_TRUE(port);
  EXPECT_FALSE(port->WaitEvent(30ms));  // nothing at all: times out

  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    (void)!write(sv[1], "K", 1);
  });
  // Woken by the byte, not by the end of a minute's wait.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(port->WaitEvent(60000ms));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
  writer.join();
  EXPECT_EQ(port->GetChar(), 'K');
  EXPECT_EQ(port->GetChar(), -1);

  // Room: with an empty queue the wait for room is met at once.
  EXPECT_FALSE(port->WaitEvent(10000ms, 1024));

  // FlushInput drops what was received, also beyond the port's own queue.
  ASSERT_TRUE(WriteAll(sv[1], std::string(3 * kPortInQueueSize, 'g')));
  // WriteAll has returned, so every byte is in the socket's receive queue.
  ASSERT_TRUE(port->WaitEvent(20000ms));
  port->FlushInput();
  EXPECT_FALSE(port->CharReady());
  ASSERT_TRUE(WriteAll(sv[1], "new"));
  EXPECT_EQ(Receive(*port, 3), "new");
  close(sv[1]);
}

TEST(FdPort, DeviceFormOpensAPtyRawAndSkipsWhatItRefuses) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  FdPort::LineSettings settings;
  settings.rate = 38400;
  settings.dataBits = 8;
  auto choice = ParseLineChoice(pty.name().c_str());
  ASSERT_TRUE(choice);
  ASSERT_EQ(choice->kind, LineChoice::Kind::Device);
  auto opened = OpenCallerLine(*choice, settings);
  ASSERT_TRUE(opened) << opened.error().message();
  std::unique_ptr<FdPort>& port = *opened;
  EXPECT_NE(fcntl(port->ReadFd(), F_GETFD) & FD_CLOEXEC, 0);
  termios t{};
  ASSERT_EQ(tcgetattr(port->ReadFd(), &t), 0);
  EXPECT_FALSE(t.c_lflag & (ECHO | ICANON));
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | HUPCL));

  const std::string bytes = AllBytes(2);
  port->PutString(bytes);
  port->Drain(5s);
  EXPECT_EQ(ReadFor(pty.master(), bytes.size()), bytes);
  ASSERT_TRUE(WriteAll(pty.master(), bytes));
  EXPECT_EQ(Receive(*port, bytes.size()), bytes);

  auto missing = FdPort::OpenDevice("/nonexistent/ttyS9", settings);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message().find("/nonexistent/ttyS9"), std::string::npos);
  auto notTty = FdPort::OpenDevice("/dev/null", settings);
  ASSERT_FALSE(notTty);
  EXPECT_EQ(notTty.error().message(), "/dev/null: not a terminal device");
}

// The serial settings as a pty keeps them (it stores speed and flow
// control like a serial port; its character size is always 8 bits, so the
// size is not seen here): what is asked is set, a rate with no speed of its
// own leaves the device's.
TEST(FdPort, SerialSettingsReachTheDevice) {
  struct Case {
    FdPort::LineSettings asked;
    speed_t speed;  // B0: the pty's own speed, unchanged
    bool rtsCts;
  };
  const Case cases[] = {
      {{38400, 8, true}, B38400, true},
      {{9600, 7, false}, B9600, false},
      {{115200, 5, true}, B115200, true},
      {{0, 8, false}, B0, false},      // rate 0 keeps the speed
      {{12345, 9, true}, B0, true},    // no such rate: the speed stays
  };
  for (const Case& c : cases) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
    auto opened = FdPort::OpenDevice(pty.name(), c.asked);
    ASSERT_TRUE(opened) << opened.error().message();
    std::unique_ptr<FdPort>& port = *opened;
    termios t{};
    ASSERT_EQ(tcgetattr(port->ReadFd(), &t), 0);
    const std::string label = std::to_string(c.asked.rate) + " " + std::to_string(c.asked.dataBits);
    EXPECT_EQ(cfgetospeed(&t), c.speed == B0 ? cfgetospeed(&before) : c.speed) << label;
    EXPECT_EQ(cfgetispeed(&t), c.speed == B0 ? cfgetispeed(&before) : c.speed) << label;
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.rtsCts) << label;
    EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | HUPCL)) << label;
    EXPECT_TRUE(t.c_cflag & CLOCAL) << label;
  }
}

TEST(FdPort, LineChoiceFollowsMxport) {
  struct Case {
    const char* value;
    bool ok;
    LineChoice::Kind kind;
    int fd;
    const char* device;
    bool telnet = false;
  };
  const Case cases[] = {
      {"telnet", true, LineChoice::Kind::Stdio, -1, "", true},
      {"telnet:fd:4", true, LineChoice::Kind::Fd, 4, "", true},
      {"telnet:", false, {}, 0, ""},
      {"telnet:/dev/ttyS0", false, {}, 0, ""},
      {"telnet:fd:x", false, {}, 0, ""},
      {nullptr, true, LineChoice::Kind::Stdio, -1, ""},
      {"", true, LineChoice::Kind::Stdio, -1, ""},
      {"stdio", true, LineChoice::Kind::Stdio, -1, ""},
      {"fd:5", true, LineChoice::Kind::Fd, 5, ""},
      {"fd:0", true, LineChoice::Kind::Fd, 0, ""},
      {"fd:", false, {}, 0, ""},
      {"fd:x3", false, {}, 0, ""},
      {"fd:3x", false, {}, 0, ""},
      {"fd:-1", false, {}, 0, ""},
      {"/dev/ttyS0", true, LineChoice::Kind::Device, -1, "/dev/ttyS0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    auto choice = ParseLineChoice(c.value);
    ASSERT_EQ(choice.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_FALSE(choice.error().message().empty());
      continue;
    }
    EXPECT_EQ(choice->kind, c.kind);
    if (c.kind == LineChoice::Kind::Fd) {
      EXPECT_EQ(choice->fd, c.fd);
    }
    EXPECT_EQ(choice->device, c.device);
    EXPECT_EQ(choice->telnet, c.telnet);
    EXPECT_EQ(LocalConsoleMayUseTerminal(*choice), c.kind != LineChoice::Kind::Stdio);
  }
}

TEST(FdPort, StandardInputAndOutputFormCarriesTheLine) {
  // In a child, so that this test program's own descriptors stay as they are.
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(sv[1]);
    dup2(sv[0], STDIN_FILENO);
    dup2(sv[0], STDOUT_FILENO);
    auto choice = ParseLineChoice(nullptr);
    if (!choice) _exit(2);
    auto opened = OpenCallerLine(*choice, {});
    if (!opened) _exit(2);
    std::unique_ptr<FdPort>& port = *opened;
    // Echo one line back in capitals, then report carrier loss by exit code.
    std::string line;
    while (port->WaitEvent(30000ms)) {
      int c = port->GetChar();
      if (c == '\n') break;
      line.push_back(static_cast<char>(c));
    }
    for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    port->PutString(line + "\r\n");
    port->Drain(5s);
    while (port->Carrier()) port->WaitEvent(100ms);
    _exit(7);
  }
  close(sv[0]);
  ASSERT_TRUE(WriteAll(sv[1], "hello door\n"));
  EXPECT_EQ(ReadFor(sv[1], 12), "HELLO DOOR\r\n");
  close(sv[1]);  // the caller hangs up
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(FdPort, StandardInputAndOutputFormNeedsBothOpen) {
  // In a child, so that this test program's standard input stays open.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(STDIN_FILENO);
    auto opened = OpenCallerLine(LineChoice{}, {});
    _exit(!opened && opened.error().message() == "standard input or output is closed" ? 7 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(FdPort, InheritedDescriptorFormCarriesTheLine) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  LineChoice choice;
  choice.kind = LineChoice::Kind::Fd;
  choice.fd = sv[0];
  {
    auto opened = OpenCallerLine(choice, {});
    ASSERT_TRUE(opened) << opened.error().message();
    std::unique_ptr<FdPort>& port = *opened;
    port->PutString("ping");
    port->Drain(2s);
    EXPECT_EQ(ReadFor(sv[1], 4), "ping");
  }
  // Borrowed: still open for the BBS after the door lets go.
  EXPECT_EQ(write(sv[0], "x", 1), 1);
  close(sv[0]);
  close(sv[1]);

  choice.fd = 987;  // not open
  auto closed = OpenCallerLine(choice, {});
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().message(), "descriptor 987 is not open");
}

}  // namespace
}  // namespace mx
