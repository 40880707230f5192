#pragma once
// One file sent to the caller with XMODEM, YMODEM, ZMODEM or Kermit. Each
// engine keeps all its state in its object and talks to the line only through
// the Port and a Clock; the download status window reads the queries below
// and never the engine's insides.
#include <cassert>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/port.h"

namespace mx {

enum class ProtocolType { Xmodem, Ymodem, Zmodem, Kermit };

// How a transfer ended: returned by Transmit and shown by StatusText. The
// numbers are those the door has always reported.
enum class TransferStatus : int {
  Ok = 0,
  CancelledByUs = 1,      // the abort hook answered true
  CancelledByPeer = 2,    // the receiver sent its cancel
  Timeout = 3,            // the receiver stopped answering
  TooManyErrors = 4,      // retry limit reached
  CarrierLost = 5,
  FileError = 6,          // the file cannot be opened or read
  NegotiationFailed = 7,  // the receiver never started or refused the file
  SkippedByPeer = 8,      // the receiver skipped the file
};

class FileTransfer {
 public:
  using AbortCheck = std::function<bool()>;
  // Called with (transfer, starting, ending): once with starting = true,
  // regularly while sending, once with ending = true.
  using StatusProc = std::function<void(const FileTransfer&, bool starting, bool ending)>;

  virtual ~FileTransfer() = default;

  void SetAbortCheck(AbortCheck check) { abortCheck_ = std::move(check); }
  void SetStatusProc(StatusProc proc) { statusProc_ = std::move(proc); }
  // Expected characters a second on the line, for the time estimates.
  void SetActualRate(std::uint32_t cps) { actualRate_ = cps ? cps : 1; }
  void SetFileName(std::string path) { fileName_ = std::move(path); }

  // Sends the file; Ok on success.
  virtual TransferStatus Transmit() = 0;

  // Queries for the status window.
  const std::string& FileName() const { return fileName_; }
  virtual std::int64_t BytesTransferred() const = 0;
  virtual std::int64_t BytesRemaining() const = 0;
  // The BIOS ticks since the transfer started (until it ended).
  virtual Ticks ElapsedTicks() const = 0;
  virtual int BlockSize() const = 0;
  virtual std::int64_t BlockNumber() const = 0;
  virtual int TotalErrors() const = 0;
  virtual ProtocolType Type() const = 0;
  virtual std::string ProtocolName() const = 0;
  virtual TransferStatus Status() const = 0;
  std::uint32_t ActualRate() const { return actualRate_; }
  // The whole seconds (rounded up) the given byte count should take at the
  // actual rate, with the protocol's own overhead.
  virtual std::chrono::seconds EstimatedTime(std::int64_t bytes) const = 0;

  static std::string StatusText(TransferStatus status);

 protected:
  bool UserAborted() const { return abortCheck_ && abortCheck_(); }
  void ReportStatus(bool starting, bool ending) const {
    assert(!(starting && ending));  // the first report and the last are two calls
    if (statusProc_) statusProc_(*this, starting, ending);
  }

 private:
  AbortCheck abortCheck_;
  StatusProc statusProc_;
  std::uint32_t actualRate_ = 960;
  std::string fileName_;
};

}  // namespace mx
