#include "test_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "pty_pair.h"

namespace mx::test {
namespace {

// A pty pair: master and raw slave; false when the system has none free.
bool OpenPty(int& master, int& slave) {
  PtyPair pty(PtyPair::Mode::Raw);
  if (!pty.ok()) return false;
  master = pty.ReleaseMaster();
  slave = pty.ReleaseSlave();
  return true;
}

}  // namespace

const char* LineKindName(LineKind kind) { return kind == LineKind::Pty ? "pty" : "socket"; }

std::unique_ptr<TestLine> TestLine::Make(LineKind kind, LineFaults forward, LineFaults back,
                                         std::uint32_t seed) {
  if (kind == LineKind::SocketPair && !forward.Any() && !back.Any()) {
    std::unique_ptr<TestLine> line(new TestLine);
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
      ADD_FAILURE() << "socketpair failed";
      return nullptr;
    }
    line->ours_ = sv[0];
    line->peer_ = sv[1];
    return line;
  }
  return MakeRelayed(kind, forward, back, seed);
}

std::unique_ptr<TestLine> TestLine::MakeRelayed(LineKind kind, LineFaults forward,
                                                LineFaults back, std::uint32_t seed) {
  std::unique_ptr<TestLine> line(new TestLine);
  int relayA = -1, relayB = -1;
  if (kind == LineKind::Pty) {
    // The receiver itself is on a socket: lrzsz's programs flush their tty
    // at exit and lose their last bytes on a pty of their own.
    int s[2];
    if (!OpenPty(relayA, line->ours_) ||
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s) != 0) {
      ADD_FAILURE() << "no pseudo-terminal or socket pair available";
      return nullptr;
    }
    relayB = s[0];
    line->peer_ = s[1];
  } else {
    int s1[2], s2[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s1) != 0 ||
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s2) != 0) {
      ADD_FAILURE() << "socketpair failed";
      return nullptr;
    }
    line->ours_ = s1[0];
    relayA = s1[1];
    relayB = s2[0];
    line->peer_ = s2[1];
  }
  line->relay_ = std::make_unique<LineRelay>(relayA, relayB, forward, back, seed);
  return line;
}

void TestLine::ClosePeerFd() {
  if (peer_ >= 0) close(peer_);
  peer_ = -1;
}

TestLine::~TestLine() {
  relay_.reset();
  if (ours_ >= 0) close(ours_);
  ClosePeerFd();
}

}  // namespace mx::test
