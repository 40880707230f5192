#pragma once
// The caller's line on Linux file descriptors: a socket, a pty slave, a serial
// device or a pipe pair (separate read and write descriptors, as for standard
// input and output).
//
// The port keeps its own queues (kPortOutQueueSize out, kPortInQueueSize in)
// and moves bytes with non-blocking I/O on every call, so the door stays
// single-threaded. Carrier is DCD where the descriptor has modem lines
// (a serial device); elsewhere it is present until the line hangs up: end of
// input, POLLHUP/POLLERR, EIO or EPIPE.
//
// Opening a port ignores SIGPIPE for the whole process (a peer that leaves
// must show as lost carrier, not kill the door). The door does it first
// thing at start-up as well (InstallEndSignalHandlers, platform/end_signal.h),
// and socket writes pass MSG_NOSIGNAL besides.
//
// A tty line is put into raw mode (no echo, no signals, no IEXTEN, no
// software flow control, no CR/LF mapping, 8 data bits) and its settings are
// restored when the port is destroyed. Every descriptor of the line is
// close-on-exec while the port has it. The open file description of a
// borrowed descriptor (often shared with the BBS) is never made
// non-blocking when it can be avoided, so even a crash leaves it as it was.
#include <termios.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/port.h"
#include "platform/result.h"

namespace mx {

// PutChar and PutString hand output to the line once this much is queued;
// less waits for the next call of any other member (each of them moves it).
inline constexpr std::size_t kPortWriteBatch = 512;

// A byte ring of fixed capacity.
template <std::size_t N>
class ByteRing {
 public:
  std::size_t size() const { return size_; }
  std::size_t free() const { return N - size_; }
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == N; }
  void clear() { head_ = size_ = 0; }
  void push(std::uint8_t c) {
    buf_[(head_ + size_) % N] = c;
    ++size_;
  }
  // Copies as much of `bytes` as fits; returns how many were taken.
  std::size_t push(std::string_view bytes) {
    std::size_t n = bytes.size() < free() ? bytes.size() : free();
    if (n == 0) return 0;
    std::size_t tail = (head_ + size_) % N;
    std::size_t first = n < N - tail ? n : N - tail;
    std::memcpy(buf_.data() + tail, bytes.data(), first);
    std::memcpy(buf_.data(), bytes.data() + first, n - first);
    size_ += n;
    return n;
  }
  std::uint8_t pop() {
    std::uint8_t c = buf_[head_];
    head_ = (head_ + 1) % N;
    --size_;
    return c;
  }
  // The longest run of queued bytes that lies contiguous in memory.
  std::string_view front_run() const {
    std::size_t n = size_ < N - head_ ? size_ : N - head_;
    return {reinterpret_cast<const char*>(buf_.data()) + head_, n};
  }
  void drop_front(std::size_t n) {
    head_ = (head_ + n) % N;
    size_ -= n;
  }
  // Free space contiguous after the tail, to read into directly.
  std::uint8_t* tail_run(std::size_t& n) {
    std::size_t tail = (head_ + size_) % N;
    n = tail >= head_ ? N - tail : head_ - tail;
    if (full()) n = 0;
    return buf_.data() + tail;
  }
  void commit_tail(std::size_t n) { size_ += n; }

 private:
  std::array<std::uint8_t, N> buf_{};
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

class FdPort final : public Port {
 public:
  // How the port came to its descriptors, which decides what it undoes.
  enum class Ownership {
    Borrowed,  // inherited descriptors: restored, left open
    Owned,     // opened by the port: restored and closed
  };

  // A port on existing descriptors (the same one twice for a socket or tty).
  // Refuses (empty) only when a descriptor is not open.
  static std::unique_ptr<FdPort> Attach(int readFd, int writeFd, Ownership own,
                                        Clock& clock = SystemClock());

  // Serial settings for a device line.
  struct LineSettings {
    std::uint32_t rate = 0;  // bits a second; 0 keeps the device's speed
    int dataBits = 8;        // 5..8; no parity, 1 stop bit
    bool hardwareFlow = true;  // RTS/CTS
  };

  // Opens a serial device (without becoming its controlling process and
  // without waiting for DCD), raw, at the given settings. Settings the device
  // refuses (a pty has no speed or modem lines) are skipped. The error
  // names the path and the reason.
  [[nodiscard]] static Result<std::unique_ptr<FdPort>> OpenDevice(const std::string& path,
                                                                  const LineSettings& settings,
                                                                  Clock& clock = SystemClock());

  ~FdPort() override;
  FdPort(const FdPort&) = delete;
  FdPort& operator=(const FdPort&) = delete;

  void PutChar(std::uint8_t c) override;
  void PutString(std::string_view bytes) override;
  bool CharReady() override;
  int GetChar() override;
  std::size_t OutBufferUsed() override;
  void Poll() override;
  bool WaitEvent(std::chrono::milliseconds timeout, std::size_t room = 0) override;
  void Drain(std::chrono::milliseconds limit) override;
  void FlushInput() override;
  void DiscardOutput() override { out_.clear(); }
  bool Carrier() override;

  // Received bytes waiting in the port's own queue.
  std::size_t InBufferUsed() const { return in_.size(); }
  // True when the descriptor reports modem lines, so carrier is DCD.
  bool HasModemLines() const { return modemLines_; }
  bool IsTty() const { return tty_; }
  // The descriptors the port reads and writes (its own copies where it
  // opened the line again).
  int ReadFd() const { return rfd_; }
  int WriteFd() const { return wfd_; }

 private:
  FdPort(int readFd, int writeFd, Ownership own, Clock& clock);
  Result<void> Setup();
  void ApplySerial(const LineSettings& settings);
  void Pump();
  void ReadSome();
  void WriteSome();
  void CheckHangup();
  void HangUp();
  // Waits in poll() for the line to become readable or writable.
  void WaitIo(std::chrono::milliseconds timeout, bool wantRead, bool wantWrite);

  // A descriptor as the port found it, and what the port did to it.
  struct SavedFd {
    int fd = -1;
    int fdFlags = 0;
    int statusFlags = 0;
    int reopened = -1;          // our own description of the same file, or -1
    bool statusChanged = false;  // O_NONBLOCK set on the shared description
  };
  Result<void> Prepare(int& fd, SavedFd& saved, bool& isSocket);

  int rfd_;
  int wfd_;
  Ownership own_;
  Clock& clock_;
  bool hung_ = false;
  bool readSocket_ = false;
  bool writeSocket_ = false;
  bool tty_ = false;
  bool modemLines_ = false;
  int ttyFd_ = -1;
  std::optional<termios> savedTermios_;
  SavedFd savedRead_;
  SavedFd savedWrite_;
  ByteRing<kPortOutQueueSize> out_;
  ByteRing<kPortInQueueSize> in_;
};

// Which line the caller is on, from the MXPORT variable:
//   unset, empty or "stdio"  standard input and output
//   "fd:N"                   inherited descriptor N, both ways
//   "telnet", "telnet:fd:N"  the same two, with a telnet client at the far
//                            end (TelnetPort, platform/telnet_port.h)
//   anything else            the path of a serial device
struct LineChoice {
  enum class Kind { Stdio, Device, Fd };
  Kind kind = Kind::Stdio;
  std::string device;
  int fd = -1;
  bool telnet = false;
};

// Parses an MXPORT value (nullptr = unset). An error for a malformed "fd:"
// form, saying what is wrong with it.
[[nodiscard]] Result<LineChoice> ParseLineChoice(const char* mxport);

// Opens the chosen line. Device settings apply only to the device form; the
// other forms keep what the BBS set up and are only made raw. The error
// says why the line could not be opened.
[[nodiscard]] Result<std::unique_ptr<FdPort>> OpenCallerLine(const LineChoice& choice,
                                                             const FdPort::LineSettings& settings,
                                                             Clock& clock = SystemClock());

// True when the sysop's local screen and keyboard may be the door's own
// terminal: never while the caller is on standard input and output, or on
// a descriptor that leads where standard output does.
bool LocalConsoleMayUseTerminal(const LineChoice& choice);

// True when descriptors `a` and `b` lead to the same file: one terminal,
// socket, pipe or device, however each was opened or duplicated.
bool SameOpenFile(int a, int b);

// termios speed constant for a rate in bits a second; nullopt when the
// system has no such speed.
std::optional<speed_t> SpeedForRate(std::uint32_t rate);

}  // namespace mx
