// Downloads on a telnet line: our senders talk through the door's telnet
// layer, a small telnet client of the test's own sits between it and the
// real receiver (lrzsz), undoing the telnet encoding as a caller's client
// does. Every 0xFF of the file and of the protocol's own bytes must arrive.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/telnet_port.h"
#include "transfer_run.h"

namespace mx::test {
using namespace std::chrono_literals;
namespace {

using namespace telnet;

// The caller's telnet client, reduced to its data path: it agrees to binary
// both ways, refuses every other option, drops other commands, turns IAC IAC
// back into 0xFF towards the receiver and doubles 0xFF from it.
class TelnetClientHop {
 public:
  TelnetClientHop(int telnetFd, int receiverFd) : net_(telnetFd), rx_(receiverFd) {
    thread_ = std::thread([this] { Loop(); });
  }
  ~TelnetClientHop() {
    stop_ = true;
    thread_.join();
    close(net_);
  }
  std::uint64_t Doubled() const { return doubled_; }

 private:
  void Loop() {
    while (!stop_) {
      pollfd p[2] = {{net_, POLLIN, 0}, {rx_, POLLIN, 0}};
      if (poll(p, 2, 20) <= 0) continue;
      char buf[8192];
      if (p[0].revents & (POLLIN | POLLHUP)) {
        const ssize_t n = read(net_, buf, sizeof buf);
        if (n <= 0) return;
        std::string toRx, answer;
        for (ssize_t i = 0; i < n; ++i) Decode(static_cast<std::uint8_t>(buf[i]), toRx, answer);
        WriteAll(rx_, toRx);
        WriteAll(net_, answer);
      }
      if (p[1].revents & (POLLIN | POLLHUP)) {
        const ssize_t n = read(rx_, buf, sizeof buf);
        if (n <= 0) return;
        std::string out;
        for (ssize_t i = 0; i < n; ++i) {
          out += buf[i];
          if (static_cast<std::uint8_t>(buf[i]) == kIac) out += buf[i];
        }
        WriteAll(net_, out);
      }
    }
  }
  void Decode(std::uint8_t c, std::string& data, std::string& answer) {
    switch (state_) {
      case 0:
        if (c == kIac) state_ = 1;
        else data += static_cast<char>(c);
        return;
      case 1:
        if (c == kIac) {
          data += static_cast<char>(c);
          ++doubled_;
          state_ = 0;
        } else if (c >= kWill && c <= kDont) {
          command_ = c;
          state_ = 2;
        } else if (c == kSb) {
          state_ = 3;
        } else {
          state_ = 0;
        }
        return;
      case 2: {
        const bool binary = c == kBinary;
        const std::uint8_t reply = command_ == kWill ? (binary ? kDo : kDont)
                                   : command_ == kDo ? (binary ? kWill : kWont)
                                                     : 0;
        if (reply) answer += std::string{static_cast<char>(kIac), static_cast<char>(reply), static_cast<char>(c)};
        state_ = 0;
        return;
      }
      case 3:
        if (c == kIac) state_ = 4;
        return;
      case 4:
        state_ = c == kSe ? 0 : 3;
        return;
    }
  }
  static void WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      done += static_cast<std::size_t>(n);
    }
  }

  int net_;
  int rx_;
  int state_ = 0;
  std::uint8_t command_ = 0;
  std::atomic<std::uint64_t> doubled_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The sender's port: the door's telnet layer on one end of a socket pair,
// the client hop on the other, the receiver's line behind it. No double:
// every call is the real TelnetPort's; the port owns the hop so that the
// hop stops before the transfer run closes the receiver's descriptor.
class TelnetLinePort final : public Port {
 public:
  explicit TelnetLinePort(int receiverFd) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) throw std::runtime_error("socketpair");
    hop_ = std::make_unique<TelnetClientHop>(sv[1], receiverFd);
    telnet_ = std::make_unique<TelnetPort>(FdPort::Attach(sv[0], sv[0], FdPort::Ownership::Owned));
  }
  ~TelnetLinePort() override {
    telnet_->Drain(5500ms);  // a hundred ticks
    if (doubledOut_) *doubledOut_ = hop_->Doubled();
    telnet_.reset();
    hop_.reset();
  }
  void PutChar(std::uint8_t c) override { telnet_->PutChar(c); }
  void PutString(std::string_view b) override { telnet_->PutString(b); }
  bool CharReady() override { return telnet_->CharReady(); }
  int GetChar() override { return telnet_->GetChar(); }
  std::size_t OutBufferUsed() override { return telnet_->OutBufferUsed(); }
  void Poll() override { telnet_->Poll(); }
  bool WaitEvent(std::chrono::milliseconds timeout, std::size_t room) override { return telnet_->WaitEvent(timeout, room); }
  void Drain(std::chrono::milliseconds limit) override { telnet_->Drain(limit); }
  void FlushInput() override { telnet_->FlushInput(); }
  bool Carrier() override { return telnet_->Carrier(); }

  TelnetPort& Telnet() { return *telnet_; }
  // Where the hop's count of doubled 0xFF goes when the port is done.
  void ReportDoubled(std::uint64_t* to) { doubledOut_ = to; }

 private:
  std::unique_ptr<TelnetClientHop> hop_;
  std::unique_ptr<TelnetPort> telnet_;
  std::uint64_t* doubledOut_ = nullptr;
};

class TelnetTransfer : public ::testing::TestWithParam<std::string> {};

TEST_P(TelnetTransfer, EveryByteArrives) {
  const Receiver& rx = ReceiverFor(GetParam());
  // Runs of 0xFF, and 0xFF next to the bytes the protocols escape.
  std::string content = TestContent(96 * 1024, 11);
  for (std::size_t i = 0; i < content.size(); i += 997) content.replace(i, 3, "\xff\xff\x18");
  TransferOptions opt;
  bool binary = false;
  std::uint64_t hopDoubled = 0;
  TelnetLinePort* made = nullptr;
  opt.makePort = [&](int fd) {
    auto port = std::make_unique<TelnetLinePort>(fd);
    made = port.get();
    port->ReportDoubled(&hopDoubled);
    return port;
  };
  opt.setup = [&](LineSender&, TestLine&, PeerProcess&) {
    // The client's answer to the door's binary offer is in before data.
    for (int i = 0; i < 100 && !made->Telnet().BinaryOut(); ++i) made->WaitEvent(20ms, 0);
    binary = made->Telnet().BinaryOut() && made->Telnet().BinaryIn();
  };
  const TransferResult r = RunTransfer(rx, content, opt);
  EXPECT_TRUE(binary);
  EXPECT_EQ(r.status, TransferStatus::Ok) << r.peerLog;
  EXPECT_TRUE(SameFile(rx, content, r.received));
  // The file's own 0xFF bytes went over the telnet hop doubled.
  EXPECT_GE(hopDoubled, 2u * (content.size() / 997));
}

INSTANTIATE_TEST_SUITE_P(Lrzsz, TelnetTransfer, ::testing::Values("rz", "rb", "rx_crc"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace mx::test
