#pragma once
// A real Kermit receiver (gkermit or C-Kermit) at the far end of the caller's
// line. Our sender gets one end of the line (a pty slave, as a BBS hands it
// to a door, or a socket); the receiver runs in its own session on its own
// pty, and the test kit's LineRelay carries bytes between the two,
// optionally dropping, corrupting and duplicating them, or going silent.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fd_port.h"
#include "support/line_relay.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace mx::test::kermit {

enum class Line { Pty, Socket };
enum class Receiver { Gkermit, CKermit, None };

struct Faults {
  double dropRate = 0;       // per byte, each direction
  double corruptRate = 0;
  double duplicateRate = 0;
  std::uint32_t seed = 1;
  // Forward this many bytes from us to the receiver, then nothing more
  // either way (the line stays open): a receiver that falls silent.
  std::int64_t silentAfter = -1;
  // Read this many bytes from us, then stop reading our line altogether:
  // our output backs up and nothing comes back.
  std::int64_t stallAfter = -1;
};

class Rig {
 public:
  // `ckermitSettings`: extra command lines for C-Kermit, before "receive".
  Rig(Line line, Receiver receiver, Faults faults = {}, std::string ckermitSettings = {});
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  Port& port() { return *port_; }
  const std::filesystem::path& dir() const { return dir_.path(); }  // the receiver's directory
  const std::filesystem::path& sendDir() const { return sendDir_.path(); }

  // Waits for the receiver to exit; its exit status, or nullopt on timeout.
  std::optional<int> WaitReceiver(std::chrono::seconds wait);
  bool ReceiverRunning();
  // Sends a signal to the receiver's process group.
  void SignalReceiver(int sig);
  // Stands in for the caller's Kermit cancelling: from now on the relay
  // either replaces everything the receiver sends with one error packet, or
  // passes the receiver's next ACK on with "X" (stop this file) as its data.
  // Packets are framed with the CRC block check both receivers negotiate.
  enum class Cancel { None, ErrorPacket, InterruptFile };
  void CancelAsReceiver(Cancel how) { cancel_ = how; }
  // Closes our line's far end and the receiver's terminal: the caller
  // hangs up.
  void HangUp() { relay_->HangUp(); }

 private:
  void StartReceiver(Receiver receiver);
  // What the receiver sends, as the caller's cancel has it arrive.
  void CancelFromReceiver(std::string& bytes);

  TempDir dir_{"k-recv"};
  TempDir sendDir_{"k-send"};
  int ours_ = -1;
  int far_ = -1;
  int peerMaster_ = -1;
  int nobody_ = -1;  // the unread end when no receiver runs
  pid_t pid_ = -1;
  std::optional<int> exit_;
  Faults faults_;
  std::string ckermitSettings_;
  std::atomic<Cancel> cancel_{Cancel::None};
  // The relay's thread's own: the cancel was passed on; the receiver's
  // bytes held until its next whole packet.
  bool cancelSent_ = false;
  std::string held_;
  std::unique_ptr<LineRelay> relay_;  // owns far_ and peerMaster_
  std::unique_ptr<FdPort> port_;
};

// Bytes of a test file: random, with long runs of one value mixed in so that
// repeat counts and the prefix characters are exercised.
// A Kermit packet with the type-3 (CRC) block check, as a receiver frames it.
std::string KermitPacket(char type, int seq, const std::string& data);

std::string TestBytes(std::size_t size, std::uint32_t seed);
std::string Sha256(const std::filesystem::path& path);

}  // namespace mx::test::kermit
