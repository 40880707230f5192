// The sender for the protocol the caller chose, with the door's options.
#include "door/transfer/download_transfer.h"
#include "protocols/kermit.h"
#include "protocols/xmodem.h"
#include "protocols/ymodem.h"
#include "protocols/zmodem.h"

namespace mx {
namespace {

// XMODEM and YMODEM wait 182 ticks, about ten seconds, for each block's
// answer: a caller's program busy with its disk takes longer than the usual
// five.
constexpr auto kBlockWait = std::chrono::duration_cast<Clock::duration>(Ticks(182));

constexpr int kKermitPacket = 1024;
constexpr int kKermitWindows = 15;

}  // namespace

std::unique_ptr<FileTransfer> MakeProtocol(char key, Port& port, Clock& clock, bool escapeControls) {
  switch (key) {
    case 'X': {
      auto x = std::make_unique<XmodemSender>(port, clock);
      x->SetBlockWait(kBlockWait);
      return x;
    }
    case 'Y': {
      auto y = std::make_unique<YmodemSender>(port, clock);
      y->SetBlockWait(kBlockWait);
      return y;
    }
    case 'Z': {
      auto z = std::make_unique<ZmodemSender>(port, clock);
      z->SetEscapeControls(escapeControls);
      return z;
    }
    case 'K': {
      KermitOptions options;
      options.maxPacketLength = kKermitPacket;
      options.windowSize = kKermitWindows;
      options.prefixAllC1 = escapeControls;
      return std::make_unique<KermitSender>(port, clock, options);
    }
    default:
      return nullptr;
  }
}

}  // namespace mx
