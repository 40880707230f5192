#pragma once
// The caller's line. The door and the transfer protocols talk to the caller
// through this interface only; implementations (standard input/output, a
// serial device, an inherited descriptor, test doubles) keep their own output
// queue (16414 bytes) and input queue (2048 bytes) and move bytes with
// non-blocking I/O each time they are called, so the door stays
// single-threaded and polls.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mx {

inline constexpr std::size_t kPortOutQueueSize = 16414;
inline constexpr std::size_t kPortInQueueSize = 2048;

class Port {
 public:
  virtual ~Port() = default;

  // Queue bytes for sending. When the output queue is full the call moves
  // bytes to the line until everything is queued, or until carrier is lost
  // (the rest is then dropped). A short burst may stay queued until the next
  // call of any other member (Poll, CharReady, WaitEvent, Drain ...), so a
  // sender that writes byte by byte costs no system call per byte.
  virtual void PutChar(std::uint8_t c) = 0;
  virtual void PutString(std::string_view bytes) = 0;
  // Queues as much of `bytes` as the output queue takes without waiting and
  // returns how many bytes that was: output that must never hold the caller
  // up (the door's text to a caller who stopped reading) is offered this way
  // and waited for where the time limits are watched.
  virtual std::size_t Offer(std::string_view bytes) {
    const std::size_t free = OutBufferFree();
    const std::size_t n = bytes.size() < free ? bytes.size() : free;
    PutString(bytes.substr(0, n));
    return n;
  }

  // True when a received byte waits; GetChar returns it, or -1 when none.
  virtual bool CharReady() = 0;
  virtual int GetChar() = 0;

  // Bytes queued and not yet handed to the line.
  virtual std::size_t OutBufferUsed() = 0;
  std::size_t OutBufferFree() { return kPortOutQueueSize - OutBufferUsed(); }

  // Move bytes both ways without waiting.
  virtual void Poll() = 0;

  // Block until input is waiting, output room of at least `room` bytes is
  // free (0: do not wait for room), carrier drops, or `timeout` passes.
  // Returns true when input is waiting. Lets protocol engines wait without
  // spinning.
  virtual bool WaitEvent(std::chrono::milliseconds timeout, std::size_t room = 0) = 0;

  // Send what is queued; return when empty or after `limit`.
  virtual void Drain(std::chrono::milliseconds limit) = 0;

  // Discard what has been received and not yet read.
  virtual void FlushInput() = 0;

  // Throw away what is queued and not yet handed to the line (never what
  // the line already took): a protocol going back to an earlier position
  // need not send the stale rest first.
  virtual void DiscardOutput() {}

  // Carrier present (DCD on a serial device; "not hung up" elsewhere).
  virtual bool Carrier() = 0;
};

}  // namespace mx
