#pragma once
// What the XMODEM, YMODEM, ZMODEM and Kermit senders share: the file being sent, the
// counters the status window reads, waiting for bytes with a deadline while
// watching the abort hook and the carrier, queuing output without ever
// blocking on a receiver that stopped reading, and the cancel sequence.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/owned_fd.h"
#include "platform/port.h"
#include "protocols/file_transfer.h"

namespace mx {

class LineSender : public FileTransfer {
 public:
  LineSender(Port& port, Clock& clock);
  ~LineSender() override;
  LineSender(const LineSender&) = delete;
  LineSender& operator=(const LineSender&) = delete;

  // How long to wait for each answer from the receiver, how many times one
  // step is tried before the transfer gives up, and how long the receiver
  // may take to start at all.
  void SetResponseTimeout(Clock::duration t) {
    responseTimeout_ = std::max(t, kTick);
    responseTimeoutSet_ = true;
  }
  void SetRetryLimit(int n) { retryLimit_ = n > 0 ? n : 1; }
  void SetStartTimeout(Clock::duration t) { startTimeout_ = std::max(t, kTick); }
  Clock::duration ResponseTimeout() const { return responseTimeout_; }
  int RetryLimit() const { return retryLimit_; }
  Clock::duration StartTimeout() const { return startTimeout_; }
  // False while the response timeout is the default (a protocol whose
  // receiver names its own timeout then takes the receiver's).
  bool ResponseTimeoutSet() const { return responseTimeoutSet_; }

  TransferStatus Transmit() final;

  std::int64_t BytesTransferred() const override { return position_; }
  std::int64_t BytesRemaining() const override {
    return fileSize_ > position_ ? fileSize_ - position_ : 0;
  }
  Ticks ElapsedTicks() const override;
  int BlockSize() const override { return blockSize_; }
  std::int64_t BlockNumber() const override;
  int TotalErrors() const override { return errors_; }
  TransferStatus Status() const override { return status_; }

 protected:
  // Results of GetByte besides a byte value.
  static constexpr int kTimedOut = -1;
  static constexpr int kStopped = -2;  // abort hook or carrier: see StopStatus()

  static constexpr std::uint8_t kCan = 0x18;

  // The protocol itself, after the file is open.
  virtual TransferStatus Run() = 0;
  // Bytes of protocol overhead per data byte, for the time estimate.
  virtual double Overhead() const = 0;
  // Tells a receiver that may still be listening that nothing more comes,
  // after Run ended with `result` (never TransferStatus::Ok). The default sends the
  // cancel sequence unless the receiver ended the transfer itself or the
  // carrier is gone.
  virtual void AbandonTransfer(TransferStatus result);
  std::chrono::seconds EstimatedTime(std::int64_t bytes) const override;

  // The next received byte, waiting at most `timeout`.
  int GetByte(Clock::duration timeout);
  // True when the abort hook or the carrier says stop (checked at most once
  // a tick unless forced); the reason is then in StopStatus(). A lost
  // carrier does not stop a reader while received bytes still wait.
  bool Stopped(bool force = false, bool inputWaiting = false);
  TransferStatus StopStatus() const { return stopStatus_; }

  // Queues bytes, waiting for room in the port's queue; false when the
  // transfer must stop (StopStatus()) or the line took nothing for a whole
  // response timeout (TransferStatus::Timeout in StopStatus()).
  bool Send(std::string_view bytes);
  bool Send(const std::vector<std::uint8_t>& bytes) {
    return Send(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  // Reads and drops input until the line has been quiet for `quiet` (at
  // most `limit`). Returns the number of CAN bytes seen in a row at
  // the end, so a cancel is not lost while purging.
  int Purge(Clock::duration quiet, Clock::duration limit);

  // Sends the cancel sequence (eight CAN, eight backspaces) and lets it go out.
  void SendCancel();

  // File access. ReadAt returns the bytes read (short only at the end of the
  // file) or -1 on a read error.
  long ReadAt(std::int64_t offset, std::uint8_t* buf, std::size_t size);
  std::int64_t FileSize() const { return fileSize_; }
  std::int64_t FileMtime() const { return fileMtime_; }
  // The name sent to the receiver: the file name without its directory.
  std::string SendName() const;

  // Progress for the status window.
  void SetPosition(std::int64_t pos) {
    assert(pos >= 0);
    position_ = pos;
  }
  void SetBlockSize(int size) {
    assert(size > 0);
    blockSize_ = size;
  }
  void SetBlockNumber(std::int64_t n) {
    assert(n >= -1);
    blockNumber_ = n;
  }
  void CountError() { ++errors_; }
  // Calls the status procedure, at most once a tick unless forced.
  void Progress(bool force = false);

  Port& port_;
  Clock& clock_;

 private:
  bool OpenFile();
  void CloseFile();
  bool SendAll(std::string_view bytes);

  Clock::duration responseTimeout_ = std::chrono::seconds(10);
  bool responseTimeoutSet_ = false;
  int retryLimit_ = 10;
  Clock::duration startTimeout_ = std::chrono::seconds(60);

  OwnedFd fd_;
  std::int64_t fileSize_ = 0;
  std::int64_t fileMtime_ = 0;
  // Read-ahead cache, so a 1 KB block is not one system call.
  std::vector<std::uint8_t> cache_;
  std::int64_t cacheOffset_ = 0;
  std::size_t cacheSize_ = 0;

  std::int64_t position_ = 0;
  int blockSize_ = 128;
  std::int64_t blockNumber_ = -1;  // -1: derived from the position
  int errors_ = 0;
  TransferStatus status_ = TransferStatus::Ok;
  TransferStatus stopStatus_ = TransferStatus::Ok;
  bool running_ = false;
  Clock::time_point start_;
  Clock::time_point end_;
  Clock::time_point nextStopCheck_;
  Clock::time_point nextProgress_;
};

}  // namespace mx
