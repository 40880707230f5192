// A telnet client that floods the door with commands: every wait of the
// visit still ends on the time limit, on inactivity and on a hang-up. The
// door runs in a child process on a real socket and telnet port, with a
// clock that moves on half a second each time it is read (so a minute
// passes in a few hundred looks at it); a door stuck in a wait is killed at
// the child's deadline and the test fails.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/telnet_port.h"
#include "services_fixture.h"
#include "support/child_run.h"

namespace mx::test {
namespace {

using namespace telnet;


std::string Iac(std::uint8_t command, std::uint8_t option) {
  return {static_cast<char>(kIac), static_cast<char>(command), static_cast<char>(option)};
}

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string s;
  for (std::size_t i = 0; i < times; ++i) s += piece;
  return s;
}

struct Flood {
  const char* name;
  std::string bytes;       // sent over and over
  bool clientReads;        // the client takes what the door sends
  int minutesLeft;
  std::size_t hangUpAfter;  // bytes sent before the client hangs up; 0: never
  const char* status;
};

// The door pages through text and waits for a key, again and again, until
// its visit ends; the child prints how it ended.
int RunFloodedVisit(const Flood& f) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 2;
  const int client = sv[1];
  std::thread([f, client] {
    std::size_t sent = 0;
    while (f.hangUpAfter == 0 || sent < f.hangUpAfter) {
      const ssize_t n = send(client, f.bytes.data(), f.bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
    close(client);
  }).detach();
  if (f.clientReads) {
    std::thread([client] {
      char buf[4096];
      while (read(client, buf, sizeof buf) > 0) {
      }
    }).detach();
  }

  CallerInfo caller = RemoteCaller();
  caller.minutesLeft = f.minutesLeft;
  // Every look at the clock is half a second on: the time limit comes after
  // a bounded number of reads, however fast the flood runs.
  ManualClock clock{std::chrono::seconds(1), std::chrono::milliseconds(500)};
  Console console;
  auto line = FdPort::Attach(sv[0], sv[0], FdPort::Ownership::Owned, clock);
  if (!line) return 3;
  std::unique_ptr<Port> telnet = std::make_unique<TelnetPort>(std::move(line));
  DoorServices io(caller, console, clock,
                  [&telnet](const CallerInfo&) { return std::move(telnet); });
  ResetExitStatus();
  try {
    if (!io.CommInit("Mosslynx 5.1")) return 4;
    const std::string text = std::string(78, 'x') + "@N@";
    for (;;) {
      for (int i = 0; i < 24; ++i) io.DoorWrite(text);
      io.GetKey(false, false);
    }
  } catch (const FatalExitSignal&) {
    std::printf("%s", CurrentExitStatus().c_str());
  }
  return 0;
}

TEST(LineFloodTest, EveryWaitEndsOnTheLimitsWhateverTheClientSends) {
  const std::string refusals = Iac(kDo, 24) + Iac(kWill, 24) + Iac(kDo, 5) + Iac(kDont, 1) + Iac(kDo, 1);
  const std::string nops = Repeat(std::string{static_cast<char>(kIac), static_cast<char>(241)}, 2048);
  for (const Flood& f : {
           Flood{"refusals to a client that reads nothing", refusals, false, 1, 0, "Time Expired"},
           Flood{"refusals with an hour left", refusals, false, 60, 0, "Inactivity"},
           Flood{"commands that carry no key", nops, true, 1, 0, "Time Expired"},
           Flood{"no-operations with an hour left", nops, true, 60, 0, "Inactivity"},
           Flood{"refusals, then a hang-up", refusals, false, 60, 1 << 14, "Loss of Carrier"},
       }) {
    ChildControl control;
    control.timeout = std::chrono::minutes(2);  // only a door stuck in a wait comes near it
    const ChildResult r = RunInChild([&f] { return RunFloodedVisit(f); }, control);
    EXPECT_EQ(r.exitCode, 0) << f.name << ": " << r.err;
    EXPECT_EQ(r.out, f.status) << f.name;
  }
}

}  // namespace
}  // namespace mx::test
