#pragma once
// A download through the real door into a real receiver on the caller's
// side of the line: the door on the caller's pty as a BBS runs it, and,
// once the door says "Start your download", the line handed to rz, rb, rx,
// gkermit or C-Kermit in a directory of its own.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "door/records/user_record.h"
#include "e2e/door/door_visit.h"
#include "support/line_relay.h"
#include "support/peer_process.h"
#include "support/pty_pair.h"

namespace mx::test {

inline constexpr const char* kStartDownload = "Start your download of";
inline constexpr const char* kProtocolPrompt = "Protocol: [";
inline constexpr const char* kFormatChoice = "Your choice?";
inline constexpr const char* kDownloadEditMenu = "[D]ownload (Enter)?";
inline constexpr const char* kTransferOk = "File transfer successful.";
inline constexpr const char* kTransferFailed = "File transfer failed.";

// `size` bytes of every value, the same for the same seed: data a
// protocol must carry whole, escapes and all.
inline std::string NoiseBytes(std::size_t size, std::uint32_t seed) {
  std::string s(size, '\0');
  std::uint32_t x = seed;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

// The caller's program at the far end of the line.
class CallerReceiver {
 public:
  // `terminal`: the receiver gets a pty of its own as controlling terminal
  // (C-Kermit needs one), else one end of a socket pair. `relay`: what the
  // door sends passes a LineRelay with these faults on its way.
  CallerReceiver(DoorSession& session, const std::vector<std::string>& argv, const fs::path& dir,
                 bool terminal = false, std::size_t bytesPerMs = 0, std::chrono::seconds timeout = std::chrono::minutes(2),
                 std::optional<LineFaults> relay = std::nullopt)
      : session_(session) {
    int peerEnd = -1;
    if (terminal) {
      PtyPair pty(PtyPair::Mode::Raw);
      if (!pty.ok()) throw std::runtime_error("no pseudo-terminal");
      ours_ = pty.ReleaseMaster();
      peerEnd = pty.ReleaseSlave();
    } else {
      int sv[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) throw std::runtime_error("socketpair");
      ours_ = sv[0];
      peerEnd = sv[1];
    }
    peer_ = std::make_unique<PeerProcess>(argv, peerEnd, dir.string(), timeout, terminal);
    close(peerEnd);
    if (relay) {
      int sv[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) throw std::runtime_error("socketpair");
      relay_ = std::make_unique<LineRelay>(sv[1], ours_, *relay, LineFaults{}, 1);
      ours_ = sv[0];
    }
    session_.AttachPeer(ours_, bytesPerMs);
  }
  ~CallerReceiver() {
    peer_.reset();
    session_.DetachPeer();
    relay_.reset();
    if (ours_ >= 0) close(ours_);
  }
  CallerReceiver(const CallerReceiver&) = delete;
  CallerReceiver& operator=(const CallerReceiver&) = delete;

  PeerProcess& peer() { return *peer_; }
  LineRelay* relay() { return relay_.get(); }
  // Waits for the receiver to leave and the line to be the caller's again.
  std::optional<int> Wait(std::chrono::milliseconds wait = std::chrono::minutes(1)) {
    auto st = peer_->Wait(wait);
    for (int i = 0; i < 500 && session_.PeerAttached(); ++i) usleep(10000);
    return st;
  }

 private:
  DoorSession& session_;
  int ours_ = -1;
  std::unique_ptr<PeerProcess> peer_;
  std::unique_ptr<LineRelay> relay_;
};

class DownloadVisit : public DoorVisit {
 protected:
  void SetUp() override {
    DoorVisit::SetUp();
    inbox = node.path() / "inbox";
    fs::create_directories(inbox);
  }

  // Every caller profile may download unless a test says otherwise.
  static VisitOptions Downloader(VisitOptions o = {}) {
    auto more = o.configure;
    o.configure = [more](DoorConfig& c) {
      c.downloadLevels.Set(0);
      if (more) more(c);
    };
    return o;
  }

  // From the menu: D, Enter at the edit menu (download), `format` at the
  // format menu, then the protocol question.
  void DownloadUpToProtocol(const std::string& format = "\r") {
    Answer("D\r", kDownloadEditMenu);
    Answer("\r", kFormatChoice);
    Answer(format, kProtocolPrompt);
  }

  // D with the marks as they are, Enter at the edit menu, `format`, ZMODEM
  // into rz; the transfer done and the caller back at the menu.
  void DownloadIntoRz(const std::string& format) {
    DownloadUpToProtocol(format);
    auto rz = Receive("Z", {"rz", "-y", "-q"});
    ASSERT_EQ(rz->Wait(), 0) << rz->peer().Log();
    ASSERT_TRUE(WaitSeen(kTransferOk)) << Seen();
    ASSERT_TRUE(WaitSeen(kMenuPrompt)) << Seen();
  }

  // Picks the protocol and hands the line to the receiver as soon as the
  // door tells the caller to start it.
  std::unique_ptr<CallerReceiver> Receive(const std::string& key, const std::vector<std::string>& argv,
                                          bool terminal = false, std::size_t bytesPerMs = 0,
                                          std::optional<LineFaults> relay = std::nullopt) {
    Type(key);
    EXPECT_TRUE(WaitSeen(kStartDownload)) << Seen();
    return std::make_unique<CallerReceiver>(*session, argv, inbox, terminal, bytesPerMs, std::chrono::minutes(2), relay);
  }

  UserRecord ReadUserRecord() {
    const std::string bytes = node.Read("USERREC.BIN");
    std::array<std::uint8_t, kUserRecordBytes> raw{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), raw.size()), raw.begin());
    return UserRecord::Decode(raw);
  }

  void WriteUserRecord() {
    UserRecord r;
    r.filesToday = 2;
    r.totalDownloads = 10;
    r.totalDownloadK = 100;
    r.downloadKToday = 5;
    const auto bytes = r.Encode();
    node.Write("USERREC.BIN", std::string(bytes.begin(), bytes.end()));
  }

  fs::path inbox;
};

}  // namespace mx::test
