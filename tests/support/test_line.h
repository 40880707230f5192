#pragma once
// The wire between a sender under test and a real receiver: a socket pair,
// or a pseudo-terminal (the sender on its slave, as the door is on a BBS
// line) whose master a LineRelay joins to the receiver's socket. A socket
// pair with faults also runs through a relay.
#include <memory>

#include "line_relay.h"

namespace mx::test {

enum class LineKind { SocketPair, Pty };
const char* LineKindName(LineKind kind);

class TestLine {
 public:
  // Empty (and the test failed) when the system refuses a pty or socket.
  static std::unique_ptr<TestLine> Make(LineKind kind, LineFaults forward = {},
                                        LineFaults back = {}, std::uint32_t seed = 1);
  // Always through a relay, so bytes can be counted and the line cut.
  static std::unique_ptr<TestLine> MakeRelayed(LineKind kind, LineFaults forward = {},
                                               LineFaults back = {}, std::uint32_t seed = 1);
  ~TestLine();
  TestLine(const TestLine&) = delete;
  TestLine& operator=(const TestLine&) = delete;

  int OurFd() const { return ours_; }
  int PeerFd() const { return peer_; }
  // Once the receiver has its copy: closing ours lets its exit show as a
  // hang-up on our side.
  void ClosePeerFd();
  LineRelay* Relay() { return relay_.get(); }

 private:
  TestLine() = default;
  int ours_ = -1;
  int peer_ = -1;
  std::unique_ptr<LineRelay> relay_;
};

}  // namespace mx::test
