#include "platform/telnet_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <string>

namespace mx {
using namespace std::chrono_literals;
namespace {

using namespace telnet;
using namespace std::string_literals;

std::string Iac(std::uint8_t command, std::uint8_t option) {
  return {static_cast<char>(kIac), static_cast<char>(command), static_cast<char>(option)};
}

// The door's end of a socket pair as a telnet line; the test is the client.
class TelnetLine : public ::testing::Test {
 protected:
  void SetUp() override {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    door_ = sv[0];
    client_ = sv[1];
    auto line = FdPort::Attach(door_, door_, FdPort::Ownership::Owned);
    ASSERT_TRUE(line);
    port = std::make_unique<TelnetPort>(std::move(line));
    port->Poll();
  }
  void TearDown() override {
    port.reset();
    close(client_);
  }

  void ClientSends(const std::string& bytes) {
    ASSERT_EQ(write(client_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What reached the client until `want` bytes or a quiet half second.
  std::string ClientReceives(std::size_t want = 1 << 20) {
    std::string got;
    port->Poll();
    pollfd p{client_, POLLIN, 0};
    while (got.size() < want && poll(&p, 1, 500) > 0) {
      char buf[4096];
      const ssize_t n = read(client_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
      port->Poll();
    }
    return got;
  }
  // The keys the door reads until `want` of them or a quiet half second.
  std::string DoorReads(std::size_t want) {
    std::string got;
    while (got.size() < want && port->WaitEvent(500ms)) {
      while (port->CharReady()) got += static_cast<char>(port->GetChar());
    }
    return got;
  }

  std::unique_ptr<TelnetPort> port;
  int door_ = -1;
  int client_ = -1;
};

TEST_F(TelnetLine, OffersCharacterModeBinaryAndAsksForTheWindow) {
  EXPECT_EQ(ClientReceives(18), Iac(kWill, kEcho) + Iac(kWill, kSga) + Iac(kWill, kBinary) + Iac(kDo, kSga) +
                                    Iac(kDo, kBinary) + Iac(kDo, kNaws));
}

// Bytes from the client and the keys the door gets from them.
struct InputCase {
  const char* name;
  std::string sent;
  std::string keys;
};

class TelnetInput : public TelnetLine, public ::testing::WithParamInterface<InputCase> {};

TEST_P(TelnetInput, GivesTheDoorOnlyTheKeys) {
  ClientReceives(18);
  ClientSends(GetParam().sent);
  EXPECT_EQ(DoorReads(GetParam().keys.size() + 1), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Client, TelnetInput,
    ::testing::Values(
        // What Debian's telnet sends first, then a command typed at once.
        InputCase{"OpeningNegotiation",
                  Iac(kDo, kEcho) + Iac(kDo, kSga) + Iac(kWill, 24) + Iac(kWill, kNaws) +
                      "\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"s + "L\r\0"s,
                  "L\r"},
        InputCase{"EnterAsCrLf", "A\r\nB\r\0C"s, "A\rB\rC"},
        InputCase{"DoubledIacIsOneByte", "\xff\xff" "x", "\xff" "x"},
        InputCase{"CommandsBetweenKeys", "a\xff\xf1" "b\xff\xf9" "c", "abc"},  // NOP, GA
        InputCase{"LongSubnegotiationIsDropped",
                  "\xff\xfa\x18" + std::string(200, 'x') + "\xff\xf0" + "ok", "ok"},
        InputCase{"IacInsideSubnegotiation", "\xff\xfa\x1f\x00\xff\xff\x00\x19\xff\xf0" "z"s, "z"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TelnetLine, AnswersEachOptionOnceAndRefusesWhatItDoesNotDo) {
  ClientReceives(18);
  // Agreements to the door's own offers need no answer; a repeated one
  // neither. Unknown options are refused once.
  ClientSends(Iac(kDo, kEcho) + Iac(kDo, kEcho) + Iac(kWill, kBinary) + Iac(kWill, 24) + Iac(kDo, 24));
  DoorReads(1);
  EXPECT_EQ(ClientReceives(6), Iac(kDont, 24) + Iac(kWont, 24));
  EXPECT_TRUE(port->DoorEchoes());
  EXPECT_TRUE(port->BinaryIn());
  // The client taking back echo gets one WONT, then silence.
  ClientSends(Iac(kDont, kEcho) + Iac(kDont, kEcho));
  DoorReads(1);
  EXPECT_EQ(ClientReceives(3), Iac(kWont, kEcho));
  EXPECT_FALSE(port->DoorEchoes());
}

// A client that asks for a refused option over and over while it reads
// nothing gets one answer an option waiting, not one per request: the
// answers never block the door, and what piles up is bounded.
TEST_F(TelnetLine, RepeatedRequestsToAClientThatReadsNothingWaitAsOneAnswer) {
  ClientReceives(18);
  const std::string request = Iac(kDo, 24) + Iac(kWill, 24);
  std::string flood;
  for (int i = 0; i < 4096; ++i) flood += request;
  std::atomic<bool> done{false};
  std::thread client([&] {
    for (int round = 0; round < 64; ++round) {
      for (std::size_t at = 0; at < flood.size();) {
        const ssize_t n = write(client_, flood.data() + at, flood.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
    }
    done = true;
  });
  while (!done) port->WaitEvent(10ms);
  client.join();
  for (int i = 0; i < 100; ++i) port->Poll();
  // 1.5 MB of requests; the answers that reached the client are what fit
  // the door's queue and the socket, and the last one of each kind.
  const std::string got = ClientReceives();
  EXPECT_LT(got.size(), 600'000u);
  ASSERT_GE(got.size(), 6u);
  const std::string last = got.substr(got.size() - 6);
  EXPECT_TRUE(last == Iac(kWont, 24) + Iac(kDont, 24) || last == Iac(kDont, 24) + Iac(kWont, 24));
}

TEST_F(TelnetLine, WindowSizeComesFromNaws) {
  ClientReceives(18);
  EXPECT_FALSE(port->WindowSize());
  ClientSends(Iac(kWill, kNaws) + "\xff\xfa\x1f\x00\x84\x00\x32\xff\xf0"s);
  DoorReads(1);
  ASSERT_TRUE(port->WindowSize());
  EXPECT_EQ(*port->WindowSize(), (ScreenSize{.rows = 50, .cols = 132}));
}

TEST_F(TelnetLine, OutputDoublesIacAndKeepsCrApartOutsideBinary) {
  ClientReceives(18);
  port->PutString("a\xff" "b\r\nc\rd");
  port->PutChar(0xFF);
  port->PutChar('\r');
  port->PutChar('e');
  EXPECT_EQ(ClientReceives(15), "a\xff\xff" "b\r\nc\r\0d\xff\xff\r\0e"s);
}

TEST_F(TelnetLine, BinaryModePassesEveryByteButIac) {
  ClientReceives(18);
  ClientSends(Iac(kDo, kBinary) + Iac(kWill, kBinary));
  DoorReads(1);
  ASSERT_TRUE(port->BinaryOut());
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  port->PutString(all);
  std::string expected = all;
  expected.insert(expected.end() - 1, '\xff');
  EXPECT_EQ(ClientReceives(257), expected);
  // From the client, CR NUL is two bytes of data now.
  ClientSends(std::string("\r\0\xff\xff", 4));
  EXPECT_EQ(DoorReads(3), std::string("\r\0\xff", 3));
}

TEST_F(TelnetLine, HangUpIsLostCarrier) {
  ClientReceives(18);
  ClientSends("x");
  close(client_);
  client_ = -1;
  EXPECT_EQ(DoorReads(1), "x");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (port->Carrier() && std::chrono::steady_clock::now() < until) port->WaitEvent(100ms);
  EXPECT_FALSE(port->Carrier());
}

}  // namespace
}  // namespace mx
