#include "protocols/zmodem.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <optional>

#include "platform/crc.h"

namespace mx {
namespace {

constexpr std::uint8_t kZpad = '*';
constexpr std::uint8_t kZdle = 0x18;
constexpr std::uint8_t kZbin = 'A';
constexpr std::uint8_t kZhex = 'B';
constexpr std::uint8_t kZbin32 = 'C';
constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;

// Subpacket ends.
constexpr std::uint8_t kZcrce = 'h';  // frame ends, a header follows
constexpr std::uint8_t kZcrcg = 'i';  // frame goes on, no answer wanted
constexpr std::uint8_t kZcrcq = 'j';  // frame goes on, ZACK wanted
constexpr std::uint8_t kZcrcw = 'k';  // frame ends, ZACK wanted

// Frame types.
enum : int {
  kZrqinit = 0, kZrinit = 1, kZsinit = 2, kZack = 3, kZfile = 4, kZskip = 5, kZnak = 6,
  kZabort = 7, kZfin = 8, kZrpos = 9, kZdata = 10, kZeof = 11, kZferr = 12, kZcrc = 13,
  kZchallenge = 14, kZcompl = 15, kZcan = 16, kZfreecnt = 17, kZcommand = 18,
};

// ZRINIT ZF0 flags.
constexpr std::uint8_t kCanFdx = 0x01;   // full duplex
constexpr std::uint8_t kCanOvio = 0x02;  // receives while it writes the disk
constexpr std::uint8_t kCanFc32 = 0x20;  // takes CRC-32 frames
constexpr std::uint8_t kEscCtl = 0x40;   // wants every control character escaped

constexpr std::uint8_t kZcbin = 1;  // ZFILE ZF0: binary, no conversion

constexpr std::size_t kSubpacket = 1024;
// Escaped subpackets gathered before they are handed to the port: about
// one pty buffer (4 KiB). Twice that makes sender and receiver wake each
// other far more often than a write that fits; smaller writes cost system
// calls. Measured against sz on one, two and many cores (bench_zmodem_send).
constexpr std::size_t kBatch = 4 * 1024;
// Bytes the receiver may send that are neither a header nor a cancel before
// a header wait gives up on them.
constexpr int kGarbageLimit = 2400;

bool IsFlowByte(int c) { return c == kXon || c == kXoff || c == (kXon | 0x80) || c == (kXoff | 0x80); }

int HexValue(int c) {
  c &= 0x7F;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

ZmodemSender::ZmodemSender(Port& port, Clock& clock) : LineSender(port, clock) {
  SetBlockSize(static_cast<int>(kSubpacket));
  SetStartTimeout(std::chrono::seconds(60));
}

std::uint32_t ZmodemSender::Header::Position() const {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::array<std::uint8_t, 4> ZmodemSender::PosBytes(std::int64_t pos) {
  const auto v = static_cast<std::uint32_t>(pos);
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

void ZmodemSender::BuildEscapeTable(bool escapeControls) {
  escape_.fill(false);
  for (int c : {0x10, 0x11, 0x13, 0x18}) {
    escape_[c] = true;
    escape_[c | 0x80] = true;
  }
  if (escapeControls)
    for (int c = 0; c < 256; ++c)
      if ((c & 0x60) == 0) escape_[c] = true;
}

void ZmodemSender::AppendEscaped(std::uint8_t c) {
  // CR after "@" is escaped too: a Telenet-style network would take
  // "@ CR" as its own command.
  if (escape_[c] || ((c & 0x7F) == '\r' && (lastSent_ & 0x7F) == '@')) {
    out_.push_back(kZdle);
    c ^= 0x40;
  }
  out_.push_back(c);
  lastSent_ = c;
}

void ZmodemSender::AppendSubpacket(const std::uint8_t* data, std::size_t size, std::uint8_t end) {
  // Escaping at most doubles the data; write through a raw pointer, this is
  // the one loop every byte of the file goes through.
  const std::size_t base = out_.size();
  out_.resize(base + 2 * size);
  std::uint8_t* w = out_.data() + base;
  std::uint8_t last = lastSent_;
  for (std::size_t i = 0; i < size; ++i) {
    std::uint8_t c = data[i];
    if (escape_[c] || ((c & 0x7F) == '\r' && (last & 0x7F) == '@')) {
      *w++ = kZdle;
      c ^= 0x40;
    }
    *w++ = c;
    last = c;
  }
  out_.resize(static_cast<std::size_t>(w - out_.data()));
  lastSent_ = last;
  out_.push_back(kZdle);
  out_.push_back(end);
  lastSent_ = end;
  if (crc32_) {
    std::uint32_t crc = Crc32(data, size);
    crc = Crc32(&end, 1, crc);
    for (int i = 0; i < 4; ++i) AppendEscaped(static_cast<std::uint8_t>(crc >> (8 * i)));
  } else {
    std::uint16_t crc = Crc16Xmodem(data, size);
    crc = Crc16Xmodem(&end, 1, crc);
    AppendEscaped(static_cast<std::uint8_t>(crc >> 8));
    AppendEscaped(static_cast<std::uint8_t>(crc));
  }
  // After ZCRCW the receiver may have stopped the line with XOFF while it
  // wrote to disk; the XON restarts it.
  if (end == kZcrcw) out_.push_back(kXon);
}

bool ZmodemSender::SendHexHeader(int type, const std::array<std::uint8_t, 4>& p) {
  out_.clear();
  AppendHexHeader(type, p, type != kZfin && type != kZack);
  const bool sent = Send(out_);
  out_.clear();
  return sent;
}

void ZmodemSender::AppendHexHeader(int type, const std::array<std::uint8_t, 4>& p, bool xon) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::uint8_t raw[5] = {static_cast<std::uint8_t>(type), p[0], p[1], p[2], p[3]};
  const std::uint16_t crc = Crc16Xmodem(raw, sizeof raw);
  out_.insert(out_.end(), {kZpad, kZpad, kZdle, kZhex});
  auto hex = [&](std::uint8_t b) {
    out_.push_back(static_cast<std::uint8_t>(kHex[b >> 4]));
    out_.push_back(static_cast<std::uint8_t>(kHex[b & 15]));
  };
  for (std::uint8_t b : raw) hex(b);
  hex(static_cast<std::uint8_t>(crc >> 8));
  hex(static_cast<std::uint8_t>(crc));
  out_.push_back('\r');
  out_.push_back(0x8A);
  if (xon) out_.push_back(kXon);
  lastSent_ = out_.back();
}

bool ZmodemSender::SendBinaryHeader(int type, const std::array<std::uint8_t, 4>& p) {
  out_.clear();
  AppendBinaryHeader(type, p);
  const bool sent = Send(out_);
  out_.clear();
  return sent;
}

void ZmodemSender::AppendBinaryHeader(int type, const std::array<std::uint8_t, 4>& p) {
  out_.push_back(kZpad);
  out_.push_back(kZdle);
  out_.push_back(crc32_ ? kZbin32 : kZbin);
  lastSent_ = out_.back();
  const std::uint8_t raw[5] = {static_cast<std::uint8_t>(type), p[0], p[1], p[2], p[3]};
  for (std::uint8_t b : raw) AppendEscaped(b);
  if (crc32_) {
    const std::uint32_t crc = Crc32(raw, sizeof raw);
    for (int i = 0; i < 4; ++i) AppendEscaped(static_cast<std::uint8_t>(crc >> (8 * i)));
  } else {
    const std::uint16_t crc = Crc16Xmodem(raw, sizeof raw);
    AppendEscaped(static_cast<std::uint8_t>(crc >> 8));
    AppendEscaped(static_cast<std::uint8_t>(crc));
  }
}

int ZmodemSender::ReadEscaped(Clock::duration timeout) {
  for (;;) {
    int c = GetByte(timeout);
    if (c == kStopped) return kHdrStopped;
    if (c == kTimedOut) return kHdrTimeout;
    if (IsFlowByte(c)) continue;
    if (c != kZdle) return c;
    int cans = 1;
    for (;;) {
      c = GetByte(timeout);
      if (c == kStopped) return kHdrStopped;
      if (c == kTimedOut) return kHdrTimeout;
      if (IsFlowByte(c)) continue;
      if (c == kZdle) {
        if (++cans >= 5) return kHdrCancelled;
        continue;
      }
      if (cans > 1) return kHdrBad;
      if (c == 'l') return 0x7F;
      if (c == 'm') return 0xFF;
      if ((c & 0x60) == 0x40) return c ^ 0x40;
      return kHdrBad;
    }
  }
}

int ZmodemSender::ReadHeader(Clock::duration timeout, Header& h, bool havePad) {
  Clock::time_point deadline = clock_.Now() + timeout;
  auto left = [&]() { return std::max(deadline - clock_.Now(), Clock::duration::zero()); };
  int garbage = 0;
  int cans = 0;
  for (;;) {
    if (!havePad) {
      const int c = left() > Clock::duration::zero() ? GetByte(left()) : kTimedOut;
      if (c == kStopped) return kHdrStopped;
      if (c == kTimedOut) return kHdrTimeout;
      if (c == kCan) {
        if (++cans >= 5) return kHdrCancelled;
        continue;
      }
      cans = 0;
      if ((c & 0x7F) != kZpad) {
        if (++garbage > kGarbageLimit) return kHdrBad;
        continue;
      }
    }
    havePad = false;
    // A header has started: give its rest a moment even at the deadline.
    deadline = std::max(deadline, clock_.Now() + std::chrono::seconds(1));
    int c;
    do {
      c = GetByte(left());
    } while (c >= 0 && (c & 0x7F) == kZpad);
    if (c == kStopped) return kHdrStopped;
    if (c == kTimedOut) return kHdrTimeout;
    if (c != kZdle) {
      ++garbage;
      continue;
    }
    const int format = GetByte(left());
    if (format == kStopped) return kHdrStopped;
    if (format == kTimedOut) return kHdrTimeout;
    std::uint8_t raw[9];
    if ((format & 0x7F) == kZhex) {
      for (int i = 0; i < 7; ++i) {
        const int hi = GetByte(left());
        const int lo = hi >= 0 ? GetByte(left()) : hi;
        if (lo == kStopped) return kHdrStopped;
        if (lo == kTimedOut) return kHdrTimeout;
        if (HexValue(hi) < 0 || HexValue(lo) < 0) return kHdrBad;
        raw[i] = static_cast<std::uint8_t>(HexValue(hi) << 4 | HexValue(lo));
      }
      // The CR and LF (often 0x8A) that follow are left to be skipped as
      // noise by the next read.
      const std::uint16_t crc = Crc16Xmodem(raw, 5);
      if (crc != (raw[5] << 8 | raw[6])) return kHdrBad;
    } else if (format == kZbin || format == kZbin32) {
      const int count = format == kZbin ? 7 : 9;
      for (int i = 0; i < count; ++i) {
        const int b = ReadEscaped(left());
        if (b < 0) return b;
        raw[i] = static_cast<std::uint8_t>(b);
      }
      if (format == kZbin) {
        if (Crc16Xmodem(raw, 5) != (raw[5] << 8 | raw[6])) return kHdrBad;
      } else {
        const std::uint32_t got = raw[5] | raw[6] << 8 | raw[7] << 16 |
                                  static_cast<std::uint32_t>(raw[8]) << 24;
        if (Crc32(raw, 5) != got) return kHdrBad;
      }
    } else {
      if (format == kCan) cans = 2;
      ++garbage;
      continue;
    }
    h.type = raw[0];
    std::copy_n(raw + 1, 4, h.p.begin());
    return h.type;
  }
}

int ZmodemSender::CheckReverse(Header& h) {
  while (port_.CharReady()) {
    const int c = port_.GetChar();
    if (c < 0) break;
    if ((c & 0x7F) == kZpad) {
      canRun_ = 0;
      const int r = ReadHeader(ResponseTimeout(), h, true);
      if (r >= 0 || r == kHdrCancelled || r == kHdrStopped) return r;
      continue;
    }
    if (c == kCan) {
      if (++canRun_ >= 5) return kHdrCancelled;
      continue;
    }
    canRun_ = 0;
    if ((c & 0x7F) == kXoff) {
      // Software flow control: hold the data until XON (or a while).
      const Clock::time_point until = clock_.Now() + ResponseTimeout();
      for (;;) {
        const Clock::duration left = until - clock_.Now();
        const int x = left > Clock::duration::zero() ? GetByte(left) : kTimedOut;
        if (x == kStopped) return kHdrStopped;
        if (x == kTimedOut || (x & 0x7F) == kXon) break;
      }
    }
  }
  return kHdrTimeout;
}

TransferStatus ZmodemSender::Run() {
  canRun_ = 0;
  lastSent_ = 0;
  BuildEscapeTable(forceEscCtl_);
  if (TransferStatus st = Negotiate(); st != TransferStatus::Ok) return st;
  TransferStatus st = SendFileHeader();
  if (st == TransferStatus::Ok || st == TransferStatus::SkippedByPeer) Finish();
  return st;
}

TransferStatus ZmodemSender::Negotiate() {
  const Clock::time_point deadline = clock_.Now() + StartTimeout();
  // A receiver such as rz announces itself with ZRINIT at once: what already
  // waits on the line is read before anything is sent, never flushed.
  bool asked = false;
  if (!port_.CharReady()) {
    if (!Send(std::string_view("rz\r", 3)) || !SendHexHeader(kZrqinit, {})) return StopStatus();
    asked = true;
  }
  for (;;) {
    const Clock::duration left = deadline - clock_.Now();
    if (left <= Clock::duration::zero()) return TransferStatus::NegotiationFailed;
    Header h;
    const int r = ReadHeader(std::min(left, ResponseTimeout()), h);
    switch (r) {
      case kZrinit: {
        rxFlags_ = h.p[3];
        rxBufSize_ = static_cast<std::uint32_t>(h.p[0]) | static_cast<std::uint32_t>(h.p[1]) << 8;
        crc32_ = (rxFlags_ & kCanFc32) != 0;
        BuildEscapeTable(forceEscCtl_ || (rxFlags_ & kEscCtl) != 0);
        return TransferStatus::Ok;
      }
      case kZchallenge:
        if (!SendHexHeader(kZack, h.p)) return StopStatus();
        continue;
      case kHdrCancelled:
      case kZcan:
      case kZabort:
        return TransferStatus::CancelledByPeer;
      case kHdrStopped:
        return StopStatus();
      case kHdrBad:
        CountError();
        [[fallthrough]];
      case kHdrTimeout:
        if (!asked && !Send(std::string_view("rz\r", 3))) return StopStatus();
        asked = true;
        if (!SendHexHeader(kZrqinit, {})) return StopStatus();
        continue;
      default:
        continue;  // ZRQINIT echoed back, ZCOMMAND and the like: not for a sender
    }
  }
}

TransferStatus ZmodemSender::SendFileCrc(std::int64_t count) {
  if (count == 0 || count > FileSize()) count = FileSize();
  std::uint32_t crc = 0;
  std::vector<std::uint8_t> buf(64 * 1024);
  for (std::int64_t at = 0; at < count;) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(count - at, buf.size()));
    if (ReadAt(at, buf.data(), want) != static_cast<long>(want)) return TransferStatus::FileError;
    crc = Crc32(buf.data(), want, crc);
    at += static_cast<std::int64_t>(want);
  }
  return SendHexHeader(kZcrc, PosBytes(crc)) ? TransferStatus::Ok : StopStatus();
}

TransferStatus ZmodemSender::SendFileHeader() {
  std::string info = SendName();
  info.push_back('\0');
  char fields[96];
  // size, mtime (octal), mode (0: none), serial, files left, bytes left
  std::snprintf(fields, sizeof fields, "%lld %llo 0 0 1 %lld", static_cast<long long>(FileSize()),
                static_cast<unsigned long long>(std::max<std::int64_t>(FileMtime(), 0)),
                static_cast<long long>(FileSize()));
  info += fields;
  info.push_back('\0');

  auto sendZfile = [&]() {
    if (!SendBinaryHeader(kZfile, {0, 0, 0, kZcbin})) return false;
    out_.clear();
    AppendSubpacket(reinterpret_cast<const std::uint8_t*>(info.data()), info.size(), kZcrcw);
    return Send(out_);
  };

  if (!sendZfile()) return StopStatus();
  Clock::time_point sentAt = clock_.Now();
  int tries = 1;
  bool onlyTimeouts = true;
  for (;;) {
    Header h;
    const int r = ReadHeader(ResponseTimeout(), h);
    bool resend = false;
    switch (r) {
      case kZrpos: {
        std::int64_t start = h.Position();
        // A receiver holding more than the file has (crash recovery of some
        // other file) gets only the end of file.
        if (start > FileSize()) start = FileSize();
        return SendFileData(start);
      }
      case kZskip:
        return TransferStatus::SkippedByPeer;
      case kZrinit:
        // Also the answer to our ZRQINIT crossing the first ZRINIT: only
        // a ZRINIT well after the ZFILE means the ZFILE was lost.
        resend = clock_.Now() - sentAt >= std::chrono::seconds(2);
        break;
      case kZnak:
        onlyTimeouts = false;
        resend = true;
        break;
      case kZcrc:
        if (TransferStatus st = SendFileCrc(h.Position()); st != TransferStatus::Ok) return st;
        continue;
      case kZchallenge:
        if (!SendHexHeader(kZack, h.p)) return StopStatus();
        continue;
      case kZferr:
      case kZabort:
      case kZcan:
      case kZfin:
      case kHdrCancelled:
        return TransferStatus::CancelledByPeer;
      case kHdrStopped:
        return StopStatus();
      case kHdrTimeout:
        resend = true;
        break;
      case kHdrBad:
        onlyTimeouts = false;
        CountError();
        resend = true;
        break;
      default:
        continue;
    }
    if (!resend) continue;
    if (++tries > RetryLimit()) return onlyTimeouts ? TransferStatus::Timeout : TransferStatus::TooManyErrors;
    CountError();
    if (!sendZfile()) return StopStatus();
    sentAt = clock_.Now();
  }
}

// The data phase keeps its whole state here; each step either goes on
// (no value) or ends the transfer with the status it holds.
class ZmodemSender::DataPhase {
 public:
  DataPhase(ZmodemSender& z, std::int64_t start);
  TransferStatus Run();

 private:
  using Step = std::optional<TransferStatus>;

  // Reads, frames and (when due) writes the next subpacket.
  Step SendNext();
  // The file bytes the next subpacket takes.
  std::int64_t NextRoom() const;
  // How the subpacket that ends at `next` ends: whether an answer is wanted
  // there, or a header follows.
  std::uint8_t SubpacketEnd(std::int64_t next, bool eof);
  // After a write that wants no answer: what the receiver sent meanwhile.
  Step LookBack(bool eof);
  // A ZCRCW went out: its ZACK, or the restart the receiver asks for.
  Step AwaitAcknowledgement();
  // The window is full: a ZACK that makes room, or a restart.
  Step AwaitWindow();
  // ZEOF until the receiver's ZRINIT, or a restart.
  Step SendEof();
  // Goes back to `to` (a ZRPOS, or our own timeout).
  Step Restart(std::int64_t to);
  // Goes back as `r` asks: to its ZRPOS position, else to the last
  // acknowledged one; a timeout that cannot restart ends as a timeout.
  Step GoBack(int r, const Header& h);
  bool SendRestart();
  void Acknowledged(std::uint32_t position) {
    acked_ = std::max<std::int64_t>(acked_, std::min<std::int64_t>(position, pos_));
  }
  // The receiver ended the transfer (skip, cancel, abort) or we stopped.
  Step Ended(int r) const;

  ZmodemSender& z_;
  const std::int64_t size_;
  std::vector<std::uint8_t> data_ = std::vector<std::uint8_t>(kSubpacket);
  // Without a full-duplex, overlapping receiver every stretch of data is a
  // segment that ends with ZCRCW and waits for its ZACK: the receiver's
  // buffer size, or one subpacket (0: no segments).
  std::int64_t segment_ = 0;
  // One that overlaps but names a buffer takes at most that much data not
  // yet acknowledged: a window of its buffer, acknowledged in halves, and
  // at the window's edge the sender pauses between subpackets until a ZACK
  // comes, so the line does not stand still for a whole round trip at each
  // buffer's end.
  bool pauseAtWindow_ = false;
  std::int64_t window_ = 0;    // 0: no window
  std::int64_t askEvery_ = 0;  // a ZCRCQ after this much data (0: never)

  std::int64_t pos_;
  std::int64_t acked_;
  std::int64_t segStart_;
  std::int64_t lastAsk_;
  std::int64_t stuckAt_ = -1;  // the last restart position and how often
  int stuckCount_ = 0;
  bool needHeader_ = true;
  // After an error the receiver asks for the same position many times:
  // every stretch of our stale data still on the wire looks like garbage to
  // it. So the restart is a ZDATA header with an empty ZCRCW subpacket: a
  // receiver that already took one takes the next as well and only answers
  // ZACK again, so each ZRPOS can be answered at once, and a restart that
  // was damaged on its way is followed by the next without a timeout.
  // Streaming resumes once the receiver confirmed with its ZACK.
  bool syncing_ = false;
  std::int64_t syncPos_ = -1;
};

ZmodemSender::DataPhase::DataPhase(ZmodemSender& z, std::int64_t start)
    : z_(z), size_(z.FileSize()), pos_(start), acked_(start), segStart_(start), lastAsk_(start) {
  const bool overlapped = (z.rxFlags_ & kCanFdx) && (z.rxFlags_ & kCanOvio);
  if (!overlapped) segment_ = z.rxBufSize_ ? z.rxBufSize_ : kSubpacket;
  pauseAtWindow_ = overlapped && z.rxBufSize_ > 0;
  window_ = z.window_;
  if (pauseAtWindow_) window_ = window_ ? std::min<std::int64_t>(window_, z.rxBufSize_) : z.rxBufSize_;
  if (window_) askEvery_ = std::max<std::int64_t>(window_ / (pauseAtWindow_ ? 2 : 4), kSubpacket);
}

TransferStatus ZmodemSender::DataPhase::Run() {
  z_.out_.clear();
  z_.SetPosition(pos_);
  for (;;) {
    // What the receiver confirmed never passes what was sent, and what
    // was sent never passes the file's end.
    assert(0 <= acked_ && acked_ <= pos_ && pos_ <= size_);
    if (z_.Stopped()) return z_.StopStatus();
    Step step;
    if (syncing_)
      step = SendRestart() ? AwaitAcknowledgement() : z_.StopStatus();
    else
      step = SendNext();
    if (step) return *step;
  }
}

std::optional<TransferStatus> ZmodemSender::DataPhase::Ended(int r) const {
  if (r == kZskip) return TransferStatus::SkippedByPeer;
  if (r == kHdrCancelled || r == kZferr || r == kZabort || r == kZcan) return TransferStatus::CancelledByPeer;
  if (r == kHdrStopped) return z_.StopStatus();
  return std::nullopt;
}

std::int64_t ZmodemSender::DataPhase::NextRoom() const {
  std::int64_t room = std::min<std::int64_t>(size_ - pos_, kSubpacket);
  // A subpacket never reaches past the segment or the window, wherever a
  // restart put the position.
  if (segment_) room = std::min(room, segStart_ + segment_ - pos_);
  if (window_) room = std::min(room, std::max<std::int64_t>(acked_ + window_ - pos_, 1));
  assert(room >= 0);
  return room;
}

std::uint8_t ZmodemSender::DataPhase::SubpacketEnd(std::int64_t next, bool eof) {
  if (eof) return kZcrce;
  if (segment_ && next - segStart_ >= segment_) return kZcrcw;
  if (window_ && next - acked_ >= window_) {
    lastAsk_ = next;
    return pauseAtWindow_ ? kZcrcq : kZcrcw;
  }
  if (askEvery_ && next - lastAsk_ >= askEvery_) {
    lastAsk_ = next;
    return kZcrcq;
  }
  return kZcrcg;
}

std::optional<TransferStatus> ZmodemSender::DataPhase::SendNext() {
  if (needHeader_) {
    // The header leaves with the first data, in one write.
    z_.AppendBinaryHeader(kZdata, PosBytes(pos_));
    segStart_ = lastAsk_ = pos_;
    needHeader_ = false;
  }
  const auto want = static_cast<std::size_t>(NextRoom());
  if (want > 0 && z_.ReadAt(pos_, data_.data(), want) != static_cast<long>(want)) return TransferStatus::FileError;
  const std::int64_t next = pos_ + static_cast<std::int64_t>(want);
  const bool eof = next >= size_;
  const std::uint8_t end = SubpacketEnd(next, eof);
  // Subpackets go to the line in batches: fewer, larger writes wake the
  // receiver less often. Anything that wants an answer goes at once. Under
  // a window that is every ZCRCQ, half a window apart: writing each
  // subpacket as it is built instead was slower here (more wake-ups).
  z_.AppendSubpacket(data_.data(), want, end);
  const bool flush = end != kZcrcg || z_.out_.size() >= kBatch;
  if (flush) {
    if (!z_.Send(z_.out_)) return z_.StopStatus();
    z_.out_.clear();
  }
  pos_ = next;
  z_.SetPosition(pos_);
  z_.Progress();
  if (!flush) return std::nullopt;
  return end == kZcrcw ? AwaitAcknowledgement() : LookBack(eof);
}

std::optional<TransferStatus> ZmodemSender::DataPhase::LookBack(bool eof) {
  Header h;
  const int r = z_.CheckReverse(h);
  if (r == kZrpos) return Restart(h.Position());
  if (r == kZack) Acknowledged(h.Position());
  if (Step end = Ended(r)) return end;
  if (eof) return SendEof();
  if (pauseAtWindow_ && pos_ - acked_ >= window_) return AwaitWindow();
  return std::nullopt;
}

std::optional<TransferStatus> ZmodemSender::DataPhase::AwaitAcknowledgement() {
  // The ZACK for a ZCRCW carries the position after it.
  const Clock::time_point answerBy = z_.clock_.Now() + z_.ResponseTimeout();
  needHeader_ = true;
  for (;;) {
    Header h;
    const Clock::duration left = answerBy - z_.clock_.Now();
    const int r = left > Clock::duration::zero() ? z_.ReadHeader(left, h) : kHdrTimeout;
    if (r == kZack && h.Position() == pos_) break;
    // An earlier ZACK (for a ZCRCQ of the window) still moves what the
    // receiver holds forward.
    if (r == kZack && h.Position() < pos_) {
      Acknowledged(h.Position());
      continue;
    }
    if (syncing_ && ((r == kZrpos && h.Position() == syncPos_) || r == kHdrBad)) {
      // Stale, or our restart was lost or its answer damaged: answering
      // costs a few bytes, waiting would cost the whole timeout.
      if (r == kHdrBad) z_.CountError();
      if (!SendRestart()) return z_.StopStatus();
      continue;
    }
    if (r == kZrpos || r == kZnak || r == kHdrTimeout || r == kHdrBad) return GoBack(r, h);
    if (Step end = Ended(r)) return end;
    // anything else (a stale ZACK) is passed over
  }
  acked_ = pos_;
  syncing_ = false;
  // The last segment ended with a ZCRCW: its ZACK came, now ZEOF.
  return pos_ >= size_ ? SendEof() : std::nullopt;
}

std::optional<TransferStatus> ZmodemSender::DataPhase::AwaitWindow() {
  const Clock::time_point answerBy = z_.clock_.Now() + z_.ResponseTimeout();
  while (pos_ - acked_ >= window_) {
    Header h;
    const Clock::duration left = answerBy - z_.clock_.Now();
    const int r = left > Clock::duration::zero() ? z_.ReadHeader(left, h) : kHdrTimeout;
    if (r == kZack) {
      Acknowledged(h.Position());
    } else if (r == kZrpos || r == kHdrTimeout || r == kZnak) {
      return GoBack(r, h);
    } else if (r == kHdrBad) {
      z_.CountError();
    } else if (Step end = Ended(r)) {
      return end;
    }
  }
  return std::nullopt;
}

std::optional<TransferStatus> ZmodemSender::DataPhase::SendEof() {
  // All data sent: ZEOF, answered by ZRINIT once the receiver has the file.
  bool onlyTimeouts = true;
  for (int tries = 1;; ++tries) {
    if (tries > z_.RetryLimit()) return onlyTimeouts ? TransferStatus::Timeout : TransferStatus::TooManyErrors;
    if (tries > 1) z_.CountError();
    if (!z_.SendBinaryHeader(kZeof, PosBytes(pos_))) return z_.StopStatus();
    for (;;) {
      Header h;
      const int r = z_.ReadHeader(z_.ResponseTimeout(), h);
      if (r == kZrinit) {
        z_.SetPosition(pos_);
        z_.Progress(true);
        return TransferStatus::Ok;
      }
      // No answer: a receiver that lost our data and its own ZRPOS for it
      // passes over a ZEOF at the wrong place and waits. A restart at the
      // last confirmed position makes it say where it is (ZRPOS), or
      // confirm that position (ZACK).
      if (r == kZrpos || r == kHdrTimeout) return GoBack(r, h);
      if (Step end = Ended(r)) return end;
      if (r == kZnak || r == kHdrBad) {
        onlyTimeouts = false;
        break;
      }
      // a late ZACK: keep waiting
    }
  }
}

std::optional<TransferStatus> ZmodemSender::DataPhase::GoBack(int r, const Header& h) {
  const Step failed = Restart(r == kZrpos ? h.Position() : acked_);
  if (failed && r == kHdrTimeout) return TransferStatus::Timeout;
  return failed;
}

std::optional<TransferStatus> ZmodemSender::DataPhase::Restart(std::int64_t to) {
  z_.CountError();
  z_.Progress(true);
  if (to <= stuckAt_) {
    if (++stuckCount_ >= z_.RetryLimit()) return TransferStatus::TooManyErrors;
  } else {
    stuckAt_ = to;
    stuckCount_ = 1;
  }
  // What still waits in the port's queue is stale: to the receiver it is
  // only more garbage to read past before the restart.
  z_.port_.DiscardOutput();
  z_.out_.clear();
  pos_ = acked_ = std::clamp<std::int64_t>(to, 0, size_);
  z_.SetPosition(pos_);
  needHeader_ = true;
  syncing_ = true;
  syncPos_ = pos_;
  return std::nullopt;
}

bool ZmodemSender::DataPhase::SendRestart() {
  // The restart's header goes in hex form (its subpacket then takes
  // CRC-16): should the header be damaged, the subpacket's end right behind
  // it can never be read as part of it. rz aborts the whole file when a
  // damaged binary header runs into a subpacket end.
  z_.out_.clear();
  z_.AppendHexHeader(kZdata, PosBytes(syncPos_), false);
  const bool crc32 = z_.crc32_;
  z_.crc32_ = false;
  z_.AppendSubpacket(data_.data(), 0, kZcrcw);
  z_.crc32_ = crc32;
  const bool sent = z_.Send(z_.out_);
  z_.out_.clear();
  return sent;
}

TransferStatus ZmodemSender::SendFileData(std::int64_t start) { return DataPhase(*this, start).Run(); }

TransferStatus ZmodemSender::Finish() {
  // ZFIN both ways, then "OO" (over and out). The file is already safe at
  // the receiver, so a receiver that does not answer changes nothing.
  const Clock::duration wait = std::min(ResponseTimeout(), Clock::duration(std::chrono::seconds(3)));
  for (int tries = 0; tries < std::min(RetryLimit(), 3); ++tries) {
    if (!SendHexHeader(kZfin, {})) return StopStatus();
    Header h;
    for (;;) {
      const int r = ReadHeader(wait, h);
      if (r == kZfin) {
        Send(std::string_view("OO", 2));
        port_.Drain(std::chrono::seconds(2));
        return TransferStatus::Ok;
      }
      if (r == kHdrCancelled || r == kHdrStopped) return TransferStatus::Ok;
      if (r == kHdrTimeout || r == kHdrBad) break;
      // a repeated ZRINIT and the like: keep waiting
    }
  }
  return TransferStatus::Ok;
}

}  // namespace mx
