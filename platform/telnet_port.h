#pragma once
// The caller's line as a telnet connection: a raw TCP socket (or a pipe pair)
// whose far end is a telnet client. Wraps the port that moves the bytes and
// speaks just enough of the telnet protocol (RFC 854/855) for a door:
//
//   - input: IAC commands and subnegotiations are answered or dropped, never
//     handed on as typed keys; IAC IAC is one 0xFF; outside binary mode CR
//     NUL and CR LF are one CR (Enter);
//   - output: 0xFF is doubled; outside binary mode a CR not followed by LF
//     goes out as CR NUL;
//   - at open the door offers WILL ECHO and WILL SGA (character mode: the
//     client sends each key at once and leaves echoing to the door), asks for
//     binary both ways (so file transfers pass every byte) and for the
//     client's window size (NAWS).
//
// Options are negotiated as RFC 1143 describes, so an option is answered at
// most once per change and two peers can never loop. A client can still ask
// for an option it is refused again and again while reading nothing: the
// answers wait in a queue of their own, one per option and direction (a new
// answer replaces the one not yet sent), and go to the line only as far as
// its queue has room, so negotiation never makes the door wait. Each call
// reads at most one input queue's worth from the line, so a flood of
// commands that carry no key cannot keep the door from its time checks.
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/fd_port.h"
#include "platform/port.h"
#include "platform/screen.h"

namespace mx {

namespace telnet {
inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;
inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kEcho = 1;
inline constexpr std::uint8_t kSga = 3;
inline constexpr std::uint8_t kNaws = 31;
}  // namespace telnet

class TelnetPort final : public Port {
 public:
  // Takes over `line` and sends the door's opening offers.
  explicit TelnetPort(std::unique_ptr<Port> line);

  void PutChar(std::uint8_t c) override;
  void PutString(std::string_view bytes) override;
  std::size_t Offer(std::string_view bytes) override;
  bool CharReady() override;
  int GetChar() override;
  std::size_t OutBufferUsed() override { return line_->OutBufferUsed(); }
  void Poll() override;
  bool WaitEvent(std::chrono::milliseconds timeout, std::size_t room = 0) override;
  void Drain(std::chrono::milliseconds limit) override { line_->Drain(limit); }
  void FlushInput() override;
  bool Carrier() override;

  // The client's window as NAWS last gave it; empty until then, and for a 0
  // the client sends for "unknown".
  std::optional<ScreenSize> WindowSize() const { return window_; }
  // Waits (at most `timeout`) for the client's answer to the door's
  // request for its window size, when the client speaks telnet at all (it
  // answered something) and has not refused; then WindowSize().
  std::optional<ScreenSize> AwaitWindowSize(std::chrono::milliseconds timeout);
  // True once the client agreed to send / to receive binary.
  bool BinaryIn() const { return him_[telnet::kBinary] == State::Yes; }
  bool BinaryOut() const { return us_[telnet::kBinary] == State::Yes; }
  // True once the client agreed that the door echoes.
  bool DoorEchoes() const { return us_[telnet::kEcho] == State::Yes; }

  // The port underneath (for a wait on its descriptor).
  Port& Line() { return *line_; }

 private:
  enum class State : std::uint8_t { No, Yes, WantYes };
  enum class Read : std::uint8_t { Data, Cr, Iac, Option, Sb, SbData, SbIac };

  // Moves received bytes through the protocol into the input queue.
  void Pull();
  void Take(std::uint8_t c);
  void Negotiate(std::uint8_t command, std::uint8_t option);
  void Subnegotiation();
  // Queues a negotiation answer; SendReplies hands queued answers to the
  // line as far as it has room.
  void Send(std::uint8_t command, std::uint8_t option);
  void SendReplies();
  void Escape(std::uint8_t c, std::string& out);

  std::unique_ptr<Port> line_;
  ByteRing<kPortInQueueSize> in_;
  Read read_ = Read::Data;
  std::uint8_t command_ = 0;
  std::string sb_;  // the subnegotiation being received (option byte first)
  std::string replies_;  // negotiation answers not yet handed to the line (3 bytes each)
  // Which option has an answer waiting: [0] for WILL/WONT, [1] for DO/DONT.
  std::array<std::bitset<256>, 2> replyWaiting_{};
  std::array<State, 256> us_{};
  std::array<State, 256> him_{};
  bool outAfterCr_ = false;
  bool peerNegotiated_ = false;  // the client answered or asked something
  std::optional<ScreenSize> window_;
};

}  // namespace mx
