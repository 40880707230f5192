#pragma once
// One download to a real receiver: the file written in a temp directory, the
// receiver started in another, our sender on the given line, and what
// arrived read back.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/fd_port.h"
#include "protocols/line_sender.h"
#include "support/test_line.h"

namespace mx::test {

struct Receiver {
  const char* label;
  ProtocolType protocol;
  std::vector<std::string> argv;
  // The name the file lands under ("" = the name we send).
  std::string outName;
  // rx pads to a multiple of 128 with 0x1A.
  bool padded = false;
};

// rx -c, rx (checksum), rb, rz.
const std::vector<Receiver>& Receivers();
const Receiver& ReceiverFor(const std::string& label);

std::unique_ptr<LineSender> MakeSender(ProtocolType protocol, Port& port);

// Bytes of `size` from a fixed seed, with the byte runs a ZMODEM sender must
// escape ("@" CR, ZDLE, XON/XOFF and their high-bit forms) near the start.
std::string TestContent(std::size_t size, std::uint32_t seed = 7);

struct TransferOptions {
  LineKind line = LineKind::SocketPair;
  bool relayed = false;  // force a relay (counting, cutting, faults)
  LineFaults forward;
  LineFaults back;
  std::uint32_t seed = 1;
  std::chrono::seconds peerTimeout{60};  // before `timeout` kills the receiver
  // Applied to the sender before Transmit (timeouts, abort hook ...).
  std::function<void(LineSender&, TestLine&, class PeerProcess&)> setup;
  // Runs in the receiver's directory before it starts (crash-recovery files).
  std::function<void(const std::string& dir)> prepare;
  std::vector<std::string> extraArgs;
  // The port our sender talks through, made on the line's descriptor (not
  // owned); unset: an FdPort on it. Lets a test put a protocol layer (a
  // telnet connection, say) between the sender and the receiver.
  std::function<std::unique_ptr<Port>(int lineFd)> makePort;
  // How long the receiver may take to leave after Transmit returned; then
  // the test ends its process group.
  std::chrono::milliseconds peerWait = std::chrono::seconds(30);  // only a receiver that does not end waits it out
};

struct TransferResult {
  std::optional<TransferStatus> status;  // none until sent
  double seconds = 0;  // Transmit alone
  std::optional<int> peerExit;  // empty: still running, ended by the test
  bool peerGroupLeft = false;  // a process of the receiver's group survived
  std::optional<std::string> received;
  std::string peerLog;
  std::int64_t bytesReported = 0;
  int errors = 0;
  RelayCounts counts;
  std::string forwardTail, backTail;  // the relay's last bytes each way
};

TransferResult RunTransfer(const Receiver& rx, const std::string& content,
                           const TransferOptions& options = {});

// Checks what arrived against what was sent, allowing rx's padding.
::testing::AssertionResult SameFile(const Receiver& rx, const std::string& sent,
                                    const std::optional<std::string>& got);

}  // namespace mx::test
