#include "protocols/line_sender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <optional>

namespace mx {
namespace {

constexpr std::size_t kCacheSize = 64 * 1024;
constexpr std::uint8_t kBackspace = 0x08;

using std::chrono::milliseconds;

// A wait of `left` for the port: at least a millisecond, at most `most`.
milliseconds PortWait(Clock::duration left, milliseconds most) {
  return std::clamp(std::chrono::floor<milliseconds>(left), milliseconds(1), most);
}

}  // namespace

LineSender::LineSender(Port& port, Clock& clock) : port_(port), clock_(clock) {}

LineSender::~LineSender() { CloseFile(); }

TransferStatus LineSender::Transmit() {
  // One file at a time: a status procedure or hook never starts the
  // transfer again while it runs.
  assert(!running_);
  position_ = 0;
  errors_ = 0;
  status_ = TransferStatus::Ok;
  stopStatus_ = TransferStatus::Ok;
  blockNumber_ = -1;
  start_ = clock_.Now();
  nextStopCheck_ = start_;
  nextProgress_ = start_;
  running_ = true;
  // Opened first, so the starting report already knows the file's size.
  const bool opened = OpenFile();
  ReportStatus(true, false);

  const TransferStatus result = opened ? Run() : TransferStatus::FileError;
  if (result != TransferStatus::Ok) AbandonTransfer(result);
  CloseFile();
  status_ = result;
  end_ = clock_.Now();
  running_ = false;
  ReportStatus(false, true);
  return result;
}

void LineSender::AbandonTransfer(TransferStatus result) {
  assert(result != TransferStatus::Ok);
  // A receiver that cancelled or skipped, or a line without carrier, needs
  // nothing.
  if (result != TransferStatus::CancelledByPeer && result != TransferStatus::CarrierLost &&
      result != TransferStatus::SkippedByPeer && port_.Carrier())
    SendCancel();
}

Ticks LineSender::ElapsedTicks() const {
  return TickCount(running_ ? clock_.Now() : end_) - TickCount(start_);
}

std::int64_t LineSender::BlockNumber() const {
  if (blockNumber_ >= 0) return blockNumber_;
  return blockSize_ > 0 ? (position_ + blockSize_ - 1) / blockSize_ : 0;
}

std::chrono::seconds LineSender::EstimatedTime(std::int64_t bytes) const {
  if (bytes <= 0) return std::chrono::seconds(0);
  const double rate = ActualRate() ? ActualRate() : 1;
  return std::chrono::seconds(static_cast<std::int64_t>(std::ceil(static_cast<double>(bytes) * Overhead() / rate)));
}

bool LineSender::Stopped(bool force, bool inputWaiting) {
  if (stopStatus_ != TransferStatus::Ok) return true;
  const Clock::time_point now = clock_.Now();
  if (!force && now < nextStopCheck_) return false;
  nextStopCheck_ = now + kTick;
  // The door's hook answers true for a local Ctrl-X and for a lost carrier;
  // the port tells the two apart. What the receiver sent before it hung up
  // (the last ACK, its ZFIN) is still read first.
  if (!port_.Carrier()) {
    if (inputWaiting) return false;
    stopStatus_ = TransferStatus::CarrierLost;
  } else if (UserAborted()) {
    stopStatus_ = port_.Carrier() ? TransferStatus::CancelledByUs : TransferStatus::CarrierLost;
  }
  return stopStatus_ != TransferStatus::Ok;
}

int LineSender::GetByte(Clock::duration timeout) {
  // kStopped always comes with the reason in StopStatus(), which the
  // callers end the transfer with: it is never Ok.
  if (port_.CharReady()) {
    if (Stopped(false, true)) return kStopped;
    return port_.GetChar();
  }
  const Clock::time_point deadline = clock_.Now() + timeout;
  for (;;) {
    if (port_.CharReady()) return port_.GetChar();
    if (Stopped()) return kStopped;
    const Clock::duration left = deadline - clock_.Now();
    if (left <= Clock::duration::zero()) return kTimedOut;
    // Short waits so the abort hook is looked at several times a second.
    port_.WaitEvent(PortWait(left, milliseconds(100)));
  }
}

bool LineSender::Send(std::string_view bytes) {
  const bool sent = SendAll(bytes);
  // The callers end the transfer with StopStatus() when nothing more can
  // be sent: a failed send always has its reason there.
  assert(sent || stopStatus_ != TransferStatus::Ok);
  return sent;
}

bool LineSender::SendAll(std::string_view bytes) {
  Clock::time_point lastProgress = clock_.Now();
  // An abort in the middle of a frame still lets the frame go out whole
  // (if the line takes it soon), so the cancel that follows is not taken
  // for the rest of a block.
  std::optional<Clock::time_point> graceEnd;
  while (!bytes.empty()) {
    if (!graceEnd && Stopped()) {
      if (StopStatus() == TransferStatus::CarrierLost) return false;
      graceEnd = clock_.Now() + std::chrono::seconds(2);
    }
    if (graceEnd && clock_.Now() > *graceEnd) return false;
    std::size_t room = port_.OutBufferFree();
    if (room == 0) {
      port_.Poll();
      room = port_.OutBufferFree();
    }
    if (room == 0) {
      if (clock_.Now() - lastProgress > responseTimeout_) {
        if (stopStatus_ == TransferStatus::Ok) stopStatus_ = TransferStatus::Timeout;
        return false;
      }
      if (!port_.Carrier()) {
        stopStatus_ = TransferStatus::CarrierLost;
        return false;
      }
      const std::size_t want = std::min<std::size_t>(bytes.size(), kPortOutQueueSize / 4);
      // WaitEvent also returns at once while unread input waits; do not spin.
      if (port_.WaitEvent(milliseconds(50), want) && port_.OutBufferFree() == 0) clock_.Sleep(milliseconds(1));
      continue;
    }
    const std::size_t n = std::min(room, bytes.size());
    port_.PutString(bytes.substr(0, n));
    bytes.remove_prefix(n);
    lastProgress = clock_.Now();
  }
  port_.Poll();
  return !graceEnd;
}

int LineSender::Purge(Clock::duration quiet, Clock::duration limit) {
  const Clock::time_point end = clock_.Now() + limit;
  int cans = 0;
  while (clock_.Now() < end) {
    const int c = GetByte(quiet);
    if (c < 0) break;
    cans = c == kCan ? cans + 1 : 0;
  }
  return cans;
}

void LineSender::SendCancel() {
  std::string cancel(8, static_cast<char>(kCan));
  cancel.append(8, static_cast<char>(kBackspace));
  // Behind a queue that a dead receiver never empties the cancel cannot go
  // out; wait a little for room, never block on it.
  const Clock::time_point end = clock_.Now() + std::chrono::seconds(2);
  while (port_.OutBufferFree() < cancel.size() && port_.Carrier() && clock_.Now() < end)
    if (port_.WaitEvent(milliseconds(50), cancel.size())) port_.FlushInput();
  // A receiver that has just been sent a block may throw away what arrives
  // with it; the cancel waits until the block is out and answered (the line
  // quiet for a moment), so it comes on its own.
  port_.Drain(std::chrono::seconds(1));
  const Clock::time_point quietBy = clock_.Now() + std::chrono::seconds(1);
  Clock::time_point lastInput = clock_.Now();
  while (clock_.Now() < quietBy && clock_.Now() - lastInput < 3 * kTick && port_.Carrier()) {
    if (port_.WaitEvent(milliseconds(20))) {
      while (port_.GetChar() >= 0) {
      }
      lastInput = clock_.Now();
    }
  }
  // Once more a moment later: a receiver busy with its disk or purging its
  // input may have missed the first.
  for (int round = 0; round < 2 && port_.Carrier(); ++round) {
    if (round > 0) clock_.Sleep(milliseconds(300));
    if (port_.OutBufferFree() >= cancel.size()) port_.PutString(cancel);
    port_.Drain(std::chrono::seconds(2));
  }
}

std::string LineSender::SendName() const {
  const std::string& path = FileName();
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void LineSender::Progress(bool force) {
  assert(running_);  // between the starting report and the ending one
  const Clock::time_point now = clock_.Now();
  if (!force && now < nextProgress_) return;
  nextProgress_ = now + kTick;
  ReportStatus(false, false);
}

bool LineSender::OpenFile() {
  CloseFile();
  fd_.Reset(::open(FileName().c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd_.valid()) return false;
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    CloseFile();
    return false;
  }
  fileSize_ = st.st_size;
  fileMtime_ = st.st_mtime;
  cache_.resize(kCacheSize);
  cacheSize_ = 0;
  return true;
}

void LineSender::CloseFile() {
  fd_.Reset();
}

long LineSender::ReadAt(std::int64_t offset, std::uint8_t* buf, std::size_t size) {
  if (!fd_.valid() || offset < 0) return -1;
  std::size_t done = 0;
  while (done < size) {
    const std::int64_t at = offset + static_cast<std::int64_t>(done);
    if (at >= cacheOffset_ && at < cacheOffset_ + static_cast<std::int64_t>(cacheSize_)) {
      const std::size_t from = static_cast<std::size_t>(at - cacheOffset_);
      const std::size_t n = std::min(size - done, cacheSize_ - from);
      std::copy_n(cache_.data() + from, n, buf + done);
      done += n;
      continue;
    }
    ssize_t got;
    do {
      got = ::pread(fd_.get(), cache_.data(), cache_.size(), at);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return -1;
    cacheOffset_ = at;
    cacheSize_ = static_cast<std::size_t>(got);
    if (got == 0) break;
  }
  return static_cast<long>(done);
}

}  // namespace mx
