#include "transfer_run.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "support/peer_process.h"
#include "support/temp_dir.h"
#include "protocols/xmodem.h"
#include "protocols/ymodem.h"
#include "protocols/zmodem.h"

namespace mx::test {
namespace fs = std::filesystem;

const std::vector<Receiver>& Receivers() {
  static const std::vector<Receiver> all = {
      {"rx_crc", ProtocolType::Xmodem, {"rx", "-c", "-q", "OUT"}, "OUT", true},
      {"rx_sum", ProtocolType::Xmodem, {"rx", "-q", "OUT"}, "OUT", true},
      {"rb", ProtocolType::Ymodem, {"rb", "-y", "-q"}, "", false},
      {"rz", ProtocolType::Zmodem, {"rz", "-y", "-q"}, "", false},
  };
  return all;
}

const Receiver& ReceiverFor(const std::string& label) {
  for (const auto& r : Receivers())
    if (label == r.label) return r;
  throw std::runtime_error("no receiver " + label);
}

std::unique_ptr<LineSender> MakeSender(ProtocolType protocol, Port& port) {
  switch (protocol) {
    case ProtocolType::Xmodem: return std::make_unique<XmodemSender>(port, SystemClock());
    case ProtocolType::Ymodem: return std::make_unique<YmodemSender>(port, SystemClock());
    default: return std::make_unique<ZmodemSender>(port, SystemClock());
  }
}

std::string TestContent(std::size_t size, std::uint32_t seed) {
  std::string s(size, '\0');
  std::mt19937 rng(seed);
  for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
  static const unsigned char kTricky[] = {'@', '\r', 0x18, 0x18, 0x10, 0x11, 0x13, 0x90, 0x91,
                                          0x93, 0x98, 0xC0, 0x8D, '@', 0x8D, 0x7F, 0xFF, 0x00,
                                          '*', '*', 0x18, 'B', 0x0D, 0x8A, 0x1A, 0x04};
  for (std::size_t i = 0; i < sizeof kTricky && i < size; ++i) s[i] = static_cast<char>(kTricky[i]);
  return s;
}

namespace {

std::optional<std::string> ReadWhole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TransferResult RunTransfer(const Receiver& rx, const std::string& content,
                           const TransferOptions& options) {
  TransferResult result;
  const TempDir send("send"), recv("recv");
  const std::string sendDir = send.str();
  const std::string recvDir = recv.str();
  const std::string sendName = "payload.bin";
  {
    std::ofstream out(fs::path(sendDir) / sendName, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  if (options.prepare) options.prepare(recvDir);

  auto line = options.relayed
                  ? TestLine::MakeRelayed(options.line, options.forward, options.back, options.seed)
                  : TestLine::Make(options.line, options.forward, options.back, options.seed);
  if (!line) return result;
  std::vector<std::string> argv = rx.argv;
  argv.insert(argv.begin() + 1, options.extraArgs.begin(), options.extraArgs.end());
  {
    PeerProcess peer(argv, line->PeerFd(), recvDir, options.peerTimeout);
    line->ClosePeerFd();
    std::unique_ptr<Port> port = options.makePort
                                     ? options.makePort(line->OurFd())
                                     : FdPort::Attach(line->OurFd(), line->OurFd(), FdPort::Ownership::Borrowed);
    if (!port) {
      ADD_FAILURE() << "cannot attach the port";
      return result;
    }
    auto sender = MakeSender(rx.protocol, *port);
    sender->SetFileName(sendDir + "/" + sendName);
    if (options.setup) options.setup(*sender, *line, peer);
    const auto t0 = std::chrono::steady_clock::now();
    result.status = sender->Transmit();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    result.bytesReported = sender->BytesTransferred();
    result.errors = sender->TotalErrors();
    // The receiver gets a moment to finish writing and leave.
    result.peerExit = peer.Wait(options.peerWait);
    result.peerLog = peer.Log();
    if (line->Relay()) {
      result.counts = line->Relay()->Counts();
      result.forwardTail = line->Relay()->ForwardTail();
      result.backTail = line->Relay()->BackTail();
    }
    port.reset();
    line.reset();
    if (result.peerExit) {
      // Everything the receiver started must be gone once it exited.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (peer.GroupAlive() && std::chrono::steady_clock::now() < until) usleep(20000);
      result.peerGroupLeft = peer.GroupAlive();
    }
    peer.Kill();
    result.peerGroupLeft = result.peerGroupLeft || peer.GroupAlive();
  }
  const std::string outName = rx.outName.empty() ? sendName : rx.outName;
  result.received = ReadWhole(fs::path(recvDir) / outName);
  return result;
}

::testing::AssertionResult SameFile(const Receiver& rx, const std::string& sent,
                                    const std::optional<std::string>& got) {
  if (!got) return ::testing::AssertionFailure() << "nothing received";
  std::string expect = sent;
  if (rx.padded) {
    // rx keeps whole 128-byte blocks: the file, then 0x1A up to the block end.
    expect.resize((sent.size() + 127) / 128 * 128, '\x1A');
  }
  if (got->size() != expect.size())
    return ::testing::AssertionFailure() << "received " << got->size() << " bytes, expected "
                                         << expect.size();
  for (std::size_t i = 0; i < expect.size(); ++i)
    if ((*got)[i] != expect[i])
      return ::testing::AssertionFailure() << "first difference at byte " << i;
  return ::testing::AssertionSuccess();
}

}  // namespace mx::test
