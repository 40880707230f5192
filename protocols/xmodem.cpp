#include "protocols/xmodem.h"

#include <algorithm>
#include <cassert>

#include "platform/crc.h"

namespace mx {
namespace {

constexpr std::uint8_t kSoh = 0x01;
constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEot = 0x04;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x15;
constexpr std::uint8_t kCrcStart = 'C';
constexpr std::uint8_t kCpmEof = 0x1A;

}  // namespace

XmodemSender::XmodemSender(Port& port, Clock& clock) : LineSender(port, clock) {
  // The usual 91 ticks (five seconds); the door sets 182.
  SetResponseTimeout(std::chrono::duration_cast<Clock::duration>(Ticks(91)));
  SetBlockSize(128);
}

double XmodemSender::Overhead() const { return (128.0 + 4.0 + 1.0) / 128.0; }

TransferStatus XmodemSender::Run() {
  if (TransferStatus st = WaitStart(Clock::duration::zero()); st != TransferStatus::Ok) return st;
  if (TransferStatus st = SendData(128); st != TransferStatus::Ok) return st;
  return SendEot();
}

TransferStatus XmodemSender::WaitStart(Clock::duration limit) {
  const Clock::time_point deadline = clock_.Now() + (limit > Clock::duration::zero() ? limit : StartTimeout());
  int cans = 0;
  for (;;) {
    const Clock::duration left = deadline - clock_.Now();
    const int c = left > Clock::duration::zero() ? GetByte(left) : kTimedOut;
    if (c == kStopped) return StopStatus();
    if (c == kTimedOut) return TransferStatus::NegotiationFailed;
    if (c == kCrcStart || c == kNak) {
      crc_ = c == kCrcStart;
      return TransferStatus::Ok;
    }
    cans = c == kCan ? cans + 1 : 0;
    if (cans >= 2) return TransferStatus::CancelledByPeer;
  }
}

TransferStatus XmodemSender::SendBlock(std::uint8_t number, const std::uint8_t* data, std::size_t size,
                            std::size_t blockSize, std::uint8_t pad) {
  assert((blockSize == 128 || blockSize == 1024) && size <= blockSize);
  frame_.clear();
  frame_.push_back(blockSize == 1024 ? kStx : kSoh);
  frame_.push_back(number);
  frame_.push_back(static_cast<std::uint8_t>(255 - number));
  const std::size_t start = frame_.size();
  frame_.insert(frame_.end(), data, data + size);
  frame_.resize(start + blockSize, pad);
  if (crc_) {
    const std::uint16_t crc = Crc16Xmodem(frame_.data() + start, blockSize);
    frame_.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame_.push_back(static_cast<std::uint8_t>(crc));
  } else {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < blockSize; ++i) sum = static_cast<std::uint8_t>(sum + frame_[start + i]);
    frame_.push_back(sum);
  }

  bool onlyTimeouts = true;
  for (int attempt = 0; attempt < RetryLimit(); ++attempt) {
    if (attempt > 0) {
      CountError();
      Progress(true);
    }
    if (!Send(frame_)) return StopStatus();
    const Clock::time_point deadline = clock_.Now() + ResponseTimeout();
    int cans = 0;
    bool retry = false;
    while (!retry) {
      const Clock::duration left = deadline - clock_.Now();
      const int c = left > Clock::duration::zero() ? GetByte(left) : kTimedOut;
      if (c == kStopped) return StopStatus();
      if (c == kTimedOut) break;
      if (c == kAck) return TransferStatus::Ok;
      if (c == kNak) {
        onlyTimeouts = false;
        // Let whatever else is on its way arrive before the block goes out
        // again, so a stale answer is not taken for the next block's.
        cans = Purge(kTick, std::chrono::seconds(1));
        if (cans >= 2) return TransferStatus::CancelledByPeer;
        retry = true;
        continue;
      }
      // A "C" or NAK poll sent before the receiver saw the first block, line
      // noise and the like are ignored: only ACK, NAK and CAN CAN count.
      cans = c == kCan ? cans + 1 : 0;
      if (cans >= 2) return TransferStatus::CancelledByPeer;
    }
  }
  CountError();
  return onlyTimeouts ? TransferStatus::Timeout : TransferStatus::TooManyErrors;
}

TransferStatus XmodemSender::SendData(std::size_t bigBlock) {
  const std::int64_t size = FileSize();
  data_.resize(std::max<std::size_t>(bigBlock, 128));
  std::int64_t pos = 0;
  std::int64_t blocks = 0;
  std::uint8_t number = 1;
  while (pos < size) {
    const std::int64_t remain = size - pos;
    const std::size_t blockSize = remain > 128 ? bigBlock : 128;
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(remain, blockSize));
    const long got = ReadAt(pos, data_.data(), want);
    if (got != static_cast<long>(want)) return TransferStatus::FileError;
    SetBlockSize(static_cast<int>(blockSize));
    if (TransferStatus st = SendBlock(number, data_.data(), want, blockSize, kCpmEof); st != TransferStatus::Ok)
      return st;
    pos += static_cast<std::int64_t>(want);
    SetPosition(pos);
    SetBlockNumber(++blocks);
    ++number;
    Progress();
  }
  return TransferStatus::Ok;
}

TransferStatus XmodemSender::SendEot() {
  const std::uint8_t eot[1] = {kEot};
  const std::string_view eotBytes(reinterpret_cast<const char*>(eot), 1);
  bool onlyTimeouts = true;
  int naks = 0;
  for (int attempt = 0; attempt < RetryLimit(); ++attempt) {
    if (!Send(eotBytes)) return StopStatus();
    const Clock::time_point deadline = clock_.Now() + ResponseTimeout();
    int cans = 0;
    for (;;) {
      const Clock::duration left = deadline - clock_.Now();
      const int c = left > Clock::duration::zero() ? GetByte(left) : kTimedOut;
      if (c == kStopped) return StopStatus();
      if (c == kTimedOut) {
        CountError();
        break;
      }
      if (c == kAck) return TransferStatus::Ok;
      if (c == kNak) {
        // Many receivers answer the first EOT with NAK to be sure of it.
        onlyTimeouts = false;
        if (++naks > 1) CountError();
        break;
      }
      cans = c == kCan ? cans + 1 : 0;
      if (cans >= 2) return TransferStatus::CancelledByPeer;
    }
    Progress(true);
  }
  return onlyTimeouts ? TransferStatus::Timeout : TransferStatus::TooManyErrors;
}

}  // namespace mx
