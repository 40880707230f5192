#include "platform/telnet_port.h"

#include <algorithm>
#include <chrono>

namespace mx {
namespace {

using namespace telnet;

// Options the door agrees to perform itself (WILL) and to let the client
// perform (DO). Everything else is refused.
bool WeSupport(std::uint8_t option) { return option == kEcho || option == kSga || option == kBinary; }
bool HeSupports(std::uint8_t option) { return option == kSga || option == kNaws || option == kBinary; }

// Longest subnegotiation kept; longer ones (a client's terminal type list,
// say) are read to their end and dropped.
constexpr std::size_t kMaxSubnegotiation = 64;

// Most bytes one call takes from the line.
constexpr std::size_t kPullMax = kPortInQueueSize;

// Which of the two answer families a command belongs to.
std::size_t Family(std::uint8_t command) { return command == kWill || command == kWont ? 0 : 1; }

using Steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

}  // namespace

TelnetPort::TelnetPort(std::unique_ptr<Port> line) : line_(std::move(line)) {
  // Character mode with the door echoing, binary both ways, the window size.
  for (std::uint8_t option : {kEcho, kSga, kBinary}) {
    us_[option] = State::WantYes;
    Send(kWill, option);
  }
  for (std::uint8_t option : {kSga, kBinary, kNaws}) {
    him_[option] = State::WantYes;
    Send(kDo, option);
  }
  SendReplies();
  line_->Poll();
}

void TelnetPort::Send(std::uint8_t command, std::uint8_t option) {
  auto& waiting = replyWaiting_[Family(command)];
  if (waiting[option]) {
    // The newer answer stands for the option's state now; one answer an
    // option is all the client needs.
    for (std::size_t at = 0; at + 2 < replies_.size(); at += 3) {
      const auto queued = static_cast<std::uint8_t>(replies_[at + 1]);
      if (Family(queued) == Family(command) && static_cast<std::uint8_t>(replies_[at + 2]) == option) {
        replies_[at + 1] = static_cast<char>(command);
        return;
      }
    }
  }
  waiting[option] = true;
  replies_ += static_cast<char>(kIac);
  replies_ += static_cast<char>(command);
  replies_ += static_cast<char>(option);
}

void TelnetPort::SendReplies() {
  if (replies_.empty()) return;
  const std::size_t room = line_->OutBufferFree() / 3 * 3;
  const std::size_t n = std::min(room, replies_.size());
  if (n == 0) return;
  line_->PutString(std::string_view(replies_).substr(0, n));
  for (std::size_t at = 0; at < n; at += 3)
    replyWaiting_[Family(static_cast<std::uint8_t>(replies_[at + 1]))][static_cast<std::uint8_t>(replies_[at + 2])] =
        false;
  replies_.erase(0, n);
}

void TelnetPort::Escape(std::uint8_t c, std::string& out) {
  // Outside binary mode a bare CR must be followed by NUL (RFC 854), so
  // the client does not wait to see whether an LF completes a new line.
  if (outAfterCr_ && c != '\n' && !BinaryOut()) out += '\0';
  outAfterCr_ = c == '\r';
  out += static_cast<char>(c);
  if (c == kIac) out += static_cast<char>(kIac);
}

void TelnetPort::PutChar(std::uint8_t c) {
  SendReplies();
  if (c != kIac && !outAfterCr_ && c != '\r') {
    line_->PutChar(c);
    return;
  }
  std::string out;
  Escape(c, out);
  line_->PutString(out);
}

void TelnetPort::PutString(std::string_view bytes) {
  SendReplies();
  // Most output has nothing to escape: pass it through in one piece.
  bool plain = !outAfterCr_;
  for (char ch : bytes) {
    if (static_cast<std::uint8_t>(ch) == kIac || ch == '\r') {
      plain = false;
      break;
    }
  }
  if (plain) {
    line_->PutString(bytes);
    return;
  }
  std::string out;
  out.reserve(bytes.size() + 16);
  for (char ch : bytes) Escape(static_cast<std::uint8_t>(ch), out);
  line_->PutString(out);
}

std::size_t TelnetPort::Offer(std::string_view bytes) {
  SendReplies();
  const std::size_t room = line_->OutBufferFree();
  std::string out;
  std::size_t taken = 0;
  for (; taken < bytes.size(); ++taken) {
    // A byte goes out whole with its escape (IAC IAC, CR NUL) or not at all.
    const bool savedCr = outAfterCr_;
    const std::size_t before = out.size();
    Escape(static_cast<std::uint8_t>(bytes[taken]), out);
    if (out.size() > room) {
      out.resize(before);
      outAfterCr_ = savedCr;
      break;
    }
  }
  if (!out.empty()) line_->PutString(out);
  return taken;
}

void TelnetPort::Pull() {
  for (std::size_t n = 0; n < kPullMax && !in_.full() && line_->CharReady(); ++n) {
    const int c = line_->GetChar();
    if (c < 0) break;
    Take(static_cast<std::uint8_t>(c));
  }
  SendReplies();
}

void TelnetPort::Take(std::uint8_t c) {
  switch (read_) {
    case Read::Cr:
      read_ = Read::Data;
      // Enter as CR NUL or CR LF: the CR alone was handed on.
      if (c == '\0' || c == '\n') return;
      [[fallthrough]];
    case Read::Data:
      if (c == kIac) {
        read_ = Read::Iac;
        return;
      }
      if (c == '\r' && !BinaryIn()) read_ = Read::Cr;
      in_.push(c);
      return;
    case Read::Iac:
      switch (c) {
        case kIac:
          read_ = Read::Data;
          in_.push(c);
          return;
        case kWill:
        case kWont:
        case kDo:
        case kDont:
          command_ = c;
          read_ = Read::Option;
          return;
        case kSb:
          sb_.clear();
          read_ = Read::Sb;
          return;
        default:  // NOP, GA, AYT, a stray SE ...: nothing a door acts on
          read_ = Read::Data;
          return;
      }
    case Read::Option:
      read_ = Read::Data;
      Negotiate(command_, c);
      return;
    case Read::Sb:
    case Read::SbData:
      if (c == kIac) {
        read_ = Read::SbIac;
        return;
      }
      if (sb_.size() < kMaxSubnegotiation) sb_ += static_cast<char>(c);
      read_ = Read::SbData;
      return;
    case Read::SbIac:
      if (c == kIac) {  // a doubled 0xFF inside the subnegotiation
        if (sb_.size() < kMaxSubnegotiation) sb_ += static_cast<char>(c);
        read_ = Read::SbData;
        return;
      }
      read_ = Read::Data;
      if (c == kSe) Subnegotiation();
      return;
  }
}

void TelnetPort::Subnegotiation() {
  if (sb_.size() < 5 || static_cast<std::uint8_t>(sb_[0]) != kNaws) return;
  auto word = [this](std::size_t at) {
    return static_cast<std::uint8_t>(sb_[at]) << 8 | static_cast<std::uint8_t>(sb_[at + 1]);
  };
  // NAWS sends the width first.
  const ScreenSize size{.rows = word(3), .cols = word(1)};
  if (size.cols > 0 && size.rows > 0) window_ = size;
}

std::optional<ScreenSize> TelnetPort::AwaitWindowSize(milliseconds timeout) {
  const auto deadline = Steady::now() + timeout;
  Poll();
  // A client that has said nothing yet is given a moment to say anything.
  while (!window_ && (!peerNegotiated_ || him_[kNaws] != State::No) && line_->Carrier()) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Steady::now());
    if (left <= milliseconds(0)) break;
    line_->WaitEvent(std::min(left, milliseconds(50)));
    Pull();
    if (peerNegotiated_ && him_[kNaws] == State::No) break;
  }
  return window_;
}

void TelnetPort::Negotiate(std::uint8_t command, std::uint8_t option) {
  peerNegotiated_ = true;
  // RFC 1143 without the queue bit: a request is answered only when it
  // changes the option's state, so no exchange can loop.
  switch (command) {
    case kDo:
      if (us_[option] == State::WantYes) {
        us_[option] = State::Yes;
      } else if (us_[option] == State::No) {
        if (WeSupport(option)) {
          us_[option] = State::Yes;
          Send(kWill, option);
        } else {
          Send(kWont, option);
        }
      }
      break;
    case kDont:
      if (us_[option] == State::Yes) Send(kWont, option);
      us_[option] = State::No;
      break;
    case kWill:
      if (him_[option] == State::WantYes) {
        him_[option] = State::Yes;
      } else if (him_[option] == State::No) {
        if (HeSupports(option)) {
          him_[option] = State::Yes;
          Send(kDo, option);
        } else {
          Send(kDont, option);
        }
      }
      break;
    case kWont:
      if (him_[option] == State::Yes) Send(kDont, option);
      him_[option] = State::No;
      break;
    default:
      break;
  }
}

bool TelnetPort::CharReady() {
  if (in_.empty()) Pull();
  return !in_.empty();
}

int TelnetPort::GetChar() {
  if (in_.empty()) Pull();
  if (in_.empty()) return -1;
  return in_.pop();
}

void TelnetPort::Poll() {
  line_->Poll();
  Pull();
}

bool TelnetPort::WaitEvent(milliseconds timeout, std::size_t room) {
  const auto deadline = Steady::now() + std::max(timeout, milliseconds(0));
  for (;;) {
    Pull();
    if (!in_.empty()) return true;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Steady::now());
    // Input that was only negotiation is waited past, until the deadline.
    if (!line_->WaitEvent(std::max(left, milliseconds(0)), room)) {
      Pull();
      return !in_.empty();
    }
    if (left <= milliseconds(0)) {
      Pull();
      return !in_.empty();
    }
  }
}

void TelnetPort::FlushInput() {
  line_->FlushInput();
  in_.clear();
  // Whatever command was half read is gone with the rest.
  read_ = Read::Data;
}

bool TelnetPort::Carrier() {
  const bool carrier = line_->Carrier();
  Pull();
  return carrier;
}

}  // namespace mx
